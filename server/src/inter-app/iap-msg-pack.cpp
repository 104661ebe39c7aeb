#include "iap-msg-pack.h"

#include "iap-log.h"

#include <errno.h>
#include <json-glib/json-glib.h>
#include <math.h>
#include <msgpack.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

static void _pack_json_node(msgpack_packer *pk, JsonNode *node);

static void _pack_json_string_len(msgpack_packer *pk, const char *s, size_t n)
{
	/* The phone's reader expects str 16 where str 8 would do. */
	if (n < 32) {
		unsigned char h = (unsigned char)(0xa0 | n);
		pk->callback(pk->data, reinterpret_cast<const char *>(&h), 1);
	} else if (n < 65536) {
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
		msgpack_pack_map(pk, g_list_length(members));
		for (GList *m = members; m; m = m->next) {
			const char *name = static_cast<const char *>(m->data);
			_pack_json_string(pk, name);
			_pack_json_node(pk, json_object_get_member(obj, name));
		}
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

/* ---- direct path ------------------------------------------------------------
 * Plain JSON (the messages the link carries) goes straight to MessagePack
 * without building a json-glib tree. Anything this path is not sure to read
 * exactly as json-glib does (\u escapes, duplicate keys, very long integers,
 * numbers out of range, deep nesting, objects of many members, invalid
 * UTF-8, anything not strict JSON) makes it give up, and json-glib reads the
 * text as before. */

#define IAP_PACK_DIRECT_MAX_DEPTH 64
#define IAP_PACK_DIRECT_MAX_MEMBERS 64

enum { _IAP_TOK_ARRAY, _IAP_TOK_OBJECT, _IAP_TOK_STRING, _IAP_TOK_INT, _IAP_TOK_DOUBLE, _IAP_TOK_TRUE,
       _IAP_TOK_FALSE, _IAP_TOK_NULL };

struct _iap_tok {
	int kind;
	uint32_t count; /* elements of an array, members of an object */
	const char *str; /* string text, not terminated */
	size_t len;
	gint64 i;
	double d;
};

struct _iap_direct {
	const char *p;
	const char *end;
	std::vector<_iap_tok> tape;
	std::string unescaped; /* reserved to the input's size: never moves */
	std::vector<std::pair<const char *, size_t>> keys;
};

static inline void _iap_direct_ws(_iap_direct *d)
{
	while (d->p < d->end && (*d->p == ' ' || *d->p == '\t' || *d->p == '\n' || *d->p == '\r'))
		d->p++;
}

static bool _iap_direct_string(_iap_direct *d, const char **str, size_t *len)
{
	/* at the opening quote */
	const char *start = ++d->p;
	bool high = false;
	while (d->p < d->end && *d->p != '"' && *d->p != '\\') {
		unsigned char c = (unsigned char)*d->p;
		if (c < 0x20)
			return false;
		high |= c >= 0x80;
		d->p++;
	}
	if (d->p >= d->end)
		return false;
	if (*d->p == '"') {
		*str = start;
		*len = (size_t)(d->p - start);
	} else {
		size_t off = d->unescaped.size();
		d->unescaped.append(start, (size_t)(d->p - start));
		while (d->p < d->end && *d->p != '"') {
			unsigned char c = (unsigned char)*d->p;
			if (c < 0x20)
				return false;
			if (c != '\\') {
				high |= c >= 0x80;
				d->unescaped.push_back((char)c);
				d->p++;
				continue;
			}
			if (++d->p >= d->end)
				return false;
			char e;
			switch (*d->p) {
			case '"': e = '"'; break;
			case '\\': e = '\\'; break;
			case '/': e = '/'; break;
			case 'b': e = '\b'; break;
			case 'f': e = '\f'; break;
			case 'n': e = '\n'; break;
			case 'r': e = '\r'; break;
			case 't': e = '\t'; break;
			default: return false;
			}
			d->unescaped.push_back(e);
			d->p++;
		}
		if (d->p >= d->end)
			return false;
		*str = d->unescaped.data() + off;
		*len = d->unescaped.size() - off;
	}
	d->p++; /* closing quote */
	if (high && !g_utf8_validate_len(*str, *len, NULL))
		return false;
	return true;
}

static bool _iap_direct_number(_iap_direct *d, _iap_tok *t)
{
	const char *start = d->p;
	if (d->p < d->end && *d->p == '-')
		d->p++;
	if (d->p >= d->end || !g_ascii_isdigit(*d->p))
		return false;
	if (*d->p == '0') {
		d->p++;
	} else {
		while (d->p < d->end && g_ascii_isdigit(*d->p))
			d->p++;
	}
	bool real = false;
	if (d->p < d->end && *d->p == '.') {
		real = true;
		if (++d->p >= d->end || !g_ascii_isdigit(*d->p))
			return false;
		while (d->p < d->end && g_ascii_isdigit(*d->p))
			d->p++;
	}
	if (d->p < d->end && (*d->p == 'e' || *d->p == 'E')) {
		real = true;
		d->p++;
		if (d->p < d->end && (*d->p == '+' || *d->p == '-'))
			d->p++;
		if (d->p >= d->end || !g_ascii_isdigit(*d->p))
			return false;
		while (d->p < d->end && g_ascii_isdigit(*d->p))
			d->p++;
	}
	/* A name character right after the number is no JSON. */
	if (d->p < d->end && (g_ascii_isalnum(*d->p) || *d->p == '_' || *d->p == '.' || *d->p == '-' || *d->p == '+'))
		return false;
	size_t n = (size_t)(d->p - start);
	char text[64];
	if (n >= sizeof(text))
		return false;
	memcpy(text, start, n);
	text[n] = '\0';
	if (!real) {
		/* Up to 18 digits always fit a signed 64-bit integer. */
		if (n - (start[0] == '-') > 18)
			return false;
		t->kind = _IAP_TOK_INT;
		t->i = g_ascii_strtoll(text, NULL, 10);
		return true;
	}
	errno = 0;
	double v = g_ascii_strtod(text, NULL);
	if (errno != 0 || !isfinite(v))
		return false;
	t->kind = _IAP_TOK_DOUBLE;
	t->d = v;
	return true;
}

static bool _iap_direct_value(_iap_direct *d, int depth)
{
	if (depth > IAP_PACK_DIRECT_MAX_DEPTH)
		return false;
	_iap_direct_ws(d);
	if (d->p >= d->end)
		return false;
	_iap_tok t = {};
	char c = *d->p;
	if (c == '[' || c == '{') {
		bool object = c == '{';
		size_t at = d->tape.size();
		t.kind = object ? _IAP_TOK_OBJECT : _IAP_TOK_ARRAY;
		d->tape.push_back(t);
		size_t first_key = d->keys.size();
		uint32_t n = 0;
		d->p++;
		_iap_direct_ws(d);
		if (d->p < d->end && *d->p == (object ? '}' : ']')) {
			d->p++;
			return true;
		}
		for (;;) {
			if (object) {
				_iap_direct_ws(d);
				if (d->p >= d->end || *d->p != '"')
					return false;
				_iap_tok k = {};
				k.kind = _IAP_TOK_STRING;
				if (!_iap_direct_string(d, &k.str, &k.len))
					return false;
				/* Repeats are looked for pairwise: a big object goes to
				 * json-glib instead. */
				if (d->keys.size() - first_key >= IAP_PACK_DIRECT_MAX_MEMBERS)
					return false;
				for (size_t i = first_key; i < d->keys.size(); i++)
					if (d->keys[i].second == k.len && memcmp(d->keys[i].first, k.str, k.len) == 0)
						return false;
				d->keys.push_back({k.str, k.len});
				d->tape.push_back(k);
				_iap_direct_ws(d);
				if (d->p >= d->end || *d->p != ':')
					return false;
				d->p++;
			}
			if (!_iap_direct_value(d, depth + 1))
				return false;
			n++;
			_iap_direct_ws(d);
			if (d->p >= d->end)
				return false;
			if (*d->p == ',') {
				d->p++;
				continue;
			}
			if (*d->p != (object ? '}' : ']'))
				return false;
			d->p++;
			break;
		}
		d->tape[at].count = n;
		d->keys.resize(first_key);
		return true;
	}
	if (c == '"') {
		t.kind = _IAP_TOK_STRING;
		if (!_iap_direct_string(d, &t.str, &t.len))
			return false;
	} else if (c == '-' || g_ascii_isdigit(c)) {
		if (!_iap_direct_number(d, &t))
			return false;
	} else {
		static const struct {
			const char *word;
			size_t len;
			int kind;
		} words[] = {{"true", 4, _IAP_TOK_TRUE}, {"false", 5, _IAP_TOK_FALSE}, {"null", 4, _IAP_TOK_NULL}};
		bool found = false;
		for (const auto &w : words) {
			if ((size_t)(d->end - d->p) >= w.len && memcmp(d->p, w.word, w.len) == 0) {
				d->p += w.len;
				t.kind = w.kind;
				found = true;
				break;
			}
		}
		if (!found || (d->p < d->end && (g_ascii_isalnum(*d->p) || *d->p == '_')))
			return false;
	}
	d->tape.push_back(t);
	return true;
}

/* true with sbuf filled; false (sbuf untouched) when json-glib must read
 * the text. */
static bool _iap_msg_pack_direct(const char *json, msgpack_sbuffer *sbuf)
{
	_iap_direct d;
	size_t len = strlen(json);
	d.p = json;
	d.end = json + len;
	d.unescaped.reserve(len);
	d.tape.reserve(len / 32 + 8);
	if (!_iap_direct_value(&d, 0))
		return false;
	_iap_direct_ws(&d);
	if (d.p != d.end)
		return false;
	msgpack_packer pk;
	msgpack_packer_init(&pk, sbuf, msgpack_sbuffer_write);
	for (const _iap_tok &t : d.tape) {
		switch (t.kind) {
		case _IAP_TOK_ARRAY: msgpack_pack_array(&pk, t.count); break;
		case _IAP_TOK_OBJECT: msgpack_pack_map(&pk, t.count); break;
		case _IAP_TOK_STRING: _pack_json_string_len(&pk, t.str, t.len); break;
		case _IAP_TOK_INT:
			if (t.i >= 0)
				msgpack_pack_uint64(&pk, (uint64_t)t.i);
			else
				msgpack_pack_int64(&pk, t.i);
			break;
		case _IAP_TOK_DOUBLE: msgpack_pack_double(&pk, t.d); break;
		case _IAP_TOK_TRUE: msgpack_pack_true(&pk); break;
		case _IAP_TOK_FALSE: msgpack_pack_false(&pk); break;
		case _IAP_TOK_NULL: msgpack_pack_nil(&pk); break;
		}
	}
	return true;
}

int iap_msg_json_to_hex(const char *json, char **hex, int *count)
{
	if (!json || !hex || !count) {
		IAP_LOGE("INVALID PARM RETURN FALSE");
		return 0;
	}
	{
		msgpack_sbuffer sbuf;
		msgpack_sbuffer_init(&sbuf);
		if (_iap_msg_pack_direct(json, &sbuf)) {
			*hex = __format_str(sbuf.data, sbuf.size);
			*count = (int)sbuf.size;
			msgpack_sbuffer_destroy(&sbuf);
			return 1;
		}
		msgpack_sbuffer_destroy(&sbuf);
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
	if (root)
		_pack_json_node(&pk, root);
	*hex = __format_str(sbuf.data, sbuf.size);
	*count = (int)sbuf.size;
	msgpack_sbuffer_destroy(&sbuf);
	g_object_unref(parser);
	return 1;
}
