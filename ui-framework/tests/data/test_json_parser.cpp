/* The page reader over page files as the service writes them: view pages,
 * ordinary pages of both layouts, search pages, track lists, entries
 * without a type, resource images, and files that are damaged or
 * hostile. */
#include "JsonParser.h"

#include <app_common.h>
#include <tnhost.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_root.h"

using Contents::GroupListInfo;
using Contents::ItemInfo;
using Contents::JsonParser;
using Contents::ListItemInfo;
using Contents::TrackInfo;

namespace {

const char *const kApp = "com.tunelox.w-tunelox";

/* A host root where this process is the main program, so the resource
 * folder is the package's. */
class ParserTest : public ::testing::Test {
protected:
	// The test framework builds a new fixture object, and with it a new root, for each test,
	// before SetUp runs.
	tntest::TestRoot root;

	void SetUp() override
	{
		// The package is registered before the process attaches under its name; if the attach
		// fails, the assertion in SetUp ends the test before its body runs.
		tnhost_registry_add(kApp, "/bin/false", "ui", kApp, "1.0.0");
		ASSERT_EQ(0, tnhost_app_attach(kApp));
	}

	// The default name is the same for each call, so a second write in a test replaces the first
	// page file. Load a page before writing the next one.
	std::string write(const std::string &content, const std::string &name = "page.json")
	{
		std::string path = root.file(name);
		// The stream is a temporary: it is flushed and closed at the end of this statement, so the
		// bytes are on disk before the path is handed back. Binary mode keeps them exactly as
		// given.
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}

	/* Loads content and reads it as an ordinary page into page. */
	bool read(const std::string &content, ListItemInfo *page)
	{
		// The parser is gone when this method returns, while the tests go on reading the page. The
		// page must therefore hold its own texts and not point into the parser's tree.
		JsonParser parser;
		if (!parser.load(write(content).c_str()))
			return false;
		parser.getRootList(page);
		return true;
	}
};

// Calls the getter through a member pointer, so an overridden getter such as the group item's
// getSubTitle is reached through an ItemInfo pointer. The bool result is dropped on purpose: a
// getter can return false and still hand out a text. The text belongs to the caller, hence the
// g_free, which accepts null.
std::string text(bool (ItemInfo::*getter)(char **), ItemInfo *item)
{
	char *out = nullptr;
	(item->*getter)(&out);
	std::string s = out ? out : "(null)";
	g_free(out);
	return s;
}

// The three entries differ in what the parser has to work with: a show and an album with both uri
// and href, and an entry with neither, whose type can only come from its id.
const char kViewPage[] =
	R"({"protocol":"http","type":"view","id":"v1","rendering":"grid","context_uri":"tunelox:view:v1",)"
	R"("total":3,"offset":0,"limit":20,"items":[)"
	R"({"index":0,"id":"s1","type":"show","uri":"tunelox:show:s1","href":"https://h/v1/shows/s1","title":"S"},)"
	R"({"index":1,"id":"a1","type":"album","uri":"tunelox:album:a1","href":"https://h/v1/albums/a1","image_id":"img1"},)"
	R"({"index":2,"id":"x/album/tunelox/9","image_rel":"images/a.png","playable":true}]})";

} // namespace

