/* The rotary manager on a buffer-engine window: which object the
 * efl-extension layer activates, where items are placed, and where events
 * go as items are disabled and deleted. */
#include <RotaryManager.h>

#include <Elementary.h>
#include <eext_internal.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "test_root.h"

using Contents::RotaryItem;
using Contents::RotaryManager;

namespace {

struct Hit {
	void *data;
	Evas_Object *obj;
	Eext_Rotary_Event_Direction dir;
};

std::vector<Hit> g_hits;
bool g_result = true;

bool recordCb(void *data, Evas_Object *obj, Eext_Rotary_Event_Info *info)
{
	g_hits.push_back({data, obj, info->direction});
	return g_result;
}

class Rotary : public ::testing::Test {
protected:
	void SetUp() override
	{
		elm_init(0, nullptr);
		win = elm_win_add(nullptr, "rotary", ELM_WIN_BASIC);
		base = obj("base");
		g_hits.clear();
		g_result = true;
		mgr = RotaryManager::getInstance();
		mgr->init(base);
	}
	void TearDown() override
	{
		RotaryManager::destroyInstance();
		evas_object_del(win);
		elm_shutdown();
	}
	Evas_Object *obj(const char *name)
	{
		Evas_Object *o = elm_box_add(win);
		evas_object_name_set(o, name);
		evas_object_show(o);
		return o;
	}
	/* An item holding a new object of the given type. */
	RotaryItem *item(const char *name, int type, bool keep = false)
	{
		RotaryItem *it = nullptr;
		EXPECT_EQ(0, mgr->addItem(&it, keep));
		EXPECT_EQ(0, mgr->setItemObject(it, obj(name), type));
		return it;
	}
	Evas_Object *active() { return eext_rotary_object_event_activated_get(); }
	bool turn(Eext_Rotary_Event_Direction dir = EEXT_ROTARY_DIRECTION_CLOCKWISE)
	{
		Evas_Object *receiver = nullptr;
		return _eext_rotary_dispatch(dir, 0, &receiver);
	}

	tntest::TestRoot root{"tn.test.uif-unit"};
	LogCapture logs;
	Evas_Object *win = nullptr;
	Evas_Object *base = nullptr;
	RotaryManager *mgr = nullptr;
};

TEST_F(Rotary, FrontItemOwnsTheBezelAsItemsAreDisabledAndDeleted)
{
	EXPECT_TRUE(logs.has("base obj (elm_box::base)"));
	RotaryItem *a = item("list", 1);
	Evas_Object *list = evas_object_name_find(evas_object_evas_get(win), "list");
	EXPECT_EQ(list, active());

	RotaryItem *b = item("btn", 0);
	Evas_Object *btn = evas_object_name_find(evas_object_evas_get(win), "btn");
	int tag = 7;
	ASSERT_EQ(0, mgr->setItemCallback(b, recordCb, &tag));
	EXPECT_EQ(0, mgr->getItemPosition(b));
	EXPECT_EQ(1, mgr->getItemPosition(a));
	EXPECT_EQ(base, active());

	/* The event reaches B's callback with its data and object; its result
	 * is the handler's. */
	EXPECT_TRUE(turn());
	g_result = false;
	EXPECT_FALSE(turn(EEXT_ROTARY_DIRECTION_COUNTER_CLOCKWISE));
	ASSERT_EQ(2u, g_hits.size());
	EXPECT_EQ(&tag, g_hits[0].data);
	EXPECT_EQ(btn, g_hits[0].obj);
	EXPECT_EQ(EEXT_ROTARY_DIRECTION_COUNTER_CLOCKWISE, g_hits[1].dir);

	EXPECT_EQ(0, mgr->setItemDisabled(b, true));
	EXPECT_TRUE(mgr->getItemDisabled(b));
	EXPECT_EQ(list, active());
	EXPECT_EQ(0, mgr->setItemDisabled(b, false));
	EXPECT_EQ(base, active());

	/* Keep clear: the object's deletion takes the item; the stale handle
	 * is refused rather than read. */
	evas_object_del(btn);
	EXPECT_EQ(nullptr, mgr->getItemByObject(btn));
	EXPECT_EQ(list, active());
	logs.clear();
	EXPECT_EQ(-1, mgr->setItemDisabled(b, true));
	EXPECT_EQ(-1, mgr->delItem(nullptr));
	EXPECT_TRUE(logs.has("INVALID PARM RETURN VAL: 0xffffffff"));

	/* delItem of the list item leaves nothing in front: the list stays
	 * active, nothing is re-chosen. */
	EXPECT_EQ(0, mgr->delItem(a));
	EXPECT_EQ(-1, mgr->getItemPosition(a));
}

TEST_F(Rotary, KeptItemWithoutObjectSwallowsNothing)
{
	RotaryItem *k = item("kept", 0, true);
	int tag = 1;
	mgr->setItemCallback(k, recordCb, &tag);
	Evas_Object *kept = evas_object_name_find(evas_object_evas_get(win), "kept");
	evas_object_del(kept);
	/* Still listed, without an object: no position, and the handler gives
	 * 0 without calling back. */
	EXPECT_EQ(-1, mgr->getItemPosition(k));
	EXPECT_FALSE(mgr->getItemDisabled(k));
	EXPECT_FALSE(turn());
	EXPECT_TRUE(g_hits.empty());
	EXPECT_EQ(-1, mgr->setItemPosition(k, -1));
	EXPECT_EQ(0, mgr->delItem(k));
	/* Deleted once: a second delete finds nothing. */
	EXPECT_EQ(0, mgr->delItem(k));
	EXPECT_TRUE(logs.has("item is not found"));
}

/* Where a new item lands, given the items already there. */
TEST_F(Rotary, PlacementKeepsStartupNowPlayingAndOpenMenusAhead)
{
	struct Case {
		const char *what;
		std::vector<int> before; /* types added first, in order */
		int type;		 /* the new item's type */
		int position;		 /* expected index of the new item */
	};
	const Case cases[] = {
		{"empty list", {}, 0, 0},
		{"in front of plain items and lists", {0, 1}, 0, 0},
		{"behind a start-up item", {0, 4}, 0, 1},
		{"behind start-up and now-playing", {4, 3, 0}, 0, 2},
		{"behind now-playing", {3}, 1, 1},
		{"start-up moves to the front", {0, 3, 1}, 4, 0},
		{"behind an open more menu", {0, 2}, 0, 1},
		{"a menu behind now-playing is not open", {3, 2}, 0, 1},
	};
	int n = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		mgr->init(base); /* a fresh list */
		for (int t : c.before)
			item(("o" + std::to_string(n++)).c_str(), t);
		RotaryItem *it = item(("o" + std::to_string(n++)).c_str(), c.type);
		EXPECT_EQ(c.position, mgr->getItemPosition(it));
	}
	EXPECT_TRUE(logs.has("more option is open state"));
}

