/* The parameter store of the effortless login in progress. */
#define TN_LOG_TAG "TUNELOX_SERVER_EFL"
#include "tns-efl-parameter.h"

#include "../tn-provision.h"
#include "../tn-server-log.h"

#include <glib.h>

#include <stdlib.h>
#include <string.h>

// Each char pointer owns a heap copy made by its setter, or is NULL while the login has no such
// text. Apart from status the fields are plain memory without a lock, so touching them from
// another thread would be a data race.
typedef struct {
	norvale_account_h na_handle;
	bool login;
	char *login_id;
	char *auth_code;
	char *auth_api_url;
	char *id_token;
	char *token;
	char *refresh_token;
	gint status; /* atomic: the engine thread reads and sets it */
	long time;
	tns_efl_auth_cb auth_cb;
	tns_efl_token_cb token_cb;
	tns_efl_result_cb result_cb;
	void *context;
} tns_efl_param_s;

// Static storage starts zeroed, so before the first setter runs the status already reads
// TNS_EFL_REQUEST_NONE and tns_efl_clear_param finds no handle to disconnect.
static tns_efl_param_s efl_param;

// Resets the pointer after freeing, so a later wipe cannot free the same text twice. Fields that
// were never set arrive here as NULL.
static void _tns_efl_wipe(char **text)
{
	tn_provision_free_secret(*text);
	*text = NULL;
}

const char *tns_efl_get_status_string(int status)
{
	// The names are literals and need no freeing; the empty default keeps NULL away from the %s of
	// the log lines.
	switch (status) {
	case TNS_EFL_REQUEST_NONE: return "TNS_EFL_REQUEST_NONE";
	case TNS_EFL_REQUEST_START: return "TNS_EFL_REQUEST_START";
	case TNS_EFL_REQUEST_LOGIN_ID: return "TNS_EFL_REQUEST_LOGIN_ID";
	case TNS_EFL_REQUEST_AUTH_CODE: return "TNS_EFL_REQUEST_AUTH_CODE";
	case TNS_EFL_REQUEST_TOKEN: return "TNS_EFL_REQUEST_TOKEN";
	case TNS_EFL_REQUEST_LOGIN: return "TNS_EFL_REQUEST_LOGIN";
	case TNS_EFL_REQUEST_DONE: return "TNS_EFL_REQUEST_DONE";
	default: return "";
	}
}

int tns_efl_get_status(void)
{
	return g_atomic_int_get(&efl_param.status);
}

void tns_efl_set_status(int status)
{
	g_atomic_int_set(&efl_param.status, status);
	TNS_LOGI("efl status set = %s", tns_efl_get_status_string(status));
}

void tns_efl_print_param(void)
{
	TNS_LOGI("efl na_handle = %p", (void *)efl_param.na_handle);
	TNS_LOGI("efl login = %d", efl_param.login ? 1 : 0);
	TNS_LOGI("efl status = %s", tns_efl_get_status_string(tns_efl_get_status()));
}

void tns_efl_set_na_handle(norvale_account_h handle)
{
	efl_param.na_handle = handle;
	TNS_LOGI("efl na_handle set");
	tns_efl_print_param();
}

norvale_account_h tns_efl_get_na_handle(void)
{
	return efl_param.na_handle;
}

void tns_efl_set_login(bool login)
{
	efl_param.login = login;
	TNS_LOGI("efl login set");
	tns_efl_print_param();
}

bool tns_efl_get_login(void)
{
	return efl_param.login;
}

// Generates the setter and getter of one text field; only the field's name is stringized into the
// log. The old text is freed before the new one is copied, so a setter must not be given its own
// getter's pointer: tns_efl_set_token(tns_efl_get_token()) would copy freed memory. NULL just
// empties the field.
#define TNS_EFL_TEXT(name)                                       \
	void tns_efl_set_##name(const char *value)               \
	{                                                        \
		_tns_efl_wipe(&efl_param.name);                  \
		efl_param.name = value ? strdup(value) : NULL;   \
		TNS_LOGI("efl " #name " set");                   \
	}                                                        \
	const char *tns_efl_get_##name(void) { return efl_param.name; }

TNS_EFL_TEXT(login_id)
TNS_EFL_TEXT(auth_code)
TNS_EFL_TEXT(auth_api_url)
TNS_EFL_TEXT(id_token)
TNS_EFL_TEXT(token)
TNS_EFL_TEXT(refresh_token)

void tns_efl_set_time(long time)
{
	efl_param.time = time;
	TNS_LOGI("efl time set");
}

long tns_efl_get_time(void)
{
	return efl_param.time;
}

#define TNS_EFL_CALLBACK(name, type)                       \
	void tns_efl_set_##name(type callback)             \
	{                                                  \
		efl_param.name = callback;                 \
		TNS_LOGI("efl " #name " set");             \
	}                                                  \
	type tns_efl_get_##name(void) { return efl_param.name; }

TNS_EFL_CALLBACK(auth_cb, tns_efl_auth_cb)
TNS_EFL_CALLBACK(token_cb, tns_efl_token_cb)
TNS_EFL_CALLBACK(result_cb, tns_efl_result_cb)

void tns_efl_set_context(void *context)
{
	efl_param.context = context;
	TNS_LOGI("efl context set");
}

void *tns_efl_get_context(void)
{
	return efl_param.context;
}

// The callbacks and the context go too, so whoever still has to report a result must fetch them
// before this call. A second call in a row disconnects nothing, as the handle is NULL by then.
void tns_efl_clear_param(void)
{
	if (efl_param.na_handle) {
		TNS_LOGI("norvale account disconnect");
		norvale_account_disconnect(efl_param.na_handle);
		efl_param.na_handle = NULL;
	}
	efl_param.login = false;
	_tns_efl_wipe(&efl_param.login_id);
	_tns_efl_wipe(&efl_param.auth_code);
	_tns_efl_wipe(&efl_param.auth_api_url);
	_tns_efl_wipe(&efl_param.id_token);
	_tns_efl_wipe(&efl_param.token);
	_tns_efl_wipe(&efl_param.refresh_token);
	efl_param.time = 0;
	efl_param.auth_cb = NULL;
	efl_param.token_cb = NULL;
	efl_param.result_cb = NULL;
	efl_param.context = NULL;
	// Comes after the fields are emptied, so a thread that sees this store finds the old login
	// already gone.
	g_atomic_int_set(&efl_param.status, TNS_EFL_REQUEST_NONE);
	TNS_LOGI("efl clear");
}
