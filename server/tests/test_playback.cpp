/* The playback side of the service in-process: the storage callbacks, the
 * PCM sink, the playback-info publisher and the media-controller server,
 * against the engine stand-in, the demo backend and real peers (the client
 * peer program receives the events; hostctl sends media-controller
 * commands as another program). */
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "hostctl_run.h"
#include "mtn-audio.h"
#include "service_test_support.h"
#include "tn-request-manager.h"
#include "tn-request-mgr-playback.h"
#include "tn-subscribe-manager.h"
#include "tncs-diskcache.h"
#include "tncs-manager-internal.h"
#include "tncs-manager-playback.h"
#include "tncs-manager.h"
#include "tncs-message-manager.h"
#include "tncs-util.h"
#include "tns-playback-info.h"
#include "tns-state-manager.h"

#include <app_control.h>
#include <app_preference.h>
#include <tn-library-path-helper.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-login-blob.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const kService = "com.tunelox.w-tunelox.server";
const char *const kPeer = "com.tunelox.w-tunelox.test-client";

using enginetest::file_size;
using svctest::pref_int;
using svctest::pref_str;

/* The event ids the client peer logged, in order, from the log offset on. */
std::vector<int> peer_events(const tntest::TestRoot &root, size_t from = 0)
{
	std::vector<int> ids;
	std::string log = root.log();
	const std::string tag = "client-peer event ";
	for (size_t p = log.find(tag, from); p != std::string::npos; p = log.find(tag, p + 1))
		ids.push_back(atoi(log.c_str() + p + tag.size()));
	return ids;
}

bool launch_peer()
{
	app_control_h ac = NULL;
	app_control_create(&ac);
	app_control_set_app_id(ac, kPeer);
	int r = app_control_send_launch_request(ac, NULL, NULL);
	app_control_destroy(ac);
	return r == APP_CONTROL_ERROR_NONE;
}

/* ---- storage ------------------------------------------------------------ */

struct Storage : ::testing::Test {
	tntest::TestRoot root{kService};
	void TearDown() override { tncs_diskcache_deinit(); }
};

/* Write, read, close, delete through the engine's callbacks, with two keys
 * alternating; the file is the key plus ".tn" in the offline folder. */
TEST_F(Storage, WriteReadCloseDeleteThroughCallbacks)
{
	const TnStorageCallbacks *cb = tncs_diskcache_get_storage_callbacks();
	char buf[16] = {};
	EXPECT_EQ(TNCS_STORAGE_ERROR_NOT_FOUND, cb->read(NULL, "k1", 0, buf, sizeof(buf)));
	EXPECT_TRUE(root.log_has("read fail not found key'k1'"));
	EXPECT_EQ(0, cb->alloc(NULL, "k1", 4));
	EXPECT_EQ(5, cb->write(NULL, "k1", 10, "hello", 5)); /* beyond the end: extended */
	EXPECT_EQ(3, cb->write(NULL, "k2", 0, "abc", 3));
	EXPECT_EQ(5, cb->write(NULL, "k1", 0, "HELLO", 5));
	EXPECT_EQ(3, cb->write(NULL, "k2", 3, "def", 3));
	char *dir = tn_lib_path_get_xeng_offline_cache();
	std::string k1 = std::string(dir) + "k1.tn", k2 = std::string(dir) + "k2.tn";
	free(dir);
	EXPECT_EQ(15, file_size(k1));
	EXPECT_EQ(std::string("abcdef"), tntest::read_file(k2));
	EXPECT_EQ(5, cb->read(NULL, "k1", 10, buf, sizeof(buf)));
	EXPECT_EQ(std::string("hello"), std::string(buf, 5));
	EXPECT_EQ(0, cb->close(NULL, "k1"));
	EXPECT_EQ(6, cb->read(NULL, "k2", 0, buf, sizeof(buf)));
	EXPECT_EQ(0, cb->remove(NULL, "k2")); /* the open one: closed first */
	EXPECT_EQ(-1, file_size(k2));
	EXPECT_EQ(2, cb->write(NULL, "k2", 0, "zz", 2)); /* created again */
	EXPECT_EQ(2, file_size(k2));
	struct stat st;
	ASSERT_EQ(0, stat(k1.c_str(), &st));
	EXPECT_EQ(0600u, st.st_mode & 0777);
}

