/* dlog over one shared log file per host root. */
#include "dlog.h"

#include <tnhost.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <string>

// Builds each log record as one line, appends it to the log file of the current host root, and
// passes it on to stderr and a hook where these are set. dlog_print only wraps dlog_vprint, which
// formats before taking the mutex. Under the mutex it fetches the descriptor, reopened if the root
// changed, and the hook. Writing and calling the hook come after the unlock, so a hook that takes
// the mutex again does not deadlock.
static pthread_mutex_t dlog_lock = PTHREAD_MUTEX_INITIALIZER;
static int dlog_fd = -1;
// The root dlog_fd was opened for; another root makes the next record reopen the file.
static std::string *dlog_fd_root;
static tnhost_log_hook dlog_hook;
static void *dlog_hook_data;
// -1 until the first record reads the environment; later changes to the variable have no effect.
static int dlog_stderr = -1;

// Indexed by log_priority: DLOG_ERROR is 6 and gives 'E'.
static const char dlog_letters[] = "??VDIWEFS";

/* Opens (or reopens, after a root change) the log file; lock held. */
static int _dlog_fd_locked(void)
{
	const char *root = tnhost_root();
	if (dlog_fd >= 0 && dlog_fd_root && *dlog_fd_root == root)
		return dlog_fd;
	if (dlog_fd >= 0)
		close(dlog_fd);
	dlog_fd = -1;
	std::string dir = std::string(root) + "/log";
	if (tnhost_mkdirs(dir.c_str(), 0755) < 0)
		return -1;
	// With O_APPEND each write lands at the current end, so processes sharing the file do not
	// overwrite each other.
	dlog_fd = open((dir + "/dlog.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
	if (!dlog_fd_root)
		dlog_fd_root = new std::string();
	*dlog_fd_root = root;
	return dlog_fd;
}

/* "YYYY-MM-DDTHH:MM:SS.mmm" of tv into out (32 bytes); its length. The
 * part up to the seconds is made again only when the second changes: a
 * program writes its lines in bursts. */
static size_t _dlog_stamp(const struct timeval &tv, char *out)
{
	// One cache per thread, so no lock is needed here.
	static thread_local time_t cached_sec = (time_t)-1;
	static thread_local char cached[24];
	static thread_local size_t cached_len;
	if (tv.tv_sec != cached_sec) {
		struct tm tm;
		localtime_r(&tv.tv_sec, &tm);
		cached_len = strftime(cached, sizeof(cached), "%Y-%m-%dT%H:%M:%S", &tm);
		cached_sec = tv.tv_sec;
	}
	memcpy(out, cached, cached_len);
	// 7045 microseconds are 7 ms, written as "007"; with the 19 characters before it the stamp is
	// 23 long.
	long ms = (long)(tv.tv_usec / 1000);
	out[cached_len] = '.';
	out[cached_len + 1] = (char)('0' + ms / 100);
	out[cached_len + 2] = (char)('0' + ms / 10 % 10);
	out[cached_len + 3] = (char)('0' + ms % 10);
	out[cached_len + 4] = '\0';
	return cached_len + 4;
}

void tnhost_dlog_set_hook(tnhost_log_hook hook, void *data)
{
	// Both change under the mutex, so no record pairs a new hook with old data.
	pthread_mutex_lock(&dlog_lock);
	dlog_hook = hook;
	dlog_hook_data = data;
	pthread_mutex_unlock(&dlog_lock);
}

int dlog_vprint(log_priority prio, const char *tag, const char *fmt, va_list ap)
{
	// Lets only VERBOSE to FATAL through, which also keeps the index into dlog_letters in range.
	if (!tag || !fmt || prio <= DLOG_DEFAULT || prio >= DLOG_SILENT)
		return DLOG_ERROR_INVALID_PARAMETER;

	char *msg = NULL;
	if (vasprintf(&msg, fmt, ap) < 0)
		return -ENOMEM;

	struct timeval tv;
	gettimeofday(&tv, NULL);
	char stamp[32];
	size_t n = _dlog_stamp(tv, stamp);

	char pid[24];
	size_t pid_len = (size_t)(std::to_chars(pid, pid + sizeof(pid), (long)getpid()).ptr - pid);
	size_t tag_len = strlen(tag), msg_len = strlen(msg);
	std::string line;
	// The fixed characters come to 7, so the appends fit without a second allocation.
	line.reserve(n + pid_len + tag_len + msg_len + 8);
	line.append(stamp, n);
	line += ' ';
	line.append(pid, pid_len);
	line += ' ';
	line += dlog_letters[prio];
	line += ' ';
	line.append(tag, tag_len);
	line += ": ";
	size_t msg_at = line.size();
	line.append(msg, msg_len);
	/* One record is one line: an embedded newline would forge another. */
	for (size_t i = msg_at; i < line.size(); i++)
		if (line[i] == '\n' || line[i] == '\r')
			line[i] = ' ';
	line += '\n';

	pthread_mutex_lock(&dlog_lock);
	if (dlog_stderr < 0) {
		const char *env = getenv("TN_HOST_LOG_STDERR");
		dlog_stderr = env && strcmp(env, "1") == 0;
	}
	int fd = _dlog_fd_locked();
	tnhost_log_hook hook = dlog_hook;
	void *hook_data = dlog_hook_data;
	pthread_mutex_unlock(&dlog_lock);

	ssize_t w = -1;
	if (fd >= 0)
		w = write(fd, line.data(), line.size());
	if (dlog_stderr == 1) {
		ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
		(void)ignored;
	}
	// The hook gets the message as formatted, newlines included, and only for the length of the
	// call.
	if (hook)
		hook(prio, tag, msg, hook_data);
	free(msg);
	return w < 0 ? -errno : (int)w;
}

int dlog_print(log_priority prio, const char *tag, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int r = dlog_vprint(prio, tag, fmt, ap);
	va_end(ap);
	return r;
}
