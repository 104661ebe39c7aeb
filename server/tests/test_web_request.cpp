/* The Web API client in-process against the demo backend (a real process)
 * over HTTPS on 127.0.0.1, trusting the test CA the backend made, with
 * access tokens from the engine driver and the engine stand-in. */
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "provision_test_support.h"
#include "service_test_support.h"
#include "tn-web-request.h"
#include "tncs-connection-manager.h"
#include "tncs-manager.h"

#include <app_preference.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client.h>

#include <json-glib/json-glib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using enginetest::engine_calls;

namespace {

const char *const kService = "com.tunelox.w-tunelox.server";

struct Result {
	uint32_t id;
	bool has_body;
	std::string body;
	int status;
	std::string etag; /* "(none)" when NULL */
};

/* One request as the backend logged it. */
struct Logged {
	std::string method, path, query, auth, if_none_match, content_type, accept_encoding, body;
	int status = 0;
	int connection = 0; /* the serial of the connection it came on */
};

std::string member(JsonObject *o, const char *name)
{
	JsonNode *n = json_object_get_member(o, name);
	return n && JSON_NODE_HOLDS_VALUE(n) && json_node_get_value_type(n) == G_TYPE_STRING ? json_node_get_string(n)
											  : "";
}

struct WebRequest : ::testing::Test {
	tntest::TestRoot root{kService};
	enginetest::Backend backend;
	std::vector<Result> results;
	std::string port_file;

	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
		port_file = root.file("run/backend.port");
		tncs_mgr_init();
		ASSERT_EQ(0, tncs_mgr_start());
		ASSERT_TRUE(tntest::run_until([] { return tncs_mgr_is_logged_in() == 1; }, 15000));
		tn_web_request_set_result_cb(on_result, this);
	}
	void TearDown() override
	{
		tn_web_request_deinit();
		tn_web_request_set_result_cb(NULL, NULL);
		tn_web_request_reset();
		tncs_mgr_deinit();
	}

	static void on_result(uint32_t id, const char *response, int length, int status, const char *etag, void *data)
	{
		WebRequest *self = static_cast<WebRequest *>(data);
		self->results.push_back({id, response != NULL, response ? std::string(response, (size_t)length) : "",
					 status, etag ? etag : "(none)"});
	}

	/* Waits for the result of id and hands it out. */
	Result result(uint32_t id, int timeout_ms = 20000)
	{
		auto find = [this, id]() -> const Result * {
			for (const Result &r : results)
				if (r.id == id)
					return &r;
			return nullptr;
		};
		tntest::run_until([&] { return find() != nullptr; }, timeout_ms);
		const Result *r = find();
		return r ? *r : Result{id, false, "", -1, "(timeout)"};
	}

	int https_port() { return atoi(tntest::read_file(port_file + ".https").c_str()); }

	/* The backend's log entries of Web API paths, in order. */
	std::vector<Logged> webapi_requests(const std::string &path = "")
	{
		std::vector<Logged> out;
		std::string text = backend.requests();
		gchar **lines = g_strsplit(text.c_str(), "\n", -1);
		for (gchar **l = lines; *l; l++) {
			JsonParser *p = json_parser_new();
			if (**l && json_parser_load_from_data(p, *l, -1, NULL)) {
				JsonObject *o = json_node_get_object(json_parser_get_root(p));
				Logged e{member(o, "method"), member(o, "path"), member(o, "query"), member(o, "auth"),
					 member(o, "if_none_match"), member(o, "content_type"), member(o, "accept_encoding"),
					 member(o, "body"), (int)json_object_get_int_member(o, "status"),
					 (int)json_object_get_int_member(o, "connection")};
				if (e.path.rfind("/v1/", 0) == 0 && (path.empty() || e.path == path))
					out.push_back(e);
			}
			g_object_unref(p);
		}
		g_strfreev(lines);
		return out;
	}
};

int json_items(const std::string &body)
{
	JsonParser *p = json_parser_new();
	int n = -1;
	if (json_parser_load_from_data(p, body.c_str(), (gssize)body.size(), NULL)) {
		JsonObject *o = json_node_get_object(json_parser_get_root(p));
		if (json_object_has_member(o, "items"))
			n = (int)json_array_get_length(json_object_get_array_member(o, "items"));
	}
	g_object_unref(p);
	return n;
}

