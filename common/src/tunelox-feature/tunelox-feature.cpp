/* Feature switches. */
#define LOG_TAG "TUNELOX_COMMON"

#include "tunelox-feature.h"

#include <system_info.h>

#include "tunelox-common/tqc-log.h"

#ifndef TN_ONLY_STANDALONE
// A default only: the build can set either switch to another value without a change here.
#define TN_ONLY_STANDALONE 1
#endif
#ifndef TN_EFFORTLESS_LOGIN
#define TN_EFFORTLESS_LOGIN 0
#endif

// A key that cannot be read counts as switched off, so callers need no error path; the log line
// tells this apart from a real false.
static bool _tn_feature_custom_bool(const char *key)
{
	bool value = false;
	int ret = system_info_get_custom_bool(key, &value);
	if (ret != SYSTEM_INFO_ERROR_NONE) {
		TQC_LOGE("system_info_get_custom_bool(%s) .. [0x%x]", key, (unsigned)ret);
		return false;
	}
	return value;
}

// The same rule for platform keys: a failed query reads as false.
static bool _tn_feature_platform_bool(const char *key)
{
	bool value = false;
	int ret = system_info_get_platform_bool(key, &value);
	if (ret != SYSTEM_INFO_ERROR_NONE) {
		TQC_LOGE("system_info_get_platform_bool(%s) .. [0x%x]", key, (unsigned)ret);
		return false;
	}
	return value;
}

bool tn_feature_showcase_enabled(void)
{
	return _tn_feature_custom_bool(TN_FEATURE_KEY_SHOWCASE);
}

// Fixed in code, with no device key consulted.
bool tn_feature_offline_enabled(void)
{
	return true;
}

bool tn_feature_enable_socket_hal(void)
{
	return true;
}

bool tn_feature_is_fitness_band(void)
{
	return _tn_feature_platform_bool(TN_FEATURE_KEY_FITNESS_BAND);
}

bool tn_feature_is_effortless_login_available(void)
{
	return TN_EFFORTLESS_LOGIN != 0;
}

// TN_EASY_CONTROL has no default above, so the header or the build must define it.
bool tn_feature_enable_easy_control(void)
{
	return TN_EASY_CONTROL != 0;
}

bool tn_feature_enable_remote_volume_control(void)
{
	return true;
}

bool tqc_common_is_only_standalone(void)
{
	return TN_ONLY_STANDALONE != 0;
}
