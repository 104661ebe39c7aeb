/* The process's media stream over the platform's sound manager: focus,
 * routing to the speaker or a Bluetooth headset, device connections and the
 * media volume. */
#define LOG_TAG "TUNELOX_COMMON"

#include "tunelox-sound-manager.h"

#include <stdlib.h>

#include "tunelox-common/tqc-log.h"

#define TN_SOUND_STREAM_TYPE 100
// Device types as the platform numbers them, compared with sound_device_type_e. They are not the
// TUNELOX_SOUND_ROUTE_* codes: tunelox_sound_manager_set_active_route takes these, while callbacks
// receive the route codes.
#define TN_SOUND_DEVICE_SPEAKER 0
#define TN_SOUND_DEVICE_BLUETOOTH 4
// The result of a route change when no output device of the wanted type is listed.
#define TN_SOUND_NOT_AVAILABLE (-22)

// One stream per process, so one set of state. It starts zeroed: a NULL stream_info means no
// stream, and an id of 0 means no registration. routeDev holds the last route code noted, and the
// disconnect handling compares against it. There is no lock around these fields.
static struct {
	tunelox_sound_volume_cb volume_cb;
	tunelox_sound_active_device_cb active_device_cb;
	tunelox_sound_focus_cb focus_cb;
	void *focus_data;
	tunelox_sound_device_connection_cb device_connection_cb;
	void *device_connection_data;
	int volume_cb_id;
	int routeDev;
	sound_stream_info_h stream_info;
	int device_connection_id;
} gTnSoundMgr;

static int _tn_sound_mgr_route_code(sound_device_out_e out)
{
	// The switch is on int because the labels belong to sound_route_e while out is a
	// sound_device_out_e.
	switch ((int)out) {
	case SOUND_ROUTE_OUT_SPEAKER: return TUNELOX_SOUND_ROUTE_SPEAKER;
	case SOUND_ROUTE_OUT_BLUETOOTH_A2DP: return TUNELOX_SOUND_ROUTE_BLUETOOTH;
	case SOUND_ROUTE_OUT_WIRED_ACCESSORY: return TUNELOX_SOUND_ROUTE_EARPHONE;
	default: return TUNELOX_SOUND_ROUTE_OTHER;
	}
}

// Reduces the platform's focus report to 1 or 0 for focus_cb. It is 1 only when the state is not
// released and the behaviour is not NO_RESUME; the platform's reason code is passed along
// unchanged.
static void _tunelox_sound_stream_focus_state_changed_cb(sound_stream_info_h, int focus_mask,
							 sound_stream_focus_state_e focus_state,
							 sound_stream_focus_change_reason_e reason, int sound_behavior,
							 const char *, void *)
{
	TQC_LOGI("focus mask[%d] state[%d] reason[%d] behaviour[%d]", focus_mask, (int)focus_state, (int)reason,
		 sound_behavior);
	int focus;
	if (focus_state == SOUND_STREAM_FOCUS_STATE_RELEASED) {
		/* The taker asked us not to come back. */
		if (sound_behavior == SOUND_BEHAVIOR_NO_RESUME && gTnSoundMgr.stream_info)
			sound_manager_set_focus_reacquisition(gTnSoundMgr.stream_info, false);
		focus = 0;
	} else {
		// Focus that comes with NO_RESUME is reported as 0, so the receiver does not take it as a
		// sign to play on.
		focus = sound_behavior == SOUND_BEHAVIOR_NO_RESUME ? 0 : 1;
	}
	if (gTnSoundMgr.focus_cb)
		gTnSoundMgr.focus_cb(focus, (int)reason, gTnSoundMgr.focus_data);
}

static void _tn_sound_manager_volume_changed_cb(sound_type_e type, unsigned int volume, void *)
{
	// The platform reports volume changes for all sound types; only the media volume is passed on.
	if (type != SOUND_TYPE_MEDIA)
		return;
	if (gTnSoundMgr.volume_cb)
		gTnSoundMgr.volume_cb((int)volume);
}

