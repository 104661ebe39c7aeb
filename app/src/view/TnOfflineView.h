/* The page shown instead of online content while offline. Main loop
 * only. */
#ifndef TN_OFFLINE_VIEW_H
#define TN_OFFLINE_VIEW_H

#include <View.h>

class TnOfflineView : public Contents::View {
public:
	TnOfflineView();

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnOfflineView() override;

private:
	Evas_Object *__createMainLayout(Evas_Object *parent);
};

#endif
