/* Standalone playback through the running service: this test process is a
 * program of the package and talks to the service over the message port
 * through the client library; another program (hostctl) sends media-
 * controller commands. What came of each request is read from the engine
 * stand-in's record, the audio and media-controller records, the demo
 * backend's log and the events the client received. */
#include <app_common.h>
#include <app_preference.h>
#include <bundle.h>
#include <message_port.h>
#include <tnhost.h>
#include <tn-library-path-helper.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>
#include <tqc-login-blob.h>
#include <tunelox-feature.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "hostctl_run.h"
#include "provision_test_support.h"
#include "service_test_support.h"
#include "small_fs.h"

using enginetest::engine_calls;
using enginetest::file_size;
using enginetest::saved_blob;
using namespace svctest;

namespace {

struct Event {
	int id;
	int value;
	std::string image;
};

void on_event(int event, void *payload, void *user_data)
{
	Event e = {event, 0, ""};
	if (event == TQC_EVENT_ERROR || event == TQC_EVENT_ALERT)
		e.value = static_cast<tqc_event_error_s *>(payload)->value;
	else if (event == TQC_EVENT_IMAGE_RECEIVED || event == TQC_EVENT_THUMBNAIL_FAILED)
		e.image = payload ? static_cast<const char *>(payload) : "";
	else
		e.value = TQC_EVENT_VALUE(payload);
	static_cast<std::vector<Event> *>(user_data)->push_back(e);
}

void hostctl(const std::vector<std::string> &args)
{
	hostctl_result r = run_hostctl(args);
	ASSERT_EQ(0, r.code) << r.err;
}

/* Adds lines to the service's provisioning, which stays owner-only. */
void add_provision(const tntest::TestRoot &root, const std::string &text)
{
	std::string path = root.file("pkg/com.tunelox.w-tunelox/provision/service.ini");
	std::string ini = tntest::read_file(path) + text;
	tnhost_write_file_atomic(path.c_str(), ini.data(), ini.size(), 0600);
}

/* The maker's music-control service, which a watch always has: the service
 * hands the media controller to it at its stop. */
const char *const kMusicControl = "com.norvale.w-media-deck.music-control-service";

void install_music_control()
{
	tnhost_registry_add(kMusicControl, "/bin/true", "service", "com.norvale.w-media-deck", "1.0.0");
}

struct PlaybackService : ::testing::Test {
	tntest::TestRoot root;
	enginetest::Backend backend;
	std::vector<Event> events;
	pid_t service = -1;

	void SetUp() override { attach_as(kMain, kPackage); }
	void TearDown() override { stop(); }

	/* Provisioning, the backend and, when stored is set, a stored login. */
	void prepare(bool stored = true)
	{
		if (stored) {
			enginetest::prepare_stored_login(root, &backend);
			return;
		}
		enginetest::write_provision(root);
		ASSERT_TRUE(enginetest::start_backend(root, &backend));
	}
	void start()
	{
		service = start_service();
		ASSERT_GT(service, 0);
		tqc_client_set_playback_event_callback(on_event, &events);
		tqc_client_init();
		ASSERT_TRUE(wait_event(TQC_EVENT_SERVICE_STATE_CHANGED));
	}
	/* Started, logged in by the stored blob, the catalogue fetched. */
	void start_logged_in(int logins = 1)
	{
		start();
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_TRUE(tntest::run_until(
			[&] { return count(root.log(), "login result [2] error [0]") >= logins; }, 20000));
		ASSERT_TRUE(wait_engine("catalogue", "\"result\": 200", logins));
	}
	void stop() { stop_client_and_service(&service); }
	int events_of(int id, int value = -1) const
	{
		int n = 0;
		for (const Event &e : events)
			if (e.id == id && (value < 0 || e.value == value))
				n++;
		return n;
	}
	bool wait_event(int id, int value = -1, int n = 1, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return events_of(id, value) >= n; }, timeout_ms);
	}
	bool wait_engine(const std::string &call, const std::string &extra, int n = 1, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return engine_calls(root, call, extra) >= n; }, timeout_ms);
	}
	/* Local play of the demo album from index, which the engine then
	 * plays. */
	void local_play(int index)
	{
		int before = engine_calls(root, "TnPlayUri");
		ASSERT_EQ(0, tn_client_local_play_request("tunelox:album:demo", index, 0, "album", "tunelox:album:demo",
							  NULL));
		ASSERT_TRUE(wait_engine("TnPlayUri", "\"arg\": \"tunelox:album:demo\"", before + 1));
		ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 1; }));
	}
	/* Prepared, started, logged in and playing the album's second track. */
	void start_playing()
	{
		prepare();
		start_logged_in();
		ASSERT_FALSE(HasFatalFailure());
		play_album();
	}
	/* Playing the album's second track. */
	void play_album()
	{
		local_play(1);
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_TRUE(tntest::run_until([] { return pref_str(TQC_PREF_META_TRACK_URI) == "tunelox:track:0002"; }));
		ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_CAN_NEXT) == 1; }));
	}
	/* The network type as the service publishes it after a change. */
	void set_network(const char *type, int published)
	{
		hostctl({"set", "network.type", type});
		ASSERT_TRUE(tntest::run_until([&] { return pref_int(TQC_PREF_NETWORK_STATE) == published; }, 10000));
	}
};

/* ---- every request kind ------------------------------------------------ */

struct KindRow {
	const char *name;
	std::function<int()> send;
	const char *call;  /* engine call expected, or NULL */
	const char *arg;   /* its argument, or NULL for any */
	int event;         /* event the client then gets, or 0 */
	int not_defined;   /* kind logged "Not defined yet", or -1 */
};

/* Each kind a client can send, in standalone mode: the engine command it
 * becomes (and the event that follows), or nothing but the log line. */
TEST_F(PlaybackService, EveryRequestKindToTheEngineOrRefused)
{
	start_playing();
	ASSERT_FALSE(HasFatalFailure());
	EXPECT_EQ("tunelox:track:0002", pref_str(TQC_PREF_META_TRACK_URI)); /* index 1 */

	const KindRow rows[] = {
		{"pause", [] { return tqc_client_request_playback_pause(); }, "TnPlaybackPause", NULL,
		 TQC_EVENT_PLAYING_STATUS_CHANGED, -1},
		{"play", [] { return tqc_client_request_playback_play(NULL, false); }, "TnPlaybackPlay", NULL,
		 TQC_EVENT_PLAYING_STATUS_CHANGED, -1},
		/* a uri does not change what plays: that is the local-play request */
		{"play with uri", [] { return tqc_client_request_playback_play("tunelox:track:0003", false); },
		 "TnPlaybackPlay", NULL, 0, -1},
		{"next", [] { return tqc_client_request_playback_skip_to_next(); }, "TnPlaybackSkipToNext", NULL,
		 TQC_EVENT_TRACK_CHANGED, -1},
		{"previous", [] { return tqc_client_request_playback_skip_to_prev(); }, "TnPlaybackSkipToPrev", NULL,
		 TQC_EVENT_TRACK_CHANGED, -1},
		{"seek", [] { return tqc_client_request_playback_seek(30000); }, "TnPlaybackSeek", "30000",
		 TQC_EVENT_PLAYING_POSITION_CHANGED, -1},
		{"seek relative", [] { return tqc_client_request_playback_seek_to_relateive(-25000); }, "TnPlaybackSeek",
		 NULL, TQC_EVENT_PLAYING_POSITION_CHANGED, -1},
		{"shuffle on", [] { return tqc_client_request_playback_shuffle(1); }, "TnPlaybackEnableShuffle", "1",
		 TQC_EVENT_SHUFFLE_CHANGED, -1},
		{"shuffle off", [] { return tqc_client_request_playback_shuffle(0); }, "TnPlaybackEnableShuffle", "0",
		 TQC_EVENT_SHUFFLE_CHANGED, -1},
		/* one track stays one track (2), the context is 1 */
		{"repeat one", [] { return tqc_client_request_playback_repeat(2); }, "TnPlaybackEnableRepeat", "2",
		 TQC_EVENT_REPEAT_CHANGED, -1},
		{"repeat context", [] { return tqc_client_request_playback_repeat(1); }, "TnPlaybackEnableRepeat", "1",
		 TQC_EVENT_REPEAT_CHANGED, -1},
		{"repeat off", [] { return tqc_client_request_playback_repeat(0); }, "TnPlaybackEnableRepeat", "0",
		 TQC_EVENT_REPEAT_CHANGED, -1},
		{"get shuffle", [] { return tqc_client_request_playback_get_shuffle(); }, NULL, NULL, 0,
		 TQC_REQUEST_PLAYBACK_GET_SHUFFLE},
		{"get repeat", [] { return tqc_client_request_playback_get_repeat(); }, NULL, NULL, 0,
		 TQC_REQUEST_PLAYBACK_GET_REPEAT},
		{"update info", [] { return tqc_client_request_playback_update_info(); }, NULL, NULL, 0,
		 TQC_REQUEST_PLAYBACK_UPDATE_INFO},
		{"update context", [] { return tqc_client_request_playback_update_context_info(); }, NULL, NULL, 0,
		 TQC_REQUEST_PLAYBACK_UPDATE_CONTEXT_INFO},
		{"play speed", [] { return tqc_client_request_playback_get_play_speed(); }, NULL, NULL, 0,
		 TQC_REQUEST_PLAYBACK_GET_PLAY_SPEED},
		{"radio", [] { return tqc_client_request_playback_play("tunelox:track:0001", true); }, NULL, NULL, 0,
		 TQC_REQUEST_PLAYBACK_PLAY_RADIO},
		{"set volume", [] { return tqc_client_request_playback_set_remote_volume(57); }, NULL, NULL, 0,
		 TQC_REQUEST_PLAYBACK_SET_VOLUME},
		{"volume up", [] { return tqc_client_request_playback_increase_remote_volume(); }, NULL, NULL, 0,
		 TQC_REQUEST_PLAYBACK_INCREASE_VOLUME},
		{"volume down", [] { return tqc_client_request_playback_decrease_remote_volume(); }, NULL, NULL, 0,
		 TQC_REQUEST_PLAYBACK_DECREASE_VOLUME},
	};
	for (const KindRow &row : rows) {
		SCOPED_TRACE(row.name);
		std::string extra = row.arg ? std::string("\"arg\": \"") + row.arg + "\"" : "";
		int calls = row.call ? engine_calls(root, row.call, extra) : 0;
		std::string not_defined = "Not defined yet [" + std::to_string(row.not_defined) + "]";
		int logged = count(root.log(), not_defined);
		int all_calls = (int)root.records("engine.jsonl").size();
		events.clear();
		ASSERT_EQ(0, row.send());
		if (row.call) {
			EXPECT_TRUE(wait_engine(row.call, extra, calls + 1, 5000));
		}
		if (row.event) {
			EXPECT_TRUE(wait_event(row.event, -1, 1, 5000));
		}
		if (row.not_defined >= 0) {
			EXPECT_TRUE(tntest::run_until([&] { return count(root.log(), not_defined) > logged; }));
			/* nothing reached the engine but its own pumping */
			std::vector<std::string> now = root.records("engine.jsonl");
			for (size_t i = all_calls; i < now.size(); i++)
				EXPECT_EQ(std::string::npos, now[i].find("\"call\": \"TnPlay")) << now[i];
		}
	}

	/* An image: the engine's address for it, fetched by the album-art
	 * manager and published to the client. */
	events.clear();
	ASSERT_EQ(0, tqc_client_request_playback_get_image("img0003"));
	EXPECT_TRUE(tntest::run_until(
		[&] { return backend.requests().find("\"/images/img0003.jpg\", \"status\": 200") != std::string::npos; }));
	char *cache = NULL;
	ASSERT_EQ(0, tqc_common_get_albumart_path_by_uid("img0003", &cache));
	std::string stored = cache;
	free(cache);
	EXPECT_TRUE(tntest::run_until([&] { return file_size(stored) > 0; }));
	EXPECT_TRUE(wait_event(TQC_EVENT_ALBUMART_CHANGED, -1, 1, 5000));
}

