/* The framework inside a real user-interface program (uif-demo), started
 * by a launch request and driven from outside with hostctl, as a person's
 * keys and the platform would. */
#include <app_control.h>
#include <gtest/gtest.h>
#include <tnhost.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "hostctl_run.h"
#include "test_root.h"
#include "ui_client.h"

namespace {

const char *kDemo = "tn.test.uif-demo";
const char *kDemoPackage = "com.tunelox.w-tunelox";

class Demo : public ::testing::Test {
protected:
	void SetUp() override
	{
		/* No display needed, run by ctest or by hand. */
		setenv("ELM_ENGINE", "buffer", 0);
		tntest::install_package_resources(root.path(), kDemoPackage);
		/* The program's sanitizer reports land in the root, where the
		 * end of each test looks for them. */
		std::string reports = root.file("sanitizer");
		setenv("ASAN_OPTIONS", ("print_suppressions=0:log_path=" + reports).c_str(), 1);
		setenv("UBSAN_OPTIONS", ("log_path=" + reports).c_str(), 1);
	}

	/* The program ends cleanly: no sanitizer report, whatever the test
	 * did to it. */
	void TearDown() override
	{
		if (tnhost_app_pid(kDemo) > 0)
			tnhost_app_send_event(kDemo, "terminate");
		if (demoPid > 0) {
			EXPECT_TRUE(exited(demoPid)) << "the program did not end";
		}
		std::string found = reportsFound();
		EXPECT_EQ("", found) << found;
		unsetenv("ASAN_OPTIONS");
		unsetenv("UBSAN_OPTIONS");
	}

	/* Waits until pid is gone (or left as a zombie). */
	static bool exited(pid_t pid)
	{
		return tntest::run_until([pid] {
			std::string stat = tntest::read_file("/proc/" + std::to_string(pid) + "/stat");
			size_t close = stat.rfind(')');
			return stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
		}, 15000);
	}
	std::string reportsFound()
	{
		std::string out;
		DIR *d = opendir(root.path().c_str());
		while (struct dirent *e = d ? readdir(d) : nullptr)
			if (strncmp(e->d_name, "sanitizer", 9) == 0)
				out += tntest::read_file(root.file(e->d_name));
		if (d)
			closedir(d);
		return out;
	}
	/* Remembers the running program for the end-of-test check. */
	void notePid() { demoPid = tnhost_app_pid(kDemo); }
	pid_t demoPid = 0;

	/* A launch request from this test process (hostctl's own launch would
	 * hand the started program its output pipes). */
	void launch(const std::string &what = "")
	{
		app_control_h a;
		app_control_create(&a);
		app_control_set_app_id(a, kDemo);
		app_control_set_operation(a, APP_CONTROL_OPERATION_DEFAULT);
		if (!what.empty())
			app_control_add_extra_data(a, "do", what.c_str());
		int r = app_control_send_launch_request(a, nullptr, nullptr);
		app_control_destroy(a);
		ASSERT_EQ(APP_CONTROL_ERROR_NONE, r);
	}
	void hostctl(const std::vector<std::string> &args)
	{
		hostctl_result r = run_hostctl(args);
		ASSERT_EQ(0, r.code) << r.err;
	}

	/* Waits until the log holds every line, in this order. */
	bool waitInOrder(const std::vector<std::string> &lines, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return inOrder(lines); }, timeout_ms);
	}
	bool inOrder(const std::vector<std::string> &lines)
	{
		std::string log = root.log();
		size_t at = 0;
		for (const std::string &l : lines) {
			at = log.find("demo " + l, at);
			if (at == std::string::npos)
				return false;
			at += l.size();
		}
		return true;
	}
	int count(const std::string &line)
	{
		std::string log = root.log();
		int n = 0;
		for (size_t p = log.find("demo " + line); p != std::string::npos; p = log.find("demo " + line, p + 1))
			n++;
		return n;
	}

	tntest::TestRoot root{"tn.test.uif-driver"};
};

TEST_F(Demo, LifeCycleFromLaunchToTerminate)
{
	/* The program finds "ember" whatever it was started with. */
	setenv("ELM_PROD_THEME", "other", 1);
	launch();
	unsetenv("ELM_PROD_THEME");
	ASSERT_TRUE(waitInOrder({"app onCreate theme=ember", "main onCreate", "main onCreateView", "main onCreated",
				 "app onAppControl first=1 do=(none)", "app onResume"}))
		<< root.log();
	notePid();

	/* A later launch reaches the running program, not the first time. */
	launch("nothing");
	ASSERT_TRUE(waitInOrder({"app onAppControl first=1", "app onAppControl first=0 do=nothing"}));

	hostctl({"pause", kDemo});
	ASSERT_TRUE(waitInOrder({"app onPause menu=0", "event 12"}));
	hostctl({"resume", kDemo});
	ASSERT_TRUE(waitInOrder({"app onPause", "app onResume", "event 13"}));

	/* Terminate: the views still live in onTerminate, then go; the
	 * singletons end before the program leaves its main loop. */
	hostctl({"terminate", kDemo});
	ASSERT_TRUE(waitInOrder({"app onTerminate main=alive", "main onDestroy", "clock ended", "main returns 0"}))
		<< root.log();
	EXPECT_EQ(1, count("main onDestroy"));
	EXPECT_EQ(1, count("clock ended"));
}

TEST_F(Demo, PauseDeletesTheOpenMoreMenuBeforeOnPause)
{
	launch("menu");
	ASSERT_TRUE(waitInOrder({"app onAppControl first=1 do=menu", "menu open=1"})) << root.log();
	notePid();
	hostctl({"pause", kDemo});
	ASSERT_TRUE(waitInOrder({"menu open=1", "app onPause menu=0"})) << root.log();
	/* Again with none open: nothing to delete, nothing breaks. */
	hostctl({"resume", kDemo});
	hostctl({"pause", kDemo});
	ASSERT_TRUE(tntest::run_until([&] { return count("app onPause menu=0") == 2; }, 15000));
}

TEST_F(Demo, PopupsReplaceEachOtherAndAFailedOneIsDestroyed)
{
	launch("popup");
	ASSERT_TRUE(waitInOrder({"popup First created"})) << root.log();
	notePid();
	launch("popup2");
	ASSERT_TRUE(waitInOrder({"popup First created", "popup Second created", "popup First destroyed"}));
	launch("popup-fail");
	ASSERT_TRUE(waitInOrder({"failing popup refuses", "failing popup destroyed"}));
	EXPECT_EQ(0, count("popup Second destroyed"));
}

TEST_F(Demo, WindowCloseEndsViewsAndTheProgramCleanly)
{
	launch();
	ASSERT_TRUE(waitInOrder({"app onResume"})) << root.log();
	notePid();
	launch("close");
	/* The window and its views go at once; terminate later finds no
	 * window controller and touches nothing freed. */
	ASSERT_TRUE(waitInOrder({"window deleted", "main onDestroy", "app onTerminate main=gone", "clock ended",
				 "main returns 0"}))
		<< root.log();
	EXPECT_EQ(1, count("main onDestroy"));
}

} // namespace
