/* The streaming engine's socket and DNS layer: engine sockets on
 * non-blocking platform sockets in a table of 12 slots, the engine's pump
 * waiting on them with select, and, on a proxy-only network, host names
 * parked behind placeholder addresses 0.0.0.n and reached through an HTTP
 * CONNECT tunnel over the platform proxy.
 *
 * Every socket callback runs on the engine thread. Name lookups of a
 * placeholder run on lookup threads, at most one per name entry (twelve). */
#ifndef SOCKET_CB_IMPL_H
#define SOCKET_CB_IMPL_H

#include "tunelox_embedded.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SOCKET_CB_SLOTS 12
#define SOCKET_CB_NAMES 12
#define SOCKET_CB_HOST_MAX 1023

/* The set to hand to TnRegisterSocketHALCallbacks / TnRegisterDnsHALCallbacks. */
const TnSocketHALCallbacks *socket_cb_impl_get_socket_callbacks(void);
const TnDnsHALCallbacks *socket_cb_impl_get_dns_callbacks(void);

/* Clears both tables. Engine thread, before the engine starts. */
void socket_cb_impl_init(void);
/* Closes every open slot and waits, at most 2 s, for running lookup
 * threads to finish. Engine thread, after TnFree. */
void socket_cb_impl_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
