/* The now-playing panel as a person meets it: w-tunelox runs on the buffer
 * engine with the real service against the demo backend; a client of the
 * service plays lists, the tests open the panel from the mini player and
 * drive the view with taps, flicks, the bezel (explicit time stamps) and
 * the back key, and check what the screen shows (the tree dump, pixel
 * probes on our theme) and what reached the engine (its record). */
#include <app_preference.h>
#include <tnhost.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "shell_fixture.h"
#include "test_root.h"
#include "ui_client.h"

namespace {

using namespace shelltest;

const char *const kVolumeApp = "com.tunelox.w-tunelox.volume";
const char *const kAlbum = "tunelox:album:demo";
const char *const kStation = "tunelox:station:demo";
const char *const kEpisode = "tunelox:episode:0001";

/* Colours of our theme (player.edc and its widget styles). */
const Rgb kPlayFace = {30, 215, 96};
const Rgb kWhite = {255, 255, 255};
const Rgb kMenuPage = {16, 18, 20};
/* The demo backend's album art (an 8x8 green picture) under the view's
 * shade, left of the skip buttons. */
const Rgb kCover = {12, 89, 39};
const int kArtX = 40, kArtY = 250;

int fromDump(JsonObject *n, const char *member)
{
	return (int)json_object_get_int_member(n, member);
}

class NowPlaying : public ShellBase {
protected:
	void SetUp() override
	{
		ShellBase::SetUp();
		ASSERT_NO_FATAL_FAILURE(loginWithWebApi());
		/* A stand-in for the volume program: its launches are recorded. */
		tnhost_app_info_s info = {};
		ASSERT_EQ(0, tnhost_registry_lookup(kVolumeApp, &info));
		volumeExec = info.exec;
		tnhost_app_info_clear(&info);
		ASSERT_EQ(0, tnhost_registry_lookup("tn.test.app-peer", &info));
		tnhost_registry_add(kVolumeApp, info.exec, "service", kPackage, "1.0.0");
		tnhost_app_info_clear(&info);
	}
	void TearDown() override
	{
		if (const char *keep = getenv("NOW_PLAYING_LOG")) {
			std::string log = root.log();
			if (FILE *f = fopen(keep, "w")) {
				fwrite(log.data(), 1, log.size(), f);
				fclose(f);
			}
		}
		if (clientUp) {
			tqc_client_request_playback_pause();
			tqc_client_deinit();
		}
		ShellBase::TearDown();
	}

	/* The program up with the service ready; the launch's three seconds
	 * in which playback opens the panel by itself are ended by a pause. */
	void startReady()
	{
		ASSERT_NO_FATAL_FAILURE(start());
		ASSERT_TRUE(wait_count("TN_SVC_STATE_AVAILABLE", 1, 60000)) << root.log();
		hostctl({"pause", kApp});
		ASSERT_TRUE(wait_count("APP PAUSED", 1)) << root.log();
		hostctl({"resume", kApp});
		ASSERT_TRUE(wait_count("APP RESUMED", 2)) << root.log();
		tqc_client_init();
		clientUp = true;
		ASSERT_TRUE(tntest::run_until([] { return tn_client_get_svc_state() == TN_SVC_STATE_AVAILABLE; }, 20000));
		settle();
	}

	/* Another client plays uri; waits until the service plays its track
	 * and the program shows it. */
	void play(const char *uri, const char *type = nullptr)
	{
		int before = count(root.log(), "TN_EVENT_TRACK_CHANGED isNoTrack[0]");
		ASSERT_EQ(0, tn_client_local_play_request(uri, 0, 0, type, uri, nullptr));
		ASSERT_TRUE(wait_count("TN_EVENT_TRACK_CHANGED isNoTrack[0]", before + 1, 30000)) << root.log();
		ASSERT_TRUE(tntest::run_until([] { return prefInt(TQC_PREF_IS_PLAYING) == 1; }, 10000));
		ASSERT_TRUE(tntest::run_until(
			[&] {
				settle();
				return !prefStr(TQC_PREF_META_TRACK).empty() && shows_text(prefStr(TQC_PREF_META_TRACK));
			},
			10000))
			<< "title [" << prefStr(TQC_PREF_META_TRACK) << "] " << run_hostctl({"ui", kApp, "dump"}).err << run_hostctl({"ui", kApp, "dump"}).out.size();
	}

	static int prefInt(const char *key)
	{
		int v = -1;
		preference_get_int(key, &v);
		return v;
	}
	static std::string prefStr(const char *key)
	{
		char *v = nullptr;
		if (preference_get_string(key, &v) != 0)
			return "";
		std::string s = v ? v : "";
		free(v);
		return s;
	}

	/* The view's object is renamed once the panel first comes out. */
	static bool isPlayView(JsonObject *n)
	{
		JsonNode *name = json_object_get_member(n, "name");
		if (!name || json_node_is_null(name))
			return false;
		std::string s = json_node_get_string(name);
		return s == "TnPlayView" || s == "play_view_layout";
	}
	/* The view is on screen: at the top, it and all its holders shown. */
	bool panelOpen()
	{
		JsonObject *t = tree();
		return t && shownAtTop(t, true);
	}
	static bool shownAtTop(JsonObject *n, bool shown)
	{
		shown = shown && json_object_get_boolean_member(n, "visible");
		if (isPlayView(n))
			return shown && fromDump(n, "y") == 0;
		JsonArray *children = json_object_get_array_member(n, "children");
		for (guint i = 0; children && i < json_array_get_length(children); i++)
			if (shownAtTop(json_array_get_object_element(children, i), shown))
				return true;
		return false;
	}
	JsonObject *miniPlayer()
	{
		JsonObject *t = tree();
		std::vector<JsonObject *> n = tntest::ui_find(t, [](JsonObject *o) {
			return json_object_has_member(o, "name") && !json_node_is_null(json_object_get_member(o, "name")) &&
			       strcmp(json_object_get_string_member(o, "name"), "tn-mini-player") == 0;
		});
		return n.empty() ? nullptr : n[0];
	}
	/* Taps the strip and waits until the panel has slid in. */
	void openPanelFromMiniPlayer()
	{
		JsonObject *mini = miniPlayer();
		ASSERT_NE(nullptr, mini) << dumped.json;
		int y = fromDump(mini, "y") + fromDump(mini, "h") / 2;
		tap(180, y);
		ASSERT_TRUE(tntest::run_until(
			[&] {
				settle();
				return panelOpen();
			},
			10000))
			<< dumped.json;
		ASSERT_TRUE(wait_count("MiniPlayer Layout Clicked", 1)) << root.log();
	}

