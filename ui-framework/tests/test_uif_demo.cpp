/* The framework inside a real user-interface program (uif-demo), started
 * by a launch request and driven from outside with hostctl, as a person's
 * keys and the platform would. */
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

const char *kDemo = "tn.test.uif-demo";
const char *kDemoPackage = "com.tunelox.w-tunelox";

class Demo : public ::testing::Test {
protected:
	void SetUp() override
	{
		/* No display needed, run by ctest or by hand. */
		setenv("ELM_ENGINE", "buffer", 0);
		tntest::install_package_resources(root.path(), kDemoPackage);
	}

	/* The program ends, whatever the test did to it (and the root's end
	 * fails on its sanitizer reports). */
	void TearDown() override
	{
		if (tnhost_app_pid(kDemo) > 0)
			tnhost_app_send_event(kDemo, "terminate");
		if (demoPid > 0) {
			EXPECT_TRUE(exited(demoPid)) << "the program did not end";
		}
	}

	/* Waits until pid is gone (or left as a zombie). */
	static bool exited(pid_t pid)
	{
		return tntest::run_until([pid] { return tntest::process_ended(pid); }, 15000);
	}
	/* Remembers the running program for the end-of-test check. */
	void notePid() { demoPid = tnhost_app_pid(kDemo); }
	pid_t demoPid = 0;

	/* A launch request from this test process (hostctl's own launch would
	 * hand the started program its output pipes). */
	void launch(const std::string &what = "")
	{
		app_control_h a;
		app_control_create(&a);
		app_control_set_app_id(a, kDemo);
		app_control_set_operation(a, APP_CONTROL_OPERATION_DEFAULT);
		if (!what.empty())
			app_control_add_extra_data(a, "do", what.c_str());
		int r = app_control_send_launch_request(a, nullptr, nullptr);
		app_control_destroy(a);
		ASSERT_EQ(APP_CONTROL_ERROR_NONE, r);
	}
	void hostctl(const std::vector<std::string> &args)
	{
		hostctl_result r = run_hostctl(args);
		ASSERT_EQ(0, r.code) << r.err;
	}

	/* Waits until the log holds every line, in this order. */
	bool waitInOrder(const std::vector<std::string> &lines, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return inOrder(lines); }, timeout_ms);
	}
	bool inOrder(const std::vector<std::string> &lines)
	{
		std::string log = root.log();
		size_t at = 0;
		for (const std::string &l : lines) {
			at = log.find("demo " + l, at);
			if (at == std::string::npos)
				return false;
			at += l.size();
		}
		return true;
	}
	int count(const std::string &line)
	{
		std::string log = root.log();
		int n = 0;
		for (size_t p = log.find("demo " + line); p != std::string::npos; p = log.find("demo " + line, p + 1))
			n++;
		return n;
	}

	/* What a person does: a key through hostctl ui, answered once the
	 * screen has settled. */
	void key(const char *name)
	{
		hostctl_result r = run_hostctl({"ui", kDemo, "key", name});
		ASSERT_EQ(0, r.code) << r.err;
		EXPECT_NE(std::string::npos, r.out.find("\"settled\": true")) << r.out << r.err;
	}
	void settle()
	{
		tntest::UiReply r = tntest::ui_call(kDemo, "idle");
		ASSERT_TRUE(r.ok) << r.json;
	}
	void tap(int x, int y)
	{
		tntest::UiReply r = tntest::ui_call(kDemo, "tap", {{"x", x}, {"y", y}});
		ASSERT_TRUE(r.ok) << r.json;
		EXPECT_TRUE(r.settled()) << r.json;
	}
	JsonObject *dump(tntest::UiReply *keep)
	{
		*keep = tntest::ui_call(kDemo, "dump");
		EXPECT_TRUE(keep->ok) << keep->json;
		JsonObject *o = keep->object();
		return o && json_object_has_member(o, "tree") ? json_object_get_object_member(o, "tree") : nullptr;
	}
	tntest::Png screenshot()
	{
		std::string path = root.file("shot.png");
		hostctl({"ui", kDemo, "screenshot", path});
		tntest::Png png;
		EXPECT_TRUE(png.load(path));
		return png;
	}
	/* Titles of the naviframe's items, bottom first. */
	static std::vector<std::string> pages(JsonObject *tree)
	{
		std::vector<std::string> titles;
		std::vector<JsonObject *> nf = tntest::ui_find_type(tree, "elm_naviframe");
		if (nf.size() != 1)
			return titles;
		JsonArray *items = json_object_get_array_member(nf[0], "items");
		for (guint i = 0; i < json_array_get_length(items); i++)
			titles.push_back(json_object_get_string_member(json_array_get_object_element(items, i), "title"));
		return titles;
	}
	/* The centre of the first node whose text (any part) is text. */
	static bool centreOf(JsonObject *tree, const std::string &text, int *x, int *y)
	{
		std::vector<JsonObject *> found =
			tntest::ui_find(tree, [&](JsonObject *n) { return tntest::ui_text(n, "") == text; });
		if (found.empty())
			return false;
		*x = (int)(json_object_get_int_member(found[0], "x") + json_object_get_int_member(found[0], "w") / 2);
		*y = (int)(json_object_get_int_member(found[0], "y") + json_object_get_int_member(found[0], "h") / 2);
		return true;
	}
	/* Starts the program with a request and waits for its screen. */
	void start(const std::string &what, const std::string &shown)
	{
		launch(what);
		ASSERT_TRUE(waitInOrder({"app onResume"})) << root.log();
		if (!shown.empty()) {
			ASSERT_TRUE(waitInOrder({shown})) << root.log();
		}
		notePid();
		settle();
	}

	tntest::TestRoot root{"tn.test.uif-driver"};
};

