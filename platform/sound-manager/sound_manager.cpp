/* The sound manager over state/sound.ini. Devices, volumes and focus holders
 * are read from the file on each call; one watch per process compares the
 * file with the last snapshot and raises the device, volume, active-device
 * and focus callbacks on the main loop. */
#include "sound_manager.h"

#include <dlog.h>
#include <tnhost.h>

#include <glib.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// Turns the sound state file into snapshots and answers queries from a fresh one each time.
// Setters and focus calls write single keys back to the file, while the watch handler compares a
// new snapshot with the last one and tells the registered callbacks what differs. Streams live in
// this process, but who holds focus is settled by the owner text in the file, so processes compete
// through it. Registrations and streams share one recursive lock and one watch, which starts with
// the first of them and stops when none is left. The handler collects its work under the lock and
// calls back after letting go of it.
#define TAG "TNHOST"
#define SND_TYPE_COUNT 8
#define SND_DEFAULT_MAX 15
#define SND_DEFAULT_VOLUME 7

// The index into the holder arrays; bit 1 << index is the matching focus mask bit, so playback is
// 1 and recording is 2.
enum { SND_PLAYBACK = 0, SND_RECORDING = 1, SND_KINDS = 2 };

struct snd_device {
	int id;
	sound_device_type_e type;
	std::string name;
	sound_device_io_direction_e direction;
	bool connected;
	int forced_state; /* -1 none, else sound_device_state_e */
	// Worked out by _snd_load once the active devices are picked; the value set at creation is a
	// placeholder.
	sound_device_state_e state;
};

struct sound_device_s {
	snd_device d;
};

// Owns copies of the devices. The handles given out point into this vector, so it must not grow
// after the list is returned.
struct sound_device_list_s {
	std::vector<sound_device_s> devices;
	// Index of the device the next sound_manager_get_next_device call hands out.
	size_t next;
};

// One focus entry of the file. With set false the kind is free and the other fields hold defaults.
struct snd_holder {
	bool set;
	int reason;
	int behaviour;
	std::string owner; /* "<pid>.<stream id>" of a stream, else empty */
};

// The whole sound state at one moment. It holds values and no pointers, so it can be copied and
// compared after the lock is released.
struct snd_snapshot {
	std::vector<snd_device> devices;
	int volume[SND_TYPE_COUNT];
	int max[SND_TYPE_COUNT];
	snd_holder holder[SND_KINDS];
	int active_out; /* device id, 0 when none */
	int active_in;
};

// A stream's record in this process. The holds and waiting flags are this side's view of focus and
// are brought in line with the file by the watch handler.
struct sound_stream_info_s {
	unsigned id;
	std::string owner;
	sound_stream_type_e type;
	sound_stream_focus_state_changed_cb cb;
	void *data;
	bool holds[SND_KINDS];
	bool waiting[SND_KINDS]; /* taken by another, to be reacquired */
	// Reason of the last loss, handed to the callback again when the focus comes back.
	int lost_reason[SND_KINDS];
	bool reacquisition;
	// Device ids picked so far; they take effect when sound_manager_apply_stream_routing copies
	// them to applied.
	std::vector<int> chosen;
	std::vector<int> applied;
};

struct snd_volume_watch {
	int id;
	sound_manager_volume_changed_cb cb;
	void *data;
};

struct snd_connection_watch {
	int id;
	int mask;
	sound_device_connection_changed_cb cb;
	void *data;
};

// Indexed by sound_type_e, and also the ending of the volume. and max. keys, so the order must
// follow the enum and a renamed entry changes the file format.
static const char *const snd_type_names[SND_TYPE_COUNT] = {
	"system", "notification", "alarm", "ringtone", "media", "call", "voip", "voice",
};

// The position is the reason number stored in snd_holder, so the order must match the focus change
// reasons. "ringtone" is 7 and "call" is 9.
static const char *const snd_reason_names[] = {
	"media", "system", "alarm", "notification", "emergency", "voice-information",
	"voice-recognition", "ringtone", "voip", "call", "media-external-only",
};
#define SND_REASON_COUNT ((int)(sizeof(snd_reason_names) / sizeof(snd_reason_names[0])))

static const char *const snd_behaviour_names[] = {"none", "no-resume", "fading"};

// The position is cast straight to sound_device_type_e and also indexes the rank tables in
// _snd_preference; the three orders must stay the same.
static const char *const snd_device_type_names[] = {
	"speaker", "receiver", "mic", "jack", "bluetooth", "hdmi", "forwarding", "usb", "bluetooth-voice",
};
#define SND_DEVICE_TYPE_COUNT ((int)(sizeof(snd_device_type_names) / sizeof(snd_device_type_names[0])))

static const char *const snd_holder_keys[SND_KINDS] = {"focus.playback", "focus.recording"};

/* Guards everything below; never held while a callback runs. */
static std::recursive_mutex snd_lock;
static std::vector<sound_stream_info_s *> snd_streams;
static std::vector<snd_volume_watch> snd_volume_watches;
static std::vector<snd_connection_watch> snd_connection_watches;
static sound_manager_active_device_changed_cb snd_active_cb;
static void *snd_active_data;
// 0 means that no watch is running.
static unsigned snd_watch_id;
// The state the callbacks were last told about, and the left side of the next comparison. Set when
// the watch starts and replaced on each notification.
static snd_snapshot snd_seen;
// Shared by volume and connection watches, so an id of one kind is not found among the other.
// Starting at 1 leaves 0 free to mean no watch.
static int snd_next_watch_id = 1;
// Ids are handed out by counting up, which lets _snd_stream_alive tell a destroyed stream from a
// new one at the same address.
static unsigned snd_next_stream_id = 1;

/* ---- reading sound.ini --------------------------------------------------- */

static int _snd_name_index(const char *text, const char *const *names, int count)
{
	for (int i = 0; i < count; i++)
		if (strcmp(text, names[i]) == 0)
			return i;
	return -1;
}

// The direction a device has until its direction key says otherwise.
static sound_device_io_direction_e _snd_default_direction(sound_device_type_e type)
{
	switch (type) {
	case SOUND_DEVICE_BUILTIN_MIC:
		return SOUND_DEVICE_IO_DIRECTION_IN;
	case SOUND_DEVICE_AUDIO_JACK:
	case SOUND_DEVICE_USB_AUDIO:
	case SOUND_DEVICE_BLUETOOTH_VOICE:
		return SOUND_DEVICE_IO_DIRECTION_BOTH;
	default:
		return SOUND_DEVICE_IO_DIRECTION_OUT;
	}
}

