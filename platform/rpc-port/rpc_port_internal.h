/* What the parcel code and the connections share. */
#ifndef RPC_PORT_INTERNAL_H
#define RPC_PORT_INTERNAL_H

#include "rpc_port_parcel.h"

#include <string>

/* Bytes of a parcel taken from a port. */
int _rpc_port_parcel_from_bytes(rpc_port_parcel_h *h, std::string &&bytes);
const std::string &_rpc_port_parcel_bytes(rpc_port_parcel_h h);

/* Pops the next parcel waiting on port (waiting for a proxy's reply), or
 * sends bytes on it. */
int _rpc_port_take(rpc_port_h port, std::string *bytes);
int _rpc_port_put(rpc_port_h port, const std::string &bytes);

void _rpc_port_set_last_result(int r);

#endif
