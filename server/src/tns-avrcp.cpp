/*
 * Moves playback reports from the main loop to Bluetooth and headset changes back, so that
 * Bluetooth calls stay off the main loop. The noti functions put their mapped value in a list
 * guarded by one mutex; the worker sleeps on the condition, takes the head task and sends it with
 * the lock released. In the other direction the Bluetooth callbacks copy their arguments into an
 * event, which an asynchronous main loop call hands to the registered callbacks and frees. Stop
 * must cancel first and signal afterwards.
 */
#include "tns-avrcp.h"

#include "tn-server-log.h"

#include <bluetooth.h>

#include <Ecore.h>
#include <glib.h>

#include <stdlib.h>
#include <string.h>

/* How long stop waits for the worker to give Bluetooth up. */
#define TNS_AVRCP_STOP_WAIT_SEC 2.0

enum {
	TNS_AVRCP_TASK_TRACK = 1,
	TNS_AVRCP_TASK_PLAYER_STATE = 2,
	TNS_AVRCP_TASK_REPEAT = 3,
	TNS_AVRCP_TASK_SHUFFLE = 4,
	TNS_AVRCP_TASK_POSITION = 5,
};

enum {
	TNS_AVRCP_EVENT_CONNECTION = 0,
	TNS_AVRCP_EVENT_SHUFFLE = 1,
	TNS_AVRCP_EVENT_REPEAT = 2,
	TNS_AVRCP_EVENT_EQUALIZER = 3,
};

typedef struct {
	int kind;
	int value;
	char *title, *artist, *album, *genre;
	unsigned int track_num, total_tracks, duration;
	int position;
} tns_avrcp_task_s;

typedef struct {
	tns_avrcp_connection_cb connection_cb;
	tns_avrcp_shuffle_cb shuffle_cb;
	tns_avrcp_repeat_cb repeat_cb;
	tns_avrcp_equalizer_cb equalizer_cb;
	void *user_data;
} tns_avrcp_mode_cb_s;

/* A headset change, built on the Bluetooth callback's thread and consumed
 * on the main loop. */
typedef struct {
	int kind;
	bool connected;
	char *remote_address;
	int equalizer;
	int shuffle;
	int repeat;
} tns_avrcp_event_s;

/* Main loop: the worker and the mode-change callbacks. */
static Ecore_Thread *avrcp_thread;
static bool avrcp_running;
// Replaced, read and freed on the main loop, the same thread that runs the callbacks, so it needs
// no lock.
static tns_avrcp_mode_cb_s *avrcp_mode_cb;
/* Guarded by avrcp_task_lock: the queue, and the last state queued. */
static GMutex avrcp_task_lock;
static GCond avrcp_task_cond;
static GList *avrcp_tasks;
// The raw state from the caller, not the mapped one: 0 and 7 both go out as stopped, yet each
// counts as a change after the other. Starts at 0, so a first report of 0 sends nothing.
static int avrcp_last_state;

/* ---- value mappings -------------------------------------------------------- */

static bt_avrcp_player_state_e _tns_avrcp_player_state(int state)
{
	// States 1 to 4 are cast unchanged, so they must keep the numbers of the Bluetooth enum.
	// Outside that range, say 0 or 5, the result is stopped.
	return state >= 1 && state <= 4 ? (bt_avrcp_player_state_e)state : BT_AVRCP_PLAYER_STATE_STOPPED;
}

static int _tns_avrcp_repeat_to_bt(int mode)
{
	switch (mode) {
	case 0: return BT_AVRCP_REPEAT_MODE_OFF;
	case 1: return BT_AVRCP_REPEAT_MODE_ALL_TRACK;
	case 2: return BT_AVRCP_REPEAT_MODE_SINGLE_TRACK;
	default: return 0;
	}
}

static int _tns_avrcp_shuffle_to_bt(int mode)
{
	switch (mode) {
	case 0: return BT_AVRCP_SHUFFLE_MODE_OFF;
	case 1: return BT_AVRCP_SHUFFLE_MODE_ALL_TRACK;
	default: return 0;
	}
}

