/* List page files: Web API replies and phone replies converted into pages,
 * compared byte for byte with the pages the readers of the user-interface
 * programs expect, and the small readers the service applies to them. */
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "test_root.h"
#include "tn-json.h"

namespace {

// The href values in the replies of kCases spell this address out in full, so a change here has to
// be made in those texts as well.
const char *kBase = "https://api.example.test";

// A file that cannot be opened gives an empty string, so a page that was not written shows up as a
// failed comparison with the expected text.
std::string read_file(const std::string &path)
{
	// The stream is opened in text mode and copied whole through its buffer, so spaces and line
	// ends in the page reach the comparison unchanged.
	std::ifstream in(path);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// text is in the file when the next call reads it. The directory has to exist already.
void write_file(const std::string &path, const std::string &text)
{
	std::ofstream(path) << text;
}

/* A host root whose provisioning names the Web API base address. */
struct PageRoot {
	// Built before the constructor body runs, which needs its file() to form the path. Tests reach
	// the log and further paths through it as root.root.
	tntest::TestRoot root;
	PageRoot()
	{
		std::string dir = root.file("pkg/com.tunelox.w-tunelox/provision");
		// An output stream creates no directories, so the provisioning directory is made before
		// the file in it.
		g_mkdir_with_parents(dir.c_str(), 0700);
		write_file(dir + "/service.ini", std::string("[webapi]\nbase_url=") + kBase + "\n");
	}
};

// One conversion: what the caller tells the library about a list, the reply it got, and the page
// text that must come out.
struct Case {
	const char *name;
	// In this table 14 goes with a search of one kind, 15 with a search over all sections, 16 with
	// views, and 0 with the rest.
	int list_type;
	// The page repeats this as request_uri, cut at the question mark:
	// "tunelox:user:u1:playlist:p1?x=1" comes out as "tunelox:user:u1:playlist:p1".
	const char *uri;
	const char *endpoint; /* nullptr: taken from the reply */
	// May be nullptr; the expected page then has no etag member.
	const char *etag;
	// Some replies hold broken parts on purpose. In search_all_sections the albums' items are an
	// object and playlists are absent, so both sections shrink to their href, while the artists'
	// empty array stays as an empty items list.
	const char *reply;
	// Compared as text, so the order of members, null against an absent member, and the lack of
	// white space all count.
	const char *page;
};

// A row's index is the page offset plus its place in the reply, dropped elements included: in the
// first case the offset is 20, the bare 5 at place 1 is dropped, and the track at place 2 gets 22.
// Images of width 640, 300 and 64 give the 300 one as image_id and the 640 one as image_large_id;
// with 640 and 480 the first serves as both. The episode's 1859999 ms are 30.99 minutes and come
// out as "30 MIN", so minutes are rounded down.
const Case kCases[] = {
	{"playlist_tracks_wrapped", 0, "tunelox:user:u1:playlist:p1?x=1", "/v1/users/u1/playlists/p1", "W/\"e1\"",
	 R"({"href":"https://api.example.test/v1/users/u1/playlists/p1","tracks":{"offset":20,"limit":3,"total":23,"items":[
	   {"track":{"id":"t1","uri":"tunelox:track:t1","type":"track","name":"One","artists":[{"name":"A1"},{"name":"A2"}],
	     "album":{"images":[{"width":640,"url":"L"},{"width":300,"url":"M"},{"width":64,"url":"S"}]}}},
	   5,
	   {"track":{"id":"t2","uri":"tunelox:track:t2","type":"track","name":"Two","is_playable":false,"artists":[{}]}}]}})",
	 R"({"protocol":"http","request_uri":"tunelox:user:u1:playlist:p1","offset":20,"limit":3,"total":23,"items":[)"
	 R"({"id":"t1","uri":"tunelox:track:t1","type":"track","title":"One","image_id":"M","image_large_id":"L","subtitle":"A1","has_children":false,"playable":true,"index":20},)"
	 R"({"id":"t2","uri":"tunelox:track:t2","type":"track","title":"Two","subtitle":null,"has_children":false,"playable":false,"index":22}],)"
	 R"("etag":"W/\"e1\""})"},
	{"album_tracks_take_album_images", 0, "tunelox:album:a1", "/v1/albums/a1", nullptr,
	 R"({"images":[{"width":640,"url":"L"},{"width":480,"url":"K"}],"tracks":{"offset":0,"limit":1,"total":1,"items":[
	   {"id":"t3","uri":"tunelox:track:t3","type":"track","name":"Three","artists":[{"name":"B"}]}]}})",
	 R"({"protocol":"http","request_uri":"tunelox:album:a1","offset":0,"limit":1,"total":1,"items":[)"
	 R"({"id":"t3","uri":"tunelox:track:t3","type":"track","title":"Three","image_id":"L","image_large_id":"L","href":null,"has_children":false,"subtitle":"B","playable":true,"index":0}]})"},
	{"saved_albums_unwrap", 0, "tunelox:collection:album", "/v1/me/albums", nullptr,
	 R"({"offset":0,"limit":2,"total":2,"items":[{"added_at":"x","album":{"id":"a1","uri":"tunelox:album:a1","type":"album",
	   "name":"Al","href":"https://api.example.test/v1/albums/a1","artists":[{"name":"Ar"}],"images":[]}},{"added_at":"y"}]})",
	 R"({"protocol":"http","request_uri":"tunelox:collection:album","offset":0,"limit":2,"total":2,"items":[)"
	 R"({"id":"a1","uri":"tunelox:album:a1","type":"album","title":"Al","image_id":null,"image_large_id":null,)"
	 R"("href":"https://api.example.test/v1/albums/a1/tracks","has_children":true,"subtitle":"Ar","playable":true,"index":0}]})"},
	{"categories", 0, "browse/genres_and_mooods", "/v1/browse/categories", nullptr,
	 R"({"categories":{"offset":1,"limit":2,"total":30,"items":[{"id":"pop","name":"Pop",
	   "href":"https://api.example.test/v1/browse/categories/pop","icons":[{"width":null,"url":"I"}]},
	   {"name":"No id","href":"https://api.example.test/v1/browse/categories/"}]}})",
	 R"({"protocol":"http","request_uri":"browse/genres_and_mooods","offset":1,"limit":2,"total":30,"items":[)"
	 R"({"id":"pop","title":"Pop","uri":"browse/categories/pop","subtitle":"","type":"playlist","image_id":"I","image_large_id":"I",)"
	 R"("has_children":true,"href":"https://api.example.test/v1/browse/categories/pop/playlists","playable":true,"index":1}]})"},
	{"toplists_owner_text", 0, "browse/categories/toplists", "/v1/browse/categories/toplists/playlists", nullptr,
	 R"({"message":"Top","playlists":{"offset":0,"limit":2,"total":2,"items":[{"id":"p1","uri":"tunelox:playlist:p1","type":"playlist",
	   "name":"Top 50","href":"H","owner":{"id":"tunelox","display_name":"tunelox"},"tracks":{"href":"H/tracks","total":50},
	   "images":[{"width":640,"url":"L"},{"width":480,"url":"K"}]},
	   {"id":"p2","uri":"tunelox:playlist:p2","type":"playlist","name":"Mine","owner":{"id":"someone"},"tracks":{"total":0}}]}})",
	 R"({"protocol":"http","request_uri":"browse/categories/toplists","message":"Top","offset":0,"limit":2,"total":2,"items":[)"
	 R"({"id":"p1","uri":"tunelox:playlist:p1","type":"playlist","title":"Top 50","image_id":"L","image_large_id":"L",)"
	 R"("href":"H/tracks","has_children":true,"subtitle":"By Tunelox • 50 Songs","playable":true,"index":0,"source_type":"toplist"},)"
	 R"({"id":"p2","uri":"tunelox:playlist:p2","type":"playlist","title":"Mine","href":null,"has_children":false,"subtitle":"0 Songs","playable":true,"index":1,"source_type":"toplist"}]})"},
	{"new_releases_endpoint_from_reply_href", 0, "https://api.example.test/v1/browse/new-releases?offset=0&limit=2", nullptr, nullptr,
	 R"({"href":"https://api.example.test/v1/browse/new-releases?offset=0&limit=2","albums":{"offset":0,"limit":2,"total":9,"items":[
	   {"id":"a","uri":"tunelox:album:a","type":"album","name":"A","href":"HA","images":[{"width":300,"url":"M"},{"width":300,"url":"N"}]}]}})",
	 R"({"protocol":"http","request_uri":"https://api.example.test/v1/browse/new-releases","offset":0,"limit":2,"total":9,"items":[)"
	 R"({"id":"a","uri":"tunelox:album:a","type":"album","title":"A","image_id":"M","image_large_id":"M","href":"HA/tracks",)"
	 R"("has_children":true,"subtitle":"","playable":true,"index":0}]})"},
	{"search_all_sections", 15, "tunelox:search:abc", nullptr, nullptr,
	 R"({"tracks":{"href":"x","offset":0,"limit":1,"total":5,"items":[{"id":"t1","uri":"tunelox:track:t1","type":"track","name":"T",
	   "artists":[{"name":"A"}],"album":{"images":[]}}]},"artists":{"offset":0,"limit":1,"total":0,"items":[]},
	   "albums":{"offset":0,"limit":1,"total":2,"items":{"0":{}}}})",
	 R"({"protocol":"http","request_uri":"tunelox:search:abc",)"
	 R"("tracks":{"href":"tunelox:search:abc:type:track","offset":0,"limit":1,"total":5,"items":[)"
	 R"({"id":"t1","uri":"tunelox:track:t1","type":"track","title":"T","image_id":null,"image_large_id":null,"href":null,)"
	 R"("has_children":false,"subtitle":"A","playable":true,"index":0,"source_type":"search"}]},)"
	 R"("artists":{"href":"tunelox:search:abc:type:artist","offset":0,"limit":1,"total":0,"items":[]},)"
	 R"("albums":{"href":"tunelox:search:abc:type:album"},"playlists":{"href":"tunelox:search:abc:type:playlist"}})"},
	{"search_one_kind", 14, "tunelox:search:abc:artist", nullptr, nullptr,
	 R"({"artists":{"offset":0,"limit":1,"total":1,"items":[{"id":"r1","uri":"tunelox:artist:r1","type":"artist","name":"R",
	   "href":"https://api.example.test/v1/artists/r1","images":[{"width":200,"url":"S"}]}]}})",
	 R"({"protocol":"http","request_uri":"tunelox:search:abc:artist","offset":0,"limit":1,"total":1,"items":[)"
	 R"({"id":"r1","uri":"tunelox:artist:r1","type":"artist","title":"R","image_id":"S","image_large_id":"S",)"
	 R"("href":"https://api.example.test/v1/artists/r1/albums","has_children":true,"subtitle":"","playable":false,"index":0}]})"},
	{"view_page", 16, "tunelox:view:v1", "/v1/views/v1", nullptr,
	 R"({"type":"view","id":"v1","rendering":"GRID","custom_fields":{"context_uri":["tunelox:playlist:ctx","other"]},
	   "content":{"href":"https://api.example.test/v1/views/v1?locale=en&timestamp=2020-01-01T00:00:00&timestamp=2","offset":10,"limit":5,"total":16,"items":[
	   {"type":"album","id":"a","uri":"tunelox:album:a","name":"A","href":"HA","artists":[{"name":"X"}],"images":[{"width":300,"url":"U"}]},
	   {"type":"playlist","id":"p","uri":"tunelox:playlist:p","name":"P","owner":{"display_name":"tunelox"},"tracks":{"total":50}},
	   {"type":"show","id":"s","uri":"tunelox:show:s","name":"S","publisher":"Pub","href":"HS"},
	   {"type":"track","id":"t","uri":"tunelox:track:t","name":"T"},
	   {"id":"no-type"},
	   {"type":"link","id":"l","name":"More","href":"https://api.example.test/v1/views/more"}]}})",
	 R"({"protocol":"http","request_uri":"tunelox:view:v1","type":"view","id":"v1","rendering":"GRID","context_uri":"tunelox:playlist:ctx",)"
	 R"("timestamp":"2020-01-01T00:00:00","offset":10,"limit":5,"total":16,"items":[)"
	 R"({"id":"a","uri":"tunelox:album:a","type":"album","title":"A","subtitle":"Album • by X","href":"HA","playable":true,"has_children":true,"image_id":"U","image_large_id":"U","index":10},)"
	 R"({"id":"p","uri":"tunelox:playlist:p","type":"playlist","title":"P","subtitle":"Playlist • by Tunelox","playable":true,"has_children":true,"index":11},)"
	 R"({"id":"s","uri":"tunelox:show:s","type":"show","title":"S","subtitle":"Pub","href":"HS","has_children":true,"index":12},)"
	 R"({"id":"t","uri":"tunelox:track:t","type":"track","title":"T","playable":true,"has_children":false,"index":13},)"
	 R"({"id":"l","type":"link","title":"More","uri":"https://api.example.test/v1/views/more","has_children":true,"index":15}]})"},
	{"recommendations", 0, "browse/discover", "/v1/recommendations", nullptr,
	 R"({"tracks":[{"id":"t","uri":"tunelox:track:t","type":"track","name":"T","album":{"images":[{"width":64,"url":"S"}]},"artists":[{"name":"A"}]},
	   {"id":"u","uri":"tunelox:track:u","type":"track","name":"U","is_playable":false}],"seeds":[]})",
	 R"({"protocol":"http","request_uri":"browse/discover","offset":0,"limit":2,"total":2,"items":[)"
	 R"({"id":"t","uri":"tunelox:track:t","type":"track","title":"T","image_id":"S","image_large_id":"S","href":null,"has_children":false,"subtitle":"A","playable":true,"index":0},)"
	 R"({"id":"u","uri":"tunelox:track:u","type":"track","title":"U","href":null,"has_children":false,"subtitle":"","playable":false,"index":1}]})"},
	{"top_tracks_without_tracks", 0, "tunelox:artist:r1:top", "/v1/artists/r1/top-tracks", nullptr, R"({"other":1})",
	 R"({"protocol":"http","request_uri":"tunelox:artist:r1:top","items":[]})"},
	/* Dropped: no track, an empty element, a track with only a name, one
	 * with an empty name; the index of the row kept counts them. */
	{"items_without_what_a_row_needs", 0, "tunelox:playlist:p9", "/v1/playlists/p9/tracks", nullptr,
	 R"({"offset":40,"limit":20,"total":45,"items":[{"track":{}},{},{"track":{"name":"Only a name","type":"track"}},
	   {"track":{"uri":"tunelox:track:n","name":""}},{"track":{"id":"g","uri":"tunelox:track:g","type":"track","name":"Good"}}]})",
	 R"({"protocol":"http","request_uri":"tunelox:playlist:p9","offset":40,"limit":20,"total":45,"items":[)"
	 R"({"id":"g","uri":"tunelox:track:g","type":"track","title":"Good","subtitle":null,"has_children":false,"playable":true,"index":44}]})"},
	{"view_link_without_address", 16, "tunelox:view:v2", "/v1/views/v2", nullptr,
	 R"({"type":"view","id":"v2","content":{"offset":0,"limit":2,"total":2,"items":[
	   {"type":"link","id":"l","name":"Nowhere"},{"type":"artist","id":"r","uri":"tunelox:artist:r","name":"R"}]}})",
	 R"({"protocol":"http","request_uri":"tunelox:view:v2","type":"view","id":"v2","offset":0,"limit":2,"total":2,"items":[)"
	 R"({"id":"r","uri":"tunelox:artist:r","type":"artist","title":"R","subtitle":"Artist","playable":true,"has_children":true,"index":1}]})"},
	{"episodes", 0, "tunelox:show:s1", "/v1/shows/s1/episodes", nullptr,
	 R"({"offset":0,"limit":1,"total":1,"items":[{"id":"e","uri":"tunelox:episode:e","type":"episode","name":"E","release_date":"2020-02-02",
	   "duration_ms":1859999,"href":"HE","description":"D","is_playable":false}]})",
	 R"({"protocol":"http","request_uri":"tunelox:show:s1","offset":0,"limit":1,"total":1,"items":[)"
	 R"({"id":"e","uri":"tunelox:episode:e","type":"episode","title":"E","subtitle":"2020-02-02 • 30 MIN","href":"HE","has_children":false,"description":"D","playable":false,"index":0}]})"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the raw bytes of the struct instead of the case name.
