/* View, window and pop-up controllers inside this test process, on
 * Elementary's buffer engine: a real window with the framework's theme. */
#include <WApp.h>
#include <WMenuPopupControllerImpl.h>
#include <WPopupController.h>
#include <WViewController.h>
#include <WWindowController.h>

#include <Elementary.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "test_root.h"

#ifndef UIF_THEME_EDJ
#error "UIF_THEME_EDJ names the built framework theme"
#endif

using namespace app_assist;

namespace {

// Given to TestRoot and used again in the path where SetUp() puts the theme; the two uses must
// agree.
const char *kApp = "tn.test.uif-unit";

/* Records the hooks of a controller as "<name>.<hook>" in a journal. */
template <class Base>
class Recording : public Base {
public:
	// The trailing arguments go to Base: Recorded passes none, RecordedPopup passes a title and a
	// null text.
	template <class... Args>
	Recording(const char *n, std::vector<std::string> *j, bool accept, Args... args)
		: Base(args...), name(n), journal(j), accept(accept)
	{
	}
	std::string name;
	// Not owned. onDestroy() still writes to it, so the vector has to outlive the controller.
	std::vector<std::string> *journal;
	bool accept;

protected:
	// Returning false makes create() stop here, before onCreateView() is reached; the tests use
	// accept to play a controller that refuses.
	bool onCreate(void *) override
	{
		journal->push_back(name + ".onCreate");
		return accept;
	}
	void onCreated() override { journal->push_back(name + ".onCreated"); }
	void onDestroy() override { journal->push_back(name + ".onDestroy"); }
};

// A view controller whose view is an empty box. With makeView set to false before create(),
// onCreate() still agrees but no view comes out, which is the second way for create() to fail.
class Recorded : public Recording<WViewController> {
public:
	Recorded(const char *n, std::vector<std::string> *j, bool accept = true) : Recording(n, j, accept) {}
	bool makeView = true;

protected:
	// param is read as a C string, so a test must pass either null or a terminated string.
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override
	{
		journal->push_back(name + ".onCreateView");
		if (param)
			journal->push_back(name + ".param=" + static_cast<const char *>(param));
		if (!makeView)
			return nullptr;
		Evas_Object *box = elm_box_add(parent);
		evas_object_show(box);
		return box;
	}
};

// A pop-up titled with its own journal name and without text. It adds a journal entry for
// onCreateView() and leaves the building to WPopupController, so the building of one pop-up can be
// ordered against the end of another.
class RecordedPopup : public Recording<WPopupController> {
public:
	RecordedPopup(const char *n, std::vector<std::string> *j, bool accept = true)
		: Recording(n, j, accept, n, static_cast<const char *>(nullptr))
	{
	}

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override
	{
		journal->push_back(name + ".onCreateView");
		return WPopupController::onCreateView(parent, param);
	}
};

class RecordedWindow : public WWindowController {
public:
	RecordedWindow(std::vector<std::string> *j) : WWindowController("unit", ELM_WIN_BASIC), journal(j) {}
	std::vector<std::string> *journal;

protected:
	void onDestroy() override { journal->push_back("window.onDestroy"); }
};

// Gives each test a created window with the theme in place. Controllers are made with new and are
// deleted by destroy() or together with their widget, so tests keep weak handles to learn whether
// one has ended, and must not use the raw pointer after that.
class Controllers : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The theme file must be in the package's directory before window->create() below, which
		// builds the base layout from it.
		std::string res = root.file("pkg/") + kApp + "/res/edje";
		ASSERT_EQ(0, system(("mkdir -p '" + res + "' && cp '" UIF_THEME_EDJ "' '" + res + "/'").c_str()));
		elm_init(0, nullptr);
		window = new RecordedWindow(&journal);
		ASSERT_TRUE(window->create());
		evas_object_resize(window->getEvasObj(), 360, 360);
		// Taken while the window surely exists; TearDown() relies on it, because the raw pointer
		// does not show whether a test has already ended the window.
		windowRef = window->getWeakPtr();
	}
	void TearDown() override
	{
		// Some tests end the window themselves, by destroy() or by deleting its widget. The
		// pointer then dangles, and a second destroy() would act on a deleted object. A window
		// still alive has to go before elm_shutdown().
		if (!windowRef.expired())
			window->destroy();
		elm_shutdown();
	}
	Evas_Object *baseLayout() { return window->getBaseLayoutEvasObj(); }
	/* Attaches a recorded pop-up to vc; its weak handle. */
	std::weak_ptr<WViewController> popup(WViewController *vc, const char *name, bool deferred = false,
					     bool accept = true)
	{
		RecordedPopup *p = new RecordedPopup(name, &journal, accept);
		// Taken before attachPopup(), which destroys a pop-up that fails to create; asking p for
		// its handle afterwards could touch a deleted object.
		std::weak_ptr<WViewController> ref = p->getWeakPtr();
		vc->attachPopup(p, deferred);
		return ref;
	}
	/* The base view "M" that pop-ups are attached to. */
	Recorded *mainView()
	{
		Recorded *vc = new Recorded("M", &journal);
		// EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
		// in a function that returns a pointer.
		EXPECT_TRUE(window->attachBaseViewController(vc));
		return vc;
	}
	bool has(const std::string &entry)
	{
		for (const std::string &e : journal)
			if (e == entry)
				return true;
		return false;
	}
	// Gives the position of the first equal entry, or -1 if there is none; later repeats are not
	// seen.
	int indexOf(const std::string &entry)
	{
		for (size_t i = 0; i < journal.size(); i++)
			if (journal[i] == entry)
				return (int)i;
		return -1;
	}

	tntest::TestRoot root{kApp};
	// Hooked when the fixture is built, so lines logged during SetUp() are captured as well.
	LogCapture logs;
	std::vector<std::string> journal;
	RecordedWindow *window = nullptr;
	std::weak_ptr<WWindowController> windowRef;
};

