/* Effortless login through the running service: the client library as a
 * real client, the stand-in account agent as a program of its own (its
 * package installed, the default account in the host's account database),
 * the demo backend's accounts endpoint over HTTPS and the engine stand-in
 * logging in with the token. */
#include <app_preference.h>
#include <tnhost.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>
#include <tunelox-feature.h>

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "accounts_test_support.h"
#include "engine_test_support.h"
#include "service_test_support.h"

using enginetest::engine_calls;
using namespace svctest;

namespace {

const char *const kAgent = "com.norvale.tizen.norvale-account";
const char *const kCode = "demo-efl-code-3b9d";
const char *const kAuthUrl = "https://auth.norvale.test";
const char *const kIdToken = "demo-efl-id-token-6a04";
const char *const kLoginId = "alice@norvale.test";

void on_event(int event, void *, void *user_data)
{
	if (event >= TQC_EVENT_EFFORTLESS_AUTH_CODE && event <= TQC_EVENT_EFFORTLESS_LOGIN_CANCELED)
		static_cast<std::vector<int> *>(user_data)->push_back(event);
}

std::string hex(const std::string &text)
{
	return enginetest::hex(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

/* The agent's answer with an auth code and its addresses. */
std::string code_answer(const std::string &before_event = "")
{
	return "rpc 9 " + before_event + " event AuthCode=" + kCode + " ApiServerUrl=https://api.norvale.test AuthServerUrl=" +
	       kAuthUrl + "\n";
}

struct Effortless : ::testing::Test {
	tntest::TestRoot root;
	accttest::Accounts accounts;
	std::vector<int> events;
	pid_t service = -1;
	pid_t agent = -1;

	void SetUp() override
	{
		attach_as(kMain, kPackage);
		ASSERT_TRUE(accounts.start(root));
		accounts.script("{\"account_client_id\": \"" + accounts.creds.account_client_id + "\"}");
		tnhost_registry_set_metadata(kAgent, "norvale-velisto-service-api-level", "5");
		add_account(1, "bob@norvale.test", nullptr);
		add_account(2, kLoginId, "true");
		preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
		/* The agent's silence ends a login after 1.5 s instead of 10. */
		service = start_service({"TN_TEST_EFL_TIMEOUT_MS=1500"});
		ASSERT_GT(service, 0);
		tqc_client_set_playback_event_callback(on_event, &events);
		tqc_client_init();
		ASSERT_TRUE(tntest::run_until(
			[] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_LOGIN_REQUIRED; }, 20000));
	}
	void TearDown() override
	{
		tqc_client_deinit();
		if (service > 0) {
			kill(service, SIGTERM);
			EXPECT_EQ(0, wait_exit(service, 20000)) << "service exit status (sanitizers)";
		}
		unsetenv("TN_ACCOUNT_AGENT_SCRIPT");
	}
	void add_account(int n, const char *user_name, const char *default_mark)
	{
		std::string group = "account " + std::to_string(n);
		tnhost_state_set("account", group.c_str(), "package", kAgent);
		tnhost_state_set("account", group.c_str(), "user_name", user_name);
		if (default_mark)
			tnhost_state_set("account", group.c_str(), "custom.default", default_mark);
	}
	/* The agent reads its script again for every request. */
	void agent_script(const std::string &text)
	{
		std::string path = root.file("agent.script");
		tnhost_write_file_atomic(path.c_str(), text.data(), text.size(), 0644);
	}
	bool start_agent(const std::string &script)
	{
		agent_script(script);
		agent = tntest::spawn(AGENT_PATH, {},
				      {std::string("TN_APP_ID=") + kAgent,
				       "TN_ACCOUNT_AGENT_SCRIPT=" + root.file("agent.script")});
		return root.wait_log("account-agent ready", 10000);
	}
	std::vector<std::string> agent_requests() const
	{
		std::vector<std::string> out;
		for (const std::string &r : root.records("account-agent.jsonl"))
			if (r.compare(0, 10, "{\"rpc\": 9,") == 0)
				out.push_back(r);
		return out;
	}
	int count(int id) const
	{
		int n = 0;
		for (int e : events)
			n += e == id;
		return n;
	}
	bool wait_event(int id, int n = 1, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return count(id) >= n; }, timeout_ms);
	}
	int token_requests() const { return accounts.forms_with("jwt-bearer"); }
	/* Neither a code, token, id token nor the account's login id. */
	void no_secret_in_log() { accounts.expect_no_secret_in(root.log(), {kCode, kIdToken, kLoginId}); }
};

