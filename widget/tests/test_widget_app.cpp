/* The widget program as the home screen meets it: w-tunelox.widget runs in
 * the host's widget harness on the buffer engine, its instances are driven
 * with `hostctl widget`, their windows are read with `hostctl ui`'s dump and
 * screenshots (pixel probes on our own theme), and its launches are checked
 * in the host's launch record.
 *
 * WidgetStates puts the service stand-in in the service's place, so each
 * service state and event can be set at will; WidgetService runs the real
 * service against the demo backend. */
#include <app_control.h>
#include <app_preference.h>
#include <bundle.h>
#include <tnhost.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client_test_support.h"
#include "engine_test_support.h"
#include "hostctl_run.h"
#include "provision_test_support.h"
#include "small_fs.h"
#include "test_root.h"
#include "ui_client.h"
#include "ui_program_fixture.h"

namespace {

const char *const kWidget = "com.tunelox.w-tunelox.widget";
const char *const kMain = "com.tunelox.w-tunelox";
const char *const kPopup = "com.tunelox.w-tunelox.popup";
const char *const kVolume = "com.tunelox.w-tunelox.volume";

/* Colours of our theme (widget.edc, tn-custom-theme-widget.edc). */
struct Rgb {
	int r, g, b;
};
const Rgb kFace = {18, 18, 18};
const Rgb kArtwork = {48, 72, 110};
const Rgb kPlayDisc = {30, 215, 96};
const Rgb kLostMark = {120, 44, 44};
const Rgb kLoginMark = {200, 150, 40};
const Rgb kLoading = {14, 14, 14};

typedef std::map<std::string, std::string> Extras;

struct Launch {
	std::string to;
	std::string operation;
	Extras extra;
};

/* Text without its markup tags. */
std::string plain(const std::string &markup)
{
	std::string out;
	bool tag = false;
	for (char c : markup) {
		if (c == '<')
			tag = true;
		else if (c == '>')
			tag = false;
		else if (!tag)
			out += c;
	}
	return out;
}

/* The widget program first, then the programs it opens, end at
 * tear-down. */
class WidgetBase : public tntest::UiProgramTest {
protected:
	WidgetBase() : UiProgramTest(kWidget) { alsoEnd = {kMain, kPopup, kVolume}; }

	void SetUp() override
	{
		UiProgramTest::SetUp();
		/* A stand-in takes the pop-up and volume programs' launches
		 * (WidgetLaunches puts the real ones back). */
		tnhost_app_info_s info = {};
		for (const char *app : {kPopup, kVolume}) {
			ASSERT_EQ(0, tnhost_registry_lookup(app, &info));
			realExec[app] = info.exec;
			tnhost_app_info_clear(&info);
			ASSERT_NO_FATAL_FAILURE(alias(app, "tn.test.app-peer", "ui"));
		}
	}
	void TearDown() override
	{
		UiProgramTest::TearDown();
		unsetenv("TNHOST_WIDGET_INSTANCE");
	}

	/* Starts the widget program: with its default instance w1 (shown), or
	 * with none. */
	void start(bool defaultInstance = true)
	{
		if (defaultInstance)
			unsetenv("TNHOST_WIDGET_INSTANCE");
		else
			setenv("TNHOST_WIDGET_INSTANCE", "none", 1);
		app_control_h a;
		app_control_create(&a);
		app_control_set_app_id(a, kWidget);
		ASSERT_EQ(0, app_control_send_launch_request(a, nullptr, nullptr));
		app_control_destroy(a);
		ASSERT_TRUE(tntest::run_until([&] { return tnhost_app_is_running(kWidget); }, 20000)) << root.log();
		if (defaultInstance)
			ASSERT_TRUE(wait_count("widget instance w1 resumed", 1)) << root.log();
		else
			ASSERT_TRUE(tntest::run_until([&] { return widget({"list"}).code == 0; }, 20000));
	}

	hostctl_result widget(const std::vector<std::string> &args)
	{
		std::vector<std::string> all = {"widget", kWidget};
		all.insert(all.end(), args.begin(), args.end());
		return run_hostctl(all);
	}
	void widget_ok(const std::vector<std::string> &args)
	{
		hostctl_result r = widget(args);
		ASSERT_EQ(0, r.code) << r.err;
	}
	/* A refusal that names why (each next request shows the harness went
	 * on). */
	void refused(const std::vector<std::string> &args, const std::string &why)
	{
		hostctl_result r = widget(args);
		EXPECT_EQ(1, r.code) << r.out;
		EXPECT_NE(std::string::npos, r.err.find(why)) << r.err;
	}

