/* The device's battery, display and power locks, from state/device.ini
 * ([device]: battery, charger, display) and run/power-locks.json.
 *
 * Results are device_error_e values. Getters may be called from any thread;
 * adding and removing callbacks, and the power locks, on the main loop only.
 * Callbacks run on the main loop of the process that added them, once per
 * change of the value they watch, in the order they were added. */
#ifndef DEVICE_H
#define DEVICE_H

#include <stdbool.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_DEVICE (-0x01580000)

typedef enum {
	DEVICE_ERROR_NONE = TIZEN_ERROR_NONE,
	DEVICE_ERROR_OPERATION_FAILED = TIZEN_ERROR_NOT_PERMITTED,
	DEVICE_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
	DEVICE_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	DEVICE_ERROR_ALREADY_IN_PROGRESS = TIZEN_ERROR_RESOURCE_BUSY,
	DEVICE_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
	DEVICE_ERROR_NOT_INITIALIZED = TIZEN_ERROR_DEVICE | 0x13,
} device_error_e;

/* ---- battery ------------------------------------------------------------ */

/* battery= 0-100; missing: 100. A value out of range or not a number:
 * OPERATION_FAILED with a log line. */
int device_battery_get_percent(int *percent);

/* charger= true/false (1/0, yes/no); missing: false. */
int device_battery_is_charging(bool *charging);

/* ---- display ------------------------------------------------------------ */

typedef enum {
	DISPLAY_STATE_NORMAL = 0,
	DISPLAY_STATE_SCREEN_DIM = 1,
	DISPLAY_STATE_SCREEN_OFF = 2,
} display_state_e;

/* display= on, dim, off; missing: on. Another text: OPERATION_FAILED. */
int device_display_get_state(display_state_e *state);

/* ---- change callbacks --------------------------------------------------- */

typedef enum {
	DEVICE_CALLBACK_BATTERY_CAPACITY = 0, /* value: the percent */
	DEVICE_CALLBACK_BATTERY_CHARGING = 2, /* value: 1 charging, 0 not */
	DEVICE_CALLBACK_DISPLAY_STATE = 3,    /* value: a display_state_e */
	DEVICE_CALLBACK_MAX
} device_callback_e;

/* value carries an int: read it as (int)(intptr_t)value. */
typedef void (*device_changed_cb)(device_callback_e type, void *value, void *user_data);

/* The same callback twice for one type: INVALID_PARAMETER. A value that
 * cannot be read (bad text) raises nothing until it reads again. */
int device_add_callback(device_callback_e type, device_changed_cb callback, void *user_data);
/* INVALID_PARAMETER when that callback is not registered for the type. */
int device_remove_callback(device_callback_e type, device_changed_cb callback);

/* ---- power locks -------------------------------------------------------- */

typedef enum {
	POWER_LOCK_CPU = 0,
	POWER_LOCK_DISPLAY = 1,
	POWER_LOCK_DISPLAY_DIM = 2,
} power_lock_e;

/* Holds the lock for this process; timeout_ms 0 holds it until released,
 * otherwise the layer releases it after that time. Requesting a held lock
 * again replaces its time-out. Each process's held locks are recorded in
 * run/power-locks.json as {"<app id or pid:N>": ["cpu", "display", ...]}.
 * Main loop only. */
int device_power_request_lock(power_lock_e type, int timeout_ms);
/* Releases it; releasing a lock not held is NONE too (as on the device). */
int device_power_release_lock(power_lock_e type);

#ifdef __cplusplus
}
#endif

#endif
