/* The main program's start-up, life cycle and platform handlers. */
#include "TuneloxApp.h"

#include "TnAppData.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPlayCore.h"
#include "TnPopup.h"
#include "TnPrefetchCore.h"
#include "SystemCore.h"
#include "TnAppEvent.h"

#include <EventMessage.h>
#include <ItemCore.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <WWindowController.h>

#include <Elementary.h>
#include <app_common.h>
#include <libintl.h>
#include <tqc-client-state.h>
#include <tqc-client.h>
#include <tqc-notification.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// The event id that travels as message[0] through the sound pipe and is posted unchanged on the
// other side.
const int kAudioDeviceEvent = 43;
const char *const kAccountReadPrivilege = "http://tizen.org/privilege/account.read";

} // namespace

TuneloxApp::TuneloxApp() {}

TuneloxApp::~TuneloxApp() {}

bool TuneloxApp::onCreate()
{
	// Starts as null so that the log line and free() still work when the version can't be read.
	char *version = nullptr;
	app_get_version(&version);
	TN_LOGI("Tunelox version [%s]", version ? version : "");
	free(version);

	Contents::Utils::setProgramDefaults();

	tqc_client_init();
	tqc_client_set_mode_change_callback(__onModeChangedCb, this);

	// Catches a language change made while the program was not running, which the handler
	// registered below can't report. The stored locale is replaced only after the cached files are
	// removed.
	Contents::Utils::checkLastLocale([](const char *stored, const char *current) {
		TN_LOGI("Language changed %s -> %s", stored, current);
		ItemCore::getInstance()->removeCachedFiles();
		Contents::Utils::setLastLocale(current);
	});

	ui_app_add_event_handler(&languageHandler, APP_EVENT_LANGUAGE_CHANGED, __onLanguageChanbedCb, this);

	Contents::Utils::addThemeExtension("edje/tn-custom-theme.edj");
	/* The pop-ups' theme before the first screen: extending the theme
	 * later re-themes every widget shown, and a re-themed list draws none
	 * of its rows until it scrolls. */
	TnPopup::useTheme();

	Contents::Utils::bindTextDomain();

	app_assist::WWindowController *win = Contents::Utils::attachProgramWindow(this, "app_main_layout");

	Contents::Utils::setThemeExtension(&colorTable, &fontTable);

	// The nesting is window, then main layout, then view manager, so each is attached to a parent
	// that is already in place.
	TnMainLayoutControl *mainLayout = TnMainLayoutControl::getInstance();
	win->attachBaseViewController(mainLayout);

	Contents::ViewMgr *viewMgr = Contents::ViewMgr::getInstance();
	viewMgr->setNaviItemStyle("empty");
	viewMgr->setOnLastItemPop([this](bool *popOut) { __onLastItemPop(popOut); });
	mainLayout->attachBaseViewController(viewMgr, nullptr);
	// The circle surface is built on the view manager's naviframe, so it can be made only after
	// the attach above. Without that object, circleSurface stays null.
	if (viewMgr->getEvasObj())
		TnAppData::getInstance()->circleSurface = eext_circle_surface_naviframe_add(viewMgr->getEvasObj());

	Contents::Utils::setupMainWindow(win->getEvasObj());

	TnPlayCore::getInstance()->init();

	__addSoundDeviceCallback();
	TN_LOGI("APP_CREATE_END");

	// With the display off at start-up, the pause step is run by hand, so the paused flag, the
	// event subscription and the pause event match a program nobody sees. onResume() undoes it.
	if (!SystemCore::isDisplayOn()) {
		TN_LOGI("Created but screen is off");
		onPause();
	}
	return true;
}

void TuneloxApp::onTerminate()
{
	// Set before any teardown, so code that runs during the steps below can already see that the
	// program is ending.
	TnAppData::getInstance()->terminating = true;
	// The device callback goes before the pipe it writes to. The zeroed id also lets
	// __addSoundDeviceCallback() register again.
	if (soundCallbackId) {
		sound_manager_remove_device_connection_changed_cb(soundCallbackId);
		soundCallbackId = 0;
	}
	TnPlayCore::getInstance()->deinit();
	TnPrefetchCore::getInstance()->unload();
	if (soundPipe) {
		ecore_pipe_del(soundPipe);
		soundPipe = nullptr;
	}
	Contents::Utils::deleteThemeTables(&colorTable, &fontTable);
	tqc_client_deinit();
	// Only the shared pointer is cleared here; the surface is not deleted by this line.
	TnAppData::getInstance()->circleSurface = nullptr;
}

