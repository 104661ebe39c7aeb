/* The list cache over the real client library: this test process is the
 * main program, the fake service (a real process) records the list
 * requests it gets and sends the list replies a test hands it, over the
 * real message port. Page files are written where the service writes them
 * and in its layout. */
#include "ItemCore.h"
#include "list_events.h"

#include <app_common.h>
#include <tn-library-path-helper.h>
#include <tqc-client-state.h>
#include <tqc-client.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "client_test_support.h"

using Contents::ItemInfo;
using Contents::ListItemInfo;
using tqctest::Msg;

namespace {

const char kBrowseRoot[] = "content://com.tunelox.mobile.android.media/browse/browse";

/* A list request the fake service received. */
struct Request {
	// The uri holds "(none)" when the message carried no URI key at all, so a test can tell a
	// missing URI from one that was sent.
	int type, start, count, reserved;
	std::string uri;
	// Lets whole vectors of requests be compared with EXPECT_EQ. All five fields count, so a wrong
	// start or reserved value fails a test as surely as a wrong type.
	bool operator==(const Request &o) const
	{
		return type == o.type && start == o.start && count == o.count && reserved == o.reserved && uri == o.uri;
	}
};

// gtest finds this by argument lookup and uses it to print a request in a failure message. The URI
// comes second here, unlike in the struct, where it is last.
std::ostream &operator<<(std::ostream &os, const Request &r)
{
	return os << "(" << r.type << ", " << r.uri << ", " << r.start << ", " << r.count << ", " << r.reserved << ")";
}

// Turns the recorded list record, held as hex text with two digits to a byte, back into its
// fields.
Request decode_request(const Msg &m)
{
	std::string hex = m.str(TQC_KEY_LIST_RECORD);
	unsigned char bytes[TQC_LIST_REQUEST_SIZE] = {};
	// Bytes start at zero and a pair is read only when both of its digits exist, so a short or
	// missing record gives zero bytes instead of a read past the text.
	for (size_t i = 0; i < TQC_LIST_REQUEST_SIZE && 2 * i + 1 < hex.size(); i++)
		bytes[i] = (unsigned char)strtol(hex.substr(2 * i, 2).c_str(), nullptr, 16);
	tqc_list_request_s rec = {};
	tqc_list_request_decode(bytes, sizeof(bytes), &rec);
	return {rec.type, rec.start, rec.count, rec.reserved, m.find(TQC_KEY_URI) ? m.str(TQC_KEY_URI) : "(none)"};
}

/* A page file in the service's layout: items index offset.. with ids
 * "<prefix><index>". */
std::string page_json(int offset, int limit, int total, int count, const std::string &prefix = "t")
{
	// The numbers in the header are written as given and are not derived from count. page_json(20,
	// 20, 45, 2, "w") claims 45 in total but holds just w20 and w21, which lets a test describe a
	// short page of a long list.
	std::string s = R"({"protocol":"http","offset":)" + std::to_string(offset) + R"(,"limit":)" +
			std::to_string(limit) + R"(,"total":)" + std::to_string(total) + R"(,"items":[)";
	for (int i = 0; i < count; i++) {
		std::string id = prefix + std::to_string(offset + i);
		s += std::string(i ? "," : "") + R"({"id":")" + id + R"(","uri":"tunelox:track:)" + id +
		     R"(","type":"track","title":"Song )" + std::to_string(offset + i) +
		     R"(","subtitle":"Demo Artist","has_children":false,"playable":true,"index":)" +
		     std::to_string(offset + i) + "}";
	}
	return s + "]}";
}

std::string write_file(const std::string &path, const std::string &content)
{
	// The stream is a temporary, so it is flushed and closed at the end of this statement; the
	// file is complete before its path is handed to a reply. An existing file is overwritten,
	// which tests use to change a page between two replies.
	std::ofstream(path, std::ios::binary) << content;
	return path;
}

/* Where the service writes page start/count of uri. */
std::string page_path(const char *uri, int start, int count)
{
	// The path helper hands back a string the caller must free; a null result becomes an empty
	// path here.
	char *p = tn_lib_path_get_normal_list(uri, start, count);
	std::string s = p ? p : "";
	free(p);
	return s;
}

