/* A user-interface program built on the framework, which the framework's
 * tests run as a real process and drive through its control socket and
 * launch requests. It logs what it lives through under the tag "UIF_DEMO"
 * ("demo <what>").
 *
 * Screen: a naviframe with the pages "Home" and "Detail" in the window's
 * base layout. The more key on the naviframe opens a more-menu ("Alpha",
 * "Beta"); the back key pops the naviframe (the pop-ups take it first).
 *
 * Launch extra "do":
 *   popup           attach pop-up "First" (buttons "OK": no handler, "Keep":
 *                   keeps it open, "Close": destroys it from its handler)
 *   popup2          attach pop-up "Second" at once, replacing the first
 *   popup-deferred  attach pop-up "Third" once it has finished showing
 *   popup-keep-back attach pop-up "Sticky" whose back handler keeps it open
 *   popup-fail      attach a pop-up that refuses to be created
 *   menu            open the more-menu
 *   close           ask the window to close, as the window manager would
 */
#include <EventDispatcher.h>
#include <TSingleton.h>
#include <WApp.h>
#include <WMenuPopupControllerImpl.h>
#include <WPopupController.h>
#include <WUiTimer.h>
#include <WViewController.h>
#include <WWindowController.h>

#include <Elementary.h>
#include <app.h>
#include <dlog.h>
#include <efl_extension.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#define TAG "UIF_DEMO"
#define DEMO_LOG(fmt, ...) dlog_print(DLOG_INFO, TAG, "demo " fmt, ##__VA_ARGS__)

using namespace app_assist;

namespace {

/* A singleton that touches the toolkit in its destructor: it must end
 * before the toolkit shuts down. */
class DemoClock : public TSingleton<DemoClock> {
public:
	DemoClock()
	{
		m_tick = WUiTimer::addTimer(60.0, [](void *) -> Eina_Bool { return EINA_TRUE; }, nullptr);
	}
	~DemoClock() override
	{
		WUiTimer::destroy(m_tick);
		DEMO_LOG("clock ended");
	}

private:
	WUiTimerWeakPtr m_tick;
};

class FailingPopup : public WPopupController {
protected:
	bool onCreate(void *) override
	{
		DEMO_LOG("failing popup refuses");
		return false;
	}
	void onDestroy() override { DEMO_LOG("failing popup destroyed"); }
};

class DemoPopup : public WPopupController {
public:
	explicit DemoPopup(const char *title) : WPopupController(title, nullptr), m_title(title) {}

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override
	{
		DEMO_LOG("popup %s created", m_title.c_str());
		Evas_Object *popup = WPopupController::onCreateView(parent, param);
		evas_object_smart_callback_add(popup, "show,finished", _onShown, this);
		return popup;
	}
	void onDestroy() override { DEMO_LOG("popup %s destroyed", m_title.c_str()); }

private:
	static void _onShown(void *data, Evas_Object *, void *)
	{
		DEMO_LOG("popup %s shown", static_cast<DemoPopup *>(data)->m_title.c_str());
	}

	std::string m_title;
};

/* The base view: a naviframe with two pages. */
class DemoMain : public WViewController, public EventListener {
public:
	DemoMain() { EventDispatcher::getInstance()->attach(this); }
	void onEvent(EventMessage msg) override { DEMO_LOG("event %d", msg.getId()); }

	Evas_Object *menuObj() const { return m_menu.getMenuEvasObj(); }

	void openMenu()
	{
		m_menu.createMenu(getWindowEvasObj(), getWindowEvasObj());
		m_menu.showMenu();
	}

protected:
	bool onCreate(void *) override
	{
		DEMO_LOG("main onCreate");
		return true;
	}
	Evas_Object *onCreateView(Evas_Object *parent, void *) override
	{
		DEMO_LOG("main onCreateView");
		Evas_Object *nf = elm_naviframe_add(parent);
		elm_naviframe_prev_btn_auto_pushed_set(nf, EINA_FALSE);
		elm_naviframe_item_push(nf, "Home", nullptr, nullptr, _page(nf, "Home page"), nullptr);
		elm_naviframe_item_push(nf, "Detail", nullptr, nullptr, _page(nf, "Detail page"), nullptr);
		eext_object_event_callback_add(nf, EEXT_CALLBACK_BACK, eext_naviframe_back_cb, nullptr);
		eext_object_event_callback_add(nf, EEXT_CALLBACK_MORE, _onMore, this);
		return nf;
	}
	void onCreated() override
	{
		DEMO_LOG("main onCreated");
		m_menu.appendItem("Alpha", [] { DEMO_LOG("menu Alpha chosen"); });
		m_menu.appendItem("Beta", [] { DEMO_LOG("menu Beta chosen"); });
	}
	void onDestroy() override
	{
		EventDispatcher::getInstance()->detach(this);
		DEMO_LOG("main onDestroy");
	}

private:
	static Evas_Object *_page(Evas_Object *nf, const char *text)
	{
		Evas_Object *label = elm_label_add(nf);
		elm_object_text_set(label, text);
		evas_object_show(label);
		return label;
	}
	static void _onMore(void *data, Evas_Object *, void *)
	{
		DEMO_LOG("more key on main");
		static_cast<DemoMain *>(data)->openMenu();
	}

