/* The headset controls through the running service: media keys sent by
 * hostctl (another program) drive the engine stand-in in standalone mode,
 * and the player state reaches run/avrcp.jsonl through the service's AVRCP
 * worker. This test process is a client of the package. */
#include <app_preference.h>
#include <tnhost.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine_test_support.h"
#include "hostctl_run.h"
#include "service_test_support.h"

using enginetest::engine_calls;
using namespace svctest;

namespace {

void on_event(int, void *, void *)
{
}

/* Reads what the service writes into a FIFO standing for run/avrcp.jsonl
 * (the worker waits in its first write until the FIFO is opened). */
struct FifoReader {
	std::string path; /* set once the FIFO stands for the record */
	int fd = -1;
	std::string text;
	void open_it()
	{
		if (fd < 0 && !path.empty())
			fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	}
	void pump()
	{
		char buf[4096];
		ssize_t n;
		while (fd >= 0 && (n = read(fd, buf, sizeof(buf))) > 0)
			text.append(buf, (size_t)n);
	}
	~FifoReader()
	{
		if (fd >= 0)
			close(fd);
	}
};

struct HeadsetService : ::testing::Test {
	tntest::TestRoot root;
	enginetest::Backend backend;
	FifoReader fifo;
	pid_t service = -1;

	void SetUp() override { attach_as(kMain, kPackage); }
	void TearDown() override
	{
		/* A worker waiting to write must not hold the service's exit. */
		fifo.open_it();
		stop_client_and_service(&service);
	}

	/* Logged in by the stored login, subscribed: the service holds the
	 * media keys. */
	void start_logged_in()
	{
		enginetest::prepare_stored_login(root, &backend);
		service = start_service();
		ASSERT_GT(service, 0);
		tqc_client_set_playback_event_callback(on_event, NULL);
		tqc_client_init();
		tn_svc_client_set_event_subscription(true);
		ASSERT_TRUE(tntest::run_until([&] { return root.log_has("login result [2] error [0]"); }, 20000));
		ASSERT_TRUE(root.wait_log("media key reserved", 15000));
	}
	bool wait_engine(const std::string &call, int n)
	{
		return tntest::run_until([&] { return engine_calls(root, call) >= n; }, 15000);
	}
	void local_play(int index)
	{
		int before = engine_calls(root, "TnPlayUri");
		ASSERT_EQ(0, tn_client_local_play_request("tunelox:album:demo", index, 0, "album", "tunelox:album:demo",
							  NULL));
		ASSERT_TRUE(wait_engine("TnPlayUri", before + 1));
		ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 1; }));
	}
	void hostctl(const std::vector<std::string> &args)
	{
		hostctl_result r = run_hostctl(args);
		ASSERT_EQ(0, r.code) << r.err;
	}
};

/* The values of the player states sent to the headset, in order. */
std::vector<int> player_states(const std::vector<std::string> &records)
{
	std::vector<int> out;
	for (const std::string &l : records)
		if (l.find("\"call\": \"notify_player_state\"") != std::string::npos)
			out.push_back(atoi(l.c_str() + l.find("\"value\": ") + 9));
	return out;
}

/* Each key released on the headset becomes its engine command; the
 * headset hears playing (1) and paused (2) as the engine changes. */
