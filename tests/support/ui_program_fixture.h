/* A fixture for tests that run one of the package's user-interface
 * programs as a real process on the buffer engine: a private host root
 * with the package's staged resources and shared tables, the test process
 * attached as a program of the package (so its launches come from the
 * package) or as the test's own driver, and helpers to launch, settle,
 * dump and screenshot the program. Tear-down ends the program, then the
 * programs the test added to alsoEnd (the service it started, say); the
 * root's end fails on any sanitizer report. */
#ifndef TN_UI_PROGRAM_FIXTURE_H
#define TN_UI_PROGRAM_FIXTURE_H

#include <app_common.h>
#include <app_control.h>
#include <app_preference.h>
#include <tnhost.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "test_root.h"
#include "ui_client.h"

namespace tntest {

typedef std::vector<std::pair<std::string, std::string>> Extras;

/* Sends a launch request for app_id from this process; reply may be null. */
inline int launch(const std::string &app_id, const Extras &extras)
{
	app_control_h a;
	app_control_create(&a);
	app_control_set_app_id(a, app_id.c_str());
	for (const auto &e : extras)
		app_control_add_extra_data(a, e.first.c_str(), e.second.c_str());
	int ret = app_control_send_launch_request(a, nullptr, nullptr);
	app_control_destroy(a);
	return ret;
}

/* The same, the started program's own output (stdout and stderr: the
 * toolkit's messages) going to the file at output. */
inline int launch_with_output(const std::string &app_id, const Extras &extras, const std::string &output)
{
	int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	if (fd < 0)
		return -1;
	fflush(stdout);
	fflush(stderr);
	int out = dup(1), err = dup(2);
	dup2(fd, 1);
	dup2(fd, 2);
	int ret = launch(app_id, extras);
	dup2(out, 1);
	dup2(err, 2);
	close(out);
	close(err);
	close(fd);
	return ret;
}

class UiProgramTest : public ::testing::Test {
protected:
	static constexpr const char *kPackage = "com.tunelox.w-tunelox";
	static constexpr const char *kTester = "com.tunelox.w-tunelox.test-client";

	/* attachAs: what this process runs as; the package's test client
	 * by default. */
	explicit UiProgramTest(const char *app, const char *attachAs = kTester) : app_(app), attachAs_(attachAs) {}

	void SetUp() override
	{
		setenv("ELM_ENGINE", "buffer", 1);
		setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
		install_package_resources(root.path(), kPackage);
		install_package_shared_resources(root.path(), kPackage);
		ASSERT_EQ(0, tnhost_app_attach(attachAs_.c_str()));
	}

	void TearDown() override
	{
		terminate();
		for (const std::string &other : alsoEnd)
			terminate(other);
	}

	/* Ends a program (the one under test by default) when it still runs
	 * and waits for its end. */
	void terminate() { terminate(app_); }
	void terminate(const std::string &app)
	{
		pid_t running = tnhost_app_pid(app.c_str());
		if (running <= 0)
			return;
		tnhost_app_send_event(app.c_str(), "terminate");
		EXPECT_TRUE(run_until([running] { return process_ended(running); }, 20000)) << app;
	}
	/* Registers the program as id of the package: a test program or a
	 * stand-in takes id's launches. */
	static void alias(const char *id, const char *as, const char *type)
	{
		tnhost_app_info_s info = {};
		ASSERT_EQ(0, tnhost_registry_lookup(as, &info));
		tnhost_registry_add(id, info.exec, type, kPackage, "1.0.0");
		tnhost_app_info_clear(&info);
	}

