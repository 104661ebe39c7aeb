/* Reader and writer of the offline maps. A map is checked whole before
 * anything is loaded from it, so a damaged map loads nothing rather than
 * part of itself. Maps are written through a temporary file and a rename:
 * the main program reads them while the service rewrites them. */
#define LOG_TAG "TUNELOX_COMMON"

#include "tqc-prefetch-json.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <glib.h>
#include <json-glib/json-glib.h>

#include "tn-library-path-helper.h"
#include "tqc-common-json.h"
#include "tunelox-common/tqc-log.h"

// The save functions stamp this number on the maps. On load, requestMap and storageKeyMap must
// carry exactly this value or nothing is taken from them, so raising it drops the existing files
// of those two maps. trackMap gets the number when its file is first made, but its loader does not
// compare it.
#define TQC_PREFETCH_JSON_VERSION 1
// Put after the storage key and a dot, so it holds no dot itself.
#define TQC_PREFETCH_STORAGE_EXT "tn"

/* How a member must look; a JSON null counts as missing. */
enum _tqc_member_kind { TQC_MEMBER_TEXT, TQC_MEMBER_INT, TQC_MEMBER_BOOL, TQC_MEMBER_ARRAY };

// An absent or null member passes, because the readers below turn it into a default. A present one
// must match exactly: "total": 3 passes as TQC_MEMBER_INT, while "total": 3.5 is a double and
// fails, as does "total": "3".
static bool _tqc_prefetch_json_member_ok(JsonObject *o, const char *name, _tqc_member_kind kind)
{
	JsonNode *m = json_object_get_member(o, name);
	if (!m || JSON_NODE_HOLDS_NULL(m))
		return true;
	// Arrays are settled before the value test, since an array node does not hold a value and
	// would be refused there.
	if (kind == TQC_MEMBER_ARRAY)
		return JSON_NODE_HOLDS_ARRAY(m);
	if (!JSON_NODE_HOLDS_VALUE(m))
		return false;
	GType t = json_node_get_value_type(m);
	switch (kind) {
	case TQC_MEMBER_TEXT: return t == G_TYPE_STRING;
	case TQC_MEMBER_INT: return t == G_TYPE_INT64;
	case TQC_MEMBER_BOOL: return t == G_TYPE_BOOLEAN;
	default: return false;
	}
}

/* Member readers for checked objects: missing reads as NULL, 0, false. */
static char *_tqc_prefetch_json_text(JsonObject *o, const char *name)
{
	// Returns a copy the caller frees, so it outlives the parser. The member must have passed the
	// TQC_MEMBER_TEXT check: json_node_get_string gives NULL for a number, and strdup must not be
	// given NULL.
	JsonNode *m = json_object_get_member(o, name);
	return m && JSON_NODE_HOLDS_VALUE(m) ? strdup(json_node_get_string(m)) : NULL;
}

static int32_t _tqc_prefetch_json_int(JsonObject *o, const char *name)
{
	JsonNode *m = json_object_get_member(o, name);
	// json-glib keeps integers in 64 bits while the map structs keep 32, hence the cast. A null
	// member does not hold a value and reads as 0.
	return m && JSON_NODE_HOLDS_VALUE(m) ? (int32_t)json_node_get_int(m) : 0;
}

static int32_t _tqc_prefetch_json_bool(JsonObject *o, const char *name)
{
	JsonNode *m = json_object_get_member(o, name);
	// Gives 1 or 0 as an integer, the form in which the structs keep their flags.
	return m && JSON_NODE_HOLDS_VALUE(m) && json_node_get_boolean(m) ? 1 : 0;
}

/* Parses a map file; NULL (logged with the parser's message) on failure.
 * The file is read first: one that cannot be opened fails with GLib's
 * message, the one json-glib passes on, without loading json-glib (a start
 * without offline maps then never needs it), and a damaged one must not
 * exhaust the parser's stack. */
static JsonParser *_tqc_prefetch_json_parse(const char *path)
{
	GError *err = NULL;
	gchar *data = NULL;
	gsize len = 0;
	if (!g_file_get_contents(path, &data, &len, &err)) {
		TQC_LOGE("parse error [%s] [%s]", err->message, path);
		g_error_free(err);
		return NULL;
	}
	JsonParser *parser = json_parser_new();
	// A failing load has to fill err, as its message is read just below. The parser is then
	// dropped and NULL returned, so callers have a single failure sign for both an unreadable and
	// a malformed file.
	if (!tqc_common_json_load(parser, data, (long)len, &err)) {
		TQC_LOGE("parse error [%s] [%s]", err->message, path);
		g_error_free(err);
		g_object_unref(parser);
		parser = NULL;
	}
	g_free(data);
	return parser;
}

