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
