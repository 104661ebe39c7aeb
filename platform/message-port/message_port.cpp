#include "message_port.h"
#include "message_port_internal.h"

#include <bundle_internal.h>
#include <dlog.h>
#include <tnhost.h>
#include <wire.h>

#include <Ecore.h>
#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <vector>

#define TAG "TNHOST"
/* How long a connection that a receiver's full queue of connections has
 * no room for is tried again, its messages waiting: as long as a send once
 * waited for one. */
#define MP_CONNECT_MS 5000

struct mp_local_port {
	int id;
	std::string name;
	bool trusted;
	message_port_message_cb cb;
	void *data;
	tnhost_wire_server *server;
};

/* A watch follows the program that has its port up: a pidfd of that
 * program wakes the watcher when it ends, once all its sockets are closed
 * (a kill included), and the folder of the ports tells when a port's
 * socket is made or removed. Neither costs a timer or a connection (an open
 * connection that never sends would hold the receiver's order up). */
struct mp_watch {
	int id;
	std::string app;
	std::string port;
	bool trusted;
	std::string path;
	std::string file; /* the socket's name in its folder */
	message_port_registration_event_cb cb;
	void *data;
	int pidfd; /* the port's program while the port is up, else -1 */
	Ecore_Fd_Handler *handler;
};

static pthread_mutex_t mp_lock = PTHREAD_MUTEX_INITIALIZER;
static std::map<int, mp_local_port *> mp_ports;
static int mp_next_id = 1;
/* Main thread only. */
static std::map<int, mp_watch *> mp_watches;
static int mp_next_watch_id = 1;
static unsigned mp_dir_watch; /* the ports' folder, while a watch exists */

/* ---- receiving ------------------------------------------------------------------ */

static std::string _mp_socket_path(const char *app_id, const char *port, bool trusted)
{
	std::string key = std::string(app_id) + ":" + port;
	if (trusted)
		key += ":trusted";
	return tnhost_wire_hashed_path("mp", key);
}

static bool _mp_same_package(const char *a, const char *b)
{
	char *pa = tnhost_package_of(a);
	char *pb = tnhost_package_of(b);
	bool same = strcmp(pa, pb) == 0;
	free(pa);
	free(pb);
	return same;
}

/* Whether the connection's sender is app_id. The first message naming an
 * app is checked against the connecting process's run lock, while the
 * sender is still running; the answer is kept for the connection, so the
 * messages a program sent just before it exited are still its own. */
static bool _mp_sender_is(tnhost_wire_peer *peer, const std::string &app_id)
{
	if (!peer->app.empty() && peer->app == app_id)
		return true;
	if (!tnhost_pid_is_app(peer->pid, app_id.c_str()))
		return false;
	peer->app = app_id;
	return true;
}

static void _mp_received(tnhost_wire_peer *peer, const uint8_t *payload, size_t len, void *data)
{
	pid_t pid = peer->pid;
	int id = (int)(intptr_t)data;
	pthread_mutex_lock(&mp_lock);
	auto it = mp_ports.find(id);
	mp_local_port *port = it == mp_ports.end() ? NULL : it->second;
	pthread_mutex_unlock(&mp_lock);
	if (!port)
		return;

	mp_message msg;
	const char *why = NULL;
	if (_mp_message_decode(payload, len, &msg, &why) != 0) {
		dlog_print(DLOG_ERROR, TAG, "message port %s: bad message from pid %d dropped: %s",
			   port->name.c_str(), (int)pid, why);
		return;
	}
	if (!_mp_sender_is(peer, msg.from_app)) {
		dlog_print(DLOG_ERROR, TAG, "message port %s: pid %d is not %s: message dropped",
			   port->name.c_str(), (int)pid, msg.from_app.c_str());
		bundle_free(msg.message);
		return;
	}
	const char *self = tnhost_app_id();
	if (port->trusted && (!self || !_mp_same_package(self, msg.from_app.c_str()))) {
		dlog_print(DLOG_ERROR, TAG, "trusted message port %s: %s is of another package: message dropped",
			   port->name.c_str(), msg.from_app.c_str());
		bundle_free(msg.message);
		return;
	}
	port->cb(port->id, msg.from_app.c_str(), msg.has_from_port ? msg.from_port.c_str() : NULL,
		 msg.trusted, msg.message, port->data);
	bundle_free(msg.message);
}