/* The root object of a parsed map, or NULL (logged). */
static JsonObject *_tqc_prefetch_json_root(JsonParser *parser, const char *path)
{
	// The object returned belongs to the parser: it must not be unreferenced, and it is valid only
	// as long as the parser lives. A file without any JSON value has a NULL root.
	JsonNode *root = json_parser_get_root(parser);
	if (!root || !JSON_NODE_HOLDS_OBJECT(root)) {
		TQC_LOGE("no JSON object in [%s]", path);
		return NULL;
	}
	return json_node_get_object(root);
}

/* Checks "version" and "items" of requestMap or storageKeyMap.
 * 1: load *items (NULL when there are none); 0: another version, load
 * nothing; -1: wrong types (logged). */
static int _tqc_prefetch_json_header(JsonObject *root, const char *path, JsonArray **items)
{
	*items = NULL;
	// Types come before the version comparison, so "version": "1" is reported as damage (-1) and
	// not taken for another version (0).
	if (!_tqc_prefetch_json_member_ok(root, "version", TQC_MEMBER_INT) ||
	    !_tqc_prefetch_json_member_ok(root, "items", TQC_MEMBER_ARRAY)) {
		TQC_LOGE("wrong member types in [%s]", path);
		return -1;
	}
	// A missing version reads as 0, which differs from 1: such a file loads nothing but does not
	// count as damaged.
	if (_tqc_prefetch_json_int(root, "version") != TQC_PREFETCH_JSON_VERSION) {
		TQC_LOGE("!!version mismatched!!");
		return 0;
	}
	JsonNode *m = json_object_get_member(root, "items");
	// A null "items" has passed the type check but holds no array, so *items stays NULL and the
	// map counts as empty.
	if (m && JSON_NODE_HOLDS_ARRAY(m))
		*items = json_node_get_array(m);
	return 1;
}

/* Every element an object whose members have the given kinds. */
static bool _tqc_prefetch_json_items_ok(JsonArray *items, const char *const *names, const _tqc_member_kind *kinds,
					int count, const char *path)
{
	// names and kinds run in parallel and both need at least count entries. NULL items stand for
	// an empty map and pass.
	guint n = items ? json_array_get_length(items) : 0;
	for (guint i = 0; i < n; i++) {
		JsonNode *e = json_array_get_element(items, i);
		bool ok = JSON_NODE_HOLDS_OBJECT(e);
		// Testing ok first keeps json_node_get_object away from an element that is no object, and
		// ends the loop at the first wrong member.
		for (int k = 0; ok && k < count; k++)
			ok = _tqc_prefetch_json_member_ok(json_node_get_object(e), names[k], kinds[k]);
		if (!ok) {
			TQC_LOGE("item %u of [%s] has wrong types", i, path);
			return false;
		}
	}
	return true;
}

/* Writes root over path through a temporary file; 0 or -1 (logged). */
static int _tqc_prefetch_json_write(JsonNode *root, const char *path)
{
	JsonGenerator *gen = json_generator_new();
	json_generator_set_root(gen, root);
	gsize len = 0;
	gchar *data = json_generator_to_data(gen, &len);
	g_object_unref(gen);
	GError *err = NULL;
	int ret = 0;
	// The consistent flag makes GLib write a temporary file and rename it over path, so a reader
	// sees either the whole old map or the whole new one. Mode 0644 asks for a file that other
	// users' processes can read but only its owner can write.
	if (!g_file_set_contents_full(path, data, (gssize)len, G_FILE_SET_CONTENTS_CONSISTENT, 0644, &err)) {
		TQC_LOGE("write error [%s] [%s]", err->message, path);
		g_error_free(err);
		ret = -1;
	}
	g_free(data);
	return ret;
}

/* Parses path and checks its version and items: 1 with *parser (the caller
 * unrefs it) and *items set, every item holding the members; 0 for a file
 * of another version (nothing to load); -1 for a damaged file (logged). */
static int _tqc_prefetch_json_load_items(const char *path, const char *const *names,
					 const _tqc_member_kind *kinds, int n, JsonParser **parser,
					 JsonArray **items)
{
	*items = NULL;
	*parser = _tqc_prefetch_json_parse(path);
	// Each step runs only when the one before it succeeded. A result of -1 or 0 can still come
	// with a live parser, for instance when the root is no object, so callers go on to
	// _tqc_prefetch_json_take_items whatever the result; it is what releases the parser.
	JsonObject *root = *parser ? _tqc_prefetch_json_root(*parser, path) : NULL;
	int header = root ? _tqc_prefetch_json_header(root, path, items) : -1;
	// Wrong items turn a good header into -1 before any item is handed out, which is how one bad
	// element rejects the whole file.
	if (header == 1 && !_tqc_prefetch_json_items_ok(*items, names, kinds, n, path))
		header = -1;
	return header;
}

