/* Profile requests: subscription, the whole profile, one category, the
 * privacy values, and the two updates, over rpc-port or app-control. */
#include <stdlib.h>

#include "norvale_account_data_request.h"
#include "norvale_account_profile_private.h"

/* Only the request-to-server mark set exactly to true travels. */
static bool _na_request_to_server(norvale_account_h handle)
{
	// The result is used on both transports: as the "request_to_server" extra over app-control and
	// in the CountryCode member over rpc-port.
	if (handle->bools[NORVALE_ACCOUNT_PROPERTY_BOOL_REQUEST_TO_SERVER] != 1)
		return false;
	NA_LOGI("--> REQUEST_TO_SERVER property");
	return true;
}

/* ---- answers ------------------------------------------------------------------- */

static bool _na_subscription_key_cb(app_control_h reply, const char *key, void *user_data)
{
	char *value = NULL;
	int ret;

	// Returning true moves the walk on to the next key, so extras other than "login_id" are passed
	// over; false would end it.
	if (!key || strcmp(key, "login_id") != 0)
		return true;
	ret = app_control_get_extra_data(reply, key, &value);
	if (ret != APP_CONTROL_ERROR_NONE) {
		NA_LOGE("foreach_extra_cb failed.%s [key : %s]", __app_control_error(ret), key);
		return false;
	}
	norvale_account_util_set_property_str((norvale_account_h)user_data, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, value);
	// app_control_get_extra_data allocates the string, so it is released here on the one path that
	// obtained it.
	free(value);
	return true;
}

// Shared end of both subscription requests. The login id from the reply is put on the result
// handle before the callback sees it. A failed walk is only logged and does not change the error
// that is reported.
static void _na_subscription_reply(const char *name, app_control_h reply, app_control_result_e result,
				   norvale_account_request_s *r)
{
	int error = _norvale_account_reply_error(reply, result);

	NA_LOGI("[%s] foreach_cb", name);
	if (app_control_foreach_extra_data(reply, _na_subscription_key_cb, r->na_request_h) != APP_CONTROL_ERROR_NONE)
		NA_LOGE("Fail to app_control_foreach_extra_data");
	((norvale_account_response_cb)r->cb)(error, r->na_request_h, r->user_data);
	NA_LOGI("REQUEST_HANDLE_FREE");
	// The request goes last, because the callback still takes its handle and user_data from it.
	__norvale_account_request_free(r);
}

static void profile_subscribe_result_cb(app_control_h, app_control_h reply, app_control_result_e result,
					void *user_data)
{
	_na_subscription_reply(__func__, reply, result, (norvale_account_request_s *)user_data);
}

static void profile_unsubscribe_result_cb(app_control_h, app_control_h reply, app_control_result_e result,
					  void *user_data)
{
	_na_subscription_reply(__func__, reply, result, (norvale_account_request_s *)user_data);
}

// Answer to the whole-profile request over app-control: the reply's keys are read into the list at
// account->link, and the caller gets the handle rather than the list.
static void profile_request_info_cb(app_control_h, app_control_h reply, app_control_result_e result,
				    void *user_data)
{
	norvale_account_request_s *r = (norvale_account_request_s *)user_data;
	norvale_account_h account = r->na_request_h;
	int error = _norvale_account_reply_error(reply, result);

	// A list that is already there is kept and the reply is read into it, so fields the reply
	// names are replaced and the others stay. The rpc-port counterpart, tidl_request_profile_cb,
	// starts from a new list instead.
	if (!account->link) {
		NA_LOGI("[profile_request_info_cb] profile handle");
		account->link = __norvale_account_link_create();
	} else {
		NA_LOGI("Error : Profile handle is not null");
	}
	if (!account->link) {
		/* The answer cannot be kept, but the caller still hears of it. */
		NA_LOGE("account->profile is NULL");
		error = NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	} else {
		NA_LOGI("[profile_request_info_cb] foreach_profile_cb");
		if (app_control_foreach_extra_data(reply, foreach_profile_cb, account->link) != APP_CONTROL_ERROR_NONE)
			NA_LOGE("Fail to app_control_foreach_extra_data");
	}
	((norvale_account_response_cb)r->cb)(error, account, r->user_data);
	__norvale_account_request_free(r);
}

