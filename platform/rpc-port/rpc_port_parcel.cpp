/* Parcels: a byte string written at the end and read from a cursor that
 * never passes the end. Kept apart from the sockets so the reader can be
 * fuzzed on its own. */
#include "rpc_port_internal.h"

#include <stdlib.h>
#include <string.h>

#include <string>

// Builds and reads the byte buffer behind each parcel. Writers funnel through _parcel_put_le and
// _parcel_put_bytes, which append at the end; readers funnel through _parcel_take, which checks
// the remaining length before it moves the cursor. Both ends must use the same order of types,
// since no type tags are stored. Ports meet this code in create_from_port and send, which move
// whole byte strings through _rpc_port_take and _rpc_port_put.
struct rpc_port_parcel_s {
	std::string data;
	// Read cursor, never greater than data.size(). Writes leave it alone, so a parcel can be
	// written and then read from its start.
	size_t pos;
	// Sticky: once a read sets it, nothing here clears it, and later reads fail even if enough
	// bytes remain.
	bool failed;
};

static rpc_port_parcel_s *_parcel_new(void)
{
	rpc_port_parcel_s *p = new (std::nothrow) rpc_port_parcel_s();
	if (p) {
		p->pos = 0;
		p->failed = false;
	}
	return p;
}

int rpc_port_parcel_create(rpc_port_parcel_h *h)
{
	if (!h)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	*h = _parcel_new();
	return *h ? RPC_PORT_ERROR_NONE : RPC_PORT_ERROR_OUT_OF_MEMORY;
}

// Takes over the buffer by move, so the caller's string should not be relied on afterwards. A null
// h is caught by the create call.
int _rpc_port_parcel_from_bytes(rpc_port_parcel_h *h, std::string &&bytes)
{
	int r = rpc_port_parcel_create(h);
	if (r == RPC_PORT_ERROR_NONE)
		(*h)->data = std::move(bytes);
	return r;
}

const std::string &_rpc_port_parcel_bytes(rpc_port_parcel_h h)
{
	return h->data;
}

int rpc_port_parcel_create_from_raw(rpc_port_parcel_h *h, const void *raw, unsigned int size)
{
	if (!h || (!raw && size))
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	return _rpc_port_parcel_from_bytes(h, std::string(static_cast<const char *>(raw), size));
}

int rpc_port_parcel_create_from_port(rpc_port_parcel_h *h, rpc_port_h port)
{
	if (!h || !port)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	std::string bytes;
	// The port is read before the parcel is made, so *h stays untouched when nothing could be
	// taken.
	int r = _rpc_port_take(port, &bytes);
	if (r != RPC_PORT_ERROR_NONE)
		return r;
	return _rpc_port_parcel_from_bytes(h, std::move(bytes));
}

int rpc_port_parcel_send(rpc_port_parcel_h h, rpc_port_h port)
{
	if (!h || !port)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	// Sends the whole buffer wherever the read cursor stands. The parcel is not consumed: the
	// caller still owns it and must destroy it.
	return _rpc_port_put(port, h->data);
}

int rpc_port_parcel_destroy(rpc_port_parcel_h h)
{
	if (!h)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	delete h;
	return RPC_PORT_ERROR_NONE;
}

// The pointer leads into the live buffer, so a later write, which may reallocate it, or a destroy
// makes it invalid.
int rpc_port_parcel_get_raw(rpc_port_parcel_h h, void **raw, unsigned int *size)
{
	if (!h || !raw || !size)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	*raw = (void *)h->data.data();
	*size = (unsigned int)h->data.size();
	return RPC_PORT_ERROR_NONE;
}

/* ---- writing ------------------------------------------------------------------ */

static int _parcel_put_le(rpc_port_parcel_h h, uint64_t v, int n)
{
	if (!h)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	// Lowest byte first, whatever the host's byte order: the int16 0x1234 is appended as 34 12.
	for (int i = 0; i < n; i++)
		h->data += (char)((v >> (8 * i)) & 0xff);
	return RPC_PORT_ERROR_NONE;
}

