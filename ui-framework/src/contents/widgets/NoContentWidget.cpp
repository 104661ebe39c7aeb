/*
 * Builds a placeholder layout from up to four copied texts. The constructor duplicates the
 * strings, onCreateView puts them into the theme's parts through __setText, and the destructor
 * frees them. Whether a button appears is settled while the view is built. Its click reaches the
 * static handler, which calls the stored function; that function is read at click time, so it may
 * be set after the view exists.
 */
#include "NoContentWidget.h"

#include "Button.h"
#include "ui_extension_public.h"

#include <stdlib.h>
#include <string.h>

#define TNUI_LOG_FILE "NoContentWidget"
#include "TnUiLog.h"

namespace Contents {

namespace {

char *dupOrNull(const char *text)
{
	return text ? strdup(text) : nullptr;
}

} // namespace

NoContentWidget::NoContentWidget(const char *text, const char *mainText, const char *subText, const char *textDomain,
				 const char *title)
	: m_text(dupOrNull(text)), m_mainText(dupOrNull(mainText)), m_subText(dupOrNull(subText)),
	  m_title(dupOrNull(title)), m_textDomain(dupOrNull(textDomain))
{
}

NoContentWidget::~NoContentWidget()
{
	free(m_text);
	free(m_mainText);
	free(m_subText);
	free(m_title);
	free(m_textDomain);
}

void NoContentWidget::setBottomButtonCallback(std::function<void(void *)> func, void *value)
{
	m_clickFunc = std::move(func);
	m_clickValue = value;
}

void NoContentWidget::__noContentBottomBtnClickedCb(void *data, Evas_Object *, void *)
{
	NoContentWidget *self = static_cast<NoContentWidget *>(data);
	if (!self) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (self->m_clickFunc)
		self->m_clickFunc(self->m_clickValue);
}

void NoContentWidget::__setText(Evas_Object *layout, const char *part, const char *text)
{
	// A null text leaves its part untouched. With a domain the toolkit looks the text up as a
	// message id and translates it again when the language changes.
	if (!text)
		return;
	if (m_textDomain)
		elm_object_domain_translatable_part_text_set(layout, part, m_textDomain, text);
	else
		elm_object_part_text_set(layout, part, text);
}

Evas_Object *NoContentWidget::onCreateView(Evas_Object *parent, void *)
{
	TNUI_LOGI("");
	if (!parent) {
		TNUI_LOGE("parent is nullptr");
		return nullptr;
	}
	Evas_Object *layout = elm_layout_add(parent);
	if (!layout)
		return nullptr;
	elm_layout_theme_set(layout, "layout", "nocontents", "music/default");
	evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(layout, EVAS_HINT_FILL, EVAS_HINT_FILL);
	// Must follow elm_layout_theme_set, which loads the edje object that these colours are set on.
	uxt_theme_object_replace_color(layout, "T0222L1", "T0222L3");
	uxt_theme_object_replace_color(layout, "T0222L2", "T0222L4");

	__setText(layout, "elm.title.text", m_title);
	__setText(layout, "elm.text", m_text);
	__setText(layout, "elm.main.text", m_mainText);
	elm_object_signal_emit(layout, "text,disabled", "");
	elm_object_signal_emit(layout, "align.center", "elm");

	if (m_subText) {
		__setText(layout, "elm.help.text", m_subText);
		return layout;
	}
	if (!m_text) {
		// The callback data is this widget, which the click handler casts back. If create fails,
		// the button is destroyed and the layout is returned without it.
		Button *button = new Button(nullptr, "IDS_TN_BROWSE_ON_PHONE", nullptr, nullptr, nullptr, m_textDomain);
		if (button->create(layout, nullptr)) {
			button->setCallback(__noContentBottomBtnClickedCb, nullptr, nullptr, this);
			elm_object_part_content_set(layout, "elm.bottom.button", button->getEvasObj());
		} else {
			button->destroy();
		}
	}
	return layout;
}

void NoContentWidget::onDestroy()
{
	TNUI_LOGI("");
}

} // namespace Contents
