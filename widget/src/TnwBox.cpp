/*
 * Manages what the widget's instances share, using a count of boxes and a few static handles. The
 * first TnwBoxCreate() runs the set-up, and later ones only add a view to their window.
 * TnwBoxUpdate() starts the service client on the first resume, then switches the event
 * subscription and tells the views through the dispatcher. The TnwBoxDestroy() that brings the
 * count to zero releases the handles and resets the flags, so a later create starts afresh.
 */
#include "TnwBox.h"
#include "TnPlayCore.h"
#include "TnwLog.h"
#include "TnwView.h"

#include <EventDispatcher.h>
#include <ItemCore.h>
#include <Utils.h>
#include <app_common.h>
#include <system_settings.h>
#include <tqc-client.h>
#include <ui_extension_public.h>
#include <widget_app.h>

#include <Elementary.h>
#include <libintl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#define TNW_DYNAMIC_BOX_KEY "__@DynamicBoxInstance"

static bool s_boxPaused = true;
static bool s_clientInitialised;
static uxt_theme_color_table *s_colorTable;
static uxt_theme_font_table *s_fontTable;
static app_event_handler_h s_languageHandler;
/* Boxes alive: the shared set-up is made for the first, released with the
 * last, so one instance going away leaves the others working. */
static int s_boxCount;

static void _tnw_box_mode_changed_cb(int, void *)
{
	EventDispatcher::getInstance()->dispatch(EventMessage(EVENT_MODE_CHANGED, nullptr));
}

static void _tnw_box_language_changed_cb(app_event_info_h info, void *)
{
	TNW_LOGI("language changed");
	char *language = nullptr;
	app_event_get_language(info, &language);
	if (language) {
		// The new language and the emptied cache come before the dispatch, so that listeners
		// rebuilding their texts do not pick up old ones.
		elm_language_set(language);
		free(language);
	}
	ItemCore::getInstance()->removeCachedFiles();
	EventDispatcher::getInstance()->dispatch(EventMessage(EVENT_LANGUAGE_CHANGED, nullptr));
}

static void _tnw_box_check_locale()
{
	char *language = nullptr;
	system_settings_get_value_string(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, &language);
	char *lastLocale = Contents::Utils::getLastLocale();
	// Catches a language change that happened while no handler was registered. With "en_US" stored
	// and "ko_KR" set now, the cached files are removed and "ko_KR" is stored; if either string is
	// null, nothing changes.
	if (lastLocale && language && strcmp(lastLocale, language) != 0) {
		TNW_LOGI("Language changed %s -> %s", lastLocale, language);
		ItemCore::getInstance()->removeCachedFiles();
		Contents::Utils::setLastLocale(language);
	}
	free(lastLocale);
	free(language);
}

static void _tnw_box_bind_text_domain()
{
	char *localePath = Contents::Utils::appResourceManagerGetPath("locale");
	if (!localePath) {
		TNW_LOGE("localPath null");
		return;
	}
	/* Without catalogues in the package the host's binding stays. */
	struct stat st;
	if (stat(localePath, &st) == 0 && S_ISDIR(st.st_mode))
		bindtextdomain("w-tunelox", localePath);
	free(localePath);
}

static void _tnw_box_load_tables()
{
	uxt_theme_set_changeable_enabled(1);
	char *shared = app_get_shared_resource_path();
	if (!shared) {
		TNW_LOGE("* Critical * sharedResPath is nullptr");
		return;
	}
	// The parts are joined without a separator, so the shared path has to end in a slash. The
	// strings are copies, which lets shared be freed before they are used.
	std::string colorPath = std::string(shared) + "tables/TnChangeableColorInfo.xml";
	std::string fontPath = std::string(shared) + "tables/TnChangeableFontInfo.xml";
	free(shared);
	s_colorTable = uxt_theme_load_color_table(colorPath.c_str());
	// A table that fails to load leaves its pointer null: the other is still tried, and
	// TnwBoxDestroy() skips the missing one.
	if (s_colorTable)
		uxt_theme_set_color_table(s_colorTable);
	else
		TNW_LOGE("* Critical * [ERR] color table create fail %s ", colorPath.c_str());
	s_fontTable = uxt_theme_add_font_table(fontPath.c_str());
	if (s_fontTable)
		uxt_theme_set_font_table(s_fontTable);
	else
		TNW_LOGE("* Critical * [ERR] font table create fail = %s", fontPath.c_str());
}

