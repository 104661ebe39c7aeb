/* System information from state/system.ini, [system] group, keyed by the
 * full platform key; a small table of host defaults fills the keys the
 * state leaves out (documented in platform/README.md). */
#include "system_info.h"

#include <dlog.h>
#include <tnhost.h>
#include <tnvalue.h>

#include <stdlib.h>
#include <string.h>

#include <string>

// Answers typed queries about the device from values stored as text. Each public getter passes its
// key to the static getter of its type, with a flag that tells platform keys from custom ones.
// That getter fetches the text through _sysinfo_lookup, then parses it or, for strings, duplicates
// it. This code keeps nothing between calls, so they can come in any order.
#define TAG "TNHOST"

struct sysinfo_default {
	const char *key;
	const char *value;
};

/* What the host pretends to be when state/system.ini says nothing. */
static const sysinfo_default sysinfo_defaults[] = {
	{"http://tizen.org/system/model_name", "TW-R900"},
	{"http://tizen.org/feature/platform.version", "5.5.0"},
	{"http://tizen.org/feature/profile", "wearable"},
	{"http://tizen.org/system/manufacturer", "Norvale"},
	{"http://tizen.org/system/build.string", "tnhost-5.5.0"},
	{"http://tizen.org/feature/screen.width", "360"},
	{"http://tizen.org/feature/screen.height", "360"},
	{"http://tizen.org/feature/network.telephony", "true"},
	{"http://tizen.org/feature/network.wifi", "true"},
	{"http://tizen.org/feature/network.bluetooth", "true"},
	{"http://tizen.org/feature/location", "false"},
};

/* The value text of key: the state's, else (platform keys only) the
 * default's. Custom keys have no defaults. */
static int _sysinfo_lookup(const char *key, bool custom, const void *value, std::string *text)
{
	// The untyped value is only tested for NULL, so the getters of all four types share this one
	// check.
	if (!key || !*key || !value)
		return SYSTEM_INFO_ERROR_INVALID_PARAMETER;
	char *v = tnhost_state_get("system", NULL, key);
	// The state's text wins even when it is malformed: a screen.width of "wide" read as int ends
	// in IO_ERROR, not in the default 360.
	if (v) {
		*text = v;
		free(v);
		return SYSTEM_INFO_ERROR_NONE;
	}
	if (!custom) {
		for (const sysinfo_default &d : sysinfo_defaults) {
			if (strcmp(d.key, key) == 0) {
				*text = d.value;
				return SYSTEM_INFO_ERROR_NONE;
			}
		}
	}
	dlog_print(DLOG_DEBUG, TAG, "system info %s: not supported", key);
	return SYSTEM_INFO_ERROR_NOT_SUPPORTED;
}

static int _sysinfo_bad_value(const char *key, const char *type, const std::string &text)
{
	// At most 64 bytes of the text reach the log.
	dlog_print(DLOG_ERROR, TAG, "system info %s: \"%.64s\" is no %s", key, text.c_str(), type);
	return SYSTEM_INFO_ERROR_IO_ERROR;
}

static int _sysinfo_get_bool(const char *key, bool custom, bool *value)
{
	std::string text;
	int ret = _sysinfo_lookup(key, custom, value, &text);
	// Parsing waits for a successful lookup, which has also ruled out a NULL value. "yes" or
	// "True" gives IO_ERROR.
	if (ret == SYSTEM_INFO_ERROR_NONE && !tnvalue_parse_bool(text.c_str(), value))
		ret = _sysinfo_bad_value(key, "bool", text);
	return ret;
}

static int _sysinfo_get_int(const char *key, bool custom, int *value)
{
	std::string text;
	int ret = _sysinfo_lookup(key, custom, value, &text);
	// The whole text must be a number: the default "5.5.0" of platform.version stops at the first
	// dot and gives IO_ERROR.
	if (ret == SYSTEM_INFO_ERROR_NONE && !tnvalue_parse_int(text.c_str(), value))
		ret = _sysinfo_bad_value(key, "int", text);
	return ret;
}

static int _sysinfo_get_double(const char *key, bool custom, double *value)
{
	std::string text;
	int ret = _sysinfo_lookup(key, custom, value, &text);
	// An integer text is fine here ("360" gives 360.0), but "5.5.0" still fails, as ".0" is left
	// over after 5.5.
	if (ret == SYSTEM_INFO_ERROR_NONE && !tnvalue_parse_double(text.c_str(), value))
		ret = _sysinfo_bad_value(key, "double", text);
	return ret;
}

static int _sysinfo_get_string(const char *key, bool custom, char **value)
{
	std::string text;
	int ret = _sysinfo_lookup(key, custom, value, &text);
	// On a failed lookup *value stays as the caller left it.
	if (ret != SYSTEM_INFO_ERROR_NONE)
		return ret;
	*value = strdup(text.c_str());
	return *value ? SYSTEM_INFO_ERROR_NONE : SYSTEM_INFO_ERROR_OUT_OF_MEMORY;
}

int system_info_get_platform_bool(const char *key, bool *value)
{
	return _sysinfo_get_bool(key, false, value);
}

int system_info_get_platform_int(const char *key, int *value)
{
	return _sysinfo_get_int(key, false, value);
}

int system_info_get_platform_double(const char *key, double *value)
{
	return _sysinfo_get_double(key, false, value);
}

int system_info_get_platform_string(const char *key, char **value)
{
	return _sysinfo_get_string(key, false, value);
}

int system_info_get_custom_bool(const char *key, bool *value)
{
	return _sysinfo_get_bool(key, true, value);
}

int system_info_get_custom_int(const char *key, int *value)
{
	return _sysinfo_get_int(key, true, value);
}

int system_info_get_custom_double(const char *key, double *value)
{
	return _sysinfo_get_double(key, true, value);
}

int system_info_get_custom_string(const char *key, char **value)
{
	return _sysinfo_get_string(key, true, value);
}
