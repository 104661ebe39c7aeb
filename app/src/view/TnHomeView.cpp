/* The home page: the home menu list with its loading indicator; a tapped
 * entry opens the library, a browse or list page, a server view, voice
 * search, the settings or the offline notice. */
#include "TnHomeView.h"

#include "HomeList.h"
#include "TnAppData.h"
#include "TnDynamicListView.h"
#include "TnLibraryView.h"
#include "TnListView.h"
#include "TnListScreen.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnOfflineView.h"
#include "TnSettingView.h"
#include "TnVoiceControlView.h"

#include <EventDispatcher.h>
#include <List.h>
#include <Utils.h>
#include <tn-library-path-helper.h>
#include <tqc-client-state.h>

#include <stdlib.h>
#include <string.h>

using Contents::ItemInfo;
using Contents::ListItemRecord;
using Contents::Utils;

namespace {

// Compared for equality with the whole client mode, not tested as a bit.
const int kClientModeStandaloneOnly = 0x100;
const int kKindSearch = 4;
const int kKindSettings = 5;

bool contains(const char *text, const char *part)
{
	return text && strstr(text, part);
}

} // namespace

// Uses nothing but its arguments, so the routing can be checked without a view. Entries without
// children are decided by kind alone, entries with children by url first and type last. For
// example, kind 4 without children in mode 0x100 with offline 1 gives ROUTE_OFFLINE, and with
// offline 0 gives ROUTE_VOICE_SEARCH.
int TnHomeView::routeOf(int kind, bool hasChildren, const char *url, int type, int clientMode, int offline)
{
	bool standaloneOffline = clientMode == kClientModeStandaloneOnly && offline != 0;
	if (!hasChildren) {
		if (kind == kKindSearch)
			return standaloneOffline ? ROUTE_OFFLINE : ROUTE_VOICE_SEARCH;
		if (kind == kKindSettings)
			return ROUTE_SETTINGS;
		return ROUTE_NONE;
	}
	if (url && (strcmp(url, "your_music") == 0 || strcmp(url, "com.tunelox.your-music") == 0))
		return ROUTE_LIBRARY;
	// Must come before the general browse test: "browse/browse/genre/workout" also contains
	// "browse/browse" and would otherwise open the browse root.
	if (contains(url, "browse/browse/genre/workout") || contains(url, "/views/workout"))
		return ROUTE_WORKOUT_LIST;
	if (contains(url, "browse/browse"))
		return standaloneOffline ? ROUTE_OFFLINE : ROUTE_BROWSE;
	// Reached only when no url rule matched, so a link entry whose url is "your_music" still opens
	// the library. A null url also ends up here, since contains() is false for null.
	if (type == ItemInfo::TYPE_LINK)
		return ROUTE_DYNAMIC;
	return ROUTE_GROUP_LIST;
}

TnHomeView::TnHomeView()
{
	TN_LOGI("TnHomeView");
}

TnHomeView::~TnHomeView() {}

Evas_Object *TnHomeView::onCreateView(Evas_Object *parent, void *)
{
	TN_LOGI("onCreateView");
	m_mainLayout = __createMainLayout(parent);
	TN_LOGI("onCreateView = %p", (void *)m_mainLayout);
	__createList();
	EventDispatcher::getInstance()->attach(this);
	return m_mainLayout;
}

void TnHomeView::onCreated()
{
	setName(TN_HOME_VIEW_NAME);
}

void TnHomeView::onDestroy()
{
	TN_LOGI("onDestroyView");
	// The timer, the job and the event listener can each call back into this view, so all three
	// are ended before the base class tears it down.
	app_assist::WUiTimer::destroy(m_scrollTimer);
	if (m_listJob) {
		ecore_job_del(m_listJob);
		m_listJob = nullptr;
	}
	EventDispatcher::getInstance()->detach(this);
	View::onDestroy();
}

