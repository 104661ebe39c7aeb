/* Sound manager: volumes, output and input devices, stream information
 * with audio focus and routing, and the route queries of older programs.
 *
 * On the host everything follows state/sound.ini (see platform/README.md):
 * devices, volumes and focus holders live there, so a change made by another
 * process (or `hostctl set sound...`) raises the callbacks below in every
 * process that registered them. Callbacks run on the main loop of the
 * process; device handles passed to them are valid during the call only.
 * Calls may come from any thread; registering and removing callbacks is for
 * the main thread. Results are the sound_manager_error_e codes. */
#ifndef SOUND_MANAGER_H
#define SOUND_MANAGER_H

#include <stdbool.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_SOUND_MANAGER (-0x01250000)

typedef enum {
	SOUND_MANAGER_ERROR_NONE = TIZEN_ERROR_NONE,
	SOUND_MANAGER_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	SOUND_MANAGER_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	SOUND_MANAGER_ERROR_INVALID_OPERATION = TIZEN_ERROR_NOT_PERMITTED,
	SOUND_MANAGER_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
	SOUND_MANAGER_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
	SOUND_MANAGER_ERROR_NO_DATA = TIZEN_ERROR_NO_DATA,
	SOUND_MANAGER_ERROR_INTERNAL = TIZEN_ERROR_SOUND_MANAGER | 0x01,
	SOUND_MANAGER_ERROR_POLICY = TIZEN_ERROR_SOUND_MANAGER | 0x02,
	SOUND_MANAGER_ERROR_NO_PLAYING_SOUND = TIZEN_ERROR_SOUND_MANAGER | 0x03,
	SOUND_MANAGER_ERROR_INVALID_STATE = TIZEN_ERROR_SOUND_MANAGER | 0x04,
} sound_manager_error_e;

/* ---- volumes ------------------------------------------------------------- */

typedef enum {
	SOUND_TYPE_SYSTEM = 0,
	SOUND_TYPE_NOTIFICATION = 1,
	SOUND_TYPE_ALARM = 2,
	SOUND_TYPE_RINGTONE = 3,
	SOUND_TYPE_MEDIA = 4,
	SOUND_TYPE_CALL = 5,
	SOUND_TYPE_VOIP = 6,
	SOUND_TYPE_VOICE = 7,
} sound_type_e;

/* Called on the main loop with the type and its new volume. */
typedef void (*sound_manager_volume_changed_cb)(sound_type_e type, unsigned int volume, void *user_data);

int sound_manager_get_max_volume(sound_type_e type, int *max);
int sound_manager_get_volume(sound_type_e type, int *volume);
/* 0..max, else INVALID_PARAMETER. Every watching process is told, this one
 * included. */
int sound_manager_set_volume(sound_type_e type, int volume);
/* The device's safety limit for headsets does not exist on the host: the
 * same as sound_manager_set_volume. */
int sound_manager_set_volume_with_safety(sound_type_e type, int volume);
/* The type of the sound that holds the playback focus (a call holds it as
 * SOUND_TYPE_CALL); NO_PLAYING_SOUND when nothing does. */
int sound_manager_get_current_sound_type(sound_type_e *type);

/* *id identifies the watch for sound_manager_remove_volume_changed_cb. */
int sound_manager_add_volume_changed_cb(sound_manager_volume_changed_cb callback, void *user_data, int *id);
int sound_manager_remove_volume_changed_cb(int id);

/* The older single volume callback: a second set replaces the first;
 * unset removes it (NONE also when none is set). */
int sound_manager_set_volume_changed_cb(sound_manager_volume_changed_cb callback, void *user_data);
int sound_manager_unset_volume_changed_cb(void);

/* Older calls some programs still make at exit: nothing is registered
 * through them on the host, so they only answer NONE. */
int sound_manager_unset_session_interrupted_cb(void);
int sound_manager_unset_device_connected_cb(void);

/* ---- devices ------------------------------------------------------------- */

typedef struct sound_device_s *sound_device_h;
typedef struct sound_device_list_s *sound_device_list_h;

typedef enum {
	SOUND_DEVICE_BUILTIN_SPEAKER = 0,
	SOUND_DEVICE_BUILTIN_RECEIVER = 1,
	SOUND_DEVICE_BUILTIN_MIC = 2,
	SOUND_DEVICE_AUDIO_JACK = 3,
	SOUND_DEVICE_BLUETOOTH_MEDIA = 4,
	SOUND_DEVICE_HDMI = 5,
	SOUND_DEVICE_FORWARDING = 6,
	SOUND_DEVICE_USB_AUDIO = 7,
	SOUND_DEVICE_BLUETOOTH_VOICE = 8,
} sound_device_type_e;
/* The older name of the Bluetooth media type. */
#define SOUND_DEVICE_BLUETOOTH SOUND_DEVICE_BLUETOOTH_MEDIA

typedef enum {
	SOUND_DEVICE_IO_DIRECTION_IN = 0,
	SOUND_DEVICE_IO_DIRECTION_OUT = 1,
	SOUND_DEVICE_IO_DIRECTION_BOTH = 2,
} sound_device_io_direction_e;

