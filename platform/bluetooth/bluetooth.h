/* Bluetooth: the adapter, bonded devices, bonding and RFCOMM client
 * sockets of the simulated radio.
 *
 * The adapter and the devices are state/bt.ini: the default group [bt]
 * holds adapter=on|off and address=<local address>; each remote device is
 * a group [device <address>] with name, class (a major class name such as
 * phone, or its number), uuids (a ';' list), bonded and connected. A device
 * counts as connected only while the adapter is on.
 *
 * An RFCOMM connect to (address, uuid) connects to the Unix socket
 * run/bt/<address without ':'>-<uuid in lower case>.sock, where the
 * simulated phone listens.
 *
 * Every callback runs on the main loop of the process that registered it,
 * never inside the call that caused it. Call everything from the main loop,
 * except bt_socket_send_data, which any thread may call, and the AVRCP
 * target below.
 *
 * bt_initialize and bt_deinitialize may be called from any thread and are
 * counted: each bt_initialize needs its bt_deinitialize, and the last one
 * closes every socket and forgets every callback. */
#ifndef TN_BLUETOOTH_H
#define TN_BLUETOOTH_H

#include <stdbool.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_BLUETOOTH (-0x01C10000)

typedef enum {
	BT_ERROR_NONE = TIZEN_ERROR_NONE,
	BT_ERROR_CANCELLED = -ECANCELED,
	BT_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	BT_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	BT_ERROR_RESOURCE_BUSY = TIZEN_ERROR_RESOURCE_BUSY,
	BT_ERROR_TIMED_OUT = TIZEN_ERROR_TIMED_OUT,
	BT_ERROR_NOW_IN_PROGRESS = -EINPROGRESS,
	BT_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
	BT_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
	BT_ERROR_QUOTA_EXCEEDED = -EDQUOT,
	BT_ERROR_NO_DATA = TIZEN_ERROR_NO_DATA,
	BT_ERROR_NOT_INITIALIZED = TIZEN_ERROR_BLUETOOTH | 0x01,
	BT_ERROR_NOT_ENABLED = TIZEN_ERROR_BLUETOOTH | 0x02,
	BT_ERROR_ALREADY_DONE = TIZEN_ERROR_BLUETOOTH | 0x03,
	BT_ERROR_OPERATION_FAILED = TIZEN_ERROR_BLUETOOTH | 0x04,
	BT_ERROR_NOT_IN_PROGRESS = TIZEN_ERROR_BLUETOOTH | 0x05,
	BT_ERROR_REMOTE_DEVICE_NOT_BONDED = TIZEN_ERROR_BLUETOOTH | 0x06,
	BT_ERROR_AUTH_REJECTED = TIZEN_ERROR_BLUETOOTH | 0x07,
	BT_ERROR_AUTH_FAILED = TIZEN_ERROR_BLUETOOTH | 0x08,
	BT_ERROR_REMOTE_DEVICE_NOT_FOUND = TIZEN_ERROR_BLUETOOTH | 0x09,
	BT_ERROR_SERVICE_SEARCH_FAILED = TIZEN_ERROR_BLUETOOTH | 0x0A,
	BT_ERROR_REMOTE_DEVICE_NOT_CONNECTED = TIZEN_ERROR_BLUETOOTH | 0x0B,
	BT_ERROR_AGAIN = TIZEN_ERROR_BLUETOOTH | 0x0C,
	BT_ERROR_SERVICE_NOT_FOUND = TIZEN_ERROR_BLUETOOTH | 0x0D,
} bt_error_e;

typedef enum {
	BT_ADAPTER_DISABLED = 0,
	BT_ADAPTER_ENABLED = 1,
} bt_adapter_state_e;

/* Major device classes (the Bluetooth assigned numbers). */
typedef enum {
	BT_MAJOR_DEVICE_CLASS_MISC = 0,
	BT_MAJOR_DEVICE_CLASS_COMPUTER = 1,
	BT_MAJOR_DEVICE_CLASS_PHONE = 2,
	BT_MAJOR_DEVICE_CLASS_LAN_NETWORK_ACCESS_POINT = 3,
	BT_MAJOR_DEVICE_CLASS_AUDIO_VIDEO = 4,
	BT_MAJOR_DEVICE_CLASS_PERIPHERAL = 5,
	BT_MAJOR_DEVICE_CLASS_IMAGING = 6,
	BT_MAJOR_DEVICE_CLASS_WEARABLE = 7,
	BT_MAJOR_DEVICE_CLASS_TOY = 8,
	BT_MAJOR_DEVICE_CLASS_HEALTH = 9,
	BT_MAJOR_DEVICE_CLASS_UNCATEGORIZED = 31,
} bt_major_device_class_e;

typedef struct {
	bt_major_device_class_e major_device_class;
	int minor_device_class;
	int major_service_class_mask;
} bt_class_s;

