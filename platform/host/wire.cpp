#include "wire.h"

#include "tnhost.h"

#include <dlog.h>

#include <Ecore.h>
#include <errno.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <deque>

#define TAG "TNHOST"
#define WIRE_CONN_TIMEOUT 5.0

static int _tnhost_wire_addr(const char *path, struct sockaddr_un *addr)
{
	memset(addr, 0, sizeof(*addr));
	addr->sun_family = AF_UNIX;
	if (strlen(path) >= sizeof(addr->sun_path))
		return -ENAMETOOLONG;
	strcpy(addr->sun_path, path);
	return 0;
}

static int _tnhost_wire_connect(const char *sock_path)
{
	struct sockaddr_un addr;
	int ret = _tnhost_wire_addr(sock_path, &addr);
	if (ret < 0)
		return ret;
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -errno;
	struct timeval tv = {5, 0};
	setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
	if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) < 0) {
		ret = -errno;
		close(fd);
		return ret;
	}
	return fd;
}

int tnhost_wire_send_raw(const char *sock_path, const void *data, size_t len)
{
	int fd = _tnhost_wire_connect(sock_path);
	if (fd < 0)
		return fd;
	const char *p = static_cast<const char *>(data);
	int ret = 0;
	while (len > 0) {
		ssize_t w = send(fd, p, len, MSG_NOSIGNAL);
		if (w < 0) {
			if (errno == EINTR)
				continue;
			ret = -errno;
			break;
		}
		p += w;
		len -= (size_t)w;
	}
	close(fd);
	return ret;
}

int tnhost_wire_send(const char *sock_path, const std::string &frame)
{
	return tnhost_wire_send_raw(sock_path, frame.data(), frame.size());
}