TEST_F(Controllers, WindowCarriesItsKeysAndTheThemedBaseLayout)
{
	Evas_Object *win = window->getEvasObj();
	EXPECT_STREQ("elm_win", evas_object_type_get(win));
	// The window and its base layout both carry the address of the window controller, each under
	// its own key.
	EXPECT_EQ(window, evas_object_data_get(win, "__@WWindowInstance"));
	EXPECT_EQ(window, evas_object_data_get(baseLayout(), "__@WBaselayoutTag"));
	EXPECT_STREQ("elm_conformant", evas_object_type_get(window->getConformantEvasObj()));
	/* Our theme's group was found: its swallow exists. */
	Evas_Object *edje = elm_layout_edje_get(baseLayout());
	EXPECT_TRUE(edje_object_part_exists(edje, "elm.swallow.content"));
	EXPECT_TRUE(edje_object_part_exists(edje, "bg"));
	EXPECT_STREQ("WWindowController", window->getClassName());
	/* A second create makes no second window. */
	EXPECT_TRUE(window->create());
	EXPECT_EQ(win, window->getEvasObj());
}

TEST_F(Controllers, CreateRunsTheHooksInOrderOnce)
{
	Recorded *vc = new Recorded("A", &journal);
	vc->setName("view-a");
	char param[] = "p";
	// The parameter travels through the attach call to onCreateView(), which puts it in the
	// journal as "A.param=p", between the building of the view and onCreated().
	ASSERT_TRUE(window->attachBaseViewController(vc, param));
	EXPECT_EQ((std::vector<std::string>{"A.onCreate", "A.onCreateView", "A.param=p", "A.onCreated"}), journal);
	Evas_Object *view = vc->getEvasObj();
	ASSERT_NE(nullptr, view);
	EXPECT_EQ(vc, WViewController::getInstanceFromEvasObj(view));
	EXPECT_STREQ("view-a", evas_object_name_get(view));
	EXPECT_EQ(window, vc->getWindowController());
	EXPECT_EQ(window->getEvasObj(), vc->getWindowEvasObj());
	EXPECT_EQ(baseLayout(), vc->getWindowBaseLayoutEvasObj());
	EXPECT_EQ(view, elm_object_part_content_get(baseLayout(), "elm.swallow.content"));
	EXPECT_EQ(vc, window->getBaseViewController());
	EXPECT_STREQ("WViewController", vc->getClassName());

	/* Created already: true, nothing built. */
	journal.clear();
	EXPECT_TRUE(vc->create(baseLayout(), nullptr));
	EXPECT_TRUE(journal.empty());
	EXPECT_EQ(view, vc->getEvasObj());

	/* A name set now is kept but not given to the existing view. */
	vc->setName("later");
	EXPECT_STREQ("later", vc->getName());
	EXPECT_STREQ("view-a", evas_object_name_get(view));
	// Null clears the kept name. A window controller differs: constructing one with a null name
	// aborts.
	vc->setName(nullptr);
	EXPECT_EQ(nullptr, vc->getName());
}