typedef enum {
	SOUND_DEVICE_STATE_DEACTIVATED = 0,
	SOUND_DEVICE_STATE_ACTIVATED = 1,
} sound_device_state_e;

/* Device masks, OR-ed: at most one bit of each group counts as a filter;
 * no bit of a group means any. */
typedef enum {
	SOUND_DEVICE_IO_DIRECTION_IN_MASK = 0x0001,
	SOUND_DEVICE_IO_DIRECTION_OUT_MASK = 0x0002,
	SOUND_DEVICE_IO_DIRECTION_BOTH_MASK = 0x0004,
	SOUND_DEVICE_TYPE_INTERNAL_MASK = 0x0010,
	SOUND_DEVICE_TYPE_EXTERNAL_MASK = 0x0020,
	SOUND_DEVICE_STATE_DEACTIVATED_MASK = 0x1000,
	SOUND_DEVICE_STATE_ACTIVATED_MASK = 0x2000,
	SOUND_DEVICE_ALL_MASK = 0xFFFF,
} sound_device_mask_e;

/* The connected devices that match mask, as a snapshot; NO_DATA when none.
 * Free it with sound_manager_free_device_list; its device handles die with
 * it. */
int sound_manager_get_device_list(int device_mask, sound_device_list_h *list);
/* The same call under its older name. */
int sound_manager_get_current_device_list(int device_mask, sound_device_list_h *list);
/* The first device on the first call, then the next; NO_DATA at the end. */
int sound_manager_get_next_device(sound_device_list_h list, sound_device_h *device);
int sound_manager_free_device_list(sound_device_list_h list);

int sound_manager_get_device_type(sound_device_h device, sound_device_type_e *type);
int sound_manager_get_device_io_direction(sound_device_h device, sound_device_io_direction_e *direction);
int sound_manager_get_device_id(sound_device_h device, int *id);
/* *name is owned by the device handle. */
int sound_manager_get_device_name(sound_device_h device, char **name);
int sound_manager_get_device_state(sound_device_h device, sound_device_state_e *state);

/* Called on the main loop when a device matching the watch's mask is
 * connected or disconnected. */
typedef void (*sound_device_connection_changed_cb)(sound_device_h device, bool is_connected, void *user_data);
int sound_manager_add_device_connection_changed_cb(int device_mask, sound_device_connection_changed_cb callback,
						   void *user_data, int *id);
int sound_manager_remove_device_connection_changed_cb(int id);

/* ---- routes of older programs ------------------------------------------ */

typedef enum {
	SOUND_ROUTE_OUT_SPEAKER = 0x0100,
	SOUND_ROUTE_OUT_WIRED_ACCESSORY = 0x0400,
	SOUND_ROUTE_OUT_BLUETOOTH_A2DP = 0x1000,
} sound_route_e;

typedef enum {
	SOUND_DEVICE_IN_MIC = 0x01,
	SOUND_DEVICE_IN_WIRED_ACCESSORY = 0x02,
	SOUND_DEVICE_IN_BT_SCO = 0x08,
} sound_device_in_e;

typedef enum {
	SOUND_DEVICE_OUT_SPEAKER = 0x01 << 8,
	SOUND_DEVICE_OUT_RECEIVER = 0x02 << 8,
	SOUND_DEVICE_OUT_WIRED_ACCESSORY = 0x04 << 8,
	SOUND_DEVICE_OUT_BT_SCO = 0x08 << 8,
	SOUND_DEVICE_OUT_BT_A2DP = 0x10 << 8,
	SOUND_DEVICE_OUT_USB_AUDIO = 0x40 << 8,
	SOUND_DEVICE_OUT_HDMI = 0x80 << 8,
} sound_device_out_e;

/* Whether a connected output device serves the route. */
int sound_manager_is_route_available(sound_route_e route, bool *is_available);
/* The active input and output devices (the activated ones). */
int sound_manager_get_active_device(sound_device_in_e *in, sound_device_out_e *out);
/* One callback per process, replaced by the next; called on the main loop
 * when the active output or input device changes. */
typedef void (*sound_manager_active_device_changed_cb)(sound_device_in_e in, sound_device_out_e out,
							void *user_data);
int sound_manager_set_active_device_changed_cb(sound_manager_active_device_changed_cb callback, void *user_data);
int sound_manager_unset_active_device_changed_cb(void);
int sound_manager_unset_available_route_changed_cb(void);

/* ---- stream information and focus ---------------------------------------- */

typedef struct sound_stream_info_s *sound_stream_info_h;

typedef enum {
	SOUND_STREAM_TYPE_MEDIA = 0,
	SOUND_STREAM_TYPE_SYSTEM = 1,
	SOUND_STREAM_TYPE_ALARM = 2,
	SOUND_STREAM_TYPE_NOTIFICATION = 3,
	SOUND_STREAM_TYPE_EMERGENCY = 4,
	SOUND_STREAM_TYPE_VOICE_INFORMATION = 5,
	SOUND_STREAM_TYPE_VOICE_RECOGNITION = 6,
	SOUND_STREAM_TYPE_RINGTONE_VOIP = 7,
	SOUND_STREAM_TYPE_VOIP = 8,
	SOUND_STREAM_TYPE_MEDIA_EXTERNAL_ONLY = 10,
	/* The media stream of a streaming player; its focus reason is media. */
	SOUND_STREAM_TYPE_MEDIA_STREAMING = 100,
} sound_stream_type_e;

