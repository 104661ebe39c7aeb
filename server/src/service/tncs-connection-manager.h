/* The watch's own network as the service sees it: the network type
 * (published as TQC/networkState with event 1000, one second after the
 * platform's last change), Wi-Fi and cellular state, the IP and proxy
 * addresses, and switching Wi-Fi on for the service's own use.
 *
 * init, deinit, activation and the callback setters run on the main loop;
 * the getters may be called from any thread. Both callbacks run on the main
 * loop. */
#ifndef TNCS_CONNECTION_MANAGER_H
#define TNCS_CONNECTION_MANAGER_H

#include <stdbool.h>
#include <tqc-client-state.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called with the new network type after each debounce. */
typedef void (*tncs_connection_mgr_type_changed_cb)(tn_network_type_e type, void *user_data);
/* Called with 1 when Wi-Fi becomes connected, 0 when it stops being so. */
typedef void (*tncs_connection_mgr_wifi_changed_cb)(int connected, void *user_data);

/* 0; -1 when already initialised or when the platform's connection handle
 * or its type callback cannot be set up. Later failures are only logged. */
int tncs_connection_mgr_init(void);
/* 0; -1 when not initialised. Switches off a Wi-Fi the service switched on. */
int tncs_connection_mgr_deinit(void);

/* The network type from the stored state; 0 when not initialised. */
tn_network_type_e tncs_connection_mgr_get_type(void);
bool tncs_connection_mgr_is_wifi_connected(void);
/* Initialises the manager first when it is not (main loop only then). */
bool tncs_connection_mgr_is_cellular_connected(void);
/* The stored proxy "host:port" or NULL; owned by the manager and valid until
 * the next change, so only the main loop may use it as it is. */
const char *tncs_connection_mgr_get_proxy_address(void);
/* A copy of the proxy address taken under the manager's lock (free()), or
 * NULL: the form for other threads. */
char *tncs_connection_mgr_dup_proxy_address(void);

/* A number that changes with the connection type, the device's address,
 * the proxy or the Wi-Fi connection (and with each init): whoever keeps
 * connections open drops them when it differs from the one they were made
 * under. Any thread. */
unsigned tncs_connection_mgr_get_generation(void);

/* The stored platform values (connection_type_e, the activated flag,
 * wifi_manager_connection_state_e, connection_cellular_state_e). */
int tncs_connection_mgr_get_connection_type(void);
bool tncs_connection_mgr_is_wifi_activated(void);
int tncs_connection_mgr_get_wifi_state(void);
int tncs_connection_mgr_get_cellular_state(void);
/* Either pointer may be NULL: activating_out gets 1 while an activation is
 * in flight; connecting_out 1 while Wi-Fi is on and associating or
 * configuring. 0. */
int tncs_connection_mgr_get_wifi_activation_state(int *activating_out, int *connecting_out);

/* 0 (also when already on or in flight), or -1 when the platform refuses. */
int tncs_connection_mgr_activate_wifi(void);
/* Only when the service switched Wi-Fi on: 0, or -1 when the platform
 * refuses. */
int tncs_connection_mgr_deactivate_wifi(void);

/* One of each; a later call replaces the earlier. */
void tncs_connection_mgr_set_type_changed_cb(tncs_connection_mgr_type_changed_cb cb, void *user_data);
void tncs_connection_mgr_set_wifi_connection_changed_cb(tncs_connection_mgr_wifi_changed_cb cb, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
