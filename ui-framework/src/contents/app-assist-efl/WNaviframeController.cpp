/*
 * Drives a stack of screens on an Elementary naviframe. onPush() creates a screen, pushes its view
 * and ties item and controller together through the item data and the pop callback. Back key and
 * popOut() both end in elm_naviframe_item_pop, which calls _itemPopCb and then onItemPop(), where
 * the screen may refuse and the one below is told it becomes top. Deleting items directly, as
 * deleteAllItems() does, skips that protocol.
 */
#include "WNaviframeController.h"
#include "WDefine.h"

#include <app_common.h>
#include <efl_extension.h>
#include <stdlib.h>
#include <tnhost_ui.h>
#include <ui_extension_public.h>

#include <string>

// Object data key by which the static pop callback finds the controller of a naviframe.
#define _KEY_NAVIFRAME_INSTANCE "__@WNaviframeInstance"

namespace app_assist {

class _WNaviframeControllerImpl {
public:
	// When set, it replaces the virtual onLastItemPop hook.
	std::function<void(bool *)> onLastItemPop;

	static void onBackKey(void *data, Evas_Object *obj, void *info);
	static void onMoreKey(void *data, Evas_Object *obj, void *info);
};

WNaviframeController::WNaviframeController() : _nv(new _WNaviframeControllerImpl()) {}

WNaviframeController::~WNaviframeController()
{
	delete _nv;
}

const char *WNaviframeController::getClassName() const
{
	return "WNaviframeController";
}

bool WNaviframeController::create(Evas_Object *parent, void *param)
{
	if (!WViewController::create(parent, param))
		return false;
	// Set only once the naviframe exists. Without this entry _itemPopCb lets a pop through
	// unasked.
	evas_object_data_set(getEvasObj(), _KEY_NAVIFRAME_INSTANCE, this);
	return true;
}

void WNaviframeController::destroy()
{
	// The screens are ended while the naviframe and this controller still exist; only then does
	// the base take down the view.
	if (getEvasObj())
		deleteAllItems();
	WViewController::destroy();
}

void _WNaviframeControllerImpl::onBackKey(void *, Evas_Object *obj, void *)
{
	elm_naviframe_item_pop(obj);
}

void _WNaviframeControllerImpl::onMoreKey(void *, Evas_Object *obj, void *)
{
	// A button in the top item's "toolbar_more_btn" part is clicked as if tapped; without one, the
	// item's theme gets a signal instead. An empty naviframe ignores the key.
	Elm_Object_Item *top = elm_naviframe_top_item_get(obj);
	if (!top)
		return;
	Evas_Object *btn = elm_object_item_part_content_get(top, "toolbar_more_btn");
	if (btn)
		evas_object_smart_callback_call(btn, "clicked", nullptr);
	else
		elm_object_item_signal_emit(top, "elm,action,more_event", "");
}

/* The toolkit's own theme has a default naviframe item style without the
 * title-button parts; the framework's item styles and title buttons must win
 * inside the naviframe, so its theme lays the framework file over the
 * program's theme there only. */
static void _overlayFrameworkTheme(Evas_Object *nf)
{
	char *res = app_get_resource_path();
	if (!res)
		return;
	std::string path = std::string(res) + "edje/app-assist-efl.edj";
	free(res);
	Elm_Theme *theme = elm_theme_new();
	// The new theme refers to the one in use, so whatever the framework file lacks is still found
	// there.
	elm_theme_ref_set(theme, elm_object_theme_get(nf));
	elm_theme_overlay_add(theme, path.c_str());
	elm_object_theme_set(nf, theme);
	// Drops only the local reference; the naviframe holds its own.
	elm_theme_free(theme);
}

Evas_Object *WNaviframeController::onCreateView(Evas_Object *parent, void *)
{
	Evas_Object *nf = elm_naviframe_add(parent);
	_overlayFrameworkTheme(nf);
	/* The title bar takes the theme table's colour for the naviframe. */
	uxt_theme_object_replace_color(nf, "B012L4", "ATO001");
	/* Screens bring their own back buttons, if any. */
	elm_naviframe_prev_btn_auto_pushed_set(nf, EINA_FALSE);
	eext_object_event_callback_add(nf, EEXT_CALLBACK_BACK, _WNaviframeControllerImpl::onBackKey, this);
	eext_object_event_callback_add(nf, EEXT_CALLBACK_MORE, _WNaviframeControllerImpl::onMoreKey, this);
	evas_object_show(nf);
	return nf;
}

bool WNaviframeController::push(WContentViewController *vc)
{
	return onPush(vc, nullptr);
}

bool WNaviframeController::push(WContentViewController *vc, const char *name, void *param)
{
	// Named before the push because creation already uses the name, as the default view shows it.
	// A null name keeps the present one.
	if (name && vc)
		vc->setName(name);
	return onPush(vc, param);
}

bool WNaviframeController::onPush(WContentViewController *vc, void *param)
{
	WASSERT(getEvasObj() != nullptr);
	Evas_Object *nf = getEvasObj();
	if (!vc || !vc->create(nf, param)) {
		WERROR("Failed to create a vc!");
		return false;
	}
	// Recorded before the push hook, so a screen pushing its own view can already call
	// getNaviframeController(). Its navi item is not known until the hook has returned.
	vc->_setNaviframeController(this);
	Elm_Object_Item *item = vc->onPushToNaviframe(nf);
	if (!item)
		item = onContentPush(vc->getTitle(), vc->getEvasObj());
	// onItemPop() and getTopContent() get from an item back to its controller through this
	// pointer.
	elm_object_item_data_set(item, vc);
	/* The tree dump names each item after its screen. */
	tnhost_ui_naviframe_item_view_set(item, vc->getName());
	vc->_setNaviItem(item, true);
	vc->onNaviframeAttached(this, item);
	vc->_notifyPushed(item);
	// Installed after the hooks, so a pop started inside onNaviframeAttached or onPushed does not
	// ask onPop.
	elm_naviframe_item_pop_cb_set(item, _itemPopCb, vc);
	return true;
}

Elm_Object_Item *WNaviframeController::onContentPush(const char *title, Evas_Object *content)
{
	WASSERT(getEvasObj() != nullptr);
	return elm_naviframe_item_push(getEvasObj(), title, nullptr, nullptr, content, nullptr);
}

Eina_Bool WNaviframeController::_itemPopCb(void *data, Elm_Object_Item *item)
{
	Evas_Object *nf = elm_object_item_widget_get(item);
	WNaviframeController *self =
		static_cast<WNaviframeController *>(evas_object_data_get(nf, _KEY_NAVIFRAME_INSTANCE));
	if (!self)
		return EINA_TRUE;
	return self->onItemPop(static_cast<WContentViewController *>(data), item) ? EINA_TRUE : EINA_FALSE;
}

// Decides whether the top item may go; false keeps it. The screen's own onPop is asked first in
// both branches, so a refusal there stops the last-item handling and the notice to the screen
// below.
bool WNaviframeController::onItemPop(WContentViewController *vc, Elm_Object_Item *item)
{
	Evas_Object *nf = getEvasObj();
	if (item == elm_naviframe_bottom_item_get(nf)) {
		if (!vc->onPop())
			return false;
		// Preset to true: a delegate that leaves the flag untouched lets the last screen go, while
		// the default hook sets it to false.
		bool popIt = true;
		if (_nv->onLastItemPop)
			_nv->onLastItemPop(&popIt);
		else
			onLastItemPop(&popIt);
		return popIt;
	}
	if (!vc->onPop())
		return false;
	Eina_List *items = elm_naviframe_items_get(nf);
	// The item being popped is still last in the list, so its neighbour is the next top. With A,
	// B, C and C popped, the last is C and the one before it B, which gets onBecomeTop while C is
	// still in place.
	Eina_List *below = eina_list_prev(eina_list_last(items));
	WContentViewController *targetView =
		below ? static_cast<WContentViewController *>(elm_object_item_data_get(
				static_cast<Elm_Object_Item *>(eina_list_data_get(below))))
		      : nullptr;
	// Frees the list nodes only; the items stay with the naviframe.
	eina_list_free(items);
	// An item pushed straight on the naviframe, with no controller in its data, aborts here when
	// the item above it is popped.
	WASSERT(targetView);
	targetView->onBecomeTop();
	return true;
}

void WNaviframeController::onLastItemPop(bool *popIt)
{
	*popIt = false;
	// By default the last screen stays and the window is lowered, so back on it leaves the program
	// running behind other windows.
	Evas_Object *win = getWindowEvasObj();
	if (win)
		elm_win_lower(win);
}

void WNaviframeController::deleteAllItems()
{
	Evas_Object *nf = getEvasObj();
	if (!nf)
		return;
	// The list is a separate one that the caller frees, so deleting items during the walk does not
	// disturb it. Deletion does not call the pop callback, so no screen can refuse.
	Eina_List *items = elm_naviframe_items_get(nf);
	Eina_List *l;
	void *it;
	/* From the top down, so no screen below ever shows in between. */
	EINA_LIST_REVERSE_FOREACH(items, l, it)
		elm_object_item_del(static_cast<Elm_Object_Item *>(it));
	eina_list_free(items);
}

bool WNaviframeController::isTopContent(WContentViewController *vc) const
{
	Evas_Object *nf = getEvasObj();
	Elm_Object_Item *top = nf ? elm_naviframe_top_item_get(nf) : nullptr;
	// A screen that was not pushed has a null item and can't match, since top is known to be
	// non-null here.
	return top && vc && top == vc->_naviItem();
}

WContentViewController *WNaviframeController::getTopContent() const
{
	Evas_Object *nf = getEvasObj();
	Elm_Object_Item *top = nf ? elm_naviframe_top_item_get(nf) : nullptr;
	return top ? static_cast<WContentViewController *>(elm_object_item_data_get(top)) : nullptr;
}

void WNaviframeController::setOnLastItemPop(std::function<void(bool *)> onLastItemPop)
{
	_nv->onLastItemPop = std::move(onLastItemPop);
}

} // namespace app_assist
