#include "iap-msg-unpack.h"

#include "iap-log.h"

#include <glib.h>
#include <math.h>
#include <json-glib/json-glib.h>
#include <msgpack_bounded.hpp>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#define IAP_UNPACK_TEXT_STEP 8192
/* The zone's first chunk; it grows by further chunks for a bigger message,
 * so a small message does not pay for a half-megabyte allocation. */
#define IAP_UNPACK_ZONE_CHUNK 8192

struct iap_msg_unpacker {
	char *buf;
	size_t cap;
	size_t len;
	bool failed;
	msgpack::zone *zone;
};

iap_msg_unpacker *iap_msg_unpack_create(void)
{
	iap_msg_unpacker *u = static_cast<iap_msg_unpacker *>(calloc(1, sizeof(*u)));
	if (!u)
		return NULL;
	u->buf = static_cast<char *>(malloc(IAP_UNPACK_TEXT_STEP));
	if (u->buf)
		u->buf[0] = '\0';
	u->cap = IAP_UNPACK_TEXT_STEP;
	try {
		u->zone = new msgpack::zone(IAP_UNPACK_ZONE_CHUNK);
	} catch (const std::bad_alloc &) {
		u->zone = NULL;
	}
	if (!u->buf || !u->zone) {
		iap_msg_unpack_destroy(u);
		return NULL;
	}
	return u;
}

void iap_msg_unpack_destroy(iap_msg_unpacker *u)
{
	if (!u)
		return;
	free(u->buf);
	delete u->zone;
	free(u);
}

static void _iap_unpack_write(iap_msg_unpacker *u, const char *text, size_t n)
{
	/* An empty str, bin or ext may come with no data pointer at all. */
	if (u->failed || n == 0)
		return;
	if (u->len + n + 1 > u->cap) {
		size_t grow = (n > IAP_UNPACK_TEXT_STEP ? n : IAP_UNPACK_TEXT_STEP) + 1;
		char *b = static_cast<char *>(realloc(u->buf, u->cap + grow));
		if (!b) {
			IAP_LOGE("realloc failed");
			u->failed = true;
			return;
		}
		u->buf = b;
		u->cap += grow;
	}
	memcpy(u->buf + u->len, text, n);
	u->len += n;
	u->buf[u->len] = '\0';
}

static void _iap_unpack_puts(iap_msg_unpacker *u, const char *text)
{
	_iap_unpack_write(u, text, strlen(text));
}

static void _iap_unpack_json_string(iap_msg_unpacker *u, const char *s, size_t n)
{
	_iap_unpack_puts(u, "\"");
	size_t run = 0;
	for (size_t i = 0; i < n; i++) {
		unsigned char c = (unsigned char)s[i];
		if (c != '"' && c != '\\' && c >= 0x20)
			continue;
		_iap_unpack_write(u, s + run, i - run);
		char esc[8];
		switch (c) {
		case '"': strcpy(esc, "\\\""); break;
		case '\\': strcpy(esc, "\\\\"); break;
		case '\n': strcpy(esc, "\\n"); break;
		case '\r': strcpy(esc, "\\r"); break;
		case '\t': strcpy(esc, "\\t"); break;
		case '\b': strcpy(esc, "\\b"); break;
		case '\f': strcpy(esc, "\\f"); break;
		default: snprintf(esc, sizeof(esc), "\\u%04x", c); break;
		}
		_iap_unpack_puts(u, esc);
		run = i + 1;
	}
	_iap_unpack_write(u, s + run, n - run);
	_iap_unpack_puts(u, "\"");
}

/* The shortest text that reads back as the very value the phone sent (a
 * float 32 as that float), so a volume of 0.57 stays 0.57 and is not cut
 * to 0.56; at least two decimals where it has no exponent (2.5 gives 2.50,
 * -0.5 gives -0.50). */
