#include "tns-sync-manager.h"

#include "service/tn-exit-manager.h"
#include "service/tncs-connection-manager.h"
#include "service/tncs-manager-playback.h"
#include "service/tncs-manager.h"
#include "service/tncs-util.h"
#include "tn-request-manager.h"
#include "tn-server-log.h"
#include "tn-signal.h"
#include "tns-playback-info.h"
#include "tns-system-core.h"

#include <tqc-client-state.h>
#include <tqc-client.h>
#include <tqc-common-utils.h>
#include <tunelox-feature.h>

#include <Ecore.h>
#include <glib.h>

#include <stdint.h>
#include <stdlib.h>

#define TNS_SYNC_MIN_STORAGE 5242880ULL          /* 5 MiB */
#define TNS_SYNC_MIN_BATTERY 20
#define TNS_SYNC_UNCHECKED_CACHE_LIMIT 104857600ULL /* 100 MiB */
#define TNS_SYNC_CHARGING_DELAY_SEC 30.0
#define TNS_SYNC_DISPLAY_OFF 2
#define TNS_SYNC_DISPLAY_NORMAL 0

/* Module state: main loop only. */
static Ecore_Timer *sync_charging_delay_timer;
static int sync_prev_battery;
static unsigned int sync_charging_signal;
static unsigned int sync_battery_signal;
static unsigned int sync_display_signal;

/* Test builds may shorten the delay, never the product. */
static double _tns_sync_mgr_delay_sec(void)
{
#ifdef TN_TEST_HOOKS
	const char *ms = getenv("TN_TEST_SYNC_DELAY_MS");
	if (ms && *ms && atoi(ms) > 0)
		return atoi(ms) / 1000.0;
#endif
	return TNS_SYNC_CHARGING_DELAY_SEC;
}

static bool _tns_sync_mgr_is_auto_sync_available(void)
{
	if (!tn_client_get_auto_sync_enabled()) {
		TNS_LOGI("auto sync setting disabled");
		return false;
	}
	/* 64-bit: a free size above 4 GiB must not wrap to a small one. */
	uint64_t storage = tqc_common_get_avaialbe_storage_size();
	if (storage < TNS_SYNC_MIN_STORAGE) {
		TNS_LOGI("low storage size [%llu]", (unsigned long long)storage);
		return false;
	}
	bool charger = tns_system_core_get_charger_connected();
	int battery = tns_system_core_get_battery_capacity();
	bool wifi = tncs_connection_mgr_is_wifi_connected();
	int display = tns_system_core_get_display_state();
	TNS_LOGI("charger [%d] battery [%d] wifi [%d] display [%d]", charger ? 1 : 0, battery, wifi ? 1 : 0, display);
	bool available = charger && battery >= TNS_SYNC_MIN_BATTERY && wifi && display == TNS_SYNC_DISPLAY_OFF;
	TNS_LOGI("auto sync available [%d]", available ? 1 : 0);
	return available;
}

static bool _tns_sync_mgr_is_charging_with_auto_sync(void)
{
	return tn_exit_mgr_get_status(TN_EXIT_ITEM_CHARGING) == 1 && tn_client_get_auto_sync_enabled();
}

static Eina_Bool _tns_sync_mgr_charging_delay_timer_cb(void *)
{
	sync_charging_delay_timer = NULL;
	if (_tns_sync_mgr_is_auto_sync_available()) {
		if (!tncs_mgr_is_logged_in()) {
			TNS_LOGI("auto sync: engine not logged in");
			return ECORE_CALLBACK_CANCEL;
		}
		/* The list checks need the prefetch manager's list of downloaded
		 * items, which is not part of this build yet. */
		TNS_LOGI("auto sync: no downloaded list to check");
		return ECORE_CALLBACK_CANCEL;
	}
	bool playing = tncs_mgr_is_playing() == 1;
	if (!tn_client_get_auto_sync_enabled() && !playing &&
	    tns_system_core_get_display_state() == TNS_SYNC_DISPLAY_OFF) {
		uint64_t storage = tqc_common_get_avaialbe_storage_size();
		TNS_LOGI("available storage [%llu MB]", (unsigned long long)(storage / (1024 * 1024)));
		if (storage < TNS_SYNC_UNCHECKED_CACHE_LIMIT) {
			/* The removal itself is the prefetch manager's, which is not
			 * part of this build yet. */
			TNS_LOGI("remove unchecked cache");
		}
	}
	return ECORE_CALLBACK_CANCEL;
}

