/* The phone link over Bluetooth RFCOMM: finds the bonded phone, bonds
 * when needed, opens the socket to the companion service, retries and
 * reconnects on Bluetooth events, asks the phone to start its app when the
 * app does not answer, writes frames and hands received bytes to the frame
 * reader.
 *
 * One context at a time. Everything runs on the main loop, where the
 * Bluetooth callbacks arrive, except iap_spp_send_data (any thread). */
#ifndef IAP_SPP_RFCOMM_H
#define IAP_SPP_RFCOMM_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IAP_SPP_SERVICE_UUID "7FBE865E-518B-462A-B31B-90ACF6A472FC"

/* Reasons handed to the connection callback. */
typedef enum {
	IAP_SPP_REASON_CONNECTED = 0,
	IAP_SPP_REASON_BT_OFF = 2,
	IAP_SPP_REASON_BT_NOT_CONNECTED = 3,
	IAP_SPP_REASON_NOT_BONDED = 4,
	IAP_SPP_REASON_NO_SOCKET = 5,
} iap_spp_reason_e;

typedef struct iap_spp_s *iap_spp_h;

/* Called on the main loop at every connection change. */
typedef void (*iap_spp_connect_changed_cb)(void *user_data, bool connected, int reason);

/* The context, all fields clear (logs "start"); NULL without memory.
 * Freed by iap_spp_deinit. */
iap_spp_h iap_spp_create(void);
/* Initialises Bluetooth and registers its callbacks: 1, or 0 when a step
 * fails (logged). */
int iap_spp_init(iap_spp_h spp);
/* Stops the timers, disconnects, unregisters, deinitialises Bluetooth and
 * frees the context: 1, or 0 without a context. */
int iap_spp_deinit(iap_spp_h spp);
void iap_spp_set_connect_changed_cb(iap_spp_h spp, iap_spp_connect_changed_cb callback, void *user_data);

/* Wants the link up and starts it: 0 started or nothing to do, 1 no
 * context, 2 Bluetooth off, 4 bonding did not start, 5 the socket connect
 * failed at once. Later outcomes arrive through the callback. */
int iap_spp_connect(iap_spp_h spp);
/* No longer wants the link; closes the socket. 0. */
int iap_spp_disconnect(iap_spp_h spp);

/* Writes one frame while connected (nothing otherwise): 1, or 0 without a
 * context. A failed write closes the socket. Any thread. */
int iap_spp_send_data(const unsigned char *frame, int length);

/* Asks the phone to start its app's socket server: 0, or -1 when the
 * request was not sent (logged). */
int iap_spp_launch_master_app(iap_spp_h spp);

#ifdef __cplusplus
}
#endif

#endif
