/* The client credentials, the accounts endpoint requests and the Web API
 * access token, in-process against the demo backend over HTTPS (its test
 * CA provisioned) and the engine stand-in. */
#include <gtest/gtest.h>

#include "accounts_test_support.h"
#include "engine_test_support.h"
#include "pin-pair/tns-pin-parameter.h"
#include "provision_test_support.h"
#include "tn-key-manager.h"
#include "tn-rest.h"
#include "tncs-manager-internal.h"
#include "tncs-manager-token.h"
#include "tncs-manager.h"

#include <app_common.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using enginetest::engine_calls;

namespace {

const char *const kService = "com.tunelox.w-tunelox.server";

struct Reply {
	int calls = 0;
	unsigned int id = 0;
	bool has_body = false;
	std::string body;
	int status = -1;
	bool main_thread = false;
};

void on_reply(unsigned int id, const char *body, size_t length, int status, const char *, void *user)
{
	Reply *r = static_cast<Reply *>(user);
	r->calls++;
	r->id = id;
	r->has_body = body != NULL;
	r->body = body ? std::string(body, length) : "";
	r->status = status;
	r->main_thread = gettid() == getpid();
}

/* The value of key in a form body, still encoded. */
std::string form_value(const std::string &form, const std::string &key)
{
	gchar **pairs = g_strsplit(form.c_str(), "&", -1);
	std::string value = "(absent)";
	for (int i = 0; pairs[i]; i++)
		if (g_str_has_prefix(pairs[i], (key + "=").c_str()))
			value = pairs[i] + key.size() + 1;
	g_strfreev(pairs);
	return value;
}

std::string unbase64url(const std::string &part)
{
	std::string b = part;
	while (b.size() % 4)
		b += "=";
	gsize n = 0;
	guchar *d = g_base64_decode(b.c_str(), &n);
	std::string s((const char *)d, n);
	g_free(d);
	return s;
}

struct AccountsRest : ::testing::Test {
	tntest::TestRoot root{kService};
	accttest::Accounts accounts;
	void SetUp() override { ASSERT_TRUE(accounts.start(root)); }
	bool wait(const Reply &r) { return tntest::run_until([&] { return r.calls > 0; }, 20000); }
};

/* The credentials come from the provisioning: the ids stay valid, each
 * secret is a fresh copy, and nothing is logged; unprovisioned, the
 * getters give empty texts. */
TEST(KeyManager, CredentialsFromProvisioning)
{
	tntest::TestRoot root;
	EXPECT_STREQ("", tn_key_mgr_get_client_id());
	EXPECT_STREQ("", tn_key_mgr_get_account_client_id());
	char *none = tn_key_mgr_get_client_secret();
	EXPECT_STREQ("", none);
	tn_key_mgr_free_secret(none);

	provtest::Credentials c = provtest::write_credentials(root.path(), "https://127.0.0.1:1");
	const char *id = tn_key_mgr_get_client_id();
	EXPECT_EQ(c.client_id, id);
	EXPECT_EQ(c.account_client_id, tn_key_mgr_get_account_client_id());
	char *a = tn_key_mgr_get_client_secret();
	char *b = tn_key_mgr_get_client_secret();
	EXPECT_NE(a, b);
	EXPECT_EQ(c.client_secret, a); /* 40 characters: two full blocks and a short one */
	tn_key_mgr_free_secret(a);
	EXPECT_EQ(c.client_secret, b);
	tn_key_mgr_free_secret(b);
	EXPECT_EQ(c.client_id, id); /* still valid after later calls */
	EXPECT_FALSE(root.log_has(c.client_secret));
}

/* A refresh sends the Basic client authorization and the form-encoded
 * refresh token; the answer comes on the main loop. A refused token (an
 * accounts error text) still hands over its body and status. */
TEST_F(AccountsRest, RefreshSendsBasicAuthorizationAndEncodedToken)
{
	Reply ok;
	ASSERT_EQ(0, tn_rest_refresh_token(on_reply, "demo-refresh-token-88e1", &ok));
	ASSERT_TRUE(wait(ok));
	EXPECT_EQ(200, ok.status);
	EXPECT_EQ(0u, ok.id);
	EXPECT_TRUE(ok.main_thread);
	EXPECT_NE(std::string::npos, ok.body.find("\"access_token\""));

	Reply refused;
	ASSERT_EQ(0, tn_rest_refresh_token(on_reply, "a+b&c=d", &refused));
	ASSERT_TRUE(wait(refused));
	EXPECT_EQ(400, refused.status);
	EXPECT_NE(std::string::npos, refused.body.find("invalid_grant"));

	std::vector<accttest::Seen> seen = accounts.seen();
	ASSERT_EQ(2u, seen.size());
	EXPECT_EQ("/api/token", seen[0].path);
	EXPECT_EQ("grant_type=refresh_token&refresh_token=demo-refresh-token-88e1", seen[0].form);
	EXPECT_EQ(accounts.basic(), seen[0].authorization);
	EXPECT_EQ("application/x-www-form-urlencoded", seen[0].content_type);
	EXPECT_EQ("grant_type=refresh_token&refresh_token=a%2bb%26c%3dd", seen[1].form);
	EXPECT_FALSE(root.log_has("demo-refresh-token-88e1"));
	EXPECT_FALSE(root.log_has(accounts.creds.client_secret));
}

/* The three PIN requests: their exact forms, no authorization header, and
 * the caller's request id handed back. */
TEST_F(AccountsRest, PinRequestForms)
{
	const std::string cid = accounts.creds.client_id;
	Reply code;
	ASSERT_EQ(0, tn_pin_rest_request_user_code(on_reply, 41, &code));
	ASSERT_TRUE(wait(code));
	EXPECT_EQ(41u, code.id);
	EXPECT_EQ(200, code.status);

	tns_pin_set_device_code("demo-device-code-7f3a");
	Reply poll;
	ASSERT_EQ(0, tn_pin_rest_request_auth_code(on_reply, 42, &poll));
	ASSERT_TRUE(wait(poll));
	EXPECT_EQ(400, poll.status); /* authorization_pending: an error text keeps its body */
	EXPECT_NE(std::string::npos, poll.body.find("authorization_pending"));

	tns_pin_set_auth_code("demo-auth-code-51c2");
	Reply token;
	ASSERT_EQ(0, tn_pin_rest_request_token(on_reply, 43, &token));
	ASSERT_TRUE(wait(token));
	EXPECT_EQ(43u, token.id);
	EXPECT_EQ(200, token.status);
	tns_pin_clear_param();

	std::vector<accttest::Seen> seen = accounts.seen();
	ASSERT_EQ(3u, seen.size());
	EXPECT_EQ("/api/device/code", seen[0].path);
	EXPECT_EQ("client_id=" + cid + "&scope=" + accttest::encoded_device_scope() + "&description=Oberin%20Watch",
		  seen[0].form);
	EXPECT_EQ("code=demo-device-code-7f3a&client_id=" + cid +
			  "&grant_type=https%3a%2f%2faccounts.tunelox.test%2foauth2%2fdevice%2f1&scope=" +
			  accttest::encoded_device_scope(),
		  seen[1].form);
	EXPECT_EQ("code=demo-auth-code-51c2&client_id=" + cid + "&client_secret=" + accounts.creds.client_secret +
			  "&grant_type=authorization_code",
		  seen[2].form);
	for (const auto &s : seen)
		EXPECT_EQ("", s.authorization);
	for (const std::string &secret : {std::string("demo-device-code-7f3a"), std::string("demo-auth-code-51c2"),
					  accounts.creds.client_secret})
		EXPECT_FALSE(root.log_has(secret)) << secret;
}

/* The effortless grant's assertion: "<header>.<payload>." in unpadded
 * base64, the payload JSON built so a quote in the auth code stays a
 * quote; the id-token form sends the token itself and no authorization. */
TEST_F(AccountsRest, EffortlessAssertion)
{
	Reply r1, r2;
	ASSERT_EQ(0, tn_efl_rest_request_token(on_reply, "ac\"1", "https://auth.example/api", 7, &r1));
	ASSERT_TRUE(wait(r1));
	EXPECT_EQ(7u, r1.id);
	ASSERT_EQ(0, tn_efl_rest_request_token_with_id_token(on_reply, "id.tok-en", 8, &r2));
	ASSERT_TRUE(wait(r2));

	std::vector<accttest::Seen> seen = accounts.seen();
	ASSERT_EQ(2u, seen.size());
	EXPECT_EQ(accounts.basic(), seen[0].authorization);
	EXPECT_EQ("urn%3aietf%3aparams%3aoauth%3agrant-type%3ajwt-bearer", form_value(seen[0].form, "grant_type"));
	EXPECT_EQ(accttest::encoded_device_scope(), form_value(seen[0].form, "scope"));
	EXPECT_EQ(accounts.creds.client_id, form_value(seen[0].form, "client_id"));
	gchar *assertion = g_uri_unescape_string(form_value(seen[0].form, "assertion").c_str(), NULL);
	std::string a = assertion;
	g_free(assertion);
	EXPECT_EQ(std::string::npos, a.find('='));
	ASSERT_EQ('.', a.back());
	gchar **parts = g_strsplit(a.c_str(), ".", -1);
	ASSERT_EQ(3u, g_strv_length(parts));
	EXPECT_EQ("{\"alg\":\"none\"}", unbase64url(parts[0]));
	EXPECT_STREQ("", parts[2]);
	JsonParser *p = json_parser_new();
	std::string payload = unbase64url(parts[1]);
	g_strfreev(parts);
	ASSERT_TRUE(json_parser_load_from_data(p, payload.c_str(), -1, NULL)) << payload;
	JsonObject *o = json_node_get_object(json_parser_get_root(p));
	EXPECT_STREQ("ac\"1", json_object_get_string_member(o, "authcode"));
	EXPECT_STREQ("https://auth.example/api", json_object_get_string_member(o, "auth_api_url"));
	EXPECT_STREQ("norvale", json_object_get_string_member(o, "iss"));
	EXPECT_EQ(accounts.creds.account_client_id, json_object_get_string_member(o, "norvale_client_id"));
	g_object_unref(p);

	EXPECT_EQ("", seen[1].authorization);
	EXPECT_EQ("id.tok-en", form_value(seen[1].form, "assertion"));
}

/* A reply with an "error" object loses its body; a transfer failure gives
 * status 0; an untrusted certificate fails (verification stays on); a base
 * address that is not https sends nothing. */
TEST_F(AccountsRest, FailuresGiveNoBody)
{
	/* A refresh answered with status and no body, leaving line in the log. */
	auto refresh_without_body = [&](int status, const char *line) {
		Reply r;
		ASSERT_EQ(0, tn_rest_refresh_token(on_reply, "demo-refresh-token-88e1", &r));
		ASSERT_TRUE(wait(r));
		EXPECT_FALSE(r.has_body);
		EXPECT_EQ(status, r.status);
		EXPECT_TRUE(root.log_has(line));
	};
	accounts.fault("{\"path\": \"/api/token\", \"status\": 401, \"count\": 1, "
		       "\"body\": \"{\\\"error\\\": {\\\"status\\\": 401, \\\"message\\\": \\\"expired\\\"}}\"}");
	ASSERT_NO_FATAL_FAILURE(refresh_without_body(401, "error status = 401"));

	provtest::set_values(root.path(), "tls", {{"ca_file", root.file("run/no-such-ca.pem")}});
	ASSERT_NO_FATAL_FAILURE(refresh_without_body(0, "curl_easy_perform() failed"));

	provtest::set_values(root.path(), "accounts",
			     {{"base_url", "http://127.0.0.1:" + std::to_string(accounts.backend.port)}});
	Reply plain;
	EXPECT_EQ(-1, tn_pin_rest_request_user_code(on_reply, 1, &plain));
	EXPECT_TRUE(root.log_has("accounts base address is not https"));
	tntest::run_for(200);
	EXPECT_EQ(0, plain.calls);
	EXPECT_EQ(1u, accounts.seen().size());
}

/* ---- the Web API access token --------------------------------------------------- */

struct Token {
	int calls = 0;
	std::string token;
};

void on_token(const char *token, void *user)
{
	Token *t = static_cast<Token *>(user);
	t->calls++;
	t->token = token ? token : "";
}

struct AccessToken : ::testing::Test {
	tntest::TestRoot root{kService};
	accttest::Accounts accounts;
	void SetUp() override
	{
		ASSERT_TRUE(accounts.start(root));
		ASSERT_NO_FATAL_FAILURE(enginetest::store_login());
		tncs_mgr_init();
		ASSERT_EQ(0, tncs_mgr_start());
		ASSERT_TRUE(tntest::run_until([] { return tncs_mgr_is_logged_in() == 1; }, 15000));
	}
	void TearDown() override { tncs_mgr_deinit(); }
	bool wait(const Token &t, int n = 1) { return tntest::run_until([&] { return t.calls >= n; }, 15000); }
	std::string cached()
	{
		char *v = _tncs_mgr_token_store_get(TNCS_STORE_WEBAPI_ACCESS_TOKEN);
		std::string s = v ? v : "(none)";
		free(v);
		return s;
	}
	void no_token_in_log()
	{
		for (const std::string &t : accounts.issued())
			EXPECT_FALSE(root.log_has(t)) << t;
		std::string log = root.log();
		EXPECT_EQ(std::string::npos, log.find("demo-at-")) << "an engine token reached the log";
	}
};

/* From the engine: a forced request empties the cache, the engine's
 * answer is cached in the service's own store (owner-only) and handed to
 * the requester once; without force the cached token comes back at once
 * and nothing is asked. Only the latest requester is answered. */
TEST_F(AccessToken, FromTheEngineCachedAndReused)
{
	Token first, second;
	int pending = 0;
	EXPECT_EQ(nullptr, tncs_mgr_get_access_token(on_token, &first, 1, &pending));
	EXPECT_EQ(1, pending);
	EXPECT_EQ(nullptr, tncs_mgr_get_access_token(on_token, &second, 1, NULL));
	ASSERT_TRUE(wait(second));
	tntest::run_for(300);
	EXPECT_EQ(0, first.calls);
	EXPECT_EQ(1, second.calls);
	EXPECT_EQ(0u, second.token.find("demo-at-"));
	/* The second request may have reached the engine too: its answer,
	 * with nobody waiting any more, only refreshes the cache. */
	ASSERT_TRUE(tntest::run_until([&] {
		return engine_calls(root, "token") == engine_calls(root, "TnConnectionRequestAccessToken");
	}));
	tntest::run_for(100);
	int asked = engine_calls(root, "TnConnectionRequestAccessToken");
	EXPECT_GE(asked, 1);
	EXPECT_EQ(0u, cached().find("demo-at-"));
	EXPECT_TRUE(asked == 2 || second.token == cached());
	EXPECT_NE(std::string::npos,
		  tntest::read_file(root.file("run/engine.jsonl"))
			  .find("user-read-currently-playing,user-read-playback-state,user-read-private"));

	Token again;
	char *token = tncs_mgr_get_access_token(on_token, &again, 0, NULL);
	ASSERT_NE(nullptr, token);
	EXPECT_EQ(cached(), token);
	free(token);
	tntest::run_for(300);
	EXPECT_EQ(asked, engine_calls(root, "TnConnectionRequestAccessToken"));
	EXPECT_EQ(0, again.calls);

	char *data = app_get_data_path();
	std::string dir = std::string(data) + "service-store";
	free(data);
	struct stat st;
	ASSERT_EQ(0, stat(dir.c_str(), &st));
	EXPECT_EQ(0700u, st.st_mode & 0777);
	ASSERT_EQ(0, stat((dir + "/TQC%2Fwebapi_access_token").c_str(), &st));
	EXPECT_EQ(0600u, st.st_mode & 0777);
	bool exist = true;
	preference_is_existing("TQC/webapi_access_token", &exist);
	EXPECT_FALSE(exist) << "a token in the shared preferences";
	no_token_in_log();
}

/* With a stored refresh token the accounts endpoint refreshes; a malformed
 * answer is logged and answers the requester with no token; an engine that
 * refuses the request answers with no token too. */
TEST_F(AccessToken, RefreshMalformedAndRefused)
{
	_tncs_mgr_token_store_set(TNCS_STORE_WEBAPI_REFRESH_TOKEN, "demo-refresh-token-88e1");
	Token refreshed;
	EXPECT_EQ(nullptr, tncs_mgr_get_access_token(on_token, &refreshed, 1, NULL));
	ASSERT_TRUE(wait(refreshed));
	EXPECT_EQ(0u, refreshed.token.find("demo-at-"));
	EXPECT_EQ(refreshed.token, cached());
	std::vector<accttest::Seen> seen = accounts.seen();
	ASSERT_EQ(1u, seen.size());
	EXPECT_EQ("grant_type=refresh_token&refresh_token=demo-refresh-token-88e1", seen[0].form);
	EXPECT_EQ(0, engine_calls(root, "TnConnectionRequestAccessToken"));

	accounts.script("{\"malformed\": [\"/api/token\"]}");
	Token malformed;
	tncs_mgr_get_access_token(on_token, &malformed, 1, NULL);
	ASSERT_TRUE(wait(malformed));
	EXPECT_EQ("", malformed.token);
	EXPECT_EQ("", cached());
	EXPECT_TRUE(root.log_has("error: refresh answer is no JSON"));
	/* Nesting that would exhaust the parser's stack is no JSON either. */
	accounts.fault("{\"path\": \"/api/token\", \"count\": 1, \"body\": \"" + std::string(200000, '[') + "\"}");
	Token deep;
	tncs_mgr_get_access_token(on_token, &deep, 1, NULL);
	ASSERT_TRUE(wait(deep));
	EXPECT_EQ("", deep.token);
	EXPECT_EQ(2, tntest::count_of(root.log(), "error: refresh answer is no JSON"));

	_tncs_mgr_token_store_set(TNCS_STORE_WEBAPI_REFRESH_TOKEN, "");
	tnhost_state_set("engine", NULL, "fail.TnConnectionRequestAccessToken", "1110");
	Token refused;
	tncs_mgr_get_access_token(on_token, &refused, 1, NULL);
	ASSERT_TRUE(wait(refused));
	EXPECT_EQ("", refused.token);
	EXPECT_TRUE(root.log_has("access token request failed [1110]"));
	EXPECT_EQ(1, tncs_mgr_is_logged_in());
	no_token_in_log();
	EXPECT_FALSE(root.log_has("demo-refresh-token-88e1"));
}

/* An engine that never answers: the requester gets no token after the
 * 10-second limit. */
TEST_F(AccessToken, EngineSilenceEndsAfterTenSeconds)
{
	accounts.fault("{\"path\": \"/engine/token\", \"delay_ms\": 14000, \"count\": 1}");
	Token silent;
	tncs_mgr_get_access_token(on_token, &silent, 1, NULL);
	ASSERT_TRUE(tntest::run_until([&] { return silent.calls > 0; }, 13000));
	EXPECT_EQ("", silent.token);
	EXPECT_TRUE(root.log_has("access token timeout expired"));
}

} // namespace