/* Ends a load that _tqc_prefetch_json_load_items began: with header 1
 * hands each item to add, which stops the loop with false (out of memory),
 * then unrefs parser and frees path. 0 when the items were taken or the
 * file was of another version (header 0), -1 for a damaged map. */
template <class Add>
static int _tqc_prefetch_json_take_items(int header, JsonParser *parser, JsonArray *items, char *path, Add add)
{
	// Headers 0 and -1 skip the items but still reach the release below. The elements can be
	// fetched as objects without a test because _tqc_prefetch_json_items_ok has checked them when
	// header is 1.
	if (header == 1) {
		guint n = items ? json_array_get_length(items) : 0;
		for (guint i = 0; i < n; i++)
			if (!add(json_array_get_object_element(items, i)))
				break;
	}
	// items belongs to the parser, so this must come after the loop. What add keeps has to be
	// copied; the callers' lambdas do so through _tqc_prefetch_json_text.
	if (parser)
		g_object_unref(parser);
	free(path);
	return header == 0 || header == 1 ? 0 : -1;
}

/* Writes {"version": <ours>, "items": [<what add puts in b>]} over path
 * and frees path; 0 or -1 (logged). */
template <class Add>
static int _tqc_prefetch_json_save_items(char *path, Add add)
{
	JsonBuilder *b = json_builder_new();
	json_builder_begin_object(b);
	json_builder_set_member_name(b, "version");
	json_builder_add_int_value(b, TQC_PREFETCH_JSON_VERSION);
	json_builder_set_member_name(b, "items");
	json_builder_begin_array(b);
	// The builder stands inside the open array here. add must close each object it begins,
	// otherwise the two end calls below would close the wrong levels.
	add(b);
	json_builder_end_array(b);
	json_builder_end_object(b);
	// The root is handed over with its own reference and needs its own unref besides the
	// builder's.
	JsonNode *root = json_builder_get_root(b);
	int ret = _tqc_prefetch_json_write(root, path);
	json_node_unref(root);
	g_object_unref(b);
	free(path);
	return ret;
}

/* ---- requestMap ---------------------------------------------------------- */

static const char *const tqc_request_members[] = {"uri", "enabled", "state", "total", "index"};
// Runs parallel to tqc_request_members: the kind at an index belongs to the name at the same
// index. A new member needs an entry in both, a higher count in the load call, and a line in both
// lambdas.
static const _tqc_member_kind tqc_request_kinds[] = {TQC_MEMBER_TEXT, TQC_MEMBER_BOOL, TQC_MEMBER_INT,
						     TQC_MEMBER_INT, TQC_MEMBER_INT};

// Appends the requests to *list in file order. Nothing is cleared first, so *list must be NULL or
// a valid list on entry, and loading into a filled list adds to it. When the file is damaged or of
// another version *list is left as it was. The entries are released with
// tqc_prefetch_json_free_prefetch_map.
int tqc_prefetch_json_load_prefetch_map(GList **list)
{
	TQC_RETV_IF(!list, -1);
	char *path = tn_lib_path_get_prefetched_request_map_path();
	TQC_RETV_IF(!path, -1);
	JsonParser *parser = NULL;
	JsonArray *items = NULL;
	// The 5 is the length of both request tables. path is used for the log lines here and is then
	// freed by the take call, so it must not be freed in this function.
	int header = _tqc_prefetch_json_load_items(path, tqc_request_members, tqc_request_kinds, 5, &parser, &items);
	return _tqc_prefetch_json_take_items(header, parser, items, path, [list](JsonObject *o) {
		tqc_prefetch_request_s *r = static_cast<tqc_prefetch_request_s *>(calloc(1, sizeof(*r)));
		if (!r)
			return false;
		// The uri may be missing from a request, which leaves NULL here. _tqc_prefetch_json_find
		// and the save function allow for that.
		r->uri = _tqc_prefetch_json_text(o, "uri");
		r->enabled = _tqc_prefetch_json_bool(o, "enabled");
		r->state = _tqc_prefetch_json_int(o, "state");
		r->total = _tqc_prefetch_json_int(o, "total");
		r->index = _tqc_prefetch_json_int(o, "index");
		*list = g_list_append(*list, r);
		return true;
	});
}

