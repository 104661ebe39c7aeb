/* The engine driver's voice actions: the queueing entry points (main loop)
 * and the engine thread's side (commands 27 to 35, the engine's voice
 * callback, the answer once a voice Play's metadata arrived). */
#ifndef TNCS_MANAGER_VOXLA_H
#define TNCS_MANAGER_VOXLA_H

#include "tunelox_embedded.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Queue one engine command each; 0. Main loop. */
int tncs_mgr_voxla_playback_start(void);
int tncs_mgr_voxla_get_meta(void);
int tncs_mgr_voxla_set_shuffle(int on);
/* 2 one track, 1 the context, anything else off. */
int tncs_mgr_voxla_set_repeat(int mode);
int tncs_mgr_voxla_pending_play(void);

/* Engine thread: runs a voice command; non-zero takes the error path. */
int _tncs_mgr_voxla_command(int cmd);
void _tncs_mgr_voice_cb_on_action(void *context, TnError status, const char *ack_id);
/* Engine thread, on each metadata change (result of TnGetMetadata). */
void _tncs_mgr_voxla_on_metadata_changed(TnError result, const TnMetadata *track);
/* Main loop: removes the voice-action timer. */
void _tncs_mgr_voxla_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
