/* The control socket: frames in, answers out on the same connection. */
#include "ctl_server.h"

#include "tnhost.h"
#include "wire_server.h"

#include <dlog.h>

#include <Ecore.h>
#include <errno.h>
#include <glib.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>


#define TAG "TNHOST"
/* An incomplete frame is dropped after this long without progress. */
#define CTL_FRAME_TIMEOUT 5.0
#define CTL_WRITE_TIMEOUT_MS 5000
/* what one read may add beyond the largest frame */
#define CTL_READ_SLACK 65536

struct ctl_conn;

struct tnhost_ctl_request {
	ctl_conn *conn; /* NULL once the connection is gone */
	bool kept;
	bool in_cb;     /* the dispatch loop frees it */
};

/* The wire server's connection, with the frame waiting for its answer. */
struct ctl_conn : tnhost_wire_conn {
	tnhost_ctl_server *server = NULL;
	tnhost_ctl_request *pending = NULL;
	bool peer_closed = false;

	~ctl_conn() override
	{
		if (pending)
			pending->conn = NULL;
	}
};

struct tnhost_ctl_server {
	tnhost_wire_listener listener;
	tnhost_ctl_cb cb;
	void *data;
	int busy;
	bool closing;
};

static void _ctl_server_destroy(tnhost_ctl_server *s)
{
	tnhost_wire_listener_close(&s->listener);
	delete s;
}

static void _ctl_conn_drop(ctl_conn *c, const char *why)
{
	dlog_print(DLOG_ERROR, TAG, "%s: connection of pid %d dropped: %s", c->server->listener.what.c_str(),
		   (int)c->pid, why);
	tnhost_wire_conn_close(c);
}

static Eina_Bool _ctl_conn_timeout(void *data)
{
	ctl_conn *c = static_cast<ctl_conn *>(data);
	c->timer = NULL;
	_ctl_conn_drop(c, "incomplete frame timed out");
	return ECORE_CALLBACK_CANCEL;
}

/* Dispatches the whole frames buffered, one at a time: a frame waits while
 * the one before it is unanswered, so answers keep the frames' order.
 * false when the connection is gone. */
static bool _ctl_conn_process(ctl_conn *c)
{
	tnhost_ctl_server *s = c->server;
	while (!c->pending && !s->closing) {
		size_t at = 0;
		std::string payload;
		int taken = tnhost_wire_take_frame(c->buf, &at, &payload);
		if (taken < 0) {
			_ctl_conn_drop(c, "oversized frame");
			return false;
		}
		if (taken == 0)
			break;
		c->buf.erase(0, at);
		tnhost_ctl_request *req = new tnhost_ctl_request{c, false, true};
		c->pending = req;
		s->busy++;
		s->cb(c->pid, reinterpret_cast<const uint8_t *>(payload.data()), payload.size(), req, s->data);
		s->busy--;
		req->in_cb = false;
		bool alive = req->conn != NULL;
		if (!req->kept) {
			/* Answered already, or a one-way message. */
			if (alive)
				c->pending = NULL;
			delete req;
		}
		if (s->closing || !alive)
			return false;
	}
	if (c->timer) {
		ecore_timer_del(c->timer);
		c->timer = NULL;
	}
	if (!c->buf.empty() && !c->pending)
		c->timer = ecore_timer_add(CTL_FRAME_TIMEOUT, _ctl_conn_timeout, c);
	if (c->peer_closed && !c->pending) {
		if (!c->buf.empty())
			_ctl_conn_drop(c, "truncated frame");
		else
			tnhost_wire_conn_close(c);
		return false;
	}
	return true;
}

static void _ctl_finish(tnhost_ctl_server *s)
{
	if (s->closing && s->busy == 0)
		_ctl_server_destroy(s);
}

static Eina_Bool _ctl_conn_read(void *data, Ecore_Fd_Handler *)
{
	ctl_conn *c = static_cast<ctl_conn *>(data);
	tnhost_ctl_server *s = c->server;
	/* While an answer is pending nothing is taken out of the buffer, so
	 * what a peer may send meanwhile is bounded. */
	size_t max = c->pending ? (size_t)TNHOST_WIRE_MAX_PAYLOAD + 4 + CTL_READ_SLACK : SIZE_MAX;
	int r = tnhost_wire_read_available(c->fd, &c->buf, max);
	if (r == 2) {
		_ctl_conn_drop(c, "too many bytes while an answer is pending");
		return ECORE_CALLBACK_CANCEL;
	}
	if (r != 0) {
		c->peer_closed = true;
		if (c->handler) {
			ecore_main_fd_handler_del(c->handler);
			c->handler = NULL;
		}
	}
	s->busy++;
	_ctl_conn_process(c);
	s->busy--;
	_ctl_finish(s);
	return ECORE_CALLBACK_RENEW;
}