Elm_Object_Item *TnHomeView::onPushToNaviframe(Evas_Object *naviframe)
{
	// On an empty naviframe the page is pushed normally. Otherwise it goes in just below the top
	// item, so the page the user is looking at stays in front. The item is kept because the
	// scroll-stop handler needs it.
	Elm_Object_Item *top = elm_naviframe_top_item_get(naviframe);
	if (!top)
		m_naviItem = elm_naviframe_item_push(naviframe, nullptr, nullptr, nullptr, getEvasObj(), "empty");
	else
		m_naviItem = elm_naviframe_item_insert_before(naviframe, top, nullptr, nullptr, nullptr, getEvasObj(), "empty");
	return m_naviItem;
}

void TnHomeView::onPushed(Elm_Object_Item *) {}

bool TnHomeView::onPop()
{
	// A press that closed an open panel is used up, and the home page stays.
	return !TnMainLayoutControl::getInstance()->hidePanel();
}

void TnHomeView::onEvent(EventMessage msg)
{
	if (msg.getId() != EVENT_LANGUAGE_CHANGED)
		return;
	TN_LOGI("reload list");
	// The texts are translated again by loading the whole list anew; passing true makes
	// __listloaded refresh the page that is already built.
	if (m_list)
		m_list->load([this]() { __loadCompleted(true); });
}

// m_progress serves as the state: showing twice or hiding twice does nothing. To hide, parent
// should be the layout that holds the indicator.
void TnHomeView::setLoadingIcon(bool show, Evas_Object *parent)
{
	TN_LOGW("Home loading [%d]", show);
	if (show && !m_progress) {
		__createProgress(parent);
	} else if (!show && m_progress) {
		// Unsetting only takes the object out of the part and does not delete it, hence the
		// explicit delete after it.
		if (parent)
			elm_object_part_content_unset(parent, "swallow.content.progress");
		evas_object_del(m_progress);
		m_progress = nullptr;
	}
}

Evas_Object *TnHomeView::__createMainLayout(Evas_Object *parent)
{
	TN_LOGI("==========%p", (void *)parent);
	return TnListScreen::addLayout(parent, "MpLibraryViewBaseLayout");
}

void TnHomeView::__createList()
{
	// Shown before the load starts, so that the job queued on completion finds an indicator to
	// take down.
	setLoadingIcon(true, m_mainLayout);
	m_list = new HomeList();
	Contents::ItemFilter *filter = Utils::createItemFilter(7, 0, 20);
	m_list->setFilter(filter);
	free(filter);
	m_list->setItemCallback(Contents::LIST_CB_ITEM_SELECT, (void *)__onSelCb);
	char *root = tn_lib_path_get_root_list(0, 20);
	m_list->setUri(root);
	free(root);
	m_list->circleSurface = TnAppData::getInstance()->circleSurface;
	attach(m_mainLayout, "swallow.scroller", m_list);
	m_list->setScrollCallback(__scrollStartCb, __scrollStopCb, this);
	m_list->load([this]() { __loadCompleted(false); });
}

// The first load and the language reload both end here. The indicator is not removed directly but
// in a job, which runs from the main loop after this callback has returned.
void TnHomeView::__loadCompleted(bool update)
{
	// Two loads may finish before the job runs; dropping the pending one keeps at most one queued,
	// so m_listJob always names the job that onDestroy has to delete.
	if (m_listJob)
		ecore_job_del(m_listJob);
	m_listJob = ecore_job_add(__progressbarTimerExpiredJob, this);
	__listloaded(update);
}

void TnHomeView::__listloaded(bool update)
{
	int size = 0;
	if (m_list) {
		size = m_list->getListSize();
		if (update)
			m_list->updatePage();
	}
	TN_LOGI("count=%d", size);
	TN_LOGI("mProgressbar:%p", (void *)m_progress);
	if (size > 0)
		return;
	if (m_progress)
		TN_LOGW("progress showing and waiting data done...");
	else
		TN_LOGE("createNocontent successed");
}

