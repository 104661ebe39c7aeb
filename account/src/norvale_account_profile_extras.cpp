/* The profile and place readers and the update writer over app-control
 * extras: reply walks that read each value once, and the update body added
 * to a launch request. */
#include <stdlib.h>

#include <app_control.h>

#include "norvale_account_place_private.h"
#include "norvale_account_profile_private.h"

/* Reads one reply extra; false (logged with the walker's name) when the
 * value cannot be read, which ends the walk. */
static bool _na_extra_value(app_control_h reply, const char *key, const char *walker, char **value)
{
	int ret = app_control_get_extra_data(reply, key, value);

	if (ret != APP_CONTROL_ERROR_NONE) {
		NA_LOGE("%s failed.%s [key : %s]", walker, __app_control_error(ret), key);
		return false;
	}
	return true;
}

extern "C" bool foreach_profile_cb(app_control_h reply, const char *key, void *user_data)
{
	char *value = NULL;

	if (!key) {
		NA_LOGE("Error. key is null");
		return true;
	}
	if (!_na_extra_value(reply, key, "foreach_extra_profile_cb", &value))
		return false;
	_na_profile_parse_reply_key((struct norvale_account_profile_list_s *)user_data, key, value);
	free(value);
	return true;
}

extern "C" bool foreach_place_cb(app_control_h reply, const char *key, void *user_data)
{
	char *value = NULL;

	if (!key)
		return true;
	if (!_na_extra_value(reply, key, "foreach_place_cb", &value))
		return false;
	_na_place_parse_key((struct norvale_account_place_list_s *)user_data, key, value);
	free(value);
	return true;
}

static void _na_add_extra(const char *key, const char *value, void *user_data)
{
	app_control_add_extra_data((app_control_h)user_data, key, value);
}

extern "C" int __create_update_body(app_control_h app_control, norvale_account_profile_list_h list_h)
{
	NA_LOGI("[%s]", __func__);
	NA_RETV_IF_COND(app_control == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_RETV_IF_COND(list_h == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	_na_profile_build_update_body(list_h, _na_add_extra, app_control);
	NA_LOGI("[%s] <<<< ended", __func__);
	return NORVALE_ACCOUNT_ERROR_NONE;
}
