/* The service's steady state, measured from outside while a client of its
 * package runs list/play/pause cycles against the demo backend:
 * - private memory: Private_Dirty of the service's smaps_rollup after the
 *   last cycle against after the tenth ("ratio" at most 1.10 is flat);
 * - wake-ups of the whole service process while logged in and paused,
 *   against the bare Ecore program's over the same seconds (counted as at
 *   least one a second).
 * Run through the run command's set-up, as its session:
 *
 *   TN_DEMO_WATCH=0 TN_DEMO_HOSTCTL=build-rel/platform/hostctl \
 *   TN_DEMO_SESSION=build-rel/bench/tn-bench-steady \
 *   TN_HOST_ROOT=$(mktemp -d) scripts/demo.sh -b build-rel
 *
 * TN_BENCH_CYCLES sets the number of cycles (500). Prints one line per
 * figure; exit code 0 when every cycle completed. Main loop only. */
#include <Ecore.h>
#include <service_app.h>
#include <tnhost.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client.h>
#include <tqc-client-wire.h>

#include <json-glib/json-glib.h>

#include <stdio.h>
#include <stdlib.h>

#include "bench_proc.h"

// Limit for one step, not for the run: _steady_next restarts it each time, so 500 cycles may take
// far longer.
#define STEADY_STEP_TIMEOUT_S 30.0
#define STEADY_BASE_CYCLE 10
#define STEADY_IDLE_SETTLE_S 3.0
#define STEADY_IDLE_SECONDS 10.0

// Login leads to list, then play and pause, then list again for the next cycle. In STEADY_DONE
// neither the event callback nor the list callback acts, so late answers are harmless.
typedef enum { STEADY_LOGIN, STEADY_LIST, STEADY_PLAY, STEADY_PAUSE, STEADY_DONE } steady_step_e;

static const char *steady_user, *steady_password;
static steady_step_e steady_step = STEADY_LOGIN;
static int steady_cycle, steady_cycles = 500;
static long steady_base_kib;
static bool steady_login_sent;
// Owned here: each list reply frees the old string and stores a new one, and termination frees the
// last.
static char *steady_uri;
// Each handle is NULL unless its timer is pending; _steady_finish relies on this to decide what to
// delete.
static Ecore_Timer *steady_timeout, *steady_idle_timer;
// Starts as failure, so leaving the main loop before the idle figures are printed gives exit code
// 1.
static int steady_result = 1;

static pid_t _steady_service_pid(void)
{
	return tnhost_app_pid(TQC_SERVICE_APP_ID);
}

static void _steady_finish(int result)
{
	steady_result = result;
	steady_step = STEADY_DONE;
	if (steady_timeout)
		ecore_timer_del(steady_timeout);
	steady_timeout = NULL;
	if (steady_idle_timer)
		ecore_timer_del(steady_idle_timer);
	steady_idle_timer = NULL;
	service_app_exit();
}

static Eina_Bool _steady_timeout_cb(void *)
{
	// Returning ECORE_CALLBACK_CANCEL already deletes this timer; clearing the handle first keeps
	// _steady_finish from deleting it too.
	steady_timeout = NULL;
	printf("cycle %d: step %d timed out\n", steady_cycle, steady_step);
	_steady_finish(1);
	return ECORE_CALLBACK_CANCEL;
}

static void _steady_next(steady_step_e step)
{
	// Set before the request goes out, because the callbacks judge an answer by the current step.
	steady_step = step;
	if (steady_timeout)
		ecore_timer_del(steady_timeout);
	steady_timeout = ecore_timer_add(STEADY_STEP_TIMEOUT_S, _steady_timeout_cb, NULL);
	if (step == STEADY_LIST)
		tn_svc_client_get_list(11, NULL, 0, 20);
	else if (step == STEADY_PLAY)
		tn_client_local_play_request(steady_uri, 0, 0, NULL, steady_uri, NULL);
	else if (step == STEADY_PAUSE)
		tqc_client_request_playback_pause();
}

/* Logged in and paused: the wake-ups of a service with nothing to do. */
static Eina_Bool _steady_idle_cb(void *)
{
	steady_idle_timer = NULL;
	pid_t bare = tnbench::start_bare(TN_BENCH_BARE);
	double service_per_s = 0, bare_per_s = 0;
	tnbench::wakeups_per_s(_steady_service_pid(), bare, STEADY_IDLE_SECONDS, &service_per_s, &bare_per_s);
	tnbench::stop(bare);
	printf("idle wake-ups, logged in and paused: service %.1f/s, bare %.1f/s, ratio %.2f\n", service_per_s,
	       bare_per_s, tnbench::wakeup_ratio(service_per_s, bare_per_s));
	// Success means the cycles completed; neither ratio affects the exit code.
	_steady_finish(0);
	return ECORE_CALLBACK_CANCEL;
}

