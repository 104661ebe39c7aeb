/* The list screens as a person meets them: w-tunelox runs on the buffer
 * engine with the real service logged in to the demo backend's Web API; a
 * tester taps home entries and list rows (hostctl ui) and goes back with
 * the back key, and checks the naviframe's screens and the rows through the
 * tree dump. */
#include <algorithm>
#include <app_control.h>
#include <app_preference.h>
#include <tn-library-path-helper.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-prefetch-json.h>
#include <tnhost.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <dirent.h>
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

using programtest::kApp;
const char *const kHome = "tunelox_home_view";
const char *const kLibrary = "tunelox_library_view";
const char *const kList = "tunelox_list_view";
const char *const kDynamic = "tunelox_dynamic_list_view";

struct Row {
	std::string text, style;
};

class ListScreens : public programtest::AppTest {
protected:
	void SetUp() override
	{
		AppTest::SetUp();
		/* The service's own resources: the library and browse menus. */
		std::string jsons = std::string(TN_SERVER_RES_DIR) + "/jsons";
		std::string res = root.file("pkg/com.tunelox.w-tunelox/res");
		const gchar *cpJsons[] = {"cp", "-R", jsons.c_str(), res.c_str(), nullptr};
		ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar **>(cpJsons), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
					 nullptr, nullptr, nullptr, nullptr, nullptr));
		/* The service outlives the program: it ends at tear-down, and the
		 * next test starts its own. */
		ASSERT_NO_FATAL_FAILURE(loginWithWebApi());
	}

	/* Starts the program and waits for the home page's entries. */
	void startAtHome()
	{
		ASSERT_EQ(0, tntest::launch(kApp, {}));
		ASSERT_TRUE(wait_count("TN_SVC_STATE_AVAILABLE", 1, 60000)) << root.log();
		ASSERT_TRUE(wait_rows("Made for you")) << dumped.json << root.log();
		/* One home, even where the service's state came before the
		 * launch's request. */
		ASSERT_EQ(std::vector<std::string>{kHome}, screens()) << root.log();
	}
	void settle() override
	{
		tntest::UiReply r = tntest::ui_call(kApp, "idle");
		ASSERT_TRUE(r.ok) << r.json << root.log();
	}
	void hostctl(const std::vector<std::string> &args)
	{
		hostctl_result r = run_hostctl(args);
		ASSERT_EQ(0, r.code) << r.err;
	}
	/* An input, sent as hostctl ui sends it and answered once the screen
	 * has settled. Walks through the screens send dozens: from this
	 * process, not a hostctl process each, which costs most of a second
	 * on a loaded machine and took the longest walk past its limit. */
	void input(const std::string &verb, const std::vector<std::pair<std::string, tntest::UiArg>> &args)
	{
		tntest::UiReply r = tntest::ui_call(kApp, verb, args);
		ASSERT_TRUE(r.ok) << verb << ": " << r.json;
	}

	/* The screens on the content naviframe, bottom first. */
	std::vector<std::string> screens()
	{
		std::vector<std::string> views;
		JsonObject *t = tree();
		if (!t)
			return {"(no dump)"};
		/* The content naviframe only: the one holding the home page (the
		 * now-playing panel keeps its own). */
		for (JsonObject *nf : tntest::ui_find_type(t, "elm_naviframe")) {
			std::vector<std::string> own;
			JsonArray *items = json_object_get_array_member(nf, "items");
			for (guint i = 0; items && i < json_array_get_length(items); i++) {
				JsonNode *view = json_object_get_member(json_array_get_object_element(items, i), "view");
				if (view && !json_node_is_null(view))
					own.push_back(json_node_get_string(view));
			}
			if (std::find(own.begin(), own.end(), kHome) != own.end())
				views.insert(views.end(), own.begin(), own.end());
		}
		return views;
	}
	static JsonObject *topList(JsonObject *t)
	{
		JsonObject *top = nullptr;
		for (JsonObject *g : tntest::ui_find_type(t, "elm_genlist"))
			if (json_object_get_boolean_member(g, "visible") && json_object_has_member(g, "items"))
				top = g;
		return top;
	}
	/* The rows of the top screen's list: the last visible genlist (the
	 * screens below keep theirs). */
	std::vector<Row> rows()
	{
		std::vector<Row> out;
		JsonObject *t = tree();
		if (!t)
			return out;
		JsonObject *top = topList(t);
		if (top) {
			JsonObject *g = top;
			JsonArray *items = json_object_get_array_member(g, "items");
			for (guint i = 0; i < json_array_get_length(items); i++) {
				JsonObject *it = json_array_get_object_element(items, i);
				Row r;
				r.text = tntest::ui_text(it, "elm.text");
				JsonNode *style = json_object_get_member(it, "style");
				r.style = style && !json_node_is_null(style) ? json_node_get_string(style) : "";
				out.push_back(r);
			}
		}
		return out;
	}
	std::vector<std::string> texts(const std::string &style)
	{
		std::vector<std::string> out;
		for (const Row &r : rows())
			if (r.style == style && !r.text.empty())
				out.push_back(r.text);
		return out;
	}
	/* The top list's rows of a style. */
	int tiles(const std::string &style)
	{
		int n = 0;
		for (const Row &r : rows())
			n += r.style == style;
		return n;
	}
	/* Waits until a visible genlist has a row showing text. */
	bool wait_rows(const std::string &text)
	{
		return tntest::run_until(
			[&] {
				for (const Row &r : rows())
					if (r.text.find(text) != std::string::npos)
						return true;
				return false;
			},
			30000);
	}
	bool centre_of(const std::string &text, int *x, int *y)
	{
		JsonObject *t = tree();
		JsonObject *top = t ? topList(t) : nullptr;
		if (!top)
			return false;
		for (JsonObject *n : tntest::ui_find(top, [&](JsonObject *n) {
			     return json_object_get_boolean_member(n, "visible") && tntest::ui_text(n, "") == text;
		     })) {
			int w = json_object_get_int_member(n, "w"), h = json_object_get_int_member(n, "h");
			if (w <= 0 || h <= 0)
				continue;
			*x = json_object_get_int_member(n, "x") + w / 2;
			*y = json_object_get_int_member(n, "y") + h / 2;
			/* Only where the row is drawn: the list ends above the
			 * mini player, which takes a tap below it. */
			std::vector<int> clip = tntest::rect_of(n, "clip");
			if (clip.size() != 4)
				continue;
			if (*y > 40 && *y < 300 && *y > clip[1] + 8 && *y < clip[1] + clip[3] - 8)
				return true;
		}
		return false;
	}
	/* Turns the bezel until the row showing text is on screen; x and y
	 * its centre. A list's rows come after its screen: turns before they
	 * are there scroll nothing and use up the turns. */
	void showRow(const std::string &text, int *x, int *y)
	{
		ASSERT_TRUE(wait_rows(text)) << text << "\n" << dumped.json << root.log();
		bool found = false;
		for (int turn = 0; turn < 30 && !found; turn++) {
			found = centre_of(text, x, y);
			if (!found) {
				ASSERT_NO_FATAL_FAILURE(input("rotary", {{"dir", "cw"}}));
				settle();
			}
		}
		ASSERT_TRUE(found) << text << "\n" << dumped.json;
	}
	/* Brings the row showing text on screen and taps it. */
	void tapRow(const std::string &text)
	{
		int x = 0, y = 0;
		ASSERT_NO_FATAL_FAILURE(showRow(text, &x, &y));
		ASSERT_NO_FATAL_FAILURE(input("tap", {{"x", x}, {"y", y}}));
	}
	/* Taps the row showing text and waits until the screen named screen is
	 * on top. */
	void open(const std::string &text, const std::string &screen)
	{
		size_t depth = screens().size();
		ASSERT_NO_FATAL_FAILURE(tapRow(text));
		ASSERT_TRUE(tntest::run_until(
			[&] {
				std::vector<std::string> s = screens();
				return s.size() == depth + 1 && s.back() == screen;
			},
			15000))
			<< "tapped " << text << "\n" << dumped.json;
		settle();
	}
	/* The back key; waits until the screen below is on top again and,
	 * unless a spinner there keeps it busy, has settled; if not, until
	 * the page that went is deleted. */
	void back(const std::string &below, bool settles = true)
	{
		size_t depth = screens().size();
		int freed = count(root.log(), "FREE VIEW");
		ASSERT_NO_FATAL_FAILURE(input("key", {{"name", "back"}, {"wait", settles}}));
		ASSERT_TRUE(tntest::run_until(
			[&] {
				std::vector<std::string> s = screens();
				return s.size() + 1 == depth && s.back() == below;
			},
			15000))
			<< dumped.json;
		if (settles)
			settle();
		else
			ASSERT_TRUE(wait_count("FREE VIEW", freed + 1)) << root.log();
	}
	void expect_top(const std::vector<std::string> &top)
	{
		std::vector<std::string> s = screens();
		ASSERT_GE(s.size(), top.size()) << dumped.json;
		EXPECT_EQ(top, std::vector<std::string>(s.end() - top.size(), s.end()));
	}
	static std::string pref(const char *key)
	{
		char *v = nullptr;
		std::string s = preference_get_string(key, &v) == 0 && v ? v : "";
		free(v);
		return s;
	}
	/* The now-playing view is on screen: at the top, it and all its
	 * holders shown. */
	static bool playViewAtTop(JsonObject *n, bool shown)
	{
		shown = shown && json_object_get_boolean_member(n, "visible");
		JsonNode *name = json_object_get_member(n, "name");
		if (name && !json_node_is_null(name)) {
			std::string s = json_node_get_string(name);
			if (s == "TnPlayView" || s == "play_view_layout")
				return shown && json_object_get_int_member(n, "y") == 0;
		}
		JsonArray *children = json_object_get_array_member(n, "children");
		for (guint i = 0; children && i < json_array_get_length(children); i++)
			if (playViewAtTop(json_array_get_object_element(children, i), shown))
				return true;
		return false;
	}
	/* Pages asked for whose reply has not been shown yet. */
	int pendingPages()
	{
		std::string log = root.log();
		return count(log, "async request next...") - (count(log, "update page: ") - count(log, "update page: 0"));
	}
	/* Turns the bezel down the top list until its last page is in and its
	 * end is reached. A page asked for shows a loading row whose
	 * indicator never rests: its arrival is waited for instead. */
	void pageToEnd()
	{
		int ends = count(root.log(), "no next page");
		for (int turn = 0; turn < 200 && count(root.log(), "no next page") == ends; turn++) {
			ASSERT_NO_FATAL_FAILURE(input("rotary", {{"dir", "cw"}}));
			ASSERT_TRUE(tntest::run_until([&] { return pendingPages() == 0; }, 30000)) << root.log();
			tntest::ui_call(kApp, "idle");
		}
		ASSERT_GT(count(root.log(), "no next page"), ends) << root.log();
		settle();
	}
	/* The followed and featured playlists of the backend's user. */
	void setLibrary(const std::vector<std::string> &followed, const std::vector<std::string> &featured)
	{
		auto list = [](const std::vector<std::string> &ids) {
			std::string out;
			for (const std::string &id : ids)
				out += (out.empty() ? "\"" : ", \"") + id + "\"";
			return "[" + out + "]";
		};
		backend.control("/_control/library", "{\"followed\": " + list(followed) + ", \"featured\": " + list(featured) + "}");
	}
	static std::vector<std::string> shelf()
	{
		std::vector<std::string> ids;
		for (int n = 1; n <= 25; n++)
			ids.push_back(std::string("pl3") + (n < 10 ? "0" : "") + std::to_string(n));
		return ids;
	}
	/* The backend's user follows Morning Mix, Long Run and the shelf's
	 * 25 playlists, which the featured list shows too: the playlists'
	 * page has a second page. */
	void followShelf()
	{
		std::vector<std::string> followed = {"pl01", "pl02"};
		for (const std::string &id : shelf())
			followed.push_back(id);
		ASSERT_NO_FATAL_FAILURE(setLibrary(followed, shelf()));
	}
	/* The followed playlists' first page, from home. */
	void openPlaylists()
	{
		ASSERT_NO_FATAL_FAILURE(open("Your Library", kLibrary));
		ASSERT_TRUE(wait_rows("Albums")) << dumped.json << root.log();
		ASSERT_NO_FATAL_FAILURE(open("Playlists", kList));
		ASSERT_TRUE(wait_rows("Long Run")) << dumped.json;
	}
	/* The playlist Morning Mix's tracks, from home. */
	void openMorningMix()
	{
		ASSERT_NO_FATAL_FAILURE(openPlaylists());
		ASSERT_NO_FATAL_FAILURE(open("Morning Mix", kList));
		ASSERT_TRUE(wait_rows("Third Time")) << dumped.json << root.log();
	}
	/* Taps "Second Wind" on Morning Mix's page: the service plays the
	 * playlist from that track (index 1), its entry's source type going
	 * with the request, and publishes the track. */
	void tapSecondWind()
	{
		ASSERT_NO_FATAL_FAILURE(tapRow("Second Wind"));
		ASSERT_TRUE(tntest::run_until([&] { return pref(TQC_PREF_META_TRACK_URI) == "tunelox:track:0002"; }, 30000))
			<< pref(TQC_PREF_META_TRACK_URI) << root.log();
		EXPECT_TRUE(root.log_has(
			"parent=tunelox:playlist:pl01, index=1, sourceType=playlist, itemUri=tunelox:track:0002"))
			<< root.log();
		EXPECT_EQ(1, enginetest::engine_calls(root, "TnPlayUri", "tunelox:playlist:pl01")) << root.log();
	}
	std::vector<std::string> trackStyles()
	{
		std::vector<std::string> out;
		for (const Row &r : rows())
			if (r.style == "tunelox/2text" || r.style == "tunelox/2text.1icon")
				out.push_back(r.style);
		return out;
	}
	/* Taps the download row's offline toggle, the top list's one button. */
	void tapToggle()
	{
		int x = 0, y = 0;
		ASSERT_NO_FATAL_FAILURE(showToggle(&x, &y));
		ASSERT_NO_FATAL_FAILURE(input("tap", {{"x", x}, {"y", y}}));
	}
	/* Turns the bezel until the offline toggle is on screen; x and y its
	 * centre. */
	void showToggle(int *x, int *y)
	{
		bool found = false;
		for (int turn = 0; turn < 10 && !found; turn++) {
			JsonObject *t = tree();
			JsonObject *top = t ? topList(t) : nullptr;
			ASSERT_NE(nullptr, top);
			std::vector<JsonObject *> buttons = tntest::ui_find_type(top, "elm_button");
			ASSERT_EQ(1u, buttons.size()) << dumped.json;
			*x = json_object_get_int_member(buttons[0], "x") + json_object_get_int_member(buttons[0], "w") / 2;
			*y = json_object_get_int_member(buttons[0], "y") + json_object_get_int_member(buttons[0], "h") / 2;
			/* Above the mini player, which takes a tap below it. */
			found = *y > 40 && *y < 280;
			if (!found) {
				ASSERT_NO_FATAL_FAILURE(input("rotary", {{"dir", "cw"}}));
				settle();
			}
		}
		ASSERT_TRUE(found) << dumped.json;
	}
	/* Buttons of a style anywhere on screen. */
	int buttons(const std::string &style)
	{
		JsonObject *t = tree();
		return t ? (int)tntest::ui_find(t, [&](JsonObject *o) {
				   JsonNode *s = json_object_get_member(o, "style");
				   return json_object_get_boolean_member(o, "visible") && s && !json_node_is_null(s) &&
					  style == json_node_get_string(s);
			   }).size()
			 : 0;
	}
	/* The mini player strip's object in the dump, or null. */
	JsonObject *miniPlayer()
	{
		JsonObject *t = tree();
		std::vector<JsonObject *> n = t ? tntest::ui_find(t, [](JsonObject *o) {
			JsonNode *name = json_object_get_member(o, "name");
			return name && !json_node_is_null(name) &&
			       strcmp(json_node_get_string(name), "tn-mini-player") == 0;
		}) : std::vector<JsonObject *>();
		return n.empty() ? nullptr : n[0];
	}
	/* The strip is on screen at the bottom, over the page. */
	bool miniPlayerShown()
	{
		JsonObject *mini = miniPlayer();
		int y = mini ? (int)json_object_get_int_member(mini, "y") : -1;
		return mini && json_object_get_boolean_member(mini, "visible") && y > 250 && y < 300;
	}
	bool panelShown()
	{
		JsonObject *t = tree();
		return t && playViewAtTop(t, true);
	}
	/* Music started elsewhere (another program of the package) plays
	 * while home shows: the strip comes, the panel stays out. A pause and
	 * resume first end the launch's window in which playback brings the
	 * panel in as the landing page. */
	void playAndShowMiniPlayer()
	{
		for (const char *event : {"pause", "resume"}) {
			std::string line = std::string("EVENT_APP_") + (event[0] == 'p' ? "PAUSE" : "RESUME");
			int before = count(root.log(), line);
			ASSERT_EQ(0, tnhost_app_send_event(kApp, event));
			ASSERT_TRUE(wait_count(line, before + 1)) << root.log();
		}
		ASSERT_EQ(0, tn_client_local_play_request("tunelox:album:demo", 0, 0, nullptr, "tunelox:album:demo",
							  nullptr));
		ASSERT_TRUE(tntest::run_until(
			[&] {
				settle();
				return miniPlayerShown() && shows_text("First Light");
			},
			30000))
			<< dumped.json;
		EXPECT_FALSE(panelShown());
	}
	/* The network goes: the standalone service plays on offline. */
	void goOffline() { ASSERT_NO_FATAL_FAILURE(setNetwork("none", 1)); }
	/* The network is back: the engine is online again. */
	void goOnline() { ASSERT_NO_FATAL_FAILURE(setNetwork("wifi", 0)); }
	void setNetwork(const char *type, int offline)
	{
		hostctl({"set", "network.type", type});
		ASSERT_TRUE(tntest::run_until(
			[offline] {
				int now = -1;
				return preference_get_int(TQC_PREF_OFFLINE_MODE_STATUS, &now) == 0 && now == offline;
			},
			30000));
	}
	/* The list's place says it could not load and asks to try again. */
	bool showsLoadFailure()
	{
		JsonObject *t = tree();
		return t && !tntest::ui_find(t, [](JsonObject *n) {
				     return json_object_get_boolean_member(n, "visible") &&
					    tntest::ui_text(n, "elm.main.text") == "Unable to connect" &&
					    tntest::ui_text(n, "elm.help.text") == "Please try again.";
			     }).empty();
	}
	/* A Web API fault on path, as the backend's control takes it. */
	void fault(const std::string &path, const std::string &members)
	{
		backend.control("/_control/fault", "{\"path\": \"" + path + "\", " + members + "}");
	}
	/* A 200 fault whose body is json: the backend keeps the etag of the
	 * reply it would have given. */
	void wrongBody(const std::string &path, const std::string &json)
	{
		std::string quoted;
		for (char ch : json) {
			if (ch == '"' || ch == '\\')
				quoted += '\\';
			quoted += ch == '\n' || ch == '\t' ? ' ' : ch;
		}
		fault(path, "\"status\": 200, \"content_type\": \"application/json\", \"body\": \"" + quoted + "\"");
	}
	/* The last Web API GET of path in the backend's log. */
	std::string lastGet(const std::string &path)
	{
		std::string all = backend.requests(), last;
		for (size_t at = all.find("\"path\": \"" + path + "\""); at != std::string::npos;
		     at = all.find("\"path\": \"" + path + "\"", at + 1)) {
			size_t begin = all.rfind('\n', at), end = all.find('\n', at);
			last = all.substr(begin == std::string::npos ? 0 : begin + 1, end == std::string::npos ? end : end - begin - 1);
		}
		return last;
	}
	/* The service's page file of a list's first page as the list screens
	 * ask for it. */
	static std::string firstPage(const char *uri)
	{
		char *p = tn_lib_path_get_normal_list(uri, 0, 20);
		std::string s = p ? p : "";
		free(p);
		return s;
	}
	/* The rectangles of the progress bars and spinners in t (or the whole
	 * tree) that have an area on the screen. */
	std::vector<std::vector<int>> bars(JsonObject *t)
	{
		std::vector<std::vector<int>> out;
		for (JsonObject *bar : t ? tntest::ui_find_type(t, "elm_progressbar") : std::vector<JsonObject *>()) {
			std::vector<int> clip = tntest::rect_of(bar, "clip");
			if (json_object_get_boolean_member(bar, "visible") && clip.size() == 4 && clip[2] > 0 && clip[3] > 0)
				out.push_back(clip);
		}
		return out;
	}
	/* The top list's spinners drawn on the screen (a loading row's, say). */
	std::vector<std::vector<int>> spinners()
	{
		JsonObject *t = tree();
		return bars(t ? topList(t) : nullptr);
	}
	/* The top list's one spinner as drawn: its rectangle once two dumps in
	 * a row find it in the same place, empty when none shows within the
	 * time. */
	std::vector<int> spinnerShown()
	{
		std::vector<int> last, now;
		tntest::run_until(
			[&] {
				last = now;
				std::vector<std::vector<int>> found = spinners();
				now = found.size() == 1 ? found[0] : std::vector<int>();
				return !now.empty() && now == last;
			},
			15000);
		return now == last ? now : std::vector<int>();
	}
	/* Whether the top list shows a spinner at rect again within the
	 * time. */
	bool spinnerBackAt(const std::vector<int> &rect)
	{
		return tntest::run_until(
			[&] {
				std::vector<std::vector<int>> found = spinners();
				return std::find(found.begin(), found.end(), rect) != found.end();
			},
			15000);
	}
	/* Every fault gone, a held request let go. */
	void clearFaults()
	{
		backend.control("/_control/release");
		backend.control("/_control/clear", "{}");
	}
};

