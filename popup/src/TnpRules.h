/* The pop-up program's choices, apart from any widget: which pop-up a
 * launch asks for, the message ids of a play-failed error and the markup
 * of the texts. Pure functions; any thread. */
#ifndef TNP_RULES_H
#define TNP_RULES_H

#include <string>

enum TnPopupKind {
	TN_POPUP_UPGRADE = 0,
	TN_POPUP_BT_CONNECT_POPUP = 1,
	TN_POPUP_SOUND_POLICY_ERROR_POPUP = 2,
	TN_POPUP_PLAY_FAILED_ERROR_POPUP = 3,
};

namespace TnpRules {

/* The kind the extra "playview" names; null or any other value is the
 * upgrade pop-up. */
TnPopupKind kindOf(const char *playview);

/* The error number of the extra "errorType": strtol base 10 ("abc" is 0);
 * -1 when it is missing. */
int errorNumberOf(const char *errorType);

/* The message ids of a play-failed error: a title and a body, each null
 * when the error has none. offline: the offline setting, which decides
 * error 14. */
struct ErrorTexts {
	const char *title;
	const char *body;
};
ErrorTexts errorTexts(int errorNumber, bool offline);

/* One line of white text in Montserrat of that style and size. */
std::string lineMarkup(const char *style, int size, const std::string &text);
/* The pop-up's text from translated texts (empty or null when missing):
 * both as title (Regular 28) and body (Light 24) with a gap between; only
 * the title as one Regular 28 line; only the body as one Light 28 line;
 * neither: "". */
std::string errorMarkup(const char *title, const char *body);
/* A centred line: "<align=center><font=..><font_size=..><color=#..>..". */
std::string centredMarkup(const char *font, int size, const std::string &text);

} // namespace TnpRules

#endif
