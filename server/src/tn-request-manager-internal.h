/* The request record, its ids and the list operations shared by the
 * request manager's processing modules. */
#ifndef TN_REQUEST_MANAGER_INTERNAL_H
#define TN_REQUEST_MANAGER_INTERNAL_H

#include <bundle.h>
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
/* Frees every pending and waiting record of that kind. */
void _tn_request_mgr_remove_requests(int kind);

#ifdef __cplusplus
}
#endif

#endif
