/*
 * Keeps one RFCOMM socket open to a phone and moves bytes over it. A connect request picks a
 * bonded phone, or bonds with a known address first, then starts a socket connect whose outcome
 * arrives later in the socket state callback. From there the link is reported up, retried on a
 * short timer, or given up after a run of failures, and the adapter and device callbacks restart
 * or stop the same cycle as Bluetooth comes and goes. The context holds the state these callbacks
 * share and is freed by teardown, so nothing may use it afterwards.
 */
#include "iap-spp-rfcomm.h"

#include "iap-log.h"
#include "iap-message-streaming.h"

#include "../service/tn-exit-manager.h"
#include "../service/tncs-message-manager.h"
#include "../tns-state-manager.h"

#include <bluetooth.h>
#include <remote_app_control.h>
#include <tqc-common-utils.h>
#include <tunelox-feature.h>

#include <Ecore.h>
#include <glib.h>

#include <stdlib.h>
#include <string.h>

#include <mutex>

#define IAP_SPP_RECONNECT_SEC 2.0
#define IAP_SPP_GUARD_SEC 10.0
// With a 10 second period, three ticks give a connect about 30 seconds before it is treated as
// unanswered.
#define IAP_SPP_GUARD_TICKS 3
// Counts retries, not attempts: failures met with the count at 0 to 4 are retried, and the sixth
// failure in a row, met at 5, is final.
#define IAP_SPP_MAX_RETRY 5
// Stands in the socket field between a requested close and its callback. It is negative, so the
// tests for an open socket (above 0) fail, and it differs from the 0 that means no socket.
#define IAP_SPP_SOCKET_ASKED_DOWN (-10)
#define IAP_SPP_PHONE_PACKAGE "com.tunelox.music"
#define IAP_SPP_PHONE_APP "com.tunelox.music.MainActivity"
#define IAP_SPP_DEFAULT_BRAND "Oberin Watch"

// Created zeroed, which is a valid idle state: no socket, timers or address, and the link not
// wanted. Socket and connected change under spp_lock because a sending thread reads them.
struct iap_spp_s {
	bool bt_initialized;
	int socket;
	bool connecting;
	int adapter_state;
	char *remote_address;
	bool connected;
	iap_spp_connect_changed_cb callback;
	void *user_data;
	bool paired;
	bool connect_tried;
	// Failures in the current run; also set by hand to shorten a run (2 after a lost socket) or to
	// end it (6 when the device drops mid-connect).
	int retry_count;
	bool launch_pending;
	// What the caller last asked for. Retries and reconnects check it, so a requested disconnect
	// is not undone by a late event.
	bool link_wanted;
	Ecore_Timer *reconnect_timer;
	Ecore_Timer *guard_timer;
	int guard_ticks;
};

/* The one context; the writer thread reaches its socket through
 * iap_spp_send_data, so the pointer and the socket are read under
 * spp_lock there and changed under it here. */
static std::mutex spp_lock;
static iap_spp_s *spp_ctx;

static const char *_iap_spp_err_str(int err)
{
	switch (err) {
	case BT_ERROR_NONE: return "NONE";
	case BT_ERROR_NOT_INITIALIZED: return "NOT_INITIALIZED";
	case BT_ERROR_NOT_ENABLED: return "DEVICE_NOT_ENABLED";
	case BT_ERROR_ALREADY_DONE: return "ALREADY_DONE";
	case BT_ERROR_OPERATION_FAILED: return "OPERATION_FAILED";
	case BT_ERROR_NOT_IN_PROGRESS: return "NOT_IN_PROGRESS";
	case BT_ERROR_REMOTE_DEVICE_NOT_BONDED: return "REMOTE_DEVICE_NOT_BONDED";
	case BT_ERROR_AUTH_REJECTED: return "AUTH_REJECTED";
	case BT_ERROR_AUTH_FAILED: return "AUTH_FAILED";
	case BT_ERROR_REMOTE_DEVICE_NOT_FOUND: return "REMOTE_DEVICE_NOT_FOUND";
	case BT_ERROR_SERVICE_SEARCH_FAILED: return "SERVICE_SEARCH_FAILED";
	case BT_ERROR_REMOTE_DEVICE_NOT_CONNECTED: return "REMOTE_DEVICE_NOT_CONNECTED";
	case BT_ERROR_AGAIN: return "AGAIN";
	case BT_ERROR_SERVICE_NOT_FOUND: return "SERVICE_NOT_FOUND";
	case BT_ERROR_CANCELLED: return "CANCELLED";
	case BT_ERROR_QUOTA_EXCEEDED: return "QUOTA EXCEEDED";
	case BT_ERROR_NOW_IN_PROGRESS: return "NOW_IN_PROGRESS";
	case BT_ERROR_RESOURCE_BUSY: return "RESOURCE_BUSY";
	case BT_ERROR_PERMISSION_DENIED: return "PERMISSION_DENIED";
	case BT_ERROR_OUT_OF_MEMORY: return "OUT_OF_MEMORY";
	case BT_ERROR_NO_DATA: return "NO_DATA";
	case BT_ERROR_INVALID_PARAMETER: return "INVALID_PARAMETER";
	case BT_ERROR_TIMED_OUT: return "TIMED_OUT";
	case BT_ERROR_NOT_SUPPORTED: return "NOT_SUPPORTD";
	default: return "UNKNOWN";
	}
}