bool exists(const std::string &path)
{
	// True for folders as well as files, which the removal test relies on for the folder named
	// keep.json and for the root-list folder.
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// The listener is a member, so it is attached before SetUp runs and detached after TearDown. It
// therefore sees events from the whole life of the client and the cache in each test.
class ItemCoreTest : public tqctest::ClientFixture {
protected:
	ListEvents events;

	void SetUp() override
	{
		// Order matters: the base prepares the environment, the fake service starts, and only then
		// does the client connect. Waiting for one received message makes sure the link works
		// before a test sends or expects anything.
		ClientFixture::SetUp();
		start_service();
		ASSERT_EQ(0, tqc_client_init());
		ASSERT_TRUE(wait_received(1));
	}
	void TearDown() override
	{
		// The cache goes first, while the client library is still up, and the base fixture is
		// taken down last. Destroying the instance also gives the next test an empty cache, so
		// page pointers from getListItem must not outlive the test body.
		ItemCore::destroyInstance();
		tqc_client_deinit();
		ClientFixture::TearDown();
	}

	std::vector<Request> list_requests() const
	{
		// Other messages, such as the one SetUp waits for, are dropped here, so tests can compare
		// the complete list in order.
		std::vector<Request> out;
		for (const Msg &m : received())
			if (m.id() == TQC_MSG_LIST)
				out.push_back(decode_request(m));
		return out;
	}

	/* Has the service reply to a list request of type/start/count with
	 * path (either may be null) and waits for the cache's event. */
	void reply(int type, const char *uri, const char *path, int start = 0, int count = 20)
	{
		// The defaults describe a first page (start 0, count 20); a later page needs its start
		// passed, as in reply(1, u, path, 20, 20). The helper doesn't check what was loaded, just
		// that an event came, since a reply that loads nothing is announced too.
		bundle *b = bundle_create();
		bundle_add_str(b, TQC_KEY_MSG_ID, TQC_MSG_LIST);
		if (uri)
			bundle_add_str(b, TQC_KEY_URI, uri);
		tqc_list_request_s rec = {type, start, count, 0};
		unsigned char bytes[TQC_LIST_REQUEST_SIZE];
		tqc_list_request_encode(&rec, bytes);
		bundle_add_byte(b, TQC_KEY_LIST_RECORD, bytes, sizeof(bytes));
		if (path)
			bundle_add_str(b, TQC_KEY_DATA_FILE_PATH, path);
		// Counted before sending, so the wait is for an event newer than this reply. A failed
		// ASSERT here leaves the helper only; the calling test goes on and may then look at an
		// older event.
		size_t before = events.size();
		send_from(b);
		ASSERT_TRUE(tntest::run_until([&] { return events.size() > before; }, 5000));
	}

	/* As reply, for a path the client library itself refuses: the reply
	 * never reaches the cache. */
	void reply_refused(int type, const char *uri, const char *path)
	{
		bundle *b = bundle_create();
		bundle_add_str(b, TQC_KEY_MSG_ID, TQC_MSG_LIST);
		bundle_add_str(b, TQC_KEY_URI, uri);
		tqc_list_request_s rec = {type, 0, 20, 0};
		unsigned char bytes[TQC_LIST_REQUEST_SIZE];
		tqc_list_request_encode(&rec, bytes);
		bundle_add_byte(b, TQC_KEY_LIST_RECORD, bytes, sizeof(bytes));
		bundle_add_str(b, TQC_KEY_DATA_FILE_PATH, path);
		// Nothing arriving can't be waited for directly. The helper waits for the library's
		// refusal in the log, runs the loop another 200 ms to give a stray event time to show, and
		// then checks that the count hasn't moved.
		size_t before = events.size();
		send_from(b);
		ASSERT_TRUE(root->wait_log((std::string("data-file-path outside the cache [") + path + "]").c_str()));
		tntest::run_for(200);
		EXPECT_EQ(before, events.size()) << path;
	}

	std::vector<std::string> ids(const char *uri)
	{
		// An empty result means either no page under the URI or a page without items; tests that
		// must tell them apart call getListItem as well. Each id is a copy that has to be freed.
		std::vector<std::string> out;
		ListItemInfo *page = ItemCore::getInstance()->getListItem(uri);
		for (int i = 0; page && i < page->getItemCount(); i++) {
			char *id = nullptr;
			page->getItem(i)->getId(&id);
			out.push_back(id ? id : "(null)");
			free(id);
		}
		return out;
	}
};

} // namespace