/* What every instance shares, made once. */
static void _tnw_box_setup()
{
	char *res = app_get_resource_path();
	if (res) {
		std::string fonts = std::string(res) + "/font";
		evas_font_path_global_append(fonts.c_str());
		free(res);
	}
	_tnw_box_check_locale();
	widget_app_add_event_handler(&s_languageHandler, APP_EVENT_LANGUAGE_CHANGED, _tnw_box_language_changed_cb,
				     nullptr);
	char *themePath = Contents::Utils::appResourceManagerGetPath("edje/tn-custom-theme.edj");
	if (!themePath)
		TNW_LOGE("themePath null");
	else
		elm_theme_extension_add(nullptr, themePath);
	free(themePath);
	_tnw_box_bind_text_domain();
	_tnw_box_load_tables();
	TnPlayCore::getInstance()->init();
}

Evas_Object *TnwBoxCreate(Evas_Object *window)
{
	TNW_LOGI("create box");
	// The count goes up even if the view then fails. The instance is kept in that case and its
	// destroy calls TnwBoxDestroy(), which balances it. With two instances it runs 0, 1, 2, and
	// only the first step does the set-up.
	if (s_boxCount++ == 0)
		_tnw_box_setup();
	TnwView *view = new TnwView();
	if (!view->create(window, nullptr)) {
		/* The view was never made: nothing deletes it but us. */
		delete view;
		return nullptr;
	}
	Evas_Object *obj = view->getEvasObj();
	evas_object_data_set(obj, TNW_DYNAMIC_BOX_KEY, view);
	return obj;
}

void TnwBoxUpdate(bool paused)
{
	TNW_LOGI("pause %d", paused);
	// Stored before any dispatch, so a listener that asks TnwBoxIsPaused() gets the new state.
	s_boxPaused = paused;
	if (!paused) {
		if (!s_clientInitialised) {
			TNW_LOGI("init service client");
			tqc_client_init();
			tqc_client_set_mode_change_callback(_tnw_box_mode_changed_cb, nullptr);
			s_clientInitialised = true;
		}
		tn_svc_client_set_event_subscription(true);
		EventDispatcher::getInstance()->dispatch(EventMessage(EVENT_APP_RESUME, nullptr));
		return;
	}
	// A pause before the first resume, such as an update of a newly made instance, has no client
	// to unsubscribe and sends no event.
	if (!s_clientInitialised)
		return;
	tn_svc_client_set_event_subscription(false);
	EventDispatcher::getInstance()->dispatch(EventMessage(EVENT_APP_PAUSE, nullptr));
	// Stopping the client here also clears the flag, so the next resume initialises it and sets
	// the mode callback again.
	if (!tqc_client_is_service_running()) {
		TNW_LOGI("service not running");
		tqc_client_deinit();
		s_clientInitialised = false;
	}
}

void TnwBoxDestroy()
{
	// The zero test keeps a surplus call from taking the count negative. With two boxes the first
	// call goes from 2 to 1 and returns; the second reaches 0 and releases everything.
	if (s_boxCount == 0 || --s_boxCount > 0)
		return;
	tn_svc_client_set_event_subscription(false);
	TnPlayCore::getInstance()->deinit();
	if (s_languageHandler) {
		widget_app_remove_event_handler(s_languageHandler);
		s_languageHandler = nullptr;
	}
	if (s_colorTable) {
		uxt_theme_delete_color_table(s_colorTable);
		s_colorTable = nullptr;
	}
	if (s_fontTable) {
		uxt_theme_delete_font_table(s_fontTable);
		s_fontTable = nullptr;
	}
	tqc_client_deinit();
	s_clientInitialised = false;
	s_boxPaused = true;
}

bool TnwBoxIsPaused()
{
	return s_boxPaused;
}
