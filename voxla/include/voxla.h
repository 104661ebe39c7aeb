/* libvoxla: the voice assistant hands actions to this program.
 *
 * voxla_initialize opens the rpc-port endpoint "message" inside the
 * calling program (it must be the running owner of its app id, and its app
 * metadata must declare a voice-assistant SDK version that supports it).
 * The assistant's requests reach the callback registered for their action
 * id; the program answers each one once with a completion. Requests the
 * program does not answer within 30 seconds get a failure response.
 *
 * Every function is for the main loop's thread, and every callback runs
 * there. Results are voxla_error_e codes. */
#ifndef VOXLA_H
#define VOXLA_H

#include <voxla_types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0, also when already initialized; OPERATION_FAILED when the SDK version
 * is not supported or the endpoint cannot listen; OUT_OF_MEMORY. */
int voxla_initialize(void);
/* Closes the endpoint and forgets every callback and request; 0. */
int voxla_deinitialize(void);

/* The one app-state callback; NULL removes it. INVALID_STATE before
 * initialization. */
int voxla_set_app_state_request_cb(voxla_app_state_request_cb cb, void *user_data);
int voxla_unset_app_state_request_cb(void);
/* Answers an app-state request; NULL context is sent as "null". The send
 * result, 0 for a handler already superseded, INVALID_STATE for one answered
 * or timed out already, INVALID_PARAMETER for a NULL handler. */
int voxla_complete_app_state_request(voxla_handler_h handler, const char *app_context);

/* Maps action_id to cb, replacing an earlier one; NULL cb removes it.
 * INVALID_PARAMETER for a NULL action_id. */
int voxla_set_action_execution_cb(const char *action_id, voxla_action_execution_cb cb, void *user_data);
int voxla_unset_action_execution_cb(const char *action_id);
/* Answers an action; NULL result is sent as "null". The send result; 0
 * without sending for a handler that is no longer current (superseded,
 * answered or timed out); INVALID_STATE when no client ever connected. */
int voxla_complete_action_execution(voxla_handler_h handler, const char *result);

/* *action_id gets a fresh copy (free()) of the handler's action id; NULL
 * and OPERATION_FAILED for a handler no longer known. */
int voxla_get_action_name(voxla_handler_h handler, char **action_id);

#ifdef __cplusplus
}
#endif

#endif
