/* Back and more keys and rotary events. */
#include "eext_internal.h"

#include <dlog.h>

#include <Ecore.h>
#include <Ecore_Input.h>
#include <string.h>

#include <algorithm>
#include <vector>

#define TAG "TNHOST"
#define EEXT_TRACK_KEY "__tnhost_eext_tracked"

struct eext_key_reg {
	Evas_Object *obj;
	Eext_Callback_Type type;
	Eext_Event_Cb cb;
	void *data;
	bool removed;
};

struct eext_rotary_reg {
	Evas_Object *obj;
	int priority;
	Eext_Rotary_Event_Cb cb;
	void *data;
	bool removed;
};

struct eext_handler_reg {
	Eext_Rotary_Handler_Cb cb;
	void *data;
	bool removed;
};

/* In registration order; entries removed during a dispatch are marked and
 * swept once no dispatch runs. */
static std::vector<eext_key_reg *> eext_keys;
static std::vector<eext_rotary_reg *> eext_rotaries;
static std::vector<eext_handler_reg *> eext_handlers;
static int eext_dispatching;
static Evas_Object *eext_activated;
static Evas_Object *eext_rotary_target; /* during a rotary dispatch */
static bool eext_rotary_target_gone;
static Ecore_Event_Handler *eext_key_handler;
static Ecore_Event_Handler *eext_wheel_handler;

template <typename T>
static void _eext_sweep(std::vector<T *> &v)
{
	if (eext_dispatching)
		return;
	v.erase(std::remove_if(v.begin(), v.end(),
			       [](T *r) {
				       if (!r->removed)
					       return false;
				       delete r;
				       return true;
			       }),
		v.end());
}

static void _eext_sweep_all(void)
{
	_eext_sweep(eext_keys);
	_eext_sweep(eext_rotaries);
	_eext_sweep(eext_handlers);
}

static void _eext_obj_del(void *, Evas *, Evas_Object *obj, void *)
{
	for (eext_key_reg *r : eext_keys)
		if (r->obj == obj)
			r->removed = true;
	for (eext_rotary_reg *r : eext_rotaries)
		if (r->obj == obj)
			r->removed = true;
	if (eext_activated == obj)
		eext_activated = NULL;
	if (eext_rotary_target == obj)
		eext_rotary_target_gone = true;
	_eext_sweep_all();
}

/* Registrations die with their object. */
static void _eext_track(Evas_Object *obj)
{
	if (evas_object_data_get(obj, EEXT_TRACK_KEY))
		return;
	evas_object_data_set(obj, EEXT_TRACK_KEY, (void *)1);
	evas_object_event_callback_add(obj, EVAS_CALLBACK_DEL, _eext_obj_del, NULL);
}

/* ---- back and more -------------------------------------------------------- */

void eext_object_event_callback_add(Evas_Object *obj, Eext_Callback_Type type, Eext_Event_Cb func, void *data)
{
	if (!obj || !func || type < EEXT_CALLBACK_BACK || type >= EEXT_CALLBACK_LAST) {
		dlog_print(DLOG_ERROR, TAG, "eext_object_event_callback_add: invalid parameter");
		return;
	}
	_eext_track(obj);
	eext_keys.push_back(new eext_key_reg{obj, type, func, data, false});
}

void *eext_object_event_callback_del(Evas_Object *obj, Eext_Callback_Type type, Eext_Event_Cb func)
{
	for (eext_key_reg *r : eext_keys) {
		if (!r->removed && r->obj == obj && r->type == type && r->cb == func) {
			r->removed = true;
			void *data = r->data;
			_eext_sweep_all();
			return data;
		}
	}
	return NULL;
}

/* Shown on screen: the object, its clippers and its smart parents below
 * the top level visible. A top-level holder may itself be hidden while its
 * members are drawn (the window's frame on X11), and so may its clipper. */
static bool _eext_visible(Evas_Object *obj)
{
	if (!evas_object_visible_get(obj))
		return false;
	for (Evas_Object *c = evas_object_clip_get(obj); c; c = evas_object_clip_get(c)) {
		if (evas_object_visible_get(c))
			continue;
		Evas_Object *holder = evas_object_smart_parent_get(c);
		if (holder && !evas_object_smart_parent_get(holder))
			continue;
		return false;
	}
	for (Evas_Object *o = evas_object_smart_parent_get(obj); o && evas_object_smart_parent_get(o);
	     o = evas_object_smart_parent_get(o))
		if (!evas_object_visible_get(o))
			return false;
	return true;
}

