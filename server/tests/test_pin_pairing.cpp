/* PIN-pairing login through the running service: the client library as a
 * real client, the demo backend's accounts endpoints over HTTPS (its test
 * CA provisioned) and the engine stand-in logging in with the token. */
#include <app_preference.h>
#include <tnhost.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts_test_support.h"
#include "engine_test_support.h"
#include "service_test_support.h"

using enginetest::engine_calls;
using namespace svctest;

namespace {

struct Event {
	int id;
	std::string user_code, pin_url, pin_url_prefilled;
};

void on_event(int event, void *payload, void *user_data)
{
	Event e{event, "", "", ""};
	if (event == TQC_EVENT_PIN_USER_CODE && payload) {
		tqc_pin_code_s *pin = static_cast<tqc_pin_code_s *>(payload);
		e.user_code = pin->user_code ? pin->user_code : "(none)";
		e.pin_url = pin->pin_url ? pin->pin_url : "(none)";
		e.pin_url_prefilled = pin->pin_url_prefilled ? pin->pin_url_prefilled : "(none)";
	}
	static_cast<std::vector<Event> *>(user_data)->push_back(e);
}

struct PinPairing : ::testing::Test {
	tntest::TestRoot root;
	accttest::Accounts accounts;
	std::vector<Event> events;
	pid_t service = -1;

	void SetUp() override
	{
		attach_as(kMain, kPackage);
		ASSERT_TRUE(accounts.start(root));
		preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
		service = start_service();
		ASSERT_GT(service, 0);
		tqc_client_set_playback_event_callback(on_event, &events);
		tqc_client_init();
		/* No stored login: the engine runs and asks for one. */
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
	}
	int count(int id) const
	{
		int n = 0;
		for (const Event &e : events)
			n += e.id == id;
		return n;
	}
	bool wait_event(int id, int n = 1, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return count(id) >= n; }, timeout_ms);
	}
	int polls() const { return accounts.forms_with("oauth2%2fdevice%2f1"); }
	/* The service stopped and started again, the client with it. */
	void restart()
	{
		tqc_client_deinit();
		kill(service, SIGTERM);
		ASSERT_EQ(0, wait_exit(service, 20000));
		service = start_service();
		ASSERT_GT(service, 0);
		tqc_client_init();
	}
	/* Neither the client secret nor a code or token of the pairing. */
	void no_secret_in_log()
	{
		accounts.expect_no_secret_in(root.log(), {"demo-device-code-7f3a", "demo-auth-code-51c2", "DEMO-PIN1"});
	}
};

/* The code and pages reach the client (1025), the pairing is polled until
 * confirmed (1026; an interval of 0 polls every second), the tokens log
 * the engine in by OAuth (1027), and the tokens are kept in the service's
 * own store. */
TEST_F(PinPairing, PendingThenSuccess)
{
	accounts.script("{\"pending_polls\": 2, \"interval\": 0}");
	ASSERT_EQ(0, tn_client_request_pin_login());
	ASSERT_TRUE(wait_event(TQC_EVENT_PIN_USER_CODE));
	const Event *code = nullptr;
	for (const Event &e : events)
		if (e.id == TQC_EVENT_PIN_USER_CODE)
			code = &e;
	ASSERT_NE(nullptr, code);
	EXPECT_EQ("DEMO-PIN1", code->user_code);
	EXPECT_EQ("https://accounts.tunelox.test/pair", code->pin_url);
	EXPECT_EQ("https://accounts.tunelox.test/pair?code=DEMO-PIN1", code->pin_url_prefilled);
	EXPECT_EQ(0, count(TQC_EVENT_PIN_AUTH));

	ASSERT_TRUE(wait_event(TQC_EVENT_PIN_AUTH));
	ASSERT_TRUE(wait_event(TQC_EVENT_PIN_LOGIN_SUCCESS, 1, 20000));
	EXPECT_EQ(3, polls()); /* two pending answers, then the auth code */
	long polling = log_time_ms(root.log(), "pin status set = TNS_PIN_REQUEST_AUTH_CODE");
	long confirmed = log_time_ms(root.log(), "pin status set = TNS_PIN_REQUEST_TOKEN");
	EXPECT_GE(confirmed - polling, 1900); /* two polls a second apart */
	EXPECT_EQ(0, count(TQC_EVENT_LOGIN_FAILED));
	EXPECT_EQ(1, engine_calls(root, "TnConnectionLoginOauthToken", "\"result\": 0"));
	EXPECT_GE(engine_calls(root, "login", "\"result\": 0"), 1);
	EXPECT_TRUE(tntest::run_until(
		[] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_AVAILABLE; }, 10000));
	const std::string store = root.file("pkg/com.tunelox.w-tunelox/data/service-store/");
	EXPECT_EQ("demo-refresh-token-88e1", tntest::read_file(store + "TQC%2Fwebapi_refresh_token"));
	/* The token the engine logged in with is the Web API token. */
	std::vector<std::string> issued = accounts.issued();
	ASSERT_FALSE(issued.empty());
	EXPECT_EQ(issued[0], tntest::read_file(store + "TQC%2Fwebapi_access_token"));
	EXPECT_TRUE(root.log_has("pin status set = TNS_PIN_REQUEST_DONE"));
	no_secret_in_log();
}

