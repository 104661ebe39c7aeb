/* Builds the enciphered pieces of a provisioned secret, as the run scripts
 * write them: each piece zero-padded to one AES-128 block, enciphered with
 * its own key, in base64. */
#ifndef PROVISION_TEST_SUPPORT_H
#define PROVISION_TEST_SUPPORT_H

#include <glib.h>
#include <openssl/evp.h>
#include <string.h>

#include <string>

namespace provtest {

inline std::string encipher_block(const std::string &piece, const unsigned char key[16])
{
	unsigned char in[16] = {0}, out[32];
	memcpy(in, piece.data(), piece.size() < 16 ? piece.size() : 16);
	EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
	int n = 0;
	EVP_EncryptInit_ex(c, EVP_aes_128_ecb(), NULL, key, NULL);
	EVP_CIPHER_CTX_set_padding(c, 0);
	EVP_EncryptUpdate(c, out, &n, in, 16);
	EVP_CIPHER_CTX_free(c);
	gchar *b64 = g_base64_encode(out, 16);
	std::string s = b64;
	g_free(b64);
	return s;
}

} // namespace provtest

#endif
