/* The account agent's structures as the library reads them from a parcel:
 * the first byte picks the structure, the rest is the parcel. A read that
 * succeeds is written back and read again: the same bytes must come out. */
#include <AccountSvc_private.h>
#include <rpc_port_internal.h>

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

/* The parcel code's socket side is not part of this target. */
int _rpc_port_take(rpc_port_h, std::string *)
{
	return RPC_PORT_ERROR_IO_ERROR;
}

int _rpc_port_put(rpc_port_h, const std::string &)
{
	return RPC_PORT_ERROR_IO_ERROR;
}

/* The bytes a structure writes. */
template <typename H>
static std::string _bytes_of(H h, int (*write)(rpc_port_parcel_h, H))
{
	rpc_port_parcel_h out;
	rpc_port_parcel_create(&out);
	if (write(out, h) != 0)
		abort();
	void *raw = NULL;
	unsigned int n = 0;
	rpc_port_parcel_get_raw(out, &raw, &n);
	std::string bytes(static_cast<char *>(raw), n);
	rpc_port_parcel_destroy(out);
	return bytes;
}

template <typename H>
static H _read(const void *data, size_t size, int (*read)(rpc_port_parcel_h, H *))
{
	rpc_port_parcel_h p;
	if (rpc_port_parcel_create_from_raw(&p, data, (unsigned int)size) != RPC_PORT_ERROR_NONE)
		return NULL;
	H h = NULL;
	int r = read(p, &h);
	rpc_port_parcel_destroy(p);
	/* A failed read hands out nothing. */
	if (r != 0 && h)
		abort();
	return h;
}

template <typename H>
static void _round_trip(const uint8_t *data, size_t size, int (*read)(rpc_port_parcel_h, H *),
			int (*write)(rpc_port_parcel_h, H), int (*destroy)(H))
{
	H h = _read(data, size, read);
	if (!h)
		return;
	/* What was read writes back to bytes that read to the same again. */
	std::string once = _bytes_of(h, write);
	destroy(h);
	H again = _read(once.data(), once.size(), read);
	if (!again || _bytes_of(again, write) != once)
		abort();
	destroy(again);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	switch (data[0] % 3) {
	case 0:
		_round_trip(data + 1, size - 1, _rpc_port_AccountS_read, _rpc_port_AccountS_write, rpc_port_AccountS_destroy);
		break;
	case 1:
		_round_trip(data + 1, size - 1, _rpc_port_ProfileS_read, _rpc_port_ProfileS_write, rpc_port_ProfileS_destroy);
		break;
	default:
		_round_trip(data + 1, size - 1, _rpc_port_PlaceInfoS_read, _rpc_port_PlaceInfoS_write,
			    rpc_port_PlaceInfoS_destroy);
		break;
	}
	return 0;
}
