/* The UI side of the host layer: the program's windows on the watch's
 * 360x360 screen, pause and resume from the window, text domains, the
 * pop-up "show,finished" signal, and the control socket's UI verbs. */
#define EDJE_EDIT_IS_UNSTABLE_AND_I_KNOW_ABOUT_IT
#include "ui_host_internal.h"
#include "appcore_internal.h"
#include "tnhost_ui.h"

#include <app_common.h>
#include <bundle_internal.h>
#include <dlog.h>
#include <eext_internal.h>
#include <system_settings.h>
#include <tnhost.h>
#include <tnhost_input_panel.h>

#include <Ecore_Evas.h>
#include <Edje_Edit.h>
#include <Elementary.h>
#include <ctype.h>
#include <dlfcn.h>
#include <errno.h>
#include <glib.h>
#include <libintl.h>
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#define TAG "TNHOST"
#define UI_WIN_KEY "__tnhost_ui_window"
#define UI_POPUP_SHOWN_KEY "__tnhost_ui_popup_shown"
#define UI_VIEW_KEY "__tnhost_ui_view"
#define UI_ROUND_MASK_KEY "__tnhost_round_mask"
/* A screen is settled when no frame was drawn for this long. */
#define UI_QUIET_S 0.05
/* A wait for a settled screen is answered after this long at the latest:
 * idle with an error, an input verb with "settled": false. */
#define UI_SETTLE_LIMIT_S 10.0
#define UI_DRAG_STEP_S (1.0 / 60.0)

#ifndef TNHOST_LOCALE_DIR
#define TNHOST_LOCALE_DIR "/usr/share/tunelox/locale"
#endif

static const char *const ui_domains[] = {"w-tunelox", "sys_string", "media-deck-lite"};

typedef std::function<void(msgpack_packer *)> ui_fields_fn;

/* A request answered once the screen has settled: idle, or an input verb
 * after its input (its own answer fields kept for then). */
struct ui_settle_wait {
	tnhost_ctl_request *req;
	std::string verb;
	double since;
	bool input;
	int extra;
	ui_fields_fn fields;
	/* The first frame that changed pixels after the wait began. */
	double first_frame = 0;
};

/* A drag in progress on a window; cancelled when the window goes. */
struct ui_drag {
	tnhost_ctl_request *req;
	Evas_Object *win;
	int x1, y1, x2, y2;
	double start, duration;
	Ecore_Timer *timer;
	bool wait;
	bool feeding;
};

static bool ui_started;
static std::vector<Evas_Object *> ui_windows;
/* Deleted windows whose Ecore_Evas is freed later still name them: never
 * adopted again. */
static std::vector<Evas_Object *> ui_gone_windows;
static double ui_last_render;
/* The program's first frame that changed pixels (ecore time, monotonic). */
static double ui_first_render;
/* Where the last frame that changed pixels changed them, for the log of a
 * wait that did not settle. */
static Evas *ui_last_render_evas;
static std::vector<Eina_Rectangle> ui_last_update;
static std::list<ui_settle_wait> ui_settle_waits;
static Ecore_Idler *ui_settle_idler;
static Ecore_Timer *ui_settle_timer;
/* Answers the waits that reach the limit even when the loop is never idle
 * (a program that draws all the time on a loaded machine), where the
 * idle-time check alone would leave them unanswered. */
static Ecore_Timer *ui_settle_limit_timer;
static std::list<ui_drag *> ui_drags;
/* The animators' clock is ours: the loop asks for ticks exactly while an
 * animator runs, which is how a wait knows that one does. */
static Ecore_Timer *ui_tick_timer;
static bool ui_animating;
static Ecore_Job *ui_popup_job;
static std::map<std::string, std::vector<std::string>> ui_text_parts;

/* ---- reply helpers ----------------------------------------------------------- */

/* A key and a boolean value. */
static void _ui_pack_bool(msgpack_packer *pk, const char *key, bool value)
{
	msgpack_pack_str_with_body(pk, key, strlen(key));
	if (value)
		msgpack_pack_true(pk);
	else
		msgpack_pack_false(pk);
}

static void _ui_reply(tnhost_ctl_request *req, bool ok, const char *error, int extra, const ui_fields_fn &fields)
{
	std::string payload = _tnhost_msgpack_build([&](msgpack_packer *pk) {
		msgpack_pack_map(pk, 1 + (error ? 1 : 0) + extra);
		_ui_pack_bool(pk, "ok", ok);
		if (error) {
			msgpack_pack_str_with_body(pk, "error", 5);
			msgpack_pack_str_with_body(pk, error, strlen(error));
		}
		if (fields)
			fields(pk);
	});
	tnhost_ctl_reply(req, payload);
}

static void _ui_fail(tnhost_ctl_request *req, const char *verb, const char *error)
{
	dlog_print(DLOG_ERROR, TAG, "ui request \"%s\" refused: %s", verb, error);
	_ui_reply(req, false, error, 0, nullptr);
}

static void _ui_pack_double(msgpack_packer *pk, const char *key, double value)
{
	msgpack_pack_str_with_body(pk, key, strlen(key));
	msgpack_pack_double(pk, value);
}

static void _ui_pack_str(msgpack_packer *pk, const char *s)
{
	s = s ? s : "";
	msgpack_pack_str_with_body(pk, s, strlen(s));
}

/* ---- windows ------------------------------------------------------------------- */

static void _ui_drags_cancel(Evas_Object *win);

static bool _ui_window_known(Evas_Object *win)
{
	for (Evas_Object *w : ui_windows)
		if (w == win)
			return true;
	return false;
}

static void _ui_forget_window(void *, Evas *, Evas_Object *win, void *)
{
	for (auto it = ui_windows.begin(); it != ui_windows.end(); ++it) {
		if (*it == win) {
			ui_windows.erase(it);
			break;
		}
	}
	ui_gone_windows.push_back(win);
	_ui_drags_cancel(win);
}

static void _ui_win_iconified(void *, Evas_Object *, void *)
{
	_appcore_deliver_event("pause");
}

static void _ui_win_normal(void *, Evas_Object *, void *)
{
	_appcore_deliver_event("resume");
}

static void _ui_win_hidden(void *, Evas *, Evas_Object *, void *)
{
	_appcore_deliver_event("pause");
}

static void _ui_win_shown(void *, Evas *, Evas_Object *, void *)
{
	_appcore_deliver_event("resume");
}

/* The device's window manager pauses a program whose window goes to the
 * back and resumes it when it comes to the front; the buffer engine has no
 * window manager. These definitions come before Elementary's in a program's
 * symbol lookup (tnhost-ui is linked ahead of Elementary): each calls
 * Elementary's own and then, for a window of the program, delivers the
 * life-cycle event from the main loop as the platform would. */
static void _ui_lower_job(void *)
{
	_appcore_deliver_event("pause");
}

static void _ui_raise_job(void *)
{
	_appcore_deliver_event("resume");
}

extern "C" EAPI void elm_win_lower(Evas_Object *obj)
{
	typedef void (*win_fn)(Evas_Object *);
	static win_fn real = reinterpret_cast<win_fn>(dlsym(RTLD_NEXT, "elm_win_lower"));
	if (real)
		real(obj);
	if (obj && evas_object_data_get(obj, UI_WIN_KEY))
		ecore_job_add(_ui_lower_job, NULL);
}

extern "C" EAPI void elm_win_raise(Evas_Object *obj)
{
	typedef void (*win_fn)(Evas_Object *);
	static win_fn real = reinterpret_cast<win_fn>(dlsym(RTLD_NEXT, "elm_win_raise"));
	if (real)
		real(obj);
	if (obj && evas_object_data_get(obj, UI_WIN_KEY))
		ecore_job_add(_ui_raise_job, NULL);
}

/* Entered once for each frame that changed pixels: the mark the start-up
 * benchmarks count a program's instructions to (valgrind's dump before a
 * function), so it stays a call of its own. */
__attribute__((noinline)) static void _ui_frame_changed(void)
{
	__asm__ volatile("");
}

/* A frame counts when it changed pixels: a render that found nothing to
 * draw leaves the screen as it was. */
static void _ui_render_post(void *, Evas *e, void *info)
{
	const Evas_Event_Render_Post *post = static_cast<const Evas_Event_Render_Post *>(info);
	if (!post || post->updated_area)
		ui_last_render = ecore_time_get();
	if (post && post->updated_area) {
		_ui_frame_changed();
		if (ui_first_render == 0)
			ui_first_render = ui_last_render;
		for (ui_settle_wait &w : ui_settle_waits)
			if (w.first_frame == 0)
				w.first_frame = ui_last_render;
		ui_last_render_evas = e;
		ui_last_update.clear();
		Eina_List *l;
		void *r;
		EINA_LIST_FOREACH(post->updated_area, l, r)
		ui_last_update.push_back(*static_cast<Eina_Rectangle *>(r));
	}
	void _ui_popups_check_later(void);
	_ui_popups_check_later();
}

static void _ui_round_overlay(Evas_Object *win);
static void _ui_overlay_fit(void *, Evas *, Evas_Object *win, void *);

