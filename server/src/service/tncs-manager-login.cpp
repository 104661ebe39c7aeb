/* The login side of the engine manager: the engine's connection and debug
 * callbacks, the stored blob login, the login entry points and the one
 * login-result callback. */
#include "tncs-manager-login.h"

#include "../tn-provision.h"
#include "../tn-server-log.h"
#include "../tn-web-request.h"
#include "../tns-playback-info.h"
#include "../tns-state-manager.h"
#include "tn-aes-utils.h"
#include "tncs-connection-manager.h"
#include "tncs-manager-internal.h"
#include "../eflogin/tns-efl-manager.h"
#include "../pin-pair/tns-pin-manager.h"
#include "tncs-manager-network.h"
#include "tncs-manager.h"
#include "tncs-message-manager.h"
#include "tncs-manager-prefetch.h"
#include "tncs-prefetch-manager.h"
#include "tncs-published.h"
#include "tncs-util.h"

#include <app_preference.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-login-blob.h>
#include <tunelox-feature.h>

#include <Ecore.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

#define TNCS_NETWORK_REQUIRED_S 10.0

typedef struct {
	int result;
	int error;
} tncs_login_result_s;

// Read when a result is delivered, not when it is posted: a result still waiting goes to the
// callback installed by then.
static tncs_mgr_login_result_cb login_result_cb;
static void *login_result_data;
/* Results posted to the main loop and not delivered yet (login_results_lock):
 * a stop can end the loop first, and drops the job that held one, so they
 * go in deinit; a delivery that finds its result gone does nothing. */
static GMutex login_results_lock;
static GList *login_results_posted;
// Kept after the token has gone to the engine, because _tncs_mgr_logged_in stores it as the Web
// API access token. A refused login frees it.
static char *login_oauth_token; /* (tncs_mgr.lock) except at logged-in time */
static char *login_sent_user;   /* (tncs_mgr.lock) user of the login sent last */
// Temporary errors in a row; any other connection event sets it back to 0.
static int login_temp_errors;   /* engine thread */
// Non-NULL means that playback was paused for want of a network and a reconnect may still resume
// it.
static Ecore_Timer *login_network_required_timer;
static time_t login_network_required_since;

// Takes the address of the pointer so that it can set it to NULL: a repeated call, or one for a
// secret that was not set, then does nothing.
static void _tncs_mgr_free_secret(char **secret)
{
	if (*secret) {
		memset(*secret, 0, strlen(*secret));
		free(*secret);
		*secret = NULL;
	}
}

/* Whether r is still posted; it is no longer after this. */
static bool _tncs_mgr_login_result_take(tncs_login_result_s *r)
{
	// Only the address is compared and r is not read, since deinit may have freed it already. When
	// the answer is true, the caller owns r and has to free it.
	g_mutex_lock(&login_results_lock);
	GList *link = g_list_find(login_results_posted, r);
	if (link)
		login_results_posted = g_list_delete_link(login_results_posted, link);
	g_mutex_unlock(&login_results_lock);
	return link != NULL;
}

static void _tncs_mgr_login_done_safe_cb(void *data)
{
	tncs_login_result_s *r = (tncs_login_result_s *)data;
	// Has to come before the first read of r, which may point to freed memory if deinit ran in
	// between.
	if (!_tncs_mgr_login_result_take(r))
		return;
	TNS_LOGI("login result [%d] error [%d]", r->result, r->error);
	if (login_result_cb)
		login_result_cb(r->result, r->error, login_result_data);
	free(r);
}

// Callable from any thread. The results sent here and by the error module are 2 logged in, 6
// logged out, 4 login failed and 7 no usable network; error is 0 for the first two and a service
// error number for the others.
void _tncs_mgr_send_login_result(int result, int error)
{
	tncs_login_result_s *r = (tncs_login_result_s *)malloc(sizeof(*r));
	if (!r) {
		TNS_LOGE("INVALID PARAM RETURN");
		return;
	}
	r->result = result;
	r->error = error;
	// The result is listed before its job is posted. The other way round, the main loop could run
	// the job first, not find the result in the list and drop it.
	g_mutex_lock(&login_results_lock);
	login_results_posted = g_list_prepend(login_results_posted, r);
	g_mutex_unlock(&login_results_lock);
	tncs_util_run_on_main_loop(_tncs_mgr_login_done_safe_cb, r);
}

