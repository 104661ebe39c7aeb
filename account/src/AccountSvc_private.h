/* The AccountSvc structures' wire form, shared by the proxy, the tests'
 * agent side and the fuzz target. */
#ifndef ACCOUNTSVC_PRIVATE_H
#define ACCOUNTSVC_PRIVATE_H

#include <norvale_account/AccountSvcProxy.h>
#include <rpc_port_parcel.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ASVC_PROXY_TAG "RPC_PORT_PROXY"
#define ASVC_LOG(prio, fmt, ...) \
	dlog_print(prio, ASVC_PROXY_TAG, "%s: %s(%d) > " fmt, __FILE_NAME__, __func__, __LINE__, ##__VA_ARGS__)

/* _write: the fields in wire order (NULL h: an empty structure).
 * _read: a new structure from the parcel; on a short or malformed parcel
 * the parcel's error, and *h is NULL. Counts are bounded by the bytes the
 * parcel still holds. */
#define ASVC_DECL_WIRE(S) \
	int _rpc_port_##S##_write(rpc_port_parcel_h p, rpc_port_##S##_h h); \
	int _rpc_port_##S##_read(rpc_port_parcel_h p, rpc_port_##S##_h *h);
ASVC_STRUCTS(ASVC_DECL_WIRE)
#undef ASVC_DECL_WIRE

#ifdef __cplusplus
}
#endif

#endif
