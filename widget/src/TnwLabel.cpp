#include "TnwLabel.h"
#include "TnwLog.h"

#include <Elementary.h>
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
	Evas_Object *label = elm_label_add(parent);
	if (!label) {
		TNW_LOGE("INVALID PARAM RETURN");
		return nullptr;
	}
	if (!m_style.empty())
		elm_object_style_set(label, m_style.c_str());
	elm_label_wrap_width_set(label, 100);
	evas_object_smart_callback_add(label, "slide,end", __slideEndCb, this);
	evas_object_smart_callback_add(label, "no,sliding", __noSlidingCb, this);
	evas_object_show(label);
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
	char *converted = elm_entry_utf8_to_markup(text);
	if (!converted)
		return nullptr;
	bool font = fontName && *fontName;
	bool color = colorCode && *colorCode;
	std::string m = "<align=";
	m += align <= 0.0 ? "left" : align >= 1.0 ? "right" : "center";
	m += ">";
	if (font)
		m += std::string("<font=") + fontName + ">";
	if (fontSize > 0)
		m += "<font_size=" + std::to_string(fontSize) + ">";
	if (color)
		m += std::string("<color=#") + colorCode + ">";
	m += converted;
	if (color)
		m += "</color>";
	if (fontSize > 0)
		m += "</font_size>";
	/* The font tag is closed by the generic closing tag. */
	if (font)
		m += "</text>";
	m += "</align>";
	free(converted);
	return strdup(m.c_str());
}

void TnwLabel::setText(const char *text)
{
	Evas_Object *label = getEvasObj();
	char *markup = label ? buildMarkup(text, m_align, m_fontName.c_str(), m_fontSize, m_colorCode.c_str()) : nullptr;
	if (!markup) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	elm_object_text_set(label, markup);
	free(markup);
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
	elm_label_slide_mode_set(label, ELM_LABEL_SLIDE_MODE_ALWAYS);
	elm_label_slide_go(label);
}

void TnwLabel::stopSliding()
{
	Evas_Object *label = getEvasObj();
	if (!label) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	elm_label_slide_mode_set(label, ELM_LABEL_SLIDE_MODE_NONE);
	elm_label_slide_go(label);
}

void TnwLabel::onSlideEnd()
{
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
