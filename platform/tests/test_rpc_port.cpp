/* rpc-port between real processes: this test process and tn-rpc-peer,
 * as stub or proxy; parcels on their own. */
#include <bundle.h>
#include <rpc_port.h>
#include <rpc_port_parcel.h>
#include <tnhost.h>

#include <gtest/gtest.h>

#include <float.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_root.h"

namespace {

// Exercises rpc ports against a second process, with this one as proxy, then as stub, and parcels
// by themselves on raw bytes. Connection events arrive on the main loop and are noted in
// ProxyEvents or StubEvents, which the tests wait on; a reply on the main port is read directly.
// spawn_peer starts the other side under a chosen app id, and its log lines tell the test when it
// is ready. A proxy must not connect before the stub listens, and the event structs must outlive
// the handles they are registered with.
const char *kSelf = "tn.test.client";
const char *kPeer = "tn.test.rpc-peer";

struct ProxyEvents {
	int connected = 0, disconnected = 0, rejected = 0, received = 0;
	int last_result = 0;
	// Main port as handed to proxy_connected; the tests send on it, so it is usable only once
	// connected has been counted.
	rpc_port_h port = nullptr;
	std::vector<std::string> callbacks; /* first string of each callback parcel */
	// Filled by make_proxy, because the received callback gets no proxy handle and needs one to
	// find the callback port.
	rpc_port_proxy_h proxy = nullptr;
};

void proxy_connected(const char *, const char *, rpc_port_h port, void *data)
{
	auto *e = static_cast<ProxyEvents *>(data);
	e->connected++;
	e->port = port;
}

void proxy_disconnected(const char *, const char *, void *data)
{
	static_cast<ProxyEvents *>(data)->disconnected++;
}

// The reason is not an argument of the callback, so it is fetched while the callback runs.
void proxy_rejected(const char *, const char *, void *data)
{
	auto *e = static_cast<ProxyEvents *>(data);
	e->rejected++;
	e->last_result = rpc_port_get_last_result();
}

// The event only announces data. The parcel itself is read from the proxy's callback port, and
// just its first string is kept. A failed ASSERT leaves this callback, not the test, so the
// missing entry has to be noticed there.
void proxy_received(const char *, const char *, void *data)
{
	auto *e = static_cast<ProxyEvents *>(data);
	e->received++;
	rpc_port_h cb = nullptr;
	ASSERT_EQ(RPC_PORT_ERROR_NONE, rpc_port_proxy_get_port(e->proxy, RPC_PORT_PORT_CALLBACK, &cb));
	rpc_port_parcel_h p;
	ASSERT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_create_from_port(&p, cb));
	char *s = nullptr;
	rpc_port_parcel_read_string(p, &s);
	e->callbacks.push_back(s);
	free(s);
	rpc_port_parcel_destroy(p);
}

// Registers all callbacks before the caller can connect, so no event is missed. The returned
// handle is the caller's to destroy.
rpc_port_proxy_h make_proxy(ProxyEvents *e)
{
	rpc_port_proxy_h h;
	EXPECT_EQ(RPC_PORT_ERROR_NONE, rpc_port_proxy_create(&h));
	rpc_port_proxy_add_connected_event_cb(h, proxy_connected, e);
	rpc_port_proxy_add_disconnected_event_cb(h, proxy_disconnected, e);
	rpc_port_proxy_add_rejected_event_cb(h, proxy_rejected, e);
	rpc_port_proxy_add_received_event_cb(h, proxy_received, e);
	e->proxy = h;
	return h;
}

struct StubEvents {
	std::vector<std::string> connected, disconnected, received;
};

// Joins sender and instance into one string, so a test can check that a disconnect belongs to the
// same connection as the connect.
void stub_connected(const char *sender, const char *instance, void *data)
{
	static_cast<StubEvents *>(data)->connected.push_back(std::string(sender) + "|" + instance);
}

void stub_disconnected(const char *sender, const char *instance, void *data)
{
	static_cast<StubEvents *>(data)->disconnected.push_back(std::string(sender) + "|" + instance);
}

