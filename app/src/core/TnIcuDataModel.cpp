/* Dates and times by the watch's region format, over the i18n utilities.
 * Every handle made in a call is destroyed before it returns. */
#define TN_LOG_TAG "WAPP"
#include "TnIcuDataModel.h"

#include "TnLog.h"

#include <system_settings.h>
#include <utils_i18n.h>
#include <vconf.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define REGION_FORMAT_KEY "db/menu_widget/regionformat"
#define UTF8_SUFFIX ".UTF-8"
#define ZONEINFO_DIR "/usr/share/zoneinfo/"

enum {
	PATTERN_MAX = 32,   /* UTF-16 units of a skeleton or pattern */
	ZONE_MAX = 64,	    /* UTF-16 units of a zone id */
	RESULT_MAX = 64,    /* UTF-16 units of a formatted text */
	LINK_MAX = 1023,    /* bytes of the time-zone link's target */
	REGION_MAX = 512,   /* bytes of the region format */
	AMPM_MAX = 32,	    /* bytes of the AM/PM text */
};

/* The region format read from vconf, cut at ".UTF-8", at most REGION_MAX
 * bytes; null when it cannot be read. */
static char *_readRegionFormat()
{
	char *value = vconf_get_str(REGION_FORMAT_KEY);
	if (!value)
		return nullptr;
	if (strlen(value) > REGION_MAX)
		value[REGION_MAX] = '\0';
	char *suffix = strstr(value, UTF8_SUFFIX);
	if (suffix)
		*suffix = '\0';
	return value;
}

/* Copies the UTF-8 text src into out (outSize bytes, terminated), cutting
 * at a character boundary when it does not fit. */
static void _copyUtf8(char *out, int outSize, const char *src)
{
	size_t n = strlen(src);
	if (n >= (size_t)outSize) {
		n = (size_t)outSize - 1;
		while (n > 0 && ((unsigned char)src[n] & 0xC0) == 0x80)
			n--;
	}
	memcpy(out, src, n);
	out[n] = '\0';
}

bool TnIcuDataModel::getFormattedDateString(time_t time, char *out, int outSize, const char *locale,
					    const char *skeleton, const char *zone)
{
	if (!out || outSize <= 0) {
		TN_LOGE("str nullptr");
		return false;
	}
	if (!skeleton) {
		TN_LOGE("pattern nullptr");
		return false;
	}

	char *region = _readRegionFormat();
	if (!region) {
		TN_LOGE("get region format failed");
		return false;
	}
	int ret = i18n_ulocale_set_default(region);
	if (ret != I18N_ERROR_NONE) {
		TN_LOGE("Set default locale %s error [%d]", region, ret);
		free(region);
		return false;
	}
	free(region);

	if (!locale) {
		ret = i18n_ulocale_get_default(&locale);
		if (ret != I18N_ERROR_NONE) {
			TN_LOGE("Get default locale error [%d]", ret);
			return false;
		}
		if (!locale) {
			TN_LOGE("locale nullptr");
			return false;
		}
	}

	i18n_uchar uZone[ZONE_MAX + 1] = {0};
	if (zone) {
		ret = i18n_ustring_from_UTF8(uZone, ZONE_MAX, nullptr, zone, -1);
		if (ret != I18N_ERROR_NONE) {
			TN_LOGE("time zone %s unusable [%d]", zone, ret);
			return false;
		}
	}
	i18n_uchar uSkeleton[PATTERN_MAX + 1] = {0};
	ret = i18n_ustring_from_UTF8(uSkeleton, PATTERN_MAX, nullptr, skeleton, -1);
	if (ret != I18N_ERROR_NONE) {
		TN_LOGE("skeleton %s unusable [%d]", skeleton, ret);
		return false;
	}

	i18n_udatepg_h generator = nullptr;
	ret = i18n_udatepg_create(locale, &generator);
	if (ret != I18N_ERROR_NONE) {
		TN_LOGE("i18n_udatepg_create failed [%d]", ret);
		return false;
	}
	i18n_uchar uPattern[PATTERN_MAX + 1] = {0};
	if (!strcmp(skeleton, "a")) {
		/* The AM/PM marker alone: the generator would widen it to a time. */
		memcpy(uPattern, uSkeleton, sizeof(uPattern));
	} else {
		ret = i18n_udatepg_get_best_pattern(generator, uSkeleton, -1, uPattern, PATTERN_MAX, nullptr);
		if (ret != I18N_ERROR_NONE) {
			TN_LOGE("i18n_udatepg_get_best_pattern failed [%d]", ret);
			i18n_udatepg_destroy(generator);
			return false;
		}
	}

	i18n_udate_format_h formatter = nullptr;
	ret = i18n_udate_create(I18N_UDATE_PATTERN, I18N_UDATE_PATTERN, locale, zone ? uZone : nullptr, -1, uPattern,
				-1, &formatter);
	i18n_udatepg_destroy(generator);
	if (ret != I18N_ERROR_NONE) {
		TN_LOGE("i18n_udate_create failed");
		return false;
	}

	i18n_uchar uResult[RESULT_MAX + 1] = {0};
	int32_t length = 0;
	ret = i18n_udate_format_date(formatter, (i18n_udate)time * 1000.0, uResult, RESULT_MAX, &length);
	i18n_udate_destroy(formatter);
	if (ret != I18N_ERROR_NONE) {
		TN_LOGE("Get i18n_udate_format_date error [%d]", ret);
		return false;
	}
	if (length == 0) {
		TN_LOGE("formattedLength = 0");
		return false;
	}

	char result[RESULT_MAX * 3 + 1] = {0};
	ret = i18n_ustring_to_UTF8(result, sizeof(result) - 1, nullptr, uResult, length);
	if (ret != I18N_ERROR_NONE) {
		TN_LOGE("formatted text unusable [%d]", ret);
		return false;
	}
	_copyUtf8(out, outSize, result);
	return true;
}

