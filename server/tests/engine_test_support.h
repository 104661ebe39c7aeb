/* Helpers of the engine driver's tests: the demo backend as a real
 * process, the service's provisioning generated for it (a fresh log key
 * per test, never a committed credential), and the engine's record. */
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

/* Writes provision/service.ini with a random log key (16 printable bytes)
 * enciphered under a random key-encryption key. Returns the log key's 16
 * bytes as hex, for openssl enc -K. */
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
			  "\n[credentials]\nclient_id=0123456789abcdef0123456789abcdef\n";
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
};

/* Starts the backend and points the engine stand-in at it ("localhost",
 * so the name lookup does real work); Wi-Fi connected. */
inline bool start_backend(const tntest::TestRoot &root, Backend *b)
{
	std::string port_file = root.file("run/backend.port");
	b->log = root.file("run/backend.jsonl");
	tnhost_mkdirs(root.file("run").c_str(), 0755);
	b->pid = tntest::spawn("/usr/bin/python3", {TN_BACKEND_PEER, "--port-file", port_file, "--log", b->log});
	for (int i = 0; i < 200 && b->port == 0; i++) {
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

/* The standalone engine's world: provisioning, the backend running and a
 * stored login ("demo" and its blob). */
inline void prepare_stored_login(const tntest::TestRoot &root, Backend *backend)
{
	write_provision(root);
	ASSERT_TRUE(start_backend(root, backend));
	preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
	preference_set_string(TQC_PREF_LOGIN_USER, "demo");
	ASSERT_EQ(0, tqc_common_save_login_blob("demo-blob-0001"));
}

} // namespace enginetest

#endif
