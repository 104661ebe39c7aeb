/* Cold starts of user-interface programs, for the start-up benchmarks: a
 * program started until its control socket answers "idle" (its first
 * settled frame), and the bare Elementary baseline that opens the same
 * 360x360 window and says when its first frame has settled. Each start
 * gives three figures from the exec on: the first frame that changed
 * pixels, the last one before the screen settled (the screen as it then
 * stays: "screen complete"), and the settled answer, which comes the
 * host's quiet time after it. Beside them, the instructions of a few
 * starts under valgrind to the first frame and the screen complete. */
#ifndef TN_BENCH_START_H
#define TN_BENCH_START_H

#include <bundle_internal.h>
#include <ctl_server.h>
#include <tnhost.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace tnbench {

inline double now_s(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* A command line: the program, then its arguments. */
typedef std::vector<std::string> Argv;

/* Starts argv with its stdout on a pipe (*out_fd) and stdin closed. */
inline pid_t spawn_piped(const Argv &argv, int *out_fd)
{
	int p[2];
	*out_fd = -1;
	if (argv.empty() || pipe(p) < 0)
		return -1;
	/* Built before the fork: no malloc in the child of a threaded process. */
	std::vector<char *> args;
	for (const std::string &a : argv)
		args.push_back(const_cast<char *>(a.c_str()));
	args.push_back(NULL);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(p[1], STDOUT_FILENO);
		close(p[0]);
		close(p[1]);
		execv(args[0], args.data());
		_exit(127);
	}
	close(p[1]);
	*out_fd = p[0];
	return pid;
}

inline pid_t spawn_piped(const char *exec, int *out_fd)
{
	return spawn_piped(Argv{exec}, out_fd);
}

/* One cold start, in seconds from the exec: its first frame that changed
 * pixels, its last such frame before the screen settled (the screen as it
 * stays), and the settled answer (that frame plus the quiet time). -1 in
 * each when it failed. */
struct Start {
	double first = -1, last = -1, settled = -1;
};

/* The bare Elementary program's start to its first settled frame; a
 * failed start when it does not say so within timeout_s. */
inline Start bare_elm_once(const Argv &argv, double timeout_s = 20.0)
{
	int fd = -1;
	double t0 = now_s();
	pid_t pid = spawn_piped(argv, &fd);
	Start s;
	char line[128] = "";
	struct pollfd pf = {fd, POLLIN, 0};
	ssize_t n = poll(&pf, 1, (int)(timeout_s * 1000)) == 1 ? read(fd, line, sizeof(line) - 1) : -1;
	double at = now_s();
	double first = 0, last = 0;
	if (n > 0 && (line[n] = 0, sscanf(line, "R %lf %lf", &first, &last) == 2) && first > 0) {
		s.settled = at - t0;
		s.first = first - t0;
		s.last = last - t0;
	}
	kill(pid, SIGKILL);
	waitpid(pid, NULL, 0);
	close(fd);
	return s;
}

inline Start bare_elm_once(const char *exec)
{
	return bare_elm_once(Argv{exec});
}

/* A double field of a control-socket answer; 0 when it has none. */
inline double reply_double(const std::string &reply, const char *key)
{
	double v = 0;
	msgpack_unpacked up;
	msgpack_unpacked_init(&up);
	if (msgpack_unpack_next(&up, reply.data(), reply.size(), NULL) == MSGPACK_UNPACK_SUCCESS &&
	    up.data.type == MSGPACK_OBJECT_MAP)
		for (uint32_t i = 0; i < up.data.via.map.size; i++) {
			const msgpack_object_kv &kv = up.data.via.map.ptr[i];
			if (kv.key.type == MSGPACK_OBJECT_STR && kv.key.via.str.size == strlen(key) &&
			    memcmp(kv.key.via.str.ptr, key, kv.key.via.str.size) == 0 &&
			    (kv.val.type == MSGPACK_OBJECT_FLOAT64 || kv.val.type == MSGPACK_OBJECT_FLOAT32))
				v = kv.val.via.f64;
		}
	msgpack_unpacked_destroy(&up);
	return v;
}

/* Asks app_id's control socket for "idle" until it answers, for a start
 * made at t0; a failed start when ended() says the program has gone or
 * after timeout_s. */