/* Which output (or input) the policy picks: external before built-in. */
static int _snd_preference(sound_device_type_e type, bool output)
{
	// Indexed by device type; the higher rank wins and -1 bars the type from that side. For
	// output, bluetooth (6) beats usb (5), hdmi (4) and jack (3), and the speaker (1) beats the
	// receiver (0).
	static const int out_rank[] = {1, 0, -1, 3, 6, 4, 2, 5, -1};
	static const int in_rank[] = {-1, -1, 1, 3, -1, -1, -1, 4, 2};
	return output ? out_rank[type] : in_rank[type];
}

// A device with both directions passes this test and _snd_has_in as well.
static bool _snd_has_out(const snd_device &d)
{
	return d.direction != SOUND_DEVICE_IO_DIRECTION_IN;
}

static bool _snd_has_in(const snd_device &d)
{
	return d.direction != SOUND_DEVICE_IO_DIRECTION_OUT;
}

// Returns the id of the best connected device for one side, or 0 when none qualifies. A forced
// device beats unforced ones, and rank decides between equals. With speaker, jack and hdmi
// connected the output ranks are 1, 3 and 4, so hdmi is picked; forcing the jack to activated
// makes it win over hdmi.
static int _snd_pick(const std::vector<snd_device> &devices, bool output)
{
	const snd_device *best = NULL;
	for (const snd_device &d : devices) {
		if (!d.connected || d.forced_state == SOUND_DEVICE_STATE_DEACTIVATED)
			continue;
		if (output ? !_snd_has_out(d) : !_snd_has_in(d))
			continue;
		// Tested before the forced state, so forcing a mic does not make it an output.
		if (_snd_preference(d.type, output) < 0)
			continue;
		if (!best) {
			best = &d;
			continue;
		}
		bool forced = d.forced_state == SOUND_DEVICE_STATE_ACTIVATED;
		bool best_forced = best->forced_state == SOUND_DEVICE_STATE_ACTIVATED;
		// The forced flag decides when the two differ, otherwise the rank. The comparison is
		// strict, so of two equal devices the earlier one stays; with the list sorted by id that
		// is the lower id.
		if (forced != best_forced ? forced
					  : _snd_preference(d.type, output) > _snd_preference(best->type, output))
			best = &d;
	}
	return best ? best->id : 0;
}

static snd_holder _snd_holder_parse(const char *text)
{
	snd_holder h = {false, 0, SOUND_BEHAVIOR_NONE, ""};
	// A missing key, an empty value and "none" all mean that nobody holds this kind.
	if (!text || !*text || strcmp(text, "none") == 0)
		return h;
	std::string s = text, kind = s, behaviour;
	// The owner is cut off first, so a slash is searched for only in the part before the @.
	size_t at = s.find('@');
	if (at != std::string::npos) {
		h.owner = s.substr(at + 1);
		kind = s.substr(0, at);
	}
	size_t slash = kind.find('/');
	if (slash != std::string::npos) {
		behaviour = kind.substr(slash + 1);
		kind = kind.substr(0, slash);
	}
	int r = _snd_name_index(kind.c_str(), snd_reason_names, SND_REASON_COUNT);
	// A reason may also be written as its number: "9" means the same as "call". Anything else
	// counts as media, so an unreadable entry still marks the focus as taken.
	if (r < 0) {
		char *end = NULL;
		long n = strtol(kind.c_str(), &end, 10);
		if (kind.empty() || *end || n < 0 || n >= SND_REASON_COUNT) {
			dlog_print(DLOG_ERROR, TAG, "sound.ini: unknown focus holder \"%.64s\": taken as media", text);
			n = SOUND_STREAM_FOCUS_CHANGED_BY_MEDIA;
		}
		r = (int)n;
	}
	h.reason = r;
	if (!behaviour.empty()) {
		int b = _snd_name_index(behaviour.c_str(), snd_behaviour_names, 3);
		// An unknown behaviour is logged and falls back to none, while the holder itself stays
		// valid.
		if (b < 0)
			dlog_print(DLOG_ERROR, TAG, "sound.ini: unknown behaviour \"%.32s\"", behaviour.c_str());
		h.behaviour = b < 0 ? SOUND_BEHAVIOR_NONE : b;
	}
	h.set = true;
	return h;
}

// Accepts whole numbers from 0 to 1000 with nothing after them: "12" passes, "12a", "-1", "1001"
// and an empty text do not. On failure the target is left alone, so a caller's default survives.
static bool _snd_parse_int(const char *text, int *value)
{
	char *end = NULL;
	long n = text ? strtol(text, &end, 10) : 0;
	if (!text || !*text || *end || n < 0 || n > 1000)
		return false;
	*value = (int)n;
	return true;
}

// Adds a device that is connected and has no forced state; the keys of its group may change that
// afterwards.
static void _snd_add_default(std::vector<snd_device> *devices, int id, sound_device_type_e type, const char *name)
{
	snd_device d = {id, type, name, _snd_default_direction(type), true, -1, SOUND_DEVICE_STATE_DEACTIVATED};
	devices->push_back(d);
}

// The pointer goes into the vector and holds until a device is added to it.
static snd_device *_snd_find(std::vector<snd_device> *devices, int id)
{
	for (snd_device &d : *devices)
		if (d.id == id)
			return &d;
	return NULL;
}

