/* List items and pages: bounds of the page's look-ups, the derived texts
 * (show episode addresses, group subtitles, radio names, source types) and
 * the hand-over of items when pages are merged. */
#include "ItemInfo.h"
#include "ListItemInfo.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "test_root.h"

using Contents::GroupListInfo;
using Contents::ItemInfo;
using Contents::ListItemInfo;
using Contents::TrackInfo;

namespace {

/* The text a getter hands out ("(null)" for none), freed. */
std::string take(char *text)
{
	std::string s = text ? text : "(null)";
	g_free(text);
	return s;
}

} // namespace

TEST(ListItems, PageLookupsStayInsideThePage)
{
	tntest::TestRoot root;
	ListItemInfo page;
	for (int i = 0; i < 3; i++) {
		GroupListInfo *item = new GroupListInfo();
		item->index = i;
		page.append(item);
	}
	// A null item is logged and dropped; the count stays at 3, so look-ups do not meet an empty
	// slot.
	page.append(nullptr);
	EXPECT_EQ(3, page.getItemCount());
	EXPECT_TRUE(root.log_has("input param NULL"));

	// Valid positions run from 0 to the count less one. Both neighbours of that range, -1 and 3,
	// give null.
	EXPECT_EQ(nullptr, page.getItem(-1));
	EXPECT_EQ(nullptr, page.getItem(3));
	EXPECT_TRUE(root.log_has("input param invalid index:3"));
	ASSERT_NE(nullptr, page.getItem(2));
	EXPECT_EQ(2, page.getItem(2)->index);

	// Types 0 to 9 have a count, and it starts at 0. Setting a count for 10 or -1 below is ignored
	// and logged, and asking for one gives 0.
	for (int type = 0; type < 10; type++)
		EXPECT_EQ(0, page.getTypeCount(type));
	page.setTypeCount(4, 25);
	page.setTypeCount(10, 7);
	page.setTypeCount(-1, 7);
	EXPECT_EQ(25, page.getTypeCount(4));
	EXPECT_EQ(0, page.getTypeCount(10));
	EXPECT_EQ(0, page.getTypeCount(-1));
	EXPECT_TRUE(root.log_has("check your item type"));

	struct {
		// The page index is the offset divided by the limit, rounded down: 40 / 20 is 2 and 19 /
		// 20 is 0. A limit of 0 or less gives 0, which also keeps a page without a limit from
		// dividing by zero.
		int offset, limit, index;
	} pages[] = {{0, 0, 0}, {40, 0, 0}, {40, 20, 2}, {20, 20, 1}, {19, 20, 0}, {40, -5, 0}};
	for (auto &p : pages) {
		page.offset = p.offset;
		page.limit = p.limit;
		EXPECT_EQ(p.index, page.getPageIndex()) << p.offset << "/" << p.limit;
	}

	page.setViewId("v1");
	page.setContextUri(nullptr);
	EXPECT_STREQ("v1", page.getViewId());
	EXPECT_EQ(nullptr, page.getContextUri());
}

