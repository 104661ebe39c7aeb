/* A push button: a style, a text (or a message id of a text domain), an
 * icon coloured by up to three colour codes, and the smart callbacks
 * "clicked", "pressed" and "unpressed".
 *
 * Create it with the base class's create (parent, data): data is the user
 * data the callbacks get. Colour codes are the theme's colour classes
 * (uxt_theme_object_set_color). Main loop only; callbacks run there. */
#ifndef CONTENTS_BUTTON_H
#define CONTENTS_BUTTON_H

#include <WViewController.h>

#include <Elementary.h>

namespace Contents {

class Button : public app_assist::WViewController {
public:
	/* Every argument may be null: the style is then "default". The texts
	 * are copied. With a text domain, text is a message id shown
	 * translated. */
	explicit Button(const char *style = nullptr, const char *text = nullptr, Evas_Smart_Cb clicked = nullptr,
			Evas_Smart_Cb pressed = nullptr, Evas_Smart_Cb unpressed = nullptr,
			const char *textDomain = nullptr);

	/* Null forgets the stored text and leaves the shown one. */
	void setText(const char *text);
	/* Replaces only the callbacks given (each with data). */
	void setCallback(Evas_Smart_Cb clicked, Evas_Smart_Cb pressed, Evas_Smart_Cb unpressed, void *data);
	/* Puts obj into part (null: the button's icon) and keeps it as the
	 * icon. */
	void setIcon(Evas_Object *obj, const char *part);
	/* An icon from file (relative to the resource directory) and group,
	 * put into part with the colour codes given; the first is applied. */
	void createIcon(const char *file, const char *group, const char *part, const char *firstColorCode,
			const char *secondColorCode, const char *thirdColorCode);
	/* The same as an image: shown in part, not kept as the icon, not
	 * coloured. */
	void createImage(const char *file, const char *group, const char *part, const char *firstColorCode,
			 const char *secondColorCode, const char *thirdColorCode);
	/* Loads file and group into the image in part; colours it with code
	 * when one is given. */
	void updateIcon(const char *file, const char *group, const char *part, const char *colorCode);
	/* Takes part's content out (the caller owns it) and forgets the icon. */
	Evas_Object *unsetIcon(const char *part);
	/* Replaces the three colour codes (null clears one). */
	void setColorCode(const char *first, const char *second, const char *third);
	void applyFirstColorCode();
	void applySecondColorCode();
	/* Replaces the third code when given, then applies the third code. */
	void setThirdColorCode(const char *code);
	/* Releases a held press, then disables or enables the button. */
	void setDisable(bool disable);

	/* For buttons on another controller base (the widget program's): what
	 * the framework's button does, without its log lines. */
	/* A shown elm_button on parent with style, text (a message id of
	 * textDomain when one is given; none: no text), expanding and filling,
	 * and each given callback on "clicked", "pressed" and "unpressed" with
	 * data; null when the toolkit gives none. */
	static Evas_Object *addButton(Evas_Object *parent, const char *style, const char *text, const char *textDomain,
				      Evas_Smart_Cb clicked, Evas_Smart_Cb pressed, Evas_Smart_Cb unpressed, void *data);
	/* Shows text (null: nothing changes) as above. */
	static void setButtonText(Evas_Object *button, const char *text, const char *textDomain);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~Button() override;

private:
	void __applyColorCode(const char *code);
	/* An image widget made by add on the button, loaded from file and
	 * group, the colour codes given stored; null (logged) on failure. */
	Evas_Object *__newImage(Evas_Object *(*add)(Evas_Object *), const char *file, const char *group,
				const char *firstColorCode, const char *secondColorCode, const char *thirdColorCode);

	/* Copied: a caller's temporary style text must not be read later. */
	char *m_style = nullptr;
	char *m_text = nullptr;
	char *m_firstColorCode = nullptr;
	char *m_secondColorCode = nullptr;
	char *m_thirdColorCode = nullptr;
	Evas_Object *m_icon = nullptr;
	Evas_Object *m_image = nullptr;
	Evas_Smart_Cb m_clicked = nullptr;
	Evas_Smart_Cb m_pressed = nullptr;
	Evas_Smart_Cb m_unpressed = nullptr;
	char *m_textDomain = nullptr;
};

} // namespace Contents

#endif
