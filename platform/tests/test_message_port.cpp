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

#include <glib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <atomic>
#include <thread>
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

/* A message frame claiming from_app, with msgId id. */
std::string message_frame(const char *from_app, const char *id)
{
	bundle *b = bundle_create();
	bundle_add_str(b, "msgId", id);
	std::string frame = frame_of(_mp_message_encode(from_app, NULL, false, b));
	bundle_free(b);
	return frame;
}

int send_id(const char *app_id, const char *port, const char *id, const char *exit_flag = NULL)
{
	bundle *b = bundle_create();
	bundle_add_str(b, "msgId", id);
	if (exit_flag)
		bundle_add_str(b, "exit", exit_flag);
	int r = message_port_send_message(app_id, port, b);
	bundle_free(b);
	return r;
}

std::vector<std::string> ids_of(const Inbox &inbox)
{
	std::vector<std::string> ids;
	for (const Received &r : inbox.got) {
		char *id = NULL;
		bundle_get_str(r.message, "msgId", &id);
		ids.push_back(id ? id : "");
	}
	return ids;
}

/* Writes bytes whole to a connection: false when the write came short. */
bool write_whole(int fd, const std::string &bytes)
{
	return write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
}

int connect_to(const std::string &sock)
{
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	strcpy(addr.sun_path, sock.c_str());
	if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

/* A plain listening socket where app_id's port would be, standing in for
 * a receiver whose connections the test sees one by one. */
int listen_as_port(const char *app_id, const char *port)
{
	std::string path = tnhost_wire_hashed_path("mp", std::string(app_id) + ":" + port);
	std::string dir = path.substr(0, path.rfind('/'));
	tnhost_mkdirs(dir.c_str(), 0755);
	unlink(path.c_str());
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
	struct sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	strcpy(addr.sun_path, path.c_str());
	if (bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0 || listen(fd, 8) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

/* The msgIds of the whole frames readable on fd now. */
std::vector<std::string> read_frames(int fd)
{
	std::string buf;
	char chunk[4096];
	ssize_t n;
	while ((n = recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT)) > 0)
		buf.append(chunk, (size_t)n);
	std::vector<std::string> ids;
	size_t at = 0;
	while (buf.size() - at >= 4) {
		uint32_t len = tnhost_wire_len(reinterpret_cast<const uint8_t *>(buf.data() + at));
		if (buf.size() - at - 4 < len)
			break;
		mp_message msg;
		const char *why = NULL;
		if (_mp_message_decode(reinterpret_cast<const uint8_t *>(buf.data() + at + 4), len, &msg, &why) == 0) {
			char *id = NULL;
			bundle_get_str(msg.message, "msgId", &id);
			ids.push_back(id ? id : "");
			bundle_free(msg.message);
		}
		at += 4 + len;
	}
	return ids;
}

/* The receiving end of one connection, read as the test chooses: the
 * msgIds of the whole frames so far, and whether the sender closed. */
struct FrameReader {
	int fd;
	std::string buf;
	std::vector<std::string> ids;
	bool closed = false;

	explicit FrameReader(int conn) : fd(conn) {}
	~FrameReader()
	{
		if (fd >= 0)
			close(fd);
	}
	void pump()
	{
		char chunk[65536];
		ssize_t n;
		while ((n = recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT)) > 0)
			buf.append(chunk, (size_t)n);
		if (n == 0)
			closed = true;
		size_t at = 0;
		std::string payload;
		while (tnhost_wire_take_frame(buf, &at, &payload) == 1) {
			mp_message msg;
			const char *why = NULL;
			if (_mp_message_decode(reinterpret_cast<const uint8_t *>(payload.data()), payload.size(), &msg,
					       &why) != 0) {
				ids.push_back(std::string("bad: ") + why);
				continue;
			}
			char *id = NULL;
			bundle_get_str(msg.message, "msgId", &id);
			ids.push_back(id ? id : "");
			bundle_free(msg.message);
		}
		buf.erase(0, at);
	}
};

/* A message with msgId id and pad bytes of payload. */
int send_padded(const char *app_id, const char *port, const std::string &id, size_t pad)
{
	bundle *b = bundle_create();
	bundle_add_str(b, "msgId", id.c_str());
	std::string bytes(pad, 'p');
	bundle_add_byte(b, "pad", bytes.data(), bytes.size());
	int r = message_port_send_message(app_id, port, b);
	bundle_free(b);
	return r;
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
	auto message = [](const char *id) { return message_frame(kSelf, id); };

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

TEST(MessagePort, SenderKeepsOneConnectionPerPortUntilTheReceiverHangsUp)
{
	tntest::TestRoot root(kSelf);
	int listener = listen_as_port(kPeer, "raw-port");
	ASSERT_GE(listener, 0);
	for (const char *id : {"one", "two", "three"})
		ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, send_id(kPeer, "raw-port", id));
	bool exist = false;
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_check_remote_port(kPeer, "raw-port", &exist));
	EXPECT_TRUE(exist);

	/* Three frames and the check came over one connection. */
	int conn = accept(listener, NULL, NULL);
	ASSERT_GE(conn, 0);
	EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), read_frames(conn));
	EXPECT_LT(accept(listener, NULL, NULL), 0);

	/* The receiver hangs up: the next send connects anew and nothing is lost. */
	close(conn);
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, send_id(kPeer, "raw-port", "four"));
	conn = accept(listener, NULL, NULL);
	ASSERT_GE(conn, 0);
	EXPECT_EQ((std::vector<std::string>{"four"}), read_frames(conn));
	close(conn);
	close(listener);
}

