/*
 * Stores typed values under unique text keys and converts them to and from MessagePack. Every
 * value, single or array, is kept as a list of byte strings, and the type decides how the getters
 * and the packer read it. Adders go through one function that refuses duplicates, and getters
 * through one that checks key and type and hands out pointers into the stored strings. Encoding
 * packs the items directly; decoding unpacks with limits, rebuilds the result as C objects and
 * then validates them into a new bundle. Results are also kept per thread for callers that get no
 * code back.
 */
#include "bundle.h"
#include "bundle_internal.h"

#include <dlog.h>

#include <msgpack_bounded.hpp>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#define TAG "TNHOST"

// One entry of a bundle, also handed to iterators as the opaque bundle_keyval_t.
struct keyval_t {
	std::string key;
	int type;
	// Moving an entry hands over this vector's storage without moving the strings inside, so value
	// pointers given out earlier survive when other keys are added or deleted.
	std::vector<std::string> values; /* one for str and byte */
	/* Views handed out by the array getters, rebuilt on each get. */
	std::vector<const char *> str_view;
	// Filled for string arrays too, because bundle_keyval_get_array_val returns this view for both
	// array types.
	std::vector<void *> byte_view;
	// The same sizes are kept in two widths, since one getter returns unsigned int and the other
	// size_t elements.
	std::vector<unsigned int> size_view;
	std::vector<size_t> size_view_long;
};

// A vector searched from the front: it keeps insertion order, which iteration and encoding follow,
// and a lookup costs time linear in the number of keys.
struct _bundle_t {
	std::vector<keyval_t> items;
};

// Overwritten by successful calls as well, so it must be read right after the call in question.
static thread_local int bundle_last_result;

int get_last_result(void)
{
	return bundle_last_result;
}

// Stores the code and passes it back, so that a function can record and return its result in one
// statement.
static int _bundle_result(int r)
{
	bundle_last_result = r;
	return r;
}

// The pointer leads into the items vector: adding or deleting a key may invalidate it, so it must
// not be kept across such a call.
static keyval_t *_bundle_find(bundle *b, const char *key)
{
	for (keyval_t &kv : b->items)
		if (kv.key == key)
			return &kv;
	return NULL;
}

bundle *bundle_create(void)
{
	// The nothrow form gives NULL when the bundle itself cannot be allocated, which is then
	// reported as a result code.
	bundle *b = new (std::nothrow) _bundle_t();
	_bundle_result(b ? BUNDLE_ERROR_NONE : BUNDLE_ERROR_OUT_OF_MEMORY);
	return b;
}

int bundle_free(bundle *b)
{
	if (!b)
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	delete b;
	return _bundle_result(BUNDLE_ERROR_NONE);
}

bundle *bundle_dup(bundle *b)
{
	if (!b) {
		_bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
		return NULL;
	}
	bundle *d = new (std::nothrow) _bundle_t();
	if (!d) {
		_bundle_result(BUNDLE_ERROR_OUT_OF_MEMORY);
		return NULL;
	}
	// The views are left out of the copy on purpose: they point into the source's strings and
	// would dangle once the source is freed. The copy builds its own at its first array get.
	for (const keyval_t &kv : b->items) {
		keyval_t c;
		c.key = kv.key;
		c.type = kv.type;
		c.values = kv.values;
		d->items.push_back(std::move(c));
	}
	_bundle_result(BUNDLE_ERROR_NONE);
	return d;
}

int bundle_get_count(bundle *b)
{
	// Leaves the last result untouched, for NULL too.
	return b ? (int)b->items.size() : 0;
}

int bundle_del(bundle *b, const char *key)
{
	if (!b || !key)
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	for (size_t i = 0; i < b->items.size(); i++) {
		// Adding and decoding both refuse duplicates, so the first match is the only one. The
		// remaining entries keep their order.
		if (b->items[i].key == key) {
			b->items.erase(b->items.begin() + (long)i);
			return _bundle_result(BUNDLE_ERROR_NONE);
		}
	}
	return _bundle_result(BUNDLE_ERROR_KEY_NOT_AVAILABLE);
}

int bundle_get_type(bundle *b, const char *key)
{
	if (!b || !key) {
		_bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
		return BUNDLE_TYPE_NONE;
	}
	keyval_t *kv = _bundle_find(b, key);
	if (!kv) {
		_bundle_result(BUNDLE_ERROR_KEY_NOT_AVAILABLE);
		return BUNDLE_TYPE_NONE;
	}
	_bundle_result(BUNDLE_ERROR_NONE);
	return kv->type;
}