static void _iap_unpack_float(iap_msg_unpacker *u, double v, bool single)
{
	if (!isfinite(v)) {
		/* JSON has no text for these. */
		_iap_unpack_puts(u, "null");
		return;
	}
	char text[G_ASCII_DTOSTR_BUF_SIZE + 4];
	for (int digits = single ? 6 : 15;; digits++) {
		char format[16];
		snprintf(format, sizeof(format), "%%.%dg", digits);
		g_ascii_formatd(text, G_ASCII_DTOSTR_BUF_SIZE, format, v);
		double back = g_ascii_strtod(text, NULL);
		if (single ? (float)back == (float)v : back == v)
			break;
		if (digits >= (single ? 9 : 17))
			break;
	}
	if (!strpbrk(text, "eE")) {
		char *point = strchr(text, '.');
		size_t decimals = point ? strlen(point + 1) : 0;
		if (!point)
			strcat(text, ".");
		for (; decimals < 2; decimals++)
			strcat(text, "0");
	}
	_iap_unpack_puts(u, text);
}

/* Decimal text of an integer, as "%llu" / "%lld" print it, without the
 * cost of a formatted print for every number of a message. */
static void _iap_unpack_integer(iap_msg_unpacker *u, bool negative, uint64_t magnitude)
{
	char text[24];
	char *p = text + sizeof(text);
	do {
		*--p = (char)('0' + magnitude % 10);
		magnitude /= 10;
	} while (magnitude);
	if (negative)
		*--p = '-';
	_iap_unpack_write(u, p, (size_t)(text + sizeof(text) - p));
}

/* Recursion as deep as the unpacker's depth limit lets a message nest. */
static void __msg_unpack_object_get_buffer(iap_msg_unpacker *u, const msgpack::object *o)
{
	char text[64];
	switch (o->type) {
	case msgpack::type::NIL:
		_iap_unpack_puts(u, "null");
		break;
	case msgpack::type::BOOLEAN:
		_iap_unpack_puts(u, o->via.boolean ? "true" : "false");
		break;
	case msgpack::type::POSITIVE_INTEGER:
		_iap_unpack_integer(u, false, o->via.u64);
		break;
	case msgpack::type::NEGATIVE_INTEGER:
		/* The magnitude in unsigned arithmetic: INT64_MIN has no positive. */
		_iap_unpack_integer(u, o->via.i64 < 0, o->via.i64 < 0 ? 0 - (uint64_t)o->via.i64 : (uint64_t)o->via.i64);
		break;
	case msgpack::type::FLOAT32:
	case msgpack::type::FLOAT64:
		_iap_unpack_float(u, o->via.f64, o->type == msgpack::type::FLOAT32);
		break;
	case msgpack::type::STR:
		_iap_unpack_json_string(u, o->via.str.ptr, o->via.str.size);
		break;
	case msgpack::type::ARRAY:
		_iap_unpack_puts(u, "[");
		for (uint32_t i = 0; i < o->via.array.size; i++) {
			if (i)
				_iap_unpack_puts(u, ",");
			__msg_unpack_object_get_buffer(u, &o->via.array.ptr[i]);
		}
		_iap_unpack_puts(u, "]");
		break;
	case msgpack::type::MAP:
		_iap_unpack_puts(u, "{");
		for (uint32_t i = 0; i < o->via.map.size; i++) {
			if (i)
				_iap_unpack_puts(u, ",");
			__msg_unpack_object_get_buffer(u, &o->via.map.ptr[i].key);
			_iap_unpack_puts(u, ":");
			__msg_unpack_object_get_buffer(u, &o->via.map.ptr[i].val);
		}
		_iap_unpack_puts(u, "}");
		break;
	case msgpack::type::BIN: {
		gchar *b64 = g_base64_encode(reinterpret_cast<const guchar *>(o->via.bin.ptr), o->via.bin.size);
		_iap_unpack_puts(u, "\"");
		_iap_unpack_puts(u, b64);
		_iap_unpack_puts(u, "\"");
		g_free(b64);
		break;
	}
	case msgpack::type::EXT:
		snprintf(text, sizeof(text), "(ext: %d)", (int)o->via.ext.type());
		_iap_unpack_puts(u, text);
		_iap_unpack_puts(u, "\"");
		_iap_unpack_write(u, o->via.ext.data(), o->via.ext.size);
		_iap_unpack_puts(u, "\"");
		break;
	}
}

static int _iap_hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

/* Groups of three characters, the first two a hex byte; ends at the text's
 * end or where a group is followed by the terminating zero. */
static size_t __format_to_string(const char *hex, size_t len, uint8_t *out, size_t cap)
{
	size_t n = 0;
	for (size_t i = 0; i + 1 < len && n < cap; i += 3) {
		int hi = _iap_hex_digit(hex[i]), lo = _iap_hex_digit(hex[i + 1]);
		out[n++] = (uint8_t)((hi < 0 || lo < 0) ? 0 : (hi << 4 | lo));
		if (i + 2 >= len || hex[i + 2] == '\0')
			break;
	}
	return n;
}

