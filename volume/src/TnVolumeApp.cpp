/* The volume program's start-up, life cycle and platform handlers. */
#include "TnVolumeApp.h"

#include "TnPlayCore.h"
#include "TnVolumeView.h"
#include "TnvLog.h"

#include <EventMessage.h>
#include <ItemCore.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <WWindowController.h>

#include <Ecore_Input.h>
#include <app_common.h>
#include <tqc-client-state.h>
#include <tqc-client.h>

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Brings the program up and down and turns platform callbacks into dispatcher events: volume, mode
// and language changes, pause, resume and launch requests each end in a post() that the screen can
// react to. onCreate sets up the client library, the theme tables and the handlers that
// onTerminate releases, and the first onAppControl pushes the screen. A pause arms a one-shot
// timer that exits the program; a resume cancels it.
const double kExitSeconds = 60.0;

} // namespace

TnVolumeApp::TnVolumeApp() {}

TnVolumeApp::~TnVolumeApp()
{
	app_assist::WUiTimer::destroy(exitTimer);
}

double TnVolumeApp::exitPeriod()
{
#ifdef TN_TEST_HOOKS
	const char *ms = getenv("TN_TEST_VOLUME_EXIT_MS");
	// atoi gives 0 for text that is not a number, so an empty, non-numeric or negative value falls
	// through to the 60 s default, while 1500 gives 1.5 s.
	if (ms && *ms && atoi(ms) > 0)
		return atoi(ms) / 1000.0;
#endif
	return kExitSeconds;
}

bool TnVolumeApp::onCreate()
{
	Contents::Utils::setProgramDefaults();

	tqc_client_init();
	// Read before the callback is set, so that __onModeChangedCb has a value to compare the first
	// report with.
	mode = tn_client_get_mode();
	tqc_client_set_mode_change_callback(__onModeChangedCb, this);

	// Covers a language change between two runs, and stores the new locale for the next start to
	// compare with; the handler added below covers a change during this run.
	Contents::Utils::checkLastLocale([](const char *stored, const char *current) {
		TNV_LOGI("Language changed %s -> %s", stored, current);
		ItemCore::getInstance()->removeCachedFiles();
		Contents::Utils::setLastLocale(current);
	});

	ui_app_add_event_handler(&languageHandler, APP_EVENT_LANGUAGE_CHANGED, __onLanguageChanbedCb, this);

	/* The screen's button style lives with its layout. */
	Contents::Utils::startOneScreenProgram(this, "edje/tunelox.edj", &colorTable, &fontTable);

	keyDownHandler = ecore_event_handler_add(ECORE_EVENT_KEY_DOWN, __volumeEventKeyDownCb, this);
	keyUpHandler = ecore_event_handler_add(ECORE_EVENT_KEY_UP, __volumeEventKeyUpCb, this);
	sound_manager_set_volume_changed_cb(__onVolumeChangedCb, this);

	TnPlayCore::getInstance()->init();
	TNV_LOGI("APP_CREATE_END");
	return true;
}

void TnVolumeApp::onTerminate()
{
	TNV_LOGI("APP TERMINATE");
	app_assist::WUiTimer::destroy(exitTimer);
	TnPlayCore::getInstance()->deinit();
	Contents::Utils::removeFocusEvents();
	if (keyDownHandler) {
		ecore_event_handler_del(keyDownHandler);
		keyDownHandler = nullptr;
	}
	if (keyUpHandler) {
		ecore_event_handler_del(keyUpHandler);
		keyUpHandler = nullptr;
	}
	if (languageHandler) {
		ui_app_remove_event_handler(languageHandler);
		languageHandler = nullptr;
	}
	Contents::Utils::deleteThemeTables(&colorTable, &fontTable);
	sound_manager_unset_volume_changed_cb();
	tqc_client_deinit();
}

