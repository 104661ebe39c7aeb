/* Published state written by another process (hostctl) read back through
 * the client's readers, records and setters. */
#include "client_test_support.h"

#include <sys/time.h>

#include "tn-library-path-helper.h"
#include "tqc-login-blob.h"
#include "tqc-client-state.h"
#include "tunelox-feature.h"

using namespace tqctest;

namespace {

// GoogleTest builds a new fixture object for each TEST_F, and several tests expect a key they have
// not written to be missing.
class StateTest : public ClientFixture {};

// Wall-clock milliseconds cut to their low 32 bits and read as signed, so the result can be
// negative. The product is formed in 64 bits first: 1700000000 s gives 1700000000000 ms, whose low
// 32 bits are 3487918080, returned as -807049216.
int32_t now_ms32()
{
	struct timeval tv;
	gettimeofday(&tv, NULL);
	return (int32_t)(uint32_t)((uint64_t)tv.tv_sec * 1000u + (uint64_t)tv.tv_usec / 1000u);
}

TEST_F(StateTest, ReadersSeeAnotherProcesssValues)
{
	ASSERT_EQ(0, pref_set(TQC_PREF_IS_PLAYING, "int", "1"));
	ASSERT_EQ(0, pref_set(TQC_PREF_REPEAT, "int", "2"));
	ASSERT_EQ(0, pref_set(TQC_PREF_NETWORK_STATE, "int", "3"));
	// 4099 is 0x1003, the code the name table maps to the login-required text checked below.
	ASSERT_EQ(0, pref_set(TQC_PREF_SERVICE_STATE, "int", "4099"));
	ASSERT_EQ(0, pref_set(TQC_PREF_CANONICAL_USER_NAME, "string", "bob"));
	int v = -1;
	EXPECT_EQ(0, tqc_client_get_playing_status(&v));
	EXPECT_EQ(1, v);
	EXPECT_EQ(0, tqc_client_get_repeat_status(&v));
	EXPECT_EQ(2, v);
	// A NULL output gives 1, while a key that was never written gives 4 and leaves the output
	// alone: v still holds the 2 of the repeat status.
	EXPECT_EQ(1, tqc_client_get_repeat_status(NULL));
	EXPECT_EQ(4, tqc_client_get_shuffle_status(&v)); /* missing */
	EXPECT_EQ(2, v);
	EXPECT_EQ(3, tqc_client_get_networrk_type());
	EXPECT_TRUE(tqc_network_is_active());
	EXPECT_STREQ("TN_SVC_STATE_LOGIN_REQUIRED", tn_get_svc_state_string(tn_client_get_svc_state()));
	char *user = NULL;
	EXPECT_EQ(0, tn_client_get_user_id(&user));
	EXPECT_STREQ("bob", user);
	free(user);
	EXPECT_EQ(-1, tn_client_get_user_id(NULL));
	EXPECT_NE(0, tn_client_get_user_display_name(&user));

	/* Settings written here are read by other programs. */
	EXPECT_EQ(0, tn_client_set_auto_sync_enabled(1));
	EXPECT_EQ(0, tn_client_set_easy_control_allowed(1));
	// Reads the file itself to fix the stored form: a type letter, a newline, then the value. Only
	// three characters are compared, so whatever may follow the value is left open.
	EXPECT_EQ("i\n1", tntest::read_file(root->file("pkg/com.tunelox.w-tunelox/pref/auto_sync_enabled")).substr(0, 3));
	EXPECT_EQ(1, tn_client_get_auto_sync_enabled());
	/* Allowed only where the switch is on. */
	EXPECT_EQ(TN_TEST_EASY_CONTROL ? 1 : 0, tn_client_is_easy_control_allowed());
	EXPECT_EQ(0, tn_client_set_easy_control_allowed(0));
	EXPECT_EQ(0, tn_client_is_easy_control_allowed());
}

TEST_F(StateTest, ServiceStateNames)
{
	// 0x1005 lies in the gap between two known codes and -1 below them all; both must fall back to
	// the name of 0 rather than to a neighbour or NULL.
	const std::vector<std::pair<int, const char *>> table = {
		{0, "TN_SVC_STATE_NONE"}, {1, "TN_SVC_STATE_INITIALIZING"}, {2, "TN_SVC_STATE_AVAILABLE"},
		{0x1000, "TN_SVC_STATE_UNAVAILABLE"}, {0x1001, "TN_SVC_STATE_BT_DISCONNECTED"},
		{0x1002, "TN_SVC_STATE_NETWORK_DISCONNECTED"}, {0x1003, "TN_SVC_STATE_LOGIN_REQUIRED"},
		{0x1004, "TN_SVC_STATE_IAP_INVALID_STATUS"}, {0x1008, "TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE"},
		{0x1005, "TN_SVC_STATE_NONE"}, {-1, "TN_SVC_STATE_NONE"},
	};
	for (const auto &row : table)
		EXPECT_STREQ(row.second, tn_get_svc_state_string(row.first)) << row.first;
}

TEST_F(StateTest, PlayingPositionWithAndWithoutPlayingFlag)
{
	int dur = -1, pos = -1;
	EXPECT_EQ(-1, tqc_client_get_playing_position(&dur, &pos));

	// Taken before the wall clock is read, so the time measured from here covers all the test adds
	// to the stamp's age and the upper bound below does not come out too small.
	int64_t before = g_get_monotonic_time();
	std::string written = std::to_string(now_ms32() - 3000);
	// The fields are write time, duration, position and playing flag. With flag 0 the 3000 ms
	// since the stamp are not added, so the position stays exactly 5000.
	ASSERT_EQ(0, pref_set(TQC_PREF_PLAYING_POSITION, "string", written + ":200000:5000:0"));
	EXPECT_EQ(0, tqc_client_get_playing_position(&dur, &pos));
	EXPECT_EQ(200000, dur);
	EXPECT_EQ(5000, pos);

	// With flag 1 the stamp's age counts: 5000 + 3000 gives at least 8000, plus the time the test
	// itself has used. The duration output may be NULL.
	ASSERT_EQ(0, pref_set(TQC_PREF_PLAYING_POSITION, "string", written + ":200000:5000:1"));
	EXPECT_EQ(0, tqc_client_get_playing_position(NULL, &pos));
	EXPECT_GE(pos, 8000);
	/* At most the time this test took since the write (a loaded machine
	 * may take seconds over the two steps above). */
	EXPECT_LE(pos, 8000 + (g_get_monotonic_time() - before) / 1000 + 2);

	/* Written just before the 32-bit clock wrapped: still about 8 s. */
	int32_t wrapped = (int32_t)((uint32_t)now_ms32() - 3000u);
	ASSERT_EQ(0, pref_set(TQC_PREF_PLAYING_POSITION, "string", std::to_string(wrapped) + ":200000:5000:1"));
	EXPECT_EQ(0, tqc_client_get_playing_position(NULL, &pos));
	EXPECT_GE(pos, 8000);

	for (const char *bad : {"1:2:3", "a:b:c:d", "", "1:2:3:x"}) {
		// Preset to -7 to show that a failed read writes neither output, even when the fields
		// before the bad one parse.
		dur = pos = -7;
		ASSERT_EQ(0, pref_set(TQC_PREF_PLAYING_POSITION, "string", bad));
		EXPECT_EQ(4, tqc_client_get_playing_position(&dur, &pos)) << bad;
		EXPECT_EQ(-7, dur) << bad;
		EXPECT_EQ(-7, pos) << bad;
	}
	// The 3 is the field count of "1:2:3"; the other non-empty values split into four.
	EXPECT_TRUE(root->log_has("length ret [3]"));
}

TEST_F(StateTest, RemoteVolumeNeedsAPhoneAppNewerThan8_5_62)
{
	EXPECT_FALSE(tqc_client_is_remote_volume_available());
	EXPECT_TRUE(root->log_has("mobile version is NULL"));
	// The limit itself is excluded, a fourth part is ignored, and a missing third part is
	// accepted. Text that is no version gives false.
	const std::vector<std::pair<const char *, bool>> table = {
		{"8.5.62", false}, {"8.5.63", true}, {"9.0", true}, {"8.6", true},
		{"8.5.62.99", false}, {"garbage", false}, {"", false},
	};
	for (const auto &row : table) {
		ASSERT_EQ(0, pref_set(TQC_PREF_MOBILE_VERSION, "string", row.first));
		EXPECT_EQ(row.second, tqc_client_is_remote_volume_available()) << row.first;
	}
	// The logged number fits 8 * 100000 + 5 * 1000 + 62 = 805062; on that scale 8.5.63 would be
	// 805063 and 8.6 would be 806000, so a plain integer comparison orders them.
	EXPECT_TRUE(root->log_has("mobile version is 805062/8.5.62"));
}

TEST_F(StateTest, TrackAndContextRecords)
{
	ASSERT_EQ(0, pref_set(TQC_PREF_META_TRACK, "string", "Song"));
	ASSERT_EQ(0, pref_set(TQC_PREF_META_ARTIST, "string", "Band"));
	ASSERT_EQ(0, pref_set(TQC_PREF_META_TYPE, "string", "track"));
	ASSERT_EQ(0, pref_set(TQC_PREF_META_DURATION, "int", "215000"));
	ASSERT_EQ(0, pref_set(TQC_PREF_META_INDEX, "string", "three")); /* garbage: field stays 0 */
	ASSERT_EQ(0, pref_set(TQC_PREF_CANONICAL_USER_NAME, "string", "bob"));
	ASSERT_EQ(0, pref_set(TQC_PREF_CONTEXT_ID, "string", "tunelox:playlist:p"));
	ASSERT_EQ(0, pref_set(TQC_PREF_CAN_REPEAT, "int", "1"));

	EXPECT_EQ(1, tqc_client_current_track_meta_create(NULL));
	tqc_client_track_meta_h meta = NULL;
	ASSERT_EQ(0, tqc_client_current_track_meta_create(&meta));
	/* Later changes do not reach a record already built. */
	ASSERT_EQ(0, pref_set(TQC_PREF_META_TRACK, "string", "Other"));
	EXPECT_STREQ("Song", tqc_client_track_meta_get_title(meta));
	EXPECT_STREQ("Band", tqc_client_track_meta_get_artist(meta));
	EXPECT_EQ(nullptr, tqc_client_track_meta_get_album(meta));
	EXPECT_STREQ("bob", tqc_client_track_meta_get_login_user(meta));
	EXPECT_STREQ("track", tqc_client_track_meta_get_type(meta));
	EXPECT_EQ(215000, tqc_client_track_meta_get_duration_ms(meta));
	EXPECT_EQ(0, tqc_client_track_meta_get_index(meta));
	EXPECT_EQ(nullptr, tqc_client_track_meta_get_albumart_path(meta)) << "no uid";
	// Destroy releases and clears the contents but not the record's own memory, so the record may
	// still be passed to a getter or to destroy until the free below. Calling free first would
	// make both invalid.
	EXPECT_EQ(0, tqc_client_track_meta_destroy(meta));
	EXPECT_EQ(nullptr, tqc_client_track_meta_get_title(meta));
	EXPECT_EQ(0, tqc_client_track_meta_destroy(meta)) << "a second destroy is harmless";
	free(meta); /* the caller's part; LeakSanitizer checks that nothing else is left */
	EXPECT_EQ(nullptr, tqc_client_track_meta_get_title(NULL));
	EXPECT_EQ(-1, tqc_client_track_meta_get_index(NULL));
	EXPECT_EQ(1, tqc_client_track_meta_destroy(NULL));

	tqc_client_current_context_h ctx = NULL;
	ASSERT_EQ(0, tqc_client_current_context_create(&ctx));
	EXPECT_STREQ("tunelox:playlist:p", tqc_client_current_context_get_id(ctx));
	EXPECT_EQ(nullptr, tqc_client_current_context_get_type(ctx));
	EXPECT_EQ(1, tqc_client_current_context_can_repeat(ctx));
	EXPECT_EQ(0, tqc_client_current_context_can_shuffle(ctx));
	EXPECT_EQ(0, tqc_client_current_context_destroy(ctx)); /* frees the record too */
	EXPECT_EQ(1, tqc_client_current_context_destroy(NULL));
}

TEST_F(StateTest, AlbumArtPathOnceTheFileExists)
{
	ASSERT_EQ(0, pref_set(TQC_PREF_META_ALBUMART_UID, "string", "art7"));
	tqc_client_track_meta_h meta = NULL;
	ASSERT_EQ(0, tqc_client_current_track_meta_create(&meta));
	EXPECT_EQ(nullptr, tqc_client_track_meta_get_albumart_path(meta));

	char *path = NULL;
	ASSERT_EQ(0, tqc_common_get_albumart_path_by_uid("art7", &path));
	std::string dir = path;
	dir = dir.substr(0, dir.rfind('/'));
	ASSERT_EQ(0, tnhost_mkdirs(dir.c_str(), 0700));
	ASSERT_EQ(0, tnhost_write_file_atomic(path, "png", 3, 0600));
	// The same record, built before the file existed, now gives the path: the file is looked for
	// in the getter, not when the record is created.
	EXPECT_STREQ(path, tqc_client_track_meta_get_albumart_path(meta));
	free(path);
	tqc_client_track_meta_destroy(meta);
	free(meta);
}

/* Damaged or mistyped values give the reader's error and a log line. */
TEST_F(StateTest, GarbagePreferenceValues)
{
	// The text would parse as an int, but the value is stored with type string, and the reader
	// refuses it on the type.
	ASSERT_EQ(0, pref_set(TQC_PREF_CAN_NEXT, "string", "1"));
	int v = 9;
	EXPECT_EQ(4, tqc_client_get_can_next(&v));
	EXPECT_EQ(9, v);
	std::string dir = root->file("pkg/com.tunelox.w-tunelox/pref");
	ASSERT_EQ(0, tnhost_mkdirs(dir.c_str(), 0700));
	// Written straight to the file to get an int whose text is no number; the slash of the key is
	// %2F in the file name.
	ASSERT_EQ(0, tnhost_write_file_atomic((dir + "/TQC%2FisActive").c_str(), "i\nxyz", 5, 0600));
	EXPECT_FALSE(tqc_client_is_active());
	ASSERT_EQ(0, tnhost_write_file_atomic((dir + "/mode").c_str(), "q\n1", 3, 0600));
	EXPECT_EQ(0, tn_client_get_mode());
	EXPECT_TRUE(root->log_has("preference_get_int(TQC/canNext) ,.. ["));
	EXPECT_TRUE(root->log_has("preference_get_int(TQC/isActive) ,.. ["));
}

TEST_F(StateTest, StatusMessageAndLoginFlags)
{
	ASSERT_EQ(0, pref_set(TQC_PREF_IAP_STATUS_MESSAGE_SHORT, "string", "short"));
	ASSERT_EQ(0, pref_set(TQC_PREF_IAP_STATUS_MESSAGE_LONG, "string", "long"));
	// Mode 0 yields the stored messages; with 256 below the result is an empty string although
	// both are still stored. The caller frees the result in either case.
	ASSERT_EQ(0, pref_set(TQC_PREF_MODE, "int", "0"));
	char *m = tn_client_get_iap_status_message(true);
	EXPECT_STREQ("short", m);
	free(m);
	m = tn_client_get_iap_status_message(false);
	EXPECT_STREQ("long", m);
	free(m);
	ASSERT_EQ(0, pref_set(TQC_PREF_MODE, "int", "256"));
	m = tn_client_get_iap_status_message(true);
	EXPECT_STREQ("", m);
	free(m);

	EXPECT_FALSE(tn_client_check_offline_login_available());
	EXPECT_TRUE(tn_client_is_need_premium_login_info());
	ASSERT_EQ(0, pref_set(TQC_PREF_NOT_YET_PREMIUM_CHECKED, "int", "1"));
	EXPECT_FALSE(tn_client_is_need_premium_login_info());
	EXPECT_TRUE(tn_client_get_celluar_state());
	ASSERT_EQ(0, tnhost_state_set("system", NULL, "http://tizen.org/feature/network.telephony", "false"));
	EXPECT_FALSE(tn_client_get_celluar_state());
}

} // namespace

namespace {

TEST_F(StateTest, OfflineLoginNeedsUserAndSavedBlob)
{
	ASSERT_EQ(0, pref_set(TQC_PREF_LOGIN_USER, "string", "bob"));
	EXPECT_FALSE(tn_client_check_offline_login_available()) << "no blob";
	// Saving NULL succeeds and counts as an empty blob, which is not enough either.
	ASSERT_EQ(0, tqc_common_save_login_blob(NULL));
	EXPECT_FALSE(tn_client_check_offline_login_available()) << "empty blob";
	ASSERT_EQ(0, tqc_common_save_login_blob("opaque-blob"));
	EXPECT_TRUE(tn_client_check_offline_login_available());
	EXPECT_FALSE(tn_client_is_need_premium_login_info());
	// The blob is still saved, but an empty user name counts as no user, so both answers flip
	// back.
	ASSERT_EQ(0, pref_set(TQC_PREF_LOGIN_USER, "string", ""));
	EXPECT_FALSE(tn_client_check_offline_login_available());
	EXPECT_TRUE(tn_client_is_need_premium_login_info());
	// The blob is login data: its text must not reach the log.
	EXPECT_FALSE(root->log_has("opaque-blob"));
}

} // namespace