TEST_F(ItemCoreTest, RequestsByListTypeAndCountRule)
{
	// The three refused types lie outside the range 1 to 11 that the table below covers. They are
	// tried first, so a request sent by mistake would stand at the front of the received list and
	// break the comparison at the end.
	ItemCore *core = ItemCore::getInstance();
	const char *u = "tunelox:user:u:playlist:1";
	EXPECT_FALSE(core->loadGroupList(ItemCore::LIST_TYPE_NONE, u, 0, 20));
	EXPECT_FALSE(core->loadGroupList(12, u, 0, 20));
	EXPECT_FALSE(core->loadGroupList(-1, u, 0, 20));
	EXPECT_TRUE(root->log_has("invalid listType"));

	// Each row pairs a call with the request it must cause. The type is translated (2 is sent as
	// 6, 9 as 13, 11 as 0) and count 0 becomes 20. Type 9 asks for 2 items although 20 were
	// wanted, and type 10 for 5 whether 20 or 0 was given; its start 5 is passed on unchanged.
	struct {
		int listType;
		const char *uri;
		int start, count;
		Request expected;
	} cases[] = {
		{3, u, 0, 0, {3, 0, 20, 0, u}},
		{9, kBrowseRoot, 0, 20, {13, 0, 2, 0, kBrowseRoot}},
		{10, "tunelox:search:abc", 0, 20, {15, 0, 5, 0, "tunelox:search:abc"}},
		{10, "tunelox:search:abc", 5, 0, {15, 5, 5, 0, "tunelox:search:abc"}},
		{1, nullptr, 20, 20, {1, 20, 20, 0, "(none)"}},
		{2, u, 0, 7, {6, 0, 7, 0, u}},
		{4, u, 0, 20, {4, 0, 20, 0, u}},
		{5, u, 0, 20, {5, 0, 20, 0, u}},
		{6, u, 0, 20, {10, 0, 20, 0, u}},
		{7, nullptr, 0, 0, {11, 0, 20, 0, "(none)"}},
		{8, nullptr, 0, 20, {12, 0, 20, 0, "(none)"}},
		{11, u, 40, 20, {0, 40, 20, 0, u}},
	};
	std::vector<Request> expected;
	for (auto &c : cases) {
		EXPECT_TRUE(core->loadGroupList(c.listType, c.uri, c.start, c.count)) << c.listType;
		expected.push_back(c.expected);
	}
	// The wait ends once enough requests are in, and the extra 200 ms lets surplus ones arrive
	// too. The comparison then covers number, order and content.
	ASSERT_TRUE(tntest::run_until([&] { return list_requests().size() >= expected.size(); }, 8000));
	tntest::run_for(200);
	/* The refused ones sent nothing. */
	EXPECT_EQ(expected, list_requests());
}

TEST_F(ItemCoreTest, RepliesMergePageByPage)
{
	ItemCore *core = ItemCore::getInstance();
	const char *u = "tunelox:playlist:pl02";
	// The list claims 45 items in pages of 20, so these two files cover indexes 0 to 39 and the
	// list stays incomplete in this test.
	std::string p1 = write_file(page_path(u, 0, 20), page_json(0, 20, 45, 20));
	std::string p2 = write_file(page_path(u, 20, 20), page_json(20, 20, 45, 20));

	reply(1, u, p1.c_str());
	EXPECT_EQ((std::pair<int, std::string>{67, u}), events.back());
	EXPECT_EQ(20, events.itemCounts.back()) << "the page is kept before it is announced";
	ListItemInfo *page = core->getListItem(u);
	ASSERT_NE(nullptr, page);
	EXPECT_EQ(20, page->getItemCount());
	EXPECT_EQ(45, page->total);
	EXPECT_TRUE(root->log_has("new partial list:tunelox:playlist:pl02, page:0, size:20"));

	/* A later page adds its items; the page keeps its own numbers. */
	reply(1, u, p2.c_str(), 20, 20);
	page = core->getListItem(u);
	ASSERT_EQ(40, page->getItemCount());
	EXPECT_EQ(0, page->offset);
	EXPECT_EQ(45, page->total);
	// Index 39 is the last item of the second page (20 + 19), which shows that later items are put
	// behind the first twenty in order.
	EXPECT_EQ("t39", ids(u)[39]);

	/* The same later page again adds nothing. */
	reply(1, u, p2.c_str(), 20, 20);
	EXPECT_EQ(40, core->getListItem(u)->getItemCount());
	EXPECT_EQ(67, events.back().first);
	EXPECT_TRUE(root->log_has("page at offset 20 of tunelox:playlist:pl02 is cached already"));

	/* A first page replaces what was kept. */
	write_file(p1, page_json(0, 20, 5, 5, "n"));
	reply(1, u, p1.c_str());
	EXPECT_EQ((std::vector<std::string>{"n0", "n1", "n2", "n3", "n4"}), ids(u));
	EXPECT_EQ(5, core->getListItem(u)->total);
	/* ...and after it the later page is taken again. */
	reply(1, u, p2.c_str(), 20, 20);
	// 5 new items plus the 20 of the later page. The same page was refused as a duplicate before,
	// so what counts as cached must be forgotten together with the replaced first page.
	EXPECT_EQ(25u, ids(u).size());

	/* Root lists and your music announce themselves as root lists. */
	char *root_page = tn_lib_path_get_root_list(0, 20);
	write_file(root_page, page_json(0, 20, 3, 3, "r"));
	reply(11, nullptr, root_page);
	// Without a URI the path serves as the key, both in the event's text and for the lookup on the
	// next line.
	EXPECT_EQ((std::pair<int, std::string>{68, root_page}), events.back());
	EXPECT_EQ(3u, ids(root_page).size()) << "a reply without URI is kept under its path";
	free(root_page);
	std::string r = write_file(page_path("R", 0, 20), page_json(0, 20, 1, 1, "y"));
	reply(12, "R", r.c_str());
	EXPECT_EQ((std::pair<int, std::string>{68, "R"}), events.back());

	/* A later page of a list not kept is kept by itself. */
	std::string w = write_file(page_path("W", 20, 20), page_json(20, 20, 45, 2, "w"));
	reply(1, "W", w.c_str(), 20, 20);
	ASSERT_NE(nullptr, core->getListItem("W"));
	EXPECT_EQ(20, core->getListItem("W")->offset);
}