static void _ui_adopt_window(Evas_Object *win)
{
	for (Evas_Object *gone : ui_gone_windows)
		if (gone == win)
			return;
	if (evas_object_data_get(win, UI_WIN_KEY))
		return;
	evas_object_data_set(win, UI_WIN_KEY, (void *)1);
	ui_windows.push_back(win);
	Ecore_Evas *ee = ecore_evas_ecore_evas_get(evas_object_evas_get(win));
	/* The window object follows its Ecore_Evas; resizing the object alone
	 * is undone by the window's size hints. A widget instance keeps the
	 * size the harness gave it. */
	if (!evas_object_data_get(win, TNHOST_UI_KEEP_SIZE_KEY)) {
		ecore_evas_resize(ee, TNHOST_UI_SCREEN_W, TNHOST_UI_SCREEN_H);
		evas_object_resize(win, TNHOST_UI_SCREEN_W, TNHOST_UI_SCREEN_H);
	}
	evas_object_event_callback_add(win, EVAS_CALLBACK_DEL, _ui_forget_window, NULL);
	evas_object_smart_callback_add(win, "iconified", _ui_win_iconified, NULL);
	evas_object_smart_callback_add(win, "normal", _ui_win_normal, NULL);
	evas_object_event_callback_add(win, EVAS_CALLBACK_HIDE, _ui_win_hidden, NULL);
	evas_object_event_callback_add(win, EVAS_CALLBACK_SHOW, _ui_win_shown, NULL);
	evas_event_callback_add(evas_object_evas_get(win), EVAS_CALLBACK_RENDER_POST, _ui_render_post, NULL);
	_ui_round_overlay(win);
}

/* Picks up windows made since the last look (create, or later). */
static void _ui_scan_windows(void)
{
	Eina_List *ees = ecore_evas_ecore_evas_list_get();
	void *d;
	EINA_LIST_FREE(ees, d)
	{
		Evas_Object *win = static_cast<Evas_Object *>(ecore_evas_data_get(static_cast<Ecore_Evas *>(d), "elm_win"));
		if (win)
			_ui_adopt_window(win);
	}
}

static Evas_Object *_ui_main_window(void)
{
	_ui_scan_windows();
	return ui_windows.empty() ? NULL : ui_windows.front();
}

static void _ui_release_windows(void)
{
	for (Evas_Object *win : ui_windows) {
		evas_object_event_callback_del(win, EVAS_CALLBACK_DEL, _ui_forget_window);
		evas_object_smart_callback_del(win, "iconified", _ui_win_iconified);
		evas_object_smart_callback_del(win, "normal", _ui_win_normal);
		evas_object_event_callback_del(win, EVAS_CALLBACK_HIDE, _ui_win_hidden);
		evas_object_event_callback_del(win, EVAS_CALLBACK_SHOW, _ui_win_shown);
		evas_event_callback_del(evas_object_evas_get(win), EVAS_CALLBACK_RENDER_POST, _ui_render_post);
		evas_object_event_callback_del(win, EVAS_CALLBACK_RESIZE, _ui_overlay_fit);
		evas_object_data_del(win, UI_WIN_KEY);
	}
	ui_windows.clear();
	ui_gone_windows.clear();
}

/* ---- object tree --------------------------------------------------------------- */

static bool _ui_is(const Evas_Object *obj, const char *type)
{
	const char *t = evas_object_type_get(obj);
	return t && strcmp(t, type) == 0;
}

/* Smart objects have members; plain ones (rectangles, images, texts) not. */
static bool _ui_is_smart(const Evas_Object *obj)
{
	static const char *const plain[] = {"rectangle", "image", "text", "textblock", "line", "polygon", "vg"};
	const char *t = evas_object_type_get(obj);
	if (!t)
		return false;
	for (const char *p : plain)
		if (strcmp(t, p) == 0)
			return false;
	return true;
}

/* Top-level objects of a canvas, bottom to top, across layers. */
static std::vector<Evas_Object *> _ui_top_objects(Evas *e)
{
	std::vector<Evas_Object *> out;
	for (Evas_Object *o = evas_object_bottom_get(e); o; o = evas_object_above_get(o))
		out.push_back(o);
	return out;
}

static std::vector<Evas_Object *> _ui_members(const Evas_Object *obj)
{
	std::vector<Evas_Object *> out;
	if (!_ui_is_smart(obj))
		return out;
	Eina_List *l = evas_object_smart_members_get(obj);
	void *m;
	EINA_LIST_FREE(l, m)
	out.push_back(static_cast<Evas_Object *>(m));
	return out;
}

/* The text parts of an edje group, read once per group from its file. */
static const std::vector<std::string> &_ui_group_text_parts(Evas *e, const char *file, const char *group)
{
	std::string key = std::string(file ? file : "") + "\n" + (group ? group : "");
	auto found = ui_text_parts.find(key);
	if (found != ui_text_parts.end())
		return found->second;
	std::vector<std::string> &parts = ui_text_parts[key];
	if (!file || !group)
		return parts;
	Evas_Object *ed = edje_edit_object_add(e);
	if (ed && edje_object_file_set(ed, file, group)) {
		Eina_List *l = edje_edit_parts_list_get(ed);
		void *d;
		EINA_LIST_FREE(l, d)
		{
			const char *p = static_cast<const char *>(d);
			Edje_Part_Type t = edje_edit_part_type_get(ed, p);
			if (t == EDJE_PART_TYPE_TEXT || t == EDJE_PART_TYPE_TEXTBLOCK)
				parts.push_back(p);
			eina_stringshare_del(p);
		}
	}
	if (ed)
		evas_object_del(ed);
	return parts;
}

typedef std::vector<std::pair<std::string, std::string>> ui_texts;

static ui_texts _ui_edje_texts(Evas_Object *edje)
{
	ui_texts out;
	const char *file = NULL, *group = NULL;
	edje_object_file_get(edje, &file, &group);
	for (const std::string &part : _ui_group_text_parts(evas_object_evas_get(edje), file, group)) {
		const char *t = edje_object_part_text_get(edje, part.c_str());
		if (t && *t)
			out.emplace_back(part, t);
	}
	return out;
}

static Evas_Object *_ui_own_edje(Evas_Object *obj)
{
	if (!elm_object_widget_check(obj))
		return NULL;
	for (Evas_Object *m : _ui_members(obj))
		if (_ui_is(m, "edje"))
			return m;
	return NULL;
}

/* Genlist rows, realised or not, through the item class's text getter. */
static void _ui_pack_genlist_items(msgpack_packer *pk, Evas_Object *gl)
{
	std::vector<Elm_Object_Item *> items;
	for (Elm_Object_Item *it = elm_genlist_first_item_get(gl); it; it = elm_genlist_item_next_get(it))
		items.push_back(it);
	msgpack_pack_array(pk, items.size());
	for (Elm_Object_Item *it : items) {
		const Elm_Genlist_Item_Class *itc = elm_genlist_item_item_class_get(it);
		const char *style = itc && itc->item_style ? itc->item_style : "default";
		ui_texts texts;
		if (itc && itc->func.text_get) {
			std::string group = std::string("elm/genlist/item/") + style + "/" +
					    (elm_object_style_get(gl) ? elm_object_style_get(gl) : "default");
			const char *file = elm_theme_group_path_find(NULL, group.c_str());
			for (const std::string &part : _ui_group_text_parts(evas_object_evas_get(gl), file, group.c_str())) {
				char *t = itc->func.text_get(const_cast<void *>(elm_object_item_data_get(it)), gl, part.c_str());
				if (t && *t)
					texts.emplace_back(part, t);
				free(t);
			}
		}
		msgpack_pack_map(pk, 4);
		_ui_pack_str(pk, "texts");
		msgpack_pack_map(pk, texts.size());
		for (auto &t : texts) {
			_ui_pack_str(pk, t.first.c_str());
			_ui_pack_str(pk, t.second.c_str());
		}
		_ui_pack_bool(pk, "selected", elm_genlist_item_selected_get(it));
		_ui_pack_bool(pk, "disabled", elm_object_item_disabled_get(it));
		_ui_pack_str(pk, "style");
		_ui_pack_str(pk, style);
	}
}

static void _ui_pack_list_items(msgpack_packer *pk, Evas_Object *list)
{
	const Eina_List *items = elm_list_items_get(list);
	msgpack_pack_array(pk, eina_list_count(items));
	const Eina_List *l;
	void *d;
	EINA_LIST_FOREACH(items, l, d)
	{
		Elm_Object_Item *it = static_cast<Elm_Object_Item *>(d);
		const char *t = elm_object_item_text_get(it);
		msgpack_pack_map(pk, 4);
		_ui_pack_str(pk, "texts");
		msgpack_pack_map(pk, t && *t ? 1 : 0);
		if (t && *t) {
			_ui_pack_str(pk, "default");
			_ui_pack_str(pk, t);
		}
		_ui_pack_bool(pk, "selected", elm_list_item_selected_get(it));
		_ui_pack_bool(pk, "disabled", elm_object_item_disabled_get(it));
		_ui_pack_str(pk, "style");
		_ui_pack_str(pk, "default");
	}
}

static void _ui_pack_naviframe_items(msgpack_packer *pk, Evas_Object *nf)
{
	Eina_List *items = elm_naviframe_items_get(nf);
	msgpack_pack_array(pk, eina_list_count(items));
	void *d;
	EINA_LIST_FREE(items, d)
	{
		Elm_Object_Item *it = static_cast<Elm_Object_Item *>(d);
		const char *title = elm_object_item_part_text_get(it, NULL);
		const char *view = tnhost_ui_naviframe_item_view_get(it);
		if (!view) {
			Evas_Object *content = elm_object_item_part_content_get(it, NULL);
			view = content ? evas_object_name_get(content) : NULL;
		}
		msgpack_pack_map(pk, 2);
		_ui_pack_str(pk, "title");
		_ui_pack_str(pk, title);
		_ui_pack_str(pk, "view");
		if (view)
			_ui_pack_str(pk, view);
		else
			msgpack_pack_nil(pk);
	}
}

/* ---- where texts are drawn ----------------------------------------------------- */

/* Where a text is drawn and whether a person sees all of it: the box the
 * theme gives it, the box its glyphs take after alignment, the clip it is
 * drawn under, its size were it unbounded, and what the theme does with a
 * text too long for its box (an ellipsis or a slide). */
struct ui_text_box {
	std::string part, group;
	Evas_Coord box[4];
	Evas_Coord glyphs[4];
	Evas_Coord clip[4];
	Evas_Coord natural[2];
	std::vector<std::array<Evas_Coord, 4>> lines;
	bool shown, covered, cut, ellipsis, slide;
};

