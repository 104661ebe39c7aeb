/* Requests on the wire, the queue while the service's port is missing,
 * the retry timer and its give-up, and registration with the event
 * subscription. The service is tests/peers/fake-server, a real process
 * that records every bundle it gets. */
#include "client_test_support.h"

#include "tqc-client-request.h"
#include "tqc-client-state.h"
#include "tqc-client.h"
#include "tunelox-feature.h"

using namespace tqctest;

namespace {

struct WireCase {
	const char *name;
	std::function<int()> call;
	const char *msg_id;
	/* Expected keys after msgId, in order: name, type ("s"/"b"), value
	 * (text, or hex of the bytes). */
	std::vector<Msg::Key> keys;
};

class WireTest : public ClientFixture {};

TEST_F(WireTest, RequestsAreSentByteForByte)
{
	start_service();
	std::vector<WireCase> cases = {
		{"play resume", [] { return tqc_client_request_playback_play(NULL, false); }, TQC_MSG_PLAYBACK,
		 {{TQC_KEY_PLAYBACK_RECORD, "b", "0000000000000000000000000000000000000000"}}},
		{"play uri", [] { return tqc_client_request_playback_play("tunelox:track:abc", false); }, TQC_MSG_PLAYBACK,
		 {{TQC_KEY_PLAY_URI, "s", "tunelox:track:abc"},
		  {TQC_KEY_PLAYBACK_RECORD, "b", "0000000000000000000000000000000000000000"}}},
		{"play radio", [] { return tqc_client_request_playback_play("tunelox:artist:x", true); }, TQC_MSG_PLAYBACK,
		 {{TQC_KEY_PLAY_URI, "s", "tunelox:artist:x"},
		  {TQC_KEY_PLAYBACK_RECORD, "b", "1100000000000000000000000000000000000000"}}},
		{"seek", [] { return tqc_client_request_playback_seek(5000); }, TQC_MSG_PLAYBACK,
		 {{TQC_KEY_PLAYBACK_RECORD, "b", "0500000000000000881300000000000000000000"}}},
		{"relative seek back", [] { return tqc_client_request_playback_seek_to_relateive(-3000); }, TQC_MSG_PLAYBACK,
		 {{TQC_KEY_PLAYBACK_RECORD, "b", "120000000000000048f4ffff0000000000000000"}}},
		{"repeat one", [] { return tqc_client_request_playback_repeat(2); }, TQC_MSG_PLAYBACK,
		 {{TQC_KEY_PLAYBACK_RECORD, "b", "0700000002000000000000000000000000000000"}}},
		{"remote volume", [] { return tqc_client_request_playback_set_remote_volume(57); }, TQC_MSG_PLAYBACK,
		 {{TQC_KEY_PLAYBACK_RECORD, "b", "1300000039000000000000000000000000000000"}}},
		{"thumbnail with uri and path",
		 [] { return tqc_client_request_playback_get_thumbnail("/cache/t.png", "img1"); }, TQC_MSG_PLAYBACK,
		 {{TQC_KEY_PLAY_URI, "s", "img1"},
		  {TQC_KEY_PLAY_SAVE_PATH, "s", "/cache/t.png"},
		  {TQC_KEY_PLAYBACK_RECORD, "b", "0e00000000000000000000000000000000000000"}}},
		{"thumbnail path only", [] { return tqc_client_request_playback_get_thumbnail("/cache/t.png", NULL); },
		 TQC_MSG_PLAYBACK,
		 {{TQC_KEY_PLAY_SAVE_PATH, "s", "/cache/t.png"},
		  {TQC_KEY_PLAYBACK_RECORD, "b", "0e00000000000000000000000000000000000000"}}},
		{"list", [] { return tn_svc_client_get_list(TQC_LIST_TYPE_MY_PLAYLISTS, NULL, 20, 10); }, TQC_MSG_LIST,
		 {{TQC_KEY_LIST_RECORD, "b", "01000000140000000a00000000000000"}}},
		{"search list",
		 [] {
			 char *uri = NULL;
			 tn_svc_client_create_search_uri(1, "abc", &uri);
			 int r = tn_svc_client_get_list(TQC_LIST_TYPE_SEARCH_KIND, uri, 0, 50);
			 free(uri);
			 return r;
		 },
		 TQC_MSG_LIST,
		 {{TQC_KEY_URI, "s", "tunelox:search:abc:artist"},
		  {TQC_KEY_LIST_RECORD, "b", "0e000000000000003200000000000000"}}},
		{"prefetch", [] { return tn_client_prefetch_request("tunelox:playlist:p", 3, 1, 1); }, TQC_MSG_PREFETCH,
		 {{TQC_KEY_URI, "s", "tunelox:playlist:p"},
		  {TQC_KEY_INDEX, "b", "03000000"},
		  {TQC_KEY_PREFETCH_FLAG, "b", "01000000"},
		  {TQC_KEY_PREFETCH_IS_GROUP, "b", "01000000"}}},
		{"local play",
		 [] { return tn_client_local_play_request("tunelox:track:t", 258, 0, "track", "tunelox:album:a", "tunelox:track:t"); },
		 TQC_MSG_LOCAL_PLAY,
		 {{TQC_KEY_URI, "s", "tunelox:track:t"},
		  {TQC_KEY_INDEX, "b", "02010000"},
		  {TQC_KEY_TYPE, "s", "track"},
		  {TQC_KEY_PARENT_URI, "s", "tunelox:album:a"},
		  {TQC_KEY_EXPECTED_TRACK_URI, "s", "tunelox:track:t"}}},
		{"change mode", [] { return tn_client_change_mode(0x100); }, TQC_MSG_CHANGE_MODE,
		 {{TQC_KEY_VALUE, "s", "256"}}},
		{"mode cancel", [] { return tn_client_change_mode_cancel(); }, TQC_MSG_CHANGE_MODE_CANCEL, {}},
		{"login", [] { return tn_client_request_login("me", "secret"); }, TQC_MSG_LOGIN,
		 {{TQC_KEY_ID, "s", "me"}, {TQC_KEY_PASSWORD, "s", "secret"}}},
		{"test login", [] { return tn_client_request_login_for_test(); }, TQC_MSG_LOGIN, {}},
		{"effortless start", [] { return tn_client_request_effortless_start(false); }, TQC_MSG_EFL_START,
		 {{TQC_KEY_VALUE, "s", "false"}}},
		{"exit", [] { return __tqc_client_request_exit(); }, TQC_MSG_EXIT, {}},
	};

	for (const WireCase &c : cases)
		EXPECT_EQ(0, c.call()) << c.name;
	ASSERT_TRUE(wait_received(cases.size()));
	std::vector<Msg> got = received();
	ASSERT_EQ(cases.size(), got.size());
	for (size_t i = 0; i < cases.size(); i++) {
		const WireCase &c = cases[i];
		const Msg &m = got[i];
		EXPECT_EQ(TQC_MAIN_APP_ID, m.from) << c.name;
		std::vector<Msg::Key> rest;
		for (const Msg::Key &k : m.keys)
			if (k.name != TQC_KEY_MSG_ID)
				rest.push_back(k);
		EXPECT_EQ(c.msg_id, m.id()) << c.name;
		ASSERT_EQ(c.keys.size(), rest.size()) << c.name;
		for (size_t k = 0; k < rest.size(); k++) {
			EXPECT_EQ(c.keys[k].name, rest[k].name) << c.name;
			EXPECT_EQ(c.keys[k].type, rest[k].type) << c.name << " " << rest[k].name;
			EXPECT_EQ(c.keys[k].value, rest[k].value) << c.name << " " << rest[k].name;
		}
	}
	/* The password reaches the service and never the log. */
	EXPECT_FALSE(root->log_has("secret"));
}

/* Preconditions refuse a request before anything is sent. */
TEST_F(WireTest, PreconditionsSendNothing)
{
	start_service();
	ASSERT_EQ(0, pref_set(TQC_PREF_CAN_NEXT, "int", "0"));
	EXPECT_EQ(5, tqc_client_request_playback_skip_to_next());
	EXPECT_EQ(4, tqc_client_request_playback_skip_to_prev()); /* TQC/canPre missing */
	ASSERT_EQ(0, pref_set(TQC_PREF_CAN_PRE, "string", "yes")); /* wrong type */
	EXPECT_EQ(4, tqc_client_request_playback_skip_to_prev());
	EXPECT_EQ(-1, tqc_client_request_set_saved(1));          /* no TQC/meta/trackUri */
	EXPECT_EQ(-1, tqc_client_request_playback_get_image(NULL)); /* no albumartUid */
	EXPECT_EQ(-1, tqc_client_request_playback_get_image(""));
	EXPECT_EQ(-1, tn_client_request_login("me", ""));
	EXPECT_EQ(-1, tn_client_request_login(NULL, "pw"));
	EXPECT_EQ(1, tn_client_prefetch_sync_now(NULL));

	/* With the keys present the same requests go out. */
	ASSERT_EQ(0, pref_set(TQC_PREF_CAN_NEXT, "int", "1"));
	ASSERT_EQ(0, pref_set(TQC_PREF_META_TRACK_URI, "string", "tunelox:track:cur"));
	ASSERT_EQ(0, pref_set(TQC_PREF_META_ALBUMART_UID, "string", "art42"));
	EXPECT_EQ(0, tqc_client_request_playback_skip_to_next());
	EXPECT_EQ(0, tqc_client_request_set_saved(1));
	EXPECT_EQ(0, tqc_client_request_playback_get_image(NULL));
	ASSERT_TRUE(wait_received(3));
	std::vector<Msg> got = received();
	ASSERT_EQ(3u, got.size());
	EXPECT_EQ("0300000000000000000000000000000000000000", got[0].str(TQC_KEY_PLAYBACK_RECORD));
	EXPECT_EQ("tunelox:track:cur", got[1].str(TQC_KEY_PLAY_URI));
	EXPECT_EQ("1000000001000000000000000000000000000000", got[1].str(TQC_KEY_PLAYBACK_RECORD));
	EXPECT_EQ("art42", got[2].str(TQC_KEY_PLAY_URI));
	EXPECT_EQ("0d00000000000000000000000000000000000000", got[2].str(TQC_KEY_PLAYBACK_RECORD));
}

/* Play/pause follows the published state: in standalone mode an inactive
 * player is not playing, whatever TQC/isPlaying says. */
TEST_F(WireTest, PlayPauseFollowsActiveState)
{
	start_service();
	ASSERT_EQ(0, pref_set(TQC_PREF_MODE, "int", "256"));
	ASSERT_EQ(0, pref_set(TQC_PREF_IS_PLAYING, "int", "1"));
	ASSERT_EQ(0, pref_set(TQC_PREF_IS_ACTIVE, "int", "0"));
	EXPECT_FALSE(tqc_client_is_active_playing());
	EXPECT_EQ(0, tqc_client_request_playback_playpause());
	ASSERT_EQ(0, pref_set(TQC_PREF_IS_ACTIVE, "int", "1"));
	EXPECT_TRUE(tqc_client_is_active_playing());
	EXPECT_EQ(0, tqc_client_request_playback_playpause());
	ASSERT_TRUE(wait_received(2));
	std::vector<Msg> got = received();
	EXPECT_EQ("0000000000000000000000000000000000000000", got[0].str(TQC_KEY_PLAYBACK_RECORD));
	EXPECT_EQ("0100000000000000000000000000000000000000", got[1].str(TQC_KEY_PLAYBACK_RECORD));
}

class QueueTest : public ClientFixture {};

/* The service is not running: requests wait, the service is launched, and
 * once its port exists the queue goes out in order. */
TEST_F(QueueTest, QueuedUntilPortAppearsThenSentInOrder)
{
	ASSERT_EQ(0, tnhost_state_set("fake-server", NULL, "port_delay_ms", "2200"));
	EXPECT_EQ(5, tqc_client_request_playback_seek(1));
	EXPECT_GE(launches_of_service(), 1);
	EXPECT_EQ(5, tqc_client_request_playback_seek(2));
	EXPECT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_ROOT, NULL, 0, 20)); /* queued; result not reported */
	EXPECT_TRUE(root->log_has("server port is not exist"));

	ASSERT_TRUE(wait_received(3, 8000));
	std::vector<Msg> got = received();
	ASSERT_EQ(3u, got.size());
	EXPECT_EQ("0500000000000000010000000000000000000000", got[0].str(TQC_KEY_PLAYBACK_RECORD));
	EXPECT_EQ("0500000000000000020000000000000000000000", got[1].str(TQC_KEY_PLAYBACK_RECORD));
	EXPECT_EQ(TQC_MSG_LIST, got[2].id());
	/* Once the service runs, the ticks stop launching it. */
	int launches = launches_of_service();

	/* Queue empty, timer gone: the next request goes straight out. */
	EXPECT_EQ(0, tqc_client_request_playback_pause());
	ASSERT_TRUE(wait_received(4));
	tntest::run_for(1200);
	EXPECT_EQ(4u, received().size());
	EXPECT_EQ(launches, launches_of_service());
}

