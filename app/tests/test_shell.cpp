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
#include <tqc-login-blob.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client_test_support.h"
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
		/* The shared resources: the theme's colour and font tables. */
		std::string shared = root.file("pkg/com.tunelox.w-tunelox/shared/res");
		tnhost_mkdirs(shared.c_str(), 0755);
		std::string from = std::string(TN_SHARED_RES_STAGE) + "/.";
		const gchar *cp[] = {"cp", "-R", from.c_str(), shared.c_str(), nullptr};
		ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar **>(cp), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
					 nullptr, nullptr, nullptr, nullptr));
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
		bundle *b = tqctest::event_bundle(id, value);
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

TEST_F(ShellStates, LoadingScreenCoversTheLayoutUntilTheServiceIsReady)
{
	start();
	EXPECT_EQ(1, shown("app_main_layout"));
	EXPECT_EQ(1, shown("TnInitcontroler"));
	tntest::Png png = screenshot();
	EXPECT_TRUE(near(png, 30, 300, kLoadingBg)) << "the loading screen covers everything";
	EXPECT_TRUE(near(png, 180, 106, kLogoBar));
	EXPECT_TRUE(root.log_has("Tunelox Logo Start"));
	EXPECT_TRUE(root.log_has("tunelox server is getting data"));
	EXPECT_FALSE(root.log_has("table create fail")) << "the theme's tables load";

	/* Still initialising: the loading screen stays. */
	state(TN_SVC_STATE_INITIALIZING, "service initializing ..");
	EXPECT_EQ(1, shown("TnInitcontroler"));

	state(TN_SVC_STATE_AVAILABLE, "TN_SVC_STATE_AVAILABLE");
	EXPECT_EQ(0, shown("TnInitcontroler"));
	EXPECT_EQ(1, shown("app_main_layout"));
	EXPECT_TRUE(root.log_has("Tunelox Logo End"));
	EXPECT_TRUE(root.log_has("Show HomeView"));
	png = screenshot();
	EXPECT_FALSE(near(png, 30, 300, kLoadingBg));

	/* Nothing changed: only the loading screen is hidden (again). */
	state(TN_SVC_STATE_AVAILABLE, "state not changed");
}


TEST_F(ShellStates, EachServiceStateShowsItsScreen)
{
	start();
	/* The home screen is not built yet: only the error page (and the mode
	 * chooser under it) shows on the content naviframe. */
	struct Case {
		int state;
		const char *decision;
		const char *errorText; /* the error page's text, or null: no page */
	};
	const Case cases[] = {
		{TN_SVC_STATE_AVAILABLE, "TN_SVC_STATE_AVAILABLE", nullptr},
		{TN_SVC_STATE_NETWORK_DISCONNECTED, "TN_SVC_STATE_NETWORK_DISCONNECTED", "Check your connection"},
		{TN_SVC_STATE_BT_DISCONNECTED, "TN_SVC_STATE_BT_DISCONNECTED", "Bt disconnected"},
		{TN_SVC_STATE_IAP_INVALID_STATUS, "TN_SVC_STATE_IAP_INVALID_STATUS", ""},
		{TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE, "TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE",
		 "Please open app there to continue"},
		{TN_SVC_STATE_LOGIN_REQUIRED, "TN_SVC_STATE_LOGIN_REQUIRED", nullptr},
		{TN_SVC_STATE_UNAVAILABLE, "not defined [4096]", nullptr},
		{TN_SVC_STATE_AVAILABLE, "TN_SVC_STATE_AVAILABLE", nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.decision);
		ASSERT_NO_FATAL_FAILURE(state(c.state, c.decision));
		EXPECT_EQ(0, shown("TnInitcontroler"));
		EXPECT_EQ(0, shown("TnWelcomeController"));
		std::vector<std::string> views = naviframe_views();
		if (c.errorText) {
			/* Without the phone the mode chooser waits under the error. */
			std::vector<std::string> expected{"tunelox_error_view"};
			if (c.state == TN_SVC_STATE_BT_DISCONNECTED)
				expected.insert(expected.begin(), "tunelox_setting_mode_view");
			EXPECT_EQ(expected, views);
			if (*c.errorText) {
				EXPECT_TRUE(shows_text(c.errorText)) << dumped.json;
			}
		} else {
			EXPECT_EQ(0, std::count(views.begin(), views.end(), "tunelox_error_view"));
		}
	}
}