TEST_F(Demo, LifeCycleFromLaunchToTerminate)
{
	/* The program finds "ember" whatever it was started with. */
	setenv("ELM_PROD_THEME", "other", 1);
	launch();
	unsetenv("ELM_PROD_THEME");
	ASSERT_TRUE(waitInOrder({"app onCreate theme=ember", "main onCreate", "main onCreateView", "main onCreated",
				 "app onAppControl first=1 do=(none)", "app onResume"}))
		<< root.log();
	notePid();

	/* A later launch reaches the running program, not the first time. */
	launch("nothing");
	ASSERT_TRUE(waitInOrder({"app onAppControl first=1", "app onAppControl first=0 do=nothing"}));

	hostctl({"pause", kDemo});
	ASSERT_TRUE(waitInOrder({"app onPause menu=0", "event 12"}));
	hostctl({"resume", kDemo});
	ASSERT_TRUE(waitInOrder({"app onPause", "app onResume", "event 13"}));

	/* Terminate: the views still live in onTerminate, then go; the
	 * singletons end before the program leaves its main loop. */
	hostctl({"terminate", kDemo});
	ASSERT_TRUE(waitInOrder({"app onTerminate main=alive", "main onDestroy", "clock ended", "main returns 0"}))
		<< root.log();
	EXPECT_EQ(1, count("main onDestroy"));
	EXPECT_EQ(1, count("clock ended"));
}

TEST_F(Demo, PauseDeletesTheOpenMoreMenuBeforeOnPause)
{
	launch("menu");
	ASSERT_TRUE(waitInOrder({"app onAppControl first=1 do=menu", "menu open=1"})) << root.log();
	notePid();
	hostctl({"pause", kDemo});
	ASSERT_TRUE(waitInOrder({"menu open=1", "app onPause menu=0"})) << root.log();
	/* Again with none open: nothing to delete, nothing breaks. */
	hostctl({"resume", kDemo});
	hostctl({"pause", kDemo});
	ASSERT_TRUE(tntest::run_until([&] { return count("app onPause menu=0") == 2; }, 15000));
}

TEST_F(Demo, PopupsReplaceEachOtherAndAFailedOneIsDestroyed)
{
	launch("popup");
	ASSERT_TRUE(waitInOrder({"popup First created"})) << root.log();
	notePid();
	launch("popup2");
	ASSERT_TRUE(waitInOrder({"popup First created", "popup Second created", "popup First destroyed"}));
	launch("popup-fail");
	ASSERT_TRUE(waitInOrder({"failing popup refuses", "failing popup destroyed"}));
	EXPECT_EQ(0, count("popup Second destroyed"));
}

