/* The library and browse menus: the entries of one URI in a normal list,
 * each tap routed to the list view of its category by fixed URI parts. */
#include "TnLibraryView.h"

#include "TnAppData.h"
#include "TnGroupList.h"
#include "TnListView.h"
#include "TnListScreen.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPlayCore.h"

#include <EventDispatcher.h>
#include <List.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <tqc-client-state.h>

#include <stdlib.h>
#include <string.h>

using Contents::ItemInfo;
using Contents::ListItemRecord;
using Contents::Utils;

namespace {

// Compared with the whole URL, not as a part of it: only an entry with exactly this URL opens a
// nested library page of type 2.
const char *const kGenresAndMoods = "browse/genres_and_mooods";

// Null text contains nothing, so callers can pass a missing URL.
bool contains(const char *text, const char *part)
{
	return text && strstr(text, part);
}

} // namespace

// The first match wins, so the order of the tests matters. "browse/featured-playlists" also
// contains "playlists", but the browse table is searched earlier and gives 2, not 1. Likewise a
// URL with both "artists" and "albums" gives 4. A null or unknown URL gives 0.
int TnLibraryView::listViewTypeFor(const char *url)
{
	if (contains(url, "your_stations"))
		return 5;
	// "tunelox:collection:album" has no final s, so the substring test misses it and it needs its
	// own comparison.
	if (contains(url, "albums") || (url && strcmp(url, "tunelox:collection:album") == 0))
		return 4;
	if (contains(url, "artists"))
		return 3;
	static const char *const browse[] = {"browse/browse", "browse/categories", "browse/new-releases",
					     "browse/featured-playlists", "browse/discover"};
	for (const char *b : browse)
		if (contains(url, b))
			return 2;
	if (contains(url, "playlists"))
		return 1;
	return 0;
}

TnLibraryView::TnLibraryView(int type, const char *title) : mType(type)
{
	// Copied because __onSelCb() frees its title as soon as the new view is pushed.
	if (title)
		mTitle = strdup(title);
	setName(TN_LIBRARY_VIEW_NAME);
	TN_LOGI("TnLibraryView");
}

TnLibraryView::~TnLibraryView()
{
	mList = nullptr;
	free(mTitle);
	free(mUri);
}

// Call this before the view is created: __appendList() passes the URI to the list only then. A
// later call changes just the URI that onEvent() compares updates with.
void TnLibraryView::setUri(const char *uri)
{
	free(mUri);
	mUri = uri ? strdup(uri) : nullptr;
}

Evas_Object *TnLibraryView::onCreateView(Evas_Object *parent, void *)
{
	Evas_Object *base = TnListScreen::addLayout(parent, "MpLibraryViewBaseLayout");
	if (!base)
		return nullptr;
	// mLayout is the layout that holds the list and the indicator. It is the base itself, except
	// for type 2, where it becomes the inner layout with the title; the base is returned in both
	// cases.
	mLayout = base;
	if (mType == 2) {
		Evas_Object *list = TnListScreen::addLayout(base, "list_layout");
		if (list) {
			elm_object_part_content_set(base, "swallow.scroller", list);
			elm_object_signal_emit(list, "show.title", "*");
			mLayout = list;
			__showTitle();
		}
	}
	__appendList();
	EventDispatcher::getInstance()->attach(this);
	TnMainLayoutControl::getInstance()->showMiniPlayer();
	return base;
}

void TnLibraryView::onDestroy()
{
	TN_LOGI("onDestroyView");
	// The timer and the job would otherwise fire from the main loop with pointers to a view or
	// layout that is gone.
	app_assist::WUiTimer::destroy(mScrollTimer);
	if (mProgressJob) {
		ecore_job_del(mProgressJob);
		mProgressJob = nullptr;
	}
	// A scroll may have hidden the mini player, and the timer that would bring it back has just
	// been cancelled, so it is shown here for the next screen.
	if (!TnAppData::getInstance()->terminating)
		TnMainLayoutControl::getInstance()->showMiniPlayer();
	EventDispatcher::getInstance()->detach(this);
	mLayout = nullptr;
	View::onDestroy();
}

Elm_Object_Item *TnLibraryView::onPushToNaviframe(Evas_Object *naviframe)
{
	// Kept because the scroll timers ask whether this item is still on top before they show
	// anything.
	mNaviItem = elm_naviframe_item_push(naviframe, nullptr, nullptr, nullptr, getEvasObj(), "empty");
	return mNaviItem;
}

void TnLibraryView::onPushed(Elm_Object_Item *) {}

bool TnLibraryView::onPop()
{
	// When hidePanel() reports true, the back step was spent on the panel and this view stays.
	return !TnMainLayoutControl::getInstance()->hidePanel();
}

