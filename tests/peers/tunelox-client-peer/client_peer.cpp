/* A second client of the service, of the service's own package, driven by
 * launch requests:
 * - at start it connects through the client library (tqc_client_init);
 * - extra "subscribe" = "true"/"false" sets its event subscription;
 * - extra "exit" = "1" disconnects and leaves;
 * - every server event is logged as "client-peer event <id> <value>". */
#include <app_control.h>
#include <dlog.h>
#include <service_app.h>
#include <tqc-client-event.h>
#include <tqc-client.h>

#include <stdlib.h>
#include <string.h>

#define TAG "CLIENT_PEER"

static void _peer_event(int event, void *payload, void *)
{
	dlog_print(DLOG_INFO, TAG, "client-peer event %d %d", event, TQC_EVENT_VALUE(payload));
}

static bool _peer_create(void *)
{
	tqc_client_set_playback_event_callback(_peer_event, NULL);
	tqc_client_init();
	dlog_print(DLOG_INFO, TAG, "client-peer started");
	return true;
}

static void _peer_terminate(void *)
{
	tqc_client_deinit();
	dlog_print(DLOG_INFO, TAG, "client-peer terminated");
}

static void _peer_app_control(app_control_h request, void *)
{
	char *subscribe = NULL, *exit_flag = NULL;
	app_control_get_extra_data(request, "subscribe", &subscribe);
	app_control_get_extra_data(request, "exit", &exit_flag);
	if (subscribe)
		tn_svc_client_set_event_subscription(strcmp(subscribe, "true") == 0);
	if (exit_flag && strcmp(exit_flag, "1") == 0)
		service_app_exit();
	free(subscribe);
	free(exit_flag);
}

int main(int argc, char **argv)
{
	service_app_lifecycle_callback_s cb = {_peer_create, _peer_terminate, _peer_app_control};
	return service_app_main(argc, argv, &cb, NULL);
}
