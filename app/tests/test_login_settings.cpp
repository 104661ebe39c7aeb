/* The login and settings screens as a person meets them: w-tunelox on the
 * buffer engine with the real service and the demo backend. Login starts
 * from a host root without a stored login; the pairing code is approved
 * or refused on the backend's own pairing page, as a person would in a
 * browser. Settings start logged in, and each setting is checked where
 * the service keeps it. Headless tables cover the pure rules: the pairing
 * address line, the demo accounts, the settings rows, the mode chooser
 * and the account-linking message. */
#include <app_control.h>
#include <app_preference.h>
#include <tnhost.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TnLinkAccountMessage.h"
#include "TnLoginView.h"
#include "TnPinPairLoginView.h"
#include "TnSettingList.h"
#include "TnSettingView.h"
#include "accounts_test_support.h"
#include "program_fixture.h"

namespace {

using namespace programtest;

const char *const kPinView = "tunelox_pin_login_view";
const char *const kLoginInfoView = "tunelox_premium_login_info_view";

/* Colours of our theme (login.edc). */
struct Rgb {
	int r, g, b;
};
const Rgb kPinBg = {12, 20, 36};
const Rgb kCodeGreen = {30, 215, 96};


/* ---- headless tables ---------------------------------------------------- */

TEST(PinPairingTexts, PairingPageIsTheServicesOwnPair)
{
	struct Case {
		const char *pinUrl;
		const char *page;
	} cases[] = {
		{"https://127.0.0.1:4431/pair", "https://127.0.0.1:4431/pair"},
		{"https://accounts.tunelox.test/device?x=1", "https://accounts.tunelox.test/pair"},
		{"http://127.0.0.1:80", "http://127.0.0.1:80/pair"},
		{"javascript:alert(1)", ""},
		{"https://", ""},
		{"", ""},
		{nullptr, ""},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.page, TnPinPairLoginView::pairingPageOf(c.pinUrl)) << (c.pinUrl ? c.pinUrl : "(null)");
}

TEST(PinPairingTexts, OnlyTheServicesOwnHttpsPageOpensOnThePhone)
{
	const char *pin = "https://127.0.0.1:4431/pair";
	EXPECT_TRUE(TnPinPairLoginView::isPrefilledPageAllowed(pin, "https://127.0.0.1:4431/pair?code=AB"));
	EXPECT_FALSE(TnPinPairLoginView::isPrefilledPageAllowed(pin, "https://127.0.0.1:44310/pair?code=AB"));
	EXPECT_FALSE(TnPinPairLoginView::isPrefilledPageAllowed(pin, "https://evil.test/pair?code=AB"));
	EXPECT_FALSE(TnPinPairLoginView::isPrefilledPageAllowed(pin, "intent://127.0.0.1:4431/"));
	EXPECT_FALSE(TnPinPairLoginView::isPrefilledPageAllowed("http://127.0.0.1/pair", "http://127.0.0.1/pair?c"));
	EXPECT_FALSE(TnPinPairLoginView::isPrefilledPageAllowed(pin, nullptr));
}

TEST(PinPairingTexts, AddressLineKeepsItsTagsWithin255Bytes)
{
	EXPECT_EQ("Go to <color=#1ED760>https://h/pair</color> now",
		  TnPinPairLoginView::urlText("Go to %s now", "https://h/pair"));
	/* A translation that is no one-text format is never used as one. */
	EXPECT_EQ("URL <color=#1ED760>https://h/pair</color>", TnPinPairLoginView::urlText("URL", "https://h/pair"));
	EXPECT_EQ("100%% <color=#1ED760>x</color>", TnPinPairLoginView::urlText("100%%", "x"));
	EXPECT_EQ("%n %s <color=#1ED760>x</color>", TnPinPairLoginView::urlText("%n %s", "x"));
	/* Markup in the address shows as text. */
	EXPECT_EQ("<color=#1ED760>https://h/a&lt;b&gt;</color>", TnPinPairLoginView::urlText("%s", "https://h/a<b>"));

	/* Too long: the address is cut, on a character boundary and never
	 * inside an entity; the closing tag stays. */
	std::string longPage = "https://h/" + std::string(300, 'a');
	std::string line = TnPinPairLoginView::urlText("%s", longPage);
	EXPECT_EQ(255u, line.size());
	EXPECT_EQ("</color>", line.substr(line.size() - 8));
	std::string utf8Page = "https://h/" + std::string(238, 'a') + "\xc3\xa9\xc3\xa9";
	line = TnPinPairLoginView::urlText("%s", utf8Page);
	EXPECT_LE(line.size(), 255u);
	EXPECT_TRUE(g_utf8_validate(line.c_str(), -1, nullptr)) << line;
	EXPECT_EQ("</color>", line.substr(line.size() - 8));
	std::string entityPage = "https://h/" + std::string(234, 'a') + "<<";
	line = TnPinPairLoginView::urlText("%s", entityPage);
	EXPECT_EQ(std::string::npos, line.find("&l<")) << line;
	EXPECT_EQ("a</color>", line.substr(line.size() - 9)) << line;
}

TEST(LoginDemoAccounts, TypedAccountsMapToWhatIsSent)
{
	const std::string demo = "abcdef12345"; /* a test value of the provisioned form */
	struct Case {
		const char *account, *password;
		bool showcase;
		const char *id; /* null: the user is asked for both */
		const char *secret;
	} cases[] = {
		{"5", "", false, "tunelox.unpacked.demo.005", "abcdef12345"},
		{"07", "", false, "tunelox.unpacked.demo.007", "abcdef12345"},
		{"12", "", false, "tunelox.unpacked.demo.012", "abcdef12345"},
		{"20", "", true, "tunelox.unpacked.demo.020", "abcdef12345"},
		{"21", "", false, nullptr, nullptr},
		{"0", "", false, nullptr, nullptr},
		{"00", "", false, nullptr, nullptr},
		{"007", "", false, nullptr, nullptr},
		{"7a", "", false, nullptr, nullptr},
		{"abc", "", true, "tunelox.unpacked.demo.abc", "abcdef12345"},
		{"abc", "", false, nullptr, nullptr},
		{"5", "pw", false, "5", "pw"},
		{"", "pw", true, nullptr, nullptr},
		{"", "", true, nullptr, nullptr},
		{"user", "secret", false, "user", "secret"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.account) + "/" + c.password + (c.showcase ? " showcase" : ""));
		std::string id, secret;
		bool sent = TnLoginView::resolveLogin(c.account, c.password, c.showcase, demo, &id, &secret);
		ASSERT_EQ(c.id != nullptr, sent);
		if (sent) {
			EXPECT_EQ(c.id, id);
			EXPECT_EQ(c.secret, secret);
		}
	}
	/* Without a provisioned demo password the demo accounts are off. */
	std::string id, secret;
	EXPECT_FALSE(TnLoginView::resolveLogin("5", "", false, "", &id, &secret));
	EXPECT_FALSE(TnLoginView::resolveLogin("abc", "", true, "", &id, &secret));
	EXPECT_TRUE(TnLoginView::resolveLogin("5", "pw", false, "", &id, &secret));
}

