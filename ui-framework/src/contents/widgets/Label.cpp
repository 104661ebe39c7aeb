#include "Label.h"

#include <stdlib.h>

#define TNUI_LOG_FILE "Label"
#include "TnUiLog.h"

namespace Contents {

Label::Label(const char *style) : m_style(style ? style : "") {}

Label::~Label() {}

Evas_Object *Label::onCreateView(Evas_Object *parent, void *)
{
	Evas_Object *label = elm_label_add(parent);
	if (!label)
		return nullptr;
	if (!m_style.empty())
		elm_object_style_set(label, m_style.c_str());
	elm_label_wrap_width_set(label, 100);
	evas_object_smart_callback_add(label, "slide,end", __slideEndCb, this);
	evas_object_smart_callback_add(label, "no,sliding", __noSlidingCb, this);
	evas_object_show(label);
	return label;
}

void Label::onDestroy() {}

void Label::__slideEndCb(void *data, Evas_Object *, void *)
{
	Label *self = static_cast<Label *>(data);
	if (!self) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	self->onSlideEnd();
}

void Label::__noSlidingCb(void *data, Evas_Object *, void *)
{
	Label *self = static_cast<Label *>(data);
	if (!self) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	self->onNoSliding();
}

void Label::onSlideEnd()
{
	if (!m_repeat)
		stopSliding();
}

void Label::onNoSliding() {}

void Label::setFontStyle(const char *font, int fontSize, const char *color)
{
	if (font)
		m_font = font;
	if (color)
		m_color = color;
	m_fontSize = fontSize;
}

void Label::setAlign(double align)
{
	m_align = align;
}

void Label::setText(const char *text)
{
	Evas_Object *label = getEvasObj();
	char *converted = text && label ? elm_entry_utf8_to_markup(text) : nullptr;
	if (!converted) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	const char *align = m_align <= 0.0 ? "left" : m_align >= 1.0 ? "right" : "center";
	std::string markup = std::string("<align=") + align + ">";
	if (!m_font.empty())
		markup += "<font=" + m_font + ">";
	if (m_fontSize > 0)
		markup += "<font_size=" + std::to_string(m_fontSize) + ">";
	if (!m_color.empty())
		markup += "<color=#" + m_color + ">";
	markup += converted;
	if (!m_color.empty())
		markup += "</color>";
	if (m_fontSize > 0)
		markup += "</font_size>";
	if (!m_font.empty())
		markup += "</font>";
	markup += "</align>";
	free(converted);
	elm_object_text_set(label, markup.c_str());
	m_text = text;
}

const char *Label::getText() const
{
	return m_text.c_str();
}

void Label::startSliding(bool repeat)
{
	Evas_Object *label = getEvasObj();
	if (!label) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	m_repeat = repeat;
	elm_label_slide_mode_set(label, ELM_LABEL_SLIDE_MODE_AUTO);
	elm_label_slide_go(label);
}

void Label::stopSliding()
{
	Evas_Object *label = getEvasObj();
	if (!label) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	elm_label_slide_mode_set(label, ELM_LABEL_SLIDE_MODE_NONE);
	elm_label_slide_go(label);
}

} // namespace Contents
