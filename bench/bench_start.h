/* Cold starts of user-interface programs, for the start-up benchmarks: a
 * program started until its control socket answers "idle" (its first
 * settled frame), and the bare Elementary baseline that opens the same
 * 360x360 window and says when its first frame has settled. */
#ifndef TN_BENCH_START_H
#define TN_BENCH_START_H

#include <bundle_internal.h>
#include <ctl_server.h>
#include <tnhost.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tnbench {

inline double now_s(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* Starts exec with its stdout on a pipe (*out_fd) and stdin closed. */
inline pid_t spawn_piped(const char *exec, int *out_fd)
{
	int p[2];
	*out_fd = -1;
	if (pipe(p) < 0)
		return -1;
	pid_t pid = fork();
	if (pid == 0) {
		dup2(p[1], STDOUT_FILENO);
		close(p[0]);
		close(p[1]);
		execl(exec, exec, (char *)NULL);
		_exit(127);
	}
	close(p[1]);
	*out_fd = p[0];
	return pid;
}

/* The bare Elementary program's start to its first settled frame, s; -1
 * when it does not say so within 20 s. */
inline double bare_elm_once(const char *exec)
{
	int fd = -1;
	double t0 = now_s();
	pid_t pid = spawn_piped(exec, &fd);
	char c;
	struct pollfd pf = {fd, POLLIN, 0};
	double t = poll(&pf, 1, 20000) == 1 && read(fd, &c, 1) == 1 ? now_s() - t0 : -1;
	kill(pid, SIGKILL);
	waitpid(pid, NULL, 0);
	close(fd);
	return t;
}

/* Starts exec as app_id (TN_APP_ID must name it) until its control socket
 * answers "idle", s; then ends it. -1 when it ends first or takes over
 * timeout_s. */
inline double ui_once(const char *exec, const char *app_id, double timeout_s = 20.0)
{
	std::string ctl = tnhost_app_ctl_path(app_id);
	std::string idle = _tnhost_msgpack_build([](msgpack_packer *pk) {
		msgpack_pack_map(pk, 1);
		msgpack_pack_str_with_body(pk, "ui", 2);
		msgpack_pack_str_with_body(pk, "idle", 4);
	});
	int fd = -1;
	double t0 = now_s();
	pid_t pid = spawn_piped(exec, &fd);
	double t = -1;
	while (now_s() - t0 < timeout_s) {
		std::string reply;
		if (tnhost_ctl_call(ctl.c_str(), idle, &reply, 20000) == 0 && reply.find("\xa2ok\xc3") != std::string::npos) {
			t = now_s() - t0;
			break;
		}
		if (waitpid(pid, NULL, WNOHANG) == pid) {
			fprintf(stderr, "the UI program ended before its first frame\n");
			close(fd);
			return -1;
		}
		usleep(500);
	}
	tnhost_app_send_event(app_id, "terminate");
	waitpid(pid, NULL, 0);
	close(fd);
	return t;
}

inline double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace tnbench

#endif
