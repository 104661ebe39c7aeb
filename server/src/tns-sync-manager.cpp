/*
 * Decides when downloaded items are checked for changes and fetched again. Charger, battery and
 * display signals restart one delay timer; when it fires and the conditions hold, a list-updated
 * check starts for each downloaded URI. Changed items are reserved, and the last answer moves the
 * reservations into the prefetch queue and starts it. A change of that queue tries again with
 * whatever is still reserved. With auto sync off, the same timer may clear unchecked cache
 * instead. The display handler also opens a reserved play view when the screen goes off.
 */
#include "tns-sync-manager.h"

#include "service/tn-exit-manager.h"
#include "service/tncs-connection-manager.h"
#include "service/tncs-manager-playback.h"
#include "service/tncs-manager-prefetch.h"
#include "service/tncs-manager.h"
#include "service/tncs-prefetch-manager.h"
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
// Starts at 0, so a first report of 20 or more already counts as a rise over the minimum.
static int sync_prev_battery;
static unsigned int sync_charging_signal;
static unsigned int sync_battery_signal;
static unsigned int sync_display_signal;
static unsigned int sync_prefetch_signal;
/* List-updated checks started and not yet answered. */
static int sync_pending_checks;

/* Test builds may shorten the delay, never the product. */
static double _tns_sync_mgr_delay_sec(void)
{
	return tncs_util_test_period_s("TN_TEST_SYNC_DELAY_MS", TNS_SYNC_CHARGING_DELAY_SEC);
}

// Asked when the delay ends and again before reserved items are queued, because the charger, Wi-Fi
// or display may have changed while the checks were out.
static bool _tns_sync_mgr_is_auto_sync_available(void)
{
	if (!tn_client_get_auto_sync_enabled()) {
		TNS_LOGI("auto sync setting disabled");
		return false;
	}
	/* 64-bit: a free size above 4 GiB must not wrap to a small one. */
	uint64_t storage = tqc_common_get_avaialbe_storage_size();
	// Exactly 5242880 bytes free still passes; one byte less does not.
	if (storage < TNS_SYNC_MIN_STORAGE) {
		TNS_LOGI("low storage size [%llu]", (unsigned long long)storage);
		return false;
	}
	bool charger = tns_system_core_get_charger_connected();
	int battery = tns_system_core_get_battery_capacity();
	bool wifi = tncs_connection_mgr_is_wifi_connected();
	int display = tns_system_core_get_display_state();
	TNS_LOGI("charger [%d] battery [%d] wifi [%d] display [%d]", charger ? 1 : 0, battery, wifi ? 1 : 0, display);
	// All four must hold: battery 20 with charger, Wi-Fi and display state 2 gives true, while
	// battery 19 gives false.
	bool available = charger && battery >= TNS_SYNC_MIN_BATTERY && wifi && display == TNS_SYNC_DISPLAY_OFF;
	TNS_LOGI("auto sync available [%d]", available ? 1 : 0);
	return available;
}

// A first filter for the signal handlers. It reads the charging flag that
// _tns_sync_mgr_charging_status_cb sets in the exit manager; the full set of conditions is tested
// when the timer fires.
static bool _tns_sync_mgr_is_charging_with_auto_sync(void)
{
	return tn_exit_mgr_get_status(TN_EXIT_ITEM_CHARGING) == 1 && tn_client_get_auto_sync_enabled();
}

static void _tns_sync_mgr_sync_reserved_items(void);

/* A list-updated check ended; the reserved items sync once all did. */
static void _tns_sync_mgr_list_updated_check_cb(const char *uri, int updated, void *)
{
	TNS_LOGI("list updated [%s] [%d] pending [%d]", uri ? uri : "", updated, sync_pending_checks);
	// The guard keeps the count from going below 0 when an answer arrives after deinit has reset
	// it.
	if (sync_pending_checks > 0)
		sync_pending_checks--;
	if (updated)
		tncs_prefetch_set_sync_reserve(uri);
	// With three checks out the count goes 3, 2, 1, 0, and only the third answer starts the sync,
	// so all changed items are queued together.
	if (sync_pending_checks == 0) {
		TNS_LOGI("checking done");
		if (tncs_prefetch_get_sync_reserved_count() > 0)
			_tns_sync_mgr_sync_reserved_items();
	}
}