TEST(MessagePort, ReceiverReadsSeveralFramesOfOneConnectionInOrder)
{
	tntest::TestRoot root(kSelf);
	Inbox inbox;
	Port port("in", &inbox);
	ASSERT_GT(port.id, 0);
	std::string sock = tnhost_wire_hashed_path("mp", std::string(kSelf) + ":in");
	int fd = connect_to(sock);
	ASSERT_GE(fd, 0);
	std::string first = message_frame(kSelf, "a") + message_frame(kSelf, "b");
	ASSERT_TRUE(write_whole(fd, first));
	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 2; }));
	/* The connection stays open between frames; a frame split over two
	 * writes is whole when it arrives. */
	std::string third = message_frame(kSelf, "c");
	ASSERT_EQ(3, write(fd, third.data(), 3));
	tntest::run_for(50);
	ASSERT_EQ((ssize_t)third.size() - 3, write(fd, third.data() + 3, third.size() - 3));
	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 3; }));
	close(fd);
	EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), ids_of(inbox));
	EXPECT_FALSE(root.log_has("dropped"));
}

/* A sender's last frame on its open connection, written before another
 * connection came, is handed over before that connection's first frame,
 * though both wait for the same turn of the loop: a program's last
 * message before it ends, then its next run's first one. */
TEST(MessagePort, AFrameOnAnOpenConnectionComesBeforeALaterConnectionsFirst)
{
	tntest::TestRoot root(kSelf);
	Inbox inbox;
	Port port("in", &inbox);
	ASSERT_GT(port.id, 0);
	std::string sock = tnhost_wire_hashed_path("mp", std::string(kSelf) + ":in");
	int old_run = connect_to(sock);
	ASSERT_GE(old_run, 0);
	std::string hello = message_frame(kSelf, "hello");
	ASSERT_TRUE(write_whole(old_run, hello));
	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 1; }));

	std::string goodbye = message_frame(kSelf, "goodbye");
	ASSERT_TRUE(write_whole(old_run, goodbye));
	close(old_run);
	int next_run = connect_to(sock);
	ASSERT_GE(next_run, 0);
	std::string again = message_frame(kSelf, "hello-again");
	ASSERT_TRUE(write_whole(next_run, again));
	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 3; }));
	close(next_run);
	EXPECT_EQ((std::vector<std::string>{"hello", "goodbye", "hello-again"}), ids_of(inbox));
}

TEST(MessagePort, ForgedSendersAreRefusedOnKeptConnections)
{
	tntest::TestRoot root(kSelf);
	Inbox inbox;
	Port port("in", &inbox);
	ASSERT_GT(port.id, 0);
	launch_peer();
	std::string sock = tnhost_wire_hashed_path("mp", std::string(kSelf) + ":in");

	/* A process that is no app claims this program on one connection,
	 * twice. */
	send_raw_from_child(sock, message_frame(kSelf, "forged-1") + message_frame(kSelf, "forged-2"));
	/* A dead app's pid file names a process that reuses its pid, which
	 * never held the app's lock. */
	pid_t child = fork();
	if (child == 0) {
		char *pidfile = tnhost_path("run/apps/tn.test.dead.pid");
		FILE *f = fopen(pidfile, "w");
		if (f) {
			fprintf(f, "%d\n", (int)getpid());
			fclose(f);
		}
		int fd = connect_to(sock);
		std::string frame = message_frame("tn.test.dead", "forged-dead");
		if (fd >= 0 && write(fd, frame.data(), frame.size()) < 0)
			_exit(1);
		_exit(0);
	}
	waitpid(child, NULL, 0);
	/* This program's own connection, verified by its first frame, then
	 * claiming the running peer. */
	int fd = connect_to(sock);
	ASSERT_GE(fd, 0);
	std::string frames = message_frame(kSelf, "genuine") + message_frame(kPeer, "forged-peer") +
			     message_frame(kSelf, "genuine-again");
	ASSERT_TRUE(write_whole(fd, frames));
	close(fd);

	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 2; }));
	tntest::run_for(100);
	EXPECT_EQ((std::vector<std::string>{"genuine", "genuine-again"}), ids_of(inbox));
	EXPECT_TRUE(root.log_has("is not tn.test.client: message dropped"));
	EXPECT_TRUE(root.log_has("pid " + std::to_string(child) + " is not tn.test.dead: message dropped"));
	EXPECT_TRUE(root.log_has("pid " + std::to_string(getpid()) + " is not tn.test.app-peer: message dropped"));
}

