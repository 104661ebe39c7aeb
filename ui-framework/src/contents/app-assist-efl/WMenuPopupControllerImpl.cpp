/*
 * Builds a context popup from stored entries each time it is shown, and deletes it on dismissal,
 * choice or language change. The entries outlive the popup, so showMenu() can run again without
 * appending them anew. Deletion callbacks on the popup, the window and the resize object clear the
 * matching pointers, so whichever goes first, the others do not touch a dead object. createMenu()
 * has to come before showMenu(), as the popup is created on the recorded window.
 */
#include "WMenuPopupControllerImpl.h"
#include "WDefine.h"

#include <Elementary.h>
#include <efl_extension.h>

// Object data key leading from a popup to its owner; item clicks need it because their callback
// data carries the entry index.
#define _KEY_MENU_IMPL "__WMenuPopupImpl"

namespace app_assist {

/* The program's one open menu, of whichever object made it. Cleared when
 * that menu object is deleted, however it goes. */
static Evas_Object *_opened_menu;

WMenuPopupControllerImpl::WMenuPopupControllerImpl() : _win(nullptr), _resizeObj(nullptr), _menu(nullptr) {}

WMenuPopupControllerImpl::~WMenuPopupControllerImpl()
{
	if (_menu) {
		// The deletion callback is removed first so that it cannot run on an object being
		// destroyed; what it would have done, clearing _opened_menu and _menu, is done by hand
		// here.
		evas_object_event_callback_del_full(_menu, EVAS_CALLBACK_DEL, _onMenuDel, this);
		evas_object_data_del(_menu, _KEY_MENU_IMPL);
		if (_opened_menu == _menu)
			_opened_menu = nullptr;
		evas_object_del(_menu);
		_menu = nullptr;
	}
	_unwatch();
}

// Each removal names both the function and this object, so other menus watching the same window
// keep their callbacks. Removing a callback that was not registered, such as rotation before the
// first showMenu(), has no effect.
void WMenuPopupControllerImpl::_unwatch()
{
	if (_win) {
		evas_object_smart_callback_del_full(_win, "rotation,changed", _onRotationChanged, this);
		evas_object_event_callback_del_full(_win, EVAS_CALLBACK_DEL, _onWatchedDel, this);
	}
	if (_resizeObj) {
		evas_object_event_callback_del_full(_resizeObj, EVAS_CALLBACK_RESIZE, _onResize, this);
		evas_object_event_callback_del_full(_resizeObj, EVAS_CALLBACK_DEL, _onWatchedDel, this);
	}
	_win = nullptr;
	_resizeObj = nullptr;
}

/* The window or the resize object went before this menu object. */
void WMenuPopupControllerImpl::_onWatchedDel(void *data, Evas *, Evas_Object *obj, void *)
{
	WMenuPopupControllerImpl *self = static_cast<WMenuPopupControllerImpl *>(data);
	// The window and the resize object may be the same object, so both tests run, and one deletion
	// callback is enough for the two. With _win cleared, a later showMenu() fails with the logged
	// error.
	if (obj == self->_win) {
		evas_object_smart_callback_del_full(obj, "rotation,changed", _onRotationChanged, self);
		self->_win = nullptr;
	}
	if (obj == self->_resizeObj) {
		evas_object_event_callback_del_full(obj, EVAS_CALLBACK_RESIZE, _onResize, self);
		self->_resizeObj = nullptr;
	}
}

void WMenuPopupControllerImpl::createMenu(Evas_Object *win, Evas_Object *resizeObj)
{
	_unwatch();
	_win = win;
	_resizeObj = resizeObj;
	if (_win)
		evas_object_event_callback_add(_win, EVAS_CALLBACK_DEL, _onWatchedDel, this);
	if (_resizeObj && _resizeObj != _win)
		evas_object_event_callback_add(_resizeObj, EVAS_CALLBACK_DEL, _onWatchedDel, this);
}

void WMenuPopupControllerImpl::appendItem(const char *label, std::function<void()> onSelected)
{
	// The two lists grow together: label i belongs to function i, and the index is what a click
	// hands back. A null label is stored as empty text, since a std::string cannot be built from
	// null.
	_labels.push_back(label ? label : "");
	_items.push_back(std::move(onSelected));
}

Evas_Object *WMenuPopupControllerImpl::getMenuEvasObj() const
{
	return _menu;
}

Evas_Object *WMenuPopupControllerImpl::__create()
{
	if (!_win) {
		WERROR("Call createMenu first!");
		return nullptr;
	}
	Evas_Object *menu = elm_ctxpopup_add(_win);
	if (!menu)
		return nullptr;
	elm_object_style_set(menu, "more/default");
	elm_ctxpopup_auto_hide_disabled_set(menu, EINA_TRUE);
	eext_object_event_callback_add(menu, EEXT_CALLBACK_BACK, eext_ctxpopup_back_cb, nullptr);
	eext_object_event_callback_add(menu, EEXT_CALLBACK_MORE, eext_ctxpopup_back_cb, nullptr);
	/* One registration each, however often the menu is shown. */
	if (_resizeObj) {
		evas_object_event_callback_del_full(_resizeObj, EVAS_CALLBACK_RESIZE, _onResize, this);
		evas_object_event_callback_add(_resizeObj, EVAS_CALLBACK_RESIZE, _onResize, this);
	}
	evas_object_smart_callback_del_full(_win, "rotation,changed", _onRotationChanged, this);
	evas_object_smart_callback_add(_win, "rotation,changed", _onRotationChanged, this);
	elm_ctxpopup_direction_priority_set(menu, ELM_CTXPOPUP_DIRECTION_DOWN, ELM_CTXPOPUP_DIRECTION_UP,
					    ELM_CTXPOPUP_DIRECTION_UNKNOWN, ELM_CTXPOPUP_DIRECTION_UNKNOWN);
	evas_object_smart_callback_add(menu, "dismissed", _onDismissed, this);
	evas_object_smart_callback_add(menu, "language,changed", _onDismissed, this);
	evas_object_data_set(menu, _KEY_MENU_IMPL, this);
	evas_object_event_callback_add(menu, EVAS_CALLBACK_DEL, _onMenuDel, this);
	_menu = menu;
	_opened_menu = menu;
	return menu;
}

// Places the anchor at the bottom centre of the screen as currently rotated. The screen size is
// used as unrotated, so at 90 and 270 degrees the sides swap: 720 by 1280 gives (360, 1280)
// upright and (640, 720) when turned. Also run on each resize and rotation, so it returns quietly
// when no menu is open.
void WMenuPopupControllerImpl::__movePopup()
{
	if (!_menu || !_win)
		return;
	int w = 0, h = 0;
	elm_win_screen_size_get(_win, nullptr, nullptr, &w, &h);
	int rotation = elm_win_rotation_get(_win);
	if (rotation == 90 || rotation == 270)
		evas_object_move(_menu, h / 2, w);
	else
		evas_object_move(_menu, w / 2, h);
	evas_object_show(_menu);
}

bool WMenuPopupControllerImpl::showMenu()
{
	// A menu still open is replaced; _onMenuDel clears _menu before the new one is built.
	if (_menu)
		evas_object_del(_menu);
	if (!__create())
		return false;
	for (size_t i = 0; i < _labels.size(); i++)
		elm_ctxpopup_item_append(_menu, _labels[i].c_str(), nullptr, _onItemClicked, (void *)(intptr_t)i);
	__movePopup();
	return true;
}

void WMenuPopupControllerImpl::__onItemSelected(int index)
{
	if (index >= 0 && index < (int)_items.size() && _items[index])
		_items[index]();
	// Tested again after the entry's function, which may itself have closed the menu, for example
	// through destroyOpenedMenu().
	if (_menu)
		evas_object_del(_menu);
}

void WMenuPopupControllerImpl::_onItemClicked(void *data, Evas_Object *obj, void *)
{
	WMenuPopupControllerImpl *self = static_cast<WMenuPopupControllerImpl *>(evas_object_data_get(obj, _KEY_MENU_IMPL));
	if (self)
		self->__onItemSelected((int)(intptr_t)data);
}

// Also serves "language,changed": the menu closes rather than being relabelled in place. The
// pointers are reset by _onMenuDel, which the deletion triggers.
void WMenuPopupControllerImpl::_onDismissed(void *, Evas_Object *obj, void *)
{
	evas_object_del(obj);
}

void WMenuPopupControllerImpl::_onMenuDel(void *data, Evas *, Evas_Object *obj, void *)
{
	WMenuPopupControllerImpl *self = static_cast<WMenuPopupControllerImpl *>(data);
	if (_opened_menu == obj)
		_opened_menu = nullptr;
	if (self->_menu == obj)
		self->_menu = nullptr;
}

void WMenuPopupControllerImpl::_onResize(void *data, Evas *, Evas_Object *, void *)
{
	static_cast<WMenuPopupControllerImpl *>(data)->__movePopup();
}

void WMenuPopupControllerImpl::_onRotationChanged(void *data, Evas_Object *, void *)
{
	static_cast<WMenuPopupControllerImpl *>(data)->__movePopup();
}

void WMenuPopupControllerImpl::destroyOpenedMenu()
{
	if (!_opened_menu)
		return;
	Evas_Object *menu = _opened_menu;
	// Cleared ahead of the deletion; _onMenuDel then only has the owner's _menu left to reset.
	_opened_menu = nullptr;
	evas_object_del(menu);
}

} // namespace app_assist
