/* Dates and times formatted the way the watch's region setting asks
 * ("db/menu_widget/regionformat"), through the platform's i18n calls: a
 * date-pattern generator, a date formatter and a calendar. Log tag WAPP.
 *
 * Static functions; main loop only. getFormattedDateString sets the
 * process-wide default locale from the region format as a side effect. */
#ifndef TN_ICU_DATA_MODEL_H
#define TN_ICU_DATA_MODEL_H

#include <time.h>

class TnIcuDataModel {
public:
	/* Formats time (seconds since the epoch) with the best pattern for
	 * skeleton in locale (null: the default locale) and zone (null: the
	 * default zone) into out, at most outSize bytes (truncated, always
	 * terminated). The skeleton "a" is used as the pattern unchanged. True
	 * when out holds the text; out is left as it was otherwise. */
	static bool getFormattedDateString(time_t time, char *out, int outSize, const char *locale,
					   const char *skeleton, const char *zone);
	/* Writes the AM/PM marker of time into ampmOut (32 bytes). True when
	 * the marker is absent from timeText or leads it. */
	static bool getFormattedAmpmString(time_t time, const char *timeText, char *ampmOut, int ignored,
					   const char *zone);
	/* The zone id the time-zone link names (caller frees); null when the
	 * link cannot be read or does not point into the zone directory. */
	static char *getCurrentTimeZone();
	/* The region format without ".UTF-8" (caller frees); "en_US" when it
	 * cannot be read. */
	static char *getCurrentRegionFormat();
	/* 1 Sunday to 7 Saturday for the default locale; -1 on failure. */
	static int getFirstDayOfWeek();
	/* True when the region format is missing or starts with "ar", "fa",
	 * "ur" or "he". */
	static bool isRtlRegionFormat();

private:
	TnIcuDataModel() = delete;
};

#endif
