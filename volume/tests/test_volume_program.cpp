/* The volume program as a person meets it: w-tunelox.volume runs as a real
 * process on the buffer engine, launched as the system launches it (no
 * extras), driven with the bezel, taps and the life cycle, and checked
 * through its screen (the ring's angle, the number, screenshots on our own
 * theme), the host's media volume and the requests the service receives.
 *
 * VolumeProgram puts the fake service in the service's place, so service
 * states and events can be set at will and its requests read back;
 * VolumeWithService runs the real service against the demo backend. */
#include <app_preference.h>
#include <bundle.h>
#include <tnhost.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "client_test_support.h"
#include "engine_test_support.h"
#include "hostctl_run.h"
#include "ui_program_fixture.h"

namespace {

const char *const kApp = "com.tunelox.w-tunelox.volume";

/* Colours of our theme (volume.edc) and of the ring. */
struct Rgb {
	int r, g, b;
};
const Rgb kBar = {30, 215, 96};
const Rgb kTrack = {27, 29, 31};
const Rgb kButton = {30, 215, 96};

class VolumeBase : public tntest::UiProgramTest {
protected:
	VolumeBase() : UiProgramTest(kApp) {}

	void SetUp() override
	{
		UiProgramTest::SetUp();
		/* The exit timer of test builds: shortened for the tests that
		 * wait for it, else long enough to never fire in a test. */
		setenv("TN_TEST_VOLUME_EXIT_MS", "600000", 1);
		state("max.media", "15");
		state("volume.media", "5");
	}
	void TearDown() override
	{
		UiProgramTest::TearDown();
		unsetenv("TN_TEST_VOLUME_EXIT_MS");
	}

	/* Started with a volume above 0: the ring fills up to it first. */
	void start()
	{
		int before = count("animation is finished");
		ASSERT_NO_FATAL_FAILURE(UiProgramTest::start());
		ASSERT_TRUE(wait_count("animation is finished", before + 1)) << root.log();
	}
	static void state(const char *key, const char *value) { ASSERT_EQ(0, tnhost_state_set("sound", nullptr, key, value)); }
	static int media()
	{
		char *v = tnhost_state_get("sound", nullptr, "volume.media");
		int n = v ? atoi(v) : -1;
		free(v);
		return n;
	}
	void hostctl(const std::vector<std::string> &args)
	{
		hostctl_result r = run_hostctl(args);
		ASSERT_EQ(0, r.code) << r.err;
	}
	/* One bezel event at time stamp ms, answered once handled. */
	void rotary(const char *dir, int ms)
	{
		tntest::UiReply r = tntest::ui_call(kApp, "rotary", {{"dir", dir}, {"time_ms", ms}});
		ASSERT_TRUE(r.ok) << r.json;
	}
	void tap(int x, int y)
	{
		tntest::UiReply r = tntest::ui_call(kApp, "tap", {{"x", x}, {"y", y}});
		ASSERT_TRUE(r.ok) << r.json;
	}
	/* One bezel turn or tap that moves the ring: waits until its
	 * animation has reached the new angle (logged once it has). */
	void turn(const char *dir, int ms)
	{
		int before = count("animation is finished");
		ASSERT_NO_FATAL_FAILURE(rotary(dir, ms));
		ASSERT_TRUE(wait_count("animation is finished", before + 1)) << root.log();
	}
	void tapTo(int x, int y)
	{
		int before = count("animation is finished");
		ASSERT_NO_FATAL_FAILURE(tap(x, y));
		ASSERT_TRUE(wait_count("animation is finished", before + 1)) << root.log();
	}
	/* The ring's angle once the screen has settled. */
	double angle()
	{
		settle();
		JsonObject *ring = node("eext_circle_progressbar");
		return ring ? json_object_get_double_member(ring, "angle") : -1.0;
	}
	/* The number in the middle. */
	std::string number()
	{
		JsonObject *t = tree();
		if (!t)
			return "(no dump)";
		for (JsonObject *n : tntest::ui_find(t, [](JsonObject *o) {
			     return json_object_has_member(o, "name") && !json_node_is_null(json_object_get_member(o, "name")) &&
				    std::string("TnVolumeView") == json_object_get_string_member(o, "name");
		     }))
			return tntest::ui_text(n, "elm.text");
		return "(no layout) " + dumped.json;
	}
	static bool near(const tntest::Png &png, int x, int y, Rgb c) { return png.near(x, y, c.r, c.g, c.b, 24); }
};

/* The fake service owns the service's port. */
class VolumeProgram : public VolumeBase {
protected:
	void SetUp() override
	{
		VolumeBase::SetUp();
		tnhost_app_info_s info = {};
		ASSERT_EQ(0, tnhost_registry_lookup("tn.test.fake-server", &info));
		tnhost_registry_add(TQC_SERVICE_APP_ID, info.exec, "service", kPackage, "1.0.0");
		tnhost_app_info_clear(&info);
		ASSERT_EQ(0, preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE));
		ASSERT_EQ(0, preference_set_int(TQC_PREF_SERVICE_STATE, TN_SVC_STATE_AVAILABLE));
	}
	/* The service sends event {id, value} to the program. */
	void event(int id, int value = 0)
	{
		bundle *b = tqctest::event_bundle(id, value);
		bundle_raw *raw = nullptr;
		int len = 0;
		ASSERT_EQ(0, bundle_encode(b, &raw, &len));
		gchar *b64 = g_base64_encode(raw, (gsize)len);
		free(raw);
		bundle_free(b);
		int before = count("fake-server sent ");
		int ret = tntest::launch(TQC_SERVICE_APP_ID, {{"send", b64}, {"to", kApp}});
		g_free(b64);
		ASSERT_EQ(0, ret);
		ASSERT_TRUE(wait_count("fake-server sent ", before + 1)) << root.log();
	}
	/* Playback requests of kind the service received. */
	int requests(int kind)
	{
		char hex[16];
		snprintf(hex, sizeof(hex), "\"%02x000000", kind);
		return tntest::count_of(tntest::read_file(root.file("run/fake-server.jsonl")), hex);
	}
};