// Applies one device group. An id already in the list, such as the built-in 1 and 2, is changed
// key by key and keeps what the group leaves out; a new id needs a known type to be created.
static void _snd_read_device(GKeyFile *kf, const char *group, int id, std::vector<snd_device> *devices)
{
	snd_device *d = _snd_find(devices, id);
	gchar *type = g_key_file_get_value(kf, group, "type", NULL);
	int t = type ? _snd_name_index(type, snd_device_type_names, SND_DEVICE_TYPE_COUNT) : -1;
	if (!d && t < 0) {
		dlog_print(DLOG_ERROR, TAG, "sound.ini [%s]: no known type: ignored", group);
		g_free(type);
		return;
	}
	if (!d) {
		// Without a name key, a new device goes by the name of its type.
		_snd_add_default(devices, id, (sound_device_type_e)t, snd_device_type_names[t]);
		// Taken after the insertion, since growing the vector may move its elements.
		d = &devices->back();
	} else if (t >= 0 && t != d->type) {
		// A new type brings its own default direction. This runs before the direction key is read,
		// so an explicit direction still wins: changing device 2 from mic to usb gives both, and
		// direction=in then narrows it to input.
		d->type = (sound_device_type_e)t;
		d->direction = _snd_default_direction(d->type);
	}
	g_free(type);
	gchar *v = g_key_file_get_value(kf, group, "name", NULL);
	if (v)
		d->name = v;
	g_free(v);
	v = g_key_file_get_value(kf, group, "connected", NULL);
	// Present but neither "true" nor "1" means disconnected; without the key the earlier value
	// stays.
	if (v)
		d->connected = strcmp(v, "true") == 0 || strcmp(v, "1") == 0;
	g_free(v);
	v = g_key_file_get_value(kf, group, "direction", NULL);
	if (v) {
		if (strcmp(v, "in") == 0)
			d->direction = SOUND_DEVICE_IO_DIRECTION_IN;
		else if (strcmp(v, "out") == 0)
			d->direction = SOUND_DEVICE_IO_DIRECTION_OUT;
		else if (strcmp(v, "both") == 0)
			d->direction = SOUND_DEVICE_IO_DIRECTION_BOTH;
	}
	g_free(v);
	v = g_key_file_get_value(kf, group, "state", NULL);
	// Other words leave forced_state as it was, so the choice remains with _snd_pick.
	if (v) {
		if (strcmp(v, "activated") == 0)
			d->forced_state = SOUND_DEVICE_STATE_ACTIVATED;
		else if (strcmp(v, "deactivated") == 0)
			d->forced_state = SOUND_DEVICE_STATE_DEACTIVATED;
	}
	g_free(v);
}

// Builds a complete snapshot, starting from defaults and laying the file over them. A file that
// cannot be loaded gives the two built-in devices, volume 7 of 15 for each type and free focus.
// The active devices are picked last, when all groups have been applied.
static snd_snapshot _snd_load(void)
{
	snd_snapshot s;
	for (int i = 0; i < SND_TYPE_COUNT; i++) {
		s.volume[i] = SND_DEFAULT_VOLUME;
		s.max[i] = SND_DEFAULT_MAX;
	}
	// Ids 1 and 2 belong to the built-in devices. They come before the groups are read, so [device
	// 1] and [device 2] change them and do not add new ones.
	_snd_add_default(&s.devices, 1, SOUND_DEVICE_BUILTIN_SPEAKER, "Built-in speaker");
	_snd_add_default(&s.devices, 2, SOUND_DEVICE_BUILTIN_MIC, "Built-in mic");

	char *path = tnhost_path("state/sound.ini");
	GKeyFile *kf = g_key_file_new();
	if (g_key_file_load_from_file(kf, path, G_KEY_FILE_NONE, NULL)) {
		for (int i = 0; i < SND_TYPE_COUNT; i++) {
			std::string vk = std::string("volume.") + snd_type_names[i];
			std::string mk = std::string("max.") + snd_type_names[i];
			gchar *v = g_key_file_get_value(kf, "sound", mk.c_str(), NULL);
			// A maximum of 0 parses well and is already stored when it is refused, so the default
			// has to be put back here.
			if (v && !(_snd_parse_int(v, &s.max[i]) && s.max[i] > 0)) {
				dlog_print(DLOG_ERROR, TAG, "sound.ini: bad %s", mk.c_str());
				s.max[i] = SND_DEFAULT_MAX;
			}
			g_free(v);
			v = g_key_file_get_value(kf, "sound", vk.c_str(), NULL);
			// A value that does not parse leaves the default 7 in place.
			if (v && !_snd_parse_int(v, &s.volume[i]))
				dlog_print(DLOG_ERROR, TAG, "sound.ini: bad %s", vk.c_str());
			g_free(v);
			// Needs the final maximum, which is why max is read before volume. With max.media=5
			// and no volume key, the default 7 becomes 5.
			s.volume[i] = std::min(s.volume[i], s.max[i]);
		}
		for (int k = 0; k < SND_KINDS; k++) {
			gchar *v = g_key_file_get_value(kf, "sound", snd_holder_keys[k], NULL);
			s.holder[k] = _snd_holder_parse(v);
			g_free(v);
		}
		gchar **groups = g_key_file_get_groups(kf, NULL);
		for (gchar **g = groups; g && *g; g++) {
			int id = 0;
			if (strncmp(*g, "device ", 7) != 0)
				continue;
			// An id of 0 is refused because active_out and active_in use 0 for no device.
			if (!_snd_parse_int(*g + 7, &id) || id <= 0) {
				dlog_print(DLOG_ERROR, TAG, "sound.ini [%s]: the device id must be a positive number", *g);
				continue;
			}
			_snd_read_device(kf, *g, id, &s.devices);
		}
		g_strfreev(groups);
	} else {
		// Fills the holders with the free state, as their plain fields have no initial value of
		// their own.
		for (int k = 0; k < SND_KINDS; k++)
			s.holder[k] = _snd_holder_parse(NULL);
	}
	g_key_file_free(kf);
	free(path);

	// Ordering by id makes the choice between equally ranked devices independent of the group
	// order in the file.
	std::sort(s.devices.begin(), s.devices.end(), [](const snd_device &a, const snd_device &b) { return a.id < b.id; });
	s.active_out = _snd_pick(s.devices, true);
	s.active_in = _snd_pick(s.devices, false);
	for (snd_device &d : s.devices) {
		// A connected device is active when it was picked for either side or when the file forces
		// it, so more than one output can be active at once. A disconnected device is inactive
		// even when forced.
		bool on = d.connected && (d.forced_state == SOUND_DEVICE_STATE_ACTIVATED || d.id == s.active_out ||
					  d.id == s.active_in);
		d.state = on ? SOUND_DEVICE_STATE_ACTIVATED : SOUND_DEVICE_STATE_DEACTIVATED;
	}
	return s;
}

// Guards the array lookups by type; callers test it before they use the type as an index.
static bool _snd_type_ok(sound_type_e type)
{
	return (int)type >= 0 && (int)type < SND_TYPE_COUNT;
}

/* ---- volumes ------------------------------------------------------------- */

/* The code state/sound.ini fail.<call> asks for, or 0. */
static int _snd_scripted(const char *call)
{
	int code = _tnhost_scripted_failure("sound", call);
	if (code != 0)
		dlog_print(DLOG_WARN, TAG, "%s: scripted failure %d", call, code);
	return code;
}

