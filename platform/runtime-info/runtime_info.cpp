/* Runtime information over state/device.ini: the charger key. */
#include "runtime_info.h"

#include <device.h>
#include <dlog.h>
#include <tnhost.h>

// Reads the charger state through the device interface and reports its changes to a single
// callback. The first registration records the present state and starts a watch; each notification
// rereads the charger, compares it with that record and calls back on a difference. Unsetting
// drops the callback, the watch and the record together.
#define TAG "TNHOST"

/* Main loop only. */
static runtime_info_changed_cb rti_charger_cb;
static void *rti_charger_data;
static unsigned rti_watch_id;
static int rti_charger_seen = -1;

// Gives 1 or 0 for the state and -1 for a failed read, so a failure is not mistaken for "not
// charging".
static int _rti_read_charger(void)
{
	bool charging = false;
	return device_battery_is_charging(&charging) == DEVICE_ERROR_NONE ? (charging ? 1 : 0) : -1;
}

int runtime_info_get_value_bool(runtime_info_key_e key, bool *value)
{
	if (key != RUNTIME_INFO_KEY_CHARGER_CONNECTED || !value)
		return RUNTIME_INFO_ERROR_INVALID_PARAMETER;
	int v = _rti_read_charger();
	if (v < 0)
		return RUNTIME_INFO_ERROR_IO_ERROR;
	*value = v == 1;
	return RUNTIME_INFO_ERROR_NONE;
}

static void _rti_state_changed(const char *, void *)
{
	int now = _rti_read_charger();
	// A failed read keeps the last known state, so 1, -1, 1 raises no callback.
	if (now < 0 || now == rti_charger_seen)
		return;
	rti_charger_seen = now;
	if (rti_charger_cb)
		rti_charger_cb(RUNTIME_INFO_KEY_CHARGER_CONNECTED, rti_charger_data);
}

int runtime_info_set_changed_cb(runtime_info_key_e key, runtime_info_changed_cb callback, void *user_data)
{
	if (key != RUNTIME_INFO_KEY_CHARGER_CONNECTED || !callback)
		return RUNTIME_INFO_ERROR_INVALID_PARAMETER;
	if (!rti_watch_id) {
		// Recorded before the watch starts, as the base for the first comparison.
		rti_charger_seen = _rti_read_charger();
		rti_watch_id = tnhost_state_watch("device", _rti_state_changed, NULL);
		if (!rti_watch_id) {
			dlog_print(DLOG_ERROR, TAG, "runtime info: cannot watch state/device.ini");
			return RUNTIME_INFO_ERROR_IO_ERROR;
		}
	}
	rti_charger_cb = callback;
	rti_charger_data = user_data;
	return RUNTIME_INFO_ERROR_NONE;
}

int runtime_info_unset_changed_cb(runtime_info_key_e key)
{
	if (key != RUNTIME_INFO_KEY_CHARGER_CONNECTED || !rti_charger_cb)
		return RUNTIME_INFO_ERROR_INVALID_PARAMETER;
	rti_charger_cb = NULL;
	rti_charger_data = NULL;
	tnhost_state_unwatch(rti_watch_id);
	rti_watch_id = 0;
	rti_charger_seen = -1;
	return RUNTIME_INFO_ERROR_NONE;
}
