/* The companion account: its handle and accessors, and the two requests
 * about the paired phone's account. */
#include <stdio.h>
#include <stdlib.h>

#include <norvale_account/companion.h>

#include "norvale_account_data_request.h"

// Offers the companion handle's accessors and sends two requests whose replies reach the caller
// through a callback. The handle is passed as it is to the account property functions, so id
// ranges, copying and the no-data rules are theirs. Both requests go through _na_companion_opening
// and _na_send, and both replies end in _na_companion_reply, which builds a new handle for the
// callback instead of filling the one the request was made with.
#define NA_COMPANION_TIMEOUT_MAX 300

#define NA_COMPANION_CHECKS() \
	do { \
		NA_CHECK_AGENT(); \
		NA_CHECK_LEVEL(5); \
	} while (0)

static norvale_account_companion_h _na_companion_new(void)
{
	norvale_account_companion_h data = (norvale_account_companion_h)calloc(1, sizeof(*data));

	if (!data)
		return NULL;
	// In zeroed memory a bool would read as false; the marker makes the getter answer NO_DATA for
	// these two ids until something sets them.
	data->bools[NORVALE_ACCOUNT_PROPERTY_BOOL_REQUEST_TO_SERVER] = NA_BOOL_UNSET;
	data->bools[NORVALE_ACCOUNT_PROPERTY_BOOL_CHECK_MOBILE_ACCOUNT_EXIST] = NA_BOOL_UNSET;
	return data;
}

