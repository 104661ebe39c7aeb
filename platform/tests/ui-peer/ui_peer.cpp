/* A user-interface program the host-layer tests run as a real process and
 * drive through its control socket. Its screen: a layout of our own theme
 * (blue face, orange banner titled with the translation of
 * "IDS_TN_SETTING"), a naviframe whose item "list-view" holds a circle
 * genlist of 20 rows, and on request a pop-up, a context pop-up or the
 * progress ring. Everything it sees is logged as "ui-peer ...":
 * - life cycle: create, app_control first=<0|1> action=<action> frames=<n>
 *   (the frames its window had drawn by then), resume, pause, terminate;
 * - keys: "back naviframe", "more naviframe", "back popup", "back ctxpopup",
 *   "more ctxpopup"; "popup show,finished";
 * - rotary on the genlist: "rotary a <dir>" (priority -5) then "rotary b
 *   <dir>" (priority 10), neither handling it, so the list scrolls
 *   ("scrolled").
 * - the more menu: after the action "more-menu", the naviframe's more key
 *   also opens a context pop-up at the bottom centre, as programs place
 *   their more menus; its items log "menu <label> chosen";
 * - "spinner": a named rectangle moved on every animator tick until
 *   "spinner-stop", so the screen never settles meanwhile;
 * - "busy": a job that posts itself again keeps the loop from ever being
 *   idle, as a program that works all the time on a loaded machine;
 * - "close-on-drag": the window is deleted at the first move of a pressed
 *   pointer ("window deleted").
 * - "picture": an image "peer-picture" low on the face, and above it a
 *   rectangle "peer-cover" as "value" says: "whole" over all of it,
 *   "half" over its upper half, "veil" over all of it but translucent,
 *   anything else none.
 * Launch extras: "action" = "popup", "ctxpopup", "ring" (value in "value"),
 * "title" (the banner's text in "value"), "more-menu", "spinner",
 * "spinner-stop", "busy", "close-on-drag", "picture" (value in "value"),
 * or "exit". */
#include <app.h>
#include <dlog.h>
#include <efl_extension.h>
#include <tnhost_ui.h>

#include <Elementary.h>
#include <libintl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define TAG "UI_PEER"

struct peer {
	Evas_Object *win;
	Evas_Object *layout;
	Evas_Object *nf;
	Evas_Object *genlist;
	Evas_Object *popup;
	Evas_Object *ctxpopup;
	Evas_Object *ring;
	Eext_Circle_Surface *surface;
	Evas_Object *spinner;
	Evas_Object *picture;
	Evas_Object *cover;
	Ecore_Animator *spin;
	Ecore_Job *busy;
	int turn;
	bool more_menu;
	bool launched;
	int frames; /* drawn by the window so far */
};

static void _peer_show_ctxpopup(peer *p, Evas_Coord x, Evas_Coord y, bool chosen_logged);

static char *_peer_row_text(void *data, Evas_Object *, const char *part)
{
	if (strcmp(part, "elm.text") != 0)
		return NULL;
	char buf[64];
	snprintf(buf, sizeof(buf), "Row %d", (int)(intptr_t)data);
	return strdup(buf);
}

static void _peer_nf_back(void *, Evas_Object *, void *)
{
	dlog_print(DLOG_INFO, TAG, "ui-peer back naviframe");
}

static void _peer_nf_more(void *data, Evas_Object *, void *)
{
	peer *p = static_cast<peer *>(data);
	dlog_print(DLOG_INFO, TAG, "ui-peer more naviframe");
	if (p->more_menu)
		_peer_show_ctxpopup(p, TNHOST_UI_SCREEN_W / 2, TNHOST_UI_SCREEN_H, true);
}

static void _peer_menu_chosen(void *data, Evas_Object *, void *)
{
	dlog_print(DLOG_INFO, TAG, "ui-peer menu %s chosen", static_cast<const char *>(data));
}

static Eina_Bool _peer_spin(void *data)
{
	peer *p = static_cast<peer *>(data);
	p->turn = (p->turn + 1) % 40;
	evas_object_move(p->spinner, 160 + p->turn, 170);
	return ECORE_CALLBACK_RENEW;
}

