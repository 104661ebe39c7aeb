/* Standalone lists through the running service: this test process is the
 * main program and asks for list pages through the client library over the
 * message port; the service fetches them from the demo backend's Web API
 * over HTTPS, writes the list page files and answers with their paths.
 * What was asked of the Web API is read from the backend's request log. */
#include <app_preference.h>
#include <tn-library-path-helper.h>
#include <tnhost.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>
#include <tqc-prefetch-json.h>

#include <gtest/gtest.h>
#include <json-glib/json-glib.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "dl_test_support.h"
#include "engine_test_support.h"
#include "provision_test_support.h"
#include "service_test_support.h"

using namespace svctest;

namespace {

// One answer as the list callback delivered it. The texts are copied, so a test can still compare
// them after the callback has returned.
struct Reply {
	int type;
	std::string uri;
	std::string path; /* "(none)" without data-file-path */
	int start, count;
};

// user_data is the fixture's replies vector. A NULL text gets a substitute, because a std::string
// must not be built from NULL.
void on_list(int type, const char *uri, const char *path, int start, int count, void *user_data)
{
	static_cast<std::vector<Reply> *>(user_data)->push_back(
		{type, uri ? uri : "", path ? path : "(none)", start, count});
}

// The file where the service is expected to keep a page, worked out with the same path helper.
// Start and count are part of the key, so 0 to 2 and 0 to 3 of one list are separate pages.
std::string page_path(const std::string &uri, int start, int count)
{
	char *p = tn_lib_path_get_normal_list(uri.c_str(), start, count);
	std::string s = p ? p : "";
	free(p);
	return s;
}

/* A member of a page's root or of one of its objects, as JSON text. */
std::string json_at(const std::string &text, const std::string &pointer_path)
{
	// A JSONPath match is always an array, so a single value comes back in brackets: $.offset
	// gives [20], a member that is missing gives [], and an empty items array gives [[]]. The two
	// texts in round brackets tell a broken page from a broken path when an expectation fails.
	JsonParser *p = json_parser_new();
	std::string out = "(unparsable)";
	if (json_parser_load_from_data(p, text.c_str(), -1, NULL)) {
		JsonPath *jp = json_path_new();
		out = "(bad path)";
		if (json_path_compile(jp, pointer_path.c_str(), NULL)) {
			JsonNode *match = json_path_match(jp, json_parser_get_root(p));
			JsonGenerator *g = json_generator_new();
			// The generator takes its own copy of the node, so match stays ours and is released
			// below.
			json_generator_set_root(g, match);
			char *t = json_generator_to_data(g, NULL);
			out = t;
			g_free(t);
			g_object_unref(g);
			json_node_unref(match);
		}
		g_object_unref(jp);
	}
	g_object_unref(p);
	return out;
}

// Starts the service as a process of its own over a stored login and waits until it has logged in,
// so that each test can ask for lists at once. Answers gather in replies in the order they arrive.
struct WebLists : ::testing::Test {
	tntest::TestRoot root;
	enginetest::Backend backend;
	std::vector<Reply> replies;
	pid_t service = -1;
	int https_port = 0;
	// Handed to start_service in SetUp, so a derived fixture has to fill it before it calls
	// WebLists::SetUp.
	std::vector<std::string> service_env;

	void SetUp() override
	{
		attach_as(kMain, kPackage);
		ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
		// The port is needed to build the image and category links, which carry it.
		https_port = atoi(tntest::read_file(root.file("run/backend.port.https")).c_str());
		service = start_service(service_env);
		ASSERT_GT(service, 0);
		// Added before the client is started, so no answer can arrive without a receiver.
		tn_svc_client_list_response_callback_add(on_list, &replies);
		tqc_client_init();
		ASSERT_TRUE(tntest::run_until([&] { return root.log_has("login result [2] error [0]"); }, 20000));
	}
	// Also called in the middle of a test to restart the service; such a test has to set service
	// again, so that the final call stops the new process.
	void TearDown() override { stop_client_and_service(&service); }
	// n is the total since the start of the test, not the number of new answers, so callers pass a
	// running count.
	bool wait_replies(size_t n, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return replies.size() >= n; }, timeout_ms);
	}
	/* Backend log lines of Web API GETs of that path. */
	std::vector<std::string> gets(const std::string &path) const
	{
		std::vector<std::string> out;
		std::string all = backend.requests();
		size_t pos = 0;
		while (pos < all.size()) {
			size_t end = all.find('\n', pos);
			std::string line = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
			// The closing quote makes this an exact match: /v1/me does not find /v1/me/tracks. The
			// query is a separate field of the log line and plays no part.
			if (line.find("\"method\": \"GET\"") != std::string::npos &&
			    line.find("\"path\": \"" + path + "\"") != std::string::npos)
				out.push_back(line);
			pos = end == std::string::npos ? all.size() : end + 1;
		}
		return out;
	}
	/* Web API list requests the backend saw (the profile the service asks
	 * for after its login does not count). */
	int web_requests() const
	{
		// Counts each path under /v1/, whatever the method, and takes off the exact /v1/me. With
		// two list requests and one profile request in the log, that is 3 - 1 = 2.
		std::string all = backend.requests();
		return count(all, "\"path\": \"/v1/") - count(all, "\"path\": \"/v1/me\"");
	}
	std::string image(const std::string &name) const
	{
		return "https://127.0.0.1:" + std::to_string(https_port) + "/images/" + name + ".jpg";
	}
};

