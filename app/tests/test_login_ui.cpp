/* The password login screen, the text input page and the account-linking
 * question in a real program on the buffer engine (tn-play-ui as the main
 * program, the fake service recording what reaches it, the simulated
 * phone answering the linking request), typed into with real key presses
 * and checked through the dump, the requests the service gets, the
 * phone's records and the log. */
#include <app_control.h>
#include <bundle.h>
#include <gtest/gtest.h>
#include <tnhost.h>

#include <glib.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client_test_support.h"
#include "hostctl_run.h"
#include "iap_phone_peer.h"
#include "test_root.h"
#include "tqc-client-wire.h"
#include "ui_client.h"
#include "play_ui_fixture.h"

namespace {

const char *kApp = TQC_MAIN_APP_ID;

class PlayUiProgram : public playtest::PlayUiTest {
protected:
	/* A launch request with "do"; waits until the program has handled it. */
	void send(const std::string &what)
	{
		int before = count(root.log(), "play done " + what);
		app_control_h a;
		app_control_create(&a);
		app_control_set_app_id(a, kApp);
		if (!what.empty())
			app_control_add_extra_data(a, "do", what.c_str());
		ASSERT_EQ(APP_CONTROL_ERROR_NONE, app_control_send_launch_request(a, nullptr, nullptr));
		app_control_destroy(a);
		if (!what.empty()) {
			ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "play done " + what) > before; }, 15000))
				<< root.log();
			settle();
		}
	}
	/* The fake service sends event {event, value}; waits until the
	 * program has posted appEvent. */
	void serviceEvent(int32_t event, int32_t value, int32_t appEvent)
	{
		bundle *b = tqctest::event_bundle(event, value);
		bundle_raw *raw = nullptr;
		int len = 0;
		ASSERT_EQ(0, bundle_encode(b, &raw, &len));
		bundle_free(b);
		gchar *b64 = g_base64_encode(raw, (gsize)len);
		free(raw);
		int before = count(root.log(), "fake-server sent ");
		app_control_h a;
		app_control_create(&a);
		app_control_set_app_id(a, TQC_SERVICE_APP_ID);
		app_control_add_extra_data(a, "send", b64);
		g_free(b64);
		ASSERT_EQ(APP_CONTROL_ERROR_NONE, app_control_send_launch_request(a, nullptr, nullptr));
		app_control_destroy(a);
		ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "fake-server sent ") > before; }, 8000));
		ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "play event " + std::to_string(appEvent)) > 0; },
					      8000));
		settle();
	}
	void ui(const std::vector<std::string> &args)
	{
		std::vector<std::string> all = {"ui", kApp};
		all.insert(all.end(), args.begin(), args.end());
		hostctl_result r = run_hostctl(all);
		ASSERT_EQ(0, r.code) << r.err;
		settle();
	}
	void type(const std::string &text)
	{
		for (char c : text)
			ASSERT_NO_FATAL_FAILURE(ui({"key", std::string(1, c)}));
	}
	std::string topView()
	{
		JsonObject *t = tree();
		std::string top;
		for (JsonObject *nf : t ? tntest::ui_find_type(t, "elm_naviframe") : std::vector<JsonObject *>()) {
			JsonArray *items = json_object_get_array_member(nf, "items");
			if (items && json_array_get_length(items) > 0) {
				JsonNode *v = json_object_get_member(
					json_array_get_object_element(items, json_array_get_length(items) - 1), "view");
				top = v && !json_node_is_null(v) ? json_node_get_string(v) : "";
			}
		}
		return top;
	}
	/* The visible entries of the screen, top to bottom. */
	std::vector<JsonObject *> entries()
	{
		JsonObject *t = tree();
		std::vector<JsonObject *> out;
		for (JsonObject *e : t ? tntest::ui_find_type(t, "elm_entry") : out)
			if (json_object_get_boolean_member(e, "visible"))
				out.push_back(e);
		std::sort(out.begin(), out.end(), [](JsonObject *a, JsonObject *b) {
			return json_object_get_int_member(a, "y") < json_object_get_int_member(b, "y");
		});
		return out;
	}
	std::string entryText(size_t i)
	{
		std::vector<JsonObject *> e = entries();
		if (i >= e.size())
			return "(no entry)";
		/* An entry's text is its "default" part. */
		return tntest::ui_text(e[i], "default");
	}
	void tapNode(JsonObject *n)
	{
		ASSERT_NE(nullptr, n) << dumped.json;
		ASSERT_NO_FATAL_FAILURE(ui({"tap", std::to_string(json_object_get_int_member(n, "x") + json_object_get_int_member(n, "w") / 2),
			     std::to_string(json_object_get_int_member(n, "y") + json_object_get_int_member(n, "h") / 2)}));
	}
	void tapEntry(size_t i)
	{
		std::vector<JsonObject *> e = entries();
		ASSERT_LT(i, e.size()) << dumped.json;
		ASSERT_NO_FATAL_FAILURE(tapNode(e[i]));
		ASSERT_TRUE(tntest::run_until([&] { return topView() == "tunelox_input_view"; }, 5000)) << dumped.json;
	}
	void tapButton(const char *style)
	{
		JsonObject *t = tree();
		JsonObject *found = nullptr;
		for (JsonObject *b : t ? tntest::ui_find_type(t, "elm_button") : std::vector<JsonObject *>())
			if (json_object_get_boolean_member(b, "visible") && json_object_has_member(b, "style") &&
			    !json_node_is_null(json_object_get_member(b, "style")) &&
			    !strcmp(json_object_get_string_member(b, "style"), style))
				found = b;
		ASSERT_NO_FATAL_FAILURE(tapNode(found));
	}
	int loginRequests(const std::string &with = "")
	{
		int n = 0;
		for (const std::string &l : root.records("fake-server.jsonl"))
			n += l.find(TQC_MSG_LOGIN) != std::string::npos && (with.empty() || l.find(with) != std::string::npos);
		return n;
	}
	int popups()
	{
		JsonObject *t = tree();
		return t ? (int)tntest::ui_find_type(t, "elm_popup").size() : -1;
	}

	int serviceRequests(const char *msgId)
	{
		int n = 0;
		for (const std::string &l : root.records("fake-server.jsonl"))
			n += l.find(msgId) != std::string::npos;
		return n;
	}
};