// Writes the complete list over the file. GLib represents a list without elements as NULL, so an
// empty list is refused with -1 and the file keeps what it had.
int tqc_prefetch_json_save_prefetch_map(GList *list)
{
	TQC_RETV_IF(!list, -1);
	char *path = tn_lib_path_get_prefetched_request_map_path();
	TQC_RETV_IF(!path, -1);
	return _tqc_prefetch_json_save_items(path, [list](JsonBuilder *b) {
		for (GList *it = list; it; it = it->next) {
			const tqc_prefetch_request_s *r = static_cast<const tqc_prefetch_request_s *>(it->data);
			if (!r)
				continue;
			json_builder_begin_object(b);
			json_builder_set_member_name(b, "uri");
			// A missing uri is written as null, which the loader's type check accepts and reads
			// back as NULL, so the entry survives a round trip.
			if (r->uri)
				json_builder_add_string_value(b, r->uri);
			else
				json_builder_add_null_value(b);
			json_builder_set_member_name(b, "enabled");
			// Stored as a JSON boolean, since the loader refuses a number for "enabled".
			json_builder_add_boolean_value(b, r->enabled != 0);
			json_builder_set_member_name(b, "state");
			json_builder_add_int_value(b, r->state);
			json_builder_set_member_name(b, "total");
			json_builder_add_int_value(b, r->total);
			json_builder_set_member_name(b, "index");
			json_builder_add_int_value(b, r->index);
			json_builder_end_object(b);
		}
	});
}

void tqc_prefetch_json_free_prefetch_map_data(tqc_prefetch_request_s *request)
{
	TQC_RET_IF(!request);
	free(request->uri);
	free(request);
}

// Gives the typed free function the signature g_list_free_full expects.
static void _tqc_prefetch_json_free_request(gpointer data)
{
	tqc_prefetch_json_free_prefetch_map_data(static_cast<tqc_prefetch_request_s *>(data));
}

// Frees the entries with the list and resets the caller's pointer, so a second call stops at the
// guard.
void tqc_prefetch_json_free_prefetch_map(GList **list)
{
	TQC_RET_IF(!list || !*list);
	g_list_free_full(*list, _tqc_prefetch_json_free_request);
	*list = NULL;
}

/* ---- storageKeyMap ------------------------------------------------------- */

static const char *const tqc_storage_members[] = {"uri", "content", "metadata", "is_downloaded"};
// Parallel to tqc_storage_members, in the same way as the request tables.
static const _tqc_member_kind tqc_storage_kinds[] = {TQC_MEMBER_TEXT, TQC_MEMBER_TEXT, TQC_MEMBER_TEXT,
						     TQC_MEMBER_BOOL};

// Frees the entry and its three strings. The table's own key is a separate copy and is not touched
// here, so an entry still in the table must not be passed in.
void tqc_prefetch_json_free_storage_key_map_data(tqc_storage_key_s *key)
{
	TQC_RET_IF(!key);
	free(key->uri);
	free(key->content_key);
	free(key->metadata_key);
	free(key);
}

// The table's value destructor: it runs when an entry is replaced or removed and when the table is
// destroyed.
static void _tqc_prefetch_json_free_storage_key(gpointer data)
{
	tqc_prefetch_json_free_storage_key_map_data(static_cast<tqc_storage_key_s *>(data));
}

// Makes a new table before any step that can fail. Even when the result is -1 for a damaged file,
// the caller holds an empty table to release with tqc_prefetch_json_free_storage_key_map. A table
// that *table pointed to earlier is overwritten, not freed, so it has to be released before the
// call.
int tqc_prefetch_json_load_storage_key_map(GHashTable **table)
{
	TQC_RETV_IF(!table, -1);
	*table = g_hash_table_new_full(g_str_hash, g_str_equal, free, _tqc_prefetch_json_free_storage_key);
	char *path = tn_lib_path_get_storage_key_map_path();
	TQC_RETV_IF(!path, -1);
	JsonParser *parser = NULL;
	JsonArray *items = NULL;
	// The 4 is the length of both storage tables.
	int header = _tqc_prefetch_json_load_items(path, tqc_storage_members, tqc_storage_kinds, 4, &parser, &items);
	/* The URI is the table's key: an item without one cannot be kept. */
	guint n = header == 1 && items ? json_array_get_length(items) : 0;
	// Runs over all items before the first is taken, so one item without a uri makes the whole map
	// load nothing. Setting header to -1 ends the loop as well.
	for (guint i = 0; header == 1 && i < n; i++) {
		if (!json_object_get_string_member_with_default(json_array_get_object_element(items, i), "uri", NULL)) {
			TQC_LOGE("item %u of [%s] has no uri", i, path);
			header = -1;
		}
	}
	return _tqc_prefetch_json_take_items(header, parser, items, path, [table](JsonObject *o) {
		tqc_storage_key_s *k = static_cast<tqc_storage_key_s *>(calloc(1, sizeof(*k)));
		if (!k)
			return false;
		k->uri = _tqc_prefetch_json_text(o, "uri");
		k->content_key = _tqc_prefetch_json_text(o, "content");
		k->metadata_key = _tqc_prefetch_json_text(o, "metadata");
		k->is_downloaded = _tqc_prefetch_json_bool(o, "is_downloaded");
		// The table frees the key and the value separately, and the value frees its own uri, so
		// the key must be a second copy. When a uri appears twice in the file, the later item
		// replaces the earlier one and the earlier key and entry are freed.
		g_hash_table_replace(*table, strdup(k->uri), k);
		return true;
	});
}

