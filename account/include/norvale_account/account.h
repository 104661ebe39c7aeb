/* The account handle: the object every request carries its inputs in and
 * every answer comes back in. A handle holds 21 string properties, 3 int
 * properties and 5 bool properties, all unset when made.
 *
 * Ownership: the handle owns its strings. A getter hands out a fresh copy
 * the caller frees with free(); a setter stores its own copy. A handle
 * from norvale_account_create or norvale_account_clone is released with
 * norvale_account_destroy, one from norvale_account_connect with
 * norvale_account_disconnect (connection.h).
 *
 * Every function is for the thread that runs the caller's main loop; none
 * locks anything. A failed call leaves the handle and its out-argument
 * unchanged. Property values are never logged. */
#ifndef NORVALE_ACCOUNT_ACCOUNT_H
#define NORVALE_ACCOUNT_ACCOUNT_H

#include <norvale_account/error.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct norvale_account_s *norvale_account_h;

/* String properties. */
typedef enum {
	NORVALE_ACCOUNT_PROPERTY_ACCESS_TOKEN = 0,
	NORVALE_ACCOUNT_PROPERTY_API_SERVER_URL = 1,
	NORVALE_ACCOUNT_PROPERTY_AUTHCODE = 2,
	NORVALE_ACCOUNT_PROPERTY_AUTH_SERVER_URL = 3,
	NORVALE_ACCOUNT_PROPERTY_CLIENT_ID = 4,
	NORVALE_ACCOUNT_PROPERTY_CLIENT_SECRET = 5,
	NORVALE_ACCOUNT_PROPERTY_CC = 6,
	NORVALE_ACCOUNT_PROPERTY_DEVICE_UNIQUE_CODE = 7,
	NORVALE_ACCOUNT_PROPERTY_LAST_ACCESS_TOKEN = 8,
	NORVALE_ACCOUNT_PROPERTY_LOGIN_ID = 9,
	NORVALE_ACCOUNT_PROPERTY_MCC = 10,
	NORVALE_ACCOUNT_PROPERTY_PASSWORD = 11,
	NORVALE_ACCOUNT_PROPERTY_REFRESH_TOKEN = 12,
	NORVALE_ACCOUNT_PROPERTY_SCOPE = 13,
	NORVALE_ACCOUNT_PROPERTY_USER_ID = 14,
	NORVALE_ACCOUNT_PROPERTY_SIGNIN_APP_MESSAGE = 15,
	NORVALE_ACCOUNT_PROPERTY_CUSTOMIZED_SERVICE = 16,
	NORVALE_ACCOUNT_PROPERTY_ID_TOKEN = 17,
	NORVALE_ACCOUNT_PROPERTY_AUTHENTICATION_TOKEN = 18,
	NORVALE_ACCOUNT_PROPERTY_AUTHENTICATION_CODE = 19,
	NORVALE_ACCOUNT_PROPERTY_PARTNER_CLIENT_ID = 20,
} norvale_account_property_e;

/* Int properties: a value below 1 reads as unset. */
typedef enum {
	NORVALE_ACCOUNT_PROPERTY_INT_ACCESS_TOKEN_EXPIRES_IN = 0,
	NORVALE_ACCOUNT_PROPERTY_INT_ACCESS_TOKEN_ISSUE_TIME = 1,
	/* Seconds the companion sign-in may take (at most 300 there). */
	NORVALE_ACCOUNT_PROPERTY_INT_API_TIMEOUT = 2,
} norvale_account_property_int_e;

/* Bool properties: unset until set; no call makes one unset again. */
typedef enum {
	NORVALE_ACCOUNT_PROPERTY_BOOL_REQUEST_TO_SERVER = 0,
	NORVALE_ACCOUNT_PROPERTY_BOOL_REGISTER_TRUSTED_DEVICE = 1,
	NORVALE_ACCOUNT_PROPERTY_BOOL_CHECK_2FACTOR_AUTHENTICATION = 2,
	NORVALE_ACCOUNT_PROPERTY_BOOL_CHECK_MOBILE_ACCOUNT_EXIST = 3,
	NORVALE_ACCOUNT_PROPERTY_BOOL_ACCOUNT_LINKING_STATUS = 4,
} norvale_account_property_bool_e;

/* A new handle talking to the agent by app-control launches.
 * NOT_SUPPORTED when the agent is not installed; INVALID_PARAMETER for a
 * NULL account; OUT_OF_MEMORY. */
int norvale_account_create(norvale_account_h *account);
/* Frees the handle, its strings and its profile link. A connected handle
 * goes through norvale_account_disconnect instead. */
int norvale_account_destroy(norvale_account_h account);
/* A copy of string properties 0-15, int properties 0 and 1 and the terms
 * mask; everything else of the copy is unset, 0 or false (bool properties
 * read false, not unset), and it has no connection. No agent test. */
int norvale_account_clone(norvale_account_h account, norvale_account_h *clone);

/* String properties, ids 0-20 (else INVALID_PARAMETER). Get: NO_DATA when
 * unset. Set stores a copy (an empty string stays empty); unset also
 * succeeds on an unset property. */
int norvale_account_get_property_str(norvale_account_h account, int id, char **value);
int norvale_account_set_property_str(norvale_account_h account, int id, const char *value);
int norvale_account_unset_property_str(norvale_account_h account, int id);
/* Int properties, ids 0-2. Set stores any value; get gives NO_DATA for a
 * value below 1. */
int norvale_account_get_property_int(norvale_account_h account, int id, int *value);
int norvale_account_set_property_int(norvale_account_h account, int id, int value);
/* Bool properties, ids 0-4. Get gives NO_DATA while unset. */
int norvale_account_get_property_bool(norvale_account_h account, int id, bool *value);
int norvale_account_set_property_bool(norvale_account_h account, int id, bool value);

/* The same property table without the agent test: they refuse only a NULL
 * handle and what the functions above refuse. */
int norvale_account_util_get_property_str(norvale_account_h account, int id, char **value);
int norvale_account_util_set_property_str(norvale_account_h account, int id, const char *value);
int norvale_account_util_get_property_int(norvale_account_h account, int id, int *value);
int norvale_account_util_set_property_int(norvale_account_h account, int id, int value);
int norvale_account_util_get_property_bool(norvale_account_h account, int id, bool *value);
int norvale_account_util_set_property_bool(norvale_account_h account, int id, bool value);

#ifdef __cplusplus
}
#endif

#endif
