/* Request records and result delivery: the common end of every
 * asynchronous request, on either transport. */
#include "norvale_account_private.h"

#include <account.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

/* ---- records ------------------------------------------------------------------- */

norvale_account_tidl_s *__create_tidl_request(norvale_account_h response, norvale_account_response_cb callback,
					      void *user_data)
{
	/* Zeroed, so owner stays NULL until the request is tracked; _norvale_account_untrack tests for
	   that. */
	norvale_account_tidl_s *r = calloc(1, sizeof(*r));
	if (!r) {
		NA_LOGE("Failed to create norvale_account_tidl_s");
		return NULL;
	}
	/* The record now carries response to the answer. When NULL is returned instead, response is
	   still the caller's to free. */
	r->na_request_h = response;
	r->tidl_cb = (void *)callback;
	r->user_data = user_data;
	return r;
}

/* Frees the record alone. The response, data and user data it points to are not touched, so
   whoever still needs them must copy the pointers out first. */
void __norvale_account_request_free(norvale_account_request_s *request)
{
	if (!request)
		return;
	NA_LOGI("REQUEST_HANDLE_FREE");
	free(request);
}

/* Puts the request at the head of its owner's pending list, from which either its answer or
   _norvale_account_free_pending takes it. */
void _norvale_account_track(norvale_account_h owner, norvale_account_tidl_s *request)
{
	request->owner = owner;
	request->next = owner->pending;
	owner->pending = request;
}

void _norvale_account_untrack(norvale_account_tidl_s *request)
{
	/* A request that was never tracked has no owner and is left as it is. */
	if (!request->owner)
		return;
	/* p points at the link that leads to the request, so the head of the list and a link inside it
	   are changed in the same way. */
	for (norvale_account_tidl_s **p = &request->owner->pending; *p; p = &(*p)->next) {
		if (*p == request) {
			*p = request->next;
			break;
		}
	}
	/* Cleared so that a second untrack returns at once. */
	request->owner = NULL;
	request->next = NULL;
}

/* Drops every request still waiting, together with its response. No callback is called for them. */
void _norvale_account_free_pending(norvale_account_h owner)
{
	while (owner->pending) {
		norvale_account_tidl_s *r = owner->pending;
		/* The head moves on before the record is freed, because next lives in the record. */
		owner->pending = r->next;
		_norvale_account_free(r->na_request_h);
		__norvale_account_request_free(r);
	}
}

/* ---- error mapping ------------------------------------------------------------- */

int _norvale_account_convert_error(const char *error_code)
{
	/* Gives 0 here, which _norvale_account_reply_error turns into NORVALE_ACCOUNT_ERROR_UNKNOWN
	   for a failed reply. */
	if (!error_code) {
		NA_LOGI("ErrorCode is NULL [%s], value set to 0", "(null)");
		return 0;
	}
	/* Reads a leading decimal number: "12x" gives 12, and text that does not start with a number
	   gives 0. */
	int value = (int)strtol(error_code, NULL, 10);
	NA_LOGI("ErrorCode [%s], convert[%d]", error_code, value);
	return value;
}

/* Returns string literals, so the result must not be freed. */
const char *__app_control_error(int error)
{
	switch (error) {
	case APP_CONTROL_ERROR_NONE:
		return "APP_CONTROL_ERROR_NONE";
	case APP_CONTROL_ERROR_INVALID_PARAMETER:
		return "APP_CONTROL_ERROR_INVALID_PARAMETER";
	case APP_CONTROL_ERROR_OUT_OF_MEMORY:
		return "APP_CONTROL_ERROR_OUT_OF_MEMORY";
	case APP_CONTROL_ERROR_APP_NOT_FOUND:
		return "APP_CONTROL_ERROR_APP_NOT_FOUND";
	case APP_CONTROL_ERROR_KEY_NOT_FOUND:
		return "APP_CONTROL_ERROR_KEY_NOT_FOUND";
	case APP_CONTROL_ERROR_KEY_REJECTED:
		return "APP_CONTROL_ERROR_KEY_REJECTED";
	case APP_CONTROL_ERROR_INVALID_DATA_TYPE:
		return "APP_CONTROL_ERROR_INVALID_DATA_TYPE";
	case APP_CONTROL_ERROR_LAUNCH_REJECTED:
		return "APP_CONTROL_ERROR_LAUNCH_REJECTED";
	case APP_CONTROL_ERROR_PERMISSION_DENIED:
		return "APP_CONTROL_ERROR_PERMISSION_DENIED";
	case APP_CONTROL_ERROR_LAUNCH_FAILED:
		return "APP_CONTROL_ERROR_LAUNCH_FAILED";
	case APP_CONTROL_ERROR_TIMED_OUT:
		return "APP_CONTROL_ERROR_TIMED_OUT";
	case APP_CONTROL_ERROR_IO_ERROR:
		return "APP_CONTROL_ERROR_IO_ERROR";
	default:
		return "UNKNOWN__Error";
	}
}