static void _tn_sound_mgr_active_route_changed_cb(sound_device_in_e in, sound_device_out_e out, void *)
{
	// Changes are passed on only while the speaker is unavailable. If the availability query
	// fails, speaker stays false and the change is reported.
	bool speaker = false;
	tunelox_sound_manager_is_route_available(TUNELOX_SOUND_ROUTE_SPEAKER, &speaker);
	TQC_LOGI("active device changed: route[%d] -> in[0x%x] out[0x%x], speaker available[%d]", gTnSoundMgr.routeDev,
		 (unsigned)in, (unsigned)out, speaker);
	if (speaker)
		return;
	int route = TUNELOX_SOUND_ROUTE_SPEAKER;
	tunelox_sound_manager_get_active_route(&route);
	TQC_LOGI("current route path = %d", route);
	if (gTnSoundMgr.active_device_cb) {
		// Noted before the call, so that code run from the callback already finds the new route.
		gTnSoundMgr.routeDev = route;
		gTnSoundMgr.active_device_cb(route, 0);
	}
}

// Creates the stream, stores the focus callback and then routes the stream to the device already
// in use. The stream must exist before the routing, because tunelox_sound_manager_set_active_route
// merely reports a route when there is none.
int tunelox_sound_manager_create_stream_information(tunelox_sound_focus_cb callback, void *user_data)
{
	// A second stream would overwrite the only handle to the first, so the old one has to be
	// destroyed before another is made.
	TQC_RETVM_IF(gTnSoundMgr.stream_info, -1, "already created");
	int ret = sound_manager_create_stream_information((sound_stream_type_e)TN_SOUND_STREAM_TYPE,
							  _tunelox_sound_stream_focus_state_changed_cb, NULL,
							  &gTnSoundMgr.stream_info);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("sound_manager_create_stream_information() .. [0x%x]", (unsigned)ret);
		gTnSoundMgr.stream_info = NULL;
		return ret;
	}
	// Reacquisition stays off until tunelox_sound_manager_acquire_focus turns it on.
	sound_manager_set_focus_reacquisition(gTnSoundMgr.stream_info, false);
	gTnSoundMgr.focus_cb = callback;
	gTnSoundMgr.focus_data = user_data;

	bool bt = false, speaker = false;
	int active = TUNELOX_SOUND_ROUTE_SPEAKER;
	// Both checks return 0 for these two routes even if the platform query fails, so the function
	// returns 0 once the stream has been created.
	ret = tunelox_sound_manager_is_route_available(TUNELOX_SOUND_ROUTE_BLUETOOTH, &bt);
	ret += tunelox_sound_manager_is_route_available(TUNELOX_SOUND_ROUTE_SPEAKER, &speaker);
	tunelox_sound_manager_get_active_route(&active);
	// The route is set only if the device is both available and active. With a wired earphone
	// active neither branch runs, and no device is added for the stream.
	if (bt && active == TUNELOX_SOUND_ROUTE_BLUETOOTH)
		tunelox_sound_manager_set_active_route(TN_SOUND_DEVICE_BLUETOOTH);
	else if (speaker && active == TUNELOX_SOUND_ROUTE_SPEAKER)
		tunelox_sound_manager_set_active_route(TN_SOUND_DEVICE_SPEAKER);
	return ret;
}

// The handle is cleared even when the platform reports an error, so a new stream can be created
// afterwards. The focus callback stays stored until the next create replaces it.
int tunelox_sound_manager_destroy_stream_information(void)
{
	int ret = sound_manager_destroy_stream_information(gTnSoundMgr.stream_info);
	if (ret != SOUND_MANAGER_ERROR_NONE)
		TQC_LOGE("sound_manager_destroy_stream_information() .. [0x%x]", (unsigned)ret);
	gTnSoundMgr.stream_info = NULL;
	return ret;
}

// NULL until a stream has been created. The handle remains owned by this module and must not be
// used after the destroy call.
sound_stream_info_h tunelox_sound_manager_get_stream_infomation(void)
{
	return gTnSoundMgr.stream_info;
}

/* The stream's focus states; a failed read counts as released. */
static int _tn_sound_mgr_focus_states(bool *playback, bool *recording)
{
	// Both start as released, so the outputs are defined on each path. The error code is still
	// returned for the caller to pass on.
	sound_stream_focus_state_e p = SOUND_STREAM_FOCUS_STATE_RELEASED, r = SOUND_STREAM_FOCUS_STATE_RELEASED;
	int ret = sound_manager_get_focus_state(gTnSoundMgr.stream_info, &p, &r);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("sound_manager_get_focus_state() .. [0x%x]", (unsigned)ret);
		p = r = SOUND_STREAM_FOCUS_STATE_RELEASED;
	}
	*playback = p == SOUND_STREAM_FOCUS_STATE_ACQUIRED;
	*recording = r == SOUND_STREAM_FOCUS_STATE_ACQUIRED;
	return ret;
}

