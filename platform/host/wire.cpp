#include "wire_server.h"

#include "tnhost.h"

#include <dlog.h>

#include <Ecore.h>
#include <errno.h>
#include <glib.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#define TAG "TNHOST"
#define WIRE_CONN_TIMEOUT 5.0
#define WIRE_SEND_TIMEOUT_MS 5000
/* Bytes that may wait for one receiver on a kept connection. */
#define WIRE_KEPT_WAITING_MAX (1024u * 1024u)
/* How long an ending program goes on writing what waits. */
#define WIRE_EXIT_FLUSH_MS 2000
/* How often a connection whose listener had no room is tried again. */
#define WIRE_CONNECT_STEP_MS 20
#define WIRE_CONNECT_RETRY_S (WIRE_CONNECT_STEP_MS / 1000.0)
/* How often the count of refused frames is told while refusals go on. */
#define WIRE_REFUSED_TELL_US (10 * G_USEC_PER_SEC)

static int _tnhost_wire_addr(const char *path, struct sockaddr_un *addr)
{
	memset(addr, 0, sizeof(*addr));
	addr->sun_family = AF_UNIX;
	if (strlen(path) >= sizeof(addr->sun_path))
		return -ENAMETOOLONG;
	strcpy(addr->sun_path, path);
	return 0;
}

int tnhost_wire_connect(const char *sock_path, int send_timeout_ms)
{
	struct sockaddr_un addr;
	int ret = sock_path ? _tnhost_wire_addr(sock_path, &addr) : -EINVAL;
	if (ret < 0)
		return ret;
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -errno;
	if (send_timeout_ms > 0) {
		struct timeval tv = {send_timeout_ms / 1000, (send_timeout_ms % 1000) * 1000};
		setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
	}
	if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) < 0) {
		ret = -errno;
		close(fd);
		return ret;
	}
	return fd;
}

int tnhost_wire_listen(const char *sock_path, const char *what)
{
	struct sockaddr_un addr;
	if (!sock_path || _tnhost_wire_addr(sock_path, &addr) < 0) {
		dlog_print(DLOG_ERROR, TAG, "%s: bad socket path", what ? what : "socket");
		return -EINVAL;
	}
	gchar *dir = g_path_get_dirname(sock_path);
	tnhost_mkdirs(dir, 0755);
	g_free(dir);
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -errno;
	/* A socket file left by a dead owner is replaced. */
	unlink(sock_path);
	if (bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) < 0 || listen(fd, SOMAXCONN) < 0) {
		int err = -errno;
		dlog_print(DLOG_ERROR, TAG, "%s: cannot listen on %s: %s", what ? what : "socket", sock_path,
			   strerror(-err));
		close(fd);
		return err;
	}
	return fd;
}

/* Sends what the socket takes of len bytes without waiting past what the
 * socket itself waits (a blocking one's send time-out; never, with
 * dontwait): 0 with *sent set (less than len when there was no more room),
 * or -errno. */
static int _tnhost_wire_send_some(int fd, const char *p, size_t len, size_t *sent, bool dontwait)
{
	*sent = 0;
	while (*sent < len) {
		ssize_t w = send(fd, p + *sent, len - *sent, MSG_NOSIGNAL | (dontwait ? MSG_DONTWAIT : 0));
		if (w < 0 && errno == EINTR)
			continue;
		if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			return 0;
		if (w < 0)
			return -errno;
		*sent += (size_t)w;
	}
	return 0;
}

int tnhost_wire_write_all(int fd, const void *data, size_t len, int timeout_ms)
{
	const char *p = static_cast<const char *>(data);
	for (;;) {
		size_t sent = 0;
		int r = _tnhost_wire_send_some(fd, p, len, &sent, false);
		if (r < 0)
			return r;
		p += sent;
		len -= sent;
		if (len == 0)
			return 0;
		if (timeout_ms <= 0)
			return -EAGAIN;
		struct pollfd pf = {fd, POLLOUT, 0};
		r = poll(&pf, 1, timeout_ms);
		if (r < 0 && errno != EINTR)
			return -errno;
		if (r == 0)
			return -ETIMEDOUT;
	}
}

int tnhost_wire_read_available(int fd, std::string *buf, size_t max)
{
	char chunk[65536];
	for (;;) {
		if (buf->size() > max)
			return 2;
		ssize_t r = read(fd, chunk, sizeof(chunk));
		if (r < 0 && errno == EINTR)
			continue;
		if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			return 0;
		if (r < 0)
			return -errno;
		if (r == 0)
			return 1;
		buf->append(chunk, (size_t)r);
	}
}

/* ---- kept connections ------------------------------------------------------ */

/* One open connection per destination socket, reused while the receiver
 * lives. A sender's frames on it stay in order; the lock keeps frames of
 * several threads from interleaving.
 *
 * Writes never wait for the receiver: what its socket has no room for
 * waits here, whole frames behind the one begun, and the main loop writes
 * it on when the socket takes more (a later send writes first what waits).
 * So a receiver that does not read (stopped, or stuck) holds up no
 * sender's loop, and a frame is never cut short on a connection that goes
 * on. While WIRE_KEPT_WAITING_MAX bytes wait, a further frame is refused
 * at once (-ENOBUFS) and the connection stays as it was. A listener whose
 * queue of connections is full has the frames wait the same way, while
 * the main loop (and each later send) tries the connection again, for as
 * long as the first send allowed. */
