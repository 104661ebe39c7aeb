/* A full-screen error page on the content naviframe, named
 * "tunelox_error_view". Its kind (0-4, TnErrorCore::viewTypeOf) and the
 * information text choose the layout and the texts. Back first closes an
 * open now-playing panel; a tap on the page pops it when a page lies
 * below. A kind-4 page (the phone's app does not answer) asks the service
 * to exit when it goes, on a standalone-only build.
 *
 * Main loop only. */
#ifndef TN_ERROR_VIEW_H
#define TN_ERROR_VIEW_H

#include <View.h>

#include <string>

#define TN_ERROR_VIEW_NAME "tunelox_error_view"

class TnErrorView : public Contents::View {
public:
	/* errorInfo may be null (kept as ""). */
	TnErrorView(const char *errorInfo, int viewType);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnErrorView() override;
	void onPushed(Elm_Object_Item *naviItem) override;
	bool onPop() override;

private:
	Evas_Object *__createMainLayout(Evas_Object *parent);
	static void __onBgClicked(void *data, Evas_Object *obj, const char *emission, const char *source);

	std::string __errorInfo;
	int __viewType;
};

#endif