/* A playlist page: the exact GET over HTTPS with a token the backend
 * issued; then the same page with its etag, answered 304 without a body. */
TEST_F(WebRequest, PlaylistPageThenNotModified)
{
	char *endpoint = NULL;
	ASSERT_EQ(0, tn_web_request_get_group_item_details(0x10001, "tunelox:playlist:pl02", 20, 20, NULL, NULL,
							   &endpoint));
	ASSERT_NE(nullptr, endpoint);
	EXPECT_STREQ("/v1/playlists/pl02/tracks", endpoint);
	free(endpoint);
	Result r = result(0x10001);
	EXPECT_EQ(200, r.status);
	ASSERT_TRUE(r.has_body);
	EXPECT_EQ(20, json_items(r.body));
	ASSERT_NE("(none)", r.etag);

	std::vector<Logged> log = webapi_requests("/v1/playlists/pl02/tracks");
	ASSERT_EQ(1u, log.size());
	EXPECT_EQ("GET", log[0].method);
	EXPECT_EQ("offset=20&limit=20&additional_types=episode&market=from_token&locale=en_US.UTF-8", log[0].query);
	EXPECT_EQ(0u, log[0].auth.rfind("token:", 0)) << log[0].auth;
	EXPECT_EQ("", log[0].if_none_match);
	EXPECT_NE(std::string::npos, log[0].accept_encoding.find("gzip"));
	EXPECT_FALSE(root.log_has("demo-at-")); /* the token never reaches the log */

	ASSERT_EQ(0, tn_web_request_get_group_item_details(0x10002, "tunelox:playlist:pl02", 20, 20, r.etag.c_str(),
							   NULL, NULL));
	Result again = result(0x10002);
	EXPECT_EQ(304, again.status);
	EXPECT_FALSE(again.has_body);
	EXPECT_EQ(r.etag, again.etag);
	log = webapi_requests("/v1/playlists/pl02/tracks");
	ASSERT_EQ(2u, log.size());
	EXPECT_EQ(r.etag, log[1].if_none_match);
	EXPECT_EQ(304, log[1].status);
	EXPECT_EQ(log[0].auth, log[1].auth); /* the cached token */
	EXPECT_EQ(1, engine_calls(root, "TnConnectionRequestAccessToken"));
}

/* Requests in a row go over the connection the first one opened; once the
 * backend has closed it, the next request connects again and is answered. */
TEST_F(WebRequest, RequestsKeepTheirConnection)
{
	for (uint32_t id = 1; id <= 2; id++) {
		ASSERT_EQ(0, tn_web_request_get(id, 1, NULL, 0, 0, NULL, NULL, NULL));
		ASSERT_EQ(200, result(id).status);
	}
	backend.control("/_control/drop_connections");
	ASSERT_EQ(0, tn_web_request_get(3, 1, NULL, 0, 0, NULL, NULL, NULL));
	Result r = result(3);
	EXPECT_EQ(200, r.status);
	EXPECT_TRUE(r.has_body);

	std::vector<Logged> log = webapi_requests("/v1/me/playlists");
	ASSERT_EQ(3u, log.size());
	EXPECT_NE(0, log[0].connection);
	EXPECT_EQ(log[0].connection, log[1].connection);
	EXPECT_NE(log[1].connection, log[2].connection);
}

/* A new address of the watch's own (another network) drops the open
 * connection: the next request connects again. */
TEST_F(WebRequest, ANetworkChangeDropsTheConnection)
{
	ASSERT_EQ(0, tn_web_request_get(1, 1, NULL, 0, 0, NULL, NULL, NULL));
	ASSERT_EQ(200, result(1).status);
	unsigned before = tncs_connection_mgr_get_generation();
	tnhost_state_set("network", NULL, "ip", "192.168.7.20");
	ASSERT_TRUE(tntest::run_until([before] { return tncs_connection_mgr_get_generation() != before; }));
	ASSERT_EQ(0, tn_web_request_get(2, 1, NULL, 0, 0, NULL, NULL, NULL));
	ASSERT_EQ(200, result(2).status);

	std::vector<Logged> log = webapi_requests("/v1/me/playlists");
	ASSERT_EQ(2u, log.size());
	EXPECT_NE(log[0].connection, log[1].connection);
	EXPECT_TRUE(root.log_has("network changed: connections dropped"));
}