/* While writes are refused (a download booked stopped) a download's key is
 * neither created nor written nor named to the books; reads, deletion and
 * the engine's own "_" files go on, and writes go through again after. */
TEST_F(Storage, RefusedWritesLeaveNoFile)
{
	const TnStorageCallbacks *cb = tncs_diskcache_get_storage_callbacks();
	char *dir = tn_lib_path_get_xeng_offline_cache();
	std::string kept = std::string(dir) + "kept.tn", late = std::string(dir) + "late.tn",
		    own = std::string(dir) + "_own.tn";
	free(dir);
	ASSERT_EQ(3, cb->write(NULL, "kept", 0, "abc", 3));
	tncs_storage_set_writes_refused(true);
	EXPECT_EQ(TNCS_STORAGE_ERROR_FAILED, cb->alloc(NULL, "late", 8));
	EXPECT_EQ(0, cb->write(NULL, "late", 0, "x", 1));
	EXPECT_EQ(0, cb->write(NULL, "kept", 0, "x", 1));
	tncs_store_key_map_cb(NULL, "late", "tunelox:track:0001", 0);
	EXPECT_TRUE(root.log_has("key map refused key'late'"));
	EXPECT_EQ(-1, file_size(late));
	char buf[4] = {};
	EXPECT_EQ(3, cb->read(NULL, "kept", 0, buf, sizeof(buf)));
	EXPECT_EQ(std::string("abc"), std::string(buf, 3));
	EXPECT_EQ(2, cb->write(NULL, "_own", 0, "ok", 2));
	EXPECT_EQ(0, cb->remove(NULL, "kept"));
	EXPECT_EQ(-1, file_size(kept));
	tncs_storage_set_writes_refused(false);
	EXPECT_EQ(1, cb->write(NULL, "late", 0, "x", 1));
	EXPECT_EQ(1, file_size(late));
	EXPECT_EQ(2, file_size(own));
}

/* Keys that would leave the offline folder are refused by every callback
 * and nothing is created or removed outside it. */
TEST_F(Storage, KeyWithSlashRefused)
{
	const TnStorageCallbacks *cb = tncs_diskcache_get_storage_callbacks();
	std::string outside = root.file("data/victim.tn");
	tnhost_mkdirs(root.file("data").c_str(), 0755);
	tnhost_write_file_atomic(outside.c_str(), "keep", 4, 0644);
	char buf[4];
	for (const char *key : {"../victim", "a/b", "..", ".", ""}) {
		SCOPED_TRACE(key);
		EXPECT_EQ(TNCS_STORAGE_ERROR_FAILED, cb->alloc(NULL, key, 10));
		EXPECT_EQ(0, cb->write(NULL, key, 0, "x", 1));
		EXPECT_EQ(0, cb->read(NULL, key, 0, buf, sizeof(buf)));
		EXPECT_EQ(0, cb->remove(NULL, key));
	}
	EXPECT_EQ(std::string("keep"), tntest::read_file(outside));
	EXPECT_TRUE(root.log_has("refused storage key '../victim'"));
}

/* ---- local play ----------------------------------------------------------- */

/* Which command a local play queues, and URIs longer than 63 characters
 * kept whole (a cut URI would play another item); one that does not fit
 * its field is refused rather than cut. */
