/* The effortless-login manager in-process, where a race of threads cannot
 * be arranged through the running service: an engine result already on
 * its way to the main loop when a stale login is replaced. */
#include <tqc-client-wire.h>

#include <gtest/gtest.h>

#include <glib.h>
#include <time.h>

#include <vector>

#include "eflogin/tns-efl-manager.h"
#include "test_root.h"

namespace {

std::vector<int> first_results, second_results;

void first_result_cb(int result, void *)
{
	first_results.push_back(result);
}

void second_result_cb(int result, void *)
{
	second_results.push_back(result);
}

gpointer engine_reports_login(gpointer)
{
	tns_efl_send_result(tns_efl_convert_error(0));
	return NULL;
}

/* A login that handed its token to the engine a minute ago is replaced
 * by a new start; the engine's result for the old login, posted from the
 * engine thread just before, reaches neither login: the old one ended
 * cancelled, the new one waits for results of its own. */
TEST(EflManager, ReplacedLoginDropsTheOldEngineResult)
{
	tntest::TestRoot root(TQC_SERVICE_APP_ID);
	first_results.clear();
	second_results.clear();
	tns_efl_set_result_cb(first_result_cb);
	tns_efl_set_time((long)time(NULL) - 61);
	tns_efl_set_status(TNS_EFL_REQUEST_LOGIN);

	g_thread_join(g_thread_new("engine", engine_reports_login, NULL));
	const tns_efl_callbacks_s second = {NULL, NULL, second_result_cb};
	tns_efl_start(&second, true, NULL);
	EXPECT_EQ(std::vector<int>{TNS_EFL_RESULT_CANCELLED}, first_results);

	EXPECT_TRUE(root.wait_log("Already cancelled request's response"));
	tntest::run_for(100);
	EXPECT_EQ(std::vector<int>{TNS_EFL_RESULT_CANCELLED}, first_results);
	EXPECT_EQ(std::vector<int>{}, second_results);
	tns_efl_deinit();
}

} // namespace
