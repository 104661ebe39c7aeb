/* The PIN pairing's device-code flow: requests, answers, poll and expiry. */
#define TN_LOG_TAG "TUNELOX_SERVER_PIN"
#include "tns-pin-manager.h"

#include "../service/tncs-manager-login.h"
#include "../service/tncs-manager-network.h"
#include "../service/tncs-manager.h"
#include "../service/tncs-util.h"
#include "../tn-rest.h"
#include "../tn-server-log.h"

#include <Ecore.h>
#include <glib.h>
#include <json-glib/json-glib.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define TNS_PIN_RESTART_AFTER_S 60

/* Main loop only. Every request carries the generation current when it was
 * sent; a later cancel, restart or expiry makes its answer stale. */
static unsigned int pin_generation;
// Both handles are NULL when no timer is pending. Ecore deletes a timer whose callback returns
// ECORE_CALLBACK_CANCEL, so those callbacks reset the handle themselves.
static Ecore_Timer *pin_expiry_timer;
static Ecore_Timer *pin_poll_timer;

static void _tns_pin_stop_timers(void)
{
	if (pin_expiry_timer) {
		ecore_timer_del(pin_expiry_timer);
		pin_expiry_timer = NULL;
	}
	if (pin_poll_timer) {
		ecore_timer_del(pin_poll_timer);
		pin_poll_timer = NULL;
	}
}

/* Main loop: calls the result callback and ends the pairing. */
static void _tns_pin_response(int result)
{
	// The callback runs before the parameters are cleared because it is handed the context stored
	// among them.
	TNS_LOGI("_tns_pin_response : %d", result);
	tns_pin_result_cb callback = tns_pin_get_result_cb();
	if (callback)
		callback(result, tns_pin_get_context());
	tns_pin_clear_param();
	_tns_pin_stop_timers();
}

// Unpacks the integer that tns_pin_response carried in the pointer.
static void _tns_pin_response_cb(void *result)
{
	_tns_pin_response(GPOINTER_TO_INT(result));
}

// Passes the result to the main loop, where the pairing state may be touched. The return value is
// 1 whatever the result, and says nothing about the callback.
int tns_pin_response(int result)
{
	tncs_util_run_on_main_loop(_tns_pin_response_cb, GINT_TO_POINTER(result));
	return 1;
}

// Only 0 and 9 have results of their own; any other value, such as 8 or -1, becomes FAILED.
int tns_pin_convert_error(int error)
{
	if (error == 0)
		return TNS_PIN_RESULT_SUCCESS;
	if (error == 9)
		return TNS_PIN_RESULT_PREMIUM_REQUIRED;
	return TNS_PIN_RESULT_FAILED;
}

/* ---- answers -------------------------------------------------------------------- */

static bool _tns_pin_is_stale(unsigned int id)
{
	// Compared for equality, so a wrap of the counter does no harm. A request sent under 4 and
	// answered after a cancel finds 5 and is dropped. The answer handlers ask this first, so that
	// a late answer cannot end a newer pairing with FAILED.
	if (id == pin_generation)
		return false;
	TNS_LOGI("Already cancelled request's response latest[%d] curr[%d] ", (int)pin_generation, (int)id);
	return true;
}

// Declared early because polling is a loop: this handler arms the timer, the timer sends the
// request, and the request names this handler.
static void _tns_pin_auth_code_response_cb(unsigned int id, const char *body, size_t length, int status,
					   const char *etag, void *);

static void _tns_pin_send_auth_code_request(void)
{
	if (tn_pin_rest_request_auth_code(_tns_pin_auth_code_response_cb, pin_generation, NULL) != 0)
		_tns_pin_response(TNS_PIN_RESULT_FAILED);
}

static Eina_Bool _tns_pin_poll_timer_cb(void *)
{
	// Reset before sending: a failed send calls _tns_pin_response, which would otherwise delete a
	// timer that is just running out.
	pin_poll_timer = NULL;
	_tns_pin_send_auth_code_request();
	return ECORE_CALLBACK_CANCEL;
}

static Eina_Bool _tns_pin_expiry_timer_cb(void *)
{
	TNS_LOGI("pin user code expired");
	pin_expiry_timer = NULL;
	tns_pin_response(TNS_PIN_RESULT_EXPIRED);
	return ECORE_CALLBACK_CANCEL;
}

