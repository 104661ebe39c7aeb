/* The main layout's decisions: which screen the service state and mode
 * call for, the welcome and login paths, the mode-change pop-up, and the
 * reactions to application events. */
#include "TnMainLayoutControl.h"

#include "TnAppEvent.h"
#include "TnEffortlessLoginData.h"
#include "TnEffortlessLoginView.h"
#include "TnErrorCore.h"
#include "TnHomeView.h"
#include "TnInitcontroler.h"
#include "TnLog.h"
#include "TnPlayCore.h"
#include "TnPopup.h"
#include "TnPrefetchCore.h"
#include "TnPremiumLoginInfoView.h"
#include "TnSettingView.h"
#include "TnWelcomeController.h"

#include <EventMessage.h>
#include <PreferenceHandler.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <WPopupController.h>
#include <app.h>
#include <app_preference.h>
#include <efl_extension.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client.h>
#include <tqc-common-utils.h>
#include <tunelox-feature.h>

#include <stdlib.h>

namespace {

// These names are the keys that pushView registers a screen under and hasView looks it up by. The
// checks that keep a screen from being pushed twice work only while both sides use the same
// constant.
const char *const kHomeView = "tunelox_home_view";
const char *const kEffortlessLoginView = "tunelox_effortless_login_view";
const char *const kPinLoginView = "tunelox_pin_login_view";
const char *const kPremiumLoginInfoView = "tunelox_premium_login_info_view";
const char *const kModeSettingView = "tunelox_setting_mode_view";
const char *const kNormalSettingView = "tunelox_setting_normal_view";
const int kStandaloneMode = 0x100;
const int kCompanionMode = 0;

Contents::ViewMgr *viewMgr()
{
	return Contents::ViewMgr::getInstance();
}

bool hasView(const char *name)
{
	return viewMgr()->getView(name) != nullptr;
}

// Handed to removeScreens rather than called directly, so that an open panel lets go of its kept
// focus widget before the widget is deleted.
void deleteAllScreens()
{
	viewMgr()->deleteAllItems();
}

/* The home view is the only screen. */
bool homeAlone()
{
	// Three things must hold: home exists, it is the view found for the null item, and no item
	// lies before it. The cast selects the overload of getView that takes an item instead of a
	// name.
	app_assist::WViewController *home = viewMgr()->getView(kHomeView);
	return home && viewMgr()->getView(static_cast<Elm_Object_Item *>(nullptr)) == home &&
	       !viewMgr()->getPrevItem(static_cast<Elm_Object_Item *>(nullptr));
}

/* An iOS phone or a standalone-only build: companion mode is not offered. */
bool companionImpossible()
{
	return tqc_common_is_ios_connected() || tqc_common_is_only_standalone();
}

void showNoResponse()
{
	TN_LOGI("__showNoResp");
	TnErrorCore::getInstance()->show(13, "IDS_TN_PLZ_OPEN_APP_THERE_TO_CONTINUE", true);
}

} // namespace

bool TnMainLayoutControl::pushView(app_assist::WContentViewController *vc, const char *name)
{
	return pushView(viewMgr(), vc, name);
}

bool TnMainLayoutControl::pushView(app_assist::WNaviframeController *nf, app_assist::WContentViewController *vc,
				   const char *name)
{
	if (nf->push(vc, name, nullptr))
		return true;
	/* Its create failed: nothing holds it but us. */
	TN_LOGE("%s could not be shown", name ? name : "a screen");
	// The callers in this file pass a newly made object and keep no pointer to it. Any caller that
	// does keep one must drop it when the result is false.
	vc->destroy();
	return false;
}

// A refused request is only logged and the caller gets no result. lastMode is not touched here, so
// the change is noticed when __updateConnectionState next compares modes.
void TnMainLayoutControl::__requestMode(int mode)
{
	if (tn_client_change_mode(mode) != 0)
		TN_LOGE("It is failed to change mode.");
}

