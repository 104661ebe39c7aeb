/* The real main program w-tunelox (or a test program of the package) on
 * the buffer engine, with the real service and the demo backend, driven
 * from outside (hostctl ui) and read through its dump: AppTest starts
 * them for every screen test of the main program, ProgramBase adds the
 * login and settings tests' helpers. */
#ifndef APP_PROGRAM_FIXTURE_H
#define APP_PROGRAM_FIXTURE_H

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

#include "engine_test_support.h"
#include "hostctl_run.h"
#include "test_root.h"
#include "ui_client.h"
#include "ui_program_fixture.h"

namespace programtest {

const char *const kApp = "com.tunelox.w-tunelox";
const char *const kPackage = "com.tunelox.w-tunelox";
const char *const kTester = "com.tunelox.w-tunelox.test-client";

inline int count(const std::string &haystack, const std::string &needle)
{
	return tntest::count_of(haystack, needle);
}

inline int launch_app(const char *app_id)
{
	return tntest::launch(app_id, {});
}

/* A program of the package (the main program by default) in its own host
 * root. */
class AppTest : public tntest::UiProgramTest {
protected:
	explicit AppTest(const char *app = kApp) : UiProgramTest(app) {}

	/* A stored login against the demo backend's Web API, the premium
	 * check done: the service logs in when the program starts it, and
	 * ends at tear-down after the program. */
	void loginWithWebApi()
	{
		ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
		ASSERT_EQ(0, preference_set_int("not_yet_premium_checked", 1));
		alsoEnd.push_back(TQC_SERVICE_APP_ID);
	}

	enginetest::Backend backend;
};

/* The real program, driven from outside and read through its dump; the
 * service ends at tear-down after it. */
class ProgramBase : public AppTest {
protected:
	ProgramBase() { alsoEnd.push_back(TQC_SERVICE_APP_ID); }

	bool wait_log(const std::string &text, int n = 1, int timeout_ms = 30000)
	{
		return tntest::run_until([&] { return count(root.log(), text) >= n; }, timeout_ms);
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
	/* Whether a node's centre is on the screen, above 300, and within the
	 * area its scroller or list shows (its clip, when the dump gives one). */
	static bool centreShown(JsonObject *n)
	{
		int y = json_object_get_int_member(n, "y") + json_object_get_int_member(n, "h") / 2;
		if (y <= 0 || y >= 300)
			return false;
		std::vector<int> clip = tntest::rect_of(n, "clip");
		if (clip.size() != 4)
			return true;
		return y > clip[1] && y < clip[1] + clip[3];
	}
	/* Turns the bezel until find's node is on the screen (a long page or
	 * list scrolls to it). Each turn is sent from here and answered once
	 * the screen has settled: a long page takes a dozen turns, and a
	 * hostctl process and an idle request for each made such a test
	 * outlast its limit on a loaded machine. */
	JsonObject *reveal(const std::function<JsonObject *()> &find)
	{
		for (int i = 0; i < 30; i++) {
			JsonObject *n = find();
			if (n && centreShown(n))
				return n;
			tntest::UiReply r = tntest::ui_call(kApp, "rotary", {{"dir", "cw"}});
			if (!r.ok)
				return nullptr;
			if (!r.settled())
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
	tntest::Png screenshot(const std::string &name) { return UiProgramTest::screenshot(name + ".png"); }
};

/* Logged in (a stored login, the backend's Web API), the settings opened
 * as the watch's settings application opens them. */
class Settings : public ProgramBase {
protected:
	void SetUp() override
	{
		ProgramBase::SetUp();
		ASSERT_NO_FATAL_FAILURE(loginWithWebApi());
		offlineDir = root.file("pkg/com.tunelox.w-tunelox/data/offline");
		ASSERT_EQ(0, launch_app(kApp));
		ASSERT_TRUE(wait_log("TN_SVC_STATE_AVAILABLE", 1, 60000)) << root.log();
		settle();
		ASSERT_NO_FATAL_FAILURE(openSettings());
	}
	/* Opens the settings as the watch's settings application does. */
	void openSettings()
	{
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

	std::string offlineDir;
};

} // namespace programtest

#endif
