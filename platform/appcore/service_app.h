/* Service program life cycle: create, then app-control for every launch
 * request, terminate when service_app_exit is called or on SIGTERM/SIGINT.
 * All callbacks run on the main loop. */
#ifndef SERVICE_APP_H
#define SERVICE_APP_H

#include <app_common.h>
#include <app_control.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef bool (*service_app_create_cb)(void *user_data);
typedef void (*service_app_terminate_cb)(void *user_data);
typedef void (*service_app_control_cb)(app_control_h app_control, void *user_data);

typedef struct {
	service_app_create_cb create;       /* false ends the program */
	service_app_terminate_cb terminate;
	service_app_control_cb app_control; /* the request is freed after the call */
} service_app_lifecycle_callback_s;

/* Runs the program; returns when it ends. APP_ERROR_NONE, INVALID_PARAMETER,
 * ALREADY_RUNNING (the request went to the running instance), or
 * INVALID_CONTEXT (no app id, or create refused). */
int service_app_main(int argc, char **argv, service_app_lifecycle_callback_s *callback, void *user_data);
/* Leaves the main loop; terminate follows. Main thread. */
void service_app_exit(void);

int service_app_add_event_handler(app_event_handler_h *event_handler, app_event_type_e event_type,
				  app_event_cb callback, void *user_data);
int service_app_remove_event_handler(app_event_handler_h event_handler);

#ifdef __cplusplus
}
#endif

#endif
