/* System settings from state/system.ini [system] "settings/<name>", with
 * defaults. Change callbacks: a watch on the state file, then a comparison
 * of each key's value with the last one seen, so a rewrite of the file for
 * another key raises nothing. */
#include "system_settings.h"

#include <dlog.h>
#include <tnhost.h>
#include <tnvalue.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// Serves typed settings and tells callbacks when one changes, both driven by one table that gives
// each key its state name, type and fallback text. Getters check the key and type, read the text
// afresh and parse or duplicate it. The first registered callback starts a single watch and
// records the current text of all keys; each state change is then compared with that record, and
// the callbacks of the differing keys are called. Removing the last callback stops the watch. The
// callback list, the watch id and the record are shared without a lock.
#define TAG "TNHOST"

enum settings_type { SETTINGS_STRING, SETTINGS_INT, SETTINGS_BOOL };

struct settings_key {
	const char *name; /* key in [system] of state/system.ini */
	settings_type type;
	// Kept as text so that it goes through the same parser as a value from the state.
	const char *fallback;
};

/* Indexed by system_settings_key_e. */
static const settings_key settings_keys[SYSTEM_SETTINGS_KEY_MAX] = {
	/* LOCALE_COUNTRY */ {"settings/locale_country", SETTINGS_STRING, "en_US.UTF-8"},
	/* LOCALE_LANGUAGE */ {"settings/locale_language", SETTINGS_STRING, "en_US.UTF-8"},
	/* LOCALE_TIMEFORMAT_24HOUR */ {"settings/locale_timeformat_24hour", SETTINGS_BOOL, "false"},
	/* LOCALE_TIMEZONE */ {"settings/locale_timezone", SETTINGS_STRING, "UTC"},
	/* TIME_CHANGED */ {"settings/time_changed", SETTINGS_INT, "0"},
	/* SOUND_SILENT_MODE */ {"settings/sound_silent_mode", SETTINGS_BOOL, "false"},
	/* DEVICE_NAME */ {"settings/device_name", SETTINGS_STRING, "Watch"},
};

struct settings_callback {
	// Identifies the registration itself, since its index in the vector shifts when an earlier one
	// is erased.
	unsigned id;
	system_settings_key_e key;
	system_settings_changed_cb cb;
	void *data;
	bool is_set_cb; /* from set_changed_cb: one per key */
};

/* Main thread only. */
static std::vector<settings_callback> settings_callbacks;
static unsigned settings_next_id = 1;
// 0 while no watch is running.
static unsigned settings_watch_id;
// Meaningful only while the watch runs; filled again each time it starts.
static std::string settings_seen[SYSTEM_SETTINGS_KEY_MAX];

static bool _settings_key_ok(system_settings_key_e key)
{
	// The key becomes an array index, so negative values and SYSTEM_SETTINGS_KEY_MAX itself are
	// refused.
	return (int)key >= 0 && key < SYSTEM_SETTINGS_KEY_MAX;
}

static std::string _settings_text(system_settings_key_e key)
{
	// Copied into text before being freed; when the state has no entry v is NULL, which free()
	// accepts.
	char *v = tnhost_state_get("system", NULL, settings_keys[key].name);
	std::string text = v ? v : settings_keys[key].fallback;
	free(v);
	return text;
}

/* The value text of key when it holds the asked type. */
static int _settings_get(system_settings_key_e key, settings_type type, const void *value, std::string *text)
{
	if (!_settings_key_ok(key) || !value)
		return SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER;
	// The type must match the table even if the text would parse: DEVICE_NAME asked as int is
	// INVALID_PARAMETER though the name may be "42".
	if (settings_keys[key].type != type) {
		dlog_print(DLOG_ERROR, TAG, "system setting %s asked as another type", settings_keys[key].name);
		return SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER;
	}
	*text = _settings_text(key);
	return SYSTEM_SETTINGS_ERROR_NONE;
}

static int _settings_bad_value(system_settings_key_e key, const std::string &text)
{
	dlog_print(DLOG_ERROR, TAG, "system setting %s: bad value \"%.64s\"", settings_keys[key].name, text.c_str());
	return SYSTEM_SETTINGS_ERROR_IO_ERROR;
}

int system_settings_get_value_string(system_settings_key_e key, char **value)
{
	std::string text;
	int ret = _settings_get(key, SETTINGS_STRING, value, &text);
	if (ret != SYSTEM_SETTINGS_ERROR_NONE)
		return ret;
	*value = strdup(text.c_str());
	return *value ? SYSTEM_SETTINGS_ERROR_NONE : SYSTEM_SETTINGS_ERROR_OUT_OF_MEMORY;
}

int system_settings_get_value_int(system_settings_key_e key, int *value)
{
	std::string text;
	int ret = _settings_get(key, SETTINGS_INT, value, &text);
	// The fallback "0" parses, so IO_ERROR can only come from text in the state.
	if (ret == SYSTEM_SETTINGS_ERROR_NONE && !tnvalue_parse_int(text.c_str(), value))
		ret = _settings_bad_value(key, text);
	return ret;
}

