/* Remote app control: asks the paired phone to start one of its apps.
 * The request goes to the phone that state/bt.ini shows bonded and
 * connected; it is appended to run/remote-launches.jsonl and, when the
 * simulated phone listens on run/bt/<address without ':'>-remote.sock,
 * also written there as that JSON line. */
#ifndef REMOTE_APP_CONTROL_H
#define REMOTE_APP_CONTROL_H

#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct remote_app_control_s *remote_app_control_h;

typedef enum {
	REMOTE_APP_CONTROL_ERROR_NONE = TIZEN_ERROR_NONE,
	REMOTE_APP_CONTROL_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	REMOTE_APP_CONTROL_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	REMOTE_APP_CONTROL_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
	REMOTE_APP_CONTROL_ERROR_NOT_CONNECTED = TIZEN_ERROR_APPLICATION | 0x31,
} remote_app_control_error_e;

typedef enum {
	REMOTE_APP_CONTROL_RESULT_SUCCEEDED = 0,
	REMOTE_APP_CONTROL_RESULT_FAILED = -1,
} remote_app_control_result_e;

/* Called on the main loop; never called by this host (the phone answers
 * nothing), kept for the platform's signature. */
typedef void (*remote_app_control_reply_cb)(remote_app_control_h request, remote_app_control_result_e result,
					    void *user_data);

int remote_app_control_create(remote_app_control_h *handle);
int remote_app_control_destroy(remote_app_control_h handle);
/* Setters copy; NULL clears. */
int remote_app_control_set_package(remote_app_control_h handle, const char *package);
int remote_app_control_set_app_id(remote_app_control_h handle, const char *app_id);
int remote_app_control_set_uri(remote_app_control_h handle, const char *uri);
int remote_app_control_set_data(remote_app_control_h handle, const char *data);

/* NOT_CONNECTED when no bonded phone is connected; INVALID_PARAMETER
 * without a package. */
int remote_app_control_send_launch_request(remote_app_control_h handle, remote_app_control_reply_cb callback,
					   void *user_data);

#ifdef __cplusplus
}
#endif

#endif
