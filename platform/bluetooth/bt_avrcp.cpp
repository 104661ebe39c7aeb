/* The AVRCP target of the simulated radio: calls recorded in
 * run/avrcp.jsonl, the headset's changes injected through the control
 * socket of the program named in run/avrcp.target and delivered on an
 * event thread of the layer. */
#include "bluetooth.h"
#include "bt_internal.h"

#include <dlog.h>
#include <tnhost.h>
#include <tnhost_headset.h>

#include <glib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <thread>

// Log tag of the layer's own messages about dropped events.
#define TAG "TNHOST"

// One injected change waiting for delivery. It owns its texts, so the injecting caller's strings
// may go away once it is queued. address is read for the connection kind alone.
struct av_event {
	std::string kind; /* connection, shuffle, repeat, equalizer */
	int value;
	std::string address;
};

/* Guards everything below. GLib's, not std::'s: a process may end with
 * the event thread still waiting, and a destroyed condition variable
 * would wait for it for ever. */
static GMutex av_lock;
// Signalled when an event is queued and broadcast when the target is deinitialized; the event
// thread is the one waiter.
static GCond av_cond;
// True from a successful initialize to the matching deinitialize. It gates both the queueing of
// events and the notify calls.
static bool av_target;
// Ends the event thread's loop even when events are still queued. Initialize clears it before
// starting a thread.
static bool av_stop;
/* A pointer: a thread object still joinable when the process exits would
 * end it with std::terminate. */
static std::thread *av_thread;
// Delivered first in, first out, and filled only while av_target is true.
static std::deque<av_event> av_events;

// Each callback and its user data form a pair that is written and read together under av_lock.
// Clearing the callback alone is enough, since the data is not read without it.
static bt_avrcp_target_connection_state_changed_cb av_connection_cb;
static void *av_connection_ud;
static bt_avrcp_equalizer_state_changed_cb av_equalizer_cb;
static void *av_equalizer_ud;
static bt_avrcp_shuffle_mode_changed_cb av_shuffle_cb;
static void *av_shuffle_ud;
static bt_avrcp_repeat_mode_changed_cb av_repeat_cb;
static void *av_repeat_ud;

/* ---- events ------------------------------------------------------------------ */

static void _av_deliver_one(const av_event &ev)
{
	// Picks the callback by kind, copies it with its user data under the lock, and unlocks before
	// calling. A callback may therefore call notify, unset or deinitialize, which take the same
	// non-recursive lock.
	g_mutex_lock(&av_lock);
	if (ev.kind == "connection" && av_connection_cb) {
		auto cb = av_connection_cb;
		void *ud = av_connection_ud;
		g_mutex_unlock(&av_lock);
		// Any nonzero value is passed as true. The address text belongs to the event, so the
		// callback must copy it to keep it after returning.
		cb(ev.value != 0, ev.address.c_str(), ud);
	} else if (ev.kind == "shuffle" && av_shuffle_cb) {
		auto cb = av_shuffle_cb;
		void *ud = av_shuffle_ud;
		g_mutex_unlock(&av_lock);
		cb((bt_avrcp_shuffle_mode_e)ev.value, ud);
	} else if (ev.kind == "repeat" && av_repeat_cb) {
		auto cb = av_repeat_cb;
		void *ud = av_repeat_ud;
		g_mutex_unlock(&av_lock);
		cb((bt_avrcp_repeat_mode_e)ev.value, ud);
	} else if (ev.kind == "equalizer" && av_equalizer_cb) {
		auto cb = av_equalizer_cb;
		void *ud = av_equalizer_ud;
		g_mutex_unlock(&av_lock);
		cb((bt_avrcp_equalizer_state_e)ev.value, ud);
	} else {
		// Also reached by an unknown kind, not only by a known kind without a callback.
		g_mutex_unlock(&av_lock);
		dlog_print(DLOG_INFO, TAG, "avrcp %s %d: no callback set, dropped", ev.kind.c_str(), ev.value);
	}
}

// Runs from initialize to deinitialize and delivers one event at a time, so callbacks of one
// thread do not overlap. The lock is held except while waiting and during delivery.
static void _av_event_thread(void)
{
	g_mutex_lock(&av_lock);
	for (;;) {
		// The condition is tested again after each wakeup because a wait may end without a signal.
		while (!av_stop && av_events.empty())
			g_cond_wait(&av_cond, &av_lock);
		if (av_stop)
			break;
		// Taken out as a copy, because the queue may grow or be cleared as soon as the lock is
		// released.
		av_event ev = av_events.front();
		av_events.pop_front();
		// _av_deliver_one takes av_lock itself, and a GMutex locked twice by one thread deadlocks.
		g_mutex_unlock(&av_lock);
		_av_deliver_one(ev);
		g_mutex_lock(&av_lock);
	}
	g_mutex_unlock(&av_lock);
}

