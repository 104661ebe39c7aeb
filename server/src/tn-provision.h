/* The service's provisioned configuration: pkg/<package>/provision/
 * service.ini under the host root, readable only by the service. Values
 * are read from the file at each call, so any thread may call these.
 * Nothing read here is ever logged.
 *
 * The Web API client credentials live in its [credentials] group:
 *   client_id=<32 lower-case hex digits>
 *   client_secret_block_1..3=<base64 of one 16-byte AES-128 block>
 *   client_secret_key_1..3=<32 hex digits: that block's key>
 * Each block deciphers to a piece of the secret; the bytes before the
 * piece's first zero byte count. */
#ifndef TN_PROVISION_H
#define TN_PROVISION_H

#ifdef __cplusplus
extern "C" {
#endif

#define TN_PROVISION_FILE "pkg/com.tunelox.w-tunelox/provision/service.ini"

/* A new text (free()) of key in group, or NULL when the file, the group
 * or the key is missing. */
char *tn_provision_get(const char *group, const char *key);

/* The Web API client id, a new text (free()), or NULL when not
 * provisioned. */
char *tn_provision_get_client_id(void);

/* The Web API client secret joined from its deciphered blocks, a new text
 * the caller wipes and frees with tn_provision_free_secret. NULL when no
 * block is usable. A block whose text or key is missing or malformed adds
 * nothing (logged without the values). */
char *tn_provision_get_client_secret(void);
void tn_provision_free_secret(char *secret);

#ifdef __cplusplus
}
#endif

#endif