/* Thumbnails by address: only https from a provisioned place, only into the
 * package's folders; anything else is refused before a download starts and
 * the client gets no image event. */
TEST_F(PlaybackService, ThumbnailAddressAndSavePathRefused)
{
	prepare();
	add_provision(root, "[images]\nbase_urls=https://images.example.test/covers/\n");
	start_logged_in();
	ASSERT_FALSE(HasFatalFailure());
	char *cache_dir = app_get_cache_path();
	std::string cache = cache_dir;
	free(cache_dir);
	std::string inside = cache + "thumbs/t1.jpg";
	std::string http = "http://127.0.0.1:" + std::to_string(backend.port) + "/images/img0001.jpg";
	struct Row {
		std::string url;
		std::string path;
		const char *log;
	} rows[] = {
		{http, inside, "refused image url: not https"},
		{"https://images.example.test.evil.test/covers/a.jpg", inside, "not from a configured place"},
		{"https://images.example.test/other/a.jpg", inside, "not from a configured place"},
		{"https://images.example.test/covers/a.jpg", root.file("outside.jpg"), "refused save path"},
		{"https://images.example.test/covers/a.jpg", cache + "thumbs/../../escape.jpg", "refused save path"},
		{"https://images.example.test/covers/a.jpg", "thumbs/relative.jpg", "refused save path"},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.url + " -> " + row.path);
		int before = count(root.log(), row.log);
		ASSERT_EQ(0, tqc_client_request_playback_get_thumbnail(row.path.c_str(), row.url.c_str()));
		EXPECT_TRUE(tntest::run_until([&] { return count(root.log(), row.log) > before; }));
	}
	tntest::run_for(300);
	EXPECT_EQ(0, events_of(TQC_EVENT_IMAGE_RECEIVED));
	EXPECT_EQ(-1, file_size(inside));
	EXPECT_EQ(-1, file_size(root.file("outside.jpg")));
	EXPECT_EQ(std::string::npos, backend.requests().find("img0001"));
}

/* Thumbnails from the provisioned place over https, the server's
 * certificate checked against the provisioned CA: an image arrives at the
 * save path with event 1010 naming its address; a missing image, or a
 * server the trusted CA did not sign, leaves no file (not even the hidden
 * temporary one) and no event. */
TEST_F(PlaybackService, ThumbnailFetchedOverHttpsIntoTheSavePath)
{
	ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
	std::string images = "https://127.0.0.1:" + tntest::read_file(root.file("run/backend.port.https")) + "/images/";
	start_logged_in();
	ASSERT_FALSE(HasFatalFailure());
	char *cache_dir = app_get_cache_path();
	std::string thumbs = std::string(cache_dir) + "thumbs/";
	free(cache_dir);
	struct Row {
		const char *name;
		const char *file;
		const char *ca; /* the trusted CA file instead of the backend's, or NULL */
		const char *backend_log; /* what the backend logged, or NULL when no request arrived */
		bool stored;
	} rows[] = {
		{"thumb1.jpg", "t1.jpg", NULL, "\"path\": \"/images/thumb1.jpg\", \"status\": 200, \"scheme\": \"https\"",
		 true},
		{"missing.png", "t2.jpg", NULL, "\"path\": \"/images/missing.png\", \"status\": 404", false},
		{"thumb3.jpg", "t3.jpg", "run/no-such-ca.pem", NULL, false},
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		if (row.ca)
			provtest::set_values(root.path(), "tls", {{"ca_file", root.file(row.ca)}});
		std::string url = images + row.name;
		std::string path = thumbs + row.file;
		int stopped = count(root.log(), "download stopped");
		events.clear();
		ASSERT_EQ(0, tqc_client_request_playback_get_thumbnail(path.c_str(), url.c_str()));
		if (row.stored) {
			ASSERT_TRUE(wait_event(TQC_EVENT_IMAGE_RECEIVED));
			auto received = std::find_if(events.begin(), events.end(),
						     [](const Event &e) { return e.id == TQC_EVENT_IMAGE_RECEIVED; });
			EXPECT_EQ(url, received->image);
			std::string image = tntest::read_file(path);
			/* The backend's JPEG for this id: its comment holds the id. */
			EXPECT_EQ(0u, image.rfind("\xff\xd8\xff\xe0", 0)) << image.substr(0, 16);
			EXPECT_NE(std::string::npos, image.find("\xff\xfe")) << image.substr(0, 32);
			EXPECT_NE(std::string::npos, image.find("thumb1thumb1")) << image.substr(0, 32);
		} else {
			ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "download stopped") > stopped; }));
			tntest::run_for(200);
			EXPECT_EQ(0, events_of(TQC_EVENT_IMAGE_RECEIVED));
			EXPECT_EQ(0, events_of(TQC_EVENT_THUMBNAIL_FAILED));
			EXPECT_EQ(-1, file_size(path));
			EXPECT_EQ(-1, file_size(thumbs + "." + row.file));
		}
		if (row.backend_log)
			EXPECT_NE(std::string::npos, backend.requests().find(row.backend_log)) << backend.requests();
		else
			EXPECT_EQ(std::string::npos, backend.requests().find(row.name));
	}
	EXPECT_TRUE(root.log_has("curl_easy_perform() failed"));
}

/* Saving the current track: the Web API request leaves with the record
 * waiting for it; its answer publishes the state (event 1008) and a check
 * of the track's saved state follows, whose answer is published again. */
TEST_F(PlaybackService, SetSavedThroughTheWebApi)
{
	ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
	start_logged_in();
	ASSERT_FALSE(HasFatalFailure());
	play_album();
	ASSERT_FALSE(HasFatalFailure());
	struct {
		int saved;
		const char *method;
	} rows[] = {{0, "DELETE"}, {1, "PUT"}};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.method);
		events.clear();
		ASSERT_EQ(0, tqc_client_request_set_saved(row.saved));
		std::string change = std::string("\"method\": \"") + row.method + "\", \"path\": \"/v1/me/tracks\"";
		EXPECT_TRUE(tntest::run_until([&] { return backend.requests().find(change) != std::string::npos; }, 15000));
		EXPECT_TRUE(wait_event(TQC_EVENT_TRACK_SAVED_CHANGED, -1, 2, 15000));
		EXPECT_EQ(row.saved, pref_int(TQC_PREF_IS_SAVED));
	}
	EXPECT_EQ(2, count(backend.requests(), "\"path\": \"/v1/me/tracks/contains\""));
}

/* ---- playing ------------------------------------------------------------ */

/* A play request with nothing playing yet: the engine has no context, the
 * saved context (none) starts the preset; PCM reaches the audio record at
 * the real rate; a track change is published everywhere in order; a pause
 * request stops the audio and a skip starts it again. */