TEST_F(WebLists, PlaylistPageThenNotModified)
{
	const std::string uri = "tunelox:playlist:pl01";
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, uri.c_str(), 0, 2));
	ASSERT_TRUE(wait_replies(1));
	std::string path = page_path(uri, 0, 2);
	EXPECT_EQ(TQC_LIST_TYPE_URI, replies[0].type);
	EXPECT_EQ(uri, replies[0].uri);
	EXPECT_EQ(path, replies[0].path);
	EXPECT_EQ(0, replies[0].start);
	EXPECT_EQ(2, replies[0].count);

	std::vector<std::string> first = gets("/v1/playlists/pl01/tracks");
	ASSERT_EQ(1u, first.size());
	// A page from the start is asked for with the limit alone, without an offset. The null etag
	// shows that nothing was cached yet.
	EXPECT_NE(std::string::npos, first[0].find("\"query\": \"limit=2&")) << first[0];
	EXPECT_NE(std::string::npos, first[0].find("\"if_none_match\": null")) << first[0];

	std::string page = tntest::read_file(path);
	// The page is compared byte for byte up to the etag, whose value is read from the file
	// instead. The total of 3 is that of the whole list although the page holds two items. Of the
	// album pictures, the 300 one becomes image_id and the 640 one image_large_id.
	std::string expected =
		"{\"protocol\":\"http\",\"request_uri\":\"tunelox:playlist:pl01\",\"offset\":0,\"limit\":2,\"total\":3,\"items\":["
		"{\"id\":\"0001\",\"uri\":\"tunelox:track:0001\",\"type\":\"track\",\"title\":\"First Light\",\"image_id\":\"" +
		image("img-al01-300") + "\",\"image_large_id\":\"" + image("img-al01-640") +
		"\",\"subtitle\":\"Demo Artist\",\"has_children\":false,\"playable\":true,\"index\":0},"
		"{\"id\":\"0002\",\"uri\":\"tunelox:track:0002\",\"type\":\"track\",\"title\":\"Second Wind\",\"image_id\":\"" +
		image("img-al01-300") + "\",\"image_large_id\":\"" + image("img-al01-640") +
		"\",\"subtitle\":\"Demo Artist\",\"has_children\":false,\"playable\":true,\"index\":1}],\"etag\":\"\\\"";
	ASSERT_EQ(expected, page.substr(0, expected.size()));
	std::string etag = json_at(page, "$.etag");
	ASSERT_EQ(std::string::npos, etag.find("null")) << page;

	/* The same page again: asked for with its etag, 304, file untouched. */
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, uri.c_str(), 0, 2));
	ASSERT_TRUE(wait_replies(2));
	EXPECT_EQ(path, replies[1].path);
	std::vector<std::string> second = gets("/v1/playlists/pl01/tracks");
	ASSERT_EQ(2u, second.size());
	// json_at returns the etag as a one-element array. Taking off the first and last character
	// leaves the quoted and escaped string, which is how the backend's log writes it too.
	std::string sent = etag.substr(1, etag.size() - 2); /* without the path's brackets */
	EXPECT_NE(std::string::npos, second[1].find("\"if_none_match\": " + sent)) << second[1] << " " << sent;
	EXPECT_NE(std::string::npos, second[1].find("\"status\": 304")) << second[1];
	EXPECT_EQ(page, tntest::read_file(path));
}