TEST_F(VolumeProgram, LaunchShowsTheRingAtTheMediaVolume)
{
	start();
	EXPECT_NEAR(5 * 24.0, angle(), 1.0) << dumped.json;
	EXPECT_EQ("5", number());
	EXPECT_EQ(0, count("Language changed")) << "no stored locale: nothing cleared at start";
	tntest::Png png = screenshot();
	/* The arc covers 120 degrees from 12 o'clock: green at 2 o'clock,
	 * the track at 6 o'clock; the button's disc below the centre. */
	int greenAt2 = 0, trackAt6 = 0;
	for (int r = 150; r <= 178; r++) {
		greenAt2 += near(png, 180 + (int)(r * 0.766), 180 - (int)(r * 0.643), kBar);
		trackAt6 += near(png, 180, 180 + r, kTrack);
	}
	EXPECT_GT(greenAt2, 0) << "the arc is drawn";
	EXPECT_GT(trackAt6, 0) << "the rest of the ring is the track";
	EXPECT_TRUE(near(png, 180, 265, kButton)) << "the button's disc, below its icon";

	/* The libraries the ring never needs stay unmapped: they are loaded
	 * by their first call (a list page, the bus, the SQL quoting). */
	std::string maps = tntest::read_file("/proc/" + std::to_string(pid) + "/maps");
	ASSERT_NE(std::string::npos, maps.find("libelementary")) << pid;
	for (const char *lib : {"libjson-glib-1.0.so", "libgio-2.0.so", "libsqlite3.so"})
		EXPECT_EQ(std::string::npos, maps.find(lib)) << lib << " is mapped at start";

	/* A second launch, as from the control menu again: one screen. */
	ASSERT_EQ(1, count("> event 14"));
	ASSERT_EQ(0, tntest::launch(kApp, {}));
	ASSERT_TRUE(wait_count("> event 14", 2)) << root.log();
	settle();
	JsonObject *nf = node("elm_naviframe");
	ASSERT_NE(nullptr, nf);
	EXPECT_EQ(1u, json_array_get_length(json_object_get_array_member(nf, "items"))) << dumped.json;
	EXPECT_EQ(1, count("APP_CREATE_END"));
}

TEST_F(VolumeProgram, BezelBurstStepsTheMediaVolume)
{
	start();
	/* Time stamps in ms: a burst begins at 1000; fast turns step further
	 * (18 at 10 ms, 3 at 60, 2 at 100, 1 from 120), a turn 500 ms after
	 * the burst began starts another one. */
	struct Step {
		const char *dir;
		int ms;
		int volume;
	} steps[] = {
		{"cw", 1000, 6}, {"cw", 1010, 15}, {"ccw", 1060, 12}, {"ccw", 1100, 10}, {"ccw", 1200, 9}, {"ccw", 1700, 8},
		{"ccw", 1710, 0},
	};
	for (const Step &s : steps) {
		turn(s.dir, s.ms);
		EXPECT_EQ(s.volume, media()) << s.dir << "@" << s.ms;
		EXPECT_NEAR(s.volume * 24.0, angle(), 1.0) << s.dir << "@" << s.ms;
		EXPECT_EQ(std::to_string(s.volume), number());
	}
	EXPECT_TRUE(root.log_has("weight[18], gap[10]"));
}

