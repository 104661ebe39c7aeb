/* Sign-in variants, sign-out, account status and the default account
 * against the stand-in agent: guards per agent level, caller and
 * transport, the extras the agent receives, and the answers. */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "AccountSvc_private.h"
#include "account_test_support.h"

#include <tnhost.h>
#include "norvale_account_private.h"

using namespace accounttest;

namespace {

/* A handle by app-control with the given string properties. */
struct Props {
	norvale_account_h h = nullptr;
	// Results of the setter are ignored, so a property that is refused shows up later, as a
	// missing extra in the agent's record.
	explicit Props(std::initializer_list<std::pair<int, const char *>> props)
	{
		EXPECT_EQ(norvale_account_create(&h), 0);
		for (const auto &p : props)
			norvale_account_set_property_str(h, p.first, p.second);
	}
	~Props() { norvale_account_destroy(h); }
};

// Holds what the sign-in requests need, so that in the guard cases a refusal comes from level,
// caller or transport and not from a missing property. At namespace scope the list's backing array
// lives as long as the list itself.
const std::initializer_list<std::pair<int, const char *>> kSignIn = {
	{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"},
	{NORVALE_ACCOUNT_PROPERTY_PASSWORD, "pw-secret"},
	{NORVALE_ACCOUNT_PROPERTY_AUTHENTICATION_CODE, "123456"},
	{NORVALE_ACCOUNT_PROPERTY_AUTHENTICATION_TOKEN, "tok-secret"},
};

// Cuts the extras object out of a record line. The 9 is the length of the marker with its quotes,
// colon and space. The last closing brace is the record's own and is left out, so {"op": "x",
// "extra": {"a": "b"}} gives {"a": "b"}. This works as long as extra is the last member.
std::string extras_of(const std::string &record)
{
	size_t at = record.find("\"extra\": ");
	return at == std::string::npos ? "" : record.substr(at + 9, record.rfind('}') - at - 9);
}

/* The result of the three session requests from one kind of caller. */
struct Outcome {
	int two_factor, number, sign_out;
};

struct SessionCase {
	const char *level;
	const char *client;
	bool connected;
	Outcome want;
};

class AccountSessionGuards : public ::testing::TestWithParam<SessionCase> {};

} // namespace

// Makes the three requests on one handle. For a refusal it checks more than the code: no callback
// comes, and the agent has no record of the request. A connected handle gets the same properties
// as the Props one, so the two differ in transport alone.
TEST_P(AccountSessionGuards, ByLevelCallerAndTransport)
{
	const SessionCase &t = GetParam();
	AgentHost host(t.level, t.client);
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	Props created(kSignIn);
	norvale_account_h h = created.h;
	if (t.connected) {
		ASSERT_EQ(conn.connect(), 0);
		h = conn.h;
		for (const auto &p : kSignIn)
			norvale_account_set_property_str(h, p.first, p.second);
	}
	Answer a, b, c;
	EXPECT_EQ(norvale_account_sign_in_with_2factor_authentication(h, 0, on_answer, &a), t.want.two_factor);
	EXPECT_EQ(norvale_account_request_authentication_for_sign_in(h, 0, on_answer, &b), t.want.number);
	EXPECT_EQ(norvale_account_sign_out(h, on_answer, &c), t.want.sign_out);
	// Sign-out is the last request and the one that succeeds in each case, so it is the answer to
	// wait for. The run_for after it gives the other answers, wanted or not, time to arrive before
	// the calls are counted.
	ASSERT_TRUE(tntest::run_until([&] { return c.calls > 0; }, 10000));
	tntest::run_for(200);
	EXPECT_EQ(a.calls, t.want.two_factor == 0 ? 1 : 0);
	EXPECT_EQ(b.calls, t.want.number == 0 ? 1 : 0);
	EXPECT_EQ(host.op_records("signin").size(), t.want.two_factor == 0 ? 1u : 0u);
	EXPECT_EQ(host.op_records("requestsmsauthentication").size(), t.want.number == 0 ? 1u : 0u);
	/* Sign-out goes by app-control whatever the caller and transport. */
	ASSERT_EQ(host.op_records("signout").size(), 1u);
	// The handle also holds a password, a code and a token; sign-out sends none of these.
	EXPECT_EQ(extras_of(host.op_records("signout")[0]), "{\"login_id\": \"alice\"}");
	EXPECT_EQ(c.str(NORVALE_ACCOUNT_PROPERTY_LOGIN_ID), "<-61>");
	EXPECT_FALSE(host.root.log_has("pw-secret"));
	EXPECT_FALSE(host.root.log_has("tok-secret"));
}

// Each of the first three rows breaks one condition and the last none: an agent of level 4, a
// caller other than the agent's UI application, a connected handle. A low level gives
// LOWER_VERSION, the other two NOT_SUPPORTED.
INSTANTIATE_TEST_SUITE_P(
	Cases, AccountSessionGuards,
	::testing::Values(
		SessionCase{"4", NORVALE_ACCOUNT_AGENT_UI_APP_ID, false,
			    {NORVALE_ACCOUNT_ERROR_LOWER_VERSION, NORVALE_ACCOUNT_ERROR_LOWER_VERSION, 0}},
		SessionCase{"5", "tn.test.account-client", false,
			    {NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED, NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED, 0}},
		SessionCase{"5", NORVALE_ACCOUNT_AGENT_UI_APP_ID, true,
			    {NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED, NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED, 0}},
		SessionCase{"5", NORVALE_ACCOUNT_AGENT_UI_APP_ID, false, {0, 0, 0}}));

// The second argument picks the kind of two-factor sign-in: 0 needs an authentication token and
// sends it with authenticate_type 1, while 1 goes without a token and sends neither, but is
// refused when the code is missing. The number request takes 0 and refuses 1.
TEST(AccountSession, TwoFactorExtrasAndTheNumberRequest)
{
	AgentHost host("5", NORVALE_ACCOUNT_AGENT_UI_APP_ID);
	host.script("op requestsmsauthentication result=0 authenticate_token=T2\n");
	ASSERT_TRUE(host.start_agent());
	Props full(kSignIn);
	Props no_token({{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"},
			{NORVALE_ACCOUNT_PROPERTY_PASSWORD, "pw-secret"},
			{NORVALE_ACCOUNT_PROPERTY_AUTHENTICATION_CODE, "123456"}});
	Props no_code({{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"}, {NORVALE_ACCOUNT_PROPERTY_PASSWORD, "pw-secret"}});
	norvale_account_set_property_bool(no_token.h, NORVALE_ACCOUNT_PROPERTY_BOOL_REGISTER_TRUSTED_DEVICE, true);
	norvale_account_set_property_bool(full.h, NORVALE_ACCOUNT_PROPERTY_BOOL_REGISTER_TRUSTED_DEVICE, false);
	Answer a, b, n;
	EXPECT_EQ(norvale_account_sign_in_with_2factor_authentication(no_token.h, 0, on_answer, &a),
		  NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(norvale_account_sign_in_with_2factor_authentication(no_code.h, 1, on_answer, &a),
		  NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(norvale_account_request_authentication_for_sign_in(full.h, 1, on_answer, &n),
		  NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	// Each request waits for the answer to the one before, so ops[0] belongs to full and ops[1] to
	// no_token. The Answers passed to refused calls above can be used again, because a refusal
	// makes no callback.
	ASSERT_EQ(norvale_account_sign_in_with_2factor_authentication(full.h, 0, on_answer, &a), 0);
	ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000));
	ASSERT_EQ(norvale_account_sign_in_with_2factor_authentication(no_token.h, 1, on_answer, &b), 0);
	ASSERT_TRUE(tntest::run_until([&] { return b.calls > 0; }, 10000));
	ASSERT_EQ(norvale_account_request_authentication_for_sign_in(no_code.h, 0, on_answer, &n), 0);
	ASSERT_TRUE(tntest::run_until([&] { return n.calls > 0; }, 10000));
	EXPECT_EQ(n.error, 0);
	EXPECT_EQ(n.str(NORVALE_ACCOUNT_PROPERTY_AUTHENTICATION_TOKEN), "T2");

	auto ops = host.op_records("signin");
	ASSERT_EQ(ops.size(), 2u);
	EXPECT_EQ(extras_of(ops[0]),
		  "{\"login_id\": \"alice\", \"pw\": \"pw-secret\", \"authenticate_token\": \"tok-secret\", "
		  "\"authenticate_number\": \"123456\", \"check_2factor_authentication\": \"Y\", "
		  "\"register_trusted_device\": \"N\", \"authenticate_type\": \"1\"}");
	EXPECT_EQ(extras_of(ops[1]),
		  "{\"login_id\": \"alice\", \"pw\": \"pw-secret\", \"authenticate_number\": \"123456\", "
		  "\"check_2factor_authentication\": \"Y\", \"register_trusted_device\": \"Y\"}");
	EXPECT_EQ(extras_of(host.op_records("requestsmsauthentication").at(0)), "{\"login_id\": \"alice\"}");
	EXPECT_FALSE(host.root.log_has("pw-secret"));
	EXPECT_FALSE(host.root.log_has("123456"));
}

TEST(AccountStatus, SignedInListAndDefaultByAppControl)
{
	AgentHost host("3");
	ASSERT_TRUE(host.start_agent());
	Connection conn; /* the four go by app-control from a connected handle too */
	ASSERT_EQ(conn.connect(), 0);
	norvale_account_set_property_str(conn.h, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice");

	struct Flag {
		int calls = 0, error = 0;
		bool flag = false;
	};
	auto on_flag = [](int error, norvale_account_h response, bool flag, void *ud) {
		Flag *f = (Flag *)ud;
		f->calls++;
		f->error = error;
		f->flag = flag;
		norvale_account_destroy(response);
	};
	// The exact text true counts as signed in; TRUE and a missing extra both give false.
	const struct {
		const char *reply;
		bool want;
	} flags[] = {{"is_signin=true", true}, {"is_signin=TRUE", false}, {"", false}};
	for (const auto &t : flags) {
		host.script(std::string("op issignin result=0 ") + t.reply + "\n");
		Flag f;
		ASSERT_EQ(norvale_account_is_signed_in(conn.h, nullptr, on_flag, &f), 0);
		ASSERT_TRUE(tntest::run_until([&] { return f.calls > 0; }, 10000));
		EXPECT_EQ(f.flag, t.want) << t.reply;
	}
	Flag named;
	ASSERT_EQ(norvale_account_is_signed_in(conn.h, "bob", on_flag, &named), 0);
	ASSERT_TRUE(tntest::run_until([&] { return named.calls > 0; }, 10000));
	auto asked = host.op_records("issignin");
	// Three rounds of the loop and the one for bob. A null name sends no login id, even though the
	// handle holds alice; a given name is sent instead of alice.
	ASSERT_EQ(asked.size(), 4u);
	EXPECT_EQ(extras_of(asked[0]), "{}");
	EXPECT_EQ(extras_of(asked[3]), "{\"login_id\": \"bob\"}");

	// The reply holds 12 ids, login_id_1 to login_id_12, and the callback must get ten of them,
	// ending at u10. It copies the ids and destroys the response alone.
	std::string twelve = "op getaccounts result=0";
	for (int i = 1; i <= 12; i++)
		twelve += " login_id_" + std::to_string(i) + "=u" + std::to_string(i);
	host.script(twelve + "\n");
	struct Ids {
		int calls = 0;
		std::vector<std::string> ids;
	} ids;
	ASSERT_EQ(norvale_account_get_account_list(
			  conn.h,
			  [](int, norvale_account_h response, char **list, int count, void *ud) {
				  Ids *x = (Ids *)ud;
				  x->calls++;
				  for (int i = 0; i < count; i++)
					  x->ids.push_back(list[i]);
				  norvale_account_destroy(response);
			  },
			  &ids),
		  0);
	ASSERT_TRUE(tntest::run_until([&] { return ids.calls > 0; }, 10000));
	ASSERT_EQ(ids.ids.size(), 10u);
	EXPECT_EQ(ids.ids.front(), "u1");
	EXPECT_EQ(ids.ids.back(), "u10");

	// A reply with result 0 and no login_id still calls back. The login id then reads as no data,
	// and alice from the request handle is not put in its place.
	host.script("op getdefaultaccount result=0 mcc=450\n");
	Answer none;
	ASSERT_EQ(norvale_account_get_default_account(conn.h, on_answer, &none), 0);
	ASSERT_TRUE(tntest::run_until([&] { return none.calls > 0; }, 10000));
	EXPECT_EQ(none.str(NORVALE_ACCOUNT_PROPERTY_LOGIN_ID), "<-61>");
	EXPECT_EQ(none.str(NORVALE_ACCOUNT_PROPERTY_MCC), "450");
	host.script("op getdefaultaccount result=0 login_id=bob\n");
	Answer bob;
	ASSERT_EQ(norvale_account_get_default_account(conn.h, on_answer, &bob), 0);
	ASSERT_TRUE(tntest::run_until([&] { return bob.calls > 0; }, 10000));
	EXPECT_EQ(bob.str(NORVALE_ACCOUNT_PROPERTY_LOGIN_ID), "bob");

	Props nobody({});
	Answer set;
	EXPECT_EQ(norvale_account_set_default_account(nobody.h, on_answer, &set), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	ASSERT_EQ(norvale_account_set_default_account(conn.h, on_answer, &set), 0);
	ASSERT_TRUE(tntest::run_until([&] { return set.calls > 0; }, 10000));
	EXPECT_EQ(extras_of(host.op_records("setdefaultaccount").at(0)), "{\"login_id\": \"alice\"}");
	// Method 3 is the one the synchronous set-default uses. No record of it means that
	// set_default_account went out by app-control although the handle is connected.
	EXPECT_TRUE(host.rpc_records(3).empty());
}

// The synchronous form needs a connected handle. The agent's own result, -7 from the script, comes
// back unchanged; with the script emptied the same call gives 0.
TEST(AccountStatus, SetDefaultSyncOnlyOverTheConnection)
{
	AgentHost host("3");
	host.script("rpc 3 result=-7\n");
	ASSERT_TRUE(host.start_agent());
	Props created({{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"}});
	EXPECT_EQ(norvale_account_set_default_account_sync(created.h, "bob"), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED);
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	EXPECT_EQ(norvale_account_set_default_account_sync(conn.h, nullptr), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(norvale_account_set_default_account_sync(conn.h, "bob"), -7);
	host.script("");
	EXPECT_EQ(norvale_account_set_default_account_sync(conn.h, "bob"), 0);
	auto recs = host.rpc_records(3);
	// The unconnected call and the null name were refused before a request was sent, so the
	// records are the two calls for bob.
	ASSERT_EQ(recs.size(), 2u);
	/* The argument goes, not the handle's property: method 3, "bob". */
	EXPECT_EQ(AgentHost::raw_of(recs[0]), "0300000003000000626f62");
}

// The handle is unconnected too, which at level 3 gives NOT_SUPPORTED. LOWER_VERSION here shows
// that the level is checked before the transport.
TEST(AccountStatus, SetDefaultSyncNeedsLevelThree)
{
	AgentHost host("2");
	ASSERT_TRUE(host.start_agent());
	Props created({{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"}});
	EXPECT_EQ(norvale_account_set_default_account_sync(created.h, "bob"), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
	/* The asynchronous ones have no level limit. */
	Answer a;
	EXPECT_EQ(norvale_account_set_default_account(created.h, on_answer, &a), 0);
	ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000));
}

namespace {

/* The AccountS an rpc-port request carried, and the int32 after it. */
struct SentAccount {
	int method = -1, type = -1;
	std::map<std::string, std::string> f;
	int tnc = 0;
};

// Rebuilds the request from the hex in a record and reads it in the order it was written: the
// method number, the AccountS, then for method 14 the type. Another order would take the wrong
// bytes for each value. If the AccountS cannot be read, f stays empty. For other methods type
// stays -1.
SentAccount sent_account(const std::string &record)
{
	SentAccount out;
	std::string hex = AgentHost::raw_of(record), raw;
	// Two hex digits make one byte: "62" becomes 0x62. The bound i + 1 keeps a single digit left
	// at the end from being read as a byte.
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		raw += (char)strtol(hex.substr(i, 2).c_str(), nullptr, 16);
	rpc_port_parcel_h p;
	rpc_port_parcel_create_from_raw(&p, raw.data(), (unsigned int)raw.size());
	rpc_port_parcel_read_int32(p, &out.method);
	rpc_port_AccountS_h info = nullptr;
	if (_rpc_port_AccountS_read(p, &info) == 0) {
		const std::pair<const char *, int (*)(rpc_port_AccountS_h, char **)> fields[] = {
			{"LoginId", rpc_port_AccountS_get_LoginId}, {"ClientId", rpc_port_AccountS_get_ClientId},
			{"ClientSecret", rpc_port_AccountS_get_ClientSecret},
			{"LastAccessToken", rpc_port_AccountS_get_LastAccessToken},
			{"DeviceUniqueCode", rpc_port_AccountS_get_DeviceUniqueCode}, {"Scope", rpc_port_AccountS_get_Scope},
			{"Mcc", rpc_port_AccountS_get_Mcc}, {"UserId", rpc_port_AccountS_get_UserId},
		};
		for (const auto &fd : fields) {
			char *v = nullptr;
			fd.second(info, &v);
			// Empty texts are left out, so f holds just the fields that carry something and a case
			// can compare the whole map. A field that was sent empty and one that was null look
			// the same here.
			if (v && *v)
				out.f[fd.first] = v;
			free(v);
		}
		rpc_port_AccountS_get_TncStatus(info, &out.tnc);
		rpc_port_AccountS_destroy(info);
	}
	if (out.method == 14)
		rpc_port_parcel_read_int32(p, &out.type);
	rpc_port_parcel_destroy(p);
	return out;
}

const std::initializer_list<std::pair<int, const char *>> kToken = {
	{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"},
	{NORVALE_ACCOUNT_PROPERTY_CLIENT_ID, "abcde12345"},
	{NORVALE_ACCOUNT_PROPERTY_CLIENT_SECRET, "cs-secret"},
	{NORVALE_ACCOUNT_PROPERTY_LAST_ACCESS_TOKEN, "old-token"},
	{NORVALE_ACCOUNT_PROPERTY_DEVICE_UNIQUE_CODE, "dev-1"},
	{NORVALE_ACCOUNT_PROPERTY_SCOPE, "openid"},
};

} // namespace

// The three requests need a client id; a login id alone is refused. bare shows that a login id and
// a client id are enough for an access token, and that unset properties are left out of the extras
// instead of being sent empty.
TEST(AccountToken, AppControlExtrasAndGuards)
{
	AgentHost host("3");
	host.script("op getaccesstoken result=0 access_token=AT refresh_token=RT access_token_expires_in=3600\n");
	ASSERT_TRUE(host.start_agent());
	Props all(kToken), no_client({{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"}}),
		bare({{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"}, {NORVALE_ACCOUNT_PROPERTY_CLIENT_ID, "c"}});
	Answer a, b, c, d;
	EXPECT_EQ(norvale_account_request_access_token(no_client.h, on_answer, &a), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(norvale_account_request_auth_code(no_client.h, on_answer, &a), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(norvale_account_get_last_access_token(no_client.h, on_answer, &a),
		  NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(norvale_account_request_access_token(all.h, nullptr, nullptr), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	ASSERT_EQ(norvale_account_request_access_token(all.h, on_answer, &a), 0);
	ASSERT_EQ(norvale_account_request_access_token(bare.h, on_answer, &b), 0);
	ASSERT_EQ(norvale_account_request_auth_code(all.h, on_answer, &c), 0);
	ASSERT_EQ(norvale_account_get_last_access_token(all.h, on_answer, &d), 0);
	ASSERT_TRUE(tntest::run_until([&] { return a.calls && b.calls && c.calls && d.calls; }, 10000));
	EXPECT_EQ(a.str(NORVALE_ACCOUNT_PROPERTY_ACCESS_TOKEN), "AT");
	EXPECT_EQ(a.str(NORVALE_ACCOUNT_PROPERTY_REFRESH_TOKEN), "RT");
	EXPECT_EQ(a.integer(NORVALE_ACCOUNT_PROPERTY_INT_ACCESS_TOKEN_EXPIRES_IN), 3600);

	auto tokens = host.op_records("getaccesstoken");
	ASSERT_EQ(tokens.size(), 2u);
	// The last access token travels as expired_access_token. The device code is set on the handle
	// too, but goes out with the auth code request, as device_physical_address, and there the
	// secret stays behind.
	EXPECT_EQ(extras_of(tokens[0]), "{\"login_id\": \"alice\", \"client_id\": \"abcde12345\", \"client_secret\": "
					"\"cs-secret\", \"expired_access_token\": \"old-token\", \"scope\": \"openid\"}");
	EXPECT_EQ(extras_of(tokens[1]), "{\"login_id\": \"alice\", \"client_id\": \"c\"}");
	EXPECT_EQ(extras_of(host.op_records("getauthcode").at(0)),
		  "{\"login_id\": \"alice\", \"client_id\": \"abcde12345\", \"device_physical_address\": \"dev-1\", "
		  "\"scope\": \"openid\"}");
	EXPECT_EQ(extras_of(host.op_records("getlastaccesstoken").at(0)),
		  "{\"login_id\": \"alice\", \"client_id\": \"abcde12345\", \"scope\": \"openid\"}");
	EXPECT_TRUE(host.root.log_has("Set property, client_secret"));
	EXPECT_TRUE(host.root.log_has("Set property, scope [openid]"));
	// Setting a scope logs its value, setting a secret just its name. AT is looked for with its
	// quotes, since two bare letters could match unrelated log text.
	for (const char *secret : {"cs-secret", "old-token", "\"AT\"", "dev-1"})
		EXPECT_FALSE(host.root.log_has(secret)) << secret;
}

// The same requests from a connected handle. Access token and auth code go as rpc methods 7 and 8
// and are answered by an event; method 6 gives the synchronous last token as the result of the
// call itself, so its script line has no event.
TEST(AccountToken, RpcPortFieldsAndTheSynchronousLastToken)
{
	AgentHost host("3");
	host.script("rpc 7 event error=0 AccessToken=AT TokenExpiresIn=60\n"
		    "rpc 8 event error=0 AuthCode=CODE\n"
		    "rpc 6 AccessToken=LAST RefreshToken=-1\n");
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	for (const auto &p : kToken)
		norvale_account_set_property_str(conn.h, p.first, p.second);
	Answer a, b, last;
	ASSERT_EQ(norvale_account_request_access_token(conn.h, on_answer, &a), 0);
	ASSERT_EQ(norvale_account_request_auth_code(conn.h, on_answer, &b), 0);
	ASSERT_EQ(norvale_account_get_last_access_token(conn.h, on_answer, &last), 0); /* by app-control */
	ASSERT_TRUE(tntest::run_until([&] { return a.calls && b.calls && last.calls; }, 10000));
	EXPECT_EQ(a.str(NORVALE_ACCOUNT_PROPERTY_ACCESS_TOKEN), "AT");
	EXPECT_EQ(a.integer(NORVALE_ACCOUNT_PROPERTY_INT_ACCESS_TOKEN_EXPIRES_IN), 60);
	EXPECT_EQ(b.str(NORVALE_ACCOUNT_PROPERTY_AUTHCODE), "CODE");
	EXPECT_EQ(host.op_records("getlastaccesstoken").size(), 1u);

	SentAccount token = sent_account(host.rpc_records(7).at(0));
	EXPECT_EQ(token.f, (std::map<std::string, std::string>{{"LoginId", "alice"},
								{"ClientId", "abcde12345"},
								{"ClientSecret", "cs-secret"},
								{"LastAccessToken", "old-token"},
								{"Scope", "openid"}}));
	SentAccount code = sent_account(host.rpc_records(8).at(0));
	EXPECT_EQ(code.f, (std::map<std::string, std::string>{{"LoginId", "alice"},
							       {"ClientId", "abcde12345"},
							       {"DeviceUniqueCode", "dev-1"},
							       {"Scope", "openid"}}));

	norvale_account_h fresh = nullptr;
	ASSERT_EQ(norvale_account_get_last_access_token_sync(conn.h, &fresh), 0);
	Answer holder;
	holder.response = fresh;
	EXPECT_EQ(holder.str(NORVALE_ACCOUNT_PROPERTY_ACCESS_TOKEN), "LAST");
	// A refresh token of -1 counts as none and so reads as no data. The bool that the reply does
	// not mention is no data as well, not false.
	EXPECT_EQ(holder.str(NORVALE_ACCOUNT_PROPERTY_REFRESH_TOKEN), "<-61>");
	EXPECT_EQ(holder.boolean(NORVALE_ACCOUNT_PROPERTY_BOOL_REQUEST_TO_SERVER), NORVALE_ACCOUNT_ERROR_NO_DATA);
	EXPECT_EQ(sent_account(host.rpc_records(6).at(0)).f.count("ClientSecret"), 0u);
	host.script("rpc 6 result=-7\n");
	// A marker, compared and not followed: when the agent answers -7, the caller's handle has to
	// stay as it was.
	norvale_account_h untouched = (norvale_account_h)0x1;
	EXPECT_EQ(norvale_account_get_last_access_token_sync(conn.h, &untouched), -7);
	EXPECT_EQ(untouched, (norvale_account_h)0x1);
	Props created(kToken);
	EXPECT_EQ(norvale_account_get_last_access_token_sync(created.h, &untouched), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED);
}

// Consents are bits in tnc_status: 1, 2, 4 and 8. An update with bit 2 alone is refused and with 1
// and 2 it goes out; 4 and 8 are optional and decide the Y or N of the two customizedservice
// extras.
TEST(AccountCommon, ConsentsMccAndUserIdByAppControl)
{
	AgentHost host("3");
	host.script("op getcurrentmcc result=-1 error_code=-12 mcc=450 refresh_token=-1 request_to_server=y\n");
	ASSERT_TRUE(host.start_agent());
	Props h({{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"}, {NORVALE_ACCOUNT_PROPERTY_REFRESH_TOKEN, "RT"}});
	// 3 is two bits at once and not one consent, so it is refused and the status stays 0.
	EXPECT_EQ(norvale_account_set_tnc(h.h, 3, true), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(h.h->tnc_status, 0u);
	// Setting 4 twice and clearing it once must end at 0. That holds for a bit that is set and
	// cleared; adding and subtracting would leave 4 + 4 - 4 = 4.
	EXPECT_EQ(norvale_account_set_tnc(h.h, 4, true), 0);
	EXPECT_EQ(norvale_account_set_tnc(h.h, 4, true), 0);
	EXPECT_EQ(norvale_account_set_tnc(h.h, 4, false), 0);
	EXPECT_EQ(h.h->tnc_status, 0u);

	Answer none;
	EXPECT_EQ(norvale_account_update_tnc_info(h.h, on_answer, &none), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	norvale_account_set_tnc(h.h, 2, true);
	norvale_account_set_property_str(h.h, NORVALE_ACCOUNT_PROPERTY_MCC, "450");
	EXPECT_EQ(norvale_account_update_tnc_info(h.h, on_answer, &none), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_TRUE(host.root.log_has("Invalid TNC status [2], [NA_ERROR_INVALID_PARAMETER]"));
	norvale_account_set_tnc(h.h, 1, true);
	Answer three, fifteen;
	ASSERT_EQ(norvale_account_update_tnc_info(h.h, on_answer, &three), 0);
	// The first request is already made with the status 1 + 2 = 3. Adding 4 and 8 now makes 15 for
	// the second and must not change the first, whose record still has N for both.
	norvale_account_set_tnc(h.h, 4, true);
	norvale_account_set_tnc(h.h, 8, true);
	ASSERT_EQ(norvale_account_update_tnc_info(h.h, on_answer, &fifteen), 0);
	Answer mcc;
	ASSERT_EQ(norvale_account_request_mcc(h.h, on_answer, &mcc), 0);
	Props guid({{NORVALE_ACCOUNT_PROPERTY_USER_ID, "guid-1"}});
	Answer by_guid;
	EXPECT_EQ(norvale_account_get_account_from_property(h.h, on_answer, &by_guid),
		  NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	ASSERT_EQ(norvale_account_get_account_from_property(guid.h, on_answer, &by_guid), 0);
	ASSERT_TRUE(tntest::run_until([&] { return three.calls && fifteen.calls && mcc.calls && by_guid.calls; },
				      10000));
	// The reply has result -1 and error_code -12; the callback gets the error_code. The mcc is
	// read even from this failed reply.
	EXPECT_EQ(mcc.error, -12);
	EXPECT_EQ(mcc.str(NORVALE_ACCOUNT_PROPERTY_MCC), "450");
	// The reply's refresh_token of -1 counts as no value, and the RT of the request handle is
	// still there. request_to_server=y is not the text true and so reads as false, not as missing.
	EXPECT_EQ(mcc.str(NORVALE_ACCOUNT_PROPERTY_REFRESH_TOKEN), "RT");
	EXPECT_EQ(mcc.boolean(NORVALE_ACCOUNT_PROPERTY_BOOL_REQUEST_TO_SERVER), 0);

	auto tnc = host.op_records("updatetnc");
	ASSERT_EQ(tnc.size(), 2u);
	EXPECT_EQ(extras_of(tnc[0]), "{\"login_id\": \"alice\", \"mcc\": \"450\", \"norvaleService\": \"Y\", "
				     "\"personalInfo\": \"Y\", \"customizedservice\": \"N\", "
				     "\"customizedserviceadvertisement\": \"N\"}");
	EXPECT_NE(extras_of(tnc[1]).find("\"customizedservice\": \"Y\", \"customizedserviceadvertisement\": \"Y\"}"),
		  std::string::npos);
	EXPECT_EQ(extras_of(host.op_records("getcurrentmcc").at(0)), "{\"login_id\": \"alice\"}");
	EXPECT_EQ(extras_of(host.op_records("getaccountfromguid").at(0)), "{\"user_id\": \"guid-1\"}");
}

// Three requests share method 14, and the type after the AccountS tells them apart: 0 for the mcc,
// 1 for the consents, 4 for the user id. One script line answers the three, with both an mcc and a
// user id.
TEST(AccountCommon, CommonAccountTypesOverRpcPort)
{
	AgentHost host("3");
	host.script("rpc 14 event error=0 Mcc=310 UserId=u-9\n");
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	norvale_account_set_property_str(conn.h, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice");
	norvale_account_set_property_str(conn.h, NORVALE_ACCOUNT_PROPERTY_MCC, "450");
	norvale_account_set_property_str(conn.h, NORVALE_ACCOUNT_PROPERTY_USER_ID, "guid-1");
	norvale_account_set_tnc(conn.h, 1, true);
	norvale_account_set_tnc(conn.h, 2, true);
	norvale_account_set_tnc(conn.h, 8, true);
	Answer mcc, tnc, guid;
	ASSERT_EQ(norvale_account_request_mcc(conn.h, on_answer, &mcc), 0);
	ASSERT_EQ(norvale_account_update_tnc_info(conn.h, on_answer, &tnc), 0);
	ASSERT_EQ(norvale_account_get_account_from_property(conn.h, on_answer, &guid), 0);
	ASSERT_TRUE(tntest::run_until([&] { return mcc.calls && tnc.calls && guid.calls; }, 10000));
	EXPECT_EQ(mcc.str(NORVALE_ACCOUNT_PROPERTY_MCC), "310");
	EXPECT_EQ(guid.str(NORVALE_ACCOUNT_PROPERTY_USER_ID), "u-9");
	auto recs = host.rpc_records(14);
	ASSERT_EQ(recs.size(), 3u);
	SentAccount m = sent_account(recs[0]), t = sent_account(recs[1]), g = sent_account(recs[2]);
	EXPECT_EQ(m.type, 0);
	// conn.h also holds an mcc and a user id, but a request for the mcc sends neither. The user id
	// request likewise leaves the login id out.
	EXPECT_EQ(m.f, (std::map<std::string, std::string>{{"LoginId", "alice"}}));
	EXPECT_EQ(t.type, 1);
	EXPECT_EQ(t.f, (std::map<std::string, std::string>{{"LoginId", "alice"}, {"Mcc", "450"}}));
	// 1 + 2 + 8 = 11: the status goes as one number, without the 4 that was not set.
	EXPECT_EQ(t.tnc, 11);
	EXPECT_EQ(g.type, 4);
	EXPECT_EQ(g.f, (std::map<std::string, std::string>{{"UserId", "guid-1"}}));
}

// h has no consents, which at level 3 makes update_tnc_info fail with INVALID_PARAMETER.
// LOWER_VERSION shows that the level is checked first.
TEST(AccountCommon, LevelTwoServesOnlyTheUserIdLookUp)
{
	AgentHost host("2");
	ASSERT_TRUE(host.start_agent());
	Props h({{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"}, {NORVALE_ACCOUNT_PROPERTY_USER_ID, "g"}});
	Answer a;
	EXPECT_EQ(norvale_account_request_mcc(h.h, on_answer, &a), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
	EXPECT_EQ(norvale_account_update_tnc_info(h.h, on_answer, &a), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
	EXPECT_EQ(norvale_account_get_account_from_property(h.h, on_answer, &a), 0);
	ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000));
}

class AccountConfirmUser : public ::testing::TestWithParam<bool> {};

TEST_P(AccountConfirmUser, ByCaller)
{
	const bool ui = GetParam();
	AgentHost host("3", ui ? NORVALE_ACCOUNT_AGENT_UI_APP_ID : kClient);
	ASSERT_TRUE(host.start_agent());
	Props login({{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"}});
	Props both({{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"}, {NORVALE_ACCOUNT_PROPERTY_PASSWORD, "pw-secret"}});
	Answer a;
	// The two callers have opposite rules: the UI application must give a password, the other
	// client may not. So in each run one of the two requests is accepted, and a single Answer and
	// a single record are enough.
	EXPECT_EQ(norvale_account_request_confirm_user(login.h, on_answer, &a),
		  ui ? NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER : 0);
	EXPECT_EQ(norvale_account_request_confirm_user(both.h, on_answer, &a),
		  ui ? 0 : NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED);
	ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000));
	auto ops = host.op_records("confirmuser");
	ASSERT_EQ(ops.size(), 1u);
	// The UI application's request is an agent operation that carries login id and password. The
	// other opens the agent's screen instead and sends no extras, not even the login id set on the
	// handle.
	if (ui) {
		EXPECT_NE(ops[0].find(NORVALE_ACCOUNT_OPERATION_PREFIX "confirmuser"), std::string::npos);
		EXPECT_EQ(extras_of(ops[0]), "{\"login_id\": \"alice\", \"pw\": \"pw-secret\"}");
	} else {
		EXPECT_NE(ops[0].find(NORVALE_ACCOUNT_AGENT_SCREEN_PREFIX "confirmuser"), std::string::npos);
		EXPECT_EQ(extras_of(ops[0]), "{}");
	}
	EXPECT_FALSE(host.root.log_has("pw-secret"));
}
INSTANTIATE_TEST_SUITE_P(Callers, AccountConfirmUser, ::testing::Bool());

namespace {

// Owns the two handles a companion callback hands over; the destructor releases the last pair.
// exists tells three outcomes in one int: 0 or 1 for the value, or the getter's nonzero error
// code.
struct CompanionAnswer {
	int calls = 0, error = 0;
	norvale_account_h response = nullptr;
	norvale_account_companion_h companion = nullptr;
	~CompanionAnswer()
	{
		norvale_account_destroy(response);
		norvale_account_companion_destroy(companion);
	}
	int exists() const
	{
		bool v = false;
		int r = norvale_account_companion_get_property_bool(
			companion, NORVALE_ACCOUNT_PROPERTY_BOOL_CHECK_MOBILE_ACCOUNT_EXIST, &v);
		return r ? r : v;
	}
};

// Releases the pair of an earlier call before taking the new one, so a second callback does not
// lose the first pair. On the first call both are null.
void on_companion(int error, norvale_account_h response, norvale_account_companion_h companion, void *ud)
{
	auto *a = (CompanionAnswer *)ud;
	a->calls++;
	a->error = error;
	norvale_account_destroy(a->response);
	norvale_account_companion_destroy(a->companion);
	a->response = response;
	a->companion = companion;
}

int companion_bool(norvale_account_companion_h c, int id)
{
	bool v = false;
	int r = norvale_account_companion_get_property_bool(c, id, &v);
	return r ? r : v;
}

} // namespace

// No companion handle can be made at level 4, so an ordinary account handle is passed to the
// companion functions. The last call must refuse without freeing h, since Props destroys it
// afterwards.
TEST(AccountCompanion, EveryFunctionNeedsLevelFive)
{
	AgentHost host("4");
	norvale_account_companion_h c = nullptr;
	EXPECT_EQ(norvale_account_companion_create(&c), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
	Props h({{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"}});
	CompanionAnswer a;
	char *s = nullptr;
	bool b;
	int i;
	EXPECT_EQ(norvale_account_companion_get_account(h.h, on_companion, &a), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
	EXPECT_EQ(norvale_account_companion_sign_in(h.h, on_companion, &a), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
	EXPECT_EQ(norvale_account_companion_get_property_str(h.h, 9, &s), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
	EXPECT_EQ(norvale_account_companion_set_property_bool(h.h, 3, true), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
	EXPECT_EQ(norvale_account_companion_get_property_bool(h.h, 3, &b), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
	EXPECT_EQ(norvale_account_companion_get_property_int(h.h, 2, &i), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
	EXPECT_EQ(norvale_account_companion_destroy(h.h), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
}

TEST(AccountCompanion, HandleRequestsAndReplies)
{
	AgentHost host("5");
	/* The account question goes to the agent's UI application: the
	 * stand-in plays that part too. */
	tnhost_registry_add(NORVALE_ACCOUNT_AGENT_UI_APP_ID, AGENT_PATH, "service", "tn.test.agent-ui", "1.0.0");
	host.script("op companion_accountexist result=0 check_mobile_account_exist=true\n"
		    "op companion_signin result=0 check_mobile_account_exist=maybe\n");
	ASSERT_TRUE(host.start_agent());

	norvale_account_companion_h c = nullptr;
	ASSERT_EQ(norvale_account_companion_create(&c), 0);
	// A new companion handle has the bools 1, 2 and 4 set to false, while 0 and 3 have no value.
	EXPECT_EQ(companion_bool(c, 1), 0);
	EXPECT_EQ(companion_bool(c, 2), 0);
	EXPECT_EQ(companion_bool(c, 4), 0);
	EXPECT_EQ(companion_bool(c, 0), NORVALE_ACCOUNT_ERROR_NO_DATA);
	EXPECT_EQ(companion_bool(c, 3), NORVALE_ACCOUNT_ERROR_NO_DATA);
	norvale_account_companion_set_property_str(c, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice");

	CompanionAnswer exists, plain, at300, failed;
	ASSERT_EQ(norvale_account_companion_get_account(c, on_companion, &exists), 0);
	ASSERT_TRUE(tntest::run_until([&] { return exists.calls > 0; }, 10000));
	EXPECT_EQ(exists.error, 0);
	EXPECT_EQ(exists.exists(), 1);
	char *login = nullptr;
	EXPECT_EQ(norvale_account_get_property_str(exists.response, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, &login), 0);
	EXPECT_STREQ(login, "alice");
	free(login);
	bool went_to_ui = false;
	// The quote after the id is part of the match, so a longer id with the same start is not taken
	// for the UI application. Both texts have to be in the same launch record.
	for (const std::string &l : host.root.records("launches.jsonl"))
		went_to_ui |= l.find(NORVALE_ACCOUNT_AGENT_UI_APP_ID "\"") != std::string::npos &&
			      l.find("companion_accountexist") != std::string::npos;
	EXPECT_TRUE(went_to_ui);

	ASSERT_EQ(norvale_account_companion_sign_in(c, on_companion, &plain), 0);
	ASSERT_TRUE(tntest::run_until([&] { return plain.calls > 0; }, 10000));
	// The script answers maybe, which is neither true nor false: the property is left unset
	// instead of becoming false.
	EXPECT_EQ(plain.exists(), NORVALE_ACCOUNT_ERROR_NO_DATA);
	// 300 is accepted and 301 is not. The refused call sends nothing, which is why two records are
	// expected below; the first, sent before a timeout was set, has no api_timeout.
	norvale_account_companion_set_property_int(c, NORVALE_ACCOUNT_PROPERTY_INT_API_TIMEOUT, 301);
	EXPECT_EQ(norvale_account_companion_sign_in(c, on_companion, &at300), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	norvale_account_companion_set_property_int(c, NORVALE_ACCOUNT_PROPERTY_INT_API_TIMEOUT, 300);
	host.script("op companion_signin result=-1 error_code=-13 check_mobile_account_exist=true\n");
	ASSERT_EQ(norvale_account_companion_sign_in(c, on_companion, &failed), 0);
	ASSERT_TRUE(tntest::run_until([&] { return failed.calls > 0; }, 10000));
	EXPECT_EQ(failed.error, -13);
	ASSERT_NE(failed.companion, nullptr);
	EXPECT_EQ(failed.exists(), NORVALE_ACCOUNT_ERROR_NO_DATA); /* a failed reply is not read */
	auto ops = host.op_records("companion_signin");
	ASSERT_EQ(ops.size(), 2u);
	EXPECT_EQ(extras_of(ops[0]), "{}");
	EXPECT_EQ(extras_of(ops[1]), "{\"api_timeout\": \"300\"}");
	EXPECT_EQ(norvale_account_companion_destroy(c), 0);

	/* Not on a connected handle, and not off the wearable profile. */
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	EXPECT_EQ(norvale_account_companion_sign_in(conn.h, on_companion, &at300), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED);
	host.set_profile("mobile");
	// A fresh handle without a connection, so the profile is the one reason left for refusing.
	Props h({});
	EXPECT_EQ(norvale_account_companion_get_account(h.h, on_companion, &at300), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED);
	EXPECT_EQ(norvale_account_companion_sign_in(h.h, on_companion, &at300), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED);
}