// The one way in for all adders. It refuses an empty key and an existing one, so a value is
// replaced by deleting the key first.
static int _bundle_add(bundle *b, const char *key, int type, std::vector<std::string> values)
{
	if (!b || !key || !*key)
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	if (_bundle_find(b, key))
		return _bundle_result(BUNDLE_ERROR_KEY_EXISTS);
	keyval_t kv;
	kv.key = key;
	kv.type = type;
	kv.values = std::move(values);
	b->items.push_back(std::move(kv));
	return _bundle_result(BUNDLE_ERROR_NONE);
}

int bundle_add_str(bundle *b, const char *key, const char *str)
{
	if (!str)
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	// The text is copied; the caller keeps its own.
	return _bundle_add(b, key, BUNDLE_TYPE_STR, {std::string(str)});
}

int bundle_add_byte(bundle *b, const char *key, const void *bytes, const size_t size)
{
	// NULL is accepted together with size 0 and stores an empty value.
	if (!bytes && size > 0)
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	std::string v;
	if (size > 0)
		v.assign(static_cast<const char *>(bytes), size);
	// One element even when empty, because the readers of single values use values[0] without
	// checking.
	return _bundle_add(b, key, BUNDLE_TYPE_BYTE, {v});
}

int bundle_add_str_array(bundle *b, const char *key, const char **str_array, const int len)
{
	if (len < 0 || (len > 0 && !str_array))
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	std::vector<std::string> values;
	// A NULL element becomes an empty string, so positions and count stay as the caller gave them.
	for (int i = 0; i < len; i++)
		values.push_back(str_array[i] ? str_array[i] : "");
	return _bundle_add(b, key, BUNDLE_TYPE_STR_ARRAY, values);
}

int bundle_add_byte_array(bundle *b, const char *key, const unsigned int len)
{
	return _bundle_add(b, key, BUNDLE_TYPE_BYTE_ARRAY, std::vector<std::string>(len));
}

// Replaces one element of an existing byte array and never grows it: after adding with len 3, idx
// 0 to 2 are valid and 3 is out of bounds. Pointers obtained earlier for this key must be fetched
// again.
int bundle_set_byte_array_element(bundle *b, const char *key, const unsigned int idx,
				  const void *bytes, const size_t size)
{
	if (!b || !key || (!bytes && size > 0))
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	keyval_t *kv = _bundle_find(b, key);
	if (!kv)
		return _bundle_result(BUNDLE_ERROR_KEY_NOT_AVAILABLE);
	if (kv->type != BUNDLE_TYPE_BYTE_ARRAY)
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	if (idx >= kv->values.size())
		return _bundle_result(BUNDLE_ERROR_INDEX_OUT_OF_BOUNDS);
	kv->values[idx].assign(static_cast<const char *>(bytes), size);
	return _bundle_result(BUNDLE_ERROR_NONE);
}

// Shared lookup of the typed getters. A missing key and a key of another type give different
// codes, and *out is written on success only.
static int _bundle_get(bundle *b, const char *key, int type, keyval_t **out)
{
	if (!b || !key)
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	keyval_t *kv = _bundle_find(b, key);
	if (!kv)
		return _bundle_result(BUNDLE_ERROR_KEY_NOT_AVAILABLE);
	if (kv->type != type)
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	*out = kv;
	return _bundle_result(BUNDLE_ERROR_NONE);
}

int bundle_get_str(bundle *b, const char *key, char **str)
{
	keyval_t *kv = NULL;
	if (!str)
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	int r = _bundle_get(b, key, BUNDLE_TYPE_STR, &kv);
	// On failure *str keeps whatever the caller had in it.
	if (r == BUNDLE_ERROR_NONE)
		*str = const_cast<char *>(kv->values[0].c_str());
	return r;
}

int bundle_get_byte(bundle *b, const char *key, void **bytes, size_t *size)
{
	keyval_t *kv = NULL;
	if (!bytes || !size)
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	int r = _bundle_get(b, key, BUNDLE_TYPE_BYTE, &kv);
	if (r == BUNDLE_ERROR_NONE) {
		*bytes = const_cast<char *>(kv->values[0].data());
		*size = kv->values[0].size();
	}
	return r;
}

