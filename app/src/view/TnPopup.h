/* The main program's message pop-up: the logo or no title, a main text and
 * an optional second text, optionally a bottom button; the whole face is
 * one tap target. A tap closes it unless the touch callback clears the
 * close flag; a time-out above 0 closes it by itself.
 *
 * Fill it, set `timeout` and `hideTitle`, then attach it to a view
 * (app_assist::WViewController::attachPopup): the view owns it. The
 * destroy callback runs however it ends. Texts are stored escaped as
 * markup and translated (Contents::Utils::getString) when shown. Main loop
 * only; every callback runs there. */
#ifndef TN_POPUP_H
#define TN_POPUP_H

#include <WPopupController.h>

#include <functional>
#include <string>

class TnPopup : public app_assist::WPopupController {
public:
	typedef std::function<void(bool *close)> TapCallback;
	typedef std::function<void(int value)> DestroyCallback;

	TnPopup();

	/* Null stores the empty text. */
	void setText(const char *text);
	/* Null stores the empty text; inParentheses shows it as "(text)". */
	void setSubText(const char *text, bool inParentheses);
	/* Style and text id are kept when non-null; no button while the text
	 * id is empty. */
	void setButton(const char *style, const char *text, TapCallback callback);
	/* The style of the invisible button over the face, kept when
	 * non-null. */
	void setTouchCallback(const char *style, TapCallback callback);
	void setDestroyCallback(DestroyCallback callback, int value);

	/* Seconds; 0 or less: no time-out. */
	double timeout;
	/* No logo title. */
	bool hideTitle;

	/* The markup of the pop-up's text from already translated texts (either
	 * may be null or empty); an empty result means no text. */
	static std::string composeText(const char *main, const char *sub);
	/* Adds the program's theme ("edje/tunelox.edj", which holds the pop-up
	 * layouts) to the toolkit's theme, once per process. A program calls
	 * it before it builds its first screen: added later, it re-themes the
	 * screens shown, and a re-themed list draws no rows until it scrolls. */
	static void useTheme();

protected:
	bool onCreate(void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnPopup() override;

private:
	Evas_Object *__createContent(Evas_Object *parent);
	static void __onContentClicked(void *data, Evas_Object *obj, void *info);
	static void __onTimeout(void *data, Evas_Object *obj, void *info);

	std::string __text;
	std::string __subText;
	bool __subInParentheses;
	std::string __buttonStyle;
	std::string __buttonText;
	std::string __touchStyle;
	TapCallback __touchCallback;
	TapCallback __buttonCallback;
	DestroyCallback __destroyCallback;
	int __destroyValue;
};

#endif
