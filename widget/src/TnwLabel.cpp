/*
 * Makes a text label that can slide: creation hooks the two slide callbacks to the object, and
 * setText turns plain text into markup and hands it to the elm label. The style and alignment
 * setters just store values, so they show from the next setText on.
 */
#include "TnwLabel.h"
#include "TnwLog.h"

#include <Elementary.h>
#include <Label.h>
#include <stdlib.h>

#include <string>

TnwLabel::TnwLabel(const char *style)
	: m_style(style ? style : ""), m_repeat(false), m_fontSize(0), m_align(0.5), m_text(nullptr)
{
}

TnwLabel::~TnwLabel()
{
	free(m_text);
}

Evas_Object *TnwLabel::onCreateView(Evas_Object *parent, void *)
{
	Evas_Object *label = Contents::Label::addLabel(parent, m_style, __slideEndCb, __noSlidingCb, this);
	if (!label)
		TNW_LOGE("INVALID PARAM RETURN");
	return label;
}

void TnwLabel::setFontStyle(const char *fontName, int fontSize, const char *colorCode)
{
	if (fontName)
		m_fontName = fontName;
	if (colorCode)
		m_colorCode = colorCode;
	m_fontSize = fontSize;
}

void TnwLabel::setAlign(double align)
{
	m_align = align;
}

char *TnwLabel::buildMarkup(const char *text, double align, const char *fontName, int fontSize, const char *colorCode)
{
	if (!text)
		return nullptr;
	// The conversion escapes markup characters, so an ampersand or angle bracket in a title shows
	// as text and is not read as a tag.
	char *converted = elm_entry_utf8_to_markup(text);
	if (!converted)
		return nullptr;
	/* The font tag is closed by the generic closing tag. */
	std::string m = Contents::Label::buildMarkup(converted, align, fontName ? fontName : "", fontSize,
						     colorCode ? colorCode : "", "</text>");
	free(converted);
	return strdup(m.c_str());
}

void TnwLabel::setText(const char *text)
{
	Evas_Object *label = getEvasObj();
	char *markup = label ? buildMarkup(text, m_align, m_fontName.c_str(), m_fontSize, m_colorCode.c_str()) : nullptr;
	// With no label or a null text, both the shown text and m_text stay as they were.
	if (!markup) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	elm_object_text_set(label, markup);
	free(markup);
	// Copied before the old text is freed, so a caller may pass the pointer from getText.
	char *copy = strdup(text);
	free(m_text);
	m_text = copy;
}

void TnwLabel::startSliding(bool repeat)
{
	Evas_Object *label = getEvasObj();
	if (!label) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	m_repeat = repeat;
	Contents::Label::slide(label, ELM_LABEL_SLIDE_MODE_ALWAYS);
}

void TnwLabel::stopSliding()
{
	Evas_Object *label = getEvasObj();
	if (!label) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	Contents::Label::slide(label, ELM_LABEL_SLIDE_MODE_NONE);
}

void TnwLabel::onSlideEnd()
{
	// The slide mode set by startSliding keeps going by itself, so a single pass has to be ended
	// here.
	if (!m_repeat)
		stopSliding();
}

void TnwLabel::__slideEndCb(void *data, Evas_Object *, void *)
{
	static_cast<TnwLabel *>(data)->onSlideEnd();
}

void TnwLabel::__noSlidingCb(void *data, Evas_Object *, void *)
{
	static_cast<TnwLabel *>(data)->onNoSliding();
}