void TnLibraryView::__appendList()
{
	if (!mProgressbar) {
		mProgressbar = TnListScreen::addLoadingIndicator(mLayout, "swallow.content.progress");
	}
	mList = new TnNormalList(mTitle);
	if (mType == 2)
		mList->workoutStyle = true;
	// The filter is this method's to free, which it does once the list has been given it.
	Contents::ItemFilter *filter = Utils::createItemFilter(11, 0, 20);
	mList->setFilter(filter);
	free(filter);
	// The cast to void * hides the signature from the compiler, so __onSelCb() must keep the form
	// of a genlist select callback.
	mList->setItemCallback(Contents::LIST_CB_ITEM_SELECT, (void *)__onSelCb);
	if (mUri)
		mList->setUri(mUri);
	mList->circleSurface = TnAppData::getInstance()->circleSurface;
	// For type 2 mLayout is the inner layout, whose list part has another name than the base's.
	attach(mLayout, mType == 2 ? "swallow.content" : "swallow.scroller", mList);
	mList->setScrollCallback(__scrollStartCb, __scrollStopCb, this);
	// The empty check runs at once, while removing the indicator waits for a job. If loading
	// finishes again before the job has run, the pending job is replaced, so at most one is
	// queued.
	mList->load([this]() {
		if (mProgressJob)
			ecore_job_del(mProgressJob);
		mProgressJob = ecore_job_add(__progressbarTimerExpiredJob, this);
		__listloaded();
	});
}

void TnLibraryView::__progressbarTimerExpiredJob(void *data)
{
	TnLibraryView *self = static_cast<TnLibraryView *>(data);
	// A running job is already spent; clearing the handle keeps onDestroy() from deleting it
	// again.
	self->mProgressJob = nullptr;
	int size = self->mList ? self->mList->getListSize() : 0;
	TN_LOGI("progress timer expired. list size:%d", size);
	// With no rows the indicator stays, and a later finish that brings rows removes it.
	if (size > 0 && self->mProgressbar) {
		elm_object_part_content_unset(self->mLayout, "swallow.content.progress");
		evas_object_del(self->mProgressbar);
		self->mProgressbar = nullptr;
	}
}

void TnLibraryView::__listloaded()
{
	int count = mList ? mList->getListSize() : 0;
	TN_LOGI("count=%d", count);
	TN_LOGI("mProgressbar:%p", (void *)mProgressbar);
	if (count > 0)
		return;
	if (mProgressbar)
		TN_LOGW("progress showing and waiting data done...");
	else
		TN_LOGE("createNocontent successed");
}

void TnLibraryView::__onSelCb(void *data, Evas_Object *, void *eventInfo)
{
	ListItemRecord *record = TnListScreen::tappedRecord(data, eventInfo);
	if (!record)
		return;
	ItemInfo *item = record->item;
	char *title = nullptr;
	char *url = nullptr;
	// Both strings are copies owned by this callback, so each way out has to free them.
	item->getTitle(&title);
	item->getUrl(&url);
	TN_LOGI("[%s] %s", title ? title : "", url ? url : "");
	// An entry without a URL, or one that can be neither opened nor played, ignores the tap.
	if (!url || !*url || (!item->hasChildren && !item->playable)) {
		free(title);
		free(url);
		return;
	}
	if (!item->hasChildren) {
		// Playback is requested only in mode 0, which TnListView.cpp names the companion mode; the
		// panel opens in every mode.
		if (tn_client_get_mode() == 0)
			TnPlayCore::getInstance()->play(url);
		TnMainLayoutControl::getInstance()->showPanel(false);
	} else if (strcmp(url, kGenresAndMoods) == 0) {
		TnLibraryView *view = new TnLibraryView(2, title);
		view->setUri(url);
		Contents::ViewMgr::getInstance()->push(view);
	} else {
		// The type picks both the model and the empty text. For a URL with "albums" it is 4, so an
		// empty list reads "IDS_MUSIC_BODY_NO_ALBUMS" while online.
		int viewType = listViewTypeFor(url);
		TnListView *view = new TnListView(viewType, title, url);
		view->mLibraryType = viewType;
		view->setItemInfo(item);
		Contents::ViewMgr::getInstance()->push(view);
	}
	free(title);
	free(url);
}

void TnLibraryView::__showTitle()
{
	TnListScreen::showTitleLabel(mLayout, mTitle);
}

void TnLibraryView::__updateTitleAnimation()
{
	TnListScreen::updateTitleSliding(mLayout);
}

void TnLibraryView::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case EVENT_LANGUAGE_CHANGED:
		TN_LOGI("reload list");
		if (mList)
			mList->update();
		break;
	case EVENT_ITEMLIST_UPDATED: {
		/* The list leaves its first page to its screen: shown here once,
		 * while it shows nothing yet. */
		const char *uri = static_cast<const char *>(msg.getData());
		if (mList && uri && mUri && strcmp(uri, mUri) == 0 && mList->getCurPageIndex() == 0 &&
		    mList->getListSize() == 0)
			mList->onLoadFinished();
		break;
	}
	case EVENT_APP_PAUSE:
	case EVENT_APP_RESUME:
	case EVENT_LCD_OFF:
	case EVENT_LCD_ON:
		// Only type 2 has a title label to slide or stop.
		if (mType == 2)
			__updateTitleAnimation();
		break;
	default:
		break;
	}
}

void TnLibraryView::__scrollStartCb(void *data, Evas_Object *, void *)
{
	TnLibraryView *self = static_cast<TnLibraryView *>(data);
	if (self)
		TnListScreen::scrollStarted(&self->mScrollTimer, nullptr, self->mType == 2 ? self->mLayout : nullptr);
}

void TnLibraryView::__scrollStopCb(void *data, Evas_Object *, void *)
{
	TnLibraryView *self = static_cast<TnLibraryView *>(data);
	// No title timer is passed, so for type 2 the mini player's timer brings the title back as
	// well.
	if (self)
		TnListScreen::scrollStopped(&self->mScrollTimer, nullptr, self->mNaviItem,
					    self->mType == 2 ? self->mLayout : nullptr);
}
