/*
 * Decides when the service, or only its streaming engine, stops for want of use. A status change
 * is stored and judged under exit_lock, then posted to the main loop as two bits. There a
 * one-second timer gathers bursts, and its callback either arms the long exit timer or clears it
 * and may start the engine again. Expiry comes from that timer or from the wall-clock check, and
 * both end in the same function. Changes made before the init call are stored but schedule
 * nothing.
 */
#include "tn-exit-manager.h"

#include "../tn-server-log.h"
#include "tncs-util.h"

#include <app_control.h>
#include <app_preference.h>
#include <service_app.h>
#include <tqc-client-state.h>
#include <tqc-client.h>

#include <Ecore.h>
#include <glib.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

#define TN_EXIT_TIMEOUT_SEC 600
#define TN_EXIT_LAZY_SEC 1.0

// Indexed by item number, so the order must follow tn_exit_item_e.
static const char *exit_item_names[TN_EXIT_ITEM_MAX] = {
	"RESUMED", "PLAYING", "PREFETCH", "CHARGING", "VOXLA", "CONTROL", "REMOTE", "IAP_NORESP", "MEDIA_KEY",
};

/* Items are guarded by exit_lock; the timers live on the main loop only. */
static GMutex exit_lock;
static unsigned char exit_items[TN_EXIT_ITEM_MAX];
static bool exit_inited;
static Ecore_Timer *exit_timer;
static Ecore_Timer *exit_lazy_timer;
// Wall-clock start of the exit timer; 0 means that none is running.
static time_t exit_timer_start;
static int exit_timer_flag;
static bool exit_mode_watched;
static const tn_exit_mgr_engine_ops_s *exit_engine_ops;

/* The exit period; test builds may shorten it, never the product. */
static double _tn_exit_mgr_timeout_sec(void)
{
	return tncs_util_test_period_s("TN_TEST_EXIT_TIMEOUT_MS", TN_EXIT_TIMEOUT_SEC);
}

static bool _tn_exit_mgr_engine_running(void)
{
	return exit_engine_ops && exit_engine_ops->is_running && exit_engine_ops->is_running();
}

static void _tn_exit_mgr_clear_exit_timer(void)
{
	if (exit_timer) {
		ecore_timer_del(exit_timer);
		exit_timer = NULL;
	}
	exit_timer_start = 0;
}

static void _tn_exit_mgr_expire(int flag)
{
	// Resets the start time as well, so a later wall-clock check cannot expire the same period
	// twice.
	_tn_exit_mgr_clear_exit_timer();
	// In companion mode the service leaves whatever the engine or login state. Standalone it
	// leaves only without a stored login; otherwise it stays up and just the engine stops.
	if (flag) {
		TNU_LOGI("stop service");
		service_app_exit();
		return;
	}
	bool login = exit_engine_ops && exit_engine_ops->has_login_info && exit_engine_ops->has_login_info();
	if (!login) {
		TNU_LOGI("stop service due to not login");
		service_app_exit();
		return;
	}
	if (_tn_exit_mgr_engine_running()) {
		TNU_LOGI("stop xeng due to timeout");
		if (exit_engine_ops->stop)
			exit_engine_ops->stop();
		if (tqc_client_is_main_app_running())
			tncs_util_launch_main_app("launch_view", "Exit");
	}
}

static Eina_Bool _tn_exit_mgr_timer_cb(void *data)
{
	// Returning ECORE_CALLBACK_CANCEL ends this timer, so the handle is dropped first to keep the
	// expiry from deleting it as well.
	exit_timer = NULL;
	_tn_exit_mgr_expire(GPOINTER_TO_INT(data));
	return ECORE_CALLBACK_CANCEL;
}

