/* The media stream wrapper driven by another process: hostctl changes
 * state/sound.ini as a call, an alarm or a headset would, and the wrapper's
 * callbacks follow on the main loop. */
#include <sound_manager.h>
#include <tqc-sound.h>
#include <tunelox-sound-manager.h>

#include "hostctl_run.h"
#include "test_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the media stream wrapper from outside and checks which callbacks arrive, in what order
// and with what values. The callbacks add to the one global record below, and the fixture clears
// it before each test. A test registers its callbacks, changes the sound state with hostctl, then
// runs the main loop until the record has grown, since a change is seen only once the loop runs.
// Where nothing should happen, it runs the loop for a fixed time or waits for a log line instead.
struct Seen {
	std::vector<std::pair<int, int>> focus;  /* (flag, reason) */
	std::vector<int> routes;                 /* active-device callback */
	std::vector<int> volumes;
	int lost_device = 0;
} seen;

// The flag is 0 when playback focus is lost and 1 when it comes back. The data pointer has to be
// the one given when the stream was created.
void on_focus(int focus, int reason, void *data)
{
	EXPECT_EQ(data, &seen);
	seen.focus.push_back({focus, reason});
}

void on_route(int route, int unused)
{
	EXPECT_EQ(unused, 0);
	seen.routes.push_back(route);
}

void on_volume(int volume)
{
	seen.volumes.push_back(volume);
}

void on_lost_device(void *data)
{
	EXPECT_EQ(data, &seen);
	seen.lost_device++;
}

// The assertion leaves only this helper, so after a failed command the test itself goes on and
// fails at its next wait.
void hostctl(const std::vector<std::string> &args)
{
	hostctl_result r = run_hostctl(args);
	ASSERT_EQ(r.code, 0) << r.err;
}

// The root is a member, so it is ready before SetUp and still there during TearDown, while the
// wrapper's callbacks are being removed.
class Sound : public ::testing::Test {
protected:
	tntest::TestRoot root{"com.tunelox.w-tunelox.server"};
	void SetUp() override { seen = Seen(); }
	void TearDown() override
	{
		// The wrapper keeps its registrations and its stream for the whole process: a second
		// create gives -1. Whatever a test leaves behind must go, or the next one could not start
		// afresh.
		tunelox_sound_manager_remove_device_connection_changed_cb();
		tunelox_sound_manager_unset_active_device_change_cb();
		if (tunelox_sound_manager_get_stream_infomation())
			tunelox_sound_manager_destroy_stream_information();
	}
};

} // namespace

TEST_F(Sound, FocusLostAndRegainedWithTheReason)
{
	ASSERT_EQ(tunelox_sound_manager_create_stream_information(on_focus, &seen), 0);
	ASSERT_EQ(tunelox_sound_manager_acquire_focus(SOUND_BEHAVIOR_NONE), 0);
	EXPECT_EQ(tunelox_sound_manager_acquire_focus(SOUND_BEHAVIOR_NONE), 0);
	size_t acquires = 0;
	// Stepping one past each hit lets the search move on; without it the same line would be found
	// forever.
	for (size_t at = 0; (at = root.log().find("Acquire focus[0x3]", at)) != std::string::npos; at++)
		acquires++;
	EXPECT_EQ(acquires, 1u) << "the second call finds playback focus held";
	EXPECT_FALSE(tunelox_sound_manager_is_call_policy_error()) << "media holds the sound";

	/* A call takes the focus, then ends. */
	hostctl({"set", "sound.focus.playback", "call"});
	ASSERT_TRUE(tntest::run_until([] { return seen.focus.size() == 1; }));
	// The reason is cast to int so that both pairs have the same type.
	EXPECT_EQ(seen.focus[0], std::make_pair(0, (int)SOUND_STREAM_FOCUS_CHANGED_BY_CALL));
	EXPECT_TRUE(tunelox_sound_manager_is_call_policy_error());
	hostctl({"unset", "sound.focus.playback"});
	ASSERT_TRUE(tntest::run_until([] { return seen.focus.size() == 2; }));
	// The reason given on regaining focus is still the call, that is, what had taken it.
	EXPECT_EQ(seen.focus[1], std::make_pair(1, (int)SOUND_STREAM_FOCUS_CHANGED_BY_CALL));
	EXPECT_FALSE(tunelox_sound_manager_is_call_policy_error());

	/* An alarm that asks not to resume: lost, and not given back. */
	hostctl({"set", "sound.focus.playback", "alarm/no-resume"});
	ASSERT_TRUE(tntest::run_until([] { return seen.focus.size() == 3; }));
	EXPECT_EQ(seen.focus[2], std::make_pair(0, (int)SOUND_STREAM_FOCUS_CHANGED_BY_ALARM));
	hostctl({"unset", "sound.focus.playback"});
	// A callback that must not come cannot be waited for, so the loop runs for a while and the
	// count has to stay at 3.
	tntest::run_for(300);
	EXPECT_EQ(seen.focus.size(), 3u);

	/* Releasing gives back what is still held (the recording focus). */
	EXPECT_EQ(tunelox_sound_manager_release_focus(SOUND_BEHAVIOR_NONE), 0);
	// Reading a key that is no longer set makes hostctl fail, so a non-zero code means the
	// recording focus was given back.
	hostctl_result r = run_hostctl({"get", "sound.focus.recording"});
	EXPECT_NE(r.code, 0) << r.out;
}

