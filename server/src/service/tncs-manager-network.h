/* Whether the streaming engine can reach the network, and the engine
 * manager's reactions to network, Wi-Fi and offline-setting changes.
 *
 * The tests may be called from any thread; the rest runs on the main loop
 * unless told. */
#ifndef TNCS_MANAGER_NETWORK_H
#define TNCS_MANAGER_NETWORK_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A network the engine can use exists. */
bool tncs_mgr_is_connection_available(void);
/* Logged in, a network, the offline setting off, and cellular downloads
 * enabled when the engine's network is cellular. */
bool tncs_mgr_is_prefetch_allowed(void);
/* flag 0 with the socket layer on, or not logged in: nothing; otherwise
 * Wi-Fi follows the offline setting. 0. */
int tncs_mgr_update_wifi_activation(int flag);

#ifdef __cplusplus
}
#endif

#endif
