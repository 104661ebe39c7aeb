/* Engine errors become service error numbers: either the end of a login in
 * progress (a login result) or event 1023 for the user-interface programs.
 * Some errors first pause playback or leave the offline setting. */
#include "../tn-server-log.h"
#include "tncs-manager-internal.h"
#include "../eflogin/tns-efl-manager.h"
#include "../pin-pair/tns-pin-manager.h"
#include "tncs-manager-network.h"
#include "tncs-message-manager.h"
#include "tncs-prefetch-manager.h"
#include "tncs-util.h"
#include "../tns-playback-info.h"

#include <tqc-client-state.h>
#include <tqc-client-wire.h>

#include <string.h>

#define TNCS_ERROR_OUTSIDE_TABLE 1048576

/* Service error number of an engine or service code; 0 drops the error. */
int _tncs_mgr_error_number(int code)
{
	switch (code) {
	case 9: return 1;
	case 14: return 2;
	case 8: return 3;
	case 12: return 4;
	case TNCS_ERROR_CANNOT_START: return 5;
	case 1015: return 7;
	case 10002: return 8;
	case 1006:
	case 10003: return 9;
	case 13: return 10;
	case 1007: return 11;
	case 10004: return 13;
	case 10005: return 14;
	case 10006: return 15;
	default: return code + TNCS_ERROR_OUTSIDE_TABLE;
	}
}

void _tncs_mgr_error_safe_cb(void *data)
{
	int code = GPOINTER_TO_INT(data);
	g_mutex_lock(&tncs_mgr.lock);
	int requesting = tncs_mgr.login_requesting;
	tncs_mgr.login_requesting = 0;
	/* A password asked for and not yet handed to the engine is no part of
	 * what failed: a stored login's failure is reported after its login
	 * result, and the password a client sent on that result came between
	 * the two and was lost. */
	if (tncs_mgr.login_step != TN_LOGIN_STEP_PASSWORD_ASKED)
		tncs_mgr.login_step = TN_LOGIN_STEP_NONE;
	g_mutex_unlock(&tncs_mgr.lock);
	_tncs_mgr_wake();
	int number = _tncs_mgr_error_number(code);
	if (number == 0 && !requesting)
		return;
	if (!requesting) {
		TNS_LOGI("error [%d] -> [%d]", code, number);
		tncs_msg_mgr_broadcast_event(TQC_EVENT_ERROR, number);
		return;
	}
	/* A login always ends with a result, whatever the code: the login
	 * screen waits for it. */
	if (number & TNCS_ERROR_OUTSIDE_TABLE || number == 0)
		number = 4;
	TNS_LOGE("login failed : %d =======", code);
	/* A login that could not be sent is no failure of its credentials:
	 * it ends as one without a usable network, whatever the network. */
	if (!tncs_mgr_is_connection_available() || number == 15 || code == TNCS_ERROR_CANNOT_START) {
		TNS_LOGE("no available connection");
		_tncs_mgr_send_login_result(7, number);
	} else {
		_tncs_mgr_send_login_result(4, number);
	}
}

void _tncs_mgr_conf_error_cb(TnError error, void *context)
{
	int code = error;
	if ((intptr_t)context == 1) {
		/* A pairing that handed its token to the engine ends here. */
		if (tns_pin_get_status() > TNS_PIN_REQUEST_TOKEN) {
			TNS_LOGE("_tncs_mgr_conf_error_cb fail! PIN err : %d", code);
			_tncs_mgr_free_oauth_token();
			tns_pin_response(tns_pin_convert_error(code));
		}
		if (tns_efl_get_status() > TNS_EFL_REQUEST_TOKEN) {
			TNS_LOGE("_tncs_mgr_conf_error_cb fail! EFL err : %d", code);
			_tncs_mgr_free_oauth_token();
			tns_efl_send_result(tns_efl_convert_error(code));
		}
	}
	int connectivity = TnConnectionGetConnectivity();
	TNS_LOGE("Error: %d, connectivity: %d", code, connectivity);
	switch (code) {
	case 1006:
		if (connectivity == 0) {
			TNS_LOGE("Context failed while offline (not downloaded context)");
			_tncs_mgr_add_command(TN_CMD_PLAYBACK_PAUSE);
			code = 10003;
		}
		break;
	case 1005: {
		if (connectivity != 0 || !tncs_mgr.engine_playing)
			return;
		TnMetadata meta;
		memset(&meta, 0, sizeof(meta));
		TnGetMetadata(&meta, 0);
		if (meta.track_uri[0] && tncs_prefetch_is_track_downloaded(meta.track_uri))
			return;
		TNS_LOGE("offline enabled while playing no downloaded track");
		_tncs_mgr_add_command(TN_CMD_PLAYBACK_PAUSE);
		code = 10003;
		break;
	}
	case 1:
		if (connectivity != 0)
			break;
		g_mutex_lock(&tncs_mgr.lock);
		if (tncs_mgr.login_requesting) {
			TNS_LOGE("login cache may be lost.");
			tncs_mgr.login_requesting = 0;
			g_mutex_unlock(&tncs_mgr.lock);
			_tncs_mgr_wake();
			tn_client_set_offline_setting(0);
			return;
		}
		g_mutex_unlock(&tncs_mgr.lock);
		if (tncs_mgr.offline_status == 0)
			code = 10004;
		break;
	default:
		break;
	}
	/* A media-controller command waiting for the engine gets its answer
	 * now rather than the time-out. */
	tns_playback_action_cmd_reply(tns_playback_get_reply_code(code));
	tncs_util_run_on_main_loop(_tncs_mgr_error_safe_cb, GINT_TO_POINTER(code));
}
