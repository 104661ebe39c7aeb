/* The application object: the platform's UI life cycle as virtual hooks.
 *
 * main() constructs the derived application, calls start() and destroys it
 * when start() returns. Hooks run on the main loop in this order:
 * onCreate (false ends the program), onAppControl for every launch request
 * (first launch true only for the first), onResume/onPause as the program
 * is shown and hidden, onTerminate. Pausing first deletes an open
 * more-menu. Terminating runs onTerminate while the views still live, then
 * destroys the base view controller, the window and every singleton, so
 * that nothing of the toolkit's outlives it. */
#ifndef WAPP_H
#define WAPP_H

#include <app.h>

#include <memory>

namespace app_assist {

class WWindowController;
class WAppImpl;

class WApp {
public:
	WApp();
	virtual ~WApp();

	/* The result of run(). */
	int start(int argc, char **argv);

	/* Once: a second attach while the first window controller lives
	 * aborts. Creates and shows its window; false when that fails. */
	bool attachWindowController(WWindowController *win);
	/* Null before the attach and once the window is gone. */
	WWindowController *getWindowController() const;

protected:
	/* Sets ELM_PROD_THEME to "ember" and runs the platform's UI main loop. */
	virtual int run(int argc, char **argv);
	virtual bool onCreate();
	virtual void onTerminate();
	virtual void onPause();
	virtual void onResume();
	virtual void onAppControl(app_control_h request, bool firstLaunch);

	/* Posts an application event (id, data the poster owns) on the
	 * program's event dispatcher. */
	static void post(int id, void *data = nullptr);

private:
	WApp(const WApp &) = delete;
	WApp &operator=(const WApp &) = delete;

	friend class WAppImpl;
	WAppImpl *_pv;
};

} // namespace app_assist

#endif
