/* The naviframe protocol and the view manager inside a real program
 * (uif-nav), driven from outside as a person's keys and bezel would, and
 * checked through what its screen shows. */
#include <app_control.h>
#include <gtest/gtest.h>
#include <tnhost.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <string>
#include <vector>

#include "hostctl_run.h"
#include "test_root.h"
#include "ui_client.h"

namespace {

const char *kNav = "tn.test.uif-nav";

class Nav : public ::testing::Test {
protected:
	void SetUp() override
	{
		setenv("ELM_ENGINE", "buffer", 0);
		tntest::install_package_resources(root.path(), "com.tunelox.w-tunelox");
	}
	/* Whatever the test did, the program ends (and the root's end fails
	 * on its sanitizer reports). */
	void TearDown() override
	{
		pid_t pid = tnhost_app_pid(kNav);
		if (pid > 0) {
			tnhost_app_send_event(kNav, "terminate");
			EXPECT_TRUE(tntest::run_until([pid] { return tntest::process_ended(pid); }, 15000));
		}
	}

	/* A launch request with "do"; waits until the program has handled it. */
	void send(const std::string &what)
	{
		app_control_h a;
		app_control_create(&a);
		app_control_set_app_id(a, kNav);
		app_control_set_operation(a, APP_CONTROL_OPERATION_DEFAULT);
		if (!what.empty())
			app_control_add_extra_data(a, "do", what.c_str());
		ASSERT_EQ(APP_CONTROL_ERROR_NONE, app_control_send_launch_request(a, nullptr, nullptr));
		app_control_destroy(a);
		ASSERT_TRUE(root.wait_log("nav done " + what)) << root.log();
		settle();
	}
	/* Started with S1 and S2 pushed; the journal then starts empty. */
	void startWithTwo()
	{
		send("push:S2");
		ASSERT_TRUE(root.log_has("nav S1.onPushed")) << root.log();
		mark();
	}
	/* Input verbs answer once the screen has settled. */
	void hostctl(const std::vector<std::string> &args)
	{
		hostctl_result r = run_hostctl(args);
		ASSERT_EQ(0, r.code) << r.err;
		EXPECT_EQ(std::string::npos, r.err.find("did not settle")) << r.err;
	}
	void settle()
	{
		tntest::UiReply r = tntest::ui_call(kNav, "idle");
		ASSERT_TRUE(r.ok) << r.json;
	}
	/* The whole square frame: the probes look at its corners (the title
	 * bar, the more button) as well. */
	tntest::Png screenshot()
	{
		std::string path = root.file("shot.png");
		hostctl({"ui", kNav, "screenshot", "--square", path});
		tntest::Png png;
		EXPECT_TRUE(png.load(path));
		return png;
	}
	/* The hook lines logged since the last mark, in order. */
	void mark() { from = root.log().size(); }
	std::vector<std::string> journal()
	{
		std::vector<std::string> out;
		std::string log = root.log().substr(from);
		for (size_t p = log.find("nav "); p != std::string::npos; p = log.find("nav ", p + 1)) {
			size_t end = log.find_first_of("\n\033", p);
			std::string line = log.substr(p + 4, end - p - 4);
			if (line.compare(0, 5, "done ") != 0)
				out.push_back(line);
		}
		return out;
	}
	/* The naviframe's items as the dump shows them, bottom first:
	 * "<view>" per item. */
	std::vector<std::string> stack()
	{
		tntest::UiReply r = tntest::ui_call(kNav, "dump");
		std::vector<std::string> views;
		JsonObject *o = r.object();
		if (!o || !json_object_has_member(o, "tree"))
			return {"(no dump)"};
		std::vector<JsonObject *> nf = tntest::ui_find_type(json_object_get_object_member(o, "tree"), "elm_naviframe");
		if (nf.size() != 1)
			return {"(no naviframe)"};
		JsonArray *items = json_object_get_array_member(nf[0], "items");
		for (guint i = 0; i < json_array_get_length(items); i++)
			views.push_back(json_object_get_string_member(json_array_get_object_element(items, i), "view"));
		return views;
	}
	typedef std::vector<std::string> Lines;

