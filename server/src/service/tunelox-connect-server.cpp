/* The service program w-tunelox.server: its start-up, its stop and its
 * app-control entry. */
#include "tunelox-connect-server.h"

#include "../tn-iap-controller.h"
#include "../tn-request-manager.h"
#include "../tn-server-log.h"
#include "../tns-avrcp.h"
#include "../tns-playback-info.h"
#include "../tns-state-manager.h"
#include "../tns-sync-manager.h"
#include "../tns-system-core.h"
#include "../voxla/tns-voxla-manager.h"
#include "tn-exit-manager.h"
#include "tncs-manager-sound.h"
#include "tncs-manager.h"
#include "tncs-message-manager.h"
#include "tncs-published.h"
#include "tncs-util.h"

#include <app_control.h>
#include <app_preference.h>
#include <service_app.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-common-utils.h>
#include <tunelox-feature.h>

#include <tn-library-path-helper.h>

#include <glib.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#define TCS_PREF_VERSION_KEY "app_prerence_version"
// Compared with the stored number at start; any other value, or none, runs the preference
// migration.
#define TCS_PREF_VERSION 1
#define TCS_PACKAGE_VERSION_KEY "package_version"
#define TCS_MEDIA_CONTROL_OPERATION "http://tizen.org/appcontrol/operation/media_control"

typedef struct {
	int major;
	int minor;
	int patch;
} tcs_version_s;

// Allocated by app_get_version, freed at terminate; NULL when it could not be read.
static char *tcs_app_version;
static app_event_handler_h tcs_event_handlers[4];

const char *tcs_app_get_version(void)
{
	return tcs_app_version ? tcs_app_version : "";
}

static void _tcs_app_check_capability(void)
{
	bool ios = tqc_common_is_ios_connected();
	bool only_standalone = tqc_common_is_only_standalone();
	TNS_LOGI("ios[%d] only standalone[%d] host platform[%d]", ios, only_standalone,
		 tqc_common_host_platform_version());
	// Overrides whatever mode was stored. Event 0: a retry of this write broadcasts nothing.
	if (ios || only_standalone)
		tncs_published_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE, 0, 0);
}

/* false when the text cannot be split; missing parts are 0. */
static bool _tcs_parse_version(const char *text, tcs_version_s *v)
{
	memset(v, 0, sizeof(*v));
	if (!text || !*text)
		return false;
	gchar **parts = g_strsplit(text, ".", 3);
	if (!parts || !parts[0]) {
		g_strfreev(parts);
		return false;
	}
	int *fields[3] = {&v->major, &v->minor, &v->patch};
	for (int i = 0; i < 3 && parts[i]; i++)
		*fields[i] = atoi(parts[i]);
	g_strfreev(parts);
	return true;
}

static void _tcs_move_old_offline_files(void)
{
	char *old_dir = tn_lib_path_get_old_offline_cache_dir();
	char *new_dir = tn_lib_path_get_xeng_offline_cache();
	struct stat st;
	if (old_dir && new_dir && stat(old_dir, &st) == 0) {
		int moved = tncs_util_mv_dir_files(old_dir, new_dir);
		if (moved > 0)
			TNS_LOGI("moved offline files [%d]", moved);
	}
	free(old_dir);
	free(new_dir);
}

