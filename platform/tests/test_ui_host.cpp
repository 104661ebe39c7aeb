/* The UI side of the host layer, seen from outside: a UI program runs as a
 * real process on the buffer engine and is driven and inspected through
 * its control socket, as the later screens' tests will do. */
#include <app_control.h>
#include <tnhost.h>
#include <wire.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>
#include <string.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "hostctl_run.h"
#include "test_root.h"
#include "ui_client.h"

namespace {

const char *kPeer = "tn.test.ui-peer";

int count(const std::string &haystack, const std::string &needle)
{
	int n = 0;
	for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
		n++;
	return n;
}

void launch(const char *action, const char *value = nullptr)
{
	app_control_h a;
	app_control_create(&a);
	app_control_set_app_id(a, kPeer);
	app_control_set_operation(a, APP_CONTROL_OPERATION_DEFAULT);
	if (action)
		app_control_add_extra_data(a, "action", action);
	if (value)
		app_control_add_extra_data(a, "value", value);
	EXPECT_EQ(APP_CONTROL_ERROR_NONE, app_control_send_launch_request(a, NULL, NULL));
	app_control_destroy(a);
}

/* A root with the test program's theme and the catalogues, and the program
 * started and settled. */
class UiHost : public ::testing::Test {
protected:
	void SetUp() override
	{
		tntest::install_package_resources(root.path(), "tn.test.ui");
		setenv("TN_LOCALE_DIR", tntest::staged_locale_dir().c_str(), 1);
		before_launch();
		if (HasFatalFailure())
			return;
		launch(nullptr);
		ASSERT_TRUE(root.wait_log("ui-peer resume", 20000)) << root.log();
		settle();
	}

	virtual void before_launch() {}

	void settle()
	{
		tntest::UiReply r = tntest::ui_call(kPeer, "idle");
		ASSERT_TRUE(r.ok) << r.json << " " << r.call_result;
	}

	JsonObject *dump(tntest::UiReply *keep)
	{
		*keep = tntest::ui_call(kPeer, "dump");
		EXPECT_TRUE(keep->ok) << keep->json;
		JsonObject *o = keep->object();
		return o && json_object_has_member(o, "tree") ? json_object_get_object_member(o, "tree") : nullptr;
	}

	std::string receiver_type(const tntest::UiReply &r)
	{
		JsonObject *o = r.object();
		if (!o || !json_object_has_member(o, "receiver") || json_object_get_null_member(o, "receiver"))
			return "";
		return json_object_get_string_member(json_object_get_object_member(o, "receiver"), "type");
	}

	tntest::TestRoot root;
};

TEST_F(UiHost, LifeCycleFollowsLaunchesTheWindowAndHostctl)
{
	std::string log = root.log();
	size_t create = log.find("ui-peer create"), control = log.find("ui-peer app_control first=1"),
	       resume = log.find("ui-peer resume");
	ASSERT_NE(std::string::npos, control);
	EXPECT_LT(create, control);
	EXPECT_LT(control, resume);
	/* The launch reaches the program before its first frame, so no frame
	 * shows the window without what the launch asked for. */
	EXPECT_NE(std::string::npos, log.find("frames=0", control)) << log.substr(control, 120);
	EXPECT_LT(log.find("frames=0", control), log.find('\n', control));

	EXPECT_EQ(0, run_hostctl({"pause", kPeer}).code);
	ASSERT_TRUE(root.wait_log("ui-peer pause"));
	EXPECT_EQ(0, run_hostctl({"resume", kPeer}).code);
	ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "ui-peer resume") == 2; }));

	/* A later launch reaches the running program. */
	launch("ring");
	ASSERT_TRUE(root.wait_log("ui-peer app_control first=0 action=ring"));
	EXPECT_EQ(1, count(root.log(), "ui-peer create"));

	EXPECT_EQ(0, run_hostctl({"terminate", kPeer}).code);
	ASSERT_TRUE(root.wait_log("ui-peer terminate"));
	EXPECT_TRUE(tntest::run_until([] { return !tnhost_app_is_running(kPeer); }));
	std::string end = root.log();
	/* A resumed program is paused before it terminates. */
	EXPECT_LT(end.rfind("ui-peer pause"), end.find("ui-peer terminate"));
}

