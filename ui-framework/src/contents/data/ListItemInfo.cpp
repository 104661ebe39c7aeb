/*
 * Keeps a page's items as raw pointers in a heap vector that is deleted, items included, with the
 * page unless releaseItems has handed it away first. After that the vector pointer is null, which
 * the destructor, the count and append allow for. Type counters and paging numbers are plain
 * stored values that append does not update, so the code filling the page sets them.
 */
#include "ListItemInfo.h"

#define TNUI_LOG_FILE "ListItemInfo"
#include "TnUiLog.h"

namespace Contents {

ListItemInfo::ListItemInfo() : items(new std::vector<ItemInfo *>)
{
}

ListItemInfo::~ListItemInfo()
{
	TNUI_LOGI("~ListItemInfo destructor");
	if (items) {
		for (ItemInfo *item : *items)
			delete item;
		delete items;
	}
}

void ListItemInfo::append(ItemInfo *item)
{
	if (!item) {
		TNUI_LOGE("input param NULL");
		return;
	}
	// A page whose vector was released can be filled again with a new one.
	if (!items)
		items = new std::vector<ItemInfo *>;
	items->push_back(item);
}

ItemInfo *ListItemInfo::getItem(int index)
{
	// A released page counts 0 items, so this test also keeps the null vector from being
	// dereferenced below.
	if (index < 0 || index >= getItemCount()) {
		TNUI_LOGE("input param invalid index:%d", index);
		return nullptr;
	}
	return (*items)[(size_t)index];
}

int ListItemInfo::getItemCount() const
{
	return items ? (int)items->size() : 0;
}

void ListItemInfo::setTypeCount(int type, int count)
{
	if (type < 0 || type >= ItemInfo::TYPE_COUNT) {
		TNUI_LOGW("check your item type");
		return;
	}
	typeCounts[type] = count;
}

int ListItemInfo::getTypeCount(int type)
{
	if (type < 0 || type >= ItemInfo::TYPE_COUNT) {
		TNUI_LOGW("check your item type");
		return 0;
	}
	return typeCounts[type];
}

int ListItemInfo::getPageIndex() const
{
	// Whole pages only: with limit 20, offsets 40 and 59 both give page 2.
	return limit >= 1 ? offset / limit : 0;
}

void ListItemInfo::setViewId(const char *text)
{
	viewId = text ? text : "";
}

void ListItemInfo::setContextUri(const char *text)
{
	contextUri = text ? text : "";
}

const char *ListItemInfo::getViewId() const
{
	return viewId.empty() ? nullptr : viewId.c_str();
}

const char *ListItemInfo::getContextUri() const
{
	return contextUri.empty() ? nullptr : contextUri.c_str();
}

void ListItemInfo::setRendering(int value)
{
	rendering = value;
}

int ListItemInfo::getRendering() const
{
	return rendering;
}

std::vector<ItemInfo *> *ListItemInfo::releaseItems()
{
	// The caller then has to delete both the items and the vector.
	std::vector<ItemInfo *> *out = items;
	items = nullptr;
	return out;
}

void ListItemInfo::appendItems(const std::vector<ItemInfo *> &more)
{
	// Only the item pointers are taken; the vector stays the caller's. It must not be this page's
	// own, since append may reallocate what is being walked.
	for (ItemInfo *item : more)
		append(item);
}

} // namespace Contents