TEST_F(ParserTest, ViewPage)
{
	ListItemInfo page;
	ASSERT_TRUE(read(kViewPage, &page));
	EXPECT_EQ(3, page.total);
	EXPECT_EQ(0, page.offset);
	EXPECT_EQ(20, page.limit);
	EXPECT_STREQ("v1", page.getViewId());
	EXPECT_STREQ("tunelox:view:v1", page.getContextUri());
	EXPECT_EQ(ListItemInfo::RENDERING_GRID, page.getRendering());
	ASSERT_EQ(3, page.getItemCount());

	ItemInfo *show = page.getItem(0);
	EXPECT_EQ(ItemInfo::TYPE_SHOW, show->type);
	// With "protocol":"http" the album below opens by its uri, but a show opens by its href with
	// "/episodes" added.
	EXPECT_EQ("https://h/v1/shows/s1/episodes", text(&ItemInfo::getUrl, show));
	EXPECT_EQ("S", text(&ItemInfo::getTitle, show));

	ItemInfo *album = page.getItem(1);
	EXPECT_EQ(ItemInfo::TYPE_ALBUM, album->type);
	EXPECT_EQ("album", album->typeName);
	EXPECT_EQ("tunelox:album:a1", text(&ItemInfo::getUrl, album));
	EXPECT_EQ("img1", text(&ItemInfo::getImageUrl, album));
	EXPECT_EQ(1, album->index);

	// The path is allocated with malloc, so it goes back with free and not g_free. It is copied
	// first because the expected image path is built from it, with no separator added between the
	// two parts.
	char *res = app_get_resource_path();
	ASSERT_NE(nullptr, res);
	std::string resdir(res);
	free(res);
	ItemInfo *byId = page.getItem(2);
	// The type comes from "album/tunelox" in the id. typeName stays empty, since the entry has no
	// "type" text to fill it.
	EXPECT_EQ(ItemInfo::TYPE_ALBUM, byId->type);
	EXPECT_EQ("", byId->typeName);
	EXPECT_EQ(resdir + "images/a.png", text(&ItemInfo::getImageUrl, byId));
	EXPECT_TRUE(byId->playable);
	EXPECT_FALSE(byId->hasChildren);

	/* Without "protocol": entries open by href, and the view identity is
	 * not read. */
	std::string plain = kViewPage;
	// Takes the member out together with its comma, which leaves valid JSON. If kViewPage were
	// reworded so that the member is not found, replace would throw.
	plain.replace(plain.find(R"("protocol":"http",)"), strlen(R"("protocol":"http",)"), "");
	ListItemInfo other;
	ASSERT_TRUE(read(plain, &other));
	ASSERT_EQ(3, other.getItemCount());
	EXPECT_EQ("https://h/v1/albums/a1", text(&ItemInfo::getUrl, other.getItem(1)));
	EXPECT_EQ(nullptr, other.getViewId());
	EXPECT_EQ(nullptr, other.getContextUri());
	// The file still says "grid"; without "protocol" that is ignored along with the id and the
	// context URI.
	EXPECT_EQ(0, other.getRendering());
}

TEST_F(ParserTest, ViewRendering)
{
	// Names match whatever their case: "List" gives 1 and "CAROUSEL" gives 2. An unknown name, a
	// missing member and a number all give 0.
	struct {
		const char *member;
		int rendering;
	} cases[] = {
		{R"("rendering":"grid",)", 3}, {R"("rendering":"List",)", 1}, {R"("rendering":"CAROUSEL",)", 2},
		{R"("rendering":"tiles",)", 0}, {"", 0}, {R"("rendering":7,)", 0},
	};
	for (auto &c : cases) {
		ListItemInfo page;
		// Each member text brings its own trailing comma, so the empty one also leaves valid JSON.
		std::string file = std::string(R"({"protocol":"http","type":"view","id":"v",)") + c.member +
				   R"("items":[{"id":"a"}]})";
		ASSERT_TRUE(read(file, &page)) << file;
		EXPECT_EQ(c.rendering, page.getRendering()) << file;
		EXPECT_STREQ("v", page.getViewId());
	}
}