bool TnIcuDataModel::getFormattedAmpmString(time_t time, const char *timeText, char *ampmOut, int ignored,
					    const char *zone)
{
	(void)ignored;
	if (!timeText) {
		TN_LOGE("timeStr is nullptr");
		return false;
	}
	char ampm[AMPM_MAX] = {0};
	getFormattedDateString(time, ampm, sizeof(ampm), nullptr, "a", zone);
	if (ampmOut)
		_copyUtf8(ampmOut, AMPM_MAX, ampm);
	if (!ampm[0])
		return true;
	const char *found = strstr(timeText, ampm);
	return !found || found == timeText;
}

char *TnIcuDataModel::getCurrentTimeZone()
{
	char *link = system_settings_get_localtime_link_path();
	char target[LINK_MAX + 1];
	ssize_t n = link ? readlink(link, target, LINK_MAX) : -1;
	free(link);
	if (n < 0) {
		TN_LOGE("timezone get error");
		return nullptr;
	}
	target[n] = '\0';
	/* Only a target inside the zone directory names a zone. */
	size_t prefix = strlen(ZONEINFO_DIR);
	if ((size_t)n <= prefix || strncmp(target, ZONEINFO_DIR, prefix) != 0) {
		TN_LOGE("timezone get error: %s is no zone", target);
		return nullptr;
	}
	return strdup(target + prefix);
}

char *TnIcuDataModel::getCurrentRegionFormat()
{
	char *region = _readRegionFormat();
	if (!region) {
		TN_LOGE("vconf_get_str() failed : region format");
		return strdup("en_US");
	}
	return region;
}

int TnIcuDataModel::getFirstDayOfWeek()
{
	const char *locale = nullptr;
	int ret = i18n_ulocale_get_default(&locale);
	if (ret != I18N_ERROR_NONE) {
		TN_LOGE("i18n_ulocale_get_default() is failed!!!");
		locale = nullptr;
	}
	i18n_ucalendar_h calendar = nullptr;
	ret = i18n_ucalendar_create(nullptr, -1, locale, I18N_UCALENDAR_TRADITIONAL, &calendar);
	if (ret != I18N_ERROR_NONE) {
		TN_LOGE("i18n_ucalendar_create failed.");
		return -1;
	}
	int32_t first = -1;
	ret = i18n_ucalendar_get_attribute(calendar, I18N_UCALENDAR_FIRST_DAY_OF_WEEK, &first);
	i18n_ucalendar_destroy(calendar);
	if (ret != I18N_ERROR_NONE) {
		TN_LOGE("i18n_ucalendar_get_attribute failed.");
		return -1;
	}
	return first;
}

bool TnIcuDataModel::isRtlRegionFormat()
{
	char *region = getCurrentRegionFormat();
	if (!region)
		return true;
	static const char *const rtl[] = {"ar", "fa", "ur", "he"};
	bool result = false;
	for (const char *code : rtl)
		result = result || !strncmp(region, code, 2);
	free(region);
	return result;
}