TEST(LoginDemoAccounts, DemoPasswordSettingHasItsForm)
{
	EXPECT_TRUE(TnLoginView::isDemoPasswordForm("abcdef12345"));
	for (const char *bad : {"abcdef1234", "abcdef123456", "Abcdef12345", "abcde123456", "abcdef1234a", "", "abcdef 2345"})
		EXPECT_FALSE(TnLoginView::isDemoPasswordForm(bad)) << bad;
	EXPECT_FALSE(TnLoginView::isDemoPasswordForm(nullptr));
}

TEST(SettingRows, EachRowShowsUnderItsConditions)
{
	typedef TnSettingList::Facts F;
	auto facts = [](int mode, bool free, bool telephony, bool showcase, bool userId, bool onlyStandalone) {
		F f;
		f.mode = mode;
		f.freeUser = free;
		f.telephony = telephony;
		f.showcase = showcase;
		f.hasUserId = userId;
		f.onlyStandalone = onlyStandalone;
		f.offlineFeature = true;
		return f;
	};
	auto shown = [](int page, const F &f) {
		std::string ids;
		for (int id = 0; id < TnSettingList::rowCount(page); id++)
			if (TnSettingList::isRowShown(page, id, f))
				ids += std::to_string(id);
		return ids;
	};
	/* A free user in standalone mode with telephony and a user id. */
	EXPECT_EQ("23456", shown(0, facts(0x100, true, true, false, true, true)));
	/* A premium user: offline, no upgrade; without telephony no cellular. */
	EXPECT_EQ("1456", shown(0, facts(0x100, false, false, false, true, true)));
	/* No user id, or a showcase device: no log-out row. */
	EXPECT_EQ("145", shown(0, facts(0x100, false, false, false, false, true)));
	EXPECT_EQ("145", shown(0, facts(0x100, false, false, true, true, true)));
	/* The mode rows need a phone that can be the companion. */
	EXPECT_EQ("01456", shown(0, facts(0x100, false, false, false, true, false)));
	EXPECT_EQ("05", shown(0, facts(0, false, false, false, true, false)));
	EXPECT_EQ("35", shown(0, facts(0, true, false, false, true, false)));
	F ios = facts(0x100, false, false, false, true, false);
	ios.iosPhone = true;
	EXPECT_EQ("1456", shown(0, ios));
	EXPECT_EQ("0", shown(1, ios));
	EXPECT_EQ("0", shown(1, facts(0x100, false, false, false, true, true)));
	EXPECT_EQ("01", shown(1, facts(0x100, false, false, false, true, false)));
	/* The offline page: showcase keeps only the two toggles; no offline
	 * feature, no rows. */
	EXPECT_EQ("01234", shown(2, facts(0x100, false, true, false, true, true)));
	EXPECT_EQ("0234", shown(2, facts(0x100, false, false, false, true, true)));
	EXPECT_EQ("02", shown(2, facts(0x100, false, true, true, true, true)));
	F off = facts(0x100, false, true, false, true, true);
	off.offlineFeature = false;
	EXPECT_EQ("", shown(2, off));
	EXPECT_EQ("2456", shown(0, off));
	EXPECT_EQ(0, TnSettingList::rowCount(3));
}

