/* Battery, charger and display from state/device.ini; power locks recorded
 * in run/power-locks.json. */
#include "device.h"

#include <dlog.h>
#include <tnhost.h>

#include <Ecore.h>
#include <errno.h>
#include <fcntl.h>
#include <json-glib/json-glib.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

// Turns the text values of the "device" state into typed results, tells callbacks when one of them
// changes, and tracks this process's power locks. One state watch serves the callbacks: each
// notification rereads the values through the getters and compares them with the last ones seen.
// That watch starts with the first callback added and ends with the last one removed. Lock
// requests set a flag, optionally start an Ecore timer, and merge the flags into a JSON file that
// processes share under a file lock.
#define TAG "TNHOST"
#define DEV_LOCK_COUNT 3

// A type and a function together identify an entry; data takes no part, so one function cannot be
// added twice for a type with different data.
struct dev_watch {
	device_callback_e type;
	device_changed_cb cb;
	void *data;
};

/* Callbacks and locks live on the main loop only. */
static std::vector<dev_watch> dev_watches;
// 0 while nothing is watched, which makes the next device_add_callback take new baseline values.
static unsigned dev_state_watch_id;
// Last value known for each type, indexed by device_callback_e; -1 where it could not be read at
// the start.
static int dev_seen[DEVICE_CALLBACK_MAX];
static bool dev_held[DEV_LOCK_COUNT];
// Set only while a time-out is pending, so a non-null entry can be deleted.
static Ecore_Timer *dev_lock_timers[DEV_LOCK_COUNT];
// In the order of power_lock_e, whose values index this table and the two above.
static const char *const dev_lock_names[DEV_LOCK_COUNT] = {"cpu", "display", "display_dim"};

/* ---- reading the state ---------------------------------------------------- */

int device_battery_get_percent(int *percent)
{
	if (!percent)
		return DEVICE_ERROR_INVALID_PARAMETER;
	char *v = tnhost_state_get("device", NULL, "battery");
	if (!v) {
		*percent = 100;
		return DEVICE_ERROR_NONE;
	}
	char *end = NULL;
	errno = 0;
	long n = strtol(v, &end, 10);
	// The whole text must be a number: "85" passes, "85%" stops at the percent sign, an empty text
	// fails on *v and "101" fails the range. On failure *percent keeps what the caller had in it.
	bool ok = *v && end && *end == '\0' && errno == 0 && n >= 0 && n <= 100;
	if (ok)
		*percent = (int)n;
	else
		dlog_print(DLOG_ERROR, TAG, "device.ini: battery=\"%.32s\" is no percent", v);
	free(v);
	return ok ? DEVICE_ERROR_NONE : DEVICE_ERROR_OPERATION_FAILED;
}

int device_battery_is_charging(bool *charging)
{
	if (!charging)
		return DEVICE_ERROR_INVALID_PARAMETER;
	char *v = tnhost_state_get("device", NULL, "charger");
	if (!v) {
		*charging = false;
		return DEVICE_ERROR_NONE;
	}
	int ret = DEVICE_ERROR_NONE;
	// The match is exact and case-sensitive, so "True" is an error and leaves *charging untouched.
	if (!strcmp(v, "true") || !strcmp(v, "1") || !strcmp(v, "yes")) {
		*charging = true;
	} else if (!strcmp(v, "false") || !strcmp(v, "0") || !strcmp(v, "no")) {
		*charging = false;
	} else {
		dlog_print(DLOG_ERROR, TAG, "device.ini: charger=\"%.32s\" is no bool", v);
		ret = DEVICE_ERROR_OPERATION_FAILED;
	}
	free(v);
	return ret;
}

int device_display_get_state(display_state_e *state)
{
	if (!state)
		return DEVICE_ERROR_INVALID_PARAMETER;
	char *v = tnhost_state_get("device", NULL, "display");
	int ret = DEVICE_ERROR_NONE;
	// A missing key gives NULL, which has to be tested before strcmp; free(NULL) below does
	// nothing.
	if (!v || !strcmp(v, "on")) {
		*state = DISPLAY_STATE_NORMAL;
	} else if (!strcmp(v, "dim")) {
		*state = DISPLAY_STATE_SCREEN_DIM;
	} else if (!strcmp(v, "off")) {
		*state = DISPLAY_STATE_SCREEN_OFF;
	} else {
		dlog_print(DLOG_ERROR, TAG, "device.ini: display=\"%.32s\" is not on, dim or off", v);
		ret = DEVICE_ERROR_OPERATION_FAILED;
	}
	free(v);
	return ret;
}

