/* The volume program's start-up, life cycle and platform handlers. */
#include "TnVolumeApp.h"

#include "TnPlayCore.h"
#include "TnVolumeView.h"
#include "TnvLog.h"

#include <EventDispatcher.h>
#include <EventMessage.h>
#include <ItemCore.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <WWindowController.h>

#include <Ecore_Input.h>
#include <app_common.h>
#include <system_settings.h>
#include <tqc-client-state.h>
#include <tqc-client.h>

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

const double kExitSeconds = 60.0;

void post(int id, void *data = nullptr)
{
	EventDispatcher::getInstance()->dispatch(EventMessage(id, data));
}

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
	if (ms && *ms && atoi(ms) > 0)
		return atoi(ms) / 1000.0;
#endif
	return kExitSeconds;
}

bool TnVolumeApp::onCreate()
{
	Contents::Utils::setProgramDefaults();

	tqc_client_init();
	mode = tn_client_get_mode();
	tqc_client_set_mode_change_callback(__onModeChangedCb, this);

	char *language = nullptr;
	system_settings_get_value_string(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, &language);
	char *lastLocale = Contents::Utils::getLastLocale();
	if (lastLocale && language && strcmp(lastLocale, language) != 0) {
		TNV_LOGI("Language changed %s -> %s", lastLocale, language);
		ItemCore::getInstance()->removeCachedFiles();
		Contents::Utils::setLastLocale(language);
	}
	free(lastLocale);
	free(language);

	ui_app_add_event_handler(&languageHandler, APP_EVENT_LANGUAGE_CHANGED, __onLanguageChanbedCb, this);

	Contents::Utils::addThemeExtension("edje/tn-custom-theme.edj");
	/* The screen's button style lives with its layout. */
	Contents::Utils::addThemeExtension("edje/tunelox.edj");

	Contents::Utils::bindTextDomain();

	app_assist::WWindowController *win = new app_assist::WWindowController("tunelox", ELM_WIN_DIALOG_BASIC);
	attachWindowController(win);
	Contents::RotaryManager::getInstance()->init(win->getBaseLayoutEvasObj());

	Contents::Utils::setThemeExtension(&colorTable, &fontTable);

	Contents::ViewMgr *viewMgr = Contents::ViewMgr::getInstance();
	viewMgr->setNaviItemStyle("empty");
	viewMgr->setOnLastItemPop([](bool *popOut) {
		*popOut = false;
		elm_win_lower(Contents::Utils::getMainWindow());
	});
	win->attachBaseViewController(viewMgr);

	Evas_Object *winObj = win->getEvasObj();
	Contents::Utils::setupMainWindow(winObj);

	evas_object_smart_callback_add(winObj, "focus,in", __onFocusInCb, this);
	evas_object_smart_callback_add(winObj, "focus,out", __onFocusOutCb, this);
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
	Evas_Object *winObj = Contents::Utils::getMainWindow();
	if (winObj) {
		evas_object_smart_callback_del(winObj, "focus,in", __onFocusInCb);
		evas_object_smart_callback_del(winObj, "focus,out", __onFocusOutCb);
	}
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
	if (colorTable) {
		uxt_theme_delete_color_table(colorTable);
		colorTable = nullptr;
	}
	if (fontTable) {
		uxt_theme_delete_font_table(fontTable);
		fontTable = nullptr;
	}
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
	if (firstLaunch)
		Contents::ViewMgr::getInstance()->push(new TnVolumeView(), "TnVolumeView", nullptr);
	WApp::onAppControl(appControl, firstLaunch);
	post(EVENT_APP_CONTROL_INVOKED);
}

void TnVolumeApp::__startExitTimer()
{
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

void TnVolumeApp::__onFocusInCb(void *, Evas_Object *, void *info)
{
	post(EVENT_ECORE_WIN_FOCUS_IN, info);
}

void TnVolumeApp::__onFocusOutCb(void *, Evas_Object *, void *info)
{
	post(EVENT_ECORE_WIN_FOCUS_OUT, info);
}

void TnVolumeApp::__onModeChangedCb(int mode, void *userData)
{
	TnVolumeApp *self = static_cast<TnVolumeApp *>(userData);
	/* The service rewrites the mode as it starts: only a real change
	 * ends the screen. */
	if (self && mode == self->mode)
		return;
	if (self)
		self->mode = mode;
	post(EVENT_MODE_CHANGED);
}

void TnVolumeApp::__onLanguageChanbedCb(app_event_info_h, void *)
{
	TNV_LOGI("language changed");
	ItemCore::getInstance()->removeCachedFiles();
	post(EVENT_LANGUAGE_CHANGED);
	char *language = nullptr;
	system_settings_get_value_string(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, &language);
	if (language) {
		elm_language_set(language);
		Contents::Utils::setLastLocale(language);
	}
	free(language);
}
