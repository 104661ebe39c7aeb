#include "tncs-message-manager.h"
#include "tncs-manager-efl.h"
#include "tncs-manager-pin.h"
#include "tncs-manager-playback.h"
#include "tncs-manager-login.h"
#include "tncs-manager-prefetch.h"

#include "../tn-request-manager.h"
#include "../tn-request-mgr-playback.h"
#include "../tn-server-log.h"
#include "../tn-web-request.h"
#include "../tns-state-manager.h"
#include "tn-exit-manager.h"
#include "tncs-published.h"
#include "tncs-util.h"

#include <app_common.h>
#include <app_control.h>
#include <app_info.h>
#include <app_preference.h>
#include <message_port.h>
#include <service_app.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>

#include <Ecore.h>
#include <glib.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

/* The request id of a track list asked for by URI. */
#define TNCS_MSG_MGR_TRACK_LIST_REQUEST_ID 100000u

#define TNCS_MSG_UNSUBSCRIBE_LAZY_SEC 1.0
/* The most clients kept. The package's programs register one event port
 * each (five of them at most run on a watch), and a program that runs again
 * registers the same port: 16 is room for all of them three times over. A
 * program with a bug that names a new port in every request would
 * otherwise grow the list, its saved form and every event sent to that
 * program without end. */
#define TNCS_MSG_CLIENT_MAX 16
/* The registration result when the list is full. */
#define TNCS_MSG_CLIENT_LIST_FULL -3
/* Refused registrations are logged once a second at most: a flood of them
 * would flood the log too. */
#define TNCS_MSG_REFUSED_LOG_USEC G_USEC_PER_SEC
/* The test client, whose login uses the service's test account. */
#define TNCS_MSG_TEST_CLIENT_ID "com.norvale.w-tunelox-test"

typedef struct {
	char *app_id;
	char *port;
	bool subscribed;
} tncs_msg_client_s;

/* Registered clients in registration order, guarded by msg_clients_lock:
 * events are sent from worker threads as well as from the main loop. */
static GList *msg_clients;
static GMutex msg_clients_lock;
static int msg_port_id;
static Ecore_Timer *msg_unsubscribe_timer;
/* The saved list is written once per main-loop turn, however many changes
 * the turn made (each write rewrites the whole list). The list changes on
 * the main loop only: registrations are requests. */
static Ecore_Job *msg_save_job;
/* When the last refusal was logged, and the refusals since (main loop). */
static gint64 msg_refused_logged_at;
static unsigned msg_refused_unlogged;
/* This program's package; requests come only from programs of it. */
static char *msg_own_package;
/* Senders already found to be of the package (main loop only). */
static GHashTable *msg_known_senders;

typedef struct {
	std::string app_id;
	std::string port;
} tncs_msg_target_s;

static void _tncs_msg_mgr_messageport_info_free(gpointer data)
{
	tncs_msg_client_s *client = (tncs_msg_client_s *)data;
	g_free(client->app_id);
	g_free(client->port);
	g_free(client);
}

static bool _tncs_msg_mgr_port_exists(const char *app_id, const char *port)
{
	bool exist = false;
	if (message_port_check_remote_port(app_id, port, &exist) != MESSAGE_PORT_ERROR_NONE)
		return false;
	return exist;
}

/* Writes the list as it is now. The file is written outside the lock,
 * which the senders of events on other threads wait for. Main loop. */
static void _tncs_msg_mgr_update_client_list(void)
{
	GString *text = g_string_new(NULL);
	g_mutex_lock(&msg_clients_lock);
	for (GList *l = msg_clients; l; l = l->next) {
		tncs_msg_client_s *client = (tncs_msg_client_s *)l->data;
		if (text->len)
			g_string_append_c(text, '&');
		g_string_append_printf(text, "%s:%s", client->app_id, client->port);
	}
	g_mutex_unlock(&msg_clients_lock);
	tncs_published_set_string(TQC_PREF_CLIENT_LIST, text->str, 0);
	g_string_free(text, TRUE);
}

static void _tncs_msg_mgr_save_job_cb(void *)
{
	msg_save_job = NULL;
	_tncs_msg_mgr_update_client_list();
}

/* After a change: the list is written at the end of this turn. Main loop. */
static void _tncs_msg_mgr_schedule_save(void)
{
	if (msg_save_job)
		return;
	msg_save_job = ecore_job_add(_tncs_msg_mgr_save_job_cb, NULL);
	if (!msg_save_job) {
		TNS_LOGE("ecore_job_add() failed");
		_tncs_msg_mgr_update_client_list();
	}
}

