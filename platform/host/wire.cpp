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
#include <unistd.h>

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#define TAG "TNHOST"
#define WIRE_CONN_TIMEOUT 5.0
#define WIRE_SEND_TIMEOUT_MS 5000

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

int tnhost_wire_write_all(int fd, const void *data, size_t len, int timeout_ms)
{
	const char *p = static_cast<const char *>(data);
	while (len > 0) {
		ssize_t w = send(fd, p, len, MSG_NOSIGNAL);
		if (w < 0 && errno == EINTR)
			continue;
		if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			if (timeout_ms <= 0)
				return -EAGAIN;
			struct pollfd pf = {fd, POLLOUT, 0};
			int r = poll(&pf, 1, timeout_ms);
			if (r < 0 && errno != EINTR)
				return -errno;
			if (r == 0)
				return -ETIMEDOUT;
			continue;
		}
		if (w < 0)
			return -errno;
		p += w;
		len -= (size_t)w;
	}
	return 0;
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
 * several threads from interleaving. */
struct wire_kept {
	std::mutex lock;
	int fd = -1;
};

static std::mutex wire_kept_lock;
static std::map<std::string, std::shared_ptr<wire_kept>> wire_kept_conns;
/* Set in a forked child: it never writes on its parent's connections. */
static bool wire_kept_inherited;
static pthread_once_t wire_kept_fork_once = PTHREAD_ONCE_INIT;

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
	for (auto &e : wire_kept_conns)
		e.second->fd = -1;
	wire_kept_conns.clear();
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

/* The kept connection to path, or a new one (*fresh set); NULL with *err. */
static std::shared_ptr<wire_kept> _tnhost_wire_kept_get(const std::string &path, bool *fresh, int *err)
{
	std::lock_guard<std::mutex> g(wire_kept_lock);
	_tnhost_wire_kept_check_fork();
	auto it = wire_kept_conns.find(path);
	if (it != wire_kept_conns.end()) {
		*fresh = false;
		return it->second;
	}
	int fd = tnhost_wire_connect(path.c_str(), WIRE_SEND_TIMEOUT_MS);
	if (fd < 0) {
		*err = fd;
		return NULL;
	}
	auto k = std::make_shared<wire_kept>();
	k->fd = fd;
	wire_kept_conns[path] = k;
	*fresh = true;
	return k;
}

int tnhost_wire_send_kept(const char *sock_path, const std::string &frame)
{
	std::string path = sock_path;
	for (int attempt = 0; attempt < 2; attempt++) {
		bool fresh = false;
		int err = 0;
		std::shared_ptr<wire_kept> k = _tnhost_wire_kept_get(path, &fresh, &err);
		if (!k)
			return err;
		std::lock_guard<std::mutex> g(k->lock);
		/* A receiver that hung up fails the write at once (EPIPE). */
		int ret = k->fd >= 0 ? tnhost_wire_write_all(k->fd, frame.data(), frame.size(), 0) : -EPIPE;
		if (ret == 0)
			return 0;
		/* A failed write leaves a partial frame behind: the connection
		 * is done. A receiver that went away since the last send is
		 * reached anew (a partial frame to it was discarded). */
		if (k->fd >= 0)
			close(k->fd);
		k->fd = -1;
		_tnhost_wire_kept_forget(path, k);
		if (fresh || (ret != -EPIPE && ret != -ECONNRESET))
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
	if (k->fd >= 0 && !_tnhost_wire_hung_up(k->fd))
		return true;
	if (k->fd >= 0)
		close(k->fd);
	k->fd = -1;
	_tnhost_wire_kept_forget(sock_path, k);
	return false;
}

void tnhost_wire_drop_kept(void)
{
	std::map<std::string, std::shared_ptr<wire_kept>> all;
	{
		std::lock_guard<std::mutex> g(wire_kept_lock);
		_tnhost_wire_kept_check_fork();
		all.swap(wire_kept_conns);
	}
	for (auto &e : all) {
		std::lock_guard<std::mutex> g(e.second->lock);
		if (e.second->fd >= 0)
			close(e.second->fd);
		e.second->fd = -1;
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
	int fd = tnhost_wire_connect(sock_path, WIRE_SEND_TIMEOUT_MS);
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
	if (s->closing)
		_tnhost_wire_server_destroy(s);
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
			if (!c->buf.empty())
				_tnhost_wire_conn_fail(c, "truncated frame");
			else
				tnhost_wire_conn_close(c);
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
