/* Sending the place and profile requests: the rpc-port send with its own
 * delegate kinds, shared by both modules. */
#ifndef NORVALE_ACCOUNT_DATA_REQUEST_H
#define NORVALE_ACCOUNT_DATA_REQUEST_H

#include <functional>

#include "norvale_account_private.h"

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

/* An AccountS with the handle's login and client ids, or NULL. */
rpc_port_AccountS_h _na_data_account_info(norvale_account_h handle);

#endif