static void _tncs_msg_mgr_log_refused(const char *app_id, const char *port)
{
	gint64 now = g_get_monotonic_time();
	if (msg_refused_logged_at && now - msg_refused_logged_at < TNCS_MSG_REFUSED_LOG_USEC) {
		msg_refused_unlogged++;
		return;
	}
	if (msg_refused_unlogged)
		TNS_LOGE("client list full [%d]: registration [%s:%s] refused, and [%u] more since the last such line",
			 TNCS_MSG_CLIENT_MAX, app_id, port, msg_refused_unlogged);
	else
		TNS_LOGE("client list full [%d]: registration [%s:%s] refused", TNCS_MSG_CLIENT_MAX, app_id, port);
	msg_refused_logged_at = now;
	msg_refused_unlogged = 0;
}

static void _tncs_msg_mgr_load_client_list(void)
{
	g_mutex_lock(&msg_clients_lock);
	bool loaded = msg_clients != NULL;
	g_mutex_unlock(&msg_clients_lock);
	if (loaded) {
		TNS_LOGI("already loaded");
		return;
	}
	char *saved = NULL;
	if (preference_get_string(TQC_PREF_CLIENT_LIST, &saved) != PREFERENCE_ERROR_NONE || !saved || !*saved) {
		free(saved);
		return;
	}
	/* Port checks connect to sockets: made before the lock is taken. */
	GList *kept = NULL;
	int kept_count = 0, left_out = 0;
	bool dropped = false;
	gchar **tokens = g_strsplit(saved, "&", -1);
	for (int i = 0; tokens[i]; i++) {
		/* A list saved by a version without the bound. */
		if (kept_count == TNCS_MSG_CLIENT_MAX) {
			left_out++;
			dropped = true;
			continue;
		}
		char *sep = strchr(tokens[i], ':');
		if (!*tokens[i] || !sep || sep == tokens[i] || !sep[1]) {
			dropped = true;
			continue;
		}
		*sep = '\0';
		if (!_tncs_msg_mgr_port_exists(tokens[i], sep + 1)) {
			TNS_LOGI("client port is gone [%s:%s]", tokens[i], sep + 1);
			dropped = true;
			continue;
		}
		tncs_msg_client_s *client = g_new0(tncs_msg_client_s, 1);
		client->app_id = g_strdup(tokens[i]);
		client->port = g_strdup(sep + 1);
		kept = g_list_append(kept, client);
		kept_count++;
	}
	g_strfreev(tokens);
	free(saved);
	if (left_out)
		TNS_LOGW("saved client list cut to [%d] clients: [%d] entries left out", TNCS_MSG_CLIENT_MAX, left_out);
	g_mutex_lock(&msg_clients_lock);
	msg_clients = kept;
	g_mutex_unlock(&msg_clients_lock);
	if (dropped)
		_tncs_msg_mgr_update_client_list();
}

static int _tncs_msg_mgr_register_client_port(bool add, const char *app_id, const char *port)
{
	if (!app_id || !*app_id || !port || !*port) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	/* "&" separates the saved entries: such a name would corrupt the list. */
	if (add && strchr(port, '&')) {
		TNS_LOGE("port name refused [%s]", port);
		return -1;
	}
	g_mutex_lock(&msg_clients_lock);
	GList *found = NULL;
	int count = 0;
	for (GList *l = msg_clients; l; l = l->next, count++) {
		tncs_msg_client_s *client = (tncs_msg_client_s *)l->data;
		if (!found && strcmp(client->app_id, app_id) == 0 && strcmp(client->port, port) == 0)
			found = l;
	}
	bool full = add && !found && count >= TNCS_MSG_CLIENT_MAX;
	bool changed = false;
	if (add && !found && !full) {
		tncs_msg_client_s *client = g_new0(tncs_msg_client_s, 1);
		client->app_id = g_strdup(app_id);
		client->port = g_strdup(port);
		msg_clients = g_list_append(msg_clients, client);
		count++;
		changed = true;
	} else if (!add && found) {
		_tncs_msg_mgr_messageport_info_free(found->data);
		msg_clients = g_list_delete_link(msg_clients, found);
		count--;
		changed = true;
	}
	g_mutex_unlock(&msg_clients_lock);
	if (full) {
		_tncs_msg_mgr_log_refused(app_id, port);
		return TNCS_MSG_CLIENT_LIST_FULL;
	}
	if (changed)
		_tncs_msg_mgr_schedule_save();
	TNS_LOGI("%s [%s:%s] clients[%d]", add ? "register" : "unregister", app_id, port, count);
	return 0;
}

