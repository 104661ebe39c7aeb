/* i18n base utilities over ICU: the default locale, the date-pattern
 * generator, date formatters, calendars, number formatters and UTF-8/UTF-16
 * conversion.
 *
 * Texts of the i18n_uchar type are UTF-16 code units; lengths count units,
 * -1 meaning NUL-terminated. Handles are owned by the caller and released
 * with their destroy call. Results are i18n_error_e values. Any thread, but
 * a handle on one thread at a time; the default locale is process-wide. */
#ifndef UTILS_I18N_H
#define UTILS_I18N_H

#include <stdint.h>

#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_UTILITY_ICU (-0x01650000)

typedef enum {
	I18N_ERROR_NONE = TIZEN_ERROR_NONE,
	I18N_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	I18N_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	/* The result does not fit; the size it needs is reported. */
	I18N_ERROR_BUFFER_OVERFLOW = TIZEN_ERROR_UTILITY_ICU | 0x02,
	/* Any other failure of ICU (logged with its name). */
	I18N_ERROR_UNKNOWN = TIZEN_ERROR_UNKNOWN,
} i18n_error_e;

typedef uint16_t i18n_uchar;
/* Milliseconds since the epoch. */
typedef double i18n_udate;

typedef struct i18n_udatepg_s *i18n_udatepg_h;
typedef struct i18n_udate_format_s *i18n_udate_format_h;
typedef struct i18n_ucalendar_s *i18n_ucalendar_h;

/* ---- locale ---------------------------------------------------------------- */

/* "en_GB", "de_DE@calendar=..."; NULL returns to the environment's locale. */
int i18n_ulocale_set_default(const char *locale_id);
/* *locale: the default locale's id, owned by the library. */
int i18n_ulocale_get_default(const char **locale);

/* ---- date-pattern generator -------------------------------------------------- */

int i18n_udatepg_create(const char *locale, i18n_udatepg_h *dtpg);
/* The locale's best pattern for skeleton ("hhmm", "yMMMd"...). Writes at
 * most capacity units (terminated when there is room); *best_pattern_len is
 * the pattern's length, also when it did not fit (BUFFER_OVERFLOW). */
int i18n_udatepg_get_best_pattern(i18n_udatepg_h dtpg, const i18n_uchar *skeleton, int32_t len,
				  i18n_uchar *best_pattern, int32_t capacity, int32_t *best_pattern_len);
int i18n_udatepg_destroy(i18n_udatepg_h dtpg);

/* ---- date formatter ------------------------------------------------------------ */

typedef enum {
	I18N_UDATE_FULL = 0,
	I18N_UDATE_LONG = 1,
	I18N_UDATE_MEDIUM = 2,
	I18N_UDATE_SHORT = 3,
	I18N_UDATE_DEFAULT = I18N_UDATE_MEDIUM,
	I18N_UDATE_NONE = -1,
	/* Format with the given pattern: both styles must be PATTERN. */
	I18N_UDATE_PATTERN = -2,
} i18n_udate_format_style_e;

/* locale NULL: the default locale; tz_id NULL: the default zone; pattern
 * only with I18N_UDATE_PATTERN. */
int i18n_udate_create(i18n_udate_format_style_e time_style, i18n_udate_format_style_e date_style, const char *locale,
		      const i18n_uchar *tz_id, int32_t tz_id_len, const i18n_uchar *pattern, int32_t pattern_len,
		      i18n_udate_format_h *format);
/* Writes at most result_len units (terminated when there is room);
 * *buf_size_needed (may be NULL) is the text's length, also when it did not
 * fit (BUFFER_OVERFLOW). */
int i18n_udate_format_date(i18n_udate_format_h format, i18n_udate to_format, i18n_uchar *result, int32_t result_len,
			   int32_t *buf_size_needed);
int i18n_udate_destroy(i18n_udate_format_h format);

/* ---- calendar --------------------------------------------------------------------- */

typedef enum {
	I18N_UCALENDAR_TRADITIONAL = 0, /* the locale's own calendar */
	I18N_UCALENDAR_DEFAULT = I18N_UCALENDAR_TRADITIONAL,
	I18N_UCALENDAR_GREGORIAN = 1,
} i18n_ucalendar_type_e;

typedef enum {
	I18N_UCALENDAR_LENIENT = 0,
	I18N_UCALENDAR_FIRST_DAY_OF_WEEK = 1, /* 1 Sunday ... 7 Saturday */
	I18N_UCALENDAR_MINIMAL_DAYS_IN_FIRST_WEEK = 2,
} i18n_ucalendar_attribute_e;

/* zone_id NULL: the default zone; locale NULL: the default locale. */
int i18n_ucalendar_create(const i18n_uchar *zone_id, int32_t len, const char *locale, i18n_ucalendar_type_e type,
			  i18n_ucalendar_h *calendar);
int i18n_ucalendar_get_attribute(i18n_ucalendar_h calendar, i18n_ucalendar_attribute_e attr, int32_t *val);
int i18n_ucalendar_destroy(i18n_ucalendar_h calendar);

/* ---- number formatter ------------------------------------------------------------ */

typedef struct i18n_unumber_format_s *i18n_unumber_format_h;

typedef enum {
	I18N_UNUMBER_PATTERN_DECIMAL = 0,
	I18N_UNUMBER_DECIMAL = 1,
	I18N_UNUMBER_CURRENCY = 2,
	I18N_UNUMBER_PERCENT = 3,
} i18n_unumber_format_style_e;

/* locale NULL: the default locale ("ar_EG.UTF-8" style ids are taken: the
 * part from '.' on is ignored); pattern only with PATTERN_DECIMAL.
 * state/system.ini fail.i18n_unumber_create=<code> makes it fail with that
 * code (read at each call). */
int i18n_unumber_create(i18n_unumber_format_style_e style, const i18n_uchar *pattern, int32_t pattern_len,
			const char *locale, i18n_unumber_format_h *num_format);
/* The locale's digits of number. Writes at most result_len units
 * (terminated when there is room); *buf_size_needed (may be NULL) is the
 * text's length, also when it did not fit (BUFFER_OVERFLOW). */
int i18n_unumber_format(i18n_unumber_format_h fmt, int32_t number, i18n_uchar *result, int32_t result_len,
			int32_t *buf_size_needed);
int i18n_unumber_destroy(i18n_unumber_format_h fmt);

/* ---- conversion ------------------------------------------------------------------------ */

/* UTF-8 to UTF-16 and back. Write at most dest_capacity units or bytes
 * (terminated when there is room); *dest_len (may be NULL) is the full
 * length, also when it did not fit (BUFFER_OVERFLOW). Ill-formed input:
 * INVALID_PARAMETER. */
int i18n_ustring_from_UTF8(i18n_uchar *dest, int32_t dest_capacity, int32_t *dest_len, const char *src,
			   int32_t src_len);
int i18n_ustring_to_UTF8(char *dest, int32_t dest_capacity, int32_t *dest_len, const i18n_uchar *src,
			 int32_t src_len);

#ifdef __cplusplus
}
#endif

#endif
