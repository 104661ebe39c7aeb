/* The engine driver's network, login, error, focus and volume handling in
 * the running service, with the engine stand-in, the demo backend and the
 * client library as a real client; state changes go through hostctl as a
 * real process. */
#include <app_preference.h>
#include <tnhost.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>
#include <tqc-login-blob.h>
#include <tn-library-path-helper.h>
#include <string.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>

#include "dl_test_support.h"
#include "engine_test_support.h"
#include "hostctl_run.h"
#include "service_test_support.h"

using enginetest::engine_calls;
using enginetest::saved_blob;
using namespace svctest;

namespace {

typedef std::vector<std::pair<int, int>> EventList;

void on_event(int event, void *payload, void *user_data)
{
	int value = event == TQC_EVENT_ERROR || event == TQC_EVENT_ALERT
			    ? static_cast<tqc_event_error_s *>(payload)->value
			    : TQC_EVENT_VALUE(payload);
	static_cast<EventList *>(user_data)->push_back({event, value});
}

int count_events(const EventList &events, int id, int value = -1)
{
	int n = 0;
	for (const auto &e : events)
		if (e.first == id && (value < 0 || e.second == value))
			n++;
	return n;
}

void hostctl(const std::vector<std::string> &args)
{
	hostctl_result r = run_hostctl(args);
	ASSERT_EQ(0, r.code) << r.err;
}

/* The test process is the main program, a client of the running service
 * that talks to the demo backend. */
struct Service : ::testing::Test {
	tntest::TestRoot root;
	enginetest::Backend backend;
	EventList events;
	pid_t service = -1;

	void SetUp() override
	{
		attach_as(kMain, kPackage);
		enginetest::write_provision(root);
		ASSERT_TRUE(enginetest::start_backend(root, &backend));
		/* A platform before 5.5: the service switches Wi-Fi itself. */
		tnhost_state_set("system", NULL, "http://tizen.org/feature/platform.version", "5.0.0");
	}
	void TearDown() override
	{
		tqc_client_deinit();
		stop();
	}
	void start()
	{
		service = start_service();
		ASSERT_GT(service, 0);
		tqc_client_set_playback_event_callback(on_event, &events);
		tqc_client_init();
		ASSERT_TRUE(tntest::run_until([&] { return count_events(events, TQC_EVENT_SERVICE_STATE_CHANGED) > 0; },
					      10000));
	}
	void stop() { stop_client_and_service(&service); }
	bool wait_event(int id, int value, int n = 1, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return count_events(events, id, value) >= n; }, timeout_ms);
	}
	bool wait_engine(const std::string &call, const std::string &extra, int n = 1, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return engine_calls(root, call, extra) >= n; }, timeout_ms);
	}
	void login_by_password()
	{
		ASSERT_EQ(0, tn_client_request_login("demo", "demo-password-1"));
		ASSERT_TRUE(root.wait_log("login result [2] error [0]", 20000));
	}
	void login(const char *user, const char *password) { login_when_required(root, user, password); }
};

/* Password login through the real client stores the engine's blob in an
 * owner-only file under the user name; neither the password nor the blob
 * reaches the log. (The blob login at the next start is covered
 * in-process.) */
TEST_F(Service, PasswordLoginStoresTheBlob)
{
	start();
	login("demo", "demo-pass");
	ASSERT_FALSE(HasFatalFailure());
	EXPECT_EQ(1, engine_calls(root, "TnConnectionLoginPassword", "\"result\": 0"));
	EXPECT_EQ("demo", pref_str(TQC_PREF_LOGIN_USER));
	EXPECT_EQ("demo", pref_str(TQC_PREF_CANONICAL_USER_NAME));
	ASSERT_EQ("demo-blob-0001", saved_blob());
	char *dir = tn_lib_path_get_xeng_offline_cache();
	struct stat st;
	ASSERT_EQ(0, stat((std::string(dir) + "/tn_login_blob").c_str(), &st));
	free(dir);
	EXPECT_EQ(0600u, st.st_mode & 0777);
	stop();
	std::string log = root.log();
	EXPECT_EQ(std::string::npos, log.find("demo-pass"));
	EXPECT_EQ(std::string::npos, log.find("demo-blob-0001"));
}

/* Network type changes written by hostctl reach the client as event 1000
 * after the debounce (one event for a burst) and the engine as its
 * connectivity; the service's Wi-Fi requests follow the platform's answer. */
