/* Engine prefetch control: entry points, the engine's prefetch callbacks,
 * their reports on the main loop, stop reasons and limits. */
#include "tncs-manager-prefetch.h"

#include "../tn-server-log.h"
#include "tncs-diskcache.h"
#include "tncs-manager-internal.h"
#include "tncs-manager-network.h"
#include "tncs-manager.h"
#include "tncs-message-manager.h"
#include "tncs-prefetch-manager.h"
#include "tncs-util.h"

#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-common-utils.h>
#include <tqc-prefetch-json.h>
#include <tunelox-feature.h>

#include <Ecore.h>

#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define TNCS_PREFETCH_MAX_SIZE 3145728
#define TNCS_PREFETCH_TRACK_MAX 3332
#define TNCS_PREFETCH_MIN_STORAGE 5242880ULL /* 5 MiB */
#define TNCS_PREFETCH_STOP_CHECK_SEC 3.0
#define TNCS_PREFETCH_RESUME_SEC 5.0
#define TNCS_PREFETCH_STORAGE_FULL_ERROR 1010
#define TNCS_PREFETCH_TRACK_DONE 1000

typedef enum {
	TNCS_PREFETCH_TASK_START = 0,
	TNCS_PREFETCH_TASK_TRACK_DONE = 1,
	TNCS_PREFETCH_TASK_ITEM_DONE = 2,
	TNCS_PREFETCH_TASK_STOPPED = 3,
	TNCS_PREFETCH_TASK_PROGRESS = 4,
	/* A done or stop of the download whose stop was booked unconfirmed. */
	TNCS_PREFETCH_TASK_LATE = 5,
} tncs_prefetch_task_e;

/* One engine report on its way to the main loop. */
typedef struct {
	int kind;
	char *uri;
	int index; /* or the progress */
	int status;
	int error; /* or the start result */
} tncs_prefetch_task_s;

/* Under tncs_mgr.lock. */
static int prefetch_progress;
static char *prefetch_uri;
static int prefetching;
static int prefetch_stop_reason;
/* The item whose stop the service booked without the engine's word, until
 * the engine ends it or starts another: its storage writes are refused
 * and its reports are not booked. */
static char *prefetch_unconfirmed_uri;
/* Main loop only. */
static Ecore_Timer *prefetch_stop_check_timer;
static Ecore_Timer *prefetch_resume_timer;

/* ---- helpers ------------------------------------------------------------- */

static void _tncs_mgr_send_prefetch_state(const char *uri, int state, int index)
{
	_tncs_prefetch_send_state_event(uri, state, index);
}

static void _tncs_mgr_set_stop_reason(int reason)
{
	g_mutex_lock(&tncs_mgr.lock);
	prefetch_stop_reason = reason;
	g_mutex_unlock(&tncs_mgr.lock);
}

/* Caller holds tncs_mgr.lock. */
static void _tncs_mgr_prefetch_clear_item_locked(void)
{
	prefetching = 0;
	free(prefetch_uri);
	prefetch_uri = NULL;
}

/* No download under way any more. */
static void _tncs_mgr_prefetch_forget_item(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	_tncs_mgr_prefetch_clear_item_locked();
	g_mutex_unlock(&tncs_mgr.lock);
}

/* Caller holds tncs_mgr.lock. uri: the item whose stop was booked
 * unconfirmed, or NULL when the engine is done with it. */
static void _tncs_mgr_prefetch_set_unconfirmed_locked(const char *uri)
{
	free(prefetch_unconfirmed_uri);
	prefetch_unconfirmed_uri = uri ? strdup(uri) : NULL;
	tncs_storage_set_writes_refused(uri != NULL);
}

/* No download, progress or stop reason: the state of a fresh start. */
static void _tncs_mgr_prefetch_reset_state(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	_tncs_mgr_prefetch_clear_item_locked();
	_tncs_mgr_prefetch_set_unconfirmed_locked(NULL);
	prefetch_progress = 0;
	prefetch_stop_reason = TNCS_PREFETCH_STOP_NONE;
	g_mutex_unlock(&tncs_mgr.lock);
}

static void _tncs_mgr_post_task(int kind, const char *uri, int index, int status, int error);

