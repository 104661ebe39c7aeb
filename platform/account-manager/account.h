/* The platform account database, read-only: the accounts other programs
 * registered, by package. The host keeps it in state/account.ini, one
 * group "[account <n>]" per account in file order (package, user_name,
 * custom.<key>=<value>); "error=<code>" in the default group [account]
 * makes every query fail with that code. */
#ifndef ACCOUNT_H
#define ACCOUNT_H

#include <stdbool.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_ACCOUNT (-0x01000000)

typedef enum {
	ACCOUNT_ERROR_NONE = TIZEN_ERROR_NONE,
	ACCOUNT_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	ACCOUNT_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	ACCOUNT_ERROR_DUPLICATED = TIZEN_ERROR_ACCOUNT | 0x01,
	ACCOUNT_ERROR_NO_DATA = TIZEN_ERROR_NO_DATA,
	ACCOUNT_ERROR_RECORD_NOT_FOUND = TIZEN_ERROR_ACCOUNT | 0x03,
	ACCOUNT_ERROR_DB_FAILED = TIZEN_ERROR_ACCOUNT | 0x04,
	ACCOUNT_ERROR_DB_NOT_OPENED = TIZEN_ERROR_ACCOUNT | 0x05,
	ACCOUNT_ERROR_QUERY_SYNTAX_ERROR = TIZEN_ERROR_ACCOUNT | 0x06,
	ACCOUNT_ERROR_ITERATOR_END = TIZEN_ERROR_ACCOUNT | 0x07,
	ACCOUNT_ERROR_NOTI_FAILED = TIZEN_ERROR_ACCOUNT | 0x08,
	ACCOUNT_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
	ACCOUNT_ERROR_DATABASE_BUSY = TIZEN_ERROR_ACCOUNT | 0x10,
	ACCOUNT_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
} account_error_e;

/* One account, valid during the query's callback only. */
typedef struct account_s *account_h;

/* Return false to stop the walk. */
typedef bool (*account_cb)(account_h account, void *user_data);

/* Calls callback for each account of package_name, in database order.
 * RECORD_NOT_FOUND when the package has none; the scripted error, without
 * any callback, when one is set. Blocks the caller for the read. */
int account_query_account_by_package_name(account_cb callback, const char *package_name, void *user_data);
/* Fresh copy (free()), NULL when the account has no user name. */
int account_get_user_name(account_h account, char **user_name);
/* Fresh copy (free()); RECORD_NOT_FOUND when the account has no such key. */
int account_get_custom(account_h account, const char *key, char **value);

#ifdef __cplusplus
}
#endif

#endif