void tncs_mgr_set_login_result_cb(tncs_mgr_login_result_cb callback, void *user_data)
{
	login_result_cb = callback;
	login_result_data = user_data;
}

void _tncs_mgr_get_blog_login_info(char **user, char **blob)
{
	if (user) {
		*user = NULL;
		// The string comes back allocated and belongs to the caller, who frees it.
		int r = preference_get_string(TQC_PREF_LOGIN_USER, user);
		if (r != PREFERENCE_ERROR_NONE) {
			TNS_LOGE("preference_get_string(TQC/loginUser) .. [0x%x]", r);
			*user = NULL;
		}
	}
	if (blob) {
		*blob = NULL;
		tqc_common_get_saved_login_blob(blob);
	}
}

/* The user name is written first: a blob is never kept under another
 * user's name, so a failed write leaves no stored login at all. */
int _tncs_mgr_set_blob_login_info(const char *user, const char *blob)
{
	char *stored = NULL;
	_tncs_mgr_get_blog_login_info(&stored, NULL);
	// Two missing names count as the same user, but one missing name does not: stored "a" with
	// user NULL gives false and clears the access token.
	bool same = (!stored && !user) || (stored && user && strcmp(stored, user) == 0);
	free(stored);
	if (!same) {
		TNS_LOGI("stored user differs: web api access token cleared");
		// The lock is taken here and GMutex is not recursive, so callers must not hold
		// tncs_mgr.lock.
		g_mutex_lock(&tncs_mgr.lock);
		_tncs_mgr_token_store_set(TNCS_STORE_WEBAPI_ACCESS_TOKEN, "");
		g_mutex_unlock(&tncs_mgr.lock);
	}
	int ret = 0;
	if (user) {
		int r = preference_set_string(TQC_PREF_LOGIN_USER, user);
		if (r != PREFERENCE_ERROR_NONE) {
			TNS_LOGE("preference_set_string(TQC/loginUser) .. [0x%x]", r);
			ret = r;
		}
	}
	if (ret != 0) {
		// Passing NULL also removes the blob of an earlier login, which may belong to a different
		// user than the one that could not be written.
		tqc_common_save_login_blob(NULL);
		return ret;
	}
	if (tqc_common_save_login_blob(blob) != 0) {
		TNS_LOGE("login blob not saved");
		ret = -1;
	}
	return ret;
}

bool tncs_mgr_has_saved_login(void)
{
	char *user = NULL, *blob = NULL;
	_tncs_mgr_get_blog_login_info(&user, &blob);
	// Empty texts count as missing because tncs_mgr_logout blanks the user name instead of
	// removing its key. One half alone is no login either.
	bool has = user && *user && blob && *blob;
	free(user);
	_tncs_mgr_free_secret(&blob);
	return has;
}

bool tncs_mgr_has_blob_login_info(void)
{
	return tncs_mgr_has_saved_login();
}

/* ---- network-required pause ---------------------------------------------- */

void _tncs_mgr_remove_network_required_timer(void)
{
	if (login_network_required_timer) {
		TNS_LOGI("_tncs_mgr_remove_network_required_timer");
		// Needs a live handle, which is why the expiry callback sets the pointer to NULL itself.
		ecore_timer_del(login_network_required_timer);
		login_network_required_timer = NULL;
	}
	login_network_required_since = 0;
}

static Eina_Bool _tncs_mgr_network_required_timer_cb(void *)
{
	TNS_LOGI("network required timer expired");
	// Ecore deletes the timer once ECORE_CALLBACK_CANCEL is returned. A handle left here would be
	// deleted a second time by the next remove, and a late reconnect would still resume playback.
	login_network_required_timer = NULL;
	login_network_required_since = 0;
	return ECORE_CALLBACK_CANCEL;
}