TEST(MessagePort, ReceiverRestartingBetweenTwoSendsGetsTheSecond)
{
	tntest::TestRoot root(kSelf);
	Inbox inbox;
	Port port("reply-port", &inbox);
	ASSERT_GT(port.id, 0);
	launch_peer();
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, send_id(kPeer, "peer-port", "before"));
	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 1; }));

	ASSERT_EQ(0, tnhost_app_send_event(kPeer, "terminate"));
	ASSERT_TRUE(tntest::run_until([] { return !tnhost_app_is_running(kPeer); }));
	bool exist = true;
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_check_remote_port(kPeer, "peer-port", &exist));
	EXPECT_FALSE(exist);
	launch_peer();
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, send_id(kPeer, "peer-port", "after"));
	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 3; }));
	EXPECT_EQ((std::vector<std::string>{"before", "goodbye", "after"}), ids_of(inbox));
}

TEST(MessagePort, LastMessagesOfAnExitingProgramAreDelivered)
{
	tntest::TestRoot root(kSelf);
	Inbox inbox;
	Port port("reply-port", &inbox);
	ASSERT_GT(port.id, 0);
	launch_peer();
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, send_id(kPeer, "peer-port", "hello"));
	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 1; }));

	/* The peer echoes, says goodbye as it terminates and is gone before
	 * this program's main loop reads either message. */
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, send_id(kPeer, "peer-port", "last", "1"));
	for (int i = 0; i < 1000 && tnhost_app_is_running(kPeer); i++)
		usleep(10000);
	ASSERT_FALSE(tnhost_app_is_running(kPeer));
	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 3; }));
	EXPECT_EQ((std::vector<std::string>{"hello", "last", "goodbye"}), ids_of(inbox));
	EXPECT_FALSE(root.log_has("message dropped"));
}

namespace {

/* What a watch saw: "<app>/<port>" per time its port went away. */
struct Gone {
	std::vector<std::string> seen;
};

void on_gone(const char *remote_app_id, const char *remote_port, bool, void *data)
{
	static_cast<Gone *>(data)->seen.push_back(std::string(remote_app_id) + "/" + remote_port);
}

} // namespace

TEST(MessagePort, AWatchSeesItsPortGoEachTimeItsProgramEnds)
{
	tntest::TestRoot root(kSelf);
	Gone gone, other;
	int id = 0, otherId = 0;
	/* Added before the peer runs: the first check that finds the port
	 * starts following it. */
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_add_unregistered_cb(kPeer, "peer-port", false, on_gone, &gone, &id));
	EXPECT_GT(id, 0);
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE,
		  message_port_add_unregistered_cb(kPeer, "other-port", false, on_gone, &other, &otherId));
	EXPECT_NE(id, otherId);
	launch_peer();

	ASSERT_EQ(0, tnhost_app_send_event(kPeer, "terminate"));
	ASSERT_TRUE(tntest::run_until([&] { return gone.seen.size() == 1; })) << root.log();
	EXPECT_EQ("tn.test.app-peer/peer-port", gone.seen[0]);

	/* Killed, with no chance to unregister. */
	launch_peer();
	pid_t pid = tnhost_app_pid(kPeer);
	ASSERT_GT(pid, 0);
	kill(pid, SIGKILL);
	ASSERT_TRUE(tntest::run_until([&] { return gone.seen.size() == 2; })) << root.log();
	EXPECT_TRUE(other.seen.empty()) << "a port the peer never had";

	/* Removed, a watch sees no more. */
	launch_peer();
	EXPECT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_remove_registration_event_cb(id));
	EXPECT_EQ(MESSAGE_PORT_ERROR_INVALID_PARAMETER, message_port_remove_registration_event_cb(id));
	pid = tnhost_app_pid(kPeer);
	ASSERT_GT(pid, 0);
	kill(pid, SIGKILL);
	ASSERT_TRUE(tntest::run_until([] {
		bool exist = true;
		message_port_check_remote_port(kPeer, "peer-port", &exist);
		return !exist;
	}));
	tntest::run_for(300);
	EXPECT_EQ(2u, gone.seen.size());
	EXPECT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_remove_registration_event_cb(otherId));
}

