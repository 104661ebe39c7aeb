/* Wi-Fi: so far only the device's Wi-Fi MAC address, from
 * state/network.ini, key wifi_mac of [network]. */
#ifndef WIFI_MANAGER_H
#define WIFI_MANAGER_H

#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_WIFI_MANAGER (-0x01D00000)

typedef enum {
	WIFI_MANAGER_ERROR_NONE = TIZEN_ERROR_NONE,
	WIFI_MANAGER_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	WIFI_MANAGER_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	WIFI_MANAGER_ERROR_OPERATION_FAILED = TIZEN_ERROR_WIFI_MANAGER | 0x0301,
	WIFI_MANAGER_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
} wifi_manager_error_e;

typedef struct wifi_manager_s *wifi_manager_h;

/* A handle freed with wifi_manager_deinitialize. */
int wifi_manager_initialize(wifi_manager_h *wifi);
int wifi_manager_deinitialize(wifi_manager_h wifi);

/* A fresh copy (free()); OPERATION_FAILED when the state names none. */
int wifi_manager_get_mac_address(wifi_manager_h wifi, char **mac_address);

#ifdef __cplusplus
}
#endif

#endif
