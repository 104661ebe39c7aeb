/* A receiver of the event bus. The destructor does not detach: a listener
 * detaches itself from the dispatcher before it dies (in its onDestroy or
 * its destructor). */
#ifndef EVENT_LISTENER_H
#define EVENT_LISTENER_H

#include "EventMessage.h"

class EventListener {
public:
	EventListener() {}
	virtual ~EventListener() {}

	/* Called on the main loop, inside EventDispatcher::dispatch. */
	virtual void onEvent(EventMessage msg) = 0;
};

#endif