TEST_F(HeadsetService, MediaKeysDriveTheEngineAndAvrcpFollows)
{
	ASSERT_NO_FATAL_FAILURE(start_logged_in());
	local_play(0);
	ASSERT_FALSE(HasFatalFailure());
	local_play(1);
	ASSERT_FALSE(HasFatalFailure());
	EXPECT_TRUE(tntest::run_until([&] {
		std::vector<int> s = player_states(root.records("avrcp.jsonl"));
		return !s.empty() && s.back() == 1;
	}));

	const struct {
		const char *key;
		const char *call;
		int playing; /* afterwards */
	} rows[] = {
		{"2", "TnPlaybackPause", 0},      {"0", "TnPlaybackPlay", 1},  {"4", "TnPlaybackSkipToNext", 1},
		{"3", "TnPlaybackSkipToPrev", 1}, {"7", "TnPlaybackPause", 0}, {"7", "TnPlaybackPlay", 1},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string("key ") + row.key + " -> " + row.call);
		int before = engine_calls(root, row.call);
		hostctl({"media-key", row.key, "1"});
		EXPECT_TRUE(wait_engine(row.call, before + 1));
		EXPECT_TRUE(tntest::run_until([&] { return pref_int(TQC_PREF_IS_PLAYING) == row.playing; }));
		EXPECT_TRUE(tntest::run_until([&] {
			std::vector<int> s = player_states(root.records("avrcp.jsonl"));
			return !s.empty() && s.back() == (row.playing ? 1 : 2);
		}));
		EXPECT_TRUE(root.log_has(std::string("key[") + row.key + "] status[1]"));
	}
	/* A press (status 0) and a key without an action change nothing. */
	size_t engine = root.records("engine.jsonl").size();
	hostctl({"media-key", "2", "0"});
	hostctl({"media-key", "5", "1"});
	ASSERT_TRUE(root.wait_log("key[5] status[1]"));
	tntest::run_for(500);
	std::vector<std::string> now = root.records("engine.jsonl");
	for (size_t i = engine; i < now.size(); i++)
		EXPECT_EQ(std::string::npos, now[i].find("\"call\": \"TnPlayback")) << now[i];
	EXPECT_EQ(1, pref_int(TQC_PREF_IS_PLAYING));

	/* Never two equal states in a row, only playing and paused. */
	std::vector<int> states = player_states(root.records("avrcp.jsonl"));
	for (size_t i = 0; i < states.size(); i++) {
		EXPECT_TRUE(states[i] == 1 || states[i] == 2) << i;
		if (i) {
			EXPECT_NE(states[i - 1], states[i]) << i;
		}
	}

	/* The headset's own changes reach the service's main loop, which
	 * does not follow them. */
	hostctl({"avrcp", "shuffle", "2"});
	hostctl({"avrcp", "connection", "1", "AA:BB:CC:DD:EE:FF"});
	EXPECT_TRUE(root.wait_log("avrcp event [1] dropped: no mode-change callback"));
	EXPECT_TRUE(root.wait_log("avrcp event [0] dropped: no mode-change callback"));
	EXPECT_EQ(0, engine_calls(root, "TnPlaybackEnableShuffle"));

	/* Terminated: the keys and the target are given up. */
	tqc_client_deinit();
	stop_service(&service);
	std::vector<std::string> keys = root.records("media-key.jsonl");
	ASSERT_FALSE(keys.empty());
	EXPECT_NE(std::string::npos, keys.back().find("\"call\": \"release\", \"result\": 0")) << keys.back();
	EXPECT_FALSE(access(root.file("run/media-key.owner").c_str(), F_OK) == 0);
	std::vector<std::string> avrcp = root.records("avrcp.jsonl");
	ASSERT_FALSE(avrcp.empty());
	EXPECT_NE(std::string::npos, avrcp.back().find("\"call\": \"target_deinitialize\", \"result\": 0"));
	EXPECT_FALSE(access(root.file("run/avrcp.target").c_str(), F_OK) == 0);
}

/* A key in companion mode is not played: the service gives the keys up. */
TEST_F(HeadsetService, KeyOutsideStandaloneModeReleasesTheKeys)
{
	ASSERT_NO_FATAL_FAILURE(start_logged_in());
	preference_set_int(TQC_PREF_MODE, 0);
	hostctl({"media-key", "2", "1"});
	ASSERT_TRUE(root.wait_log("Not standalone mode"));
	EXPECT_TRUE(root.wait_log("media key released"));
	EXPECT_EQ(0, engine_calls(root, "TnPlaybackPause"));
	hostctl_result r = run_hostctl({"media-key", "2", "1"});
	EXPECT_EQ(1, r.code) << "nobody holds the keys any more";
}

/* Playing then paused while the worker is busy: the headset hears only
 * the later state. */
TEST_F(HeadsetService, TwoStatesBeforeTheWorkerWakesSendTheLater)
{
	tnhost_mkdirs(root.file("run").c_str(), 0755);
	ASSERT_EQ(0, mkfifo(root.file("run/avrcp.jsonl").c_str(), 0644));
	fifo.path = root.file("run/avrcp.jsonl");
	ASSERT_NO_FATAL_FAILURE(start_logged_in());
	local_play(0);
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_EQ(0, tqc_client_request_playback_pause());
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 0; }));
	ASSERT_TRUE(root.wait_log("prev_state[1], state[2]"));

	fifo.open_it();
	ASSERT_GE(fifo.fd, 0);
	EXPECT_TRUE(tntest::run_until([&] {
		fifo.pump();
		return fifo.text.find("notify_player_state") != std::string::npos;
	}));
	tntest::run_for(300);
	tqc_client_deinit();
	kill(service, SIGTERM);
	for (int i = 0; i < 2000 && wait_exit(service, 10) == -1; i++)
		fifo.pump();
	fifo.pump();
	service = -1;

	std::vector<std::string> lines;
	for (size_t p = 0, e; (e = fifo.text.find('\n', p)) != std::string::npos; p = e + 1)
		lines.push_back(fifo.text.substr(p, e - p));
	EXPECT_EQ(std::vector<int>{2}, player_states(lines)) << fifo.text;
	ASSERT_FALSE(lines.empty());
	EXPECT_NE(std::string::npos, lines.front().find("target_initialize"));
	EXPECT_NE(std::string::npos, lines.back().find("target_deinitialize"));
}

} // namespace
