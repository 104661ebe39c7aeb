/* The screen of one list: model choice, loading indicator with its
 * time-out, empty state, grid title, and what a tapped entry does. */
#include "TnListView.h"

#include "TnAppData.h"
#include "TnAppEvent.h"
#include "TnDynamicListView.h"
#include "TnEpisodeList.h"
#include "TnGroupList.h"
#include "TnListScreen.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPlayCore.h"
#include "TnTrackList.h"
#include "TnWorkOutList.h"
#include "SearchList.h"

#include <EventDispatcher.h>
#include <ItemCore.h>
#include <List.h>
#include <NoContentWidget.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>

#include <stdlib.h>
#include <string.h>

using Contents::ItemInfo;
using Contents::ListItemRecord;
using Contents::Utils;

namespace {

const char *const kContentPart = "swallow.content";
const char *const kProgressPart = "swallow.content.progress";
// createList() stores the view on the genlist under this key. The select callback gets the row's
// record as its data, not the view, and finds the view this way.
const char *const kViewKey = "__@MpListViewInstance";
const int kClientModeCompanion = 0;

const char *defaultTitle(int viewType)
{
	switch (viewType) {
	case 1:
		return "IDS_TN_PLAYLISTS";
	case 2:
		return "IDS_TN_BROWSE";
	case 3:
		return "IDS_TN_ARTISTS";
	case 4:
		return "IDS_TN_ALBUMLISTS";
	case 5:
		return "IDS_TN_SATIONLISTS";
	case 6:
		return "IDS_TN_RECENTLY_PLAYED";
	default:
		return nullptr;
	}
}

bool startsWith(const char *text, const char *prefix)
{
	return text && strncmp(text, prefix, strlen(prefix)) == 0;
}

bool endsWith(const char *text, const char *suffix)
{
	// Null counts as length 0. The length test must come first, since text + n - m would point
	// before the start of a shorter text. For "x/albums" and "/albums" n is 8 and m is 7, so the
	// comparison starts at offset 1.
	size_t n = text ? strlen(text) : 0;
	size_t m = strlen(suffix);
	return n >= m && strcmp(text + n - m, suffix) == 0;
}

bool contains(const char *text, const char *part)
{
	return text && strstr(text, part);
}

} // namespace

// ---- decisions ---------------------------------------------------------------

int TnListView::chooseModel(int viewType, const char *uri, int itemType, int *workoutType)
{
	// Type 2 is settled here whatever the item is. The first matching URI part sets the workout
	// type, and 1 remains when none matches. workoutType is written only in this branch, so the
	// caller presets it.
	if (viewType == 2) {
		int type = 1;
		if (contains(uri, "browse/categories/toplists"))
			type = 3;
		else if (contains(uri, "browse/featured-playlists"))
			type = 2;
		else if (contains(uri, "browse/discover"))
			type = 4;
		else if (contains(uri, "browse/new-releases"))
			type = 0;
		if (workoutType)
			*workoutType = type;
		return MODEL_WORKOUT;
	}
	if (viewType == 7)
		return MODEL_SEARCH;
	// From here on only view type 0 is left, and its model depends on the URI and the item.
	if (viewType != 0)
		return MODEL_GROUP;
	if (!uri || !*uri || strcmp(uri, "tunelox:collection") == 0)
		return MODEL_TRACK;
	// Tested before the item type, so a URI ending in "/albums" gives a group list for every kind
	// of item.
	if (endsWith(uri, "/albums"))
		return MODEL_GROUP;
	if (itemType == ItemInfo::TYPE_NONE || itemType == ItemInfo::TYPE_FOLDER)
		return MODEL_GROUP;
	// Reached only by items that are neither folders nor without a type; an episodes URI on a
	// folder has already become a group list.
	if (contains(uri, "/v1/episodes"))
		return MODEL_EPISODE;
	if (contains(uri, "tunelox:show"))
		return MODEL_GROUP;
	return MODEL_TRACK;
}