TEST_F(ShellStates, WelcomeScreenOnFirstUseLeadsToTheLogin)
{
	preference_remove("not_yet_premium_checked");
	start();
	state(TN_SVC_STATE_AVAILABLE, "tunelox server is ready,lauch welcome view");
	EXPECT_EQ(0, shown("TnInitcontroler"));
	EXPECT_EQ(1, shown("TnWelcomeController"));
	EXPECT_TRUE(shows_text("Open Tunelox on your phone to continue")) << dumped.json;
	EXPECT_TRUE(shows_text("Lets go")) << dumped.json;
	tntest::Png png = screenshot();
	EXPECT_TRUE(near(png, 30, 150, kWelcomeBg));

	/* A state change while it is up only records the state. */
	state(TN_SVC_STATE_NETWORK_DISCONNECTED, "state = 2 -> 4098");
	EXPECT_EQ(1, shown("TnWelcomeController"));

	/* Its button: the login under way (effortless, the account readable)
	 * shows its progress. */
	JsonObject *t = tree();
	ASSERT_NE(nullptr, t);
	std::vector<JsonObject *> buttons = tntest::ui_find_type(t, "elm_button");
	ASSERT_FALSE(buttons.empty()) << dumped.json;
	JsonObject *b = buttons[0];
	int x = json_object_get_int_member(b, "x") + json_object_get_int_member(b, "w") / 2;
	int y = json_object_get_int_member(b, "y") + json_object_get_int_member(b, "h") / 2;
	hostctl({"ui", kApp, "tap", std::to_string(x), std::to_string(y)});
	ASSERT_TRUE(wait_count("tunelox server is ready,lauch main view", 1)) << root.log();
	settle();
	EXPECT_EQ(0, shown("TnWelcomeController"));
	int checked = 0;
	EXPECT_EQ(0, preference_get_int("not_yet_premium_checked", &checked));
	EXPECT_EQ(1, checked);
	/* The effortless login the main layout started (the account may be
	 * read) is under way: its progress screen shows. */
	EXPECT_TRUE(tntest::run_until(
		[&] {
			std::vector<std::string> views = naviframe_views();
			return std::count(views.begin(), views.end(), "tunelox_effortless_login_view") == 1;
		},
		5000))
		<< dumped.json;

	/* The next state change decides again. */
	state(TN_SVC_STATE_AVAILABLE, "TN_SVC_STATE_AVAILABLE");
}


TEST_F(ShellStates, WelcomeScreenKeepsThroughALanguageChangeAndBackEndsTheProgram)
{
	preference_remove("not_yet_premium_checked");
	start();
	state(TN_SVC_STATE_AVAILABLE, "tunelox server is ready,lauch welcome view");
	pid_t pid = tnhost_app_pid(kApp);
	hostctl({"set", "system.settings/locale_language", "ko_KR.UTF-8"});
	ASSERT_TRUE(wait_count("EVENT_LANGUAGE_CHANGED, back to home view.", 1)) << root.log();
	settle();
	EXPECT_EQ(1, shown("TnWelcomeController")) << "only its text is set again";

	hostctl({"ui", kApp, "key", "back"});
	EXPECT_TRUE(tntest::run_until([pid] { return gone(pid); }, 20000));
	EXPECT_TRUE(root.log_has("back key while init screen"));
	int checked = 0;
	EXPECT_EQ(0, preference_get_int("not_yet_premium_checked", &checked)) << "leaving it by any path counts";
}

TEST_F(ShellStates, MiniPlayerShowsWhileThereIsATrack)
{
	start();
	state(TN_SVC_STATE_AVAILABLE, "TN_SVC_STATE_AVAILABLE");
	tntest::Png png = screenshot();
	EXPECT_FALSE(near(png, 340, 345, kMiniStrip)) << "no track, no strip";

	pref_str(TQC_PREF_META_TRACK, "Song A");
	pref_str(TQC_PREF_META_TYPE, "track");
	event(TQC_EVENT_TRACK_CHANGED);
	ASSERT_TRUE(wait_count("TN_EVENT_TRACK_CHANGED isNoTrack[0]", 1)) << root.log();
	settle();
	png = screenshot();
	EXPECT_TRUE(near(png, 340, 345, kMiniStrip));
	bool rule = false;
	for (int y = 270; y < 295 && !rule; y++)
		rule = near(png, 340, y, kLogoBar);
	EXPECT_TRUE(rule) << "the strip's green rule on its upper edge";
	EXPECT_TRUE(shows_text("Song A")) << dumped.json;

	/* Playing offline on a standalone watch: the strip says so. */
	EXPECT_FALSE(shows_text("Offline"));
	pref_int(TQC_PREF_OFFLINE_MODE_STATUS, 1);
	event(TQC_EVENT_OFFLINE_STATUS_CHANGED);
	EXPECT_TRUE(tntest::run_until([&] { return shows_text("Offline"); }, 5000)) << dumped.json;

	pref_str(TQC_PREF_META_TYPE, "no_track");
	event(TQC_EVENT_TRACK_CHANGED);
	ASSERT_TRUE(wait_count("TN_EVENT_TRACK_CHANGED isNoTrack[1]", 1)) << root.log();
	settle();
	png = screenshot();
	EXPECT_FALSE(near(png, 340, 345, kMiniStrip));
	EXPECT_FALSE(shows_text("Song A"));
}

/* A player that starts playing within 3 s of a launch request opens the
 * now-playing panel; later it does not. */