/* Maps the result of a launch and cleans up after a failed one: request and response are both
   freed, so the caller must not touch either after a nonzero return. After a success both are left
   for the reply handler. */
int __convert_app_control_error(int launch_result, norvale_account_request_s *request, norvale_account_h response)
{
	int r;
	switch (launch_result) {
	case APP_CONTROL_ERROR_NONE:
		return NORVALE_ACCOUNT_ERROR_NONE;
	case APP_CONTROL_ERROR_PERMISSION_DENIED:
		r = NORVALE_ACCOUNT_ERROR_PERMISSION_DENIED;
		break;
	/* Requests are addressed to the agent, so an app that is not found means there is no agent to
	   serve them. */
	case APP_CONTROL_ERROR_APP_NOT_FOUND:
		r = NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED;
		break;
	case APP_CONTROL_ERROR_LAUNCH_REJECTED:
		r = NORVALE_ACCOUNT_ERROR_RESOURCE_BUSY;
		break;
	/* Every other result, timeouts and I/O errors included, ends up here; the log line below keeps
	   the original code. */
	default:
		r = NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
		break;
	}
	NA_LOGE("app_control_send_launch_request failed [%d][%s]", launch_result, __app_control_error(launch_result));
	__norvale_account_request_free(request);
	if (response) {
		NA_LOGI("NORVALE_ACCOUNT_FREE");
		_norvale_account_free(response);
	}
	return r;
}

/* Maps account manager errors to the library's own and logs each failure with both numbers. */
int __convert_account_manager_error(int error)
{
	int r;
	switch (error) {
	case ACCOUNT_ERROR_NONE:
		return NORVALE_ACCOUNT_ERROR_NONE;
	/* These four are returned unchanged, which relies on the library using the same numbers for
	   them. */
	case ACCOUNT_ERROR_NOT_SUPPORTED:
	case ACCOUNT_ERROR_NO_DATA:
	case ACCOUNT_ERROR_PERMISSION_DENIED:
	case ACCOUNT_ERROR_OUT_OF_MEMORY:
		r = error;
		break;
	case ACCOUNT_ERROR_DB_FAILED:
	case ACCOUNT_ERROR_DB_NOT_OPENED:
		r = NORVALE_ACCOUNT_ERROR_DB_FAILED;
		break;
	case ACCOUNT_ERROR_DATABASE_BUSY:
		r = NORVALE_ACCOUNT_ERROR_RESOURCE_BUSY;
		break;
	case ACCOUNT_ERROR_RECORD_NOT_FOUND:
		r = NORVALE_ACCOUNT_ERROR_RECORD_NOT_FOUND;
		break;
	default:
		r = NORVALE_ACCOUNT_ERROR_UNKNOWN;
		break;
	}
	NA_LOGE("[%s] error [%d], convert to [%d]", "account_query_account_by_package_name", error, r);
	return r;
}

/* ---- rpc-port answers ------------------------------------------------------------ */

/* Copies a non-empty string field into a property (the copy is freed). */
static void _na_fill_str(norvale_account_h h, int id, int (*get)(rpc_port_AccountS_h, char **),
			 rpc_port_AccountS_h info)
{
	char *v = NULL;
	if (get(info, &v) != 0 || !v)
		return;
	/* An empty string leaves the property alone. A refresh token of "-1" means there is none, as
	   in _norvale_account_reply_key_cb. */
	if (*v && !(id == NORVALE_ACCOUNT_PROPERTY_REFRESH_TOKEN && strcmp(v, "-1") == 0))
		norvale_account_util_set_property_str(h, id, v);
	free(v);
}