	tntest::TestRoot root{"tn.test.uif-driver"};
	size_t from = 0;
};

TEST_F(Nav, PushRunsTheHooksInOrderAndBackWalksTheProtocol)
{
	startWithTwo();
	send("push:S3");
	EXPECT_EQ((Lines{"S3.onCreate", "S3.onCreateView", "S3.onCreated", "S3.onPushToNaviframe",
			 "S3.onNaviframeAttached", "S3.onPushed"}),
		  journal());
	EXPECT_EQ((Lines{"S1", "S2", "S3"}), stack());

	/* The bezel goes to the top screen. */
	mark();
	hostctl({"ui", kNav, "rotary", "cw"});
	hostctl({"ui", kNav, "rotary", "ccw"});
	EXPECT_EQ((Lines{"S3.rotary cw", "S3.rotary ccw"}), journal());

	/* Back: the top asks, the one below comes up, then the top ends. */
	mark();
	hostctl({"ui", kNav, "key", "back"});
	EXPECT_EQ((Lines{"S3.onPop", "S2.onBecomeTop", "S3.onDestroy"}), journal());
	EXPECT_EQ((Lines{"S1", "S2"}), stack());
	mark();
	hostctl({"ui", kNav, "rotary", "cw"});
	EXPECT_EQ((Lines{"S2.rotary cw"}), journal());

	/* A refusing screen stays, and the one below hears nothing. */
	send("refuse:S2");
	mark();
	hostctl({"ui", kNav, "key", "back"});
	EXPECT_EQ((Lines{"S2.onPop refused"}), journal());
	EXPECT_EQ((Lines{"S1", "S2"}), stack());
}

TEST_F(Nav, BackOnTheLastScreenKeepsIt)
{
	send("refuse:nobody");
	ASSERT_TRUE(root.log_has("nav S1.onPushed"));
	mark();
	hostctl({"ui", kNav, "key", "back"});
	hostctl({"ui", kNav, "key", "back"});
	/* Asked each time, never destroyed: the window goes to the back. */
	EXPECT_EQ((Lines{"S1.onPop", "S1.onPop"}), journal());
	EXPECT_EQ((Lines{"S1"}), stack());
	mark();
	hostctl({"ui", kNav, "rotary", "cw"});
	EXPECT_EQ((Lines{"S1.rotary cw"}), journal());
}

TEST_F(Nav, ManagerPopsToTheLowestNameAndClears)
{
	startWithTwo();
	send("push:a");
	send("push:b");
	send("push:a");
	send("push:c");
	EXPECT_EQ((Lines{"S1", "S2", "a", "b", "a", "c"}), stack());
	send("pop:a");
	EXPECT_EQ((Lines{"S1", "S2", "a"}), stack());
	send("pop:zzz");
	EXPECT_TRUE(root.log_has("nav pop zzz -> 0"));

	/* popToFirst deletes without the pop protocol. */
	mark();
	send("first");
	EXPECT_EQ((Lines{"a.onDestroy", "S2.onDestroy", "first -> 1"}), journal());
	EXPECT_EQ((Lines{"S1"}), stack());
	send("first");
	EXPECT_TRUE(root.log_has("nav first -> 1"));

	send("push:x");
	send("others:zzz");
	EXPECT_EQ((Lines{}), stack());
}

TEST_F(Nav, MoreKeyClicksTheMoreButtonOrTellsTheItem)
{
	startWithTwo();
	/* No more button: the item hears "elm,action,more_event" (the theme
	 * lights its more bar); nothing is clicked. */
	hostctl({"ui", kNav, "key", "more"});
	EXPECT_EQ((Lines{}), journal());

	tntest::Png lit = screenshot();
	/* The more bar, in the theme's colour, at the bottom centre. */
	EXPECT_TRUE(lit.near(180, 352, 240, 180, 40, 8));

	send("button:1");
	ASSERT_TRUE(root.log_has("nav button 1 -> 1"));
	mark();
	hostctl({"ui", kNav, "key", "more"});
	EXPECT_EQ((Lines{"button 1 clicked"}), journal());
}

TEST_F(Nav, DefaultItemStyleShowsATitleBarThatCanBeHidden)
{
	setenv("UIF_NAV_STYLE", "", 1);
	send("hide-title");
	unsetenv("UIF_NAV_STYLE");
	send("push:S2");
	/* The theme's title bar over the top of the screen, with the title. */
	EXPECT_TRUE(screenshot().near(20, 10, 12, 20, 34, 8));
	send("hide-title");
	EXPECT_FALSE(screenshot().near(20, 10, 12, 20, 34, 8));
	EXPECT_EQ((Lines{"S1", "S2"}), stack());
}

TEST_F(Nav, MoreButtonSitsInTheDefaultTitleBar)
{
	setenv("UIF_NAV_STYLE", "", 1);
	send("button:1");
	unsetenv("UIF_NAV_STYLE");
	send("push:S2");
	send("button:1");
	for (int screen = 0; screen < 2; screen++) {
		SCOPED_TRACE(screen == 0 ? "S2 on top" : "S1 back on top");
		tntest::Png png = screenshot();
		/* The button's colour at the bar's right end ("toolbar_more_btn"
		 * spans the bar's last 15 %, 64 px high)... */
		EXPECT_TRUE(png.near(340, 50, 47, 128, 237, 8));
		/* ...the bar itself left of it, and nowhere in the body. */
		EXPECT_TRUE(png.near(20, 10, 12, 20, 34, 8));
		for (int y : {80, 180, 300})
			for (int x : {20, 180, 340})
				EXPECT_FALSE(png.near(x, y, 47, 128, 237, 8)) << x << "," << y;
		if (screen == 0)
			hostctl({"ui", kNav, "key", "back"});
	}
	/* Hidden with the title: the button neither shows nor takes taps. */
	send("hide-title");
	tntest::Png png = screenshot();
	EXPECT_FALSE(png.near(340, 10, 47, 128, 237, 8));
	EXPECT_FALSE(png.near(340, 50, 47, 128, 237, 8));
}

/* ---- the framework's widgets on a screen -------------------------------- */

/* The dump nodes of a type. */
std::vector<JsonObject *> nodes(tntest::UiReply &r, const char *type)
{
	JsonObject *o = r.object();
	if (!o || !json_object_has_member(o, "tree"))
		return {};
	return tntest::ui_find_type(json_object_get_object_member(o, "tree"), type);
}

/* The one node whose style is style, or null. */
JsonObject *styled(tntest::UiReply &r, const char *type, const char *style)
{
	for (JsonObject *n : nodes(r, type))
		if (json_object_has_member(n, "style") && std::string(json_object_get_string_member(n, "style")) == style)
			return n;
	return nullptr;
}

/* A node's place on the screen. */
struct Place {
	int x, y, w, h;
	int cx() const { return x + w / 2; }
	int cy() const { return y + h / 2; }
	/* Its farthest corner's distance from the round screen's centre. */
	double reach() const
	{
		double dx = std::max(std::abs(x - 180), std::abs(x + w - 180));
		double dy = std::max(std::abs(y - 180), std::abs(y + h - 180));
		return std::hypot(dx, dy);
	}
};

Place place(JsonObject *n)
{
	return {(int)json_object_get_int_member(n, "x"), (int)json_object_get_int_member(n, "y"),
		(int)json_object_get_int_member(n, "w"), (int)json_object_get_int_member(n, "h")};
}

void tap(int x, int y)
{
	tntest::UiReply r = tntest::ui_call(kNav, "tap", {{"x", x}, {"y", y}});
	ASSERT_TRUE(r.ok) << r.json;
	EXPECT_TRUE(r.settled()) << r.json;
}

const char *kMarkup = "<align=center><font=Montserrat:style=%s><font_size=28><color=#FFFFFFFF>%s</color></font_size>"
		      "</font></align>";

std::string markup(const char *style, const char *text)
{
	char buf[512];
	snprintf(buf, sizeof buf, kMarkup, style, text);
	return buf;
}

TEST_F(Nav, ConfirmPopupOverAScreen)
{
	startWithTwo();
	send("confirm:IDS_TN_DELETE_CACHE|IDS_TN_DEL_CACHE_TEXT");
	tntest::UiReply r = tntest::ui_call(kNav, "dump");
	ASSERT_EQ(1u, nodes(r, "elm_popup").size()) << r.json;
	/* Title and text from the catalogue, inside the pop-up markup. */
	JsonObject *content = styled(r, "elm_layout", "content/buttons2_logo");
	ASSERT_NE(nullptr, content) << r.json;
	EXPECT_EQ(markup("Bold", "Delete cache"), tntest::ui_text(content, "elm.text.title"));
	EXPECT_EQ(markup("Regular", "Delete the cached data?"), tntest::ui_text(content, "elm.text"));
	JsonObject *dismiss = styled(r, "elm_button", "popup/circle/left");
	JsonObject *accept = styled(r, "elm_button", "popup/circle/right");
	ASSERT_NE(nullptr, dismiss) << r.json;
	ASSERT_NE(nullptr, accept) << r.json;
	std::vector<JsonObject *> icons = tntest::ui_find_type(dismiss, "elm_image");
	ASSERT_EQ(1u, icons.size()) << r.json;
	Place left = place(dismiss), right = place(accept), cross = place(icons[0]);
	/* Side by side at the bottom, wholly within the round glass (4 px of
	 * slack for the glass's edge). */
	EXPECT_EQ(left.x + left.w, right.x) << r.json;
	EXPECT_GT(left.y, 200) << r.json;
	EXPECT_LE(left.reach(), 184.0) << r.json;
	EXPECT_LE(right.reach(), 184.0) << r.json;

	/* Our round pop-up: its ground, the red dismiss half with a white
	 * cross at its icon's centre, the green accept half; the ground below
	 * the buttons. */
	tntest::Png png = screenshot();
	EXPECT_TRUE(png.near(20, 120, 18, 22, 34, 8));
	EXPECT_TRUE(png.near(left.x + 8, left.cy(), 200, 64, 64, 8));
	EXPECT_TRUE(png.near(right.x + right.w - 8, right.cy(), 46, 160, 92, 8));
	EXPECT_TRUE(png.near(cross.cx(), cross.cy(), 255, 255, 255, 40));
	EXPECT_TRUE(png.near(180, left.y + left.h + 6, 18, 22, 34, 8));

	/* The bezel belongs to the pop-up while it is up. */
	mark();
	hostctl({"ui", kNav, "rotary", "cw"});
	EXPECT_EQ((Lines{}), journal());

	/* Accept: its handler, then the pop-up ends; the screen has the
	 * bezel again and stays where it was. */
	tap(right.cx(), right.cy());
	ASSERT_TRUE(root.wait_log("nav confirm destroyed")) << root.log();
	settle();
	hostctl({"ui", kNav, "rotary", "cw"});
	EXPECT_EQ((Lines{"confirm right", "confirm destroyed", "S2.rotary cw"}), journal());
	r = tntest::ui_call(kNav, "dump");
	EXPECT_TRUE(nodes(r, "elm_popup").empty());
	EXPECT_EQ((Lines{"S1", "S2"}), stack());
}

TEST_F(Nav, ConfirmPopupClosesByDismissOrBackOnly)
{
	startWithTwo();
	/* Without a text: the title alone. */
	send("confirm:IDS_TN_DELETE_CACHE");
	tntest::UiReply r = tntest::ui_call(kNav, "dump");
	JsonObject *content = styled(r, "elm_layout", "content/buttons2_logo");
	ASSERT_NE(nullptr, content) << r.json;
	EXPECT_EQ("", tntest::ui_text(content, "elm.text"));
	JsonObject *dismiss = styled(r, "elm_button", "popup/circle/left");
	ASSERT_NE(nullptr, dismiss) << r.json;
	mark();
	tap(place(dismiss).cx(), place(dismiss).cy());
	ASSERT_TRUE(root.wait_log("nav confirm destroyed"));
	EXPECT_EQ((Lines{"confirm destroyed"}), journal());

	/* The back key closes the pop-up, not the screen below. */
	send("confirm:IDS_TN_DELETE_CACHE|IDS_TN_DEL_CACHE_TEXT");
	mark();
	hostctl({"ui", kNav, "key", "back"});
	EXPECT_EQ((Lines{"confirm destroyed"}), journal());
	EXPECT_EQ((Lines{"S1", "S2"}), stack());
	r = tntest::ui_call(kNav, "dump");
	EXPECT_TRUE(nodes(r, "elm_popup").empty());
}

TEST_F(Nav, NoContentLayoutAndItsBottomButton)
{
	send("nocontent");
	tntest::UiReply r = tntest::ui_call(kNav, "dump");
	JsonObject *layout = styled(r, "elm_layout", "music/default");
	ASSERT_NE(nullptr, layout) << r.json;
	EXPECT_EQ("Podcasts", tntest::ui_text(layout, "elm.title.text"));
	EXPECT_EQ("No podcasts yet", tntest::ui_text(layout, "elm.main.text"));
	std::vector<JsonObject *> buttons = tntest::ui_find_type(layout, "elm_button");
	ASSERT_EQ(1u, buttons.size());
	EXPECT_EQ("Browse on phone", tntest::ui_text(buttons[0], ""));

	tntest::Png png = screenshot();
	EXPECT_TRUE(png.near(10, 240, 20, 30, 48, 8));
	EXPECT_TRUE(png.near(10, 300, 34, 48, 72, 8));
	mark();
	tap(180, 310);
	ASSERT_TRUE(root.wait_log("nav browse clicked")) << root.log();
	EXPECT_EQ((Lines{"browse clicked"}), journal());

	/* With its help text: no bottom button. */
	send("nocontent:sub");
	r = tntest::ui_call(kNav, "dump");
	layout = styled(r, "elm_layout", "music/default");
	ASSERT_NE(nullptr, layout) << r.json;
	EXPECT_EQ("Follow podcasts on your phone to see them here.", tntest::ui_text(layout, "elm.help.text"));
	EXPECT_TRUE(tntest::ui_find_type(layout, "elm_button").empty());
}

TEST_F(Nav, SelectAllRowLeadsTheListAndTogglesByTap)
{
	send("selectall");
	tntest::UiReply r = tntest::ui_call(kNav, "dump");
	std::vector<JsonObject *> lists = nodes(r, "elm_genlist");
	ASSERT_EQ(1u, lists.size()) << r.json;
	JsonArray *items = json_object_get_array_member(lists[0], "items");
	ASSERT_EQ(3u, json_array_get_length(items));
	JsonObject *first = json_array_get_object_element(items, 0);
	EXPECT_STREQ("select_all", json_object_get_string_member(first, "style"));
	EXPECT_EQ("Select all", tntest::ui_text(first, ""));
	/* Our row's ground. */
	EXPECT_TRUE(screenshot().near(10, 10, 30, 40, 60, 8));

	mark();
	tap(100, 40);
	tap(100, 40);
	EXPECT_EQ((Lines{"select-all 1", "select-all 0"}), journal());
	r = tntest::ui_call(kNav, "dump");
	first = json_array_get_object_element(json_object_get_array_member(nodes(r, "elm_genlist")[0], "items"), 0);
	EXPECT_FALSE(json_object_get_boolean_member(first, "selected"));
}

TEST_F(Nav, EntryTakesKeysUpToItsLimitAndLabelShowsMarkup)
{
	send("entry");
	mark();
	for (const char *k : {"c", "d", "e", "f", "g", "h", "i", "j", "k", "l"})
		hostctl({"ui", kNav, "key", k});
	hostctl({"ui", kNav, "key", "Return"});
	/* "ab" to start, eight more, then two refused. */
	EXPECT_EQ((Lines{"entry maxlength reached", "entry maxlength reached", "entry activated abcdefghij"}),
		  journal());

	send("label:a<b");
	tntest::UiReply r = tntest::ui_call(kNav, "dump");
	std::vector<JsonObject *> labels = nodes(r, "elm_label");
	ASSERT_EQ(1u, labels.size()) << r.json;
	EXPECT_EQ(markup("Regular", "a&lt;b"), tntest::ui_text(labels[0], ""));
	/* The entry it replaced is gone. */
	EXPECT_TRUE(nodes(r, "elm_entry").empty());
}

} // namespace

