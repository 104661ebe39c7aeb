#include "tn-provision.h"

#include "tn-server-log.h"

#include <tnhost.h>

#include <glib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#define TN_PROVISION_BLOCKS 3
#define TN_PROVISION_BLOCK_LEN 16

char *tn_provision_get(const char *group, const char *key)
{
	if (!group || !key)
		return NULL;
	char *path = tnhost_path(TN_PROVISION_FILE);
	GKeyFile *kf = g_key_file_new();
	char *value = NULL;
	if (g_key_file_load_from_file(kf, path, G_KEY_FILE_NONE, NULL)) {
		gchar *v = g_key_file_get_value(kf, group, key, NULL);
		if (v) {
			value = strdup(v);
			/* The buffer may have held a secret. */
			memset(v, 0, strlen(v));
			g_free(v);
		}
	}
	g_key_file_free(kf);
	free(path);
	return value;
}

char *tn_provision_get_client_id(void)
{
	return tn_provision_get("credentials", "client_id");
}

static bool _tn_provision_hex_key(const char *text, unsigned char key[TN_PROVISION_BLOCK_LEN])
{
	if (!text || strlen(text) != 2 * TN_PROVISION_BLOCK_LEN)
		return false;
	for (int i = 0; i < TN_PROVISION_BLOCK_LEN; i++) {
		int hi = g_ascii_xdigit_value(text[2 * i]), lo = g_ascii_xdigit_value(text[2 * i + 1]);
		if (hi < 0 || lo < 0)
			return false;
		key[i] = (unsigned char)(hi << 4 | lo);
	}
	return true;
}

/* One block deciphered and appended up to its first zero byte. */
static void _tn_provision_add_block(int index, std::string *secret)
{
	std::string n = std::to_string(index);
	char *b64 = tn_provision_get("credentials", ("client_secret_block_" + n).c_str());
	char *hexkey = tn_provision_get("credentials", ("client_secret_key_" + n).c_str());
	unsigned char key[TN_PROVISION_BLOCK_LEN];
	bool key_ok = _tn_provision_hex_key(hexkey, key);
	if (hexkey) {
		OPENSSL_cleanse(hexkey, strlen(hexkey));
		free(hexkey);
	}
	if (!b64 || !key_ok) {
		TNS_LOGE("client secret block %d: %s", index, !b64 ? "missing" : "key unusable");
		free(b64);
		OPENSSL_cleanse(key, sizeof(key));
		return;
	}
	gsize len = 0;
	guchar *block = g_base64_decode(b64, &len);
	free(b64);
	unsigned char plain[TN_PROVISION_BLOCK_LEN + 1];
	memset(plain, 0, sizeof(plain));
	EVP_CIPHER_CTX *cipher = EVP_CIPHER_CTX_new();
	int out = 0;
	bool ok = block && len >= TN_PROVISION_BLOCK_LEN && cipher &&
		  EVP_DecryptInit_ex(cipher, EVP_aes_128_ecb(), NULL, key, NULL) == 1 &&
		  EVP_CIPHER_CTX_set_padding(cipher, 0) == 1 &&
		  EVP_DecryptUpdate(cipher, plain, &out, block, TN_PROVISION_BLOCK_LEN) == 1 &&
		  out == TN_PROVISION_BLOCK_LEN;
	if (ok)
		secret->append(reinterpret_cast<const char *>(plain), strlen(reinterpret_cast<const char *>(plain)));
	else
		TNS_LOGE("client secret block %d: cannot be deciphered", index);
	EVP_CIPHER_CTX_free(cipher);
	OPENSSL_cleanse(plain, sizeof(plain));
	OPENSSL_cleanse(key, sizeof(key));
	g_free(block);
}

char *tn_provision_get_client_secret(void)
{
	std::string secret;
	for (int i = 1; i <= TN_PROVISION_BLOCKS; i++)
		_tn_provision_add_block(i, &secret);
	char *out = secret.empty() ? NULL : strdup(secret.c_str());
	OPENSSL_cleanse(&secret[0], secret.size());
	return out;
}

void tn_provision_free_secret(char *secret)
{
	if (!secret)
		return;
	OPENSSL_cleanse(secret, strlen(secret));
	free(secret);
}