static void _peer_busy(void *data)
{
	peer *p = static_cast<peer *>(data);
	p->busy = ecore_job_add(_peer_busy, p);
}

static void _peer_spinner(peer *p, bool on)
{
	if (on && !p->spin) {
		if (!p->spinner) {
			p->spinner = evas_object_rectangle_add(evas_object_evas_get(p->win));
			evas_object_name_set(p->spinner, "peer-spinner");
			evas_object_color_set(p->spinner, 255, 255, 255, 255);
			evas_object_resize(p->spinner, 20, 20);
		}
		evas_object_show(p->spinner);
		p->spin = ecore_animator_add(_peer_spin, p);
	} else if (!on && p->spin) {
		ecore_animator_del(p->spin);
		p->spin = NULL;
		evas_object_hide(p->spinner);
	}
}

static void _peer_close_on_move(void *data, Evas *, Evas_Object *, void *info)
{
	peer *p = static_cast<peer *>(data);
	const Evas_Event_Mouse_Move *ev = static_cast<const Evas_Event_Mouse_Move *>(info);
	if (!p->win || !(ev->buttons & 1))
		return;
	dlog_print(DLOG_INFO, TAG, "ui-peer window deleted");
	Evas_Object *win = p->win;
	p->win = NULL;
	evas_object_del(win);
}

static Eina_Bool _peer_rotary_a(void *, Evas_Object *, Eext_Rotary_Event_Info *info)
{
	dlog_print(DLOG_INFO, TAG, "ui-peer rotary a %s %u",
		   info->direction == EEXT_ROTARY_DIRECTION_CLOCKWISE ? "cw" : "ccw", info->time_stamp);
	return EINA_FALSE;
}

static Eina_Bool _peer_rotary_b(void *, Evas_Object *, Eext_Rotary_Event_Info *info)
{
	dlog_print(DLOG_INFO, TAG, "ui-peer rotary b %s",
		   info->direction == EEXT_ROTARY_DIRECTION_CLOCKWISE ? "cw" : "ccw");
	return EINA_FALSE;
}

static void _peer_scrolled(void *data, Evas_Object *, void *)
{
	peer *p = static_cast<peer *>(data);
	Evas_Coord y = 0;
	elm_scroller_region_get(p->genlist, NULL, &y, NULL, NULL);
	dlog_print(DLOG_INFO, TAG, "ui-peer scrolled y=%d", y);
}

static void _peer_popup_back(void *data, Evas_Object *obj, void *)
{
	peer *p = static_cast<peer *>(data);
	dlog_print(DLOG_INFO, TAG, "ui-peer back popup");
	evas_object_del(obj);
	p->popup = NULL;
}

static void _peer_popup_shown(void *, Evas_Object *, void *)
{
	dlog_print(DLOG_INFO, TAG, "ui-peer popup show,finished");
}

static void _peer_ctx_back(void *data, Evas_Object *obj, void *info)
{
	peer *p = static_cast<peer *>(data);
	dlog_print(DLOG_INFO, TAG, "ui-peer back ctxpopup");
	eext_ctxpopup_back_cb(NULL, obj, info);
	evas_object_del(obj);
	p->ctxpopup = NULL;
}

static void _peer_ctx_more(void *data, Evas_Object *obj, void *)
{
	peer *p = static_cast<peer *>(data);
	dlog_print(DLOG_INFO, TAG, "ui-peer more ctxpopup");
	evas_object_del(obj);
	p->ctxpopup = NULL;
}

static void _peer_show_popup(peer *p)
{
	if (p->popup)
		return;
	p->popup = elm_popup_add(p->win);
	elm_object_part_text_set(p->popup, "title,text", "Peer");
	elm_object_text_set(p->popup, "Hello popup");
	eext_object_event_callback_add(p->popup, EEXT_CALLBACK_BACK, _peer_popup_back, p);
	evas_object_smart_callback_add(p->popup, "show,finished", _peer_popup_shown, p);
	evas_object_show(p->popup);
}

