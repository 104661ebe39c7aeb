/* Cold starts of the watch-face widget and of the pop-up program on the
 * buffer engine, in a host root of their own, against the bare Elementary
 * window (goal: at most 1.3x each, to the screen complete), with the
 * service running:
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

tnbench::Start popup_once(void)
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
	tnbench::Start s = tnbench::ui_settled(kPopup, t0, 20.0, [] { return false; });
	tnhost_app_send_event(kPopup, "terminate");
	while (tnhost_app_is_running(kPopup) && tnbench::now_s() - t0 < 40)
		usleep(1000);
	return s;
}

} // namespace

int main(void)
{
	std::string root = tnbench::package_root(TN_BENCH_HOSTCTL, TN_BENCH_MANIFEST);
	if (root.empty())
		return 1;
	pid_t service = start_service();
	bool ok = tnbench::cold_starts("WidgetColdStart", TN_BENCH_BARE_ELM, RUNS, widget_once);
	ok = tnbench::cold_starts("PopupColdStart", TN_BENCH_BARE_ELM, RUNS, popup_once) && ok;
	printf("  goal: the screen complete at most 1.3x the bare window's\n");
	tnbench::stop(service);
	tnbench::remove_root(root);
	return ok ? 0 : 1;
}