/* A page held (by the rows of a screen) while another screen's first page
 * of the same URI replaces it keeps its items and numbers for its holder;
 * the cache goes on with the new page, later pages merging into that. */
TEST_F(ItemCoreTest, AHeldPageOutlivesItsReplacement)
{
	ItemCore *core = ItemCore::getInstance();
	const char *u = "tunelox:playlist:pl01";
	std::string first = write_file(page_path(u, 0, 20), page_json(0, 20, 45, 20));
	reply(1, u, first.c_str());
	std::shared_ptr<ListItemInfo> held = core->holdListItem(u);
	ASSERT_NE(nullptr, held);
	EXPECT_EQ(held.get(), core->getListItem(u));
	// A plain pointer into the held page. It stays valid through the replacement below only
	// because held shares ownership of that page; code that keeps item pointers must keep such a
	// hold as well.
	ItemInfo *shown = held->getItem(19);

	write_file(first, page_json(0, 20, 3, 3, "n"));
	reply(1, u, first.c_str());
	EXPECT_EQ((std::vector<std::string>{"n0", "n1", "n2"}), ids(u));
	// The replacement has to be a new object. Refilling the old one in place would keep the
	// address and change the items under whoever holds it.
	EXPECT_NE(held.get(), core->getListItem(u));
	ASSERT_EQ(20, held->getItemCount());
	EXPECT_EQ(45, held->total);
	char *id = nullptr;
	shown->getId(&id);
	EXPECT_STREQ("t19", id);
	free(id);

	std::string later = write_file(page_path(u, 20, 20), page_json(20, 20, 45, 2, "l"));
	reply(1, u, later.c_str(), 20, 20);
	// The 3 replaced items plus 2 later ones, while the held page stays at its 20.
	EXPECT_EQ(5u, ids(u).size());
	EXPECT_EQ(20, held->getItemCount()) << "a later page goes to the kept page only";
}

/* A reply whose file is missing, damaged or outside the package's folders
 * changes nothing, and the waiting list still hears of it. */
TEST_F(ItemCoreTest, UnreadablePagesLoadNothing)
{
	ItemCore *core = ItemCore::getInstance();
	const char *u = "tunelox:album:a1";
	std::string p1 = write_file(page_path(u, 0, 20), page_json(0, 20, 3, 3));
	reply(1, u, p1.c_str());
	ASSERT_EQ(3u, ids(u).size());

	// This file lies in the shared temporary folder, so the process id keeps test processes
	// running side by side from using the same name. It is deleted by hand further down.
	std::string outside = std::string(g_get_tmp_dir()) + "/tn-ui-data-outside-" + std::to_string(getpid()) + ".json";
	write_file(outside, page_json(0, 20, 9, 9, "x"));
	// The header takes 60 characters, so a cut at 80 ends inside the first item's uri. The file
	// sits at a proper page path, so what is tested is the damaged JSON and not the location.
	std::string truncated = write_file(page_path(u, 20, 20), page_json(0, 20, 9, 9, "x").substr(0, 80));
	std::string wrong = write_file(page_path("other", 0, 20), R"([{"items":[]}])");
	struct {
		const char *uri;
		std::string path;
		const char *log;
	} cases[] = {
		{u, page_path(u, 40, 20), nullptr},
		{u, truncated, "no json data"},
		{u, wrong, "root is not an object"},
		{"V", page_path("V", 0, 20), nullptr},
	};
	for (auto &c : cases) {
		// A screen waiting for its list must not wait forever, so even a page that can't be read
		// is announced under its URI with id 67.
		reply(1, c.uri, c.path.c_str());
		EXPECT_EQ((std::pair<int, std::string>{67, c.uri}), events.back()) << c.path;
		if (c.log) {
			EXPECT_TRUE(root->log_has(c.log)) << c.path;
		}
	}
	/* Files outside the cache never reach the list cache. */
	reply_refused(1, u, outside.c_str());
	reply_refused(1, "V", root->file("missing.json").c_str());
	unlink(outside.c_str());
	// The three items of the good first page are still there: no failed reply has emptied or
	// replaced it, and V has no empty page left behind.
	EXPECT_EQ(3u, ids(u).size());
	EXPECT_EQ(nullptr, core->getListItem("V"));

	/* A reply without file. */
	reply(1, u, nullptr);
	EXPECT_EQ(67, events.back().first);
	EXPECT_EQ(3u, ids(u).size());
}

