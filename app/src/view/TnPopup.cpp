/*
 * Builds a circular message pop-up from values stored beforehand and closes it on a tap or a
 * time-out. The setters only store; onCreate then registers hooks for the pop-up object, its
 * content and its button, so a value set after that point may come too late to be seen. Texts are
 * escaped when stored, and translated and wrapped in markup when the content is built. Both ways
 * of closing delete the pop-up's object, and onDestroy reports the end with the value given to
 * setDestroyCallback.
 */
#include "TnPopup.h"

#include "TnLog.h"

#include <RotaryManager.h>
#include <Utils.h>

#include <Elementary.h>
#include <stdlib.h>

using app_assist::WViewController;
using Contents::Utils;

namespace {

const char *const kLogoKey = "list/Tunelox_Logo_RGB_White.png";
const int kLogoWidth = 149;
const int kLogoHeight = 44;

/* The markup-escaped copy of text; "" for null. */
std::string escaped(const char *text)
{
	// A std::string cannot be built from a null pointer, so null ends here as the empty text. A
	// message id of letters, digits and underscores passes the escaping unchanged, so it can still
	// be looked up later.
	if (!text)
		return std::string();
	char *markup = elm_entry_utf8_to_markup(text);
	std::string out = markup ? markup : "";
	free(markup);
	return out;
}

std::string line(const char *style, int size, const char *text)
{
	char *markup = g_strdup_printf("<color=#%s><font=Montserrat:style=%s><font_size=%d>%s</font_size></font></color>",
				       "FFFFFFFF", style, size, text);
	std::string out = markup;
	g_free(markup);
	return out;
}

} // namespace

void TnPopup::useTheme()
{
	static bool added;
	// The flag is set only once a path was found, so a call that got none leaves the next call to
	// try again.
	if (added)
		return;
	char *path = Utils::appResourceManagerGetPath("edje/tunelox.edj");
	if (path) {
		elm_theme_extension_add(nullptr, path);
		added = true;
	}
	free(path);
}

TnPopup::TnPopup()
	: timeout(0.0), hideTitle(false), __subInParentheses(false), __touchStyle("transparent"), __destroyValue(0)
{
}

TnPopup::~TnPopup() {}

void TnPopup::setText(const char *text)
{
	__text = escaped(text);
}

void TnPopup::setSubText(const char *text, bool inParentheses)
{
	__subText = escaped(text);
	__subInParentheses = inParentheses;
}

void TnPopup::setButton(const char *style, const char *text, TapCallback callback)
{
	// A null style or text keeps the earlier value, but the callback is replaced on each call,
	// even by an empty one.
	if (style)
		__buttonStyle = style;
	if (text)
		__buttonText = text;
	__buttonCallback = std::move(callback);
}

void TnPopup::setTouchCallback(const char *style, TapCallback callback)
{
	if (style)
		__touchStyle = style;
	__touchCallback = std::move(callback);
}

void TnPopup::setDestroyCallback(DestroyCallback callback, int value)
{
	__destroyCallback = std::move(callback);
	__destroyValue = value;
}

// Nothing is escaped here, so a caller passes text that is already valid markup. With both texts
// the second is Light 24 below a spacer line of size 20; a second text on its own takes size 28,
// since it then stands as the main text.
std::string TnPopup::composeText(const char *main, const char *sub)
{
	bool hasMain = main && *main;
	bool hasSub = sub && *sub;
	if (hasMain && hasSub)
		return line("Regular", 28, main) + "<br><font_size=20> </font_size><br>" + line("Light", 24, sub);
	if (hasMain)
		return line("Regular", 28, main);
	if (hasSub)
		return line("Light", 28, sub);
	return std::string();
}