struct wire_kept {
	std::mutex lock;
	/* -1 while the listener has no room for the connection, and once
	 * closed. */
	int fd = -1;
	std::string path;
	std::string what; /* names the receiver in log lines */
	/* While fd is -1 and the connection is not dropped: when trying it
	 * again ends (monotonic microseconds). */
	gint64 connect_until = 0;
	/* No longer used for sending: the receiver went away or the process
	 * dropped its connections. The descriptor stays open while the main
	 * loop may still watch it (see _tnhost_wire_kept_release). */
	bool dropped = false;
	std::deque<std::string> waiting;
	size_t head_written = 0;  /* bytes of waiting.front() already sent */
	size_t waiting_bytes = 0; /* bytes of waiting not sent yet */
	/* Frames refused since the run of refusals began, those of them not
	 * told yet, and when the count was last told. */
	unsigned refused = 0;
	unsigned refused_untold = 0;
	gint64 refused_told_at = 0;
	/* Changed on the main thread only: the handler that writes waiting
	 * frames when the socket has room, and the timer that tries the
	 * connection again. arming: a call to the main loop is on its way to
	 * set them to what the connection needs. While any of the three
	 * names the connection, it is in wire_kept_watched (watched set). */
	Ecore_Fd_Handler *handler = NULL;
	Ecore_Timer *retry = NULL;
	bool arming = false;
	bool watched = false;
};

static std::mutex wire_kept_lock;
static std::map<std::string, std::shared_ptr<wire_kept>> wire_kept_conns;
/* Connections the main loop's handlers, timers and calls name by their
 * plain pointer, which this keeps valid. Under wire_kept_lock, taken
 * after a connection's own lock. */
static std::unordered_map<wire_kept *, std::shared_ptr<wire_kept>> wire_kept_watched;
/* Set in a forked child: it never writes on its parent's connections. */
static bool wire_kept_inherited;
static pthread_once_t wire_kept_fork_once = PTHREAD_ONCE_INIT;
static pthread_once_t wire_kept_exit_once = PTHREAD_ONCE_INIT;

static void _tnhost_wire_kept_forked(void)
{
	wire_kept_inherited = true;
}

static void _tnhost_wire_kept_watch_fork(void)
{
	pthread_atfork(NULL, NULL, _tnhost_wire_kept_forked);
}

/* Forgets connections inherited over fork (the parent's, not ours to
 * close). Under wire_kept_lock. */
static void _tnhost_wire_kept_check_fork(void)
{
	pthread_once(&wire_kept_fork_once, _tnhost_wire_kept_watch_fork);
	if (!wire_kept_inherited)
		return;
	for (auto &e : wire_kept_conns) {
		e.second->fd = -1;
		e.second->waiting.clear();
	}
	wire_kept_conns.clear();
	wire_kept_watched.clear();
	wire_kept_inherited = false;
}

/* Receivers never write, so anything readable means the receiver hung up. */
static bool _tnhost_wire_hung_up(int fd)
{
	struct pollfd p = {fd, POLLIN | POLLRDHUP, 0};
	return poll(&p, 1, 0) != 0;
}

static void _tnhost_wire_kept_forget(const std::string &path, const std::shared_ptr<wire_kept> &k)
{
	std::lock_guard<std::mutex> g(wire_kept_lock);
	auto it = wire_kept_conns.find(path);
	if (it != wire_kept_conns.end() && it->second == k)
		wire_kept_conns.erase(it);
}

static bool _tnhost_wire_on_main_loop(void)
{
	return _tnhost_mainloop_ready() && eina_main_loop_is();
}

/* The owner that keeps k while the main loop names it; NULL once k is no
 * longer watched (or was a forked parent's). */
static std::shared_ptr<wire_kept> _tnhost_wire_kept_owner(void *k)
{
	std::lock_guard<std::mutex> g(wire_kept_lock);
	auto it = wire_kept_watched.find(static_cast<wire_kept *>(k));
	return it == wire_kept_watched.end() ? NULL : it->second;
}

/* k is kept for the handler, timer or call about to name it, before it
 * does: the main loop may run a call before the thread that made it goes
 * on. Under k->lock. */
static void _tnhost_wire_kept_hold(const std::shared_ptr<wire_kept> &k)
{
	if (k->watched)
		return;
	std::lock_guard<std::mutex> g(wire_kept_lock);
	wire_kept_watched[k.get()] = k;
	k->watched = true;
}

/* The one way a connection leaves the main loop's care: once no handler,
 * timer or call names k, k is no longer kept for them, and a dropped
 * connection's descriptor is closed, after its handler went (a descriptor
 * opened later under the same number keeps its own). Whatever the order
 * of the calls that got here, this runs after the last of them. Under
 * k->lock; the caller holds an owner of k. */