TEST(SettingModeChooser, RowsAskForTheRightMode)
{
	struct Case {
		int row, mode;
		bool telephony, cellular;
		int request; /* -1: nothing asked */
	} cases[] = {
		{0, 0, false, false, 0x100},  {1, 0, false, false, -1},    {1, 7, false, false, 0},
		{0, 0x100, false, false, 0x100}, {1, 0x100, false, false, 0}, {0, 0x100, true, true, -1},
		{1, 0x100, true, true, 0},    {0, 0x100, true, false, 0x100}, {1, 0x100, true, false, 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.request, TnSettingView::modeRequestFor(c.row, c.mode, c.telephony, c.cellular))
			<< "row " << c.row << " mode " << c.mode << " telephony " << c.telephony << " cellular " << c.cellular;
}

TEST(LinkAccountMessage, RequestIsTheCompactLinkingObject)
{
	char *text = TnLinkAccountMessage::create();
	EXPECT_STREQ("{\"msgId\":\"mgr_account_linking_req\",\"requestType\":\"linking\"}", text);
	g_free(text);
	EXPECT_STREQ("mgr_account_linking_res", TnLinkAccountMessage::kAnswerId);
}

/* Answers as the phone may send them, each read from a buffer of exactly
 * its length with no zero after it (the sanitizer sees any over-read). */
TEST(LinkAccountMessage, AnswersAreReadWithinTheirLength)
{
	using TnLinkAccountMessage::OUTCOME_FAIL;
	using TnLinkAccountMessage::OUTCOME_IGNORED;
	using TnLinkAccountMessage::OUTCOME_SUCCESS;
	struct Case {
		const char *answer;
		TnLinkAccountMessage::Outcome outcome;
		const char *shown; /* the failure's text */
	} cases[] = {
		{"{\"requestType\":\"linking\",\"result\":\"success\"}", OUTCOME_SUCCESS, nullptr},
		{"{\"msgId\":\"mgr_account_linking_res\",\"requestType\":\"linking\",\"result\":\"fail\",\"reason\":1}",
		 OUTCOME_FAIL, "User cancelled account linking."},
		{"{\"requestType\":\"linking\",\"result\":\"fail\",\"reason\":2}", OUTCOME_FAIL,
		 "User closed account linking webview."},
		{"{\"requestType\":\"linking\",\"result\":\"fail\",\"reason\":3}", OUTCOME_FAIL,
		 "Account linking now is on progress."},
		{"{\"requestType\":\"linking\",\"result\":\"fail\",\"reason\":7}", OUTCOME_FAIL,
		 "Account linking failed, unknown error."},
		{"{\"requestType\":\"linking\",\"result\":\"fail\"}", OUTCOME_FAIL, "Account linking failed, unknown error."},
		{"{\"requestType\":\"linking\",\"result\":\"fail\",\"reason\":\"2\"}", OUTCOME_FAIL,
		 "Account linking failed, unknown error."},
		{"{\"requestType\":\"linking\",\"result\":\"fail\",\"reason\":4294967298}", OUTCOME_FAIL,
		 "Account linking failed, unknown error."},
		{"{\"requestType\":\"other\",\"result\":\"fail\",\"reason\":1}", OUTCOME_IGNORED, nullptr},
		{"{\"result\":\"success\"}", OUTCOME_IGNORED, nullptr},
		{"{\"requestType\":\"linking\"}", OUTCOME_IGNORED, nullptr},
		{"{\"requestType\":\"linking\",\"result\":true}", OUTCOME_IGNORED, nullptr},
		{"{\"requestType\":\"linking\",\"result\":\"maybe\"}", OUTCOME_IGNORED, nullptr},
		{"[\"linking\",\"success\"]", OUTCOME_IGNORED, nullptr},
		{"{\"requestType\":\"linking\",\"result\":\"succ", OUTCOME_IGNORED, nullptr},
		{"not json", OUTCOME_IGNORED, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.answer);
		size_t n = strlen(c.answer);
		char *exact = static_cast<char *>(malloc(n));
		memcpy(exact, c.answer, n);
		TnLinkAccountMessage::Answer a = TnLinkAccountMessage::parse(exact, n);
		free(exact);
		EXPECT_EQ(c.outcome, a.outcome);
		if (c.shown) {
			EXPECT_STREQ(c.shown, TnLinkAccountMessage::reasonText(a.reason));
		}
	}
	/* Only the given length counts: the success answer cut short, and an
	 * answer followed by bytes that are not its own. */
	const char *whole = "{\"requestType\":\"linking\",\"result\":\"success\"}garbage";
	EXPECT_EQ(OUTCOME_IGNORED, TnLinkAccountMessage::parse(whole, 20).outcome);
	EXPECT_EQ(OUTCOME_SUCCESS, TnLinkAccountMessage::parse(whole, strlen(whole) - 7).outcome);
	EXPECT_EQ(OUTCOME_IGNORED, TnLinkAccountMessage::parse(whole, 0).outcome);
	EXPECT_EQ(OUTCOME_IGNORED, TnLinkAccountMessage::parse(nullptr, 5).outcome);
	const char nul[] = "{\"requestType\":\"linking\",\"result\":\"success\"}\0x";
	EXPECT_EQ(OUTCOME_IGNORED, TnLinkAccountMessage::parse(nul, sizeof(nul) - 1).outcome) << "a zero inside";
}

/* Nesting deeper than the parser's recursion can take is refused before
 * parsing, also where a single-quoted string or a comment, which the parser
 * takes but strict JSON has not, would hide a quote from the count; an
 * answer of ordinary depth still reads. */
TEST(LinkAccountMessage, AnswersTooDeepForTheParserAreRefused)
{
	const std::string deep(200000, '[');
	const std::string success = "{\"requestType\":\"linking\",\"result\":\"success\"";
	for (const std::string &answer : {deep, success + ",\"x\":" + deep, "['\"'," + deep, "[/*\"*/" + deep,
					  success + ",'x':1}"}) {
		SCOPED_TRACE(answer.substr(0, 60));
		EXPECT_EQ(TnLinkAccountMessage::OUTCOME_IGNORED,
			  TnLinkAccountMessage::parse(answer.data(), answer.size()).outcome);
	}
	const std::string nested = success + ",\"x\":" + std::string(100, '[') + "\"]]'/*\"" +
				   std::string(100, ']') + "}";
	EXPECT_EQ(TnLinkAccountMessage::OUTCOME_SUCCESS, TnLinkAccountMessage::parse(nested.data(), nested.size()).outcome);
}

TEST(LinkAccountMessage, CompanionManagerVersionFromTheBase)
{
	struct Case {
		const char *version;
		bool available;
	} cases[] = {
		{"2.2.07.18123161", true},  {"2.2.07.19010101", true},	{"2.2.07.18123160", false},
		{"2.2.07.17123199", false}, {"2.2.07.18130101", true},	{"2.2.07.18113199", false},
		{"2.2.07.18123201", true},  {"2.2.07.1812316", false},	{"2.2.07.181231", false},
		{"2.2.07.1812317", true},   {"2.2.07.181231611", true}, {"2.2.07.1812", false},
		{"", false},		    {nullptr, false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.available, TnLinkAccountMessage::isVersionAvailable(c.version))
			<< (c.version ? c.version : "(unreadable)");
}

/* From a host root without a stored login, against the backend's accounts
 * endpoints. */
class LoginFlow : public ProgramBase {
protected:
	void SetUp() override
	{
		ProgramBase::SetUp();
		ASSERT_TRUE(accounts.start(root));
		/* The pairing pages are the backend's own; a code waits for the
		 * page's decision. */
		accounts.script("{\"pin\": \"approve\", \"verification_url\": null, \"verification_url_prefilled\": null}");
		ASSERT_EQ(0, preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE));
	}
	/* The program started on a first run: the welcome screen once the
	 * service asks for a login. */
	void startToWelcome()
	{
		preference_remove("not_yet_premium_checked");
		ASSERT_EQ(0, launch_app(kApp));
		ASSERT_TRUE(wait_log("tunelox server is ready,lauch welcome view", 1, 60000)) << root.log();
		settle();
	}
	/* From the welcome screen to the PIN screen's code: "Let's go", then
	 * "Not now" (no phone to open the page on). */
	void toPairingCode()
	{
		ASSERT_NO_FATAL_FAILURE(startToWelcome());
		ASSERT_NO_FATAL_FAILURE(tapButton("Let's go"));
		ASSERT_TRUE(tntest::run_until([&] { return viewOpen(kPinView); }, 10000)) << dumped.json;
		settle();
		EXPECT_TRUE(shows_text("Check your phone")) << dumped.json;
		screenshot("pin-check-phone");
		ASSERT_NO_FATAL_FAILURE(tapButton("Not now"));
		ASSERT_TRUE(tntest::run_until([&] { return shows_text("DEMO-PIN1"); }, 20000)) << dumped.json;
		settle();
	}
	std::string pairingPage() const
	{
		return "https://127.0.0.1:" + std::to_string(accounts.https_port) + "/pair";
	}
	/* What a person does in the browser. */
	std::string decide(const std::string &code, const char *action)
	{
		return accttest::http(accounts.backend.port, "/pair", "code=" + code + "&action=" + action, true);
	}

	accttest::Accounts accounts;
};

/* Welcome, the PIN screen with the backend's own pairing page and code,
 * the code approved on that page, and the watch logged in: the service is
 * available, the PIN screen has left, the home screen is asked for and
 * the mini player is allowed again. */
TEST_F(LoginFlow, PinPairingFromTheWelcomeScreenLogsIn)
{
	ASSERT_NO_FATAL_FAILURE(toPairingCode());
	EXPECT_TRUE(shows_text(pairingPage())) << dumped.json;
	EXPECT_TRUE(shows_text("Go to")) << dumped.json;
	tntest::Png png = screenshot("pin-code");
	EXPECT_TRUE(png.near(30, 180, kPinBg.r, kPinBg.g, kPinBg.b));
	bool green = false;
	for (int x = 120; x < 240 && !green; x += 2)
		for (int y = 170; y < 225 && !green; y += 2)
			green = png.near(x, y, kCodeGreen.r, kCodeGreen.g, kCodeGreen.b, 30);
	EXPECT_TRUE(green) << "the code in green";
	/* The page offered to the phone was the backend's own. */
	EXPECT_FALSE(root.log_has("pre-filled pairing page refused"));

	/* The page itself: a form filled with the code. */
	std::string page = accttest::http(accounts.backend.port, "/pair?code=DEMO-PIN1");
	EXPECT_NE(std::string::npos, page.find("value=\"DEMO-PIN1\"")) << page;
	EXPECT_NE(std::string::npos, decide("WRONG", "approve").find("not waiting"));

	EXPECT_NE(std::string::npos, decide("DEMO-PIN1", "approve").find("paired"));
	ASSERT_TRUE(wait_log("pin status set = TNS_PIN_REQUEST_DONE")) << root.log();
	ASSERT_TRUE(tntest::run_until(
		[] {
			int state = 0;
			return preference_get_int(TQC_PREF_SERVICE_STATE, &state) == 0 && state == TN_SVC_STATE_AVAILABLE;
		},
		20000));
	ASSERT_TRUE(wait_log("TN_SVC_STATE_AVAILABLE")) << root.log();
	settle();
	EXPECT_FALSE(viewOpen(kPinView)) << dumped.json;
	EXPECT_FALSE(shows_text("DEMO-PIN1"));
	EXPECT_TRUE(root.log_has("Show HomeView"));
	/* The PIN screen hid the mini player; leaving after a success gives
	 * it back. */
	std::string log = root.log();
	size_t last = log.rfind("setMiniPlayerState = ");
	ASSERT_NE(std::string::npos, last);
	EXPECT_EQ("setMiniPlayerState = 1", log.substr(last, 22));
	EXPECT_NE(std::string::npos, log.find("setMiniPlayerState = 0"));
	accounts.expect_no_secret_in(root.log(), {"demo-device-code-7f3a", "demo-auth-code-51c2"});
}

/* A refused code and a code that expires both end on the login-needed
 * screen with the failure notice; back on the PIN screen cancels the
 * pairing, then the pending mode change, in that order. */
TEST_F(LoginFlow, RefusalAndExpiryShowTheFailureAndBackCancels)
{
	ASSERT_NO_FATAL_FAILURE(toPairingCode());
	decide("DEMO-PIN1", "refuse");
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("PIN pairing failed"); }, 20000)) << root.log();
	EXPECT_TRUE(viewOpen(kLoginInfoView)) << dumped.json;
	EXPECT_FALSE(viewOpen(kPinView)) << dumped.json;
	EXPECT_TRUE(shows_text("Log in to stream music")) << dumped.json;
	EXPECT_TRUE(shows_text("(Premium feature)")) << dumped.json;
	screenshot("pin-refused");
	/* The notice closes by itself. */
	ASSERT_TRUE(tntest::run_until([&] { return !shows_text("PIN pairing failed"); }, 10000));

	/* The login-needed screen leads to PIN pairing again when the
	 * account may not be read; this code runs out. */
	accounts.script("{\"pin\": \"pending\", \"expires_in\": 2, \"interval\": 1}");
	hostctl_result r = run_hostctl({"set", "privacy.http://tizen.org/privilege/account.read", "deny"});
	ASSERT_EQ(0, r.code) << r.err;
	/* The PIN screen asks for a code as it opens and lives only until the
	 * code runs out, which a loaded machine's dumps can miss: its request
	 * says it opened. */
	int asked = count(root.log(), TQC_MSG_PIN_LOGIN);
	r = run_hostctl({"ui", kApp, "tap", "180", "180"});
	ASSERT_EQ(0, r.code) << r.err;
	ASSERT_TRUE(wait_log("PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_DENY")) << root.log();
	ASSERT_TRUE(wait_log(TQC_MSG_PIN_LOGIN, asked + 1)) << root.log();
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("PIN pairing failed"); }, 30000)) << root.log();
	EXPECT_TRUE(viewOpen(kLoginInfoView)) << dumped.json;
	EXPECT_FALSE(viewOpen(kPinView)) << dumped.json;
	ASSERT_TRUE(tntest::run_until([&] { return !shows_text("PIN pairing failed"); }, 10000));

	/* Back on a PIN screen: the pairing is cancelled, then the mode
	 * change; the service says the pairing was cancelled. The script is
	 * merged: this code must not keep the short life of the one above,
	 * or on a loaded machine it runs out before the back key comes. */
	accounts.script("{\"pin\": \"approve\", \"expires_in\": 600}");
	r = run_hostctl({"ui", kApp, "tap", "180", "180"});
	ASSERT_EQ(0, r.code) << r.err;
	/* This screen stays until answered; opening it takes the privilege
	 * check and the service's code, as slow as the step above. */
	ASSERT_TRUE(tntest::run_until([&] { return viewOpen(kPinView); }, 30000)) << dumped.json;
	settle();
	int sentCancel = count(root.log(), TQC_MSG_PIN_LOGIN_CANCEL);
	key("back");
	ASSERT_TRUE(wait_log(TQC_MSG_PIN_LOGIN_CANCEL, sentCancel + 1)) << root.log();
	ASSERT_TRUE(wait_log(TQC_MSG_CHANGE_MODE_CANCEL)) << root.log();
	std::string log = root.log();
	EXPECT_LT(log.rfind(TQC_MSG_PIN_LOGIN_CANCEL), log.rfind(TQC_MSG_CHANGE_MODE_CANCEL));
	settle();
	EXPECT_FALSE(viewOpen(kPinView)) << dumped.json;
	EXPECT_TRUE(viewOpen(kLoginInfoView)) << dumped.json;
}