/* The agent gives an auth code for the default account, the accounts
 * endpoint exchanges it for a token, the engine logs in with it: the client
 * sees 1029 then 1030. A later start finds the engine logged in and reports
 * success at once. */
TEST_F(Effortless, AuthCodeLogsIn)
{
	EXPECT_EQ(TN_TEST_EFFORTLESS_LOGIN != 0, tn_feature_is_effortless_login_available());
	ASSERT_TRUE(start_agent(code_answer()));
	ASSERT_EQ(0, tn_client_request_effortless_start(true));
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_LOGIN_SUCCESS, 1, 20000));
	EXPECT_EQ((std::vector<int>{TQC_EVENT_EFFORTLESS_AUTH_CODE, TQC_EVENT_EFFORTLESS_LOGIN_SUCCESS}), events);

	/* The request named the default account, the service's account-service
	 * client id and the scope. */
	std::vector<std::string> asked = agent_requests();
	ASSERT_EQ(1u, asked.size());
	EXPECT_NE(std::string::npos, asked[0].find("\"sender\": \"" + std::string(kService) + "\""));
	for (const std::string &field : {std::string(kLoginId), accounts.creds.account_client_id, std::string("openid")})
		EXPECT_NE(std::string::npos, asked[0].find(hex(field))) << field;

	std::vector<accttest::Seen> seen = accounts.seen();
	ASSERT_EQ(1u, seen.size());
	EXPECT_EQ("/api/token", seen[0].path);
	EXPECT_EQ(accounts.basic(), seen[0].authorization);
	EXPECT_EQ(1, engine_calls(root, "TnConnectionLoginOauthToken", "\"result\": 0"));
	EXPECT_TRUE(tntest::run_until(
		[] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_AVAILABLE; }, 10000));
	EXPECT_TRUE(root.log_has("efl status set = TNS_EFL_REQUEST_DONE"));
	EXPECT_TRUE(root.log_has("_tns_efl_response : 0"));
	/* The agent's connection ended with the login. */
	EXPECT_TRUE(root.wait_log("account-agent disconnected"));

	ASSERT_EQ(0, tn_client_request_effortless_start(true));
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_LOGIN_SUCCESS, 2));
	EXPECT_TRUE(root.log_has("Already login"));
	EXPECT_EQ(1u, agent_requests().size());
	no_secret_in_log();
}

/* An agent that answers with an id token: the token request carries it as
 * the assertion, without client authorization. */
TEST_F(Effortless, IdTokenLogsIn)
{
	ASSERT_TRUE(start_agent(std::string("rpc 9 event Ccc=") + kIdToken + "\n"));
	ASSERT_EQ(0, tn_client_request_effortless_start(true));
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_LOGIN_SUCCESS, 1, 20000));
	EXPECT_EQ((std::vector<int>{TQC_EVENT_EFFORTLESS_AUTH_CODE, TQC_EVENT_EFFORTLESS_LOGIN_SUCCESS}), events);
	std::vector<accttest::Seen> seen = accounts.seen();
	ASSERT_EQ(1u, seen.size());
	EXPECT_NE(std::string::npos, seen[0].form.find(std::string("assertion=") + kIdToken));
	EXPECT_EQ("", seen[0].authorization);
	EXPECT_TRUE(root.log_has("_tns_efl_auth_result_cb id_token"));
	no_secret_in_log();
}

/* Each failure ends with one result and its event, and the service takes
 * the next start: an account not linked (the agent's 0xBFFFFFF9 or the
 * endpoint's partner_account_not_found: 9, event 1031), another refusal of
 * the endpoint (3, 1032), an agent that accepts the request and never
 * answers (10 after the shortened wait, 1031), an agent that refuses it
 * (10), and accounts of which none is the default (10, the login id never
 * copied). */