int _tncs_mgr_check_download_track_max(void)
{
	int count = tncs_prefetch_mgr_get_downloaded_track_count();
	if (count > TNCS_PREFETCH_TRACK_MAX) {
		TNS_LOGE("offline track limit exceeded (%d)", count);
		tncs_msg_mgr_broadcast_event(TQC_EVENT_ERROR, 12);
		return -1;
	}
	return 0;
}

/* ---- timers (main loop) -------------------------------------------------- */

static void _tncs_mgr_remove_stop_check_timer_cb(void *)
{
	if (prefetch_stop_check_timer) {
		ecore_timer_del(prefetch_stop_check_timer);
		prefetch_stop_check_timer = NULL;
	}
}

static void _tncs_mgr_prefetch_book_stop(const char *uri, int index);

static Eina_Bool _tncs_mgr_prefetch_stop_check_timer(void *)
{
	prefetch_stop_check_timer = NULL;
	TNS_LOGE("*** prefetch stop request timeout ***");
	g_mutex_lock(&tncs_mgr.lock);
	char *uri = prefetching && prefetch_uri ? strdup(prefetch_uri) : NULL;
	bool still = prefetching != 0;
	/* What the engine still writes of it would be files no record keeps. */
	if (still && uri)
		_tncs_mgr_prefetch_set_unconfirmed_locked(uri);
	g_mutex_unlock(&tncs_mgr.lock);
	/* The engine never confirmed: report the stop as it would have. */
	if (still)
		_tncs_mgr_prefetch_book_stop(uri, 0);
	free(uri);
	return ECORE_CALLBACK_CANCEL;
}

static void _tncs_mgr_start_stop_check_timer_cb(void *)
{
	_tncs_mgr_remove_stop_check_timer_cb(NULL);
	prefetch_stop_check_timer =
		ecore_timer_add(TNCS_PREFETCH_STOP_CHECK_SEC, _tncs_mgr_prefetch_stop_check_timer, NULL);
	if (!prefetch_stop_check_timer)
		TNS_LOGE("ecore_timer_add() failed");
}

static void _tncs_mgr_remove_resume_timer_cb(void *)
{
	if (prefetch_resume_timer) {
		ecore_timer_del(prefetch_resume_timer);
		prefetch_resume_timer = NULL;
	}
}

static Eina_Bool _tncs_mgr_prefetch_resume_timer_cb(void *)
{
	prefetch_resume_timer = NULL;
	tncs_mgr_prefetch_next();
	return ECORE_CALLBACK_CANCEL;
}

void _tncs_mgr_prefetch_resume(void)
{
	_tncs_mgr_remove_resume_timer_cb(NULL);
	if (!tncs_mgr_is_connection_available() || tncs_prefetch_request_queue_length() == 0)
		return;
	prefetch_resume_timer = ecore_timer_add(TNCS_PREFETCH_RESUME_SEC, _tncs_mgr_prefetch_resume_timer_cb, NULL);
	if (!prefetch_resume_timer)
		TNS_LOGE("ecore_timer_add() failed");
}

/* ---- engine callbacks (engine thread) ------------------------------------ */

/* A report that comes while nothing downloads, after a stop the service
 * booked unconfirmed, is that download's. With end, the item's own done or
 * stop tells the engine is done with it: writes are let through again. */
static bool _tncs_mgr_prefetch_is_late(const char *uri, bool end)
{
	g_mutex_lock(&tncs_mgr.lock);
	bool late = prefetch_unconfirmed_uri && !prefetching;
	if (late && end && (!uri || strcmp(uri, prefetch_unconfirmed_uri) == 0))
		_tncs_mgr_prefetch_set_unconfirmed_locked(NULL);
	g_mutex_unlock(&tncs_mgr.lock);
	return late;
}

static void _tncs_mgr_prefetch_progress_cb(void *, const char *uri, int progress, int status)
{
	if (status != 0 && status != TNCS_PREFETCH_TRACK_DONE)
		return;
	if (_tncs_mgr_prefetch_is_late(uri, false))
		return;
	_tncs_mgr_post_task(TNCS_PREFETCH_TASK_PROGRESS, uri, progress, status, 0);
}

