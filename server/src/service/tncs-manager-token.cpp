/* The engine manager's token provider: the cached Web API access token in
 * the service's own store, fresh tokens from the engine or the accounts
 * endpoint, one pending requester, and the scope lists. */
#include "tncs-manager-token.h"

#include "../tn-rest.h"
#include "../tn-server-log.h"
#include "tncs-manager-internal.h"
#include "tncs-manager.h"
#include "tncs-util.h"

#include <app_common.h>
#include <tqc-common-json.h>

#include <Ecore.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <json-glib/json-glib.h>

#include <stdlib.h>
#include <string.h>

#define TNCS_TOKEN_STORE_DIR "service-store"
#define TNCS_TOKEN_TIMEOUT_S 10.0

static const char *const tncs_mgr_webapi_scopes =
	"playlist-read-private,playlist-read-collaborative,user-follow-modify,user-follow-read,"
	"user-library-read,user-top-read,user-library-modify,playlist-modify-public,playlist-modify-private,"
	"user-read-currently-playing,user-read-playback-state";

/* The store's files; taken after the engine mutex, never before it. */
static GMutex token_store_lock;
/* The requester is set from any thread and answered on the main loop. */
static GMutex token_requester_lock;
static tncs_mgr_token_cb token_requester_cb;
static void *token_requester_data;
/* Main loop only. */
static Ecore_Timer *token_timer;

static void _tncs_mgr_wipe(char *text)
{
	if (text) {
		memset(text, 0, strlen(text));
		free(text);
	}
}

/* ---- the service's own store -------------------------------------------- */

static char *_tncs_mgr_token_store_path(const char *key)
{
	char *data = app_get_data_path();
	if (!data || !*data || !key || !*key) {
		free(data);
		return NULL;
	}
	/* Key names keep their "/": escaped as the preference files do. */
	GString *name = g_string_new(NULL);
	for (const char *p = key; *p; p++) {
		if (*p == '/')
			g_string_append(name, "%2F");
		else if (*p == '%')
			g_string_append(name, "%25");
		else
			g_string_append_c(name, *p);
	}
	char *path = g_build_filename(data, TNCS_TOKEN_STORE_DIR, name->str, NULL);
	g_string_free(name, TRUE);
	free(data);
	return path;
}

char *_tncs_mgr_token_store_get(const char *key)
{
	char *path = _tncs_mgr_token_store_path(key);
	if (!path)
		return NULL;
	gchar *contents = NULL;
	gsize len = 0;
	g_mutex_lock(&token_store_lock);
	gboolean ok = g_file_get_contents(path, &contents, &len, NULL);
	g_mutex_unlock(&token_store_lock);
	g_free(path);
	if (!ok)
		return NULL;
	char *value = strndup(contents, len);
	memset(contents, 0, len);
	g_free(contents);
	return value;
}

int _tncs_mgr_token_store_set(const char *key, const char *value)
{
	char *path = _tncs_mgr_token_store_path(key);
	if (!path) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	char *dir = g_path_get_dirname(path);
	GError *error = NULL;
	g_mutex_lock(&token_store_lock);
	bool ok = g_mkdir_with_parents(dir, 0700) == 0 && g_chmod(dir, 0700) == 0 &&
		  g_file_set_contents_full(path, value ? value : "", -1, G_FILE_SET_CONTENTS_CONSISTENT, 0600,
					   &error);
	g_mutex_unlock(&token_store_lock);
	/* The key name only: the value is a credential. */
	if (!ok)
		TNS_LOGE("store [%s] not written [%d]", key, error ? error->code : -1);
	g_clear_error(&error);
	g_free(dir);
	g_free(path);
	return ok ? 0 : -1;
}

/* ---- timer and requester (main loop) ------------------------------------- */

