#include "TnViewRoute.h"

#include "TnMainLayoutControl.h"

#include <ViewMgr.h>

bool TnViewRoute::isOpen(const char *name)
{
	return Contents::ViewMgr::getInstance()->getView(name) != nullptr;
}

void TnViewRoute::bringUp(const char *name, const std::function<app_assist::WContentViewController *()> &make)
{
	Contents::ViewMgr *mgr = Contents::ViewMgr::getInstance();
	if (mgr->getView(name))
		mgr->pop(name);
	else
		TnMainLayoutControl::pushView(make(), name);
}

void TnViewRoute::popBelow(const char *name)
{
	Contents::ViewMgr *mgr = Contents::ViewMgr::getInstance();
	if (!mgr->getView(name))
		return;
	Elm_Object_Item *below = mgr->getPrevItem(name);
	if (below)
		mgr->pop(below);
}