/* Paths and queries of the request kinds, as the backend received them. */
TEST_F(WebRequest, RequestShapes)
{
	struct Case {
		uint32_t id;
		std::function<int()> call;
		const char *method, *path, *query, *body;
	};
	std::vector<Case> cases = {
		{1, [] { return tn_web_request_get(1, 8, NULL, 0, 0, NULL, NULL, NULL); }, "GET", "/v1/browse/categories",
		 "offset=1&market=from_token&locale=en_US.UTF-8", ""},
		{2, [] { return tn_web_request_get(2, 1, NULL, 0, 0, NULL, NULL, NULL); }, "GET", "/v1/me/playlists",
		 "market=from_token&locale=en_US.UTF-8", ""},
		{3, [] { return tn_web_request_get(3, 13, "made-for-you", 0, 10, NULL, "2026-12-17T00:00:00", NULL); },
		 "GET", "/v1/views/made-for-you",
		 "limit=10&timestamp=2026-12-17T00%3A00%3A00&market=from_token&locale=en_US.UTF-8", ""},
		{4, [] { return tn_web_request_search(4, "first light/?&", NULL, 0, 5); }, "GET", "/v1/search",
		 "limit=5&q=first%20light%2F%3F%26&type=track,artist,album,playlist&market=from_token&locale=en_US.UTF-8",
		 ""},
		{5, [] { return tn_web_request_get_tracks_by_uri(5, "tunelox:user:demo:playlist:pl01", 0, 0); }, "GET",
		 "/v1/users/demo/playlists/pl01/tracks", "market=from_token&locale=en_US.UTF-8", ""},
		{6, [] { return tn_web_request_set_item_save(6, "tunelox:track:0003", true); }, "PUT", "/v1/me/tracks",
		 "ids=0003", "[\"0003\"]"},
		{7, [] { return tn_web_request_check_item_saved(7, "tunelox:track:0003"); }, "GET",
		 "/v1/me/tracks/contains", "ids=0003&market=from_token&locale=en_US.UTF-8", ""},
		{8, [] { return tn_web_request_set_item_follow(8, "tunelox:playlist:pl03", true); }, "PUT",
		 "/v1/playlists/pl03/followers", "", "{\"public\":false}"},
		{9, [] { return tn_web_request_set_item_follow(9, "tunelox:playlist:pl03", false); }, "DELETE",
		 "/v1/playlists/pl03/followers", "", ""},
		/* an id that would climb out of its path segment stays inside it */
		{10, [] { return tn_web_request_get(10, 13, "../me", 0, 0, NULL, NULL, NULL); }, "GET",
		 "/v1/views/..%2Fme", "market=from_token&locale=en_US.UTF-8", ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		ASSERT_EQ(0, c.call());
		Result r = result(c.id);
		EXPECT_NE(-1, r.status);
		std::vector<Logged> log = webapi_requests();
		ASSERT_FALSE(log.empty());
		const Logged &l = log.back();
		EXPECT_EQ(c.method, l.method);
		EXPECT_EQ(c.path, l.path);
		EXPECT_EQ(c.query, l.query);
		EXPECT_EQ(c.body, l.body);
		EXPECT_EQ(*c.body ? "application/json" : "", l.content_type);
	}
	/* the saved track is now reported saved */
	EXPECT_EQ("[true]", result(7).body);
	EXPECT_EQ(200, result(6).status);
}

/* A revoked token: one 401, one refresh, one retry that succeeds. A token
 * the server keeps refusing: two attempts, no third, no body. */
TEST_F(WebRequest, UnauthorizedRefreshesOnce)
{
	ASSERT_EQ(0, tn_web_request_get(1, 2, NULL, 0, 0, NULL, NULL, NULL));
	ASSERT_EQ(200, result(1).status);
	backend.control("/_control/revoke_tokens");
	int token_requests = engine_calls(root, "TnConnectionRequestAccessToken");

	ASSERT_EQ(0, tn_web_request_get(2, 4, NULL, 0, 0, NULL, NULL, NULL));
	Result r = result(2);
	EXPECT_EQ(200, r.status);
	EXPECT_TRUE(r.has_body);
	std::vector<Logged> log = webapi_requests("/v1/me/albums");
	ASSERT_EQ(2u, log.size());
	EXPECT_EQ(401, log[0].status);
	EXPECT_EQ(200, log[1].status);
	EXPECT_NE(log[0].auth, log[1].auth);
	EXPECT_EQ(0u, log[1].auth.rfind("token:", 0));
	EXPECT_EQ(token_requests + 1, engine_calls(root, "TnConnectionRequestAccessToken"));

	backend.control("/_control/fault", R"({"path": "/v1/me/tracks", "status": 401})");
	ASSERT_EQ(0, tn_web_request_get(3, 2, NULL, 0, 0, NULL, NULL, NULL));
	r = result(3);
	EXPECT_EQ(0, r.status);
	EXPECT_FALSE(r.has_body);
	tntest::run_for(500);
	log = webapi_requests("/v1/me/tracks");
	ASSERT_EQ(3u, log.size()); /* the first request, then exactly two attempts */
	EXPECT_EQ(401, log[1].status);
	EXPECT_EQ(401, log[2].status);
	EXPECT_TRUE(root.log_has("error status = 401"));
}

/* No token to be had: the request still goes out (without one), the 401
 * asks once more, and the result comes without a body; nothing waits on. */
TEST_F(WebRequest, NoTokenDeliversError)
{
	tnhost_state_set("engine", NULL, "fail.TnConnectionRequestAccessToken", "1");
	ASSERT_EQ(0, tn_web_request_get(1, 2, NULL, 0, 0, NULL, NULL, NULL));
	Result r = result(1, 5000);
	EXPECT_EQ(0, r.status);
	EXPECT_FALSE(r.has_body);
	std::vector<Logged> log = webapi_requests("/v1/me/tracks");
	ASSERT_EQ(2u, log.size());
	EXPECT_EQ("none", log[0].auth);
	EXPECT_EQ("none", log[1].auth);
	EXPECT_TRUE(root.log_has("fail to get access token"));

	tnhost_state_unset("engine", NULL, "fail.TnConnectionRequestAccessToken");
	ASSERT_EQ(0, tn_web_request_get(2, 2, NULL, 0, 0, NULL, NULL, NULL));
	EXPECT_EQ(200, result(2).status);
}

/* Replies the client must not hand on: each gives a logged error and a
 * result without a body; a reply that arrived whole keeps its HTTP status
 * (a 500 with a text body reports 500), one that failed in transfer or
 * carried an error object reports 0. The next request still works. */
TEST_F(WebRequest, UnusableRepliesAreErrors)
{
	struct Case {
		const char *fault;
		const char *log;
		int status;
	};
	/* nesting that would exhaust the parser's stack */
	const std::string deep =
		R"({"path": "/v1/me/tracks", "body": "{\"items\": )" + std::string(200000, '[') + R"(", "count": 1})";
	const Case cases[] = {
		{R"({"path": "/v1/me/tracks", "body": "{\"items\": [1, 2", "count": 1})", "malformed reply body", 200},
		{deep.c_str(), "malformed reply body: nested too deeply", 200},
		{R"({"path": "/v1/me/tracks", "content_type": "text/html", "count": 1})", "unexpected content type [text/html]",
		 200},
		/* 12 MiB of JSON, sent gzip-packed */
		{R"({"path": "/v1/me/tracks", "body_bytes": 12582912, "count": 1})", "reply over 8388608 bytes refused", 0},
		{R"({"path": "/v1/me/tracks", "status": 500, "body": "oops", "content_type": "text/plain", "count": 1})",
		 "unexpected content type [text/plain]", 500},
		{R"({"path": "/v1/me/tracks", "status": 503, "body": "<html>busy</html>", "content_type": "text/html", "count": 1})",
		 "unexpected content type [text/html]", 503},
		{R"({"path": "/v1/me/tracks", "status": 404, "count": 1})", "error status = 404", 0},
	};
	uint32_t id = 100;
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.fault).substr(0, 80));
		backend.control("/_control/fault", c.fault);
		ASSERT_EQ(0, tn_web_request_get(++id, 2, NULL, 0, 0, NULL, NULL, NULL));
		Result r = result(id);
		EXPECT_EQ(c.status, r.status);
		EXPECT_FALSE(r.has_body);
		EXPECT_TRUE(root.log_has(c.log));
		ASSERT_EQ(0, tn_web_request_get(++id, 2, NULL, 0, 0, NULL, NULL, NULL));
		EXPECT_EQ(200, result(id).status);
	}
}