// Unlike the request list, an empty table is not NULL, so it is written as a map with an empty
// "items" array. The order of the items follows the hash table and is not stable.
int tqc_prefetch_json_save_storage_key_map(GHashTable *table)
{
	TQC_RETV_IF(!table, -1);
	char *path = tn_lib_path_get_storage_key_map_path();
	TQC_RETV_IF(!path, -1);
	return _tqc_prefetch_json_save_items(path, [table](JsonBuilder *b) {
		GHashTableIter iter;
		gpointer key, value;
		g_hash_table_iter_init(&iter, table);
		while (g_hash_table_iter_next(&iter, &key, &value)) {
			const tqc_storage_key_s *k = static_cast<const tqc_storage_key_s *>(value);
			if (!k)
				continue;
			json_builder_begin_object(b);
			json_builder_set_member_name(b, "uri");
			// An entry without its own uri is written under its table key, because the loader
			// rejects a map that has an item without one.
			json_builder_add_string_value(b, k->uri ? k->uri : static_cast<const char *>(key));
			// Absent keys are left out instead of being written as null; the loader reads both
			// forms back as NULL.
			if (k->content_key) {
				json_builder_set_member_name(b, "content");
				json_builder_add_string_value(b, k->content_key);
			}
			if (k->metadata_key) {
				json_builder_set_member_name(b, "metadata");
				json_builder_add_string_value(b, k->metadata_key);
			}
			json_builder_set_member_name(b, "is_downloaded");
			json_builder_add_boolean_value(b, k->is_downloaded != 0);
			json_builder_end_object(b);
		}
	});
}

// Destroying the table also frees its keys and entries through the destructors set at load time. A
// NULL table is accepted.
void tqc_prefetch_json_free_storage_key_map(GHashTable **table)
{
	TQC_RET_IF(!table);
	if (*table)
		g_hash_table_destroy(*table);
	*table = NULL;
}

/* The engine's file of a storage key: <offline directory><key>.tn, built the
 * one way the storage callbacks build it. Keys come from the engine and
 * the maps: one that is no plain file name is refused. */
static bool _tqc_prefetch_json_storage_file_is(const char *storage_key, GFileTest test)
{
	// The key becomes part of a path, so a slash or a dot name could lead out of the offline
	// directory. Empty and NULL keys are refused too.
	if (!storage_key || !*storage_key || strcmp(storage_key, ".") == 0 || strcmp(storage_key, "..") == 0 ||
	    strchr(storage_key, '/')) {
		TQC_LOGE("refused storage key");
		return false;
	}
	char *dir = tn_lib_path_get_xeng_offline_cache();
	if (!dir)
		return false;
	// No separator is added, so the directory must end in a slash: "/x/" and the key "ab" give
	// "/x/ab.tn".
	gchar *path = g_strdup_printf("%s%s.%s", dir, storage_key, TQC_PREFETCH_STORAGE_EXT);
	bool ok = g_file_test(path, test);
	g_free(path);
	free(dir);
	return ok;
}

// A track counts as present only when both its content file and its metadata file are regular
// files. The NULL tests come first, so an entry that lacks a key gives false without the "refused
// storage key" log line.
bool tqc_prefetch_json_is_offline_track_exist(const tqc_storage_key_s *key)
{
	TQC_RETV_IF(!key, false);
	return key->content_key && key->metadata_key &&
	       _tqc_prefetch_json_storage_file_is(key->content_key, G_FILE_TEST_IS_REGULAR) &&
	       _tqc_prefetch_json_storage_file_is(key->metadata_key, G_FILE_TEST_IS_REGULAR);
}

