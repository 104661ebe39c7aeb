/* The library and browse pages: the entries of one URI, each opening a
 * list view, a dynamic view or a nested library page. Type 0 the user's
 * library, 1 the browse root, 2 genres and moods (workout look). Main loop
 * only. */
#ifndef TN_LIBRARY_VIEW_H
#define TN_LIBRARY_VIEW_H

#include <EventListener.h>
#include <View.h>
#include <WUiTimer.h>

#include <Ecore.h>

class TnNormalList;

#define TN_LIBRARY_VIEW_NAME "tunelox_library_view"

class TnLibraryView : public Contents::View, public EventListener {
public:
	TnLibraryView(int type, const char *title);

	void setUri(const char *uri);
	/* The list view type a tapped entry's url opens. */
	static int listViewTypeFor(const char *url);
	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnLibraryView() override;
	Elm_Object_Item *onPushToNaviframe(Evas_Object *naviframe) override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	void __appendList();
	static void __progressbarTimerExpiredJob(void *data);
	void __listloaded();
	static void __onSelCb(void *data, Evas_Object *obj, void *eventInfo);
	void __showTitle();
	void __updateTitleAnimation();
	static void __scrollStartCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __scrollStopCb(void *data, Evas_Object *obj, void *eventInfo);

	TnNormalList *mList = nullptr;
	Evas_Object *mProgressbar = nullptr;
	Evas_Object *mLayout = nullptr;
	int mType;
	char *mTitle = nullptr;
	app_assist::WUiTimerWeakPtr mScrollTimer;
	Elm_Object_Item *mNaviItem = nullptr;
	char *mUri = nullptr;
	Ecore_Job *mProgressJob = nullptr;
};

#endif
