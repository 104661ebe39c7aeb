/* The list screens' decisions as tables: which model a list view and a
 * server view choose, which filter a list view asks with, which empty text
 * it shows, and where a tapped home or library entry leads. */
#include <ItemInfo.h>
#include <ListItemInfo.h>
#include <TnDynamicListView.h>
#include <TnHomeView.h>
#include <TnLibraryView.h>
#include <TnListView.h>
#include <TnWorkOutList.h>

#include <gtest/gtest.h>

namespace {

using Contents::ItemInfo;
using Contents::ListItemInfo;

// Kept apart from ItemInfo::TYPE_NONE, which the first table passes as an item type of its own.
const int kNone = -1; /* no opened entry */

// The rows come in near pairs that change one input, so a failure points at one rule. The URI and
// the opened entry decide only under view type 0: "tunelox:playlist:pl01" gives a group list for a
// folder but the tracks for a playlist entry. Types 2 and 7 have models of their own, and the
// others, the unlisted 42 among them, give a group list: "tunelox:album:al01" is tracks under 0
// and a group under 42.
TEST(ListViewModel, FollowsViewTypeUriAndOpenedEntry)
{
	// Rows are filled by position, and a null uri is a case of its own beside the empty string.
	struct Case {
		int viewType;
		const char *uri;
		int itemType;
		int model;
	} cases[] = {
		{0, nullptr, kNone, TnListView::MODEL_TRACK},
		{0, "", ItemInfo::TYPE_FOLDER, TnListView::MODEL_TRACK},
		/* The saved songs win over an opened folder. */
		{0, "tunelox:collection", ItemInfo::TYPE_FOLDER, TnListView::MODEL_TRACK},
		{0, "https://h/v1/artists/ar01/albums", ItemInfo::TYPE_ARTIST, TnListView::MODEL_GROUP},
		{0, "tunelox:playlist:pl01", ItemInfo::TYPE_FOLDER, TnListView::MODEL_GROUP},
		{0, "tunelox:playlist:pl01", ItemInfo::TYPE_NONE, TnListView::MODEL_GROUP},
		{0, "https://h/v1/episodes/ep01", ItemInfo::TYPE_SHOW, TnListView::MODEL_EPISODE},
		{0, "https://h/v1/episodes/ep01", kNone, TnListView::MODEL_EPISODE},
		/* A folder before the episode test. */
		{0, "https://h/v1/episodes/ep01", ItemInfo::TYPE_FOLDER, TnListView::MODEL_GROUP},
		{0, "tunelox:show:sh01", ItemInfo::TYPE_SHOW, TnListView::MODEL_GROUP},
		{0, "tunelox:playlist:pl01", ItemInfo::TYPE_PLAYLIST, TnListView::MODEL_TRACK},
		{0, "tunelox:album:al01", kNone, TnListView::MODEL_TRACK},
		{7, "tunelox:search:demo", kNone, TnListView::MODEL_SEARCH},
		{2, "browse/new-releases", kNone, TnListView::MODEL_WORKOUT},
		{1, "tunelox:collection:playlists", ItemInfo::TYPE_FOLDER, TnListView::MODEL_GROUP},
		{3, nullptr, kNone, TnListView::MODEL_GROUP},
		{4, "tunelox:collection:album", kNone, TnListView::MODEL_GROUP},
		{5, nullptr, kNone, TnListView::MODEL_GROUP},
		{6, nullptr, kNone, TnListView::MODEL_GROUP},
		{8, "tunelox:collection", kNone, TnListView::MODEL_GROUP},
		{42, "tunelox:album:al01", kNone, TnListView::MODEL_GROUP},
	};
	// The last argument is null for view type 2 too, so chooseModel has to cope with a caller that
	// does not want the grid's look. EXPECT rather than ASSERT lets the remaining rows run after a
	// mismatch.
	for (const Case &c : cases)
		EXPECT_EQ(c.model, TnListView::chooseModel(c.viewType, c.uri, c.itemType, nullptr))
			<< "view type " << c.viewType << " uri " << (c.uri ? c.uri : "(null)") << " item " << c.itemType;
}

// Here the view type stays 2 and only the URI changes. It picks a workout type, which in turn
// picks the picture size: "browse/discover" gives 4 and so 156, "browse/featured-playlists" gives
// 2 and so 199. A null URI gets the same look as the workout genre.
TEST(ListViewModel, BrowseGridTakesItsLookFromTheUri)
{
	struct Case {
		const char *uri;
		int workoutType;
		int pictureSize;
	} cases[] = {
		{nullptr, 1, 199},
		{"browse/categories/toplists", 3, 199},
		{"browse/featured-playlists", 2, 199},
		{"browse/discover", 4, 156},
		{"browse/new-releases", 0, 156},
		{"content://com.tunelox.mobile.android.media/browse/browse/genre/workout", 1, 199},
	};
	for (const Case &c : cases) {
		// No row expects -1, so a type that chooseModel leaves unwritten fails.
		int type = -1;
		// This call fills type, so it has to come before the two checks that read it.
		EXPECT_EQ(TnListView::MODEL_WORKOUT, TnListView::chooseModel(2, c.uri, kNone, &type));
		EXPECT_EQ(c.workoutType, type) << (c.uri ? c.uri : "(null)");
		// The size is asked for with the type just returned, not the expected one, so the whole
		// chain from URI to picture is checked.
		EXPECT_EQ(c.pictureSize, TnWorkOutList::pictureSize(type)) << (c.uri ? c.uri : "(null)");
	}
}

// The list type is not the view type's own number: view 3 asks with 4, and view 4 with 3. Numbers
// outside the known range, -3 and 99, get the filter of view type 0, list type 11 with 20 entries.
TEST(ListViewFilter, PerViewType)
{
	struct Case {
		int viewType, listType, start, count;
	} cases[] = {{0, 11, 0, 20}, {1, 1, 0, 10},  {2, 9, 0, 10},  {3, 4, 0, 10},	 {4, 3, 0, 10},
		     {5, 5, 0, 10},  {6, 6, 0, 10},  {7, 10, 0, 5},  {8, 11, 0, 20}, {-3, 11, 0, 20},
		     {99, 11, 0, 20}};
	for (const Case &c : cases) {
		// Set anew for each row, so a value left from the row before cannot pass. It matters most
		// for start, which is 0 in every row.
		int listType = -1, start = -1, count = -1;
		TnListView::filterOf(c.viewType, &listType, &start, &count);
		EXPECT_EQ(c.listType, listType) << c.viewType;
		EXPECT_EQ(c.start, start) << c.viewType;
		EXPECT_EQ(c.count, count) << c.viewType;
	}
}

// The function returns text ids, compared by content and not by pointer. Only categories 1, 3 and
// 4 have a pair of their own.
TEST(ListViewEmptyState, TextFollowsCategoryAndOfflineState)
{
	EXPECT_STREQ("IDS_MUSIC_BODY_NO_PLAYLISTS", TnListView::emptyTextOf(1, false));
	EXPECT_STREQ("IDS_TN_NO_OFFLINE_PLAYLIST", TnListView::emptyTextOf(1, true));
	EXPECT_STREQ("IDS_MUSIC_BODY_NO_ARTISTS", TnListView::emptyTextOf(3, false));
	EXPECT_STREQ("IDS_TN_NO_OFFLINE_ARTIST", TnListView::emptyTextOf(3, true));
	EXPECT_STREQ("IDS_MUSIC_BODY_NO_ALBUMS", TnListView::emptyTextOf(4, false));
	EXPECT_STREQ("IDS_TN_NO_OFFLINE_ALBUM", TnListView::emptyTextOf(4, true));
	// The categories without their own wording share one pair, and the offline flag still chooses
	// between its two ids.
	for (int other : {0, 2, 5, 8}) {
		EXPECT_STREQ("IDS_MUSIC_POP_NO_MUSIC", TnListView::emptyTextOf(other, false)) << other;
		EXPECT_STREQ("IDS_TN_NO_OFFLINE_MUSIC", TnListView::emptyTextOf(other, true)) << other;
	}
}

// Under RENDERING_NONE and RENDERING_LIST the view id can change the model:
// "norvale-your-playlists" is a group where "norvale-more-lists" is a normal list. Rendering 7
// acts like a carousel, discover ids included, and a null view id or context must be accepted.
TEST(DynamicListViewModel, FollowsRenderingViewIdAndContext)
{
	// title is the flag chooseModel hands back: true in the grid, carousel and discover rows,
	// false in the track, group and normal ones.
	struct Case {
		int rendering;
		const char *viewId;
		const char *context;
		int model;
		bool title;
	} cases[] = {
		{ListItemInfo::RENDERING_NONE, "norvale-jump-back", "tunelox:view:norvale-jump-back",
		 TnDynamicListView::MODEL_TRACK, false},
		{ListItemInfo::RENDERING_NONE, "norvale-your-shows", "tunelox:view:norvale-your-shows",
		 TnDynamicListView::MODEL_GROUP, false},
		{ListItemInfo::RENDERING_NONE, "some-view", "", TnDynamicListView::MODEL_GROUP, false},
		{ListItemInfo::RENDERING_NONE, "", nullptr, TnDynamicListView::MODEL_GROUP, false},
		{ListItemInfo::RENDERING_LIST, "norvale-your-playlists", "x", TnDynamicListView::MODEL_GROUP, false},
		{ListItemInfo::RENDERING_LIST, "norvale-more-lists", "x", TnDynamicListView::MODEL_NORMAL, false},
		{ListItemInfo::RENDERING_GRID, "made-for-you", "x", TnDynamicListView::MODEL_NORMAL_GRID, true},
		{ListItemInfo::RENDERING_CAROUSEL, "norvale-moods", "x", TnDynamicListView::MODEL_CAROUSEL, true},
		{ListItemInfo::RENDERING_CAROUSEL, "weekly-discover", "x", TnDynamicListView::MODEL_DISCOVER, true},
		{7, "discover", nullptr, TnDynamicListView::MODEL_DISCOVER, true},
		{7, nullptr, nullptr, TnDynamicListView::MODEL_CAROUSEL, true},
	};
	for (const Case &c : cases) {
		// Starts as the opposite of what the row expects, so a flag left unwritten fails whether
		// true or false is wanted.
		bool title = !c.title;
		EXPECT_EQ(c.model, TnDynamicListView::chooseModel(c.rendering, c.viewId, c.context, &title))
			<< c.rendering << " " << (c.viewId ? c.viewId : "(null)");
		EXPECT_EQ(c.title, title) << c.rendering << " " << (c.viewId ? c.viewId : "(null)");
	}
}

// The table fixes the order of the rules as well as their results. "views/workout" goes to the
// workout list although other views open as dynamic pages, and an entry of kind 0 without children
// leads nowhere even with a playlist URL.
TEST(HomeRouting, TappedEntryOpensItsPage)
{
	// The combined mode contains the standalone bit (0x101 & 0x100 is 0x100), yet offline search
	// there still opens voice search. A test of that bit alone would therefore send it to the
	// offline notice.
	const int companion = 0, standalone = 0x100, standaloneAndCompanion = 0x101;
	// Being offline changes the route only for search (kind 4) and browse (kind 3). Settings, the
	// library and dynamic views keep theirs.
	struct Case {
		int kind;
		bool children;
		const char *url;
		int type;
		int mode, offline;
		int route;
	} cases[] = {
		/* Search: the offline notice only when standalone and offline. */
		{4, false, nullptr, ItemInfo::TYPE_NONE, standalone, 1, TnHomeView::ROUTE_OFFLINE},
		{4, false, nullptr, ItemInfo::TYPE_NONE, standalone, 0, TnHomeView::ROUTE_VOICE_SEARCH},
		{4, false, nullptr, ItemInfo::TYPE_NONE, companion, 1, TnHomeView::ROUTE_VOICE_SEARCH},
		{4, false, nullptr, ItemInfo::TYPE_NONE, standaloneAndCompanion, 1, TnHomeView::ROUTE_VOICE_SEARCH},
		{5, false, nullptr, ItemInfo::TYPE_NONE, standalone, 1, TnHomeView::ROUTE_SETTINGS},
		{0, false, "tunelox:playlist:pl01", ItemInfo::TYPE_PLAYLIST, standalone, 0, TnHomeView::ROUTE_NONE},
		{2, true, "your_music", ItemInfo::TYPE_FOLDER, standalone, 1, TnHomeView::ROUTE_LIBRARY},
		{2, true, "com.tunelox.your-music", ItemInfo::TYPE_FOLDER, standalone, 0, TnHomeView::ROUTE_LIBRARY},
		/* The workout rule comes before the offline browse rule. */
		{0, true, "content://com.tunelox.mobile.android.media/browse/browse/genre/workout", ItemInfo::TYPE_FOLDER,
		 standalone, 1, TnHomeView::ROUTE_WORKOUT_LIST},
		{0, true, "https://h/v1/views/workout", ItemInfo::TYPE_LINK, standalone, 0, TnHomeView::ROUTE_WORKOUT_LIST},
		{3, true, "content://com.tunelox.mobile.android.media/browse/browse", ItemInfo::TYPE_FOLDER, standalone, 1,
		 TnHomeView::ROUTE_OFFLINE},
		{3, true, "content://com.tunelox.mobile.android.media/browse/browse", ItemInfo::TYPE_FOLDER, standalone, 0,
		 TnHomeView::ROUTE_BROWSE},
		{3, true, "content://com.tunelox.mobile.android.media/browse/browse", ItemInfo::TYPE_FOLDER, companion, 1,
		 TnHomeView::ROUTE_BROWSE},
		{0, true, "https://h/v1/views/made-for-you", ItemInfo::TYPE_LINK, standalone, 1, TnHomeView::ROUTE_DYNAMIC},
		{0, true, "tunelox:playlist:pl01", ItemInfo::TYPE_PLAYLIST, standalone, 0, TnHomeView::ROUTE_GROUP_LIST},
		{0, true, nullptr, ItemInfo::TYPE_ALBUM, standalone, 0, TnHomeView::ROUTE_GROUP_LIST},
	};
	// The message leaves out children and type, so the two pl01 rows are told apart by their
	// expected route.
	for (const Case &c : cases)
		EXPECT_EQ(c.route, TnHomeView::routeOf(c.kind, c.children, c.url, c.type, c.mode, c.offline))
			<< "kind " << c.kind << " url " << (c.url ? c.url : "(null)") << " mode " << c.mode << " offline "
			<< c.offline;
}

// The result is the view type the list view tables above start from. "tunelox:collection:album"
// gives 4, which means a group list, a filter of list type 3 with 10 entries, and the albums'
// empty text.
TEST(LibraryRouting, EntryUrlPicksTheListViewType)
{
	// Addresses that match no rule, the empty string and null all fall back to 0, the type whose
	// model depends on the URI and the opened entry.
	struct Case {
		const char *url;
		int viewType;
	} cases[] = {
		{"content://com.tunelox.mobile.android.media/browse/radio/your_stations", 5},
		/* The stations test comes first, even for a URL naming albums too. */
		{"your_stations/albums", 5},
		{"tunelox:collection:album", 4},
		{"https://h/v1/artists/ar01/albums", 4},
		{"tunelox:collection:artists", 3},
		{"browse/featured-playlists", 2},
		{"browse/new-releases", 2},
		{"browse/discover", 2},
		{"browse/categories/toplists", 2},
		{"content://com.tunelox.mobile.android.media/browse/browse/genre/workout", 2},
		{"tunelox:collection:playlists", 1},
		{"tunelox:collection", 0},
		{"browse/genres_and_mooods", 0},
		{"", 0},
		{nullptr, 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.viewType, TnLibraryView::listViewTypeFor(c.url)) << (c.url ? c.url : "(null)");
}

} // namespace
