/* Between the life cycle, the control socket and app control. */
#ifndef APPCORE_INTERNAL_H
#define APPCORE_INTERNAL_H

#include <app_control.h>

#include <msgpack.h>
#include <sys/types.h>

#include <string>

/* The launch message for a request ({"type": "launch", ...}). */
std::string _app_control_launch_payload(app_control_h app_control, const char *caller, int reply_id);

/* A request from a launch message; caller as the layer verified it (NULL
 * for a sender outside any program). NULL when the message is malformed. */
app_control_h _app_control_from_launch(const msgpack_object *map, const char *caller);

/* Whether this program's main loop runs (ui_app_main, service_app_main,
 * widget_app_main), which ends by _app_control_launches_wait. */
bool _appcore_main_running(void);

/* Waits until the launches this program made to apps that were starting
 * have reached them (or started them): before the program lets go of its
 * identity, which their receivers check. */
void _app_control_launches_wait(void);

/* A reply message from pid for one of this program's requests. */
void _app_control_handle_reply(pid_t pid, const msgpack_object *map);

/* Hands a request to the running program's app-control callback (main loop). */
void _appcore_deliver_launch(app_control_h app_control);

/* Main-loop handling of "pause", "resume" and "terminate". */
void _appcore_deliver_event(const char *event);

/* Text of a map member (NULL when missing or not a str); kept in out. */
bool _appcore_map_str(const msgpack_object *map, const char *key, std::string *out);
const msgpack_object *_appcore_map_get(const msgpack_object *map, const char *key);

#endif