static int _parcel_put_bytes(rpc_port_parcel_h h, const void *b, size_t len)
{
	if (!h)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	// Checked before anything is appended, so a refused length leaves the parcel unchanged. The
	// reader applies the same limit.
	if (len > INT32_MAX)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	// The string "hi" becomes 02 00 00 00 68 69: the count excludes any terminator.
	_parcel_put_le(h, (uint32_t)len, 4);
	h->data.append(static_cast<const char *>(b), len);
	return RPC_PORT_ERROR_NONE;
}

int rpc_port_parcel_write_byte(rpc_port_parcel_h h, char b)
{
	return _parcel_put_le(h, (uint8_t)b, 1);
}

int rpc_port_parcel_write_int16(rpc_port_parcel_h h, short i)
{
	return _parcel_put_le(h, (uint16_t)i, 2);
}

int rpc_port_parcel_write_int32(rpc_port_parcel_h h, int i)
{
	return _parcel_put_le(h, (uint32_t)i, 4);
}

int rpc_port_parcel_write_int64(rpc_port_parcel_h h, long long i)
{
	return _parcel_put_le(h, (uint64_t)i, 8);
}

int rpc_port_parcel_write_float(rpc_port_parcel_h h, float f)
{
	uint32_t v;
	// Copies the bit pattern instead of converting the value, so 1.0f is stored as 00 00 80 3f.
	memcpy(&v, &f, 4);
	return _parcel_put_le(h, v, 4);
}

int rpc_port_parcel_write_double(rpc_port_parcel_h h, double d)
{
	uint64_t v;
	memcpy(&v, &d, 8);
	return _parcel_put_le(h, v, 8);
}

int rpc_port_parcel_write_string(rpc_port_parcel_h h, const char *str)
{
	if (!str)
		str = "";
	return _parcel_put_bytes(h, str, strlen(str));
}

int rpc_port_parcel_write_bool(rpc_port_parcel_h h, bool b)
{
	return _parcel_put_le(h, b ? 1 : 0, 1);
}

int rpc_port_parcel_write_bundle(rpc_port_parcel_h h, bundle *b)
{
	if (!h || !b)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	bundle_raw *raw = NULL;
	int len = 0;
	if (bundle_encode(b, &raw, &len) != BUNDLE_ERROR_NONE)
		return RPC_PORT_ERROR_IO_ERROR;
	// bundle_encode allocated raw, so it is freed below whether or not the append succeeded.
	int r = _parcel_put_bytes(h, raw, (size_t)len);
	free(raw);
	return r;
}

int rpc_port_parcel_write_array_count(rpc_port_parcel_h h, int count)
{
	return rpc_port_parcel_write_int32(h, count);
}

/* ---- reading ------------------------------------------------------------------- */

/* n bytes at the cursor, or false (and the parcel failed) when fewer are left. */
static bool _parcel_take(rpc_port_parcel_h h, size_t n, const char **at)
{
	// Subtracting is sound because pos never exceeds the size; pos + n could wrap around for a
	// huge n. A failed take does not move the cursor.
	if (h->failed || h->data.size() - h->pos < n) {
		h->failed = true;
		return false;
	}
	*at = h->data.data() + h->pos;
	h->pos += n;
	return true;
}

static int _parcel_get_le(rpc_port_parcel_h h, int n, uint64_t *v)
{
	*v = 0;
	const char *at;
	if (!_parcel_take(h, (size_t)n, &at))
		return RPC_PORT_ERROR_IO_ERROR;
	// The uint8_t cast matters where char is signed: a byte of 0x80 would otherwise sign-extend
	// and set all the higher bits of the result.
	for (int i = 0; i < n; i++)
		*v |= (uint64_t)(uint8_t)at[i] << (8 * i);
	return RPC_PORT_ERROR_NONE;
}

/* A length word and that many bytes. */
static int _parcel_get_bytes(rpc_port_parcel_h h, const char **at, size_t *len)
{
	uint64_t n;
	*len = 0;
	int r = _parcel_get_le(h, 4, &n);
	if (r != RPC_PORT_ERROR_NONE)
		return r;
	// The limit comes first, so a length word of ff ff ff ff, a negative int32, is refused without
	// asking for the bytes. at points into the parcel's buffer, so callers copy or decode it
	// straight away.
	if (n > INT32_MAX || !_parcel_take(h, (size_t)n, at))
		return RPC_PORT_ERROR_IO_ERROR;
	*len = (size_t)n;
	return RPC_PORT_ERROR_NONE;
}

