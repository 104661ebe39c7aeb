/*
 * Turns a JSON payload text into the fixed records and out-parameters of the tqc_json_get_*
 * readers. The table-driven readers keep static field_s rows (dotted path, kind, offset) which
 * _read_record and _read_fields walk; shuffle, context and volume call the typed getters
 * themselves because their results or outputs differ. _load replaces the shared parser_current and
 * points parser_root into its tree, so a reader has to load first and check the result before it
 * looks up a key. Strings are copied out of the tree, so a filled record outlives the next load
 * until its *_clear function frees it.
 */
#include "tqc-json-parser-control.h"

#include "../tn-server-log.h"

#include <json-glib/json-glib.h>
#include <tqc-common-json.h>

#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

/* The one parsed payload; each reader replaces it. */
static JsonParser *parser_current;
// Borrowed from the tree of parser_current, never freed on its own. It is usable only after a load
// that returned 0.
static JsonObject *parser_root;

// Selects the getter in _read_fields and with it the C type written to the slot: char *, int, bool
// or float.
typedef enum { F_STR, F_INT, F_BOOL, F_FLOAT } field_kind;

// One row of a reader's table: where the value sits in the JSON and where it goes in the record.
typedef struct {
	const char *path; /* nested objects joined by '.' */
	field_kind kind;
	size_t offset;
} field_s;

// Parses text into the shared parser. The old tree is dropped first, so a failed parse leaves no
// earlier payload that could be read by mistake.
static int _load(const char *text, size_t len)
{
	if (!text || len == 0) {
		TNS_LOGE("input parameter error!!! pBuffer : [%s], nSize : [%d]", text ? text : "(null)", (int)len);
		return -1;
	}
	if (parser_current)
		g_object_unref(parser_current);
	// The unref above can free the tree this pointed into; it stays NULL on each failure below.
	parser_root = NULL;
	parser_current = json_parser_new();
	GError *error = NULL;
	if (!tqc_common_json_load(parser_current, text, (long)len, &error)) {
		// The error pointer is tested at both uses, so a failed load that sets no GError is
		// handled too.
		TNS_LOGE("error != NULL!!!");
		TNS_LOGE("error->message : [%s]", error ? error->message : "");
		if (error)
			g_error_free(error);
		g_object_unref(parser_current);
		parser_current = NULL;
		return -1;
	}
	JsonNode *root = json_parser_get_root(parser_current);
	if (!root) {
		TNS_LOGE("*rootNode == NULL!!!");
		return -1;
	}
	// A valid document such as [1,2] ends here: the parser is kept until the next load, but
	// parser_root stays NULL.
	if (!JSON_NODE_HOLDS_OBJECT(root)) {
		TNS_LOGE("*rootObj == NULL!!!");
		return -1;
	}
	parser_root = json_node_get_object(root);
	return 0;
}

// Entry check for NUL-terminated text. A NULL or empty string returns before _load, so the
// previous payload stays loaded and parser_root still points to it; this is why readers must stop
// on a nonzero result.
static int _begin(const char *json)
{
	if (!json || !*json) {
		TNS_LOGE("input json string null");
		return -1;
	}
	return _load(json, strlen(json));
}

/* The member node of a plain value: -1 (logged) when missing, null, an
 * object or an array. */
static JsonNode *_value_node(JsonObject *obj, const char *key)
{
	// The node is borrowed from the object and must not be freed. A NULL obj is treated like a
	// missing key.
	JsonNode *node = obj ? json_object_get_member(obj, key) : NULL;
	if (!node || JSON_NODE_HOLDS_NULL(node)) {
		TNS_LOGE("No such memeber [%s]", key);
		return NULL;
	}
	if (!JSON_NODE_HOLDS_VALUE(node)) {
		TNS_LOGE("Node is not value type.. type[%d]", (int)json_node_get_node_type(node));
		return NULL;
	}
	return node;
}

// Stores a new copy in *out, or leaves *out alone on failure. The copy comes from strdup, so it is
// released with free(), not g_free().
static int _getStr(JsonObject *obj, const char *key, char **out)
{
	JsonNode *node = _value_node(obj, key);
	if (!node)
		return -1;
	// Strict, unlike the other getters: a number such as 5 is not turned into text but refused.
	if (json_node_get_value_type(node) != G_TYPE_STRING) {
		TNS_LOGE("node does not has string");
		return -1;
	}
	*out = strdup(json_node_get_string(node));
	return 0;
}

// JSON-GLib converts between plain values here, so 1.5 reads as 1 and true as 1, while a string
// gives 0 with a successful result.
static int _getInt(JsonObject *obj, const char *key, int *out)
{
	JsonNode *node = _value_node(obj, key);
	if (!node)
		return -1;
	*out = (int)json_node_get_int(node);
	return 0;
}

// A number counts as true when it is not zero; *out is written only on success.
static int _getBoolean(JsonObject *obj, const char *key, bool *out)
{
	JsonNode *node = _value_node(obj, key);
	if (!node)
		return -1;
	*out = json_node_get_boolean(node) != FALSE;
	return 0;
}

// An integer is accepted as well: 1 reads as 1.0.
static int _getDouble(JsonObject *obj, const char *key, double *out)
{
	JsonNode *node = _value_node(obj, key);
	if (!node)
		return -1;
	*out = json_node_get_double(node);
	return 0;
}

/* The object holding the last part of path; NULL when a nested object on
 * the way is missing (logged once per reader call). */
static JsonObject *_parent_of(const char *path, const char **key, std::set<std::string> *reported)
{
	// For "track.album.name" the loop steps from the root into "track", then "album", and leaves
	// *key at "name". A path without a dot returns the root at once.
	JsonObject *obj = parser_root;
	const char *p = path;
	const char *dot;
	while ((dot = strchr(p, '.')) != NULL) {
		std::string name(p, (size_t)(dot - p));
		JsonNode *node = obj ? json_object_get_member(obj, name.c_str()) : NULL;
		if (!node || !JSON_NODE_HOLDS_OBJECT(node)) {
			// The set holds the path up to the failing part, not the bare name. If "track" is
			// missing, the 13 "track." fields of the player state give one log line between them.
			std::string prefix(path, (size_t)(dot - path));
			if (reported->insert(prefix).second)
				TNS_LOGE("No such memeber [%s]", name.c_str());
			return NULL;
		}
		obj = json_node_get_object(node);
		p = dot + 1;
	}
	*key = p;
	return obj;
}

// Fills the record row by row. Getter results are ignored on purpose of the contract: a field that
// cannot be read keeps the zero set by _read_record and does not fail the whole reader.
static void _read_fields(void *record, const field_s *fields, size_t count)
{
	std::set<std::string> reported;
	char *base = static_cast<char *>(record);
	for (size_t i = 0; i < count; i++) {
		const char *key = NULL;
		JsonObject *obj = _parent_of(fields[i].path, &key, &reported);
		if (!obj)
			continue;
		void *slot = base + fields[i].offset;
		switch (fields[i].kind) {
		case F_STR:
			_getStr(obj, key, static_cast<char **>(slot));
			break;
		case F_INT:
			_getInt(obj, key, static_cast<int *>(slot));
			break;
		case F_BOOL:
			_getBoolean(obj, key, static_cast<bool *>(slot));
			break;
		case F_FLOAT: {
			// Read through a local double because the slot is only a float wide.
			double d = 0;
			if (_getDouble(obj, key, &d) == 0)
				*static_cast<float *>(slot) = (float)d;
			break;
		}
		}
	}
}

// The kind must match the member's type by hand. _read_fields casts the slot from the kind alone,
// so F_INT on a bool member would compile and write past it.
#define FIELD(type, path, kind, member) {path, kind, offsetof(type, member)}
#define NFIELDS(a) (sizeof(a) / sizeof((a)[0]))

// Common body of the table-driven readers. The result is that of the load only: an object with
// none of the expected keys still returns 0.
template <typename T> static int _read_record(const char *json, T *out, const field_s *fields, size_t n)
{
	if (!out)
		return -1;
	// Cleared before parsing, so after a failed load the record is all zero and can still be given
	// to its clear function. Texts already in it must be freed beforehand.
	memset(out, 0, sizeof(*out));
	int ret = _begin(json);
	if (ret == 0)
		_read_fields(out, fields, n);
	return ret;
}

// playback_speed is an integer here but a float in the player state, so 0.5 gives 0 from this
// reader.
int tqc_json_get_play_status(const char *json, tqc_json_play_status_s *out)
{
	static const field_s f[] = {FIELD(tqc_json_play_status_s, "playback_speed", F_INT, playback_speed)};
	return _read_record(json, out, f, NFIELDS(f));
}

int tqc_json_get_repeat(const char *json, tqc_json_repeat_s *out)
{
	static const field_s f[] = {
		FIELD(tqc_json_repeat_s, "id", F_STR, id),
		FIELD(tqc_json_repeat_s, "uri", F_STR, uri),
		FIELD(tqc_json_repeat_s, "repeat", F_INT, repeat),
	};
	return _read_record(json, out, f, NFIELDS(f));
}

int tqc_json_get_saved(const char *json, tqc_json_saved_s *out)
{
	static const field_s f[] = {
		FIELD(tqc_json_saved_s, "id", F_STR, id),
		FIELD(tqc_json_saved_s, "uri", F_STR, uri),
		FIELD(tqc_json_saved_s, "saved", F_BOOL, saved),
	};
	return _read_record(json, out, f, NFIELDS(f));
}

// Done without a table because the caller has to learn whether the shuffle flag was read.
int tqc_json_get_shuffle(const char *json, tqc_json_shuffle_s *out)
{
	if (!out)
		return -1;
	memset(out, 0, sizeof(*out));
	int ret = _begin(json);
	if (ret != 0)
		return ret;
	_getStr(parser_root, "id", &out->id);
	_getStr(parser_root, "uri", &out->uri);
	// ret is 0 at this point, so the result is that of the flag. On -1 the texts may already be
	// filled and still need tqc_json_shuffle_clear.
	return ret | _getBoolean(parser_root, "shuffle", &out->shuffle);
}

// Returns 0 after any successful load, even when no key was found, so a caller should preset the
// booleans to tell "absent" from "false".
int tqc_json_get_context(const char *json, char **id, char **type, bool *can_shuffle, bool *can_repeat_context,
			 bool *can_repeat_track)
{
	if (id)
		*id = NULL;
	if (type)
		*type = NULL;
	int ret = _begin(json);
	if (ret != 0)
		return ret;
	if (id)
		_getStr(parser_root, "id", id);
	if (type)
		_getStr(parser_root, "type", type);
	// One scratch value serves all three flags; it is copied only after its own read succeeded, so
	// an earlier flag cannot leak into a later one.
	bool v = false;
	if (can_shuffle && _getBoolean(parser_root, "can_shuffle", &v) == 0)
		*can_shuffle = v;
	if (can_repeat_context && _getBoolean(parser_root, "can_repeat_context", &v) == 0)
		*can_repeat_context = v;
	if (can_repeat_track && _getBoolean(parser_root, "can_repeat_track", &v) == 0)
		*can_repeat_track = v;
	return ret;
}

int tqc_json_get_error_info(const char *json, tqc_json_error_info_s *out)
{
	static const field_s f[] = {
		FIELD(tqc_json_error_info_s, "code", F_INT, code),
		FIELD(tqc_json_error_info_s, "short_text", F_STR, short_text),
		FIELD(tqc_json_error_info_s, "long_text", F_STR, long_text),
	};
	return _read_record(json, out, f, NFIELDS(f));
}

// Rows may stand in any order, since each path is resolved from the root again and each offset is
// independent.
int tqc_json_get_player_state(const char *json, tqc_json_player_state_s *out)
{
	typedef tqc_json_player_state_s S;
	static const field_s f[] = {
		FIELD(S, "track.saved", F_BOOL, saved),
		FIELD(S, "track.duration_ms", F_INT, duration_ms),
		FIELD(S, "track.name", F_STR, name),
		FIELD(S, "track.uri", F_STR, uri),
		FIELD(S, "track.image_id", F_STR, image_id),
		FIELD(S, "track.is_episode", F_BOOL, is_episode),
		FIELD(S, "track.is_podcast", F_BOOL, is_podcast),
		FIELD(S, "track.album.name", F_STR, album_name),
		FIELD(S, "track.album.type", F_STR, album_type),
		FIELD(S, "track.album.uri", F_STR, album_uri),
		FIELD(S, "track.artist.name", F_STR, artist_name),
		FIELD(S, "track.artist.type", F_STR, artist_type),
		FIELD(S, "track.artist.uri", F_STR, artist_uri),
		FIELD(S, "playback_options.shuffle", F_BOOL, shuffle),
		FIELD(S, "playback_options.repeat", F_INT, repeat),
		FIELD(S, "playback_restrictions.can_skip_next", F_BOOL, can_skip_next),
		FIELD(S, "playback_restrictions.can_skip_prev", F_BOOL, can_skip_prev),
		FIELD(S, "playback_restrictions.can_repeat_track", F_BOOL, can_repeat_track),
		FIELD(S, "playback_restrictions.can_repeat_context", F_BOOL, can_repeat_context),
		FIELD(S, "playback_restrictions.can_toggle_shuffle", F_BOOL, can_toggle_shuffle),
		FIELD(S, "playback_restrictions.can_seek", F_BOOL, can_seek),
		FIELD(S, "is_paused", F_BOOL, is_paused),
		FIELD(S, "playback_speed", F_FLOAT, playback_speed),
		FIELD(S, "playback_position", F_INT, playback_position),
	};
	return _read_record(json, out, f, NFIELDS(f));
}

int tqc_json_get_track(const char *json, tqc_json_track_s *out)
{
	typedef tqc_json_track_s S;
	static const field_s f[] = {
		FIELD(S, "album.id", F_STR, album_id),
		FIELD(S, "album.uri", F_STR, album_uri),
		FIELD(S, "album.name", F_STR, album_name),
		FIELD(S, "artist.id", F_STR, artist_id),
		FIELD(S, "artist.uri", F_STR, artist_uri),
		FIELD(S, "artist.name", F_STR, artist_name),
		FIELD(S, "duration_ms", F_INT, duration_ms),
		FIELD(S, "name", F_STR, name),
		FIELD(S, "track_number", F_INT, track_number),
		FIELD(S, "id", F_STR, id),
		FIELD(S, "uri", F_STR, uri),
		FIELD(S, "image_id", F_STR, image_id),
		FIELD(S, "saved", F_BOOL, saved),
		FIELD(S, "rated", F_INT, rated),
		FIELD(S, "can_save", F_BOOL, can_save),
		FIELD(S, "can_rate", F_BOOL, can_rate),
		FIELD(S, "can_start_radio", F_BOOL, can_start_radio),
		FIELD(S, "can_go_to_artist", F_BOOL, can_go_to_artist),
		FIELD(S, "can_go_to_album", F_BOOL, can_go_to_album),
		FIELD(S, "can_add_to_play_queue", F_BOOL, can_add_to_play_queue),
		FIELD(S, "can_skip_next", F_BOOL, can_skip_next),
		FIELD(S, "can_skip_prev", F_BOOL, can_skip_prev),
		FIELD(S, "can_peek_next", F_BOOL, can_peek_next),
		FIELD(S, "can_peek_prev", F_BOOL, can_peek_prev),
		FIELD(S, "can_pause", F_BOOL, can_pause),
		FIELD(S, "can_resume", F_BOOL, can_resume),
		FIELD(S, "can_seek", F_BOOL, can_seek),
		FIELD(S, "can_mute", F_BOOL, can_mute),
		FIELD(S, "type", F_STR, type),
	};
	return _read_record(json, out, f, NFIELDS(f));
}

// image_data is copied as the text it is in the JSON; nothing is decoded here.
int tqc_json_get_image(const char *json, tqc_json_image_s *out)
{
	static const field_s f[] = {
		FIELD(tqc_json_image_s, "image_id", F_STR, image_id),
		FIELD(tqc_json_image_s, "height", F_INT, height),
		FIELD(tqc_json_image_s, "width", F_INT, width),
		FIELD(tqc_json_image_s, "image_data", F_STR, image_data),
	};
	return _read_record(json, out, f, NFIELDS(f));
}

int tqc_json_get_track_elapsed(const char *json, tqc_json_track_elapsed_s *out)
{
	static const field_s f[] = {
		FIELD(tqc_json_track_elapsed_s, "percentage", F_INT, percentage),
		FIELD(tqc_json_track_elapsed_s, "elapsed_time", F_INT, elapsed_time),
		FIELD(tqc_json_track_elapsed_s, "duration_ms", F_INT, duration_ms),
	};
	return _read_record(json, out, f, NFIELDS(f));
}

// The key is looked up even when volume is NULL, so such a call only tells whether a plain volume
// value exists.
int tqc_json_get_volume(const char *json, int *volume)
{
	int ret = _begin(json);
	if (ret != 0)
		return ret;
	double d = 0;
	ret = _getDouble(parser_root, "volume", &d);
	// The cast drops what is left of a fraction: 0.579 becomes 57.9 and is stored as 57. The range
	// is not checked, so 1.2 stores 120.
	if (ret == 0 && volume) {
		/* 0.57 * 100 is 56.99999999999999: round away the binary error
		 * before truncating. */
		double percent = round(d * 100.0 * 1e9) / 1e9;
		*volume = (int)percent;
	}
	return ret;
}

int tqc_json_get_welcome(const char *json, tqc_json_welcome_s *out)
{
	static const field_s f[] = {
		FIELD(tqc_json_welcome_s, "app_version", F_STR, app_version),
		FIELD(tqc_json_welcome_s, "date_time", F_STR, date_time),
	};
	return _read_record(json, out, f, NFIELDS(f));
}

// Wrapped in do/while so that it acts as one statement. free(NULL) does nothing, so unread texts
// need no test, and the reset to NULL lets a record be cleared twice.
#define FREE_TEXT(r, m) \
	do {            \
		free((r)->m); \
		(r)->m = NULL; \
	} while (0)

// Like the other clear functions, it needs a record that a reader has filled or that was zeroed,
// because it frees whatever the pointers hold.
void tqc_json_repeat_clear(tqc_json_repeat_s *r)
{
	if (!r)
		return;
	FREE_TEXT(r, id);
	FREE_TEXT(r, uri);
	memset(r, 0, sizeof(*r));
}

void tqc_json_saved_clear(tqc_json_saved_s *r)
{
	if (!r)
		return;
	FREE_TEXT(r, id);
	FREE_TEXT(r, uri);
	memset(r, 0, sizeof(*r));
}

void tqc_json_shuffle_clear(tqc_json_shuffle_s *r)
{
	if (!r)
		return;
	FREE_TEXT(r, id);
	FREE_TEXT(r, uri);
	memset(r, 0, sizeof(*r));
}

void tqc_json_error_info_clear(tqc_json_error_info_s *r)
{
	if (!r)
		return;
	FREE_TEXT(r, short_text);
	FREE_TEXT(r, long_text);
	memset(r, 0, sizeof(*r));
}

// A new char * member of the record needs a line here too; the memset would otherwise wipe the
// last pointer to its copy.
void tqc_json_player_state_clear(tqc_json_player_state_s *r)
{
	if (!r)
		return;
	FREE_TEXT(r, name);
	FREE_TEXT(r, uri);
	FREE_TEXT(r, image_id);
	FREE_TEXT(r, album_name);
	FREE_TEXT(r, album_type);
	FREE_TEXT(r, album_uri);
	FREE_TEXT(r, artist_name);
	FREE_TEXT(r, artist_type);
	FREE_TEXT(r, artist_uri);
	memset(r, 0, sizeof(*r));
}

// Frees all 11 texts of the record, which are the F_STR rows of tqc_json_get_track.
void tqc_json_track_clear(tqc_json_track_s *r)
{
	if (!r)
		return;
	FREE_TEXT(r, album_name);
	FREE_TEXT(r, album_id);
	FREE_TEXT(r, album_uri);
	FREE_TEXT(r, artist_name);
	FREE_TEXT(r, artist_id);
	FREE_TEXT(r, artist_uri);
	FREE_TEXT(r, name);
	FREE_TEXT(r, id);
	FREE_TEXT(r, uri);
	FREE_TEXT(r, image_id);
	FREE_TEXT(r, type);
	memset(r, 0, sizeof(*r));
}

void tqc_json_image_clear(tqc_json_image_s *r)
{
	if (!r)
		return;
	FREE_TEXT(r, image_id);
	FREE_TEXT(r, image_data);
	memset(r, 0, sizeof(*r));
}

// The records for play status and elapsed track have no such function because they hold only
// integers.
void tqc_json_welcome_clear(tqc_json_welcome_s *r)
{
	if (!r)
		return;
	FREE_TEXT(r, app_version);
	FREE_TEXT(r, date_time);
	memset(r, 0, sizeof(*r));
}
