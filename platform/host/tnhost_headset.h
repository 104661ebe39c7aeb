/* The host side of the headset controls (media keys and the Bluetooth
 * AVRCP target): what hostctl and tests use to inject events, and what
 * the control socket hands to the layer. */
#ifndef TNHOST_HEADSET_H
#define TNHOST_HEADSET_H

#include <string>

/* Sends (key, status) to the program holding the media keys.
 * 0; -ESRCH when no running program holds them; another -errno. Any
 * thread. */
int tnhost_media_key_send(int key, int status);

/* Sends an AVRCP event ("connection", "shuffle", "repeat" or "equalizer")
 * to the program whose AVRCP target is initialized; value is the
 * connected flag or the platform's mode value, address the remote device
 * (connection only; may be NULL). 0; -ESRCH when no running program holds
 * the target; -EINVAL for another event; another -errno. Any thread. */
int tnhost_avrcp_send(const char *event, int value, const char *address);

/* Control-socket deliveries (main loop). */
void _tnhost_media_key_deliver(int key, int status);
void _tnhost_avrcp_deliver(const std::string &event, int value, const std::string &address);

/* The app id named in run/<rel> when that app runs, else "". */
std::string _tnhost_holder_of(const char *rel);

/* Names this program in run/<rel>: 0, or -errno (-EPERM when the process
 * is no app). */
int _tnhost_holder_claim(const char *rel);
/* Removes run/<rel> when it names this program. */
void _tnhost_holder_drop(const char *rel);


/* Appends {"pid", "app", "call", <fields>, "result"} to run/<rel>; fields
 * is ", <members>" or "". */
void _tnhost_call_record(const char *rel, const char *call, const std::string &fields, int result);

#endif