	/* Whether the settled screen comes to show colour c at (x, y) within
	 * ten seconds. */
	bool comesTo(int x, int y, Rgb c)
	{
		return tntest::run_until(
			[&] {
				settle();
				return near(screenshot(), x, y, c);
			},
			10000);
	}
	/* An album plays with the panel open: the centre of its play button,
	 * once the button shows the pause mark. */
	void playWithPanelOpen(int *x, int *y)
	{
		ASSERT_NO_FATAL_FAILURE(play(kAlbum));
		ASSERT_NO_FATAL_FAILURE(openPanelFromMiniPlayer());
		JsonObject *pp = button("music/play_pause", 0);
		ASSERT_NE(nullptr, pp) << dumped.json;
		*x = cx(pp);
		*y = cy(pp);
		ASSERT_TRUE(tntest::run_until([&] { return near(screenshot(), *x, *y, kPlayFace); }, 5000))
			<< "pause mark";
	}

	static bool hasStyle(JsonObject *o, const std::string &style)
	{
		JsonNode *s = json_object_get_member(o, "style");
		return s && !json_node_is_null(s) && style == json_node_get_string(s);
	}
	/* Buttons of the view (or the menu) by style, left to right. */
	std::vector<JsonObject *> buttons(const std::string &style)
	{
		JsonObject *t = tree();
		std::vector<JsonObject *> b = tntest::ui_find(t, [&](JsonObject *o) {
			return strcmp(json_object_get_string_member(o, "type"), "elm_button") == 0 &&
			       json_object_has_member(o, "style") && !json_node_is_null(json_object_get_member(o, "style")) &&
			       style == json_object_get_string_member(o, "style") && json_object_get_boolean_member(o, "visible") &&
			       fromDump(o, "y") >= 0 && fromDump(o, "y") < 360;
		});
		std::sort(b.begin(), b.end(), [](JsonObject *a, JsonObject *c) { return fromDump(a, "x") < fromDump(c, "x"); });
		return b;
	}
	JsonObject *button(const std::string &style, size_t i)
	{
		std::vector<JsonObject *> b = buttons(style);
		return i < b.size() ? b[i] : nullptr;
	}
	static int cx(JsonObject *n) { return fromDump(n, "x") + fromDump(n, "w") / 2; }
	static int cy(JsonObject *n) { return fromDump(n, "y") + fromDump(n, "h") / 2; }
	void tap(int x, int y)
	{
		tntest::UiReply r = tntest::ui_call(kApp, "tap", {{"x", x}, {"y", y}});
		ASSERT_TRUE(r.ok) << r.json;
		settle();
	}
	void tapNode(JsonObject *n)
	{
		ASSERT_NE(nullptr, n) << dumped.json;
		tap(cx(n), cy(n));
	}
	void drag(int x1, int y1, int x2, int y2, int ms)
	{
		tntest::UiReply r =
			tntest::ui_call(kApp, "drag", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"ms", ms}});
		ASSERT_TRUE(r.ok) << r.json;
		settle();
	}
	/* A quick horizontal swipe below the buttons. The toolkit takes only
	 * swipes of a short time as flicks; a loaded machine may stretch one
	 * past it, so a swipe that was not seen as a flick is made again. */
	void flick(int x1, int x2, const std::string &seen)
	{
		int before = count(root.log(), seen);
		for (int attempt = 0; attempt < 3; attempt++) {
			ASSERT_NO_FATAL_FAILURE(drag(x1, 320, x2, 320, 40));
			if (wait_count(seen, before + 1, 1500))
				return;
		}
		FAIL() << "no flick: " << seen;
	}
	void rotary(const char *dir, int64_t ms)
	{
		tntest::UiReply r = tntest::ui_call(kApp, "rotary", {{"dir", dir}, {"time_ms", ms}});
		ASSERT_TRUE(r.ok) << r.json;
		settle();
	}
	void key(const char *name)
	{
		tntest::UiReply r = tntest::ui_call(kApp, "key", {{"name", name}});
		ASSERT_TRUE(r.ok) << r.json;
		settle();
	}
	/* The ring's value as the screen shows it. */
	double ring()
	{
		JsonObject *t = tree();
		std::vector<JsonObject *> r = tntest::ui_find_type(t, "eext_circle_progressbar");
		if (r.empty() || !json_object_has_member(r[0], "value"))
			return -1;
		return json_object_get_double_member(r[0], "value");
	}
	int engine(const std::string &call, const std::string &extra = "")
	{
		return enginetest::engine_calls(root, call, extra);
	}
	/* Waits until the engine has recorded n calls of call. */
	bool engineReaches(const std::string &call, int n)
	{
		return tntest::run_until([&] { return engine(call) >= n; }, 10000);
	}
	int launchesOf(const std::string &app)
	{
		int n = 0;
		for (const std::string &l : root.records("launches.jsonl"))
			if (l.find("\"to\": \"" + app + "\"") != std::string::npos)
				n++;
		return n;
	}
	/* Kept for a person to look at when NOW_PLAYING_SHOTS names a folder. */
	/* Opens "Your Library" from home: a screen above home, which a reset
	 * of the screens deletes (a home alone stays). */
	void openLibrary()
	{
		JsonObject *library = nullptr;
		for (int turn = 0; turn < 30 && !library; turn++) {
			settle();
			std::vector<JsonObject *> rows = tntest::ui_find(tree(), [](JsonObject *n) {
				return json_object_get_boolean_member(n, "visible") && fromDump(n, "h") > 0 &&
				       tntest::ui_text(n, "").find("Your Library") != std::string::npos &&
				       cy(n) > 60 && cy(n) < 300;
			});
			/* The row itself, not a box that holds it. */
			for (JsonObject *n : rows)
				if (!library || fromDump(n, "h") < fromDump(library, "h"))
					library = n;
			if (!library) {
				ASSERT_NO_FATAL_FAILURE(rotary("cw", 100000 + turn * 1000));
			}
		}
		tapNode(library);
		ASSERT_TRUE(tntest::run_until([&] { return naviframe_views().size() == 2; }, 15000))
			<< ::testing::PrintToString(naviframe_views());
		settle();
	}
	/* The toolkit's object errors in the program's output, one a line. */
	std::string eoErrors()
	{
		std::string errors;
		std::istringstream lines(tntest::read_file(output));
		for (std::string l; std::getline(lines, l);)
			if (l.find("is not a valid object") != std::string::npos ||
			    (l.find("ERR<") != std::string::npos && l.find(">:eo") != std::string::npos))
				errors += l + "\n";
		return errors;
	}
	void keepShot(const std::string &name)
	{
		const char *dir = getenv("NOW_PLAYING_SHOTS");
		if (!dir)
			return;
		tntest::UiReply r = tntest::ui_call(kApp, "screenshot", {{"path", std::string(dir) + "/" + name + ".png"}});
		EXPECT_TRUE(r.ok) << r.json;
	}

	bool clientUp = false;
	std::string volumeExec;
};