TEST_F(Effortless, FailuresEndWithTheirEvents)
{
	struct Case {
		std::string agent, endpoint;
		int result, event;
		bool code_received;
	} cases[] = {
		{"rpc 9 event error=-1073741831\n", "success", 9, TQC_EVENT_EFFORTLESS_NOT_AVAILABLE, false},
		{code_answer(), "not_linked", 9, TQC_EVENT_EFFORTLESS_NOT_AVAILABLE, true},
		{code_answer(), "invalid_grant", 3, TQC_EVENT_EFFORTLESS_LOGIN_FAILED, true},
		{code_answer(), "server_error", 3, TQC_EVENT_EFFORTLESS_LOGIN_FAILED, true},
		{"rpc 9\n", "success", 10, TQC_EVENT_EFFORTLESS_NOT_AVAILABLE, false},
		{"rpc 9 result=-13\n", "success", 10, TQC_EVENT_EFFORTLESS_NOT_AVAILABLE, false},
	};
	ASSERT_TRUE(start_agent(""));
	int codes = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.agent + " / " + c.endpoint);
		agent_script(c.agent);
		accounts.script("{\"efl\": \"" + c.endpoint + "\"}");
		events.clear();
		ASSERT_EQ(0, tn_client_request_effortless_start(true));
		ASSERT_TRUE(wait_event(c.event));
		EXPECT_EQ(c.code_received ? 1 : 0, count(TQC_EVENT_EFFORTLESS_AUTH_CODE));
		EXPECT_TRUE(root.wait_log("_tns_efl_response : " + std::to_string(c.result)));
		codes += c.code_received;
		EXPECT_EQ(codes, token_requests());
	}
	EXPECT_TRUE(root.log_has("error_description : partner_account_not_found"));
	/* The silent agent was given the shortened wait from its acceptance. */
	long asked = log_time_ms(root.log(), "efl status set = TNS_EFL_REQUEST_AUTH_CODE", 4);
	long ended = log_time_ms(root.log(), "_tns_efl_response : 10");
	EXPECT_GE(ended - asked, 1400);

	tnhost_state_set("account", "account 2", "custom.default", "false");
	events.clear();
	agent_script(code_answer());
	ASSERT_EQ(0, tn_client_request_effortless_start(true));
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_NOT_AVAILABLE));
	EXPECT_TRUE(root.log_has("norvale_account_get_default_account_sync failed"));
	EXPECT_EQ(6u, agent_requests().size()); /* no request for this one */
	EXPECT_EQ(0, engine_calls(root, "TnConnectionLoginOauthToken"));
	EXPECT_EQ(TN_SVC_STATE_LOGIN_REQUIRED, pref_int(TQC_PREF_SERVICE_STATE));
	no_secret_in_log();
}

/* An agent that takes the connection and never confirms it: the wait for
 * the connect is bounded too (10, event 1031). */
TEST_F(Effortless, SilentConnectEndsTheLogin)
{
	gchar *sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, (std::string(kAgent) + ":AccountSvc").c_str(), -1);
	std::string path = root.file("run/rpc/" + std::string(sum, 16) + ".sock");
	g_free(sum);
	g_mkdir_with_parents(root.file("run/rpc").c_str(), 0700);
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	ASSERT_GE(fd, 0);
	struct sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	ASSERT_LT(path.size(), sizeof(addr.sun_path));
	strcpy(addr.sun_path, path.c_str());
	ASSERT_EQ(0, bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)));
	ASSERT_EQ(0, listen(fd, 4)); /* accepts nothing, says nothing */

	ASSERT_EQ(0, tn_client_request_effortless_start(true));
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_NOT_AVAILABLE));
	EXPECT_TRUE(root.log_has("_tns_efl_account_request_cb"));
	EXPECT_TRUE(root.log_has("_tns_efl_response : 10"));
	long connecting = log_time_ms(root.log(), "efl status set = TNS_EFL_REQUEST_LOGIN_ID");
	long ended = log_time_ms(root.log(), "_tns_efl_response : 10");
	EXPECT_GE(ended - connecting, 1400);
	EXPECT_EQ(1u, events.size());
	close(fd);
}

/* A cancel while the agent is still to answer ends the login once (1033);
 * the agent's late answer is dropped, and so is the endpoint's when the
 * cancel comes during the token request. */
TEST_F(Effortless, CancelDropsTheLateAnswers)
{
	ASSERT_TRUE(start_agent(code_answer("delay=1000")));
	ASSERT_EQ(0, tn_client_request_effortless_start(true));
	ASSERT_TRUE(root.wait_log("efl status set = TNS_EFL_REQUEST_AUTH_CODE", 10000));
	ASSERT_EQ(0, tn_client_request_efforless_login_cancel());
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_LOGIN_CANCELED));
	/* The agent's connection went with the login: its answer finds no
	 * callback, or a stale one. */
	tntest::run_for(2500);
	EXPECT_EQ(std::vector<int>{TQC_EVENT_EFFORTLESS_LOGIN_CANCELED}, events);
	EXPECT_FALSE(root.log_has("_tns_efl_response : 10"));
	EXPECT_EQ(0, token_requests());

	events.clear();
	agent_script(code_answer());
	accounts.script("{\"slow_ms\": {\"/api/token\": 1500}}");
	ASSERT_EQ(0, tn_client_request_effortless_start(true));
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_AUTH_CODE));
	ASSERT_EQ(0, tn_client_request_efforless_login_cancel());
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_LOGIN_CANCELED));
	ASSERT_TRUE(root.wait_log("Already cancelled request's response", 10000));
	tntest::run_for(500);
	EXPECT_EQ((std::vector<int>{TQC_EVENT_EFFORTLESS_AUTH_CODE, TQC_EVENT_EFFORTLESS_LOGIN_CANCELED}), events);
	EXPECT_EQ(0, engine_calls(root, "TnConnectionLoginOauthToken"));
	no_secret_in_log();
}

