/*
 * Builds one Elementary window with a background, a conformant and a base layout, and ties a
 * controller's life to that window. create() takes the window and the layout from delegates when
 * they are set, otherwise from the virtual hooks, then registers the callbacks that lead from the
 * toolkit back to the controller. Deleting the window ends the controller: onWindowDel runs
 * onDestroy and deletes it. Delegates must therefore be set before create(), and a base view is
 * attached after it, because the view is built inside the base layout.
 */
#include "WWindowController.h"
#include "WDefine.h"
#include "WViewController.h"

#include <app_common.h>
#include <efl_extension.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#define _KEY_WINDOW_INSTANCE "__@WWindowInstance"
#define _KEY_BASELAYOUT "__@WBaselayoutTag"
#define _THEME_FILE "edje/app-assist-efl.edj"

namespace app_assist {

// The callbacks are static because the toolkit takes plain function pointers; the controller
// reaches them through the data argument.
class WWindowControllerImpl {
public:
	Evas_Object *window = nullptr;
	Evas_Object *baseLayout = nullptr;
	Evas_Object *conformant = nullptr;
	/* Weak: the base view may be deleted from outside. */
	std::weak_ptr<WViewController> baseViewController;
	char *name = nullptr;
	Elm_Win_Type winType = ELM_WIN_BASIC;
	std::function<Evas_Object *()> createWin;
	std::function<Evas_Object *(Evas_Object *, Evas_Object **)> createBaseLayout;
	std::function<void()> onBack;
	// Made by the first getWeakPtr() call. It is the strong reference behind the weak handles, so
	// resetting it lets them expire.
	std::shared_ptr<WWindowController> selfRef;