static void _ui_rect_intersect(Evas_Coord *r, Evas_Coord x, Evas_Coord y, Evas_Coord w, Evas_Coord h)
{
	Evas_Coord x2 = std::min(r[0] + r[2], x + w), y2 = std::min(r[1] + r[3], y + h);
	r[0] = std::max(r[0], x);
	r[1] = std::max(r[1], y);
	r[2] = std::max(0, x2 - r[0]);
	r[3] = std::max(0, y2 - r[1]);
}

/* The area an object is drawn in, through its whole clipper chain, and
 * whether it is drawn at all (itself, its smart parents and its clippers
 * shown, none of them transparent). */
static bool _ui_drawn_clip(Evas_Object *obj, Evas_Coord *clip)
{
	bool shown = true;
	clip[0] = clip[1] = -100000;
	clip[2] = clip[3] = 200000;
	for (Evas_Object *o = obj; o; o = evas_object_smart_parent_get(o))
		if (!evas_object_visible_get(o))
			shown = false;
	for (Evas_Object *c = evas_object_clip_get(obj); c; c = evas_object_clip_get(c)) {
		int r, g, b, a;
		Evas_Coord x, y, w, h;
		evas_object_color_get(c, &r, &g, &b, &a);
		if (!evas_object_visible_get(c) || a == 0)
			shown = false;
		evas_object_geometry_get(c, &x, &y, &w, &h);
		_ui_rect_intersect(clip, x, y, w, h);
	}
	return shown && clip[2] > 0 && clip[3] > 0;
}

/* Whether an image with alpha is opaque at (x, y), a point within it: its
 * pixel there, the image stretched over the object and its borders kept at
 * their size, as edje draws its images. */
static bool _ui_image_opaque_at(Evas_Object *img, Evas_Coord x, Evas_Coord y)
{
	Evas_Coord ox, oy, ow, oh;
	int iw = 0, ih = 0, l = 0, r = 0, t = 0, b = 0;
	evas_object_geometry_get(img, &ox, &oy, &ow, &oh);
	evas_object_image_size_get(img, &iw, &ih);
	if (iw <= 0 || ih <= 0 || ow <= 0 || oh <= 0 || evas_object_image_colorspace_get(img) != EVAS_COLORSPACE_ARGB8888)
		return false;
	evas_object_image_border_get(img, &l, &r, &t, &b);
	auto map = [](int p, int size, int isize, int lo, int hi) {
		if (p < lo)
			return p;
		if (p >= size - hi)
			return isize - (size - p);
		return lo + (p - lo) * std::max(1, isize - lo - hi) / std::max(1, size - lo - hi);
	};
	int ix = std::min(iw - 1, std::max(0, map(x - ox, ow, iw, l, r)));
	int iy = std::min(ih - 1, std::max(0, map(y - oy, oh, ih, t, b)));
	const uint32_t *px = static_cast<const uint32_t *>(evas_object_image_data_get(img, EINA_FALSE));
	if (!px)
		return false;
	int stride = evas_object_image_stride_get(img) / 4;
	bool opaque = (px[iy * (stride > 0 ? stride : iw) + ix] >> 24) == 0xff;
	evas_object_image_data_set(img, const_cast<uint32_t *>(px));
	return opaque;
}

/* Whether an opaque object that is drawn covers (x, y): OBJ or one of its
 * members, a rectangle or an image (one with alpha where its pixel there is
 * opaque), its colour and its clippers' fully opaque. */
static bool _ui_opaque_at(Evas_Object *obj, Evas_Coord x, Evas_Coord y)
{
	if (!evas_object_visible_get(obj) || evas_object_clipees_has(obj))
		return false;
	if (_ui_is_smart(obj)) {
		for (Evas_Object *m : _ui_members(obj))
			if (_ui_opaque_at(m, x, y))
				return true;
		return false;
	}
	if (!_ui_is(obj, "rectangle") && !_ui_is(obj, "image"))
		return false;
	for (Evas_Object *o = obj; o; o = evas_object_clip_get(o)) {
		int r, g, b, a;
		evas_object_color_get(o, &r, &g, &b, &a);
		if (a < 255)
			return false;
	}
	Evas_Coord clip[4], ox, oy, ow, oh;
	if (!_ui_drawn_clip(obj, clip))
		return false;
	evas_object_geometry_get(obj, &ox, &oy, &ow, &oh);
	_ui_rect_intersect(clip, ox, oy, ow, oh);
	if (!(x >= clip[0] && x < clip[0] + clip[2] && y >= clip[1] && y < clip[1] + clip[3]))
		return false;
	return !_ui_is(obj, "image") || !evas_object_image_alpha_get(obj) || _ui_image_opaque_at(obj, x, y);
}

/* Whether something stacked above OBJ (above it or above one of its smart
 * parents) hides (x, y) behind an opaque object. */
static bool _ui_covered_at(Evas_Object *obj, Evas_Coord x, Evas_Coord y)
{
	for (Evas_Object *o = obj; o; o = evas_object_smart_parent_get(o))
		for (Evas_Object *s = evas_object_above_get(o); s; s = evas_object_above_get(s))
			if (_ui_opaque_at(s, x, y))
				return true;
	return false;
}

/* Whether the area SEEN of OBJ lies under opaque objects drawn above it:
 * five points spread over it all are. */
static bool _ui_area_covered(Evas_Object *obj, const Evas_Coord *seen)
{
	static const double spots[5][2] = {{0.5, 0.5}, {0.2, 0.3}, {0.8, 0.3}, {0.2, 0.7}, {0.8, 0.7}};
	if (seen[2] <= 0 || seen[3] <= 0)
		return false;
	for (const auto &s : spots)
		if (!_ui_covered_at(obj, seen[0] + seen[2] * s[0], seen[1] + seen[3] * s[1]))
			return false;
	return true;
}

/* Whether a textblock's style or markup ellipsizes: "ellipsis=" with a
 * value of 0 to 1 (a negative one turns it off). */
static bool _ui_style_ellipsis(const char *s)
{
	for (const char *p = s ? strstr(s, "ellipsis=") : NULL; p; p = strstr(p + 1, "ellipsis=")) {
		if (p > s && (isalnum((unsigned char)p[-1]) || p[-1] == '_'))
			continue;
		if (g_ascii_strtod(p + strlen("ellipsis="), NULL) >= 0)
			return true;
	}
	return false;
}

/* The size a wrapping text would take at width W without its ellipsis:
 * laid out anew in a probe of the same styles with the ellipsis turned off,
 * so lines that the ellipsis drops past the box's height count. */
static void _ui_textblock_unellipsized(Evas_Object *tb, const char *styles, const char *markup, Evas_Coord w,
				       Evas_Coord *nw, Evas_Coord *nh)
{
	std::string plain = styles;
	for (size_t at = plain.find("ellipsis="); at != std::string::npos; at = plain.find("ellipsis=", at + 1)) {
		size_t end = plain.find_first_of(" '", at);
		plain.replace(at, (end == std::string::npos ? plain.size() : end) - at, "ellipsis=-1.0");
	}
	Evas_Object *probe = evas_object_textblock_add(evas_object_evas_get(tb));
	Evas_Textblock_Style *st = evas_textblock_style_new();
	evas_textblock_style_set(st, plain.c_str());
	evas_object_textblock_style_set(probe, st);
	evas_object_scale_set(probe, evas_object_scale_get(tb));
	evas_object_resize(probe, w, 100000);
	evas_object_textblock_text_markup_set(probe, markup ? markup : "");
	evas_object_textblock_size_formatted_get(probe, nw, nh);
	evas_object_del(probe);
	evas_textblock_style_free(st);
}

static void _ui_textblock_box(Evas_Object *tb, ui_text_box *out)
{
	Evas_Coord x, y, w, h;
	evas_object_geometry_get(tb, &x, &y, &w, &h);
	/* The glyphs: the union of the laid-out lines. */
	bool any = false;
	Evas_Coord gx1 = 0, gy1 = 0, gx2 = 0, gy2 = 0;
	Evas_Textblock_Cursor *cur = evas_object_textblock_cursor_new(tb);
	for (int line = 0; evas_textblock_cursor_line_set(cur, line); line++) {
		Evas_Coord lx, ly, lw, lh;
		if (evas_textblock_cursor_line_geometry_get(cur, &lx, &ly, &lw, &lh) < 0 || lw <= 0)
			continue;
		out->lines.push_back({x + lx, y + ly, lw, lh});
		gx1 = any ? std::min(gx1, lx) : lx;
		gy1 = any ? std::min(gy1, ly) : ly;
		gx2 = any ? std::max(gx2, lx + lw) : lx + lw;
		gy2 = any ? std::max(gy2, ly + lh) : ly + lh;
		any = true;
	}
	evas_textblock_cursor_free(cur);
	Evas_Coord g[4] = {x + gx1, y + gy1, gx2 - gx1, gy2 - gy1};
	memcpy(out->glyphs, g, sizeof(g));

	/* Its size unbounded: as laid out at the box's width when it wraps
	 * (a wrapping text's overflow past an ellipsis is not measured), on one
	 * line per paragraph when it does not. The text block's own sizes: a
	 * second text block sharing its styles could outlive them. */
	const Evas_Textblock_Style *style = evas_object_textblock_style_get(tb);
	const Evas_Textblock_Style *user = evas_object_textblock_style_user_peek(tb);
	const char *markup = evas_object_textblock_text_markup_get(tb);
	const char *base = style ? evas_textblock_style_get(style) : NULL;
	const char *own = user ? evas_textblock_style_get(user) : NULL;
	std::string styles = std::string(base ? base : "") + " " + (own ? own : "");
	bool wraps = styles.find("wrap=word") != std::string::npos || styles.find("wrap=char") != std::string::npos ||
		     styles.find("wrap=mixed") != std::string::npos;
	out->ellipsis = _ui_style_ellipsis(styles.c_str()) || _ui_style_ellipsis(markup);
	Evas_Coord nw = 0, nh = 0;
	if (wraps && out->ellipsis)
		_ui_textblock_unellipsized(tb, styles.c_str(), markup, w, &nw, &nh);
	else if (wraps)
		evas_object_textblock_size_formatted_get(tb, &nw, &nh);
	else
		evas_object_textblock_size_native_get(tb, &nw, &nh);
	out->natural[0] = nw;
	out->natural[1] = nh;
	out->cut = nw > w + 1 || nh > h + 1;
}

