/* The parameter store of the PIN pairing in progress. */
#define TN_LOG_TAG "TUNELOX_SERVER_PIN"
#include "tns-pin-parameter.h"

#include "../tn-server-log.h"

#include <glib.h>

#include <stdlib.h>
#include <string.h>

// The one pairing record. Its five texts are heap copies owned here, or NULL; the callbacks and
// the context are plain pointers that are kept and cleared but never freed.
typedef struct {
	char *device_code;
	char *user_code;
	int expires_in;
	int interval;
	char *auth_code;
	char *token;
	char *refresh_token;
	gint status; /* atomic: the engine thread reads and sets it */
	long time;
	tns_pin_code_cb code_cb;
	tns_pin_auth_cb auth_cb;
	tns_pin_token_cb token_cb;
	tns_pin_result_cb result_cb;
	void *context;
} tns_pin_param_s;

// Static storage starts zeroed, which reads as status NONE with no texts, so the getters work
// before the first clear.
static tns_pin_param_s pin_param;

// Takes the field's address so that it can set it to NULL after the free; a second call on the
// same field then does nothing.
static void _tns_pin_wipe(char **text)
{
	if (*text) {
		memset(*text, 0, strlen(*text));
		free(*text);
		*text = NULL;
	}
}

// The old text goes before the new one is copied, so value must not be the pointer that the
// field's own getter returned. NULL leaves the field empty, and so does a failed strdup.
static void _tns_pin_replace(char **field, const char *value)
{
	_tns_pin_wipe(field);
	*field = value ? strdup(value) : NULL;
}

/* Numbers and the state only: codes and tokens are never printed. */
static void _tns_pin_print(void)
{
	TNS_LOGI("pin expires_in = %d", pin_param.expires_in);
	TNS_LOGI("pin interval = %d", pin_param.interval);
	TNS_LOGI("pin status = %s", tns_pin_get_status_string(tns_pin_get_status()));
}

const char *tns_pin_get_status_string(int status)
{
	switch (status) {
	case TNS_PIN_REQUEST_NONE: return "TNS_PIN_REQUEST_NONE";
	case TNS_PIN_REQUEST_START: return "TNS_PIN_REQUEST_START";
	case TNS_PIN_REQUEST_USER_CODE: return "TNS_PIN_REQUEST_USER_CODE";
	case TNS_PIN_REQUEST_AUTH_CODE: return "TNS_PIN_REQUEST_AUTH_CODE";
	case TNS_PIN_REQUEST_TOKEN: return "TNS_PIN_REQUEST_TOKEN";
	case TNS_PIN_REQUEST_LOGIN: return "TNS_PIN_REQUEST_LOGIN";
	case TNS_PIN_REQUEST_DONE: return "TNS_PIN_REQUEST_DONE";
	default: return "";
	}
}

int tns_pin_get_status(void)
{
	return g_atomic_int_get(&pin_param.status);
}

void tns_pin_set_status(int status)
{
	g_atomic_int_set(&pin_param.status, status);
	// Logs the argument instead of reading the status again, so the line names what was set here
	// even if another thread changes it in between.
	TNS_LOGI("pin status set = %s", tns_pin_get_status_string(status));
}

// Each use defines a setter and a getter for one text field. #name puts the field's name in the
// log, not its value, and the getter hands out the stored pointer itself, which the next set
// frees.
#define TNS_PIN_TEXT(name)                                      \
	void tns_pin_set_##name(const char *value)              \
	{                                                       \
		_tns_pin_replace(&pin_param.name, value);       \
		TNS_LOGI("pin " #name " set");                  \
		_tns_pin_print();                               \
	}                                                       \
	const char *tns_pin_get_##name(void) { return pin_param.name; }

TNS_PIN_TEXT(device_code)
TNS_PIN_TEXT(user_code)
TNS_PIN_TEXT(auth_code)
TNS_PIN_TEXT(token)
TNS_PIN_TEXT(refresh_token)

void tns_pin_set_expires_in(int expires_in)
{
	pin_param.expires_in = expires_in;
	TNS_LOGI("pin expires_in set");
	_tns_pin_print();
}

int tns_pin_get_expires_in(void)
{
	return pin_param.expires_in;
}

void tns_pin_set_interval(int interval)
{
	pin_param.interval = interval;
	TNS_LOGI("pin interval set");
	_tns_pin_print();
}

int tns_pin_get_interval(void)
{
	return pin_param.interval;
}

void tns_pin_set_time(long time)
{
	pin_param.time = time;
	TNS_LOGI("pin time set");
}

long tns_pin_get_time(void)
{
	return pin_param.time;
}

// The same pattern for the callbacks, but with a plain pointer store: no copy and no atomic
// access.
#define TNS_PIN_CALLBACK(name, type)                       \
	void tns_pin_set_##name(type callback)             \
	{                                                  \
		pin_param.name = callback;                 \
		TNS_LOGI("pin " #name " set");             \
	}                                                  \
	type tns_pin_get_##name(void) { return pin_param.name; }

TNS_PIN_CALLBACK(code_cb, tns_pin_code_cb)
TNS_PIN_CALLBACK(auth_cb, tns_pin_auth_cb)
TNS_PIN_CALLBACK(token_cb, tns_pin_token_cb)
TNS_PIN_CALLBACK(result_cb, tns_pin_result_cb)

void tns_pin_set_context(void *context)
{
	pin_param.context = context;
	TNS_LOGI("pin context set");
}

void *tns_pin_get_context(void)
{
	return pin_param.context;
}

// A text must be copied, and a callback or the context read, before this call if it is needed
// afterwards.
void tns_pin_clear_param(void)
{
	_tns_pin_wipe(&pin_param.device_code);
	_tns_pin_wipe(&pin_param.user_code);
	_tns_pin_wipe(&pin_param.auth_code);
	_tns_pin_wipe(&pin_param.token);
	_tns_pin_wipe(&pin_param.refresh_token);
	pin_param.expires_in = 0;
	pin_param.interval = 0;
	pin_param.time = 0;
	pin_param.code_cb = NULL;
	pin_param.auth_cb = NULL;
	pin_param.token_cb = NULL;
	pin_param.result_cb = NULL;
	pin_param.context = NULL;
	g_atomic_int_set(&pin_param.status, TNS_PIN_REQUEST_NONE);
	TNS_LOGI("pin clear");
}
