/* The engine manager's network decisions and reactions: availability, the
 * Wi-Fi request, the connection manager's and the preferences' callbacks,
 * and the engine's offline callbacks. */
#include "tncs-manager-network.h"

#include "../tn-server-log.h"
#include "tncs-connection-manager.h"
#include "tncs-manager-internal.h"
#include "tncs-manager-prefetch.h"
#include "tncs-manager.h"
#include "tncs-util.h"

#include <app_preference.h>
#include <tqc-client-state.h>
#include <tunelox-feature.h>

#include <Ecore.h>

#include <string.h>

#define TNCS_PREF_CELLULAR_DOWNLOAD "download_over_cellular_enabled"
#define TNCS_PREF_USE_OFFLINE "use_offline_feature"

static bool net_watching;

bool tncs_mgr_is_connection_available(void)
{
	tn_network_type_e type = tncs_connection_mgr_get_type();
	TNS_LOGI("current type = %d", type);
	if (type == TN_NETWORK_TYPE_WPROXY)
		return tn_feature_enable_socket_hal() || tncs_connection_mgr_is_wifi_connected() ||
		       tncs_connection_mgr_is_cellular_connected();
	return type != TN_NETWORK_TYPE_DISCONNECTED;
}

bool tncs_mgr_is_prefetch_allowed(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	int logged_in = tncs_mgr.logged_in;
	g_mutex_unlock(&tncs_mgr.lock);
	if (!logged_in || !tncs_mgr_is_connection_available() || tn_client_get_offline_setting())
		return false;
	if (tncs_mgr.prev_network_type == TN_NETWORK_TYPE_CELLULAR)
		return tn_client_get_download_over_cellular_enabled() != 0;
	return true;
}

/* How long the engine thread waits for the main loop to place a Wi-Fi
 * request: the main loop may itself be joining the engine thread. */
#define TNCS_WIFI_REQUEST_WAIT_MS 2000

typedef struct {
	int on;
	int result;
	bool done;
	int refs;
	GMutex lock;
	GCond cond;
} tncs_wifi_request_s;

static void _tncs_mgr_wifi_request_unref(tncs_wifi_request_s *req)
{
	g_mutex_lock(&req->lock);
	bool last = --req->refs == 0;
	g_mutex_unlock(&req->lock);
	if (last) {
		g_mutex_clear(&req->lock);
		g_cond_clear(&req->cond);
		g_free(req);
	}
}

static void _tncs_mgr_wifi_request_cb(void *data)
{
	tncs_wifi_request_s *req = (tncs_wifi_request_s *)data;
	g_mutex_lock(&tncs_mgr.lock);
	bool engine = tncs_mgr.thread != NULL;
	g_mutex_unlock(&tncs_mgr.lock);
	int result = -1;
	/* A request that arrives after the engine stopped is stale: the stop
	 * has released Wi-Fi already. */
	if (req->on && !engine)
		TNS_LOGI("engine stopped: wifi not activated");
	else
		result = req->on ? tncs_connection_mgr_activate_wifi() : tncs_connection_mgr_deactivate_wifi();
	g_mutex_lock(&req->lock);
	req->result = result;
	req->done = true;
	g_cond_signal(&req->cond);
	g_mutex_unlock(&req->lock);
	_tncs_mgr_wifi_request_unref(req);
}

/* Never call it with the engine mutex held. From the engine thread the
 * request runs on the main loop and the thread waits for its result, at
 * most TNCS_WIFI_REQUEST_WAIT_MS (then -1): a stop joining the thread on
 * the main loop must not wait for a thread that waits for the main loop. */
int _tncs_mgr_set_wifi_activate(int on)
{
	TNS_LOGI("_tncs_mgr_set_wifi_activate .. [%d]", on);
	if (tncs_util_check_tizen_verion(5, 5, 0, 0)) {
		TNS_LOGI("deprecated!");
		return 0;
	}
	if (eina_main_loop_is())
		return on ? tncs_connection_mgr_activate_wifi() : tncs_connection_mgr_deactivate_wifi();
	tncs_wifi_request_s *req = g_new0(tncs_wifi_request_s, 1);
	req->on = on;
	req->refs = 2;
	g_mutex_init(&req->lock);
	g_cond_init(&req->cond);
	tncs_util_run_on_main_loop(_tncs_mgr_wifi_request_cb, req);
	gint64 until = g_get_monotonic_time() + TNCS_WIFI_REQUEST_WAIT_MS * G_TIME_SPAN_MILLISECOND;
	g_mutex_lock(&req->lock);
	while (!req->done)
		if (!g_cond_wait_until(&req->cond, &req->lock, until))
			break;
	int result = req->done ? req->result : -1;
	g_mutex_unlock(&req->lock);
	if (result == -1 && !req->done)
		TNS_LOGE("wifi request not placed in %d ms", TNCS_WIFI_REQUEST_WAIT_MS);
	_tncs_mgr_wifi_request_unref(req);
	return result;
}