// Folds the Bluetooth modes into three: off gives 0, single track 2, and whatever is left, a group
// repeat for example, counts as 1.
static int _tns_avrcp_repeat_from_bt(int repeat)
{
	if (repeat == BT_AVRCP_REPEAT_MODE_OFF)
		return 0;
	if (repeat == BT_AVRCP_REPEAT_MODE_SINGLE_TRACK)
		return 2;
	return 1;
}

/* ---- tasks ------------------------------------------------------------------- */

static void _tns_avrcp_task_free(gpointer data)
{
	tns_avrcp_task_s *task = (tns_avrcp_task_s *)data;
	free(task->title);
	free(task->artist);
	free(task->album);
	free(task->genre);
	free(task);
}

/* Under the task lock: the waiting task of kind, reused so the latest
 * value wins, or a new one at the end of the queue. */
static tns_avrcp_task_s *_tns_avrcp_get_noti_task(int kind)
{
	// A reused task keeps its place: with a state and then a repeat waiting, a new state
	// overwrites the first entry and still goes out before the repeat. The list holds at most one
	// task per kind, which keeps the scan short.
	for (GList *l = avrcp_tasks; l; l = l->next) {
		tns_avrcp_task_s *task = (tns_avrcp_task_s *)l->data;
		if (task->kind == kind)
			return task;
	}
	tns_avrcp_task_s *task = (tns_avrcp_task_s *)calloc(1, sizeof(*task));
	if (!task)
		return NULL;
	task->kind = kind;
	avrcp_tasks = g_list_append(avrcp_tasks, task);
	return task;
}

// Runs on the worker without the task lock, so a slow Bluetooth call does not hold up the main
// loop when it queues the next task. A failure is logged and the task is not tried again.
static void _tns_avrcp_send(const tns_avrcp_task_s *task)
{
	int ret = BT_ERROR_NONE;
	const char *call = NULL;
	switch (task->kind) {
	case TNS_AVRCP_TASK_TRACK:
		TNS_LOGI("[%s][%s][%d]", task->title ? task->title : "", task->artist ? task->artist : "",
			 (int)task->duration);
		call = "bt_avrcp_target_notify_track";
		ret = bt_avrcp_target_notify_track(task->title, task->artist, task->album, task->genre,
						   task->track_num, task->total_tracks, task->duration);
		break;
	case TNS_AVRCP_TASK_PLAYER_STATE:
		call = "bt_avrcp_target_notify_player_state";
		ret = bt_avrcp_target_notify_player_state((bt_avrcp_player_state_e)task->value);
		break;
	case TNS_AVRCP_TASK_REPEAT:
		call = "bt_avrcp_target_notify_repeat_mode";
		ret = bt_avrcp_target_notify_repeat_mode((bt_avrcp_repeat_mode_e)task->value);
		break;
	case TNS_AVRCP_TASK_SHUFFLE:
		call = "bt_avrcp_target_notify_shuffle_mode";
		ret = bt_avrcp_target_notify_shuffle_mode((bt_avrcp_shuffle_mode_e)task->value);
		break;
	case TNS_AVRCP_TASK_POSITION:
		call = "bt_avrcp_target_notify_position";
		ret = bt_avrcp_target_notify_position((unsigned int)task->position);
		break;
	default:
		return;
	}
	if (ret != BT_ERROR_NONE)
		TNS_LOGE("%s() .. [%d]", call, ret);
}

/* ---- headset changes (Bluetooth thread, then main loop) ------------------- */