/* The real volume program in the stand-in's place, with the host's media
 * volume at 5 of 15. */
class NowPlayingWithVolume : public NowPlaying {
protected:
	void SetUp() override
	{
		NowPlaying::SetUp();
		tnhost_registry_add(kVolumeApp, volumeExec.c_str(), "ui", kPackage, "1.0.0");
		ASSERT_EQ(0, tnhost_state_set("sound", nullptr, "max.media", "15"));
		ASSERT_EQ(0, tnhost_state_set("sound", nullptr, "volume.media", "5"));
		/* Its exit timer while hidden: past the test's end. */
		setenv("TN_TEST_VOLUME_EXIT_MS", "600000", 1);
	}
	void TearDown() override
	{
		pid_t pid = tnhost_app_pid(kVolumeApp);
		if (pid > 0) {
			tnhost_app_send_event(kVolumeApp, "terminate");
			EXPECT_TRUE(tntest::run_until([pid] { return gone(pid); }, 20000));
		}
		unsetenv("TN_TEST_VOLUME_EXIT_MS");
		NowPlaying::TearDown();
	}
	static int media()
	{
		char *v = tnhost_state_get("sound", nullptr, "volume.media");
		int n = v ? atoi(v) : -1;
		free(v);
		return n;
	}
	/* The volume program's ring angle once its screen has settled. */
	double volumeAngle()
	{
		tntest::UiReply r = tntest::ui_call(kVolumeApp, "dump");
		JsonObject *o = r.object();
		if (!o || !json_object_has_member(o, "tree"))
			return -1;
		std::vector<JsonObject *> ring =
			tntest::ui_find_type(json_object_get_object_member(o, "tree"), "eext_circle_progressbar");
		return ring.empty() ? -1 : json_object_get_double_member(ring[0], "angle");
	}
};

TEST_F(NowPlaying, ShowsThePlayingTrackFollowsThePositionAndPauses)
{
	ASSERT_NO_FATAL_FAILURE(startReady());
	ASSERT_NO_FATAL_FAILURE(play(kAlbum));
	EXPECT_FALSE(panelOpen()) << "the panel waits below the screen" << dumped.json;

	/* The strip's tap opens the panel; the strip floats on its edge. */
	ASSERT_NE(nullptr, miniPlayer());
	int docked = fromDump(miniPlayer(), "y");
	EXPECT_GT(docked, 250);
	ASSERT_NO_FATAL_FAILURE(openPanelFromMiniPlayer());
	JsonObject *mini = miniPlayer();
	ASSERT_NE(nullptr, mini);
	EXPECT_EQ(-75, fromDump(mini, "y")) << "the strip rides above the panel's top";
	EXPECT_TRUE(root.log_has("active? [1]")) << "the panel's activation reaches the view";

	/* The texts the service published. */
	std::string title = prefStr(TQC_PREF_META_TRACK), artist = prefStr(TQC_PREF_META_ARTIST);
	ASSERT_FALSE(title.empty());
	std::string texts;
	for (const char *style : {"tunelox/slide_roll_title", "tunelox/slide_roll_artist"})
		for (JsonObject *l : tntest::ui_find(tree(), [&](JsonObject *o) { return hasStyle(o, style); }))
			texts += tntest::ui_text(l, "") + "\n";
	EXPECT_NE(std::string::npos, texts.find(title)) << texts;
	EXPECT_NE(std::string::npos, texts.find(artist)) << texts;

	/* The ring follows the position the service publishes, and moves on. */
	double first = ring();
	int duration = 0, position = 0;
	ASSERT_EQ(0, tqc_client_get_playing_position(&duration, &position));
	ASSERT_GT(duration, 0);
	EXPECT_NEAR((double)position / duration, first, 0.03);
	EXPECT_TRUE(tntest::run_until([&] { return ring() > first; }, 5000)) << "the ring advances while playing";

	/* Playing: the pause mark leaves the face's centre green. */
	JsonObject *pp = button("music/play_pause", 0);
	ASSERT_NE(nullptr, pp) << dumped.json;
	int px = cx(pp), py = cy(pp);
	tntest::Png png = screenshot();
	keepShot("now-playing");
	EXPECT_TRUE(near(png, px, py, kPlayFace)) << "pause mark";

	/* A tap pauses; the play mark covers the centre. */
	int pauses = engine("TnPlaybackPause");
	tap(px, py);
	ASSERT_TRUE(engineReaches("TnPlaybackPause", pauses + 1)) << root.log();
	ASSERT_TRUE(tntest::run_until([] { return prefInt(TQC_PREF_IS_PLAYING) == 0; }, 10000));
	ASSERT_TRUE(tntest::run_until(
		[&] {
			settle();
			return near(screenshot(), px, py, kWhite);
		},
		5000))
		<< "play mark";
	double stopped = ring();
	tntest::run_for(700);
	EXPECT_DOUBLE_EQ(stopped, ring()) << "the ring rests while paused";

	/* Back closes the panel; the strip docks again. */
	key("back");
	ASSERT_TRUE(tntest::run_until(
		[&] {
			settle();
			return !panelOpen() && miniPlayer() && fromDump(miniPlayer(), "y") == docked;
		},
		10000))
		<< dumped.json;
	EXPECT_TRUE(root.log_has("Inner Navi LastPop?"));
	EXPECT_TRUE(root.log_has("active? [0]"));
}

/* The service killed under an open now-playing panel and started again by
 * a tap on play: the screens start over at home under the panel, and the
 * back key closes the panel without handing the focus to a widget of the
 * home screen that went. Any toolkit object error in the program's own
 * output is a use after free made quiet. */