/* A search page as the service writes it: "albums" without items. */
TEST_F(ParserTest, SearchPage)
{
	const char file[] =
		R"({"protocol":"http","request_uri":"tunelox:search:abc",)"
		R"("tracks":{"href":"tunelox:search:abc:type:track","offset":0,"limit":20,"total":50,"items":[)"
		R"({"id":"t1","uri":"tunelox:track:t1","type":"track","title":"T","subtitle":"A","playable":true,"index":0,"source_type":"search"}]},)"
		R"("artists":{"href":"tunelox:search:abc:type:artist","offset":0,"limit":20,"total":3,"items":[)"
		R"({"id":"r1","uri":"tunelox:artist:r1","type":"artist","title":"R","index":0}]},)"
		R"("albums":{"href":"tunelox:search:abc:type:album"},)"
		R"("playlists":{"href":"tunelox:search:abc:type:playlist","offset":5,"limit":20,"total":25,"items":[)"
		R"({"id":"p1","uri":"tunelox:playlist:p1","type":"playlist","title":"P","index":5}]}})";
	JsonParser parser;
	ListItemInfo page;
	// Needs a loaded file; before that it reports -1 and does not touch the tree. A null page gets
	// the same answer below.
	EXPECT_EQ(-1, parser.getRootSearchList(&page)) << "nothing loaded";
	ASSERT_TRUE(parser.load(write(file).c_str()));
	EXPECT_EQ(-1, parser.getRootSearchList(nullptr));
	ASSERT_EQ(0, parser.getRootSearchList(&page));
	EXPECT_EQ(50, page.getTypeCount(ItemInfo::TYPE_TRACK));
	EXPECT_EQ(3, page.getTypeCount(ItemInfo::TYPE_ARTIST));
	// The "albums" group has only an href, so its count is 0 and it adds no items, and the groups
	// after it are still read.
	EXPECT_EQ(0, page.getTypeCount(ItemInfo::TYPE_ALBUM));
	EXPECT_EQ(25, page.getTypeCount(ItemInfo::TYPE_PLAYLIST));
	// Each group adds no more than its limit: 20 of the 50 tracks, all 3 artists and 20 of the 25
	// playlists make 43. The full counts are kept apart, per type.
	EXPECT_EQ(43, page.total);
	// This is the offset of the playlists; tracks and artists both start at 0.
	EXPECT_EQ(5, page.offset);
	EXPECT_EQ(20, page.limit);
	// Only entries present in the file become items, whatever the totals say. They stand in the
	// order tracks, artists, playlists.
	ASSERT_EQ(3, page.getItemCount());
	EXPECT_EQ("t1", text(&ItemInfo::getId, page.getItem(0)));
	EXPECT_STREQ("search", page.getItem(0)->getSourceType());
	EXPECT_EQ("r1", text(&ItemInfo::getId, page.getItem(1)));
	EXPECT_EQ("p1", text(&ItemInfo::getId, page.getItem(2)));
}

/* Entries without a type take it from their id; every entry gets a radio
 * name from a "tunelox:<kind>:" id. */