TEST_F(ListScreens, HomeOpensTheLibraryAndItsListsAndBackEachTime)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	expect_top({kHome});

	ASSERT_NO_FATAL_FAILURE(open("Your Library", kLibrary));
	expect_top({kHome, kLibrary});
	ASSERT_TRUE(wait_rows("Albums")) << dumped.json << root.log();
	EXPECT_EQ((std::vector<std::string>{"Playlists", "Songs", "Albums"}), texts("home/1text.1icon"));

	/* The user's playlists: a group list of the followed playlists. */
	ASSERT_NO_FATAL_FAILURE(open("Playlists", kList));
	expect_top({kHome, kLibrary, kList});
	ASSERT_TRUE(wait_rows("Long Run")) << dumped.json;
	EXPECT_EQ((std::vector<std::string>{"Morning Mix", "Long Run"}), texts("tunelox/2text"));
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));

	/* The saved albums. */
	ASSERT_NO_FATAL_FAILURE(open("Albums", kList));
	ASSERT_TRUE(wait_rows("Demo Album")) << dumped.json;
	EXPECT_EQ((std::vector<std::string>{"Demo Album"}), texts("tunelox/2text"));
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));
	ASSERT_NO_FATAL_FAILURE(back(kHome));
	expect_top({kHome});
}

