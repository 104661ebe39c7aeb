/* What the benchmarks read of a running process from /proc, and the bare
 * Ecore program they measure it against. */
#ifndef TN_BENCH_PROC_H
#define TN_BENCH_PROC_H

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace tnbench {

/* A field of a /proc file ("VmRSS:", "Private_Dirty:"), in its unit; 0 when missing. */
inline long proc_field(pid_t pid, const char *file, const char *field)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
	std::string line;
	while (std::getline(in, line))
		if (line.rfind(field, 0) == 0)
			return atol(line.c_str() + strlen(field));
	return 0;
}

/* Private dirty memory, KiB: what the process itself wrote and holds. */
inline long private_dirty_kib(pid_t pid)
{
	return proc_field(pid, "smaps_rollup", "Private_Dirty:");
}

/* Every thread's context switches so far: each is a wake-up of a
 * sleeping thread, or a preemption. */
inline long context_switches(pid_t pid)
{
	std::string dir = "/proc/" + std::to_string(pid) + "/task";
	DIR *d = opendir(dir.c_str());
	if (!d)
		return 0;
	long total = 0;
	while (struct dirent *e = readdir(d)) {
		if (e->d_name[0] == '.')
			continue;
		std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + e->d_name + "/status");
		std::string line;
		while (std::getline(in, line))
			if (line.find("ctxt_switches:") != std::string::npos)
				total += atol(line.c_str() + line.find(':') + 1);
	}
	closedir(d);
	return total;
}

/* Whether a thread of pid is named comm (GDBus's worker is "gdbus"). */
inline bool has_thread(pid_t pid, const char *comm)
{
	std::string dir = "/proc/" + std::to_string(pid) + "/task";
	DIR *d = opendir(dir.c_str());
	bool found = false;
	while (struct dirent *e = d ? readdir(d) : NULL) {
		std::ifstream in(dir + "/" + e->d_name + "/comm");
		std::string name;
		found = found || (e->d_name[0] != '.' && std::getline(in, name) && name == comm);
	}
	if (d)
		closedir(d);
	return found;
}

/* Starts the bare Ecore program and waits for its "up" byte; its pid, and
 * the seconds it took in *took when given. */
inline pid_t start_bare(const char *exec, double *took = nullptr)
{
	int fds[2];
	if (pipe(fds) != 0)
		return -1;
	struct timespec t0, t1;
	clock_gettime(CLOCK_MONOTONIC, &t0);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(fds[1], STDOUT_FILENO);
		execl(exec, exec, (char *)NULL);
		_exit(127);
	}
	close(fds[1]);
	char c;
	if (read(fds[0], &c, 1) != 1)
		c = 0;
	clock_gettime(CLOCK_MONOTONIC, &t1);
	close(fds[0]);
	if (took)
		*took = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
	return pid;
}

inline void stop(pid_t pid)
{
	if (pid <= 0)
		return;
	kill(pid, SIGTERM);
	waitpid(pid, NULL, 0);
}

/* Wake-ups per second of a and b over the same seconds, b being the baseline. */
inline void wakeups_per_s(pid_t a, pid_t b, double seconds, double *a_per_s, double *b_per_s)
{
	long a0 = context_switches(a), b0 = context_switches(b);
	usleep((useconds_t)(seconds * 1e6));
	*a_per_s = (context_switches(a) - a0) / seconds;
	*b_per_s = (context_switches(b) - b0) / seconds;
}

/* The wake-up ratio: a's rate over the baseline's, the baseline counted
 * as at least one a second (a bare idle program wakes close to never). */
inline double wakeup_ratio(double a_per_s, double b_per_s)
{
	return a_per_s / (b_per_s > 1.0 ? b_per_s : 1.0);
}

} // namespace tnbench

#endif