/* Each failed pairing ends with event 1015 and its result in the log, and
 * the service goes on: a code that expires while still pending, a refusal,
 * and a device-code answer that is no JSON. */
TEST_F(PinPairing, FailuresEndWithLoginFailed)
{
	struct Case {
		const char *script;
		const char *result;
	} cases[] = {
		{"{\"pin\": \"pending\", \"expires_in\": 2, \"interval\": 1}", "_tns_pin_response : 7"},
		{"{\"pin\": \"refused\", \"expires_in\": 600}", "_tns_pin_response : 3"},
		{"{\"pin\": \"success\", \"malformed\": [\"/api/device/code\"]}", "json load failed"},
	};
	int failures = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.script);
		accounts.script(c.script);
		ASSERT_EQ(0, tn_client_request_pin_login());
		ASSERT_TRUE(wait_event(TQC_EVENT_LOGIN_FAILED, ++failures));
		EXPECT_TRUE(root.log_has(c.result));
	}
	EXPECT_TRUE(root.log_has("_tns_pin_response : 3"));
	EXPECT_EQ(2, count(TQC_EVENT_PIN_USER_CODE));
	EXPECT_EQ(0, count(TQC_EVENT_PIN_AUTH));
	EXPECT_EQ(0, engine_calls(root, "TnConnectionLoginOauthToken"));
	EXPECT_EQ(TN_SVC_STATE_LOGIN_REQUIRED, pref_int(TQC_PREF_SERVICE_STATE));
	no_secret_in_log();
}

/* A cancel ends the pairing once (1028) and its polls stop; a second
 * start within the pairing's first minute is refused as already under
 * way. */
TEST_F(PinPairing, CancelAndRepeatedStart)
{
	accounts.script("{\"pin\": \"pending\", \"expires_in\": 600, \"interval\": 1}");
	ASSERT_EQ(0, tn_client_request_pin_login());
	ASSERT_TRUE(wait_event(TQC_EVENT_PIN_USER_CODE));
	ASSERT_EQ(0, tn_client_request_pin_login());
	ASSERT_TRUE(root.wait_log("Already requested"));
	ASSERT_EQ(0, tn_client_request_pin_login_cancel());
	ASSERT_TRUE(wait_event(TQC_EVENT_PIN_LOGIN_CANCELED));
	int polled = polls();
	tntest::run_for(2500);
	EXPECT_LE(polls(), polled + 1); /* at most the answer already under way */
	EXPECT_EQ(1, count(TQC_EVENT_PIN_LOGIN_CANCELED));
	EXPECT_EQ(1, count(TQC_EVENT_PIN_USER_CODE));
	EXPECT_EQ(0, count(TQC_EVENT_LOGIN_FAILED));
}

/* A cancel while the token request is under way drops its answer: no
 * engine login, and the result (1028) comes once. */
TEST_F(PinPairing, CancelDuringTokenRequestDropsTheAnswer)
{
	accounts.script("{\"pending_polls\": 0, \"slow_ms\": {\"/api/token\": 1500}}");
	ASSERT_EQ(0, tn_client_request_pin_login());
	ASSERT_TRUE(wait_event(TQC_EVENT_PIN_AUTH));
	ASSERT_EQ(0, tn_client_request_pin_login_cancel());
	ASSERT_TRUE(wait_event(TQC_EVENT_PIN_LOGIN_CANCELED));
	ASSERT_TRUE(root.wait_log("Already cancelled request's response", 10000));
	tntest::run_for(500);
	EXPECT_EQ(1, count(TQC_EVENT_PIN_LOGIN_CANCELED));
	EXPECT_EQ(0, count(TQC_EVENT_PIN_LOGIN_SUCCESS));
	EXPECT_EQ(0, engine_calls(root, "TnConnectionLoginOauthToken"));
	no_secret_in_log();
}

/* An engine that refuses the pairing's token ends the pairing as failed
 * (1015) once the engine reports the error. */
TEST_F(PinPairing, EngineRefusesTheToken)
{
	accounts.fault("{\"path\": \"/engine/login\", \"status\": 403, \"count\": 1}");
	accounts.script("{\"pending_polls\": 0}");
	ASSERT_EQ(0, tn_client_request_pin_login());
	ASSERT_TRUE(wait_event(TQC_EVENT_PIN_AUTH));
	ASSERT_TRUE(wait_event(TQC_EVENT_LOGIN_FAILED));
	EXPECT_TRUE(root.log_has("_tncs_mgr_conf_error_cb fail! PIN err : 8"));
	EXPECT_TRUE(root.log_has("_tns_pin_response : 3"));
	EXPECT_EQ(1, engine_calls(root, "TnConnectionLoginOauthToken", "\"result\": 0"));
	EXPECT_EQ(0, count(TQC_EVENT_PIN_LOGIN_SUCCESS));
	no_secret_in_log();
}

