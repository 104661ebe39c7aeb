/* The login and settings screens as a person meets them: w-tunelox on the
 * buffer engine with the real service and the demo backend. Login starts
 * from a host root without a stored login; the pairing code is approved
 * or refused on the backend's own pairing page, as a person would in a
 * browser. Settings start logged in, and each setting is checked where
 * the service keeps it. Headless tables cover the pure rules: the pairing
 * address line, the demo accounts, the settings rows and the mode
 * chooser. */
#include <app_control.h>
#include <app_preference.h>
#include <tnhost.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TnLoginView.h"
#include "TnPinPairLoginView.h"
#include "TnSettingList.h"
#include "TnSettingView.h"
#include "accounts_test_support.h"
#include "hostctl_run.h"
#include "test_root.h"
#include "ui_client.h"

namespace {

const char *const kApp = "com.tunelox.w-tunelox";
const char *const kPackage = "com.tunelox.w-tunelox";
const char *const kTester = "com.tunelox.w-tunelox.test-client";
const char *const kPinView = "tunelox_pin_login_view";
const char *const kLoginInfoView = "tunelox_premium_login_info_view";

/* Colours of our theme (login.edc). */
struct Rgb {
	int r, g, b;
};
const Rgb kPinBg = {12, 20, 36};
const Rgb kCodeGreen = {30, 215, 96};

int count(const std::string &haystack, const std::string &needle)
{
	int n = 0;
	for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
		n++;
	return n;
}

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

/* ---- the real program --------------------------------------------------- */

int launch_app(const char *app_id)
{
	app_control_h a;
	app_control_create(&a);
	app_control_set_app_id(a, app_id);
	int ret = app_control_send_launch_request(a, nullptr, nullptr);
	app_control_destroy(a);
	return ret;
}

/* The real program, driven from outside and read through its dump. */
class ProgramBase : public ::testing::Test {
protected:
	void SetUp() override
	{
		setenv("ELM_ENGINE", "buffer", 1);
		setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
		tntest::install_package_resources(root.path(), kPackage);
		std::string shared = root.file("pkg/com.tunelox.w-tunelox/shared/res");
		tnhost_mkdirs(shared.c_str(), 0755);
		std::string from = std::string(TN_SHARED_RES_STAGE) + "/.";
		const gchar *cp[] = {"cp", "-R", from.c_str(), shared.c_str(), nullptr};
		ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar **>(cp), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
					 nullptr, nullptr, nullptr, nullptr));
		setenv("ASAN_OPTIONS", ("print_suppressions=0:log_path=" + root.file("sanitizer")).c_str(), 1);
		setenv("UBSAN_OPTIONS", ("log_path=" + root.file("sanitizer")).c_str(), 1);
		ASSERT_EQ(0, tnhost_app_attach(kTester));
	}
	void TearDown() override
	{
		pid_t pid = tnhost_app_pid(kApp);
		if (pid > 0) {
			tnhost_app_send_event(kApp, "terminate");
			EXPECT_TRUE(tntest::run_until([pid] { return tntest::process_ended(pid); }, 20000));
		}
		run_hostctl({"terminate", TQC_SERVICE_APP_ID});
		EXPECT_EQ("", root.sanitizer_reports());
		unsetenv("ASAN_OPTIONS");
		unsetenv("UBSAN_OPTIONS");
	}

	bool wait_log(const std::string &text, int n = 1, int timeout_ms = 30000)
	{
		return tntest::run_until([&] { return count(root.log(), text) >= n; }, timeout_ms);
	}
	void settle()
	{
		tntest::UiReply r = tntest::ui_call(kApp, "idle");
		ASSERT_TRUE(r.ok) << r.json;
	}
	JsonObject *tree()
	{
		dumped = tntest::ui_call(kApp, "dump");
		JsonObject *o = dumped.object();
		return o && json_object_has_member(o, "tree") ? json_object_get_object_member(o, "tree") : nullptr;
	}
	/* Whether a visible node shows text in any of its parts. */
	bool shows_text(const std::string &text)
	{
		JsonObject *t = tree();
		return t && !tntest::ui_find(t, [&](JsonObject *n) {
				     if (!json_object_get_boolean_member(n, "visible") || !json_object_has_member(n, "texts"))
					     return false;
				     JsonObject *texts = json_object_get_object_member(n, "texts");
				     bool found = false;
				     GList *members = json_object_get_members(texts);
				     for (GList *m = members; m && !found; m = m->next)
					     found = std::string(json_object_get_string_member(texts, (const char *)m->data))
							     .find(text) != std::string::npos;
				     g_list_free(members);
				     return found;
			     }).empty();
	}
	std::vector<std::string> views()
	{
		std::vector<std::string> out;
		JsonObject *t = tree();
		if (!t)
			return {"(no dump)"};
		for (JsonObject *nf : tntest::ui_find_type(t, "elm_naviframe")) {
			JsonArray *items = json_object_get_array_member(nf, "items");
			for (guint i = 0; items && i < json_array_get_length(items); i++) {
				JsonNode *view = json_object_get_member(json_array_get_object_element(items, i), "view");
				out.push_back(view && !json_node_is_null(view) ? json_node_get_string(view) : "");
			}
		}
		return out;
	}
	bool viewOpen(const std::string &name)
	{
		std::vector<std::string> v = views();
		return std::find(v.begin(), v.end(), name) != v.end();
	}
	/* Taps the middle of the smallest visible node showing exactly text
	 * in one of its parts (a row, a label). */
	void tapText(const std::string &text)
	{
		JsonObject *best = reveal([&] { return findText(text); });
		ASSERT_NE(nullptr, best) << text << " in " << dumped.json;
		tap(json_object_get_int_member(best, "x") + json_object_get_int_member(best, "w") / 2,
		    json_object_get_int_member(best, "y") + json_object_get_int_member(best, "h") / 2);
	}
	/* The smallest visible node showing exactly text, or null. */
	JsonObject *findText(const std::string &text)
	{
		JsonObject *t = tree();
		if (!t)
			return nullptr;
		JsonObject *best = nullptr;
		for (JsonObject *n : tntest::ui_find(t, [&](JsonObject *n) {
			     if (!json_object_get_boolean_member(n, "visible") || !json_object_has_member(n, "texts"))
				     return false;
			     JsonObject *texts = json_object_get_object_member(n, "texts");
			     bool found = false;
			     GList *members = json_object_get_members(texts);
			     for (GList *m = members; m && !found; m = m->next)
				     found = text == json_object_get_string_member(texts, (const char *)m->data);
			     g_list_free(members);
			     return found;
		     })) {
			if (!best || json_object_get_int_member(n, "w") * json_object_get_int_member(n, "h") <
					     json_object_get_int_member(best, "w") * json_object_get_int_member(best, "h"))
				best = n;
		}
		return best;
	}
	void tap(int x, int y)
	{
		hostctl_result r = run_hostctl({"ui", kApp, "tap", std::to_string(x), std::to_string(y)});
		ASSERT_EQ(0, r.code) << r.err;
	}
	/* The texts of the rows of the top screen's list, in order: the last
	 * visible genlist (the home page below keeps its own list). */
	std::vector<std::string> rows()
	{
		std::vector<std::string> out;
		JsonObject *t = tree();
		if (!t)
			return out;
		JsonObject *top = nullptr;
		for (JsonObject *g : tntest::ui_find_type(t, "elm_genlist"))
			if (json_object_get_boolean_member(g, "visible") && json_object_has_member(g, "items"))
				top = g;
		if (top) {
			JsonObject *g = top;
			JsonArray *items = json_object_get_array_member(g, "items");
			for (guint i = 0; i < json_array_get_length(items); i++) {
				JsonObject *item = json_array_get_object_element(items, i);
				std::string main = tntest::ui_text(item, "elm.text");
				std::string sub = tntest::ui_text(item, "elm.text.1");
				if (!main.empty())
					out.push_back(sub.empty() ? main : main + " | " + sub);
			}
		}
		return out;
	}
	/* Taps the right (accept) button of the confirmation pop-up. */
	void accept()
	{
		JsonObject *t = tree();
		ASSERT_NE(nullptr, t);
		JsonObject *right = nullptr;
		for (JsonObject *p : tntest::ui_find_type(t, "elm_popup"))
			for (JsonObject *b : tntest::ui_find_type(p, "elm_button"))
				if (json_object_get_boolean_member(b, "visible") &&
				    (!right || json_object_get_int_member(b, "x") > json_object_get_int_member(right, "x")))
					right = b;
		ASSERT_NE(nullptr, right) << dumped.json;
		tap(json_object_get_int_member(right, "x") + json_object_get_int_member(right, "w") / 2,
		    json_object_get_int_member(right, "y") + json_object_get_int_member(right, "h") / 2);
	}
	bool popupShown()
	{
		JsonObject *t = tree();
		return t && !tntest::ui_find_type(t, "elm_popup").empty();
	}

	/* The first visible button whose text holds text, or null. */
	JsonObject *findButton(const std::string &text)
	{
		JsonObject *t = tree();
		if (!t)
			return nullptr;
		std::vector<JsonObject *> found = tntest::ui_find(t, [&](JsonObject *n) {
			return json_object_get_boolean_member(n, "visible") &&
			       !strcmp(json_object_get_string_member(n, "type"), "elm_button") &&
			       tntest::ui_text(n, "elm.text").find(text) != std::string::npos;
		});
		return found.empty() ? nullptr : found[0];
	}
	/* Turns the bezel until find's node is on the screen (a long page or
	 * list scrolls to it). */
	JsonObject *reveal(const std::function<JsonObject *()> &find)
	{
		for (int i = 0; i < 30; i++) {
			JsonObject *n = find();
			int y = n ? json_object_get_int_member(n, "y") + json_object_get_int_member(n, "h") / 2 : 0;
			if (n && y > 0 && y < 300)
				return n;
			if (run_hostctl({"ui", kApp, "rotary", "cw"}).code != 0)
				return nullptr;
			settle();
		}
		return find();
	}
	void tapButton(const std::string &text)
	{
		JsonObject *b = reveal([&] { return findButton(text); });
		ASSERT_NE(nullptr, b) << text << " in " << dumped.json;
		tap(json_object_get_int_member(b, "x") + json_object_get_int_member(b, "w") / 2,
		    json_object_get_int_member(b, "y") + json_object_get_int_member(b, "h") / 2);
	}
	void key(const char *name)
	{
		hostctl_result r = run_hostctl({"ui", kApp, "key", name});
		ASSERT_EQ(0, r.code) << r.err;
	}
	tntest::Png screenshot(const std::string &name)
	{
		std::string path = root.file(name + ".png");
		tntest::UiReply r = tntest::ui_call(kApp, "screenshot", {{"path", path}});
		EXPECT_TRUE(r.ok) << r.json;
		tntest::Png png;
		EXPECT_TRUE(png.load(path));
		if (getenv("TN_TEST_SHOTS"))
			g_spawn_command_line_sync(("cp " + path + " " + getenv("TN_TEST_SHOTS")).c_str(), nullptr, nullptr,
						  nullptr, nullptr);
		return png;
	}
	tntest::TestRoot root;
	tntest::UiReply dumped;
};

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
	/* From the welcome screen to the PIN screen's code: "Lets go", then
	 * "Not now" (no phone to open the page on). */
	void toPairingCode()
	{
		ASSERT_NO_FATAL_FAILURE(startToWelcome());
		ASSERT_NO_FATAL_FAILURE(tapButton("Lets go"));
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
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("Pin pair login failed"); }, 20000)) << root.log();
	EXPECT_TRUE(viewOpen(kLoginInfoView)) << dumped.json;
	EXPECT_FALSE(viewOpen(kPinView)) << dumped.json;
	EXPECT_TRUE(shows_text("Login to stream music")) << dumped.json;
	EXPECT_TRUE(shows_text("(Premium feature)")) << dumped.json;
	screenshot("pin-refused");
	/* The notice closes by itself. */
	ASSERT_TRUE(tntest::run_until([&] { return !shows_text("Pin pair login failed"); }, 10000));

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
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("Pin pair login failed"); }, 30000)) << root.log();
	EXPECT_TRUE(viewOpen(kLoginInfoView)) << dumped.json;
	EXPECT_FALSE(viewOpen(kPinView)) << dumped.json;
	ASSERT_TRUE(tntest::run_until([&] { return !shows_text("Pin pair login failed"); }, 10000));

	/* Back on a PIN screen: the pairing is cancelled, then the mode
	 * change; the service says the pairing was cancelled. */
	accounts.script("{\"pin\": \"approve\"}");
	r = run_hostctl({"ui", kApp, "tap", "180", "180"});
	ASSERT_EQ(0, r.code) << r.err;
	ASSERT_TRUE(tntest::run_until([&] { return viewOpen(kPinView); }, 10000)) << dumped.json;
	settle();
	int sentCancel = count(root.log(), TQC_MSG_PIN_LOGIN_CANCEL);
	key("back");
	ASSERT_TRUE(wait_log(TQC_MSG_PIN_LOGIN_CANCEL, sentCancel + 1)) << root.log();
	ASSERT_TRUE(wait_log(TQC_MSG_CHANGE_MODE_CANCEL)) << root.log();
	std::string log = root.log();
	EXPECT_LT(log.rfind(TQC_MSG_PIN_LOGIN_CANCEL), log.rfind(TQC_MSG_CHANGE_MODE_CANCEL));
	settle();
	EXPECT_FALSE(viewOpen(kPinView)) << dumped.json;
}

