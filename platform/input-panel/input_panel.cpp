/* Input-panel events for entries without an input method: the host has no
 * on-screen keyboard, so an entry whose Elementary input context is absent
 * gets a panel of the layer's own from elm_entry_imf_context_get. The
 * panel shows (WILL_SHOW, then SHOW) when its entry takes the focus, and
 * hides (HIDE) when the wearer's "hide keyboard" is played by the UI
 * request "input-panel" (hostctl ui <app> input-panel hide); the focus
 * moving away leaves the keyboard as it is. Registered
 * input-panel callbacks get these events on the main loop, as Ecore IMF
 * delivers them.
 *
 * These definitions come before Ecore IMF's and Elementary's in a
 * program's symbol lookup (tnhost-ui is linked ahead of them); each hands
 * a real input context to the library's own function. */
#include "tnhost_input_panel.h"

#include <Ecore.h>
#include <Ecore_IMF.h>
#include <Elementary.h>
#include <dlfcn.h>
#include <dlog.h>

#include <string.h>

#include <algorithm>
#include <vector>

#define TAG "TNHOST"
#define PANEL_KEY "_tnhost_input_panel"

namespace {

typedef void (*panel_fn)(void *data, Ecore_IMF_Context *ctx, int value);

struct panel_cb {
	Ecore_IMF_Input_Panel_Event type;
	panel_fn func;
	const void *data;
};

struct host_panel {
	Evas_Object *entry;
	Ecore_IMF_Input_Panel_State state;
	std::vector<panel_cb> callbacks;
	Ecore_Job *job;
	std::vector<int> queued; /* states waiting for the job */
};

std::vector<host_panel *> panels;

host_panel *_panel_of(const void *ctx)
{
	for (host_panel *p : panels)
		if (p == ctx)
			return p;
	return nullptr;
}

void _panel_deliver(void *data)
{
	host_panel *p = static_cast<host_panel *>(data);
	p->job = nullptr;
	std::vector<int> states;
	states.swap(p->queued);
	for (int state : states) {
		/* A callback may delete the entry (and so the panel). */
		if (!_panel_of(p))
			return;
		std::vector<panel_cb> cbs = p->callbacks;
		for (const panel_cb &cb : cbs)
			if (cb.type == ECORE_IMF_INPUT_PANEL_STATE_EVENT && _panel_of(p))
				cb.func(const_cast<void *>(cb.data), reinterpret_cast<Ecore_IMF_Context *>(p), state);
	}
}

void _panel_post(host_panel *p, Ecore_IMF_Input_Panel_State state)
{
	if (state != ECORE_IMF_INPUT_PANEL_STATE_WILL_SHOW)
		p->state = state;
	dlog_print(DLOG_INFO, TAG, "input panel %s",
		   state == ECORE_IMF_INPUT_PANEL_STATE_SHOW ? "shown"
		   : state == ECORE_IMF_INPUT_PANEL_STATE_HIDE ? "hidden" : "about to show");
	p->queued.push_back(state);
	if (!p->job)
		p->job = ecore_job_add(_panel_deliver, p);
}

void _panel_show(host_panel *p)
{
	if (!p->entry || p->state == ECORE_IMF_INPUT_PANEL_STATE_SHOW || !elm_entry_input_panel_enabled_get(p->entry))
		return;
	_panel_post(p, ECORE_IMF_INPUT_PANEL_STATE_WILL_SHOW);
	_panel_post(p, ECORE_IMF_INPUT_PANEL_STATE_SHOW);
}

void _panel_focused(void *data, Evas_Object *, void *)
{
	_panel_show(static_cast<host_panel *>(data));
}

void _panel_free(void *data)
{
	host_panel *p = static_cast<host_panel *>(data);
	panels.erase(std::remove(panels.begin(), panels.end(), p), panels.end());
	delete p;
}

/* The entry's own deletion handlers may still name its context: the panel
 * stays known, inert, until the main loop's next turn. */
void _panel_entry_gone(void *data, Evas *, Evas_Object *obj, void *)
{
	host_panel *p = static_cast<host_panel *>(data);
	evas_object_data_del(obj, PANEL_KEY);
	p->entry = nullptr;
	p->callbacks.clear();
	p->queued.clear();
	if (p->job)
		ecore_job_del(p->job);
	p->job = ecore_job_add(_panel_free, p);
}

} // namespace

