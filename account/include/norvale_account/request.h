/* How asynchronous requests answer. A request that returns 0 calls its
 * callback exactly once, later, on the caller's main loop, with the error
 * (0, a code of error.h or the agent's own value, passed on unchanged), the
 * result handle and the user data; the receiver owns the result handle and
 * frees it with norvale_account_destroy. A request that returns an error
 * never calls its callback. The result handle is a clone (account.h) of
 * the caller's handle taken when the request was made, filled from the
 * answer; the caller's handle is never changed. */
#ifndef NORVALE_ACCOUNT_REQUEST_H
#define NORVALE_ACCOUNT_REQUEST_H

#include <norvale_account/account.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*norvale_account_response_cb)(int error, norvale_account_h response, void *user_data);
/* The signed-in query's answer. */
typedef void (*norvale_account_signed_in_cb)(int error, norvale_account_h response, bool signed_in,
					     void *user_data);
/* The account list's answer: at most 10 login ids, valid during the call
 * only (copy what you keep); NULL and 0 with NO_DATA when the reply could
 * not be read. */
typedef void (*norvale_account_list_cb)(int error, norvale_account_h response, char **login_ids, int count,
					void *user_data);

#ifdef __cplusplus
}
#endif

#endif