TEST_F(NowPlaying, TheBackKeyAfterAKilledServiceCameBackUsesNoDeletedObject)
{
	output = root.file("main-program.out");
	ASSERT_NO_FATAL_FAILURE(startReady());
	/* The service's return resets screens above home. */
	ASSERT_NO_FATAL_FAILURE(openLibrary());
	ASSERT_NO_FATAL_FAILURE(play(kAlbum));
	ASSERT_NO_FATAL_FAILURE(openPanelFromMiniPlayer());

	pid_t killed = tnhost_app_pid(TQC_SERVICE_APP_ID);
	ASSERT_GT(killed, 0);
	int homes = count(root.log(), "Show HomeView  [");
	ASSERT_EQ(0, kill(killed, SIGKILL));
	ASSERT_TRUE(tntest::run_until([&] { return gone(killed); }, 10000));
	settle();
	/* The panel's play button, whatever the screen made of the loss. */
	if (!panelOpen() && miniPlayer()) {
		ASSERT_NO_FATAL_FAILURE(openPanelFromMiniPlayer());
	}
	ASSERT_TRUE(tntest::run_until([&] { return button("music/play_pause", 0) != nullptr; }, 10000)) << dumped.json;
	tapNode(button("music/play_pause", 0));
	ASSERT_TRUE(tntest::run_until(
		[&] {
			pid_t now = tnhost_app_pid(TQC_SERVICE_APP_ID);
			return now > 0 && now != killed;
		},
		30000))
		<< root.log();
	ASSERT_TRUE(wait_count("Show HomeView  [", homes + 1, 60000)) << root.log();
	settle();
	keepShot("service-back");

	/* Home alone, the key may end the program: its answer is not waited on. */
	bool panelWasOut = panelOpen();
	tntest::UiReply r = tntest::ui_call(kApp, "key", {{"name", "back"}});
	if (panelWasOut) {
		ASSERT_TRUE(r.ok) << r.json;
		settle();
		keepShot("service-back-after-back");
		EXPECT_FALSE(panelOpen()) << dumped.json;
		EXPECT_EQ(std::vector<std::string>{"tunelox_home_view"}, naviframe_views());
	}
	EXPECT_EQ("", eoErrors()) << tntest::read_file(output);
}

/* The widget's launch to the now-playing view pops the screens above home
 * while the panel is out: the back key then closes the panel and gives the
 * focus to no deleted widget. */
TEST_F(NowPlaying, TheBackKeyAfterScreensWentUnderTheOpenPanelUsesNoDeletedObject)
{
	output = root.file("main-program.out");
	ASSERT_NO_FATAL_FAILURE(startReady());
	ASSERT_NO_FATAL_FAILURE(openLibrary());
	ASSERT_NO_FATAL_FAILURE(play(kAlbum));
	ASSERT_NO_FATAL_FAILURE(openPanelFromMiniPlayer());

	relaunch({{"playview", "show"}}, "TN_EVENT_REQUEST_PLAY_VIEW");
	settle();
	ASSERT_TRUE(panelOpen()) << dumped.json;
	EXPECT_EQ(std::vector<std::string>{"tunelox_home_view"}, naviframe_views());
	ASSERT_NO_FATAL_FAILURE(key("back"));
	EXPECT_FALSE(panelOpen()) << dumped.json;
	EXPECT_EQ("", eoErrors()) << tntest::read_file(output);
}

TEST_F(NowPlaying, SkipsByTapFlickAndBezelReachTheEngine)
{
	ASSERT_NO_FATAL_FAILURE(startReady());
	ASSERT_NO_FATAL_FAILURE(play(kAlbum));
	ASSERT_NO_FATAL_FAILURE(openPanelFromMiniPlayer());
	std::vector<JsonObject *> skip = buttons("music/skip");
	ASSERT_EQ(2u, skip.size()) << dumped.json;
	int prevX = cx(skip[0]), nextX = cx(skip[1]), skipY = cy(skip[0]);

	/* The first play of the session made the buttons live: nothing
	 * but the service published the skip permissions. */
	EXPECT_FALSE(json_object_get_boolean_member(skip[0], "disabled"));
	EXPECT_FALSE(json_object_get_boolean_member(skip[1], "disabled"));

	const std::string next = "TnPlaybackSkipToNext", prev = "TnPlaybackSkipToPrev";
	int n = engine(next), p = engine(prev);
	/* Each skip changes the track the service publishes: the album's
	 * next one, then back to the first. */
	const std::string first = prefStr(TQC_PREF_META_TRACK_URI);
	std::string second;
	auto publishes = [&](const std::string &uri) {
		return tntest::run_until([&] { return prefStr(TQC_PREF_META_TRACK_URI) == uri; }, 15000);
	};
	/* Taps. */
	tap(nextX, skipY);
	ASSERT_TRUE(engineReaches(next, n + 1)) << root.log();
	ASSERT_TRUE(tntest::run_until(
		[&] {
			second = prefStr(TQC_PREF_META_TRACK_URI);
			return !second.empty() && second != first;
		},
		15000))
		<< root.log();
	tap(prevX, skipY);
	ASSERT_TRUE(engineReaches(prev, p + 1)) << root.log();
	EXPECT_TRUE(publishes(first));
	/* Flicks on the album art: left is next, right previous. */
	ASSERT_NO_FATAL_FAILURE(flick(300, 60, "Flick Left :: Next"));
	ASSERT_TRUE(engineReaches(next, n + 2)) << root.log();
	EXPECT_TRUE(publishes(second));
	ASSERT_NO_FATAL_FAILURE(flick(60, 300, "Flick Rightt :: Previous"));
	ASSERT_TRUE(engineReaches(prev, p + 2)) << root.log();
	EXPECT_TRUE(publishes(first));

	/* The bezel: at most one step per 500 ms, by the events' own times. */
	struct Step {
		const char *dir;
		int64_t ms;
		bool acts;
	} steps[] = {
		{"cw", 100000, true},   {"cw", 100300, false}, {"cw", 100499, false}, {"cw", 100600, true},
		{"ccw", 100800, false}, {"ccw", 101100, true}, {"ccw", 101650, true},
	};
	n = engine(next);
	p = engine(prev);
	for (const Step &s : steps) {
		SCOPED_TRACE(s.ms);
		bool cw = strcmp(s.dir, "cw") == 0;
		if (s.acts)
			(cw ? n : p)++;
		std::string before = prefStr(TQC_PREF_META_TRACK_URI);
		ASSERT_NO_FATAL_FAILURE(rotary(s.dir, s.ms));
		ASSERT_TRUE(engineReaches(cw ? next : prev, cw ? n : p)) << root.log();
		if (s.acts) {
			EXPECT_TRUE(tntest::run_until([&] { return prefStr(TQC_PREF_META_TRACK_URI) != before; }, 15000));
		}
	}
	/* Two steps forward and two back. */
	EXPECT_TRUE(publishes(first));
	/* Ignored steps sent nothing: the counts are exact once every
	 * acted step is in. */
	EXPECT_EQ(n, engine(next));
	EXPECT_EQ(p, engine(prev));
	EXPECT_TRUE(root.log_has("direction : 0, time[100300/100000], diff[300]"));
}

