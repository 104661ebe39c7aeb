/* Preferences: typed key/value pairs shared by the programs of a package,
 * kept across runs. Get and set may be called from any thread; change
 * callbacks are registered and run on the main thread. */
#ifndef APP_PREFERENCE_H
#define APP_PREFERENCE_H

#include <stdbool.h>

#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	PREFERENCE_ERROR_NONE = TIZEN_ERROR_NONE,
	PREFERENCE_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	PREFERENCE_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	PREFERENCE_ERROR_NO_KEY = TIZEN_ERROR_NO_DATA,
	PREFERENCE_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
} preference_error_e;

/* Called on the main loop after key was set (to any value) or removed. */
typedef void (*preference_changed_cb)(const char *key, void *user_data);

/* Called once per stored key; return false to stop. */
typedef bool (*preference_item_cb)(const char *key, void *user_data);

int preference_set_int(const char *key, int value);
int preference_get_int(const char *key, int *value);
int preference_set_double(const char *key, double value);
int preference_get_double(const char *key, double *value);
int preference_set_boolean(const char *key, bool value);
int preference_get_boolean(const char *key, bool *value);
int preference_set_string(const char *key, const char *value);
/* *value is a fresh string the caller frees with free(). */
int preference_get_string(const char *key, char **value);

int preference_remove(const char *key);
int preference_remove_all(void);
int preference_is_existing(const char *key, bool *existing);

/* One callback per key: a second call replaces the first. The key need
 * not exist yet. Main thread only. */
int preference_set_changed_cb(const char *key, preference_changed_cb callback, void *user_data);
int preference_unset_changed_cb(const char *key);

int preference_foreach_item(preference_item_cb callback, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
