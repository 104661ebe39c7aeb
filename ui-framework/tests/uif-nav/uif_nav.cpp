/* A program whose screen is the view manager's naviframe, which the
 * navigation tests run as a real process and drive with hostctl (back and
 * more keys, the bezel) and launch requests. It logs under the tag
 * "UIF_NAV" ("nav <what>"): every screen hook as "<screen>.<hook>", each
 * bezel event a screen receives as "<screen>.rotary cw|ccw", and a click of
 * a title button as "<screen>.button <kind>".
 *
 * The first launch pushes screen "S1". Launch extra "do", with an argument
 * after ':':
 *   push:<name>          push a screen with that name
 *   refuse:<name>        that screen's onPop refuses from now on
 *   pop:<name>           pop down to the lowest screen with that name
 *   others:<name>        remove every screen not named so
 *   first                delete every screen but the bottom one
 *   button:<kind>        add a title button of that kind to the top screen
 *   hide-title           hide the top screen's title
 * and put the framework's widgets on the top screen (its "rect" part):
 *   confirm:<title>|<text>  a confirm pop-up ("confirm right", "confirm
 *                        left", "confirm destroyed")
 *   nocontent[:sub]      the no-content layout of the podcasts list, with
 *                        its help text when ":sub" ("browse clicked")
 *   selectall            a list led by the select-all row ("select-all <0|1>")
 *   entry                an entry of at most 10 characters, focused
 *                        ("entry maxlength reached"; "entry activated <text>")
 *   label:<text>         a centred white label in "Montserrat:style=Regular" 28
 * The item style is "empty", or $UIF_NAV_STYLE when set ("" the default). */
#include <ConfirmPopup.h>
#include <Entry.h>
#include <Label.h>
#include <NoContentWidget.h>
#include <RotaryManager.h>
#include <SelectAllItem.h>
#include <View.h>
#include <ViewMgr.h>
#include <WApp.h>
#include <WWindowController.h>

#include <Elementary.h>
#include <app.h>
#include <dlog.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

#define TAG "UIF_NAV"
#define NAV_LOG(fmt, ...) dlog_print(DLOG_INFO, TAG, "nav " fmt, ##__VA_ARGS__)

using namespace app_assist;
using Contents::RotaryManager;
using Contents::ViewMgr;

namespace {

std::set<std::string> g_refusing;

/* A default screen that logs its hooks and takes the bezel while on top. */
class Screen : public Contents::View {
public:
	explicit Screen(const std::string &name) : m_name(name) {}

protected:
	bool onCreate(void *) override
	{
		log("onCreate");
		return true;
	}
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override
	{
		log("onCreateView");
		return View::onCreateView(parent, param);
	}
	void onCreated() override { log("onCreated"); }
	Elm_Object_Item *onPushToNaviframe(Evas_Object *nf) override
	{
		log("onPushToNaviframe");
		return View::onPushToNaviframe(nf);
	}
	void onNaviframeAttached(WNaviframeController *nf, Elm_Object_Item *item) override
	{
		log("onNaviframeAttached");
		View::onNaviframeAttached(nf, item);
	}
	void onPushed(Elm_Object_Item *) override
	{
		log("onPushed");
		RotaryManager *rotary = RotaryManager::getInstance();
		rotary->addItem(&m_rotary, false);
		rotary->setItemObject(m_rotary, getEvasObj(), 0);
		rotary->setItemCallback(m_rotary, _onRotary, this);
	}
	bool onPop() override
	{
		bool refuse = g_refusing.count(m_name) > 0;
		log(refuse ? "onPop refused" : "onPop");
		return !refuse;
	}
	void onBecomeTop() override { log("onBecomeTop"); }
	void onDestroy() override
	{
		/* The rotary item goes with the view (added without keep). */
		log("onDestroy");
	}

private:
	void log(const char *hook) { NAV_LOG("%s.%s", m_name.c_str(), hook); }
	static bool _onRotary(void *data, Evas_Object *, Eext_Rotary_Event_Info *info)
	{
		Screen *self = static_cast<Screen *>(data);
		NAV_LOG("%s.rotary %s", self->m_name.c_str(),
			info->direction == EEXT_ROTARY_DIRECTION_CLOCKWISE ? "cw" : "ccw");
		return true;
	}