// A create() that fails leaves the controller with its caller, who may destroy it or try again.
// attachPopup() behaves otherwise and destroys a pop-up that fails.
TEST_F(Controllers, RefusedOrViewlessCreateLeavesItReusable)
{
	Recorded *refusing = new Recorded("R", &journal, false);
	EXPECT_FALSE(refusing->create(baseLayout(), nullptr));
	EXPECT_EQ((std::vector<std::string>{"R.onCreate"}), journal);
	EXPECT_EQ(nullptr, refusing->getEvasObj());
	// Asked while there is no view, both window getters return null and log a critical line
	// instead of aborting.
	EXPECT_EQ(nullptr, refusing->getWindowEvasObj());
	EXPECT_TRUE(logs.has("* Critical * Fail to get window evas object!"));
	EXPECT_EQ(nullptr, refusing->getWindowBaseLayoutEvasObj());
	EXPECT_TRUE(logs.has("* Critical * Fail to get base layout!"));
	/* Never created: destroy runs onDestroy and deletes it. */
	std::weak_ptr<WViewController> ref = refusing->getWeakPtr();
	refusing->destroy();
	EXPECT_TRUE(ref.expired());
	EXPECT_TRUE(has("R.onDestroy"));

	journal.clear();
	Recorded *viewless = new Recorded("V", &journal);
	viewless->makeView = false;
	EXPECT_FALSE(viewless->create(baseLayout(), nullptr));
	EXPECT_TRUE(logs.has("* Critical * No view object created!"));
	EXPECT_FALSE(has("V.onCreated"));
	/* A delegate now gives the view: the same controller creates. */
	viewless->setOnCreateView([](Evas_Object *parent, void *) { return elm_label_add(parent); });
	// Now the delegate makes the view, so "V.onCreateView" stays at the one entry left by the
	// failed attempt; a count of 2 would mean that the override had run again.
	EXPECT_TRUE(viewless->create(baseLayout(), nullptr));
	EXPECT_STREQ("elm_label", evas_object_type_get(viewless->getEvasObj()));
	EXPECT_TRUE(has("V.onCreated"));
	/* The delegate replaced onCreateView. */
	EXPECT_EQ(1, (int)std::count(journal.begin(), journal.end(), "V.onCreateView"));
	viewless->destroy();
}

TEST_F(Controllers, ViewDeletedFromOutsideEndsTheControllerOnce)
{
	// A parent of its own for the view, so that it can be deleted while the window stays alive.
	Evas_Object *box = elm_box_add(baseLayout());
	Recorded *vc = new Recorded("D", &journal);
	ASSERT_TRUE(vc->create(box, nullptr));
	std::weak_ptr<WViewController> ref = vc->getWeakPtr();
	ASSERT_FALSE(ref.expired());
	/* The parent widget goes, and the view with it. */
	evas_object_del(box);
	// vc is deleted by now, so only the weak handle and the journal can tell what happened.
	EXPECT_TRUE(ref.expired());
	EXPECT_EQ(1, (int)std::count(journal.begin(), journal.end(), "D.onDestroy"));
}