void TnVolumeApp::onPause()
{
	TNV_LOGI("APP PAUSED");
	tn_svc_client_set_event_subscription(false);
	post(EVENT_APP_PAUSE);
	__startExitTimer();
}

void TnVolumeApp::onResume()
{
	TNV_LOGI("APP RESUMED");
	tn_svc_client_set_event_subscription(true);
	// Without this, the timer armed by the last pause would end the program while it is in use
	// again.
	app_assist::WUiTimer::destroy(exitTimer);
	post(EVENT_APP_RESUME);
}

void TnVolumeApp::onAppControl(app_control_h appControl, bool firstLaunch)
{
	app_assist::WWindowController *win = getWindowController();
	if (!win || !win->getEvasObj()) {
		TNV_LOGE("INVALID PARAM RETURN");
		return;
	}
	// The screen stays pushed for later launches; pushing again would stack a second one on it.
	if (firstLaunch)
		Contents::ViewMgr::getInstance()->push(new TnVolumeView(), "TnVolumeView", nullptr);
	WApp::onAppControl(appControl, firstLaunch);
	post(EVENT_APP_CONTROL_INVOKED);
}

void TnVolumeApp::__startExitTimer()
{
	// Keeps one timer at a time, so after two pauses in a row the period counts from the later
	// one.
	app_assist::WUiTimer::destroy(exitTimer);
	exitTimer = app_assist::WUiTimer::addTimer(
		exitPeriod(),
		[](void *) -> Eina_Bool {
			TNV_LOGI("exit timer tirggered");
			ui_app_exit();
			return EINA_FALSE;
		},
		this, Contents::Utils::getMainWindow());
}

void TnVolumeApp::__onVolumeChangedCb(sound_type_e type, unsigned int volume, void *userData)
{
	if (!userData) {
		TNV_LOGE("INVALID PARAM RETURN");
		return;
	}
	// The platform reports every sound type here; only a media change is posted.
	if (type != SOUND_TYPE_MEDIA)
		return;
	TNV_LOGI("volume : %d", (int)volume);
	post(EVENT_VOLUME_CHANGED);
}

Eina_Bool TnVolumeApp::__volumeEventKeyDownCb(void *, int, void *event)
{
	Ecore_Event_Key *ev = static_cast<Ecore_Event_Key *>(event);
	if (!ev) {
		TNV_LOGE("INVALID PARM RETURN VAL: 0x%x", 1);
		return ECORE_CALLBACK_PASS_ON;
	}
	TNV_LOGI("key down [%s]", ev->keyname ? ev->keyname : "");
	return ECORE_CALLBACK_PASS_ON;
}

Eina_Bool TnVolumeApp::__volumeEventKeyUpCb(void *, int, void *event)
{
	Ecore_Event_Key *ev = static_cast<Ecore_Event_Key *>(event);
	if (!ev) {
		TNV_LOGE("INVALID PARM RETURN VAL: 0x%x", 1);
		return ECORE_CALLBACK_PASS_ON;
	}
	TNV_LOGI("key up [%s]", ev->keyname ? ev->keyname : "");
	return ECORE_CALLBACK_PASS_ON;
}

void TnVolumeApp::__onModeChangedCb(int mode, void *userData)
{
	TnVolumeApp *self = static_cast<TnVolumeApp *>(userData);
	/* The service rewrites the mode as it starts: only a real change
	 * ends the screen. */
	if (self && mode == self->mode)
		return;
	// Stored before the post, so a repeat of the same mode stops at the check above: with 0
	// stored, the reports 0, 1, 1 post one event.
	if (self)
		self->mode = mode;
	post(EVENT_MODE_CHANGED);
}

void TnVolumeApp::__onLanguageChanbedCb(app_event_info_h, void *)
{
	TNV_LOGI("language changed");
	ItemCore::getInstance()->removeCachedFiles();
	post(EVENT_LANGUAGE_CHANGED);
	Contents::Utils::applySystemLanguage(true);
}
