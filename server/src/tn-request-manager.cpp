#include "tn-request-manager.h"

#include "service/tncs-util.h"
#include "tn-request-manager-internal.h"
#include "tn-server-log.h"
#include "tns-state-manager.h"

#include <app_preference.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>

#include <Ecore.h>
#include <glib.h>

#include <string.h>

#define TN_REQ_MAX_SAME_SKIPS 3
#define TN_REQ_PURGE_EVERY 20
#define TN_REQ_PURGE_DISTANCE 20

/* Pending and waiting lists, the sequence and the stop flag, all under
 * req_lock; the lock is never held while another module is called. */
static GMutex req_lock;
static GCond req_cond;
static GQueue req_pending = G_QUEUE_INIT;
static GQueue req_waiting = G_QUEUE_INIT;
static uint32_t req_sequence;
static bool req_stop;
static GThread *req_thread;
/* Worker thread only. */
static int req_pop_count;

static bool _tn_request_mgr_is_standalone(void)
{
	int mode = 0;
	if (preference_get_int(TQC_PREF_MODE, &mode) != PREFERENCE_ERROR_NONE)
		mode = 0;
	return (mode & TN_CLIENT_MODE_STANDALONE) != 0;
}

uint32_t _tn_request_mgr_new_id(uint32_t id_class)
{
	g_mutex_lock(&req_lock);
	req_sequence = (req_sequence + 1) & TN_REQ_ID_SEQ_MASK;
	uint32_t id = req_sequence | id_class;
	g_mutex_unlock(&req_lock);
	return id;
}

void _tn_request_mgr_handle_free(tn_request_s *record)
{
	if (!record)
		return;
	if (record->data)
		bundle_free(record->data);
	g_free(record->endpoint);
	g_free(record);
}

static void _tn_request_mgr_handle_free_cb(gpointer data)
{
	_tn_request_mgr_handle_free((tn_request_s *)data);
}

void _tn_request_mgr_append_waiting_list(tn_request_s *record)
{
	g_mutex_lock(&req_lock);
	g_queue_push_tail(&req_waiting, record);
	g_mutex_unlock(&req_lock);
}

tn_request_s *_tn_request_mgr_take_waiting(uint32_t id)
{
	tn_request_s *found = NULL;
	g_mutex_lock(&req_lock);
	for (GList *l = req_waiting.head; l; l = l->next) {
		if (((tn_request_s *)l->data)->id == id) {
			found = (tn_request_s *)l->data;
			g_queue_delete_link(&req_waiting, l);
			break;
		}
	}
	g_mutex_unlock(&req_lock);
	return found;
}

/* Called with req_lock held; the records are freed after it is released. */
static void _tn_request_mgr_steal_kind(GQueue *queue, int kind, GList **out)
{
	GList *l = queue->head;
	while (l) {
		GList *next = l->next;
		if (((tn_request_s *)l->data)->kind == kind) {
			*out = g_list_prepend(*out, l->data);
			g_queue_delete_link(queue, l);
		}
		l = next;
	}
}

void _tn_request_mgr_remove_requests(int kind)
{
	GList *removed = NULL;
	g_mutex_lock(&req_lock);
	_tn_request_mgr_steal_kind(&req_pending, kind, &removed);
	_tn_request_mgr_steal_kind(&req_waiting, kind, &removed);
	g_mutex_unlock(&req_lock);
	g_list_free_full(removed, _tn_request_mgr_handle_free_cb);
}

static tn_request_s *_tn_request_mgr_new_record(int kind, uint32_t id_class, bundle *b)
{
	tn_request_s *record = g_new0(tn_request_s, 1);
	record->kind = kind;
	if (b) {
		record->data = tncs_bundle_dup(b);
		if (!record->data) {
			g_free(record);
			TNU_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
			return NULL;
		}
	}
	record->id = _tn_request_mgr_new_id(id_class);
	return record;
}

static void _tn_request_mgr_append_pending(tn_request_s *record)
{
	g_mutex_lock(&req_lock);
	g_queue_push_tail(&req_pending, record);
	g_cond_signal(&req_cond);
	g_mutex_unlock(&req_lock);
}

