/* The AVRCP target and media-key modules in-process, over the host
 * layer's Bluetooth and media keys: what they send (run/avrcp.jsonl,
 * run/media-key.jsonl) and what reaches their callbacks. The notifiers the
 * running service never calls (repeat, shuffle, position) and the
 * headset's mode changes, which the service does not follow, are only
 * reachable here. */
#include <Ecore.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tnhost.h>
#include <tnhost_headset.h>
#include <tqc-client-wire.h>

#include <string>
#include <vector>

#include "test_root.h"
#include "tn-media-key.h"
#include "tns-avrcp.h"

/* Thread creation cannot be made to fail from outside: while set, the
 * platform worker thread cannot be started. */
static bool fail_thread_start;

extern "C" Ecore_Thread *ecore_thread_feedback_run(Ecore_Thread_Cb func_heavy, Ecore_Thread_Notify_Cb func_notify,
						   Ecore_Thread_Cb func_end, Ecore_Thread_Cb func_cancel,
						   const void *data, Eina_Bool try_no_queue)
{
	typedef Ecore_Thread *(*real_t)(Ecore_Thread_Cb, Ecore_Thread_Notify_Cb, Ecore_Thread_Cb, Ecore_Thread_Cb,
					const void *, Eina_Bool);
	static real_t real = (real_t)dlsym(RTLD_NEXT, "ecore_thread_feedback_run");
	if (fail_thread_start)
		return NULL;
	return real(func_heavy, func_notify, func_end, func_cancel, data, try_no_queue);
}

namespace {

const char *kService = TQC_SERVICE_APP_ID;

struct Avrcp : ::testing::Test {
	tntest::TestRoot root{kService};

	void TearDown() override { tns_avrcp_stop(); }