/* Focus kinds, OR-ed. */
#define SOUND_STREAM_FOCUS_FOR_PLAYBACK 0x0001
#define SOUND_STREAM_FOCUS_FOR_RECORDING 0x0002
#define SOUND_STREAM_FOCUS_FOR_BOTH 0x0003

typedef enum {
	SOUND_STREAM_FOCUS_STATE_RELEASED = 0,
	SOUND_STREAM_FOCUS_STATE_ACQUIRED = 1,
} sound_stream_focus_state_e;

/* Why the focus changed: the kind of stream that took it or gave it back. */
typedef enum {
	SOUND_STREAM_FOCUS_CHANGED_BY_MEDIA = 0,
	SOUND_STREAM_FOCUS_CHANGED_BY_SYSTEM = 1,
	SOUND_STREAM_FOCUS_CHANGED_BY_ALARM = 2,
	SOUND_STREAM_FOCUS_CHANGED_BY_NOTIFICATION = 3,
	SOUND_STREAM_FOCUS_CHANGED_BY_EMERGENCY = 4,
	SOUND_STREAM_FOCUS_CHANGED_BY_VOICE_INFORMATION = 5,
	SOUND_STREAM_FOCUS_CHANGED_BY_VOICE_RECOGNITION = 6,
	SOUND_STREAM_FOCUS_CHANGED_BY_RINGTONE = 7,
	SOUND_STREAM_FOCUS_CHANGED_BY_VOIP = 8,
	SOUND_STREAM_FOCUS_CHANGED_BY_CALL = 9,
	SOUND_STREAM_FOCUS_CHANGED_BY_MEDIA_EXTERNAL_ONLY = 10,
} sound_stream_focus_change_reason_e;

typedef enum {
	SOUND_BEHAVIOR_NONE = 0,
	SOUND_BEHAVIOR_NO_RESUME = 1,
	SOUND_BEHAVIOR_FADING = 2,
} sound_behavior_e;

/* Called on the main loop when another holder takes the focus away
 * (RELEASED, with the taker's kind and behaviour), and when a stream with
 * focus reacquisition on gets it back (ACQUIRED, with the kind that gave
 * it back). extra_info is NULL on the host. Not called for the stream's own
 * acquire and release. */
typedef void (*sound_stream_focus_state_changed_cb)(sound_stream_info_h stream_info, int focus_mask,
						    sound_stream_focus_state_e focus_state,
						    sound_stream_focus_change_reason_e reason, int sound_behavior,
						    const char *extra_info, void *user_data);

/* Reacquisition starts on. */
int sound_manager_create_stream_information(sound_stream_type_e stream_type,
					    sound_stream_focus_state_changed_cb callback, void *user_data,
					    sound_stream_info_h *stream_info);
/* Gives back the focus the stream holds, then frees it. */
int sound_manager_destroy_stream_information(sound_stream_info_h stream_info);

/* Takes the focus kinds of the mask. INVALID_STATE when the stream already
 * holds one of them; POLICY when a call, ringtone, VoIP or emergency
 * sound holds it. */
int sound_manager_acquire_focus(sound_stream_info_h stream_info, int focus_mask, int sound_behavior,
				const char *extra_info);
/* Gives back the focus kinds of the mask; INVALID_STATE when the stream does
 * not hold one of them. */
int sound_manager_release_focus(sound_stream_info_h stream_info, int focus_mask, int sound_behavior,
				const char *extra_info);
/* Either out-parameter may be NULL. */
int sound_manager_get_focus_state(sound_stream_info_h stream_info, sound_stream_focus_state_e *state_for_playback,
				  sound_stream_focus_state_e *state_for_recording);
int sound_manager_set_focus_reacquisition(sound_stream_info_h stream_info, bool enable);
int sound_manager_get_focus_reacquisition(sound_stream_info_h stream_info, bool *enabled);

/* Manual routing: the devices chosen for the stream take effect on apply.
 * Adding a device twice gives INVALID_STATE; removing one that is not
 * chosen gives INVALID_PARAMETER; applying with no device chosen gives
 * INVALID_STATE. */
int sound_manager_add_device_for_stream_routing(sound_stream_info_h stream_info, sound_device_h device);
int sound_manager_remove_device_for_stream_routing(sound_stream_info_h stream_info, sound_device_h device);
int sound_manager_remove_all_devices_for_stream_routing(sound_stream_info_h stream_info);
int sound_manager_apply_stream_routing(sound_stream_info_h stream_info);
/* Whether the stream plays on the device: one of its applied devices, or,
 * with none applied, the activated output device. */
int sound_manager_is_stream_on_device(sound_stream_info_h stream_info, sound_device_h device, bool *is_on);

#ifdef __cplusplus
}
#endif

#endif
