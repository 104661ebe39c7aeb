/* The settings screens: the main menu, the mode chooser and the offline
 * menu, over the setting list; each chosen row's request goes to the
 * service through the client library. */
#include "TnSettingView.h"

#include "TnAboutView.h"
#include "TnAppData.h"
#include "TnAppEvent.h"
#include "TnEffortlessLoginView.h"
#include "TnErrorCore.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPinPairLoginView.h"
#include "TnPopup.h"
#include "TnSettingList.h"
#include "TnUpgradePopup.h"
#include "TnViewRoute.h"

#include <ConfirmPopup.h>
#include <EventDispatcher.h>
#include <EventMessage.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <WPopupController.h>
#include <app_preference.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client.h>

#include <glib.h>

namespace {

// kViewKey sits on the main layout and leads to the view; kInsideKey sits on the list's object and
// leads to the shared inside data. Row callbacks start from the second and reach the first through
// mainLayout.
const char *const kViewKey = "_@TnSettingViewInstance";
const char *const kInsideKey = "_@TnSettingViewInsideInstance";
const char *const kDontRepeatPref = "offline_mode_popup_dont_repeat";
const char *const kEffortlessLoginView = "tunelox_effortless_login_view";
const char *const kPinLoginView = "tunelox_pin_login_view";
const char *const kLineForm = "<align=center><font=%s><font_size=%d><color=#%s>%s</color></font_size></font></align>";
// Compared as a whole value in modeRequestFor, but also tested as a bit in _changeMode, so a mode
// may carry further bits beside it.
const int kStandalone = 0x100;

// Type 1 has a name of its own; types 0 and 2 share the normal name.
const char *viewNameOf(int type)
{
	return type == 1 ? "tunelox_setting_mode_view" : "tunelox_setting_normal_view";
}

int readDontRepeat()
{
	int value = 0;
	// The read fails while the preference has not been written yet; that counts as 0, so the
	// information pop-up is shown.
	if (preference_get_int(kDontRepeatPref, &value) != PREFERENCE_ERROR_NONE)
		value = 0;
	return value;
}

} // namespace

// The inside data is on the heap because list, timer and pop-up callbacks receive it as a bare
// pointer. onDestroy frees it while the view object may live on, which is why other methods test
// it for null.
TnSettingView::TnSettingView(int viewType) : m_inside(new TnSettingViewInside())
{
	m_inside->viewType = viewType;
}

TnSettingView::~TnSettingView()
{
	// Already null after onDestroy; this covers a view that is deleted without having gone through
	// it.
	delete m_inside;
}

