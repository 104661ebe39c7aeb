/*
 * Holds the listeners as heap entries in a vector and calls them one after another for a message.
 * Because a listener may attach or detach from inside its own callback, m_dispatching makes detach
 * mark an entry instead of erasing it, and m_pendingRemovals counts the marks. Once the walk is
 * over, dispatch sweeps the marked entries out.
 */
#include "EventDispatcher.h"

#include <WDefine.h>

/* The bus logs under the programs' tag, not the controllers'. */
#define LOG_TAG "TUNELOX"
#define EV_INFO(fmt, ...) _W_LOG(LOG_TAG, DLOG_INFO, "\033[0;32m", "", fmt, ##__VA_ARGS__)
#define EV_WARN(fmt, ...) _W_LOG(LOG_TAG, DLOG_WARN, "\033[0;35m", "", fmt, ##__VA_ARGS__)

EventDispatcher::EventDispatcher() : m_dispatching(false), m_pendingRemovals(0) {}

EventDispatcher::~EventDispatcher()
{
	// Only the entries are owned here; the listeners are not deleted.
	for (Entry *e : m_entries)
		delete e;
	m_entries.clear();
}

void EventDispatcher::attach(EventListener *listener)
{
	for (Entry *e : m_entries) {
		if (e->listener != listener)
			continue;
		EV_INFO("listener[%p] has been attached", (void *)listener);
		// A listener has one entry at most, so attaching it again only takes back a pending
		// removal.
		if (e->removed) {
			e->removed = false;
			if (m_pendingRemovals > 0)
				m_pendingRemovals--;
		}
		return;
	}
	m_entries.push_back(new Entry{false, listener});
}

void EventDispatcher::detach(EventListener *listener)
{
	for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
		Entry *e = *it;
		if (e->listener != listener)
			continue;
		if (m_dispatching) {
			/* The vector is being walked by index: erase at the end. */
			if (!e->removed) {
				// Marked and counted once, so a repeated detach cannot upset the count that the
				// sweep relies on.
				e->removed = true;
				m_pendingRemovals++;
			}
		} else {
			m_entries.erase(it);
			delete e;
		}
		return;
	}
}

void EventDispatcher::dispatch(EventMessage msg)
{
	const char *name = msg.getEventName();
	EV_WARN("<============== [%s][%d] ================>", name ? name : "(null)", msg.getId());
	if (m_dispatching) {
		EV_WARN("It is dispatching, ignore");
		return;
	}
	m_dispatching = true;
	// The count is fixed before the walk, so entries added by a callback lie beyond it. Indexing
	// is used because such an addition may reallocate the vector and invalidate iterators.
	size_t count = m_entries.size();
	for (size_t i = 0; i < count; i++) {
		Entry *e = m_entries[i];
		if (e->removed) {
			EV_INFO("Listener: %p is destroying", (void *)e->listener);
			continue;
		}
		e->listener->onEvent(EventMessage(msg.getId(), msg.getData()));
	}
	m_dispatching = false;

	// With no marks the loop ends at once; otherwise it stops at the last marked entry.
	for (auto it = m_entries.begin(); m_pendingRemovals > 0 && it != m_entries.end();) {
		Entry *e = *it;
		if (!e->removed) {
			++it;
			continue;
		}
		EV_INFO("Listener: %p is destroying", (void *)e->listener);
		it = m_entries.erase(it);
		delete e;
		if (--m_pendingRemovals == 0)
			EV_INFO("Erase all destroying items");
	}
}
