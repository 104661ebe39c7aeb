/* Runs the hostctl program as a real process in the current host root and
 * collects its exit code and output. */
#ifndef TN_HOSTCTL_RUN_H
#define TN_HOSTCTL_RUN_H

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#ifndef HOSTCTL_PATH
#error "HOSTCTL_PATH names the hostctl program"
#endif

struct hostctl_result {
	int code; /* exit code, or -1 when it did not exit normally */
	std::string out;
	std::string err;
};

static inline hostctl_result run_hostctl(const std::vector<std::string> &args)
{
	int out[2], err[2];
	hostctl_result r = {-1, "", ""};
	if (pipe(out) < 0 || pipe(err) < 0)
		return r;
	pid_t pid = fork();
	if (pid == 0) {
		dup2(out[1], 1);
		dup2(err[1], 2);
		close(out[0]);
		close(err[0]);
		std::vector<char *> argv;
		argv.push_back(const_cast<char *>(HOSTCTL_PATH));
		for (const std::string &a : args)
			argv.push_back(const_cast<char *>(a.c_str()));
		argv.push_back(nullptr);
		execv(HOSTCTL_PATH, argv.data());
		_exit(127);
	}
	close(out[1]);
	close(err[1]);
	struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
	std::string *dest[2] = {&r.out, &r.err};
	int open_fds = 2;
	while (open_fds > 0 && poll(fds, 2, -1) > 0) {
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || !fds[i].revents)
				continue;
			char buf[4096];
			ssize_t n = read(fds[i].fd, buf, sizeof(buf));
			if (n > 0) {
				dest[i]->append(buf, (size_t)n);
			} else {
				close(fds[i].fd);
				fds[i].fd = -1;
				open_fds--;
			}
		}
	}
	int status = 0;
	if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
		r.code = WEXITSTATUS(status);
	return r;
}

#endif
