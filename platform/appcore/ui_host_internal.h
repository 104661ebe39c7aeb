/* Between the life cycle and the UI side of the host layer. Main thread. */
#ifndef UI_HOST_INTERNAL_H
#define UI_HOST_INTERNAL_H

#include <ctl_server.h>

#include <Evas.h>
#include <msgpack.h>
#include <sys/types.h>

/* The UI side is the library tnhost-ui; it hands the life cycle these
 * entry points when it is loaded. */
struct tnhost_ui_hooks {
	void (*init)(void);
	void (*start)(void);
	void (*stop)(void);
	void (*request)(pid_t pid, const msgpack_object *map, tnhost_ctl_request *req);
};
void _tnhost_ui_hooks_set(const tnhost_ui_hooks *hooks);

/* {"widget": <verb>, ...} requests go to the widget harness while a widget
 * program runs (NULL: none). */
typedef void (*tnhost_widget_request_fn)(pid_t pid, const msgpack_object *map, tnhost_ctl_request *req);
void _tnhost_widget_request_set(tnhost_widget_request_fn fn);
/* Window data key: the UI host leaves the window's size as it is. */
#define TNHOST_UI_KEEP_SIZE_KEY "__tnhost_ui_keep_size"
/* The window of a running widget instance, NULL when there is none. */
Evas_Object *_tnhost_widget_window(const char *instance_id);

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
