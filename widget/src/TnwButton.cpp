// Wraps an Elementary button whose icon can be created, swapped or redrawn in place.
// onCreateView() builds the button from the constructor's values; the other methods work on the
// object from getEvasObj() and only log an error while there is none. createIcon() makes a new
// image and places it through setIcon(), whereas updateIcon() loads another group into the image
// already in the part.
#define TNW_LOG_TAG "TUNELOX"
#include "TnwButton.h"
#include "TnwLog.h"

#include <Button.h>
#include <Elementary.h>
#include <Utils.h>
#include <stdlib.h>
#include <ui_extension_public.h>

static char *_tnw_dup(const char *s)
{
	return s ? strdup(s) : nullptr;
}

TnwButton::TnwButton(const char *style, const char *text, Evas_Smart_Cb clicked, Evas_Smart_Cb pressed,
		     Evas_Smart_Cb unpressed, const char *textDomain)
	: m_style(style ? style : "default"), m_text(_tnw_dup(text)), m_normalColor(nullptr), m_pressedColor(nullptr),
	  m_dimColor(nullptr), m_icon(nullptr), m_image(nullptr), m_clicked(clicked), m_pressed(pressed),
	  m_unpressed(unpressed), m_textDomain(_tnw_dup(textDomain))
{
}

TnwButton::~TnwButton()
{
	free(m_text);
	free(m_normalColor);
	free(m_pressedColor);
	free(m_dimColor);
	free(m_textDomain);
}

Evas_Object *TnwButton::onCreateView(Evas_Object *parent, void *param)
{
	if (!parent) {
		TNW_LOGE("* Critical * parent is nullptr");
		return nullptr;
	}
	Evas_Object *button = Contents::Button::addButton(parent, m_style, m_text, m_textDomain, m_clicked, m_pressed,
							  m_unpressed, param);
	if (!button)
		TNW_LOGE("* Critical * button is nullptr");
	return button;
}

void TnwButton::setCallback(Evas_Smart_Cb clicked, Evas_Smart_Cb pressed, Evas_Smart_Cb unpressed, void *data)
{
	Evas_Object *button = getEvasObj();
	if (!button) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Each row pairs a signal name with the member holding its current callback, so one loop
	// serves all three. A null argument skips its row: passing only clicked leaves pressed and
	// unpressed with their old functions and old data.
	struct {
		const char *name;
		Evas_Smart_Cb *slot;
		Evas_Smart_Cb cb;
	} slots[] = {{"clicked", &m_clicked, clicked}, {"pressed", &m_pressed, pressed}, {"unpressed", &m_unpressed, unpressed}};
	for (auto &s : slots) {
		if (!s.cb)
			continue;
		// Smart callbacks add up, so without this removal the old function would run alongside the
		// new one.
		if (*s.slot)
			evas_object_smart_callback_del(button, s.name, *s.slot);
		*s.slot = s.cb;
		evas_object_smart_callback_add(button, s.name, s.cb, data);
	}
}

void TnwButton::createIcon(const char *file, const char *group, const char *part, const char *normalColor,
			   const char *pressedColor, const char *dimColor)
{
	Evas_Object *button = getEvasObj();
	if (!button) {
		TNW_LOGE("* Critical * parent is nullptr");
		return;
	}
	char *path = Contents::Utils::appResourceManagerGetPath(file);
	Evas_Object *icon = elm_icon_add(button);
	// Everything that can fail is tested before the members change, so a failed call leaves the
	// earlier icon and colour codes as they were.
	if (!path || !icon || !elm_image_file_set(icon, path, group)) {
		TNW_LOGE("* Critical * elm_image_file_set is fail");
		evas_object_del(icon);
		free(path);
		return;
	}
	free(path);
	free(m_normalColor);
	free(m_pressedColor);
	free(m_dimColor);
	m_normalColor = _tnw_dup(normalColor);
	m_pressedColor = _tnw_dup(pressedColor);
	m_dimColor = _tnw_dup(dimColor);
	// Must come before the colouring below, because setIcon() is what stores the new icon in
	// m_icon.
	setIcon(icon, part);
	m_image = elm_image_object_get(icon);
	if (m_normalColor) {
		uxt_theme_object_set_color(m_image, m_normalColor);
		uxt_theme_object_set_color(m_icon, m_normalColor);
	}
}

void TnwButton::updateIcon(const char *file, const char *group, const char *part, const char *colorCode)
{
	Evas_Object *button = getEvasObj();
	Evas_Object *content = button ? elm_object_part_content_get(button, part) : nullptr;
	char *path = Contents::Utils::appResourceManagerGetPath(file);
	// An empty part counts as a failure, so an icon must have been placed there first. The stored
	// colour codes are not touched, and a null colorCode leaves the image's colour as it is.
	if (!content || !path || !elm_image_file_set(content, path, group)) {
		TNW_LOGE("* Critical * elm_image_file_set is fail");
		free(path);
		return;
	}
	free(path);
	if (colorCode)
		uxt_theme_object_set_color(content, colorCode);
}

void TnwButton::setIcon(Evas_Object *icon, const char *part)
{
	Evas_Object *button = getEvasObj();
	if (!button || !icon) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	/* Icons are swapped (play and pause): the one shown before is kept
	 * aside, not deleted; it goes with the button. */
	Evas_Object *old = elm_object_part_content_get(button, part);
	if (old && old != icon) {
		// Setting new content would delete what the part holds; unsetting first hands the old icon
		// back alive. It is then hidden, since it would otherwise stay visible on the canvas
		// outside the button.
		elm_object_part_content_unset(button, part);
		evas_object_hide(old);
	}
	evas_object_size_hint_weight_set(icon, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(icon, EVAS_HINT_FILL, EVAS_HINT_FILL);
	elm_object_part_content_set(button, part, icon);
	evas_object_show(icon);
	m_icon = icon;
}

void TnwButton::setDisable(bool disabled)
{
	Evas_Object *button = getEvasObj();
	if (!button) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	elm_object_disabled_set(button, disabled ? EINA_TRUE : EINA_FALSE);
}
