/* Cold start of a UI program on the host layer to its first settled frame
 * (its control socket answers "idle"), against a bare Elementary program
 * opening the same 360x360 window and signalling its first settled frame.
 * Both run on the buffer engine; prints the medians and their ratio. */
#include <bundle_internal.h>
#include <ctl_server.h>
#include <tnhost.h>

#include <errno.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#define RUNS 15

static double _now(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

static pid_t _spawn(const char *exec, int *out_fd)
{
	int p[2];
	*out_fd = -1;
	if (pipe(p) < 0)
		return -1;
	pid_t pid = fork();
	if (pid == 0) {
		dup2(p[1], STDOUT_FILENO);
		close(p[0]);
		close(p[1]);
		execl(exec, exec, (char *)NULL);
		_exit(127);
	}
	close(p[1]);
	*out_fd = p[0];
	return pid;
}

static double _bare_once(void)
{
	int fd = -1;
	double t0 = _now();
	pid_t pid = _spawn(TN_BENCH_BARE_ELM, &fd);
	char c;
	struct pollfd pf = {fd, POLLIN, 0};
	double t = poll(&pf, 1, 20000) == 1 && read(fd, &c, 1) == 1 ? _now() - t0 : -1;
	kill(pid, SIGKILL);
	waitpid(pid, NULL, 0);
	close(fd);
	return t;
}

static double _ui_once(const std::string &ctl)
{
	std::string idle = _tnhost_msgpack_build([](msgpack_packer *pk) {
		msgpack_pack_map(pk, 1);
		msgpack_pack_str_with_body(pk, "ui", 2);
		msgpack_pack_str_with_body(pk, "idle", 4);
	});
	int fd = -1;
	double t0 = _now();
	pid_t pid = _spawn(TN_BENCH_UI_PEER, &fd);
	double t = -1;
	while (_now() - t0 < 20.0) {
		std::string reply;
		int r = tnhost_ctl_call(ctl.c_str(), idle, &reply, 20000);
		if (r == 0) {
			t = _now() - t0;
			break;
		}
		if (waitpid(pid, NULL, WNOHANG) == pid) {
			fprintf(stderr, "the UI program ended before its first frame\n");
			close(fd);
			return -1;
		}
		usleep(500);
	}
	tnhost_app_send_event("tn.test.ui-peer", "terminate");
	waitpid(pid, NULL, 0);
	close(fd);
	return t;
}

static double _median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? -1 : v[v.size() / 2];
}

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
	std::string ctl = tnhost_app_ctl_path("tn.test.ui-peer");

	std::vector<double> bare, ui;
	/* One of each first, not counted: file caches. */
	_bare_once();
	_ui_once(ctl);
	for (int i = 0; i < RUNS; i++) {
		bare.push_back(_bare_once());
		ui.push_back(_ui_once(ctl));
	}
	double b = _median(bare), u = _median(ui);
	printf("UiColdStartToSettledFrame: UI program %.1f ms, bare Elementary window %.1f ms, ratio %.2fx "
	       "(median of %d, goal at most 1.5x)\n",
	       u * 1000, b * 1000, b > 0 ? u / b : 0.0, RUNS);
	const gchar *rm[] = {"rm", "-rf", root, NULL};
	g_spawn_sync(NULL, const_cast<gchar **>(rm), NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL, NULL);
	return 0;
}
