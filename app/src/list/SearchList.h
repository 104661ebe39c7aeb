/* Search results grouped by kind (songs, artists, albums, playlists), each
 * with a header and a see-all row. A see-all row's record has no item; its
 * index holds the group number (1-4). Main loop only. */
#ifndef SEARCH_LIST_H
#define SEARCH_LIST_H

#include <EventListener.h>
#include <List.h>

#include <vector>

class SearchList : public Contents::List, public EventListener {
public:
	explicit SearchList(const char *keyword);

	/* One row of the results below the title. */
	struct Row {
		enum Kind { HEADER, RESULT, SEE_ALL } kind;
		int group;     /* 1 songs, 2 artists, 3 albums, 4 playlists */
		int pageIndex; /* RESULT: the item's index in the page; else -1 */
	};
	/* The rows for the four groups' totals (the page's type counts of
	 * tracks, artists, albums, playlists): a header and at most five
	 * results per group that has any, and a see-all row when there are
	 * more than five. held, when given, is the number of items each group
	 * has in the page, in group order: a group shows no more rows than
	 * it holds, and the next group's items start after its own. */
	static std::vector<Row> layoutRows(const int totals[4], const int held[4] = nullptr);

	bool load(std::function<void()> loadedCallback) override;
	void onLoadFinished() override;
	bool update() override;
	bool append() override;
	void onEvent(EventMessage msg) override;
	virtual void setItemClass();

protected:
	void onDestroy() override;
	~SearchList() override;

private:
	static char *itemTextGetCb(void *data, Evas_Object *obj, const char *part);
	static char *__itemTextAllGetCb(void *data, Evas_Object *obj, const char *part);
	static char *__groupIndexTextGetCb(void *data, Evas_Object *obj, const char *part);
	static void indexItemDelCb(void *data, Evas_Object *obj);
	void __hideAllGroupItems(Elm_Object_Item *item);
	static char *__titleTextGetCb(void *data, Evas_Object *obj, const char *part);
	static void __titleDelCb(void *data, Evas_Object *obj);
	void __appendTitle();
	/* Kept without caller: an item count capped at five. */
	void __setCappedItemCount(int count);

	char *m_keyword = nullptr;
};

#endif