static void _tncs_prefetch_done(void *, const char *uri, int index, TnError error)
{
	g_mutex_lock(&tncs_mgr.lock);
	char *context = prefetch_uri ? strdup(prefetch_uri) : NULL;
	g_mutex_unlock(&tncs_mgr.lock);
	TNS_LOGI("PREFETCH_DONE = %s, index=%d, error=%d, context=%s", uri ? uri : "", index, error,
		 context ? context : "");
	if (error)
		TNS_LOGE("!!!!prefetch error =%s, %d", uri ? uri : "", error);
	bool item = uri && context && strcmp(uri, context) == 0;
	int kind = item ? TNCS_PREFETCH_TASK_ITEM_DONE : TNCS_PREFETCH_TASK_TRACK_DONE;
	if (!context && _tncs_mgr_prefetch_is_late(uri, true))
		kind = TNCS_PREFETCH_TASK_LATE;
	_tncs_mgr_post_task(kind, uri, index, 0, error);
	free(context);
}

/* Books the stop: the engine's report (engine thread) or the stop-check
 * timer's (main loop). */
static void _tncs_mgr_prefetch_book_stop(const char *uri, int index)
{
	tncs_util_run_on_main_loop(_tncs_mgr_remove_stop_check_timer_cb, NULL);
	_tncs_mgr_prefetch_forget_item();
	TNS_LOGI("PREFETCH_STOP[%s], index[%d]", uri ? uri : "", index);
	_tncs_mgr_post_task(TNCS_PREFETCH_TASK_STOPPED, uri, index, 0, 0);
}

static void _tncs_mgr_prefetch_stop_cb(void *, const char *uri, int index)
{
	if (_tncs_mgr_prefetch_is_late(uri, true)) {
		TNS_LOGI("PREFETCH_STOP[%s], index[%d]: already booked", uri ? uri : "", index);
		_tncs_mgr_post_task(TNCS_PREFETCH_TASK_LATE, uri, index, 0, 0);
		return;
	}
	_tncs_mgr_prefetch_book_stop(uri, index);
}

static const TnPrefetchCallbacks tncs_mgr_prefetch_cbs = {
	_tncs_mgr_prefetch_progress_cb,
	_tncs_prefetch_done,
	_tncs_mgr_prefetch_stop_cb,
};

const TnPrefetchCallbacks *_tncs_mgr_prefetch_get_callbacks(void)
{
	return &tncs_mgr_prefetch_cbs;
}

/* ---- engine commands (engine thread) ------------------------------------- */

void _tncs_mgr_prefetch_cmd(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	int logged_in = tncs_mgr.logged_in;
	int running = prefetching;
	g_mutex_unlock(&tncs_mgr.lock);
	if (!logged_in) {
		TNS_LOGI("not logged in yet");
		return;
	}
	if (TnConnectionGetConnectivity() == 0) {
		TNS_LOGI("can NOT download.. now offline");
		return;
	}
	/* A start queued again while the first was being placed. */
	if (running) {
		TNS_LOGI("already prefetching");
		return;
	}
	char *uri = NULL;
	int index = 0;
	tncs_prefetch_request_queue_item_get(&uri, &index);
	if (!uri) {
		TNS_LOGI("prefetch queue empty");
		return;
	}
	/* The engine turns to this item: what it writes is this item's. */
	g_mutex_lock(&tncs_mgr.lock);
	_tncs_mgr_prefetch_set_unconfirmed_locked(NULL);
	g_mutex_unlock(&tncs_mgr.lock);
	TnError r = TnPrefetchItemForOffline(uri, index, TNCS_PREFETCH_MAX_SIZE);
	if (r == 0) {
		g_mutex_lock(&tncs_mgr.lock);
		prefetch_progress = 0;
		prefetching = 1;
		free(prefetch_uri);
		prefetch_uri = strdup(uri);
		prefetch_stop_reason = TNCS_PREFETCH_STOP_NONE;
		g_mutex_unlock(&tncs_mgr.lock);
	} else {
		TNS_LOGE("TnPrefetchItemForOffline [%s] failed [%d]", uri, r);
	}
	_tncs_mgr_post_task(TNCS_PREFETCH_TASK_START, uri, index, 0, r);
	free(uri);
}