TEST(LocalPlay, CommandChoiceAndWholeUris)
{
	tntest::TestRoot root{kService};
	tncs_mgr_init();
	std::string long_uri = "tunelox:user:" + std::string(200, 'u') + ":playlist:p1";
	struct {
		const char *parent;
		const char *expected;
		int offline;
		int cmd;
	} rows[] = {
		{"tunelox:album:a", NULL, 0, TN_CMD_LOCAL_PLAY},
		{"tunelox:album:a", "tunelox:track:0001", 0, TN_CMD_LOCAL_PLAY},
		{"tunelox:album:a", "tunelox:track:0001", 1, TN_CMD_LOCAL_PLAY_TRACK_ONLY},
		{"tunelox:collection:podcasts:episodes", "tunelox:episode:e1", 0, TN_CMD_LOCAL_PLAY_TRACK_ONLY},
	};
	for (const auto &row : rows) {
		preference_set_int(TQC_PREF_OFFLINE_MODE_STATUS, row.offline);
		g_mutex_lock(&tncs_mgr.lock);
		g_queue_clear(&tncs_mgr.queue);
		g_mutex_unlock(&tncs_mgr.lock);
		EXPECT_EQ(0, tncs_mgr_local_play(long_uri.c_str(), 2, 0, "playlist", row.parent, row.expected));
		g_mutex_lock(&tncs_mgr.lock);
		EXPECT_EQ(row.cmd, GPOINTER_TO_INT(g_queue_peek_head(&tncs_mgr.queue))) << row.parent;
		g_mutex_unlock(&tncs_mgr.lock);
	}
	EXPECT_EQ(0, tncs_mgr_local_play("tunelox:album:a", 0, 0, NULL, long_uri.c_str(), long_uri.c_str()));
	std::string too_long(600, 'x');
	EXPECT_EQ(-1, tncs_mgr_local_play("tunelox:album:a", 0, 0, NULL, too_long.c_str(), NULL));
	EXPECT_EQ(0, tncs_mgr_set_repeat(3));
	g_mutex_lock(&tncs_mgr.lock);
	EXPECT_NE(nullptr, g_queue_find(&tncs_mgr.queue, GINT_TO_POINTER(TN_CMD_PLAYBACK_REPEAT_OFF)));
	g_mutex_unlock(&tncs_mgr.lock);
	tncs_mgr_deinit();
}

/* ---- saved state from the Web API ------------------------------------------ */

/* The saved-state answer is published only for the track it was asked for
 * and only when it reads as an array of booleans; other reply types are
 * not handled. */
TEST(SavedState, AnswerPublishedOnlyForTheCurrentTrack)
{
	tntest::TestRoot root{kService};
	preference_set_string(TQC_PREF_META_TRACK_URI, "tunelox:track:0002");
	struct {
		int type;
		const char *asked;
		const char *reply;
		int result;
		int saved; /* TQC/isSaved afterwards */
	} rows[] = {
		{1, "tunelox:track:0002", "[true]", 1, 1},
		/* each of these would write 0 if it were taken */
		{1, "tunelox:track:0001", "[false]", 1, 1}, /* no longer current */
		{1, "tunelox:track:0002", "[fals", 1, 1},
		{1, "tunelox:track:0002", "{\"a\": false}", 1, 1},
		{1, "tunelox:track:0002", "[]", 1, 1},
		{1, "tunelox:track:0002", "[0]", 1, 1},
		{1, NULL, "[false]", 1, 1},
		{2, "tunelox:track:0002", "[false]", 0, 1},
		{1, "tunelox:track:0002", "[false, true]", 1, 0},
	};
	preference_set_int(TQC_PREF_IS_SAVED, 0);
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.reply) + " for " + (row.asked ? row.asked : "(none)"));
		tn_request_s record = {};
		record.data = bundle_create();
		if (row.asked)
			bundle_add_str(record.data, TQC_KEY_PLAY_URI, row.asked);
		EXPECT_EQ(row.result, tn_req_mgr_playback_standalone_on_notify(&record, row.type, row.reply,
									       (long)strlen(row.reply)));
		EXPECT_EQ(row.saved, pref_int(TQC_PREF_IS_SAVED));
		bundle_free(record.data);
	}
	EXPECT_EQ(0, tn_req_mgr_playback_standalone_on_notify(NULL, 1, "[true]", 6));
}

/* ---- PCM sink ----------------------------------------------------------- */

/* The queue takes pushes until more than a tenth of the rate is queued;
 * zero frames take nothing; a flush while paused empties it, and a paused
 * sink writes nothing; deinit with chunks queued ends cleanly. */