	static void onDeleteRequest(void *data, Evas_Object *obj, void *info);
	static void onWindowDel(void *data, Evas *e, Evas_Object *obj, void *info);
	static void onBackKey(void *data, Evas_Object *obj, void *info);
};

WWindowController::WWindowController(const char *name, Elm_Win_Type winType) : _pv(new WWindowControllerImpl())
{
	WASSERT(name);
	_pv->name = strdup(name);
	_pv->winType = winType;
}

WWindowController::~WWindowController()
{
	free(_pv->name);
	_pv->selfRef.reset();
	delete _pv;
}

const char *WWindowController::getClassName() const
{
	return "WWindowController";
}

Evas_Object *WWindowController::getEvasObj() const
{
	return _pv->window;
}

Evas_Object *WWindowController::getBaseLayoutEvasObj() const
{
	return _pv->baseLayout;
}

Evas_Object *WWindowController::getConformantEvasObj() const
{
	return _pv->conformant;
}

// The temporary lock ends with this call, so the raw pointer keeps nothing alive. Null when no
// base view is attached or the attached one has ended.
WViewController *WWindowController::getBaseViewController() const
{
	return _pv->baseViewController.lock().get();
}

// The shared pointer has an empty deleter, since the window and not a reference count decides when
// the controller is deleted. Locking the handle therefore does not prolong the controller's life.
std::weak_ptr<WWindowController> WWindowController::getWeakPtr()
{
	if (!_pv->selfRef)
		_pv->selfRef = std::shared_ptr<WWindowController>(this, [](WWindowController *) {});
	return _pv->selfRef;
}

void WWindowControllerImpl::onDeleteRequest(void *, Evas_Object *, void *)
{
	/* The window deletes itself (autodel); the loop ends. */
	elm_exit();
}

// Runs while the window is being deleted. The pointer is cleared first, so getEvasObj() returns
// null inside onDestroy. The controller is gone when this returns.
void WWindowControllerImpl::onWindowDel(void *data, Evas *, Evas_Object *, void *)
{
	WWindowController *wc = static_cast<WWindowController *>(data);
	wc->_pv->window = nullptr;
	wc->onDestroy();
	delete wc;
}

void WWindowControllerImpl::onBackKey(void *data, Evas_Object *, void *)
{
	WWindowController *wc = static_cast<WWindowController *>(data);
	// The handler is looked up at each key press, so one replaced after create() takes effect, and
	// one cleared later makes the key do nothing here.
	if (wc->_pv->onBack)
		wc->_pv->onBack();
}

/* The styles the controllers ask for (base layout, pop-up button,
 * more-menu) come with the framework's theme file in the program's
 * resources; added once per process, after the toolkit's own theme. */
static void _addFrameworkTheme()
{
	char *res = app_get_resource_path();
	if (!res) {
		WWARNING("no resource folder: the framework's styles are missing");
		return;
	}
	// The resource path ends with a slash, so the file name is joined on directly.
	std::string path = std::string(res) + _THEME_FILE;
	free(res);
	if (access(path.c_str(), R_OK) != 0) {
		WERROR("theme file %s missing", path.c_str());
		return;
	}
	const Eina_List *l;
	void *known;
	// A path already in the default theme's extension list is not added again, which keeps a
	// further create() in the same process from stacking the theme twice.
	EINA_LIST_FOREACH(elm_theme_extension_list_get(nullptr), l, known)
		if (path == static_cast<const char *>(known))
			return;
	elm_theme_extension_add(nullptr, path.c_str());
}

bool WWindowController::create()
{
	if (_pv->window)
		return true;
	// The theme has to be in place before the window and layout ask for their styles. A missing
	// theme is only logged, and creation goes on.
	_addFrameworkTheme();
	Evas_Object *win = _pv->createWin ? _pv->createWin() : onCreateWin();
	// A null result leaves the window field null, so create() may be called again after a failure.
	_pv->window = win;
	if (!win)
		return false;
	Evas_Object *conformant = nullptr;
	_pv->baseLayout = _pv->createBaseLayout ? _pv->createBaseLayout(win, &conformant)
						 : onCreateBaseLayout(win, &conformant);
	_pv->conformant = conformant;

	evas_object_data_set(win, _KEY_WINDOW_INSTANCE, this);
	// The layout can be null when a delegate or an override returns none; the window is still
	// shown, but a base view then has nowhere to go.
	if (_pv->baseLayout)
		evas_object_data_set(_pv->baseLayout, _KEY_BASELAYOUT, this);
	evas_object_smart_callback_add(win, "delete,request", WWindowControllerImpl::onDeleteRequest, this);
	evas_object_event_callback_add(win, EVAS_CALLBACK_DEL, WWindowControllerImpl::onWindowDel, this);
	// The back key is watched only if a handler exists at this point; a first handler set after
	// create() is not called.
	if (_pv->onBack)
		eext_object_event_callback_add(win, EEXT_CALLBACK_BACK, WWindowControllerImpl::onBackKey, this);
	evas_object_show(win);
	return true;
}

// With a window, deletion runs through onWindowDel, which deletes this controller, so no member
// may be touched after evas_object_del. Without one, the same two steps are done here.
void WWindowController::destroy()
{
	if (_pv->window) {
		evas_object_del(_pv->window);
		return;
	}
	onDestroy();
	delete this;
}

Evas_Object *WWindowController::onCreateWin()
{
	Evas_Object *win = elm_win_add(nullptr, _pv->name, _pv->winType);
	if (!win) {
		WERROR("Fail to create win!");
		return nullptr;
	}
	elm_win_title_set(win, _pv->name);
	elm_win_conformant_set(win, EINA_TRUE);
	elm_win_autodel_set(win, EINA_TRUE);
	// Rotation is offered only where the window manager supports it; the four angles are in
	// degrees.
	if (elm_win_wm_rotation_supported_get(win)) {
		const int rotations[4] = {0, 90, 180, 270};
		elm_win_wm_rotation_available_rotations_set(win, rotations, 4);
	}
	elm_win_indicator_mode_set(win, ELM_WIN_INDICATOR_SHOW);
	elm_win_indicator_opacity_set(win, ELM_WIN_INDICATOR_OPAQUE);
	return win;
}

Evas_Object *WWindowController::onCreateBaseLayout(Evas_Object *win, Evas_Object **conformant)
{
	// The background is added before the conformant, so it lies beneath it. Both are resize
	// objects and follow the window's size.
	Evas_Object *bg = elm_bg_add(win);
	evas_object_size_hint_weight_set(bg, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	elm_win_resize_object_add(win, bg);
	evas_object_show(bg);

	Evas_Object *conform = elm_conformant_add(win);
	evas_object_size_hint_weight_set(conform, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	elm_win_resize_object_add(win, conform);
	evas_object_show(conform);

	Evas_Object *layout = elm_layout_add(conform);
	elm_layout_theme_set(layout, "layout", "application", "default");
	evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	elm_object_content_set(conform, layout);
	evas_object_show(layout);

	*conformant = conform;
	return layout;
}

// An expired handle counts as a free slot, so a new base view may be attached once the former one
// has been deleted from outside.
bool WWindowController::attachBaseViewController(WViewController *vc, void *param)
{
	WASSERT_EX(_pv->baseViewController.expired(), "__pv->__baseViewController == nullptr",
		   "__pv->__baseViewController == nullptr");
	// The view must exist before the hook below can place it. Without a base layout, create is
	// skipped, the default hook only warns, and the controller is still remembered.
	if (_pv->baseLayout && !vc->create(_pv->baseLayout, param))
		return false;
	onAttachBaseViewController(vc);
	_pv->baseViewController = vc->getWeakPtr();
	return true;
}

bool WWindowController::attachBaseViewController(WViewController *vc)
{
	return attachBaseViewController(vc, nullptr);
}

void WWindowController::onAttachBaseViewController(WViewController *vc)
{
	if (!_pv->baseLayout) {
		WWARNING("base layout does not exist!");
		return;
	}
	elm_object_part_content_set(_pv->baseLayout, "elm.swallow.content", vc->getEvasObj());
}

// The hook runs before the handle is dropped, so getBaseViewController() still answers inside it;
// it receives null when no base view lives. The default hook does nothing, so the view stays in
// its layout part.
WViewController *WWindowController::detachBaseViewController()
{
	WViewController *vc = getBaseViewController();
	onDetachBaseViewController(vc);
	_pv->baseViewController.reset();
	return vc;
}

void WWindowController::destroyBaseViewController()
{
	WViewController *vc = getBaseViewController();
	// Dropped before the destruction, so the base view already counts as absent while its own
	// onDestroy runs.
	_pv->baseViewController.reset();
	if (vc)
		vc->destroy();
}

void WWindowController::onDetachBaseViewController(WViewController *) {}

void WWindowController::onDestroy() {}

void WWindowController::setOnCreateWin(std::function<Evas_Object *()> createWin)
{
	_pv->createWin = std::move(createWin);
}

void WWindowController::setOnCreateBaseLayout(
	std::function<Evas_Object *(Evas_Object *, Evas_Object **)> createLayout)
{
	_pv->createBaseLayout = std::move(createLayout);
}

void WWindowController::setOnBack(std::function<void()> onBack)
{
	_pv->onBack = std::move(onBack);
}

} // namespace app_assist