class LoginUi : public PlayUiProgram {
protected:
	void SetUp() override
	{
		PlayUiProgram::SetUp();
		ASSERT_NO_FATAL_FAILURE(send("login|0"));
	}
};

/* Real keys typed on the input page reach the login screen's entries; the
 * password page hides what is typed; the login request carries both and a
 * progress pop-up waits until the service reports the outcome. */
TEST_F(LoginUi, InputPageTakesRealKeysAndHandsTheTextOn)
{
	ASSERT_EQ(2u, entries().size()) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(tapEntry(0));
	ASSERT_NO_FATAL_FAILURE(type("user7"));
	ASSERT_NO_FATAL_FAILURE(ui({"key", "Return"}));
	ASSERT_TRUE(tntest::run_until([&] { return topView() == "login"; }, 5000)) << dumped.json;
	EXPECT_EQ("user7", entryText(0));

	int hidden = count(root.log(), "password_set [1]");
	ASSERT_NO_FATAL_FAILURE(tapEntry(1));
	EXPECT_GT(count(root.log(), "password_set [1]"), hidden) << "the password page hides its text";
	ASSERT_NO_FATAL_FAILURE(type("pw9"));
	ASSERT_NO_FATAL_FAILURE(ui({"key", "Return"}));
	ASSERT_TRUE(tntest::run_until([&] { return topView() == "login"; }, 5000)) << dumped.json;
	EXPECT_EQ("pw9", entryText(1));

	ASSERT_NO_FATAL_FAILURE(tapButton("login"));
	ASSERT_TRUE(tntest::run_until([&] { return loginRequests("user7") == 1; }, 5000)) << root.log();
	EXPECT_EQ(1, popups()) << "the progress pop-up";
	EXPECT_EQ(0, count(root.log(), "pw9")) << "the password is never logged";

	ASSERT_NO_FATAL_FAILURE(serviceEvent(TQC_EVENT_LOGIN_FAILED, 0, 1017));
	EXPECT_TRUE(tntest::run_until([&] { return popups() == 0; }, 5000)) << dumped.json;
	EXPECT_EQ("login", topView()) << "the screen shows no failure of its own";
}

