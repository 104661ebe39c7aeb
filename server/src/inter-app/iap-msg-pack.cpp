/*
 * Parses JSON text into a json-glib tree, walks it recursively to append MessagePack to one
 * growing buffer, and renders that buffer as hex text. iap_msg_json_to_hex drives the three steps.
 * The pack helpers share a single packer, so the order of their calls is the order of the bytes,
 * and a container's count has to go out before its elements.
 */
#include "iap-msg-pack.h"

#include "iap-log.h"

#include <json-glib/json-glib.h>
#include <msgpack.h>
#include <stdlib.h>
#include <string.h>

static void _pack_json_node(msgpack_packer *pk, JsonNode *node);

// Writes the length header by hand through the packer's write callback, and leaves only lengths
// from 65536 up to msgpack-c. n counts bytes, not characters.
static void _pack_json_string_len(msgpack_packer *pk, const char *s, size_t n)
{
	/* The phone's reader expects str 16 where str 8 would do. */
	if (n < 32) {
		// The low five bits carry the length, hence the limit of 32: a 5-byte string gets the
		// header a5.
		unsigned char h = (unsigned char)(0xa0 | n);
		pk->callback(pk->data, reinterpret_cast<const char *>(&h), 1);
	} else if (n < 65536) {
		// Big-endian length after the da marker: 40 bytes give da 00 28, 300 bytes give da 01 2c.
		unsigned char h[3] = {0xda, (unsigned char)(n >> 8), (unsigned char)n};
		pk->callback(pk->data, reinterpret_cast<const char *>(h), 3);
	} else {
		msgpack_pack_str(pk, n);
	}
	if (n > 0)
		msgpack_pack_str_body(pk, s, n);
}

static void _pack_json_string(msgpack_packer *pk, const char *s)
{
	_pack_json_string_len(pk, s, strlen(s));
}

static void _pack_json_value(msgpack_packer *pk, JsonNode *node)
{
	GType t = json_node_get_value_type(node);
	if (t == G_TYPE_BOOLEAN) {
		if (json_node_get_boolean(node))
			msgpack_pack_true(pk);
		else
			msgpack_pack_false(pk);
	} else if (t == G_TYPE_INT64) {
		gint64 v = json_node_get_int(node);
		/* The shortest integer form; msgpack-c picks it by value. */
		if (v >= 0)
			msgpack_pack_uint64(pk, (uint64_t)v);
		else
			msgpack_pack_int64(pk, v);
	} else if (t == G_TYPE_DOUBLE) {
		msgpack_pack_double(pk, json_node_get_double(node));
	} else if (t == G_TYPE_STRING) {
		_pack_json_string(pk, json_node_get_string(node));
	} else {
		IAP_LOGE("Unhandled type [%d]", (int)t);
	}
}

static void _pack_json_node(msgpack_packer *pk, JsonNode *node)
{
	switch (json_node_get_node_type(node)) {
	case JSON_NODE_OBJECT: {
		JsonObject *obj = json_node_get_object(node);
		GList *members = json_object_get_members(obj);
		// The map header announces the number of pairs, so the loop must write exactly one key and
		// one value per member.
		msgpack_pack_map(pk, g_list_length(members));
		for (GList *m = members; m; m = m->next) {
			const char *name = static_cast<const char *>(m->data);
			_pack_json_string(pk, name);
			_pack_json_node(pk, json_object_get_member(obj, name));
		}
		// Frees the list cells only; the names belong to the object.
		g_list_free(members);
		break;
	}
	case JSON_NODE_ARRAY: {
		JsonArray *arr = json_node_get_array(node);
		guint n = json_array_get_length(arr);
		msgpack_pack_array(pk, n);
		for (guint i = 0; i < n; i++)
			_pack_json_node(pk, json_array_get_element(arr, i));
		break;
	}
	case JSON_NODE_NULL:
		msgpack_pack_nil(pk);
		break;
	case JSON_NODE_VALUE:
		_pack_json_value(pk, node);
		break;
	}
}

/* Bytes as "%02x" joined by single spaces. */
static char *__format_str(const char *bytes, size_t n)
{
	if (n == 0)
		return NULL;
	// Three characters per byte: two digits and a space, with the terminator in the last space's
	// place. The bytes 82 a1 become "82 a1" in 6 characters.
	char *out = static_cast<char *>(malloc(n * 3));
	if (!out)
		return NULL;
	static const char digits[] = "0123456789abcdef";
	for (size_t i = 0; i < n; i++) {
		unsigned char b = (unsigned char)bytes[i];
		out[i * 3] = digits[b >> 4];
		out[i * 3 + 1] = digits[b & 0x0f];
		out[i * 3 + 2] = i + 1 < n ? ' ' : '\0';
	}
	return out;
}

int iap_msg_json_to_hex(const char *json, char **hex, int *count)
{
	if (!json || !hex || !count) {
		IAP_LOGE("INVALID PARM RETURN FALSE");
		return 0;
	}
	JsonParser *parser = json_parser_new();
	GError *err = NULL;
	if (!json_parser_load_from_data(parser, json, -1, &err)) {
		IAP_LOGE("data loading error.. [%s][%s][%d]", err ? err->message : "", json, (int)strlen(json));
		if (err)
			g_error_free(err);
		g_object_unref(parser);
		return 0;
	}
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	msgpack_packer pk;
	msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
	JsonNode *root = json_parser_get_root(parser);
	// Without a root nothing is packed, so the caller gets 1 with a NULL *hex and a *count of 0.
	if (root)
		_pack_json_node(&pk, root);
	*hex = __format_str(sbuf.data, sbuf.size);
	*count = (int)sbuf.size;
	// *hex is a separate allocation and outlives the buffer.
	msgpack_sbuffer_destroy(&sbuf);
	g_object_unref(parser);
	return 1;
}
