/* The main program's pop-ups and error pages in a real program on the
 * buffer engine (tn-play-ui, running as the main program with the fake
 * service), driven as a person would (hostctl ui: taps, the back key) and
 * by service events, and checked through what the screen shows: the tree
 * dump, and pixel probes on our theme. */
#include <app_control.h>
#include <bundle.h>
#include <gtest/gtest.h>
#include <tnhost.h>

#include <glib.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "client_test_support.h"
#include "hostctl_run.h"
#include "test_root.h"
#include "tqc-client-wire.h"
#include "ui_client.h"
#include "play_ui_fixture.h"

namespace {

const char *kApp = TQC_MAIN_APP_ID;

/* English texts of the catalogue the program shows. */
const char *kUnableToLogin = "Unable to log in";
const char *kTryAgain = "Please try again.";

class PlayUi : public playtest::PlayUiTest {
protected:
	void SetUp() override
	{
		PlayUiTest::SetUp();
		/* The phone's companion manager, which opens the upgrade page. */
		ASSERT_NO_FATAL_FAILURE(alias("com.norvale.companion-manager", "tn.test.app-peer", "service"));
	}

	size_t count(const std::string &text) const
	{
		std::string log = root.log();
		size_t n = 0;
		for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + text.size()))
			n++;
		return n;
	}
	/* A launch request with "do"; waits until the program has handled it. */
	void send(const std::string &what)
	{
		size_t before = count("play done " + what + "\n") + count("play done " + what + "\033");
		app_control_h a;
		app_control_create(&a);
		app_control_set_app_id(a, kApp);
		if (!what.empty())
			app_control_add_extra_data(a, "do", what.c_str());
		ASSERT_EQ(APP_CONTROL_ERROR_NONE, app_control_send_launch_request(a, nullptr, nullptr));
		app_control_destroy(a);
		if (!what.empty()) {
			ASSERT_TRUE(tntest::run_until(
				[&] { return count("play done " + what + "\n") + count("play done " + what + "\033") > before; },
				15000))
				<< root.log();
			settle();
		}
	}
	/* The fake service sends event (value, error text) to the program. */
	void serviceEvent(int32_t event, int32_t value, const char *text = nullptr)
	{
		bundle *b = tqctest::event_bundle(event, value);
		if (text)
			bundle_add_str(b, TQC_KEY_EVENT_ERROR_STRING, text);
		bundle_raw *raw = nullptr;
		int len = 0;
		ASSERT_EQ(0, bundle_encode(b, &raw, &len));
		bundle_free(b);
		gchar *b64 = g_base64_encode(raw, (gsize)len);
		free(raw);
		size_t before = count("fake-server sent ");
		/* The client library's line when the program receives it. */
		std::string received = "server event " + std::to_string(event) + " value " + std::to_string(value);
		size_t seen = count(received);
		app_control_h a;
		app_control_create(&a);
		app_control_set_app_id(a, TQC_SERVICE_APP_ID);
		app_control_add_extra_data(a, "send", b64);
		g_free(b64);
		ASSERT_EQ(APP_CONTROL_ERROR_NONE, app_control_send_launch_request(a, nullptr, nullptr));
		app_control_destroy(a);
		ASSERT_TRUE(tntest::run_until([&] { return count("fake-server sent ") > before; }, 8000));
		ASSERT_TRUE(tntest::run_until([&] { return count(received) > seen; }, 8000)) << root.log();
		settle();
	}
	/* Input verbs answer once the screen has settled. */
	void hostctl(const std::vector<std::string> &args)
	{
		hostctl_result r = run_hostctl(args);
		ASSERT_EQ(0, r.code) << r.err;
		EXPECT_EQ(std::string::npos, r.err.find("did not settle")) << r.err;
	}
	void tap(JsonObject *node)
	{
		int x = (int)json_object_get_int_member(node, "x") + (int)json_object_get_int_member(node, "w") / 2;
		int y = (int)json_object_get_int_member(node, "y") + (int)json_object_get_int_member(node, "h") / 2;
		hostctl({"ui", kApp, "tap", std::to_string(x), std::to_string(y)});
	}
	JsonObject *dump(tntest::UiReply *keep)
	{
		*keep = tntest::ui_call(kApp, "dump");
		JsonObject *o = keep->object();
		return o && json_object_has_member(o, "tree") ? json_object_get_object_member(o, "tree") : nullptr;
	}
	std::vector<JsonObject *> popups(JsonObject *tree) { return tntest::ui_find_type(tree, "elm_popup"); }
	/* The node that shows a text part. */
	static JsonObject *withText(JsonObject *tree, const std::string &part)
	{
		std::vector<JsonObject *> n = tntest::ui_find(tree, [&](JsonObject *o) { return !tntest::ui_text(o, part).empty(); });
		return n.empty() ? nullptr : n[0];
	}
	/* The naviframe's screens, bottom first. */
	std::vector<std::string> stack()
	{
		tntest::UiReply keep;
		JsonObject *tree = dump(&keep);
		std::vector<JsonObject *> nf = tntest::ui_find_type(tree, "elm_naviframe");
		if (nf.size() != 1)
			return {"(no naviframe)"};
		std::vector<std::string> views;
		JsonArray *items = json_object_get_array_member(nf[0], "items");
		for (guint i = 0; i < json_array_get_length(items); i++)
			views.push_back(json_object_get_string_member(json_array_get_object_element(items, i), "view"));
		return views;
	}
	/* The text the top error page shows (its label, or its own part). */
	std::string pageText()
	{
		tntest::UiReply keep;
		JsonObject *tree = dump(&keep);
		std::vector<JsonObject *> labels = tntest::ui_find_type(tree, "elm_label");
		if (!labels.empty())
			return tntest::ui_text(labels.back(), "");
		JsonObject *n = withText(tree, "elm.text.center");
		return n ? tntest::ui_text(n, "elm.text.center") : "";
	}
	tntest::Png screenshot()
	{
		std::string path = root.file("shot.png");
		hostctl({"ui", kApp, "screenshot", path});
		tntest::Png png;
		EXPECT_TRUE(png.load(path));
		/* Kept for a person to look at when asked. */
		if (const char *keep = getenv("PLAY_UI_SHOTS")) {
			static int n;
			std::string copy = std::string(keep) + "/" +
					   ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
					   std::to_string(n++) + ".png";
			std::string data = tntest::read_file(path);
			if (FILE *f = fopen(copy.c_str(), "wb")) {
				fwrite(data.data(), 1, data.size(), f);
				fclose(f);
			}
		}
		return png;
	}
	static bool has(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }
	typedef std::vector<std::string> Lines;
};