static Eina_Bool _ctl_accept(void *data, Ecore_Fd_Handler *)
{
	tnhost_ctl_server *s = static_cast<tnhost_ctl_server *>(data);
	/* A frame read here may close the server: it lives until the loop
	 * below is done with it. */
	s->busy++;
	while (ctl_conn *c = tnhost_wire_listener_accept<ctl_conn>(&s->listener, _ctl_conn_read)) {
		c->server = s;
		/* A sender writes right after connecting: read what is there now,
		 * so messages of consecutive connections keep their order. */
		_ctl_conn_read(c, NULL);
		if (s->closing)
			break;
	}
	s->busy--;
	_ctl_finish(s);
	return ECORE_CALLBACK_RENEW;
}

tnhost_ctl_server *tnhost_ctl_server_new(const char *sock_path, const char *what, tnhost_ctl_cb cb, void *data)
{
	tnhost_ctl_server *s = new tnhost_ctl_server();
	s->cb = cb;
	s->data = data;
	s->busy = 0;
	s->closing = false;
	if (!tnhost_wire_listener_open(&s->listener, sock_path, what, cb != NULL, _ctl_accept, s)) {
		delete s;
		return NULL;
	}
	return s;
}

void tnhost_ctl_server_free(tnhost_ctl_server *s)
{
	if (!s)
		return;
	s->closing = true;
	_ctl_finish(s);
}

void tnhost_ctl_request_keep(tnhost_ctl_request *req)
{
	if (req)
		req->kept = true;
}

void tnhost_ctl_reply(tnhost_ctl_request *req, const std::string &payload)
{
	if (!req)
		return;
	ctl_conn *c = req->conn;
	std::string frame = tnhost_wire_frame(payload.data(), payload.size());
	if (c && tnhost_wire_write_all(c->fd, frame.data(), frame.size(), CTL_WRITE_TIMEOUT_MS) != 0)
		dlog_print(DLOG_WARN, TAG, "%s: answer to pid %d not delivered", c->server->listener.what.c_str(),
			   (int)c->pid);
	if (req->in_cb) {
		/* Answered inside the callback: the dispatch loop frees it. */
		req->kept = false;
		return;
	}
	delete req;
	if (!c)
		return;
	c->pending = NULL;
	tnhost_ctl_server *s = c->server;
	s->busy++;
	_ctl_conn_process(c);
	s->busy--;
	_ctl_finish(s);
}

/* ---- client ---------------------------------------------------------------- */

static long _ctl_ms_left(const struct timespec *deadline)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	long ms = (deadline->tv_sec - now.tv_sec) * 1000 + (deadline->tv_nsec - now.tv_nsec) / 1000000;
	return ms < 0 ? 0 : ms;
}

int tnhost_ctl_call(const char *sock_path, const std::string &payload, std::string *reply, int timeout_ms)
{
	if (!sock_path || !reply)
		return -EINVAL;
	int fd = tnhost_wire_connect(sock_path, 0);
	if (fd < 0)
		return fd;
	struct timespec deadline;
	clock_gettime(CLOCK_MONOTONIC, &deadline);
	deadline.tv_sec += timeout_ms / 1000;
	deadline.tv_nsec += (long)(timeout_ms % 1000) * 1000000;
	if (deadline.tv_nsec >= 1000000000) {
		deadline.tv_sec++;
		deadline.tv_nsec -= 1000000000;
	}
	std::string frame = tnhost_wire_frame(payload.data(), payload.size());
	int ret = tnhost_wire_write_all(fd, frame.data(), frame.size(), CTL_WRITE_TIMEOUT_MS) == 0 ? 0 : -EIO;
	std::string buf;
	while (ret == 0) {
		size_t at = 0;
		int taken = tnhost_wire_take_frame(buf, &at, reply);
		if (taken < 0) {
			ret = -EPROTO;
			break;
		}
		if (taken == 1)
			break;
		struct pollfd p = {fd, POLLIN, 0};
		int pr = poll(&p, 1, (int)_ctl_ms_left(&deadline));
		if (pr < 0 && errno == EINTR)
			continue;
		if (pr == 0) {
			ret = -ETIMEDOUT;
			break;
		}
		char chunk[65536];
		ssize_t r = read(fd, chunk, sizeof(chunk));
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0) {
			ret = r < 0 ? -errno : -EPROTO;
			break;
		}
		buf.append(chunk, (size_t)r);
	}
	close(fd);
	return ret;
}