TEST_F(ListScreens, BrowseOpensItsGridsAndTheGenresPage)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(open("Browse", kLibrary));
	ASSERT_TRUE(wait_rows("Genres")) << dumped.json;
	EXPECT_EQ((std::vector<std::string>{"New Releases", "Featured", "Charts", "Discover", "Workout",
					    "Genres &amp; Moods"}),
		  texts("home/1text.1icon"));

	/* Featured playlists: a browse grid of big tiles, before the
	 * playlists rule. */
	ASSERT_NO_FATAL_FAILURE(open("Featured", kList));
	ASSERT_TRUE(tntest::run_until([&] { return tiles("circle.workout/1text.1icon") == 3; }, 15000)) << dumped.json;
	/* A tile is named only while its picture is missing. */
	for (const std::string &name : texts("circle.workout/1text.1icon"))
		EXPECT_TRUE(name == "Long Run" || name == "Top 50 Demo" || name == "Quiet Hours") << name;
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));

	/* New releases: the tiles always named. */
	ASSERT_NO_FATAL_FAILURE(open("New Releases", kList));
	ASSERT_TRUE(wait_rows("Other Album")) << dumped.json;
	EXPECT_EQ((std::vector<std::string>{"Demo Album", "Other Album", "Night Sessions"}),
		  texts("new.circle.workout/1text.1icon"));
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));

	/* Genres and moods: a nested library page in the workout look. */
	ASSERT_NO_FATAL_FAILURE(open("Genres &amp; Moods", kLibrary));
	expect_top({kHome, kLibrary, kLibrary});
	ASSERT_TRUE(wait_rows("Focus")) << dumped.json;
	/* The charts have their own browse entry: the genres leave them out. */
	EXPECT_EQ((std::vector<std::string>{"Workout", "Chill", "Focus"}),
		  texts("new.circle.workout/1text.1icon"))
		<< dumped.json;
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));
	ASSERT_NO_FATAL_FAILURE(back(kHome));
}

TEST_F(ListScreens, ServerViewOfEachRenderingBuildsItsModel)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	/* A list view: a normal list of its entries. */
	ASSERT_NO_FATAL_FAILURE(open("More to explore", kDynamic));
	ASSERT_TRUE(wait_rows("Your playlists")) << dumped.json;
	EXPECT_EQ((std::vector<std::string>{"Your shows", "Jump back in", "Moods", "Your playlists", "Made for you"}),
		  texts("home/1text.1icon"));

	/* The user's shows (no rendering): a group list with pictures; a show
	 * opens its episodes. */
	ASSERT_NO_FATAL_FAILURE(open("Your shows", kDynamic));
	ASSERT_TRUE(wait_rows("Demo Talks")) << dumped.json;
	EXPECT_EQ((std::vector<std::string>{"Demo Talks"}), texts("tunelox/2text.1image"));
	ASSERT_NO_FATAL_FAILURE(open("Demo Talks", kDynamic));
	ASSERT_TRUE(wait_rows("Second Episode")) << dumped.json;
	EXPECT_EQ((std::vector<std::string>{"Pilot Episode", "Second Episode"}), texts("tunelox/2text"));
	ASSERT_NO_FATAL_FAILURE(back(kDynamic));
	ASSERT_NO_FATAL_FAILURE(back(kDynamic));

	/* A carousel: picture tiles named while their pictures are missing. */
	ASSERT_NO_FATAL_FAILURE(open("Moods", kDynamic));
	ASSERT_TRUE(tntest::run_until([&] { return tiles("circle.workout/1text.1icon") == 2; }, 15000)) << dumped.json;
	for (const std::string &name : texts("circle.workout/1text.1icon"))
		EXPECT_TRUE(name == "Morning Mix" || name == "Quiet Hours") << name;
	EXPECT_TRUE(shows_text("Moods")) << "the title label";
	/* The first tile's picture arrives, takes the name's place and is
	 * drawn: the backend's covers are coloured, the tile's ground and the
	 * default picture grey. */
	ASSERT_TRUE(tntest::run_until(
		[&] {
			std::vector<std::string> named = texts("circle.workout/1text.1icon");
			return std::find(named.begin(), named.end(), "Morning Mix") == named.end();
		},
		15000))
		<< dumped.json;
	ASSERT_TRUE(tntest::ui_call(kApp, "idle").ok);
	tntest::Png png = screenshot("carousel");
	int coloured = 0;
	for (int y = 60; y < 280; y++)
		for (int x = 110; x < 250; x++) {
			std::vector<int> c = png.at(x, y);
			coloured += *std::max_element(c.begin(), c.begin() + 3) - *std::min_element(c.begin(), c.begin() + 3) > 40;
		}
	EXPECT_GT(coloured, 10000) << "no picture drawn on the first tile";
	ASSERT_NO_FATAL_FAILURE(back(kDynamic));

	/* The user's playlists view: a group list. */
	ASSERT_NO_FATAL_FAILURE(open("Your playlists", kDynamic));
	ASSERT_TRUE(wait_rows("Long Run")) << dumped.json;
	EXPECT_EQ((std::vector<std::string>{"Morning Mix", "Long Run"}), texts("tunelox/2text"));
	ASSERT_NO_FATAL_FAILURE(back(kDynamic));

	/* A grid: the normal list in the workout look. */
	ASSERT_NO_FATAL_FAILURE(open("Made for you", kDynamic));
	ASSERT_TRUE(wait_rows("Quiet Hours")) << dumped.json;
	EXPECT_EQ((std::vector<std::string>{"Long Run", "Top 50 Demo", "Quiet Hours"}),
		  texts("new.circle.workout/1text.1icon"));
	ASSERT_NO_FATAL_FAILURE(back(kDynamic));

	ASSERT_NO_FATAL_FAILURE(back(kHome));
}

/* Server views that link to each other: "Jump back in" links back to "More
 * to explore", which is opened a second time over itself. The second
 * screen's page takes the first one's place in the list cache; the first
 * still shows its entries, and shows them once it is on top again. */
