/*
 * Wraps an elm_label whose text is rebuilt as markup each time it is set. onCreateView makes the
 * widget through the static addLabel with this object as callback data, so the toolkit's two slide
 * signals come back through the static handlers to the virtual hooks. Font, colour, size and
 * alignment are only stored by their setters, so they must be set before setText to show. The
 * static helpers touch no object state, which lets labels on another base share them.
 */
#include "Label.h"

#include <stdlib.h>

#define TNUI_LOG_FILE "Label"
#include "TnUiLog.h"

namespace Contents {

Label::Label(const char *style) : m_style(style ? style : "") {}

Label::~Label() {}

Evas_Object *Label::addLabel(Evas_Object *parent, const std::string &style, Evas_Smart_Cb slideEnd,
			     Evas_Smart_Cb noSliding, void *data)
{
	Evas_Object *label = elm_label_add(parent);
	if (!label)
		return nullptr;
	if (!style.empty())
		elm_object_style_set(label, style.c_str());
	elm_label_wrap_width_set(label, 100);
	evas_object_smart_callback_add(label, "slide,end", slideEnd, data);
	evas_object_smart_callback_add(label, "no,sliding", noSliding, data);
	evas_object_show(label);
	return label;
}

Evas_Object *Label::onCreateView(Evas_Object *parent, void *)
{
	return addLabel(parent, m_style, __slideEndCb, __noSlidingCb, this);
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
	// The toolkit would go on sliding by itself; a one-time slide is ended here, at its first end
	// signal, by setting the mode to none.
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

std::string Label::buildMarkup(const char *markupText, double align, const std::string &font, int fontSize,
			      const std::string &color, const char *fontEnd)
{
	// Size 30, colour "ff0000", no font and align 0.5 give align=center, font_size=30,
	// color=#ff0000, the text, then the closing tags for color, font_size and align.
	std::string markup = "<align=";
	markup += align <= 0.0 ? "left" : align >= 1.0 ? "right" : "center";
	markup += ">";
	if (!font.empty())
		markup += "<font=" + font + ">";
	if (fontSize > 0)
		markup += "<font_size=" + std::to_string(fontSize) + ">";
	if (!color.empty())
		markup += "<color=#" + color + ">";
	markup += markupText;
	if (!color.empty())
		markup += "</color>";
	if (fontSize > 0)
		markup += "</font_size>";
	if (!font.empty())
		markup += fontEnd;
	markup += "</align>";
	return markup;
}

void Label::setText(const char *text)
{
	Evas_Object *label = getEvasObj();
	// Escaping comes first, so that a "<" or "&" in the text is shown and not read as a tag. The
	// converted copy is ours to free; m_text keeps the unescaped text.
	char *converted = text && label ? elm_entry_utf8_to_markup(text) : nullptr;
	if (!converted) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	std::string markup = buildMarkup(converted, m_align, m_font, m_fontSize, m_color, "</font>");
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
	slide(label, ELM_LABEL_SLIDE_MODE_AUTO);
}

void Label::stopSliding()
{
	Evas_Object *label = getEvasObj();
	if (!label) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	slide(label, ELM_LABEL_SLIDE_MODE_NONE);
}

void Label::slide(Evas_Object *label, Elm_Label_Slide_Mode mode)
{
	elm_label_slide_mode_set(label, mode);
	elm_label_slide_go(label);
}

} // namespace Contents
