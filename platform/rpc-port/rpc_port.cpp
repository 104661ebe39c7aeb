/* rpc-port connections over Unix stream sockets run/rpc/<h>.sock.
 *
 * A connection carries frames: a 4-byte little-endian length, then a kind
 * byte and its payload. The proxy opens with HELLO (its app id as the layer
 * knows it); the stub checks that id against the connecting process's
 * credentials and answers ACCEPT (the instance id it gave the connection)
 * or REJECT. Then MAIN frames carry requests and replies, CALLBACK frames
 * the stub's calls to the proxy. */
#include "rpc_port_internal.h"

#include <dlog.h>
#include <tnhost.h>
#include <wire.h>

#include <Ecore.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <list>
#include <string>

#define TAG "TNHOST"
// Seconds, the unit ecore_timer_add takes; the two limits below are in milliseconds.
#define RPC_HELLO_TIMEOUT 5.0
#define RPC_REPLY_TIMEOUT_MS 5000
#define RPC_WRITE_TIMEOUT_MS 5000

enum {
	RPC_FRAME_HELLO = 'H',
	RPC_FRAME_ACCEPT = 'A',
	RPC_FRAME_REJECT = 'R',
	RPC_FRAME_MAIN = 'M',
	RPC_FRAME_CALLBACK = 'C',
};

struct rpc_conn;

// What callers hold as rpc_port_h: a way to one of a connection's two queues. conn turns null when
// the connection ends, after which reading or writing through the port gives IO_ERROR instead of
// touching freed memory.
struct rpc_port_s {
	rpc_conn *conn;
	rpc_port_port_type_e type;
};

struct rpc_frame {
	char kind;
	std::string payload;
};

// One socket and what has been read from it. Its owner sets either stub or proxy, which decides
// how frames are sorted and whether reading the main port waits. Bytes go from in to pending or
// main_q, and the owner's dispatch moves pending frames on.
struct rpc_conn {
	rpc_port_stub_s *stub;   /* the stub's side of a connection, or */
	rpc_port_proxy_s *proxy; /* the proxy's */
	int fd;
	pid_t pid;
	Ecore_Fd_Handler *handler;
	Ecore_Timer *hello_timer;
	std::string in;
	std::deque<rpc_frame> pending; /* frames waiting for dispatch */
	std::deque<std::string> main_q;
	std::deque<std::string> callback_q;
	bool open;
	std::string peer;     /* stub side: the proxy's app id */
	std::string instance;
	rpc_port_s *main_port;
	rpc_port_s *callback_port;
};

struct rpc_port_stub_s {
	std::string port_name;
	std::string path;
	int fd;
	Ecore_Fd_Handler *handler;
	std::list<rpc_conn *> conns;
	std::list<rpc_port_s *> dead_ports;
	unsigned next_instance;
	// Counts reads whose handlers are running. While it is above zero, destroying the stub only
	// sets doomed, and the read that brings it back to zero does the freeing.
	int busy;
	bool doomed;
	bool trusted;
	rpc_port_stub_connected_event_cb connected_cb;
	void *connected_data;
	rpc_port_stub_disconnected_event_cb disconnected_cb;
	void *disconnected_data;
	rpc_port_stub_received_event_cb received_cb;
	void *received_data;
};

struct rpc_port_proxy_s {
	std::string endpoint;
	std::string port_name;
	rpc_conn *conn;
	std::list<rpc_port_s *> dead_ports;
	// Set while a dispatch is queued on the main loop, so that a second one is not queued and
	// freeing the proxy can cancel it.
	Ecore_Job *job;
	int busy;
	bool doomed;
	rpc_port_proxy_connected_event_cb connected_cb;
	void *connected_data;
	rpc_port_proxy_disconnected_event_cb disconnected_cb;
	void *disconnected_data;
	rpc_port_proxy_rejected_event_cb rejected_cb;
	void *rejected_data;
	rpc_port_proxy_received_event_cb received_cb;
	void *received_data;
};

static __thread int rpc_last_result;

void _rpc_port_set_last_result(int r)
{
	rpc_last_result = r;
}

int rpc_port_get_last_result(void)
{
	return rpc_last_result;
}