/* Back on the input page hands nothing on; the eye on an empty password
 * opens the password page. */
TEST_F(LoginUi, BackOnTheInputPageKeepsTheTextAndTheEyeOpensThePasswordPage)
{
	ASSERT_NO_FATAL_FAILURE(tapEntry(0));
	ASSERT_NO_FATAL_FAILURE(type("abc"));
	ASSERT_NO_FATAL_FAILURE(ui({"key", "back"}));
	ASSERT_TRUE(tntest::run_until([&] { return topView() == "login"; }, 5000)) << dumped.json;
	EXPECT_EQ("", entryText(0));

	int shown = count(root.log(), "password_set [0]");
	ASSERT_NO_FATAL_FAILURE(tapButton("eye"));
	ASSERT_TRUE(tntest::run_until([&] { return topView() == "tunelox_input_view"; }, 5000)) << dumped.json;
	EXPECT_GT(count(root.log(), "password_set [0]"), shown) << "the eye reveals the password, here too";
}

/* Missing input asks for both; a demo number logs in to its demo account
 * only with the provisioned demo password, which is never logged. */
TEST_F(LoginUi, DemoAccountsNeedTheProvisionedPassword)
{
	ASSERT_NO_FATAL_FAILURE(tapButton("login"));
	ASSERT_TRUE(tntest::run_until([&] { return popups() == 1; }, 5000));
	EXPECT_NE(std::string::npos, dumped.json.find("Unable to log in")) << dumped.json;
	EXPECT_EQ(0, loginRequests());
	ASSERT_NO_FATAL_FAILURE(ui({"key", "back"}));

	ASSERT_NO_FATAL_FAILURE(tapEntry(0));
	ASSERT_NO_FATAL_FAILURE(type("5"));
	ASSERT_NO_FATAL_FAILURE(ui({"key", "Return"}));
	ASSERT_TRUE(tntest::run_until([&] { return topView() == "login"; }, 5000));
	ASSERT_NO_FATAL_FAILURE(tapButton("login"));
	ASSERT_TRUE(tntest::run_until([&] { return popups() == 1; }, 5000));
	EXPECT_EQ(0, loginRequests()) << "no demo password provisioned: no demo login";
	ASSERT_NO_FATAL_FAILURE(ui({"key", "back"}));

	std::string dir = root.file("pkg/com.tunelox.w-tunelox/provision");
	tnhost_mkdirs(dir.c_str(), 0700);
	const std::string ini = "[demo]\npassword=qwerty24680\n";
	ASSERT_EQ(0, tnhost_write_file_atomic((dir + "/w-tunelox.ini").c_str(), ini.data(), ini.size(), 0600));
	ASSERT_NO_FATAL_FAILURE(tapButton("login"));
	ASSERT_TRUE(tntest::run_until([&] { return loginRequests("tunelox.unpacked.demo.005") == 1; }, 5000)) << root.log();
	EXPECT_EQ(0, count(root.log(), "qwerty24680"));
}

/* The text the input page hands on may be a password: the page wipes its
 * copy before it lets it go, so the text is not left in freed memory. */
