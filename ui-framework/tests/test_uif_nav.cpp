/* The naviframe protocol and the view manager inside a real program
 * (uif-nav), driven from outside as a person's keys and bezel would, and
 * checked through what its screen shows. */
#include <app_control.h>
#include <gtest/gtest.h>
#include <tnhost.h>

#include <stdlib.h>
#include <string.h>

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
		setenv("ASAN_OPTIONS", ("print_suppressions=0:log_path=" + root.file("sanitizer")).c_str(), 1);
		setenv("UBSAN_OPTIONS", ("log_path=" + root.file("sanitizer")).c_str(), 1);
	}
	/* Whatever the test did, the program ends without a sanitizer report. */
	void TearDown() override
	{
		pid_t pid = tnhost_app_pid(kNav);
		if (pid > 0) {
			tnhost_app_send_event(kNav, "terminate");
			EXPECT_TRUE(tntest::run_until([pid] { return tntest::process_ended(pid); }, 15000));
		}
		EXPECT_EQ("", root.sanitizer_reports());
		unsetenv("ASAN_OPTIONS");
		unsetenv("UBSAN_OPTIONS");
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
	void hostctl(const std::vector<std::string> &args)
	{
		hostctl_result r = run_hostctl(args);
		ASSERT_EQ(0, r.code) << r.err;
		settle();
	}
	void settle()
	{
		tntest::UiReply r = tntest::ui_call(kNav, "idle");
		ASSERT_TRUE(r.ok) << r.json;
	}
	tntest::Png screenshot()
	{
		std::string path = root.file("shot.png");
		hostctl({"ui", kNav, "screenshot", path});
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

} // namespace