static void _ui_text_obj_box(Evas_Object *to, const char *full, ui_text_box *out)
{
	Evas_Coord x, y, w, h;
	evas_object_geometry_get(to, &x, &y, &w, &h);
	Evas_Coord g[4] = {x, y, w, h};
	memcpy(out->glyphs, g, sizeof(g));
	out->lines.push_back({x, y, w, h});
	out->ellipsis = evas_object_text_ellipsis_get(to) >= 0;
	/* Its size unbounded: the whole text in the same font and style. */
	Evas_Object *probe = evas_object_text_add(evas_object_evas_get(to));
	const char *font = NULL, *source = evas_object_text_font_source_get(to);
	Evas_Font_Size size = 0;
	evas_object_text_font_get(to, &font, &size);
	if (source)
		evas_object_text_font_source_set(probe, source);
	evas_object_text_font_set(probe, font, size);
	evas_object_text_style_set(probe, evas_object_text_style_get(to));
	evas_object_text_text_set(probe, full ? full : evas_object_text_text_get(to));
	evas_object_geometry_get(probe, NULL, NULL, &out->natural[0], &out->natural[1]);
	evas_object_del(probe);
	out->cut = out->natural[0] > out->box[2] + 1;
}

/* A text object's box: the edje part's when it is one (PART of EDJE), its
 * own otherwise. */
static bool _ui_text_box(Evas_Object *edje, const char *part, Evas_Object *to, bool slide, ui_text_box *out)
{
	if (!to || !(_ui_is(to, "text") || _ui_is(to, "textblock")))
		return false;
	out->part = part;
	const char *group = NULL;
	if (edje)
		edje_object_file_get(edje, NULL, &group);
	out->group = group ? group : "";
	Evas_Coord ox, oy, x, y, w, h;
	if (edje) {
		evas_object_geometry_get(edje, &ox, &oy, NULL, NULL);
		edje_object_part_geometry_get(edje, part, &x, &y, &w, &h);
		x += ox;
		y += oy;
	} else {
		evas_object_geometry_get(to, &x, &y, &w, &h);
	}
	Evas_Coord b[4] = {x, y, w, h};
	memcpy(out->box, b, sizeof(b));
	if (_ui_is(to, "textblock"))
		_ui_textblock_box(to, out);
	else
		_ui_text_obj_box(to, edje ? edje_object_part_text_get(edje, part) : NULL, out);
	out->slide = slide;
	out->shown = _ui_drawn_clip(to, out->clip);
	Evas_Coord seen[4] = {out->clip[0], out->clip[1], out->clip[2], out->clip[3]};
	_ui_rect_intersect(seen, out->glyphs[0], out->glyphs[1], out->glyphs[2], out->glyphs[3]);
	out->covered = out->shown && _ui_area_covered(to, seen);
	return true;
}

static std::vector<ui_text_box> _ui_edje_text_boxes(Evas_Object *edje, const ui_texts &texts, bool slide)
{
	std::vector<ui_text_box> out;
	for (auto &t : texts) {
		ui_text_box box;
		if (_ui_text_box(edje, t.first.c_str(), const_cast<Evas_Object *>(
							       edje_object_part_object_get(edje, t.first.c_str())),
				 slide, &box))
			out.push_back(box);
	}
	return out;
}

static void _ui_pack_rect(msgpack_packer *pk, const char *key, const Evas_Coord *r, int n)
{
	_ui_pack_str(pk, key);
	msgpack_pack_array(pk, n);
	for (int i = 0; i < n; i++)
		msgpack_pack_int(pk, r[i]);
}

static void _ui_pack_text_boxes(msgpack_packer *pk, const std::vector<ui_text_box> &boxes)
{
	_ui_pack_str(pk, "text_boxes");
	msgpack_pack_map(pk, boxes.size());
	for (const ui_text_box &b : boxes) {
		_ui_pack_str(pk, b.part.c_str());
		msgpack_pack_map(pk, 11);
		_ui_pack_str(pk, "lines");
		msgpack_pack_array(pk, b.lines.size());
		for (auto &l : b.lines) {
			msgpack_pack_array(pk, 4);
			for (Evas_Coord v : l)
				msgpack_pack_int(pk, v);
		}
		_ui_pack_bool(pk, "covered", b.covered);
		_ui_pack_str(pk, "group");
		_ui_pack_str(pk, b.group.c_str());
		_ui_pack_rect(pk, "box", b.box, 4);
		_ui_pack_rect(pk, "glyphs", b.glyphs, 4);
		_ui_pack_rect(pk, "clip", b.clip, 4);
		_ui_pack_rect(pk, "natural", b.natural, 2);
		_ui_pack_bool(pk, "shown", b.shown);
		_ui_pack_bool(pk, "cut", b.cut);
		_ui_pack_bool(pk, "ellipsis", b.ellipsis);
		_ui_pack_bool(pk, "slide", b.slide);
	}
}

/* What a person sees of an object: plain rectangles and images only when
 * named, texts inside an edje object as its text parts, clippers never. */
static bool _ui_shown_in_dump(Evas_Object *obj, bool parent_is_edje)
{
	if (evas_object_clipees_has(obj))
		return false;
	if (_ui_is(obj, "text") || _ui_is(obj, "textblock"))
		return !parent_is_edje;
	if (_ui_is(obj, "rectangle") || _ui_is(obj, "image"))
		return evas_object_name_get(obj) != NULL;
	return true;
}

/* MessagePack readers nest at most 32 maps and arrays; a node takes two
 * (itself and its children) and its own members up to three more. Nodes
 * this deep have their descendants flattened into their children, in
 * depth-first order, so every object is still under its ancestors. */
#define UI_DUMP_FLAT_DEPTH 11

static void _ui_pack_node(msgpack_packer *pk, Evas_Object *obj, const std::vector<Evas_Object *> &extra, int depth);

static void _ui_collect_children(Evas_Object *obj, std::vector<Evas_Object *> *out)
{
	bool edje = _ui_is(obj, "edje");
	for (Evas_Object *m : _ui_members(obj)) {
		if (_ui_shown_in_dump(m, edje))
			out->push_back(m);
		else if (_ui_is_smart(m))
			_ui_collect_children(m, out); /* a hidden wrapper's contents still count */
	}
}

/* The objects shown as a node's children. A widget's own edje object is
 * the widget: its contents are shown on the widget's node. */
static std::vector<Evas_Object *> _ui_node_children(Evas_Object *obj)
{
	Evas_Object *own = _ui_own_edje(obj);
	std::vector<Evas_Object *> children;
	if (own) {
		for (Evas_Object *m : _ui_members(obj)) {
			if (m == own)
				_ui_collect_children(own, &children);
			else if (_ui_shown_in_dump(m, false))
				children.push_back(m);
			else if (_ui_is_smart(m))
				_ui_collect_children(m, &children);
		}
	} else {
		_ui_collect_children(obj, &children);
	}
	return children;
}

static void _ui_flatten(Evas_Object *obj, std::vector<Evas_Object *> *out)
{
	out->push_back(obj);
	for (Evas_Object *c : _ui_node_children(obj))
		_ui_flatten(c, out);
}