/* A death test's child that starts a lasting daemon before it dies (as
 * EFL starts efreetd from the first program that needs it): the parent has
 * its verdict without waiting for the daemon, which still runs after. */
TEST(DeathTests, EndWhileADaemonTheirChildStartedLivesOn)
{
	::testing::FLAGS_gtest_death_test_style = "threadsafe";
	// Named after the outer test process: the death test's child finds that pid with getppid(),
	// the test itself with getpid(), so both arrive at the same file.
	auto pid_file = [](pid_t test) { return "/tmp/tn-death-daemon-" + std::to_string(test); };
	EXPECT_DEATH(
		{
			std::string file = pid_file(getppid());
			pid_t child = fork();
			if (child == 0) {
				// The second fork lets the middle process exit at once and be waited for, while
				// the grandchild lives on without a parent that waits for it.
				if (fork() == 0) {
					setsid();
					FILE *f = fopen(file.c_str(), "w");
					if (f) {
						fprintf(f, "%d\n", (int)getpid());
						fclose(f);
					}
					// exec keeps the pid, so the number written above is also that of sleep.
					// Inherited descriptors stay open in it unless marked close-on-exec, which is
					// how a lasting daemon could hold up a parent that reads a pipe to its end.
					execl("/bin/sleep", "sleep", "60", (char *)NULL);
					_exit(127);
				}
				_exit(0);
			}
			waitpid(child, NULL, 0);
			abort();
		},
		"");
	std::string file = pid_file(getpid());
	int daemon = atoi(tntest::read_file(file).c_str());
	unlink(file.c_str());
	// Has to hold before the kill() at the end: a pid of 0 there would signal the test's own
	// process group.
	ASSERT_GT(daemon, 0) << "the daemon wrote no pid to " << file;
	/* Still running (not a zombie an init that does not reap leaves). */
	std::string stat = tntest::read_file("/proc/" + std::to_string(daemon) + "/stat");
	// The state letter follows the command name, which stands in parentheses and may itself
	// contain spaces or parentheses, hence the search from the end. In "123 (sleep) S 1" the last
	// ')' is at 10 and the state at 12.
	size_t paren = stat.rfind(')');
	ASSERT_NE(std::string::npos, paren) << "the death test waited for the daemon to end";
	// A daemon that has ended shows in one of two ways: no stat text if it was reaped, caught
	// above, or state Z if it was not.
	EXPECT_NE("Z", stat.substr(paren + 2, 1)) << "the death test waited for the daemon to end: " << stat;
	// Ends the sleep now instead of leaving it behind for the rest of its 60 seconds.
	kill(daemon, SIGKILL);
}

TEST_F(Controllers, NoWindowControllerAboveTheViewAborts)
{
	::testing::FLAGS_gtest_death_test_style = "threadsafe";
	// The stray window comes straight from elm_win_add(), so no WWindowController stands above the
	// view and create() hits its assertion. The block runs in a child process, so the fixture's
	// window in this process is not affected.
	EXPECT_DEATH(
		{
			Evas_Object *stray = elm_win_add(nullptr, "stray", ELM_WIN_BASIC);
			Recorded *vc = new Recorded("S", &journal);
			vc->create(stray, nullptr);
		},
		"__pv->__windowController != nullptr");
}