TEST_F(PlayUi, MessagePopupShowsItsTextsAndLogoAndClosesOnATap)
{
	send("popup|IDS_TN_UNABLE_TO_LOGIN|IDS_TN_PLEASE_TRY_AGAIN|0|0|0|0|-");
	tntest::UiReply keep;
	JsonObject *tree = dump(&keep);
	ASSERT_EQ(1u, popups(tree).size()) << keep.json;
	EXPECT_STREQ("circle", json_object_get_string_member(popups(tree)[0], "style"));
	JsonObject *content = withText(popups(tree)[0], "elm.text");
	ASSERT_NE(nullptr, content) << keep.json;
	std::string text = tntest::ui_text(content, "elm.text");
	/* Main over sub: Regular 28, a small gap, Light 24. */
	size_t main = text.find(kUnableToLogin), sub = text.find(kTryAgain);
	ASSERT_NE(std::string::npos, main) << text;
	ASSERT_NE(std::string::npos, sub) << text;
	EXPECT_LT(main, sub);
	EXPECT_TRUE(has(text.substr(0, main), "style=Regular><font_size=28>")) << text;
	EXPECT_TRUE(has(text.substr(main, sub - main), "font_size=20")) << text;
	EXPECT_TRUE(has(text.substr(main, sub - main), "style=Light><font_size=24>")) << text;
	std::vector<JsonObject *> logo = tntest::ui_find_type(popups(tree)[0], "elm_image");
	ASSERT_EQ(1u, logo.size());

	/* Our theme on screen: the pop-up's face, and the logo's green mark. */
	tntest::Png png = screenshot();
	int lx = (int)json_object_get_int_member(content, "x"), ly = (int)json_object_get_int_member(content, "y");
	int lh = (int)json_object_get_int_member(content, "h");
	EXPECT_TRUE(png.near(lx + 6, ly + lh / 2, 14, 42, 38)) << "face";
	int ix = (int)json_object_get_int_member(logo[0], "x"), iy = (int)json_object_get_int_member(logo[0], "y");
	EXPECT_TRUE(png.near(ix + 10, iy + 10, 30, 215, 96)) << "logo";

	/* A tap anywhere on it closes it; the destroy callback gets its value. */
	tap(content);
	ASSERT_TRUE(root.wait_log("play popup destroyed 7")) << root.log();
	EXPECT_EQ(1u, count("play popup tapped"));
	EXPECT_TRUE(popups(dump(&keep)).empty());
}

