/* What the engine driver and its socket layer read of the watch's network:
 * the network type, whether Wi-Fi or cellular is connected, and the
 * platform proxy's "host:port". Read afresh from the host's network state
 * at each call, so any thread may call these. */
#ifndef TNCS_NET_STATE_H
#define TNCS_NET_STATE_H

#include <stdbool.h>
#include <tqc-client-state.h>

#ifdef __cplusplus
extern "C" {
#endif

tn_network_type_e tncs_net_state_get_type(void);
bool tncs_net_state_is_wifi_connected(void);
bool tncs_net_state_is_cellular_connected(void);
/* "host:port", a new text (free()), or NULL when no proxy is set. */
char *tncs_net_state_get_proxy_address(void);

#ifdef __cplusplus
}
#endif

#endif
