/* The platform's Bluetooth application (com.norvale.bluetooth) as the host
 * has it: no screen and no pairing. Each launch request is logged
 * ("bluetooth app launch launch-type=<extra> caller=<caller>"; the sender
 * already recorded it in run/launches.jsonl) and, when the caller asked for
 * a reply, answered with the result state/bt.ini app.result names (default
 * 0, succeeded, read at each launch), as if the wearer had chosen a
 * headset or given up. Like the device's settings application it stays in
 * the background afterwards (a reply is taken only from a running target),
 * until it is terminated. */
#include <app_control.h>
#include <dlog.h>
#include <service_app.h>
#include <tnhost.h>

#include <stdlib.h>

#define TAG "TNHOST_BT_APP"

static int _bt_app_result(void)
{
	char *text = tnhost_state_get("bt", NULL, "app.result");
	if (!text)
		return APP_CONTROL_RESULT_SUCCEEDED;
	char *end = NULL;
	long v = strtol(text, &end, 10);
	int result = APP_CONTROL_RESULT_SUCCEEDED;
	if (end == text || *end != '\0')
		dlog_print(DLOG_ERROR, TAG, "bt.ini app.result is no number: answering 0");
	else
		result = (int)v;
	free(text);
	return result;
}

static bool _bt_app_create(void *)
{
	return true;
}

static void _bt_app_terminate(void *) {}

static void _bt_app_control(app_control_h request, void *)
{
	char *type = NULL, *caller = NULL;
	app_control_get_extra_data(request, "launch-type", &type);
	app_control_get_caller(request, &caller);
	dlog_print(DLOG_INFO, TAG, "bluetooth app launch launch-type=%s caller=%s", type ? type : "(none)",
		   caller ? caller : "(none)");
	free(type);
	free(caller);

	bool reply_requested = false;
	app_control_is_reply_requested(request, &reply_requested);
	if (reply_requested) {
		int result = _bt_app_result();
		app_control_h reply = NULL;
		app_control_create(&reply);
		int r = app_control_reply_to_launch_request(reply, request, (app_control_result_e)result);
		dlog_print(DLOG_INFO, TAG, "bluetooth app replied result=%d (%d)", result, r);
		app_control_destroy(reply);
	}
}

int main(int argc, char **argv)
{
	service_app_lifecycle_callback_s cb = {};
	cb.create = _bt_app_create;
	cb.terminate = _bt_app_terminate;
	cb.app_control = _bt_app_control;
	return service_app_main(argc, argv, &cb, NULL);
}
