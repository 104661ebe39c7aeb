/* The main program's entry: a window with the content naviframe. The full
 * start-up replaces this. */
#include <ViewMgr.h>
#include <WApp.h>
#include <WWindowController.h>

namespace {

class TuneloxApp : public app_assist::WApp {
protected:
	bool onCreate() override
	{
		app_assist::WWindowController *win = new app_assist::WWindowController("w-tunelox", ELM_WIN_BASIC);
		if (!attachWindowController(win)) {
			win->destroy();
			return false;
		}
		return win->attachBaseViewController(Contents::ViewMgr::getInstance());
	}
};

} // namespace

int main(int argc, char **argv)
{
	TuneloxApp app;
	return app.start(argc, argv);
}
