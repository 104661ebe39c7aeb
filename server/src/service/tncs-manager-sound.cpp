/* Sound focus, routes and volume of the engine manager: a focus loss
 * pauses, its return resumes, a lost output pauses, and the media volume
 * follows the engine's and back. Acts only in standalone mode, except the
 * volume mapping, which the engine drives. */
#include "tncs-manager-sound.h"

#include "../tn-server-log.h"
#include "mtn-audio.h"
#include "../tn-media-key.h"
#include "tncs-manager-internal.h"
#include "tncs-manager-playback.h"

#include <sound_manager.h>
#include <tqc-client-state.h>
#include <tunelox-sound-manager.h>

// Callbacks for focus, unplugging, routes and volume look at the client mode and the playback
// flags, then queue play, pause or volume commands for the engine thread instead of calling the
// engine themselves. Volume travels both ways on that thread: _tncs_mgr_update_volume pushes the
// media volume to the engine, and _tncs_mgr_playback_cb_on_apply_volume brings the engine's back,
// each scaling by the same maximum. tncs_mgr_control_sound_init reads that maximum and hooks up
// the route and volume callbacks; the focus and unplug callbacks come with the media stream, which
// has its own init and deinit.
#define TNCS_DEFAULT_MAX_VOLUME 15

static int snd_max_volume;  /* read once; under tncs_mgr.lock for the engine thread */
// The last route reported. It feeds the log and the availability query; the decision to pause
// rests on the device list instead.
static int snd_active_route;
// True while a stream created by _tncs_mgr_sound_stream_init exists, so that deinit destroys no
// stream made elsewhere.
static bool snd_stream_created;

// Scales 0..max to 0..65535 and drops the fraction: step 3 of 7 is 28086.4 and becomes 28086. A
// volume within 0..max keeps the result inside 16 bits. A max of 0 or less gives 0, which avoids
// the division.
uint16_t tncs_mgr_media_to_engine_volume(int volume, int max)
{
	if (max <= 0)
		return 0;
	return (uint16_t)(int64_t)((double)volume / max * 65535.0);
}

// Truncates as well, so it is no exact inverse: 28086 with a max of 7 gives 2.9999 and becomes 2,
// not 3.
int tncs_mgr_engine_to_media_volume(uint16_t volume, int max)
{
	return (int)((double)volume / 65535.0 * max);
}

static bool _tncs_mgr_is_standalone(void)
{
	return tn_client_get_mode() == TN_CLIENT_MODE_STANDALONE;
}

// Only logs whether the route is available; no state depends on the answer.
static void _set_active_route_available(void)
{
	bool available = false;
	tunelox_sound_manager_is_route_available(snd_active_route, &available);
	TNS_LOGI("active rount[0x%x] available[%d]", snd_active_route, available);
}

// Code 0 means the interruption is over and may resume playback; code 1 releases the media keys.
// The other codes are only logged, so a caller that wants a pause must queue it itself.
void _tn_player_mgr_interrupted_cb(int code)
{
	switch (code) {
	case 0:
		TNS_LOGI("PLAYER_INTERRUPTED_COMPLETED");
		// Resumes only an active device that is not already playing.
		if (!tncs_mgr.engine_playing && tncs_mgr.active)
			_tncs_mgr_add_command(TN_CMD_PLAYBACK_PLAY);
		break;
	case 1:
		TNS_LOGI("receive MM_MSG_CODE_INTERRUPTED_BY_OTHER_APP");
		tn_media_key_ungrab();
		break;
	case 2:
	case 8:
		TNS_LOGI("receive PLAYER_INTERRUPTED_BY_CALL");
		break;
	case 3:
		TNS_LOGI("receive MM_MSG_CODE_INTERRUPTED_BY_EARJACK_UNPLUG");
		break;
	case 4:
		TNS_LOGI("receive MM_MSG_CODE_INTERRUPTED_BY_RESOURCE_CONFLICT");
		break;
	case 5:
		TNS_LOGI("receive MM_MSG_CODE_INTERRUPTED_BY_ALARM_START");
		break;
	default:
		TNS_LOGI("Unhandled code: %d", code);
		break;
	}
}

// Translates a focus-change reason into the codes of _tn_player_mgr_interrupted_cb. An unknown
// reason becomes 1, so it releases the media keys just as reason 0 does.
static int _tncs_mgr_interruption_code(int reason)
{
	switch (reason) {
	case 0: return 1;
	case 9: return 2;
	case 2: return 5;
	case 3: return 7;
	case 4: return 6;
	case 7: return 8;
	case 10: return 3;
	case 1:
	case 5:
	case 6:
	case 8: return 4;
	default:
		TNS_LOGE("Invalid sound_interrupt = 0x%x", reason);
		return 1;
	}
}

