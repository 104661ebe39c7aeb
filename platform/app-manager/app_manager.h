/* Which programs run. */
#ifndef APP_MANAGER_H
#define APP_MANAGER_H

#include <stdbool.h>
#include <sys/types.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	APP_MANAGER_ERROR_NONE = TIZEN_ERROR_NONE,
	APP_MANAGER_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	APP_MANAGER_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	APP_MANAGER_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
	APP_MANAGER_ERROR_NO_SUCH_APP = TIZEN_ERROR_APP_MANAGER | 0x01,
	APP_MANAGER_ERROR_DB_FAILED = TIZEN_ERROR_APP_MANAGER | 0x03,
	APP_MANAGER_ERROR_INVALID_PACKAGE = TIZEN_ERROR_APP_MANAGER | 0x04,
	APP_MANAGER_ERROR_APP_NO_RUNNING = TIZEN_ERROR_APP_MANAGER | 0x05,
	APP_MANAGER_ERROR_REQUEST_FAILED = TIZEN_ERROR_APP_MANAGER | 0x06,
	APP_MANAGER_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
} app_manager_error_e;

/* *running: whether a live process holds the app's run lock. */
int app_manager_is_running(const char *app_id, bool *running);
/* The app id of a running process (fresh copy), or NO_SUCH_APP. */
int app_manager_get_app_id(pid_t pid, char **app_id);

/* A running app as the app manager saw it: its id and pid. */
typedef struct app_context_s *app_context_h;

/* *app_context: a fresh context of the running app_id (free with
 * app_context_destroy); APP_MANAGER_ERROR_NO_SUCH_APP when it does not
 * run. */
int app_manager_get_app_context(const char *app_id, app_context_h *app_context);
int app_context_destroy(app_context_h app_context);
/* Brings the app of the context to the front: a UI program gets its
 * resume step (on its main loop) unless it is resumed already.
 * APP_MANAGER_ERROR_APP_NO_RUNNING when it has ended since. */
int app_manager_resume_app(app_context_h app_context);

#ifdef __cplusplus
}
#endif

#endif
