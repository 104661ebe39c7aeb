/* Whether the watch can play sound now, for the user-interface programs. */
#ifndef TQC_SOUND_H
#define TQC_SOUND_H

#include <stdbool.h>

#include "tunelox-common-export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* True when an activated output device can play (built-in speaker, audio
 * jack, Bluetooth, HDMI, forwarding, USB audio); false when none or when the
 * device list cannot be read. An activated Bluetooth device ends the search
 * and sets *bluetooth (may be NULL) to true; *bluetooth is otherwise left
 * as it was. Any thread. */
TN_EXPORT bool tqc_sound_check_speaker_available(bool *bluetooth);

#ifdef __cplusplus
}
#endif

#endif
