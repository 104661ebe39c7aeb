/* Companion request: a message channel to the companion-manager app of the
 * paired Android phone. A message is a text sent with the id its answer
 * will carry; the answer comes back, once, to the callback given with the
 * message.
 *
 * Host stand-in: a sent message is appended to run/companion-requests.jsonl
 * and handed to the simulated phone when it listens on
 * run/bt/<address without ':'>-companion.sock; answers come from the phone
 * or from hostctl through the program's control socket. Main loop only;
 * callbacks run on the main loop. */
#ifndef TNHOST_COMPANION_REQUEST_H
#define TNHOST_COMPANION_REQUEST_H

#include <stdbool.h>

#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	COMPANION_REQUEST_ERROR_NONE = TIZEN_ERROR_NONE,
	COMPANION_REQUEST_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	COMPANION_REQUEST_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	COMPANION_REQUEST_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
	/* No bonded, connected phone (state/bt.ini). */
	COMPANION_REQUEST_ERROR_NOT_CONNECTED = TIZEN_ERROR_MIN_PLATFORM_MODULE | 0x7101,
} companion_request_error_e;

typedef struct companion_request_s *companion_request_h;

/* The phone's answer to a message: its answer id and text (valid during
 * the call), and whether the message had reached the phone (false for an
 * answer injected for a message no phone took). */
typedef void (*companion_request_answer_cb)(const char *answer_id, const char *answer, bool sent, void *user_data);

/* A new channel; the caller destroys it. */
int companion_request_create(companion_request_h *request);
/* Sends text and waits for one answer named answer_id. Results: NONE,
 * INVALID_PARAMETER (a NULL or empty argument, NULL cb), NOT_CONNECTED,
 * IO_ERROR (the record could not be written). */
int companion_request_send_message(companion_request_h request, const char *answer_id, const char *text,
				   companion_request_answer_cb cb, void *user_data);
/* Frees the channel; answers still awaited by it are dropped. */
int companion_request_destroy(companion_request_h request);

#ifdef __cplusplus
}
#endif

#endif
