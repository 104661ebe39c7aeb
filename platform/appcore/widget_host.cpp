/* The widget-application harness: what the home screen does for a widget
 * program. widget_app_main runs the program as a user-interface program;
 * at its first launch the harness creates one 360x360 instance and resumes
 * it, as a home screen showing the widget would. `hostctl widget` (the
 * {"widget": <verb>, ...} requests of the control socket) creates, resumes,
 * pauses, updates, resizes, destroys and lists instances; `hostctl ui`
 * reaches an instance's window by its id. Main loop only. */
#include "widget_app.h"
#include "app.h"
#include "appcore_internal.h"
#include "tnhost_ui.h"
#include "ui_host_internal.h"

#include <bundle_internal.h>
#include <dlog.h>

#include <Ecore_Evas.h>
#include <Elementary.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Runs a widget program as an ordinary user-interface program: widget_app_main wraps the program's
// callbacks in its own and hands them to ui_app_main. The program's create callback gives the
// class, kept in widget_cls, through which the callbacks of the instances are called. Instances
// come from the first launch or from control-socket requests, both by way of _widget_create, and
// stay in widget_instances until _widget_free removes them. A request is checked, passed on to the
// class callback and answered with that callback's result. The state is plain statics without a
// lock.
#define TAG "TNHOST"
#define WIDGET_DEFAULT_ID "w1"
// Counts bytes. The refusal text in _widget_request spells out 64 as well, so the two change
// together.
#define WIDGET_ID_MAX 64
#define WIDGET_SIZE_MIN 1

struct widget_class {
	widget_instance_lifecycle_callback_s cb;
	void *data;
};

// The program holds a pointer to this record as its widget_context_h until _widget_free, so the
// record must not move: widget_instances keeps pointers, not values.
struct widget_context {
	std::string id;
	// NULL once the window is deleted; the instance itself lives on without it.
	Evas_Object *win;
	void *tag;
	int w, h;
	bool resumed;
};

static widget_app_lifecycle_callback_s widget_app_cb;
static void *widget_app_data;
// The instance functions use it without a check, so no instance may outlive it; _widget_request
// refuses requests while it is NULL.
static widget_class *widget_cls;
static std::vector<widget_context *> widget_instances;
static bool widget_launched;
// The last number used for a generated id. It starts at 1 because w1 is the default instance, so
// the first generated id is w2.
static int widget_next_number;

/* ---- instances ------------------------------------------------------------------ */

static widget_context *_widget_find(const std::string &id)
{
	for (widget_context *c : widget_instances)
		if (c->id == id)
			return c;
	return NULL;
}

// Runs when the window is deleted while the instance remains. Forgetting the pointer keeps
// _widget_free from deleting the window a second time.
static void _widget_win_gone(void *data, Evas *, Evas_Object *, void *)
{
	static_cast<widget_context *>(data)->win = NULL;
}

/* Deletes what the program left of the instance's window, and the record. */
static void _widget_free(widget_context *c)
{
	// Taken off the list first, so that nothing run by the window's deletion can still find the
	// instance by its id.
	widget_instances.erase(std::remove(widget_instances.begin(), widget_instances.end(), c),
			       widget_instances.end());
	if (c->win) {
		// The callback has c as its data; it is removed so that it cannot write to the record once
		// that is deleted.
		evas_object_event_callback_del_full(c->win, EVAS_CALLBACK_DEL, _widget_win_gone, c);
		evas_object_del(c->win);
	}
	delete c;
}

static bool _widget_id_valid(const std::string &id)
{
	if (id.empty() || id.size() > WIDGET_ID_MAX)
		return false;
	// strchr also finds the terminator of its search string, so without the !ch test an id with a
	// zero byte inside would pass.
	for (char ch : id)
		if (!g_ascii_isalnum(ch) && (!ch || !strchr("._:-", ch)))
			return false;
	return true;
}

static bool _widget_size_valid(int w, int h)
{
	return w >= WIDGET_SIZE_MIN && w <= TNHOST_UI_SCREEN_W && h >= WIDGET_SIZE_MIN && h <= TNHOST_UI_SCREEN_H;
}