int system_settings_get_value_bool(system_settings_key_e key, bool *value)
{
	std::string text;
	int ret = _settings_get(key, SETTINGS_BOOL, value, &text);
	if (ret == SYSTEM_SETTINGS_ERROR_NONE && !tnvalue_parse_bool(text.c_str(), value))
		ret = _settings_bad_value(key, text);
	return ret;
}

static bool _settings_callback_alive(unsigned id)
{
	for (const settings_callback &c : settings_callbacks)
		if (c.id == id)
			return true;
	return false;
}

static void _settings_state_changed(const char *, void *)
{
	// Calls are gathered first and made afterwards, because a callback that adds or removes
	// registrations changes settings_callbacks and would invalidate a loop running over it.
	std::vector<settings_callback> calls;
	for (int k = 0; k < SYSTEM_SETTINGS_KEY_MAX; k++) {
		system_settings_key_e key = (system_settings_key_e)k;
		std::string now = _settings_text(key);
		// Effective texts are compared, fallback included: with the name at its default, writing
		// "Watch" to the state raises nothing, while "Kitchen" calls the DEVICE_NAME callbacks
		// only.
		if (now == settings_seen[k])
			continue;
		// Recorded even for keys without callbacks, so one registered later isn't told of an older
		// change.
		settings_seen[k] = now;
		for (const settings_callback &c : settings_callbacks)
			if (c.key == key)
				calls.push_back(c);
	}
	/* A callback may remove others: each is checked before its turn. */
	for (const settings_callback &c : calls)
		if (_settings_callback_alive(c.id))
			c.cb(c.key, c.data);
}

static int _settings_add(system_settings_key_e key, system_settings_changed_cb cb, void *data, bool is_set_cb)
{
	if (!_settings_key_ok(key) || !cb)
		return SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER;
	for (settings_callback &c : settings_callbacks) {
		if (c.key != key)
			continue;
		// Replacing in place keeps a single set callback per key and leaves the watch and the
		// record alone.
		if (is_set_cb && c.is_set_cb) {
			c.cb = cb;
			c.data = data;
			return SYSTEM_SETTINGS_ERROR_NONE;
		}
		// Only the function is compared, so adding it again with other user data is refused too.
		// The same function may still serve as the key's set callback or be added for another key.
		if (!is_set_cb && !c.is_set_cb && c.cb == cb) {
			dlog_print(DLOG_ERROR, TAG, "system setting %s: callback added twice", settings_keys[key].name);
			return SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER;
		}
	}
	// If the watch can't start, nothing is registered and the id stays 0, so the next call tries
	// again. The record covers all keys, not just this one, because later registrations find the
	// watch running and skip this step.
	if (!settings_watch_id) {
		settings_watch_id = tnhost_state_watch("system", _settings_state_changed, NULL);
		if (!settings_watch_id)
			return SYSTEM_SETTINGS_ERROR_IO_ERROR;
		/* Changes count from now. */
		for (int k = 0; k < SYSTEM_SETTINGS_KEY_MAX; k++)
			settings_seen[k] = _settings_text((system_settings_key_e)k);
	}
	settings_callbacks.push_back({settings_next_id++, key, cb, data, is_set_cb});
	return SYSTEM_SETTINGS_ERROR_NONE;
}

/* Removes the matching callback; the watch goes with the last one. */
static int _settings_remove(system_settings_key_e key, system_settings_changed_cb cb, bool is_set_cb)
{
	if (!_settings_key_ok(key))
		return SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER;
	for (size_t i = 0; i < settings_callbacks.size(); i++) {
		const settings_callback &c = settings_callbacks[i];
		// A set callback is found by key alone, as there is at most one; an added one must match
		// the function as well.
		if (c.key == key && c.is_set_cb == is_set_cb && (is_set_cb || c.cb == cb)) {
			// c refers into the vector and must not be used after this erase; the function returns
			// without going on with the loop.
			settings_callbacks.erase(settings_callbacks.begin() + (long)i);
			if (settings_callbacks.empty() && settings_watch_id) {
				tnhost_state_unwatch(settings_watch_id);
				// Clearing the id makes the next registration start a new watch and take a new
				// record.
				settings_watch_id = 0;
			}
			return SYSTEM_SETTINGS_ERROR_NONE;
		}
	}
	// Nothing matched, as when the same callback is removed twice.
	return SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER;
}

int system_settings_set_changed_cb(system_settings_key_e key, system_settings_changed_cb callback, void *user_data)
{
	return _settings_add(key, callback, user_data, true);
}

int system_settings_unset_changed_cb(system_settings_key_e key)
{
	// The NULL is ignored, since the set callback isn't matched by function.
	return _settings_remove(key, NULL, true);
}

int system_settings_add_changed_cb(system_settings_key_e key, system_settings_changed_cb callback, void *user_data)
{
	return _settings_add(key, callback, user_data, false);
}

int system_settings_remove_changed_cb(system_settings_key_e key, system_settings_changed_cb callback)
{
	if (!callback)
		return SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER;
	return _settings_remove(key, callback, false);
}

char *system_settings_get_localtime_link_path(void)
{
	// Only the path is handed out; the link isn't read or checked here.
	return tnhost_path("opt/etc/localtime");
}
