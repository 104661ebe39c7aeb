/* The widget's icon button: an elm_button on the widget's own
 * ViewController base, with an icon image from the theme file coloured by
 * theme colour codes. The style is the caller's string (kept, not copied:
 * pass a literal); the text, colour codes and domain are copies. Smart
 * callbacks run on the main loop with the data given to create (param) or
 * setCallback. */
#ifndef TNW_BUTTON_H
#define TNW_BUTTON_H

#include "ViewController.h"

#include <Evas.h>

class TnwButton : public ViewController {
public:
	TnwButton(const char *style, const char *text, Evas_Smart_Cb clicked, Evas_Smart_Cb pressed,
		  Evas_Smart_Cb unpressed, const char *textDomain);
	~TnwButton() override;

	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override {}

	/* Each given callback replaces the one before; all get data. */
	void setCallback(Evas_Smart_Cb clicked, Evas_Smart_Cb pressed, Evas_Smart_Cb unpressed, void *data);
	/* An icon of group in the resource-path file into part, coloured
	 * normalColor; the three codes are kept. */
	void createIcon(const char *file, const char *group, const char *part, const char *normalColor,
			const char *pressedColor, const char *dimColor);
	/* The part's image shows group instead (coloured colorCode when given). */
	void updateIcon(const char *file, const char *group, const char *part, const char *colorCode);
	void setIcon(Evas_Object *icon, const char *part);
	void setDisable(bool disabled);

	const char *getStyle() const { return m_style; }

private:
	const char *m_style;
	char *m_text;
	char *m_normalColor;
	char *m_pressedColor;
	char *m_dimColor;
	Evas_Object *m_icon;
	Evas_Object *m_image;
	Evas_Smart_Cb m_clicked;
	Evas_Smart_Cb m_pressed;
	Evas_Smart_Cb m_unpressed;
	char *m_textDomain;
};

#endif