void _tncs_mgr_apply_offline_setting(void)
{
	_tncs_mgr_set_wifi_activate(tn_client_get_offline_setting() ? 0 : 1);
}

int tncs_mgr_update_wifi_activation(int flag)
{
	if (flag == 0 && tn_feature_enable_socket_hal())
		return 0;
	if (tncs_mgr_is_logged_in() != 1)
		return 0;
	_tncs_mgr_apply_offline_setting();
	return 0;
}

static void _tncs_mgr_device_connectivity_changed_cb(tn_network_type_e type, void *)
{
	/* The engine still has the previous type: judge cellular by the new
	 * one, or a download would go on over cellular. */
	bool cellular_refused = type == TN_NETWORK_TYPE_CELLULAR && !tn_client_get_download_over_cellular_enabled();
	if (tncs_mgr_is_prefetching() && (!tncs_mgr_is_prefetch_allowed() || cellular_refused)) {
		TNS_LOGI("offline.. stop prefetching!!");
		_tncs_mgr_stop_prefetch(NULL, TNCS_PREFETCH_STOP_NOT_ALLOWED);
	}
	if (type == TN_NETWORK_TYPE_CELLULAR && tncs_mgr.engine_playing && !tn_client_get_offline_setting() &&
	    !tn_client_is_cellular_playing_allowed()) {
		TNS_LOGI("stream with cellular is not allowed.. pause");
		_tncs_mgr_add_command(TN_CMD_PLAYBACK_PAUSE);
	}
	_tncs_mgr_add_command(TN_CMD_CHANGE_CONNECTIVITY);
	if (tncs_mgr_is_connection_available())
		_tncs_mgr_prefetch_resume();
}

static void _tncs_mgr_device_wifi_changed_cb(int connected, void *)
{
	int running = tncs_mgr_is_running();
	TNS_LOGI("wifi connected : %d, xeng running : %d", connected, running);
	if (running == 1)
		_tncs_mgr_add_command(TN_CMD_CHANGE_WIFI_CONNECTION);
}

static void _tncs_mgr_preference_change_cb(const char *key, void *)
{
	if (strcmp(key, TNCS_PREF_CELLULAR_DOWNLOAD) == 0) {
		int enabled = tn_client_get_download_over_cellular_enabled();
		TNS_LOGI("download over cellular [%d]", enabled);
		if (enabled)
			_tncs_mgr_prefetch_resume();
	} else if (strcmp(key, TNCS_PREF_USE_OFFLINE) == 0) {
		TNS_LOGI("offline mode [%d]", tn_client_get_offline_setting());
		_tncs_mgr_device_connectivity_changed_cb((tn_network_type_e)tncs_mgr.prev_network_type, NULL);
		if (tncs_mgr_is_logged_in() == 1)
			_tncs_mgr_apply_offline_setting();
	}
}

static void _tncs_mgr_error_10004_cb(void *)
{
	_tncs_mgr_error_safe_cb(GINT_TO_POINTER(10004));
}

void _tncs_mgr_connectivity_change_request_cb(void *, int request)
{
	TNS_LOGI("connectivity change request = %d", request);
	if (request == 0 || request == 1)
		tncs_util_run_on_main_loop(_tncs_mgr_error_10004_cb, NULL);
}

void _tncs_mgr_offline_status_cb(void *, int status)
{
	TNS_LOGI("offline status = %d", status);
	tncs_mgr.offline_status = status;
}

void _tncs_mgr_network_init(void)
{
	if (tncs_connection_mgr_init() != 0)
		TNS_LOGE("tncs_connection_mgr_init() failed");
	tncs_connection_mgr_set_type_changed_cb(_tncs_mgr_device_connectivity_changed_cb, NULL);
	tncs_connection_mgr_set_wifi_connection_changed_cb(_tncs_mgr_device_wifi_changed_cb, NULL);
	const char *keys[] = {TNCS_PREF_CELLULAR_DOWNLOAD, TNCS_PREF_USE_OFFLINE};
	for (const char *key : keys) {
		int r = preference_set_changed_cb(key, _tncs_mgr_preference_change_cb, NULL);
		if (r != PREFERENCE_ERROR_NONE)
			TNS_LOGE("preference_set_changed_cb(%s) .. [0x%x]", key, r);
	}
	net_watching = true;
}

void _tncs_mgr_network_deinit(void)
{
	if (!net_watching)
		return;
	preference_unset_changed_cb(TNCS_PREF_CELLULAR_DOWNLOAD);
	preference_unset_changed_cb(TNCS_PREF_USE_OFFLINE);
	tncs_connection_mgr_set_type_changed_cb(NULL, NULL);
	tncs_connection_mgr_set_wifi_connection_changed_cb(NULL, NULL);
	tncs_connection_mgr_deinit();
	net_watching = false;
}