// Compares the client's state and mode with the pair from the last run and rebuilds the screens
// when either differs. It runs on service state events, on a mode setting request, and again when
// the mode-change pop-up is destroyed, so it has to cope with calls where nothing has changed.
void TnMainLayoutControl::__updateConnectionState()
{
	int state = tn_client_get_svc_state();
	int mode = tn_client_get_mode();
	TN_LOGI("state = %d -> %d, mode = %d -> %d", lastState, state, lastMode, mode);
	// An unchanged pair must not rebuild anything, or closing the mode-change pop-up would throw
	// away the screens the user has opened meanwhile.
	if (mode == lastMode && state == lastState) {
		TN_LOGI("state not changed");
		hideLoadingScreen();
		return;
	}
	if (state < TN_SVC_STATE_AVAILABLE) {
		TN_LOGI("service initializing ..");
		lastMode = mode;
		lastState = state;
		return;
	}
	// The welcome screen stays in charge, so just the state is recorded. With lastMode left at 0
	// and the mode now 0x100, the next call still sees a difference, even if the state is the same
	// by then.
	if (welcomeScreen) {
		lastState = state;
		return;
	}
	if (tn_client_is_need_premium_login_info()) {
		TN_LOGI("need premium login info");
		// The mode request waits for an idle main loop, so it runs after this update has returned
		// with the welcome screen set up. The cancel result makes it run once.
		if (!companionImpossible())
			app_assist::WUiTimer::addIdler(
				[](void *) {
					__requestMode(kStandaloneMode);
					return ECORE_CALLBACK_CANCEL;
				},
				nullptr, getEvasObj());
		showWelcomeScreen();
		lastState = state;
		return;
	}
	hideLoadingScreen();

	switch (state) {
	case TN_SVC_STATE_AVAILABLE:
		TN_LOGI("TN_SVC_STATE_AVAILABLE");
		__showHomeView();
		// The flag was left by a mode change that came before the service was available, and its
		// pop-up was put off until now. For example, a mode change during LOGIN_REQUIRED sets it;
		// on AVAILABLE the home view is built, the pop-up is shown, and since lastState is still
		// LOGIN_REQUIRED the mode setting opens too.
		if (__eflSuccess) {
			__eflSuccess = false;
			__showModeChangePopup();
			if (lastState == TN_SVC_STATE_LOGIN_REQUIRED && !companionImpossible())
				__showModeSettingView();
		}
		break;
	case TN_SVC_STATE_LOGIN_REQUIRED:
		TN_LOGI("TN_SVC_STATE_LOGIN_REQUIRED");
		if (companionImpossible()) {
			// With a login screen already up, nothing is deleted, so a user in the middle of
			// logging in keeps that screen. __showPremiumLoginInfoView makes the same test and
			// then pushes nothing.
			if (!hasView(kPinLoginView) && !hasView(kEffortlessLoginView) && !hasView(kPremiumLoginInfoView))
				removeScreens(deleteAllScreens);
			TN_LOGI("TN_SVC_STATE_LOGIN_REQUIRED");
			__showPremiumLoginInfoView();
		} else {
			// Where companion mode is possible no login screen is pushed; the client is asked to
			// go back to companion mode instead, and the screens stay as they are.
			TN_LOGI("TN_SVC_STATE_LOGIN_REQUIRED");
			__requestMode(kCompanionMode);
		}
		break;
	default:
		// The states below replace whatever was on screen, so the stack is emptied before a
		// setting view or an error goes on it.
		removeScreens(deleteAllScreens);
		switch (state) {
		case TN_SVC_STATE_BT_DISCONNECTED:
			TN_LOGI("TN_SVC_STATE_BT_DISCONNECTED");
			__showModeSettingView();
			// Set around this one show call and cleared straight after, so that it does not affect
			// screens pushed later.
			viewMgr()->insertAfterTop = true;
			TnErrorCore::getInstance()->show(12, "IDS_TN_BT_DISCONNECTED", true);
			viewMgr()->insertAfterTop = false;
			break;
		case TN_SVC_STATE_NETWORK_DISCONNECTED:
			TN_LOGI("TN_SVC_STATE_NETWORK_DISCONNECTED");
			if (tn_feature_enable_socket_hal() && tqc_client_get_networrk_type() == 1)
				TnErrorCore::getInstance()->show(12, "IDS_TN_ERROR_CHECK_BT_OR_WIFI_ON_VREL_AND_PHONE", true);
			else
				TnErrorCore::getInstance()->show(12, "IDS_TN_CHECK_YOUR_CONNECTION", true);
			break;
		case TN_SVC_STATE_IAP_INVALID_STATUS: {
			TN_LOGI("TN_SVC_STATE_IAP_INVALID_STATUS");
			if (!companionImpossible())
				__showModeSettingView();
			// The message is released here after use. It may be null, which free accepts, so just
			// the call to show needs the empty text in its place.
			char *message = tn_client_get_iap_status_message(false);
			TnErrorCore::getInstance()->show(12, message ? message : "", true);
			free(message);
			hideBottomHover();
			break;
		}
		case TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE:
			TN_LOGI("TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE");
			TnErrorCore::getInstance()->show(13, "IDS_TN_PLZ_OPEN_APP_THERE_TO_CONTINUE", true);
			break;
		default:
			TN_LOGI("not defined [%d]", state);
			break;
		}
		break;
	}
	// Recorded last because the AVAILABLE case above reads lastState as the previous state.
	lastMode = mode;
	lastState = state;
}

