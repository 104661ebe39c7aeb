/* App control: a launch request (operation, app id, uri, mime, extra data)
 * sent to a program by id. A running target gets it in its app-control
 * callback; otherwise the program is started and gets it first. Every
 * request is recorded in run/launches.jsonl. */
#ifndef APP_CONTROL_H
#define APP_CONTROL_H

#include <stdbool.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct app_control_s *app_control_h;

typedef enum {
	APP_CONTROL_ERROR_NONE = TIZEN_ERROR_NONE,
	APP_CONTROL_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	APP_CONTROL_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	APP_CONTROL_ERROR_APP_NOT_FOUND = TIZEN_ERROR_APPLICATION | 0x21,
	APP_CONTROL_ERROR_KEY_NOT_FOUND = TIZEN_ERROR_KEY_NOT_AVAILABLE,
	APP_CONTROL_ERROR_KEY_REJECTED = TIZEN_ERROR_APPLICATION | 0x22,
	APP_CONTROL_ERROR_INVALID_DATA_TYPE = TIZEN_ERROR_APPLICATION | 0x23,
	APP_CONTROL_ERROR_LAUNCH_REJECTED = TIZEN_ERROR_APPLICATION | 0x24,
	APP_CONTROL_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
	APP_CONTROL_ERROR_LAUNCH_FAILED = TIZEN_ERROR_APPLICATION | 0x25,
	APP_CONTROL_ERROR_TIMED_OUT = TIZEN_ERROR_TIMED_OUT,
	APP_CONTROL_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
} app_control_error_e;

typedef enum {
	APP_CONTROL_RESULT_APP_STARTED = 1,
	APP_CONTROL_RESULT_SUCCEEDED = 0,
	APP_CONTROL_RESULT_FAILED = -1,
	APP_CONTROL_RESULT_CANCELED = -2,
} app_control_result_e;

#define APP_CONTROL_OPERATION_MAIN "http://tizen.org/appcontrol/operation/main"
#define APP_CONTROL_OPERATION_DEFAULT "http://tizen.org/appcontrol/operation/default"
#define APP_CONTROL_OPERATION_VIEW "http://tizen.org/appcontrol/operation/view"

/* Called on the caller's main loop when the target answers. request and
 * reply are valid during the call only. */
typedef void (*app_control_reply_cb)(app_control_h request, app_control_h reply,
				     app_control_result_e result, void *user_data);
/* Return false to stop the walk. */
typedef bool (*app_control_extra_data_cb)(app_control_h app_control, const char *key, void *user_data);

int app_control_create(app_control_h *app_control);
int app_control_destroy(app_control_h app_control);
int app_control_clone(app_control_h *clone, app_control_h app_control);

/* Setters copy; NULL clears. Getters return fresh copies (free()), NULL when unset. */
int app_control_set_operation(app_control_h app_control, const char *operation);
int app_control_get_operation(app_control_h app_control, char **operation);
int app_control_set_uri(app_control_h app_control, const char *uri);
int app_control_get_uri(app_control_h app_control, char **uri);
int app_control_set_mime(app_control_h app_control, const char *mime);
int app_control_get_mime(app_control_h app_control, char **mime);
int app_control_set_app_id(app_control_h app_control, const char *app_id);
int app_control_get_app_id(app_control_h app_control, char **app_id);
/* The launching program's id as the layer verified it; KEY_NOT_FOUND when
 * the request came from outside any program (hostctl). */
int app_control_get_caller(app_control_h app_control, char **id);

/* Extra data: text or text-array values by key; adding replaces. */
int app_control_add_extra_data(app_control_h app_control, const char *key, const char *value);
int app_control_add_extra_data_array(app_control_h app_control, const char *key, const char *value[], int length);
int app_control_remove_extra_data(app_control_h app_control, const char *key);
/* KEY_NOT_FOUND when missing, INVALID_DATA_TYPE for an array. Fresh copy. */
int app_control_get_extra_data(app_control_h app_control, const char *key, char **value);
/* Fresh array of fresh strings; the caller frees each and the array. */
int app_control_get_extra_data_array(app_control_h app_control, const char *key, char ***value, int *length);
int app_control_is_extra_data_array(app_control_h app_control, const char *key, bool *array);
int app_control_foreach_extra_data(app_control_h app_control, app_control_extra_data_cb callback, void *user_data);

/* Sends the request to the program named by its app id. APP_NOT_FOUND for
 * an unknown id, LAUNCH_FAILED when it could not be delivered. A reply
 * callback needs this process to be an app (it receives the reply). */
int app_control_send_launch_request(app_control_h app_control, app_control_reply_cb callback, void *user_data);
/* Answers a request received in the app-control callback. */
int app_control_reply_to_launch_request(app_control_h reply, app_control_h request, app_control_result_e result);
int app_control_is_reply_requested(app_control_h app_control, bool *requested);

#ifdef __cplusplus
}
#endif

#endif