TEST_F(PlaybackService, PlayPcmPauseAndTrackChange)
{
	prepare();
	start_logged_in();
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_EQ(0, tqc_client_request_playback_play(NULL, false));
	ASSERT_TRUE(wait_engine("TnPlaybackPlay", "\"result\": 1006"));
	ASSERT_TRUE(wait_engine("TnPlayPreset", ""));
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 1; }));
	EXPECT_TRUE(wait_event(TQC_EVENT_PLAYING_STATUS_CHANGED));
	EXPECT_EQ("First Light", pref_str(TQC_PREF_META_TRACK));

	std::string wav = root.file("run/audio/") + kService + ".wav";
	ASSERT_NO_FATAL_FAILURE(enginetest::expect_pcm_at_real_rate(wav));

	/* A track change: new metadata in the preferences and the media
	 * controller, and the client hears 1003, 1005 and 1013 in that order. */
	events.clear();
	local_play(1);
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_TRUE(tntest::run_until([] { return pref_str(TQC_PREF_META_ALBUMART_UID) == "img0002"; }));
	EXPECT_EQ("Second Wind", pref_str(TQC_PREF_META_TRACK));
	EXPECT_EQ("tunelox:track:0002", pref_str(TQC_PREF_META_TRACK_URI));
	EXPECT_EQ(200000, pref_int(TQC_PREF_META_DURATION));
	std::string mc = root.file("run/mc/") + kService + ".json";
	EXPECT_TRUE(tntest::run_until(
		[&] { return tntest::read_file(mc).find("\"title\": \"Second Wind\"") != std::string::npos; }));
	ASSERT_TRUE(wait_event(TQC_EVENT_CONTEXT_CHANGED, -1, 1, 5000));
	auto at = [&](int id) {
		return std::find_if(events.begin(), events.end(), [id](const Event &e) { return e.id == id; }) -
		       events.begin();
	};
	EXPECT_LT(at(TQC_EVENT_TRACK_CHANGED), at(TQC_EVENT_PLAYING_POSITION_CHANGED));
	EXPECT_LT(at(TQC_EVENT_PLAYING_POSITION_CHANGED), at(TQC_EVENT_CONTEXT_CHANGED));
	EXPECT_EQ(0, events_of(TQC_EVENT_PLAYER_TYPE_CHANGED)); /* still a track */

	ASSERT_EQ(0, tqc_client_request_playback_pause());
	ASSERT_TRUE(wait_engine("TnPlaybackPause", ""));
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 0; }));
	long p0 = enginetest::expect_audio_stopped(wav);

	/* A skip while paused plays the next track: audio flows again. */
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_CAN_NEXT) == 1; }));
	ASSERT_EQ(0, tqc_client_request_playback_skip_to_next());
	ASSERT_TRUE(tntest::run_until([] { return pref_str(TQC_PREF_META_TRACK) == "Third Time"; }));
	EXPECT_TRUE(tntest::run_until([&] { return file_size(wav) > p0 + 44100; }, 5000));
}

/* The first play of a session makes the watch the active player: the skip
 * permissions are published before the programs hear that it plays, and a
 * skip either way reaches the engine and changes the published track. */
TEST_F(PlaybackService, TheFirstPlayOfASessionAllowsSkipsBothWays)
{
	prepare();
	start_logged_in();
	ASSERT_FALSE(HasFatalFailure());
	EXPECT_EQ(-12345, pref_int(TQC_PREF_CAN_NEXT)) << "nothing published before";
	local_play(0);
	ASSERT_FALSE(HasFatalFailure());
	/* Written before the playing state that local_play waited for. */
	EXPECT_EQ(1, pref_int(TQC_PREF_CAN_NEXT));
	EXPECT_EQ(1, pref_int(TQC_PREF_CAN_PRE));
	ASSERT_TRUE(tntest::run_until([] { return pref_str(TQC_PREF_META_TRACK_URI) == "tunelox:track:0001"; }));

	ASSERT_EQ(0, tqc_client_request_playback_skip_to_next());
	ASSERT_TRUE(wait_engine("TnPlaybackSkipToNext", "\"result\": 0"));
	EXPECT_TRUE(tntest::run_until([] { return pref_str(TQC_PREF_META_TRACK_URI) == "tunelox:track:0002"; }));
	ASSERT_EQ(0, tqc_client_request_playback_skip_to_prev());
	ASSERT_TRUE(wait_engine("TnPlaybackSkipToPrev", "\"result\": 0"));
	EXPECT_TRUE(tntest::run_until([] { return pref_str(TQC_PREF_META_TRACK_URI) == "tunelox:track:0001"; }));
}

/* A service that logged in and plays, stopped as the platform stops it,
 * with the voice assistant's library up and the Web API answering as on
 * the watch: every module's stop, in its order, logs no error. */
TEST_F(PlaybackService, AStopWhilePlayingLogsNoError)
{
	tnhost_registry_set_metadata(kService, "http://developer.norvale.com/tizen/metadata/voxla/sdk/version",
				     "1.0-beta.2.2");
	install_music_control();
	ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
	start_logged_in();
	ASSERT_FALSE(HasFatalFailure());
	/* the profile asked for at the login has come */
	ASSERT_TRUE(root.wait_log("country [SE]"));
	play_album();
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_TRUE(root.log_has("tns_voxla_init E : 0"));
	const std::string pid = " " + std::to_string(service) + " ";
	stop();
	std::string log = root.log();
	size_t from = log.find("stop [playback info]");
	ASSERT_NE(std::string::npos, from);
	ASSERT_NE(std::string::npos, log.find("stop [voice assistant]", from));
	std::istringstream lines(log.substr(from));
	std::string errors;
	for (std::string line; std::getline(lines, line);)
		if (line.find(pid + "E ") != std::string::npos || line.find(pid + "F ") != std::string::npos)
			errors += line + "\n";
	EXPECT_EQ("", errors);
}

/* A headset that goes away while it plays: the service lets go of the
 * audio output at once, the engine pauses and no more sound is written;
 * while paused the same changes nothing. */
TEST_F(PlaybackService, HeadsetUnpluggedWhilePlayingPausesAndReleasesTheOutput)
{
	prepare();
	hostctl({"set", "sound", "device 3", "type", "bluetooth"});
	start_logged_in();
	ASSERT_FALSE(HasFatalFailure());
	play_album();
	ASSERT_FALSE(HasFatalFailure());
	std::string wav = root.file("run/audio/") + kService + ".wav";
	ASSERT_TRUE(tntest::run_until([&] { return file_size(wav) > 44100; }));
	int pauses = engine_calls(root, "TnPlaybackPause");
	EXPECT_FALSE(root.log_has("release audio output"));

	hostctl({"set", "sound", "device 3", "connected", "false"});
	ASSERT_TRUE(root.wait_log("release audio output"));
	EXPECT_TRUE(root.wait_log("receive MM_MSG_CODE_INTERRUPTED_BY_EARJACK_UNPLUG"));
	EXPECT_TRUE(wait_engine("TnPlaybackPause", "", pauses + 1, 5000));
	EXPECT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 0; }));
	enginetest::expect_audio_stopped(wav);

	/* Paused: a headset going away again changes nothing. */
	int gone = count(root.log(), "connected[0]");
	hostctl({"set", "sound", "device 3", "connected", "true"});
	ASSERT_TRUE(root.wait_log("connected[1]"));
	hostctl({"set", "sound", "device 3", "connected", "false"});
	ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "connected[0]") > gone; }));
	tntest::run_for(300);
	EXPECT_EQ(1, count(root.log(), "release audio output"));
	EXPECT_EQ(pauses + 1, engine_calls(root, "TnPlaybackPause"));
}

/* A logout ends the player's part: not playing, not the active player,
 * and the clients hear 1002. */
TEST_F(PlaybackService, LogoutMakesThePlayerInactive)
{
	start_playing();
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_EQ(1, pref_int(TQC_PREF_IS_ACTIVE));
	events.clear();
	ASSERT_EQ(0, tn_client_request_logout());
	ASSERT_TRUE(wait_engine("TnConnectionLogout", "\"result\": 0"));
	EXPECT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_ACTIVE) == 0; }));
	EXPECT_TRUE(wait_event(TQC_EVENT_ACTIVE_STATUS_CHANGED));
	EXPECT_EQ(0, pref_int(TQC_PREF_IS_PLAYING));
}

/* ---- media-controller commands ----------------------------------------- */

struct McRow {
	const char *kind;
	const char *value;
	int request;      /* playback kind queued, -1 none */
	const char *call; /* engine call expected, or NULL */
	int reply;
	bool speaker;
};

/* Commands of another program reach the engine through the request
 * manager, and each is answered with its reply code; without an output
 * device, play and the skips are refused with 32 and reach nothing. */
TEST_F(PlaybackService, MediaControllerCommandsFromAnotherProgram)
{
	start_playing();
	ASSERT_FALSE(HasFatalFailure());
	const McRow rows[] = {
		{"action", "1", TQC_REQUEST_PLAYBACK_PAUSE, "TnPlaybackPause", 0, true},
		{"action", "0", TQC_REQUEST_PLAYBACK_PLAY, "TnPlaybackPlay", 0, true},
		{"action", "3", TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT, "TnPlaybackSkipToNext", 0, true},
		{"action", "4", TQC_REQUEST_PLAYBACK_SKIP_TO_PREV, "TnPlaybackSkipToPrev", 0, true},
		{"position", "45000", TQC_REQUEST_PLAYBACK_SEEK, "TnPlaybackSeek", 0, true},
		{"shuffle", "1", TQC_REQUEST_PLAYBACK_SHUFFLE, "TnPlaybackEnableShuffle", 0, true},
		{"repeat", "2", TQC_REQUEST_PLAYBACK_REPEAT, "TnPlaybackEnableRepeat", 0, true},
		{"action", "0", -1, NULL, 32, false},
		{"action", "3", -1, NULL, 32, false},
	};
	auto queued = [this](int kind) {
		std::string tag = "kind[" + std::to_string(kind) + "]";
		int n = 0;
		std::istringstream in(root.log());
		for (std::string l; std::getline(in, l);)
			n += l.find("playback request queued") != std::string::npos && l.find(tag) != std::string::npos;
		return n;
	};
	for (const McRow &row : rows) {
		SCOPED_TRACE(std::string(row.kind) + " " + row.value + (row.speaker ? "" : " without output"));
		tnhost_state_set("sound", "device 1", "connected", row.speaker ? "true" : "false");
		int calls = row.call ? engine_calls(root, row.call) : 0;
		size_t engine_lines = root.records("engine.jsonl").size();
		int before[TQC_REQUEST_PLAYBACK_SEEK_TO_RELATIVE + 1];
		for (int k = 0; k <= TQC_REQUEST_PLAYBACK_SEEK_TO_RELATIVE; k++)
			before[k] = queued(k);
		hostctl_result r = run_hostctl({"mc", kService, row.kind, row.value});
		ASSERT_EQ(0, r.code) << r.err;
		std::string id = r.out.substr(0, r.out.find('\n'));
		std::string line;
		ASSERT_TRUE(tntest::run_until([&] {
			for (const std::string &l : root.records("mc-replies.jsonl"))
				if (l.find("\"request_id\": \"" + id + "\"") != std::string::npos)
					line = l;
			return !line.empty();
		}, 10000));
		EXPECT_NE(std::string::npos, line.find("\"result\": " + std::to_string(row.reply) + "}")) << line;
		EXPECT_NE(std::string::npos, line.find("\"client\": \"hostctl\"")) << line;
		for (int k = 0; k <= TQC_REQUEST_PLAYBACK_SEEK_TO_RELATIVE; k++)
			EXPECT_EQ(before[k] + (k == row.request ? 1 : 0), queued(k)) << "kind " << k;
		if (row.call) {
			EXPECT_TRUE(wait_engine(row.call, "", calls + 1, 5000));
		} else {
			tntest::run_for(300);
			std::vector<std::string> now = root.records("engine.jsonl");
			for (size_t i = engine_lines; i < now.size(); i++)
				EXPECT_TRUE(now[i].find("\"call\": \"TnPlaybackPlay") == std::string::npos &&
					    now[i].find("\"call\": \"TnPlaybackSkip") == std::string::npos)
					<< now[i];
		}
	}
	tnhost_state_set("sound", "device 1", "connected", "true");
}

