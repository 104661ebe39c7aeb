/* The request record, its ids and the list operations shared by the
 * request manager's processing modules. */
#ifndef TN_REQUEST_MANAGER_INTERNAL_H
#define TN_REQUEST_MANAGER_INTERNAL_H

#include <bundle.h>
#include <stdbool.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	TN_REQ_WEB = 0, /* a Web API request waiting for its reply */
	TN_REQ_LIST = 1,
	TN_REQ_PLAYBACK = 3,
	TN_REQ_SUBSCRIPTION = 4,
	TN_REQ_UNSUBSCRIBE = 5,
	TN_REQ_CAPABILITIES = 8,
} tn_request_kind_e;

/* Id classes: one bit above the 16-bit sequence number. */
#define TN_REQ_ID_LIST 0x10000u
#define TN_REQ_ID_PLAYBACK 0x20000u
#define TN_REQ_ID_SUBSCRIBE 0x40000u
#define TN_REQ_ID_UNSUBSCRIBE 0x80000u
#define TN_REQ_ID_WEB_CHECK_SAVED 0x100000u
#define TN_REQ_ID_CAPABILITIES 0x200000u
#define TN_REQ_ID_WEB_FOLLOW 0x400000u
#define TN_REQ_ID_SEQ_MASK 0xFFFFu

typedef struct {
	uint32_t id;
	int32_t kind;    /* tn_request_kind_e */
	bundle *data;    /* the request's own copy, or NULL */
	int32_t event;   /* phone topic of kinds 4 and 5 */
	time_t sent;
	char *endpoint;  /* Web API path of the request, or NULL */
} tn_request_s;

/* The next id of that class: the sequence advanced by one (16 bits), OR
 * the class bit. Any thread. */
uint32_t _tn_request_mgr_new_id(uint32_t id_class);
/* The playback kind of a playback request's bundle, or -1. */
int _tn_request_mgr_playback_kind(bundle *b);
/* Frees the bundle, the endpoint and the record. */
void _tn_request_mgr_handle_free(tn_request_s *record);
/* Appends to the waiting list (the list owns the record). */
void _tn_request_mgr_append_waiting_list(tn_request_s *record);
/* Takes the waiting record with that id off the list, or NULL; the caller
 * owns it then. */
tn_request_s *_tn_request_mgr_take_waiting(uint32_t id);
/* Frees every pending and waiting record of that kind; a waiting
 * unsubscription is first reported to the playback request manager. */
void _tn_request_mgr_remove_requests(int kind);
/* Frees every pending record, and every waiting one when waiting is set. */
void _tn_request_mgr_free_requests(bool waiting);
/* Signals the worker when records are pending. */
void _tn_request_mgr_wake_if_pending(void);
/* True when a subscription of the topic is pending or waiting, or the
 * playback request manager holds one. */
bool _tn_request_mgr_check_subscription(int topic);
/* Puts the record on the waiting list and hands the text to the phone
 * link: 0 sent; -1 the link refused it ("fail to send"; the record was
 * taken off the list and freed); -2 no text (the record stays the
 * caller's). Any thread. */
int send_json_data(const char *json, tn_request_s *record);
/* Worker thread, companion mode: an image request waits while an earlier
 * one is younger than 5 s. false: the record went back to the pending list
 * (and the worker may have waited); true: go on with it. */
bool _tn_request_mgr_image_gate(tn_request_s *record);

/* Standalone processing (tn-request-manager-web.cpp). */
/* Worker thread: the record goes to the engine, the Web API or the cache,
 * and waits for its answer, or is freed. */
void _tn_request_mgr_process_standalone_req(tn_request_s *record);
/* The Web API result callback: the waiting record of that id becomes its
 * list page file and list reply (or its saved state, or the library check
 * after a follow), or the reply goes to a list-updated check. Main loop. */
void _tn_request_mgr_web_response(uint32_t id, const char *data, int length, int status, const char *etag,
				  void *user_data);
/* The engine's track-changed callback (engine thread). */
void _tn_request_mgr_track_changed_cb(void *user_data);
/* Asks the Web API whether the current track is saved. Main loop. */
void _tn_request_mgr_check_current_track_saved_status_by_web(void);
/* Removes the cached pages after the page at start (start + count, ...)
 * up to the first missing one. */
void _tn_request_mgr_delete_next_partial_list(const char *uri, int start, int count);
/* Queues a list request of type 0 with extra_task "fetch_full_list". */
int _tn_request_mgr_fetch_nomal_list(const char *uri, int start, int count);
/* Drops the list-updated checks still waiting (their replies can no
 * longer come). Main loop, at deinit. */
void _tn_request_mgr_web_deinit(void);
/* True when match(record, data) holds for a waiting record; match runs
 * with the request mutex held and must not call other modules. */
bool _tn_request_mgr_find_waiting(bool (*match)(const tn_request_s *record, void *data), void *data);

/* Companion processing (tn-request-manager-iap.cpp). */
/* Worker thread: the record becomes a WAMP message, or is freed. */
void _tn_request_mgr_process_companion_req(tn_request_s *record);
/* Whether the full topic set is wanted. Main loop. */
bool _tn_request_mgr_need_all_subscribe(void);
/* Forgets the companion state. Main loop. */
void _tn_request_mgr_iap_deinit(void);

/* The pending mode change: -1 none, -2 cancelled, 0 to companion, a value
 * with 0x100 to standalone. Main loop. */
int _tn_request_mgr_get_pending_mode(void);
void _tn_request_mgr_set_pending_mode(int mode);
/* Writes `mode`: 0, or the preference error (logged). */
int _tn_request_set_mode(int mode);

#ifdef __cplusplus
}
#endif

#endif
