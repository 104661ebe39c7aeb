/* The place request over both transports and its two answer handlers. */
#include <stdlib.h>

#include "norvale_account_data_request.h"
#include "norvale_account_place_private.h"
#include "norvale_account_profile_private.h"

rpc_port_AccountS_h _na_data_account_info(norvale_account_h handle)
{
	rpc_port_AccountS_h info = NULL;

	if (rpc_port_AccountS_create(&info) != 0)
		return NULL;
	rpc_port_AccountS_set_LoginId(info, handle->str[NORVALE_ACCOUNT_PROPERTY_LOGIN_ID]);
	rpc_port_AccountS_set_ClientId(info, handle->str[NORVALE_ACCOUNT_PROPERTY_CLIENT_ID]);
	return info;
}

/* rpc-port answer: the record's callback is a norvale_account_place_cb. */
static void tidl_request_place_cb(void *user_data, int error, rpc_port_PlaceInfoS_h info)
{
	norvale_account_tidl_s *r = (norvale_account_tidl_s *)user_data;
	norvale_account_place_cb callback;
	struct norvale_account_place_list_s *list;

	if (!r) {
		NA_LOGE("data is NULL");
		return;
	}
	_norvale_account_untrack(r);
	callback = (norvale_account_place_cb)r->tidl_cb;
	list = (struct norvale_account_place_list_s *)r->data;
	if (!list)
		list = _na_place_list_new();
	if (!list) {
		/* The answer is lost, but the caller still hears of it. */
		NA_LOGE("place_list_create failed");
		callback(NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY, r->na_request_h, NULL, r->user_data);
	} else {
		_na_place_list_from_tidl(list, info);
		callback(error, r->na_request_h, list, r->user_data);
	}
	__norvale_account_request_free(r);
	NA_LOGI("[%s] <<<< ended", __func__);
}

static void place_request_info_cb(app_control_h request, app_control_h reply, app_control_result_e result,
				  void *user_data)
{
	norvale_account_request_s *r = (norvale_account_request_s *)user_data;
	norvale_account_place_cb callback = (norvale_account_place_cb)r->cb;
	struct norvale_account_place_list_s *list;
	int error;

	(void)request;
	NA_LOGI("[%s]", __func__);
	error = _norvale_account_reply_error(reply, result);
	list = _na_place_list_new();
	if (!list) {
		NA_LOGE("place_list_create failed");
		error = NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	} else {
		NA_LOGI("[place_request_info_cb] foreach_place_cb");
		if (app_control_foreach_extra_data(reply, foreach_place_cb, list) != APP_CONTROL_ERROR_NONE)
			NA_LOGE("Fail to app_control_foreach_extra_data");
	}
	callback(error, r->na_request_h, list, r->user_data);
	NA_LOGI("REQUEST_HANDLE_FREE");
	__norvale_account_request_free(r);
	NA_LOGI("[%s] <<<< ended", __func__);
}

int norvale_account_place_request_info(norvale_account_h handle, norvale_account_place_cb callback, void *user_data)
{
	norvale_account_h response = NULL;

	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(handle, callback, 2);
	if (!handle->str[NORVALE_ACCOUNT_PROPERTY_LOGIN_ID] || !handle->str[NORVALE_ACCOUNT_PROPERTY_CLIENT_ID]) {
		NA_LOGE("Invalid Property, login_id is not set. [NA_ERROR_INVALID_PARAMETER]");
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	if (norvale_account_clone(handle, &response) != NORVALE_ACCOUNT_ERROR_NONE) {
		NA_LOGE("clone == NULL");
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	if (handle->rpc_mode) {
		rpc_port_AccountS_h info = _na_data_account_info(handle);
		int ret;

		if (!info) {
			NA_LOGE("rpc_port_AccountS_create [NA_ERROR_OUT_OF_MEMORY]");
			_norvale_account_free(response);
			return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
		}
		ret = _na_data_tidl_send<rpc_port_AccountSvc_ResponsePlaceCb_h, rpc_port_AccountSvc_ResponsePlaceCb_cb>(
			handle, response, (void *)callback, user_data, rpc_port_AccountSvc_ResponsePlaceCb_create,
			tidl_request_place_cb, rpc_port_proxy_AccountSvc_ResponsePlaceCb_dispose,
			rpc_port_AccountSvc_ResponsePlaceCb_destroy,
			[&](rpc_port_AccountSvc_ResponsePlaceCb_h d) {
				return rpc_port_proxy_AccountSvc_invoke_RequestPlaceInfo(handle->proxy, info, d);
			},
			"Failed to rpc_port_RequestPlaceInfo");
		rpc_port_AccountS_destroy(info);
		return ret;
	}
	app_control_h request = _norvale_account_app_control_new(REQUEST_OP_PLACE_GET);
	if (!request) {
		_norvale_account_free(response);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	app_control_add_extra_data(request, "login_id", handle->str[NORVALE_ACCOUNT_PROPERTY_LOGIN_ID]);
	app_control_add_extra_data(request, "client_id", handle->str[NORVALE_ACCOUNT_PROPERTY_CLIENT_ID]);
	return _norvale_account_launch(request, place_request_info_cb, response, (void *)callback, NULL, user_data);
}
