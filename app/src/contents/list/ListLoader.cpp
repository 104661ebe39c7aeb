/* The list loader: a worker that only wakes the main loop, which runs the
 * list's load function; reloads asked for during a cycle collapse into
 * one further cycle. */
#include "ListLoader.h"

#include "TnLog.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace Contents {

namespace {

void _lock(pthread_mutex_t *mutex)
{
	if (pthread_mutex_lock(mutex) == EDEADLK)
		printf("ERROR ERROR: DEADLOCK on lock %p\n", (void *)mutex);
}

/* The condition's clock: the raw monotonic clock where conditions accept
 * it, else the monotonic clock, else the real-time clock. */
void _initCondition(pthread_cond_t *cond)
{
	pthread_condattr_t attr;
	pthread_condattr_init(&attr);
	if (pthread_condattr_setclock(&attr, CLOCK_MONOTONIC_RAW) != 0 &&
	    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) != 0)
		pthread_condattr_setclock(&attr, CLOCK_REALTIME);
	if (pthread_cond_init(cond, &attr) != 0)
		pthread_cond_init(cond, nullptr);
	pthread_condattr_destroy(&attr);
}

} // namespace

ListLoader::ListLoader()
{
	TN_LOGI("");
	pthread_mutex_init(&m_mutex, nullptr);
	_initCondition(&m_condition);
}

ListLoader::~ListLoader()
{
	TN_LOGI("");
}

bool ListLoader::create(std::function<void()> loadFunction)
{
	m_loadFunction = std::move(loadFunction);
	/* A thread that cannot start is cancelled inside this call: the
	 * cancel callback runs before it returns. */
	Ecore_Thread *thread = ecore_thread_feedback_run(__worker, __feedback, __end, __cancel, this, EINA_TRUE);
	if (!thread || m_threadGone) {
		TN_LOGE("%p: no thread", (void *)this);
		m_thread = nullptr;
		m_threadGone = true;
		return false;
	}
	m_thread = thread;
	TN_LOGI("%p: create thread", (void *)this);
	return true;
}

void ListLoader::setFilter(ItemFilter *filter)
{
	TN_LOGI("mFilter=%p, mItemVecPtr=%p", (void *)m_filter, (void *)&m_items);
	free(m_filter);
	m_filter = nullptr;
	delete m_loadingData;
	m_loadingData = nullptr;
	if (!filter)
		return;
	TN_LOGI("mFilter=%d", filter->listType);
	m_filter = Utils::createItemFilter(filter->listType, filter->startIndex, filter->itemCount);
	m_loadingData = new LoadingData{&m_items, m_filter, 0};
}

void ListLoader::reload()
{
	TN_LOGI("");
	if (m_loadingDone) {
		__deleteItems();
		m_loadingDone = 0;
		__wake();
	} else {
		m_reloadPending = 1;
	}
}

std::vector<ItemInfo *> *ListLoader::getLoadingData()
{
	return m_loadingDone ? &m_items : &m_emptyItems;
}

void ListLoader::destroy()
{
	TN_LOGI("%p: destroy", (void *)this);
	m_destroyed = 1;
	if (!m_thread || m_threadGone) {
		__free();
		return;
	}
	__stopWorker();
	/* A thread still waiting to start is cancelled at once, and its
	 * cancel callback frees the loader: nothing of it is touched after
	 * this call. */
	ecore_thread_cancel(m_thread);
}

void ListLoader::__wake()
{
	_lock(&m_mutex);
	m_wakeup = true;
	pthread_cond_signal(&m_condition);
	pthread_mutex_unlock(&m_mutex);
}

void ListLoader::__stopWorker()
{
	_lock(&m_mutex);
	m_stop = true;
	pthread_cond_signal(&m_condition);
	pthread_mutex_unlock(&m_mutex);
}

void ListLoader::__deleteItems()
{
	for (ItemInfo *item : m_items)
		delete item;
	m_items.clear();
}

void ListLoader::__worker(void *data, Ecore_Thread *thread)
{
	ListLoader *self = static_cast<ListLoader *>(data);
	TN_LOGI("");
	/* The mutex is held from each feedback until the wait releases it, so
	 * a wake-up sent in between is seen; the flags tell a wake-up from a
	 * spurious return of the wait. */
	_lock(&self->m_mutex);
	while (!self->m_stop && !ecore_thread_check(thread)) {
		self->m_wakeup = false;
		ecore_thread_feedback(thread, nullptr);
		while (!self->m_wakeup && !self->m_stop)
			pthread_cond_wait(&self->m_condition, &self->m_mutex);
	}
	pthread_mutex_unlock(&self->m_mutex);
	TN_LOGI("");
}

void ListLoader::__feedback(void *data, Ecore_Thread *, void *)
{
	ListLoader *self = static_cast<ListLoader *>(data);
	TN_LOGI("Loading done loader 0x%x", (unsigned)(uintptr_t)self);
	if (!self || self->m_destroyed)
		return;
	TN_LOGI("mItemVec.size = %d", (int)self->m_items.size());
	if (self->m_reloadPending) {
		self->__deleteItems();
		self->m_reloadPending = 0;
		self->__wake();
		return;
	}
	self->m_loadingDone = 1;
	if (self->m_loadFunction)
		self->m_loadFunction();
	TN_LOGI("");
}

void ListLoader::__end(void *data, Ecore_Thread *)
{
	if (ListLoader *self = static_cast<ListLoader *>(data))
		self->__threadGone();
}

void ListLoader::__cancel(void *data, Ecore_Thread *)
{
	ListLoader *self = static_cast<ListLoader *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	self->__threadGone();
}

void ListLoader::__threadGone()
{
	m_threadGone = true;
	m_thread = nullptr;
	if (m_destroyed)
		__free();
}

void ListLoader::__free()
{
	if (m_items.empty())
		TN_LOGW("mItemVec is empty");
	__deleteItems();
	free(m_filter);
	m_filter = nullptr;
	delete m_loadingData;
	m_loadingData = nullptr;
	pthread_mutex_destroy(&m_mutex);
	pthread_cond_destroy(&m_condition);
	delete this;
}

} // namespace Contents
