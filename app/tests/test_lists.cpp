/* The list models as a person meets them: the list program (the home and
 * list screens' stand-in) runs on the buffer engine against the real
 * service, logged in to the demo backend's Web API; it is driven with
 * launch requests and hostctl ui (rotary, taps) and checked through the
 * tree dump, screenshots, the service's preferences and what the service
 * asked of the Web API. */
#include <app_control.h>
#include <app_preference.h>
#include <tnhost.h>
#include <tqc-client-state.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "engine_test_support.h"
#include "hostctl_run.h"
#include "program_fixture.h"
#include "small_fs.h"
#include "test_root.h"
#include "ui_client.h"

namespace {

const char *const kApp = "tn.test.list-ui";

std::string pref_str(const char *key)
{
	char *v = nullptr;
	if (preference_get_string(key, &v) != 0)
		return "";
	std::string s = v ? v : "";
	free(v);
	return s;
}

/* One genlist row as the dump gives it. */
struct Row {
	std::string text, sub, style;
	bool disabled;
};

class Lists : public programtest::AppTest {
protected:
	Lists() : AppTest(kApp) {}

	void SetUp() override
	{
		AppTest::SetUp();
		ASSERT_NO_FATAL_FAILURE(loginWithWebApi());
		ASSERT_NO_FATAL_FAILURE(start());
	}

	int launch(const std::string &what)
	{
		app_control_h a;
		app_control_create(&a);
		app_control_set_app_id(a, kApp);
		if (!what.empty())
			app_control_add_extra_data(a, "do", what.c_str());
		int ret = app_control_send_launch_request(a, nullptr, nullptr);
		app_control_destroy(a);
		return ret;
	}
	void start()
	{
		ASSERT_EQ(0, launch(""));
		ASSERT_TRUE(wait_count("list ready", 1, 30000)) << root.log();
		/* The service logged in with the stored login. */
		ASSERT_TRUE(wait_count("login result [2] error [0]", 1, 60000)) << root.log();
		settle();
	}
	/* Opens a list and waits until its first page shows. */
	void open(const std::string &what, const std::string &kind)
	{
		int before = count(root.log(), "list shown " + kind);
		ASSERT_EQ(0, launch(what));
		ASSERT_TRUE(wait_count("list shown " + kind, before + 1, 30000)) << root.log();
		settle();
	}
	void hostctl(const std::vector<std::string> &args)
	{
		hostctl_result r = run_hostctl(args);
		ASSERT_EQ(0, r.code) << r.err;
	}