// Looks at the metadata alone and does not consult content_key. The test is for existence, not for
// a regular file as it is for tracks.
bool tqc_prefetch_json_is_offline_playlist_metadata_exist(const tqc_storage_key_s *key)
{
	TQC_RETV_IF(!key, false);
	return key->metadata_key && _tqc_prefetch_json_storage_file_is(key->metadata_key, G_FILE_TEST_EXISTS);
}

/* ---- queries ------------------------------------------------------------- */

static const tqc_prefetch_request_s *_tqc_prefetch_json_find(GList *list, const char *uri)
{
	// A linear search in which the first match wins. The result still belongs to the list. uri
	// must not be NULL, which the callers check beforehand.
	for (GList *it = list; it; it = it->next) {
		const tqc_prefetch_request_s *r = static_cast<const tqc_prefetch_request_s *>(it->data);
		if (r && r->uri && strcmp(r->uri, uri) == 0)
			return r;
	}
	return NULL;
}

// Reports the stored state only while the request is enabled; an unknown or disabled group gives
// 0.
int tqc_prefetch_json_get_group_item_state(GList *list, const char *group_uri)
{
	TQC_RETV_IF(!list || !group_uri, 0);
	const tqc_prefetch_request_s *r = _tqc_prefetch_json_find(list, group_uri);
	return r && r->enabled ? r->state : 0;
}

// The track's own files decide first, and the group's state is only a fallback. A track whose
// files are present and flagged is DOWNLOADED even if its group is queued, disabled or not in the
// list. Each call with a known track looks at the disk.
int tqc_prefetch_json_get_track_state(GList *list, GHashTable *table, const char *group_uri, const char *track_uri)
{
	TQC_RETV_IF(!list || !track_uri, 0);
	if (table) {
		const tqc_storage_key_s *k = static_cast<const tqc_storage_key_s *>(g_hash_table_lookup(table, track_uri));
		// The flag alone is not enough, since files can vanish after a download; the files alone
		// are not enough either, since they may belong to an unfinished one.
		if (k && tqc_prefetch_json_is_offline_track_exist(k) && k->is_downloaded)
			return TNCS_PREFETCH_STATE_DOWNLOADED;
	}
	int group = group_uri ? tqc_prefetch_json_get_group_item_state(list, group_uri) : 0;
	switch (group) {
	case TNCS_PREFETCH_STATE_DOWNLOADED:
	case TNCS_PREFETCH_STATE_RESERVED:
		/* The group is complete but this track's files are gone. */
		return TNCS_PREFETCH_STATE_RESERVED;
	case TNCS_PREFETCH_STATE_NONE:
	case TNCS_PREFETCH_STATE_STOPPED:
		return TNCS_PREFETCH_STATE_NONE;
	// Whatever remains, such as a group that is DOWNLOADING or itself QUEUED, means the track is
	// still waiting its turn.
	default:
		return TNCS_PREFETCH_STATE_QUEUED;
	}
}

// *total is written only when the uri is found, and the result is 0 in both cases. The caller sets
// *total beforehand to tell them apart.
int tqc_prefetch_json_get_progress(GList *list, const char *uri, int *total)
{
	TQC_RETV_IF(!list, -1);
	if (!uri || !total)
		return 0;
	const tqc_prefetch_request_s *r = _tqc_prefetch_json_find(list, uri);
	if (r)
		*total = r->total;
	return 0;
}

// Counts requests that are both enabled and QUEUED; the one being downloaded is not included. An
// empty list gives 0.
int tqc_prefetch_json_get_queue_size(GList *list)
{
	int n = 0;
	for (GList *it = list; it; it = it->next) {
		const tqc_prefetch_request_s *r = static_cast<const tqc_prefetch_request_s *>(it->data);
		if (r && r->enabled && r->state == TNCS_PREFETCH_STATE_QUEUED)
			n++;
	}
	return n;
}

// Changes the list in memory only; the caller has to save it for the change to last. The result
// counts the entries that were not skipped, whether or not their values were different before.
int tqc_prefetch_json_stop_unfinished(GList *list)
{
	int n = 0;
	for (GList *it = list; it; it = it->next) {
		tqc_prefetch_request_s *r = static_cast<tqc_prefetch_request_s *>(it->data);
		// DOWNLOADED is tested as a bit, so a state that combines it with other bits is left alone
		// too.
		if (!r || r->state == TNCS_PREFETCH_STATE_STOPPED || (r->state & TNCS_PREFETCH_STATE_DOWNLOADED))
			continue;
		r->enabled = 0;
		// Only a request caught in the middle of its download becomes STOPPED; the other
		// unfinished ones go back to NONE.
		r->state = r->state == TNCS_PREFETCH_STATE_DOWNLOADING ? TNCS_PREFETCH_STATE_STOPPED
								       : TNCS_PREFETCH_STATE_NONE;
		n++;
	}
	return n;
}

