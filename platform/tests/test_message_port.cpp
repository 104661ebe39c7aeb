/* Message ports between real processes: this test process and the
 * tn.test.app-peer program, which echoes every bundle back. */
#include <app_control.h>
#include <app_manager.h>
#include <bundle.h>
#include <bundle_internal.h>
#include <message_port.h>
#include <message_port_internal.h>
#include <tnhost.h>
#include <wire.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_root.h"

namespace {

const char *kSelf = "tn.test.client";
const char *kPeer = "tn.test.app-peer";

struct Received {
	std::string from_app, from_port;
	bundle *message = nullptr;
};

struct Inbox {
	std::vector<Received> got;
	~Inbox()
	{
		for (Received &r : got)
			bundle_free(r.message);
	}
};

void on_message(int, const char *remote_app_id, const char *remote_port, bool, bundle *message, void *data)
{
	Received r;
	r.from_app = remote_app_id;
	r.from_port = remote_port ? remote_port : "";
	r.message = bundle_dup(message);
	static_cast<Inbox *>(data)->got.push_back(r);
}

/* A local port for the length of a test. */
struct Port {
	int id;
	bool trusted;
	Port(const char *name, Inbox *inbox, bool trusted_port = false) : trusted(trusted_port)
	{
		id = trusted ? message_port_register_trusted_local_port(name, on_message, inbox)
			     : message_port_register_local_port(name, on_message, inbox);
	}
	~Port()
	{
		if (id > 0 && trusted)
			message_port_unregister_trusted_local_port(id);
		else if (id > 0)
			message_port_unregister_local_port(id);
	}
};

void launch_peer()
{
	app_control_h a;
	app_control_create(&a);
	app_control_set_app_id(a, kPeer);
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, app_control_send_launch_request(a, NULL, NULL));
	app_control_destroy(a);
	ASSERT_TRUE(tntest::run_until([] {
		bool exist = false;
		message_port_check_remote_port(kPeer, "peer-port", &exist);
		return exist;
	}));
}

/* Sends raw bytes to a socket from a forked child, so the connecting
 * process is not this one. */
void send_raw_from_child(const std::string &sock, const std::string &bytes)
{
	pid_t pid = fork();
	if (pid == 0) {
		int fd = socket(AF_UNIX, SOCK_STREAM, 0);
		struct sockaddr_un addr = {};
		addr.sun_family = AF_UNIX;
		strcpy(addr.sun_path, sock.c_str());
		if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) == 0) {
			ssize_t w = write(fd, bytes.data(), bytes.size());
			(void)w;
		}
		close(fd);
		_exit(0);
	}
	waitpid(pid, NULL, 0);
}

/* Sends raw bytes from this process (its credentials match its app id). */
void send_raw(const std::string &sock, const std::string &bytes)
{
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	strcpy(addr.sun_path, sock.c_str());
	ASSERT_EQ(0, connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)));
	ASSERT_EQ((ssize_t)bytes.size(), write(fd, bytes.data(), bytes.size()));
	close(fd);
}

std::string frame_of(const std::string &payload)
{
	return tnhost_wire_frame(payload.data(), payload.size());
}

} // namespace

TEST(MessagePort, TwoProcessesExchangeBundlesIntact)
{
	tntest::TestRoot root(kSelf);
	Inbox inbox;
	Port port("reply-port", &inbox);
	int reply_port = port.id;
	ASSERT_GT(reply_port, 0);
	launch_peer();

	std::string every_byte;
	for (int i = 0; i < 256; i++)
		every_byte += (char)i;
	std::string big(300 * 1024, '\0');
	for (size_t i = 0; i < big.size(); i++)
		big[i] = (char)(i * 7919 % 251);

	bundle *b = bundle_create();
	bundle_add_str(b, "msgId", "first");
	bundle_add_byte(b, "every", every_byte.data(), every_byte.size());
	bundle_add_byte(b, "big", big.data(), big.size());
	bundle_add_byte(b, "empty", NULL, 0);
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_send_message_with_local_port(kPeer, "peer-port", b, reply_port));
	bundle_free(b);
	/* A second message right behind the first arrives after it. */
	b = bundle_create();
	bundle_add_str(b, "msgId", "second");
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_send_message(kPeer, "peer-port", b));
	bundle_free(b);

	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 2; }));
	EXPECT_EQ(kPeer, inbox.got[0].from_app);
	EXPECT_EQ("peer-port", inbox.got[0].from_port);
	char *id = NULL;
	bundle_get_str(inbox.got[0].message, "msgId", &id);
	EXPECT_STREQ("first", id);
	void *v = NULL;
	size_t n = 0;
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_get_byte(inbox.got[0].message, "every", &v, &n));
	EXPECT_EQ(every_byte, std::string(static_cast<char *>(v), n));
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_get_byte(inbox.got[0].message, "big", &v, &n));
	EXPECT_EQ(big, std::string(static_cast<char *>(v), n));
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_get_byte(inbox.got[0].message, "empty", &v, &n));
	EXPECT_EQ(0u, n);
	bundle_get_str(inbox.got[1].message, "msgId", &id);
	EXPECT_STREQ("second", id);
	EXPECT_TRUE(root.log_has("app-peer message from=tn.test.client port=reply-port"));
	EXPECT_TRUE(root.log_has("app-peer message from=tn.test.client port=(none)"));
}

