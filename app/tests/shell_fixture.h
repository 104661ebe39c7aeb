/* The fixture of the main program's screen tests: w-tunelox started as a
 * real program on the buffer engine in a fresh host root with the
 * package's staged resources, reached through launch requests, hostctl and
 * the UI control socket (dump, screenshots, idle), and ended cleanly
 * without a sanitizer report. */
#ifndef TN_SHELL_FIXTURE_H
#define TN_SHELL_FIXTURE_H

#include <app_control.h>
#include <app_preference.h>
#include <tnhost.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "hostctl_run.h"
#include "test_root.h"
#include "ui_client.h"

namespace shelltest {

const char *const kApp = "com.tunelox.w-tunelox";
const char *const kPackage = "com.tunelox.w-tunelox";
const char *const kTester = "com.tunelox.w-tunelox.test-client";

typedef std::vector<std::pair<std::string, std::string>> Extras;

/* A colour of our theme, for pixel probes. */
struct Rgb {
	int r, g, b;
};

inline int launch_app(const char *app_id, const Extras &extras)
{
	app_control_h a;
	app_control_create(&a);
	app_control_set_app_id(a, app_id);
	for (const auto &e : extras)
		app_control_add_extra_data(a, e.first.c_str(), e.second.c_str());
	int ret = app_control_send_launch_request(a, nullptr, nullptr);
	app_control_destroy(a);
	return ret;
}

inline int count(const std::string &haystack, const std::string &needle)
{
	int n = 0;
	for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
		n++;
	return n;
}

inline bool gone(pid_t pid)
{
	return tntest::process_ended(pid);
}

class ShellBase : public ::testing::Test {
protected:
	void SetUp() override
	{
		setenv("ELM_ENGINE", "buffer", 1);
		setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
		tntest::install_package_resources(root.path(), kPackage);
		/* The shared resources: the theme's colour and font tables. */
		tntest::install_package_shared_resources(root.path(), kPackage);
		setenv("ASAN_OPTIONS", ("print_suppressions=0:log_path=" + root.file("sanitizer")).c_str(), 1);
		setenv("UBSAN_OPTIONS", ("log_path=" + root.file("sanitizer")).c_str(), 1);
		ASSERT_EQ(0, tnhost_app_attach(kTester));
	}
	/* Whatever the test did, the program ends cleanly, without a
	 * sanitizer report. */
	void TearDown() override
	{
		terminate();
		EXPECT_EQ("", root.sanitizer_reports());
		unsetenv("ASAN_OPTIONS");
		unsetenv("UBSAN_OPTIONS");
	}

	void terminate()
	{
		pid_t pid = tnhost_app_pid(kApp);
		if (pid <= 0)
			return;
		tnhost_app_send_event(kApp, "terminate");
		EXPECT_TRUE(tntest::run_until([pid] { return gone(pid); }, 20000));
	}

	/* Starts the program (or reaches it) and waits for a settled screen. */
	void start(const Extras &extras = {})
	{
		int created = count(root.log(), "APP_CREATE_END");
		ASSERT_EQ(0, launch_app(kApp, extras));
		ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "APP_CREATE_END") > created; }, 30000))
			<< root.log();
		settle();
	}
	/* A later launch request, handled once the program logs done. */
	void relaunch(const Extras &extras, const std::string &until)
	{
		int before = count(root.log(), until);
		ASSERT_EQ(0, launch_app(kApp, extras));
		ASSERT_TRUE(wait_count(until, before + 1)) << root.log();
		settle();
	}
	/* A settled screen. The loading screen's spinner never rests: while
	 * it shows, the dump that found it (which brings the screen up to
	 * date) is as far as the screen gets. */
	void settle()
	{
		if (shown("TnInitcontroler") > 0)
			return;
		tntest::UiReply r = tntest::ui_call(kApp, "idle");
		ASSERT_TRUE(r.ok) << r.json;
	}
	bool wait_count(const std::string &text, int n, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return count(root.log(), text) >= n; }, timeout_ms);
	}
	void hostctl(const std::vector<std::string> &args)
	{
		hostctl_result r = run_hostctl(args);
		ASSERT_EQ(0, r.code) << r.err;
	}

	/* The dump's tree; reply kept alive by the fixture. */
	JsonObject *tree()
	{
		dumped = tntest::ui_call(kApp, "dump");
		JsonObject *o = dumped.object();
		return o && json_object_has_member(o, "tree") ? json_object_get_object_member(o, "tree") : nullptr;
	}
	/* Visible nodes named name. */
	int shown(const std::string &name)
	{
		JsonObject *t = tree();
		if (!t)
			return -1;
		return (int)tntest::ui_find(t, [&](JsonObject *n) {
			       return json_object_has_member(n, "name") && !json_node_is_null(json_object_get_member(n, "name")) &&
				      name == json_object_get_string_member(n, "name") &&
				      json_object_get_boolean_member(n, "visible");
		       }).size();
	}
	/* Whether any node of the tree shows text. */
	bool shows_text(const std::string &text)
	{
		JsonObject *t = tree();
		return t && !tntest::ui_find(t, [&](JsonObject *n) {
				     return tntest::ui_text(n, "").find(text) != std::string::npos;
			     }).empty();
	}
	/* The screens of a naviframe, bottom first: the content's (0) or the
	 * now-playing panel's (1). */
	std::vector<std::string> naviframe_views(size_t which = 0)
	{
		std::vector<std::string> views;
		JsonObject *t = tree();
		if (!t)
			return {"(no dump)"};
		std::vector<JsonObject *> naviframes = tntest::ui_find_type(t, "elm_naviframe");
		if (which < naviframes.size()) {
			JsonObject *nf = naviframes[which];
			JsonArray *items = json_object_get_array_member(nf, "items");
			for (guint i = 0; items && i < json_array_get_length(items); i++) {
				JsonObject *item = json_array_get_object_element(items, i);
				JsonNode *view = json_object_get_member(item, "view");
				views.push_back(view && !json_node_is_null(view) ? json_node_get_string(view) : "");
			}
		}
		return views;
	}
	/* As the round display shows it, or the whole square frame (for a
	 * probe near a corner). */
	tntest::Png screenshot(bool square = false)
	{
		std::string path = root.file("shot.png");
		tntest::UiReply r = tntest::ui_call(kApp, "screenshot", {{"path", path}, {"square", square}});
		EXPECT_TRUE(r.ok) << r.json;
		tntest::Png png;
		EXPECT_TRUE(png.load(path));
		return png;
	}
	static bool near(const tntest::Png &png, int x, int y, Rgb c) { return png.near(x, y, c.r, c.g, c.b); }

	static void pref_int(const char *key, int value) { ASSERT_EQ(0, preference_set_int(key, value)); }
	static void pref_str(const char *key, const char *value) { ASSERT_EQ(0, preference_set_string(key, value)); }

	tntest::TestRoot root;
	tntest::UiReply dumped;
};

} // namespace shelltest

#endif
