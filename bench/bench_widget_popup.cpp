/* Cold starts of the watch-face widget and of the pop-up program on the
 * buffer engine, in a host root of their own, against the bare Elementary
 * window, with the service running; after each program's starts, one
 * start of it and one of the bare window under valgrind give the
 * instructions (goals: the widget's screen complete at most 1.3x, the
 * pop-up's first frame at most 1.2x):
 * - the widget program started as the home screen starts it, with its
 *   default instance, to that instance's settled face;
 * - the pop-up program launched by a program of the package with the
 *   headset offer's extras (a launch goes through the host's launcher, a
 *   second exec the bare window does not make), to its settled pop-up.
 * Medians; run from a build without sanitizers on an unloaded machine. */
#include "bench_proc.h"
#include "bench_start.h"

#include <app_control.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <string>

#define RUNS 15

namespace {

const char *const kWidget = "com.tunelox.w-tunelox.widget";
const char *const kPopup = "com.tunelox.w-tunelox.popup";
const char *const kService = "com.tunelox.w-tunelox.server";

/* The service runs, as on a watch where the widget is on the home screen
 * (the widget would launch it otherwise); its output is dropped. */
pid_t start_service(void)
{
	tnhost_app_info_s info;
	if (tnhost_registry_lookup(kService, &info) != 0)
		return -1;
	pid_t pid = fork();
	if (pid == 0) {
		setenv("TN_APP_ID", kService, 1);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, STDOUT_FILENO);
		dup2(null, STDERR_FILENO);
		execl(info.exec, info.exec, (char *)NULL);
		_exit(127);
	}
	tnhost_app_info_clear(&info);
	double t0 = tnbench::now_s();
	while (pid > 0 && !tnhost_app_is_running(kService) && tnbench::now_s() - t0 < 20)
		usleep(1000);
	return pid;
}

tnbench::Start widget_once(void)
{
	setenv("TN_APP_ID", kWidget, 1);
	return tnbench::ui_once(TN_BENCH_WIDGET, kWidget);
}

/* A launch of the pop-up to its settled screen; ended with SIGKILL when
 * kill_it, else with the terminate event. */
tnbench::Start popup_launch(double timeout_s, bool kill_it)
{
	/* The pop-up takes launches from the package's programs only. */
	setenv("TN_APP_ID", kWidget, 1);
	app_control_h a;
	app_control_create(&a);
	app_control_set_app_id(a, kPopup);
	app_control_add_extra_data(a, "playview", "bt-headset-connection-popup");
	double t0 = tnbench::now_s();
	int r = app_control_send_launch_request(a, NULL, NULL);
	app_control_destroy(a);
	if (r != APP_CONTROL_ERROR_NONE) {
		fprintf(stderr, "launching %s: %d\n", kPopup, r);
		return tnbench::Start();
	}
	tnbench::Start s = tnbench::ui_settled(kPopup, t0, timeout_s, [] { return false; });
	pid_t pid = tnhost_app_pid(kPopup);
	if (kill_it && pid > 0)
		kill(pid, SIGKILL);
	else
		tnhost_app_send_event(kPopup, "terminate");
	while (tnhost_app_is_running(kPopup) && tnbench::now_s() - t0 < 2 * timeout_s)
		usleep(1000);
	return s;
}

tnbench::Start popup_once(void)
{
	return popup_launch(20.0, false);
}

/* A launch of the pop-up under the command line prefix: its registry entry
 * runs a script that puts the prefix before its program, for that launch. */
bool popup_under(const tnbench::Argv &prefix, const std::string &root)
{
	tnhost_app_info_s info;
	if (tnhost_registry_lookup(kPopup, &info) != 0)
		return false;
	std::string script = root + "/popup-under.sh", line = "#!/bin/sh\nexec";
	for (const std::string &a : prefix)
		line += " '" + a + "'";
	line += std::string(" '") + info.exec + "' \"$@\"\n";
	FILE *f = fopen(script.c_str(), "w");
	bool ok = f && fputs(line.c_str(), f) >= 0;
	ok = f && fclose(f) == 0 && ok && chmod(script.c_str(), 0755) == 0 &&
	     tnhost_registry_add(kPopup, script.c_str(), info.type, info.package, info.version) == 0;
	ok = ok && popup_launch(tnbench::kCallgrindTimeoutS, true).settled > 0;
	tnhost_registry_add(kPopup, info.exec, info.type, info.package, info.version);
	tnhost_app_info_clear(&info);
	return ok;
}

} // namespace

int main(void)
{
	std::string root = tnbench::package_root(TN_BENCH_HOSTCTL, TN_BENCH_MANIFEST);
	if (root.empty())
		return 1;
	pid_t service = start_service();
	bool ok = tnbench::cold_starts("WidgetColdStart", TN_BENCH_BARE_ELM, RUNS, widget_once);
	setenv("TN_APP_ID", kWidget, 1);
	tnbench::ui_instructions("WidgetColdStart", TN_BENCH_BARE_ELM, TN_BENCH_WIDGET, kWidget, true);
	printf("  goal: the screen complete at most 1.3x the bare window's instructions\n");
	ok = tnbench::cold_starts("PopupColdStart", TN_BENCH_BARE_ELM, RUNS, popup_once) && ok;
	tnbench::start_instructions("PopupColdStart", TN_BENCH_BARE_ELM, false,
				    [&](const tnbench::Argv &prefix) { return popup_under(prefix, root); });
	printf("  goal: the first frame at most 1.2x the bare window's instructions\n");
	tnbench::stop(service);
	tnbench::remove_root(root);
	return ok ? 0 : 1;
}
