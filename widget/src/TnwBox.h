/* The widget's box: what all instances of the process share. The theme,
 * text domain, theme tables, language handler and play core are set up
 * when the first instance's box is made and released with the last; the
 * service client starts when the widget is first shown (resumed) and stops
 * at the last destroy, or at a pause while the service is not running.
 * Each instance's window gets a view of its own. Main loop only. */
#ifndef TNW_BOX_H
#define TNW_BOX_H

#include <Evas.h>

/* The instance's view, made in window; its Evas object, or null. */
Evas_Object *TnwBoxCreate(Evas_Object *window);
/* The widget shown (false) or hidden (true): subscribes or unsubscribes
 * and tells the views (EVENT_APP_RESUME / EVENT_APP_PAUSE). */
void TnwBoxUpdate(bool paused);
/* One instance's box goes; the last one releases what they shared. */
void TnwBoxDestroy();
bool TnwBoxIsPaused();

#endif