int iap_msg_unpack_hex(iap_msg_unpacker *u, const char *hex, int len)
{
	if (!u || !hex || len < 0) {
		IAP_LOGE("INVALID PARM RETURN FALSE");
		return 0;
	}
	u->len = 0;
	u->buf[0] = '\0';
	u->failed = false;
	/* The previous message's objects are not needed any more. */
	u->zone->clear();
	if (len >= IAP_MSG_UNPACK_MAX_HEX) {
		IAP_LOGE("size is too big!![%d]", len);
		return 0;
	}
	/* Three characters a byte: a buffer sized to the text (at most
	 * IAP_MSG_UNPACK_MAX_BYTES) spares zeroing half a megabyte a message. */
	size_t cap = (size_t)len / 3 + 1;
	if (cap > IAP_MSG_UNPACK_MAX_BYTES)
		cap = IAP_MSG_UNPACK_MAX_BYTES;
	/* Only the n bytes written below are read: no zeroing needed. */
	uint8_t *bytes = static_cast<uint8_t *>(malloc(cap));
	if (!bytes)
		return 0;
	size_t n = __format_to_string(hex, (size_t)len, bytes, cap);
	/* A message that is not one whole object, or that the bounds refuse,
	 * reads as null, too short a text to be accepted: a few bytes from the
	 * phone cannot make it allocate gigabytes, and the depth limit bounds
	 * the walk below. Bytes after one whole object do not spoil it; its
	 * texts stay in bytes, which outlive the walk. */
	msgpack::object obj;
	auto zone_of = [u]() -> msgpack::zone & { return *u->zone; };
	tn_msgpack_unpack_bounded(reinterpret_cast<const char *>(bytes), n, false, zone_of, &obj);
	__msg_unpack_object_get_buffer(u, &obj);
	free(bytes);
	if (u->failed || u->len < 5) {
		IAP_LOGE("invalid size = %d", (int)u->len);
		return 0;
	}
	return 1;
}

int iap_msg_unpack_get_buffer(iap_msg_unpacker *u, const char **json, int *len)
{
	if (!u || !json || !len || !u->buf || u->len < 5) {
		IAP_LOGE("invlaid unpack");
		return -1;
	}
	*json = u->buf;
	*len = (int)u->len;
	return 0;
}

int iap_unpack_data(const char *hex, int len, iap_msg_unpacker **unpacker)
{
	if (!hex || len <= 0 || !unpacker)
		return 1;
	*unpacker = iap_msg_unpack_create();
	if (!*unpacker)
		return 2;
	return iap_msg_unpack_hex(*unpacker, hex, len) ? 0 : 2;
}

int iap_msg_get_type_by_hex(const char *hex)
{
	if (!hex || strlen(hex) <= 4) {
		IAP_LOGE("invlaid hex_str");
		return 8;
	}
	char two[3] = {hex[3], hex[4], '\0'};
	return (int)strtol(two, NULL, 16);
}

char *iap_msg_unpack_get_challenge_nonce(const char *json)
{
	if (!json) {
		IAP_LOGE("invlaid data");
		return NULL;
	}
	JsonParser *parser = json_parser_new();
	GError *err = NULL;
	char *nonce = NULL;
	if (!json_parser_load_from_data(parser, json, -1, &err)) {
		IAP_LOGE("json load fail [%s]", err ? err->message : "");
		if (err)
			g_error_free(err);
	} else {
		JsonNode *root = json_parser_get_root(parser);
		if (root && JSON_NODE_HOLDS_ARRAY(root) && json_array_get_length(json_node_get_array(root)) > 2) {
			JsonNode *n = json_array_get_element(json_node_get_array(root), 2);
			if (JSON_NODE_HOLDS_OBJECT(n)) {
				JsonNode *c = json_object_get_member(json_node_get_object(n), "challenge");
				if (c && JSON_NODE_HOLDS_VALUE(c) && json_node_get_value_type(c) == G_TYPE_STRING)
					nonce = strdup(json_node_get_string(c));
			}
		}
	}
	g_object_unref(parser);
	return nonce;
}