TEST(Sink, LimitFlushPauseAndDeinit)
{
	tntest::TestRoot root{kService};
	mtn_audio_s sink;
	ASSERT_EQ(0, mtn_audio_init(&sink));
	mtn_audio_pause(&sink, 1);
	mtn_audio_pause(&sink, 1);
	EXPECT_TRUE(root.log_has("already paused [1]"));
	std::vector<int16_t> pcm(2 * 1000, 100);
	int taken = 0, pushes = 0;
	while (mtn_audio_push_sample(&sink, 44100, 2, pcm.data(), 1000) == 1000 && pushes < 100) {
		taken += 1000;
		pushes++;
	}
	EXPECT_EQ(5000, taken); /* 4410 is passed after the fifth push */
	EXPECT_EQ(0, mtn_audio_push_sample(&sink, 44100, 2, pcm.data(), 0));
	EXPECT_EQ(5000, mtn_audio_get_buffered_samples(&sink));
	tntest::run_for(200);
	std::string wav = root.file("run/audio/") + kService + ".wav";
	EXPECT_LE(file_size(wav), 44); /* paused: nothing played */
	mtn_audio_flush(&sink);
	EXPECT_EQ(0, mtn_audio_get_buffered_samples(&sink));
	mtn_audio_pause(&sink, 0);
	EXPECT_EQ(1000, mtn_audio_push_sample(&sink, 44100, 2, pcm.data(), 1000));
	ASSERT_TRUE(tntest::run_until([&] { return file_size(wav) == 44 + 4000; }, 3000));
	/* Only what was pushed after the flush was played. */
	mtn_audio_pause(&sink, 1);
	EXPECT_EQ(1000, mtn_audio_push_sample(&sink, 44100, 2, pcm.data(), 1000));
	mtn_audio_deinit(&sink);
	EXPECT_EQ(44 + 4000, file_size(wav));
}

/* A failing device is retried after a pause, not in a spin, and nothing is
 * lost: the chunk plays once the device works again. */
TEST(Sink, DeviceErrorBacksOffAndKeepsTheChunk)
{
	tntest::TestRoot root{kService};
	tnhost_state_set("audio", NULL, "fail.audio_out_write", "-5");
	mtn_audio_s sink;
	ASSERT_EQ(0, mtn_audio_init(&sink));
	std::vector<int16_t> pcm(2 * 441, 7);
	EXPECT_EQ(441, mtn_audio_push_sample(&sink, 44100, 2, pcm.data(), 441));
	tntest::run_for(1000);
	std::string log = root.log();
	int failures = 0;
	for (size_t p = log.find("audio_out_write() .."); p != std::string::npos; p = log.find("audio_out_write() ..", p + 1))
		failures++;
	EXPECT_GE(failures, 2);
	EXPECT_LE(failures, 8); /* about one per 200 ms, never a spin */
	EXPECT_EQ(441, mtn_audio_get_buffered_samples(&sink));
	tnhost_state_unset("audio", NULL, "fail.audio_out_write");
	std::string wav = root.file("run/audio/") + kService + ".wav";
	ASSERT_TRUE(tntest::run_until([&] { return file_size(wav) == 44 + 441 * 4; }, 3000));
	mtn_audio_deinit(&sink);
}

/* ---- publisher with a real client --------------------------------------- */

struct Published : ::testing::Test {
	tntest::TestRoot root{kService};
	void SetUp() override
	{
		preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
		tncs_msg_mgr_init();
		tns_playback_info_init();
		ASSERT_TRUE(launch_peer());
		ASSERT_TRUE(root.wait_log("client-peer event 1021", 10000));
	}
	void TearDown() override
	{
		tns_playback_info_deinit();
		tncs_msg_mgr_deinit();
		tncs_util_deinit();
	}
};

/* Track, episode, episode, track: 1035 only when the player type changes,
 * always before 1003. */