/* The playback kind of a record, or -1. */
static int _tn_request_mgr_playback_kind(bundle *b)
{
	void *raw = NULL;
	size_t size = 0;
	tqc_request_playback_s playback;
	if (!b || bundle_get_byte(b, TQC_KEY_PLAYBACK_RECORD, &raw, &size) != BUNDLE_ERROR_NONE ||
	    tqc_request_playback_decode(raw, size, &playback) != 0)
		return -1;
	return playback.kind;
}

static bool _tn_request_mgr_same_uri(bundle *b, const char *uri)
{
	char *other = NULL;
	return uri && bundle_get_str(b, TQC_KEY_PLAY_URI, &other) == BUNDLE_ERROR_NONE && other &&
	       strcmp(other, uri) == 0;
}

/* Called with req_lock held: playback records of that kind (with that URI
 * when uri is not NULL) in a list. */
static int _tn_request_mgr_count_kind(GQueue *queue, int kind, const char *uri)
{
	int count = 0;
	for (GList *l = queue->head; l; l = l->next) {
		tn_request_s *r = (tn_request_s *)l->data;
		if (r->kind != TN_REQ_PLAYBACK || _tn_request_mgr_playback_kind(r->data) != kind)
			continue;
		if (uri && !_tn_request_mgr_same_uri(r->data, uri))
			continue;
		count++;
	}
	return count;
}

static bool _tn_request_mgr_check_command_num(bundle *b)
{
	int kind = _tn_request_mgr_playback_kind(b);
	if (kind < 0) {
		TNU_LOGE("bundle_get_byte() .. [0x%x]", kind);
		return false;
	}
	char *uri = NULL;
	bundle_get_str(b, TQC_KEY_PLAY_URI, &uri);

	if (kind == TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT || kind == TQC_REQUEST_PLAYBACK_SKIP_TO_PREV) {
		g_mutex_lock(&req_lock);
		int count = _tn_request_mgr_count_kind(&req_pending, kind, NULL) +
			    _tn_request_mgr_count_kind(&req_waiting, kind, NULL);
		g_mutex_unlock(&req_lock);
		TNU_LOGI("command_num %d", count);
		return count < TN_REQ_MAX_SAME_SKIPS;
	}
	if (kind == TQC_REQUEST_PLAYBACK_REQUEST_IMAGE) {
		GList *removed = NULL;
		g_mutex_lock(&req_lock);
		if (uri && (_tn_request_mgr_count_kind(&req_pending, kind, uri) ||
			    _tn_request_mgr_count_kind(&req_waiting, kind, uri))) {
			g_mutex_unlock(&req_lock);
			TNU_LOGI("a request image is in process");
			return false;
		}
		/* Only the newest image request waits in the queue. */
		GList *l = req_pending.head;
		while (l) {
			GList *next = l->next;
			tn_request_s *r = (tn_request_s *)l->data;
			if (r->kind == TN_REQ_PLAYBACK && _tn_request_mgr_playback_kind(r->data) == kind) {
				removed = g_list_prepend(removed, r);
				g_queue_delete_link(&req_pending, l);
			}
			l = next;
		}
		g_mutex_unlock(&req_lock);
		for (GList *r = removed; r; r = r->next)
			TNU_LOGI("remove previous image request [%p]", r->data);
		g_list_free_full(removed, _tn_request_mgr_handle_free_cb);
		return true;
	}
	if (kind == TQC_REQUEST_PLAYBACK_REQUEST_THUMBNAIL) {
		if (!uri)
			return true;
		g_mutex_lock(&req_lock);
		bool busy = _tn_request_mgr_count_kind(&req_pending, kind, uri) ||
			    _tn_request_mgr_count_kind(&req_waiting, kind, uri);
		g_mutex_unlock(&req_lock);
		return !busy;
	}
	TNU_LOGI("command_num %d", 0);
	return true;
}