TEST(ListItems, DerivedTexts)
{
	// "/episodes" is added only for a show whose address is a web one, and not a second time when
	// it is already there. A "tunelox:" address and an album's address come back unchanged. An
	// empty address is handed out as null, though the getter still returns true.
	struct {
		int type;
		const char *url, *expected;
	} urls[] = {
		{ItemInfo::TYPE_SHOW, "https://h/v1/shows/s1", "https://h/v1/shows/s1/episodes"},
		{ItemInfo::TYPE_SHOW, "https://h/v1/shows/s1/episodes", "https://h/v1/shows/s1/episodes"},
		{ItemInfo::TYPE_SHOW, "tunelox:show:s1", "tunelox:show:s1"},
		{ItemInfo::TYPE_ALBUM, "https://h/v1/shows/s1", "https://h/v1/shows/s1"},
		{ItemInfo::TYPE_SHOW, "", "(null)"},
	};
	for (auto &u : urls) {
		GroupListInfo item;
		item.type = u.type;
		item.setUrl(u.url);
		char *out = nullptr;
		EXPECT_TRUE(item.getUrl(&out));
		EXPECT_EQ(u.expected, take(out)) << u.url;
	}

	/* A group item's subtitle: the text is handed out (and freed by the
	 * caller) whatever the result says. */
	struct {
		// A radio item uses only its radio name: "Demo Artist" is ignored, and without a radio
		// name the text is null with a result of true. Other group items use their subtitle, and
		// the "BY TUNELOX" fallback is the one case that returns false.
		int type;
		const char *subtitle, *radioName, *expected;
		bool result;
	} subtitles[] = {
		{ItemInfo::TYPE_ALBUM, "", "", "BY TUNELOX", false},
		{ItemInfo::TYPE_ALBUM, "Demo Artist", "Artist Radio", "Demo Artist", true},
		{ItemInfo::TYPE_RADIO, "Demo Artist", "", "(null)", true},
		{ItemInfo::TYPE_RADIO, "", "Artist Radio", "Artist Radio", true},
	};
	for (auto &s : subtitles) {
		GroupListInfo item;
		item.type = s.type;
		item.setSubTitle(s.subtitle);
		item.setRadioName(s.radioName);
		char *out = nullptr;
		EXPECT_EQ(s.result, item.getSubTitle(&out)) << s.type << " " << s.subtitle;
		EXPECT_EQ(s.expected, take(out)) << s.type << " " << s.subtitle;
	}
	GroupListInfo group;
	// Without a place to store the text, the getter returns false.
	EXPECT_FALSE(group.getSubTitle(nullptr));

	/* The plain item's subtitle, the source type and the title. */
	TrackInfo track;
	char *out = nullptr;
	// A track without a subtitle hands out null and has no fallback text like that of a group
	// item.
	EXPECT_TRUE(track.getSubTitle(&out));
	EXPECT_EQ("(null)", take(out));
	EXPECT_EQ(nullptr, track.getSourceType());
	track.typeName = "track";
	// typeName stands in while sourceType is empty; once sourceType is set it wins. The pointer
	// returned here belongs to the item and is not freed.
	EXPECT_STREQ("track", track.getSourceType());
	track.sourceType = "search";
	EXPECT_STREQ("search", track.getSourceType());
	// A title that looks like a message id but has no translation is handed out as it is.
	track.setTitle("IDS_NOT_IN_ANY_CATALOGUE");
	EXPECT_TRUE(track.getTitle(&out));
	EXPECT_EQ("IDS_NOT_IN_ANY_CATALOGUE", take(out));
	track.setTitle(nullptr);
	EXPECT_TRUE(track.getTitle(&out));
	EXPECT_EQ("(null)", take(out));
	track.setTrackSubtitle("Side A");
	EXPECT_TRUE(track.getTrackSubtitle(&out));
	EXPECT_EQ("Side A", take(out));
	EXPECT_TRUE(track.getTrackExtra(&out));
	EXPECT_EQ("(null)", take(out));
	track.setTrackExtra("extra");
	EXPECT_TRUE(track.getTrackExtra(&out));
	EXPECT_EQ("extra", take(out));
	track.trackState = 4;

	/* Copies keep the entry, not the subclass's own texts. */
	group.setId("g1");
	group.setName("spare");
	group.setRadioName("Artist Radio");
	group.state = 3;
	group.type = ItemInfo::TYPE_RADIO;
	// The id, state and type are carried over by the copy; the name and the radio name are not.
	GroupListInfo copy(group);
	EXPECT_TRUE(copy.getId(&out));
	EXPECT_EQ("g1", take(out));
	EXPECT_EQ(3, copy.state);
	EXPECT_TRUE(copy.getName(&out));
	EXPECT_EQ("(null)", take(out));
	// The copy is still a radio item, so its subtitle comes from the radio name it did not
	// receive. Had the type been lost as well, this would be "BY TUNELOX".
	EXPECT_TRUE(copy.getSubTitle(&out));
	EXPECT_EQ("(null)", take(out));
	TrackInfo trackCopy(track);
	// trackState is copied although it belongs to the subclass; only the subclass's texts start
	// out empty.
	EXPECT_EQ(4, trackCopy.trackState);
	EXPECT_TRUE(trackCopy.getTrackSubtitle(&out));
	EXPECT_EQ("(null)", take(out));
	EXPECT_TRUE(trackCopy.getTrackExtra(&out));
	EXPECT_EQ("(null)", take(out));
}

/* A later page's items move into the cached page; each item is freed once
 * (the sanitizers see a leak or a double free). */
TEST(ListItems, MergedItemsChangeOwnerOnce)
{
	tntest::TestRoot root;
	ListItemInfo *cached = new ListItemInfo();
	ListItemInfo *later = new ListItemInfo();
	for (int i = 0; i < 4; i++) {
		GroupListInfo *item = new GroupListInfo();
		item->index = i;
		(i < 2 ? cached : later)->append(item);
	}
	// Hands over a vector holding the item pointers and leaves the page empty. From here until
	// appendItems the caller is responsible for the items.
	std::vector<ItemInfo *> *moved = later->releaseItems();
	ASSERT_NE(nullptr, moved);
	cached->appendItems(*moved);
	// Deletes only the vector; the items it pointed to now belong to the cached page.
	delete moved;
	EXPECT_EQ(0, later->getItemCount());
	EXPECT_EQ(nullptr, later->getItem(0));
	// Deleted before the moved items are read, so a page that still freed them would be caught by
	// the checks below.
	delete later;
	ASSERT_EQ(4, cached->getItemCount());
	// The moved items follow the ones already there, so the indexes run from 0 to 3 without a
	// break.
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(i, cached->getItem(i)->index);
	delete cached;
	EXPECT_TRUE(root.log_has("~ListItemInfo destructor"));
}
