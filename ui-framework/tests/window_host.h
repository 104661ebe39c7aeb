/* A real window of the framework's window controller inside a test
 * process, on Elementary's buffer engine at the watch's size, whose base
 * view is a box the tests create their widgets or lists in. Main loop
 * only; elm_init comes first. */
#ifndef TN_TEST_WINDOW_HOST_H
#define TN_TEST_WINDOW_HOST_H

#include <WViewController.h>
#include <WWindowController.h>

#include <Elementary.h>

#include <memory>

namespace tntest {

/* The base view: a box filling the window. */
class HostBox : public app_assist::WViewController {
protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *) override
	{
		Evas_Object *box = elm_box_add(parent);
		evas_object_size_hint_weight_set(box, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		evas_object_show(box);
		return box;
	}
};

class WindowHost {
public:
	/* Makes and shows the window with the box; false when it cannot. */
	bool open()
	{
		window = new app_assist::WWindowController("unit", ELM_WIN_BASIC);
		if (!window->create())
			return false;
		evas_object_resize(window->getEvasObj(), 360, 360);
		evas_object_show(window->getEvasObj());
		windowRef = window->getWeakPtr();
		host = new HostBox();
		return window->attachBaseViewController(host);
	}
	/* Destroys the window, unless a test did. */
	void close()
	{
		if (!windowRef.expired())
			window->destroy();
	}
	Evas_Object *box() const { return host->getEvasObj(); }

	app_assist::WWindowController *window = nullptr;
	std::weak_ptr<app_assist::WWindowController> windowRef;
	HostBox *host = nullptr;
};

} // namespace tntest

#endif
