/* The pop-up program's choices: the kind a launch asks for, the error
 * number, the texts of each play error and their markup. */
#include "TnPopupApp.h"
#include "TnpRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// These tests pin down the pure functions behind the pop-up, which take strings or numbers and
// need no window or running application. They follow a launch in order: the requested view becomes
// a kind, the error argument becomes a number, that number selects a title and a body, and those
// become markup. A separate test covers which caller ids are accepted. The tests share no state,
// so each can run alone and in any order.
TEST(PopupRules, PlayviewChoosesTheKind)
{
	EXPECT_EQ(TN_POPUP_UPGRADE, TnpRules::kindOf(nullptr));
	EXPECT_EQ(TN_POPUP_UPGRADE, TnpRules::kindOf("upgrade-popup"));
	EXPECT_EQ(TN_POPUP_UPGRADE, TnpRules::kindOf(""));
	// The trailing space makes this an unknown name: matching is exact, with no trimming, and an
	// unknown name falls back to the upgrade kind just as null and empty do.
	EXPECT_EQ(TN_POPUP_UPGRADE, TnpRules::kindOf("bt-headset-connection-popup "));
	EXPECT_EQ(TN_POPUP_BT_CONNECT_POPUP, TnpRules::kindOf("bt-headset-connection-popup"));
	EXPECT_EQ(TN_POPUP_SOUND_POLICY_ERROR_POPUP, TnpRules::kindOf("sound-policy-error-popup"));
	EXPECT_EQ(TN_POPUP_PLAY_FAILED_ERROR_POPUP, TnpRules::kindOf("play-failed-error-popup"));
}

TEST(PopupRules, ErrorTypeIsADecimalNumber)
{
	// A missing argument gives -1, whereas text without leading digits gives 0. Both numbers have
	// no texts in the table of the next test.
	EXPECT_EQ(-1, TnpRules::errorNumberOf(nullptr));
	EXPECT_EQ(14, TnpRules::errorNumberOf("14"));
	EXPECT_EQ(0, TnpRules::errorNumberOf("abc"));
	// Parsing stops at the first character that is not a digit, so "7x" still counts as 7.
	EXPECT_EQ(7, TnpRules::errorNumberOf("7x"));
	EXPECT_EQ(-3, TnpRules::errorNumberOf("-3"));
}

TEST(PopupRules, EachPlayErrorHasItsTexts)
{
	// A null title or body means that the error has no such text. Error 14 has two rows because
	// its texts change with the offline flag.
	struct Case {
		int error;
		bool offline;
		const char *title, *body;
	} cases[] = {
		{2, false, "IDS_TN_ERROR_NOT_ACTIVE_DEVICE", nullptr},
		{3, false, nullptr, nullptr},
		{4, false, "IDS_TN_UNABLE_TO_LOGIN", "IDS_TN_PLEASE_TRY_AGAIN"},
		{5, false, "IDS_TN_UNABLE_TO_LOGIN", "IDS_TN_CHECK_YOUR_CONNECTION"},
		{6, false, "IDS_TN_WIFI_CONNECTION_LOST", "IDS_TN_SWITCHING_TO_STREAM_OVER_LTE"},
		{7, false, "IDS_TN_ERROR_UNABLE_TO_PLAY_CHECK_YOUR_CONNECTION", nullptr},
		{8, false, "IDS_TN_ERROR_STORAGE_FULL", "IDS_TN_ERROR_TO_DOWNLOAD_MUSIC_FREE_UP_SPACE"},
		{9, false, "IDS_TN_ERROR_SONG_IS_UNAVAILABLE", nullptr},
		{10, false, "IDS_TN_ERROR_UNSUPPORTED", nullptr},
		{11, false, "IDS_TN_ERROR_PREFETCH_UNAVAILABE", nullptr},
		{12, false, "IDS_TN_ERROR_YOUVE_HIT_DOWNLOAD_LIMIT", "IDS_TN_REMOVE_SONGS_FROM_YOUR_DEVICE_TO_DONWLOAD"},
		{13, false, "IDS_TN_ERROR_ITS_BEEN_A_WHILE_ONLINE_GO_ONLINE_TO_KEEP_YOUR_MUSIC_UP_TO_DATE", nullptr},
		{14, true, "IDS_TN_ERROR_UNABLE_TO_PLAY_MUSIC", "IDS_TN_ERROR_LEAVE_OFFLINE_MODE_AND_MAKE_SURE_YOURE_ONLINE"},
		{14, false, "IDS_TN_ERROR_UNABLE_TO_CONNECT", "IDS_TN_ERROR_GO_TO_SETTTING_TO_CONNECT_TO_THE_INTERNET"},
		{15, false, "IDS_TN_ERROR_UNABLE_TO_CONNECT_TO_PHONE", "IDS_TN_ERROR_CHECK_BT_OR_WIFI_ON_VREL_AND_PHONE"},
		{-1, false, nullptr, nullptr},
		{0, false, nullptr, nullptr},
		{1, false, nullptr, nullptr},
		{16, true, nullptr, nullptr},
	};
	for (const Case &c : cases) {
		TnpRules::ErrorTexts t = TnpRules::errorTexts(c.error, c.offline);
		// EXPECT_STREQ treats two null pointers as equal but null and "" as different, so an empty
		// string in place of a missing text fails here. The error number is printed because every
		// row fails on the same source line.
		EXPECT_STREQ(c.title, t.title) << c.error;
		EXPECT_STREQ(c.body, t.body) << c.error;
	}
	/* Only error 14 depends on the offline setting. */
	for (int e = -1; e <= 16; e++) {
		if (e != 14) {
			EXPECT_STREQ(TnpRules::errorTexts(e, true).title, TnpRules::errorTexts(e, false).title) << e;
		}
	}
}

