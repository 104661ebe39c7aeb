/* A second client of the service, of the service's own package, driven by
 * launch requests:
 * - at start it connects through the client library (tqc_client_init);
 * - extra "subscribe" = "true"/"false" sets its event subscription;
 * - extra "exit" = "1" disconnects and leaves;
 * - extra "flood" = N sends N register requests, each naming a new port
 *   ("flood-<i>") that it never opens, straight to the service's port (a
 *   program with a bug), then a request the service does not know,
 *   "client-peer-flood-end", which the service logs once it has handled
 *   the flood; it logs "client-peer flood sent <N>";
 * - every server event is logged as "client-peer event <id> <value>". */
#include <app_control.h>
#include <bundle.h>
#include <dlog.h>
#include <message_port.h>
#include <service_app.h>
#include <tqc-client-event.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>

#include <stdio.h>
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

static bool _peer_send(const char *msg_id, const char *value)
{
	bundle *b = bundle_create();
	bundle_add_str(b, TQC_KEY_MSG_ID, msg_id);
	if (value)
		bundle_add_str(b, TQC_KEY_VALUE, value);
	bool sent = message_port_send_message(TQC_SERVICE_APP_ID, TQC_SERVICE_PORT, b) == MESSAGE_PORT_ERROR_NONE;
	bundle_free(b);
	return sent;
}

static void _peer_flood(int count)
{
	int sent = 0;
	for (int i = 0; i < count; i++) {
		char port[32];
		snprintf(port, sizeof(port), "flood-%d", i);
		if (_peer_send(TQC_MSG_REGISTER, port))
			sent++;
	}
	_peer_send("client-peer-flood-end", NULL);
	dlog_print(DLOG_INFO, TAG, "client-peer flood sent %d", sent);
}

static void _peer_app_control(app_control_h request, void *)
{
	char *subscribe = NULL, *exit_flag = NULL, *flood = NULL;
	app_control_get_extra_data(request, "subscribe", &subscribe);
	app_control_get_extra_data(request, "exit", &exit_flag);
	app_control_get_extra_data(request, "flood", &flood);
	if (subscribe)
		tn_svc_client_set_event_subscription(strcmp(subscribe, "true") == 0);
	if (flood)
		_peer_flood(atoi(flood));
	if (exit_flag && strcmp(exit_flag, "1") == 0)
		service_app_exit();
	free(subscribe);
	free(exit_flag);
	free(flood);
}

int main(int argc, char **argv)
{
	service_app_lifecycle_callback_s cb = {_peer_create, _peer_terminate, _peer_app_control};
	return service_app_main(argc, argv, &cb, NULL);
}
