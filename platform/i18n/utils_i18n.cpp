/* i18n base utilities: thin wrappers over ICU's C interface. ICU results
 * become i18n_error_e values in one place (_i18n_result). */
#include "utils_i18n.h"

#include <dlog.h>
#include <tnhost.h>

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/unum.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <string>

// Handles are ICU object pointers cast to opaque types: a create function opens the object, the
// functions that use it cast it back, and destroy closes it. Arguments are checked before ICU is
// called, and a new handle reaches the caller only when the open succeeded. Each status starts as
// U_ZERO_ERROR because ICU calls do nothing when handed a status that already holds a failure.
// Functions that fill a caller's buffer report the full length even when the text did not fit, so
// a caller can ask for the size first and then call again.
#define TAG "TNHOST"

// The _u casts hand buffers to ICU without converting them, so unequal sizes would make lengths
// and capacities wrong.
static_assert(sizeof(i18n_uchar) == sizeof(UChar), "i18n_uchar is a UTF-16 unit");

// Overloaded on const so that input texts stay read-only while output buffers are writable; NULL
// stays NULL.
static const UChar *_u(const i18n_uchar *s)
{
	return reinterpret_cast<const UChar *>(s);
}

static UChar *_u(i18n_uchar *s)
{
	return reinterpret_cast<UChar *>(s);
}

static int _i18n_result(UErrorCode status, const char *call)
{
	// Warnings count as success too, such as the one ICU gives when it falls back to default
	// locale data.
	if (U_SUCCESS(status))
		return I18N_ERROR_NONE;
	switch (status) {
	case U_BUFFER_OVERFLOW_ERROR:
		return I18N_ERROR_BUFFER_OVERFLOW;
	case U_MEMORY_ALLOCATION_ERROR:
		return I18N_ERROR_OUT_OF_MEMORY;
	case U_ILLEGAL_ARGUMENT_ERROR:
	case U_INVALID_CHAR_FOUND:
	case U_ILLEGAL_CHAR_FOUND:
	case U_INVALID_FORMAT_ERROR:
	case U_UNSUPPORTED_ERROR:
		return I18N_ERROR_INVALID_PARAMETER;
	default:
		// Logged because the caller sees only UNKNOWN, which would lose the ICU name.
		dlog_print(DLOG_ERROR, TAG, "i18n: %s failed: %s", call, u_errorName(status));
		return I18N_ERROR_UNKNOWN;
	}
}

/* An ICU call that writes into the caller's buffer and returns the length
 * the whole output needs: that length goes to needed (when given), the
 * status becomes the result. A full buffer left unterminated is a
 * success, as ICU's warnings are. */
template <typename Call> static int _i18n_written(int32_t *needed, const char *name, Call call)
{
	UErrorCode status = U_ZERO_ERROR;
	int32_t n = call(&status);
	// Stored before the status is judged, so an overflow still tells the size. Converting "hello"
	// into 3 units gives needed = 5 and BUFFER_OVERFLOW; into 5 units it succeeds without a
	// terminator, and 6 leave room for one.
	if (needed)
		*needed = n;
	return _i18n_result(status, name);
}

int i18n_ulocale_set_default(const char *locale_id)
{
	UErrorCode status = U_ZERO_ERROR;
	// Later creates that pass a NULL locale pick this up; handles already open keep the locale
	// they were opened with.
	uloc_setDefault(locale_id, &status);
	return _i18n_result(status, "uloc_setDefault");
}

int i18n_ulocale_get_default(const char **locale)
{
	if (!locale)
		return I18N_ERROR_INVALID_PARAMETER;
	*locale = uloc_getDefault();
	return I18N_ERROR_NONE;
}

int i18n_udatepg_create(const char *locale, i18n_udatepg_h *dtpg)
{
	if (!dtpg)
		return I18N_ERROR_INVALID_PARAMETER;
	UErrorCode status = U_ZERO_ERROR;
	UDateTimePatternGenerator *g = udatpg_open(locale, &status);
	int ret = _i18n_result(status, "udatpg_open");
	if (ret != I18N_ERROR_NONE) {
		// Closes whatever ICU returned alongside a failure, so nothing leaks; *dtpg is left
		// unwritten.
		if (g)
			udatpg_close(g);
		return ret;
	}
	*dtpg = reinterpret_cast<i18n_udatepg_h>(g);
	return I18N_ERROR_NONE;
}

int i18n_udatepg_get_best_pattern(i18n_udatepg_h dtpg, const i18n_uchar *skeleton, int32_t len,
				  i18n_uchar *best_pattern, int32_t capacity, int32_t *best_pattern_len)
{
	// A NULL buffer is accepted only with capacity 0, which is the way to ask for the length
	// alone.
	if (!dtpg || !skeleton || len < -1 || capacity < 0 || (!best_pattern && capacity > 0))
		return I18N_ERROR_INVALID_PARAMETER;
	UErrorCode status = U_ZERO_ERROR;
	int32_t n = udatpg_getBestPattern(reinterpret_cast<UDateTimePatternGenerator *>(dtpg), _u(skeleton), len,
					  _u(best_pattern), capacity, &status);
	if (best_pattern_len)
		*best_pattern_len = n;
	return _i18n_result(status, "udatpg_getBestPattern");
}

