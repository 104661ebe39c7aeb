/* rpc-port parcels: typed values written in order and read back in the
 * same order. The layout is the layer's own, little-endian: byte and bool 1
 * byte, int16 2, int32 and float 4, int64 and double 8, a string as an
 * int32 byte count and the bytes (NULL is written as ""), a bundle as an
 * int32 byte count and its encoded form, an array count as an int32.
 *
 * Every read is checked against what is left in the parcel: a read past
 * the end, a negative or oversized count, or a bundle that does not decode
 * gives IO_ERROR and a zero value ("" for a string, an empty bundle), and
 * the parcel is marked failed (later reads fail too). Contents are never
 * logged. */
#ifndef RPC_PORT_PARCEL_H
#define RPC_PORT_PARCEL_H

#include <bundle.h>
#include <rpc_port.h>
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rpc_port_parcel_s *rpc_port_parcel_h;

int rpc_port_parcel_create(rpc_port_parcel_h *h);
/* The next parcel of the port. For a proxy's main port (a reply) this
 * waits up to five seconds; otherwise IO_ERROR when none waits. */
int rpc_port_parcel_create_from_port(rpc_port_parcel_h *h, rpc_port_h port);
/* A parcel over a copy of size raw bytes. */
int rpc_port_parcel_create_from_raw(rpc_port_parcel_h *h, const void *raw, unsigned int size);
/* IO_ERROR when the connection is gone. */
int rpc_port_parcel_send(rpc_port_parcel_h h, rpc_port_h port);
int rpc_port_parcel_destroy(rpc_port_parcel_h h);
/* The parcel's bytes, owned by the parcel. */
int rpc_port_parcel_get_raw(rpc_port_parcel_h h, void **raw, unsigned int *size);

int rpc_port_parcel_write_byte(rpc_port_parcel_h h, char b);
int rpc_port_parcel_write_int16(rpc_port_parcel_h h, short i);
int rpc_port_parcel_write_int32(rpc_port_parcel_h h, int i);
int rpc_port_parcel_write_int64(rpc_port_parcel_h h, long long i);
int rpc_port_parcel_write_float(rpc_port_parcel_h h, float f);
int rpc_port_parcel_write_double(rpc_port_parcel_h h, double d);
int rpc_port_parcel_write_string(rpc_port_parcel_h h, const char *str);
int rpc_port_parcel_write_bool(rpc_port_parcel_h h, bool b);
int rpc_port_parcel_write_bundle(rpc_port_parcel_h h, bundle *b);
int rpc_port_parcel_write_array_count(rpc_port_parcel_h h, int count);

int rpc_port_parcel_read_byte(rpc_port_parcel_h h, char *b);
int rpc_port_parcel_read_int16(rpc_port_parcel_h h, short *i);
int rpc_port_parcel_read_int32(rpc_port_parcel_h h, int *i);
int rpc_port_parcel_read_int64(rpc_port_parcel_h h, long long *i);
int rpc_port_parcel_read_float(rpc_port_parcel_h h, float *f);
int rpc_port_parcel_read_double(rpc_port_parcel_h h, double *d);
/* *str is fresh (free()) even on failure. */
int rpc_port_parcel_read_string(rpc_port_parcel_h h, char **str);
int rpc_port_parcel_read_bool(rpc_port_parcel_h h, bool *b);
/* *b is fresh (bundle_free()) even on failure. */
int rpc_port_parcel_read_bundle(rpc_port_parcel_h h, bundle **b);
/* A count is never negative nor more than the bytes left. */
int rpc_port_parcel_read_array_count(rpc_port_parcel_h h, int *count);

#ifdef __cplusplus
}
#endif

#endif