TnError _tncs_mgr_stop_prefetch_cmd(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	int running = prefetching;
	g_mutex_unlock(&tncs_mgr.lock);
	if (!running)
		return 0;
	TnError r = TnStopPrefetchingItem();
	if (r == 0) {
		tncs_util_run_on_main_loop(_tncs_mgr_start_stop_check_timer_cb, NULL);
		return 0;
	}
	TNS_LOGE("TnStopPrefetchingItem failed [%d]", r);
	_tncs_mgr_prefetch_forget_item();
	return r;
}

void _tncs_mgr_prefetch_destroy(void)
{
	_tncs_mgr_prefetch_reset_state();
	tncs_util_run_on_main_loop(_tncs_mgr_remove_resume_timer_cb, NULL);
	tncs_util_run_on_main_loop(_tncs_mgr_remove_stop_check_timer_cb, NULL);
}

void _tncs_mgr_prefetch_deinit(void)
{
	_tncs_mgr_remove_resume_timer_cb(NULL);
	_tncs_mgr_remove_stop_check_timer_cb(NULL);
	_tncs_mgr_prefetch_reset_state();
}

/* ---- reports on the main loop -------------------------------------------- */

/* After a finished track: less than 5 MiB free, or the engine's
 * storage-full error, is logged and reported as service error 8. */
static bool _tncs_mgr_prefetch_out_of_room(int error)
{
	/* 64-bit: free space above 4 GiB must not wrap to a small number. */
	uint64_t storage = tqc_common_get_avaialbe_storage_size();
	if (storage >= TNCS_PREFETCH_MIN_STORAGE && error != TNCS_PREFETCH_STORAGE_FULL_ERROR)
		return false;
	TNS_LOGE("low storage size : %llu byte", (unsigned long long)storage);
	_tncs_mgr_error_safe_cb(GINT_TO_POINTER(10002));
	return true;
}

static void _tncs_mgr_prefetch_track_done(tncs_prefetch_task_s *t)
{
	if (_tncs_mgr_prefetch_out_of_room(t->error)) {
		_tncs_mgr_stop_prefetch(NULL, TNCS_PREFETCH_STOP_STORAGE_FULL);
	} else if (_tncs_mgr_check_download_track_max() != 0) {
		char *current = NULL;
		tncs_prefetch_get_current_prefetching_item(&current);
		if (current)
			tncs_mgr_prefetch_off(current);
		free(current);
	}
	tncs_prefetch_request_queue_done(t->uri, t->index, t->error, 1);
}

static void _tncs_mgr_prefetch_stopped(tncs_prefetch_task_s *t)
{
	if (t->uri)
		tncs_prefetch_request_queue_stop(t->uri, t->index);
	g_mutex_lock(&tncs_mgr.lock);
	int reason = prefetch_stop_reason;
	prefetch_stop_reason = TNCS_PREFETCH_STOP_NONE;
	g_mutex_unlock(&tncs_mgr.lock);
	switch (reason) {
	case TNCS_PREFETCH_STOP_NONE:
		tncs_mgr_prefetch_next();
		break;
	case TNCS_PREFETCH_STOP_DELETE_CACHE:
		tncs_prefetch_mgr_remove_unchecked_cache();
		tncs_msg_mgr_broadcast_event(TQC_EVENT_OFFLINE_MUSIC_DELETED, 0);
		tncs_mgr_prefetch_next();
		break;
	case TNCS_PREFETCH_STOP_DELETE_ALL:
		tncs_prefetch_delete_prefetched_files();
		tncs_msg_mgr_broadcast_event(TQC_EVENT_OFFLINE_MUSIC_DELETED, 0);
		break;
	case TNCS_PREFETCH_STOP_NOT_ALLOWED:
		if (t->uri)
			tncs_prefetch_request_queue_append(t->uri, t->index, 1);
		break;
	case TNCS_PREFETCH_STOP_STORAGE_FULL:
		tncs_prefetch_request_clear_queue();
		break;
	default:
		TNS_LOGI("stop reason : %d", reason);
		tncs_mgr_prefetch_next();
		break;
	}
}

