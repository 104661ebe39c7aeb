/* The service's voice-assistant manager: starts and stops libvoxla, keeps
 * the current action id and the requests that wait while the service
 * cannot take them. Main loop, unless said. */
#ifndef TNS_VOXLA_MANAGER_H
#define TNS_VOXLA_MANAGER_H

#include <bundle.h>
#include <voxla_types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* voxla_initialize's result; the actions are registered in any case. */
int tns_voxla_init(void);
void tns_voxla_deinit(void);

/* The current action id: set (a copy; NULL clears) and read (a fresh copy,
 * free(), or NULL). Any thread. */
void tns_voxla_set_action_id(const char *action_id);
char *tns_voxla_get_action_id(void);

/* Keeps the handler and a copy of request at the end of the pending list.
 * Called under the voice action lock. */
void tns_voxla_pending_req_list_append(voxla_handler_h handler, bundle *request);
/* Replays the latest pending request and drops the older ones. */
void tns_voxla_pending_req_list_process(void);

#ifdef __cplusplus
}
#endif

#endif