TEST(MessagePort, AWatchFollowsAPortMadeAfterItAndSeesItUnregistered)
{
	tntest::TestRoot root(kSelf);
	Gone gone;
	int id = 0;
	struct Bad {
		const char *app, *port;
		bool trusted;
		message_port_registration_event_cb cb;
		int *out;
		int expected;
	} bad[] = {
		{kPeer, "peer-port", false, NULL, &id, MESSAGE_PORT_ERROR_INVALID_PARAMETER},
		{NULL, "peer-port", false, on_gone, &id, MESSAGE_PORT_ERROR_INVALID_PARAMETER},
		{kPeer, "", false, on_gone, &id, MESSAGE_PORT_ERROR_INVALID_PARAMETER},
		{kPeer, "peer-port", false, on_gone, NULL, MESSAGE_PORT_ERROR_INVALID_PARAMETER},
		{kPeer, "peer-port", true, on_gone, &id, MESSAGE_PORT_ERROR_CERTIFICATE_NOT_MATCH},
	};
	for (const Bad &b : bad)
		EXPECT_EQ(b.expected, message_port_add_unregistered_cb(b.app, b.port, b.trusted, b.cb, &gone, b.out))
			<< (b.app ? b.app : "(null)") << " " << b.port;
	EXPECT_EQ(MESSAGE_PORT_ERROR_INVALID_PARAMETER, message_port_remove_registration_event_cb(0));

	/* This program's own port, made after the watch and never sent to:
	 * the watch follows it from its making, and sees it unregistered
	 * while the program runs on. */
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_add_unregistered_cb(kSelf, "mine", false, on_gone, &gone, &id));
	std::string followed = "message port tn.test.client/mine followed in pid " + std::to_string(getpid());
	Inbox inbox;
	for (int round = 1; round <= 2; round++) {
		int port = message_port_register_local_port("mine", on_message, &inbox);
		ASSERT_GT(port, 0);
		ASSERT_TRUE(tntest::run_until([&] { return tntest::count_of(root.log(), followed) == round; }))
			<< root.log();
		EXPECT_EQ((size_t)round - 1, gone.seen.size());
		ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_unregister_local_port(port));
		ASSERT_TRUE(tntest::run_until([&] { return gone.seen.size() == (size_t)round; })) << root.log();
		EXPECT_EQ("tn.test.client/mine", gone.seen.back());
	}
	EXPECT_TRUE(root.log_has("message port tn.test.client/mine went away"));
	EXPECT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_remove_registration_event_cb(id));
}

/* A receiver that takes its connection but reads nothing (a stopped
 * program): every send returns at once; what its socket has no room for
 * waits, from the main thread and a worker alike, until a bound, past
 * which a send is refused at once and logged; once the receiver reads,
 * the main loop hands it every accepted message whole and in order. */
TEST(MessagePort, ASenderNeverWaitsForAReceiverThatDoesNotRead)
{
	tntest::TestRoot root(kSelf);
	int listener = listen_as_port(kPeer, "raw-port");
	ASSERT_GE(listener, 0);
	const size_t kPad = 1000;
	std::vector<std::string> accepted;
	std::thread worker([&] {
		for (int i = 0; i < 100; i++) {
			std::string id = "worker-" + std::to_string(i);
			if (send_padded(kPeer, "raw-port", id, kPad) == MESSAGE_PORT_ERROR_NONE)
				accepted.push_back(id);
		}
	});
	worker.join();
	ASSERT_EQ(100u, accepted.size());
	/* Far more than a socket holds; the bound comes first. */
	int refused = MESSAGE_PORT_ERROR_NONE;
	for (int i = 0; i < 5000 && refused == MESSAGE_PORT_ERROR_NONE; i++) {
		std::string id = "main-" + std::to_string(i);
		refused = send_padded(kPeer, "raw-port", id, kPad);
		if (refused == MESSAGE_PORT_ERROR_NONE)
			accepted.push_back(id);
	}
	EXPECT_EQ(MESSAGE_PORT_ERROR_RESOURCE_UNAVAILABLE, refused);
	EXPECT_GT(accepted.size() * kPad, 1024u * 1024u) << "a mebibyte waits beyond what the socket holds";
	EXPECT_LT(accepted.size() * kPad, 3u * 1024u * 1024u);
	EXPECT_EQ(MESSAGE_PORT_ERROR_RESOURCE_UNAVAILABLE, send_padded(kPeer, "raw-port", "refused-too", kPad));
	EXPECT_TRUE(root.log_has("the receiver reads nothing and 1 MiB waits for it: message dropped"));
	bool exist = false;
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_check_remote_port(kPeer, "raw-port", &exist));
	EXPECT_TRUE(exist) << "the connection stays";

	/* The receiver reads: the main loop writes the rest as it does. */
	FrameReader conn(accept(listener, NULL, NULL));
	ASSERT_GE(conn.fd, 0);
	EXPECT_TRUE(tntest::run_until(
		[&] {
			conn.pump();
			return conn.ids.size() >= accepted.size();
		},
		20000))
		<< conn.ids.size() << " of " << accepted.size();
	EXPECT_EQ(accepted, conn.ids);
	EXPECT_TRUE(conn.buf.empty());
	/* Nothing waits now: the next message goes straight out. */
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, send_padded(kPeer, "raw-port", "after", kPad));
	conn.pump();
	EXPECT_EQ("after", conn.ids.back());
	EXPECT_LT(accept(listener, NULL, NULL), 0) << "one connection";
	close(listener);
}