// Shared end of the one-category and privacy requests over app-control. The answer is a separate
// list given to the callback, not a handle, and it is not freed here. The callback runs in either
// case: with a NULL list when none could be allocated, otherwise with whatever the walk read.
static void _na_list_reply(const char *name, app_control_h reply, app_control_result_e result,
			   norvale_account_request_s *r)
{
	int error;
	norvale_account_profile_list_h list;

	if (!r) {
		NA_LOGE("request is NULL");
		return;
	}
	error = _norvale_account_reply_error(reply, result);
	NA_LOGI("[%s] profile handle", name);
	list = _na_profile_list_new();
	if (!list) {
		NA_LOGE("na_profile_list_h is NULL");
		// Replaces whatever error the reply carried, so a NULL list is always reported as out of
		// memory.
		error = NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	} else {
		NA_LOGI("[%s] foreach_profile_cb", name);
		// The reply is walked even when it carries an error, so the callback can receive an error
		// together with a list.
		if (app_control_foreach_extra_data(reply, foreach_profile_cb, list) != APP_CONTROL_ERROR_NONE)
			NA_LOGE("Fail to app_control_foreach_extra_data");
	}
	((norvale_account_profile_response_cb)r->cb)(error, list, r->user_data);
	__norvale_account_request_free(r);
}

static void profile_response_cb(app_control_h, app_control_h reply, app_control_result_e result, void *user_data)
{
	_na_list_reply(__func__, reply, result, (norvale_account_request_s *)user_data);
}

static void privacy_response_cb(app_control_h, app_control_h reply, app_control_result_e result, void *user_data)
{
	_na_list_reply(__func__, reply, result, (norvale_account_request_s *)user_data);
}

// An update's reply carries only its outcome. The link test does nothing but log; no extras are
// read.
static void profile_update_cb(app_control_h, app_control_h reply, app_control_result_e result, void *user_data)
{
	norvale_account_request_s *r = (norvale_account_request_s *)user_data;
	int error = _norvale_account_reply_error(reply, result);

	if (r->na_request_h->link)
		NA_LOGI("Error : Profile handle is not null");
	((norvale_account_response_cb)r->cb)(error, r->na_request_h, r->user_data);
	__norvale_account_request_free(r);
}

// The rpc-port answer to the whole-profile request. The error from the agent is passed on unless
// the new list cannot be allocated.
static void tidl_request_profile_cb(void *user_data, int error, rpc_port_ProfileS_h info)
{
	norvale_account_tidl_s *r = (norvale_account_tidl_s *)user_data;
	norvale_account_h account;

	if (!r) {
		NA_LOGE("data is NULL");
		return;
	}
	// Has to come before the request is freed, since it still works on r.
	_norvale_account_untrack(r);
	account = r->na_request_h;
	// The old list is destroyed before link is overwritten, as the handle holds the only pointer
	// to it used here. If the allocation that follows fails, link is left NULL.
	if (account->link) {
		NA_LOGI("Destroy previous profile_list [request->na_request_h->link]");
		__norvale_account_list_destroy(account->link);
	}
	account->link = __norvale_account_link_create();
	if (!account->link)
		error = NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	else
		GetProfileListFromTidl(account->link, info);
	((norvale_account_response_cb)r->tidl_cb)(error, account, r->user_data);
	__norvale_account_request_free(r);
	NA_LOGI("[%s] <<<< ended", __func__);
}