TEST_F(PlayUiProgram, InputPageLeavesNoCopyOfTheTextInFreedMemory)
{
	ASSERT_NO_FATAL_FAILURE(send("input|1"));
	ASSERT_TRUE(tntest::run_until([&] { return topView() == "tunelox_input_view"; }, 5000)) << dumped.json;
	/* Long enough to stand out of the freed block's allocator records. */
	const std::string secret = "zq8wx3vk5ty7pm2nr4hs6jd9bf1cg0lq8wx3vk5ty7pm2nr4hs6";
	for (char c : secret) {
		tntest::UiReply r = tntest::ui_call(kApp, "key", {{"name", std::string(1, c)}});
		ASSERT_TRUE(r.ok) << r.json;
	}
	ASSERT_NO_FATAL_FAILURE(ui({"key", "Return"}));
	const std::string reported = "input handed " + std::to_string(secret.size()) + " bytes";
	ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), reported) > 0; }, 8000)) << root.log();
	EXPECT_TRUE(root.log_has(reported + ", 0 left in freed memory")) << root.log();
	EXPECT_EQ(0, count(root.log(), secret)) << "the text is never logged";
}

/* The account-linking question (no screen opens it: the harness pushes
 * it) with a bonded, connected phone whose companion manager is recent
 * enough; the simulated phone takes the request and answers as scripted. */
class LinkAccount : public PlayUiProgram {
protected:
	void SetUp() override
	{
		PlayUiProgram::SetUp();
		std::string device = std::string("device ") + iaptest::PhonePeer::kAddress;
		ASSERT_EQ(0, tnhost_state_set("bt", nullptr, "adapter", "on"));
		ASSERT_EQ(0, tnhost_state_set("bt", device.c_str(), "bonded", "true"));
		ASSERT_EQ(0, tnhost_state_set("bt", device.c_str(), "connected", "true"));
		ASSERT_EQ(0, tnhost_state_set("system", "vconf", kVersionKey, "2.2.07.18123161"));
		phone.reset(new iaptest::PhonePeer(root, "{}"));
	}
	void TearDown() override
	{
		phone.reset();
		PlayUiProgram::TearDown();
	}
	/* Pushes the question; true once it is on top. */
	void openQuestion()
	{
		ASSERT_NO_FATAL_FAILURE(send("link"));
		ASSERT_TRUE(tntest::run_until([&] { return topView() == kView; }, 5000)) << dumped.json;
		EXPECT_NE(std::string::npos, dumped.json.find("Link Tunelox account with Norvale account?")) << dumped.json;
	}
	bool shows(const std::string &text)
	{
		tree();
		return dumped.json.find(text) != std::string::npos;
	}
	/* A text member of a record's JSON, or "". */
	static std::string member(const std::string &json, const char *name)
	{
		JsonParser *p = json_parser_new();
		std::string out;
		if (json_parser_load_from_data(p, json.c_str(), -1, nullptr) && JSON_NODE_HOLDS_OBJECT(json_parser_get_root(p)))
			out = json_object_get_string_member_with_default(json_node_get_object(json_parser_get_root(p)), name, "");
		g_object_unref(p);
		return out;
	}
	/* The phone's records of one channel's requests. */
	std::vector<iaptest::Record> requests(const char *channel) { return phone->find(channel); }
	void answerWith(const char *channel, const std::string &answer)
	{
		ASSERT_TRUE(phone->command(std::string("{\"") + channel + "\": {\"mgr_account_linking_req\": " + answer + "}}"));
	}
	/* Closes an error pop-up left on the screen below. */
	/* The error pop-up goes by itself after 5 s, which a loaded
	 * machine's dumps can miss: the error core's line says it was put up. */
	bool errorShown(const char *text)
	{
		return root.wait_log(std::string("info : ") + text + ", stack", 20000);
	}

	void dismissPopup()
	{
		if (popups() > 0) {
			ASSERT_NO_FATAL_FAILURE(ui({"key", "back"}));
		}
		ASSERT_TRUE(tntest::run_until([&] { return popups() == 0; }, 8000)) << dumped.json;
	}