TEST_F(UiHost, DumpShowsTextsListRowsViewsAndPopups)
{
	tntest::UiReply keep;
	JsonObject *tree = dump(&keep);
	ASSERT_NE(nullptr, tree) << keep.json;
	EXPECT_STREQ("elm_win", json_object_get_string_member(tree, "type"));
	EXPECT_EQ(360, json_object_get_int_member(tree, "w"));
	EXPECT_EQ(360, json_object_get_int_member(tree, "h"));

	auto named = [&](const char *name) {
		return tntest::ui_find(tree, [&](JsonObject *n) {
			return !json_object_get_null_member(n, "name") && std::string(name) == json_object_get_string_member(n, "name");
		});
	};
	/* The title part carries the English text of its id. */
	std::vector<JsonObject *> layout = named("peer-layout");
	ASSERT_EQ(1u, layout.size());
	EXPECT_EQ("Settings", tntest::ui_text(layout[0], "title"));
	EXPECT_TRUE(json_object_get_boolean_member(layout[0], "visible"));

	/* Every row, realised or not, through the item class. */
	std::vector<JsonObject *> list = named("peer-list");
	ASSERT_EQ(1u, list.size());
	JsonArray *items = json_object_get_array_member(list[0], "items");
	ASSERT_EQ(20u, json_array_get_length(items));
	JsonObject *last = json_array_get_object_element(items, 19);
	EXPECT_EQ("Row 19", tntest::ui_text(last, "elm.text"));
	EXPECT_STREQ("default", json_object_get_string_member(last, "style"));
	EXPECT_FALSE(json_object_get_boolean_member(last, "selected"));

	std::vector<JsonObject *> nf = tntest::ui_find_type(tree, "elm_naviframe");
	ASSERT_EQ(1u, nf.size());
	JsonArray *nf_items = json_object_get_array_member(nf[0], "items");
	ASSERT_EQ(1u, json_array_get_length(nf_items));
	EXPECT_STREQ("Songs", json_object_get_string_member(json_array_get_object_element(nf_items, 0), "title"));
	EXPECT_STREQ("list-view", json_object_get_string_member(json_array_get_object_element(nf_items, 0), "view"));
	EXPECT_TRUE(tntest::ui_find_type(tree, "elm_popup").empty());

	/* Pop-ups shown are in the tree, and say when they are on screen. */
	launch("popup");
	ASSERT_TRUE(root.wait_log("ui-peer popup show,finished"));
	launch("ctxpopup");
	ASSERT_TRUE(root.wait_log("action=ctxpopup"));
	settle();
	tree = dump(&keep);
	std::vector<JsonObject *> popups = tntest::ui_find_type(tree, "elm_popup");
	ASSERT_EQ(1u, popups.size());
	EXPECT_FALSE(tntest::ui_find(popups[0], [](JsonObject *n) {
			     return tntest::ui_text(n, "") == "Hello popup";
		     }).empty()) << keep.json;
	std::vector<JsonObject *> ctx = tntest::ui_find_type(tree, "elm_ctxpopup");
	ASSERT_EQ(1u, ctx.size());
	EXPECT_FALSE(tntest::ui_find(ctx[0], [](JsonObject *n) { return tntest::ui_text(n, "") == "Beta"; }).empty());
	EXPECT_EQ(1, count(root.log(), "ui-peer popup show,finished"));
}

using tntest::rect_of;

JsonObject *text_box(JsonObject *node, const char *part)
{
	JsonObject *boxes = json_object_get_object_member(node, "text_boxes");
	return boxes && json_object_has_member(boxes, part) ? json_object_get_object_member(boxes, part) : nullptr;
}

