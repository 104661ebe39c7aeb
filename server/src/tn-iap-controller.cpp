/*
 * Joins the phone link to the rest of the service. Link events arrive through three callbacks: a
 * connection change sets the companion-link state and is passed on to the request manager, a
 * message goes to the request manager as JSON text, and an error is only logged. The entry points
 * start, connect, disconnect and stop the link.
 */
#include "tn-iap-controller.h"

#include "service/tncs-published.h"
#include "tn-request-manager.h"
#include "tn-server-log.h"
#include "tns-state-manager.h"

#include <app_preference.h>

#define TN_IAP_PREF_FREE_USER "is_free_user"

// The state is set before the request manager is told. The manager is told in the pending WELCOME
// case as well, with false.
static void _tn_iap_controller_connection_changed(void *, bool welcomed, int status)
{
	TNS_LOGI("_tn_iap_controller_connection_changed connected = %d, status = %d ##############", welcomed, status);
	/* With the socket up and the WELCOME pending, the state stays as the
	 * request manager set it. */
	if (!(status == IAP_STATUS_WAIT_WELCOME && !welcomed)) {
		if (welcomed)
			tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_AVAILABLE);
		else if (status == IAP_STATUS_NO_RESPONSE)
			tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE);
		else
			tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_BT_DISCONNECTED);
	}
	tn_request_mgr_connection_state_changed(welcomed);
}

static void _tn_iap_controller_error_cb(void *, int error)
{
	TNS_LOGE("_tn_iap_controller_error_cb error = %d", error);
}

static void _tn_iap_controller_data_received(void *, const char *json, int)
{
	if (!json) {
		TNS_LOGE("INVALID PARAM RETURN");
		return;
	}
	tn_request_mgr_process_response(json);
}

int tn_iap_controller_init(void)
{
	// The callbacks are registered before the service starts, so its first events find them.
	int ret = iap_register_notifications(_tn_iap_controller_connection_changed, _tn_iap_controller_error_cb,
					     _tn_iap_controller_data_received, NULL);
	if (ret != 0)
		TNS_LOGE("iap_register_notifications() [%d]", ret);
	iap_init_service();
	return 0;
}

int tn_iap_controller_deinit(void)
{
	iap_disconnect_service();
	iap_deinit_service();
	return 0;
}

int tn_iap_controller_connect(void)
{
	tncs_published_set_int(TN_IAP_PREF_FREE_USER, 0, 0, 0);
	iap_connect_service();
	return 0;
}

int tn_iap_controller_disconnect(void)
{
	iap_disconnect_service();
	return 0;
}