static void _tns_avrcp_cb_async(void *data)
{
	tns_avrcp_event_s *event = (tns_avrcp_event_s *)data;
	// Read when the event arrives, not when it was sent: after a stop this is NULL, and an event
	// still under way is logged and freed. cb is not touched once a callback returns, so a
	// callback may replace the registration.
	tns_avrcp_mode_cb_s *cb = avrcp_mode_cb;
	bool handled = false;
	if (cb) {
		switch (event->kind) {
		case TNS_AVRCP_EVENT_CONNECTION:
			if ((handled = cb->connection_cb != NULL))
				cb->connection_cb(event->connected, event->remote_address, cb->user_data);
			break;
		case TNS_AVRCP_EVENT_SHUFFLE:
			if ((handled = cb->shuffle_cb != NULL))
				cb->shuffle_cb(event->shuffle != BT_AVRCP_SHUFFLE_MODE_OFF, cb->user_data);
			break;
		case TNS_AVRCP_EVENT_REPEAT:
			if ((handled = cb->repeat_cb != NULL))
				cb->repeat_cb(_tns_avrcp_repeat_from_bt(event->repeat), cb->user_data);
			break;
		case TNS_AVRCP_EVENT_EQUALIZER:
			if ((handled = cb->equalizer_cb != NULL))
				cb->equalizer_cb(event->equalizer != BT_AVRCP_EQUALIZER_STATE_OFF, cb->user_data);
			break;
		default:
			break;
		}
	}
	if (!handled)
		TNS_LOGI("avrcp event [%d] dropped: no mode-change callback", event->kind);
	free(event->remote_address);
	free(event);
}

static void _tns_avrcp_forward(int kind, bool connected, const char *remote_address, int value)
{
	tns_avrcp_event_s *event = (tns_avrcp_event_s *)calloc(1, sizeof(*event));
	if (!event) {
		TNS_LOGE("INVALID PARAM RETURN");
		return;
	}
	event->kind = kind;
	event->connected = connected;
	event->remote_address = remote_address ? strdup(remote_address) : NULL;
	event->shuffle = kind == TNS_AVRCP_EVENT_SHUFFLE ? value : 0;
	event->repeat = kind == TNS_AVRCP_EVENT_REPEAT ? value : 0;
	event->equalizer = kind == TNS_AVRCP_EVENT_EQUALIZER ? value : 0;
	ecore_main_loop_thread_safe_call_async(_tns_avrcp_cb_async, event);
}

static void _tns_avrcp_connection_state_changed_cb(bool connected, const char *remote_address, void *)
{
	_tns_avrcp_forward(TNS_AVRCP_EVENT_CONNECTION, connected, remote_address, 0);
}

static void _tns_avrcp_shuffle_mode_changed_cb(bt_avrcp_shuffle_mode_e shuffle, void *)
{
	_tns_avrcp_forward(TNS_AVRCP_EVENT_SHUFFLE, false, NULL, shuffle);
}

static void _tns_avrcp_repeat_mode_changed_cb(bt_avrcp_repeat_mode_e repeat, void *)
{
	_tns_avrcp_forward(TNS_AVRCP_EVENT_REPEAT, false, NULL, repeat);
}

static void _tns_avrcp_equalizer_state_changed_cb(bt_avrcp_equalizer_state_e equalizer, void *)
{
	_tns_avrcp_forward(TNS_AVRCP_EVENT_EQUALIZER, false, NULL, equalizer);
}

/* ---- worker ------------------------------------------------------------------ */

/* Brings Bluetooth and the target up; false when Bluetooth is not. */
static bool _tns_avrcp_bt_up(bool *target)
{
	*target = false;
	int ret = bt_initialize();
	if (ret != BT_ERROR_NONE) {
		TNS_LOGE("bt_initialize() .. [%d]", ret);
		return false;
	}
	ret = bt_avrcp_target_initialize(_tns_avrcp_connection_state_changed_cb, NULL);
	if (ret != BT_ERROR_NONE) {
		TNS_LOGE("bt_avrcp_target_initialize() .. [%d]", ret);
		// Undoes the bt_initialize() above, because the caller gets false for both flags and
		// _tns_avrcp_bt_down() will then leave Bluetooth alone.
		bt_deinitialize();
		return false;
	}
	*target = true;
	bt_avrcp_set_equalizer_state_changed_cb(_tns_avrcp_equalizer_state_changed_cb, NULL);
	bt_avrcp_set_shuffle_mode_changed_cb(_tns_avrcp_shuffle_mode_changed_cb, NULL);
	bt_avrcp_set_repeat_mode_changed_cb(_tns_avrcp_repeat_mode_changed_cb, NULL);
	return true;
}