/* The clients to send to, taken under the lock; sends happen outside it. */
static std::vector<tncs_msg_target_s> _tncs_msg_mgr_targets(const char *app_id, bool subscribed_only)
{
	std::vector<tncs_msg_target_s> targets;
	g_mutex_lock(&msg_clients_lock);
	for (GList *l = msg_clients; l; l = l->next) {
		tncs_msg_client_s *client = (tncs_msg_client_s *)l->data;
		if (app_id && strcmp(client->app_id, app_id) != 0)
			continue;
		if (subscribed_only && !client->subscribed)
			continue;
		targets.push_back({client->app_id, client->port});
	}
	g_mutex_unlock(&msg_clients_lock);
	return targets;
}

static int _tncs_msg_mgr_broadcast_message(const char *app_id, bundle *b)
{
	if (!b)
		return -1;
	std::vector<tncs_msg_target_s> targets = _tncs_msg_mgr_targets(app_id, false);
	g_mutex_lock(&msg_clients_lock);
	bool empty = msg_clients == NULL;
	g_mutex_unlock(&msg_clients_lock);
	if (empty)
		return -1;
	int ret = 0;
	for (const tncs_msg_target_s &t : targets) {
		bool exist = false;
		ret = message_port_check_remote_port(t.app_id.c_str(), t.port.c_str(), &exist);
		if (ret != MESSAGE_PORT_ERROR_NONE || !exist)
			continue;
		ret = message_port_send_message(t.app_id.c_str(), t.port.c_str(), b);
		if (ret != MESSAGE_PORT_ERROR_NONE)
			TNS_LOGE("message_port_send_message() [%s:%s] .. [0x%x]", t.app_id.c_str(), t.port.c_str(),
				 ret);
	}
	return ret;
}

int tncs_msg_mgr_send_event(const char *app_id, int event_id, intptr_t arg)
{
	g_mutex_lock(&msg_clients_lock);
	bool empty = msg_clients == NULL;
	g_mutex_unlock(&msg_clients_lock);
	if (empty)
		return -1;

	bundle *b = NULL;
	if (event_id == TQC_EVENT_PREFETCH_STATE_CHANGED || event_id == TQC_EVENT_PIN_USER_CODE) {
		b = tncs_bundle_dup((bundle *)arg);
		bundle_del(b, TQC_KEY_MSG_ID);
		bundle_del(b, TQC_KEY_EVENT_RECORD);
	} else {
		b = bundle_create();
	}
	if (!b) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	/* The value word carries arg only for integer events; text and bundle
	 * events carry 0 and travel in their keys. */
	tqc_server_event_s record = {event_id, 0};
	switch (event_id) {
	case TQC_EVENT_ACTIVE_STATUS_CHANGED:
		bundle_add_str(b, TQC_KEY_EVENT_TYPE, "event-active-status-changed");
		bundle_add_str(b, TQC_KEY_VALUE, tqc_client_is_active() ? "true" : "false");
		record.value = (int32_t)arg;
		break;
	case TQC_EVENT_PLAYING_STATUS_CHANGED: {
		int playing = 0;
		tqc_client_get_playing_status(&playing);
		bundle_add_str(b, TQC_KEY_EVENT_TYPE, "event-playing-status-changed");
		bundle_add_str(b, TQC_KEY_VALUE, playing ? "true" : "false");
		record.value = (int32_t)arg;
		break;
	}
	case TQC_EVENT_ALERT: {
		const tncs_msg_mgr_error_s *error = (const tncs_msg_mgr_error_s *)arg;
		if (error) {
			record.value = error->code;
			if (error->text)
				bundle_add_str(b, TQC_KEY_EVENT_ERROR_STRING, error->text);
		}
		break;
	}
	case TQC_EVENT_IMAGE_RECEIVED:
	case TQC_EVENT_THUMBNAIL_FAILED:
		if (arg)
			bundle_add_str(b, TQC_KEY_EVENT_IMAGE_ID, (const char *)arg);
		break;
	case TQC_EVENT_LIST_UPDATED:
		if (arg)
			bundle_add_str(b, TQC_KEY_URI, (const char *)arg);
		break;
	case TQC_EVENT_PREFETCH_STATE_CHANGED:
	case TQC_EVENT_PIN_USER_CODE:
		break;
	default:
		record.value = (int32_t)arg;
		break;
	}
	unsigned char raw[TQC_SERVER_EVENT_SIZE];
	tqc_server_event_encode(&record, raw);
	bundle_add_str(b, TQC_KEY_MSG_ID, TQC_MSG_SERVER_EVENT);
	bundle_add_byte(b, TQC_KEY_EVENT_RECORD, raw, sizeof(raw));
	int ret = _tncs_msg_mgr_broadcast_message(app_id, b);
	bundle_free(b);
	return ret;
}

