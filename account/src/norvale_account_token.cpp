/* Access tokens, auth codes and the common-account requests: rpc-port on
 * a connected handle, app-control otherwise; the library's generic reply
 * handlers fill the result handle. */
#include <stdio.h>

#include <norvale_account/common.h>
#include <norvale_account/token.h>

#include "norvale_account_data_request.h"

/* Adds an optional extra, logging only whether it was set. */
static void _na_add_optional(app_control_h a, const char *key, const char *value, const char *set_log,
			     const char *unset_log)
{
	// An empty string counts as set and is sent.
	if (value) {
		NA_LOGI("%s", set_log);
		app_control_add_extra_data(a, key, value);
	} else {
		NA_LOGI("%s", unset_log);
	}
}

static void _na_add_scope(app_control_h a, const char *scope)
{
	/* A scope is no secret: it may be logged. */
	if (scope) {
		NA_LOGI("Set property, scope [%s]", scope);
		app_control_add_extra_data(a, "scope", scope);
	} else {
		NA_LOGI("PROPERTY_SCOPE is NULL");
	}
}

// Taking the setter as a function pointer lets one NULL test serve every string field. An unset
// property leaves the field as rpc_port_AccountS_create made it.
static void _na_set_info(rpc_port_AccountS_h info, int (*set)(rpc_port_AccountS_h, const char *), const char *v)
{
	if (v)
		set(info, v);
}

/* The login and client ids every token request carries. */
static void _na_add_ids(app_control_h a, norvale_account_h account)
{
	// The callers run _na_require_ids first, so both values are set by the time they are added.
	_na_add(a, "login_id", NA_STR(account, LOGIN_ID));
	_na_add(a, "client_id", NA_STR(account, CLIENT_ID));
}

static void _na_set_ids(rpc_port_AccountS_h info, norvale_account_h account)
{
	// Skips an id that is not set. This matters for norvale_account_get_last_access_token_sync,
	// which does not check the ids beforehand.
	_na_set_info(info, rpc_port_AccountS_set_LoginId, NA_STR(account, LOGIN_ID));
	_na_set_info(info, rpc_port_AccountS_set_ClientId, NA_STR(account, CLIENT_ID));
}

/* NONE when the handle has both ids; else logs, under func, which
 * property (missing) is not set. */
static int _na_require_ids(const char *func, norvale_account_h account, const char *missing)
{
	// Both ids are tested whatever the missing argument says; that text only words the log line.
	if (NA_STR(account, LOGIN_ID) && NA_STR(account, CLIENT_ID))
		return NORVALE_ACCOUNT_ERROR_NONE;
	NA_LOG_AS(func, DLOG_INFO, "Invalid Property, %s is not set. [NA_ERROR_INVALID_PARAMETER]", missing);
	return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
}

// Adapter to the na_tidl_account_invoke signature. The unnamed int is the type slot, which this
// call has no use for.
static int _invoke_access_token(rpc_port_proxy_AccountSvc_h proxy, rpc_port_AccountS_h info, int,
				rpc_port_AccountSvc_ResponseCb_h cb)
{
	return rpc_port_proxy_AccountSvc_invoke_RequestAccessToken(proxy, info, cb);
}

// Same kind of adapter as _invoke_access_token, for the auth code call.
static int _invoke_auth_code(rpc_port_proxy_AccountSvc_h proxy, rpc_port_AccountS_h info, int,
			     rpc_port_AccountSvc_ResponseCb_h cb)
{
	return rpc_port_proxy_AccountSvc_invoke_RequestAuthcode(proxy, info, cb);
}

/* The rpc-port half of a two-transport request: info is filled by fill,
 * sent with a ResponseCb whose answer goes to handler. */
