/* What the event-following lists share: listening from load to destroy,
 * and showing a page with the model's item classes. */
#include "TnEventList.h"

#include "TnLog.h"

#include <EventDispatcher.h>

bool TnEventList::load(std::function<void()> loadedCb)
{
	loadFirstPage(std::move(loadedCb));
	EventDispatcher::getInstance()->attach(this);
	return true;
}

bool TnEventList::update()
{
	Contents::List::update();
	/* The cleared genlist shows none of the page: rebuilt from its
	 * first item, or an updated list shows its head items alone. */
	setListSize(0);
	setItemClass();
	append();
	return true;
}

void TnEventList::onLoadFinished()
{
	setItemClass();
	append();
	if (loadedCallback)
		loadedCallback();
}

void TnEventList::onDestroy()
{
	TN_LOGI("");
	EventDispatcher::getInstance()->detach(this);
	Contents::List::onDestroy();
}