/* ---- what the playing context forbids -------------------------------------- */

/* Sends one media-controller command as hostctl; the reply line recorded
 * for it, empty when none came. */
std::string mc_command(const tntest::TestRoot &root, const char *kind, const char *value)
{
	hostctl_result r = run_hostctl({"mc", kService, kind, value});
	EXPECT_EQ(0, r.code) << r.err;
	std::string id = r.out.substr(0, r.out.find('\n'));
	std::string line;
	tntest::run_until([&] {
		for (const std::string &l : root.records("mc-replies.jsonl"))
			if (l.find("\"request_id\": \"" + id + "\"") != std::string::npos)
				line = l;
		return !line.empty();
	}, 10000);
	return line;
}

/* The radio's restrictions forbid shuffle and repeat: the service publishes
 * them with the context's name and the track's place in it; a client's
 * request reaches the engine, which refuses it (event 1023 with 10), and
 * the media controller refuses the commands with 40 before they reach the
 * engine. The album allows both again. */
TEST_F(PlaybackService, RestrictedContextRefusesShuffleAndRepeat)
{
	prepare();
	start_logged_in();
	ASSERT_FALSE(HasFatalFailure());
	/* The context keys are all written once 1013 is sent. */
	auto play_context = [this](const char *uri, int index, const char *type) {
		events.clear();
		ASSERT_EQ(0, tn_client_local_play_request(uri, index, 0, type, uri, NULL));
		ASSERT_TRUE(tntest::run_until(
			[&] { return events_of(TQC_EVENT_CONTEXT_CHANGED) > 0 && pref_str(TQC_PREF_CONTEXT_ID) == uri; }));
	};
	/* What the client library reads: 1 allowed, 0 forbidden. */
	auto permissions = [] {
		int shuffle = -1, repeat = -1, repeat_track = -1;
		EXPECT_EQ(0, tqc_client_get_can_shuffle(&shuffle));
		EXPECT_EQ(0, tqc_client_get_can_repeat(&repeat));
		EXPECT_EQ(0, tqc_client_get_can_repeat_track(&repeat_track));
		return std::to_string(shuffle) + std::to_string(repeat) + std::to_string(repeat_track);
	};
	play_context("tunelox:station:demo", 2, "station");
	ASSERT_FALSE(HasFatalFailure());
	EXPECT_EQ("station", pref_str(TQC_PREF_CONTEXT_TYPE));
	EXPECT_EQ("000", permissions());
	EXPECT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_META_INDEX) == 2; }));
	EXPECT_EQ("tunelox:track:0003", pref_str(TQC_PREF_META_TRACK_URI));
	EXPECT_TRUE(root.log_has("source [Demo Radio] (tunelox:station:demo, type:station), index[2]"));
	EXPECT_TRUE(root.log_has("shuffle: TN_PLAYBACK_RESTRICTION_AD_DISALLOW"));
	EXPECT_TRUE(root.log_has("repeat context: TN_PLAYBACK_RESTRICTION_ENDLESS_CONTEXT"));
	EXPECT_TRUE(root.log_has("repeat track: TN_PLAYBACK_RESTRICTION_AD_DISALLOW"));

	const struct {
		const char *name;
		std::function<int()> send;
		const char *call, *arg;
		const char *mc_kind, *mc_value;
	} rows[] = {
		{"shuffle on", [] { return tqc_client_request_playback_shuffle(1); }, "TnPlaybackEnableShuffle", "1",
		 "shuffle", "0"},
		{"repeat context", [] { return tqc_client_request_playback_repeat(1); }, "TnPlaybackEnableRepeat", "1",
		 "repeat", "0"},
		{"repeat one", [] { return tqc_client_request_playback_repeat(2); }, "TnPlaybackEnableRepeat", "2",
		 "repeat", "2"},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		std::string refused = std::string("\"result\": 13, \"arg\": \"") + row.arg + "\"";
		int n = engine_calls(root, row.call, refused);
		events.clear();
		ASSERT_EQ(0, row.send());
		EXPECT_TRUE(wait_engine(row.call, refused, n + 1, 5000));
		EXPECT_TRUE(wait_event(TQC_EVENT_ERROR, 10, 1, 5000));

		int calls = engine_calls(root, row.call);
		std::string reply = mc_command(root, row.mc_kind, row.mc_value);
		EXPECT_NE(std::string::npos, reply.find("\"result\": 40}")) << reply;
		tntest::run_for(300);
		EXPECT_EQ(calls, engine_calls(root, row.call));
	}
	EXPECT_EQ(0, pref_int(TQC_PREF_SHUFFLE, 0));
	EXPECT_EQ(0, pref_int(TQC_PREF_REPEAT, 0));

	play_context("tunelox:album:demo", 0, "album");
	ASSERT_FALSE(HasFatalFailure());
	EXPECT_EQ("111", permissions());
	EXPECT_TRUE(root.log_has("source [Demo Album] (tunelox:album:demo, type:album), index[0]"));
	std::string reply = mc_command(root, "shuffle", "0");
	EXPECT_NE(std::string::npos, reply.find("\"result\": 0}")) << reply;
	EXPECT_TRUE(wait_engine("TnPlaybackEnableShuffle", "\"result\": 0, \"arg\": \"1\""));
	EXPECT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_SHUFFLE) == 1; }));
}

/* ---- engine reports scripted in state/engine.ini ----------------------------- */

/* How often the engine stand-in has delivered one scripted callback
 * ("connection.2", "playback.17", "connectivity_request.0"). */
int delivered(const tntest::TestRoot &root, const std::string &callback)
{
	size_t dot = callback.rfind('.');
	std::string kind = callback.substr(0, dot);
	std::string call = kind == "connectivity_request" ? "offline.connectivity_change_request" : kind + ".on_notify";
	return engine_calls(root, call, "\"result\": " + callback.substr(dot + 1) + ",");
}

/* Has the engine stand-in raise the script's callbacks, and waits until it
 * delivered them all. */
void engine_raise(const tntest::TestRoot &root, const std::string &script)
{
	std::map<std::string, int> want;
	std::istringstream in(script);
	for (std::string callback; in >> callback;)
		want[callback] = (want.count(callback) ? want[callback] : delivered(root, callback)) + 1;
	hostctl({"set", "engine.raise", script});
	for (const auto &w : want) {
		bool done = tntest::run_until([&] { return delivered(root, w.first) >= w.second; }, 10000);
		if (!done) {
			/* what the engine and the service did meanwhile, for the cause */
			std::string log = root.log();
			ASSERT_TRUE(done) << w.first << ": " << delivered(root, w.first) << " of " << w.second
					  << " delivered\n" << tntest::read_file(root.file("run/engine.jsonl")) << "\n"
					  << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
		}
	}
}

/* The engine idles on a long time-out (a minute): a script written
 * meanwhile wakes it through the watch of its state file, not at its next
 * deadline. How soon is tn-bench-service's figure; the wait here only has
 * to end well before that deadline on a loaded machine. */
TEST_F(PlaybackService, ScriptWrittenWhileIdleIsActedOnAtOnce)
{
	prepare();
	start_logged_in();
	ASSERT_FALSE(HasFatalFailure());
	/* nothing more to do for the engine: it waits */
	tntest::run_for(1500);
	for (int round = 0; round < 3; round++) {
		int before = delivered(root, "connection.5");
		ASSERT_EQ(0, tnhost_state_set("engine", NULL, "raise", "connection.5"));
		EXPECT_TRUE(tntest::run_until([&] { return delivered(root, "connection.5") > before; }, 10000))
			<< "round " << round;
		/* the key is gone again before the next script */
		ASSERT_TRUE(tntest::run_until([] {
			char *v = tnhost_state_get("engine", NULL, "raise");
			bool gone = !v;
			free(v);
			return gone;
		}));
		tntest::run_for(300);
	}
}

/* Playback that needs the network pauses; a reconnect within 10 seconds
 * resumes it, a later one does not, and nothing is paused while nothing
 * plays. */