TEST_F(PlayUi, PopupKeptByItsCallbackClosesByBackOrTimeOut)
{
	/* Sub text only, in parentheses, without the logo. */
	send("popup|-|IDS_TN_ERROR_UNSUPPORTED|1|0|1|1|-");
	tntest::UiReply keep;
	JsonObject *tree = dump(&keep);
	ASSERT_EQ(1u, popups(tree).size());
	std::string text = tntest::ui_text(withText(popups(tree)[0], "elm.text"), "elm.text");
	EXPECT_TRUE(has(text, "style=Light><font_size=28>(Unsupported)<")) << text;
	EXPECT_TRUE(tntest::ui_find_type(popups(tree)[0], "elm_image").empty());

	/* The callback keeps it open; no time-out: it stays. */
	tap(withText(popups(tree)[0], "elm.text"));
	ASSERT_TRUE(root.wait_log("play popup tapped"));
	tntest::run_for(2500);
	EXPECT_EQ(1u, popups(dump(&keep)).size());
	EXPECT_EQ(0u, count("play popup destroyed"));
	hostctl({"ui", kApp, "key", "back"});
	ASSERT_TRUE(root.wait_log("play popup destroyed 7"));
	EXPECT_TRUE(popups(dump(&keep)).empty());

	/* A bottom button: its own callback, then the pop-up closes. */
	send("popup|IDS_TN_UNABLE_TO_LOGIN|-|0|0|1|1|IDS_TN_UPGRADE");
	tree = dump(&keep);
	ASSERT_EQ(1u, popups(tree).size());
	std::vector<JsonObject *> buttons = tntest::ui_find(popups(tree)[0], [](JsonObject *n) {
		return tntest::ui_text(n, "elm.text") == "Upgrade";
	});
	ASSERT_EQ(1u, buttons.size()) << keep.json;
	EXPECT_STREQ("popup/circle", json_object_get_string_member(buttons[0], "style"));
	tap(buttons[0]);
	ASSERT_TRUE(tntest::run_until([&] { return count("play popup destroyed 7") == 2; }, 8000));
	EXPECT_EQ(1u, count("play popup button"));
	EXPECT_TRUE(popups(dump(&keep)).empty());

	/* A time-out of 2.0 s closes it by itself. */
	send("popup|IDS_TN_UNABLE_TO_LOGIN|-|0|2.0|1|0|-");
	gint64 t0 = g_get_monotonic_time();
	ASSERT_EQ(1u, popups(dump(&keep)).size());
	ASSERT_TRUE(tntest::run_until([&] { return count("play popup destroyed 7") == 3; }, 8000));
	gint64 ms = (g_get_monotonic_time() - t0) / 1000;
	EXPECT_GE(ms, 1500);
	EXPECT_TRUE(popups(dump(&keep)).empty());
}