TEST_F(Sound, HeadsetConnectAndDisconnectMoveTheRoute)
{
	ASSERT_EQ(tunelox_sound_manager_set_active_device_changed_cb(on_route), 0);
	tunelox_sound_manager_add_device_connection_changed_cb(on_lost_device, &seen);
	ASSERT_EQ(tunelox_sound_manager_create_stream_information(on_focus, &seen), 0);
	ASSERT_EQ(seen.routes, std::vector<int>({TUNELOX_SOUND_ROUTE_SPEAKER}));
	// With a stream in place, a route to a headset that is not connected is refused, and the route
	// callback stays silent.
	EXPECT_EQ(tunelox_sound_manager_set_active_route(SOUND_DEVICE_BLUETOOTH_MEDIA), -22);
	EXPECT_EQ(seen.routes.size(), 1u) << "no callback without a headset";
	ASSERT_EQ(tunelox_sound_manager_add_device_connection_cb(&seen), 0);
	EXPECT_EQ(tunelox_sound_manager_add_device_connection_cb(&seen), -1);

	// The return value tells whether there is any output; the flag tells whether it is the
	// headset.
	bool bt = false;
	EXPECT_TRUE(tqc_sound_check_speaker_available(&bt));
	EXPECT_FALSE(bt);

	hostctl({"set", "sound", "device 3", "type", "bluetooth"});
	ASSERT_TRUE(tntest::run_until([] { return seen.routes.size() == 2; }));
	EXPECT_EQ(seen.routes[1], TUNELOX_SOUND_ROUTE_BLUETOOTH);
	int route = -1;
	EXPECT_EQ(tunelox_sound_manager_get_active_route(&route), 0);
	EXPECT_EQ(route, TUNELOX_SOUND_ROUTE_BLUETOOTH);
	EXPECT_TRUE(tqc_sound_check_speaker_available(&bt));
	EXPECT_TRUE(bt) << "only the headset is active";

	hostctl({"set", "sound", "device 3", "connected", "false"});
	ASSERT_TRUE(tntest::run_until([] { return seen.routes.size() == 3; }));
	EXPECT_EQ(seen.routes[2], TUNELOX_SOUND_ROUTE_SPEAKER);
	// Losing the headset in use does two things: the route falls back to the speaker and the
	// device callback runs once.
	EXPECT_EQ(seen.lost_device, 1);

	/* Already on the speaker: a headset going away changes nothing. */
	tunelox_sound_manager_remove_device_connection_changed_cb();
	// The headset returns while no connection callback is registered, so the route stays on the
	// speaker. The loop must run before registering again, or the new callback could see this
	// connect and move the route.
	hostctl({"set", "sound", "device 3", "connected", "true"});
	tntest::run_for(200);
	ASSERT_EQ(tunelox_sound_manager_add_device_connection_cb(&seen), 0);
	hostctl({"set", "sound", "device 3", "connected", "false"});
	ASSERT_TRUE(root.wait_log("current mode has been speaker mode, ignore event"));
	EXPECT_EQ(seen.routes.size(), 3u);
	EXPECT_EQ(seen.lost_device, 1);

	/* No output at all. */
	hostctl({"set", "sound", "device 1", "connected", "false"});
	bt = false;
	EXPECT_FALSE(tqc_sound_check_speaker_available(&bt));
}