int tnhost_wire_probe(const char *sock_path)
{
	int fd = _tnhost_wire_connect(sock_path);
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

struct wire_conn {
	tnhost_wire_server *server;
	int fd;
	pid_t pid;
	Ecore_Fd_Handler *handler;
	Ecore_Timer *timer;
	std::string buf;
	bool done;
	bool failed;
};

struct tnhost_wire_server {
	std::string path;
	std::string what;
	int fd;
	Ecore_Fd_Handler *handler;
	tnhost_wire_cb cb;
	void *data;
	std::deque<wire_conn *> conns;
	bool dispatching;
	bool closing;
};

static void _tnhost_wire_conn_close(wire_conn *c)
{
	if (c->handler) {
		ecore_main_fd_handler_del(c->handler);
		c->handler = NULL;
	}
	if (c->timer) {
		ecore_timer_del(c->timer);
		c->timer = NULL;
	}
	if (c->fd >= 0) {
		close(c->fd);
		c->fd = -1;
	}
}

static void _tnhost_wire_server_destroy(tnhost_wire_server *s)
{
	for (wire_conn *c : s->conns) {
		_tnhost_wire_conn_close(c);
		delete c;
	}
	s->conns.clear();
	if (s->handler)
		ecore_main_fd_handler_del(s->handler);
	if (s->fd >= 0)
		close(s->fd);
	unlink(s->path.c_str());
	delete s;
}

/* Hands finished frames to the callback in accept order. */
static void _tnhost_wire_flush(tnhost_wire_server *s)
{
	if (s->dispatching)
		return;
	s->dispatching = true;
	while (!s->closing && !s->conns.empty()) {
		wire_conn *c = s->conns.front();
		if (!c->done && !c->failed)
			break;
		s->conns.pop_front();
		if (c->done) {
			const uint8_t *payload = NULL;
			size_t plen = 0;
			tnhost_wire_parse(reinterpret_cast<const uint8_t *>(c->buf.data()), c->buf.size(),
					  &payload, &plen);
			s->cb(c->pid, payload, plen, s->data);
		}
		delete c;
	}
	s->dispatching = false;
	if (s->closing)
		_tnhost_wire_server_destroy(s);
}

static void _tnhost_wire_conn_fail(wire_conn *c, const char *why)
{
	if (why)
		dlog_print(DLOG_ERROR, TAG, "%s: frame from pid %d dropped: %s", c->server->what.c_str(),
			   (int)c->pid, why);
	c->failed = true;
	_tnhost_wire_conn_close(c);
}

/* Reads what the connection has now; done or failed once it closed. */
static void _tnhost_wire_conn_pump(wire_conn *c)
{
	char chunk[65536];
	for (;;) {
		ssize_t r = read(c->fd, chunk, sizeof(chunk));
		if (r < 0) {
			if (errno == EINTR)
				continue;
			if (errno == EAGAIN)
				break;
			_tnhost_wire_conn_fail(c, strerror(errno));
			break;
		}
		if (r == 0) {
			const uint8_t *payload;
			size_t plen;
			int ret = tnhost_wire_parse(reinterpret_cast<const uint8_t *>(c->buf.data()),
						    c->buf.size(), &payload, &plen);
			if (ret == 0) {
				c->done = true;
				_tnhost_wire_conn_close(c);
			} else if (c->buf.empty()) {
				/* A probe: connected and closed without a message. */
				c->failed = true;
				_tnhost_wire_conn_close(c);
			} else {
				_tnhost_wire_conn_fail(c, ret == -EMSGSIZE ? "oversized frame" : "truncated frame");
			}
			break;
		}
		c->buf.append(chunk, (size_t)r);
		if (c->buf.size() >= 4) {
			uint32_t n = tnhost_wire_len(reinterpret_cast<const uint8_t *>(c->buf.data()));
			if (n > TNHOST_WIRE_MAX_PAYLOAD) {
				_tnhost_wire_conn_fail(c, "oversized frame");
				break;
			}
			if (c->buf.size() > (size_t)n + 4) {
				_tnhost_wire_conn_fail(c, "bytes after the frame");
				break;
			}
		}
	}
}

static Eina_Bool _tnhost_wire_conn_read(void *data, Ecore_Fd_Handler *)
{
	wire_conn *c = static_cast<wire_conn *>(data);
	_tnhost_wire_conn_pump(c);
	_tnhost_wire_flush(c->server);
	return ECORE_CALLBACK_RENEW;
}

static Eina_Bool _tnhost_wire_conn_timeout(void *data)
{
	wire_conn *c = static_cast<wire_conn *>(data);
	c->timer = NULL;
	_tnhost_wire_conn_fail(c, "incomplete frame timed out");
	_tnhost_wire_flush(c->server);
	return ECORE_CALLBACK_CANCEL;
}

static Eina_Bool _tnhost_wire_accept(void *data, Ecore_Fd_Handler *)
{
	tnhost_wire_server *s = static_cast<tnhost_wire_server *>(data);
	/* A sender writes its frame right after connecting, so each new
	 * connection is read at once; only one still open gets a handler and
	 * a timeout. Dispatching waits until every pending connection is
	 * accepted: the callbacks (which may free the server) run from the
	 * flush below, in accept order as before. */
	bool was_dispatching = s->dispatching;
	s->dispatching = true;
	for (;;) {
		int fd = accept4(s->fd, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
		if (fd < 0)
			break;
		struct ucred cred;
		socklen_t clen = sizeof(cred);
		memset(&cred, 0, sizeof(cred));
		getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &clen);
		wire_conn *c = new wire_conn();
		c->server = s;
		c->fd = fd;
		c->pid = cred.pid;
		s->conns.push_back(c);
		_tnhost_wire_conn_pump(c);
		if (c->done || c->failed)
			continue;
		c->handler = ecore_main_fd_handler_add(fd, ECORE_FD_READ, _tnhost_wire_conn_read, c, NULL, NULL);
		c->timer = ecore_timer_add(WIRE_CONN_TIMEOUT, _tnhost_wire_conn_timeout, c);
	}
	s->dispatching = was_dispatching;
	if (!was_dispatching)
		_tnhost_wire_flush(s);
	return ECORE_CALLBACK_RENEW;
}

tnhost_wire_server *tnhost_wire_server_new(const char *sock_path, const char *what,
					   tnhost_wire_cb cb, void *data)
{
	struct sockaddr_un addr;
	if (!sock_path || !cb || _tnhost_wire_addr(sock_path, &addr) < 0) {
		dlog_print(DLOG_ERROR, TAG, "%s: bad socket path", what);
		return NULL;
	}
	tnhost_mainloop_init();
	gchar *dir = g_path_get_dirname(sock_path);
	tnhost_mkdirs(dir, 0755);
	g_free(dir);

	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return NULL;
	/* A socket file left by a dead owner is replaced. */
	unlink(sock_path);
	if (bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) < 0 || listen(fd, SOMAXCONN) < 0) {
		dlog_print(DLOG_ERROR, TAG, "%s: cannot listen on %s: %s", what, sock_path, strerror(errno));
		close(fd);
		return NULL;
	}
	tnhost_wire_server *s = new tnhost_wire_server();
	s->path = sock_path;
	s->what = what ? what : "socket";
	s->fd = fd;
	s->cb = cb;
	s->data = data;
	s->dispatching = false;
	s->closing = false;
	s->handler = ecore_main_fd_handler_add(fd, ECORE_FD_READ, _tnhost_wire_accept, s, NULL, NULL);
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