// Reads in the order the peer writes, an int32 and then a string, and notes them as
// "sender|7|hello". Returns -1 when no parcel can be taken from the port.
int stub_received(const char *sender, const char *, rpc_port_h port, void *data)
{
	rpc_port_parcel_h p;
	if (rpc_port_parcel_create_from_port(&p, port) != RPC_PORT_ERROR_NONE)
		return -1;
	int cmd = 0;
	char *s = nullptr;
	rpc_port_parcel_read_int32(p, &cmd);
	rpc_port_parcel_read_string(p, &s);
	static_cast<StubEvents *>(data)->received.push_back(std::string(sender) + "|" + std::to_string(cmd) + "|" + s);
	free(s);
	rpc_port_parcel_destroy(p);
	return 0;
}

// The app id goes in through the environment, so the same program can pose as any app, this test's
// own included.
void spawn_peer(const std::vector<std::string> &args, const char *app_id)
{
	tntest::spawn(RPC_PEER_PATH, args, {std::string("TN_APP_ID=") + app_id});
}

} // namespace

TEST(RpcPort, EveryTypedFieldRoundTripsAcrossProcessesAndTheDropIsReported)
{
	tntest::TestRoot root(kSelf);
	spawn_peer({"stub", "echo"}, kPeer);
	ASSERT_TRUE(root.wait_log("rpc-peer stub echo listen=0"));

	ProxyEvents ev;
	rpc_port_proxy_h proxy = make_proxy(&ev);
	ASSERT_EQ(RPC_PORT_ERROR_NONE, rpc_port_proxy_connect(proxy, kPeer, "echo"));
	// ev.port is null until this event has been handled.
	ASSERT_TRUE(tntest::run_until([&] { return ev.connected == 1; }));
	ASSERT_TRUE(root.wait_log(std::string("rpc-peer connected sender=") + kSelf));

	// Holds all 256 byte values. The zero at the front would cut the data short wherever it was
	// treated as a C string.
	std::string every_byte;
	for (int i = 0; i < 256; i++)
		every_byte += (char)i;
	bundle *b = bundle_create();
	bundle_add_str(b, "actionId", "kip.tunelox.Play");
	bundle_add_byte(b, "requestId", every_byte.data(), every_byte.size());
	rpc_port_parcel_h out;
	rpc_port_parcel_create(&out);
	// The first int32 is a command to the peer and is not echoed: 1 asks for the fields back, 2
	// further down ends the peer.
	rpc_port_parcel_write_int32(out, 1);
	rpc_port_parcel_write_byte(out, (char)0xfe);
	// Values at the ends of their ranges show up a narrowed width or a lost sign, which small
	// numbers would hide.
	rpc_port_parcel_write_int16(out, SHRT_MIN);
	rpc_port_parcel_write_int32(out, INT_MIN + 1);
	rpc_port_parcel_write_int64(out, LLONG_MIN);
	rpc_port_parcel_write_float(out, FLT_MIN);
	rpc_port_parcel_write_double(out, -DBL_MAX);
	rpc_port_parcel_write_string(out, "h\xc3\xa9llo\n");
	rpc_port_parcel_write_bool(out, true);
	rpc_port_parcel_write_bundle(out, b);
	// An empty array: the count is written and no elements follow.
	rpc_port_parcel_write_array_count(out, 0);
	ASSERT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_send(out, ev.port));
	rpc_port_parcel_destroy(out);
	bundle_free(b);

	/* The reply, waited for on the main port. */
	rpc_port_parcel_h in;
	ASSERT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_create_from_port(&in, ev.port));
	char *sender = nullptr, *str = nullptr;
	char by = 0;
	short sh = 0;
	// Starts at -1 so that the expected 0 proves the count was really read.
	int i32 = 0, count = -1;
	long long i64 = 0;
	float f = 0;
	double d = 0;
	bool flag = false;
	bundle *rb = nullptr;
	// Reads must follow the peer's order of writing: the sender it saw, then the fields as sent,
	// without the command.
	EXPECT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_read_string(in, &sender));
	EXPECT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_read_byte(in, &by));
	EXPECT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_read_int16(in, &sh));
	EXPECT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_read_int32(in, &i32));
	EXPECT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_read_int64(in, &i64));
	EXPECT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_read_float(in, &f));
	EXPECT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_read_double(in, &d));
	EXPECT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_read_string(in, &str));
	EXPECT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_read_bool(in, &flag));
	EXPECT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_read_bundle(in, &rb));
	EXPECT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_read_array_count(in, &count));
	/* Nothing more: a read past the end fails. */
	EXPECT_EQ(RPC_PORT_ERROR_IO_ERROR, rpc_port_parcel_read_bool(in, &flag));
	rpc_port_parcel_destroy(in);
	EXPECT_STREQ(kSelf, sender);
	EXPECT_EQ((char)0xfe, by);
	EXPECT_EQ(SHRT_MIN, sh);
	EXPECT_EQ(INT_MIN + 1, i32);
	EXPECT_EQ(LLONG_MIN, i64);
	// Exact comparison is right here, since the value is only carried across and never computed
	// with.
	EXPECT_EQ(FLT_MIN, f);
	EXPECT_EQ(-DBL_MAX, d);
	EXPECT_STREQ("h\xc3\xa9llo\n", str);
	EXPECT_EQ(0, count);
	char *action = nullptr;
	bundle_get_str(rb, "actionId", &action);
	EXPECT_STREQ("kip.tunelox.Play", action);
	void *bytes = nullptr;
	size_t size = 0;
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_get_byte(rb, "requestId", &bytes, &size));
	// Compared by size, not as a C string, because the data contains zero bytes.
	EXPECT_EQ(every_byte, std::string(static_cast<char *>(bytes), size));
	free(sender);
	free(str);
	bundle_free(rb);

	/* The same values came as a callback, announced on the main loop. */
	ASSERT_TRUE(tntest::run_until([&] { return ev.received == 1; }));
	// The callback parcel also starts with the sender, and that is the string proxy_received
	// keeps.
	EXPECT_EQ(kSelf, ev.callbacks[0]);
	/* A proxy's callback port is for reading only. */
	rpc_port_h cb;
	ASSERT_EQ(RPC_PORT_ERROR_NONE, rpc_port_proxy_get_port(proxy, RPC_PORT_PORT_CALLBACK, &cb));
	rpc_port_parcel_create(&out);
	EXPECT_EQ(RPC_PORT_ERROR_INVALID_PARAMETER, rpc_port_parcel_send(out, cb));

	/* The stub's program ends: the drop is reported once, and the port
	 * held meanwhile refuses sends. */
	rpc_port_parcel_write_int32(out, 2);
	// The same parcel, refused on the callback port a moment ago, now carries command 2 on the
	// main port.
	ASSERT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_send(out, ev.port));
	ASSERT_TRUE(tntest::run_until([&] { return ev.disconnected == 1; }));
	EXPECT_EQ(RPC_PORT_ERROR_IO_ERROR, rpc_port_parcel_send(out, ev.port));
	rpc_port_parcel_destroy(out);
	// Keeps the loop turning so that a second disconnect event would have time to show.
	tntest::run_for(100);
	EXPECT_EQ(1, ev.disconnected);
	EXPECT_EQ(0, ev.rejected);
	rpc_port_proxy_destroy(proxy);
}