void TnMainLayoutControl::hideLoadingScreen()
{
	Evas_Object *layout = getEvasObj();
	TN_LOGI("hide tunelox loading view");
	if (!layout)
		return;
	elm_object_signal_emit(layout, "hide.init", "*");
	// Unsetting takes the object out of the layout without deleting it, so it has to be deleted
	// here. On a repeated call the part is empty and nothing more happens.
	Evas_Object *init = elm_object_part_content_unset(layout, "elm.swallow.init");
	if (init) {
		evas_object_del(init);
		initScreen = nullptr;
	}
}

void TnMainLayoutControl::showWelcomeScreen()
{
	TN_LOGI("tunelox server is ready,lauch welcome view");
	hideLoadingScreen();
	Evas_Object *layout = getEvasObj();
	welcomeScreen = new TnWelcomeController();
	// A failed create must leave the pointer null: a set welcomeScreen makes
	// __updateConnectionState stop early and holds back the mode-change pop-up.
	if (!welcomeScreen->create(layout, nullptr)) {
		welcomeScreen->destroy();
		welcomeScreen = nullptr;
		return;
	}
	elm_object_part_content_set(layout, "elm.swallow.welcome", welcomeScreen->getEvasObj());
	eext_object_event_callback_add(welcomeScreen->getEvasObj(), EEXT_CALLBACK_BACK, __initScreenBackCb, this);
}

void TnMainLayoutControl::hideWelcomeScreen()
{
	TN_LOGI("tunelox server is ready,lauch main view __eflSuccess : %d", __eflSuccess);
	Evas_Object *layout = getEvasObj();
	if (layout) {
		Evas_Object *welcome = elm_object_part_content_unset(layout, "elm.swallow.welcome");
		if (welcome)
			evas_object_del(welcome);
	}
	// Cleared before the decisions below, since the pop-up they may show calls
	// __updateConnectionState when it goes, and that would return early while the pointer is set.
	welcomeScreen = nullptr;

	// Takes over the mode change noted while the welcome screen was up. In standalone mode the
	// pop-up shows just for such a pending change. In companion mode a login status of 1 or 2 also
	// requires one; with another status, an available service is enough. So status 0, nothing
	// pending and AVAILABLE gives the pop-up, while BT_DISCONNECTED gives nothing.
	bool pending = __eflSuccess;
	bool standalone = tn_client_is_standalone_mode();
	if (pending) {
		__eflSuccess = false;
		if (standalone) {
			__showModeChangePopup();
			return;
		}
	} else if (standalone) {
		return;
	}
	int status = TnEffortlessLoginData::getInstance()->status;
	TN_LOGI("efl status : %d", status);
	if (status == 1 || status == 2) {
		if (pending)
			__showModeChangePopup();
		return;
	}
	int state = tn_client_get_svc_state();
	if (state == TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE && !pending) {
		showNoResponse();
		return;
	}
	if (state == TN_SVC_STATE_AVAILABLE || pending)
		__showModeChangePopup();
}