TEST_F(Sound, StreamFollowsAHeadsetThatIsAlreadyActive)
{
	// The headset is there before the stream, so no connect event can move the stream later;
	// creating it has to pick the right device by itself.
	hostctl({"set", "sound", "device 5", "type", "bluetooth"});
	ASSERT_EQ(tunelox_sound_manager_create_stream_information(on_focus, &seen), 0);
	EXPECT_EQ(tunelox_sound_manager_create_stream_information(on_focus, &seen), -1);
	EXPECT_TRUE(root.log_has("already created"));

	sound_device_list_h list = nullptr;
	ASSERT_EQ(sound_manager_get_device_list(SOUND_DEVICE_IO_DIRECTION_OUT_MASK, &list), SOUND_MANAGER_ERROR_NONE);
	sound_device_h dev = nullptr;
	// -1 means the device never turned up in the list, which keeps that case apart from 0, listed
	// but not playing the stream.
	int on_headset = -1, on_speaker = -1;
	while (sound_manager_get_next_device(list, &dev) == SOUND_MANAGER_ERROR_NONE) {
		sound_device_type_e type;
		bool on = false;
		sound_manager_get_device_type(dev, &type);
		sound_manager_is_stream_on_device(tunelox_sound_manager_get_stream_infomation(), dev, &on);
		if (type == SOUND_DEVICE_BLUETOOTH_MEDIA)
			on_headset = on;
		if (type == SOUND_DEVICE_BUILTIN_SPEAKER)
			on_speaker = on;
	}
	// Comes after the loop, because the device handles belong to the list.
	sound_manager_free_device_list(list);
	EXPECT_EQ(on_headset, 1);
	EXPECT_EQ(on_speaker, 0);
}

TEST_F(Sound, MediaVolumeChangesReachTheCallback)
{
	ASSERT_EQ(tunelox_sound_manager_set_volume_changed_cb(on_volume), 0);
	EXPECT_EQ(tunelox_sound_manager_set_volume_changed_cb(on_volume), -1);
	// The alarm change goes first, so if it reached the callback the record would hold 3 ahead of
	// 11.
	hostctl({"set", "sound.volume.alarm", "3"});
	hostctl({"set", "sound.volume.media", "11"});
	ASSERT_TRUE(tntest::run_until([] { return !seen.volumes.empty(); }));
	EXPECT_EQ(seen.volumes, std::vector<int>({11})) << "media only";
	int v = -1;
	EXPECT_EQ(tunelox_sound_manager_get_volume(&v), 0);
	EXPECT_EQ(v, 11);

	EXPECT_EQ(tunelox_sound_manager_set_volume_with_safety(5), 0);
	// Changes made through the wrapper itself are reported too, not only those from another
	// process.
	ASSERT_TRUE(tntest::run_until([] { return seen.volumes.size() == 2; }));
	EXPECT_EQ(seen.volumes[1], 5);
	EXPECT_NE(tunelox_sound_manager_set_volume_with_safety(16), 0) << "above the maximum of 15";

	EXPECT_EQ(tunelox_sound_manager_unset_volume_changed_cb(), 0);
	hostctl({"set", "sound.volume.media", "9"});
	tntest::run_for(200);
	EXPECT_EQ(seen.volumes.size(), 2u);
	EXPECT_EQ(tunelox_sound_manager_set_volume_changed_cb(on_volume), 0) << "free to register again";
	// TearDown does not remove the volume callback, so the test has to do it itself.
	tunelox_sound_manager_unset_volume_changed_cb();
}

TEST_F(Sound, WithoutAStreamFocusIsANoOpAndRoutesOnlyInform)
{
	EXPECT_EQ(tunelox_sound_manager_acquire_focus(SOUND_BEHAVIOR_NONE), 0);
	EXPECT_EQ(tunelox_sound_manager_release_focus(SOUND_BEHAVIOR_NONE), 0);
	ASSERT_EQ(tunelox_sound_manager_set_active_device_changed_cb(on_route), 0);
	// The same call gives -22 when a stream exists and no headset is connected. Without a stream
	// there is nothing to move, so it succeeds and just reports the route.
	EXPECT_EQ(tunelox_sound_manager_set_active_route(SOUND_DEVICE_BLUETOOTH_MEDIA), 0);
	EXPECT_EQ(seen.routes, std::vector<int>({TUNELOX_SOUND_ROUTE_BLUETOOTH}));
	// Starts as true so that the check below proves the call writes false even when it fails.
	bool avail = true;
	EXPECT_EQ(tunelox_sound_manager_is_route_available(7, &avail), -1);
	EXPECT_FALSE(avail);
	EXPECT_TRUE(root.log_has("not supported yet!!!"));
	/* Nothing plays: the platform cannot tell, which counts as a call. */
	EXPECT_TRUE(tunelox_sound_manager_is_call_policy_error());
}