void TnListView::filterOf(int viewType, int *listType, int *start, int *count)
{
	// One row per view type, with list type, start and count. View type 7 gives 10, 0, 5. A value
	// outside 0 to 8, such as 12, uses row 8 and gives 11, 0, 20. createList() sets up track and
	// episode lists only for list type 11, so rows 0 and 8 have to keep it.
	static const int table[][3] = {{11, 0, 20}, {1, 0, 10}, {9, 0, 10}, {4, 0, 10}, {3, 0, 10},
				       {5, 0, 10},  {6, 0, 10}, {10, 0, 5}, {11, 0, 20}};
	int row = viewType >= 0 && viewType <= 8 ? viewType : 8;
	*listType = table[row][0];
	*start = table[row][1];
	*count = table[row][2];
}

const char *TnListView::emptyTextOf(int libraryType, bool offline)
{
	// Goes by library type, not view type: a child list opened from the albums has view type 0 but
	// inherits library type 4, and so still gets the album text.
	switch (libraryType) {
	case 1:
		return offline ? "IDS_TN_NO_OFFLINE_PLAYLIST" : "IDS_MUSIC_BODY_NO_PLAYLISTS";
	case 3:
		return offline ? "IDS_TN_NO_OFFLINE_ARTIST" : "IDS_MUSIC_BODY_NO_ARTISTS";
	case 4:
		return offline ? "IDS_TN_NO_OFFLINE_ALBUM" : "IDS_MUSIC_BODY_NO_ALBUMS";
	default:
		return offline ? "IDS_TN_NO_OFFLINE_MUSIC" : "IDS_MUSIC_POP_NO_MUSIC";
	}
}

// ---- construction ------------------------------------------------------------

TnListView::TnListView(int viewType, const char *title) : mLibraryType(viewType), __viewType(viewType)
{
	// The title is kept twice: mTitle may stay null, and createList() then falls back to the
	// default for the view type, while setTitle() feeds the naviframe title in onPushed().
	if (title)
		mTitle = strdup(title);
	setTitle(title);
	setName(TN_LIST_VIEW_NAME);
}

TnListView::TnListView(int viewType, const char *title, const char *uri) : TnListView(viewType, title)
{
	if (uri)
		mUri = strdup(uri);
}

TnListView::~TnListView()
{
	free(mUri);
	free(mTitle);
	delete mItemInfo;
	delete mEpisodeItemInfo;
}

void TnListView::setUri(const char *uri)
{
	// Null leaves the present URI in place; it does not clear it.
	if (!uri) {
		TN_LOGI("input param NULL");
		return;
	}
	// Copied before the old one is freed, so uri may point into mUri itself.
	char *copy = strdup(uri);
	free(mUri);
	mUri = copy;
}

void TnListView::setItemInfo(ItemInfo *item)
{
	// The view owns a copy and deletes it in its destructor, so the caller's item may go at once;
	// __openSeeAll() passes one from its stack. Null clears the stored item.
	delete mItemInfo;
	mItemInfo = TnListScreen::copyItem(item);
}

void TnListView::setEpisodeItemInfo(ItemInfo *item)
{
	delete mEpisodeItemInfo;
	mEpisodeItemInfo = TnListScreen::copyItem(item);
}

void TnListView::setSelectCallback(std::function<void(int, void *)> callback, void *data)
{
	// Called with 0 when a search (view type 7) finds nothing, just before the view pops itself.
	mSearchResultCb = std::move(callback);
	mSearchResultData = data;
}

TnListView *TnListView::__getInstanceFromEvasObj(Evas_Object *genlist)
{
	if (!genlist) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	return static_cast<TnListView *>(evas_object_data_get(genlist, kViewKey));
}

// ---- life cycle ----------------------------------------------------------------

Evas_Object *TnListView::onCreateView(Evas_Object *parent, void *)
{
	Evas_Object *base = TnListScreen::addLayout(parent, "MpLibraryViewBaseLayout");
	if (!base)
		return nullptr;
	// The inner layout holds the title, the indicator and the list or empty state; the other
	// methods work on it, not on the returned base.
	mLayout = TnListScreen::addLayout(base, "list_layout");
	elm_object_part_content_set(base, "swallow.scroller", mLayout);
	if (__viewType == 2) {
		elm_object_signal_emit(mLayout, "show.title", "*");
		__showTitle();
	}
	EventDispatcher::getInstance()->attach(this);
	TnMainLayoutControl::getInstance()->showMiniPlayer();
	return base;
}

