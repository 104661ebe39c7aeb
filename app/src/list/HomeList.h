/* The home menu: the logo, the root list's entries and the fixed search and
 * settings entries. Each record's owner word holds the entry kind (0 entry,
 * 1 recently played, 2 library, 3 entry without image, 4 search,
 * 5 settings). Main loop only. */
#ifndef HOME_LIST_H
#define HOME_LIST_H

#include <EventListener.h>
#include <List.h>

class HomeList : public Contents::List, public EventListener {
public:
	HomeList();

	bool load(std::function<void()> loadedCallback) override;
	bool useCachedList(std::function<void()> loadFunction) override;
	void onLoadFinished() override;
	bool updatePage() override;
	bool append() override;
	void onEvent(EventMessage msg) override;
	virtual void setItemClass();

protected:
	void onCreated() override;
	void onDestroy() override;
	~HomeList() override;

private:
	static char *__onTextGetCb(void *data, Evas_Object *obj, const char *part);
	static Evas_Object *__onContentGetCb(void *data, Evas_Object *obj, const char *part);
	int __appendDynamicItem();
	int __appendStaticItem(int firstIndex);
	void __updateRealizedItemsByThumbnail(const char *imageId, bool success);
	void __updateRealizedItems();
	static void __realizedCb(void *data, Evas_Object *obj, void *eventInfo);
	void __getRootImage(int kind, char **path, char **imageId);
};

#endif