void _tncs_player_focus_state_changed_cb(int acquired, int reason, void *)
{
	TNS_LOGI("focus aquired[%d] reason[%d]", acquired, reason);
	if (!_tncs_mgr_is_standalone()) {
		TNS_LOGI("Mode is not standalone mode, ignor event.");
		return;
	}
	if (!acquired) {
		// The pause is queued for every loss, whatever the reason; the code passed on next decides
		// only about the media keys and the log.
		_tncs_mgr_add_command(TN_CMD_PLAYBACK_PAUSE);
		_tn_player_mgr_interrupted_cb(_tncs_mgr_interruption_code(reason));
	} else {
		_tn_player_mgr_interrupted_cb(0);
	}
}

// Needs an active, playing engine; otherwise there is no sound to cut off and nothing is queued.
void _tncs_player_earjack_unplug_cb(void *)
{
	if (!_tncs_mgr_is_standalone()) {
		TNS_LOGI("Mode is not standalone mode, ignor event.");
		return;
	}
	if (tncs_mgr.active && tncs_mgr.engine_playing) {
		/* Let go of the device now: the engine's pause comes later, and
		 * until then the sound would go to whatever output is left. */
		mtn_audio_unprepare(_tncs_mgr_audio_sink());
		_tncs_mgr_add_command(TN_CMD_PLAYBACK_PAUSE);
		_tn_player_mgr_interrupted_cb(3);
	}
}

static void _tncs_mgr_control_sound_active_route_changed_cb(int route, int)
{
	TNS_LOGI("active rount[0x%x]->[0x%x]", snd_active_route, route);
	// Stored before the mode check, so the route stays current in other modes too.
	snd_active_route = route;
	_set_active_route_available();
	if (!_tncs_mgr_is_standalone()) {
		TNS_LOGI("Mode is not standalone mode. Doesn't need to pause.");
		return;
	}
	sound_device_list_h list = NULL;
	// Stays false when the device list cannot be read, so that failure counts as having no output
	// and pauses playback.
	bool available = false;
	if (sound_manager_get_current_device_list(SOUND_DEVICE_STATE_ACTIVATED_MASK, &list) ==
	    SOUND_MANAGER_ERROR_NONE) {
		sound_device_h device;
		while (sound_manager_get_next_device(list, &device) == SOUND_MANAGER_ERROR_NONE) {
			sound_device_type_e type;
			sound_device_state_e state;
			// A device whose state or type cannot be read is passed over and does not count as an
			// output.
			if (sound_manager_get_device_state(device, &state) != SOUND_MANAGER_ERROR_NONE ||
			    sound_manager_get_device_type(device, &type) != SOUND_MANAGER_ERROR_NONE)
				continue;
			// One activated device of type 0 or 3 to 7 is enough to keep playing; an activated
			// device of type 1, 2 or 8 alone is not.
			if (state == 1 && (type == 0 || (type >= 3 && type <= 7)))
				available = true;
		}
		sound_manager_free_device_list(list);
	}
	if (available) {
		TNS_LOGI("Sound route is available.");
		return;
	}
	if (tncs_mgr.active && tncs_mgr.engine_playing) {
		TNS_LOGI("There is no available sound device. Pause music.");
		_tncs_mgr_add_command(TN_CMD_PLAYBACK_PAUSE);
	}
}

// The volume passed in is only logged. The queued command reads the media volume afresh when it
// runs, so several quick changes all end at the latest level.
static void _tncs_mgr_control_sound_volume_changed_cb(int volume)
{
	TNS_LOGI("volume[%d]", volume);
	if (_tncs_mgr_is_standalone())
		_tncs_mgr_add_command(TN_CMD_UPDATE_VOLUME);
}

// Copies the maximum under the lock, since the engine thread calls this while init may be writing
// it. Gives 15 until init has stored a value.
static int _tncs_mgr_max_volume(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	int max = snd_max_volume > 0 ? snd_max_volume : TNCS_DEFAULT_MAX_VOLUME;
	g_mutex_unlock(&tncs_mgr.lock);
	return max;
}

/* Engine thread, TN_CMD_UPDATE_VOLUME. */
void _tncs_mgr_update_volume(void)
{
	int volume = 0;
	int r = sound_manager_get_volume(SOUND_TYPE_MEDIA, &volume);
	if (r != SOUND_MANAGER_ERROR_NONE) {
		TNS_LOGE("sound_manager_get_volume() .. [0x%x]", r);
		return;
	}
	uint16_t engine = tncs_mgr_media_to_engine_volume(volume, _tncs_mgr_max_volume());
	// An engine already at this value is left alone, so a repeated command causes no further
	// update.
	if (TnPlaybackGetVolume() == engine)
		return;
	TnError e = TnPlaybackUpdateVolume(engine);
	if (e != 0)
		_tncs_mgr_conf_error_cb(e, NULL);
}

