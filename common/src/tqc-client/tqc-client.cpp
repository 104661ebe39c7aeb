/* The connection to the service: start and stop, the one send path, the
 * queue of requests held back while the service's port is missing with its
 * one-second retry timer, the launch of the service, the event
 * subscription kept until the service knows this program, and the watch on
 * the service's port for a service that ends without its stop. Main loop
 * only. */
#define LOG_TAG "TUNELOX_CLIENT"

#include "tqc-client.h"

#include <stdlib.h>
#include <string.h>

#include <Ecore.h>
#include <glib.h>

#include <app_control.h>
#include <app_manager.h>
#include <app_preference.h>
#include <bundle.h>
#include <message_port.h>

#include "tqc-client-state.h"
#include "tqc-client/tqc-client-internal.h"
#include "tunelox-common/tqc-log.h"
#include "tunelox-feature.h"

#define TQC_CLIENT_RETRY_PERIOD 1.0
/* Ticks that relaunch the service; the next one gives up. */
#define TQC_CLIENT_RETRY_TICKS 10

static struct {
	tqc_client_mode_change_cb cb;
	void *user_data;
} tqc_client_mode_slot;

/* Request bundles held back while the service's port was missing, oldest
 * first; each already carries its msgId. Owned here until sent. */
static GQueue tqc_client_pending = G_QUEUE_INIT;
static Ecore_Timer *tqc_client_retry_timer;
static int32_t tqc_client_retry_count;
static int tqc_client_local_port_id;
static bool tqc_client_registered;
static bool tqc_client_pending_subscription;
/* The watch on the service's port, from start to stop; 0 when none. */
static int tqc_client_service_watch_id;

static bool _tqc_client_is_app_running(const char *app_id)
{
	bool running = false;
	int ret = app_manager_is_running(app_id, &running);
	if (ret != APP_MANAGER_ERROR_NONE) {
		TQC_LOGE("app_manager_is_running(%s) .. [0x%x]", app_id, (unsigned)ret);
		return false;
	}
	return running;
}

static void _tqc_client_launch_server(void)
{
	app_control_h ac = NULL;
	int ret = app_control_create(&ac);
	if (ret != APP_CONTROL_ERROR_NONE) {
		TQC_LOGE("app_control_create() .. [0x%x]", (unsigned)ret);
		return;
	}
	app_control_set_app_id(ac, TQC_SERVICE_APP_ID);
	ret = app_control_send_launch_request(ac, NULL, NULL);
	if (ret != APP_CONTROL_ERROR_NONE)
		TQC_LOGE("app_control_send_launch_request() .. [0x%x]", (unsigned)ret);
	else
		TQC_LOGI("launch %s", TQC_SERVICE_APP_ID);
	app_control_destroy(ac);
}

void _tn_client_check_server_app(void)
{
	if (!_tqc_client_is_app_running(TQC_SERVICE_APP_ID))
		_tqc_client_launch_server();
}

static bool _tqc_client_server_port_exists(void)
{
	bool exist = false;
	int ret = message_port_check_remote_port(TQC_SERVICE_APP_ID, TQC_SERVICE_PORT, &exist);
	if (ret != MESSAGE_PORT_ERROR_NONE) {
		TQC_LOGE("message_port_check_remote_port() .. [0x%x]", (unsigned)ret);
		return false;
	}
	return exist;
}

static int _tqc_client_send_bundle_and_free(bundle *b)
{
	int ret = message_port_send_message(TQC_SERVICE_APP_ID, TQC_SERVICE_PORT, b);
	if (ret != MESSAGE_PORT_ERROR_NONE)
		TQC_LOGE("message_port_send_message() .. [0x%x]", (unsigned)ret);
	bundle_free(b);
	return ret;
}

static void _tqc_client_retry_timer_del(void)
{
	if (tqc_client_retry_timer) {
		ecore_timer_del(tqc_client_retry_timer);
		tqc_client_retry_timer = NULL;
	}
}

/* Sends every queued bundle in order. The queue is taken whole first, so a
 * request made from here (the subscription after the register request)
 * goes straight out behind the bundle that caused it. */
static void _tqc_client_flush_queue(void)
{
	GQueue batch = tqc_client_pending;
	g_queue_init(&tqc_client_pending);

	while (bundle *b = (bundle *)g_queue_pop_head(&batch)) {
		char *id = NULL;
		bundle_get_str(b, TQC_KEY_MSG_ID, &id);
		bool is_register = id && strcmp(id, TQC_MSG_REGISTER) == 0;
		int ret = _tqc_client_send_bundle_and_free(b);
		if (ret != MESSAGE_PORT_ERROR_NONE || !is_register)
			continue;
		TQC_LOGI("register done!!! = %d", tqc_client_pending_subscription);
		tqc_client_registered = true;
		if (tqc_client_pending_subscription)
			tn_svc_client_set_event_subscription(true);
	}
}