/* Main loop. */
void _tncs_mgr_create_network_required_timer(void)
{
	_tncs_mgr_add_command(TN_CMD_PLAYBACK_PAUSE);
	// A running window is replaced, not extended: a second call 6 seconds into the first gives a
	// full 10 seconds again, so it ends at second 16.
	_tncs_mgr_remove_network_required_timer();
	login_network_required_since = time(NULL);
	login_network_required_timer =
		ecore_timer_add(TNCS_NETWORK_REQUIRED_S, _tncs_mgr_network_required_timer_cb, NULL);
}

/* Timers live on the main loop: the engine thread's reconnect comes here. */
static void _tncs_mgr_reconnect_safe_cb(void *)
{
	// No timer means that no window was opened or that it has expired; playback then stays paused
	// until someone starts it.
	if (!login_network_required_timer)
		return;
	TNS_LOGI("network required timestamp : %d", (int)login_network_required_since);
	_tncs_mgr_remove_network_required_timer();
	_tncs_mgr_add_command(TN_CMD_PLAYBACK_PLAY);
}

/* ---- engine callbacks (engine thread) ------------------------------------- */

static void _tncs_mgr_broadcast_offline_status_cb(void *)
{
	tncs_msg_mgr_broadcast_event(TQC_EVENT_OFFLINE_STATUS_CHANGED, 0);
}

static void _tncs_mgr_queue_after_login_cb(void *)
{
	_tncs_mgr_add_command(TN_CMD_PLAYBACK_UPDATE_ATTRIBUTE);
	_tncs_mgr_add_command(TN_CMD_UPDATE_VOLUME);
}

// Brings the manager's flags up to date first, then the stored token and the published offline
// status, and only then posts the login result. A pairing or effortless login that was waiting for
// the engine is answered last.
static void _tncs_mgr_logged_in(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	tncs_mgr.login_requesting = 0;
	tncs_mgr.logged_in = 1;
	tncs_mgr.login_step = TN_LOGIN_STEP_NONE;
	g_mutex_unlock(&tncs_mgr.lock);
	const char *canonical = TnGetCanonicalUsername();
	/* A login that names no user does not unname the account. */
	if (canonical && *canonical)
		tncs_published_set_string(TQC_PREF_CANONICAL_USER_NAME, canonical, 0);
	else
		TNS_LOGE("the engine names no canonical user: the known one is kept");
	// tncs_mgr_login_by_password frees the token, so a password login skips this block and the
	// access token it blanked stays blank.
	if (login_oauth_token) {
		/* The token the engine took doubles as the Web API token. */
		if (*login_oauth_token) {
			TNS_LOGI("logged in by token");
			_tncs_mgr_token_store_set(TNCS_STORE_WEBAPI_ACCESS_TOKEN, login_oauth_token);
		}
		_tncs_mgr_free_secret(&login_oauth_token);
	}
	// Connectivity 0 is offline and is published as 1; any other connectivity is published as 0.
	tncs_published_set_int(TQC_PREF_OFFLINE_MODE_STATUS, TnConnectionGetConnectivity() == 0 ? 1 : 0,
			       TQC_EVENT_OFFLINE_STATUS_CHANGED, 0);
	tncs_util_run_on_main_loop(_tncs_mgr_broadcast_offline_status_cb, NULL);
	tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_AVAILABLE);
	_tncs_mgr_send_login_result(2, 0);
	tncs_util_run_on_main_loop(_tncs_mgr_queue_after_login_cb, NULL);
	// With the offline setting on, Wi-Fi is left as it is, so that a login does not bring the
	// network up against the user's choice.
	if (tn_feature_enable_socket_hal() && !tn_client_get_offline_setting()) {
		TNS_LOGI("not offline mode.. activate wifi");
		_tncs_mgr_set_wifi_activate(1);
	}
	// TNS_PIN_REQUEST_LOGIN marks a pairing whose token is with the engine. In any other state
	// this login was not made for a pairing and nothing is answered; the effortless login below
	// follows the same pattern.
	if (tns_pin_get_status() == TNS_PIN_REQUEST_LOGIN) {
		tns_pin_set_status(TNS_PIN_REQUEST_DONE);
		tns_pin_response(TNS_PIN_RESULT_SUCCESS);
	}
	if (tns_efl_get_status() == TNS_EFL_REQUEST_LOGIN) {
		tns_efl_set_status(TNS_EFL_REQUEST_DONE);
		tns_efl_send_result(TNS_EFL_RESULT_SUCCESS);
	}
}

