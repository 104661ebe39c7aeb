/* Content views, naviframe controllers and the view manager inside this
 * test process on the buffer engine, with the framework's theme: the
 * branches a person cannot reach with keys. */
#include <View.h>
#include <ViewMgr.h>
#include <WNaviframeController.h>
#include <WWindowController.h>

#include <Elementary.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "test_root.h"

#ifndef UIF_THEME_EDJ
#error "UIF_THEME_EDJ names the built framework theme"
#endif

using namespace app_assist;
using Contents::View;
using Contents::ViewMgr;

namespace {

// One name for both the TestRoot and the package folder SetUp copies the theme into, so the two
// paths stay in step.
const char *kApp = "tn.test.uif-unit";

// Shared by every Screen and Control of a test, so the order of hooks across different objects can
// be checked. SetUp empties it, and tests clear it again just before the steps they want to
// compare.
std::vector<std::string> g_journal;

/* A default screen that records its hooks as "<name>.<hook>". */
class Screen : public View {
public:
	// The name is both the prefix of the journal entries and the controller name that getView()
	// and names() look at. With accept false, onCreate refuses and the push fails.
	explicit Screen(const char *n, bool accept = true) : m_n(n), m_accept(accept) { setName(n); }
	Elm_Object_Item *ownItem = nullptr; /* set: pushes itself with this style */
	// Left null, the screen leaves the pushing to the controller and still gets an item.
	const char *ownStyle = nullptr;

protected:
	// The entry is made before the answer, so a refused creation shows in the journal as well.
	bool onCreate(void *) override
	{
		rec("onCreate");
		return m_accept;
	}
	Elm_Object_Item *onPushToNaviframe(Evas_Object *nf) override
	{
		rec("onPushToNaviframe");
		// Null here means that no own item was pushed; the other screens of these tests take this
		// way and the controller makes their item.
		if (!ownStyle)
			return nullptr;
		ownItem = elm_naviframe_item_push(nf, "own", nullptr, nullptr, getEvasObj(), ownStyle);
		return ownItem;
	}
	void onNaviframeAttached(WNaviframeController *, Elm_Object_Item *) override { rec("onNaviframeAttached"); }
	void onPushed(Elm_Object_Item *) override { rec("onPushed"); }
	// The true answer lets the pop run on to onDestroy, which follows once the item has left the
	// naviframe.
	bool onPop() override
	{
		rec("onPop");
		return true;
	}
	void onBecomeTop() override { rec("onBecomeTop"); }
	void onDestroy() override { rec("onDestroy"); }

private:
	void rec(const char *hook) { g_journal.push_back(m_n + "." + hook); }
	std::string m_n;
	bool m_accept;
};

/* A control that records its life. */
class Control : public WViewController {
public:
	explicit Control(const char *n) : m_n(n) {}

protected:
	// An empty box is enough, since the tests look at when the control is made and ended, not at
	// its content.
	Evas_Object *onCreateView(Evas_Object *parent, void *) override
	{
		g_journal.push_back(m_n + ".create");
		return elm_box_add(parent);
	}
	void onDestroy() override { g_journal.push_back(m_n + ".destroy"); }

private:
	std::string m_n;
};

// GoogleTest builds a new fixture for each test, so the root folder, the log capture and the
// window start afresh. SetUp goes from theme files to Elementary, window and view manager; the
// tests then drive the manager and compare hooks, items and log lines.
class Views : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string res = root.file("pkg/") + kApp + "/res/edje";
		// The theme has to lie in the package's resource folder before the window and the first
		// view are made. The single quotes keep a path with spaces in one piece for the shell.
		ASSERT_EQ(0, system(("mkdir -p '" + res + "' && cp '" UIF_THEME_EDJ "' '" + res + "/'").c_str()));
		elm_init(0, nullptr);
		g_journal.clear();
		window = new WWindowController("views", ELM_WIN_BASIC);
		ASSERT_TRUE(window->create());
		evas_object_resize(window->getEvasObj(), 360, 360);
		mgr = ViewMgr::getInstance();
		// The manager is attached to a window that has already been created, and its naviframe is
		// fetched after that.
		ASSERT_TRUE(window->attachBaseViewController(mgr));
		nf = mgr->getEvasObj();
	}
	void TearDown() override
	{
		// The window goes first, because its objects need Elementary still running.
		window->destroy();
		elm_shutdown();
	}
	/* Lets the naviframe finish its transitions. */
	static void settle()
	{
		// A fixed number of turns, so this returns even when something is still moving. Where the
		// end of a transition matters, journalBecomes() waits for the result itself.
		for (int i = 0; i < 20; i++)
			ecore_main_loop_iterate();
	}
	/* Runs the loop until the hooks recorded are journal: a popped screen
	 * ends only once its item has finished leaving, a frame or more
	 * later. */
	static bool journalBecomes(const std::vector<std::string> &journal)
	{
		// The whole list has to match, order included. A surplus or misplaced hook therefore never
		// matches and the wait ends at its limit with false.
		return tntest::run_until([&] { return g_journal == journal; }, 10000);
	}
	Screen *push(const char *name)
	{
		Screen *s = new Screen(name);
		// EXPECT rather than ASSERT, since the ASSERT macros return without a value and cannot
		// stand in a function that returns a pointer.
		EXPECT_TRUE(mgr->push(s));
		settle();
		return s;
	}
	// Lists the screens from the bottom of the stack to the top. It relies on each item's data
	// being its WViewController; an item without one, or with an unnamed one, shows as "-".
	std::vector<std::string> names()
	{
		std::vector<std::string> out;
		Eina_List *items = elm_naviframe_items_get(nf), *l;
		void *it;
		EINA_LIST_FOREACH(items, l, it) {
			WViewController *vc = static_cast<WViewController *>(elm_object_item_data_get((Elm_Object_Item *)it));
			out.push_back(vc && vc->getName() ? vc->getName() : "-");
		}
		// The caller owns the list but not the items in it, so just the list is freed.
		eina_list_free(items);
		return out;
	}

	tntest::TestRoot root{kApp};
	LogCapture logs;
	WWindowController *window = nullptr;
	ViewMgr *mgr = nullptr;
	Evas_Object *nf = nullptr;
};

