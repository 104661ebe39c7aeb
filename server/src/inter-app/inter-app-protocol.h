/* The WAMP session with the phone's app over the companion link: HELLO
 * when the socket comes up, AUTHENTICATE in answer to CHALLENGE, WELCOME
 * as the start and GOODBYE as the end of the session; every other message
 * goes to the registered data callback. Messages are JSON text here and
 * MessagePack on the link.
 *
 * Main loop only, except iap_send_json_data (any thread). */
#ifndef INTER_APP_PROTOCOL_H
#define INTER_APP_PROTOCOL_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* WAMP message codes: the first element of every message array. */
typedef enum {
	IAP_MSG_HELLO = 1,
	IAP_MSG_WELCOME = 2,
	IAP_MSG_CHALLENGE = 4,
	IAP_MSG_AUTHENTICATE = 5,
	IAP_MSG_GOODBYE = 6,
	IAP_MSG_ERROR = 8,
	IAP_MSG_SUBSCRIBE = 32,
	IAP_MSG_SUBSCRIBED = 33,
	IAP_MSG_UNSUBSCRIBE = 34,
	IAP_MSG_UNSUBSCRIBED = 35,
	IAP_MSG_EVENT = 36,
	IAP_MSG_CALL = 48,
	IAP_MSG_RESULT = 50,
} iap_message_type_e;

/* Link states handed to the connection callback. */
typedef enum {
	IAP_STATUS_OK = 0,
	IAP_STATUS_BT_DISCONNECTED = 2,
	IAP_STATUS_NO_RESPONSE = 3,
	IAP_STATUS_WAIT_WELCOME = 4,
} iap_status_e;

/* All called on the main loop. json is the caller's until the call
 * returns. */
typedef void (*iap_connection_changed_cb)(void *user_data, bool welcomed, int status);
typedef void (*iap_error_cb)(void *user_data, int error);
typedef void (*iap_data_received_cb)(void *user_data, const char *json, int len);

/* 0. */
int iap_register_notifications(iap_connection_changed_cb connection_changed, iap_error_cb error,
			       iap_data_received_cb data_received, void *user_data);

/* Creates the RFCOMM context once, initialises Bluetooth and starts the
 * link's threads. 0. */
int iap_init_service(void);
/* Frees the RFCOMM context and stops the link's threads. 0. */
int iap_deinit_service(void);
/* Brings the socket up, or reports the state, or greets the phone. 0. */
int iap_connect_service(void);
/* Closes the socket and clears the link's queues. 0. */
int iap_disconnect_service(void);

/* Encodes and queues one message: 0 queued (or empty), 2 when it does not
 * encode ("invalid message"). Any thread. */
int iap_send_json_data(const char *json);

/* The socket is up and a WELCOME has come. */
bool iap_is_welcomed(void);

#ifdef __cplusplus
}
#endif

#endif
