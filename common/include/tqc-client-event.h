/* Replies and events from the service: the three callbacks a program sets
 * and the payload records they receive.
 *
 * Only messages whose sender the platform verified as the service
 * (TQC_SERVICE_APP_ID) are handled; others are logged and dropped.
 * Callbacks run on the main loop, one message at a time, in arrival order,
 * and may call any function of the library. Every text and payload handed
 * to a callback is valid only until it returns: copy what you keep. Absent
 * keys arrive as NULL texts, never as empty ones. */
#ifndef TQC_CLIENT_EVENT_H
#define TQC_CLIENT_EVENT_H

#include <stdint.h>

#include "tunelox-common-export.h"
#include "tqc-client-wire.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Payload of TQC_EVENT_ALERT (1012) and TQC_EVENT_ERROR (1023). */
typedef struct {
	int value;                /* the event record's value word */
	const char *error_string; /* server-event-error-string, or NULL */
} tqc_event_error_s;

/* Payload of TQC_EVENT_PIN_USER_CODE (1025). */
typedef struct {
	const char *user_code;
	const char *pin_url;
	const char *pin_url_prefilled;
} tqc_pin_code_s;

/* Payload of TQC_EVENT_PREFETCH_STATE_CHANGED (1018), prefetch callback. */
typedef struct {
	int state;       /* prefetch_state; 0 when the key is absent or bad */
	const char *uri; /* or NULL */
	int isTrack;     /* 1 when uri contains "tunelox:track:" */
} tqc_prefetch_state_s;

/* List reply: type, start and count are the echoed list record's words;
 * uri is NULL when the request had none. */
typedef void (*tqc_svc_client_list_response_cb)(int type, const char *uri, const char *data_file_path,
						int start, int count, void *user_data);

/* Server events. payload by event id:
 *  - 1012, 1023: tqc_event_error_s *
 *  - 1010, 1011: const char * image id (or NULL)
 *  - 1025: tqc_pin_code_s *
 *  - any other: the value word itself; read it with TQC_EVENT_VALUE(payload).
 * The prefetch callback gets every event after the playback callback; for
 * 1018 a tqc_prefetch_state_s *, for 1020 the const char * uri (or NULL). */
typedef void (*tqc_client_playback_event_cb)(int event, void *payload, void *user_data);
typedef void (*tqc_client_prefetch_event_cb)(int event, void *payload, void *user_data);

#define TQC_EVENT_VALUE(payload) ((int)(intptr_t)(payload))

/* Each replaces its slot (NULL clears it); the next message sees the new
 * callback. 0. */
TN_EXPORT int tqc_client_set_playback_event_callback(tqc_client_playback_event_cb callback, void *user_data);
TN_EXPORT int tqc_client_set_prefetch_event_callback(tqc_client_prefetch_event_cb callback, void *user_data);
TN_EXPORT int tn_svc_client_list_response_callback_add(tqc_svc_client_list_response_cb callback, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