TEST_F(Views, NaviframeIsSetUpForTheScreens)
{
	EXPECT_EQ(mgr, evas_object_data_get(nf, "__@WNaviframeInstance"));
	EXPECT_FALSE(elm_naviframe_prev_btn_auto_pushed_get(nf));
	EXPECT_STREQ("WNaviframeController", mgr->getClassName());
	Screen *s = push("S1");
	EXPECT_STREQ("WContentViewController", s->getClassName());
	EXPECT_TRUE(mgr->isTopContent(s));
	EXPECT_EQ(s, mgr->getTopContent());
	// A null item stands for the top one. The cast picks the overload that takes an item over the
	// one that takes a name.
	EXPECT_EQ(s, mgr->getView((Elm_Object_Item *)nullptr));
	EXPECT_EQ(s, mgr->getView("S1"));
	/* The default screen shows the name in the theme's "default-view". */
	Evas_Object *edje = elm_layout_edje_get(s->getEvasObj());
	EXPECT_TRUE(edje_object_part_exists(edje, "rect"));
	EXPECT_STREQ("S1", elm_object_part_text_get(s->getEvasObj(), "name"));
}

TEST_F(Views, FailedCreateAndUnpushedScreensAreRefused)
{
	Screen *refusing = new Screen("R", false);
	// The refusal runs from onCreate's false through push(), which logs it and leaves no item
	// behind.
	EXPECT_FALSE(mgr->push(refusing));
	EXPECT_TRUE(logs.has("* Critical * Failed to create a vc!"));
	EXPECT_TRUE(names().empty());
	logs.clear();
	EXPECT_EQ(nullptr, refusing->getNaviItem());
	EXPECT_EQ(nullptr, refusing->getNaviframeController());
	EXPECT_TRUE(logs.has("naviItem does not exist!"));
	EXPECT_TRUE(logs.has("naviframe does not exist!"));
	// popOut() looks for the view's object first; the loose screen below has one and so reaches
	// the next check, the missing naviframe.
	EXPECT_FALSE(refusing->popOut());
	EXPECT_TRUE(logs.has("Not created view! No Evas Object!"));
	/* Title buttons need an item. */
	EXPECT_FALSE(refusing->addViewButton(1, nullptr, nullptr, nullptr));
	EXPECT_FALSE(refusing->setTitleVisible(false));
	EXPECT_TRUE(logs.has("* Critical * naviItem is null"));
	// A refused screen was not taken over by the manager, so the test has to end it.
	refusing->destroy();

	Screen *loose = new Screen("L");
	// Created straight in the window's layout: it has an object but was never pushed.
	ASSERT_TRUE(loose->create(window->getBaseLayoutEvasObj(), nullptr));
	EXPECT_FALSE(loose->popOut());
	EXPECT_TRUE(logs.has("Not pushed to naviframe!"));
	loose->destroy();
}

