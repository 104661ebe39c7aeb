/* The volume program's parts that need no screen: the bezel's steps, the
 * level a tap on the ring asks for, the mute toggle, the play core's event
 * map, and the volume functions in both modes against the host's sound
 * manager, preferences and number formatter. */
#include "TnPlayCore.h"
#include "TnvAppEvent.h"
#include "TnvRules.h"
#include "TnvUtils.h"

#include <app_preference.h>
#include <sound_manager.h>
#include <tnhost.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "test_root.h"

namespace {

TEST(VolumeRules, BezelStepFollowsTheGapSinceTheBurstBegan)
{
	struct Case {
		int gap;
		double max;
		int step;
		bool newBurst;
	} cases[] = {
		{0, 15, 18, false},    {5, 15, 18, false},   {10, 15, 18, false},  {20, 15, 9, false},
		{30, 15, 6, false},    {60, 15, 3, false},   {61, 15, 2, false},   {100, 15, 2, false},
		{119, 15, 2, false},   {120, 15, 1, false},  {200, 15, 1, false},  {500, 15, 1, false},
		{501, 15, 1, true},    {100000, 15, 1, true}, {10, 100, 120, false}, {60, 100, 20, false},
		{100, 100, 10, false}, {10, 1, 2, false},
	};
	for (const Case &c : cases) {
		bool burst = !c.newBurst;
		EXPECT_EQ(c.step, TnvRules::localStep(c.gap, 0.0, c.max, &burst)) << "gap " << c.gap << " max " << c.max;
		EXPECT_EQ(c.newBurst, burst) << "gap " << c.gap;
	}
}

TEST(VolumeRules, StepsStayWithinTheRing)
{
	EXPECT_EQ(15, TnvRules::stepVolume(14, 18, true, 15.0));
	EXPECT_EQ(15, TnvRules::stepVolume(15, 1, true, 15.0));
	EXPECT_EQ(8, TnvRules::stepVolume(7, 1, true, 15.0));
	EXPECT_EQ(0, TnvRules::stepVolume(2, 3, false, 15.0));
	EXPECT_EQ(0, TnvRules::stepVolume(0, 1, false, 15.0));
	EXPECT_EQ(4, TnvRules::stepVolume(6, 2, false, 15.0));
}

TEST(VolumeRules, TapOnTheRingAsksForTheLevelAtItsAngle)
{
	/* A 360x360 screen: the centre is (180, 180). */
	struct Case {
		int x, y, max, level;
	} cases[] = {
		{180, 10, 15, 0},   /* straight up */
		{180, 350, 15, 7},  /* straight down: (int)(15.5 / 2) */
		{179, 10, 15, 15},  /* just left of straight up */
		{350, 180, 15, 3},  /* right */
		{10, 180, 15, 11},  /* left: (int)(15.5 * 0.75) */
		{180, 350, 100, 50},
		{181, 10, 100, 0},
		{180, 180, 15, 0},  /* the centre itself: no angle at all */
	};
	for (const Case &c : cases) {
		double angle = TnvRules::touchAngle(180, 180, c.x, c.y);
		EXPECT_GE(angle, 0.0);
		EXPECT_LT(angle, 360.0);
		EXPECT_EQ(c.level, TnvRules::touchLevel(angle, c.max)) << c.x << "," << c.y << " angle " << angle;
	}
	EXPECT_NEAR(90.0, TnvRules::touchAngle(180, 180, 350, 180), 1e-5);
	EXPECT_NEAR(270.0, TnvRules::touchAngle(180, 180, 10, 180), 1e-5);
}

TEST(VolumeRules, MuteRemembersTheVolumeAndNeverAFailedRead)
{
	int last = 0;
	EXPECT_EQ(0, TnvRules::muteTarget(7, last, &last));
	EXPECT_EQ(7, last);
	EXPECT_EQ(7, TnvRules::muteTarget(0, last, &last));
	EXPECT_EQ(0, last);
	/* Muted with nothing remembered: the lowest audible level. */
	EXPECT_EQ(1, TnvRules::muteTarget(0, last, &last));
	/* A failed read sets what was remembered, and is not remembered. */
	last = 5;
	EXPECT_EQ(5, TnvRules::muteTarget(-1, last, &last));
	EXPECT_EQ(5, last);
	last = 0;
	EXPECT_EQ(0, TnvRules::muteTarget(-1, last, &last));
	EXPECT_EQ(0, last);
}

TEST(VolumePlayCore, OnlyTheServiceStateAndThePhoneVolumeBecomeEvents)
{
	EXPECT_EQ(TN_EVENT_SERVICE_STATE_CHANGED, TnPlayCore::appEventOf(TQC_EVENT_SERVICE_STATE_CHANGED));
	EXPECT_EQ(TN_EVENT_REMOTE_VOLUME_CHANGED, TnPlayCore::appEventOf(TQC_EVENT_REMOTE_VOLUME_CHANGED));
	for (int other : {0, 1001, 1003, 1016, 1018, 1023, 1035, 1037, 4097})
		EXPECT_EQ(0, TnPlayCore::appEventOf(other)) << other;
}

/* The volume functions in a host root, this process a program of the
 * package (the mode is the package's preference). */
class VolumeUtils : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(0, tnhost_app_attach("com.tunelox.w-tunelox.test-client")); }
	static void mode(int m) { ASSERT_EQ(0, preference_set_int(TQC_PREF_MODE, m)); }
	static void state(const char *file, const char *key, const char *value)
	{
		ASSERT_EQ(0, tnhost_state_set(file, nullptr, key, value));
	}
	static std::string text(int value)
	{
		char *out = nullptr;
		if (TnvUtils::convertIcuNumber(value, &out) != 0)
			return "(failed)";
		std::string s = out;
		free(out);
		return s;
	}
	tntest::TestRoot root;
};

