/* Runtime information: values of the running system that change while
 * programs run. Only the keys the system reads exist; they follow
 * state/device.ini like the device interface (device.h).
 *
 * Results are runtime_info_error_e values. Getters may be called from any
 * thread; setting and unsetting callbacks on the main loop only. A callback
 * runs on the main loop of the process that set it, once per change. */
#ifndef RUNTIME_INFO_H
#define RUNTIME_INFO_H

#include <stdbool.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_RUNTIME_INFO (-0x01350000)

typedef enum {
	RUNTIME_INFO_ERROR_NONE = TIZEN_ERROR_NONE,
	RUNTIME_INFO_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	RUNTIME_INFO_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	RUNTIME_INFO_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
	RUNTIME_INFO_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
	RUNTIME_INFO_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
} runtime_info_error_e;

typedef enum {
	/* bool: charger= of state/device.ini (true/false, 1/0, yes/no);
	 * missing: false. */
	RUNTIME_INFO_KEY_CHARGER_CONNECTED = 16,
} runtime_info_key_e;

/* INVALID_PARAMETER for another key or NULL; IO_ERROR (logged) when the
 * value cannot be read. */
int runtime_info_get_value_bool(runtime_info_key_e key, bool *value);

typedef void (*runtime_info_changed_cb)(runtime_info_key_e key, void *user_data);

/* One callback per key and process: a second set replaces the first. */
int runtime_info_set_changed_cb(runtime_info_key_e key, runtime_info_changed_cb callback, void *user_data);
/* INVALID_PARAMETER when no callback is set for the key. */
int runtime_info_unset_changed_cb(runtime_info_key_e key);

#ifdef __cplusplus
}
#endif

#endif