/* The service never opens its port: it is relaunched on ticks 1-10, the
 * eleventh tick gives up keeping the queue, and the next request starts
 * over; the old requests then go out first. */
TEST_F(QueueTest, GivesUpOnEleventhTickAndRestartsWithNextRequest)
{
	ASSERT_EQ(0, tnhost_state_set("fake-server", NULL, "exit_at_start", "1"));
	EXPECT_EQ(5, tqc_client_request_playback_seek(1));
	/* Eleven ticks a second apart, each launching the service: on a
	 * loaded machine the launches add seconds of their own. */
	ASSERT_TRUE(root->wait_log("sever have unknown error", 60000));
	/* One launch by the request, one on each of ticks 1-10. */
	EXPECT_EQ(11, launches_of_service());
	tntest::run_for(1500);
	EXPECT_EQ(11, launches_of_service()) << "the timer must be stopped";
	EXPECT_TRUE(received().empty());

	ASSERT_EQ(0, tnhost_state_unset("fake-server", NULL, "exit_at_start"));
	EXPECT_EQ(5, tqc_client_request_playback_seek(2));
	EXPECT_EQ(12, launches_of_service());
	ASSERT_TRUE(wait_received(2, 8000));
	std::vector<Msg> got = received();
	ASSERT_EQ(2u, got.size());
	EXPECT_EQ("0500000000000000010000000000000000000000", got[0].str(TQC_KEY_PLAYBACK_RECORD));
	EXPECT_EQ("0500000000000000020000000000000000000000", got[1].str(TQC_KEY_PLAYBACK_RECORD));
}