Evas_Object *_eext_key_receiver(Eext_Callback_Type type)
{
	for (auto it = eext_keys.rbegin(); it != eext_keys.rend(); ++it)
		if (!(*it)->removed && (*it)->type == type && _eext_visible((*it)->obj))
			return (*it)->obj;
	return NULL;
}

Evas_Object *_eext_key_dispatch(Eext_Callback_Type type)
{
	Evas_Object *receiver = _eext_key_receiver(type);
	if (!receiver)
		return NULL;
	eext_dispatching++;
	/* The list may grow while callbacks run: walk by index, up to the end
	 * it had when the key came. */
	size_t n = eext_keys.size();
	for (size_t i = 0; i < n; i++) {
		eext_key_reg *r = eext_keys[i];
		if (!r->removed && r->obj == receiver && r->type == type)
			r->cb(r->data, receiver, NULL);
	}
	eext_dispatching--;
	_eext_sweep_all();
	return receiver;
}

void eext_popup_back_cb(void *, Evas_Object *obj, void *)
{
	if (obj)
		elm_popup_dismiss(obj);
}

void eext_ctxpopup_back_cb(void *, Evas_Object *obj, void *)
{
	if (obj)
		elm_ctxpopup_dismiss(obj);
}

void eext_naviframe_back_cb(void *, Evas_Object *obj, void *)
{
	if (obj)
		elm_naviframe_item_pop(obj);
}

void eext_naviframe_more_cb(void *, Evas_Object *obj, void *)
{
	Elm_Object_Item *top = obj ? elm_naviframe_top_item_get(obj) : NULL;
	if (!top)
		return;
	Evas_Object *btn = elm_object_item_part_content_get(top, "toolbar_more_btn");
	if (btn)
		evas_object_smart_callback_call(btn, "clicked", NULL);
}

/* ---- rotary --------------------------------------------------------------- */

Eina_Bool eext_rotary_object_event_callback_priority_add(Evas_Object *obj, Eext_Callback_Priority priority,
							 Eext_Rotary_Event_Cb func, void *data)
{
	if (!obj || !func)
		return EINA_FALSE;
	_eext_track(obj);
	eext_rotaries.push_back(new eext_rotary_reg{obj, priority, func, data, false});
	return EINA_TRUE;
}

Eina_Bool eext_rotary_object_event_callback_add(Evas_Object *obj, Eext_Rotary_Event_Cb func, void *data)
{
	return eext_rotary_object_event_callback_priority_add(obj, EEXT_CALLBACK_PRIORITY_DEFAULT, func, data);
}

void *eext_rotary_object_event_callback_del(Evas_Object *obj, Eext_Rotary_Event_Cb func)
{
	for (eext_rotary_reg *r : eext_rotaries) {
		if (!r->removed && r->obj == obj && r->cb == func) {
			r->removed = true;
			void *data = r->data;
			_eext_sweep_all();
			return data;
		}
	}
	return NULL;
}

void eext_rotary_object_event_activated_set(Evas_Object *obj, Eina_Bool activated)
{
	if (!obj)
		return;
	if (activated) {
		_eext_track(obj);
		eext_activated = obj;
	} else if (eext_activated == obj) {
		eext_activated = NULL;
	}
}

Evas_Object *eext_rotary_object_event_activated_get(void)
{
	return eext_activated;
}

Eina_Bool eext_rotary_event_handler_add(Eext_Rotary_Handler_Cb func, void *data)
{
	if (!func)
		return EINA_FALSE;
	eext_handlers.push_back(new eext_handler_reg{func, data, false});
	return EINA_TRUE;
}

void *eext_rotary_event_handler_del(Eext_Rotary_Handler_Cb func)
{
	for (eext_handler_reg *r : eext_handlers) {
		if (!r->removed && r->cb == func) {
			r->removed = true;
			void *data = r->data;
			_eext_sweep_all();
			return data;
		}
	}
	return NULL;
}

