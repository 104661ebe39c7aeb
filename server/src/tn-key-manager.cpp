/* The client credentials handed out from the provisioning. */
#include "tn-key-manager.h"

#include "tn-provision.h"
#include "tn-server-log.h"

#include <glib.h>

#include <stdlib.h>
#include <string.h>

/* Ids are read at each call and kept as interned texts, so the text handed
 * out stays valid for the service's life and a changed provisioning is
 * seen by the next call. */
static const char *_tn_key_mgr_get_id(const char *key)
{
	char *value = tn_provision_get("credentials", key);
	if (!value) {
		TNS_LOGE("credential [%s] not provisioned", key);
		return "";
	}
	const char *id = g_intern_string(value);
	free(value);
	return id;
}

const char *tn_key_mgr_get_client_id(void)
{
	return _tn_key_mgr_get_id("client_id");
}

const char *tn_key_mgr_get_account_client_id(void)
{
	return _tn_key_mgr_get_id("account_client_id");
}

char *tn_key_mgr_get_client_secret(void)
{
	char *secret = tn_provision_get_client_secret();
	return secret ? secret : strdup("");
}

void tn_key_mgr_free_secret(char *secret)
{
	tn_provision_free_secret(secret);
}