TEST_F(ListScreens, AServerViewOpenedAgainAboveItselfLeavesTheOneBelowWhole)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	const std::vector<std::string> entries = {"Your shows", "Jump back in", "Moods", "Your playlists", "Made for you"};
	ASSERT_NO_FATAL_FAILURE(open("More to explore", kDynamic));
	ASSERT_TRUE(wait_rows("Made for you")) << dumped.json;
	ASSERT_EQ(entries, texts("home/1text.1icon"));
	/* The view's address as the service gave it to the screen. */
	std::string log = root.log();
	size_t at = log.find("view of link [");
	ASSERT_NE(std::string::npos, at) << log;
	at += strlen("view of link [");
	std::string link = log.substr(at, log.find(']', at) - at);
	std::string base = link.substr(0, link.rfind('/') + 1);
	ASSERT_EQ(base + "norvale-more-lists", link);
	ASSERT_NO_FATAL_FAILURE(wrongBody(
		"/v1/views/norvale-jump-back",
		"{\"type\": \"view\", \"id\": \"norvale-jump-back\", \"name\": \"Jump back in\", \"href\": \"" + base +
			"norvale-jump-back\", \"content\": {\"href\": \"x\", \"items\": [{\"type\": \"link\", \"id\": "
			"\"norvale-more-lists\", \"name\": \"More to explore\", \"href\": \"" +
			link + "\"}], \"limit\": 20, \"offset\": 0, \"total\": 1, \"next\": null, \"previous\": null}}"));

	ASSERT_NO_FATAL_FAILURE(open("Jump back in", kDynamic));
	ASSERT_TRUE(wait_rows("More to explore")) << dumped.json << root.log();
	int replaced = count(root.log(), "new partial list:" + link);
	ASSERT_NO_FATAL_FAILURE(open("More to explore", kDynamic));
	expect_top({kHome, kDynamic, kDynamic, kDynamic});
	ASSERT_TRUE(wait_rows("Made for you")) << dumped.json << root.log();
	EXPECT_GT(count(root.log(), "new partial list:" + link), replaced) << "the page of the screen below was replaced";
	/* The dump reads the rows of every screen, the hidden ones' too. */
	JsonObject *t = tree();
	ASSERT_NE(nullptr, t);
	int shown = 0;
	for (JsonObject *g : tntest::ui_find_type(t, "elm_genlist")) {
		JsonArray *items = json_object_has_member(g, "items") ? json_object_get_array_member(g, "items") : nullptr;
		for (guint i = 0; items && i < json_array_get_length(items); i++)
			shown += tntest::ui_text(json_array_get_object_element(items, i), "elm.text") == "Your shows";
	}
	EXPECT_EQ(2, shown) << "both screens of the view show its entries " << dumped.json;

	ASSERT_NO_FATAL_FAILURE(back(kDynamic));
	ASSERT_NO_FATAL_FAILURE(back(kDynamic));
	EXPECT_EQ(entries, texts("home/1text.1icon")) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(clearFaults());
}

TEST_F(ListScreens, EmptyLibraryListShowsItsEmptyState)
{
	/* The user has saved no album: the Web API answers an empty page. */
	backend.control("/_control/fault", "{\"path\": \"/v1/me/albums\", \"status\": 200, \"content_type\": \"application/json\", "
				   "\"body\": \"{\\\"href\\\": \\\"x\\\", \\\"items\\\": [], \\\"limit\\\": 20, "
				   "\\\"offset\\\": 0, \\\"total\\\": 0, \\\"next\\\": null, \\\"previous\\\": null}\"}");
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(open("Your Library", kLibrary));
	ASSERT_TRUE(wait_rows("Albums")) << dumped.json << root.log();
	ASSERT_NO_FATAL_FAILURE(open("Albums", kList));
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("No albums"); }, 20000)) << dumped.json << root.log();
	EXPECT_TRUE(texts("tunelox/2text").empty());
	/* The empty-state widget's ground fills the list's place. */
	tntest::Png png = screenshot();
	EXPECT_TRUE(png.near(180, 100, 20, 30, 48));
	EXPECT_TRUE(png.near(60, 200, 20, 30, 48));
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));
}

TEST_F(ListScreens, AnEpisodePlaysFromItsPageInEpisodeMode)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(open("More to explore", kDynamic));
	ASSERT_NO_FATAL_FAILURE(open("Your shows", kDynamic));
	ASSERT_NO_FATAL_FAILURE(open("Demo Talks", kDynamic));
	ASSERT_TRUE(wait_rows("Second Episode")) << dumped.json;

	/* The episode's own page: its title, the play item, the download
	 * item and its description as the Web API wrote it. */
	ASSERT_NO_FATAL_FAILURE(open("Second Episode", kList));
	expect_top({kHome, kDynamic, kDynamic, kDynamic, kList});
	ASSERT_TRUE(wait_rows("More of the same.")) << dumped.json << root.log();
	std::vector<Row> head = rows();
	auto styled = [&](const std::string &style) {
		for (const Row &r : head)
			if (r.style == style)
				return r.text;
		return std::string("(none)");
	};
	EXPECT_EQ("Play", styled("1text.shuffle")) << dumped.json;
	EXPECT_EQ("More of the same.", styled("multiline"));
	EXPECT_NE("(none)", styled("tunelox/download_status")) << "offline is on in this build";

	/* Play: the show plays from this episode, and the now-playing panel
	 * comes in in episode mode (skips of 15 seconds, no control menu). */
	ASSERT_NO_FATAL_FAILURE(tapRow("Play"));
	ASSERT_TRUE(tntest::run_until([&] { return pref(TQC_PREF_META_TRACK_URI) == "tunelox:episode:ep02"; }, 30000))
		<< pref(TQC_PREF_META_TRACK_URI) << root.log();
	EXPECT_EQ("episode", pref(TQC_PREF_PLAYER_TYPE));
	std::string played;
	for (const std::string &l : root.records("engine.jsonl"))
		if (l.find("\"call\": \"TnPlayUri\"") != std::string::npos)
			played = l;
	EXPECT_NE(std::string::npos, played.find("tunelox:show:sh01")) << "the show is the context: " << played;
	ASSERT_TRUE(tntest::run_until(
		[&] {
			JsonObject *t = tree();
			return t && playViewAtTop(t, true);
		},
		15000))
		<< dumped.json;
	ASSERT_TRUE(wait_count("player_type : episode", 1)) << root.log();
	settle();
	std::string title;
	for (JsonObject *l : tntest::ui_find(tree(), [&](JsonObject *o) {
		     JsonNode *s = json_object_get_member(o, "style");
		     return s && !json_node_is_null(s) && std::string(json_node_get_string(s)) == "tunelox/slide_roll_title";
	     }))
		title += tntest::ui_text(l, "");
	EXPECT_NE(std::string::npos, title.find("Second Episode")) << title;
	EXPECT_EQ(2, buttons("music/skip")) << dumped.json;
}

/* The service writes the mode again as it starts: a home page the user
 * has already scrolled is not built anew under the finger. */
TEST_F(ListScreens, TheSameModeWrittenAgainLeavesHomeWhereItWas)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	int x = 0, y = 0;
	for (int turn = 0; turn < 30 && !centre_of("Search", &x, &y); turn++)
		ASSERT_NO_FATAL_FAILURE(input("rotary", {{"dir", "cw"}}));
	ASSERT_TRUE(centre_of("Search", &x, &y)) << dumped.json;
	int built = count(root.log(), "TnHomeView(");
	int stays = count(root.log(), "mode unchanged, home stays");
	int mode = 0;
	ASSERT_EQ(0, preference_get_int("mode", &mode));
	ASSERT_EQ(0, preference_set_int("mode", mode));
	ASSERT_TRUE(wait_count("mode unchanged, home stays", stays + 1)) << root.log();
	settle();
	EXPECT_EQ(built, count(root.log(), "TnHomeView("));
	EXPECT_EQ(std::vector<std::string>{kHome}, screens());
	int x2 = 0, y2 = 0;
	EXPECT_TRUE(centre_of("Search", &x2, &y2)) << dumped.json;
	EXPECT_EQ(y, y2) << "the list kept its place";
}

TEST_F(ListScreens, ATapOnTheMiniPlayerOpensThePanelAndNotTheRowBelow)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(playAndShowMiniPlayer());
	/* A home row lies under the strip. */
	JsonObject *top = topList(tree());
	ASSERT_NE(nullptr, top);
	bool rowBelow = false;
	for (JsonObject *n : tntest::ui_find(top, [](JsonObject *o) {
		     return json_object_get_boolean_member(o, "visible") && !tntest::ui_text(o, "").empty();
	     })) {
		int y = json_object_get_int_member(n, "y"), h = json_object_get_int_member(n, "h");
		rowBelow = rowBelow || (y <= 322 && y + h >= 322);
	}
	ASSERT_TRUE(rowBelow) << dumped.json;

	hostctl({"ui", kApp, "tap", "180", "322"});
	ASSERT_TRUE(wait_count("MiniPlayer Layout Clicked", 1)) << root.log();
	ASSERT_TRUE(tntest::run_until([&] { return panelShown(); }, 15000)) << dumped.json;
	settle();
	expect_top({kHome});
	EXPECT_EQ(1u, screens().size()) << "the row under the strip opened nothing";
}