static Eina_Bool _tqc_client_register_msg_port_timer(void *)
{
	if (!_tqc_client_server_port_exists()) {
		TQC_LOGW("server port is not exist");
		tqc_client_retry_count++;
		if (tqc_client_retry_count <= TQC_CLIENT_RETRY_TICKS) {
			_tn_client_check_server_app();
			return ECORE_CALLBACK_RENEW;
		}
		TQC_LOGE("sever have unknown error");
		tqc_client_retry_timer = NULL;
		return ECORE_CALLBACK_CANCEL;
	}
	tqc_client_retry_timer = NULL;
	_tqc_client_flush_queue();
	return ECORE_CALLBACK_CANCEL;
}

int _tqc_client_send_message_to_server(const char *msg_id, bundle *b)
{
	TQC_RETV_IF(!b, -1);

	if (msg_id) {
		bundle_del(b, TQC_KEY_MSG_ID);
		bundle_add_str(b, TQC_KEY_MSG_ID, msg_id);
	}

	bool is_unregister = msg_id && strcmp(msg_id, TQC_MSG_UNREGISTER) == 0;
	if (_tqc_client_server_port_exists()) {
		/* Older requests still waiting go first, so the service sees
		 * them in the order they were made. */
		if (!g_queue_is_empty(&tqc_client_pending)) {
			_tqc_client_retry_timer_del();
			_tqc_client_flush_queue();
		}
		return _tqc_client_send_bundle_and_free(b);
	}
	if (is_unregister)
		return _tqc_client_send_bundle_and_free(b);

	TQC_LOGW("server port is not exist");
	_tn_client_check_server_app();
	g_queue_push_tail(&tqc_client_pending, b);
	if (!tqc_client_retry_timer) {
		tqc_client_retry_count = 0;
		tqc_client_retry_timer =
			ecore_timer_add(TQC_CLIENT_RETRY_PERIOD, _tqc_client_register_msg_port_timer, NULL);
		if (!tqc_client_retry_timer)
			TQC_LOGE("ecore_timer_add() failed");
	}
	return 5;
}

bool tqc_client_is_service_running(void)
{
	return _tqc_client_is_app_running(TQC_SERVICE_APP_ID);
}

bool tqc_client_is_main_app_running(void)
{
	return _tqc_client_is_app_running(TQC_MAIN_APP_ID);
}

int tqc_client_set_mode_change_callback(tqc_client_mode_change_cb callback, void *user_data)
{
	tqc_client_mode_slot.cb = callback;
	tqc_client_mode_slot.user_data = user_data;
	return 0;
}

int tn_svc_client_set_event_subscription(bool resumed)
{
	TQC_LOGI("event subscription [%s]", resumed ? "true" : "false");
	tqc_client_pending_subscription = false;

	if (!tqc_client_registered) {
		tqc_client_pending_subscription = resumed;
		TQC_LOGI("append queue and wait");
		return 0;
	}

	bundle *b = bundle_create();
	if (!b) {
		TQC_LOGE("bundle_create() failed");
		return 0;
	}
	bundle_add_str(b, TQC_KEY_VALUE, resumed ? "true" : "false");
	_tqc_client_send_message_to_server(TQC_MSG_EVENT_SUBSCRIPTION, b);
	return 0;
}

int __tqc_client_request_exit(void)
{
	bundle *b = bundle_create();
	TQC_RETV_IF(!b, -1);
	return _tqc_client_send_message_to_server(TQC_MSG_EXIT, b);
}

int tn_clinet_request_exit(void)
{
	if (!tqc_client_is_service_running())
		return 0;
	return __tqc_client_request_exit();
}

static void _tqc_client_mode_preference_changed_cb(const char *key, void *)
{
	if (!key || strcmp(key, TQC_PREF_MODE) != 0 || !tqc_client_mode_slot.cb)
		return;
	int mode = 0;
	if (_tqc_client_pref_get_int(TQC_PREF_MODE, &mode) != PREFERENCE_ERROR_NONE)
		return;
	TQC_LOGI("mode changed [%d]", mode);
	tqc_client_mode_slot.cb(mode, tqc_client_mode_slot.user_data);
}