	/* The rows of the visible genlist, realised or not. */
	std::vector<Row> rows()
	{
		std::vector<Row> out;
		JsonObject *t = tree();
		if (!t)
			return out;
		for (JsonObject *g : tntest::ui_find_type(t, "elm_genlist")) {
			if (!json_object_get_boolean_member(g, "visible") || !json_object_has_member(g, "items"))
				continue;
			JsonArray *items = json_object_get_array_member(g, "items");
			for (guint i = 0; i < json_array_get_length(items); i++) {
				JsonObject *it = json_array_get_object_element(items, i);
				Row r;
				r.text = tntest::ui_text(it, "elm.text");
				r.sub = tntest::ui_text(it, "elm.text.1");
				r.style = json_object_has_member(it, "style") && !json_node_is_null(json_object_get_member(it, "style"))
						  ? json_object_get_string_member(it, "style")
						  : "";
				r.disabled = json_object_has_member(it, "disabled") && json_object_get_boolean_member(it, "disabled");
				out.push_back(r);
			}
		}
		return out;
	}
	std::vector<std::string> texts(const std::string &style)
	{
		std::vector<std::string> out;
		for (const Row &r : rows())
			if (style.empty() || r.style == style)
				out.push_back(r.text);
		return out;
	}
	/* The track rows' titles, of every shown list. */
	std::vector<std::string> tracks()
	{
		std::vector<std::string> out;
		for (const Row &r : rows())
			if (r.style == "tunelox/2text" || r.style == "tunelox/2text.1icon")
				out.push_back(r.text);
		return out;
	}
	/* The centre of the shown node whose text contains text. */
	bool centre_of(const std::string &text, int *x, int *y)
	{
		JsonObject *t = tree();
		if (!t)
			return false;
		for (JsonObject *n : tntest::ui_find(t, [&](JsonObject *n) {
			     return json_object_get_boolean_member(n, "visible") &&
				    tntest::ui_text(n, "").find(text) != std::string::npos;
		     })) {
			int w = json_object_get_int_member(n, "w"), h = json_object_get_int_member(n, "h");
			if (w <= 0 || h <= 0)
				continue;
			*x = json_object_get_int_member(n, "x") + w / 2;
			*y = json_object_get_int_member(n, "y") + h / 2;
			if (*y > 20 && *y < 340)
				return true;
		}
		return false;
	}
	/* Turns the bezel until a row showing text is on screen. */
	bool reveal(const std::string &text, int *x, int *y)
	{
		for (int turn = 0; turn < 40; turn++) {
			if (centre_of(text, x, y))
				return true;
			rotate();
		}
		return false;
	}
	void tap(int x, int y)
	{
		hostctl({"ui", kApp, "tap", std::to_string(x), std::to_string(y)});
		settle();
	}
	/* One bezel step (the control socket's verb, as hostctl ui rotary
	 * sends it), then a settled screen. A next page asked for shows a
	 * loading row whose indicator never rests: then the page's arrival
	 * is waited for first. */
	void rotate()
	{
		tntest::UiReply r = tntest::ui_call(kApp, "rotary", {{"dir", std::string("cw")}});
		ASSERT_TRUE(r.ok) << r.json;
		for (int attempt = 0; attempt < 3; attempt++) {
			tntest::UiReply idle = tntest::ui_call(kApp, "idle");
			if (idle.ok)
				return;
			ASSERT_TRUE(tntest::run_until([&] { return pending_pages() == 0; }, 30000)) << root.log();
		}
		settle();
	}
	/* Pages asked for whose reply has not been shown yet. */
	int pending_pages()
	{
		std::string log = root.log();
		return count(log, "async request next...") - (count(log, "update page: ") - count(log, "update page: 0"));
	}
	/* The list of playlist pl01 opened and its download started, the
	 * engine holding it at its first track: *item becomes the list's
	 * row that says "Downloading". */
	void startHeldDownload(JsonObject **item)
	{
		open("tracks|tunelox:playlist:pl01|Morning Mix", "tracks");
		std::vector<Row> head = rows();
		ASSERT_GE(head.size(), 3u);
		EXPECT_EQ("tunelox/download_status", head[2].style);
		EXPECT_NE(std::string::npos, head[2].text.find(">Download<")) << head[2].text;

		/* The engine keeps the download at its first track. */
		ASSERT_EQ(0, tnhost_state_set("engine", NULL, "prefetch.hold", "true"));
		ASSERT_NO_FATAL_FAILURE(tapDownload());
		ASSERT_TRUE(wait_count("tn_client_prefetch_request (uri:tunelox:playlist:pl01, on?:1)", 1)) << root.log();

		/* The service publishes the group it downloads (its URI, 3 tracks,
		 * the first one); the list shows it downloading with the bar at a
		 * third. The track being downloaded pulses, so the screen never
		 * rests: the checks wait for the service's log and the dump. */
		ASSERT_TRUE(wait_count("group status [tunelox:playlist:pl01/3/0]", 1, 30000)) << root.log();
		EXPECT_EQ("tunelox:playlist:pl01/3/0", pref_str("prefetch/group_status"));
		ASSERT_TRUE(wait_count("EVENT_PREFETCH_STATUS_CHANGED state 2, prefetchState->uri tunelox:playlist:pl01", 1))
			<< root.log();
		ASSERT_TRUE(tntest::run_until([&] { return (*item = drawn("Downloading")) != nullptr; }, 15000))
			<< dumped.json;
	}
	/* Whether a node is drawn: shown, and clipped to something on screen
	 * (a page under the one on top is not). */
	static bool onScreen(JsonObject *n)
	{
		return json_object_get_boolean_member(n, "visible") && !tntest::rect_of(n, "clip").empty();
	}
	/* The download row's switch, the one button of its style drawn. */
	JsonObject *toggle()
	{
		JsonObject *t = tree();
		std::vector<JsonObject *> found;
		for (JsonObject *n : t ? tntest::ui_find_type(t, "elm_button") : found)
			if (onScreen(n) && g_strcmp0(json_object_get_string_member_with_default(n, "style", ""), "offline") == 0)
				found.push_back(n);
		return found.size() == 1 ? found[0] : nullptr;
	}
	/* Taps the download switch of the list shown. */
	void tapDownload()
	{
		JsonObject *b = nullptr;
		ASSERT_TRUE(tntest::run_until([&] { return (b = toggle()) != nullptr; }, 15000)) << dumped.json;
		hostctl({"ui", kApp, "tap", std::to_string(json_object_get_int_member(b, "x") + json_object_get_int_member(b, "w") / 2),
			 std::to_string(json_object_get_int_member(b, "y") + json_object_get_int_member(b, "h") / 2)});
	}
	/* The drawn row (a realised item, not what the list would give it
	 * now) whose title is text, or null. */
	JsonObject *drawn(const std::string &text)
	{
		JsonObject *t = tree();
		std::vector<JsonObject *> found = t ? tntest::ui_find(t, [&](JsonObject *n) {
			return onScreen(n) && tntest::ui_text(n, "elm.text").find(">" + text + "<") != std::string::npos;
		}) : std::vector<JsonObject *>();
		return found.empty() ? nullptr : found[0];
	}
	/* Web API GETs of path seen by the backend, with their queries. */
	std::vector<std::string> gets(const std::string &path)
	{
		std::vector<std::string> out;
		std::string all = backend.requests();
		size_t pos = 0;
		while (pos < all.size()) {
			size_t end = all.find('\n', pos);
			std::string line = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
			if (line.find("\"method\": \"GET\"") != std::string::npos &&
			    line.find("\"path\": \"" + path + "\"") != std::string::npos)
				out.push_back(line);
			pos = end == std::string::npos ? all.size() : end + 1;
		}
		return out;
	}
};

TEST_F(Lists, HomeMenuShowsTheRootEntriesThenSearchAndSettings)
{
	open("home", "home");
	/* The service's root page (the home view of the Web API), then the
	 * fixed entries of a standalone watch. */
	std::vector<std::string> entries = texts("home/1text.1icon");
	std::vector<std::string> expected = {"Made for you", "Morning Mix", "Demo Album",	   "Other Artist",
					     "Third Time",   "Your Library", "Browse", "More to explore",
					     "Search",	     "Settings"};
	EXPECT_EQ(expected, entries) << dumped.json;
	std::vector<Row> all = rows();
	ASSERT_FALSE(all.empty());
	EXPECT_EQ("tunelox_title_bottom_line", all.front().style) << "the logo comes first";
	EXPECT_EQ("padding", all.back().style) << "the bottom margin comes last";
	EXPECT_TRUE(root.log_has("HomeList load start"));

	/* Entries without their picture on disk show their kind's icon and
	 * ask for the picture; the search entry shows the search icon. */
	int x = 0, y = 0;
	ASSERT_TRUE(reveal("Search", &x, &y)) << dumped.json;
	tntest::Png png = screenshot();
	bool icon = false;
	for (int px = 20; px < 140 && !icon; px++)
		icon = png.near(px, y, 120, 120, 120);
	EXPECT_TRUE(icon) << "the search icon beside its entry, row at y " << y;
}

TEST_F(Lists, PlaylistPagesByRotaryToTheLastPageAskingEachPageOnce)
{
	open("tracks|tunelox:playlist:pl02|Long Run", "tracks");
	std::vector<Row> first = rows();
	ASSERT_GE(first.size(), 3u);
	EXPECT_EQ("tunelox_title_image", first[0].style);
	EXPECT_EQ("Long Run", first[0].text);
	EXPECT_EQ("1text.shuffle", first[1].style);
	EXPECT_EQ("Shuffle play", first[1].text);
	EXPECT_EQ(20u, texts("tunelox/2text").size() + texts("tunelox/2text.1icon").size());

	/* Turn the bezel until the last page is in and the end is reached. */
	for (int turn = 0; turn < 200 && count(root.log(), "no next page") == 0; turn++)
		ASSERT_NO_FATAL_FAILURE(rotate());
	ASSERT_TRUE(root.log_has("no next page")) << root.log();

	std::vector<std::string> all = tracks();
	ASSERT_EQ(45u, all.size());
	const char *names[] = {"First Light", "Second Wind", "Third Time"};
	for (size_t i = 0; i < all.size(); i++)
		EXPECT_EQ(names[i % 3], all[i]) << "row " << i;
	for (const Row &r : rows())
		EXPECT_NE("tunelox/loading", r.style) << "no loading row is left";

	/* Each page asked of the service once, and of the Web API once. */
	std::string log = root.log();
	EXPECT_EQ(1, count(log, "offsetIndex:0, limit:0"));
	EXPECT_EQ(1, count(log, "offsetIndex:20, limit:20"));
	EXPECT_EQ(1, count(log, "offsetIndex:40, limit:20"));
	std::vector<std::string> web = gets("/v1/playlists/pl02/tracks");
	EXPECT_EQ(3u, web.size());
	int offsets[3] = {0, 0, 0};
	for (const std::string &line : web) {
		if (line.find("offset=20") != std::string::npos)
			offsets[1]++;
		else if (line.find("offset=40") != std::string::npos)
			offsets[2]++;
		else
			offsets[0]++;
	}
	EXPECT_EQ(1, offsets[0]);
	EXPECT_EQ(1, offsets[1]);
	EXPECT_EQ(1, offsets[2]);

	/* Turning on at the end asks for nothing more. */
	ASSERT_NO_FATAL_FAILURE(rotate());
	EXPECT_EQ(1, count(root.log(), "offsetIndex:40, limit:20"));
}

/* An update (a fresh first page, a language change) clears the genlist:
 * the track list shows its head items and every cached track again, from
 * the first. */
TEST_F(Lists, UpdatedTrackListShowsItsTracksAgain)
{
	open("tracks|tunelox:playlist:pl02|Long Run", "tracks");
	std::vector<std::string> before = tracks();
	ASSERT_EQ(20u, before.size());

	ASSERT_EQ(0, launch("update"));
	ASSERT_TRUE(wait_count("list done update", 1)) << root.log();
	ASSERT_TRUE(tntest::run_until([&] { return tracks() == before; }, 15000)) << dumped.json;
	std::vector<Row> after = rows();
	ASSERT_GE(after.size(), 3u);
	EXPECT_EQ("Long Run", after[0].text);
	EXPECT_EQ("Shuffle play", after[1].text);
	EXPECT_EQ((std::vector<std::string>{"Shuffle play"}), texts("1text.shuffle")) << "the head items once";
}

/* The same playlist opened on top of itself: the second screen's first
 * page takes the first one's place in the list cache, and the screen below
 * still shows its rows, as it does once it is on top again. */
TEST_F(Lists, AListOpenedOverItselfLeavesTheScreenBelowWhole)
{
	const std::vector<std::string> mix = {"First Light", "Second Wind", "Third Time"};
	open("tracks|tunelox:playlist:pl01|Morning Mix", "tracks");
	ASSERT_EQ(mix, tracks()) << dumped.json;
	open("tracks|tunelox:playlist:pl01|Morning Mix", "tracks");
	EXPECT_EQ(2, count(root.log(), "new partial list:tunelox:playlist:pl01")) << "each screen read a first page of its own";
	/* The rows of both screens, the one below first. */
	std::vector<std::string> both = mix;
	both.insert(both.end(), mix.begin(), mix.end());
	EXPECT_EQ(both, tracks()) << dumped.json;

	ASSERT_EQ(0, launch("pop"));
	ASSERT_TRUE(wait_count("list done pop", 1)) << root.log();
	settle();
	EXPECT_EQ(mix, tracks()) << dumped.json;
	std::vector<Row> head = rows();
	ASSERT_GE(head.size(), 2u);
	EXPECT_EQ("Morning Mix", head[0].text);
}

/* The lists' scroller (our theme's genlist base): the bar along the right
 * edge, its thumb following the list down as the bezel scrolls it. */
TEST_F(Lists, AScrolledListsBarFollowsItDown)
{
	open("tracks|tunelox:playlist:pl02|Long Run", "tracks");
	auto square = [&](const char *name) {
		std::string path = root.file(std::string(name) + ".png");
		tntest::UiReply r = tntest::ui_call(kApp, "screenshot", {{"path", path}, {"square", true}});
		EXPECT_TRUE(r.ok) << r.json;
		tntest::Png png;
		EXPECT_TRUE(png.load(path));
		return png;
	};
	/* The thumb's top row at the right edge, -1 without one. */
	auto thumb = [](const tntest::Png &png) {
		for (int y = 0; y < png.h; y++)
			if (png.near(357, y, 51, 153, 255))
				return y;
		return -1;
	};
	int top = thumb(square("opened"));
	EXPECT_EQ(0, top) << "the thumb at the top of a list that has just come";
	for (int i = 0; i < 3; i++)
		ASSERT_NO_FATAL_FAILURE(rotate());
	EXPECT_GT(thumb(square("scrolled")), top) << "the thumb follows the list down";
}

TEST_F(Lists, PlayingFromARowChangesTheServicesTrackAndMarksIt)
{
	open("tracks|tunelox:playlist:pl01|Morning Mix", "tracks");
	int x = 0, y = 0;
	ASSERT_TRUE(reveal("Second Wind", &x, &y)) << dumped.json;
	tap(x, y);
	ASSERT_TRUE(wait_count("list tapped 1", 1)) << root.log();
	ASSERT_TRUE(tntest::run_until([] { return pref_str(TQC_PREF_META_TRACK_URI) == "tunelox:track:0002"; }, 30000))
		<< pref_str(TQC_PREF_META_TRACK_URI) << root.log();

	/* The track change moves the playing mark onto the row. */
	EXPECT_TRUE(tntest::run_until(
		[&] {
			settle();
			for (const Row &r : rows())
				if (r.text.find("<match>Second Wind</match>") != std::string::npos)
					return true;
			return false;
		},
		15000))
		<< dumped.json;
}

TEST_F(Lists, SearchShowsItsResultsInGroupsWithASeeAllRow)
{
	open("search|night", "search");
	std::vector<Row> all = rows();
	std::vector<std::pair<std::string, std::string>> got;
	for (const Row &r : all)
		got.push_back({r.style, r.text});
	std::vector<std::pair<std::string, std::string>> expected = {
		{"tunelox_title_bottom_line", "Search"},
		{"grey_groupindex", "Artists"},
		{"tunelox/2text", "Night Owls"},
		{"tunelox/2text", "Nightingale"},
		{"grey_groupindex", "Albums"},
		{"tunelox/2text", "Night Sessions"},
		{"grey_groupindex", "Playlists"},
		{"tunelox/2text", "Night Drive 1"},
		{"tunelox/2text", "Night Drive 2"},
		{"tunelox/2text", "Night Drive 3"},
		{"tunelox/2text", "Night Drive 4"},
		{"tunelox/2text", "Night Drive 5"},
		{"tunelox/1text", "See all playlists"},
		{"padding", ""},
	};
	EXPECT_EQ(expected, got) << dumped.json;
	std::vector<std::string> web = gets("/v1/search");
	ASSERT_EQ(1u, web.size());
	EXPECT_NE(std::string::npos, web[0].find("type=track,artist,album,playlist")) << web[0];

	/* The group header's ground, from our theme. */
	tntest::Png png = screenshot();
	int x = 0, y = 0;
	ASSERT_TRUE(centre_of("Artists", &x, &y)) << dumped.json;
	EXPECT_TRUE(png.near(40, y, 44, 48, 56)) << "header ground at y " << y;
}

TEST_F(Lists, OfflineToggleStartsADownloadAndShowsItsProgress)
{
	JsonObject *item = nullptr;
	ASSERT_NO_FATAL_FAILURE(startHeldDownload(&item));
	int top = json_object_get_int_member(item, "y"), h = json_object_get_int_member(item, "h");
	tntest::run_for(300);
	tntest::Png png = screenshot();
	int bar = -1;
	for (int y = top; y < top + h / 2 && bar < 0; y++)
		if (png.near(100, y, 30, 215, 96))
			bar = y;
	ASSERT_GE(bar, 0) << "the bar's filled third, row at " << top << "+" << h;
	EXPECT_TRUE(png.near(250, bar, 60, 60, 60)) << "the rest of the bar is empty";

	/* Let it run: every track is kept, the list says so. */
	ASSERT_EQ(0, tnhost_state_set("engine", NULL, "prefetch.hold", "false"));
	ASSERT_TRUE(tntest::run_until(
		[&] {
			std::vector<Row> r = rows();
			return r.size() > 2 && r[2].text.find(">Downloaded<") != std::string::npos;
		},
		60000))
		<< dumped.json << root.log();
	settle();
	EXPECT_EQ(3u, texts("tunelox/2text.1icon").size()) << "each row shows its offline icon " << dumped.json;
}

/* The service killed while it downloads: within seconds the page no
 * longer says so and its bar is gone, as the service's next start records
 * the download (stopped), whether the program sees the service gone before
 * or after the service it starts again says so. */
TEST_F(Lists, AKilledServiceLeavesNoDownloadShowing)
{
	JsonObject *item = nullptr;
	ASSERT_NO_FATAL_FAILURE(startHeldDownload(&item));
	int top = json_object_get_int_member(item, "y"), h = json_object_get_int_member(item, "h");

	pid_t service = tnhost_app_pid(TQC_SERVICE_APP_ID);
	ASSERT_GT(service, 0);
	ASSERT_EQ(0, kill(service, SIGKILL));
	ASSERT_TRUE(tntest::run_until([&] { return tntest::process_ended(service); }, 5000));
	ASSERT_TRUE(tntest::run_until(
		[&] {
			std::vector<Row> r = rows();
			return r.size() > 2 && r[2].text.find(">Download<") != std::string::npos;
		},
		5000))
		<< dumped.json << root.log();
	EXPECT_EQ("/0/0", pref_str("prefetch/group_status"));
	settle();
	tntest::Png png = screenshot();
	if (const char *dir = getenv("LISTS_SHOTS")) {
		EXPECT_TRUE(tntest::ui_call(kApp, "screenshot", {{"path", std::string(dir) + "/killed-service-download.png"}}).ok);
	}
	for (int y = top; y < top + h; y++)
		ASSERT_FALSE(png.near(100, y, 30, 215, 96)) << "no bar left, row at " << top << "+" << h << ", y " << y;
	/* Whichever came first: the program saw the service gone, or the
	 * service it started again booked the stop and reloaded its map. */
	EXPECT_TRUE(root.log_has("no service: 1 unfinished downloads stopped") ||
		    root.log_has("map reloaded for reload: 1 other lists changed state"))
		<< root.log();
}

/* The service clears its queue (here for want of room) and says that its
 * whole map changed: the page of the list that waited in the queue draws
 * it not downloaded, as the page of a list the service names does. */
TEST_F(Lists, AListTheServiceTookFromItsQueueShowsNotDownloaded)
{
	JsonObject *item = nullptr;
	ASSERT_NO_FATAL_FAILURE(startHeldDownload(&item));
	open("tracks|tunelox:playlist:pl03|Top 50 Demo", "tracks");
	ASSERT_NO_FATAL_FAILURE(tapDownload());
	ASSERT_TRUE(wait_count("EVENT_PREFETCH_STATUS_CHANGED state 1, prefetchState->uri tunelox:playlist:pl03", 1))
		<< root.log();
	ASSERT_TRUE(tntest::run_until([&] { return drawn("Downloading") != nullptr; }, 15000)) << dumped.json;

	/* The held track's storage fails: the service stops for want of
	 * room and empties its queue. */
	ASSERT_TRUE(tntest::refuse_storage_writes());
	ASSERT_EQ(0, tnhost_state_set("engine", NULL, "prefetch.hold", "false"));
	ASSERT_TRUE(wait_count("remove queued request", 1, 30000)) << root.log();
	EXPECT_TRUE(tntest::run_until([&] { return drawn("Download") && !drawn("Downloading"); }, 15000))
		<< dumped.json << root.log();
	EXPECT_TRUE(root.log_has("other lists changed state")) << root.log();
	/* For a person to look at: the page once the service's notice of the
	 * full storage has gone. */
	if (const char *dir = getenv("LISTS_SHOTS")) {
		EXPECT_TRUE(tntest::run_until([&] { return !shows_text("Storage full") && tntest::ui_call(kApp, "idle").ok; },
					      30000));
		EXPECT_TRUE(tntest::ui_call(kApp, "screenshot", {{"path", std::string(dir) + "/queue-cleared.png"}}).ok);
	}
}

/* The offline folder on a file system of 24 KiB that holds the login blob
 * before the service starts: the album's download runs out of room (its
 * storage and map writes fail). Where no file system can be mounted, the
 * engine's storage refuses half of what it writes, with little free space
 * reported. */
class ListsOnFullStorage : public Lists {
protected:
	void SetUp() override
	{
		AppTest::SetUp();
		ASSERT_NO_FATAL_FAILURE(loginWithWebApi());
		rerun = tntest::fill_storage(&smallFs, root.file("pkg/com.tunelox.w-tunelox/data/offline"), 24 * 1024);
		if (rerun >= 0)
			return;
		ASSERT_NO_FATAL_FAILURE(start());
	}
	void shot(const std::string &name)
	{
		if (const char *dir = getenv("LISTS_SHOTS")) {
			EXPECT_TRUE(tntest::ui_call(kApp, "screenshot", {{"path", std::string(dir) + "/" + name + ".png"}}).ok);
		}
	}
	/* The album page's download row says "Download" and the screen
	 * settles. */
	void waitNotDownloaded()
	{
		ASSERT_TRUE(tntest::run_until(
			[&] {
				std::vector<Row> r = rows();
				return r.size() > 2 && r[2].text.find(">Download<") != std::string::npos &&
				       tntest::ui_call(kApp, "idle").ok;
			},
			30000))
			<< dumped.json << root.log();
	}
	/* The album page as it stands: settled, saying "Download" with its
	 * switch off and no bar; the screenshot as name under LISTS_SHOTS. */
	void expectNotDownloaded(const char *name)
	{
		ASSERT_NO_FATAL_FAILURE(waitNotDownloaded());
		JsonObject *b = nullptr;
		ASSERT_TRUE(tntest::run_until([&] { return (b = toggle()) != nullptr; }, 15000)) << dumped.json;
		int bx = json_object_get_int_member(b, "x") + json_object_get_int_member(b, "w") / 2;
		int by = json_object_get_int_member(b, "y") + json_object_get_int_member(b, "h") / 2;
		tntest::Png png = screenshot();
		shot(name);
		EXPECT_TRUE(png.near(bx, by, 90, 90, 90)) << "the switch is off, at " << bx << "," << by;
		int x = 0, y = 0;
		ASSERT_TRUE(centre_of(">Download<", &x, &y)) << dumped.json;
		for (int py = y - 30; py < by - 30; py++)
			ASSERT_FALSE(png.near(100, py, 30, 215, 96)) << "no download bar, y " << py;
	}
	/* The album page opened anew, as the books now stand: so too. */
	void reopenNotDownloaded(const char *name)
	{
		ASSERT_EQ(0, launch("pop"));
		ASSERT_TRUE(wait_count("list done pop", ++pops)) << root.log();
		settle();
		open("tracks|tunelox:playlist:pl01|Morning Mix", "tracks");
		ASSERT_NO_FATAL_FAILURE(expectNotDownloaded(name));
	}

