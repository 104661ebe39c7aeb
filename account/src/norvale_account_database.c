/* Reads of the platform account database. */
#include "norvale_account_private.h"

#include <norvale_account/database.h>

#include <account.h>

#include <stdlib.h>
#include <string.h>

/* Answers three questions from the platform account database without launching the agent: the
   default login id, whether an id is signed in, and the list of ids. Each public call checks its
   arguments, runs one query by package name and lets a callback pick from the accounts found. A
   callback returns true to see the next account and false to end the query. Platform results are
   converted to the library's own codes before they are returned. */
#define NA_SSO_PACKAGE "org.tizen.ssoservice"

/* The signed-in read's found flag: one per process, reset by every call;
 * the library is used from one thread. */
static bool signed_in_found;

/* The owner package differs by device, so all three queries must take it from here. */
static const char *_na_db_package(void)
{
	return is_tv_profile() ? NA_SSO_PACKAGE : NORVALE_ACCOUNT_AGENT_APP_ID;
}

/* Expands to several statements that can return from the calling function, so it must stand on its
   own at the top and not as the body of an unbraced if. */
#define NA_DB_GUARDS(account) \
	NA_CHECK_AGENT(); \
	NA_CHECK_LEVEL(3); \
	NA_RETV_IF(!(account), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL")

static bool _na_default_cb(account_h a, void *user_data)
{
	char **found = user_data;
	char *name = NULL;
	/* Off TV an account qualifies when its custom "default" value is exactly "true"; on TV the
	   first account with a user name is taken. */
	if (!is_tv_profile()) {
		char *mark = NULL;
		if (account_get_custom(a, "default", &mark) != ACCOUNT_ERROR_NONE || !mark)
			return true;
		bool is_default = strcmp(mark, "true") == 0;
		free(mark);
		if (!is_default)
			return true;
	}
	if (account_get_user_name(a, &name) != ACCOUNT_ERROR_NONE || !name)
		return true;
	*found = name;
	/* The name now belongs to the caller of the query, so it is not freed here. */
	return false;
}

int norvale_account_get_default_account_sync(norvale_account_h account, char **login_id)
{
	NA_LOGI("[%s]", __func__);
	NA_DB_GUARDS(account);
	NA_RETV_IF(!login_id, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "account == NULL");
	char *found = NULL;
	int r = account_query_account_by_package_name(_na_default_cb, _na_db_package(), &found);
	r = __convert_account_manager_error(r);
	/* *login_id is written just when a name was found; the caller then owns and frees that string. */
	if (found) {
		*login_id = found;
	} else if (r == NORVALE_ACCOUNT_ERROR_NONE) {
		/* Accounts, but none marked default: no login id is no success. */
		NA_LOGE("no default account");
		r = NORVALE_ACCOUNT_ERROR_NO_DATA;
	}
	NA_LOGI("[%s] <<<< ended", __func__);
	return r;
}

static bool _na_signed_in_cb(account_h a, void *user_data)
{
	const char *want = user_data;
	char *name = NULL;
	if (account_get_user_name(a, &name) != ACCOUNT_ERROR_NONE || !name)
		return true;
	/* A NULL login id matches the first account that has a name, which turns the question into
	   whether anyone is signed in. */
	bool match = !want || strcmp(name, want) == 0;
	free(name);
	if (!match)
		return true;
	/* The result goes through the static flag because user_data already carries the wanted id. */
	signed_in_found = true;
	return false;
}

int norvale_account_is_signed_in_sync(norvale_account_h account, const char *login_id, bool *status)
{
	NA_LOGI("[%s]", __func__);
	NA_DB_GUARDS(account);
	NA_RETV_IF(!status, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "status == NULL");
	signed_in_found = false;
	int r = account_query_account_by_package_name(_na_signed_in_cb, _na_db_package(), (void *)login_id);
	*status = signed_in_found;
	r = __convert_account_manager_error(r);
	/* No account at all is a valid answer to this question: the call succeeds with status false. */
	if (r == NORVALE_ACCOUNT_ERROR_RECORD_NOT_FOUND) {
		NA_LOGI("NEED_SIGNIN convert to ERROR_NONE to set status");
		*status = false;
		r = NORVALE_ACCOUNT_ERROR_NONE;
	}
	NA_LOGI("[%s] <<<< ended", __func__);
	return r;
}

static bool _na_list_cb(account_h a, void *user_data)
{
	accountId_s *ids = user_data;
	char *name = NULL;
	if (account_get_user_name(a, &name) != ACCOUNT_ERROR_NONE || !name)
		return true;
	/* The array has NA_ACCOUNT_LIST_MAX slots; an account beyond them ends the query, and the
	   names gathered so far stay. */
	if (ids->length >= NA_ACCOUNT_LIST_MAX) {
		NA_LOGE("Invalid list index [%d]", ids->length);
		free(name);
		return false;
	}
	NA_LOGI("idx [%d]", ids->length);
	ids->id[ids->length++] = name;
	return true;
}

int norvale_account_get_account_list_sync(norvale_account_h account, char ***account_list, int *list_size)
{
	NA_LOGI("[%s]", __func__);
	NA_DB_GUARDS(account);
	NA_RETV_IF(!account_list, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "account_list == NULL");
	NA_RETV_IF(!list_size, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "list_size == NULL");
	accountId_s *ids = calloc(1, sizeof(*ids));
	NA_RETV_IF(!ids, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY, "accountId_s == NULL");
	ids->id = calloc(NA_ACCOUNT_LIST_MAX, sizeof(char *));
	if (!ids->id) {
		free(ids);
		NA_LOGE("(list == NULL)");
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	int r = __convert_account_manager_error(
		account_query_account_by_package_name(_na_list_cb, _na_db_package(), ids));
	/* An empty result is reported as RECORD_NOT_FOUND, whatever the query itself returned. */
	if (ids->length == 0) {
		r = NORVALE_ACCOUNT_ERROR_RECORD_NOT_FOUND;
	} else {
		/* The extra zeroed slot leaves the caller's array NULL-terminated. Names are copied so
		   that the array does not depend on ids, which is destroyed below. */
		char **out = calloc((size_t)ids->length + 1, sizeof(char *));
		int n = 0;
		for (; out && n < ids->length; n++)
			if (!(out[n] = strdup(ids->id[n])))
				break;
		if (!out || n < ids->length) {
			/* n is the index of the failed copy, so exactly the n copies before it are released. */
			for (int i = 0; out && i < n; i++)
				free(out[i]);
			free(out);
			r = NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
		} else {
			*account_list = out;
			*list_size = n;
		}
	}
	_norvale_account_destroy_account_ids(ids);
	NA_LOGI("[%s] <<<< ended", __func__);
	return r;
}