TEST_F(VolumeProgram, TapsOnTheRingAndTheMuteButton)
{
	state("volume.media", "7");
	start();
	tapTo(180, 10);
	EXPECT_EQ(0, media()) << "straight up is 0";
	tapTo(180, 350);
	EXPECT_EQ(7, media()) << "straight down is half way";
	tapTo(179, 10);
	EXPECT_EQ(15, media()) << "just left of straight up is the top";
	tapTo(350, 180);
	EXPECT_EQ(3, media());

	/* Inside the ring, and a press that moved: nothing. */
	tap(180, 120);
	EXPECT_EQ(3, media());
	EXPECT_TRUE(root.log_has("under valid_gap[60]"));
	tntest::UiReply r = tntest::ui_call(kApp, "drag", {{"x1", 180}, {"y1", 350}, {"x2", 180}, {"y2", 300}, {"ms", 200}});
	ASSERT_TRUE(r.ok) << r.json;
	EXPECT_EQ(3, media());
	EXPECT_TRUE(root.log_has("move event"));

	/* The speaker button mutes and restores. */
	tapTo(180, 223);
	EXPECT_EQ(0, media());
	EXPECT_EQ("0", number());
	EXPECT_NEAR(0.0, angle(), 1.0) << "the ring empties";
	tntest::Png muted = screenshot("muted.png");
	tapTo(180, 223);
	EXPECT_EQ(3, media());
	EXPECT_NEAR(72.0, angle(), 1.0);
	tntest::Png unmuted = screenshot("unmuted.png");
	/* The icon's right half: a cross when muted, two upright bars
	 * otherwise (the left bar of the waves sits at 0.56-0.64 of it). */
	int differ = 0;
	for (int x = 180; x < 230; x++)
		for (int y = 190; y < 255; y++)
			differ += muted.near(x, y, 255, 255, 255, 40) != unmuted.near(x, y, 255, 255, 255, 40);
	EXPECT_GT(differ, 50) << "the mute icon differs from the volume icon";
	/* Muted from elsewhere right after a restore: nothing remembered,
	 * so the button gives the lowest audible level. */
	state("volume.media", "0");
	ASSERT_TRUE(wait_count("volume : 0", 2)) << root.log();
	tapTo(180, 223);
	EXPECT_EQ(1, media());
}

TEST_F(VolumeProgram, AVolumeSetElsewhereIsShown)
{
	start();
	int before = count("animation is finished");
	hostctl({"set", "sound.volume.media", "11"});
	ASSERT_TRUE(wait_count("volume : 11", 1)) << root.log();
	ASSERT_TRUE(wait_count("animation is finished", before + 1)) << root.log();
	EXPECT_NEAR(11 * 24.0, angle(), 1.0);
	EXPECT_EQ("11", number());
	/* Another type's volume posts nothing. */
	hostctl({"set", "sound.volume.system", "3"});
	hostctl({"set", "sound.volume.media", "12"});
	ASSERT_TRUE(wait_count("volume : 12", 1)) << root.log();
	EXPECT_EQ(0, count("volume : 3"));
}

TEST_F(VolumeProgram, HiddenAfterThreeSecondsAndEndedAfterThePauseLasts)
{
	setenv("TN_TEST_VOLUME_EXIT_MS", "6000", 1);
	start();
	/* 3 s after it showed, the screen lowers its window: paused. */
	ASSERT_TRUE(wait_count("hide volume view", 1, 15000)) << root.log();
	ASSERT_TRUE(wait_count("APP PAUSED", 1)) << root.log();
	/* Back before the period ends: the program stays, and the screen
	 * lowers itself again 3 s later. The resume is sent from here as soon
	 * as the pause is logged: a hostctl process started for it could
	 * outlast the period on a loaded machine. */
	ASSERT_EQ(0, tnhost_app_send_event(kApp, "resume")) << root.log();
	ASSERT_TRUE(wait_count("APP RESUMED", 2)) << root.log();
	ASSERT_TRUE(wait_count("hide volume view", 2, 15000)) << root.log();
	ASSERT_TRUE(wait_count("APP PAUSED", 2)) << root.log();
	/* That pause lasts: the program ends. */
	ASSERT_TRUE(wait_count("exit timer tirggered", 1, 20000)) << root.log();
	EXPECT_TRUE(wait_end());
	std::string log = root.log();
	EXPECT_LT(log.rfind("APP PAUSED"), log.find("exit timer tirggered"));
	EXPECT_EQ(1, count("exit timer tirggered"));
	EXPECT_TRUE(root.log_has("APP TERMINATE"));
}

/* A language change clears the list cache, gives the texts the new
 * language and keeps it as the last locale; a language changed while the
 * program was not running is noticed at its next start. */
