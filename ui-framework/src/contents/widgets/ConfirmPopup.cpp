/*
 * Fills a base pop-up with a text layout and two icon buttons. onCreateView hands the base lambdas
 * for styling, content and buttons and then lets the base build the pop-up, so they must be
 * registered before that last call. The lambdas hold this or the addresses of members: texts, icon
 * groups and handlers are read when a lambda runs, and the object has to outlive them.
 */
#include "ConfirmPopup.h"

#include "RotaryManager.h"
#include "Utils.h"
#include "ui_extension_public.h"

#include <glib.h>
#include <stdlib.h>

#define TNUI_LOG_FILE "ConfirmPopup"
#include "TnUiLog.h"

using Contents::RotaryManager;
using Contents::Utils;

namespace {

// The arguments must come in this order: font, size, colour, text. The text goes in as it is, so a
// translation can carry markup of its own.
const char *kTextMarkup = "<align=center><font=%s><font_size=%d><color=#%s>%s</color></font_size></font></align>";

void setMarkup(Evas_Object *layout, const char *part, const char *font, const std::string &msgId)
{
	const char *text = Utils::getString(msgId.c_str());
	// When getString gives null, the message id itself is shown.
	gchar *markup = g_strdup_printf(kTextMarkup, font, 28, "FFFFFFFF", text ? text : msgId.c_str());
	elm_object_part_text_set(layout, part, markup);
	g_free(markup);
}

} // namespace

ConfirmPopup::ConfirmPopup() {}

ConfirmPopup::~ConfirmPopup() {}

void ConfirmPopup::setContents(const char *title, const char *text, const char *textDomain, const char *leftIconGroup,
			       const char *rightIconGroup, const char *edjeFile)
{
	// Null has to become "" because a std::string cannot be built from a null pointer. Labels
	// already built are not touched by a later call.
	m_title = title ? title : "";
	m_text = text ? text : "";
	m_textDomain = textDomain ? textDomain : "";
	m_leftIconGroup = leftIconGroup ? leftIconGroup : "";
	m_rightIconGroup = rightIconGroup ? rightIconGroup : "";
	m_edjeFile = edjeFile ? edjeFile : "";
}

void ConfirmPopup::setRightButtonCb(Handler func, void *value)
{
	m_rightFunc = std::move(func);
	m_rightValue = value;
}

void ConfirmPopup::setLeftButtonCb(Handler func, void *value)
{
	m_leftFunc = std::move(func);
	m_leftValue = value;
}

void ConfirmPopup::setDestroyCb(Handler func, void *value)
{
	m_destroyFunc = std::move(func);
	m_destroyValue = value;
}

/* An icon button: its handler runs, then the pop-up closes (the keep-open
 * flag is left as it comes). */
void ConfirmPopup::__addIconButton(const char *style, const std::string *iconGroup, Handler *handler, void **value)
{
	// style is captured as a bare pointer, so it has to be text that lives on, like the literals
	// onCreateView passes.
	addButton(
		"",
		[handler, value](bool *) {
			// Calling an empty std::function throws, so a handler that was not set is skipped.
			if (*handler)
				(*handler)(*value);
		},
		[this, style, iconGroup](Evas_Object *button) {
			elm_object_style_set(button, style);
			Evas_Object *icon = elm_image_add(button);
			char *path = Utils::appResourceManagerGetPath(m_edjeFile.c_str());
			// A failed load is only logged: the button is still made, without its picture.
			if (!path || !elm_image_file_set(icon, path, iconGroup->c_str()))
				TNUI_LOGE("failed to load icon %s", iconGroup->c_str());
			free(path);
			evas_object_size_hint_weight_set(icon, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
			elm_object_part_content_set(button, "elm.swallow.content", icon);
			evas_object_show(icon);
		});
}

Evas_Object *ConfirmPopup::onCreateView(Evas_Object *parent, void *param)
{
	setOnPopupCreated([](Evas_Object *popup) {
		elm_object_style_set(popup, "circle");
		uxt_popup_set_rotary_event_enabled(popup, EINA_TRUE);
		/* The item goes with the pop-up object (keep off). */
		Contents::RotaryItem *item = nullptr;
		RotaryManager *rotary = RotaryManager::getInstance();
		if (rotary->addItem(&item, false) == 0)
			rotary->setItemObject(item, popup, 1);
	});
	setContent([this](Evas_Object *popup) { return __createContent(popup); });
	__addIconButton("popup/circle/left", &m_leftIconGroup, &m_leftFunc, &m_leftValue);
	__addIconButton("popup/circle/right", &m_rightIconGroup, &m_rightFunc, &m_rightValue);
	return WPopupController::onCreateView(parent, param);
}

Evas_Object *ConfirmPopup::__createContent(Evas_Object *parent)
{
	TNUI_LOGI("");
	Evas_Object *layout = elm_layout_add(parent);
	if (!layout)
		return nullptr;
	// The text parts set below belong to this group, so it has to be loaded before them.
	elm_layout_theme_set(layout, "layout", "popup", "content/buttons2_logo");
	if (!m_title.empty())
		setMarkup(layout, "elm.text.title", "Montserrat:style=Bold", m_title);
	if (!m_text.empty())
		setMarkup(layout, "elm.text", "Montserrat:style=Regular", m_text);
	return layout;
}

void ConfirmPopup::onDestroy()
{
	TNUI_LOGI("");
	if (m_destroyFunc)
		m_destroyFunc(m_destroyValue);
}