/* Only URLs under the provisioned base are fetched: the token never goes
 * to another host, port or scheme. */
TEST_F(WebRequest, UrlOutsideBaseRefused)
{
	std::string base = "https://127.0.0.1:" + std::to_string(https_port());
	const std::string outside[] = {
		"http://127.0.0.1:" + std::to_string(backend.port) + "/v1/me/tracks", /* plain listener */
		base + "0/v1/me/tracks",                                              /* another port */
		"https://localhost:" + std::to_string(https_port()) + "/v1/me/tracks", /* another name */
		base + "@evil.example/v1/me/tracks",
		base + "/v1/me/tracks\r\nX-Injected: 1",
		"file:///etc/passwd",
		"",
	};
	for (const std::string &url : outside) {
		SCOPED_TRACE(url);
		EXPECT_EQ(-1, tn_web_request_get_url(7, url.c_str(), 0, 0, NULL, NULL, NULL));
	}
	EXPECT_TRUE(root.log_has("URL outside the Web API base address refused"));
	tntest::run_for(200);
	EXPECT_TRUE(results.empty());
	EXPECT_TRUE(webapi_requests().empty());

	/* a view link under the base is fetched */
	ASSERT_EQ(0, tn_web_request_get_url(8, (base + "/v1/views/made-for-you").c_str(), 0, 0, "types=show", NULL,
					    NULL));
	EXPECT_EQ(200, result(8).status);
	ASSERT_EQ(1u, webapi_requests().size());
	EXPECT_EQ("types=show&market=from_token&locale=en_US.UTF-8", webapi_requests()[0].query);
}