template <typename EndedFn>
Start ui_settled(const char *app_id, double t0, double timeout_s, EndedFn ended)
{
	std::string ctl = tnhost_app_ctl_path(app_id);
	std::string idle = _tnhost_msgpack_build([](msgpack_packer *pk) {
		msgpack_pack_map(pk, 1);
		msgpack_pack_str_with_body(pk, "ui", 2);
		msgpack_pack_str_with_body(pk, "idle", 4);
	});
	Start s;
	while (now_s() - t0 < timeout_s) {
		std::string reply;
		if (tnhost_ctl_call(ctl.c_str(), idle, &reply, 20000) == 0 && reply.find("\xa2ok\xc3") != std::string::npos) {
			s.settled = now_s() - t0;
			s.first = reply_double(reply, "first_frame_at") - t0;
			s.last = reply_double(reply, "last_frame_at") - t0;
			return s;
		}
		if (ended()) {
			fprintf(stderr, "%s ended before its first frame\n", app_id);
			return Start();
		}
		usleep(500);
	}
	return s;
}

/* Starts argv as app_id (TN_APP_ID must name it) until its control socket
 * answers "idle", then ends it: with SIGKILL when kill_it, else with the
 * terminate event. Its pid in *started when given. */
inline Start ui_once(const Argv &argv, const char *app_id, double timeout_s = 20.0, bool kill_it = false,
		     pid_t *started = nullptr)
{
	int fd = -1;
	double t0 = now_s();
	pid_t pid = spawn_piped(argv, &fd);
	if (started)
		*started = pid;
	bool gone = false;
	Start s = ui_settled(app_id, t0, timeout_s, [&] { return gone = waitpid(pid, NULL, WNOHANG) == pid; });
	if (!gone) {
		if (kill_it)
			kill(pid, SIGKILL);
		else
			tnhost_app_send_event(app_id, "terminate");
		waitpid(pid, NULL, 0);
	}
	close(fd);
	return s;
}

inline Start ui_once(const char *exec, const char *app_id, double timeout_s = 20.0)
{
	return ui_once(Argv{exec}, app_id, timeout_s);
}

inline double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? -1 : v[v.size() / 2];
}

/* Alternating cold starts of a program and of the bare window, after one
 * of each not counted (file caches); prints the medians of the three
 * figures and their ratios on one line under name. false when a start of
 * the program failed. */
template <typename StartFn>
bool cold_starts(const char *name, const char *bare_exec, int runs, StartFn start)
{
	std::vector<Start> bare, prog;
	bare_elm_once(bare_exec);
	start();
	bool all = true;
	for (int i = 0; i < runs; i++) {
		bare.push_back(bare_elm_once(bare_exec));
		prog.push_back(start());
		all = all && prog.back().settled > 0;
	}
	auto med = [](const std::vector<Start> &v, double Start::*f) {
		std::vector<double> x;
		for (const Start &s : v)
			x.push_back(s.*f);
		return median(x);
	};
	printf("%s (median of %d):", name, runs);
	const struct {
		const char *what;
		double Start::*f;
	} figures[] = {{"first frame", &Start::first}, {"screen complete", &Start::last}, {"settled", &Start::settled}};
	for (size_t i = 0; i < sizeof(figures) / sizeof(figures[0]); i++) {
		double p = med(prog, figures[i].f), b = med(bare, figures[i].f);
		printf("%s %s %.1f ms against %.1f ms, %.2fx", i ? ";" : "", figures[i].what, p * 1000, b * 1000,
		       b > 0 ? p / b : 0.0);
	}
	printf("\n");
	return all;
}

/* ---- instructions -------------------------------------------------------- */

/* Instructions of one start up to its frames, in millions, as valgrind's
 * callgrind counts them over all threads: a wall time moves with the
 * machine's load, the instructions repeat. Callgrind dumps its count at
 * each entry of the program's frame mark, a function entered once for each
 * frame that changed pixels, and of the host layer's delivery of the
 * launch request. The first frame is the first one drawn after that
 * delivery (the first frame that can show what the launch asked for: a
 * frame drawn before it shows the program's base layout alone, and
 * whether one is depends on the order of the first loop iteration's
 * timers), or the first one for a program without a launch; the screen
 * complete is the last frame before the screen settled. -1 in each when the
 * start failed. */