bool TnPopup::onCreate(void *)
{
	useTheme();
	// The hook reads timeout when the pop-up object is created, not when it is registered. With
	// the default of 0.0 neither the timer nor its callback is set.
	setOnPopupCreated([this](Evas_Object *popup) {
		elm_object_style_set(popup, "circle");
		if (timeout > 0) {
			elm_popup_timeout_set(popup, timeout);
			evas_object_smart_callback_add(popup, "timeout", __onTimeout, this);
		}
	});
	setContent([this](Evas_Object *parent) { return __createContent(parent); });
	if (!__buttonText.empty()) {
		// The style is copied into the lambda, so styling the button does not depend on this
		// object's field.
		std::string style = __buttonStyle;
		addButton(Utils::getString(__buttonText.c_str()), __buttonCallback, [style](Evas_Object *button) {
			if (!style.empty())
				elm_object_style_set(button, style.c_str());
		});
	}
	return true;
}

void TnPopup::onCreated()
{
	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	Contents::RotaryItem *item = nullptr;
	// A non-zero result means no item was added, so there is nothing to bind to the pop-up's
	// object.
	if (rotary->addItem(&item, false) == 0)
		rotary->setItemObject(item, getEvasObj(), 0);
}

void TnPopup::onDestroy()
{
	if (__destroyCallback)
		__destroyCallback(__destroyValue);
}

Evas_Object *TnPopup::__createContent(Evas_Object *parent)
{
	Evas_Object *layout = elm_layout_add(parent);
	elm_layout_theme_set(layout, "layout", "popup", "content/tunelox_circle");
	evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	if (!__buttonText.empty())
		elm_object_signal_emit(layout, "enable,button,bottom", "");

	if (hideTitle) {
		elm_object_signal_emit(layout, "hide,title", "");
	} else {
		char *path = Utils::appResourceManagerGetPath("edje/tunelox.edj");
		Evas_Object *logo = Utils::createImage(layout, path, kLogoWidth, kLogoHeight, kLogoKey);
		free(path);
		if (logo) {
			// Equal minimum and maximum hints hold the logo at 149 by 44 whatever room its slot
			// offers.
			evas_object_size_hint_min_set(logo, kLogoWidth, kLogoHeight);
			evas_object_size_hint_max_set(logo, kLogoWidth, kLogoHeight);
			elm_object_part_content_set(layout, "elm.swallow.title", logo);
		}
	}

	/* The second text is translated before it is put in parentheses, so a
	 * message id still finds its translation. */
	const char *main = __text.empty() ? nullptr : Utils::getString(__text.c_str());
	std::string sub;
	// An empty second text skips this block, so asking for parentheses without a text does not
	// show a bare pair.
	if (!__subText.empty()) {
		const char *translated = Utils::getString(__subText.c_str());
		sub = translated ? translated : "";
		if (__subInParentheses)
			sub = "(" + sub + ")";
	}
	std::string markup = composeText(main, sub.c_str());
	if (!markup.empty())
		elm_object_part_text_set(layout, "elm.text", markup.c_str());

	Evas_Object *touch = elm_button_add(layout);
	elm_object_style_set(touch, __touchStyle.c_str());
	evas_object_smart_callback_add(touch, "clicked", __onContentClicked, this);
	elm_object_part_content_set(layout, "elm.swallow.content", touch);
	evas_object_show(touch);

	evas_object_show(layout);
	return layout;
}

void TnPopup::__onContentClicked(void *data, Evas_Object *, void *)
{
	TnPopup *self = static_cast<TnPopup *>(data);
	// The touch callback may destroy the pop-up, after which self must not be touched. The weak
	// pointer is taken before the call and tested first afterwards; close starts as true, so a
	// callback that ignores it lets the tap close the pop-up.
	std::weak_ptr<WViewController> alive = self->getWeakPtr();
	bool close = true;
	if (self->__touchCallback)
		self->__touchCallback(&close);
	if (!alive.expired() && close)
		evas_object_del(self->getEvasObj());
}

void TnPopup::__onTimeout(void *, Evas_Object *obj, void *)
{
	TN_LOGI("timeout");
	// The toolkit's time-out does not delete the object, so it is deleted here to end the pop-up
	// the same way a tap does.
	evas_object_del(obj);
}