	static constexpr const char *kView = "tunelox_efl_link_account_view";
	static constexpr const char *kVersionKey = "db/kdr/host_status/vm_version";
	static constexpr const char *kRequest = "{\"msgId\":\"mgr_account_linking_req\",\"requestType\":\"linking\"}";
	std::unique_ptr<iaptest::PhonePeer> phone;
};

/* Confirm sends the linking request over the companion channel; each
 * answer of the phone ends the question its own way: a failure shows its
 * reason and closes it, an answer that is not about linking changes
 * nothing (back on the waiting pop-up cancels effortless login and
 * leaves), a success hands over to effortless login. */
TEST_F(LinkAccount, CompanionAnswersEndTheQuestion)
{
	struct Case {
		const char *answer;
		const char *shown; /* the failure's text; null: none */
		const char *top;   /* the screen on top afterwards */
	} cases[] = {
		{"{\"requestType\": \"linking\", \"result\": \"fail\", \"reason\": 2}", "User closed account linking webview.",
		 "base"},
		{"{\"requestType\": \"linking\", \"result\": \"fail\"}", "Account linking failed, unknown error.", "base"},
		{"{\"requestType\": \"other\", \"result\": \"fail\", \"reason\": 1}", nullptr, kView},
		{"{\"requestType\": \"linking\", \"result\": \"success\"}", nullptr, "tunelox_effortless_login_view"},
	};
	size_t sent = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.answer);
		ASSERT_NO_FATAL_FAILURE(answerWith("companion", c.answer));
		ASSERT_NO_FATAL_FAILURE(openQuestion());
		int starts = serviceRequests(TQC_MSG_EFL_START);
		ASSERT_NO_FATAL_FAILURE(tapButton("popup/login2/right"));
		ASSERT_TRUE(phone->wait([&] { return phone->find("answered").size() > sent; })) << root.log();
		sent++;
		std::vector<iaptest::Record> asked = requests("companion");
		ASSERT_EQ(sent, asked.size());
		EXPECT_EQ(kRequest, member(asked.back().msg, "text"));
		EXPECT_EQ("mgr_account_linking_res", member(asked.back().msg, "answer_id"));
		ASSERT_TRUE(tntest::run_until([&] { return topView() == c.top; }, 5000)) << dumped.json;
		if (c.shown) {
			EXPECT_TRUE(errorShown(c.shown)) << root.log();
			ASSERT_NO_FATAL_FAILURE(dismissPopup());
		} else if (!strcmp(c.top, kView)) {
			EXPECT_TRUE(root.wait_log("requestType, result is not exist or value error.", 5000));
			EXPECT_TRUE(shows("Check your phone")) << dumped.json;
			int cancels = serviceRequests(TQC_MSG_EFL_LOGIN_CANCEL);
			ASSERT_NO_FATAL_FAILURE(ui({"key", "back"}));
			EXPECT_TRUE(tntest::run_until([&] { return serviceRequests(TQC_MSG_EFL_LOGIN_CANCEL) > cancels; }, 5000));
			EXPECT_TRUE(tntest::run_until([&] { return topView() == "base"; }, 5000)) << dumped.json;
		} else {
			/* The effortless-login screen started the login itself. */
			EXPECT_TRUE(tntest::run_until([&] { return serviceRequests(TQC_MSG_EFL_START) > starts; }, 5000));
			tree();
			EXPECT_EQ(std::string::npos, dumped.json.find(kView)) << "the question has left";
		}
	}
}

/* A companion manager older than the base version: confirm closes the
 * question with the notice, and nothing goes to the phone. */