TEST_F(PlaybackService, NetworkRequiredPausesUntilAReconnectWithin10s)
{
	start_playing();
	ASSERT_FALSE(HasFatalFailure());
	int pauses = engine_calls(root, "TnPlaybackPause"), plays = engine_calls(root, "TnPlaybackPlay");
	ASSERT_NO_FATAL_FAILURE(engine_raise(root, "playback.17"));
	ASSERT_TRUE(wait_engine("TnPlaybackPause", "", pauses + 1));
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 0; }));
	ASSERT_NO_FATAL_FAILURE(engine_raise(root, "connection.4"));
	EXPECT_TRUE(root.wait_log("network required timestamp : "));
	EXPECT_TRUE(wait_engine("TnPlaybackPlay", "\"result\": 0", plays + 1));
	EXPECT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 1; }));

	ASSERT_NO_FATAL_FAILURE(engine_raise(root, "playback.17"));
	ASSERT_TRUE(wait_engine("TnPlaybackPause", "", pauses + 2));
	ASSERT_TRUE(root.wait_log("network required timer expired", 15000));
	plays = engine_calls(root, "TnPlaybackPlay");
	ASSERT_NO_FATAL_FAILURE(engine_raise(root, "connection.4"));
	tntest::run_for(1000);
	EXPECT_EQ(plays, engine_calls(root, "TnPlaybackPlay"));
	EXPECT_EQ(0, pref_int(TQC_PREF_IS_PLAYING));

	ASSERT_NO_FATAL_FAILURE(engine_raise(root, "playback.17"));
	tntest::run_for(500);
	EXPECT_EQ(pauses + 2, engine_calls(root, "TnPlaybackPause"));
	EXPECT_EQ(1, count(root.log(), "network required timer expired"));
}

/* Temporary errors behind a proxy that does not answer (neither Wi-Fi nor
 * cellular up) give error 10006, event 1023 with 15, at every second one
 * in a row; any other connection report starts the count again. The
 * engine asking for another connectivity (0 or 1) gives 10004, event 1023
 * with 13. */
TEST_F(PlaybackService, EngineConnectionReportsBecomeErrors)
{
	prepare();
	start_logged_in();
	ASSERT_FALSE(HasFatalFailure());
	const struct {
		const char *network;
		int published;
		const char *script;
		int number; /* the event's value */
		int events; /* how many */
	} rows[] = {
		{"wifi", TN_NETWORK_TYPE_WIFI, "connection.5 connection.2 connection.2", 15, 0},
		{"proxy", TN_NETWORK_TYPE_WPROXY, "connection.5 connection.2 connection.2 connection.2", 15, 1},
		{"proxy", TN_NETWORK_TYPE_WPROXY, "connection.5 connection.2 connection.2 connection.2 connection.2", 15,
		 2},
		{"proxy", TN_NETWORK_TYPE_WPROXY, "connection.5 connection.2 connection.3 connection.2 connection.4", 15, 0},
		{"wifi", TN_NETWORK_TYPE_WIFI, "connectivity_request.0", 13, 1},
		{"wifi", TN_NETWORK_TYPE_WIFI, "connectivity_request.1", 13, 1},
		{"wifi", TN_NETWORK_TYPE_WIFI, "connectivity_request.2", 13, 0},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.network) + ": " + row.script);
		set_network(row.network, row.published);
		ASSERT_FALSE(HasFatalFailure());
		events.clear();
		ASSERT_NO_FATAL_FAILURE(engine_raise(root, row.script));
		if (row.events) {
			EXPECT_TRUE(wait_event(TQC_EVENT_ERROR, row.number, row.events, 5000));
		}
		tntest::run_for(500);
		EXPECT_EQ(row.events, events_of(TQC_EVENT_ERROR));
	}
	EXPECT_TRUE(root.log_has("No response from proxy"));
	EXPECT_TRUE(root.log_has("connectivity change request = 2"));

	/* Entries of a script that do not read are recorded and skipped. */
	int reports = delivered(root, "connection.5");
	hostctl({"set", "engine.raise", "bogus.1,playback.x connection.5"});
	EXPECT_TRUE(tntest::run_until([&] { return delivered(root, "connection.5") > reports; }));
	EXPECT_EQ(1, engine_calls(root, "raise", "\"result\": 5, \"arg\": \"bogus.1\""));
	EXPECT_EQ(1, engine_calls(root, "raise", "\"result\": 5, \"arg\": \"playback.x\""));
}

/* The service started with its stored login, which the demo backend holds
 * unanswered until the test releases it: the login is with the engine
 * meanwhile, however slow the machine. */
struct LoginWaiting : PlaybackService {
	void start_login_waiting()
	{
		prepare();
		ASSERT_NO_FATAL_FAILURE(
			backend.control("/_control/fault", R"({"path": "/engine/login", "count": 1, "hold": true})"));
		start();
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_TRUE(wait_engine("TnConnectionLoginBlob", "\"result\": 0"));
	}
	void TearDown() override
	{
		backend.control("/_control/release");
		PlaybackService::TearDown();
	}
};

/* A disconnect while a login is with the engine ends the wait for it:
 * commands held behind the login run before the engine answers it, and
 * the login still completes. */
TEST_F(LoginWaiting, DisconnectEndsTheWaitForALogin)
{
	ASSERT_NO_FATAL_FAILURE(start_login_waiting());
	/* 11 of 15 is 48059 for the engine, which is at 65535 */
	hostctl({"set", "sound.volume.media", "11"});
	tntest::run_for(1000);
	ASSERT_EQ(0, engine_calls(root, "TnPlaybackUpdateVolume"));
	ASSERT_NO_FATAL_FAILURE(engine_raise(root, "connection.3"));
	EXPECT_TRUE(wait_engine("TnPlaybackUpdateVolume", "\"arg\": \"48059\"", 1, 3000));
	EXPECT_EQ(0, engine_calls(root, "login"));
	/* The backend answers: the login completes. */
	ASSERT_NO_FATAL_FAILURE(backend.control("/_control/release"));
	EXPECT_TRUE(root.wait_log("login result [2] error [0]", 20000));
}

/* A proxy that stays silent while a login is with the engine ends that
 * login with result 7 and error 15 at the second temporary error. */
TEST_F(LoginWaiting, SilentProxyEndsALoginWith7)
{
	ASSERT_NO_FATAL_FAILURE(start_login_waiting());
	set_network("proxy", TN_NETWORK_TYPE_WPROXY);
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_NO_FATAL_FAILURE(engine_raise(root, "connection.2"));
	tntest::run_for(300);
	EXPECT_FALSE(root.log_has("login result [7]"));
	ASSERT_NO_FATAL_FAILURE(engine_raise(root, "connection.2"));
	EXPECT_TRUE(root.wait_log("login result [7] error [15]", 5000));
	EXPECT_EQ(0, engine_calls(root, "login"));
	EXPECT_EQ(0, events_of(TQC_EVENT_ERROR));
}

/* Another device takes the playback over: the sink pauses, the watch is no
 * longer the active player while the engine plays on, and the media
 * controller shows it paused. An audio flush drops what the sink held; when
 * the watch is active again and plays, audio flows. */
TEST_F(PlaybackService, BecomingInactivePausesTheSink)
{
	const char *music_control = kMusicControl;
	install_music_control();
	start_playing();
	ASSERT_FALSE(HasFatalFailure());
	std::string wav = root.file("run/audio/") + kService + ".wav";
	std::string mc = root.file("run/mc/") + kService + ".json";
	ASSERT_TRUE(tntest::run_until([&] { return file_size(wav) > 44 + 44100; }, 10000));

	ASSERT_NO_FATAL_FAILURE(engine_raise(root, "playback.10"));
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_ACTIVE) == 0; }));
	EXPECT_EQ(1, pref_int(TQC_PREF_IS_PLAYING));
	long p0 = enginetest::expect_audio_stopped(wav);
	EXPECT_TRUE(tntest::run_until(
		[&] { return tntest::read_file(mc).find("\"state\": 2") != std::string::npos; }));
	/* the latest server, so the music-control service is told to keep it */
	EXPECT_TRUE(tntest::run_until([&] {
		for (const std::string &l : root.records("launches.jsonl"))
			if (l.find(music_control) != std::string::npos &&
			    l.find("set-latest-server-for-remote") != std::string::npos)
				return true;
		return false;
	}));

	ASSERT_NO_FATAL_FAILURE(engine_raise(root, "playback.12"));
	EXPECT_TRUE(root.wait_log("kTnPlaybackEventAudioFlush"));
	tntest::run_for(300);
	EXPECT_EQ(p0, file_size(wav));

	ASSERT_NO_FATAL_FAILURE(engine_raise(root, "playback.9 playback.0"));
	EXPECT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_ACTIVE) == 1; }));
	EXPECT_TRUE(tntest::run_until([&] { return file_size(wav) > p0 + 44100; }, 5000));
	EXPECT_TRUE(tntest::run_until(
		[&] { return tntest::read_file(mc).find("\"state\": 1") != std::string::npos; }));
}

/* ---- login ----------------------------------------------------------------- */

/* A password login stores the engine's blob; after a restart the service
 * logs in with that blob alone; when the engine then refuses the stored
 * blob (as after a new device id), the blob is removed and a login is
 * required again. No secret reaches the log. */
TEST_F(PlaybackService, StoredBlobAfterRestartThenRejectedBlob)
{
	prepare(false);
	start();
	ASSERT_FALSE(HasFatalFailure());
	login_when_required(root, "demo", "demo-pass");
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_TRUE(root.log_has("login result [2] error [0]"));
	ASSERT_EQ("demo-blob-0001", saved_blob());
	stop();

	start_logged_in(2);
	ASSERT_FALSE(HasFatalFailure());
	EXPECT_EQ(1, engine_calls(root, "TnConnectionLoginBlob", "\"result\": 0"));
	EXPECT_EQ(1, engine_calls(root, "TnConnectionLoginPassword"));
	EXPECT_EQ(TN_SVC_STATE_AVAILABLE, pref_int(TQC_PREF_SERVICE_STATE));
	stop();

	tnhost_state_set("engine", NULL, "fail.TnConnectionLoginBlob", "1");
	start();
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_TRUE(root.wait_log("device unique_id may be changed. remove current blob", 20000));
	EXPECT_TRUE(tntest::run_until([] { return saved_blob().empty(); }));
	EXPECT_TRUE(tntest::run_until(
		[] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_LOGIN_REQUIRED; }, 20000));
	EXPECT_EQ(2, count(root.log(), "login result [2] error [0]"));
	EXPECT_EQ(1, engine_calls(root, "TnConnectionLoginBlob", "\"result\": 1"));
	stop();
	std::string log = root.log();
	EXPECT_EQ(std::string::npos, log.find("demo-pass"));
	EXPECT_EQ(std::string::npos, log.find("demo-blob-0001"));
}

