/* Whether an activated output device can play sound. */
#define LOG_TAG "TUNELOX_COMMON"

#include "tqc-sound.h"

#include <sound_manager.h>

#include "tunelox-common/tqc-log.h"

// *bluetooth is set to true but never to false, so the caller must clear it first; it may also be
// NULL. A usable device that is not Bluetooth does not end the search: with a speaker listed
// before a headset, the speaker makes the result true and the headset then sets *bluetooth.
bool tqc_sound_check_speaker_available(bool *bluetooth)
{
	sound_device_list_h list = NULL;
	int ret = sound_manager_get_current_device_list(SOUND_DEVICE_STATE_ACTIVATED_MASK, &list);
	if (ret != SOUND_MANAGER_ERROR_NONE) {
		TQC_LOGE("sound_manager_get_current_device_list() .. [0x%x]", (unsigned)ret);
		return false;
	}
	bool available = false;
	sound_device_h device = NULL;
	// The device handles come from the list, so it is freed only after the loop.
	while (sound_manager_get_next_device(list, &device) == SOUND_MANAGER_ERROR_NONE) {
		sound_device_state_e state = SOUND_DEVICE_STATE_DEACTIVATED;
		char *name = NULL;
		sound_device_type_e type;
		sound_manager_get_device_state(device, &state);
		sound_manager_get_device_name(device, &name);
		TQC_LOGI("device state[%d] name[%s]", (int)state, name ? name : "");
		if (sound_manager_get_device_type(device, &type) != SOUND_MANAGER_ERROR_NONE)
			continue;
		/* Receiver and microphone cannot play media. */
		if (type == SOUND_DEVICE_BUILTIN_RECEIVER || type == SOUND_DEVICE_BUILTIN_MIC ||
		    type > SOUND_DEVICE_USB_AUDIO)
			continue;
		TQC_LOGI("Sound route is available.");
		available = true;
		if (type == SOUND_DEVICE_BLUETOOTH_MEDIA) {
			if (bluetooth)
				*bluetooth = true;
			break;
		}
	}
	sound_manager_free_device_list(list);
	return available;
}