TEST(RpcPort, StubLearnsTheSenderFromTheLayerAndRejectsAForgedId)
{
	tntest::TestRoot root(kSelf);
	StubEvents ev;
	rpc_port_stub_h stub;
	ASSERT_EQ(RPC_PORT_ERROR_NONE, rpc_port_stub_create(&stub, "svc"));
	rpc_port_stub_add_connected_event_cb(stub, stub_connected, &ev);
	rpc_port_stub_add_disconnected_event_cb(stub, stub_disconnected, &ev);
	rpc_port_stub_add_received_event_cb(stub, stub_received, &ev);
	ASSERT_EQ(RPC_PORT_ERROR_NONE, rpc_port_stub_listen(stub));
	// A stub that already listens can't listen again.
	EXPECT_EQ(RPC_PORT_ERROR_INVALID_PARAMETER, rpc_port_stub_listen(stub));

	/* A real app connects, sends one parcel and exits. */
	spawn_peer({"proxy", kSelf, "svc"}, kPeer);
	// The disconnect is the last event of the peer's visit, so once it is in, the connect and the
	// parcel can be checked without further waiting.
	ASSERT_TRUE(tntest::run_until([&] { return ev.disconnected.size() == 1; }));
	ASSERT_EQ(1u, ev.connected.size());
	std::string conn = ev.connected[0];
	// rfind with position 0 can match only at the start, so this is a prefix test; the instance
	// after the bar is not known beforehand.
	EXPECT_EQ(0u, conn.rfind(std::string(kPeer) + "|", 0));
	EXPECT_EQ(conn, ev.disconnected[0]);
	ASSERT_EQ(1u, ev.received.size());
	EXPECT_EQ(std::string(kPeer) + "|7|hello", ev.received[0]);

	/* A process claiming to be this test's own app is refused: it is not
	 * the process that holds that app's lock. */
	spawn_peer({"forge", kSelf, "svc"}, kSelf);
	ASSERT_TRUE(root.wait_log(std::string("rpc-peer rejected by ") + kSelf + ": -13"));
	EXPECT_TRUE(root.log_has(std::string("rpc port svc: pid")));
	// Gives a wrongly accepted connection time to raise its events before the counts are compared
	// with those of the first peer.
	tntest::run_for(100);
	EXPECT_EQ(1u, ev.connected.size());
	EXPECT_EQ(1u, ev.received.size());
	rpc_port_stub_destroy(stub);
}