void TuneloxApp::onPause()
{
	TN_LOGI("APP PAUSED");
	// The flag changes before the event is posted, so a receiver of EVENT_APP_PAUSE reads the new
	// value. onResume() keeps the same order.
	TnAppData::getInstance()->paused = true;
	tn_svc_client_set_event_subscription(false);
	post(EVENT_APP_PAUSE);
}

void TuneloxApp::onResume()
{
	TN_LOGI("APP RESUMED");
	TnAppData::getInstance()->paused = false;
	tn_svc_client_set_event_subscription(true);
	post(EVENT_APP_RESUME);

	// The privilege is checked only when login info is needed; otherwise the layout is told false.
	// When the user must be asked, it gets false now and the answer later from
	// __onPermissionResponse().
	bool granted = tn_client_is_need_premium_login_info();
	if (granted)
		granted = __checkPermission(kAccountReadPrivilege);
	TnMainLayoutControl::getInstance()->handleAccountPrevilegeResult(granted);
}

void TuneloxApp::onAppControl(app_control_h appControl, bool firstLaunch)
{
	app_assist::WWindowController *win = getWindowController();
	if (!win || !win->getEvasObj()) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	/* The service's state can come in before the first launch's request
	 * and show its screen (home, an error page, a login): home on top of
	 * it, or a second home, would hide it and take its taps. */
	if (firstLaunch && !Contents::ViewMgr::getInstance()->getView(static_cast<Elm_Object_Item *>(nullptr))) {
		TN_LOGI("push HomeView");
		TnMainLayoutControl::getInstance()->pushHomeView();
	}
	WApp::onAppControl(appControl, firstLaunch);
	// The general event is posted only for a request that __parse() did not handle. A launch_view
	// of "Login" posts just the login event, while an unknown launch_view alone ends up here.
	if (!__parse(appControl))
		post(EVENT_APP_CONTROL_INVOKED);
}

// Turns the request's extras into events and returns true if one was recognised. The two extras
// are read independently, so one request can post an event for each.
bool TuneloxApp::__parse(app_control_h appControl)
{
	TN_LOGI("parse widget info ");
	if (!appControl) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	bool handled = false;
	char *playview = nullptr;
	if (app_control_get_extra_data(appControl, "playview", &playview) == APP_CONTROL_ERROR_NONE && playview) {
		// Runs for whatever value playview has: even one that is neither "hide" nor "show" returns
		// to the first view and counts as handled.
		TnMainLayoutControl::getInstance()->removeScreens([] { Contents::ViewMgr::getInstance()->popToFirst(); });
		handled = true;
		if (strcmp(playview, "hide") == 0)
			post(TN_EVENT_REQUEST_HIDE_PLAY_VIEW);
		else if (strcmp(playview, "show") == 0)
			post(TN_EVENT_REQUEST_PLAY_VIEW);
	}
	free(playview);

	char *launchView = nullptr;
	if (app_control_get_extra_data(appControl, "launch_view", &launchView) == APP_CONTROL_ERROR_NONE &&
	    launchView) {
		if (strcmp(launchView, "mode_setting") == 0) {
			post(TN_EVENT_REQUEST_MODE_SETTING);
			handled = true;
		} else if (strcmp(launchView, "Login") == 0) {
			post(TN_EVENT_REQUEST_LOGIN_VIEW);
			handled = true;
		} else if (strcmp(launchView, "Exit") == 0) {
			post(TN_EVENT_REQUEST_EXIT);
			handled = true;
		}
	}
	free(launchView);

	// Coming from a notification clears the normal notifications but leaves the return value
	// alone.
	if (tqc_noti_check_from_noti(appControl)) {
		TN_LOGI("launched by notification");
		tqc_noti_delete_all_normal();
	}
	return handled;
}

void TuneloxApp::__onLanguageChanbedCb(app_event_info_h, void *)
{
	TN_LOGI("language changed");
	ItemCore::getInstance()->removeCachedFiles();
	post(EVENT_LANGUAGE_CHANGED);
	Contents::Utils::applySystemLanguage(true);
}