TEST_F(UiHost, DumpSaysWhereEachTextIsDrawnAndWhetherItIsCut)
{
	tntest::UiReply keep;
	JsonObject *tree = dump(&keep);
	ASSERT_NE(nullptr, tree) << keep.json;
	auto layout = [&] {
		return tntest::ui_find(tree, [](JsonObject *n) {
			return !json_object_get_null_member(n, "name") &&
			       std::string("peer-layout") == json_object_get_string_member(n, "name");
		});
	};
	/* The banner's title: centred in the banner's box, whole, drawn. */
	ASSERT_EQ(1u, layout().size());
	JsonObject *title = text_box(layout()[0], "title");
	ASSERT_NE(nullptr, title) << keep.json;
	EXPECT_EQ((std::vector<int>{0, 0, 360, 60}), rect_of(title, "box"));
	std::vector<int> g = rect_of(title, "glyphs");
	ASSERT_EQ(4u, g.size());
	EXPECT_NEAR(180, g[0] + g[2] / 2, 2);
	EXPECT_GT(g[2], 40);
	EXPECT_LT(g[2], 200);
	EXPECT_EQ(g[2], rect_of(title, "natural")[0]);
	EXPECT_TRUE(json_object_get_boolean_member(title, "shown"));
	EXPECT_FALSE(json_object_get_boolean_member(title, "cut"));
	EXPECT_FALSE(json_object_get_boolean_member(title, "covered"));
	EXPECT_FALSE(json_object_get_boolean_member(title, "slide"));
	EXPECT_EQ((std::vector<int>{0, 0, 360, 360}), rect_of(layout()[0], "clip"));

	/* List rows are drawn under the list's viewport: the first row inside
	 * it, and every realised row's seen part within it. */
	std::vector<JsonObject *> list = tntest::ui_find_type(tree, "elm_genlist");
	ASSERT_EQ(1u, list.size());
	std::vector<int> view = rect_of(list[0], "clip");
	ASSERT_EQ(4u, view.size());
	int rows = 0;
	for (JsonObject *row : tntest::ui_find(list[0], [](JsonObject *n) { return text_box(n, "elm.text"); })) {
		JsonObject *b = text_box(row, "elm.text");
		std::vector<int> c = rect_of(b, "clip"), l = rect_of(b, "glyphs");
		if (!json_object_get_boolean_member(b, "shown") || c.size() != 4 || l.size() != 4)
			continue;
		int top = std::max(c[1], l[1]), bottom = std::min(c[1] + c[3], l[1] + l[3]);
		if (bottom <= top)
			continue;
		rows++;
		EXPECT_GE(top, view[1]) << tntest::ui_text(row, "elm.text");
		EXPECT_LE(bottom, view[1] + view[3]) << tntest::ui_text(row, "elm.text");
		if (tntest::ui_text(row, "elm.text") == "Row 0") {
			EXPECT_GE(l[1], view[1]);
		}
	}
	EXPECT_GT(rows, 1) << keep.json;

	/* A title too long for the banner: cut, its whole width said, the
	 * theme's ellipsis shortening it within the box. */
	launch("title", "A title far too long for the banner of this round screen");
	ASSERT_TRUE(root.wait_log("action=title"));
	settle();
	tree = dump(&keep);
	ASSERT_EQ(1u, layout().size());
	title = text_box(layout()[0], "title");
	ASSERT_NE(nullptr, title);
	EXPECT_TRUE(json_object_get_boolean_member(title, "cut"));
	EXPECT_TRUE(json_object_get_boolean_member(title, "ellipsis"));
	EXPECT_GT(rect_of(title, "natural")[0], 360);
	EXPECT_LE(rect_of(title, "glyphs")[2], 360);
}

/* A picture under an opaque object drawn above it is not seen; one under
 * a part of it, or under a translucent one, is. */
TEST_F(UiHost, DumpSaysWhetherAPictureIsHidden)
{
	const struct {
		const char *cover;
		bool covered;
	} cases[] = {{"none", false}, {"whole", true}, {"half", false}, {"veil", false}};
	for (const auto &c : cases) {
		int before = count(root.log(), "action=picture");
		launch("picture", c.cover);
		ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "action=picture") > before; }, 20000))
			<< c.cover;
		settle();
		tntest::UiReply keep;
		JsonObject *tree = dump(&keep);
		ASSERT_NE(nullptr, tree) << keep.json;
		std::vector<JsonObject *> picture = tntest::ui_find(tree, [](JsonObject *n) {
			return !json_object_get_null_member(n, "name") &&
			       std::string("peer-picture") == json_object_get_string_member(n, "name");
		});
		ASSERT_EQ(1u, picture.size()) << keep.json;
		EXPECT_EQ((std::vector<int>{130, 260, 100, 40}), rect_of(picture[0], "clip")) << c.cover;
		ASSERT_TRUE(json_object_has_member(picture[0], "covered")) << keep.json;
		EXPECT_EQ(c.covered, json_object_get_boolean_member(picture[0], "covered")) << c.cover;
	}
}