TEST_F(Views, DelegatesAndOwnItems)
{
	/* A pushed delegate replaces onPushed. */
	Screen *a = new Screen("A");
	Elm_Object_Item *seen = nullptr;
	// Set before the push, because the delegate is called during it: seen is compared without
	// running the loop.
	a->setOnPushed([&](Elm_Object_Item *it) { seen = it; });
	ASSERT_TRUE(mgr->push(a));
	EXPECT_EQ(a->getNaviItem(), seen);
	/* A screen pushing its own item still gets the rest and the pop
	 * callback. */
	Screen *b = new Screen("B");
	b->ownStyle = "empty";
	// Drops A's entries, so that the journal below holds B's push alone.
	g_journal.clear();
	ASSERT_TRUE(mgr->push(b));
	settle();
	EXPECT_EQ((std::vector<std::string>{"B.onCreate", "B.onPushToNaviframe", "B.onNaviframeAttached", "B.onPushed"}),
		  g_journal);
	EXPECT_EQ(b->ownItem, b->getNaviItem());
	g_journal.clear();
	EXPECT_TRUE(b->popOut());
	// A becomes top as soon as the pop starts, while B is destroyed after its item has finished
	// leaving; hence A's hook between B's two.
	EXPECT_TRUE(journalBecomes({"B.onPop", "A.onBecomeTop", "B.onDestroy"})) << testing::PrintToString(g_journal);

	/* A last-item delegate that leaves the flag set lets the bottom go. */
	int asked = 0;
	// The delegate gets a pointer to the flag and does not touch it. The counter shows that it is
	// asked once, for A as the last item.
	mgr->setOnLastItemPop([&](bool *) { asked++; });
	g_journal.clear();
	EXPECT_TRUE(a->popOut());
	EXPECT_TRUE(journalBecomes({"A.onPop", "A.onDestroy"})) << testing::PrintToString(g_journal);
	EXPECT_EQ(1, asked);
	EXPECT_TRUE(names().empty());
}

TEST_F(Views, ManagerLookupsAndStyles)
{
	// The style counts for items pushed from now on, so a and b get it. The null further down ends
	// it, and c no longer has it.
	mgr->setNaviItemStyle("empty");
	Screen *a = push("a");
	push("b");
	EXPECT_STREQ("empty", elm_naviframe_item_style_get(a->getNaviItem()));
	mgr->setNaviItemStyle(nullptr);
	Screen *c = push("c");
	EXPECT_STRNE("empty", elm_naviframe_item_style_get(c->getNaviItem()));

	EXPECT_EQ(a->getNaviItem(), mgr->getPrevItem("b"));
	// "a" is at the bottom and has nothing below it; an unknown name gives null as well.
	EXPECT_EQ(nullptr, mgr->getPrevItem("a"));
	EXPECT_EQ(nullptr, mgr->getPrevItem("zzz"));
	EXPECT_EQ(nullptr, mgr->getView("zzz"));
	/* The item below the top, and an item from another naviframe. */
	EXPECT_EQ(mgr->getPrevItem(c->getNaviItem()), mgr->getPrevItem((Elm_Object_Item *)nullptr));
	Evas_Object *other = elm_naviframe_add(window->getBaseLayoutEvasObj());
	Elm_Object_Item *stranger = elm_naviframe_item_push(other, "x", nullptr, nullptr, nullptr, nullptr);
	// The item has to belong to this manager's naviframe, otherwise there is no previous item to
	// find.
	EXPECT_EQ(nullptr, mgr->getPrevItem(stranger));
	evas_object_del(other);

	/* Insert after top: the new item is on top at once. */
	mgr->insertAfterTop = true;
	Screen *d = new Screen("d");
	ASSERT_TRUE(mgr->push(d));
	mgr->insertAfterTop = false;
	EXPECT_EQ(d->getNaviItem(), elm_naviframe_top_item_get(nf));
	settle();
	EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), names());

	/* popToFirst: plain deletions, top down. */
	g_journal.clear();
	EXPECT_TRUE(mgr->popToFirst());
	// No onPop and no onBecomeTop appear, unlike with popOut(). The journal is complete without
	// running the loop, so the deletions happen inside the call.
	EXPECT_EQ((std::vector<std::string>{"d.onDestroy", "c.onDestroy", "b.onDestroy"}), g_journal);
	EXPECT_EQ((std::vector<std::string>{"a"}), names());
}

