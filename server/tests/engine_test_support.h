/* Helpers of the engine driver's tests: the demo backend as a real
 * process, the service's provisioning generated for it (a fresh log key
 * per test, never a committed credential), a stored login, the engine's
 * record and the audio record its playback writes. */
#ifndef ENGINE_TEST_SUPPORT_H
#define ENGINE_TEST_SUPPORT_H

#include <app_preference.h>
#include <tqc-client-state.h>
#include <tqc-login-blob.h>
#include <gtest/gtest.h>
#include <tnhost.h>

#include <glib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "provision_test_support.h"
#include "test_root.h"

namespace enginetest {

inline std::string hex(const unsigned char *b, size_t n)
{
	static const char *d = "0123456789abcdef";
	std::string s;
	for (size_t i = 0; i < n; i++) {
		s += d[b[i] >> 4];
		s += d[b[i] & 15];
	}
	return s;
}

/* An https Web API address nothing answers on: a service without one
 * never logs in, and most tests need no Web API reply. */
const char *const kUnansweredWebApi = "https://127.0.0.1:1";

/* Writes provision/service.ini with a random log key (16 printable bytes)
 * enciphered under a random key-encryption key, a client id and an
 * unanswered Web API (add_backend_webapi provisions the backend's in its
 * place). Returns the log key's 16 bytes as hex, for openssl enc -K. */
inline std::string write_provision(const tntest::TestRoot &root)
{
	unsigned char kek[16], raw[16];
	RAND_bytes(kek, 16);
	RAND_bytes(raw, 16);
	char logkey[17];
	for (int i = 0; i < 16; i++)
		logkey[i] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[raw[i] % 62];
	logkey[16] = 0;
	/* the log key, PKCS#7-padded to two blocks, CBC, zero IV */
	unsigned char plain[32], cipher[32];
	memcpy(plain, logkey, 16);
	memset(plain + 16, 16, 16);
	unsigned char iv[16] = {0};
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	int n = 0;
	EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), NULL, kek, iv);
	EVP_CIPHER_CTX_set_padding(ctx, 0);
	EVP_EncryptUpdate(ctx, cipher, &n, plain, 32);
	EVP_CIPHER_CTX_free(ctx);
	gchar *b64 = g_base64_encode(cipher, 32);
	std::string dir = root.file("pkg/com.tunelox.w-tunelox/provision");
	tnhost_mkdirs(dir.c_str(), 0700);
	std::string ini = std::string("[log]\nkey_text=") + b64 + "\nkey_key=" + hex(kek, 16) +
			  "\n[credentials]\nclient_id=0123456789abcdef0123456789abcdef\n[webapi]\nbase_url=" +
			  kUnansweredWebApi + "\n";
	g_free(b64);
	tnhost_write_file_atomic((dir + "/service.ini").c_str(), ini.data(), ini.size(), 0600);
	return hex((const unsigned char *)logkey, 16);
}

struct Backend {
	int pid = -1;
	int port = 0;
	std::string log;
	~Backend()
	{
		if (pid > 0) {
			kill(pid, SIGTERM);
			waitpid(pid, NULL, 0);
		}
	}
	/* The backend's request log lines. */
	std::string requests() const { return tntest::read_file(log); }
	/* POSTs json to one of its control paths ("/_control/fault",
	 * "/_control/clear", "/_control/release", ...). */
	void control(const std::string &path, const std::string &json = "{}") const
	{
		/* Through a file: a body can be longer than one argument may be. */
		gchar *body = NULL;
		int fd = g_file_open_tmp("tn-control-XXXXXX", &body, NULL);
		ASSERT_GE(fd, 0);
		ASSERT_EQ((ssize_t)json.size(), write(fd, json.data(), json.size()));
		close(fd);
		std::string cmd = std::string("curl -s -o /dev/null -X POST --data-binary @") + body + " http://127.0.0.1:" +
				  std::to_string(port) + path;
		int rc = system(cmd.c_str());
		unlink(body);
		g_free(body);
		ASSERT_EQ(0, rc);
	}
};

