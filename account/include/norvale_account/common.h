/* Common-account requests: confirming the user, the current MCC, the
 * terms-and-conditions consents and the account of a user id. The MCC,
 * the consent update and the look-up go over rpc-port on a connected
 * handle, else by app-control; confirm-user always by app-control. Answers
 * as request.h says ("mcc" lands in MCC, "user_id" in USER_ID). */
#ifndef NORVALE_ACCOUNT_COMMON_H
#define NORVALE_ACCOUNT_COMMON_H

#include <norvale_account/request.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Consent types, one bit each of the handle's mask; 1 and 2 are
 * mandatory for the update. */
typedef enum {
	NORVALE_ACCOUNT_TNC_SERVICE = 1,
	NORVALE_ACCOUNT_TNC_PERSONAL_INFO = 2,
	NORVALE_ACCOUNT_TNC_CUSTOMIZED_SERVICE = 4,
	NORVALE_ACCOUNT_TNC_CUSTOMIZED_SERVICE_ADVERTISEMENT = 8,
} norvale_account_tnc_e;

/* From the agent's UI application: with login_id and password (both
 * required). From any other: the agent's own confirm view, NOT_SUPPORTED
 * when both login_id and password are set. */
int norvale_account_request_confirm_user(norvale_account_h account, norvale_account_response_cb callback,
					 void *user_data);
/* Needs login_id and an agent of API level 3. */
int norvale_account_request_mcc(norvale_account_h account, norvale_account_response_cb callback, void *user_data);
/* Sets or clears one consent bit of the handle (INVALID_PARAMETER for a
 * type other than 1, 2, 4, 8). */
int norvale_account_set_tnc(norvale_account_h account, int type, bool value);
/* Sends the consents: needs login_id, mcc, types 1 and 2, level 3. */
int norvale_account_update_tnc_info(norvale_account_h account, norvale_account_response_cb callback,
				    void *user_data);
/* The account of user_id (required); any agent level. */
int norvale_account_get_account_from_property(norvale_account_h account, norvale_account_response_cb callback,
					      void *user_data);

#ifdef __cplusplus
}
#endif

#endif