TEST_F(ShellStates, PlayingRightAfterALaunchOpensThePlayer)
{
	start();
	state(TN_SVC_STATE_AVAILABLE, "TN_SVC_STATE_AVAILABLE");
	pref_int(TQC_PREF_IS_ACTIVE, 1);
	relaunch({}, "EVENT_APP_CONTROL_INVOKED isActivePlaying[0]");
	pref_int(TQC_PREF_IS_PLAYING, 1);
	event(TQC_EVENT_PLAYING_STATUS_CHANGED);
	ASSERT_TRUE(wait_count("show player view", 1)) << root.log();

	pref_int(TQC_PREF_IS_PLAYING, 0);
	relaunch({}, "EVENT_APP_CONTROL_INVOKED isActivePlaying[0]");
	tntest::run_for(3300);
	int before = count(root.log(), "TN_EVENT_PLAYER_STATE_CHANGED");
	pref_int(TQC_PREF_IS_PLAYING, 1);
	event(TQC_EVENT_PLAYING_STATUS_CHANGED);
	ASSERT_TRUE(wait_count("TN_EVENT_PLAYER_STATE_CHANGED", before + 1)) << root.log();
	tntest::run_for(300);
	EXPECT_EQ(1, count(root.log(), "show player view"));
}

/* The login screen asked for on a companion-mode watch with a stored
 * login: standalone mode is asked for, and a waiting pop-up shows until
 * back cancels the change. */
TEST_F(ShellStates, LoginRequestAsksForStandaloneModeAndWaits)
{
	pref_int(TQC_PREF_MODE, 0);
	pref_str(TQC_PREF_LOGIN_USER, "demo");
	ASSERT_EQ(0, tqc_common_save_login_blob("demo-blob-0001"));
	start();
	auto requests = [&](const char *msg) {
		return count(tntest::read_file(root.file("run/fake-server.jsonl")), std::string("\"") + msg + "\"");
	};
	relaunch({{"launch_view", "Login"}}, "TN_EVENT_REQUEST_LOGIN_VIEW");
	ASSERT_TRUE(tntest::run_until([&] { return requests(TQC_MSG_CHANGE_MODE) == 1; }, 5000));
	EXPECT_NE(std::string::npos, tntest::read_file(root.file("run/fake-server.jsonl")).find("\"256\""));
	settle();
	JsonObject *t = tree();
	ASSERT_NE(nullptr, t);
	EXPECT_EQ(1u, tntest::ui_find_type(t, "elm_popup").size()) << dumped.json;
	EXPECT_EQ(1u, tntest::ui_find_type(t, "elm_progressbar").size()) << dumped.json;

	hostctl({"ui", kApp, "key", "back"});
	ASSERT_TRUE(tntest::run_until([&] { return requests(TQC_MSG_CHANGE_MODE_CANCEL) == 1; }, 5000));
	settle();
	EXPECT_EQ(0u, tntest::ui_find_type(tree(), "elm_popup").size()) << dumped.json;

	/* Before the welcome screen was left it asks nothing. */
	pref_int("not_yet_premium_checked", 0);
	relaunch({{"launch_view", "Login"}}, "TN_EVENT_REQUEST_LOGIN_VIEW");
	tntest::run_for(300);
	EXPECT_EQ(1, requests(TQC_MSG_CHANGE_MODE));
}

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
	EXPECT_TRUE(root.log_has("request effortless Login"));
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

/* The real service, logged in against the demo backend. */
class ShellService : public ShellBase {
protected:
	void SetUp() override
	{
		ShellBase::SetUp();
		ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
		preference_set_int("not_yet_premium_checked", 1);
	}
	enginetest::Backend backend;
};

TEST_F(ShellService, ColdStartReachesTheMainLayoutAndShowsThePlayingTrack)
{
	/* The program starts the service itself. */
	start();
	EXPECT_EQ(1, shown("app_main_layout"));
	ASSERT_TRUE(wait_count("TN_SVC_STATE_AVAILABLE", 1, 60000)) << root.log();
	settle();
	EXPECT_EQ(0, shown("TnInitcontroler"));
	EXPECT_TRUE(root.log_has("Show HomeView"));

	/* Pause and resume from hostctl; the pause also ends the launch's
	 * three seconds in which a start of playback opens the player. */
	hostctl({"pause", kApp});
	ASSERT_TRUE(wait_count("APP PAUSED", 1)) << root.log();
	hostctl({"resume", kApp});
	ASSERT_TRUE(wait_count("APP RESUMED", 2)) << root.log();

	/* Another client of the service plays: the strip shows the track. */
	tqc_client_init();
	ASSERT_TRUE(tntest::run_until([] { return tn_client_get_svc_state() == TN_SVC_STATE_AVAILABLE; }, 20000));
	const char *uri = "tunelox:album:demo";
	ASSERT_EQ(0, tn_client_local_play_request(uri, 0, 0, nullptr, uri, nullptr));
	ASSERT_TRUE(wait_count("TN_EVENT_TRACK_CHANGED isNoTrack[0]", 1, 30000)) << root.log();
	/* The service may announce the track more than once as playback
	 * starts: the strip shows once it has settled. */
	EXPECT_TRUE(tntest::run_until(
		[&] {
			settle();
			return near(screenshot(), 340, 345, kMiniStrip);
		},
		10000))
		<< root.log();
	EXPECT_FALSE(root.log_has("show player view"));
	tqc_client_request_playback_pause();
	tqc_client_deinit();
}

} // namespace