TEST_F(UiHost, ScreenshotShowsOurThemeAndTheProgressRing)
{
	std::string shot = root.file("shot.png");
	tntest::UiReply r = tntest::ui_call(kPeer, "screenshot", {{"path", shot}});
	ASSERT_TRUE(r.ok) << r.json;
	tntest::Png png;
	ASSERT_TRUE(png.load(shot));
	EXPECT_EQ(360, png.w);
	EXPECT_EQ(360, png.h);
	EXPECT_TRUE(png.near(180, 330, 30, 144, 200)) << "face";

	/* The round display: black outside the circle inscribed in the
	 * frame, every colour kept inside, up to its edge. The banner's
	 * corner is outside it; the square frame still has it. */
	const struct {
		int x, y;
		bool outside;
		int r, g, b;
	} round[] = {
		{4, 4, true, 0, 0, 0},
		{355, 4, true, 0, 0, 0},
		{4, 355, true, 0, 0, 0},
		{355, 355, true, 0, 0, 0},
		{52, 52, true, 0, 0, 0}, /* just past the circle on the diagonal */
		{54, 54, false, 230, 120, 20},
		{180, 0, false, 230, 120, 20},
		{100, 340, false, 30, 144, 200},
		{180, 359, false, 30, 144, 200},
	};
	std::string square = root.file("square.png");
	ASSERT_TRUE(tntest::ui_call(kPeer, "screenshot", {{"path", square}, {"square", true}}).ok);
	tntest::Png full;
	ASSERT_TRUE(full.load(square));
	for (const auto &c : round) {
		EXPECT_TRUE(png.near(c.x, c.y, c.r, c.g, c.b, 0)) << c.x << "," << c.y;
		if (c.outside)
			EXPECT_FALSE(full.near(c.x, c.y, 0, 0, 0)) << "the square frame at " << c.x << "," << c.y;
		else
			EXPECT_TRUE(full.near(c.x, c.y, c.r, c.g, c.b, 0)) << "the square frame at " << c.x << "," << c.y;
	}
	EXPECT_TRUE(full.near(4, 4, 230, 120, 20)) << "banner";
	EXPECT_TRUE(full.near(4, 355, 30, 144, 200)) << "face";

	/* A quarter of the ring: the arc from 12 to 3 o'clock, the track elsewhere. */
	launch("ring", "0.25");
	ASSERT_TRUE(root.wait_log("action=ring"));
	settle();
	ASSERT_TRUE(tntest::ui_call(kPeer, "screenshot", {{"path", shot}}).ok);
	ASSERT_TRUE(png.load(shot));
	EXPECT_TRUE(png.near(304, 56, 30, 215, 96)) << "arc at 1:30";
	EXPECT_TRUE(png.near(56, 304, 27, 29, 31)) << "track at 7:30";
	EXPECT_TRUE(png.near(180, 330, 30, 144, 200)) << "face inside the ring";
	tntest::UiReply keep;
	JsonObject *tree = dump(&keep);
	std::vector<JsonObject *> ring = tntest::ui_find_type(tree, "eext_circle_progressbar");
	ASSERT_EQ(1u, ring.size()) << keep.json;
	EXPECT_DOUBLE_EQ(0.25, json_object_get_double_member(ring[0], "value"));
	EXPECT_DOUBLE_EQ(90.0, json_object_get_double_member(ring[0], "angle"));
}

