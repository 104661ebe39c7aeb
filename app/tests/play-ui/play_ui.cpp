/* A small program that shows the main program's pop-ups and error pages on
 * a naviframe of plain screens, for the tests to drive from outside
 * (hostctl ui: keys, taps) and to check through the tree dump and
 * screenshots. It is the main program to the service: it starts the
 * client library and the playback facade, so service events reach the
 * facade as they would in w-tunelox. Pause and resume set the program's
 * paused flag ("paused", "resumed").
 *
 * It logs under the tag "PLAY_UI" ("play <what>"): every application event
 * (1001 and up) as "event <id>", a pop-up's end as "popup destroyed
 * <value>", a tap on a pop-up as "popup tapped".
 *
 * The first launch pushes screen "base" ("play ready"). Launch extra "do", fields joined
 * by '|' ("-" for a null text):
 *   push|<name>                                push a plain screen
 *   popup|<main>|<sub>|<paren>|<timeout>|<hideTitle>|<keep>|<button>
 *                                               attach a TnPopup to the top
 *                                               screen (keep 1: a tap keeps
 *                                               it; destroy value 7)
 *   error|<code>|<info>|<stack>                TnErrorCore::show
 *   message|<main>|<sub>|<timeout>             TnErrorCore::showMessage
 *   upgrade                                    a TnUpgradePopup on the top
 *                                               screen
 *   login|<kind>                               push the password login
 *                                               screen (TnLoginView)
 *   about|<page>                               push an about page
 *   offline                                    push the offline notice
 *   link                                       push the account-linking
 *                                               question
 *   input|<password>                           push the text input page
 *                                               (TnInputView) with its
 *                                               password flag; when it hands
 *                                               a text on, the screen below
 *                                               logs, as it comes to the top,
 *                                               "input handed <n> bytes, <k>
 *                                               left in freed memory": how
 *                                               many of the text's bytes
 *                                               past the allocator's own 16
 *                                               the page left behind where
 *                                               the text was (never the text)
 * Each request ends with "play done <request>". */
#include "TnAboutView.h"
#include "TnAppData.h"
#include "TnEffortlessLoginLinkAccountView.h"
#include "TnErrorCore.h"
#include "TnInputView.h"
#include "TnLoginView.h"
#include "TnOfflineView.h"
#include "TnPlayCore.h"
#include "TnPopup.h"
#include "TnUpgradePopup.h"

#include <EventDispatcher.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <View.h>
#include <ViewMgr.h>
#include <WApp.h>
#include <WWindowController.h>
#include <tqc-client.h>

#include <Elementary.h>
#include <app.h>
#include <dlog.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#define TAG "PLAY_UI"
#define PLAY_LOG(fmt, ...) dlog_print(DLOG_INFO, TAG, "play " fmt, ##__VA_ARGS__)

using namespace app_assist;
using Contents::ViewMgr;

