/* Sending the place and profile requests: the rpc-port send with its own
 * delegate kinds, shared by both modules. */
#ifndef NORVALE_ACCOUNT_DATA_REQUEST_H
#define NORVALE_ACCOUNT_DATA_REQUEST_H

#include <functional>

#include <stdlib.h>
#include <string.h>

#include <app_common.h>

#include "norvale_account_private.h"

#define NA_STR(handle, id) ((handle)->str[NORVALE_ACCOUNT_PROPERTY_##id])

static inline void _na_add(app_control_h request, const char *key, const char *value)
{
	if (value)
		app_control_add_extra_data(request, key, value);
}

/* The library's own gate for the agent UI's requests; the agent checks
 * the caller the platform names again. */
static inline bool _na_caller_is_agent_ui(void)
{
	char *self = NULL;
	bool ok;

	app_get_id(&self);
	ok = self && strcmp(self, NORVALE_ACCOUNT_AGENT_UI_APP_ID) == 0;
	if (!ok)
		NA_LOGE("Invalid caller_id[%s] [ERROR_NOT_SUPPORTED]", self ? self : "(null)");
	free(self);
	return ok;
}

/* Clones account, builds the launch request and sends it; extras adds
 * the request's extras. */
template <typename Extras>
int _na_send(norvale_account_h account, const char *operation, app_control_reply_cb handler, void *callback,
		    void *data, void *user_data, bool clear_login_id, Extras extras)
{
	norvale_account_h response = NULL;
	app_control_h request;

	if (norvale_account_clone(account, &response) != NORVALE_ACCOUNT_ERROR_NONE) {
		NA_LOGE("(%s)", "clone == NULL");
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	if (clear_login_id)
		_norvale_account_unset_property_str(response, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID);
	request = _norvale_account_app_control_new(operation);
	if (!request) {
		_norvale_account_free(response);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	extras(request);
	return _norvale_account_launch(request, handler, response, callback, data, user_data);
}


/* Sends over account's proxy with a new record (result handle response,
 * callback, user data) carried by a delegate of the kind that create
 * makes. On failure (logged with what) the delegate is taken back, the
 * record and response are freed, and the result is OUT_OF_MEMORY for the
 * proxy's own failure (-1) or the agent's answer: the callback never
 * runs. */
template <typename D, typename CB>
int _na_data_tidl_send(norvale_account_h account, norvale_account_h response, void *callback, void *user_data,
		       D (*create)(CB, bool, void *), CB handler,
		       int (*dispose)(rpc_port_proxy_AccountSvc_h, D), int (*destroy)(D),
		       const std::function<int(D)> &invoke, const char *what)
{
	NA_LOGI("[__create_tidl_profile_request]");
	norvale_account_tidl_s *r = __create_tidl_request(response, (norvale_account_response_cb)callback, user_data);
	if (!r) {
		NA_LOGE("__create_tidl_request [NA_ERROR_OUT_OF_MEMORY]");
		NA_LOGI("NORVALE_ACCOUNT_FREE");
		_norvale_account_free(response);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	D d = create(handler, true, r);
	if (!d) {
		__norvale_account_request_free(r);
		NA_LOGI("NORVALE_ACCOUNT_FREE");
		_norvale_account_free(response);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	r->cb = (void *)d;
	int ret = invoke(d);
	if (ret == 0) {
		_norvale_account_track(account, r);
		return NORVALE_ACCOUNT_ERROR_NONE;
	}
	NA_LOGE("%s. err = %d", what, ret);
	/* No answer will come: a late event must not reach a callback the
	 * caller was told will never run. */
	if (dispose(account->proxy, d) != 0)
		destroy(d);
	__norvale_account_request_free(r);
	NA_LOGI("NORVALE_ACCOUNT_FREE");
	_norvale_account_free(response);
	return ret == -1 ? NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY : ret;
}

/* The opening of a request: the agent installed, its API level (0: any),
 * the handle and the callback given; 0 or the result to return. */
static inline int _na_request_opening(norvale_account_h account, const void *callback, int level)
{
	NA_CHECK_AGENT();
	if (level > 0 && is_lower_agent(level)) {
		NA_LOGE("(is_lower_agent(%d) == true)", level);
		return NORVALE_ACCOUNT_ERROR_LOWER_VERSION;
	}
	NA_RETV_IF(account == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	NA_RETV_IF(callback == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "callback == NULL");
	return NORVALE_ACCOUNT_ERROR_NONE;
}
#define NA_REQUEST_OPENING(account, callback, level) \
	do { \
		int _opening = _na_request_opening(account, (const void *)(callback), level); \
		if (_opening != NORVALE_ACCOUNT_ERROR_NONE) \
			return _opening; \
	} while (0)

/* An AccountS with the handle's login and client ids, or NULL. */
rpc_port_AccountS_h _na_data_account_info(norvale_account_h handle);

#endif