void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name;
}

// Holds no state of its own: the host root is made in the test body, so each case starts from a
// fresh one.
class PageCase : public ::testing::TestWithParam<Case> {};

// Runs the calls in the order a caller needs: load the reply, describe the list, parse, add the
// etag, save. The result is judged from the saved file alone, which covers the conversion and the
// writing together.
TEST_P(PageCase, ConvertsToExactPage)
{
	PageRoot root;
	const Case &c = GetParam();
	tn_json_h *h = nullptr;
	// A length of -1 stands for a NUL-terminated text. The check is fatal because the calls after
	// it need the handle.
	ASSERT_EQ(0, tn_json_new(TN_JSON_PROTOCOL_HTTP, c.reply, -1, &h));
	ASSERT_EQ(0, tn_json_list_set_type(h, c.list_type, c.uri));
	// A nullptr endpoint is a valid argument and must be accepted too; the search cases and the
	// new releases case pass one.
	ASSERT_EQ(0, tn_json_list_set_endpoint(h, c.endpoint));
	// Type, uri and endpoint are set by now, since the shape of the page depends on them. In
	// view_page, for example, the timestamp comes from the first timestamp parameter of the
	// content's href, and context_uri from the first element of the reply's array.
	ASSERT_EQ(0, tn_json_list_parse(h));
	// Set after the parse, the etag is added to the finished page and so stands behind the items
	// in the expected text.
	if (c.etag) {
		ASSERT_EQ(0, tn_json_list_set_etag(h, c.etag));
	}
	std::string path = root.root.file("page.json");
	ASSERT_EQ(0, tn_json_save_to_file(h, path.c_str()));
	// The file is complete once the save has returned, so the handle can go before the page is
	// read back.
	tn_json_destroy(h);
	EXPECT_EQ(c.page, read_file(path));
}