static void _ui_pack_node(msgpack_packer *pk, Evas_Object *obj, const std::vector<Evas_Object *> &extra, int depth)
{
	bool widget = elm_object_widget_check(obj);
	Evas_Object *own = _ui_own_edje(obj);
	ui_texts texts;
	std::vector<Evas_Object *> children;
	if (_ui_is(obj, "edje"))
		texts = _ui_edje_texts(obj);
	if (own)
		texts = _ui_edje_texts(own);
	if (depth <= UI_DUMP_FLAT_DEPTH)
		children = _ui_node_children(obj);
	/* A panel has no text part: asking logs an error and a backtrace, on
	 * every dump of the main program, which slows the dumps a test polls. */
	if (widget && texts.empty() && !_ui_is(obj, "elm_panel")) {
		const char *t = elm_object_text_get(obj);
		if (t && *t)
			texts.emplace_back("default", t);
	}
	if (_ui_is(obj, "text") && evas_object_text_text_get(obj))
		texts.emplace_back("text", evas_object_text_text_get(obj));
	if (_ui_is(obj, "textblock") && evas_object_textblock_text_markup_get(obj))
		texts.emplace_back("text", evas_object_textblock_text_markup_get(obj));
	std::vector<ui_text_box> boxes;
	if (_ui_is(obj, "edje") || own)
		boxes = _ui_edje_text_boxes(own ? own : obj, texts,
					    _ui_is(obj, "elm_label") && elm_label_slide_mode_get(obj) != ELM_LABEL_SLIDE_MODE_NONE);
	ui_text_box plain;
	if (!texts.empty() && !own && _ui_text_box(NULL, "text", obj, false, &plain))
		boxes.push_back(plain);
	children.insert(children.end(), extra.begin(), extra.end());

	bool has_items = _ui_is(obj, "elm_genlist") || _ui_is(obj, "elm_list") || _ui_is(obj, "elm_naviframe");
	double pb_value = 0, pb_angle = 0;
	bool pb = _eext_progressbar_state(obj, &pb_value, &pb_angle);
	Evas_Coord x, y, w, h;
	evas_object_geometry_get(obj, &x, &y, &w, &h);
	Evas_Coord clip[4];
	bool drawn = _ui_drawn_clip(obj, clip);
	_ui_rect_intersect(clip, x, y, w, h);
	/* Pictures and buttons say whether what is drawn of them is hidden, as
	 * texts do; other nodes not, which keeps a polled dump cheap. */
	bool pictured = _ui_is(obj, "elm_image") || _ui_is(obj, "elm_icon") || _ui_is(obj, "image") ||
			_ui_is(obj, "elm_button");
	msgpack_pack_map(pk, 13 + (has_items ? 1 : 0) + (pb ? 2 : 0) + (pictured ? 1 : 0));
	_ui_pack_str(pk, "type");
	_ui_pack_str(pk, evas_object_type_get(obj));
	_ui_pack_str(pk, "name");
	if (evas_object_name_get(obj))
		_ui_pack_str(pk, evas_object_name_get(obj));
	else
		msgpack_pack_nil(pk);
	_ui_pack_str(pk, "x");
	msgpack_pack_int(pk, x);
	_ui_pack_str(pk, "y");
	msgpack_pack_int(pk, y);
	_ui_pack_str(pk, "w");
	msgpack_pack_int(pk, w);
	_ui_pack_str(pk, "h");
	msgpack_pack_int(pk, h);
	_ui_pack_bool(pk, "visible", evas_object_visible_get(obj));
	_ui_pack_bool(pk, "disabled", widget && elm_object_disabled_get(obj));
	_ui_pack_str(pk, "style");
	if (widget && elm_object_style_get(obj))
		_ui_pack_str(pk, elm_object_style_get(obj));
	else
		msgpack_pack_nil(pk);
	_ui_pack_str(pk, "texts");
	msgpack_pack_map(pk, texts.size());
	for (auto &t : texts) {
		_ui_pack_str(pk, t.first.c_str());
		_ui_pack_str(pk, t.second.c_str());
	}
	if (drawn && clip[2] > 0 && clip[3] > 0) {
		_ui_pack_rect(pk, "clip", clip, 4);
	} else {
		_ui_pack_str(pk, "clip");
		msgpack_pack_nil(pk);
	}
	_ui_pack_text_boxes(pk, boxes);
	if (pictured)
		_ui_pack_bool(pk, "covered", drawn && _ui_area_covered(obj, clip));
	if (has_items) {
		_ui_pack_str(pk, "items");
		if (_ui_is(obj, "elm_genlist"))
			_ui_pack_genlist_items(pk, obj);
		else if (_ui_is(obj, "elm_list"))
			_ui_pack_list_items(pk, obj);
		else
			_ui_pack_naviframe_items(pk, obj);
	}
	if (pb) {
		_ui_pack_str(pk, "value");
		msgpack_pack_double(pk, pb_value);
		_ui_pack_str(pk, "angle");
		msgpack_pack_double(pk, pb_angle);
	}
	_ui_pack_str(pk, "children");
	if (depth < UI_DUMP_FLAT_DEPTH) {
		msgpack_pack_array(pk, children.size());
		for (Evas_Object *c : children)
			_ui_pack_node(pk, c, {}, depth + 1);
		return;
	}
	std::vector<Evas_Object *> flat;
	if (depth == UI_DUMP_FLAT_DEPTH)
		for (Evas_Object *c : children)
			_ui_flatten(c, &flat);
	msgpack_pack_array(pk, flat.size());
	for (Evas_Object *c : flat)
		_ui_pack_node(pk, c, {}, depth + 1);
}

/* ---- pop-up "show,finished" ------------------------------------------------------ */

/* Upstream pop-ups do not say when they are on screen: say it once per
 * showing, after the first frame that has the pop-up. Pop-ups are followed
 * from their creation through their own show, hide and deletion, so a
 * frame costs nothing while none waits to be told. */
static std::vector<Evas_Object *> ui_popups_waiting;

/* the pop-ups being told "show,finished" right now */
static std::vector<Evas_Object *> ui_popups_signalling;

static void _ui_popup_forget(Evas_Object *obj)
{
	ui_popups_waiting.erase(std::remove(ui_popups_waiting.begin(), ui_popups_waiting.end(), obj),
				ui_popups_waiting.end());
}

static void _ui_popup_shown(void *, Evas *, Evas_Object *obj, void *)
{
	if (evas_object_data_get(obj, UI_POPUP_SHOWN_KEY))
		return;
	_ui_popup_forget(obj);
	ui_popups_waiting.push_back(obj);
}

static void _ui_popup_hidden(void *, Evas *, Evas_Object *obj, void *)
{
	evas_object_data_del(obj, UI_POPUP_SHOWN_KEY);
	_ui_popup_forget(obj);
}

static void _ui_popup_deleted(void *, Evas *, Evas_Object *obj, void *)
{
	_ui_popup_forget(obj);
	ui_popups_signalling.erase(std::remove(ui_popups_signalling.begin(), ui_popups_signalling.end(), obj),
				   ui_popups_signalling.end());
}

extern "C" EAPI Evas_Object *elm_popup_add(Evas_Object *parent)
{
	typedef Evas_Object *(*add_fn)(Evas_Object *);
	static add_fn real = reinterpret_cast<add_fn>(dlsym(RTLD_NEXT, "elm_popup_add"));
	Evas_Object *popup = real ? real(parent) : NULL;
	if (popup) {
		evas_object_event_callback_add(popup, EVAS_CALLBACK_SHOW, _ui_popup_shown, NULL);
		evas_object_event_callback_add(popup, EVAS_CALLBACK_HIDE, _ui_popup_hidden, NULL);
		evas_object_event_callback_add(popup, EVAS_CALLBACK_DEL, _ui_popup_deleted, NULL);
	}
	return popup;
}

static void _ui_popups_check(void *)
{
	ui_popup_job = NULL;
	std::vector<Evas_Object *> shown;
	shown.swap(ui_popups_waiting);
	for (Evas_Object *p : shown)
		evas_object_data_set(p, UI_POPUP_SHOWN_KEY, (void *)1);
	/* Each handler may delete or hide other pop-ups: signal those still
	 * shown and flagged (a deleted one has left ui_popups_signalling). */
	ui_popups_signalling = shown;
	for (Evas_Object *p : shown) {
		bool alive = std::find(ui_popups_signalling.begin(), ui_popups_signalling.end(), p) !=
			     ui_popups_signalling.end();
		if (alive && evas_object_data_get(p, UI_POPUP_SHOWN_KEY))
			evas_object_smart_callback_call(p, "show,finished", NULL);
	}
	ui_popups_signalling.clear();
}

void _ui_popups_check_later(void)
{
	if (!ui_popup_job && !ui_popups_waiting.empty())
		ui_popup_job = ecore_job_add(_ui_popups_check, NULL);
}

/* ---- settling ---------------------------------------------------------------------- */

static Eina_Bool _ui_tick(void *)
{
	ecore_animator_custom_tick();
	return ECORE_CALLBACK_RENEW;
}

static void _ui_tick_begin(void *)
{
	dlog_print(DLOG_DEBUG, TAG, "animators run");
	ui_animating = true;
	if (!ui_tick_timer)
		ui_tick_timer = ecore_timer_add(ecore_animator_frametime_get(), _ui_tick, NULL);
}

static void _ui_tick_end(void *)
{
	dlog_print(DLOG_DEBUG, TAG, "animators rest");
	ui_animating = false;
	if (ui_tick_timer)
		ecore_timer_del(ui_tick_timer);
	ui_tick_timer = NULL;
}

/* Elementary sets the animators' source while it starts (the window's
 * creation): taken after it, and again should anything set it back. */
static void _ui_take_animator_clock(void)
{
	if (ecore_animator_source_get() == ECORE_ANIMATOR_SOURCE_CUSTOM)
		return;
	ecore_animator_custom_source_tick_begin_callback_set(_ui_tick_begin, NULL);
	ecore_animator_custom_source_tick_end_callback_set(_ui_tick_end, NULL);
	ecore_animator_source_set(ECORE_ANIMATOR_SOURCE_CUSTOM);
}

/* Brings every canvas up to date: pending smart-object calculations (where
 * pop-ups, context pop-ups and lists place themselves), then a render when
 * anything changed, so a dump or screenshot shows what a person would see
 * now. True when a canvas had to be drawn. */
static bool _ui_bring_up_to_date(void)
{
	bool drew = false;
	std::vector<Evas_Object *> wins = ui_windows;
	for (Evas_Object *win : wins) {
		/* A callback of the calculation may delete a window. */
		if (!_ui_window_known(win))
			continue;
		Evas *e = evas_object_evas_get(win);
		evas_smart_objects_calculate(e);
		if (_ui_window_known(win) && evas_changed_get(e)) {
			ecore_evas_manual_render(ecore_evas_ecore_evas_get(e));
			drew = true;
		}
	}
	return drew;
}

/* A pop-up is in place once a frame has shown it and it was told so
 * ("show,finished"); until then its handlers may still move things. */
static bool _ui_popups_in_place(void)
{
	for (Evas_Object *p : ui_popups_waiting)
		if (evas_object_visible_get(p))
			return false;
	return true;
}

/* An object and its smart parents, innermost first: "image < edje <
 * elm_progressbar(name)". */
static std::string _ui_object_path(Evas_Object *obj)
{
	std::string out;
	for (int depth = 0; obj && depth < 8; obj = evas_object_smart_parent_get(obj), depth++) {
		const char *type = evas_object_type_get(obj);
		const char *name = evas_object_name_get(obj);
		if (!out.empty())
			out += " < ";
		out += type ? type : "?";
		if (name && *name)
			out += std::string("(") + name + ")";
	}
	return out;
}

/* Why the screen is not settled, for the log: running animators, a pop-up
 * not yet in place, and where the last changed frame drew with the objects
 * there, so that a screen that never rests names what moves. */
