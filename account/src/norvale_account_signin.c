/* Effortless-login auth code, sign-in and account-linking status. */
#include "norvale_account_private.h"

#include <norvale_account/signin.h>

#include <app_common.h>

#include <stdlib.h>
#include <string.h>

/* Passed as the type of the common-account call. The failure text in the linking request spells
   out [6] by hand, so both have to change together. */
#define NA_ACCOUNT_LINKING_TYPE 6

/* Set means non-NULL, so an empty string counts as set. */
static bool _na_has(norvale_account_h h, int id)
{
	return h->str[id] != NULL;
}

/* Adds a property as an extra; unset properties are left out. */
static void _na_add_extra(app_control_h a, const char *key, norvale_account_h h, int id)
{
	if (h->str[id])
		app_control_add_extra_data(a, key, h->str[id]);
}

/* Adapter that gives the effortless call the signature _norvale_account_tidl_send takes. The call
   has no type of its own, so the argument is dropped and the caller passes 0. */
static int _na_invoke_effortless(rpc_port_proxy_AccountSvc_h proxy, rpc_port_AccountS_h info, int type,
				 rpc_port_AccountSvc_ResponseCb_h cb)
{
	(void)type;
	return rpc_port_proxy_AccountSvc_invoke_RequestAuthcodeEffortless(proxy, info, cb);
}