// Stub and proxy must join the same two names here to meet: the stub gives its own app id, the
// proxy the id it wants to reach. App "a.b" with port "p" hashes "a.b:p".
static std::string _rpc_socket_path(const char *app_id, const char *port)
{
	return tnhost_wire_hashed_path("rpc", std::string(app_id) + ":" + port);
}

/* One event callback of each kind per stub or proxy. */
template <typename T, typename CB>
static int _rpc_set_cb(T *h, CB cb, void *user_data, CB T::*cb_field, void *T::*data_field)
{
	if (!h || !cb)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	h->*cb_field = cb;
	h->*data_field = user_data;
	return RPC_PORT_ERROR_NONE;
}

/* ---- connections ------------------------------------------------------------ */

static rpc_conn *_rpc_conn_new(int fd)
{
	rpc_conn *c = new rpc_conn();
	c->stub = NULL;
	c->proxy = NULL;
	c->fd = fd;
	c->pid = 0;
	c->handler = NULL;
	c->hello_timer = NULL;
	c->open = false;
	/* Ports outlive their connection (a holder may keep one after the
	 * peer left, and its sends then fail); the owner frees them. */
	c->main_port = new rpc_port_s{c, RPC_PORT_PORT_MAIN};
	c->callback_port = new rpc_port_s{c, RPC_PORT_PORT_CALLBACK};
	return c;
}

// Cuts both ports loose before c is deleted and hands them to the owner's list. The owner must
// also forget its own pointer to c.
static void _rpc_conn_free(rpc_conn *c, std::list<rpc_port_s *> *dead_ports)
{
	c->main_port->conn = NULL;
	c->callback_port->conn = NULL;
	dead_ports->push_back(c->main_port);
	dead_ports->push_back(c->callback_port);
	if (c->handler)
		ecore_main_fd_handler_del(c->handler);
	if (c->hello_timer)
		ecore_timer_del(c->hello_timer);
	if (c->fd >= 0)
		close(c->fd);
	delete c;
}

static int _rpc_conn_write(rpc_conn *c, char kind, const std::string &payload)
{
	if (!c || c->fd < 0)
		return RPC_PORT_ERROR_IO_ERROR;
	std::string body(1, kind);
	body += payload;
	// The kind byte counts towards the limit, so the largest payload is one byte less than
	// TNHOST_WIRE_MAX_PAYLOAD. A payload of "ab" with kind 'H' gives a body of 3 bytes, "Hab",
	// which is sent behind its length.
	if (body.size() > TNHOST_WIRE_MAX_PAYLOAD)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	std::string f = tnhost_wire_frame(body.data(), body.size());
	if (tnhost_wire_write_all(c->fd, f.data(), f.size(), RPC_WRITE_TIMEOUT_MS) != 0)
		return RPC_PORT_ERROR_IO_ERROR;
	return RPC_PORT_ERROR_NONE;
}

/* Moves whole frames out of c->in: replies on a proxy's main port straight
 * to its queue (a caller may be waiting for one), the rest to pending.
 * false when the peer broke the framing. */
static bool _rpc_conn_parse(rpc_conn *c)
{
	size_t at = 0;
	std::string body;
	int taken;
	bool ok = true;
	while ((taken = tnhost_wire_take_frame(c->in, &at, &body)) == 1) {
		/* every frame holds at least its kind */
		if (body.empty()) {
			ok = false;
			break;
		}
		rpc_frame f;
		f.kind = body[0];
		f.payload = body.substr(1);
		// Before the ACCEPT is handled, MAIN frames must wait behind it in pending;
		// _rpc_proxy_dispatch moves them over when it opens the connection.
		if (c->proxy && c->open && f.kind == RPC_FRAME_MAIN)
			c->main_q.push_back(std::move(f.payload));
		else
			c->pending.push_back(std::move(f));
	}
	// Only the whole frames taken are cut off. With 10 bytes read and a first frame of 4 + 3
	// bytes, at is 7 and the last 3 bytes stay for the next read.
	c->in.erase(0, at);
	if (taken < 0 || !ok) {
		dlog_print(DLOG_ERROR, TAG, "rpc port: bad frame length from pid %d", (int)c->pid);
		return false;
	}
	return true;
}