// Asks only for what is not yet held. With playback focus already there, nothing is requested and
// the result of the state query is returned. Without a stream the result is 0 although no focus
// was taken.
int tunelox_sound_manager_acquire_focus(int sound_behavior)
{
	if (!gTnSoundMgr.stream_info)
		return 0;
	bool playback, recording;
	int ret = _tn_sound_mgr_focus_states(&playback, &recording);
	if (playback)
		return ret;
	// With recording focus held, only playback is missing, giving mask 1; with neither held, both
	// are requested, giving mask 3.
	int mask = recording ? TUNELOX_SOUND_FOCUS_PLAYBACK : TUNELOX_SOUND_FOCUS_BOTH;
	// Switched on before the request, so that the platform may give focus back after an
	// interruption. The focus callback switches it off again when the taker asks for no resume.
	sound_manager_set_focus_reacquisition(gTnSoundMgr.stream_info, true);
	TQC_LOGI("Acquire focus[0x%x](1:playback 3:both)", (unsigned)mask);
	ret = sound_manager_acquire_focus(gTnSoundMgr.stream_info, mask, sound_behavior, NULL);
	if (ret != SOUND_MANAGER_ERROR_NONE)
		TQC_LOGE("sound_manager_acquire_focus() .. [0x%x]", (unsigned)ret);
	return ret;
}

// Releases only the parts that are held. If none is, or if the state cannot be read, the platform
// is not asked to release anything and the result of the query is returned.
int tunelox_sound_manager_release_focus(int sound_behavior)
{
	if (!gTnSoundMgr.stream_info)
		return 0;
	bool playback, recording;
	int ret = _tn_sound_mgr_focus_states(&playback, &recording);
	int mask = (playback ? TUNELOX_SOUND_FOCUS_PLAYBACK : 0) | (recording ? TUNELOX_SOUND_FOCUS_RECORDING : 0);
	if (!mask)
		return ret;
	ret = sound_manager_release_focus(gTnSoundMgr.stream_info, mask, sound_behavior, NULL);
	if (ret != SOUND_MANAGER_ERROR_NONE)
		TQC_LOGE("sound_manager_release_focus() .. [0x%x]", (unsigned)ret);
	return ret;
}

// A failure is logged only; the result is 0 in any case.
int tunelox_sound_manager_set_focus_reacquisition(bool enable)
{
	int ret = sound_manager_set_focus_reacquisition(gTnSoundMgr.stream_info, enable);
	if (ret != SOUND_MANAGER_ERROR_NONE)
		TQC_LOGE("sound_manager_set_focus_reacquisition() .. [0x%x]", (unsigned)ret);
	return 0;
}

int tunelox_sound_manager_add_focus_state_watch_cb(void) { return 0; }
int tunelox_sound_manager_remove_focus_state_watch_cb(void) { return 0; }
int tunelox_sound_manager_get_focus_state(void) { return 0; }

int tunelox_sound_manager_set_volume_changed_cb(tunelox_sound_volume_cb callback)
{
	// Either field being set means a callback is registered, and it must be unset before another
	// is added.
	TQC_RETVM_IF(gTnSoundMgr.volume_cb || gTnSoundMgr.volume_cb_id, -1, "callback already added!!");
	int ret = sound_manager_add_volume_changed_cb(_tn_sound_manager_volume_changed_cb, NULL,
						      &gTnSoundMgr.volume_cb_id);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("sound_manager_add_volume_changed_cb() .. [0x%x]", (unsigned)ret);
		// Set back to 0 so that a later attempt gets past the guard above.
		gTnSoundMgr.volume_cb_id = 0;
		return -1;
	}
	gTnSoundMgr.volume_cb = callback;
	return 0;
}