TEST_F(UiHost, BackMoreAndRotaryReachTheRightReceiver)
{
	tntest::UiReply r = tntest::ui_call(kPeer, "key", {{"name", "back"}});
	EXPECT_EQ("elm_naviframe", receiver_type(r)) << r.json;
	ASSERT_TRUE(root.wait_log("ui-peer back naviframe"));

	/* The pop-up registered last takes back before the naviframe. */
	launch("popup");
	ASSERT_TRUE(root.wait_log("ui-peer popup show,finished"));
	r = tntest::ui_call(kPeer, "key", {{"name", "back"}});
	EXPECT_EQ("elm_popup", receiver_type(r)) << r.json;
	ASSERT_TRUE(root.wait_log("ui-peer back popup"));
	EXPECT_EQ(1, count(root.log(), "ui-peer back naviframe"));
	r = tntest::ui_call(kPeer, "key", {{"name", "back"}});
	EXPECT_EQ("elm_naviframe", receiver_type(r));

	launch("ctxpopup");
	ASSERT_TRUE(root.wait_log("action=ctxpopup"));
	settle();
	r = tntest::ui_call(kPeer, "key", {{"name", "more"}});
	EXPECT_EQ("elm_ctxpopup", receiver_type(r)) << r.json;
	ASSERT_TRUE(root.wait_log("ui-peer more ctxpopup"));
	r = tntest::ui_call(kPeer, "key", {{"name", "more"}});
	EXPECT_EQ("elm_naviframe", receiver_type(r));
	ASSERT_TRUE(root.wait_log("ui-peer more naviframe"));

	/* The activated genlist: its callbacks by priority, then it scrolls. */
	r = tntest::ui_call(kPeer, "rotary", {{"dir", "cw"}, {"time_ms", 1234}});
	EXPECT_EQ("elm_genlist", receiver_type(r)) << r.json;
	EXPECT_TRUE(json_object_get_boolean_member(r.object(), "handled"));
	ASSERT_TRUE(root.wait_log("ui-peer scrolled y="));
	std::string log = root.log();
	size_t a = log.find("ui-peer rotary a cw 1234"), b = log.find("ui-peer rotary b cw");
	ASSERT_NE(std::string::npos, a);
	ASSERT_NE(std::string::npos, b);
	EXPECT_LT(a, b);
	EXPECT_EQ(std::string::npos, log.find("ui-peer scrolled y=0\n"));

	/* Other keys are fed to the canvas. */
	EXPECT_TRUE(tntest::ui_call(kPeer, "key", {{"name", "Return"}}).ok);
}

TEST_F(UiHost, MalformedRequestsAreRefusedAndTheProgramGoesOn)
{
	/* Not MessagePack at all: a logged error and a refusal. */
	std::string answer = tntest::ui_call_raw(kPeer, std::string("\xc1\xc1\xc1", 3));
	EXPECT_NE(std::string::npos, answer.find("malformed request"));
	EXPECT_TRUE(root.wait_log("control message from pid"));

	const std::vector<std::pair<std::string, std::vector<std::pair<std::string, tntest::UiArg>>>> bad = {
		{"nosuch", {}},
		{"screenshot", {{"path", "relative.png"}}},
		{"screenshot", {}},
		{"key", {}},
		{"rotary", {{"dir", "up"}}},
		{"rotary", {{"dir", "cw"}, {"time_ms", "soon"}}},
		{"tap", {{"x", 10}}},
		{"drag", {{"x1", 1}, {"y1", 1}, {"x2", 2}, {"y2", 2}, {"ms", 999999}}},
		{"key", {{"name", "Return"}, {"wait", "no"}}},
		{"screenshot", {{"path", "/tmp/x.png"}, {"square", "yes"}}},
	};
	for (auto &c : bad) {
		tntest::UiReply r = tntest::ui_call(kPeer, c.first, c.second);
		EXPECT_EQ(0, r.call_result) << c.first;
		EXPECT_FALSE(r.ok) << c.first << " " << r.json;
		EXPECT_FALSE(r.error.empty()) << c.first;
	}
	/* A frame cut short is dropped when the sender leaves. */
	std::string cut("\x64\x00\x00\x00\x81", 5);
	EXPECT_EQ(0, tnhost_wire_send_raw(std::string(root.file("run/apps/") + kPeer + ".ctl").c_str(), cut.data(),
					  cut.size()));
	EXPECT_TRUE(root.wait_log("truncated frame"));

	tntest::UiReply keep;
	EXPECT_NE(nullptr, dump(&keep));
	EXPECT_TRUE(tnhost_app_is_running(kPeer));
}