static void _tncs_mgr_logged_out(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	tncs_mgr.logged_in = 0;
	tncs_mgr.login_requesting = 0;
	tncs_mgr.active = 0;
	if (tncs_mgr.engine_playing) {
		tncs_mgr.engine_playing = 0;
		tns_playback_info_set_playing_state(0);
	}
	tns_playback_info_set_active(0);
	tncs_mgr.login_step = TN_LOGIN_STEP_NONE;
	// The deferred command is taken, cleared and queued under one hold of the lock, so it cannot
	// be queued twice. It goes straight onto the queue because the lock that guards the queue is
	// already held.
	int deferred = tncs_mgr.deferred_cmd;
	tncs_mgr.deferred_cmd = 0;
	if (deferred)
		g_queue_push_tail(&tncs_mgr.queue, GINT_TO_POINTER(deferred));
	g_mutex_unlock(&tncs_mgr.lock);
	TNS_LOGI("logged out, deferred command [%d]", deferred);
	// With a deferred command the logout was only a step of something larger, such as a stop, so
	// the login-result callback is not told of it.
	if (!deferred)
		_tncs_mgr_send_login_result(6, 0);
}

void _tncs_mgr_connection_cb_on_notify(void *, int event)
{
	// Only an unbroken run of temporary errors counts towards the proxy report below.
	if (event != kTnConnectionNotifyTemporaryError)
		login_temp_errors = 0;
	switch (event) {
	case kTnConnectionNotifyLoggedIn:
		TNS_LOGI("logged in");
		_tncs_mgr_logged_in();
		break;
	case kTnConnectionNotifyLoggedOut:
		_tncs_mgr_logged_out();
		break;
	case kTnConnectionNotifyTemporaryError: {
		tn_network_type_e type = tncs_connection_mgr_get_type();
		bool wifi = tncs_connection_mgr_is_wifi_connected();
		bool cell = type == TN_NETWORK_TYPE_WPROXY && tncs_connection_mgr_is_cellular_connected();
		TNS_LOGI("kTnConnectionNotifyTemporaryError type [%d] wifi [%d] cellular [%d]", type, wifi, cell);
		login_temp_errors++;
		// Every second error of a run is reported: the 2nd and the 4th, not the 1st and the 3rd.
		// Code 10006 becomes error number 15, which ends a login in progress with result 7;
		// without one it goes out as an error event.
		if (tn_feature_enable_socket_hal() && type == TN_NETWORK_TYPE_WPROXY && !wifi && !cell &&
		    login_temp_errors % 2 == 0) {
			TNS_LOGE("No response from proxy");
			tncs_util_run_on_main_loop(_tncs_mgr_error_safe_cb, GINT_TO_POINTER(10006));
		}
		return;
	}
	case kTnConnectionNotifyDisconnect:
		TNS_LOGI("kTnConnectionNotifyDisconnect type [%d] wifi [%d]", tncs_connection_mgr_get_type(),
			 tncs_connection_mgr_is_wifi_connected());
		// A request still marked here would make tncs_mgr_login_by_password ignore the next
		// attempt as already requesting.
		g_mutex_lock(&tncs_mgr.lock);
		tncs_mgr.login_requesting = 0;
		g_mutex_unlock(&tncs_mgr.lock);
		break;
	case kTnConnectionNotifyReconnect:
		TNS_LOGI("kTnConnectionNotifyReconnect");
		tncs_util_run_on_main_loop(_tncs_mgr_reconnect_safe_cb, NULL);
		break;
	case kTnConnectionNotifyProductTypeChanged:
		TNS_LOGI("kTnConnectionNotifyProductTypeChanged");
		break;
	case kTnConnectionNotifyZeroConfVarsChanged:
		TNS_LOGI("kTnConnectionNotifyZeroConfVarsChanged");
		break;
	// Accepted without a log line, unlike the unknown events below.
	case 7:
		break;
	default:
		TNS_LOGE("UNDEFINED CASE [%d]", event);
		break;
	}
}

