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
#include "program_fixture.h"
#include "test_root.h"
#include "ui_client.h"

namespace shelltest {

using programtest::kApp;
using programtest::kPackage;
using programtest::kTester;

typedef tntest::Extras Extras;

/* A colour of our theme, for pixel probes. */
struct Rgb {
	int r, g, b;
};

inline int launch_app(const char *app_id, const Extras &extras)
{
	return tntest::launch(app_id, extras);
}

using programtest::count;

inline bool gone(pid_t pid)
{
	return tntest::process_ended(pid);
}

/* Whatever the test did, the program ends cleanly, without a sanitizer
 * report. start() reaches the program (starting it) and waits for a
 * settled screen. */
class ShellBase : public programtest::AppTest {
protected:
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
	void settle() override
	{
		if (shown("TnInitcontroler") > 0)
			return;
		tntest::UiReply r = tntest::ui_call(kApp, "idle");
		ASSERT_TRUE(r.ok) << r.json;
	}
	void hostctl(const std::vector<std::string> &args)
	{
		hostctl_result r = run_hostctl(args);
		ASSERT_EQ(0, r.code) << r.err;
	}

	/* Visible nodes named name, in a fresh dump or in the tree t. */
	int shown(const std::string &name)
	{
		JsonObject *t = tree();
		return t ? shown_in(t, name) : -1;
	}
	static int shown_in(JsonObject *t, const std::string &name)
	{
		return (int)tntest::ui_find(t, [&](JsonObject *n) {
			       return json_object_has_member(n, "name") && !json_node_is_null(json_object_get_member(n, "name")) &&
				      name == json_object_get_string_member(n, "name") &&
				      json_object_get_boolean_member(n, "visible");
		       }).size();
	}
	/* Whether any node shows text, in a fresh dump or in the tree t. */
	bool shows_text(const std::string &text)
	{
		JsonObject *t = tree();
		return t && shows_text_in(t, text);
	}
	static bool shows_text_in(JsonObject *t, const std::string &text)
	{
		return !tntest::ui_find(t, [&](JsonObject *n) {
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
};

} // namespace shelltest

#endif