/* A second start while the first runs is refused as already under way
 * (start result 2, no event); the first goes on to its one result. */
TEST_F(Effortless, StartTwiceKeepsTheFirst)
{
	ASSERT_TRUE(start_agent(code_answer("delay=1000")));
	ASSERT_EQ(0, tn_client_request_effortless_start(true));
	ASSERT_TRUE(root.wait_log("efl status set = TNS_EFL_REQUEST_AUTH_CODE", 10000));
	ASSERT_EQ(0, tn_client_request_effortless_start(true));
	ASSERT_TRUE(root.wait_log("Already requested"));
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_LOGIN_SUCCESS, 1, 20000));
	tntest::run_for(300);
	EXPECT_EQ((std::vector<int>{TQC_EVENT_EFFORTLESS_AUTH_CODE, TQC_EVENT_EFFORTLESS_LOGIN_SUCCESS}), events);
	EXPECT_EQ(1u, agent_requests().size());
	EXPECT_EQ(1, token_requests());
}

/* Started without the login flag, the login stops once the code is here
 * (1029), its agent connection closed, until the client asks for the
 * token; a second such request finds nothing waiting. */
TEST_F(Effortless, LoginWaitsForTheClient)
{
	ASSERT_TRUE(start_agent(code_answer()));
	ASSERT_EQ(0, tn_client_request_effortless_start(false));
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_AUTH_CODE));
	ASSERT_TRUE(root.wait_log("account-agent disconnected"));
	tntest::run_for(1000);
	EXPECT_EQ(0, token_requests());
	EXPECT_EQ(1u, events.size());

	ASSERT_EQ(0, tn_client_request_effortless_login());
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_LOGIN_SUCCESS, 1, 20000));
	EXPECT_EQ(1, token_requests());
	ASSERT_EQ(0, tn_client_request_effortless_login());
	ASSERT_TRUE(root.wait_log("tns_efl_login fail : invalid status"));
	EXPECT_EQ(1, token_requests());
	no_secret_in_log();
}

/* The engine refuses the token: the login fails (3, event 1032) once the
 * engine reports its error. */
TEST_F(Effortless, EngineRefusesTheToken)
{
	accounts.fault("{\"path\": \"/engine/login\", \"status\": 403, \"count\": 1}");
	ASSERT_TRUE(start_agent(code_answer()));
	ASSERT_EQ(0, tn_client_request_effortless_start(true));
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_LOGIN_FAILED, 1, 20000));
	EXPECT_TRUE(root.log_has("_tncs_mgr_conf_error_cb fail! EFL err : 8"));
	EXPECT_TRUE(root.log_has("_tns_efl_response : 3"));
	EXPECT_EQ(1, engine_calls(root, "TnConnectionLoginOauthToken", "\"result\": 0"));
	EXPECT_EQ(0, count(TQC_EVENT_EFFORTLESS_LOGIN_SUCCESS));
	no_secret_in_log();
}

/* Without a network the start is refused and reported as not available
 * (4, event 1031); nothing reaches the agent. */
TEST_F(Effortless, NoNetworkIsNotAvailable)
{
	ASSERT_TRUE(start_agent(code_answer()));
	tnhost_state_set("network", NULL, "type", "none");
	ASSERT_TRUE(tntest::run_until(
		[] { return pref_int(TQC_PREF_NETWORK_STATE) == TN_NETWORK_TYPE_DISCONNECTED; }, 10000));
	ASSERT_EQ(0, tn_client_request_effortless_start(true));
	ASSERT_TRUE(wait_event(TQC_EVENT_EFFORTLESS_NOT_AVAILABLE));
	EXPECT_TRUE(root.log_has("No connection"));
	EXPECT_TRUE(root.log_has("_tns_efl_response : 4"));
	EXPECT_TRUE(agent_requests().empty());
}

} // namespace
