/* Payloads go to the log only enciphered: AES-128-CBC under the log key,
 * zero initialisation vector, PKCS#7 padding, as base64. The log key is
 * provisioned enciphered ([log] key_text, base64 of two blocks) together
 * with its key-encryption key ([log] key_key, 32 hex digits); both are
 * read afresh at each call and wiped after use. Any thread. */
#ifndef TN_AES_UTILS_H
#define TN_AES_UTILS_H

#ifdef __cplusplus
extern "C" {
#endif

/* A new base64 text (free()), or NULL when text is NULL or the log key is
 * not available; callers then leave the payload out of the log. */
char *tn_aes_encrypt_message(const char *text);

#ifdef __cplusplus
}
#endif

#endif