/* A receiver that hangs up with messages waiting for it, one of them half
 * written: they are dropped with a log line, and the next message goes
 * whole on a new connection. */
TEST(MessagePort, AReceiverHangingUpWithMessagesWaitingLeavesNoCutFrame)
{
	tntest::TestRoot root(kSelf);
	int listener = listen_as_port(kPeer, "raw-port");
	ASSERT_GE(listener, 0);
	for (int i = 0; i < 600; i++)
		ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, send_padded(kPeer, "raw-port", "m" + std::to_string(i), 1000));
	{
		FrameReader conn(accept(listener, NULL, NULL));
		ASSERT_GE(conn.fd, 0);
		char some[1500];
		ASSERT_GT(read(conn.fd, some, sizeof(some)), 0);
	}
	ASSERT_TRUE(tntest::run_until([&] { return root.log_has("not delivered"); }, 5000));
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, send_padded(kPeer, "raw-port", "after", 10));
	FrameReader next(accept(listener, NULL, NULL));
	ASSERT_GE(next.fd, 0);
	next.pump();
	EXPECT_EQ((std::vector<std::string>{"after"}), next.ids);
	EXPECT_TRUE(next.buf.empty());
	close(listener);
}

/* A receiver checks a message's sender against the sender's running
 * instance when it reads the message. The peer's last messages (its echo,
 * then its goodbye as it terminates) reach a port that reads nothing
 * until the peer has ended its loop: the peer's end waits for the reader
 * instead of exiting at once, so both are read from the running peer and
 * taken as its own, and then the peer ends. */
TEST(MessagePort, AnEndingProgramWaitsForItsReceiverToReadItsLastMessages)
{
	tntest::TestRoot root(kSelf);
	Inbox inbox;
	Port reply("reply-port", &inbox);
	ASSERT_GT(reply.id, 0);
	launch_peer();
	pid_t peer = tnhost_app_pid(kPeer);
	ASSERT_GT(peer, 0);
	bundle *b = bundle_create();
	bundle_add_str(b, "msgId", "last");
	bundle_add_str(b, "exit", "1");
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_send_message(kPeer, "peer-port", b));
	bundle_free(b);
	/* Without running this program's loop: the port reads nothing. */
	int64_t deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
	while (!root.log_has("this program's end waits for") && !tntest::process_ended(peer) &&
	       g_get_monotonic_time() < deadline)
		usleep(2000);
	EXPECT_TRUE(root.log_has("app-peer terminated")) << root.log();
	EXPECT_FALSE(tntest::process_ended(peer)) << "the peer ended before its receiver read\n" << root.log();
	ASSERT_TRUE(tntest::run_until([&] { return inbox.got.size() == 2 && tntest::process_ended(peer); }, 20000))
		<< root.log();
	char *id0 = NULL, *id1 = NULL;
	bundle_get_str(inbox.got[0].message, "msgId", &id0);
	bundle_get_str(inbox.got[1].message, "msgId", &id1);
	EXPECT_STREQ("last", id0);
	EXPECT_STREQ("goodbye", id1);
	EXPECT_FALSE(root.log_has("message dropped")) << root.log();
	EXPECT_FALSE(root.log_has("read nothing more")) << root.log();
}

/* The peer's echoes fill the socket of a reply port that reads nothing
 * until the peer has ended its loop: the ending program goes on writing
 * them, and they all arrive, its goodbye last. */
TEST(MessagePort, MessagesWaitingWhenAProgramEndsAreWrittenOnAsItExits)
{
	tntest::TestRoot root(kSelf);
	int listener = listen_as_port(kSelf, "reply-port");
	ASSERT_GE(listener, 0);
	launch_peer();
	std::vector<std::string> sent;
	for (int i = 0; i < 400; i++) {
		bundle *b = bundle_create();
		std::string id = "echo-" + std::to_string(i);
		bundle_add_str(b, "msgId", id.c_str());
		std::string pad(2000, 'e');
		bundle_add_byte(b, "pad", pad.data(), pad.size());
		if (i == 399)
			bundle_add_str(b, "exit", "1");
		ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, message_port_send_message(kPeer, "peer-port", b));
		bundle_free(b);
		sent.push_back(id);
	}
	sent.push_back("goodbye");
	/* Nothing read until the peer has left its loop. */
	ASSERT_TRUE(root.wait_log("app-peer terminated", 20000)) << root.log();
	FrameReader conn(accept(listener, NULL, NULL));
	ASSERT_GE(conn.fd, 0);
	ASSERT_TRUE(tntest::run_until(
		[&] {
			conn.pump();
			return conn.closed;
		},
		20000));
	EXPECT_EQ(sent, conn.ids);
	EXPECT_FALSE(root.log_has("not delivered"));
	EXPECT_FALSE(root.log_has("app-peer echo failed"));
	close(listener);
}

namespace {

/* Receivers that take their connections late and read them on a thread
 * of their own, now and then, as a busy program does: what each sender's
 * socket has no room for waits in the sender, is written on as they read,
 * then waits again. */
struct SlowReaders {
	std::vector<int> listeners;
	std::vector<FrameReader *> conns;
	std::atomic<size_t> got{0};
	std::atomic<bool> stop{false};
	std::thread thread;

	explicit SlowReaders(const std::vector<int> &l) : listeners(l), conns(l.size(), nullptr)
	{
		thread = std::thread([this] { run(); });
	}
	~SlowReaders()
	{
		finish();
		for (FrameReader *c : conns)
			delete c;
		for (int fd : listeners)
			close(fd);
	}
	void finish()
	{
		stop = true;
		if (thread.joinable())
			thread.join();
	}
	void run()
	{
		usleep(20000);
		while (!stop) {
			size_t n = 0;
			for (size_t i = 0; i < listeners.size(); i++) {
				if (!conns[i]) {
					int fd = accept4(listeners[i], NULL, NULL, SOCK_NONBLOCK);
					if (fd >= 0)
						conns[i] = new FrameReader(fd);
				}
				if (!conns[i])
					continue;
				conns[i]->pump();
				n += conns[i]->ids.size();
			}
			got = n;
			usleep(1000);
		}
	}
};

/* This process's open sockets. */
int open_sockets()
{
	int n = 0;
	GDir *dir = g_dir_open("/proc/self/fd", 0, NULL);
	while (const char *name = dir ? g_dir_read_name(dir) : NULL) {
		char target[64] = "";
		std::string link = std::string("/proc/self/fd/") + name;
		if (readlink(link.c_str(), target, sizeof(target) - 1) > 0 && strncmp(target, "socket:", 7) == 0)
			n++;
	}
	if (dir)
		g_dir_close(dir);
	return n;
}

} // namespace

/* Threads send to several receivers while the main loop runs, and the
 * receivers read late, then only now and then, so that what waits for each is written
 * on by the main loop, drained and made to wait again many times over:
 * whichever order a thread's send and the main loop's call to write for it
 * come in, once the threads are done every message accepted arrives, each
 * thread's in the order it sent them, and dropping the connections closes
 * every one. */
TEST(MessagePortThreads, SendsFromManyThreadsAllArriveAsTheReceiversRead)
{
	tntest::TestRoot root(kSelf);
	const int kPorts = 4, kThreads = 12, kEach = 100;
	int sockets_before = open_sockets();
	for (int round = 0; round < 5; round++) {
		SCOPED_TRACE("round " + std::to_string(round));
		std::vector<int> listeners;
		std::vector<std::string> ports;
		for (int p = 0; p < kPorts; p++) {
			ports.push_back("threads-" + std::to_string(round) + "-" + std::to_string(p));
			listeners.push_back(listen_as_port(kPeer, ports.back().c_str()));
			ASSERT_GE(listeners.back(), 0);
		}
		SlowReaders readers(listeners);
		/* Per port and thread, the msgIds "<thread>-<n>" accepted. */
		std::vector<std::vector<std::string>> accepted(kPorts * kThreads);
		std::atomic<int> running{kThreads};
		std::vector<std::thread> senders;
		for (int t = 0; t < kThreads; t++)
			senders.emplace_back([&, t] {
				for (int i = 0; i < kEach; i++)
					for (int p = 0; p < kPorts; p++) {
						std::string id = std::to_string(t) + "-" + std::to_string(i);
						if (send_padded(kPeer, ports[p].c_str(), id, 3000) == MESSAGE_PORT_ERROR_NONE)
							accepted[p * kThreads + t].push_back(id);
					}
				running--;
			});
		tntest::run_until([&] { return running == 0; }, 60000);
		for (std::thread &s : senders)
			s.join();
		size_t total = 0;
		for (const std::vector<std::string> &a : accepted)
			total += a.size();
		EXPECT_TRUE(tntest::run_until([&] { return readers.got == total; }, 10000))
			<< readers.got << " of " << total << " arrived";
		readers.finish();
		for (int p = 0; p < kPorts; p++) {
			ASSERT_TRUE(readers.conns[p]);
			std::vector<std::vector<std::string>> by_thread(kThreads);
			for (const std::string &id : readers.conns[p]->ids)
				by_thread[(size_t)atoi(id.c_str())].push_back(id);
			for (int t = 0; t < kThreads; t++)
				EXPECT_EQ(accepted[p * kThreads + t], by_thread[t]) << "port " << p << " thread " << t;
		}
	}
	tnhost_wire_drop_kept();
	EXPECT_EQ(sockets_before, open_sockets()) << "kept connections left open";
}

/* Threads flood a receiver that takes its connection and reads nothing:
 * past 1 MiB waiting, a message is refused at once (a smaller one may
 * still fit), and the log says so in a few lines, the first refusal and,
 * once the receiver has read what waited, how many were refused in all. */
TEST(MessagePortThreads, AFloodOfRefusedSendsIsLoggedAsACount)
{
	tntest::TestRoot root(kSelf);
	int listener = listen_as_port(kPeer, "flood-port");
	ASSERT_GE(listener, 0);
	std::atomic<unsigned> refused{0};
	std::vector<std::thread> senders;
	for (int t = 0; t < 4; t++)
		senders.emplace_back([&, t] {
			for (int i = 0; i < 1000; i++) {
				std::string id = std::to_string(t) + "-" + std::to_string(i);
				int r = send_padded(kPeer, "flood-port", id, 500 + (size_t)(i * 37 % 1000));
				if (r == MESSAGE_PORT_ERROR_RESOURCE_UNAVAILABLE)
					refused++;
				else
					EXPECT_EQ(MESSAGE_PORT_ERROR_NONE, r);
			}
		});
	for (std::thread &s : senders)
		s.join();
	ASSERT_GT(refused, 1000u);
	const std::string line = "message port send to tn.test.app-peer/flood-port: ";
	EXPECT_EQ(1, tntest::count_of(root.log(), line)) << "the first refusal, then a count";
	EXPECT_TRUE(root.log_has(line + "the receiver reads nothing and 1 MiB waits for it: message dropped"));

	FrameReader conn(accept(listener, NULL, NULL));
	ASSERT_GE(conn.fd, 0);
	ASSERT_TRUE(tntest::run_until(
		[&] {
			conn.pump();
			return conn.ids.size() == 4000 - refused;
		},
		20000))
		<< conn.ids.size() << " of " << 4000 - refused;
	ASSERT_EQ(MESSAGE_PORT_ERROR_NONE, send_padded(kPeer, "flood-port", "after", 10));
	EXPECT_TRUE(root.log_has(line + "the receiver read what waited; " + std::to_string(refused) +
				 " messages were dropped in all"))
		<< root.log();
	EXPECT_EQ(2, tntest::count_of(root.log(), line));
	close(listener);
}

namespace {

/* Connections that fill a listener's queue until it takes no more. */
struct QueueFiller {
	std::vector<int> fds;
	explicit QueueFiller(const std::string &sock)
	{
		struct sockaddr_un addr = {};
		addr.sun_family = AF_UNIX;
		strcpy(addr.sun_path, sock.c_str());
		for (int i = 0; i < 10000; i++) {
			int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
			if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
				close(fd);
				break;
			}
			fds.push_back(fd);
		}
	}
	~QueueFiller()
	{
		for (int fd : fds)
			close(fd);
	}
};

/* Accepts and closes every connection waiting on listener. */
void accept_all(int listener)
{
	int fd;
	while ((fd = accept4(listener, NULL, NULL, SOCK_NONBLOCK)) >= 0)
		close(fd);
}

} // namespace

