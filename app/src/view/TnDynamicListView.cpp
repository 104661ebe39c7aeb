/* A server view: the link's first page is asked for when the view is
 * pushed, and only its rendering, view id and context decide the model. */
#include "TnDynamicListView.h"

#include "TnAppData.h"
#include "TnAppEvent.h"
#include "TnGroupList.h"
#include "TnListView.h"
#include "TnListScreen.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPlayCore.h"
#include "TnTrackList.h"
#include "TnWorkOutList.h"

#include <EventDispatcher.h>
#include <ItemCore.h>
#include <List.h>
#include <ListItemInfo.h>
#include <NoContentWidget.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <tqc-client-state.h>

#include <stdlib.h>
#include <string.h>

using Contents::ItemInfo;
using Contents::ListItemInfo;
using Contents::ListItemRecord;
using Contents::Utils;

namespace {

const char *const kContentPart = "swallow.content";
const char *const kProgressPart = "swallow.content.progress";
const char *const kTitlePart = "swallow.title";
const char *const kViewKey = "__@TnDynamicListViewInstance";
const char *const kYourShows = "norvale-your-shows";
const char *const kYourShowsPath = "/v1/views/norvale-your-shows";

/* The user's shows view: an https address of the Web API whose path is
 * the shows view. The host is the one the service wrote into the link. */
bool isYourShowsLink(const std::string &link)
{
	// A link shorter than eight characters cannot equal the scheme either, so the empty link and a
	// plain http address both end here.
	if (link.compare(0, 8, "https://") != 0)
		return false;
	size_t slash = link.find('/', 8);
	return slash != std::string::npos && link.compare(slash, std::string::npos, kYourShowsPath) == 0;
}

} // namespace

// Works from its arguments alone and takes null for either string as empty. The result decides
// which list class __createList builds, and titleShown is written on every path.
int TnDynamicListView::chooseModel(int rendering, const char *viewId, const char *contextUri, bool *titleShown)
{
	std::string id = viewId ? viewId : "";
	bool hasContext = contextUri && *contextUri;
	*titleShown = false;
	switch (rendering) {
	case ListItemInfo::RENDERING_NONE:
		// A track list needs a context, which __createList hands it as its link; without one the
		// page falls back to a group list. The shows view is a group list even when it has a
		// context.
		return hasContext && id != kYourShows ? MODEL_TRACK : MODEL_GROUP;
	case ListItemInfo::RENDERING_LIST:
		return id == "norvale-your-playlists" ? MODEL_GROUP : MODEL_NORMAL;
	case ListItemInfo::RENDERING_GRID:
		*titleShown = true;
		return MODEL_NORMAL_GRID;
	// Any other rendering ends up here. The id is searched for a substring, so
	// "norvale-discover-weekly" gets the discover model, while the two ids tested above must match
	// in full.
	default:
		*titleShown = true;
		return id.find("discover") != std::string::npos ? MODEL_DISCOVER : MODEL_CAROUSEL;
	}
}

TnDynamicListView::TnDynamicListView()
{
	setName(TN_DYNAMIC_LIST_VIEW_NAME);
}

TnDynamicListView::~TnDynamicListView()
{
	// The copy made by setItemInfo belongs to this view; deleting null is harmless when none was
	// set.
	delete mItemInfo;
}

void TnDynamicListView::setUri(const char *link)
{
	mLink = link ? link : "";
}

void TnDynamicListView::setTitle(const char *title)
{
	app_assist::WContentViewController::setTitle(title);
}

// Keeps a copy of its own, because the item passed in belongs to the caller, such as a list record
// that may go away with its list. A second call replaces the first copy.
void TnDynamicListView::setItemInfo(ItemInfo *item)
{
	delete mItemInfo;
	mItemInfo = TnListScreen::copyItem(item);
}

// The link must have been set before the view is created. It is also the key for the page in the
// cache and the filter for update events, so nothing here works without it.
bool TnDynamicListView::onCreate(void *)
{
	if (mLink.empty()) {
		TN_LOGW("uri is not set");
		return false;
	}
	return true;
}

Evas_Object *TnDynamicListView::onCreateView(Evas_Object *parent, void *)
{
	return TnListScreen::addLayout(parent, "list_layout");
}

void TnDynamicListView::onCreated()
{
	TN_LOGI("view of link [%s] created", mLink.c_str());
	EventDispatcher::getInstance()->attach(this);
}

void TnDynamicListView::onDestroy()
{
	EventDispatcher::getInstance()->detach(this);
	// The loading timer's callback holds a raw pointer to this view, and the scroll helpers keep
	// the other two timers through its members, so none may outlive it.
	app_assist::WUiTimer::destroy(mLoadingTimer);
	app_assist::WUiTimer::destroy(mMiniPlayerTimer);
	app_assist::WUiTimer::destroy(mTitleTimer);
	mList = nullptr;
	mNoContent = nullptr;
	View::onDestroy();
}