static void _tncs_mgr_invoke_token_cb(void *)
{
	g_mutex_lock(&token_requester_lock);
	tncs_mgr_token_cb callback = token_requester_cb;
	void *user_data = token_requester_data;
	/* Cleared before the call, so a callback may ask again. */
	token_requester_cb = NULL;
	token_requester_data = NULL;
	g_mutex_unlock(&token_requester_lock);
	if (!callback) {
		TNS_LOGE("INVALID PARAM RETURN");
		return;
	}
	g_mutex_lock(&tncs_mgr.lock);
	char *token = _tncs_mgr_token_store_get(TNCS_STORE_WEBAPI_ACCESS_TOKEN);
	g_mutex_unlock(&tncs_mgr.lock);
	TNS_LOGI("access token answered [%s]", token && *token ? "set" : "none");
	callback(token ? token : "", user_data);
	_tncs_mgr_wipe(token);
}

static bool _tncs_mgr_token_has_requester(void)
{
	g_mutex_lock(&token_requester_lock);
	bool has = token_requester_cb != NULL;
	g_mutex_unlock(&token_requester_lock);
	return has;
}

static Eina_Bool _tncs_mgr_get_access_token_timeout_cb(void *)
{
	TNS_LOGE("access token timeout expired");
	token_timer = NULL;
	if (_tncs_mgr_token_has_requester())
		tncs_util_run_on_main_loop(_tncs_mgr_invoke_token_cb, NULL);
	return ECORE_CALLBACK_CANCEL;
}

/* Timers live on the main loop: the engine thread posts this. */
static void _tncs_mgr_token_timer_set_cb(void *on)
{
	if (token_timer) {
		ecore_timer_del(token_timer);
		token_timer = NULL;
	}
	if (on)
		token_timer = ecore_timer_add(TNCS_TOKEN_TIMEOUT_S, _tncs_mgr_get_access_token_timeout_cb, NULL);
}

static void _tncs_mgr_token_answer(void)
{
	if (_tncs_mgr_token_has_requester())
		tncs_util_run_on_main_loop(_tncs_mgr_invoke_token_cb, NULL);
}

static void _tncs_mgr_set_cached_token(const char *token)
{
	g_mutex_lock(&tncs_mgr.lock);
	_tncs_mgr_token_store_set(TNCS_STORE_WEBAPI_ACCESS_TOKEN, token);
	g_mutex_unlock(&tncs_mgr.lock);
}

/* The string member of a JSON object text, a new text (free()), or NULL;
 * *parsed false when the text is no JSON. Parser messages may quote the
 * text, which may hold a token: only the error code is logged. */
static char *_tncs_mgr_json_member(const char *text, gssize len, const char *member, bool *parsed)
{
	JsonParser *parser = json_parser_new();
	GError *error = NULL;
	char *value = NULL;
	*parsed = tqc_common_json_load(parser, text, (long)len, &error);
	if (!*parsed) {
		TNS_LOGE("* Critical * json_parser_load_from_data() .. [%d]", error ? error->code : -1);
		g_clear_error(&error);
	} else {
		JsonNode *root = json_parser_get_root(parser);
		if (root && JSON_NODE_HOLDS_OBJECT(root)) {
			JsonObject *object = json_node_get_object(root);
			JsonNode *node = json_object_get_member(object, member);
			if (node && JSON_NODE_HOLDS_VALUE(node) && json_node_get_value_type(node) == G_TYPE_STRING)
				value = strdup(json_node_get_string(node));
		}
	}
	g_object_unref(parser);
	return value;
}

/* ---- engine token callbacks (engine thread) ------------------------------ */

void _tncs_mgr_token_cb_on_access_token(void *, const char *answer, int error)
{
	tncs_util_run_on_main_loop(_tncs_mgr_token_timer_set_cb, NULL);
	if (error != 0) {
		TNS_LOGE("* Critical * ERROR:%d", error);
		_tncs_mgr_set_cached_token("");
		tncs_util_run_on_main_loop(_tncs_mgr_invoke_token_cb, NULL);
		return;
	}
	/* Every request is answered: an answer without a token gives the
	 * requester the empty token now instead of leaving it waiting. */
	if (!answer || !*answer) {
		TNS_LOGE("empty access token answer");
		_tncs_mgr_token_answer();
		return;
	}
	bool parsed = false;
	char *token = _tncs_mgr_json_member(answer, -1, "accessToken", &parsed);
	if (parsed)
		_tncs_mgr_set_cached_token(token ? token : "");
	_tncs_mgr_wipe(token);
	_tncs_mgr_token_answer();
}

