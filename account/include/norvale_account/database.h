/* Synchronous reads of the platform account database, where the agent
 * registers its signed-in accounts (on a TV profile: the accounts of the
 * platform's single-sign-on package). They need neither a connection nor
 * any property: any handle serves, but it must not be NULL. They block the
 * calling thread for the read; use them from one thread.
 *
 * Each returns NOT_SUPPORTED (no agent), LOWER_VERSION (agent level below
 * 3), INVALID_PARAMETER (a NULL argument), or the database's error:
 * DB_FAILED, RESOURCE_BUSY, RECORD_NOT_FOUND (no account of the agent),
 * UNKNOWN, or NOT_SUPPORTED / NO_DATA / PERMISSION_DENIED / OUT_OF_MEMORY
 * as the database gave them. */
#ifndef NORVALE_ACCOUNT_DATABASE_H
#define NORVALE_ACCOUNT_DATABASE_H

#include <norvale_account/account.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The default account's login id, a fresh string the caller frees: the
 * first account marked default (custom value "default" = "true"), on a TV
 * profile the first account with a user name. NO_DATA, with *login_id
 * unchanged, when accounts exist but none is marked. */
int norvale_account_get_default_account_sync(norvale_account_h account, char **login_id);
/* Whether login_id (NULL: any account) is signed in. No account at all is
 * 0 with false. */
int norvale_account_is_signed_in_sync(norvale_account_h account, const char *login_id, bool *status);
/* The signed-in login ids, at most 10: a fresh array of fresh strings (the
 * caller frees each and the array). RECORD_NOT_FOUND, outputs unchanged,
 * when there is none. */
int norvale_account_get_account_list_sync(norvale_account_h account, char ***account_list, int *list_size);

#ifdef __cplusplus
}
#endif

#endif