/* ---- trackMap ------------------------------------------------------------ */

/* Object items need a text "uri" (or none) and an array of texts
 * "tracks" (or none); other items are skipped. */
static bool _tqc_prefetch_json_track_items_ok(JsonArray *items, const char *path)
{
	guint n = items ? json_array_get_length(items) : 0;
	for (guint i = 0; i < n; i++) {
		JsonNode *e = json_array_get_element(items, i);
		if (!JSON_NODE_HOLDS_OBJECT(e))
			continue;
		JsonObject *o = json_node_get_object(e);
		bool ok = _tqc_prefetch_json_member_ok(o, "uri", TQC_MEMBER_TEXT) &&
			  _tqc_prefetch_json_member_ok(o, "tracks", TQC_MEMBER_ARRAY);
		JsonNode *t = json_object_get_member(o, "tracks");
		if (ok && t && JSON_NODE_HOLDS_ARRAY(t)) {
			JsonArray *a = json_node_get_array(t);
			// A null inside "tracks" is refused, although a null member is accepted: the loader
			// copies each element with strdup, which needs a string.
			for (guint j = 0; ok && j < json_array_get_length(a); j++) {
				JsonNode *x = json_array_get_element(a, j);
				ok = JSON_NODE_HOLDS_VALUE(x) && json_node_get_value_type(x) == G_TYPE_STRING;
			}
		}
		if (!ok) {
			TQC_LOGE("item %u of [%s] has wrong types", i, path);
			return false;
		}
	}
	return true;
}

// Appends the groups to *list in file order, so *list must be NULL or a valid list. Items that are
// no objects are passed over, and the version is not looked at. The result is 0 for a valid map
// even when it has no items.
int tqc_prefetch_json_load_track_map(GList **list)
{
	TQC_RETV_IF(!list, -1);
	char *path = tn_lib_path_get_prefetched_track_map_path();
	TQC_RETV_IF(!path, -1);
	// An absent file is an ordinary state here: it gets a warning instead of the parser's error
	// line, though the result is still -1.
	if (!g_file_test(path, G_FILE_TEST_EXISTS)) {
		TQC_LOGW("no track map file");
		free(path);
		return -1;
	}
	JsonParser *parser = _tqc_prefetch_json_parse(path);
	JsonObject *root = parser ? _tqc_prefetch_json_root(parser, path) : NULL;
	int ret = -1;
	if (root && !_tqc_prefetch_json_member_ok(root, "items", TQC_MEMBER_ARRAY)) {
		TQC_LOGE("wrong member types in [%s]", path);
	} else if (root) {
		JsonNode *m = json_object_get_member(root, "items");
		JsonArray *items = m && JSON_NODE_HOLDS_ARRAY(m) ? json_node_get_array(m) : NULL;
		// The complete check comes before the first append, so *list is untouched when an item is
		// wrong.
		if (_tqc_prefetch_json_track_items_ok(items, path)) {
			guint n = items ? json_array_get_length(items) : 0;
			for (guint i = 0; i < n; i++) {
				JsonNode *e = json_array_get_element(items, i);
				if (!JSON_NODE_HOLDS_OBJECT(e))
					continue;
				JsonObject *o = json_node_get_object(e);
				tqc_track_group_s *g = static_cast<tqc_track_group_s *>(calloc(1, sizeof(*g)));
				if (!g)
					break;
				g->uri = _tqc_prefetch_json_text(o, "uri");
				JsonNode *t = json_object_get_member(o, "tracks");
				if (t && JSON_NODE_HOLDS_ARRAY(t)) {
					JsonArray *a = json_node_get_array(t);
					guint count = json_array_get_length(a);
					// One slot more than needed, zeroed by calloc, so the array ends in NULL as
					// well as having a count: 2 tracks take 3 slots.
					g->tracks = static_cast<char **>(calloc(count + 1, sizeof(char *)));
					for (guint j = 0; g->tracks && j < count; j++)
						g->tracks[j] = strdup(json_array_get_string_element(a, j));
					// count must match the slots that exist, because the free function walks by
					// it.
					g->count = g->tracks ? (int32_t)count : 0;
				}
				*list = g_list_append(*list, g);
			}
			ret = 0;
		}
	}
	if (parser)
		g_object_unref(parser);
	free(path);
	return ret;
}