/* Logged in (a stored login, the backend's Web API), the settings opened
 * as the watch's settings application opens them. */
class Settings : public ProgramBase {
protected:
	void SetUp() override
	{
		ProgramBase::SetUp();
		ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
		ASSERT_EQ(0, preference_set_int("not_yet_premium_checked", 1));
		offlineDir = root.file("pkg/com.tunelox.w-tunelox/data/offline");
		ASSERT_EQ(0, launch_app(kApp));
		ASSERT_TRUE(wait_log("TN_SVC_STATE_AVAILABLE", 1, 60000)) << root.log();
		settle();
		app_control_h a;
		app_control_create(&a);
		app_control_set_app_id(a, kApp);
		app_control_add_extra_data(a, "launch_view", "mode_setting");
		ASSERT_EQ(0, app_control_send_launch_request(a, nullptr, nullptr));
		app_control_destroy(a);
		ASSERT_TRUE(tntest::run_until([&] { return viewOpen("tunelox_setting_normal_view"); }, 15000))
			<< dumped.json;
		settle();
	}
	static int pref(const char *key)
	{
		int value = -1;
		preference_get_int(key, &value);
		return value;
	}
	bool rowShown(const std::string &text)
	{
		for (const std::string &r : rows())
			if (r.compare(0, text.size(), text) == 0)
				return true;
		return false;
	}
	/* Taps a row and waits for the program to settle. */
	void choose(const std::string &text)
	{
		ASSERT_NO_FATAL_FAILURE(tapText(text));
		settle();
	}
	void writeTrackFiles()
	{
		for (const char *name : {"/t1.tn", "/t2.tn"}) {
			std::string data(1536, 'x');
			ASSERT_EQ(0, tnhost_write_file_atomic((offlineDir + name).c_str(), data.data(), data.size(), 0600));
		}
	}
	bool trackFilesGone() const
	{
		return access((offlineDir + "/t1.tn").c_str(), F_OK) != 0 && access((offlineDir + "/t2.tn").c_str(), F_OK) != 0;
	}