TEST_F(Published, PlayerTypeTrackEpisodeAndBack)
{
	size_t mark = root.log().size();
	const char *uris[] = {"tunelox:track:0001", "tunelox:episode:e1", "tunelox:episode:e2", "tunelox:track:0002"};
	const char *types[] = {"track", "episode", "episode", "track"};
	for (int i = 0; i < 4; i++) {
		tns_playback_track_info_s t = {};
		t.uri = uris[i];
		t.name = "name";
		ASSERT_EQ(0, tns_playback_info_set_track(&t));
		EXPECT_EQ(types[i], pref_str(TQC_PREF_PLAYER_TYPE));
	}
	std::vector<int> want = {1035, 1003, 1035, 1003, 1003, 1035, 1003};
	ASSERT_TRUE(tntest::run_until([&] { return peer_events(root, mark).size() >= want.size(); }, 5000));
	tntest::run_for(200);
	EXPECT_EQ(want, peer_events(root, mark));
}

/* The position key carries a wall-clock stamp a client turns into the
 * current position: stamp + elapsed while playing. */
TEST_F(Published, PositionWithTimeStamp)
{
	size_t mark = root.log().size();
	ASSERT_EQ(0, tns_playback_info_set_playing_position(180000, 5000, 1));
	std::string v = pref_str(TQC_PREF_PLAYING_POSITION);
	int stamp = 0, duration = 0, position = 0, playing = 0;
	ASSERT_EQ(4, sscanf(v.c_str(), "%d:%d:%d:%d", &stamp, &duration, &position, &playing)) << v;
	EXPECT_EQ(180000, duration);
	EXPECT_EQ(5000, position);
	EXPECT_EQ(1, playing);
	tntest::run_for(300);
	struct timeval tv;
	gettimeofday(&tv, NULL);
	int32_t now = (int32_t)(uint32_t)((uint64_t)tv.tv_sec * 1000 + (uint64_t)tv.tv_usec / 1000);
	int32_t elapsed = (int32_t)((uint32_t)now - (uint32_t)stamp); /* wraps like the readers */
	EXPECT_GE(elapsed, 300);
	EXPECT_LT(elapsed, 5000);
	int current = position + elapsed;
	EXPECT_GE(current, 5300);
	ASSERT_TRUE(tntest::run_until([&] { return !peer_events(root, mark).empty(); }, 5000));
	EXPECT_EQ(std::vector<int>{1005}, peer_events(root, mark));
}

/* ---- media-controller commands from another program ----------------------- */

struct McCommands : ::testing::Test {
	tntest::TestRoot root{kService};
	void SetUp() override
	{
		preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
		/* The request manager starts the engine; its thread ends at once,
		 * so no login result answers a pending command: the answers
		 * below are the test's own. */
		tnhost_state_set("engine", NULL, "fail.TnInit", "2");
		tncs_msg_mgr_init();
		tns_state_mgr_init();
		tns_playback_info_init();
		tn_request_mgr_init();
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_INITIALIZING);
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_AVAILABLE);
		ASSERT_TRUE(tntest::run_until(
			[this] { return file_size(root.file("run/mc/") + kService + ".json") > 0; }, 5000));
	}
	void TearDown() override
	{
		tns_playback_info_deinit();
		tn_request_mgr_deinit();
		tncs_mgr_stop();
		tns_state_mgr_deinit();
		tncs_msg_mgr_deinit();
		tncs_util_deinit();
	}
	/* Sends a command with hostctl; the reply line for its request id. */
	std::string command(const std::string &kind, const std::string &value)
	{
		hostctl_result r = run_hostctl({"mc", kService, kind, value});
		EXPECT_EQ(0, r.code) << r.err;
		std::string id = r.out.substr(0, r.out.find('\n'));
		std::string want = kind == "state" ? "\"request_id\": null" : "\"request_id\": \"" + id + "\"";
		std::string line;
		tntest::run_until([&] {
			for (const std::string &l : root.records("mc-replies.jsonl"))
				if (l.find(want) != std::string::npos)
					line = l;
			return !line.empty();
		}, 3000);
		if (kind == "state") {
			unlink(root.file("run/mc-replies.jsonl").c_str());
		}
		return line;
	}
	int queued(int kind)
	{
		std::string tag = "kind[" + std::to_string(kind) + "]";
		int n = 0;
		std::istringstream in(root.log());
		for (std::string line; std::getline(in, line);)
			if (line.find("playback request queued") != std::string::npos && line.find(tag) != std::string::npos)
				n++;
		return n;
	}
};