static void _tnhost_wire_kept_release(wire_kept *k)
{
	if (k->handler || k->retry || k->arming)
		return;
	if (k->dropped && k->fd >= 0) {
		close(k->fd);
		k->fd = -1;
	}
	if (!k->watched)
		return;
	k->watched = false;
	std::lock_guard<std::mutex> g(wire_kept_lock);
	wire_kept_watched.erase(k);
}

/* A frame refused while WIRE_KEPT_WAITING_MAX waits: the first of a run
 * is logged, the next ones counted, and the count told every
 * WIRE_REFUSED_TELL_US while refusals go on and when the run ends, so a
 * flood of sends to a receiver that reads nothing writes a few lines.
 * Under k->lock. */
static void _tnhost_wire_kept_refused(wire_kept *k)
{
	gint64 now = g_get_monotonic_time();
	if (k->refused++ == 0) {
		k->refused_told_at = now;
		dlog_print(DLOG_ERROR, TAG, "%s: the receiver reads nothing and 1 MiB waits for it: message dropped "
			   "(the next ones are counted)", k->what.c_str());
		return;
	}
	k->refused_untold++;
	if (now - k->refused_told_at < WIRE_REFUSED_TELL_US)
		return;
	dlog_print(DLOG_ERROR, TAG, "%s: %u more messages dropped: the receiver reads nothing and 1 MiB waits for it",
		   k->what.c_str(), k->refused_untold);
	k->refused_untold = 0;
	k->refused_told_at = now;
}

/* The run of refused frames ends (how): its count is told. Under k->lock. */
static void _tnhost_wire_kept_refusals_end(wire_kept *k, const char *how)
{
	if (!k->refused)
		return;
	dlog_print(DLOG_WARN, TAG, "%s: %s; %u messages were dropped in all (%u since the last count)",
		   k->what.c_str(), how, k->refused, k->refused_untold);
	k->refused = 0;
	k->refused_untold = 0;
}

/* Writes what waits, oldest first, as far as the socket takes it: 0
 * (nothing may be left, or the socket is full), or -errno. What waited
 * all written ends a run of refusals. Under k->lock. */
static int _tnhost_wire_kept_drain(wire_kept *k)
{
	while (k->fd >= 0 && !k->waiting.empty()) {
		const std::string &f = k->waiting.front();
		size_t sent = 0;
		int r = _tnhost_wire_send_some(k->fd, f.data() + k->head_written, f.size() - k->head_written, &sent,
					       true);
		k->head_written += sent;
		k->waiting_bytes -= sent;
		if (r < 0)
			return r;
		if (k->head_written < f.size())
			return 0;
		k->waiting.pop_front();
		k->head_written = 0;
	}
	if (k->waiting.empty())
		_tnhost_wire_kept_refusals_end(k, "the receiver read what waited");
	return 0;
}

/* A connection that never waits for the receiver: -EAGAIN when its
 * listening socket has no room for one more connection. */
static int _tnhost_wire_connect_nowait(const char *sock_path)
{
	struct sockaddr_un addr;
	int ret = sock_path ? _tnhost_wire_addr(sock_path, &addr) : -EINVAL;
	if (ret < 0)
		return ret;
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -errno;
	if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) < 0) {
		ret = errno == EINPROGRESS ? -EAGAIN : -errno;
		close(fd);
		return ret;
	}
	return fd;
}

/* Tries again the connection of k that its listener had no room for: 0
 * when connected, or when it is not yet but may still be; -ETIMEDOUT once
 * its time is over, or -errno (the listener went away). Under k->lock. */
static int _tnhost_wire_kept_connect(wire_kept *k)
{
	if (k->fd >= 0)
		return 0;
	int fd = _tnhost_wire_connect_nowait(k->path.c_str());
	if (fd >= 0) {
		k->fd = fd;
		return 0;
	}
	if (fd != -EAGAIN)
		return fd;
	return g_get_monotonic_time() < k->connect_until ? 0 : -ETIMEDOUT;
}

static const char *_tnhost_wire_kept_why(int err)
{
	if (err == -ETIMEDOUT)
		return "the receiver's queue of connections stayed full";
	return strerror(-err);
}

static Eina_Bool _tnhost_wire_kept_writable(void *data, Ecore_Fd_Handler *);
static Eina_Bool _tnhost_wire_kept_retry(void *data);

/* Main thread: gives k the handler or the timer that what waits on it
 * needs, deletes the one it no longer needs, and lets k go when it needs
 * neither. Under k->lock. */
static void _tnhost_wire_kept_follow(const std::shared_ptr<wire_kept> &k)
{
	bool waits = !k->dropped && !k->waiting.empty();
	bool write = waits && k->fd >= 0;
	bool connect = waits && k->fd < 0;
	if (k->handler && !write) {
		ecore_main_fd_handler_del(k->handler);
		k->handler = NULL;
	}
	if (k->retry && !connect) {
		ecore_timer_del(k->retry);
		k->retry = NULL;
	}
	if (write && !k->handler) {
		_tnhost_wire_kept_hold(k);
		k->handler =
			ecore_main_fd_handler_add(k->fd, ECORE_FD_WRITE, _tnhost_wire_kept_writable, k.get(), NULL, NULL);
		if (!k->handler)
			dlog_print(DLOG_ERROR, TAG, "connection to %s: no handler for the waiting messages",
				   k->path.c_str());
	}
	if (connect && !k->retry) {
		_tnhost_wire_kept_hold(k);
		k->retry = ecore_timer_add(WIRE_CONNECT_RETRY_S, _tnhost_wire_kept_retry, k.get());
		if (!k->retry)
			dlog_print(DLOG_ERROR, TAG, "connection to %s: no timer to connect again", k->path.c_str());
	}
	_tnhost_wire_kept_release(k.get());
}

