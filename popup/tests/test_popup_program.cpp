/* The pop-up program as a person meets it: w-tunelox.popup runs as a real
 * process on the buffer engine, launched by a program of the package with
 * the extras the widget sends, and is checked through its screen (the
 * dump's texts, screenshots on our own theme), the launches it makes and
 * the request the service receives after a headset was connected. The fake
 * service stands in the service's place; the host's Bluetooth application
 * answers with the result state/bt.ini names. */
#include <app_preference.h>
#include <tnhost.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>

#include <gtest/gtest.h>

#include <string>

#include "hostctl_run.h"
#include "ui_program_fixture.h"

namespace {

const char *const kApp = "com.tunelox.w-tunelox.popup";

class PopupProgram : public tntest::UiProgramTest {
protected:
	PopupProgram() : UiProgramTest(kApp) {}

	void SetUp() override
	{
		UiProgramTest::SetUp();
		/* The fake service in the service's place; the app peer as the
		 * phone's companion manager, which opens the premium page. */
		ASSERT_NO_FATAL_FAILURE(alias(TQC_SERVICE_APP_ID, "tn.test.fake-server", kPackage));
		ASSERT_NO_FATAL_FAILURE(alias("com.norvale.companion-manager", "tn.test.app-peer", "com.norvale.companion-manager"));
		ASSERT_EQ(0, preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE));
	}

	static void alias(const char *app, const char *as, const char *package)
	{
		tnhost_app_info_s info = {};
		ASSERT_EQ(0, tnhost_registry_lookup(as, &info));
		tnhost_registry_add(app, info.exec, "service", package, "1.0.0");
		tnhost_app_info_clear(&info);
	}
	/* The text of the pop-up's content layout ("elm.text"). */
	std::string popupText()
	{
		JsonObject *t = tree();
		if (!t)
			return "(no dump)";
		for (JsonObject *popup : tntest::ui_find_type(t, "elm_popup"))
			for (JsonObject *n : tntest::ui_find(popup, [](JsonObject *) { return true; })) {
				std::string text = tntest::ui_text(n, "elm.text");
				if (!text.empty())
					return text;
			}
		return "";
	}
	/* The centre of the first visible button of that style. */
	bool buttonCentre(const std::string &style, int *x, int *y)
	{
		JsonObject *t = tree();
		if (!t)
			return false;
		for (JsonObject *b : tntest::ui_find_type(t, "elm_button")) {
			const char *s = json_object_has_member(b, "style") ? json_object_get_string_member(b, "style") : nullptr;
			if (!s || style != s || !json_object_get_boolean_member(b, "visible"))
				continue;
			*x = (int)(json_object_get_int_member(b, "x") + json_object_get_int_member(b, "w") / 2);
			*y = (int)(json_object_get_int_member(b, "y") + json_object_get_int_member(b, "h") / 2);
			return true;
		}
		return false;
	}
	/* Taps the button of that style until the program logs what the tap
	 * does: a pop-up reaches its place a moment after the frame the host
	 * reports settled, so a tap may come before the button is there. */
	void tapButton(const std::string &style, const std::string &done)
	{
		int before = count(done);
		for (int attempt = 0; attempt < 10; attempt++) {
			int x = 0, y = 0;
			ASSERT_TRUE(buttonCentre(style, &x, &y)) << dumped.json;
			tntest::UiReply r = tntest::ui_call(kApp, "tap", {{"x", x}, {"y", y}});
			ASSERT_TRUE(r.ok) << r.json;
			if (wait_count(done, before + 1, 500))
				return;
		}
		FAIL() << "the " << style << " button did not answer\n" << root.log();
	}
	/* Starts the program on a pop-up that closes itself 2 s after it
	 * shows and reads text on it. A loaded machine can reach those 2 s
	 * before the screen is read: the pop-up is asked for again then, at
	 * most three times. *timeouts: the pop-up timeouts logged before the
	 * launch whose pop-up was read. */
	bool showsSelfClosing(const tntest::Extras &extras, const std::string &text, int *timeouts)
	{
		for (int attempt = 0; attempt < 3; attempt++) {
			*timeouts = count("> timeout");
			int created = count("APP_CREATE_END");
			if (tntest::launch(kApp, extras) != 0 || !wait_count("APP_CREATE_END", created + 1, 30000))
				return false;
			pid = tnhost_app_pid(kApp);
			if (pid > 0 && tntest::ui_call(kApp, "idle").ok && shows_text(text))
				return true;
			if (!tntest::run_until([] { return !tnhost_app_is_running(kApp); }, 10000))
				return false;
		}
		return false;
	}
	int playpauseRequests()
	{
		/* A play/pause toggle: playback record kind 0. */
		std::string log = tntest::read_file(root.file("run/fake-server.jsonl"));
		return tntest::count_of(log, "\"00000000");
	}
};