// Two independent steps: the preference layout, marked by TCS_PREF_VERSION, then the files a
// former package version left, marked by the stored package version. Each writes its mark last, so
// a start cut short repeats the step.
static void _tcs_app_version_migration(void)
{
	int pref_version = 0;
	if (preference_get_int(TCS_PREF_VERSION_KEY, &pref_version) != PREFERENCE_ERROR_NONE ||
	    pref_version != TCS_PREF_VERSION) {
		int mode = 0;
		// Mode 0 stands for none stored and is left alone. The capability check ran before this,
		// so a host it forced to standalone normally takes the first branch.
		if (preference_get_int(TQC_PREF_MODE, &mode) != PREFERENCE_ERROR_NONE)
			mode = 0;
		// Both branches end in standalone; they differ in cellular playing, which is turned on for
		// a standalone device with a cellular state and off for one that had another mode.
		if (mode == TN_CLIENT_MODE_STANDALONE) {
			if (tn_client_get_celluar_state())
				tn_client_set_cellular_playing_allowed(1);
			tncs_published_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE, 0, 0);
		} else if (mode != 0) {
			tn_client_set_cellular_playing_allowed(0);
			tncs_published_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE, 0, 0);
		}
		preference_set_int(TCS_PREF_VERSION_KEY, TCS_PREF_VERSION);
		TNS_LOGI("preference migrated: mode [0x%x]", mode);
	}

	char *stored = NULL;
	if (preference_get_string(TCS_PACKAGE_VERSION_KEY, &stored) != PREFERENCE_ERROR_NONE) {
		free(stored);
		stored = NULL;
	}
	// Without a version of its own, or with the same one as last time, there is no upgrade. A
	// missing stored version goes on.
	if (!tcs_app_version || !*tcs_app_version || (stored && strcmp(stored, tcs_app_version) == 0)) {
		free(stored);
		return;
	}
	tcs_version_s old;
	// A NULL stored fails to parse, which turns on both clear and move.
	bool parsed = _tcs_parse_version(stored, &old);
	// True below 1.1.32: 1.0.40 and 1.1.31 clear, 1.1.32 and 1.2.0 do not.
	bool clear = !parsed || old.major < 1 || (old.major == 1 && old.minor < 1) ||
		     (old.major == 1 && old.minor == 1 && old.patch < 32);
	/* Each part compared by itself, as the old layout's versions were. */
	bool move = !parsed || (old.major < 2 && old.minor <= 2 && old.patch <= 6);
	// From 1.2.6 this logs clear 0 and move 1, from 1.0.3 both 1, from 2.0.0 both 0.
	TNS_LOGI("package upgrade [%s] -> [%s] clear[%d] move[%d]", stored ? stored : "(none)", tcs_app_version,
		 clear, move);
	/* The old offline folder lies inside the cache: move it out before the
	 * cache is cleared, or the downloads are lost. */
	if (move)
		_tcs_move_old_offline_files();
	if (clear)
		tncs_util_clear_cache_dir();
	preference_set_string(TCS_PACKAGE_VERSION_KEY, tcs_app_version);
	free(stored);
}

/* The modules in the order they start; they stop in another order below.
 * Results are not looked at: a module that could not start logs why and
 * the service runs without it. */
typedef struct {
	const char *name;
	// Plain function pointer: the lambdas below capture nothing, and their braces drop the
	// callee's result.
	void (*run)(void);
} tcs_step_s;

static const tcs_step_s tcs_create_steps[] = {
	{"AVRCP", [] { tns_avrcp_start(); }},
	{"playback info", [] { tns_playback_info_init(); }},
	{"free user", [] { tncs_published_set_int(TQC_PREF_IS_FREE_USER, 0, 0, 0); }},
	{"sound", [] { tncs_mgr_control_sound_init(); }},
	{"message port", [] { tncs_msg_mgr_init(); }},
	{"exit timer", [] { tn_exit_mgr_timer_init(); }},
	{"system watchers", [] { tns_system_core_init(); }},
	{"state manager", [] { tns_state_mgr_init(); }},
	{"engine manager", [] { tncs_mgr_init(); }},
	{"companion controller", [] { tn_iap_controller_init(); }},
	{"request manager", [] { tn_request_mgr_init(); }},
	{"sync policy", [] { tns_sync_mgr_init(); }},
	{"voice assistant", [] { tns_voxla_init(); }},
};

// Nothing ties this table to the one above: a module added there needs its stop entered here by
// hand. "free user" has none, as it only publishes a value.
static const tcs_step_s tcs_terminate_steps[] = {
	{"playback info", [] { tns_playback_info_deinit(); }},
	{"AVRCP", [] { tns_avrcp_stop(); }},
	{"sound", [] { tncs_mgr_control_sound_deinit(); }},
	{"exit timer", [] { tn_exit_mgr_timer_deinit(); }},
	{"message port", [] { tncs_msg_mgr_deinit(); }},
	{"engine manager", [] { tncs_mgr_deinit(); }},
	{"state manager", [] { tns_state_mgr_deinit(); }},
	{"companion controller", [] { tn_iap_controller_deinit(); }},
	{"request manager", [] { tn_request_mgr_deinit(); }},
	{"sync policy", [] { tns_sync_mgr_deinit(); }},
	{"system watchers", [] { tns_system_core_deinit(); }},
	{"voice assistant", [] { tns_voxla_deinit(); }},
};

