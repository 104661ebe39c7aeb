/* A small program the host-layer tests launch and talk to, as a real
 * process of its own:
 * - every launch request is logged as "app-peer launch pid=<pid>
 *   op=<operation> k=<extra k> caller=<caller>", and answered when the
 *   caller asked for a reply (extra "answer" = "pong:<k>");
 * - its local port "peer-port" echoes each bundle to the sender's port
 *   "reply-port", naming "peer-port" as its own; a bundle with "exit" = "1"
 *   makes it leave its main loop after the echo;
 * - when it terminates it says "goodbye" (msgId) to the last sender's
 *   "reply-port", as a client's deinit unregisters just before it exits;
 * - extra "exit" = "1" makes it leave its main loop. */
#include <app_control.h>
#include <dlog.h>
#include <message_port.h>
#include <service_app.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define TAG "APP_PEER"

static int peer_port_id;
static char *peer_last_sender;

static void _peer_on_message(int local_port_id, const char *remote_app_id, const char *remote_port,
			     bool trusted, bundle *message, void *)
{
	dlog_print(DLOG_INFO, TAG, "app-peer message from=%s port=%s trusted=%d keys=%d", remote_app_id,
		   remote_port ? remote_port : "(none)", trusted, bundle_get_count(message));
	int r = message_port_send_message_with_local_port(remote_app_id, "reply-port", message, local_port_id);
	if (r != MESSAGE_PORT_ERROR_NONE)
		dlog_print(DLOG_ERROR, TAG, "app-peer echo failed: %d", r);
	free(peer_last_sender);
	peer_last_sender = strdup(remote_app_id);
	char *exit_flag = NULL;
	if (bundle_get_str(message, "exit", &exit_flag) == BUNDLE_ERROR_NONE && strcmp(exit_flag, "1") == 0)
		service_app_exit();
}

static bool _peer_create(void *)
{
	peer_port_id = message_port_register_local_port("peer-port", _peer_on_message, NULL);
	dlog_print(DLOG_INFO, TAG, "app-peer created pid=%d port=%d", (int)getpid(), peer_port_id);
	return peer_port_id > 0;
}

static void _peer_terminate(void *)
{
	message_port_unregister_local_port(peer_port_id);
	if (peer_last_sender) {
		bundle *b = bundle_create();
		bundle_add_str(b, "msgId", "goodbye");
		int r = message_port_send_message(peer_last_sender, "reply-port", b);
		if (r != MESSAGE_PORT_ERROR_NONE)
			dlog_print(DLOG_ERROR, TAG, "app-peer goodbye failed: %d", r);
		bundle_free(b);
		free(peer_last_sender);
		peer_last_sender = NULL;
	}
	dlog_print(DLOG_INFO, TAG, "app-peer terminated pid=%d", (int)getpid());
}

static void _peer_app_control(app_control_h request, void *)
{
	char *op = NULL, *k = NULL, *caller = NULL, *exit_flag = NULL;
	app_control_get_operation(request, &op);
	app_control_get_extra_data(request, "k", &k);
	app_control_get_caller(request, &caller);
	app_control_get_extra_data(request, "exit", &exit_flag);
	dlog_print(DLOG_INFO, TAG, "app-peer launch pid=%d op=%s k=%s caller=%s", (int)getpid(), op ? op : "(none)",
		   k ? k : "(none)", caller ? caller : "(none)");

	bool reply_requested = false;
	app_control_is_reply_requested(request, &reply_requested);
	if (reply_requested) {
		app_control_h reply;
		app_control_create(&reply);
		char answer[256];
		snprintf(answer, sizeof(answer), "pong:%s", k ? k : "");
		app_control_add_extra_data(reply, "answer", answer);
		app_control_reply_to_launch_request(reply, request, APP_CONTROL_RESULT_SUCCEEDED);
		app_control_destroy(reply);
	}
	if (exit_flag && strcmp(exit_flag, "1") == 0)
		service_app_exit();
	free(op);
	free(k);
	free(caller);
	free(exit_flag);
}

int main(int argc, char **argv)
{
	service_app_lifecycle_callback_s cb = {_peer_create, _peer_terminate, _peer_app_control};
	return service_app_main(argc, argv, &cb, NULL);
}
