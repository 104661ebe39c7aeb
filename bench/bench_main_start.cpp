/* Cold start of the main program to its first settled frame with the
 * service already running and logged in, against the bare Elementary
 * program opening the same 360x360 window. The main program's first
 * settled frame comes once the service's state has taken it past the
 * loading screen (whose spinner never rests). Both run on the buffer
 * engine; prints the medians and their ratios (goal: the screen complete,
 * the home page as it stays, at most 1.3x).
 * Run through the run command's set-up, as its session, without the
 * run command's own main program:
 *
 *   TN_DEMO_WATCH=0 TN_DEMO_HOSTCTL=build-rel/platform/hostctl \
 *   TN_DEMO_SESSION=build-rel/bench/tn-bench-main-start \
 *   TN_HOST_ROOT=$(mktemp -d) scripts/demo.sh -b build-rel
 *
 * Exit code 0 when every start settled. Main loop only. */
#include <Ecore.h>
#include <service_app.h>
#include <tnhost.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client.h>

#include <stdio.h>
#include <stdlib.h>

#include "bench_start.h"

#define RUNS 15
#define LOGIN_TIMEOUT_S 60.0

static const char *const main_app = "com.tunelox.w-tunelox";
static const char *main_user, *main_password;
static bool main_login_sent, main_measured;
static Ecore_Timer *main_timeout;
static int main_result = 1;

static void _main_measure(void)
{
	main_measured = true;
	ecore_timer_del(main_timeout);
	main_timeout = NULL;
	/* The main program starts as itself; the service keeps running. */
	setenv("TN_APP_ID", main_app, 1);
	setenv("ELM_ENGINE", "buffer", 1);
	bool all = tnbench::cold_starts("MainProgramColdStart", TN_BENCH_BARE_ELM, RUNS,
					[] { return tnbench::ui_once(TN_BENCH_MAIN, main_app, 30.0); });
	printf("  goal: the screen complete at most 1.3x the bare window's\n");
	main_result = all ? 0 : 1;
	service_app_exit();
}

static void _main_event(int event, void *, void *)
{
	if (main_measured)
		return;
	int state = tn_client_get_svc_state();
	if (state == TN_SVC_STATE_AVAILABLE) {
		_main_measure();
	} else if (state == TN_SVC_STATE_LOGIN_REQUIRED && !main_login_sent) {
		main_login_sent = true;
		tn_client_request_login(main_user, main_password);
	} else if (event == TQC_EVENT_LOGIN_FAILED) {
		printf("login refused\n");
		service_app_exit();
	}
}

static Eina_Bool _main_timeout_cb(void *)
{
	main_timeout = NULL;
	printf("the service did not become available\n");
	service_app_exit();
	return ECORE_CALLBACK_CANCEL;
}

static bool _main_create(void *)
{
	setvbuf(stdout, NULL, _IOLBF, 0);
	tqc_client_set_playback_event_callback(_main_event, NULL);
	tqc_client_init();
	tn_svc_client_set_event_subscription(true);
	main_timeout = ecore_timer_add(LOGIN_TIMEOUT_S, _main_timeout_cb, NULL);
	_main_event(0, NULL, NULL);
	return true;
}

static void _main_terminate(void *)
{
	if (main_timeout)
		ecore_timer_del(main_timeout);
	main_timeout = NULL;
	tn_svc_client_set_event_subscription(false);
	tqc_client_deinit();
}

static void _main_app_control(app_control_h, void *)
{
}

int main(int argc, char **argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: %s USER PASSWORD\n", argv[0]);
		return 2;
	}
	main_user = argv[1];
	main_password = argv[2];
	service_app_lifecycle_callback_s cb = {_main_create, _main_terminate, _main_app_control};
	char *args[] = {argv[0], NULL};
	service_app_main(1, args, &cb, NULL);
	return main_result;
}