static std::string _ui_unsettled_why(void)
{
	std::string why;
	double since = ecore_time_get() - ui_last_render;
	bool drawing = ui_last_render > 0 && since < 1.0;
	if (ui_animating)
		why += drawing ? "animators run (edje transitions, widget or program animators)"
			       : "animators run but change no pixels (something hidden or covered animates)";
	if (!_ui_popups_in_place()) {
		if (!why.empty())
			why += "; ";
		why += "a pop-up has not had its \"show,finished\"";
	}
	if (drawing) {
		if (!why.empty())
			why += "; ";
		char line[96];
		snprintf(line, sizeof(line), "frames keep changing pixels, the last %.0f ms ago", since * 1000.0);
		why += line;
		bool known = false;
		for (Evas_Object *win : ui_windows)
			known = known || evas_object_evas_get(win) == ui_last_render_evas;
		/* Each changed area and, for a part of the screen, the innermost
		 * object at its centre. */
		for (size_t i = 0; i < ui_last_update.size() && i < 4; i++) {
			const Eina_Rectangle &a = ui_last_update[i];
			snprintf(line, sizeof(line), "%s %d,%d %dx%d", i ? ";" : " at", a.x, a.y, a.w, a.h);
			why += line;
			bool part = a.w < TNHOST_UI_SCREEN_W || a.h < TNHOST_UI_SCREEN_H;
			Eina_List *at = known && part ? evas_tree_objects_at_xy_get(ui_last_render_evas, NULL, a.x + a.w / 2,
									    a.y + a.h / 2)
					      : NULL;
			if (at)
				why += " over " + _ui_object_path(static_cast<Evas_Object *>(eina_list_data_get(at)));
			eina_list_free(at);
		}
	}
	return why.empty() ? "nothing left to do, but not for the quiet time" : why;
}

static void _ui_settle_answer(const ui_settle_wait &w, bool settled)
{
	if (!settled)
		dlog_print(DLOG_WARN, TAG, "ui request \"%s\": the screen did not settle: %s", w.verb.c_str(),
			   ui_started ? _ui_unsettled_why().c_str() : "the program ends");
	/* When frames came, on the monotonic clock: what the start-up and
	 * bezel benchmarks time against their own clock. */
	auto frames = [&](msgpack_packer *pk) {
		_ui_pack_double(pk, "first_frame_at", w.input ? w.first_frame : ui_first_render);
		_ui_pack_double(pk, "last_frame_at", ui_last_render);
	};
	if (!w.input) {
		if (settled)
			_ui_reply(w.req, true, NULL, 2, frames);
		else
			_ui_fail(w.req, "idle", "the screen did not settle");
		return;
	}
	_ui_reply(w.req, true, NULL, w.extra + 3, [&](msgpack_packer *pk) {
		if (w.fields)
			w.fields(pk);
		_ui_pack_bool(pk, "settled", settled);
		frames(pk);
	});
}

static Eina_Bool _ui_settle_check(void *);

static Eina_Bool _ui_settle_rearm(void *)
{
	ui_settle_timer = NULL;
	if (!ui_settle_idler && !ui_settle_waits.empty())
		ui_settle_idler = ecore_idler_add(_ui_settle_check, NULL);
	return ECORE_CALLBACK_CANCEL;
}

/* Runs when the loop has nothing to do: no event, job or timer due. The
 * screen has settled when nothing was left to calculate or draw, every
 * pop-up is in place and no frame came for the quiet time (no animator,
 * transition or sliding pop-up draws); an input's wait counts that time
 * from the input on. */
static Eina_Bool _ui_settle_check(void *)
{
	ui_settle_idler = NULL;
	_ui_take_animator_clock();
	bool drew = _ui_bring_up_to_date();
	bool still = !drew && !ui_animating && _ui_popups_in_place();
	double now = ecore_time_get();
	double next = UI_QUIET_S;
	for (auto it = ui_settle_waits.begin(); it != ui_settle_waits.end();) {
		double from = it->input && it->since > ui_last_render ? it->since : ui_last_render;
		double quiet = now - from;
		if (still && quiet >= UI_QUIET_S) {
			ui_settle_wait w = *it;
			it = ui_settle_waits.erase(it);
			_ui_settle_answer(w, true);
		} else if (now - it->since > UI_SETTLE_LIMIT_S) {
			ui_settle_wait w = *it;
			it = ui_settle_waits.erase(it);
			_ui_settle_answer(w, false);
		} else {
			if (still && UI_QUIET_S - quiet < next)
				next = UI_QUIET_S - quiet;
			++it;
		}
	}
	if (!ui_settle_waits.empty() && !ui_settle_timer)
		ui_settle_timer = ecore_timer_add(next + 0.001, _ui_settle_rearm, NULL);
	return ECORE_CALLBACK_CANCEL;
}

static void _ui_settle_limit_arm(void);

static Eina_Bool _ui_settle_limit(void *)
{
	ui_settle_limit_timer = NULL;
	double now = ecore_time_get();
	for (auto it = ui_settle_waits.begin(); it != ui_settle_waits.end();) {
		if (now - it->since >= UI_SETTLE_LIMIT_S) {
			ui_settle_wait w = *it;
			it = ui_settle_waits.erase(it);
			_ui_settle_answer(w, false);
		} else {
			++it;
		}
	}
	_ui_settle_limit_arm();
	return ECORE_CALLBACK_CANCEL;
}

/* The limit timer fires when the oldest wait reaches the limit. */
static void _ui_settle_limit_arm(void)
{
	if (ui_settle_limit_timer || ui_settle_waits.empty())
		return;
	double oldest = ui_settle_waits.front().since;
	for (const ui_settle_wait &w : ui_settle_waits)
		oldest = std::min(oldest, w.since);
	double in = oldest + UI_SETTLE_LIMIT_S - ecore_time_get();
	ui_settle_limit_timer = ecore_timer_add(in > 0 ? in + 0.001 : 0.001, _ui_settle_limit, NULL);
}

/* Answers req once the screen has settled. */
static void _ui_settle_wait(tnhost_ctl_request *req, const std::string &verb, bool input, int extra,
			    const ui_fields_fn &fields)
{
	tnhost_ctl_request_keep(req);
	ui_settle_waits.push_back({req, verb, ecore_time_get(), input, extra, fields});
	if (!ui_settle_idler && !ui_settle_timer)
		ui_settle_idler = ecore_idler_add(_ui_settle_check, NULL);
	_ui_settle_limit_arm();
}

/* An input verb's answer: after the screen has settled, or at once when the
 * request says "wait": false. */
static void _ui_input_answer(tnhost_ctl_request *req, const std::string &verb, bool wait, int extra,
			     const ui_fields_fn &fields)
{
	if (wait)
		_ui_settle_wait(req, verb, true, extra, fields);
	else
		_ui_reply(req, true, NULL, extra, fields);
}

/* ---- input ------------------------------------------------------------------------ */

static unsigned int _ui_now_ms(void)
{
	return (unsigned int)(ecore_time_get() * 1000.0);
}

/* Who gets an event, described before it is delivered (the receiver may
 * delete itself). */
struct ui_receiver {
	bool set;
	std::string type;
	std::string name;
	bool named;
};

static ui_receiver _ui_describe(Evas_Object *obj)
{
	ui_receiver r = {obj != NULL, "", "", false};
	if (obj) {
		r.type = evas_object_type_get(obj) ? evas_object_type_get(obj) : "";
		r.named = evas_object_name_get(obj) != NULL;
		r.name = r.named ? evas_object_name_get(obj) : "";
	}
	return r;
}

static void _ui_pack_receiver(msgpack_packer *pk, bool handled, const ui_receiver &r)
{
	_ui_pack_bool(pk, "handled", handled);
	_ui_pack_str(pk, "receiver");
	if (!r.set) {
		msgpack_pack_nil(pk);
		return;
	}
	msgpack_pack_map(pk, 2);
	_ui_pack_str(pk, "type");
	_ui_pack_str(pk, r.type.c_str());
	_ui_pack_str(pk, "name");
	if (r.named)
		_ui_pack_str(pk, r.name.c_str());
	else
		msgpack_pack_nil(pk);
}

static void _ui_feed_key(Evas *e, const char *name)
{
	unsigned int ts = _ui_now_ms();
	const char *string = strlen(name) == 1 ? name : NULL;
	if (!strcmp(name, "Return"))
		string = "\r";
	evas_event_feed_key_down(e, name, name, string, NULL, ts, NULL);
	evas_event_feed_key_up(e, name, name, string, NULL, ts + 1, NULL);
}

static void _ui_drag_free(ui_drag *d)
{
	if (d->timer)
		ecore_timer_del(d->timer);
	ui_drags.remove(d);
	delete d;
}

/* The window of a drag went away: its canvas goes with it, so the drag
 * ends there, refused. From inside one of the drag's own moves the step
 * finishes it once the move has returned. */
static void _ui_drags_cancel(Evas_Object *win)
{
	std::vector<ui_drag *> gone;
	for (ui_drag *d : ui_drags)
		if (d->win == win)
			gone.push_back(d);
	for (ui_drag *d : gone) {
		d->win = NULL;
		if (d->feeding)
			continue;
		_ui_fail(d->req, "drag", "the window went away during the drag");
		_ui_drag_free(d);
	}
}

enum ui_button { UI_MOVE_ONLY, UI_PRESS, UI_RELEASE };

/* Feeds one move of a drag, then the press or release; false when its
 * window went away meanwhile (the drag has then been answered and freed;
 * a step's timer ends by the step's own return). */