static void _steady_cycle_done(void)
{
	// Counted before the comparisons, so the base is read after the tenth pause. With 500 cycles,
	// numbers 1 to 499 go back to the list and number 500 prints.
	steady_cycle++;
	long kib = tnbench::private_dirty_kib(_steady_service_pid());
	if (steady_cycle == STEADY_BASE_CYCLE)
		steady_base_kib = kib;
	if (steady_cycle < steady_cycles) {
		_steady_next(STEADY_LIST);
		return;
	}
	// A base of 20000 KiB and a last reading of 21000 KiB print 1.050; a base of 0 prints 0.000
	// instead of dividing by zero.
	printf("private dirty memory: %ld KiB after %d cycles, %ld KiB after %d, ratio %.3f\n", steady_base_kib,
	       STEADY_BASE_CYCLE, kib, steady_cycles, steady_base_kib ? (double)kib / steady_base_kib : 0.0);
	fflush(stdout);
	// The last pause's timer is still running here and could otherwise end the idle phase as a
	// failure.
	if (steady_timeout)
		ecore_timer_del(steady_timeout);
	steady_timeout = NULL;
	steady_step = STEADY_DONE;
	steady_idle_timer = ecore_timer_add(STEADY_IDLE_SETTLE_S, _steady_idle_cb, NULL);
}

static void _steady_event(int event, void *, void *)
{
	int playing = 0;
	if (steady_step == STEADY_LOGIN) {
		// The state is asked for rather than taken from the event, so _steady_create can call this
		// directly.
		int state = tn_client_get_svc_state();
		if (state == TN_SVC_STATE_AVAILABLE) {
			_steady_next(STEADY_LIST);
		} else if (state == TN_SVC_STATE_LOGIN_REQUIRED && !steady_login_sent) {
			// Limits the run to one login request. It also lets a later failure event reach the
			// branch below while the state still says login is required.
			steady_login_sent = true;
			tn_client_request_login(steady_user, steady_password);
		} else if (event == TQC_EVENT_LOGIN_FAILED) {
			printf("login refused\n");
			_steady_finish(1);
		}
	} else if (event == TQC_EVENT_PLAYING_STATUS_CHANGED && tqc_client_get_playing_status(&playing) == 0) {
		// The status must match the step: a repeated "playing" during the pause step does not
		// advance the cycle.
		if (steady_step == STEADY_PLAY && playing)
			_steady_next(STEADY_PAUSE);
		else if (steady_step == STEADY_PAUSE && !playing)
			_steady_cycle_done();
	}
}

/* The page's first playable item. */
static char *_steady_first_playable(const char *path)
{
	JsonParser *parser = json_parser_new();
	char *uri = NULL;
	if (json_parser_load_from_file(parser, path, NULL)) {
		JsonNode *root = json_parser_get_root(parser);
		JsonObject *o = root && JSON_NODE_HOLDS_OBJECT(root) ? json_node_get_object(root) : NULL;
		JsonArray *items = o && json_object_has_member(o, "items") ? json_object_get_array_member(o, "items") : NULL;
		for (guint i = 0; items && !uri && i < json_array_get_length(items); i++) {
			JsonNode *node = json_array_get_element(items, i);
			JsonObject *item = JSON_NODE_HOLDS_OBJECT(node) ? json_node_get_object(node) : NULL;
			if (item && json_object_get_boolean_member_with_default(item, "playable", FALSE))
				uri = g_strdup(json_object_get_string_member_with_default(item, "uri", ""));
		}
	}
	g_object_unref(parser);
	// The string is a copy, since the parser's tree is gone by now. An empty uri becomes NULL,
	// leaving the caller one failure value to test.
	return uri && *uri ? uri : (g_free(uri), nullptr);
}

static void _steady_list_reply(int, const char *, const char *path, int, int, void *)
{
	// A reply outside the list step must not replace the uri in use.
	if (steady_step != STEADY_LIST)
		return;
	g_free(steady_uri);
	steady_uri = path ? _steady_first_playable(path) : NULL;
	if (!steady_uri) {
		printf("cycle %d: the home page has nothing to play\n", steady_cycle);
		_steady_finish(1);
		return;
	}
	_steady_next(STEADY_PLAY);
}

static bool _steady_create(void *)
{
	setvbuf(stdout, NULL, _IOLBF, 0);
	const char *n = getenv("TN_BENCH_CYCLES");
	// Must exceed the base cycle, or no base would precede the last reading: "11" is accepted,
	// while "10" or "abc" leaves 500.
	if (n && atoi(n) > STEADY_BASE_CYCLE)
		steady_cycles = atoi(n);
	tqc_client_set_playback_event_callback(_steady_event, NULL);
	tn_svc_client_list_response_callback_add(_steady_list_reply, NULL);
	tqc_client_init();
	tn_svc_client_set_event_subscription(true);
	// Login is not entered through _steady_next, so its timer is started here.
	steady_timeout = ecore_timer_add(STEADY_STEP_TIMEOUT_S, _steady_timeout_cb, NULL);
	// The service may already be available, in which case the cycles start without waiting for an
	// event.
	_steady_event(0, NULL, NULL);
	return true;
}

static void _steady_terminate(void *)
{
	tn_svc_client_set_event_subscription(false);
	tqc_client_deinit();
	g_free(steady_uri);
	steady_uri = NULL;
}

static void _steady_app_control(app_control_h, void *)
{
}

int main(int argc, char **argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: %s USER PASSWORD\n", argv[0]);
		return 2;
	}
	steady_user = argv[1];
	steady_password = argv[2];
	service_app_lifecycle_callback_s cb = {_steady_create, _steady_terminate, _steady_app_control};
	// Only the program name is passed on; the user and password stay out of the framework's
	// arguments.
	char *args[] = {argv[0], NULL};
	service_app_main(1, args, &cb, NULL);
	return steady_result;
}
