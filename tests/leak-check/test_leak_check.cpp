/* The sanitized build's leak check sees a leak of the programs' own code:
 * tn-leak-probe, run as a service and as a screen program, loses one
 * block from a callback of an Ecore timer, an Ecore job or a GLib idle,
 * and LeakSanitizer's verdict at its end names that block, its function
 * and the callback, and nothing else; the same runs without the loss end
 * with no report at all (the libraries' own leaks are suppressed). A
 * program launched under a test's host root that leaves a report (a leak,
 * an undefined behaviour) fails that test, whether it ended by itself or
 * at the root's end. */
#include <app_control.h>
#include <tnhost.h>

#include <glib.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>
#include <ostream>
#include <string>

#include "test_root.h"

namespace {

struct Probe {
	const char *kind;     /* service or ui */
	const char *source;   /* the main-loop source, or none */
	const char *callback; /* the probe's function it calls */
};

/* Named in the test's name, the same in every run. */
void PrintTo(const Probe &p, std::ostream *os)
{
	*os << p.kind << " " << p.source;
}

std::string case_name(const ::testing::TestParamInfo<Probe> &info)
{
	std::string name = std::string(info.param.kind) + "_" + info.param.source;
	for (char &c : name)
		if (c == '-')
			c = '_';
	return name;
}

/* Runs the probe in the test's root and gives its exit status (-1: it
 * hung). */
int run_probe(const Probe &p)
{
	pid_t child = tntest::spawn(TN_LEAK_PROBE, {p.kind, p.source},
				    {"TN_APP_ID=tn.test.leak-probe", "ELM_ENGINE=buffer"});
	if (child <= 0)
		return -1;
	int status = 0;
	if (!tntest::wait_child(child, &status, 120000))
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* The report's entry for the probe's block: from its line to the blank
 * line that ends its stack. */
std::string block_entry(const std::string &report)
{
	size_t at = report.find("Direct leak of 4242 byte(s) in 1 object(s)");
	if (at == std::string::npos)
		return "";
	size_t end = report.find("\n\n", at);
	return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class LostBlock : public ::testing::TestWithParam<Probe> {};

TEST_P(LostBlock, IsReportedWithItsFunctionAndCallback)
{
	tntest::TestRoot root;
	const Probe &p = GetParam();
	int status = run_probe(p);
	/* Made on purpose: taken, so the root's end does not fail on it. */
	std::string report = root.take_sanitizer_reports();
	EXPECT_NE(-1, status) << "the probe did not end";
	EXPECT_NE(0, status) << "a leak found fails the program";
	EXPECT_NE(std::string::npos, report.find("ERROR: LeakSanitizer: detected memory leaks")) << report;
	std::string entry = block_entry(report);
	ASSERT_NE("", entry) << report;
	EXPECT_NE(std::string::npos, entry.find(" in _probe_leak ")) << entry;
	EXPECT_NE(std::string::npos, entry.find(std::string(" in ") + p.callback + " ")) << entry;
	/* The stack goes on through the libraries to the program's main loop. */
	EXPECT_NE(std::string::npos, entry.find(" in ecore_main_loop_begin ")) << entry;
	EXPECT_NE(std::string::npos, report.find("SUMMARY: AddressSanitizer: 4242 byte(s) leaked in 1 allocation(s)."))
		<< "the probe's block is the only leak reported\n"
		<< report;
}

INSTANTIATE_TEST_SUITE_P(Probes, LostBlock,
			 ::testing::Values(Probe{"service", "ecore-timer", "_probe_timer_cb"},
					   Probe{"service", "ecore-job", "_probe_job_cb"},
					   Probe{"service", "glib-idle", "_probe_idle_cb"},
					   Probe{"ui", "ecore-timer", "_probe_timer_cb"},
					   Probe{"ui", "ecore-job", "_probe_job_cb"},
					   Probe{"ui", "glib-idle", "_probe_idle_cb"}),
			 case_name);

class NoLoss : public ::testing::TestWithParam<Probe> {};

TEST_P(NoLoss, EndsWithoutAReport)
{
	tntest::TestRoot root;
	EXPECT_EQ(0, run_probe(GetParam()));
	EXPECT_EQ("", root.sanitizer_reports());
}

INSTANTIATE_TEST_SUITE_P(Probes, NoLoss,
			 ::testing::Values(Probe{"service", "none", ""}, Probe{"ui", "none", ""}), case_name);

/* The probe as an app of the root, started by a launch request as the
 * system's programs are (a wrapper gives it its arguments). */
void launch_probe(const tntest::TestRoot &root, const std::string &args)
{
	std::string wrapper = root.file("leak-probe.sh");
	std::string script = "#!/bin/sh\nexec " TN_LEAK_PROBE " " + args + "\n";
	ASSERT_TRUE(g_file_set_contents(wrapper.c_str(), script.c_str(), -1, NULL));
	ASSERT_EQ(0, chmod(wrapper.c_str(), 0755));
	ASSERT_EQ(0, tnhost_registry_add("tn.test.leak-probe", wrapper.c_str(), "service", "tn.test", "1.0.0"));
	app_control_h a;
	app_control_create(&a);
	app_control_set_app_id(a, "tn.test.leak-probe");
	int r = app_control_send_launch_request(a, nullptr, nullptr);
	app_control_destroy(a);
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, r);
}

struct Launched {
	const char *name;
	const char *args;
	/* Logged once the probe made its fault. */
	const char *logged;
	/* Whether the test waits for the probe to stop before its end. */
	bool ends_itself;
	/* The report's line for the fault, and the function it names. */
	const char *reported;
	const char *function;
};

void PrintTo(const Launched &l, std::ostream *os)
{
	*os << l.args;
}

class LaunchedProgram : public ::testing::TestWithParam<Launched> {};

/* The root's end fails the test once, with the probe's report: the
 * program's report file and the fault with its function. */
TEST_P(LaunchedProgram, ReportFailsTheTest)
{
	const Launched &l = GetParam();
	std::unique_ptr<tntest::TestRoot> root(new tntest::TestRoot);
	ASSERT_NO_FATAL_FAILURE(launch_probe(*root, l.args));
	ASSERT_TRUE(root->wait_log(l.logged, 60000)) << root->log();
	if (l.ends_itself) {
		ASSERT_TRUE(tntest::run_until([] { return !tnhost_app_is_running("tn.test.leak-probe"); }, 60000));
	}
	::testing::TestPartResultArray failures;
	{
		::testing::ScopedFakeTestPartResultReporter reporter(
			::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
		root.reset();
	}
	ASSERT_EQ(1, failures.size()) << "the root's end found no report";
	std::string failure = failures.GetTestPartResult(0).message();
	EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed()) << failure;
	EXPECT_NE(std::string::npos, failure.find("sanitizer report (report.tn-leak-probe.")) << failure;
	size_t at = failure.find(l.reported);
	ASSERT_NE(std::string::npos, at) << failure;
	EXPECT_NE(std::string::npos, failure.find(std::string(" in ") + l.function + " ", at)) << failure;
}

INSTANTIATE_TEST_SUITE_P(
	Probes, LaunchedProgram,
	::testing::Values(Launched{"EndsByItself", "service ecore-timer", "block lost", true,
				   "Direct leak of 4242 byte(s) in 1 object(s)", "_probe_leak"},
			  Launched{"StoppedAtTheEnd", "service ecore-timer stays", "block lost", false,
				   "Direct leak of 4242 byte(s) in 1 object(s)", "_probe_leak"},
			  Launched{"UndefinedBehaviour", "service overflow", "overflowing", true,
				   "runtime error: signed integer overflow", "_probe_overflow"}),
			 [](const ::testing::TestParamInfo<Launched> &info) { return std::string(info.param.name); });

} // namespace
