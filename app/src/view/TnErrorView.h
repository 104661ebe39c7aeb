/* The full error page, view name "tunelox_error_view". Kinds 0-4 choose the
 * layout (TnErrorCore). A tap on the background pops it when a view lies
 * below; kind 4 asks the service to exit when it ends in a standalone-only
 * build. Main loop only. */
#ifndef TN_ERROR_VIEW_H
#define TN_ERROR_VIEW_H

#include <View.h>

#include <string>

class TnErrorView : public Contents::View {
public:
	TnErrorView(const char *errorInfo, int viewType);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnErrorView() override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	Evas_Object *__createMainLayout(Evas_Object *parent);
	static void __bgClickedCb(void *data, Evas_Object *obj, const char *emission, const char *source);

	std::string __errorInfo;
	int __viewType;
};

#endif