TEST(RpcPort, OnlyTheRunningOwnerListensAndProxiesNeedAStub)
{
	tntest::TestRoot root;
	// The root was made without an app id, so this process only claims the name and does not hold
	// the running app's lock.
	setenv("TN_APP_ID", kSelf, 1);
	tnhost_reset();
	rpc_port_stub_h stub;
	ASSERT_EQ(RPC_PORT_ERROR_NONE, rpc_port_stub_create(&stub, "svc"));
	EXPECT_EQ(RPC_PORT_ERROR_IO_ERROR, rpc_port_stub_listen(stub));
	EXPECT_TRUE(root.log_has("this process is not the running owner of tn.test.client"));
	rpc_port_stub_destroy(stub);

	ProxyEvents ev;
	rpc_port_proxy_h proxy = make_proxy(&ev);
	EXPECT_EQ(RPC_PORT_ERROR_IO_ERROR, rpc_port_proxy_connect(proxy, kPeer, "nobody"));
	rpc_port_h port;
	// Without a connection there is no main port to hand out.
	EXPECT_EQ(RPC_PORT_ERROR_IO_ERROR, rpc_port_proxy_get_port(proxy, RPC_PORT_PORT_MAIN, &port));
	rpc_port_proxy_destroy(proxy);
	// The environment is shared by the whole test process; later tests must not inherit this name.
	unsetenv("TN_APP_ID");
}

