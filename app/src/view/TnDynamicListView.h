/* The screen of a server view link: the page's rendering picks the model
 * (track list, grid, list). Not created without a link. Main loop only. */
#ifndef TN_DYNAMIC_LIST_VIEW_H
#define TN_DYNAMIC_LIST_VIEW_H

#include <EventListener.h>
#include <ItemInfo.h>
#include <View.h>
#include <WUiTimer.h>

#include <string>

#define TN_DYNAMIC_LIST_VIEW_NAME "tunelox_dynamic_list_view"

namespace Contents {
class List;
class NoContentWidget;
}

class TnDynamicListView : public Contents::View, public EventListener {
public:
	/* The models a server view may get. */
	enum ModelKind {
		MODEL_TRACK = 1,   /* a track list over the view's context */
		MODEL_GROUP,	   /* a group list */
		MODEL_NORMAL,	   /* a normal list */
		MODEL_NORMAL_GRID, /* a normal list in the workout look */
		MODEL_CAROUSEL,	   /* picture tiles, browse categories look */
		MODEL_DISCOVER,	   /* picture tiles, discover look */
	};
	/* The model of a page's rendering, view id and context URI; whether
	 * the view shows its title label through titleShown. */
	static int chooseModel(int rendering, const char *viewId, const char *contextUri, bool *titleShown);

	TnDynamicListView();

	void setUri(const char *link);
	void setTitle(const char *title);
	void setItemInfo(Contents::ItemInfo *item);
	void onEvent(EventMessage msg) override;

protected:
	bool onCreate(void *param) override;
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnDynamicListView() override;
	Elm_Object_Item *onPushToNaviframe(Evas_Object *naviframe) override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	/* Asks the list cache for the link's first page and shows the
	 * indicator; false (logged) when the request could not be made. */
	bool __askForPage();
	void __setLoadingIcon(bool show);
	bool __createList();
	void __listloaded();
	/* The empty state, or with loadFailed the state of a view that could
	 * not load. */
	void __createNocontent(bool loadFailed);
	static void __listItemSelectCb(void *data, Evas_Object *obj, void *eventInfo);
	void __play(Contents::ItemInfo *item, Contents::List *model, const char *url);
	static void __scrollStartCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __scrollStopCb(void *data, Evas_Object *obj, void *eventInfo);
	void __showTitle();
	void __updateTitleAnimation();

	std::string mLink;
	std::string mViewId;
	std::string mContextUri;
	Elm_Object_Item *mNaviItem = nullptr;
	Contents::NoContentWidget *mNoContent = nullptr;
	Contents::List *mList = nullptr;
	Contents::ItemInfo *mItemInfo = nullptr;
	app_assist::WUiTimerWeakPtr mLoadingTimer;
	app_assist::WUiTimerWeakPtr mMiniPlayerTimer;
	app_assist::WUiTimerWeakPtr mTitleTimer;
	bool mTitleShown = false;
};

#endif
