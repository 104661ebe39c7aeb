/* The companion account: whether the paired phone has an account, and a
 * sign-in started on the phone. Both requests exist only on the wearable
 * profile and only by app-control (NOT_SUPPORTED otherwise and on a
 * connected handle). Every function here needs an agent of API level 5
 * (LOWER_VERSION) and returns a norvale_account_error_e. */
#ifndef NORVALE_ACCOUNT_COMPANION_H
#define NORVALE_ACCOUNT_COMPANION_H

#include <norvale_account/request.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The same record as an account handle, with the same property ids; a
 * fresh one reads bools 1, 2 and 4 as false and bools 0 and 3 as unset. */
typedef struct norvale_account_s *norvale_account_companion_h;

/* The answer: the agent's error, the result handle (a clone of the
 * request's handle) and a new companion handle whose bool
 * CHECK_MOBILE_ACCOUNT_EXIST holds the phone's answer (NULL with
 * OUT_OF_MEMORY when none could be made). The receiver destroys both. */
typedef void (*norvale_account_companion_cb)(int error, norvale_account_h response,
					     norvale_account_companion_h companion, void *user_data);

int norvale_account_companion_create(norvale_account_companion_h *companion);
int norvale_account_companion_destroy(norvale_account_companion_h companion);
/* The property table of account.h. */
int norvale_account_companion_get_property_str(norvale_account_companion_h companion, int id, char **value);
int norvale_account_companion_set_property_str(norvale_account_companion_h companion, int id, const char *value);
int norvale_account_companion_get_property_int(norvale_account_companion_h companion, int id, int *value);
int norvale_account_companion_set_property_int(norvale_account_companion_h companion, int id, int value);
int norvale_account_companion_get_property_bool(norvale_account_companion_h companion, int id, bool *value);
int norvale_account_companion_set_property_bool(norvale_account_companion_h companion, int id, bool value);

/* Asks the agent's UI application whether the phone has an account. */
int norvale_account_companion_get_account(norvale_account_companion_h companion, norvale_account_companion_cb callback,
					  void *user_data);
/* Starts a sign-in on the phone; int property API_TIMEOUT (at most 300,
 * INVALID_PARAMETER above) is handed to the agent when set. */
int norvale_account_companion_sign_in(norvale_account_companion_h companion, norvale_account_companion_cb callback,
				      void *user_data);

#ifdef __cplusplus
}
#endif

#endif
