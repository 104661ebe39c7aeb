/* Cold start of a UI program on the host layer to its first settled frame
 * (its control socket answers "idle"), against a bare Elementary program
 * opening the same 360x360 window and signalling its first settled frame.
 * Both run on the buffer engine; prints the medians and their ratio.
 *
 * Then the main program's CPU time (user and system) over 5 s of its
 * loading spinner (no service yet) and over 5 s of a settled screen (the
 * service started and past the loading screen), against the bare
 * Elementary window turning the same spinner frames and then resting;
 * goal at most 1.3x each. */
#include "bench_proc.h"
#include "bench_start.h"

#include <wire.h>

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#define RUNS 15
#define CPU_SPAN_S 5.0

namespace {

const char *const kMainApp = "com.tunelox.w-tunelox";
const char *const kServiceApp = "com.tunelox.w-tunelox.server";

/* CPU seconds a process has used so far: utime and stime of its stat. */
double cpu_s(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
	std::string stat;
	std::getline(in, stat);
	size_t paren = stat.rfind(')');
	if (paren == std::string::npos)
		return 0;
	/* after ")": state is field 3; utime and stime are fields 14 and 15 */
	std::vector<std::string> f;
	gchar **parts = g_strsplit(stat.c_str() + paren + 2, " ", 0);
	for (gchar **p = parts; p && *p; p++)
		f.push_back(*p);
	g_strfreev(parts);
	if (f.size() < 13)
		return 0;
	return (atof(f[11].c_str()) + atof(f[12].c_str())) / (double)sysconf(_SC_CLK_TCK);
}

/* CPU seconds of a and b over the same span. */
void cpu_over(pid_t a, pid_t b, double span, double *a_s, double *b_s)
{
	double a0 = cpu_s(a), b0 = cpu_s(b);
	usleep((useconds_t)(span * 1e6));
	*a_s = cpu_s(a) - a0;
	*b_s = cpu_s(b) - b0;
}

/* Starts exec as app_id with its output dropped; an argument when given. */
pid_t start(const std::string &exec, const char *app_id, const char *arg = NULL)
{
	pid_t pid = fork();
	if (pid == 0) {
		if (app_id)
			setenv("TN_APP_ID", app_id, 1);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, STDOUT_FILENO);
		dup2(null, STDERR_FILENO);
		execl(exec.c_str(), exec.c_str(), arg, (char *)NULL);
		_exit(127);
	}
	return pid;
}

void run(const char *const *argv)
{
	g_spawn_sync(NULL, const_cast<gchar **>(argv), NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL, NULL);
}