// Last answer of the flow: stores the tokens and starts the login. On success no result is sent
// from here, only the token callback is called.
static void _tns_pin_token_response_cb(unsigned int id, const char *body, size_t length, int status,
				       const char *etag, void *)
{
	TNS_LOGI("token response [%u] status [%d] etag [%s]", id, status, etag ? etag : "");
	if (_tns_pin_is_stale(id))
		return;
	if (tns_pin_get_status() != TNS_PIN_REQUEST_TOKEN || status != 200) {
		_tns_pin_response(TNS_PIN_RESULT_FAILED);
		return;
	}
	JsonParser *parser = json_parser_new();
	JsonObject *object = tn_rest_reply_parse(parser, body, length);
	const char *access = tn_rest_reply_string(object, "access_token");
	if (!access || !*access) {
		// Logged only when the body parsed but held no usable token.
		if (object)
			TNS_LOGE("token is null");
		g_object_unref(parser);
		_tns_pin_response(TNS_PIN_RESULT_FAILED);
		return;
	}
	// Status and tokens are in place before the login starts, so code that runs during the login
	// finds them.
	tns_pin_set_status(TNS_PIN_REQUEST_LOGIN);
	tns_pin_set_token(access);
	tns_pin_set_refresh_token(tn_rest_reply_string(object, "refresh_token"));
	tncs_mgr_login_by_oauth_token(access);
	tns_pin_token_cb callback = tns_pin_get_token_cb();
	if (callback)
		callback(access, tn_rest_reply_string(object, "token_type"), tn_rest_reply_int(object, "expires_in"),
			 tn_rest_reply_string(object, "refresh_token"), tns_pin_get_context());
	// Released after the callback, so the strings read from the reply are not used once it is
	// gone.
	g_object_unref(parser);
}

static void _tns_pin_auth_code_response_cb(unsigned int id, const char *body, size_t length, int status,
					   const char *etag, void *)
{
	TNS_LOGI("auth code response [%u] status [%d] etag [%s]", id, status, etag ? etag : "");
	if (_tns_pin_is_stale(id))
		return;
	// 400 is let through because the device-code flow answers "authorization_pending" with that
	// status; the body decides what happens next.
	if (tns_pin_get_status() != TNS_PIN_REQUEST_AUTH_CODE || (status != 200 && status != 400)) {
		_tns_pin_response(TNS_PIN_RESULT_FAILED);
		return;
	}
	JsonParser *parser = json_parser_new();
	JsonObject *object = tn_rest_reply_parse(parser, body, length);
	const char *auth_code = tn_rest_reply_string(object, "auth_code");
	const char *error = tn_rest_reply_string(object, "error");
	if (auth_code && *auth_code) {
		// Moved on before the request is sent, as the token handler fails the pairing in any other
		// status.
		tns_pin_set_status(TNS_PIN_REQUEST_TOKEN);
		tns_pin_set_auth_code(auth_code);
		g_object_unref(parser);
		if (tn_pin_rest_request_token(_tns_pin_token_response_cb, pin_generation, NULL) != 0) {
			_tns_pin_response(TNS_PIN_RESULT_FAILED);
			return;
		}
		// Reached only when the token request went out; otherwise the caller gets FAILED and no
		// auth callback.
		tns_pin_auth_cb callback = tns_pin_get_auth_cb();
		if (callback)
			callback(tns_pin_get_context());
		return;
	}
	// Worked out and logged before the parser is released, since error was read from its reply.
	bool pending = error && strcmp(error, "authorization_pending") == 0;
	if (!pending)
		TNS_LOGE("authorization refused [%s]", error ? error : "(none)");
	g_object_unref(parser);
	if (!pending) {
		_tns_pin_response(TNS_PIN_RESULT_FAILED);
		return;
	}
	int interval = tns_pin_get_interval();
	if (pin_poll_timer)
		ecore_timer_del(pin_poll_timer);
	// A one-shot timer, armed again by each pending answer, so the wait starts when the answer
	// arrives and polls do not overlap. An interval of 0 waits 1 second, one of 5 waits 5.
	pin_poll_timer = ecore_timer_add(interval < 1 ? 1 : interval, _tns_pin_poll_timer_cb, NULL);
}

static void _tns_pin_user_code_response_cb(unsigned int id, const char *body, size_t length, int status,
					   const char *etag, void *)
{
	TNS_LOGI("user code response [%u] status [%d] etag [%s]", id, status, etag ? etag : "");
	if (_tns_pin_is_stale(id))
		return;
	if (tns_pin_get_status() != TNS_PIN_REQUEST_USER_CODE || status != 200) {
		_tns_pin_response(TNS_PIN_RESULT_FAILED);
		return;
	}
	JsonParser *parser = json_parser_new();
	JsonObject *object = tn_rest_reply_parse(parser, body, length);
	const char *device_code = tn_rest_reply_string(object, "device_code");
	const char *user_code = tn_rest_reply_string(object, "user_code");
	// Both codes are needed: one is stored for the later requests, the other is shown through the
	// code callback.
	if (!device_code || !*device_code || !user_code || !*user_code) {
		if (object)
			TNS_LOGE("device_code or user_code is null");
		g_object_unref(parser);
		_tns_pin_response(TNS_PIN_RESULT_FAILED);
		return;
	}
	int expires_in = tn_rest_reply_int(object, "expires_in");
	tns_pin_set_status(TNS_PIN_REQUEST_AUTH_CODE);
	tns_pin_set_device_code(device_code);
	tns_pin_set_user_code(user_code);
	tns_pin_set_expires_in(expires_in);
	tns_pin_set_interval(tn_rest_reply_int(object, "interval"));
	// The first poll goes out at once; the interval applies only after a pending answer. It is
	// sent before the code callback, so a failed send never shows a code.
	if (tn_pin_rest_request_auth_code(_tns_pin_auth_code_response_cb, pin_generation, NULL) != 0) {
		g_object_unref(parser);
		_tns_pin_response(TNS_PIN_RESULT_FAILED);
		return;
	}
	tns_pin_code_cb callback = tns_pin_get_code_cb();
	if (callback)
		callback(user_code, expires_in, tn_rest_reply_string(object, "verification_url"),
			 tn_rest_reply_string(object, "verification_url_prefilled"), tns_pin_get_context());
	g_object_unref(parser);
	if (pin_expiry_timer)
		ecore_timer_del(pin_expiry_timer);
	// Counts from the handling of this answer. A timer left from before is deleted above so that
	// only one can expire the pairing.
	pin_expiry_timer = ecore_timer_add(expires_in, _tns_pin_expiry_timer_cb, NULL);
}