void TnListView::onDestroy()
{
	// Detached first, so no event can reach update() and build a new list during the teardown.
	EventDispatcher::getInstance()->detach(this);
	mList = nullptr;
	mNoContent = nullptr;
	// The job and the timers refer to this view or its layout and must not outlive it.
	if (mProgressJob) {
		ecore_job_del(mProgressJob);
		mProgressJob = nullptr;
	}
	app_assist::WUiTimer::destroy(mLoadingTimer);
	app_assist::WUiTimer::destroy(mMiniPlayerTimer);
	app_assist::WUiTimer::destroy(mTitleTimer);
	if (!TnAppData::getInstance()->terminating)
		TnMainLayoutControl::getInstance()->showMiniPlayer();
	View::onDestroy();
}

Elm_Object_Item *TnListView::onPushToNaviframe(Evas_Object *naviframe)
{
	mNaviItem = elm_naviframe_item_push(naviframe, nullptr, nullptr, nullptr, getEvasObj(), "empty");
	return mNaviItem;
}

void TnListView::onPushed(Elm_Object_Item *item)
{
	TnListScreen::setNaviTitle(item, getTitle());
	// The list is built here and not in onCreateView(), so loading starts once the view is on the
	// naviframe.
	createList();
}

bool TnListView::onPop()
{
	TnMainLayoutControl *main = TnMainLayoutControl::getInstance();
	// While hidePanel() reports true the view stays, and the mini player's state is left alone
	// until the pop really happens.
	if (main->hidePanel())
		return false;
	if (mDisableMiniPlayerOnPop)
		main->setMiniPlayerState(false);
	return true;
}

// ---- the model -------------------------------------------------------------------

void TnListView::createList()
{
	if (!mLayout) {
		TN_LOGE("mLayout is null");
		return;
	}
	const char *title = mTitle ? mTitle : defaultTitle(__viewType);
	// Has to come before the model is made: setLoadingIcon(true) does nothing once mList is set.
	setLoadingIcon(true);
	int workoutType = 1;
	int kind = chooseModel(__viewType, mUri, mItemInfo ? mItemInfo->type : -1, &workoutType);
	// When the choice is a track list and the view already has a list, that one is kept: the
	// switch falls to its default and the list is only set up and loaded again.
	if (kind == MODEL_TRACK && mList)
		kind = MODEL_KEEP;
	switch (kind) {
	case MODEL_WORKOUT:
		mList = new TnWorkOutList(workoutType);
		break;
	case MODEL_SEARCH:
		mList = new SearchList(title);
		break;
	case MODEL_GROUP:
		mList = new TnGroupList(title);
		break;
	case MODEL_EPISODE:
		mList = new TnEpisodeList(title);
		break;
	case MODEL_TRACK:
		mList = new TnTrackList(title);
		break;
	default:
		break;
	}
	int listType, start, count;
	filterOf(__viewType, &listType, &start, &count);
	Contents::ItemFilter *filter = Utils::createItemFilter(listType, start, count);
	mList->setFilter(filter);
	free(filter);
	if (listType == 11) {
		/* An episode list is a track list too: asked first. */
		if (TnEpisodeList *episodes = dynamic_cast<TnEpisodeList *>(mList)) {
			episodes->setItemInfo(mItemInfo);
			episodes->setEpisodeItemInfo(mEpisodeItemInfo);
			// getUri() fills in a copy, which is freed below; it stays null without an episode
			// item, and free() accepts that.
			char *episodeUri = nullptr;
			if (mEpisodeItemInfo)
				mEpisodeItemInfo->getUri(&episodeUri);
			if (episodeUri)
				episodes->setTuneloxUri(episodeUri);
			free(episodeUri);
		} else if (TnTrackList *tracks = dynamic_cast<TnTrackList *>(mList)) {
			// Search results, artist pages and the companion mode go without the download row. A
			// null mUri matches neither prefix.
			tracks->setItemInfo(mItemInfo);
			if (startsWith(mUri, "tunelox:search") || startsWith(mUri, "tunelox:artist:") ||
			    tn_client_get_mode() == kClientModeCompanion)
				tracks->downloadItemHidden = true;
		}
	}
	mList->setItemCallback(Contents::LIST_CB_ITEM_SELECT, (void *)__listSelCb);
	mList->setUri(mUri);
	mList->circleSurface = TnAppData::getInstance()->circleSurface;
	attach(mLayout, kContentPart, mList);
	mList->setScrollCallback(__scrollStartCb, __scrollStopCb, this);
	// load() comes after the filter, URI and callbacks, so the model has them when it starts. If
	// it finishes empty while the indicator is up, nothing changes yet: the time-out or
	// EVENT_ITEMLIST_UPDATED decides later.
	mList->load([this]() {
		if (mProgressJob)
			ecore_job_del(mProgressJob);
		mProgressJob = ecore_job_add(__progressbarTimerExpiredJob, this);
		__listloaded();
	});
	// Without this entry __listSelCb() cannot find the view and drops the tap.
	if (mList->getEvasObj())
		evas_object_data_set(mList->getEvasObj(), kViewKey, this);
}

