/* Effortless-login auth code, sign-in and account-linking status: three
 * asynchronous requests answered as request.h says. Each tests that the
 * agent is installed (NOT_SUPPORTED) and its arguments (INVALID_PARAMETER),
 * and returns OUT_OF_MEMORY when memory runs out. */
#ifndef NORVALE_ACCOUNT_SIGNIN_H
#define NORVALE_ACCOUNT_SIGNIN_H

#include <norvale_account/request.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An auth code (or id token) for effortless login. Needs login_id and
 * client_id; scope is sent when set. On a connected handle it goes over
 * rpc-port (OUT_OF_MEMORY when the connection is not up; the agent's
 * refusal as it gave it), else by app-control. The answer carries authcode,
 * api_server_url, auth_server_url and, when the agent gives one, id_token. */
int norvale_account_request_auth_code_for_effortless_login(norvale_account_h account,
							   norvale_account_response_cb callback, void *user_data);
/* Signs a user in by app-control (NOT_SUPPORTED on a connected handle):
 * with authcode, api_server_url, auth_server_url and device_unique_code
 * all set, by that auth code (login_id too when set; an agent below level
 * 4 needs it: INVALID_PARAMETER); from the agent's own UI application with
 * login_id and password; else by opening the agent's sign-in screen (an
 * other application that sets both login_id and password: NOT_SUPPORTED). */
int norvale_account_sign_in(norvale_account_h account, norvale_account_response_cb callback, void *user_data);
/* Whether the account is linked with a partner's client: needs login_id,
 * client_id, partner_client_id, access_token and auth_server_url. The
 * answer sets bool property ACCOUNT_LINKING_STATUS ("Y" true, "N" false). */
int norvale_account_request_account_linking_info(norvale_account_h account, norvale_account_response_cb callback,
						 void *user_data);

#ifdef __cplusplus
}
#endif

#endif