static void _tqc_prefetch_json_free_group(gpointer data)
{
	tqc_track_group_s *g = static_cast<tqc_track_group_s *>(data);
	if (!g)
		return;
	// The test on tracks covers a group that had no "tracks" member and so has no array.
	for (int32_t i = 0; g->tracks && i < g->count; i++)
		free(g->tracks[i]);
	free(g->tracks);
	free(g->uri);
	free(g);
}

// An empty list is accepted and gives 0; only a NULL pointer to the list gives -1.
int tqc_prefetch_json_free_track_map(GList **list)
{
	TQC_RETV_IF(!list, -1);
	g_list_free_full(*list, _tqc_prefetch_json_free_group);
	*list = NULL;
	return 0;
}

// Replaces one group's tracks by reading the whole file, changing the tree and writing it back, so
// other groups and unknown members are kept. The new entry goes to the end of "items" whatever the
// place of the old one. The strings in tracks are copied and stay the caller's.
int tqc_prefetch_json_update_track_list(const char *group_uri, GList *tracks)
{
	TQC_RETV_IF(!group_uri, -1);
	char *path = tn_lib_path_get_prefetched_track_map_path();
	TQC_RETV_IF(!path, -1);
	JsonParser *parser = NULL;
	JsonNode *root = NULL;
	if (!g_file_test(path, G_FILE_TEST_EXISTS)) {
		// Without a file the map starts as an object holding just the version; "items" is added
		// below if there are tracks.
		root = json_node_init_object(json_node_alloc(), json_object_new());
		json_object_set_int_member(json_node_get_object(root), "version", TQC_PREFETCH_JSON_VERSION);
	} else {
		parser = _tqc_prefetch_json_parse(path);
		JsonObject *o = parser ? _tqc_prefetch_json_root(parser, path) : NULL;
		if (o && !_tqc_prefetch_json_member_ok(o, "items", TQC_MEMBER_ARRAY))
			TQC_LOGE("wrong member types in [%s]", path);
		else if (o)
			root = json_node_copy(json_parser_get_root(parser));
	}
	// root stays NULL when the existing file could not be parsed or has wrong types. Returning
	// here leaves that file as it is instead of writing a map with a single group over it.
	if (!root) {
		if (parser)
			g_object_unref(parser);
		free(path);
		return -1;
	}

	JsonObject *obj = json_node_get_object(root);
	JsonNode *m = json_object_get_member(obj, "items");
	JsonArray *items = m && JSON_NODE_HOLDS_ARRAY(m) ? json_node_get_array(m) : NULL;
	bool add = true;
	// Covers a new file, a missing "items" and a null one. With no tracks either there is nothing
	// to add, and the tree is written without the group. If "items" does exist, a NULL tracks list
	// stores the group with an empty array.
	if (!items) {
		if (!tracks) {
			add = false;
		} else {
			// Setting the member gives the array to obj, so it is fetched again as a borrowed
			// pointer for the append below.
			json_object_set_array_member(obj, "items", json_array_new());
			items = json_object_get_array_member(obj, "items");
		}
	} else {
		for (guint i = 0; i < json_array_get_length(items); i++) {
			JsonNode *e = json_array_get_element(items, i);
			if (!JSON_NODE_HOLDS_OBJECT(e))
				continue;
			JsonNode *u = json_object_get_member(json_node_get_object(e), "uri");
			// The type is tested before the comparison because this function checks only that
			// "items" is an array, not what its elements hold.
			if (u && JSON_NODE_HOLDS_VALUE(u) && json_node_get_value_type(u) == G_TYPE_STRING &&
			    strcmp(json_node_get_string(u), group_uri) == 0) {
				TQC_LOGI("remove old list [%s]", group_uri);
				// Removal shifts the later elements down, so the loop must not go on with the same
				// index; it stops after the first match.
				json_array_remove_element(items, i);
				break;
			}
		}
	}
	if (add) {
		JsonObject *group = json_object_new();
		json_object_set_string_member(group, "uri", group_uri);
		JsonArray *list = json_array_new();
		for (GList *it = tracks; it; it = it->next)
			if (it->data)
				json_array_add_string_element(list, static_cast<const char *>(it->data));
		// The object takes over the array, and the next call gives the group to items, so
		// releasing root is enough for all of them.
		json_object_set_array_member(group, "tracks", list);
		json_array_add_object_element(items, group);
		TQC_LOGI("add new list [%s]", group_uri);
	}
	int ret = _tqc_prefetch_json_write(root, path);
	json_node_unref(root);
	if (parser)
		g_object_unref(parser);
	free(path);
	return ret;
}