/* A request sent directly while older ones wait (here: kept after stop
 * deleted the timer) flushes the queue first, so order holds. */
TEST_F(QueueTest, DirectSendFlushesOlderQueuedRequestsFirst)
{
	ASSERT_EQ(0, tnhost_state_set("fake-server", NULL, "exit_at_start", "1"));
	EXPECT_EQ(5, tqc_client_request_playback_seek(1));
	EXPECT_EQ(5, tqc_client_request_playback_seek(2));
	tqc_client_deinit(); /* deletes the timer, keeps the queue */
	ASSERT_EQ(0, tnhost_state_unset("fake-server", NULL, "exit_at_start"));
	tntest::run_until([] { return !tnhost_app_is_running(TQC_SERVICE_APP_ID); }, 3000);
	start_service();
	tntest::run_for(1200);
	EXPECT_TRUE(received().empty()) << "no timer may be left after stop";

	EXPECT_EQ(0, tqc_client_request_playback_seek(3));
	ASSERT_TRUE(wait_received(3));
	std::vector<Msg> got = received();
	ASSERT_EQ(3u, got.size());
	EXPECT_EQ("0500000000000000010000000000000000000000", got[0].str(TQC_KEY_PLAYBACK_RECORD));
	EXPECT_EQ("0500000000000000020000000000000000000000", got[1].str(TQC_KEY_PLAYBACK_RECORD));
	EXPECT_EQ("0500000000000000030000000000000000000000", got[2].str(TQC_KEY_PLAYBACK_RECORD));
}

