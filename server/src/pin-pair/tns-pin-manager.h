/* PIN-pairing login: the device-code flow against the accounts endpoint.
 * A user code is requested and handed to the code callback, the
 * authorisation is polled at the server's interval until the code expires,
 * the auth code is exchanged for tokens, and the access token goes to the
 * engine's OAuth login; the pairing ends with one result.
 *
 * Everything runs on the main loop, except tns_pin_response and the status
 * calls of tns-pin-parameter.h, which any thread may call. Callbacks run
 * on the main loop. */
#ifndef TNS_PIN_MANAGER_H
#define TNS_PIN_MANAGER_H

#include "tns-pin-parameter.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Start results. */
#define TNS_PIN_START_OK 0
#define TNS_PIN_START_ALREADY_REQUESTED 2
#define TNS_PIN_START_NO_CONNECTION 4
#define TNS_PIN_START_ALREADY_LOGIN 5
#define TNS_PIN_START_ENGINE_NOT_RUNNING 6

/* Pairing results, handed to the result callback. */
#define TNS_PIN_RESULT_SUCCESS 0
#define TNS_PIN_RESULT_CANCELLED 1
#define TNS_PIN_RESULT_FAILED 3
#define TNS_PIN_RESULT_EXPIRED 7
#define TNS_PIN_RESULT_PREMIUM_REQUIRED 8

/* Stores the callbacks and the context and starts a pairing. A pairing
 * under way for 60 seconds or less gives 2; an older one is ended with
 * result 1 first. 4 without a usable network, 6 without a running engine,
 * 5 when the engine is logged in already (no pairing is made); 0 started. */
int tns_pin_start(tns_pin_code_cb code_cb, tns_pin_auth_cb auth_cb, tns_pin_token_cb token_cb,
		  tns_pin_result_cb result_cb, void *context);
/* Drops the answers still under way and ends the pairing with result 1. 0. */
int tns_pin_cancel(void);
/* Ends the pairing with result, on the main loop. Any thread. 1. */
int tns_pin_response(int result);
/* The pairing result of an engine error: 0 for 0, 8 for 9, else 3. */
int tns_pin_convert_error(int error);
/* Stops the timers and forgets the pairing without a result. */
void tns_pin_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
