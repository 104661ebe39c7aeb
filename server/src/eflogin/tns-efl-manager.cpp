/* The effortless login: account agent, default account, auth code, token
 * and the engine's OAuth login, with one result at the end. */
#define TN_LOG_TAG "TUNELOX_SERVER_EFL"
#include "tns-efl-manager.h"

#include "../service/tncs-manager-login.h"
#include "../service/tncs-manager-network.h"
#include "../service/tncs-manager.h"
#include "../service/tncs-util.h"
#include "../tn-key-manager.h"
#include "../tn-provision.h"
#include "../tn-rest.h"
#include "../tn-server-log.h"

#include <Ecore.h>
#include <glib.h>
#include <json-glib/json-glib.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define TNS_EFL_RESTART_AFTER_S 60
#define TNS_EFL_ACCOUNT_TIMEOUT_S 10.0
#define TNS_EFL_SCOPE "openid"

/* An answer on its way to the main loop travels in the pointer: the
 * counter it belongs to above the result's 8 bits, so nothing is left to
 * free when the main loop ends first. */
#define TNS_EFL_ANSWER_RESULT_BITS 8
#define TNS_EFL_ANSWER_RESULT_MASK 0xffu

/* Moved on by every accepted start and every cancel; read by any thread
 * (tns_efl_send_result), written on the main loop. */
static gint efl_counter;
/* The wait for the agent: its connect, then its answer. Main loop. */
static Ecore_Timer *efl_account_timer;

static int _tns_efl_counter(void)
{
	return g_atomic_int_get(&efl_counter);
}

static bool _tns_efl_is_stale(int counter)
{
	int latest = _tns_efl_counter();
	if (counter == latest)
		return false;
	TNS_LOGI("Already cancelled request's response latest[%d] curr[%d] ", latest, counter);
	return true;
}

/* The agent's silence ends the login after this; test builds may shorten
 * it, never the product. */
static double _tns_efl_account_timeout_s(void)
{
	return tncs_util_test_period_s("TN_TEST_EFL_TIMEOUT_MS", TNS_EFL_ACCOUNT_TIMEOUT_S);
}

static void _tns_efl_stop_timer(void)
{
	if (efl_account_timer) {
		ecore_timer_del(efl_account_timer);
		efl_account_timer = NULL;
	}
}

/* Main loop: calls the result callback and ends the login. */
static void _tns_efl_response(int result)
{
	TNS_LOGI("_tns_efl_response : %d", result);
	tns_efl_result_cb callback = tns_efl_get_result_cb();
	if (callback)
		callback(result, tns_efl_get_context());
	tns_efl_clear_param();
	_tns_efl_stop_timer();
}

static guint _tns_efl_answer_tag(int counter)
{
	return ((guint)counter << TNS_EFL_ANSWER_RESULT_BITS) >> TNS_EFL_ANSWER_RESULT_BITS;
}

static void _tns_efl_answer_cb(void *data)
{
	guint answer = GPOINTER_TO_UINT(data);
	guint tag = answer >> TNS_EFL_ANSWER_RESULT_BITS;
	int latest = _tns_efl_counter();
	if (tag != _tns_efl_answer_tag(latest)) {
		TNS_LOGI("Already cancelled request's response latest[%d] curr[%d] ", latest, (int)tag);
		return;
	}
	_tns_efl_response((int)(answer & TNS_EFL_ANSWER_RESULT_MASK));
}

/* Posts result (0..255) for the current request. Any thread. */
static void _tns_efl_answer(int result)
{
	guint answer = (_tns_efl_answer_tag(_tns_efl_counter()) << TNS_EFL_ANSWER_RESULT_BITS) |
		       ((guint)result & TNS_EFL_ANSWER_RESULT_MASK);
	tncs_util_run_on_main_loop(_tns_efl_answer_cb, GUINT_TO_POINTER(answer));
}

int tns_efl_send_result(int result)
{
	_tns_efl_answer(result);
	return 1;
}

int tns_efl_convert_error(int error)
{
	if (error == 0)
		return TNS_EFL_RESULT_SUCCESS;
	if (error == 9)
		return TNS_EFL_RESULT_PREMIUM_REQUIRED;
	return TNS_EFL_RESULT_FAILED;
}