TEST_F(ItemCoreTest, CachedPagesAndLookups)
{
	ItemCore *core = ItemCore::getInstance();
	std::string browse = write_file(page_path("B", 0, 20),
		R"({"protocol":"iap","items":[{"id":"x/browse/browse/genre/workout"},{"id":"x/browse/browse/new"},)"
		R"({"id":"x/browse/browse/top"},{"id":"your_music"}]})");
	// A page counts as cached by its URI, start and count together: the file for start 0 doesn't
	// answer for start 20.
	EXPECT_TRUE(core->hasCache(11, "B", 0, 20));
	EXPECT_FALSE(core->hasCache(11, "B", 20, 20));
	EXPECT_FALSE(core->hasCache(11, nullptr, 0, 20));
	EXPECT_TRUE(core->loadCachedList(11, "B", 0, 0)) << "count 0 reads the 20-item page";
	EXPECT_TRUE(events.empty()) << "no event for a page read from disk";

	char *id = nullptr;
	// The first id also contains "browse/browse", yet the genre entry must be passed over. Of the
	// two that remain, new comes before top and is the one returned.
	ItemInfo *item = core->getItemById("B", "browse/browse");
	ASSERT_NE(nullptr, item);
	item->getId(&id);
	EXPECT_STREQ("x/browse/browse/new", id);
	free(id);
	item = core->getItemById("B", "workout");
	ASSERT_NE(nullptr, item);
	EXPECT_EQ(nullptr, core->getItemById("B", "nothing"));
	EXPECT_EQ(nullptr, core->getItemById("nope", "your_music"));
	EXPECT_EQ(nullptr, core->getItemById(nullptr, "x"));
	EXPECT_EQ(nullptr, core->getItemById("", "x"));
	EXPECT_EQ(nullptr, core->getListItem(nullptr));
	EXPECT_EQ(nullptr, core->getListItem(""));
	EXPECT_TRUE(root->log_has("INVALID PARM RETURN NULL"));
	EXPECT_TRUE(root->log_has("uri empty"));

	/* The root list page is named by the root-list path. */
	char *root_page = tn_lib_path_get_root_list(0, 20);
	write_file(root_page, page_json(0, 20, 2, 2, "r"));
	// For type 7 the URI plays no part in finding the file, so "any" will do. Loading still keeps
	// the page under the URI it is given, here the path itself.
	EXPECT_TRUE(core->hasCache(7, "any", 0, 20));
	EXPECT_TRUE(core->loadCachedList(7, root_page, 0, 20));
	EXPECT_EQ(2u, ids(root_page).size());
	EXPECT_FALSE(core->loadCachedList(3, nullptr, 0, 20));

	/* Deleting the cached files: the download folder's ".json" files and
	 * the root-list folder; pages in memory stay. */
	char *cache = app_get_cache_path();
	std::string downloads = std::string(cache) + "Downloads/iap/";
	free(cache);
	// This makes a folder whose name ends in ".json". It must survive the removal below, as must
	// notes.txt, so the ending alone doesn't decide what is deleted.
	ASSERT_EQ(0, tnhost_mkdirs((downloads + "keep.json").c_str(), 0700));
	write_file(downloads + "a.json", "{}");
	write_file(downloads + "notes.txt", "x");
	char *menu = tn_lib_path_get_root_data_path();
	core->removeCachedFiles();
	EXPECT_FALSE(exists(downloads + "a.json"));
	EXPECT_TRUE(exists(downloads + "notes.txt"));
	EXPECT_TRUE(exists(downloads + "keep.json"));
	EXPECT_FALSE(exists(menu));
	EXPECT_FALSE(exists(root_page));
	// Pages of ordinary lists are stored elsewhere and are left alone by the removal.
	EXPECT_TRUE(exists(browse));
	EXPECT_EQ(2u, ids(root_page).size());
	free(menu);
	free(root_page);
}