/* The main loop's call asked for by another thread. */
static void _tnhost_wire_kept_arm_cb(void *data)
{
	std::shared_ptr<wire_kept> k = _tnhost_wire_kept_owner(data);
	if (!k)
		return;
	std::lock_guard<std::mutex> g(k->lock);
	k->arming = false;
	_tnhost_wire_kept_follow(k);
}

/* k has changed (what waits on it, its descriptor, its end): the main loop
 * follows it, at once on its own thread, through a call from another one
 * when k lacks a handler or timer, or has one it no longer needs after
 * its drop (a receiver that reads nothing would never wake it). Without a
 * main loop a later send or the program's end writes on what waits.
 * Under k->lock. */
static void _tnhost_wire_kept_changed(const std::shared_ptr<wire_kept> &k)
{
	if (_tnhost_wire_on_main_loop()) {
		_tnhost_wire_kept_follow(k);
		return;
	}
	bool waits = !k->dropped && !k->waiting.empty();
	bool lacking = waits && (k->fd >= 0 ? !k->handler : !k->retry);
	bool stale = k->dropped && (k->handler || k->retry);
	if ((lacking || stale) && !k->arming && _tnhost_mainloop_ready()) {
		_tnhost_wire_kept_hold(k);
		k->arming = true;
		ecore_main_loop_thread_safe_call_async(_tnhost_wire_kept_arm_cb, k.get());
	}
	_tnhost_wire_kept_release(k.get());
}

/* Ends k's use: what waits is lost (logged, why), and the descriptor is
 * closed once the main loop no longer watches it. Under k->lock. */
static void _tnhost_wire_kept_drop(const std::shared_ptr<wire_kept> &k, const char *why)
{
	if (!k->waiting.empty())
		dlog_print(DLOG_ERROR, TAG, "connection to %s: %zu messages (%zu bytes) not delivered: %s",
			   k->path.c_str(), k->waiting.size(), k->waiting_bytes, why);
	_tnhost_wire_kept_refusals_end(k.get(), "the connection ended");
	k->waiting.clear();
	k->head_written = 0;
	k->waiting_bytes = 0;
	k->dropped = true;
	_tnhost_wire_kept_changed(k);
}

static Eina_Bool _tnhost_wire_kept_writable(void *data, Ecore_Fd_Handler *)
{
	std::shared_ptr<wire_kept> k = _tnhost_wire_kept_owner(data);
	if (!k)
		return ECORE_CALLBACK_CANCEL;
	std::lock_guard<std::mutex> g(k->lock);
	int r = k->dropped ? 0 : _tnhost_wire_kept_drain(k.get());
	if (r < 0) {
		/* The receiver went away: the next send connects anew. */
		_tnhost_wire_kept_forget(k->path, k);
		_tnhost_wire_kept_drop(k, strerror(-r));
	}
	_tnhost_wire_kept_follow(k);
	/* Deleted by the follow when nothing is left to write. */
	return k->handler ? ECORE_CALLBACK_RENEW : ECORE_CALLBACK_CANCEL;
}

static Eina_Bool _tnhost_wire_kept_retry(void *data)
{
	std::shared_ptr<wire_kept> k = _tnhost_wire_kept_owner(data);
	if (!k)
		return ECORE_CALLBACK_CANCEL;
	std::lock_guard<std::mutex> g(k->lock);
	/* This timer ends with its return; the follow adds the next one. */
	k->retry = NULL;
	int r = k->dropped ? 0 : _tnhost_wire_kept_connect(k.get());
	if (r == 0)
		r = _tnhost_wire_kept_drain(k.get());
	if (r < 0) {
		_tnhost_wire_kept_forget(k->path, k);
		_tnhost_wire_kept_drop(k, _tnhost_wire_kept_why(r));
	}
	_tnhost_wire_kept_follow(k);
	return ECORE_CALLBACK_CANCEL;
}

static long _tnhost_wire_ms_left(const struct timespec *start, long budget_ms)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return budget_ms - ((now.tv_sec - start->tv_sec) * 1000 + (now.tv_nsec - start->tv_nsec) / 1000000);
}

/* Waits, within what is left of WIRE_EXIT_FLUSH_MS, until each receiver
 * that took all our frames has read them to the end and closed its side.
 * A receiver checks a sender's identity when it reads its frame, against
 * the sender's running instance: a program that ended at once after its
 * last write (a service launching its screen with "Exit" as it stops)
 * would have its last frames dropped by a receiver that read them late. */