/* The main program's spinner and settled screen against the bare window. */
void main_cpu(const char *root)
{
	const char *install[] = {TN_BENCH_HOSTCTL, "install", TN_BENCH_MANIFEST, NULL};
	run(install);
	std::string res = std::string(root) + "/pkg/" + kMainApp + "/res";
	std::string shared = std::string(root) + "/pkg/" + kMainApp + "/shared/res";
	tnhost_mkdirs(res.c_str(), 0755);
	tnhost_mkdirs(shared.c_str(), 0755);
	std::string src = std::string(TN_PKG_RES_STAGE) + "/" + kMainApp + "/.";
	std::string shared_src = std::string(TN_PKG_SHARED_RES_STAGE) + "/" + kMainApp + "/.";
	const char *cp[] = {"cp", "-R", src.c_str(), res.c_str(), NULL};
	const char *cp_shared[] = {"cp", "-R", shared_src.c_str(), shared.c_str(), NULL};
	run(cp);
	run(cp_shared);
	/* The service's launches do nothing until the benchmark starts it. */
	tnhost_app_info_s service;
	if (tnhost_registry_lookup(kServiceApp, &service) != 0) {
		fprintf(stderr, "the service is not in %s\n", TN_BENCH_MANIFEST);
		return;
	}
	std::string service_exec = service.exec;
	tnhost_registry_add(kServiceApp, "/bin/true", service.type, service.package, service.version);
	tnhost_app_info_clear(&service);

	pid_t app = start(TN_BENCH_MAIN, kMainApp);
	std::string theme = res + "/edje/tunelox.edj";
	pid_t bare = start(TN_BENCH_BARE_ELM, NULL, theme.c_str());
	/* Both up and turning: the main program's control socket answers, and
	 * a second for the start-up's own work to end. */
	std::string ctl = tnhost_app_ctl_path(kMainApp);
	double t0 = tnbench::now_s();
	while (tnhost_wire_probe(ctl.c_str()) != 0 && tnbench::now_s() - t0 < 20)
		usleep(10000);
	usleep(1000000);
	double app_spin = 0, bare_spin = 0;
	cpu_over(app, bare, CPU_SPAN_S, &app_spin, &bare_spin);

	/* The service comes; the main program leaves its loading screen and
	 * settles, and the bare window's spinner stops. */
	pid_t svc = start(service_exec, kServiceApp);
	kill(bare, SIGUSR1);
	std::string idle = _tnhost_msgpack_build([](msgpack_packer *pk) {
		msgpack_pack_map(pk, 1);
		msgpack_pack_str_with_body(pk, "ui", 2);
		msgpack_pack_str_with_body(pk, "idle", 4);
	});
	std::string reply;
	bool settled = false;
	for (int i = 0; i < 6 && !settled; i++)
		settled = tnhost_ctl_call(ctl.c_str(), idle, &reply, 20000) == 0 &&
			  reply.find("\xa2ok\xc3") != std::string::npos;
	double app_still = 0, bare_still = 0;
	if (settled)
		cpu_over(app, bare, CPU_SPAN_S, &app_still, &bare_still);
	printf("MainProgramSpinnerCpu: main program %.0f ms, bare Elementary spinner %.0f ms over %.0f s, "
	       "ratio %.2fx (goal at most 1.3x)\n",
	       app_spin * 1000, bare_spin * 1000, CPU_SPAN_S, bare_spin > 0 ? app_spin / bare_spin : 0.0);
	if (settled)
		printf("MainProgramSettledCpu: main program %.0f ms, bare Elementary window %.0f ms over %.0f s, "
		       "ratio %.2fx (goal at most 1.3x; each counted as at least 10 ms)\n",
		       app_still * 1000, bare_still * 1000, CPU_SPAN_S,
		       (app_still > 0.01 ? app_still : 0.01) / (bare_still > 0.01 ? bare_still : 0.01));
	else
		printf("MainProgramSettledCpu: the main program did not settle once the service ran\n");
	tnhost_app_send_event(kMainApp, "terminate");
	waitpid(app, NULL, 0);
	tnbench::stop(svc);
	tnbench::stop(bare);
}

} // namespace

int main(void)
{
	char tmpl[] = "/tmp/tn-bench-ui-XXXXXX";
	char *root = mkdtemp(tmpl);
	if (!root)
		return 1;
	setenv("TN_HOST_ROOT", root, 1);
	setenv("TN_APP_ID", "tn.test.ui-peer", 1);
	setenv("ELM_ENGINE", "buffer", 1);
	setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
	std::string res = std::string(root) + "/pkg/tn.test.ui/res";
	tnhost_mkdirs(res.c_str(), 0755);
	std::string src = std::string(TN_PKG_RES_STAGE) + "/tn.test.ui/.";
	const gchar *cp[] = {"cp", "-R", src.c_str(), res.c_str(), NULL};
	g_spawn_sync(NULL, const_cast<gchar **>(cp), NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL, NULL);
	tnhost_registry_add("tn.test.ui-peer", TN_BENCH_UI_PEER, "ui", "tn.test.ui", "1.0.0");
	tnbench::cold_starts("UiColdStart", TN_BENCH_BARE_ELM, RUNS,
			     [] { return tnbench::ui_once(TN_BENCH_UI_PEER, "tn.test.ui-peer"); });
#if defined(TN_BENCH_MAIN)
	main_cpu(root);
#endif
	const gchar *rm[] = {"rm", "-rf", root, NULL};
	g_spawn_sync(NULL, const_cast<gchar **>(rm), NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL, NULL);
	return 0;
}