int i18n_udatepg_destroy(i18n_udatepg_h dtpg)
{
	if (!dtpg)
		return I18N_ERROR_INVALID_PARAMETER;
	// The caller's copy of the handle is not cleared and must not be used again.
	udatpg_close(reinterpret_cast<UDateTimePatternGenerator *>(dtpg));
	return I18N_ERROR_NONE;
}

int i18n_udate_create(i18n_udate_format_style_e time_style, i18n_udate_format_style_e date_style, const char *locale,
		      const i18n_uchar *tz_id, int32_t tz_id_len, const i18n_uchar *pattern, int32_t pattern_len,
		      i18n_udate_format_h *format)
{
	if (!format || tz_id_len < -1 || pattern_len < -1)
		return I18N_ERROR_INVALID_PARAMETER;
	bool patterned = time_style == I18N_UDATE_PATTERN || date_style == I18N_UDATE_PATTERN;
	// Pattern mode needs both styles and a text: time PATTERN with date SHORT is refused, as is
	// PATTERN with a NULL pattern.
	if (patterned && (time_style != date_style || !pattern))
		return I18N_ERROR_INVALID_PARAMETER;
	UErrorCode status = U_ZERO_ERROR;
	// The casts rely on the style values being equal to ICU's, so the header's numbers must not
	// change. A pattern given with ordinary styles is ignored, and the length of a NULL zone is
	// passed as 0.
	UDateFormat *f = udat_open((UDateFormatStyle)time_style, (UDateFormatStyle)date_style, locale, _u(tz_id),
				   tz_id ? tz_id_len : 0, patterned ? _u(pattern) : nullptr, patterned ? pattern_len : 0,
				   &status);
	int ret = _i18n_result(status, "udat_open");
	if (ret != I18N_ERROR_NONE) {
		if (f)
			udat_close(f);
		return ret;
	}
	*format = reinterpret_cast<i18n_udate_format_h>(f);
	return I18N_ERROR_NONE;
}

int i18n_udate_format_date(i18n_udate_format_h format, i18n_udate to_format, i18n_uchar *result, int32_t result_len,
			   int32_t *buf_size_needed)
{
	if (!format || result_len < 0 || (!result && result_len > 0))
		return I18N_ERROR_INVALID_PARAMETER;
	return _i18n_written(buf_size_needed, "udat_format", [&](UErrorCode *status) {
		return udat_format(reinterpret_cast<UDateFormat *>(format), to_format, _u(result), result_len, nullptr,
				   status);
	});
}

int i18n_udate_destroy(i18n_udate_format_h format)
{
	if (!format)
		return I18N_ERROR_INVALID_PARAMETER;
	udat_close(reinterpret_cast<UDateFormat *>(format));
	return I18N_ERROR_NONE;
}

int i18n_ucalendar_create(const i18n_uchar *zone_id, int32_t len, const char *locale, i18n_ucalendar_type_e type,
			  i18n_ucalendar_h *calendar)
{
	if (!calendar || len < -1)
		return I18N_ERROR_INVALID_PARAMETER;
	// Any type other than GREGORIAN opens the locale's traditional calendar.
	UCalendarType t = type == I18N_UCALENDAR_GREGORIAN ? UCAL_GREGORIAN : UCAL_TRADITIONAL;
	UErrorCode status = U_ZERO_ERROR;
	UCalendar *c = ucal_open(_u(zone_id), zone_id ? len : 0, locale, t, &status);
	int ret = _i18n_result(status, "ucal_open");
	if (ret != I18N_ERROR_NONE) {
		if (c)
			ucal_close(c);
		return ret;
	}
	*calendar = reinterpret_cast<i18n_ucalendar_h>(c);
	return I18N_ERROR_NONE;
}

int i18n_ucalendar_get_attribute(i18n_ucalendar_h calendar, i18n_ucalendar_attribute_e attr, int32_t *val)
{
	if (!calendar || !val)
		return I18N_ERROR_INVALID_PARAMETER;
	UCalendarAttribute a;
	// Unlisted attributes are refused here because ucal_getAttribute has no status to report them
	// with. For the first day of the week, an en_US calendar gives 1 (Sunday) and a de_DE one 2
	// (Monday).
	switch (attr) {
	case I18N_UCALENDAR_LENIENT:
		a = UCAL_LENIENT;
		break;
	case I18N_UCALENDAR_FIRST_DAY_OF_WEEK:
		a = UCAL_FIRST_DAY_OF_WEEK;
		break;
	case I18N_UCALENDAR_MINIMAL_DAYS_IN_FIRST_WEEK:
		a = UCAL_MINIMAL_DAYS_IN_FIRST_WEEK;
		break;
	default:
		return I18N_ERROR_INVALID_PARAMETER;
	}
	*val = ucal_getAttribute(reinterpret_cast<UCalendar *>(calendar), a);
	return I18N_ERROR_NONE;
}