void TnListView::setLoadingIcon(bool show)
{
	if (show) {
		// Never adds a second indicator, nor one over an existing list, and leaves a running
		// time-out as it is.
		if (mList || mProgressbar)
			return;
		mProgressbar = TnListScreen::addLoadingIndicator(mLayout, kProgressPart);
		app_assist::WUiTimer::destroy(mLoadingTimer);
		// The wait depends on the client mode. The timer captures this view, so onDestroy()
		// cancels it.
		mLoadingTimer = app_assist::WUiTimer::addTimer(
			Contents::List::getListWaitTime(tn_client_get_mode()),
			[this](void *) -> Eina_Bool {
				TN_LOGW("loading timeout expired");
				// The indicator must go first: __listloaded() takes a visible one to mean that
				// data is still on its way and would return without showing the empty state.
				setLoadingIcon(false);
				__listloaded();
				return EINA_FALSE;
			},
			nullptr);
		return;
	}
	if (!mProgressbar)
		return;
	// Taken out of the part before it is deleted, and the pointer is cleared so that a later load
	// can add a new one.
	elm_object_part_content_unset(mLayout, kProgressPart);
	evas_object_del(mProgressbar);
	mProgressbar = nullptr;
}

void TnListView::__progressbarTimerExpiredJob(void *data)
{
	TnListView *self = static_cast<TnListView *>(data);
	// The job has run, so its handle must not be deleted again by onDestroy() or the next load.
	self->mProgressJob = nullptr;
	int size = self->mList ? self->mList->getListSize() : 0;
	TN_LOGI("progress timer expired. list size:%d", size);
	if (size > 0)
		self->setLoadingIcon(false);
}

void TnListView::__listloaded()
{
	// Nothing is done when there are rows or while the indicator shows. Otherwise the list counts
	// as empty: a search reports that and leaves, an episodes list stays as it is, and any other
	// shows the empty state.
	int count = mList ? mList->getListSize() : 0;
	if (count > 0)
		return;
	if (mProgressbar) {
		TN_LOGW("progress showing and waiting data done...");
		return;
	}
	if (__viewType == 7 && mSearchResultCb) {
		mSearchResultCb(0, mSearchResultData);
		TN_LOGI("no search result");
		Contents::ViewMgr::getInstance()->pop((Elm_Object_Item *)nullptr);
		// Returns straight after the pop, since the view may no longer exist.
		return;
	}
	if (!contains(mUri, "/v1/episodes"))
		__showNoContent(false);
}

void TnListView::destroyContent()
{
	if (!mLayout) {
		TN_LOGE("mLayout is null");
		return;
	}
	// The list and the empty state take turns in this one part, so both pointers are dropped
	// together.
	distach(mLayout, kContentPart);
	mList = nullptr;
	mNoContent = nullptr;
	setLoadingIcon(false);
}

