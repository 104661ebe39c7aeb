/* The paged list base's decisions and the list loader, without a window:
 * when the bottom edge asks for a further page, and the loader's cycles
 * on a real worker thread with the main loop running. */
#include "List.h"
#include "ListLoader.h"

#include "log_capture.h"
#include "test_root.h"

#include <tnhost.h>
#include <tqc-client-state.h>

#include <gtest/gtest.h>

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
