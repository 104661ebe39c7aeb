/*
 * Implements a naviframe screen: state kept in _cv, default versions of the hooks, a fallback
 * view, and the two ways a screen ends. WNaviframeController fills in the naviframe and item
 * through the private setters during a push, and the getters, popOut() and destroy() work from
 * those records. popOut() asks the naviframe to pop, so onPop can still refuse, whereas destroy()
 * deletes the item outright without asking.
 */
#include "WContentViewController.h"
#include "WDefine.h"
#include "WNaviframeController.h"

#include <app_common.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>

namespace app_assist {

class _WContentViewControllerImpl {
public:
	~_WContentViewControllerImpl() { free(title); }

	char *title = nullptr;
	Elm_Object_Item *naviItem = nullptr;
	// When false, destroy() leaves a recorded item alone and takes the base route.
	bool itemOwned = true;
	WNaviframeController *naviframe = nullptr;
	// While empty, the virtual onPushed hook runs instead.
	std::function<void(Elm_Object_Item *)> onPushed;
};

WContentViewController::WContentViewController() : _cv(new _WContentViewControllerImpl()) {}

WContentViewController::WContentViewController(const char *name) : WContentViewController()
{
	setName(name);
}

WContentViewController::~WContentViewController()
{
	delete _cv;
}

const char *WContentViewController::getClassName() const
{
	return "WContentViewController";
}

// The naviframe controller reads the title once, during the push, so a later change does not reach
// an item already pushed. A pointer from getTitle() is valid only until the next call here.
void WContentViewController::setTitle(const char *title)
{
	free(_cv->title);
	_cv->title = title ? strdup(title) : nullptr;
}

const char *WContentViewController::getTitle() const
{
	return _cv->title;
}

void WContentViewController::setOnPushed(std::function<void(Elm_Object_Item *)> onPushed)
{
	_cv->onPushed = std::move(onPushed);
}

WNaviframeController *WContentViewController::getNaviframeController() const
{
	if (!_cv->naviframe)
		WWARNING("naviframe does not exist!");
	return _cv->naviframe;
}

Elm_Object_Item *WContentViewController::getNaviItem() const
{
	if (!_cv->naviItem)
		WWARNING("naviItem does not exist!");
	return _cv->naviItem;
}

void WContentViewController::destroy()
{
	if (getEvasObj() && _cv->naviItem && _cv->itemOwned) {
		/* The item holds the view; the controller goes with it. */
		elm_object_item_del(_cv->naviItem);
		return;
	}
	WViewController::destroy();
}

void WContentViewController::_setNaviframeController(WNaviframeController *naviframe)
{
	_cv->naviframe = naviframe;
}

void WContentViewController::_setNaviItem(Elm_Object_Item *item, bool owned)
{
	_cv->naviItem = item;
	_cv->itemOwned = owned;
}

void WContentViewController::_notifyPushed(Elm_Object_Item *item)
{
	if (_cv->onPushed)
		_cv->onPushed(item);
	else
		onPushed(item);
}

// Reads the item without the warning of getNaviItem(), for checks where a screen not yet pushed is
// a normal case.
Elm_Object_Item *WContentViewController::_naviItem() const
{
	return _cv->naviItem;
}

bool WContentViewController::popOut()
{
	if (!getEvasObj()) {
		WWARNING("Not created view! No Evas Object!");
		return false;
	}
	if (!_cv->naviframe) {
		WWARNING("Not pushed to naviframe!");
		return false;
	}
	Evas_Object *nf = _cv->naviframe->getEvasObj();
	// elm_naviframe_item_pop takes whichever item is on top, so from a lower screen it would pop
	// somebody else's.
	WASSERT_EX(elm_naviframe_top_item_get(nf) == _cv->naviItem, "0", "This view is not on Top of Naviframe!");
	destroyPopup();
	elm_naviframe_item_pop(nf);
	// True means the pop was requested; onPop may still have kept the screen.
	return true;
}

Evas_Object *WContentViewController::onCreateView(Evas_Object *parent, void *)
{
	Evas_Object *layout = elm_layout_add(parent);
	evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	char *res = app_get_resource_path();
	if (!res) {
		WERROR("Failed to get resource path=nullptr");
		// A missing resource path or theme file is only logged: the bare layout is still returned,
		// so creation goes on with an empty view.
		return layout;
	}
	// The file name is joined without a separator, so the resource path has to end in a slash.
	std::string path = std::string(res) + "edje/app-assist-efl.edj";
	free(res);
	if (!elm_layout_file_set(layout, path.c_str(), "default-view")) {
		WERROR("Fail to set layout. Check EDJ file(%s)", path.c_str());
	} else {
		/* A colour of its own per screen tells stacked screens apart. */
		static std::minstd_rand gen{std::random_device{}()};
		std::uniform_int_distribution<int> c(0, 255);
		Evas_Object *rect = evas_object_rectangle_add(evas_object_evas_get(layout));
		// Evas colours are premultiplied by alpha; at alpha 255 each channel may take the full
		// range 0 to 255.
		evas_object_color_set(rect, c(gen), c(gen), c(gen), 255);
		evas_object_size_hint_weight_set(rect, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		evas_object_size_hint_align_set(rect, EVAS_HINT_FILL, EVAS_HINT_FILL);
		// From here the layout owns the rectangle and deletes it with itself.
		elm_object_part_content_set(layout, "rect", rect);
		if (getName())
			elm_object_part_text_set(layout, "name", getName());
	}
	evas_object_show(layout);
	return layout;
}

void WContentViewController::onNaviframeAttached(WNaviframeController *, Elm_Object_Item *) {}

Elm_Object_Item *WContentViewController::onPushToNaviframe(Evas_Object *)
{
	return nullptr;
}

void WContentViewController::onPushed(Elm_Object_Item *) {}

bool WContentViewController::onPop()
{
	return true;
}

void WContentViewController::onBecomeTop() {}

void WContentViewController::onReserved() {}

// Needs the view: before create() the call does nothing and the callback is not remembered.
void WContentViewController::setMoreCallback(Eext_Event_Cb func, void *data)
{
	if (getEvasObj())
		eext_object_event_callback_add(getEvasObj(), EEXT_CALLBACK_MORE, func, data);
}

} // namespace app_assist
