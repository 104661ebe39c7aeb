/* Wi-Fi: the device's Wi-Fi MAC address, whether Wi-Fi is switched on, its
 * connection state, switching it on and off, from state/network.ini
 * ([network]: wifi_mac, wifi_activated, wifi_state, wifi_activation).
 *
 * Results are wifi_manager_error_e values. Callbacks (the activation
 * answers and the change callbacks) run on the main loop of the process
 * that registered them; one change callback of each kind per handle. */
#ifndef WIFI_MANAGER_H
#define WIFI_MANAGER_H

#include <stdbool.h>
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
	WIFI_MANAGER_ERROR_NOW_IN_PROGRESS = TIZEN_ERROR_WIFI_MANAGER | 0x0306,
	WIFI_MANAGER_ERROR_SECURITY_RESTRICTED = TIZEN_ERROR_WIFI_MANAGER | 0x0309,
	WIFI_MANAGER_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
	WIFI_MANAGER_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
} wifi_manager_error_e;

typedef enum {
	WIFI_MANAGER_DEVICE_STATE_DEACTIVATED = 0,
	WIFI_MANAGER_DEVICE_STATE_ACTIVATED = 1,
} wifi_manager_device_state_e;

/* wifi_state= failure, disconnected, association, configuration, connected;
 * missing: connected when type is wifi, else disconnected. */
typedef enum {
	WIFI_MANAGER_CONNECTION_STATE_FAILURE = -1,
	WIFI_MANAGER_CONNECTION_STATE_DISCONNECTED = 0,
	WIFI_MANAGER_CONNECTION_STATE_ASSOCIATION = 1,
	WIFI_MANAGER_CONNECTION_STATE_CONFIGURATION = 2,
	WIFI_MANAGER_CONNECTION_STATE_CONNECTED = 3,
} wifi_manager_connection_state_e;

typedef struct wifi_manager_s *wifi_manager_h;

/* result: NONE, OPERATION_FAILED or SECURITY_RESTRICTED. */
typedef void (*wifi_manager_activated_cb)(wifi_manager_error_e result, void *user_data);
typedef void (*wifi_manager_deactivated_cb)(wifi_manager_error_e result, void *user_data);
typedef void (*wifi_manager_device_state_changed_cb)(wifi_manager_device_state_e state, void *user_data);
/* ap: always NULL on the host. */
typedef void (*wifi_manager_connection_state_changed_cb)(wifi_manager_connection_state_e state, void *ap,
							 void *user_data);

/* A handle freed with wifi_manager_deinitialize, which drops its callbacks
 * and any activation answer not delivered yet. Main thread only. */
int wifi_manager_initialize(wifi_manager_h *wifi);
int wifi_manager_deinitialize(wifi_manager_h wifi);

/* A fresh copy (free()); OPERATION_FAILED when the state names none. */
int wifi_manager_get_mac_address(wifi_manager_h wifi, char **mac_address);

/* wifi_activated= true/false; missing: true while connected. */
int wifi_manager_is_activated(wifi_manager_h wifi, bool *activated);
int wifi_manager_get_connection_state(wifi_manager_h wifi, wifi_manager_connection_state_e *state);

/* Asynchronous: the answer comes to callback (may be NULL) on the main loop.
 * wifi_activation= decides: accept (default: wifi_activated becomes true,
 * answer NONE), fail (answer OPERATION_FAILED), restricted (answer
 * SECURITY_RESTRICTED), refuse (the call returns PERMISSION_DENIED and no
 * answer comes). NOW_IN_PROGRESS while an answer of this handle is due.
 * Deactivation follows refuse only, and otherwise writes false. */
int wifi_manager_activate(wifi_manager_h wifi, wifi_manager_activated_cb callback, void *user_data);
int wifi_manager_deactivate(wifi_manager_h wifi, wifi_manager_deactivated_cb callback, void *user_data);

int wifi_manager_set_device_state_changed_cb(wifi_manager_h wifi, wifi_manager_device_state_changed_cb callback,
					     void *user_data);
int wifi_manager_unset_device_state_changed_cb(wifi_manager_h wifi);
int wifi_manager_set_connection_state_changed_cb(wifi_manager_h wifi,
						 wifi_manager_connection_state_changed_cb callback, void *user_data);
int wifi_manager_unset_connection_state_changed_cb(wifi_manager_h wifi);

#ifdef __cplusplus
}
#endif

#endif