static void _tnhost_wire_kept_await_readers(const std::vector<std::shared_ptr<wire_kept>> &all,
					    const struct timespec *start)
{
	std::vector<struct pollfd> fds;
	for (const std::shared_ptr<wire_kept> &k : all) {
		std::lock_guard<std::mutex> g(k->lock);
		if (k->dropped || k->fd < 0 || !k->waiting.empty())
			continue;
		if (shutdown(k->fd, SHUT_WR) == 0)
			fds.push_back({k->fd, POLLIN, 0});
	}
	bool told = false;
	while (!fds.empty()) {
		long left = _tnhost_wire_ms_left(start, WIRE_EXIT_FLUSH_MS);
		int r = poll(fds.data(), fds.size(), told ? (int)(left > 0 ? left : 0) : 0);
		if (r < 0 && errno == EINTR)
			continue;
		if (r < 0)
			return;
		if (r == 0 && told) {
			dlog_print(DLOG_WARN, TAG, "%zu receivers read nothing more before this program ended",
				   fds.size());
			return;
		}
		if (r == 0) {
			dlog_print(DLOG_DEBUG, TAG, "this program's end waits for %zu receivers to read what it sent",
				   fds.size());
			told = true;
			continue;
		}
		for (size_t i = fds.size(); i-- > 0;) {
			if (!fds[i].revents)
				continue;
			char sink[256];
			ssize_t n = recv(fds[i].fd, sink, sizeof(sink), MSG_DONTWAIT);
			if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR)))
				continue;
			fds.erase(fds.begin() + (long)i);
		}
	}
}

/* Writes what still waits, while receivers take it (and connects those
 * whose listener had no room yet), for at most WIRE_EXIT_FLUSH_MS in all:
 * when the program ends or drops its connections, its last messages,
 * which a blocking write would have delivered, are not lost with it. */
static void _tnhost_wire_kept_flush_all(void)
{
	std::vector<std::shared_ptr<wire_kept>> all;
	{
		std::lock_guard<std::mutex> g(wire_kept_lock);
		if (wire_kept_inherited)
			return;
		for (auto &e : wire_kept_conns)
			all.push_back(e.second);
	}
	struct timespec start;
	clock_gettime(CLOCK_MONOTONIC, &start);
	for (const std::shared_ptr<wire_kept> &k : all) {
		std::lock_guard<std::mutex> g(k->lock);
		while (!k->dropped && !k->waiting.empty()) {
			if (_tnhost_wire_kept_connect(k.get()) < 0 || _tnhost_wire_kept_drain(k.get()) < 0 ||
			    k->waiting.empty())
				break;
			long left = _tnhost_wire_ms_left(&start, WIRE_EXIT_FLUSH_MS);
			struct pollfd p = {k->fd, POLLOUT, 0};
			if (left <= 0)
				break;
			/* Unconnected, it waits a step for the listener. */
			if (k->fd < 0)
				poll(NULL, 0, (int)(left < WIRE_CONNECT_STEP_MS ? left : WIRE_CONNECT_STEP_MS));
			else if (poll(&p, 1, (int)left) <= 0)
				break;
		}
		if (!k->dropped && !k->waiting.empty())
			dlog_print(DLOG_ERROR, TAG, "connection to %s: %zu messages (%zu bytes) not delivered: the "
				   "receiver took nothing more before this program let go of it", k->path.c_str(),
				   k->waiting.size(), k->waiting_bytes);
	}
	_tnhost_wire_kept_await_readers(all, &start);
}

static void _tnhost_wire_kept_flush_at_exit(void)
{
	_tnhost_wire_kept_flush_all();
}

static void _tnhost_wire_kept_exit_hook(void)
{
	atexit(_tnhost_wire_kept_flush_at_exit);
}

/* Writes frame on k, or keeps what the socket has no room for (all of it
 * while the listener has no room for the connection): 0, -ENOBUFS when
 * too much waits already (nothing kept), or -errno of a failed write or
 * connect (-ETIMEDOUT: the listener took no connection in time). Under
 * k->lock. */
static int _tnhost_wire_kept_write(const std::shared_ptr<wire_kept> &k, const std::string &frame)
{
	if (k->dropped)
		return -EPIPE;
	int r = _tnhost_wire_kept_connect(k.get());
	if (r == 0)
		r = _tnhost_wire_kept_drain(k.get());
	if (r < 0)
		return r;
	size_t sent = 0;
	if (k->waiting.empty() && k->fd >= 0) {
		r = _tnhost_wire_send_some(k->fd, frame.data(), frame.size(), &sent, true);
		if (r < 0)
			return r;
		if (sent == frame.size())
			return 0;
	} else if (!k->waiting.empty() && k->waiting_bytes + frame.size() > WIRE_KEPT_WAITING_MAX) {
		_tnhost_wire_kept_refused(k.get());
		return -ENOBUFS;
	}
	if (k->waiting.empty())
		k->head_written = sent;
	k->waiting.push_back(frame);
	k->waiting_bytes += frame.size() - sent;
	pthread_once(&wire_kept_exit_once, _tnhost_wire_kept_exit_hook);
	_tnhost_wire_kept_changed(k);
	return 0;
}

