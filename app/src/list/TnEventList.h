/* The base of the paged lists that follow the dispatcher's events (group,
 * tile and track lists): the first page is asked for, then the list
 * listens until it is destroyed. A loaded page or an update rebuilds the
 * genlist from the page's first item with the model's own item classes.
 * Main loop only; onEvent runs on the main loop too. */
#ifndef TN_EVENT_LIST_H
#define TN_EVENT_LIST_H

#include <EventListener.h>
#include <List.h>

class TnEventList : public Contents::List, public EventListener {
public:
	/* Asks for the first page, then listens. Always true: the page
	 * arrives (or not) later, through onLoadFinished. */
	bool load(std::function<void()> loadedCallback) override;
	/* Clears the genlist, reloads, and shows every cached entry again. */
	bool update() override;
	/* Shows the loaded page, then runs the load's callback. */
	void onLoadFinished() override;
	/* Sets the model's item callbacks and styles before a page shows. */
	virtual void setItemClass() = 0;

protected:
	/* Stops listening, then the base's teardown. */
	void onDestroy() override;
};

#endif