/* An engine may hand new credentials without a user name. The service
 * keeps them under the name it knows: the password login's, then, at the
 * next start, that of the stored login it logged in with; and each next
 * start logs in with the stored blob. */
TEST_F(PlaybackService, CredentialsWithoutAUserKeepTheLoginsName)
{
	prepare(false);
	tnhost_state_set("engine", NULL, "credentials.no_user", "true");
	start();
	ASSERT_FALSE(HasFatalFailure());
	login_when_required(root, "demo", "demo-pass");
	ASSERT_FALSE(HasFatalFailure());
	EXPECT_EQ(1, engine_calls(root, "connection.on_new_credentials", "\"arg\": \"\""));
	EXPECT_EQ("demo", pref_str(TQC_PREF_LOGIN_USER));
	EXPECT_EQ("demo-blob-0001", saved_blob());
	stop();

	for (int logins = 2; logins <= 3; logins++) {
		SCOPED_TRACE(logins);
		start_logged_in(logins);
		ASSERT_FALSE(HasFatalFailure());
		EXPECT_EQ(logins - 1, engine_calls(root, "TnConnectionLoginBlob", "\"result\": 0"));
		EXPECT_EQ(logins, engine_calls(root, "connection.on_new_credentials", "\"arg\": \"\""));
		EXPECT_EQ("demo", pref_str(TQC_PREF_LOGIN_USER));
		EXPECT_EQ("demo-blob-0001", saved_blob());
		stop();
	}
	std::string log = root.log();
	EXPECT_EQ(3, count(log, "new credentials name no user: stored under the login's"));
	EXPECT_EQ(2, count(log, "LoginBlob"));
	EXPECT_EQ(1, engine_calls(root, "TnConnectionLoginPassword"));
	EXPECT_EQ(1, count(log, "stored user differs")) << "only the first login set the user";
	EXPECT_EQ(std::string::npos, log.find("demo-pass"));
	EXPECT_EQ(std::string::npos, log.find("demo-blob-0001"));
}

/* A login answer that names no user logs nobody in, and a login that
 * names no canonical user does not unname the account: the stored login
 * and the known name stay. */
TEST_F(PlaybackService, ALoginThatNamesNoUserKeepsTheKnownName)
{
	prepare();
	ASSERT_FALSE(HasFatalFailure());
	struct {
		const char *name;
		const char *fault; /* the backend's answer to the login, or NULL */
		bool logged_in;
	} cases[] = {
		{"empty answer", "{\"path\": \"/engine/login\", \"body\": \"\"}", false},
		{"answer without a user", "{\"path\": \"/engine/login\", \"body\": \"\\ndemo-blob-0002\\n\"}", false},
		{"logged in, no canonical user", NULL, true},
	};
	int failed = 0, logins = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		preference_set_string(TQC_PREF_CANONICAL_USER_NAME, "demo");
		backend.control("/_control/clear");
		if (c.fault)
			backend.control("/_control/fault", c.fault);
		tnhost_state_set("engine", NULL, "login.no_canonical", c.fault ? "false" : "true");
		start();
		ASSERT_FALSE(HasFatalFailure());
		if (c.logged_in) {
			ASSERT_TRUE(wait_engine("login", "\"result\": 0", ++logins, 20000));
			ASSERT_TRUE(root.wait_log("login result [2] error [0]", 20000));
			EXPECT_TRUE(root.log_has("the engine names no canonical user: the known one is kept"));
		} else {
			/* the engine's general login error: service error 4 */
			ASSERT_TRUE(wait_engine("login", "\"result\": 12", ++failed, 20000));
			ASSERT_TRUE(tntest::run_until(
				[&] { return count(root.log(), "login result [4] error [4]") >= failed; }, 20000));
			EXPECT_TRUE(tntest::run_until(
				[] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_LOGIN_REQUIRED; }));
			EXPECT_EQ(0, count(root.log(), "login result [2]"));
		}
		EXPECT_EQ("demo", pref_str(TQC_PREF_CANONICAL_USER_NAME));
		EXPECT_EQ("demo", pref_str(TQC_PREF_LOGIN_USER));
		EXPECT_EQ("demo-blob-0001", saved_blob());
		stop();
	}
	EXPECT_EQ(0, engine_calls(root, "connection.on_new_credentials", "\"arg\": \"\""));
}

/* A login answer cut short or not well formed is a failed transfer, one
 * that names no real user a failed login, a failing backend no wrong
 * password: nobody is logged in, nothing is stored, the client hears why,
 * and the next start logs in with the stored login. */
TEST_F(PlaybackService, ALoginAnswerCutShortOrNamingNoRealUserLogsNobodyIn)
{
	prepare();
	ASSERT_FALSE(HasFatalFailure());
	const int transfer_failed = 1100, general = 12, bad_credentials = 8;
	struct {
		const char *name;
		const char *fault; /* the backend's answer to the login */
		int engine_error;  /* the stand-in's login outcome */
		int number;        /* the service error number: event 1023's value */
		const char *why;   /* the stand-in's reason for a failed transfer */
	} cases[] = {
		{"200 cut short", R"({"path": "/engine/login", "truncate": true})", transfer_failed, 4,
		 "cut short: 10 of 20 bytes"},
		{"garbled status line",
		 R"({"path": "/engine/login", "raw": "XTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\ndemo\ndemo-blob-0001\n"})",
		 transfer_failed, 4, "no status line"},
		{"status code not three digits",
		 R"({"path": "/engine/login", "raw": "HTTP/1.1 200OK\r\nContent-Length: 20\r\n\r\ndemo\ndemo-blob-0001\n"})",
		 transfer_failed, 4, "no status line"},
		{"header line without a colon",
		 R"({"path": "/engine/login", "raw": "HTTP/1.1 200 OK\r\nContent-Length 20\r\n\r\ndemo\ndemo-blob-0001\n"})",
		 transfer_failed, 4, "header line not well formed"},
		{"no end of the header",
		 R"({"path": "/engine/login", "raw": "HTTP/1.1 200 OK\r\nContent-Length: 20\r\ndemo\ndemo-blob-0001\n"})",
		 transfer_failed, 4, "no end of the header"},
		{"chunked body, a transfer coding never asked for",
		 R"({"path": "/engine/login", "raw": "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n)"
		 R"(14\r\ndemo\ndemo-blob-0001\n\r\n0\r\n\r\n"})",
		 transfer_failed, 4, "transfer coding chunked not read"},
		{"blank user", R"({"path": "/engine/login", "body": "   \ndemo-blob-0002\n"})", general, 4, NULL},
		{"control character in the user", R"({"path": "/engine/login", "body": "de\u0007mo\ndemo-blob-0002\n"})",
		 general, 4, NULL},
		{"NUL-led garbage", R"({"path": "/engine/login", "body": "\u0000\u0000\u00ff\u0001\ndemo-blob-0002\n"})",
		 general, 4, NULL},
		{"user not UTF-8",
		 R"({"path": "/engine/login", "raw": "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n)"
		 R"(d\u00ffmo\ndemo-blob-0002\n"})",
		 general, 4, NULL},
		{"500", R"({"path": "/engine/login", "status": 500})", transfer_failed, 4, NULL},
		{"503", R"({"path": "/engine/login", "status": 503})", transfer_failed, 4, NULL},
		{"403: the password is wrong", R"({"path": "/engine/login", "status": 403})", bad_credentials, 3, NULL},
	};
	int outcomes = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		preference_set_string(TQC_PREF_CANONICAL_USER_NAME, "demo");
		backend.control("/_control/clear");
		backend.control("/_control/fault", c.fault);
		int refused = events_of(TQC_EVENT_LOGIN_FAILED, 1), errors = events_of(TQC_EVENT_ERROR, c.number);
		int results = count(root.log(), "login result [");
		std::string outcome = "\"result\": " + std::to_string(c.engine_error);
		int before = engine_calls(root, "login", outcome);
		int refusals = c.why ? engine_calls(root, "http", c.why) : 0;
		start();
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_TRUE(wait_engine("login", "", ++outcomes, 20000));
		EXPECT_EQ(before + 1, engine_calls(root, "login", outcome));
		ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "login result [") > results; }, 20000));
		EXPECT_EQ(0, count(root.log(), "login result [2]"));
		EXPECT_TRUE(root.log_has("login result [4] error [" + std::to_string(c.number) + "]"));
		EXPECT_TRUE(wait_event(TQC_EVENT_LOGIN_FAILED, 1, refused + 1));
		EXPECT_TRUE(wait_event(TQC_EVENT_ERROR, c.number, errors + 1));
		EXPECT_TRUE(tntest::run_until(
			[] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_LOGIN_REQUIRED; }));
		if (c.why) {
			EXPECT_EQ(refusals + 1, engine_calls(root, "http", c.why));
		}
		EXPECT_EQ("demo", pref_str(TQC_PREF_CANONICAL_USER_NAME));
		EXPECT_EQ("demo", pref_str(TQC_PREF_LOGIN_USER));
		EXPECT_EQ("demo-blob-0001", saved_blob());
		stop();
	}
	EXPECT_EQ(0, engine_calls(root, "connection.on_new_credentials"));

	/* The stored login is good for the next start. A catalogue cut short
	 * goes through the same reader: no half catalogue is taken. */
	backend.control("/_control/clear");
	backend.control("/_control/fault", R"({"path": "/engine/catalogue", "truncate": true})");
	start();
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_TRUE(root.wait_log("login result [2] error [0]", 20000));
	EXPECT_EQ(1, engine_calls(root, "login", "\"result\": 0"));
	EXPECT_EQ(1, engine_calls(root, "connection.on_new_credentials", "\"arg\": \"demo\""));
	EXPECT_EQ(1, engine_calls(root, "catalogue", "\"result\": 0, \"arg\": \"0\""));
	EXPECT_EQ(1, engine_calls(root, "http", "GET /engine/catalogue: cut short"));
	EXPECT_EQ("demo-blob-0001", saved_blob());
	EXPECT_EQ("demo", pref_str(TQC_PREF_LOGIN_USER));
}