// Makes the companion-mode choice of hideWelcomeScreen without regard to a pending mode change:
// __eflSuccess is logged but neither used nor cleared.
void TnMainLayoutControl::hideEffortlessLoginScreen()
{
	TN_LOGI("hideEffortlessLoginScreen : %d", __eflSuccess);
	if (tn_client_is_standalone_mode())
		return;
	int status = TnEffortlessLoginData::getInstance()->status;
	TN_LOGI("efl status : %d", status);
	if (status == 1 || status == 2)
		return;
	int state = tn_client_get_svc_state();
	if (state == TN_SVC_STATE_AVAILABLE)
		__showModeChangePopup();
	else if (state == TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE)
		showNoResponse();
}

void TnMainLayoutControl::handleAccountPrevilegeResult(bool granted)
{
	TN_LOGI("handleAccountPrevilegeResult status [%d]", granted);
	if (granted && tn_client_is_need_premium_login_info())
		TnEffortlessLoginData::getInstance()->requestLogin(0);
}

void TnMainLayoutControl::__showHomeView()
{
	TN_LOGI("Show HomeView");
	bool standalone = tn_client_is_standalone_mode();
	// Comes before the test that may keep the home view, so the load is asked for even when no
	// screen is rebuilt.
	if (tn_feature_offline_enabled() && standalone)
		TnPrefetchCore::getInstance()->load();
	TnEffortlessLoginData *efl = TnEffortlessLoginData::getInstance();
	bool eflView = hasView(kEffortlessLoginView);
	TN_LOGI("Show HomeView  [%d][%d][%d]", standalone, efl->origin, efl->status);
	/* A home view alone on screen for this mode is what this would build
	 * again: the first launch's, pushed before the service's state came,
	 * or one the user has scrolled since. */
	if (__homeShowsMode()) {
		TN_LOGI("home for this mode on screen, stays");
		return;
	}
	// In companion mode an open effortless login view survives and the other screens go. In
	// standalone mode it is deleted with the rest.
	if (!eflView || standalone)
		removeScreens(deleteAllScreens);
	else
		removeScreens([] { viewMgr()->removeOtherViews(kEffortlessLoginView); });
	if (!hasView(kHomeView))
		pushHomeView();
	homeMode = tn_client_get_mode();
}

bool TnMainLayoutControl::__homeShowsMode() const
{
	// A homeMode left over from a deleted home view cannot match by itself, because homeAlone also
	// needs the view on screen.
	return homeMode == tn_client_get_mode() && homeAlone();
}

void TnMainLayoutControl::pushHomeView()
{
	if (pushView(new TnHomeView(), kHomeView))
		homeMode = tn_client_get_mode();
}

void TnMainLayoutControl::__showPremiumLoginInfoView()
{
	// Any one of the three login screens blocks the push, so they do not pile up. The strip is
	// hidden either way.
	if (!hasView(kPinLoginView) && !hasView(kEffortlessLoginView) && !hasView(kPremiumLoginInfoView))
		pushView(new TnPremiumLoginInfoView(false), kPremiumLoginInfoView);
	hideBottomHover();
}

void TnMainLayoutControl::__showModeSettingView()
{
	if (!hasView(kModeSettingView))
		pushView(new TnSettingView(1), kModeSettingView);
}

void TnMainLayoutControl::__showNormalSettingView()
{
	if (!hasView(kNormalSettingView))
		pushView(new TnSettingView(0), kNormalSettingView);
}