TEST(MessagePort, ForgedSenderIsDropped)
{
	tntest::TestRoot root(kSelf);
	Inbox inbox;
	Port port("reply-port", &inbox);
	ASSERT_GT(port.id, 0);
	launch_peer();

	/* Another process claims to be this test program. */
	bundle *b = bundle_create();
	bundle_add_str(b, "msgId", "forged");
	std::string sock = tnhost_wire_hashed_path("mp", std::string(kPeer) + ":peer-port");
	send_raw_from_child(sock, frame_of(_mp_message_encode(kSelf, NULL, false, b)));
	bundle_free(b);
	b = bundle_create();
	bundle_add_str(b, "msgId", "genuine");
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_send_message(kPeer, "peer-port", b));
	bundle_free(b);

	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 1; }));
	tntest::run_for(100);
	ASSERT_EQ(1u, inbox.got.size());
	char *id = NULL;
	bundle_get_str(inbox.got[0].message, "msgId", &id);
	EXPECT_STREQ("genuine", id);
	EXPECT_TRUE(root.log_has("is not tn.test.client: message dropped"));
}

TEST(MessagePort, CheckRemotePortFollowsTheOwner)
{
	tntest::TestRoot root(kSelf);
	bool exist = true;
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_check_remote_port(kPeer, "peer-port", &exist));
	EXPECT_FALSE(exist);
	launch_peer();
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_check_remote_port(kPeer, "peer-port", &exist));
	EXPECT_TRUE(exist);
	EXPECT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_check_remote_port(kPeer, "other-port", &exist));
	EXPECT_FALSE(exist);

	/* Killed without a chance to clean up: its socket file stays behind. */
	pid_t pid = tnhost_app_pid(kPeer);
	ASSERT_GT(pid, 0);
	kill(pid, SIGKILL);
	ASSERT_TRUE(tntest::run_until([] { return !tnhost_app_is_running(kPeer); }));
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_check_remote_port(kPeer, "peer-port", &exist));
	EXPECT_FALSE(exist);
	bundle *b = bundle_create();
	EXPECT_EQ(MESSAGE_PORT_ERROR_PORT_NOT_FOUND, message_port_send_message(kPeer, "peer-port", b));
	bundle_free(b);
}

TEST(MessagePort, TrustedPortTakesOnlyItsOwnPackage)
{
	tntest::TestRoot root(kSelf);
	Inbox inbox;
	Port port("secure", &inbox, true);
	ASSERT_GT(port.id, 0);
	bool exist = false;
	/* The peer is of the package tn.test; this program is a package of its own. */
	EXPECT_EQ(MESSAGE_PORT_ERROR_CERTIFICATE_NOT_MATCH,
		  message_port_check_trusted_remote_port(kPeer, "secure", &exist));
	bundle *b = bundle_create();
	EXPECT_EQ(MESSAGE_PORT_ERROR_CERTIFICATE_NOT_MATCH, message_port_send_trusted_message(kPeer, "secure", b));
	/* Our own trusted port, from our own package. */
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_send_trusted_message(kSelf, "secure", b));
	bundle_free(b);
	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 1; }));
}

