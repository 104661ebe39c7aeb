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
#include <tqc-notification.h>
#include <tunelox-feature.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <math.h>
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
#include "shell_fixture.h"
#include "test_root.h"
#include "ui_client.h"

namespace {

using namespace shelltest;

const char *const kAccountRead = "http://tizen.org/privilege/account.read";

/* Colours of our theme (shell.edc). */
const Rgb kLoadingBg = {14, 14, 14};
const Rgb kLogoBar = {30, 215, 96};
const Rgb kWelcomeBg = {22, 22, 22};
const Rgb kMiniStrip = {33, 40, 36};
/* errors.edc: the error page's face and its accent ring. */
const Rgb kErrorFace = {44, 16, 22};
const Rgb kErrorAccent = {231, 76, 60};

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
	 * program has received it and is settled again. */
	void event(int id, int value = 0)
	{
		std::string received = "server event " + std::to_string(id) + " value " + std::to_string(value);
		int seen = count(root.log(), received);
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
		ASSERT_TRUE(wait_count(received, seen + 1)) << root.log();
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
	/* The square frame: the probe lies outside the round display. */
	tntest::Png png = screenshot(true);
	EXPECT_TRUE(near(png, 30, 300, kLoadingBg)) << "the loading screen covers everything";
	EXPECT_TRUE(near(png, 180, 106, kLogoBar));
	EXPECT_TRUE(wait_count("Tunelox Logo Start", 1)) << root.log();
	EXPECT_TRUE(wait_count("tunelox server is getting data", 1)) << root.log();
	EXPECT_FALSE(root.log_has("table create fail")) << "the theme's tables load";

	/* Still initialising: the loading screen stays. */
	state(TN_SVC_STATE_INITIALIZING, "service initializing ..");
	EXPECT_EQ(1, shown("TnInitcontroler"));

	state(TN_SVC_STATE_AVAILABLE, "TN_SVC_STATE_AVAILABLE");
	EXPECT_EQ(0, shown("TnInitcontroler"));
	EXPECT_EQ(1, shown("app_main_layout"));
	EXPECT_TRUE(root.log_has("Tunelox Logo End"));
	EXPECT_TRUE(root.log_has("Show HomeView"));
	/* The first launch's home, pushed before the state came, stays: it is
	 * not built a second time. */
	EXPECT_EQ(1, count(root.log(), "TnHomeView(")) << root.log();
	png = screenshot(true);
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
		{TN_SVC_STATE_BT_DISCONNECTED, "TN_SVC_STATE_BT_DISCONNECTED", "Bluetooth disconnected"},
		{TN_SVC_STATE_IAP_INVALID_STATUS, "TN_SVC_STATE_IAP_INVALID_STATUS", ""},
		{TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE, "TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE",
		 "Please open the app there to continue."},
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
	EXPECT_TRUE(shows_text("Open Tunelox on your phone to continue.")) << dumped.json;
	EXPECT_TRUE(shows_text("Let's go")) << dumped.json;
	tntest::Png png = screenshot();
	EXPECT_TRUE(near(png, 30, 150, kWelcomeBg));

	/* A state change while it is up only records the state. */
	state(TN_SVC_STATE_NETWORK_DISCONNECTED, "state = 2 -> 4098");
	EXPECT_EQ(1, shown("TnWelcomeController"));

	/* Its button: the login under way (effortless, the account readable)
	 * shows its progress. */
	JsonObject *t = tree();
	ASSERT_NE(nullptr, t);
	std::vector<JsonObject *> welcome = tntest::ui_find(t, [](JsonObject *n) {
		JsonNode *name = json_object_get_member(n, "name");
		return name && !json_node_is_null(name) && strcmp(json_node_get_string(name), "TnWelcomeController") == 0;
	});
	ASSERT_EQ(1u, welcome.size()) << dumped.json;
	std::vector<JsonObject *> buttons = tntest::ui_find_type(welcome[0], "elm_button");
	ASSERT_FALSE(buttons.empty()) << dumped.json;
	JsonObject *b = buttons[0];
	int bx = (int)json_object_get_int_member(b, "x"), by = (int)json_object_get_int_member(b, "y");
	int bw = (int)json_object_get_int_member(b, "w"), bh = (int)json_object_get_int_member(b, "h");
	/* The round display shows the whole button: its corners lie inside
	 * the circle (radius 180), with a little room. */
	for (int cx : {bx, bx + bw})
		for (int cy : {by, by + bh})
			EXPECT_LE(hypot(cx - 180, cy - 180), 175.0) << "corner " << cx << "," << cy;
	int x = bx + bw / 2;
	int y = by + bh / 2;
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
	/* The strip's corner, in the square frame. */
	tntest::Png png = screenshot(true);
	EXPECT_FALSE(near(png, 340, 345, kMiniStrip)) << "no track, no strip";

	pref_str(TQC_PREF_META_TRACK, "Song A");
	pref_str(TQC_PREF_META_TYPE, "track");
	event(TQC_EVENT_TRACK_CHANGED);
	ASSERT_TRUE(wait_count("TN_EVENT_TRACK_CHANGED isNoTrack[0]", 1)) << root.log();
	settle();
	png = screenshot(true);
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
	png = screenshot(true);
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
	/* Decided in the handler that logged the change. */
	ASSERT_TRUE(wait_count("TN_EVENT_PLAYER_STATE_CHANGED", before + 1)) << root.log();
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
	std::vector<JsonObject *> popups = tntest::ui_find_type(t, "elm_popup");
	ASSERT_EQ(1u, popups.size()) << dumped.json;
	/* The pop-up's own waiting indicator (the home page below has its own). */
	EXPECT_EQ(1u, tntest::ui_find_type(popups[0], "elm_progressbar").size()) << dumped.json;

	hostctl({"ui", kApp, "key", "back"});
	ASSERT_TRUE(tntest::run_until([&] { return requests(TQC_MSG_CHANGE_MODE_CANCEL) == 1; }, 5000));
	settle();
	EXPECT_EQ(0u, tntest::ui_find_type(tree(), "elm_popup").size()) << dumped.json;

	/* Before the welcome screen was left it asks nothing. */
	pref_int("not_yet_premium_checked", 0);
	relaunch({{"launch_view", "Login"}}, "TN_EVENT_REQUEST_LOGIN_VIEW");
	EXPECT_EQ(1, requests(TQC_MSG_CHANGE_MODE));
}

TEST_F(ShellStates, LaunchRequestsReachTheRunningProgram)
{
	start();
	pid_t pid = tnhost_app_pid(kApp);
	ASSERT_GT(pid, 0);
	/* The first launch names nothing: its plain launch event is posted
	 * and may be handled after the creation the fixture waited for. */
	ASSERT_TRUE(wait_count("EVENT_APP_CONTROL_INVOKED", 1)) << root.log();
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

	/* A wired headset posts nothing: the pipe keeps its order, so the
	 * next post that arrives is the disconnection's. */
	hostctl({"set", "sound", "device 4", "type", "jack"});
	ASSERT_TRUE(wait_count("Active device changed out[3,1]", 1)) << root.log();

	hostctl({"set", "sound", "device 3", "connected", "false"});
	ASSERT_TRUE(wait_count("__routePipeCallback 43 0", 1)) << root.log();
	EXPECT_EQ(2, count(root.log(), "__routePipeCallback 43")) << root.log();
}

TEST_F(ShellStates, LanguageChangesDropTheCachedListsAndAreRemembered)
{
	start();
	/* No stored locale: nothing deleted, nothing stored at start. */
	EXPECT_FALSE(root.log_has("Language changed"));
	hostctl({"set", "system.settings/locale_language", "ko_KR.UTF-8"});
	/* The language is stored after the views were told: wait for the
	 * stored value itself. */
	EXPECT_TRUE(tntest::run_until([] { return stored_locale() == "ko_KR.UTF-8"; }, 15000)) << stored_locale();
	EXPECT_TRUE(root.log_has("language changed"));
	EXPECT_TRUE(root.log_has("EVENT_LANGUAGE_CHANGED, back to home view."));

	/* Changed while the program was not running: noticed at the next start. */
	terminate();
	hostctl({"set", "system.settings/locale_language", "en_US.UTF-8"});
	start();
	EXPECT_TRUE(root.log_has("Language changed ko_KR.UTF-8 -> en_US.UTF-8")) << root.log();
}

/* A start while the screen is off runs the pause step at the end of create,
 * before any resume: the subscription starts switched off. */
TEST_F(ShellStates, StartWithTheDisplayOffStartsPaused)
{
	hostctl({"set", "device.display", "off"});
	start();
	ASSERT_TRUE(wait_count("EVENT_APP_PAUSE", 1)) << root.log();
	std::string log = root.log();
	size_t created = log.find("APP_CREATE_END");
	size_t off = log.find("Created but screen is off");
	size_t paused = log.find("APP PAUSED");
	ASSERT_NE(std::string::npos, off) << log;
	EXPECT_LT(created, off);
	EXPECT_LT(off, paused);
	EXPECT_NE(std::string::npos, log.find("event subscription [false]", paused));
	size_t resumed = log.find("APP RESUMED");
	if (resumed != std::string::npos) {
		EXPECT_LT(paused, resumed);
	}
	EXPECT_EQ(1, count(log, "APP PAUSED"));
	/* The program's info lines are green. */
	EXPECT_NE(std::string::npos, log.find("> \033[0;32mCreated but screen is off\033[0;m"));
}

/* A launch from a notification deletes the posted notification and, with
 * no other extra, is a plain launch. */
TEST_F(ShellStates, LaunchFromANotificationDeletesIt)
{
	start();
	notification_h noti = tqc_noti_normal_create();
	ASSERT_NE(nullptr, noti);
	tqc_noti_set_title_text(noti, "Downloaded");
	tqc_noti_update(noti);
	tqc_noti_free(noti);
	std::string posted = root.file(std::string("run/notifications/") + TQC_NOTI_TAG_NORMAL + ".json");
	ASSERT_FALSE(tntest::read_file(posted).empty());
	ASSERT_TRUE(wait_count("EVENT_APP_CONTROL_INVOKED", 1)) << root.log();
	int plain = count(root.log(), "EVENT_APP_CONTROL_INVOKED");
	relaunch({{"FROM", "notification"}}, "launched by notification");
	EXPECT_TRUE(tntest::read_file(posted).empty()) << "the notification is gone";
	EXPECT_TRUE(wait_count("EVENT_APP_CONTROL_INVOKED", plain + 1)) << root.log();
}

/* The mini player's equaliser runs while playing and rests on its first
 * frame when playing stops. */
TEST_F(ShellStates, EqualiserRestsOnItsFirstFrameWhenPlayingStops)
{
	start();
	state(TN_SVC_STATE_AVAILABLE, "TN_SVC_STATE_AVAILABLE");
	/* Playing later than 3 s after the launch leaves the home view on
	 * screen. */
	tntest::run_for(3300);
	pref_str(TQC_PREF_META_TRACK, "Song A");
	pref_str(TQC_PREF_META_TYPE, "track");
	pref_int(TQC_PREF_IS_ACTIVE, 1);
	event(TQC_EVENT_TRACK_CHANGED);
	ASSERT_TRUE(wait_count("TN_EVENT_TRACK_CHANGED isNoTrack[0]", 1)) << root.log();
	/* The icon's pixels, as the screen shows them. */
	auto icon = [&] {
		std::vector<int> px;
		JsonObject *t = tree();
		if (!t)
			return px;
		std::vector<JsonObject *> strips = tntest::ui_find(t, [](JsonObject *n) {
			return json_object_has_member(n, "name") && !json_node_is_null(json_object_get_member(n, "name")) &&
			       std::string("tn-mini-player") == json_object_get_string_member(n, "name");
		});
		if (strips.empty())
			return px;
		std::vector<JsonObject *> images = tntest::ui_find_type(strips[0], "elm_image");
		if (images.empty())
			return px;
		JsonObject *i = images[0];
		int x = (int)json_object_get_int_member(i, "x"), y = (int)json_object_get_int_member(i, "y");
		int w = (int)json_object_get_int_member(i, "w"), h = (int)json_object_get_int_member(i, "h");
		tntest::Png png = screenshot();
		for (int yy = y; yy < y + h; yy++)
			for (int xx = x; xx < x + w; xx++)
				for (int c : png.at(xx, yy))
					px.push_back(c);
		return px;
	};
	auto player = [&](int playing) {
		int before = count(root.log(), "[MINI_PLAYER] ICON_ANIMATION [" + std::to_string(playing) + "]");
		pref_int(TQC_PREF_IS_PLAYING, playing);
		event(TQC_EVENT_PLAYING_STATUS_CHANGED);
		ASSERT_TRUE(wait_count("[MINI_PLAYER] ICON_ANIMATION [" + std::to_string(playing) + "]", before + 1))
			<< root.log();
		settle();
	};
	ASSERT_NO_FATAL_FAILURE(player(0));
	std::vector<int> first = icon();
	ASSERT_FALSE(first.empty()) << dumped.json;
	bool lit = false;
	for (size_t i = 0; i + 3 < first.size() && !lit; i += 4)
		lit = first[i] > 100 || first[i + 1] > 100 || first[i + 2] > 100;
	EXPECT_TRUE(lit) << "the first frame's bars show";

	ASSERT_NO_FATAL_FAILURE(player(1));
	EXPECT_TRUE(tntest::run_until([&] { return icon() != first; }, 5000)) << "the equaliser runs";

	ASSERT_NO_FATAL_FAILURE(player(0));
	EXPECT_EQ(first, icon());
	tntest::run_for(400);
	EXPECT_EQ(first, icon()) << "and stays there";

	/* Opening the player: the panel's travel fades the strip's background
	 * in, in the theme's colour for it (never black). */
	relaunch({{"playview", "show"}}, "TN_EVENT_REQUEST_PLAY_VIEW");
	EXPECT_TRUE(wait_count("===== Red: [38] | Green: [38] | Blue: [38] | alpha: [255] ======", 1)) << root.log();
}

/* Easy control: while the service plays the program holds the reserved
 * screen, once, and releases it when playing stops. */
TEST_F(ShellStates, EasyControlHoldsTheReservedScreenWhilePlaying)
{
	if (!tn_feature_enable_easy_control())
		GTEST_SKIP() << "easy control is off in this build";
	auto calls = [&] {
		std::vector<std::string> out;
		for (const std::string &l : root.records("reserved-screen.jsonl")) {
			if (l.find(std::string("\"from\": \"") + kApp + "\"") != std::string::npos)
				out.push_back(l.find("\"request\"") != std::string::npos ? "request" : "release");
		}
		return out;
	};
	typedef std::vector<std::string> Calls;
	/* The decision is logged before the call it leads to: the calls
	 * themselves are waited for. */
	auto playing = [&](int value, const Calls &expected) {
		int before = count(root.log(), "easy control 1, playing " + std::to_string(value));
		pref_int(TQC_PREF_IS_PLAYING, value);
		event(TQC_EVENT_PLAYING_STATUS_CHANGED);
		ASSERT_TRUE(wait_count("easy control 1, playing " + std::to_string(value), before + 1)) << root.log();
		EXPECT_TRUE(tntest::run_until([&] { return calls() == expected; }, 5000))
			<< ::testing::PrintToString(calls()) << root.log();
	};
	start();
	state(TN_SVC_STATE_AVAILABLE, "TN_SVC_STATE_AVAILABLE");
	pref_int(TQC_PREF_EASY_CONTROL_ALLOWED, 1);
	pref_int(TQC_PREF_IS_ACTIVE, 1);

	ASSERT_NO_FATAL_FAILURE(playing(1, {"request"}));
	/* a warning line, in magenta */
	EXPECT_TRUE(wait_count("> \033[0;35mreserved_screen_request() .. [0]\033[0;m", 1)) << root.log();
	char *holder = tnhost_state_get("reserved-screen", "reserved", "holder");
	EXPECT_STREQ(kApp, holder);
	free(holder);
	ASSERT_NO_FATAL_FAILURE(playing(1, {"request"}));
	EXPECT_EQ((Calls{"request"}), calls()) << "held once";

	/* Stopped while the display is off: released, and the program goes
	 * to the background (it pauses) before the display comes on again. */
	int paused = count(root.log(), "APP PAUSED");
	hostctl({"set", "device.display", "off"});
	ASSERT_NO_FATAL_FAILURE(playing(0, {"request", "release"}));
	ASSERT_TRUE(wait_count("APP PAUSED", paused + 1)) << root.log();
	holder = tnhost_state_get("reserved-screen", "reserved", "holder");
	EXPECT_EQ(nullptr, holder);
	free(holder);
	hostctl({"set", "device.display", "on"});

	/* Not allowed: playing asks for nothing. */
	pref_int(TQC_PREF_EASY_CONTROL_ALLOWED, 0);
	int before = count(root.log(), "easy control 0, playing 1");
	pref_int(TQC_PREF_IS_PLAYING, 1);
	event(TQC_EVENT_PLAYING_STATUS_CHANGED);
	ASSERT_TRUE(wait_count("easy control 0, playing 1", before + 1)) << root.log();
	EXPECT_EQ((Calls{"request", "release"}), calls());
}

/* The panel's naviframe counts its screens as each is pushed and popped:
 * the program's count of naviframe item lists (tn-main-wrapped in the
 * main program's place) has every list it took freed at its exit. */
TEST_F(ShellStates, PanelScreensPushedAndPoppedLeaveNoItemListBehind)
{
	ASSERT_NO_FATAL_FAILURE(alias(kApp, "tn.test.main-wrapped", "ui"));
	start();
	state(TN_SVC_STATE_AVAILABLE, "TN_SVC_STATE_AVAILABLE");
	pref_str(TQC_PREF_META_TRACK, "Song A");
	pref_str(TQC_PREF_META_TYPE, "track");
	pref_str(TQC_PREF_PLAYER_TYPE, "track");
	event(TQC_EVENT_TRACK_CHANGED);
	relaunch({{"playview", "show"}}, "TN_EVENT_REQUEST_PLAY_VIEW");
	/* The control menu: the play view's button at the bottom. */
	auto menuButton = [&]() -> std::vector<int> {
		JsonObject *t = tree();
		for (JsonObject *b : t ? tntest::ui_find_type(t, "elm_button") : std::vector<JsonObject *>()) {
			JsonNode *style = json_object_get_member(b, "style");
			int y = (int)json_object_get_int_member(b, "y");
			if (style && !json_node_is_null(style) && std::string("music/common") == json_node_get_string(style) &&
			    json_object_get_boolean_member(b, "visible") && y >= 0 && y < 360)
				return {(int)json_object_get_int_member(b, "x") + (int)json_object_get_int_member(b, "w") / 2,
					y + (int)json_object_get_int_member(b, "h") / 2};
		}
		return {};
	};
	std::vector<int> at;
	ASSERT_TRUE(tntest::run_until(
		[&] {
			settle();
			at = menuButton();
			return !at.empty();
		},
		10000))
		<< dumped.json;
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		hostctl({"ui", kApp, "tap", std::to_string(at[0]), std::to_string(at[1])});
		ASSERT_TRUE(tntest::run_until([&] { return naviframe_views(1).size() == 2; }, 5000)) << dumped.json;
		hostctl({"ui", kApp, "key", "back"});
		ASSERT_TRUE(tntest::run_until([&] { return naviframe_views(1).size() == 1; }, 5000)) << dumped.json;
		settle();
	}
	EXPECT_EQ(2, count(root.log(), "2nd or more.. freeze panel"));
	EXPECT_EQ(2, count(root.log(), "less than 1item pushed.. thaw panel"));
	terminate();
	EXPECT_TRUE(root.log_has("naviframe item lists never freed: 0")) << root.log();
}