static Eina_Bool _tn_exit_mgr_lazy_timer_start_cb(void *data)
{
	int flag = GPOINTER_TO_INT(data);
	exit_lazy_timer = NULL;
	// Standalone, a stopped engine leaves nothing to time out. In companion mode the timer is
	// armed regardless, because its expiry ends the service itself.
	if (!flag && !_tn_exit_mgr_engine_running()) {
		TNU_LOGI("already xeng is stop");
		return ECORE_CALLBACK_CANCEL;
	}
	// A timer already running keeps its deadline; further changes while nothing holds the service
	// do not restart the period.
	if (exit_timer)
		return ECORE_CALLBACK_CANCEL;
	double timeout = _tn_exit_mgr_timeout_sec();
	exit_timer = ecore_timer_add(timeout, _tn_exit_mgr_timer_cb, GINT_TO_POINTER(flag));
	if (!exit_timer) {
		TNU_LOGE("ecore_timer_add() failed");
		return ECORE_CALLBACK_CANCEL;
	}
	exit_timer_flag = flag;
	exit_timer_start = time(NULL);
	TNU_LOGI("exit timer started [%.3f s] flag[%d]", timeout, flag);
	return ECORE_CALLBACK_CANCEL;
}

static Eina_Bool _tn_exit_mgr_lazy_timer_clear_cb(void *data)
{
	int flag = GPOINTER_TO_INT(data);
	exit_lazy_timer = NULL;
	if (exit_timer)
		TNU_LOGI("exit timer cleared");
	_tn_exit_mgr_clear_exit_timer();
	// Brings back, in standalone mode, an engine that an earlier expiry may have stopped.
	if (!flag && !_tn_exit_mgr_engine_running() && exit_engine_ops && exit_engine_ops->start) {
		TNU_LOGI("start xeng again..");
		exit_engine_ops->start();
	}
	return ECORE_CALLBACK_CANCEL;
}

/* Posted from tn_exit_mgr_set_status: bit 1 start (else clear), bit 0 the
 * companion flag. Runs on the main loop, where timers may be touched. */
static void _tn_exit_mgr_schedule(void *data)
{
	int what = GPOINTER_TO_INT(data);
	// A call posted before deinit can still arrive after it and must not create a timer.
	if (!exit_inited)
		return;
	// Each change replaces the pending evaluation: changes at 0 s and 0.4 s lead to a single step
	// at 1.4 s, acting on the later one.
	if (exit_lazy_timer) {
		ecore_timer_del(exit_lazy_timer);
		exit_lazy_timer = NULL;
	}
	Ecore_Task_Cb cb = (what & 2) ? _tn_exit_mgr_lazy_timer_start_cb : _tn_exit_mgr_lazy_timer_clear_cb;
	exit_lazy_timer = ecore_timer_add(TN_EXIT_LAZY_SEC, cb, GINT_TO_POINTER(what & 1));
	if (!exit_lazy_timer)
		TNU_LOGE("ecore_timer_add() failed");
}

/* Called with exit_lock held. */
static bool _tn_exit_mgr_check_start_timer(void)
{
	const unsigned char *i = exit_items;
	// Charging holds the service only while auto sync is enabled.
	bool sync_while_charging = tn_client_get_auto_sync_enabled() && i[TN_EXIT_ITEM_CHARGING];
	bool nothing_holds = !i[TN_EXIT_ITEM_RESUMED] && !i[TN_EXIT_ITEM_PLAYING] && !i[TN_EXIT_ITEM_PREFETCH] &&
			     !sync_while_charging && !i[TN_EXIT_ITEM_VOXLA] && !i[TN_EXIT_ITEM_CONTROL] &&
			     !i[TN_EXIT_ITEM_REMOTE] && !i[TN_EXIT_ITEM_MEDIA_KEY];
	// An unresponsive phone link in companion mode lifts the hold of some items. With REMOTE,
	// IAP_NORESP and PREFETCH set, nothing_holds is false but silent_phone is true, so the timer
	// starts; PLAYING would still prevent it.
	bool silent_phone = !i[TN_EXIT_ITEM_RESUMED] && !i[TN_EXIT_ITEM_PLAYING] && !i[TN_EXIT_ITEM_VOXLA] &&
			    !i[TN_EXIT_ITEM_CONTROL] && i[TN_EXIT_ITEM_REMOTE] && i[TN_EXIT_ITEM_IAP_NORESP];
	return nothing_holds || silent_phone;
}