static Eina_Bool _tns_efl_account_request_cb(void *)
{
	TNS_LOGE("_tns_efl_account_request_cb: no answer from the account service");
	efl_account_timer = NULL;
	_tns_efl_answer(TNS_EFL_RESULT_NOT_AVAILABLE);
	return ECORE_CALLBACK_CANCEL;
}

/* A fresh wait for the agent, from its connect and again from the
 * auth-code request. */
static void _tns_efl_start_timer(void)
{
	_tns_efl_stop_timer();
	efl_account_timer = ecore_timer_add(_tns_efl_account_timeout_s(), _tns_efl_account_request_cb, NULL);
}

static void _tns_na_handle_clear(void)
{
	norvale_account_h handle = tns_efl_get_na_handle();
	if (!handle)
		return;
	TNS_LOGI("norvale account disconnect");
	norvale_account_disconnect(handle);
	tns_efl_set_na_handle(NULL);
}

/* The login waits for tns_efl_login without its account handle. */
static void _tns_efl_handle_clear_job(void *counter)
{
	if (!_tns_efl_is_stale(GPOINTER_TO_INT(counter)))
		_tns_na_handle_clear();
}

/* ---- the token ------------------------------------------------------------------ */

static void _tns_efl_token_ok(JsonObject *object)
{
	const char *access = tn_rest_reply_string(object, "access_token");
	if (!access || !*access) {
		if (object)
			TNS_LOGE("token is null");
		_tns_efl_answer(TNS_EFL_RESULT_FAILED);
		return;
	}
	tns_efl_set_status(TNS_EFL_REQUEST_LOGIN);
	tns_efl_set_token(access);
	tns_efl_set_refresh_token(tn_rest_reply_string(object, "refresh_token"));
	/* The engine driver ends the login through tns_efl_send_result. */
	tncs_mgr_login_by_oauth_token(access);
	tns_efl_token_cb callback = tns_efl_get_token_cb();
	if (callback)
		callback(access, tn_rest_reply_string(object, "token_type"), tn_rest_reply_int(object, "expires_in"),
			 tn_rest_reply_string(object, "refresh_token"), tns_efl_get_context());
}

/* Main loop (the accounts request hands its result there). */
static void _tn_efl_token_response_cb(unsigned int id, const char *body, size_t length, int status, const char *,
				      void *)
{
	TNS_LOGI("_tn_efl_token_response_cb [%u] status [%d]", id, status);
	if (_tns_efl_is_stale((int)id))
		return;
	if (tns_efl_get_status() != TNS_EFL_REQUEST_TOKEN) {
		TNS_LOGE("token answer in status %s", tns_efl_get_status_string(tns_efl_get_status()));
		_tns_efl_answer(TNS_EFL_RESULT_FAILED);
		return;
	}
	if (status != 200 && status != 400) {
		TNS_LOGE("error (response code:%d)", status);
		_tns_efl_answer(TNS_EFL_RESULT_FAILED);
		return;
	}
	JsonParser *parser = json_parser_new();
	JsonObject *object = tn_rest_reply_parse(parser, body, length);
	if (status == 200) {
		_tns_efl_token_ok(object);
	} else {
		const char *error = tn_rest_reply_string(object, "error");
		const char *description = tn_rest_reply_string(object, "error_description");
		TNS_LOGE("error : %s", error ? error : "(null)");
		TNS_LOGE("error_description : %s", description ? description : "(null)");
		bool not_linked = error && description && strcmp(error, "invalid_grant") == 0 &&
				  strcmp(description, "partner_account_not_found") == 0;
		_tns_efl_answer(not_linked ? TNS_EFL_RESULT_NOT_LINKED : TNS_EFL_RESULT_FAILED);
	}
	g_object_unref(parser);
}

/* 0 once the token request runs. */
static int _tns_efl_request_token(void)
{
	int counter = _tns_efl_counter();
	const char *id_token = tns_efl_get_id_token();
	if (id_token)
		return tn_efl_rest_request_token_with_id_token(_tn_efl_token_response_cb, id_token, (unsigned)counter,
							       NULL);
	return tn_efl_rest_request_token(_tn_efl_token_response_cb, tns_efl_get_auth_code(), tns_efl_get_auth_api_url(),
					 (unsigned)counter, NULL);
}

static bool _tns_efl_has_code(void)
{
	const char *code = tns_efl_get_auth_code();
	const char *url = tns_efl_get_auth_api_url();
	return code && *code && url && *url;
}