TEST_F(ListScreens, TheMiniPlayerStepsAsideWhileAListScrollsAndComesBack)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(playAndShowMiniPlayer());
	for (const std::string &screen : {std::string(kHome), std::string(kList)}) {
		if (screen == kList) {
			ASSERT_NO_FATAL_FAILURE(open("Your Library", kLibrary));
			ASSERT_NO_FATAL_FAILURE(open("Playlists", kList));
			ASSERT_TRUE(wait_rows("Long Run")) << dumped.json;
			ASSERT_TRUE(tntest::run_until([&] { return miniPlayerShown(); }, 15000)) << dumped.json;
		}
		/* A turn of the bezel scrolls the list: the strip hides at once
		 * and is back a second after the list stopped. */
		int shows = count(root.log(), "__miniShow : 1");
		int hides = count(root.log(), "mini player hidden");
		hostctl({"ui", "--no-wait", kApp, "rotary", "cw"});
		/* The strip is away for about a second: a loaded machine's dumps
		 * can miss it, the program's line cannot. */
		ASSERT_TRUE(wait_count("mini player hidden", hides + 1)) << screen;
		ASSERT_TRUE(wait_count("__miniShow : 1", shows + 1)) << screen;
		/* Its place is what counts: the playing track's progress redraws
		 * every few hundred milliseconds, between which a loaded machine
		 * may never see the screen rest. */
		ASSERT_TRUE(tntest::run_until(
			[&] {
				tntest::ui_call(kApp, "idle");
				return miniPlayerShown();
			},
			15000))
			<< screen << " " << dumped.json;
	}
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));
	ASSERT_NO_FATAL_FAILURE(back(kHome));
	ASSERT_TRUE(tntest::run_until([&] { return miniPlayerShown(); }, 15000)) << dumped.json;
}

/* A tap on a track of a playlist plays the playlist from that track: the
 * playlist is the parent, its entry's source type goes with the request,
 * and the service plays the playlist and publishes the track. */
TEST_F(ListScreens, ATapOnATrackPlaysItsPlaylistFromThatTrack)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(openMorningMix());
	ASSERT_NO_FATAL_FAILURE(tapSecondWind());
	ASSERT_TRUE(tntest::run_until([&] { return panelShown(); }, 15000)) << dumped.json;
}

/* Shuffle play starts the playlist at one of its tracks with shuffle on,
 * and brings the now-playing panel in. */
TEST_F(ListScreens, ShufflePlayStartsThePlaylistShuffled)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(openMorningMix());
	ASSERT_NO_FATAL_FAILURE(tapRow("Shuffle play"));
	ASSERT_TRUE(tntest::run_until([&] { return enginetest::engine_calls(root, "TnPlaybackEnableShuffle", "\"arg\": \"1\"") == 1; },
				      30000))
		<< root.log();
	ASSERT_TRUE(tntest::run_until(
		[&] {
			std::string track = pref(TQC_PREF_META_TRACK_URI);
			return track == "tunelox:track:0001" || track == "tunelox:track:0002" || track == "tunelox:track:0003";
		},
		30000))
		<< root.log();
	EXPECT_EQ(1, enginetest::engine_calls(root, "TnPlayUri", "tunelox:playlist:pl01")) << root.log();
	ASSERT_TRUE(tntest::run_until([&] { return panelShown(); }, 15000)) << dumped.json;
}

/* The user's playlists over two pages, and a browse grid of two pages:
 * each list turns to its end, every entry once, each page asked once. */
TEST_F(ListScreens, AGroupListAndABrowseGridPageToTheirEnds)
{
	ASSERT_NO_FATAL_FAILURE(followShelf());
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(openPlaylists());
	ASSERT_NO_FATAL_FAILURE(pageToEnd());
	std::vector<std::string> expected = {"Morning Mix", "Long Run"};
	for (int n = 1; n <= 25; n++)
		expected.push_back(std::string("Shelf ") + (n < 10 ? "0" : "") + std::to_string(n));
	EXPECT_EQ(expected, texts("tunelox/2text")) << dumped.json;
	EXPECT_EQ(0, tiles("tunelox/loading"));
	EXPECT_EQ(1, count(root.log(), "offsetIndex:20, limit:20")) << root.log();
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));
	ASSERT_NO_FATAL_FAILURE(back(kHome));

	ASSERT_NO_FATAL_FAILURE(open("Browse", kLibrary));
	ASSERT_TRUE(wait_rows("Featured")) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(open("Featured", kList));
	ASSERT_TRUE(tntest::run_until([&] { return tiles("circle.workout/1text.1icon") == 20; }, 15000)) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(pageToEnd());
	EXPECT_EQ(25, tiles("circle.workout/1text.1icon")) << dumped.json;
	EXPECT_EQ(0, tiles("tunelox/loading"));
	EXPECT_EQ(2, count(root.log(), "offsetIndex:20, limit:20")) << "once more, for the grid " << root.log();
}

/* A list whose page never comes gives up after the standalone wait and
 * shows its empty state in the list's place. The service hangs: one that
 * answers ends its own wait for the Web API with a failed reply. */
TEST_F(ListScreens, AListWhosePageNeverComesShowsItsEmptyStateAfterItsWait)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(open("Your Library", kLibrary));
	ASSERT_TRUE(wait_rows("Albums")) << dumped.json << root.log();
	struct Hung {
		pid_t service = tnhost_app_pid(TQC_SERVICE_APP_ID);
		~Hung() { kill(service, SIGCONT); }
	} hung;
	ASSERT_GT(hung.service, 0);
	ASSERT_EQ(0, kill(hung.service, SIGSTOP));
	int64_t asked = g_get_monotonic_time();
	ASSERT_NO_FATAL_FAILURE(open("Albums", kList));
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("No albums"); }, 30000)) << dumped.json << root.log();
	EXPECT_GE((g_get_monotonic_time() - asked) / 1e6, 14.5) << "standalone lists wait 15 s";
	EXPECT_TRUE(root.log_has("loading timeout expired"));
	EXPECT_TRUE(texts("tunelox/2text").empty());
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));
}

/* A playlist opened while its tracks are queued for offline use shows
 * their icons, and they follow the next state: turned off, every track
 * goes back to its plain row. */
TEST_F(ListScreens, TracksQueuedWhenTheirPlaylistOpensFollowTheToggle)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(openMorningMix());
	/* The engine keeps the download at its first track. */
	ASSERT_EQ(0, tnhost_state_set("engine", NULL, "prefetch.hold", "true"));
	ASSERT_NO_FATAL_FAILURE(tapToggle());
	ASSERT_TRUE(wait_count("group status [tunelox:playlist:pl01/3/0]", 1)) << root.log();
	/* The playlist's row below turns its spinner while the download is
	 * held. */
	ASSERT_NO_FATAL_FAILURE(back(kList, false));
	ASSERT_NO_FATAL_FAILURE(open("Morning Mix", kList));
	ASSERT_TRUE(wait_rows("Third Time")) << dumped.json << root.log();
	ASSERT_TRUE(tntest::run_until([&] { return trackStyles() == std::vector<std::string>(3, "tunelox/2text.1icon"); },
				      15000))
		<< dumped.json;

	int off = count(root.log(), "on?:0");
	ASSERT_NO_FATAL_FAILURE(tapToggle());
	ASSERT_TRUE(wait_count("on?:0", off + 1)) << root.log();
	EXPECT_TRUE(tntest::run_until([&] { return trackStyles() == std::vector<std::string>(3, "tunelox/2text"); }, 30000))
		<< dumped.json << root.log();
	ASSERT_EQ(0, tnhost_state_set("engine", NULL, "prefetch.hold", "false"));
}

/* Standalone and offline, search opens the offline notice: what it says
 * follows whether the watch has mobile data, and the strip stays away
 * while it shows. */
TEST_F(ListScreens, OfflineSearchShowsTheOfflineNotice)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(playAndShowMiniPlayer());
	ASSERT_NO_FATAL_FAILURE(goOffline());
	/* The notice's text under its title, or "" while none shows. */
	auto notice = [&]() -> std::string {
		JsonObject *t = tree();
		std::vector<JsonObject *> n = t ? tntest::ui_find(t, [](JsonObject *o) {
			return json_object_get_boolean_member(o, "visible") &&
			       tntest::ui_text(o, "elm.text.1") == "Offline mode is on";
		}) : std::vector<JsonObject *>();
		return n.empty() ? "" : tntest::ui_text(n[0], "elm.text.2");
	};
	struct Case {
		const char *telephony;
		const char *text;
	};
	const Case cases[] = {
		{"true", "To search and browse, turn off offline mode and connect to Wi-Fi or mobile data."},
		{"false", "To search and browse, turn off offline mode and connect to Wi-Fi."},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.telephony);
		ASSERT_EQ(0, tnhost_state_set("system", nullptr, "http://tizen.org/feature/network.telephony", c.telephony));
		ASSERT_NO_FATAL_FAILURE(tapRow("Search"));
		ASSERT_TRUE(tntest::run_until([&] { return !notice().empty(); }, 15000)) << dumped.json;
		settle();
		EXPECT_EQ(c.text, notice()) << dumped.json;
		EXPECT_FALSE(miniPlayerShown()) << dumped.json;
		ASSERT_NO_FATAL_FAILURE(input("key", {{"name", "back"}}));
		ASSERT_TRUE(tntest::run_until([&] { return notice().empty(); }, 15000)) << dumped.json;
		EXPECT_TRUE(tntest::run_until([&] { return miniPlayerShown(); }, 15000)) << dumped.json;
		EXPECT_EQ(std::vector<std::string>{kHome}, screens());
	}
}

/* tn-main-wrapped in the main program's place, made to fail to load the
 * offline notice's and the control menu's layouts: a screen that cannot be
 * built is freed at once (a view logs "FREE VIEW" as it goes) and leaves
 * the screen as it was, the strip still there. */
