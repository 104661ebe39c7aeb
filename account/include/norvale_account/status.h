/* Account status and the default account: whether an account is signed
 * in, the signed-in login ids, the default account, and setting it. The
 * four asynchronous requests always go to the agent by app-control and
 * answer as request.h says; the synchronous setter works only on a
 * connected handle. The database reads of the same facts are database.h. */
#ifndef NORVALE_ACCOUNT_STATUS_H
#define NORVALE_ACCOUNT_STATUS_H

#include <norvale_account/request.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Whether login_id (any account when NULL) is signed in: the flag is true
 * only for the agent's exact "true". */
int norvale_account_is_signed_in(norvale_account_h account, const char *login_id,
				 norvale_account_signed_in_cb callback, void *user_data);
/* The signed-in login ids, at most 10. */
int norvale_account_get_account_list(norvale_account_h account, norvale_account_list_cb callback, void *user_data);
/* The default account: the result handle's login_id is the agent's only. */
int norvale_account_get_default_account(norvale_account_h account, norvale_account_response_cb callback,
					void *user_data);
/* Makes the handle's login_id the default (INVALID_PARAMETER when unset). */
int norvale_account_set_default_account(norvale_account_h account, norvale_account_response_cb callback,
					void *user_data);
/* Makes login_id the default over the handle's rpc-port connection and
 * returns the agent's answer: NOT_SUPPORTED when not connected or on a TV,
 * LOWER_VERSION below API level 3, OUT_OF_MEMORY when the call failed. */
int norvale_account_set_default_account_sync(norvale_account_h account, const char *login_id);

#ifdef __cplusplus
}
#endif

#endif