int i18n_ucalendar_destroy(i18n_ucalendar_h calendar)
{
	if (!calendar)
		return I18N_ERROR_INVALID_PARAMETER;
	ucal_close(reinterpret_cast<UCalendar *>(calendar));
	return I18N_ERROR_NONE;
}

int i18n_unumber_create(i18n_unumber_format_style_e style, const i18n_uchar *pattern, int32_t pattern_len,
			const char *locale, i18n_unumber_format_h *num_format)
{
	if (!num_format || pattern_len < -1 || (style == I18N_UNUMBER_PATTERN_DECIMAL && !pattern))
		return I18N_ERROR_INVALID_PARAMETER;
	// Comes after the argument check, so bad arguments still give INVALID_PARAMETER; a nonzero
	// code is returned as it is, with no handle written.
	int scripted = _tnhost_scripted_failure("system", "i18n_unumber_create");
	if (scripted != 0) {
		dlog_print(DLOG_WARN, TAG, "i18n_unumber_create: scripted failure %d", scripted);
		return scripted;
	}
	/* ICU reads "ar_EG.UTF-8" as a locale with a bogus variant: drop the
	 * code set as the system settings spell it. */
	std::string id = locale ? locale : "";
	// "ar_EG.UTF-8" has its dot at 5 and becomes "ar_EG". Everything behind the dot goes,
	// including an '@' part that follows the code set.
	size_t dot = id.find('.');
	if (dot != std::string::npos)
		id.erase(dot);
	UErrorCode status = U_ZERO_ERROR;
	// A NULL locale is passed on as NULL, which is how ICU is asked for the default. The style
	// cast depends on the header's values matching ICU's.
	UNumberFormat *f = unum_open((UNumberFormatStyle)style, style == I18N_UNUMBER_PATTERN_DECIMAL ? _u(pattern) : nullptr,
				     style == I18N_UNUMBER_PATTERN_DECIMAL ? pattern_len : 0, locale ? id.c_str() : nullptr,
				     nullptr, &status);
	int ret = _i18n_result(status, "unum_open");
	if (ret != I18N_ERROR_NONE) {
		if (f)
			unum_close(f);
		return ret;
	}
	*num_format = reinterpret_cast<i18n_unumber_format_h>(f);
	return I18N_ERROR_NONE;
}

int i18n_unumber_format(i18n_unumber_format_h fmt, int32_t number, i18n_uchar *result, int32_t result_len,
			int32_t *buf_size_needed)
{
	if (!fmt || result_len < 0 || (!result && result_len > 0))
		return I18N_ERROR_INVALID_PARAMETER;
	// With an English decimal formatter 1234 becomes "1,234": a result_len of 5 holds it
	// unterminated, while 4 gives BUFFER_OVERFLOW and a needed size of 5.
	return _i18n_written(buf_size_needed, "unum_format", [&](UErrorCode *status) {
		return unum_format(reinterpret_cast<UNumberFormat *>(fmt), number, _u(result), result_len, nullptr, status);
	});
}

int i18n_unumber_destroy(i18n_unumber_format_h fmt)
{
	if (!fmt)
		return I18N_ERROR_INVALID_PARAMETER;
	unum_close(reinterpret_cast<UNumberFormat *>(fmt));
	return I18N_ERROR_NONE;
}

int i18n_ustring_from_UTF8(i18n_uchar *dest, int32_t dest_capacity, int32_t *dest_len, const char *src,
			   int32_t src_len)
{
	if (!src || src_len < -1 || dest_capacity < 0 || (!dest && dest_capacity > 0))
		return I18N_ERROR_INVALID_PARAMETER;
	// u_strFromUTF8 returns the buffer and gives the length through a pointer, so the lambda hands
	// back n instead; n starts at 0 in case ICU fails before setting it.
	return _i18n_written(dest_len, "u_strFromUTF8", [&](UErrorCode *status) {
		int32_t n = 0;
		u_strFromUTF8(_u(dest), dest_capacity, &n, src, src_len, status);
		return n;
	});
}

int i18n_ustring_to_UTF8(char *dest, int32_t dest_capacity, int32_t *dest_len, const i18n_uchar *src,
			 int32_t src_len)
{
	if (!src || src_len < -1 || dest_capacity < 0 || (!dest && dest_capacity > 0))
		return I18N_ERROR_INVALID_PARAMETER;
	// Capacity and reported length count bytes here, while src_len counts UTF-16 units. One unit
	// takes at most 3 bytes and a surrogate pair 4, so three bytes per unit, plus one for the
	// terminator, is enough.
	return _i18n_written(dest_len, "u_strToUTF8", [&](UErrorCode *status) {
		int32_t n = 0;
		u_strToUTF8(dest, dest_capacity, &n, _u(src), src_len, status);
		return n;
	});
}
