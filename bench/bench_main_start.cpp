/* Cold start of the main program to its first settled frame with the
 * service already running and logged in, against the bare Elementary
 * program opening the same 360x360 window. The main program's first
 * settled frame comes once the service's state has taken it past the
 * loading screen (whose spinner never rests). Both run on the buffer
 * engine; prints the medians and their ratios (goal: the screen complete,
 * the home page as it stays, at most 1.8x), the medians of its required
 * steps to the home page (each from its own log line, ms from the exec)
 * and, from one start of each under valgrind, the instructions to the
 * first frame and the screen complete.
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
#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench_start.h"

#define RUNS 15
#define LOGIN_TIMEOUT_S 60.0

static const char *const main_app = "com.tunelox.w-tunelox";
static const char *main_user, *main_password;
static bool main_login_sent, main_measured;
static Ecore_Timer *main_timeout;
static int main_result = 1;

/* The required steps of the main program's way to its home page, each
 * read from the first log line of the program's that carries its text. */
static const struct {
	const char *step, *text;
} main_steps[] = {
	/* the window and its base layout (the rotary's base object) */
	{"window", "base obj (elm_layout::app_main_layout)"},
	/* the create step's end: the main layout with the now-playing view,
	 * the mini player and the loading screen */
	{"main layout", "APP_CREATE_END"},
	{"service events", "tqc-client-event.cpp: _tqc_client_handle_server_event"},
	{"page request", "tunelox-list-req"},
	/* the service's answer after it revalidated the page with the backend */
	{"revalidation answer", "__svcClientListResponseCb"},
	{"page built", "Homelist loding done"},
};
#define MAIN_STEPS (sizeof(main_steps) / sizeof(main_steps[0]))

/* Each start's steps, in ms from its exec; -1 for a step not logged. */
static std::vector<std::vector<double>> main_step_ms;

/* Seconds of the epoch of a log line's "YYYY-MM-DDTHH:MM:SS.mmm" (local
 * time, ms resolution); -1 when it has none. */
static double _main_log_time(const std::string &line)
{
	struct tm tm = {};
	int ms = 0;
	if (sscanf(line.c_str(), "%d-%d-%dT%d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
		   &tm.tm_sec, &ms) != 7)
		return -1;
	tm.tm_year -= 1900;
	tm.tm_mon -= 1;
	tm.tm_isdst = -1;
	return (double)mktime(&tm) + ms / 1000.0;
}

/* One start of the main program; its steps are read from the log lines
 * its process wrote, against the wall clock at its exec. */
static tnbench::Start _main_start_once(void)
{
	std::string log = std::string(getenv("TN_HOST_ROOT")) + "/log/dlog.log";
	struct stat st;
	off_t offset = stat(log.c_str(), &st) == 0 ? st.st_size : 0;
	struct timeval tv;
	gettimeofday(&tv, NULL);
	pid_t pid = 0;
	tnbench::Start s = tnbench::ui_once(tnbench::Argv{TN_BENCH_MAIN}, main_app, 30.0, false, &pid);
	double exec_at = tv.tv_sec + tv.tv_usec / 1e6;
	std::vector<double> ms(MAIN_STEPS, -1);
	std::ifstream in(log);
	in.seekg(offset);
	std::string mark = " " + std::to_string(pid) + " ";
	for (std::string line; std::getline(in, line);) {
		if (line.find(mark) == std::string::npos)
			continue;
		for (size_t i = 0; i < MAIN_STEPS; i++)
			if (ms[i] < 0 && line.find(main_steps[i].text) != std::string::npos)
				ms[i] = (_main_log_time(line) - exec_at) * 1000;
	}
	main_step_ms.push_back(ms);
	return s;
}

/* The median of each step over the counted starts (the first is not), with
 * the frames' medians of the same starts: one line. */
static void _main_print_steps(const std::vector<tnbench::Start> &starts)
{
	printf("MainProgramSteps (median of %zu, ms from the exec; log lines have ms resolution):",
	       main_step_ms.size() - 1);
	for (size_t i = 0; i < MAIN_STEPS; i++) {
		std::vector<double> v;
		for (size_t k = 1; k < main_step_ms.size(); k++)
			if (main_step_ms[k][i] >= 0)
				v.push_back(main_step_ms[k][i]);
		if (v.empty())
			printf("%s %s not logged", i ? ";" : "", main_steps[i].step);
		else
			printf("%s %s %.0f", i ? ";" : "", main_steps[i].step, tnbench::median(v));
	}
	const struct {
		const char *what;
		double tnbench::Start::*f;
	} frames[] = {{"first frame", &tnbench::Start::first},
		      {"screen complete", &tnbench::Start::last},
		      {"settled", &tnbench::Start::settled}};
	for (const auto &f : frames) {
		std::vector<double> v;
		for (const tnbench::Start &s : starts)
			v.push_back(s.*f.f * 1000);
		printf("; %s %.1f", f.what, tnbench::median(v));
	}
	printf("\n");
}

static void _main_measure(void)
{
	main_measured = true;
	ecore_timer_del(main_timeout);
	main_timeout = NULL;
	/* The main program starts as itself; the service keeps running. */
	setenv("TN_APP_ID", main_app, 1);
	setenv("ELM_ENGINE", "buffer", 1);
	std::vector<tnbench::Start> starts;
	bool all = tnbench::cold_starts("MainProgramColdStart", TN_BENCH_BARE_ELM, RUNS, [&] {
		tnbench::Start s = _main_start_once();
		starts.push_back(s);
		return s;
	});
	starts.erase(starts.begin());
	_main_print_steps(starts);
	printf("  goal: the screen complete at most 1.8x the bare window's, the settled answer at most 60 ms after it\n");
	tnbench::ui_instructions("MainProgramColdStart", TN_BENCH_BARE_ELM, TN_BENCH_MAIN, main_app, true);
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
