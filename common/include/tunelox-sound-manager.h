/* The process's media stream and its audio focus, output routing, device
 * connections and media volume, over the platform's sound manager. One
 * stream per process: the service creates it for standalone playback.
 *
 * Callbacks run on the main loop. The callbacks are meant to be set once at
 * start-up, before any platform event can arrive; the module takes no lock.
 * Results: 0, -1 as described, -22 when no output device of the requested
 * type exists, otherwise the platform's error value passed through. */
#ifndef TUNELOX_SOUND_MANAGER_H
#define TUNELOX_SOUND_MANAGER_H

#include <stdbool.h>

#include <sound_manager.h>

#include "tunelox-common-export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the callbacks and tunelox_sound_manager_get_active_route report. */
typedef enum {
	TUNELOX_SOUND_ROUTE_SPEAKER = 0,
	TUNELOX_SOUND_ROUTE_BLUETOOTH = 1, /* A2DP headset */
	TUNELOX_SOUND_ROUTE_EARPHONE = 2,
	TUNELOX_SOUND_ROUTE_OTHER = 3,
} tunelox_sound_route;

/* Focus masks of the platform. */
#define TUNELOX_SOUND_FOCUS_PLAYBACK 1
#define TUNELOX_SOUND_FOCUS_RECORDING 2
#define TUNELOX_SOUND_FOCUS_BOTH 3

/* focus: 1 when the stream got the focus (and may resume), 0 when it lost it
 * (or got it back with "no resume"); reason: the platform's focus change
 * reason; user_data: as given at creation. */
typedef void (*tunelox_sound_focus_cb)(int focus, int reason, void *user_data);
/* The new media volume. */
typedef void (*tunelox_sound_volume_cb)(int volume);
/* route: a tunelox_sound_route; the second argument is always 0. */
typedef void (*tunelox_sound_active_device_cb)(int route, int unused);
/* The output device in use went away. */
typedef void (*tunelox_sound_device_connection_cb)(void *user_data);

/* Creates the stream (platform stream type 100) with focus reacquisition off
 * and routes it to the active Bluetooth headset or speaker. 0; -1 when a
 * stream exists ("already created"); the platform's error when creation
 * fails. */
TN_EXPORT int tunelox_sound_manager_create_stream_information(tunelox_sound_focus_cb callback, void *user_data);
/* Destroys the stream; the platform's result. */
TN_EXPORT int tunelox_sound_manager_destroy_stream_information(void);
/* The stream, owned by the module; NULL when none. */
TN_EXPORT sound_stream_info_h tunelox_sound_manager_get_stream_infomation(void);

/* Takes the playback focus (with the recording focus when that is not held
 * either) unless playback focus is held; turns reacquisition on. 0 without a
 * stream; else 0 or the platform's error. Any thread. */
TN_EXPORT int tunelox_sound_manager_acquire_focus(int sound_behavior);
/* Gives back whatever focus the stream holds. 0 without a stream or focus;
 * else 0 or the platform's error. Any thread. */
TN_EXPORT int tunelox_sound_manager_release_focus(int sound_behavior);
/* 0. */
TN_EXPORT int tunelox_sound_manager_set_focus_reacquisition(bool enable);
/* Kept for callers of an older interface: they do nothing and return 0. */
TN_EXPORT int tunelox_sound_manager_add_focus_state_watch_cb(void);
TN_EXPORT int tunelox_sound_manager_remove_focus_state_watch_cb(void);
TN_EXPORT int tunelox_sound_manager_get_focus_state(void);

/* At most one volume callback: -1 ("callback already added!!") when one is
 * set, -1 when the platform refuses. Media volume changes only. */
TN_EXPORT int tunelox_sound_manager_set_volume_changed_cb(tunelox_sound_volume_cb callback);
/* The platform's result of removing the watch; the callback is cleared. */
TN_EXPORT int tunelox_sound_manager_unset_volume_changed_cb(void);
/* The media volume; the platform's result. */
TN_EXPORT int tunelox_sound_manager_set_volume_with_safety(int volume);
TN_EXPORT int tunelox_sound_manager_get_volume(int *volume);

/* route: TUNELOX_SOUND_ROUTE_SPEAKER, _BLUETOOTH or _EARPHONE. 0; -1 ("not
 * supported yet!!!") for another value, *available false. */
TN_EXPORT int tunelox_sound_manager_is_route_available(int route, bool *available);
/* The active output as a tunelox_sound_route (the speaker when the platform
 * cannot tell); the platform's result. */
TN_EXPORT int tunelox_sound_manager_get_active_route(int *route);
/* Routes the stream to the first output device of the platform device type
 * (0 speaker, 4 Bluetooth) and reports the resulting route to the
 * active-device callback. Without a stream only the callback is told.
 * 0; -22 when no such device exists (no callback); the platform's error. */
TN_EXPORT int tunelox_sound_manager_set_active_route(int device_type);
/* 0, or -1 when the platform refuses. */
TN_EXPORT int tunelox_sound_manager_set_active_device_changed_cb(tunelox_sound_active_device_cb callback);
/* 0. */
TN_EXPORT int tunelox_sound_manager_unset_active_device_change_cb(void);

/* Registers the platform's device-connection watch for every device, with
 * this user data; the platform's result; -1 ("already register") when a
 * watch exists. */
TN_EXPORT int tunelox_sound_manager_add_device_connection_cb(void *user_data);
/* Stores the owner's callback for a lost output device; 0. */
TN_EXPORT int tunelox_sound_manager_add_device_connection_changed_cb(tunelox_sound_device_connection_cb callback,
								       void *user_data);
/* Remove the device-connection watch; 0 or the platform's result (the watch
 * is kept when removing fails). */
TN_EXPORT int tunelox_sound_manager_remove_device_connection_changed_cb(void);
TN_EXPORT int tunelox_sound_manager_unset_available_route_changed_cb(void);
/* The platform's device-connection handler (registered by
 * tunelox_sound_manager_add_device_connection_cb). */
TN_EXPORT void _tunelox_sound_manager_device_connection_changed_cb(sound_device_h device, bool is_connected,
								    void *user_data);

/* True while a ringtone or a call holds the sound, or when the platform
 * cannot tell. */
TN_EXPORT bool tunelox_sound_manager_is_call_policy_error(void);

#ifdef __cplusplus
}
#endif

#endif