/* The instance's window and its create callback; the callback's result, or
 * FAULT when the window cannot be made. */
static int _widget_create(const std::string &id, int w, int h)
{
	widget_context *c = new widget_context{id, NULL, NULL, w, h, false};
	c->win = elm_win_add(NULL, id.c_str(), ELM_WIN_BASIC);
	if (!c->win) {
		delete c;
		return WIDGET_ERROR_FAULT;
	}
	evas_object_name_set(c->win, id.c_str());
	// The UI host sizes the program's windows; the mark makes it leave this one at the w x h set
	// on the next line.
	evas_object_data_set(c->win, TNHOST_UI_KEEP_SIZE_KEY, (void *)1);
	ecore_evas_resize(ecore_evas_ecore_evas_get(evas_object_evas_get(c->win)), w, h);
	evas_object_event_callback_add(c->win, EVAS_CALLBACK_DEL, _widget_win_gone, c);
	// Listed before the create callback runs, so a lookup by id during the callback already finds
	// the instance.
	widget_instances.push_back(c);
	dlog_print(DLOG_INFO, TAG, "widget instance %s created [%d x %d]", id.c_str(), w, h);
	int ret = widget_cls->cb.create ? widget_cls->cb.create(c, NULL, w, h, widget_cls->data) : 0;
	// A non-zero result undoes the instance: c and what is left of its window are gone, so callers
	// look it up by id only after a 0.
	if (ret != 0) {
		dlog_print(DLOG_ERROR, TAG, "widget instance %s: create gave %d", id.c_str(), ret);
		_widget_free(c);
	}
	return ret;
}

// Calls the program just on a change: resuming a resumed instance returns 0 at once. The flag is
// set before the callback and stays set if that fails, so repeating the request does not call it
// again.
static int _widget_set_resumed(widget_context *c, bool resumed)
{
	if (c->resumed == resumed)
		return 0;
	c->resumed = resumed;
	dlog_print(DLOG_INFO, TAG, "widget instance %s %s", c->id.c_str(), resumed ? "resumed" : "paused");
	if (resumed)
		return widget_cls->cb.resume ? widget_cls->cb.resume(c, widget_cls->data) : 0;
	return widget_cls->cb.pause ? widget_cls->cb.pause(c, widget_cls->data) : 0;
}

// The instance goes whatever the callback returns; the result is only passed on. c is invalid
// afterwards.
static int _widget_destroy(widget_context *c, widget_app_destroy_type_e reason)
{
	dlog_print(DLOG_INFO, TAG, "widget instance %s destroyed", c->id.c_str());
	int ret = widget_cls->cb.destroy ? widget_cls->cb.destroy(c, reason, NULL, widget_cls->data) : 0;
	_widget_free(c);
	return ret;
}

// Also NULL for an instance whose window has been deleted.
Evas_Object *_tnhost_widget_window(const char *instance_id)
{
	widget_context *c = instance_id ? _widget_find(instance_id) : NULL;
	return c ? c->win : NULL;
}

/* ---- requests --------------------------------------------------------------------- */

static void _widget_reply(tnhost_ctl_request *req, const char *error, const widget_context *c, int result,
			  const std::function<void(msgpack_packer *)> &more = nullptr, int more_count = 0)
{
	std::string payload = _tnhost_msgpack_build([&](msgpack_packer *pk) {
		// The header must give the exact number of pairs: ok and result are in each reply, error
		// and instance when given, and more packs more_count pairs itself. A refusal has 1 + 1 + 0
		// + 1 + 0 = 3, a list 1 + 0 + 0 + 1 + 1 = 3.
		msgpack_pack_map(pk, 1 + (error ? 1 : 0) + (c ? 1 : 0) + 1 + more_count);
		msgpack_pack_str_with_body(pk, "ok", 2);
		if (error)
			msgpack_pack_false(pk);
		else
			msgpack_pack_true(pk);
		if (error) {
			msgpack_pack_str_with_body(pk, "error", 5);
			msgpack_pack_str_with_body(pk, error, strlen(error));
		}
		if (c) {
			msgpack_pack_str_with_body(pk, "instance", 8);
			msgpack_pack_str_with_body(pk, c->id.data(), c->id.size());
		}
		msgpack_pack_str_with_body(pk, "result", 6);
		msgpack_pack_int(pk, result);
		if (more)
			more(pk);
	});
	tnhost_ctl_reply(req, payload);
}