int sound_manager_get_max_volume(sound_type_e type, int *max)
{
	if (!_snd_type_ok(type) || !max)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	// Scripted failures come after the parameter check and before the result is written, so on
	// failure the caller's variable is untouched.
	if (int f = _snd_scripted("sound_manager_get_max_volume"))
		return f;
	*max = _snd_load().max[type];
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_get_volume(sound_type_e type, int *volume)
{
	if (!_snd_type_ok(type) || !volume)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	if (int f = _snd_scripted("sound_manager_get_volume"))
		return f;
	*volume = _snd_load().volume[type];
	return SOUND_MANAGER_ERROR_NONE;
}

// Writes the volume key and calls no callback itself; listeners hear of the change when the watch
// handler finds a different volume in the file. The upper limit is the maximum in the file at the
// moment of the call.
int sound_manager_set_volume(sound_type_e type, int volume)
{
	if (!_snd_type_ok(type) || volume < 0 || volume > _snd_load().max[type])
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	if (int f = _snd_scripted("sound_manager_set_volume"))
		return f;
	std::string key = std::string("volume.") + snd_type_names[type];
	char text[16];
	snprintf(text, sizeof(text), "%d", volume);
	return tnhost_state_set("sound", NULL, key.c_str(), text) == 0 ? SOUND_MANAGER_ERROR_NONE
								       : SOUND_MANAGER_ERROR_INTERNAL;
}

// No further limit is applied; the result is that of sound_manager_set_volume.
int sound_manager_set_volume_with_safety(sound_type_e type, int volume)
{
	return sound_manager_set_volume(type, volume);
}

// Derives the type from whoever holds playback focus in the file, whichever process that is. A
// free playback focus gives NO_PLAYING_SOUND, even if recording focus is held.
int sound_manager_get_current_sound_type(sound_type_e *type)
{
	if (!type)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	snd_holder h = _snd_load().holder[SND_PLAYBACK];
	if (!h.set)
		return SOUND_MANAGER_ERROR_NO_PLAYING_SOUND;
	switch (h.reason) {
	case SOUND_STREAM_FOCUS_CHANGED_BY_SYSTEM: *type = SOUND_TYPE_SYSTEM; break;
	case SOUND_STREAM_FOCUS_CHANGED_BY_ALARM: *type = SOUND_TYPE_ALARM; break;
	case SOUND_STREAM_FOCUS_CHANGED_BY_NOTIFICATION: *type = SOUND_TYPE_NOTIFICATION; break;
	case SOUND_STREAM_FOCUS_CHANGED_BY_RINGTONE: *type = SOUND_TYPE_RINGTONE; break;
	case SOUND_STREAM_FOCUS_CHANGED_BY_VOIP: *type = SOUND_TYPE_VOIP; break;
	case SOUND_STREAM_FOCUS_CHANGED_BY_CALL: *type = SOUND_TYPE_CALL; break;
	case SOUND_STREAM_FOCUS_CHANGED_BY_VOICE_INFORMATION:
	case SOUND_STREAM_FOCUS_CHANGED_BY_VOICE_RECOGNITION: *type = SOUND_TYPE_VOICE; break;
	// Media, external-only media and emergency holders end up here.
	default: *type = SOUND_TYPE_MEDIA; break;
	}
	return SOUND_MANAGER_ERROR_NONE;
}

/* ---- the watch ----------------------------------------------------------- */

static void _snd_state_changed(const char *file, void *data);

/* Starts the watch with the first registration; lock held. */
static bool _snd_watch_start(void)
{
	// Later registrations keep the existing snapshot. Loading a new one here would swallow a
	// change that the handler has not reported yet.
	if (snd_watch_id)
		return true;
	// Loaded before the watch starts, so a change made in between still differs from this snapshot
	// at the next notification.
	snd_seen = _snd_load();
	snd_watch_id = tnhost_state_watch("sound", _snd_state_changed, NULL);
	if (!snd_watch_id)
		dlog_print(DLOG_ERROR, TAG, "sound manager: cannot watch state/sound.ini");
	return snd_watch_id != 0;
}

/* Stops it after the last one; lock held. */
static void _snd_watch_stop_if_idle(void)
{
	// A stream keeps the watch alive even without a callback, because its focus flags are updated
	// by the handler.
	if (snd_watch_id && snd_streams.empty() && snd_volume_watches.empty() && snd_connection_watches.empty() &&
	    !snd_active_cb) {
		tnhost_state_unwatch(snd_watch_id);
		snd_watch_id = 0;
	}
}

// Tests a device against up to three groups of mask bits: direction, internal or external, and
// state. Groups are combined with "and"; a group without bits is not tested, so a mask with only
// the external bit accepts external devices of either state and direction.
static bool _snd_device_matches(const snd_device &d, int mask)
{
	int dir = mask & (SOUND_DEVICE_IO_DIRECTION_IN_MASK | SOUND_DEVICE_IO_DIRECTION_OUT_MASK |
			  SOUND_DEVICE_IO_DIRECTION_BOTH_MASK);
	if (dir && dir != 0x7) {
		// Within the direction group one fitting bit is enough. A jack with both directions passes
		// for in, out and both, while a speaker passes for out only.
		bool ok = ((dir & SOUND_DEVICE_IO_DIRECTION_IN_MASK) && _snd_has_in(d)) ||
			  ((dir & SOUND_DEVICE_IO_DIRECTION_OUT_MASK) && _snd_has_out(d)) ||
			  ((dir & SOUND_DEVICE_IO_DIRECTION_BOTH_MASK) && d.direction == SOUND_DEVICE_IO_DIRECTION_BOTH);
		if (!ok)
			return false;
	}
	bool internal = d.type == SOUND_DEVICE_BUILTIN_SPEAKER || d.type == SOUND_DEVICE_BUILTIN_RECEIVER ||
			d.type == SOUND_DEVICE_BUILTIN_MIC;
	// With both bits set neither test below applies, which means the same as no bit. The state
	// group further down works alike.
	int kind = mask & (SOUND_DEVICE_TYPE_INTERNAL_MASK | SOUND_DEVICE_TYPE_EXTERNAL_MASK);
	if (kind == SOUND_DEVICE_TYPE_INTERNAL_MASK && !internal)
		return false;
	if (kind == SOUND_DEVICE_TYPE_EXTERNAL_MASK && internal)
		return false;
	int state = mask & (SOUND_DEVICE_STATE_ACTIVATED_MASK | SOUND_DEVICE_STATE_DEACTIVATED_MASK);
	if (state == SOUND_DEVICE_STATE_ACTIVATED_MASK && d.state != SOUND_DEVICE_STATE_ACTIVATED)
		return false;
	if (state == SOUND_DEVICE_STATE_DEACTIVATED_MASK && d.state != SOUND_DEVICE_STATE_DEACTIVATED)
		return false;
	return true;
}

// Translates the active output into the older route value. With no active output the id is 0,
// which no device has, and the result is 0.
static sound_device_out_e _snd_out_route(const snd_snapshot &s)
{
	for (const snd_device &d : s.devices) {
		if (d.id != s.active_out)
			continue;
		switch (d.type) {
		case SOUND_DEVICE_BUILTIN_RECEIVER: return SOUND_DEVICE_OUT_RECEIVER;
		case SOUND_DEVICE_AUDIO_JACK: return SOUND_DEVICE_OUT_WIRED_ACCESSORY;
		case SOUND_DEVICE_BLUETOOTH_MEDIA: return SOUND_DEVICE_OUT_BT_A2DP;
		case SOUND_DEVICE_BLUETOOTH_VOICE: return SOUND_DEVICE_OUT_BT_SCO;
		case SOUND_DEVICE_USB_AUDIO: return SOUND_DEVICE_OUT_USB_AUDIO;
		case SOUND_DEVICE_HDMI:
		// Hdmi and forwarding share one route, so a switch between them does not raise the
		// active-device callback.
		case SOUND_DEVICE_FORWARDING: return SOUND_DEVICE_OUT_HDMI;
		default: return SOUND_DEVICE_OUT_SPEAKER;
		}
	}
	return (sound_device_out_e)0;
}

// Input counterpart of _snd_out_route; types without a case of their own, usb among them, are
// reported as the mic.
static sound_device_in_e _snd_in_route(const snd_snapshot &s)
{
	for (const snd_device &d : s.devices) {
		if (d.id != s.active_in)
			continue;
		switch (d.type) {
		case SOUND_DEVICE_AUDIO_JACK: return SOUND_DEVICE_IN_WIRED_ACCESSORY;
		case SOUND_DEVICE_BLUETOOTH_VOICE: return SOUND_DEVICE_IN_BT_SCO;
		default: return SOUND_DEVICE_IN_MIC;
		}
	}
	return (sound_device_in_e)0;
}

static std::string _snd_holder_text(const sound_stream_info_s *st, int behaviour)
{
	// Media streaming is written as media; for the other types the type number is used as the
	// reason number. Anything outside the name table falls back to media, so the lookup below
	// stays in range.
	int reason = st->type == SOUND_STREAM_TYPE_MEDIA_STREAMING ? (int)SOUND_STREAM_FOCUS_CHANGED_BY_MEDIA
								   : (int)st->type;
	if (reason < 0 || reason >= SND_REASON_COUNT)
		reason = SOUND_STREAM_FOCUS_CHANGED_BY_MEDIA;
	if (behaviour < 0 || behaviour > SOUND_BEHAVIOR_FADING)
		behaviour = SOUND_BEHAVIOR_NONE;
	return std::string(snd_reason_names[reason]) + "/" + snd_behaviour_names[behaviour] + "@" + st->owner;
}

// A focus callback noted under the lock and made after it is released. The id is kept next to the
// pointer so that the stream can be looked up before the pointer is used.
struct snd_focus_call {
	unsigned stream_id;
	sound_stream_info_s *stream;
	// Collects a bit for each kind, so losing playback and recording in one change gives one call
	// with mask 3.
	int mask;
	sound_stream_focus_state_e state;
	int reason;
	int behaviour;
};

// Compares ids and does not touch the caller's pointer, which may belong to a deleted stream.
static bool _snd_stream_alive(unsigned id)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	for (sound_stream_info_s *s : snd_streams)
		if (s->id == id)
			return true;
	return false;
}