/* The value of one callback type, or -1 when it cannot be read. */
static int _dev_read(int type)
{
	int percent = 0;
	bool charging = false;
	display_state_e display = DISPLAY_STATE_NORMAL;
	switch (type) {
	// Valid values are 0-100, 0-1 and 0-2, none of them negative, so -1 is free to mean
	// unreadable.
	case DEVICE_CALLBACK_BATTERY_CAPACITY:
		return device_battery_get_percent(&percent) == DEVICE_ERROR_NONE ? percent : -1;
	case DEVICE_CALLBACK_BATTERY_CHARGING:
		return device_battery_is_charging(&charging) == DEVICE_ERROR_NONE ? (charging ? 1 : 0) : -1;
	case DEVICE_CALLBACK_DISPLAY_STATE:
		return device_display_get_state(&display) == DEVICE_ERROR_NONE ? (int)display : -1;
	default:
		return -1;
	}
}

static bool _dev_type_ok(device_callback_e type)
{
	// The enum has a gap at 1, so a plain comparison with DEVICE_CALLBACK_MAX would let an unknown
	// type through.
	return type == DEVICE_CALLBACK_BATTERY_CAPACITY || type == DEVICE_CALLBACK_BATTERY_CHARGING ||
	       type == DEVICE_CALLBACK_DISPLAY_STATE;
}

/* ---- change callbacks ------------------------------------------------------ */

static void _dev_state_changed(const char *, void *)
{
	for (int type = 0; type < DEVICE_CALLBACK_MAX; type++) {
		if (!_dev_type_ok((device_callback_e)type))
			continue;
		int now = _dev_read(type);
		// An unreadable value leaves the last good one in place: 50, bad text, 50 calls nobody,
		// while 50, bad text, 49 calls once.
		if (now < 0 || now == dev_seen[type])
			continue;
		// Stored before the calls, so a pass started from inside a callback does not report the
		// same value again.
		dev_seen[type] = now;
		/* A callback may add or remove callbacks: call a copy, skipping
		 * the ones removed meanwhile. */
		std::vector<dev_watch> calls = dev_watches;
		for (const dev_watch &w : calls) {
			if (w.type != type)
				continue;
			bool alive = false;
			// Looks in the live list just before each call, by the same pair
			// device_remove_callback uses. A callback added for this type during the calls is not
			// in the copy and waits for a later change.
			for (const dev_watch &x : dev_watches)
				alive = alive || (x.type == w.type && x.cb == w.cb);
			if (alive)
				w.cb(w.type, (void *)(intptr_t)now, w.data);
		}
	}
}

int device_add_callback(device_callback_e type, device_changed_cb callback, void *user_data)
{
	if (!_dev_type_ok(type) || !callback)
		return DEVICE_ERROR_INVALID_PARAMETER;
	for (const dev_watch &w : dev_watches)
		if (w.type == type && w.cb == callback)
			return DEVICE_ERROR_INVALID_PARAMETER;
	if (!dev_state_watch_id) {
		// The baseline is read before the watch starts, so adding a callback does not itself
		// report the current value. A type that reads -1 here is reported as soon as it becomes
		// readable.
		for (int t = 0; t < DEVICE_CALLBACK_MAX; t++)
			dev_seen[t] = _dev_read(t);
		dev_state_watch_id = tnhost_state_watch("device", _dev_state_changed, NULL);
		// Nothing has been added to the list yet, so a later call starts over cleanly.
		if (!dev_state_watch_id) {
			dlog_print(DLOG_ERROR, TAG, "device: cannot watch state/device.ini");
			return DEVICE_ERROR_OPERATION_FAILED;
		}
	}
	dev_watches.push_back({type, callback, user_data});
	return DEVICE_ERROR_NONE;
}

int device_remove_callback(device_callback_e type, device_changed_cb callback)
{
	for (size_t i = 0; i < dev_watches.size(); i++) {
		if (dev_watches[i].type != type || dev_watches[i].cb != callback)
			continue;
		dev_watches.erase(dev_watches.begin() + (long)i);
		if (dev_watches.empty() && dev_state_watch_id) {
			tnhost_state_unwatch(dev_state_watch_id);
			dev_state_watch_id = 0;
		}
		return DEVICE_ERROR_NONE;
	}
	return DEVICE_ERROR_INVALID_PARAMETER;
}

/* ---- power locks ------------------------------------------------------------ */

static std::string _dev_holder(void)
{
	const char *app = tnhost_app_id();
	return app ? std::string(app) : "pid:" + std::to_string((long)getpid());
}

/* Rewrites this process's entry of run/power-locks.json under a file lock,
 * so processes holding locks at once keep each other's entries. */