/* Engine thread. A volume the service itself handed to the engine changes
 * nothing: with a maximum that does not divide 65535 (7, say) the two
 * truncations lose a step on the way back, and each round would walk the
 * media volume down to 0. */
void _tncs_mgr_playback_cb_on_apply_volume(void *, uint16_t volume, uint8_t remote)
{
	int max = _tncs_mgr_max_volume();
	int d = tncs_mgr_engine_to_media_volume(volume, max);
	TNS_LOGI("Playback status: volume now %u (remote=%d) (device = %d)", volume, remote, d);
	int current = 0;
	int r = sound_manager_get_volume(SOUND_TYPE_MEDIA, &current);
	if (r != SOUND_MANAGER_ERROR_NONE) {
		TNS_LOGE("sound_manager_get_volume() .. [0x%x]", r);
		return;
	}
	// The second test catches the truncation loss. With a max of 7 and the media volume at 3, the
	// engine gets 28086, which maps back to d = 2; since 3 also maps to 28086, the media volume
	// stays at 3.
	if (current == d || tncs_mgr_media_to_engine_volume(current, max) == volume)
		return;
	r = sound_manager_set_volume(SOUND_TYPE_MEDIA, d);
	if (r != SOUND_MANAGER_ERROR_NONE)
		TNS_LOGE("sound_manager_set_volume() ... [0x%x]", r);
}

// Failed steps are logged and the rest still run. The result is that of the last registration
// alone, so 0 does not mean that every step succeeded.
int tncs_mgr_control_sound_init(void)
{
	if (snd_max_volume <= 0) {
		int max = 0;
		int r = sound_manager_get_max_volume(SOUND_TYPE_MEDIA, &max);
		// A maximum of 0 or less is treated like a failed read, because the volume scaling needs a
		// positive one.
		if (r != SOUND_MANAGER_ERROR_NONE || max <= 0) {
			TNS_LOGE("sound_manager_get_max_volume() .. [0x%x]", r);
			max = TNCS_DEFAULT_MAX_VOLUME;
		}
		g_mutex_lock(&tncs_mgr.lock);
		snd_max_volume = max;
		g_mutex_unlock(&tncs_mgr.lock);
	}
	TNS_LOGI("max volume = %d", snd_max_volume);
	if (tunelox_sound_manager_set_volume_changed_cb(_tncs_mgr_control_sound_volume_changed_cb) != 0)
		TNS_LOGE("tunelox_sound_manager_set_volume_changed_cb() failed");
	if (tunelox_sound_manager_get_active_route(&snd_active_route) != 0)
		TNS_LOGE("tunelox_sound_manager_get_active_route() failed");
	TNS_LOGI("init active rount[0x%x]", snd_active_route);
	tunelox_sound_manager_get_active_route(&snd_active_route);
	_set_active_route_available();
	if (tunelox_sound_manager_set_active_device_changed_cb(_tncs_mgr_control_sound_active_route_changed_cb) != 0)
		TNS_LOGE("tunelox_sound_manager_set_active_device_changed_cb() failed");
	int r = tunelox_sound_manager_add_device_connection_cb(NULL);
	if (r != 0)
		TNS_LOGE("tunelox_sound_manager_add_device_connection_cb() .. [0x%x]", r);
	return r;
}

// Leaves the stored maximum in place, so a later init does not query it again.
int tncs_mgr_control_sound_deinit(void)
{
	tunelox_sound_manager_unset_volume_changed_cb();
	tunelox_sound_manager_unset_active_device_change_cb();
	return 0;
}

/* The engine manager's media stream (its init). */
void _tncs_mgr_sound_stream_init(void)
{
	// A stream that already exists is used as it is; the created flag stays unset and deinit will
	// leave that stream alone.
	if (tunelox_sound_manager_get_stream_infomation())
		return;
	int r = tunelox_sound_manager_create_stream_information(_tncs_player_focus_state_changed_cb, NULL);
	if (r != 0) {
		TNS_LOGE("tunelox_sound_manager_create_stream_information() .. [0x%x]", r);
		return;
	}
	// Set only after creation succeeded, so a failed init leaves deinit nothing to undo.
	snd_stream_created = true;
	tunelox_sound_manager_add_device_connection_changed_cb(_tncs_player_earjack_unplug_cb, NULL);
	tunelox_sound_manager_add_device_connection_cb(NULL);
}

// Removes the connection callback before destroying the stream. Clearing the flag makes a second
// call do nothing and lets a later init start over.
void _tncs_mgr_sound_stream_deinit(void)
{
	if (!snd_stream_created)
		return;
	tunelox_sound_manager_remove_device_connection_changed_cb();
	tunelox_sound_manager_destroy_stream_information();
	snd_stream_created = false;
}