// Rebuilds all views from the current values, so each array get replaces the pointers and sizes an
// earlier get of the same key returned.
static void _bundle_fill_views(keyval_t *kv)
{
	kv->str_view.clear();
	kv->byte_view.clear();
	kv->size_view.clear();
	kv->size_view_long.clear();
	for (std::string &v : kv->values) {
		kv->str_view.push_back(v.c_str());
		kv->byte_view.push_back(const_cast<char *>(v.data()));
		// A string's size counts its NUL, a byte element's does not: "ab" gives 3 in a string
		// array and 2 in a byte array.
		kv->size_view.push_back((unsigned int)v.size() + (kv->type == BUNDLE_TYPE_STR_ARRAY ? 1 : 0));
		kv->size_view_long.push_back(v.size() + (kv->type == BUNDLE_TYPE_STR_ARRAY ? 1 : 0));
	}
}

const char **bundle_get_str_array(bundle *b, const char *key, int *len)
{
	keyval_t *kv = NULL;
	if (_bundle_get(b, key, BUNDLE_TYPE_STR_ARRAY, &kv) != BUNDLE_ERROR_NONE)
		return NULL;
	// Must follow the type check and precede the read of str_view, which is empty or outdated
	// until then.
	_bundle_fill_views(kv);
	if (len)
		*len = (int)kv->values.size();
	// An empty array also gives NULL, but with *len 0 and the last result BUNDLE_ERROR_NONE, which
	// tells it from a failure.
	return kv->str_view.empty() ? NULL : kv->str_view.data();
}

int bundle_get_byte_array(bundle *b, const char *key, void ***byte_array, unsigned int *len,
			  unsigned int **array_element_size)
{
	keyval_t *kv = NULL;
	if (!byte_array || !len || !array_element_size)
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	int r = _bundle_get(b, key, BUNDLE_TYPE_BYTE_ARRAY, &kv);
	if (r != BUNDLE_ERROR_NONE)
		return r;
	// Element pointers and sizes come from the same pass, so index i of one array belongs to index
	// i of the other.
	_bundle_fill_views(kv);
	*byte_array = kv->byte_view.empty() ? NULL : kv->byte_view.data();
	*len = (unsigned int)kv->values.size();
	*array_element_size = kv->size_view.empty() ? NULL : kv->size_view.data();
	return r;
}

void bundle_foreach(bundle *b, bundle_iterator_t iter, void *user_data)
{
	if (!b || !iter) {
		_bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
		return;
	}
	/* The callback may not change the bundle; walk a snapshot of keys. */
	std::vector<std::string> keys;
	for (const keyval_t &kv : b->items)
		keys.push_back(kv.key);
	for (const std::string &k : keys) {
		// Looked up anew for each key instead of keeping a pointer into the vector; a key that is
		// gone by its turn is skipped.
		keyval_t *kv = _bundle_find(b, k.c_str());
		if (kv)
			iter(kv->key.c_str(), kv->type, kv, user_data);
	}
	_bundle_result(BUNDLE_ERROR_NONE);
}

int bundle_keyval_get_type(bundle_keyval_t *kv)
{
	if (!kv) {
		_bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
		return BUNDLE_TYPE_NONE;
	}
	_bundle_result(BUNDLE_ERROR_NONE);
	return kv->type;
}

int bundle_keyval_type_is_array(bundle_keyval_t *kv)
{
	if (!kv) {
		_bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
		// Distinct from 0, so NULL is not mistaken for a single value.
		return -1;
	}
	_bundle_result(BUNDLE_ERROR_NONE);
	// The type values carry the flag themselves: BUNDLE_TYPE_STR_ARRAY is 0x602 and contains
	// 0x0200, BUNDLE_TYPE_STR is 0x401 and does not.
	return (kv->type & BUNDLE_TYPE_ARRAY) ? 1 : 0;
}

int bundle_keyval_get_basic_val(bundle_keyval_t *kv, void **val, size_t *size)
{
	// Arrays are refused here because they may hold no element at all, and values[0] below needs
	// one.
	if (!kv || !val || (kv->type & BUNDLE_TYPE_ARRAY))
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	*val = const_cast<char *>(kv->values[0].c_str());
	// The size is optional. "ab" reports 3 as a string, with its NUL, and 2 as a byte value.
	if (size)
		*size = kv->values[0].size() + (kv->type == BUNDLE_TYPE_STR ? 1 : 0);
	return _bundle_result(BUNDLE_ERROR_NONE);
}