/* Gives up only what the worker brought up: Bluetooth is shared with the
 * phone link in this process. */
static void _tns_avrcp_bt_down(bool bt, bool target)
{
	if (target) {
		bt_avrcp_unset_shuffle_mode_changed_cb();
		bt_avrcp_unset_equalizer_state_changed_cb();
		bt_avrcp_unset_repeat_mode_changed_cb();
		bt_avrcp_target_deinitialize();
	}
	if (bt)
		bt_deinitialize();
}

static void _tns_avrcp_thread_function(void *, Ecore_Thread *thread)
{
	bool target = false;
	// The loop runs even when this fails: tasks are still taken and freed, so the queue does not
	// grow, and errors from the notify calls are only logged.
	bool bt = _tns_avrcp_bt_up(&target);
	for (;;) {
		g_mutex_lock(&avrcp_task_lock);
		// Checked under the lock, right before the wait. Stop cancels before it takes the lock to
		// signal, so the worker either sees the cancel here or is already waiting and gets the
		// signal; checked outside the lock, the signal could come between check and wait and be
		// lost.
		if (ecore_thread_check(thread)) {
			g_mutex_unlock(&avrcp_task_lock);
			TNS_LOGI("Thread canceled");
			break;
		}
		tns_avrcp_task_s *task = avrcp_tasks ? (tns_avrcp_task_s *)avrcp_tasks->data : NULL;
		if (!task) {
			// Releases the lock while asleep and holds it again on return. A wake-up proves
			// nothing by itself, so the loop goes back to check the cancel and the queue.
			g_cond_wait(&avrcp_task_cond, &avrcp_task_lock);
			g_mutex_unlock(&avrcp_task_lock);
			TNS_LOGI("avrcp thread wake up");
			continue;
		}
		// Taken off before sending: a request for the same kind made meanwhile gets a new task
		// instead of writing into one in use.
		avrcp_tasks = g_list_remove(avrcp_tasks, task);
		g_mutex_unlock(&avrcp_task_lock);
		_tns_avrcp_send(task);
		_tns_avrcp_task_free(task);
	}
	_tns_avrcp_bt_down(bt, target);
}

/* Main loop, once the worker has ended (cancelled or not). A worker
 * started since then keeps the module's state. */
static void _tns_avrcp_thread_end_cb(void *, Ecore_Thread *thread)
{
	// Happens when stop gave up waiting and a new start followed: the old worker then ends late
	// and must not clear the new one's handle or queue.
	if (avrcp_thread && avrcp_thread != thread)
		return;
	avrcp_thread = NULL;
	g_mutex_lock(&avrcp_task_lock);
	g_list_free_full(avrcp_tasks, _tns_avrcp_task_free);
	avrcp_tasks = NULL;
	g_mutex_unlock(&avrcp_task_lock);
	avrcp_running = false;
	TNS_LOGI("avrcp thread ended");
}

static void _tns_avrcp_start_worker(void)
{
	if (avrcp_thread)
		return;
	// The same end function serves for a normal end and a cancel. EINA_TRUE asks for a thread
	// outside the pool, since this worker sleeps between tasks until it is stopped and would
	// occupy a pool slot.
	avrcp_thread = ecore_thread_feedback_run(_tns_avrcp_thread_function, NULL, _tns_avrcp_thread_end_cb,
						 _tns_avrcp_thread_end_cb, NULL, EINA_TRUE);
	avrcp_running = avrcp_thread != NULL;
}

/* Queues a task of kind with value (the worker started first when
 * needed); false when the worker cannot start. */
static bool _tns_avrcp_queue(int kind, int value, int position)
{
	_tns_avrcp_start_worker();
	if (!avrcp_thread) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", 1);
		return false;
	}
	g_mutex_lock(&avrcp_task_lock);
	tns_avrcp_task_s *task = _tns_avrcp_get_noti_task(kind);
	if (task) {
		task->value = value;
		task->position = position;
		g_cond_signal(&avrcp_task_cond);
	}
	g_mutex_unlock(&avrcp_task_lock);
	return task != NULL;
}

