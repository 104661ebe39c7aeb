/* The engine driver in-process against the engine stand-in and the demo
 * backend (a real process): the command queue, stop and failed start, the
 * log cipher, and the socket layer against real loopback peers. */
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "socket_cb_impl.h"
#include "tunelox_embedded.h"
#include "tn-aes-utils.h"
#include "tncs-connection-manager.h"
#include "tncs-manager-internal.h"
#include "tncs-manager.h"
#include "tncs-util.h"
#include "tns-system-core.h"

#include <app_preference.h>
#include <tqc-client-state.h>
#include <tqc-login-blob.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

using enginetest::engine_calls;

namespace {

const char *const kService = "com.tunelox.w-tunelox.server";

struct Engine : ::testing::Test {
	tntest::TestRoot root{kService};
	enginetest::Backend backend;
	void SetUp() override
	{
		enginetest::prepare_stored_login(root, &backend);
		if (HasFatalFailure())
			return;
		tncs_mgr_init();
	}
	void TearDown() override { tncs_mgr_deinit(); }
	bool logged_in() { return tntest::run_until([] { return tncs_mgr_is_logged_in() == 1; }, 15000); }
	bool has_catalogue()
	{
		return tntest::run_until([this] { return engine_calls(root, "catalogue", "\"result\": 200") == 1; },
					 10000);
	}
};

/* Login with the stored blob goes through the socket layer to the backend;
 * the blob never reaches the log. */
TEST_F(Engine, LogsInThroughSocketLayer)
{
	ASSERT_EQ(0, tncs_mgr_start());
	ASSERT_TRUE(logged_in());
	EXPECT_EQ(1, engine_calls(root, "TnConnectionLoginBlob", "\"result\": 0"));
	EXPECT_NE(std::string::npos, backend.requests().find("\"/engine/login\", \"status\": 200"));
	EXPECT_TRUE(root.log_has("LoginBlob"));
	EXPECT_TRUE(root.log_has("resolved [127.0.0.1]"));
	EXPECT_FALSE(root.log_has("demo-blob-0001"));
	EXPECT_EQ(0, tncs_mgr_start()); /* logged in: no new thread, queue unchanged */
	EXPECT_EQ(1, engine_calls(root, "TnInit"));
}

/* Logged in with nothing to do, the engine asks the pump for a long wait
 * (10 s); a command queued meanwhile still runs at once (well within the
 * 5 s this test waits), as does a stop. */
TEST_F(Engine, QueuedCommandEndsTheIdleWait)
{
	ASSERT_EQ(0, tncs_mgr_start());
	ASSERT_TRUE(logged_in());
	ASSERT_TRUE(has_catalogue());
	tntest::run_for(300);
	_tncs_mgr_add_command(TN_CMD_PLAYBACK_SHUFFLE_ON);
	EXPECT_TRUE(tntest::run_until([this] { return engine_calls(root, "TnPlaybackEnableShuffle", "\"1\"") == 1; },
				      5000));
	tntest::run_for(300);
	gint64 start = g_get_monotonic_time();
	EXPECT_EQ(0, tncs_mgr_stop());
	EXPECT_LT(g_get_monotonic_time() - start, 5 * G_USEC_PER_SEC);
	EXPECT_EQ(1, engine_calls(root, "TnFree"));
}

/* Two PLAYs queued while the thread holds commands give one TnPlaybackPlay. */
TEST_F(Engine, DuplicatePlayRunsOnce)
{
	ASSERT_EQ(0, tncs_mgr_start());
	ASSERT_TRUE(logged_in());
	ASSERT_TRUE(has_catalogue());
	g_mutex_lock(&tncs_mgr.lock);
	tncs_mgr.login_requesting = 1; /* the thread holds the queue */
	g_mutex_unlock(&tncs_mgr.lock);
	tntest::run_for(100);
	_tncs_mgr_add_command(TN_CMD_PLAYBACK_PLAY);
	_tncs_mgr_add_command(TN_CMD_PLAYBACK_PLAY);
	g_mutex_lock(&tncs_mgr.lock);
	int plays = 0;
	for (GList *l = tncs_mgr.queue.head; l; l = l->next)
		plays += GPOINTER_TO_INT(l->data) == TN_CMD_PLAYBACK_PLAY;
	EXPECT_EQ(1, plays);
	tncs_mgr.login_requesting = 0;
	g_mutex_unlock(&tncs_mgr.lock);
	/* The thread waits for the engine's next turn otherwise. */
	_tncs_mgr_wake();
	ASSERT_TRUE(tntest::run_until([this] { return engine_calls(root, "TnPlaybackPlay") > 0; }, 15000));
	tntest::run_for(300);
	EXPECT_EQ(1, engine_calls(root, "TnPlaybackPlay"));
	/* Nothing was playing yet: no context, so the engine answered 1006. */
	EXPECT_EQ(1, engine_calls(root, "TnPlaybackPlay", "\"result\": 1006"));
}

/* A stop while logged in logs out first, then destroys and joins; the CPU
 * sleep lock held for playing is given back. */
TEST_F(Engine, StopLogsOutThenDestroys)
{
	ASSERT_EQ(0, tncs_mgr_start());
	ASSERT_TRUE(logged_in());
	std::string locks = root.file("run/power-locks.json");
	ASSERT_EQ(0, tns_system_core_sleep_lock_request());
	ASSERT_NE(std::string::npos, tntest::read_file(locks).find("\"cpu\""));
	EXPECT_EQ(0, tncs_mgr_stop());
	EXPECT_EQ(std::string::npos, tntest::read_file(locks).find("\"cpu\""));
	EXPECT_EQ(0, tncs_mgr_is_running());
	std::vector<std::string> calls = root.records("engine.jsonl");
	int logout = -1, free_at = -1;
	for (size_t i = 0; i < calls.size(); i++) {
		if (calls[i].find("\"TnConnectionLogout\"") != std::string::npos)
			logout = (int)i;
		if (calls[i].find("\"TnFree\"") != std::string::npos)
			free_at = (int)i;
	}
	ASSERT_GE(logout, 0);
	EXPECT_GT(free_at, logout);
	EXPECT_TRUE(root.log_has("logout before [18]"));
}

/* Once the manager is ended (the service's stop ends it before the request
 * manager, whose last requests may ask for the engine), nothing starts an
 * engine thread that no stop would join. */
TEST_F(Engine, NoThreadAfterTheManagerEnded)
{
	ASSERT_EQ(0, tncs_mgr_start());
	ASSERT_TRUE(logged_in());
	EXPECT_EQ(0, tncs_mgr_deinit());
	int starts = enginetest::engine_calls(root, "TnInit");
	EXPECT_EQ(-1, tncs_mgr_start());
	tntest::run_for(300);
	EXPECT_EQ(0, tncs_mgr_is_running());
	EXPECT_EQ(starts, enginetest::engine_calls(root, "TnInit"));
	EXPECT_TRUE(root.log_has("engine manager stopped: no engine thread"));
}

/* A failing TnInit ends the thread; the manager still counts it running
 * until a stop joins it. */
TEST_F(Engine, FailingInitStopsCleanly)
{
	tnhost_state_set("engine", NULL, "fail.TnInit", "2");
	ASSERT_EQ(0, tncs_mgr_start());
	ASSERT_TRUE(root.wait_log("INVALID PARM RETURN NULL"));
	EXPECT_EQ(1, tncs_mgr_is_running());
	EXPECT_EQ(0, tncs_mgr_is_logged_in());
	EXPECT_EQ(0, tncs_mgr_stop());
	EXPECT_EQ(0, tncs_mgr_is_running());
	EXPECT_EQ(0, engine_calls(root, "TnFree"));
}

/* A wrong blob: the engine reports the refusal and the thread no longer
 * holds commands for the login. */
TEST_F(Engine, RefusedLoginEndsRequest)
{
	ASSERT_EQ(0, tqc_common_save_login_blob("wrong"));
	ASSERT_EQ(0, tncs_mgr_start());
	ASSERT_TRUE(root.wait_log("Error: 8, connectivity:", 10000));
	EXPECT_EQ(0, tncs_mgr_is_logged_in());
	EXPECT_EQ(0, tncs_mgr_stop());
}

/* A login result posted on the main thread as the service stops, as the
 * engine's error report of a login does while a stop waits for a thread:
 * the job that would deliver it is dropped with the utilities, and the
 * result goes with the manager (the sanitizer build's leak check fails
 * the test if it is lost). */
TEST_F(Engine, ALoginResultLeftUndeliveredAtTheStopIsFreed)
{
	_tncs_mgr_send_login_result(4, 1);
	tncs_mgr_deinit();
	tncs_util_deinit();
	EXPECT_FALSE(root.log_has("login result [4]")) << "delivered after all";
	tncs_mgr_init();
}

/* ---- log cipher ------------------------------------------------------- */

std::string openssl_decrypt(const std::string &key_hex, const std::string &b64)
{
	std::string cmd = "printf '%s\\n' '" + b64 + "' | openssl enc -d -aes-128-cbc -a -A -K " + key_hex +
			  " -iv 00000000000000000000000000000000 2>&1";
	FILE *p = popen(cmd.c_str(), "r");
	std::string out;
	char buf[256];
	size_t n;
	while (p && (n = fread(buf, 1, sizeof(buf), p)) > 0)
		out.append(buf, n);
	if (p)
		pclose(p);
	return out;
}

TEST(LogCipher, DecryptsWithOpensslAndSizes)
{
	tntest::TestRoot root(kService);
	std::string key = enginetest::write_provision(root);
	struct {
		std::string text;
		size_t b64;
	} cases[] = {{"", 24}, {"fifteen bytes!!", 24}, {"sixteen bytes!!!", 44}, {"CONNECT host:443 HTTP/1.1", 44}};
	for (auto &c : cases) {
		char *enc = tn_aes_encrypt_message(c.text.c_str());
		ASSERT_NE(nullptr, enc);
		EXPECT_EQ(c.b64, strlen(enc)) << c.text;
		EXPECT_EQ(c.text, openssl_decrypt(key, enc));
		char *again = tn_aes_encrypt_message(c.text.c_str());
		EXPECT_STREQ(enc, again);
		free(enc);
		free(again);
	}
	EXPECT_EQ(nullptr, tn_aes_encrypt_message(NULL));
}

TEST(LogCipher, NoKeyNoResult)
{
	tntest::TestRoot root(kService);
	EXPECT_EQ(nullptr, tn_aes_encrypt_message("payload"));
}

/* ---- socket layer ----------------------------------------------------- */

struct Listener {
	int fd = -1;
	int port = 0;
	Listener()
	{
		fd = socket(AF_INET, SOCK_STREAM, 0);
		struct sockaddr_in a = {};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(fd, (struct sockaddr *)&a, sizeof(a));
		listen(fd, 4);
		socklen_t l = sizeof(a);
		getsockname(fd, (struct sockaddr *)&a, &l);
		port = ntohs(a.sin_port);
	}
	~Listener() { close(fd); }
};

TnSockAddress loopback(int port)
{
	TnSockAddress a = {};
	a.kind = 0;
	a.address[0] = 127;
	a.address[3] = 1;
	a.port = port;
	return a;
}

struct SocketLayer : ::testing::Test {
	tntest::TestRoot root{kService};
	const TnSocketHALCallbacks *cb = socket_cb_impl_get_socket_callbacks();
	const TnDnsHALCallbacks *dns = socket_cb_impl_get_dns_callbacks();
	void SetUp() override
	{
		enginetest::write_provision(root);
		tnhost_state_set("network", NULL, "type", "wifi");
		tncs_connection_mgr_init();
		socket_cb_impl_init();
	}
	void TearDown() override
	{
		socket_cb_impl_deinit();
		tncs_connection_mgr_deinit();
	}
	/* Changes the network and lets the connection manager see it. */
	void set_network(const char *type, tn_network_type_e expect)
	{
		tnhost_state_set("network", NULL, "type", type);
		ASSERT_TRUE(tntest::run_until([&] { return tncs_connection_mgr_get_type() == expect; }));
	}
	TnSocketHandle open_stream()
	{
		TnSocketHandle h = -1;
		EXPECT_EQ(0, cb->CallbackSocketCreate(0, 0, 0, &h));
		EXPECT_EQ(0, cb->CallbackSocketSetOption(h, 0, NULL));
		return h;
	}
	bool pump_until(const std::function<bool()> &f)
	{
		for (int i = 0; i < 200; i++) {
			if (f())
				return true;
			cb->CallbackPump(10);
		}
		return f();
	}
};

TEST_F(SocketLayer, ConnectSendReceiveClose)
{
	Listener l;
	TnSocketHandle h = open_stream();
	TnSockAddress a = loopback(l.port);
	ASSERT_EQ(0, cb->CallbackSocketConnect(h, &a));
	int peer = accept(l.fd, NULL, NULL);
	ASSERT_GE(peer, 0);
	ASSERT_TRUE(pump_until([&] { return cb->CallbackSocketWritable(h) == 1; }));
	int sent = 0;
	ASSERT_EQ(0, cb->CallbackSocketSend(h, "ping", 4, &sent));
	EXPECT_EQ(4, sent);
	char buf[16] = {};
	ASSERT_EQ(4, recv(peer, buf, sizeof(buf), 0));
	EXPECT_STREQ("ping", buf);
	ASSERT_EQ(4, send(peer, "pong", 4, 0));
	ASSERT_TRUE(pump_until([&] { return cb->CallbackSocketReadable(h) == 1; }));
	int got = 0;
	ASSERT_EQ(0, cb->CallbackSocketRecv(h, buf, sizeof(buf), &got));
	EXPECT_EQ(4, got);
	close(peer);
	ASSERT_TRUE(pump_until([&] {
		int n = 0;
		return cb->CallbackSocketRecv(h, buf, sizeof(buf), &n) == kTnSockClosed && n == 0;
	}));
	EXPECT_EQ(0, cb->CallbackSocketClose(h));
	EXPECT_EQ(0, cb->CallbackSocketClose(h)); /* closed slot: 0 */
	int port = 0;
	TnSocketHandle b = open_stream();
	ASSERT_EQ(0, cb->CallbackSocketBind(b, &port));
	EXPECT_GT(port, 0);
}

/* A change to the engine stand-in's configuration (a script written while
 * the engine thread was between two pumps) ends the next pump's wait at
 * once: the pump only adds the watch to its wait, and the engine's own
 * reads of its configuration take the change. Taken by the pump, it would
 * have slept through the engine's whole time-out (10 s here). */
TEST_F(SocketLayer, EngineConfigurationChangedBeforeTheWaitEndsIt)
{
	ASSERT_GE(TnHostWakeFd(), 0);
	ASSERT_EQ(0, tnhost_state_set("engine", NULL, "raise", "connection.5"));
	gint64 start = g_get_monotonic_time();
	EXPECT_EQ(0, cb->CallbackPump(10000));
	EXPECT_LT(g_get_monotonic_time() - start, 5 * G_USEC_PER_SEC);
}

/* A call on another thread reads the configuration, taking the watch's
 * news of the script, just before the engine thread waits: the wait still
 * ends at once. */
TEST_F(SocketLayer, ConfigurationTakenByAnotherThreadStillEndsTheWait)
{
	ASSERT_GE(TnHostWakeFd(), 0);
	ASSERT_EQ(0, tnhost_state_set("engine", NULL, "raise", "connection.5"));
	/* Not initialised here: the call only reads the configuration. */
	std::thread other([] { EXPECT_EQ(kTnErrorUninitialized, TnPlaybackPause()); });
	other.join();
	gint64 start = g_get_monotonic_time();
	EXPECT_EQ(0, cb->CallbackPump(10000));
	EXPECT_LT(g_get_monotonic_time() - start, 5 * G_USEC_PER_SEC);
}

TEST_F(SocketLayer, ThirteenthSocketRefused)
{
	TnSocketHandle h[SOCKET_CB_SLOTS];
	for (int i = 0; i < SOCKET_CB_SLOTS; i++)
		ASSERT_EQ(0, cb->CallbackSocketCreate(0, 0, 0, &h[i]));
	TnSocketHandle extra = -1;
	EXPECT_EQ(kTnSockFailed, cb->CallbackSocketCreate(0, 0, 0, &extra));
	EXPECT_EQ(-1, extra);
	EXPECT_EQ(0, cb->CallbackSocketClose(h[3]));
	EXPECT_EQ(0, cb->CallbackSocketCreate(0, 0, 0, &extra));
	EXPECT_EQ(h[3], extra);
	EXPECT_EQ(kTnSockUnsupported, cb->CallbackSocketCreate(7, 0, 0, &extra));
	EXPECT_EQ(0, cb->CallbackPump(0));
}

TEST_F(SocketLayer, DatagramRefusedOnProxyOnlyNetwork)
{
	set_network("proxy", TN_NETWORK_TYPE_WPROXY);
	TnSocketHandle h = -1;
	EXPECT_EQ(kTnSockUnsupported, cb->CallbackSocketCreate(0, 1, 0, &h));
	set_network("wifi", TN_NETWORK_TYPE_WIFI);
	EXPECT_EQ(0, cb->CallbackSocketCreate(0, 1, 0, &h));
}

/* A name parked on a proxy-only network is resolved by a lookup thread once
 * Wi-Fi, or cellular data alone, is there: the first connect says try
 * again, and the connection reaches the named host, never 0.0.0.n. */
TEST_F(SocketLayer, PlaceholderResolvedByLookupThread)
{
	const struct {
		const char *type;
		tn_network_type_e published;
	} rows[] = {{"wifi", TN_NETWORK_TYPE_WIFI}, {"cellular", TN_NETWORK_TYPE_CELLULAR}};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.type);
		socket_cb_impl_deinit();
		set_network("proxy", TN_NETWORK_TYPE_WPROXY);
		TnSockAddress a = {}, b = {};
		ASSERT_EQ(0, dns->CallbackPerformDNSLookup("localhost", &a, 0));
		ASSERT_EQ(0, dns->CallbackPerformDNSLookup("localhost", &b, 0));
		EXPECT_EQ(0, memcmp(&a, &b, sizeof(a)));
		EXPECT_EQ(1, a.address[3]); /* the first name goes to entry 1 */
		std::string longname(1024, 'a');
		EXPECT_EQ(kTnSockFailed, dns->CallbackPerformDNSLookup(longname.c_str(), &b, 0));

