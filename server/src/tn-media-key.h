/* The platform's media keys for the service: reserved and released on the
 * main loop (callers on other threads wait for it), each key event passed
 * to one callback on the main loop. */
#ifndef TN_MEDIA_KEY_H_
#define TN_MEDIA_KEY_H_

#ifdef __cplusplus
extern "C" {
#endif

/* key: 0 play, 2 pause, 3 previous, 4 next, 7 play/pause (others passed
 * on as they come); status 1 is a release. */
typedef void (*tn_media_key_event_cb)(int key, int status, void *user_data);

/* Reserves the media keys, releasing them first when held. 0, or the
 * platform's error. Any thread. */
int tn_media_key_grab(void);

/* Releases the media keys; a failure is logged and the keys stay held.
 * Always 0. Any thread. */
int tn_media_key_ungrab(void);

/* The callback of every key event (NULL: events are only logged). Main
 * loop. */
void tn_media_key_set_event_cb(tn_media_key_event_cb callback, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