static bool _tcs_app_create(void *)
{
	// Read first: the migration compares it with the stored version.
	if (app_get_version(&tcs_app_version) != APP_ERROR_NONE)
		tcs_app_version = NULL;
	TNS_LOGI("CREATE version [%s]", tcs_app_get_version());

	/* Before the first key is published. */
	tncs_published_init();
	// Before the steps, so the modules start with the mode and files already settled.
	_tcs_app_check_capability();
	_tcs_app_version_migration();

	for (const tcs_step_s &step : tcs_create_steps) {
		TNS_LOGI("start [%s]", step.name);
		step.run();
	}
	return true;
}

static void _tcs_app_terminate(void *)
{
	TNS_LOGI("TERMINATE");
	for (const tcs_step_s &step : tcs_terminate_steps) {
		TNS_LOGI("stop [%s]", step.name);
		step.run();
	}
	// After the steps, so a value published while a module stops is still handled; the util module
	// goes next and drops a retry queued from the main thread.
	tncs_published_deinit();
	tncs_util_deinit();
	// Freed last, so tcs_app_get_version still answers during the steps.
	free(tcs_app_version);
	tcs_app_version = NULL;
}

static void _tcs_app_control(app_control_h app_control, void *)
{
	char *operation = NULL;
	char *error_code = NULL;
	// The result is not looked at: on failure operation stays NULL.
	app_control_get_operation(app_control, &operation);
	TNS_LOGI("operation [%s]", operation ? operation : "(none)");
	if (operation && strcmp(operation, TCS_MEDIA_CONTROL_OPERATION) == 0)
		TNS_LOGI("media control operation");
	free(operation);
	// Without the extra nothing is launched; a media control request is only logged and takes the
	// same path.
	if (app_control_get_extra_data(app_control, "error_code", &error_code) != APP_CONTROL_ERROR_NONE ||
	    !error_code)
		return;
	TNS_LOGI("error_code [%s]", error_code);
	// The codes are compared as text: these three ask for the Login view, any other text sends the
	// playview extra instead.
	if (strcmp(error_code, "3") == 0 || strcmp(error_code, "13") == 0 || strcmp(error_code, "14") == 0)
		tncs_util_launch_main_app("launch_view", "Login");
	else
		tncs_util_launch_main_app("playview", "show");
	free(error_code);
}

// This handler and the three after it only log.
static void _tcs_app_low_battery(app_event_info_h, void *)
{
	TNS_LOGI("low battery");
}

static void _tcs_app_low_memory(app_event_info_h, void *)
{
	TNS_LOGI("low memory");
}

static void _tcs_app_lang_changed(app_event_info_h, void *)
{
	TNS_LOGI("language changed");
}

static void _tcs_app_region_changed(app_event_info_h, void *)
{
	TNS_LOGI("region format changed");
}

int main(int argc, char *argv[])
{
	TNS_LOGI("MAIN");
	// Filled by position: create, terminate, app control.
	service_app_lifecycle_callback_s cb = {_tcs_app_create, _tcs_app_terminate, _tcs_app_control};
	// Registered before service_app_main, which runs the main loop and returns only when the
	// service ends.
	service_app_add_event_handler(&tcs_event_handlers[0], APP_EVENT_LOW_BATTERY, _tcs_app_low_battery, NULL);
	service_app_add_event_handler(&tcs_event_handlers[1], APP_EVENT_LOW_MEMORY, _tcs_app_low_memory, NULL);
	service_app_add_event_handler(&tcs_event_handlers[2], APP_EVENT_LANGUAGE_CHANGED, _tcs_app_lang_changed,
				      NULL);
	service_app_add_event_handler(&tcs_event_handlers[3], APP_EVENT_REGION_FORMAT_CHANGED,
				      _tcs_app_region_changed, NULL);
	return service_app_main(argc, argv, &cb, NULL);
}