// Runs the callback with spp_lock free: the listener sends a first message from inside it, which
// takes that lock, and std::mutex cannot be locked twice by one thread.
static void _iap_spp_report(iap_spp_s *ctx, bool connected, int reason)
{
	if (ctx->callback)
		ctx->callback(ctx->user_data, connected, reason);
}

// The lock covers only the write. The main loop reads the field without it, as it is the thread
// that makes the changes.
static void _iap_spp_set_socket(iap_spp_s *ctx, int socket)
{
	std::lock_guard<std::mutex> lock(spp_lock);
	ctx->socket = socket;
}

static void _iap_spp_set_connected(iap_spp_s *ctx, bool connected)
{
	std::lock_guard<std::mutex> lock(spp_lock);
	ctx->connected = connected;
}

static void _iap_spp_set_remote_address(iap_spp_s *ctx, const char *address)
{
	// Copied before the old string is freed, so the argument may be the current address itself;
	// NULL clears it.
	char *copy = address ? strdup(address) : NULL;
	free(ctx->remote_address);
	ctx->remote_address = copy;
}

static bool _iap_spp_has_uuid(const bt_device_info_s *info)
{
	for (int i = 0; i < info->service_count; i++)
		if (info->service_uuid[i] && !g_ascii_strcasecmp(info->service_uuid[i], IAP_SPP_SERVICE_UUID))
			return true;
	return false;
}

/* ---- timers ---------------------------------------------------------------- */

static void _iap_spp_stop_reconnect(iap_spp_s *ctx)
{
	if (ctx->reconnect_timer) {
		ecore_timer_del(ctx->reconnect_timer);
		ctx->reconnect_timer = NULL;
	}
}

static void _iap_spp_stop_guard(iap_spp_s *ctx)
{
	if (ctx->guard_timer) {
		ecore_timer_del(ctx->guard_timer);
		ctx->guard_timer = NULL;
	}
}

static Eina_Bool _iap_spp_reconnect_timer_cb(void *data)
{
	iap_spp_s *ctx = static_cast<iap_spp_s *>(data);
	// Cleared first because returning CANCEL makes Ecore delete the timer; a handle left here
	// would later be deleted again by _iap_spp_stop_reconnect.
	ctx->reconnect_timer = NULL;
	if (ctx->link_wanted)
		iap_spp_connect(ctx);
	return ECORE_CALLBACK_CANCEL;
}

static void _iap_spp_restart_reconnect(iap_spp_s *ctx)
{
	_iap_spp_stop_reconnect(ctx);
	ctx->reconnect_timer = ecore_timer_add(IAP_SPP_RECONNECT_SEC, _iap_spp_reconnect_timer_cb, ctx);
}

// Gives up on a connect for which no socket callback came. Ticks 1 and 2, at about 10 and 20
// seconds, renew the timer; tick 3 clears connecting, so a new connect can start, and reports that
// no socket was obtained.
static Eina_Bool _iap_spp_guard_timer_cb(void *data)
{
	iap_spp_s *ctx = static_cast<iap_spp_s *>(data);
	ctx->guard_ticks++;
	IAP_LOGI("spp_connect_count = %d, __socketConnecting = %d", ctx->guard_ticks, ctx->connecting);
	if (!ctx->connecting) {
		ctx->guard_timer = NULL;
		return ECORE_CALLBACK_CANCEL;
	}
	if (ctx->guard_ticks < IAP_SPP_GUARD_TICKS)
		return ECORE_CALLBACK_RENEW;
	// Both fields are reset before the report, so a listener that connects again from it is not
	// refused and its new guard timer is not overwritten.
	ctx->guard_timer = NULL;
	ctx->connecting = false;
	_iap_spp_report(ctx, ctx->connected, IAP_SPP_REASON_NO_SOCKET);
	return ECORE_CALLBACK_CANCEL;
}

