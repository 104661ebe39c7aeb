/* The in-process event bus: delivers a message synchronously to every
 * attached listener in the order they were first attached.
 *
 * Main loop only; it takes no lock. Posting is: build an EventMessage on
 * the stack with data the poster owns, dispatch it, let it go.
 * - A dispatch issued from inside onEvent is dropped (logged), not queued.
 * - Listeners attached during a dispatch get the next message, not this one.
 * - Listeners detached during a dispatch are skipped and erased at its end;
 *   attached again in the same dispatch, they keep their place. */
#ifndef EVENT_DISPATCHER_H
#define EVENT_DISPATCHER_H

#include "EventListener.h"
#include "EventMessage.h"
#include "TSingleton.h"

#include <vector>

class EventDispatcher : public TSingleton<EventDispatcher> {
public:
	void attach(EventListener *listener);
	void detach(EventListener *listener);
	void dispatch(EventMessage msg);

private:
	friend class TSingleton<EventDispatcher>;
	EventDispatcher();
	~EventDispatcher() override;

	struct Entry {
		bool removed;
		EventListener *listener;
	};

	std::vector<Entry *> m_entries;
	bool m_dispatching;
	int m_pendingRemovals;
};

#endif
