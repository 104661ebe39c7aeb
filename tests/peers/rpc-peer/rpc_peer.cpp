/* A program the rpc-port tests talk to as a real process of its own.
 *
 *   tn-rpc-peer stub <port>         open stub <port> as the app of
 *                                   $TN_APP_ID; a parcel starting with
 *                                   int32 1 is read field by field and
 *                                   echoed (after the sender's id as the
 *                                   layer gave it) as the reply and as a
 *                                   callback; int32 2 makes it exit.
 *   tn-rpc-peer proxy <app> <port>  connect as $TN_APP_ID, send one
 *                                   parcel (int32 7, "hello") and exit.
 *   tn-rpc-peer forge <app> <port>  the same without being the running
 *                                   app of $TN_APP_ID (a forged identity).
 * Events are logged under "RPC_PEER". */
#include <dlog.h>
#include <rpc_port.h>
#include <rpc_port_parcel.h>
#include <service_app.h>
#include <tnhost.h>

#include <Ecore.h>
#include <stdlib.h>
#include <string.h>

#define TAG "RPC_PEER"

// These point into argv and are set in main before any callback can run, so nothing here frees
// them.
static const char *peer_mode;
static const char *peer_app;
static const char *peer_port;
// A run creates one of the two handles, chosen by peer_mode in _peer_start; the other stays NULL,
// which _peer_terminate tests for.
static rpc_port_stub_h peer_stub;
static rpc_port_proxy_h peer_proxy;

// Ends whichever main loop this run is in. The mode is tested as well as the id, so a forge run
// leaves the loop main began itself even if tnhost_app_id returns an id.
static void _peer_quit(void)
{
	if (tnhost_app_id() && strcmp(peer_mode, "forge") != 0)
		service_app_exit();
	else
		ecore_main_loop_quit();
}

// The caller has already read the leading int32, so reading starts at the byte. Parcels carry no
// field names: the reads must follow the sender's write order exactly.
static void _peer_echo(const char *sender, const char *instance, rpc_port_parcel_h in)
{
	char b = 0;
	short s = 0;
	int i = 0, count = 0;
	long long l = 0;
	float f = 0;
	double d = 0;
	char *str = NULL;
	bool flag = false;
	bundle *bu = NULL;
	// Collects the results of all reads: 0 means each one succeeded, while any other value may mix
	// several error codes and is not one to look up.
	int r = 0;
	r |= rpc_port_parcel_read_byte(in, &b);
	r |= rpc_port_parcel_read_int16(in, &s);
	r |= rpc_port_parcel_read_int32(in, &i);
	r |= rpc_port_parcel_read_int64(in, &l);
	r |= rpc_port_parcel_read_float(in, &f);
	r |= rpc_port_parcel_read_double(in, &d);
	r |= rpc_port_parcel_read_string(in, &str);
	r |= rpc_port_parcel_read_bool(in, &flag);
	r |= rpc_port_parcel_read_bundle(in, &bu);
	// Only the array's count is taken and later written back; no elements are read.
	r |= rpc_port_parcel_read_array_count(in, &count);
	dlog_print(DLOG_INFO, TAG, "rpc-peer echo from=%s read=%d", sender, r);

	// Two passes, main port first and then callback port, so the reply goes out before the
	// callback copy. Each pass builds its own parcel.
	for (int port_type = RPC_PORT_PORT_MAIN; port_type <= RPC_PORT_PORT_CALLBACK; port_type++) {
		rpc_port_h port = NULL;
		rpc_port_stub_get_port(peer_stub, (rpc_port_port_type_e)port_type, instance, &port);
		rpc_port_parcel_h out;
		rpc_port_parcel_create(&out);
		// The sender id precedes the echoed fields, so the receiver must read one extra string
		// before the byte.
		rpc_port_parcel_write_string(out, sender);
		rpc_port_parcel_write_byte(out, b);
		rpc_port_parcel_write_int16(out, s);
		rpc_port_parcel_write_int32(out, i);
		rpc_port_parcel_write_int64(out, l);
		rpc_port_parcel_write_float(out, f);
		rpc_port_parcel_write_double(out, d);
		rpc_port_parcel_write_string(out, str);
		rpc_port_parcel_write_bool(out, flag);
		rpc_port_parcel_write_bundle(out, bu);
		rpc_port_parcel_write_array_count(out, count);
		int sr = rpc_port_parcel_send(out, port);
		if (sr != RPC_PORT_ERROR_NONE)
			dlog_print(DLOG_ERROR, TAG, "rpc-peer send failed %d", sr);
		rpc_port_parcel_destroy(out);
	}
	// Both passes write these two values, so they are released only after the loop.
	free(str);
	bundle_free(bu);
}