struct McRow {
	const char *kind;
	const char *value;
	int request; /* playback kind queued, -1 none */
	int reply;   /* reply code, -99 none (waits) */
	bool speaker;
};

TEST_F(McCommands, ActionsInRequestsAndRepliesOut)
{
	const McRow rows[] = {
		{"action", "1", TQC_REQUEST_PLAYBACK_PAUSE, 0, true},
		{"action", "3", TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT, 0, true},
		{"action", "4", TQC_REQUEST_PLAYBACK_SKIP_TO_PREV, 0, true},
		{"action", "5", -1, 40, true},
		{"action", "6", -1, 40, true},
		{"action", "9", -1, 40, true},
		{"position", "30000", TQC_REQUEST_PLAYBACK_SEEK, 0, true},
		{"shuffle", "0", TQC_REQUEST_PLAYBACK_SHUFFLE, 0, true},
		{"repeat", "2", TQC_REQUEST_PLAYBACK_REPEAT, 0, true},
		{"state", "2", TQC_REQUEST_PLAYBACK_PAUSE, 0, true},
		{"state", "9", -1, -1, true},
		{"action", "0", -1, 32, false},
		{"action", "3", -1, 32, false},
		{"action", "4", -1, 32, false},
		{"position", "1000", -1, 32, false},
		{"action", "2", TQC_REQUEST_PLAYBACK_PAUSE, 0, false},
	};
	for (const McRow &row : rows) {
		SCOPED_TRACE(std::string(row.kind) + " " + row.value + (row.speaker ? "" : " without output"));
		tnhost_state_set("sound", "device 1", "connected", row.speaker ? "true" : "false");
		int before[22];
		for (int k = 0; k < 22; k++)
			before[k] = queued(k);
		std::string reply = command(row.kind, row.value);
		EXPECT_NE(std::string::npos, reply.find("\"result\": " + std::to_string(row.reply) + "}")) << reply;
		EXPECT_NE(std::string::npos, reply.find("\"client\": \"hostctl\"")) << reply;
		for (int k = 0; k < 22; k++)
			EXPECT_EQ(before[k] + (k == row.request ? 1 : 0), queued(k)) << "kind " << k;
	}
}

/* A play becomes pending and is answered when the engine reports that
 * playback began; a SUBSCRIBE custom command lists its sender. */
TEST_F(McCommands, PlayPendingUntilAnsweredAndSubscribe)
{
	hostctl_result r = run_hostctl({"mc", kService, "action", "0"});
	ASSERT_EQ(0, r.code) << r.err;
	std::string id = r.out.substr(0, r.out.find('\n'));
	ASSERT_TRUE(root.wait_log("kind[0]"));
	tntest::run_for(200);
	EXPECT_TRUE(root.records("mc-replies.jsonl").empty());
	tns_playback_set_action_play_start(1);
	EXPECT_EQ(1, tns_playback_get_action_play_start());
	tns_playback_action_cmd_reply(tns_playback_get_reply_code(0));
	ASSERT_TRUE(tntest::run_until([&] { return !root.records("mc-replies.jsonl").empty(); }));
	EXPECT_NE(std::string::npos, root.records("mc-replies.jsonl")[0].find("\"request_id\": \"" + id + "\", \"result\": 0"));
	EXPECT_EQ(0, tns_playback_get_action_play_start());

	ASSERT_EQ(0, run_hostctl({"mc", kService, "custom", "SUBSCRIBE"}).code);
	ASSERT_TRUE(root.wait_log("custom command client[hostctl] command[SUBSCRIBE]"));
	EXPECT_EQ(1, tn_subscribe_mgr_get_count());
}

