/* Everything an rpc-port parcel from another process goes through: the
 * first byte picks the read sequence, the rest is the parcel. */
#include <rpc_port_internal.h>

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

/* The parcel code's socket side is not part of this target. */
int _rpc_port_take(rpc_port_h, std::string *)
{
	return RPC_PORT_ERROR_IO_ERROR;
}

int _rpc_port_put(rpc_port_h, const std::string &)
{
	return RPC_PORT_ERROR_IO_ERROR;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	uint8_t plan = data[0];
	rpc_port_parcel_h p;
	if (rpc_port_parcel_create_from_raw(&p, data + 1, (unsigned int)(size - 1)) != RPC_PORT_ERROR_NONE)
		return 0;
	for (int step = 0; step < 16; step++) {
		switch ((plan + step * 7) % 10) {
		case 0: { char v; rpc_port_parcel_read_byte(p, &v); break; }
		case 1: { short v; rpc_port_parcel_read_int16(p, &v); break; }
		case 2: { int v; rpc_port_parcel_read_int32(p, &v); break; }
		case 3: { long long v; rpc_port_parcel_read_int64(p, &v); break; }
		case 4: { float v; rpc_port_parcel_read_float(p, &v); break; }
		case 5: { double v; rpc_port_parcel_read_double(p, &v); break; }
		case 6: { char *s = NULL; rpc_port_parcel_read_string(p, &s); free(s); break; }
		case 7: { bool v; rpc_port_parcel_read_bool(p, &v); break; }
		case 8: { bundle *b = NULL; rpc_port_parcel_read_bundle(p, &b); bundle_free(b); break; }
		default: { int v; rpc_port_parcel_read_array_count(p, &v); break; }
		}
	}
	rpc_port_parcel_destroy(p);
	return 0;
}