/* Effortless login with the maker's account: the stand-in account agent
 * (a program of its own package) holds the watch's default account and
 * gives an auth code once the test releases it (release()); the backend's
 * accounts endpoint exchanges it for the engine's token. */
class EffortlessFlow : public LoginFlow {
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(LoginFlow::SetUp());
		tnhost_registry_set_metadata(kAgent, "norvale-velisto-service-api-level", "5");
		ASSERT_EQ(0, tnhost_state_set("account", "account 1", "package", kAgent));
		ASSERT_EQ(0, tnhost_state_set("account", "account 1", "user_name", kLoginId));
		ASSERT_EQ(0, tnhost_state_set("account", "account 1", "custom.default", "true"));
		std::string script = "rpc 9 hold=" + root.file("agent.release") + " event AuthCode=" + kCode +
				     " ApiServerUrl=https://api.norvale.test AuthServerUrl=https://auth.norvale.test\n";
		std::string path = root.file("agent.script");
		ASSERT_EQ(0, tnhost_write_file_atomic(path.c_str(), script.data(), script.size(), 0644));
		agent = tntest::spawn(AGENT_PATH, {},
				      {std::string("TN_APP_ID=") + kAgent, "TN_ACCOUNT_AGENT_SCRIPT=" + path});
		ASSERT_TRUE(root.wait_log("account-agent ready", 10000)) << root.log();
	}
	void TearDown() override
	{
		if (agent > 0) {
			kill(agent, SIGTERM);
			tntest::run_until([&] { return tntest::process_ended(agent); }, 10000);
		}
		LoginFlow::TearDown();
	}

	/* The agent gives the auth code it holds. */
	void release() { ASSERT_EQ(0, tnhost_write_file_atomic(root.file("agent.release").c_str(), "", 0, 0644)); }

	static constexpr const char *kAgent = "com.norvale.tizen.norvale-account";
	static constexpr const char *kCode = "demo-efl-code-3b9d";
	static constexpr const char *kLoginId = "alice@norvale.test";
	pid_t agent = -1;
};