int tncs_msg_mgr_broadcast_event(int event_id, intptr_t arg)
{
	return tncs_msg_mgr_send_event(NULL, event_id, arg);
}

int tncs_msg_mgr_broadcast_message(bundle *b)
{
	return _tncs_msg_mgr_broadcast_message(NULL, b);
}

int tncs_msg_mgr_get_client_count(void)
{
	int count = 0;
	for (const tncs_msg_target_s &t : _tncs_msg_mgr_targets(NULL, true))
		if (_tncs_msg_mgr_port_exists(t.app_id.c_str(), t.port.c_str()))
			count++;
	return count;
}

static Eina_Bool _tncs_msg_mgr_unsubscribe_lazy_timer(void *)
{
	msg_unsubscribe_timer = NULL;
	if (tncs_msg_mgr_get_client_count() > 0) {
		TNS_LOGI("other client remaining..");
		return ECORE_CALLBACK_CANCEL;
	}
	int mode = 0;
	preference_get_int(TQC_PREF_MODE, &mode);
	tn_svc_state_e iap = tns_state_mgr_get_iap_svc_state();
	if ((mode & TN_CLIENT_MODE_STANDALONE) || iap == TN_SVC_STATE_AVAILABLE)
		tn_request_mgr_change_to_simple_subscription();
	else
		TNS_LOGI("iap state [%s]", tns_state_mgr_get_svc_state_string(iap));
	tn_exit_mgr_set_status(TN_EXIT_ITEM_RESUMED, 0);
	return ECORE_CALLBACK_CANCEL;
}

static void _tncs_msg_mgr_set_subscription_state(const char *app_id, const char *value)
{
	bool subscribed = value && strcmp(value, "true") == 0;
	if (!app_id) {
		TNS_LOGE("no sender");
	} else {
		g_mutex_lock(&msg_clients_lock);
		for (GList *l = msg_clients; l; l = l->next) {
			tncs_msg_client_s *client = (tncs_msg_client_s *)l->data;
			if (strcmp(client->app_id, app_id) == 0) {
				client->subscribed = subscribed;
				break;
			}
		}
		g_mutex_unlock(&msg_clients_lock);
	}
	TNS_LOGI("subscription [%s] [%s]", app_id ? app_id : "(none)", subscribed ? "true" : "false");
	if (msg_unsubscribe_timer) {
		ecore_timer_del(msg_unsubscribe_timer);
		msg_unsubscribe_timer = NULL;
	}
	if (subscribed) {
		/* A program come to the front reads the published state: what
		 * the store refused before may fit now. */
		tncs_published_retry();
		tn_exit_mgr_set_status(TN_EXIT_ITEM_RESUMED, 1);
		tn_request_mgr_init_subscribe(0);
		return;
	}
	msg_unsubscribe_timer =
		ecore_timer_add(TNCS_MSG_UNSUBSCRIBE_LAZY_SEC, _tncs_msg_mgr_unsubscribe_lazy_timer, NULL);
}