/* An item that is one track ends with that track, and the engine reports
 * no track done of it: the room is checked as after a list's track. With
 * no room the queue is emptied as after a list's stop for want of room: a
 * track that failed is turned off and booked stopped (its download is
 * over, no stop to ask the engine for), one that was stored is
 * downloaded. True when there was no room. */
static bool _tncs_mgr_prefetch_track_item_out_of_room(tncs_prefetch_task_s *t)
{
	if (!tncs_prefetch_is_track_uri(t->uri) || !_tncs_mgr_prefetch_out_of_room(t->error))
		return false;
	if (t->error) {
		_tncs_mgr_set_stop_reason(TNCS_PREFETCH_STOP_STORAGE_FULL);
		tncs_prefetch_request_prefetch_off(t->uri);
		_tncs_mgr_prefetch_stopped(t);
	} else {
		tncs_prefetch_request_queue_done(t->uri, 0, 0, 2);
		tncs_prefetch_request_clear_queue();
	}
	return true;
}

static void _tncs_mgr_prefetch_item_done(tncs_prefetch_task_s *t)
{
	if (t->index != 0) {
		TNS_LOGE("check error!!! index:%d, error:%d", t->index, t->error);
		return;
	}
	_tncs_mgr_prefetch_forget_item();
	bool off = t->uri && tncs_prefetch_get_group_item_state(t->uri) == TNCS_PREFETCH_STATE_NONE;
	if (!off && _tncs_mgr_prefetch_track_item_out_of_room(t))
		return;
	if (t->error) {
		TNS_LOGE("error = %d", t->error);
		_tncs_mgr_error_safe_cb(GINT_TO_POINTER(t->error));
	}
	if (off) {
		/* Turned off before the engine finished it (the room ran out,
		 * the user or a deletion stopped it): the end stands for the
		 * stop asked for, and the item is booked stopped, not
		 * downloaded. */
		TNS_LOGI("done after its stop was asked [%s]: booked as the stop", t->uri);
		_tncs_mgr_remove_stop_check_timer_cb(NULL);
		_tncs_mgr_prefetch_stopped(t);
		return;
	}
	tncs_prefetch_request_queue_done(t->uri, 0, t->error, 2);
	tncs_mgr_prefetch_next();
}

static void _tncs_mgr_prefetch_safe_cb(void *data)
{
	tncs_prefetch_task_s *t = (tncs_prefetch_task_s *)data;
	TNS_LOGI("task = %d", t->kind);
	switch (t->kind) {
	case TNCS_PREFETCH_TASK_START:
		if (t->error == 0) {
			tncs_prefetch_request_prefetch_Item(t->uri, t->index);
		} else {
			_tncs_mgr_conf_error_cb(t->error, NULL);
			tncs_mgr_prefetch_off(t->uri);
			/* The failed item is out of the queue: the next one may
			 * start, or the queue would wait for another request. */
			tncs_mgr_prefetch_next();
		}
		break;
	case TNCS_PREFETCH_TASK_TRACK_DONE:
		_tncs_mgr_prefetch_track_done(t);
		break;
	case TNCS_PREFETCH_TASK_ITEM_DONE:
		_tncs_mgr_prefetch_item_done(t);
		break;
	case TNCS_PREFETCH_TASK_STOPPED:
		_tncs_mgr_prefetch_stopped(t);
		break;
	case TNCS_PREFETCH_TASK_PROGRESS:
		tncs_prefetch_set_item_progress(t->uri, t->index, t->status);
		break;
	case TNCS_PREFETCH_TASK_LATE:
		/* The stop was booked and acted on; nothing it wrote since was
		 * stored. */
		TNS_LOGI("late report [%s] of a download booked stopped: not booked", t->uri ? t->uri : "");
		break;
	default:
		break;
	}
	free(t->uri);
	free(t);
	malloc_trim(0);
}

static void _tncs_mgr_post_task(int kind, const char *uri, int index, int status, int error)
{
	tncs_prefetch_task_s *t = (tncs_prefetch_task_s *)calloc(1, sizeof(*t));
	if (!t) {
		TNS_LOGE("out of memory");
		return;
	}
	t->kind = kind;
	t->uri = uri ? strdup(uri) : NULL;
	t->index = index;
	t->status = status;
	t->error = error;
	tncs_util_run_on_main_loop(_tncs_mgr_prefetch_safe_cb, t);
}