		set_network(row.type, row.published);
		EXPECT_EQ(std::string(row.type) == "cellular", tncs_connection_mgr_is_cellular_connected());
		Listener l;
		a.port = l.port;
		TnSocketHandle h = open_stream();
		EXPECT_EQ(kTnSockTryAgain, cb->CallbackSocketConnect(h, &a));
		int r = kTnSockTryAgain;
		for (int i = 0; i < 200 && r == kTnSockTryAgain; i++) {
			usleep(10000);
			r = cb->CallbackSocketConnect(h, &a);
		}
		EXPECT_EQ(0, r);
		int peer = accept(l.fd, NULL, NULL);
		EXPECT_GE(peer, 0);
		close(peer);
		cb->CallbackSocketClose(h);
	}
}

/* The tunnel: exact CONNECT bytes, writable only after a "200" reply has
 * been read to its blank line, however the reply is split across reads; the
 * bytes after the blank line, and only those, reach the engine; a refusal is
 * reported as the socket's error. */
TEST_F(SocketLayer, ProxyTunnel)
{
	Listener proxy;
	tnhost_state_set("network", NULL, "proxy", ("127.0.0.1:" + std::to_string(proxy.port)).c_str());
	set_network("proxy", TN_NETWORK_TYPE_WPROXY);
	ASSERT_TRUE(tntest::run_until([] { return tncs_connection_mgr_get_proxy_address() != NULL; }));
	struct {
		std::vector<std::string> reply;
		bool up;
		std::string tail; /* the far end's first bytes, sent with the reply */
	} cases[] = {{{"HTTP/1.1 200 Connection established\r\n\r\n"}, true, ""},
		     {{"HTTP/1.1", " 200 OK\r\n\r\n"}, true, ""},
		     {{"HTTP/1.1 200 OK\r\n", "\r\n"}, true, ""},
		     {{"HTTP/1.1 2", "00 OK\r\n\r\n"}, true, ""},
		     {{"HTTP/1.1 200 OK\r\nVia: p\r", "\n\r\n"}, true, "\x16\x03\x01"},
		     {{"HTTP/1.1 200 OK\r\n\r\n"}, true, "\x16\x03\x01"},
		     {{"HTTP/1.1 403 Forbidden\r\n\r\n"}, false, ""},
		     {{"HTTP/1.1 403 Forbid", "den\r\n\r\n"}, false, ""},
		     {{std::string(1100, 'x')}, false, ""}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.reply[0].substr(0, 40));
		TnSockAddress a = {};
		ASSERT_EQ(0, dns->CallbackPerformDNSLookup("music.example.net", &a, 0));
		a.port = 4070;
		TnSocketHandle h = open_stream();
		ASSERT_EQ(0, cb->CallbackSocketConnect(h, &a));
		int peer = accept(proxy.fd, NULL, NULL);
		ASSERT_GE(peer, 0);
		std::string want = "CONNECT music.example.net:4070 HTTP/1.1\r\n\r\n";
		std::string got;
		for (int i = 0; i < 100 && got.size() < want.size(); i++) {
			cb->CallbackPump(10);
			char buf[256];
			ssize_t n = recv(peer, buf, sizeof(buf), MSG_DONTWAIT);
			if (n > 0)
				got.append(buf, n);
		}
		EXPECT_EQ(want, got);
		EXPECT_EQ(0, cb->CallbackSocketWritable(h));
		for (size_t i = 0; i < c.reply.size(); i++) {
			std::string chunk = c.reply[i] + (i + 1 == c.reply.size() ? c.tail : "");
			send(peer, chunk.data(), chunk.size(), 0);
			/* loopback bytes are there at once: one pump reads the piece */
			cb->CallbackPump(50);
			if (i + 1 < c.reply.size()) {
				EXPECT_EQ(0, cb->CallbackSocketWritable(h));
			}
		}
		if (c.up) {
			ASSERT_TRUE(pump_until([&] { return cb->CallbackSocketWritable(h) == 1; }));
			send(peer, "hello", 5, 0);
			std::string data;
			ASSERT_TRUE(pump_until([&] {
				char buf[64];
				int n = 0;
				if (cb->CallbackSocketReadable(h) && cb->CallbackSocketRecv(h, buf, sizeof(buf), &n) == 0)
					data.append(buf, n);
				return data.size() >= c.tail.size() + 5;
			}));
			EXPECT_EQ(c.tail + "hello", data);
		} else {
			ASSERT_TRUE(pump_until([&] { return cb->CallbackSocketError(h) != 0; }));
			EXPECT_EQ(c.reply.size() == 1 && c.reply[0][0] == 'x' ? EPROTO : ECONNREFUSED,
				  cb->CallbackSocketError(h));
			for (int i = 0; i < 5; i++)
				cb->CallbackPump(10);
			EXPECT_EQ(0, cb->CallbackSocketWritable(h));
		}
		close(peer);
		cb->CallbackSocketClose(h);
	}
	/* the request reached the log only enciphered */
	EXPECT_FALSE(root.log_has("music.example.net"));
	EXPECT_TRUE(root.log_has("proxy request : "));
}

} // namespace