TEST_F(Controllers, SecondBaseViewSecondWindowAndNullNameAbort)
{
	::testing::FLAGS_gtest_death_test_style = "threadsafe";
	ASSERT_TRUE(window->attachBaseViewController(new Recorded("B1", &journal)));
	// In the threadsafe style the child runs the test again from its start, so B1 is attached
	// there too and B2 meets an occupied place. B2 is built only in the child.
	EXPECT_DEATH(window->attachBaseViewController(new Recorded("B2", &journal)), "__pv->__baseViewController == nullptr");
	// The expected text is a regular expression, so the parentheses of the assertion need escaping
	// to be matched literally.
	EXPECT_DEATH(new WWindowController(nullptr, ELM_WIN_BASIC), "\\(name\\)");
	WApp app;
	EXPECT_EQ(nullptr, app.getWindowController());
	ASSERT_TRUE(app.attachWindowController(window));
	EXPECT_EQ(window, app.getWindowController());
	EXPECT_DEATH(app.attachWindowController(new WWindowController("second", ELM_WIN_BASIC)), "__pv->__window == nullptr");
	/* Once the window is gone, the application no longer reaches it. */
	window->destroy();
	EXPECT_EQ(nullptr, app.getWindowController());
}

TEST_F(Controllers, BaseViewDetachAndDestroy)
{
	Recorded *vc = new Recorded("B", &journal);
	ASSERT_TRUE(window->attachBaseViewController(vc));
	// Detaching hands the controller back to the caller, who has to destroy it;
	// destroyBaseViewController(), used further down, empties the place and destroys in one step.
	EXPECT_EQ(vc, window->detachBaseViewController());
	EXPECT_EQ(nullptr, window->getBaseViewController());
	/* Detached, not destroyed; a new one may be attached. */
	EXPECT_FALSE(has("B.onDestroy"));
	vc->destroy();
	Recorded *next = new Recorded("C", &journal);
	next->accept = false;
	// A refused attach leaves the place empty and does not delete the controller, so the test
	// destroys it itself before attaching the third one.
	EXPECT_FALSE(window->attachBaseViewController(next));
	EXPECT_EQ(nullptr, window->getBaseViewController());
	next->destroy();
	Recorded *third = new Recorded("E", &journal);
	ASSERT_TRUE(window->attachBaseViewController(third));
	window->destroyBaseViewController();
	EXPECT_TRUE(has("E.onDestroy"));
	EXPECT_EQ(nullptr, window->getBaseViewController());
	window->destroyBaseViewController(); /* none: nothing */
}

TEST_F(Controllers, WindowDeletedFromOutsideEndsItsControllerAndViews)
{
	Recorded *vc = new Recorded("W", &journal);
	ASSERT_TRUE(window->attachBaseViewController(vc));
	std::weak_ptr<WViewController> viewRef = vc->getWeakPtr();
	evas_object_del(window->getEvasObj());
	// Deleting the widget was enough to end both controllers. TearDown() looks at the same expired
	// handle and so does not destroy the window a second time.
	EXPECT_TRUE(windowRef.expired());
	EXPECT_TRUE(viewRef.expired());
	EXPECT_EQ(1, (int)std::count(journal.begin(), journal.end(), "window.onDestroy"));
	EXPECT_EQ(1, (int)std::count(journal.begin(), journal.end(), "W.onDestroy"));
}

/* ---- pop-ups ------------------------------------------------------------- */

TEST_F(Controllers, ImmediateReplacementCreatesTheNewBeforeTheOldGoes)
{
	Recorded *vc = mainView();
	std::weak_ptr<WViewController> first = popup(vc, "P1");
	// The handle is locked just for the length of the expression: a shared_ptr kept by the test
	// would hold the count above zero, and expired() below could not become true.
	ASSERT_NE(nullptr, first.lock()->getEvasObj());
	/* Created on the window's base layout. */
	EXPECT_EQ(baseLayout(), elm_object_parent_widget_get(first.lock()->getEvasObj()));

	std::weak_ptr<WViewController> second = popup(vc, "P2");
	EXPECT_TRUE(first.expired());
	// The new view is built while the old pop-up is still there. The other order would leave
	// nothing to fall back on if the new one failed to create.
	EXPECT_LT(indexOf("P2.onCreateView"), indexOf("P1.onDestroy"));

	/* The controller's end takes its pop-up along. */
	vc->destroy();
	EXPECT_TRUE(second.expired());
	EXPECT_TRUE(has("P2.onDestroy"));
}

