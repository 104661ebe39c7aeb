/*
 * Drives one naviframe's stack of screens: pushes items, finds them by name and pops or deletes
 * them. The naviframe itself is the only record of the stack; a name lookup asks Elementary for
 * the items and reads each name through the controller kept as item data. The name variants of
 * pop, getView and getPrevItem resolve the name with findItem and hand over to their item
 * variants, where a null item means the top one. Without a naviframe, lookups give null and pops
 * give false.
 */
#include "ViewMgr.h"
#include "ContentsLog.h"

#include <string.h>

using app_assist::WContentViewController;
using app_assist::WViewController;

namespace Contents {

namespace {

/* The name of the screen an item shows; null without one. */
const char *screenName(Elm_Object_Item *item)
{
	// The cast is unchecked: it holds only while an item's data is its WContentViewController.
	WContentViewController *vc = static_cast<WContentViewController *>(elm_object_item_data_get(item));
	return vc ? vc->getName() : nullptr;
}

} // namespace

void ViewMgr::setName(const char *name)
{
	m_name = name ? name : "";
}

const char *ViewMgr::getName() const
{
	return m_name.c_str();
}

void ViewMgr::setNaviItemStyle(const char *style)
{
	m_itemStyle = style ? style : "";
}

Elm_Object_Item *ViewMgr::onContentPush(const char *title, Evas_Object *content)
{
	WASSERT(getEvasObj() != nullptr);
	const char *style = m_itemStyle.empty() ? nullptr : m_itemStyle.c_str();
	if (insertAfterTop) {
		// An empty stack has no top to insert after, so the item is then pushed in the normal way.
		Elm_Object_Item *top = elm_naviframe_top_item_get(getEvasObj());
		if (top)
			return elm_naviframe_item_insert_after(getEvasObj(), top, title, nullptr, nullptr, content, style);
	}
	return elm_naviframe_item_push(getEvasObj(), title, nullptr, nullptr, content, style);
}

bool ViewMgr::onItemPop(WContentViewController *vc, Elm_Object_Item *item)
{
	return WNaviframeController::onItemPop(vc, item);
}

Elm_Object_Item *ViewMgr::findItem(const char *name) const
{
	if (!name || !getEvasObj())
		return nullptr;
	Eina_List *items = elm_naviframe_items_get(getEvasObj());
	Elm_Object_Item *found = nullptr;
	Eina_List *l;
	void *it;
	// The list runs from bottom to top, so the first match is the lowest: with A, B, A stacked,
	// "A" gives the bottom item, and pop("A") then removes B and the upper A.
	EINA_LIST_FOREACH(items, l, it) {
		const char *n = screenName(static_cast<Elm_Object_Item *>(it));
		if (n && strcmp(n, name) == 0) {
			found = static_cast<Elm_Object_Item *>(it);
			break;
		}
	}
	// Only the list belongs to the caller; the items stay with the naviframe, so found outlives
	// it.
	eina_list_free(items);
	return found;
}

bool ViewMgr::pop(Elm_Object_Item *item)
{
	if (!getEvasObj()) {
		CCRITICAL("navi is nullptr");
		return false;
	}
	if (!item)
		elm_naviframe_item_pop(getEvasObj());
	else
		elm_naviframe_item_pop_to(item);
	return true;
}

bool ViewMgr::pop(const char *name)
{
	if (!getEvasObj()) {
		CCRITICAL("navi is nullptr");
		return false;
	}
	Elm_Object_Item *item = findItem(name);
	// An unknown name must stop here: passed on as null it would pop the top screen.
	return item ? pop(item) : false;
}

/* item, or the top item when null; null with a critical log when there is
 * no naviframe or no item. */
Elm_Object_Item *ViewMgr::itemOrTop(Elm_Object_Item *item) const
{
	if (!item)
		CWARNING("get the top view item");
	if (!getEvasObj()) {
		CCRITICAL("navi is nullptr");
		return nullptr;
	}
	if (!item)
		item = elm_naviframe_top_item_get(getEvasObj());
	if (!item)
		CCRITICAL("naviItem is nullptr");
	return item;
}

WViewController *ViewMgr::getView(Elm_Object_Item *item)
{
	item = itemOrTop(item);
	if (!item)
		return nullptr;
	Evas_Object *content = elm_object_item_part_content_get(item, "elm.swallow.content");
	if (!content) {
		CCRITICAL("content is nullptr");
		return nullptr;
	}
	return WViewController::getInstanceFromEvasObj(content);
}

WViewController *ViewMgr::getView(const char *name)
{
	if (!getEvasObj()) {
		CCRITICAL("navi is nullptr");
		return nullptr;
	}
	Elm_Object_Item *item = findItem(name);
	return item ? getView(item) : nullptr;
}

Elm_Object_Item *ViewMgr::getPrevItem(Elm_Object_Item *item)
{
	item = itemOrTop(item);
	if (!item)
		return nullptr;
	Eina_List *items = elm_naviframe_items_get(getEvasObj());
	Eina_List *at = eina_list_data_find_list(items, item);
	// For A, B, C from bottom to top, C gives B and A gives null; an item that is not in the list
	// gives null too.
	Eina_List *below = at ? eina_list_prev(at) : nullptr;
	Elm_Object_Item *prev = below ? static_cast<Elm_Object_Item *>(eina_list_data_get(below)) : nullptr;
	eina_list_free(items);
	return prev;
}

Elm_Object_Item *ViewMgr::getPrevItem(const char *name)
{
	if (!getEvasObj()) {
		CCRITICAL("navi is nullptr");
		return nullptr;
	}
	Elm_Object_Item *item = findItem(name);
	return item ? getPrevItem(item) : nullptr;
}

bool ViewMgr::popToFirst()
{
	Evas_Object *nf = getEvasObj();
	if (!nf) {
		CCRITICAL("navi is nullptr");
		return false;
	}
	Elm_Object_Item *bottom = elm_naviframe_bottom_item_get(nf);
	// Equal also when both are null, so an empty stack counts as done.
	if (bottom == elm_naviframe_top_item_get(nf))
		return true;
	Eina_List *items = elm_naviframe_items_get(nf);
	if (!items) {
		CERROR("INVALID PARM RETURN FALSE");
		return false;
	}
	Eina_List *l;
	void *it;
	// The walk runs over a list of its own, so deleting items from the naviframe does not disturb
	// it.
	EINA_LIST_REVERSE_FOREACH(items, l, it)
		if (it != bottom)
			elm_object_item_del(static_cast<Elm_Object_Item *>(it));
	eina_list_free(items);
	return true;
}

void ViewMgr::removeOtherViews(const char *name)
{
	if (!getEvasObj())
		return;
	Eina_List *items = elm_naviframe_items_get(getEvasObj());
	Eina_List *l;
	void *it;
	EINA_LIST_REVERSE_FOREACH(items, l, it) {
		const char *n = screenName(static_cast<Elm_Object_Item *>(it));
		// Screens without a name go as well, and a null name deletes everything.
		if (!n || !name || strcmp(n, name) != 0)
			elm_object_item_del(static_cast<Elm_Object_Item *>(it));
	}
	eina_list_free(items);
}

} // namespace Contents