static bool _ui_drag_feed(ui_drag *d, int x, int y, ui_button button)
{
	Evas *e = evas_object_evas_get(d->win);
	d->feeding = true;
	evas_event_feed_mouse_move(e, x, y, _ui_now_ms(), NULL);
	if (d->win && button == UI_PRESS)
		evas_event_feed_mouse_down(e, 1, EVAS_BUTTON_NONE, _ui_now_ms(), NULL);
	else if (d->win && button == UI_RELEASE)
		evas_event_feed_mouse_up(e, 1, EVAS_BUTTON_NONE, _ui_now_ms(), NULL);
	d->feeding = false;
	if (d->win)
		return true;
	d->timer = NULL;
	_ui_fail(d->req, "drag", "the window went away during the drag");
	_ui_drag_free(d);
	return false;
}

static Eina_Bool _ui_drag_step(void *data)
{
	ui_drag *d = static_cast<ui_drag *>(data);
	double t = d->duration > 0 ? (ecore_time_get() - d->start) / d->duration : 1.0;
	if (t > 1.0)
		t = 1.0;
	int x = (int)lround(d->x1 + (d->x2 - d->x1) * t);
	int y = (int)lround(d->y1 + (d->y2 - d->y1) * t);
	if (!_ui_drag_feed(d, x, y, t >= 1.0 ? UI_RELEASE : UI_MOVE_ONLY))
		return ECORE_CALLBACK_CANCEL;
	if (t < 1.0)
		return ECORE_CALLBACK_RENEW;
	d->timer = NULL;
	_ui_input_answer(d->req, "drag", d->wait, 0, nullptr);
	_ui_drag_free(d);
	return ECORE_CALLBACK_CANCEL;
}

/* ---- screenshot ------------------------------------------------------------------ */

/* The watch's display is round: whatever lies outside the circle inscribed
 * in a w x h frame is never seen. True for the pixel at (x, y), whose
 * centre is tested. */
static bool _ui_outside_round(int x, int y, int w, int h)
{
	double r = (w < h ? w : h) / 2.0;
	double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
	return dx * dx + dy * dy > r * r;
}

/* Paints black (or clear, for the window's overlay) what lies outside
 * the circle of ARGB8888 pixels, inside clear when overlay. */
static void _ui_round_mask(uint32_t *px, int w, int h, bool overlay)
{
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) {
			bool out = _ui_outside_round(x, y, w, h);
			if (out)
				px[y * w + x] = 0xff000000;
			else if (overlay)
				px[y * w + x] = 0;
		}
}

static void _ui_overlay_fit(void *, Evas *, Evas_Object *win, void *)
{
	Evas_Object *mask = static_cast<Evas_Object *>(evas_object_data_get(win, UI_ROUND_MASK_KEY));
	int w = 0, h = 0;
	evas_object_geometry_get(win, NULL, NULL, &w, &h);
	if (!mask || w <= 0 || h <= 0)
		return;
	evas_object_image_size_set(mask, w, h);
	uint32_t *px = static_cast<uint32_t *>(evas_object_image_data_get(mask, EINA_TRUE));
	if (px) {
		_ui_round_mask(px, w, h, true);
		evas_object_image_data_set(mask, px);
		evas_object_image_data_update_add(mask, 0, 0, w, h);
	}
	evas_object_image_fill_set(mask, 0, 0, w, h);
	evas_object_move(mask, 0, 0);
	evas_object_resize(mask, w, h);
}

/* With a display the window shows what the device would: a black overlay
 * above everything, clear inside the circle, that takes no input. The
 * buffer engine's frames are masked when saved instead, so tests can ask
 * for the square frame. */
static void _ui_round_overlay(Evas_Object *win)
{
	Evas *e = evas_object_evas_get(win);
	const char *engine = ecore_evas_engine_name_get(ecore_evas_ecore_evas_get(e));
	if (!engine || strcmp(engine, "buffer") == 0 || evas_object_data_get(win, UI_ROUND_MASK_KEY))
		return;
	Evas_Object *mask = evas_object_image_filled_add(e);
	evas_object_name_set(mask, UI_ROUND_MASK_KEY);
	evas_object_image_colorspace_set(mask, EVAS_COLORSPACE_ARGB8888);
	evas_object_image_alpha_set(mask, EINA_TRUE);
	evas_object_layer_set(mask, EVAS_LAYER_MAX);
	evas_object_pass_events_set(mask, EINA_TRUE);
	evas_object_data_set(win, UI_ROUND_MASK_KEY, mask);
	evas_object_event_callback_add(win, EVAS_CALLBACK_RESIZE, _ui_overlay_fit, NULL);
	_ui_overlay_fit(NULL, e, win, NULL);
	evas_object_show(mask);
}

static int _ui_screenshot(Evas_Object *win, const std::string &path, bool square, std::string *why)
{
	Evas *e = evas_object_evas_get(win);
	Ecore_Evas *ee = ecore_evas_ecore_evas_get(e);
	const char *engine = ecore_evas_engine_name_get(ee);
	if (!engine || strcmp(engine, "buffer") != 0) {
		*why = "screenshots need the buffer engine (ELM_ENGINE=buffer)";
		return -ENOTSUP;
	}
	int w = 0, h = 0;
	ecore_evas_geometry_get(ee, NULL, NULL, &w, &h);
	const void *px = ecore_evas_buffer_pixels_get(ee);
	if (!px || w <= 0 || h <= 0) {
		*why = "no frame to save";
		return -EIO;
	}
	Evas_Object *img = evas_object_image_add(e);
	evas_object_image_colorspace_set(img, EVAS_COLORSPACE_ARGB8888);
	evas_object_image_alpha_set(img, EINA_FALSE);
	evas_object_image_size_set(img, w, h);
	evas_object_image_data_copy_set(img, const_cast<void *>(px));
	if (!square) {
		uint32_t *copy = static_cast<uint32_t *>(evas_object_image_data_get(img, EINA_TRUE));
		if (copy) {
			_ui_round_mask(copy, w, h, false);
			evas_object_image_data_set(img, copy);
		}
	}
	/* Written beside the target and renamed, so a reader never sees half
	 * a file. */
	gchar *dir = g_path_get_dirname(path.c_str());
	std::string tmp = std::string(dir) + "/.screenshot-" + std::to_string(getpid()) + ".png";
	g_free(dir);
	bool saved = evas_object_image_save(img, tmp.c_str(), NULL, NULL);
	evas_object_del(img);
	if (!saved || rename(tmp.c_str(), path.c_str()) < 0) {
		unlink(tmp.c_str());
		*why = std::string("cannot write ") + path;
		return -EIO;
	}
	return 0;
}

/* ---- requests ---------------------------------------------------------------------- */

static bool _ui_map_num(const msgpack_object *map, const char *key, double *out)
{
	const msgpack_object *v = _appcore_map_get(map, key);
	if (!v)
		return false;
	switch (v->type) {
	case MSGPACK_OBJECT_POSITIVE_INTEGER:
		*out = (double)v->via.u64;
		return true;
	case MSGPACK_OBJECT_NEGATIVE_INTEGER:
		*out = (double)v->via.i64;
		return true;
	case MSGPACK_OBJECT_FLOAT32:
	case MSGPACK_OBJECT_FLOAT64:
		*out = v->via.f64;
		return isfinite(v->via.f64);
	default:
		return false;
	}
}

static bool _ui_coord(const msgpack_object *map, const char *key, int *out)
{
	double v;
	if (!_ui_map_num(map, key, &v) || v < -100000 || v > 100000)
		return false;
	*out = (int)v;
	return true;
}