	WMenuPopupControllerImpl m_menu;
};

class DemoApp : public WApp {
protected:
	bool onCreate() override
	{
		DEMO_LOG("app onCreate theme=%s", getenv("ELM_PROD_THEME") ? getenv("ELM_PROD_THEME") : "(none)");
		DemoClock::getInstance();
		WWindowController *win = new WWindowController("uif-demo", ELM_WIN_BASIC);
		win->setOnBack([] { DEMO_LOG("window back"); });
		if (!attachWindowController(win)) {
			/* No window: the controller is still ours to end. */
			win->destroy();
			return false;
		}
		m_main = new DemoMain();
		if (!win->attachBaseViewController(m_main))
			return false;
		m_mainRef = m_main->getWeakPtr();
		evas_object_event_callback_add(win->getEvasObj(), EVAS_CALLBACK_DEL, _onWindowDel, nullptr);
		return true;
	}
	void onAppControl(app_control_h request, bool firstLaunch) override
	{
		char *what = nullptr;
		app_control_get_extra_data(request, "do", &what);
		DEMO_LOG("app onAppControl first=%d do=%s", firstLaunch ? 1 : 0, what ? what : "(none)");
		if (what)
			_do(what);
		free(what);
	}
	void onPause() override
	{
		DEMO_LOG("app onPause menu=%d", m_mainRef.expired() ? -1 : _menuOpen());
		_post(EVENT_APP_PAUSE);
	}
	void onResume() override
	{
		DEMO_LOG("app onResume");
		_post(EVENT_APP_RESUME);
	}
	void onTerminate() override
	{
		DEMO_LOG("app onTerminate main=%s", m_mainRef.expired() ? "gone" : "alive");
	}

private:
	static void _post(int id)
	{
		EventDispatcher::getInstance()->dispatch(EventMessage(id, nullptr));
	}
	static void _onWindowDel(void *, Evas *, Evas_Object *, void *) { DEMO_LOG("window deleted"); }

	/* 1 while the more-menu object exists. */
	int _menuOpen()
	{
		std::shared_ptr<WViewController> main = m_mainRef.lock();
		return main && static_cast<DemoMain *>(main.get())->menuObj() ? 1 : 0;
	}

	void _do(const std::string &what)
	{
		std::shared_ptr<WViewController> main = m_mainRef.lock();
		if (!main)
			return;
		if (what == "popup") {
			DemoPopup *p = new DemoPopup("First");
			p->setContent("First text");
			p->addButton("OK", nullptr);
			p->addButton("Keep", [](bool *keep) {
				DEMO_LOG("button Keep");
				*keep = false;
			});
			WPopupController *self = p;
			p->addButton("Close", [self](bool *) {
				DEMO_LOG("button Close");
				self->destroy();
			});
			main->attachPopup(p);
		} else if (what == "popup2") {
			DemoPopup *p = new DemoPopup("Second");
			p->setContent("Second text");
			main->attachPopup(p);
		} else if (what == "popup-deferred") {
			DemoPopup *p = new DemoPopup("Third");
			p->setContent("Third text");
			main->attachPopup(p, true);
		} else if (what == "popup-keep-back") {
			DemoPopup *p = new DemoPopup("Sticky");
			p->setContent("Sticky text");
			p->setOnBack([](bool *keep) {
				DEMO_LOG("sticky back");
				*keep = false;
			});
			main->attachPopup(p);
		} else if (what == "popup-fail") {
			main->attachPopup(new FailingPopup());
		} else if (what == "menu") {
			static_cast<DemoMain *>(main.get())->openMenu();
			DEMO_LOG("menu open=%d", _menuOpen());
		} else if (what == "close") {
			/* What the window manager's close does: the request, then
			 * the auto-deleting window goes. */
			Evas_Object *win = getWindowController()->getEvasObj();
			evas_object_smart_callback_call(win, "delete,request", nullptr);
			evas_object_del(win);
		}
	}

	DemoMain *m_main = nullptr;
	std::weak_ptr<WViewController> m_mainRef;
};

} // namespace

int main(int argc, char **argv)
{
	DemoApp app;
	int r = app.start(argc, argv);
	DEMO_LOG("main returns %d", r);
	return r;
}