TEST_F(Views, TitleButtonsGoToTheirParts)
{
	// Kinds 2 and 4 share the left part, 3 and 5 the right one. Each round deletes its button
	// before the next kind is added, so the parts are free again.
	struct Case {
		int kind;
		const char *style;
		const char *part;
	};
	const Case cases[] = {
		{1, "naviframe/more/default", "toolbar_more_btn"},
		{2, "naviframe/title_cancel", "title_left_btn"},
		{3, "naviframe/title_done", "title_right_btn"},
		{4, "naviframe/title_left", "title_left_btn"},
		{5, "naviframe/title_right", "title_right_btn"},
		{6, "naviframe/back_btn/default", "elm.swallow.prev_btn"},
	};
	Screen *s = push("s");
	Elm_Object_Item *it = s->getNaviItem();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.kind);
		ASSERT_TRUE(s->addViewButton(c.kind, c.kind == 2 ? nullptr : "IDS_X", nullptr, nullptr));
		Evas_Object *btn = elm_object_item_part_content_get(it, c.part);
		ASSERT_NE(nullptr, btn);
		EXPECT_STREQ(c.style, elm_object_style_get(btn));
		// EXPECT_STREQ takes null and matches it with null alone, so the cancel button, added
		// without a text, must have none.
		EXPECT_STREQ(c.kind == 2 ? nullptr : "IDS_X", elm_object_text_get(btn));
		EXPECT_TRUE(s->disableViewButton(c.kind, true));
		EXPECT_TRUE(elm_object_disabled_get(btn));
		EXPECT_TRUE(s->delViewButton(c.kind));
		EXPECT_EQ(nullptr, elm_object_item_part_content_get(it, c.part));
	}
	logs.clear();
	// The loop has deleted both buttons, so each of these two calls logs one line, which makes the
	// count of 2.
	EXPECT_FALSE(s->disableViewButton(3, true));
	EXPECT_FALSE(s->delViewButton(6));
	EXPECT_EQ(2, logs.count("* Critical * button is null"));
	EXPECT_TRUE(s->setTitleVisible(false));
	EXPECT_FALSE(elm_naviframe_item_title_enabled_get(it));
}

TEST_F(Views, ControlsInParts)
{
	static const char *const kPart = "rect";
	Screen *s = push("s");
	Evas_Object *layout = s->getEvasObj();
	// Drops the hooks of the screen's own push, leaving the controls' entries.
	g_journal.clear();
	EXPECT_TRUE(s->attach(layout, kPart, new Control("one")));
	/* The part's earlier control ends before the next is created. */
	EXPECT_TRUE(s->attach(layout, kPart, new Control("two")));
	EXPECT_EQ((std::vector<std::string>{"one.create", "one.destroy", "two.create"}), g_journal);
	EXPECT_NE(nullptr, elm_object_part_content_get(layout, kPart));
	// Emptying a part that never held a control counts as success; a null layout, below, does not.
	EXPECT_TRUE(s->distach(layout, "never"));
	EXPECT_TRUE(s->distach(layout, kPart));
	EXPECT_EQ("two.destroy", g_journal.back());
	EXPECT_EQ(nullptr, elm_object_part_content_get(layout, kPart));
	EXPECT_FALSE(s->attach(nullptr, kPart, nullptr));
	EXPECT_TRUE(logs.has("INVALID PARM RETURN FALSE"));
	EXPECT_FALSE(s->distach(nullptr, kPart));
	EXPECT_FALSE(s->update(nullptr, kPart));
	EXPECT_TRUE(s->update(layout, nullptr));
	View::destroyControl(nullptr);
	EXPECT_TRUE(logs.has("* Critical * pControl is NULL!"));
}

/* The error line goes to stderr too, for the death matcher to read. */
void logToStderr(int, const char *, const char *msg, void *) { fprintf(stderr, "%s\n", msg); }

TEST_F(Views, PushOnAControllerWithoutNaviframeAborts)
{
	::testing::FLAGS_gtest_death_test_style = "threadsafe";
	// Each EXPECT_DEATH runs this in a child process, so the log hook and the abort stay out of
	// the test process.
	auto pushWithoutNaviframe = [] {
		tnhost_dlog_set_hook(logToStderr, nullptr);
		/* never created: it has no naviframe */
		WNaviframeController *bare = new WNaviframeController();
		bare->push(new Screen("orphan"));
	};
	// The pattern is a regular expression, so stars and brackets are escaped. The first check
	// reads the logged line, the second the assertion's own message.
	EXPECT_DEATH(pushWithoutNaviframe(), "\\* Critical \\* WASSERT! getEvasObj\\(\\) != nullptr");
	EXPECT_DEATH(pushWithoutNaviframe(), "Assertion `\\(getEvasObj\\(\\) != nullptr\\)' failed");
}

TEST_F(Views, ScreenNotOnTopCannotPopItselfOut)
{
	Screen *a = push("a");
	push("b");
	// With b above it, a is not the top item and its popOut() aborts. That happens in the child
	// process; the stack here keeps both screens.
	EXPECT_DEATH(a->popOut(), "popOut: Assertion `\\(0\\)' failed");
}

} // namespace