	tntest::UiReply ui(const std::string &instance, const std::string &verb,
			   std::vector<std::pair<std::string, tntest::UiArg>> args = {})
	{
		args.emplace_back("instance", instance);
		return tntest::ui_call(kWidget, verb, args);
	}
	void settle(const std::string &instance)
	{
		tntest::UiReply r = ui(instance, "idle");
		ASSERT_TRUE(r.ok) << r.json;
	}
	JsonObject *tree(const std::string &instance)
	{
		dumped = ui(instance, "dump");
		JsonObject *o = dumped.object();
		return o && json_object_has_member(o, "tree") ? json_object_get_object_member(o, "tree") : nullptr;
	}
	/* Visible nodes named name. */
	std::vector<JsonObject *> named(const std::string &instance, const std::string &name)
	{
		JsonObject *t = tree(instance);
		if (!t)
			return {};
		return tntest::ui_find(t, [&](JsonObject *n) {
			return json_object_has_member(n, "name") && !json_node_is_null(json_object_get_member(n, "name")) &&
			       name == json_object_get_string_member(n, "name") &&
			       json_object_get_boolean_member(n, "visible");
		});
	}
	int shown(const std::string &instance, const std::string &name) { return (int)named(instance, name).size(); }
	/* The four lines of w1's card: title and subtitle, then the help. */
	void expectCard(const char *title, const char *subtitle, const char *state, const char *help)
	{
		EXPECT_EQ(title, label("w1", "swallow,title"));
		EXPECT_EQ(subtitle, label("w1", "swallow,artist"));
		EXPECT_EQ(state, label("w1", "swallow,net,state"));
		EXPECT_EQ(help, label("w1", "swallow,net,help"));
	}
	/* The text the label of a layout part shows ("" when there is none). */
	std::string label(const std::string &instance, const std::string &part)
	{
		std::vector<JsonObject *> n = named(instance, part);
		return n.empty() ? "" : plain(tntest::ui_text(n[0], ""));
	}
	/* Taps the middle of the visible node named name. */
	void tap(const std::string &instance, const std::string &name)
	{
		std::vector<JsonObject *> n = named(instance, name);
		ASSERT_EQ(1u, n.size()) << name;
		int x = (int)(json_object_get_int_member(n[0], "x") + json_object_get_int_member(n[0], "w") / 2);
		int y = (int)(json_object_get_int_member(n[0], "y") + json_object_get_int_member(n[0], "h") / 2);
		tntest::UiReply r = ui(instance, "tap", {{"x", x}, {"y", y}});
		ASSERT_TRUE(r.ok) << r.json;
	}
	tntest::Png screenshot(const std::string &instance)
	{
		std::string path = root.file("shot-" + instance + ".png");
		tntest::UiReply r = ui(instance, "screenshot", {{"path", path}});
		EXPECT_TRUE(r.ok) << r.json;
		tntest::Png png;
		EXPECT_TRUE(png.load(path));
		return png;
	}
	static bool near(const tntest::Png &png, int x, int y, Rgb c) { return png.near(x, y, c.r, c.g, c.b); }

	/* The recorded launch requests to app. */
	std::vector<Launch> launches(const std::string &app)
	{
		std::vector<Launch> out;
		for (const std::string &line : root.records("launches.jsonl")) {
			JsonParser *p = json_parser_new();
			if (json_parser_load_from_data(p, line.c_str(), -1, nullptr)) {
				JsonObject *o = json_node_get_object(json_parser_get_root(p));
				if (json_object_has_member(o, "to") && app == json_object_get_string_member(o, "to") &&
				    json_object_has_member(o, "from") &&
				    !json_node_is_null(json_object_get_member(o, "from")) &&
				    std::string(kWidget) == json_object_get_string_member(o, "from")) {
					Launch l;
					l.to = app;
					JsonNode *op = json_object_get_member(o, "operation");
					l.operation = op && !json_node_is_null(op) ? json_node_get_string(op) : "";
					JsonObject *ex = json_object_get_object_member(o, "extra");
					GList *keys = ex ? json_object_get_members(ex) : nullptr;
					for (GList *k = keys; k; k = k->next) {
						JsonNode *v = json_object_get_member(ex, (const char *)k->data);
						if (JSON_NODE_HOLDS_VALUE(v))
							l.extra[(const char *)k->data] = json_node_get_string(v);
					}
					g_list_free(keys);
					out.push_back(l);
				}
			}
			g_object_unref(p);
		}
		return out;
	}
	bool wait_launches(const std::string &app, size_t n)
	{
		return tntest::run_until([&] { return launches(app).size() >= n; }, 15000);
	}

	/* Requests the service (stand-in) received from the widget. */
	std::vector<tqctest::Msg> received()
	{
		std::vector<tqctest::Msg> out;
		for (const tqctest::Msg &m : tqctest::parse_records(root.records("fake-server.jsonl")))
			if (m.from == kWidget)
				out.push_back(m);
		return out;
	}
	int received_count(const std::string &msgId, const std::string &value = "")
	{
		int n = 0;
		for (const tqctest::Msg &m : received())
			if (m.id() == msgId && (value.empty() || m.str(TQC_KEY_VALUE) == value))
				n++;
		return n;
	}

	static void pref_int(const char *key, int value) { ASSERT_EQ(0, preference_set_int(key, value)); }

	/* The playback requests the service (stand-in) got, as "kind position". */
	std::vector<std::string> playback_requests()
	{
		std::vector<std::string> out;
		for (const tqctest::Msg &m : received()) {
			if (m.id() != TQC_MSG_PLAYBACK)
				continue;
			std::string hex = m.str(TQC_KEY_PLAYBACK_RECORD);
			unsigned char bytes[TQC_REQUEST_PLAYBACK_SIZE] = {};
			for (size_t i = 0; i < sizeof(bytes) && 2 * i + 1 < hex.size(); i++)
				bytes[i] = (unsigned char)strtol(hex.substr(2 * i, 2).c_str(), nullptr, 16);
			tqc_request_playback_s r;
			tqc_request_playback_decode(bytes, sizeof(bytes), &r);
			out.push_back(std::to_string(r.kind) + " " + std::to_string(r.position));
		}
		return out;
	}