// Queues the event and returns without waiting for the callback. The kind is not checked here; an
// unknown one is dropped at delivery.
void _tnhost_avrcp_deliver(const std::string &event, int value, const std::string &address)
{
	g_mutex_lock(&av_lock);
	if (av_target) {
		av_events.push_back({event, value, address});
		g_cond_signal(&av_cond);
	}
	// Read under the lock, so the log line below agrees with what was done with this event.
	bool dropped = !av_target;
	g_mutex_unlock(&av_lock);
	if (dropped)
		dlog_print(DLOG_WARN, TAG, "avrcp %s %d: no target initialized, dropped", event.c_str(), value);
}

/* ---- target ------------------------------------------------------------------ */

int bt_avrcp_target_initialize(bt_avrcp_target_connection_state_changed_cb callback, void *user_data)
{
	// The checks run in order: radio in use, callback given, scripted failure, then already
	// initialized. A failure at any of them leaves the target's state as it was.
	int ret = BT_ERROR_NONE;
	if (!_bt_in_use())
		ret = BT_ERROR_NOT_INITIALIZED;
	else if (!callback)
		ret = BT_ERROR_INVALID_PARAMETER;
	else
		ret = _tnhost_scripted_failure("avrcp", "bt_avrcp_target_initialize");
	if (ret == BT_ERROR_NONE) {
		g_mutex_lock(&av_lock);
		if (av_target) {
			// A second initialize keeps the first callback, its user data and the running thread.
			ret = BT_ERROR_ALREADY_DONE;
		} else {
			av_target = true;
			av_stop = false;
			av_connection_cb = callback;
			av_connection_ud = user_data;
			// The new thread first blocks on av_lock, so it starts its loop after the state above
			// is complete and the lock is released.
			av_thread = new std::thread(_av_event_thread);
		}
		g_mutex_unlock(&av_lock);
	}
	// Claimed on success only, so each claim is matched by the drop of one successful
	// deinitialize.
	if (ret == BT_ERROR_NONE)
		_tnhost_holder_claim("avrcp.target");
	_tnhost_call_record("avrcp.jsonl", "target_initialize", "", ret);
	return ret;
}

int bt_avrcp_target_deinitialize(void)
{
	// The thread object is moved out of the shared state under the lock, then joined and deleted
	// outside it.
	std::thread *thread = NULL;
	int ret = BT_ERROR_NONE;
	g_mutex_lock(&av_lock);
	if (!_bt_in_use() || !av_target) {
		ret = BT_ERROR_NOT_INITIALIZED;
	} else {
		av_target = false;
		av_stop = true;
		// Undelivered events are discarded, so they do not reach the callbacks of a later
		// initialize.
		av_events.clear();
		// The optional callbacks go too: after another initialize they must be set again.
		av_connection_cb = NULL;
		av_equalizer_cb = NULL;
		av_shuffle_cb = NULL;
		av_repeat_cb = NULL;
		g_cond_broadcast(&av_cond);
		thread = av_thread;
		av_thread = NULL;
	}
	g_mutex_unlock(&av_lock);
	// Joining must wait until the lock is released, since the event thread needs it to see av_stop
	// and leave its loop.
	if (thread) {
		// True when a callback deinitializes the target: it runs on the event thread, which cannot
		// join itself. Either branch leaves the object not joinable, as deleting a joinable one
		// would end the process.
		if (thread->get_id() == std::this_thread::get_id())
			thread->detach();
		else
			thread->join();
		delete thread;
	}
	if (ret == BT_ERROR_NONE)
		_tnhost_holder_drop("avrcp.target");
	_tnhost_call_record("avrcp.jsonl", "target_deinitialize", "", ret);
	return ret;
}

// Shared by the three optional callbacks. It needs the radio in use but no initialized target, and
// a second set replaces the first.
template <typename Cb>
static int _av_set(Cb *slot, void **slot_ud, Cb callback, void *user_data)
{
	if (!_bt_in_use())
		return BT_ERROR_NOT_INITIALIZED;
	if (!callback)
		return BT_ERROR_INVALID_PARAMETER;
	g_mutex_lock(&av_lock);
	*slot = callback;
	*slot_ud = user_data;
	g_mutex_unlock(&av_lock);
	return BT_ERROR_NONE;
}