int bundle_keyval_get_array_val(bundle_keyval_t *kv, void ***array_val, unsigned int *array_len,
				size_t **array_item_size)
{
	if (!kv || !array_val || !array_len || !(kv->type & BUNDLE_TYPE_ARRAY))
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	// Serves both array types through byte_view; for a string array its pointers lead to
	// NUL-terminated texts.
	_bundle_fill_views(kv);
	*array_val = kv->byte_view.empty() ? NULL : kv->byte_view.data();
	*array_len = (unsigned int)kv->values.size();
	if (array_item_size)
		*array_item_size = kv->size_view_long.empty() ? NULL : kv->size_view_long.data();
	return _bundle_result(BUNDLE_ERROR_NONE);
}

/* ---- MessagePack form ------------------------------------------------------ */

void _bundle_pack(bundle *b, msgpack_packer *pk)
{
	// The map header announces the number of pairs, so exactly one key and one value must follow
	// for each item.
	msgpack_pack_map(pk, b->items.size());
	for (const keyval_t &kv : b->items) {
		msgpack_pack_str_with_body(pk, kv.key.data(), kv.key.size());
		switch (kv.type) {
		case BUNDLE_TYPE_STR:
			msgpack_pack_str_with_body(pk, kv.values[0].data(), kv.values[0].size());
			break;
		case BUNDLE_TYPE_BYTE:
			msgpack_pack_bin_with_body(pk, kv.values[0].data(), kv.values[0].size());
			break;
		case BUNDLE_TYPE_STR_ARRAY:
			msgpack_pack_array(pk, kv.values.size());
			for (const std::string &v : kv.values)
				msgpack_pack_str_with_body(pk, v.data(), v.size());
			break;
		// Byte arrays: the adders and the decoder create just the four types, and the other three
		// are handled above.
		default:
			msgpack_pack_array(pk, kv.values.size());
			for (const std::string &v : kv.values)
				msgpack_pack_bin_with_body(pk, v.data(), v.size());
			break;
		}
	}
}

// Accepts str alone; for any other type it returns false and leaves *ptr and *len unset.
bool _bundle_object_str(const msgpack_object *obj, const char **ptr, size_t *len)
{
	if (obj->type == MSGPACK_OBJECT_STR) {
		*ptr = obj->via.str.ptr;
		*len = obj->via.str.size;
		return true;
	}
	return false;
}

// Builds the bundle entry by entry and deletes the partial one at the first invalid entry, so the
// caller gets a whole bundle or NULL. Texts and binaries are copied, so the result does not depend
// on the message buffer.
bundle *_bundle_from_object(const msgpack_object *obj, const char **why)
{
	if (obj->type != MSGPACK_OBJECT_MAP) {
		*why = "not a map";
		return NULL;
	}
	bundle *b = new (std::nothrow) _bundle_t();
	if (!b) {
		*why = "out of memory";
		return NULL;
	}
	for (uint32_t i = 0; i < obj->via.map.size; i++) {
		const msgpack_object *k = &obj->via.map.ptr[i].key;
		const msgpack_object *v = &obj->via.map.ptr[i].val;
		const char *kp;
		size_t kl;
		// A NUL inside a key would cut it short for the C string calls: "a\0b" would be looked up
		// as "a".
		if (!_bundle_object_str(k, &kp, &kl) || kl == 0 || memchr(kp, '\0', kl)) {
			*why = "key is not a text";
			delete b;
			return NULL;
		}
		keyval_t kv;
		kv.key.assign(kp, kl);
		// Comparing as a C string is exact here, since the key was just checked to hold no NUL.
		if (_bundle_find(b, kv.key.c_str())) {
			*why = "duplicate key";
			delete b;
			return NULL;
		}
		if (v->type == MSGPACK_OBJECT_STR) {
			// Refused because the getter returns a plain char pointer without a length, and the
			// reader would lose what follows the NUL.
			if (memchr(v->via.str.ptr, '\0', v->via.str.size)) {
				*why = "text value holds NUL";
				delete b;
				return NULL;
			}
			kv.type = BUNDLE_TYPE_STR;
			kv.values.emplace_back(v->via.str.ptr, v->via.str.size);
		} else if (v->type == MSGPACK_OBJECT_BIN) {
			kv.type = BUNDLE_TYPE_BYTE;
			kv.values.emplace_back(v->via.bin.ptr, v->via.bin.size);
		} else if (v->type == MSGPACK_OBJECT_ARRAY) {
			const msgpack_object_array *a = &v->via.array;
			/* An empty array cannot tell its element type: a string array. */
			kv.type = (a->size > 0 && a->ptr[0].type == MSGPACK_OBJECT_BIN) ? BUNDLE_TYPE_BYTE_ARRAY
									     : BUNDLE_TYPE_STR_ARRAY;
			// The first element fixed the type, and all others must agree: a bin followed by a str
			// is refused at index 1, as is an array of integers at index 0.
			for (uint32_t j = 0; j < a->size; j++) {
				const msgpack_object *e = &a->ptr[j];
				if (kv.type == BUNDLE_TYPE_STR_ARRAY && e->type == MSGPACK_OBJECT_STR &&
				    !memchr(e->via.str.ptr, '\0', e->via.str.size)) {
					kv.values.emplace_back(e->via.str.ptr, e->via.str.size);
				} else if (kv.type == BUNDLE_TYPE_BYTE_ARRAY && e->type == MSGPACK_OBJECT_BIN) {
					kv.values.emplace_back(e->via.bin.ptr, e->via.bin.size);
				} else {
					*why = "array element of a wrong type";
					delete b;
					return NULL;
				}
			}
		} else {
			*why = "value of a wrong type";
			delete b;
			return NULL;
		}
		b->items.push_back(std::move(kv));
	}
	return b;
}

