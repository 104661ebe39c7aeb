/* A small program that shows the main program's list models as the home
 * and list screens will: each on a screen of the content naviframe, a
 * circle genlist on the naviframe's surface, the bezel through the rotary
 * manager, the list cache asking the real service. It stands in for those
 * screens in the tests: it opens a list, plays a tapped track from its
 * list, and gives up waiting for a list after the list-wait time (5 s in
 * companion mode, 15 s standalone), then shows the empty state.
 *
 * It logs under the tag "LIST_UI" ("list <what>"): "list shown <kind>
 * <rows>" once a list's first page is shown, "list empty <kind>" when the
 * wait gave up, "list tapped <index>" for a tapped row.
 *
 * The first launch shows the base screen ("list ready"). Launch extra
 * "do", fields joined by '|':
 *   home                          the home menu (the service's root list)
 *   tracks|<uri>|<title>          a track list of the URI
 *   search|<text>                 the grouped results of a search
 *   update                        the last opened list updates (clears,
 *                                 reloads and shows its page again)
 *   pop                           back to the screen below */
#include "HomeList.h"
#include "SearchList.h"
#include "TnAppData.h"
#include "TnLog.h"
#include "TnPlayCore.h"
#include "TnPopup.h"
#include "TnPrefetchCore.h"
#include "TnTrackList.h"

#include <EventDispatcher.h>
#include <ItemCore.h>
#include <NoContentWidget.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <View.h>
#include <ViewMgr.h>
#include <WApp.h>
#include <WUiTimer.h>
#include <WWindowController.h>
#include <tn-library-path-helper.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client.h>

#include <Elementary.h>
#include <app.h>
#include <dlog.h>
#include <libintl.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#define TAG "LIST_UI"
#define LIST_LOG(fmt, ...) dlog_print(DLOG_INFO, TAG, "list " fmt, ##__VA_ARGS__)

using namespace app_assist;
using Contents::ViewMgr;

namespace {

std::vector<std::string> split(const std::string &s)
{
	std::vector<std::string> out;
	std::stringstream in(s);
	std::string field;
	while (std::getline(in, field, '|'))
		out.push_back(field);
	return out;
}

/* A screen holding one list model; it waits for the list like the list
 * screens do and plays a tapped track from the list. */
class ListScreen : public Contents::View, public EventListener {
public:
	ListScreen(const std::string &kind, Contents::List *list) : m_kind(kind), m_list(list)
	{
		setName(("list_screen_" + kind).c_str());
	}

	/* The last opened screen still shown, or null. */
	static ListScreen *last;

	void update()
	{
		if (m_list)
			m_list->update();
	}

