/* Bundle's MessagePack form, for the layer's own messages that carry a
 * bundle inside a larger map (message ports, launch requests). */
#ifndef BUNDLE_INTERNAL_H
#define BUNDLE_INTERNAL_H

#include "bundle.h"

#include <msgpack.h>

#include <string>

/* The bytes that fn(packer) packs. */
template <typename Fn>
std::string _tnhost_msgpack_build(Fn fn)
{
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	msgpack_packer pk;
	msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
	fn(&pk);
	std::string out(sbuf.data, sbuf.size);
	msgpack_sbuffer_destroy(&sbuf);
	return out;
}

/* Packs b as a map into pk. */
void _bundle_pack(bundle *b, msgpack_packer *pk);

/* A new bundle from a MessagePack map object, or NULL with *why set to a
 * static reason when the object is not a valid bundle. */
bundle *_bundle_from_object(const msgpack_object *obj, const char **why);

/* A msgpack str or bin object's text as std::string-compatible span. */
bool _bundle_object_str(const msgpack_object *obj, const char **ptr, size_t *len);

/* Unpacks exactly one MessagePack object filling buf. No size may exceed
 * the message's length and nesting stops at 32 levels, both checked before
 * anything is allocated, so a short message cannot ask for a huge
 * allocation. Texts and binaries point into buf, which the caller keeps
 * while it reads them. false with *why set otherwise; up is initialised
 * either way and destroyed by the caller. */
bool _tnhost_msgpack_unpack(const char *buf, size_t len, msgpack_unpacked *up, const char **why);

#endif