TEST_F(ItemCoreTest, FileNamesOfUris)
{
	// Each "/" becomes "_", ":" stays, and ".json" is added, so no name can lead into another
	// folder: ".." turns into the plain file name "...json". On refusal the output pointer stays
	// null.
	struct {
		const char *uri;
		bool ok;
		const char *fileName;
	} toName[] = {
		{"tunelox:user:u:playlist:1", true, "tunelox:user:u:playlist:1.json"},
		{"content://com.tunelox.mobile.android.media/browse/browse", true,
		 "content:__com.tunelox.mobile.android.media_browse_browse.json"},
		{"..", true, "...json"},
		{"/", true, "_.json"},
		{"", false, nullptr},
		{nullptr, false, nullptr},
	};
	for (auto &c : toName) {
		char *name = nullptr;
		EXPECT_EQ(c.ok, ItemCore::__getFileNameByUri(c.uri, &name)) << (c.uri ? c.uri : "(null)");
		EXPECT_STREQ(c.fileName, name) << (c.uri ? c.uri : "(null)");
		free(name);
	}
	EXPECT_TRUE(root->log_has("uri->filename:content:__com.tunelox.mobile.android.media_browse_browse.json"));

	// The way back needs ".json" at the very end and takes off just one: "a.json.json" gives
	// "a.json", while "a.json.bak" is refused. Each "_" is turned into "/" again.
	struct {
		const char *fileName;
		bool ok;
		const char *uri;
	} toUri[] = {
		{"content:__com.tunelox.mobile.android.media_browse_browse.json", true,
		 "content://com.tunelox.mobile.android.media/browse/browse"},
		{"tunelox:album:a.json.json", true, "tunelox:album:a.json"},
		{"tunelox:album:a.json.bak", false, nullptr},
		{"tunelox:album:a", false, nullptr},
		{nullptr, false, nullptr},
	};
	for (auto &c : toUri) {
		char *uri = nullptr;
		EXPECT_EQ(c.ok, ItemCore::__getUriByFileName(c.fileName, &uri)) << (c.fileName ? c.fileName : "(null)");
		EXPECT_STREQ(c.uri, uri) << (c.fileName ? c.fileName : "(null)");
		free(uri);
	}
	EXPECT_TRUE(root->log_has("no json subfix."));
	EXPECT_TRUE(root->log_has("filename->uri:tunelox:album:a.json"));
}

/* Files read by name from the download folder of the cache's mode, or by a
 * path inside the package's folders; never kept, never announced. */
