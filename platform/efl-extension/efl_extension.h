/* The watch's efl-extension calls over upstream Elementary:
 * - back and "more" hardware keys, delivered to one receiver: the object
 *   registered most recently that is still visible (a pop-up registered
 *   after its naviframe takes the back key first);
 * - rotary (bezel) events, delivered to the one activated object: its
 *   callbacks in ascending priority order until one returns EINA_TRUE;
 * - the circle surface and circle objects: the genlist and scroller forms
 *   return the Elementary widget itself (every elm call keeps working) and
 *   scroll on rotary events while activated; the progress bar is a ring
 *   drawn along the round screen.
 * On the host, Escape / XF86Back give back, Menu / XF86Menu give more, and
 * the mouse wheel or Page Down / Page Up turn the bezel clockwise /
 * counter-clockwise; `hostctl ui` sends the same events.
 * Main thread only; every callback runs on the main loop. */
#ifndef EFL_EXTENSION_H
#define EFL_EXTENSION_H

#include <Elementary.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- back and more keys ------------------------------------------------- */

typedef enum {
	EEXT_CALLBACK_BACK,
	EEXT_CALLBACK_MORE,
	EEXT_CALLBACK_LAST
} Eext_Callback_Type;

typedef void (*Eext_Event_Cb)(void *data, Evas_Object *obj, void *event_info);

/* Registers func for the key on obj; the registration goes when obj is
 * deleted. Several callbacks on one object all run, in the order added. */
void eext_object_event_callback_add(Evas_Object *obj, Eext_Callback_Type type, Eext_Event_Cb func, void *data);
/* Removes the first registration of func for type on obj; returns its data
 * (NULL when there was none). */
void *eext_object_event_callback_del(Evas_Object *obj, Eext_Callback_Type type, Eext_Event_Cb func);

/* Ready-made callbacks (data unused; obj is the widget): dismiss the
 * pop-up / context pop-up, pop the naviframe's top item, and for the more
 * key click the top item's "toolbar_more_btn" content. */
void eext_popup_back_cb(void *data, Evas_Object *obj, void *event_info);
void eext_ctxpopup_back_cb(void *data, Evas_Object *obj, void *event_info);
void eext_naviframe_back_cb(void *data, Evas_Object *obj, void *event_info);
void eext_naviframe_more_cb(void *data, Evas_Object *obj, void *event_info);

/* ---- rotary events ------------------------------------------------------- */

typedef enum {
	EEXT_ROTARY_DIRECTION_CLOCKWISE,
	EEXT_ROTARY_DIRECTION_COUNTER_CLOCKWISE
} Eext_Rotary_Event_Direction;

typedef struct {
	Eext_Rotary_Event_Direction direction;
	unsigned int time_stamp; /* ms */
} Eext_Rotary_Event_Info;

typedef int Eext_Callback_Priority;
#define EEXT_CALLBACK_PRIORITY_BEFORE -100
#define EEXT_CALLBACK_PRIORITY_DEFAULT 0
#define EEXT_CALLBACK_PRIORITY_AFTER 100

/* EINA_TRUE: the event is handled, later callbacks do not see it. */
typedef Eina_Bool (*Eext_Rotary_Event_Cb)(void *data, Evas_Object *obj, Eext_Rotary_Event_Info *info);
typedef Eina_Bool (*Eext_Rotary_Handler_Cb)(void *data, Eext_Rotary_Event_Info *info);

/* Adds a rotary callback on obj (priority DEFAULT, or the given one; lower
 * runs first, equal priorities in the order added). EINA_FALSE for a NULL
 * object or callback. The callbacks go when obj is deleted. */
Eina_Bool eext_rotary_object_event_callback_add(Evas_Object *obj, Eext_Rotary_Event_Cb func, void *data);
Eina_Bool eext_rotary_object_event_callback_priority_add(Evas_Object *obj, Eext_Callback_Priority priority,
							 Eext_Rotary_Event_Cb func, void *data);
/* Removes the first callback func of obj; returns its data or NULL. */
void *eext_rotary_object_event_callback_del(Evas_Object *obj, Eext_Rotary_Event_Cb func);