static void _peer_show_ctxpopup(peer *p, Evas_Coord x, Evas_Coord y, bool chosen_logged)
{
	static const char *const labels[] = {"Alpha", "Beta"};
	if (p->ctxpopup)
		return;
	p->ctxpopup = elm_ctxpopup_add(p->win);
	for (const char *label : labels)
		elm_ctxpopup_item_append(p->ctxpopup, label, NULL, chosen_logged ? _peer_menu_chosen : NULL,
					 const_cast<char *>(label));
	eext_object_event_callback_add(p->ctxpopup, EEXT_CALLBACK_BACK, _peer_ctx_back, p);
	eext_object_event_callback_add(p->ctxpopup, EEXT_CALLBACK_MORE, _peer_ctx_more, p);
	elm_ctxpopup_direction_priority_set(p->ctxpopup, ELM_CTXPOPUP_DIRECTION_UP, ELM_CTXPOPUP_DIRECTION_DOWN,
					    ELM_CTXPOPUP_DIRECTION_UNKNOWN, ELM_CTXPOPUP_DIRECTION_UNKNOWN);
	evas_object_move(p->ctxpopup, x, y);
	evas_object_show(p->ctxpopup);
}

static void _peer_show_ring(peer *p, double value)
{
	if (!p->ring) {
		p->ring = eext_circle_object_progressbar_add(p->layout, p->surface);
		eext_circle_object_value_min_max_set(p->ring, 0.0, 1.0);
		eext_circle_object_color_set(p->ring, 30, 215, 96, 255);
		eext_circle_object_item_color_set(p->ring, "bg", 27, 29, 31, 255);
		elm_object_part_content_set(p->layout, "ring", p->ring);
		evas_object_show(p->ring);
	}
	eext_circle_object_value_set(p->ring, value);
}

static void _peer_show_picture(peer *p, const char *cover)
{
	const Evas_Coord x = 130, y = 260, w = 100, h = 40;
	if (!p->picture) {
		p->picture = elm_image_add(p->win);
		evas_object_name_set(p->picture, "peer-picture");
		p->cover = evas_object_rectangle_add(evas_object_evas_get(p->win));
		evas_object_name_set(p->cover, "peer-cover");
	}
	evas_object_geometry_set(p->picture, x, y, w, h);
	evas_object_show(p->picture);
	evas_object_raise(p->picture);
	bool half = !strcmp(cover, "half"), veil = !strcmp(cover, "veil");
	evas_object_geometry_set(p->cover, x, y, w, half ? h / 2 : h);
	evas_object_color_set(p->cover, veil ? 20 : 40, veil ? 20 : 40, veil ? 20 : 40, veil ? 128 : 255);
	if (half || veil || !strcmp(cover, "whole"))
		evas_object_show(p->cover);
	else
		evas_object_hide(p->cover);
	evas_object_raise(p->cover);
}

static void _peer_frame_drawn(void *data, Evas *, void *)
{
	static_cast<peer *>(data)->frames++;
}