	enginetest::Backend backend;
	std::string offlineDir;
};

/* The main page's rows; the offline page's toggles write the service's
 * preferences and write them back; the first switch to offline use asks
 * first, and only its OK switches. */
TEST_F(Settings, TogglesChangeTheServicesPreferencesAndBack)
{
	std::vector<std::string> main = rows();
	ASSERT_FALSE(main.empty()) << dumped.json;
	EXPECT_EQ("Setting", main[0]);
	EXPECT_TRUE(rowShown("Bluetooth | <match>Not connected</match>")) << ::testing::PrintToString(main);
	EXPECT_TRUE(rowShown("Info")) << ::testing::PrintToString(main);
	EXPECT_TRUE(rowShown("Logout | <match>")) << ::testing::PrintToString(main);
	EXPECT_FALSE(rowShown("Mode")) << "a standalone-only watch offers no mode";
	screenshot("settings-main");

	ASSERT_TRUE(rowShown("Offline")) << ::testing::PrintToString(main);
	ASSERT_NO_FATAL_FAILURE(choose("Offline"));
	ASSERT_TRUE(tntest::run_until([&] { return rowShown("Offline mode"); }, 5000)) << dumped.json;
	EXPECT_TRUE(rowShown("Sync only when battery safe"));
	EXPECT_TRUE(rowShown("Delete cache | <match>"));
	screenshot("settings-offline");

	int before = pref(TQC_PREF_USE_OFFLINE_FEATURE);
	ASSERT_EQ(0, before == 1 ? 1 : 0) << "offline use starts off";
	ASSERT_NO_FATAL_FAILURE(choose("Offline mode"));
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("Offline mode info msg"); }, 5000)) << dumped.json;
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
	ASSERT_NO_FATAL_FAILURE(choose("Sync only when battery safe"));
	EXPECT_TRUE(tntest::run_until([&] { return pref(TQC_PREF_AUTO_SYNC_ENABLED) == !sync; }, 5000));
	ASSERT_NO_FATAL_FAILURE(choose("Sync only when battery safe"));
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
	} cases[] = {{"Delete cache", "Delete the cached data?"}, {"Delete offline", "Delete the music saved for offline use?"}};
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
	ASSERT_TRUE(tntest::run_until([&] { return rowShown("Logout"); }, 5000)) << dumped.json;
	settle();
	std::string log = root.log();
	size_t last = log.rfind("setMiniPlayerState = ");
	ASSERT_NE(std::string::npos, last);
	EXPECT_EQ("setMiniPlayerState = 1", log.substr(last, 22)) << "the first page gives the mini player back";

	ASSERT_NO_FATAL_FAILURE(tapText("Logout"));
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
	EXPECT_TRUE(shows_text("Login to stream music")) << dumped.json;
	EXPECT_TRUE(enginetest::saved_blob().empty()) << "the stored login is gone";
}

} // namespace