void TnListView::createNocontent(bool loadFailed)
{
	if (!mLayout) {
		TN_LOGE("mLayout is null");
		return;
	}
	// Clears the part and the indicator first, so the empty state never shares the screen with
	// either.
	destroyContent();
	// A failed load takes precedence over the podcast text and over the texts by library type,
	// which would wrongly claim that there is nothing to list.
	if (loadFailed)
		mNoContent = TnListScreen::newLoadFailedWidget();
	else if (mUri && strcmp(mUri, "tunelox:collection:podcasts") == 0)
		mNoContent = new Contents::NoContentWidget(nullptr, "IDS_TN_PODCAST_MAIN_TEXT", "IDS_TN_PODCAST_SUB_TEXT",
							   "w-tunelox", "IDS_TN_PODCASTS");
	else
		mNoContent = new Contents::NoContentWidget(emptyTextOf(mLibraryType, tn_client_get_offline_status() != 0),
							   nullptr, nullptr, "w-tunelox", nullptr);
	attach(mLayout, kContentPart, mNoContent);
	elm_object_signal_emit(mLayout, "show.nocontent.bg", "");
	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	Contents::RotaryItem *item = nullptr;
	if (rotary->addItem(&item, false) == 0)
		rotary->setItemObject(item, mNoContent->getEvasObj(), 0);
}

void TnListView::__showNoContent(bool loadFailed)
{
	createNocontent(loadFailed);
	TN_LOGI("createNocontent successed%s", loadFailed ? ": the list could not load" : "");
}

bool TnListView::update(Evas_Object *, const char *part)
{
	if (!part) {
		TN_LOGI("Update View");
		return false;
	}
	// Only the content part is handled here; false tells the caller that nothing was updated.
	if (strcmp(part, kContentPart) != 0)
		return false;
	// The count comes from ItemCore, not from the model, so it also works while the empty state is
	// up and there is no list. A missing entry counts as 0.
	mListItem = ItemCore::getInstance()->getListItem(mUri);
	int count = 0;
	if (mListItem)
		count = mListItem->getItemCount();
	else
		TN_LOGE("listitem is NULL");
	if (count > 0) {
		// Without a list the empty state may hold the part, so it is cleared and the list is built
		// anew; an existing list is refreshed in place.
		if (!mList) {
			destroyContent();
			createList();
		} else {
			mList->setUri(mUri);
			mList->update();
		}
	} else if (__viewType == 7 && mSearchResultCb) {
		mSearchResultCb(0, mSearchResultData);
		TN_LOGI("no search result");
		Contents::ViewMgr::getInstance()->pop((Elm_Object_Item *)nullptr);
	} else if (!contains(mUri, "/v1/episodes")) {
		// Here a failed load is told apart from a list that is really empty; the time-out path
		// through __listloaded() shows the plain empty text.
		__showNoContent(TnListScreen::loadFailedOnline(mUri));
	}
	return true;
}

void TnListView::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case 1:
		update(mLayout, kContentPart);
		break;
	case EVENT_APP_PAUSE:
	case EVENT_APP_RESUME:
	case EVENT_LCD_OFF:
	case EVENT_LCD_ON:
		if (__viewType == 2)
			__updateTitleAnimation();
		break;
	case EVENT_ITEMLIST_UPDATED: {
		const char *eventUri = static_cast<const char *>(msg.getData());
		if (!eventUri)
			break;
		// A view without a URI takes over that of the first update it sees; after that, updates
		// for other URIs are ignored.
		if (!mUri) {
			setUri(eventUri);
		} else if (strcmp(mUri, eventUri) != 0) {
			TN_LOGW("uri not match and return");
			break;
		}
		/* The wait is over: its time-out must not decide again later. */
		app_assist::WUiTimer::destroy(mLoadingTimer);
		setLoadingIcon(false);
		// Updates for pages after the first (index 0) are not handled by the view.
		if (mList && mList->getCurPageIndex() > 0)
			break;
		update(mLayout, kContentPart);
		break;
	}
	case TN_EVENT_OFFLINE_STATUS_CHANGED:
		/* Back online: a list that could not load asks again. */
		if (mNoContent && !mList && TnListScreen::loadFailedOnline(mUri)) {
			TN_LOGI("online again, asking for %s once more", mUri);
			// Removing the empty state first lets createList() run as on a first load, with the
			// indicator and a new time-out.
			destroyContent();
			createList();
		}
		break;
	default:
		break;
	}
}