int norvale_account_companion_create(norvale_account_companion_h *companion)
{
	NA_COMPANION_CHECKS();
	NA_RETV_IF(companion == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	*companion = _na_companion_new();
	// *companion is already written at this point, so after an allocation failure the caller's
	// variable holds NULL.
	NA_RETV_IF(*companion == NULL, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY, "data == NULL");
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_companion_destroy(norvale_account_companion_h companion)
{
	NA_COMPANION_CHECKS();
	NA_RETV_IF(companion == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "data == NULL");
	_norvale_account_free(companion);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_companion_get_property_str(norvale_account_companion_h companion, int id, char **value)
{
	NA_COMPANION_CHECKS();
	NA_LOGI("[norvale_account_companion_get_property_str] property : %d", id);
	NA_RETV_IF(companion == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	NA_RETV_IF(value == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "value == NULL");
	return norvale_account_util_get_property_str(companion, id, value);
}

int norvale_account_companion_set_property_str(norvale_account_companion_h companion, int id, const char *value)
{
	NA_COMPANION_CHECKS();
	NA_LOGI("[norvale_account_companion_set_property_str] property : %d", id);
	NA_RETV_IF(companion == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	NA_RETV_IF(value == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "value == NULL");
	return norvale_account_util_set_property_str(companion, id, value);
}

int norvale_account_companion_get_property_int(norvale_account_companion_h companion, int id, int *value)
{
	NA_COMPANION_CHECKS();
	NA_RETV_IF(companion == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	NA_RETV_IF(value == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "value == NULL");
	return norvale_account_util_get_property_int(companion, id, value);
}

int norvale_account_companion_set_property_int(norvale_account_companion_h companion, int id, int value)
{
	NA_COMPANION_CHECKS();
	NA_RETV_IF(companion == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	return norvale_account_util_set_property_int(companion, id, value);
}

int norvale_account_companion_get_property_bool(norvale_account_companion_h companion, int id, bool *value)
{
	NA_COMPANION_CHECKS();
	NA_RETV_IF(companion == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	NA_RETV_IF(value == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "value == NULL");
	return norvale_account_util_get_property_bool(companion, id, value);
}

int norvale_account_companion_set_property_bool(norvale_account_companion_h companion, int id, bool value)
{
	NA_COMPANION_CHECKS();
	NA_RETV_IF(companion == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	return norvale_account_util_set_property_bool(companion, id, value);
}

// Runs per extra of the reply: true goes on to the next key, false ends the walk and leaves later
// extras unread.
static bool foreach_companion_extra_cb(app_control_h reply, const char *key, void *user_data)
{
	norvale_account_companion_h companion = (norvale_account_companion_h)user_data;
	char *value = NULL;
	int ret;

	if (!key)
		return true;
	ret = app_control_get_extra_data(reply, key, &value);
	if (ret != APP_CONTROL_ERROR_NONE) {
		NA_LOGE("foreach_extra_cb failed.%s [key : %s]", __app_control_error(ret), key);
		return false;
	}
	NA_LOGI("Key[%s]", key);
	// The one key that is used; others are just logged by name. Only the exact texts "true" and
	// "false" count, so "1" or "True" leaves the property unset and its getter answers NO_DATA.
	if (strcmp(key, "check_mobile_account_exist") == 0) {
		if (strcmp(value, "true") == 0)
			norvale_account_util_set_property_bool(companion, NORVALE_ACCOUNT_PROPERTY_BOOL_CHECK_MOBILE_ACCOUNT_EXIST,
							       true);
		else if (strcmp(value, "false") == 0)
			norvale_account_util_set_property_bool(companion, NORVALE_ACCOUNT_PROPERTY_BOOL_CHECK_MOBILE_ACCOUNT_EXIST,
							       false);
	}
	// The extra's text belongs to this function, and the setter took a bool, so nothing still
	// refers to it.
	free(value);
	return true;
}

// Takes over r, the request record, and frees it at the end. The new companion handle is not freed
// here: it passes to the callback, whose side has to destroy it.
static void _na_companion_reply(const char *name, app_control_h reply, app_control_result_e result, void *user_data)
{
	norvale_account_request_s *r = (norvale_account_request_s *)user_data;
	int error = _norvale_account_reply_error(reply, result);
	norvale_account_companion_h companion = _na_companion_new();

	NA_LOGI("[%s]", name);
	/* A failed reply delivers a fresh companion handle unread. */
	if (companion && result == APP_CONTROL_RESULT_SUCCEEDED &&
	    app_control_foreach_extra_data(reply, foreach_companion_extra_cb, companion) != APP_CONTROL_ERROR_NONE)
		NA_LOGE("Fail to app_control_foreach_extra_data");
	// Replaces whatever error the reply gave. The callback still runs, with a NULL companion, so
	// it must test for that before using the handle.
	if (!companion)
		error = NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	((norvale_account_companion_cb)r->cb)(error, r->na_request_h, companion, r->user_data);
	NA_LOGI("REQUEST_HANDLE_FREE");
	// Has to come after the callback, whose arguments are read from r.
	__norvale_account_request_free(r);
}

// A separate function per request keeps the two apart in the log, as the name from __func__ is
// their sole difference.
static void companion_get_account_cb(app_control_h, app_control_h reply, app_control_result_e result,
				     void *user_data)
{
	_na_companion_reply(__func__, reply, result, user_data);
}

static void companion_sign_in_result_cb(app_control_h, app_control_h reply, app_control_result_e result,
					void *user_data)
{
	_na_companion_reply(__func__, reply, result, user_data);
}

static int _na_companion_opening(norvale_account_companion_h companion, norvale_account_companion_cb callback)
{
	NA_REQUEST_OPENING(companion, callback, 5);
	// Either condition is enough to refuse, so a wearable whose handle has rpc_mode set gets
	// NOT_SUPPORTED too, and nothing is sent.
	if (!is_wearable_profile() || companion->rpc_mode) {
		NA_LOGE("wearable, [ERROR_NOT_SUPPORTED]");
		return NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED;
	}
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_companion_get_account(norvale_account_companion_h companion, norvale_account_companion_cb callback,
					  void *user_data)
{
	int ret;

	NA_LOGI("[%s]", __func__);
	ret = _na_companion_opening(companion, callback);
	if (ret != NORVALE_ACCOUNT_ERROR_NONE)
		return ret;
	NA_LOGI("companion_get_account [Wearable]");
	// callback travels as a void pointer and is cast back in _na_companion_reply, so its type must
	// stay the same at both ends.
	return _na_send(companion, REQUEST_OP_COMPANION_ACCOUNT_EXIST, companion_get_account_cb, (void *)callback, NULL,
			user_data, false,
			[](app_control_h a) { app_control_set_app_id(a, NORVALE_ACCOUNT_AGENT_UI_APP_ID); });
}

int norvale_account_companion_sign_in(norvale_account_companion_h companion, norvale_account_companion_cb callback,
				      void *user_data)
{
	int timeout, ret;

	NA_LOGI("[%s]", __func__);
	ret = _na_companion_opening(companion, callback);
	if (ret != NORVALE_ACCOUNT_ERROR_NONE)
		return ret;
	// Read straight from the table, since the getter would answer NO_DATA for an unset timeout,
	// which is allowed here.
	timeout = companion->ints[NORVALE_ACCOUNT_PROPERTY_INT_API_TIMEOUT];
	// 300 is accepted and 301 refused. The return comes before _na_send, so no request goes out
	// and the callback does not run.
	if (timeout > NA_COMPANION_TIMEOUT_MAX) {
		NA_LOGE("api_timeout [%d] above %d", timeout, NA_COMPANION_TIMEOUT_MAX);
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	// The lambda captures timeout by reference, so it must be run before this function returns.
	ret = _na_send(companion, REQUEST_OP_COMPANION_SIGNIN, companion_sign_in_result_cb, (void *)callback, NULL,
		       user_data, false, [&](app_control_h a) {
			       char text[16];

			       // Zero and negative values add no extra at all. The longest text is "300", 4
			       // bytes with its terminator, which fits the 16.
			       if (timeout > 0) {
				       snprintf(text, sizeof(text), "%d", timeout);
				       app_control_add_extra_data(a, "api_timeout", text);
			       }
		       });
	NA_LOGI("[%s] <<<< ended", __func__);
	return ret;
}
