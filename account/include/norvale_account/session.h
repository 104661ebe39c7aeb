/* Sign-in variants and sign-out: two-factor sign-in, the request for the
 * second-factor number by SMS, and sign-out. All three go to the agent by
 * app-control, also from a connected handle, and answer as request.h says.
 * The two sign-in requests serve only the agent's own UI application
 * (NOT_SUPPORTED for any other caller and on a connected handle) and need
 * an agent of API level 5 (LOWER_VERSION). */
#ifndef NORVALE_ACCOUNT_SESSION_H
#define NORVALE_ACCOUNT_SESSION_H

#include <norvale_account/request.h>

#ifdef __cplusplus
extern "C" {
#endif

/* type 0 is the SMS method: authentication_token (from the number
 * request) is then required and "authenticate_type" is sent. Needs
 * login_id, password and authentication_code (INVALID_PARAMETER). */
int norvale_account_sign_in_with_2factor_authentication(norvale_account_h account, int type,
							 norvale_account_response_cb callback, void *user_data);
/* Asks the agent to send the number by SMS: type 0 only, login_id set.
 * The answer's token lands in property AUTHENTICATION_TOKEN. */
int norvale_account_request_authentication_for_sign_in(norvale_account_h account, int type,
						       norvale_account_response_cb callback, void *user_data);
/* Signs login_id out (INVALID_PARAMETER when unset); the result handle
 * has no login_id. Any caller, any agent level. */
int norvale_account_sign_out(norvale_account_h account, norvale_account_response_cb callback, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