TEST_F(Demo, WindowCloseEndsViewsAndTheProgramCleanly)
{
	launch();
	ASSERT_TRUE(waitInOrder({"app onResume"})) << root.log();
	notePid();
	launch("close");
	/* The window and its views go at once; terminate later finds no
	 * window controller and touches nothing freed. */
	ASSERT_TRUE(waitInOrder({"window deleted", "main onDestroy", "app onTerminate main=gone", "clock ended",
				 "main returns 0"}))
		<< root.log();
	EXPECT_EQ(1, count("main onDestroy"));
}

TEST_F(Demo, ThemedScreenWithThePopupAndItsButtons)
{
	start("popup", "popup First shown");
	tntest::UiReply keep;
	JsonObject *tree = dump(&keep);
	ASSERT_NE(nullptr, tree);
	EXPECT_EQ((std::vector<std::string>{"Home", "Detail"}), pages(tree));
	std::vector<JsonObject *> popups = tntest::ui_find_type(tree, "elm_popup");
	ASSERT_EQ(1u, popups.size());
	EXPECT_EQ("First text", tntest::ui_text(popups[0], ""));
	EXPECT_FALSE(tntest::ui_find(popups[0], [](JsonObject *n) { return tntest::ui_text(n, "") == "First"; }).empty());
	std::vector<JsonObject *> buttons = tntest::ui_find_type(popups[0], "elm_button");
	ASSERT_EQ(3u, buttons.size());
	const char *labels[] = {"OK", "Keep", "Close"};
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(labels[i], tntest::ui_text(buttons[i], "elm.text"));
		EXPECT_STREQ("popup/circle", json_object_get_string_member(buttons[i], "style"));
	}

	/* Our theme on screen: the base layout's colour above the pop-up, the
	 * pop-up buttons' blue at the bottom. */
	tntest::Png png = screenshot();
	ASSERT_EQ(360, png.w);
	int x, y;
	ASSERT_TRUE(centreOf(tree, "Keep", &x, &y));
	EXPECT_GT(y, 180) << "the pop-up sits at the bottom";
	EXPECT_TRUE(png.near(x, y - 25, 47, 128, 237)) << "button";
	EXPECT_FALSE(png.near(x, 100, 47, 128, 237)) << "above the pop-up";
}

TEST_F(Demo, BackKeyGoesToThePopupBeforeTheNaviframe)
{
	start("popup", "popup First shown");
	key("back");
	ASSERT_TRUE(waitInOrder({"popup First destroyed"}));
	tntest::UiReply keep;
	JsonObject *tree = dump(&keep);
	EXPECT_TRUE(tntest::ui_find_type(tree, "elm_popup").empty());
	EXPECT_EQ((std::vector<std::string>{"Home", "Detail"}), pages(tree));

	/* No pop-up left: the naviframe takes it. */
	key("back");
	tree = dump(&keep);
	EXPECT_EQ((std::vector<std::string>{"Home"}), pages(tree));

	/* A back handler that keeps its pop-up open. */
	launch("popup-keep-back");
	ASSERT_TRUE(waitInOrder({"popup Sticky shown"}));
	settle();
	key("back");
	ASSERT_TRUE(waitInOrder({"sticky back"}));
	tree = dump(&keep);
	EXPECT_EQ(1u, tntest::ui_find_type(tree, "elm_popup").size());
	EXPECT_EQ(0, count("popup Sticky destroyed"));
	EXPECT_EQ(0, count("window back"));
}