/* A redirect is followed over https only: one to the plain listener is
 * refused before the token could travel in the clear. */
TEST_F(WebRequest, RedirectHttpsOnly)
{
	std::string base = "https://127.0.0.1:" + std::to_string(https_port());
	backend.control("/_control/fault",
		R"({"path": "/v1/me/albums", "count": 1, "location": ")" + base + R"(/v1/me/tracks"})");
	ASSERT_EQ(0, tn_web_request_get(1, 4, NULL, 0, 0, NULL, NULL, NULL));
	EXPECT_EQ(200, result(1).status);
	ASSERT_EQ(1u, webapi_requests("/v1/me/tracks").size());
	EXPECT_EQ(0u, webapi_requests("/v1/me/tracks")[0].auth.rfind("token:", 0));

	backend.control("/_control/fault",
		R"({"path": "/v1/me/albums", "count": 1, "location": "http://127.0.0.1:)" +
			std::to_string(backend.port) + R"(/v1/me/playlists"})");
	ASSERT_EQ(0, tn_web_request_get(2, 4, NULL, 0, 0, NULL, NULL, NULL));
	Result r = result(2);
	EXPECT_EQ(0, r.status);
	EXPECT_FALSE(r.has_body);
	EXPECT_TRUE(webapi_requests("/v1/me/playlists").empty());
	EXPECT_TRUE(root.log_has("curl_easy_perform() failed: Unsupported protocol(1)"));
}

/* A server whose certificate the provisioned CA did not sign is refused
 * before any request is sent. */
TEST_F(WebRequest, UntrustedPeerRefused)
{
	/* A second backend makes a CA of its own: trust that one instead. */
	std::string other = root.file("run/other.port");
	enginetest::Backend second; /* stopped when the test ends */
	second.pid = tntest::spawn("/usr/bin/python3", {TN_BACKEND_PEER, "--port-file", other});
	ASSERT_TRUE(tntest::run_until([&] { return !tntest::read_file(other).empty(); }, 10000));
	std::string ini = root.file("pkg/com.tunelox.w-tunelox/provision/service.ini");
	enginetest::write_provision(root);
	ASSERT_TRUE(provtest::add_backend_webapi(ini, port_file, other + ".ca.pem"));

	ASSERT_EQ(0, tn_web_request_get(1, 2, NULL, 0, 0, NULL, NULL, NULL));
	Result r = result(1);
	EXPECT_EQ(0, r.status);
	EXPECT_FALSE(r.has_body);
	EXPECT_TRUE(root.log_has("curl_easy_perform() failed: SSL peer certificate or SSH remote key was not OK(60)"));
	EXPECT_TRUE(webapi_requests().empty());
}