// ---- taps ----------------------------------------------------------------------------

void TnListView::__listSelCb(void *data, Evas_Object *obj, void *eventInfo)
{
	Elm_Object_Item *genItem = static_cast<Elm_Object_Item *>(eventInfo);
	if (genItem)
		elm_genlist_item_selected_set(genItem, EINA_FALSE);
	ListItemRecord *record = static_cast<ListItemRecord *>(data);
	// The record's item is not tested yet, because a search list has rows without one, which open
	// a full result list.
	if (!obj || !Contents::List::getInstance(obj) || !genItem || !record) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	TnListView *self = __getInstanceFromEvasObj(obj);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (self->__viewType == 7 && !record->item) {
		self->__openSeeAll(record->index);
		return;
	}
	ItemInfo *item = record->item;
	if (!item) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	char *url = nullptr;
	char *title = nullptr;
	item->getUrl(&url);
	item->getTitle(&title);
	// The order decides for entries with several traits: one that is playable and has children
	// opens its list instead of playing.
	if (item->hasChildren) {
		// The child has view type 0, so chooseModel() goes by its URI and item. The inherited
		// library type keeps the matching empty text.
		TnListView *view = new TnListView(0, title, url);
		view->mLibraryType = self->mLibraryType;
		view->setItemInfo(item);
		Contents::ViewMgr::getInstance()->push(view);
	} else if (item->playable) {
		TN_LOGI("enter playveiw to play");
		// The companion mode needs just the URL; otherwise __localPlay() also works out the list
		// the entry belongs to.
		if (tn_client_get_mode() == kClientModeCompanion)
			TnPlayCore::getInstance()->play(url);
		else
			self->__localPlay(item, Contents::List::getInstance(obj));
		TnMainLayoutControl::getInstance()->showPanel(false);
	} else if (item->type == ItemInfo::TYPE_LINK) {
		TnDynamicListView *view = new TnDynamicListView();
		view->setUri(url);
		view->setTitle(title);
		Contents::ViewMgr::getInstance()->push(view);
	} else {
		TN_LOGW("no playablle, no children");
	}
	free(url);
	free(title);
}

void TnListView::__openSeeAll(int rowIndex)
{
	static const struct {
		int viewType;
		int searchKind;
		const char *format;
	} rows[] = {{0, 0, "IDS_TN_PS_IN_SONGS"},
		    {3, 1, "IDS_TN_PS_IN_ARTISTS"},
		    {4, 2, "IDS_TN_PS_IN_ALBUMS"},
		    {1, 3, "IDS_TN_PS_IN_PLAYLISTS"}};
	// These defaults serve any row outside 1 to 4: search kind 4 and no title.
	int viewType = 0;
	int searchKind = 4;
	const char *format = nullptr;
	if (rowIndex >= 1 && rowIndex <= 4) {
		// Rows count from 1, the table from 0. Row 3 reads rows[2], so it opens view type 4 with
		// search kind 2.
		viewType = rows[rowIndex - 1].viewType;
		searchKind = rows[rowIndex - 1].searchKind;
		format = rows[rowIndex - 1].format;
	}
	char *searchUri = nullptr;
	// In a search view mTitle is the searched text. The URI is filled in by the client library and
	// freed at the end; the new view has its own copy by then.
	tn_svc_client_create_search_uri(searchKind, mTitle, &searchUri);
	std::string title;
	if (format) {
		/* The catalogue text is the format; the spoken text only fills it. */
		const char *translated = Utils::getString(format);
		// The title is joined by hand, so a "%" in either text has no effect. With "%s in songs"
		// and "rain", nothing stands before the mark, "rain" is put in, and mark + 2 continues at
		// " in songs". A text without "%s" is shown unchanged.
		const char *mark = translated ? strstr(translated, "%s") : nullptr;
		title = translated ? translated : "";
		if (mark)
			title = std::string(translated, mark - translated) + (mTitle ? mTitle : "") + (mark + 2);
	}
	TnListView *view = new TnListView(viewType, format ? title.c_str() : nullptr, searchUri);
	view->mLibraryType = viewType;
	const char *modelUri = mList ? mList->getUri() : nullptr;
	// The songs list gets an item that carries the search's URI and source type. __localPlay() in
	// that view then uses them as the parent and source of a tapped song.
	if (rowIndex == 1 && modelUri) {
		const char *colon = strrchr(modelUri, ':');
		ItemInfo info;
		info.setTitle(colon ? colon : modelUri);
		info.sourceType = "search";
		info.setUri(modelUri);
		view->setItemInfo(&info);
	}
	Contents::ViewMgr::getInstance()->push(view);
	free(searchUri);
}