// Succeeds as well when no callback was set.
template <typename Cb>
static int _av_unset(Cb *slot)
{
	if (!_bt_in_use())
		return BT_ERROR_NOT_INITIALIZED;
	g_mutex_lock(&av_lock);
	*slot = NULL;
	g_mutex_unlock(&av_lock);
	return BT_ERROR_NONE;
}

int bt_avrcp_set_equalizer_state_changed_cb(bt_avrcp_equalizer_state_changed_cb callback, void *user_data)
{
	return _av_set(&av_equalizer_cb, &av_equalizer_ud, callback, user_data);
}

int bt_avrcp_unset_equalizer_state_changed_cb(void)
{
	return _av_unset(&av_equalizer_cb);
}

int bt_avrcp_set_shuffle_mode_changed_cb(bt_avrcp_shuffle_mode_changed_cb callback, void *user_data)
{
	return _av_set(&av_shuffle_cb, &av_shuffle_ud, callback, user_data);
}

int bt_avrcp_unset_shuffle_mode_changed_cb(void)
{
	return _av_unset(&av_shuffle_cb);
}

int bt_avrcp_set_repeat_mode_changed_cb(bt_avrcp_repeat_mode_changed_cb callback, void *user_data)
{
	return _av_set(&av_repeat_cb, &av_repeat_ud, callback, user_data);
}

int bt_avrcp_unset_repeat_mode_changed_cb(void)
{
	return _av_unset(&av_repeat_cb);
}

/* ---- notifications ------------------------------------------------------------ */

static int _av_notify(const char *call, const std::string &fields)
{
	// Common path of the notify calls: check the state, ask for a scripted failure, record the
	// call. For "notify_position" the script is asked about "bt_avrcp_target_notify_position",
	// while the record holds the short name.
	int ret = BT_ERROR_NONE;
	g_mutex_lock(&av_lock);
	if (!_bt_in_use() || !av_target)
		ret = BT_ERROR_NOT_INITIALIZED;
	g_mutex_unlock(&av_lock);
	if (ret == BT_ERROR_NONE)
		ret = _tnhost_scripted_failure("avrcp", (std::string("bt_avrcp_target_") + call).c_str());
	// Recorded whatever the result, so refused calls show up in the file too.
	_tnhost_call_record("avrcp.jsonl", call, fields, ret);
	return ret;
}

// A fragment to append after other JSON members, hence the leading comma: 3 gives , "value": 3.
// long long holds the enums as well as the full unsigned range of a position.
static std::string _av_value(long long v)
{
	return ", \"value\": " + std::to_string(v);
}

int bt_avrcp_target_notify_player_state(bt_avrcp_player_state_e state)
{
	return _av_notify("notify_player_state", _av_value(state));
}

int bt_avrcp_target_notify_repeat_mode(bt_avrcp_repeat_mode_e mode)
{
	return _av_notify("notify_repeat_mode", _av_value(mode));
}

int bt_avrcp_target_notify_shuffle_mode(bt_avrcp_shuffle_mode_e mode)
{
	return _av_notify("notify_shuffle_mode", _av_value(mode));
}

int bt_avrcp_target_notify_position(unsigned int position)
{
	return _av_notify("notify_position", _av_value(position));
}

// A JSON text member with a leading comma, as in _av_value. NULL is recorded as an empty text.
static std::string _av_text(const char *name, const char *text)
{
	char *q = tnhost_json_quote(text ? text : "");
	std::string s = std::string(", \"") + name + "\": " + q;
	// The quoted text is the caller's to free; s already holds its own copy.
	free(q);
	return s;
}

int bt_avrcp_target_notify_track(const char *title, const char *artist, const char *album, const char *genre,
				 unsigned int track_num, unsigned int total_tracks, unsigned int duration)
{
	// Built before _av_notify checks the state, so the record of a failed call still shows the
	// track.
	std::string fields = _av_text("title", title) + _av_text("artist", artist) + _av_text("album", album) +
			     _av_text("genre", genre) + ", \"track_num\": " + std::to_string(track_num) +
			     ", \"total_tracks\": " + std::to_string(total_tracks) +
			     ", \"duration\": " + std::to_string(duration);
	return _av_notify("notify_track", fields);
}