TEST_F(ItemCoreTest, CachedFilesReadByName)
{
	ItemCore *core = ItemCore::getInstance();
	char *cache = app_get_cache_path();
	std::string iap = std::string(cache) + "Downloads/iap/", web = std::string(cache) + "Downloads/web/";
	free(cache);
	ASSERT_EQ(0, tnhost_mkdirs(iap.c_str(), 0700));
	ASSERT_EQ(0, tnhost_mkdirs(web.c_str(), 0700));
	ASSERT_EQ(0, tnhost_mkdirs((iap + "folder.json").c_str(), 0700));
	// The same name exists in both folders with different content (three "i" items, two "w"
	// items), so the result shows which folder the mode picked.
	write_file(iap + "pl.json", page_json(0, 20, 3, 3, "i"));
	write_file(web + "pl.json", page_json(0, 20, 2, 2, "w"));
	write_file(iap + "bad.json", "{\"items\":[");
	write_file(iap + "search.json", R"({"tracks":{"total":9,"limit":5,"items":[{"id":"t"}]},)"
					R"("artists":{"total":2,"limit":5,"items":[{"id":"a"}]}})");
	// The two modes differ in layout as well as in folder: here the items stand at the top level,
	// in the web file below they are inside "tracks".
	write_file(iap + "tracks.json", R"({"items":[{"uri":"tunelox:track:p","directly_playable":"true"}]})");
	write_file(web + "tracks.json", R"({"tracks":{"items":[{"uri":"tunelox:track:w1"},{"uri":"tunelox:track:w2"}]}})");
	std::string outside = std::string(g_get_tmp_dir()) + "/tn-ui-cached-outside-" + std::to_string(getpid()) + ".json";
	write_file(outside, page_json(0, 20, 1, 1, "o"));

	// With isPath unset, name must be a single file in the mode's folder; slashes, "." and ".."
	// are refused even where the target exists, as with "../iap/pl.json". With isPath set, a full
	// path is accepted as long as it lies within the package's folders.
	struct {
		int mode;
		std::string name;
		bool isPath;
		int type;
		bool ok;
		std::string firstId;
		int count;
		const char *log;
	} pages[] = {
		{1, "pl.json", false, 1, true, "i0", 3, "CachedDataExist:3"},
		{0, "pl.json", false, 1, true, "w0", 2, "CachedDataExist:2"},
		{1, iap + "pl.json", true, 1, true, "i0", 3, nullptr},
		{1, "search.json", false, 15, true, "t", 2, nullptr},
		{1, "missing.json", false, 1, false, "", 0, nullptr},
		{1, "bad.json", false, 1, false, "", 0, "no playlist"},
		{1, "folder.json", false, 1, false, "", 0, "no playlist"},
		{1, "../iap/pl.json", false, 1, false, "", 0, "not one file of the download folder"},
		{1, "..", false, 1, false, "", 0, "file name [..] refused"},
		{1, ".", false, 1, false, "", 0, "file name [.] refused"},
		{1, "", false, 1, false, "", 0, "file name [] refused"},
		{0, iap + "pl.json", false, 1, false, "", 0, "not one file of the download folder"},
		{1, outside, true, 1, false, "", 0, "is outside the package's folders"},
	};
	for (auto &c : pages) {
		SCOPED_TRACE(c.name + " in mode " + std::to_string(c.mode));
		// The mode stays set in the cache from one row to the next, so each row sets its own
		// before reading.
		core->setMode(c.mode);
		ListItemInfo page;
		EXPECT_EQ(c.ok, core->__getCachedPlayListFile(&page, c.name.c_str(), c.type, c.isPath));
		EXPECT_EQ(c.count, page.getItemCount());
		if (c.ok) {
			char *id = nullptr;
			page.getItem(0)->getId(&id);
			EXPECT_STREQ(c.firstId.c_str(), id);
			free(id);
		}
		if (c.log) {
			EXPECT_TRUE(root->log_has(c.log));
		}
		EXPECT_EQ(nullptr, core->getListItem(c.name.c_str()));
	}
	/* The search file was read as a search page. */
	core->setMode(1);
	ListItemInfo search;
	ASSERT_TRUE(core->__getCachedPlayListFile(&search, "search.json", 15, false));
	EXPECT_EQ(9, search.getTypeCount(ItemInfo::TYPE_TRACK));
	// 7 fits the groups' limits: tracks count up to their limit of 5 out of 9, artists with their
	// full 2. The type count above still gives the unlimited 9.
	EXPECT_EQ(7, search.total);
	EXPECT_FALSE(core->__getCachedPlayListFile(nullptr, "pl.json", 1, false));
	EXPECT_FALSE(core->__getCachedPlayListFile(&search, nullptr, 1, false));

	/* Track lists in the layout of the mode. */
	struct {
		int mode;
		std::string name;
		bool isPath;
		bool ok;
		// An empty list with ok set is a valid result: the web file read in mode 1 is good JSON
		// but has no items at the top level, so the read succeeds and finds none.
		std::vector<std::string> urls;
	} tracks[] = {
		{1, "tracks.json", false, true, {"tunelox:track:p"}},
		{0, "tracks.json", false, true, {"tunelox:track:w1", "tunelox:track:w2"}},
		{1, web + "tracks.json", true, true, {}},
		{0, web + "tracks.json", true, true, {"tunelox:track:w1", "tunelox:track:w2"}},
		{1, "../web/tracks.json", false, false, {}},
		{1, "bad.json", false, false, {}},
		{1, outside, true, false, {}},
	};
	for (auto &c : tracks) {
		SCOPED_TRACE(c.name + " in mode " + std::to_string(c.mode));
		core->setMode(c.mode);
		std::vector<ItemInfo *> items;
		EXPECT_EQ(c.ok, core->__getCachedTrackListFile(&items, c.name.c_str(), c.isPath));
		std::vector<std::string> urls;
		for (ItemInfo *item : items) {
			char *url = nullptr;
			item->getUrl(&url);
			urls.push_back(url ? url : "(null)");
			free(url);
			// The list passes ownership of its items to the caller, unlike the items of a page,
			// which belong to the page. The url is copied out before the item goes.
			delete item;
		}
		EXPECT_EQ(c.urls, urls);
	}
	EXPECT_TRUE(root->log_has("cache json file exist:" + iap + "tracks.json"));
	EXPECT_FALSE(core->__getCachedTrackListFile(nullptr, "tracks.json", false));
	EXPECT_TRUE(events.empty());
	unlink(outside.c_str());

	/* The mode also names the folder whose ".json" files are deleted. */
	core->setMode(0);
	core->removeCachedFiles();
	EXPECT_FALSE(exists(web + "pl.json"));
	EXPECT_TRUE(exists(iap + "pl.json"));
}