static void _tncs_msg_mgr_playback_control(bundle *b)
{
	char *action = NULL;
	int kind = -1;
	tqc_request_playback_s record = {};
	if (bundle_get_str(b, TQC_KEY_ACTION, &action) == BUNDLE_ERROR_NONE && action && *action) {
		if (strcmp(action, "playback-control-play") == 0)
			kind = TQC_REQUEST_PLAYBACK_PLAY;
		else if (strcmp(action, "playback-control-pause") == 0)
			kind = TQC_REQUEST_PLAYBACK_PAUSE;
		else if (strcmp(action, "playback-control-skip-to-next") == 0)
			kind = TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT;
		else if (strcmp(action, "playback-control-skip-to-prev") == 0)
			kind = TQC_REQUEST_PLAYBACK_SKIP_TO_PREV;
		else {
			TNS_LOGE("Not defined action [%s]", action);
			return;
		}
		record.kind = kind;
	} else {
		void *raw = NULL;
		size_t size = 0;
		int ret = bundle_get_byte(b, TQC_KEY_PLAYBACK_RECORD, &raw, &size);
		if (ret != BUNDLE_ERROR_NONE) {
			TNS_LOGE("bundle_get_byte() .. [0x%x]", ret);
			return;
		}
		if (tqc_request_playback_decode(raw, size, &record) != 0) {
			TNS_LOGE("bad playback record size [%zu]", size);
			return;
		}
		kind = record.kind;
	}
	TNS_LOGI("playback control [%d]", kind);
	/* Kind 2, never sent by the client library, toggles here. */
	if (kind == 2)
		tncs_mgr_toggle_play_pause();
	else if (!tn_req_mgr_playback_to_engine(&record))
		TNS_LOGW("Not defined yet [%d]", kind);
}

static bool _tncs_msg_mgr_get_int(bundle *b, const char *key, int32_t *value)
{
	void *raw = NULL;
	size_t size = 0;
	if (bundle_get_byte(b, key, &raw, &size) != BUNDLE_ERROR_NONE ||
	    tqc_wire_decode_int(raw, size, value) != 0) {
		TNS_LOGE("missing or bad 4-byte value [%s]", key);
		return false;
	}
	return true;
}

static void _tncs_msg_mgr_exit(void)
{
	TNS_LOGI("exit requested");
	service_app_exit();
}

/* Decision of the sender check: requests come only from programs of this
 * package; the external playback control from anyone. The sender id is
 * the one the platform verified. */
static bool _tncs_msg_mgr_sender_allowed(const char *app_id)
{
	if (!app_id || !*app_id || !msg_own_package)
		return false;
	if (msg_known_senders && g_hash_table_contains(msg_known_senders, app_id))
		return true;
	app_info_h info = NULL;
	char *package = NULL;
	bool allowed = false;
	if (app_info_create(app_id, &info) == APP_MANAGER_ERROR_NONE) {
		if (app_info_get_package(info, &package) == APP_MANAGER_ERROR_NONE)
			allowed = strcmp(package, msg_own_package) == 0;
		free(package);
		app_info_destroy(info);
	}
	if (allowed && msg_known_senders)
		g_hash_table_add(msg_known_senders, g_strdup(app_id));
	return allowed;
}