/* The kept connection to path, or a new one (*fresh set), unconnected
 * while its listener has no room and connect_ms allows trying again; NULL
 * with *err. */
static std::shared_ptr<wire_kept> _tnhost_wire_kept_get(const std::string &path, int connect_ms, const char *what,
							 bool *fresh, int *err)
{
	std::lock_guard<std::mutex> g(wire_kept_lock);
	_tnhost_wire_kept_check_fork();
	auto it = wire_kept_conns.find(path);
	if (it != wire_kept_conns.end()) {
		*fresh = false;
		return it->second;
	}
	int fd = _tnhost_wire_connect_nowait(path.c_str());
	if (fd < 0 && (fd != -EAGAIN || connect_ms <= 0)) {
		*err = fd;
		return NULL;
	}
	auto k = std::make_shared<wire_kept>();
	k->fd = fd >= 0 ? fd : -1;
	k->path = path;
	k->what = what;
	if (fd < 0) {
		k->connect_until = g_get_monotonic_time() + (gint64)connect_ms * 1000;
		dlog_print(DLOG_WARN, TAG, "%s: the receiver's queue of connections is full: messages wait while it "
			   "is tried again for %d ms", what, connect_ms);
	}
	wire_kept_conns[path] = k;
	*fresh = true;
	return k;
}

int tnhost_wire_send_kept(const char *sock_path, const std::string &frame, int connect_ms, const char *what)
{
	std::string path = sock_path;
	for (int attempt = 0; attempt < 2; attempt++) {
		bool fresh = false;
		int err = 0;
		std::shared_ptr<wire_kept> k = _tnhost_wire_kept_get(path, connect_ms, what, &fresh, &err);
		if (!k)
			return err;
		std::lock_guard<std::mutex> g(k->lock);
		/* A receiver that hung up fails the write at once (EPIPE). */
		int ret = _tnhost_wire_kept_write(k, frame);
		if (ret == 0 || ret == -ENOBUFS)
			return ret;
		/* The connection is done (a frame begun on it is discarded by
		 * the receiver with it). A receiver that went away since the
		 * last send, or that took no connection in the time the first
		 * send allowed, is reached anew. */
		_tnhost_wire_kept_forget(path, k);
		_tnhost_wire_kept_drop(k, _tnhost_wire_kept_why(ret));
		if (fresh || (ret != -EPIPE && ret != -ECONNRESET && ret != -ETIMEDOUT && ret != -ENOENT &&
			      ret != -ECONNREFUSED))
			return ret;
	}
	return -EPIPE;
}

bool tnhost_wire_kept_alive(const char *sock_path)
{
	std::shared_ptr<wire_kept> k;
	{
		std::lock_guard<std::mutex> g(wire_kept_lock);
		_tnhost_wire_kept_check_fork();
		auto it = wire_kept_conns.find(sock_path);
		if (it == wire_kept_conns.end())
			return false;
		k = it->second;
	}
	std::lock_guard<std::mutex> g(k->lock);
	/* One its listener has no room for yet is on its way. */
	if (!k->dropped && (k->fd < 0 || !_tnhost_wire_hung_up(k->fd)))
		return true;
	_tnhost_wire_kept_forget(sock_path, k);
	_tnhost_wire_kept_drop(k, "the receiver hung up");
	return false;
}

void tnhost_wire_drop_kept(void)
{
	_tnhost_wire_kept_flush_all();
	std::map<std::string, std::shared_ptr<wire_kept>> all;
	{
		std::lock_guard<std::mutex> g(wire_kept_lock);
		_tnhost_wire_kept_check_fork();
		all.swap(wire_kept_conns);
	}
	for (auto &e : all) {
		std::lock_guard<std::mutex> g(e.second->lock);
		_tnhost_wire_kept_drop(e.second, "this program's connections were closed");
	}
}

int tnhost_wire_send_raw(const char *sock_path, const void *data, size_t len)
{
	int fd = tnhost_wire_connect(sock_path, WIRE_SEND_TIMEOUT_MS);
	if (fd < 0)
		return fd;
	int ret = tnhost_wire_write_all(fd, data, len, 0);
	close(fd);
	return ret;
}

int tnhost_wire_send(const char *sock_path, const std::string &frame)
{
	return tnhost_wire_send_raw(sock_path, frame.data(), frame.size());
}

int tnhost_wire_probe(const char *sock_path)
{
	int fd = _tnhost_wire_connect_nowait(sock_path);
	if (fd < 0)
		return fd;
	close(fd);
	return 0;
}

std::string tnhost_wire_hashed_path(const char *sub, const std::string &key)
{
	gchar *sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), (gssize)key.size());
	std::string rel = std::string("run/") + sub + "/" + std::string(sum, 16) + ".sock";
	g_free(sum);
	char *p = tnhost_path(rel.c_str());
	std::string s = p;
	free(p);
	return s;
}

/* ---- server ---------------------------------------------------------------- */

/* One frame's place in the server's dispatch order. A connection's first
 * frame takes its place when the connection is accepted, a later frame
 * when its first byte is read; frames are dispatched in that order, each
 * once it is whole. */