/* Makes obj the one object that receives rotary events (EINA_TRUE), or
 * takes the role away from it (EINA_FALSE; then nobody receives them until
 * another object is activated). Deleting the activated object leaves none. */
void eext_rotary_object_event_activated_set(Evas_Object *obj, Eina_Bool activated);
/* The activated object, or NULL. */
Evas_Object *eext_rotary_object_event_activated_get(void);

/* Handlers that see every rotary event before the activated object; a
 * handler returning EINA_TRUE stops the event. */
Eina_Bool eext_rotary_event_handler_add(Eext_Rotary_Handler_Cb func, void *data);
void *eext_rotary_event_handler_del(Eext_Rotary_Handler_Cb func);

/* ---- circle surface and objects ------------------------------------------ */

typedef struct _Eext_Circle_Surface Eext_Circle_Surface;

/* A drawing surface covering the given widget (the round screen area).
 * It goes with the widget, or with eext_circle_surface_del. */
Eext_Circle_Surface *eext_circle_surface_naviframe_add(Evas_Object *naviframe);
Eext_Circle_Surface *eext_circle_surface_layout_add(Evas_Object *layout);
Eext_Circle_Surface *eext_circle_surface_conformant_add(Evas_Object *conformant);
void eext_circle_surface_del(Eext_Circle_Surface *surface);

/* Circle forms of a genlist and a scroller: return the widget itself, now
 * scrolled by rotary events while activated. surface may be NULL. */
Evas_Object *eext_circle_object_genlist_add(Evas_Object *genlist, Eext_Circle_Surface *surface);
Evas_Object *eext_circle_object_scroller_add(Evas_Object *scroller, Eext_Circle_Surface *surface);
void eext_circle_object_genlist_scroller_policy_set(Evas_Object *obj, Elm_Scroller_Policy h, Elm_Scroller_Policy v);
void eext_circle_object_scroller_policy_set(Evas_Object *obj, Elm_Scroller_Policy h, Elm_Scroller_Policy v);

/* A circular progress bar: a ring (item "bg") with an arc over it (item
 * "default") from 12 o'clock clockwise. With a surface it is drawn along the
 * surface's whole area, else within its own geometry. Values run from 0.0
 * to 1.0 unless set; setting the value moves the arc's angle to match, and
 * setting the angle moves the arc only (the value stays). */
Evas_Object *eext_circle_object_progressbar_add(Evas_Object *parent, Eext_Circle_Surface *surface);

void eext_circle_object_value_set(Evas_Object *obj, double value);
double eext_circle_object_value_get(const Evas_Object *obj);
void eext_circle_object_value_min_max_set(Evas_Object *obj, double min_value, double max_value);
void eext_circle_object_value_min_max_get(const Evas_Object *obj, double *min_value, double *max_value);
void eext_circle_object_angle_set(Evas_Object *obj, double angle);
double eext_circle_object_angle_get(const Evas_Object *obj);
void eext_circle_object_angle_offset_set(Evas_Object *obj, double angle_offset);
double eext_circle_object_angle_offset_get(const Evas_Object *obj);
/* Colour of the arc ("default" item); the item forms name "bg" or "default". */
void eext_circle_object_color_set(Evas_Object *obj, int r, int g, int b, int a);
void eext_circle_object_color_get(const Evas_Object *obj, int *r, int *g, int *b, int *a);
void eext_circle_object_item_color_set(Evas_Object *obj, const char *item, int r, int g, int b, int a);
void eext_circle_object_item_color_get(const Evas_Object *obj, const char *item, int *r, int *g, int *b, int *a);
void eext_circle_object_line_width_set(Evas_Object *obj, int line_width);
int eext_circle_object_line_width_get(const Evas_Object *obj);
void eext_circle_object_item_line_width_set(Evas_Object *obj, const char *item, int line_width);
int eext_circle_object_item_line_width_get(const Evas_Object *obj, const char *item);
void eext_circle_object_radius_set(Evas_Object *obj, double radius);
double eext_circle_object_radius_get(const Evas_Object *obj);
void eext_circle_object_disabled_set(Evas_Object *obj, Eina_Bool disabled);
Eina_Bool eext_circle_object_disabled_get(const Evas_Object *obj);

#ifdef __cplusplus
}
#endif

#endif
