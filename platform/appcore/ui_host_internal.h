/* Between the life cycle and the UI side of the host layer. Main thread. */
#ifndef UI_HOST_INTERNAL_H
#define UI_HOST_INTERNAL_H

#include <ctl_server.h>

#include <msgpack.h>
#include <sys/types.h>

/* After elm_init, before create: text domains and locale. */
void _tnhost_ui_init(void);
/* After create: sizes and watches the program's windows, takes host keys. */
void _tnhost_ui_start(void);
/* Before the control socket closes: answers what is pending, lets go of
 * every window and registration. */
void _tnhost_ui_stop(void);
/* A {"ui": <verb>, ...} request from the control socket. */
void _tnhost_ui_request(pid_t pid, const msgpack_object *map, tnhost_ctl_request *req);

#endif
