/* Sound focus and volume of the engine driver in-process, with the real
 * engine stand-in and demo backend; the focus holder is changed by hostctl
 * as a real process, as another program or a call would. */
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "hostctl_run.h"
#include "tncs-manager-internal.h"
#include "tncs-manager-login.h"
#include "tncs-manager-sound.h"
#include "tncs-manager.h"

#include <app_preference.h>
#include <tqc-client-state.h>
#include <tqc-login-blob.h>
#include <tunelox-sound-manager.h>

using enginetest::engine_calls;

namespace {

TEST(Volume, ScaleConversions)
{
	struct Row {
		uint16_t engine;
		int media;
	} to_media[] = {{32768, 7}, {65535, 15}, {0, 0}, {30583, 7}};
	for (const Row &r : to_media)
		EXPECT_EQ(r.media, tncs_mgr_engine_to_media_volume(r.engine, 15)) << r.engine;
	struct Row2 {
		int media;
		uint16_t engine;
	} to_engine[] = {{7, 30583}, {15, 65535}, {0, 0}, {1, 4369}};
	for (const Row2 &r : to_engine)
		EXPECT_EQ(r.engine, tncs_mgr_media_to_engine_volume(r.media, 15)) << r.media;
}

struct Focus : ::testing::Test {
	tntest::TestRoot root{"com.tunelox.w-tunelox.server"};
	enginetest::Backend backend;
	void SetUp() override
	{
		enginetest::prepare_stored_login(root, &backend);
		if (HasFatalFailure())
			return;
		tncs_mgr_control_sound_init();
		tncs_mgr_init();
		ASSERT_EQ(0, tncs_mgr_start());
		ASSERT_TRUE(tntest::run_until([] { return tncs_mgr_is_logged_in() == 1; }, 15000));
	}
	void TearDown() override
	{
		tncs_mgr_deinit();
		tncs_mgr_control_sound_deinit();
	}
};

/* A call takes the focus: the engine pauses; the call ends and the focus
 * comes back: the engine plays again, since this watch is the active
 * device. In companion mode the same changes nothing. */
TEST_F(Focus, CallPausesAndTheFocusBackResumes)
{
	ASSERT_EQ(0, tunelox_sound_manager_acquire_focus(1));
	tncs_mgr.active = 1; /* no playback entry point in this build makes it so */
	ASSERT_EQ(0, run_hostctl({"set", "sound.focus.playback", "call"}).code);
	ASSERT_TRUE(root.wait_log("receive PLAYER_INTERRUPTED_BY_CALL"));
	ASSERT_TRUE(tntest::run_until([&] { return engine_calls(root, "TnPlaybackPause") == 1; }));
	ASSERT_EQ(0, run_hostctl({"unset", "sound.focus.playback"}).code);
	ASSERT_TRUE(root.wait_log("PLAYER_INTERRUPTED_COMPLETED"));
	EXPECT_TRUE(tntest::run_until([&] { return engine_calls(root, "TnPlaybackPlay") == 1; }));

	preference_set_int(TQC_PREF_MODE, 0);
	tunelox_sound_manager_acquire_focus(1);
	ASSERT_EQ(0, run_hostctl({"set", "sound.focus.playback", "alarm"}).code);
	ASSERT_TRUE(root.wait_log("Mode is not standalone mode, ignor event."));
	tntest::run_for(300);
	EXPECT_EQ(1, engine_calls(root, "TnPlaybackPause"));
}

struct Results {
	std::vector<std::pair<int, int>> list;
};

/* The stored blob logs in (result 2); a blob the backend rejects ends the
 * login with result 4 and service error 3 (bad credentials). */
TEST(Login, StoredBlobThenRejectedBlob)
{
	tntest::TestRoot root("com.tunelox.w-tunelox.server");
	enginetest::Backend backend;
	enginetest::write_provision(root);
	ASSERT_TRUE(enginetest::start_backend(root, &backend));
	preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
	preference_set_string(TQC_PREF_LOGIN_USER, "demo");
	ASSERT_EQ(0, tqc_common_save_login_blob("demo-blob-0001"));
	Results r;
	tncs_mgr_init();
	tncs_mgr_set_login_result_cb(
		[](int result, int error, void *d) { static_cast<Results *>(d)->list.push_back({result, error}); }, &r);
	ASSERT_EQ(0, tncs_mgr_start());
	ASSERT_TRUE(tntest::run_until([&] { return !r.list.empty(); }, 15000));
	EXPECT_EQ((std::pair<int, int>{2, 0}), r.list[0]);
	tncs_mgr_stop();

	ASSERT_EQ(0, tqc_common_save_login_blob("not-the-blob"));
	r.list.clear();
	ASSERT_EQ(0, tncs_mgr_start());
	ASSERT_TRUE(tntest::run_until([&] { return !r.list.empty(); }, 15000));
	EXPECT_EQ((std::pair<int, int>{4, 3}), r.list[0]);
	EXPECT_FALSE(root.log_has("not-the-blob"));
	tncs_mgr_stop();

	/* A damaged blob the engine cannot read is rejected at once and
	 * cleared, so the next start asks for a login instead of failing on
	 * it again. */
	ASSERT_EQ(0, tqc_common_save_login_blob("x\x01" "damaged"));
	r.list.clear();
	ASSERT_EQ(0, tncs_mgr_start());
	ASSERT_TRUE(tntest::run_until([&] { return !r.list.empty(); }, 15000));
	EXPECT_EQ((std::pair<int, int>{5, 0}), r.list[0]);
	EXPECT_TRUE(root.log_has("remove current blob"));
	char *blob = NULL;
	ASSERT_EQ(0, tqc_common_get_saved_login_blob(&blob));
	EXPECT_STREQ("", blob);
	free(blob);
	EXPECT_FALSE(tncs_mgr_has_saved_login());
	tncs_mgr_set_login_result_cb(NULL, NULL);
	tncs_mgr_deinit();
}

} // namespace