/* Focus taken from this process's streams, and focus given back to the
 * streams waiting for it; lock held. */
static void _snd_focus_changes(const snd_snapshot &now, std::vector<snd_focus_call> *calls)
{
	for (sound_stream_info_s *st : snd_streams) {
		snd_focus_call lost = {st->id, st, 0, SOUND_STREAM_FOCUS_STATE_RELEASED, 0, 0};
		snd_focus_call back = {st->id, st, 0, SOUND_STREAM_FOCUS_STATE_ACQUIRED, 0, 0};
		for (int k = 0; k < SND_KINDS; k++) {
			const snd_holder &h = now.holder[k];
			// Focus is lost when the key is gone or names another owner. If a call takes playback,
			// holds is cleared, waiting is set, the reason becomes 9 and the mask 1; when the call
			// later clears the key, the branch below writes this stream back and reports the same
			// reason 9.
			if (st->holds[k] && !(h.set && h.owner == st->owner)) {
				st->holds[k] = false;
				// Waiting starts only if reacquisition is on at the time of the loss.
				st->waiting[k] = st->reacquisition;
				st->lost_reason[k] = h.set ? h.reason : SOUND_STREAM_FOCUS_CHANGED_BY_MEDIA;
				lost.mask |= 1 << k;
				lost.reason = st->lost_reason[k];
				lost.behaviour = h.set ? h.behaviour : SOUND_BEHAVIOR_NONE;
			} else if (st->waiting[k] && !h.set) {
				// Cleared before the attempt, so the wait ends here whether or not the focus is
				// regained.
				st->waiting[k] = false;
				// Reacquisition may have been switched off since the loss; the free focus is then
				// left alone.
				if (!st->reacquisition)
					continue;
				if (tnhost_state_set("sound", NULL, snd_holder_keys[k],
						     _snd_holder_text(st, SOUND_BEHAVIOR_NONE).c_str()) != 0)
					continue;
				st->holds[k] = true;
				back.mask |= 1 << k;
				back.reason = st->lost_reason[k];
			}
		}
		// The loss goes first, so a stream that loses one kind and regains the other hears of them
		// in that order.
		if (lost.mask)
			calls->push_back(lost);
		if (back.mask)
			calls->push_back(back);
	}
}

