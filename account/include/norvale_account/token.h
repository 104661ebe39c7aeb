/* Access tokens and auth codes for the caller's own client id. The two
 * requests go over rpc-port on a connected handle, else by app-control;
 * the last token asynchronously always by app-control, synchronously only
 * over the connection. Answers as request.h says: tokens land in
 * ACCESS_TOKEN and REFRESH_TOKEN with their times in the int properties,
 * the code in AUTHCODE. No token, secret or code is ever logged. */
#ifndef NORVALE_ACCOUNT_TOKEN_H
#define NORVALE_ACCOUNT_TOKEN_H

#include <norvale_account/request.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Needs login_id and client_id (and client_secret on a TV); sends
 * client_secret, the expired token (LAST_ACCESS_TOKEN) and scope when set. */
int norvale_account_request_access_token(norvale_account_h account, norvale_account_response_cb callback,
					 void *user_data);
/* Needs login_id and client_id; sends device_unique_code and scope when set. */
int norvale_account_request_auth_code(norvale_account_h account, norvale_account_response_cb callback,
				      void *user_data);
/* Needs login_id and client_id; sends scope when set. */
int norvale_account_get_last_access_token(norvale_account_h account, norvale_account_response_cb callback,
					  void *user_data);
/* Over the handle's connection (NOT_SUPPORTED otherwise or on a TV,
 * LOWER_VERSION below API level 3): 0 with a new handle in *response (the
 * caller destroys it), else the agent's answer unchanged and *response
 * untouched. */
int norvale_account_get_last_access_token_sync(norvale_account_h account, norvale_account_h *response);

#ifdef __cplusplus
}
#endif

#endif