TEST_F(ParserTest, TypesAndRadioNamesFromIds)
{
	// Type and radio name are found independently. "tunelox:artist:123" gives "Artist Radio" but
	// no type, because a type needs the slash form, such as "artist/tunelox". "tunelox:genre" has
	// no second colon and so no radio name. An id holding both "playlist/tunelox" and
	// "album/tunelox" counts as a playlist, and the plural "albums/tunelox" is an album too.
	struct {
		const char *id;
		int type;
		const char *radioName;
	} cases[] = {
		{"tunelox:artist:123", 0, "Artist Radio"},
		{"tunelox:genre", 0, "(null)"},
		{"x/playlist/tunelox/album/tunelox", ItemInfo::TYPE_PLAYLIST, "(null)"},
		{"y/albums/tunelox/1", ItemInfo::TYPE_ALBUM, "(null)"},
		{"z/artist/tunelox/2", ItemInfo::TYPE_ARTIST, "(null)"},
		{"tunelox:station:radio/tunelox/3", ItemInfo::TYPE_RADIO, "Station Radio"},
		{"plain", 0, "(null)"},
	};
	std::string file = R"({"protocol":"http","total":7,"items":[)";
	for (auto &c : cases)
		file += std::string(R"({"id":")") + c.id + R"("},)";
	// Each entry was added with a comma after it; the last comma is overwritten by the bracket
	// that closes the array.
	file.back() = ']';
	file += "}";
	ListItemInfo page;
	ASSERT_TRUE(read(file, &page));
	ASSERT_EQ(7, page.getItemCount());
	for (int i = 0; i < 7; i++) {
		// The items of an ordinary page are GroupListInfo objects, which is what makes this cast
		// valid.
		GroupListInfo *item = static_cast<GroupListInfo *>(page.getItem(i));
		// This check has to come before the type is overwritten below.
		EXPECT_EQ(cases[i].type, item->type) << cases[i].id;
		EXPECT_EQ("", item->typeName);
		/* The radio name shows as the subtitle of a radio item. */
		item->type = ItemInfo::TYPE_RADIO;
		EXPECT_EQ(cases[i].radioName, text(&ItemInfo::getSubTitle, item)) << cases[i].id;
	}
	EXPECT_TRUE(root.log_has("unknown json track type"));
}

/* A companion page as the service writes it from the phone's reply: the
 * phone's URI in href, the browse root's added entry with a resource
 * icon. */
TEST_F(ParserTest, CompanionPage)
{
	const char file[] =
		R"({"protocol":"iap","offset":0,"limit":3,"total":3,"items":[)"
		R"({"index":0,"id":"p1","title":"Mix","subtitle":null,"image_id":"content://img/1","playable":true,"has_children":true,)"
		R"("href":"content://com.tunelox.mobile.android.media/tunelox%3Aplaylist%3Ap1","uri":"tunelox:playlist:p1","type":"playlist"},)"
		R"({"id":"browse/genres_and_mooods","uri":"browse/genres_and_mooods","href":"browse/genres_and_mooods",)"
		R"("title":"Genres & Moods","subtitle":"","playable":false,"has_children":true,"image_rel":"icons/KT4_GenresMoods_Icon.png"}]})";
	ListItemInfo page;
	ASSERT_TRUE(read(file, &page));
	// The file gives a total of 3 but holds two entries; the item count follows the entries.
	ASSERT_EQ(2, page.getItemCount());
	ItemInfo *mix = page.getItem(0);
	EXPECT_EQ(ItemInfo::TYPE_PLAYLIST, mix->type);
	// Under "iap" an entry opens by its href, although a uri is present. The percent signs stay
	// encoded.
	EXPECT_EQ("content://com.tunelox.mobile.android.media/tunelox%3Aplaylist%3Ap1", text(&ItemInfo::getUrl, mix));
	EXPECT_EQ("tunelox:playlist:p1", text(&ItemInfo::getUri, mix));
	EXPECT_EQ("BY TUNELOX", text(&ItemInfo::getSubTitle, mix)) << "a group entry without subtitle";
	EXPECT_EQ("content://img/1", text(&ItemInfo::getImageUrl, mix));
	EXPECT_TRUE(mix->playable);
	EXPECT_TRUE(mix->hasChildren);
	ItemInfo *genres = page.getItem(1);
	EXPECT_EQ("browse/genres_and_mooods", text(&ItemInfo::getUrl, genres));
	char *res = app_get_resource_path();
	EXPECT_EQ(std::string(res) + "icons/KT4_GenresMoods_Icon.png", text(&ItemInfo::getImageUrl, genres));
	free(res);
}

TEST_F(ParserTest, EmptyAbsentAndOddItems)
{
	/* An empty array: numbers set, no items. */
	ListItemInfo empty;
	ASSERT_TRUE(read(R"({"total":0,"offset":40,"limit":20,"items":[]})", &empty));
	EXPECT_EQ(0, empty.getItemCount());
	EXPECT_EQ(40, empty.offset);
	EXPECT_EQ(20, empty.limit);
	EXPECT_TRUE(root.log_has("node items is empty array, array_len=0. plz check tunelox rsp."));

	/* No "items": the page is left as it was. */
	ListItemInfo untouched;
	// A value that differs from the file's total of 1, so that any write to the page would show.
	untouched.total = 9;
	ASSERT_TRUE(read(R"({"total":1,"offset":0,"limit":20})", &untouched));
	EXPECT_EQ(9, untouched.total);
	EXPECT_TRUE(root.log_has("No such memeber [items]"));

	/* Elements that are no objects are skipped, the others kept. */
	ListItemInfo odd;
	ASSERT_TRUE(read(R"({"items":[1,"x",null,[],{"id":"kept"}]})", &odd));
	// The kept object is fifth in the array but first in the page: skipped elements leave no gaps.
	ASSERT_EQ(1, odd.getItemCount());
	EXPECT_EQ("kept", text(&ItemInfo::getId, odd.getItem(0)));
	EXPECT_TRUE(root.log_has("obj is NULL!!!"));
}

/* image_rel must name a file inside the resources; otherwise the entry's
 * image_id stands. */
TEST_F(ParserTest, ImageRelStaysInsideTheResources)
{
	// Empty path components are allowed, even 200,000 in a row, and the slashes are kept as they
	// are: the expected address is the resource folder plus this exact text.
	std::string many = "icons" + std::string(200000, '/') + "x.png";
	char *res = app_get_resource_path();
	ASSERT_NE(nullptr, res);
	std::string resdir(res);
	free(res);
	// A path is refused when it is empty, starts with a slash, or has a component that is exactly
	// "." or "..", at the start, in the middle or at the end. Dots inside a longer name do no
	// harm, so "..a", "b..png" and "..." are taken.
	struct {
		std::string rel;
		bool taken;
	} cases[] = {
		{"../../../etc/passwd", false},
		{"/etc/passwd", false},
		{"icons/../../x.png", false},
		{"./a.png", false},
		{"", false},
		{"icons/..", false},
		{"icons/.", false},
		{"..a/b..png", true},
		{"icons/.../x.png", true},
		{many, true},
	};
	for (const auto &c : cases) {
		ListItemInfo page;
		std::string file = R"({"items":[{"id":"a","image_rel":")" + c.rel + R"(","image_id":"fallback"}]})";
		// The message is cut to 40 characters so that a failure with the very long path stays
		// readable.
		ASSERT_TRUE(read(file, &page)) << c.rel.substr(0, 40);
		ASSERT_EQ(1, page.getItemCount());
		EXPECT_EQ(c.taken ? resdir + c.rel : "fallback", text(&ItemInfo::getImageUrl, page.getItem(0)))
			<< c.rel.substr(0, 40);
	}
	EXPECT_TRUE(root.log_has("image_rel [../../../etc/passwd] refused"));
}

/* Damaged and hostile files: nothing loaded (logged), or a page whose
 * numbers are stored as read and whose items are only those present. */
TEST_F(ParserTest, HostileFiles)
{
	// The brackets balance, so depth is the only thing wrong with the nesting. The root is an
	// array as well, yet the log expected is the one about depth, so that check comes before the
	// one on the root's type.
	std::string deep = std::string(100000, '[') + std::string(100000, ']');
	std::string deepObject = R"({"items":[)";
	// Each round opens an object that holds the next one under "a"; the line after the loop puts 1
	// in the innermost and closes all 130. The file is well formed and refused for its depth
	// alone.
	for (int i = 0; i < 130; i++)
		deepObject += R"({"a":)";
	deepObject += "1" + std::string(130, '}') + "]}";
	/* The parser also takes single-quoted strings and comments: a double
	 * quote inside one must not hide the brackets after it from the depth
	 * check (a cached page of about 200 KB overflowed the stack). */
	std::string brackets(200000, '[');
	// For this file and the next the expected log names the quoting or the comment, not the depth.
	std::string afterQuote = R"({"items":[],"note":'"',"more":)" + brackets;
	std::string afterComment = R"({"items":[] /* " */,"more":)" + brackets;
	// "items" is checked for refused files as well, where it is 0, and a null "log" means that no
	// message is looked for. The checks after the loop pick two cases by position, 8 for "huge
	// counts" and 11 for "wrong member types", so a case added before them shifts those numbers.
	struct {
		const char *name;
		std::string content;
		bool loads;
		int items;
		const char *log;
	} cases[] = {
		{"truncated", std::string(kViewPage).substr(0, 120), false, 0, "error != NULL!!!"},
		{"not json", "<html>502 Bad Gateway</html>", false, 0, "error->message : ["},
		{"empty file", "", false, 0, "error->message : ["},
		{"root array", R"([{"items":[{"id":"a"}]}])", false, 0, "root is not an object"},
		{"root string", R"("items")", false, 0, "root is not an object"},
		{"deep arrays", deep, false, 0, "nested too deeply"},
		{"deep entry", deepObject, false, 0, "nested too deeply"},
		{"brackets in strings", R"({"items":[{"id":")" + std::string(200, '[') + R"("}]})", true, 1, nullptr},
		{"huge counts", R"({"total":1099511627776,"offset":2147483647,"limit":-1,"items":[{"index":9223372036854775807}]})",
		 true, 1, nullptr},
		{"items an object", R"({"total":5,"items":{"0":{"id":"a"}}})", true, 0, "Node is not array type"},
		{"items a string", R"({"items":"[{\"id\":\"a\"}]"})", true, 0, "Node is not array type"},
		{"wrong member types",
		 R"({"total":"5","offset":[],"limit":{},"items":[{"index":"1","id":7,"type":["album"],"title":{},"playable":"true","has_children":1,"image_rel":5,"image_id":false}]})",
		 true, 1, "node does not has string"},
		{"deep after a quoted quote", afterQuote, false, 0, "single-quoted string or comment"},
		{"deep after a commented quote", afterComment, false, 0, "single-quoted string or comment"},
	};
	for (auto &c : cases) {
		JsonParser parser;
		ListItemInfo page;
		bool loaded = parser.load(write(c.content).c_str());
		EXPECT_EQ(c.loads, loaded) << c.name;
		if (loaded) {
			parser.getRootList(&page);
		} else {
			// A refused file leaves the parser as if nothing had been loaded, so the search reader
			// answers -1 as it does before any load.
			EXPECT_EQ(-1, parser.getRootSearchList(&page)) << c.name;
		}
		EXPECT_EQ(c.items, page.getItemCount()) << c.name;
		if (c.log) {
			EXPECT_TRUE(root.log_has(c.log)) << c.name;
		}
	}

	/* The numbers of "huge counts", as the page's 32-bit fields hold them;
	 * a negative limit is no page size. */
	JsonParser parser;
	ListItemInfo page;
	ASSERT_TRUE(parser.load(write(cases[8].content).c_str()));
	parser.getRootList(&page);
	// 1099511627776 is 2 to the power of 40; its low 32 bits are all zero, so the field holds 0.
	EXPECT_EQ(0, page.total);
	EXPECT_EQ(2147483647, page.offset);
	EXPECT_EQ(-1, page.limit);
	// With a limit of -1 the offset is not divided, and the page index is 0.
	EXPECT_EQ(0, page.getPageIndex());
	// 9223372036854775807 has all of its low 32 bits set, which reads as -1 in a signed 32-bit
	// field.
	EXPECT_EQ(-1, page.getItem(0)->index);

	/* "wrong member types": nothing of the wrong type was taken. */
	JsonParser wrong;
	ListItemInfo typed;
	ASSERT_TRUE(wrong.load(write(cases[11].content).c_str()));
	wrong.getRootList(&typed);
	ItemInfo *item = typed.getItem(0);
	// The entry still becomes an item: a member of the wrong type is passed over and does not drop
	// the entry. The fields keep their starting values.
	ASSERT_NE(nullptr, item);
	EXPECT_EQ(0, typed.total);
	EXPECT_EQ(0, item->index);
	EXPECT_EQ(0, item->type);
	EXPECT_EQ("(null)", text(&ItemInfo::getId, item));
	EXPECT_EQ("(null)", text(&ItemInfo::getImageUrl, item));
	// The text "true" does not count here, whereas "directly_playable" in a track list is read as
	// text.
	EXPECT_FALSE(item->playable);
	EXPECT_FALSE(item->hasChildren);

	/* A missing file, a folder, a null path, a file over the size limit. */
	JsonParser p;
	EXPECT_FALSE(p.load(root.file("missing.json").c_str()));
	// The path of the root itself is a folder: it exists but cannot be read as a page.
	EXPECT_FALSE(p.load(root.path().c_str()));
	EXPECT_FALSE(p.load(static_cast<const char *>(nullptr)));
	EXPECT_TRUE(root.log_has("input parameter error!!!"));
	std::string big = root.file("big.json");
	{
		std::ofstream(big) << R"({"items":[]})";
	}
	// Growing the file with truncate gives it a size one byte over the limit without writing that
	// much data. The cast comes first so that the addition is done in off_t.
	ASSERT_EQ(0, truncate(big.c_str(), (off_t)JsonParser::MAX_FILE_SIZE + 1));
	EXPECT_FALSE(p.load(big.c_str()));
	EXPECT_TRUE(root.log_has("file too large"));
	// This form takes a buffer and its size, and logs both when it refuses them.
	EXPECT_FALSE(p.load(static_cast<const char *>(nullptr), 0));
	EXPECT_TRUE(root.log_has("input parameter error!!! pBuffer : [(null)], nSize : [0]"));
}

/* Track lists in both layouts: the phone's (the cache's mode 1) at the
 * root, the Web API's under "tracks". */
TEST_F(ParserTest, TrackLists)
{
	// Covers what a track may lack. Only the text "true" makes a track playable: the third entry
	// has a boolean true and ends up as 0, as does the fourth, which has no such member. The bare
	// 7 is skipped, so five elements give four tracks.
	const char entries[] =
		R"([{"uri":"tunelox:track:1","title":"One","subtitle":"Ann","directly_playable":"true"},)"
		R"({"uri":"tunelox:track:2","title":"Two","directly_playable":"false"},)"
		R"(7,{"title":"Three","directly_playable":true},{"uri":"tunelox:track:4","subtitle":"Dee"}])";
	const std::string phone = std::string(R"({"total":4,"items":)") + entries + "}";
	const std::string web = std::string(R"({"protocol":"http","tracks":{"total":4,"items":)") + entries + "}}";
	/* url|title|track subtitle|playable of each track read. */
	const std::vector<std::string> all = {"tunelox:track:1|One|Ann|1", "tunelox:track:2|Two|(null)|0",
					      "(null)|Three|(null)|0", "tunelox:track:4|(null)|Dee|0"};
	// Mode 1 looks for "items" at the root; modes 0 and 2 look under "tracks". A file in the other
	// layout gives no tracks and a log line about the member that was not found.
	struct {
		const char *name;
		std::string file;
		int mode;
		std::vector<std::string> tracks;
		const char *log;
	} cases[] = {
		{"phone layout", phone, 1, all, "obj is NULL!!!"},
		{"web layout", web, 0, all, nullptr},
		{"web layout, other mode", web, 2, all, nullptr},
		{"web file in mode 1", web, 1, {}, "No such memeber [items]"},
		{"phone file in mode 0", phone, 0, {}, "No such memeber [tracks]"},
		{"tracks not an object", R"({"tracks":[{"uri":"a"}]})", 0, {}, "INVALID PARAM RETURN"},
		{"items not an array", R"({"items":{"uri":"a"}})", 1, {}, "Node is not array type"},
		{"empty items", R"({"items":[]})", 1, {}, "node items is empty array"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// The log keeps growing over the cases, so a text may be there already from an earlier
		// one. Its count is taken before the parse and must be higher afterwards.
		int logged = c.log ? tntest::count_of(root.log(), c.log) : 0;
		JsonParser parser;
		ASSERT_TRUE(parser.load(write(c.file).c_str()));
		std::vector<ItemInfo *> items;
		parser.getTrackList(&items, c.mode);
		std::vector<std::string> got;
		for (ItemInfo *item : items) {
			// The vector holds base pointers; the cast checks that each one really is a TrackInfo,
			// whose own getters are needed below.
			TrackInfo *track = dynamic_cast<TrackInfo *>(item);
			ASSERT_NE(nullptr, track);
			EXPECT_EQ(0, track->type);
			EXPECT_EQ("(null)", text(&ItemInfo::getUri, track)) << "the uri is read as the url";
			// getTrackSubtitle is a member of TrackInfo, so the text helper cannot call it. The
			// result is copied into the string before it is freed.
			char *sub = nullptr;
			track->getTrackSubtitle(&sub);
			got.push_back(text(&ItemInfo::getUrl, track) + "|" + text(&ItemInfo::getTitle, track) + "|" +
				      (sub ? sub : "(null)") + "|" + (track->playable ? "1" : "0"));
			g_free(sub);
		}
		// The tracks belong to the caller. A plain vector does not delete what its pointers refer
		// to, unlike a page, which frees its items itself.
		for (ItemInfo *item : items)
			delete item;
		EXPECT_EQ(c.tracks, got);
		if (c.log) {
			EXPECT_LT(logged, tntest::count_of(root.log(), c.log));
		}
	}

	/* Nothing is read before a load, nor into no vector. */
	JsonParser parser;
	std::vector<ItemInfo *> items;
	parser.getTrackList(&items, 1);
	EXPECT_TRUE(items.empty());
	ASSERT_TRUE(parser.load(write(phone).c_str()));
	// Only the return without a crash is checked here, as there is nowhere for results to go.
	parser.getTrackList(nullptr, 1);
}

/* A text member of each object of an array, in order. */
TEST_F(ParserTest, StringArrays)
{
	const char file[] =
		R"({"artists":[{"name":"Ann"},{"name":"Bo","id":"b"},{"id":"c"},"Cy",{"name":7},{"name":null},{"name":"Di"}],)"
		R"("none":[],"one":{"name":"x"}})";
	// "found" tells whether the named member exists, not whether it gave any texts: "none" is
	// empty and "one" is an object, and both still return true. Elements that are no objects, and
	// members that are missing, null or numbers, are skipped, so "name" gives Ann, Bo and Di.
	struct {
		const char *array, *member;
		bool found;
		std::vector<std::string> texts;
	} cases[] = {
		{"artists", "name", true, {"Ann", "Bo", "Di"}},
		{"artists", "id", true, {"b", "c"}},
		{"none", "name", true, {}},
		{"one", "name", true, {}},
		{"missing", "name", false, {}},
		{nullptr, "name", false, {}},
		{"artists", nullptr, false, {}},
	};
	JsonParser parser;
	std::vector<std::string> out;
	// With a null first argument the array is looked up in the root object of the loaded file, so
	// this fails until a load has succeeded.
	EXPECT_FALSE(parser.__parse_string_array(nullptr, "artists", "name", &out)) << "nothing loaded";
	ASSERT_TRUE(parser.load(write(file).c_str()));
	for (auto &c : cases) {
		// One vector serves all the cases; clearing it keeps the texts of one case out of the next
		// comparison.
		out.clear();
		std::string name = std::string(c.array ? c.array : "(null)") + "." + (c.member ? c.member : "(null)");
		EXPECT_EQ(c.found, parser.__parse_string_array(nullptr, c.array, c.member, &out)) << name;
		EXPECT_EQ(c.texts, out) << name;
	}
	EXPECT_FALSE(parser.__parse_string_array(nullptr, "artists", "name", nullptr));
}