TEST_F(ListScreens, AScreenThatCannotBeBuiltIsLetGo)
{
	setenv("TN_TEST_REFUSED_LAYOUTS", "TnOfflineLayout,ctrl_menu_layout", 1);
	ASSERT_NO_FATAL_FAILURE(alias(kApp, "tn.test.main-wrapped", "ui"));
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(playAndShowMiniPlayer());
	ASSERT_NO_FATAL_FAILURE(goOffline());
	ASSERT_NO_FATAL_FAILURE(tapRow("Search"));
	ASSERT_TRUE(wait_count("layout TnOfflineLayout refused", 1)) << root.log();
	EXPECT_TRUE(wait_count("~TnOfflineView", 1)) << root.log();
	settle();
	EXPECT_EQ(std::vector<std::string>{kHome}, screens());
	/* Back a second after the turns that brought the row up. */
	ASSERT_TRUE(tntest::run_until([&] { return miniPlayerShown(); }, 15000)) << dumped.json;

	/* The control menu, from the now-playing panel. */
	JsonObject *mini = miniPlayer();
	ASSERT_NE(nullptr, mini) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(input("tap", {{"x", 180}, {"y", (int)json_object_get_int_member(mini, "y") + 30}}));
	ASSERT_TRUE(tntest::run_until([&] { return panelShown(); }, 15000)) << dumped.json;
	settle();
	JsonObject *t = tree();
	std::vector<JsonObject *> cue = tntest::ui_find(t, [](JsonObject *o) {
		JsonNode *s = json_object_get_member(o, "style");
		return s && !json_node_is_null(s) && std::string(json_node_get_string(s)) == "music/common" &&
		       json_object_get_boolean_member(o, "visible");
	});
	ASSERT_FALSE(cue.empty()) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(input("tap", {{"x", (int)(json_object_get_int_member(cue[0], "x") +
							  json_object_get_int_member(cue[0], "w") / 2)},
					      {"y", (int)(json_object_get_int_member(cue[0], "y") +
							  json_object_get_int_member(cue[0], "h") / 2)}}));
	ASSERT_TRUE(wait_count("layout ctrl_menu_layout refused", 1)) << root.log();
	EXPECT_TRUE(tntest::run_until(
		[&] {
			std::string log = root.log();
			return log.find("FREE VIEW", log.find("layout ctrl_menu_layout refused")) != std::string::npos;
		},
		5000))
		<< root.log();
	settle();
	EXPECT_TRUE(panelShown()) << dumped.json;
	EXPECT_FALSE(root.log_has("2nd or more.. freeze panel"));
	unsetenv("TN_TEST_REFUSED_LAYOUTS");
}

/* A list whose Web API request fails says so in the list's place, where an
 * empty list says it has nothing; each open asks again, and once the Web
 * API answers the list loads. One case per kind of fault, none of them with
 * a page kept from before (a failed request then shows the kept page). */
TEST_F(ListScreens, AListThatFailsToLoadSaysSoAndLoadsWhenOpenedAgain)
{
	struct Case {
		const char *kind;
		const char *fault;
	};
	const Case cases[] = {
		{"server error", "\"status\": 500"},
		{"truncated body", "\"truncate\": true"},
		{"malformed body", "\"status\": 200, \"content_type\": \"application/json\", \"body\": \"{\\\"items\\\": [\""},
		/* The service gives the transfer up after its time-out. */
		{"time-out", "\"hold\": true"},
	};
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(open("Your Library", kLibrary));
	ASSERT_TRUE(wait_rows("Albums")) << dumped.json << root.log();
	auto asked = [&] { return count(backend.requests(), "\"/v1/me/albums\""); };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.kind);
		ASSERT_NO_FATAL_FAILURE(fault("/v1/me/albums", c.fault));
		int before = asked();
		ASSERT_NO_FATAL_FAILURE(open("Albums", kList));
		ASSERT_TRUE(tntest::run_until([&] { return showsLoadFailure(); }, 45000)) << dumped.json << root.log();
		settle();
		EXPECT_TRUE(showsLoadFailure()) << dumped.json;
		EXPECT_FALSE(shows_text("No albums")) << dumped.json;
		EXPECT_TRUE(texts("tunelox/2text").empty());
		if (c.fault == cases[0].fault) {
			tntest::Png png = screenshot("list-failed.png");
			/* The empty state's ground fills the list's place. */
			EXPECT_TRUE(png.near(60, 200, 20, 30, 48));
		}
		ASSERT_NO_FATAL_FAILURE(clearFaults());
		/* The backend logs a held request once it is let go. */
		EXPECT_TRUE(tntest::run_until([&] { return asked() > before; }, 10000)) << "each open asks";
		ASSERT_NO_FATAL_FAILURE(back(kLibrary));
	}
	ASSERT_NO_FATAL_FAILURE(open("Albums", kList));
	ASSERT_TRUE(wait_rows("Demo Album")) << dumped.json << root.log();
	EXPECT_FALSE(showsLoadFailure()) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));
}

/* The saved tracks' page answered 200, with the list's own etag, and no
 * items is a list that failed to load, not an empty one: nothing is kept,
 * and once the Web API is well the next open asks without an etag (a kept
 * empty page would have got 304 and stayed empty) and shows the tracks. */
TEST_F(ListScreens, APageOfTheWrongShapeFailsToLoadAndTheNextOpenShowsTheList)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(open("Your Library", kLibrary));
	ASSERT_TRUE(wait_rows("Albums")) << dumped.json << root.log();
	ASSERT_NO_FATAL_FAILURE(wrongBody("/v1/me/tracks", "{\"total\": 3}"));
	ASSERT_NO_FATAL_FAILURE(open("Songs", kList));
	ASSERT_TRUE(tntest::run_until([&] { return showsLoadFailure() || shows_text("No music"); }, 45000))
		<< dumped.json << root.log();
	settle();
	EXPECT_TRUE(showsLoadFailure()) << dumped.json;
	EXPECT_FALSE(shows_text("No music")) << dumped.json;
	EXPECT_TRUE(trackStyles().empty()) << dumped.json;
	tntest::Png png = screenshot("wrong-shape-fails-to-load.png");
	EXPECT_TRUE(png.near(60, 200, 20, 30, 48)) << "the empty state's ground in the list's place";
	EXPECT_NE(std::string::npos, lastGet("/v1/me/tracks").find("\"status\": 200")) << backend.requests();
	const std::string page = firstPage("tunelox:collection");
	EXPECT_FALSE(g_file_test(page.c_str(), G_FILE_TEST_EXISTS)) << page;

	ASSERT_NO_FATAL_FAILURE(clearFaults());
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));
	ASSERT_NO_FATAL_FAILURE(open("Songs", kList));
	ASSERT_TRUE(wait_rows("Second Wind")) << dumped.json << root.log();
	EXPECT_FALSE(showsLoadFailure()) << dumped.json;
	std::string asked = lastGet("/v1/me/tracks");
	EXPECT_NE(std::string::npos, asked.find("\"if_none_match\": null")) << asked;
	EXPECT_NE(std::string::npos, asked.find("\"status\": 200")) << asked;
	EXPECT_TRUE(g_file_test(page.c_str(), G_FILE_TEST_EXISTS)) << page;
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));
}

/* A playlist page whose items lack what a row needs (no track, an empty
 * entry, a track with only a name) shows only the tracks it has, and a tap
 * on one plays it: its index counts the entries left out before it. */
TEST_F(ListScreens, APageWithBadItemsShowsOnlyTheTracksThatCanPlay)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(wrongBody("/v1/playlists/pl01/tracks", R"({"offset": 0, "limit": 20, "total": 5, "items": [
		{"track": {}},
		{"track": {"id": "0002", "uri": "tunelox:track:0002", "type": "track", "name": "Second Wind",
			   "artists": [{"name": "Demo Artist"}]}},
		{"track": {"id": "0003", "uri": "tunelox:track:0003", "type": "track", "name": "Third Time",
			   "artists": [{"name": "Other Artist"}]}},
		{},
		{"track": {"name": "Only a name"}}]})"));
	ASSERT_NO_FATAL_FAILURE(openMorningMix());
	settle();
	EXPECT_EQ(2u, trackStyles().size()) << dumped.json;
	EXPECT_EQ((std::vector<std::string>{"Second Wind", "Third Time"}), texts("tunelox/2text")) << dumped.json;
	EXPECT_FALSE(shows_text("Only a name")) << dumped.json;
	int x = 0, y = 0;
	ASSERT_NO_FATAL_FAILURE(showRow("Third Time", &x, &y));
	screenshot("bad-items-left-out.png");

	ASSERT_NO_FATAL_FAILURE(tapSecondWind());
}

/* A server view that fails says so too, and the next open loads it; a view
 * without entries still has no items. */
TEST_F(ListScreens, AServerViewThatFailsSaysSoAndAnEmptyOneHasNoItems)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(fault("/v1/views/norvale-more-lists", "\"status\": 500"));
	ASSERT_NO_FATAL_FAILURE(open("More to explore", kDynamic));
	ASSERT_TRUE(tntest::run_until([&] { return showsLoadFailure(); }, 30000)) << dumped.json << root.log();
	EXPECT_FALSE(shows_text("No items")) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(clearFaults());
	ASSERT_NO_FATAL_FAILURE(back(kHome));
	ASSERT_NO_FATAL_FAILURE(open("More to explore", kDynamic));
	ASSERT_TRUE(wait_rows("Your playlists")) << dumped.json << root.log();
	EXPECT_FALSE(showsLoadFailure()) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(back(kHome));

	ASSERT_NO_FATAL_FAILURE(
		fault("/v1/views/norvale-more-lists",
		      "\"status\": 200, \"content_type\": \"application/json\", \"body\": \"{\\\"type\\\": \\\"view\\\", "
		      "\\\"id\\\": \\\"norvale-more-lists\\\", \\\"name\\\": \\\"More to explore\\\", "
		      "\\\"rendering\\\": \\\"LIST\\\", \\\"content\\\": {\\\"href\\\": \\\"x\\\", \\\"items\\\": [], "
		      "\\\"limit\\\": 20, \\\"offset\\\": 0, \\\"total\\\": 0, \\\"next\\\": null, \\\"previous\\\": null}}\""));
	ASSERT_NO_FATAL_FAILURE(open("More to explore", kDynamic));
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("No items"); }, 30000)) << dumped.json << root.log();
	EXPECT_FALSE(showsLoadFailure()) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(clearFaults());
	ASSERT_NO_FATAL_FAILURE(back(kHome));
}

