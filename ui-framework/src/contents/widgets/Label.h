/* A text label: the text is shown inside alignment, font, size and colour
 * markup, and a long text may slide once or over and over.
 *
 * Create it with the base class's create (parent, data) and read its label
 * with getEvasObj. Main loop only; the slide hooks run there. */
#ifndef CONTENTS_LABEL_H
#define CONTENTS_LABEL_H

#include <WViewController.h>

#include <Elementary.h>

#include <string>

namespace Contents {

class Label : public app_assist::WViewController {
public:
	/* style: the label style; null or "" for the default. */
	explicit Label(const char *style = nullptr);

	/* Replaces the font and the colour (hex digits for "<color=#...>") when
	 * each is given; the size always (used when above 0). */
	void setFontStyle(const char *font, int fontSize, const char *color);
	/* 0.0 or less: left; 1.0 or more: right; else centred. */
	void setAlign(double align);
	/* Shows text (UTF-8) inside the markup and keeps it as given. A null
	 * text, or a label not yet created, changes nothing. */
	void setText(const char *text);
	/* The last text given to setText, owned by the label ("" before). */
	const char *getText() const;
	/* Slides the text; without repeat it stops at the first slide end. */
	void startSliding(bool repeat);
	void stopSliding();

	/* For labels on another controller base (the widget program's): what
	 * the framework's label does, without its log lines. */
	/* A shown elm_label on parent with style (empty: the default), a wrap
	 * width of 100 and the two slide hooks called with data; null when the
	 * toolkit gives none. */
	static Evas_Object *addLabel(Evas_Object *parent, const std::string &style, Evas_Smart_Cb slideEnd,
				     Evas_Smart_Cb noSliding, void *data);
	/* markupText (already markup) inside the align tag ("left" at 0.0 or
	 * less, "right" at 1.0 or more, else "center") and the font, font_size
	 * and color tags of the values set (empty, or size 0, for none), closed
	 * in the reverse order; fontEnd closes the font tag. */
	static std::string buildMarkup(const char *markupText, double align, const std::string &font, int fontSize,
				       const std::string &color, const char *fontEnd);
	/* Sets the slide mode and starts the slide (which stops it for none). */
	static void slide(Evas_Object *label, Elm_Label_Slide_Mode mode);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~Label() override;

	/* A slide came to its end: stops sliding unless it repeats. */
	virtual void onSlideEnd();
	/* The label said its text needs no sliding; nothing by default. */
	virtual void onNoSliding();

private:
	static void __slideEndCb(void *data, Evas_Object *obj, void *info);
	static void __noSlidingCb(void *data, Evas_Object *obj, void *info);

	std::string m_style;
	bool m_repeat = false;
	std::string m_font;
	std::string m_color;
	int m_fontSize = 0;
	double m_align = 0.5;
	std::string m_text;
};

} // namespace Contents

#endif