/* Reads what the socket has; false when it closed or failed. */
static bool _rpc_conn_pump(rpc_conn *c)
{
	for (;;) {
		// The limit leaves room for one largest frame with its 4-byte length. On 2 the loop reads
		// again, after parsing has made room; 0 ends it with the socket still up, and other
		// results count as closed.
		int r = tnhost_wire_read_available(c->fd, &c->in, (size_t)TNHOST_WIRE_MAX_PAYLOAD + 4);
		// Parsing comes before r is looked at, so frames that arrived together with the hang-up
		// are still queued.
		if (!_rpc_conn_parse(c))
			return false;
		if (r != 2)
			return r == 0;
	}
}

static long long _rpc_now_ms(void)
{
	// The monotonic clock does not jump when the system time is set, which a deadline needs. 2 s
	// and 500000000 ns give 2500.
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static void _rpc_proxy_schedule(rpc_port_proxy_s *p);

// Takes the oldest parcel from the port's queue; bytes is left alone on failure. An empty queue
// fails at once, except on a proxy's main port. That one polls its own socket instead of running
// the main loop, so no event callback runs during the wait.
int _rpc_port_take(rpc_port_h port, std::string *bytes)
{
	rpc_conn *c = port->conn;
	if (!c || c->fd < 0)
		return RPC_PORT_ERROR_IO_ERROR;
	std::deque<std::string> &q = port->type == RPC_PORT_PORT_MAIN ? c->main_q : c->callback_q;
	/* A proxy waits for its reply; callback parcels arriving meanwhile are
	 * announced once the caller is back on the main loop. */
	if (q.empty() && c->proxy && port->type == RPC_PORT_PORT_MAIN) {
		long long deadline = _rpc_now_ms() + RPC_REPLY_TIMEOUT_MS;
		bool alive = true;
		while (q.empty() && alive) {
			// The time left is worked out anew each round, so signals and partial frames do not
			// lengthen the wait: 1200 ms after the start, poll gets at most 3800 ms.
			long long left = deadline - _rpc_now_ms();
			if (left <= 0)
				break;
			struct pollfd p = {c->fd, POLLIN, 0};
			int pr = poll(&p, 1, (int)left);
			if (pr < 0 && errno == EINTR)
				continue;
			if (pr <= 0)
				break;
			alive = _rpc_conn_pump(c);
		}
		// The wait may have read frames of other kinds or the hang-up, and the fd handler may not
		// fire for those frames again, since their bytes are already off the socket.
		if (!c->pending.empty() || !alive)
			_rpc_proxy_schedule(c->proxy);
	}
	if (q.empty())
		return RPC_PORT_ERROR_IO_ERROR;
	*bytes = std::move(q.front());
	q.pop_front();
	return RPC_PORT_ERROR_NONE;
}

int _rpc_port_put(rpc_port_h port, const std::string &bytes)
{
	rpc_conn *c = port->conn;
	if (!c || !c->open)
		return RPC_PORT_ERROR_IO_ERROR;
	// CALLBACK frames go from stub to proxy only, so a proxy cannot write on its callback port.
	if (c->proxy && port->type == RPC_PORT_PORT_CALLBACK)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	return _rpc_conn_write(c, port->type == RPC_PORT_PORT_MAIN ? RPC_FRAME_MAIN : RPC_FRAME_CALLBACK, bytes);
}

/* ---- stub ---------------------------------------------------------------------- */

static void _rpc_free_ports(std::list<rpc_port_s *> &ports)
{
	for (rpc_port_s *p : ports)
		delete p;
	ports.clear();
}

// Order matters: freeing the connections adds their ports to dead_ports, which is emptied after
// that. The socket file is removed only when this stub was listening on it, so a failed listen
// leaves the file alone.
static void _rpc_stub_free(rpc_port_stub_s *s)
{
	for (rpc_conn *c : s->conns)
		_rpc_conn_free(c, &s->dead_ports);
	s->conns.clear();
	if (s->handler)
		ecore_main_fd_handler_del(s->handler);
	if (s->fd >= 0) {
		close(s->fd);
		unlink(s->path.c_str());
	}
	_rpc_free_ports(s->dead_ports);
	delete s;
}

/* Ends a connection; the disconnected event when it was open and asked. */
static void _rpc_stub_drop(rpc_port_stub_s *s, rpc_conn *c, bool report)
{
	// c leaves the list before anything else, so a disconnected handler that asks for the port of
	// this instance finds nothing. The names are copied because c is deleted before the handler is
	// called.
	s->conns.remove(c);
	std::string sender = c->peer, instance = c->instance;
	bool was_open = c->open;
	_rpc_conn_free(c, &s->dead_ports);
	if (report && was_open && s->disconnected_cb && !s->doomed)
		s->disconnected_cb(sender.c_str(), instance.c_str(), s->disconnected_data);
}

// Compares pointers without reading through c, so it can be asked about a connection that a
// rejected HELLO has already freed.
static bool _rpc_stub_has(rpc_port_stub_s *s, rpc_conn *c)
{
	for (rpc_conn *x : s->conns)
		if (x == c)
			return true;
	return false;
}

/* True when app_id belongs to this process's package. */
static bool _rpc_same_package(const char *app_id)
{
	const char *self = tnhost_app_id();
	if (!self)
		return false;
	char *a = tnhost_package_of(app_id), *b = tnhost_package_of(self);
	bool same = a && b && strcmp(a, b) == 0;
	free(a);
	free(b);
	return same;
}

/* The proxy's app id is what the layer says of the connecting process: the
 * claim in HELLO must be the app whose pid file that process holds. */
static void _rpc_stub_hello(rpc_port_stub_s *s, rpc_conn *c, const std::string &claim)
{
	if (c->hello_timer) {
		ecore_timer_del(c->hello_timer);
		c->hello_timer = NULL;
	}
	// A NUL inside the claim would let tnhost_pid_is_app see a shorter name than the one kept as
	// the peer. REJECT is written before the drop, which closes the socket.
	if (claim.empty() || claim.find('\0') != std::string::npos || !tnhost_pid_is_app(c->pid, claim.c_str())) {
		dlog_print(DLOG_ERROR, TAG, "rpc port %s: pid %d is not %s: rejected", s->port_name.c_str(),
			   (int)c->pid, claim.empty() ? "an app" : claim.c_str());
		_rpc_conn_write(c, RPC_FRAME_REJECT, "");
		_rpc_stub_drop(s, c, false);
		return;
	}
	if (s->trusted && !_rpc_same_package(claim.c_str())) {
		dlog_print(DLOG_ERROR, TAG, "rpc port %s: %s is of another package: rejected", s->port_name.c_str(),
			   claim.c_str());
		_rpc_conn_write(c, RPC_FRAME_REJECT, "");
		_rpc_stub_drop(s, c, false);
		return;
	}
	c->peer = claim;
	// The counter keeps two connections from one process apart: app "a.b" with pid 1234 gets
	// "a.b::1234-1" and, on its next connection, "a.b::1234-2" if no other came between.
	c->instance = claim + "::" + std::to_string((long)c->pid) + "-" + std::to_string(++s->next_instance);
	if (_rpc_conn_write(c, RPC_FRAME_ACCEPT, c->instance) != RPC_PORT_ERROR_NONE) {
		_rpc_stub_drop(s, c, false);
		return;
	}
	// Opened before the handler runs, so that it can already get the ports and write to the proxy.
	c->open = true;
	if (s->connected_cb)
		s->connected_cb(c->peer.c_str(), c->instance.c_str(), s->connected_data);
}

/* Handles c's pending frames; false when c is gone. */
static bool _rpc_stub_dispatch(rpc_port_stub_s *s, rpc_conn *c)
{
	// The order of the tests matters: a handler may have destroyed the stub, and c may be freed,
	// so its pending queue is looked at last.
	while (!s->doomed && _rpc_stub_has(s, c) && !c->pending.empty()) {
		rpc_frame f = std::move(c->pending.front());
		c->pending.pop_front();
		if (!c->open) {
			if (f.kind != RPC_FRAME_HELLO) {
				dlog_print(DLOG_ERROR, TAG, "rpc port %s: pid %d spoke before HELLO: dropped",
					   s->port_name.c_str(), (int)c->pid);
				_rpc_stub_drop(s, c, false);
				return false;
			}
			_rpc_stub_hello(s, c, f.payload);
			continue;
		}
		if (f.kind != RPC_FRAME_MAIN) {
			dlog_print(DLOG_ERROR, TAG, "rpc port %s: unexpected frame %d from %s: dropped",
				   s->port_name.c_str(), f.kind, c->peer.c_str());
			continue;
		}
		c->main_q.push_back(std::move(f.payload));
		if (s->received_cb) {
			std::string sender = c->peer, instance = c->instance;
			int r = s->received_cb(sender.c_str(), instance.c_str(), c->main_port, s->received_data);
			if (r != 0)
				dlog_print(DLOG_WARN, TAG, "rpc port %s: received handler of %s gave %d",
					   s->port_name.c_str(), sender.c_str(), r);
		}
		/* What the handler did not read is dropped with its event. */
		if (!s->doomed && _rpc_stub_has(s, c))
			c->main_q.clear();
	}
	return !s->doomed && _rpc_stub_has(s, c);
}

static Eina_Bool _rpc_stub_conn_read(void *data, Ecore_Fd_Handler *)
{
	rpc_conn *c = static_cast<rpc_conn *>(data);
	rpc_port_stub_s *s = c->stub;
	bool alive = _rpc_conn_pump(c);
	s->busy++;
	/* The frames that came before a hang-up are still served. */
	if (_rpc_stub_dispatch(s, c) && !alive)
		_rpc_stub_drop(s, c, true);
	s->busy--;
	if (s->doomed && !s->busy)
		_rpc_stub_free(s);
	return ECORE_CALLBACK_RENEW;
}

static Eina_Bool _rpc_stub_hello_timeout(void *data)
{
	rpc_conn *c = static_cast<rpc_conn *>(data);
	// The timer ends itself by returning CANCEL, so _rpc_conn_free must not delete it too.
	c->hello_timer = NULL;
	dlog_print(DLOG_ERROR, TAG, "rpc port %s: pid %d sent no HELLO: dropped", c->stub->port_name.c_str(),
		   (int)c->pid);
	_rpc_stub_drop(c->stub, c, false);
	return ECORE_CALLBACK_CANCEL;
}

static Eina_Bool _rpc_stub_accept(void *data, Ecore_Fd_Handler *)
{
	rpc_port_stub_s *s = static_cast<rpc_port_stub_s *>(data);
	// Takes waiting connections until accept gives none. Each new one has five seconds to send
	// HELLO, and get_port does not find it before it is accepted.
	for (;;) {
		pid_t peer_pid;
		int fd = tnhost_wire_accept(s->fd, &peer_pid);
		if (fd < 0)
			break;
		rpc_conn *c = _rpc_conn_new(fd);
		c->stub = s;
		c->pid = peer_pid;
		s->conns.push_back(c);
		c->handler = ecore_main_fd_handler_add(fd, ECORE_FD_READ, _rpc_stub_conn_read, c, NULL, NULL);
		c->hello_timer = ecore_timer_add(RPC_HELLO_TIMEOUT, _rpc_stub_hello_timeout, c);
	}
	return ECORE_CALLBACK_RENEW;
}

int rpc_port_stub_create(rpc_port_stub_h *h, const char *port_name)
{
	if (!h || !port_name || !*port_name)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	rpc_port_stub_s *s = new (std::nothrow) rpc_port_stub_s();
	if (!s)
		return RPC_PORT_ERROR_OUT_OF_MEMORY;
	s->port_name = port_name;
	// 0 is a valid descriptor, so -1 marks a stub that does not listen yet.
	s->fd = -1;
	s->handler = NULL;
	s->next_instance = 0;
	s->busy = 0;
	s->doomed = false;
	s->trusted = false;
	s->connected_cb = NULL;
	s->disconnected_cb = NULL;
	s->received_cb = NULL;
	*h = s;
	return RPC_PORT_ERROR_NONE;
}

int rpc_port_stub_destroy(rpc_port_stub_h h)
{
	if (!h)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	h->doomed = true;
	if (!h->busy)
		_rpc_stub_free(h);
	return RPC_PORT_ERROR_NONE;
}

int rpc_port_stub_set_trusted(rpc_port_stub_h h, bool trusted)
{
	if (!h)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	// Looked at when a HELLO is handled, so connections already accepted are not checked again.
	h->trusted = trusted;
	return RPC_PORT_ERROR_NONE;
}

int rpc_port_stub_listen(rpc_port_stub_h h)
{
	if (!h)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	if (h->fd >= 0)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	const char *self = tnhost_app_id();
	// Proxies find the socket from the app id and the port name, so the process must hold that app
	// id before it takes the path.
	if (!self || !tnhost_pid_is_app(getpid(), self)) {
		dlog_print(DLOG_ERROR, TAG, "rpc port %s: this process is not the running owner of %s",
			   h->port_name.c_str(), self ? self : "an app id");
		return RPC_PORT_ERROR_IO_ERROR;
	}
	tnhost_mainloop_init();
	h->path = _rpc_socket_path(self, h->port_name.c_str());
	/* The owner's pid lock is held, so a socket file left there is a dead
	 * owner's, which the listen replaces. */
	std::string what = "rpc port " + h->port_name;
	int fd = tnhost_wire_listen(h->path.c_str(), what.c_str());
	if (fd < 0)
		return RPC_PORT_ERROR_IO_ERROR;
	h->fd = fd;
	h->handler = ecore_main_fd_handler_add(fd, ECORE_FD_READ, _rpc_stub_accept, h, NULL, NULL);
	return RPC_PORT_ERROR_NONE;
}

int rpc_port_stub_add_connected_event_cb(rpc_port_stub_h h, rpc_port_stub_connected_event_cb cb, void *user_data)
{
	return _rpc_set_cb(h, cb, user_data, &rpc_port_stub_s::connected_cb, &rpc_port_stub_s::connected_data);
}

int rpc_port_stub_add_disconnected_event_cb(rpc_port_stub_h h, rpc_port_stub_disconnected_event_cb cb, void *user_data)
{
	return _rpc_set_cb(h, cb, user_data, &rpc_port_stub_s::disconnected_cb, &rpc_port_stub_s::disconnected_data);
}

int rpc_port_stub_add_received_event_cb(rpc_port_stub_h h, rpc_port_stub_received_event_cb cb, void *user_data)
{
	return _rpc_set_cb(h, cb, user_data, &rpc_port_stub_s::received_cb, &rpc_port_stub_s::received_data);
}

// Finds an open connection by the instance id that its events carried. The port stays allocated
// until the stub is freed. A type other than MAIN gives the callback port.
int rpc_port_stub_get_port(rpc_port_stub_h h, rpc_port_port_type_e type, const char *instance, rpc_port_h *port)
{
	if (!h || !instance || !port)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	for (rpc_conn *c : h->conns) {
		if (c->open && c->instance == instance) {
			*port = type == RPC_PORT_PORT_MAIN ? c->main_port : c->callback_port;
			return RPC_PORT_ERROR_NONE;
		}
	}
	return RPC_PORT_ERROR_INVALID_PARAMETER;
}

/* ---- proxy ----------------------------------------------------------------------- */

static void _rpc_proxy_close(rpc_port_proxy_s *p)
{
	if (p->conn) {
		_rpc_conn_free(p->conn, &p->dead_ports);
		p->conn = NULL;
	}
}

// The job holds a plain pointer to p, so it must be cancelled. Closing comes before
// _rpc_free_ports, as it adds the connection's ports to that list.
static void _rpc_proxy_free(rpc_port_proxy_s *p)
{
	if (p->job)
		ecore_job_del(p->job);
	_rpc_proxy_close(p);
	_rpc_free_ports(p->dead_ports);
	delete p;
}

/* Handles pending frames; then, when the socket closed, the end. */
static void _rpc_proxy_dispatch(rpc_port_proxy_s *p, bool alive)
{
	// Handlers may destroy the proxy; busy puts the freeing off to the end of this call. Callers
	// must not touch p afterwards.
	p->busy++;
	while (!p->doomed && p->conn && !p->conn->pending.empty()) {
		rpc_conn *c = p->conn;
		rpc_frame f = std::move(c->pending.front());
		c->pending.pop_front();
		if (!c->open) {
			// The first frame decides: an ACCEPT opens the connection, and another kind counts as
			// a rejection.
			if (f.kind == RPC_FRAME_ACCEPT) {
				c->open = true;
				c->instance = f.payload;
				/* Replies that came behind the ACCEPT belong to the main queue. */
				for (auto it = c->pending.begin(); it != c->pending.end();) {
					if (it->kind == RPC_FRAME_MAIN) {
						c->main_q.push_back(std::move(it->payload));
						it = c->pending.erase(it);
					} else {
						++it;
					}
				}
				_rpc_port_set_last_result(RPC_PORT_ERROR_NONE);
				if (p->connected_cb)
					p->connected_cb(p->endpoint.c_str(), p->port_name.c_str(), c->main_port,
							p->connected_data);
			} else {
				_rpc_proxy_close(p);
				_rpc_port_set_last_result(RPC_PORT_ERROR_PERMISSION_DENIED);
				dlog_print(DLOG_ERROR, TAG, "rpc port %s of %s: rejected", p->port_name.c_str(),
					   p->endpoint.c_str());
				if (p->rejected_cb)
					p->rejected_cb(p->endpoint.c_str(), p->port_name.c_str(), p->rejected_data);
			}
			continue;
		}
		if (f.kind != RPC_FRAME_CALLBACK)
			continue;
		// The handler is given no port and reads the parcel through the callback port; what it
		// leaves is dropped, so parcels do not pile up across events.
		c->callback_q.push_back(std::move(f.payload));
		if (p->received_cb)
			p->received_cb(p->endpoint.c_str(), p->port_name.c_str(), p->received_data);
		if (!p->doomed && p->conn == c)
			c->callback_q.clear();
	}
	if (!alive && !p->doomed && p->conn) {
		// Closing clears conn, so whether it was open is noted first. A hang-up before ACCEPT is
		// reported as a rejection with PERMISSION_DENIED, one after it as a disconnection with
		// IO_ERROR.
		bool was_open = p->conn->open;
		_rpc_proxy_close(p);
		if (was_open) {
			_rpc_port_set_last_result(RPC_PORT_ERROR_IO_ERROR);
			if (p->disconnected_cb)
				p->disconnected_cb(p->endpoint.c_str(), p->port_name.c_str(), p->disconnected_data);
		} else {
			_rpc_port_set_last_result(RPC_PORT_ERROR_PERMISSION_DENIED);
			if (p->rejected_cb)
				p->rejected_cb(p->endpoint.c_str(), p->port_name.c_str(), p->rejected_data);
		}
	}
	p->busy--;
	if (p->doomed && !p->busy)
		_rpc_proxy_free(p);
}

static Eina_Bool _rpc_proxy_read(void *data, Ecore_Fd_Handler *)
{
	rpc_port_proxy_s *p = static_cast<rpc_port_proxy_s *>(data);
	bool alive = _rpc_conn_pump(p->conn);
	if (!alive && p->conn->handler) {
		/* The end is reported once, from the dispatch below. */
		ecore_main_fd_handler_del(p->conn->handler);
		p->conn->handler = NULL;
	}
	_rpc_proxy_dispatch(p, alive);
	return ECORE_CALLBACK_RENEW;
}

static void _rpc_proxy_job(void *data)
{
	rpc_port_proxy_s *p = static_cast<rpc_port_proxy_s *>(data);
	p->job = NULL;
	// A missing handler is how _rpc_proxy_schedule marks a closed socket; the dispatch then
	// reports the end after the pending frames.
	bool alive = p->conn && p->conn->handler;
	_rpc_proxy_dispatch(p, alive);
}

/* Events found while a caller waited for a reply run from the main loop. */
static void _rpc_proxy_schedule(rpc_port_proxy_s *p)
{
	if (p->conn && p->conn->handler) {
		/* A hang-up seen while waiting is reported from the job. */
		struct pollfd pf = {p->conn->fd, POLLIN, 0};
		if (poll(&pf, 1, 0) > 0 && (pf.revents & (POLLHUP | POLLERR))) {
			ecore_main_fd_handler_del(p->conn->handler);
			p->conn->handler = NULL;
		}
	}
	if (!p->job)
		p->job = ecore_job_add(_rpc_proxy_job, p);
}

int rpc_port_proxy_create(rpc_port_proxy_h *h)
{
	if (!h)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	rpc_port_proxy_s *p = new (std::nothrow) rpc_port_proxy_s();
	if (!p)
		return RPC_PORT_ERROR_OUT_OF_MEMORY;
	p->conn = NULL;
	p->job = NULL;
	p->busy = 0;
	p->doomed = false;
	p->connected_cb = NULL;
	p->disconnected_cb = NULL;
	p->rejected_cb = NULL;
	p->received_cb = NULL;
	*h = p;
	return RPC_PORT_ERROR_NONE;
}

int rpc_port_proxy_destroy(rpc_port_proxy_h h)
{
	if (!h)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	h->doomed = true;
	if (!h->busy)
		_rpc_proxy_free(h);
	return RPC_PORT_ERROR_NONE;
}

// Returning NONE means only that HELLO was written. The stub's verdict comes later from the main
// loop, through the connected or rejected handler, so these should be added before the loop runs
// again.
int rpc_port_proxy_connect(rpc_port_proxy_h h, const char *appid, const char *port)
{
	if (!h || !appid || !*appid || !port || !*port)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	if (h->conn)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	const char *self = tnhost_app_id();
	if (!self) {
		dlog_print(DLOG_ERROR, TAG, "rpc port %s of %s: this process is no app", port, appid);
		return RPC_PORT_ERROR_IO_ERROR;
	}
	tnhost_mainloop_init();
	std::string path = _rpc_socket_path(appid, port);
	int fd = tnhost_wire_connect(path.c_str(), 0);
	if (fd < 0) {
		dlog_print(DLOG_ERROR, TAG, "rpc port %s of %s: nobody listens (%s)", port, appid, strerror(-fd));
		return RPC_PORT_ERROR_IO_ERROR;
	}
	int fl = fcntl(fd, F_GETFL);
	fcntl(fd, F_SETFL, fl | O_NONBLOCK);
	h->endpoint = appid;
	h->port_name = port;
	rpc_conn *c = _rpc_conn_new(fd);
	c->proxy = h;
	h->conn = c;
	// HELLO must be the first frame, or the stub drops the connection. When writing it fails,
	// closing copes with the read handler still being null and leaves the proxy free to connect
	// again.
	if (_rpc_conn_write(c, RPC_FRAME_HELLO, self) != RPC_PORT_ERROR_NONE) {
		_rpc_proxy_close(h);
		return RPC_PORT_ERROR_IO_ERROR;
	}
	c->handler = ecore_main_fd_handler_add(fd, ECORE_FD_READ, _rpc_proxy_read, h, NULL, NULL);
	return RPC_PORT_ERROR_NONE;
}

int rpc_port_proxy_add_connected_event_cb(rpc_port_proxy_h h, rpc_port_proxy_connected_event_cb cb, void *user_data)
{
	return _rpc_set_cb(h, cb, user_data, &rpc_port_proxy_s::connected_cb, &rpc_port_proxy_s::connected_data);
}

int rpc_port_proxy_add_disconnected_event_cb(rpc_port_proxy_h h, rpc_port_proxy_disconnected_event_cb cb, void *user_data)
{
	return _rpc_set_cb(h, cb, user_data, &rpc_port_proxy_s::disconnected_cb, &rpc_port_proxy_s::disconnected_data);
}

int rpc_port_proxy_add_rejected_event_cb(rpc_port_proxy_h h, rpc_port_proxy_rejected_event_cb cb, void *user_data)
{
	return _rpc_set_cb(h, cb, user_data, &rpc_port_proxy_s::rejected_cb, &rpc_port_proxy_s::rejected_data);
}

int rpc_port_proxy_add_received_event_cb(rpc_port_proxy_h h, rpc_port_proxy_received_event_cb cb, void *user_data)
{
	return _rpc_set_cb(h, cb, user_data, &rpc_port_proxy_s::received_cb, &rpc_port_proxy_s::received_data);
}

// Gives IO_ERROR until the ACCEPT has been handled. The port belongs to the proxy, so the caller
// must not free it.
int rpc_port_proxy_get_port(rpc_port_proxy_h h, rpc_port_port_type_e type, rpc_port_h *port)
{
	if (!h || !port)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	if (!h->conn || !h->conn->open)
		return RPC_PORT_ERROR_IO_ERROR;
	*port = type == RPC_PORT_PORT_MAIN ? h->conn->main_port : h->conn->callback_port;
	return RPC_PORT_ERROR_NONE;
}
