/* The test support's own run as root of a user namespace: a run that
 * hangs is a failure, and nothing it started outlives it. */
#include "small_fs.h"
#include "test_root.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

const char *const kHelperPidFile = "TN_TEST_HELPER_PID_FILE";

/* A program the run starts detached, as the host layer starts apps: a
 * session of its own, so the run's end leaves it running. */
void start_detached_helper(const char *pid_file)
{
	pid_t pid = fork();
	if (pid == 0) {
		setsid();
		execl("/bin/sleep", "sleep", "600", (char *)NULL);
		_exit(127);
	}
	FILE *f = fopen(pid_file, "w");
	if (f) {
		fprintf(f, "%d\n", (int)pid);
		fclose(f);
	}
}

} // namespace

TEST(UserNamespaceRun, ARunThatHangsFailsAndEndsWhatItStarted)
{
	if (getenv("TN_TEST_USERNS_RERUN")) {
		/* The run: it starts its helper and never ends by itself. */
		start_detached_helper(getenv(kHelperPidFile));
		for (;;)
			pause();
	}
	if (!tntest::user_namespace_allowed())
		GTEST_SKIP() << "no user namespace can be made here";
	char dir[] = "/tmp/tn-userns-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(dir));
	std::string pid_file = std::string(dir) + "/helper.pid";
	setenv(kHelperPidFile, pid_file.c_str(), 1);
	int status = tntest::rerun_in_user_namespace(3000);
	unsetenv(kHelperPidFile);
	EXPECT_EQ(128 + SIGKILL, status) << "a run that hangs is a failure, not a missing user namespace";
	int helper = atoi(tntest::read_file(pid_file).c_str());
	unlink(pid_file.c_str());
	rmdir(dir);
	ASSERT_GT(helper, 0) << "the run started no helper";
	bool ended = false;
	for (int waited = 0; !ended && waited < 10000; waited += 20) {
		ended = tntest::process_ended(helper);
		if (!ended)
			usleep(20000);
	}
	EXPECT_TRUE(ended) << "the program the run started (pid " << helper << ") outlived it";
	if (!ended)
		kill(helper, SIGKILL);
}