TEST(PopupRules, MarkupOfTheErrorTexts)
{
	EXPECT_EQ("<color=#FFFFFFFF><font=Montserrat:style=Regular><font_size=28>Unable</font_size></font></color>"
		  "<br><font_size=20> </font_size><br>"
		  "<color=#FFFFFFFF><font=Montserrat:style=Light><font_size=24>Leave</font_size></font></color>",
		  TnpRules::errorMarkup("Unable", "Leave"));
	EXPECT_EQ("<color=#FFFFFFFF><font=Montserrat:style=Regular><font_size=28>Unable</font_size></font></color>",
		  TnpRules::errorMarkup("Unable", nullptr));
	// A body without a title keeps its Light style but takes size 28 instead of 24, and the spacer
	// lines are left out. Here the empty title counts as missing, just like null.
	EXPECT_EQ("<color=#FFFFFFFF><font=Montserrat:style=Light><font_size=28>Leave</font_size></font></color>",
		  TnpRules::errorMarkup("", "Leave"));
	EXPECT_EQ("", TnpRules::errorMarkup(nullptr, ""));
	EXPECT_EQ("<align=center><font=Montserrat:style=Semi-Bold><font_size=28><color=#FFFFFFFF>Get Premium</color>"
		  "</font_size></font></align>",
		  TnpRules::centredMarkup("Montserrat:style=Semi-Bold", 28, "Get Premium"));
}

TEST(PopupRules, OnlyThePackagesProgramsMayLaunchIt)
{
	EXPECT_TRUE(TnPopupApp::isTrustedCaller("com.tunelox.w-tunelox"));
	EXPECT_TRUE(TnPopupApp::isTrustedCaller("com.tunelox.w-tunelox.widget"));
	EXPECT_FALSE(TnPopupApp::isTrustedCaller(nullptr));
	EXPECT_FALSE(TnPopupApp::isTrustedCaller(""));
	// Sharing the beginning of the id is not enough: the widget's id above continues with a dot,
	// this one with a hyphen.
	EXPECT_FALSE(TnPopupApp::isTrustedCaller("com.tunelox.w-tunelox-evil"));
	EXPECT_FALSE(TnPopupApp::isTrustedCaller("com.tunelox.w-tunelo"));
	EXPECT_FALSE(TnPopupApp::isTrustedCaller("org.other.app"));
}

} // namespace