/* Not a first run and no stored login: the login-needed screen offers
 * the login; one tap (the account may be read) starts effortless login,
 * its screen says it is checking, the agent's code is exchanged, the
 * engine logs in with the token and the logged-in home follows. */
TEST_F(EffortlessFlow, LoginNeededScreenLogsInWithTheMakersAccount)
{
	ASSERT_EQ(0, preference_set_int("not_yet_premium_checked", 1));
	ASSERT_EQ(0, launch_app(kApp));
	ASSERT_TRUE(tntest::run_until([&] { return viewOpen(kLoginInfoView); }, 60000)) << root.log();
	settle();
	EXPECT_TRUE(shows_text("Log in to stream music")) << dumped.json;

	/* The checking screen lasts until the agent gives its code, which it
	 * holds until the screen was seen. */
	ASSERT_NO_FATAL_FAILURE(tap(180, 180));
	ASSERT_TRUE(tntest::run_until([&] { return viewOpen("tunelox_effortless_login_view"); }, 10000)) << dumped.json;
	EXPECT_TRUE(shows_text("Checking")) << dumped.json;
	screenshot("efl-checking");
	EXPECT_TRUE(wait_log(TQC_MSG_EFL_START)) << root.log();
	ASSERT_NO_FATAL_FAILURE(release());

	ASSERT_TRUE(tntest::run_until(
		[] {
			int state = 0;
			return preference_get_int(TQC_PREF_SERVICE_STATE, &state) == 0 && state == TN_SVC_STATE_AVAILABLE;
		},
		30000))
		<< root.log();
	ASSERT_TRUE(tntest::run_until([&] { return viewOpen("tunelox_home_view"); }, 15000)) << dumped.json;
	/* The home view may come before the login screen leaves (the service
	 * state and the login's success are two events): its end is logged. */
	ASSERT_TRUE(wait_log("~TnEffortlessLoginView")) << root.log();
	settle();
	EXPECT_FALSE(viewOpen("tunelox_effortless_login_view")) << dumped.json;
	EXPECT_FALSE(viewOpen(kLoginInfoView)) << dumped.json;
	EXPECT_FALSE(viewOpen(kPinView)) << dumped.json;
	EXPECT_TRUE(root.log_has("efl status set = TNS_EFL_REQUEST_DONE"));
	std::vector<accttest::Seen> seen = accounts.seen();
	ASSERT_EQ(1u, seen.size());
	EXPECT_EQ("/api/token", seen[0].path);
	/* The login screens hid the mini player; the logged-in home has it. */
	std::string log = root.log();
	size_t last = log.rfind("setMiniPlayerState = ");
	ASSERT_NE(std::string::npos, last);
	EXPECT_EQ("setMiniPlayerState = 1", log.substr(last, 22));
	accounts.expect_no_secret_in(log, {kCode, kLoginId});
}


