/* The settings of a watch that offers companion mode (the build with the
 * standalone-only switch off): w-tunelox logged in standalone with the
 * real service and the demo backend. The mode chooser's rows each do
 * what the current mode, the telephony feature and the cellular setting
 * call for; a change to companion mode with no phone to reach ends on the
 * service's "connection lost" event (app event 1018) and its error. */
#include "program_fixture.h"

namespace {

using namespace programtest;

const char *const kTelephony = "http://tizen.org/feature/network.telephony";

/* Where companion mode is offered, the switch to standalone at start is
 * announced by a notice that closes itself after 6 s; the settings wait
 * for it. */
class CompanionSettings : public Settings {
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(Settings::SetUp());
		ASSERT_TRUE(tntest::run_until([&] { return !popupShown(); }, 15000)) << dumped.json;
		settle();
	}
};

/* Standalone already: the standalone row only allows streaming over
 * cellular where that is still needed, and no mode change is asked. */
TEST_F(CompanionSettings, ModeChooserRowsFollowTheCurrentMode)
{
	struct Case {
		const char *telephony;
		int cellular;
		const char *log; /* what the view says it did */
		int cellularAfter;
	} cases[] = {
		{"false", 0, "Set cellular playing allowed [1]", 1},
		{"true", 1, "same mode.. ignore request", 1},
		{"true", 0, "Set cellular playing allowed [1]", 1},
	};
	ASSERT_TRUE(rowShown("Mode")) << ::testing::PrintToString(rows());
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.telephony) + " cellular " + std::to_string(c.cellular));
		ASSERT_EQ(0, tnhost_state_set("system", nullptr, kTelephony, c.telephony));
		ASSERT_EQ(0, preference_set_int(TQC_PREF_CELLULAR_PLAYING_ALLOWED, c.cellular));
		ASSERT_NO_FATAL_FAILURE(choose("Mode"));
		ASSERT_TRUE(tntest::run_until([&] { return viewOpen("tunelox_setting_mode_view"); }, 5000)) << dumped.json;
		ASSERT_TRUE(tntest::run_until([&] { return rowShown("Remote mode"); }, 5000)) << dumped.json;
		int said = count(root.log(), c.log);
		int asked = count(root.log(), TQC_MSG_CHANGE_MODE);
		/* The current mode's row is marked. */
		ASSERT_NO_FATAL_FAILURE(choose("<match>Standalone</match>"));
		EXPECT_TRUE(wait_log(c.log, said + 1, 5000)) << root.log();
		EXPECT_EQ(c.cellularAfter, pref(TQC_PREF_CELLULAR_PLAYING_ALLOWED));
		EXPECT_EQ(asked, count(root.log(), TQC_MSG_CHANGE_MODE)) << "no mode change asked";
		EXPECT_FALSE(popupShown()) << dumped.json;
		EXPECT_EQ(TN_CLIENT_MODE_STANDALONE, pref(TQC_PREF_MODE));
		key("back");
		ASSERT_TRUE(tntest::run_until([&] { return !viewOpen("tunelox_setting_mode_view"); }, 5000)) << dumped.json;
	}
}

/* The remote row asks the service for companion mode and waits under a
 * progress pop-up; no phone is bonded, so the link is down and the
 * service reports the lost connection: the pop-up goes and the
 * Bluetooth error shows. The watch stays standalone. */
TEST_F(CompanionSettings, RemoteModeWithoutAPhoneShowsTheBluetoothError)
{
	ASSERT_NO_FATAL_FAILURE(choose("Mode"));
	ASSERT_TRUE(tntest::run_until([&] { return rowShown("Remote mode"); }, 5000)) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(choose("Remote mode"));
	EXPECT_TRUE(wait_log(TQC_MSG_CHANGE_MODE)) << root.log();
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("Bluetooth disconnected"); }, 30000)) << root.log();
	EXPECT_FALSE(popupShown()) << "the progress pop-up has gone";
	screenshot("settings-remote-bt-error");
	EXPECT_EQ(TN_CLIENT_MODE_STANDALONE, pref(TQC_PREF_MODE));
}

} // namespace