/* The common start: the agent and argument tests. */
static int _na_begin(norvale_account_h account, norvale_account_response_cb callback)
{
	NA_CHECK_AGENT();
	/* The public functions below read the handle's fields right after this helper returns NONE,
	   without testing the pointer again. */
	NA_RETV_IF(!account, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	NA_RETV_IF(!callback, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "callback == NULL");
	return NORVALE_ACCOUNT_ERROR_NONE;
}

static int _na_clone(norvale_account_h account, norvale_account_h *clone)
{
	/* Whatever code the clone call fails with, the caller sees OUT_OF_MEMORY. */
	NA_RETV_IF(norvale_account_clone(account, clone) != NORVALE_ACCOUNT_ERROR_NONE,
		   NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY, "clone == NULL");
	return NORVALE_ACCOUNT_ERROR_NONE;
}

/* Works on true arrays only; on a pointer it would divide the pointer's size. With 4-byte ints,
   required below gives 8 / 4 = 2. */
#define NA_COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* Requests an auth code for the effortless login. The arguments and properties are tested before
   the clone is made, so those early returns have nothing to release. */
int norvale_account_request_auth_code_for_effortless_login(norvale_account_h account,
							   norvale_account_response_cb callback, void *user_data)
{
	/* Scope is carried when set but is not listed here, which makes it optional. */
	static const int required[] = {NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, NORVALE_ACCOUNT_PROPERTY_CLIENT_ID};
	/* One table serves both transports: each row pairs a property with its app-control key and its
	   rpc-port setter, so the two forms of the request stay in step. */
	static const na_carry_s carry[] = {
		{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "login_id", rpc_port_AccountS_set_LoginId},
		{NORVALE_ACCOUNT_PROPERTY_CLIENT_ID, "client_id", rpc_port_AccountS_set_ClientId},
		/* The scope extra is added on its own, with its log line. */
		{NORVALE_ACCOUNT_PROPERTY_SCOPE, NULL, rpc_port_AccountS_set_Scope},
	};
	NA_LOGI("[%s]", __func__);
	norvale_account_h clone = NULL;
	int r = _na_begin(account, callback);
	if (r != NORVALE_ACCOUNT_ERROR_NONE)
		return r;
	if (!_norvale_account_has_all(account, required, NA_COUNT(required))) {
		NA_LOGI("Invalid Property, login_id/client_id is not set. [NA_ERROR_INVALID_PARAMETER]");
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	/* From here on there is a clone to account for: each exit below either hands it on or frees
	   it. */
	if ((r = _na_clone(account, &clone)) != NORVALE_ACCOUNT_ERROR_NONE)
		return r;

	if (account->rpc_mode) {
		NA_LOGI("Request Effortless to [TIDL] Mode");
		/* The clone is handed over with the call and is not touched here afterwards, whatever the
		   call returns. */
		return _norvale_account_tidl_send(account, carry, NA_COUNT(carry), _na_invoke_effortless, 0,
						  TidlEffortlessCb, clone, callback, user_data,
						  "Failed to rpc_port_RequestAuthcode");
	}

	NA_LOGI("Request Effortless to [APP_CONTROL] Mode");
	app_control_h a =
		_norvale_account_app_control_with(REQUEST_OP_GETAUTHCODE_EFFORTLESS, account, carry, NA_COUNT(carry));
	if (!a) {
		/* The clone has not been handed to anyone yet, so it has to be released here. */
		_norvale_account_free(clone);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	const char *scope = account->str[NORVALE_ACCOUNT_PROPERTY_SCOPE];
	if (scope) {
		app_control_add_extra_data(a, "scope", scope);
		/* A scope is no secret: it is logged by value. */
		NA_LOGI("Set property, scope [%s]", scope);
	} else {
		NA_LOGI("PROPERTY_SCOPE is NULL");
	}
	/* Both the app control and the clone go to the launch helper, so nothing is cleaned up here
	   after it. */
	return _norvale_account_launch(a, effortless_result_cb, clone, (void *)callback, NULL, user_data);
}

int norvale_account_request_account_linking_info(norvale_account_h account, norvale_account_response_cb callback,
						 void *user_data)
{
	/* This table is also the list of mandatory properties, since the loop below walks it. A new
	   row therefore becomes required as well as sent. */
	static const na_carry_s carry[] = {
		{NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "login_id", rpc_port_AccountS_set_LoginId},
		{NORVALE_ACCOUNT_PROPERTY_CLIENT_ID, "client_id", rpc_port_AccountS_set_ClientId},
		{NORVALE_ACCOUNT_PROPERTY_PARTNER_CLIENT_ID, "partner_client_id", rpc_port_AccountS_set_Password},
		{NORVALE_ACCOUNT_PROPERTY_ACCESS_TOKEN, "access_token", rpc_port_AccountS_set_AccessToken},
		{NORVALE_ACCOUNT_PROPERTY_AUTH_SERVER_URL, "auth_server_url", rpc_port_AccountS_set_AuthServerUrl},
	};
	NA_LOGI("[%s]", __func__);
	norvale_account_h clone = NULL;
	int r = _na_begin(account, callback);
	if (r != NORVALE_ACCOUNT_ERROR_NONE)
		return r;
	/* The first unset property ends the request. The log line does not say which one it was, and
	   nothing has been allocated yet. */
	for (size_t i = 0; i < NA_COUNT(carry); i++) {
		if (!account->str[carry[i].property]) {
			NA_LOGI("Invalid Property, mandatory property is not set. [NA_ERROR_INVALID_PARAMETER]");
			return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
		}
	}
	if ((r = _na_clone(account, &clone)) != NORVALE_ACCOUNT_ERROR_NONE)
		return r;

	if (account->rpc_mode) {
		NA_LOGI("Request AccountLinking status to [TIDL] Mode");
		/* Uses the shared common-account call, where the type tells the requests apart, rather
		   than a call of its own as the effortless login does. */
		return _norvale_account_tidl_send(account, carry, NA_COUNT(carry), _norvale_account_invoke_common_account,
						  NA_ACCOUNT_LINKING_TYPE, TidlAccountLinkingCb, clone, callback,
						  user_data, "Failed to rpc_port_CommonAccount[6]");
	}

	NA_LOGI("Request AccountLinking status to [APP_CONTROL] Mode");
	app_control_h a = _norvale_account_app_control_with(REQUEST_OP_ACCOUNT_LINKING, account, carry, NA_COUNT(carry));
	if (!a) {
		_norvale_account_free(clone);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	/* On this transport the reply goes to the same handler as the effortless login, while the
	   rpc-port path has its own callback. */
	return _norvale_account_launch(a, effortless_result_cb, clone, (void *)callback, NULL, user_data);
}

/* Chooses between three operations: sign-in with an auth code when its four properties are set,
   sign-in with id and password when the agent's UI is the caller, and the login popup for other
   callers. Connected handles are refused. */
int norvale_account_sign_in(norvale_account_h account, norvale_account_response_cb callback, void *user_data)
{
	NA_LOGI("[%s]", __func__);
	norvale_account_h clone = NULL;
	int r = _na_begin(account, callback);
	if (r != NORVALE_ACCOUNT_ERROR_NONE)
		return r;
	if ((r = _na_clone(account, &clone)) != NORVALE_ACCOUNT_ERROR_NONE)
		return r;
	if (account->rpc_mode) {
		NA_LOGE("sign_in to [TIDL] Mode [ERROR_NOT_SUPPORTED]");
		/* The clone was made before the transport was tested, so this refusal has to release it. */
		_norvale_account_free(clone);
		return NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED;
	}
	NA_LOGI("sign_in to [APP_CONTROL] Mode");
	/* Created without an operation because the branches below decide it; each branch that reaches
	   the launch sets one first. */
	app_control_h a = _norvale_account_app_control_new(NULL);
	if (!a) {
		_norvale_account_free(clone);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	/* All four properties are needed. With the auth code and both URLs set but no device unique
	   code, the request falls through to the other branch without an error. */
	if (_na_has(account, NORVALE_ACCOUNT_PROPERTY_AUTHCODE) && _na_has(account, NORVALE_ACCOUNT_PROPERTY_API_SERVER_URL) &&
	    _na_has(account, NORVALE_ACCOUNT_PROPERTY_AUTH_SERVER_URL) &&
	    _na_has(account, NORVALE_ACCOUNT_PROPERTY_DEVICE_UNIQUE_CODE)) {
		NA_LOGI("sign-in with authcode");
		app_control_set_operation(a, REQUEST_OP_SIGNINWITHAUTHCODE);
		/* The login id is optional here unless is_lower_agent(4) holds; in that case its absence
		   fails the request. */
		if (_na_has(account, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID)) {
			_na_add_extra(a, "login_id", account, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID);
		} else if (is_lower_agent(4)) {
			/* Neither object has reached the launch helper yet, so both are released before
			   returning. */
			_norvale_account_free(clone);
			app_control_destroy(a);
			return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
		}
		_na_add_extra(a, "authcode", account, NORVALE_ACCOUNT_PROPERTY_AUTHCODE);
		_na_add_extra(a, "api_server_url", account, NORVALE_ACCOUNT_PROPERTY_API_SERVER_URL);
		_na_add_extra(a, "auth_server_url", account, NORVALE_ACCOUNT_PROPERTY_AUTH_SERVER_URL);
		/* The device unique code travels under the key device_security_code here;
		   norvale_account_request_auth_code sends the same property as device_physical_address. */
		_na_add_extra(a, "device_security_code", account, NORVALE_ACCOUNT_PROPERTY_DEVICE_UNIQUE_CODE);
	} else {
		char *self = NULL;
		/* The returned string belongs to this function and must be freed. If the call fails, self
		   stays NULL, which is why it is tested before strcmp. */
		app_get_id(&self);
		if (self && strcmp(self, NORVALE_ACCOUNT_AGENT_UI_APP_ID) == 0) {
			NA_LOGI("UI [%s] called sign_in() with ID/PW", self);
			app_control_set_operation(a, REQUEST_OP_SIGNIN);
			/* The id and password are not checked on this path; an unset one is simply left out of
			   the request. */
			_na_add_extra(a, "login_id", account, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID);
			_na_add_extra(a, "pw", account, NORVALE_ACCOUNT_PROPERTY_PASSWORD);
			app_control_add_extra_data(a, "check_2factor_authentication",
						   account->bools[NORVALE_ACCOUNT_PROPERTY_BOOL_CHECK_2FACTOR_AUTHENTICATION] == 1
							   ? "Y"
							   : "N");
		} else {
			NA_LOGI("[%s] called sign_in() to show Login view", self ? self : "(null)");
			/* Another application may not supply a full id and password pair. With only a login id
			   set, the popup is still requested and the id is not sent. */
			if (_na_has(account, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID) &&
			    _na_has(account, NORVALE_ACCOUNT_PROPERTY_PASSWORD)) {
				NA_LOGE("RETV_IF_NOT_SUPPORTED, [ERROR_NOT_SUPPORTED]");
				/* This early return skips the shared free below, so the id string is released here
				   along with the clone and the app control. */
				free(self);
				_norvale_account_free(clone);
				app_control_destroy(a);
				return NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED;
			}
			app_control_set_operation(a, REQUEST_OP_SIGNIN_POPUP);
		}
		free(self);
	}
	return _norvale_account_launch(a, sign_in_result_cb, clone, (void *)callback, NULL, user_data);
}