Evas_Object *TnSettingView::onCreateView(Evas_Object *parent, void *)
{
	if (!m_inside) {
		TN_LOGE("Setting view inside instance is nullptr.");
		return nullptr;
	}
	TnPopup::useTheme();
	Evas_Object *layout = elm_layout_add(parent);
	char *path = Contents::Utils::appResourceManagerGetPath("edje/tunelox.edj");
	// Both failures share one exit: free() accepts a null path, and the layout is deleted since
	// nobody else holds it yet.
	if (!path || !elm_layout_file_set(layout, path, "MpLibraryViewBaseLayout")) {
		TN_LOGE("It is failed to set file to layout.");
		TN_LOGE("It is failed to create main layout.");
		free(path);
		evas_object_del(layout);
		return nullptr;
	}
	free(path);
	evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(layout, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_show(layout);

	TnSettingList *list = new TnSettingList();
	// The page number makes the list show the rows of this view type, so row ids arriving in
	// __onRow must be read together with the same type.
	list->page = m_inside->viewType;
	list->circleSurface = TnAppData::getInstance()->circleSurface;
	list->setItemCallback(Contents::LIST_CB_ITEM_SELECT, reinterpret_cast<void *>(_itemSelectedCb));
	if (!list->create(layout, nullptr)) {
		TN_LOGE("It is failed to create new setting list.");
		list->destroy();
		evas_object_del(layout);
		return nullptr;
	}
	list->setScrollCallback(_scrollStartCb, _scrollStopCb, m_inside);
	list->refresh();
	// The tags and pointers are set only after the list was created, so a failed attempt leaves no
	// list or layout pointer in m_inside.
	evas_object_data_set(list->getEvasObj(), kInsideKey, m_inside);
	elm_object_part_content_set(layout, "swallow.scroller", list->getEvasObj());
	m_inside->list = list;
	m_inside->mainLayout = layout;
	evas_object_data_set(layout, kViewKey, this);
	setName(viewNameOf(m_inside->viewType));
	return layout;
}

void TnSettingView::onCreated()
{
	// Paired with the detach in onDestroy; without that, the dispatcher would go on sending events
	// to a destroyed view.
	EventDispatcher::getInstance()->attach(this);
	TnMainLayoutControl::getInstance()->showMiniPlayer();
}

/* The view manager pushes the view with its "empty" item style; the item
 * is kept when the push is done. */
Elm_Object_Item *TnSettingView::onPushToNaviframe(Evas_Object *naviframe)
{
	if (!naviframe)
		TN_LOGE("There is no naviframe. It is nullptr.");
	else if (!m_inside)
		TN_LOGE("Setting view inside instance is nullptr.");
	return nullptr;
}

void TnSettingView::onPushed(Elm_Object_Item *item)
{
	// The item is kept so that the mini player timer can tell whether this view is still on top.
	if (m_inside)
		m_inside->naviItem = item;
	if (item)
		elm_naviframe_item_title_enabled_set(item, EINA_FALSE, EINA_FALSE);
}

bool TnSettingView::onPop()
{
	return true;
}

void TnSettingView::onDestroy()
{
	// The timer holds a raw pointer to the view, so it must be stopped before the view goes.
	if (m_popupDismissTimer) {
		ecore_timer_del(m_popupDismissTimer);
		m_popupDismissTimer = nullptr;
	}
	EventDispatcher::getInstance()->detach(this);
	// Scrolling may have hidden the mini player, so it is brought back for the next screen, except
	// while the program is shutting down.
	if (!TnAppData::getInstance()->terminating)
		TnMainLayoutControl::getInstance()->showMiniPlayer();
	if (!m_inside) {
		TN_LOGW("SettingViewInside instance has been removed already.");
		return;
	}
	// The timer's callback reads m_inside, so it has to be destroyed before the delete below.
	app_assist::WUiTimer::destroy(m_inside->miniPlayerTimer);
	/* The list and layout go with the view's object. */
	m_inside->list = nullptr;
	m_inside->mainLayout = nullptr;
	delete m_inside;
	m_inside = nullptr;
}

void TnSettingView::_itemSelectedCb(void *, Evas_Object *obj, void *eventInfo)
{
	// The callback's data argument is unused; the inside data comes from the tag on the list
	// object, and the view from the tag on the layout. If either is missing, the tap is dropped.
	TnSettingViewInside *inside = static_cast<TnSettingViewInside *>(evas_object_data_get(obj, kInsideKey));
	if (!inside) {
		TN_LOGE("Setting view inside instance is nullptr.");
		return;
	}
	TnSettingView *self =
		inside->mainLayout ? static_cast<TnSettingView *>(evas_object_data_get(inside->mainLayout, kViewKey)) : nullptr;
	if (!self) {
		TN_LOGE("Setting view instance is nullptr.");
		return;
	}
	Elm_Object_Item *item = static_cast<Elm_Object_Item *>(eventInfo);
	// The item's data is the row id itself stored in the pointer, not an address.
	int id = static_cast<int>(reinterpret_cast<intptr_t>(elm_object_item_data_get(item)));
	// In the list's default mode a selected row does not report another tap, so the selection is
	// cleared to let the same row be chosen again.
	elm_genlist_item_selected_set(item, EINA_FALSE);
	TN_LOGI("Index selected setting list item: [%d]", id);
	self->__onRow(id);
}

// Shows a two-button question and runs onAccept with the inside data when the right button is
// pressed. onAccept is a plain function pointer, so the lambda can keep a copy of it.
void TnSettingView::__confirm(const char *text, void (*onAccept)(TnSettingViewInside *))
{
	ConfirmPopup *popup = new ConfirmPopup();
	popup->setContents(nullptr, text, "w-tunelox", "popup/R6_Dismiss_Icon.png", "popup/R6_Accept_Icon.png",
			   "edje/tunelox.edj");
	popup->setRightButtonCb([onAccept](void *data) { onAccept(static_cast<TnSettingViewInside *>(data)); }, m_inside);
	attachPopup(popup);
}

// Row ids start at 0 on each page, so the view type has to be looked at first: id 0 opens the mode
// chooser on page 0, picks standalone on page 1 and is the offline switch on page 2.
void TnSettingView::__onRow(int id)
{
	int type = m_inside->viewType;
	if (type == 0) {
		switch (id) {
		case 0:
		case 1: {
			// Row 0 opens type 1, the mode chooser, and row 1 opens type 2, the offline menu.
			TnSettingView *next = new TnSettingView(id == 0 ? 1 : 2);
			TnMainLayoutControl::pushView(next, viewNameOf(id == 0 ? 1 : 2));
			break;
		}
		case 2:
			// Writes the opposite of the current value, then refreshes the visible rows so that
			// the switch shows the new state.
			tn_client_set_cellular_playing_allowed(!tn_client_is_cellular_playing_allowed());
			m_inside->list->updateRealizedItems(nullptr, ELM_GENLIST_ITEM_FIELD_ALL);
			break;
		case 3:
			(new TnUpgradePopup())->attachTo(this);
			break;
		case 4:
			if (m_inside->list)
				Contents::Utils::showBtPopup();
			break;
		case 5: {
			TnAboutView *about = new TnAboutView(0);
			TnMainLayoutControl::pushView(about, "tunelox_about_view");
			break;
		}
		case 6:
			__confirm("IDS_TN_LOGOUT_TEXT", _logoutConfirmCb);
			break;
		default:
			break;
		}
	} else if (type == 1) {
		__chooseMode(id);
	} else if (type == 2) {
		if (id >= 0 && id <= 2) {
			// The information pop-up comes first only when offline mode is about to be turned on
			// and the preference is 0; its OK button then does the toggle. Turning offline off, or
			// a preference of 1, toggles at once, as rows 1 and 2 do.
			if (id == 0 && !tn_client_get_offline_setting() && readDontRepeat() == 0)
				_showOfflineModeInfoPopup();
			else if (m_inside->list)
				m_inside->list->toggleSettingOfflineItem(id);
		} else if (id == 3) {
			__confirm("IDS_TN_DEL_OFFLINE_TEXT", _deleteOfflineConfirmCb);
		} else if (id == 4) {
			__confirm("IDS_TN_DEL_CACHE_TEXT", _deleteCacheConfirmCb);
		}
	}
}

// Turns a row of the chooser into the mode to ask for, or -1 when nothing would change. It reads
// no state of its own, so the outcome depends on the four arguments alone.
int TnSettingView::modeRequestFor(int row, int currentMode, bool telephony, bool cellularAllowed)
{
	// Outside standalone, row 0 asks for 0x100. Another row asks for 0, unless the mode is 0
	// already, which gives -1.
	if (currentMode != kStandalone) {
		if (row == 0)
			return kStandalone;
		return currentMode == 0 ? -1 : 0;
	}
	if (!telephony)
		return row == 0 ? kStandalone : 0;
	// In standalone with telephony, row 0 gives -1 if cellular playing is allowed. If it is not,
	// row 0 gives 0x100 again, which _changeMode takes as a request to allow it; row 1 gives 0 in
	// both cases.
	if (cellularAllowed)
		return row == 0 ? -1 : 0;
	return row == 0 ? kStandalone : 0;
}

void TnSettingView::__chooseMode(int row)
{
	int mode = modeRequestFor(row, tn_client_get_mode(), tn_client_get_celluar_state(),
				  tn_client_is_cellular_playing_allowed() != 0);
	// Only -1 is negative here; 0 is a real mode and must go through.
	if (mode < 0) {
		TN_LOGW("same mode.. ignore request");
		return;
	}
	_changeMode(mode);
}

void TnSettingView::_changeMode(int mode)
{
	// Already standalone and asked for standalone: the mode stays and only the cellular setting is
	// written. With mode 0x100 exactly it becomes allowed; with further bits set it becomes
	// disallowed. No progress pop-up is shown on this path.
	if (tn_client_get_mode() == kStandalone && (mode & kStandalone)) {
		_setCellularPlayingAllowed(mode == kStandalone);
		return;
	}
	if (tn_client_change_mode(mode) != 0) {
		TN_LOGE("It is failed to change mode.");
		return;
	}
	// Shown only once the request was accepted. The function given here cancels the mode change at
	// the service.
	app_assist::WPopupController *popup = TnViewRoute::progressPopup(0, [] { tn_client_change_mode_cancel(); });
	attachPopup(popup);
	// The flag tells onEvent that a mode change is waiting. It is set only if the pop-up has an
	// object, because the delete callback of that object is what clears it again.
	if (Evas_Object *obj = popup->getEvasObj()) {
		m_inside->modeChangePopup = true;
		evas_object_event_callback_add(
			obj, EVAS_CALLBACK_DEL,
			[](void *data, Evas *, Evas_Object *, void *) {
				TN_LOGI("Evas delete callback of popup object.");
				auto *self = static_cast<std::weak_ptr<app_assist::WViewController> *>(data);
				// The pop-up's object can outlive the view, and the view can outlive its inside
				// data, so both are tested before the flag is written. The heap copy of the weak
				// pointer belongs to this callback, which frees it in either case.
				if (auto alive = self->lock()) {
					TnSettingView *view = static_cast<TnSettingView *>(alive.get());
					if (view->m_inside)
						view->m_inside->modeChangePopup = false;
				}
				delete self;
			},
			new std::weak_ptr<app_assist::WViewController>(getWeakPtr()));
	}
}

int TnSettingView::_setCellularPlayingAllowed(bool allowed)
{
	int ret = tn_client_set_cellular_playing_allowed(allowed ? 1 : 0);
	// A failed request returns its code without an event, so listeners hear only of a setting that
	// was really written.
	if (ret != 0)
		return ret;
	TN_LOGI("Set cellular playing allowed [%d]", allowed ? 1 : 0);
	EventDispatcher::getInstance()->dispatch(EventMessage(TN_EVENT_SETTINGS_CHANGED, nullptr));
	return ret;
}

void TnSettingView::_showOfflineModeInfoPopup()
{
	// Ends without toggling anything; __onRow comes here only when the preference reads 0 and does
	// the toggle itself otherwise.
	if (readDontRepeat() == 1) {
		TN_LOGI("Do_not_show_again option is enabled. Do not show popup.");
		return;
	}
	app_assist::WPopupController *popup = new app_assist::WPopupController();
	popup->setOnPopupCreated([](Evas_Object *obj) { elm_object_style_set(obj, "circle"); });
	popup->setContent([](Evas_Object *parent) -> Evas_Object * {
		Evas_Object *outer = elm_layout_add(parent);
		elm_layout_theme_set(outer, "layout", "popup", "content/circle/buttons1");
		Evas_Object *inner = elm_layout_add(outer);
		elm_layout_theme_set(inner, "layout", "popup_content", "text_with_check");
		char *text = g_strdup_printf(kLineForm, "Montserrat:style=Regular", 28, "FFFFFFFF",
					     Contents::Utils::getString("IDS_TN_OFFLINE_MODE_INFO_MSG"));
		elm_object_part_text_set(inner, "elm.text", text);
		g_free(text);
		Evas_Object *check = elm_check_add(inner);
		elm_object_style_set(check, "popup");
		char *label = g_strdup_printf(kLineForm, "Montserrat:style=Light", 28, "FFFFFFFF",
					      Contents::Utils::getString("IDS_TN_DONT_REPEAT"));
		elm_object_text_set(check, label);
		g_free(label);
		elm_check_state_set(check, readDontRepeat() == 1 ? EINA_TRUE : EINA_FALSE);
		// The preference is written as soon as the box changes, so it is kept even if the pop-up
		// is closed without pressing OK.
		evas_object_smart_callback_add(
			check, "changed",
			[](void *, Evas_Object *obj, void *) {
				preference_set_int(kDontRepeatPref, elm_check_state_get(obj) ? 1 : 0);
			},
			nullptr);
		evas_object_show(check);
		elm_object_part_content_set(inner, "elm.swallow.check", check);
		evas_object_show(inner);
		elm_object_part_content_set(outer, "elm.swallow.content", inner);
		evas_object_show(outer);
		return outer;
	});
	popup->setTextDomain("w-tunelox");
	// The button's callback gets a weak pointer in place of this, so a press after the view has
	// ended does nothing.
	std::weak_ptr<app_assist::WViewController> weak = getWeakPtr();
	popup->addButton(
		"WDS_MUSIC_BUTTON_OK",
		[weak](bool *) {
			if (auto alive = weak.lock()) {
				TnSettingView *view = static_cast<TnSettingView *>(alive.get());
				// Row 0 is the offline switch that the pop-up was shown for.
				if (view->m_inside && view->m_inside->list)
					view->m_inside->list->toggleSettingOfflineItem(0);
			}
		},
		[](Evas_Object *button) { elm_object_style_set(button, "popup/circle"); });
	attachPopup(popup);
}

void TnSettingView::_deleteCacheConfirmCb(TnSettingViewInside *inside)
{
	__deleteConfirmed(inside, tn_client_delete_cache_music);
}

void TnSettingView::_deleteOfflineConfirmCb(TnSettingViewInside *inside)
{
	__deleteConfirmed(inside, tn_client_delete_offline_music);
}

// Shared by both delete questions, which differ only in the client function passed as request. The
// view is found through the layout's tag, as the callback receives just the inside data.
void TnSettingView::__deleteConfirmed(TnSettingViewInside *inside, int (*request)(void))
{
	if (!inside) {
		TN_LOGE("User data is nullptr.");
		return;
	}
	TN_LOGI("delete confirmed");
	// A non-zero result means there is no deletion to wait for, so no progress pop-up is attached.
	if (request() != 0) {
		TN_LOGI("It is not need to attach process popup.");
		return;
	}
	TnSettingView *view = inside->mainLayout
				      ? static_cast<TnSettingView *>(evas_object_data_get(inside->mainLayout, kViewKey))
				      : nullptr;
	if (view)
		view->attachPopup(TnViewRoute::progressPopup(2.0, nullptr));
}

void TnSettingView::_logoutConfirmCb(TnSettingViewInside *inside)
{
	if (!inside) {
		TN_LOGE("User data is nullptr.");
		return;
	}
	if (tn_client_request_logout() != 0) {
		TN_LOGI("It is not need to attach process popup.");
		return;
	}
	// The logout has already been requested here; the check decides only whether a progress pop-up
	// follows.
	if (!tn_client_is_standalone_mode()) {
		TN_LOGI("It is not need to attach process popup. Current mode is not stand alone.");
		return;
	}
	TnSettingView *view = inside->mainLayout
				      ? static_cast<TnSettingView *>(evas_object_data_get(inside->mainLayout, kViewKey))
				      : nullptr;
	if (view)
		view->attachPopup(TnViewRoute::progressPopup(0, nullptr));
}

void TnSettingView::_scrollStartCb(void *data, Evas_Object *, void *)
{
	TnSettingViewInside *inside = static_cast<TnSettingViewInside *>(data);
	// Drops a reappearance still pending from an earlier scroll, which would otherwise bring the
	// mini player back in the middle of this one.
	app_assist::WUiTimer::destroy(inside->miniPlayerTimer);
	TnMainLayoutControl::getInstance()->hideMiniPlayer();
}

void TnSettingView::_scrollStopCb(void *data, Evas_Object *, void *)
{
	TnSettingViewInside *inside = static_cast<TnSettingViewInside *>(data);
	// Each stop starts the second anew: stops at 0.0 and 0.6 seconds bring the mini player back at
	// 1.6, not at 1.0.
	app_assist::WUiTimer::destroy(inside->miniPlayerTimer);
	inside->miniPlayerTimer = app_assist::WUiTimer::addTimer(
		1.0,
		[](void *data) -> Eina_Bool {
			TnSettingViewInside *inside = static_cast<TnSettingViewInside *>(data);
			Contents::ViewMgr *mgr = Contents::ViewMgr::getInstance();
			Elm_Object_Item *top = mgr->getEvasObj() ? elm_naviframe_top_item_get(mgr->getEvasObj()) : nullptr;
			// By now another view may be on top, and the mini player is then left as it is. The
			// test for null matters because top is null too when the view manager has no object,
			// and two nulls would compare equal.
			if (inside->naviItem && inside->naviItem == top && !TnAppData::getInstance()->terminating) {
				TN_LOGI("Lamda function for _showMiniplayerTimer.");
				TnMainLayoutControl::getInstance()->showMiniPlayer();
			}
			// Runs once; the next scroll stop adds a new timer.
			return EINA_FALSE;
		},
		inside);
}

void TnSettingView::onEvent(EventMessage msg)
{
	if (!m_inside) {
		TN_LOGE("Setting view inside instance is nullptr.");
		return;
	}
	int id = msg.getId();
	// The message's data is an integer carried in the pointer, so it must not be dereferenced.
	int value = static_cast<int>(reinterpret_cast<intptr_t>(msg.getData()));
	switch (id) {
	case TN_EVENT_CONNECTION_LOST:
		// A lost connection matters here only while a mode change is waiting. Otherwise the event
		// is ignored, and no error is shown from this view.
		if (!m_inside->modeChangePopup)
			return;
		// The progress pop-up is taken down before the error is shown. Deleting its object also
		// clears modeChangePopup, so a repeated event ends at the check above.
		destroyPopup();
		if (value == TN_SVC_STATE_BT_DISCONNECTED)
			TnErrorCore::getInstance()->show(12, "IDS_TN_BT_DISCONNECTED", true);
		else
			TnErrorCore::getInstance()->show(13, "IDS_TN_PLZ_OPEN_APP_THERE_TO_CONTINUE", true);
		break;
	case TN_EVENT_LOGIN_FAILED:
	case TN_EVENT_PIN_LOGIN_CANCELED:
	case TN_EVENT_EFFORTLESS_LOGIN_FAILED:
	case TN_EVENT_EFFORTLESS_LOGIN_CANCELED:
	case TN_EVENT_LOGIN_REQUEST:
		// These five events share one path to a login screen, taken only with a non-zero value and
		// during a mode change.
		if (!value || !m_inside->modeChangePopup)
			return;
		// A second event inside the delay replaces the timer, so one dismissal is pending at most
		// and no handle is lost.
		if (m_popupDismissTimer)
			ecore_timer_del(m_popupDismissTimer);
		// The progress pop-up stays for 1.2 seconds more, while the account check below starts
		// without waiting for it.
		m_popupDismissTimer = ecore_timer_add(
			1.2,
			[](void *data) -> Eina_Bool {
				TnSettingView *view = static_cast<TnSettingView *>(data);
				// Cleared first, since Ecore deletes the timer after this returns; onDestroy would
				// otherwise delete it a second time.
				view->m_popupDismissTimer = nullptr;
				view->destroyPopup();
				return ECORE_CALLBACK_CANCEL;
			},
			this);
		TnViewRoute::checkAccountPrivilege(this, [](app_assist::WViewController *owner, bool granted) {
			static_cast<TnSettingView *>(owner)->__handleAccountPrevilegeResult(granted);
		});
		break;
	default:
		break;
	}
}

// Chooses the login screen by the result of the account check. The factories run only if the named
// screen has to be created; this path passes 2 to the effortless login view and does not request
// the login itself.
void TnSettingView::__handleAccountPrevilegeResult(bool granted)
{
	TN_LOGI("handleAccountPrevilegeResult");
	if (granted)
		TnViewRoute::bringUp(kEffortlessLoginView,
				     []() -> app_assist::WContentViewController * { return new TnEffortlessLoginView(2); });
	else
		TnViewRoute::bringUp(kPinLoginView,
				     []() -> app_assist::WContentViewController * { return new TnPinPairLoginView(); });
}
