/* The network as state/network.ini describes it (type none, wifi,
 * cellular, ethernet, bt or proxy; wifi_connected; cellular_state;
 * proxy). */
#include "tncs-net-state.h"

#include <tnhost.h>

#include <stdlib.h>
#include <string.h>

// Turns the text values the host keeps for the network into a type, two connected flags and a
// proxy address, freeing each value it reads except a proxy text it hands to the caller.
static char *_tncs_net_state_get(const char *key)
{
	return tnhost_state_get("network", NULL, key);
}

static bool _tncs_net_state_is(const char *key, const char *a, const char *b)
{
	char *v = _tncs_net_state_get(key);
	bool is = v && (strcmp(v, a) == 0 || (b && strcmp(v, b) == 0));
	free(v);
	return is;
}

tn_network_type_e tncs_net_state_get_type(void)
{
	char *v = _tncs_net_state_get("type");
	// A missing or unknown type stays disconnected; ethernet counts as Wi-Fi, and bt as the proxy
	// type.
	tn_network_type_e t = TN_NETWORK_TYPE_DISCONNECTED;
	if (v && (strcmp(v, "wifi") == 0 || strcmp(v, "ethernet") == 0))
		t = TN_NETWORK_TYPE_WIFI;
	else if (v && strcmp(v, "cellular") == 0)
		t = TN_NETWORK_TYPE_CELLULAR;
	else if (v && (strcmp(v, "proxy") == 0 || strcmp(v, "bt") == 0))
		t = TN_NETWORK_TYPE_WPROXY;
	free(v);
	return t;
}

bool tncs_net_state_is_wifi_connected(void)
{
	// Either key is enough: type cellular with wifi_connected 1 still gives true.
	return _tncs_net_state_is("type", "wifi", "ethernet") || _tncs_net_state_is("wifi_connected", "true", "1");
}

bool tncs_net_state_is_cellular_connected(void)
{
	return _tncs_net_state_is("type", "cellular", NULL) || _tncs_net_state_is("cellular_state", "connected", NULL);
}

char *tncs_net_state_get_proxy_address(void)
{
	char *v = _tncs_net_state_get("proxy");
	// An empty value means no proxy is set.
	if (v && !*v) {
		free(v);
		return NULL;
	}
	return v;
}
