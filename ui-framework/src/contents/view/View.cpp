/*
 * Gives a view two services: hosting child controllers in named parts of a layout, and managing
 * the title buttons of its naviframe item. Attached controllers are tracked by part name through
 * weak handles, so attaching to an occupied part or detaching destroys the old controller through
 * one shared helper. The button methods keep no state; they find a button again through the item
 * part its kind maps to, and fail while the view has no naviframe item.
 */
#include "View.h"
#include "ContentsLog.h"

#include <WNaviframeController.h>

using app_assist::WViewController;

namespace Contents {

namespace {

struct ButtonKind {
	const char *style;
	const char *part;
};

/* Style and item part of each title button kind; others use the default
 * style and the item's default part. */
ButtonKind buttonKind(int kind)
{
	// Kinds can share a part: a button added as VIEW_BUTTON_TITLE_CANCEL sits in "title_left_btn",
	// so disabling or deleting VIEW_BUTTON_TITLE_LEFT acts on that same button.
	switch (kind) {
	case VIEW_BUTTON_MORE:
		return {"naviframe/more/default", "toolbar_more_btn"};
	case VIEW_BUTTON_TITLE_CANCEL:
		return {"naviframe/title_cancel", "title_left_btn"};
	case VIEW_BUTTON_TITLE_DONE:
		return {"naviframe/title_done", "title_right_btn"};
	case VIEW_BUTTON_TITLE_LEFT:
		return {"naviframe/title_left", "title_left_btn"};
	case VIEW_BUTTON_TITLE_RIGHT:
		return {"naviframe/title_right", "title_right_btn"};
	case VIEW_BUTTON_BACK:
		return {"naviframe/back_btn/default", "elm.swallow.prev_btn"};
	default:
		return {"default", nullptr};
	}
}

} // namespace

View::View() {}

View::~View()
{
	// Only logs: controls still attached are not destroyed here, since the map holds no ownership.
	CINFO("FREE VIEW");
	if (m_parts.empty())
		CWARNING("mMap is null");
}

bool View::attach(Evas_Object *parent, const char *part, WViewController *control)
{
	CINFO("Attach part: %s", part ? part : "");
	if (!parent || !part || !control) {
		CERROR("INVALID PARM RETURN FALSE");
		return false;
	}
	auto found = m_parts.find(part);
	if (found != m_parts.end())
		destroyControl(&found->second);
	else
		found = m_parts.emplace(part, std::weak_ptr<WViewController>()).first;
	// The control must be created before its Evas object can be placed in the part.
	control->create(parent, nullptr);
	found->second = control->getWeakPtr();
	elm_object_part_content_set(parent, part, control->getEvasObj());
	return true;
}

bool View::distach(Evas_Object *parent, const char *part)
{
	if (!parent) {
		CCRITICAL("Parent is NULL! Fail to attach control");
		return false;
	}
	// A null or never attached part counts as already detached and gives true.
	auto found = part ? m_parts.find(part) : m_parts.end();
	if (found == m_parts.end())
		return true;
	// Unsetting hands the content back without deleting it, which leaves the deletion to the
	// control's own destroy.
	elm_object_part_content_unset(parent, part);
	destroyControl(&found->second);
	return true;
}

void View::destroyControl(std::weak_ptr<WViewController> *handle)
{
	if (!handle) {
		CCRITICAL("pControl is NULL!");
		return;
	}
	/* The handle does not own the control: locking only proves it lives. */
	if (WViewController *control = handle->lock().get())
		control->destroy();
	// The map entry stays with an empty handle, ready for the next attach to that part.
	handle->reset();
}

bool View::update(Evas_Object *parent, const char *part)
{
	if (!parent) {
		CCRITICAL("Parent is NULL! Fail to attach control");
		return false;
	}
	if (!part)
		CINFO("Update View");
	return true;
}

void View::onBecomeTop() {}

bool View::addViewButton(int kind, const char *text, Evas_Smart_Cb clicked, void *data)
{
	Elm_Object_Item *item = getNaviItem();
	if (!item) {
		CCRITICAL("naviItem is null");
		return false;
	}
	ButtonKind k = buttonKind(kind);
	Evas_Object *btn = elm_button_add(elm_object_item_widget_get(item));
	elm_object_style_set(btn, k.style);
	if (text)
		elm_object_translatable_text_set(btn, text);
	evas_object_smart_callback_add(btn, "clicked", clicked, data);
	elm_object_item_part_content_set(item, k.part, btn);
	return true;
}

bool View::disableViewButton(int kind, bool disabled)
{
	Elm_Object_Item *item = getNaviItem();
	if (!item) {
		CCRITICAL("naviItem is null");
		return false;
	}
	Evas_Object *btn = elm_object_item_part_content_get(item, buttonKind(kind).part);
	if (!btn) {
		CCRITICAL("button is null");
		return false;
	}
	elm_object_disabled_set(btn, disabled);
	return true;
}

bool View::delViewButton(int kind)
{
	Elm_Object_Item *item = getNaviItem();
	if (!item) {
		CCRITICAL("naviItem is null");
		return false;
	}
	Evas_Object *btn = elm_object_item_part_content_unset(item, buttonKind(kind).part);
	if (!btn) {
		CCRITICAL("button is null");
		return false;
	}
	// Unset gave up the item's hold on the button, so without this it would linger as an orphan.
	evas_object_del(btn);
	return true;
}

bool View::setTitleVisible(bool visible)
{
	Elm_Object_Item *item = getNaviItem();
	if (!item) {
		CCRITICAL("naviItem is null");
		return false;
	}
	elm_naviframe_item_title_enabled_set(item, visible, EINA_FALSE);
	return true;
}

} // namespace Contents