/* The profile: kept by the worker (market, display name), never delivered;
 * later GETs carry the country as the market. */
TEST_F(WebRequest, ProfileSetsMarket)
{
	preference_set_string(TQC_PREF_DISPLAY_USER_NAME, "");
	ASSERT_EQ(0, tn_web_request_get_profile());
	ASSERT_TRUE(tntest::run_until([] {
		char *v = NULL;
		preference_get_string(TQC_PREF_DISPLAY_USER_NAME, &v);
		bool set = v && strcmp(v, "Demo User") == 0;
		free(v);
		return set;
	}));
	ASSERT_EQ(0, tn_web_request_get(1, 6, NULL, 0, 0, NULL, NULL, NULL));
	EXPECT_EQ(200, result(1).status);
	EXPECT_EQ(1u, results.size()); /* the profile itself gave none */
	EXPECT_EQ("country=SE&market=SE&locale=en_US.UTF-8", webapi_requests("/v1/browse/new-releases")[0].query);
	tn_web_request_reset();
	ASSERT_EQ(0, tn_web_request_get(2, 6, NULL, 0, 0, NULL, NULL, NULL));
	EXPECT_EQ(200, result(2).status);
	EXPECT_EQ("market=from_token&locale=en_US.UTF-8", webapi_requests("/v1/browse/new-releases")[1].query);
}

/* A saved-state check still queued behind a slow request is redirected to
 * the newer track instead of a second check being queued; deinit aborts
 * the slow transfer at once. */
TEST_F(WebRequest, QueuedCheckUpdatedAndDeinitBounded)
{
	backend.control("/_control/fault", R"({"path": "/v1/me/albums", "delay_ms": 1500, "count": 1})");
	ASSERT_EQ(0, tn_web_request_get(1, 4, NULL, 0, 0, NULL, NULL, NULL));
	ASSERT_EQ(0, tn_web_request_check_item_saved(0x100002, "tunelox:track:0001"));
	EXPECT_EQ(-1, tn_web_request_update_check_item_saved(0x400000, "tunelox:track:0003"));
	EXPECT_EQ(0, tn_web_request_update_check_item_saved(0x100000, "tunelox:track:0003"));
	Result r = result(0x100002);
	EXPECT_EQ("[false]", r.body);
	EXPECT_EQ("ids=0003&market=from_token&locale=en_US.UTF-8", webapi_requests("/v1/me/tracks/contains")[0].query);

	backend.control("/_control/fault", R"({"path": "/v1/me/albums", "delay_ms": 8000})");
	ASSERT_EQ(0, tn_web_request_get(2, 4, NULL, 0, 0, NULL, NULL, NULL));
	tntest::run_for(300); /* the worker is in the transfer */
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(0, tn_web_request_deinit());
	auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
	EXPECT_LT(ms, 3000);
	tntest::run_for(100);
	EXPECT_EQ(2u, results.size()); /* the aborted request is not delivered */
	/* and the module starts again */
	EXPECT_EQ(0, tn_web_request_init());
	EXPECT_EQ(-1, tn_web_request_init());
}

/* Static root menus come from the package's resources without the
 * network, 100 ms later and byte for byte; a missing one is refused. */
