/* System settings the user changes on the device (language, region, device
 * name, time format...), read from state/system.ini [system] under
 * "settings/<name>"; change callbacks run on the main loop. */
#ifndef SYSTEM_SETTINGS_H
#define SYSTEM_SETTINGS_H

#include <stdbool.h>

#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	SYSTEM_SETTINGS_ERROR_NONE = TIZEN_ERROR_NONE,
	SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	SYSTEM_SETTINGS_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	SYSTEM_SETTINGS_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
	SYSTEM_SETTINGS_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
	SYSTEM_SETTINGS_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
} system_settings_error_e;

typedef enum {
	SYSTEM_SETTINGS_KEY_LOCALE_COUNTRY,        /* string */
	SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE,       /* string */
	SYSTEM_SETTINGS_KEY_LOCALE_TIMEFORMAT_24HOUR, /* bool */
	SYSTEM_SETTINGS_KEY_LOCALE_TIMEZONE,       /* string */
	SYSTEM_SETTINGS_KEY_TIME_CHANGED,          /* int */
	SYSTEM_SETTINGS_KEY_SOUND_SILENT_MODE,     /* bool */
	SYSTEM_SETTINGS_KEY_DEVICE_NAME,           /* string */
	SYSTEM_SETTINGS_KEY_MAX,
} system_settings_key_e;

typedef void (*system_settings_changed_cb)(system_settings_key_e key, void *user_data);

/* *value is a fresh string the caller frees with free(). */
int system_settings_get_value_string(system_settings_key_e key, char **value);
int system_settings_get_value_int(system_settings_key_e key, int *value);
int system_settings_get_value_bool(system_settings_key_e key, bool *value);

/* The key's one "set" callback (a second call replaces it), apart from
 * those added with system_settings_add_changed_cb. Main thread only. */
int system_settings_set_changed_cb(system_settings_key_e key, system_settings_changed_cb callback, void *user_data);
int system_settings_unset_changed_cb(system_settings_key_e key);

/* Several callbacks per key; the same callback twice is refused. */
int system_settings_add_changed_cb(system_settings_key_e key, system_settings_changed_cb callback, void *user_data);
int system_settings_remove_changed_cb(system_settings_key_e key, system_settings_changed_cb callback);

/* Where the device's time-zone link "/opt/etc/localtime" is: a symbolic
 * link whose target is "/usr/share/zoneinfo/" followed by the zone id. On
 * the host it is opt/etc/localtime under the host root. A fresh path the
 * caller frees; NULL without memory. */
char *system_settings_get_localtime_link_path(void);

#ifdef __cplusplus
}
#endif

#endif