static void _tncs_mgr_user_changed_cb(void *)
{
	TNS_LOGI("user changed: web api token and offline queue reset");
	g_mutex_lock(&tncs_mgr.lock);
	_tncs_mgr_token_store_set(TNCS_STORE_WEBAPI_ACCESS_TOKEN, "");
	g_mutex_unlock(&tncs_mgr.lock);
	tncs_prefetch_request_clear_queue();
}

void _tncs_mgr_login_sent_as(const char *user)
{
	// The old copy is freed first, so user must not point to login_sent_user itself.
	free(login_sent_user);
	login_sent_user = user ? strdup(user) : NULL;
}

/* The blob is a credential and is never logged. An engine may hand it
 * without a user name: it is kept under the name of the login it answers
 * (a password login's, or the stored login's), and, when no name is known
 * (a token login), not at all, since no later start could log in with it. */
void _tncs_mgr_connection_cb_on_new_credentials(void *, const char *blob, const char *user)
{
	char *known = NULL;
	if (!user || !*user) {
		g_mutex_lock(&tncs_mgr.lock);
		// Copied so that the lock can be released: _tncs_mgr_set_blob_login_info may take it again
		// for the access token.
		known = login_sent_user && *login_sent_user ? strdup(login_sent_user) : NULL;
		g_mutex_unlock(&tncs_mgr.lock);
		if (!known) {
			TNS_LOGE("new credentials name no user and no login named one: not stored");
			return;
		}
		TNS_LOGI("new credentials name no user: stored under the login's");
		user = known;
	}
	char *stored = NULL;
	// The old name has to be read before the new one is stored, or the comparison below would find
	// the new name on both sides.
	_tncs_mgr_get_blog_login_info(&stored, NULL);
	_tncs_mgr_set_blob_login_info(user, blob);
	TNS_LOGI("new credentials stored");
	// No stored name, as on a first login, is no change of user. An empty stored name is one,
	// since it differs from any real name.
	if (user && *user && stored && strcmp(stored, user) != 0) {
		TNS_LOGI("user changed [%s -> %s]", stored, user);
		tncs_util_run_on_main_loop(_tncs_mgr_user_changed_cb, NULL);
	}
	free(stored);
	free(known);
}

/* The engine's texts come from the network layer: logged enciphered only. */
static void _tncs_mgr_log_enciphered(const char *tag, const char *format, const char *message)
{
	char *sealed = tn_aes_encrypt_message(message);
	// If the text cannot be enciphered it is left out of the log; the plain text is not used
	// instead.
	if (!sealed)
		return;
	dlog_print(DLOG_INFO, tag, format, sealed);
	free(sealed);
}

void _tncs_mgr_connection_cb_on_message(void *, const char *message)
{
	if (message)
		_tncs_mgr_log_enciphered(TN_LOG_TAG, "CONNECTION MESSAGE: %s", message);
}

void _tncs_mgr_debug_cb_on_message(void *, const char *message)
{
	// Texts that begin with "I " are dropped before the cost of enciphering them.
	if (!message || strncmp(message, "I ", 2) == 0)
		return;
	_tncs_mgr_log_enciphered("TUNELOX_XENG_MSG", "TUNELOX MSG : %s", message);
}

/* ---- entry points (main loop) ---------------------------------------------- */