	std::map<std::string, std::string> realExec;
};

/* ---- the stand-in service ---------------------------------------------- */

class WidgetStates : public WidgetBase {
protected:
	void SetUp() override
	{
		WidgetBase::SetUp();
		ASSERT_NO_FATAL_FAILURE(alias(TQC_SERVICE_APP_ID, "tn.test.fake-server", "service"));
		alsoEnd.push_back(TQC_SERVICE_APP_ID);
		pref_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
		pref_int(TQC_PREF_SERVICE_STATE, TN_SVC_STATE_AVAILABLE);
		ASSERT_EQ(0, preference_set_string(TQC_PREF_PLAYER_TYPE, "track"));
	}
	/* The service sends event {id, value} (and a text for errors) to the
	 * widget; waits until the stand-in has sent it. */
	void event(int id, int value = 0)
	{
		bundle *b = tqctest::event_bundle(id, value);
		bundle_raw *raw = nullptr;
		int len = 0;
		ASSERT_EQ(0, bundle_encode(b, &raw, &len));
		gchar *b64 = g_base64_encode(raw, (gsize)len);
		free(raw);
		bundle_free(b);
		int before = count(root.log(), "fake-server sent ");
		std::string seen = "event " + std::to_string(id);
		int seenBefore = count(root.log(), seen);
		app_control_h a;
		app_control_create(&a);
		app_control_set_app_id(a, TQC_SERVICE_APP_ID);
		app_control_add_extra_data(a, "send", b64);
		app_control_add_extra_data(a, "to", kWidget);
		int ret = app_control_send_launch_request(a, nullptr, nullptr);
		app_control_destroy(a);
		g_free(b64);
		ASSERT_EQ(0, ret);
		ASSERT_TRUE(wait_count("fake-server sent ", before + 1)) << root.log();
		ASSERT_TRUE(wait_count(seen, seenBefore + 1)) << root.log();
	}
	/* The service publishes a state and says so; waits for the face. */
	void state(int svcState, const std::string &decision)
	{
		int before = count(root.log(), decision);
		pref_int(TQC_PREF_SERVICE_STATE, svcState);
		ASSERT_NO_FATAL_FAILURE(event(TQC_EVENT_SERVICE_STATE_CHANGED));
		ASSERT_TRUE(wait_count(decision, before + 1)) << root.log();
	}
};

/* A language change gives the instances' texts the event's language and
 * clears the list cache; the widget stores no last locale on a change
 * (its start-up check and the other programs do). */
TEST_F(WidgetStates, ALanguageChangeSetsTheLanguageAndClearsTheListCache)
{
	std::string page = cached_list_file();
	start();
	settle("w1");
	EXPECT_TRUE(exists(page)) << "no stored locale: nothing cleared at start";
	ASSERT_EQ(0, run_hostctl({"set", "system.settings/locale_language", "ko_KR.UTF-8"}).code);
	ASSERT_TRUE(tntest::run_until([&] { return language_of(ui("w1", "dump")) == "ko_KR"; }, 15000)) << root.log();
	EXPECT_TRUE(tntest::run_until([&] { return !exists(page); }, 15000)) << root.log();
	EXPECT_EQ(1, count(root.log(), "language changed"));
	EXPECT_EQ("", stored_locale());
}

TEST_F(WidgetStates, BadInputIsRefusedAndTheHarnessGoesOn)
{
	start(false);
	widget_ok({"create", "w1"});
	refused({"pause", "w7"}, "no widget instance w7");
	refused({"create", "w1"}, "instance w1 exists");
	refused({"create", "a/b"}, "\"id\" must be");
	refused({"create", "w2", "0", "100"}, "out of range");
	refused({"create", "w2", "361", "360"}, "out of range");
	refused({"resize", "w1", "-5", "5"}, "out of range");
	refused({"resize", "w1", "360", "400"}, "out of range");
	EXPECT_EQ(2, widget({"resize", "w1", "ten", "5"}).code) << "hostctl checks numbers itself";
	EXPECT_EQ(2, widget({"fold", "w1"}).code) << "hostctl knows the verbs";
	/* The program refuses what hostctl would not send. */
	static const char noVerb[] = "\x81\xa6widget\x05";
	std::string raw = tntest::ui_call_raw(kWidget, std::string(noVerb, sizeof(noVerb) - 1));
	EXPECT_NE(std::string::npos, raw.find("must name a verb")) << raw;
	static const char badId[] = "\x82\xa6widget\xa6resume\xa2id\xc3";
	raw = tntest::ui_call_raw(kWidget, std::string(badId, sizeof(badId) - 1));
	EXPECT_NE(std::string::npos, raw.find("must be 1-64")) << raw;
	static const char unknownVerb[] = "\x82\xa6widget\xa4" "fold\xa2id\xa2w1";
	raw = tntest::ui_call_raw(kWidget, std::string(unknownVerb, sizeof(unknownVerb) - 1));
	EXPECT_NE(std::string::npos, raw.find("unknown verb")) << raw;

	/* A destroyed instance is gone for every verb, its window too. */
	widget_ok({"destroy", "w1"});
	refused({"resume", "w1"}, "no widget instance w1");
	refused({"update", "w1"}, "no widget instance w1");
	refused({"destroy", "w1"}, "no widget instance w1");
	tntest::UiReply r = ui("w1", "dump");
	EXPECT_FALSE(r.ok);
	EXPECT_NE(std::string::npos, r.error.find("no widget instance w1")) << r.json;
	EXPECT_EQ(0, count(root.log(), "_tnw_instance_of")) << "no callback ran for a missing instance";

	/* And it goes on: a new instance in the same process. */
	widget_ok({"create", "w1", "200", "200"});
	hostctl_result list = widget({"list"});
	EXPECT_NE(std::string::npos, list.out.find("\"id\": \"w1\", \"w\": 200, \"h\": 200")) << list.out;
	EXPECT_TRUE(tnhost_app_is_running(kWidget));
}

TEST_F(WidgetStates, InstanceLifeCycleStartsAndStopsTheServiceClient)
{
	start(false);
	widget_ok({"create", "w1"});
	widget_ok({"pause", "w1"});
	EXPECT_FALSE(root.log_has("init service client")) << "not shown yet: no client";
	EXPECT_FALSE(tnhost_app_is_running(TQC_SERVICE_APP_ID));

	/* Shown: the client registers and subscribes (starting the service). */
	widget_ok({"resume", "w1"});
	EXPECT_TRUE(root.log_has("init service client"));
	ASSERT_TRUE(tntest::run_until([&] { return received_count(TQC_MSG_EVENT_SUBSCRIPTION, "true") == 1; }, 15000))
		<< root.log();
	EXPECT_EQ(1, received_count(TQC_MSG_REGISTER));

	/* Hidden while the service runs: only unsubscribed. */
	widget_ok({"pause", "w1"});
	ASSERT_TRUE(tntest::run_until([&] { return received_count(TQC_MSG_EVENT_SUBSCRIPTION, "false") == 1; }, 15000));
	widget_ok({"update", "w1"});
	ASSERT_TRUE(tntest::run_until([&] { return received_count(TQC_MSG_EVENT_SUBSCRIPTION, "false") == 2; }, 15000))
		<< "an update of a hidden instance unsubscribes again";
	EXPECT_EQ(0, received_count(TQC_MSG_UNREGISTER));
	EXPECT_FALSE(root.log_has("service not running"));
	widget_ok({"resume", "w1"});
	widget_ok({"update", "w1", "force"});
	ASSERT_TRUE(tntest::run_until([&] { return received_count(TQC_MSG_EVENT_SUBSCRIPTION, "true") == 3; }, 15000));
	EXPECT_TRUE(root.log_has("update force(1]"));
	EXPECT_EQ(1, count(root.log(), "init service client"));

	/* The service gone, a pause stops the client; the next resume starts
	 * it again, and with it the service. The pause's unsubscription
	 * launches the missing service before the check, and whether that
	 * launch already runs by then is a matter of timing: here it starts a
	 * program that never runs as the service. */
	terminate(TQC_SERVICE_APP_ID);
	tnhost_registry_add(TQC_SERVICE_APP_ID, "/bin/true", "service", kPackage, "1.0.0");
	widget_ok({"pause", "w1"});
	EXPECT_TRUE(root.log_has("service not running"));
	ASSERT_NO_FATAL_FAILURE(alias(TQC_SERVICE_APP_ID, "tn.test.fake-server", "service"));
	widget_ok({"resume", "w1"});
	EXPECT_EQ(2, count(root.log(), "init service client"));
	ASSERT_TRUE(tntest::run_until([&] { return received_count(TQC_MSG_REGISTER) == 2; }, 15000)) << root.log();

	/* A resize only says so: the face stays as it was. */
	settle("w1");
	tntest::Png before = screenshot("w1");
	widget_ok({"resize", "w1", "200", "200"});
	EXPECT_TRUE(root.log_has("resized [200 x 200]"));
	settle("w1");
	tntest::Png after = screenshot("w1");
	EXPECT_EQ(before.w, after.w);
	EXPECT_EQ(before.rgba, after.rgba);

	/* Destroyed: the client goes with the last instance; a new instance
	 * starts it again when shown. */
	widget_ok({"destroy", "w1"});
	ASSERT_TRUE(tntest::run_until([&] { return received_count(TQC_MSG_UNREGISTER) >= 1; }, 15000)) << root.log();
	widget_ok({"create", "w2"});
	widget_ok({"resume", "w2"});
	EXPECT_EQ(3, count(root.log(), "init service client"));
}

TEST_F(WidgetStates, EachServiceStateShowsItsCard)
{
	pref_int(TQC_PREF_SERVICE_STATE, TN_SVC_STATE_INITIALIZING);
	start();
	/* Starting: the loading screen covers the face. */
	EXPECT_TRUE(root.log_has("service initializing .."));
	EXPECT_EQ(1, shown("w1", "TnWidgetLoadingScreen"));
	EXPECT_EQ(1, shown("w1", "tnw_albumart")) << "the face's album art under it";
	EXPECT_TRUE(near(screenshot("w1"), 60, 300, kLoading));

	/* Lost connection: the card, and the whole face opens the mode setting. */
	pref_int(TQC_PREF_MODE, 0);
	state(TN_SVC_STATE_BT_DISCONNECTED, "TN_SVC_STATE_BT_DISCONNECTED");
	settle("w1");
	EXPECT_EQ(0, shown("w1", "TnWidgetLoadingScreen"));
	EXPECT_EQ(0, shown("w1", "tnw_albumart")) << "a card has no album art";
	expectCard("BT", "Disconnected", "Check your", "Connection");
	tntest::Png png = screenshot("w1");
	EXPECT_TRUE(near(png, 180, 80, kLostMark));
	EXPECT_TRUE(near(png, 180, 260, kFace)) << "no buttons on the card";
	/* The same state again changes nothing. */
	ASSERT_NO_FATAL_FAILURE(event(TQC_EVENT_SERVICE_STATE_CHANGED));
	settle("w1");
	EXPECT_EQ(1, count(root.log(), "TN_SVC_STATE_BT_DISCONNECTED"));
	tap("w1", "tnw_hidden_app_launch");
	ASSERT_TRUE(wait_launches(kMain, 1));
	EXPECT_EQ("mode_setting", launches(kMain)[0].extra["launch_view"]);
	/* The main program really starts. */
	EXPECT_TRUE(tntest::run_until([&] { return tnhost_app_is_running(kMain); }, 20000));
	terminate(kMain);

	state(TN_SVC_STATE_NETWORK_DISCONNECTED, "TN_SVC_STATE_NETWORK_DISCONNECTED");
	settle("w1");
	EXPECT_EQ("Network", label("w1", "swallow,title"));
	EXPECT_EQ("Disabled", label("w1", "swallow,artist"));

	/* Logged out: a login button (made once), no full-area button. */
	for (int i = 0; i < 2; i++) {
		state(TN_SVC_STATE_LOGIN_REQUIRED, "TN_SVC_STATE_LOGIN_REQUIRED");
		settle("w1");
		expectCard("You have been", "logged out", "Log in to", "Tunelox");
		EXPECT_EQ(1, shown("w1", "tnw_login"));
		EXPECT_EQ(0, shown("w1", "tnw_hidden_app_launch"));
		/* The card's icon is a person (head over shoulders), not a
		 * flat square: the square's corners and the gap beside the
		 * head show the face. */
		tntest::Png card = screenshot("w1");
		EXPECT_TRUE(near(card, 180, 65, kLoginMark)) << "head";
		EXPECT_TRUE(near(card, 180, 100, kLoginMark)) << "shoulders";
		EXPECT_TRUE(near(card, 153, 53, kFace) && near(card, 206, 53, kFace) && near(card, 160, 65, kFace))
			<< "a flat square";
		state(TN_SVC_STATE_BT_DISCONNECTED, "TN_SVC_STATE_BT_DISCONNECTED");
	}
	state(TN_SVC_STATE_LOGIN_REQUIRED, "TN_SVC_STATE_LOGIN_REQUIRED");
	settle("w1");
	tap("w1", "tnw_login");
	ASSERT_TRUE(wait_launches(kMain, 2));
	EXPECT_EQ("hide", launches(kMain)[1].extra["playview"]) << "nothing plays";
	EXPECT_TRUE(tntest::run_until([&] { return tnhost_app_is_running(kMain); }, 20000));
	terminate(kMain);

	/* Unavailable without a card of its own: the texts stay. */
	state(TN_SVC_STATE_UNAVAILABLE, "not defined [4096]");
	settle("w1");
	EXPECT_EQ("You have been", label("w1", "swallow,title"));
	EXPECT_EQ(0, shown("w1", "tnw_hidden_app_launch"));

	/* Ready: the player's face with the default artwork. */
	pref_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
	state(TN_SVC_STATE_AVAILABLE, "TN_SVC_STATE_AVAILABLE");
	settle("w1");
	EXPECT_EQ("unknown", label("w1", "swallow,title"));
	EXPECT_EQ(1, shown("w1", "tnw_albumart"));
	EXPECT_EQ(1, shown("w1", "Media Deck/KARN_Play_Icon.png"));
	png = screenshot("w1");
	EXPECT_TRUE(near(png, 140, 50, kArtwork));
	/* The shared round disc, above the mark it holds. */
	EXPECT_TRUE(near(png, 180, 226, kPlayDisc));
	tap("w1", "tnw_volume");
	ASSERT_TRUE(wait_launches(kVolume, 1));
	EXPECT_TRUE(launches(kVolume)[0].extra.empty());
	EXPECT_EQ("", launches(kVolume)[0].operation);
}

/* A face whose service is already on a card when it is made (a watch
 * without its network) shows the card alone, its tap opening the app; once
 * the service is available it is the player's face, buttons and all. */
TEST_F(WidgetStates, AFaceMadeOnACardShowsTheCardAlone)
{
	pref_int(TQC_PREF_SERVICE_STATE, TN_SVC_STATE_NETWORK_DISCONNECTED);
	start();
	ASSERT_TRUE(wait_count("TN_SVC_STATE_NETWORK_DISCONNECTED", 1)) << root.log();
	settle("w1");
	expectCard("Network", "Disabled", "Check your", "Connection");
	EXPECT_EQ(0, shown("w1", "tnw_albumart"));
	EXPECT_EQ(0, shown("w1", "TnWidgetLoadingScreen"));
	tntest::Png png = screenshot("w1");
	EXPECT_TRUE(near(png, 180, 80, kLostMark));
	EXPECT_TRUE(near(png, 180, 260, kFace)) << "no buttons on the card";
	tap("w1", "tnw_hidden_app_launch");
	ASSERT_TRUE(wait_launches(kMain, 1));
	EXPECT_EQ("mode_setting", launches(kMain)[0].extra["launch_view"]);
	EXPECT_TRUE(tntest::run_until([&] { return tnhost_app_is_running(kMain); }, 20000));
	terminate(kMain);

	/* The network back: the player's face with its buttons, made for it. */
	pref_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
	state(TN_SVC_STATE_AVAILABLE, "TN_SVC_STATE_AVAILABLE");
	settle("w1");
	for (const char *button : {"tnw_prev", "tnw_play_pause", "tnw_next", "tnw_open_app", "tnw_volume"})
		EXPECT_EQ(1, shown("w1", button)) << button;
	EXPECT_EQ(1, shown("w1", "Media Deck/KARN_Play_Icon.png"));
	EXPECT_EQ(0, shown("w1", "tnw_hidden_app_launch"));
	png = screenshot("w1");
	EXPECT_TRUE(near(png, 180, 226, kPlayDisc));
	tap("w1", "tnw_volume");
	ASSERT_TRUE(wait_launches(kVolume, 1));
}

TEST_F(WidgetStates, PlayErrorsLaunchThePopUpProgram)
{
	start();
	ASSERT_TRUE(wait_count("TN_SVC_STATE_AVAILABLE", 1));
	ASSERT_TRUE(tntest::run_until([&] { return received_count(TQC_MSG_REGISTER) == 1; }, 15000));
	ASSERT_NO_FATAL_FAILURE(event(TQC_EVENT_ERROR, 7));
	ASSERT_TRUE(wait_launches(kPopup, 1)) << root.log();
	Launch l = launches(kPopup)[0];
	EXPECT_EQ("play-failed-error-popup", l.extra["playview"]);
	EXPECT_EQ("7", l.extra["errorType"]);
	EXPECT_EQ(APP_CONTROL_OPERATION_DEFAULT, l.operation);

	/* Not a play error of the service: only logged. */
	ASSERT_NO_FATAL_FAILURE(event(TQC_EVENT_ERROR, 1048576));
	ASSERT_TRUE(wait_count("* Critical * ignore unknown error : [0]", 1));
	ASSERT_NO_FATAL_FAILURE(event(TQC_EVENT_ERROR, 1048575));
	ASSERT_TRUE(wait_launches(kPopup, 2));
	EXPECT_EQ("1048575", launches(kPopup)[1].extra["errorType"]);

	/* Premium needed: the main program, told whether something plays. */
	ASSERT_NO_FATAL_FAILURE(event(TQC_EVENT_ERROR, 1));
	ASSERT_TRUE(wait_launches(kMain, 1));
	EXPECT_EQ("hide", launches(kMain)[0].extra["playview"]);
	EXPECT_TRUE(root.log_has("need premium"));

	/* Hidden, the widget shows no pop-ups. */
	widget_ok({"pause", "w1"});
	ASSERT_NO_FATAL_FAILURE(event(TQC_EVENT_ERROR, 9));
	ASSERT_NO_FATAL_FAILURE(event(TQC_EVENT_SOUND_FOCUS_FAILED, 0));
	tntest::run_for(300);
	EXPECT_EQ(2u, launches(kPopup).size());
	EXPECT_EQ(1u, launches(kMain).size());
}

TEST_F(WidgetStates, SkipsAndPlayFollowTheKindOfPlayAndTheSoundRoute)
{
	ASSERT_EQ(0, preference_set_string(TQC_PREF_PLAYER_TYPE, "episode"));
	pref_int(TQC_PREF_CAN_PRE, 1);
	pref_int(TQC_PREF_CAN_NEXT, 1);
	start();
	ASSERT_TRUE(wait_count("TN_SVC_STATE_AVAILABLE", 1));
	ASSERT_TRUE(tntest::run_until([&] { return received_count(TQC_MSG_REGISTER) == 1; }, 15000));
	settle("w1");
	/* An episode: the buttons seek 15 s, with no spinner. */
	EXPECT_EQ(1, shown("w1", "tnw_prev"));
	tap("w1", "tnw_prev");
	tap("w1", "tnw_next");
	ASSERT_TRUE(tntest::run_until([&] { return playback_requests().size() == 2; }, 15000)) << root.log();
	EXPECT_EQ((std::vector<std::string>{"18 -15000", "18 15000"}), playback_requests());
	tntest::run_for(1300);
	EXPECT_EQ(0, shown("w1", "tnw_loading_spinner"));

	/* A track: the next track, and a spinner after a second in standalone
	 * mode until the track changes. */
	ASSERT_EQ(0, preference_set_string(TQC_PREF_PLAYER_TYPE, "track"));
	ASSERT_NO_FATAL_FAILURE(event(TQC_EVENT_PLAYING_STATUS_CHANGED, 0));
	settle("w1");
	tap("w1", "tnw_next");
	ASSERT_TRUE(tntest::run_until([&] { return playback_requests().size() == 3; }, 15000));
	EXPECT_EQ("3 0", playback_requests()[2]);
	ASSERT_TRUE(tntest::run_until([&] { return shown("w1", "tnw_loading_spinner") == 1; }, 5000));
	ASSERT_NO_FATAL_FAILURE(event(TQC_EVENT_TRACK_CHANGED, 0));
	EXPECT_EQ(0, shown("w1", "tnw_loading_spinner"));

	/* No speaker and nothing playing: play asks for a headset instead. */
	ASSERT_EQ(0, tnhost_state_set("sound", "device 1", "connected", "false"));
	tap("w1", "tnw_play_pause");
	ASSERT_TRUE(wait_launches(kPopup, 1)) << root.log();
	EXPECT_EQ("bt-headset-connection-popup", launches(kPopup)[0].extra["playview"]);
	EXPECT_EQ("", launches(kPopup)[0].operation);
	tntest::run_for(300);
	EXPECT_EQ(3u, playback_requests().size()) << "no play request";
	EXPECT_TRUE(root.log_has("Any sound route is not available"));
}

TEST_F(WidgetStates, TwoInstancesShowTheStateAndTheLastHiddenOneUnsubscribes)
{
	start();
	widget_ok({"create", "w2", "300", "300"});
	widget_ok({"resume", "w2"});
	ASSERT_TRUE(tntest::run_until([&] { return received_count(TQC_MSG_REGISTER) == 1; }, 15000));
	state(TN_SVC_STATE_NETWORK_DISCONNECTED, "TN_SVC_STATE_NETWORK_DISCONNECTED");
	ASSERT_TRUE(wait_count("TN_SVC_STATE_NETWORK_DISCONNECTED", 2)) << "each face follows";
	for (const char *inst : {"w1", "w2"}) {
		settle(inst);
		EXPECT_EQ("Network", label(inst, "swallow,title")) << inst;
	}
	EXPECT_EQ(300, screenshot("w2").w);

	/* One hidden, the other still shown: still subscribed. */
	int falseBefore = received_count(TQC_MSG_EVENT_SUBSCRIPTION, "false");
	widget_ok({"pause", "w1"});
	tntest::run_for(300);
	EXPECT_EQ(falseBefore, received_count(TQC_MSG_EVENT_SUBSCRIPTION, "false"));
	widget_ok({"pause", "w2"});
	ASSERT_TRUE(tntest::run_until(
		[&] { return received_count(TQC_MSG_EVENT_SUBSCRIPTION, "false") == falseBefore + 1; }, 15000));

	/* One destroyed, the other keeps its face and its events. */
	widget_ok({"resume", "w2"});
	widget_ok({"destroy", "w1"});
	EXPECT_EQ(0, received_count(TQC_MSG_UNREGISTER));
	state(TN_SVC_STATE_LOGIN_REQUIRED, "TN_SVC_STATE_LOGIN_REQUIRED");
	settle("w2");
	EXPECT_EQ("You have been", label("w2", "swallow,title"));
	EXPECT_FALSE(root.log_has("table create fail"));
}

/* The real volume and pop-up programs take the widget's launches. */
class WidgetLaunches : public WidgetStates {
protected:
	void SetUp() override
	{
		WidgetStates::SetUp();
		for (const char *app : {kPopup, kVolume})
			tnhost_registry_add(app, realExec[app].c_str(), "ui", kPackage, "1.0.0");
		ASSERT_EQ(0, tnhost_state_set("sound", nullptr, "max.media", "15"));
		ASSERT_EQ(0, tnhost_state_set("sound", nullptr, "volume.media", "5"));
		setenv("TN_TEST_VOLUME_EXIT_MS", "600000", 1);
	}
	void TearDown() override
	{
		WidgetStates::TearDown();
		unsetenv("TN_TEST_VOLUME_EXIT_MS");
	}
	/* The program's settled dump, as JSON text. */
	std::string settledDump(const char *app)
	{
		EXPECT_TRUE(tntest::ui_call(app, "idle").ok) << app;
		return tntest::ui_call(app, "dump").json;
	}
};

TEST_F(WidgetLaunches, VolumeAndPopUpProgramsRunFromTheWidget)
{
	start();
	ASSERT_TRUE(wait_count("TN_SVC_STATE_AVAILABLE", 1));
	ASSERT_TRUE(tntest::run_until([&] { return received_count(TQC_MSG_REGISTER) == 1; }, 15000));
	settle("w1");

	/* The volume button: the volume program runs, its ring at the media
	 * volume, and its bezel sets the host's volume. */
	tap("w1", "tnw_volume");
	ASSERT_TRUE(wait_launches(kVolume, 1));
	ASSERT_TRUE(tntest::run_until([] { return tnhost_app_is_running(kVolume); }, 20000)) << root.log();
	ASSERT_TRUE(wait_count("animation is finished", 1, 30000)) << root.log();
	std::string dump = settledDump(kVolume);
	EXPECT_NE(std::string::npos, dump.find("eext_circle_progressbar")) << dump;
	tntest::UiReply r = tntest::ui_call(kVolume, "rotary", {{"dir", "cw"}, {"time_ms", 5000}});
	ASSERT_TRUE(r.ok) << r.json;
	EXPECT_TRUE(tntest::run_until(
		[] {
			char *v = tnhost_state_get("sound", nullptr, "volume.media");
			bool six = v && std::string(v) == "6";
			free(v);
			return six;
		},
		10000))
		<< root.log();

	/* A play error: the pop-up program runs and shows its text. */
	ASSERT_NO_FATAL_FAILURE(event(TQC_EVENT_ERROR, 7));
	ASSERT_TRUE(wait_launches(kPopup, 1)) << root.log();
	ASSERT_TRUE(tntest::run_until([] { return tnhost_app_is_running(kPopup); }, 20000)) << root.log();
	ASSERT_TRUE(wait_count("errorCode [7].", 1, 30000)) << root.log();
	dump = settledDump(kPopup);
	EXPECT_NE(std::string::npos, dump.find("elm_popup")) << dump;
	EXPECT_NE(std::string::npos, dump.find("Unable to play. Check your connection.")) << dump;
}

/* ---- the real service ----------------------------------------------------- */

class WidgetService : public WidgetBase {};

TEST_F(WidgetService, LoggedOutServiceShowsTheLoginCard)
{
	enginetest::Backend backend;
	enginetest::write_provision(root);
	ASSERT_TRUE(enginetest::start_backend(root, &backend));
	pref_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
	start();
	ASSERT_TRUE(wait_count("TN_SVC_STATE_LOGIN_REQUIRED", 1, 60000)) << root.log();
	settle("w1");
	EXPECT_EQ("logged out", label("w1", "swallow,artist"));
	EXPECT_EQ(1, shown("w1", "tnw_login"));
}

TEST_F(WidgetService, PlayPressedOnTheWidgetPlaysOnTheService)
{
	enginetest::Backend backend;
	ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
	start();
	ASSERT_TRUE(wait_count("TN_SVC_STATE_AVAILABLE", 1, 60000)) << root.log();
	settle("w1");
	EXPECT_EQ("unknown", label("w1", "swallow,title")) << "ready, nothing chosen yet";

	/* Another client starts an album and pauses it: the face shows it. */
	tqc_client_init();
	ASSERT_TRUE(tntest::run_until([] { return tn_client_get_svc_state() == TN_SVC_STATE_AVAILABLE; }, 20000));
	const char *uri = "tunelox:album:demo";
	ASSERT_EQ(0, tn_client_local_play_request(uri, 0, 0, nullptr, uri, nullptr));
	ASSERT_TRUE(tntest::run_until([] { return tqc_client_is_active_playing(); }, 30000));
	tqc_client_request_playback_pause();
	ASSERT_TRUE(tntest::run_until([] { return !tqc_client_is_active_playing(); }, 15000));
	std::string title;
	ASSERT_TRUE(tntest::run_until(
		[&] {
			title = label("w1", "swallow,title");
			return !title.empty() && title != "unknown" && shown("w1", "Media Deck/KARN_Play_Icon.png") == 1;
		},
		15000))
		<< root.log();

	/* Play pressed on the widget: the service plays, the audio flows. */
	std::string wav = root.file("run/audio/com.tunelox.w-tunelox.server.wav");
	tap("w1", "tnw_play_pause");
	ASSERT_TRUE(tntest::run_until([] { return tqc_client_is_active_playing(); }, 15000)) << root.log();
	int playing = 0;
	EXPECT_EQ(0, preference_get_int(TQC_PREF_IS_PLAYING, &playing));
	EXPECT_EQ(1, playing);
	enginetest::expect_pcm_at_real_rate(wav);
	ASSERT_TRUE(tntest::run_until([&] { return shown("w1", "Media Deck/KARN_Pause_Icon.png") == 1; }, 15000));

	/* Hidden and shown again: the service runs on, the face is refreshed. */
	widget_ok({"pause", "w1"});
	EXPECT_TRUE(root.log_has("LABEL_SLIDING [0]"));
	EXPECT_FALSE(root.log_has("service not running"));
	widget_ok({"resume", "w1"});
	EXPECT_TRUE(root.log_has("LABEL_SLIDING [1]"));

	/* A second instance shows the same track; the first one pauses. */
	widget_ok({"create", "w2"});
	widget_ok({"resume", "w2"});
	ASSERT_TRUE(tntest::run_until([&] { return label("w2", "swallow,title") == title; }, 15000));
	EXPECT_EQ(1, shown("w2", "Media Deck/KARN_Pause_Icon.png"));
	widget_ok({"destroy", "w2"});
	tap("w1", "tnw_play_pause");
	ASSERT_TRUE(tntest::run_until([] { return !tqc_client_is_active_playing(); }, 15000)) << root.log();
	enginetest::expect_audio_stopped(wav);
	ASSERT_TRUE(tntest::run_until([&] { return shown("w1", "Media Deck/KARN_Play_Icon.png") == 1; }, 15000));

	widget_ok({"destroy", "w1"});
	EXPECT_NE(std::string::npos, widget({"list"}).out.find("\"instances\": []"));
	tqc_client_deinit();
}

/* A list another client plays: the first play of the session makes the
 * widget's skip buttons live (nothing but the service publishes that they
 * may), and each reaches the engine and brings the other track's title. */
TEST_F(WidgetService, SkipButtonsComeAliveWithTheFirstPlayAndSkipOnTheService)
{
	enginetest::Backend backend;
	ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
	start();
	ASSERT_TRUE(wait_count("TN_SVC_STATE_AVAILABLE", 1, 60000)) << root.log();
	tqc_client_init();
	ASSERT_TRUE(tntest::run_until([] { return tn_client_get_svc_state() == TN_SVC_STATE_AVAILABLE; }, 20000));
	const char *uri = "tunelox:album:demo";
	ASSERT_EQ(0, tn_client_local_play_request(uri, 0, 0, nullptr, uri, nullptr));
	ASSERT_TRUE(tntest::run_until([] { return tqc_client_is_active_playing(); }, 30000));
	auto live = [&](const char *button) {
		std::vector<JsonObject *> n = named("w1", button);
		return n.size() == 1 && !json_object_get_boolean_member(n[0], "disabled");
	};
	std::string first;
	ASSERT_TRUE(tntest::run_until(
		[&] {
			first = label("w1", "swallow,title");
			return !first.empty() && first != "unknown" && live("tnw_prev") && live("tnw_next");
		},
		15000))
		<< root.log();
	EXPECT_TRUE(root.log_has("can pre 1 can next 1"));

	std::string second;
	tap("w1", "tnw_next");
	ASSERT_TRUE(tntest::run_until([&] { return enginetest::engine_calls(root, "TnPlaybackSkipToNext") == 1; }, 15000))
		<< root.log();
	ASSERT_TRUE(tntest::run_until(
		[&] {
			second = label("w1", "swallow,title");
			return !second.empty() && second != first;
		},
		15000))
		<< root.log();
	tap("w1", "tnw_prev");
	ASSERT_TRUE(tntest::run_until([&] { return enginetest::engine_calls(root, "TnPlaybackSkipToPrev") == 1; }, 15000))
		<< root.log();
	EXPECT_TRUE(tntest::run_until([&] { return label("w1", "swallow,title") == first; }, 15000)) << root.log();
	tqc_client_request_playback_pause();
	tqc_client_deinit();
}

/* The preference folder without a free byte while the service logs in and
 * plays: the face reads what the folder held before. Room made and the
 * face shown again, as a person turns back to it, it shows the track that
 * plays. */
class WidgetFullPreferences : public WidgetService {
protected:
	tntest::SmallFs small_fs;
};

TEST_F(WidgetFullPreferences, AFaceShownAgainOnceThereIsRoomShowsWhatPlays)
{
	enginetest::Backend backend;
	ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
	pref_int(TQC_PREF_SERVICE_STATE, TN_SVC_STATE_NONE);
	pref_int(TQC_PREF_IS_PLAYING, 0);
	if (!tntest::fill_folder(&small_fs, root.file("pkg/com.tunelox.w-tunelox/pref")))
		return;
	start();
	ASSERT_TRUE(wait_count("## service state chnged [2] ##", 1, 60000)) << root.log();
	tqc_client_init();
	const char *uri = "tunelox:album:demo";
	ASSERT_EQ(0, tn_client_local_play_request(uri, 1, 0, nullptr, uri, nullptr));
	std::string wav = root.file("run/audio/com.tunelox.w-tunelox.server.wav");
	ASSERT_TRUE(tntest::run_until([&] { return enginetest::file_size(wav) > 44 + 44100; }, 30000)) << root.log();
	settle("w1");
	EXPECT_NE("Second Wind", label("w1", "swallow,title"));
	EXPECT_EQ(1, shown("w1", "Media Deck/KARN_Play_Icon.png")) << "nothing told it plays";

	ASSERT_TRUE(tntest::free_storage(&small_fs));
	widget_ok({"pause", "w1"});
	widget_ok({"resume", "w1"});
	EXPECT_TRUE(tntest::run_until(
		[&] {
			return label("w1", "swallow,title") == "Second Wind" &&
			       shown("w1", "Media Deck/KARN_Pause_Icon.png") == 1;
		},
		15000))
		<< root.log();
	tqc_client_request_playback_pause();
	tqc_client_deinit();
}

} // namespace
