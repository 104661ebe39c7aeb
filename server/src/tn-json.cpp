#include "tn-json.h"

#include "tn-server-log.h"

#include <tqc-common-utils.h>
#include <tqc-client-wire.h>

#include <glib.h>
#include <json-glib/json-glib.h>

#include <stdlib.h>
#include <string.h>

#define TN_JSON_IAP_BROWSE_ROOT "content://com.tunelox.mobile.android.media/browse/browse"
#define TN_JSON_GENRES_AND_MOODS "browse/genres_and_mooods"
#define TN_JSON_BROWSE_ROOT_SIZE 3

struct tn_json_s {
	int protocol;
	JsonParser *reply;
	JsonObject *output;
	JsonArray *items;
	int list_type;
	char *request_uri;
};

int tn_json_new(int protocol, const char *data, long length, tn_json_h **out)
{
	if (!data || !out) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	if (protocol == TN_JSON_PROTOCOL_HTTP) {
		TNS_LOGW("refused: tn_json_new: Web API pages are not part of this build");
		return -1;
	}
	JsonParser *parser = json_parser_new();
	GError *error = NULL;
	if (!json_parser_load_from_data(parser, data, length, &error)) {
		TNS_LOGE("json_parser_load_from_data() .. [%s]", error ? error->message : "");
		g_clear_error(&error);
		g_object_unref(parser);
		return -1;
	}
	tn_json_h *h = g_new0(tn_json_h, 1);
	h->protocol = protocol;
	h->reply = parser;
	*out = h;
	return 0;
}

int tn_json_list_set_type(tn_json_h *h, int list_type, const char *uri)
{
	if (!h)
		return -1;
	h->list_type = list_type;
	g_free(h->request_uri);
	h->request_uri = uri ? g_strndup(uri, strcspn(uri, "?")) : NULL;
	return 0;
}

/* The tunelox URI inside a phone URI: from the "tunelox" after the first
 * "/tunelox" up to the next "/", with "%3A" turned back into ":". */
static char *_tn_json_convert_iap_uri_to_tunelox(const char *uri)
{
	const char *start = uri ? strstr(uri, "/tunelox") : NULL;
	if (!start) {
		TNS_LOGW("INVALID PARAM RETURN");
		return uri ? g_strdup(uri) : NULL;
	}
	start++;
	size_t len = strcspn(start, "/");
	char *cut = g_strndup(start, len);
	char *converted = tqc_common_str_replace(cut, "%3A", ":");
	g_free(cut);
	char *out = g_strdup(converted ? converted : "");
	free(converted);
	return out;
}

static void _tn_json_copy_string(JsonObject *from, JsonObject *to, const char *name)
{
	JsonNode *n = json_object_get_member(from, name);
	if (n && JSON_NODE_HOLDS_VALUE(n) && json_node_get_value_type(n) == G_TYPE_STRING)
		json_object_set_string_member(to, name, json_node_get_string(n));
	else
		json_object_set_null_member(to, name);
}

static bool _tn_json_get_bool(JsonObject *from, const char *name)
{
	JsonNode *n = json_object_get_member(from, name);
	return n && JSON_NODE_HOLDS_VALUE(n) && json_node_get_value_type(n) == G_TYPE_BOOLEAN &&
	       json_node_get_boolean(n);
}

static void _tn_json_copy_int(JsonObject *from, JsonObject *to, const char *name, int override_value)
{
	JsonNode *n = json_object_get_member(from, name);
	if (override_value >= 0)
		json_object_set_int_member(to, name, override_value);
	else if (n && JSON_NODE_HOLDS_VALUE(n) && json_node_get_value_type(n) == G_TYPE_INT64)
		json_object_set_int_member(to, name, json_node_get_int(n));
}

static JsonObject *_tn_json_iap_item(JsonObject *src, int index)
{
	JsonObject *item = json_object_new();
	json_object_set_int_member(item, "index", index);
	_tn_json_copy_string(src, item, "id");
	_tn_json_copy_string(src, item, "title");
	_tn_json_copy_string(src, item, "subtitle");
	_tn_json_copy_string(src, item, "image_id");
	json_object_set_boolean_member(item, "playable", _tn_json_get_bool(src, "playable"));
	json_object_set_boolean_member(item, "has_children", _tn_json_get_bool(src, "has_children"));
	JsonNode *uri_node = json_object_get_member(src, "uri");
	const char *uri = uri_node && JSON_NODE_HOLDS_VALUE(uri_node) &&
					  json_node_get_value_type(uri_node) == G_TYPE_STRING
				  ? json_node_get_string(uri_node)
				  : NULL;
	if (uri) {
		json_object_set_string_member(item, "href", uri);
		char *converted = _tn_json_convert_iap_uri_to_tunelox(uri);
		json_object_set_string_member(item, "uri", converted);
		char *type = NULL;
		if (tqc_common_parse_uri(converted, &type, NULL, NULL) == 0 && type)
			json_object_set_string_member(item, "type", type);
		free(type);
		g_free(converted);
	}
	return item;
}

