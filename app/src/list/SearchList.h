/* Search results grouped by kind (songs, artists, albums, playlists), each
 * with a header and a see-all row. A see-all row's record has no item; its
 * index holds the group number (1-4). Main loop only. */
#ifndef SEARCH_LIST_H
#define SEARCH_LIST_H

#include <EventListener.h>
#include <List.h>

class SearchList : public Contents::List, public EventListener {
public:
	explicit SearchList(const char *keyword);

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

	char *m_keyword = nullptr;
};

#endif
