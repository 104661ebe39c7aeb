/* Host calls for user-interface programs beyond the platform's own: what
 * the control socket's tree dump and screenshots use. Main thread only. */
#ifndef TNHOST_UI_H
#define TNHOST_UI_H

#include <Elementary.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The window's size on the watch (the round screen's square). */
#define TNHOST_UI_SCREEN_W 360
#define TNHOST_UI_SCREEN_H 360

/* Tags a naviframe item with the name of the view it shows, for the tree
 * dump's naviframe items ({title, view}). NULL clears it. Items without a
 * tag show their content object's name. The tag goes with the item. */
void tnhost_ui_naviframe_item_view_set(Elm_Object_Item *item, const char *view);
/* The tag, or NULL; valid while the item lives. */
const char *tnhost_ui_naviframe_item_view_get(const Elm_Object_Item *item);

#ifdef __cplusplus
}
#endif

#endif
