/* The request manager: the one path of the requests the programs send and
 * of the service's own (subscriptions, images), through a pending list and
 * a waiting list and one worker thread, REQUEST_MANAGER_THREAD, that hands
 * each record to the processing of the mode in force.
 *
 * The entry points may be called from any thread; they return 0 on success
 * and -1 on failure unless said otherwise. */
#ifndef TN_REQUEST_MANAGER_H
#define TN_REQUEST_MANAGER_H

#include <bundle.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the mode's service and the worker. -1 ("already initialized")
 * when the worker exists. Main loop. */
int tn_request_mgr_init(void);
/* Frees every pending and waiting record, stops and joins the worker.
 * Main loop. */
int tn_request_mgr_deinit(void);

/* Queues a list request with a copy of the bundle (the caller keeps it). */
int tn_request_mgr_list_req(bundle *b);
/* Queues a playback request with a copy of the bundle once it passes the
 * admission rules (at most three identical skips; one image request per
 * image, the newest waiting). -1 when refused. */
int tn_request_mgr_playback_req(bundle *b);
/* Queues a subscription to (or from) a phone topic. */
int tn_request_mgr_event_subscription_req(int topic);
int tn_request_mgr_event_unsubscription_req(int topic);

/* The engine state left INITIALIZING; available wakes the worker when
 * requests wait. */
void tn_request_mgr_sdk_state_changed(bool available);

/* Entry points whose processing belongs to the mode's request processing
 * (subscriptions, capabilities, mode change, login, logout). Until that
 * processing is part of the build they log a refusal and return -1
 * (check_playable_by_mode: false). */
int tn_request_mgr_init_subscribe(int type);
int tn_request_mgr_change_to_simple_subscription(void);
int tn_request_mgr_get_capabilites(void);
int tn_request_mgr_change_mode(int mode);
int tn_request_mgr_change_mode_cancel(void);
/* id and password may be NULL; the password is never logged. */
int tn_request_mgr_login(const char *id, const char *password);
int tn_request_mgr_logout(void);
bool tn_request_mgr_check_playable_by_mode(int type);

#ifdef __cplusplus
}
#endif

#endif