/* The main page's rows; the offline page's toggles write the service's
 * preferences and write them back; the first switch to offline use asks
 * first, and only its OK switches. */
TEST_F(Settings, TogglesChangeTheServicesPreferencesAndBack)
{
	std::vector<std::string> main = rows();
	ASSERT_FALSE(main.empty()) << dumped.json;
	EXPECT_EQ("Settings", main[0]);
	EXPECT_TRUE(rowShown("Bluetooth | <match>Not connected</match>")) << ::testing::PrintToString(main);
	EXPECT_TRUE(rowShown("Info")) << ::testing::PrintToString(main);
	EXPECT_TRUE(rowShown("Log out | <match>")) << ::testing::PrintToString(main);
	EXPECT_FALSE(rowShown("Mode")) << "a standalone-only watch offers no mode";
	screenshot("settings-main");

	ASSERT_TRUE(rowShown("Offline")) << ::testing::PrintToString(main);
	ASSERT_NO_FATAL_FAILURE(choose("Offline"));
	ASSERT_TRUE(tntest::run_until([&] { return rowShown("Offline mode"); }, 5000)) << dumped.json;
	EXPECT_TRUE(rowShown("Sync only when battery is safe"));
	EXPECT_TRUE(rowShown("Delete cache | <match>"));
	screenshot("settings-offline");

	int before = pref(TQC_PREF_USE_OFFLINE_FEATURE);
	ASSERT_EQ(0, before == 1 ? 1 : 0) << "offline use starts off";
	ASSERT_NO_FATAL_FAILURE(choose("Offline mode"));
	ASSERT_TRUE(tntest::run_until(
		[&] { return shows_text("In offline mode, only the music saved on your watch plays."); }, 5000))
		<< dumped.json;
	EXPECT_EQ(before, pref(TQC_PREF_USE_OFFLINE_FEATURE)) << "not switched before OK";
	screenshot("settings-offline-info");
	ASSERT_NO_FATAL_FAILURE(tapButton("OK"));
	EXPECT_TRUE(tntest::run_until([&] { return pref(TQC_PREF_USE_OFFLINE_FEATURE) == 1; }, 5000));
	EXPECT_TRUE(wait_log("change state [0 -> 1]"));
	settle();
	/* Off again at once: no question. */
	ASSERT_NO_FATAL_FAILURE(choose("Offline mode"));
	EXPECT_TRUE(tntest::run_until([&] { return pref(TQC_PREF_USE_OFFLINE_FEATURE) == 0; }, 5000));
	EXPECT_FALSE(popupShown()) << dumped.json;

	int sync = pref(TQC_PREF_AUTO_SYNC_ENABLED) == 1 ? 1 : 0;
	ASSERT_NO_FATAL_FAILURE(choose("Sync only when battery is safe"));
	EXPECT_TRUE(tntest::run_until([&] { return pref(TQC_PREF_AUTO_SYNC_ENABLED) == !sync; }, 5000));
	ASSERT_NO_FATAL_FAILURE(choose("Sync only when battery is safe"));
	EXPECT_TRUE(tntest::run_until([&] { return pref(TQC_PREF_AUTO_SYNC_ENABLED) == sync; }, 5000));

	/* Back on the main page; its offline row followed. */
	key("back");
	ASSERT_TRUE(tntest::run_until([&] { return rowShown("Info"); }, 5000)) << dumped.json;
}