TEST(MessagePort, BadFramesAreLoggedAndThePortLives)
{
	tntest::TestRoot root(kSelf);
	Inbox inbox;
	Port port("in", &inbox);
	ASSERT_GT(port.id, 0);
	/* Unregistering an unknown id is refused. */
	EXPECT_EQ(MESSAGE_PORT_ERROR_PORT_NOT_FOUND, message_port_unregister_local_port(port.id + 100));
	std::string sock = tnhost_wire_hashed_path("mp", std::string(kSelf) + ":in");

	/* Truncated: the length promises 100 bytes, 10 come. */
	send_raw(sock, std::string("\x64\x00\x00\x00", 4) + std::string(10, 'x'));
	ASSERT_TRUE(root.wait_log("truncated frame"));
	/* Oversized: a length far over the limit. */
	send_raw(sock, std::string("\xff\xff\xff\x7f", 4) + "abc");
	ASSERT_TRUE(root.wait_log("oversized frame"));
	/* A bundle value of a wrong type inside a well-formed message. */
	std::string payload = _tnhost_msgpack_build([](msgpack_packer *pk) {
		msgpack_pack_map(pk, 4);
		msgpack_pack_str_with_body(pk, "from_app", 8);
		msgpack_pack_str_with_body(pk, kSelf, strlen(kSelf));
		msgpack_pack_str_with_body(pk, "from_port", 9);
		msgpack_pack_nil(pk);
		msgpack_pack_str_with_body(pk, "trusted", 7);
		msgpack_pack_false(pk);
		msgpack_pack_str_with_body(pk, "bundle", 6);
		msgpack_pack_map(pk, 1);
		msgpack_pack_str_with_body(pk, "msgId", 5);
		msgpack_pack_double(pk, 1.5);
	});
	send_raw(sock, frame_of(payload));
	ASSERT_TRUE(root.wait_log("bad message from pid"));
	/* Not MessagePack at all. */
	send_raw(sock, frame_of("garbage"));
	/* A probe: connects and closes without a byte, silently. */
	send_raw(sock, "");

	bundle *b = bundle_create();
	bundle_add_str(b, "msgId", "after");
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_send_message(kSelf, "in", b));
	bundle_free(b);
	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 1; }));
	char *id = NULL;
	bundle_get_str(inbox.got[0].message, "msgId", &id);
	EXPECT_STREQ("after", id);
}

TEST(MessagePort, ProcessWithoutAppIdCannotUsePorts)
{
	tntest::TestRoot root;
	EXPECT_EQ(MESSAGE_PORT_ERROR_IO_ERROR, message_port_register_local_port("p", on_message, NULL));
	bundle *b = bundle_create();
	EXPECT_EQ(MESSAGE_PORT_ERROR_IO_ERROR, message_port_send_message(kPeer, "peer-port", b));
	bundle_free(b);
	EXPECT_EQ(MESSAGE_PORT_ERROR_INVALID_PARAMETER, message_port_send_message(NULL, "peer-port", NULL));
}

TEST(MessagePort, FramesKeepAcceptOrderWhenOneArrivesSlowly)
{
	tntest::TestRoot root(kSelf);
	Inbox inbox;
	Port port("in", &inbox);
	ASSERT_GT(port.id, 0);
	std::string sock = tnhost_wire_hashed_path("mp", std::string(kSelf) + ":in");
	auto message = [](const char *id) {
		bundle *b = bundle_create();
		bundle_add_str(b, "msgId", id);
		std::string frame = frame_of(_mp_message_encode(kSelf, NULL, false, b));
		bundle_free(b);
		return frame;
	};

	/* The first sender has written half its frame when the second one's
	 * whole frame arrives: the second waits for the first. */
	std::string slow = message("first");
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	strcpy(addr.sun_path, sock.c_str());
	ASSERT_EQ(0, connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)));
	size_t half = slow.size() / 2;
	ASSERT_EQ((ssize_t)half, write(fd, slow.data(), half));
	tnhost_mainloop_run_until([](void *) { return false; }, NULL, 50);
	send_raw(sock, message("second"));
	tnhost_mainloop_run_until([](void *) { return false; }, NULL, 50);
	EXPECT_TRUE(inbox.got.empty());

	ASSERT_EQ((ssize_t)(slow.size() - half), write(fd, slow.data() + half, slow.size() - half));
	close(fd);
	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 2; }));
	const char *want[] = {"first", "second"};
	for (size_t i = 0; i < 2; i++) {
		char *id = NULL;
		bundle_get_str(inbox.got[i].message, "msgId", &id);
		EXPECT_STREQ(want[i], id);
	}
}