TEST_F(NowPlaying, NextIsDisabledWhereTheServiceForbidsIt)
{
	ASSERT_NO_FATAL_FAILURE(startReady());
	ASSERT_NO_FATAL_FAILURE(play(kAlbum));
	ASSERT_NO_FATAL_FAILURE(openPanelFromMiniPlayer());
	/* The service's flag says no: the view reads it again on resume. */
	ASSERT_EQ(0, preference_set_int(TQC_PREF_CAN_NEXT, 0));
	hostctl({"pause", kApp});
	hostctl({"resume", kApp});
	ASSERT_TRUE(wait_count("can pre 1 can next 0", 1)) << root.log();
	settle();
	std::vector<JsonObject *> skip = buttons("music/skip");
	ASSERT_EQ(2u, skip.size()) << dumped.json;
	EXPECT_FALSE(json_object_get_boolean_member(skip[0], "disabled"));
	EXPECT_TRUE(json_object_get_boolean_member(skip[1], "disabled"));
	int nextX = cx(skip[1]), nextY = cy(skip[1]);

	int n = engine("TnPlaybackSkipToNext");
	tap(nextX, nextY);
	rotary("cw", 200000);
	tntest::run_for(500);
	EXPECT_EQ(n, engine("TnPlaybackSkipToNext")) << "neither the tap nor the bezel skips";
	EXPECT_FALSE(root.log_has("next button is clicked."));
}

/* A track's album art that comes while the panel rests below the screen
 * (its download held at the backend until the home screen has settled) is
 * put in place at once: nobody sees a fade there, so no animator runs
 * between the view's album-art event and the end of its change, and the
 * panel opens on the new picture. */
TEST_F(NowPlaying, AlbumArtThatComesWhileThePanelRestsIsSetAtOnce)
{
	backend.control("/_control/fault", "{\"path\": \"/images/img0001.jpg\", \"hold\": true}");
	ASSERT_NO_FATAL_FAILURE(startReady());
	ASSERT_NO_FATAL_FAILURE(play(kAlbum));
	ASSERT_EQ("tunelox:track:0001", prefStr(TQC_PREF_META_TRACK_URI));
	/* The home page in place (its loading spinner turns until the page
	 * comes), the ring at rest (paused), and the screen settled after the
	 * last dump, so an animator that runs from here on is logged as it
	 * starts. */
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("Made for you"); }, 30000)) << dumped.json;
	ASSERT_EQ(0, tqc_client_request_playback_pause());
	ASSERT_TRUE(tntest::run_until([] { return prefInt(TQC_PREF_IS_PLAYING) == 0; }, 10000));
	ASSERT_FALSE(panelOpen()) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(settle());
	size_t from = root.log().size();
	backend.control("/_control/release");
	ASSERT_TRUE(tntest::run_until([&] { return root.log().find("effect finished", from) != std::string::npos; },
				      15000))
		<< root.log().substr(from);
	backend.control("/_control/clear");
	ASSERT_NO_FATAL_FAILURE(settle());

	/* The program's own lines from the view's album-art event to the end
	 * of its change. */
	std::string pid = " " + std::to_string(tnhost_app_pid(kApp)) + " ";
	std::string tail = root.log().substr(from), between;
	size_t end = tail.find("effect finished");
	size_t event = tail.rfind("event 1007", end);
	ASSERT_NE(std::string::npos, event) << tail;
	for (size_t at = event; at < end;) {
		size_t next = std::min(tail.find('\n', at), end);
		std::string line = tail.substr(at, next - at);
		if (line.find(pid) != std::string::npos)
			between += line + "\n";
		at = next + 1;
	}
	EXPECT_EQ(std::string::npos, between.find("animators run")) << between;

	ASSERT_NO_FATAL_FAILURE(openPanelFromMiniPlayer());
	keepShot("late-album-art");
	tntest::Png png = screenshot();
	EXPECT_TRUE(near(png, kArtX, kArtY, kCover)) << "the track's picture, not the default artwork";
}

TEST_F(NowPlaying, ControlMenuFollowsTheContextAndTheServiceState)
{
	ASSERT_NO_FATAL_FAILURE(startReady());
	/* The radio forbids shuffle and repeat. */
	ASSERT_NO_FATAL_FAILURE(play(kStation, "station"));
	ASSERT_TRUE(tntest::run_until([] { return prefStr(TQC_PREF_CONTEXT_ID) == kStation; }, 10000));
	ASSERT_NO_FATAL_FAILURE(openPanelFromMiniPlayer());
	tapNode(button("music/common", 0));
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("Shuffle"); }, 5000)) << dumped.json;
	std::vector<std::string> panelViews = {"play_view_layout", "ctrl_menu_layout"};
	EXPECT_EQ(panelViews, naviframe_views(1)) << "pushed on the panel's own naviframe";
	tntest::Png png = screenshot();
	keepShot("control-menu");
	EXPECT_TRUE(near(png, 180, 20, kMenuPage));

	/* Menu buttons left to right, top row then bottom row. */
	auto menu = [&](const char *text) -> JsonObject * {
		for (JsonObject *b : buttons("music/menu"))
			if (tntest::ui_text(b, "").find(text) != std::string::npos)
				return b;
		return nullptr;
	};
	ASSERT_NE(nullptr, menu("Repeat")) << dumped.json;
	EXPECT_TRUE(json_object_get_boolean_member(menu("Shuffle"), "disabled"));
	EXPECT_TRUE(json_object_get_boolean_member(menu("Repeat"), "disabled"));
	EXPECT_FALSE(json_object_get_boolean_member(menu("Save"), "disabled"));
	EXPECT_FALSE(json_object_get_boolean_member(menu("Volume"), "disabled"));
	int shuffles = engine("TnPlaybackEnableShuffle"), repeats = engine("TnPlaybackEnableRepeat");
	tapNode(menu("Shuffle"));
	tapNode(menu("Repeat"));
	tntest::run_for(500);
	EXPECT_EQ(shuffles, engine("TnPlaybackEnableShuffle"));
	EXPECT_EQ(repeats, engine("TnPlaybackEnableRepeat"));

	/* Back to the view; the album allows both. */
	key("back");
	ASSERT_TRUE(tntest::run_until([&] { return !shows_text("Shuffle") && panelOpen(); }, 5000)) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(play(kAlbum, "album"));
	ASSERT_TRUE(tntest::run_until([] { return prefStr(TQC_PREF_CONTEXT_ID) == kAlbum; }, 10000));
	tapNode(button("music/common", 0));
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("Shuffle"); }, 5000)) << dumped.json;
	EXPECT_FALSE(json_object_get_boolean_member(menu("Shuffle"), "disabled"));
	ASSERT_FALSE(json_object_get_boolean_member(menu("Repeat"), "disabled"));

	/* Repeat goes round its three states, one tap per service answer. */
	for (int want : {1, 2, 0}) {
		SCOPED_TRACE(want);
		tapNode(menu("Repeat"));
		ASSERT_TRUE(tntest::run_until([&] { return prefInt(TQC_PREF_REPEAT) == want; }, 10000)) << root.log();
		ASSERT_TRUE(engineReaches("TnPlaybackEnableRepeat", ++repeats));
		EXPECT_EQ(1, engine("TnPlaybackEnableRepeat", "\"arg\": \"" + std::to_string(want) + "\"")) << want;
		settle();
	}

	/* Save asks for the opposite of what the service says is saved. */
	int saved = prefInt(TQC_PREF_IS_SAVED);
	tapNode(menu("Save"));
	ASSERT_TRUE(tntest::run_until([&] { return prefInt(TQC_PREF_IS_SAVED) == !saved; }, 10000)) << root.log();
	settle();
	tapNode(menu("Save"));
	ASSERT_TRUE(tntest::run_until([&] { return prefInt(TQC_PREF_IS_SAVED) == saved; }, 10000)) << root.log();
	EXPECT_TRUE(root.log_has("TN_MENU_SAVE_SONGS saved " + std::to_string(!saved)));
	EXPECT_TRUE(root.log_has("TN_MENU_SAVE_SONGS saved " + std::to_string(saved)));

	/* Volume launches the volume program. */
	int launches = launchesOf(kVolumeApp);
	tapNode(menu("Volume"));
	EXPECT_TRUE(tntest::run_until([&] { return launchesOf(kVolumeApp) == launches + 1; }, 5000));
}

