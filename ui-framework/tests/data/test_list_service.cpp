/* One list end to end: this test process is the main program with the
 * list cache; the real service, logged in against the demo backend's Web
 * API, fetches the pages, writes the page files and replies; the cache
 * reads them and announces them. */
#include "ItemCore.h"
#include "list_events.h"

#include <tqc-client-event.h>
#include <tqc-client.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "engine_test_support.h"
#include "provision_test_support.h"
#include "service_test_support.h"

using Contents::ItemInfo;
using Contents::ListItemInfo;
using namespace svctest;

namespace {

std::string text(bool (ItemInfo::*getter)(char **), ItemInfo *item)
{
	char *out = nullptr;
	(item->*getter)(&out);
	std::string s = out ? out : "(null)";
	free(out);
	return s;
}

struct ListService : ::testing::Test {
	tntest::TestRoot root;
	enginetest::Backend backend;
	ListEvents events;
	pid_t service = -1;
	int https_port = 0;

	void SetUp() override
	{
		attach_as(kMain, kPackage);
		ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
		https_port = atoi(tntest::read_file(root.file("run/backend.port.https")).c_str());
		service = start_service();
		ASSERT_GT(service, 0);
		tqc_client_init();
		ASSERT_TRUE(tntest::run_until([&] { return root.log_has("login result [2] error [0]"); }, 20000));
	}
	void TearDown() override
	{
		ItemCore::destroyInstance();
		stop_client_and_service(&service);
	}
	bool wait_events(size_t n) { return tntest::run_until([&] { return events.size() >= n; }, 15000); }
	std::string image(const std::string &name) const
	{
		return "https://127.0.0.1:" + std::to_string(https_port) + "/images/" + name + ".jpg";
	}
};

} // namespace

TEST_F(ListService, PlaylistPagesFromTheService)
{
	ItemCore *core = ItemCore::getInstance();
	const char *uri = "tunelox:playlist:pl01";
	ASSERT_TRUE(core->loadGroupList(ItemCore::LIST_TYPE_URI, uri, 0, 2));
	ASSERT_TRUE(wait_events(1));
	EXPECT_EQ((std::pair<int, std::string>{EVENT_ITEMLIST_UPDATED, uri}), events[0]);

	ListItemInfo *page = core->getListItem(uri);
	ASSERT_NE(nullptr, page);
	EXPECT_EQ(3, page->total);
	EXPECT_EQ(0, page->offset);
	EXPECT_EQ(2, page->limit);
	ASSERT_EQ(2, page->getItemCount());
	const char *titles[] = {"First Light", "Second Wind"};
	for (int i = 0; i < 2; i++) {
		ItemInfo *item = page->getItem(i);
		std::string id = "000" + std::to_string(i + 1);
		EXPECT_EQ(i, item->index);
		EXPECT_EQ(id, text(&ItemInfo::getId, item));
		EXPECT_EQ(ItemInfo::TYPE_TRACK, item->type);
		EXPECT_EQ("track", item->typeName);
		EXPECT_EQ(titles[i], text(&ItemInfo::getTitle, item));
		EXPECT_EQ("Demo Artist", text(&ItemInfo::getSubTitle, item));
		EXPECT_EQ("tunelox:track:" + id, text(&ItemInfo::getUrl, item)) << "a Web API page opens by URI";
		EXPECT_EQ(image("img-al01-300"), text(&ItemInfo::getImageUrl, item));
		EXPECT_TRUE(item->playable);
		EXPECT_FALSE(item->hasChildren);
	}

	/* The next page joins the first. */
	ASSERT_TRUE(core->loadGroupList(ItemCore::LIST_TYPE_URI, uri, 2, 2));
	ASSERT_TRUE(wait_events(2));
	page = core->getListItem(uri);
	ASSERT_EQ(3, page->getItemCount());
	EXPECT_EQ(0, page->offset);
	EXPECT_EQ("0003", text(&ItemInfo::getId, page->getItem(2)));
	EXPECT_EQ(2, page->getItem(2)->index);

	/* The file the service wrote is the one a later start reads from disk. */
	EXPECT_TRUE(core->hasCache(ItemCore::LIST_TYPE_URI, uri, 0, 2));
}

/* "i" is in every track title, all four artist names, one album name
 * ("Night Sessions") and nine playlist names; the page counts every kind
 * and holds the first five playlists. */
TEST_F(ListService, SearchPageFromTheService)
{
	ItemCore *core = ItemCore::getInstance();
	const char *uri = "tunelox:search:i";
	ASSERT_TRUE(core->loadGroupList(ItemCore::LIST_TYPE_SEARCH, uri, 0, 20));
	ASSERT_TRUE(wait_events(1));
	EXPECT_EQ((std::pair<int, std::string>{EVENT_ITEMLIST_UPDATED, uri}), events[0]);
	ListItemInfo *page = core->getListItem(uri);
	ASSERT_NE(nullptr, page);
	EXPECT_EQ(3, page->getTypeCount(ItemInfo::TYPE_TRACK));
	EXPECT_EQ(4, page->getTypeCount(ItemInfo::TYPE_ARTIST));
	EXPECT_EQ(1, page->getTypeCount(ItemInfo::TYPE_ALBUM));
	EXPECT_EQ(9, page->getTypeCount(ItemInfo::TYPE_PLAYLIST));
	EXPECT_EQ(13, page->total);
	std::vector<std::string> ids;
	for (int i = 0; i < page->getItemCount(); i++)
		ids.push_back(text(&ItemInfo::getId, page->getItem(i)));
	EXPECT_EQ((std::vector<std::string>{"0001", "0002", "0003", "ar01", "ar02", "ar03", "ar04", "al03", "pl01", "pl04",
					    "pl11", "pl12", "pl13"}),
		  ids);
	ASSERT_EQ(13, page->getItemCount());
	EXPECT_STREQ("search", page->getItem(0)->getSourceType());
	EXPECT_EQ(ItemInfo::TYPE_ARTIST, page->getItem(3)->type);
	EXPECT_EQ(ItemInfo::TYPE_ALBUM, page->getItem(7)->type);
	EXPECT_EQ(ItemInfo::TYPE_PLAYLIST, page->getItem(8)->type);
}
