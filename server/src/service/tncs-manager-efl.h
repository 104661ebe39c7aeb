/* The engine login by effortless login: starts it, turns its callbacks
 * into server events (1029 the code arrived, 1030 logged in, 1031 not
 * available for this account, 1032 failed, 1033 cancelled) and reports
 * refused starts.
 *
 * Main loop only. */
#ifndef TNCS_MANAGER_EFL_H
#define TNCS_MANAGER_EFL_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the engine thread when none exists and the login; login false
 * stops it once the code has arrived, until tncs_mgr_effortless_login. A
 * start refused because the engine is logged in already reports success;
 * other refusals, but "already requested", report their result. 0. */
int tncs_mgr_login_start_effortless(bool login);
/* Starts the engine thread when none exists and requests the token of a
 * login that waits with its code. 0. */
int tncs_mgr_effortless_login(void);
/* Cancels the login (result 1, event 1033). 0. */
int tncs_mgr_effortless_cancel(void);
/* Forgets the login without a result. */
void tncs_mgr_efl_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