TEST_F(PlayUi, ErrorPagesShowTheirTextsAndClear)
{
	const struct {
		const char *request;
		const char *event; /* "" none */
		std::vector<std::string> texts;
	} table[] = {
		{"error|13|IDS_TN_PLZ_OPEN_APP_THERE_TO_CONTINUE|1",
		 "",
		 {"Can't connect to Tunelox on your phone", "Please open the app there to continue."}},
		{"error|12|Please log in to use Tunelox.|1", "", {"Log in to Tunelox on your phone"}},
		{"error|2|Please log in to use Tunelox.|1", "event 1101", {"Unable to start Tunelox", "Please log in to use Tunelox."}},
		{"error|1|IDS_TN_BT_DISCONNECTED|1", "event 1100", {"style=Light><font_size=28><color=#FFFFFFFF>Bluetooth disconnected"}},
		{"error|4|IDS_TN_CHECK_YOUR_CONNECTION|1", "event 1103", {"style=Regular><font_size=28><color=#FFFFFFFF>Check your connection"}},
		{"error|3|-|1", "event 1102", {}},
	};
	for (const auto &row : table) {
		size_t cleared = count("play event 1099");
		send(row.request);
		EXPECT_EQ((Lines{"base", "tunelox_error_view"}), stack()) << row.request;
		EXPECT_TRUE(screenshot().near(20, 180, 44, 16, 22)) << row.request << ": the page's face";
		std::string text = pageText();
		for (const std::string &t : row.texts)
			EXPECT_TRUE(has(text, t)) << row.request << ": " << text;
		if (row.texts.empty()) {
			EXPECT_FALSE(has(text, "font_size")) << row.request << ": " << text;
		}
		if (*row.event) {
			EXPECT_EQ(1u, count(std::string("play ") + row.event)) << row.request;
		}
		send("error|0|-|1");
		EXPECT_EQ((Lines{"base"}), stack()) << row.request;
		EXPECT_EQ(cleared + 1, count("play event 1099")) << row.request;
	}
	/* The log-out page's OK button. */
	send("error|12|Please log in to use Tunelox.|1");
	tntest::UiReply keep;
	std::vector<JsonObject *> buttons = tntest::ui_find_type(dump(&keep), "elm_button");
	ASSERT_FALSE(buttons.empty());
	EXPECT_EQ("OK", tntest::ui_text(buttons.back(), "elm.text"));
	EXPECT_STREQ("popup/circle", json_object_get_string_member(buttons.back(), "style"));
	/* Types 12 and 13 post no type event. */
	EXPECT_EQ(0u, count("play event 1111") + count("play event 1112"));
	send("error|0|-|1");
	/* Clearing twice: the second finds nothing shown and posts nothing. */
	size_t cleared = count("play event 1099");
	send("error|0|-|1");
	EXPECT_EQ(cleared, count("play event 1099"));
}

TEST_F(PlayUi, ErrorPageGoesByBackOrTapAndTheAppErrorAsksTheServiceToExit)
{
	send("error|13|IDS_TN_PLZ_OPEN_APP_THERE_TO_CONTINUE|1");
	/* Our theme: the page's face and its accent. */
	tntest::Png png = screenshot();
	EXPECT_TRUE(png.near(20, 180, 44, 16, 22)) << "face";
	EXPECT_TRUE(png.near(180, 43, 231, 76, 60)) << "accent";

	hostctl({"ui", kApp, "key", "back"});
	EXPECT_EQ((Lines{"base"}), stack());
	ASSERT_TRUE(tntest::run_until(
		[&] {
			for (const std::string &l : root.records("fake-server.jsonl"))
				if (has(l, TQC_MSG_EXIT))
					return true;
			return false;
		},
		8000));
	EXPECT_TRUE(root.log_has("exit service due to only standalone support"));

	/* A tap on the page pops it when a page lies below. */
	send("error|3|IDS_TN_CHECK_YOUR_CONNECTION|1");
	hostctl({"ui", kApp, "tap", "180", "180"});
	EXPECT_EQ((Lines{"base"}), stack());

	/* Not stacked: every page below goes first; with nothing below, a tap
	 * leaves the page. */
	send("push|second");
	send("error|2|IDS_TN_CHECK_YOUR_CONNECTION|0");
	EXPECT_EQ((Lines{"tunelox_error_view"}), stack());
	hostctl({"ui", kApp, "tap", "180", "180"});
	EXPECT_EQ((Lines{"tunelox_error_view"}), stack());
}

