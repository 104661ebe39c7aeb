/* The PIN pairing in progress (one at a time): the codes and tokens of the
 * device-code flow, its timing, its state and the four callbacks of the
 * engine login that started it.
 *
 * Main loop only, except tns_pin_get_status and tns_pin_set_status, which
 * any thread may call. Texts handed out belong to the pairing and stay
 * valid until the next setter of that field or tns_pin_clear_param. The
 * codes and tokens are credentials: setters log only that they set them. */
#ifndef TNS_PIN_PARAMETER_H
#define TNS_PIN_PARAMETER_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	TNS_PIN_REQUEST_NONE = 0,      /* no pairing */
	TNS_PIN_REQUEST_START = 1,     /* accepted, user code not yet requested */
	TNS_PIN_REQUEST_USER_CODE = 2, /* user-code request sent */
	TNS_PIN_REQUEST_AUTH_CODE = 3, /* user code shown; polling for the authorisation */
	TNS_PIN_REQUEST_TOKEN = 4,     /* token request sent */
	TNS_PIN_REQUEST_LOGIN = 5,     /* access token handed to the engine */
	TNS_PIN_REQUEST_DONE = 6,      /* the engine reported a login */
} tns_pin_request_status_e;

/* Called with the code to show and the pairing pages. */
typedef void (*tns_pin_code_cb)(const char *user_code, int expires_in, const char *verification_url,
				const char *verification_url_prefilled, void *context);
/* Called once the pairing was confirmed on the other device. */
typedef void (*tns_pin_auth_cb)(void *context);
/* Called with the tokens once they were received. */
typedef void (*tns_pin_token_cb)(const char *access_token, const char *token_type, int expires_in,
				 const char *refresh_token, void *context);
/* Called once with the pairing's result (see tns-pin-manager.h). */
typedef void (*tns_pin_result_cb)(int result, void *context);

int tns_pin_get_status(void);
void tns_pin_set_status(int status);
/* The log name of a status, "" for other values. */
const char *tns_pin_get_status_string(int status);

void tns_pin_set_device_code(const char *device_code);
const char *tns_pin_get_device_code(void);
void tns_pin_set_user_code(const char *user_code);
const char *tns_pin_get_user_code(void);
void tns_pin_set_expires_in(int expires_in);
int tns_pin_get_expires_in(void);
void tns_pin_set_interval(int interval);
int tns_pin_get_interval(void);
void tns_pin_set_auth_code(const char *auth_code);
const char *tns_pin_get_auth_code(void);
void tns_pin_set_token(const char *token);
const char *tns_pin_get_token(void);
void tns_pin_set_refresh_token(const char *refresh_token);
const char *tns_pin_get_refresh_token(void);
/* Seconds since the epoch of the pairing's start; 0 when none. */
void tns_pin_set_time(long time);
long tns_pin_get_time(void);

void tns_pin_set_code_cb(tns_pin_code_cb callback);
tns_pin_code_cb tns_pin_get_code_cb(void);
void tns_pin_set_auth_cb(tns_pin_auth_cb callback);
tns_pin_auth_cb tns_pin_get_auth_cb(void);
void tns_pin_set_token_cb(tns_pin_token_cb callback);
tns_pin_token_cb tns_pin_get_token_cb(void);
void tns_pin_set_result_cb(tns_pin_result_cb callback);
tns_pin_result_cb tns_pin_get_result_cb(void);
void tns_pin_set_context(void *context);
void *tns_pin_get_context(void);

/* Wipes and frees every text, zeroes numbers, callbacks and the context,
 * sets the status to NONE. */
void tns_pin_clear_param(void);

#ifdef __cplusplus
}
#endif

#endif
