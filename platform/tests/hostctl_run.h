/* Runs the hostctl program as a real process in the current host root and
 * collects its exit code and output. */
#ifndef TN_HOSTCTL_RUN_H
#define TN_HOSTCTL_RUN_H

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

/* Built before the fork: the child of a threaded process may only make
 * async-signal-safe calls, and a malloc there can wait forever for an
 * allocator lock another thread held at the fork. */
static inline std::vector<char *> hostctl_argv(const std::vector<std::string> &args)
{
	std::vector<char *> argv;
	argv.push_back(const_cast<char *>(HOSTCTL_PATH));
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	return argv;
}

static inline hostctl_result run_hostctl(const std::vector<std::string> &args)
{
	int out[2], err[2];
	hostctl_result r = {-1, "", ""};
	/* Close-on-exec: a process another thread starts meanwhile must not
	 * hold the write ends open, or the reads below never see the end. */
	if (pipe2(out, O_CLOEXEC) < 0 || pipe2(err, O_CLOEXEC) < 0)
		return r;
	std::vector<char *> argv = hostctl_argv(args);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(out[1], 1);
		dup2(err[1], 2);
		execv(HOSTCTL_PATH, argv.data());
		_exit(127);
	}
	close(out[1]);
	close(err[1]);
	struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
	std::string *dest[2] = {&r.out, &r.err};
	int open_fds = 2;
	while (open_fds > 0) {
		/* A hostctl that hangs fails the caller (code -1) instead of
		 * hanging it. */
		int ready = poll(fds, 2, 60000);
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready <= 0) {
			kill(pid, SIGKILL);
			r.err += "hostctl: no end of output within 60 s, killed\n";
			for (int i = 0; i < 2; i++)
				if (fds[i].fd >= 0)
					close(fds[i].fd);
			break;
		}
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
	pid_t done;
	while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
		;
	if (done == pid && WIFEXITED(status))
		r.code = WEXITSTATUS(status);
	return r;
}

/* hostctl with its output, and that of any program it starts (which keeps
 * it), going to the file at path; its exit code, or -1. */
static inline int run_hostctl_into(const std::vector<std::string> &args, const std::string &path)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
	if (fd < 0)
		return -1;
	std::vector<char *> argv = hostctl_argv(args);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(fd, 1);
		dup2(fd, 2);
		execv(HOSTCTL_PATH, argv.data());
		_exit(127);
	}
	close(fd);
	int status = 0;
	pid_t done;
	while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
		;
	return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif
