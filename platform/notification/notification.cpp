/* Notifications as records: run/notifications/<tag>.json holds a posted
 * notification's fields, written on post and update (atomically), removed on
 * delete. json-glib writes them, so any text stays valid JSON. */
#include "notification.h"

#include <app_control.h>
#include <dlog.h>
#include <tnhost.h>

#include <errno.h>
#include <json-glib/json-glib.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#define TAG "TNHOST"
// Upper limit, 1048576 bytes, that notification_load_by_tag gives tnhost_read_file when it reads a
// record.
#define NOTI_RECORD_MAX (1024 * 1024)

// The handle's own copy of what a record holds. The strings are malloc-family memory owned by the
// handle, NULL when unset, and launch is an owned app_control; notification_free releases them
// all. A new field also needs its place in _noti_to_json and notification_load_by_tag, or it is
// lost between post and load.
struct notification_s {
	notification_type_e type;
	notification_ly_type_e layout;
	char *tag;
	char *title;
	char *title_key;
	char *content;
	char *content_key;
	char *icon;
	notification_sound_type_e sound;
	char *sound_path;
	notification_vibration_type_e vibration;
	char *vibration_path;
	// OR of the NOTIFICATION_DISPLAY_APP_* bits.
	int applist;
	// A fraction, so half done is 0.5 and not 50.
	double progress;
	app_control_h launch;
};

// Gives the field its own copy of value, or clears it when value is NULL. free(NULL) does nothing,
// so this also works on a field that was not set before.
static void _noti_set_str(char **field, const char *value)
{
	free(*field);
	*field = value ? strdup(value) : NULL;
}

// The tag becomes part of a file name in _noti_record_path, so a "/" would lead into another
// folder: "a/b" is refused, "mail.1" passes. The NULL and empty tests come first because the later
// ones read the string.
static bool _noti_tag_ok(const char *tag)
{
	return tag && *tag && tag[0] != '.' && !strchr(tag, '/');
}

// Tag "mail" gives run/notifications/mail.json as resolved by tnhost_path, whose result is freed
// here once copied. The tag must not be NULL; the callers check that first.
static std::string _noti_record_path(const char *tag)
{
	char *p = tnhost_path((std::string("run/notifications/") + tag + ".json").c_str());
	std::string s = p;
	free(p);
	return s;
}

static notification_h _noti_new(notification_type_e type)
{
	// Zeroed memory already means unset strings, no launch option, NOTIFICATION_LY_NONE (0) and
	// progress 0.0, so only fields with another default are set below.
	notification_h n = static_cast<notification_h>(calloc(1, sizeof(*n)));
	if (!n)
		return NULL;
	n->type = type;
	// NONE is -1 for sound and vibration; left at the zero from calloc they would read as DEFAULT.
	n->sound = NOTIFICATION_SOUND_TYPE_NONE;
	n->vibration = NOTIFICATION_VIBRATION_TYPE_NONE;
	n->applist = NOTIFICATION_DISPLAY_APP_ALL;
	return n;
}

notification_h notification_create(notification_type_e type)
{
	// NOTIFICATION_TYPE_NONE is in the enum but is refused as well.
	if (type != NOTIFICATION_TYPE_NOTI && type != NOTIFICATION_TYPE_ONGOING) {
		dlog_print(DLOG_ERROR, TAG, "notification_create: bad type %d", (int)type);
		return NULL;
	}
	return _noti_new(type);
}

int notification_free(notification_h noti)
{
	if (!noti)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	free(noti->tag);
	free(noti->title);
	free(noti->title_key);
	free(noti->content);
	free(noti->content_key);
	free(noti->icon);
	free(noti->sound_path);
	free(noti->vibration_path);
	if (noti->launch)
		app_control_destroy(noti->launch);
	free(noti);
	return NOTIFICATION_ERROR_NONE;
}

int notification_set_tag(notification_h noti, const char *tag)
{
	if (!noti || !_noti_tag_ok(tag)) {
		dlog_print(DLOG_ERROR, TAG, "notification_set_tag: refused tag");
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	}
	_noti_set_str(&noti->tag, tag);
	return NOTIFICATION_ERROR_NONE;
}

// Succeeds with *tag set to NULL when the handle has no tag. The pointer goes stale at the next
// notification_set_tag or notification_free.
int notification_get_tag(notification_h noti, const char **tag)
{
	if (!noti || !tag)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	*tag = noti->tag;
	return NOTIFICATION_ERROR_NONE;
}

int notification_set_layout(notification_h noti, notification_ly_type_e layout)
{
	if (!noti || layout < NOTIFICATION_LY_NONE || layout > NOTIFICATION_LY_ONGOING_PROGRESS)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	noti->layout = layout;
	return NOTIFICATION_ERROR_NONE;
}

// The icon is the one image a handle keeps; a NULL path removes it.
int notification_set_image(notification_h noti, notification_image_type_e type, const char *path)
{
	if (!noti || type != NOTIFICATION_IMAGE_TYPE_ICON)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	_noti_set_str(&noti->icon, path);
	return NOTIFICATION_ERROR_NONE;
}

// The path is stored whatever the type, not just for USER_DATA, and a NULL path drops the earlier
// one. notification_set_vibration works the same way.
int notification_set_sound(notification_h noti, notification_sound_type_e type, const char *path)
{
	if (!noti || type < NOTIFICATION_SOUND_TYPE_NONE || type > NOTIFICATION_SOUND_TYPE_USER_DATA)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	noti->sound = type;
	_noti_set_str(&noti->sound_path, path);
	return NOTIFICATION_ERROR_NONE;
}

int notification_set_vibration(notification_h noti, notification_vibration_type_e type, const char *path)
{
	if (!noti || type < NOTIFICATION_VIBRATION_TYPE_NONE || type > NOTIFICATION_VIBRATION_TYPE_USER_DATA)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	noti->vibration = type;
	_noti_set_str(&noti->vibration_path, path);
	return NOTIFICATION_ERROR_NONE;
}

int notification_set_display_applist(notification_h noti, int applist)
{
	// The four display bits together fill 0x0f, so this range holds exactly their combinations:
	// tray with lock is 0x01 | 0x04 = 5 and passes, 16 is refused. 0, no place at all, is allowed.
	if (!noti || applist < 0 || applist > NOTIFICATION_DISPLAY_APP_ALL)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	noti->applist = applist;
	return NOTIFICATION_ERROR_NONE;
}

int notification_set_launch_option(notification_h noti, notification_launch_option_type type, void *option)
{
	if (!noti || type != NOTIFICATION_LAUNCH_OPTION_APP_CONTROL || !option)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	app_control_h copy = NULL;
	// The clone is made before the old option is destroyed, so a failure leaves the handle as it
	// was. Whatever the reason, a failed clone is reported as out of memory. The caller keeps its
	// own option.
	if (app_control_clone(&copy, static_cast<app_control_h>(option)) != APP_CONTROL_ERROR_NONE)
		return NOTIFICATION_ERROR_OUT_OF_MEMORY;
	if (noti->launch)
		app_control_destroy(noti->launch);
	noti->launch = copy;
	return NOTIFICATION_ERROR_NONE;
}

// Text and key are replaced as a pair: a call with a new text and a NULL key also drops the key
// set earlier.
int notification_set_text(notification_h noti, notification_text_type_e type, const char *text, const char *key,
			  int args_type, ...)
{
	if (!noti || args_type != NOTIFICATION_VARIABLE_TYPE_NONE)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	switch (type) {
	case NOTIFICATION_TEXT_TYPE_TITLE:
		_noti_set_str(&noti->title, text);
		_noti_set_str(&noti->title_key, key);
		return NOTIFICATION_ERROR_NONE;
	case NOTIFICATION_TEXT_TYPE_CONTENT:
		_noti_set_str(&noti->content, text);
		_noti_set_str(&noti->content_key, key);
		return NOTIFICATION_ERROR_NONE;
	}
	// A type that matches no case ends here with the handle unchanged.
	return NOTIFICATION_ERROR_INVALID_PARAMETER;
}

int notification_get_text(notification_h noti, notification_text_type_e type, const char **text)
{
	if (!noti || !text)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	switch (type) {
	case NOTIFICATION_TEXT_TYPE_TITLE:
		*text = noti->title;
		return NOTIFICATION_ERROR_NONE;
	case NOTIFICATION_TEXT_TYPE_CONTENT:
		*text = noti->content;
		return NOTIFICATION_ERROR_NONE;
	}
	return NOTIFICATION_ERROR_INVALID_PARAMETER;
}

int notification_set_progress(notification_h noti, double percentage)
{
	// Written as a negated range so that NaN is refused too: both comparisons are false for it,
	// while a test for "below 0 or above 1" would let it through.
	if (!noti || !(percentage >= 0.0 && percentage <= 1.0))
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	noti->progress = percentage;
	return NOTIFICATION_ERROR_NONE;
}

/* ---- records ------------------------------------------------------------ */

static void _noti_member_str(JsonBuilder *b, const char *name, const char *value)
{
	// The builder wants a member name before each value, so the two are added together here. NULL
	// becomes a JSON null, which _noti_get_str turns back into NULL, so an unset field is still
	// unset after loading.
	json_builder_set_member_name(b, name);
	if (value)
		json_builder_add_string_value(b, value);
	else
		json_builder_add_null_value(b);
}

/* Text extras as texts, array extras as arrays of texts. */
static bool _noti_walk_extra(app_control_h ac, const char *key, void *data)
{
	JsonBuilder *b = static_cast<JsonBuilder *>(data);
	char *value = NULL;
	char **values = NULL;
	int count = 0;
	// The getters tell the kinds of extra apart: the array one is asked only when the single-value
	// one fails. What they hand out is freed here after the builder has taken its copy.
	if (app_control_get_extra_data(ac, key, &value) == APP_CONTROL_ERROR_NONE) {
		_noti_member_str(b, key, value);
		free(value);
	} else if (app_control_get_extra_data_array(ac, key, &values, &count) == APP_CONTROL_ERROR_NONE) {
		json_builder_set_member_name(b, key);
		json_builder_begin_array(b);
		for (int i = 0; i < count; i++) {
			json_builder_add_string_value(b, values[i]);
			free(values[i]);
		}
		free(values);
		json_builder_end_array(b);
	}
	// true asks the walk to go on with the next extra.
	return true;
}

// Builds the whole record in memory and returns it as a string the caller releases with free(), or
// NULL when the final copy fails. The member names are the file format: notification_load_by_tag
// looks up the same ones, so a rename must be made on both sides.
static char *_noti_to_json(notification_h n)
{
	JsonBuilder *b = json_builder_new();
	json_builder_begin_object(b);
	_noti_member_str(b, "tag", n->tag);
	_noti_member_str(b, "posted_by", tnhost_app_id());
	json_builder_set_member_name(b, "type");
	json_builder_add_int_value(b, n->type);
	json_builder_set_member_name(b, "layout");
	json_builder_add_int_value(b, n->layout);
	_noti_member_str(b, "title", n->title);
	_noti_member_str(b, "title_key", n->title_key);
	_noti_member_str(b, "content", n->content);
	_noti_member_str(b, "content_key", n->content_key);
	_noti_member_str(b, "icon", n->icon);
	json_builder_set_member_name(b, "sound");
	json_builder_add_int_value(b, n->sound);
	_noti_member_str(b, "sound_path", n->sound_path);
	json_builder_set_member_name(b, "vibration");
	json_builder_add_int_value(b, n->vibration);
	_noti_member_str(b, "vibration_path", n->vibration_path);
	json_builder_set_member_name(b, "display_applist");
	json_builder_add_int_value(b, n->applist);
	json_builder_set_member_name(b, "progress");
	json_builder_add_double_value(b, n->progress);
	json_builder_set_member_name(b, "launch");
	if (n->launch) {
		char *app_id = NULL, *op = NULL;
		app_control_get_app_id(n->launch, &app_id);
		app_control_get_operation(n->launch, &op);
		json_builder_begin_object(b);
		_noti_member_str(b, "app_id", app_id);
		_noti_member_str(b, "operation", op);
		json_builder_set_member_name(b, "extra");
		json_builder_begin_object(b);
		app_control_foreach_extra_data(n->launch, _noti_walk_extra, b);
		// Closes "extra", and the next call closes "launch"; the record's own object stays open
		// until after the branch.
		json_builder_end_object(b);
		json_builder_end_object(b);
		free(app_id);
		free(op);
	} else {
		json_builder_add_null_value(b);
	}
	json_builder_end_object(b);

	JsonGenerator *gen = json_generator_new();
	JsonNode *root = json_builder_get_root(b);
	json_generator_set_root(gen, root);
	json_generator_set_pretty(gen, TRUE);
	gchar *text = json_generator_to_data(gen, NULL);
	// json-glib's text is released with g_free, so callers get a strdup copy that suits plain
	// free().
	char *out = strdup(text);
	g_free(text);
	// json_builder_get_root passes root to the caller, so it is released besides the generator and
	// the builder.
	json_node_unref(root);
	g_object_unref(gen);
	g_object_unref(b);
	return out;
}

// Shared by post and update. Needs a non-NULL n->tag, which both check before calling.
static int _noti_write(notification_h n)
{
	char *dir = tnhost_path("run/notifications");
	// Done on every write, so the first post under a fresh root finds its folder.
	tnhost_mkdirs(dir, 0755);
	free(dir);
	char *text = _noti_to_json(n);
	if (!text)
		return NOTIFICATION_ERROR_OUT_OF_MEMORY;
	std::string path = _noti_record_path(n->tag);
	int r = tnhost_write_file_atomic(path.c_str(), text, strlen(text), 0644);
	free(text);
	// r is a negative errno, hence strerror(-r).
	if (r < 0) {
		dlog_print(DLOG_ERROR, TAG, "notification record %s: %s", path.c_str(), strerror(-r));
		return NOTIFICATION_ERROR_IO_ERROR;
	}
	return NOTIFICATION_ERROR_NONE;
}

// Whether a notification is posted is read from the file system, not from a flag in the handle, so
// a record written or deleted by another process counts at once.
static bool _noti_posted(const char *tag)
{
	return access(_noti_record_path(tag).c_str(), F_OK) == 0;
}

int notification_post(notification_h noti)
{
	if (!noti)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	if (!noti->tag) {
		dlog_print(DLOG_ERROR, TAG, "notification_post: the host keeps notifications by tag; none set");
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	}
	return _noti_write(noti);
}

int notification_update(notification_h noti)
{
	if (!noti || !noti->tag)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	// The record is looked up by tag, so a handle that was never posted itself can update one that
	// another handle posted.
	if (!_noti_posted(noti->tag))
		return NOTIFICATION_ERROR_NOT_EXIST_ID;
	return _noti_write(noti);
}

// Uses nothing but the tag, so a fresh handle with the same tag is enough to delete a
// notification; its other fields need not match.
int notification_delete(notification_h noti)
{
	if (!noti || !noti->tag)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	if (unlink(_noti_record_path(noti->tag).c_str()) < 0)
		return errno == ENOENT ? NOTIFICATION_ERROR_NOT_EXIST_ID : NOTIFICATION_ERROR_IO_ERROR;
	return NOTIFICATION_ERROR_NONE;
}

/* ---- loading ------------------------------------------------------------- */

static const char *_noti_get_str(JsonObject *o, const char *name)
{
	// A member that is missing, null or not a string gives NULL. The text returned belongs to the
	// JSON tree and lasts only as long as the parser, so it must be copied to be kept.
	JsonNode *m = json_object_get_member(o, name);
	if (!m || JSON_NODE_TYPE(m) != JSON_NODE_VALUE || json_node_get_value_type(m) != G_TYPE_STRING)
		return NULL;
	return json_node_get_string(m);
}

// Takes JSON integers only: 2 is read, while "2", 2.5 or a missing member gives the fallback.
static gint64 _noti_get_int(JsonObject *o, const char *name, gint64 fallback)
{
	JsonNode *m = json_object_get_member(o, name);
	if (!m || JSON_NODE_TYPE(m) != JSON_NODE_VALUE || json_node_get_value_type(m) != G_TYPE_INT64)
		return fallback;
	return json_node_get_int(m);
}

// Returns a new app_control that the loaded handle takes over, or NULL when "launch" is null,
// missing or not an object.
static app_control_h _noti_launch_from(JsonObject *o)
{
	JsonNode *m = json_object_get_member(o, "launch");
	if (!m || !JSON_NODE_HOLDS_OBJECT(m))
		return NULL;
	JsonObject *l = json_node_get_object(m);
	app_control_h ac = NULL;
	if (app_control_create(&ac) != APP_CONTROL_ERROR_NONE)
		return NULL;
	app_control_set_app_id(ac, _noti_get_str(l, "app_id"));
	app_control_set_operation(ac, _noti_get_str(l, "operation"));
	JsonNode *e = json_object_get_member(l, "extra");
	if (e && JSON_NODE_HOLDS_OBJECT(e)) {
		JsonObject *eo = json_node_get_object(e);
		GList *names = json_object_get_members(eo);
		for (GList *it = names; it; it = it->next) {
			const char *v = _noti_get_str(eo, static_cast<const char *>(it->data));
			if (v)
				app_control_add_extra_data(ac, static_cast<const char *>(it->data), v);
		}
		// Frees the list alone; the names in it belong to the JSON object.
		g_list_free(names);
	}
	return ac;
}

