/* The volume in the two volume modes and its localised text. */
#include "TnvUtils.h"

#include "TnvLog.h"

#include <sound_manager.h>
#include <system_settings.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <utils_i18n.h>

#include <stdlib.h>

#include <string>

namespace TnvUtils {

namespace {
const int kRemoteMaxVolume = 100;
/* UTF-16 units of the formatted number; a volume needs at most 3 digits. */
const int kNumberUnits = 10;
} // namespace

bool isRemoteMode()
{
	return tn_client_get_mode() == 0;
}

int getMaxVolume()
{
	if (isRemoteMode())
		return kRemoteMaxVolume;
	int max = 0;
	int ret = sound_manager_get_max_volume(SOUND_TYPE_MEDIA, &max);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TNV_LOGE("* Critical * sound_manager_get_maxVolume().. [0x%x]", ret);
		// TnvProgressControl keeps this as its maximum and then draws no volume.
		return -1;
	}
	return max;
}

int getCurrentVolume()
{
	if (isRemoteMode()) {
		int volume = 0;
		tqc_client_get_remote_volume(&volume);
		return volume;
	}
	int volume = 0;
	int ret = sound_manager_get_volume(SOUND_TYPE_MEDIA, &volume);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TNV_LOGE("sound_manager_get_volume().. [0x%x]", ret);
		return -1;
	}
	return volume;
}

int setCurrentVolume(int volume)
{
	if (isRemoteMode()) {
		// The request only asks the phone, so getCurrentVolume may still give the old volume right
		// after this returns.
		tqc_client_request_playback_set_remote_volume(volume);
		return 0;
	}
	int ret = sound_manager_set_volume(SOUND_TYPE_MEDIA, volume);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TNV_LOGE("sound_manager_set_volume(%d).. [0x%x]", volume, ret);
		return -1;
	}
	return 0;
}

// The number passes through three forms: UTF-16 from the locale's formatter, UTF-8 in a local
// buffer, then a heap copy for the caller. With Latin digits, 42 becomes "42%" in remote mode and
// "42" in local mode.
int convertIcuNumber(int value, char **out)
{
	if (!out) {
		TNV_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	char *language = nullptr;
	system_settings_get_value_string(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, &language);
	i18n_unumber_format_h formatter = nullptr;
	int ret = i18n_unumber_create(I18N_UNUMBER_DECIMAL, nullptr, -1, language, &formatter);
	// The setting's text belongs to the caller and is needed until the formatter is made. If the
	// read failed it is still null, which free accepts.
	free(language);
	if (ret != I18N_ERROR_NONE || !formatter) {
		TNV_LOGE("i18n_unumber_create() .. [0x%x]", ret);
		return -1;
	}
	i18n_uchar units[kNumberUnits + 1] = {0};
	int32_t length = 0;
	ret = i18n_unumber_format(formatter, value, units, kNumberUnits, &length);
	i18n_unumber_destroy(formatter);
	// The formatter reports the length it needs, which can exceed the buffer. Converting that many
	// units would read past its end.
	if (ret != I18N_ERROR_NONE || length > kNumberUnits) {
		TNV_LOGE("i18n_unumber_format() .. [0x%x]", ret);
		return -1;
	}
	/* Digits of other scripts take several bytes each in UTF-8. */
	char digits[4 * kNumberUnits + 1] = {0};
	// One byte is held back so that the zeroed buffer stays terminated. Ten units need at most 30
	// bytes, so the 40 offered are enough.
	ret = i18n_ustring_to_UTF8(digits, sizeof(digits) - 1, nullptr, units, length);
	if (ret != I18N_ERROR_NONE) {
		TNV_LOGE("i18n_ustring_to_UTF8() .. [0x%x]", ret);
		return -1;
	}
	std::string text = digits;
	if (isRemoteMode())
		text += "%";
	*out = strdup(text.c_str());
	// When the copy cannot be allocated, *out is null and the result is -1.
	return *out ? 0 : -1;
}

} // namespace TnvUtils
