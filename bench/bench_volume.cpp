/* The volume program on the buffer engine, in a host root of its own:
 * - cold start against the bare Elementary window: to the first frame,
 *   which shows the ring, to the screen complete and to the settled
 *   answer; the ring fills up to the volume over several frames by design,
 *   so the last two wait for that animation. Then one start of each under
 *   valgrind: the instructions to the first frame (goal: at most 1.15x);
 * - a bezel turn to the ring's first redrawn frame (the first frame after
 *   the "rotary" input, from its settled answer; goal: at most 1.5x) and
 *   to its settled redraw, against a bare Elementary progress bar set from
 *   the same turn in the same run. The ring eases to its angle over
 *   several frames by design; the bar is set in one.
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

/* A turn: to its first redrawn frame and to its settled answer, s. */
struct Turn {
	double first, settled;
};

/* Bezel turns in the running volume program, each to its settled frame. */
std::vector<Turn> volume_turns(int n)
{
	std::vector<Turn> t;
	std::string ctl = tnhost_app_ctl_path(kApp);
	for (int i = 0; i < n; i++) {
		/* One step up or down, 1 s of bezel time apart. */
		std::string turn = ui_request("rotary", i % 2 ? "ccw" : "cw", (i + 1) * 1000);
		std::string reply;
		double t0 = tnbench::now_s();
		if (tnhost_ctl_call(ctl.c_str(), turn, &reply, 20000) != 0 ||
		    reply.find("\xa7settled\xc3") == std::string::npos)
			return {};
		double first = tnbench::reply_double(reply, "first_frame_at");
		t.push_back({first > 0 ? first - t0 : -1, tnbench::now_s() - t0});
	}
	return t;
}

/* The same turns in the bare progress bar program. */
std::vector<Turn> bare_turns(int n)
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
	std::vector<Turn> t;
	FILE *lines = fdopen(out, "r");
	char line[64];
	double first = 0;
	if (lines && fgets(line, sizeof(line), lines)) {
		for (int i = 0; i < n; i++) {
			double t0 = tnbench::now_s();
			if (write(in[1], "T", 1) != 1 || !fgets(line, sizeof(line), lines) ||
			    sscanf(line, "R %lf", &first) != 1)
				break;
			t.push_back({first - t0, tnbench::now_s() - t0});
		}
	}
	close(in[1]);
	kill(pid, SIGKILL);
	waitpid(pid, NULL, 0);
	if (lines)
		fclose(lines);
	else
		close(out);
	return t;
}

double median_of(const std::vector<Turn> &v, double Turn::*f)
{
	std::vector<double> x;
	for (const Turn &t : v)
		x.push_back(t.*f);
	return tnbench::median(x);
}

} // namespace

int main(void)
{
	std::string root = tnbench::package_root(TN_BENCH_HOSTCTL, TN_BENCH_MANIFEST);
	if (root.empty())
		return 1;
	setenv("TN_APP_ID", kApp, 1);
	std::string pkg = root + "/pkg/" + kPackage;
	/* A watch that plays by itself: the media volume, range 0..15. */
	tnhost_mkdirs((pkg + "/pref").c_str(), 0755);
	g_file_set_contents((pkg + "/pref/mode").c_str(), "i\n256", -1, NULL);
	tnhost_state_set("sound", NULL, "max.media", "15");
	tnhost_state_set("sound", NULL, "volume.media", "7");

	tnbench::cold_starts("VolumeColdStart", TN_BENCH_BARE_ELM, RUNS,
			     [] { return tnbench::ui_once(TN_BENCH_VOLUME, kApp); });
	tnbench::ui_instructions("VolumeColdStart", TN_BENCH_BARE_ELM, TN_BENCH_VOLUME, kApp, false);
	printf("  goal: the first frame, which shows the ring, at most 1.15x the bare window's instructions\n");

	/* The bezel: the program kept running between turns. */
	int fd = -1;
	pid_t pid = tnbench::spawn_piped(TN_BENCH_VOLUME, &fd);
	std::string ctl = tnhost_app_ctl_path(kApp);
	double t0 = tnbench::now_s();
	while (!call_ok(ctl, ui_request("idle")) && tnbench::now_s() - t0 < 20)
		usleep(1000);
	std::vector<Turn> ring = volume_turns(TURNS);
	std::vector<Turn> plain = bare_turns(TURNS);
	tnhost_app_send_event(kApp, "terminate");
	waitpid(pid, NULL, 0);
	close(fd);
	double rf = median_of(ring, &Turn::first), pf = median_of(plain, &Turn::first);
	double rs = median_of(ring, &Turn::settled), ps = median_of(plain, &Turn::settled);
	printf("VolumeBezelTurn (median of %zu and %zu turns): first redrawn frame %.1f ms against %.1f ms, %.2fx "
	       "(goal at most 1.5x); settled ring %.1f ms against %.1f ms, %.2fx (the ring eases by design)\n",
	       ring.size(), plain.size(), rf * 1000, pf * 1000, pf > 0 ? rf / pf : 0.0, rs * 1000, ps * 1000,
	       ps > 0 ? rs / ps : 0.0);

	/* The volume program launches the service at its start. */
	tnbench::end_app("com.tunelox.w-tunelox.server");
	tnbench::remove_root(root);
	return 0;
}