template <typename Fill>
static int _na_tidl(norvale_account_h account, norvale_account_h response, na_tidl_account_invoke invoke, int type,
		    rpc_port_AccountSvc_ResponseCb_cb handler, norvale_account_response_cb callback, void *user_data,
		    const char *what, Fill fill)
{
	// The response handle is given up on every path: freed here if info cannot be created,
	// otherwise passed on to the request. The caller must not use or free it afterwards.
	rpc_port_AccountS_h info = NULL;

	if (rpc_port_AccountS_create(&info) != 0) {
		NA_LOGE("rpc_port_AccountS_create [NA_ERROR_OUT_OF_MEMORY]");
		_norvale_account_free(response);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	// The fields have to be in place before the request, since info is handed to the invoke call
	// there.
	fill(info);
	int ret = _norvale_account_tidl_request(account, invoke, type, info, handler, response, callback, user_data, what);
	// The request only borrows info, so it is destroyed here whether the request succeeded or
	// failed.
	rpc_port_AccountS_destroy(info);
	return ret;
}

static int _na_clone(norvale_account_h account, norvale_account_h *response)
{
	// Any clone failure is reported as OUT_OF_MEMORY, whatever code the call gave.
	if (norvale_account_clone(account, response) != NORVALE_ACCOUNT_ERROR_NONE) {
		NA_LOGE("(%s)", "clone == NULL");
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	return NORVALE_ACCOUNT_ERROR_NONE;
}

/* One request over the handle's transport: the app-control operation with
 * the extras add puts, or on a connected handle the rpc-port call invoke
 * with the fields fill sets, answered into a clone of the handle. Its lines
 * are logged under func, the request's function; with ended, a last one
 * once the request went out. */
template <typename Fill, typename Add>
static int _na_by_mode(const char *func, bool ended, norvale_account_h account, norvale_account_response_cb callback,
		       void *user_data, const char *mode, const char *operation, app_control_reply_cb reply, Add add,
		       na_tidl_account_invoke invoke, int type, rpc_port_AccountSvc_ResponseCb_cb handler,
		       const char *what, Fill fill)
{
	norvale_account_h response = NULL;
	int ret;

	// The handle's mode alone picks the transport, so only one of add and fill is used for a given
	// request. The clone is made on the rpc-port side only; _na_send gets the handle itself.
	if (!account->rpc_mode) {
		NA_LOG_AS(func, DLOG_INFO, "%s to [APP_CONTROL] Mode", mode);
		ret = _na_send(account, operation, reply, (void *)callback, NULL, user_data, false, add);
	} else {
		ret = _na_clone(account, &response);
		// A failed clone returns at once, so neither the mode line nor the closing line is logged
		// for it.
		if (ret != NORVALE_ACCOUNT_ERROR_NONE)
			return ret;
		NA_LOG_AS(func, DLOG_INFO, "%s to [TIDL] Mode", mode);
		ret = _na_tidl(account, response, invoke, type, handler, callback, user_data, what, fill);
	}
	// Logged whatever ret holds, so this line alone does not show that the request succeeded.
	if (ended)
		NA_LOG_AS(func, DLOG_INFO, "[%s] <<<< ended", func);
	return ret;
}

/* ---- tokens ---------------------------------------------------------------------- */

/* A token request carries the ids, its own extras (add, fill), then the
 * scope. */
template <typename Fill, typename Add>
static int _na_token_request(const char *func, bool ended, norvale_account_h account,
			     norvale_account_response_cb callback, void *user_data, const char *mode,
			     const char *operation, app_control_reply_cb reply, na_tidl_account_invoke invoke,
			     rpc_port_AccountSvc_ResponseCb_cb handler, const char *what, Add add, Fill fill)
{
	// The two wrapping lambdas hold references to this function's parameters, so they may run only
	// before it returns. Note the order of arguments: add comes before fill here, and fill before
	// add in _na_common.
	return _na_by_mode(
		func, ended, account, callback, user_data, mode, operation, reply,
		[&](app_control_h a) {
			// The ids go first and the scope last, with the request's own extras between them; the
			// rpc-port lambda below keeps the same order.
			_na_add_ids(a, account);
			add(a);
			_na_add_scope(a, NA_STR(account, SCOPE));
		},
		invoke, 0, handler, what,
		[&](rpc_port_AccountS_h info) {
			_na_set_ids(info, account);
			// The caller's fill sets only what is special to its request; the ids and scope must
			// not be repeated there.
			fill(info);
			_na_set_info(info, rpc_port_AccountS_set_Scope, NA_STR(account, SCOPE));
		});
}

// Needs the login and client ids. The client secret is mandatory only on the TV profile; elsewhere
// it is optional, as is the last access token.
int norvale_account_request_access_token(norvale_account_h account, norvale_account_response_cb callback,
					 void *user_data)
{
	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(account, callback, 0);
	if (_na_require_ids(__func__, account, "login_id/client_id") != NORVALE_ACCOUNT_ERROR_NONE)
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	// With no client secret, a TV profile stops here with INVALID_PARAMETER, while another profile
	// goes on and only logs that it is NULL.
	if (is_tv_profile() && !NA_STR(account, CLIENT_SECRET)) {
		NA_LOGI("Invalid Property, client_secret is not set. [NA_ERROR_INVALID_PARAMETER]");
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	return _na_token_request(
		__func__, true, account, callback, user_data, "Request AccessToken", REQUEST_OP_GETACCESSTOKEN,
		access_token_result_cb, _invoke_access_token, TidlAccessTokenCb, "Failed to rpc_port__RequestAccessToken",
		[&](app_control_h a) {
			// The log texts are fixed strings, so the secret's value does not reach the log; keep
			// it that way for the token below too.
			_na_add_optional(a, "client_secret", NA_STR(account, CLIENT_SECRET), "Set property, client_secret",
					 "PROPERTY_CLIENT_SESRET is NULL");
			// The handle's last access token is sent as expired_access_token on this transport,
			// while the rpc-port form sets it as LastAccessToken.
			_na_add_optional(a, "expired_access_token", NA_STR(account, LAST_ACCESS_TOKEN),
					 "Set property, expired_access_token", "PROPERTY_LAST_ACCESS_TOKEN is NULL");
		},
		[&](rpc_port_AccountS_h info) {
			_na_set_info(info, rpc_port_AccountS_set_ClientSecret, NA_STR(account, CLIENT_SECRET));
			_na_set_info(info, rpc_port_AccountS_set_LastAccessToken, NA_STR(account, LAST_ACCESS_TOKEN));
		});
}

// Requests an auth code through the same path as the access token, with the device unique code as
// its only extra field of its own.
int norvale_account_request_auth_code(norvale_account_h account, norvale_account_response_cb callback,
				      void *user_data)
{
	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(account, callback, 0);
	if (_na_require_ids(__func__, account, "login_id") != NORVALE_ACCOUNT_ERROR_NONE)
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	// The false means no closing line is logged for this request, unlike the access token request.
	return _na_token_request(
		__func__, false, account, callback, user_data, "Request AuthCode", REQUEST_OP_GETAUTHCODE,
		auth_code_result_cb, _invoke_auth_code, TidlAuthCodeCb, "Failed to rpc_port_RequestAuthcode",
		[&](app_control_h a) {
			// Optional, and named differently per transport: device_physical_address as an extra,
			// DeviceUniqueCode as an rpc-port field.
			_na_add_optional(a, "device_physical_address", NA_STR(account, DEVICE_UNIQUE_CODE),
					 "Set property, device_unique_code", "PROPERTY_DEVICE_UNIQUE_CODE is NULL");
		},
		[&](rpc_port_AccountS_h info) {
			_na_set_info(info, rpc_port_AccountS_set_DeviceUniqueCode, NA_STR(account, DEVICE_UNIQUE_CODE));
		});
}

// Goes to _na_send directly without looking at rpc_mode, so no rpc-port fields are prepared. The
// rpc-port form of this request is the synchronous function below.
int norvale_account_get_last_access_token(norvale_account_h account, norvale_account_response_cb callback,
					  void *user_data)
{
	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(account, callback, 0);
	if (_na_require_ids(__func__, account, "login_id") != NORVALE_ACCOUNT_ERROR_NONE)
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	return _na_send(account, REQUEST_OP_GETLASTACCESSTOKEN, last_access_token_result_cb, (void *)callback, NULL,
			user_data, false, [&](app_control_h a) {
				_na_add_ids(a, account);
				_na_add_scope(a, NA_STR(account, SCOPE));
			});
}

// Fetches the last token in one rpc-port call, with no callback. On success the caller receives a
// newly created handle; on failure *response is left as it was.
int norvale_account_get_last_access_token_sync(norvale_account_h account, norvale_account_h *response)
{
	rpc_port_AccountS_h info = NULL, out = NULL;
	norvale_account_h fresh = NULL;
	int ret;

	NA_LOGI("[%s]", __func__);
	NA_CHECK_AGENT();
	NA_CHECK_LEVEL(3);
	NA_RETV_IF(account == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	NA_RETV_IF(response == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "response == NULL");
	NA_RETV_IF(is_tv_profile(), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED, "is_tv_profile()");
	if (!account->rpc_mode)
		return NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED;
	if (rpc_port_AccountS_create(&info) != 0)
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	// The ids are not required here as they are in the asynchronous variant; unset ones are just
	// left out of the request.
	_na_set_ids(info, account);
	_na_set_info(info, rpc_port_AccountS_set_Scope, NA_STR(account, SCOPE));
	ret = rpc_port_proxy_AccountSvc_invoke_GetLastAccessToken(account->proxy, info, &out);
	// Done before the result is looked at, so the paths below have only out to clean up.
	rpc_port_AccountS_destroy(info);
	if (ret != 0) {
		NA_LOGE("Failed to rpc_port_GetLastAccessToken. err = %d", ret);
		// The output may have been filled even though the call failed, so it is tested and
		// released on this path as well.
		if (out)
			rpc_port_AccountS_destroy(out);
		return ret;
	}
	// The result handle is created only after the call succeeded, so a failed call has no handle
	// to release.
	if (norvale_account_create(&fresh) != NORVALE_ACCOUNT_ERROR_NONE) {
		if (out)
			rpc_port_AccountS_destroy(out);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	// Success without an output object is possible: the caller then gets NONE and a handle with
	// nothing filled in from the answer.
	if (out) {
		set_response_handle_from_tild_result(fresh, out);
		// Must come after the line above, which reads the answer out of this object.
		rpc_port_AccountS_destroy(out);
	}
	*response = fresh;
	NA_LOGI("[%s] <<<< ended", __func__);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

/* ---- common account ------------------------------------------------------------ */

/* One CommonAccount request: rpc-port type with the fields fill sets, or
 * the app-control operation with the extras add puts. */
template <typename Fill, typename Add>
static int _na_common(norvale_account_h account, norvale_account_response_cb callback, void *user_data, int type,
		      const char *mode, const char *operation, app_control_reply_cb reply,
		      rpc_port_AccountSvc_ResponseCb_cb handler, Fill fill, Add add)
{
	// The text takes 33 characters before the number, at most 11 for a 32-bit int and one for the
	// bracket, so 46 bytes with the terminator fit. The buffer is on the stack and is valid only
	// until this function returns.
	char what[64];

	snprintf(what, sizeof(what), "Failed to rpc_port_CommonAccount[%d]", type);
	// Here __func__ is this helper's name, so the mode line is logged under it; the entry line of
	// the public function shows which request it was.
	return _na_by_mode(__func__, false, account, callback, user_data, mode, operation, reply, add,
			   _norvale_account_invoke_common_account, type, handler, what, fill);
}

int norvale_account_request_mcc(norvale_account_h account, norvale_account_response_cb callback, void *user_data)
{
	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(account, callback, 3);
	// Only the login id is needed; unlike the token requests, no client id is asked for.
	if (!NA_STR(account, LOGIN_ID)) {
		NA_LOGI("Invalid Property, login_id is not set. [NA_ERROR_INVALID_PARAMETER]");
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	// On rpc-port the type number selects the request: 0 here, 1 for the TNC update and 4 for the
	// account lookup below, and 6 for account linking in norvale_account_signin.c. On app-control
	// the operation string does this.
	return _na_common(
		account, callback, user_data, 0, "Request MCC", REQUEST_OP_CURRENT_MCC, mcc_cb, TidlMccCb,
		[&](rpc_port_AccountS_h info) { _na_set_info(info, rpc_port_AccountS_set_LoginId, NA_STR(account, LOGIN_ID)); },
		[&](app_control_h a) { _na_add(a, "login_id", NA_STR(account, LOGIN_ID)); });
}

// Changes the handle only and sends nothing. The collected bits go out when
// norvale_account_update_tnc_info is called on the same handle.
int norvale_account_set_tnc(norvale_account_h account, int type, bool value)
{
	NA_LOGI("[%s]", __func__);
	NA_CHECK_AGENT();
	NA_RETV_IF(account == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	// The type has to equal one of the four constants, so each call sets or clears one consent.
	if (type != NORVALE_ACCOUNT_TNC_SERVICE && type != NORVALE_ACCOUNT_TNC_PERSONAL_INFO &&
	    type != NORVALE_ACCOUNT_TNC_CUSTOMIZED_SERVICE && type != NORVALE_ACCOUNT_TNC_CUSTOMIZED_SERVICE_ADVERTISEMENT) {
		NA_LOGI("INVALID_PARAMETER [type : %d]", type);
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	// The other consents keep their state. With status 0101 in binary and type 0010, true gives
	// 0111, and a later false gives 0101 again.
	if (value)
		account->tnc_status |= (unsigned int)type;
	else
		account->tnc_status &= ~(unsigned int)type;
	NA_LOGI("norvale_account_set_tnc [tnc : %d]", (int)account->tnc_status);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

// Sends the consents gathered by norvale_account_set_tnc. The login id, the MCC, and the service
// and personal info consents must be in place first; the two customized service consents are
// optional.
int norvale_account_update_tnc_info(norvale_account_h account, norvale_account_response_cb callback,
				    void *user_data)
{
	unsigned int mask;

	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(account, callback, 3);
	if (!NA_STR(account, LOGIN_ID)) {
		NA_LOGI("Invalid Property, login_id is not set. [NA_ERROR_INVALID_PARAMETER]");
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	// Copied once, so the test below and the values sent on either transport come from the same
	// state.
	mask = account->tnc_status;
	// An unset MCC ends in the same log line as a missing consent, so a status that looks complete
	// in the log can mean that the MCC was not set.
	if (!(mask & NORVALE_ACCOUNT_TNC_PERSONAL_INFO) || !NA_STR(account, MCC) || !(mask & NORVALE_ACCOUNT_TNC_SERVICE)) {
		NA_LOGI("Invalid TNC status [%d], [NA_ERROR_INVALID_PARAMETER]", (int)mask);
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	NA_LOGI("TNC status is normal [%d] ", (int)mask);
	return _na_common(
		account, callback, user_data, 1, "Update TNC info", REQUEST_OP_TNC_UPDATE, update_tnc_cb, TidlMccCb,
		[&](rpc_port_AccountS_h info) {
			_na_set_info(info, rpc_port_AccountS_set_LoginId, NA_STR(account, LOGIN_ID));
			_na_set_info(info, rpc_port_AccountS_set_Mcc, NA_STR(account, MCC));
			// The rpc-port form carries the whole mask in one integer, whereas the app-control
			// form below splits it into four Y/N extras.
			rpc_port_AccountS_set_TncStatus(info, (int)mask);
		},
		[&](app_control_h a) {
			_na_add(a, "login_id", NA_STR(account, LOGIN_ID));
			_na_add(a, "mcc", NA_STR(account, MCC));
			// These two are constant because a mask without the service or personal info bit was
			// already refused above. Loosening that test means deriving them from the mask like
			// the next two.
			_na_add(a, "norvaleService", "Y");
			_na_add(a, "personalInfo", "Y");
			// With only the two mandatory bits set, this extra and the next are both "N", so a
			// consent that was not given is sent explicitly.
			_na_add(a, "customizedservice", mask & NORVALE_ACCOUNT_TNC_CUSTOMIZED_SERVICE ? "Y" : "N");
			_na_add(a, "customizedserviceadvertisement",
				mask & NORVALE_ACCOUNT_TNC_CUSTOMIZED_SERVICE_ADVERTISEMENT ? "Y" : "N");
		});
}

// Looks an account up by the user id property, so neither a login id nor a client id is needed.
int norvale_account_get_account_from_property(norvale_account_h account, norvale_account_response_cb callback,
					      void *user_data)
{
	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(account, callback, 0);
	if (!NA_STR(account, USER_ID)) {
		NA_LOGI("Invalid Property, user_id is not set. [NA_ERROR_INVALID_PARAMETER]");
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	return _na_common(
		account, callback, user_data, 4, "Get Account from GUID", REQUEST_OP_GETACCOUNT_FROM_GUID,
		get_account_from_property_cb, TidlAccountFromGuidCb,
		[&](rpc_port_AccountS_h info) { _na_set_info(info, rpc_port_AccountS_set_UserId, NA_STR(account, USER_ID)); },
		[&](app_control_h a) { _na_add(a, "user_id", NA_STR(account, USER_ID)); });
}

// Picks the operation by caller: the agent's UI sends the id and password itself, while another
// application asks for the popup.
int norvale_account_request_confirm_user(norvale_account_h account, norvale_account_response_cb callback,
					 void *user_data)
{
	char *self = NULL;
	bool ui;

	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(account, callback, 0);
	// On failure self keeps its NULL, which the next line tests before comparing and the log line
	// prints as "(null)".
	app_get_id(&self);
	ui = self && strcmp(self, NORVALE_ACCOUNT_AGENT_UI_APP_ID) == 0;
	if (ui)
		NA_LOGI("UI [%s] called confirm_user() with ID/PW", self);
	else
		NA_LOGI("[%s] called confirm_user() to show Login view", self ? self : "(null)");
	// The string is needed only for the comparison and the log, so it is freed here, once, and the
	// returns below have nothing to release. The ui flag keeps the outcome.
	free(self);
	if (ui) {
		// The UI has to supply both values; this line is also reached when only the password is
		// unset, although the log names the login id.
		if (!NA_STR(account, LOGIN_ID) || !NA_STR(account, PASSWORD)) {
			NA_LOGI("Invalid Property, login_id is not set. [NA_ERROR_INVALID_PARAMETER]");
			return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
		}
		return _na_send(account, REQUEST_OP_CONFIRMUSER, confirm_user_result_cb, (void *)callback, NULL,
				user_data, false, [&](app_control_h a) {
					_na_add(a, "login_id", NA_STR(account, LOGIN_ID));
					_na_add(a, "pw", NA_STR(account, PASSWORD));
				});
	}
	// The same rule as in norvale_account_sign_in: another application may not pass a full id and
	// password pair. With just one of them set, the popup request goes ahead.
	if (NA_STR(account, LOGIN_ID) && NA_STR(account, PASSWORD)) {
		NA_LOGE("RETV_IF_NOT_SUPPORTED, [ERROR_NOT_SUPPORTED]");
		return NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED;
	}
	// No extras are added, so a login id set on the handle is not passed along by this call's
	// lambda.
	return _na_send(account, REQUEST_OP_CONFIRMUSER_POPUP, confirm_user_result_cb, (void *)callback, NULL,
			user_data, false, [](app_control_h) {});
}