static void _ctl_json_str(std::string *out, const char *p, size_t n)
{
	char *q = NULL;
	std::string s(p, n);
	q = tnhost_json_quote(s.c_str());
	out->append(q ? q : "\"\"");
	free(q);
}

static void _ctl_json(const msgpack_object *o, std::string *out)
{
	char num[64];
	switch (o->type) {
	case MSGPACK_OBJECT_NIL:
		out->append("null");
		break;
	case MSGPACK_OBJECT_BOOLEAN:
		out->append(o->via.boolean ? "true" : "false");
		break;
	case MSGPACK_OBJECT_POSITIVE_INTEGER:
		snprintf(num, sizeof(num), "%llu", (unsigned long long)o->via.u64);
		out->append(num);
		break;
	case MSGPACK_OBJECT_NEGATIVE_INTEGER:
		snprintf(num, sizeof(num), "%lld", (long long)o->via.i64);
		out->append(num);
		break;
	case MSGPACK_OBJECT_FLOAT32:
	case MSGPACK_OBJECT_FLOAT64:
		snprintf(num, sizeof(num), "%.17g", o->via.f64);
		out->append(num);
		break;
	case MSGPACK_OBJECT_STR:
		_ctl_json_str(out, o->via.str.ptr, o->via.str.size);
		break;
	case MSGPACK_OBJECT_BIN: {
		gchar *b64 = g_base64_encode(reinterpret_cast<const guchar *>(o->via.bin.ptr), o->via.bin.size);
		out->append("\"").append(b64).append("\"");
		g_free(b64);
		break;
	}
	case MSGPACK_OBJECT_ARRAY:
		out->append("[");
		for (uint32_t i = 0; i < o->via.array.size; i++) {
			if (i)
				out->append(", ");
			_ctl_json(&o->via.array.ptr[i], out);
		}
		out->append("]");
		break;
	case MSGPACK_OBJECT_MAP:
		out->append("{");
		for (uint32_t i = 0; i < o->via.map.size; i++) {
			const msgpack_object *k = &o->via.map.ptr[i].key;
			if (i)
				out->append(", ");
			if (k->type == MSGPACK_OBJECT_STR)
				_ctl_json_str(out, k->via.str.ptr, k->via.str.size);
			else
				out->append("\"?\"");
			out->append(": ");
			_ctl_json(&o->via.map.ptr[i].val, out);
		}
		out->append("}");
		break;
	default:
		out->append("null");
		break;
	}
}

std::string tnhost_msgpack_to_json(const msgpack_object *obj)
{
	std::string out;
	if (obj)
		_ctl_json(obj, &out);
	return out;
}

std::string tnhost_app_ctl_path(const char *app_id)
{
	char *p = tnhost_path((std::string("run/apps/") + (app_id ? app_id : "") + ".ctl").c_str());
	std::string s = p;
	free(p);
	return s;
}

#define CTL_DELIVERY_TRIES 200
#define CTL_DELIVERY_STEP_US 10000

int tnhost_app_ctl_deliver(const char *app_id, const std::string &frame)
{
	std::string path = tnhost_app_ctl_path(app_id);
	std::string what = std::string("delivery to ") + app_id;
	for (int i = 0; i < CTL_DELIVERY_TRIES; i++) {
		if (!tnhost_app_is_running(app_id))
			return -ESRCH;
		/* One kept connection per program: frames sent one after the
		 * other arrive in that order (on connections of their own, the
		 * receiver may read a later one first). A listener with a full
		 * queue of connections is tried again within the same time, by
		 * the main loop, while the frame waits. */
		int left_ms = (CTL_DELIVERY_TRIES - i) * CTL_DELIVERY_STEP_US / 1000;
		int r = tnhost_wire_send_kept(path.c_str(), frame, left_ms, what.c_str());
		if (r != -ENOENT && r != -ECONNREFUSED)
			return r;
		usleep(CTL_DELIVERY_STEP_US);
	}
	return -ETIMEDOUT;
}