TEST_F(Service, NetworkTypeAndWifiActivation)
{
	start();
	login("demo", "demo-pass");
	ASSERT_FALSE(HasFatalFailure());
	/* After the login the service asks for Wi-Fi: accepted. */
	ASSERT_TRUE(root.wait_log("wifi activation result [0x0]"));
	EXPECT_EQ("true", run_hostctl({"get", "network.wifi_activated"}).out.substr(0, 4));
	ASSERT_TRUE(wait_engine("TnConnectionSetConnectivity", "\"arg\": \"2\""));

	events.clear();
	/* Three changes well within the service's one-second coalescing window
	 * (written directly: three hostctl processes can take longer than that
	 * on a loaded machine). */
	tnhost_state_set("network", NULL, "type", "cellular");
	tnhost_state_set("network", NULL, "type", "wifi");
	tnhost_state_set("network", NULL, "type", "cellular");
	ASSERT_TRUE(wait_event(TQC_EVENT_NETWORK_STATE_CHANGED, 0));
	tntest::run_for(1500);
	EXPECT_EQ(1, count_events(events, TQC_EVENT_NETWORK_STATE_CHANGED));
	EXPECT_EQ(TN_NETWORK_TYPE_CELLULAR, pref_int(TQC_PREF_NETWORK_STATE));
	EXPECT_TRUE(wait_engine("TnConnectionSetConnectivity", "\"arg\": \"3\""));

	/* Bluetooth through the phone counts as Wi-Fi; none as disconnected. */
	hostctl({"set", "network.type", "bt"});
	ASSERT_TRUE(wait_event(TQC_EVENT_NETWORK_STATE_CHANGED, 0, 2));
	EXPECT_EQ(TN_NETWORK_TYPE_WIFI, pref_int(TQC_PREF_NETWORK_STATE));
	hostctl({"set", "network.type", "none"});
	ASSERT_TRUE(wait_event(TQC_EVENT_NETWORK_STATE_CHANGED, 0, 3));
	EXPECT_EQ(TN_NETWORK_TYPE_DISCONNECTED, pref_int(TQC_PREF_NETWORK_STATE));
	EXPECT_TRUE(wait_engine("TnConnectionSetConnectivity", "\"arg\": \"0\""));
	hostctl({"set", "network.type", "wifi"});

	/* Offline on releases the Wi-Fi the service switched on; off asks again,
	 * which the platform now fails, restricts or refuses. */
	tn_client_set_offline_setting(1);
	ASSERT_TRUE(tntest::run_until(
		[] { return run_hostctl({"get", "network.wifi_activated"}).out == "false\n"; }, 5000));
	struct Case {
		const char *how;
		const char *log;
	} cases[] = {{"fail", "wifi activation result [0x"},
		     {"restricted", "restricted by system policy"},
		     {"refuse", "wifi_manager_activate() .. [0x"}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.how);
		hostctl({"set", "network.wifi_activation", c.how});
		int before = svctest::count(root.log(), c.log);
		tn_client_set_offline_setting(0);
		EXPECT_TRUE(tntest::run_until([&] { return svctest::count(root.log(), c.log) > before; }, 5000));
		tn_client_set_offline_setting(1);
		tntest::run_for(300);
	}
	EXPECT_EQ("false\n", run_hostctl({"get", "network.wifi_activated"}).out);
}

/* Engine errors, scripted on the volume update, reach the client as event
 * 1023 with the service's number; with no connectivity, 1006 and 1 become
 * the offline codes. */