TEST_F(UiHost, HostctlUiDrivesAndShowsTheProgram)
{
	hostctl_result r = run_hostctl({"ui", kPeer, "dump"});
	ASSERT_EQ(0, r.code) << r.err;
	EXPECT_EQ(0u, r.out.find("{\"type\": \"elm_win\""));
	EXPECT_NE(std::string::npos, r.out.find("\"Row 19\""));

	r = run_hostctl({"ui", kPeer, "key", "back"});
	EXPECT_EQ(0, r.code) << r.err;
	EXPECT_NE(std::string::npos, r.out.find("\"handled\": true"));
	EXPECT_NE(std::string::npos, r.out.find("\"settled\": true")) << r.out;
	r = run_hostctl({"ui", "--no-wait", kPeer, "key", "back"});
	EXPECT_EQ(0, r.code) << r.err;
	EXPECT_EQ(std::string::npos, r.out.find("\"settled\"")) << r.out;
	EXPECT_EQ(2, run_hostctl({"ui", "--no-wait", kPeer, "dump"}).code);
	r = run_hostctl({"ui", kPeer, "rotary", "ccw", "77"});
	EXPECT_EQ(0, r.code) << r.err;
	EXPECT_TRUE(root.wait_log("ui-peer rotary a ccw 77"));
	EXPECT_EQ(0, run_hostctl({"ui", kPeer, "tap", "180", "200"}).code);
	EXPECT_EQ(0, run_hostctl({"ui", kPeer, "drag", "180", "250", "180", "100", "150"}).code);
	EXPECT_EQ(0, run_hostctl({"ui", kPeer, "idle"}).code);
	std::string shot = root.file("cli.png");
	EXPECT_EQ(0, run_hostctl({"ui", kPeer, "screenshot", shot}).code);
	tntest::Png png;
	EXPECT_TRUE(png.load(shot));
	EXPECT_TRUE(png.near(2, 2, 0, 0, 0, 0)) << "the round display";
	EXPECT_EQ(0, run_hostctl({"ui", kPeer, "screenshot", "--square", shot}).code);
	EXPECT_TRUE(png.load(shot));
	EXPECT_TRUE(png.near(2, 2, 230, 120, 20)) << "the square frame";
	EXPECT_EQ(2, run_hostctl({"ui", kPeer, "screenshot", "--round", shot}).code);

	EXPECT_EQ(1, run_hostctl({"ui", "tn.test.nobody", "dump"}).code);
	EXPECT_EQ(2, run_hostctl({"ui", kPeer, "rotary", "up"}).code);
	EXPECT_EQ(2, run_hostctl({"ui", kPeer, "tap", "1"}).code);
	r = run_hostctl({"ui", kPeer, "screenshot", "/nonexistent-dir/x.png"});
	EXPECT_EQ(1, r.code);
	EXPECT_NE(std::string::npos, r.err.find("cannot write"));
}

/* The more menu a key opens is in place in the dump that follows the key's
 * answer, and takes a tap at once: no test waits for it to arrive. */
TEST_F(UiHost, AMenuOpenedByAKeyIsInPlaceAndTakesATapAtOnce)
{
	launch("more-menu");
	ASSERT_TRUE(root.wait_log("action=more-menu"));
	settle();
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		tntest::UiReply r = tntest::ui_call(kPeer, "key", {{"name", "more"}});
		ASSERT_TRUE(r.ok) << r.json;
		EXPECT_TRUE(r.settled()) << r.json;
		EXPECT_EQ("elm_naviframe", receiver_type(r)) << r.json;

		tntest::UiReply keep;
		JsonObject *tree = dump(&keep);
		std::vector<JsonObject *> ctx = tntest::ui_find_type(tree, "elm_ctxpopup");
		ASSERT_EQ(1u, ctx.size()) << keep.json;
		std::vector<JsonObject *> beta =
			tntest::ui_find(ctx[0], [](JsonObject *n) { return tntest::ui_text(n, "") == "Beta"; });
		ASSERT_FALSE(beta.empty()) << keep.json;
		int x = (int)(json_object_get_int_member(beta[0], "x") + json_object_get_int_member(beta[0], "w") / 2);
		int y = (int)(json_object_get_int_member(beta[0], "y") + json_object_get_int_member(beta[0], "h") / 2);
		/* Above the bottom centre it was opened at, not at the canvas origin. */
		EXPECT_NEAR(180, x, 40) << keep.json;
		EXPECT_GT(y, 180) << keep.json;
		EXPECT_LT(y, 360) << keep.json;

		if (round == 0) {
			/* Closed by the more key, to be opened again. */
			r = tntest::ui_call(kPeer, "key", {{"name", "more"}});
			EXPECT_EQ("elm_ctxpopup", receiver_type(r)) << r.json;
			continue;
		}
		r = tntest::ui_call(kPeer, "tap", {{"x", x}, {"y", y}});
		ASSERT_TRUE(r.ok) << r.json;
		EXPECT_TRUE(r.settled()) << r.json;
		EXPECT_TRUE(root.wait_log("ui-peer menu Beta chosen")) << root.log();
	}
	EXPECT_EQ(0, count(root.log(), "ui-peer menu Alpha chosen"));
}

