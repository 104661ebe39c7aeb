/* The sound manager over state/sound.ini: devices and the activation
 * policy, focus passed between holders with reasons, and volumes, with the
 * state changed by hostctl in another process. */
#include <sound_manager.h>
#include <tnhost.h>

#include "hostctl_run.h"
#include "test_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks devices, focus and volumes while hostctl changes the sound state from another process.
// This helper reports a failing hostctl with its error text; its ASSERT leaves only the helper, so
// the calling test goes on. A device list is turned into one string, so a whole state is compared
// at once, and on_focus keeps the latest event plus a count to wait on. Callbacks come from the
// main loop, so a test must turn it before expecting one. The steps within a test build on the
// state left by the earlier ones.
void hostctl(const std::vector<std::string> &args)
{
	hostctl_result r = run_hostctl(args);
	ASSERT_EQ(r.code, 0) << r.err;
}

/* "<id>:<type>:<state>" of the devices matching mask, or "none". */
std::string devices(int mask)
{
	sound_device_list_h list = nullptr;
	// A query that fails, as it does when nothing matches, becomes "none" instead of an empty
	// string.
	if (sound_manager_get_device_list(mask, &list) != SOUND_MANAGER_ERROR_NONE)
		return "none";
	std::string out;
	sound_device_h d = nullptr;
	// The list keeps its own position; the first result other than NONE ends the walk.
	while (sound_manager_get_next_device(list, &d) == SOUND_MANAGER_ERROR_NONE) {
		int id = 0;
		sound_device_type_e type;
		sound_device_state_e state;
		sound_manager_get_device_id(d, &id);
		sound_manager_get_device_type(d, &type);
		sound_manager_get_device_state(d, &state);
		// "1:0:1 2:2:1" reads as device 1, type 0, activated, then device 2, type 2, activated, in
		// the order of the list.
		out += (out.empty() ? "" : " ") + std::to_string(id) + ":" + std::to_string(type) + ":" +
		       std::to_string(state);
	}
	sound_manager_free_device_list(list);
	return out;
}

// -1 marks a field that no event has filled yet.
struct FocusSeen {
	int calls = 0, mask = 0, state = -1, reason = -1, behaviour = -1;
};

// Later events overwrite earlier ones, so tests wait for the exact call count before they look at
// the other fields.
void on_focus(sound_stream_info_h, int mask, sound_stream_focus_state_e state,
	      sound_stream_focus_change_reason_e reason, int behaviour, const char *, void *data)
{
	FocusSeen *s = static_cast<FocusSeen *>(data);
	s->calls++;
	s->mask = mask;
	s->state = state;
	s->reason = reason;
	s->behaviour = behaviour;
}

} // namespace

TEST(SoundManager, DevicesFollowTheStateFile)
{
	tntest::TestRoot root;
	const int all = SOUND_DEVICE_ALL_MASK, out = SOUND_DEVICE_IO_DIRECTION_OUT_MASK,
		  on = SOUND_DEVICE_STATE_ACTIVATED_MASK;
	// The rows are cumulative, so their order matters. A command is either empty, for the
	// defaults, or has five parts, because the loop uses parts 2 to 4.
	struct Step {
		std::vector<std::string> cmd;
		const char *all_devices, *active_outputs;
		unsigned active_route;
	} steps[] = {
		{{}, "1:0:1 2:2:1", "1:0:1", SOUND_DEVICE_OUT_SPEAKER},
		{{"set", "sound", "device 3", "type", "jack"}, "1:0:0 2:2:0 3:3:1", "3:3:1", SOUND_DEVICE_OUT_WIRED_ACCESSORY},
		{{"set", "sound", "device 4", "type", "bluetooth"}, "1:0:0 2:2:0 3:3:1 4:4:1", "3:3:1 4:4:1",
		 SOUND_DEVICE_OUT_BT_A2DP},
		{{"set", "sound", "device 4", "state", "deactivated"}, "1:0:0 2:2:0 3:3:1 4:4:0", "3:3:1",
		 SOUND_DEVICE_OUT_WIRED_ACCESSORY},
		{{"set", "sound", "device 3", "connected", "false"}, "1:0:1 2:2:1 4:4:0", "1:0:1", SOUND_DEVICE_OUT_SPEAKER},
		{{"set", "sound", "device 9", "type", "radio"}, "1:0:1 2:2:1 4:4:0", "1:0:1", SOUND_DEVICE_OUT_SPEAKER},
	};
	// Plugging in the jack deactivates both built-in devices. Bluetooth then joins it, both stay
	// activated and the route goes to bluetooth; deactivating bluetooth returns the route to the
	// jack. Once the jack is gone the built-in ones are activated again, although device 4 is
	// still connected.
	for (const Step &s : steps) {
		/* hostctl refuses an unknown type; a hand-edited file may hold one. */
		if (!s.cmd.empty() && s.cmd[4] == "radio")
			ASSERT_EQ(tnhost_state_set("sound", s.cmd[2].c_str(), s.cmd[3].c_str(), s.cmd[4].c_str()), 0);
		else if (!s.cmd.empty())
			hostctl(s.cmd);
		std::string what = s.cmd.empty() ? "defaults" : s.cmd[2] + " " + s.cmd[3] + "=" + s.cmd[4];
		EXPECT_EQ(devices(all), s.all_devices) << what;
		EXPECT_EQ(devices(out | on), s.active_outputs) << what;
		sound_device_in_e in;
		sound_device_out_e o;
		ASSERT_EQ(sound_manager_get_active_device(&in, &o), SOUND_MANAGER_ERROR_NONE);
		EXPECT_EQ((unsigned)o, s.active_route) << what;
	}
	EXPECT_TRUE(root.log_has("[device 9]: no known type: ignored"));
	bool avail = true;
	EXPECT_EQ(sound_manager_is_route_available(SOUND_ROUTE_OUT_BLUETOOTH_A2DP, &avail), SOUND_MANAGER_ERROR_NONE);
	EXPECT_TRUE(avail) << "connected, even when not activated";
	// avail is still true from the query before, so false must really be written.
	EXPECT_EQ(sound_manager_is_route_available(SOUND_ROUTE_OUT_WIRED_ACCESSORY, &avail), SOUND_MANAGER_ERROR_NONE);
	EXPECT_FALSE(avail);
	hostctl({"set", "sound", "device 1", "connected", "false"});
	hostctl({"set", "sound", "device 2", "connected", "false"});
	// Only device 4 is left, and it is deactivated, so no output matches both masks.
	EXPECT_EQ(devices(out | on), "none");
}