int tn_request_mgr_list_req(bundle *b)
{
	if (!b) {
		TNU_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	tn_request_s *record = _tn_request_mgr_new_record(TN_REQ_LIST, TN_REQ_ID_LIST, b);
	if (!record)
		return -1;
	TNU_LOGI("list request queued [0x%x]", record->id);
	_tn_request_mgr_append_pending(record);
	return 0;
}

int tn_request_mgr_playback_req(bundle *b)
{
	if (!b) {
		TNU_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	if (!_tn_request_mgr_check_command_num(b)) {
		TNU_LOGE("check request failed");
		return -1;
	}
	tn_request_s *record = _tn_request_mgr_new_record(TN_REQ_PLAYBACK, TN_REQ_ID_PLAYBACK, b);
	if (!record)
		return -1;
	TNU_LOGI("playback request queued [0x%x] kind[%d]", record->id, _tn_request_mgr_playback_kind(b));
	_tn_request_mgr_append_pending(record);
	return 0;
}

int tn_request_mgr_event_subscription_req(int topic)
{
	tn_request_s *record = _tn_request_mgr_new_record(TN_REQ_SUBSCRIPTION, TN_REQ_ID_SUBSCRIBE, NULL);
	record->event = topic;
	_tn_request_mgr_append_pending(record);
	return 0;
}

int tn_request_mgr_event_unsubscription_req(int topic)
{
	tn_request_s *record = _tn_request_mgr_new_record(TN_REQ_UNSUBSCRIBE, TN_REQ_ID_UNSUBSCRIBE, NULL);
	record->event = topic;
	_tn_request_mgr_append_pending(record);
	return 0;
}

void tn_request_mgr_sdk_state_changed(bool available)
{
	TNU_LOGI("tn_request_mgr_sdk_state_changed [%d]", available);
	if (!available)
		return;
	g_mutex_lock(&req_lock);
	if (!g_queue_is_empty(&req_pending))
		g_cond_signal(&req_cond);
	g_mutex_unlock(&req_lock);
}

/* The one place where the processing of other modules is reached. The
 * mode's request processing and the services it needs (the engine's login,
 * the phone link's welcome) are not part of this build yet: until they
 * are, readiness follows the mode's published state and every request
 * reaching processing is refused with a log line. */
static int _tn_request_mgr_unavailable(const char *what)
{
	TNU_LOGW("refused: %s: request processing not available", what);
	return -1;
}

static bool _tn_request_mgr_service_ready(bool standalone)
{
	if (standalone)
		return tns_state_mgr_get_sdk_svc_state() == TN_SVC_STATE_AVAILABLE;
	return tns_state_mgr_get_iap_svc_state() == TN_SVC_STATE_AVAILABLE;
}

static void _tn_request_mgr_connect_service(void *)
{
	bool standalone = _tn_request_mgr_is_standalone();
	_tn_request_mgr_unavailable(standalone ? "tncs_mgr_start" : "iap_connect_service");
}

static void _tn_request_mgr_process(tn_request_s *record, bool standalone)
{
	const char *mode = standalone ? "process_standalone_req" : "process_companion_req";
	switch (record->kind) {
	case TN_REQ_LIST:
	case TN_REQ_PLAYBACK:
	case TN_REQ_SUBSCRIPTION:
	case TN_REQ_UNSUBSCRIBE:
		TNU_LOGW("%s : id[0x%x] kind[%d] playback[%d]", mode, record->id, record->kind,
			 record->kind == TN_REQ_PLAYBACK ? _tn_request_mgr_playback_kind(record->data) : -1);
		_tn_request_mgr_unavailable(mode);
		break;
	default:
		TNU_LOGE("%s : Not defined [%d]", mode, record->kind);
		break;
	}
	_tn_request_mgr_handle_free(record);
}

/* Called with req_lock held. The distance is taken modulo 2^16, so the
 * purge keeps working across the wrap of the sequence number. */
static void _tn_request_mgr_purge_waiting(GList **purged)
{
	GList *l = req_waiting.head;
	while (l) {
		GList *next = l->next;
		tn_request_s *r = (tn_request_s *)l->data;
		uint32_t distance = (req_sequence - (r->id & TN_REQ_ID_SEQ_MASK)) & TN_REQ_ID_SEQ_MASK;
		if (distance > TN_REQ_PURGE_DISTANCE) {
			*purged = g_list_prepend(*purged, r);
			g_queue_delete_link(&req_waiting, l);
		}
		l = next;
	}
}

static gpointer _tn_request_mgr_thread_func(gpointer)
{
	TNU_LOGI("REQUEST_MANAGER_THREAD start");
	for (;;) {
		g_mutex_lock(&req_lock);
		if (req_stop) {
			TNU_LOGI("thread stop");
			g_mutex_unlock(&req_lock);
			break;
		}
		g_mutex_unlock(&req_lock);

		bool standalone = _tn_request_mgr_is_standalone();
		if (!_tn_request_mgr_service_ready(standalone)) {
			ecore_main_loop_thread_safe_call_async(_tn_request_mgr_connect_service, NULL);
			g_mutex_lock(&req_lock);
			if (!req_stop)
				g_cond_wait(&req_cond, &req_lock);
			g_mutex_unlock(&req_lock);
			continue;
		}

		g_mutex_lock(&req_lock);
		if (g_queue_is_empty(&req_pending)) {
			if (!req_stop)
				g_cond_wait(&req_cond, &req_lock);
			g_mutex_unlock(&req_lock);
			continue;
		}
		tn_request_s *record = (tn_request_s *)g_queue_pop_head(&req_pending);
		GList *purged = NULL;
		if (++req_pop_count > TN_REQ_PURGE_EVERY) {
			req_pop_count = 0;
			if (!g_queue_is_empty(&req_waiting))
				_tn_request_mgr_purge_waiting(&purged);
		}
		g_mutex_unlock(&req_lock);
		for (GList *p = purged; p; p = p->next)
			TNU_LOGI("remove unresponse request %u", ((tn_request_s *)p->data)->id);
		g_list_free_full(purged, _tn_request_mgr_handle_free_cb);

		_tn_request_mgr_process(record, _tn_request_mgr_is_standalone());
	}
	TNU_LOGI("REQUEST_MANAGER_THREAD end");
	return NULL;
}

int tn_request_mgr_init(void)
{
	if (req_thread) {
		TNU_LOGE("already initialized");
		return -1;
	}
	if (_tn_request_mgr_is_standalone()) {
		TNU_LOGI("init STANDALONE mode");
		_tn_request_mgr_unavailable("tncs_mgr_start");
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_INITIALIZING);
	} else {
		TNU_LOGI("init COMPANION mode");
		_tn_request_mgr_unavailable("tn_iap_controller_connect");
		tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_INITIALIZING);
	}
	g_mutex_lock(&req_lock);
	req_stop = false;
	g_mutex_unlock(&req_lock);
	req_pop_count = 0;
	req_thread = g_thread_new("REQUEST_MANAGER_THREAD", _tn_request_mgr_thread_func, NULL);
	return 0;
}

