/* The list replies the event bus delivers: (event id, key text), the text
 * copied during the dispatch. Attached for the object's life. */
#ifndef LIST_EVENTS_H
#define LIST_EVENTS_H

#include "EventDispatcher.h"
#include "EventListener.h"
#include "ItemCore.h"

#include <string>
#include <utility>
#include <vector>

class ListEvents : public EventListener {
public:
	std::vector<std::pair<int, std::string>> seen;
	/* Items of the page kept under the key, read during the dispatch (-1:
	 * none). */
	std::vector<int> itemCounts;

	ListEvents() { EventDispatcher::getInstance()->attach(this); }
	~ListEvents() override { EventDispatcher::getInstance()->detach(this); }
	void onEvent(EventMessage msg) override
	{
		if (msg.getId() != EVENT_ITEMLIST_UPDATED && msg.getId() != EVENT_ROOTLIST_UPDATED)
			return;
		const char *key = static_cast<const char *>(msg.getData());
		seen.push_back({msg.getId(), key ? key : "(null)"});
		Contents::ListItemInfo *page = key ? ItemCore::getInstance()->getListItem(key) : nullptr;
		itemCounts.push_back(page ? page->getItemCount() : -1);
	}
	size_t size() const { return seen.size(); }
	bool empty() const { return seen.empty(); }
	const std::pair<int, std::string> &back() const { return seen.back(); }
	const std::pair<int, std::string> &operator[](size_t i) const { return seen[i]; }
};

#endif
