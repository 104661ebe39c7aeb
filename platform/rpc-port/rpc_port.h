/* rpc-port: connection-oriented calls between programs. A program opens a
 * stub under a port name; other programs connect proxies to (its app id,
 * port name). Each connection has two ports: the main port carries requests
 * (proxy to stub) and their replies (stub to proxy), the callback port
 * carries calls from the stub to the proxy. Data travels as parcels
 * (rpc_port_parcel.h).
 *
 * The stub learns each proxy's app id from the layer, which checks it
 * against the connecting process's credentials; a proxy whose identity does
 * not hold is rejected. Only the running owner of an app id can listen on
 * its stubs.
 *
 * Every event callback runs on the main loop of the process that registered
 * it. All functions are for the main thread. */
#ifndef RPC_PORT_H
#define RPC_PORT_H

#include <stdbool.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	RPC_PORT_ERROR_NONE = TIZEN_ERROR_NONE,
	RPC_PORT_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
	RPC_PORT_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	RPC_PORT_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	RPC_PORT_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
} rpc_port_error_e;

typedef enum {
	RPC_PORT_PORT_MAIN,
	RPC_PORT_PORT_CALLBACK,
} rpc_port_port_type_e;

/* A port of one connection; owned by its proxy or stub, valid until the
 * connection ends (a parcel send on a dead port gives IO_ERROR). */
typedef struct rpc_port_s *rpc_port_h;
typedef struct rpc_port_proxy_s *rpc_port_proxy_h;
typedef struct rpc_port_stub_s *rpc_port_stub_h;

/* ---- proxy ------------------------------------------------------------------- */

/* endpoint is the stub's app id; port is the main port. */
typedef void (*rpc_port_proxy_connected_event_cb)(const char *endpoint, const char *port_name, rpc_port_h port,
						  void *user_data);
typedef void (*rpc_port_proxy_disconnected_event_cb)(const char *endpoint, const char *port_name, void *user_data);
/* The stub refused this program; rpc_port_get_last_result() gives PERMISSION_DENIED. */
typedef void (*rpc_port_proxy_rejected_event_cb)(const char *endpoint, const char *port_name, void *user_data);
/* A parcel waits on the callback port: read it with rpc_port_parcel_create_from_port. */
typedef void (*rpc_port_proxy_received_event_cb)(const char *endpoint, const char *port_name, void *user_data);

int rpc_port_proxy_create(rpc_port_proxy_h *h);
/* Closes the connection; no event follows. */
int rpc_port_proxy_destroy(rpc_port_proxy_h h);
/* Starts connecting; the connected or rejected event follows on the main
 * loop. IO_ERROR when no stub of that app id and port listens, or this
 * process is no app; INVALID_PARAMETER when already connected. */
int rpc_port_proxy_connect(rpc_port_proxy_h h, const char *appid, const char *port);
/* One callback of each kind per proxy (a second add replaces the first). */
int rpc_port_proxy_add_connected_event_cb(rpc_port_proxy_h h, rpc_port_proxy_connected_event_cb cb, void *user_data);
int rpc_port_proxy_add_disconnected_event_cb(rpc_port_proxy_h h, rpc_port_proxy_disconnected_event_cb cb,
					     void *user_data);
int rpc_port_proxy_add_rejected_event_cb(rpc_port_proxy_h h, rpc_port_proxy_rejected_event_cb cb, void *user_data);
int rpc_port_proxy_add_received_event_cb(rpc_port_proxy_h h, rpc_port_proxy_received_event_cb cb, void *user_data);
/* IO_ERROR until connected. */
int rpc_port_proxy_get_port(rpc_port_proxy_h h, rpc_port_port_type_e type, rpc_port_h *port);

/* ---- stub --------------------------------------------------------------------- */

/* sender is the proxy's app id as the layer checked it; instance names the
 * connection (unique per stub). */
typedef void (*rpc_port_stub_connected_event_cb)(const char *sender, const char *instance, void *user_data);
typedef void (*rpc_port_stub_disconnected_event_cb)(const char *sender, const char *instance, void *user_data);
/* A parcel waits on port (the connection's main port). The result is
 * logged when not 0. */
typedef int (*rpc_port_stub_received_event_cb)(const char *sender, const char *instance, rpc_port_h port,
					       void *user_data);

int rpc_port_stub_create(rpc_port_stub_h *h, const char *port_name);
/* Closes every connection and the listening socket; no event follows. */
int rpc_port_stub_destroy(rpc_port_stub_h h);
/* Opens run/rpc/<h>.sock. IO_ERROR when this process is not the running
 * owner of its app id or the socket cannot be opened; INVALID_PARAMETER
 * when already listening. */
int rpc_port_stub_listen(rpc_port_stub_h h);
/* A trusted stub rejects proxies of other packages than its own (the
 * proxy gets the rejected event). Takes effect for later connections. */
int rpc_port_stub_set_trusted(rpc_port_stub_h h, bool trusted);
int rpc_port_stub_add_connected_event_cb(rpc_port_stub_h h, rpc_port_stub_connected_event_cb cb, void *user_data);
int rpc_port_stub_add_disconnected_event_cb(rpc_port_stub_h h, rpc_port_stub_disconnected_event_cb cb,
					    void *user_data);
int rpc_port_stub_add_received_event_cb(rpc_port_stub_h h, rpc_port_stub_received_event_cb cb, void *user_data);
/* A port of a live connection; INVALID_PARAMETER for an unknown instance. */
int rpc_port_stub_get_port(rpc_port_stub_h h, rpc_port_port_type_e type, const char *instance, rpc_port_h *port);

/* The last error of this thread's rpc-port calls and events. */
int rpc_port_get_last_result(void);

#ifdef __cplusplus
}
#endif

#endif