TEST_F(PlayUi, ErrorPopupsAndMessages)
{
	/* Type 5: a pop-up without the logo, its event, closed after 5 s. */
	send("error|5|IDS_TN_ERROR_UNSUPPORTED|1");
	gint64 t0 = g_get_monotonic_time();
	tntest::UiReply keep;
	JsonObject *tree = dump(&keep);
	ASSERT_EQ(1u, popups(tree).size());
	EXPECT_TRUE(tntest::ui_find_type(popups(tree)[0], "elm_image").empty());
	EXPECT_TRUE(has(tntest::ui_text(withText(popups(tree)[0], "elm.text"), "elm.text"), "Unsupported"));
	EXPECT_EQ(1u, count("play event 1104"));
	EXPECT_EQ((Lines{"base"}), stack());
	tntest::run_for(3500);
	EXPECT_EQ(1u, popups(dump(&keep)).size());
	ASSERT_TRUE(tntest::run_until([&] { return popups(dump(&keep)).empty(); }, 6000));
	EXPECT_GE((g_get_monotonic_time() - t0) / 1000, 4500);

	/* Type 200 counts as 17: a pop-up, no type event. */
	send("error|200|IDS_TN_ERROR_UNSUPPORTED|1");
	EXPECT_EQ(1u, popups(dump(&keep)).size());
	EXPECT_TRUE(root.log_has("Not defined yet [17]"));

	/* A message replaces it; with no time-out it stays until tapped. */
	send("message|IDS_TN_UNABLE_TO_LOGIN|-|0");
	tree = dump(&keep);
	ASSERT_EQ(1u, popups(tree).size());
	JsonObject *content = withText(popups(tree)[0], "elm.text");
	EXPECT_TRUE(has(tntest::ui_text(content, "elm.text"), kUnableToLogin));
	tntest::run_for(5500);
	tree = dump(&keep);
	ASSERT_EQ(1u, popups(tree).size());
	tap(withText(popups(tree)[0], "elm.text"));
	EXPECT_TRUE(popups(dump(&keep)).empty());

	/* Nothing to say: nothing shown. */
	send("message|-|-|0");
	EXPECT_TRUE(popups(dump(&keep)).empty());
	EXPECT_TRUE(root.log_has("INVALID PARAM RETURN"));
}