// Expands to the whole body of a reader and returns from it. _parcel_get_le zeroes _v before
// reading, so a failed read still stores zero in *out. The cast restores the sign: bytes ff ff
// read as a short give -1. For bool, any nonzero byte gives true.
#define PARCEL_READ_INT(h, out, n, type)                                              \
	do {                                                                          \
		if (!(h) || !(out))                                                   \
			return RPC_PORT_ERROR_INVALID_PARAMETER;                      \
		uint64_t _v;                                                          \
		int _r = _parcel_get_le(h, n, &_v);                                   \
		*(out) = (type)_v;                                                    \
		return _r;                                                            \
	} while (0)

int rpc_port_parcel_read_byte(rpc_port_parcel_h h, char *b)
{
	PARCEL_READ_INT(h, b, 1, char);
}

int rpc_port_parcel_read_int16(rpc_port_parcel_h h, short *i)
{
	PARCEL_READ_INT(h, i, 2, short);
}

int rpc_port_parcel_read_int32(rpc_port_parcel_h h, int *i)
{
	PARCEL_READ_INT(h, i, 4, int);
}

int rpc_port_parcel_read_int64(rpc_port_parcel_h h, long long *i)
{
	PARCEL_READ_INT(h, i, 8, long long);
}

int rpc_port_parcel_read_bool(rpc_port_parcel_h h, bool *b)
{
	PARCEL_READ_INT(h, b, 1, bool);
}

int rpc_port_parcel_read_float(rpc_port_parcel_h h, float *f)
{
	if (!h || !f)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	uint64_t v;
	int r = _parcel_get_le(h, 4, &v);
	uint32_t w = (uint32_t)v;
	memcpy(f, &w, 4);
	return r;
}

int rpc_port_parcel_read_double(rpc_port_parcel_h h, double *d)
{
	if (!h || !d)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	uint64_t v;
	int r = _parcel_get_le(h, 8, &v);
	memcpy(d, &v, 8);
	return r;
}

int rpc_port_parcel_read_string(rpc_port_parcel_h h, char **str)
{
	if (!h || !str)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	const char *at = NULL;
	size_t len = 0;
	int r = _parcel_get_bytes(h, &at, &len);
	// A failed read falls through with length 0, so the caller still receives an allocated ""
	// together with the error.
	if (r != RPC_PORT_ERROR_NONE)
		len = 0;
	*str = (char *)malloc(len + 1);
	if (!*str)
		return RPC_PORT_ERROR_OUT_OF_MEMORY;
	if (len)
		memcpy(*str, at, len);
	(*str)[len] = '\0';
	return r;
}

int rpc_port_parcel_read_bundle(rpc_port_parcel_h h, bundle **b)
{
	if (!h || !b)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	const char *at = NULL;
	size_t len = 0;
	int r = _parcel_get_bytes(h, &at, &len);
	*b = NULL;
	if (r == RPC_PORT_ERROR_NONE) {
		*b = bundle_decode(reinterpret_cast<const bundle_raw *>(at), (int)len);
		if (!*b) {
			// The length was fine but the content was not; marking the parcel keeps later reads
			// from going on after a bad bundle.
			h->failed = true;
			r = RPC_PORT_ERROR_IO_ERROR;
		}
	}
	// Covers both a failed read and a failed decode: the caller gets an empty bundle to free, and
	// r still carries the error.
	if (!*b)
		*b = bundle_create();
	return *b ? r : RPC_PORT_ERROR_OUT_OF_MEMORY;
}

int rpc_port_parcel_read_array_count(rpc_port_parcel_h h, int *count)
{
	if (!h || !count)
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	uint64_t v;
	int r = _parcel_get_le(h, 4, &v);
	int32_t c = (int32_t)(uint32_t)v;
	// The bound assumes each element takes at least one byte, so a forged count cannot make a
	// caller size an array beyond the data. With 3 bytes left after the count word, a count of 3
	// passes and 4 fails.
	if (r == RPC_PORT_ERROR_NONE && (c < 0 || (size_t)c > h->data.size() - h->pos)) {
		h->failed = true;
		r = RPC_PORT_ERROR_IO_ERROR;
	}
	*count = r == RPC_PORT_ERROR_NONE ? c : 0;
	return r;
}
