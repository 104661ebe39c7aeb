/* The account handle and its property table. */
#include "norvale_account_private.h"

#include <stdlib.h>
#include <string.h>

/* Keeps an account's strings, ints and bools in arrays indexed by property id, and creates, copies
   and frees the handle that holds them. The public accessors log, run their guards and pass on to
   the util functions, which check the id range and do the work. Strings are copied on the way in
   and out, so the handle owns its own and the caller frees what it gets. */
const char *const _norvale_account_version = NORVALE_ACCOUNT_VERSION;

/* Field names, for the "unset" log lines. */
static const char *const _na_str_names[NA_PROPERTY_STR_COUNT] = {
	"access_token", "api_server_url", "authcode", "auth_server_url", "client_id", "client_secret", "cc",
	"device_unique_code", "expired_access_token", "login_id", "mcc", "password", "refresh_token", "scope",
	"user_id", "signin_app_message", "customizedservice", "id_token", "authentication_token",
	"authentication_code", "partner_client_id",
};

/* Secrets are wiped before their memory goes back. */
static void _na_free_str(char **s)
{
	if (!*s)
		return;
	/* Unlike a memset just before free, explicit_bzero can't be optimised away. It covers the text
	   up to the terminator, so "abc" has 3 bytes cleared. */
	explicit_bzero(*s, strlen(*s));
	free(*s);
	*s = NULL;
}

static norvale_account_h _na_new(void)
{
	norvale_account_h h = calloc(1, sizeof(*h));
	if (!h)
		return NULL;
	/* With calloc alone an untouched bool would read as false; the marker lets the getter answer
	   NO_DATA. Strings and ints need no such step, as NULL and 0 already count as no data. */
	for (int i = 0; i < NA_PROPERTY_BOOL_COUNT; i++)
		h->bools[i] = NA_BOOL_UNSET;
	return h;
}

/* ---- the property table --------------------------------------------------------- */