/* A page kept by hand replaces the one kept before (freed), and a reply's
 * later page merges into it. */
TEST_F(ItemCoreTest, PagesKeptByHand)
{
	ItemCore *core = ItemCore::getInstance();
	const char *u = "tunelox:playlist:kept";
	ListItemInfo *first = new ListItemInfo();
	first->limit = 20;
	// One item here and none in second, so the ids checked at the end show which of the two pages
	// the reply was merged into.
	first->append(new Contents::GroupListInfo());
	ListItemInfo *second = new ListItemInfo();
	second->limit = 20;
	// The cache owns a page once the call returns true; after a refusal it still belongs to the
	// caller, which is why first can be passed again. Keeping the same page twice must not free
	// it, and after the last row first is gone and must not be used.
	struct {
		const char *uri;
		ListItemInfo *page;
		bool ok;
		ListItemInfo *kept;
	} cases[] = {
		{nullptr, first, false, nullptr},
		{u, nullptr, false, nullptr},
		{u, first, true, first},
		{u, first, true, first},
		{u, second, true, second},
	};
	for (auto &c : cases) {
		EXPECT_EQ(c.ok, core->__appendListItem(c.uri, c.page)) << (c.uri ? c.uri : "(null)");
		EXPECT_EQ(c.kept, core->getListItem(u));
	}
	EXPECT_TRUE(root->log_has("INVALID PARM RETURN FALSE"));

	std::string p2 = write_file(page_path(u, 20, 20), page_json(20, 20, 40, 2));
	reply(1, u, p2.c_str(), 20, 20);
	// Merging adds to the very page kept by hand, so the pointer doesn't change, in contrast to a
	// first page, which brings a new object.
	EXPECT_EQ(second, core->getListItem(u));
	EXPECT_EQ((std::vector<std::string>{"t20", "t21"}), ids(u));
}

/* The ids of the fixed entries, from the your-music and root pages kept
 * under their paths; the workout list's address by mode. */
TEST_F(ItemCoreTest, RootItemIds)
{
	ItemCore *core = ItemCore::getInstance();
	ASSERT_EQ(0, tqctest::pref_set("mode", "int", "0"));
	EXPECT_EQ(nullptr, core->getRootItemId(1)) << "nothing kept yet";

	char *yourMusic = tn_lib_path_get_your_music_list(0, 20);
	write_file(yourMusic, R"({"items":[{"id":"ym/your_stations"},{"id":"ym/artists"},{"id":"ym/albums"},)"
			      R"({"id":"ym/playlists"},{"id":"ym/playlists/2"}]})");
	reply(12, nullptr, yourMusic);
	char *rootList = tn_lib_path_get_root_list(0, 20);
	// "home/albums" is a decoy: kind 3 must give "ym/albums" from the your-music page, while kind
	// 10 takes its id from this root page.
	write_file(rootList, R"({"items":[{"id":"home/recently-played"},{"id":"home/albums"}]})");
	reply(11, nullptr, rootList);

	const char *workout = "content://com.tunelox.mobile.android.media/browse/browse/genre/workout";
	// Kind 1 must give "ym/playlists" and not the longer "ym/playlists/2". Kind 6 is a fixed
	// address found in neither page, and kinds without an entry give null.
	struct {
		int kind;
		const char *id;
	} cases[] = {
		{1, "ym/playlists"}, {3, "ym/albums"}, {4, "ym/artists"},  {5, "ym/your_stations"},
		{10, "home/recently-played"}, {6, workout}, {0, nullptr}, {2, nullptr},
		{11, nullptr}, {12, nullptr}, {-1, nullptr},
	};
	for (auto &c : cases) {
		char *id = core->getRootItemId(c.kind);
		EXPECT_STREQ(c.id, id) << c.kind;
		free(id);
	}

	/* Standalone: the Web API's workout list; the pages of the other mode
	 * are not this mode's. */
	ASSERT_EQ(0, tqctest::pref_set("mode", "int", "256"));
	// The change of mode has to reach the client library first. Asking before it reports
	// standalone mode could still give the content address for kind 6 and an id for kind 1.
	ASSERT_TRUE(tntest::run_until([] { return tn_client_is_standalone_mode() != 0; }, 5000));
	char *id = core->getRootItemId(6);
	EXPECT_STREQ("https://api.tunelox.com/v1/browse/categories/workout/playlists", id);
	free(id);
	EXPECT_EQ(nullptr, core->getRootItemId(1));
	free(yourMusic);
	free(rootList);
}
