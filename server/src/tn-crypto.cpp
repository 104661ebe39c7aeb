/* libcrypto, loaded on first use, for the service's AES-128 ciphering. */
#include "tn-crypto.h"

#include "tn-dl.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <limits.h>
#include <string.h>

#include <mutex>

/* The binary interface the installed headers describe. */
static_assert(OPENSSL_VERSION_MAJOR == 3, "libcrypto's library name follows its major version");
#define TN_CRYPTO_LIBRARY "libcrypto.so.3"

/* The libcrypto calls the service makes, resolved from the library. */
typedef struct {
	decltype(&EVP_CIPHER_CTX_new) ctx_new;
	decltype(&EVP_CIPHER_CTX_free) ctx_free;
	decltype(&EVP_CIPHER_CTX_set_padding) set_padding;
	decltype(&EVP_CipherInit_ex) init;
	decltype(&EVP_CipherUpdate) update;
	decltype(&EVP_aes_128_ecb) aes_128_ecb;
	decltype(&EVP_aes_128_cbc) aes_128_cbc;
} tn_crypto_api_s;

// Readers take no lock: crypto_api and crypto_loaded are written only inside the std::call_once in
// tn_crypto_aes128, which makes them visible to each thread that returns from it.
static std::once_flag crypto_once;
static tn_crypto_api_s crypto_api;
static bool crypto_loaded;

/* Resolves one call of libcrypto into *slot. */
template <typename F> static bool _tn_crypto_resolve(void *lib, const char *name, F *slot)
{
	return tn_dl_resolve(lib, TN_CRYPTO_LIBRARY, name, slot);
}

static void _tn_crypto_load(void)
{
	void *lib = tn_dl_open(TN_CRYPTO_LIBRARY);
	if (!lib)
		return;
	// Filled as a local copy, so crypto_api stays zeroed unless all the names resolve; the chain
	// stops at the first one missing.
	tn_crypto_api_s api;
	bool ok = _tn_crypto_resolve(lib, "EVP_CIPHER_CTX_new", &api.ctx_new) &&
		  _tn_crypto_resolve(lib, "EVP_CIPHER_CTX_free", &api.ctx_free) &&
		  _tn_crypto_resolve(lib, "EVP_CIPHER_CTX_set_padding", &api.set_padding) &&
		  _tn_crypto_resolve(lib, "EVP_CipherInit_ex", &api.init) &&
		  _tn_crypto_resolve(lib, "EVP_CipherUpdate", &api.update) &&
		  _tn_crypto_resolve(lib, "EVP_aes_128_ecb", &api.aes_128_ecb) &&
		  _tn_crypto_resolve(lib, "EVP_aes_128_cbc", &api.aes_128_cbc);
	/* Never closed once loaded: other threads may be ciphering. */
	if (!ok) {
		dlclose(lib);
		return;
	}
	crypto_api = api;
	crypto_loaded = true;
}

bool tn_crypto_aes128(tn_crypto_cipher_e cipher, bool encrypt, const unsigned char *key, const unsigned char *iv,
		      const unsigned char *in, size_t len, unsigned char *out)
{
	// The length is checked before its cast to int. With 16-byte blocks, 32 passes and 20 is
	// refused (20 % 16 = 4).
	if (!key || !in || !out || len % TN_CRYPTO_AES_BLOCK || len > (size_t)INT_MAX ||
	    (cipher == TN_CRYPTO_AES_128_CBC && !iv))
		return false;
	std::call_once(crypto_once, _tn_crypto_load);
	if (!crypto_loaded)
		return false;
	const tn_crypto_api_s &c = crypto_api;
	EVP_CIPHER_CTX *ctx = c.ctx_new();
	const EVP_CIPHER *type = cipher == TN_CRYPTO_AES_128_CBC ? c.aes_128_cbc() : c.aes_128_ecb();
	int n = 0;
	// No final call is needed: whole blocks without padding come out of update at once, hence n ==
	// len. With padding left on, deciphering would hold back the last block and n would fall 16
	// short.
	bool ok = ctx && c.init(ctx, type, NULL, key, cipher == TN_CRYPTO_AES_128_CBC ? iv : NULL, encrypt ? 1 : 0) == 1 &&
		  c.set_padding(ctx, 0) == 1 && c.update(ctx, out, &n, in, (int)len) == 1 && n == (int)len;
	// EVP_CIPHER_CTX_free accepts NULL, so a failed ctx_new leaves through here too.
	c.ctx_free(ctx);
	return ok;
}

void tn_crypto_wipe(void *p, size_t len)
{
	explicit_bzero(p, len);
}