/* While something moves on screen an input is answered at the limit, saying
 * the screen did not settle; "wait": false answers at once. */
TEST_F(UiHost, InputVerbsSayWhenTheScreenDidNotSettle)
{
	launch("spinner");
	ASSERT_TRUE(root.wait_log("action=spinner"));
	tntest::UiReply r = tntest::ui_call(kPeer, "key", {{"name", "Return"}});
	ASSERT_EQ(0, r.call_result);
	EXPECT_TRUE(r.ok) << r.json;
	ASSERT_TRUE(r.has_settled()) << r.json;
	EXPECT_FALSE(r.settled()) << r.json << root.log();
	/* The log says what kept it busy. */
	EXPECT_TRUE(root.log_has("ui request \"key\": the screen did not settle: animators run")) << root.log();
	EXPECT_TRUE(root.log_has("frames keep changing pixels, the last")) << root.log();

	r = tntest::ui_call(kPeer, "tap", {{"x", 20}, {"y", 180}, {"wait", false}}, 2000);
	EXPECT_TRUE(r.ok) << r.json << " " << r.call_result;
	EXPECT_FALSE(r.has_settled()) << r.json;

	launch("spinner-stop");
	ASSERT_TRUE(root.wait_log("action=spinner-stop"));
	r = tntest::ui_call(kPeer, "rotary", {{"dir", "cw"}});
	EXPECT_TRUE(r.ok) << r.json;
	EXPECT_TRUE(r.settled()) << r.json;
}

/* A loop that is never idle (never runs the idle-time check) still gets
 * its input's answer at the limit, not the caller's time-out. */
TEST_F(UiHost, AnInputIsAnsweredAtTheLimitWhenTheLoopIsNeverIdle)
{
	launch("busy");
	ASSERT_TRUE(root.wait_log("action=busy"));
	tntest::UiReply r = tntest::ui_call(kPeer, "key", {{"name", "Return"}}, 30000);
	ASSERT_EQ(0, r.call_result) << root.log();
	EXPECT_TRUE(r.ok) << r.json;
	ASSERT_TRUE(r.has_settled()) << r.json;
	EXPECT_FALSE(r.settled()) << r.json;
}

/* A window deleted in the middle of a drag ends the drag with it. */
TEST_F(UiHost, ADragEndsWhenItsWindowGoes)
{
	launch("close-on-drag");
	ASSERT_TRUE(root.wait_log("action=close-on-drag"));
	tntest::UiReply r =
		tntest::ui_call(kPeer, "drag", {{"x1", 180}, {"y1", 250}, {"x2", 180}, {"y2", 100}, {"ms", 400}});
	ASSERT_EQ(0, r.call_result);
	EXPECT_FALSE(r.ok) << r.json;
	EXPECT_NE(std::string::npos, r.error.find("window went away")) << r.json;
	EXPECT_TRUE(root.log_has("ui-peer window deleted"));
	/* Later requests find no window and are refused cleanly. */
	r = tntest::ui_call(kPeer, "tap", {{"x", 20}, {"y", 20}});
	if (r.call_result == 0) {
		EXPECT_FALSE(r.ok) << r.json;
	}
}

/* With a display the same program opens a real window; the window's frame
 * sits above the content there, and the keys must still find their
 * receivers. */
