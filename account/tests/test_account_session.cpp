/* Sign-in variants, sign-out, account status and the default account
 * against the stand-in agent: guards per agent level, caller and
 * transport, the extras the agent receives, and the answers. */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "account_test_support.h"

using namespace accounttest;

namespace {

/* A handle by app-control with the given string properties. */
struct Props {
	norvale_account_h h = nullptr;
	explicit Props(std::initializer_list<std::pair<int, const char *>> props)
	{
		EXPECT_EQ(norvale_account_create(&h), 0);
		for (const auto &p : props)
			norvale_account_set_property_str(h, p.first, p.second);
	}
	~Props() { norvale_account_destroy(h); }
};

const std::initializer_list<std::pair<int, const char *>> kSignIn = {
	{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice"},
	{NORVALE_ACCOUNT_PROPERTY_PASSWORD, "pw-secret"},
	{NORVALE_ACCOUNT_PROPERTY_AUTHENTICATION_CODE, "123456"},
	{NORVALE_ACCOUNT_PROPERTY_AUTHENTICATION_TOKEN, "tok-secret"},
};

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
	ASSERT_TRUE(tntest::run_until([&] { return c.calls > 0; }, 10000));
	tntest::run_for(200);
	EXPECT_EQ(a.calls, t.want.two_factor == 0 ? 1 : 0);
	EXPECT_EQ(b.calls, t.want.number == 0 ? 1 : 0);
	EXPECT_EQ(host.op_records("signin").size(), t.want.two_factor == 0 ? 1u : 0u);
	EXPECT_EQ(host.op_records("requestsmsauthentication").size(), t.want.number == 0 ? 1u : 0u);
	/* Sign-out goes by app-control whatever the caller and transport. */
	ASSERT_EQ(host.op_records("signout").size(), 1u);
	EXPECT_EQ(extras_of(host.op_records("signout")[0]), "{\"login_id\": \"alice\"}");
	EXPECT_EQ(c.str(NORVALE_ACCOUNT_PROPERTY_LOGIN_ID), "<-61>");
	EXPECT_FALSE(host.root.log_has("pw-secret"));
	EXPECT_FALSE(host.root.log_has("tok-secret"));
}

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
	ASSERT_EQ(asked.size(), 4u);
	EXPECT_EQ(extras_of(asked[0]), "{}");
	EXPECT_EQ(extras_of(asked[3]), "{\"login_id\": \"bob\"}");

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
	EXPECT_TRUE(host.rpc_records(3).empty());
}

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
	ASSERT_EQ(recs.size(), 2u);
	/* The argument goes, not the handle's property: method 3, "bob". */
	EXPECT_EQ(AgentHost::raw_of(recs[0]), "0300000003000000626f62");
}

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
