/* A list's load function run again on request, each cycle's result handed
 * to the list. No model creates one: the main program loads its lists on
 * the main loop. Main loop only, except the worker it starts. */
#ifndef CONTENTS_LIST_LOADER_H
#define CONTENTS_LIST_LOADER_H

#include <ItemInfo.h>
#include <Utils.h>

#include <Ecore.h>
#include <pthread.h>

#include <functional>
#include <vector>

namespace Contents {

class ListLoader {
public:
	ListLoader();

	void create(std::function<void()> loadFunction);
	void setFilter(ItemFilter *filter);
	void reload();
	/* The last cycle's items, or an empty vector while a cycle runs. */
	std::vector<ItemInfo *> *getLoadingData();
	/* Ends the loader; it deletes itself afterwards. */
	void destroy();

protected:
	virtual ~ListLoader();

private:
	struct LoadingData {
		std::vector<ItemInfo *> *items;
		ItemFilter *filter;
		int reserved;
	};

	static void __worker(void *data, Ecore_Thread *thread);
	static void __feedback(void *data, Ecore_Thread *thread, void *msg);
	static void __end(void *data, Ecore_Thread *thread);
	static void __cancel(void *data, Ecore_Thread *thread);
	void __wake();
	void __deleteItems();

	int m_reloadPending = 0;
	int m_destroyed = 0;
	int m_loadingDone = 0;
	pthread_mutex_t m_mutex;
	pthread_cond_t m_condition;
	Ecore_Thread *m_thread = nullptr;
	std::vector<ItemInfo *> m_items;
	ItemFilter *m_filter = nullptr;
	LoadingData *m_loadingData = nullptr;
	std::function<void()> m_loadFunction;
	std::vector<ItemInfo *> m_emptyItems;
};

} // namespace Contents

#endif
