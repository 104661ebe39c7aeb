/* The Web API access token of the account: the cached token, a fresh one
 * from the engine or (with a stored refresh token) from the accounts
 * endpoint, and the scope lists of token requests.
 *
 * The access and refresh tokens are credentials: they live in the
 * service's own store (files of mode 0600 in a 0700 folder of the data
 * directory, never the shared preferences) and are never logged.
 *
 * tncs_mgr_get_access_token and tncs_mgr_request_access_token may be called
 * from any thread. The token callback always runs on the main loop, once
 * per request, at the latest 10 seconds after an engine request or when
 * the accounts endpoint's answer (bounded by its transfer time-out)
 * arrives. */
#ifndef TNCS_MANAGER_TOKEN_H
#define TNCS_MANAGER_TOKEN_H

#ifdef __cplusplus
extern "C" {
#endif

/* token: the cached access token, or NULL or "" when none could be had.
 * The text belongs to the caller of the callback and is valid during the
 * call only. */
typedef void (*tncs_mgr_token_cb)(const char *token, void *user_data);

/* callback and user_data become the pending requester (replacing an
 * earlier one). Unless force is set, a cached non-empty token is returned
 * as a new text (free()) and nothing is requested. Otherwise the cached
 * token is emptied, a new one requested, *pending (when given) set to 1,
 * and NULL returned: the token comes through the callback. NULL without a
 * callback. */
char *tncs_mgr_get_access_token(tncs_mgr_token_cb callback, void *user_data, int force, int *pending);

/* Requests a new access token without a requester. 0. */
int tncs_mgr_request_access_token(void);

/* The Web API scope list, a constant. */
const char *tncs_mgr_get_webapi_scopes(void);

#ifdef __cplusplus
}
#endif

#endif
