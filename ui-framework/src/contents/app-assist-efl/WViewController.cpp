/*
 * Ties the life of a controller to the Evas object it creates. create() runs the hooks, finds the
 * window controller by walking up the widget tree and registers onViewDel on the view; from then
 * on, deleting the view by whatever route runs onDestroy and frees the controller. Each controller
 * also tracks one current pop-up and a list of deferred ones, which move to the current place on
 * their "show,finished" signal. Links between controllers are weak handles, so either side may end
 * first.
 */
#include "WViewController.h"
#include "WDefine.h"
#include "WWindowController.h"

#include <Elementary.h>
#include <stdlib.h>

#include <vector>

#define _KEY_VIEW_INSTANCE "__@WViewInstance"
#define _KEY_WINDOW_INSTANCE "__@WWindowInstance"
#define _KEY_BASELAYOUT "__@WBaselayoutTag"
#define _KEY_NEW_POPUP "newPopup"

namespace app_assist {

class WViewControllerImpl {
public:
	explicit WViewControllerImpl(WViewController *owner) : self(owner) {}

	WViewController *self;
	Evas_Object *view = nullptr;
	char *name = nullptr;
	// Made on the first getWeakPtr() call; its deleter does nothing, so it controls expiry and not
	// lifetime.
	std::shared_ptr<WViewController> selfRef;
	std::weak_ptr<WViewController> popup;
	/* Deferred pop-ups created but not yet shown; destroyed with us. */
	std::vector<std::weak_ptr<WViewController>> pendingPopups;
	// When set, replaces the onCreateView hook in create().
	std::function<Evas_Object *(Evas_Object *, void *)> createView;
	/* Weak: the window controller may go first when the window is deleted. */
	std::weak_ptr<WWindowController> windowController;
	/* Set while the view's deletion callback runs the end. */
	bool endingWithView = false;

	static void onViewDel(void *data, Evas *e, Evas_Object *obj, void *info);
	static void onPopupShowFinished(void *data, Evas_Object *obj, void *info);
	static void onPendingPopupDel(void *data, Evas *e, Evas_Object *obj, void *info);

