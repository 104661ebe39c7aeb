/* What the list screens (list, library and dynamic views) share: item
 * copies, the naviframe title, the grid title label, the sound-route check
 * after a local play, and their theme layouts. Main loop only. */
#ifndef TN_LIST_SCREEN_H
#define TN_LIST_SCREEN_H

#include <ItemInfo.h>
#include <List.h>
#include <WUiTimer.h>

#include <Elementary.h>

namespace Contents {
class NoContentWidget;
}

namespace TnListScreen {

/* A plain item holding every base field of item (whatever its class);
 * null for null. The caller deletes it. */
Contents::ItemInfo *copyItem(const Contents::ItemInfo *item);

/* The naviframe item's title: upper case, escaped, in the list title
 * markup; the title colour classes. Nothing for a null title. */
void setNaviTitle(Elm_Object_Item *item, const char *title);

/* Finds or creates the sliding title label in layout's "swallow.title"
 * and shows text there (unchanged when equal); then slides it while the
 * program is not paused. */
void showTitleLabel(Evas_Object *layout, const char *text);
/* Slides the title label while the program is not paused, else stops it. */
void updateTitleSliding(Evas_Object *layout);

/* A tapped row of a list screen's genlist (a select callback's data and
 * event info): unselects the row and gives its record, or null (logged)
 * for a tap without a row or a row without an entry. */
Contents::ListItemRecord *tappedRecord(void *data, void *eventInfo);

/* Whether item is its naviframe's top item. */
bool isTop(Elm_Object_Item *item);

/* While a list scrolls the mini player (and a screen's title label in
 * titleLayout, when given) hides. Scroll start cancels both timers;
 * scroll stop brings them back a second later, while item is still the
 * top screen and, for the mini player, the program is not terminating.
 * Without a title timer the mini-player timer shows both. */
void scrollStarted(app_assist::WUiTimerWeakPtr *miniTimer, app_assist::WUiTimerWeakPtr *titleTimer,
		   Evas_Object *titleLayout);
void scrollStopped(app_assist::WUiTimerWeakPtr *miniTimer, app_assist::WUiTimerWeakPtr *titleTimer,
		   Elm_Object_Item *item, Evas_Object *titleLayout);

/* After a local play: without a usable sound route, pauses and opens the
 * Bluetooth device picker, whose success resumes playback. */
void checkSoundRoute();

/* Whether the list of uri could not load while the watch is online: its
 * last reply named no page that could be read. A list screen then says so
 * in the list's place instead of its empty state, and asks again once the
 * network is back (offline, with nothing kept, its empty state's offline
 * text is the truth). */
bool loadFailedOnline(const char *uri);
/* The state a list screen shows in the list's place when its list could
 * not load. */
Contents::NoContentWidget *newLoadFailedWidget();

/* The small loading indicator of the list screens, at rest (value 0, no
 * pulsing), in part of layout. */
Evas_Object *addLoadingIndicator(Evas_Object *layout, const char *part);

/* A layout of the program's theme file, expanded, filled and shown; null
 * (logged) when the group is missing. */
Evas_Object *addLayout(Evas_Object *parent, const char *group);

} // namespace TnListScreen

#endif