TEST_F(WebRequest, StaticRootMenus)
{
	EXPECT_EQ(-1, tn_web_request_get_browse_root(1));
	EXPECT_TRUE(root.log_has("dummy json does not exist ["));
	std::string dir = root.file("pkg/com.tunelox.w-tunelox/res/jsons");
	tnhost_mkdirs(dir.c_str(), 0755);
	std::string menu = tntest::read_file(std::string(TN_SERVER_RES_DIR) + "/jsons/http-library-list.json");
	ASSERT_FALSE(menu.empty());
	ASSERT_TRUE(g_file_set_contents((dir + "/http-library-list.json").c_str(), menu.c_str(), -1, NULL));
	auto start = std::chrono::steady_clock::now();
	ASSERT_EQ(0, tn_web_request_get_library_root(2));
	Result r = result(2);
	auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
	EXPECT_GE(ms, 90);
	EXPECT_EQ(menu, r.body);
	EXPECT_EQ(0, r.status);
	EXPECT_EQ("(none)", r.etag);
	EXPECT_TRUE(webapi_requests().empty());
	/* the resource is a list page: its items name the library lists */
	EXPECT_EQ(3, json_items(r.body));
	EXPECT_NE(std::string::npos, r.body.find("\"uri\":\"tunelox:collection:playlists\""));

	/* an empty resource is refused too */
	ASSERT_TRUE(g_file_set_contents((dir + "/http-browse-list.json").c_str(), "", 0, NULL));
	EXPECT_EQ(-1, tn_web_request_get_browse_root(3));
}

/* Refused before anything is queued. */
TEST_F(WebRequest, InvalidArgumentsRefused)
{
	EXPECT_EQ(-1, tn_web_request_get(1, 3, NULL, 0, 0, NULL, NULL, NULL));
	EXPECT_EQ(-1, tn_web_request_get(1, 13, NULL, 0, 0, NULL, NULL, NULL));
	EXPECT_EQ(-1, tn_web_request_search(1, "", NULL, 0, 0));
	EXPECT_EQ(-1, tn_web_request_set_item_save(1, "tunelox:track", true));
	EXPECT_EQ(-1, tn_web_request_check_item_saved(1, "tunelox:playlist:pl01"));
	EXPECT_EQ(-1, tn_web_request_get_tracks_by_uri(1, "tunelox:user:demo:playlist:pl01:x", 0, 0));
	EXPECT_EQ(-1, tn_web_request_get_tracks_by_uri(1, "other:album:al01", 0, 0));
	EXPECT_EQ(-1, tn_web_request_get_tracks_by_uri(1, "tunelox:track:0001", 0, 0));
	EXPECT_EQ(-1, tn_web_request_get_group_item_details(1, "tunelox:track:0001", 0, 0, NULL, NULL, NULL));
	EXPECT_EQ(0, tn_web_request_set_item_follow(1, "tunelox:artist:ar01", true)); /* ignored */
	for (const char *line : {"Not support (3)", "Invalid item uri", "Invalid type", "invalid tunelox uri",
				 "Not defined", "invalid uri [tunelox:track:0001]"})
		EXPECT_TRUE(root.log_has(line)) << line;
	tntest::run_for(200);
	EXPECT_TRUE(results.empty());
}

/* The running service: a client's track-list request by URI becomes the
 * Web API request of that URI's tracks; one of another kind is refused
 * without a request, and the service goes on. */
TEST(WebRequestService, TrackListByUri)
{
	tntest::TestRoot root;
	svctest::attach_as(svctest::kMain, svctest::kPackage);
	enginetest::Backend backend;
	ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
	pid_t service = svctest::start_service();
	ASSERT_GT(service, 0);
	tqc_client_init();
	ASSERT_TRUE(tntest::run_until(
		[] { return svctest::pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_AVAILABLE; }, 20000));

	auto requested = [&backend](const std::string &path) {
		return backend.requests().find("\"path\": \"" + path + "\"") != std::string::npos;
	};
	EXPECT_EQ(0, tn_client_get_track_list_by_uri("tunelox:track:0001"));
	ASSERT_TRUE(tntest::run_until(
		[&root] {
			std::string log = root.log();
			size_t at = log.find("tn_web_request_get_tracks_by_uri(");
			return at != std::string::npos && log.substr(at, log.find('\n', at) - at).find("Not defined") !=
								   std::string::npos;
		},
		10000));
	EXPECT_EQ(0, tn_client_get_track_list_by_uri("tunelox:album:al01"));
	ASSERT_TRUE(tntest::run_until([&] { return requested("/v1/albums/al01/tracks"); }, 20000));
	EXPECT_NE(std::string::npos, backend.requests().find("\"status\": 200, \"scheme\": \"https\""));
	EXPECT_FALSE(requested("/v1/tracks/0001"));

	svctest::stop_client_and_service(&service);
}

} // namespace