int tncs_mgr_login_by_password(const char *user, const char *password)
{
	if (!user || !*user || !password || !*password) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	g_mutex_lock(&tncs_mgr.lock);
	if (g_queue_find(&tncs_mgr.queue, GINT_TO_POINTER(TN_CMD_LOGIN)) || tncs_mgr.login_requesting) {
		TNS_LOGI("already reqruesting");
		g_mutex_unlock(&tncs_mgr.lock);
		return 0;
	}
	g_mutex_unlock(&tncs_mgr.lock);
	if (tn_client_get_offline_setting()) {
		TNS_LOGI("disable offline mode");
		tn_client_set_offline_setting(0);
	}
	g_mutex_lock(&tncs_mgr.lock);
	_tncs_mgr_free_secret(&tncs_mgr.login_user);
	_tncs_mgr_free_secret(&tncs_mgr.login_password);
	_tncs_mgr_free_secret(&login_oauth_token);
	// This step makes _tncs_mgr_error_safe_cb leave login_step alone, so a late failure of an
	// earlier stored login does not undo the password login asked for here.
	tncs_mgr.login_step = TN_LOGIN_STEP_PASSWORD_ASKED;
	tncs_mgr.login_user = strdup(user);
	tncs_mgr.login_password = strdup(password);
	// Both Web API tokens belong to the previous login and must not be used for the new account.
	_tncs_mgr_token_store_set(TNCS_STORE_WEBAPI_ACCESS_TOKEN, "");
	_tncs_mgr_token_store_set(TNCS_STORE_WEBAPI_REFRESH_TOKEN, "");
	g_mutex_unlock(&tncs_mgr.lock);
	// Queued ahead of the login, so that the offline setting turned off above is taken up before
	// the engine is asked to log in.
	_tncs_mgr_add_command(TN_CMD_CHANGE_CONNECTIVITY);
	_tncs_mgr_add_command(TN_CMD_LOGIN);
	return 0;
}

bool _tncs_mgr_web_api_provisioned(void)
{
	char *base = tn_web_request_get_base_address();
	bool provisioned = base != NULL;
	free(base);
	if (!provisioned)
		TNS_LOGE("Web API base address is not provisioned: the streaming service cannot be reached");
	return provisioned;
}

int _tncs_mgr_start_thread_checked(void)
{
	_tncs_mgr_start_thread();
	// _tncs_mgr_start_thread returns nothing, so success is read from the thread field, which
	// needs the lock.
	g_mutex_lock(&tncs_mgr.lock);
	bool thread = tncs_mgr.thread != NULL;
	g_mutex_unlock(&tncs_mgr.lock);
	if (!thread) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	return 0;
}

int tncs_mgr_start_with_login_info(const char *user, const char *password)
{
	if (_tncs_mgr_start_thread_checked() != 0)
		return -1;
	tncs_mgr_login_by_password(user, password);
	// 0 says that the engine thread exists; whether the login was taken up is not passed on.
	return 0;
}

int tncs_mgr_login_test_account(const char *user, const char *password)
{
	// A missing user selects the provisioned test account, and password is then ignored.
	if (user)
		return tncs_mgr_login_by_password(user, password);
	/* The test account is provisioning, never a constant of the program. */
	char *test_user = tn_provision_get("test_account", "user");
	char *test_password = tn_provision_get("test_account", "password");
	int ret = -1;
	if (!test_user || !*test_user || !test_password || !*test_password)
		TNS_LOGE("test account not provisioned");
	else
		ret = tncs_mgr_login_by_password(test_user, test_password);
	// The login keeps its own copies, so these can go at once.
	_tncs_mgr_free_secret(&test_user);
	_tncs_mgr_free_secret(&test_password);
	return ret;
}

void tncs_mgr_login_by_oauth_token(const char *token)
{
	g_mutex_lock(&tncs_mgr.lock);
	_tncs_mgr_free_secret(&login_oauth_token);
	// A NULL token is queued as well; _tncs_mgr_oauth_login then reports it as an error on the
	// engine thread.
	login_oauth_token = token ? strdup(token) : NULL;
	g_mutex_unlock(&tncs_mgr.lock);
	_tncs_mgr_add_command(TN_CMD_OAUTH_LOGIN);
}

