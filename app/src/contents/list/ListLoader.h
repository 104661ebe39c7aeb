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

	/* Starts the worker; false when no thread could be started (the
	 * loader then runs nothing and waits for destroy). */
	bool create(std::function<void()> loadFunction);
	void setFilter(ItemFilter *filter);
	void reload();
	/* The last cycle's items, or an empty vector while a cycle runs. */
	std::vector<ItemInfo *> *getLoadingData();
	/* Ends the loader; it deletes itself, at once or once its thread has
	 * ended. The caller forgets it at once. */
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
	/* The worker's thread is over (ended, cancelled, or never started). */
	void __threadGone();
	/* Asks the worker for one more cycle. */
	void __wake();
	/* Tells the worker to leave. */
	void __stopWorker();
	void __deleteItems();
	/* Frees what the loader holds and the loader. */
	void __free();

	int m_reloadPending = 0;
	int m_destroyed = 0;
	int m_loadingDone = 0;
	bool m_threadGone = false;
	pthread_mutex_t m_mutex;
	pthread_cond_t m_condition;
	/* Guarded by m_mutex: the worker waits until one is set. */
	bool m_wakeup = false;
	bool m_stop = false;
	Ecore_Thread *m_thread = nullptr;
	std::vector<ItemInfo *> m_items;
	ItemFilter *m_filter = nullptr;
	LoadingData *m_loadingData = nullptr;
	std::function<void()> m_loadFunction;
	std::vector<ItemInfo *> m_emptyItems;
};

} // namespace Contents

#endif
