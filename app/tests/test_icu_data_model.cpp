// Date and time formatting by the region format: a table of locales, hour
// cycles and zones over the real ICU data, the AM/PM helper, the region and
// time-zone readers, on a private host root.
#include "TnIcuDataModel.h"

#include "log_capture.h"
#include "test_root.h"

#include <tnhost.h>
#include <utils_i18n.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

/* 2023-11-14 22:13:20 UTC. */
const time_t kEvening = 1700000000;
/* 2023-11-15 09:05:00 UTC. */
const time_t kMorning = 1700039100;
/* ICU's narrow no-break space between time and marker. */
#define NNBSP "\u202f"

// gtest builds a new fixture for each test, so the host root lasts for one test only. The helpers
// turn failures and nulls into marker strings, which lets a table compare status and text in one
// step.
class IcuDataModel : public ::testing::Test {
protected:
	// Null removes the key, which is how a test reaches the missing-setting path. The ASSERT
	// leaves only this helper, not the test that called it.
	void setRegion(const char *value)
	{
		if (value) {
			ASSERT_EQ(tnhost_state_set("system", "vconf", "db/menu_widget/regionformat", value), 0);
		} else {
			tnhost_state_unset("system", "vconf", "db/menu_widget/regionformat");
		}
	}
	// The size is handed on unchanged and must stay within the 64 bytes of the local buffer;
	// smaller values exercise truncation.
	std::string format(time_t t, const char *locale, const char *skeleton, const char *zone, int size = 64)
	{
		// The prefill exposes a call that reports success without writing: the comparison then
		// sees "untouched".
		char out[64] = "untouched";
		if (!TnIcuDataModel::getFormattedDateString(t, out, size, locale, skeleton, zone))
			return "<failed>";
		return out;
	}
	// Takes ownership of a malloc'd string: the text is copied before the free, and null becomes
	// "<null>" so that it can be compared like any other result.
	std::string take(char *s)
	{
		std::string out = s ? s : "<null>";
		free(s);
		return out;
	}

	tntest::TestRoot root;
};

TEST_F(IcuDataModel, ClockTextsByRegionHourCycleAndZone)
{
	// The zone shifts the hour before the text is made: 22:13 UTC in November is 23:13 in Berlin
	// (+1), 17:13 in New York (-5) and 07:13 the next day in Seoul (+9).
	struct Case {
		const char *region;
		const char *skeleton;
		const char *zone;
		time_t time;
		const char *text;
	} cases[] = {
		{"en_US.UTF-8", "hhmm", "UTC", kEvening, "10:13" NNBSP "PM"},
		{"en_US.UTF-8", "HHmm", "UTC", kEvening, "22:13"},
		{"en_US.UTF-8", "hhmm", "UTC", kMorning, "9:05" NNBSP "AM"},
		{"en_US.UTF-8", "HHmm", "Europe/Berlin", kEvening, "23:13"},
		{"en_US.UTF-8", "hhmm", "America/New_York", kEvening, "5:13" NNBSP "PM"},
		{"en_GB.UTF-8", "hhmm", "UTC", kEvening, "10:13" NNBSP "pm"},
		{"en_GB.UTF-8", "HHmm", "UTC", kMorning, "09:05"},
		{"de_DE.UTF-8", "HHmm", "UTC", kEvening, "22:13"},
		{"de_DE.UTF-8", "hhmm", "UTC", kEvening, "10:13" NNBSP "PM"},
		{"ko_KR.UTF-8", "hhmm", "UTC", kEvening, "오후 10:13"},
		{"ko_KR.UTF-8", "HHmm", "Asia/Seoul", kEvening, "07:13"},
		{"ja_JP.UTF-8", "hhmm", "UTC", kMorning, "午前9:05"},
		{"en_US.UTF-8", "a", "UTC", kEvening, "PM"},
		{"ko_KR.UTF-8", "a", "UTC", kMorning, "오전"},
		{"de_DE.UTF-8", "yMMMd", "UTC", kEvening, "14. Nov. 2023"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.region) + " " + c.skeleton + " " + c.zone);
		setRegion(c.region);
		// With a null locale the region set just above decides the language and the pattern.
		EXPECT_EQ(format(c.time, nullptr, c.skeleton, c.zone), c.text);
	}
}

TEST_F(IcuDataModel, RegionFormatBecomesTheDefaultLocale)
{
	setRegion("en_GB.UTF-8");
	// setRegion only writes the key, so a formatting call has to come before the default locale is
	// read below.
	ASSERT_EQ(format(kEvening, nullptr, "HHmm", "UTC"), "22:13");
	const char *locale = nullptr;
	ASSERT_EQ(i18n_ulocale_get_default(&locale), I18N_ERROR_NONE);
	EXPECT_STREQ(locale, "en_GB");
	// ICU counts weekdays from Sunday as 1, so 2 is Monday.
	EXPECT_EQ(TnIcuDataModel::getFirstDayOfWeek(), 2);

	// A locale given by the caller wins over the region for the text,
	// while the region still sets the default.
	setRegion("en_US.UTF-8");
	EXPECT_EQ(format(kEvening, "ko_KR", "hhmm", "UTC"), "오후 10:13");
	ASSERT_EQ(i18n_ulocale_get_default(&locale), I18N_ERROR_NONE);
	EXPECT_STREQ(locale, "en_US");
	EXPECT_EQ(TnIcuDataModel::getFirstDayOfWeek(), 1);
}