/* A play waiting for the engine is answered by what comes instead of the
 * playback start: an error the engine reports (1, or 40 for 13 and 14),
 * or a change of the companion-link state from INITIALIZING to
 * BT_DISCONNECTED (11), which counts in standalone mode too. */
TEST_F(McCommands, WaitingPlayAnsweredByAnErrorOrAStateChange)
{
	const struct {
		const char *name;
		void (*happen)(void);
		int reply;
	} rows[] = {
		{"engine error 9", [] { _tncs_mgr_conf_error_cb(9, (void *)1); }, 1},
		{"engine error 13", [] { _tncs_mgr_conf_error_cb(13, (void *)1); }, 40},
		{"failed command 14", [] { _tncs_mgr_conf_error_cb(14, NULL); }, 40},
		{"companion link lost",
		 [] {
			 tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_INITIALIZING);
			 tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_BT_DISCONNECTED);
		 },
		 11},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		unlink(root.file("run/mc-replies.jsonl").c_str());
		int plays = queued(TQC_REQUEST_PLAYBACK_PLAY);
		hostctl_result r = run_hostctl({"mc", kService, "action", "0"});
		ASSERT_EQ(0, r.code) << r.err;
		std::string id = r.out.substr(0, r.out.find('\n'));
		ASSERT_TRUE(tntest::run_until([&] { return queued(TQC_REQUEST_PLAYBACK_PLAY) > plays; }));
		tntest::run_for(200);
		ASSERT_TRUE(root.records("mc-replies.jsonl").empty());
		row.happen();
		ASSERT_TRUE(tntest::run_until([&] { return !root.records("mc-replies.jsonl").empty(); }, 2000));
		std::vector<std::string> replies = root.records("mc-replies.jsonl");
		ASSERT_EQ(1u, replies.size());
		EXPECT_NE(std::string::npos,
			  replies[0].find("\"request_id\": \"" + id + "\", \"result\": " + std::to_string(row.reply) + "}"))
			<< replies[0];
	}
}

/* The phone's app in an invalid status: nothing plays any more in
 * companion mode; in standalone mode that state changes nothing. */
TEST_F(McCommands, InvalidStatusOfThePhoneStopsPlayingInCompanionMode)
{
	const struct {
		int mode;
		int playing;
	} rows[] = {{TN_CLIENT_MODE_STANDALONE, 1}, {TN_CLIENT_MODE_COMPANION, 0}};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.mode);
		preference_set_int(TQC_PREF_MODE, row.mode);
		tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_AVAILABLE);
		preference_set_int(TQC_PREF_IS_PLAYING, 1);
		tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_IAP_INVALID_STATUS);
		EXPECT_EQ(row.playing, pref_int(TQC_PREF_IS_PLAYING));
	}
	preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
}

/* One custom command is carried out once: one launch of the main program,
 * one subscription. */
TEST_F(McCommands, CustomCommandCarriedOutOnce)
{
	tnhost_registry_add(TQC_MAIN_APP_ID, "/bin/true", "ui", "com.tunelox.w-tunelox", "1.0.0");
	ASSERT_EQ(0, run_hostctl({"mc", kService, "custom", "LAUNCH_UI_APP"}).code);
	ASSERT_TRUE(root.wait_log("custom command client[hostctl] command[LAUNCH_UI_APP]"));
	ASSERT_EQ(0, run_hostctl({"mc", kService, "custom", "SUBSCRIBE"}).code);
	ASSERT_TRUE(root.wait_log("custom command client[hostctl] command[SUBSCRIBE]"));
	tntest::run_for(300);
	EXPECT_EQ(1, svctest::count(root.log(), "command[LAUNCH_UI_APP]"));
	EXPECT_EQ(1, svctest::count(root.log(), "command[SUBSCRIBE]"));
	int launches = 0;
	for (const std::string &l : root.records("launches.jsonl"))
		launches += l.find("\"to\": \"com.tunelox.w-tunelox\"") != std::string::npos &&
			    l.find("\"playview\": \"show\"") != std::string::npos;
	EXPECT_EQ(1, launches);
	EXPECT_EQ(1, tn_subscribe_mgr_get_count());
}

