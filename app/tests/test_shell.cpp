/* The main program's shell as a person meets it: w-tunelox runs as a real
 * program on the buffer engine, is driven with launch requests, hostctl and
 * the service's events, and is checked through what its screen shows (the
 * tree dump, screenshots probed on our own theme) and what it logs.
 *
 * ShellStates puts the fake service in the service's place, so every
 * service state and event can be set at will; ShellService runs the real
 * service against the demo backend. */
#include <app_control.h>
#include <app_preference.h>
#include <bundle.h>
#include <tnhost.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

#include "engine_test_support.h"
#include "hostctl_run.h"
#include "provision_test_support.h"
#include "test_root.h"
#include "ui_client.h"

namespace {

const char *const kApp = "com.tunelox.w-tunelox";
const char *const kPackage = "com.tunelox.w-tunelox";
const char *const kTester = "com.tunelox.w-tunelox.test-client";
const char *const kAccountRead = "http://tizen.org/privilege/account.read";

typedef std::vector<std::pair<std::string, std::string>> Extras;

/* Colours of our theme (shell.edc). */
struct Rgb {
	int r, g, b;
};
const Rgb kLoadingBg = {14, 14, 14};
const Rgb kLogoBar = {30, 215, 96};
const Rgb kWelcomeBg = {22, 22, 22};
const Rgb kMiniStrip = {33, 40, 36};

int launch_app(const char *app_id, const Extras &extras)
{
	app_control_h a;
	app_control_create(&a);
	app_control_set_app_id(a, app_id);
	for (const auto &e : extras)
		app_control_add_extra_data(a, e.first.c_str(), e.second.c_str());
	int ret = app_control_send_launch_request(a, nullptr, nullptr);
	app_control_destroy(a);
	return ret;
}

int count(const std::string &haystack, const std::string &needle)
{
	int n = 0;
	for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
		n++;
	return n;
}

bool gone(pid_t pid)
{
	return tntest::process_ended(pid);
}

class ShellBase : public ::testing::Test {
protected:
	void SetUp() override
	{
		setenv("ELM_ENGINE", "buffer", 1);
		setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
		tntest::install_package_resources(root.path(), kPackage);
		setenv("ASAN_OPTIONS", ("print_suppressions=0:log_path=" + root.file("sanitizer")).c_str(), 1);
		setenv("UBSAN_OPTIONS", ("log_path=" + root.file("sanitizer")).c_str(), 1);
		ASSERT_EQ(0, tnhost_app_attach(kTester));
	}
	/* Whatever the test did, the program ends cleanly, without a
	 * sanitizer report. */
	void TearDown() override
	{
		terminate();
		EXPECT_EQ("", root.sanitizer_reports());
		unsetenv("ASAN_OPTIONS");
		unsetenv("UBSAN_OPTIONS");
	}

	void terminate()
	{
		pid_t pid = tnhost_app_pid(kApp);
		if (pid <= 0)
			return;
		tnhost_app_send_event(kApp, "terminate");
		EXPECT_TRUE(tntest::run_until([pid] { return gone(pid); }, 20000));
	}