class RegisterTest : public ClientFixture {
protected:
	void TearDown() override
	{
		tqc_client_deinit();
		ClientFixture::TearDown();
	}
	std::vector<std::string> ids() const
	{
		std::vector<std::string> out;
		for (const Msg &m : received())
			out.push_back(m.id() + (m.find(TQC_KEY_VALUE) ? "=" + m.str(TQC_KEY_VALUE) : ""));
		return out;
	}
};

const std::string kRegister = std::string(TQC_MSG_REGISTER) + "=" + TQC_CLIENT_PORT;
const std::string kSubTrue = std::string(TQC_MSG_EVENT_SUBSCRIPTION) + "=true";
const std::string kSubFalse = std::string(TQC_MSG_EVENT_SUBSCRIPTION) + "=false";

/* Register queued; the program resumes and pauses before the service
 * comes. Only the last value counts, and only true is sent. */
TEST_F(RegisterTest, LastSubscriptionBeforeRegistrationFollowsRegister)
{
	struct Case {
		std::vector<bool> asked;
		std::vector<std::string> expected;
	};
	const Case c1 = {{true, false, true}, {kRegister, kSubTrue, kSubFalse}};
	ASSERT_EQ(0, tnhost_state_set("fake-server", NULL, "port_delay_ms", "1500"));
	ASSERT_EQ(0, tqc_client_init());
	EXPECT_GE(launches_of_service(), 1);
	for (bool v : c1.asked)
		EXPECT_EQ(0, tn_svc_client_set_event_subscription(v));
	EXPECT_TRUE(root->log_has("append queue and wait"));
	ASSERT_TRUE(wait_received(2, 8000));
	ASSERT_TRUE(root->wait_log("register done!!! = 1"));
	/* Registered now: a pause goes out as it is. */
	EXPECT_EQ(0, tn_svc_client_set_event_subscription(false));
	ASSERT_TRUE(wait_received(3));
	EXPECT_EQ(c1.expected, ids());
}