TEST_F(IcuDataModel, SmallOutputTruncatesAtACharacter)
{
	setRegion("en_US.UTF-8");
	// The size includes the terminator: 4 bytes leave room for three characters of "22:13".
	EXPECT_EQ(format(kEvening, nullptr, "HHmm", "UTC", 4), "22:");
	// Room for the terminator alone still counts as success, with an empty text rather than
	// "<failed>".
	EXPECT_EQ(format(kEvening, nullptr, "HHmm", "UTC", 1), "");
	// "오후" is two 3-byte characters: 5 bytes hold the first only.
	setRegion("ko_KR.UTF-8");
	EXPECT_EQ(format(kEvening, nullptr, "hhmm", "UTC", 5), "오");
	// Two 3-byte characters and the terminator fill 7 bytes exactly, so the space and the time are
	// cut.
	EXPECT_EQ(format(kEvening, nullptr, "hhmm", "UTC", 7), "오후");
}

TEST_F(IcuDataModel, FailuresLeaveTheOutputAndLog)
{
	LogCapture log;
	setRegion(nullptr);
	EXPECT_EQ(format(kEvening, nullptr, "HHmm", "UTC"), "<failed>");
	EXPECT_TRUE(log.has("get region format failed"));

	setRegion("en_US.UTF-8");
	// The format helper hides its buffer on failure, so these calls use one the test can inspect
	// afterwards.
	char out[16] = "untouched";
	EXPECT_FALSE(TnIcuDataModel::getFormattedDateString(kEvening, out, sizeof(out), nullptr, nullptr, "UTC"));
	EXPECT_TRUE(log.has("pattern nullptr"));
	EXPECT_FALSE(TnIcuDataModel::getFormattedDateString(kEvening, nullptr, 16, nullptr, "HHmm", "UTC"));
	EXPECT_TRUE(log.has("str nullptr"));
	EXPECT_STREQ(out, "untouched");
}

TEST_F(IcuDataModel, AmPmMarkerPosition)
{
	struct Case {
		const char *region;
		time_t time;
		const char *timeText;
		// The expected return value: false when the marker ends the text, true when it comes
		// first. "22:13" contains no marker and also gives true, with the marker still filled in.
		bool leads;
		const char *marker;
	} cases[] = {
		{"en_US.UTF-8", kEvening, "10:13 PM", false, "PM"},
		{"en_US.UTF-8", kEvening, "22:13", true, "PM"},
		{"ko_KR.UTF-8", kEvening, "오후 10:13", true, "오후"},
		{"en_GB.UTF-8", kMorning, "09:05 am", false, "am"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.timeText);
		setRegion(c.region);
		// Cleared on each pass, so a marker from the previous case cannot satisfy the comparison.
		char marker[32] = "";
		EXPECT_EQ(TnIcuDataModel::getFormattedAmpmString(c.time, c.timeText, marker, 0, "UTC"), c.leads);
		EXPECT_STREQ(marker, c.marker);
	}
	LogCapture log;
	char marker[32] = "";
	// False is also the answer for a trailing marker, so the log line is what identifies the null
	// case.
	EXPECT_FALSE(TnIcuDataModel::getFormattedAmpmString(kEvening, nullptr, marker, 0, "UTC"));
	EXPECT_TRUE(log.has("timeStr is nullptr"));
}

TEST_F(IcuDataModel, RegionFormatAndRightToLeft)
{
	struct Case {
		const char *value; // null: key missing
		// A missing key reads as en_US here, whereas formatting a date without the key fails.
		const char *region;
		bool rtl;
	} cases[] = {
		{nullptr, "en_US", false}, {"en_GB.UTF-8", "en_GB", false}, {"ar_AE.UTF-8", "ar_AE", true},
		{"fa_IR", "fa_IR", true},   {"ur_PK.UTF-8", "ur_PK", true},  {"he_IL.UTF-8", "he_IL", true},
		{"fr_FR.UTF-8", "fr_FR", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.value ? c.value : "<missing>");
		setRegion(c.value);
		EXPECT_EQ(take(TnIcuDataModel::getCurrentRegionFormat()), c.region);
		EXPECT_EQ(TnIcuDataModel::isRtlRegionFormat(), c.rtl);
	}
}

TEST_F(IcuDataModel, TimeZoneFromTheLink)
{
	std::string dir = root.file("opt/etc");
	ASSERT_EQ(tnhost_mkdirs(dir.c_str(), 0755), 0);
	std::string link = dir + "/localtime";
	struct Case {
		const char *target; // null: no link
		const char *zone;   // null: none
	} cases[] = {
		{"/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin"},
		{"/usr/share/zoneinfo/UTC", "UTC"},
		{nullptr, nullptr},
		// Outside the zone directory, or the directory itself, names no zone.
		{"/usr/share/zoneinfo/", nullptr},
		{"/etc/tz", nullptr},
		{"../zoneinfo/Asia/Seoul", nullptr},
	};
	LogCapture log;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.target ? c.target : "<no link>");
		// symlink fails if the name already exists, so the previous case's link goes first. On the
		// first pass there is nothing to remove, and the result is ignored.
		unlink(link.c_str());
		if (c.target) {
			// symlink stores the target as plain text without checking it, so the zone files need
			// not exist.
			ASSERT_EQ(symlink(c.target, link.c_str()), 0);
		}
		EXPECT_EQ(take(TnIcuDataModel::getCurrentTimeZone()), c.zone ? c.zone : "<null>");
	}
	// One capture spans all the cases, so this shows that at least one of them logged the error.
	EXPECT_TRUE(log.has("timezone get error"));
}

} // namespace