	void onEvent(EventMessage msg) override
	{
		/* The search model leaves its page to its screen. */
		if (msg.getId() != EVENT_ITEMLIST_UPDATED || m_kind != "search" || !m_list)
			return;
		const char *uri = static_cast<const char *>(msg.getData());
		if (!uri || !m_list->getUri() || strcmp(uri, m_list->getUri()) != 0)
			return;
		m_list->setUri(uri);
		m_list->update();
		shown();
	}

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *) override
	{
		m_box = elm_box_add(parent);
		evas_object_size_hint_weight_set(m_box, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		m_list->circleSurface = TnAppData::getInstance()->circleSurface;
		m_list->setItemCallback(Contents::LIST_CB_ITEM_SELECT, (void *)__tappedCb);
		if (!m_list->create(m_box, nullptr)) {
			LIST_LOG("create %s failed", m_kind.c_str());
			return m_box;
		}
		elm_box_pack_end(m_box, m_list->getEvasObj());
		evas_object_data_set(m_list->getEvasObj(), "list_screen", this);
		return m_box;
	}
	void onCreated() override
	{
		last = this;
		EventDispatcher::getInstance()->attach(this);
		m_wait = WUiTimer::addTimer(
			Contents::List::getListWaitTime(tn_client_get_mode()),
			[](void *data) -> Eina_Bool {
				static_cast<ListScreen *>(data)->__giveUp();
				return EINA_FALSE;
			},
			this);
		m_list->load([this] { shown(); });
	}
	void onDestroy() override
	{
		if (last == this)
			last = nullptr;
		EventDispatcher::getInstance()->detach(this);
		WUiTimer::destroy(m_wait);
	}

private:
	void shown()
	{
		/* A reply without a page (the service gave up) is no list: the
		 * wait goes on. */
		if (!m_list || !ItemCore::getInstance()->getListItem(m_list->getUri())) {
			LIST_LOG("no page %s", m_kind.c_str());
			return;
		}
		WUiTimer::destroy(m_wait);
		Evas_Object *genlist = m_list ? m_list->getEvasObj() : nullptr;
		LIST_LOG("shown %s %u", m_kind.c_str(), genlist ? elm_genlist_items_count(genlist) : 0);
	}
	void __giveUp()
	{
		m_wait.reset();
		LIST_LOG("empty %s", m_kind.c_str());
		if (m_list && m_list->getEvasObj())
			evas_object_hide(m_list->getEvasObj());
		Evas_Object *empty = elm_label_add(m_box);
		evas_object_name_set(empty, "list_empty");
		elm_object_text_set(empty, Contents::Utils::getString("IDS_MUSIC_BODY_NO_ITEMS"));
		evas_object_size_hint_weight_set(empty, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		evas_object_show(empty);
		elm_box_pack_end(m_box, empty);
	}
	static void __tappedCb(void *data, Evas_Object *obj, void *eventInfo)
	{
		Contents::List::unselectItem(data, obj, eventInfo);
		Contents::ListItemRecord *record = static_cast<Contents::ListItemRecord *>(data);
		Contents::List *list = Contents::List::getInstance(obj);
		if (!record || !list)
			return;
		LIST_LOG("tapped %d", record->index);
		if (!record->item || record->item->type != Contents::ItemInfo::TYPE_TRACK)
			return;
		char *trackUri = nullptr;
		record->item->getUri(&trackUri);
		const char *listUri = list->getEffectiveUri();
		TnPlayCore::getInstance()->localPlay(listUri, record->index, record->item->getSourceType(), listUri,
						     trackUri);
		free(trackUri);
	}

	std::string m_kind;
	Contents::List *m_list;
	Evas_Object *m_box = nullptr;
	WUiTimerWeakPtr m_wait;
};

ListScreen *ListScreen::last = nullptr;

class ListApp : public WApp {
protected:
	bool onCreate() override
	{
		elm_app_base_scale_set(1.3);
		char *theme = Contents::Utils::appResourceManagerGetPath("edje/tn-custom-theme.edj");
		if (theme)
			elm_theme_extension_add(nullptr, theme);
		free(theme);
		/* The pop-ups' theme too, before any screen, as the main program
		 * loads it. */
		TnPopup::useTheme();
		char *locale = Contents::Utils::appResourceManagerGetPath("locale");
		if (locale && g_file_test(locale, G_FILE_TEST_IS_DIR))
			bindtextdomain("w-tunelox", locale);
		free(locale);

		WWindowController *win = new WWindowController("list-ui", ELM_WIN_BASIC);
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
		TnAppData::getInstance()->circleSurface = eext_circle_surface_naviframe_add(mgr->getEvasObj());
		tqc_client_init();
		TnPlayCore::getInstance()->init();
		TnPrefetchCore::getInstance()->load();
		return true;
	}
	void onPause() override { TnAppData::getInstance()->paused = true; }
	void onResume() override { TnAppData::getInstance()->paused = false; }
	void onTerminate() override
	{
		TnAppData::getInstance()->terminating = true;
		TnPlayCore::getInstance()->deinit();
		TnPrefetchCore::getInstance()->unload();
		tqc_client_deinit();
	}
	void onAppControl(app_control_h request, bool firstLaunch) override
	{
		if (firstLaunch) {
			Contents::View *base = new Contents::View();
			base->setName("base");
			ViewMgr::getInstance()->push(base);
			LIST_LOG("ready");
		}
		char *what = nullptr;
		app_control_get_extra_data(request, "do", &what);
		if (what)
			_do(what);
		free(what);
	}

private:
	static void _push(const std::string &kind, Contents::List *list)
	{
		if (!ViewMgr::getInstance()->push(new ListScreen(kind, list)))
			LIST_LOG("push %s failed", kind.c_str());
	}
	static void _do(const std::string &what)
	{
		std::vector<std::string> f = split(what);
		const std::string verb = f.empty() ? "" : f[0];
		if (verb == "home") {
			HomeList *list = new HomeList();
			Contents::ItemFilter filter = {ItemCore::LIST_TYPE_ROOT, 0, 20};
			list->setFilter(&filter);
			char *rootPage = tn_lib_path_get_root_list(0, 20);
			list->setUri(rootPage);
			free(rootPage);
			_push("home", list);
		} else if (verb == "tracks" && f.size() > 1) {
			TnTrackList *list = new TnTrackList(f.size() > 2 ? f[2].c_str() : nullptr);
			Contents::ItemFilter filter = {ItemCore::LIST_TYPE_URI, 0, 20};
			list->setFilter(&filter);
			list->setUri(f[1].c_str());
			_push("tracks", list);
		} else if (verb == "search" && f.size() > 1) {
			char *uri = nullptr;
			tn_svc_client_create_search_uri(-1, f[1].c_str(), &uri);
			SearchList *list = new SearchList(f[1].c_str());
			Contents::ItemFilter filter = {ItemCore::LIST_TYPE_SEARCH, 0, 5};
			list->setFilter(&filter);
			list->setUri(uri);
			free(uri);
			_push("search", list);
		} else if (verb == "update" && ListScreen::last) {
			ListScreen::last->update();
		} else if (verb == "pop") {
			ViewMgr::getInstance()->pop(static_cast<Elm_Object_Item *>(nullptr));
		}
		LIST_LOG("done %s", what.c_str());
	}
};

} // namespace

int main(int argc, char **argv)
{
	ListApp app;
	return app.start(argc, argv);
}