TEST(RpcPortParcel, TruncatedAndHostileParcelsAreRefusedWithoutOverRead)
{
	rpc_port_parcel_h p;
	rpc_port_parcel_create(&p);
	rpc_port_parcel_write_int32(p, 4);
	rpc_port_parcel_write_string(p, "abc");
	bundle *b = bundle_create();
	bundle_add_str(b, "k", "v");
	rpc_port_parcel_write_bundle(p, b);
	bundle_free(b);
	void *raw;
	unsigned int size;
	rpc_port_parcel_get_raw(p, &raw, &size);
	// Copied out before the parcel that owns the bytes is destroyed.
	std::string whole(static_cast<char *>(raw), size);
	rpc_port_parcel_destroy(p);

	/* Every proper prefix fails somewhere, and a failed read fails the rest. */
	for (unsigned int n = 0; n < whole.size(); n++) {
		/* A heap copy of exactly n bytes, so an over-read is caught. */
		rpc_port_parcel_h t;
		ASSERT_EQ(RPC_PORT_ERROR_NONE, rpc_port_parcel_create_from_raw(&t, whole.data(), n));
		int i = -1;
		char *s = nullptr;
		bundle *rb = nullptr;
		int r1 = rpc_port_parcel_read_int32(t, &i);
		int r2 = rpc_port_parcel_read_string(t, &s);
		int r3 = rpc_port_parcel_read_bundle(t, &rb);
		// The bundle comes last, so any cut reaches it. With n = 2 even the int32 is incomplete
		// and all three reads fail; a cut inside the bundle fails this one alone.
		EXPECT_EQ(RPC_PORT_ERROR_IO_ERROR, r3) << n;
		// A failed read still hands back an empty string or bundle, which the caller frees as
		// usual.
		ASSERT_NE(nullptr, s);
		ASSERT_NE(nullptr, rb);
		if (r2 != RPC_PORT_ERROR_NONE) {
			EXPECT_STREQ("", s);
		}
		// Failure sticks: after a short int32 the string read must fail too, rather than try the
		// bytes that remain.
		if (r1 != RPC_PORT_ERROR_NONE) {
			EXPECT_EQ(RPC_PORT_ERROR_IO_ERROR, r2);
		}
		EXPECT_EQ(0, bundle_get_count(rb));
		free(s);
		bundle_free(rb);
		rpc_port_parcel_destroy(t);
	}

	// The lengths are little-endian int32s: 16 with only 2 bytes behind it, -1, and 2147483647
	// with none. The explicit sizes keep the zero bytes in the strings, and the literals are split
	// because "ab" would otherwise be taken into the hex escape.
	struct {
		const char *name;
		std::string bytes;
	} hostile[] = {
		{"string longer than the parcel", std::string("\x10\x00\x00\x00" "ab", 6)},
		{"negative string length", std::string("\xff\xff\xff\xff" "ab", 6)},
		{"huge string length", std::string("\xff\xff\xff\x7f", 4)},
	};
	for (auto &h : hostile) {
		rpc_port_parcel_h t;
		rpc_port_parcel_create_from_raw(&t, h.bytes.data(), (unsigned)h.bytes.size());
		char *s = nullptr;
		EXPECT_EQ(RPC_PORT_ERROR_IO_ERROR, rpc_port_parcel_read_string(t, &s)) << h.name;
		EXPECT_STREQ("", s) << h.name;
		free(s);
		rpc_port_parcel_destroy(t);
	}
	/* Array counts: never negative, never more than the bytes left. */
	std::string counts[] = {std::string("\xff\xff\xff\xff", 4), std::string("\x05\x00\x00\x00" "abcd", 8)};
	// The first count is -1. The second claims 5 elements while 4 bytes are left, too few even at
	// one byte each.
	for (auto &c : counts) {
		rpc_port_parcel_h t;
		rpc_port_parcel_create_from_raw(&t, c.data(), (unsigned)c.size());
		// Preset to 99, so the expected 0 shows that a refused count is written as zero and a loop
		// over it does nothing.
		int n = 99;
		EXPECT_EQ(RPC_PORT_ERROR_IO_ERROR, rpc_port_parcel_read_array_count(t, &n));
		EXPECT_EQ(0, n);
		rpc_port_parcel_destroy(t);
	}
	/* A bundle whose bytes do not decode. */
	std::string bad("\x03\x00\x00\x00\xc1\xc1\xc1", 7);
	// The length says 3 and 3 bytes follow, so the length is in order and the refusal has to come
	// from decoding.
	rpc_port_parcel_h t;
	rpc_port_parcel_create_from_raw(&t, bad.data(), (unsigned)bad.size());
	bundle *rb = nullptr;
	EXPECT_EQ(RPC_PORT_ERROR_IO_ERROR, rpc_port_parcel_read_bundle(t, &rb));
	ASSERT_NE(nullptr, rb);
	bundle_free(rb);
	rpc_port_parcel_destroy(t);
}