void TnListView::__localPlay(ItemInfo *item, Contents::List *model)
{
	char *itemUri = nullptr;
	item->getUri(&itemUri);
	std::string parent;
	std::string sourceType;
	// The parent list and source type come from the item this view was opened with. Without one,
	// the entry's own source type is used, and the model's URI serves as parent only if it is a
	// search.
	if (mItemInfo) {
		char *p = nullptr;
		mItemInfo->getUri(&p);
		parent = p ? p : "";
		free(p);
		const char *t = mItemInfo->getSourceType();
		sourceType = t ? t : "";
	} else {
		const char *modelUri = model ? model->getUri() : nullptr;
		if (startsWith(modelUri, "tunelox:search"))
			parent = modelUri;
		const char *t = item->getSourceType();
		sourceType = t ? t : "";
	}
	TN_LOGI("parent=%s, index=%d, sourceType=%s, itemUri=%s", parent.c_str(), item->index, sourceType.c_str(),
		itemUri ? itemUri : "");
	TnPlayCore *play = TnPlayCore::getInstance();
	// Points into parent, which therefore must not change before the play call. An empty parent is
	// passed as null.
	const char *parentUri = parent.empty() ? nullptr : parent.c_str();
	// A recently played track plays on its own: its URI comes first with index 0 and no parent.
	// Other entries play by their index within the parent.
	if (contains(mUri, "recently-played") && item->type == ItemInfo::TYPE_TRACK)
		play->localPlay(itemUri, 0, nullptr, nullptr, nullptr);
	else
		play->localPlay(parentUri, item->index, sourceType.empty() ? nullptr : sourceType.c_str(), parentUri,
				itemUri);
	free(itemUri);
	// Must follow the play call, because without a usable route it pauses what has just been
	// started.
	TnListScreen::checkSoundRoute();
}

// ---- scrolling and the grid title -------------------------------------------------

void TnListView::__scrollStartCb(void *data, Evas_Object *, void *)
{
	TnListView *self = static_cast<TnListView *>(data);
	if (self)
		TnListScreen::scrollStarted(&self->mMiniPlayerTimer, &self->mTitleTimer,
					    self->__viewType == 2 ? self->mLayout : nullptr);
}

void TnListView::__scrollStopCb(void *data, Evas_Object *, void *)
{
	TnListView *self = static_cast<TnListView *>(data);
	// With its own timer the title returns separately from the mini player; other view types pass
	// no layout, so their title timer is only cancelled.
	if (self)
		TnListScreen::scrollStopped(&self->mMiniPlayerTimer, &self->mTitleTimer, self->mNaviItem,
					    self->__viewType == 2 ? self->mLayout : nullptr);
}

void TnListView::__showTitle()
{
	// A given title wins over the default id, and both go through getString(). If there is
	// neither, the label is empty.
	const char *title = mTitle ? mTitle : defaultTitle(__viewType);
	TnListScreen::showTitleLabel(mLayout, title ? Utils::getString(title) : "");
}

void TnListView::__updateTitleAnimation()
{
	TnListScreen::updateTitleSliding(mLayout);
}
