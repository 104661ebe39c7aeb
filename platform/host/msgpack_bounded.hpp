/* Bounded MessagePack unpacking: the host layer's bundles, and the
 * service's companion messages, which reach it among the layer's headers.
 * Header only.
 *
 * msgpack-c's parser first checks that the bytes hold one whole object,
 * allocating nothing for what its containers claim; its unpacker then
 * refuses, under its limits, a container, text or binary claiming more
 * elements or bytes than the message holds (a map pair takes two) and
 * nesting deeper than its own stack (MSGPACK_EMBED_STACK_SIZE). So a few
 * bytes cannot ask for a large allocation, and a walk over the objects
 * recurses no deeper than that limit. */
#ifndef TNHOST_MSGPACK_BOUNDED_HPP
#define TNHOST_MSGPACK_BOUNDED_HPP

#include <msgpack/object.hpp>
#include <msgpack/parse.hpp>
#include <msgpack/unpack.hpp>
/* After the headers it leans on: it does not include them itself. */
#include <msgpack/null_visitor.hpp>

#include <stddef.h>

#include <new>

enum tn_msgpack_bounded_result {
	TN_MSGPACK_BOUNDED_OK,
	/* no whole object (or, with whole, bytes after it) */
	TN_MSGPACK_BOUNDED_NOT_WHOLE,
	/* nested too deeply, or no memory */
	TN_MSGPACK_BOUNDED_REJECTED,
};

/* Texts, binaries and extensions stay in the message's bytes, which the
 * caller keeps while it reads the objects. */
static inline bool _tn_msgpack_bounded_in_buffer(msgpack::type::object_type, std::size_t, void *)
{
	return true;
}

/* Unpacks the object at the start of buf's len bytes as *obj (left as it
 * was unless OK), into the zone zone_of() gives: it is asked for only once
 * the bytes checked out, inside the guard, so a zone that cannot be made
 * is a rejection too. With whole, the object must take all len bytes;
 * otherwise bytes after it are left alone. */
template <class ZoneOf>
static inline tn_msgpack_bounded_result tn_msgpack_unpack_bounded(const char *buf, size_t len, bool whole,
								  ZoneOf zone_of, msgpack::object *obj)
{
	if (!buf || len == 0)
		return TN_MSGPACK_BOUNDED_NOT_WHOLE;
	msgpack::unpack_limit limit(len, len / 2, len, len, len, MSGPACK_EMBED_STACK_SIZE);
	try {
		msgpack::null_visitor check;
		size_t off = 0;
		if (!msgpack::parse(buf, len, off, check) || (whole && off != len))
			return TN_MSGPACK_BOUNDED_NOT_WHOLE;
		off = 0;
		msgpack::zone &zone = zone_of();
		msgpack::object o = msgpack::unpack(zone, buf, len, off, _tn_msgpack_bounded_in_buffer, NULL, limit);
		if (whole && off != len)
			return TN_MSGPACK_BOUNDED_NOT_WHOLE;
		*obj = o;
	} catch (const msgpack::depth_size_overflow &) {
		return TN_MSGPACK_BOUNDED_REJECTED;
	} catch (const msgpack::unpack_error &) {
		return TN_MSGPACK_BOUNDED_NOT_WHOLE;
	} catch (const std::bad_alloc &) {
		return TN_MSGPACK_BOUNDED_REJECTED;
	}
	return TN_MSGPACK_BOUNDED_OK;
}

#endif