void TnHomeView::__progressbarTimerExpiredJob(void *data)
{
	TnHomeView *self = static_cast<TnHomeView *>(data);
	if (!self) {
		TN_LOGE("Homelist loding Error");
		return;
	}
	int size = self->m_list ? self->m_list->getListSize() : 0;
	// An empty list keeps the indicator on screen; a later load that brings items queues this job
	// again and removes it.
	if (size > 0) {
		TN_LOGI("Homelist loding done [%d]", size);
		self->setLoadingIcon(false, self->getEvasObj());
	}
	// Ecore frees the job once it has run, so the handle must be cleared or a later ecore_job_del
	// would use a dead one.
	self->m_listJob = nullptr;
}

void TnHomeView::__createProgress(Evas_Object *parent)
{
	if (m_progress) {
		TN_LOGW("done");
		return;
	}
	m_progress = parent ? TnListScreen::addLoadingIndicator(parent, "swallow.content.progress") : nullptr;
	if (!m_progress)
		TN_LOGE("mProgressbar is null");
}

// Reads the tapped record, asks routeOf for the target and builds the matching page. Routes
// without a page, such as ROUTE_NONE, leave page null and nothing is pushed.
void TnHomeView::__onSelCb(void *data, Evas_Object *, void *eventInfo)
{
	ListItemRecord *record = TnListScreen::tappedRecord(data, eventInfo);
	if (!record)
		return;
	ItemInfo *item = record->item;
	// The owner pointer carries the entry's kind as a small integer; it is not an address and must
	// not be dereferenced.
	int kind = (int)(intptr_t)record->owner;
	char *title = nullptr;
	char *url = nullptr;
	item->getTitle(&title);
	item->getUrl(&url);
	if (!item->hasChildren)
		TN_LOGW("[%d] %s", kind, title ? title : "");
	else
		TN_LOGW("[%s][%s] has children", title ? title : "", url ? url : "");

	app_assist::WContentViewController *page = nullptr;
	switch (routeOf(kind, item->hasChildren, url, item->type, tn_client_get_mode(), tn_client_get_offline_status())) {
	case ROUTE_OFFLINE:
		page = new TnOfflineView();
		break;
	case ROUTE_VOICE_SEARCH:
		page = new TnVoiceControlView(title);
		break;
	case ROUTE_SETTINGS:
		TN_LOGI("TN_HOME_SETTING");
		page = new TnSettingView(0);
		break;
	case ROUTE_LIBRARY:
	case ROUTE_BROWSE: {
		// Library and browse share one view class, so the url test from routeOf is repeated here
		// to choose kind 0 or 1. Both tests must accept the same two urls.
		bool library = url && (strcmp(url, "your_music") == 0 || strcmp(url, "com.tunelox.your-music") == 0);
		TnLibraryView *view = new TnLibraryView(library ? 0 : 1, title);
		view->setUri(url);
		page = view;
		break;
	}
	case ROUTE_WORKOUT_LIST: {
		TnListView *view = new TnListView(2, title);
		view->setUri(url);
		page = view;
		break;
	}
	case ROUTE_DYNAMIC: {
		TnDynamicListView *view = new TnDynamicListView();
		view->setUri(url);
		view->setTitle(title);
		page = view;
		break;
	}
	case ROUTE_GROUP_LIST: {
		TnListView *view = new TnListView(8, title, url);
		view->setItemInfo(item);
		page = view;
		break;
	}
	default:
		break;
	}
	if (page)
		TnMainLayoutControl::pushView(page, nullptr);
	// Both strings belong to this function and are released on every route, including the one that
	// opens no page.
	free(title);
	free(url);
}

void TnHomeView::__scrollStartCb(void *data, Evas_Object *, void *)
{
	TnHomeView *self = static_cast<TnHomeView *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Start and stop work on the same timer handle, which onDestroy destroys.
	TnListScreen::scrollStarted(&self->m_scrollTimer, nullptr, nullptr);
}

void TnHomeView::__scrollStopCb(void *data, Evas_Object *, void *)
{
	TnHomeView *self = static_cast<TnHomeView *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	TnListScreen::scrollStopped(&self->m_scrollTimer, nullptr, self->m_naviItem, nullptr);
}