static int _tn_json_list_analyze_iap(tn_json_h *h, JsonObject *reply)
{
	bool browse_root = h->request_uri && strcmp(h->request_uri, TN_JSON_IAP_BROWSE_ROOT) == 0;
	json_object_set_string_member(h->output, "protocol", "iap");
	_tn_json_copy_int(reply, h->output, "offset", -1);
	_tn_json_copy_int(reply, h->output, "limit", browse_root ? TN_JSON_BROWSE_ROOT_SIZE : -1);
	_tn_json_copy_int(reply, h->output, "total", browse_root ? TN_JSON_BROWSE_ROOT_SIZE : -1);

	JsonNode *items = json_object_get_member(reply, "items");
	if (!items)
		return 0;
	if (!JSON_NODE_HOLDS_ARRAY(items)) {
		/* A malformed reply must not replace a cached page. */
		TNS_LOGE("items is not an array");
		return -1;
	}
	h->items = json_array_new();
	JsonArray *array = json_node_get_array(items);
	guint n = json_array_get_length(array);
	for (guint i = 0; i < n; i++) {
		JsonNode *e = json_array_get_element(array, i);
		if (!JSON_NODE_HOLDS_OBJECT(e)) {
			TNS_LOGW("invalid item [%u]", i);
			continue;
		}
		json_array_add_object_element(h->items, _tn_json_iap_item(json_node_get_object(e), (int)i));
	}
	if (browse_root) {
		JsonObject *genres = json_object_new();
		json_object_set_string_member(genres, "id", TN_JSON_GENRES_AND_MOODS);
		json_object_set_string_member(genres, "uri", TN_JSON_GENRES_AND_MOODS);
		json_object_set_string_member(genres, "href", TN_JSON_GENRES_AND_MOODS);
		json_object_set_string_member(genres, "title", "Genres & Moods");
		json_object_set_string_member(genres, "subtitle", "");
		json_object_set_boolean_member(genres, "playable", FALSE);
		json_object_set_boolean_member(genres, "has_children", TRUE);
		json_object_set_string_member(genres, "image_rel", "icons/KT4_GenresMoods_Icon.png");
		json_array_add_object_element(h->items, genres);
	}
	json_object_set_array_member(h->output, "items", h->items);
	return 0;
}

int tn_json_list_parse(tn_json_h *h)
{
	JsonNode *root = h && h->reply ? json_parser_get_root(h->reply) : NULL;
	if (!root || !JSON_NODE_HOLDS_OBJECT(root)) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	if (h->output)
		json_object_unref(h->output);
	h->output = json_object_new();
	h->items = NULL;
	return _tn_json_list_analyze_iap(h, json_node_get_object(root));
}

int tn_json_list_get_page_info(tn_json_h *h, int *offset, int *limit, int *total)
{
	if (!h || !h->output)
		return -1;
	if (offset && json_object_has_member(h->output, "offset"))
		*offset = (int)json_object_get_int_member(h->output, "offset");
	if (limit && json_object_has_member(h->output, "limit"))
		*limit = (int)json_object_get_int_member(h->output, "limit");
	if (total && json_object_has_member(h->output, "total"))
		*total = (int)json_object_get_int_member(h->output, "total");
	return 0;
}

int tn_json_save_to_file(tn_json_h *h, const char *path)
{
	if (!h || !h->output || !path)
		return -1;
	JsonNode *root = json_node_new(JSON_NODE_OBJECT);
	json_node_set_object(root, h->output);
	JsonGenerator *gen = json_generator_new();
	json_generator_set_root(gen, root);
	GError *error = NULL;
	int ret = 0;
	/* json_generator_to_file writes a temporary file and renames it. */
	if (!json_generator_to_file(gen, path, &error)) {
		TNS_LOGE("json_generator_to_file() ... [%s][%s]", error ? error->message : "", path);
		g_clear_error(&error);
		ret = -1;
	}
	g_object_unref(gen);
	json_node_unref(root);
	return ret;
}

void tn_json_destroy(tn_json_h *h)
{
	if (!h)
		return;
	if (h->output)
		json_object_unref(h->output);
	if (h->reply)
		g_object_unref(h->reply);
	g_free(h->request_uri);
	g_free(h);
}

char *tn_json_array_to_text(JsonArray *array)
{
	JsonNode *root = json_node_new(JSON_NODE_ARRAY);
	json_node_take_array(root, array);
	JsonGenerator *gen = json_generator_new();
	json_generator_set_root(gen, root);
	char *text = json_generator_to_data(gen, NULL);
	g_object_unref(gen);
	json_node_unref(root);
	return text;
}
