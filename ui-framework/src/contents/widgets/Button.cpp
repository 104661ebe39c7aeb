/*
 * Wraps an elm_button in a view controller that keeps its own copies of style, text, text domain
 * and colour codes. Text and callbacks set before the widget exists are only stored; onCreateView
 * then builds the widget from them through addButton, and later calls update both. Icons need the
 * widget first. The icon is a borrowed pointer: the button widget holds the object, and a delete
 * callback clears m_icon when it goes, so code that changes m_icon has to move that callback
 * along.
 */
#include "Button.h"

#include "Utils.h"
#include "ui_extension_public.h"

#include <stdlib.h>
#include <string.h>

#define TNUI_LOG_FILE "Button"
#include "TnUiLog.h"

namespace Contents {

namespace {

char *dupOrNull(const char *text)
{
	return text ? strdup(text) : nullptr;
}

// Frees the old copy first, so text must not point into the slot's own string.
void replaceText(char **slot, const char *text)
{
	free(*slot);
	*slot = dupOrNull(text);
}

/* Loads file (under the resource directory) and group into image. */
bool loadImage(Evas_Object *image, const char *file, const char *group)
{
	// The path is an allocated string, freed here on both outcomes; a null one counts as a failed
	// load.
	char *path = Utils::appResourceManagerGetPath(file);
	bool ok = path && elm_image_file_set(image, path, group);
	free(path);
	if (!ok)
		TNUI_LOGE("elm_image_file_set is fail");
	return ok;
}

/* The icon may be deleted with its part's content: forget it then. */
void onIconDel(void *data, Evas *, Evas_Object *obj, void *)
{
	Evas_Object **icon = static_cast<Evas_Object **>(data);
	if (*icon == obj)
		*icon = nullptr;
}

} // namespace

Button::Button(const char *style, const char *text, Evas_Smart_Cb clicked, Evas_Smart_Cb pressed,
	       Evas_Smart_Cb unpressed, const char *textDomain)
	: m_style(dupOrNull(style)), m_text(dupOrNull(text)), m_clicked(clicked), m_pressed(pressed),
	  m_unpressed(unpressed), m_textDomain(dupOrNull(textDomain))
{
}

Button::~Button()
{
	// The icon may outlive this object, and onIconDel would then write into freed memory. Function
	// and data must both match those of the add call for the callback to be removed.
	if (m_icon)
		evas_object_event_callback_del_full(m_icon, EVAS_CALLBACK_DEL, onIconDel, &m_icon);
	free(m_style);
	free(m_text);
	free(m_firstColorCode);
	free(m_secondColorCode);
	free(m_thirdColorCode);
	free(m_textDomain);
}

void Button::setButtonText(Evas_Object *button, const char *text, const char *textDomain)
{
	if (!button || !text)
		return;
	if (textDomain)
		elm_object_domain_translatable_text_set(button, textDomain, text);
	else
		elm_object_text_set(button, text);
}

Evas_Object *Button::addButton(Evas_Object *parent, const char *style, const char *text, const char *textDomain,
			       Evas_Smart_Cb clicked, Evas_Smart_Cb pressed, Evas_Smart_Cb unpressed, void *data)
{
	Evas_Object *button = elm_button_add(parent);
	if (!button)
		return nullptr;
	elm_object_style_set(button, style);
	setButtonText(button, text, textDomain);
	evas_object_size_hint_weight_set(button, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(button, EVAS_HINT_FILL, EVAS_HINT_FILL);
	if (clicked)
		evas_object_smart_callback_add(button, "clicked", clicked, data);
	if (pressed)
		evas_object_smart_callback_add(button, "pressed", pressed, data);
	if (unpressed)
		evas_object_smart_callback_add(button, "unpressed", unpressed, data);
	evas_object_show(button);
	return button;
}

Evas_Object *Button::onCreateView(Evas_Object *parent, void *param)
{
	if (!parent) {
		TNUI_LOGE("parent is nullptr");
		return nullptr;
	}
	Evas_Object *button = addButton(parent, m_style ? m_style : "default", m_text, m_textDomain, m_clicked,
					m_pressed, m_unpressed, param);
	if (!button)
		TNUI_LOGE("button is nullptr");
	return button;
}

void Button::onDestroy() {}

void Button::setText(const char *text)
{
	replaceText(&m_text, text);
	// Before creation getEvasObj gives null, so the text is only stored and onCreateView shows it.
	setButtonText(getEvasObj(), m_text, m_textDomain);
}

void Button::setCallback(Evas_Smart_Cb clicked, Evas_Smart_Cb pressed, Evas_Smart_Cb unpressed, void *data)
{
	struct {
		const char *signal;
		Evas_Smart_Cb given;
		Evas_Smart_Cb *stored;
	} slots[] = {
		{"clicked", clicked, &m_clicked},
		{"pressed", pressed, &m_pressed},
		{"unpressed", unpressed, &m_unpressed},
	};
	Evas_Object *button = getEvasObj();
	for (auto &s : slots) {
		if (!s.given)
			continue;
		// Before creation only the function is kept; its user data is then the param given to
		// onCreateView.
		if (button) {
			// Evas adds callbacks rather than replacing them, so without this removal the old and
			// the new function would both run on one click.
			if (*s.stored)
				evas_object_smart_callback_del(button, s.signal, *s.stored);
			evas_object_smart_callback_add(button, s.signal, s.given, data);
		}
		*s.stored = s.given;
	}
}

void Button::setIcon(Evas_Object *obj, const char *part)
{
	Evas_Object *button = getEvasObj();
	if (!button || !obj) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	evas_object_size_hint_weight_set(obj, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(obj, EVAS_HINT_FILL, EVAS_HINT_FILL);
	// Setting the content deletes what the part held. If that was the old icon, onIconDel has
	// already cleared m_icon when it is tested below; an old icon in another part is still alive
	// and must lose its callback there.
	elm_object_part_content_set(button, part, obj);
	evas_object_show(obj);
	if (m_icon)
		evas_object_event_callback_del_full(m_icon, EVAS_CALLBACK_DEL, onIconDel, &m_icon);
	m_icon = obj;
	evas_object_event_callback_add(obj, EVAS_CALLBACK_DEL, onIconDel, &m_icon);
}

Evas_Object *Button::__newImage(Evas_Object *(*add)(Evas_Object *), const char *file, const char *group,
				const char *firstColorCode, const char *secondColorCode, const char *thirdColorCode)
{
	Evas_Object *button = getEvasObj();
	if (!button) {
		TNUI_LOGE("parent is nullptr");
		return nullptr;
	}
	Evas_Object *image = add(button);
	if (!image || !loadImage(image, file, group)) {
		evas_object_del(image);
		return nullptr;
	}
	// A null code keeps the stored one here, while in setColorCode it clears it. The codes change
	// only after the image has loaded, so a failed load leaves the old ones.
	if (firstColorCode)
		replaceText(&m_firstColorCode, firstColorCode);
	if (secondColorCode)
		replaceText(&m_secondColorCode, secondColorCode);
	if (thirdColorCode)
		replaceText(&m_thirdColorCode, thirdColorCode);
	return image;
}

void Button::createIcon(const char *file, const char *group, const char *part, const char *firstColorCode,
			const char *secondColorCode, const char *thirdColorCode)
{
	Evas_Object *icon = __newImage(elm_icon_add, file, group, firstColorCode, secondColorCode, thirdColorCode);
	if (!icon)
		return;
	setIcon(icon, part);
	// Must follow setIcon: the colour goes to m_icon, which does not name the new icon until then.
	applyFirstColorCode();
}

void Button::createImage(const char *file, const char *group, const char *part, const char *firstColorCode,
			 const char *secondColorCode, const char *thirdColorCode)
{
	Evas_Object *image = __newImage(elm_image_add, file, group, firstColorCode, secondColorCode, thirdColorCode);
	if (!image)
		return;
	evas_object_size_hint_weight_set(image, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(image, EVAS_HINT_FILL, EVAS_HINT_FILL);
	elm_object_part_content_set(getEvasObj(), part, image);
	evas_object_show(image);
}

void Button::updateIcon(const char *file, const char *group, const char *part, const char *colorCode)
{
	Evas_Object *button = getEvasObj();
	if (!button)
		return;
	Evas_Object *image = elm_object_part_content_get(button, part);
	if (!image) {
		TNUI_LOGE("elm_image_file_set is fail");
		return;
	}
	if (!loadImage(image, file, group))
		return;
	// Applied to this image once and not stored, so a later applyFirstColorCode on the icon brings
	// the stored colour back.
	if (colorCode)
		uxt_theme_object_set_color(image, colorCode);
}

Evas_Object *Button::unsetIcon(const char *part)
{
	Evas_Object *button = getEvasObj();
	if (!button) {
		TNUI_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	Evas_Object *obj = elm_object_part_content_unset(button, part);
	// The object now belongs to the caller and may outlive this button, so its link to m_icon has
	// to go.
	if (m_icon)
		evas_object_event_callback_del_full(m_icon, EVAS_CALLBACK_DEL, onIconDel, &m_icon);
	m_icon = nullptr;
	return obj;
}

void Button::setColorCode(const char *first, const char *second, const char *third)
{
	TNUI_LOGI("");
	// Stored only: the icon keeps its colour until one of the apply methods runs.
	replaceText(&m_firstColorCode, first);
	replaceText(&m_secondColorCode, second);
	replaceText(&m_thirdColorCode, third);
}

void Button::__applyColorCode(const char *code)
{
	if (!code)
		return;
	if (m_image)
		uxt_theme_object_set_color(m_image, code);
	if (m_icon)
		uxt_theme_object_set_color(m_icon, code);
}

void Button::applyFirstColorCode()
{
	__applyColorCode(m_firstColorCode);
}

void Button::applySecondColorCode()
{
	__applyColorCode(m_secondColorCode);
}

void Button::setThirdColorCode(const char *code)
{
	// Null keeps the stored code, so the call can simply reapply it, for instance after setIcon
	// brought a new icon.
	if (code)
		replaceText(&m_thirdColorCode, code);
	__applyColorCode(m_thirdColorCode);
}

void Button::setDisable(bool disable)
{
	Evas_Object *button = getEvasObj();
	if (!button) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	/* A press held while the button goes disabled would never end. */
	elm_object_signal_emit(button, "mouse,up,1*", "over");
	elm_object_disabled_set(button, disable);
}

} // namespace Contents