/* A receiver whose queue of connections is full (it has not accepted for
 * a while) refuses the connection: the messages sent to it, from a worker
 * and from the main thread, wait in the sender, which says why, and reach
 * the receiver in order once it takes connections again. */
TEST(MessagePortThreads, MessagesToAFullQueueOfConnectionsWaitUntilItTakesOne)
{
	tntest::TestRoot root(kSelf);
	tnhost_mainloop_init();
	int listener = listen_as_port(kPeer, "busy-port");
	ASSERT_GE(listener, 0);
	std::string sock = tnhost_wire_hashed_path("mp", std::string(kPeer) + ":busy-port");
	QueueFiller filler(sock);
	ASSERT_FALSE(filler.fds.empty());
	int first = -1;
	std::thread worker([&] { first = send_id(kPeer, "busy-port", "from-worker"); });
	worker.join();
	EXPECT_EQ(MESSAGE_PORT_ERROR_NONE, first);
	EXPECT_EQ(MESSAGE_PORT_ERROR_NONE, send_id(kPeer, "busy-port", "from-main"));
	EXPECT_TRUE(root.log_has("the receiver's queue of connections is full: messages wait")) << root.log();
	EXPECT_FALSE(root.log_has("reads nothing"));
	tntest::run_for(100);
	EXPECT_EQ(MESSAGE_PORT_ERROR_NONE, send_id(kPeer, "busy-port", "later"));

	/* The receiver takes what its queue holds: the sender's connection
	 * comes next. */
	accept_all(listener);
	int conn_fd = -1;
	ASSERT_TRUE(tntest::run_until([&] {
		if (conn_fd < 0)
			conn_fd = accept4(listener, NULL, NULL, SOCK_NONBLOCK);
		return conn_fd >= 0;
	})) << root.log();
	FrameReader conn(conn_fd);
	ASSERT_TRUE(tntest::run_until([&] {
		conn.pump();
		return conn.ids.size() == 3;
	}));
	EXPECT_EQ((std::vector<std::string>{"from-worker", "from-main", "later"}), conn.ids);
	EXPECT_EQ(1, tntest::count_of(root.log(), "queue of connections is full")) << root.log();
	EXPECT_FALSE(root.log_has("not delivered"));
	close(listener);
}

/* Threads send to receivers that hang up now and then, read or not, and
 * ask whether the port is there, while the main loop writes on what waits:
 * connections end on a worker's failed write or check as on the main
 * loop's, with a handler or a call of the main loop on its way, and every
 * one of them is closed in the end. */
TEST(MessagePortThreads, ConnectionsEndingWhileThreadsSendAreAllClosed)
{
	tntest::TestRoot root(kSelf);
	int sockets_before = open_sockets();
	const int kPorts = 2;
	std::vector<int> listeners;
	for (int p = 0; p < kPorts; p++) {
		listeners.push_back(listen_as_port(kPeer, ("hangup-" + std::to_string(p)).c_str()));
		ASSERT_GE(listeners.back(), 0);
	}
	std::atomic<bool> stop{false};
	std::atomic<int> hangups{0};
	std::thread receiver([&] {
		for (unsigned turn = 0; !stop; turn++) {
			for (int l : listeners) {
				int fd = accept4(l, NULL, NULL, SOCK_NONBLOCK);
				if (fd < 0)
					continue;
				/* Some turns read a little first, one frame cut short. */
				char chunk[5000];
				if (turn % 2)
					(void)!recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
				close(fd);
				hangups++;
			}
			usleep(2000);
		}
	});
	std::vector<std::thread> senders;
	for (int t = 0; t < 6; t++)
		senders.emplace_back([&, t] {
			for (int i = 0; i < 300; i++) {
				std::string port = "hangup-" + std::to_string((t + i) % kPorts);
				send_padded(kPeer, port.c_str(), std::to_string(t) + "-" + std::to_string(i), 4000);
				if (i % 20 == 0) {
					bool exist = false;
					message_port_check_remote_port(kPeer, port.c_str(), &exist);
				}
			}
		});
	std::atomic<int> done{0};
	std::thread waiter([&] {
		for (std::thread &s : senders)
			s.join();
		done = 1;
	});
	tntest::run_until([&] { return done == 1; }, 60000);
	waiter.join();
	stop = true;
	receiver.join();
	EXPECT_GT(hangups, 2);
	tntest::run_for(100);
	for (int l : listeners)
		close(l);
	tnhost_wire_drop_kept();
	EXPECT_EQ(sockets_before, open_sockets()) << "kept connections left open";
}