/* ---- public -------------------------------------------------------------------- */

int tns_avrcp_noti_player_state(int state, int position)
{
	g_mutex_lock(&avrcp_task_lock);
	int prev = avrcp_last_state;
	g_mutex_unlock(&avrcp_task_lock);
	if (state == prev)
		return 0;
	TNS_LOGI("prev_state[%d], state[%d]", prev, state);
	if (!_tns_avrcp_queue(TNS_AVRCP_TASK_PLAYER_STATE, _tns_avrcp_player_state(state), position))
		return 1;
	/* Remembered only once queued: a state that could not be sent must
	 * not silence the same state later. */
	g_mutex_lock(&avrcp_task_lock);
	avrcp_last_state = state;
	g_mutex_unlock(&avrcp_task_lock);
	return 0;
}

int tns_avrcp_noti_repeat_mode(int mode)
{
	return _tns_avrcp_queue(TNS_AVRCP_TASK_REPEAT, _tns_avrcp_repeat_to_bt(mode), 0) ? 0 : 1;
}

int tns_avrcp_noti_shuffle_mode(int mode)
{
	return _tns_avrcp_queue(TNS_AVRCP_TASK_SHUFFLE, _tns_avrcp_shuffle_to_bt(mode), 0) ? 0 : 1;
}

int tns_avrcp_noti_track_position(int position)
{
	return _tns_avrcp_queue(TNS_AVRCP_TASK_POSITION, 0, position) ? 0 : 1;
}

int tns_avrcp_set_mode_change_cb(tns_avrcp_connection_cb connection_cb, tns_avrcp_shuffle_cb shuffle_cb,
				 tns_avrcp_repeat_cb repeat_cb, tns_avrcp_equalizer_cb equalizer_cb, void *user_data)
{
	// Allocated before the old one is freed, so with no memory left the earlier callbacks stay in
	// force.
	tns_avrcp_mode_cb_s *cb = (tns_avrcp_mode_cb_s *)calloc(1, sizeof(*cb));
	if (!cb) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", 1);
		return 1;
	}
	cb->connection_cb = connection_cb;
	cb->shuffle_cb = shuffle_cb;
	cb->repeat_cb = repeat_cb;
	cb->equalizer_cb = equalizer_cb;
	cb->user_data = user_data;
	free(avrcp_mode_cb);
	avrcp_mode_cb = cb;
	return 0;
}

int tns_avrcp_start(void)
{
	_tns_avrcp_start_worker();
	return 0;
}

int tns_avrcp_stop(void)
{
	Ecore_Thread *thread = avrcp_thread;
	if (!thread)
		return -1;
	// Only marks the thread; a worker asleep in g_cond_wait() notices it after the signal below,
	// so both are needed.
	ecore_thread_cancel(thread);
	g_mutex_lock(&avrcp_task_lock);
	g_list_free_full(avrcp_tasks, _tns_avrcp_task_free);
	avrcp_tasks = NULL;
	// Reset so that the first playing or paused state after a restart is sent even when it equals
	// the last one before the stop.
	avrcp_last_state = 0;
	g_cond_signal(&avrcp_task_cond);
	g_mutex_unlock(&avrcp_task_lock);
	free(avrcp_mode_cb);
	avrcp_mode_cb = NULL;
	/* Bluetooth is given up by the worker: wait for it, so nothing of it
	 * outlives the service's other modules. Its end callback runs in
	 * the wait. */
	if (!ecore_thread_wait(thread, TNS_AVRCP_STOP_WAIT_SEC))
		TNS_LOGE("avrcp thread still running");
	// Cleared even after a timeout, so that the next start runs a new worker; the late one is told
	// apart by its handle in _tns_avrcp_thread_end_cb().
	avrcp_thread = NULL;
	return 0;
}