TEST_F(Service, ErrorMappingAtTheClient)
{
	start();
	login("demo", "demo-pass");
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_TRUE(wait_engine("TnPlaybackUpdateVolume", ""));
	struct Row {
		const char *network;
		int code;
		int number; /* -1: nothing reported */
	} rows[] = {{"wifi", 9, 1},	     {"wifi", 14, 2},	   {"wifi", 8, 3},    {"wifi", 12, 4},
		    {"wifi", 13, 10},	     {"wifi", 1007, 11},   {"wifi", 1006, 9}, {"wifi", 5, 1048581},
		    {"wifi", -1048576, -1}, {"none", 1006, 9},	   {"none", 1, 13}};
	/* Each row moves the media volume to a value the engine does not have
	 * (7 is where the login left it). */
	const int volumes[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14};
	size_t next = 0;
	for (const Row &r : rows) {
		SCOPED_TRACE(std::to_string(r.code) + " on " + r.network);
		if (run_hostctl({"get", "network.type"}).out != std::string(r.network) + "\n") {
			/* Counted before the change: the service may pass it on
			 * before hostctl has ended. */
			std::string arg = std::string("\"arg\": \"") + (strcmp(r.network, "none") ? "2" : "0") + "\"";
			int seen = engine_calls(root, "TnConnectionSetConnectivity", arg);
			hostctl({"set", "network.type", r.network});
			ASSERT_TRUE(wait_engine("TnConnectionSetConnectivity", arg, seen + 1));
		}
		hostctl({"set", "engine.fail.TnPlaybackUpdateVolume", std::to_string(r.code)});
		events.clear();
		int seen = svctest::count(root.log(), "Error: " + std::to_string(r.code) + ",");
		hostctl({"set", "sound.volume.media", std::to_string(volumes[next++])});
		ASSERT_TRUE(root.wait_log("Error: " + std::to_string(r.code) + ",", 5000));
		ASSERT_TRUE(tntest::run_until(
			[&] { return svctest::count(root.log(), "Error: " + std::to_string(r.code) + ",") > seen; }));
		if (r.number >= 0) {
			EXPECT_TRUE(wait_event(TQC_EVENT_ERROR, r.number, 1, 5000));
		} else {
			tntest::run_for(500);
			EXPECT_EQ(0, count_events(events, TQC_EVENT_ERROR));
		}
	}
	/* Offline 1006 paused playback as well. */
	EXPECT_TRUE(root.log_has("Context failed while offline (not downloaded context)"));
	EXPECT_GE(engine_calls(root, "TnPlaybackPause", ""), 1);
	hostctl({"unset", "engine.fail.TnPlaybackUpdateVolume"});
}

/* The media volume and the engine's stay in step without drifting: media 7
 * of 15 gives 30583 and stays 7; 15 gives 65535. */
TEST_F(Service, VolumeFollowsTheMediaVolume)
{
	start();
	login("demo", "demo-pass");
	ASSERT_FALSE(HasFatalFailure());
	struct Row {
		int media;
		const char *engine;
	} rows[] = {{7, "30583"}, {15, "65535"}, {3, "13107"}};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.media);
		hostctl({"set", "sound.volume.media", std::to_string(r.media)});
		EXPECT_TRUE(wait_engine("TnPlaybackUpdateVolume", std::string("\"arg\": \"") + r.engine + "\""));
		tntest::run_for(500);
		EXPECT_EQ(std::to_string(r.media) + "\n", run_hostctl({"get", "sound.volume.media"}).out);
	}
}

/* The engine's own messages reach the log only enciphered, through
 * libcrypto, which the first one loads. Here the stored login is tried
 * with no backend configured, which the engine reports in a message. */
struct EngineMessages : ::testing::Test {
	tntest::TestRoot root;
	pid_t service = -1;

	void TearDown() override { stop_service(&service); }
	/* The service's log once it handled the message (handled logged);
	 * env is the service's own. */
	std::string log_after(const std::string &handled, const std::vector<std::string> &env = {})
	{
		attach_as(kMain, kPackage);
		enginetest::write_provision(root);
		enginetest::store_login();
		tnhost_state_set("network", NULL, "type", "wifi");
		service = start_service(env);
		EXPECT_GT(service, 0);
		EXPECT_TRUE(root.wait_log(handled, 20000)) << root.log();
		stop_service(&service);
		return root.log();
	}
};

TEST_F(EngineMessages, LoggedEnciphered)
{
	std::string log = log_after("TUNELOX MSG : ");
	EXPECT_EQ(std::string::npos, log.find("no backend configured"));
}

/* Without a usable libcrypto the error is logged once, naming the library,
 * and the messages are dropped rather than written in the clear; the
 * service goes on and stops cleanly. */
struct EngineMessagesWithoutCrypto : EngineMessages, ::testing::WithParamInterface<dltest::StandIn> {};

TEST_P(EngineMessagesWithoutCrypto, DroppedNotLoggedInTheClear)
{
	if (dltest::mapped_at_start(service_exec(), GetParam().library.soname))
		GTEST_SKIP() << dltest::mapped_at_start_reason(GetParam());
	std::string log = log_after("log key is not set", {dltest::stand_in(root, GetParam())});
	EXPECT_EQ(1, count(log, GetParam().logged())) << log;
	EXPECT_EQ(1, dltest::load_errors(log)) << log;
	EXPECT_EQ(std::string::npos, log.find("TUNELOX MSG"));
	EXPECT_EQ(std::string::npos, log.find("no backend configured"));
}
INSTANTIATE_TEST_SUITE_P(StandIns, EngineMessagesWithoutCrypto,
			 ::testing::Values(dltest::StandIn{dltest::kCrypto, dltest::Fault::Unloadable},
					   dltest::StandIn{dltest::kCrypto, dltest::Fault::Lacking}),
			 dltest::case_name);

} // namespace
