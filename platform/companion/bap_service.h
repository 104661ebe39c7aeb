/* Accessory protocol (bap): a named service that exchanges bytes with the
 * companion app of the paired iPhone.
 *
 * Host stand-in: sent data is appended to run/accessory.jsonl and handed
 * to the simulated phone when it listens on
 * run/bt/<address without ':'>-accessory.sock; data from the phone (or
 * hostctl) arrives through the program's control socket and reaches every
 * added service of its name. Received data is exactly the bytes sent, not
 * terminated by a zero. The connection-status callbacks can be set but are
 * never called: the simulated link does not change. Main loop only;
 * callbacks run on the main loop. */
#ifndef TNHOST_BAP_SERVICE_H
#define TNHOST_BAP_SERVICE_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	BAP_ERROR_NONE = 0,
	BAP_ERROR_INVALID_PARAMETER = -1,
	BAP_ERROR_NOT_CONNECTED = -2,
	/* The link is busy; the caller may send again later. */
	BAP_ERROR_RETRY_LATER = -3,
	BAP_ERROR_IO_ERROR = -4,
	BAP_ERROR_OUT_OF_MEMORY = -5,
} bap_error_e;

typedef struct bap_service_s *bap_service_h;

/* length bytes of data, not zero-terminated; valid during the call. */
typedef void (*bap_service_data_received_cb)(bap_service_h service, unsigned int length, const char *data,
					     void *user_data);
typedef void (*bap_device_connection_status_changed_cb)(bap_service_h service, bool connected, void *user_data);
typedef void (*bap_service_connection_status_changed_cb)(bap_service_h service, bool connected, void *user_data);

/* Adds the service named name (not empty); the caller removes it. */
int bap_service_add(const char *name, bap_service_h *service);
/* One callback of each kind per service; a later set replaces it. */
int bap_service_set_data_received_cb(bap_service_h service, bap_service_data_received_cb cb, void *user_data);
int bap_device_set_connection_status_changed_cb(bap_service_h service, bap_device_connection_status_changed_cb cb,
						void *user_data);
int bap_service_set_connection_status_changed_cb(bap_service_h service,
						 bap_service_connection_status_changed_cb cb, void *user_data);
/* Sends length bytes (1 or more). NONE; NOT_CONNECTED without a bonded,
 * connected phone; IO_ERROR when the record cannot be written;
 * fail.bap_service_send_data=<code> in state/bt.ini makes the call return
 * that code (read at each call, logged; e.g. -3 RETRY_LATER). */
int bap_service_send_data(bap_service_h service, unsigned int length, const void *data);
/* Removes the service; its callbacks are never called again. */
int bap_service_remove(bap_service_h service);

#ifdef __cplusplus
}
#endif

#endif