TEST_F(NowPlaying, EpisodeSkipsFifteenSecondsAndOffersTheVolume)
{
	/* The demo catalogue with an episode in it. */
	std::string catalogue =
		"tunelox:track:0001\tFirst Light\tDemo Artist\tDemo Album\timg0001\t180000\n"
		"tunelox:episode:0001\tDemo Episode\tDemo Show\tDemo Show\timg0002\t1200000\n";
	gchar *escaped = g_strescape(catalogue.c_str(), nullptr);
	std::string fault = "{\"path\": \"/engine/catalogue\", \"status\": 200, \"content_type\": \"text/plain\", "
			    "\"body\": \"" +
			    std::string(escaped) + "\"}";
	g_free(escaped);
	ASSERT_NO_FATAL_FAILURE(backend.control("/_control/fault", fault));

	ASSERT_NO_FATAL_FAILURE(startReady());
	ASSERT_NO_FATAL_FAILURE(play(kEpisode));
	ASSERT_EQ("episode", prefStr(TQC_PREF_PLAYER_TYPE));
	ASSERT_NO_FATAL_FAILURE(openPanelFromMiniPlayer());
	ASSERT_TRUE(wait_count("player_type : episode", 1)) << root.log();
	settle();
	std::vector<JsonObject *> skip = buttons("music/skip");
	ASSERT_EQ(2u, skip.size()) << dumped.json;
	EXPECT_FALSE(json_object_get_boolean_member(skip[0], "disabled"));
	EXPECT_FALSE(json_object_get_boolean_member(skip[1], "disabled"));
	int prevX = cx(skip[0]), nextX = cx(skip[1]), skipY = cy(skip[0]);

	/* Skips are seeks 15 s forward and back. */
	auto seeks = [&] {
		std::vector<long> at;
		for (const std::string &l : root.records("engine.jsonl"))
			if (l.find("\"call\": \"TnPlaybackSeek\"") != std::string::npos) {
				size_t a = l.find("\"arg\": \"");
				at.push_back(a == std::string::npos ? -1 : atol(l.c_str() + a + 8));
			}
		return at;
	};
	size_t before = seeks().size();
	int skips = engine("TnPlaybackSkipToNext");
	tap(nextX, skipY);
	ASSERT_TRUE(tntest::run_until([&] { return seeks().size() == before + 1; }, 10000)) << root.log();
	long forward = seeks().back();
	EXPECT_GE(forward, 15000);
	tap(prevX, skipY);
	ASSERT_TRUE(tntest::run_until([&] { return seeks().size() == before + 2; }, 10000)) << root.log();
	long back = seeks().back();
	EXPECT_LT(back, forward - 10000) << "back 15 s from where the forward skip landed";
	EXPECT_EQ(skips, engine("TnPlaybackSkipToNext"));

	/* The bezel: one step per 200 ms here. */
	rotary("cw", 300000);
	rotary("cw", 300150);
	rotary("cw", 300200);
	ASSERT_TRUE(tntest::run_until([&] { return seeks().size() == before + 4; }, 10000)) << root.log();
	tntest::run_for(300);
	EXPECT_EQ(before + 4, seeks().size());

	/* The fourth button is the volume: the volume program is launched. */
	int launches = launchesOf(kVolumeApp);
	tapNode(button("music/common", 0));
	EXPECT_TRUE(tntest::run_until([&] { return launchesOf(kVolumeApp) == launches + 1; }, 5000));
	EXPECT_FALSE(shows_text("Shuffle")) << "no control menu for an episode";
}

TEST_F(NowPlayingWithVolume, ControlMenuStartsTheVolumeProgramWhoseBezelSetsTheMediaVolume)
{
	ASSERT_NO_FATAL_FAILURE(startReady());
	ASSERT_NO_FATAL_FAILURE(play(kAlbum, "album"));
	ASSERT_NO_FATAL_FAILURE(openPanelFromMiniPlayer());
	tapNode(button("music/common", 0));
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("Volume"); }, 5000)) << dumped.json;
	JsonObject *volume = nullptr;
	for (JsonObject *b : buttons("music/menu"))
		if (tntest::ui_text(b, "").find("Volume") != std::string::npos)
			volume = b;
	tapNode(volume);

	/* The launch is recorded as the main program's, and the program runs
	 * with its ring at the media volume. */
	ASSERT_TRUE(tntest::run_until([&] { return launchesOf(kVolumeApp) == 1; }, 5000));
	bool fromMain = false;
	for (const std::string &l : root.records("launches.jsonl"))
		if (l.find("\"to\": \"" + std::string(kVolumeApp) + "\"") != std::string::npos)
			fromMain = l.find("\"from\": \"" + std::string(kApp) + "\"") != std::string::npos;
	EXPECT_TRUE(fromMain) << tntest::read_file(root.file("run/launches.jsonl"));
	ASSERT_TRUE(tntest::run_until([] { return tnhost_app_is_running(kVolumeApp); }, 20000)) << root.log();
	ASSERT_TRUE(wait_count("animation is finished", 1, 30000)) << root.log();
	ASSERT_TRUE(tntest::ui_call(kVolumeApp, "idle").ok);
	EXPECT_NEAR(5 * 24.0, volumeAngle(), 1.0);

	/* A bezel turn in the volume program: one step up on the host. */
	tntest::UiReply r = tntest::ui_call(kVolumeApp, "rotary", {{"dir", "cw"}, {"time_ms", 5000}});
	ASSERT_TRUE(r.ok) << r.json;
	ASSERT_TRUE(tntest::run_until([] { return media() == 6; }, 10000)) << root.log();
	ASSERT_TRUE(wait_count("animation is finished", 2)) << root.log();
	ASSERT_TRUE(tntest::ui_call(kVolumeApp, "idle").ok);
	EXPECT_NEAR(6 * 24.0, volumeAngle(), 1.0);
	EXPECT_TRUE(tnhost_app_is_running(kApp)) << "the main program runs on beneath it";
}

} // namespace

