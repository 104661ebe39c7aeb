/* Home-screen widget programs: the widget-application life cycle.
 *
 * widget_app_main runs the program's main loop; its create callback gives
 * the widget class, whose instance callbacks the host calls for each
 * instance the home screen (here: the harness, driven with `hostctl widget`)
 * creates, resumes, pauses, resizes, updates and destroys. Each instance
 * has its own window (widget_app_get_elm_win) and a tag the program keeps
 * on its context. All callbacks run on the main loop. */
#ifndef WIDGET_APP_H
#define WIDGET_APP_H

#include <Evas.h>
#include <app_common.h>
#include <bundle.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_WIDGET (-0x02F40000)

typedef enum {
	WIDGET_ERROR_NONE = TIZEN_ERROR_NONE,
	WIDGET_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	WIDGET_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	WIDGET_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
	/* The framework's fault value: -49545215. */
	WIDGET_ERROR_FAULT = TIZEN_ERROR_WIDGET | 0x0001,
	WIDGET_ERROR_NOT_EXIST = TIZEN_ERROR_WIDGET | 0x0002,
} widget_error_e;

typedef enum {
	WIDGET_APP_DESTROY_TYPE_PERMANENT = 0x00, /* removed from the home screen */
	WIDGET_APP_DESTROY_TYPE_TEMPORARY = 0x01, /* the program ends */
} widget_app_destroy_type_e;

typedef struct widget_context *widget_context_h;
typedef struct widget_class *widget_class_h;

typedef int (*widget_instance_create_cb)(widget_context_h context, bundle *content, int w, int h,
					 void *user_data);
typedef int (*widget_instance_destroy_cb)(widget_context_h context, widget_app_destroy_type_e reason,
					  bundle *content, void *user_data);
typedef int (*widget_instance_pause_cb)(widget_context_h context, void *user_data);
typedef int (*widget_instance_resume_cb)(widget_context_h context, void *user_data);
typedef int (*widget_instance_resize_cb)(widget_context_h context, int w, int h, void *user_data);
typedef int (*widget_instance_update_cb)(widget_context_h context, bundle *content, int force, void *user_data);

typedef struct {
	widget_instance_create_cb create;
	widget_instance_destroy_cb destroy;
	widget_instance_pause_cb pause;
	widget_instance_resume_cb resume;
	widget_instance_resize_cb resize;
	widget_instance_update_cb update;
} widget_instance_lifecycle_callback_s;

typedef widget_class_h (*widget_app_create_cb)(void *user_data);
typedef void (*widget_app_terminate_cb)(void *user_data);

typedef struct {
	widget_app_create_cb create;
	widget_app_terminate_cb terminate;
} widget_app_lifecycle_callback_s;

/* Runs until the program ends (widget_app_exit, terminate, a signal).
 * INVALID_PARAMETER without a create callback; NOT_SUPPORTED when the
 * program cannot start (no app id, already running: the request then goes
 * to the running one); FAULT when create gives no class. */
int widget_app_main(int argc, char **argv, widget_app_lifecycle_callback_s *callback, void *user_data);
int widget_app_exit(void);

/* The class of the program's instances; the host keeps it until the
 * program ends. NULL without a create callback. */
widget_class_h widget_app_class_create(widget_instance_lifecycle_callback_s callback, void *user_data);

/* The instance's window, owned by the program from its create callback on:
 * it may delete it (the host deletes what is left when the instance goes). */
int widget_app_get_elm_win(widget_context_h context, Evas_Object **win);
int widget_app_context_set_tag(widget_context_h context, void *tag);
int widget_app_context_get_tag(widget_context_h context, void **tag);
/* The instance's id (owned by the context). */
const char *widget_app_get_id(widget_context_h context);

int widget_app_add_event_handler(app_event_handler_h *event_handler, app_event_type_e event_type,
				 app_event_cb callback, void *user_data);
int widget_app_remove_event_handler(app_event_handler_h event_handler);

#ifdef __cplusplus
}
#endif

#endif
