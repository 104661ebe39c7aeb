/* UI timers on the real main loop; owner objects live on a buffer canvas. */
#include <WUiTimer.h>

#include <Elementary.h>
#include <gtest/gtest.h>

#include <thread>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "log_capture.h"
#include "test_root.h"

using app_assist::WUiTimer;
using app_assist::WUiTimerWeakPtr;

namespace {

// Fixture that gives each test its own Elementary window on which timers can be tied to owner
// objects. Tests add a timer, idler, animator or job through WUiTimer, then turn the main loop
// with run_until or run_for, since callbacks fire only while it turns. Lambdas capture test locals
// by reference, so whatever a test adds must have ended before its body returns.
class UiTimer : public ::testing::Test {
protected:
	void SetUp() override
	{
		elm_init(0, nullptr);
		win = elm_win_add(nullptr, "timer-test", ELM_WIN_BASIC);
		ASSERT_NE(nullptr, win);
	}
	void TearDown() override
	{
		// The window goes while Elementary is still up, and takes its canvas with any owner a test
		// left on it.
		evas_object_del(win);
		elm_shutdown();
	}
	Evas_Object *newOwner() { return evas_object_rectangle_add(evas_object_evas_get(win)); }

	// Members are destroyed in reverse order after TearDown, so logs ends before root.
	tntest::TestRoot root;
	LogCapture logs;
	Evas_Object *win = nullptr;
};

TEST_F(UiTimer, FalseEndsTheTimerAndExpiresTheHandle)
{
	int runs = 0;
	WUiTimerWeakPtr h = WUiTimer::addTimer(0.01, [&](void *) -> Eina_Bool {
		runs++;
		return EINA_FALSE;
	}, nullptr);
	ASSERT_FALSE(h.expired());
	EXPECT_NE(nullptr, WUiTimer::getTimerHandle(h));
	ASSERT_TRUE(tntest::run_until([&] { return h.expired(); }, 15000));
	// 50 ms is five periods of 0.01 s, so a timer that wrongly repeated would raise runs above 1.
	tntest::run_for(50);
	EXPECT_EQ(1, runs);
	EXPECT_EQ(nullptr, WUiTimer::getTimerHandle(h));
	/* destroy on an expired handle: nothing, and the handle is empty. */
	WUiTimer::destroy(h);
	EXPECT_TRUE(h.expired());
}

TEST_F(UiTimer, TrueKeepsFiringUntilDestroyed)
{
	int runs = 0;
	int *seen = nullptr;
	int data = 42;
	WUiTimerWeakPtr h = WUiTimer::addTimer(0.005, [&](void *d) -> Eina_Bool {
		seen = static_cast<int *>(d);
		runs++;
		return EINA_TRUE;
	}, &data);
	ASSERT_TRUE(tntest::run_until([&] { return runs >= 3; }, 15000));
	EXPECT_EQ(&data, seen);
	EXPECT_FALSE(h.expired());
	WUiTimer::destroy(h);
	EXPECT_TRUE(h.expired());
	// The count may already be past 3 here, so the check compares with a snapshot. The 50 ms that
	// follow would fit ten more 5 ms periods.
	int at_destroy = runs;
	tntest::run_for(50);
	EXPECT_EQ(at_destroy, runs);
}

TEST_F(UiTimer, CallbackDestroyingItsOwnTimerFreesItOnce)
{
	/* Both results: the framework must ignore either once the timer is gone. */
	for (Eina_Bool result : {EINA_TRUE, EINA_FALSE}) {
		int runs = 0;
		// Declared before the call that fills it, so that the lambda can capture it; the callback
		// cannot run before the main loop turns, when h is already set.
		WUiTimerWeakPtr h;
		h = WUiTimer::addTimer(0.005, [&](void *) -> Eina_Bool {
			runs++;
			// Destroying through a copy means h expires because the timer itself is gone, not
			// because destroy emptied the handle it was given.
			WUiTimerWeakPtr self = h;
			WUiTimer::destroy(self);
			return result;
		}, nullptr);
		ASSERT_TRUE(tntest::run_until([&] { return h.expired(); }, 15000));
		tntest::run_for(30);
		EXPECT_EQ(1, runs);
	}
	/* The same for an idler and a job. */
	int idles = 0;
	WUiTimerWeakPtr idler;
	idler = WUiTimer::addIdler([&](void *) -> Eina_Bool {
		idles++;
		// Here the captured handle itself is passed, so destroy works on the same variable the
		// test watches.
		WUiTimer::destroy(idler);
		return EINA_TRUE;
	}, nullptr);
	int jobs = 0;
	WUiTimerWeakPtr job;
	job = WUiTimer::addJob([&](void *) {
		jobs++;
		WUiTimer::destroy(job);
	}, nullptr);
	ASSERT_TRUE(tntest::run_until([&] { return idler.expired() && job.expired(); }, 15000));
	tntest::run_for(30);
	EXPECT_EQ(1, idles);
	EXPECT_EQ(1, jobs);
}

TEST_F(UiTimer, OwnerDeletedFirstMeansTheCallbackNeverRuns)
{
	int runs = 0;
	Evas_Object *owner = newOwner();
	WUiTimerWeakPtr h = WUiTimer::addTimer(0.05, [&](void *) -> Eina_Bool {
		runs++;
		return EINA_FALSE;
	}, nullptr, owner);
	WUiTimerWeakPtr a = WUiTimer::addAnimator([&](void *) -> Eina_Bool {
		runs++;
		return EINA_TRUE;
	}, nullptr, owner);
	ASSERT_FALSE(h.expired());
	// The loop has not turned since the timers were added, so neither has fired. Both handles must
	// expire within this call, not at a later turn.
	evas_object_del(owner);
	EXPECT_TRUE(h.expired());
	EXPECT_TRUE(a.expired());
	// 150 ms is three times the timer's 0.05 s delay, and leaves the animator time to tick had it
	// survived.
	tntest::run_for(150);
	EXPECT_EQ(0, runs);
}

TEST_F(UiTimer, DestroyedOwnedTimerLeavesTheOwnerAlone)
{
	int runs = 0;
	Evas_Object *owner = newOwner();
	WUiTimerWeakPtr h = WUiTimer::addIdler([&](void *) -> Eina_Bool {
		runs++;
		return EINA_TRUE;
	}, nullptr, owner);
	// The idler is destroyed before the loop first turns, which is why runs must still be 0 at the
	// end.
	WUiTimer::destroy(h);
	/* The owner hook went with the timer: deleting the owner touches no
	 * freed timer (ASan would stop here). */
	evas_object_del(owner);
	tntest::run_for(30);
	EXPECT_EQ(0, runs);
}

TEST_F(UiTimer, JobRunsOnceThenExpires)
{
	int runs = 0;
	int data = 5;
	int got = 0;
	WUiTimerWeakPtr h = WUiTimer::addJob([&](void *d) {
		runs++;
		got = *static_cast<int *>(d);
	}, &data);
	EXPECT_NE(nullptr, WUiTimer::getJobHandle(h));
	ASSERT_TRUE(tntest::run_until([&] { return h.expired(); }, 15000));
	tntest::run_for(30);
	EXPECT_EQ(1, runs);
	EXPECT_EQ(5, got);

	/* An owned job whose owner goes first never runs. */
	Evas_Object *owner = newOwner();
	WUiTimerWeakPtr owned = WUiTimer::addJob([&](void *) { runs++; }, nullptr, owner);
	evas_object_del(owner);
	EXPECT_TRUE(owned.expired());
	tntest::run_for(30);
	// Still 1 from the first job; the owned job shares the counter and would have made it 2.
	EXPECT_EQ(1, runs);
}

TEST_F(UiTimer, HandleGettersCheckTheKind)
{
	WUiTimerWeakPtr idler = WUiTimer::addIdler([](void *) -> Eina_Bool { return EINA_TRUE; }, nullptr);
	WUiTimerWeakPtr anim = WUiTimer::addAnimator([](void *) -> Eina_Bool { return EINA_TRUE; }, nullptr);
	// Asking for the wrong kind yields null and a critical log line, while the timer stays usable,
	// as the matching getters below show.
	EXPECT_EQ(nullptr, WUiTimer::getTimerHandle(idler));
	EXPECT_TRUE(logs.has("* Critical * This is not Timer type timer!"));
	EXPECT_EQ(nullptr, WUiTimer::getJobHandle(anim));
	EXPECT_TRUE(logs.has("* Critical * This is not Job type timer!"));
	EXPECT_NE(nullptr, WUiTimer::getIdlerHandle(idler));
	EXPECT_NE(nullptr, WUiTimer::getAnimatorHandle(anim));
	EXPECT_EQ(nullptr, WUiTimer::getIdlerHandle(WUiTimerWeakPtr()));
	// Both callbacks return EINA_TRUE, so they would go on until destroyed.
	WUiTimer::destroy(idler);
	WUiTimer::destroy(anim);
}

TEST_F(UiTimer, RefusedByTheMainLoopGivesAnEmptyHandle)
{
	/* The main loop accepts work only from its own thread. */
	WUiTimerWeakPtr h1, h2;
	std::thread other([&] {
		{
#ifdef __SANITIZE_ADDRESS__
			/* Ecore loses the record of a timer it refuses (its
			 * leak, not ours); the job's refusal below runs our
			 * same path with the leak check. */
			__lsan::ScopedDisabler ecore_refusal;
#endif
			h1 = WUiTimer::addTimer(0.01, [](void *) -> Eina_Bool { return EINA_FALSE; }, nullptr);
		}
		h2 = WUiTimer::addJob([](void *) {}, nullptr);
	});
	// Joining first makes the handles written by the other thread safe to read here.
	other.join();
	EXPECT_TRUE(h1.expired());
	EXPECT_TRUE(h2.expired());
	EXPECT_TRUE(logs.has("* Critical * failed to add ecore timer!"));
	EXPECT_TRUE(logs.has("* Critical * failed to add ecore job!"));
}

TEST_F(UiTimer, OwnerFormWithoutOwnerAborts)
{
	// The death test runs the call in a child process and matches its error output. The typed null
	// passes an owner that is null, unlike leaving the argument out, which is allowed.
	EXPECT_DEATH(WUiTimer::addTimer(1.0, [](void *) -> Eina_Bool { return EINA_FALSE; }, nullptr,
					 static_cast<Evas_Object *>(nullptr)),
		     "ownerObj != nullptr");
}

} // namespace
