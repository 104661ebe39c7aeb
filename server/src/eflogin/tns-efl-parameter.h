/* The effortless login in progress (one at a time): the connected account
 * handle, the login id of the default account, the code or id token the
 * account service gave, the tokens of the accounts endpoint, its timing,
 * its state and the three callbacks of whoever started it.
 *
 * Main loop only, except tns_efl_get_status and tns_efl_set_status, which
 * any thread may call. Texts handed out belong to the login and stay valid
 * until the next setter of that field or tns_efl_clear_param. The codes and
 * tokens are credentials: setters log only that they set them. */
#ifndef TNS_EFL_PARAMETER_H
#define TNS_EFL_PARAMETER_H

#include <norvale_account.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	TNS_EFL_REQUEST_NONE = 0,      /* no login; after every result */
	TNS_EFL_REQUEST_START = 1,     /* accepted, not yet connecting */
	TNS_EFL_REQUEST_LOGIN_ID = 2,  /* connecting, then reading the default account */
	TNS_EFL_REQUEST_AUTH_CODE = 3, /* login id known, auth code requested */
	TNS_EFL_REQUEST_TOKEN = 4,     /* code or id token received */
	TNS_EFL_REQUEST_LOGIN = 5,     /* access token handed to the engine */
	TNS_EFL_REQUEST_DONE = 6,      /* the engine reported a login */
} tns_efl_request_status_e;

/* Called once the code or id token has arrived. */
typedef void (*tns_efl_auth_cb)(void *context);
/* Called with the tokens once they were received. */
typedef void (*tns_efl_token_cb)(const char *access_token, const char *token_type, int expires_in,
				 const char *refresh_token, void *context);
/* Called once with the login's result (see tns-efl-manager.h). */
typedef void (*tns_efl_result_cb)(int result, void *context);

int tns_efl_get_status(void);
void tns_efl_set_status(int status);
/* The log name of a status, "" for other values. */
const char *tns_efl_get_status_string(int status);

/* The handle is the login's: tns_efl_clear_param disconnects it. */
void tns_efl_set_na_handle(norvale_account_h handle);
norvale_account_h tns_efl_get_na_handle(void);
/* 1: the token is requested as soon as the code arrives; 0: it waits for
 * tns_efl_login. */
void tns_efl_set_login(bool login);
bool tns_efl_get_login(void);
void tns_efl_set_login_id(const char *login_id);
const char *tns_efl_get_login_id(void);
void tns_efl_set_auth_code(const char *auth_code);
const char *tns_efl_get_auth_code(void);
void tns_efl_set_auth_api_url(const char *auth_api_url);
const char *tns_efl_get_auth_api_url(void);
void tns_efl_set_id_token(const char *id_token);
const char *tns_efl_get_id_token(void);
void tns_efl_set_token(const char *token);
const char *tns_efl_get_token(void);
void tns_efl_set_refresh_token(const char *refresh_token);
const char *tns_efl_get_refresh_token(void);
/* Seconds since the epoch of the login's start; 0 when none. */
void tns_efl_set_time(long time);
long tns_efl_get_time(void);

void tns_efl_set_auth_cb(tns_efl_auth_cb callback);
tns_efl_auth_cb tns_efl_get_auth_cb(void);
void tns_efl_set_token_cb(tns_efl_token_cb callback);
tns_efl_token_cb tns_efl_get_token_cb(void);
void tns_efl_set_result_cb(tns_efl_result_cb callback);
tns_efl_result_cb tns_efl_get_result_cb(void);
void tns_efl_set_context(void *context);
void *tns_efl_get_context(void);

/* Logs the handle, the login flag and the state (never a text). */
void tns_efl_print_param(void);
/* Disconnects the handle, wipes and frees every text, zeroes the time,
 * the callbacks and the context, sets the status to NONE. */
void tns_efl_clear_param(void);

#ifdef __cplusplus
}
#endif

#endif