TEST_F(WebLists, LaterPageOfCachedPlaylistComesFromCache)
{
	const std::string uri = "tunelox:playlist:pl02";
	// Starts at the second page, with no first page in the cache, to show that a later page can be
	// fetched by itself.
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, uri.c_str(), 20, 20));
	ASSERT_TRUE(wait_replies(1));
	EXPECT_EQ(1u, gets("/v1/playlists/pl02/tracks").size());
	std::string page = tntest::read_file(page_path(uri, 20, 20));
	EXPECT_EQ("[20]", json_at(page, "$.offset"));
	EXPECT_EQ("[45]", json_at(page, "$.total"));
	// With start 20 and count 20 the items run from 20 to 39: the index counts from the start of
	// the list, not of the page.
	EXPECT_EQ("[20][39]", json_at(page, "$.items[0].index") + json_at(page, "$.items[19].index"));

	// Unlike a page from the start, which is checked with its etag, this one is answered from its
	// file, so the number of requests stays at 1.
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, uri.c_str(), 20, 20));
	ASSERT_TRUE(wait_replies(2));
	EXPECT_EQ(page_path(uri, 20, 20), replies[1].path);
	EXPECT_EQ(1u, gets("/v1/playlists/pl02/tracks").size()) << "answered from the cache";
}

TEST_F(WebLists, CategoriesSearchAndEmptyPage)
{
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "browse/genres_and_mooods", 0, 2));
	ASSERT_TRUE(wait_replies(1));
	std::vector<std::string> cats = gets("/v1/browse/categories");
	ASSERT_EQ(1u, cats.size());
	// For this list the request goes out one place further on: start 0 becomes offset 1. The page
	// keeps that shift, so its offset is 1 and its two items have the indexes 1 and 2.
	EXPECT_NE(std::string::npos, cats[0].find("\"query\": \"offset=1&limit=2&")) << cats[0];
	std::string page = tntest::read_file(replies[0].path);
	EXPECT_EQ("[1]", json_at(page, "$.offset"));
	EXPECT_EQ("[\"browse/categories/workout\",\"browse/categories/chill\"]", json_at(page, "$.items[*].uri"));
	EXPECT_EQ("[1,2]", json_at(page, "$.items[*].index"));
	EXPECT_EQ("[\"https://127.0.0.1:" + std::to_string(https_port) + "/v1/browse/categories/workout/playlists\"]",
		  json_at(page, "$.items[0].href"));

	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "tunelox:search:Demo", 0, 5));
	ASSERT_TRUE(wait_replies(2));
	// The request was made with the plain URI type. The service recognises a search by its URI and
	// answers with the search type instead.
	EXPECT_EQ(TQC_LIST_TYPE_SEARCH_ALL, replies[1].type);
	std::vector<std::string> search = gets("/v1/search");
	ASSERT_EQ(1u, search.size());
	EXPECT_NE(std::string::npos, search[0].find("q=Demo&type=track,artist,album,playlist")) << search[0];
	page = tntest::read_file(replies[1].path);
	// Each group of results gets a list URI of its own with the kind at the end, in place of the
	// backend's link.
	EXPECT_EQ("[\"tunelox:search:Demo:type:track\"]", json_at(page, "$.tracks.href"));
	EXPECT_EQ("[\"tunelox:search:Demo:type:artist\"]", json_at(page, "$.artists.href"));
	EXPECT_EQ("[\"tunelox:search:Demo:type:album\"]", json_at(page, "$.albums.href"));
	EXPECT_EQ("[\"tunelox:search:Demo:type:playlist\"]", json_at(page, "$.playlists.href"));
	EXPECT_EQ("[\"tunelox:artist:ar01\"]", json_at(page, "$.artists.items[*].uri"));
	// A search over all kinds has no offset at its root, only groups, so the path matches nothing.
	EXPECT_EQ("[]", json_at(page, "$.offset"));

	// With a kind after the search term, only that kind is asked for, and the page is a plain list
	// with its items at the root.
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "tunelox:search:Light:track", 0, 5));
	ASSERT_TRUE(wait_replies(3));
	EXPECT_EQ(TQC_LIST_TYPE_SEARCH_KIND, replies[2].type);
	search = gets("/v1/search");
	ASSERT_EQ(2u, search.size());
	EXPECT_NE(std::string::npos, search[1].find("q=Light&type=track")) << search[1];
	page = tntest::read_file(replies[2].path);
	EXPECT_EQ("[\"tunelox:track:0001\"]", json_at(page, "$.items[*].uri"));
	EXPECT_EQ("[\"search\"]", json_at(page, "$.items[*].source_type"));

	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "tunelox:playlist:pl01", 10, 5));
	ASSERT_TRUE(wait_replies(4));
	page = tntest::read_file(replies[3].path);
	EXPECT_EQ("[10]", json_at(page, "$.offset"));
	// Start 10 lies past the total of 3. The page is written all the same, with an empty items
	// array: [[]] is one match that is empty, while [] would mean that items is missing.
	EXPECT_EQ("[[]]", json_at(page, "$.items"));
}