void _tncs_mgr_token_cb_on_auth_code(void *, const char *, int error)
{
	if (error != 0)
		TNS_LOGE("* Critical * ERROR:%d", error);
}

/* ---- accounts endpoint answer (main loop) -------------------------------- */

static void _tncs_mgr_refresh_token_response_cb(unsigned int id, const char *body, size_t length, int result,
						const char *, void *)
{
	_tncs_mgr_token_timer_set_cb(NULL);
	TNS_LOGI("refresh answer [%u] response code : %d", id, result);
	if (body && length && result) {
		bool parsed = false;
		char *token = _tncs_mgr_json_member(body, (gssize)length, "access_token", &parsed);
		if (!parsed)
			TNS_LOGE("error: refresh answer is no JSON");
		else if (token)
			_tncs_mgr_set_cached_token(token);
		_tncs_mgr_wipe(token);
	}
	tncs_util_run_on_main_loop(_tncs_mgr_invoke_token_cb, NULL);
}

/* ---- TN_CMD_GET_ACCESS_TOKEN (engine thread) ------------------------------ */

void _tncs_mgr_get_access_token(void)
{
	tncs_util_run_on_main_loop(_tncs_mgr_token_timer_set_cb, NULL);
	char *refresh = _tncs_mgr_token_store_get(TNCS_STORE_WEBAPI_REFRESH_TOKEN);
	int r;
	if (!refresh || !*refresh) {
		char *scopes = g_strdup_printf("%s,%s", tncs_mgr_webapi_scopes, "user-read-private");
		r = TnConnectionRequestAccessToken(scopes);
		g_free(scopes);
		if (r == 0)
			tncs_util_run_on_main_loop(_tncs_mgr_token_timer_set_cb, GINT_TO_POINTER(1));
	} else {
		TNS_LOGI("refresh access token");
		r = tn_rest_refresh_token(_tncs_mgr_refresh_token_response_cb, refresh, NULL);
	}
	_tncs_mgr_wipe(refresh);
	if (r != 0) {
		TNS_LOGE("access token request failed [%d]", r);
		_tncs_mgr_set_cached_token("");
		_tncs_mgr_token_answer();
	}
}

/* ---- public ----------------------------------------------------------------- */

char *tncs_mgr_get_access_token(tncs_mgr_token_cb callback, void *user_data, int force, int *pending)
{
	if (!callback) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", 0);
		return NULL;
	}
	g_mutex_lock(&token_requester_lock);
	token_requester_cb = callback;
	token_requester_data = user_data;
	g_mutex_unlock(&token_requester_lock);
	if (!force) {
		g_mutex_lock(&tncs_mgr.lock);
		char *token = _tncs_mgr_token_store_get(TNCS_STORE_WEBAPI_ACCESS_TOKEN);
		g_mutex_unlock(&tncs_mgr.lock);
		if (token && *token)
			return token;
		_tncs_mgr_wipe(token);
	}
	_tncs_mgr_set_cached_token("");
	if (pending)
		*pending = 1;
	/* Without an engine thread the command would never run: the requester
	 * is answered (with no token) instead of waiting. */
	if (tncs_mgr_is_running() != 1) {
		TNS_LOGE("engine not running: no access token");
		tncs_util_run_on_main_loop(_tncs_mgr_invoke_token_cb, NULL);
		return NULL;
	}
	_tncs_mgr_add_command(TN_CMD_GET_ACCESS_TOKEN);
	return NULL;
}

int tncs_mgr_request_access_token(void)
{
	return _tncs_mgr_add_command(TN_CMD_GET_ACCESS_TOKEN);
}

const char *tncs_mgr_get_webapi_scopes(void)
{
	return tncs_mgr_webapi_scopes;
}

/* Main loop: drops the timer and the requester. */
void _tncs_mgr_token_deinit(void)
{
	_tncs_mgr_token_timer_set_cb(NULL);
	g_mutex_lock(&token_requester_lock);
	token_requester_cb = NULL;
	token_requester_data = NULL;
	g_mutex_unlock(&token_requester_lock);
}