/* ---- devices --------------------------------------------------------------- */

static bool __bt_device_check_connectivity(iap_spp_s *ctx)
{
	if (!ctx->remote_address)
		return false;
	bt_device_info_s *info = NULL;
	if (bt_device_get_device_info(ctx->remote_address, &info) != BT_ERROR_NONE || !info)
		return false;
	bool connected = info->is_connected, bonded = info->is_bonded;
	IAP_LOGI("connected [%d], bonded [%d]", connected, bonded);
	bt_device_free_device_info(info);
	return connected && bonded;
}

/* The reason a connect failed or a socket closed, from the device. */
static int _iap_spp_reason(const bt_socket_connection_s *conn)
{
	if (!conn || !conn->remote_address || !*conn->remote_address)
		return IAP_SPP_REASON_CONNECTED;
	bt_device_info_s *info = NULL;
	if (bt_device_get_device_info(conn->remote_address, &info) != BT_ERROR_NONE || !info)
		return IAP_SPP_REASON_NO_SOCKET;
	// A missing device link outranks a missing bond. NO_SOCKET remains when both are in place, and
	// the close handler takes that answer as a lost socket worth reopening.
	int reason = !info->is_connected ? IAP_SPP_REASON_BT_NOT_CONNECTED
		     : !info->is_bonded  ? IAP_SPP_REASON_NOT_BONDED
					 : IAP_SPP_REASON_NO_SOCKET;
	bt_device_free_device_info(info);
	return reason;
}

/* 0 when the socket connect started or the outcome was reported; -1 when
 * the platform refused it. */
static int __connect_spp(iap_spp_s *ctx)
{
	if (ctx->connecting)
		return 0;
	if (ctx->socket > 0) {
		IAP_LOGI("already connected");
		return 0;
	}
	if (tqc_common_is_only_standalone()) {
		IAP_LOGW("only standalone support");
		_iap_spp_report(ctx, ctx->connected, IAP_SPP_REASON_NO_SOCKET);
		return 0;
	}
	IAP_LOGI("bt_connected = %d", ctx->adapter_state);
	if (ctx->adapter_state == BT_ADAPTER_ENABLED && ctx->remote_address && __bt_device_check_connectivity(ctx)) {
		IAP_LOGI("ENTER::bt_socket_connect_rfcomm");
		int ret = bt_socket_connect_rfcomm(ctx->remote_address, IAP_SPP_SERVICE_UUID);
		IAP_LOGI("REAVE::bt_socket_connect_rfcomm");
		if (ret != BT_ERROR_NONE) {
			IAP_LOGE("bt_socket_connect_rfcomm() failed.[%s]", _iap_spp_err_str(ret));
			_iap_spp_report(ctx, ctx->connected, IAP_SPP_REASON_NO_SOCKET);
			return -1;
		}
		// Set only once the platform has accepted the request, so a refusal leaves the next
		// attempt free to start. The old guard goes first: two timers on one context would count
		// ticks twice as fast.
		ctx->connecting = true;
		ctx->guard_ticks = 0;
		_iap_spp_stop_guard(ctx);
		ctx->guard_timer = ecore_timer_add(IAP_SPP_GUARD_SEC, _iap_spp_guard_timer_cb, ctx);
		return 0;
	}
	IAP_LOGW("BT not connected");
	_iap_spp_report(ctx, ctx->connected, IAP_SPP_REASON_BT_NOT_CONNECTED);
	return 0;
}

// Carries arguments and results through both walks over the bonded devices: one fills in the
// address to match, the other collects last_phone, which the scan owns until
// __bt_connect_paired_device frees it.
struct iap_spp_scan {
	iap_spp_s *ctx;
	const char *address;
	bool found;
	char *last_phone;
};

static bool _iap_spp_is_paired_cb(bt_device_info_s *info, void *data)
{
	iap_spp_scan *scan = static_cast<iap_spp_scan *>(data);
	if (info->remote_address && !g_ascii_strcasecmp(info->remote_address, scan->address)) {
		IAP_LOGI("remote_addr is exist.");
		scan->found = true;
		return false;
	}
	return true;
}

