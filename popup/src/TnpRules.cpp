/* The pop-up program's choices. */
#include "TnpRules.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace TnpRules {

namespace {
const char *const kWhite = "FFFFFFFF";

// The attribute lets the compiler check the arguments against the format string; it sits on a
// separate declaration because GCC does not accept it there on a definition.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	char *out = nullptr;
	// vasprintf allocates as much as the result needs, so long translations are not cut off. A
	// negative count means failure and gives "".
	int n = vasprintf(&out, fmt, ap);
	va_end(ap);
	std::string s = n >= 0 && out ? out : "";
	free(out);
	return s;
}

bool present(const char *text)
{
	return text && *text;
}
} // namespace

TnPopupKind kindOf(const char *playview)
{
	if (!playview)
		return TN_POPUP_UPGRADE;
	// The comparisons are exact and case-sensitive, so a misspelt value ends up as the upgrade
	// pop-up.
	if (strcmp(playview, "bt-headset-connection-popup") == 0)
		return TN_POPUP_BT_CONNECT_POPUP;
	if (strcmp(playview, "sound-policy-error-popup") == 0)
		return TN_POPUP_SOUND_POLICY_ERROR_POPUP;
	if (strcmp(playview, "play-failed-error-popup") == 0)
		return TN_POPUP_PLAY_FAILED_ERROR_POPUP;
	return TN_POPUP_UPGRADE;
}

int errorNumberOf(const char *errorType)
{
	if (!errorType)
		return -1;
	// Parsing stops at the first character that is not part of a number: "7x" gives 7.
	return (int)strtol(errorType, nullptr, 10);
}

// The ids are string literals, so the pointers stay valid for good and must not be freed.
ErrorTexts errorTexts(int errorNumber, bool offline)
{
	switch (errorNumber) {
	case 2:
		return {"IDS_TN_ERROR_NOT_ACTIVE_DEVICE", nullptr};
	case 4:
		return {"IDS_TN_UNABLE_TO_LOGIN", "IDS_TN_PLEASE_TRY_AGAIN"};
	case 5:
		return {"IDS_TN_UNABLE_TO_LOGIN", "IDS_TN_CHECK_YOUR_CONNECTION"};
	case 6:
		return {"IDS_TN_WIFI_CONNECTION_LOST", "IDS_TN_SWITCHING_TO_STREAM_OVER_LTE"};
	case 7:
		return {"IDS_TN_ERROR_UNABLE_TO_PLAY_CHECK_YOUR_CONNECTION", nullptr};
	case 8:
		return {"IDS_TN_ERROR_STORAGE_FULL", "IDS_TN_ERROR_TO_DOWNLOAD_MUSIC_FREE_UP_SPACE"};
	case 9:
		return {"IDS_TN_ERROR_SONG_IS_UNAVAILABLE", nullptr};
	case 10:
		return {"IDS_TN_ERROR_UNSUPPORTED", nullptr};
	case 11:
		return {"IDS_TN_ERROR_PREFETCH_UNAVAILABE", nullptr};
	case 12:
		return {"IDS_TN_ERROR_YOUVE_HIT_DOWNLOAD_LIMIT", "IDS_TN_REMOVE_SONGS_FROM_YOUR_DEVICE_TO_DONWLOAD"};
	case 13:
		return {"IDS_TN_ERROR_ITS_BEEN_A_WHILE_ONLINE_GO_ONLINE_TO_KEEP_YOUR_MUSIC_UP_TO_DATE", nullptr};
	case 14:
		if (offline)
			return {"IDS_TN_ERROR_UNABLE_TO_PLAY_MUSIC",
				"IDS_TN_ERROR_LEAVE_OFFLINE_MODE_AND_MAKE_SURE_YOURE_ONLINE"};
		return {"IDS_TN_ERROR_UNABLE_TO_CONNECT", "IDS_TN_ERROR_GO_TO_SETTTING_TO_CONNECT_TO_THE_INTERNET"};
	case 15:
		return {"IDS_TN_ERROR_UNABLE_TO_CONNECT_TO_PHONE", "IDS_TN_ERROR_CHECK_BT_OR_WIFI_ON_VREL_AND_PHONE"};
	// This takes in -1 for a missing number, 0 for unreadable text, and also 1 and 3; errorMarkup
	// then yields "".
	default:
		return {nullptr, nullptr};
	}
}

// The text is inserted as it is, so it must already be escaped for markup, as translated() in the
// view does.
std::string lineMarkup(const char *style, int size, const std::string &text)
{
	return format("<color=#%s><font=Montserrat:style=%s><font_size=%d>%s</font_size></font></color>", kWhite, style,
		      size, text.c_str());
}

std::string errorMarkup(const char *title, const char *body)
{
	// Both must be tested first, or the title-only case below would drop the body. The blank of
	// size 20 between the two breaks makes the gap.
	if (present(title) && present(body))
		return lineMarkup("Regular", 28, title) + "<br><font_size=20> </font_size><br>" +
		       lineMarkup("Light", 24, body);
	if (present(title))
		return lineMarkup("Regular", 28, title);
	// A body on its own is set at 28, not the 24 it has beneath a title.
	if (present(body))
		return lineMarkup("Light", 28, body);
	return "";
}

// Here font is the full name, such as "Montserrat:style=Light", whereas lineMarkup takes just the
// style and adds the family itself.
std::string centredMarkup(const char *font, int size, const std::string &text)
{
	return format("<align=center><font=%s><font_size=%d><color=#%s>%s</color></font_size></font></align>", font, size,
		      kWhite, text.c_str());
}

} // namespace TnpRules
