/* The volume program on the buffer engine, in a host root of its own:
 * - cold start to its first settled frame (its control socket answers
 *   "idle"), against the bare Elementary window (goal: at most 1.3x);
 * - a bezel turn to the ring's settled redraw (the "rotary" request, then
 *   "idle"), against a bare Elementary progress bar set from the same
 *   turn in the same run (goal: at most 1.5x). The ring eases to its
 *   angle over several frames by design; the bar is set in one.
 * Medians; run from a build without sanitizers on an unloaded machine. */
#include "bench_start.h"

#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#define RUNS 15
#define TURNS 40

namespace {

const char *const kApp = "com.tunelox.w-tunelox.volume";
const char *const kPackage = "com.tunelox.w-tunelox";

void copy_dir(const std::string &from, const std::string &to)
{
	tnhost_mkdirs(to.c_str(), 0755);
	std::string src = from + "/.";
	const gchar *cp[] = {"cp", "-R", src.c_str(), to.c_str(), NULL};
	g_spawn_sync(NULL, const_cast<gchar **>(cp), NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL, NULL);
}

std::string ui_request(const char *verb, const char *dir = nullptr, int ms = 0)
{
	return _tnhost_msgpack_build([&](msgpack_packer *pk) {
		msgpack_pack_map(pk, dir ? 3 : 1);
		msgpack_pack_str_with_body(pk, "ui", 2);
		msgpack_pack_str_with_body(pk, verb, strlen(verb));
		if (dir) {
			msgpack_pack_str_with_body(pk, "dir", 3);
			msgpack_pack_str_with_body(pk, dir, strlen(dir));
			msgpack_pack_str_with_body(pk, "time_ms", 7);
			msgpack_pack_int(pk, ms);
		}
	});
}

bool call_ok(const std::string &ctl, const std::string &request)
{
	std::string reply;
	return tnhost_ctl_call(ctl.c_str(), request, &reply, 20000) == 0 &&
	       reply.find("\xa2ok\xc3") != std::string::npos;
}

/* Bezel turns in the running volume program, each to its settled frame. */
std::vector<double> volume_turns(int n)
{
	std::vector<double> t;
	std::string ctl = tnhost_app_ctl_path(kApp);
	std::string idle = ui_request("idle");
	for (int i = 0; i < n; i++) {
		/* One step up or down, 1 s of bezel time apart. */
		std::string turn = ui_request("rotary", i % 2 ? "ccw" : "cw", (i + 1) * 1000);
		double t0 = tnbench::now_s();
		if (!call_ok(ctl, turn) || !call_ok(ctl, idle))
			return {};
		t.push_back(tnbench::now_s() - t0);
	}
	return t;
}

/* The same turns in the bare progress bar program. */
std::vector<double> bare_turns(int n)
{
	int in[2];
	if (pipe(in) < 0)
		return {};
	int out = -1;
	pid_t pid = -1;
	{
		int p[2];
		if (pipe(p) < 0)
			return {};
		pid = fork();
		if (pid == 0) {
			dup2(in[0], STDIN_FILENO);
			dup2(p[1], STDOUT_FILENO);
			close(in[0]);
			close(in[1]);
			close(p[0]);
			close(p[1]);
			execl(TN_BENCH_BARE_PROGRESS, TN_BENCH_BARE_PROGRESS, (char *)NULL);
			_exit(127);
		}
		close(p[1]);
		close(in[0]);
		out = p[0];
	}
	std::vector<double> t;
	char c;
	if (read(out, &c, 1) == 1) {
		for (int i = 0; i < n; i++) {
			double t0 = tnbench::now_s();
			if (write(in[1], "T", 1) != 1 || read(out, &c, 1) != 1)
				break;
			t.push_back(tnbench::now_s() - t0);
		}
	}
	close(in[1]);
	kill(pid, SIGKILL);
	waitpid(pid, NULL, 0);
	close(out);
	return t;
}

} // namespace

int main(void)
{
	char tmpl[] = "/tmp/tn-bench-volume-XXXXXX";
	char *root = mkdtemp(tmpl);
	if (!root)
		return 1;
	setenv("TN_HOST_ROOT", root, 1);
	setenv("TN_APP_ID", kApp, 1);
	setenv("ELM_ENGINE", "buffer", 1);
	setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
	std::string pkg = std::string(root) + "/pkg/" + kPackage;
	copy_dir(std::string(TN_PKG_RES_STAGE) + "/" + kPackage, pkg + "/res");
	copy_dir(std::string(TN_PKG_SHARED_RES_STAGE) + "/" + kPackage, pkg + "/shared/res");
	tnhost_registry_add(kApp, TN_BENCH_VOLUME, "ui", kPackage, "1.0.0");
	/* A watch that plays by itself: the media volume, range 0..15. */
	tnhost_mkdirs((pkg + "/pref").c_str(), 0755);
	g_file_set_contents((pkg + "/pref/mode").c_str(), "i\n256", -1, NULL);
	tnhost_state_set("sound", NULL, "max.media", "15");
	tnhost_state_set("sound", NULL, "volume.media", "7");

	std::vector<double> bare, volume;
	tnbench::bare_elm_once(TN_BENCH_BARE_ELM);
	tnbench::ui_once(TN_BENCH_VOLUME, kApp);
	for (int i = 0; i < RUNS; i++) {
		bare.push_back(tnbench::bare_elm_once(TN_BENCH_BARE_ELM));
		volume.push_back(tnbench::ui_once(TN_BENCH_VOLUME, kApp));
	}
	double b = tnbench::median(bare), v = tnbench::median(volume);
	printf("VolumeColdStartToSettledFrame: volume program %.1f ms, bare Elementary window %.1f ms, ratio %.2fx "
	       "(median of %d, goal at most 1.3x)\n",
	       v * 1000, b * 1000, b > 0 ? v / b : 0.0, RUNS);

	/* The bezel: the program kept running between turns. */
	int fd = -1;
	pid_t pid = tnbench::spawn_piped(TN_BENCH_VOLUME, &fd);
	std::string ctl = tnhost_app_ctl_path(kApp);
	double t0 = tnbench::now_s();
	while (!call_ok(ctl, ui_request("idle")) && tnbench::now_s() - t0 < 20)
		usleep(1000);
	std::vector<double> ring = volume_turns(TURNS);
	std::vector<double> plain = bare_turns(TURNS);
	tnhost_app_send_event(kApp, "terminate");
	waitpid(pid, NULL, 0);
	close(fd);
	double r = tnbench::median(ring), p = tnbench::median(plain);
	printf("VolumeBezelTurnToSettledRing: ring %.1f ms, bare progress bar %.1f ms, ratio %.2fx "
	       "(median of %zu and %zu turns, goal at most 1.5x)\n",
	       r * 1000, p * 1000, p > 0 ? r / p : 0.0, ring.size(), plain.size());

	const gchar *rm[] = {"rm", "-rf", root, NULL};
	g_spawn_sync(NULL, const_cast<gchar **>(rm), NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL, NULL);
	return 0;
}
