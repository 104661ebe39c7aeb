/* The playback facade against a real service peer (tests/peers/fake-server)
 * on the host message port: server events become application events on the
 * program's event bus, error sub-codes become notices, play requests reach
 * the service, and the cached records answer the getters. No window: the
 * notices are seen in the log ("showMessage ..."), the pop-ups themselves
 * in the user-interface tests. */
#include "client_test_support.h"

#include <Elementary.h>

#include <string.h>

#include "EventDispatcher.h"
#include "TnAppData.h"
#include "TnAppEvent.h"
#include "TnPlayCore.h"
#include "tqc-client-event.h"
#include "tqc-client-request.h"
#include "tqc-client.h"

using namespace tqctest;

namespace {

/* What reached the bus: "<id> <data>", the data read as the facade's
 * table documents it for that id. */
class Recorder : public EventListener {
public:
	std::vector<std::string> seen;
	void onEvent(EventMessage msg) override
	{
		int id = msg.getId();
		if (id <= EVENT_MAX)
			return;
		void *d = msg.getData();
		std::string data;
		switch (id) {
		case TN_EVENT_IMAGE_RECEIVED:
		case TN_EVENT_THUMBNAIL_FAILED:
			data = d ? static_cast<const char *>(d) : "null";
			break;
		case TN_EVENT_PIN_REQUEST_USER_CODE:
			data = d ? static_cast<tqc_pin_code_s *>(d)->user_code : "null";
			break;
		case TN_EVENT_SERVICE_ERROR_NOTIFIED:
			data = d ? std::to_string(static_cast<tqc_event_error_s *>(d)->value) : "null";
			break;
		case TN_EVENT_PLAY_REQUESTED:
			data = d ? "data" : "none";
			break;
		default:
			data = std::to_string(TQC_EVENT_VALUE(d));
		}
		seen.push_back(std::to_string(id) + " " + data);
	}
};

bundle *error_bundle(int32_t event, int32_t value, const char *text)
{
	bundle *b = event_bundle(event, value);
	if (text)
		bundle_add_str(b, TQC_KEY_EVENT_ERROR_STRING, text);
	return b;
}

/* The playback records the service got, as "kind value position". */
std::vector<std::string> playback_requests(const std::vector<Msg> &msgs)
{
	std::vector<std::string> out;
	for (const Msg &m : msgs) {
		if (m.id() != TQC_MSG_PLAYBACK)
			continue;
		std::string hex = m.str(TQC_KEY_PLAYBACK_RECORD);
		unsigned char bytes[TQC_REQUEST_PLAYBACK_SIZE] = {};
		for (size_t i = 0; i < sizeof(bytes) && 2 * i + 1 < hex.size(); i++)
			bytes[i] = (unsigned char)strtol(hex.substr(2 * i, 2).c_str(), nullptr, 16);
		tqc_request_playback_s r;
		tqc_request_playback_decode(bytes, sizeof(bytes), &r);
		out.push_back(std::to_string(r.kind) + " " + std::to_string(r.value) + " " + std::to_string(r.position));
	}
	return out;
}

class PlayCoreTest : public ClientFixture {
protected:
	void SetUp() override
	{
		ClientFixture::SetUp();
		elm_init(0, nullptr);
		start_service();
		ASSERT_EQ(0, tqc_client_init());
		ASSERT_TRUE(wait_received(1));
		EventDispatcher::getInstance()->attach(&rec);
		TnPlayCore::getInstance()->init();
		TnAppData::getInstance()->paused = false;
	}
	void TearDown() override
	{
		TnPlayCore::getInstance()->deinit();
		EventDispatcher::getInstance()->detach(&rec);
		tqc_client_deinit();
		ClientFixture::TearDown();
	}
	/* Events seen since the last call. */
	std::vector<std::string> take()
	{
		std::vector<std::string> out;
		out.swap(rec.seen);
		return out;
	}
	size_t requests_now() const { return playback_requests(received()).size(); }
	/* Waits for the n-th playback request; its "kind value position". */
	std::string wait_request(size_t n, int timeout_ms = 8000)
	{
		if (!tntest::run_until([&] { return requests_now() >= n; }, timeout_ms))
			return "(none)";
		return playback_requests(received())[n - 1];
	}

