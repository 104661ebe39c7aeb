/* The engine's login: password and token logins, logout, the stored blob
 * login of the account, and the one login-result callback.
 *
 * Entry points run on the main loop; the login-result callback always runs
 * on the main loop. Login results: 2 logged in, 4 refused (error number
 * says why), 5 nothing could be sent to the engine, 6 logged out, 7 failed
 * without a usable network (or with error number 15). */
#ifndef TNCS_MANAGER_LOGIN_H
#define TNCS_MANAGER_LOGIN_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*tncs_mgr_login_result_cb)(int result, int error, void *user_data);

/* -1 when either text is missing or empty; 0 otherwise, also when refused
 * because a login is under way. The texts are copied. */
int tncs_mgr_login_by_password(const char *user, const char *password);
/* Starts the engine thread when none exists; with a thread the password
 * login is queued and 0 returned; -1 when no thread could be made. */
int tncs_mgr_start_with_login_info(const char *user, const char *password);
/* The password login with that pair, or, without a user name, with the
 * provisioned test account ([test_account] user and password); -1 when
 * that is not provisioned. */
int tncs_mgr_login_test_account(const char *user, const char *password);
/* Replaces the held token by a copy and queues the token login. */
void tncs_mgr_login_by_oauth_token(const char *token);
/* Forgets the stored login and logs the engine out. 0. */
int tncs_mgr_logout(void);
/* Installs the single callback (NULL removes it). */
void tncs_mgr_set_login_result_cb(tncs_mgr_login_result_cb callback, void *user_data);
/* TQC/loginUser and the stored blob are both present and non-empty. Any
 * thread. */
bool tncs_mgr_has_saved_login(void);
bool tncs_mgr_has_blob_login_info(void);

#ifdef __cplusplus
}
#endif

#endif
