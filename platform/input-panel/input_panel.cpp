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
 * While a panel is shown it is drawn, as the device's keyboard covers the
 * screen's lower part: a dark panel of letter keys above the program's
 * own objects (below the round mask), named "tnhost_input_panel", whose
 * area ecore_imf_context_input_panel_geometry_get reports. It is a picture
 * only: input passes through it, and keys are typed with the UI request
 * "key" (hostctl ui <app> key <name>).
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
#include <cmath>
#include <cstdlib>
#include <vector>

#define TAG "TNHOST"
#define PANEL_KEY "_tnhost_input_panel"
#define PANEL_NAME "tnhost_input_panel"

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
	std::vector<Evas_Object *> drawn; /* the panel's ground first, then keys and labels */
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

/* The panel's area in its window: the lower 38% of the screen, below a
 * search or password entry placed in the middle. */
bool _panel_area(const host_panel *p, int *x, int *y, int *w, int *h)
{
	Evas_Object *win = p->entry ? elm_object_top_widget_get(p->entry) : nullptr;
	int ww = 0, wh = 0;
	if (win)
		evas_object_geometry_get(win, nullptr, nullptr, &ww, &wh);
	if (ww <= 0 || wh <= 0)
		return false;
	*x = 0;
	*y = wh * 62 / 100;
	*w = ww;
	*h = wh - *y;
	return true;
}

Evas_Object *_panel_rect(Evas *e, int x, int y, int w, int h, int r, int g, int b)
{
	Evas_Object *o = evas_object_rectangle_add(e);
	evas_object_color_set(o, r, g, b, 255);
	evas_object_move(o, x, y);
	evas_object_resize(o, w, h);
	return o;
}

void _panel_undraw(host_panel *p)
{
	for (Evas_Object *o : p->drawn)
		evas_object_del(o);
	p->drawn.clear();
}

/* Rows of keys whose ends stay within the round glass: each row's keys
 * share the width the circle has at the row's edge farther from the
 * centre. */
void _panel_draw(host_panel *p)
{
	static const char *const rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM", " "};
	const int n_rows = sizeof(rows) / sizeof(rows[0]);
	int px, py, pw, ph;
	if (!p->drawn.empty() || !_panel_area(p, &px, &py, &pw, &ph))
		return;
	Evas *e = evas_object_evas_get(p->entry);
	Evas_Object *ground = _panel_rect(e, px, py, pw, ph, 36, 38, 44);
	evas_object_name_set(ground, PANEL_NAME);
	p->drawn.push_back(ground);
	double cx = px + pw / 2.0, cy = (py + ph) / 2.0, radius = std::min(pw, py + ph) / 2.0;
	int pad = ph / 40 + 1, row_h = (ph - pad) / n_rows - pad;
	int font = row_h * 55 / 100;
	for (int r = 0; r < n_rows; r++) {
		int top = py + pad + r * (row_h + pad);
		double dy = std::max(std::abs(top - cy), std::abs(top + row_h - cy));
		double half = dy < radius ? std::sqrt(radius * radius - dy * dy) : 0;
		int len = strlen(rows[r]);
		int avail = (int)(2 * half) - 2 * pad;
		/* The space bar takes a third of the widest row. */
		int pitch = len > 1 ? std::min(avail / len, row_h * 6 / 5) : std::min(avail, pw / 3);
		if (pitch <= pad)
			continue;
		int left = (int)cx - pitch * len / 2;
		for (int k = 0; k < len; k++) {
			Evas_Object *key =
				_panel_rect(e, left + k * pitch + pad / 2, top, pitch - pad, row_h, 72, 75, 84);
			p->drawn.push_back(key);
			if (rows[r][k] == ' ')
				continue;
			char label[2] = {rows[r][k], 0};
			Evas_Object *t = evas_object_text_add(e);
			evas_object_text_font_set(t, "Sans", font);
			evas_object_text_text_set(t, label);
			evas_object_color_set(t, 255, 255, 255, 255);
			int tw = 0, th = 0;
			evas_object_geometry_get(t, nullptr, nullptr, &tw, &th);
			evas_object_move(t, left + k * pitch + (pitch - tw) / 2, top + (row_h - th) / 2);
			p->drawn.push_back(t);
		}
	}
	for (Evas_Object *o : p->drawn) {
		/* Above the program's own objects and pop-ups, below the round
		 * mask. */
		evas_object_layer_set(o, EVAS_LAYER_MAX - 1);
		evas_object_pass_events_set(o, EINA_TRUE);
		evas_object_show(o);
	}
}

void _panel_post(host_panel *p, Ecore_IMF_Input_Panel_State state)
{
	if (state != ECORE_IMF_INPUT_PANEL_STATE_WILL_SHOW)
		p->state = state;
	if (state == ECORE_IMF_INPUT_PANEL_STATE_SHOW)
		_panel_draw(p);
	else if (state == ECORE_IMF_INPUT_PANEL_STATE_HIDE)
		_panel_undraw(p);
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
	_panel_undraw(p);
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
		p = new host_panel{entry, ECORE_IMF_INPUT_PANEL_STATE_HIDE, {}, nullptr, {}, {}};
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

extern "C" EAPI void ecore_imf_context_input_panel_geometry_get(Ecore_IMF_Context *ctx, int *x, int *y, int *w,
								int *h)
{
	host_panel *p = _panel_of(ctx);
	if (!p) {
		typedef void (*geometry_fn)(Ecore_IMF_Context *, int *, int *, int *, int *);
		static geometry_fn real =
			reinterpret_cast<geometry_fn>(dlsym(RTLD_NEXT, "ecore_imf_context_input_panel_geometry_get"));
		if (real)
			real(ctx, x, y, w, h);
		return;
	}
	int ax = 0, ay = 0, aw = 0, ah = 0;
	if (p->state == ECORE_IMF_INPUT_PANEL_STATE_SHOW && !_panel_area(p, &ax, &ay, &aw, &ah))
		ax = ay = aw = ah = 0;
	if (x)
		*x = ax;
	if (y)
		*y = ay;
	if (w)
		*w = aw;
	if (h)
		*h = ah;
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