extern "C" EAPI void *elm_entry_imf_context_get(const Elm_Entry *obj)
{
	typedef void *(*get_fn)(const Elm_Entry *);
	static get_fn real = reinterpret_cast<get_fn>(dlsym(RTLD_NEXT, "elm_entry_imf_context_get"));
	void *ctx = real ? real(obj) : nullptr;
	if (ctx || !obj || !evas_object_type_get(obj) || strcmp(evas_object_type_get(obj), "elm_entry"))
		return ctx;
	Evas_Object *entry = const_cast<Evas_Object *>(obj);
	host_panel *p = static_cast<host_panel *>(evas_object_data_get(entry, PANEL_KEY));
	if (!p) {
		p = new host_panel{entry, ECORE_IMF_INPUT_PANEL_STATE_HIDE, {}, nullptr, {}};
		panels.push_back(p);
		evas_object_data_set(entry, PANEL_KEY, p);
		evas_object_event_callback_add(entry, EVAS_CALLBACK_DEL, _panel_entry_gone, p);
		evas_object_smart_callback_add(entry, "focused", _panel_focused, p);
		if (elm_object_focus_get(entry))
			_panel_show(p);
	}
	return p;
}

extern "C" EAPI void ecore_imf_context_input_panel_event_callback_add(Ecore_IMF_Context *ctx,
								       Ecore_IMF_Input_Panel_Event type,
								       panel_fn func, const void *data)
{
	host_panel *p = _panel_of(ctx);
	if (!p) {
		typedef void (*add_fn)(Ecore_IMF_Context *, Ecore_IMF_Input_Panel_Event, panel_fn, const void *);
		static add_fn real = reinterpret_cast<add_fn>(
			dlsym(RTLD_NEXT, "ecore_imf_context_input_panel_event_callback_add"));
		if (real)
			real(ctx, type, func, data);
		return;
	}
	if (func && p->entry)
		p->callbacks.push_back({type, func, data});
}

extern "C" EAPI void ecore_imf_context_input_panel_event_callback_del(Ecore_IMF_Context *ctx,
								       Ecore_IMF_Input_Panel_Event type,
								       panel_fn func)
{
	host_panel *p = _panel_of(ctx);
	if (!p) {
		typedef void (*del_fn)(Ecore_IMF_Context *, Ecore_IMF_Input_Panel_Event, panel_fn);
		static del_fn real = reinterpret_cast<del_fn>(
			dlsym(RTLD_NEXT, "ecore_imf_context_input_panel_event_callback_del"));
		if (real)
			real(ctx, type, func);
		return;
	}
	for (size_t i = 0; i < p->callbacks.size(); i++)
		if (p->callbacks[i].type == type && p->callbacks[i].func == func) {
			p->callbacks.erase(p->callbacks.begin() + i);
			return;
		}
}

extern "C" EAPI Ecore_IMF_Input_Panel_State ecore_imf_context_input_panel_state_get(Ecore_IMF_Context *ctx)
{
	host_panel *p = _panel_of(ctx);
	if (!p) {
		typedef Ecore_IMF_Input_Panel_State (*state_fn)(Ecore_IMF_Context *);
		static state_fn real =
			reinterpret_cast<state_fn>(dlsym(RTLD_NEXT, "ecore_imf_context_input_panel_state_get"));
		return real ? real(ctx) : ECORE_IMF_INPUT_PANEL_STATE_HIDE;
	}
	return p->state;
}

int tnhost_input_panel_set(bool show)
{
	int n = 0;
	for (host_panel *p : std::vector<host_panel *>(panels)) {
		if (!p->entry)
			continue;
		if (show && elm_object_focus_get(p->entry) && p->state != ECORE_IMF_INPUT_PANEL_STATE_SHOW) {
			_panel_show(p);
			n++;
		} else if (!show && p->state == ECORE_IMF_INPUT_PANEL_STATE_SHOW) {
			_panel_post(p, ECORE_IMF_INPUT_PANEL_STATE_HIDE);
			n++;
		}
	}
	return n;
}
