/* The service's client credentials, from its provisioning (group
 * [credentials] of the provisioned service.ini, see tn-provision.h):
 *   client_id=<the Web API client id, 32 lower-case hex digits>
 *   client_secret_block_1..3, client_secret_key_1..3 (the enciphered secret)
 *   account_client_id=<the client id at the maker's account service>
 * None of them is ever logged. Any thread may call these. */
#ifndef TN_KEY_MANAGER_H
#define TN_KEY_MANAGER_H

#ifdef __cplusplus
extern "C" {
#endif

/* The Web API client id; "" when not provisioned. The text lives as long
 * as the service: never free it. */
const char *tn_key_mgr_get_client_id(void);

/* The account-service client id; "" when not provisioned. Never free it. */
const char *tn_key_mgr_get_account_client_id(void);

/* A new text holding the client secret, deciphered at each call; "" when
 * no secret block is usable; NULL only without memory. The caller wipes
 * and frees it (tn_key_mgr_free_secret does both). */
char *tn_key_mgr_get_client_secret(void);
void tn_key_mgr_free_secret(char *secret);

#ifdef __cplusplus
}
#endif

#endif
