/* One list page: its items in the order read, the list's paging numbers
 * and, for a server view, the view's identity. The page owns its items. */
#ifndef CONTENTS_LIST_ITEM_INFO_H
#define CONTENTS_LIST_ITEM_INFO_H

#include <string>
#include <vector>

#include "ItemInfo.h"

namespace Contents {

class ListItemInfo {
public:
	/* How a server view asks to be drawn. */
	enum Rendering {
		RENDERING_NONE = 0,
		RENDERING_LIST = 1,
		RENDERING_CAROUSEL = 2,
		RENDERING_GRID = 3,
	};

	ListItemInfo();
	/* Deletes every item. */
	~ListItemInfo();
	ListItemInfo(const ListItemInfo &) = delete;
	ListItemInfo &operator=(const ListItemInfo &) = delete;

	/* Takes the item; null is refused (logged). */
	void append(ItemInfo *item);
	/* The item at index, or null (logged) outside 0..count-1. The page
	 * keeps it. */
	ItemInfo *getItem(int index);
	int getItemCount() const;

	/* Counters per item type 0-9; other types are refused (logged). */
	void setTypeCount(int type, int count);
	int getTypeCount(int type);

	/* offset / limit, or 0 without a limit: 0 is a list's first page. */
	int getPageIndex() const;

	void setViewId(const char *text);
	void setContextUri(const char *text);
	/* The page's own texts, or null when empty. */
	const char *getViewId() const;
	const char *getContextUri() const;
	void setRendering(int value);
	int getRendering() const;

	/* Hands the item vector and its items to the caller; the page is left
	 * with none. */
	std::vector<ItemInfo *> *releaseItems();
	/* Takes the items, in order, after the page's own. */
	void appendItems(const std::vector<ItemInfo *> &more);

	int total = 0;
	int offset = 0;
	int limit = 0;

private:
	std::vector<ItemInfo *> *items;
	/* Spare: empty, nothing reads it. */
	std::string name;
	int typeCounts[ItemInfo::TYPE_COUNT] = {};
	std::string viewId;
	std::string contextUri;
	int rendering = RENDERING_NONE;
};

} // namespace Contents

#endif