struct Instr {
	double first = -1, last = -1;
};

/* The host layer's frame mark, for the programs on it, and the bare
 * window's; callgrind's patterns (the names carry their parameters). */
const char *const kUiFrameMark = "_ui_frame_changed*";
const char *const kBareFrameMark = "_bare_frame_changed*";
const char *const kLaunchMark = "_appcore_deliver_launch*";

/* Under valgrind a start takes seconds; one that has not settled in this
 * long failed. */
const double kCallgrindTimeoutS = 300.0;

/* valgrind's path on PATH, "" when it is not installed or the benchmark's
 * TN_BENCH_INSTRUCTIONS is 0. */
inline std::string valgrind_path(void)
{
	const char *want = getenv("TN_BENCH_INSTRUCTIONS");
	const char *path = getenv("PATH");
	if ((want && strcmp(want, "0") == 0) || !path)
		return "";
	std::string dirs = path;
	for (size_t at = 0; at <= dirs.size();) {
		size_t end = dirs.find(':', at);
		if (end == std::string::npos)
			end = dirs.size();
		std::string exec = dirs.substr(at, end - at) + "/valgrind";
		if (end > at && access(exec.c_str(), X_OK) == 0)
			return exec;
		at = end + 1;
	}
	return "";
}

/* What the dumps in dir count, in the order they were taken (a dump at
 * the program's end is none of them). */
inline Instr callgrind_read(const std::string &dir)
{
	const std::string trigger = "desc: Trigger: --dump-before=";
	std::vector<std::pair<bool, double>> frames; /* after the launch, the count to it */
	bool launched = false, any_launch = false;
	double sum = 0;
	for (int i = 1;; i++) {
		std::ifstream in(dir + "/cg.out." + std::to_string(i));
		std::string mark;
		double ir = -1;
		for (std::string line; std::getline(in, line);) {
			if (line.rfind(trigger, 0) == 0)
				mark = line.substr(trigger.size());
			else if (line.rfind("summary:", 0) == 0)
				ir = atof(line.c_str() + 8);
		}
		if (mark.empty() || ir < 0)
			break;
		sum += ir;
		if (mark.rfind("_appcore_deliver_launch", 0) == 0)
			launched = any_launch = true;
		else
			frames.push_back({launched, sum / 1e6});
	}
	Instr r;
	for (const auto &f : frames)
		if (r.first < 0 && (f.first || !any_launch))
			r.first = f.second;
	if (!frames.empty())
		r.last = frames.back().second;
	return r;
}

/* Removes a folder of the benchmark's (a host root, callgrind's dumps). */
inline void remove_tree(const std::string &dir)
{
	if (dir.empty())
		return;
	pid_t pid = fork();
	if (pid == 0) {
		execlp("rm", "rm", "-rf", dir.c_str(), (char *)NULL);
		_exit(127);
	}
	if (pid > 0)
		waitpid(pid, NULL, 0);
}

/* One start under callgrind: run(prefix) starts the program with the
 * command line prefix before its own, to its settled screen (true) or
 * not, and ends it with SIGKILL, so that no dump at its end follows. */
template <typename RunFn>
Instr callgrind_once(const std::string &valgrind, const char *mark, RunFn run)
{
	char tmpl[] = "/tmp/tn-bench-cg-XXXXXX";
	if (!mkdtemp(tmpl))
		return Instr();
	/* The slow program's complaints (Evas timing out on its render thread
	 * under load) are not the benchmark's output. */
	Argv prefix = {"/bin/sh",
		       "-c",
		       "exec \"$0\" \"$@\" 2>/dev/null",
		       valgrind,
		       "--tool=callgrind",
		       "-q",
		       std::string("--callgrind-out-file=") + tmpl + "/cg.out",
		       std::string("--dump-before=") + mark,
		       std::string("--dump-before=") + kLaunchMark};
	Instr r = run(prefix) ? callgrind_read(tmpl) : Instr();
	remove_tree(tmpl);
	return r;
}

/* Starts under callgrind per figure: what a start does before its first
 * frame can depend on the order of its first loop iteration's work, so
 * the figure is the least count of a few (TN_BENCH_INSTRUCTION_STARTS). */