/* Copies an rpc answer into the response. Fields that are missing, empty or zero are skipped, so
   their properties keep what they had. The result reports only a NULL argument, not a field that
   could not be read. */
int set_response_handle_from_tild_result(norvale_account_h h, rpc_port_AccountS_h info)
{
	NA_RETV_IF(!h, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "h == NULL");
	NA_RETV_IF(!info, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "info == NULL");
	/* The position in this table is the property id: the getter at index 2, AuthCode, fills string
	   property 2. The order must therefore follow the NORVALE_ACCOUNT_PROPERTY_ constants, and a
	   getter put in the wrong place would shift all that follow it. */
	static int (*const getters[])(rpc_port_AccountS_h, char **) = {
		rpc_port_AccountS_get_AccessToken,   rpc_port_AccountS_get_ApiServerUrl,
		rpc_port_AccountS_get_AuthCode,      rpc_port_AccountS_get_AuthServerUrl,
		rpc_port_AccountS_get_ClientId,      rpc_port_AccountS_get_ClientSecret,
		rpc_port_AccountS_get_CountryCode,   rpc_port_AccountS_get_DeviceUniqueCode,
		rpc_port_AccountS_get_LastAccessToken, rpc_port_AccountS_get_LoginId,
		rpc_port_AccountS_get_Mcc,           rpc_port_AccountS_get_Password,
		rpc_port_AccountS_get_RefreshToken,  rpc_port_AccountS_get_Scope,
		rpc_port_AccountS_get_UserId,        rpc_port_AccountS_get_SigninAppMessage,
		rpc_port_AccountS_get_Bbb,           rpc_port_AccountS_get_Ccc,
	};
	for (int id = 0; id < (int)(sizeof(getters) / sizeof(getters[0])); id++)
		_na_fill_str(h, id, getters[id], info);
	int v = 0;
	/* 0 counts as not delivered. v is looked at only after its getter succeeded, so one variable
	   serves both fields. */
	if (rpc_port_AccountS_get_TokenExpiresIn(info, &v) == 0 && v != 0)
		norvale_account_util_set_property_int(h, NORVALE_ACCOUNT_PROPERTY_INT_ACCESS_TOKEN_EXPIRES_IN, v);
	if (rpc_port_AccountS_get_TokenIssueTime(info, &v) == 0 && v != 0)
		norvale_account_util_set_property_int(h, NORVALE_ACCOUNT_PROPERTY_INT_ACCESS_TOKEN_ISSUE_TIME, v);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

/* For account linking answers, which carry the linking status in the Password field as "Y" or "N".
   With any other text the status property is not set. */
int set_response_handle_from_missing_tild_result(norvale_account_h h, rpc_port_AccountS_h info)
{
	NA_RETV_IF(!h, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "h == NULL");
	NA_RETV_IF(!info, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "info == NULL");
	char *v = NULL;
	if (rpc_port_AccountS_get_Password(info, &v) == 0 && v) {
		if (strcmp(v, "Y") == 0)
			norvale_account_util_set_property_bool(h, NORVALE_ACCOUNT_PROPERTY_BOOL_ACCOUNT_LINKING_STATUS, true);
		else if (strcmp(v, "N") == 0)
			norvale_account_util_set_property_bool(h, NORVALE_ACCOUNT_PROPERTY_BOOL_ACCOUNT_LINKING_STATUS,
							       false);
	}
	free(v);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

/* The common end of the rpc answers: fills the response, takes the request off the pending list,
   frees the record and calls the callback once. A NULL info is turned away by the set functions,
   so the callback still runs, with a response that got no values. */
static void _na_tidl_answer(const char *name, void *user_data, int error, rpc_port_AccountS_h info, bool linking)
{
	NA_LOGI("[%s]", name);
	norvale_account_tidl_s *r = user_data;
	if (!r) {
		NA_LOGE("request is NULL");
		return;
	}
	if (linking)
		set_response_handle_from_missing_tild_result(r->na_request_h, info);
	else
		set_response_handle_from_tild_result(r->na_request_h, info);
	/* Must happen before the record is freed, or the owner's pending list would keep a pointer to
	   it and _norvale_account_free_pending would free it again. */
	_norvale_account_untrack(r);
	/* Copied out because the record is gone by the time the callback runs. */
	norvale_account_response_cb cb = (norvale_account_response_cb)r->tidl_cb;
	norvale_account_h response = r->na_request_h;
	void *data = r->user_data;
	__norvale_account_request_free(r);
	/* The callback takes over the response; without a callback nobody else would free it. */
	if (cb)
		cb(error, response, data);
	else
		_norvale_account_free(response);
	NA_LOGI("[%s] <<<< ended", name);
}

/* The handlers differ only in the name they log and in which set function reads the answer. */
#define NA_TIDL_ANSWER(name, linking) \
	void name(void *user_data, int error, rpc_port_AccountS_h info) \
	{ \
		_na_tidl_answer(#name, user_data, error, info, linking); \
	}
NA_TIDL_ANSWER(TidlEffortlessCb, false)
NA_TIDL_ANSWER(TidlAccessTokenCb, false)
NA_TIDL_ANSWER(TidlAuthCodeCb, false)
NA_TIDL_ANSWER(TidlMccCb, false)
NA_TIDL_ANSWER(TidlAccountFromGuidCb, false)
NA_TIDL_ANSWER(TidlAccountLinkingCb, true)

int _norvale_account_invoke_common_account(rpc_port_proxy_AccountSvc_h proxy, rpc_port_AccountS_h info, int type,
					   rpc_port_AccountSvc_ResponseCb_h cb)
{
	/* Has the parameters that _norvale_account_tidl_request passes to its invoke argument, so it
	   can be handed over as one. */
	return rpc_port_proxy_AccountSvc_invoke_CommonAccount(proxy, info, type, cb);
}

/* Sends one rpc request and takes over response whatever the outcome: on success the record
   carries it to the answer, on failure it is freed here. A nonzero return also means that callback
   will not run. info stays the caller's. */
int _norvale_account_tidl_request(norvale_account_h account, na_tidl_account_invoke invoke, int type,
				  rpc_port_AccountS_h info, rpc_port_AccountSvc_ResponseCb_cb handler,
				  norvale_account_h response, norvale_account_response_cb callback, void *user_data,
				  const char *what)
{
	norvale_account_tidl_s *r = __create_tidl_request(response, callback, user_data);
	if (!r) {
		NA_LOGE("__create_tidl_request [NA_ERROR_OUT_OF_MEMORY]");
		NA_LOGI("NORVALE_ACCOUNT_FREE");
		_norvale_account_free(response);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	/* r goes along as user data and comes back as the first argument of the handler. */
	rpc_port_AccountSvc_ResponseCb_h d = rpc_port_AccountSvc_ResponseCb_create(handler, true, r);
	if (!d) {
		__norvale_account_request_free(r);
		NA_LOGI("NORVALE_ACCOUNT_FREE");
		_norvale_account_free(response);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	r->cb = d;
	int ret = invoke(account->proxy, info, type, d);
	if (ret == 0) {
		/* Tracked only after the call went out, so the failure path below can free the record
		   without unlinking it. */
		_norvale_account_track(account, r);
		return NORVALE_ACCOUNT_ERROR_NONE;
	}
	NA_LOGE("%s. err = %d", what, ret);
	/* No answer will come for it: take the delegate back, so a late event
	 * cannot reach a callback the caller was told will never run. */
	if (rpc_port_proxy_AccountSvc_ResponseCb_dispose(account->proxy, d) != 0)
		rpc_port_AccountSvc_ResponseCb_destroy(d);
	/* The record goes after the delegate, which still points at it. */
	__norvale_account_request_free(r);
	NA_LOGI("NORVALE_ACCOUNT_FREE");
	_norvale_account_free(response);
	/* -1 is reported as out of memory; other codes reach the caller unchanged. */
	return ret == -1 ? NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY : ret;
}

/* Tells whether all the listed string properties are set. An empty string counts as set, and with
   n of 0 the answer is true. */
bool _norvale_account_has_all(norvale_account_h account, const int *ids, size_t n)
{
	for (size_t i = 0; i < n; i++)
		if (!account->str[ids[i]])
			return false;
	return true;
}

/* Builds the rpc structure from the account's properties and sends it. As in
   _norvale_account_tidl_request, response is taken over on every path, even when the structure
   cannot be created. */
int _norvale_account_tidl_send(norvale_account_h account, const na_carry_s *carry, size_t n,
			       na_tidl_account_invoke invoke, int type, rpc_port_AccountSvc_ResponseCb_cb handler,
			       norvale_account_h response, norvale_account_response_cb callback, void *user_data,
			       const char *what)
{
	rpc_port_AccountS_h info = NULL;
	if (rpc_port_AccountS_create(&info) != 0) {
		NA_LOGI("NORVALE_ACCOUNT_FREE");
		_norvale_account_free(response);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	/* A carry table serves both transports: field is the setter used here, extra the key used by
	   _norvale_account_app_control_with. Rows without a setter and properties that are not set are
	   passed over. */
	for (size_t i = 0; i < n; i++)
		if (carry[i].field && account->str[carry[i].property])
			carry[i].field(info, account->str[carry[i].property]);
	int r = _norvale_account_tidl_request(account, invoke, type, info, handler, response, callback, user_data, what);
	/* Destroyed after success and failure alike: the structure is needed only while the call is
	   made. */
	rpc_port_AccountS_destroy(info);
	return r;
}

/* ---- app-control answers ---------------------------------------------------------- */

int _norvale_account_reply_error(app_control_h reply, app_control_result_e result)
{
	/* A successful reply is not searched for an error_code. */
	if (result == APP_CONTROL_RESULT_SUCCEEDED)
		return NORVALE_ACCOUNT_ERROR_NONE;
	NA_LOGE("[CONVERT_ERROR_CODE] AppControl result fail");
	char *text = NULL;
	app_control_get_extra_data(reply, "error_code", &text);
	/* text is still NULL when the reply has no error_code. "1200" gives 1200, while a missing
	   code, "0" and "abc" all give 0 and end as unknown below. */
	int error = _norvale_account_convert_error(text);
	free(text);
	/* A failed reply that names no error is still a failure. */
	return error != 0 ? error : NORVALE_ACCOUNT_ERROR_UNKNOWN;
}

/* The text of a reply key, or NULL (logged) when it cannot be read: the
 * walks end there. */
static char *_na_reply_value(app_control_h reply, const char *key)
{
	char *value = NULL;
	int r = app_control_get_extra_data(reply, key, &value);
	/* A NULL value counts as unreadable even when the call reports success, so callers get either
	   a string they must free or NULL. */
	if (r != APP_CONTROL_ERROR_NONE || !value) {
		NA_LOGE("foreach_extra_cb failed.%s [key : %s]", __app_control_error(r), key);
		free(value);
		return NULL;
	}
	return value;
}

/* The record of a reply, or NULL (logged). */
static norvale_account_request_s *_na_reply_record(const char *name, void *user_data)
{
	NA_LOGI("[%s]", name);
	if (!user_data)
		NA_LOGE("request is NULL");
	return user_data;
}

/* Only "Y" and "N" are taken; any other text leaves the property as it was. */
static void _na_set_yn(norvale_account_h h, int id, const char *value)
{
	if (strcmp(value, "Y") == 0)
		norvale_account_util_set_property_bool(h, id, true);
	else if (strcmp(value, "N") == 0)
		norvale_account_util_set_property_bool(h, id, false);
}

/* Reply keys whose text goes into a string property as it is. device_physical_address and
   device_security_code share one property. */
static const struct {
	const char *key;
	int id;
} _na_reply_keys[] = {
	{"access_token", NORVALE_ACCOUNT_PROPERTY_ACCESS_TOKEN},
	{"api_server_url", NORVALE_ACCOUNT_PROPERTY_API_SERVER_URL},
	{"authcode", NORVALE_ACCOUNT_PROPERTY_AUTHCODE},
	{"auth_server_url", NORVALE_ACCOUNT_PROPERTY_AUTH_SERVER_URL},
	{"cc", NORVALE_ACCOUNT_PROPERTY_CC},
	{"device_physical_address", NORVALE_ACCOUNT_PROPERTY_DEVICE_UNIQUE_CODE},
	{"device_security_code", NORVALE_ACCOUNT_PROPERTY_DEVICE_UNIQUE_CODE},
	{"login_id", NORVALE_ACCOUNT_PROPERTY_LOGIN_ID},
	{"mcc", NORVALE_ACCOUNT_PROPERTY_MCC},
	{"refresh_token", NORVALE_ACCOUNT_PROPERTY_REFRESH_TOKEN},
	{"user_id", NORVALE_ACCOUNT_PROPERTY_USER_ID},
	{"signin_app_message", NORVALE_ACCOUNT_PROPERTY_SIGNIN_APP_MESSAGE},
	{"customizedservice", NORVALE_ACCOUNT_PROPERTY_CUSTOMIZED_SERVICE},
	{"id_token", NORVALE_ACCOUNT_PROPERTY_ID_TOKEN},
	{"authenticate_token", NORVALE_ACCOUNT_PROPERTY_AUTHENTICATION_TOKEN},
};

/* Called for each key of a reply; returning false ends the walk. A NULL key is skipped, a key that
   is not known is read and dropped. A value that cannot be read ends the walk, and the properties
   set before it stay. */
bool _norvale_account_reply_key_cb(app_control_h reply, const char *key, void *user_data)
{
	norvale_account_h h = user_data;
	if (!key) {
		NA_LOGE("Error. key is null");
		return true;
	}
	char *value = _na_reply_value(reply, key);
	if (!value)
		return false;
	NA_LOGI("Key[%s]", key);
	/* Numbers and Y/N values need converting, so their keys are handled before the table of plain
	   strings. */
	if (strcmp(key, "access_token_expires_in") == 0) {
		/* "3600" is stored as 3600. Text without a number gives 0, which is stored too, while the
		   rpc path skips a 0. */
		norvale_account_util_set_property_int(h, NORVALE_ACCOUNT_PROPERTY_INT_ACCESS_TOKEN_EXPIRES_IN,
						      (int)strtol(value, NULL, 10));
	} else if (strcmp(key, "access_token_issue_time") == 0) {
		norvale_account_util_set_property_int(h, NORVALE_ACCOUNT_PROPERTY_INT_ACCESS_TOKEN_ISSUE_TIME,
						      (int)strtol(value, NULL, 10));
	} else if (strcmp(key, "request_to_server") == 0) {
		_na_set_yn(h, NORVALE_ACCOUNT_PROPERTY_BOOL_REQUEST_TO_SERVER, value);
	} else if (strcmp(key, "account_linking_status") == 0) {
		_na_set_yn(h, NORVALE_ACCOUNT_PROPERTY_BOOL_ACCOUNT_LINKING_STATUS, value);
	} else if (strcmp(key, "refresh_token") == 0 && strcmp(value, "-1") == 0) {
		/* Without this branch the table below would store "-1" as if it were a token. */
		NA_LOGI("Skip refresh_token [-1]");
	} else {
		for (size_t i = 0; i < sizeof(_na_reply_keys) / sizeof(_na_reply_keys[0]); i++) {
			if (strcmp(key, _na_reply_keys[i].key) == 0) {
				norvale_account_util_set_property_str(h, _na_reply_keys[i].id, value);
				break;
			}
		}
	}
	/* The one free for all the branches above, so a new branch must not return before it. */
	free(value);
	return true;
}

/* The generic handling: error, walk, one callback, record freed. */
static void _na_generic_reply(const char *name, app_control_h reply, app_control_result_e result, void *user_data,
			      bool clear_login_id)
{
	norvale_account_request_s *r = _na_reply_record(name, user_data);
	if (!r)
		return;
	/* A failed reply is still walked below: the callback gets the error together with whatever
	   properties the reply carried. */
	int error = _norvale_account_reply_error(reply, result);
	if (app_control_foreach_extra_data(reply, _norvale_account_reply_key_cb, r->na_request_h) !=
	    APP_CONTROL_ERROR_NONE)
		NA_LOGE("Fail to app_control_foreach_extra_data");
	/* Has to follow the walk, which may itself have set the login id from the reply. */
	if (clear_login_id)
		_norvale_account_unset_property_str(r->na_request_h, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID);
	/* As in _na_tidl_answer, what the callback needs is copied out, the record freed and only then
	   the callback called, which takes over the response. */
	norvale_account_response_cb cb = (norvale_account_response_cb)r->cb;
	norvale_account_h response = r->na_request_h;
	void *data = r->user_data;
	__norvale_account_request_free(r);
	if (cb)
		cb(error, response, data);
	else
		_norvale_account_free(response);
	NA_LOGI("[%s] <<<< ended", name);
}

/* Makes a reply handler with the signature app_control expects; the name serves only for the logs. */
#define NA_GENERIC_REPLY(name) \
	void name(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data) \
	{ \
		(void)request; \
		_na_generic_reply(#name, reply, result, user_data, false); \
	}
NA_GENERIC_REPLY(sign_in_result_cb)
NA_GENERIC_REPLY(effortless_result_cb)
NA_GENERIC_REPLY(get_default_result_cb)
NA_GENERIC_REPLY(set_default_result_cb)
NA_GENERIC_REPLY(last_access_token_result_cb)
NA_GENERIC_REPLY(access_token_result_cb)
NA_GENERIC_REPLY(auth_code_result_cb)
NA_GENERIC_REPLY(confirm_user_result_cb)
NA_GENERIC_REPLY(mcc_cb)
NA_GENERIC_REPLY(update_tnc_cb)
NA_GENERIC_REPLY(get_account_from_property_cb)

void sign_out_result_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data)
{
	(void)request;
	/* Whatever login id the sign-out reply names does not reach the callback. */
	_na_generic_reply(__func__, reply, result, user_data, true);
}

/* Looks for is_signin and nothing else. Once the key has turned up, the walk ends whether or not
   its value could be read. Only the exact text "true" counts as signed in. */
static bool _na_signed_in_key_cb(app_control_h reply, const char *key, void *user_data)
{
	na_signed_in_s *flag = user_data;
	if (!key || strcmp(key, "is_signin") != 0)
		return true;
	char *value = _na_reply_value(reply, key);
	if (!value)
		return false;
	flag->signed_in = strcmp(value, "true") == 0;
	free(value);
	return false;
}

void signed_in_status_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data)
{
	(void)request;
	norvale_account_request_s *r = _na_reply_record(__func__, user_data);
	if (!r)
		return;
	int error = _norvale_account_reply_error(reply, result);
	/* The flag came in as the data argument of _norvale_account_launch and is freed here. Without
	   one the walk is skipped and the status is reported as false. */
	na_signed_in_s *flag = r->data;
	if (flag && app_control_foreach_extra_data(reply, _na_signed_in_key_cb, flag) != APP_CONTROL_ERROR_NONE)
		NA_LOGE("Fail to app_control_foreach_extra_data");
	norvale_account_signed_in_cb cb = (norvale_account_signed_in_cb)r->cb;
	norvale_account_h response = r->na_request_h;
	/* Taken before the flag is freed; a reply without is_signin leaves the flag as the caller set
	   it. */
	bool signed_in = flag && flag->signed_in;
	void *data = r->user_data;
	free(flag);
	__norvale_account_request_free(r);
	if (cb)
		cb(error, response, signed_in, data);
	else
		_norvale_account_free(response);
	NA_LOGI("[%s] <<<< ended", __func__);
}

static bool _na_login_id_key_cb(app_control_h reply, const char *key, void *user_data)
{
	accountId_s *ids = user_data;
	/* Matches any key that contains login_id, so one such as "login_id_2" is collected too. */
	if (!key || !strstr(key, "login_id"))
		return true;
	/* The array made in account_list_cb has exactly this many slots. Checking before the value is
	   read means there is no string to free on the way out. */
	if (ids->length >= NA_ACCOUNT_LIST_MAX) {
		NA_LOGE("Invalid list index [%d]", ids->length);
		return false;
	}
	char *value = _na_reply_value(reply, key);
	if (!value)
		return false;
	NA_LOGI("foreach_signed_in_account_cb [%s]", key);
	/* The string now belongs to the list and is freed together with it. */
	ids->id[ids->length++] = value;
	return true;
}

/* Frees the strings, the array and the structure. id may be NULL, which is how account_list_cb
   leaves it when the list could not be read. */
void _norvale_account_destroy_account_ids(accountId_s *ids)
{
	if (!ids)
		return;
	NA_LOGI("[__norvale_account_destroy_accountId] [length = %d]", ids->length);
	for (int i = 0; ids->id && i < ids->length; i++)
		free(ids->id[i]);
	free(ids->id);
	free(ids);
}

/* Collects the login ids of a reply and passes them to the callback. The array and its strings are
   freed as soon as the callback returns, so it must copy what it wants to keep; the response is
   its own to free. */
void account_list_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data)
{
	(void)request;
	norvale_account_request_s *r = _na_reply_record(__func__, user_data);
	if (!r)
		return;
	int error = _norvale_account_reply_error(reply, result);
	accountId_s *ids = r->data;
	/* A structure sent along with the request is used again; otherwise one is made here. */
	if (!ids)
		ids = r->data = calloc(1, sizeof(accountId_s));
	if (ids) {
		/* Whatever array came along is replaced by one with the number of slots that
		   _na_login_id_key_cb checks against. */
		free(ids->id);
		ids->length = 0;
		ids->id = calloc(NA_ACCOUNT_LIST_MAX, sizeof(char *));
	}
	if (!ids || !ids->id ||
	    app_control_foreach_extra_data(reply, _na_login_id_key_cb, ids) != APP_CONTROL_ERROR_NONE) {
		NA_LOGE("Fail to app_control_foreach_extra_data");
		/* Ids gathered before the failure are thrown away: the callback sees a NULL list of length
		   0, not part of one. */
		if (ids) {
			for (int i = 0; ids->id && i < ids->length; i++)
				free(ids->id[i]);
			free(ids->id);
			ids->id = NULL;
			ids->length = 0;
		}
		/* Takes the place of any error the reply itself gave. */
		error = NORVALE_ACCOUNT_ERROR_NO_DATA;
	}
	norvale_account_list_cb cb = (norvale_account_list_cb)r->cb;
	norvale_account_h response = r->na_request_h;
	void *data = r->user_data;
	if (cb)
		cb(error, response, ids ? ids->id : NULL, ids ? ids->length : 0, data);
	else
		_norvale_account_free(response);
	/* Must stay after the callback, which is handed pointers into ids. */
	_norvale_account_destroy_account_ids(ids);
	__norvale_account_request_free(r);
	NA_LOGI("[%s] <<<< ended", __func__);
}

/* ---- sending --------------------------------------------------------------------- */

app_control_h _norvale_account_app_control_new(const char *operation)
{
	app_control_h a = NULL;
	if (app_control_create(&a) != APP_CONTROL_ERROR_NONE) {
		NA_LOGE("app_control_create failed");
		return NULL;
	}
	/* operation may be NULL; the request then carries only the agent's app id. */
	if (app_control_set_app_id(a, NORVALE_ACCOUNT_AGENT_APP_ID) != APP_CONTROL_ERROR_NONE ||
	    (operation && app_control_set_operation(a, operation) != APP_CONTROL_ERROR_NONE)) {
		NA_LOGE("app_control_set failed");
		/* The half-made request is destroyed here, so a caller that gets NULL has nothing to clean
		   up. */
		app_control_destroy(a);
		return NULL;
	}
	return a;
}

app_control_h _norvale_account_app_control_with(const char *operation, norvale_account_h account,
						const na_carry_s *carry, size_t n)
{
	app_control_h a = _norvale_account_app_control_new(operation);
	/* The test of a lets a failed creation fall through to the return as NULL. Rows without an
	   extra key and properties that are not set add nothing. */
	for (size_t i = 0; a && i < n; i++)
		if (carry[i].extra && account->str[carry[i].property])
			app_control_add_extra_data(a, carry[i].extra, account->str[carry[i].property]);
	return a;
}

/* Launches the agent and takes over both request and response: request is destroyed on every path,
   response goes to the reply handler or is freed on failure. data is not freed here, so after a
   nonzero return it is still the caller's. */
int _norvale_account_launch(app_control_h request, app_control_reply_cb handler, norvale_account_h response,
			    void *callback, void *data, void *user_data)
{
	norvale_account_request_s *r = calloc(1, sizeof(*r));
	if (!r) {
		NA_LOGE("RETV_IF_REQUEST_HANDLE");
		NA_LOGI("NORVALE_ACCOUNT_FREE");
		_norvale_account_free(response);
		NA_LOGI("APP_CONTROL_FREE");
		app_control_destroy(request);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	r->na_request_h = response;
	r->data = data;
	/* Kept untyped because the callback types differ. Each reply handler casts it back to its own
	   type, so handler and callback must be chosen as a pair. */
	r->cb = callback;
	r->user_data = user_data;
	/* r must not be used after this line: a failed launch has already freed it, and after a
	   successful one it belongs to the reply handler. */
	int ret = __convert_app_control_error(app_control_send_launch_request(request, handler, r), r, response);
	NA_LOGI("APP_CONTROL_FREE");
	app_control_destroy(request);
	return ret;
}