/* Delete cache and delete offline each ask first, then the service
 * removes the stored tracks; the login blob stays. */
TEST_F(Settings, DeleteCacheAndDeleteOfflineRemoveTheFiles)
{
	ASSERT_NO_FATAL_FAILURE(choose("Offline"));
	ASSERT_TRUE(tntest::run_until([&] { return rowShown("Delete cache"); }, 5000)) << dumped.json;
	struct Case {
		const char *row, *question;
	} cases[] = {{"Delete cache", "Delete the cached data?"},
		     {"Delete offline music", "Delete the music saved for offline use?"}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.row);
		ASSERT_NO_FATAL_FAILURE(writeTrackFiles());
		ASSERT_NO_FATAL_FAILURE(choose(c.row));
		ASSERT_TRUE(tntest::run_until([&] { return shows_text(c.question); }, 5000)) << dumped.json;
		EXPECT_FALSE(trackFilesGone()) << "nothing goes before the answer";
		ASSERT_NO_FATAL_FAILURE(accept());
		EXPECT_TRUE(tntest::run_until([&] { return trackFilesGone(); }, 15000)) << root.log();
		EXPECT_EQ(0, access((offlineDir + "/tn_login_blob").c_str(), F_OK));
		/* The progress pop-up closes by itself. */
		EXPECT_TRUE(tntest::run_until([&] { return !popupShown(); }, 8000)) << dumped.json;
	}
}

/* The information row opens the licence pages; log out asks first, then
 * the service forgets the login and the login-needed screen follows. */