/* The C object the layer's readers walk, built in z from the C++ one. The
 * unpacker's depth limit bounds the recursion. */
static bool _tnhost_msgpack_to_c(const msgpack::object &o, msgpack_object *out, msgpack_zone *z)
{
	// Zeroing first gives empty arrays and maps a size of 0 and a NULL pointer, which is why those
	// cases can return early below.
	memset(out, 0, sizeof(*out));
	switch (o.type) {
	case msgpack::type::NIL:
		out->type = MSGPACK_OBJECT_NIL;
		return true;
	case msgpack::type::BOOLEAN:
		out->type = MSGPACK_OBJECT_BOOLEAN;
		out->via.boolean = o.via.boolean;
		return true;
	case msgpack::type::POSITIVE_INTEGER:
		out->type = MSGPACK_OBJECT_POSITIVE_INTEGER;
		out->via.u64 = o.via.u64;
		return true;
	case msgpack::type::NEGATIVE_INTEGER:
		out->type = MSGPACK_OBJECT_NEGATIVE_INTEGER;
		out->via.i64 = o.via.i64;
		return true;
	case msgpack::type::FLOAT32:
	case msgpack::type::FLOAT64:
		out->type = o.type == msgpack::type::FLOAT32 ? MSGPACK_OBJECT_FLOAT32 : MSGPACK_OBJECT_FLOAT64;
		// The library keeps both float widths in the same double member, so one assignment serves
		// both.
		out->via.f64 = o.via.f64;
		return true;
	case msgpack::type::STR:
		out->type = MSGPACK_OBJECT_STR;
		out->via.str.size = o.via.str.size;
		// Only the pointer is copied, so the bytes must outlive the C object. The same goes for
		// binaries and extension data.
		out->via.str.ptr = o.via.str.ptr;
		return true;
	case msgpack::type::BIN:
		out->type = MSGPACK_OBJECT_BIN;
		out->via.bin.size = o.via.bin.size;
		out->via.bin.ptr = o.via.bin.ptr;
		return true;
	case msgpack::type::EXT:
		out->type = MSGPACK_OBJECT_EXT;
		out->via.ext.type = o.via.ext.type();
		out->via.ext.size = o.via.ext.size;
		// The C++ object stores the type byte in front of the data; data() skips it, while the C
		// object keeps the type in its own field.
		out->via.ext.ptr = o.via.ext.data();
		return true;
	case msgpack::type::ARRAY: {
		out->type = MSGPACK_OBJECT_ARRAY;
		uint32_t n = o.via.array.size;
		if (n == 0)
			return true;
		// Taken from z, so nothing is freed one by one: on a failure further down, the children
		// already built go with the zone.
		msgpack_object *items = static_cast<msgpack_object *>(msgpack_zone_malloc(z, n * sizeof(msgpack_object)));
		if (!items)
			return false;
		out->via.array.ptr = items;
		out->via.array.size = n;
		for (uint32_t i = 0; i < n; i++)
			if (!_tnhost_msgpack_to_c(o.via.array.ptr[i], &items[i], z))
				return false;
		return true;
	}
	case msgpack::type::MAP: {
		out->type = MSGPACK_OBJECT_MAP;
		uint32_t n = o.via.map.size;
		if (n == 0)
			return true;
		msgpack_object_kv *pairs =
			static_cast<msgpack_object_kv *>(msgpack_zone_malloc(z, n * sizeof(msgpack_object_kv)));
		if (!pairs)
			return false;
		out->via.map.ptr = pairs;
		out->via.map.size = n;
		for (uint32_t i = 0; i < n; i++)
			if (!_tnhost_msgpack_to_c(o.via.map.ptr[i].key, &pairs[i].key, z) ||
			    !_tnhost_msgpack_to_c(o.via.map.ptr[i].val, &pairs[i].val, z))
				return false;
		return true;
	}
	}
	return false;
}

