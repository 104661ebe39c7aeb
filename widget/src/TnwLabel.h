/* The widget's sliding text label: an elm_label on the widget's own
 * ViewController base. setText wraps the text in align, font, size and
 * colour tags; startSliding slides it once (or on and on). Main loop. */
#ifndef TNW_LABEL_H
#define TNW_LABEL_H

#include "ViewController.h"

#include <string>

class TnwLabel : public ViewController {
public:
	explicit TnwLabel(const char *style);
	~TnwLabel() override;

	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override {}
	virtual void onSlideEnd();
	virtual void onNoSliding() {}

	/* Each only when given; the size always. */
	void setFontStyle(const char *fontName, int fontSize, const char *colorCode);
	void setAlign(double align);
	void setText(const char *text);
	/* The last text set (owned by the label), or null. */
	const char *getText() const { return m_text; }
	void startSliding(bool repeat);
	void stopSliding();

	/* The label markup of text (converted from UTF-8); a fresh string
	 * (free()), or null when text is null or cannot be converted. */
	static char *buildMarkup(const char *text, double align, const char *fontName, int fontSize,
				 const char *colorCode);

private:
	static void __slideEndCb(void *data, Evas_Object *obj, void *info);
	static void __noSlidingCb(void *data, Evas_Object *obj, void *info);

	std::string m_style;
	bool m_repeat;
	std::string m_fontName;
	std::string m_colorCode;
	int m_fontSize;
	double m_align;
	char *m_text;
};

#endif
