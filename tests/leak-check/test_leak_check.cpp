/* The sanitized build's leak check sees a leak of the programs' own code:
 * tn-leak-probe, run as a service and as a screen program, loses one
 * block from a callback of an Ecore timer, an Ecore job or a GLib idle,
 * and LeakSanitizer's verdict at its end names that block, its function
 * and the callback, and nothing else; the same runs without the loss end
 * with no report at all (the libraries' own leaks are suppressed). */
#include <gtest/gtest.h>

#include <sys/wait.h>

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

/* Runs the probe in the root and gives its exit status (-1: it hung). */
int run_probe(const tntest::TestRoot &root, const Probe &p)
{
	pid_t child = tntest::spawn(TN_LEAK_PROBE, {p.kind, p.source},
				    {"TN_APP_ID=tn.test.leak-probe", "ELM_ENGINE=buffer",
				     "ASAN_OPTIONS=print_suppressions=0:log_path=" + root.file("sanitizer")});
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
	int status = run_probe(root, p);
	std::string report = root.sanitizer_reports();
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
	EXPECT_EQ(0, run_probe(root, GetParam()));
	EXPECT_EQ("", root.sanitizer_reports());
}

INSTANTIATE_TEST_SUITE_P(Probes, NoLoss,
			 ::testing::Values(Probe{"service", "none", ""}, Probe{"ui", "none", ""}), case_name);

} // namespace