bool _tnhost_msgpack_unpack(const char *buf, size_t len, msgpack_unpacked *up, const char **why)
{
	// Done before anything can fail, so the caller may destroy up after either result.
	msgpack_unpacked_init(up);
	/* A message's strings and binaries stay in its buffer, as the C
	 * unpacker leaves them. */
	std::unique_ptr<msgpack::zone> z;
	msgpack::object o;
	// Creates the zone when the unpacker asks for it. z owns it and releases it on return,
	// together with the C++ object's arrays and maps, hence the conversion to C objects below.
	auto zone_of = [&z]() -> msgpack::zone & {
		z.reset(new msgpack::zone());
		return *z;
	};
	switch (tn_msgpack_unpack_bounded(buf, len, true, zone_of, &o)) {
	case TN_MSGPACK_BOUNDED_OK:
		break;
	case TN_MSGPACK_BOUNDED_NOT_WHOLE:
		*why = "not one whole MessagePack object";
		return false;
	case TN_MSGPACK_BOUNDED_REJECTED:
		*why = "MessagePack rejected";
		return false;
	}
	// Owned by up from here on, so msgpack_unpacked_destroy frees it even when the conversion
	// fails.
	up->zone = msgpack_zone_new(MSGPACK_ZONE_CHUNK_SIZE);
	if (!up->zone || !_tnhost_msgpack_to_c(o, &up->data, up->zone)) {
		// Clears a half-converted object, so that up does not expose an incomplete tree.
		memset(&up->data, 0, sizeof(up->data));
		*why = "MessagePack rejected";
		return false;
	}
	return true;
}

int bundle_encode(bundle *b, bundle_raw **raw, int *len)
{
	if (!b || !raw || !len)
		return _bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
	// Built in a temporary string first and then copied to malloc memory, because the caller
	// releases the result with free().
	std::string bytes = _tnhost_msgpack_build([&](msgpack_packer *pk) { _bundle_pack(b, pk); });
	*raw = static_cast<bundle_raw *>(malloc(bytes.size()));
	if (!*raw)
		return _bundle_result(BUNDLE_ERROR_OUT_OF_MEMORY);
	memcpy(*raw, bytes.data(), bytes.size());
	*len = (int)bytes.size();
	return _bundle_result(BUNDLE_ERROR_NONE);
}

bundle *bundle_decode(const bundle_raw *raw, const int len)
{
	if (!raw || len <= 0) {
		_bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
		return NULL;
	}
	msgpack_unpacked up;
	const char *why = NULL;
	bundle *b = NULL;
	// b stays NULL when either step fails, and the failing step has then set why.
	if (_tnhost_msgpack_unpack(reinterpret_cast<const char *>(raw), (size_t)len, &up, &why))
		b = _bundle_from_object(&up.data, &why);
	// Can come before why is logged and b is returned: the reasons are string literals, and b
	// holds copies of its data.
	msgpack_unpacked_destroy(&up);
	if (!b) {
		dlog_print(DLOG_ERROR, TAG, "bundle_decode: %s", why);
		_bundle_result(BUNDLE_ERROR_INVALID_PARAMETER);
		return NULL;
	}
	_bundle_result(BUNDLE_ERROR_NONE);
	return b;
}