TEST_F(Demo, PopupButtonsKeepCloseOrDestroy)
{
	start("popup", "popup First shown");
	tntest::UiReply keep;
	int x, y;
	ASSERT_TRUE(centreOf(dump(&keep), "Keep", &x, &y));
	tap(x, y);
	ASSERT_TRUE(waitInOrder({"button Keep"}));
	EXPECT_EQ(1u, tntest::ui_find_type(dump(&keep), "elm_popup").size());

	/* The handler destroys its own pop-up: one end, no second deletion. */
	ASSERT_TRUE(centreOf(dump(&keep), "Close", &x, &y));
	tap(x, y);
	ASSERT_TRUE(waitInOrder({"button Close", "popup First destroyed"}));
	EXPECT_TRUE(tntest::ui_find_type(dump(&keep), "elm_popup").empty());
	EXPECT_EQ(1, count("popup First destroyed"));

	/* A button without a handler closes it. */
	launch("popup");
	ASSERT_TRUE(tntest::run_until([&] { return count("popup First shown") == 2; }, 15000));
	settle();
	ASSERT_TRUE(centreOf(dump(&keep), "OK", &x, &y));
	tap(x, y);
	ASSERT_TRUE(tntest::run_until([&] { return count("popup First destroyed") == 2; }, 15000));
}

TEST_F(Demo, DeferredPopupReplacesTheOldOneOnceShown)
{
	start("popup", "popup First shown");
	launch("popup-deferred");
	/* The old one goes when the new one says it finished showing (the
	 * host's signal; the order of its two receivers is the toolkit's). */
	ASSERT_TRUE(waitInOrder({"popup Third created", "popup First destroyed"})) << root.log();
	ASSERT_TRUE(waitInOrder({"popup Third created", "popup Third shown"})) << root.log();
	settle();
	tntest::UiReply keep;
	std::vector<JsonObject *> popups = tntest::ui_find_type(dump(&keep), "elm_popup");
	ASSERT_EQ(1u, popups.size());
	EXPECT_EQ("Third text", tntest::ui_text(popups[0], ""));
}

TEST_F(Demo, MoreKeyOpensTheMoreMenuWhichTakesTheNextMoreKey)
{
	start("", "");
	tntest::Png plain = screenshot();
	EXPECT_TRUE(plain.near(180, 150, 16, 24, 40)) << "base layout";

	key("more");
	ASSERT_TRUE(waitInOrder({"more key on main"}));
	tntest::UiReply keep;
	JsonObject *tree = dump(&keep);
	std::vector<JsonObject *> menus = tntest::ui_find_type(tree, "elm_ctxpopup");
	ASSERT_EQ(1u, menus.size());
	EXPECT_STREQ("more/default", json_object_get_string_member(menus[0], "style"));
	std::vector<JsonObject *> lists = tntest::ui_find_type(menus[0], "elm_list");
	ASSERT_EQ(1u, lists.size());
	JsonArray *items = json_object_get_array_member(lists[0], "items");
	ASSERT_EQ(2u, json_array_get_length(items));
	EXPECT_EQ("Beta", tntest::ui_text(json_array_get_object_element(items, 1), ""));
	/* At the bottom centre, in our colours, over a shaded screen. */
	int x, y;
	ASSERT_TRUE(centreOf(tree, "Alpha", &x, &y));
	EXPECT_NEAR(180, x, 4);
	EXPECT_GT(y, 270);
	tntest::Png png = screenshot();
	std::vector<JsonObject *> box = tntest::ui_find_type(menus[0], "elm_box");
	ASSERT_FALSE(box.empty());
	int bx = (int)json_object_get_int_member(box[0], "x"), by = (int)json_object_get_int_member(box[0], "y");
	EXPECT_TRUE(png.near(bx - 4, by + 10, 38, 50, 56)) << "menu frame";
	EXPECT_TRUE(png.near(180, 150, 8, 12, 20, 8)) << "shade over the base layout";

	/* The next more key reaches the menu, not the screen beneath. */
	key("more");
	EXPECT_TRUE(tntest::ui_find_type(dump(&keep), "elm_ctxpopup").empty());
	EXPECT_EQ(1, count("more key on main"));

	/* Choosing an entry runs it and closes the menu. */
	key("more");
	ASSERT_TRUE(centreOf(dump(&keep), "Beta", &x, &y));
	tap(x, y);
	ASSERT_TRUE(waitInOrder({"menu Beta chosen"}));
	EXPECT_TRUE(tntest::ui_find_type(dump(&keep), "elm_ctxpopup").empty());
}

} // namespace
