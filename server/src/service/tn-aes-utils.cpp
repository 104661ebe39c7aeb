/*
 * Enciphers a text for the log under a key that is itself stored enciphered. Each call takes the
 * key-encryption key and the enciphered log key from provisioning, deciphers the log key, pads and
 * enciphers the message with it, and wipes the key material again. This code keeps no state
 * between calls.
 */
#include "tn-aes-utils.h"

#include "../tn-crypto.h"
#include "../tn-provision.h"
#include "../tn-server-log.h"

#include <glib.h>

#include <stdlib.h>
#include <string.h>

#define TN_AES_BLOCK 16

static bool _tn_aes_cbc(bool encrypt, const unsigned char *key, const unsigned char *in, int len, unsigned char *out)
{
	static const unsigned char iv[TN_AES_BLOCK] = {0};
	return tn_crypto_aes128(TN_CRYPTO_AES_128_CBC, encrypt, key, iv, in, (size_t)len, out);
}

/* base64 text -> deciphered text (padding removed), fresh; NULL on error. */
static char *_tn_aes_decrypt(const char *text, const unsigned char *key)
{
	if (!text || !key)
		return NULL;
	gsize m = 0;
	guchar *in = g_base64_decode(text, &m);
	if (!in || m == 0 || m % TN_AES_BLOCK) {
		g_free(in);
		return NULL;
	}
	// The extra zero byte ends the string for strlen even when the deciphered blocks hold no zero.
	unsigned char *out = (unsigned char *)calloc(1, m + 1);
	char *result = NULL;
	if (out && _tn_aes_cbc(false, key, in, (int)m, out)) {
		size_t t = strlen((char *)out);
		// The last byte gives the padding length: a 16-character key followed by sixteen bytes of
		// value 16 has t = 32 and pad = 16, so the text is cut at 16.
		size_t pad = t ? out[t - 1] : 0;
		if (pad <= t) {
			out[t - pad] = 0;
			result = strdup((char *)out);
		}
	}
	if (out) {
		tn_crypto_wipe(out, m + 1);
		free(out);
	}
	g_free(in);
	return result;
}

static char *_tn_aes_encrypt(const char *text, const unsigned char *key)
{
	if (!text || !key)
		return NULL;
	size_t n = strlen(text);
	// Padding is added even to whole blocks: 5 bytes give L = 16 with eleven bytes of value 11, 16
	// bytes give L = 32 with sixteen of value 16.
	size_t L = (n / TN_AES_BLOCK + 1) * TN_AES_BLOCK;
	unsigned char *plain = (unsigned char *)malloc(L);
	unsigned char *cipher = (unsigned char *)malloc(L);
	char *result = NULL;
	if (plain && cipher) {
		memcpy(plain, text, n);
		memset(plain + n, (int)(L - n), L - n);
		if (_tn_aes_cbc(true, key, plain, (int)L, cipher))
			result = g_base64_encode(cipher, L);
		tn_crypto_wipe(plain, L);
	}
	free(plain);
	free(cipher);
	/* g_base64_encode's memory is malloc's under GLib >= 2.46. */
	return result;
}

static bool _tn_aes_hex16(const char *hex, unsigned char *key)
{
	if (!hex || strlen(hex) != 2 * TN_AES_BLOCK)
		return false;
	for (int i = 0; i < TN_AES_BLOCK; i++) {
		int hi = g_ascii_xdigit_value(hex[2 * i]), lo = g_ascii_xdigit_value(hex[2 * i + 1]);
		if (hi < 0 || lo < 0)
			return false;
		key[i] = (unsigned char)(hi << 4 | lo);
	}
	return true;
}

/* The key-encryption key and the enciphered log key text, from provisioning. */
static char *_tn_copy_key(unsigned char *kek, int *kek_len)
{
	char *hex = tn_provision_get("log", "key_key");
	bool ok = _tn_aes_hex16(hex, kek);
	if (hex) {
		tn_crypto_wipe(hex, strlen(hex));
		free(hex);
	}
	if (!ok)
		return NULL;
	*kek_len = TN_AES_BLOCK;
	return tn_provision_get("log", "key_text");
}

static char *_tn_get_log_key(void)
{
	unsigned char kek[TN_AES_BLOCK];
	int kek_len = 0;
	char *text = _tn_copy_key(kek, &kek_len);
	char *key = text ? _tn_aes_decrypt(text, kek) : NULL;
	// Wiped on failure too, as a bad digit late in the hex text leaves the earlier bytes filled
	// in.
	tn_crypto_wipe(kek, sizeof(kek));
	if (text) {
		tn_crypto_wipe(text, strlen(text));
		free(text);
	}
	// The cipher reads 16 key bytes, so a shorter text would be read past its end.
	if (key && strlen(key) < TN_AES_BLOCK) {
		tn_crypto_wipe(key, strlen(key));
		free(key);
		key = NULL;
	}
	return key;
}

char *tn_aes_encrypt_message(const char *text)
{
	if (!text)
		return NULL;
	char *key = _tn_get_log_key();
	if (!key) {
		TNS_LOGW("log key is not set");
		return NULL;
	}
	char *result = _tn_aes_encrypt(text, (const unsigned char *)key);
	tn_crypto_wipe(key, strlen(key));
	free(key);
	return result;
}