// Takes one parcel from the port and acts on its first int32. Other values, such as the 7 that
// proxy mode sends, are dropped and still return 0.
static int _peer_stub_received(const char *sender, const char *instance, rpc_port_h port, void *)
{
	rpc_port_parcel_h in;
	if (rpc_port_parcel_create_from_port(&in, port) != RPC_PORT_ERROR_NONE)
		return -1;
	int cmd = 0;
	rpc_port_parcel_read_int32(in, &cmd);
	if (cmd == 1) {
		// The echo continues from the current read position; the parcel stays owned here and is
		// destroyed below.
		_peer_echo(sender, instance, in);
	} else if (cmd == 2) {
		dlog_print(DLOG_INFO, TAG, "rpc-peer quit");
		_peer_quit();
	}
	rpc_port_parcel_destroy(in);
	return 0;
}

static void _peer_stub_connected(const char *sender, const char *instance, void *)
{
	dlog_print(DLOG_INFO, TAG, "rpc-peer connected sender=%s instance=%s", sender, instance);
}

static void _peer_stub_disconnected(const char *sender, const char *instance, void *)
{
	dlog_print(DLOG_INFO, TAG, "rpc-peer disconnected sender=%s instance=%s", sender, instance);
}

// Sends its single parcel and quits without waiting for an answer.
static void _peer_proxy_connected(const char *endpoint, const char *, rpc_port_h port, void *)
{
	dlog_print(DLOG_INFO, TAG, "rpc-peer proxy connected to %s", endpoint);
	rpc_port_parcel_h out;
	rpc_port_parcel_create(&out);
	rpc_port_parcel_write_int32(out, 7);
	rpc_port_parcel_write_string(out, "hello");
	rpc_port_parcel_send(out, port);
	rpc_port_parcel_destroy(out);
	_peer_quit();
}

// Quits too, so the process ends whether the connection is accepted or refused.
static void _peer_proxy_rejected(const char *endpoint, const char *, void *)
{
	dlog_print(DLOG_INFO, TAG, "rpc-peer rejected by %s: %d", endpoint, rpc_port_get_last_result());
	_peer_quit();
}

// Callbacks are added before listening or connecting so that no early event is missed. The return
// value is that of the listen or connect call alone.
static int _peer_start(void)
{
	if (strcmp(peer_mode, "stub") == 0) {
		rpc_port_stub_create(&peer_stub, peer_port);
		rpc_port_stub_add_connected_event_cb(peer_stub, _peer_stub_connected, NULL);
		rpc_port_stub_add_disconnected_event_cb(peer_stub, _peer_stub_disconnected, NULL);
		rpc_port_stub_add_received_event_cb(peer_stub, _peer_stub_received, NULL);
		int r = rpc_port_stub_listen(peer_stub);
		dlog_print(DLOG_INFO, TAG, "rpc-peer stub %s listen=%d", peer_port, r);
		return r;
	}
	rpc_port_proxy_create(&peer_proxy);
	rpc_port_proxy_add_connected_event_cb(peer_proxy, _peer_proxy_connected, NULL);
	rpc_port_proxy_add_rejected_event_cb(peer_proxy, _peer_proxy_rejected, NULL);
	// Success here only means the attempt has begun; the connected or rejected callback tells the
	// outcome, and needs a running main loop.
	int r = rpc_port_proxy_connect(peer_proxy, peer_app, peer_port);
	dlog_print(DLOG_INFO, TAG, "rpc-peer proxy connect=%d", r);
	return r;
}

static bool _peer_create(void *)
{
	// Returning false makes service_app_main give up instead of entering its loop.
	return _peer_start() == RPC_PORT_ERROR_NONE;
}

static void _peer_terminate(void *)
{
	if (peer_stub)
		rpc_port_stub_destroy(peer_stub);
	if (peer_proxy)
		rpc_port_proxy_destroy(peer_proxy);
}

int main(int argc, char **argv)
{
	if (argc < 3 || (strcmp(argv[1], "stub") != 0 && argc < 4)) {
		fprintf(stderr, "usage: %s stub <port> | proxy <app> <port> | forge <app> <port>\n", argv[0]);
		return 2;
	}
	peer_mode = argv[1];
	peer_app = argc > 3 ? argv[2] : NULL;
	// With "stub p" argc is 3, so the port is argv[2] and peer_app is NULL; with "proxy a p" argc
	// is 4, so the port is argv[3].
	peer_port = argv[argc > 3 ? 3 : 2];
	if (strcmp(peer_mode, "forge") == 0) {
		/* Claims $TN_APP_ID without holding its pid lock. */
		tnhost_mainloop_init();
		if (_peer_start() != RPC_PORT_ERROR_NONE)
			return 1;
		ecore_main_loop_begin();
		// No lifecycle callbacks run in this mode, so the proxy is destroyed here rather than in
		// _peer_terminate.
		rpc_port_proxy_destroy(peer_proxy);
		return 0;
	}
	// Zeroed first, so callbacks not set below, such as app_control, stay NULL.
	service_app_lifecycle_callback_s cbs = {};
	cbs.create = _peer_create;
	cbs.terminate = _peer_terminate;
	return service_app_main(argc, argv, &cbs, NULL);
}
