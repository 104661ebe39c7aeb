/* Built into every GoogleTest program. The descriptors a test program
 * inherits (ctest's log, a death test's status pipe) are not handed on to
 * the programs it starts: EFL starts its efreetd daemon from the first
 * program that needs it, the daemon keeps what it inherited for minutes,
 * and a death test's parent waits until its status pipe closes. */
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>

namespace {

__attribute__((constructor)) void tntest_keep_inherited_descriptors(void)
{
	DIR *d = opendir("/proc/self/fd");
	if (!d)
		return;
	int own = dirfd(d);
	while (struct dirent *e = readdir(d)) {
		if (e->d_name[0] < '0' || e->d_name[0] > '9')
			continue;
		int fd = atoi(e->d_name);
		if (fd < 3 || fd == own)
			continue;
		int flags = fcntl(fd, F_GETFD);
		if (flags >= 0)
			fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
	}
	closedir(d);
}

} // namespace