// Runs on each change of the file, in two halves: under the lock it takes a new snapshot, swaps it
// with the old one and copies the registrations; without the lock it compares and calls back.
// Callbacks come in the order connection, active device, volume, focus.
static void _snd_state_changed(const char *, void *)
{
	snd_snapshot now;
	snd_snapshot before;
	std::vector<snd_volume_watch> volume_watches;
	std::vector<snd_connection_watch> connection_watches;
	std::vector<snd_focus_call> focus_calls;
	sound_manager_active_device_changed_cb active_cb;
	void *active_data;
	{
		std::lock_guard<std::recursive_mutex> g(snd_lock);
		/* Read under the lock: an acquire on another thread writes its
		 * holder keys one by one, and a file read between two of them
		 * would take the stream's own focus for a loss. */
		now = _snd_load();
		before = snd_seen;
		snd_seen = now;
		// Callbacks are called from copies, because one of them may add or remove a watch and so
		// change the original vector in the middle of the loop.
		volume_watches = snd_volume_watches;
		connection_watches = snd_connection_watches;
		active_cb = snd_active_cb;
		active_data = snd_active_data;
		_snd_focus_changes(now, &focus_calls);
	}

	/* Devices connected or disconnected, each seen in the state it has on
	 * its side of the change. */
	std::vector<std::pair<snd_device, bool>> conn;
	for (const snd_device &d : now.devices) {
		const snd_device *old = NULL;
		for (const snd_device &o : before.devices)
			if (o.id == d.id)
				old = &o;
		// A device that was not in the old snapshot counts as disconnected before, so a new
		// connected group is reported as a connection.
		bool was = old && old->connected;
		// When the device is now disconnected, old cannot be NULL: the two values differ only if
		// it was connected before.
		if (was != d.connected)
			conn.push_back({d.connected ? d : *old, d.connected});
	}
	// A device whose group has vanished from the file counts as disconnected, provided it was
	// connected before.
	for (const snd_device &o : before.devices) {
		bool still = false;
		for (const snd_device &d : now.devices)
			still = still || d.id == o.id;
		if (!still && o.connected)
			conn.push_back({o, false});
	}
	for (auto &c : conn) {
		// Lives for this round of the loop only; a callback must not keep the handle, nor the name
		// it gets through it.
		sound_device_s dev = {c.first};
		// The state bits are removed, so a jack that connects without becoming active still
		// reaches a watch registered for activated devices. A mask made of state bits alone
		// becomes 0 here and matches each device.
		for (const snd_connection_watch &w : connection_watches)
			if (_snd_device_matches(c.first, w.mask & ~(SOUND_DEVICE_STATE_ACTIVATED_MASK |
								     SOUND_DEVICE_STATE_DEACTIVATED_MASK)))
				w.cb(&dev, c.second, w.data);
	}

	// Compares routes and not ids: replacing one usb output by another raises nothing.
	if (active_cb && (_snd_out_route(before) != _snd_out_route(now) || _snd_in_route(before) != _snd_in_route(now)))
		active_cb(_snd_in_route(now), _snd_out_route(now), active_data);

	// The volumes compared are already limited by their maximum. Lowering max.media from 15 to 5
	// with the volume at 7 is therefore reported as a change to 5.
	for (int t = 0; t < SND_TYPE_COUNT; t++)
		if (before.volume[t] != now.volume[t])
			for (const snd_volume_watch &w : volume_watches)
				w.cb((sound_type_e)t, (unsigned)now.volume[t], w.data);

	// Looked up again before each call, since an earlier callback may have destroyed the stream. A
	// stream may also have been created without a callback.
	for (const snd_focus_call &c : focus_calls)
		if (_snd_stream_alive(c.stream_id) && c.stream->cb)
			c.stream->cb(c.stream, c.mask, c.state, (sound_stream_focus_change_reason_e)c.reason,
				     c.behaviour, NULL, c.stream->data);
}

/* ---- volume and older callbacks ---------------------------------------- */

int sound_manager_add_volume_changed_cb(sound_manager_volume_changed_cb callback, void *user_data, int *id)
{
	if (!callback || !id)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	// The watch comes first, so a failure leaves no registration behind.
	if (!_snd_watch_start())
		return SOUND_MANAGER_ERROR_INTERNAL;
	*id = snd_next_watch_id++;
	snd_volume_watches.push_back({*id, callback, user_data});
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_remove_volume_changed_cb(int id)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	for (size_t i = 0; i < snd_volume_watches.size(); i++) {
		if (snd_volume_watches[i].id == id) {
			snd_volume_watches.erase(snd_volume_watches.begin() + (long)i);
			// Must follow the removal, as it stops the watch only when the lists are empty.
			_snd_watch_stop_if_idle();
			return SOUND_MANAGER_ERROR_NONE;
		}
	}
	return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
}

/* The older single callback is one more watch, kept under its own id. */
static int snd_single_volume_watch;

int sound_manager_set_volume_changed_cb(sound_manager_volume_changed_cb callback, void *user_data)
{
	if (!callback)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	// The old registration goes before the new one is added, so there is at most one at a time.
	// The add and remove calls take the same lock again, which works because it is recursive.
	if (snd_single_volume_watch)
		sound_manager_remove_volume_changed_cb(snd_single_volume_watch);
	snd_single_volume_watch = 0;
	int id = 0;
	int r = sound_manager_add_volume_changed_cb(callback, user_data, &id);
	if (r == SOUND_MANAGER_ERROR_NONE)
		snd_single_volume_watch = id;
	return r;
}

// Succeeds also when nothing is set, so it can be called more than once.
int sound_manager_unset_volume_changed_cb(void)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (snd_single_volume_watch)
		sound_manager_remove_volume_changed_cb(snd_single_volume_watch);
	snd_single_volume_watch = 0;
	return SOUND_MANAGER_ERROR_NONE;
}
int sound_manager_unset_session_interrupted_cb(void) { return SOUND_MANAGER_ERROR_NONE; }
int sound_manager_unset_device_connected_cb(void) { return SOUND_MANAGER_ERROR_NONE; }

/* ---- devices ------------------------------------------------------------- */

