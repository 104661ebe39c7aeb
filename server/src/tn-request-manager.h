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

/* Phone topic subscriptions. type 0 full, 1 the simple set (playback
 * speed, status, and player state while media-controller subscribers
 * exist). 0 when nothing was done (standalone without an engine login),
 * else non-zero. Main loop. */
int tn_request_mgr_init_subscribe(int type);
/* Drops every topic but the simple set. 1. Main loop. */
int tn_request_mgr_change_to_simple_subscription(void);
/* The last subscription mode: 0 full, 1 simple, -1 none yet. */
int tn_request_mgr_get_last_subscription_mode(void);
/* Calls the phone's capabilities at once: 0, or -1 when the link is not
 * welcomed. Main loop. */
int tn_request_mgr_get_capabilites(void);
/* Liveness probe: in companion mode with the link available, a play-speed
 * request when the phone has been silent for more than 600 s. Main loop. */
void tn_request_mgr_check_connection(void);

/* A WAMP message from the phone (not the handshake); json stays the
 * caller's. Main loop. */
void tn_request_mgr_process_response(const char *json);
/* The link's welcomed state was reported. Main loop. */
void tn_request_mgr_connection_state_changed(bool connected);

/* Mode change ("tunelox-change_mode-req"): 0x100 or 0x102 standalone, 0
 * companion. The change is pending until the side switched to reports
 * success. A change to companion mode is refused (-1, logged) in the
 * standalone-only build. user and password may be NULL and are never
 * logged. Main loop. */
int tn_request_mgr_change_mode(int mode);
int tn_request_mgr_change_mode_with_login_info(int mode, const char *user, const char *password);
int tn_request_mgr_change_mode_cancel(void);
int tn_request_mgr_login(const char *id, const char *password);
/* 0, or -1 when the engine did not log out ("fail to loout"). */
int tn_request_mgr_logout(void);
/* Whether standalone playback is possible on the current network; with
 * notify, a refusal broadcasts event 1023 with the reason (6 cellular not
 * allowed, 7 no network). Main loop. */
bool tn_request_mgr_check_playable_by_mode(int notify);

/* The engine's login result (2 logged in, 4 refused, 5 login unusable, 6
 * logged out, 7 no connection) with the service error number. Main loop. */
void _tn_request_mgr_login_result_cb(int result, int error);
/* A media key (0 play, 2 pause, 3 previous, 4 next, 7 play/pause) with the
 * platform status (1 released). Main loop. */
void _tn_request_mgr_media_key_event_cb(int key, int status, void *user_data);

/* The end of a list-updated check: changed is 1 when the Web API sent new
 * content for the list's first page (the cached page was replaced). Main
 * loop. */
typedef void (*tn_request_mgr_list_updated_cb)(const char *uri, int changed, void *user_data);
/* Asks the Web API whether the first cached page of uri changed, with the
 * page's etag; without a cached page with an etag the callback runs at
 * once with changed 0. 0 when the check started or ended; -1 without uri.
 * Main loop. */
int tn_request_mgr_check_list_updated(const char *uri, tn_request_mgr_list_updated_cb callback, void *user_data);
/* Follows a playlist or album through the Web API and fetches the library
 * collection again when no cached page lists it. 0 (also when the follow
 * could not be queued); -1 without uri or memory. Main loop. */
int tn_request_mgr_follow_item_and_update_library(const char *uri);

#ifdef __cplusplus
}
#endif

#endif