	/* The notifications of call sent so far, by value. */
	std::vector<int> sent(const std::string &call) const
	{
		std::vector<int> out;
		for (const std::string &l : root.records("avrcp.jsonl")) {
			if (l.find("\"call\": \"" + call + "\"") == std::string::npos)
				continue;
			size_t v = l.find("\"value\": ");
			out.push_back(v == std::string::npos ? -1 : atoi(l.c_str() + v + 9));
		}
		return out;
	}
	bool wait_sent(const std::string &call, size_t n) const
	{
		return tntest::run_until([&] { return sent(call).size() >= n; });
	}
	/* Started, and its worker past its set-up: the worker sets the
	 * mode-change callbacks after the target (whose holder a headset
	 * change is sent to) and before it sends any notification. */
	void start_and_wait_for_the_worker()
	{
		ASSERT_EQ(0, tns_avrcp_start());
		size_t before = sent("notify_repeat_mode").size();
		ASSERT_EQ(0, tns_avrcp_noti_repeat_mode(0));
		ASSERT_TRUE(wait_sent("notify_repeat_mode", before + 1));
		ASSERT_FALSE(_tnhost_holder_of("avrcp.target").empty());
	}
};

/* Every service value and the AVRCP value it goes out as; each sent and
 * seen before the next, so none is folded into another. */
TEST_F(Avrcp, ValuesSentWithThePlatformMapping)
{
	EXPECT_EQ(-1, tns_avrcp_stop()) << "stop before any start";
	ASSERT_EQ(0, tns_avrcp_start());
	ASSERT_TRUE(wait_sent("target_initialize", 1));

	struct Row {
		const char *what;
		int (*send)(int);
		const char *call;
		int value, expected;
	} rows[] = {
		{"repeat off", tns_avrcp_noti_repeat_mode, "notify_repeat_mode", 0, 1},
		{"repeat all", tns_avrcp_noti_repeat_mode, "notify_repeat_mode", 1, 3},
		{"repeat one", tns_avrcp_noti_repeat_mode, "notify_repeat_mode", 2, 2},
		{"repeat unknown", tns_avrcp_noti_repeat_mode, "notify_repeat_mode", 5, 0},
		{"shuffle off", tns_avrcp_noti_shuffle_mode, "notify_shuffle_mode", 0, 1},
		{"shuffle on", tns_avrcp_noti_shuffle_mode, "notify_shuffle_mode", 1, 2},
		{"shuffle unknown", tns_avrcp_noti_shuffle_mode, "notify_shuffle_mode", 5, 0},
		{"position", tns_avrcp_noti_track_position, "notify_position", 61000, 61000},
		{"playing", [](int s) { return tns_avrcp_noti_player_state(s, 0); }, "notify_player_state", 1, 1},
		{"paused", [](int s) { return tns_avrcp_noti_player_state(s, 0); }, "notify_player_state", 2, 2},
		{"forward seek", [](int s) { return tns_avrcp_noti_player_state(s, 0); }, "notify_player_state", 3, 3},
		{"rewind seek", [](int s) { return tns_avrcp_noti_player_state(s, 0); }, "notify_player_state", 4, 4},
		{"unknown state", [](int s) { return tns_avrcp_noti_player_state(s, 0); }, "notify_player_state", 7, 0},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		size_t before = sent(row.call).size();
		ASSERT_EQ(0, row.send(row.value));
		ASSERT_TRUE(wait_sent(row.call, before + 1));
		EXPECT_EQ(row.expected, sent(row.call).back());
	}
	for (const std::string &l : root.records("avrcp.jsonl"))
		EXPECT_NE(std::string::npos, l.find("\"result\": 0")) << l;

	/* The same state again sends nothing; stop gives Bluetooth up. */
	size_t states = sent("notify_player_state").size();
	EXPECT_EQ(0, tns_avrcp_noti_player_state(7, 0));
	EXPECT_EQ(0, tns_avrcp_stop());
	EXPECT_EQ(-1, tns_avrcp_stop());
	EXPECT_EQ(states, sent("notify_player_state").size());
	EXPECT_EQ(1u, sent("target_deinitialize").size());
	EXPECT_TRUE(root.log_has("Thread canceled"));
	EXPECT_TRUE(root.log_has("avrcp thread ended"));
}

/* A failing Bluetooth call is logged with its name and the worker goes on
 * with the next notification. */
TEST_F(Avrcp, FailedNotificationLoggedAndDropped)
{
	tnhost_state_set("avrcp", NULL, "fail.bt_avrcp_target_notify_player_state", "-5");
	ASSERT_EQ(0, tns_avrcp_noti_player_state(1, 0));
	ASSERT_TRUE(root.wait_log("bt_avrcp_target_notify_player_state() .. [-5]"));
	tnhost_state_unset("avrcp", NULL, "fail.bt_avrcp_target_notify_player_state");
	ASSERT_EQ(0, tns_avrcp_noti_repeat_mode(1));
	ASSERT_TRUE(wait_sent("notify_repeat_mode", 1));
	EXPECT_EQ(3, sent("notify_repeat_mode").back());
}

/* A state that could not be queued (no worker) is not remembered: the
 * same state later is still sent. */
TEST_F(Avrcp, StateNotRememberedWhenTheWorkerCannotStart)
{
	fail_thread_start = true;
	EXPECT_EQ(1, tns_avrcp_noti_player_state(1, 0));
	fail_thread_start = false;
	EXPECT_TRUE(root.log_has("INVALID PARM RETURN VAL: 0x1"));
	EXPECT_EQ(-1, tns_avrcp_stop());
	ASSERT_EQ(0, tns_avrcp_noti_player_state(1, 0));
	ASSERT_TRUE(wait_sent("notify_player_state", 1));
	EXPECT_EQ(std::vector<int>{1}, sent("notify_player_state"));
}

struct ModeChanges {
	std::vector<std::string> seen;
	bool off_main = false;
};

void on_connection(bool connected, const char *address, void *data)
{
	ModeChanges *m = static_cast<ModeChanges *>(data);
	m->off_main = m->off_main || !eina_main_loop_is();
	m->seen.push_back(std::string("connection ") + (connected ? "1 " : "0 ") + (address ? address : "(null)"));
}

void on_shuffle(bool on, void *data)
{
	ModeChanges *m = static_cast<ModeChanges *>(data);
	m->off_main = m->off_main || !eina_main_loop_is();
	m->seen.push_back(std::string("shuffle ") + (on ? "1" : "0"));
}

void on_repeat(int mode, void *data)
{
	ModeChanges *m = static_cast<ModeChanges *>(data);
	m->off_main = m->off_main || !eina_main_loop_is();
	m->seen.push_back("repeat " + std::to_string(mode));
}

void on_equalizer(bool on, void *data)
{
	ModeChanges *m = static_cast<ModeChanges *>(data);
	m->off_main = m->off_main || !eina_main_loop_is();
	m->seen.push_back(std::string("equalizer ") + (on ? "1" : "0"));
}

/* The headset's changes, injected as hostctl does, reach the mode-change
 * callbacks on the main loop with the service's values. */
TEST_F(Avrcp, HeadsetChangesReachTheCallbacksOnTheMainLoop)
{
	ModeChanges m;
	ASSERT_EQ(0, tns_avrcp_set_mode_change_cb(on_connection, on_shuffle, on_repeat, on_equalizer, &m));
	ASSERT_NO_FATAL_FAILURE(start_and_wait_for_the_worker());

	struct Row {
		const char *event;
		int value;
		const char *address;
		const char *expected;
	} rows[] = {
		{"connection", 1, "AA:BB:CC:DD:EE:FF", "connection 1 AA:BB:CC:DD:EE:FF"},
		{"connection", 0, "AA:BB:CC:DD:EE:FF", "connection 0 AA:BB:CC:DD:EE:FF"},
		{"repeat", 1, NULL, "repeat 0"},
		{"repeat", 2, NULL, "repeat 2"},
		{"repeat", 3, NULL, "repeat 1"},
		{"repeat", 4, NULL, "repeat 1"},
		{"shuffle", 1, NULL, "shuffle 0"},
		{"shuffle", 2, NULL, "shuffle 1"},
		{"shuffle", 3, NULL, "shuffle 1"},
		{"equalizer", 1, NULL, "equalizer 0"},
		{"equalizer", 2, NULL, "equalizer 1"},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.event) + " " + std::to_string(row.value));
		size_t before = m.seen.size();
		ASSERT_EQ(0, tnhost_avrcp_send(row.event, row.value, row.address));
		ASSERT_TRUE(tntest::run_until([&] { return m.seen.size() > before; }));
		EXPECT_EQ(row.expected, m.seen.back());
	}
	EXPECT_FALSE(m.off_main);

	/* Stopped: the callbacks are gone, the target too. */
	ASSERT_EQ(0, tns_avrcp_stop());
	EXPECT_EQ(-ESRCH, tnhost_avrcp_send("shuffle", 2, NULL));
}