static void _tns_sync_mgr_restart_charging_delay(void)
{
	if (sync_charging_delay_timer)
		ecore_timer_del(sync_charging_delay_timer);
	double delay = _tns_sync_mgr_delay_sec();
	sync_charging_delay_timer = ecore_timer_add(delay, _tns_sync_mgr_charging_delay_timer_cb, NULL);
	if (!sync_charging_delay_timer)
		TNS_LOGE("ecore_timer_add() failed");
	else
		TNS_LOGI("charging delay timer started [%.3f s]", delay);
}

static void _tns_sync_mgr_charging_status_cb(void *, void *value)
{
	int charging = GPOINTER_TO_INT(value);
	TNS_LOGI("charging status [%d]", charging);
	if (charging == 1) {
		_tns_sync_mgr_restart_charging_delay();
		tn_exit_mgr_set_status(TN_EXIT_ITEM_CHARGING, 1);
	} else {
		tn_exit_mgr_set_status(TN_EXIT_ITEM_CHARGING, 0);
	}
}

static void _tns_sync_mgr_battery_capacity_cb(void *, void *value)
{
	int level = GPOINTER_TO_INT(value);
	TNS_LOGI("battery capacity [%d] previous [%d]", level, sync_prev_battery);
	if (sync_prev_battery < TNS_SYNC_MIN_BATTERY && level >= TNS_SYNC_MIN_BATTERY &&
	    _tns_sync_mgr_is_charging_with_auto_sync())
		_tns_sync_mgr_restart_charging_delay();
	sync_prev_battery = level;
	tn_exit_mgr_timer_check_expired();
}

static void _tns_sync_mgr_display_state_changed(void *, void *value)
{
	int state = GPOINTER_TO_INT(value);
	TNS_LOGI("display state [%d]", state);
	if (state == TNS_SYNC_DISPLAY_OFF) {
		if (_tns_sync_mgr_is_charging_with_auto_sync())
			_tns_sync_mgr_restart_charging_delay();
		int playing = tn_exit_mgr_get_status(TN_EXIT_ITEM_PLAYING);
		int easy_control = tn_client_is_easy_control_allowed();
		int reserved = tns_playback_info_get_reserved_playview();
		TNS_LOGI("playing [%d] main app running [%d] easy control [%d] reserved playview [%d]", playing,
			 tqc_client_is_main_app_running() ? 1 : 0, easy_control, reserved);
		if (easy_control && playing && reserved)
			tncs_util_launch_main_app("playview", "show");
		tns_playback_info_set_reserved_playview(0);
	} else if (state == TNS_SYNC_DISPLAY_NORMAL) {
		tn_exit_mgr_timer_check_expired();
		tn_request_mgr_check_connection();
	}
}

int tns_sync_mgr_init(void)
{
	if (!tn_feature_offline_enabled()) {
		TNS_LOGI("offline feature disabled");
		return -1;
	}
	sync_prev_battery = 0;
	sync_charging_signal = tns_system_core_get_charging_status_signal();
	sync_battery_signal = tns_system_core_get_battery_capacity_signal();
	sync_display_signal = tns_system_core_get_display_state_signal();
	if (tn_signal_add_listener(sync_charging_signal, _tns_sync_mgr_charging_status_cb, NULL) != 0)
		TNS_LOGE("charging status listener not added");
	if (tn_signal_add_listener(sync_battery_signal, _tns_sync_mgr_battery_capacity_cb, NULL) != 0)
		TNS_LOGE("battery capacity listener not added");
	if (tn_signal_add_listener(sync_display_signal, _tns_sync_mgr_display_state_changed, NULL) != 0)
		TNS_LOGE("display state listener not added");
	_tns_sync_mgr_restart_charging_delay();
	return 0;
}

int tns_sync_mgr_deinit(void)
{
	if (sync_charging_delay_timer) {
		ecore_timer_del(sync_charging_delay_timer);
		sync_charging_delay_timer = NULL;
	}
	/* The signals may be gone already when the watchers stopped first. */
	if (sync_charging_signal)
		tn_signal_remove_listener(sync_charging_signal, _tns_sync_mgr_charging_status_cb);
	if (sync_battery_signal)
		tn_signal_remove_listener(sync_battery_signal, _tns_sync_mgr_battery_capacity_cb);
	if (sync_display_signal)
		tn_signal_remove_listener(sync_display_signal, _tns_sync_mgr_display_state_changed);
	sync_charging_signal = sync_battery_signal = sync_display_signal = 0;
	sync_prev_battery = 0;
	return 0;
}
