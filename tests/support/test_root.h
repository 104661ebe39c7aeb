/* A private host root per test: a temporary folder set as TN_HOST_ROOT,
 * with the build's programs and test peers registered in its app registry.
 * The programs started under it write their sanitizer reports into it: its
 * destructor stops every program still running in it, waiting for each to
 * end, fails the running test with every report they left, and removes
 * it. */
#ifndef TN_TEST_ROOT_H
#define TN_TEST_ROOT_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tntest {

class TestRoot {
public:
	/* attach_as: when set, this test process becomes that app (pid lock,
	 * control socket), as a program of the system would be. */
	explicit TestRoot(const char *attach_as = nullptr);
	~TestRoot();
	TestRoot(const TestRoot &) = delete;
	TestRoot &operator=(const TestRoot &) = delete;

	const std::string &path() const { return root_; }
	std::string file(const std::string &rel) const { return root_ + "/" + rel; }

	/* The whole log so far, and its lines that contain text. */
	std::string log() const;
	bool log_has(const std::string &text) const;
	/* Runs the main loop until the log contains text. */
	bool wait_log(const std::string &text, int timeout_ms = 5000) const;

	/* Lines of a JSON-lines record under run/ ("launches.jsonl"). */
	std::vector<std::string> records(const std::string &rel) const;

	/* Every sanitizer report the programs started under the root wrote
	 * so far, joined; empty when there is none. */
	std::string sanitizer_reports() const;
	/* The same, taken away: a test that makes a report on purpose takes
	 * it, and its end fails on none but those that came after. */
	std::string take_sanitizer_reports();

private:
	std::string root_;
	/* ASAN_OPTIONS and UBSAN_OPTIONS as they were before the root, put
	 * back at its end (unset when they were). */
	std::vector<std::pair<bool, std::string>> saved_options_;
};

/* Runs the main loop until pred() is true or timeout_ms passes. */
bool run_until(const std::function<bool()> &pred, int timeout_ms = 5000);

/* Runs the main loop for ms milliseconds. */
void run_for(int ms);

/* Starts a program directly (not through a launch), with env additions
 * "KEY=VALUE". Returns its pid. */
int spawn(const std::string &exec, const std::vector<std::string> &args,
	  const std::vector<std::string> &env = {});

/* True when process pid has ended (gone, or a zombie not reaped yet). */
bool process_ended(int pid);

/* Waits up to timeout_ms for pid, a child of this process, to end and
 * reaps it, giving its wait status; not through the main loop, whose child
 * handling could reap it first. A child that outlasts the wait is killed:
 * false then (and when pid is no child to wait for). */
bool wait_child(int pid, int *status, int timeout_ms);

/* Ends every process but this one whose environment holds assignment
 * ("NAME=value"): asked with SIGTERM and given 10 s, then killed. */
void end_env_processes(const std::string &assignment);

/* Sends SIGCONT to a process the test stopped, when it goes out of scope:
 * a test that fails while the process is stopped leaves it running on, so
 * the root's end can stop it. */
struct Continued {
	int pid;
	explicit Continued(int stopped) : pid(stopped) {}
	~Continued();
	Continued(const Continued &) = delete;
	Continued &operator=(const Continued &) = delete;
};

/* Reads a whole file; empty when missing. */
std::string read_file(const std::string &path);

/* How often needle comes in haystack (a log, a dump). */
inline int count_of(const std::string &haystack, const std::string &needle)
{
	int n = 0;
	for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
		n++;
	return n;
}

} // namespace tntest

#endif
