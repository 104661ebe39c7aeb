/* The voice-assistant library's result codes, handler and callback types. */
#ifndef VOXLA_TYPES_H
#define VOXLA_TYPES_H

#include <bundle.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	VOXLA_ERROR_NONE = 0,
	VOXLA_ERROR_OUT_OF_MEMORY = -12,
	VOXLA_ERROR_INVALID_PARAMETER = -22,
	/* Not initialized, no client connected, or a result after its time-out. */
	VOXLA_ERROR_INVALID_STATE = (int)0xBFFFFFFF,
	/* The endpoint cannot be used, or the handler is not known. */
	VOXLA_ERROR_OPERATION_FAILED = (int)0xBFFFFFFE,
} voxla_error_e;

/* One request while the host works on it: pass it back to a completion
 * or to voxla_get_action_name. Valid until the next request arrives (the
 * library then forgets the older one), so a later completion of it is
 * refused. Owned by the library. */
typedef int *voxla_handler_h;

/* Called on the main loop when a request for the registered action id
 * arrives. request belongs to the library and lives only during the call
 * (bundle_dup it to keep it). */
typedef void (*voxla_action_execution_cb)(voxla_handler_h handler, bundle *request, void *user_data);

/* Called on the main loop for an app-state ("getAppContext") request. */
typedef void (*voxla_app_state_request_cb)(voxla_handler_h handler, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