int norvale_account_util_get_property_str(norvale_account_h account, int id, char **value)
{
	NA_RETV_IF(!account, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "data == NULL");
	NA_RETV_IF(!value, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "value == NULL");
	/* id is a signed int from the caller, so both ends are tested before it indexes str and
	   _na_str_names. */
	if (id < 0 || id >= NA_PROPERTY_STR_COUNT)
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	if (!account->str[id]) {
		NA_LOGE("(data->%s == NULL)", _na_str_names[id]);
		return NORVALE_ACCOUNT_ERROR_NO_DATA;
	}
	/* The caller gets its own copy to free; if strdup fails, *value is left as it was. */
	char *copy = strdup(account->str[id]);
	if (!copy)
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	*value = copy;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_util_set_property_str(norvale_account_h account, int id, const char *value)
{
	NA_RETV_IF(!account, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "data == NULL");
	NA_RETV_IF(!value, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "value == NULL");
	if (id < 0 || id >= NA_PROPERTY_STR_COUNT) {
		NA_LOGI("INVALID_PARAMETER [type : %d]", id);
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	/* Copied before the old string is wiped: a failed strdup keeps the old value, and value may
	   point into the slot being replaced. An empty string counts as set. */
	char *copy = strdup(value);
	if (!copy)
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	_na_free_str(&account->str[id]);
	account->str[id] = copy;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

/* Clearing a slot that is already empty succeeds too. account is not tested here, so a caller
   other than the guarded public function must pass a valid handle. */
int _norvale_account_unset_property_str(norvale_account_h account, int id)
{
	if (id < 0 || id >= NA_PROPERTY_STR_COUNT) {
		NA_LOGI("INVALID_PARAMETER [type : %d]", id);
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	if (id == NORVALE_ACCOUNT_PROPERTY_LOGIN_ID)
		NA_LOGI("Unset LOGIN_ID");
	_na_free_str(&account->str[id]);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_util_get_property_int(norvale_account_h account, int id, int *value)
{
	NA_RETV_IF(!account, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "data == NULL");
	NA_RETV_IF(!value, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "value == NULL");
	if (id < 0 || id >= NA_PROPERTY_INT_COUNT)
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	/* Only values from 1 up can be read back: after setting 0 or -5 the getter answers NO_DATA, so
	   setting 0 works as an unset. */
	if (account->ints[id] < 1)
		return NORVALE_ACCOUNT_ERROR_NO_DATA;
	*value = account->ints[id];
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_util_set_property_int(norvale_account_h account, int id, int value)
{
	NA_RETV_IF(!account, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "data == NULL");
	if (id < 0 || id >= NA_PROPERTY_INT_COUNT)
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	account->ints[id] = value;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_util_get_property_bool(norvale_account_h account, int id, bool *value)
{
	NA_RETV_IF(!account, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "data == NULL");
	NA_RETV_IF(!value, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "value == NULL");
	if (id < 0 || id >= NA_PROPERTY_BOOL_COUNT)
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	/* Has to be tested before the conversion below, which knows only true and false. */
	if (account->bools[id] == NA_BOOL_UNSET)
		return NORVALE_ACCOUNT_ERROR_NO_DATA;
	*value = account->bools[id] != 0;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_util_set_property_bool(norvale_account_h account, int id, bool value)
{
	NA_RETV_IF(!account, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "data == NULL");
	if (id < 0 || id >= NA_PROPERTY_BOOL_COUNT)
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	account->bools[id] = value ? 1 : 0;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

/* ---- public accessors ----------------------------------------------------------- */

#define NA_ACCESSOR_GUARDS(account) \
	NA_CHECK_AGENT(); \
	NA_RETV_IF(!(account), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL")

int norvale_account_get_property_str(norvale_account_h account, int id, char **value)
{
	/* Logged ahead of the guards, so refused calls leave a trace as well. It shows the id and not
	   the text, which may be a password or a token. */
	NA_LOGI("[norvale_account_get_property_str] property : %d", id);
	NA_ACCESSOR_GUARDS(account);
	NA_RETV_IF(!value, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "value == NULL");
	return norvale_account_util_get_property_str(account, id, value);
}

int norvale_account_set_property_str(norvale_account_h account, int id, const char *value)
{
	NA_LOGI("[norvale_account_set_property_str] property : %d", id);
	NA_ACCESSOR_GUARDS(account);
	NA_RETV_IF(!value, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "value == NULL");
	return norvale_account_util_set_property_str(account, id, value);
}

int norvale_account_unset_property_str(norvale_account_h account, int id)
{
	NA_LOGI("[%s]", __func__);
	NA_LOGI("[norvale_account_unset_property_str] property : %d", id);
	NA_ACCESSOR_GUARDS(account);
	return _norvale_account_unset_property_str(account, id);
}

int norvale_account_get_property_int(norvale_account_h account, int id, int *value)
{
	NA_LOGI("[%s]", __func__);
	NA_ACCESSOR_GUARDS(account);
	NA_RETV_IF(!value, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "value == NULL");
	return norvale_account_util_get_property_int(account, id, value);
}

int norvale_account_set_property_int(norvale_account_h account, int id, int value)
{
	NA_LOGI("[%s]", __func__);
	NA_ACCESSOR_GUARDS(account);
	return norvale_account_util_set_property_int(account, id, value);
}

int norvale_account_get_property_bool(norvale_account_h account, int id, bool *value)
{
	NA_LOGI("[%s]", __func__);
	NA_ACCESSOR_GUARDS(account);
	NA_RETV_IF(!value, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "value == NULL");
	return norvale_account_util_get_property_bool(account, id, value);
}

int norvale_account_set_property_bool(norvale_account_h account, int id, bool value)
{
	NA_LOGI("[%s]", __func__);
	NA_ACCESSOR_GUARDS(account);
	return norvale_account_util_set_property_bool(account, id, value);
}

/* ---- create, destroy, clone ------------------------------------------------------ */

int norvale_account_create(norvale_account_h *account)
{
	NA_LOGI("[norvale_account_create] %s", _norvale_account_version);
	NA_CHECK_AGENT();
	NA_RETV_IF(!account, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "!handle");
	/* Held in a local until the NULL test is passed, so a failed allocation leaves *account
	   untouched. */
	norvale_account_h h = _na_new();
	NA_RETV_IF(!h, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY, "data == NULL");
	*account = h;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

/* Frees what the handle owns and the handle; never refuses, so a handle is
 * never leaked (the agent test applies to the public function only). */
void _norvale_account_free(norvale_account_h account)
{
	if (!account)
		return;
	/* The string pointers live in the struct, so they are released before it. NULL slots are
	   skipped, which lets this take a half-built clone. */
	for (int i = 0; i < NA_PROPERTY_STR_COUNT; i++)
		_na_free_str(&account->str[i]);
	if (account->link) {
		NA_LOGI("data->link(Profile) exist.");
		__norvale_account_list_destroy(account->link);
	}
	free(account);
}

/* The handle is passed by value, so the caller's variable keeps the old address afterwards and
   must not be used again. */
int norvale_account_destroy(norvale_account_h account)
{
	NA_LOGI("[%s]", __func__);
	NA_RETV_IF(!account, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "data == NULL");
	_norvale_account_free(account);
	NA_LOGI("[%s] <<<< ended", __func__);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_clone(norvale_account_h account, norvale_account_h *clone)
{
	NA_LOGI("[%s]", __func__);
	NA_RETV_IF(!account, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "!handle");
	NA_RETV_IF(!clone, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "!clone");
	norvale_account_h c = calloc(1, sizeof(*c));
	NA_RETV_IF(!c, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY, "!data");
	/* The bound is inclusive. String ids above it stay NULL in the clone, where the getter answers
	   NO_DATA. */
	for (int i = 0; i <= NORVALE_ACCOUNT_PROPERTY_SIGNIN_APP_MESSAGE; i++) {
		/* c comes from calloc, so link and the slots not reached are NULL and the partial copy can
		   be freed like a full handle. */
		if (account->str[i] && !(c->str[i] = strdup(account->str[i]))) {
			_norvale_account_free(c);
			NA_LOGE("(!data)");
			return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
		}
	}
	/* These two ints are carried over; the others stay 0 in the clone and read as NO_DATA. */
	c->ints[NORVALE_ACCOUNT_PROPERTY_INT_ACCESS_TOKEN_EXPIRES_IN] =
		account->ints[NORVALE_ACCOUNT_PROPERTY_INT_ACCESS_TOKEN_EXPIRES_IN];
	c->ints[NORVALE_ACCOUNT_PROPERTY_INT_ACCESS_TOKEN_ISSUE_TIME] =
		account->ints[NORVALE_ACCOUNT_PROPERTY_INT_ACCESS_TOKEN_ISSUE_TIME];
	c->tnc_status = account->tnc_status;
	*clone = c;
	NA_LOGI("[%s] <<<< ended", __func__);
	return NORVALE_ACCOUNT_ERROR_NONE;
}