/* ---- the engine playing ---------------------------------------------------- */

struct Playing : ::testing::Test {
	tntest::TestRoot root{kService};
	enginetest::Backend backend;
	void SetUp() override
	{
		enginetest::prepare_stored_login(root, &backend);
		if (HasFatalFailure())
			return;
		tncs_msg_mgr_init();
		tns_state_mgr_init();
		tns_playback_info_init();
		tncs_mgr_init();
		ASSERT_TRUE(launch_peer());
		ASSERT_TRUE(root.wait_log("client-peer event 1021", 10000));
	}
	void TearDown() override
	{
		tncs_mgr_deinit();
		tns_playback_info_deinit();
		tns_state_mgr_deinit();
		tncs_msg_mgr_deinit();
		tncs_util_deinit();
	}
};

/* Play (the engine has no context: the saved context, here none, starts
 * the preset), PCM at the real rate in the audio record, pause stops it, a
 * skip publishes the new track to the preferences and the media controller
 * and sends 1003, 1005, 1013 in that order. */
TEST_F(Playing, PlayPauseSkipPublishesEverywhere)
{
	ASSERT_EQ(0, tncs_mgr_start());
	ASSERT_TRUE(tntest::run_until([] { return tncs_mgr_is_logged_in() == 1; }, 15000));
	ASSERT_TRUE(tntest::run_until([this] { return enginetest::engine_calls(root, "catalogue", "\"result\": 200") == 1; },
				      10000));
	ASSERT_EQ(0, tncs_mgr_play());
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 1; }, 5000));
	EXPECT_EQ(1, enginetest::engine_calls(root, "TnPlaybackPlay", "\"result\": 1006"));
	EXPECT_EQ(1, enginetest::engine_calls(root, "TnPlayPreset"));
	EXPECT_EQ("First Light", pref_str(TQC_PREF_META_TRACK));

	std::string wav = root.file("run/audio/") + kService + ".wav";
	ASSERT_NO_FATAL_FAILURE(enginetest::expect_pcm_at_real_rate(wav));

	ASSERT_EQ(0, tncs_mgr_pause());
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 0; }, 5000));
	enginetest::expect_audio_stopped(wav);

	size_t mark = root.log().size();
	ASSERT_EQ(0, tncs_mgr_skip_to_next());
	/* the engine thread writes the keys in turn: the album-art id comes last */
	ASSERT_TRUE(tntest::run_until([] { return pref_str(TQC_PREF_META_ALBUMART_UID) == "img0002"; }, 5000));
	EXPECT_EQ("Second Wind", pref_str(TQC_PREF_META_TRACK));
	EXPECT_EQ("tunelox:track:0002", pref_str(TQC_PREF_META_TRACK_URI));
	EXPECT_EQ("Demo Artist", pref_str(TQC_PREF_META_ARTIST));
	EXPECT_EQ(200000, pref_int(TQC_PREF_META_DURATION));
	std::string mc = root.file("run/mc/") + kService + ".json";
	ASSERT_TRUE(tntest::run_until(
		[&] { return tntest::read_file(mc).find("\"title\": \"Second Wind\"") != std::string::npos; }, 5000));
	/* the skip resumed playback */
	EXPECT_TRUE(tntest::run_until([&] { return tntest::read_file(mc).find("\"state\": 1") != std::string::npos; }));
	ASSERT_TRUE(tntest::run_until([&] {
		std::vector<int> e = peer_events(root, mark);
		return std::find(e.begin(), e.end(), 1013) != e.end();
	}, 5000));
	std::vector<int> e = peer_events(root, mark);
	auto at = [&](int id) { return std::find(e.begin(), e.end(), id) - e.begin(); };
	EXPECT_LT(at(1003), at(1005));
	EXPECT_LT(at(1005), at(1013));
	EXPECT_EQ(e.end(), std::find(e.begin(), e.end(), 1035)); /* still a track */
}

} // namespace
