/* The paged list base's decisions and the list loader, without a window:
 * when the bottom edge asks for a further page, and the loader's cycles
 * on a real worker thread with the main loop running. */
#include "List.h"
#include "ListLoader.h"
#include "SearchList.h"

#include "log_capture.h"
#include "test_root.h"

#include <tnhost.h>
#include <tqc-client-state.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>

/* This process's thread starts and condition waits, as the loader's Ecore
 * thread meets them: starts can be made to fail (as under a thread limit),
 * and the first waits of the next thread started to return at once (a
 * spurious wake-up, which POSIX allows). */
namespace threadfaults {
std::atomic<bool> failStarts{false};
std::atomic<int> spuriousWaits{0};
std::atomic<bool> tagNextThread{false};
thread_local bool tagged = false;

struct Start {
	void *(*fn)(void *);
	void *arg;
};

void *taggedStart(void *data)
{
	Start start = *static_cast<Start *>(data);
	delete static_cast<Start *>(data);
	tagged = true;
	return start.fn(start.arg);
}
} // namespace threadfaults

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*fn)(void *), void *arg)
{
	typedef int (*Create)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
	static Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
	if (threadfaults::failStarts)
		return EAGAIN;
	if (threadfaults::tagNextThread.exchange(false)) {
		threadfaults::Start *start = new threadfaults::Start{fn, arg};
		int ret = next(thread, attr, threadfaults::taggedStart, start);
		if (ret != 0)
			delete start;
		return ret;
	}
	return next(thread, attr, fn, arg);
}

extern "C" int pthread_cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex)
{
	typedef int (*Wait)(pthread_cond_t *, pthread_mutex_t *);
	static Wait next = reinterpret_cast<Wait>(dlsym(RTLD_NEXT, "pthread_cond_wait"));
	if (threadfaults::tagged && threadfaults::spuriousWaits > 0) {
		threadfaults::spuriousWaits--;
		return 0;
	}
	return next(cond, mutex);
}