TEST_F(PlayUi, ServiceErrorsAndAlertsReachTheScreen)
{
	hostctl({"pref", "set", kPackage, "use_offline_feature", "int", "1"});
	serviceEvent(1023, 14, "");
	tntest::UiReply keep;
	JsonObject *tree = dump(&keep);
	ASSERT_EQ(1u, popups(tree).size()) << root.log();
	std::string text = tntest::ui_text(withText(popups(tree)[0], "elm.text"), "elm.text");
	EXPECT_TRUE(has(text, "Unable to play music")) << text;
	EXPECT_TRUE(has(text, "Leave offline mode and make sure you")) << text;
	EXPECT_TRUE(root.wait_log("play event 1112"));
	tap(withText(popups(tree)[0], "elm.text"));
	EXPECT_TRUE(popups(dump(&keep)).empty());

	/* 15: only the notification. */
	serviceEvent(1023, 15, "");
	EXPECT_TRUE(popups(dump(&keep)).empty());
	EXPECT_EQ(2u, count("play event 1112"));

	/* Paused: no notice, still the notification. */
	size_t paused = count("play paused"), resumed = count("play resumed");
	hostctl({"pause", kApp});
	ASSERT_TRUE(tntest::run_until([&] { return count("play paused") > paused; }, 8000)) << root.log();
	serviceEvent(1023, 14, "");
	EXPECT_TRUE(popups(dump(&keep)).empty());
	EXPECT_EQ(3u, count("play event 1112"));
	hostctl({"resume", kApp});
	ASSERT_TRUE(tntest::run_until([&] { return count("play resumed") > resumed; }, 8000)) << root.log();

	/* The phone's alert is shown as written, markup and all. */
	serviceEvent(1012, 2, "Rock & Roll <b>now</b>");
	EXPECT_EQ((Lines{"tunelox_error_view"}), stack());
	EXPECT_TRUE(has(pageText(), "Rock &amp; Roll &lt;b&gt;now&lt;/b&gt;")) << pageText();
	EXPECT_EQ(1u, count("play event 1101"));
	/* An alert with code 0 clears it. */
	serviceEvent(1012, 0, "");
	EXPECT_EQ(1u, count("play event 1099"));

	/* The phone's app does not answer: its page, once cleared, asks the
	 * service to exit. */
	serviceEvent(1012, 13, "IDS_TN_PLZ_OPEN_APP_THERE_TO_CONTINUE");
	EXPECT_EQ((Lines{"tunelox_error_view"}), stack());
	EXPECT_TRUE(has(pageText(), "Can't connect to Tunelox on your phone")) << pageText();
	serviceEvent(1012, 0, "");
	EXPECT_EQ(2u, count("play event 1099"));
	EXPECT_TRUE(tntest::run_until(
		[&] {
			for (const std::string &l : root.records("fake-server.jsonl"))
				if (has(l, TQC_MSG_EXIT))
					return true;
			return false;
		},
		8000));
}

TEST_F(PlayUi, UpgradePopupOpensThePageOnThePhone)
{
	send("upgrade");
	tntest::UiReply keep;
	JsonObject *tree = dump(&keep);
	ASSERT_EQ(1u, popups(tree).size());
	std::vector<JsonObject *> labels = tntest::ui_find_type(popups(tree)[0], "elm_label");
	ASSERT_EQ(1u, labels.size());
	EXPECT_TRUE(has(tntest::ui_text(labels[0], ""), "Upgrade to Tunelox Premium on your phone to unlock this feature."));
	std::vector<JsonObject *> buttons = tntest::ui_find_type(popups(tree)[0], "elm_button");
	ASSERT_EQ(1u, buttons.size());
	EXPECT_EQ("Upgrade", tntest::ui_text(buttons[0], "elm.text"));
	tntest::Png png = screenshot();
	/* Beside the text's middle: its top corner may lie outside the round
	 * display. */
	EXPECT_TRUE(png.near((int)json_object_get_int_member(labels[0], "x") - 8,
			     (int)(json_object_get_int_member(labels[0], "y") + json_object_get_int_member(labels[0], "h") / 2),
			     26, 30, 52))
		<< "face";

	tap(buttons[0]);
	EXPECT_TRUE(popups(dump(&keep)).empty());
	ASSERT_TRUE(tntest::run_until(
		[&] {
			for (const std::string &l : root.records("launches.jsonl"))
				if (has(l, "\"to\": \"com.norvale.companion-manager\"") && has(l, "launch-remote-browser"))
					return true;
			return false;
		},
		8000));

	/* With an iPhone the text names the watch, or "Oberin Watch". */
	hostctl({"set", "system", "vconf", "db/kdr/host_status/vendor", "LO"});
	send("upgrade");
	labels = tntest::ui_find_type(popups(dump(&keep))[0], "elm_label");
	EXPECT_TRUE(has(tntest::ui_text(labels[0], ""), "unlock this feature on your Oberin Watch"));
	hostctl({"set", "system", "system", "com.norvale/system/model_brand_name", "Band & Co"});
	send("upgrade");
	labels = tntest::ui_find_type(popups(dump(&keep))[0], "elm_label");
	EXPECT_TRUE(has(tntest::ui_text(labels[0], ""), "on your Band &amp; Co")) << tntest::ui_text(labels[0], "");
}

} // namespace
