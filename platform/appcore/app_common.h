/* What a program knows of itself: its id, version and folders, and the
 * system events it can follow. Path results are fresh strings ending with
 * "/" that the caller frees; NULL when the process is no app. */
#ifndef APP_COMMON_H
#define APP_COMMON_H

#include <stdbool.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	APP_ERROR_NONE = TIZEN_ERROR_NONE,
	APP_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	APP_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	APP_ERROR_INVALID_CONTEXT = TIZEN_ERROR_APPLICATION | 0x01,
	APP_ERROR_NO_SUCH_FILE = TIZEN_ERROR_NO_SUCH_FILE,
	APP_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
	APP_ERROR_ALREADY_RUNNING = TIZEN_ERROR_APPLICATION | 0x22,
	APP_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
} app_error_e;

typedef enum {
	APP_EVENT_LOW_MEMORY,
	APP_EVENT_LOW_BATTERY,
	APP_EVENT_LANGUAGE_CHANGED,
	APP_EVENT_DEVICE_ORIENTATION_CHANGED,
	APP_EVENT_REGION_FORMAT_CHANGED,
	APP_EVENT_SUSPENDED_STATE_CHANGED,
	APP_EVENT_MAX
} app_event_type_e;

typedef struct app_event_handler *app_event_handler_h;
typedef struct app_event_info *app_event_info_h;
/* Called on the main loop; event_info is valid during the call only. */
typedef void (*app_event_cb)(app_event_info_h event_info, void *user_data);

/* Fresh copies the caller frees. INVALID_CONTEXT when there is no value. */
int app_event_get_language(app_event_info_h event_info, char **lang);
int app_event_get_region_format(app_event_info_h event_info, char **region);

/* Fresh copies the caller frees. INVALID_CONTEXT when the process is no app. */
int app_get_id(char **id);
int app_get_name(char **name);
int app_get_version(char **version);

/* <root>/pkg/<package>/data/ and the like; created on first use. */
char *app_get_data_path(void);
char *app_get_cache_path(void);
char *app_get_resource_path(void);
char *app_get_shared_resource_path(void);
char *app_get_shared_data_path(void);

#ifdef __cplusplus
}
#endif

#endif
