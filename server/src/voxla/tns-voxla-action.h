/* The service's five voice actions: registration with libvoxla, the
 * dispatcher (start now or queue), each action's standalone path (an
 * engine command) and companion path (a playback request to the phone).
 * Main loop, unless said. */
#ifndef TNS_VOXLA_ACTION_H
#define TNS_VOXLA_ACTION_H

#include <bundle.h>
#include <voxla_types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TNS_VOXLA_ACTION_PLAY "kip.tunelox.Play"
#define TNS_VOXLA_ACTION_GET_CURRENT_PLAYING "kip.tunelox.GetCurrentlyPlaying"
#define TNS_VOXLA_ACTION_SHUFFLE "kip.tunelox.Shuffle"
#define TNS_VOXLA_ACTION_REPEAT "kip.tunelox.Repeat"
#define TNS_VOXLA_ACTION_PENDING_PLAY "kip.tunelox.PendingPlay"

void tns_voxla_action_init(void);
void tns_voxla_action_deinit(void);

/* The voice action lock (also guards the pending list). */
void tns_voxla_action_lock(void);
void tns_voxla_action_unlock(void);

/* Runs the dispatcher for a replayed request. */
void tns_voxla_send_pending_req(voxla_handler_h handler, bundle *request);

/* "tunelox:trackset:A:B" -> "tunelox:track:A" (fresh, free()); NULL for any
 * other URI. */
char *_tns_voxla_check_action_uri(const char *uri);

/* The dispatcher, as libvoxla calls it. */
void _tns_voxla_execution_cb(voxla_handler_h handler, bundle *request, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