/* A start refused for want of a network reaches the client two seconds
 * later as a failed login; no request is sent. */
TEST_F(PinPairing, NoNetworkRefusedLater)
{
	tnhost_state_set("network", NULL, "type", "none");
	ASSERT_TRUE(tntest::run_until(
		[] { return pref_int(TQC_PREF_NETWORK_STATE) == TN_NETWORK_TYPE_DISCONNECTED; }, 10000));
	ASSERT_EQ(0, tn_client_request_pin_login());
	ASSERT_TRUE(root.wait_log("No connection", 10000));
	long start = log_time_ms(root.log(), "No connection");
	ASSERT_TRUE(wait_event(TQC_EVENT_LOGIN_FAILED));
	long ended = log_time_ms(root.log(), "_tns_pin_response : 4");
	ASSERT_GE(ended, 0);
	EXPECT_GE(ended - start, 1900);
	EXPECT_EQ(0, count(TQC_EVENT_PIN_USER_CODE));
	EXPECT_TRUE(accounts.seen().empty());
}

/* A pairing's token login names no user: when the engine's credentials
 * name none either, no login is stored (no start could use it), and the
 * log says so; the next start asks for a login again. */
TEST_F(PinPairing, CredentialsNamingNoUserAreNotStored)
{
	tnhost_state_set("engine", NULL, "credentials.no_user", "true");
	accounts.script("{\"pending_polls\": 0}");
	ASSERT_EQ(0, tn_client_request_pin_login());
	ASSERT_TRUE(wait_event(TQC_EVENT_PIN_LOGIN_SUCCESS, 1, 20000));
	ASSERT_TRUE(root.wait_log("new credentials name no user and no login named one: not stored", 10000));
	EXPECT_FALSE(root.log_has("new credentials stored"));
	EXPECT_EQ("(missing)", pref_str(TQC_PREF_LOGIN_USER));
	EXPECT_EQ("", enginetest::saved_blob());

	ASSERT_NO_FATAL_FAILURE(restart());
	ASSERT_TRUE(tntest::run_until(
		[] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_LOGIN_REQUIRED; }, 20000));
	EXPECT_EQ(0, engine_calls(root, "TnConnectionLoginBlob"));
	no_secret_in_log();
}

/* A pairing leaves a stored login that names the account: the next start
 * logs in from the blob with neither a password nor a new pairing, and a
 * start without a network keeps it for the start after. */
TEST_F(PinPairing, TheStoredLoginOfAPairingServesTheNextStartsOnlineOrNot)
{
	accounts.script("{\"pending_polls\": 0}");
	ASSERT_EQ(0, tn_client_request_pin_login());
	ASSERT_TRUE(wait_event(TQC_EVENT_PIN_LOGIN_SUCCESS, 1, 20000));
	ASSERT_TRUE(root.wait_log("new credentials stored", 10000));
	EXPECT_EQ("demo", pref_str(TQC_PREF_LOGIN_USER));
	EXPECT_EQ("demo-blob-0001", enginetest::saved_blob());

	ASSERT_NO_FATAL_FAILURE(restart());
	ASSERT_TRUE(tntest::run_until(
		[] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_AVAILABLE; }, 20000));
	EXPECT_EQ(1, engine_calls(root, "TnConnectionLoginBlob", "\"result\": 0"));
	EXPECT_EQ(1, engine_calls(root, "TnConnectionLoginOauthToken"));
	EXPECT_EQ(0, engine_calls(root, "TnConnectionLoginPassword"));
	EXPECT_EQ(1, polls()) << "no second pairing";

	/* No network: the login waits; the stored login stays as it was. */
	tnhost_state_set("network", NULL, "type", "none");
	ASSERT_NO_FATAL_FAILURE(restart());
	ASSERT_TRUE(tntest::run_until(
		[] { return pref_int(TQC_PREF_NETWORK_STATE) == TN_NETWORK_TYPE_DISCONNECTED; }, 10000));
	/* The blob went to the engine, which could not reach the backend. */
	ASSERT_TRUE(root.wait_log("login result [7]", 20000));
	EXPECT_EQ(2, engine_calls(root, "TnConnectionLoginBlob", "\"result\": 0"));
	EXPECT_EQ("demo", pref_str(TQC_PREF_LOGIN_USER));
	EXPECT_EQ("demo-blob-0001", enginetest::saved_blob());

	/* And the next start with a network logs in from it again. */
	tnhost_state_set("network", NULL, "type", "wifi");
	ASSERT_NO_FATAL_FAILURE(restart());
	ASSERT_TRUE(tntest::run_until(
		[] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_AVAILABLE; }, 20000));
	EXPECT_EQ(3, engine_calls(root, "TnConnectionLoginBlob", "\"result\": 0"));
	EXPECT_EQ(0, engine_calls(root, "TnConnectionLoginPassword"));
	EXPECT_EQ(1, polls());
	EXPECT_EQ(1, svctest::count(root.log(), "stored user differs")) << "only the pairing changed the user";
	no_secret_in_log();
}

} // namespace