TEST_F(PopupProgram, PlayErrorsShowTheirTexts)
{
	struct Case {
		const char *errorType;
		int offline;
		std::string text;
	} cases[] = {
		{"14", 1,
		 "<color=#FFFFFFFF><font=Montserrat:style=Regular><font_size=28>Unable to play music</font_size></font></color>"
		 "<br><font_size=20> </font_size><br>"
		 "<color=#FFFFFFFF><font=Montserrat:style=Light><font_size=24>Leave offline mode and make sure "
		 "you&apos;re online.</font_size></font></color>"},
		{"14", 0,
		 "<color=#FFFFFFFF><font=Montserrat:style=Regular><font_size=28>Unable to connect</font_size></font></color>"
		 "<br><font_size=20> </font_size><br>"
		 "<color=#FFFFFFFF><font=Montserrat:style=Light><font_size=24>Go to Settings to connect to the internet."
		 "</font_size></font></color>"},
		{"2", 0,
		 "<color=#FFFFFFFF><font=Montserrat:style=Regular><font_size=28>This watch isn&apos;t the active "
		 "device</font_size></font></color>"},
		{"abc", 0, ""},
		{"3", 0, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.errorType);
		ASSERT_EQ(0, preference_set_int(TQC_PREF_USE_OFFLINE_FEATURE, c.offline));
		ASSERT_NO_FATAL_FAILURE(start({{"playview", "play-failed-error-popup"}, {"errorType", c.errorType}}));
		EXPECT_EQ(c.text, popupText()) << dumped.json;
		EXPECT_EQ(1u, tntest::ui_find_type(tree(), "elm_popup").size());
		terminate();
	}
	EXPECT_TRUE(root.log_has("app_control_get_extra_data get.[abc]"));
	EXPECT_TRUE(root.log_has("errorCode [0]."));
	EXPECT_TRUE(root.log_has("Unable to log in, Please enter username & password"));
	EXPECT_EQ(0, playpauseRequests()) << "the program never talks to the service by itself";
}

TEST_F(PopupProgram, EachKindShowsItsPopup)
{
	/* No playview: the premium notice, with its button. */
	start();
	EXPECT_TRUE(shows_text("Get Premium")) << dumped.json;
	EXPECT_TRUE(shows_text("Upgrade to Tunelox Premium on your phone to unlock this feature."));
	int x = 0, y = 0;
	EXPECT_TRUE(buttonCentre("login", &x, &y)) << dumped.json;
	tntest::Png png = screenshot("upgrade.png");
	EXPECT_TRUE(png.near(40, 180, 26, 30, 52, 24)) << "the upgrade face, beside its text";
	EXPECT_TRUE(png.near(x - 60, y, 30, 215, 96, 24)) << "the upgrade button";
	/* The whole frame: the pop-up fits the circle, its round face and its
	 * panel's top corners drawn nowhere outside it. */
	tntest::Png frame = screenshot("upgrade-square.png", true);
	for (auto corner : {std::make_pair(3, 3), std::make_pair(356, 3), std::make_pair(3, 356), std::make_pair(356, 356)})
		EXPECT_FALSE(frame.near(corner.first, corner.second, 18, 22, 34, 8))
			<< "the pop-up's face at " << corner.first << "," << corner.second;
	EXPECT_FALSE(frame.near(40, 25, 26, 30, 52, 8)) << "the panel's top left corner, outside the circle";
	EXPECT_FALSE(frame.near(320, 25, 26, 30, 52, 8)) << "the panel's top right corner, outside the circle";
	EXPECT_TRUE(frame.near(180, 40, 26, 30, 52, 24)) << "the panel under its title";
	/* The button opens the premium page on the phone and lowers the
	 * window. */
	ASSERT_NO_FATAL_FAILURE(tapButton("login", "upgrade clicked"));
	ASSERT_TRUE(wait_count("APP PAUSED", 1)) << root.log();
	std::string launches = tntest::read_file(root.file("run/launches.jsonl"));
	EXPECT_NE(std::string::npos, launches.find("launch-remote-browser")) << launches;
	EXPECT_NE(std::string::npos, launches.find("https://www.tunelox.com/premium/?referrer=")) << launches;
	terminate();

	/* The headset offer: the text and its two buttons. */
	start({{"playview", "bt-headset-connection-popup"}});
	EXPECT_TRUE(shows_text("Connect using Bluetooth")) << dumped.json;
	EXPECT_TRUE(buttonCentre("popup/circle/left", &x, &y));
	EXPECT_TRUE(buttonCentre("popup/circle/right", &x, &y));
	EXPECT_TRUE(root.log_has("Any sound route is not available. It will be shown bt popup."));
	/* A second launch with another kind leaves the first pop-up. */
	ASSERT_EQ(0, tntest::launch(kApp, {{"playview", "play-failed-error-popup"}, {"errorType", "7"}}));
	ASSERT_TRUE(wait_count("errorCode [7].", 1)) << root.log();
	settle();
	EXPECT_TRUE(shows_text("Connect using Bluetooth"));
	EXPECT_EQ(1u, tntest::ui_find_type(tree(), "elm_popup").size());
	/* Dismiss ends the program. */
	ASSERT_NO_FATAL_FAILURE(tapButton("popup/circle/left", "dismiss clicked"));
	EXPECT_TRUE(wait_end());

	/* The sound-policy error during a call, closing itself after 2 s. */
	ASSERT_EQ(0, tnhost_state_set("sound", nullptr, "focus.playback", "call"));
	int timeouts = 0;
	EXPECT_TRUE(showsSelfClosing({{"playview", "sound-policy-error-popup"}}, "Unable to play during a call",
				     &timeouts))
		<< dumped.json << root.log();
	ASSERT_TRUE(wait_count("> timeout", timeouts + 1, 10000)) << root.log();
	EXPECT_TRUE(wait_end());
	ASSERT_EQ(0, tnhost_state_set("sound", nullptr, "focus.playback", "media"));
	EXPECT_TRUE(showsSelfClosing({{"playview", "sound-policy-error-popup"}}, "Unable to play", &timeouts))
		<< dumped.json << root.log();
	EXPECT_FALSE(shows_text("during call"));
	EXPECT_TRUE(wait_end(10000));
}