int tn_request_mgr_deinit(void)
{
	if (!req_thread)
		return 0;
	GList *records = NULL;
	g_mutex_lock(&req_lock);
	int pending = (int)g_queue_get_length(&req_pending);
	int waiting = (int)g_queue_get_length(&req_waiting);
	while (!g_queue_is_empty(&req_pending))
		records = g_list_prepend(records, g_queue_pop_head(&req_pending));
	while (!g_queue_is_empty(&req_waiting))
		records = g_list_prepend(records, g_queue_pop_head(&req_waiting));
	req_stop = true;
	g_cond_signal(&req_cond);
	g_mutex_unlock(&req_lock);
	g_list_free_full(records, _tn_request_mgr_handle_free_cb);
	TNU_LOGI("freed pending[%d] waiting[%d]", pending, waiting);

	g_thread_join(req_thread);
	req_thread = NULL;
	g_mutex_lock(&req_lock);
	req_stop = false;
	req_sequence = 0;
	g_mutex_unlock(&req_lock);
	return 0;
}

int tn_request_mgr_init_subscribe(int type)
{
	(void)type;
	return _tn_request_mgr_unavailable("tn_request_mgr_init_subscribe");
}

int tn_request_mgr_change_to_simple_subscription(void)
{
	return _tn_request_mgr_unavailable("tn_request_mgr_change_to_simple_subscription");
}

int tn_request_mgr_get_capabilites(void)
{
	return _tn_request_mgr_unavailable("tn_request_mgr_get_capabilites");
}

int tn_request_mgr_change_mode(int mode)
{
	(void)mode;
	return _tn_request_mgr_unavailable("tn_request_mgr_change_mode");
}

int tn_request_mgr_change_mode_cancel(void)
{
	return _tn_request_mgr_unavailable("tn_request_mgr_change_mode_cancel");
}

int tn_request_mgr_login(const char *id, const char *password)
{
	(void)id;
	(void)password;
	return _tn_request_mgr_unavailable("tn_request_mgr_login");
}

int tn_request_mgr_logout(void)
{
	return _tn_request_mgr_unavailable("tn_request_mgr_logout");
}

bool tn_request_mgr_check_playable_by_mode(int type)
{
	(void)type;
	_tn_request_mgr_unavailable("tn_request_mgr_check_playable_by_mode");
	return false;
}
