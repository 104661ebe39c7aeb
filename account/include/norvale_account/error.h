/* Result codes of libnorvale-account. Every function returns one of these
 * unless its header says otherwise; a result callback may also receive any
 * integer the account agent itself reports, passed on unchanged. */
#ifndef NORVALE_ACCOUNT_ERROR_H
#define NORVALE_ACCOUNT_ERROR_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	NORVALE_ACCOUNT_ERROR_NONE = 0,
	/* A NULL argument, an id out of range, a required property unset. */
	NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER = -22,
	/* An allocation failed; also most transport failures. */
	NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY = -12,
	/* The agent refused the connection or the launch. */
	NORVALE_ACCOUNT_ERROR_PERMISSION_DENIED = -13,
	/* The property or item is not set. */
	NORVALE_ACCOUNT_ERROR_NO_DATA = -61,
	/* The agent's launch was rejected, or the account database is busy. */
	NORVALE_ACCOUNT_ERROR_RESOURCE_BUSY = -16,
	/* The agent is not installed, or the operation is not offered on this
	 * transport or device profile. */
	NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED = (int)0xC0000002,
	/* Any other account-database error. */
	NORVALE_ACCOUNT_ERROR_UNKNOWN = (int)0xC0000000,
	/* The account database failed or is not open. */
	NORVALE_ACCOUNT_ERROR_DB_FAILED = (int)0xBFFFFFFB,
	/* The account database holds no account of the agent. */
	NORVALE_ACCOUNT_ERROR_RECORD_NOT_FOUND = (int)0xBFFFFFFA,
	/* The installed agent's API level is below what the operation needs. */
	NORVALE_ACCOUNT_ERROR_LOWER_VERSION = (int)0xBFFFFFF3,
} norvale_account_error_e;

#ifdef __cplusplus
}
#endif

#endif
