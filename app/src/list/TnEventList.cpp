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
	/* The list view builds the first page it hands over (update) before
	 * the model hears of that page: built twice, the page's items would
	 * keep classes the model no longer knows. */
	if (itemClasses.empty()) {
		setItemClass();
		append();
	} else {
		TN_LOGI("first page shown already");
	}
	if (loadedCallback)
		loadedCallback();
}

void TnEventList::onDestroy()
{
	TN_LOGI("");
	EventDispatcher::getInstance()->detach(this);
	Contents::List::onDestroy();
}