TEST_F(PopupProgram, BluetoothChooserReplyDecidesThePlayRequest)
{
	struct Case {
		const char *result;
		const char *log;
		int requests;
	} cases[] = {
		{"5", "It is failed to connect bluetooth headset.", 0},
		{"0", "It is succeed to connect bluetooth headset.", 1},
	};
	/* The service runs, as it does while the widget offers a headset. */
	ASSERT_EQ(0, tntest::launch(TQC_SERVICE_APP_ID, {}));
	ASSERT_TRUE(wait_count("fake-server port open", 1)) << root.log();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.result);
		ASSERT_EQ(0, tnhost_state_set("bt", nullptr, "app.result", c.result));
		start({{"playview", "bt-headset-connection-popup"}});
		int launched = tntest::count_of(tntest::read_file(root.file("run/launches.jsonl")), "com.norvale.bluetooth");
		ASSERT_NO_FATAL_FAILURE(tapButton("popup/circle/right", "accept clicked"));
		ASSERT_TRUE(wait_count(c.log, 1)) << root.log();
		EXPECT_TRUE(wait_end(5000)) << "the program ends 0.3 s after the reply";
		std::string launches = tntest::read_file(root.file("run/launches.jsonl"));
		EXPECT_EQ(launched + 1, tntest::count_of(launches, "com.norvale.bluetooth"));
		EXPECT_NE(std::string::npos, launches.find("\"launch-type\"")) << launches;
		if (c.requests) {
			EXPECT_TRUE(tntest::run_until([&] { return playpauseRequests() == c.requests; }, 10000))
				<< tntest::read_file(root.file("run/fake-server.jsonl")) << root.log();
		} else {
			EXPECT_EQ(0, playpauseRequests());
		}
	}
}

/* The pop-up program takes a new language for its texts but clears no
 * list cache, so it leaves the stored last locale to the programs that
 * clear theirs with it: they still see the change. */
TEST_F(PopupProgram, ALanguageChangeSetsTheLanguageAndLeavesTheListCacheAndTheStoredLocale)
{
	ASSERT_EQ(0, preference_set_string("lastLocale", "en_US.UTF-8"));
	std::string page = cached_list_file();
	start({{"playview", "bt-headset-connection-popup"}});
	ASSERT_TRUE(tntest::run_until(
		[&] {
			JsonObject *t = tree();
			return t && !tntest::ui_find_type(t, "elm_popup").empty();
		},
		15000))
		<< dumped.json;
	int before = count("language changed");
	ASSERT_EQ(0, run_hostctl({"set", "system.settings/locale_language", "ko_KR.UTF-8"}).code);
	ASSERT_TRUE(tntest::run_until([&] { return language_of(tntest::ui_call(kApp, "dump")) == "ko_KR"; }, 15000))
		<< root.log();
	EXPECT_EQ(before + 1, count("language changed"));
	EXPECT_TRUE(exists(page));
	EXPECT_EQ("en_US.UTF-8", stored_locale());
}

TEST_F(PopupProgram, LaunchesFromOutsideThePackageAreRefused)
{
	hostctl_result r = run_hostctl({"launch", kApp, "playview=bt-headset-connection-popup"});
	ASSERT_EQ(0, r.code) << r.err;
	ASSERT_TRUE(wait_count("launch from (unknown) refused", 1, 30000)) << root.log();
	ASSERT_TRUE(tntest::run_until([&] { return tnhost_app_pid(kApp) <= 0; }, 15000));
	EXPECT_EQ(0, count("TN_POPUP_BT_CONNECT_POPUP."));
}

} // namespace