/* Offline, a list that was never kept has nothing to show; once the
 * network is back the open list asks again and fills, for a list and for a
 * server view alike. */
TEST_F(ListScreens, AListThatFoundNothingOfflineLoadsWhenTheNetworkComesBack)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(open("Your Library", kLibrary));
	ASSERT_TRUE(wait_rows("Albums")) << dumped.json << root.log();
	ASSERT_NO_FATAL_FAILURE(goOffline());
	ASSERT_NO_FATAL_FAILURE(open("Albums", kList));
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("No offline albums"); }, 30000)) << dumped.json << root.log();
	ASSERT_NO_FATAL_FAILURE(goOnline());
	EXPECT_TRUE(wait_rows("Demo Album")) << dumped.json << root.log();
	ASSERT_NO_FATAL_FAILURE(back(kLibrary));
	ASSERT_NO_FATAL_FAILURE(back(kHome));

	ASSERT_NO_FATAL_FAILURE(goOffline());
	ASSERT_NO_FATAL_FAILURE(open("More to explore", kDynamic));
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("No offline items"); }, 30000)) << dumped.json << root.log();
	ASSERT_NO_FATAL_FAILURE(goOnline());
	EXPECT_TRUE(wait_rows("Your playlists")) << dumped.json << root.log();
	EXPECT_FALSE(shows_text("No items")) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(back(kHome));
}

/* The offline folder on a file system of 24 KiB that holds the login blob
 * before the service starts: an album's download runs out of room. Where
 * no file system can be mounted, the engine's storage refuses half of what
 * it writes, with little free space reported. */
class ListScreensOnFullStorage : public ListScreens {
protected:
	void SetUp() override
	{
		ListScreens::SetUp();
		rerun = tntest::fill_storage(&smallFs, root.file("pkg/com.tunelox.w-tunelox/data/offline"), 24 * 1024);
	}
	/* The top list's download row, or null. */
	JsonObject *downloadRow()
	{
		JsonObject *t = tree();
		JsonObject *top = t ? topList(t) : nullptr;
		std::vector<JsonObject *> found = top ? tntest::ui_find(top, [](JsonObject *n) {
			return !strcmp(json_object_get_string_member(n, "type"), "edje") &&
			       tntest::ui_text(n, "elm.text").find(">Download") != std::string::npos;
		}) : std::vector<JsonObject *>();
		return found.empty() ? nullptr : found[0];
	}
	/* The download row says what (">Download<", ">Downloading<",
	 * ">Downloaded<"). */
	bool rowSays(const std::string &what)
	{
		JsonObject *row = downloadRow();
		return row && tntest::ui_text(row, "elm.text").find(what) != std::string::npos;
	}
	/* The open album page as a person sees it, its switch brought on
	 * screen: the download row drawn saying what, the switch on or off,
	 * the download bar (its fill at a third) there or not; the screenshot
	 * under name. */
	void expectPage(const std::string &what, bool on, bool bar, const std::string &name)
	{
		int x = 0, y = 0;
		ASSERT_NO_FATAL_FAILURE(showToggle(&x, &y));
		JsonObject *row = downloadRow();
		ASSERT_NE(nullptr, row) << dumped.json;
		EXPECT_NE(std::string::npos, tntest::ui_text(row, "elm.text").find(what)) << dumped.json;
		EXPECT_TRUE(json_object_get_boolean_member(row, "visible")) << "the row is drawn: " << dumped.json;
		EXPECT_EQ(4u, tntest::rect_of(row, "clip").size()) << "the row is drawn: " << dumped.json;
		int top = std::max(0, (int)json_object_get_int_member(row, "y"));
		tntest::Png png = screenshot(name + ".png");
		if (on)
			EXPECT_TRUE(png.near(x, y, 30, 215, 96)) << "the switch is on, at " << x << "," << y;
		else
			EXPECT_TRUE(png.near(x, y, 90, 90, 90)) << "the switch is off, at " << x << "," << y;
		/* The bar lies across the row between its text and its switch: a
		 * line of its fill (green from the left) or its empty track (grey),
		 * a third filled while the first of three tracks downloads. */
		auto barAt = [&](int px, int py) { return png.near(px, py, 30, 215, 96) || png.near(px, py, 60, 60, 60); };
		int line = -1, third = -1;
		for (int py = top; py < y - 30; py++) {
			if (line < 0 && barAt(100, py) && barAt(180, py) && barAt(250, py))
				line = py;
			if (third < 0 && png.near(100, py, 30, 215, 96) && png.near(180, py, 60, 60, 60) &&
			    png.near(250, py, 60, 60, 60))
				third = py;
		}
		if (bar)
			EXPECT_GE(third, 0) << "the bar a third filled, row from " << top;
		else
			EXPECT_EQ(-1, line) << "no download bar, row from " << top;
	}
	static void hold(bool on) { tnhost_state_set("engine", NULL, "prefetch.hold", on ? "true" : "false"); }

	tntest::SmallFs smallFs;
	int rerun = -1;
};

/* Download switched on, the storage fills: the service's "Storage full"
 * notice shows, and once it has gone the page the stop found open shows
 * the album not downloaded at once (switch off, no bar) and settles; so it
 * does opened again after the service and the program started anew. With
 * room made, the switch downloads the album again, the page showing it
 * downloading, then downloaded. */
TEST_F(ListScreensOnFullStorage, AnAlbumStoppedForWantOfRoomShowsNotDownloadedUntilThereIsRoom)
{
	if (rerun >= 0) {
		EXPECT_EQ(0, rerun) << "the run as root of a user namespace";
		return;
	}
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(openMorningMix());
	ASSERT_NO_FATAL_FAILURE(tapToggle());
	ASSERT_TRUE(wait_count("tn_client_prefetch_request (uri:tunelox:playlist:pl01, on?:1)", 1)) << root.log();
	ASSERT_TRUE(wait_count("EVENT_PREFETCH_STATUS_CHANGED state 3, prefetchState->uri tunelox:playlist:pl01", 1, 30000))
		<< root.log();
	auto notice = [&] { return shows_text("Storage full") && shows_text("To download music, free up some space."); };
	ASSERT_TRUE(tntest::run_until([&] { return notice() && tntest::ui_call(kApp, "idle").ok; }, 15000))
		<< dumped.json;
	screenshot("full-storage-notice.png");
	ASSERT_TRUE(tntest::run_until([&] { return !notice(); }, 15000)) << dumped.json;
	settle();
	ASSERT_NO_FATAL_FAILURE(expectPage(">Download<", false, false, "full-storage-album"));
	expect_top({kHome, kLibrary, kList, kList});

	/* The service ends, and the program with it; both start again. */
	pid_t service = tnhost_app_pid(TQC_SERVICE_APP_ID), program = tnhost_app_pid(kApp);
	ASSERT_GT(service, 0);
	ASSERT_EQ(0, kill(service, SIGTERM));
	ASSERT_TRUE(tntest::run_until([&] { return tntest::process_ended(service) && tntest::process_ended(program); },
				      20000))
		<< root.log();
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_TRUE(wait_count("login result [2] error [0]", 2, 60000)) << root.log();
	ASSERT_NO_FATAL_FAILURE(openMorningMix());
	settle();
	ASSERT_NO_FATAL_FAILURE(expectPage(">Download<", false, false, "full-storage-album-restarted"));

	/* Room made: the switch downloads the album, held at its first track,
	 * then let go. */
	ASSERT_TRUE(tntest::free_storage(&smallFs));
	hold(true);
	ASSERT_NO_FATAL_FAILURE(tapToggle());
	ASSERT_TRUE(wait_count("tn_client_prefetch_request (uri:tunelox:playlist:pl01, on?:1)", 2)) << root.log();
	ASSERT_TRUE(tntest::run_until([&] { return rowSays(">Downloading<"); }, 30000)) << dumped.json << root.log();
	ASSERT_NO_FATAL_FAILURE(expectPage(">Downloading<", true, true, "full-storage-album-downloading"));
	hold(false);
	ASSERT_TRUE(tntest::run_until([&] { return rowSays(">Downloaded<"); }, 60000)) << dumped.json << root.log();
	settle();
	ASSERT_NO_FATAL_FAILURE(expectPage(">Downloaded<", true, false, "full-storage-album-downloaded"));
	EXPECT_EQ(std::vector<std::string>(3, "tunelox/2text.1icon"), trackStyles()) << dumped.json;
}

/* One track asked for by another program of the package (the main
 * program downloads lists only) on a file system with room for the login
 * blob, the maps and the track's content but not its metadata: the main
 * program shows the service's "Storage full" notice, not an unknown error;
 * the track is booked stopped and no longer wanted, and nothing of it is
 * left in the folder. */