TEST_F(WebLists, BadRepliesWriteNothing)
{
	// Three replies that give no page: JSON cut off in the middle, a body of 9437184 bytes (9 *
	// 1024 * 1024), and valid JSON that is not a list.
	struct {
		const char *name, *uri, *fault;
	} cases[] = {
		{"malformed", "tunelox:playlist:pl03",
		 R"({"path":"/v1/playlists/pl03/tracks","body":"{\"items\":[","content_type":"application/json"})"},
		{"oversized", "tunelox:playlist:pl04", R"({"path":"/v1/playlists/pl04/tracks","body_bytes":9437184})"},
		{"no page object", "browse/featured-playlists",
		 R"({"path":"/v1/browse/featured-playlists","body":"{\"message\":\"x\"}","content_type":"application/json"})"},
	};
	size_t n = 0;
	for (const auto &c : cases) {
		backend.control("/_control/fault", c.fault);
		std::string uri = c.uri;
		ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, uri.c_str(), 0, 2));
		ASSERT_TRUE(wait_replies(++n, 30000)) << c.name;
		// The answer names the page file even though none was written, so a client has to expect
		// that the file is not there.
		EXPECT_EQ(page_path(uri, 0, 2), replies.back().path) << c.name;
		EXPECT_FALSE(g_file_test(replies.back().path.c_str(), G_FILE_TEST_EXISTS)) << c.name;
	}
	/* Still serving. */
	backend.control("/_control/clear");
	// The same list that failed in the first case, so a failed fetch must not have left anything
	// behind that blocks the next one.
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "tunelox:playlist:pl03", 0, 2));
	ASSERT_TRUE(wait_replies(++n));
	EXPECT_TRUE(g_file_test(replies.back().path.c_str(), G_FILE_TEST_EXISTS));
}

/* A reply of 200 whose page has no items (here with the list's own etag)
 * is no page: nothing is written, and the next request asks without an
 * etag and gets the list. With pages kept from before, such a reply leaves
 * them and their etag as they were. */
TEST_F(WebLists, APageOfTheWrongShapeIsNotKept)
{
	const std::string uri = "tunelox:playlist:pl01";
	const std::string first = page_path(uri, 0, 2), second = page_path(uri, 2, 2);
	// Sets a fault for a single request, after which the backend answers normally again. The body
	// is put inside a JSON string, so callers pass it with its quotes already escaped.
	auto wrong = [&](const char *body) {
		backend.control("/_control/fault", std::string(R"({"path":"/v1/playlists/pl01/tracks","status":200,)") +
							   R"("content_type":"application/json","count":1,"body":")" + body + "\"}");
	};
	// Counts the answers before asking, so that it waits for a new one. A failed assertion here
	// leaves only the lambda, which is why each call is wrapped in ASSERT_NO_FATAL_FAILURE.
	auto ask = [&](int start) {
		size_t n = replies.size();
		ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, uri.c_str(), start, 2));
		ASSERT_TRUE(wait_replies(n + 1));
	};
	ASSERT_NO_FATAL_FAILURE(wrong(R"({\"total\":3})"));
	ASSERT_NO_FATAL_FAILURE(ask(0));
	EXPECT_EQ(first, replies.back().path);
	EXPECT_FALSE(g_file_test(first.c_str(), G_FILE_TEST_EXISTS));
	EXPECT_TRUE(root.log_has("no \"items\" array in the page of [" + uri + "]"));

	ASSERT_NO_FATAL_FAILURE(ask(0));
	std::vector<std::string> got = gets("/v1/playlists/pl01/tracks");
	ASSERT_EQ(2u, got.size());
	EXPECT_NE(std::string::npos, got[1].find("\"if_none_match\": null")) << got[1];
	EXPECT_EQ("[\"tunelox:track:0001\",\"tunelox:track:0002\"]", json_at(tntest::read_file(first), "$.items[*].uri"));

	// Caches the page after the first as well, since a list taken for changed would lose it.
	ASSERT_NO_FATAL_FAILURE(ask(2));
	const std::string kept = tntest::read_file(first), after = tntest::read_file(second);
	ASSERT_FALSE(after.empty());
	// This time items is there, but as an object, which must be turned down like a missing one.
	ASSERT_NO_FATAL_FAILURE(wrong(R"({\"items\":{\"0\":{}},\"total\":3})"));
	ASSERT_NO_FATAL_FAILURE(ask(0));
	EXPECT_EQ(first, replies.back().path);
	EXPECT_EQ(kept, tntest::read_file(first));
	EXPECT_EQ(after, tntest::read_file(second));
	EXPECT_FALSE(root.log_has("list[" + uri + "] changed .."));
	// The fault is used up, so this request reaches the real list. The kept etag is still the
	// current one, hence the 304.
	ASSERT_NO_FATAL_FAILURE(ask(0));
	got = gets("/v1/playlists/pl01/tracks");
	std::string etag = json_at(kept, "$.etag");
	EXPECT_NE(std::string::npos, got.back().find("\"if_none_match\": " + etag.substr(1, etag.size() - 2))) << got.back();
	EXPECT_NE(std::string::npos, got.back().find("\"status\": 304")) << got.back();
}