/* A remote device as state/bt.ini describes it. */
typedef struct {
	char *remote_address;
	char *remote_name;
	bt_class_s bt_class;
	char **service_uuid; /* service_count texts as written in bt.ini */
	int service_count;
	bool is_bonded;
	bool is_connected;
	bool is_authorized;
} bt_device_info_s;

typedef struct {
	char *remote_address;
	int link;            /* 0: BR/EDR */
	int disconn_reason;  /* 0 when connected */
} bt_device_connection_info_s;

typedef enum {
	BT_SOCKET_CONNECTED = 0,
	BT_SOCKET_DISCONNECTED = 1,
} bt_socket_connection_state_e;

typedef enum {
	BT_SOCKET_UNKNOWN = 0,
	BT_SOCKET_SERVER = 1,
	BT_SOCKET_CLIENT = 2,
} bt_socket_role_e;

/* socket_fd is -1 when a connect failed. */
typedef struct {
	int socket_fd;
	int server_fd;
	bt_socket_role_e local_role;
	char *remote_address;
	char *service_uuid;
} bt_socket_connection_s;

typedef struct {
	int socket_fd;
	int data_size;
	char *data;
} bt_socket_received_data_s;

/* Pointers handed to callbacks belong to the layer and live only during
 * the call. */
typedef void (*bt_adapter_state_changed_cb)(int result, bt_adapter_state_e adapter_state, void *user_data);
typedef bool (*bt_adapter_bonded_device_cb)(bt_device_info_s *device_info, void *user_data);
typedef void (*bt_device_connection_state_changed_cb)(bool connected, bt_device_connection_info_s *conn_info,
						      void *user_data);
typedef void (*bt_device_bond_created_cb)(int result, bt_device_info_s *device_info, void *user_data);
typedef void (*bt_socket_connection_state_changed_cb)(int result, bt_socket_connection_state_e connection_state,
						      bt_socket_connection_s *connection, void *user_data);
typedef void (*bt_socket_data_received_cb)(bt_socket_received_data_s *data, void *user_data);
typedef void (*bt_socket_connection_requested_cb)(int socket_fd, const char *remote_address, void *user_data);

/* Starts following state/bt.ini (at once on the main loop, from the main
 * loop's next turn when called from another thread). Needs the main loop
 * (tnhost). */
int bt_initialize(void);
/* The last user's call closes every socket without callbacks and forgets
 * every callback. NOT_INITIALIZED when not initialised. */
int bt_deinitialize(void);

/* Every call below gives NOT_INITIALIZED before bt_initialize. */
int bt_adapter_get_state(bt_adapter_state_e *adapter_state);
/* A new text (free()). OPERATION_FAILED when bt.ini names no address. */
int bt_adapter_get_address(char **local_address);
/* One callback per kind: setting again replaces it. */
int bt_adapter_set_state_changed_cb(bt_adapter_state_changed_cb callback, void *user_data);
int bt_adapter_unset_state_changed_cb(void);
/* Calls callback for each bonded device until it returns false.
 * NOT_ENABLED while the adapter is off. */
int bt_adapter_foreach_bonded_device(bt_adapter_bonded_device_cb callback, void *user_data);

/* *device_info is freed with bt_device_free_device_info.
 * REMOTE_DEVICE_NOT_FOUND when bt.ini has no such device. */
int bt_device_get_device_info(const char *remote_address, bt_device_info_s **device_info);
int bt_device_free_device_info(bt_device_info_s *device_info);
int bt_device_set_connection_state_changed_cb(bt_device_connection_state_changed_cb callback, void *user_data);
int bt_device_unset_connection_state_changed_cb(void);
/* Marks the device bonded in bt.ini; the bond-created callback follows.
 * NOT_ENABLED while off, REMOTE_DEVICE_NOT_FOUND for an unknown device. */
int bt_device_create_bond(const char *remote_address);
int bt_device_set_bond_created_cb(bt_device_bond_created_cb callback, void *user_data);
int bt_device_unset_bond_created_cb(void);

/* Starts a connect; the outcome comes through the connection-state
 * callback: BT_SOCKET_CONNECTED with a socket, or BT_SOCKET_CONNECTED with
 * an error result (SERVICE_NOT_FOUND when nothing listens) and socket -1.
 * NOT_ENABLED while off; NOW_IN_PROGRESS while a connect to the same
 * device is pending. */
int bt_socket_connect_rfcomm(const char *remote_address, const char *remote_port_uuid);
/* Closes the socket; a BT_SOCKET_DISCONNECTED callback follows.
 * REMOTE_DEVICE_NOT_CONNECTED for an unknown socket. */
int bt_socket_disconnect_rfcomm(int socket_fd);
/* Writes all bytes (one write per call, never interleaved with another
 * call's bytes). The count written, or a negative error:
 * REMOTE_DEVICE_NOT_CONNECTED for an unknown socket, OPERATION_FAILED when
 * the write fails or takes over five seconds. Any thread. */