/* The service stopped (SIGSTOP) reads nothing: taps on the panel's play
 * button, many more requests than the program's socket to the service
 * holds, are each handled at once and the screen settles; the service gets
 * them all once it goes on, and the panel works as before. */
TEST_F(NowPlaying, AStoppedServiceHoldsUpNoTapAndGetsThemAllWhenItGoesOn)
{
	ASSERT_NO_FATAL_FAILURE(startReady());
	int px = 0, py = 0;
	ASSERT_NO_FATAL_FAILURE(playWithPanelOpen(&px, &py));
	/* Pause requests the service has queued. */
	auto pauses = [this] {
		int n = 0;
		std::istringstream lines(root.log());
		for (std::string l; std::getline(lines, l);)
			if (l.find("playback request queued") != std::string::npos && l.find("kind[1]") != std::string::npos)
				n++;
		return n;
	};
	int pausesBefore = pauses();
	int clickedBefore = count(root.log(), "playpause button is clicked.");

	pid_t service = tnhost_app_pid(TQC_SERVICE_APP_ID);
	ASSERT_GT(service, 0);
	ASSERT_EQ(0, kill(service, SIGSTOP));
	tntest::Continued goOn(service);
	/* About three times what a socket holds of these requests. */
	const int kTaps = 600;
	for (int i = 0; i < kTaps; i++) {
		tntest::UiReply r = tntest::ui_call(kApp, "tap", {{"x", px}, {"y", py}, {"wait", false}});
		ASSERT_TRUE(r.ok) << "tap " << i << ": " << r.json;
	}
	tntest::UiReply idle = tntest::ui_call(kApp, "idle");
	EXPECT_TRUE(idle.ok) << idle.json;
	EXPECT_EQ(clickedBefore + kTaps, count(root.log(), "playpause button is clicked."));
	EXPECT_EQ(pausesBefore, pauses()) << "the stopped service took none yet";
	EXPECT_FALSE(root.log_has("message_port_send_message() ..")) << "none dropped";
	EXPECT_TRUE(near(screenshot(), px, py, kPlayFace)) << "the panel as it was";
	keepShot("stopped-service-now-playing");

	ASSERT_EQ(0, kill(service, SIGCONT));
	EXPECT_TRUE(tntest::run_until([&] { return pauses() == pausesBefore + kTaps; }, 60000))
		<< pauses() - pausesBefore;
	/* The service paused; the panel shows it and plays again on a tap. */
	ASSERT_TRUE(tntest::run_until([] { return prefInt(TQC_PREF_IS_PLAYING) == 0; }, 20000));
	EXPECT_TRUE(comesTo(px, py, kWhite)) << "play mark";
	tap(px, py);
	EXPECT_TRUE(tntest::run_until([] { return prefInt(TQC_PREF_IS_PLAYING) == 1; }, 20000));
	EXPECT_TRUE(comesTo(px, py, kPlayFace)) << "pause mark again";
	keepShot("stopped-service-resumed-now-playing");
}

/* The service stopped under the now-playing panel: its skip is never
 * answered, so the view's spinner comes after its second and stays. It
 * turns while the view shows and rests while nobody sees it, so a tap
 * that opens the control menu over the view, and the back key that closes
 * the panel, are answered settled; shown again it turns again. Once the
 * service goes on the track changes and the spinner goes. */
TEST_F(NowPlaying, TheSpinnerOfAnUnansweredSkipTurnsOnlyWhileItShows)
{
	ASSERT_NO_FATAL_FAILURE(startReady());
	int px = 0, py = 0;
	ASSERT_NO_FATAL_FAILURE(playWithPanelOpen(&px, &py));
	std::string first = prefStr(TQC_PREF_META_TRACK_URI);
	pid_t service = tnhost_app_pid(TQC_SERVICE_APP_ID);
	ASSERT_GT(service, 0);
	ASSERT_EQ(0, kill(service, SIGSTOP));
	tntest::Continued goOn(service);

	std::vector<JsonObject *> skip = buttons("music/skip");
	ASSERT_EQ(2u, skip.size()) << dumped.json;
	tntest::UiReply r = tntest::ui_call(kApp, "tap", {{"x", cx(skip[1])}, {"y", cy(skip[1])}, {"wait", false}});
	ASSERT_TRUE(r.ok) << r.json;
	/* The spinner round the play button, as drawn. */
	auto spinner = [&]() -> std::vector<int> {
		for (JsonObject *bar : tntest::ui_find_type(tree(), "elm_progressbar")) {
			std::vector<int> clip = tntest::rect_of(bar, "clip");
			if (json_object_get_boolean_member(bar, "visible") && clip.size() == 4 && clip[2] > 0 && clip[3] > 0)
				return clip;
		}
		return {};
	};
	std::vector<int> place;
	ASSERT_TRUE(tntest::run_until([&] { return (place = spinner()).size() == 4; }, 10000)) << dumped.json;
	EXPECT_LT(abs(place[0] + place[2] / 2 - px), 4) << "round the play button";
	EXPECT_LT(abs(place[1] + place[3] / 2 - py), 4) << "round the play button";
	EXPECT_TRUE(keeps_changing(place)) << "the spinner turns";
	keepShot("stopped-service-spinner");

	/* The control menu over the view. */
	JsonObject *menu = button("music/common", 0);
	ASSERT_NE(nullptr, menu) << dumped.json;
	r = tntest::ui_call(kApp, "tap", {{"x", cx(menu)}, {"y", cy(menu)}});
	ASSERT_TRUE(r.ok) << r.json;
	EXPECT_TRUE(r.settled()) << "the menu over the spinner settles: " << r.json;
	const std::vector<std::string> menuOpen = {"play_view_layout", "ctrl_menu_layout"};
	ASSERT_EQ(menuOpen, naviframe_views(1));
	EXPECT_TRUE(near(screenshot(), 180, 20, kMenuPage));
	keepShot("stopped-service-menu");
	r = tntest::ui_call(kApp, "key", {{"name", "back"}, {"wait", false}});
	ASSERT_TRUE(r.ok) << r.json;
	ASSERT_TRUE(tntest::run_until([&] { return naviframe_views(1).size() == 1 && panelOpen(); }, 10000))
		<< dumped.json;
	ASSERT_EQ(place, spinner()) << dumped.json;
	EXPECT_TRUE(keeps_changing(place)) << "the spinner turns again";

	/* The panel closed, the strip docked. */
	r = tntest::ui_call(kApp, "key", {{"name", "back"}});
	ASSERT_TRUE(r.ok) << r.json;
	EXPECT_TRUE(r.settled()) << "the closed panel's spinner rests: " << r.json;
	EXPECT_FALSE(panelOpen()) << dumped.json;
	ASSERT_NE(nullptr, miniPlayer()) << dumped.json;
	EXPECT_TRUE(tntest::ui_call(kApp, "idle").ok);

	/* Out again: the spinner turns. */
	r = tntest::ui_call(kApp, "tap", {{"x", 180}, {"y", fromDump(miniPlayer(), "y") + fromDump(miniPlayer(), "h") / 2},
					  {"wait", false}});
	ASSERT_TRUE(r.ok) << r.json;
	ASSERT_TRUE(tntest::run_until([&] { return panelOpen() && spinner() == place; }, 10000)) << dumped.json;
	EXPECT_TRUE(keeps_changing(place)) << "the spinner turns once shown";

	/* The service goes on: it skips, and the spinner goes. */
	ASSERT_EQ(0, kill(service, SIGCONT));
	ASSERT_TRUE(tntest::run_until([&] { return prefStr(TQC_PREF_META_TRACK_URI) != first; }, 30000)) << root.log();
	ASSERT_TRUE(tntest::run_until([&] { return spinner().empty(); }, 10000)) << dumped.json;
	settle();
	EXPECT_TRUE(near(screenshot(), px, py, kPlayFace)) << "the pause mark, playing on";
}