	std::string m_name;
	Contents::RotaryItem *m_rotary = nullptr;
};

void push(const std::string &name)
{
	Screen *s = new Screen(name);
	s->setTitle(name.c_str());
	if (!ViewMgr::getInstance()->push(s, name.c_str(), nullptr))
		NAV_LOG("push %s failed", name.c_str());
}

void onButton(void *data, Evas_Object *, void *)
{
	NAV_LOG("button %d clicked", (int)(intptr_t)data);
}

Contents::View *topScreen()
{
	return static_cast<Contents::View *>(ViewMgr::getInstance()->getTopContent());
}

/* Shows control in the top screen, in place of its earlier one. */
void showWidget(WViewController *control)
{
	Contents::View *top = topScreen();
	if (!top) {
		control->destroy();
		return;
	}
	top->attach(top->getEvasObj(), "rect", control);
}

void confirm(const std::string &arg)
{
	Contents::View *top = topScreen();
	if (!top)
		return;
	size_t bar = arg.find('|');
	std::string title = arg.substr(0, bar);
	std::string text = bar == std::string::npos ? "" : arg.substr(bar + 1);
	ConfirmPopup *popup = new ConfirmPopup();
	popup->setContents(title.c_str(), text.c_str(), "w-tunelox", "popup/R6_Dismiss_Icon.png",
			   "popup/R6_Accept_Icon.png", "edje/tunelox.edj");
	popup->setRightButtonCb([](void *) { NAV_LOG("confirm right"); }, nullptr);
	popup->setDestroyCb([](void *) { NAV_LOG("confirm destroyed"); }, nullptr);
	top->attachPopup(popup);
}

void onSelectAll(void *, Evas_Object *check, void *)
{
	NAV_LOG("select-all %d", elm_check_state_get(check) ? 1 : 0);
}

char *rowText(void *data, Evas_Object *, const char *)
{
	return strdup(static_cast<const char *>(data));
}

/* A list of two rows led by the select-all row, in a view controller of
 * its own so that the screen can host it. */
class SelectAllList : public WViewController {
protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *) override
	{
		Evas_Object *list = elm_genlist_add(parent);
		Elm_Genlist_Item_Class *itc = elm_genlist_item_class_new();
		itc->item_style = "default";
		itc->func.text_get = rowText;
		static const char *const rows[] = {"Track one", "Track two"};
		for (const char *row : rows)
			elm_genlist_item_append(list, itc, row, nullptr, ELM_GENLIST_ITEM_NONE, nullptr, nullptr);
		elm_genlist_item_class_free(itc);
		Contents::SelectAllItem *all = new Contents::SelectAllItem();
		all->append(list);
		all->setCallback(onSelectAll, nullptr);
		evas_object_show(list);
		return list;
	}
};

void onEntryMax(void *, Evas_Object *, void *)
{
	NAV_LOG("entry maxlength reached");
}

void onEntryActivated(void *data, Evas_Object *, void *)
{
	char *text = static_cast<Contents::Entry *>(data)->getEntryData();
	NAV_LOG("entry activated %s", text ? text : "");
	free(text);
}

void entry()
{
	Contents::Entry *e = new Contents::Entry(nullptr, 10, nullptr, nullptr, nullptr, nullptr);
	e->setEntryStr("ab");
	showWidget(e);
	e->setCallback(onEntryMax, onEntryActivated, nullptr, nullptr, nullptr, e);
	e->showInputPanel();
}

class NavApp : public WApp {
protected:
	bool onCreate() override
	{
		WWindowController *win = new WWindowController("uif-nav", ELM_WIN_BASIC);
		if (!attachWindowController(win)) {
			win->destroy();
			return false;
		}
		RotaryManager::getInstance()->init(win->getBaseLayoutEvasObj());
		ViewMgr *mgr = ViewMgr::getInstance();
		const char *style = getenv("UIF_NAV_STYLE");
		mgr->setNaviItemStyle(style ? style : "empty");
		return win->attachBaseViewController(mgr);
	}
	void onAppControl(app_control_h request, bool firstLaunch) override
	{
		if (firstLaunch)
			push("S1");
		char *what = nullptr;
		app_control_get_extra_data(request, "do", &what);
		if (what)
			_do(what);
		free(what);
	}

private:
	static void _do(const std::string &what)
	{
		size_t colon = what.find(':');
		std::string verb = what.substr(0, colon);
		std::string arg = colon == std::string::npos ? "" : what.substr(colon + 1);
		ViewMgr *mgr = ViewMgr::getInstance();
		if (verb == "push") {
			push(arg);
		} else if (verb == "refuse") {
			g_refusing.insert(arg);
		} else if (verb == "pop") {
			NAV_LOG("pop %s -> %d", arg.c_str(), mgr->pop(arg.c_str()) ? 1 : 0);
		} else if (verb == "others") {
			mgr->removeOtherViews(arg.c_str());
		} else if (verb == "first") {
			NAV_LOG("first -> %d", mgr->popToFirst() ? 1 : 0);
		} else if (verb == "button") {
			int kind = atoi(arg.c_str());
			Contents::View *top = static_cast<Contents::View *>(mgr->getTopContent());
			bool ok = top && top->addViewButton(kind, "More", onButton, (void *)(intptr_t)kind);
			NAV_LOG("button %d -> %d", kind, ok ? 1 : 0);
		} else if (verb == "confirm") {
			confirm(arg);
		} else if (verb == "nocontent") {
			Contents::NoContentWidget *w = new Contents::NoContentWidget(
				nullptr, "IDS_TN_PODCAST_MAIN_TEXT", arg == "sub" ? "IDS_TN_PODCAST_SUB_TEXT" : nullptr,
				"w-tunelox", "IDS_TN_PODCASTS");
			w->setBottomButtonCallback([](void *) { NAV_LOG("browse clicked"); }, nullptr);
			showWidget(w);
		} else if (verb == "selectall") {
			showWidget(new SelectAllList());
		} else if (verb == "entry") {
			entry();
		} else if (verb == "label") {
			Contents::Label *label = new Contents::Label();
			label->setFontStyle("Montserrat:style=Regular", 28, "FFFFFFFF");
			showWidget(label);
			label->setText(arg.c_str());
		} else if (verb == "hide-title") {
			Contents::View *top = static_cast<Contents::View *>(mgr->getTopContent());
			if (top)
				top->setTitleVisible(false);
		}
		NAV_LOG("done %s", what.c_str());
	}
};

} // namespace

int main(int argc, char **argv)
{
	NavApp app;
	return app.start(argc, argv);
}
