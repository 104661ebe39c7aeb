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

/* Connects to a listening socket, writes frame and closes; bounded by a
 * five-second send timeout. 0, -ENOENT / -ECONNREFUSED when nobody listens,
 * or another -errno. */
int tnhost_wire_send(const char *sock_path, const std::string &frame);

/* Connects, writes len bytes as they are (no frame) and closes; for
 * peers that read plain text. Same results as tnhost_wire_send. */
int tnhost_wire_send_raw(const char *sock_path, const void *data, size_t len);

/* Connects and closes without sending: 0 when a listener accepted. */
int tnhost_wire_probe(const char *sock_path);

/* Accepts one connection on a listening socket (non-blocking,
 * close-on-exec) and gives the peer's pid from its credentials (0 when
 * unknown). -1 when none is waiting. */
int tnhost_wire_accept(int listen_fd, pid_t *pid);

/* Writes frame on this process's kept connection to sock_path, connecting
 * when there is none. A receiver that hung up since the last send is
 * connected to anew, once; a failed write drops the connection. Same
 * results as tnhost_wire_send. Any thread. */
int tnhost_wire_send_kept(const char *sock_path, const std::string &frame);

/* True while a kept connection to sock_path is up (no connect is made). */
bool tnhost_wire_kept_alive(const char *sock_path);

/* Closes every kept connection (a change of identity or host root). */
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
 * byte). Main thread only. */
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