/* The service killed while a track plays, the home-screen widget beside
 * the main program: within seconds neither screen plays, nothing is
 * published as playing, and play on the panel starts the service again
 * and plays. */
class NowPlayingAndWidget : public NowPlaying {
protected:
	static constexpr const char *kWidget = "com.tunelox.w-tunelox.widget";

	void SetUp() override
	{
		NowPlaying::SetUp();
		alsoEnd.insert(alsoEnd.begin(), kWidget);
	}
	void startWidget()
	{
		int resumed = count("widget instance w1 resumed");
		ASSERT_EQ(0, launch_app(kWidget, {}));
		ASSERT_TRUE(wait_count("widget instance w1 resumed", resumed + 1, 30000)) << root.log();
	}
	/* Visible nodes of the widget's instance named name. */
	int widgetShows(const std::string &name)
	{
		widgetDump = tntest::ui_call(kWidget, "dump", {{"instance", "w1"}});
		JsonObject *o = widgetDump.object();
		if (!o || !json_object_has_member(o, "tree"))
			return -1;
		return shown_in(json_object_get_object_member(o, "tree"), name);
	}
	void keepWidgetShot(const std::string &name)
	{
		if (const char *dir = getenv("NOW_PLAYING_SHOTS")) {
			tntest::UiReply r = tntest::ui_call(
				kWidget, "screenshot", {{"path", std::string(dir) + "/" + name + ".png"}, {"instance", "w1"}});
			EXPECT_TRUE(r.ok) << r.json;
		}
	}

	tntest::UiReply widgetDump;
};

TEST_F(NowPlayingAndWidget, AKilledServiceLeavesNoScreenPlayingAndPlayStartsItAgain)
{
	const char *const kPause = "Media Deck/KARN_Pause_Icon.png", *const kPlay = "Media Deck/KARN_Play_Icon.png";
	ASSERT_NO_FATAL_FAILURE(startReady());
	ASSERT_NO_FATAL_FAILURE(startWidget());
	int px = 0, py = 0;
	ASSERT_NO_FATAL_FAILURE(playWithPanelOpen(&px, &py));
	ASSERT_TRUE(tntest::run_until([&] { return widgetShows(kPause) == 1; }, 15000)) << widgetDump.json;

	/* The service dies without a word. */
	pid_t service = tnhost_app_pid(TQC_SERVICE_APP_ID);
	ASSERT_GT(service, 0);
	ASSERT_EQ(0, kill(service, SIGKILL));
	ASSERT_TRUE(tntest::run_until([&] { return gone(service); }, 5000));

	/* Within seconds: nothing published as playing or available, the
	 * panel's play mark, a ring at rest, the widget's play icon. */
	EXPECT_TRUE(tntest::run_until([] { return prefInt(TQC_PREF_IS_PLAYING) == 0; }, 5000));
	EXPECT_EQ(TN_SVC_STATE_NONE, prefInt(TQC_PREF_SERVICE_STATE));
	EXPECT_TRUE(tntest::run_until(
		[&] {
			settle();
			return near(screenshot(), px, py, kWhite);
		},
		5000))
		<< "play mark";
	EXPECT_TRUE(tntest::run_until([&] { return widgetShows(kPlay) == 1 && widgetShows(kPause) == 0; }, 5000))
		<< widgetDump.json;
	keepShot("killed-service-now-playing");
	keepWidgetShot("killed-service-widget");
	double rest = ring();
	EXPECT_GE(rest, 0.0);
	EXPECT_LT(rest, 1.0) << "held where playback was, not run past the track's end";
	tntest::run_for(700);
	EXPECT_DOUBLE_EQ(rest, ring()) << "the ring rests";
	EXPECT_TRUE(root.log_has("server port is gone"));

	/* Play on the panel starts the service again, and it plays. */
	int plays = engine("TnPlaybackPlay");
	tap(px, py);
	ASSERT_TRUE(tntest::run_until([] { return tnhost_app_pid(TQC_SERVICE_APP_ID) > 0; }, 15000)) << root.log();
	EXPECT_NE(service, tnhost_app_pid(TQC_SERVICE_APP_ID));
	ASSERT_TRUE(tntest::run_until([] { return prefInt(TQC_PREF_IS_PLAYING) == 1; }, 60000)) << root.log();
	EXPECT_GT(engine("TnPlaybackPlay"), plays) << root.log();
	EXPECT_TRUE(tntest::run_until([&] { return widgetShows(kPause) == 1; }, 15000)) << widgetDump.json;
	/* The starting service wrote the mode again: the panel went down
	 * while it was not available, and the strip brings it back. */
	ASSERT_TRUE(tntest::run_until(
		[&] {
			settle();
			JsonObject *mini = miniPlayer();
			return mini && json_object_get_boolean_member(mini, "visible");
		},
		15000))
		<< dumped.json;
	if (!panelOpen()) {
		ASSERT_NO_FATAL_FAILURE(openPanelFromMiniPlayer());
	}
	EXPECT_TRUE(tntest::run_until(
		[&] {
			settle();
			return near(screenshot(), px, py, kPlayFace);
		},
		15000))
		<< "pause mark again";
}
