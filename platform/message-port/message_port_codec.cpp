/*
 * Packs a port message into MessagePack bytes and rebuilds an mp_message from such bytes. The
 * encoder writes its key/value pairs straight into one packer. The decoder unpacks the payload
 * into an object tree, walks the map by key name in whatever order the pairs come, and builds the
 * bundle last. Both sides must agree on the key names and value types.
 */
#include "message_port_internal.h"

#include <bundle_internal.h>

#include <errno.h>
#include <string.h>

/* ---- the message on the wire ------------------------------------------------ */

std::string _mp_message_encode(const char *from_app, const char *from_port, bool trusted, bundle *message)
{
	return _tnhost_msgpack_build([&](msgpack_packer *pk) {
		// The count must equal the number of pairs packed below, or the reader would misjudge
		// where the map ends.
		msgpack_pack_map(pk, 4);
		msgpack_pack_str_with_body(pk, "from_app", 8);
		msgpack_pack_str_with_body(pk, from_app, strlen(from_app));
		msgpack_pack_str_with_body(pk, "from_port", 9);
		if (from_port)
			msgpack_pack_str_with_body(pk, from_port, strlen(from_port));
		else
			msgpack_pack_nil(pk);
		msgpack_pack_str_with_body(pk, "trusted", 7);
		if (trusted)
			msgpack_pack_true(pk);
		else
			msgpack_pack_false(pk);
		msgpack_pack_str_with_body(pk, "bundle", 6);
		_bundle_pack(message, pk);
	});
}

static bool _mp_key_is(const msgpack_object *k, const char *name)
{
	// MessagePack strings carry a length and no closing NUL, so sizes are compared before bytes:
	// "from" (4) cannot match "from_app" (8).
	size_t n = strlen(name);
	return k->type == MSGPACK_OBJECT_STR && k->via.str.size == n && memcmp(k->via.str.ptr, name, n) == 0;
}

static bool _mp_text(const msgpack_object *v, std::string *out)
{
	// Text with an embedded NUL is refused, since c_str() users would see it cut short. Empty text
	// passes here; from_app rules it out separately.
	if (v->type != MSGPACK_OBJECT_STR || memchr(v->via.str.ptr, '\0', v->via.str.size))
		return false;
	out->assign(v->via.str.ptr, v->via.str.size);
	return true;
}

int _mp_message_decode(const uint8_t *payload, size_t len, mp_message *out, const char **why)
{
	msgpack_unpacked up;
	out->message = NULL;
	out->has_from_port = false;
	out->trusted = false;
	bool have_app = false, have_trusted = false;
	const msgpack_object *bobj = NULL;
	int ret = -EBADMSG;

	if (!_tnhost_msgpack_unpack(reinterpret_cast<const char *>(payload), len, &up, why))
		goto out;
	if (up.data.type != MSGPACK_OBJECT_MAP) {
		*why = "message is not a map";
		goto out;
	}
	for (uint32_t i = 0; i < up.data.via.map.size; i++) {
		const msgpack_object *k = &up.data.via.map.ptr[i].key;
		const msgpack_object *v = &up.data.via.map.ptr[i].val;
		if (_mp_key_is(k, "from_app")) {
			have_app = _mp_text(v, &out->from_app) && !out->from_app.empty();
		} else if (_mp_key_is(k, "from_port")) {
			if (v->type == MSGPACK_OBJECT_NIL) {
				out->has_from_port = false;
			} else if (_mp_text(v, &out->from_port)) {
				out->has_from_port = true;
			} else {
				*why = "from_port of a wrong type";
				goto out;
			}
		} else if (_mp_key_is(k, "trusted")) {
			if (v->type != MSGPACK_OBJECT_BOOLEAN) {
				*why = "trusted of a wrong type";
				goto out;
			}
			out->trusted = v->via.boolean;
			have_trusted = true;
		} else if (_mp_key_is(k, "bundle")) {
			bobj = v;
		}
	}
	if (!have_app || !have_trusted || !bobj) {
		*why = "from_app, trusted or bundle missing";
		goto out;
	}
	// bobj points into memory that up owns, so the bundle has to be built before up is destroyed.
	out->message = _bundle_from_object(bobj, why);
	if (out->message)
		ret = 0;
out:
	msgpack_unpacked_destroy(&up);
	return ret;
}