static bool _peer_create(void *data)
{
	peer *p = static_cast<peer *>(data);
	dlog_print(DLOG_INFO, TAG, "ui-peer create");
	p->win = elm_win_add(NULL, "ui-peer", ELM_WIN_BASIC);
	elm_win_autodel_set(p->win, EINA_TRUE);
	Evas_Object *bg = elm_bg_add(p->win);
	elm_win_resize_object_add(p->win, bg);
	evas_object_show(bg);

	p->layout = elm_layout_add(p->win);
	char *res = app_get_resource_path();
	char edj[4096];
	snprintf(edj, sizeof(edj), "%sedje/ui-peer.edj", res ? res : "");
	free(res);
	if (!elm_layout_file_set(p->layout, edj, "ui-peer/screen")) {
		dlog_print(DLOG_ERROR, TAG, "ui-peer has no theme at %s", edj);
		return false;
	}
	evas_object_name_set(p->layout, "peer-layout");
	elm_object_domain_translatable_part_text_set(p->layout, "title", "w-tunelox", "IDS_TN_SETTING");
	elm_win_resize_object_add(p->win, p->layout);
	evas_object_show(p->layout);
	p->surface = eext_circle_surface_layout_add(p->layout);

	p->nf = elm_naviframe_add(p->layout);
	elm_naviframe_prev_btn_auto_pushed_set(p->nf, EINA_FALSE);
	eext_object_event_callback_add(p->nf, EEXT_CALLBACK_BACK, _peer_nf_back, p);
	eext_object_event_callback_add(p->nf, EEXT_CALLBACK_MORE, _peer_nf_more, p);
	elm_object_part_content_set(p->layout, "content", p->nf);

	p->genlist = elm_genlist_add(p->nf);
	evas_object_name_set(p->genlist, "peer-list");
	static Elm_Genlist_Item_Class itc;
	itc.item_style = "default";
	itc.func.text_get = _peer_row_text;
	for (int i = 0; i < 20; i++)
		elm_genlist_item_append(p->genlist, &itc, (void *)(intptr_t)i, NULL, ELM_GENLIST_ITEM_NONE, NULL, NULL);
	eext_circle_object_genlist_add(p->genlist, p->surface);
	eext_rotary_object_event_callback_priority_add(p->genlist, 10, _peer_rotary_b, p);
	eext_rotary_object_event_callback_priority_add(p->genlist, -5, _peer_rotary_a, p);
	eext_rotary_object_event_activated_set(p->genlist, EINA_TRUE);
	evas_object_smart_callback_add(p->genlist, "scroll", _peer_scrolled, p);
	Elm_Object_Item *it = elm_naviframe_item_push(p->nf, dgettext("w-tunelox", "IDS_TN_SONGS"), NULL, NULL,
						      p->genlist, NULL);
	tnhost_ui_naviframe_item_view_set(it, "list-view");
	evas_event_callback_add(evas_object_evas_get(p->win), EVAS_CALLBACK_RENDER_POST, _peer_frame_drawn, p);
	evas_object_show(p->win);
	return true;
}

static void _peer_app_control(app_control_h request, void *data)
{
	peer *p = static_cast<peer *>(data);
	char *action = NULL, *value = NULL;
	app_control_get_extra_data(request, "action", &action);
	app_control_get_extra_data(request, "value", &value);
	dlog_print(DLOG_INFO, TAG, "ui-peer app_control first=%d action=%s frames=%d", !p->launched,
		   action ? action : "(none)", p->frames);
	p->launched = true;
	if (action && !strcmp(action, "popup"))
		_peer_show_popup(p);
	else if (action && !strcmp(action, "ctxpopup"))
		_peer_show_ctxpopup(p, TNHOST_UI_SCREEN_W / 2, TNHOST_UI_SCREEN_H / 2, false);
	else if (action && !strcmp(action, "more-menu"))
		p->more_menu = true;
	else if (action && (!strcmp(action, "spinner") || !strcmp(action, "spinner-stop")))
		_peer_spinner(p, !strcmp(action, "spinner"));
	else if (action && !strcmp(action, "busy") && !p->busy)
		_peer_busy(p);
	else if (action && !strcmp(action, "close-on-drag") && p->win)
		evas_object_event_callback_add(p->layout, EVAS_CALLBACK_MOUSE_MOVE, _peer_close_on_move, p);
	else if (action && !strcmp(action, "ring"))
		_peer_show_ring(p, value ? atof(value) : 0.25);
	else if (action && !strcmp(action, "picture") && p->win)
		_peer_show_picture(p, value ? value : "");
	else if (action && !strcmp(action, "title") && p->layout)
		elm_object_part_text_set(p->layout, "title", value ? value : "");
	else if (action && !strcmp(action, "exit"))
		ui_app_exit();
	free(action);
	free(value);
}

static void _peer_pause(void *)
{
	dlog_print(DLOG_INFO, TAG, "ui-peer pause");
}

static void _peer_resume(void *)
{
	dlog_print(DLOG_INFO, TAG, "ui-peer resume");
}

static void _peer_terminate(void *data)
{
	peer *p = static_cast<peer *>(data);
	dlog_print(DLOG_INFO, TAG, "ui-peer terminate");
	if (p->busy)
		ecore_job_del(p->busy);
	p->busy = NULL;
}

int main(int argc, char **argv)
{
	peer p = {};
	ui_app_lifecycle_callback_s cb = {_peer_create, _peer_terminate, _peer_pause, _peer_resume, _peer_app_control};
	return ui_app_main(argc, argv, &cb, &p);
}
