/* A handle connected to the agent over rpc-port, and the platform tests
 * that gate every operation.
 *
 * Calling order: norvale_account_connect; wait for the callback with
 * NORVALE_ACCOUNT_CONNECTED; send requests; norvale_account_disconnect,
 * which also frees the handle. The callback runs on the main loop of the
 * thread that connected; it is never called after norvale_account_disconnect
 * nor when norvale_account_connect failed. */
#ifndef NORVALE_ACCOUNT_CONNECTION_H
#define NORVALE_ACCOUNT_CONNECTION_H

#include <norvale_account/account.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	/* The connection is up; error 0. */
	NORVALE_ACCOUNT_CONNECTED = 0,
	/* The agent closed the connection; error 0. Later rpc-port requests
	 * on the handle fail at once. */
	NORVALE_ACCOUNT_DISCONNECTED = 1,
	/* The agent refused the connection; error PERMISSION_DENIED. */
	NORVALE_ACCOUNT_REJECTED = 2,
} norvale_account_connect_status_e;

typedef void (*norvale_account_connect_cb)(int error, int status, void *user_data);

/* A new handle whose requests go over rpc-port, connecting now: returns
 * before the connection is confirmed. NOT_SUPPORTED (no agent, or a TV
 * profile), LOWER_VERSION (agent level below 3), INVALID_PARAMETER (NULL
 * account or callback), PERMISSION_DENIED (refused at once), OUT_OF_MEMORY
 * (any other failure). */
int norvale_account_connect(norvale_account_h *account, norvale_account_connect_cb callback, void *user_data);
/* Closes the connection and frees the handle; outstanding rpc-port
 * requests never call back. The guards of norvale_account_connect apply. */
int norvale_account_disconnect(norvale_account_h account);

/* The agent package is installed (a positive answer is kept). */
bool is_agent_installed(void);
/* The agent's API level (its app metadata) is below level; level 1 or
 * less is never lower. Kept per level; an unreadable package answers
 * false and is asked again next time. */
bool is_lower_agent(int level);
/* The device profile is "tv" (kept) or "wearable" (asked every time). */
bool is_tv_profile(void);
bool is_wearable_profile(void);

#ifdef __cplusplus
}
#endif

#endif