TEST_F(Controllers, DeferredReplacementWaitsForShowFinished)
{
	Recorded *vc = mainView();
	std::weak_ptr<WViewController> first = popup(vc, "P1");
	// Deferred: P2 is created at once, but P1 stays until P2's widget reports "show,finished", so
	// for a time both exist.
	std::weak_ptr<WViewController> second = popup(vc, "P2", true);
	EXPECT_FALSE(first.expired());
	Evas_Object *obj = second.lock()->getEvasObj();
	EXPECT_EQ(second.lock().get(), evas_object_data_get(obj, "newPopup"));
	/* The pop-up widget says it has finished showing. */
	evas_object_smart_callback_call(obj, "show,finished", nullptr);
	// The callback was called by hand and the swap happened inside that call, so no main loop has
	// to run before this check.
	EXPECT_TRUE(first.expired());
	EXPECT_FALSE(second.expired());
	/* It is now the attached one. */
	vc->destroyPopup();
	EXPECT_TRUE(second.expired());
}

TEST_F(Controllers, ControllerEndingBeforeShowFinishedTakesThePendingPopup)
{
	Recorded *vc = mainView();
	// Stays pending because this test never sends "show,finished"; a deferred pop-up waits for it
	// even when there is no older one to replace.
	std::weak_ptr<WViewController> pending = popup(vc, "P", true);
	vc->destroy();
	/* Not attached yet, still not left behind. */
	EXPECT_TRUE(pending.expired());
	EXPECT_TRUE(has("P.onDestroy"));
}

TEST_F(Controllers, PopupThatFailsToCreateIsDestroyedAndTheOldOneStays)
{
	Recorded *vc = mainView();
	std::weak_ptr<WViewController> first = popup(vc, "P1");
	// Each pass attaches a fresh "F" that refuses in onCreate(), first immediately and then
	// deferred. It is gone when attachPopup() returns, and P1 must survive both passes, which
	// gives the two "F.onDestroy" entries counted below.
	for (bool deferred : {false, true}) {
		EXPECT_TRUE(popup(vc, "F", deferred, false).expired());
		EXPECT_FALSE(first.expired());
	}
	EXPECT_EQ(2, (int)std::count(journal.begin(), journal.end(), "F.onDestroy"));
}

TEST_F(Controllers, PopupWithoutBaseLayoutFallsBackToTheWindow)
{
	Recorded *vc = new Recorded("M", &journal);
	/* Created straight in the window, outside the base layout. */
	ASSERT_TRUE(vc->create(window->getEvasObj(), nullptr));
	RecordedPopup *p = new RecordedPopup("P", &journal);
	// Pop-ups are normally created on the base layout. M's view lies outside it, so the call logs
	// the critical line and takes the window as parent; the missing layout does not make the
	// attach fail.
	vc->attachPopup(p);
	EXPECT_TRUE(logs.has("* Critical * Cannot find parent View!"));
	ASSERT_NE(nullptr, p->getEvasObj());
	EXPECT_EQ(window->getEvasObj(), elm_object_parent_widget_get(p->getEvasObj()));
	vc->destroy();
}