int bt_socket_send_data(int socket_fd, const char *data, int length);
int bt_socket_set_connection_state_changed_cb(bt_socket_connection_state_changed_cb callback, void *user_data);
int bt_socket_unset_connection_state_changed_cb(void);
int bt_socket_set_data_received_cb(bt_socket_data_received_cb callback, void *user_data);
int bt_socket_unset_data_received_cb(void);
/* Kept for the platform's interface: the simulated phone never connects
 * to the watch, so it is never called. */
int bt_socket_set_connection_requested_cb(bt_socket_connection_requested_cb callback, void *user_data);
int bt_socket_unset_connection_requested_cb(void);

/* ---- AVRCP target -------------------------------------------------------
 * The watch as the target a Bluetooth headset controls. Each call of the
 * target and each notification is appended to run/avrcp.jsonl as one JSON
 * record {"pid", "app", "call", ..., "result"} (notifications carry the
 * value sent as "value"; a track its fields). state/avrcp.ini
 * fail.<call>=<code> (e.g. fail.bt_avrcp_target_notify_player_state)
 * makes a call fail, read at each call. The program that initialized the
 * target is named in run/avrcp.target; `hostctl avrcp` injects the
 * headset's connection, shuffle, repeat and equalizer changes there, and
 * the registered callbacks run on a thread of the layer, never the main
 * loop (as on the device). Any thread may call these functions; all give
 * NOT_INITIALIZED before bt_initialize, the notifications also before
 * bt_avrcp_target_initialize. */

typedef enum {
	BT_AVRCP_EQUALIZER_STATE_OFF = 1,
	BT_AVRCP_EQUALIZER_STATE_ON = 2,
} bt_avrcp_equalizer_state_e;

typedef enum {
	BT_AVRCP_REPEAT_MODE_OFF = 1,
	BT_AVRCP_REPEAT_MODE_SINGLE_TRACK = 2,
	BT_AVRCP_REPEAT_MODE_ALL_TRACK = 3,
	BT_AVRCP_REPEAT_MODE_GROUP = 4,
} bt_avrcp_repeat_mode_e;

typedef enum {
	BT_AVRCP_SHUFFLE_MODE_OFF = 1,
	BT_AVRCP_SHUFFLE_MODE_ALL_TRACK = 2,
	BT_AVRCP_SHUFFLE_MODE_GROUP = 3,
} bt_avrcp_shuffle_mode_e;

typedef enum {
	BT_AVRCP_PLAYER_STATE_STOPPED = 0,
	BT_AVRCP_PLAYER_STATE_PLAYING = 1,
	BT_AVRCP_PLAYER_STATE_PAUSED = 2,
	BT_AVRCP_PLAYER_STATE_FORWARD_SEEK = 3,
	BT_AVRCP_PLAYER_STATE_REWIND_SEEK = 4,
} bt_avrcp_player_state_e;

/* remote_address lives only during the call. Values arrive as injected,
 * even outside the enumerations. */
typedef void (*bt_avrcp_target_connection_state_changed_cb)(bool connected, const char *remote_address,
							   void *user_data);
typedef void (*bt_avrcp_equalizer_state_changed_cb)(bt_avrcp_equalizer_state_e equalizer, void *user_data);
typedef void (*bt_avrcp_shuffle_mode_changed_cb)(bt_avrcp_shuffle_mode_e shuffle, void *user_data);
typedef void (*bt_avrcp_repeat_mode_changed_cb)(bt_avrcp_repeat_mode_e repeat, void *user_data);

/* ALREADY_DONE when initialized already. */
int bt_avrcp_target_initialize(bt_avrcp_target_connection_state_changed_cb callback, void *user_data);
/* Stops the events (waits for a callback under way, unless called from
 * one) and forgets the four callbacks. */
int bt_avrcp_target_deinitialize(void);
int bt_avrcp_set_equalizer_state_changed_cb(bt_avrcp_equalizer_state_changed_cb callback, void *user_data);
int bt_avrcp_unset_equalizer_state_changed_cb(void);
int bt_avrcp_set_shuffle_mode_changed_cb(bt_avrcp_shuffle_mode_changed_cb callback, void *user_data);
int bt_avrcp_unset_shuffle_mode_changed_cb(void);
int bt_avrcp_set_repeat_mode_changed_cb(bt_avrcp_repeat_mode_changed_cb callback, void *user_data);
int bt_avrcp_unset_repeat_mode_changed_cb(void);

int bt_avrcp_target_notify_player_state(bt_avrcp_player_state_e state);
int bt_avrcp_target_notify_repeat_mode(bt_avrcp_repeat_mode_e mode);
int bt_avrcp_target_notify_shuffle_mode(bt_avrcp_shuffle_mode_e mode);
int bt_avrcp_target_notify_position(unsigned int position);
/* NULL texts are sent as "". */
int bt_avrcp_target_notify_track(const char *title, const char *artist, const char *album, const char *genre,
				 unsigned int track_num, unsigned int total_tracks, unsigned int duration);

#ifdef __cplusplus
}
#endif

#endif
