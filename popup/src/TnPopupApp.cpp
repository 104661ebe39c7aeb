/* The pop-up program's start-up, life cycle and launch handling. */
#include "TnPopupApp.h"

#include "TnPopupView.h"
#include "TnpLog.h"
#include "TnpRules.h"

#include <EventMessage.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <WWindowController.h>

#include <app_common.h>

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

const char *const kPackageAppId = "com.tunelox.w-tunelox";

} // namespace

TnPopupApp::TnPopupApp() {}

TnPopupApp::~TnPopupApp() {}

bool TnPopupApp::isTrustedCaller(const char *caller)
{
	if (!caller)
		return false;
	size_t n = strlen(kPackageAppId);
	// Both halves matter: the prefix must match, and the id must then end or go on with a dot.
	// "com.tunelox.w-tunelox.popup" passes, while "com.tunelox.w-tuneloxx" fails because caller[n]
	// is 'x'. Reading caller[n] stays in bounds only because strncmp has already matched n
	// characters.
	return strncmp(caller, kPackageAppId, n) == 0 && (caller[n] == '\0' || caller[n] == '.');
}

bool TnPopupApp::onCreate()
{
	Contents::Utils::setProgramDefaults();

	/* Only noted: the last locale belongs to the programs that clear the
	 * list cache with it, so a change stays visible to them. */
	Contents::Utils::checkLastLocale([](const char *stored, const char *current) {
		TNP_LOGI("Language changed %s -> %s", stored, current);
	});

	// The handle is kept because onTerminate needs it to remove the handler again.
	ui_app_add_event_handler(&languageHandler, APP_EVENT_LANGUAGE_CHANGED, __onLanguageChanbedCb, this);

	/* The pop-up layouts and button styles. */
	Contents::Utils::startOneScreenProgram(this, "edje/tunelox.edj", &colorTable, &fontTable);

	TNP_LOGI("APP_CREATE_END");
	return true;
}

void TnPopupApp::onTerminate()
{
	TNP_LOGI("APP TERMINATE");
	Contents::Utils::removeFocusEvents();
	if (languageHandler) {
		ui_app_remove_event_handler(languageHandler);
		languageHandler = nullptr;
	}
	Contents::Utils::deleteThemeTables(&colorTable, &fontTable);
}

void TnPopupApp::onPause()
{
	TNP_LOGI("APP PAUSED");
	post(EVENT_APP_PAUSE);
}

void TnPopupApp::onResume()
{
	TNP_LOGI("APP RESUMED");
	post(EVENT_APP_RESUME);
}

void TnPopupApp::onAppControl(app_control_h appControl, bool firstLaunch)
{
	app_assist::WWindowController *win = getWindowController();
	// Without a window there is no place for a pop-up, so the launch is dropped before its caller
	// is read, and neither the base class nor the listeners hear of it.
	if (!win || !win->getEvasObj()) {
		TNP_LOGE("INVALID PARAM RETURN");
		return;
	}
	char *caller = nullptr;
	// The result is not checked: when the platform gives no caller, the pointer stays null and
	// isTrustedCaller(nullptr) refuses the launch.
	app_control_get_caller(appControl, &caller);
	bool trusted = isTrustedCaller(caller);
	if (!trusted) {
		TNP_LOGE("launch from %s refused", caller ? caller : "(unknown)");
		free(caller);
		// A refused first launch has pushed no view, so the program would go on running with
		// nothing to show. A refused later launch leaves the present pop-up alone.
		if (firstLaunch)
			ui_app_exit();
		return;
	}
	free(caller);

	// These values stand when the launch has no "playview"; the error number stays -1 for each
	// kind but the play-failed one.
	int kind = TN_POPUP_UPGRADE;
	int errorNumber = -1;
	char *playview = nullptr;
	if (app_control_get_extra_data(appControl, "playview", &playview) == APP_CONTROL_ERROR_NONE && playview) {
		Contents::ViewMgr::getInstance()->popToFirst();
		kind = TnpRules::kindOf(playview);
		switch (kind) {
		case TN_POPUP_BT_CONNECT_POPUP:
			TNP_LOGI("Any sound route is not available. It will be shown bt popup.");
			TNP_LOGI("isUpgrade = false.");
			break;
		case TN_POPUP_SOUND_POLICY_ERROR_POPUP:
			TNP_LOGI("Sound policy error. Show error popup.");
			TNP_LOGI("isUpgrade = false.");
			break;
		case TN_POPUP_PLAY_FAILED_ERROR_POPUP: {
			TNP_LOGI("play error. Show error popup.");
			char *errorType = nullptr;
			// A missing "errorType" leaves the pointer null, which errorNumberOf turns into -1 and
			// free accepts.
			if (app_control_get_extra_data(appControl, "errorType", &errorType) == APP_CONTROL_ERROR_NONE &&
			    errorType)
				TNP_LOGI("app_control_get_extra_data get.[%s]", errorType);
			errorNumber = TnpRules::errorNumberOf(errorType);
			free(errorType);
			TNP_LOGI("errorCode [%d].", errorNumber);
			break;
		}
		default:
			break;
		}
	}
	free(playview);

	// Kind and error number reach the screen only on the first launch. With the headset offer up,
	// a launch for play error "7" is read and logged, but the offer stays.
	if (firstLaunch)
		Contents::ViewMgr::getInstance()->push(new TnPopupView(kind, errorNumber), "TnPopupView", nullptr);
	WApp::onAppControl(appControl, firstLaunch);
	post(EVENT_APP_CONTROL_INVOKED);
}

void TnPopupApp::__onLanguageChanbedCb(app_event_info_h, void *)
{
	TNP_LOGI("language changed");
	post(EVENT_LANGUAGE_CHANGED);
	Contents::Utils::applySystemLanguage(false);
}
