/* The efl-extension calls of the controllers. Until the host layer carries
 * its efl-extension stand-in, the keys are not wired (no-op fallbacks). */
#ifndef WEEXT_H
#define WEEXT_H

#if __has_include(<efl_extension.h>)
#include <efl_extension.h>
#else
#include <Elementary.h>

typedef enum { EEXT_CALLBACK_BACK, EEXT_CALLBACK_MORE } Eext_Callback_Type;
typedef void (*Eext_Event_Cb)(void *data, Evas_Object *obj, void *event_info);

static inline void eext_object_event_callback_add(Evas_Object *, Eext_Callback_Type, Eext_Event_Cb, void *) {}
static inline void eext_ctxpopup_back_cb(void *, Evas_Object *obj, void *)
{
	elm_ctxpopup_dismiss(obj);
}
static inline void eext_naviframe_back_cb(void *, Evas_Object *obj, void *)
{
	elm_naviframe_item_pop(obj);
}
#endif

#endif