int sound_manager_get_device_list(int device_mask, sound_device_list_h *list)
{
	if (!list || !device_mask)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	snd_snapshot s = _snd_load();
	sound_device_list_s *l = new sound_device_list_s();
	l->next = 0;
	for (const snd_device &d : s.devices)
		if (d.connected && _snd_device_matches(d, device_mask))
			l->devices.push_back({d});
	if (l->devices.empty()) {
		delete l;
		return SOUND_MANAGER_ERROR_NO_DATA;
	}
	*list = l;
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_get_current_device_list(int device_mask, sound_device_list_h *list)
{
	return sound_manager_get_device_list(device_mask, list);
}

// Hands out the devices one after another by advancing the list's own position; there is no way
// back to the start. The handle points into the list and ends with it.
int sound_manager_get_next_device(sound_device_list_h list, sound_device_h *device)
{
	if (!list || !device)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	if (list->next >= list->devices.size())
		return SOUND_MANAGER_ERROR_NO_DATA;
	*device = &list->devices[list->next++];
	return SOUND_MANAGER_ERROR_NONE;
}

// Ends the life of the list along with the device handles and name pointers obtained from it.
int sound_manager_free_device_list(sound_device_list_h list)
{
	if (!list)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	delete list;
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_get_device_type(sound_device_h device, sound_device_type_e *type)
{
	if (!device || !type)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	*type = device->d.type;
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_get_device_io_direction(sound_device_h device, sound_device_io_direction_e *direction)
{
	if (!device || !direction)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	*direction = device->d.direction;
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_get_device_id(sound_device_h device, int *id)
{
	if (!device || !id)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	*id = device->d.id;
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_get_device_name(sound_device_h device, char **name)
{
	if (!device || !name)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	*name = const_cast<char *>(device->d.name.c_str());
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_get_device_state(sound_device_h device, sound_device_state_e *state)
{
	if (!device || !state)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	*state = device->d.state;
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_add_device_connection_changed_cb(int device_mask, sound_device_connection_changed_cb callback,
						   void *user_data, int *id)
{
	if (!device_mask || !callback || !id)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_watch_start())
		return SOUND_MANAGER_ERROR_INTERNAL;
	*id = snd_next_watch_id++;
	// The mask is stored as given; the handler strips its state bits when it matches.
	snd_connection_watches.push_back({*id, device_mask, callback, user_data});
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_remove_device_connection_changed_cb(int id)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	for (size_t i = 0; i < snd_connection_watches.size(); i++) {
		if (snd_connection_watches[i].id == id) {
			snd_connection_watches.erase(snd_connection_watches.begin() + (long)i);
			_snd_watch_stop_if_idle();
			return SOUND_MANAGER_ERROR_NONE;
		}
	}
	return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
}

/* ---- routes -------------------------------------------------------------- */

int sound_manager_is_route_available(sound_route_e route, bool *is_available)
{
	if (!is_available)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	sound_device_type_e type;
	// Only these three output routes can be asked for; the others are refused as invalid, not
	// reported as unavailable.
	switch (route) {
	case SOUND_ROUTE_OUT_SPEAKER: type = SOUND_DEVICE_BUILTIN_SPEAKER; break;
	case SOUND_ROUTE_OUT_WIRED_ACCESSORY: type = SOUND_DEVICE_AUDIO_JACK; break;
	case SOUND_ROUTE_OUT_BLUETOOTH_A2DP: type = SOUND_DEVICE_BLUETOOTH_MEDIA; break;
	default: return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	}
	snd_snapshot s = _snd_load();
	*is_available = false;
	// The device must also be able to play: a jack limited to direction=in does not make the wired
	// route available.
	for (const snd_device &d : s.devices)
		if (d.connected && d.type == type && _snd_has_out(d))
			*is_available = true;
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_get_active_device(sound_device_in_e *in, sound_device_out_e *out)
{
	if (!in || !out)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	snd_snapshot s = _snd_load();
	// NO_DATA needs both sides to be missing. With only an output active the call succeeds and the
	// input is reported as 0.
	if (!s.active_out && !s.active_in)
		return SOUND_MANAGER_ERROR_NO_DATA;
	*in = _snd_in_route(s);
	*out = _snd_out_route(s);
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_set_active_device_changed_cb(sound_manager_active_device_changed_cb callback, void *user_data)
{
	if (!callback)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_watch_start())
		return SOUND_MANAGER_ERROR_INTERNAL;
	// There is a single slot, so a second registration replaces the first.
	snd_active_cb = callback;
	snd_active_data = user_data;
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_unset_active_device_changed_cb(void)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	// Cleared before the idle check, which would otherwise count this callback as still in use.
	snd_active_cb = NULL;
	snd_active_data = NULL;
	_snd_watch_stop_if_idle();
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_unset_available_route_changed_cb(void) { return SOUND_MANAGER_ERROR_NONE; }

/* ---- streams ------------------------------------------------------------- */

static bool _snd_stream_type_ok(sound_stream_type_e type)
{
	return ((int)type >= SOUND_STREAM_TYPE_MEDIA && (int)type <= SOUND_STREAM_TYPE_VOIP) ||
	       type == SOUND_STREAM_TYPE_MEDIA_EXTERNAL_ONLY || type == SOUND_STREAM_TYPE_MEDIA_STREAMING;
}

/* Lock held. */
static bool _snd_stream_known(sound_stream_info_h s)
{
	// Searches for the handle among the live streams without following it, so a handle of a
	// destroyed stream is refused and not read.
	return s && std::find(snd_streams.begin(), snd_streams.end(), s) != snd_streams.end();
}

int sound_manager_create_stream_information(sound_stream_type_e stream_type,
					    sound_stream_focus_state_changed_cb callback, void *user_data,
					    sound_stream_info_h *stream_info)
{
	if (!_snd_stream_type_ok(stream_type) || !stream_info)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	// Started before the allocation, so a failure has nothing to free. The stream needs the watch
	// to notice when its focus is taken.
	if (!_snd_watch_start())
		return SOUND_MANAGER_ERROR_INTERNAL;
	sound_stream_info_s *s = new sound_stream_info_s();
	s->id = snd_next_stream_id++;
	// The process id keeps owners of different processes apart and the stream id those of one
	// process: the first stream of process 4242 is "4242.1".
	s->owner = std::to_string((long)getpid()) + "." + std::to_string(s->id);
	s->type = stream_type;
	s->cb = callback;
	s->data = user_data;
	// Streams reacquire lost focus unless sound_manager_set_focus_reacquisition turns it off.
	s->reacquisition = true;
	for (int k = 0; k < SND_KINDS; k++) {
		s->holds[k] = false;
		s->waiting[k] = false;
		s->lost_reason[k] = 0;
	}
	snd_streams.push_back(s);
	*stream_info = s;
	return SOUND_MANAGER_ERROR_NONE;
}

/* Gives back the kinds of mask the stream holds; lock held. */
static void _snd_release(sound_stream_info_s *s, int mask)
{
	snd_snapshot now = _snd_load();
	for (int k = 0; k < SND_KINDS; k++) {
		if (!(mask & (1 << k)))
			continue;
		// Cleared even for a kind that is not held, so a stream that gives up its focus does not
		// get it back later.
		s->waiting[k] = false;
		if (!s->holds[k])
			continue;
		// Cleared before the key is removed, so the handler does not report a voluntary release as
		// a loss.
		s->holds[k] = false;
		// The file may already name another holder that the handler has not processed yet;
		// removing the key then would take the focus from that holder.
		if (now.holder[k].set && now.holder[k].owner == s->owner)
			tnhost_state_unset("sound", NULL, snd_holder_keys[k]);
	}
}

int sound_manager_destroy_stream_information(sound_stream_info_h stream_info)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_stream_known(stream_info))
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	// Release needs the stream's owner text, so it runs before the stream is taken off the list
	// and deleted. The idle check comes last, when this stream no longer counts.
	_snd_release(stream_info, SOUND_STREAM_FOCUS_FOR_BOTH);
	snd_streams.erase(std::find(snd_streams.begin(), snd_streams.end(), stream_info));
	delete stream_info;
	_snd_watch_stop_if_idle();
	return SOUND_MANAGER_ERROR_NONE;
}

static bool _snd_mask_ok(int mask)
{
	// Allows playback, recording or both, and so refuses an empty mask.
	return mask >= SOUND_STREAM_FOCUS_FOR_PLAYBACK && mask <= SOUND_STREAM_FOCUS_FOR_BOTH;
}

int sound_manager_acquire_focus(sound_stream_info_h stream_info, int focus_mask, int sound_behavior,
				const char *)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_stream_known(stream_info) || !_snd_mask_ok(focus_mask))
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	snd_snapshot now = _snd_load();
	// All requested kinds are checked before any is written, so a refusal for recording does not
	// leave playback taken.
	for (int k = 0; k < SND_KINDS; k++) {
		if (!(focus_mask & (1 << k)))
			continue;
		if (stream_info->holds[k])
			return SOUND_MANAGER_ERROR_INVALID_STATE;
		const snd_holder &h = now.holder[k];
		// Calls, ringtones, voip and emergency keep their focus against other streams; holders
		// with another reason are simply replaced. The previous owner learns of it through its own
		// watch.
		if (h.set && h.owner != stream_info->owner &&
		    (h.reason == SOUND_STREAM_FOCUS_CHANGED_BY_CALL || h.reason == SOUND_STREAM_FOCUS_CHANGED_BY_RINGTONE ||
		     h.reason == SOUND_STREAM_FOCUS_CHANGED_BY_VOIP || h.reason == SOUND_STREAM_FOCUS_CHANGED_BY_EMERGENCY))
			return SOUND_MANAGER_ERROR_POLICY;
	}
	std::string holder = _snd_holder_text(stream_info, sound_behavior);
	for (int k = 0; k < SND_KINDS; k++) {
		if (!(focus_mask & (1 << k)))
			continue;
		if (tnhost_state_set("sound", NULL, snd_holder_keys[k], holder.c_str()) != 0)
			return SOUND_MANAGER_ERROR_INTERNAL;
		// Set while the lock is still held, so the handler in this process sees the key and the
		// flag together.
		stream_info->holds[k] = true;
		stream_info->waiting[k] = false;
	}
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_release_focus(sound_stream_info_h stream_info, int focus_mask, int, const char *)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_stream_known(stream_info) || !_snd_mask_ok(focus_mask))
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	// Each requested kind must be held. Asking for both while holding only playback gives
	// INVALID_STATE and releases nothing.
	for (int k = 0; k < SND_KINDS; k++)
		if ((focus_mask & (1 << k)) && !stream_info->holds[k])
			return SOUND_MANAGER_ERROR_INVALID_STATE;
	_snd_release(stream_info, focus_mask);
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_get_focus_state(sound_stream_info_h stream_info, sound_stream_focus_state_e *state_for_playback,
				  sound_stream_focus_state_e *state_for_recording)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_stream_known(stream_info) || (!state_for_playback && !state_for_recording))
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	// Answers from the flags of the stream and not from the file, so a loss shows up here once the
	// handler has processed it. Either pointer may be NULL, but not both.
	if (state_for_playback)
		*state_for_playback = stream_info->holds[SND_PLAYBACK] ? SOUND_STREAM_FOCUS_STATE_ACQUIRED
								       : SOUND_STREAM_FOCUS_STATE_RELEASED;
	if (state_for_recording)
		*state_for_recording = stream_info->holds[SND_RECORDING] ? SOUND_STREAM_FOCUS_STATE_ACQUIRED
									 : SOUND_STREAM_FOCUS_STATE_RELEASED;
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_set_focus_reacquisition(sound_stream_info_h stream_info, bool enable)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_stream_known(stream_info))
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	// A wait already begun is not cancelled here; the handler looks at this setting when the focus
	// becomes free. Switching it off and on again before that moment keeps the wait.
	stream_info->reacquisition = enable;
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_get_focus_reacquisition(sound_stream_info_h stream_info, bool *enabled)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_stream_known(stream_info) || !enabled)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	*enabled = stream_info->reacquisition;
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_add_device_for_stream_routing(sound_stream_info_h stream_info, sound_device_h device)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_stream_known(stream_info) || !device)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	std::vector<int> &c = stream_info->chosen;
	if (std::find(c.begin(), c.end(), device->d.id) != c.end())
		return SOUND_MANAGER_ERROR_INVALID_STATE;
	// Stores the id and not the handle, so the choice outlives the device list it came from.
	c.push_back(device->d.id);
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_remove_device_for_stream_routing(sound_stream_info_h stream_info, sound_device_h device)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_stream_known(stream_info) || !device)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	std::vector<int> &c = stream_info->chosen;
	auto it = std::find(c.begin(), c.end(), device->d.id);
	if (it == c.end())
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	// Changes the choice only; the routing in force stays until the next apply.
	c.erase(it);
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_remove_all_devices_for_stream_routing(sound_stream_info_h stream_info)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_stream_known(stream_info))
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	stream_info->chosen.clear();
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_apply_stream_routing(sound_stream_info_h stream_info)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_stream_known(stream_info))
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	if (stream_info->chosen.empty())
		return SOUND_MANAGER_ERROR_INVALID_STATE;
	// A copy, so later additions and removals prepare the next routing without touching this one.
	stream_info->applied = stream_info->chosen;
	return SOUND_MANAGER_ERROR_NONE;
}

int sound_manager_is_stream_on_device(sound_stream_info_h stream_info, sound_device_h device, bool *is_on)
{
	std::lock_guard<std::recursive_mutex> g(snd_lock);
	if (!_snd_stream_known(stream_info) || !device || !is_on)
		return SOUND_MANAGER_ERROR_INVALID_PARAMETER;
	const std::vector<int> &a = stream_info->applied;
	// An applied routing decides by device id. A stream without one follows the policy, so only
	// the active output of the file counts as its device.
	if (!a.empty())
		*is_on = std::find(a.begin(), a.end(), device->d.id) != a.end();
	else
		*is_on = device->d.id == _snd_load().active_out;
	return SOUND_MANAGER_ERROR_NONE;
}
