/* The layer's socket wire: a connection carries one or more frames in a
 * row, each a 4-byte little-endian length followed by that many payload
 * bytes (a MessagePack map). Used by message ports and the apps' control
 * sockets. */
#ifndef TNHOST_WIRE_H
#define TNHOST_WIRE_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>

/* Largest payload a receiver accepts. */
#define TNHOST_WIRE_MAX_PAYLOAD (4u * 1024u * 1024u)

/* The frame around payload. */
std::string tnhost_wire_frame(const void *payload, size_t len);

/* The length word at the start of a frame (4 bytes at b). */
uint32_t tnhost_wire_len(const uint8_t *b);

/* Checks the bytes of one whole frame: 0 with the payload span set;
 * -EMSGSIZE when the length exceeds the limit, -EPROTO when the bytes are
 * shorter or longer than the length says. */
int tnhost_wire_parse(const uint8_t *buf, size_t len, const uint8_t **payload, size_t *plen);

/* ---- the socket helpers every socket of the layer uses ---- */

/* A listening socket at sock_path (non-blocking, close-on-exec): its folder
 * is made and a socket file left there by a dead owner replaced. The
 * descriptor, or -errno (logged, what naming the socket). */
int tnhost_wire_listen(const char *sock_path, const char *what);

/* A blocking, close-on-exec connection to sock_path; with send_timeout_ms
 * above 0 a write that cannot go on for that long fails. The descriptor,
 * or -errno (-ENOENT / -ECONNREFUSED when nobody listens). */
int tnhost_wire_connect(const char *sock_path, int send_timeout_ms);

/* Writes all of data on fd (SIGPIPE never raised). When the socket has no
 * room (a non-blocking one, or a blocking one's send time-out ran out) it
 * waits at most timeout_ms more for some, each time; 0 gives up at once.
 * 0 or -errno (-ETIMEDOUT, -EAGAIN with timeout_ms 0). */
int tnhost_wire_write_all(int fd, const void *data, size_t len, int timeout_ms);

/* Reads what fd (non-blocking) has now onto buf. 0 when nothing more is
 * there now, 1 when the peer closed (what came before is in buf), 2 when
 * it stopped because buf held more than max bytes (more may wait), or
 * -errno on an error. */
int tnhost_wire_read_available(int fd, std::string *buf, size_t max);

/* Takes the whole frame that starts at *at in buf: its payload into
 * *payload, *at moved past it (the caller erases the frames taken at
 * once). 1 taken, 0 not whole yet, -EMSGSIZE when its length exceeds the
 * limit. */
int tnhost_wire_take_frame(const std::string &buf, size_t *at, std::string *payload);

/* Connects to a listening socket, writes frame and closes; bounded by a
 * five-second send timeout. 0, -ENOENT / -ECONNREFUSED when nobody listens,
 * or another -errno. */
int tnhost_wire_send(const char *sock_path, const std::string &frame);

/* Connects, writes len bytes as they are (no frame) and closes; for
 * peers that read plain text. Same results as tnhost_wire_send. */
int tnhost_wire_send_raw(const char *sock_path, const void *data, size_t len);

/* Connects and closes without sending, never waiting: 0 when a listener
 * took the connection, -EAGAIN when its queue of connections is full. */
int tnhost_wire_probe(const char *sock_path);

/* Accepts one connection on a listening socket (non-blocking,
 * close-on-exec) and gives the peer's pid from its credentials (0 when
 * unknown). -1 when none is waiting. */
int tnhost_wire_accept(int listen_fd, pid_t *pid);

/* Writes frame on this process's kept connection to sock_path, connecting
 * when there is none; never waits for the receiver. What its socket has no
 * room for waits, whole frames in order, and is written on from the main
 * loop (and by later sends) as the receiver reads; at exit, or when the
 * connections are dropped, the program goes on writing it for up to 2 s.
 * While 1 MiB waits for the receiver a further frame is refused with
 * -ENOBUFS (the connection stays, nothing of the frame is sent), logged:
 * the first refusal, then every 10 s the count while refusals go on, and
 * the count in all once what waited is written or the connection ends;
 * what names the receiver in these lines, as the first send gave it. A
 * listener whose queue of connections is full has the frames wait the
 * same way (logged once), and the connection is tried again from the
 * main loop and by later sends for up to connect_ms; when that time is
 * over, what waited is dropped (logged) and the next send starts again.
 * A receiver that hung up since the last send is connected to anew, once;
 * a failed write drops the connection with what waited on it (logged).
 * 0, -ENOENT / -ECONNREFUSED when nobody listens, -ENOBUFS as said,
 * -EAGAIN when the listener takes no more connections and connect_ms is
 * 0, or another -errno. Any thread. */
int tnhost_wire_send_kept(const char *sock_path, const std::string &frame, int connect_ms, const char *what);

/* True while a kept connection to sock_path is up (no connect is made). */
bool tnhost_wire_kept_alive(const char *sock_path);

/* Closes every kept connection (a change of identity or host root), once
 * what waits on them was written or 2 s have passed. */
void tnhost_wire_drop_kept(void);

/* The sending end of one accepted connection, shared by all its frames. */
struct tnhost_wire_peer {
	pid_t pid;       /* from SO_PEERCRED at accept time */
	std::string app; /* the receiver's to fill: the app id it verified for
			  * this connection, kept while the connection lives */
};

/* A listening socket on the Ecore main loop. A connection's frames are read
 * until the sender closes; whole frames are handed to cb in order (a
 * connection's first frame in accept order, a later one from its first
 * byte; what open connections hold is read before new connections are
 * accepted). Main thread only. Its listening side, which the control
 * socket's server shares, is wire_server.h. */
typedef void (*tnhost_wire_cb)(tnhost_wire_peer *peer, const uint8_t *payload, size_t len, void *data);
struct tnhost_wire_server;
/* NULL on failure (logged). what names the socket in log lines. */
tnhost_wire_server *tnhost_wire_server_new(const char *sock_path, const char *what,
					   tnhost_wire_cb cb, void *data);
/* Safe to call from inside cb. Removes the socket file. */
void tnhost_wire_server_free(tnhost_wire_server *server);

/* "<root>/run/<sub>/<h>.sock", <h> the first 16 hex digits of SHA-256 of key. */
std::string tnhost_wire_hashed_path(const char *sub, const std::string &key);

#endif