void TnMainLayoutControl::__showModeChangePopup()
{
	if (companionImpossible())
		return;
	const char *main = "IDS_TN_YOU_ARE_NOW_STREAMING_ON_YOUR_WATCH";
	const char *sub;
	if (!tn_client_is_standalone_mode()) {
		main = "IDS_TN_REMOTE_CONTROL_TUNELOX_ON_YOUR_PHONE";
		sub = "IDS_TN_USE_YOUR_WATCH_TO_BROWSE_AND_PLAY_MUSIC";
	} else if (!tn_client_get_celluar_state()) {
		sub = "IDS_TN_LIST_TO_MUSIC_OVER_WIFI_CELLULAR_WITHOUT_PHONE_FOR_WIFI_MODEL";
	} else {
		sub = "IDS_TN_LIST_TO_MUSIC_OVER_WIFI_CELLULAR_WITHOUT_PHONE";
	}
	TnPopup *popup = new TnPopup();
	popup->timeout = 6.0;
	popup->setText(main);
	popup->setSubText(sub, false);
	// Screens are checked again once the pop-up is gone, which picks up a state or mode that
	// changed while it was showing.
	popup->setDestroyCallback([this](int) { __updateConnectionState(); }, 0);
	attachPopup(popup);
}

void TnMainLayoutControl::__showLoginView()
{
	TN_LOGI("TN_EVENT_REQUEST_LOGIN_VIEW");
	int checked = 0;
	// A preference that cannot be read counts as 0, and 0 ends the request below. Only a stored
	// nonzero value outside standalone mode goes on to ask for the mode change.
	if (preference_get_int("not_yet_premium_checked", &checked) != PREFERENCE_ERROR_NONE)
		checked = 0;
	if (tn_client_get_mode() == kStandaloneMode || checked == 0)
		return;
	__requestMode(kStandaloneMode);
	if (tn_client_check_offline_login_available()) {
		app_assist::WPopupController *waiting = new app_assist::WPopupController();
		waiting->setOnPopupCreated([](Evas_Object *popup) { elm_object_style_set(popup, "circle"); });
		waiting->setContent([](Evas_Object *popup) {
			return Contents::Utils::createProgressbar(popup, "process/small", 0.0);
		});
		// Backing out of the waiting pop-up also withdraws the mode change requested above.
		waiting->setOnBack([](bool *) { tn_client_change_mode_cancel(); });
		attachPopup(waiting);
		return;
	}
	// Works as a toggle: a login view already on the naviframe is popped, otherwise a new one is
	// pushed.
	if (hasView(kEffortlessLoginView))
		viewMgr()->pop(kEffortlessLoginView);
	else
		pushView(new TnEffortlessLoginView(2), kEffortlessLoginView);
}