static bool __bt_is_paired(iap_spp_s *ctx)
{
	iap_spp_scan scan = {ctx, ctx->remote_address, false, NULL};
	int ret = bt_adapter_foreach_bonded_device(_iap_spp_is_paired_cb, &scan);
	if (ret != BT_ERROR_NONE)
		IAP_LOGE("bt_adapter_foreach_bonded_device() failed.[%s]", _iap_spp_err_str(ret));
	ctx->paired = scan.found;
	return scan.found;
}

static bool _iap_spp_bonded_phone_cb(bt_device_info_s *info, void *data)
{
	iap_spp_scan *scan = static_cast<iap_spp_scan *>(data);
	if (info->bt_class.major_device_class != BT_MAJOR_DEVICE_CLASS_PHONE || !info->remote_address)
		return true;
	// Remembers this phone as the fallback, then looks for the service. With bonded phones A
	// without it, B with it and C, the walk stops at B; if none has it, the last phone seen is
	// used.
	free(scan->last_phone);
	scan->last_phone = strdup(info->remote_address);
	if (!_iap_spp_has_uuid(info))
		return true;
	_iap_spp_set_remote_address(scan->ctx, info->remote_address);
	scan->found = true;
	return false;
}

static void __bt_connect_paired_device(iap_spp_s *ctx)
{
	IAP_LOGI("connect paired device");
	iap_spp_scan scan = {ctx, NULL, false, NULL};
	int ret = bt_adapter_foreach_bonded_device(_iap_spp_bonded_phone_cb, &scan);
	if (ret != BT_ERROR_NONE)
		IAP_LOGE("bt_adapter_foreach_bonded_device() failed.[%s]", _iap_spp_err_str(ret));
	if (!scan.found)
		_iap_spp_set_remote_address(ctx, scan.last_phone);
	free(scan.last_phone);
	ctx->connect_tried = true;
	__connect_spp(ctx);
}

static void __bt_device_bond_created_cb(int result, bt_device_info_s *info, void *data)
{
	iap_spp_s *ctx = static_cast<iap_spp_s *>(data);
	if (result != BT_ERROR_NONE || !info) {
		IAP_LOGE("result[%s]", _iap_spp_err_str(result));
		return;
	}
	// Second half of a connect that had to bond first: the socket attempt starts here, and only
	// for a device that lists the service.
	if (_iap_spp_has_uuid(info) && info->remote_address) {
		_iap_spp_set_remote_address(ctx, info->remote_address);
		IAP_LOGI("__btAddress = %s", ctx->remote_address);
		__connect_spp(ctx);
	}
}

static int __bt_bond_remote_device(iap_spp_s *ctx)
{
	int ret = bt_device_set_bond_created_cb(__bt_device_bond_created_cb, ctx);
	if (ret != BT_ERROR_NONE) {
		IAP_LOGE("bt_device_set_bond_created_cb() failed.[%s]", _iap_spp_err_str(ret));
		return -1;
	}
	IAP_LOGI("ADDRESS------------- = %s", ctx->remote_address);
	ret = bt_device_create_bond(ctx->remote_address);
	if (ret != BT_ERROR_NONE) {
		IAP_LOGE("bt_device_create_bond() failed.[%s]", _iap_spp_err_str(ret));
		return -1;
	}
	return 0;
}

/* ---- Bluetooth callbacks --------------------------------------------------- */

static void _iap_spp_decide_launch(iap_spp_s *ctx)
{
	int count = tncs_msg_mgr_get_client_count();
	int voxla = tn_exit_mgr_get_status(TN_EXIT_ITEM_VOXLA);
	int control = tn_exit_mgr_get_status(TN_EXIT_ITEM_CONTROL);
	int available = tqc_common_get_available_status();
	IAP_LOGI("count : %d, voxla : %d, media control : %d, available : %d", count, voxla, control, available);
	// Any one of these is reason enough to wake the phone app. With none, the request is put off:
	// launch_pending makes a later failed connect ask again whatever its retry count.
	if (count > 0 || voxla || control || available) {
		IAP_LOGI("request app launching");
		if (!tqc_common_is_only_standalone())
			iap_spp_launch_master_app(ctx);
		ctx->launch_pending = false;
	} else {
		IAP_LOGI("no active client || voxla || media control || available");
		ctx->launch_pending = true;
	}
}