TEST_F(ListScreensOnFullStorage, ASingleTrackWithoutRoomShowsStorageFull)
{
	if (rerun >= 0) {
		EXPECT_EQ(0, rerun) << "the run as root of a user namespace";
		return;
	}
	if (smallFs.mounted()) {
		ASSERT_TRUE(smallFs.resize(16 * 1024));
	}
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	const char *kTrack = "tunelox:track:0001";
	ASSERT_EQ(0, tn_client_prefetch_request(kTrack, 0, 1, 0));
	auto notice = [&] { return shows_text("Storage full") && shows_text("To download music, free up some space."); };
	ASSERT_TRUE(tntest::run_until([&] { return notice() && tntest::ui_call(kApp, "idle").ok; }, 30000))
		<< dumped.json << root.log();
	screenshot("single-track-storage-full-notice.png");
	EXPECT_TRUE(root.log_has("state event [tunelox:track:0001] state [0x3]")) << root.log();
	EXPECT_FALSE(root.log_has("ignore unknown error")) << root.log();

	GList *requests = NULL;
	tqc_prefetch_json_load_prefetch_map(&requests);
	std::pair<int, int> record = {-1, -1};
	for (GList *l = requests; l; l = l->next) {
		tqc_prefetch_request_s *r = static_cast<tqc_prefetch_request_s *>(l->data);
		if (r->uri && strcmp(r->uri, kTrack) == 0)
			record = {r->enabled, r->state};
	}
	tqc_prefetch_json_free_prefetch_map(&requests);
	EXPECT_EQ(std::make_pair(0, 3), record) << "stopped, no longer wanted";
	std::vector<std::string> stored;
	if (DIR *d = opendir(root.file("pkg/com.tunelox.w-tunelox/data/offline").c_str())) {
		while (struct dirent *e = readdir(d)) {
			if (g_str_has_suffix(e->d_name, ".tn"))
				stored.push_back(e->d_name);
		}
		closedir(d);
	}
	EXPECT_EQ(std::vector<std::string>(), stored) << "nothing of the track left";
}

/* The service stopped while the playlists wait for their second page:
 * the loading row's spinner turns where the row shows and rests where
 * nobody sees it, so the screens over it settle and a tap there is
 * answered settled: the now-playing panel open over the list, a
 * playlist's page pushed over it. Shown again it turns again; once the
 * service goes on the page comes in and the list settles. */
TEST_F(ListScreens, ALoadingRowNobodySeesRestsWhileTheServiceIsStopped)
{
	ASSERT_NO_FATAL_FAILURE(followShelf());
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(playAndShowMiniPlayer());
	ASSERT_NO_FATAL_FAILURE(openPlaylists());
	pid_t service = tnhost_app_pid(TQC_SERVICE_APP_ID);
	ASSERT_GT(service, 0);
	ASSERT_EQ(0, kill(service, SIGSTOP));
	tntest::Continued goOn(service);

	/* Down to the list's end, where the loading row comes and shows its
	 * spinner turning (the turn that brings it on screen is answered once
	 * the answer's time is up). */
	for (int turn = 0; turn < 40 && tiles("tunelox/loading") == 0; turn++)
		ASSERT_NO_FATAL_FAILURE(input("rotary", {{"dir", "cw"}}));
	ASSERT_EQ(1, tiles("tunelox/loading")) << dumped.json;
	for (int turn = 0; turn < 5 && spinners().empty(); turn++)
		ASSERT_NO_FATAL_FAILURE(input("rotary", {{"dir", "cw"}}));
	std::vector<int> spinner = spinnerShown();
	ASSERT_EQ(4u, spinner.size()) << dumped.json;
	EXPECT_TRUE(keeps_changing(spinner)) << "the loading row's spinner turns";
	screenshot("loading-row.png");

	/* The panel over the list, its play button's face green. */
	ASSERT_TRUE(tntest::run_until([&] { return miniPlayerShown(); }, 15000)) << dumped.json;
	tntest::UiReply r =
		tntest::ui_call(kApp, "tap", {{"x", 180}, {"y", (int)json_object_get_int_member(miniPlayer(), "y") + 30}});
	ASSERT_TRUE(r.ok) << r.json;
	EXPECT_TRUE(r.settled()) << "the panel over the list settles: " << r.json;
	ASSERT_TRUE(panelShown()) << dumped.json;
	EXPECT_TRUE(tntest::ui_call(kApp, "idle").ok);
	EXPECT_TRUE(screenshot("loading-row-under-the-panel.png").near(145, 180, 30, 215, 96));
	/* Closed once the view has slid down past the screen's edge. */
	ASSERT_NO_FATAL_FAILURE(input("key", {{"name", "back"}, {"wait", false}}));
	ASSERT_TRUE(tntest::run_until(
		[&] {
			JsonObject *t = tree();
			return t && !tntest::ui_find(t, [](JsonObject *n) {
					     JsonNode *name = json_object_get_member(n, "name");
					     return name && !json_node_is_null(name) &&
						    !strcmp(json_node_get_string(name), "play_view_layout") &&
						    json_object_get_int_member(n, "y") >= 360;
				     }).empty();
		},
		15000))
		<< dumped.json;
	ASSERT_TRUE(spinnerBackAt(spinner)) << dumped.json;
	EXPECT_TRUE(keeps_changing(spinner)) << "the spinner turns again";

	/* A playlist's page over the list: its own indicator rests as it
	 * always does, the one below is not seen. */
	int x = 0, y = 0;
	ASSERT_TRUE(centre_of("Shelf 18", &x, &y)) << dumped.json;
	r = tntest::ui_call(kApp, "tap", {{"x", x}, {"y", y}});
	ASSERT_TRUE(r.ok) << r.json;
	ASSERT_TRUE(tntest::run_until([&] { return screens().size() == 4; }, 15000)) << dumped.json;
	EXPECT_TRUE(r.settled()) << "the page over the list settles: " << r.json;
	EXPECT_TRUE(tntest::ui_call(kApp, "idle").ok);
	expect_top({kLibrary, kList, kList});
	std::vector<int> own;
	for (const std::vector<int> &b : bars(tree()))
		own = b != spinner ? b : own;
	ASSERT_EQ(4u, own.size()) << dumped.json;
	tntest::Png page = screenshot("page-over-the-loading-row.png");
	EXPECT_TRUE(page.near(own[0] + own[2] / 2, own[1] + own[3] / 2, 40, 40, 40)) << "its indicator's disc";
	EXPECT_TRUE(page.near(own[0] + own[2] / 2, own[1] + own[3] / 15, 30, 215, 96)) << "its dot at rest, on top";
	ASSERT_NO_FATAL_FAILURE(back(kList, false));
	ASSERT_TRUE(spinnerBackAt(spinner)) << dumped.json;
	EXPECT_TRUE(keeps_changing(spinner)) << "the spinner turns again";

	/* The service goes on: the page comes in, the row goes. */
	ASSERT_EQ(0, kill(service, SIGCONT));
	ASSERT_TRUE(tntest::run_until([&] { return tiles("tunelox/loading") == 0; }, 30000)) << dumped.json;
	settle();
	EXPECT_EQ(27u, texts("tunelox/2text").size()) << dumped.json;
}

/* An album downloading, held at its first track, and the service
 * stopped: its playlist row's spinner turns on the playlists' page and
 * rests under a page pushed over it, which settles; back on top it turns
 * again. Once the service goes on and the download is let go, the
 * spinner goes. */
TEST_F(ListScreens, ADownloadingRowRestsUnderAPageWhileTheServiceIsStopped)
{
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(openMorningMix());
	tnhost_state_set("engine", NULL, "prefetch.hold", "true");
	ASSERT_NO_FATAL_FAILURE(tapToggle());
	ASSERT_TRUE(wait_count("tn_client_prefetch_request (uri:tunelox:playlist:pl01, on?:1)", 1)) << root.log();
	ASSERT_TRUE(wait_count("state 2, prefetchState->uri tunelox:playlist:pl01", 1, 30000)) << root.log();
	ASSERT_NO_FATAL_FAILURE(back(kList, false));
	std::vector<int> spinner = spinnerShown();
	ASSERT_EQ(4u, spinner.size()) << "Morning Mix's row downloading: " << dumped.json;
	pid_t service = tnhost_app_pid(TQC_SERVICE_APP_ID);
	ASSERT_GT(service, 0);
	ASSERT_EQ(0, kill(service, SIGSTOP));
	tntest::Continued goOn(service);
	EXPECT_TRUE(keeps_changing(spinner)) << "the row's spinner turns";

	int x = 0, y = 0;
	ASSERT_TRUE(centre_of("Long Run", &x, &y)) << dumped.json;
	tntest::UiReply r = tntest::ui_call(kApp, "tap", {{"x", x}, {"y", y}});
	ASSERT_TRUE(r.ok) << r.json;
	ASSERT_TRUE(tntest::run_until([&] { return screens().size() == 4; }, 15000)) << dumped.json;
	EXPECT_TRUE(r.settled()) << "the page over the row settles: " << r.json;
	EXPECT_TRUE(tntest::ui_call(kApp, "idle").ok);
	expect_top({kLibrary, kList, kList});
	ASSERT_NO_FATAL_FAILURE(back(kList, false));
	ASSERT_TRUE(spinnerBackAt(spinner)) << dumped.json;
	EXPECT_TRUE(keeps_changing(spinner)) << "the spinner turns again";

	ASSERT_EQ(0, kill(service, SIGCONT));
	tnhost_state_set("engine", NULL, "prefetch.hold", "false");
	ASSERT_TRUE(tntest::run_until(
		[&] {
			JsonObject *t = tree();
			return t && topList(t) && bars(topList(t)).empty();
		},
		60000))
		<< dumped.json << root.log();
	settle();
}

/* The program ended while a list still scrolls: the list, deleted after
 * its screen, stops scrolling as it goes and tells the screen nothing. */
TEST_F(ListScreens, AProgramEndedWhileAListScrollsEndsCleanly)
{
	ASSERT_NO_FATAL_FAILURE(followShelf());
	ASSERT_NO_FATAL_FAILURE(startAtHome());
	ASSERT_NO_FATAL_FAILURE(openPlaylists());
	for (int turn = 0; turn < 3; turn++)
		ASSERT_NO_FATAL_FAILURE(input("rotary", {{"dir", "cw"}, {"wait", false}}));
	terminate();
	EXPECT_EQ("", root.sanitizer_reports());
}

} // namespace