TEST_F(WebLists, IdenticalRequestsMakeOneWebApiRequest)
{
	// The delay holds the first request open for 1.5 seconds, so the second arrives while it is
	// still running and is not simply answered from the cache.
	backend.control("/_control/fault", R"({"path":"/v1/playlists/pl01/tracks","delay_ms":1500,"count":1})");
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "tunelox:playlist:pl01", 0, 3));
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "tunelox:playlist:pl01", 0, 3));
	ASSERT_TRUE(wait_replies(1));
	// Goes on for another second, so that a second answer or a second fetch would have time to
	// show up.
	tntest::run_for(1000);
	EXPECT_EQ(1u, replies.size());
	EXPECT_EQ(1u, gets("/v1/playlists/pl01/tracks").size());
	EXPECT_TRUE(root.log_has("already requesting type:[0], uri:[tunelox:playlist:pl01]"));
}

TEST_F(WebLists, OfflineAnswersFromCache)
{
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "tunelox:playlist:pl01", 0, 3));
	ASSERT_TRUE(wait_replies(1));
	std::string cached = tntest::read_file(replies[0].path);
	ASSERT_FALSE(cached.empty());

	tnhost_state_set("network", NULL, "type", "none");
	// The service learns of the lost network on its own time, so the test waits for the published
	// offline status. A request sent earlier could still go to the Web API.
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_OFFLINE_MODE_STATUS, 0) == 1; }, 15000));
	// Counted only after the service is offline, so the last check covers just the two requests
	// below.
	int before = web_requests();
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "tunelox:playlist:pl01", 0, 3));
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "tunelox:playlist:pl04", 0, 3));
	ASSERT_TRUE(wait_replies(3));
	EXPECT_EQ(page_path("tunelox:playlist:pl01", 0, 3), replies[1].path);
	EXPECT_EQ(cached, tntest::read_file(replies[1].path));
	/* Not cached: the reply names the page file, which does not exist. */
	EXPECT_EQ(page_path("tunelox:playlist:pl04", 0, 3), replies[2].path);
	EXPECT_FALSE(g_file_test(replies[2].path.c_str(), G_FILE_TEST_EXISTS));
	EXPECT_EQ(before, web_requests());
}

// The payload is read as text for this one event only; other events are ignored without looking at
// theirs.
void on_event(int event, void *payload, void *user_data)
{
	if (event == TQC_EVENT_LIST_UPDATED)
		static_cast<std::vector<std::string> *>(user_data)->push_back(payload ? (const char *)payload : "");
}

/* The first page of a downloaded playlist changed: the pages after it go,
 * the playlist is reserved for the next sync and the main program hears
 * of it. */