// Passes Bluetooth connects and disconnects on through the pipe instead of posting directly; the
// pipe's reader, __routePipeCallback(), runs in the main loop and posts there.
void TuneloxApp::__activeDeviceConnectChangedCb(sound_device_h device, bool connected, void *userData)
{
	TuneloxApp *self = static_cast<TuneloxApp *>(userData);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	/* An unreadable type stays a built-in speaker: nothing to post. */
	sound_device_type_e type = SOUND_DEVICE_BUILTIN_SPEAKER;
	if (sound_manager_get_device_type(device, &type) != SOUND_MANAGER_ERROR_NONE)
		TN_LOGW("device type unreadable");
	TN_LOGI("Active device changed out[%d,%d]", type, connected);
	if (type != SOUND_DEVICE_BLUETOOTH || !self->soundPipe)
		return;
	// Two 32-bit values, 8 bytes in all: a connect is sent as {43, 1}, a disconnect as {43, 0}.
	// The reader relies on this layout.
	int32_t message[2] = {kAudioDeviceEvent, connected ? 1 : 0};
	ecore_pipe_write(self->soundPipe, message, sizeof(message));
}

void TuneloxApp::__routePipeCallback(void *data, void *buffer, unsigned int size)
{
	if (!data || !buffer || size < 2 * sizeof(int32_t)) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	int32_t message[2];
	// Copied out because the pipe hands over an untyped buffer, with no promise about its
	// alignment.
	memcpy(message, buffer, sizeof(message));
	TN_LOGI("__routePipeCallback %d %d", message[0], message[1]);
	// The connected value is carried in the pointer itself, so receivers must cast it back and
	// never dereference it. A disconnect arrives as a null pointer.
	post(message[0], reinterpret_cast<void *>(static_cast<intptr_t>(message[1])));
}

// The pipe is made first so that the callback finds it. The two checks make a repeated call
// harmless.
void TuneloxApp::__addSoundDeviceCallback()
{
	if (!soundPipe)
		soundPipe = ecore_pipe_add(__routePipeCallback, this);
	if (!soundCallbackId)
		sound_manager_add_device_connection_changed_cb(SOUND_DEVICE_ALL_MASK, __activeDeviceConnectChangedCb, this,
							       &soundCallbackId);
}

bool TuneloxApp::__checkPermission(const char *privilege)
{
	ppm_check_result_e result = PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_DENY;
	int error = ppm_check_permission(privilege, &result);
	if (error != PRIVACY_PRIVILEGE_MANAGER_ERROR_NONE) {
		TN_LOGE("Error to check permission[0x%x]", error);
		return false;
	}
	switch (result) {
	case PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ALLOW:
		return true;
	case PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_DENY:
		TN_LOGI("PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_DENY");
		return false;
	case PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ASK:
		TN_LOGI("PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ASK");
		// The answer comes later through __onPermissionResponse(), so the caller gets false for
		// now.
		ppm_request_permission(privilege, __onPermissionResponse, this);
		return false;
	}
	return false;
}

void TuneloxApp::__onPermissionResponse(ppm_call_cause_e cause, ppm_request_result_e result, const char *,
					void *userData)
{
	TN_LOGI("cause[%d], result[%d]", cause, result);
	if (!userData) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Only a lasting grant counts as true; any other result is reported as false.
	TnMainLayoutControl::getInstance()->handleAccountPrevilegeResult(
		result == PRIVACY_PRIVILEGE_MANAGER_REQUEST_RESULT_ALLOW_FOREVER);
}

void TuneloxApp::__onModeChangedCb(int, void *)
{
	post(EVENT_MODE_CHANGED);
}

// Decides what happens when the last view is about to be popped: the program either stays alive
// behind other windows or exits.
void TuneloxApp::__onLastItemPop(bool *popOut)
{
	int state = tn_client_get_svc_state();
	bool activePlaying = tqc_client_is_active_playing();
	bool easyControl = state == TN_SVC_STATE_AVAILABLE && tn_client_is_easy_control_allowed();
	TN_LOGI("OnLastItemPop state : %d, active_playing: %d, is_easy_control: %d", state, activePlaying,
		easyControl);
	// Both conditions are needed to stay. Active playing with the service in another state makes
	// easyControl false, so the program exits. When staying, false in popOut keeps the last view
	// for when the window is raised again.
	if (activePlaying && easyControl) {
		*popOut = false;
		elm_win_lower(Contents::Utils::getMainWindow());
		return;
	}
	*popOut = true;
	elm_exit();
}
