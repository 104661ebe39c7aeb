/* The control socket's wire: like the host wire (4-byte little-endian
 * length + MessagePack map), but each connection may carry several frames
 * and a frame may be answered on the same connection. Launch and life-cycle
 * messages are one-way; UI requests ({"ui": <verb>, ...}) get exactly one
 * reply frame. Main thread only; callbacks run on the Ecore main loop. */
#ifndef TNHOST_CTL_SERVER_H
#define TNHOST_CTL_SERVER_H

#include <msgpack.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>

struct tnhost_ctl_server;
/* One received frame that may be answered. Valid until answered with
 * tnhost_ctl_reply or, unanswered, until the callback returns. */
struct tnhost_ctl_request;

/* Called once per whole frame; keep req (tnhost_ctl_request_keep) to answer
 * after returning. */
typedef void (*tnhost_ctl_cb)(pid_t peer_pid, const uint8_t *payload, size_t len,
			      tnhost_ctl_request *req, void *data);

/* NULL on failure (logged). what names the socket in log lines. */
tnhost_ctl_server *tnhost_ctl_server_new(const char *sock_path, const char *what, tnhost_ctl_cb cb, void *data);
/* Drops every connection, answered or not. Safe from inside cb. */
void tnhost_ctl_server_free(tnhost_ctl_server *server);

/* Keeps req alive past the callback; it must then be answered. */
void tnhost_ctl_request_keep(tnhost_ctl_request *req);
/* Sends payload as one frame and frees req. A peer that has gone away is
 * not an error (the answer is dropped). */
void tnhost_ctl_reply(tnhost_ctl_request *req, const std::string &payload);

/* Client side: sends one request frame to sock_path and waits (blocking, at
 * most timeout_ms) for its single reply frame. 0 with *reply set to the
 * reply's payload; -ENOENT / -ECONNREFUSED when nobody listens, -ETIMEDOUT,
 * -EPROTO for a broken reply, or another -errno. */
int tnhost_ctl_call(const char *sock_path, const std::string &payload, std::string *reply, int timeout_ms);

/* JSON text of a MessagePack object (str as JSON strings, bin as base64
 * strings, maps with string keys only). */
std::string tnhost_msgpack_to_json(const msgpack_object *obj);

/* "<root>/run/apps/<app id>.ctl". */
std::string tnhost_app_ctl_path(const char *app_id);

/* Sends one frame to a running app's control socket, over a connection
 * kept for the next frames, so that this process's frames arrive in the
 * order sent. The app holds its lock a moment before its socket listens:
 * while it runs and its socket is not there yet, the send is tried again
 * for up to 2 s; a socket whose queue of connections is full has the frame
 * wait in this process while the connection is tried again, within the
 * same 2 s (tnhost_wire_send_kept). 0, -ESRCH when the app does not run
 * (or ended meanwhile), -ETIMEDOUT, -ENOBUFS while 1 MiB waits for it, or
 * another -errno. */
int tnhost_app_ctl_deliver(const char *app_id, const std::string &frame);

#endif