static void _widget_refuse(tnhost_ctl_request *req, const std::string &verb, const std::string &why)
{
	dlog_print(DLOG_ERROR, TAG, "widget request \"%s\" refused: %s", verb.c_str(), why.c_str());
	_widget_reply(req, why.c_str(), NULL, 0);
}

/* An int member: true with *out set, false when it is absent; *bad when it
 * is there but no whole number. */
static bool _widget_int(const msgpack_object *map, const char *key, int *out, bool *bad)
{
	const msgpack_object *v = _appcore_map_get(map, key);
	if (!v)
		return false;
	// The limit of a million either way keeps the value within an int; the real size range is
	// checked later. Another type, such as a string or a float, sets *bad.
	if (v->type == MSGPACK_OBJECT_POSITIVE_INTEGER && v->via.u64 <= 1000000)
		*out = (int)v->via.u64;
	else if (v->type == MSGPACK_OBJECT_NEGATIVE_INTEGER && v->via.i64 >= -1000000)
		*out = (int)v->via.i64;
	else
		*bad = true;
	return !*bad;
}

/* The size of a create or resize: w and h both given (in range) or, for
 * create, neither. */
static bool _widget_size(const msgpack_object *map, bool required, int *w, int *h, std::string *why)
{
	bool bad = false;
	bool has_w = _widget_int(map, "w", w, &bad);
	bool has_h = _widget_int(map, "h", h, &bad);
	// A lone w or h is refused. When neither is given and neither is required, *w and *h keep the
	// values the caller put there.
	if (bad || has_w != has_h || (required && !has_w)) {
		*why = "\"w\" and \"h\" must both be whole numbers";
		return false;
	}
	if (!_widget_size_valid(*w, *h)) {
		*why = "size " + std::to_string(*w) + "x" + std::to_string(*h) + " out of range (1-" +
		       std::to_string(TNHOST_UI_SCREEN_W) + " x 1-" + std::to_string(TNHOST_UI_SCREEN_H) + ")";
		return false;
	}
	return true;
}