TEST_F(Settings, AboutPagesAndLogOut)
{
	ASSERT_NO_FATAL_FAILURE(choose("Info"));
	ASSERT_TRUE(tntest::run_until([&] { return viewOpen("tunelox_about_view"); }, 5000)) << dumped.json;
	settle();
	EXPECT_TRUE(shows_text("Boost Software License")) << dumped.json;
	screenshot("about-0");
	ASSERT_NO_FATAL_FAILURE(tapButton("Next"));
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("SIL Open Font License"); }, 5000)) << dumped.json;
	EXPECT_TRUE(shows_text("Montserrat")) << dumped.json;
	screenshot("about-1");
	key("back");
	settle();
	key("back");
	ASSERT_TRUE(tntest::run_until([&] { return rowShown("Log out"); }, 5000)) << dumped.json;
	settle();
	std::string log = root.log();
	size_t last = log.rfind("setMiniPlayerState = ");
	ASSERT_NE(std::string::npos, last);
	EXPECT_EQ("setMiniPlayerState = 1", log.substr(last, 22)) << "the first page gives the mini player back";

	ASSERT_NO_FATAL_FAILURE(tapText("Log out"));
	settle();
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("Log out of Tunelox?"); }, 5000)) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(accept());
	ASSERT_TRUE(tntest::run_until(
		[] {
			int state = 0;
			return preference_get_int(TQC_PREF_SERVICE_STATE, &state) == 0 && state == TN_SVC_STATE_LOGIN_REQUIRED;
		},
		20000))
		<< root.log();
	ASSERT_TRUE(tntest::run_until([&] { return viewOpen(kLoginInfoView); }, 15000)) << dumped.json;
	EXPECT_TRUE(shows_text("Log in to stream music")) << dumped.json;
	EXPECT_TRUE(enginetest::saved_blob().empty()) << "the stored login is gone";
}

/* The offline notice's "Don't repeat" box: ticked, it is written at once
 * and the notice's OK still switches offline use on; from then on the
 * first switch no longer asks. */
TEST_F(Settings, DontRepeatBoxKeepsTheOfflineNoticeAway)
{
	ASSERT_NO_FATAL_FAILURE(choose("Offline"));
	ASSERT_TRUE(tntest::run_until([&] { return rowShown("Offline mode"); }, 5000)) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(choose("Offline mode"));
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("In offline mode, only the music saved on your watch plays."); }, 5000)) << dumped.json;
	/* The notice's own box, among the page's toggles. */
	JsonObject *t = tree();
	std::vector<JsonObject *> boxes;
	for (JsonObject *p : t ? tntest::ui_find_type(t, "elm_popup") : std::vector<JsonObject *>())
		for (JsonObject *b : tntest::ui_find_type(p, "elm_check"))
			boxes.push_back(b);
	ASSERT_EQ(1u, boxes.size()) << dumped.json;
	EXPECT_NE(std::string::npos, tntest::ui_text(boxes[0], "elm.text").find("Don't repeat")) << dumped.json;
	EXPECT_EQ(-1, pref("offline_mode_popup_dont_repeat"));
	tap(json_object_get_int_member(boxes[0], "x") + json_object_get_int_member(boxes[0], "w") / 2,
	    json_object_get_int_member(boxes[0], "y") + json_object_get_int_member(boxes[0], "h") / 2);
	ASSERT_TRUE(tntest::run_until([&] { return pref("offline_mode_popup_dont_repeat") == 1; }, 5000)) << root.log();
	EXPECT_EQ(0, pref(TQC_PREF_USE_OFFLINE_FEATURE) == 1) << "the box alone switches nothing";
	ASSERT_NO_FATAL_FAILURE(tapButton("OK"));
	ASSERT_TRUE(tntest::run_until([&] { return pref(TQC_PREF_USE_OFFLINE_FEATURE) == 1; }, 5000));
	settle();

	ASSERT_NO_FATAL_FAILURE(choose("Offline mode"));
	ASSERT_TRUE(tntest::run_until([&] { return pref(TQC_PREF_USE_OFFLINE_FEATURE) == 0; }, 5000));
	ASSERT_NO_FATAL_FAILURE(choose("Offline mode"));
	EXPECT_TRUE(tntest::run_until([&] { return pref(TQC_PREF_USE_OFFLINE_FEATURE) == 1; }, 5000))
		<< "no notice: the row flips at once";
	EXPECT_FALSE(popupShown()) << dumped.json;
}

/* Rows of the main page that hand over to something else: the upgrade
 * row (a free user's) shows the upgrade notice, the Bluetooth row opens
 * the platform's Bluetooth application for audio devices. */
TEST_F(Settings, UpgradeAndBluetoothRowsOpenWhatTheyName)
{
	/* The service resets the mark at its start; a free account is one the
	 * phone reported. */
	ASSERT_EQ(0, preference_set_int(TQC_PREF_IS_FREE_USER, 1));
	key("back");
	ASSERT_TRUE(tntest::run_until([&] { return !viewOpen("tunelox_setting_normal_view"); }, 10000)) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(openSettings());
	ASSERT_TRUE(tntest::run_until([&] { return rowShown("Upgrade to Premium"); }, 5000)) << dumped.json;
	EXPECT_FALSE(rowShown("Offline")) << "no offline use for a free user";

	struct Case {
		const char *row;
		std::function<bool()> shown;
	} cases[] = {
		{"Upgrade to Premium",
		 [&] { return shows_text("Upgrade to Tunelox Premium on your phone to unlock this feature."); }},
		{"Bluetooth",
		 [&] {
			 for (const std::string &l : root.records("launches.jsonl"))
				 if (l.find("com.norvale.bluetooth") != std::string::npos &&
				     l.find("launch-type") != std::string::npos && l.find("sound") != std::string::npos)
					 return true;
			 return false;
		 }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.row);
		ASSERT_NO_FATAL_FAILURE(choose(c.row));
		EXPECT_TRUE(tntest::run_until(c.shown, 8000)) << dumped.json << root.log();
		if (popupShown())
			key("back");
		ASSERT_TRUE(tntest::run_until([&] { return !popupShown(); }, 8000)) << dumped.json;
	}
}

} // namespace