inline int instruction_starts(void)
{
	const char *n = getenv("TN_BENCH_INSTRUCTION_STARTS");
	return n && atoi(n) > 0 ? atoi(n) : 3;
}

/* The least and the greatest of each figure over starts. */
struct InstrRange {
	Instr low, high;
	void add(const Instr &i)
	{
		for (double Instr::*f : {&Instr::first, &Instr::last}) {
			if (i.*f < 0)
				continue;
			if (low.*f < 0 || i.*f < low.*f)
				low.*f = i.*f;
			if (i.*f > high.*f)
				high.*f = i.*f;
		}
	}
};

/* The instructions of a few starts of a program and of the bare window,
 * printed under name on a line of their own: to the first frame, and with
 * complete to the screen complete too; the ratio of the least counts, with
 * the range of each. run(prefix) starts the program under the prefix until
 * it settled (see callgrind_once). */
template <typename RunFn>
void start_instructions(const char *name, const char *bare_exec, bool complete, RunFn run)
{
	std::string vg = valgrind_path();
	if (vg.empty()) {
		printf("%s: no instructions (valgrind not found, or TN_BENCH_INSTRUCTIONS=0)\n", name);
		return;
	}
	int n = instruction_starts();
	InstrRange bare, prog;
	for (int i = 0; i < n; i++) {
		bare.add(callgrind_once(vg, kBareFrameMark, [&](Argv a) {
			a.push_back(bare_exec);
			return bare_elm_once(a, kCallgrindTimeoutS).settled > 0;
		}));
		prog.add(callgrind_once(vg, kUiFrameMark, run));
	}
	printf("%s instructions (callgrind, least of %d starts):", name, n);
	const struct {
		const char *what;
		double Instr::*f;
	} figures[] = {{"first frame", &Instr::first}, {"screen complete", &Instr::last}};
	for (size_t i = 0; i < (complete ? 2 : 1); i++) {
		double p = prog.low.*figures[i].f, b = bare.low.*figures[i].f;
		printf("%s %s %.1f million (to %.1f) against %.1f million (to %.1f), %.2fx", i ? ";" : "",
		       figures[i].what, p, prog.high.*figures[i].f, b, bare.high.*figures[i].f, b > 0 ? p / b : 0.0);
	}
	printf("\n");
}

/* start_instructions for a program the benchmark starts itself: exec as
 * app_id (TN_APP_ID must name it). */
inline void ui_instructions(const char *name, const char *bare_exec, const char *exec, const char *app_id,
			    bool complete)
{
	start_instructions(name, bare_exec, complete, [&](Argv a) {
		a.push_back(exec);
		return ui_once(a, app_id, kCallgrindTimeoutS, true).settled > 0;
	});
}

/* A fresh host root for the package's programs: made under /tmp, named in
 * TN_HOST_ROOT, with the build's manifest installed by hostctl (programs
 * registered, resources copied) and the buffer engine chosen. The root's
 * path, "" when it could not be made. */
inline std::string package_root(const char *hostctl, const char *manifest)
{
	char tmpl[] = "/tmp/tn-bench-XXXXXX";
	if (!mkdtemp(tmpl))
		return "";
	setenv("TN_HOST_ROOT", tmpl, 1);
	setenv("ELM_ENGINE", "buffer", 1);
	setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
	pid_t pid = fork();
	if (pid == 0) {
		/* It lists what it registered: not the benchmark's output. */
		FILE *null = freopen("/dev/null", "w", stdout);
		(void)null;
		execl(hostctl, hostctl, "install", manifest, (char *)NULL);
		_exit(127);
	}
	int status = 0;
	if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		fprintf(stderr, "%s install %s failed\n", hostctl, manifest);
		return "";
	}
	return tmpl;
}

/* Ends app_id when it runs (a program a benchmarked one launched, such as
 * the service) and waits up to 10 s for it to go. */
inline void end_app(const char *app_id)
{
	if (!tnhost_app_is_running(app_id))
		return;
	tnhost_app_send_event(app_id, "terminate");
	double t0 = now_s();
	while (tnhost_app_is_running(app_id) && now_s() - t0 < 10)
		usleep(1000);
}

/* Removes a root package_root made. */
inline void remove_root(const std::string &root)
{
	remove_tree(root);
}

} // namespace tnbench

#endif