TEST_F(Controllers, PopupButtonsTitleAndHandlers)
{
	Recorded *vc = mainView();

	WPopupController *p = new WPopupController("Title", "Body");
	int created = 0;
	ASSERT_TRUE(p->addButton("One", nullptr, [&](Evas_Object *) { created++; }));
	// The flag says whether the pop-up closes after the click: false leaves it open, although the
	// parameter is called keep here.
	ASSERT_TRUE(p->addButton("Two", [](bool *keep) { *keep = false; }));
	// The handler deletes the controller while the click is still being handled, so whatever runs
	// after the handler must neither use the controller nor destroy it again.
	ASSERT_TRUE(p->addButton("Three", [&](bool *) { p->destroy(); }));
	// Three buttons are the limit; a fourth is refused with false and a log line, and the first
	// three stay as they were.
	EXPECT_FALSE(p->addButton("Four", nullptr));
	EXPECT_TRUE(logs.has("* Critical * Over the max button number! =3"));
	Evas_Object *seenPopup = nullptr;
	// Set before attachPopup(), since the widget is created during that call and the callback
	// would otherwise come too late.
	p->setOnPopupCreated([&](Evas_Object *obj) { seenPopup = obj; });
	vc->attachPopup(p);
	Evas_Object *popup = p->getEvasObj();
	ASSERT_NE(nullptr, popup);
	EXPECT_EQ(popup, seenPopup);
	// Counted by the callback given with "One": it ran once while the pop-up was being built.
	EXPECT_EQ(1, created);
	EXPECT_STREQ("Title", elm_object_part_text_get(popup, "title,text"));
	EXPECT_STREQ("Body", elm_object_text_get(popup));
	// Buttons fill the parts in the order they were added, so "One" is expected in button1 and
	// "Three" in button3.
	const char *texts[] = {"One", "Two", "Three"};
	const char *parts[] = {"button1", "button2", "button3"};
	Evas_Object *buttons[3];
	for (int i = 0; i < 3; i++) {
		buttons[i] = elm_object_part_content_get(popup, parts[i]);
		ASSERT_NE(nullptr, buttons[i]) << parts[i];
		EXPECT_STREQ(texts[i], elm_object_text_get(buttons[i]));
		EXPECT_STREQ("popup/circle", elm_object_style_get(buttons[i]));
	}
	std::weak_ptr<WViewController> ref = p->getWeakPtr();
	/* "Two" keeps it open; "Three" destroys it itself, once. */
	evas_object_smart_callback_call(buttons[1], "clicked", nullptr);
	EXPECT_FALSE(ref.expired());
	evas_object_smart_callback_call(buttons[2], "clicked", nullptr);
	EXPECT_TRUE(ref.expired());

	/* A button without a handler closes it. */
	WPopupController *q = new WPopupController(nullptr, "Q");
	q->addButton("Bye", nullptr);
	vc->attachPopup(q);
	std::weak_ptr<WViewController> qref = q->getWeakPtr();
	evas_object_smart_callback_call(elm_object_part_content_get(q->getEvasObj(), "button1"), "clicked", nullptr);
	EXPECT_TRUE(qref.expired());
}

TEST_F(Controllers, PopupContentPrecedence)
{
	Recorded *vc = mainView();

	/* Text and creator both set: the text wins. */
	WPopupController *a = new WPopupController();
	// Shared by the first two cases: it must still be false after a is attached and become true
	// with b.
	bool creatorCalled = false;
	a->setContent([&](Evas_Object *popup) {
		creatorCalled = true;
		return elm_label_add(popup);
	});
	a->setContent("Words");
	vc->attachPopup(a);
	EXPECT_FALSE(creatorCalled);
	EXPECT_STREQ("Words", elm_object_text_get(a->getEvasObj()));

	/* A creator set after a content controller destroys that controller. */
	WPopupController *b = new WPopupController();
	Recorded *content = new Recorded("C", &journal);
	std::weak_ptr<WViewController> contentRef = content->getWeakPtr();
	b->setContent(content);
	b->setContent([&](Evas_Object *popup) {
		creatorCalled = true;
		Evas_Object *l = elm_label_add(popup);
		elm_object_text_set(l, "Made");
		return l;
	});
	// Checked before b is attached: the replaced controller is destroyed by setContent() itself,
	// even though it never had a view.
	EXPECT_TRUE(contentRef.expired());
	vc->attachPopup(b);
	EXPECT_TRUE(creatorCalled);
	EXPECT_STREQ("Made", elm_object_text_get(elm_object_content_get(b->getEvasObj())));

	/* A content controller is created inside the pop-up and dies with it. */
	WPopupController *c = new WPopupController();
	Recorded *inner = new Recorded("I", &journal);
	std::weak_ptr<WViewController> innerRef = inner->getWeakPtr();
	c->setContent(inner);
	vc->attachPopup(c);
	ASSERT_NE(nullptr, inner->getEvasObj());
	// The inner controller's view is the pop-up's content itself, with no widget in between.
	EXPECT_EQ(inner->getEvasObj(), elm_object_content_get(c->getEvasObj()));
	vc->destroyPopup();
	EXPECT_TRUE(innerRef.expired());

	/* A content controller replaced by another is destroyed. */
	WPopupController *d = new WPopupController();
	Recorded *x = new Recorded("X", &journal), *y = new Recorded("Y", &journal);
	std::weak_ptr<WViewController> xRef = x->getWeakPtr();
	d->setContent(x);
	d->setContent(y);
	EXPECT_TRUE(xRef.expired());
	// d was never attached to a view controller, so nothing else would end it.
	d->destroy();
}