static int _mp_register(const char *name, bool trusted, message_port_message_cb cb, void *user_data)
{
	if (!name || !*name || !cb)
		return MESSAGE_PORT_ERROR_INVALID_PARAMETER;
	const char *self = tnhost_app_id();
	if (!self) {
		dlog_print(DLOG_ERROR, TAG, "message port %s: this process is no app", name);
		return MESSAGE_PORT_ERROR_IO_ERROR;
	}
	for (auto &p : mp_ports) {
		if (p.second->name == name && p.second->trusted == trusted) {
			pthread_mutex_lock(&mp_lock);
			p.second->cb = cb;
			p.second->data = user_data;
			pthread_mutex_unlock(&mp_lock);
			return p.first;
		}
	}
	mp_local_port *port = new mp_local_port();
	pthread_mutex_lock(&mp_lock);
	port->id = mp_next_id++;
	pthread_mutex_unlock(&mp_lock);
	port->name = name;
	port->trusted = trusted;
	port->cb = cb;
	port->data = user_data;
	std::string path = _mp_socket_path(self, name, trusted);
	std::string what = std::string("message port ") + name;
	port->server = tnhost_wire_server_new(path.c_str(), what.c_str(), _mp_received, (void *)(intptr_t)port->id);
	if (!port->server) {
		delete port;
		return MESSAGE_PORT_ERROR_IO_ERROR;
	}
	pthread_mutex_lock(&mp_lock);
	mp_ports[port->id] = port;
	pthread_mutex_unlock(&mp_lock);
	return port->id;
}

int message_port_register_local_port(const char *local_port, message_port_message_cb callback, void *user_data)
{
	return _mp_register(local_port, false, callback, user_data);
}

int message_port_register_trusted_local_port(const char *trusted_local_port, message_port_message_cb callback,
					     void *user_data)
{
	return _mp_register(trusted_local_port, true, callback, user_data);
}

static int _mp_unregister(int id, bool trusted)
{
	pthread_mutex_lock(&mp_lock);
	auto it = mp_ports.find(id);
	if (it == mp_ports.end() || it->second->trusted != trusted) {
		pthread_mutex_unlock(&mp_lock);
		return MESSAGE_PORT_ERROR_PORT_NOT_FOUND;
	}
	mp_local_port *port = it->second;
	mp_ports.erase(it);
	pthread_mutex_unlock(&mp_lock);
	tnhost_wire_server_free(port->server);
	delete port;
	return MESSAGE_PORT_ERROR_NONE;
}

int message_port_unregister_local_port(int local_port_id)
{
	return _mp_unregister(local_port_id, false);
}

int message_port_unregister_trusted_local_port(int trusted_local_port_id)
{
	return _mp_unregister(trusted_local_port_id, true);
}

/* ---- watches on remote ports -------------------------------------------------- */

static Eina_Bool _mp_watch_owner_ended(void *data, Ecore_Fd_Handler *handler);

/* The handler goes before its descriptor is closed, so that a descriptor
 * opened later under the same number keeps its own handler. Safe inside
 * the handler. */
static void _mp_watch_unfollow(mp_watch *w)
{
	if (w->handler)
		ecore_main_fd_handler_del(w->handler);
	w->handler = NULL;
	if (w->pidfd >= 0)
		close(w->pidfd);
	w->pidfd = -1;
}

/* The port is up: the watch follows the program that runs its app. */
static void _mp_watch_follow(mp_watch *w)
{
	if (w->pidfd >= 0)
		return;
	pid_t pid = tnhost_app_pid(w->app.c_str());
	if (pid <= 0)
		return;
	/* Close-on-exec, as every pidfd. */
	int fd = (int)syscall(SYS_pidfd_open, pid, 0);
	if (fd < 0) {
		/* A program that has just ended leaves nothing to follow. */
		if (errno != ESRCH)
			dlog_print(DLOG_ERROR, TAG, "message port %s/%s: pidfd_open(%d): %s", w->app.c_str(),
				   w->port.c_str(), (int)pid, strerror(errno));
		return;
	}
	dlog_print(DLOG_DEBUG, TAG, "message port %s/%s followed in pid %d", w->app.c_str(), w->port.c_str(), (int)pid);
	w->pidfd = fd;
	w->handler = ecore_main_fd_handler_add(fd, ECORE_FD_READ, _mp_watch_owner_ended, (void *)(intptr_t)w->id,
					       NULL, NULL);
}

