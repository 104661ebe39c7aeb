/* The screen that shows one list: it picks the list model from its view
 * type and URI, shows the loading indicator and the empty state, starts
 * playback from a tapped entry and opens deeper lists. Main loop only.
 *
 * View types: 0 a URI's content, 1 playlists, 2 browse grid, 3 artists,
 * 4 albums, 5 stations, 6 recently played, 7 search results, 8 a home
 * group entry. */
#ifndef TN_LIST_VIEW_H
#define TN_LIST_VIEW_H

#include <EventListener.h>
#include <ItemInfo.h>
#include <ListItemInfo.h>
#include <View.h>
#include <WUiTimer.h>

#include <Ecore.h>

#include <functional>

#define TN_LIST_VIEW_NAME "tunelox_list_view"

namespace Contents {
class List;
class NoContentWidget;
}

class TnListView : public Contents::View, public EventListener {
public:
	/* The list models a list view may choose. */
	enum ModelKind {
		MODEL_KEEP = 0, /* the model that exists stays */
		MODEL_TRACK,
		MODEL_GROUP,
		MODEL_WORKOUT,
		MODEL_SEARCH,
		MODEL_EPISODE,
	};
	/* The model for a view type, URI and the opened entry's type (-1
	 * without an entry); for a browse grid also its workout type. */
	static int chooseModel(int viewType, const char *uri, int itemType, int *workoutType);
	/* The item filter of a view type. */
	static void filterOf(int viewType, int *listType, int *start, int *count);
	/* The empty state's message id for a library category. */
	static const char *emptyTextOf(int libraryType, bool offline);

	TnListView(int viewType, const char *title);
	TnListView(int viewType, const char *title, const char *uri);

	void setUri(const char *uri);
	void setItemInfo(Contents::ItemInfo *item);
	void setEpisodeItemInfo(Contents::ItemInfo *item);
	/* A search view calls it with 0 and data when it found nothing. */
	void setSelectCallback(std::function<void(int, void *)> callback, void *data);
	static TnListView *__getInstanceFromEvasObj(Evas_Object *genlist);

	void createList();
	void setLoadingIcon(bool show);
	void destroyContent();
	/* The empty state, or with loadFailed the state of a list that could
	 * not load. */
	void createNocontent(bool loadFailed = false);
	void onEvent(EventMessage msg) override;

	int mLibraryType;
	bool mDisableMiniPlayerOnPop = false;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnListView() override;
	Elm_Object_Item *onPushToNaviframe(Evas_Object *naviframe) override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;
	bool update(Evas_Object *parent, const char *part) override;

private:
	static void __progressbarTimerExpiredJob(void *data);
	void __listloaded();
	void __showNoContent(bool loadFailed);
	static void __listSelCb(void *data, Evas_Object *obj, void *eventInfo);
	void __openSeeAll(int rowIndex);
	void __localPlay(Contents::ItemInfo *item, Contents::List *model);
	static void __scrollStartCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __scrollStopCb(void *data, Evas_Object *obj, void *eventInfo);
	void __showTitle();
	void __updateTitleAnimation();

	Evas_Object *mLayout = nullptr;
	Contents::List *mList = nullptr;
	Contents::NoContentWidget *mNoContent = nullptr;
	Evas_Object *mProgressbar = nullptr;
	int __viewType;
	Contents::ListItemInfo *mListItem = nullptr;
	char *mUri = nullptr;
	char *mTitle = nullptr;
	app_assist::WUiTimerWeakPtr mLoadingTimer;
	app_assist::WUiTimerWeakPtr mMiniPlayerTimer;
	app_assist::WUiTimerWeakPtr mTitleTimer;
	Elm_Object_Item *mNaviItem = nullptr;
	Contents::ItemInfo *mItemInfo = nullptr;
	Contents::ItemInfo *mEpisodeItemInfo = nullptr;
	std::function<void(int, void *)> mSearchResultCb;
	void *mSearchResultData = nullptr;
	Ecore_Job *mProgressJob = nullptr;
};

#endif