class UiHostX11 : public UiHost {
protected:
	void before_launch() override
	{
		/* A display number of our own; Xvfb is up once its socket is. */
		int display = -1;
		for (int n = 200 + getpid() % 500, tries = 0; tries < 50 && display < 0; n++, tries++) {
			std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
			if (access(lock.c_str(), F_OK) != 0)
				display = n;
		}
		ASSERT_GE(display, 0) << "no free display number";
		std::string name = ":" + std::to_string(display);
		xvfb = fork();
		ASSERT_GE(xvfb, 0);
		if (xvfb == 0) {
			execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", "480x480x24", "-nolisten", "tcp",
			      (char *)NULL);
			_exit(127);
		}
		std::string sock = "/tmp/.X11-unix/X" + std::to_string(display);
		ASSERT_TRUE(tntest::run_until([&] { return access(sock.c_str(), F_OK) == 0; }, 20000))
			<< "Xvfb did not start on " << name;
		setenv("DISPLAY", name.c_str(), 1);
		unsetenv("ELM_ENGINE");
	}

	void TearDown() override
	{
		pid_t peer = tnhost_app_pid(kPeer);
		run_hostctl({"terminate", kPeer});
		root.wait_log("ui-peer terminate");
		/* The display goes once the program has ended: one that loses
		 * it while it shuts its toolkit down exits there, on the spot,
		 * with all it holds left unfreed. */
		EXPECT_TRUE(peer <= 0 || tntest::run_until([peer] { return tntest::process_ended(peer); }, 20000));
		if (xvfb > 0) {
			kill(xvfb, SIGTERM);
			waitpid(xvfb, NULL, 0);
		}
		setenv("ELM_ENGINE", "buffer", 1);
	}

	pid_t xvfb = -1;
};

TEST_F(UiHostX11, BackAndMoreReachTheirReceiversInARealWindow)
{
	tntest::UiReply r = tntest::ui_call(kPeer, "key", {{"name", "back"}});
	EXPECT_EQ("elm_naviframe", receiver_type(r)) << r.json;
	EXPECT_TRUE(root.wait_log("ui-peer back naviframe"));
	r = tntest::ui_call(kPeer, "key", {{"name", "more"}});
	EXPECT_EQ("elm_naviframe", receiver_type(r)) << r.json;
}

/* The ui verbs right after hostctl launch: a program being started is
 * waited for, one whose start ended (or that nobody launched) is refused
 * at once. */
TEST(UiHostLaunch, UiVerbsWaitForAProgramBeingLaunched)
{
	tntest::TestRoot root;
	tntest::install_package_resources(root.path(), "tn.test.ui");
	setenv("TN_LOCALE_DIR", tntest::staged_locale_dir().c_str(), 1);
	const std::string out = root.file("launch.out");
	ASSERT_EQ(0, run_hostctl_into({"launch", kPeer}, out));
	hostctl_result r = run_hostctl({"ui", kPeer, "idle"});
	EXPECT_EQ(0, r.code) << r.err << tntest::read_file(out);
	r = run_hostctl({"ui", kPeer, "dump"});
	EXPECT_EQ(0, r.code) << r.err;
	EXPECT_NE(std::string::npos, r.out.find("\"Row 19\"")) << r.out;
	pid_t peer = tnhost_app_pid(kPeer);
	EXPECT_EQ(0, run_hostctl({"terminate", kPeer}).code);
	EXPECT_TRUE(tntest::run_until([peer] { return tntest::process_ended(peer); }, 20000));

	/* Its start ended: it is no longer waited for. */
	EXPECT_FALSE(tnhost_app_is_launching(kPeer));
	ASSERT_EQ(0, tnhost_registry_add("tn.test.gone", "/bin/true", "ui", "tn.test", NULL));
	ASSERT_EQ(0, run_hostctl_into({"launch", "tn.test.gone"}, out));
	for (const char *app : {kPeer, "tn.test.gone", "tn.test.nobody"}) {
		SCOPED_TRACE(app);
		gint64 start = g_get_monotonic_time();
		r = run_hostctl({"ui", app, "idle"});
		EXPECT_EQ(1, r.code);
		EXPECT_NE(std::string::npos, r.err.find(std::string(app) + " is not running")) << r.err;
		/* Far below the 30 s a start is waited for. */
		EXPECT_LT(g_get_monotonic_time() - start, 10 * G_USEC_PER_SEC);
	}
}

} // namespace
