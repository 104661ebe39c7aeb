/* Media keys: the headset's and the device's play, pause, skip... keys,
 * reserved by one program at a time.
 *
 * The layer keeps the holder in run/media-key.owner (its app id; the last
 * reserve wins) and records every reserve and release in
 * run/media-key.jsonl as {"pid", "app", "call", "result"}. A key reaches
 * the holder through its control socket (hostctl media-key <key>
 * <status>) and its event callback runs on that program's main loop.
 * state/media-key.ini fail.media_key_reserve / fail.media_key_release
 * (an error code) makes the call fail, read at each call.
 *
 * Call both functions from the main loop of a program (an app). */
#ifndef TN_MEDIA_KEY_H
#define TN_MEDIA_KEY_H

#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_MEDIA_KEY (-0x02A10000)

typedef enum {
	MEDIA_KEY_ERROR_NONE = TIZEN_ERROR_NONE,
	MEDIA_KEY_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	MEDIA_KEY_ERROR_OPERATION_FAILED = TIZEN_ERROR_MEDIA_KEY | 0x01,
} media_key_error_e;

typedef enum {
	MEDIA_KEY_PLAY = 0,
	MEDIA_KEY_STOP = 1,
	MEDIA_KEY_PAUSE = 2,
	MEDIA_KEY_PREVIOUS = 3,
	MEDIA_KEY_NEXT = 4,
	MEDIA_KEY_FASTFORWARD = 5,
	MEDIA_KEY_REWIND = 6,
	MEDIA_KEY_PLAYPAUSE = 7,
	MEDIA_KEY_MEDIA = 8,
	MEDIA_KEY_UNKNOWN = 9,
} media_key_e;

typedef enum {
	MEDIA_KEY_STATUS_PRESSED = 0,
	MEDIA_KEY_STATUS_RELEASED = 1,
	MEDIA_KEY_STATUS_UNKNOWN = 2,
} media_key_event_e;

/* Key and status are passed as they were injected, even outside the
 * enumerations. */
typedef void (*media_key_event_cb)(media_key_e key, media_key_event_e status, void *user_data);

/* Makes this program the holder; a second reserve replaces the callback.
 * INVALID_PARAMETER without a callback, OPERATION_FAILED in a process that
 * is no app or when told to fail. */
int media_key_reserve(media_key_event_cb callback, void *user_data);

/* Gives the keys up; nothing to give up is not an error. */
int media_key_release(void);

#ifdef __cplusplus
}
#endif

#endif