	/* Starts the program (or reaches it) and waits for a settled screen. */
	void start(const Extras &extras = {})
	{
		int created = count(root.log(), "APP_CREATE_END");
		ASSERT_EQ(0, launch_app(kApp, extras));
		ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "APP_CREATE_END") > created; }, 30000))
			<< root.log();
		settle();
	}
	/* A later launch request, handled once the program logs done. */
	void relaunch(const Extras &extras, const std::string &until)
	{
		int before = count(root.log(), until);
		ASSERT_EQ(0, launch_app(kApp, extras));
		ASSERT_TRUE(wait_count(until, before + 1)) << root.log();
		settle();
	}
	/* A settled screen; the loading screen's spinner never rests, so
	 * while it shows the loop only runs a while. */
	void settle()
	{
		if (shown("TnInitcontroler") > 0) {
			tntest::run_for(300);
			return;
		}
		tntest::UiReply r = tntest::ui_call(kApp, "idle");
		ASSERT_TRUE(r.ok) << r.json;
	}
	bool wait_count(const std::string &text, int n, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return count(root.log(), text) >= n; }, timeout_ms);
	}
	void hostctl(const std::vector<std::string> &args)
	{
		hostctl_result r = run_hostctl(args);
		ASSERT_EQ(0, r.code) << r.err;
	}

	/* The dump's tree; reply kept alive by the fixture. */
	JsonObject *tree()
	{
		dumped = tntest::ui_call(kApp, "dump");
		JsonObject *o = dumped.object();
		return o && json_object_has_member(o, "tree") ? json_object_get_object_member(o, "tree") : nullptr;
	}
	/* Visible nodes named name. */
	int shown(const std::string &name)
	{
		JsonObject *t = tree();
		if (!t)
			return -1;
		return (int)tntest::ui_find(t, [&](JsonObject *n) {
			       return json_object_has_member(n, "name") && !json_node_is_null(json_object_get_member(n, "name")) &&
				      name == json_object_get_string_member(n, "name") &&
				      json_object_get_boolean_member(n, "visible");
		       }).size();
	}
	/* Whether any node of the tree shows text. */
	bool shows_text(const std::string &text)
	{
		JsonObject *t = tree();
		return t && !tntest::ui_find(t, [&](JsonObject *n) {
				     return tntest::ui_text(n, "").find(text) != std::string::npos;
			     }).empty();
	}
	std::vector<std::string> naviframe_views()
	{
		std::vector<std::string> views;
		JsonObject *t = tree();
		if (!t)
			return {"(no dump)"};
		for (JsonObject *nf : tntest::ui_find_type(t, "elm_naviframe")) {
			JsonArray *items = json_object_get_array_member(nf, "items");
			for (guint i = 0; items && i < json_array_get_length(items); i++) {
				JsonObject *item = json_array_get_object_element(items, i);
				JsonNode *view = json_object_get_member(item, "view");
				views.push_back(view && !json_node_is_null(view) ? json_node_get_string(view) : "");
			}
		}
		return views;
	}
	tntest::Png screenshot()
	{
		std::string path = root.file("shot.png");
		tntest::UiReply r = tntest::ui_call(kApp, "screenshot", {{"path", path}});
		EXPECT_TRUE(r.ok) << r.json;
		tntest::Png png;
		EXPECT_TRUE(png.load(path));
		return png;
	}
	static bool near(const tntest::Png &png, int x, int y, Rgb c) { return png.near(x, y, c.r, c.g, c.b); }

	static void pref_int(const char *key, int value) { ASSERT_EQ(0, preference_set_int(key, value)); }
	static void pref_str(const char *key, const char *value) { ASSERT_EQ(0, preference_set_string(key, value)); }

	tntest::TestRoot root;
	tntest::UiReply dumped;
};

/* The fake service owns the service's port: states are set in the shared
 * preferences and announced with the service's events at will. */
class ShellStates : public ShellBase {
protected:
	void SetUp() override
	{
		ShellBase::SetUp();
		tnhost_app_info_s info = {};
		ASSERT_EQ(0, tnhost_registry_lookup("tn.test.fake-server", &info));
		tnhost_registry_add(TQC_SERVICE_APP_ID, info.exec, "service", kPackage, "1.0.0");
		tnhost_app_info_clear(&info);
		pref_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
		pref_int(TQC_PREF_SERVICE_STATE, TN_SVC_STATE_INITIALIZING);
		pref_int("not_yet_premium_checked", 1);
		pref_str(TQC_PREF_META_TYPE, "no_track");
	}