namespace {

/* The text the input page handed on last, where it was, and what it
 * held, until the page has let it go. */
struct HandedText {
	const char *at = nullptr;
	std::string bytes;
};
HandedText handed;

void onInputDone(void *, const char *text)
{
	handed.at = text;
	handed.bytes = text ? text : "";
}

/* Reads what is left where the handed text was. The page has freed it by
 * now, so it is read through the kernel, not as the program's memory.
 * The allocator keeps its own records in a freed block's first 16 bytes. */
void reportHandedText()
{
	const size_t kAllocatorBytes = 16;
	size_t n = handed.bytes.size();
	size_t left = 0;
	if (handed.at && n > kAllocatorBytes) {
		std::string now(n, '\0');
		int fd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
		ssize_t got = fd >= 0 ? pread(fd, &now[0], n, (off_t)(uintptr_t)handed.at) : -1;
		if (fd >= 0)
			close(fd);
		for (size_t i = kAllocatorBytes; got == (ssize_t)n && i < n; i++)
			left += now[i] == handed.bytes[i];
	}
	PLAY_LOG("input handed %zu bytes, %zu left in freed memory", n, left);
	std::fill(handed.bytes.begin(), handed.bytes.end(), '\0');
	handed = HandedText();
}

class Screen : public Contents::View {
public:
	explicit Screen(const std::string &name) { setName(name.c_str()); }

protected:
	/* The input page pops itself right after it freed the text. */
	void onBecomeTop() override
	{
		if (handed.at)
			reportHandedText();
	}
};

class EventLog : public EventListener {
public:
	void onEvent(EventMessage msg) override
	{
		if (msg.getId() > EVENT_MAX)
			PLAY_LOG("event %d", msg.getId());
	}
};

std::vector<std::string> split(const std::string &s)
{
	std::vector<std::string> out;
	std::stringstream in(s);
	std::string field;
	while (std::getline(in, field, '|'))
		out.push_back(field);
	return out;
}

const char *textOf(const std::vector<std::string> &f, size_t i)
{
	return i < f.size() && f[i] != "-" ? f[i].c_str() : nullptr;
}

int intOf(const std::vector<std::string> &f, size_t i)
{
	return i < f.size() ? atoi(f[i].c_str()) : 0;
}

WViewController *top()
{
	return ViewMgr::getInstance()->getView(static_cast<Elm_Object_Item *>(nullptr));
}

void push(const std::string &name)
{
	Screen *s = new Screen(name);
	s->setTitle(name.c_str());
	if (!ViewMgr::getInstance()->push(s))
		PLAY_LOG("push %s failed", name.c_str());
}

class PlayApp : public WApp {
protected:
	bool onCreate() override
	{
		WWindowController *win = new WWindowController("play-ui", ELM_WIN_BASIC);
		if (!attachWindowController(win)) {
			win->destroy();
			return false;
		}
		Contents::Utils::setMainWindow(win->getEvasObj());
		Contents::RotaryManager::getInstance()->init(win->getBaseLayoutEvasObj());
		ViewMgr *mgr = ViewMgr::getInstance();
		mgr->setNaviItemStyle("empty");
		if (!win->attachBaseViewController(mgr))
			return false;
		EventDispatcher::getInstance()->attach(&m_events);
		TnPlayCore::getInstance()->init();
		TnErrorCore::getInstance()->init(nullptr);
		tqc_client_init();
		return true;
	}
	void onPause() override
	{
		TnAppData::getInstance()->paused = true;
		PLAY_LOG("paused");
	}
	void onResume() override
	{
		TnAppData::getInstance()->paused = false;
		PLAY_LOG("resumed");
	}
	void onTerminate() override
	{
		TnPlayCore::getInstance()->deinit();
		tqc_client_deinit();
		EventDispatcher::getInstance()->detach(&m_events);
	}
	void onAppControl(app_control_h request, bool firstLaunch) override
	{
		if (firstLaunch) {
			push("base");
			PLAY_LOG("ready");
		}
		char *what = nullptr;
		app_control_get_extra_data(request, "do", &what);
		if (what)
			_do(what);
		free(what);
	}

private:
	static void _do(const std::string &what)
	{
		std::vector<std::string> f = split(what);
		const std::string verb = f.empty() ? "" : f[0];
		if (verb == "push") {
			push(f.size() > 1 ? f[1] : "screen");
		} else if (verb == "popup") {
			TnPopup *p = new TnPopup();
			p->setText(textOf(f, 1));
			p->setSubText(textOf(f, 2), intOf(f, 3) != 0);
			p->timeout = f.size() > 4 ? atof(f[4].c_str()) : 0.0;
			p->hideTitle = intOf(f, 5) != 0;
			bool keep = intOf(f, 6) != 0;
			p->setTouchCallback(nullptr, [keep](bool *close) {
				PLAY_LOG("popup tapped");
				*close = !keep;
			});
			if (textOf(f, 7))
				p->setButton("popup/circle", textOf(f, 7), [](bool *) { PLAY_LOG("popup button"); });
			p->setDestroyCallback([](int value) { PLAY_LOG("popup destroyed %d", value); }, 7);
			if (WViewController *t = top())
				t->attachPopup(p);
			else
				p->destroy();
		} else if (verb == "error") {
			TnErrorCore::getInstance()->show(intOf(f, 1), textOf(f, 2), intOf(f, 3) != 0);
		} else if (verb == "message") {
			TnErrorCore::getInstance()->showMessage(textOf(f, 1), textOf(f, 2),
								f.size() > 3 ? atof(f[3].c_str()) : 0.0);
		} else if (verb == "upgrade") {
			(new TnUpgradePopup())->attachTo(top());
		} else if (verb == "input") {
			TnInputView *input = new TnInputView(nullptr, intOf(f, 1));
			input->setDoneCallback(onInputDone, nullptr);
			if (!ViewMgr::getInstance()->push(input, "tunelox_input_view", nullptr))
				input->destroy();
		} else if (verb == "login" || verb == "about" || verb == "offline" || verb == "link") {
			app_assist::WContentViewController *view = nullptr;
			if (verb == "login")
				view = new TnLoginView(intOf(f, 1));
			else if (verb == "about")
				view = new TnAboutView(intOf(f, 1));
			else if (verb == "link")
				view = new TnEffortlessLoginLinkAccountView();
			else
				view = new TnOfflineView();
			if (!ViewMgr::getInstance()->push(view, verb.c_str(), nullptr))
				view->destroy();
		}
		PLAY_LOG("done %s", what.c_str());
	}

	EventLog m_events;
};

} // namespace

int main(int argc, char **argv)
{
	PlayApp app;
	return app.start(argc, argv);
}