Elm_Object_Item *TnDynamicListView::onPushToNaviframe(Evas_Object *naviframe)
{
	// The item is kept because __scrollStopCb passes it to the scroll helper later.
	mNaviItem = elm_naviframe_item_push(naviframe, nullptr, nullptr, nullptr, getEvasObj(), "empty");
	return mNaviItem;
}

void TnDynamicListView::onPushed(Elm_Object_Item *item)
{
	TnMainLayoutControl::getInstance()->showMiniPlayer();
	TnListScreen::setNaviTitle(item, getTitle());
	__askForPage();
}

// Only starts the request. The outcome comes later, either as EVENT_ITEMLIST_UPDATED for this link
// or as the loading time-out. A refused request starts neither indicator nor timer.
bool TnDynamicListView::__askForPage()
{
	if (!ItemCore::getInstance()->loadGroupList(ItemCore::LIST_TYPE_URI, mLink.c_str(), 0, 0)) {
		TN_LOGE("fail to load list");
		return false;
	}
	__setLoadingIcon(true);
	return true;
}

bool TnDynamicListView::onPop()
{
	// When hidePanel reports true, the back key has been spent on the panel and this view stays.
	return !TnMainLayoutControl::getInstance()->hidePanel();
}

// Showing also restarts the time-out, but hiding leaves the timer alone: the update event destroys
// it itself, and the timer's own callback ends by returning false.
void TnDynamicListView::__setLoadingIcon(bool show)
{
	Evas_Object *layout = getEvasObj();
	if (!layout)
		return;
	if (!show) {
		// Unsetting a part hands the object back without deleting it, so it has to be deleted
		// here.
		Evas_Object *progress = elm_object_part_content_unset(layout, kProgressPart);
		if (progress)
			evas_object_del(progress);
		return;
	}
	app_assist::WUiTimer::destroy(mLoadingTimer);
	// A repeated request keeps the indicator already in place and only gets a fresh timer.
	if (!elm_object_part_content_get(layout, kProgressPart))
		TnListScreen::addLoadingIndicator(layout, kProgressPart);
	// If no update comes in time, __listloaded finds no list, counts 0 items and shows the empty
	// state.
	mLoadingTimer = app_assist::WUiTimer::addTimer(
		Contents::List::getListWaitTime(tn_client_get_mode()),
		[this](void *) -> Eina_Bool {
			TN_LOGW("loading timeout expired");
			__setLoadingIcon(false);
			__listloaded();
			return EINA_FALSE;
		},
		nullptr);
}

void TnDynamicListView::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case EVENT_ITEMLIST_UPDATED: {
		const char *eventUri = static_cast<const char *>(msg.getData());
		// Updates for other links arrive here too, since every attached listener hears the event;
		// only an exact match concerns this view.
		if (!eventUri || mLink != eventUri)
			break;
		TN_LOGI("EVENT_ITEMLIST_UPDATED (%s)", eventUri);
		/* The wait is over: its time-out must not decide again later. */
		app_assist::WUiTimer::destroy(mLoadingTimer);
		__setLoadingIcon(false);
		// Once a list exists, a further update only takes the indicator down; the model is chosen
		// once.
		if (mList)
			break;
		ListItemInfo *page = ItemCore::getInstance()->getListItem(mLink.c_str());
		if (!page || page->getItemCount() == 0) {
			TN_LOGW("No contents");
			__createNocontent(TnListScreen::loadFailedOnline(mLink.c_str()));
			break;
		}
		TN_LOGI("mListItem:%p, size:%d", (void *)page, page->getItemCount());
		__createList();
		break;
	}
	case TN_EVENT_OFFLINE_STATUS_CHANGED:
		/* Back online: a view that could not load asks again, its
		 * empty state leaving for the indicator. */
		if (mNoContent && !mList && TnListScreen::loadFailedOnline(mLink.c_str())) {
			TN_LOGI("online again, asking for %s once more", mLink.c_str());
			if (__askForPage()) {
				// The empty state goes only after the request was accepted, so a refused one
				// leaves it on screen and the next status change can try again.
				distach(getEvasObj(), kContentPart);
				mNoContent = nullptr;
			}
		}
		break;
	case EVENT_APP_PAUSE:
	case EVENT_APP_RESUME:
	case EVENT_LCD_OFF:
	case EVENT_LCD_ON:
		if (mTitleShown)
			__updateTitleAnimation();
		break;
	default:
		break;
	}
}