static void _tns_efl_token_request(void *counter)
{
	if (_tns_efl_is_stale(GPOINTER_TO_INT(counter)))
		return;
	TNS_LOGI("_tns_efl_token_request");
	_tns_na_handle_clear();
	if (!_tns_efl_has_code()) {
		TNS_LOGE("_tns_efl_token_request no auth_code or auth_api_url");
		_tns_efl_answer(TNS_EFL_RESULT_FAILED);
		return;
	}
	if (_tns_efl_request_token() != 0)
		_tns_efl_answer(TNS_EFL_RESULT_FAILED);
}

static void _tns_efl_token_request_with_id_token(void *counter)
{
	if (_tns_efl_is_stale(GPOINTER_TO_INT(counter)))
		return;
	TNS_LOGI("_tns_efl_token_request_with_id_token");
	_tns_na_handle_clear();
	const char *id_token = tns_efl_get_id_token();
	if (!id_token || !*id_token) {
		TNS_LOGE("_tns_efl_token_request_with_id_token no id_token");
		_tns_efl_answer(TNS_EFL_RESULT_FAILED);
		return;
	}
	if (_tns_efl_request_token() != 0)
		_tns_efl_answer(TNS_EFL_RESULT_FAILED);
}

int tns_efl_login(void)
{
	TNS_LOGI("tns_efl_login");
	/* Only a login that stopped at its code waits for this; a second call
	 * would send a second token request. */
	if (tns_efl_get_status() != TNS_EFL_REQUEST_TOKEN || tns_efl_get_login()) {
		TNS_LOGE("tns_efl_login fail : invalid status");
		return TNS_EFL_RESULT_FAILED;
	}
	if (!_tns_efl_has_code() && !tns_efl_get_id_token()) {
		TNS_LOGE("tns_efl_login fail : no authcode or url");
		return TNS_EFL_RESULT_FAILED;
	}
	tns_efl_set_login(true);
	if (_tns_efl_request_token() != 0)
		_tns_efl_answer(TNS_EFL_RESULT_FAILED);
	return 0;
}

/* ---- the account agent -------------------------------------------------------------- */

static char *_tns_efl_property(norvale_account_h response, int id)
{
	char *value = NULL;
	if (norvale_account_get_property_str(response, id, &value) != NORVALE_ACCOUNT_ERROR_NONE)
		return NULL;
	return value;
}

/* Main loop: the agent's answer to the auth-code request. */
static void _tns_efl_auth_result_cb(int error, norvale_account_h response, void *user_data)
{
	int counter = GPOINTER_TO_INT(user_data);
	TNS_LOGI("_tns_efl_auth_result_cb handle[%p], error_domain: %d[0x%x], request_id : %d", (void *)response,
		 error, (unsigned)error, counter);
	/* An old request's answer leaves the current one's timer alone. */
	if (_tns_efl_is_stale(counter)) {
		if (response)
			norvale_account_destroy(response);
		return;
	}
	_tns_efl_stop_timer();
	if (error != NORVALE_ACCOUNT_ERROR_NONE || !response) {
		if (response)
			norvale_account_destroy(response);
		_tns_efl_answer(error == TNS_EFL_AGENT_ERROR_NOT_LINKED ? TNS_EFL_RESULT_NOT_LINKED
									  : TNS_EFL_RESULT_NOT_AVAILABLE);
		return;
	}
	char *auth_code = _tns_efl_property(response, NORVALE_ACCOUNT_PROPERTY_AUTHCODE);
	char *api_url = _tns_efl_property(response, NORVALE_ACCOUNT_PROPERTY_API_SERVER_URL);
	char *auth_url = _tns_efl_property(response, NORVALE_ACCOUNT_PROPERTY_AUTH_SERVER_URL);
	char *id_token = _tns_efl_property(response, NORVALE_ACCOUNT_PROPERTY_ID_TOKEN);
	tncs_util_main_loop_cb next = NULL;
	if (id_token && *id_token) {
		TNS_LOGI("_tns_efl_auth_result_cb id_token");
		tns_efl_set_status(TNS_EFL_REQUEST_TOKEN);
		tns_efl_set_id_token(id_token);
		next = _tns_efl_token_request_with_id_token;
	} else if (auth_code && *auth_code && auth_url && *auth_url) {
		TNS_LOGI("_tns_efl_auth_result_cb authcode");
		tns_efl_set_status(TNS_EFL_REQUEST_TOKEN);
		tns_efl_set_auth_code(auth_code);
		tns_efl_set_auth_api_url(auth_url);
		next = _tns_efl_token_request;
	}
	tn_provision_free_secret(auth_code);
	free(api_url);
	free(auth_url);
	tn_provision_free_secret(id_token);
	norvale_account_destroy(response);
	if (!next) {
		TNS_LOGE("_tns_efl_auth_result_cb no authcode or id_token");
		_tns_efl_answer(TNS_EFL_RESULT_FAILED);
		return;
	}
	/* Not from inside the handle's own callback: the next step
	 * disconnects it. */
	tncs_util_run_on_main_loop(tns_efl_get_login() ? next : _tns_efl_handle_clear_job, GINT_TO_POINTER(counter));
	tns_efl_auth_cb callback = tns_efl_get_auth_cb();
	if (callback)
		callback(tns_efl_get_context());
	TNS_LOGI("_tns_efl_auth_result_cb end");
}