// Ends an attempt or a connection, so connecting and the guard are cleared on any outcome. A
// CONNECTED state with an error or no descriptor is a failed attempt; other states are a close.
static void __bt_socket_connection_state_changed_cb(int result, bt_socket_connection_state_e state,
						    bt_socket_connection_s *conn, void *data)
{
	iap_spp_s *ctx = static_cast<iap_spp_s *>(data);
	ctx->connecting = false;
	_iap_spp_stop_guard(ctx);
	int fd = conn ? conn->socket_fd : -1;

	if (state == BT_SOCKET_CONNECTED) {
		if (result == BT_ERROR_NONE && fd > 0) {
			IAP_LOGI("RFCOMM connected, result [0x%04x] Fd = %d, Role = %s", result, fd,
				 conn->local_role == BT_SOCKET_SERVER ? "SERVER" : "CLIENT");
			IAP_LOGI("retry connecting [%d]", ctx->retry_count);
			// Socket before connected, as a sender that sees connected goes on to use the socket.
			// Both precede the report, because the listener sends its first message from inside
			// it.
			_iap_spp_set_socket(ctx, fd);
			_iap_spp_set_connected(ctx, true);
			ctx->retry_count = 0;
			_iap_spp_report(ctx, true, IAP_SPP_REASON_CONNECTED);
			return;
		}
		if (ctx->retry_count < IAP_SPP_MAX_RETRY) {
			// A run of failures goes: count 0 waits 2 seconds and retries; count 1, with the phone
			// linked and bonded, may also ask it to start its app; counts 2 to 4 just retry unless
			// a launch is pending; at 5 the failure is reported.
			if ((ctx->retry_count == 1 || ctx->launch_pending) && __bt_device_check_connectivity(ctx))
				_iap_spp_decide_launch(ctx);
			ctx->retry_count++;
			if (ctx->link_wanted)
				_iap_spp_restart_reconnect(ctx);
			return;
		}
		IAP_LOGE("fail to connect socket. retry_count[%d]", ctx->retry_count);
		_iap_spp_set_connected(ctx, false);
		ctx->retry_count = 0;
		tqc_common_set_available_status(0);
		_iap_spp_report(ctx, false, _iap_spp_reason(conn));
		return;
	}

	IAP_LOGI("RFCOMM disconnected, result [0x%04x] Fd = %d", result, fd);
	ctx->retry_count = 0;
	// Only a close of the current socket counts here; a late event for an older descriptor must
	// not tear down the newer one.
	if (fd > 0 && fd == ctx->socket) {
		_iap_spp_set_connected(ctx, false);
		_iap_spp_set_socket(ctx, 0);
		int reason = _iap_spp_reason(conn);
		_iap_spp_report(ctx, false, reason);
		if (reason == IAP_SPP_REASON_NO_SOCKET && ctx->link_wanted) {
			IAP_LOGW("unexpected socket disconnection.. retry to connect");
			// Starting at 2 skips the app launch step at count 1 and leaves three retries instead
			// of five. The socket was cleared above, or iap_spp_connect would return at once as
			// already connected.
			ctx->retry_count = 2;
			iap_spp_connect(ctx);
		}
	} else if (ctx->socket == IAP_SPP_SOCKET_ASKED_DOWN) {
		// The close that iap_spp_disconnect asked for: its marker replaced the descriptor, so the
		// first test cannot match. Reported, but not retried.
		_iap_spp_set_connected(ctx, false);
		_iap_spp_set_socket(ctx, 0);
		_iap_spp_report(ctx, false, _iap_spp_reason(conn));
	}
}

static void __bt_socket_data_received_cb(bt_socket_received_data_s *data, void *user_data)
{
	iap_spp_s *ctx = static_cast<iap_spp_s *>(user_data);
	// Bytes from a descriptor other than the current one are dropped, so that an old socket cannot
	// mix into the frame stream.
	if (!data || data->socket_fd != ctx->socket || ctx->socket <= 0) {
		IAP_LOGE("invalid fd");
		return;
	}
	if (data->data_size <= 0 || !data->data)
		return;
	iap_streaming_append_data(reinterpret_cast<const uint8_t *>(data->data), (size_t)data->data_size);
	iap_streaming_noti_data_recieved();
}