// The rpc-port answer for one category and for the privacy values alike. It fills a list of its
// own and leaves the request's handle alone, because those requests are sent without a result
// handle.
static void tidl_request_single_profile_cb(void *user_data, int error, rpc_port_ProfileS_h info)
{
	norvale_account_tidl_s *r = (norvale_account_tidl_s *)user_data;
	norvale_account_profile_list_h list;

	if (!r) {
		NA_LOGE("data is NULL");
		return;
	}
	_norvale_account_untrack(r);
	list = _na_profile_list_new();
	if (!list) {
		NA_LOGE("na_profile_list_h is NULL");
		error = NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	} else {
		GetProfileListFromTidl(list, info);
	}
	((norvale_account_profile_response_cb)r->tidl_cb)(error, list, r->user_data);
	__norvale_account_request_free(r);
	NA_LOGI("[%s] <<<< ended", __func__);
}

// Shared end of both rpc-port updates; the answer is an error code only, and it reaches the
// callback unchanged.
static void _na_update_answer(const char *name, void *user_data, int error)
{
	norvale_account_tidl_s *r = (norvale_account_tidl_s *)user_data;

	if (!r) {
		NA_LOGE("data is NULL");
		return;
	}
	_norvale_account_untrack(r);
	((norvale_account_response_cb)r->tidl_cb)(error, r->na_request_h, r->user_data);
	__norvale_account_request_free(r);
	NA_LOGI("[%s] <<<< ended", name);
}

static void tidl_update_profile_cb(void *user_data, int error)
{
	_na_update_answer(__func__, user_data, error);
}

static void tidl_update_privacy_cb(void *user_data, int error)
{
	_na_update_answer(__func__, user_data, error);
}

/* ---- sending ------------------------------------------------------------------- */

/* What differs between the requests; the rest is shared. */
struct na_profile_request {
	const char *name;     /* for the transport log lines */
	const char *operation;
	// Casts the stored callback back to its real type, so it has to fit the request:
	// profile_response_cb and privacy_response_cb expect a norvale_account_profile_response_cb,
	// the others a norvale_account_response_cb.
	app_control_reply_cb reply;
	bool client_id;       /* whether "client_id" goes too */
	const char *category; /* the "category" extra, or NULL */
	const char *resource; /* the "resource" extra, or NULL */
	// Only allows the mark; it is sent if the handle's property is set as well.
	bool request_to_server;
	// The list an update writes into the request, or NULL for requests that only ask. It is read
	// while the request is being built.
	norvale_account_profile_list_h body;
};