static int _tns_efl_set_property(norvale_account_h handle, int id, const char *value, const char *name)
{
	int r = norvale_account_set_property_str(handle, id, value);
	if (r != NORVALE_ACCOUNT_ERROR_NONE)
		TNS_LOGE("_tns_efl_authcode_request set %s : %d[0x%x]", name, r, (unsigned)r);
	return r;
}

static void _tns_efl_authcode_request(void *counter)
{
	if (_tns_efl_is_stale(GPOINTER_TO_INT(counter)))
		return;
	norvale_account_h handle = tns_efl_get_na_handle();
	const char *login_id = tns_efl_get_login_id();
	if (!handle) {
		TNS_LOGE("_tns_efl_authcode_request handle");
		_tns_efl_answer(TNS_EFL_RESULT_NOT_AVAILABLE);
		return;
	}
	if (!login_id) {
		TNS_LOGE("_tns_efl_authcode_request no login id");
		_tns_efl_answer(TNS_EFL_RESULT_NOT_AVAILABLE);
		return;
	}
	if (_tns_efl_set_property(handle, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, login_id, "login id") != 0 ||
	    _tns_efl_set_property(handle, NORVALE_ACCOUNT_PROPERTY_CLIENT_ID, tn_key_mgr_get_account_client_id(),
				  "client id") != 0 ||
	    _tns_efl_set_property(handle, NORVALE_ACCOUNT_PROPERTY_SCOPE, TNS_EFL_SCOPE, "scope") != 0) {
		_tns_efl_answer(TNS_EFL_RESULT_NOT_AVAILABLE);
		return;
	}
	int r = norvale_account_request_auth_code_for_effortless_login(handle, _tns_efl_auth_result_cb, counter);
	if (r != NORVALE_ACCOUNT_ERROR_NONE) {
		TNS_LOGE("_tns_efl_authcode_request request authcode : %d[0x%x]", r, (unsigned)r);
		_tns_efl_answer(TNS_EFL_RESULT_NOT_AVAILABLE);
		return;
	}
	_tns_efl_start_timer();
}

/* Main loop: the connect callback of the account handle. */
static void _tns_efl_get_account_cb(int error, int status, void *)
{
	TNS_LOGI("_tns_efl_get_account_cb error : %d, status : %d", error, status);
	int state = tns_efl_get_status();
	/* Once the code is here the agent is no longer needed: its leaving
	 * then ends nothing. */
	if (state != TNS_EFL_REQUEST_LOGIN_ID && state != TNS_EFL_REQUEST_AUTH_CODE) {
		TNS_LOGI("_tns_efl_get_account_cb ignored in %s", tns_efl_get_status_string(state));
		return;
	}
	if (error != NORVALE_ACCOUNT_ERROR_NONE || status != NORVALE_ACCOUNT_CONNECTED) {
		TNS_LOGE("_tns_efl_get_account_cb failed");
		_tns_efl_answer(TNS_EFL_RESULT_NOT_AVAILABLE);
		return;
	}
	char *login_id = NULL;
	int r = norvale_account_get_default_account_sync(tns_efl_get_na_handle(), &login_id);
	/* The account library may answer 0 without any default account. */
	if (r != NORVALE_ACCOUNT_ERROR_NONE || !login_id || !*login_id) {
		TNS_LOGE("_tns_efl_get_account_cb norvale_account_get_default_account_sync failed %d[0x%x]%s", r,
			 (unsigned)r, r == 0 ? " (no login id)" : "");
		free(login_id);
		_tns_efl_answer(TNS_EFL_RESULT_NOT_AVAILABLE);
		return;
	}
	tns_efl_set_status(TNS_EFL_REQUEST_AUTH_CODE);
	tns_efl_set_login_id(login_id);
	free(login_id);
	tncs_util_run_on_main_loop(_tns_efl_authcode_request, GINT_TO_POINTER(_tns_efl_counter()));
}

