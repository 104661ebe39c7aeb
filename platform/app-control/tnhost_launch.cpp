/* tnhost-launch <program>: starts the program detached, in a session of its
 * own, with this process's environment. File descriptor 3 is the caller's
 * report pipe, carrying ints: the started program's pid once forked, an
 * exec or fork failure as its errno negated; a successful exec closes it.
 *
 * Programs launch through it so that a large, threaded caller never copies
 * its address space: the caller spawns this small program without a copy
 * and reaps it at once; the second fork, which leaves the program to init
 * rather than as the caller's zombie, happens here. */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

static const int report_fd = 3;

static void report(int err)
{
	ssize_t w = write(report_fd, &err, sizeof(err));
	(void)w;
}

int main(int argc, char **argv)
{
	if (argc != 2 || fcntl(report_fd, F_SETFD, FD_CLOEXEC) < 0)
		return 2;
	pid_t pid = fork();
	if (pid < 0) {
		report(-errno);
		return 1;
	}
	if (pid == 0) {
		setsid();
		execve(argv[1], argv + 1, environ);
		report(-errno);
		_exit(127);
	}
	/* The caller learns which process is starting as the app. */
	report(pid);
	return 0;
}