/* ---- start and cancel --------------------------------------------------------------- */

static void _tns_pin_request_user_code_cb(void *generation)
{
	/* A cancel may have come first. */
	if ((unsigned int)GPOINTER_TO_UINT(generation) != pin_generation ||
	    tns_pin_get_status() != TNS_PIN_REQUEST_START)
		return;
	// Set before sending, because the answer handler accepts only this status.
	tns_pin_set_status(TNS_PIN_REQUEST_USER_CODE);
	if (tn_pin_rest_request_user_code(_tns_pin_user_code_response_cb, pin_generation, NULL) != 0)
		_tns_pin_response(TNS_PIN_RESULT_FAILED);
}

// Runs its checks on the spot and leaves the first request to the main loop. START_OK therefore
// means only that the request is scheduled; later failures come through result_cb.
int tns_pin_start(tns_pin_code_cb code_cb, tns_pin_auth_cb auth_cb, tns_pin_token_cb token_cb,
		  tns_pin_result_cb result_cb, void *context)
{
	TNS_LOGI("tns_pin_start");
	long now = (long)time(NULL);
	long prev = tns_pin_get_time();
	if (prev) {
		TNS_LOGI("already pin requesting .. curr [%d] prev [%d] diff [%d] ", (int)now, (int)prev,
			 (int)(now - prev));
		// A nonzero start time marks an earlier pairing. After 60 seconds a new start is still
		// refused, after 61 it replaces the old one.
		if (now - prev <= TNS_PIN_RESTART_AFTER_S) {
			TNS_LOGI("Already requested");
			return TNS_PIN_START_ALREADY_REQUESTED;
		}
		TNS_LOGI("pin timeout -> go new request");
		// The old pairing is made stale and its own callback gets CANCELLED before the new
		// callbacks are stored below; in the other order the new caller would be told of the
		// cancel.
		pin_generation++;
		_tns_pin_response(TNS_PIN_RESULT_CANCELLED);
	}
	tns_pin_set_code_cb(code_cb);
	tns_pin_set_auth_cb(auth_cb);
	tns_pin_set_token_cb(token_cb);
	tns_pin_set_result_cb(result_cb);
	tns_pin_set_context(context);
	if (tns_pin_get_status() != TNS_PIN_REQUEST_NONE) {
		TNS_LOGI("Already requested");
		return TNS_PIN_START_ALREADY_REQUESTED;
	}
	if (!tncs_mgr_is_connection_available()) {
		TNS_LOGE("No connection");
		return TNS_PIN_START_NO_CONNECTION;
	}
	if (tncs_mgr_is_running() != 1) {
		TNS_LOGE("XENG is not runngin");
		return TNS_PIN_START_ENGINE_NOT_RUNNING;
	}
	if (tncs_mgr_is_logged_in() == 1) {
		TNS_LOGE("Already login");
		return TNS_PIN_START_ALREADY_LOGIN;
	}
	// The time is recorded only once the checks have passed, so a start refused for lack of a
	// connection does not block the next try.
	tns_pin_set_time(now);
	tns_pin_set_status(TNS_PIN_REQUEST_START);
	pin_generation++;
	// The generation travels with the call: if it carries 7 and a cancel makes it 8 first, the
	// callback returns without sending.
	tncs_util_run_on_main_loop(_tns_pin_request_user_code_cb, GUINT_TO_POINTER(pin_generation));
	return TNS_PIN_START_OK;
}

int tns_pin_cancel(void)
{
	TNS_LOGI("tns_pin_cancel");
	// Raised before the result is posted, so an answer arriving in between is already stale.
	pin_generation++;
	tns_pin_response(TNS_PIN_RESULT_CANCELLED);
	return 0;
}

// Ends the pairing silently: unlike a cancel, it does not call the result callback.
void tns_pin_deinit(void)
{
	_tns_pin_stop_timers();
	pin_generation++;
	tns_pin_clear_param();
}
