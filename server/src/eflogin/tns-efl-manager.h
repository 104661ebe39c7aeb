/* Effortless login: the watch signs in to the streaming service with the
 * user's maker account, without a password. An account handle is connected
 * to the account agent, the default account's login id is read, the agent
 * gives an auth code or an id token for it, the accounts endpoint exchanges
 * that for an OAuth token, and the engine logs in with the token; the
 * login ends with one result.
 *
 * Everything runs on the main loop, except tns_efl_send_result,
 * tns_efl_convert_error and the status calls of tns-efl-parameter.h, which
 * any thread may call. Callbacks run on the main loop. Every request
 * carries the request counter current when it was sent; a start or a
 * cancel moves the counter on, and answers of an older value are dropped. */
#ifndef TNS_EFL_MANAGER_H
#define TNS_EFL_MANAGER_H

#include "tns-efl-parameter.h"

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Start results. */
#define TNS_EFL_START_OK 0
#define TNS_EFL_START_ALREADY_REQUESTED 2
#define TNS_EFL_START_NO_CONNECTION 4
#define TNS_EFL_START_ALREADY_LOGIN 5
#define TNS_EFL_START_ENGINE_NOT_RUNNING 6

/* Login results, handed to the result callback. The start results 4 and 6
 * reach it too when the caller reports them (tns_efl_send_result). */
#define TNS_EFL_RESULT_SUCCESS 0
#define TNS_EFL_RESULT_CANCELLED 1
/* No code in the answer, token request impossible or refused, token answer
 * unusable, an engine login error other than 9. */
#define TNS_EFL_RESULT_FAILED 3
/* The engine refused the login with its error 9. */
#define TNS_EFL_RESULT_PREMIUM_REQUIRED 8
/* The account service answered 0xBFFFFFF9, or the accounts endpoint
 * answered invalid_grant with partner_account_not_found. */
#define TNS_EFL_RESULT_NOT_LINKED 9
/* The account service is not available: connect failure or loss, no
 * default account (or no login id), a property that cannot be set, a
 * refused auth-code request, or no answer within 10 seconds. */
#define TNS_EFL_RESULT_NOT_AVAILABLE 10

/* The agent's answer for an account not linked with this service. */
#define TNS_EFL_AGENT_ERROR_NOT_LINKED ((int)0xBFFFFFF9)

typedef struct {
	tns_efl_auth_cb auth_cb;
	tns_efl_token_cb token_cb;
	tns_efl_result_cb result_cb;
} tns_efl_callbacks_s;

/* Stores the callbacks and the context and starts a login. A login under
 * way for 60 seconds or less gives 2; an older one is ended with result 1
 * first. 4 without a usable network, 6 without a running engine, 5 when
 * the engine is logged in already (no login is made); 0 started. login
 * false: the login stops once the code has arrived, until tns_efl_login. */
int tns_efl_start(const tns_efl_callbacks_s *callbacks, bool login, void *context);
/* Requests the token for the code (or id token) of a login that waits for
 * it; 0, or 3 when no login waits ("invalid status") or it holds no code
 * and address ("no authcode or url"). */
int tns_efl_login(void);
/* Drops the answers still under way and ends the login with result 1. 0. */
int tns_efl_cancel(void);
/* Ends the login with result, on the main loop, unless a start or cancel
 * comes first. Any thread. 1. */
int tns_efl_send_result(int result);
/* The login result of an engine error: 0 for 0, 8 for 9, else 3. */
int tns_efl_convert_error(int error);
/* Stops the timer, drops the answers under way and forgets the login
 * without a result. */
void tns_efl_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