/* ---- entry points (main loop) -------------------------------------------- */

void _tncs_mgr_stop_prefetch(const char *uri, int reason)
{
	char *current = NULL;
	tncs_prefetch_get_current_prefetching_item(&current);
	const char *target = uri;
	if (current && (!uri || strcmp(uri, current) == 0)) {
		TNS_LOGI("stop current prefetching uri [%s]", current);
		_tncs_mgr_set_stop_reason(reason);
		_tncs_mgr_add_command(TN_CMD_STOP_PREFETCH);
		target = current;
	}
	if (target)
		tncs_prefetch_request_prefetch_off(target);
	free(current);
}

int tncs_mgr_prefetch(const char *uri, int index, int is_group)
{
	if (!uri || !*uri) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	TNS_LOGI("tncs_mgr_prefetch [%s, index:%d]", uri, index);
	if (_tncs_mgr_check_download_track_max() != 0) {
		_tncs_mgr_send_prefetch_state(uri, 0, 0);
		return -1;
	}
	_tncs_mgr_set_stop_reason(TNCS_PREFETCH_STOP_NONE);
	tncs_prefetch_request_queue_append(uri, index, is_group);
	tncs_mgr_prefetch_next();
	if (tn_feature_enable_socket_hal()) {
		TNS_LOGI("activate wifi");
		_tncs_mgr_set_wifi_activate(1);
	}
	return 0;
}

int tncs_mgr_prefetch_sync_now(const char *uri)
{
	return tncs_mgr_prefetch(uri, 0, 1);
}

int tncs_mgr_prefetch_off(const char *uri)
{
	TNS_LOGI("tncs_mgr_prefetch_off [%s]", uri ? uri : "");
	_tncs_mgr_set_stop_reason(TNCS_PREFETCH_STOP_NONE);
	_tncs_mgr_stop_prefetch(uri, TNCS_PREFETCH_STOP_OFF);
	return 0;
}

int tncs_mgr_prefetch_next(void)
{
	_tncs_mgr_remove_resume_timer_cb(NULL);
	if (tncs_prefetch_request_queue_length() > 0 && !tncs_mgr_is_prefetching()) {
		if (tncs_mgr_is_prefetch_allowed()) {
			_tncs_mgr_add_command(TN_CMD_PREFETCH);
			return 0;
		}
		TNS_LOGI("prefetch unavailable [connection_type: %d, cellular_download:%d", tncs_mgr.prev_network_type,
			 tn_client_get_download_over_cellular_enabled());
	}
	if (!tncs_mgr_is_prefetching())
		TNS_LOGI("prefetch done or stopped!!");
	return 0;
}

bool tncs_mgr_is_prefetching(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	bool running = prefetching != 0;
	g_mutex_unlock(&tncs_mgr.lock);
	return running;
}

/* A download the books know of runs: a stop can be asked for and the
 * deletion can follow it. */
static bool _tncs_mgr_download_to_stop(void)
{
	char *current = NULL;
	tncs_prefetch_get_current_prefetching_item(&current);
	bool stoppable = current && tncs_mgr_is_prefetching();
	free(current);
	return stoppable;
}

int tncs_mgr_delete_offline_music(void)
{
	if (tncs_mgr_is_running() == 1 && _tncs_mgr_download_to_stop()) {
		_tncs_mgr_stop_prefetch(NULL, TNCS_PREFETCH_STOP_DELETE_ALL);
		return 0;
	}
	tncs_prefetch_delete_prefetched_files();
	tncs_msg_mgr_broadcast_event(TQC_EVENT_OFFLINE_MUSIC_DELETED, 0);
	return 0;
}

int tncs_mgr_delete_cache_music(void)
{
	if (_tncs_mgr_download_to_stop()) {
		_tncs_mgr_stop_prefetch(NULL, TNCS_PREFETCH_STOP_DELETE_CACHE);
		return 0;
	}
	tncs_prefetch_mgr_remove_unchecked_cache();
	tncs_msg_mgr_broadcast_event(TQC_EVENT_OFFLINE_MUSIC_DELETED, 0);
	return 0;
}