// Answers the request once on each path. The checks go from the verb and the class to the form of
// the id, then to the existence of the instance, so the verbs at the end can use c freely.
static void _widget_request(pid_t pid, const msgpack_object *map, tnhost_ctl_request *req)
{
	std::string verb, id;
	if (!_appcore_map_str(map, "widget", &verb)) {
		_widget_refuse(req, "?", "\"widget\" must name a verb");
		return;
	}
	dlog_print(DLOG_DEBUG, TAG, "widget request \"%s\" from pid %d", verb.c_str(), (int)pid);
	if (!widget_cls) {
		_widget_refuse(req, verb, "the program gave no widget class");
		return;
	}
	// Answered before the id is looked at, so an id sent with list is ignored.
	if (verb == "list") {
		_widget_reply(req, NULL, NULL, 0, [&](msgpack_packer *pk) {
			msgpack_pack_str_with_body(pk, "instances", 9);
			msgpack_pack_array(pk, widget_instances.size());
			for (const widget_context *c : widget_instances) {
				msgpack_pack_map(pk, 4);
				msgpack_pack_str_with_body(pk, "id", 2);
				msgpack_pack_str_with_body(pk, c->id.data(), c->id.size());
				msgpack_pack_str_with_body(pk, "w", 1);
				msgpack_pack_int(pk, c->w);
				msgpack_pack_str_with_body(pk, "h", 1);
				msgpack_pack_int(pk, c->h);
				msgpack_pack_str_with_body(pk, "resumed", 7);
				if (c->resumed)
					msgpack_pack_true(pk);
				else
					msgpack_pack_false(pk);
			}
		}, 1);
		return;
	}
	// A missing id is told apart from a malformed one: create may leave it out, but one that is
	// there must be valid.
	bool has_id = _appcore_map_get(map, "id") != NULL;
	if (has_id && (!_appcore_map_str(map, "id", &id) || !_widget_id_valid(id))) {
		_widget_refuse(req, verb, "\"id\" must be 1-64 letters, digits or ._:-");
		return;
	}
	if (verb == "create") {
		int w = TNHOST_UI_SCREEN_W, h = TNHOST_UI_SCREEN_H;
		std::string why;
		if (!_widget_size(map, false, &w, &h, &why)) {
			_widget_refuse(req, verb, why);
			return;
		}
		if (!has_id) {
			// Passes over ids that a request chose itself: with w2 taken, the first generated id
			// is w3.
			do
				id = "w" + std::to_string(++widget_next_number);
			while (_widget_find(id));
		} else if (_widget_find(id)) {
			_widget_refuse(req, verb, "instance " + id + " exists");
			return;
		}
		int ret = _widget_create(id, w, h);
		if (ret != 0) {
			_widget_reply(req, ("create of " + id + " failed").c_str(), NULL, ret);
			return;
		}
		_widget_reply(req, NULL, _widget_find(id), 0);
		return;
	}
	if (verb != "destroy" && verb != "pause" && verb != "resume" && verb != "update" && verb != "resize") {
		_widget_refuse(req, verb, "unknown verb");
		return;
	}
	if (!has_id) {
		_widget_refuse(req, verb, "\"id\" must name the instance");
		return;
	}
	widget_context *c = _widget_find(id);
	if (!c) {
		_widget_refuse(req, verb, "no widget instance " + id);
		return;
	}
	int ret = 0;
	if (verb == "destroy") {
		// _widget_destroy frees c, so the id is copied first and the reply takes it from a
		// temporary record that is not listed.
		std::string kept = c->id;
		ret = _widget_destroy(c, WIDGET_APP_DESTROY_TYPE_PERMANENT);
		widget_context gone{kept, NULL, NULL, 0, 0, false};
		_widget_reply(req, NULL, &gone, ret);
		return;
	} else if (verb == "pause" || verb == "resume") {
		ret = _widget_set_resumed(c, verb == "resume");
	} else if (verb == "update") {
		const msgpack_object *f = _appcore_map_get(map, "force");
		// A force that is absent or no boolean counts as false.
		bool force = f && f->type == MSGPACK_OBJECT_BOOLEAN && f->via.boolean;
		ret = widget_cls->cb.update ? widget_cls->cb.update(c, NULL, force ? 1 : 0, widget_cls->data) : 0;
	} else {
		int w = 0, h = 0;
		std::string why;
		if (!_widget_size(map, true, &w, &h, &why)) {
			_widget_refuse(req, verb, why);
			return;
		}
		/* The home screen gives the new size; the program decides what
		 * its window does with it. */
		c->w = w;
		c->h = h;
		ret = widget_cls->cb.resize ? widget_cls->cb.resize(c, w, h, widget_cls->data) : 0;
	}
	// ok says that the verb reached the instance, result what the program's callback returned, so
	// ok can be true with a non-zero result.
	_widget_reply(req, NULL, c, ret);
}

/* ---- life cycle ------------------------------------------------------------------- */

static bool _widget_on_create(void *data)
{
	widget_cls = NULL;
	widget_class_h cls = widget_app_cb.create(data);
	if (!cls) {
		dlog_print(DLOG_ERROR, TAG, "widget program gave no class");
		return false;
	}
	widget_cls = cls;
	return true;
}

/* The first launch puts the default instance on the home screen, unless
 * $TNHOST_WIDGET_INSTANCE is "none" (the caller creates its own). */
static void _widget_on_app_control(app_control_h, void *)
{
	if (widget_launched)
		return;
	// Set before the variable is read: a launch with "none" counts as the first too, and later
	// launches create nothing.
	widget_launched = true;
	const char *first = getenv("TNHOST_WIDGET_INSTANCE");
	if (first && strcmp(first, "none") == 0)
		return;
	if (_widget_create(WIDGET_DEFAULT_ID, TNHOST_UI_SCREEN_W, TNHOST_UI_SCREEN_H) == 0)
		_widget_set_resumed(_widget_find(WIDGET_DEFAULT_ID), true);
}