	/* The service sends event {id, value} to the program; waits until the
	 * fake service has sent it and the program is settled again. */
	void event(int id, int value = 0)
	{
		bundle *b = bundle_create();
		bundle_add_str(b, TQC_KEY_MSG_ID, TQC_MSG_SERVER_EVENT);
		tqc_server_event_s ev = {id, value};
		unsigned char bytes[TQC_SERVER_EVENT_SIZE];
		tqc_server_event_encode(&ev, bytes);
		bundle_add_byte(b, TQC_KEY_EVENT_RECORD, bytes, sizeof(bytes));
		bundle_raw *raw = nullptr;
		int len = 0;
		ASSERT_EQ(0, bundle_encode(b, &raw, &len));
		gchar *b64 = g_base64_encode(raw, (gsize)len);
		free(raw);
		bundle_free(b);
		int before = count(root.log(), "fake-server sent ");
		int ret = launch_app(TQC_SERVICE_APP_ID, {{"send", b64}, {"to", kApp}});
		g_free(b64);
		ASSERT_EQ(0, ret);
		ASSERT_TRUE(wait_count("fake-server sent ", before + 1)) << root.log();
		tntest::run_for(200);
		settle();
	}
	/* The state the service publishes, announced; waits for the decision. */
	void state(int svcState, const std::string &decision)
	{
		int before = count(root.log(), decision);
		pref_int(TQC_PREF_SERVICE_STATE, svcState);
		ASSERT_NO_FATAL_FAILURE(event(TQC_EVENT_SERVICE_STATE_CHANGED));
		ASSERT_TRUE(wait_count(decision, before + 1)) << root.log();
		settle();
	}
};

TEST_F(ShellStates, LaunchRequestsReachTheRunningProgram)
{
	start();
	pid_t pid = tnhost_app_pid(kApp);
	ASSERT_GT(pid, 0);
	int invoked = count(root.log(), "EVENT_APP_CONTROL_INVOKED");

	/* Both extras: the play view, then the login view; no plain launch
	 * event. The mode is standalone, so the login view asks nothing. */
	relaunch({{"playview", "show"}, {"launch_view", "Login"}}, "TN_EVENT_REQUEST_LOGIN_VIEW");
	std::string log = root.log();
	EXPECT_LT(log.rfind("TN_EVENT_REQUEST_PLAY_VIEW"), log.rfind("TN_EVENT_REQUEST_LOGIN_VIEW"));
	EXPECT_EQ(invoked, count(log, "EVENT_APP_CONTROL_INVOKED"));
	EXPECT_EQ(pid, tnhost_app_pid(kApp)) << "a second launch reaches the running program";
	EXPECT_EQ(1, count(log, "push HomeView")) << "only the first launch pushes the home view";

	/* An extra that names nothing still counts as handled. */
	relaunch({{"playview", "other"}}, "parse widget info");
	EXPECT_EQ(invoked, count(root.log(), "EVENT_APP_CONTROL_INVOKED"));

	/* Nothing it knows: the plain launch event. */
	relaunch({{"launch_view", "Unknown"}}, "EVENT_APP_CONTROL_INVOKED isActivePlaying[0]");

	/* Exit ends the program. */
	ASSERT_EQ(0, launch_app(kApp, {{"launch_view", "Exit"}}));
	EXPECT_TRUE(tntest::run_until([pid] { return gone(pid); }, 20000));
	EXPECT_TRUE(root.log_has("server app exit"));
}

TEST_F(ShellStates, PauseResumeAndTerminateFromHostctl)
{
	start();
	pid_t pid = tnhost_app_pid(kApp);
	hostctl({"pause", kApp});
	ASSERT_TRUE(wait_count("APP PAUSED", 1)) << root.log();
	ASSERT_TRUE(wait_count("EVENT_APP_PAUSE", 1));
	hostctl({"resume", kApp});
	ASSERT_TRUE(wait_count("APP RESUMED", 2)) << root.log();
	/* The subscription follows: off at the pause, on at the resume. */
	std::string log = root.log();
	size_t paused = log.find("APP PAUSED");
	EXPECT_NE(std::string::npos, log.find("event subscription [false]", paused));
	EXPECT_NE(std::string::npos, log.find("event subscription [true]", log.rfind("APP RESUMED")));
	hostctl({"terminate", kApp});
	EXPECT_TRUE(tntest::run_until([pid] { return gone(pid); }, 20000));
}