static void _tncs_msg_mgr_request_message_port_cb(int, const char *remote_app_id, const char *, bool,
						  bundle *message, void *)
{
	if (!message) {
		TNS_LOGE("INVALID PARAM RETURN");
		return;
	}
	char *msg_id = NULL;
	char *value = NULL;
	if (bundle_get_str(message, TQC_KEY_MSG_ID, &msg_id) != BUNDLE_ERROR_NONE || !msg_id) {
		TNS_LOGE("no msgId from [%s]: dropped", remote_app_id ? remote_app_id : "(none)");
		return;
	}
	bundle_get_str(message, TQC_KEY_VALUE, &value);

	if (strcmp(msg_id, TQC_MSG_PLAYBACK_CONTROL) == 0) {
		_tncs_msg_mgr_playback_control(message);
		return;
	}
	if (strcmp(msg_id, TQC_MSG_LOGIN) == 0 && remote_app_id &&
	    strcmp(remote_app_id, TNCS_MSG_TEST_CLIENT_ID) == 0) {
		/* The test client's id and password are ignored: it logs in with
		 * the provisioned test account, or not at all. */
		tncs_mgr_login_test_account(NULL, NULL);
		return;
	}
	if (!_tncs_msg_mgr_sender_allowed(remote_app_id)) {
		TNS_LOGE("request [%s] from [%s] refused: not of this package", msg_id,
			 remote_app_id ? remote_app_id : "(none)");
		return;
	}

	if (strcmp(msg_id, TQC_MSG_REGISTER) == 0) {
		int ret = _tncs_msg_mgr_register_client_port(true, remote_app_id, value);
		/* Refused over the bound: nothing is sent, or every refusal
		 * would cost a burst to each of the program's ports. */
		if (ret == TNCS_MSG_CLIENT_LIST_FULL)
			return;
		if (ret == 0) {
			tncs_msg_mgr_send_event(remote_app_id, TQC_EVENT_ACTIVE_STATUS_CHANGED, 0);
			tncs_msg_mgr_send_event(remote_app_id, TQC_EVENT_PLAYING_STATUS_CHANGED, 0);
		}
		tncs_msg_mgr_send_event(remote_app_id, TQC_EVENT_SERVICE_STATE_CHANGED, 0);
		int mode = 0;
		preference_get_int(TQC_PREF_MODE, &mode);
		if (mode & TN_CLIENT_MODE_STANDALONE)
			tncs_msg_mgr_send_event(remote_app_id, TQC_EVENT_OFFLINE_STATUS_CHANGED, 0);
	} else if (strcmp(msg_id, TQC_MSG_UNREGISTER) == 0) {
		_tncs_msg_mgr_register_client_port(false, remote_app_id, value);
	} else if (strcmp(msg_id, TQC_MSG_LIST) == 0) {
		tn_request_mgr_list_req(message);
	} else if (strcmp(msg_id, TQC_MSG_PLAYBACK) == 0) {
		tn_request_mgr_playback_req(message);
	} else if (strcmp(msg_id, TQC_MSG_EVENT_SUBSCRIPTION) == 0) {
		_tncs_msg_mgr_set_subscription_state(remote_app_id, value);
	} else if (strcmp(msg_id, TQC_MSG_EXIT) == 0) {
		_tncs_msg_mgr_exit();
	} else if (strcmp(msg_id, TQC_MSG_PREFETCH) == 0) {
		int32_t index = 0, flag = 0, is_group = 0;
		if (!_tncs_msg_mgr_get_int(message, TQC_KEY_INDEX, &index) ||
		    !_tncs_msg_mgr_get_int(message, TQC_KEY_PREFETCH_FLAG, &flag) ||
		    !_tncs_msg_mgr_get_int(message, TQC_KEY_PREFETCH_IS_GROUP, &is_group))
			return;
		char *uri = NULL;
		bundle_get_str(message, TQC_KEY_URI, &uri);
		if (!uri || !*uri) {
			TNS_LOGE("prefetch request without uri");
			return;
		}
		if (flag == 0)
			tncs_mgr_prefetch_off(uri);
		else if (tncs_mgr_prefetch(uri, index, is_group != 0) == 0)
			tn_request_mgr_follow_item_and_update_library(uri);
	} else if (strcmp(msg_id, TQC_MSG_PREFETCH_SYNC_NOW) == 0) {
		char *uri = NULL;
		bundle_get_str(message, TQC_KEY_URI, &uri);
		if (uri && *uri)
			tncs_mgr_prefetch_sync_now(uri);
		else
			TNS_LOGE("sync request without uri");
	} else if (strcmp(msg_id, TQC_MSG_LOCAL_PLAY) == 0) {
		int32_t index = 0;
		if (!_tncs_msg_mgr_get_int(message, TQC_KEY_INDEX, &index))
			return;
		char *uri = NULL, *type = NULL, *parent = NULL, *expected = NULL;
		bundle_get_str(message, TQC_KEY_URI, &uri);
		bundle_get_str(message, TQC_KEY_TYPE, &type);
		bundle_get_str(message, TQC_KEY_PARENT_URI, &parent);
		bundle_get_str(message, TQC_KEY_EXPECTED_TRACK_URI, &expected);
		if (tn_request_mgr_check_playable_by_mode(1))
			tncs_mgr_local_play(uri, index, 0, type ? type : "unknown", parent, expected);
	} else if (strcmp(msg_id, TQC_MSG_LOGIN) == 0) {
		char *id = NULL, *password = NULL;
		bundle_get_str(message, TQC_KEY_ID, &id);
		bundle_get_str(message, TQC_KEY_PASSWORD, &password);
		tn_request_mgr_login(id, password);
	} else if (strcmp(msg_id, TQC_MSG_LOGOUT) == 0) {
		tn_request_mgr_logout();
	} else if (strcmp(msg_id, TQC_MSG_PIN_LOGIN) == 0) {
		tncs_mgr_login_by_pin();
	} else if (strcmp(msg_id, TQC_MSG_PIN_LOGIN_CANCEL) == 0) {
		tncs_mgr_pin_cancel();
	} else if (strcmp(msg_id, TQC_MSG_EFL_START) == 0) {
		tncs_mgr_login_start_effortless(!value || strcmp(value, "true") == 0);
	} else if (strcmp(msg_id, TQC_MSG_EFL_LOGIN) == 0) {
		tncs_mgr_effortless_login();
	} else if (strcmp(msg_id, TQC_MSG_EFL_LOGIN_CANCEL) == 0) {
		tncs_mgr_effortless_cancel();
	} else if (strcmp(msg_id, TQC_MSG_TRACK_LIST_BY_URI) == 0) {
		char *uri = NULL;
		bundle_get_str(message, TQC_KEY_URI, &uri);
		tn_web_request_get_tracks_by_uri(TNCS_MSG_MGR_TRACK_LIST_REQUEST_ID, uri, 0, 0);
	} else if (strcmp(msg_id, TQC_MSG_CHANGE_MODE) == 0) {
		if (!value)
			return;
		int mode = atoi(value);
		TNS_LOGI("mode : %d", mode);
		tn_request_mgr_change_mode(mode);
	} else if (strcmp(msg_id, TQC_MSG_CHANGE_MODE_CANCEL) == 0) {
		tn_request_mgr_change_mode_cancel();
	} else if (strcmp(msg_id, TQC_MSG_DELETE_OFFLINE_MUSIC) == 0) {
		tncs_mgr_delete_offline_music();
	} else if (strcmp(msg_id, TQC_MSG_DELETE_CACHE_MUSIC) == 0) {
		tncs_mgr_delete_cache_music();
	} else {
		TNS_LOGW("Not defined yet [%s]", msg_id);
	}
}

