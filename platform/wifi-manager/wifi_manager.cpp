#include "wifi-manager.h"

#include <dlog.h>
#include <tnhost.h>

#include <stdlib.h>

struct wifi_manager_s {
	int unused;
};

int wifi_manager_initialize(wifi_manager_h *wifi)
{
	if (!wifi)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	*wifi = (wifi_manager_h)calloc(1, sizeof(struct wifi_manager_s));
	return *wifi ? WIFI_MANAGER_ERROR_NONE : WIFI_MANAGER_ERROR_OUT_OF_MEMORY;
}

int wifi_manager_deinitialize(wifi_manager_h wifi)
{
	if (!wifi)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	free(wifi);
	return WIFI_MANAGER_ERROR_NONE;
}

int wifi_manager_get_mac_address(wifi_manager_h wifi, char **mac_address)
{
	if (!wifi || !mac_address)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	*mac_address = tnhost_state_get("network", NULL, "wifi_mac");
	if (!*mac_address || !**mac_address) {
		free(*mac_address);
		*mac_address = NULL;
		return WIFI_MANAGER_ERROR_OPERATION_FAILED;
	}
	return WIFI_MANAGER_ERROR_NONE;
}