static void __bt_socket_connection_requested_cb(int socket_fd, const char *remote_address, void *)
{
	IAP_LOGI("socket_fd:%d, remote_address:%s", socket_fd, remote_address ? remote_address : "");
}

static void __bt_device_connection_state_change_cb(bool connected, bt_device_connection_info_s *info, void *data)
{
	iap_spp_s *ctx = static_cast<iap_spp_s *>(data);
	if (!info || !info->remote_address || !ctx->remote_address ||
	    g_ascii_strcasecmp(info->remote_address, ctx->remote_address))
		return;
	IAP_LOGI("connected [%d], reason[%d], device address [%s]", connected, info->disconn_reason,
		 info->remote_address);
	if (connected) {
		IAP_LOGI("bt connected again fd:%d, need:%d", ctx->socket, ctx->link_wanted);
		if (ctx->socket <= 0 && ctx->link_wanted) {
			IAP_LOGI("bt connected again. re-connect");
			// Goes through the timer rather than connecting now, so repeated link events collapse
			// into one attempt.
			_iap_spp_restart_reconnect(ctx);
		} else {
			IAP_LOGI("bt connected : %s", tns_state_mgr_get_svc_state_string(tns_state_mgr_get_iap_svc_state()));
		}
		return;
	}
	_iap_spp_stop_reconnect(ctx);
	if (ctx->connecting) {
		IAP_LOGW("disconnected while connecting socket");
		// 6 is past the limit of 5, so the failure callback still to come takes the give-up path
		// instead of starting another retry.
		ctx->retry_count = IAP_SPP_MAX_RETRY + 1;
	}
	_iap_spp_set_connected(ctx, false);
	_iap_spp_report(ctx, false, IAP_SPP_REASON_BT_NOT_CONNECTED);
}

static void __bt_adapter_state_changed_cb(int result, bt_adapter_state_e state, void *data)
{
	iap_spp_s *ctx = static_cast<iap_spp_s *>(data);
	IAP_LOGI("result [0x%04x] state = %d", result, state);
	if (result != BT_ERROR_NONE)
		return;
	// Stored before the connect below, which refuses to start unless this field says enabled.
	ctx->adapter_state = state;
	if (state == BT_ADAPTER_DISABLED) {
		IAP_LOGW("BT_DISABLED");
		_iap_spp_stop_reconnect(ctx);
		_iap_spp_set_connected(ctx, false);
		_iap_spp_report(ctx, false, IAP_SPP_REASON_BT_OFF);
	} else if (ctx->link_wanted) {
		iap_spp_connect(ctx);
	}
}

/* ---- public ---------------------------------------------------------------- */

int iap_spp_launch_master_app(iap_spp_s *ctx)
{
	if (!ctx || !ctx->remote_address) {
		IAP_LOGE("INVALID PARM RETURN FALSE");
		return -1;
	}
	char *local = NULL;
	if (bt_adapter_get_address(&local) != BT_ERROR_NONE)
		local = NULL;
	char *brand = NULL;
	if (tqc_common_get_model_brand_name(&brand) != 0 || !brand || !*brand) {
		free(brand);
		brand = strdup(IAP_SPP_DEFAULT_BRAND);
	}
	char *data = g_strdup_printf("start_app_protocol_server=true&device_address=%s&device_name=%s",
				     local ? local : "", brand ? brand : IAP_SPP_DEFAULT_BRAND);
	free(local);
	free(brand);
	remote_app_control_h request = NULL;
	int ret = remote_app_control_create(&request);
	if (ret == REMOTE_APP_CONTROL_ERROR_NONE) {
		remote_app_control_set_package(request, IAP_SPP_PHONE_PACKAGE);
		remote_app_control_set_app_id(request, IAP_SPP_PHONE_APP);
		remote_app_control_set_data(request, data);
		IAP_LOGI("iap_spp_launch_master_app package = [%s], retry = [%d]", IAP_SPP_PHONE_PACKAGE,
			 ctx->retry_count);
		ret = remote_app_control_send_launch_request(request, NULL, NULL);
		remote_app_control_destroy(request);
	}
	g_free(data);
	if (ret != REMOTE_APP_CONTROL_ERROR_NONE) {
		IAP_LOGE("remote_app_control_send_launch_request() .. [0x%x]", ret);
		return -1;
	}
	return 0;
}