void _tnhost_ui_request(pid_t pid, const msgpack_object *map, tnhost_ctl_request *req)
{
	std::string verb;
	if (!_appcore_map_str(map, "ui", &verb)) {
		_ui_fail(req, "?", "\"ui\" must name a verb");
		return;
	}
	Evas_Object *win = ui_started ? _ui_main_window() : NULL;
	/* A widget program's instances each have a window of their own. */
	std::string instance;
	if (_appcore_map_get(map, "instance")) {
		if (!_appcore_map_str(map, "instance", &instance)) {
			_ui_fail(req, verb.c_str(), "\"instance\" must name a widget instance");
			return;
		}
		win = ui_started ? _tnhost_widget_window(instance.c_str()) : NULL;
		if (!win) {
			_ui_fail(req, verb.c_str(), ("no widget instance " + instance).c_str());
			return;
		}
		_ui_scan_windows();
	}
	if (!win) {
		_ui_fail(req, verb.c_str(), "no window");
		return;
	}
	Evas *e = evas_object_evas_get(win);
	dlog_print(DLOG_DEBUG, TAG, "ui request \"%s\" from pid %d", verb.c_str(), (int)pid);
	/* Input verbs answer once the screen has settled unless told not to. */
	bool wait = true;
	const msgpack_object *wait_flag = _appcore_map_get(map, "wait");
	if (wait_flag) {
		if (wait_flag->type != MSGPACK_OBJECT_BOOLEAN) {
			_ui_fail(req, verb.c_str(), "\"wait\" must be true or false");
			return;
		}
		wait = wait_flag->via.boolean;
	}
	if (verb == "dump" || verb == "screenshot") {
		_ui_bring_up_to_date();
		win = _ui_main_window();
		if (!win) {
			_ui_fail(req, verb.c_str(), "no window");
			return;
		}
		e = evas_object_evas_get(win);
	}
	if (verb == "dump") {
		/* The window's contents sit in top-level objects of their own (its
		 * edje with the resize objects, then pop-ups and the like above). */
		std::vector<Evas_Object *> others;
		for (Evas_Object *top : _ui_top_objects(e))
			if (top != win && top != evas_object_data_get(win, UI_ROUND_MASK_KEY))
				others.push_back(top);
		/* The language Elementary gave the program's texts
		 * (elm_language_set): what an edje object that sets none of its
		 * own takes. */
		Evas_Object *probe = edje_object_add(e);
		std::string language = probe && edje_object_language_get(probe) ? edje_object_language_get(probe) : "";
		evas_object_del(probe);
		_ui_reply(req, true, NULL, 2, [&](msgpack_packer *pk) {
			_ui_pack_str(pk, "tree");
			_ui_pack_node(pk, win, others, 0);
			_ui_pack_str(pk, "language");
			_ui_pack_str(pk, language.c_str());
		});
	} else if (verb == "screenshot") {
		std::string path, why;
		if (!_appcore_map_str(map, "path", &path) || path.empty() || path[0] != '/') {
			_ui_fail(req, "screenshot", "\"path\" must be an absolute file name");
			return;
		}
		bool square = false;
		const msgpack_object *flag = _appcore_map_get(map, "square");
		if (flag) {
			if (flag->type != MSGPACK_OBJECT_BOOLEAN) {
				_ui_fail(req, "screenshot", "\"square\" must be true or false");
				return;
			}
			square = flag->via.boolean;
		}
		if (_ui_screenshot(win, path, square, &why) < 0)
			_ui_fail(req, "screenshot", why.c_str());
		else
			_ui_reply(req, true, NULL, 0, nullptr);
	} else if (verb == "key") {
		std::string name;
		if (!_appcore_map_str(map, "name", &name) || name.empty() || name.size() > 64) {
			_ui_fail(req, "key", "\"name\" must name a key");
			return;
		}
		if (name == "back" || name == "more") {
			Eext_Callback_Type type = name == "back" ? EEXT_CALLBACK_BACK : EEXT_CALLBACK_MORE;
			ui_receiver r = _ui_describe(_eext_key_receiver(type));
			_eext_key_dispatch(type);
			_ui_input_answer(req, "key", wait, 2, [r](msgpack_packer *pk) { _ui_pack_receiver(pk, r.set, r); });
		} else {
			_ui_feed_key(e, name.c_str());
			_ui_input_answer(req, "key", wait, 0, nullptr);
		}
	} else if (verb == "rotary") {
		std::string dir;
		double ms = 0;
		_appcore_map_str(map, "dir", &dir);
		if (dir != "cw" && dir != "ccw") {
			_ui_fail(req, "rotary", "\"dir\" must be \"cw\" or \"ccw\"");
			return;
		}
		bool has_time = _appcore_map_get(map, "time_ms") != NULL;
		if (has_time && (!_ui_map_num(map, "time_ms", &ms) || ms < 0 || ms > 4294967295.0)) {
			_ui_fail(req, "rotary", "\"time_ms\" must be a time stamp in ms");
			return;
		}
		ui_receiver r = _ui_describe(eext_rotary_object_event_activated_get());
		bool handled = _eext_rotary_dispatch(dir == "cw" ? EEXT_ROTARY_DIRECTION_CLOCKWISE
								 : EEXT_ROTARY_DIRECTION_COUNTER_CLOCKWISE,
						     has_time ? (unsigned int)ms : _ui_now_ms(), NULL);
		_ui_input_answer(req, "rotary", wait, 2,
				 [handled, r](msgpack_packer *pk) { _ui_pack_receiver(pk, handled, r); });
	} else if (verb == "tap") {
		int x, y;
		if (!_ui_coord(map, "x", &x) || !_ui_coord(map, "y", &y)) {
			_ui_fail(req, "tap", "\"x\" and \"y\" must be numbers");
			return;
		}
		unsigned int ts = _ui_now_ms();
		evas_event_feed_mouse_move(e, x, y, ts, NULL);
		evas_event_feed_mouse_down(e, 1, EVAS_BUTTON_NONE, ts, NULL);
		evas_event_feed_mouse_up(e, 1, EVAS_BUTTON_NONE, ts + 1, NULL);
		_ui_input_answer(req, "tap", wait, 0, nullptr);
	} else if (verb == "drag") {
		int x1, y1, x2, y2;
		double ms;
		if (!_ui_coord(map, "x1", &x1) || !_ui_coord(map, "y1", &y1) || !_ui_coord(map, "x2", &x2) ||
		    !_ui_coord(map, "y2", &y2) || !_ui_map_num(map, "ms", &ms) || ms < 0 || ms > 10000) {
			_ui_fail(req, "drag", "\"x1\", \"y1\", \"x2\", \"y2\" and \"ms\" (0-10000) must be numbers");
			return;
		}
		tnhost_ctl_request_keep(req);
		ui_drag *d = new ui_drag{req, win, x1, y1, x2, y2, ecore_time_get(), ms / 1000.0, NULL, wait, false};
		ui_drags.push_back(d);
		if (!_ui_drag_feed(d, x1, y1, UI_PRESS))
			return;
		d->timer = ecore_timer_add(UI_DRAG_STEP_S, _ui_drag_step, d);
	} else if (verb == "input-panel") {
		std::string state;
		if (!_appcore_map_str(map, "state", &state) || (state != "show" && state != "hide")) {
			_ui_fail(req, "input-panel", "\"state\" must be \"show\" or \"hide\"");
			return;
		}
		int changed = tnhost_input_panel_set(state == "show");
		_ui_input_answer(req, "input-panel", wait, 1, [changed](msgpack_packer *pk) {
			_ui_pack_str(pk, "panels");
			msgpack_pack_int(pk, changed);
		});
	} else if (verb == "idle") {
		_ui_settle_wait(req, "idle", false, 0, nullptr);
	} else {
		_ui_fail(req, verb.c_str(), "unknown verb");
	}
}

/* ---- naviframe view tags -------------------------------------------------------------- */

static void _ui_view_tag_free(void *data, const Efl_Event *)
{
	free(data);
}

void tnhost_ui_naviframe_item_view_set(Elm_Object_Item *item, const char *view)
{
	if (!item)
		return;
	char *old = static_cast<char *>(efl_key_data_get(item, UI_VIEW_KEY));
	if (old) {
		efl_event_callback_del(item, EFL_EVENT_DEL, _ui_view_tag_free, old);
		free(old);
	}
	char *tag = view ? strdup(view) : NULL;
	efl_key_data_set(item, UI_VIEW_KEY, tag);
	if (tag)
		efl_event_callback_add(item, EFL_EVENT_DEL, _ui_view_tag_free, tag);
}

const char *tnhost_ui_naviframe_item_view_get(const Elm_Object_Item *item)
{
	return item ? static_cast<const char *>(efl_key_data_get(item, UI_VIEW_KEY)) : NULL;
}

/* ---- life cycle ------------------------------------------------------------------------- */

static std::string _ui_locale_dir(void)
{
	char *res = app_get_resource_path();
	std::string dir = std::string(res ? res : "") + "locale";
	free(res);
	struct stat st;
	if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
		return dir;
	const char *env = getenv("TN_LOCALE_DIR");
	if (env && *env)
		return env;
	return TNHOST_LOCALE_DIR;
}

void _tnhost_ui_init(void)
{
	/* The catalogues follow the device's language setting; a C locale
	 * would make gettext ignore it, so messages use C.UTF-8 then. */
	setlocale(LC_ALL, "");
	const char *msgs = setlocale(LC_MESSAGES, NULL);
	if (!msgs || !strcmp(msgs, "C") || !strcmp(msgs, "POSIX"))
		setlocale(LC_MESSAGES, "C.UTF-8");
	char *lang = NULL;
	if (!getenv("LANGUAGE") && system_settings_get_value_string(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, &lang) == 0 &&
	    lang) {
		std::string l = lang;
		l = l.substr(0, l.find('.'));
		setenv("LANGUAGE", (l + ":" + l.substr(0, l.find('_'))).c_str(), 1);
	}
	free(lang);
	std::string dir = _ui_locale_dir();
	for (const char *d : ui_domains) {
		bindtextdomain(d, dir.c_str());
		bind_textdomain_codeset(d, "UTF-8");
	}
	textdomain("w-tunelox");
}

void _tnhost_ui_start(void)
{
	ui_started = true;
	ui_last_render = 0;
	ui_first_render = 0;
	_ui_take_animator_clock();
	_ui_scan_windows();
	_eext_host_input_start();
}

void _tnhost_ui_stop(void)
{
	if (!ui_started)
		return;
	ui_started = false;
	/* An input was delivered even when it ended the program (a back key on
	 * the last screen): said so, as not settled. */
	for (ui_settle_wait &w : ui_settle_waits) {
		if (w.input)
			_ui_settle_answer(w, false);
		else
			_ui_fail(w.req, w.verb.c_str(), "the program ends");
	}
	ui_settle_waits.clear();
	while (!ui_drags.empty()) {
		_ui_fail(ui_drags.front()->req, "drag", "the program ends");
		_ui_drag_free(ui_drags.front());
	}
	if (ui_settle_idler)
		ecore_idler_del(ui_settle_idler);
	if (ui_settle_timer)
		ecore_timer_del(ui_settle_timer);
	if (ui_settle_limit_timer)
		ecore_timer_del(ui_settle_limit_timer);
	ui_settle_limit_timer = NULL;
	if (ui_popup_job)
		ecore_job_del(ui_popup_job);
	ui_popups_waiting.clear();
	ui_settle_idler = NULL;
	ui_settle_timer = NULL;
	ui_popup_job = NULL;
	ecore_animator_source_set(ECORE_ANIMATOR_SOURCE_TIMER);
	ecore_animator_custom_source_tick_begin_callback_set(NULL, NULL);
	ecore_animator_custom_source_tick_end_callback_set(NULL, NULL);
	if (ui_tick_timer)
		ecore_timer_del(ui_tick_timer);
	ui_tick_timer = NULL;
	ui_animating = false;
	ui_last_render_evas = NULL;
	_ui_release_windows();
	_eext_host_input_stop();
	_eext_reset();
	ui_text_parts.clear();
}

/* Loading this library makes a program's life cycle a user-interface one. */
__attribute__((constructor)) static void _tnhost_ui_register(void)
{
	static const tnhost_ui_hooks hooks = {_tnhost_ui_init, _tnhost_ui_start, _tnhost_ui_stop, _tnhost_ui_request};
	_tnhost_ui_hooks_set(&hooks);
}