struct wire_slot {
	std::shared_ptr<tnhost_wire_peer> peer;
	std::string payload;
	bool complete;
	bool dropped;
};

struct tnhost_wire_server;

struct wire_conn : tnhost_wire_conn {
	tnhost_wire_server *server = NULL;
	std::shared_ptr<tnhost_wire_peer> peer;
	/* the frame being read, already in the server's order */
	wire_slot *cur = NULL;
	/* The sender closed after whole frames: the connection closes once
	 * they are dispatched. The sender may wait for that close before it
	 * ends, and a receiver checks the sender of a frame it dispatches
	 * against the sender's running instance. */
	bool ended = false;

	~wire_conn() override
	{
		if (cur)
			cur->dropped = true;
	}
};

struct tnhost_wire_server {
	tnhost_wire_listener listener;
	tnhost_wire_cb cb;
	void *data;
	std::deque<wire_slot *> order;
	bool dispatching;
	bool closing;
};

/* ---- the listening side both servers share (wire_server.h) ---- */

tnhost_wire_conn::~tnhost_wire_conn()
{
	if (handler)
		ecore_main_fd_handler_del(handler);
	if (timer)
		ecore_timer_del(timer);
	if (fd >= 0)
		close(fd);
}

void tnhost_wire_conn_close(tnhost_wire_conn *c)
{
	c->listener->conns.remove(c);
	delete c;
}

void tnhost_wire_listener_add(tnhost_wire_listener *l, tnhost_wire_conn *c, int fd, pid_t pid,
			      Ecore_Fd_Cb on_read, void *data)
{
	c->listener = l;
	c->fd = fd;
	c->pid = pid;
	l->conns.push_back(c);
	c->handler = ecore_main_fd_handler_add(fd, ECORE_FD_READ, on_read, data, NULL, NULL);
}

bool tnhost_wire_listener_open(tnhost_wire_listener *l, const char *sock_path, const char *what, bool has_cb,
			       Ecore_Fd_Cb on_accept, void *data)
{
	if (!sock_path || !has_cb) {
		dlog_print(DLOG_ERROR, TAG, "%s: bad socket path", what);
		return false;
	}
	tnhost_mainloop_init();
	int fd = tnhost_wire_listen(sock_path, what);
	if (fd < 0)
		return false;
	l->path = sock_path;
	l->what = what ? what : "socket";
	l->fd = fd;
	l->handler = ecore_main_fd_handler_add(fd, ECORE_FD_READ, on_accept, data, NULL, NULL);
	return true;
}

void tnhost_wire_listener_close(tnhost_wire_listener *l)
{
	for (tnhost_wire_conn *c : l->conns)
		delete c;
	l->conns.clear();
	if (l->handler)
		ecore_main_fd_handler_del(l->handler);
	l->handler = NULL;
	if (l->fd >= 0)
		close(l->fd);
	l->fd = -1;
	unlink(l->path.c_str());
}

/* ---- the wire server ---- */

static void _tnhost_wire_server_destroy(tnhost_wire_server *s)
{
	tnhost_wire_listener_close(&s->listener);
	for (wire_slot *slot : s->order)
		delete slot;
	s->order.clear();
	delete s;
}

/* Hands whole frames to the callback in their order. */
static void _tnhost_wire_flush(tnhost_wire_server *s)
{
	if (s->dispatching)
		return;
	s->dispatching = true;
	while (!s->closing && !s->order.empty()) {
		wire_slot *slot = s->order.front();
		if (!slot->complete && !slot->dropped)
			break;
		s->order.pop_front();
		if (slot->complete)
			s->cb(slot->peer.get(), reinterpret_cast<const uint8_t *>(slot->payload.data()),
			      slot->payload.size(), s->data);
		delete slot;
	}
	s->dispatching = false;
	if (s->closing) {
		_tnhost_wire_server_destroy(s);
		return;
	}
	/* An ended connection whose frames were all dispatched: only it
	 * still holds its peer. */
	for (auto it = s->listener.conns.begin(); it != s->listener.conns.end();) {
		wire_conn *c = static_cast<wire_conn *>(*it++);
		if (c->ended && c->peer.use_count() == 1)
			tnhost_wire_conn_close(c);
	}
}

static wire_slot *_tnhost_wire_slot_new(wire_conn *c)
{
	wire_slot *slot = new wire_slot();
	slot->peer = c->peer;
	slot->complete = false;
	slot->dropped = false;
	c->server->order.push_back(slot);
	return slot;
}

static void _tnhost_wire_conn_fail(wire_conn *c, const char *why)
{
	dlog_print(DLOG_ERROR, TAG, "%s: frame from pid %d dropped: %s", c->server->listener.what.c_str(),
		   (int)c->peer->pid, why);
	tnhost_wire_conn_close(c);
}

int tnhost_wire_accept(int listen_fd, pid_t *pid)
{
	int fd = accept4(listen_fd, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
	if (fd < 0)
		return -1;
	struct ucred cred;
	socklen_t clen = sizeof(cred);
	memset(&cred, 0, sizeof(cred));
	getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &clen);
	*pid = cred.pid;
	return fd;
}