TEST(SoundManager, FocusPassesBetweenHoldersWithReasons)
{
	tntest::TestRoot root;
	FocusSeen a_seen, b_seen;
	sound_stream_info_h a = nullptr, b = nullptr;
	ASSERT_EQ(sound_manager_create_stream_information(SOUND_STREAM_TYPE_MEDIA_STREAMING, on_focus, &a_seen, &a), 0);
	ASSERT_EQ(sound_manager_create_stream_information(SOUND_STREAM_TYPE_NOTIFICATION, on_focus, &b_seen, &b), 0);
	sound_type_e type;
	// Nobody holds the focus yet, so there is no current type.
	EXPECT_EQ(sound_manager_get_current_sound_type(&type), SOUND_MANAGER_ERROR_NO_PLAYING_SOUND);

	// Takes both parts, so the later loss of playback alone shows that playback and recording move
	// separately.
	ASSERT_EQ(sound_manager_acquire_focus(a, SOUND_STREAM_FOCUS_FOR_BOTH, SOUND_BEHAVIOR_NONE, nullptr), 0);
	// Asking again for a part already held is refused.
	EXPECT_EQ(sound_manager_acquire_focus(a, SOUND_STREAM_FOCUS_FOR_PLAYBACK, SOUND_BEHAVIOR_NONE, nullptr),
		  SOUND_MANAGER_ERROR_INVALID_STATE);
	EXPECT_EQ(sound_manager_get_current_sound_type(&type), SOUND_MANAGER_ERROR_NONE);
	EXPECT_EQ(type, SOUND_TYPE_MEDIA);

	/* Another stream takes the playback focus: a loses it, by notification. */
	ASSERT_EQ(sound_manager_acquire_focus(b, SOUND_STREAM_FOCUS_FOR_PLAYBACK, SOUND_BEHAVIOR_FADING, nullptr), 0);
	ASSERT_TRUE(tntest::run_until([&] { return a_seen.calls == 1; }));
	EXPECT_EQ(a_seen.mask, SOUND_STREAM_FOCUS_FOR_PLAYBACK);
	EXPECT_EQ(a_seen.state, SOUND_STREAM_FOCUS_STATE_RELEASED);
	EXPECT_EQ(a_seen.reason, SOUND_STREAM_FOCUS_CHANGED_BY_NOTIFICATION);
	// The behaviour is the one b passed when it took the focus, handed on to the stream that lost
	// it.
	EXPECT_EQ(a_seen.behaviour, SOUND_BEHAVIOR_FADING);
	sound_stream_focus_state_e pb, rec;
	ASSERT_EQ(sound_manager_get_focus_state(a, &pb, &rec), 0);
	EXPECT_EQ(pb, SOUND_STREAM_FOCUS_STATE_RELEASED);
	EXPECT_EQ(rec, SOUND_STREAM_FOCUS_STATE_ACQUIRED);
	EXPECT_EQ(b_seen.calls, 0) << "no callback for a stream's own acquire";

	/* b gives it back: a (reacquisition on) takes it again. */
	ASSERT_EQ(sound_manager_release_focus(b, SOUND_STREAM_FOCUS_FOR_PLAYBACK, SOUND_BEHAVIOR_NONE, nullptr), 0);
	ASSERT_TRUE(tntest::run_until([&] { return a_seen.calls == 2; }));
	EXPECT_EQ(a_seen.state, SOUND_STREAM_FOCUS_STATE_ACQUIRED);
	EXPECT_EQ(a_seen.reason, SOUND_STREAM_FOCUS_CHANGED_BY_NOTIFICATION);
	ASSERT_EQ(sound_manager_get_focus_state(a, &pb, nullptr), 0);
	EXPECT_EQ(pb, SOUND_STREAM_FOCUS_STATE_ACQUIRED);

	/* A call from outside wins, refuses newcomers, and leaves a waiting. */
	ASSERT_EQ(sound_manager_set_focus_reacquisition(a, false), 0);
	hostctl({"set", "sound.focus.playback", "call"});
	ASSERT_TRUE(tntest::run_until([&] { return a_seen.calls == 3; }));
	EXPECT_EQ(a_seen.reason, SOUND_STREAM_FOCUS_CHANGED_BY_CALL);
	// While the call holds the focus, a newcomer gets an error at once and is not queued.
	EXPECT_EQ(sound_manager_acquire_focus(b, SOUND_STREAM_FOCUS_FOR_PLAYBACK, SOUND_BEHAVIOR_NONE, nullptr),
		  SOUND_MANAGER_ERROR_POLICY);
	EXPECT_EQ(sound_manager_get_current_sound_type(&type), SOUND_MANAGER_ERROR_NONE);
	EXPECT_EQ(type, SOUND_TYPE_CALL);
	hostctl({"unset", "sound.focus.playback"});
	// Lets an unwanted reacquisition show itself before the count is checked.
	tntest::run_for(200);
	EXPECT_EQ(a_seen.calls, 3) << "reacquisition was off";

	EXPECT_EQ(sound_manager_destroy_stream_information(a), 0);
	EXPECT_EQ(sound_manager_destroy_stream_information(b), 0);
	// Stream a has held recording since its first acquire and never released it, so a missing key
	// here is the work of the destroy.
	char *rec_holder = tnhost_state_get("sound", nullptr, "focus.recording");
	EXPECT_EQ(rec_holder, nullptr) << "destroying gives the focus back";
	free(rec_holder);
}