notification_h notification_load_by_tag(const char *tag)
{
	if (!_noti_tag_ok(tag))
		return NULL;
	std::string path = _noti_record_path(tag);
	char *data = NULL;
	size_t len = 0;
	int r = tnhost_read_file(path.c_str(), NOTI_RECORD_MAX, &data, &len);
	if (r < 0) {
		// A missing record just means that nothing is posted under this tag, so it is not logged.
		if (r != -ENOENT)
			dlog_print(DLOG_ERROR, TAG, "notification record %s: %s", path.c_str(), strerror(-r));
		return NULL;
	}
	JsonParser *parser = json_parser_new();
	GError *err = NULL;
	notification_h n = NULL;
	if (!json_parser_load_from_data(parser, data, (gssize)len, &err)) {
		dlog_print(DLOG_ERROR, TAG, "notification record %s: %s", path.c_str(), err->message);
		g_error_free(err);
	} else if (!JSON_NODE_HOLDS_OBJECT(json_parser_get_root(parser))) {
		dlog_print(DLOG_ERROR, TAG, "notification record %s: not an object", path.c_str());
	} else {
		JsonObject *o = json_node_get_object(json_parser_get_root(parser));
		gint64 type = _noti_get_int(o, "type", NOTIFICATION_TYPE_NOTI);
		// Only the exact ONGOING value (1) gives an ongoing notification; a stored 7 or a missing
		// type loads as NOTI.
		n = _noti_new(type == NOTIFICATION_TYPE_ONGOING ? NOTIFICATION_TYPE_ONGOING : NOTIFICATION_TYPE_NOTI);
		if (n) {
			// Taken from the argument and not from the record's "tag" member, so a later update or
			// delete reaches the file that was read here.
			n->tag = strdup(tag);
			n->layout = (notification_ly_type_e)_noti_get_int(o, "layout", NOTIFICATION_LY_NONE);
			_noti_set_str(&n->title, _noti_get_str(o, "title"));
			_noti_set_str(&n->title_key, _noti_get_str(o, "title_key"));
			_noti_set_str(&n->content, _noti_get_str(o, "content"));
			_noti_set_str(&n->content_key, _noti_get_str(o, "content_key"));
			_noti_set_str(&n->icon, _noti_get_str(o, "icon"));
			n->sound = (notification_sound_type_e)_noti_get_int(o, "sound", NOTIFICATION_SOUND_TYPE_NONE);
			_noti_set_str(&n->sound_path, _noti_get_str(o, "sound_path"));
			n->vibration = (notification_vibration_type_e)_noti_get_int(o, "vibration",
										   NOTIFICATION_VIBRATION_TYPE_NONE);
			_noti_set_str(&n->vibration_path, _noti_get_str(o, "vibration_path"));
			n->applist = (int)_noti_get_int(o, "display_applist", NOTIFICATION_DISPLAY_APP_ALL);
			JsonNode *p = json_object_get_member(o, "progress");
			// Not limited to doubles, because json_node_get_double converts integers: a stored 1
			// loads as 1.0. A null or missing member leaves the 0.0 from _noti_new.
			if (p && JSON_NODE_TYPE(p) == JSON_NODE_VALUE)
				n->progress = json_node_get_double(p);
			n->launch = _noti_launch_from(o);
		}
	}
	// Must come after the fields are copied, since the strings from _noti_get_str go away with the
	// parser.
	g_object_unref(parser);
	free(data);
	return n;
}

int notification_status_message_post(const char *message)
{
	if (!message)
		return NOTIFICATION_ERROR_INVALID_PARAMETER;
	char *text = tnhost_json_quote(message);
	// A process without an app id is recorded with an empty "posted_by".
	const char *self = tnhost_app_id();
	char *by = tnhost_json_quote(self ? self : "");
	// The quoted texts bring their own quotation marks, so none are added here: "Saved" from app
	// "demo" gives {"text": "Saved", "posted_by": "demo"}.
	std::string line = std::string("{\"text\": ") + text + ", \"posted_by\": " + by + "}";
	free(text);
	free(by);
	return tnhost_record_append("toasts.jsonl", line.c_str()) == 0 ? NOTIFICATION_ERROR_NONE
									  : NOTIFICATION_ERROR_IO_ERROR;
}
