/* The volume of what is playing, in the two volume modes, asked anew at
 * every call:
 * - remote mode (tn_client_get_mode() is exactly 0, the phone plays): the
 *   phone's volume 0..100, read from the service's shared preference and
 *   changed by playback requests to the service;
 * - local mode (any other mode): the sound manager's media volume.
 *
 * Every function returns -1 when a platform call fails (logged). Main loop
 * only. */
#ifndef TNV_UTILS_H
#define TNV_UTILS_H

namespace TnvUtils {

/* Remote mode and the client library's mode value. */
bool isRemoteMode();

int getMaxVolume();
/* Remote mode: a missing preference reads as 0. */
int getCurrentVolume();
/* Remote mode: the request's own result is not reported; 0. */
int setCurrentVolume(int volume);

/* The volume's digits in the system language's numbering, followed by a
 * percent sign in remote mode. *out is a new text the caller frees.
 * -1 (out untouched) when out is null or no formatter could be made. */
int convertIcuNumber(int value, char **out);

} // namespace TnvUtils

#endif