TEST_F(VolumeProgram, LanguageChangesClearTheListCacheAndAreKept)
{
	std::string page = cached_list_file();
	start();
	EXPECT_TRUE(exists(page)) << "no stored locale: nothing cleared at start";
	hostctl({"set", "system.settings/locale_language", "ko_KR.UTF-8"});
	ASSERT_TRUE(tntest::run_until([] { return stored_locale() == "ko_KR.UTF-8"; }, 15000)) << root.log();
	EXPECT_FALSE(exists(page));
	EXPECT_EQ("ko_KR", language_of(tntest::ui_call(kApp, "dump"))) << "its texts take the language";
	EXPECT_EQ(1, count("language changed"));

	terminate();
	page = cached_list_file();
	hostctl({"set", "system.settings/locale_language", "en_US.UTF-8"});
	start();
	EXPECT_TRUE(root.log_has("Language changed ko_KR.UTF-8 -> en_US.UTF-8")) << root.log();
	EXPECT_FALSE(exists(page));
	EXPECT_EQ("en_US.UTF-8", stored_locale());
}

TEST_F(VolumeProgram, ModeChangeEndsTheProgram)
{
	start();
	ASSERT_EQ(0, preference_set_int(TQC_PREF_MODE, 0));
	ASSERT_TRUE(wait_count("mode changed", 1)) << root.log();
	EXPECT_TRUE(wait_end());
}

TEST_F(VolumeProgram, RemoteVolumeGoesToTheService)
{
	ASSERT_EQ(0, preference_set_int(TQC_PREF_MODE, 0));
	ASSERT_EQ(0, preference_set_int(TQC_PREF_REMOTE_VOLUME, 42));
	start();
	EXPECT_EQ("42%", number());
	EXPECT_NEAR(42 * 3.6, angle(), 1.0);

	/* At most one request per 70 ms of bezel time. */
	rotary("cw", 1000);
	rotary("cw", 1070);
	ASSERT_TRUE(tntest::run_until([&] { return requests(TQC_REQUEST_PLAYBACK_INCREASE_VOLUME) == 1; }, 5000))
		<< tntest::read_file(root.file("run/fake-server.jsonl"));
	rotary("cw", 1141);
	rotary("ccw", 1300);
	ASSERT_TRUE(tntest::run_until([&] { return requests(TQC_REQUEST_PLAYBACK_DECREASE_VOLUME) == 1; }, 5000))
		<< tntest::read_file(root.file("run/fake-server.jsonl"));
	EXPECT_EQ(2, requests(TQC_REQUEST_PLAYBACK_INCREASE_VOLUME));
	EXPECT_EQ("42%", number()) << "the screen waits for the phone";
	EXPECT_EQ(5, media()) << "the watch's own volume is left alone";

	/* The phone's answer. */
	int animations = count("animation is finished");
	ASSERT_EQ(0, preference_set_int(TQC_PREF_REMOTE_VOLUME, 43));
	event(TQC_EVENT_REMOTE_VOLUME_CHANGED, 43);
	ASSERT_TRUE(wait_count("TQC_EVENT_REMOTE_VOLUME_CHANGED [43]", 1)) << root.log();
	ASSERT_TRUE(wait_count("animation is finished", animations + 1)) << root.log();
	EXPECT_NEAR(43 * 3.6, angle(), 1.0);
	EXPECT_EQ("43%", number());

	/* Still available: the program stays; gone: it ends. */
	event(TQC_EVENT_SERVICE_STATE_CHANGED, TN_SVC_STATE_AVAILABLE);
	ASSERT_TRUE(wait_count("server state changed mode[0] state[2]", 1)) << root.log();
	ASSERT_EQ(0, preference_set_int(TQC_PREF_SERVICE_STATE, TN_SVC_STATE_BT_DISCONNECTED));
	event(TQC_EVENT_SERVICE_STATE_CHANGED, TN_SVC_STATE_BT_DISCONNECTED);
	ASSERT_TRUE(wait_count("server app exit due to not available", 1)) << root.log();
	EXPECT_TRUE(wait_end());
}

/* The real service, started by the program's registration. */
class VolumeWithService : public VolumeBase {
protected:
	void SetUp() override
	{
		VolumeBase::SetUp();
		ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
		/* A watch that plays by itself, as the service will say once it
		 * has started: its mode from the start, so the program does not
		 * see the service's first write as a change. */
		ASSERT_EQ(0, preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE));
	}
	enginetest::Backend backend;
};

TEST_F(VolumeWithService, StandaloneWatchTurnsItsOwnVolume)
{
	start();
	ASSERT_TRUE(tntest::run_until([] { return tn_client_get_svc_state() == TN_SVC_STATE_AVAILABLE; }, 60000))
		<< root.log();
	turn("cw", 5000);
	EXPECT_EQ(6, media());
	EXPECT_EQ("6", number());
	turn("ccw", 5600);
	EXPECT_EQ(5, media());
	EXPECT_NEAR(5 * 24.0, angle(), 1.0);
}

} // namespace