TEST_F(LinkAccount, OldCompanionManagerClosesTheQuestion)
{
	ASSERT_EQ(0, tnhost_state_set("system", "vconf", kVersionKey, "2.2.07.18123160"));
	ASSERT_NO_FATAL_FAILURE(openQuestion());
	tntest::Png png;
	std::string path = root.file("link.png");
	ASSERT_TRUE(tntest::ui_call(kApp, "screenshot", {{"path", path}}).ok);
	ASSERT_TRUE(png.load(path));
	if (getenv("TN_TEST_SHOTS"))
		g_spawn_command_line_sync(("cp " + path + " " + getenv("TN_TEST_SHOTS")).c_str(), nullptr, nullptr, nullptr,
					  nullptr);
	EXPECT_TRUE(png.near(180, 40, 26, 22, 40)) << "the question's own ground";
	ASSERT_NO_FATAL_FAILURE(tapButton("popup/login2/right"));
	ASSERT_TRUE(tntest::run_until([&] { return topView() == "base"; }, 5000)) << dumped.json;
	EXPECT_TRUE(errorShown("Vrel manager version is unavailable for account linking.")) << root.log();
	EXPECT_TRUE(requests("companion").empty());
	EXPECT_TRUE(root.records("companion-requests.jsonl").empty());
}

/* With an iPhone the request goes over the accessory protocol. Data the
 * phone sends before any request is only logged, within its length (it
 * comes without a terminating zero); the answer to the request closes the
 * question with its reason. */
TEST_F(LinkAccount, AccessoryProtocolWithAnIphone)
{
	ASSERT_EQ(0, tnhost_state_set("system", "vconf", "db/kdr/host_status/vendor", "LO"));
	ASSERT_NO_FATAL_FAILURE(answerWith("accessory", "{\"requestType\": \"linking\", \"result\": \"fail\", \"reason\": 1}"));
	ASSERT_NO_FATAL_FAILURE(openQuestion());
	const std::string early = "{\"requestType\":\"linking\",\"result\":\"success\"}";
	ASSERT_TRUE(phone->command("{\"accessory_data\": {\"app\": \"" + std::string(kApp) +
				   "\", \"service\": \"Tunelox\", \"text\": " + "\"{\\\"requestType\\\":\\\"linking\\\","
				   "\\\"result\\\":\\\"success\\\"}\"}}"));
	ASSERT_TRUE(root.wait_log("MSG from BAP: [" + early + "]", 5000)) << root.log();
	settle();
	EXPECT_EQ(kView, topView()) << "early data is not an answer";

	ASSERT_NO_FATAL_FAILURE(tapButton("popup/login2/right"));
	ASSERT_TRUE(phone->wait([&] { return !phone->find("answered").empty(); })) << root.log();
	std::vector<iaptest::Record> sent = requests("accessory");
	ASSERT_EQ(1u, sent.size());
	EXPECT_EQ("Tunelox", member(sent[0].msg, "service"));
	EXPECT_EQ(kRequest, member(sent[0].msg, "text"));
	EXPECT_TRUE(requests("companion").empty());
	ASSERT_TRUE(tntest::run_until([&] { return topView() == "base"; }, 5000)) << dumped.json;
	EXPECT_TRUE(errorShown("User cancelled account linking.")) << root.log();
	EXPECT_TRUE(root.log_has("Completed to send data " + std::to_string(strlen(kRequest)) + " byte"));
}

/* The bezel: counter-clockwise only flashes confirm; clockwise flashes
 * cancel and leaves. The cancel button leaves at once. */
TEST_F(LinkAccount, BezelAndCancel)
{
	ASSERT_NO_FATAL_FAILURE(openQuestion());
	ASSERT_NO_FATAL_FAILURE(ui({"rotary", "ccw"}));
	EXPECT_EQ(kView, topView());
	ASSERT_NO_FATAL_FAILURE(ui({"rotary", "cw"}));
	ASSERT_TRUE(tntest::run_until([&] { return topView() == "base"; }, 5000)) << dumped.json;

	ASSERT_NO_FATAL_FAILURE(openQuestion());
	ASSERT_NO_FATAL_FAILURE(tapButton("popup/login2/left"));
	ASSERT_TRUE(tntest::run_until([&] { return topView() == "base"; }, 5000)) << dumped.json;
	EXPECT_TRUE(requests("companion").empty());
}

} // namespace