TEST_F(ShellStates, AccountPrivilegeIsAskedAndAnsweredLater)
{
	/* Login information is needed (no login, the welcome screen unseen). */
	preference_remove("not_yet_premium_checked");
	ASSERT_EQ(0, tnhost_state_set("privacy", nullptr, kAccountRead, "ask"));
	start();
	ASSERT_TRUE(wait_count("PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ASK", 1)) << root.log();
	EXPECT_TRUE(root.log_has("handleAccountPrevilegeResult status [0]"));
	EXPECT_FALSE(root.log_has("handleAccountPrevilegeResult status [1]"));

	/* The user answers later: the login starts. */
	hostctl({"set", std::string("privacy.answer.") + kAccountRead, "allow_forever"});
	ASSERT_TRUE(wait_count("handleAccountPrevilegeResult status [1]", 1)) << root.log();
	EXPECT_TRUE(root.log_has("cause[0], result[0]"));
	EXPECT_TRUE(root.log_has("TnEffortlessLoginData::requestLogin"));
	char *remembered = tnhost_state_get("privacy", nullptr, kAccountRead);
	EXPECT_STREQ("allow", remembered);
	free(remembered);

	/* Denied: not asked, not granted. */
	ASSERT_EQ(0, tnhost_state_set("privacy", nullptr, kAccountRead, "deny"));
	hostctl({"pause", kApp});
	hostctl({"resume", kApp});
	ASSERT_TRUE(wait_count("PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_DENY", 1)) << root.log();
	EXPECT_TRUE(wait_count("handleAccountPrevilegeResult status [0]", 2));
}

TEST_F(ShellStates, BluetoothAudioDevicesReachTheMainLoopThroughThePipe)
{
	start();
	hostctl({"set", "sound", "device 3", "type", "bluetooth"});
	ASSERT_TRUE(wait_count("__routePipeCallback 43 1", 1)) << root.log();
	EXPECT_TRUE(root.log_has("Active device changed out[4,1]"));

	/* A wired headset posts nothing. */
	hostctl({"set", "sound", "device 4", "type", "jack"});
	ASSERT_TRUE(wait_count("Active device changed out[3,1]", 1)) << root.log();
	tntest::run_for(300);
	EXPECT_EQ(1, count(root.log(), "__routePipeCallback 43"));

	hostctl({"set", "sound", "device 3", "connected", "false"});
	ASSERT_TRUE(wait_count("__routePipeCallback 43 0", 1)) << root.log();
}

TEST_F(ShellStates, LanguageChangesDropTheCachedListsAndAreRemembered)
{
	start();
	/* No stored locale: nothing deleted, nothing stored at start. */
	EXPECT_FALSE(root.log_has("Language changed"));
	hostctl({"set", "system.settings/locale_language", "ko_KR.UTF-8"});
	ASSERT_TRUE(wait_count("EVENT_LANGUAGE_CHANGED, back to home view.", 1)) << root.log();
	EXPECT_TRUE(root.log_has("language changed"));
	char *stored = nullptr;
	EXPECT_EQ(0, preference_get_string("lastLocale", &stored));
	EXPECT_STREQ("ko_KR.UTF-8", stored);
	free(stored);

	/* Changed while the program was not running: noticed at the next start. */
	terminate();
	hostctl({"set", "system.settings/locale_language", "en_US.UTF-8"});
	start();
	EXPECT_TRUE(root.log_has("Language changed ko_KR.UTF-8 -> en_US.UTF-8")) << root.log();
}

} // namespace