	/* Launches the program (starting it) and waits for a settled screen. */
	void start(const Extras &extras = {})
	{
		int created = count("APP_CREATE_END");
		ASSERT_EQ(0, output.empty() ? launch(app_, extras) : launch_with_output(app_, extras, output));
		ASSERT_TRUE(wait_count("APP_CREATE_END", created + 1, 30000)) << root.log();
		ASSERT_TRUE(run_until([&] { return tnhost_app_pid(app_.c_str()) > 0; }, 10000));
		pid = tnhost_app_pid(app_.c_str());
		settle();
	}
	/* A settled screen; a fixture whose program may not settle while it
	 * shows a screen says so here. */
	virtual void settle()
	{
		UiReply r = ui_call(app_, "idle");
		ASSERT_TRUE(r.ok) << (r.call_result < 0 ? "no answer: " + std::string(strerror(-r.call_result)) : r.json)
				  << "\n" << root.log() << root.sanitizer_reports();
	}
	int count(const std::string &text) const { return count_of(root.log(), text); }
	static int count(const std::string &haystack, const std::string &needle) { return count_of(haystack, needle); }
	bool wait_count(const std::string &text, int n, int timeout_ms = 15000) const
	{
		return run_until([&] { return count(text) >= n; }, timeout_ms);
	}
	/* Waits for the program's process to end. */
	bool wait_end(int timeout_ms = 15000) const
	{
		pid_t p = pid;
		return p > 0 && run_until([p] { return process_ended(p); }, timeout_ms);
	}

	/* The dump's tree; the reply is kept alive by the fixture. */
	JsonObject *tree()
	{
		dumped = ui_call(app_, "dump");
		JsonObject *o = dumped.object();
		return o && json_object_has_member(o, "tree") ? json_object_get_object_member(o, "tree") : nullptr;
	}
	/* The first node of the tree of that type, or null. */
	JsonObject *node(const std::string &type)
	{
		JsonObject *t = tree();
		if (!t)
			return nullptr;
		std::vector<JsonObject *> found = ui_find_type(t, type);
		return found.empty() ? nullptr : found.front();
	}
	/* Whether a visible node of the tree shows text. */
	bool shows_text(const std::string &text)
	{
		JsonObject *t = tree();
		return t && !ui_find(t, [&](JsonObject *n) {
				     return json_object_get_boolean_member(n, "visible") &&
					    ui_text(n, "").find(text) != std::string::npos;
			     }).empty();
	}
	/* The language the program last gave its texts, as a dump says it. */
	static std::string language_of(const UiReply &dump)
	{
		JsonObject *o = dump.object();
		return o && json_object_has_member(o, "language") ? json_object_get_string_member(o, "language")
								  : "(no dump) " + dump.json;
	}
	/* A page file left in the list cache's download folder: its path. */
	static std::string cached_list_file()
	{
		char *cache = app_get_cache_path();
		std::string dir = std::string(cache ? cache : "") + "Downloads/iap/";
		free(cache);
		g_mkdir_with_parents(dir.c_str(), 0755);
		std::string path = dir + "tunelox:playlist:pl01.json";
		EXPECT_TRUE(g_file_set_contents(path.c_str(), "{}", -1, NULL)) << path;
		return path;
	}
	static bool exists(const std::string &path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }
	/* The last locale the programs stored, or "". */
	static std::string stored_locale()
	{
		char *value = NULL;
		std::string out = preference_get_string("lastLocale", &value) == 0 && value ? value : "";
		free(value);
		return out;
	}
	/* The round display as a person sees it; square: the whole frame,
	 * the corners outside the circle too. */
	Png screenshot(const std::string &name = "shot.png", bool square = false)
	{
		std::string path = root.file(name);
		UiReply r = ui_call(app_, "screenshot", {{"path", path}, {"square", square}});
		EXPECT_TRUE(r.ok) << r.json;
		Png png;
		EXPECT_TRUE(png.load(path));
		/* Kept beyond the root for a person to look at. */
		if (const char *shots = getenv("TN_TEST_SHOTS"))
			g_spawn_command_line_sync(("cp " + path + " " + shots).c_str(), nullptr, nullptr, nullptr, nullptr);
		return png;
	}

	/* Whether the screen keeps changing within rect [x, y, w, h], as it
	 * does where a spinner turns: a screenshot within timeout_ms differs
	 * there from the first. */
	bool keeps_changing(const std::vector<int> &rect, int timeout_ms = 5000)
	{
		Png first = screenshot("changing.png");
		return run_until([&] { return !screenshot("changing.png").same_area(first, rect); }, timeout_ms);
	}

	TestRoot root;
	/* When set, start() sends the program's own output to this file. */
	std::string output;
	UiReply dumped;
	pid_t pid = 0;
	/* Ended at tear-down after the program, in order. */
	std::vector<std::string> alsoEnd;

private:
	std::string app_;
	std::string attachAs_;
};

} // namespace tntest

#endif