TEST_F(Rotary, OpenMoreMenuIsActivatedOnce)
{
	RotaryItem *menu = item("menu", 2);
	Evas_Object *m = evas_object_name_find(evas_object_evas_get(win), "menu");
	EXPECT_EQ(m, active());
	logs.clear();
	EXPECT_EQ(0, mgr->setItemPosition(menu, 5));
	EXPECT_TRUE(logs.has("more option(elm_box::menu)"));
	EXPECT_TRUE(logs.has("skip activated_set"));
	EXPECT_FALSE(logs.has("activated\033"));
	/* A new item goes behind the open menu, which stays in front. */
	RotaryItem *plain = item("plain", 0);
	EXPECT_EQ(1, mgr->getItemPosition(plain));
	EXPECT_EQ(m, active());
	/* Any other front item is activated again even when already active. */
	EXPECT_EQ(0, mgr->setItemDisabled(menu, true));
	EXPECT_EQ(base, active());
	logs.clear();
	EXPECT_EQ(0, mgr->setItemDisabled(menu, true));
	EXPECT_TRUE(logs.has("obj(elm_box::base)"));
}

TEST_F(Rotary, DeletedBaseEndsTheRegistry)
{
	RotaryItem *a = item("a", 1);
	evas_object_del(base);
	RotaryItem *b = nullptr;
	EXPECT_EQ(-1, mgr->addItem(&b, false));
	EXPECT_EQ(nullptr, b);
	EXPECT_EQ(-1, mgr->setItemObject(a, nullptr, 0));
	EXPECT_EQ(-1, mgr->setItemCallback(a, recordCb, nullptr));
	EXPECT_EQ(-1, mgr->setItemPosition(a, 0));
	EXPECT_EQ(-1, mgr->delItem(a));
	EXPECT_EQ(nullptr, mgr->getItemByObject(nullptr));
	EXPECT_TRUE(mgr->getItemDisabled(a));
	/* The item's object no longer reports to the manager. */
	logs.clear();
	evas_object_del(evas_object_name_find(evas_object_evas_get(win), "a"));
	EXPECT_FALSE(logs.has("item is not found in list"));
}

TEST_F(Rotary, ManagerEndingBeforeItsObjectsLeavesNoHandlers)
{
	item("x", 0);
	RotaryManager::destroyInstance();
	/* Neither deletion may reach the freed manager (ASan watches). */
	evas_object_del(evas_object_name_find(evas_object_evas_get(win), "x"));
	evas_object_del(base);
	mgr = RotaryManager::getInstance();
	RotaryItem *it = nullptr;
	EXPECT_EQ(-1, mgr->addItem(&it, false));
}

} // namespace