iap_spp_h iap_spp_create(void)
{
	IAP_LOGI("start");
	iap_spp_s *ctx = static_cast<iap_spp_s *>(calloc(1, sizeof(iap_spp_s)));
	if (!ctx)
		return NULL;
	std::lock_guard<std::mutex> lock(spp_lock);
	spp_ctx = ctx;
	return ctx;
}

void iap_spp_set_connect_changed_cb(iap_spp_h ctx, iap_spp_connect_changed_cb callback, void *user_data)
{
	if (!ctx)
		return;
	ctx->callback = callback;
	ctx->user_data = user_data;
}

int iap_spp_init(iap_spp_h ctx)
{
	if (!ctx) {
		IAP_LOGE("INVALID PARM RETURN FALSE");
		return 0;
	}
	int ret = bt_initialize();
	if (ret != BT_ERROR_NONE) {
		IAP_LOGE("bt_initialize() failed.[%s]", _iap_spp_err_str(ret));
		return 0;
	}
	// Set as soon as Bluetooth is up, so that iap_spp_deinit undoes it even when a later step here
	// fails.
	ctx->bt_initialized = true;
	bt_adapter_state_e state = BT_ADAPTER_DISABLED;
	ret = bt_adapter_get_state(&state);
	if (ret != BT_ERROR_NONE) {
		IAP_LOGE("bt_adapter_get_state() failed.[0x%X]", ret);
		return 0;
	}
	ctx->adapter_state = state;
	ret = bt_adapter_set_state_changed_cb(__bt_adapter_state_changed_cb, ctx);
	if (ret != BT_ERROR_NONE) {
		IAP_LOGE("bt_adapter_get_state() failed.[0x%X]", ret);
		return 0;
	}
	ret = bt_device_set_connection_state_changed_cb(__bt_device_connection_state_change_cb, ctx);
	if (ret != BT_ERROR_NONE)
		IAP_LOGE("bt_device_set_connection_state_changed_cb() .. [0x%x]", ret);
	ret = bt_socket_set_connection_state_changed_cb(__bt_socket_connection_state_changed_cb, ctx);
	if (ret != BT_ERROR_NONE) {
		IAP_LOGE("bt_socket_set_connection_state_changed_cb() failed.[%s]", _iap_spp_err_str(ret));
		return 0;
	}
	ret = bt_socket_set_data_received_cb(__bt_socket_data_received_cb, ctx);
	if (ret != BT_ERROR_NONE) {
		IAP_LOGE("bt_socket_set_data_received_cb() failed.[%s]", _iap_spp_err_str(ret));
		return 0;
	}
	ret = bt_socket_set_connection_requested_cb(__bt_socket_connection_requested_cb, ctx);
	if (ret != BT_ERROR_NONE) {
		IAP_LOGE("bt_socket_set_connection_requested_cb() .. [0x%x, %d]", ret, ret);
		return 0;
	}
	IAP_LOGI("bt init = %s, %d", ctx->remote_address ? ctx->remote_address : "(null)", ctx->adapter_state);
	return 1;
}

static void __bt_deinit(void)
{
	static const struct {
		const char *name;
		int (*fn)(void);
	} steps[] = {
		{"bt_socket_unset_connection_requested_cb", bt_socket_unset_connection_requested_cb},
		{"bt_socket_unset_data_received_cb", bt_socket_unset_data_received_cb},
		{"bt_socket_unset_connection_state_changed_cb", bt_socket_unset_connection_state_changed_cb},
		{"bt_device_unset_bond_created_cb", bt_device_unset_bond_created_cb},
		{"bt_device_unset_connection_state_changed_cb", bt_device_unset_connection_state_changed_cb},
		{"bt_adapter_unset_state_changed_cb", bt_adapter_unset_state_changed_cb},
		{"bt_deinitialize", bt_deinitialize},
	};
	// Callbacks are removed before bt_deinitialize, and a failed step is logged without stopping
	// the rest.
	for (const auto &s : steps) {
		int ret = s.fn();
		if (ret != BT_ERROR_NONE)
			IAP_LOGE("%s() failed.[%s]", s.name, _iap_spp_err_str(ret));
	}
}