void TnMainLayoutControl::onEvent(EventMessage msg)
{
	/* Until its layout is on screen the main layout decides nothing (an
	 * instance asked for before the window exists only listens). */
	if (!getEvasObj())
		return;
	switch (msg.getId()) {
	case EVENT_APP_PAUSE:
		TN_LOGI("EVENT_APP_PAUSE");
		app_assist::WUiTimer::destroy(showPlayerTimer);
		break;
	case EVENT_APP_RESUME:
		TN_LOGI("EVENT_APP_RESUME");
		if (tn_client_is_easy_control_allowed() && tqc_client_is_active_playing())
			showPanel(false);
		break;
	case EVENT_APP_CONTROL_INVOKED: {
		bool activePlaying = tqc_client_is_active_playing();
		TN_LOGI("EVENT_APP_CONTROL_INVOKED isActivePlaying[%d]", activePlaying);
		if (activePlaying)
			showPanel(false);
		else
			hidePanel();
		// The timer's callback does nothing; its being alive marks the three seconds after an app
		// control. A player state event 2 seconds later can open the panel as landing page, one
		// after 4 seconds cannot. Destroying the old timer first gives a new app control its full
		// three seconds.
		app_assist::WUiTimer::destroy(showPlayerTimer);
		if (getEvasObj())
			showPlayerTimer = app_assist::WUiTimer::addTimer(
				3.0, [](void *) { return ECORE_CALLBACK_CANCEL; }, nullptr, getEvasObj());
		break;
	}
	case EVENT_LANGUAGE_CHANGED:
		TN_LOGI("EVENT_LANGUAGE_CHANGED, back to home view.");
		if (welcomeScreen) {
			welcomeScreen->refreshView();
			break;
		}
		removeScreens(deleteAllScreens);
		if (!hasView(kHomeView))
			pushHomeView();
		break;
	case EVENT_MODE_CHANGED: {
		int state = tn_client_get_svc_state();
		TN_LOGI("EVENT_MODE_CHANGED state : %d", state);
		if (state != TN_SVC_STATE_AVAILABLE) {
			TN_LOGI("mode changed but service is not available yet");
			// Puts the pop-up off: __updateConnectionState shows it once the service is available,
			// or hideWelcomeScreen when that screen closes first.
			__eflSuccess = true;
			hideBottomHover();
			break;
		}
		/* The service writes the mode again as it starts: a home view
		 * alone on screen for that same mode stays, with the place the
		 * user scrolled or tapped to. */
		if (__homeShowsMode())
			TN_LOGI("mode unchanged, home stays");
		else
			__showHomeView();
		// Set before the test so that, on the early break, hideWelcomeScreen finds the change
		// pending and shows the pop-up itself. Otherwise the flag is cleared again and the pop-up
		// shows now.
		__eflSuccess = true;
		if (TnEffortlessLoginData::getInstance()->origin == 0 && welcomeScreen)
			break;
		__eflSuccess = false;
		__showModeChangePopup();
		break;
	}
	case TN_EVENT_SERVICE_STATE_CHANGED:
		__updateConnectionState();
		break;
	case TN_EVENT_TRACK_CHANGED: {
		bool noTrack = TnPlayCore::getInstance()->isNoTrack();
		TN_LOGI("TN_EVENT_TRACK_CHANGED isNoTrack[%d]", noTrack);
		if (noTrack)
			hideBottomHover();
		else
			showBottomHover();
		break;
	}
	case TN_EVENT_PLAYER_STATE_CHANGED:
		TN_LOGI("TN_EVENT_PLAYER_STATE_CHANGED");
		if (!showPlayerTimer.expired() && tn_client_get_svc_state() == TN_SVC_STATE_AVAILABLE &&
		    tqc_client_is_active_playing()) {
			TN_LOGI("show player view");
			showPanel(true);
			// Ends the waiting time, so further player events do not open the panel again for the
			// same app control.
			app_assist::WUiTimer::destroy(showPlayerTimer);
		}
		break;
	case TN_EVENT_REQUEST_HIDE_PLAY_VIEW:
		// Without this, a player state event within the three seconds would bring back the panel
		// that was just asked to close.
		app_assist::WUiTimer::destroy(showPlayerTimer);
		hidePanel();
		break;
	case TN_EVENT_REQUEST_MODE_SETTING:
		// The update goes first because it may delete all screens; run after the push, it could
		// take the setting view away again.
		__updateConnectionState();
		removeScreens([] { viewMgr()->popToFirst(); });
		__showNormalSettingView();
		break;
	case TN_EVENT_REQUEST_EXIT:
		TN_LOGI("server app exit");
		ui_app_exit();
		break;
	case TN_EVENT_REQUEST_PLAY_VIEW:
		TN_LOGI("TN_EVENT_REQUEST_PLAY_VIEW");
		showPanel(false);
		break;
	case TN_EVENT_REQUEST_LOGIN_VIEW:
		__showLoginView();
		break;
	case TN_EVENT_LOGIN_REQUEST:
		TN_LOGI("TN_EVENT_LOGIN_REQUEST");
		// Judges by the state last recorded by __updateConnectionState, not by the client's
		// current one. An open mode setting view is left alone.
		if (!hasView(kModeSettingView) &&
		    (lastState == TN_SVC_STATE_IAP_INVALID_STATUS || lastState == TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE)) {
			removeScreens(deleteAllScreens);
			__showModeSettingView();
			hideBottomHover();
		}
		break;
	case TN_EVENT_ERROR_CLEARED:
		__showHomeView();
		break;
	default:
		break;
	}
}