	Evas_Object *popupParent();
	bool createPopup(WViewController *popup, Evas_Object *parent);
	void forgetDeadPending();
};

/* The next widget up; plain Evas objects go through their smart parent. */
static Evas_Object *_parentOf(Evas_Object *obj)
{
	if (elm_object_widget_check(obj))
		return elm_object_parent_widget_get(obj);
	return evas_object_smart_parent_get(obj);
}

WViewController::WViewController() : _pv(new WViewControllerImpl(this)) {}

WViewController::~WViewController()
{
	// When the view's own deletion led here, endingWithView is set and the object must not be
	// deleted again. On the direct path onDestroy is not run.
	if (_pv->view && !_pv->endingWithView) {
		/* Deleted directly while its view lives: take the view along so
		 * that its deletion callback never reaches this freed controller. */
		evas_object_event_callback_del_full(_pv->view, EVAS_CALLBACK_DEL, WViewControllerImpl::onViewDel, this);
		evas_object_data_del(_pv->view, _KEY_VIEW_INSTANCE);
		evas_object_del(_pv->view);
		_pv->view = nullptr;
	}
	// Pop-ups end while selfRef and the record still exist. Destroying a pending one does not
	// change the pendingPopups list, so the loop can go on over it.
	destroyPopup();
	for (std::weak_ptr<WViewController> &pending : _pv->pendingPopups)
		if (std::shared_ptr<WViewController> p = pending.lock())
			p->destroy();
	free(_pv->name);
	/* Every weak handle to this controller expires here. */
	_pv->selfRef.reset();
	delete _pv;
}

const char *WViewController::getClassName() const
{
	return "WViewController";
}

// A second call returns true without running the hooks again. When onCreate or the view creation
// fails, no object owns the controller yet, so the caller must destroy() it, as createPopup does.
bool WViewController::create(Evas_Object *parent, void *param)
{
	if (_pv->view)
		return true;
	if (!onCreate(param))
		return false;
	Evas_Object *view = _pv->createView ? _pv->createView(parent, param) : onCreateView(parent, param);
	if (!view) {
		WERROR("No view object created!");
		return false;
	}
	_pv->view = view;

	WWindowController *window = nullptr;
	// The search starts above the view and stops at the nearest object carrying a window
	// controller. The view must therefore already sit in the window's widget tree when the
	// creation hook returns.
	for (Evas_Object *o = _parentOf(view); o && !window; o = _parentOf(o))
		window = static_cast<WWindowController *>(evas_object_data_get(o, _KEY_WINDOW_INSTANCE));
	WASSERT_EX(window != nullptr, "__pv->__windowController != nullptr", "Cannot find window controll.");
	_pv->windowController = window->getWeakPtr();

	// The stored name reaches the object only here, so setName() has to come before create() to
	// name the view.
	if (_pv->name)
		evas_object_name_set(view, _pv->name);
	evas_object_data_set(view, _KEY_VIEW_INSTANCE, this);
	evas_object_event_callback_add(view, EVAS_CALLBACK_DEL, WViewControllerImpl::onViewDel, this);
	// Runs last, so the hook can already use the view, the window controller and
	// getInstanceFromEvasObj().
	onCreated();
	return true;
}

void WViewControllerImpl::onViewDel(void *data, Evas *, Evas_Object *, void *)
{
	WViewController *vc = static_cast<WViewController *>(data);
	// Keeps the destructor from deleting the view a second time. onDestroy is called here and not
	// from the destructor, where a virtual call would no longer reach the subclass.
	vc->_pv->endingWithView = true;
	vc->onDestroy();
	delete vc;
}

// With a view, deleting it is enough: onViewDel then calls onDestroy and frees the controller.
// Without one, for example after a failed create(), both steps happen here. Callers must treat the
// controller as gone afterwards.
void WViewController::destroy()
{
	if (_pv->view) {
		evas_object_del(_pv->view);
		return;
	}
	onDestroy();
	delete this;
}

Evas_Object *WViewController::getEvasObj() const
{
	return _pv->view;
}

const char *WViewController::getName() const
{
	return _pv->name;
}

void WViewController::setName(const char *name)
{
	free(_pv->name);
	_pv->name = name ? strdup(name) : nullptr;
}

void WViewController::setOnCreateView(std::function<Evas_Object *(Evas_Object *, void *)> createView)
{
	_pv->createView = std::move(createView);
}

// Locking the handle only tells whether the controller still exists; holding the resulting shared
// pointer does not keep it alive. The destructor resets selfRef, which expires the handles.
std::weak_ptr<WViewController> WViewController::getWeakPtr()
{
	if (!_pv->selfRef)
		_pv->selfRef = std::shared_ptr<WViewController>(this, [](WViewController *) {});
	return _pv->selfRef;
}

WWindowController *WViewController::getWindowController() const
{
	// Null before create() has found the window and after the window controller has ended. The
	// result is a plain pointer that keeps nothing alive, so ask again instead of storing it.
	return _pv->windowController.lock().get();
}

Evas_Object *WViewController::getWindowEvasObj() const
{
	WWindowController *window = getWindowController();
	if (!window) {
		WERROR("Fail to get window evas object!");
		return nullptr;
	}
	return window->getEvasObj();
}

Evas_Object *WViewController::getWindowBaseLayoutEvasObj() const
{
	WWindowController *window = getWindowController();
	if (!window) {
		WERROR("Fail to get base layout!");
		return nullptr;
	}
	return window->getBaseLayoutEvasObj();
}

WViewController *WViewController::getInstanceFromEvasObj(Evas_Object *obj)
{
	if (!obj)
		return nullptr;
	return static_cast<WViewController *>(evas_object_data_get(obj, _KEY_VIEW_INSTANCE));
}

bool WViewController::onCreate(void *)
{
	return true;
}

Evas_Object *WViewController::onCreateView(Evas_Object *, void *)
{
	return nullptr;
}

void WViewController::onCreated() {}

void WViewController::onDestroy() {}

/* ---- pop-ups ------------------------------------------------------------ */

Evas_Object *WViewControllerImpl::popupParent()
{
	// Takes the nearest ancestor tagged as base layout, so the pop-up is placed over the whole
	// layout and not inside this view. Without such an ancestor the top widget is used, and
	// without a view the result is null.
	for (Evas_Object *o = view ? _parentOf(view) : nullptr; o; o = _parentOf(o))
		if (evas_object_data_get(o, _KEY_BASELAYOUT))
			return o;
	WERROR("Cannot find parent View!");
	return view ? elm_object_top_widget_get(view) : nullptr;
}

bool WViewControllerImpl::createPopup(WViewController *popup, Evas_Object *parent)
{
	if (popup->create(parent, nullptr))
		return true;
	/* Nobody would own it otherwise. */
	WERROR("Fail to create popup!");
	popup->destroy();
	return false;
}

void WViewControllerImpl::forgetDeadPending()
{
	// Entries are not removed when their pop-up dies, only when this sweep runs. erase returns the
	// next position, so the iterator stays valid.
	for (auto it = pendingPopups.begin(); it != pendingPopups.end();)
		it = it->expired() ? pendingPopups.erase(it) : it + 1;
}

void WViewController::attachPopup(WViewController *popup)
{
	if (!popup)
		return;
	if (!_pv->createPopup(popup, _pv->popupParent()))
		return;
	// The old pop-up goes only after the new one exists, so a failed creation leaves the current
	// pop-up in place.
	destroyPopup();
	_pv->popup = popup->getWeakPtr();
}

// Deferred, the current pop-up stays until the new one reports "show,finished"; until then the new
// one is held in pendingPopups, so that it ends with this controller.
void WViewController::attachPopup(WViewController *popup, bool deferred)
{
	if (!deferred) {
		attachPopup(popup);
		return;
	}
	if (!popup)
		return;
	if (!_pv->createPopup(popup, _pv->popupParent()))
		return;
	Evas_Object *obj = popup->getEvasObj();
	evas_object_data_set(obj, _KEY_NEW_POPUP, popup);
	/* The signal may come after this controller ended: it carries a weak
	 * handle, freed with the signal or with the pop-up object. */
	std::weak_ptr<WViewController> *owner = new std::weak_ptr<WViewController>(getWeakPtr());
	evas_object_smart_callback_add(obj, "show,finished", WViewControllerImpl::onPopupShowFinished, owner);
	evas_object_event_callback_add(obj, EVAS_CALLBACK_DEL, WViewControllerImpl::onPendingPopupDel, owner);
	_pv->forgetDeadPending();
	_pv->pendingPopups.push_back(popup->getWeakPtr());
}

// Both callbacks share the one heap-allocated handle. They are removed before it is freed, so the
// later deletion of the pop-up cannot free it again.
void WViewControllerImpl::onPopupShowFinished(void *data, Evas_Object *obj, void *)
{
	std::weak_ptr<WViewController> *owner = static_cast<std::weak_ptr<WViewController> *>(data);
	evas_object_smart_callback_del_full(obj, "show,finished", onPopupShowFinished, owner);
	evas_object_event_callback_del_full(obj, EVAS_CALLBACK_DEL, onPendingPopupDel, owner);
	std::shared_ptr<WViewController> self = owner->lock();
	delete owner;
	WViewController *popup = static_cast<WViewController *>(evas_object_data_get(obj, _KEY_NEW_POPUP));
	evas_object_data_del(obj, _KEY_NEW_POPUP);
	if (!self || !popup)
		return;
	// The previous pop-up is replaced only now that the new one is visible. The new one then
	// leaves the pending list, so it is tracked in one place; the loop stops after erase because
	// the iterator is no longer valid.
	self->destroyPopup();
	self->_pv->popup = popup->getWeakPtr();
	self->_pv->forgetDeadPending();
	for (auto it = self->_pv->pendingPopups.begin(); it != self->_pv->pendingPopups.end(); ++it) {
		if (it->lock().get() == popup) {
			self->_pv->pendingPopups.erase(it);
			break;
		}
	}
}

// The pop-up was deleted before it finished showing, so the handle is freed here instead. Its
// entry in pendingPopups has expired or is about to, and a later sweep removes it.
void WViewControllerImpl::onPendingPopupDel(void *data, Evas *, Evas_Object *obj, void *)
{
	std::weak_ptr<WViewController> *owner = static_cast<std::weak_ptr<WViewController> *>(data);
	evas_object_smart_callback_del_full(obj, "show,finished", onPopupShowFinished, owner);
	delete owner;
}

void WViewController::destroyPopup()
{
	if (std::shared_ptr<WViewController> popup = _pv->popup.lock()) {
		// The locked reference is dropped before destroy(), so the pop-up's handles expire as soon
		// as its destructor resets selfRef.
		WViewController *raw = popup.get();
		popup.reset();
		raw->destroy();
		_pv->popup.reset();
	}
}

} // namespace app_assist