TEST_F(WebLists, ChangedDownloadedPlaylistIsReservedForSync)
{
	const std::string uri = "tunelox:playlist:pl02";
	std::vector<std::string> updated;
	tqc_client_set_prefetch_event_callback(on_event, &updated);
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, uri.c_str(), 0, 20));
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, uri.c_str(), 20, 20));
	ASSERT_TRUE(wait_replies(2));
	std::string first = page_path(uri, 0, 20), second = page_path(uri, 20, 20);
	ASSERT_TRUE(g_file_test(second.c_str(), G_FILE_TEST_EXISTS));
	// Pages fetched for the first time are not reported as changed.
	EXPECT_TRUE(updated.empty());

	/* Kept offline (downloaded), and changed on the server since. */
	GList *map = NULL;
	// The record and its uri come from calloc and strdup, and tqc_prefetch_json_free_prefetch_map
	// releases them together with the list.
	tqc_prefetch_request_s *req = (tqc_prefetch_request_s *)calloc(1, sizeof(*req));
	req->uri = strdup(uri.c_str());
	req->enabled = 1;
	req->state = TNCS_PREFETCH_STATE_DOWNLOADED;
	req->total = 45;
	map = g_list_append(map, req);
	ASSERT_EQ(0, tqc_prefetch_json_save_prefetch_map(map));
	tqc_prefetch_json_free_prefetch_map(&map);
	std::string page = tntest::read_file(first);
	// The etag is the last member of a page, so cutting there and adding a new one with the
	// closing brace keeps the JSON whole. The backend does not know the stale etag, so it sends
	// the full page instead of a 304.
	size_t at = page.find(",\"etag\":");
	ASSERT_NE(std::string::npos, at);
	page = page.substr(0, at) + ",\"etag\":\"\\\"stale\\\"\"}";
	ASSERT_TRUE(g_file_set_contents(first.c_str(), page.data(), (gssize)page.size(), NULL));

	/* The map is read at start: start the service again over it. */
	TearDown();
	service = start_service();
	ASSERT_GT(service, 0);
	tqc_client_init();
	// The log still holds the login line of the first run, so a second one is waited for.
	ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "login result [2] error [0]") >= 2; }, 20000));

	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, uri.c_str(), 0, 20));
	ASSERT_TRUE(tntest::run_until([&] { return !updated.empty(); }));
	EXPECT_EQ(uri, updated[0]);
	EXPECT_TRUE(root.log_has("list[" + uri + "] changed .."));
	EXPECT_TRUE(root.log_has("need to sync"));
	EXPECT_FALSE(g_file_test(second.c_str(), G_FILE_TEST_EXISTS));
	EXPECT_EQ(std::string::npos, tntest::read_file(first).find("stale"));
	// The map is written by the service process, so its file is loaded again, and freed, in each
	// round until the new state shows.
	EXPECT_TRUE(tntest::run_until([&] {
		GList *saved = NULL;
		tqc_prefetch_json_load_prefetch_map(&saved);
		int state = tqc_prefetch_json_get_group_item_state(saved, uri.c_str());
		tqc_prefetch_json_free_prefetch_map(&saved);
		return state == TNCS_PREFETCH_STATE_RESERVED;
	}));
}

