/* The event bus and singletons, without any window. */
#include <EventDispatcher.h>
#include <TSingleton.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"

namespace {

/* Records every delivery as "<name>:<id>" in a shared journal. */
struct Recorder : public EventListener {
	Recorder(const char *n, std::vector<std::string> *j) : name(n), journal(j) {}
	void onEvent(EventMessage msg) override
	{
		journal->push_back(name + ":" + std::to_string(msg.getId()));
		if (action)
			action(msg);
	}
	std::string name;
	std::vector<std::string> *journal;
	std::function<void(const EventMessage &)> action;
};

/* Every test starts with a dispatcher of its own. */
class EventBus : public ::testing::Test {
protected:
	void SetUp() override { EventDispatcher::destroyInstance(); }
	void TearDown() override { EventDispatcher::destroyInstance(); }
	EventDispatcher *bus() { return EventDispatcher::getInstance(); }
	std::vector<std::string> journal;
	LogCapture logs;
};

TEST_F(EventBus, ListenersChangedDuringADispatchFollowTheRules)
{
	Recorder l1("L1", &journal), l2("L2", &journal), l3("L3", &journal), l4("L4", &journal);
	bus()->attach(&l1);
	bus()->attach(&l2);
	bus()->attach(&l3);
	l1.action = [&](const EventMessage &m) {
		if (m.getId() != 1001)
			return;
		/* Nested: dropped for good. */
		bus()->dispatch(EventMessage(1002, nullptr));
		bus()->detach(&l3); /* not reached yet: misses 1001 */
		bus()->attach(&l4); /* appended: misses 1001 */
		bus()->detach(&l2); /* detached and attached again: keeps its place */
		bus()->attach(&l2);
	};
	bus()->dispatch(EventMessage(1001, nullptr));
	EXPECT_EQ((std::vector<std::string>{"L1:1001", "L2:1001"}), journal);
	EXPECT_EQ(1, logs.count("It is dispatching, ignore"));

	journal.clear();
	bus()->dispatch(EventMessage(1003, nullptr));
	EXPECT_EQ((std::vector<std::string>{"L1:1003", "L2:1003", "L4:1003"}), journal);
	EXPECT_TRUE(logs.has("<============== [(null)][1003] ================>"));
}

TEST_F(EventBus, SelfDetachKeepsLaterListenersAndErasesAtTheEnd)
{
	Recorder a("A", &journal), b("B", &journal), c("C", &journal);
	bus()->attach(&a);
	bus()->attach(&b);
	bus()->attach(&c);
	a.action = [&](const EventMessage &) { bus()->detach(&a); };
	b.action = [&](const EventMessage &) { bus()->detach(&c); };
	bus()->dispatch(EventMessage(EVENT_APP_PAUSE, nullptr));
	EXPECT_EQ((std::vector<std::string>{"A:12", "B:12"}), journal);
	/* C skipped once during the walk; A and C erased after it. */
	EXPECT_EQ(3, logs.count("is destroying"));
	EXPECT_EQ(1, logs.count("Erase all destroying items"));
	EXPECT_TRUE(logs.has("<============== [EVENT_APP_PAUSE][12] ================>"));

	/* Both erased: the next message reaches B only; a second attach of B
	 * makes no second entry. */
	journal.clear();
	a.action = nullptr;
	b.action = nullptr;
	bus()->attach(&b);
	EXPECT_TRUE(logs.has("has been attached"));
	bus()->dispatch(EventMessage(EVENT_APP_RESUME, nullptr));
	EXPECT_EQ((std::vector<std::string>{"B:13"}), journal);

	/* Detaching what is not attached does nothing. */
	bus()->detach(&a);
	bus()->detach(&b);
	journal.clear();
	bus()->dispatch(EventMessage(EVENT_NONE, nullptr));
	EXPECT_TRUE(journal.empty());
}

TEST_F(EventBus, OrderIsFirstAttachAndSurvivesErasure)
{
	Recorder a("A", &journal), b("B", &journal), c("C", &journal);
	bus()->attach(&c);
	bus()->attach(&a);
	bus()->attach(&b);
	bus()->detach(&a);
	bus()->attach(&a);
	int payload = 7;
	int seen = 0;
	b.action = [&](const EventMessage &m) { seen = *static_cast<int *>(m.getData()); };
	bus()->dispatch(EventMessage(5000, &payload));
	EXPECT_EQ((std::vector<std::string>{"C:5000", "B:5000", "A:5000"}), journal);
	EXPECT_EQ(7, seen);
}

TEST(EventNames, Table)
{
	struct {
		int id;
		const char *name;
	} cases[] = {
		{0, "EVENT_NONE"},
		{1, nullptr},
		{3, nullptr},
		{4, "EVENT_ECORE_WIN_FOCUS_IN"},
		{12, "EVENT_APP_PAUSE"},
		{13, "EVENT_APP_RESUME"},
		{14, nullptr},
		{26, nullptr},
		{31, nullptr},
		{36, "EVENT_LANGUAGE_CHANGED"},
		{43, nullptr},
		{57, "EVENT_RECORDER_STOPED"},
		{58, "EVENT_RECORDER_INTURRUPTED"},
		{64, nullptr},
		{67, nullptr},
		{68, nullptr},
		{69, nullptr},
		{74, "EVENT_MINICONTROL_REQUEST_HIDE"},
		{75, nullptr},
		{999, nullptr},
		{1000, "EVENT_MAX"},
		{1001, nullptr},
		{-1, nullptr},
	};
	for (const auto &c : cases) {
		const char *got = EventMessage(c.id, nullptr).getEventName();
		if (c.name)
			EXPECT_STREQ(c.name, got) << c.id;
		else
			EXPECT_EQ(nullptr, got) << c.id;
	}
}

/* ---- singletons --------------------------------------------------------- */

std::atomic<int> g_built{0};
int g_gone_fd = -1;

struct Counted : public TSingleton<Counted> {
	Counted()
	{
		g_built++;
		/* Widens the window in which racing threads could build twice. */
		usleep(20000);
	}
	~Counted() override
	{
		if (g_gone_fd >= 0 && write(g_gone_fd, "x", 1) != 1)
			_exit(3);
	}
};

TEST(Singleton, EndedEarlyIsBuiltAgainNotReturnedFreed)
{
	Counted::destroyInstance();
	Counted *first = Counted::getInstance();
	EXPECT_EQ(first, Counted::getInstance());
	delete first;
	Counted *second = Counted::getInstance();
	ASSERT_NE(nullptr, second);
	/* A fresh object, usable (ASan would stop on a freed one). */
	EXPECT_EQ(second, Counted::getInstance());
	Counted::destroyInstance();
}

TEST(Singleton, RacingFirstUseBuildsOne)
{
	Counted::destroyInstance();
	g_built = 0;
	std::vector<std::thread> threads;
	std::vector<Counted *> got(8, nullptr);
	for (int i = 0; i < 8; i++)
		threads.emplace_back([&got, i] { got[i] = Counted::getInstance(); });
	for (std::thread &t : threads)
		t.join();
	EXPECT_EQ(1, g_built.load());
	for (Counted *c : got)
		EXPECT_EQ(got[0], c);
	Counted::destroyInstance();
}

/* Runs body in a child that then exits normally; returns how many times a
 * Counted was destroyed in the child, the exit guard included. */
int destructions_in_child(const std::function<void()> &body)
{
	int fds[2];
	if (pipe(fds) != 0)
		return -1;
	pid_t pid = fork();
	if (pid == 0) {
		close(fds[0]);
		g_gone_fd = fds[1];
		body();
		exit(0);
	}
	close(fds[1]);
	int n = 0;
	char c;
	while (read(fds[0], &c, 1) == 1)
		n++;
	close(fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? n : -1;
}

TEST(Singleton, ExitGuardDeletesALiveInstanceOnce)
{
	Counted::destroyInstance();
	EXPECT_EQ(1, destructions_in_child([] { Counted::getInstance(); }));
	/* Destroyed before the end: the guard leaves it alone. */
	EXPECT_EQ(1, destructions_in_child([] { delete Counted::getInstance(); }));
	/* Destroyed, built again, alive at the end: the new one is deleted. */
	EXPECT_EQ(2, destructions_in_child([] {
		delete Counted::getInstance();
		Counted::getInstance();
	}));
	EXPECT_EQ(0, destructions_in_child([] {}));
}

struct Second : public TSingleton<Second> {
	static std::vector<std::string> *order;
	~Second() override { order->push_back("Second"); }
};
struct Third : public TSingleton<Third> {
	~Third() override
	{
		Second::order->push_back("Third");
		/* Reaching another singleton from a destructor during the sweep. */
		Second::getInstance();
	}
};
std::vector<std::string> *Second::order;

TEST(Singleton, DestroyAllEndsNewestFirstIncludingOnesBuiltMeanwhile)
{
	std::vector<std::string> order;
	Second::order = &order;
	Third::getInstance();
	Second::getInstance();
	TSingletonRegistry::destroyAll();
	/* Second first; Third's destructor built it again, and it went too. */
	EXPECT_EQ((std::vector<std::string>{"Second", "Third", "Second"}), order);
	order.clear();
	TSingletonRegistry::destroyAll();
	EXPECT_TRUE(order.empty());
}

} // namespace