static void _tns_efl_start_request(void *counter)
{
	/* A cancel may have come first. */
	if (_tns_efl_is_stale(GPOINTER_TO_INT(counter)) || tns_efl_get_status() != TNS_EFL_REQUEST_START)
		return;
	TNS_LOGI("_tns_efl_start_request ");
	tns_efl_set_status(TNS_EFL_REQUEST_LOGIN_ID);
	norvale_account_h handle = NULL;
	int r = norvale_account_connect(&handle, _tns_efl_get_account_cb, NULL);
	if (r != NORVALE_ACCOUNT_ERROR_NONE) {
		TNS_LOGE("_tns_efl_start_request norvale_account_connect : %d[0x%x]", r, (unsigned)r);
		_tns_efl_answer(TNS_EFL_RESULT_NOT_AVAILABLE);
		return;
	}
	tns_efl_set_na_handle(handle);
	/* A silent agent would otherwise hold the login until the next start
	 * a minute later. */
	_tns_efl_start_timer();
}

/* ---- start and cancel ------------------------------------------------------------------ */

int tns_efl_start(const tns_efl_callbacks_s *callbacks, bool login, void *context)
{
	TNS_LOGI("tns_efl_start");
	long now = (long)time(NULL);
	long prev = tns_efl_get_time();
	if (prev) {
		TNS_LOGI("already efl requesting .. curr [%d] prev [%d] diff [%d] ", (int)now, (int)prev,
			 (int)(now - prev));
		if (now - prev <= TNS_EFL_RESTART_AFTER_S) {
			TNS_LOGI("Already requested");
			return TNS_EFL_START_ALREADY_REQUESTED;
		}
		TNS_LOGI("efl timeout -> go new request");
		/* Whatever the old login still has under way, an engine login
		 * included, can no longer reach the new one. */
		g_atomic_int_inc(&efl_counter);
		_tns_efl_response(TNS_EFL_RESULT_CANCELLED);
	}
	tns_efl_set_auth_cb(callbacks ? callbacks->auth_cb : NULL);
	tns_efl_set_token_cb(callbacks ? callbacks->token_cb : NULL);
	tns_efl_set_result_cb(callbacks ? callbacks->result_cb : NULL);
	tns_efl_set_context(context);
	if (tns_efl_get_status() != TNS_EFL_REQUEST_NONE) {
		TNS_LOGI("Already requested");
		return TNS_EFL_START_ALREADY_REQUESTED;
	}
	if (!tncs_mgr_is_connection_available()) {
		TNS_LOGE("No connection");
		return TNS_EFL_START_NO_CONNECTION;
	}
	if (tncs_mgr_is_running() != 1) {
		TNS_LOGE("XENG is not runngin");
		return TNS_EFL_START_ENGINE_NOT_RUNNING;
	}
	if (tncs_mgr_is_logged_in() == 1) {
		TNS_LOGE("Already login");
		return TNS_EFL_START_ALREADY_LOGIN;
	}
	tns_efl_set_time(now);
	tns_efl_set_status(TNS_EFL_REQUEST_START);
	tns_efl_set_login(login);
	g_atomic_int_inc(&efl_counter);
	tncs_util_run_on_main_loop(_tns_efl_start_request, GINT_TO_POINTER(_tns_efl_counter()));
	return TNS_EFL_START_OK;
}

int tns_efl_cancel(void)
{
	TNS_LOGI("tns_efl_cancel");
	g_atomic_int_inc(&efl_counter);
	_tns_efl_answer(TNS_EFL_RESULT_CANCELLED);
	return 0;
}

void tns_efl_deinit(void)
{
	_tns_efl_stop_timer();
	g_atomic_int_inc(&efl_counter);
	tns_efl_clear_param();
}