/* Each list URI reaches its Web API path and gets its page file. */
TEST_F(WebLists, ListKindsReachTheirPaths)
{
	// The current track is the seed of the recommendations: browse/discover has to ask with
	// seed_tracks=0002.
	preference_set_string(TQC_PREF_META_TRACK_URI, "tunelox:track:0002");
	std::string base = "https://127.0.0.1:" + std::to_string(https_port);
	// path and query are what the backend should see, the query only by its beginning. echo_start
	// and echo_count are the range that the answer should carry.
	struct {
		int type;
		const char *uri;
		int start, count;
		const char *path, *query;
		int echo_start, echo_count;
	} cases[] = {
		{0, "tunelox:collection:playlists", 0, 20, "/v1/me/playlists", "limit=20&", 0, 20},
		{0, "tunelox:collection", 0, 20, "/v1/me/tracks", "limit=20&", 0, 20},
		{0, "tunelox:collection:album", 0, 20, "/v1/me/albums", "limit=20&", 0, 20},
		{0, "browse/new-releases", 0, 10, "/v1/browse/new-releases", "limit=10&", 0, 10},
		{0, "browse/categories/chill", 10, 10, "/v1/browse/categories/chill/playlists", "offset=10&limit=10&", 10, 10},
		{0, "browse/discover", 0, 10, "/v1/recommendations", "limit=10&seed_tracks=0002&", 0, 10},
		{TQC_LIST_TYPE_ROOT, nullptr, 0, 10, "/v1/views/norvale-vrel-t-page", "limit=10&", 0, 10},
		{0, "tunelox:view:made-for-you", 0, 10, "/v1/views/made-for-you", "limit=10&", 0, 10},
		{0, nullptr, 5, 5, "/v1/views/made-for-you", "country=", 0, 0},
		{0, "tunelox:artist:ar01", 0, 10, "/v1/artists/ar01/top-tracks", "limit=10&", 0, 10},
	};
	// Built here because the port is known only at run time. The row with type 0 and no URI stands
	// for this link. Its answer carries the range 0 and 0, not the 5 and 5 passed in.
	std::string link = base + "/v1/views/made-for-you?offset=3&limit=3";
	for (size_t i = 0; i < G_N_ELEMENTS(cases); i++) {
		const auto &c = cases[i];
		const char *uri = c.uri ? c.uri : (c.type == TQC_LIST_TYPE_ROOT ? nullptr : link.c_str());
		// Two rows lead to /v1/views/made-for-you, so each row is measured against the count
		// before it, not against 1.
		size_t before = gets(c.path).size();
		ASSERT_EQ(0, tn_svc_client_get_list(c.type, uri, c.start, c.count)) << c.path;
		ASSERT_TRUE(wait_replies(i + 1)) << c.path;
		const Reply &r = replies.back();
		std::vector<std::string> got = gets(c.path);
		ASSERT_EQ(before + 1, got.size()) << c.path;
		EXPECT_NE(std::string::npos, got.back().find(std::string("\"query\": \"") + c.query)) << got.back();
		EXPECT_EQ(c.echo_start, r.start) << c.path;
		EXPECT_EQ(c.echo_count, r.count) << c.path;
		EXPECT_TRUE(g_file_test(r.path.c_str(), G_FILE_TEST_EXISTS)) << c.path << " " << r.path;
		if (c.type == TQC_LIST_TYPE_ROOT) {
			// The root list has a path helper of its own, which takes no URI. The string it
			// returns is freed here.
			char *root_page = tn_lib_path_get_root_list(c.start, c.count);
			EXPECT_EQ(root_page, r.path);
			free(root_page);
		}
	}
	/* A view's page is kept under its context URI as well. */
	EXPECT_TRUE(g_file_test(page_path("tunelox:view:made-for-you", 0, 10).c_str(), G_FILE_TEST_EXISTS));
	std::string view = tntest::read_file(page_path("tunelox:view:made-for-you", 0, 10));
	EXPECT_EQ("[\"view\"]", json_at(view, "$.type"));
	EXPECT_EQ("[\"2026-12-17T00:00:00\"]", json_at(view, "$.timestamp"));
	EXPECT_EQ("[\"Playlist • by Tunelox\"]", json_at(view, "$.items[0].subtitle"));
}

/* The two static root menus are written as they are, without the Web API;
 * the library root also while offline. */
TEST_F(WebLists, RootMenusWrittenAsTheyAre)
{
	/* The package's resources, as installed. */
	const std::string res = std::string(TN_SOURCE_DIR) + "/server/res/jsons/";
	// The service already runs at this point, so the menus have to be read when they are asked
	// for, not at its start.
	std::string installed = root.file("pkg/com.tunelox.w-tunelox/res/jsons/");
	tnhost_mkdirs(installed.c_str(), 0755);
	for (const char *name : {"http-browse-list.json", "http-library-list.json"}) {
		std::string text = tntest::read_file(res + name);
		ASSERT_FALSE(text.empty());
		ASSERT_TRUE(g_file_set_contents((installed + name).c_str(), text.data(), (gssize)text.size(), NULL));
	}
	int before = web_requests();
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "content://com.tunelox.mobile.android.media/browse/browse", 0, 0));
	ASSERT_TRUE(wait_replies(1));
	EXPECT_EQ(tntest::read_file(res + "http-browse-list.json"), tntest::read_file(replies[0].path));

	tnhost_state_set("network", NULL, "type", "none");
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_OFFLINE_MODE_STATUS, 0) == 1; }, 15000));
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "com.tunelox.your-music", 0, 0));
	ASSERT_TRUE(wait_replies(2));
	// The answer names a page file, as for other lists, with the range 0 and 0 in its key. The
	// menu is compared through that copy.
	EXPECT_EQ(page_path("com.tunelox.your-music", 0, 0), replies[1].path);
	EXPECT_EQ(tntest::read_file(res + "http-library-list.json"), tntest::read_file(replies[1].path));
	EXPECT_EQ(before, web_requests());
}