static Eina_Bool _tnhost_wire_conn_timeout(void *data)
{
	wire_conn *c = static_cast<wire_conn *>(data);
	tnhost_wire_server *s = c->server;
	c->timer = NULL;
	_tnhost_wire_conn_fail(c, "incomplete frame timed out");
	_tnhost_wire_flush(s);
	return ECORE_CALLBACK_CANCEL;
}

/* Takes the whole frames out of the connection's buffer. false when the
 * connection was closed. */
static bool _tnhost_wire_conn_frames(wire_conn *c)
{
	size_t at = 0;
	std::string payload;
	int r;
	while ((r = tnhost_wire_take_frame(c->buf, &at, &payload)) == 1) {
		wire_slot *slot = c->cur ? c->cur : _tnhost_wire_slot_new(c);
		slot->payload.swap(payload);
		slot->complete = true;
		c->cur = NULL;
	}
	if (r < 0) {
		_tnhost_wire_conn_fail(c, "oversized frame");
		return false;
	}
	c->buf.erase(0, at);
	if (!c->buf.empty() && !c->cur)
		c->cur = _tnhost_wire_slot_new(c);
	return true;
}

/* Reads what the connection has now. false when it was closed. */
static bool _tnhost_wire_conn_pump(wire_conn *c)
{
	for (;;) {
		int r = tnhost_wire_read_available(c->fd, &c->buf, (size_t)TNHOST_WIRE_MAX_PAYLOAD + 4);
		if (!_tnhost_wire_conn_frames(c))
			return false;
		if (r < 0) {
			_tnhost_wire_conn_fail(c, strerror(-r));
			return false;
		}
		if (r == 1) {
			/* The sender closed: after whole frames (or none, a
			 * probe) silently, inside one with an error. */
			if (!c->buf.empty()) {
				_tnhost_wire_conn_fail(c, "truncated frame");
				return false;
			}
			if (c->cur) {
				c->cur->dropped = true;
				c->cur = NULL;
			}
			if (c->handler) {
				ecore_main_fd_handler_del(c->handler);
				c->handler = NULL;
			}
			if (c->timer) {
				ecore_timer_del(c->timer);
				c->timer = NULL;
			}
			c->ended = true;
			return false;
		}
		if (r == 0)
			break;
	}
	/* A frame that has begun must be whole within the time-out; an idle
	 * kept connection costs no timer. */
	if (c->cur && !c->timer)
		c->timer = ecore_timer_add(WIRE_CONN_TIMEOUT, _tnhost_wire_conn_timeout, c);
	else if (!c->cur && c->timer) {
		ecore_timer_del(c->timer);
		c->timer = NULL;
	}
	return true;
}

static Eina_Bool _tnhost_wire_conn_read(void *data, Ecore_Fd_Handler *)
{
	wire_conn *c = static_cast<wire_conn *>(data);
	tnhost_wire_server *s = c->server;
	_tnhost_wire_conn_pump(c);
	_tnhost_wire_flush(s);
	return ECORE_CALLBACK_RENEW;
}

static Eina_Bool _tnhost_wire_accept(void *data, Ecore_Fd_Handler *)
{
	tnhost_wire_server *s = static_cast<tnhost_wire_server *>(data);
	/* A sender writes its frame right after connecting, so each new
	 * connection is read at once. Dispatching waits until every pending
	 * connection is accepted: the callbacks (which may free the server)
	 * run from the flush below, in accept order. */
	bool was_dispatching = s->dispatching;
	s->dispatching = true;
	/* What the open connections hold now came before the connections
	 * waiting to be accepted were read: it takes its place first (a
	 * program's last message before it ended, then its next run's
	 * first). */
	for (auto it = s->listener.conns.begin(); it != s->listener.conns.end();) {
		wire_conn *c = static_cast<wire_conn *>(*it++);
		_tnhost_wire_conn_pump(c);
	}
	while (wire_conn *c = tnhost_wire_listener_accept<wire_conn>(&s->listener, _tnhost_wire_conn_read)) {
		c->server = s;
		c->peer = std::make_shared<tnhost_wire_peer>();
		c->peer->pid = c->pid;
		c->cur = _tnhost_wire_slot_new(c);
		_tnhost_wire_conn_pump(c);
	}
	s->dispatching = was_dispatching;
	if (!was_dispatching)
		_tnhost_wire_flush(s);
	return ECORE_CALLBACK_RENEW;
}

tnhost_wire_server *tnhost_wire_server_new(const char *sock_path, const char *what,
					   tnhost_wire_cb cb, void *data)
{
	tnhost_wire_server *s = new tnhost_wire_server();
	s->cb = cb;
	s->data = data;
	s->dispatching = false;
	s->closing = false;
	if (!tnhost_wire_listener_open(&s->listener, sock_path, what, cb != NULL, _tnhost_wire_accept, s)) {
		delete s;
		return NULL;
	}
	return s;
}

void tnhost_wire_server_free(tnhost_wire_server *s)
{
	if (!s)
		return;
	if (s->dispatching) {
		s->closing = true;
		return;
	}
	_tnhost_wire_server_destroy(s);
}