/* May remove any watch. */
static void _mp_watch_fire(mp_watch *w)
{
	_mp_watch_unfollow(w);
	dlog_print(DLOG_INFO, TAG, "message port %s/%s went away", w->app.c_str(), w->port.c_str());
	w->cb(w->app.c_str(), w->port.c_str(), w->trusted, w->data);
}

static Eina_Bool _mp_watch_owner_ended(void *data, Ecore_Fd_Handler *)
{
	auto it = mp_watches.find((int)(intptr_t)data);
	if (it == mp_watches.end())
		return ECORE_CALLBACK_CANCEL;
	mp_watch *w = it->second;
	_mp_watch_unfollow(w);
	/* Its program has ended with all its sockets: a port that takes a
	 * connection now is a new instance's. */
	if (tnhost_wire_probe(w->path.c_str()) == 0)
		_mp_watch_follow(w);
	else
		_mp_watch_fire(w);
	return ECORE_CALLBACK_CANCEL;
}

/* A socket was made or removed in the ports' folder. */
static void _mp_ports_changed(const char *, const char *name, void *)
{
	std::vector<int> ids;
	for (auto &e : mp_watches)
		if (e.second->file == name)
			ids.push_back(e.first);
	for (int id : ids) {
		auto it = mp_watches.find(id);
		if (it == mp_watches.end())
			continue;
		mp_watch *w = it->second;
		struct stat st;
		if (stat(w->path.c_str(), &st) == 0)
			_mp_watch_follow(w);
		else if (w->pidfd >= 0)
			_mp_watch_fire(w); /* unregistered by a program that runs on */
	}
}

/* This process found the port at path up: its watches follow it. */
static void _mp_watches_found(const std::string &path)
{
	if (!eina_main_loop_is())
		return;
	for (auto &e : mp_watches)
		if (e.second->path == path)
			_mp_watch_follow(e.second);
}

int message_port_add_unregistered_cb(const char *remote_app_id, const char *remote_port, bool trusted_remote_port,
				     message_port_registration_event_cb registration_event_cb, void *user_data,
				     int *watcher_id)
{
	if (!remote_app_id || !*remote_app_id || !remote_port || !*remote_port || !registration_event_cb ||
	    !watcher_id)
		return MESSAGE_PORT_ERROR_INVALID_PARAMETER;
	if (trusted_remote_port) {
		const char *self = tnhost_app_id();
		if (!self || !_mp_same_package(self, remote_app_id))
			return MESSAGE_PORT_ERROR_CERTIFICATE_NOT_MATCH;
	}
	tnhost_mainloop_init();
	if (!mp_dir_watch) {
		char *dir = tnhost_path("run/mp");
		mp_dir_watch = tnhost_dir_watch_made(dir, _mp_ports_changed, NULL);
		free(dir);
	}
	mp_watch *w = new mp_watch();
	w->id = mp_next_watch_id++;
	w->app = remote_app_id;
	w->port = remote_port;
	w->trusted = trusted_remote_port;
	w->path = _mp_socket_path(remote_app_id, remote_port, trusted_remote_port);
	w->file = w->path.substr(w->path.rfind('/') + 1);
	w->cb = registration_event_cb;
	w->data = user_data;
	w->pidfd = -1;
	w->handler = NULL;
	mp_watches[w->id] = w;
	if (tnhost_wire_probe(w->path.c_str()) == 0)
		_mp_watch_follow(w);
	*watcher_id = w->id;
	return MESSAGE_PORT_ERROR_NONE;
}

int message_port_remove_registration_event_cb(int watcher_id)
{
	auto it = mp_watches.find(watcher_id);
	if (it == mp_watches.end())
		return MESSAGE_PORT_ERROR_INVALID_PARAMETER;
	mp_watch *w = it->second;
	mp_watches.erase(it);
	_mp_watch_unfollow(w);
	delete w;
	if (mp_watches.empty() && mp_dir_watch) {
		tnhost_dir_unwatch(mp_dir_watch);
		mp_dir_watch = 0;
	}
	return MESSAGE_PORT_ERROR_NONE;
}

/* ---- sending ----------------------------------------------------------------- */