/* Instances still there end with the program: paused, then destroyed. */
static void _widget_on_terminate(void *data)
{
	// Each pass removes the front instance, which ends the loop. One that is not resumed gets no
	// pause callback. The program's own terminate comes last, after its instance callbacks have
	// run.
	while (!widget_instances.empty()) {
		widget_context *c = widget_instances.front();
		_widget_set_resumed(c, false);
		_widget_destroy(c, WIDGET_APP_DESTROY_TYPE_TEMPORARY);
	}
	if (widget_app_cb.terminate)
		widget_app_cb.terminate(data);
}

int widget_app_main(int argc, char **argv, widget_app_lifecycle_callback_s *callback, void *user_data)
{
	if (!callback || !callback->create)
		return WIDGET_ERROR_INVALID_PARAMETER;
	widget_app_cb = *callback;
	widget_app_data = user_data;
	widget_launched = false;
	widget_next_number = 1;
	ui_app_lifecycle_callback_s ui = {};
	ui.create = _widget_on_create;
	ui.terminate = _widget_on_terminate;
	ui.app_control = _widget_on_app_control;
	// The handler is in place only around the main loop and is withdrawn before the class it uses
	// is deleted.
	_tnhost_widget_request_set(_widget_request);
	int ret = ui_app_main(argc, argv, &ui, user_data);
	_tnhost_widget_request_set(NULL);
	delete widget_cls;
	widget_cls = NULL;
	widget_app_data = NULL;
	switch (ret) {
	case APP_ERROR_NONE:
		return WIDGET_ERROR_NONE;
	case APP_ERROR_INVALID_PARAMETER:
		return WIDGET_ERROR_INVALID_PARAMETER;
	case APP_ERROR_ALREADY_RUNNING:
		return WIDGET_ERROR_NOT_SUPPORTED;
	default:
		return WIDGET_ERROR_FAULT;
	}
}

int widget_app_exit(void)
{
	ui_app_exit();
	return WIDGET_ERROR_NONE;
}

// Replaces and deletes an earlier class, so a handle from a previous call is no longer valid.
widget_class_h widget_app_class_create(widget_instance_lifecycle_callback_s callback, void *user_data)
{
	if (!callback.create)
		return NULL;
	delete widget_cls;
	widget_cls = new widget_class{callback, user_data};
	return widget_cls;
}

// FAULT means that the instance is there but its window has been deleted.
int widget_app_get_elm_win(widget_context_h context, Evas_Object **win)
{
	if (!context || !win)
		return WIDGET_ERROR_INVALID_PARAMETER;
	if (!context->win)
		return WIDGET_ERROR_FAULT;
	*win = context->win;
	return WIDGET_ERROR_NONE;
}

// The tag is not freed with the instance; the program releases what it points to, for example in
// its destroy callback.
int widget_app_context_set_tag(widget_context_h context, void *tag)
{
	if (!context)
		return WIDGET_ERROR_INVALID_PARAMETER;
	context->tag = tag;
	return WIDGET_ERROR_NONE;
}

int widget_app_context_get_tag(widget_context_h context, void **tag)
{
	if (!context || !tag)
		return WIDGET_ERROR_INVALID_PARAMETER;
	*tag = context->tag;
	return WIDGET_ERROR_NONE;
}

// The string lasts until the instance is freed, which is after the destroy callback has returned.
const char *widget_app_get_id(widget_context_h context)
{
	return context ? context->id.c_str() : NULL;
}

int widget_app_add_event_handler(app_event_handler_h *event_handler, app_event_type_e event_type,
				 app_event_cb callback, void *user_data)
{
	return ui_app_add_event_handler(event_handler, event_type, callback, user_data);
}

int widget_app_remove_event_handler(app_event_handler_h event_handler)
{
	return ui_app_remove_event_handler(event_handler);
}