// Forgets the callback and its id even if the removal fails, so a new one can be set in any case.
// The device connection counterpart instead keeps its id on failure.
int tunelox_sound_manager_unset_volume_changed_cb(void)
{
	int ret = sound_manager_remove_volume_changed_cb(gTnSoundMgr.volume_cb_id);
	if (ret != SOUND_MANAGER_ERROR_NONE)
		TQC_LOGE("sound_manager_remove_volume_changed_cb() .. [0x%x]", (unsigned)ret);
	gTnSoundMgr.volume_cb = NULL;
	gTnSoundMgr.volume_cb_id = 0;
	return ret;
}

int tunelox_sound_manager_set_volume_with_safety(int volume)
{
	int ret = sound_manager_set_volume_with_safety(SOUND_TYPE_MEDIA, volume);
	if (ret != SOUND_MANAGER_ERROR_NONE)
		TQC_LOGE("sound_manager_set_volume_with_safety() .. [0x%x]", (unsigned)ret);
	return ret;
}

int tunelox_sound_manager_get_volume(int *volume)
{
	int ret = sound_manager_get_volume(SOUND_TYPE_MEDIA, volume);
	if (ret != SOUND_MANAGER_ERROR_NONE)
		TQC_LOGE("sound_manager_get_volume() .. [0x%x]", (unsigned)ret);
	return ret;
}

// A failed platform query counts as not available and still returns 0. The result is -1 only for a
// NULL pointer or a route code with no counterpart, so callers look at *available.
int tunelox_sound_manager_is_route_available(int route, bool *available)
{
	TQC_RETV_IF(!available, -1);
	*available = false;
	sound_route_e platform_route;
	switch (route) {
	case TUNELOX_SOUND_ROUTE_SPEAKER: platform_route = SOUND_ROUTE_OUT_SPEAKER; break;
	case TUNELOX_SOUND_ROUTE_BLUETOOTH: platform_route = SOUND_ROUTE_OUT_BLUETOOTH_A2DP; break;
	case TUNELOX_SOUND_ROUTE_EARPHONE: platform_route = SOUND_ROUTE_OUT_WIRED_ACCESSORY; break;
	default:
		TQC_LOGE("not supported yet!!!");
		return -1;
	}
	int ret = sound_manager_is_route_available(platform_route, available);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("sound_manager_is_route_available() .. [0x%x]", (unsigned)ret);
		*available = false;
	}
	return 0;
}

// *route is written even when the query fails: it is then the speaker route, and the error code is
// the result. Callers that ignore the result therefore still get a usable code.
int tunelox_sound_manager_get_active_route(int *route)
{
	TQC_RETV_IF(!route, -1);
	sound_device_in_e in = SOUND_DEVICE_IN_MIC;
	sound_device_out_e out = SOUND_DEVICE_OUT_SPEAKER;
	int ret = sound_manager_get_active_device(&in, &out);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("sound_manager_get_active_device() .. [0x%x]", (unsigned)ret);
		out = SOUND_DEVICE_OUT_SPEAKER;
	}
	*route = _tn_sound_mgr_route_code(out);
	return ret;
}