// The case name becomes the last part of the test name, as in
// Web/PageCase.ConvertsToExactPage/categories. GoogleTest needs these names to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Web, PageCase, ::testing::ValuesIn(kCases),
			 [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// Covers the phone's protocol, whose replies already have titles and uris in their items. The
// expected page differs from a Web API one: it has no request_uri, and each converted row begins
// with its index.
TEST(JsonPages, PhoneBrowseRootKeepsThreeAndAddsGenres)
{
	PageRoot root;
	tn_json_h *h = nullptr;
	ASSERT_EQ(0, tn_json_new(TN_JSON_PROTOCOL_IAP,
				 R"({"offset":0,"limit":9,"total":9,"items":[{"id":"x","title":"X",)"
				 R"("uri":"content://m/tunelox%3Aplaylist%3Aabc/more","playable":true}]})",
				 -1, &h));
	// No endpoint is set for a phone list; this uri is what names it.
	tn_json_list_set_type(h, 0, "content://com.tunelox.mobile.android.media/browse/browse");
	ASSERT_EQ(0, tn_json_list_parse(h));
	std::string path = root.root.file("page.json");
	ASSERT_EQ(0, tn_json_save_to_file(h, path.c_str()));
	tn_json_destroy(h);
	// The reply claims 9 rows and the page 3 for both limit and total, although one item came and
	// two rows are written. The row's uri is the percent-decoded part of its content address,
	// "tunelox%3Aplaylist%3Aabc" becoming "tunelox:playlist:abc", and its type matches that uri;
	// href keeps the address as it came. The added genres row has no index.
	EXPECT_EQ(R"({"protocol":"iap","offset":0,"limit":3,"total":3,"items":[)"
		  R"({"index":0,"id":"x","title":"X","subtitle":null,"image_id":null,"playable":true,"has_children":false,)"
		  R"("href":"content://m/tunelox%3Aplaylist%3Aabc/more","uri":"tunelox:playlist:abc","type":"playlist"},)"
		  R"({"id":"browse/genres_and_mooods","uri":"browse/genres_and_mooods","href":"browse/genres_and_mooods",)"
		  R"("title":"Genres & Moods","subtitle":"","playable":false,"has_children":true,"image_rel":"icons/KT4_GenresMoods_Icon.png"}]})",
		  read_file(path));
}

// The numbers are those the page states, not a count of rows: the reply has no items and still
// gives a total of 45.
TEST(JsonPages, PageInfoOfTheConvertedPage)
{
	PageRoot root;
	tn_json_h *h = nullptr;
	ASSERT_EQ(0, tn_json_new(TN_JSON_PROTOCOL_HTTP, R"({"offset":40,"limit":20,"total":45,"items":[]})", -1, &h));
	// Starting from -1, a value that is not written cannot pass for a real one.
	int offset = -1, limit = -1, total = -1;
	// The reply is loaded and contains the numbers, but they are available from the handle after a
	// successful parse, not before.
	EXPECT_EQ(-1, tn_json_list_get_page_info(h, &offset, &limit, &total)) << "nothing parsed yet";
	tn_json_list_set_type(h, 0, "tunelox:collection");
	tn_json_list_set_endpoint(h, "/v1/me/tracks");
	ASSERT_EQ(0, tn_json_list_parse(h));
	ASSERT_EQ(0, tn_json_list_get_page_info(h, &offset, &limit, &total));
	EXPECT_EQ(40, offset);
	EXPECT_EQ(20, limit);
	EXPECT_EQ(45, total);
	// Each out-parameter may be null, so a caller can ask for just the numbers it needs.
	EXPECT_EQ(0, tn_json_list_get_page_info(h, nullptr, nullptr, nullptr));
	tn_json_destroy(h);
}

// A reply that is valid JSON but has no usable page in it, with the list description that makes
// the parser look for one.
struct BadCase {
	const char *name;
	int list_type;
	const char *endpoint;
	const char *reply;
	// The default lets most rows of the table end after the reply. The rows that do set a uri are
	// those where the kind of list shows in it.
	const char *uri = nullptr; /* nullptr: "tunelox:x" */
};

/* Replies that give no page: the parse fails, and the caller writes
 * nothing. */
TEST(JsonPages, RepliesWithoutAPageFail)
{
	PageRoot root;
	// Each row breaks one thing the parser looks for: the member holding the page object, its
	// being an object, or the items array in it. The search of one kind fails here without items,
	// whereas a search over all sections keeps going when one section lacks them.
	const BadCase cases[] = {
		{"featured without playlists", 0, "/v1/browse/featured-playlists", R"({"message":"x"})"},
		{"view without content", 16, "/v1/views/v", R"({"type":"view","id":"v"})"},
		{"array root", 0, "/v1/me/tracks", R"([1,2])"},
		{"page object not an object", 0, "/v1/browse/new-releases", R"({"albums":[1]})"},
		{"category member missing", 0, "/v1/browse/categories/pop/playlists", R"({"items":[]})"},
		/* A page object without its items is no page, not an empty one. */
		{"playlist tracks without items", 0, "/v1/playlists/p/tracks", R"({"total":3})"},
		{"items not an array", 0, "/v1/me/tracks", R"({"items":{"0":{"track":{}}},"total":1})"},
		{"album without its tracks' items", 0, "/v1/albums/a1", R"({"tracks":{"total":2}})"},
		{"view content without items", 16, "/v1/views/v", R"({"type":"view","id":"v","content":{"total":0}})"},
		{"search of one kind without items", 14, nullptr, R"({"tracks":{"total":1}})", "tunelox:search:abc:track"},
		{"recommendations without tracks", 0, "/v1/recommendations", R"({"seeds":[]})", "browse/discover"},
	};
	for (const BadCase &c : cases) {
		tn_json_h *h = nullptr;
		// Loading must succeed even for the array root, so that the failure checked below comes
		// from the parse and not from the JSON reader.
		ASSERT_EQ(0, tn_json_new(TN_JSON_PROTOCOL_HTTP, c.reply, -1, &h)) << c.name;
		tn_json_list_set_type(h, c.list_type, c.uri ? c.uri : "tunelox:x");
		tn_json_list_set_endpoint(h, c.endpoint);
		// Not fatal, so that the handle is still destroyed and the remaining rows run.
		EXPECT_EQ(-1, tn_json_list_parse(h)) << c.name;
		// A failed parse leaves the handle with the caller, who still has to destroy it.
		tn_json_destroy(h);
	}
	tn_json_h *h = nullptr;
	// Text cut off in the middle is refused at loading. The handle stays null, so there is nothing
	// to destroy on this path.
	EXPECT_EQ(-1, tn_json_new(TN_JSON_PROTOCOL_HTTP, "{\"items\":[", -1, &h));
	EXPECT_EQ(nullptr, h);
	EXPECT_TRUE(root.root.log_has("json_parser_load_from_data() .. ["));
	// A null text is an error as well, not an empty reply.
	EXPECT_EQ(-1, tn_json_new(TN_JSON_PROTOCOL_HTTP, nullptr, 0, &h));

	/* Nesting deep enough to exhaust the parser's stack is refused before
	 * parsing; brackets inside strings do not count. */
	std::string deep(200000, '[');
	// 200000 opening brackets with none closed: the text is bad JSON anyway, so the log line
	// checked below is what proves that the depth check caught it.
	EXPECT_EQ(-1, tn_json_new(TN_JSON_PROTOCOL_HTTP, deep.c_str(), (long)deep.size(), &h));
	bool saved = false;
	// The array reader parses text by itself and has to apply the same limit.
	EXPECT_EQ(-1, tn_json_get_result_from_array(deep.c_str(), -1, 0, &saved));
	// Checked before the loop below, so the message must come from the two calls above.
	EXPECT_TRUE(root.root.log_has("nested too deeply"));
	/* The parser also takes single-quoted strings and comments, which
	 * strict JSON has not: a quote in one would hide the brackets after it
	 * from the count, so they are refused. */
	for (const std::string &hidden : {"['\"'," + deep, "[/*\"*/" + deep, std::string("{'items':[]}")}) {
		// The third text is shallow and holds no hidden brackets, which shows that the single
		// quote is refused for itself and not for the depth behind it.
		EXPECT_EQ(-1, tn_json_new(TN_JSON_PROTOCOL_HTTP, hidden.c_str(), (long)hidden.size(), &h))
			<< hidden.substr(0, 20);
		// The name of a failing text is cut to 20 characters, or the message would carry 200000
		// brackets.
		EXPECT_EQ(-1, tn_json_get_result_from_array(hidden.c_str(), -1, 0, &saved)) << hidden.substr(0, 20);
	}
	EXPECT_TRUE(root.root.log_has("single-quoted string or comment"));
	// Real nesting is 100 arrays, 101 with the object added below, and must pass. The string
	// inside holds nine opening brackets and an escaped quote. A counter that took that quote for
	// the end of the string would count the five braces after it, and then read the closing
	// brackets as part of a new string.
	std::string nested = std::string(100, '[') + "\"[[[[\\\"{{{{{\"" + std::string(100, ']');
	std::string wide = "{\"a\":" + nested + "}";
	ASSERT_EQ(0, tn_json_new(TN_JSON_PROTOCOL_HTTP, wide.c_str(), -1, &h));
	tn_json_destroy(h);
}

// The page itself is good, so the write is the one step that can fail.
TEST(JsonPages, SaveFailureIsLoggedAndKeepsNothing)
{
	PageRoot root;
	tn_json_h *h = nullptr;
	ASSERT_EQ(0, tn_json_new(TN_JSON_PROTOCOL_HTTP, R"({"offset":0,"limit":1,"total":0,"items":[]})", -1, &h));
	tn_json_list_set_type(h, 0, "tunelox:collection");
	ASSERT_EQ(0, tn_json_list_parse(h));
	// The directory is left uncreated; saving must not make it.
	std::string path = root.root.file("missing-dir/page.json");
	EXPECT_EQ(-1, tn_json_save_to_file(h, path.c_str()));
	EXPECT_TRUE(root.root.log_has("json_generator_to_file() ..."));
	// The handle is still valid after a failed save and is released as usual.
	tn_json_destroy(h);
	EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
}

// These functions work on saved page files instead of a handle. Five files cover the outcomes: a
// full page, one without the optional members, broken JSON, an array at the root, and a path with
// no file.
TEST(JsonPages, FileReaders)
{
	PageRoot root;
	std::string page = root.root.file("p.json");
	// The last item is a bare number, which the item search further down has to tolerate.
	write_file(page, R"({"protocol":"http","type":"view","id":"v1","context_uri":"tunelox:playlist:c","timestamp":"T1",)"
			 R"("offset":20,"limit":10,"total":31,"items":[{"uri":"tunelox:album:a"},{"uri":"tunelox:playlist:b"},7],"etag":"E1"})");
	std::string plain = root.root.file("plain.json");
	write_file(plain, R"({"protocol":"http","items":[]})");
	std::string broken = root.root.file("broken.json");
	write_file(broken, "{\"offset\":");
	std::string array = root.root.file("array.json");
	write_file(array, "[1]");
	std::string missing = root.root.file("none.json");

	int offset = -1, limit = -1, total = -1;
	EXPECT_EQ(0, tn_json_get_page_info_from_file(page.c_str(), &offset, &limit, &total));
	EXPECT_EQ(20, offset);
	EXPECT_EQ(10, limit);
	EXPECT_EQ(31, total);
	// Reset so that the next check can tell untouched values from the 20, 10 and 31 of the full
	// page.
	offset = limit = total = -1;
	EXPECT_EQ(0, tn_json_get_page_info_from_file(plain.c_str(), &offset, &limit, &total));
	EXPECT_EQ(-1, offset) << "absent members leave the out-parameters alone";
	// Unlike an absent member, a file that cannot be read as a JSON object is an error.
	for (const std::string &bad : {broken, array, missing})
		EXPECT_EQ(-1, tn_json_get_page_info_from_file(bad.c_str(), &offset, nullptr, nullptr)) << bad;
	EXPECT_TRUE(root.root.log_has("json error"));

	/* The readers of two texts: both from the page; from the plain page
	 * their result, the first left NULL. */
	struct {
		const char *name;
		// Both readers take a path and two places for newly allocated texts, so one loop can test
		// them.
		int (*read)(const char *, char **, char **);
		// For the etag reader these are the etag and the timestamp, for the other the view's id
		// and its context uri.
		const char *first, *second;
		// A page without an etag is still a success for the etag reader; the view reader fails on
		// a page that has no view members.
		int plain_result;
	} pairs[] = {
		{"etag", tn_json_get_etag_from_file, "E1", "T1", 0},
		{"view context", tn_json_get_view_context_uri_from_file, "v1", "tunelox:playlist:c", -1},
	};
	for (const auto &p : pairs) {
		SCOPED_TRACE(p.name);
		char *first = nullptr, *second = nullptr;
		EXPECT_EQ(0, p.read(page.c_str(), &first, &second));
		EXPECT_STREQ(p.first, first);
		EXPECT_STREQ(p.second, second);
		// The texts belong to the caller and are released with g_free.
		g_free(first);
		g_free(second);
		// The pointers still hold the freed addresses; without the reset the check for a null
		// first text would fail even when the reader wrote nothing.
		first = second = nullptr;
		EXPECT_EQ(p.plain_result, p.read(plain.c_str(), &first, &second));
		EXPECT_EQ(nullptr, first);
	}
	char *etag = nullptr;
	// The file is good here; the call fails because there is no place to put the etag.
	EXPECT_EQ(-1, tn_json_get_etag_from_file(page.c_str(), nullptr, nullptr));
	EXPECT_EQ(-1, tn_json_get_etag_from_file(missing.c_str(), &etag, nullptr));

	int found = -1;
	// The match is the second item, so the search has to go past the first.
	EXPECT_EQ(0, tn_json_check_uri_from_items(page.c_str(), "tunelox:playlist:b", &found));
	EXPECT_EQ(1, found);
	// A uri that is not in the list is a success with found set to 0, not an error.
	EXPECT_EQ(0, tn_json_check_uri_from_items(page.c_str(), "tunelox:playlist:zz", &found));
	EXPECT_EQ(0, found);
	// Set back to -1 so that the 0 expected below must have been written by the failing call.
	found = -1;
	EXPECT_EQ(-1, tn_json_check_uri_from_items(broken.c_str(), "tunelox:playlist:b", &found));
	EXPECT_EQ(0, found);
}

// These readers take the text of a reply directly, without a handle or a file.
TEST(JsonPages, ReplyReaders)
{
	PageRoot root;
	char *id = nullptr, *context = nullptr;
	// context_uri is an array here, and its first element is the one returned.
	const char *view = R"({"type":"view","id":"v9","custom_fields":{"context_uri":["tunelox:album:z","y"]},"content":{}})";
	EXPECT_EQ(0, tn_json_get_view_context_uri_from_view_json_data(view, -1, &id, &context));
	EXPECT_STREQ("v9", id);
	EXPECT_STREQ("tunelox:album:z", context);
	g_free(id);
	g_free(context);
	id = context = nullptr;
	// A view that has neither an id nor a context is still a view: the call succeeds and leaves
	// both texts null.
	EXPECT_EQ(0, tn_json_get_view_context_uri_from_view_json_data(R"({"type":"view"})", -1, &id, &context));
	EXPECT_EQ(nullptr, id);
	EXPECT_EQ(nullptr, context);
	// The id is present, but the type is not a view, which is enough to refuse the reply.
	EXPECT_EQ(-1, tn_json_get_view_context_uri_from_view_json_data(R"({"type":"album","id":"a"})", -1, &id, nullptr));
	// With nowhere to put either result the call is an error, even though the same reply was read
	// above.
	EXPECT_EQ(-1, tn_json_get_view_context_uri_from_view_json_data(view, -1, nullptr, nullptr));
	// The length is given explicitly here; the one byte is an object that is not closed.
	EXPECT_EQ(-1, tn_json_get_view_context_uri_from_view_json_data("{", 1, &id, nullptr));

	struct {
		const char *data;
		int index;
		int ret;
		// Has no meaning for rows whose ret is -1.
		bool value;
	} arrays[] = {
		{"[true]", 0, 0, true}, {"[false,true]", 1, 0, true}, {"[false]", 0, 0, false}, {"[true]", 1, -1, false},
		{"[true]", -1, -1, false}, {"{\"a\":true}", 0, -1, false}, {"[\"true\"]", 0, -1, false}, {"[tru", 0, -1, false},
	};
	// The failing rows are an index past the end, a negative index, an object at the root, the
	// string "true" in place of a boolean, and text cut off in the middle.
	for (const auto &a : arrays) {
		// Seeded with the opposite of the expected value, so a reader that returns 0 without
		// writing is caught.
		bool value = !a.value;
		EXPECT_EQ(a.ret, tn_json_get_result_from_array(a.data, -1, a.index, &value)) << a.data << " " << a.index;
		if (a.ret == 0) {
			EXPECT_EQ(a.value, value) << a.data;
		}
	}
}

} // namespace