// Builds the request from q and launches it. The callback travels as void *, so nothing checks its
// type against q->reply. The handle supplies the values sent, while response is the handle the
// answer will be delivered on, or NULL when the answer is a list.
static int _na_send_app_control(norvale_account_h handle, const struct na_profile_request *q,
				norvale_account_h response, void *callback, void *user_data)
{
	app_control_h request;

	NA_LOGI("Request %s to [APP_CONTROL] Mode", q->name);
	request = _norvale_account_app_control_new(q->operation);
	if (!request) {
		// Without a request there is no reply callback to take over the result handle, so it is
		// released here.
		_norvale_account_free(response);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	app_control_add_extra_data(request, "login_id", NA_STR(handle, LOGIN_ID));
	if (q->client_id)
		app_control_add_extra_data(request, "client_id", NA_STR(handle, CLIENT_ID));
	if (q->category)
		app_control_add_extra_data(request, "category", q->category);
	if (q->resource)
		app_control_add_extra_data(request, "resource", q->resource);
	if (q->request_to_server && _na_request_to_server(handle))
		app_control_add_extra_data(request, "request_to_server", "Y");
	// The update's extras join the login and category extras in the same request, so they have to
	// be added before the launch.
	if (q->body)
		__create_update_body(request, q->body);
	return _norvale_account_launch(request, q->reply, response, callback, NULL, user_data);
}

/* The opening every request shares; the result handle when it takes one. */
static int _na_profile_opening(norvale_account_h handle, bool client_id, bool take_clone, norvale_account_h *response)
{
	// client_id is demanded only from requests that send it; the subscriptions need the login id
	// alone. *response is not written on this path, so callers must not use it after an error.
	if (!NA_STR(handle, LOGIN_ID) || (client_id && !NA_STR(handle, CLIENT_ID))) {
		if (client_id)
			NA_LOGI("Invalid Property, login_id/client_id is not set. [NA_ERROR_INVALID_PARAMETER]");
		else
			NA_LOGI("Invalid Property, login_id is not set. [NA_ERROR_INVALID_PARAMETER]");
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	*response = NULL;
	// Any clone failure is reported as out of memory, whatever code the clone returned.
	if (take_clone && norvale_account_clone(handle, response) != NORVALE_ACCOUNT_ERROR_NONE) {
		NA_LOGE("clone == NULL");
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	return NORVALE_ACCOUNT_ERROR_NONE;
}

// Subscribing and unsubscribing differ only in the name, operation and reply callback picked here;
// neither sends a client_id, category or resource.
static int _na_subscription(norvale_account_h handle, norvale_account_response_cb callback, void *user_data,
			    bool subscribe)
{
	const struct na_profile_request q = {
		subscribe ? "ProfileSubscirbe" : "ProfileUnsubscribe",
		subscribe ? REQUEST_OP_PROFILE_SUBSCRIBE : REQUEST_OP_PROFILE_UNSUBSCRIBE,
		subscribe ? profile_subscribe_result_cb : profile_unsubscribe_result_cb,
		false, NULL, NULL, false, NULL,
	};
	norvale_account_h response;
	int ret;

	NA_REQUEST_OPENING(handle, callback, 2);
	// No clone is asked for yet: rpc mode is refused just below, and cloning after that test
	// leaves nothing to release on that return.
	ret = _na_profile_opening(handle, false, false, &response);
	if (ret != NORVALE_ACCOUNT_ERROR_NONE)
		return ret;
	if (handle->rpc_mode) {
		NA_LOGI("Request %s to [TIDL] Mode [NA_ERROR_NOT_SUPPORTED]", q.name);
		return NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED;
	}
	if (norvale_account_clone(handle, &response) != NORVALE_ACCOUNT_ERROR_NONE) {
		NA_LOGE("clone == NULL");
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	return _na_send_app_control(handle, &q, response, (void *)callback, user_data);
}

int norvale_account_profile_subscribe(norvale_account_h handle, norvale_account_response_cb callback,
				      void *user_data)
{
	NA_LOGI("[%s]", __func__);
	return _na_subscription(handle, callback, user_data, true);
}

int norvale_account_profile_unsubscribe(norvale_account_h handle, norvale_account_response_cb callback,
					void *user_data)
{
	NA_LOGI("[%s]", __func__);
	return _na_subscription(handle, callback, user_data, false);
}

/* Sends a request whose answer is a ProfileS (the whole profile, one
 * category, the privacy values). */
static int _na_send_profile_query(norvale_account_h handle, norvale_account_h response, void *callback,
				  void *user_data, rpc_port_AccountSvc_ResponseProfileCb_cb handler, const char *aaa,
				  bool request_to_server, int type, const char *word, const char *name)
{
	// The account structure belongs to this function: it is filled before the send and destroyed
	// after it, whatever the result.
	rpc_port_AccountS_h info = _na_data_account_info(handle);
	int ret;

	NA_LOGI("Request %s to [TIDL] Mode", name);
	if (!info) {
		NA_LOGI("rpc_port_AccountS_create [NA_ERROR_OUT_OF_MEMORY]");
		_norvale_account_free(response);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	// "profile" or "privacy" for the requests answered with a separate list; NULL for the whole
	// profile, which leaves the member unset.
	if (aaa)
		rpc_port_AccountS_set_Aaa(info, aaa);
	if (request_to_server && _na_request_to_server(handle))
		rpc_port_AccountS_set_CountryCode(info, "Y");
	// The lambda captures info, type and word by reference, so it may only run during this call.
	// The handler has to match the callback's real type, as with q->reply over app-control.
	ret = _na_data_tidl_send<rpc_port_AccountSvc_ResponseProfileCb_h, rpc_port_AccountSvc_ResponseProfileCb_cb>(
		handle, response, callback, user_data, rpc_port_AccountSvc_ResponseProfileCb_create, handler,
		rpc_port_proxy_AccountSvc_ResponseProfileCb_dispose, rpc_port_AccountSvc_ResponseProfileCb_destroy,
		[&](rpc_port_AccountSvc_ResponseProfileCb_h d) {
			// A negative type is a mark, not a value to send: -1 selects RequestProfileInfo, while
			// 2 and 3 are passed on to CommonProfile.
			if (type < 0)
				return rpc_port_proxy_AccountSvc_invoke_RequestProfileInfo(handle->proxy, info, word, d);
			return rpc_port_proxy_AccountSvc_invoke_CommonProfile(handle->proxy, info, type, word, d);
		},
		type < 0 ? "Failed to rpc_port_RequestProfileInfo" : "Failed to rpc_port_CommonProfile");
	rpc_port_AccountS_destroy(info);
	return ret;
}

// Asks for all categories at once. A clone is taken because the answer is stored in its link,
// which leaves the caller's handle untouched by the reply.
int norvale_account_profile_request_info(norvale_account_h handle, norvale_account_response_cb callback,
					 void *user_data)
{
	const struct na_profile_request q = {"RequestProfileInfo", REQUEST_OP_PROFILE_GET, profile_request_info_cb,
					     true, NULL, "all", true, NULL};
	norvale_account_h response;
	int ret;

	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(handle, callback, 0);
	ret = _na_profile_opening(handle, true, true, &response);
	if (ret != NORVALE_ACCOUNT_ERROR_NONE)
		return ret;
	if (handle->rpc_mode)
		return _na_send_profile_query(handle, response, (void *)callback, user_data, tidl_request_profile_cb,
					      NULL, true, -1, "all", q.name);
	return _na_send_app_control(handle, &q, response, (void *)callback, user_data);
}

int norvale_account_profile_request_profile(norvale_account_h handle, int category,
					    norvale_account_profile_response_cb callback, void *user_data)
{
	norvale_account_h response;
	int ret;

	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(handle, callback, 3);
	// No clone is made, since the answer arrives as a list; NULL is passed as the result handle on
	// both transports below.
	ret = _na_profile_opening(handle, true, false, &response);
	if (ret != NORVALE_ACCOUNT_ERROR_NONE)
		return ret;
	/* The category picks the word sent: a number that names none is
	 * refused rather than read past the table. */
	if (!_na_profile_category_valid(category)) {
		NA_LOGE("Invalid profile category [%d]", category);
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	// Has to stay below the category check, because its initializer already indexes the table. The
	// resource name found there is sent as the "resource" extra or, over rpc-port, as the word of
	// the call.
	const struct na_profile_request q = {"RequestSingleProfile", REQUEST_OP_PROFILE_GET, profile_response_cb, true,
					     NULL, na_profile_categories[category].resource, true, NULL};
	if (handle->rpc_mode)
		return _na_send_profile_query(handle, NULL, (void *)callback, user_data, tidl_request_single_profile_cb,
					      "profile", true, 2, q.resource, q.name);
	return _na_send_app_control(handle, &q, NULL, (void *)callback, user_data);
}

// Runs like a one-category request with "privacy" as its category and "all" as its resource. The
// request-to-server mark is not sent, even when the handle has it set.
int norvale_account_profile_request_privacy(norvale_account_h handle, norvale_account_profile_response_cb callback,
					    void *user_data)
{
	const struct na_profile_request q = {"SinglePrivacy", REQUEST_OP_PROFILE_GET, privacy_response_cb, true,
					     "privacy", "all", false, NULL};
	norvale_account_h response;
	int ret;

	NA_LOGI("[%s]", __func__);
	NA_REQUEST_OPENING(handle, callback, 3);
	ret = _na_profile_opening(handle, true, false, &response);
	if (ret != NORVALE_ACCOUNT_ERROR_NONE)
		return ret;
	if (handle->rpc_mode)
		return _na_send_profile_query(handle, NULL, (void *)callback, user_data, tidl_request_single_profile_cb,
					      "privacy", false, 3, "all", q.name);
	return _na_send_app_control(handle, &q, NULL, (void *)callback, user_data);
}

// Shared by both updates; privacy selects the names, the body and the rpc-port call. The list
// stays with the caller: it is only read, and nothing here frees it.
static int _na_update(norvale_account_h handle, norvale_account_profile_list_h list,
		      norvale_account_response_cb callback, void *user_data, bool privacy)
{
	const struct na_profile_request q = {privacy ? "UpdatePrivacy" : "UpdateProfile", REQUEST_OP_PROFILE_UPDATE,
					     profile_update_cb, true, privacy ? "privacy" : "profile", NULL, false, list};
	norvale_account_h response;
	rpc_port_AccountS_h info;
	rpc_port_ProfileS_h profile = NULL;
	int ret;

	NA_CHECK_AGENT();
	NA_RETV_IF(handle == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	NA_RETV_IF(list == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "list == NULL");
	NA_RETV_IF(callback == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "callback == NULL");
	// Comes after the NULL tests because it reads the handle's properties. From here on response
	// is a clone that each return has to release or pass on.
	ret = _na_profile_opening(handle, true, true, &response);
	if (ret != NORVALE_ACCOUNT_ERROR_NONE)
		return ret;
	if (!handle->rpc_mode)
		return _na_send_app_control(handle, &q, response, (void *)callback, user_data);

	NA_LOGI("Request %s to [TIDL] Mode", q.name);
	info = _na_data_account_info(handle);
	// The test stops at a missing info, so the profile is created only once info exists. When the
	// profile is what failed, info has to be destroyed here; the result handle is released in both
	// cases.
	if (!info || rpc_port_ProfileS_create(&profile) != 0) {
		NA_LOGE("rpc_port_ProfileS_create failed [NA_ERROR_OUT_OF_MEMORY]");
		if (info)
			rpc_port_AccountS_destroy(info);
		_norvale_account_free(response);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	rpc_port_ProfileS_set_Type(profile, privacy ? "privacy" : "profile");
	// Both builders fill the same structure: the profile form carries one category, the privacy
	// form the privacy values. This has to happen before the send, which passes the structure to
	// the agent.
	if (privacy)
		__create_tidl_privacy_update_body(profile, list);
	else
		__create_tidl_profile_update_body(profile, list);
	ret = _na_data_tidl_send<rpc_port_AccountSvc_ResponseErrorCb_h, rpc_port_AccountSvc_ResponseErrorCb_cb>(
		handle, response, (void *)callback, user_data, rpc_port_AccountSvc_ResponseErrorCb_create,
		privacy ? tidl_update_privacy_cb : tidl_update_profile_cb,
		rpc_port_proxy_AccountSvc_ResponseErrorCb_dispose, rpc_port_AccountSvc_ResponseErrorCb_destroy,
		[&](rpc_port_AccountSvc_ResponseErrorCb_h d) {
			if (privacy)
				return rpc_port_proxy_AccountSvc_invoke_UpdatePrivacyInfo(handle->proxy, info, profile, d);
			return rpc_port_proxy_AccountSvc_invoke_UpdateProfileInfo(handle->proxy, info, 0, profile, d);
		},
		privacy ? "Failed to rpc_port_UpdatePrivacy" : "Failed to rpc_port_Update_Profile");
	// Destroyed only after the send has returned, because the lambda refers to both structures.
	rpc_port_ProfileS_destroy(profile);
	rpc_port_AccountS_destroy(info);
	return ret;
}

int norvale_account_profile_update_info(norvale_account_h handle, norvale_account_profile_list_h list,
					norvale_account_response_cb callback, void *user_data)
{
	NA_LOGI("[%s]", __func__);
	return _na_update(handle, list, callback, user_data, false);
}

int norvale_account_profile_update_privacy(norvale_account_h handle, norvale_account_profile_list_h list,
					   norvale_account_response_cb callback, void *user_data)
{
	NA_LOGI("[%s]", __func__);
	return _na_update(handle, list, callback, user_data, true);
}
