// The i18n utilities over ICU: sizes reported when a result does not fit,
// refused arguments, conversion of ill-formed text, and the locale data the
// calendar and the pattern generator answer with.
#include <utils_i18n.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Converts a terminated UTF-8 string for use as an argument or an expected value. The result is
// cut to the reported length, and the buffer limits it to 64 units: a longer text fails the check.
std::u16string u16(const char *utf8)
{
	i18n_uchar buf[64] = {0};
	int32_t len = 0;
	EXPECT_EQ(i18n_ustring_from_UTF8(buf, 64, &len, utf8, -1), I18N_ERROR_NONE);
	return std::u16string(reinterpret_cast<const char16_t *>(buf), len);
}

// The way back, for comparing results with plain literals. len counts UTF-16 units, so s needs no
// terminator.
std::string utf8(const i18n_uchar *s, int32_t len)
{
	char buf[256] = {0};
	EXPECT_EQ(i18n_ustring_to_UTF8(buf, sizeof(buf), nullptr, s, len), I18N_ERROR_NONE);
	return buf;
}

TEST(I18n, ConversionReportsWhatDoesNotFitAndRefusesIllFormedText)
{
	EXPECT_EQ(u16("오후 10:13"), u"오후 10:13");
	i18n_uchar small[4];
	int32_t len = 0;
	EXPECT_EQ(i18n_ustring_from_UTF8(small, 4, &len, "22:13", -1), I18N_ERROR_BUFFER_OVERFLOW);
	// "22:13" needs 5 units and only 4 are there: the call fails but still reports the full
	// length, so a caller can make room and try again.
	EXPECT_EQ(len, 5);
	// The bytes FF and FE occur nowhere in valid UTF-8.
	EXPECT_EQ(i18n_ustring_from_UTF8(small, 4, &len, "\xff\xfe", -1), I18N_ERROR_INVALID_PARAMETER);
	char out[3];
	const i18n_uchar text[] = {0xC624, 0xD6C4, 0}; // "오후", 6 bytes
	EXPECT_EQ(i18n_ustring_to_UTF8(out, sizeof(out), &len, text, -1), I18N_ERROR_BUFFER_OVERFLOW);
	EXPECT_EQ(len, 6);
	// The first half of a surrogate pair without its second half, which has no UTF-8 form.
	const i18n_uchar lone[] = {0xD800, 0};
	EXPECT_EQ(i18n_ustring_to_UTF8(out, sizeof(out), &len, lone, -1), I18N_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(i18n_ustring_from_UTF8(nullptr, 4, nullptr, "a", -1), I18N_ERROR_INVALID_PARAMETER);
}

TEST(I18n, PatternsFormatsAndCalendars)
{
	struct Case {
		const char *locale;
		const char *skeleton;
		const char *text; // 2023-11-14 22:13:20 UTC
		int firstDay;
	} cases[] = {
		{"en_US", "HHmm", "22:13", 1},
		{"de_DE", "yMMMd", "14. Nov. 2023", 2},
		{"ar_EG", "HHmm", "٢٢:١٣", 7},
		{"ko_KR", "hhmm", "오후 10:13", 1},
	};
	// A fixed time zone keeps the expected texts the same on every machine.
	std::u16string utc = u"UTC";
	for (const Case &c : cases) {
		SCOPED_TRACE(c.locale);
		i18n_udatepg_h gen = nullptr;
		ASSERT_EQ(i18n_udatepg_create(c.locale, &gen), I18N_ERROR_NONE);
		std::u16string skeleton = u16(c.skeleton);
		i18n_uchar pattern[32] = {0};
		int32_t len = 0;
		// The skeleton only names the fields wanted; the generator returns them in the locale's
		// own arrangement. For ko_KR, "hhmm" comes back with the marker for the half of the day,
		// which gives "오후 10:13".
		ASSERT_EQ(i18n_udatepg_get_best_pattern(gen, reinterpret_cast<const i18n_uchar *>(skeleton.c_str()), -1,
							pattern, 32, &len),
			  I18N_ERROR_NONE);
		i18n_uchar tiny[2];
		int32_t need = 0;
		EXPECT_EQ(i18n_udatepg_get_best_pattern(gen, reinterpret_cast<const i18n_uchar *>(skeleton.c_str()), -1,
							tiny, 2, &need),
			  I18N_ERROR_BUFFER_OVERFLOW);
		// The length reported for a buffer that is too small must be the one the successful call
		// gave.
		EXPECT_EQ(need, len);
		i18n_udatepg_destroy(gen);

		i18n_udate_format_h fmt = nullptr;
		ASSERT_EQ(i18n_udate_create(I18N_UDATE_PATTERN, I18N_UDATE_PATTERN, c.locale,
					    reinterpret_cast<const i18n_uchar *>(utc.c_str()), -1, pattern, -1, &fmt),
			  I18N_ERROR_NONE);
		i18n_uchar result[64] = {0};
		// The time is in milliseconds since 1970, so 1700000000 seconds are multiplied by 1000.
		ASSERT_EQ(i18n_udate_format_date(fmt, 1700000000000.0, result, 64, &len), I18N_ERROR_NONE);
		EXPECT_EQ(utf8(result, len), c.text);
		i18n_udate_destroy(fmt);

		i18n_ucalendar_h cal = nullptr;
		ASSERT_EQ(i18n_ucalendar_create(nullptr, -1, c.locale, I18N_UCALENDAR_TRADITIONAL, &cal), I18N_ERROR_NONE);
		int32_t first = 0;
		EXPECT_EQ(i18n_ucalendar_get_attribute(cal, I18N_UCALENDAR_FIRST_DAY_OF_WEEK, &first), I18N_ERROR_NONE);
		// Days count from Sunday as 1 to Saturday as 7: Germany starts on Monday (2), Egypt on
		// Saturday (7).
		EXPECT_EQ(first, c.firstDay);
		i18n_ucalendar_destroy(cal);
	}
}

// Numbers in the locale's digits and grouping. A buffer of just the
// text's length holds it unterminated, which is no error; a shorter one is
// an overflow that still says the length needed.
TEST(I18n, NumbersFitTheirBufferOrSayTheLengthNeeded)
{
	// The last row carries a charset suffix, as locale names from the environment do; it must
	// still lead to Arabic digits.
	struct Case {
		const char *locale;
		int32_t number;
		const char *text;
	} cases[] = {
		{"en_US", 15, "15"},
		{"de_DE", 12345, "12.345"},
		{"ar_EG", 15, "١٥"},
		{"ar_EG.UTF-8", 7, "٧"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.locale);
		i18n_unumber_format_h fmt = nullptr;
		ASSERT_EQ(i18n_unumber_create(I18N_UNUMBER_DECIMAL, nullptr, -1, c.locale, &fmt), I18N_ERROR_NONE);
		i18n_uchar out[16] = {0};
		int32_t len = -1;
		ASSERT_EQ(i18n_unumber_format(fmt, c.number, out, 16, &len), I18N_ERROR_NONE);
		EXPECT_EQ(utf8(out, len), c.text);

		i18n_uchar exact[16] = {0};
		int32_t need = -1;
		// The capacity is the text's length, 2 for "15", which leaves no room for a terminator.
		EXPECT_EQ(i18n_unumber_format(fmt, c.number, exact, len, &need), I18N_ERROR_NONE);
		EXPECT_EQ(need, len);
		EXPECT_EQ(utf8(exact, need), c.text);
		// Reset, so that the value left by the call before cannot pass for the result of the next.
		need = -1;
		// One unit short. For the single digit "٧" this is a capacity of 0, which must report the
		// length 1 as well.
		EXPECT_EQ(i18n_unumber_format(fmt, c.number, exact, len - 1, &need), I18N_ERROR_BUFFER_OVERFLOW);
		EXPECT_EQ(need, len);
		i18n_unumber_destroy(fmt);
	}
}

TEST(I18n, RefusedArguments)
{
	i18n_udate_format_h fmt = nullptr;
	const i18n_uchar pattern[] = {'H', 'H', 0};
	// A pattern needs both styles PATTERN, and a pattern.
	EXPECT_EQ(i18n_udate_create(I18N_UDATE_PATTERN, I18N_UDATE_NONE, "en_US", nullptr, -1, pattern, -1, &fmt),
		  I18N_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(i18n_udate_create(I18N_UDATE_PATTERN, I18N_UDATE_PATTERN, "en_US", nullptr, -1, nullptr, -1, &fmt),
		  I18N_ERROR_INVALID_PARAMETER);
	// Neither refused call may have stored a handle.
	EXPECT_EQ(fmt, nullptr);
	EXPECT_EQ(i18n_udate_destroy(nullptr), I18N_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(i18n_udatepg_create("en_US", nullptr), I18N_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(i18n_ucalendar_get_attribute(nullptr, I18N_UCALENDAR_FIRST_DAY_OF_WEEK, nullptr),
		  I18N_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(i18n_ulocale_get_default(nullptr), I18N_ERROR_INVALID_PARAMETER);

	// Styles without a pattern format the locale's own way.
	ASSERT_EQ(i18n_udate_create(I18N_UDATE_SHORT, I18N_UDATE_NONE, "en_GB", nullptr, -1, nullptr, -1, &fmt),
		  I18N_ERROR_NONE);
	i18n_udate_destroy(fmt);
}

TEST(I18n, DefaultLocaleIsProcessWide)
{
	// The setting outlasts this test, so the other tests here name their locale in each call that
	// depends on it.
	ASSERT_EQ(i18n_ulocale_set_default("fr_CA"), I18N_ERROR_NONE);
	const char *locale = nullptr;
	ASSERT_EQ(i18n_ulocale_get_default(&locale), I18N_ERROR_NONE);
	EXPECT_STREQ(locale, "fr_CA");
	i18n_ucalendar_h cal = nullptr;
	// With no locale given, the calendar takes the default set above.
	ASSERT_EQ(i18n_ucalendar_create(nullptr, -1, nullptr, I18N_UCALENDAR_DEFAULT, &cal), I18N_ERROR_NONE);
	int32_t first = 0;
	EXPECT_EQ(i18n_ucalendar_get_attribute(cal, I18N_UCALENDAR_FIRST_DAY_OF_WEEK, &first), I18N_ERROR_NONE);
	EXPECT_EQ(first, 1); // Canada starts on Sunday
	i18n_ucalendar_destroy(cal);
}

} // namespace