bool _eext_rotary_dispatch(Eext_Rotary_Event_Direction dir, unsigned int time_stamp, Evas_Object **receiver)
{
	Eext_Rotary_Event_Info info = {dir, time_stamp};
	Evas_Object *target = eext_activated;
	if (receiver)
		*receiver = target;
	bool handled = false;
	eext_dispatching++;
	size_t n = eext_handlers.size();
	for (size_t i = 0; i < n && !handled; i++)
		if (!eext_handlers[i]->removed)
			handled = eext_handlers[i]->cb(eext_handlers[i]->data, &info);
	Evas_Object *outer_target = eext_rotary_target;
	bool outer_gone = eext_rotary_target_gone;
	eext_rotary_target = target;
	eext_rotary_target_gone = false;
	if (!handled && target) {
		/* Lower priority first; equal priorities in the order added. */
		std::vector<eext_rotary_reg *> order;
		for (eext_rotary_reg *r : eext_rotaries)
			if (!r->removed && r->obj == target)
				order.push_back(r);
		std::stable_sort(order.begin(), order.end(),
				 [](const eext_rotary_reg *a, const eext_rotary_reg *b) { return a->priority < b->priority; });
		for (eext_rotary_reg *r : order) {
			if (r->removed)
				continue;
			handled = r->cb(r->data, target, &info);
			if (handled)
				break;
			if (eext_rotary_target_gone)
				break;
		}
	}
	eext_rotary_target = outer_target;
	eext_rotary_target_gone = outer_gone;
	eext_dispatching--;
	_eext_sweep_all();
	return handled;
}

/* ---- the host's own keys and wheel ----------------------------------------- */

static Eina_Bool _eext_on_key(void *, int, void *event)
{
	const Ecore_Event_Key *ev = static_cast<const Ecore_Event_Key *>(event);
	const char *k = ev->keyname ? ev->keyname : "";
	if (!strcmp(k, "Escape") || !strcmp(k, "XF86Back"))
		_eext_key_dispatch(EEXT_CALLBACK_BACK);
	else if (!strcmp(k, "Menu") || !strcmp(k, "XF86Menu"))
		_eext_key_dispatch(EEXT_CALLBACK_MORE);
	else if (!strcmp(k, "Next"))
		_eext_rotary_dispatch(EEXT_ROTARY_DIRECTION_CLOCKWISE, ev->timestamp, NULL);
	else if (!strcmp(k, "Prior"))
		_eext_rotary_dispatch(EEXT_ROTARY_DIRECTION_COUNTER_CLOCKWISE, ev->timestamp, NULL);
	return ECORE_CALLBACK_PASS_ON;
}

static Eina_Bool _eext_on_wheel(void *, int, void *event)
{
	const Ecore_Event_Mouse_Wheel *ev = static_cast<const Ecore_Event_Mouse_Wheel *>(event);
	if (ev->z != 0)
		_eext_rotary_dispatch(ev->z > 0 ? EEXT_ROTARY_DIRECTION_CLOCKWISE : EEXT_ROTARY_DIRECTION_COUNTER_CLOCKWISE,
				      ev->timestamp, NULL);
	return ECORE_CALLBACK_PASS_ON;
}

void _eext_host_input_start(void)
{
	if (!eext_key_handler)
		eext_key_handler = ecore_event_handler_add(ECORE_EVENT_KEY_DOWN, _eext_on_key, NULL);
	if (!eext_wheel_handler)
		eext_wheel_handler = ecore_event_handler_add(ECORE_EVENT_MOUSE_WHEEL, _eext_on_wheel, NULL);
}

void _eext_host_input_stop(void)
{
	if (eext_key_handler)
		ecore_event_handler_del(eext_key_handler);
	if (eext_wheel_handler)
		ecore_event_handler_del(eext_wheel_handler);
	eext_key_handler = NULL;
	eext_wheel_handler = NULL;
}

void _eext_reset(void)
{
	for (eext_key_reg *r : eext_keys)
		r->removed = true;
	for (eext_rotary_reg *r : eext_rotaries)
		r->removed = true;
	for (eext_handler_reg *r : eext_handlers)
		r->removed = true;
	eext_activated = NULL;
	_eext_sweep_all();
}
