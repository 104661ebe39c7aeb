/* The home page, view name "tunelox_home_view": the home menu list. Pushed
 * under a page that is showing at the time. Main loop only. */
#ifndef TN_HOME_VIEW_H
#define TN_HOME_VIEW_H

#include <EventListener.h>
#include <View.h>
#include <WUiTimer.h>

#include <Ecore.h>

class HomeList;

#define TN_HOME_VIEW_NAME "tunelox_home_view"

class TnHomeView : public Contents::View, public EventListener {
public:
	/* Where a tapped home entry leads. */
	enum Route {
		ROUTE_NONE = 0,
		ROUTE_OFFLINE,	    /* the offline notice */
		ROUTE_VOICE_SEARCH, /* voice search with the entry's title */
		ROUTE_SETTINGS,	    /* the settings in their normal mode */
		ROUTE_LIBRARY,	    /* the library page, kind 0 */
		ROUTE_WORKOUT_LIST, /* a list page of kind 2 (browse grid) */
		ROUTE_BROWSE,	    /* the library page, kind 1 (browse root) */
		ROUTE_DYNAMIC,	    /* a server view */
		ROUTE_GROUP_LIST,   /* a list page of kind 8 with the entry */
	};
	/* The route of an entry: its home-list kind, children flag, url and
	 * type, in the client mode and offline state given. */
	static int routeOf(int kind, bool hasChildren, const char *url, int type, int clientMode, int offline);

	TnHomeView();

	void setLoadingIcon(bool show, Evas_Object *parent);
	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnHomeView() override;
	Elm_Object_Item *onPushToNaviframe(Evas_Object *naviframe) override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	Evas_Object *__createMainLayout(Evas_Object *parent);
	void __createList();
	void __createProgress(Evas_Object *parent);
	void __loadCompleted(bool update);
	void __listloaded(bool update);
	static void __progressbarTimerExpiredJob(void *data);
	static void __onSelCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __scrollStartCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __scrollStopCb(void *data, Evas_Object *obj, void *eventInfo);

	HomeList *m_list = nullptr;
	Evas_Object *m_progress = nullptr;
	Evas_Object *m_mainLayout = nullptr;
	app_assist::WUiTimerWeakPtr m_scrollTimer;
	Elm_Object_Item *m_naviItem = nullptr;
	Ecore_Job *m_listJob = nullptr;
};

#endif