/* Answers HTTP allows in other forms than the backend's log in: a body
 * that ends at the close instead of a Content-Length, an interim answer
 * before the real one, lines ending in CR LF. */
TEST_F(PlaybackService, WellFormedLoginAnswersOfOtherFormsLogIn)
{
	prepare();
	ASSERT_FALSE(HasFatalFailure());
	struct {
		const char *name;
		const char *answer;
	} cases[] = {
		{"body up to the close", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\ndemo\ndemo-blob-0001\n"},
		{"interim answer first, HTTP/1.0, a field in other case and spacing",
		 "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\ncontent-length:\t20 \r\n\r\ndemo\ndemo-blob-0001\n"},
		{"CR LF line ends", "HTTP/1.1 200 OK\r\nContent-Length: 22\r\n\r\ndemo\r\ndemo-blob-0001\r\n"},
	};
	int logins = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		backend.control("/_control/clear");
		gchar *quoted = g_strescape(c.answer, NULL);
		backend.control("/_control/fault",
				std::string(R"({"path": "/engine/login", "raw": ")") + quoted + "\"}");
		g_free(quoted);
		start();
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_TRUE(wait_engine("login", "", ++logins, 20000));
		EXPECT_EQ(logins, engine_calls(root, "login", "\"result\": 0, \"arg\": \"demo\""));
		EXPECT_EQ(logins, engine_calls(root, "connection.on_new_credentials", "\"arg\": \"demo\""));
		EXPECT_EQ("demo-blob-0001", saved_blob());
		stop();
	}
	EXPECT_EQ(0, engine_calls(root, "http"));
}

/* A provisioning without a usable Web API address (the file damaged, the
 * address missing or not https) ends the start as one that cannot go on:
 * no login is sent, the stored login stays, and the state in force is
 * the one of a network the service cannot use. The optional keys are
 * optional: the address alone logs in. */
TEST_F(PlaybackService, AStartWithoutAWebApiCannotGoOn)
{
	prepare();
	ASSERT_FALSE(HasFatalFailure());
	const std::string path = root.file("pkg/com.tunelox.w-tunelox/provision/service.ini");
	const std::string webapi = std::string("[webapi]\nbase_url=") + enginetest::kUnansweredWebApi + "\n";
	struct {
		const char *name;
		std::string text;
		const char *unreadable; /* what the log says of the file, or NULL */
		bool logs_in;
	} cases[] = {
		{"damaged", webapi + "\x13\xff\xfe{garbage}\n[log]\n", "line 3 is not a [group], key=value or # comment line",
		 false},
		{"no address", "[credentials]\nclient_id=0123456789abcdef0123456789abcdef\n[images]\nbase_urls=https://a.test/\n",
		 NULL, false},
		{"not https", "[webapi]\nbase_url=http://127.0.0.1:1\n", NULL, false},
		{"the address alone", webapi, NULL, true},
	};
	int logins = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(0, tnhost_write_file_atomic(path.c_str(), c.text.data(), c.text.size(), 0600));
		int refused = count(root.log(), "login result [7] error [5]");
		start();
		ASSERT_FALSE(HasFatalFailure());
		if (c.logs_in) {
			ASSERT_TRUE(tntest::run_until(
				[&] { return count(root.log(), "login result [2] error [0]") > logins; }, 20000));
			logins++;
			EXPECT_TRUE(tntest::run_until(
				[] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_AVAILABLE; }));
		} else {
			ASSERT_TRUE(tntest::run_until(
				[&] { return count(root.log(), "login result [7] error [5]") > refused; }, 20000));
			EXPECT_TRUE(tntest::run_until(
				[] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_NETWORK_DISCONNECTED; }));
			EXPECT_TRUE(root.log_has("Web API base address is not provisioned: the streaming service cannot be reached"));
		}
		if (c.unreadable) {
			EXPECT_TRUE(root.log_has("provisioning file " + path + " is unreadable: " + c.unreadable));
		}
		EXPECT_EQ(logins, engine_calls(root, "TnConnectionLoginBlob"));
		EXPECT_EQ("demo", pref_str(TQC_PREF_LOGIN_USER));
		EXPECT_EQ("demo-blob-0001", saved_blob());
		stop();
	}
	EXPECT_FALSE(root.log_has("garbage"));
}

/* The test client: a program of another package, which the service admits
 * only for its login. */
const char *const kTestClient = "com.norvale.w-tunelox-test";

struct TestClientLogin : PlaybackService {
	void SetUp() override { attach_as(kTestClient, kTestClient); }
};

/* The test client's login ignores the id and password it sends: with a
 * provisioned test account the service logs in with that account; without
 * one nothing reaches the engine. */
TEST_F(TestClientLogin, OnlyWithTheProvisionedAccount)
{
	prepare(false);
	service = start_service();
	ASSERT_GT(service, 0);
	/* the engine's own try without a stored login is over */
	ASSERT_TRUE(root.wait_log("login result [5] error [0]", 20000));
	auto send_login = [] {
		bundle *b = bundle_create();
		bundle_add_str(b, TQC_KEY_MSG_ID, TQC_MSG_LOGIN);
		bundle_add_str(b, TQC_KEY_ID, "intruder");
		bundle_add_str(b, TQC_KEY_PASSWORD, "intruder-pass");
		int r = message_port_send_message(kService, TQC_SERVICE_PORT, b);
		bundle_free(b);
		return r;
	};
	ASSERT_EQ(0, send_login());
	ASSERT_TRUE(root.wait_log("test account not provisioned"));
	tntest::run_for(300);
	EXPECT_EQ(0, engine_calls(root, "TnConnectionLoginPassword"));

	add_provision(root, "[test_account]\nuser=demo\npassword=demo-pass\n");
	for (int attempt = 0; attempt < 5 && !root.log_has("login result [2] error [0]"); attempt++) {
		ASSERT_EQ(0, send_login());
		tntest::run_until([&] { return root.log_has("login result [2] error [0]"); }, 8000);
	}
	EXPECT_TRUE(root.log_has("login result [2] error [0]"));
	EXPECT_GE(engine_calls(root, "TnConnectionLoginPassword", "\"arg\": \"demo\""), 1);
	EXPECT_EQ(0, engine_calls(root, "TnConnectionLoginPassword", "intruder"));
	stop_service(&service);
	EXPECT_FALSE(root.log_has("demo-pass"));
	EXPECT_FALSE(root.log_has("intruder-pass"));
}

/* ---- playing not possible --------------------------------------------------- */

struct RefusalRow {
	const char *network;
	int published;
	int cellular_allowed;
	int offline; /* the engine's offline status to wait for */
	int reason;  /* 1023's value, 0 when playing goes ahead */
};

/* Play, skip and local play are refused with event 1023 when streaming
 * over cellular data is not allowed (6), and reach the engine once it is;
 * without a network a logged-in engine goes offline and plays what it
 * has downloaded. */
TEST_F(PlaybackService, RefusedWhenPlayingIsNotPossible)
{
	start_playing();
	ASSERT_FALSE(HasFatalFailure());
	const RefusalRow rows[] = {
		{"cellular", TN_NETWORK_TYPE_CELLULAR, 0, 0, 6},
		{"none", TN_NETWORK_TYPE_DISCONNECTED, 0, 1, 0},
		{"cellular", TN_NETWORK_TYPE_CELLULAR, 1, 0, 0},
		{"wifi", TN_NETWORK_TYPE_WIFI, 0, 0, 0},
	};
	const std::vector<std::pair<const char *, std::function<int()>>> requests = {
		{"TnPlaybackPlay", [] { return tqc_client_request_playback_play(NULL, false); }},
		{"TnPlaybackSkipToNext", [] { return tqc_client_request_playback_skip_to_next(); }},
		{"TnPlayUri", [] {
			 return tn_client_local_play_request("tunelox:album:demo", 0, 0, NULL, "tunelox:album:demo", NULL);
		 }},
	};
	for (const RefusalRow &row : rows) {
		tn_client_set_cellular_playing_allowed(row.cellular_allowed);
		set_network(row.network, row.published);
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_TRUE(tntest::run_until(
			[&] { return pref_int(TQC_PREF_OFFLINE_MODE_STATUS, 0) == row.offline; }, 10000));
		for (const auto &req : requests) {
			SCOPED_TRACE(std::string(row.network) + " allowed " + std::to_string(row.cellular_allowed) + ": " +
				     req.first);
			int calls = engine_calls(root, req.first);
			events.clear();
			ASSERT_EQ(0, req.second());
			if (row.reason) {
				EXPECT_TRUE(wait_event(TQC_EVENT_ERROR, row.reason, 1, 5000));
				tntest::run_for(300);
				EXPECT_EQ(calls, engine_calls(root, req.first));
			} else {
				EXPECT_TRUE(wait_engine(req.first, "", calls + 1, 5000));
				EXPECT_EQ(0, events_of(TQC_EVENT_ERROR));
			}
		}
	}
}

/* Without a network and without a login the engine is not offline either:
 * a local play is refused with 7 and reaches nothing. */
