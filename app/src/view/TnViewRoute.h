/* Routing between the login and settings screens: each screen is open at
 * most once, so a screen asked for again is popped back to. Main loop
 * only. */
#ifndef TN_VIEW_ROUTE_H
#define TN_VIEW_ROUTE_H

#include <WContentViewController.h>
#include <WPopupController.h>

#include <functional>

namespace TnViewRoute {

/* Whether a screen named name is on the view manager. */
bool isOpen(const char *name);
/* Pops back to the screen named name when it is open; otherwise pushes
 * make()'s screen under that name. */
void bringUp(const char *name, const std::function<app_assist::WContentViewController *()> &make);
/* Checks the platform's account-read privilege for owner and calls
 * handle (owner, granted) with the outcome: at once when the user has
 * decided, after the user's answer when asked (only while owner lives).
 * A failed check is logged and handle is not called. */
void checkAccountPrivilege(app_assist::WViewController *owner,
			   const std::function<void(app_assist::WViewController *owner, bool granted)> &handle);
/* The same for any platform privilege. */
void checkPrivilege(const char *privilege, app_assist::WViewController *owner,
		    const std::function<void(app_assist::WViewController *owner, bool granted)> &handle);
/* A waiting pop-up: style "circle" with a "process/small" progress bar.
 * A timeout above 0 closes it after that many seconds; onBack (may be
 * empty) runs on the back key, which closes it. Attach it to a view. */
app_assist::WPopupController *progressPopup(double timeout, const std::function<void()> &onBack);
/* When a screen named name is open with an item below it, pops down to
 * that item (the screen and everything above it leave). */
void popBelow(const char *name);

} // namespace TnViewRoute

#endif
