/* The service as a Bluetooth AVRCP target: a worker thread brings up
 * Bluetooth and the target, then sends the notifications queued for it
 * (at most one waiting per kind, the latest value wins), and forwards the
 * headset's mode changes to the main loop.
 *
 * Call everything from the main loop; the mode-change callbacks run on it
 * too. */
#ifndef TNS_AVRCP_H
#define TNS_AVRCP_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*tns_avrcp_connection_cb)(bool connected, const char *remote_address, void *user_data);
typedef void (*tns_avrcp_shuffle_cb)(bool on, void *user_data);
/* mode: 0 off, 1 all, 2 one track. */
typedef void (*tns_avrcp_repeat_cb)(int mode, void *user_data);
typedef void (*tns_avrcp_equalizer_cb)(bool on, void *user_data);

/* Starts the worker unless it runs. 0. */
int tns_avrcp_start(void);

/* Cancels and wakes the worker, drops what it had queued and the
 * mode-change callbacks, and waits (briefly) for it to give Bluetooth up.
 * 0, or -1 when no worker runs. */
int tns_avrcp_stop(void);

/* state: 1 playing, 2 paused, 3 forward seek, 4 rewind seek, any other
 * stopped; position in ms. The same state as the last one queued does
 * nothing. Starts the worker when needed. 0, or 1 when it cannot start. */
int tns_avrcp_noti_player_state(int state, int position);

/* mode: 0 off, 1 all, 2 one track. 0, or 1 when the worker cannot start. */
int tns_avrcp_noti_repeat_mode(int mode);

/* mode: 0 off, 1 on. 0, or 1 when the worker cannot start. */
int tns_avrcp_noti_shuffle_mode(int mode);

/* position in ms. 0, or 1 when the worker cannot start. */
int tns_avrcp_noti_track_position(int position);

/* Sets the headset's mode-change callbacks (each may be NULL), replacing
 * earlier ones. 0, or 1 when out of memory. */
int tns_avrcp_set_mode_change_cb(tns_avrcp_connection_cb connection_cb, tns_avrcp_shuffle_cb shuffle_cb,
				 tns_avrcp_repeat_cb repeat_cb, tns_avrcp_equalizer_cb equalizer_cb, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
