/* AES-128 block ciphering for the service's secrets (the provisioned client
 * secret, the log key and enciphered log payloads), over libcrypto.
 *
 * libcrypto is loaded by the first call, not with the program: the service
 * needs it only once it logs in or logs an enciphered payload, and its
 * load (thousands of symbols bound at once) is a large part of a start.
 * Any thread may call these. */
#ifndef TN_CRYPTO_H
#define TN_CRYPTO_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TN_CRYPTO_AES_BLOCK 16

typedef enum {
	TN_CRYPTO_AES_128_ECB, /* no initialisation vector */
	TN_CRYPTO_AES_128_CBC, /* iv of TN_CRYPTO_AES_BLOCK bytes */
} tn_crypto_cipher_e;

/* Enciphers (encrypt true) or deciphers len bytes of in into out (len
 * bytes, a whole number of blocks; no padding added or removed) under the
 * 16-byte key. False when len is not whole blocks, libcrypto cannot be
 * loaded (logged once) or refuses. */
bool tn_crypto_aes128(tn_crypto_cipher_e cipher, bool encrypt, const unsigned char *key, const unsigned char *iv,
		      const unsigned char *in, size_t len, unsigned char *out);

/* Wipes len bytes of a secret in a way the compiler keeps. */
void tn_crypto_wipe(void *p, size_t len);

#ifdef __cplusplus
}
#endif

#endif
