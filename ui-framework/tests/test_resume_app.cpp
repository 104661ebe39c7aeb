/* Contents::Utils::resumeApp through the host's app manager: a running
 * program (uif-demo) is brought back from a pause; an app that does not run
 * falls back to showing this process's main window. */
#include "Utils.h"

#include <Elementary.h>
#include <app_control.h>
#include <gtest/gtest.h>
#include <tnhost.h>

#include <stdlib.h>

#include <string>

#include "log_capture.h"
#include "test_root.h"
#include "ui_client.h"

using Contents::Utils;

namespace {

// The tests judge a resume by its traces: lifecycle lines that the demo program leaves in the
// root's log, or this process's captured log and the visibility of its window. SetUp installs the
// package resources before the launch, and TearDown ends a demo that is still running, so the next
// test starts without it.
const char *kDemo = "tn.test.uif-demo";

class ResumeApp : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The final 0 keeps an engine already chosen in the environment.
		setenv("ELM_ENGINE", "buffer", 0);
		tntest::install_package_resources(root.path(), "com.tunelox.w-tunelox");
	}
	void TearDown() override
	{
		pid_t pid = tnhost_app_pid(kDemo);
		if (pid > 0) {
			tnhost_app_send_event(kDemo, "terminate");
			EXPECT_TRUE(tntest::run_until([] { return tnhost_app_pid(kDemo) <= 0; }, 15000));
		}
	}
	int count(const std::string &line)
	{
		std::string text = root.log();
		int n = 0;
		// Matches are substrings, and the search goes on one character after the last hit.
		for (size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1))
			n++;
		return n;
	}

	tntest::TestRoot root{"tn.test.resume"};
	LogCapture log;
};

TEST_F(ResumeApp, BringsARunningProgramBackFromItsPause)
{
	app_control_h a;
	app_control_create(&a);
	app_control_set_app_id(a, kDemo);
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, app_control_send_launch_request(a, nullptr, nullptr));
	app_control_destroy(a);
	// The launch itself gives the first onResume, so the resume under test has to show up as the
	// second.
	ASSERT_TRUE(tntest::run_until([&] { return count("demo app onResume") == 1; }, 15000)) << root.log();
	ASSERT_EQ(0, tnhost_app_send_event(kDemo, "pause"));
	ASSERT_TRUE(tntest::run_until([&] { return count("demo app onPause") == 1; }, 15000));

	EXPECT_TRUE(Utils::resumeApp(kDemo));
	EXPECT_TRUE(tntest::run_until([&] { return count("demo app onResume") == 2; }, 15000)) << root.log();
	EXPECT_FALSE(log.has("failed.. try to resume main window"));
}

TEST_F(ResumeApp, WithoutTheAppTheMainWindowComesUp)
{
	elm_init(0, nullptr);
	Evas_Object *win = elm_win_add(nullptr, "main", ELM_WIN_BASIC);
	Utils::setMainWindow(win);
	evas_object_hide(win);
	EXPECT_TRUE(Utils::resumeApp("tn.test.not-running"));
	EXPECT_TRUE(log.has("failed.. try to resume main window"));
	EXPECT_TRUE(evas_object_visible_get(win));

	/* Without an id: this process's own (the root attached it). */
	log.clear();
	evas_object_hide(win);
	EXPECT_TRUE(Utils::resumeApp(nullptr));
	EXPECT_TRUE(log.has("current id = tn.test.resume"));
	// Unregistered before the deletion, so Utils is not left holding a window that is gone.
	Utils::setMainWindow(nullptr);
	evas_object_del(win);
	elm_shutdown();
}

} // namespace