/* Starts the backend and points the engine stand-in at it ("localhost",
 * so the name lookup does real work); Wi-Fi connected. */
inline bool start_backend(const tntest::TestRoot &root, Backend *b)
{
	std::string port_file = root.file("run/backend.port");
	b->log = root.file("run/backend.jsonl");
	tnhost_mkdirs(root.file("run").c_str(), 0755);
	b->pid = tntest::spawn("/usr/bin/python3", {TN_BACKEND_PEER, "--port-file", port_file, "--log", b->log});
	/* Until it says its port or ends: making its test CA takes a while on
	 * a busy machine. */
	for (int i = 0; i < 2400 && b->port == 0 && !tntest::process_ended(b->pid); i++) {
		std::string p = tntest::read_file(port_file);
		if (!p.empty())
			b->port = atoi(p.c_str());
		else
			usleep(25000);
	}
	if (b->port == 0)
		return false;
	tnhost_state_set("engine", NULL, "backend", ("localhost:" + std::to_string(b->port)).c_str());
	tnhost_state_set("network", NULL, "type", "wifi");
	return true;
}

/* Lines of run/engine.jsonl whose call is name. */
inline int engine_calls(const tntest::TestRoot &root, const std::string &name, const std::string &extra = "")
{
	int n = 0;
	for (const std::string &l : root.records("engine.jsonl"))
		if (l.find("\"call\": \"" + name + "\"") != std::string::npos &&
		    (extra.empty() || l.find(extra) != std::string::npos))
			n++;
	return n;
}

/* A stored login in standalone mode: "demo" and its blob. */
inline void store_login()
{
	preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
	preference_set_string(TQC_PREF_LOGIN_USER, "demo");
	ASSERT_EQ(0, tqc_common_save_login_blob("demo-blob-0001"));
}

/* The standalone engine's world: provisioning, the backend running and a
 * stored login. */
inline void prepare_stored_login(const tntest::TestRoot &root, Backend *backend)
{
	write_provision(root);
	ASSERT_TRUE(start_backend(root, backend));
	store_login();
}

/* The same, with the backend's Web API over HTTPS provisioned (and the
 * test CA that signed its certificate). */
inline void prepare_stored_login_with_webapi(const tntest::TestRoot &root, Backend *backend)
{
	ASSERT_NO_FATAL_FAILURE(prepare_stored_login(root, backend));
	ASSERT_TRUE(provtest::add_backend_webapi(root.file("pkg/com.tunelox.w-tunelox/provision/service.ini"),
						 root.file("run/backend.port")));
}

/* The stored login blob, empty when there is none. */
inline std::string saved_blob()
{
	char *blob = NULL;
	tqc_common_get_saved_login_blob(&blob);
	std::string s = blob ? blob : "";
	free(blob);
	return s;
}

/* A file's size, -1 when it is missing. */
inline long file_size(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

/* Expects PCM to flow into the audio record wav at about the real rate
 * (44.1 kHz, stereo, 16 bits: 176400 B/s): never faster than a device
 * takes it; a loaded machine may starve the engine thread, so the floor
 * only shows audio flowing. */
inline void expect_pcm_at_real_rate(const std::string &wav)
{
	ASSERT_TRUE(tntest::run_until([&] { return file_size(wav) > 44 + 44100; }, 10000));
	long s0 = file_size(wav);
	gint64 t0 = g_get_monotonic_time();
	tntest::run_for(1500);
	double rate = (file_size(wav) - s0) / ((g_get_monotonic_time() - t0) / 1e6);
	EXPECT_GT(rate, 176400 * 0.25);
	EXPECT_LT(rate, 176400 * 1.4);
}

/* Expects the audio record wav to stop growing (paused); its size then. */
inline long expect_audio_stopped(const std::string &wav)
{
	tntest::run_for(200);
	long p0 = file_size(wav);
	tntest::run_for(700);
	EXPECT_EQ(p0, file_size(wav));
	return p0;
}

} // namespace enginetest

#endif
