/* Cold start of a UI program on the host layer to its first settled frame
 * (its control socket answers "idle"), against a bare Elementary program
 * opening the same 360x360 window and signalling its first settled frame.
 * Both run on the buffer engine; prints the medians and their ratio. */
#include "bench_start.h"

#include <glib.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#define RUNS 15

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
	std::vector<double> bare, ui;
	/* One of each first, not counted: file caches. */
	tnbench::bare_elm_once(TN_BENCH_BARE_ELM);
	tnbench::ui_once(TN_BENCH_UI_PEER, "tn.test.ui-peer");
	for (int i = 0; i < RUNS; i++) {
		bare.push_back(tnbench::bare_elm_once(TN_BENCH_BARE_ELM));
		ui.push_back(tnbench::ui_once(TN_BENCH_UI_PEER, "tn.test.ui-peer"));
	}
	double b = tnbench::median(bare), u = tnbench::median(ui);
	printf("UiColdStartToSettledFrame: UI program %.1f ms, bare Elementary window %.1f ms, ratio %.2fx "
	       "(median of %d, goal at most 1.5x)\n",
	       u * 1000, b * 1000, b > 0 ? u / b : 0.0, RUNS);
	const gchar *rm[] = {"rm", "-rf", root, NULL};
	g_spawn_sync(NULL, const_cast<gchar **>(rm), NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL, NULL);
	return 0;
}
