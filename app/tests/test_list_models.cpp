/* The list models inside this test process, on Elementary's buffer
 * engine: a real window with the program's themes, pages read by the list
 * cache from page files in the service's layout, and the models driven as
 * their screens and the dispatcher drive them. For what only shows inside
 * a model: the item classes' references, the rows a page gives, the owned
 * items and the paths a state takes. */
#include "HomeList.h"
#include "SearchList.h"
#include "TnAppEvent.h"
#include "TnEpisodeList.h"
#include "TnGroupList.h"
#include "TnPrefetchCore.h"
#include "TnSettingList.h"
#include "TnTrackList.h"
#include "TnWorkOutList.h"

#include <EventMessage.h>
#include <ItemInfo.h>
#include <ItemCore.h>
#include <Utils.h>
#include <WViewController.h>
#include <WWindowController.h>
#include <app_preference.h>
#include <tn-library-path-helper.h>
#include <tqc-client-event.h>
#include <tqc-client-state.h>
#include <tqc-prefetch-json.h>

#include <Elementary.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "test_root.h"
#include "window_host.h"
#include "ui_client.h"

using namespace app_assist;

namespace {

const char *const kApp = "com.tunelox.w-tunelox";

/* One entry of a page file in the service's layout. */
std::string entry(const std::string &type, const std::string &id, int index, bool children)
{
	return "{\"id\":\"" + id + "\",\"uri\":\"tunelox:" + type + ":" + id + "\",\"type\":\"" + type +
	       "\",\"title\":\"Entry " + id + "\",\"subtitle\":\"\",\"has_children\":" + (children ? "true" : "false") +
	       ",\"playable\":true,\"index\":" + std::to_string(index) + "}";
}

std::string entries(const std::string &type, int count, bool children)
{
	std::string out;
	for (int i = 0; i < count; i++)
		out += (i ? "," : "") + entry(type, type[0] + std::to_string(i), i, children);
	return out;
}

/* A first page of count entries, all the list has. */
std::string firstPage(const std::string &type, int count, bool children)
{
	return "{\"protocol\":\"http\",\"offset\":0,\"limit\":20,\"total\":" + std::to_string(count) +
	       ",\"items\":[" + entries(type, count, children) + "]}";
}

class ListModels : public ::testing::Test {
protected:
	void SetUp() override
	{
		tntest::install_package_resources(root.path(), kApp);
		/* The path builders keep their cache root while the mode stays:
		 * a mode change makes them take this test's root. */
		ASSERT_EQ(0, preference_set_int("mode", TN_CLIENT_MODE_COMPANION));
		free(tn_lib_path_get_root_data_path());
		ASSERT_EQ(0, preference_set_int("mode", TN_CLIENT_MODE_STANDALONE));
		elm_init(0, nullptr);
		Contents::Utils::addThemeExtension("edje/tn-custom-theme.edj");
		ASSERT_TRUE(shown.open());
	}
	void TearDown() override
	{
		for (Contents::List *list : lists)
			list->destroy();
		shown.close();
		elm_shutdown();
	}
	/* Creates list in the host's box. */
	template <class T>
	T *make(T *list)
	{
		EXPECT_TRUE(list->create(shown.host->getEvasObj(), nullptr));
		Evas_Object *genlist = list->getEvasObj();
		evas_object_size_hint_weight_set(genlist, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		evas_object_size_hint_align_set(genlist, EVAS_HINT_FILL, EVAS_HINT_FILL);
		elm_box_pack_end(shown.host->getEvasObj(), genlist);
		lists.push_back(list);
		return list;
	}
	/* A group list showing a first page of count albums. */
	TnGroupList *albums(const char *uri, int count)
	{
		cachePage(11, uri, firstPage("album", count, true));
		TnGroupList *list = make(new TnGroupList("Albums"));
		list->setUri(uri);
		list->onLoadFinished();
		return list;
	}
	/* Writes a page file where the service writes the first page of uri
	 * and lets the list cache read it. */
	static void cachePage(int listType, const char *uri, const std::string &json, int count = 20)
	{
		char *path = tn_lib_path_get_normal_list(uri, 0, count);
		ASSERT_NE(nullptr, path);
		std::ofstream(path, std::ios::binary) << json;
		free(path);
		ASSERT_TRUE(ItemCore::getInstance()->loadCachedList(listType, uri, 0, 0));
	}
	static std::vector<Elm_Object_Item *> items(Evas_Object *genlist)
	{
		std::vector<Elm_Object_Item *> out;
		for (Elm_Object_Item *it = elm_genlist_first_item_get(genlist); it; it = elm_genlist_item_next_get(it))
			out.push_back(it);
		return out;
	}
	static std::string styleOf(Elm_Object_Item *it)
	{
		const Elm_Genlist_Item_Class *itc = elm_genlist_item_item_class_get(it);
		return itc && itc->item_style ? itc->item_style : "";
	}
	/* Each class a list holds one reference of, and each of its items
	 * one more. */
	static void expectReferencesFollowItems(Evas_Object *genlist, const std::vector<const Elm_Genlist_Item_Class *> &classes)
	{
		for (const Elm_Genlist_Item_Class *itc : classes) {
			unsigned int users = 0;
			for (Elm_Object_Item *it : items(genlist))
				users += elm_genlist_item_item_class_get(it) == itc;
			EXPECT_EQ(1 + users, itc->refcount) << itc->item_style;
		}
	}
	/* The service's offline map with uri kept offline in state (0: not
	 * kept), read again by the offline mirror as it loads. */
	static void keepOffline(const char *uri, int state)
	{
		GList *requests = nullptr;
		auto *request = static_cast<tqc_prefetch_request_s *>(calloc(1, sizeof(tqc_prefetch_request_s)));
		request->uri = strdup(uri);
		request->enabled = state != 0;
		request->state = state;
		request->total = 3;
		requests = g_list_append(requests, request);
		ASSERT_EQ(0, tqc_prefetch_json_save_prefetch_map(requests));
		tqc_prefetch_json_free_prefetch_map(&requests);
		TnPrefetchCore::destroyInstance();
		TnPrefetchCore::getInstance()->load();
	}
	/* A track list of three tracks, all queued to be kept offline, not
	 * shown yet. */
	TnTrackList *queuedTracks(const char *uri)
	{
		cachePage(11, uri, firstPage("track", 3, false));
		keepOffline(uri, 1);
		TnTrackList *list = make(new TnTrackList("Tracks"));
		list->setUri(uri);
		return list;
	}
	static std::vector<std::string> trackStyles(Evas_Object *genlist)
	{
		std::vector<std::string> out;
		for (Elm_Object_Item *it : items(genlist))
			if (styleOf(it).compare(0, 13, "tunelox/2text") == 0)
				out.push_back(styleOf(it));
		return out;
	}
	void settle() { tntest::run_for(100); }

	tntest::TestRoot root{kApp};
	LogCapture log;
	tntest::WindowHost shown;
	std::vector<Contents::List *> lists;
};

/* What List::switchItemClass relies on: this Elementary's genlist moves an
 * item's class reference from its old class to the new one itself when the
 * item's class is updated, before the item is realized and after. */
TEST_F(ListModels, TheGenlistMovesAnItemsClassReferenceOnUpdate)
{
	Evas_Object *genlist = elm_genlist_add(shown.box());
	evas_object_size_hint_weight_set(genlist, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(genlist, EVAS_HINT_FILL, EVAS_HINT_FILL);
	elm_box_pack_end(shown.box(), genlist);
	evas_object_show(genlist);
	Elm_Genlist_Item_Class *a = elm_genlist_item_class_new();
	Elm_Genlist_Item_Class *b = elm_genlist_item_class_new();
	a->item_style = b->item_style = "default";
	Elm_Object_Item *it = elm_genlist_item_append(genlist, a, nullptr, nullptr, ELM_GENLIST_ITEM_NONE, nullptr, nullptr);
	ASSERT_EQ(2u, a->refcount) << "ours and the item's";

	elm_genlist_item_item_class_update(it, b);
	EXPECT_EQ(1u, a->refcount);
	EXPECT_EQ(2u, b->refcount);

	ASSERT_TRUE(tntest::run_until([&] {
		Eina_List *realized = elm_genlist_realized_items_get(genlist);
		bool shownItem = eina_list_data_find(realized, it) != nullptr;
		eina_list_free(realized);
		return shownItem;
	}));
	EXPECT_TRUE(Contents::List::switchItemClass(it, a));
	EXPECT_EQ(2u, a->refcount);
	EXPECT_EQ(1u, b->refcount);
	EXPECT_FALSE(Contents::List::switchItemClass(it, a)) << "already its class";
	EXPECT_EQ(2u, a->refcount);

	evas_object_del(genlist);
	EXPECT_EQ(1u, a->refcount);
	EXPECT_EQ(1u, b->refcount);
	elm_genlist_item_class_free(a);
	elm_genlist_item_class_free(b);
}

/* A group's download state moves its row to the icon class and back: the
 * row's class reference moves with it. */
TEST_F(ListModels, AGroupRowSwitchingItsClassMovesItsReference)
{
	TnGroupList *list = nullptr;
	ASSERT_NO_FATAL_FAILURE(list = albums("tunelox:collection:albums-test", 3));
	std::vector<Elm_Object_Item *> rows = items(list->getEvasObj());
	ASSERT_EQ(5u, rows.size()) << "title, three albums, margin";
	const Elm_Genlist_Item_Class *plain = elm_genlist_item_item_class_get(rows[1]);
	settle();

	tqc_prefetch_state_s queued = {1, "tunelox:album:a1", 0};
	list->onEvent(EventMessage(EVENT_PREFETCH_STATUS_CHANGED, &queued));
	settle();
	ASSERT_EQ("tunelox/2text.1icon", styleOf(rows[2]));
	const Elm_Genlist_Item_Class *icon = elm_genlist_item_item_class_get(rows[2]);
	expectReferencesFollowItems(list->getEvasObj(), {plain, icon});

	tqc_prefetch_state_s none = {0, "tunelox:album:a1", 0};
	list->onEvent(EventMessage(EVENT_PREFETCH_STATUS_CHANGED, &none));
	settle();
	EXPECT_EQ(plain, elm_genlist_item_item_class_get(rows[2]));
	expectReferencesFollowItems(list->getEvasObj(), {plain, icon});
}

/* A track's download state moves its row between the plain and the icon
 * class: the genlist moves the row's class reference, and the list takes
 * and drops none besides. */
TEST_F(ListModels, ATrackRowSwitchingItsClassMovesItsReferenceOnce)
{
	const char *uri = "tunelox:playlist:refs-test";
	TnTrackList *list = nullptr;
	ASSERT_NO_FATAL_FAILURE(list = queuedTracks(uri));
	list->onLoadFinished();
	std::vector<Elm_Object_Item *> rows = items(list->getEvasObj());
	ASSERT_EQ(7u, rows.size()) << "title, shuffle, download, three tracks, margin";
	ASSERT_EQ("tunelox/2text.1icon", styleOf(rows[3])) << "queued tracks show their icon";
	const Elm_Genlist_Item_Class *icon = elm_genlist_item_item_class_get(rows[3]);
	settle();

	/* Turned off: every track back to the plain class. */
	ASSERT_NO_FATAL_FAILURE(keepOffline(uri, 0));
	tqc_prefetch_state_s none = {0, uri, 0};
	list->onEvent(EventMessage(EVENT_PREFETCH_STATUS_CHANGED, &none));
	settle();
	ASSERT_EQ("tunelox/2text", styleOf(rows[3]));
	const Elm_Genlist_Item_Class *plain = elm_genlist_item_item_class_get(rows[3]);
	expectReferencesFollowItems(list->getEvasObj(), {plain, icon});
	TnPrefetchCore::destroyInstance();
}

/* The select-all row of a list in check mode belongs to its row: a
 * rebuild and the list's end delete it once. */
TEST_F(ListModels, ASelectAllRowGoesWithItsRowOnce)
{
	TnGroupList *list = nullptr;
	ASSERT_NO_FATAL_FAILURE(list = albums("tunelox:collection:select-test", 2));
	list->setMode(Contents::LIST_MODE_CHECK);
	ASSERT_NE(nullptr, list->getSelectAllItem());
	list->update();
	settle();
	list->setMode(Contents::LIST_MODE_CHECK);
	ASSERT_NE(nullptr, list->getSelectAllItem()) << "a new one after the rebuild";
	EXPECT_EQ("select_all", styleOf(items(list->getEvasObj()).front()));
	/* Destroyed at tear-down with its select-all row. */
}

/* The bottom edge asks for a further page only from a page row: a list
 * whose last row is one of its head items (a track list with no tracks,
 * in check mode) asks for nothing. */
TEST_F(ListModels, TheBottomEdgeTakesNoHeadItemForAPageRow)
{
	const char *uri = "tunelox:playlist:edge-test";
	ASSERT_NO_FATAL_FAILURE(cachePage(11, uri, "{\"protocol\":\"http\",\"offset\":0,\"limit\":20,\"total\":45,\"items\":[]}"));
	TnTrackList *list = make(new TnTrackList("Edge"));
	Contents::ItemFilter filter = {11, 0, 20};
	list->setFilter(&filter);
	list->setUri(uri);
	list->onLoadFinished();
	list->setMode(Contents::LIST_MODE_CHECK);
	std::vector<Elm_Object_Item *> rows = items(list->getEvasObj());
	ASSERT_GE(rows.size(), 2u);
	EXPECT_EQ("tunelox/download_status", styleOf(rows[rows.size() - 2])) << "the last row before the margin";
	evas_object_smart_callback_call(list->getEvasObj(), "edge,bottom", nullptr);
	EXPECT_TRUE(log.has("INVALID PARAM RETURN"));
	EXPECT_FALSE(log.has("to load next page"));
}

/* A result page whose counts promise more results than it holds shows
 * rows for what it holds: a row without an entry would be taken for a
 * see-all row when tapped. */
TEST_F(ListModels, SearchRowsAreOnlyThoseThePageHolds)
{
	const char *uri = "tunelox:search:short";
	std::string section = "{\"href\":\"x\",\"offset\":0,\"limit\":5,\"total\":0,\"items\":[]}";
	std::string tracks = "{\"href\":\"x\",\"offset\":0,\"limit\":5,\"total\":3,\"items\":[" + entry("track", "t0", 0, false) + "]}";
	std::string playlists =
		"{\"href\":\"x\",\"offset\":0,\"limit\":5,\"total\":2,\"items\":[" + entries("playlist", 2, true) + "]}";
	ASSERT_NO_FATAL_FAILURE(cachePage(10, uri,
		"{\"protocol\":\"http\",\"request_uri\":\"tunelox:search:short\",\"tracks\":" + tracks + ",\"artists\":" +
			section + ",\"albums\":" + section + ",\"playlists\":" + playlists + "}",
		5));
	SearchList *list = make(new SearchList("short"));
	list->setUri(uri);
	list->onLoadFinished();
	std::vector<std::string> styles;
	for (Elm_Object_Item *it : items(list->getEvasObj())) {
		styles.push_back(styleOf(it));
		if (styleOf(it) == "tunelox/2text") {
			auto *record = static_cast<Contents::ListItemRecord *>(elm_object_item_data_get(it));
			ASSERT_NE(nullptr, record);
			EXPECT_NE(nullptr, record->item) << "row " << record->index;
		}
	}
	/* Songs: the one track (the page says 3); playlists: both. */
	EXPECT_EQ((std::vector<std::string>{"tunelox_title_bottom_line", "grey_groupindex", "tunelox/2text",
					    "grey_groupindex", "tunelox/2text", "tunelox/2text", "padding"}),
		  styles);
}

/* The home menu's fixed entries are its own: each rebuild makes new ones
 * and lets the old ones go. */
class CountedHomeList : public HomeList {
public:
	size_t owned() const { return ownedItems.size(); }

protected:
	~CountedHomeList() override {}
};

TEST_F(ListModels, EachHomeRebuildKeepsOnlyItsOwnFixedEntries)
{
	char *root = tn_lib_path_get_root_list(0, 20);
	CountedHomeList *list = make(new CountedHomeList());
	list->setUri(root);
	list->onLoadFinished();
	EXPECT_EQ(2u, list->owned()) << "search and settings";
	for (int i = 0; i < 3; i++)
		list->onEvent(EventMessage(EVENT_ROOTLIST_UPDATED, root));
	EXPECT_EQ(2u, list->owned());
	int fixed = 0;
	for (Elm_Object_Item *it : items(list->getEvasObj()))
		fixed += styleOf(it) == "home/1text.1icon";
	EXPECT_EQ(2, fixed);
	free(root);
}

/* An episode page opened without its episode: the download toggle has no
 * URI to keep offline, so it asks the service nothing and keeps its look. */
TEST_F(ListModels, AnEpisodeToggleWithoutItsEpisodeAsksNothing)
{
	const char *uri = "https://127.0.0.1/v1/episodes/none";
	ASSERT_NO_FATAL_FAILURE(cachePage(11, uri, "{\"protocol\":\"http\",\"type\":\"episode\",\"items\":[]}"));
	TnEpisodeList *list = make(new TnEpisodeList("Episode"));
	list->setUri(uri);
	list->onLoadFinished();
	Evas_Object *button = nullptr;
	ASSERT_TRUE(tntest::run_until([&] {
		for (Elm_Object_Item *it : items(list->getEvasObj()))
			if (styleOf(it) == "tunelox/download_status")
				button = elm_object_item_part_content_get(it, "elm.icon");
		return button != nullptr;
	})) << "the toggle, once the download row is realized";
	auto iconGroup = [&] {
		const char *file = nullptr, *group = nullptr;
		Evas_Object *icon = elm_object_part_content_get(button, "icon");
		if (icon)
			elm_image_file_get(icon, &file, &group);
		return std::string(group ? group : "");
	};
	EXPECT_EQ("Offline Icons/KT4_Toggle_Disabled.png", iconGroup());
	evas_object_smart_callback_call(button, "clicked", nullptr);
	EXPECT_FALSE(log.has("tn_client_prefetch_request"));
	EXPECT_EQ("Offline Icons/KT4_Toggle_Disabled.png", iconGroup());
}

/* A list screen shows the first page it hears of itself (its update)
 * before its track list hears of it: the page is built once, so tracks
 * queued when the list opens follow their next state. */
TEST_F(ListModels, TracksQueuedWhenTheListOpensFollowTheirNextState)
{
	const char *uri = "tunelox:playlist:opened-queued";
	TnTrackList *list = nullptr;
	ASSERT_NO_FATAL_FAILURE(list = queuedTracks(uri));
	/* The page's event, as the dispatcher hands it to the screen (attached
	 * first), then to the list. */
	list->update();
	list->onEvent(EventMessage(EVENT_ITEMLIST_UPDATED, const_cast<char *>(uri)));
	settle();
	ASSERT_EQ((std::vector<std::string>(3, "tunelox/2text.1icon")), trackStyles(list->getEvasObj()));
	EXPECT_EQ(1, log.count("first page shown already"));

	ASSERT_NO_FATAL_FAILURE(keepOffline(uri, 0));
	tqc_prefetch_state_s none = {0, uri, 0};
	list->onEvent(EventMessage(EVENT_PREFETCH_STATUS_CHANGED, &none));
	settle();
	EXPECT_EQ((std::vector<std::string>(3, "tunelox/2text")), trackStyles(list->getEvasObj()));
	TnPrefetchCore::destroyInstance();
}

/* A grid that has asked for a later page takes only its own pages: the
 * page of a list opened over it is that list's. */
class PagedWorkOutList : public TnWorkOutList {
public:
	PagedWorkOutList() : TnWorkOutList(0) {}
	void setPageAsked(int page) { curPageIndex = page; }

protected:
	~PagedWorkOutList() override {}
};

TEST_F(ListModels, AGridOnALaterPageTakesOnlyItsOwnPages)
{
	const char *grid = "https://127.0.0.1/v1/browse/new-releases";
	const char *other = "tunelox:album:opened-over";
	ASSERT_NO_FATAL_FAILURE(cachePage(9, grid,
		"{\"protocol\":\"http\",\"offset\":0,\"limit\":20,\"total\":45,\"items\":[" + entries("album", 3, true) + "]}"));
	ASSERT_NO_FATAL_FAILURE(cachePage(11, other,
		firstPage("track", 5, false)));
	PagedWorkOutList *list = make(new PagedWorkOutList());
	list->setUri(grid);
	list->onLoadFinished();
	size_t shown = items(list->getEvasObj()).size();
	list->setPageAsked(1);

	list->onEvent(EventMessage(EVENT_ITEMLIST_UPDATED, const_cast<char *>(other)));
	EXPECT_STREQ(grid, list->getUri());
	EXPECT_EQ(shown, items(list->getEvasObj()).size());
	EXPECT_TRUE(log.has("uri not match and return"));
}

/* An episode's description is the Web API's text: its "<" and "&" show as
 * they are written. */
TEST_F(ListModels, AnEpisodeDescriptionShowsAsText)
{
	const char *uri = "https://127.0.0.1/v1/episodes/described";
	ASSERT_NO_FATAL_FAILURE(cachePage(11, uri, "{\"protocol\":\"http\",\"type\":\"episode\",\"items\":[]}"));
	Contents::ItemInfo episode;
	episode.setUri("tunelox:episode:described");
	episode.setDescription("Q&A: <b>why</b> 3 < 4");
	TnEpisodeList *list = make(new TnEpisodeList("Episode"));
	list->setEpisodeItemInfo(&episode);
	list->setTuneloxUri("tunelox:episode:described");
	list->setUri(uri);
	list->onLoadFinished();
	Elm_Object_Item *description = nullptr;
	for (Elm_Object_Item *it : items(list->getEvasObj()))
		if (styleOf(it) == "multiline")
			description = it;
	ASSERT_NE(nullptr, description);
	const Elm_Genlist_Item_Class *itc = elm_genlist_item_item_class_get(description);
	char *text = itc->func.text_get(elm_object_item_data_get(description), list->getEvasObj(), "elm.text");
	EXPECT_STREQ("Q&amp;A: &lt;b&gt;why&lt;/b&gt; 3 &lt; 4", text);
	free(text);
}

/* The offline setting moves the settings page's offline row between its
 * one-line and two-line classes: the row's class reference moves with it. */
class OwnedSettingList : public TnSettingList {
protected:
	~OwnedSettingList() override {}
};

TEST_F(ListModels, TheOfflineSettingRowSwitchingItsClassMovesItsReference)
{
	ASSERT_EQ(0, tn_client_set_offline_setting(0));
	TnSettingList *list = make(new OwnedSettingList());
	list->refresh();
	Elm_Object_Item *row = nullptr;
	for (Elm_Object_Item *it : items(list->getEvasObj()))
		if ((intptr_t)elm_object_item_data_get(it) == 1 && it != elm_genlist_first_item_get(list->getEvasObj()))
			row = it;
	ASSERT_NE(nullptr, row) << "the offline row";
	const Elm_Genlist_Item_Class *off = elm_genlist_item_item_class_get(row);
	settle();

	ASSERT_EQ(0, tn_client_set_offline_setting(1));
	list->onEvent(EventMessage(TN_EVENT_SETTINGS_CHANGED, nullptr));
	settle();
	const Elm_Genlist_Item_Class *on = elm_genlist_item_item_class_get(row);
	ASSERT_NE(off, on);
	expectReferencesFollowItems(list->getEvasObj(), {off, on});

	ASSERT_EQ(0, tn_client_set_offline_setting(0));
	list->onEvent(EventMessage(TN_EVENT_SETTINGS_CHANGED, nullptr));
	settle();
	EXPECT_EQ(off, elm_genlist_item_item_class_get(row));
	expectReferencesFollowItems(list->getEvasObj(), {off, on});
}

} // namespace