	tntest::SmallFs smallFs;
	int rerun = -1;
	int pops = 0;
};

/* Download switched on: the service runs out of room and stops. Once its
 * notice has gone the page shows the album not downloaded (switch off, no
 * bar) and its screen settles; opened again it shows so, and so it does
 * after the service's restart, with no download left in the books. */
TEST_F(ListsOnFullStorage, AnAlbumStoppedForWantOfRoomShowsNotDownloaded)
{
	if (rerun >= 0) {
		EXPECT_EQ(0, rerun) << "the run as root of a user namespace";
		return;
	}
	open("tracks|tunelox:playlist:pl01|Morning Mix", "tracks");
	ASSERT_NO_FATAL_FAILURE(tapDownload());
	ASSERT_TRUE(wait_count("tn_client_prefetch_request (uri:tunelox:playlist:pl01, on?:1)", 1)) << root.log();
	const char *kStopped = "EVENT_PREFETCH_STATUS_CHANGED state 3, prefetchState->uri tunelox:playlist:pl01";
	ASSERT_TRUE(wait_count(kStopped, 1, 30000)) << root.log();
	size_t stopped = root.log().find(kStopped);
	/* The service's notice of the full storage, until it times out. */
	auto notice = [&] {
		JsonObject *t = tree();
		return t && !tntest::ui_find(t, [](JsonObject *n) {
				    return json_object_get_boolean_member(n, "visible") &&
					   tntest::ui_text(n, "elm.text").find("Storage full") != std::string::npos;
			    }).empty();
	};
	ASSERT_TRUE(tntest::run_until([&] { return notice() && tntest::ui_call(kApp, "idle").ok; }, 15000)) << dumped.json;
	shot("full-storage-notice");
	ASSERT_TRUE(tntest::run_until([&] { return !notice(); }, 15000)) << dumped.json;
	/* The page the stop found open, drawn as it stands; the stop was the
	 * last report, and the settled page has drawn what followed it. */
	ASSERT_NO_FATAL_FAILURE(expectNotDownloaded("full-storage-album"));
	EXPECT_EQ(std::string::npos, root.log().find("uri is invalid", stopped)) << "the page asks for no progress";
	ASSERT_NO_FATAL_FAILURE(reopenNotDownloaded("full-storage-album-reopened"));

	/* The service ends, and starts again for the page opened anew. */
	pid_t service = tnhost_app_pid(TQC_SERVICE_APP_ID);
	ASSERT_GT(service, 0);
	ASSERT_EQ(0, kill(service, SIGTERM));
	ASSERT_TRUE(tntest::run_until([&] { return tntest::process_ended(service); }, 20000));
	size_t restarted = root.log().size();
	ASSERT_NO_FATAL_FAILURE(reopenNotDownloaded("full-storage-album-restarted"));
	/* The service's start books what the last run left before it logs in;
	 * the page settled since has drawn the state it found. */
	ASSERT_TRUE(wait_count("login result [2] error [0]", 2, 60000)) << root.log();
	settle();
	std::string log = root.log().substr(restarted);
	EXPECT_EQ(std::string::npos, log.find("uri is invalid"));
	EXPECT_EQ(std::string::npos, log.find("state event [reload]")) << "nothing was left running";
}

TEST_F(Lists, StalledListGivesUpAfterTheStandaloneWaitAndShowsItsEmptyState)
{
	ASSERT_NO_FATAL_FAILURE(backend.control("/_control/fault", "{\"path\": \"/v1/playlists/pl03/tracks\", \"hold\": true}"));
	int64_t asked = g_get_monotonic_time();
	ASSERT_EQ(0, launch("tracks|tunelox:playlist:pl03|Top 50 Demo"));
	ASSERT_TRUE(wait_count("list empty tracks", 1, 30000)) << root.log();
	double waited = (g_get_monotonic_time() - asked) / 1e6;
	EXPECT_GE(waited, 14.5) << "standalone lists wait 15 s";
	EXPECT_FALSE(root.log_has("list shown tracks"));
	settle();
	JsonObject *t = tree();
	ASSERT_NE(nullptr, t);
	EXPECT_EQ(1u, tntest::ui_find(t, [](JsonObject *n) {
			      return json_object_has_member(n, "name") &&
				     !json_node_is_null(json_object_get_member(n, "name")) &&
				     strcmp(json_object_get_string_member(n, "name"), "list_empty") == 0 &&
				     json_object_get_boolean_member(n, "visible");
		      }).size())
		<< dumped.json;
	ASSERT_NO_FATAL_FAILURE(backend.control("/_control/release"));
	ASSERT_NO_FATAL_FAILURE(backend.control("/_control/clear", "{}"));
}

} // namespace
