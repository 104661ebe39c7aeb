/* The engine manager and the platform's sound: focus loss and regain,
 * output routes, and the media volume kept in step with the engine's.
 * Main loop. */
#ifndef TNCS_MANAGER_SOUND_H
#define TNCS_MANAGER_SOUND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the maximum media volume and watches volume and route changes.
 * Run at service start, before the engine manager starts. The platform's
 * result of the device-connection watch. */
int tncs_mgr_control_sound_init(void);
/* Removes the volume and route callbacks. 0. */
int tncs_mgr_control_sound_deinit(void);

/* The scale conversions, truncated toward zero: media volume (0..max) to
 * the engine's (0..65535), and back. */
uint16_t tncs_mgr_media_to_engine_volume(int volume, int max);
int tncs_mgr_engine_to_media_volume(uint16_t volume, int max);

#ifdef __cplusplus
}
#endif

#endif
