/* The connection of a program to the service: start and stop, the event
 * subscription, the exit request, and the mode-change callback.
 *
 * All functions here run on the calling program's main loop and must not be
 * called from other threads. Callbacks run on the main loop too.
 *
 * Result codes of the client library:
 *   0  success
 *  -1  invalid parameter (requests and builders)
 *   1  invalid parameter (getters)
 *   4  preference error or no memory
 *   5  request queued until the service's port exists, or a precondition
 *      failed
 *   other values: the platform's error value, passed through. */
#ifndef TQC_CLIENT_H
#define TQC_CLIENT_H

#include <stdbool.h>

#include "tunelox-common-export.h"
#include "tqc-client-wire.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called with the new value of the preference `mode` (tn_client_mode). */
typedef void (*tqc_client_mode_change_cb)(int mode, void *user_data);

/* Starts the connection: creates `mode` when missing, watches it, launches
 * the service when it does not run, registers the local port
 * TQC_CLIENT_PORT and sends the register request (queued while the service's
 * port is missing). A subscription asked for earlier follows the
 * registration. Always 0; failures are logged.
 *
 * From here to tqc_client_deinit the service's port is watched: when it
 * goes away and no new instance has it, the published state becomes what
 * the service's own stop leaves (not playing, not active, state
 * TN_SVC_STATE_NONE, the playing position held, no download going on) and
 * the playback and prefetch callbacks get TQC_EVENT_PLAYING_STATUS_CHANGED,
 * TQC_EVENT_PLAYING_POSITION_CHANGED and TQC_EVENT_SERVICE_STATE_CHANGED,
 * value 0, as from the service. So a service that crashed or was killed
 * leaves no screen playing; the next request starts it again. */
TN_EXPORT int tqc_client_init(void);

/* Stops watching `mode` and the service's port, sends the unregister
 * request (never queued), deletes the retry timer and unregisters the local
 * port. Queued requests stay queued and go out once the service's port
 * exists. Always 0. */
TN_EXPORT int tqc_client_deinit(void);

/* Whether the service / main program runs; false when the query fails. */
TN_EXPORT bool tqc_client_is_service_running(void);
TN_EXPORT bool tqc_client_is_main_app_running(void);

/* Replaces the mode-change callback (NULL clears it). 0. */
TN_EXPORT int tqc_client_set_mode_change_callback(tqc_client_mode_change_cb callback, void *user_data);

/* Programs call this with true when they resume and false when they pause.
 * Before registration only the last value is kept; a kept true is sent
 * right after the register request. Always 0. */
TN_EXPORT int tn_svc_client_set_event_subscription(bool resumed);

/* Asks the service to leave at once ("tunelox-exit-req"): the send result
 * (0, 5 queued, or a message-port error), -1 when no bundle could be made. */
TN_EXPORT int __tqc_client_request_exit(void);

/* 0 when the service does not run; else __tqc_client_request_exit(). */
TN_EXPORT int tn_clinet_request_exit(void);

#ifdef __cplusplus
}
#endif

#endif