TEST_F(Controllers, MoreMenuNeedsAWindowAndSitsAtTheBottomCentre)
{
	// createMenu() is what gives the menu its window; without it showMenu() logs and returns false
	// instead of aborting.
	WMenuPopupControllerImpl orphan;
	EXPECT_FALSE(orphan.showMenu());
	EXPECT_TRUE(logs.has("* Critical * Call createMenu first!"));

	// Starts at a value that neither entry writes, so a call that never came and a call to the
	// wrong entry can both be told from Beta's 1.
	int chosen = -1;
	{
		// Lives in a block of its own so that its destructor runs while the menu shown last is
		// still open.
		WMenuPopupControllerImpl menu;
		menu.createMenu(window->getEvasObj(), window->getEvasObj());
		menu.appendItem("Alpha", [&] { chosen = 0; });
		menu.appendItem("Beta", [&] { chosen = 1; });
		ASSERT_TRUE(menu.showMenu());
		Evas_Object *ctx = menu.getMenuEvasObj();
		ASSERT_NE(nullptr, ctx);
		EXPECT_STREQ("more/default", elm_object_style_get(ctx));
		EXPECT_TRUE(elm_ctxpopup_auto_hide_disabled_get(ctx));
		Elm_Ctxpopup_Direction d[4];
		elm_ctxpopup_direction_priority_get(ctx, &d[0], &d[1], &d[2], &d[3]);
		// Down is tried first, then up; the two remaining directions are not checked.
		EXPECT_EQ(ELM_CTXPOPUP_DIRECTION_DOWN, d[0]);
		EXPECT_EQ(ELM_CTXPOPUP_DIRECTION_UP, d[1]);
		int w = 0, h = 0;
		elm_win_screen_size_get(window->getEvasObj(), nullptr, nullptr, &w, &h);
		int x = 0, y = 0;
		evas_object_geometry_get(ctx, &x, &y, nullptr, nullptr);
		// The anchor is the middle of the screen's bottom edge: on a screen of 360 by 360 that is
		// x 180 and y 360.
		EXPECT_EQ(w / 2, x);
		EXPECT_EQ(h, y);

		/* Choosing an entry runs its function and deletes the menu. */
		menu.__onItemSelected(1);
		// Entries are numbered from 0 in the order they were appended, so 1 is "Beta".
		EXPECT_EQ(1, chosen);
		// The widget is gone, but the menu object keeps its set-up: showMenu() works again below
		// without another createMenu().
		EXPECT_EQ(nullptr, menu.getMenuEvasObj());
		/* Nothing open any more: the pause step does nothing. */
		WMenuPopupControllerImpl::destroyOpenedMenu();

		/* Shown again, then dismissed: deleted, and forgotten. */
		ASSERT_TRUE(menu.showMenu());
		evas_object_smart_callback_call(menu.getMenuEvasObj(), "dismissed", nullptr);
		EXPECT_EQ(nullptr, menu.getMenuEvasObj());
		WMenuPopupControllerImpl::destroyOpenedMenu();

		ASSERT_TRUE(menu.showMenu());
	}
	/* The menu object went with its open menu: nothing left to delete. */
	WMenuPopupControllerImpl::destroyOpenedMenu();
}

} // namespace
