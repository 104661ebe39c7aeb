/* PIN pairing as an engine login: the pairing's callbacks become server
 * events for the user-interface programs. */
#include "tncs-manager-pin.h"

#include "../pin-pair/tns-pin-manager.h"
#include "../tn-server-log.h"
#include "tncs-manager-internal.h"
#include "tncs-message-manager.h"

#include <bundle.h>
#include <tqc-client-wire.h>

#include <Ecore.h>

// Runs a PIN pairing and passes its progress on to the user-interface programs as broadcast
// events. tncs_mgr_login_by_pin makes sure the engine thread exists, then hands four callbacks to
// tns_pin_start; three of them broadcast and the token one fills the token store. A refused start
// is not answered at once: a one-shot timer holds its result and gives it to tns_pin_response.
#define TNCS_PIN_LAZY_RESULT_S 2.0

/* Main loop only. */
static Ecore_Timer *pin_lazy_timer;

static void _tncs_pin_user_code_cb(const char *user_code, int expires_in, const char *verification_url,
				   const char *verification_url_prefilled, void *)
{
	TNS_LOGI("pin user code received, expires in [%d]", expires_in);
	bundle *b = bundle_create();
	if (!b) {
		TNS_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Each text is optional, so a key is absent from the event, not empty, when its text is NULL.
	if (user_code)
		bundle_add_str(b, TQC_KEY_USER_CODE, user_code);
	if (verification_url)
		bundle_add_str(b, TQC_KEY_PIN_URL, verification_url);
	if (verification_url_prefilled)
		bundle_add_str(b, TQC_KEY_PIN_URL_PREFILLED, verification_url_prefilled);
	tncs_msg_mgr_broadcast_event(TQC_EVENT_PIN_USER_CODE, (intptr_t)b);
	bundle_free(b);
}

static void _tncs_pin_auth_cb(void *)
{
	tncs_msg_mgr_broadcast_event(TQC_EVENT_PIN_AUTH, 0);
}

/* The refresh token lets later access tokens come from the accounts
 * endpoint; both tokens stay in the service's own store. */
static void _tncs_pin_token_cb(const char *, const char *, int, const char *refresh_token, void *)
{
	// An empty token is skipped, so it cannot overwrite a refresh token stored earlier.
	if (refresh_token && *refresh_token)
		_tncs_mgr_token_store_set(TNCS_STORE_WEBAPI_REFRESH_TOKEN, refresh_token);
}

static void _tncs_pin_result_cb(int result, void *)
{
	TNS_LOGI("pin result [%d]", result);
	// Failure is the default: a result other than success or cancelled ends as a failed login.
	int event = TQC_EVENT_LOGIN_FAILED;
	if (result == TNS_PIN_RESULT_SUCCESS)
		event = TQC_EVENT_PIN_LOGIN_SUCCESS;
	else if (result == TNS_PIN_RESULT_CANCELLED)
		event = TQC_EVENT_PIN_LOGIN_CANCELED;
	tncs_msg_mgr_broadcast_event(event, 0);
}

static Eina_Bool _tncs_pin_result_lazy_cb(void *data)
{
	int result = GPOINTER_TO_INT(data);
	TNS_LOGI("pin start result [%d]", result);
	// Returning ECORE_CALLBACK_CANCEL deletes the timer, so the handle is dropped first and no
	// later ecore_timer_del can reach it.
	pin_lazy_timer = NULL;
	tns_pin_response(result);
	return ECORE_CALLBACK_CANCEL;
}

int tncs_mgr_login_by_pin(void)
{
	if (_tncs_mgr_start_thread_checked() != 0)
		return -1;
	TNS_LOGI("pin_start");
	int r = tns_pin_start(_tncs_pin_user_code_cb, _tncs_pin_auth_cb, _tncs_pin_token_cb, _tncs_pin_result_cb,
			      NULL);
	if (r == TNS_PIN_START_OK || r == TNS_PIN_START_ALREADY_REQUESTED)
		return 0;
	// A second refusal within the two seconds replaces the first, so one result is reported, the
	// latest.
	if (pin_lazy_timer)
		ecore_timer_del(pin_lazy_timer);
	pin_lazy_timer = ecore_timer_add(TNCS_PIN_LAZY_RESULT_S, _tncs_pin_result_lazy_cb, GINT_TO_POINTER(r));
	return 0;
}

int tncs_mgr_pin_cancel(void)
{
	TNS_LOGI("pin_cancel");
	tns_pin_cancel();
	return 0;
}

void tncs_mgr_pin_deinit(void)
{
	// The timer goes before the pairing, or it could still call tns_pin_response after
	// tns_pin_deinit.
	if (pin_lazy_timer) {
		ecore_timer_del(pin_lazy_timer);
		pin_lazy_timer = NULL;
	}
	tns_pin_deinit();
}