/* Following a playlist that no cached library page lists fetches the
 * playlists again from the start; one already listed changes nothing. */
TEST_F(WebLists, FollowRefreshesTheLibraryWhenNeeded)
{
	// Fills the cache with the library page that the service later searches for the followed
	// playlist.
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "tunelox:collection:playlists", 0, 20));
	ASSERT_TRUE(wait_replies(1));
	ASSERT_EQ(1u, gets("/v1/me/playlists").size());

	// Counts the follow requests for one playlist. Method and path stand side by side in the log
	// line, so one text matches both.
	auto puts = [&](const std::string &pid) {
		return count(backend.requests(), "\"method\": \"PUT\", \"path\": \"/v1/playlists/" + pid + "/followers\"");
	};
	ASSERT_EQ(0, tn_client_prefetch_request("tunelox:playlist:pl01", 0, 1, 1));
	ASSERT_TRUE(tntest::run_until([&] { return puts("pl01") == 1; }, 15000));
	// The PUT alone does not show that nothing follows it, so a second is left for a wrong fetch
	// to appear.
	tntest::run_for(1000);
	EXPECT_EQ(1u, gets("/v1/me/playlists").size()) << "already on a cached page";

	ASSERT_EQ(0, tn_client_prefetch_request("tunelox:playlist:pl03", 0, 1, 1));
	ASSERT_TRUE(tntest::run_until([&] { return gets("/v1/me/playlists").size() == 2; }, 15000));
	EXPECT_EQ(1, puts("pl03"));
	EXPECT_TRUE(root.wait_log("request to fetch full list [uri:tunelox:collection:playlists, offset:0, limit:20]"));
	// The backend logs the request before the service has written the reply, so the page file is
	// read again until the new playlist is in it.
	ASSERT_TRUE(tntest::run_until([&] {
		return tntest::read_file(page_path("tunelox:collection:playlists", 0, 20)).find("tunelox:playlist:pl03") !=
		       std::string::npos;
	}));
}

/* The service with a faulty stand-in for libcurl, which it loads at its
 * first transfer (the stand-in only in the service's environment): the
 * error is logged once, naming the library; a list request that cannot be
 * sent is still answered, with no page written, every time (nothing waits
 * for a transfer); the service stops cleanly. */
struct WebListsWithoutCurl : WebLists, ::testing::WithParamInterface<dltest::StandIn> {
	void SetUp() override
	{
		// The environment has to be set first, because WebLists::SetUp starts the service with it.
		service_env = {dltest::stand_in(root, GetParam())};
		WebLists::SetUp();
	}
};

TEST_P(WebListsWithoutCurl, ListsAnsweredWithoutPages)
{
	// Two different lists, so the second request shows that the failure is answered each time and
	// that the library is not loaded and logged again.
	const std::string uris[] = {"tunelox:playlist:pl01", "tunelox:playlist:pl03"};
	for (const std::string &uri : uris) {
		size_t n = replies.size();
		ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, uri.c_str(), 0, 2));
		ASSERT_TRUE(wait_replies(n + 1)) << uri;
		EXPECT_EQ(page_path(uri, 0, 2), replies.back().path);
		EXPECT_FALSE(g_file_test(replies.back().path.c_str(), G_FILE_TEST_EXISTS)) << uri;
	}
	// The answers came without a request reaching the backend.
	EXPECT_EQ(0, web_requests());
	std::string log = root.log();
	EXPECT_NE(std::string::npos, log.find("fail to init curl"));
	EXPECT_EQ(1, count(log, GetParam().logged())) << log;
	EXPECT_EQ(1, dltest::load_errors(log)) << log;
}
// Runs the test once for each of the two faults, with case_name giving each run its name.
INSTANTIATE_TEST_SUITE_P(StandIns, WebListsWithoutCurl,
			 ::testing::Values(dltest::StandIn{dltest::kCurl, dltest::Fault::Unloadable},
					   dltest::StandIn{dltest::kCurl, dltest::Fault::Lacking}),
			 dltest::case_name);

} // namespace