static Eina_Bool _tns_sync_mgr_charging_delay_timer_cb(void *)
{
	// The handle is cleared first because every path returns ECORE_CALLBACK_CANCEL, after which
	// Ecore frees the timer. A kept pointer would make the next restart or deinit delete a dead
	// timer.
	sync_charging_delay_timer = NULL;
	if (_tns_sync_mgr_is_auto_sync_available()) {
		// Items already queued go first; no checks are started beside them.
		if (tncs_prefetch_request_queue_length() != 0) {
			TNS_LOGI("auto sync: prefetch queue not empty");
			return ECORE_CALLBACK_CANCEL;
		}
		if (!tncs_mgr_is_logged_in()) {
			TNS_LOGI("auto sync: engine not logged in");
			return ECORE_CALLBACK_CANCEL;
		}
		GList *uris = NULL;
		tncs_prefetch_get_downloaded_item_uri_list(&uris);
		// Empty URIs are skipped, and only a request that returns 0 is counted, so the count
		// stands for the answers still expected.
		for (GList *l = uris; l; l = l->next)
			if (l->data && *(const char *)l->data &&
			    tn_request_mgr_check_list_updated((const char *)l->data, _tns_sync_mgr_list_updated_check_cb,
							      NULL) == 0)
				sync_pending_checks++;
		tncs_prefetch_free_item_uri_list(uris);
		return ECORE_CALLBACK_CANCEL;
	}
	// Reached whenever auto sync cannot run, also for a low battery or missing Wi-Fi. The setting
	// is therefore tested again: the cache is touched only when auto sync is off and nothing is
	// playing or prefetching.
	bool playing = tncs_mgr_is_playing() == 1;
	if (!tn_client_get_auto_sync_enabled() && !playing &&
	    tns_system_core_get_display_state() == TNS_SYNC_DISPLAY_OFF && !tncs_mgr_is_prefetching()) {
		uint64_t storage = tqc_common_get_avaialbe_storage_size();
		TNS_LOGI("available storage [%llu MB]", (unsigned long long)(storage / (1024 * 1024)));
		// At 104857600 bytes free the cache stays; at 104857599, logged as 99 MB, it is removed.
		if (storage < TNS_SYNC_UNCHECKED_CACHE_LIMIT) {
			TNS_LOGI("remove unchecked cache");
			tncs_prefetch_mgr_remove_unchecked_cache();
		}
	}
	return ECORE_CALLBACK_CANCEL;
}

/* Queues the items reserved for a sync and starts the first. */
static void _tns_sync_mgr_sync_reserved_items(void)
{
	// Returning here leaves the reservations in place, and the next queue change tries them again.
	if (!_tns_sync_mgr_is_auto_sync_available() || tncs_prefetch_request_queue_length() != 0)
		return;
	// G_MAXINT puts no practical limit on the number of items taken.
	int added = tncs_prefetch_find_sync_reserved_and_add_to_queue(G_MAXINT);
	if (added > 0) {
		TNS_LOGI("auto sync item added to queue [%d]", added);
		tncs_mgr_prefetch_next();
	}
}

static void _tns_sync_mgr_prefetch_queue_changed_cb(void *, void *value)
{
	int length = GPOINTER_TO_INT(value);
	TNS_LOGI("prefetch queue changed [%d]", length);
	// Runs on every queue change, but the callee returns while the queue still holds items, so
	// reservations move only once it is empty.
	if (tncs_prefetch_get_sync_reserved_count() > 0)
		_tns_sync_mgr_sync_reserved_items();
	tn_exit_mgr_set_status(TN_EXIT_ITEM_PREFETCH, length != 0 ? 1 : 0);
}

// Replaces a running timer, so a burst of signals leads to one check, a full delay after the last
// of them.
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

// Unplugging does not stop a running timer; when it fires, the availability test finds the charger
// gone and no sync starts.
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
	// Only the upward crossing counts: 19 to 20 restarts the delay, 20 to 21 does not. The
	// previous level is updated after this comparison.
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
		// The play view opens only when easy control is allowed, playback is on and a launch was
		// reserved.
		if (easy_control && playing && reserved)
			tncs_util_launch_main_app("playview", "show");
		// Dropped at every display-off, launched or not, so an old reservation cannot open the
		// view at a later one.
		tns_playback_info_set_reserved_playview(0);
	} else if (state == TNS_SYNC_DISPLAY_NORMAL) {
		tn_exit_mgr_timer_check_expired();
		tn_request_mgr_check_connection();
	}
}

// Returns -1 before anything is registered when the offline feature is off. A listener that cannot
// be added is only logged, and the result is still 0.
int tns_sync_mgr_init(void)
{
	if (!tn_feature_offline_enabled()) {
		TNS_LOGI("offline feature disabled");
		return -1;
	}
	sync_prev_battery = 0;
	// The ids are kept so that deinit removes the listeners from the same signals they were added
	// to.
	sync_charging_signal = tns_system_core_get_charging_status_signal();
	sync_battery_signal = tns_system_core_get_battery_capacity_signal();
	sync_display_signal = tns_system_core_get_display_state_signal();
	if (tn_signal_add_listener(sync_charging_signal, _tns_sync_mgr_charging_status_cb, NULL) != 0)
		TNS_LOGE("charging status listener not added");
	if (tn_signal_add_listener(sync_battery_signal, _tns_sync_mgr_battery_capacity_cb, NULL) != 0)
		TNS_LOGE("battery capacity listener not added");
	if (tn_signal_add_listener(sync_display_signal, _tns_sync_mgr_display_state_changed, NULL) != 0)
		TNS_LOGE("display state listener not added");
	sync_prefetch_signal = tncs_prefetch_get_queue_changed_signal();
	if (tn_signal_add_listener(sync_prefetch_signal, _tns_sync_mgr_prefetch_queue_changed_cb, NULL) != 0)
		TNS_LOGE("prefetch queue listener not added");
	// Started without waiting for a signal, so a device that is already charging with its display
	// off gets its check too.
	_tns_sync_mgr_restart_charging_delay();
	return 0;
}

// Also works after a refused init or a second call: the timer is then NULL and the ids are 0, so
// each step is skipped.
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
	if (sync_prefetch_signal)
		tn_signal_remove_listener(sync_prefetch_signal, _tns_sync_mgr_prefetch_queue_changed_cb);
	sync_charging_signal = sync_battery_signal = sync_display_signal = sync_prefetch_signal = 0;
	sync_prev_battery = 0;
	sync_pending_checks = 0;
	return 0;
}