TEST_F(PlaybackService, NoNetworkWithoutLoginRefusedWith7)
{
	prepare(false);
	tnhost_state_set("network", NULL, "type", "none");
	tnhost_state_set("network", NULL, "wifi_activation", "refuse");
	start();
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_TRUE(root.wait_log("no available connection", 20000));
	ASSERT_EQ(0, tn_client_local_play_request("tunelox:album:demo", 0, 0, NULL, "tunelox:album:demo", NULL));
	EXPECT_TRUE(wait_event(TQC_EVENT_ERROR, 7, 1, 5000));
	tntest::run_for(300);
	EXPECT_EQ(0, engine_calls(root, "TnPlayUri"));
}

} // namespace

/* ---- easy control ---------------------------------------------------------- */

/* With easy control allowed, playing shows the player when the display next
 * goes off, or at once when it is off already. A stop before the display
 * goes off, or easy control not allowed, shows nothing. */
TEST_F(PlaybackService, EasyControlShowsThePlayerWhenTheDisplayGoesOff)
{
	if (!tn_feature_enable_easy_control())
		GTEST_SKIP() << "easy control is off in this build";
	auto shown = [&] {
		int n = 0;
		for (const std::string &l : root.records("launches.jsonl"))
			n += l.find("\"to\": \"com.tunelox.w-tunelox\"") != std::string::npos &&
			     l.find("\"playview\": \"show\"") != std::string::npos;
		return n;
	};
	/* Each change is waited for as the sync policy logs it. */
	auto display = [&](const char *state, const char *logged) {
		int before = count(root.log(), logged);
		hostctl({"set", "device.display", state});
		ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), logged) > before; }, 15000)) << state;
	};
	auto display_on = [&] { display("on", "display state [0]\033"); };
	auto display_off = [&] { display("off", "reserved playview ["); };
	auto playing = [&](bool on) {
		int before = engine_calls(root, on ? "TnPlaybackPlay" : "TnPlaybackPause");
		ASSERT_EQ(0, on ? tqc_client_request_playback_play(NULL, false) : tqc_client_request_playback_pause());
		ASSERT_TRUE(wait_engine(on ? "TnPlaybackPlay" : "TnPlaybackPause", "", before + 1));
		ASSERT_TRUE(tntest::run_until([on] { return pref_int(TQC_PREF_IS_PLAYING) == (on ? 1 : 0); }, 15000));
	};

	prepare();
	start_logged_in();
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_EQ(0, tn_client_set_easy_control_allowed(1));
	/* the display is on: the host's default */

	/* Playing with the display on only reserves the player, which shows
	 * when the display goes off. */
	ASSERT_NO_FATAL_FAILURE(playing(true));
	tntest::run_for(300);
	EXPECT_EQ(0, shown());
	ASSERT_NO_FATAL_FAILURE(display_off());
	EXPECT_TRUE(tntest::run_until([&] { return shown() == 1; }, 15000));
	EXPECT_TRUE(root.log_has("easy control [1] reserved playview [1]"));

	/* Playing starts while the display is off: the player shows at once. */
	ASSERT_NO_FATAL_FAILURE(playing(false));
	int before = shown();
	ASSERT_NO_FATAL_FAILURE(playing(true));
	EXPECT_TRUE(tntest::run_until([&] { return shown() == before + 1; }, 15000));
	/* Once a start, not once each update saying it plays. */
	tntest::run_for(300);
	EXPECT_EQ(before + 1, shown());

	/* A stop drops the reservation. */
	ASSERT_NO_FATAL_FAILURE(display_on());
	ASSERT_NO_FATAL_FAILURE(playing(false));
	before = shown();
	ASSERT_NO_FATAL_FAILURE(playing(true));
	ASSERT_NO_FATAL_FAILURE(playing(false));
	ASSERT_NO_FATAL_FAILURE(display_off());
	tntest::run_for(300);
	EXPECT_EQ(before, shown());

	/* Not allowed: playing reserves nothing and shows nothing. */
	ASSERT_EQ(0, tn_client_set_easy_control_allowed(0));
	ASSERT_NO_FATAL_FAILURE(display_on());
	ASSERT_NO_FATAL_FAILURE(playing(true));
	ASSERT_NO_FATAL_FAILURE(display_off());
	tntest::run_for(300);
	EXPECT_EQ(before, shown());
	EXPECT_EQ(0, count(root.log(), "easy control [0] reserved playview [1]"));
}

/* ---- a full preference folder ---------------------------------------------- */

namespace {

/* What comes once room is made, and what TQC/isPlaying then holds. */
struct RoomRow {
	const char *name;
	void (*then)(PlaybackService *t);
	int playing;
};

void PrintTo(const RoomRow &row, std::ostream *os)
{
	*os << row.name;
}

/* The package's preference folder on a small file system of its own, left
 * without a free byte before the service starts. */
struct FullPreferences : PlaybackService, ::testing::WithParamInterface<RoomRow> {
	tntest::SmallFs small_fs;

	int failures(const char *key) const
	{
		return count(root.log(), std::string("preference_set_int(") + key + ") .. [");
	}
	int rewrites(const char *key) const { return count(root.log(), std::string(key) + " written again"); }
};

/* Logged in and playing while the folder is full: the engine plays and
 * the media controller says so, the keys keep what they held, each refused
 * key is logged once however often it was set. Room made, nothing is
 * written by that alone; after the row's step the programs hear of the
 * state written late and read the truth, each key's rewrite logged once. */
TEST_P(FullPreferences, ThePublishedStateIsWrittenOnceThereIsRoom)
{
	prepare();
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_EQ(0, preference_set_int(TQC_PREF_SERVICE_STATE, 0));
	ASSERT_EQ(0, preference_set_int(TQC_PREF_IS_PLAYING, 0));
	if (!tntest::fill_folder(&small_fs, root.file("pkg/com.tunelox.w-tunelox/pref")))
		return;
	/* The store refuses a new value and keeps the old one whole. */
	ASSERT_EQ(PREFERENCE_ERROR_IO_ERROR, preference_set_int(TQC_PREF_IS_PLAYING, 1));
	ASSERT_EQ(0, pref_int(TQC_PREF_IS_PLAYING));
	ASSERT_NO_FATAL_FAILURE(start_logged_in());

	std::string mc = root.file("run/mc/") + kService + ".json";
	std::string wav = root.file("run/audio/") + kService + ".wav";
	ASSERT_EQ(0, tn_client_local_play_request("tunelox:album:demo", 1, 0, "album", "tunelox:album:demo", NULL));
	ASSERT_TRUE(wait_engine("TnPlayUri", "\"arg\": \"tunelox:album:demo\""));
	ASSERT_TRUE(tntest::run_until([&] { return file_size(wav) > 44 + 44100; }, 10000)) << root.log();
	ASSERT_TRUE(root.wait_log("kTnPlaybackNotifyPlay")) << root.log();
	EXPECT_TRUE(tntest::run_until([&] {
		std::string shown = tntest::read_file(mc);
		return shown.find("\"state\": 1") != std::string::npos &&
		       shown.find("\"title\": \"Second Wind\"") != std::string::npos;
	})) << tntest::read_file(mc);
	EXPECT_EQ(0, pref_int(TQC_PREF_SERVICE_STATE));
	EXPECT_EQ(0, pref_int(TQC_PREF_IS_PLAYING));
	EXPECT_EQ("(missing)", pref_str(TQC_PREF_META_TRACK_URI));
	EXPECT_EQ(1, failures(TQC_PREF_SERVICE_STATE)) << "INITIALIZING, then AVAILABLE";
	EXPECT_EQ(1, failures(TQC_PREF_IS_PLAYING));
	EXPECT_EQ(0, rewrites(TQC_PREF_SERVICE_STATE));

	ASSERT_TRUE(tntest::free_storage(&small_fs));
	events.clear();
	ASSERT_NO_FATAL_FAILURE(GetParam().then(this));
	int playing = GetParam().playing;
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_AVAILABLE; }))
		<< root.log();
	EXPECT_TRUE(tntest::run_until([&] { return pref_int(TQC_PREF_IS_PLAYING) == playing; }));
	EXPECT_TRUE(tntest::run_until([] { return pref_str(TQC_PREF_META_TRACK_URI) == "tunelox:track:0002"; }));
	EXPECT_TRUE(wait_event(TQC_EVENT_SERVICE_STATE_CHANGED)) << "the programs read it again";
	EXPECT_TRUE(wait_event(TQC_EVENT_PLAYING_STATUS_CHANGED));
	EXPECT_TRUE(wait_event(TQC_EVENT_TRACK_CHANGED));
	std::string state = std::string("\"state\": ") + (playing ? "1" : "2");
	EXPECT_TRUE(tntest::run_until([&] { return tntest::read_file(mc).find(state) != std::string::npos; }));
	EXPECT_EQ(1, failures(TQC_PREF_SERVICE_STATE));
	EXPECT_EQ(1, failures(TQC_PREF_IS_PLAYING));
	EXPECT_EQ(1, rewrites(TQC_PREF_SERVICE_STATE));
	EXPECT_EQ(1, rewrites(TQC_PREF_IS_PLAYING));
}

INSTANTIATE_TEST_SUITE_P(
	Then, FullPreferences,
	::testing::Values(
		/* A resumed widget or main program subscribes. */
		RoomRow{"AProgramComesToTheFront",
			[](PlaybackService *) { ASSERT_EQ(0, tn_svc_client_set_event_subscription(true)); }, 1},
		/* Its own key is written at once, every kept key follows. */
		RoomRow{"APause",
			[](PlaybackService *t) {
				ASSERT_EQ(0, tqc_client_request_playback_pause());
				ASSERT_TRUE(t->wait_engine("TnPlaybackPause", ""));
			},
			0}),
	[](const ::testing::TestParamInfo<RoomRow> &info) { return std::string(info.param.name); });

} // namespace
