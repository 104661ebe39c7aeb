/* The watch's data connection: its type, the cellular state, the IPv4
 * address and the proxy address, from state/network.ini ([network]: type,
 * cellular_state, ip, proxy).
 *
 * Results are connection_error_e values. Text results are fresh copies the
 * caller frees with free(). Change callbacks run on the main loop of the
 * process that registered them; one callback of each kind per handle (a
 * later set replaces the earlier one). */
#ifndef CONNECTION_H
#define CONNECTION_H

#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_CONNECTION (-0x01C10000)

typedef enum {
	CONNECTION_ERROR_NONE = TIZEN_ERROR_NONE,
	CONNECTION_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	CONNECTION_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	CONNECTION_ERROR_INVALID_OPERATION = TIZEN_ERROR_NOT_PERMITTED,
	CONNECTION_ERROR_NO_CONNECTION = TIZEN_ERROR_CONNECTION | 0x0201,
	CONNECTION_ERROR_OPERATION_FAILED = TIZEN_ERROR_CONNECTION | 0x0401,
	CONNECTION_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
} connection_error_e;

/* type= none, wifi, cellular, ethernet, bt, proxy (missing: none). */
typedef enum {
	CONNECTION_TYPE_DISCONNECTED = 0,
	CONNECTION_TYPE_WIFI = 1,
	CONNECTION_TYPE_CELLULAR = 2,
	CONNECTION_TYPE_ETHERNET = 3,
	CONNECTION_TYPE_BT = 4,
	CONNECTION_TYPE_NET_PROXY = 5,
} connection_type_e;

/* cellular_state= out_of_service, flight_mode, roaming_off, call_only,
 * available, connected; missing: connected when type is cellular, else
 * out_of_service. */
typedef enum {
	CONNECTION_CELLULAR_STATE_OUT_OF_SERVICE = 0,
	CONNECTION_CELLULAR_STATE_FLIGHT_MODE = 1,
	CONNECTION_CELLULAR_STATE_ROAMING_OFF = 2,
	CONNECTION_CELLULAR_STATE_CALL_ONLY_AVAILABLE = 3,
	CONNECTION_CELLULAR_STATE_AVAILABLE = 4,
	CONNECTION_CELLULAR_STATE_CONNECTED = 5,
} connection_cellular_state_e;

typedef enum {
	CONNECTION_ADDRESS_FAMILY_IPV4 = 0,
	CONNECTION_ADDRESS_FAMILY_IPV6 = 1,
} connection_address_family_e;

typedef struct connection_s *connection_h;

typedef void (*connection_type_changed_cb)(connection_type_e type, void *user_data);
/* ipv4: the new address, "" when none; ipv6: always "". */
typedef void (*connection_address_changed_cb)(const char *ipv4_address, const char *ipv6_address,
					      void *user_data);

/* A handle freed with connection_destroy (which drops its callbacks).
 * Main thread only, like the callback registrations. */
int connection_create(connection_h *connection);
int connection_destroy(connection_h connection);

/* Read the state file at each call; any thread. */
int connection_get_type(connection_h connection, connection_type_e *type);
int connection_get_cellular_state(connection_h connection, connection_cellular_state_e *state);
/* ip= and proxy= ("host:port"); "" when missing. IPv6 is NOT_SUPPORTED. */
int connection_get_ip_address(connection_h connection, connection_address_family_e family, char **ip_address);
int connection_get_proxy(connection_h connection, connection_address_family_e family, char **proxy);

int connection_set_type_changed_cb(connection_h connection, connection_type_changed_cb callback, void *user_data);
int connection_unset_type_changed_cb(connection_h connection);
int connection_set_ip_address_changed_cb(connection_h connection, connection_address_changed_cb callback,
					 void *user_data);
int connection_unset_ip_address_changed_cb(connection_h connection);
int connection_set_proxy_address_changed_cb(connection_h connection, connection_address_changed_cb callback,
					    void *user_data);
int connection_unset_proxy_address_changed_cb(connection_h connection);

#ifdef __cplusplus
}
#endif

#endif