TEST(SoundManager, VolumesAndTheirCallbacks)
{
	tntest::TestRoot root;
	int v = -1, max = -1;
	EXPECT_EQ(sound_manager_get_volume(SOUND_TYPE_MEDIA, &v), 0);
	EXPECT_EQ(v, 7);
	EXPECT_EQ(sound_manager_get_max_volume(SOUND_TYPE_MEDIA, &max), 0);
	EXPECT_EQ(max, 15);
	std::vector<std::pair<int, unsigned>> changes;
	int id = 0;
	// The lambda captures nothing, so it converts to a plain C callback; the vector travels
	// through data.
	ASSERT_EQ(sound_manager_add_volume_changed_cb(
			  [](sound_type_e type, unsigned int volume, void *data) {
				  static_cast<std::vector<std::pair<int, unsigned>> *>(data)->push_back({type, volume});
			  },
			  &changes, &id),
		  0);
	// The limit goes up first, since 18 is above the default 15. It raises no volume event: the
	// first change seen is the 18.
	hostctl({"set", "sound.max.media", "20"});
	hostctl({"set", "sound.volume.media", "18"});
	ASSERT_TRUE(tntest::run_until([&] { return !changes.empty(); }));
	EXPECT_EQ(changes[0], std::make_pair((int)SOUND_TYPE_MEDIA, 18u));
	// The new limit of 20 is for media only, so 16 is still too high for alarm.
	EXPECT_EQ(sound_manager_set_volume(SOUND_TYPE_ALARM, 16), SOUND_MANAGER_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(sound_manager_set_volume(SOUND_TYPE_ALARM, 2), 0);
	// A set from this process is reported as well, while the refused 16 adds no entry.
	ASSERT_TRUE(tntest::run_until([&] { return changes.size() == 2; }));
	EXPECT_EQ(changes[1], std::make_pair((int)SOUND_TYPE_ALARM, 2u));
	EXPECT_EQ(sound_manager_remove_volume_changed_cb(id), 0);
	// An id is good for one removal.
	EXPECT_EQ(sound_manager_remove_volume_changed_cb(id), SOUND_MANAGER_ERROR_INVALID_PARAMETER);
}
