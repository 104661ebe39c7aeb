/* The companion controller: the service's entry points to the phone link,
 * and the mapping of the link's state to the companion-link service state
 * (AVAILABLE once welcomed, IAP_SERVICE_NO_RESPONSE when the phone's app
 * does not answer, BT_DISCONNECTED otherwise). Received messages other
 * than the handshake go to the request manager.
 *
 * Main loop only. iap_is_welcomed (inter-app-protocol.h) tells whether
 * the session is up. */
#ifndef TN_IAP_CONTROLLER_H
#define TN_IAP_CONTROLLER_H

#include "inter-app/inter-app-protocol.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the controller with the link and starts it (Bluetooth, the
 * link's threads). 0. */
int tn_iap_controller_init(void);
/* Disconnects and stops the link. 0. */
int tn_iap_controller_deinit(void);
/* Writes 0 to is_free_user and brings the link up. 0. */
int tn_iap_controller_connect(void);
/* Closes the link. 0. */
int tn_iap_controller_disconnect(void);

#ifdef __cplusplus
}
#endif

#endif