/* Without callbacks a change is dropped on the main loop. */
TEST_F(Avrcp, HeadsetChangeWithoutCallbacksDropped)
{
	ASSERT_NO_FATAL_FAILURE(start_and_wait_for_the_worker());
	ASSERT_EQ(0, tnhost_avrcp_send("shuffle", 2, NULL));
	EXPECT_TRUE(root.wait_log("avrcp event [1] dropped: no mode-change callback"));
}

/* ---- media keys ---------------------------------------------------------------- */

std::vector<std::string> media_key_calls(const tntest::TestRoot &root)
{
	std::vector<std::string> out;
	for (const std::string &l : root.records("media-key.jsonl")) {
		size_t c = l.find("\"call\": \"");
		size_t r = l.find("\"result\": ");
		out.push_back(l.substr(c + 9, l.find('"', c + 9) - c - 9) + " " + l.substr(r + 10, l.find('}', r) - r - 10));
	}
	return out;
}

struct Keys {
	std::vector<std::pair<int, int>> seen;
};

void on_key(int key, int status, void *data)
{
	static_cast<Keys *>(data)->seen.push_back({key, status});
}

TEST(MediaKey, GrabTwiceReleasesAndReservesAgain)
{
	tntest::TestRoot root(kService);
	EXPECT_EQ(0, tn_media_key_grab());
	EXPECT_EQ(0, tn_media_key_grab());
	EXPECT_EQ((std::vector<std::string>{"reserve 0", "release 0", "reserve 0"}), media_key_calls(root));
	EXPECT_EQ(kService, _tnhost_holder_of("media-key.owner"));

	/* No callback: the key is only logged. */
	ASSERT_EQ(0, tnhost_media_key_send(4, 1));
	EXPECT_TRUE(root.wait_log("key[4] status[1]"));

	Keys keys;
	tn_media_key_set_event_cb(on_key, &keys);
	ASSERT_EQ(0, tnhost_media_key_send(7, 0));
	ASSERT_EQ(0, tnhost_media_key_send(7, 1));
	EXPECT_TRUE(tntest::run_until([&] { return keys.seen.size() == 2; }));
	EXPECT_EQ((std::vector<std::pair<int, int>>{{7, 0}, {7, 1}}), keys.seen);

	EXPECT_EQ(0, tn_media_key_ungrab());
	EXPECT_TRUE(root.log_has("media key released"));
	EXPECT_EQ("", _tnhost_holder_of("media-key.owner"));
	EXPECT_EQ(-ESRCH, tnhost_media_key_send(0, 1));
	tn_media_key_set_event_cb(NULL, NULL);
}

/* A refused reserve gives the platform's error and leaves the keys free;
 * a refused release is logged, still 0. */
TEST(MediaKey, PlatformRefusalsLogged)
{
	tntest::TestRoot root(kService);
	tnhost_state_set("media-key", NULL, "fail.media_key_reserve", "-38");
	EXPECT_EQ(-38, tn_media_key_grab());
	EXPECT_TRUE(root.log_has("* Critical * media_key_reserve() .. [0xffffffda]"));
	EXPECT_EQ("", _tnhost_holder_of("media-key.owner"));
	tnhost_state_unset("media-key", NULL, "fail.media_key_reserve");
	ASSERT_EQ(0, tn_media_key_grab());

	tnhost_state_set("media-key", NULL, "fail.media_key_release", "-38");
	EXPECT_EQ(0, tn_media_key_ungrab());
	EXPECT_TRUE(root.log_has("* Critical * media_key_release() .. [0xffffffda]"));
	EXPECT_EQ(kService, _tnhost_holder_of("media-key.owner"));
	tnhost_state_unset("media-key", NULL, "fail.media_key_release");
	EXPECT_EQ(0, tn_media_key_ungrab());
}

} // namespace