bool TnDynamicListView::__createList()
{
	if (mList) {
		TN_LOGW("already created");
		return true;
	}
	ListItemInfo *page = ItemCore::getInstance()->getListItem(mLink.c_str());
	if (!page) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	// A null id or context leaves the stored string as it was, which is empty at first, so
	// chooseModel gets valid strings.
	if (page->getViewId())
		mViewId = page->getViewId();
	if (page->getContextUri())
		mContextUri = page->getContextUri();
	const char *title = getTitle();
	bool titleShown = false;
	switch (chooseModel(page->getRendering(), mViewId.c_str(), mContextUri.c_str(), &titleShown)) {
	case MODEL_TRACK:
		mList = new TnTrackList(title);
		// The track list plays and pages over the context, while its URI below stays the view's
		// link as for the other models.
		mList->setLink(mContextUri.c_str());
		break;
	case MODEL_GROUP:
		mList = new TnGroupList(title);
		break;
	case MODEL_NORMAL:
		mList = new TnNormalList(title);
		break;
	case MODEL_NORMAL_GRID: {
		TnNormalList *grid = new TnNormalList(title);
		grid->workoutStyle = true;
		mList = grid;
		break;
	}
	case MODEL_DISCOVER:
		mList = new TnWorkOutList(4);
		break;
	default:
		mList = new TnWorkOutList(1);
		break;
	}
	if (titleShown) {
		TN_LOGI("show title in view");
		__showTitle();
	}
	mList->setUri(mLink.c_str());
	mList->circleSurface = TnAppData::getInstance()->circleSurface;
	mList->setItemCallback(Contents::LIST_CB_ITEM_SELECT, (void *)__listItemSelectCb);
	Contents::ItemFilter *filter = Utils::createItemFilter(ItemCore::LIST_TYPE_URI, 0, 0);
	mList->setFilter(filter);
	free(filter);
	/* In the empty state's place, which goes with it. */
	attach(getEvasObj(), kContentPart, mList);
	mNoContent = nullptr;
	// The select callback gets the record as its data, not the view, so the view is stored on the
	// list's object and looked up there by this key.
	if (mList->getEvasObj())
		evas_object_data_set(mList->getEvasObj(), kViewKey, this);
	mList->setScrollCallback(__scrollStartCb, __scrollStopCb, this);
	mList->useCache = true;
	// Completion is checked by item count, so a list that loads but turns out empty is replaced by
	// the empty state.
	mList->load([this]() {
		__setLoadingIcon(false);
		__listloaded();
	});
	return true;
}

void TnDynamicListView::__listloaded()
{
	TN_LOGI("list[%s] loaded", mLink.c_str());
	// No list and an empty list both count as 0, which lets the time-out and the list's own
	// completion share this method.
	int count = mList ? mList->getListSize() : 0;
	TN_LOGI("count=%d", count);
	if (count > 0)
		return;
	__createNocontent(false);
}

void TnDynamicListView::__createNocontent(bool loadFailed)
{
	Evas_Object *layout = getEvasObj();
	if (!layout) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// A failed load takes precedence, then the shows view with its own texts, and only then the
	// general message, which depends on the offline status.
	if (loadFailed)
		mNoContent = TnListScreen::newLoadFailedWidget();
	else if (isYourShowsLink(mLink))
		mNoContent = new Contents::NoContentWidget(nullptr, "IDS_TN_PODCAST_MAIN_TEXT", "IDS_TN_PODCAST_SUB_TEXT",
							   "w-tunelox", "IDS_TN_PODCASTS");
	else
		mNoContent = new Contents::NoContentWidget(
			tn_client_get_offline_status() ? "IDS_TN_NO_OFFLINE_ITEMS" : "IDS_MUSIC_BODY_NO_ITEMS", nullptr, nullptr,
			"w-tunelox", nullptr);
	// The widget takes the list's part. Clearing mList also lets a later update event build a list
	// after all, since that branch stops while one is set.
	mList = nullptr;
	attach(layout, kContentPart, mNoContent);
	elm_object_signal_emit(layout, "show.nocontent.bg", "");
	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	Contents::RotaryItem *item = nullptr;
	if (rotary->addItem(&item, false) == 0)
		rotary->setItemObject(item, mNoContent->getEvasObj(), 0);
}

