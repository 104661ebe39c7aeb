/* Sign-in variants, sign-out, account status and the default account:
 * app-control requests to the agent (and one synchronous rpc-port call)
 * answered by the library's generic reply handlers. */
#include <stdlib.h>
#include <string.h>

#include <app_common.h>
#include <norvale_account/session.h>
#include <norvale_account/status.h>

#include "norvale_account_data_request.h"

/* The opening of the two sign-in requests. */
static int _na_sign_in_checks(norvale_account_h account, void *callback, const char *what)
{
	NA_REQUEST_OPENING(account, callback, 5);
	// A connected handle is refused before the caller is looked at, so in rpc mode the answer is
	// NOT_SUPPORTED whichever application runs this.
	if (account->rpc_mode) {
		NA_LOGE("%s to [TIDL] Mode [ERROR_NOT_SUPPORTED]", what);
		return NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED;
	}
	NA_LOGI("%s to [APP_CONTROL] Mode", what);
	// This refusal returns the same code as the rpc-mode one above. The mode line has been logged
	// by now, which tells the two apart in the log.
	if (!_na_caller_is_agent_ui())
		return NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

// Signs in with an id, a password and a second-factor code. Type 0 also needs the authentication
// token and adds one more extra; other types are not rejected here.
int norvale_account_sign_in_with_2factor_authentication(norvale_account_h account, int type,
							 norvale_account_response_cb callback, void *user_data)
{
	int ret;

	NA_LOGI("[%s]", __func__);
	ret = _na_sign_in_checks(account, (void *)callback, "sign_in_with_2factor");
	if (ret != NORVALE_ACCOUNT_ERROR_NONE)
		return ret;
	// With login id, password and code set but no token, type 0 ends here with INVALID_PARAMETER,
	// while type 1 passes and is sent.
	if (!NA_STR(account, LOGIN_ID) || !NA_STR(account, PASSWORD) || !NA_STR(account, AUTHENTICATION_CODE) ||
	    (type == 0 && !NA_STR(account, AUTHENTICATION_TOKEN)))
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	// The lambda captures this function's locals by reference, so it may run only while this call
	// is still active.
	ret = _na_send(account, REQUEST_OP_SIGNIN, sign_in_result_cb, (void *)callback, NULL, user_data, false,
		       [&](app_control_h a) {
			       _na_add(a, "login_id", NA_STR(account, LOGIN_ID));
			       _na_add(a, "pw", NA_STR(account, PASSWORD));
			       _na_add(a, "authenticate_token", NA_STR(account, AUTHENTICATION_TOKEN));
			       _na_add(a, "authenticate_number", NA_STR(account, AUTHENTICATION_CODE));
			       // Fixed to "Y" here, whereas norvale_account_sign_in takes this extra from a
			       // boolean property of the handle.
			       _na_add(a, "check_2factor_authentication", "Y");
			       // Only a stored value of exactly 1 gives "Y"; 0 or any other number gives "N".
			       _na_add(a, "register_trusted_device",
				       account->bools[NORVALE_ACCOUNT_PROPERTY_BOOL_REGISTER_TRUSTED_DEVICE] == 1 ? "Y"
														  : "N");
			       if (type == 0)
				       _na_add(a, "authenticate_type", "1");
		       });
	NA_LOGI("[%s] <<<< ended", __func__);
	return ret;
}

// Asks for the code that the two-factor sign-in needs. Only type 0 is accepted, and the reply goes
// to the same handler as a sign-in reply.
int norvale_account_request_authentication_for_sign_in(norvale_account_h account, int type,
						       norvale_account_response_cb callback, void *user_data)
{
	int ret;

	NA_LOGI("[%s]", __func__);
	ret = _na_sign_in_checks(account, (void *)callback, "request_authentication");
	if (ret != NORVALE_ACCOUNT_ERROR_NONE)
		return ret;
	if (type != 0 || !NA_STR(account, LOGIN_ID))
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	ret = _na_send(account, REQUEST_OP_2FACTOR_SMS, sign_in_result_cb, (void *)callback, NULL, user_data, false,
		       [&](app_control_h a) { _na_add(a, "login_id", NA_STR(account, LOGIN_ID)); });
	NA_LOGI("[%s] <<<< ended", __func__);
	return ret;
}

int norvale_account_sign_out(norvale_account_h account, norvale_account_response_cb callback, void *user_data)
{
	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(account, callback, 0);
	// The request names the account by this property, so without it there is nothing to sign out
	// and no request is made.
	if (!NA_STR(account, LOGIN_ID)) {
		NA_LOGI("Invalid Property, login_id is not sets. [NA_ERROR_INVALID_PARAMETER]");
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	return _na_send(account, REQUEST_OP_SIGNOUT, sign_out_result_cb, (void *)callback, NULL, user_data, false,
			[&](app_control_h a) { _na_add(a, "login_id", NA_STR(account, LOGIN_ID)); });
}

// The account asked about comes from the login_id argument, not from the handle's property. With
// NULL the request goes out without a login_id extra.
int norvale_account_is_signed_in(norvale_account_h account, const char *login_id,
				 norvale_account_signed_in_cb callback, void *user_data)
{
	na_signed_in_s *flag;
	int ret;

	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(account, callback, 0);
	// The zeroed block travels with the request as its data. Once _na_send succeeds it no longer
	// belongs to this function and must not be touched or freed here.
	flag = (na_signed_in_s *)calloc(1, sizeof(*flag));
	NA_RETV_IF(flag == NULL, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY, "data_id == NULL");
	ret = _na_send(account, REQUEST_OP_IS_SIGNEDIN, signed_in_status_cb, (void *)callback, flag, user_data, false,
		       [&](app_control_h a) {
			       if (login_id) {
				       NA_LOGI("Is SignedIn requested");
				       _na_add(a, "login_id", login_id);
			       }
		       });
	/* A request that never went out leaves its block with the caller. */
	if (ret != NORVALE_ACCOUNT_ERROR_NONE)
		free(flag);
	return ret;
}

// Follows the same ownership rule as norvale_account_is_signed_in: the zeroed block is freed here
// only if the request failed to go out.
int norvale_account_get_account_list(norvale_account_h account, norvale_account_list_cb callback, void *user_data)
{
	accountId_s *ids;
	int ret;

	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(account, callback, 0);
	ids = (accountId_s *)calloc(1, sizeof(*ids));
	NA_RETV_IF(ids == NULL, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY, "data_id == NULL");
	ret = _na_send(account, REQUEST_OP_IS_SIGNEDINLIST, account_list_cb, (void *)callback, ids, user_data, false,
		       [](app_control_h) {});
	if (ret != NORVALE_ACCOUNT_ERROR_NONE)
		free(ids);
	return ret;
}

int norvale_account_get_default_account(norvale_account_h account, norvale_account_response_cb callback,
					void *user_data)
{
	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(account, callback, 0);
	// The flag before the lambda is true here, while the other _na_send calls in this file pass
	// false; keep that in mind when copying this call.
	return _na_send(account, REQUEST_OP_GETDEFAULTACCOUNT, get_default_result_cb, (void *)callback, NULL,
			user_data, true, [](app_control_h) {});
}

// Takes the new default from the handle's login id property; the synchronous variant below takes
// it as an argument instead.
int norvale_account_set_default_account(norvale_account_h account, norvale_account_response_cb callback,
					void *user_data)
{
	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(account, callback, 0);
	if (!NA_STR(account, LOGIN_ID)) {
		NA_LOGI("Invalid Property, login_id is not set. [NA_ERROR_INVALID_PARAMETER]");
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	return _na_send(account, REQUEST_OP_SETDEFAULTACCOUNT, set_default_result_cb, (void *)callback, NULL,
			user_data, false, [&](app_control_h a) { _na_add(a, "login_id", NA_STR(account, LOGIN_ID)); });
}

// Works without a callback: the result of the rpc-port call is itself the return value. It
// therefore needs a connected handle, and an app-control handle gets NOT_SUPPORTED.
int norvale_account_set_default_account_sync(norvale_account_h account, const char *login_id)
{
	int ret;

	NA_LOGI("[%s]", __func__);
	NA_CHECK_AGENT();
	NA_CHECK_LEVEL(3);
	NA_RETV_IF(account == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	NA_RETV_IF(login_id == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "account == NULL");
	NA_RETV_IF(is_tv_profile(), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED, "is_tv_profile()");
	if (!account->rpc_mode)
		return NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED;
	ret = rpc_port_proxy_AccountSvc_invoke_SetDefaultAccount(account->proxy, login_id);
	if (ret != 0) {
		NA_LOGE("Failed to rpc_port_SetDefaultAccount. err = %d", ret);
		// Only -1 is translated. Another nonzero code, say -5, is returned to the caller
		// unchanged, and 0 skips this block.
		if (ret == -1)
			ret = NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	NA_LOGI("[%s] <<<< ended", __func__);
	return ret;
}
