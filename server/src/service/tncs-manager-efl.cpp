/* Effortless login as an engine login: the login's callbacks become server
 * events for the user-interface programs. */
#include "tncs-manager-efl.h"

#include "../eflogin/tns-efl-manager.h"
#include "../tn-server-log.h"
#include "tncs-manager-internal.h"
#include "tncs-message-manager.h"

#include <tqc-client-wire.h>

static void _tncs_efl_auth_cb(void *)
{
	tncs_msg_mgr_broadcast_event(TQC_EVENT_EFFORTLESS_AUTH_CODE, 0);
}

// The token is not needed here, but tns_efl_callbacks_s has a slot for this callback, so an empty
// one fills it.
static void _tncs_efl_token_cb(const char *, const char *, int, const char *, void *)
{
}

/* The one place where login results become events. */
static void _tncs_efl_result_cb(int result, void *)
{
	TNS_LOGI("efl result [%d]", result);
	int event;
	// The switch takes TNS_EFL_START_ codes beside TNS_EFL_RESULT_ ones because
	// tncs_mgr_login_start_effortless hands the code of a refused start to tns_efl_send_result. A
	// code without a case of its own ends as a failed login.
	switch (result) {
	case TNS_EFL_RESULT_SUCCESS:
		event = TQC_EVENT_EFFORTLESS_LOGIN_SUCCESS;
		break;
	case TNS_EFL_RESULT_CANCELLED:
		event = TQC_EVENT_EFFORTLESS_LOGIN_CANCELED;
		break;
	case TNS_EFL_START_NO_CONNECTION:
	case TNS_EFL_START_ENGINE_NOT_RUNNING:
	case TNS_EFL_RESULT_NOT_LINKED:
	case TNS_EFL_RESULT_NOT_AVAILABLE:
		event = TQC_EVENT_EFFORTLESS_NOT_AVAILABLE;
		break;
	default:
		event = TQC_EVENT_EFFORTLESS_LOGIN_FAILED;
		break;
	}
	tncs_msg_mgr_broadcast_event(event, 0);
}

// Initialised by position: code, token, result. Static storage keeps the pointer given to
// tns_efl_start valid after that call has returned.
static const tns_efl_callbacks_s tncs_efl_callbacks = {_tncs_efl_auth_cb, _tncs_efl_token_cb, _tncs_efl_result_cb};

int tncs_mgr_login_start_effortless(bool login)
{
	/* Without a thread the start itself reports the engine not running. */
	_tncs_mgr_start_thread_checked();
	TNS_LOGI("efl_start");
	int r = tns_efl_start(&tncs_efl_callbacks, login, NULL);
	// TNS_EFL_START_ALREADY_REQUESTED matches neither branch, so a second start sends no result
	// while the first login is still under way.
	if (r == TNS_EFL_START_ALREADY_LOGIN)
		tns_efl_send_result(TNS_EFL_RESULT_SUCCESS);
	else if (r != TNS_EFL_START_OK && r != TNS_EFL_START_ALREADY_REQUESTED)
		tns_efl_send_result(r);
	// Callers learn the outcome from the events; 0 does not mean that the start was accepted.
	return 0;
}

int tncs_mgr_effortless_login(void)
{
	_tncs_mgr_start_thread_checked();
	TNS_LOGI("efl_login");
	tns_efl_login();
	return 0;
}

int tncs_mgr_effortless_cancel(void)
{
	TNS_LOGI("efl_cancel");
	tns_efl_cancel();
	return 0;
}

void tncs_mgr_efl_deinit(void)
{
	tns_efl_deinit();
}