void TnDynamicListView::__listItemSelectCb(void *data, Evas_Object *obj, void *eventInfo)
{
	Elm_Object_Item *genItem = static_cast<Elm_Object_Item *>(eventInfo);
	// Genlist does not report a select again for a row that is still selected, so the row is
	// released at once and can be tapped again.
	if (genItem)
		elm_genlist_item_selected_set(genItem, EINA_FALSE);
	ListItemRecord *record = static_cast<ListItemRecord *>(data);
	Contents::List *model = obj ? Contents::List::getInstance(obj) : nullptr;
	TnDynamicListView *self = obj ? static_cast<TnDynamicListView *>(evas_object_data_get(obj, kViewKey)) : nullptr;
	if (!model || !genItem || !record || !record->item || !self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	ItemInfo *item = record->item;
	char *url = nullptr;
	char *title = nullptr;
	// Both strings are handed over to this function and freed at its end, after each branch has
	// used them.
	item->getUrl(&url);
	item->getTitle(&title);
	// The order matters: a link wins over everything, a show with children opens another server
	// view, and anything else with children opens a plain list. An episode is tested before the
	// general playable case because it opens a page instead of starting to play.
	if (item->type == ItemInfo::TYPE_LINK) {
		TnDynamicListView *view = new TnDynamicListView();
		view->setUri(url);
		view->setTitle(title);
		Contents::ViewMgr::getInstance()->push(view);
	} else if (item->hasChildren && item->type == ItemInfo::TYPE_SHOW) {
		TnDynamicListView *view = new TnDynamicListView();
		view->setUri(url);
		view->setTitle(title);
		view->setItemInfo(item);
		Contents::ViewMgr::getInstance()->push(view);
	} else if (item->hasChildren) {
		TnListView *view = new TnListView(0, title, url);
		view->setItemInfo(item);
		Contents::ViewMgr::getInstance()->push(view);
	} else if (item->playable && item->type == ItemInfo::TYPE_EPISODE) {
		TnListView *view = new TnListView(0, title, url);
		// The new view gets the item this view was opened with, such as the show, and the episode
		// beside it. The first is null when this view was given none.
		view->setItemInfo(self->mItemInfo);
		view->setEpisodeItemInfo(item);
		Contents::ViewMgr::getInstance()->push(view);
	} else if (item->playable) {
		self->__play(item, model, url);
	} else {
		TN_LOGW("no playablle, no children");
	}
	free(url);
	free(title);
}

void TnDynamicListView::__play(ItemInfo *item, Contents::List *model, const char *url)
{
	char *itemUri = nullptr;
	item->getUri(&itemUri);
	TnPlayCore *play = TnPlayCore::getInstance();
	bool accepted = false;
	bool local = false;
	// Only a track list supplies a parent; for other models the cast gives null and the item is
	// played on its own.
	const char *parent = dynamic_cast<TnTrackList *>(model) ? model->getEffectiveUri() : nullptr;
	if (parent && *parent) {
		const char *type = item->getSourceType();
		TN_LOGI("parent=%s, index=%d, sourceType=%s(%d), itemUri=%s", parent, item->index, type ? type : "", item->type,
			itemUri ? itemUri : "");
		// Playing by parent and index keeps the row's place in its list: the third row is started
		// as index item->index of the parent, not as a lone track.
		accepted = play->localPlay(parent, item->index, type, parent, itemUri);
		local = true;
	} else {
		TN_LOGI("index=%d, itemUri=%s", item->index, itemUri ? itemUri : "");
		// A lone track is started by its URI at index 0. Other items are started by their URL, and
		// only in client mode 0; in other modes nothing starts and accepted stays false.
		if (item->type == ItemInfo::TYPE_TRACK) {
			accepted = play->localPlay(itemUri, 0, nullptr, nullptr, nullptr);
			local = true;
		} else if (tn_client_get_mode() == 0) {
			accepted = play->play(url);
		}
	}
	free(itemUri);
	// The route check follows localPlay whether or not it was accepted, and is skipped for play by
	// URL.
	if (local)
		TnListScreen::checkSoundRoute();
	if (accepted) {
		TN_LOGI("enter playveiw to play");
		TnMainLayoutControl::getInstance()->showPanel(false);
	} else {
		TN_LOGW("no playablle, no children");
	}
}

void TnDynamicListView::__scrollStartCb(void *data, Evas_Object *, void *)
{
	TnDynamicListView *self = static_cast<TnDynamicListView *>(data);
	// A null layout tells the helper that there is no title label to handle.
	if (self)
		TnListScreen::scrollStarted(&self->mMiniPlayerTimer, &self->mTitleTimer,
					    self->mTitleShown ? self->getEvasObj() : nullptr);
}

void TnDynamicListView::__scrollStopCb(void *data, Evas_Object *, void *)
{
	TnDynamicListView *self = static_cast<TnDynamicListView *>(data);
	if (self)
		TnListScreen::scrollStopped(&self->mMiniPlayerTimer, &self->mTitleTimer, self->mNaviItem,
					    self->mTitleShown ? self->getEvasObj() : nullptr);
}

void TnDynamicListView::__showTitle()
{
	// The flag lets the scroll callbacks and the pause, resume and LCD events act on the label
	// from now on.
	mTitleShown = true;
	elm_object_signal_emit(getEvasObj(), "show.title", "*");
	TnListScreen::showTitleLabel(getEvasObj(), getTitle() ? getTitle() : "");
}

void TnDynamicListView::__updateTitleAnimation()
{
	TnListScreen::updateTitleSliding(getEvasObj());
}