void tn_exit_mgr_set_status(int item, int value)
{
	if (item < 0 || item >= TN_EXIT_ITEM_MAX) {
		TNU_LOGE("not defined item [%d]", item);
		return;
	}
	g_mutex_lock(&exit_lock);
	TNU_LOGI("set status [%s] = %d", exit_item_names[item], value ? 1 : 0);
	exit_items[item] = value ? 1 : 0;
	const unsigned char *i = exit_items;
	TNU_LOGI("RESUMED[%d] PLAYING[%d] PREFETCH[%d] CHARGING[%d] VOXLA[%d] CONTROL[%d] REMOTE[%d] "
		 "IAP_NORESP[%d] MEDIA_KEY[%d]",
		 i[0], i[1], i[2], i[3], i[4], i[5], i[6], i[7], i[8]);
	// Judged before the lock is released, so the posted bits belong to this very change. Start in
	// companion mode posts 3, clear in standalone mode posts 0.
	bool start = _tn_exit_mgr_check_start_timer();
	int flag = exit_items[TN_EXIT_ITEM_REMOTE];
	bool inited = exit_inited;
	g_mutex_unlock(&exit_lock);
	if (inited)
		tncs_util_run_on_main_loop(_tn_exit_mgr_schedule, GINT_TO_POINTER((start ? 2 : 0) | flag));
}

int tn_exit_mgr_get_status(int item)
{
	if (item < 0 || item > TN_EXIT_ITEM_REMOTE)
		return 0;
	g_mutex_lock(&exit_lock);
	int value = exit_items[item];
	g_mutex_unlock(&exit_lock);
	return value;
}

void tn_exit_mgr_timer_check_expired(void)
{
	if (exit_timer_start == 0)
		return;
	time_t now = time(NULL);
	double timeout = _tn_exit_mgr_timeout_sec();
	// With a period of 600 s and a start at 1000, the check expires from 1600 on. The expiry also
	// deletes the Ecore timer, which therefore does not fire later for the same period.
	if (difftime(now, exit_timer_start) >= timeout) {
		TNU_LOGI("expired now[%ld] start[%ld] diff[%ld]", (long)now, (long)exit_timer_start,
			 (long)(now - exit_timer_start));
		_tn_exit_mgr_expire(exit_timer_flag);
	}
}

void tn_exit_mgr_set_engine_ops(const tn_exit_mgr_engine_ops_s *ops)
{
	exit_engine_ops = ops;
}

static void _tn_exit_mgr_mode_changed_cb(const char *key, void *)
{
	// Stays 0 when the read fails, which then counts as companion mode.
	int mode = 0;
	if (preference_get_int(TQC_PREF_MODE, &mode) != PREFERENCE_ERROR_NONE)
		TNU_LOGE("preference_get_int() [%s] failed", key);
	tn_exit_mgr_set_status(TN_EXIT_ITEM_REMOTE, mode == 0 ? 1 : 0);
}

void tn_exit_mgr_timer_init(void)
{
	// Set before the status call at the end, so that the first evaluation is scheduled even if
	// `mode` never changes.
	g_mutex_lock(&exit_lock);
	exit_inited = true;
	g_mutex_unlock(&exit_lock);
	int ret = preference_set_changed_cb(TQC_PREF_MODE, _tn_exit_mgr_mode_changed_cb, NULL);
	if (ret != PREFERENCE_ERROR_NONE)
		TNU_LOGE("preference_set_changed_cb() .. [0x%x]", ret);
	exit_mode_watched = ret == PREFERENCE_ERROR_NONE;
	int mode = 0;
	preference_get_int(TQC_PREF_MODE, &mode);
	tn_exit_mgr_set_status(TN_EXIT_ITEM_REMOTE, mode == 0 ? 1 : 0);
}

void tn_exit_mgr_timer_deinit(void)
{
	// Cleared first, so that calls already posted to the main loop find the manager closed and
	// leave the timers alone.
	g_mutex_lock(&exit_lock);
	exit_inited = false;
	memset(exit_items, 0, sizeof(exit_items));
	g_mutex_unlock(&exit_lock);
	_tn_exit_mgr_clear_exit_timer();
	if (exit_lazy_timer) {
		ecore_timer_del(exit_lazy_timer);
		exit_lazy_timer = NULL;
	}
	exit_timer_flag = 0;
	if (exit_mode_watched)
		preference_unset_changed_cb(TQC_PREF_MODE);
	exit_mode_watched = false;
}
