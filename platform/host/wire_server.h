/* The listening side of the layer's socket servers: the wire server
 * (one-way frames dispatched in arrival order, wire.h) and the control
 * socket (frames answered on their own connection, ctl_server.h) both
 * listen, accept, keep their connections and close them through it. What a
 * connection's bytes mean, and when they are read, stays its server's.
 * Main thread only. */
#ifndef TNHOST_WIRE_SERVER_H
#define TNHOST_WIRE_SERVER_H

#include "wire.h"

#include <Ecore.h>
#include <sys/types.h>

#include <list>
#include <string>

struct tnhost_wire_listener;

/* One accepted connection; each server derives its own. Deleting it
 * removes its handler and timer and closes it (tnhost_wire_conn_close
 * also takes it off its listener's list). */
struct tnhost_wire_conn {
	tnhost_wire_listener *listener = NULL;
	int fd = -1;
	pid_t pid = 0; /* from SO_PEERCRED at accept time */
	Ecore_Fd_Handler *handler = NULL;
	/* the server's own: runs while a frame is incomplete */
	Ecore_Timer *timer = NULL;
	/* read, not yet taken as frames */
	std::string buf;

	virtual ~tnhost_wire_conn();
};

struct tnhost_wire_listener {
	std::string path;
	std::string what; /* names the socket in log lines */
	int fd = -1;
	Ecore_Fd_Handler *handler = NULL;
	std::list<tnhost_wire_conn *> conns;
};

/* Listens at sock_path, on_accept(data) called on the main loop while
 * connections wait. false (logged) without a path or a callback (has_cb),
 * or when the socket cannot listen. */
bool tnhost_wire_listener_open(tnhost_wire_listener *l, const char *sock_path, const char *what, bool has_cb,
			       Ecore_Fd_Cb on_accept, void *data);

/* Closes every connection, stops listening and removes the socket file. */
void tnhost_wire_listener_close(tnhost_wire_listener *l);

/* Closes a connection and takes it off its listener's list; c is gone
 * afterwards. */
void tnhost_wire_conn_close(tnhost_wire_conn *c);

/* Puts an accepted descriptor in c and c on l's list, read by on_read with
 * data c. */
void tnhost_wire_listener_add(tnhost_wire_listener *l, tnhost_wire_conn *c, int fd, pid_t pid,
			      Ecore_Fd_Cb on_read, void *data);

/* Accepts one waiting connection as a new Conn, on_read getting the Conn
 * as its data. NULL when none waits. */
template <class Conn>
Conn *tnhost_wire_listener_accept(tnhost_wire_listener *l, Ecore_Fd_Cb on_read)
{
	pid_t pid;
	int fd = tnhost_wire_accept(l->fd, &pid);
	if (fd < 0)
		return NULL;
	Conn *c = new Conn();
	tnhost_wire_listener_add(l, c, fd, pid, on_read, c);
	return c;
}

#endif