static int _mp_check(const char *app_id, const char *port, bool trusted, bool *exist)
{
	if (!app_id || !*app_id || !port || !*port || !exist)
		return MESSAGE_PORT_ERROR_INVALID_PARAMETER;
	*exist = false;
	if (trusted) {
		const char *self = tnhost_app_id();
		if (!self || !_mp_same_package(self, app_id))
			return MESSAGE_PORT_ERROR_CERTIFICATE_NOT_MATCH;
	}
	std::string path = _mp_socket_path(app_id, port, trusted);
	*exist = tnhost_wire_kept_alive(path.c_str()) || tnhost_wire_probe(path.c_str()) == 0;
	if (*exist)
		_mp_watches_found(path);
	return MESSAGE_PORT_ERROR_NONE;
}

int message_port_check_remote_port(const char *remote_app_id, const char *remote_port, bool *exist)
{
	return _mp_check(remote_app_id, remote_port, false, exist);
}

int message_port_check_trusted_remote_port(const char *remote_app_id, const char *remote_port, bool *exist)
{
	return _mp_check(remote_app_id, remote_port, true, exist);
}

static int _mp_send(const char *app_id, const char *port, bundle *message, bool trusted, int local_port_id)
{
	if (!app_id || !*app_id || !port || !*port || !message)
		return MESSAGE_PORT_ERROR_INVALID_PARAMETER;
	const char *self = tnhost_app_id();
	if (!self) {
		dlog_print(DLOG_ERROR, TAG, "message_port_send_message: this process is no app");
		return MESSAGE_PORT_ERROR_IO_ERROR;
	}
	if (trusted && !_mp_same_package(self, app_id))
		return MESSAGE_PORT_ERROR_CERTIFICATE_NOT_MATCH;

	std::string from_port;
	bool has_from_port = false, from_trusted = false;
	if (local_port_id > 0) {
		pthread_mutex_lock(&mp_lock);
		auto it = mp_ports.find(local_port_id);
		if (it != mp_ports.end()) {
			from_port = it->second->name;
			from_trusted = it->second->trusted;
			has_from_port = true;
		}
		pthread_mutex_unlock(&mp_lock);
		if (!has_from_port)
			return MESSAGE_PORT_ERROR_INVALID_PARAMETER;
	}
	std::string payload = _mp_message_encode(self, has_from_port ? from_port.c_str() : NULL, from_trusted, message);
	if (payload.size() > TNHOST_WIRE_MAX_PAYLOAD)
		return MESSAGE_PORT_ERROR_MAX_EXCEEDED;
	std::string path = _mp_socket_path(app_id, port, trusted);
	std::string what = std::string("message port send to ") + app_id + "/" + port;
	int r = tnhost_wire_send_kept(path.c_str(), tnhost_wire_frame(payload.data(), payload.size()), MP_CONNECT_MS,
				      what.c_str());
	/* Logged by the wire, the first of a run and then counts. */
	if (r == -ENOBUFS)
		return MESSAGE_PORT_ERROR_RESOURCE_UNAVAILABLE;
	if (r == -ENOENT || r == -ECONNREFUSED)
		return MESSAGE_PORT_ERROR_PORT_NOT_FOUND;
	if (r < 0) {
		dlog_print(DLOG_ERROR, TAG, "message port send to %s/%s: %s", app_id, port, strerror(-r));
		return MESSAGE_PORT_ERROR_IO_ERROR;
	}
	_mp_watches_found(path);
	return MESSAGE_PORT_ERROR_NONE;
}

int message_port_send_message(const char *remote_app_id, const char *remote_port, bundle *message)
{
	return _mp_send(remote_app_id, remote_port, message, false, 0);
}

int message_port_send_trusted_message(const char *remote_app_id, const char *remote_port, bundle *message)
{
	return _mp_send(remote_app_id, remote_port, message, true, 0);
}

int message_port_send_message_with_local_port(const char *remote_app_id, const char *remote_port,
					      bundle *message, int local_port_id)
{
	if (local_port_id <= 0)
		return MESSAGE_PORT_ERROR_INVALID_PARAMETER;
	return _mp_send(remote_app_id, remote_port, message, false, local_port_id);
}

int message_port_send_trusted_message_with_local_port(const char *remote_app_id, const char *remote_port,
						      bundle *message, int local_port_id)
{
	if (local_port_id <= 0)
		return MESSAGE_PORT_ERROR_INVALID_PARAMETER;
	return _mp_send(remote_app_id, remote_port, message, true, local_port_id);
}