static void _tqc_client_set_preference_change_cb(void)
{
	int ret = preference_set_changed_cb(TQC_PREF_MODE, _tqc_client_mode_preference_changed_cb, NULL);
	if (ret != PREFERENCE_ERROR_NONE)
		TQC_LOGE("preference_set_changed_cb(mode) .. [0x%x]", (unsigned)ret);
}

static void _tqc_client_create_default_mode(void)
{
	bool existing = false;
	int ret = preference_is_existing(TQC_PREF_MODE, &existing);
	if (ret != PREFERENCE_ERROR_NONE) {
		TQC_LOGE("preference_is_existing(mode) .. [0x%x]", (unsigned)ret);
		return;
	}
	if (existing)
		return;
	int mode = tn_feature_showcase_enabled() ? TN_CLIENT_MODE_STANDALONE : TN_CLIENT_MODE_COMPANION;
	ret = preference_set_int(TQC_PREF_MODE, mode);
	if (ret != PREFERENCE_ERROR_NONE)
		TQC_LOGE("preference_set_int(mode) .. [0x%x]", (unsigned)ret);
	else
		TQC_LOGI("set default mode [%d]", mode);
}

/* The service's port went away. Its own stop publishes that nothing
 * plays any more; a service that ended without it (a crash, a kill) left
 * the published state as it was, so the client publishes the stop's state
 * in its place and hands its program the events of that stop. Each
 * program's client does the same, to the same values. The next request
 * finds the port missing and starts the service again. */
static void _tqc_client_service_port_gone_cb(const char *, const char *, bool, void *)
{
	TQC_LOGW("server port is gone");
	/* A new instance serves already: it publishes its own state. */
	if (_tqc_client_server_port_exists())
		return;
	_tqc_client_publish_service_end();
	_tqc_client_deliver_event(TQC_EVENT_PLAYING_STATUS_CHANGED);
	_tqc_client_deliver_event(TQC_EVENT_PLAYING_POSITION_CHANGED);
	_tqc_client_deliver_event(TQC_EVENT_SERVICE_STATE_CHANGED);
}

int tqc_client_init(void)
{
	_tqc_client_create_default_mode();
	_tqc_client_set_preference_change_cb();
	_tn_client_check_server_app();

	int id = message_port_register_local_port(TQC_CLIENT_PORT, _tqc_client_server_event_message_port_cb, NULL);
	TQC_LOGI("port = %d", id);
	if (id > 0)
		tqc_client_local_port_id = id;
	if (!tqc_client_service_watch_id) {
		int ret = message_port_add_unregistered_cb(TQC_SERVICE_APP_ID, TQC_SERVICE_PORT, false,
							   _tqc_client_service_port_gone_cb, NULL,
							   &tqc_client_service_watch_id);
		if (ret != MESSAGE_PORT_ERROR_NONE)
			TQC_LOGE("message_port_add_unregistered_cb() .. [0x%x]", (unsigned)ret);
	}

	bundle *b = bundle_create();
	if (!b) {
		TQC_LOGE("bundle_create() failed");
		return 0;
	}
	bundle_add_str(b, TQC_KEY_VALUE, TQC_CLIENT_PORT);
	tqc_client_registered = false;
	if (_tqc_client_send_message_to_server(TQC_MSG_REGISTER, b) == 0) {
		tqc_client_registered = true;
		TQC_LOGI("register done!!!");
		/* A subscription asked for before start follows the register
		 * request, as it does when the register request was queued. */
		if (tqc_client_pending_subscription)
			tn_svc_client_set_event_subscription(true);
	}
	return 0;
}

int tqc_client_deinit(void)
{
	int ret = preference_unset_changed_cb(TQC_PREF_MODE);
	if (ret != PREFERENCE_ERROR_NONE)
		TQC_LOGW("preference_unset_changed_cb(mode) .. [0x%x]", (unsigned)ret);

	bundle *b = bundle_create();
	if (b) {
		bundle_add_str(b, TQC_KEY_VALUE, TQC_CLIENT_PORT);
		_tqc_client_send_message_to_server(TQC_MSG_UNREGISTER, b);
	}

	_tqc_client_retry_timer_del();

	if (tqc_client_service_watch_id != 0) {
		message_port_remove_registration_event_cb(tqc_client_service_watch_id);
		tqc_client_service_watch_id = 0;
	}
	if (tqc_client_local_port_id != 0) {
		message_port_unregister_local_port(tqc_client_local_port_id);
		tqc_client_local_port_id = 0;
	}
	return 0;
}