// Takes a platform device type and moves the stream there by dropping its old devices, finding the
// new one, adding it and applying the routing. After that the resulting route code goes to
// active_device_cb, even if adding or applying failed, with the error as the result.
int tunelox_sound_manager_set_active_route(int device_type)
{
	// With no stream there is nothing to route, so only the choice is reported: Bluetooth for type
	// 4, the speaker for any other type. routeDev changes only when there is a callback.
	if (!gTnSoundMgr.stream_info) {
		TQC_LOGE("streaminfo is NULL");
		if (gTnSoundMgr.active_device_cb) {
			gTnSoundMgr.routeDev = device_type == TN_SOUND_DEVICE_BLUETOOTH ? TUNELOX_SOUND_ROUTE_BLUETOOTH
											: TUNELOX_SOUND_ROUTE_SPEAKER;
			gTnSoundMgr.active_device_cb(gTnSoundMgr.routeDev, 0);
		}
		return 0;
	}
	TQC_LOGI("set new route = %d", device_type);
	// Devices added earlier would otherwise stay in the stream's routing beside the new one.
	sound_manager_remove_all_devices_for_stream_routing(gTnSoundMgr.stream_info);

	sound_device_list_h list = NULL;
	int ret = sound_manager_get_current_device_list(SOUND_DEVICE_IO_DIRECTION_OUT_MASK, &list);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("fail to get current device list, ret(0x%x)", (unsigned)ret);
		return ret;
	}
	// device points into the list, so the list must live until the device has been added below.
	sound_device_h device = NULL;
	bool found = false;
	while (sound_manager_get_next_device(list, &device) == SOUND_MANAGER_ERROR_NONE) {
		sound_device_type_e type;
		if (sound_manager_get_device_type(device, &type) != SOUND_MANAGER_ERROR_NONE)
			break;
		if ((int)type == device_type) {
			found = true;
			break;
		}
	}
	if (!found) {
		TQC_LOGE("the device is not available now");
		sound_manager_free_device_list(list);
		return TN_SOUND_NOT_AVAILABLE;
	}

	ret = sound_manager_add_device_for_stream_routing(gTnSoundMgr.stream_info, device);
	if (ret != SOUND_MANAGER_ERROR_NONE)
		TQC_LOGE("sound_manager_add_device_for_stream_routing() .. [0x%x]", (unsigned)ret);
	// Applied even after a failed add. The first error is the one returned; an error from here is
	// used only if the add succeeded.
	int applied = sound_manager_apply_stream_routing(gTnSoundMgr.stream_info);
	if (applied != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("sound_manager_apply_stream_routing() .. [0x%x]", (unsigned)applied);
		if (ret == SOUND_MANAGER_ERROR_NONE)
			ret = applied;
	}

	int route = TUNELOX_SOUND_ROUTE_SPEAKER;
	tunelox_sound_manager_get_active_route(&route);
	// The platform can still name the speaker as active although the headset was just chosen. The
	// requested route wins, so the callback is not told that the sound stayed on the speaker.
	if (device_type == TN_SOUND_DEVICE_BLUETOOTH && route == TUNELOX_SOUND_ROUTE_SPEAKER) {
		TQC_LOGI("BT connected, But get active route is speaker. change to BLUETOOTH_A2DP");
		route = TUNELOX_SOUND_ROUTE_BLUETOOTH;
	}
	if (gTnSoundMgr.active_device_cb) {
		gTnSoundMgr.routeDev = route;
		gTnSoundMgr.active_device_cb(route, 0);
	}
	sound_manager_free_device_list(list);
	return ret;
}

// The callback is stored only after the platform has accepted the registration, so a failure
// leaves the former one in place.
int tunelox_sound_manager_set_active_device_changed_cb(tunelox_sound_active_device_cb callback)
{
	int ret = sound_manager_set_active_device_changed_cb(_tn_sound_mgr_active_route_changed_cb, NULL);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("sound_manager_set_active_device_changed_cb() .. [0x%x]", (unsigned)ret);
		return -1;
	}
	gTnSoundMgr.active_device_cb = callback;
	return 0;
}

int tunelox_sound_manager_unset_active_device_change_cb(void)
{
	sound_manager_unset_active_device_changed_cb();
	gTnSoundMgr.active_device_cb = NULL;
	return 0;
}