int iap_spp_deinit(iap_spp_h ctx)
{
	if (!ctx) {
		IAP_LOGE("INVALID PARM RETURN FALSE");
		return 0;
	}
	// Timers and Bluetooth callbacks carry ctx as their data, so they go before it is freed.
	_iap_spp_stop_reconnect(ctx);
	_iap_spp_stop_guard(ctx);
	ctx->link_wanted = false;
	free(ctx->remote_address);
	ctx->remote_address = NULL;
	if (ctx->bt_initialized) {
		if (ctx->socket > 0) {
			int ret = bt_socket_disconnect_rfcomm(ctx->socket);
			if (ret != BT_ERROR_NONE)
				IAP_LOGE("bt_socket_disconnect_rfcomm() .. [0x%x]", ret);
		}
		__bt_deinit();
	}
	// Held across the free, so a sending thread has either finished reading the fields or finds
	// spp_ctx NULL.
	std::lock_guard<std::mutex> lock(spp_lock);
	if (spp_ctx == ctx)
		spp_ctx = NULL;
	free(ctx);
	return 1;
}

int iap_spp_connect(iap_spp_h ctx)
{
	if (!ctx)
		return 1;
	// Recorded before the early returns: after a refusal with Bluetooth off, the adapter callback
	// sees it and connects once the adapter is enabled.
	ctx->link_wanted = true;
	if (ctx->connecting) {
		IAP_LOGI("already socket connecting...");
		return 0;
	}
	if (ctx->socket > 0) {
		IAP_LOGI("alrady socket connected");
		return 0;
	}
	if (ctx->adapter_state != BT_ADAPTER_ENABLED) {
		IAP_LOGW("BT_DISABLED");
		return 2;
	}
	if (ctx->remote_address) {
		// Bonded devices go straight to the socket. Otherwise bonding starts and 0 is returned;
		// __bt_device_bond_created_cb continues from there.
		if (__bt_is_paired(ctx)) {
			if (__connect_spp(ctx) != 0) {
				IAP_LOGE("connect failed");
				return 5;
			}
		} else if (__bt_bond_remote_device(ctx) != 0) {
			IAP_LOGE("bond failed");
			return 4;
		}
	} else {
		__bt_connect_paired_device(ctx);
	}
	return 0;
}

int iap_spp_disconnect(iap_spp_h ctx)
{
	if (!ctx)
		return 0;
	ctx->link_wanted = false;
	_iap_spp_stop_reconnect(ctx);
	_iap_spp_stop_guard(ctx);
	if (ctx->socket > 0) {
		IAP_LOGI("disconnect socket : %d", ctx->socket);
		int ret = bt_socket_disconnect_rfcomm(ctx->socket);
		if (ret != BT_ERROR_NONE)
			IAP_LOGE("bt_socket_disconnect_rfcomm() .. [0x%x]", ret);
		// With socket 37 this stores -10, so the close callback for 37 does not match it and takes
		// the asked-down branch, which sets 0. Until then senders find no usable descriptor.
		_iap_spp_set_socket(ctx, IAP_SPP_SOCKET_ASKED_DOWN);
	}
	return 0;
}

/* A failed write closes the socket on the main loop: the platform's
 * sockets and timers belong to it. */
static void _iap_spp_drop_socket(void *data)
{
	int fd = (int)(intptr_t)data;
	std::unique_lock<std::mutex> lock(spp_lock);
	if (!spp_ctx || spp_ctx->socket != fd || fd <= 0)
		return;
	// Released before the platform call, since the close handler takes the same lock. That
	// handler, not this function, clears the fields and reconnects if the link is still wanted.
	lock.unlock();
	int ret = bt_socket_disconnect_rfcomm(fd);
	if (ret != BT_ERROR_NONE)
		IAP_LOGE("bt_socket_disconnect_rfcomm() .. [0x%x]", ret);
}

int iap_spp_send_data(const unsigned char *frame, int length)
{
	std::unique_lock<std::mutex> lock(spp_lock);
	if (!spp_ctx)
		return 0;
	if (!spp_ctx->connected)
		return 1;
	int fd = spp_ctx->socket;
	// The write runs without the lock, so a slow one does not hold up state changes on the main
	// loop. After a failure the descriptor travels by value to _iap_spp_drop_socket, which
	// compares it with the current socket before closing.
	lock.unlock();
	if (fd <= 0) {
		IAP_LOGE("invalid fd");
		return 1;
	}
	int ret = bt_socket_send_data(fd, reinterpret_cast<const char *>(frame), length);
	if (ret < 0) {
		IAP_LOGE("bt_socket_send_data() failed.[0x%X]", ret);
		ecore_main_loop_thread_safe_call_async(_iap_spp_drop_socket, (void *)(intptr_t)fd);
	}
	return 1;
}
