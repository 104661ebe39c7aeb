/* Requests to the streaming service's accounts endpoint: form-encoded POSTs
 * to "/api/token" and "/api/device/code" under the provisioned accounts
 * base address (https), answered in JSON.
 *
 * Each request runs on a thread of its own; its result reaches the
 * callback on the main loop, after which the thread is joined. Builders
 * may be called from any thread. Transfers end after
 * TN_REST_TRANSFER_TIMEOUT_S at the latest.
 *
 * The bodies carry credentials (client secret, tokens, codes): neither they
 * nor the Authorization header are ever logged. */
#ifndef TN_REST_H
#define TN_REST_H

#include <json-glib/json-glib.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TN_REST_TRANSFER_TIMEOUT_S 15L

/* Called on the main loop. response: the reply body (zero-terminated,
 * length bytes) or NULL when the transfer failed or the reply carried an
 * "error" object; http_status: the response code, 0 when the transfer
 * failed; etag: the reply's "etag" header or NULL. response and etag are
 * the module's and valid during the call only. */
typedef void (*tn_rest_result_cb)(unsigned int id, const char *response, size_t length, int http_status,
				  const char *etag, void *user_data);

/* Every builder returns 0 once the request runs, -1 when it could not be
 * made (no callback, record or thread, no accounts base address): the
 * callback is then never called. */

/* grant_type=refresh_token with Basic authorization; request id 0. */
int tn_rest_refresh_token(tn_rest_result_cb callback, const char *refresh_token, void *user_data);

/* Effortless login: a jwt-bearer grant whose unsigned assertion carries
 * the auth code and the auth API URL; Basic authorization. */
int tn_efl_rest_request_token(tn_rest_result_cb callback, const char *auth_code, const char *auth_api_url,
			      unsigned int request_id, void *user_data);
/* The same grant with the id token as the assertion; no authorization. */
int tn_efl_rest_request_token_with_id_token(tn_rest_result_cb callback, const char *id_token,
					    unsigned int request_id, void *user_data);

/* PIN pairing: the device code request, the poll for the authorisation
 * (the device code PIN pairing keeps) and the token request (its auth
 * code). */
int tn_pin_rest_request_user_code(tn_rest_result_cb callback, unsigned int request_id, void *user_data);
int tn_pin_rest_request_auth_code(tn_rest_result_cb callback, unsigned int request_id, void *user_data);
int tn_pin_rest_request_token(tn_rest_result_cb callback, unsigned int request_id, void *user_data);

/* Readers of the replies, for the callers. tn_rest_reply_parse gives the
 * root object of a body, or NULL (logged, never with the body, which holds
 * codes and tokens); the parser is the caller's to unref, also on failure.
 * The text of a string member or NULL; the integer of a number member
 * clamped to 0..INT32_MAX, else 0. */
JsonObject *tn_rest_reply_parse(JsonParser *parser, const char *body, size_t length);
const char *tn_rest_reply_string(JsonObject *object, const char *member);
int tn_rest_reply_int(JsonObject *object, const char *member);

#ifdef __cplusplus
}
#endif

#endif
