#include "WApp.h"
#include "WDefine.h"
#include "WMenuPopupControllerImpl.h"
#include "WWindowController.h"

#include <EventDispatcher.h>
#include <EventMessage.h>
#include <TSingleton.h>

#include <stdio.h>
#include <stdlib.h>

namespace app_assist {

#define _VERSION_MAJOR 2
#define _VERSION_MINOR 1
#define _VERSION_PATCH 7

/* Formatted once, on first request. */
static const char *_getVersionText()
{
	static char text[32];
	if (!text[0])
		snprintf(text, sizeof(text), "%d.%d.%d", _VERSION_MAJOR, _VERSION_MINOR, _VERSION_PATCH);
	return text;
}

class WAppImpl {
public:
	/* Weak: the window owns its controller and may delete it first. */
	std::weak_ptr<WWindowController> window;
	bool firstLaunch = true;

	static bool onCreate(void *data);
	static void onTerminate(void *data);
	static void onPause(void *data);
	static void onResume(void *data);
	static void onAppControl(app_control_h request, void *data);
};

WApp::WApp() : _pv(new WAppImpl())
{
	(void)_getVersionText();
}

WApp::~WApp()
{
	delete _pv;
}

int WApp::start(int argc, char **argv)
{
	return run(argc, argv);
}

int WApp::run(int argc, char **argv)
{
	setenv("ELM_PROD_THEME", "ember", 1);
	ui_app_lifecycle_callback_s cb = {};
	cb.create = WAppImpl::onCreate;
	cb.terminate = WAppImpl::onTerminate;
	cb.pause = WAppImpl::onPause;
	cb.resume = WAppImpl::onResume;
	cb.app_control = WAppImpl::onAppControl;
	return ui_app_main(argc, argv, &cb, this);
}

bool WApp::attachWindowController(WWindowController *win)
{
	WASSERT_EX(_pv->window.expired(), "__pv->__window == nullptr", "__pv->__window == nullptr");
	_pv->window = win->getWeakPtr();
	return win->create();
}

WWindowController *WApp::getWindowController() const
{
	return _pv->window.lock().get();
}

bool WApp::onCreate()
{
	return true;
}

void WApp::onTerminate() {}

void WApp::onPause() {}

void WApp::onResume() {}

void WApp::onAppControl(app_control_h, bool) {}

void WApp::post(int id, void *data)
{
	EventDispatcher::getInstance()->dispatch(EventMessage(id, data));
}

bool WAppImpl::onCreate(void *data)
{
	return static_cast<WApp *>(data)->onCreate();
}

void WAppImpl::onTerminate(void *data)
{
	WApp *app = static_cast<WApp *>(data);
	app->onTerminate();
	/* After a delete request the window controller is already gone. */
	if (WWindowController *win = app->getWindowController()) {
		win->destroyBaseViewController();
		/* The window (and every view left in it) goes before the
		 * singletons its views may still reach. */
		win->destroy();
	}
	/* The toolkit shuts down when this returns: no singleton may end
	 * later, at the program's exit. */
	TSingletonRegistry::destroyAll();
}

void WAppImpl::onPause(void *data)
{
	WMenuPopupControllerImpl::destroyOpenedMenu();
	static_cast<WApp *>(data)->onPause();
}

void WAppImpl::onResume(void *data)
{
	static_cast<WApp *>(data)->onResume();
}

void WAppImpl::onAppControl(app_control_h request, void *data)
{
	WApp *app = static_cast<WApp *>(data);
	app->onAppControl(request, app->_pv->firstLaunch);
	app->_pv->firstLaunch = false;
}

} // namespace app_assist