namespace {

using Contents::List;
using Contents::ListLoader;

TEST(ListNextPage, BottomEdgeAsksForTheNextPageWhileItemsRemain)
{
	struct Case {
		int total, limit, pageLimit, cur, expected;
	};
	const Case cases[] = {
		{45, 20, 20, 0, 1},  {45, 20, 20, 1, 2},  {45, 20, 20, 2, -1}, /* 0-19, 20-39, 40-44 */
		{40, 20, 20, 0, 1},  {40, 20, 20, 1, -1},		       /* exactly two pages */
		{20, 20, 20, 0, -1}, {19, 20, 20, 0, -1},		       /* one page */
		{45, 0, 20, 0, 1},   {45, 0, 20, 2, -1},		       /* no limit: the model's */
		{45, -3, 20, 1, 2},					       /* a bad limit too */
		{12, 5, 20, 1, 2},   {12, 5, 20, 2, -1},		       /* the page's own limit */
		{0, 20, 20, 0, -1},  {-1, 20, 20, 0, -1},		       /* total unknown */
		{501, 20, 20, 24, 25}, {500, 20, 20, 24, -1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(::testing::Message() << "total " << c.total << " limit " << c.limit << " cur " << c.cur);
		EXPECT_EQ(c.expected, List::nextPageIndex(c.total, c.limit, c.pageLimit, c.cur));
	}
}

TEST(ListNextPage, StandaloneOfflineOnlyFromAPageFileOnDisk)
{
	struct Case {
		int mode, offline;
		bool cached, expected;
	};
	const Case cases[] = {
		{TN_CLIENT_MODE_STANDALONE, 0, false, true},
		{TN_CLIENT_MODE_STANDALONE, 1, false, false},
		{TN_CLIENT_MODE_STANDALONE, 1, true, true},
		{TN_CLIENT_MODE_COMPANION, 1, false, true}, /* the phone serves it */
		{TN_CLIENT_MODE_COMPANION, 0, false, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " offline " << c.offline << " cached " << c.cached);
		EXPECT_EQ(c.expected, List::mayLoadPage(c.mode, c.offline, c.cached));
	}
}

/* The search results' rows from the four groups' totals, written as
 * H<group> header, R<page index> result, S<group> see-all. */
std::string layout(int songs, int artists, int albums, int playlists)
{
	const int totals[4] = {songs, artists, albums, playlists};
	std::string out;
	for (const SearchList::Row &r : SearchList::layoutRows(totals)) {
		if (!out.empty())
			out += " ";
		if (r.kind == SearchList::Row::HEADER)
			out += "H" + std::to_string(r.group);
		else if (r.kind == SearchList::Row::RESULT)
			out += "R" + std::to_string(r.pageIndex);
		else
			out += "S" + std::to_string(r.group);
	}
	return out;
}

TEST(SearchLayout, GroupsShowAtMostFiveRowsAndASeeAllRowWhenThereIsMore)
{
	struct Case {
		int songs, artists, albums, playlists;
		const char *rows;
	};
	const Case cases[] = {
		/* More songs than shown, a few artists, no albums, exactly five
		 * playlists: rows take page items 0-4, 5-7, 8-12. */
		{12, 3, 0, 5, "H1 R0 R1 R2 R3 R4 S1 H2 R5 R6 R7 H4 R8 R9 R10 R11 R12"},
		{0, 0, 0, 0, ""},
		{0, 0, 1, 0, "H3 R0"},
		{6, 6, 6, 6, "H1 R0 R1 R2 R3 R4 S1 H2 R5 R6 R7 R8 R9 S2 H3 R10 R11 R12 R13 R14 S3 H4 R15 R16 R17 R18 R19 S4"},
		{0, 2, 1, 7, "H2 R0 R1 H3 R2 H4 R3 R4 R5 R6 R7 S4"},
		{-1, 1, 0, 0, "H2 R0"}, /* a bad count shows nothing */
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(::testing::Message() << c.songs << "/" << c.artists << "/" << c.albums << "/" << c.playlists);
		EXPECT_EQ(c.rows, layout(c.songs, c.artists, c.albums, c.playlists));
	}
}

class ListLoaderTest : public ::testing::Test {
protected:
	void SetUp() override { tnhost_mainloop_init(); }
	tntest::TestRoot root;
	LogCapture log;
};

TEST_F(ListLoaderTest, ReloadsDuringACycleCollapseIntoOne)
{
	int runs = 0;
	ListLoader *loader = new ListLoader();
	loader->create([&] { runs++; });
	ASSERT_TRUE(tntest::run_until([&] { return runs == 1; }));

	/* A cycle is out; three more reloads only mark one further cycle. */
	loader->reload();
	EXPECT_TRUE(loader->getLoadingData()->empty()) << "no items while a cycle runs";
	loader->reload();
	loader->reload();
	loader->reload();
	ASSERT_TRUE(tntest::run_until([&] { return runs == 2; }));
	tntest::run_for(300);
	EXPECT_EQ(2, runs) << "the pending reloads gave exactly one more run";

	loader->destroy();
	ASSERT_TRUE(tntest::run_until([&] { return log.has("mItemVec is empty"); })) << "the cancel end freed it";
}

TEST_F(ListLoaderTest, DestroyDuringACycleDropsItsRun)
{
	int runs = 0;
	ListLoader *loader = new ListLoader();
	Contents::ItemFilter filter = {11, 0, 20};
	loader->setFilter(&filter);
	loader->create([&] { runs++; });
	/* Destroyed before the first feedback reaches the main loop. */
	loader->destroy();
	ASSERT_TRUE(tntest::run_until([&] { return log.has("mItemVec is empty"); }));
	tntest::run_for(200);
	EXPECT_EQ(0, runs);
}

/* A wait that returns without a wake-up is no request for a cycle. */
TEST_F(ListLoaderTest, ASpuriousWakeUpRunsNoCycle)
{
	int runs = 0;
	ListLoader *loader = new ListLoader();
	threadfaults::spuriousWaits = 3;
	threadfaults::tagNextThread = true;
	loader->create([&] { runs++; });
	ASSERT_TRUE(tntest::run_until([&] { return runs >= 1; }));
	tntest::run_for(300);
	EXPECT_EQ(1, runs) << "only the first cycle ran";
	loader->reload();
	ASSERT_TRUE(tntest::run_until([&] { return runs == 2; }));
	tntest::run_for(200);
	EXPECT_EQ(2, runs);
	threadfaults::spuriousWaits = 0;
	loader->destroy();
	ASSERT_TRUE(tntest::run_until([&] { return log.has("mItemVec is empty"); }));
}

/* No thread can start: the loader stays the caller's, runs nothing and
 * goes when destroyed. Once with no other Ecore thread (the start is
 * cancelled inside the call), once while another one runs (the loader
 * waits for a thread, and goes when its turn comes). */
TEST_F(ListLoaderTest, ALoaderWhoseThreadCannotStartIsTheCallersUntilDestroyed)
{
	int runs = 0;
	ListLoader *loader = new ListLoader();
	threadfaults::failStarts = true;
	bool started = loader->create([&] { runs++; });
	threadfaults::failStarts = false;
	EXPECT_FALSE(started);
	Contents::ItemFilter filter = {11, 0, 20};
	loader->setFilter(&filter);
	loader->reload();
	EXPECT_TRUE(loader->getLoadingData()->empty());
	loader->destroy();
	EXPECT_TRUE(log.has("mItemVec is empty")) << "freed at once";

	std::atomic<bool> release{false};
	std::atomic<bool> busy{false};
	struct Hold {
		std::atomic<bool> *release, *busy;
	} hold = {&release, &busy};
	Ecore_Thread *other = ecore_thread_run(
		[](void *data, Ecore_Thread *) {
			Hold *h = static_cast<Hold *>(data);
			*h->busy = true;
			while (!*h->release)
				usleep(1000);
		},
		[](void *, Ecore_Thread *) {}, [](void *, Ecore_Thread *) {}, &hold);
	ASSERT_NE(nullptr, other);
	ASSERT_TRUE(tntest::run_until([&] { return busy.load(); }));
	log.clear();
	loader = new ListLoader();
	threadfaults::failStarts = true;
	loader->create([&] { runs++; });
	threadfaults::failStarts = false;
	loader->destroy();
	release = true;
	ASSERT_TRUE(tntest::run_until([&] { return log.has("mItemVec is empty"); }));
	EXPECT_EQ(0, runs);
}

TEST_F(ListLoaderTest, LoadedItemsAreHandedOutAfterTheRun)
{
	ListLoader *loader = nullptr;
	std::vector<Contents::ItemInfo *> *during = nullptr;
	int runs = 0;
	loader = new ListLoader();
	loader->create([&] {
		runs++;
		during = loader->getLoadingData();
	});
	ASSERT_TRUE(tntest::run_until([&] { return runs == 1; }));
	ASSERT_NE(nullptr, during);
	during->push_back(new Contents::ItemInfo());
	EXPECT_EQ(1u, loader->getLoadingData()->size());
	loader->reload();
	EXPECT_EQ(0u, loader->getLoadingData()->size()) << "a new cycle empties the items";
	ASSERT_TRUE(tntest::run_until([&] { return runs == 2; }));
	loader->destroy();
	ASSERT_TRUE(tntest::run_until([&] { return log.has("mItemVec is empty"); }));
}

} // namespace