static char *_tncs_msg_mgr_own_package(void)
{
	char *app_id = NULL;
	char *package = NULL;
	app_info_h info = NULL;
	if (app_get_id(&app_id) == APP_ERROR_NONE && app_info_create(app_id, &info) == APP_MANAGER_ERROR_NONE) {
		app_info_get_package(info, &package);
		app_info_destroy(info);
	}
	free(app_id);
	return package;
}

int tncs_msg_mgr_init(void)
{
	msg_own_package = _tncs_msg_mgr_own_package();
	if (!msg_own_package)
		TNS_LOGE("own package unknown: every request will be refused");
	msg_known_senders = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
	_tncs_msg_mgr_load_client_list();
	msg_port_id = message_port_register_local_port(TQC_SERVICE_PORT, _tncs_msg_mgr_request_message_port_cb, NULL);
	g_mutex_lock(&msg_clients_lock);
	int count = (int)g_list_length(msg_clients);
	g_mutex_unlock(&msg_clients_lock);
	TNS_LOGI("request port [%d] clients [%d]", msg_port_id, count);
	return msg_port_id > 0 ? 0 : -1;
}

void tncs_msg_mgr_deinit(void)
{
	if (msg_unsubscribe_timer) {
		ecore_timer_del(msg_unsubscribe_timer);
		msg_unsubscribe_timer = NULL;
	}
	if (msg_port_id > 0)
		message_port_unregister_local_port(msg_port_id);
	msg_port_id = 0;
	g_mutex_lock(&msg_clients_lock);
	bool clients = msg_clients != NULL;
	g_mutex_unlock(&msg_clients_lock);
	if (clients && tqc_client_is_main_app_running())
		tncs_util_launch_main_app("launch_view", "Exit");
	/* The next start reloads the list as it is now. */
	if (msg_save_job) {
		ecore_job_del(msg_save_job);
		msg_save_job = NULL;
		_tncs_msg_mgr_update_client_list();
	}
	if (msg_refused_unlogged)
		TNS_LOGE("client list full [%d]: [%u] more registrations refused since the last such line",
			 TNCS_MSG_CLIENT_MAX, msg_refused_unlogged);
	msg_refused_logged_at = 0;
	msg_refused_unlogged = 0;
	g_mutex_lock(&msg_clients_lock);
	g_list_free_full(msg_clients, _tncs_msg_mgr_messageport_info_free);
	msg_clients = NULL;
	g_mutex_unlock(&msg_clients_lock);
	if (msg_known_senders)
		g_hash_table_destroy(msg_known_senders);
	msg_known_senders = NULL;
	free(msg_own_package);
	msg_own_package = NULL;
}