	Recorder rec;
	typedef std::vector<std::string> Lines;
};

TEST_F(PlayCoreTest, ServerEventsBecomeApplicationEvents)
{
	/* server id -> the application event and data that reach the bus. */
	const struct {
		int server;
		const char *expected; /* "" : nothing posted */
	} table[] = {
		{1000, "1004 10000"}, {1001, "1006 10010"}, {1003, "1002 10030"}, {1004, "1007 10040"},
		{1005, "1008 10050"}, {1006, "1009 10060"}, {1007, "1010 10070"}, {1008, "1011 10080"},
		{1013, "1016 10130"}, {1014, "1040 10140"}, {1015, "1017 10150"},
		{1016, "1018 10160"}, {1017, "1001 10170"}, {1021, "1026 10210"}, {1022, "1027 10220"},
		{1026, "1032 10260"}, {1027, "1033 10270"}, {1028, "1034 10280"},
		{1029, "1035 10290"}, {1030, "1036 10300"}, {1031, "1037 10310"}, {1032, "1038 10320"},
		{1033, "1039 10330"}, {1034, "1041 10340"}, {1035, "1042 10350"}, {1036, "1043 10360"},
		{1002, ""}, {1018, ""}, {1019, ""}, {1020, ""},
		/* The client library drops ids the service never sends. */
		{1009, ""}, {1024, ""}, {1037, ""}, {999, ""},
	};
	for (const auto &row : table) {
		send_from(event_bundle(row.server, row.server * 10));
		Lines got = take();
		if (*row.expected)
			EXPECT_EQ(Lines{row.expected}, got) << "server event " << row.server;
		else
			EXPECT_EQ(Lines{}, got) << "server event " << row.server;
	}
	for (int undefined : {1002, 1018, 1019, 1020})
		EXPECT_TRUE(root->log_has("Not defined yet [" + std::to_string(undefined) + "]")) << undefined;
	/* Easy control is off: the playing-state event left the reserved
	 * screen alone. */
	EXPECT_TRUE(root->records("reserved-screen.jsonl").empty());
	/* Were they to come, these two would be relayed too. */
	EXPECT_EQ(TN_EVENT_SERVER_EVENT_1009, TnPlayCore::appEventOf(1009));
	EXPECT_EQ(TN_EVENT_REQUEST_EXIT, TnPlayCore::appEventOf(1024));
	EXPECT_EQ(0, TnPlayCore::appEventOf(1037));

	/* Events with a text or a record hand it on unchanged. */
	bundle *image = event_bundle(TQC_EVENT_IMAGE_RECEIVED, 0);
	bundle_add_str(image, TQC_KEY_EVENT_IMAGE_ID, "spotify:image:ab12");
	send_from(image);
	bundle *thumb = event_bundle(TQC_EVENT_THUMBNAIL_FAILED, 0);
	bundle_add_str(thumb, TQC_KEY_EVENT_IMAGE_ID, "img-9");
	send_from(thumb);
	bundle *pin = event_bundle(TQC_EVENT_PIN_USER_CODE, 0);
	bundle_add_str(pin, TQC_KEY_USER_CODE, "QX7K");
	bundle_add_str(pin, TQC_KEY_PIN_URL, "https://pair.example/");
	send_from(pin);
	EXPECT_EQ((Lines{"1014 spotify:image:ab12", "1015 img-9", "1031 QX7K"}), take());
}

TEST_F(PlayCoreTest, ErrorSubCodesBecomeNoticesAndNotifications)
{
	ASSERT_EQ(0, pref_set(TQC_PREF_USE_OFFLINE_FEATURE, "int", "0"));
	/* code -> the notice shown ("" none) and whether 1112 follows. */
	const struct {
		int code;
		const char *notice;
		bool notify;
	} table[] = {
		{2, "IDS_TN_ERROR_NOT_ACTIVE_DEVICE, sub : (null)", true},
		{4, "IDS_TN_UNABLE_TO_LOGIN, sub : IDS_TN_PLEASE_TRY_AGAIN", false},
		{5, "IDS_TN_UNABLE_TO_LOGIN, sub : IDS_TN_CHECK_YOUR_CONNECTION", true},
		{6, "IDS_TN_WIFI_CONNECTION_LOST, sub : IDS_TN_SWITCHING_TO_STREAM_OVER_LTE", true},
		{7, "IDS_TN_ERROR_UNABLE_TO_PLAY_CHECK_YOUR_CONNECTION, sub : (null)", true},
		{8, "IDS_TN_ERROR_STORAGE_FULL, sub : IDS_TN_ERROR_TO_DOWNLOAD_MUSIC_FREE_UP_SPACE", true},
		{9, "IDS_TN_ERROR_SONG_IS_UNAVAILABLE, sub : (null)", true},
		{10, "IDS_TN_ERROR_UNSUPPORTED, sub : (null)", true},
		{11, "IDS_TN_ERROR_PREFETCH_UNAVAILABE, sub : (null)", false},
		{12, "IDS_TN_ERROR_YOUVE_HIT_DOWNLOAD_LIMIT, sub : IDS_TN_REMOVE_SONGS_FROM_YOUR_DEVICE_TO_DONWLOAD", false},
		{13, "IDS_TN_ERROR_ITS_BEEN_A_WHILE_ONLINE_GO_ONLINE_TO_KEEP_YOUR_MUSIC_UP_TO_DATE, sub : (null)", false},
		{14, "IDS_TN_ERROR_UNABLE_TO_CONNECT, sub : IDS_TN_ERROR_GO_TO_SETTTING_TO_CONNECT_TO_THE_INTERNET", true},
		{15, "", true},
		{3, "", false},
		{16, "", false},
		{0, "", false},
		{-4, "", false},
		{0xFFFFF, "", false},
		{0x100003, "", true},
	};
	for (const auto &row : table) {
		size_t notices = count_log("showMessage main : ");
		size_t shown = *row.notice ? count_log(std::string("showMessage main : ") + row.notice + ", timeout: 5.000000") : 0;
		send_from(error_bundle(TQC_EVENT_ERROR, row.code, "detail"));
		if (*row.notice)
			EXPECT_EQ(shown + 1, count_log(std::string("showMessage main : ") + row.notice + ", timeout: 5.000000"))
				<< "code " << row.code;
		else
			EXPECT_EQ(notices, count_log("showMessage main : ")) << "code " << row.code;
		EXPECT_EQ(row.notify ? Lines{"1112 " + std::to_string(row.code)} : Lines{}, take()) << "code " << row.code;
	}
	EXPECT_TRUE(root->log_has("Unable to log in, Please enter username & password"));
	EXPECT_TRUE(root->log_has("* Critical * ignore unknown error : [3]"));

	/* With offline use on, code 14 tells the user to leave offline mode. */
	ASSERT_EQ(0, pref_set(TQC_PREF_USE_OFFLINE_FEATURE, "int", "1"));
	send_from(error_bundle(TQC_EVENT_ERROR, 14, nullptr));
	EXPECT_TRUE(root->log_has("showMessage main : IDS_TN_ERROR_UNABLE_TO_PLAY_MUSIC, sub : "
				  "IDS_TN_ERROR_LEAVE_OFFLINE_MODE_AND_MAKE_SURE_YOURE_ONLINE, timeout: 5.000000"));
	EXPECT_EQ(Lines{"1112 14"}, take());

	/* Paused: no notice, but the notification still goes out. */
	TnAppData::getInstance()->paused = true;
	size_t notices = count_log("showMessage main : ");
	send_from(error_bundle(TQC_EVENT_ERROR, 5, nullptr));
	send_from(error_bundle(TQC_EVENT_ERROR, 4, nullptr));
	EXPECT_EQ(notices, count_log("showMessage main : "));
	EXPECT_EQ(Lines{"1112 5"}, take());

	/* Code 1 offers the upgrade even while paused; without a screen to
	 * show it on, the pop-up is dropped (logged), and nothing is posted. */
	send_from(error_bundle(TQC_EVENT_ERROR, 1, nullptr));
	EXPECT_EQ(Lines{}, take());
	TnAppData::getInstance()->paused = false;
}

TEST_F(PlayCoreTest, RequestsReachTheService)
{
	TnPlayCore *core = TnPlayCore::getInstance();
	size_t before = requests_now();
	EXPECT_TRUE(core->play("tunelox:album:A1"));
	EXPECT_EQ("0 0 0", wait_request(before + 1));
	EXPECT_EQ((Lines{"1113 none"}), take());
	std::vector<Msg> msgs = received();
	EXPECT_EQ("tunelox:album:A1", msgs.back().str(TQC_KEY_PLAY_URI));

	EXPECT_TRUE(core->localPlay("tunelox:playlist:Q", 1, "playlist", "tunelox:playlist:Q", "tunelox:track:Z"));
	ASSERT_TRUE(tntest::run_until([&] { return received().back().id() == TQC_MSG_LOCAL_PLAY; }));
	Msg local = received().back();
	EXPECT_EQ("tunelox:playlist:Q", local.str(TQC_KEY_URI));
	EXPECT_EQ("playlist", local.str(TQC_KEY_TYPE));
	EXPECT_EQ("tunelox:track:Z", local.str(TQC_KEY_EXPECTED_TRACK_URI));
	EXPECT_EQ((Lines{"1113 none"}), take());

	/* A skip the service does not allow is refused and not sent. */
	ASSERT_EQ(0, pref_set(TQC_PREF_CAN_NEXT, "int", "0"));
	before = requests_now();
	EXPECT_FALSE(core->next());
	ASSERT_EQ(0, pref_set(TQC_PREF_CAN_NEXT, "int", "1"));
	EXPECT_TRUE(core->next());
	EXPECT_TRUE(core->shuffle(1));
	EXPECT_TRUE(core->repeat(2));
	EXPECT_TRUE(core->pause());
	EXPECT_EQ("3 0 0", wait_request(before + 1));
	EXPECT_EQ("6 1 0", wait_request(before + 2));
	EXPECT_EQ("7 2 0", wait_request(before + 3));
	EXPECT_EQ("1 0 0", wait_request(before + 4));
	tntest::run_for(300);
	EXPECT_EQ(before + 4, requests_now());
}

TEST_F(PlayCoreTest, ReservedScreenIsHeldUntilReleasedOrTheEnd)
{
	TnPlayCore *core = TnPlayCore::getInstance();
	core->requestReserved();
	char *holder = tnhost_state_get("reserved-screen", "reserved", "holder");
	EXPECT_STREQ(TQC_MAIN_APP_ID, holder);
	free(holder);
	core->deinit();
	Lines calls;
	for (const std::string &l : root->records("reserved-screen.jsonl"))
		calls.push_back(l.find("\"request\"") != std::string::npos ? "request" : "release");
	EXPECT_EQ((Lines{"request", "release"}), calls);
	holder = tnhost_state_get("reserved-screen", "reserved", "holder");
	EXPECT_EQ(nullptr, holder);
	free(holder);
	core->init();
}

TEST_F(PlayCoreTest, CompanionToggleIsFollowedByOnePlaySpeedQuery)
{
	TnPlayCore *core = TnPlayCore::getInstance();
	ASSERT_EQ(0, pref_set(TQC_PREF_MODE, "int", "0"));
	ASSERT_EQ(0, pref_set(TQC_PREF_IS_PLAYING, "int", "1"));
	auto kinds = [&](size_t from) {
		std::vector<std::string> all = playback_requests(received());
		std::vector<std::string> out;
		for (size_t i = from; i < all.size(); i++)
			out.push_back(all[i].substr(0, all[i].find(' ')));
		return out;
	};

	/* One toggle: the query follows about 2.0 s later, once. */
	size_t from = requests_now();
	gint64 t0 = g_get_monotonic_time();
	EXPECT_TRUE(core->playpause());
	ASSERT_EQ("15 0 0", wait_request(from + 2, 5000));
	gint64 waited_ms = (g_get_monotonic_time() - t0) / 1000;
	EXPECT_GE(waited_ms, 1900);
	EXPECT_LE(waited_ms, 3500);
	tntest::run_for(2500);
	EXPECT_EQ((Lines{"1", "15"}), kinds(from));

	/* Two toggles 1 s apart: one query, 2.0 s after the second. */
	from = requests_now();
	core->playpause();
	tntest::run_for(1000);
	t0 = g_get_monotonic_time();
	core->playpause();
	ASSERT_EQ("15 0 0", wait_request(from + 3, 5000));
	EXPECT_GE((g_get_monotonic_time() - t0) / 1000, 1900);
	tntest::run_for(2500);
	EXPECT_EQ((Lines{"1", "1", "15"}), kinds(from));

	/* A skip, or the service's playing-state event, cancels the query. */
	ASSERT_EQ(0, pref_set(TQC_PREF_CAN_NEXT, "int", "1"));
	from = requests_now();
	core->playpause();
	tntest::run_for(500);
	core->next();
	core->playpause();
	send_from(event_bundle(TQC_EVENT_PLAYING_STATUS_CHANGED, 0));
	tntest::run_for(3000);
	EXPECT_EQ((Lines{"1", "3", "1"}), kinds(from));

	/* Standalone: the toggle alone. */
	ASSERT_EQ(0, pref_set(TQC_PREF_MODE, "int", "256"));
	from = requests_now();
	core->playpause();
	tntest::run_for(3000);
	EXPECT_EQ(1u, kinds(from).size());
	take();
}

TEST_F(PlayCoreTest, RecordsAreCachedUntilTheServiceSaysTheyChanged)
{
	TnPlayCore *core = TnPlayCore::getInstance();
	ASSERT_EQ(0, pref_set(TQC_PREF_META_TRACK, "string", "Song A"));
	ASSERT_EQ(0, pref_set(TQC_PREF_META_ARTIST, "string", "Rock & Roll Band"));
	ASSERT_EQ(0, pref_set(TQC_PREF_META_TYPE, "string", "track"));
	ASSERT_EQ(0, pref_set(TQC_PREF_IS_PLAYING, "int", "1"));
	ASSERT_EQ(0, pref_set(TQC_PREF_CONTEXT_ID, "string", "tunelox:playlist:<P&1>"));
	ASSERT_EQ(0, pref_set(TQC_PREF_CAN_SHUFFLE, "int", "0"));
	send_from(event_bundle(TQC_EVENT_TRACK_CHANGED, 0));
	send_from(event_bundle(TQC_EVENT_CONTEXT_CHANGED, 0));
	EXPECT_EQ((Lines{"1002 0", "1016 0"}), take());

	char *title = nullptr, *artist = nullptr;
	ASSERT_TRUE(core->getTrackInfo(&title, &artist));
	EXPECT_STREQ("Song A", title);
	EXPECT_STREQ("Rock & Roll Band", artist);
	free(title);
	free(artist);
	EXPECT_FALSE(core->isNoTrack());
	EXPECT_TRUE(core->isPlaying());

	/* The context's texts come as markup; its flags from the record. */
	char *id = nullptr;
	ASSERT_TRUE(core->getContextInfo(&id, nullptr));
	EXPECT_STREQ("tunelox:playlist:&lt;P&amp;1&gt;", id);
	free(id);
	EXPECT_FALSE(core->contextCanShuffle());

	/* A change without its event is not seen: the record is cached. */
	ASSERT_EQ(0, pref_set(TQC_PREF_META_TRACK, "string", ""));
	ASSERT_EQ(0, pref_set(TQC_PREF_CAN_SHUFFLE, "int", "1"));
	EXPECT_FALSE(core->isNoTrack());
	EXPECT_FALSE(core->contextCanShuffle());

	/* After the events: an empty title is no track, so nothing plays even
	 * while the service says it is playing. */
	send_from(event_bundle(TQC_EVENT_TRACK_CHANGED, 0));
	send_from(event_bundle(TQC_EVENT_CONTEXT_CHANGED, 0));
	EXPECT_TRUE(core->isNoTrack());
	EXPECT_FALSE(core->isPlaying());
	EXPECT_TRUE(core->contextCanShuffle());
	ASSERT_EQ(0, pref_set(TQC_PREF_META_TRACK, "string", "Song B"));
	ASSERT_EQ(0, pref_set(TQC_PREF_META_TYPE, "string", "no_track"));
	send_from(event_bundle(TQC_EVENT_TRACK_CHANGED, 0));
	EXPECT_TRUE(core->isNoTrack());

	/* A null out pointer is refused. */
	EXPECT_FALSE(core->getTrackAlbumartPath(nullptr));
	EXPECT_TRUE(root->log_has("INVALID PARM RETURN FALSE"));
	take();
}

} // namespace