/* The real service, logged in against the demo backend. */
class ShellService : public ShellBase {
protected:
	void SetUp() override
	{
		ShellBase::SetUp();
		ASSERT_NO_FATAL_FAILURE(loginWithWebApi());
	}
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
			return near(screenshot(true), 340, 345, kMiniStrip);
		},
		10000))
		<< root.log();
	EXPECT_FALSE(root.log_has("show player view"));
	tqc_client_request_playback_pause();
	tqc_client_deinit();
}

/* The real service with a provisioning that names no usable Web API: the
 * start cannot go on, and the program says so on the error page it shows
 * for a network it cannot use, instead of waiting for lists that never
 * come. */
class ShellUnprovisioned : public ShellBase {
protected:
	void SetUp() override
	{
		ShellBase::SetUp();
		ASSERT_NO_FATAL_FAILURE(loginWithWebApi());
	}
	void provision(const std::string &text)
	{
		std::string path = root.file("pkg/com.tunelox.w-tunelox/provision/service.ini");
		ASSERT_EQ(0, tnhost_write_file_atomic(path.c_str(), text.data(), text.size(), 0600));
	}
	void expectUnableToStart(const std::string &shot)
	{
		start();
		ASSERT_TRUE(wait_count("TN_SVC_STATE_NETWORK_DISCONNECTED", 1, 60000)) << root.log();
		settle();
		EXPECT_EQ(0, shown("TnInitcontroler"));
		EXPECT_EQ(std::vector<std::string>{"tunelox_error_view"}, naviframe_views());
		EXPECT_TRUE(shows_text("Unable to start Tunelox")) << dumped.json;
		EXPECT_TRUE(shows_text("Check your connection")) << dumped.json;
		JsonObject *t = tree();
		ASSERT_NE(nullptr, t);
		for (JsonObject *spinner : tntest::ui_find_type(t, "elm_progressbar"))
			EXPECT_FALSE(json_object_get_boolean_member(spinner, "visible")) << dumped.json;
		tntest::Png png = UiProgramTest::screenshot(shot + ".png");
		EXPECT_TRUE(near(png, 180, 300, kErrorFace));
		EXPECT_TRUE(near(png, 180, 43, kErrorAccent));
		EXPECT_FALSE(root.log_has("Show HomeView"));
		EXPECT_TRUE(root.log_has("Web API base address is not provisioned: the streaming service cannot be reached"));
	}
};

TEST_F(ShellUnprovisioned, ADamagedProvisioningShowsUnableToStart)
{
	ASSERT_NO_FATAL_FAILURE(provision("\x89PNG\r\n\x1a\n\x13\xff garbage\n[webapi]\n"));
	ASSERT_NO_FATAL_FAILURE(expectUnableToStart("damaged-provisioning"));
	EXPECT_TRUE(root.log_has("provisioning file " + root.file("pkg/com.tunelox.w-tunelox/provision/service.ini") +
				 " is unreadable: line 1 "))
		<< root.log();
}

TEST_F(ShellUnprovisioned, AProvisioningWithoutTheWebApiShowsUnableToStart)
{
	ASSERT_NO_FATAL_FAILURE(provision("[credentials]\nclient_id=0123456789abcdef0123456789abcdef\n"));
	ASSERT_NO_FATAL_FAILURE(expectUnableToStart("no-web-api"));
}

} // namespace