// Handles Bluetooth media devices only. A connection moves the stream to the headset. A
// disconnection takes the device out of the stream's routing, tells device_connection_cb when
// playback loses its output, and returns to the speaker if there is one. The callback is thus
// called for disconnections, not for connections.
void _tunelox_sound_manager_device_connection_changed_cb(sound_device_h device, bool is_connected, void *)
{
	if (!gTnSoundMgr.stream_info) {
		TQC_LOGE("No steam info");
		return;
	}
	sound_device_type_e type = SOUND_DEVICE_BUILTIN_SPEAKER;
	int ret = sound_manager_get_device_type(device, &type);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("sound_manager_get_device_type() .. [0x%x]", (unsigned)ret);
		return;
	}
	TQC_LOGI("device type[%d] connected[%d]", (int)type, is_connected);
	if (type != SOUND_DEVICE_BLUETOOTH_MEDIA)
		return;
	if (is_connected) {
		tunelox_sound_manager_set_active_route(TN_SOUND_DEVICE_BLUETOOTH);
		return;
	}

	ret = sound_manager_remove_device_for_stream_routing(gTnSoundMgr.stream_info, device);
	if (ret != SOUND_MANAGER_ERROR_NONE)
		TQC_LOGI("sound_manager_remove_device_for_stream_routing() .. [0x%x]", (unsigned)ret);
	bool speaker = false, on_device = false;
	tunelox_sound_manager_is_route_available(TUNELOX_SOUND_ROUTE_SPEAKER, &speaker);
	// on_device serves the log line alone; the decision below rests on routeDev and speaker.
	sound_manager_is_stream_on_device(gTnSoundMgr.stream_info, device, &on_device);
	TQC_LOGI("disconnect, speaker_available = %d,%d", speaker, on_device);

	// The stream was last noted away from the speaker, so its output is gone and the callback
	// hears of it before the route changes. With routeDev on Bluetooth and a speaker present, the
	// order is device_connection_cb, then the switch to the speaker, then active_device_cb.
	if (gTnSoundMgr.routeDev != TUNELOX_SOUND_ROUTE_SPEAKER) {
		if (gTnSoundMgr.device_connection_cb)
			gTnSoundMgr.device_connection_cb(gTnSoundMgr.device_connection_data);
		if (speaker) {
			tunelox_sound_manager_set_active_route(TN_SOUND_DEVICE_SPEAKER);
			return;
		}
	} else {
		// Already on the speaker, so losing a headset changes nothing. Without an available
		// speaker the callback is told as well.
		if (speaker) {
			TQC_LOGI("current mode has been speaker mode, ignore event");
			return;
		}
		if (gTnSoundMgr.device_connection_cb)
			gTnSoundMgr.device_connection_cb(gTnSoundMgr.device_connection_data);
	}
	// Reached only when no speaker is available: whatever route the platform now names is noted
	// and reported. routeDev is updated here even without a callback.
	int route = TUNELOX_SOUND_ROUTE_SPEAKER;
	tunelox_sound_manager_get_active_route(&route);
	gTnSoundMgr.routeDev = route;
	if (gTnSoundMgr.active_device_cb)
		gTnSoundMgr.active_device_cb(route, 0);
}

// Registers the platform handler; the callback it calls is stored separately by
// tunelox_sound_manager_add_device_connection_changed_cb, and both are needed for a notification.
// The handler does not use the user_data given here: the callback gets the pointer stored along
// with it.
int tunelox_sound_manager_add_device_connection_cb(void *user_data)
{
	TQC_RETVM_IF(gTnSoundMgr.device_connection_id, -1, "already register");
	int ret = sound_manager_add_device_connection_changed_cb(
		SOUND_DEVICE_ALL_MASK, _tunelox_sound_manager_device_connection_changed_cb, user_data,
		&gTnSoundMgr.device_connection_id);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("sound_manager_add_device_connection_changed_cb() .. [0x%x]", (unsigned)ret);
		// An id of 0 stands for not registered, so the call can be repeated after a failure.
		gTnSoundMgr.device_connection_id = 0;
	}
	return ret;
}

// Only stores the callback and its data, replacing earlier ones; it does not register anything
// with the platform.
int tunelox_sound_manager_add_device_connection_changed_cb(tunelox_sound_device_connection_cb callback,
							   void *user_data)
{
	gTnSoundMgr.device_connection_cb = callback;
	gTnSoundMgr.device_connection_data = user_data;
	return 0;
}

// Without a registration there is nothing to do and the result is 0. If the platform refuses, the
// id is kept so the removal can be tried again. The stored callback and its data are not cleared.
int tunelox_sound_manager_remove_device_connection_changed_cb(void)
{
	if (!gTnSoundMgr.device_connection_id)
		return 0;
	int ret = sound_manager_remove_device_connection_changed_cb(gTnSoundMgr.device_connection_id);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("sound_manager_remove_device_connection_changed_cb() .. [0x%x]", (unsigned)ret);
		return ret;
	}
	gTnSoundMgr.device_connection_id = 0;
	return 0;
}

int tunelox_sound_manager_unset_available_route_changed_cb(void)
{
	return tunelox_sound_manager_remove_device_connection_changed_cb();
}

// True while the current sound type is a ringtone or a call. If the type cannot be read, a call is
// assumed and the result is true.
bool tunelox_sound_manager_is_call_policy_error(void)
{
	sound_type_e type = SOUND_TYPE_CALL;
	int ret = sound_manager_get_current_sound_type(&type);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("sound_manager_get_current_sound_type() .. [0x%x]", (unsigned)ret);
		// Set again after the failure, as the query may have changed the variable.
		type = SOUND_TYPE_CALL;
	}
	return type == SOUND_TYPE_RINGTONE || type == SOUND_TYPE_CALL;
}
