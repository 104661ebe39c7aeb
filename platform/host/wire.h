/* The layer's socket wire: one connection carries one frame, a 4-byte
 * little-endian length followed by that many payload bytes (a MessagePack
 * map). Used by message ports and the apps' control sockets. */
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

/* Checks a whole connection's bytes: 0 with the payload span set;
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

/* A listening socket on the Ecore main loop. Whole frames are handed to cb
 * in the order their connections were accepted, with the sender's pid from
 * SO_PEERCRED. Main thread only. */
typedef void (*tnhost_wire_cb)(pid_t peer_pid, const uint8_t *payload, size_t len, void *data);
struct tnhost_wire_server;
/* NULL on failure (logged). what names the socket in log lines. */
tnhost_wire_server *tnhost_wire_server_new(const char *sock_path, const char *what,
					   tnhost_wire_cb cb, void *data);
/* Safe to call from inside cb. Removes the socket file. */
void tnhost_wire_server_free(tnhost_wire_server *server);

/* "<root>/run/<sub>/<h>.sock", <h> the first 16 hex digits of SHA-256 of key. */
std::string tnhost_wire_hashed_path(const char *sub, const std::string &key);

#endif
