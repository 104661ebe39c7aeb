/* The message pop-up of the main program: a circle pop-up with the logo
 * title (unless hideTitle), a main and a second text, an optional bottom
 * button, an invisible button over the content, and an optional time-out.
 *
 * Texts are stored markup-escaped; the button text is a message id. Set
 * timeout and hideTitle right after construction, before the pop-up is
 * attached. Callbacks run on the main loop; the bool* argument is the
 * pop-up controller's keep-going flag (left true, the pop-up closes). */
#ifndef TN_POPUP_H
#define TN_POPUP_H

#include <WPopupController.h>

#include <functional>
#include <string>

class TnPopup : public app_assist::WPopupController {
public:
	TnPopup();

	void setText(const char *text);
	void setSubText(const char *text, bool inParentheses);
	void setButton(const char *style, const char *text, std::function<void(bool *)> callback);
	void setTouchCallback(const char *style, std::function<void(bool *)> callback);
	void setDestroyCallback(std::function<void(int)> callback, int value);

	/* Seconds; 0 or less: no time-out. */
	double timeout = 0.0;
	/* No logo title. */
	bool hideTitle = false;

protected:
	bool onCreate(void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnPopup() override;

private:
	std::string m_text;
	std::string m_subText;
	bool m_subTextInParentheses = false;
	std::string m_buttonStyle;
	std::string m_buttonText;
	std::string m_touchStyle = "transparent";
	std::function<void(bool *)> m_touchCallback;
	std::function<void(bool *)> m_buttonCallback;
	std::function<void(int)> m_destroyCallback;
	int m_destroyValue = 0;
};

#endif