TEST_F(RegisterTest, PauseBeforeRegistrationIsNeverSent)
{
	ASSERT_EQ(0, tnhost_state_set("fake-server", NULL, "port_delay_ms", "1500"));
	ASSERT_EQ(0, tqc_client_init());
	tn_svc_client_set_event_subscription(true);
	tn_svc_client_set_event_subscription(false);
	ASSERT_TRUE(root->wait_log("register done!!! = 0", 8000));
	tntest::run_for(500);
	EXPECT_EQ(std::vector<std::string>{kRegister}, ids());
}

/* A subscription asked for before start follows a register request that
 * is sent at once. */
TEST_F(RegisterTest, SubscriptionBeforeStartFollowsDirectRegister)
{
	start_service();
	EXPECT_EQ(0, tn_svc_client_set_event_subscription(true));
	ASSERT_EQ(0, tqc_client_init());
	EXPECT_TRUE(root->log_has("register done!!!"));
	ASSERT_TRUE(wait_received(2));
	tntest::run_for(300);
	EXPECT_EQ((std::vector<std::string>{kRegister, kSubTrue}), ids());
	EXPECT_EQ(1, launches_of_service()) << "a running service is not launched again";
}

/* Stop with the service gone: the unregister request is tried once and
 * dropped, and the local port is closed. */
TEST_F(RegisterTest, StopWithoutServiceDropsUnregisterAndClosesPort)
{
	start_service();
	ASSERT_EQ(0, tqc_client_init());
	ASSERT_TRUE(wait_received(1));
	bool exist = false;
	message_port_check_remote_port(TQC_MAIN_APP_ID, TQC_CLIENT_PORT, &exist);
	EXPECT_TRUE(exist);

	ASSERT_EQ(0, tnhost_app_send_event(TQC_SERVICE_APP_ID, "terminate"));
	ASSERT_TRUE(tntest::run_until([] { return !service_port_up(); }, 5000));
	int launches = launches_of_service();

	EXPECT_EQ(0, tqc_client_deinit());
	message_port_check_remote_port(TQC_MAIN_APP_ID, TQC_CLIENT_PORT, &exist);
	EXPECT_FALSE(exist);
	EXPECT_EQ(launches, launches_of_service()) << "unregister never launches or queues";
	tntest::run_for(1300);
	EXPECT_EQ(launches, launches_of_service()) << "no retry timer";
	EXPECT_EQ(1u, received().size());
}

/* mode is created at start only when missing: 0, or 0x100 on a showcase
 * device; another process's change reaches the mode-change callback. */
TEST_F(RegisterTest, DefaultModeAndModeChangeCallback)
{
	start_service();
	ASSERT_EQ(0, tqc_client_init());
	EXPECT_EQ(0, tn_client_get_mode());
	EXPECT_TRUE(root->log_has("set default mode [0]"));

	static int seen = -1;
	tqc_client_set_mode_change_callback([](int mode, void *) { seen = mode; }, NULL);
	ASSERT_EQ(0, pref_set(TQC_PREF_MODE, "int", "256"));
	ASSERT_TRUE(tntest::run_until([] { return seen == 256; }));
	EXPECT_EQ(0x100, tn_client_is_standalone_mode());

	/* An existing value is kept by the next start. */
	tqc_client_deinit();
	ASSERT_EQ(0, tqc_client_init());
	EXPECT_EQ(256, tn_client_get_mode());
}

TEST_F(RegisterTest, ShowcaseDeviceStartsStandalone)
{
	ASSERT_EQ(0, tnhost_state_set("system", NULL, TN_FEATURE_KEY_SHOWCASE, "true"));
	start_service();
	ASSERT_EQ(0, tqc_client_init());
	EXPECT_EQ(0x100, tn_client_get_mode());
}

} // namespace