static int _dev_record_locks(void)
{
	char *run = tnhost_path("run");
	tnhost_mkdirs(run, 0755);
	std::string path = std::string(run) + "/power-locks.json";
	free(run);
	// The lock sits on a file of its own, which stays the same file whatever the atomic write does
	// to the JSON one. O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor
	// and the lock with it.
	int lfd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (lfd < 0)
		return -errno;
	// A signal can interrupt the wait; without the retry the merge would run unlocked.
	while (flock(lfd, LOCK_EX) < 0 && errno == EINTR)
		;
	JsonObject *all = json_object_new();
	JsonParser *parser = json_parser_new();
	char *old = NULL;
	size_t len = 0;
	if (tnhost_read_file(path.c_str(), 1 << 20, &old, &len) == 0) {
		JsonNode *root = json_parser_load_from_data(parser, old, (gssize)len, NULL)
					 ? json_parser_get_root(parser)
					 : NULL;
		if (root && JSON_NODE_HOLDS_OBJECT(root)) {
			JsonObject *o = json_node_get_object(root);
			GList *members = json_object_get_members(o);
			// Copies the nodes because the parser owns the originals and is released before the
			// result is written.
			for (GList *m = members; m; m = m->next)
				json_object_set_member(all, (const char *)m->data,
						       json_node_copy(json_object_get_member(o, (const char *)m->data)));
			g_list_free(members);
		} else {
			dlog_print(DLOG_ERROR, TAG, "run/power-locks.json unreadable: rewritten");
		}
	}
	free(old);
	g_object_unref(parser);

	std::string holder = _dev_holder();
	JsonArray *held = json_array_new();
	for (int i = 0; i < DEV_LOCK_COUNT; i++)
		if (dev_held[i])
			json_array_add_string_element(held, dev_lock_names[i]);
	// Setting the member hands the array over to the object; the other branch has to release it.
	// With nothing held the entry is removed instead of left as an empty list.
	if (json_array_get_length(held) > 0) {
		json_object_set_array_member(all, holder.c_str(), held);
	} else {
		json_array_unref(held);
		if (json_object_has_member(all, holder.c_str()))
			json_object_remove_member(all, holder.c_str());
	}
	JsonNode *node = json_node_new(JSON_NODE_OBJECT);
	// The node takes over the object, so releasing the node later releases both.
	json_node_take_object(node, all);
	JsonGenerator *gen = json_generator_new();
	json_generator_set_root(gen, node);
	gsize out_len = 0;
	gchar *text = json_generator_to_data(gen, &out_len);
	int ret = tnhost_write_file_atomic(path.c_str(), text, out_len, 0644);
	g_free(text);
	g_object_unref(gen);
	json_node_unref(node);
	// Unlocked after the write, so reading, merging and writing are one step to the other
	// processes.
	flock(lfd, LOCK_UN);
	close(lfd);
	return ret;
}

static void _dev_lock_timer_clear(int type)
{
	if (dev_lock_timers[type]) {
		ecore_timer_del(dev_lock_timers[type]);
		dev_lock_timers[type] = NULL;
	}
}

static Eina_Bool _dev_lock_timeout_cb(void *data)
{
	// Returning CANCEL makes Ecore delete the timer, so the pointer is dropped first; otherwise a
	// later clear would delete it a second time.
	int type = (int)(intptr_t)data;
	dev_lock_timers[type] = NULL;
	dev_held[type] = false;
	_dev_record_locks();
	return ECORE_CALLBACK_CANCEL;
}

int device_power_request_lock(power_lock_e type, int timeout_ms)
{
	if ((int)type < 0 || (int)type >= DEV_LOCK_COUNT || timeout_ms < 0)
		return DEVICE_ERROR_INVALID_PARAMETER;
	// The old timer goes first, or it would end the renewed lock at the old time.
	_dev_lock_timer_clear(type);
	if (timeout_ms > 0) {
		// Ecore counts in seconds: 1500 ms becomes 1.5. The lock type travels inside the data
		// pointer.
		dev_lock_timers[type] = ecore_timer_add(timeout_ms / 1000.0, _dev_lock_timeout_cb, (void *)(intptr_t)type);
		if (!dev_lock_timers[type])
			return DEVICE_ERROR_OPERATION_FAILED;
	}
	bool was = dev_held[type];
	// _dev_record_locks writes what the flags say, so the flag is set before it and put back if
	// the write fails.
	dev_held[type] = true;
	if (_dev_record_locks() != 0) {
		dlog_print(DLOG_ERROR, TAG, "device: cannot record power lock %s", dev_lock_names[type]);
		dev_held[type] = was;
		_dev_lock_timer_clear(type);
		return DEVICE_ERROR_OPERATION_FAILED;
	}
	return DEVICE_ERROR_NONE;
}

int device_power_release_lock(power_lock_e type)
{
	if ((int)type < 0 || (int)type >= DEV_LOCK_COUNT)
		return DEVICE_ERROR_INVALID_PARAMETER;
	_dev_lock_timer_clear(type);
	if (!dev_held[type])
		return DEVICE_ERROR_NONE;
	dev_held[type] = false;
	if (_dev_record_locks() != 0) {
		dlog_print(DLOG_ERROR, TAG, "device: cannot record the release of %s", dev_lock_names[type]);
		// The lock counts as held again, so the caller can retry the release.
		dev_held[type] = true;
		return DEVICE_ERROR_OPERATION_FAILED;
	}
	return DEVICE_ERROR_NONE;
}