TEST_F(VolumeUtils, LocalModeIsTheMediaVolume)
{
	mode(0x100);
	state("sound", "max.media", "15");
	state("sound", "volume.media", "5");
	state("sound", "volume.system", "2");
	EXPECT_FALSE(TnvUtils::isRemoteMode());
	EXPECT_EQ(15, TnvUtils::getMaxVolume());
	EXPECT_EQ(5, TnvUtils::getCurrentVolume());
	EXPECT_EQ(0, TnvUtils::setCurrentVolume(9));
	int v = 0;
	ASSERT_EQ(SOUND_MANAGER_ERROR_NONE, sound_manager_get_volume(SOUND_TYPE_MEDIA, &v));
	EXPECT_EQ(9, v);
	ASSERT_EQ(SOUND_MANAGER_ERROR_NONE, sound_manager_get_volume(SOUND_TYPE_SYSTEM, &v));
	EXPECT_EQ(2, v) << "only the media volume moves";
	EXPECT_EQ(-1, TnvUtils::setCurrentVolume(16)) << "above the maximum";
	EXPECT_EQ("9", text(9));

	/* The sound manager failing: every function says -1. */
	state("sound", "fail.sound_manager_get_max_volume", "-22");
	state("sound", "fail.sound_manager_get_volume", "-22");
	state("sound", "fail.sound_manager_set_volume", "-22");
	EXPECT_EQ(-1, TnvUtils::getMaxVolume());
	EXPECT_TRUE(root.log_has("* Critical * sound_manager_get_maxVolume().. [0xffffffea]")) << root.log();
	EXPECT_EQ(-1, TnvUtils::getCurrentVolume());
	EXPECT_EQ(-1, TnvUtils::setCurrentVolume(3));
}

TEST_F(VolumeUtils, RemoteModeIsThePhoneVolumeInPercent)
{
	mode(0);
	/* The watch's own volume says nothing here, nor does its failure. */
	state("sound", "fail.sound_manager_get_max_volume", "-22");
	EXPECT_TRUE(TnvUtils::isRemoteMode());
	EXPECT_EQ(100, TnvUtils::getMaxVolume());
	EXPECT_EQ(0, TnvUtils::getCurrentVolume()) << "nothing stored yet reads as 0";
	ASSERT_EQ(0, preference_set_int(TQC_PREF_REMOTE_VOLUME, 42));
	EXPECT_EQ(42, TnvUtils::getCurrentVolume());
	EXPECT_EQ("42%", text(42));
	EXPECT_EQ("100%", text(100));
}

TEST_F(VolumeUtils, NumberTextUsesTheLanguagesDigits)
{
	mode(0x100);
	state("system", "settings/locale_language", "ar_EG.UTF-8");
	/* ARABIC-INDIC DIGIT ONE and FIVE, two bytes each in UTF-8. */
	EXPECT_EQ("\xd9\xa1\xd9\xa5", text(15));
	state("system", "settings/locale_language", "en_US.UTF-8");
	EXPECT_EQ("15", text(15));

	char *out = nullptr;
	EXPECT_EQ(-1, TnvUtils::convertIcuNumber(3, nullptr));
	EXPECT_TRUE(root.log_has("INVALID PARM RETURN VAL: 0xffffffff"));
	state("system", "fail.i18n_unumber_create", "-12");
	EXPECT_EQ(-1, TnvUtils::convertIcuNumber(3, &out));
	EXPECT_EQ(nullptr, out);
}

} // namespace