/* Engine thread, TN_CMD_OAUTH_LOGIN. */
void _tncs_mgr_oauth_login(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	// Works on a copy so that the lock is not held during the engine call, while another thread
	// may replace or free the original.
	char *token = login_oauth_token ? strdup(login_oauth_token) : NULL;
	if (token) {
		// Set before the token is sent, so that a failure counts as the end of a login and gives a
		// login result, not just an error event.
		tncs_mgr.login_requesting = 1;
		_tncs_mgr_login_sent_as(NULL);
	}
	g_mutex_unlock(&tncs_mgr.lock);
	// The code used when there is no token. It is not in the error table, so with no login in
	// progress it is reported as 5 + 1048576 = 1048581. TNCS_ERROR_CANNOT_START instead becomes
	// number 5 and ends the login with result 7.
	int r = 5;
	if (!token)
		TNS_LOGE("no oauth token");
	else if (!_tncs_mgr_web_api_provisioned())
		r = TNCS_ERROR_CANNOT_START;
	else
		r = TnConnectionLoginOauthToken(token);
	_tncs_mgr_free_secret(&token);
	// Accepted for sending only; login_oauth_token stays for _tncs_mgr_logged_in to store.
	if (r == 0)
		return;
	g_mutex_lock(&tncs_mgr.lock);
	_tncs_mgr_free_secret(&login_oauth_token);
	g_mutex_unlock(&tncs_mgr.lock);
	// Pairing and effortless login are answered here because _tncs_mgr_conf_error_cb does so only
	// for context 1, and it is called with NULL below.
	if (tns_pin_get_status() == TNS_PIN_REQUEST_LOGIN)
		tns_pin_response(tns_pin_convert_error(r));
	if (tns_efl_get_status() == TNS_EFL_REQUEST_LOGIN)
		tns_efl_send_result(tns_efl_convert_error(r));
	_tncs_mgr_conf_error_cb(r, NULL);
}

// Takes tncs_mgr.lock itself, so it must not be called with the lock held.
void _tncs_mgr_free_oauth_token(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	_tncs_mgr_free_secret(&login_oauth_token);
	g_mutex_unlock(&tncs_mgr.lock);
}

int tncs_mgr_logout(void)
{
	// One hold of the lock covers all the writes, so other users of the lock do not meet a
	// half-erased login.
	g_mutex_lock(&tncs_mgr.lock);
	tncs_published_set_string(TQC_PREF_XENG_LOGIN_TOKEN, "", 0);
	tncs_published_set_string(TQC_PREF_LOGIN_USER, "", 0);
	tqc_common_save_login_blob(NULL);
	tncs_published_set_string(TQC_PREF_CANONICAL_USER_NAME, "", 0);
	tncs_published_set_string(TQC_PREF_DISPLAY_USER_NAME, "", 0);
	_tncs_mgr_token_store_set(TNCS_STORE_WEBAPI_ACCESS_TOKEN, "");
	_tncs_mgr_token_store_set(TNCS_STORE_WEBAPI_REFRESH_TOKEN, "");
	_tncs_mgr_free_secret(&login_oauth_token);
	_tncs_mgr_login_sent_as(NULL);
	g_mutex_unlock(&tncs_mgr.lock);
	// The offline queue belongs to the user who is leaving, so it is emptied and a running
	// prefetch is stopped before the logout is queued.
	tncs_prefetch_request_clear_queue();
	if (tncs_mgr_is_prefetching())
		_tncs_mgr_stop_prefetch(NULL, TNCS_PREFETCH_STOP_NONE);
	// The engine logs out later, on its own thread, and _tncs_mgr_logged_out then reports result
	// 6. The stored login is already gone by now, so tncs_mgr_has_saved_login does not have to
	// wait for that.
	_tncs_mgr_add_command(TN_CMD_LOGOUT);
	return 0;
}

/* Drops what the module holds; the callback stays installed. */
void _tncs_mgr_login_deinit(void)
{
	_tncs_mgr_remove_network_required_timer();
	_tncs_mgr_free_secret(&login_oauth_token);
	_tncs_mgr_login_sent_as(NULL);
	login_temp_errors = 0;
	g_mutex_lock(&login_results_lock);
	// Frees the results but not the jobs that still carry their addresses; such a job finds its
	// address unlisted and returns.
	g_list_free_full(login_results_posted, free);
	login_results_posted = NULL;
	g_mutex_unlock(&login_results_lock);
}
