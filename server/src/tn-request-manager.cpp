/*
 * Queues client requests and sends them from one worker thread, to the engine in standalone mode
 * or over the phone link in companion mode. A public call wraps its input in a tn_request_s,
 * appends it to req_pending and signals req_cond. The worker pops it once the service of the
 * current mode is ready and passes it to that mode's processing function; a record that expects a
 * reply sits in req_waiting until it is taken back by id, removed or purged. Mode changes, login
 * results, logout and media keys are handled beside this, and they steer the worker through the
 * mode preference, which it reads again on each round. tn_request_mgr_init starts the worker and
 * hooks the callbacks; tn_request_mgr_deinit undoes both.
 */
#include "tn-request-manager.h"

#include "inter-app/inter-app-protocol.h"
#include "service/tn-exit-manager.h"
#include "service/tncs-connection-manager.h"
#include "service/tncs-manager-login.h"
#include "service/tncs-manager-playback.h"
#include "service/tncs-manager.h"
#include "service/tncs-message-manager.h"
#include "service/tncs-util.h"
#include "tn-iap-controller.h"
#include "tn-request-manager-internal.h"
#include "tn-request-mgr-playback.h"
#include "tn-server-log.h"
#include "tn-media-key.h"
#include "tn-web-request.h"
#include "tns-state-manager.h"

#include <tn-library-path-helper.h>
#include <tunelox-feature.h>

#include <app_preference.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>

#include <Ecore.h>
#include <glib.h>

#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Counts pending and waiting skips of the same direction together: with two of them a third is
// still accepted, with three the next is refused.
#define TN_REQ_MAX_SAME_SKIPS 3
#define TN_REQ_IMAGE_WAIT_SEC 5
#define TN_REQ_MEDIA_KEY_DELAY_SEC 2.0
// Both purge limits are compared with ">", so a purge runs on the 21st pop and drops records that
// are at least 21 ids behind the sequence.
#define TN_REQ_PURGE_EVERY 20
#define TN_REQ_PURGE_DISTANCE 20

/* Pending and waiting lists, the sequence and the stop flag, all under
 * req_lock; the lock is never held while another module is called. */
static GMutex req_lock;
// Signalled for a new pending record, for a service that became available and for the stop. The
// image gate sleeps on it too, so a waiter has to check its own condition again after waking.
static GCond req_cond;
// A queue owns the records linked in it. Whoever unlinks one, under the lock, becomes its owner
// and must free it or pass it on.
static GQueue req_pending = G_QUEUE_INIT;
static GQueue req_waiting = G_QUEUE_INIT;
// The last number handed out, shared by all id classes, so the distance between two ids tells how
// many requests were numbered in between.
static uint32_t req_sequence;
static bool req_stop;
static GThread *req_thread;
/* Worker thread only. */
static int req_pop_count;
/* Main loop only: the pending mode change and the deferred media key. */
static int req_pending_mode = -1;
// Non-NULL only while a key press is deferred.
static Ecore_Timer *req_media_key_timer;
static int req_media_key;
/* Set by the worker as it ends (atomic). */
static gint req_thread_ended;


// An unreadable preference counts as mode 0, which is companion mode. Only the standalone bit is
// tested, so a mode with further bits set is standalone as well.
static bool _tn_request_mgr_is_standalone(void)
{
	int mode = 0;
	if (preference_get_int(TQC_PREF_MODE, &mode) != PREFERENCE_ERROR_NONE)
		mode = 0;
	return (mode & TN_CLIENT_MODE_STANDALONE) != 0;
}

// The low bits hold the sequence and the class is ORed on top, so id_class must not use bits of
// TN_REQ_ID_SEQ_MASK. Increment and read share one lock hold, so two threads cannot get the same
// number until it wraps: after 0xFFFF comes 0.
uint32_t _tn_request_mgr_new_id(uint32_t id_class)
{
	g_mutex_lock(&req_lock);
	req_sequence = (req_sequence + 1) & TN_REQ_ID_SEQ_MASK;
	uint32_t id = req_sequence | id_class;
	g_mutex_unlock(&req_lock);
	return id;
}

// Frees the record with its bundle and endpoint. It must be out of both queues by then. NULL is
// accepted, so the result of _tn_request_mgr_take_waiting can be passed in directly.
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

// Finds and unlinks in one lock hold, so of two callers with the same id only one gets the record,
// and that caller then owns it. NULL means the id is not waiting, for example because it was
// purged.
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

// match runs with req_lock held. GMutex is not recursive, so match must not call a function here
// that takes the lock, and it should not keep the record pointer, which may be freed once the lock
// is released.
bool _tn_request_mgr_find_waiting(bool (*match)(const tn_request_s *record, void *data), void *data)
{
	bool found = false;
	g_mutex_lock(&req_lock);
	for (GList *l = req_waiting.head; l && !found; l = l->next)
		found = match((const tn_request_s *)l->data, data);
	g_mutex_unlock(&req_lock);
	return found;
}

/* Called with req_lock held; the records are freed after it is released. */
static void _tn_request_mgr_steal_kind(GQueue *queue, int kind, GList **out)
{
	GList *l = queue->head;
	while (l) {
		// Deleting the link frees the node, so its successor is read first.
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
	// Kept apart from the pending ones: a waiting unsubscribe is reported as unsubscribed before
	// it is freed, while one that was never sent is just freed.
	GList *waiting = NULL;
	_tn_request_mgr_steal_kind(&req_waiting, kind, &waiting);
	g_mutex_unlock(&req_lock);
	for (GList *l = waiting; l; l = l->next)
		if (kind == TN_REQ_UNSUBSCRIBE)
			tn_req_mgr_playback_unregester_subscribe(IAP_MSG_UNSUBSCRIBED, (tn_request_s *)l->data);
	g_list_free_full(waiting, _tn_request_mgr_handle_free_cb);
	g_list_free_full(removed, _tn_request_mgr_handle_free_cb);
}

// Empties the pending queue in any case and the waiting queue only on request, so a mode change
// can drop unsent work and still match replies to what was sent.
void _tn_request_mgr_free_requests(bool waiting)
{
	GList *records = NULL;
	g_mutex_lock(&req_lock);
	while (!g_queue_is_empty(&req_pending))
		records = g_list_prepend(records, g_queue_pop_head(&req_pending));
	while (waiting && !g_queue_is_empty(&req_waiting))
		records = g_list_prepend(records, g_queue_pop_head(&req_waiting));
	g_mutex_unlock(&req_lock);
	g_list_free_full(records, _tn_request_mgr_handle_free_cb);
}

// A worker with nothing queued is left asleep; the next append signals it anyway.
void _tn_request_mgr_wake_if_pending(void)
{
	g_mutex_lock(&req_lock);
	if (!g_queue_is_empty(&req_pending))
		g_cond_signal(&req_cond);
	g_mutex_unlock(&req_lock);
}

// The caller holds req_lock. A subscription record carries its topic in event, not in a bundle.
static bool _tn_request_mgr_has_subscription(GQueue *queue, int topic)
{
	for (GList *l = queue->head; l; l = l->next) {
		tn_request_s *r = (tn_request_s *)l->data;
		if (r->kind == TN_REQ_SUBSCRIPTION && r->event == topic)
			return true;
	}
	return false;
}

// A topic counts as subscribed from the moment its request is queued, through the wait for the
// reply, until the playback module reports it as subscribed. That last query is made after
// unlocking because it enters another module.
bool _tn_request_mgr_check_subscription(int topic)
{
	g_mutex_lock(&req_lock);
	bool req = _tn_request_mgr_has_subscription(&req_pending, topic);
	bool waiting = _tn_request_mgr_has_subscription(&req_waiting, topic);
	g_mutex_unlock(&req_lock);
	bool now = tn_req_mgr_playback_is_subscribed(topic);
	if (req || waiting || now) {
		TNU_LOGI("already subscription type[%d], req[%d], waiting[%d], now[%d]", topic, req, waiting, now);
		return true;
	}
	return false;
}

// The return value tells who owns the record. On 0 it belongs to the waiting list; on -1 sending
// failed and it is no longer the caller's; on -2 nothing was done with it and the caller keeps it.
int send_json_data(const char *json, tn_request_s *record)
{
	if (!json || !record) {
		TNU_LOGE("INVALID PARAM RETURN");
		return -2;
	}
	/* On the list before it leaves, so a fast reply finds it. */
	_tn_request_mgr_append_waiting_list(record);
	if (iap_send_json_data(json) == 0)
		return 0;
	tn_request_s *taken = _tn_request_mgr_take_waiting(record->id);
	TNU_LOGE("fail to send");
	_tn_request_mgr_handle_free(taken);
	return -1;
}

/* Called with req_lock held: the waiting image request, or NULL. */
static tn_request_s *_tn_request_mgr_waiting_image(void)
{
	for (GList *l = req_waiting.head; l; l = l->next) {
		tn_request_s *r = (tn_request_s *)l->data;
		if (r->kind == TN_REQ_PLAYBACK && _tn_request_mgr_playback_kind(r->data) == TQC_REQUEST_PLAYBACK_REQUEST_IMAGE)
			return r;
	}
	return NULL;
}

// Lets one image request at a time be under way. True leaves the record with the caller, which may
// send it; false means it went back to the pending queue and the caller must not touch it again.
// Records of other kinds pass at once.
bool _tn_request_mgr_image_gate(tn_request_s *record)
{
	if (_tn_request_mgr_playback_kind(record->data) != TQC_REQUEST_PLAYBACK_REQUEST_IMAGE)
		return true;
	g_mutex_lock(&req_lock);
	tn_request_s *earlier = _tn_request_mgr_waiting_image();
	// An image request sent 3 seconds ago holds the new one back; one sent 5 or more seconds ago
	// is given up and replaced.
	if (earlier && time(NULL) - earlier->sent < TN_REQ_IMAGE_WAIT_SEC) {
		g_queue_push_tail(&req_pending, record);
		// Sleep only when this is the sole pending record; otherwise the worker would pop and
		// requeue it in a tight loop. With other records queued it returns at once so that they
		// get their turn.
		if (g_queue_get_length(&req_pending) == 1 && !req_stop) {
			TNU_LOGI("wait image download done");
			// g_cond_wait_until takes a deadline on the monotonic clock in microseconds, unlike
			// the time() seconds used for sent.
			gint64 deadline = g_get_monotonic_time() + TN_REQ_IMAGE_WAIT_SEC * G_TIME_SPAN_SECOND;
			g_cond_wait_until(&req_cond, &req_lock, deadline);
		}
		g_mutex_unlock(&req_lock);
		return false;
	}
	// The lock has been held since the lookup, so the pointer is still valid and linked. Once
	// removed, the record can be freed outside the lock.
	if (earlier)
		g_queue_remove(&req_waiting, earlier);
	g_mutex_unlock(&req_lock);
	if (earlier) {
		TNU_LOGI("previouse image request is timeouted");
		_tn_request_mgr_handle_free(earlier);
	}
	return true;
}

// Copies the bundle, so the caller keeps its own. NULL comes back only when that copy fails;
// without a bundle there is no failure path, as g_new0 aborts when memory runs out. The id is
// drawn last, so a failed copy uses up no number.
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

// Hands the record to the queue. The worker tests for an empty queue and goes to sleep under the
// same lock, so this signal cannot fall between the two and get lost.
static void _tn_request_mgr_append_pending(tn_request_s *record)
{
	g_mutex_lock(&req_lock);
	g_queue_push_tail(&req_pending, record);
	g_cond_signal(&req_cond);
	g_mutex_unlock(&req_lock);
}

/* The playback kind of a record, or -1. */
int _tn_request_mgr_playback_kind(bundle *b)
{
	void *raw = NULL;
	size_t size = 0;
	tqc_request_playback_s playback;
	// The order matters: raw and size are meaningful only after bundle_get_byte succeeded, and
	// playback only after the decode did.
	if (!b || bundle_get_byte(b, TQC_KEY_PLAYBACK_RECORD, &raw, &size) != BUNDLE_ERROR_NONE ||
	    tqc_request_playback_decode(raw, size, &playback) != 0)
		return -1;
	return playback.kind;
}

// A missing URI on either side is no match, so two requests without a URI do not count as
// duplicates.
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

// Decides whether a playback request may be queued, by comparing it with those of its kind in both
// queues. Skips are limited in number, images and thumbnails by URI, and other kinds pass. A
// bundle without a readable playback record is refused.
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
		// Both queues count because a sent skip stays open until its reply: two pending and one
		// waiting make 3, and 3 < 3 refuses the next. The other direction has its own count.
		int count = _tn_request_mgr_count_kind(&req_pending, kind, NULL) +
			    _tn_request_mgr_count_kind(&req_waiting, kind, NULL);
		g_mutex_unlock(&req_lock);
		TNU_LOGI("command_num %d", count);
		return count < TN_REQ_MAX_SAME_SKIPS;
	}
	if (kind == TQC_REQUEST_PLAYBACK_REQUEST_IMAGE) {
		GList *removed = NULL;
		g_mutex_lock(&req_lock);
		// The same image is already queued or on its way, so a second request would add nothing.
		// This must come before the removal below, which would otherwise drop the queued one.
		if (uri && (_tn_request_mgr_count_kind(&req_pending, kind, uri) ||
			    _tn_request_mgr_count_kind(&req_waiting, kind, uri))) {
			g_mutex_unlock(&req_lock);
			TNU_LOGI("a request image is in process");
			return false;
		}
		/* Only the newest image request waits in the queue. */
		GList *l = req_pending.head;
		// Only unsent image requests are replaced here. One already sent stays in the waiting
		// list, and _tn_request_mgr_image_gate deals with it when the new request is popped.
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
		// Without a URI there is nothing to compare, so the request passes. With one, thumbnails
		// of different URIs may be queued side by side, unlike images.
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

// Returning 0 means queued, not answered. The bundle is copied and stays with the caller.
int tn_request_mgr_list_req(bundle *b)
{
	if (!b) {
		TNU_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	tn_request_s *record = _tn_request_mgr_new_record(TN_REQ_LIST, TN_REQ_ID_LIST, b);
	if (!record)
		return -1;
	// The id is logged before the append: once the record is in the queue, another thread may take
	// or free it.
	TNU_LOGI("list request queued [0x%x]", record->id);
	_tn_request_mgr_append_pending(record);
	return 0;
}

// Returns -1 for a refused request as well as for a missing bundle or a failed copy, so the caller
// cannot tell these apart.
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

// Does not look for an existing subscription; _tn_request_mgr_check_subscription answers that. The
// record needs no check because without a bundle its creation cannot fail.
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

// Wakes a worker that went to sleep because the service was not ready. It then tests readiness for
// itself, so a signal that comes too early only costs one more round.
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

/* In companion mode only the WAMP session counts: after a GOODBYE the
 * published state stays AVAILABLE, and a status alert from the phone
 * changes the state without ending the session. */
static bool _tn_request_mgr_service_ready(bool standalone)
{
	if (standalone)
		return tncs_mgr_is_logged_in() == 1;
	return iap_is_welcomed();
}

// Runs on the main loop some time after the worker posted it, so it reads the mode and the
// engine's state again instead of relying on what the worker saw.
static void _tn_request_mgr_connect_service(void *)
{
	if (_tn_request_mgr_is_standalone()) {
		if (!(tncs_mgr_is_running() == 1 && tncs_mgr_is_logged_in() == 1))
			tncs_mgr_start();
	} else {
		iap_connect_service();
	}
}

// The worker does not touch the record after this call; the chosen processing function has to free
// it or put it in a queue.
static void _tn_request_mgr_process(tn_request_s *record, bool standalone)
{
	if (standalone)
		_tn_request_mgr_process_standalone_req(record);
	else
		_tn_request_mgr_process_companion_req(record);
}

/* Called with req_lock held. The distance is taken modulo 2^16, so the
 * purge keeps working across the wrap of the sequence number. */
static void _tn_request_mgr_purge_waiting(GList **purged)
{
	GList *l = req_waiting.head;
	while (l) {
		GList *next = l->next;
		tn_request_s *r = (tn_request_s *)l->data;
		// The mask removes the class bits and handles the wrap: with req_sequence 5 and a record
		// numbered 0xFFF0, 5 - 0xFFF0 masked to 16 bits is 21, which is over 20, so the record
		// goes.
		uint32_t distance = (req_sequence - (r->id & TN_REQ_ID_SEQ_MASK)) & TN_REQ_ID_SEQ_MASK;
		if (distance > TN_REQ_PURGE_DISTANCE) {
			*purged = g_list_prepend(*purged, r);
			g_queue_delete_link(&req_waiting, l);
		}
		l = next;
	}
}

// Each round tests the stop flag, then the service, then the queue. After any wait it starts over,
// so a spurious or outdated wake-up does no harm.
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
			// Posted without waiting for the result. The worker then sleeps until something
			// signals req_cond, and asks for a connection again if the service is still not ready.
			ecore_main_loop_thread_safe_call_async(_tn_request_mgr_connect_service, NULL);
			g_mutex_lock(&req_lock);
			// The flag is tested again under the lock that the wait releases. A stop set since the
			// top of the loop has already sent its signal, and waiting now would miss it.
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
		// From here the record is in neither queue, so removing or freeing requests by queue no
		// longer reaches it.
		tn_request_s *record = (tn_request_s *)g_queue_pop_head(&req_pending);
		GList *purged = NULL;
		// Counting pops instead of running a timer ties the clean-up to traffic: waiting records
		// age only as new ids are handed out.
		if (++req_pop_count > TN_REQ_PURGE_EVERY) {
			req_pop_count = 0;
			if (!g_queue_is_empty(&req_waiting))
				_tn_request_mgr_purge_waiting(&purged);
		}
		g_mutex_unlock(&req_lock);
		for (GList *p = purged; p; p = p->next)
			TNU_LOGI("remove unresponse request %u", ((tn_request_s *)p->data)->id);
		g_list_free_full(purged, _tn_request_mgr_handle_free_cb);

		// The mode is read again, so the request goes to the service that is in force now and not
		// the one tested above.
		_tn_request_mgr_process(record, _tn_request_mgr_is_standalone());
	}
	TNU_LOGI("REQUEST_MANAGER_THREAD end");
	// Must stay the last step: tn_request_mgr_deinit stops serving main-loop calls once it sees
	// this, and a worker still needing one would then block the join.
	g_atomic_int_set(&req_thread_ended, 1);
	return NULL;
}

static void _tn_request_mgr_engine_login_result_cb(int result, int error, void *)
{
	_tn_request_mgr_login_result_cb(result, error);
}

// A non-NULL req_thread marks the module as initialized, so a second call fails with -1 and
// changes nothing. The stored mode decides which service is started.
int tn_request_mgr_init(void)
{
	if (req_thread) {
		TNU_LOGE("already initialized");
		return -1;
	}
	if (_tn_request_mgr_is_standalone()) {
		TNU_LOGI("init STANDALONE mode");
		tncs_mgr_start();
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_INITIALIZING);
	} else {
		TNU_LOGI("init COMPANION mode");
		tn_iap_controller_connect();
		tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_INITIALIZING);
	}
	g_mutex_lock(&req_lock);
	// The flags are reset before the thread exists; a stop flag left set would end the new worker
	// in its first round.
	req_stop = false;
	g_mutex_unlock(&req_lock);
	req_pop_count = 0;
	g_atomic_int_set(&req_thread_ended, 0);
	req_thread = g_thread_new("REQUEST_MANAGER_THREAD", _tn_request_mgr_thread_func, NULL);
	tncs_mgr_set_login_result_cb(_tn_request_mgr_engine_login_result_cb, NULL);
	tn_web_request_set_result_cb(_tn_request_mgr_web_response, NULL);
	tncs_mgr_set_track_changed_cb(_tn_request_mgr_track_changed_cb, NULL);
	tn_media_key_set_event_cb(_tn_request_mgr_media_key_event_cb, NULL);
	return 0;
}

// Call it from the main loop, whose queued calls it serves while the worker winds down. Callbacks
// are cleared first, then the worker is stopped and joined, and only then is the state it uses
// reset.
int tn_request_mgr_deinit(void)
{
	if (!req_thread) {
		tn_web_request_deinit();
		return 0;
	}
	/* A login result the engine posted before its stop still comes on the
	 * main loop: it must find no callback of this module. */
	tncs_mgr_set_login_result_cb(NULL, NULL);
	tn_web_request_set_result_cb(NULL, NULL);
	tncs_mgr_set_track_changed_cb(NULL, NULL);
	// Emptying the queues and setting the stop flag share one lock hold, so the worker cannot pop
	// another record between the two.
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

	/* The worker may be waiting for the main loop (the media keys are
	 * taken there): serve its calls until it has ended. */
	while (!g_atomic_int_get(&req_thread_ended))
		ecore_main_loop_thread_safe_call_wait(0.05);
	g_thread_join(req_thread);
	req_thread = NULL;
	/* Only now: the worker and the main-loop calls it waited for queue Web
	 * API requests up to their end, and a request queued after the Web
	 * worker's stop started a new one that nothing joined, still running
	 * when the process exited. */
	tn_web_request_deinit();
	_tn_request_mgr_web_deinit();
	g_mutex_lock(&req_lock);
	req_stop = false;
	req_sequence = 0;
	g_mutex_unlock(&req_lock);
	// A deferred key press must not reach the engine after the shutdown.
	if (req_media_key_timer) {
		ecore_timer_del(req_media_key_timer);
		req_media_key_timer = NULL;
	}
	req_pending_mode = -1;
	tn_media_key_ungrab();
	tn_media_key_set_event_cb(NULL, NULL);
	_tn_request_mgr_iap_deinit();
	tn_req_mgr_playback_deinit();
	return 0;
}


/* ---- mode change, login, logout, media keys ---------------------------- */

static int _tn_request_mgr_get_mode(void)
{
	int mode = 0;
	if (preference_get_int(TQC_PREF_MODE, &mode) != PREFERENCE_ERROR_NONE)
		mode = 0;
	return mode;
}

// A value of 0 or more is the mode being changed to, -1 means no change is under way, and -2 marks
// a cancelled change whose login result may still arrive.
int _tn_request_mgr_get_pending_mode(void)
{
	return req_pending_mode;
}

void _tn_request_mgr_set_pending_mode(int mode)
{
	req_pending_mode = mode;
}

// The worker reads this preference each round, so writing it is what redirects requests to the
// other service. The pending mode is left alone.
int _tn_request_set_mode(int mode)
{
	int ret = preference_set_int(TQC_PREF_MODE, mode);
	if (ret != PREFERENCE_ERROR_NONE) {
		TNU_LOGE("preference_set_int() .. [0x%x]", (unsigned)mode);
		return ret;
	}
	TNU_LOGI("set mode : 0x%x", (unsigned)mode);
	return 0;
}

// Returning 0 means the change was started or was not needed, not that it is complete. The target
// is kept in req_pending_mode; for standalone the preference usually follows only when the login
// succeeds, so requests keep their old route until then.
int tn_request_mgr_change_mode_with_login_info(int mode, const char *user, const char *password)
{
	TNU_LOGI("tn_request_mgr_change_mode_with_login_info");
	if (!(mode & TN_CLIENT_MODE_STANDALONE) && tqc_common_is_only_standalone()) {
		/* The phone link never opens in this build: the service would stay
		 * in companion mode without a phone. */
		TNU_LOGW("change to companion mode ignored: only standalone support");
		return -1;
	}
	req_pending_mode = -1;
	int current = _tn_request_mgr_get_mode();
	tn_svc_state_e iap = tns_state_mgr_get_iap_svc_state();
	TNU_LOGI("mode : %d, curr : %d, iap :%d", mode, current, iap);

	// The same standalone mode needs no work. The same companion mode ends here only if the phone
	// link is available or reported as not responding; otherwise the code goes on and connects
	// again.
	if (mode == current) {
		if (mode != 0) {
			TNU_LOGI("already changed");
			return 0;
		}
		if (iap == TN_SVC_STATE_AVAILABLE || iap == TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE) {
			TNU_LOGI("already changed : %d", mode);
			if (tncs_mgr_is_running() == 1) {
				TNU_LOGI("Remote mode, but xeng still runnging");
				tncs_mgr_stop();
			}
			return 0;
		}
	}

	if (mode & TN_CLIENT_MODE_STANDALONE) {
		// The engine is already logged in, so switching between standalone variants only updates
		// the preference and the cellular permission. Cellular is allowed for exactly
		// TN_CLIENT_MODE_STANDALONE, not for a mode with extra bits.
		if ((current & TN_CLIENT_MODE_STANDALONE) && tncs_mgr_is_running() == 1 && tncs_mgr_is_logged_in() == 1) {
			TNU_LOGI("already standalone mode");
			_tn_request_set_mode(mode);
			tn_client_set_cellular_playing_allowed(mode == TN_CLIENT_MODE_STANDALONE);
			return 0;
		}
		// Set before the engine starts, because the login result handler uses it to tell a mode
		// change from an ordinary login.
		req_pending_mode = mode;
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_INITIALIZING);
		_tn_request_mgr_free_requests(false);
		// The phone is told to pause while its session is still open; a successful login closes
		// the link.
		if (iap_is_welcomed())
			tn_req_mgr_playback_pause(_tn_request_mgr_new_id(TN_REQ_ID_PLAYBACK));
		if (user && password)
			tncs_mgr_start_with_login_info(user, password);
		else
			tncs_mgr_start();
		tncs_msg_mgr_broadcast_event(TQC_EVENT_SERVICE_STATE_CHANGED, 0);
		return 0;
	}

	req_pending_mode = mode;
	tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_INITIALIZING);
	if (tncs_mgr_is_playing() == 1 && tncs_mgr_is_active() == 1)
		tncs_mgr_pause();
	// Without a saved login the preference is written at once. With one it keeps its old value
	// here, and req_pending_mode carries the target while the phone link is being set up.
	if (!tncs_mgr_has_saved_login()) {
		TNU_LOGI("if logout, change mode preference.");
		_tn_request_set_mode(mode);
	}
	tn_iap_controller_connect();
	tncs_msg_mgr_broadcast_event(TQC_EVENT_SERVICE_STATE_CHANGED, 0);
	return 0;
}

int tn_request_mgr_change_mode(int mode)
{
	return tn_request_mgr_change_mode_with_login_info(mode, NULL, NULL);
}

int tn_request_mgr_change_mode_cancel(void)
{
	TNU_LOGI("tn_request_mgr_change_mode_cancel pending[0x%x]", (unsigned)req_pending_mode);
	// The test for >= 0 has to come first: -1 and -2 are negative numbers with nearly all bits
	// set, so the mask alone could take them for a standalone target.
	if (req_pending_mode >= 0 && (req_pending_mode & TN_CLIENT_MODE_STANDALONE))
		tncs_mgr_stop();
	else if (req_pending_mode == 0)
		tn_iap_controller_disconnect();
	// Not -1, so that a login result arriving late can be recognised as belonging to a cancelled
	// change.
	req_pending_mode = -2;
	return 0;
}

// In companion mode with no standalone change under way, logging in means changing the mode, so it
// takes that path. Otherwise the engine is started directly and the pending mode stays as it is.
int tn_request_mgr_login(const char *id, const char *password)
{
	bool pending_standalone = req_pending_mode >= 0 && (req_pending_mode & TN_CLIENT_MODE_STANDALONE);
	if (!_tn_request_mgr_is_standalone() && !pending_standalone)
		return tn_request_mgr_change_mode_with_login_info(TN_CLIENT_MODE_STANDALONE, id, password);
	if (id && password)
		return tncs_mgr_start_with_login_info(id, password);
	return tncs_mgr_start();
}

static int _tn_request_mgr_remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
	if (remove(path) != 0)
		TNU_LOGE("remove() failed [%s] [%d]", path, errno);
	// A non-zero return would end the nftw walk, so a failed removal is only logged and the rest
	// is still tried.
	return 0;
}

/* The engine's list pages of the account that logged out: the folder and
 * everything in it; links are removed, never followed. */
static void _tn_request_mgr_remove_list_cache(void)
{
	char *dir = tn_lib_path_get_xeng_list_cache();
	// FTW_DEPTH reports a folder after its contents, so it is empty by the time remove() gets to
	// it. At most 16 descriptors are held open by the walk.
	if (dir && access(dir, F_OK) == 0)
		nftw(dir, _tn_request_mgr_remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	free(dir);
}

int tn_request_mgr_logout(void)
{
	/* The engine's logout comes first; the Web API token and the engine
	 * list cache are dropped only after it succeeded. */
	if (tncs_mgr_logout() != 0) {
		TNU_LOGE("fail to loout");
		return -1;
	}
	tn_web_request_reset();
	_tn_request_mgr_remove_list_cache();
	return 0;
}

bool tn_request_mgr_check_playable_by_mode(int notify)
{
	int mode = _tn_request_mgr_get_mode();
	int network = tncs_connection_mgr_get_type();
	int offline = tn_client_get_offline_status();
	TNU_LOGI("mode = 0x%x, network_type = %d, offline = %d", (unsigned)mode, network, offline);
	int reason = 0;
	// Only the exact standalone value is checked against the network. Companion mode, a standalone
	// mode with further bits and offline use all count as playable.
	if (mode != TN_CLIENT_MODE_STANDALONE || offline != 0)
		return true;
	switch (network) {
	case TN_NETWORK_TYPE_DISCONNECTED:
		reason = 7;
		break;
	case TN_NETWORK_TYPE_WPROXY:
		/* Through the platform's proxy: a real link underneath, or the
		 * service's own socket layer, carries the traffic. */
		if (!tncs_connection_mgr_is_wifi_connected() && !tncs_connection_mgr_is_cellular_connected() &&
		    !tn_feature_enable_socket_hal())
			reason = 7;
		break;
	case TN_NETWORK_TYPE_CELLULAR:
		if (!tn_client_is_cellular_playing_allowed()) {
			TNU_LOGI("mode is wifi but culllar connected");
			reason = 6;
		}
		break;
	default:
		break;
	}
	if (reason == 0)
		return true;
	// With notify 0 the caller can ask without clients receiving an error event. The reason is 7
	// for no usable link and 6 for cellular that is not allowed.
	if (notify)
		tncs_msg_mgr_broadcast_event(TQC_EVENT_ERROR, reason);
	return false;
}

void _tn_request_mgr_login_result_cb(int result, int error)
{
	TNU_LOGI("_tn_request_mgr_login_result_cb result[%d] error[%d]", result, error);
	// Result of a cancelled change: if the preference still says companion, the running engine is
	// stopped and the result dropped. In other cases the result is handled below as if no change
	// were pending.
	if (req_pending_mode == -2) {
		TNU_LOGI("already canceled");
		if (tncs_mgr_is_running() == 1 && _tn_request_mgr_get_mode() == 0) {
			tncs_mgr_stop();
			req_pending_mode = -1;
			return;
		}
	}
	bool pending_standalone = req_pending_mode >= 0 && (req_pending_mode & TN_CLIENT_MODE_STANDALONE);
	// The success case, and the point where a pending standalone change takes effect. The
	// preference is written before the state becomes available, so a worker woken by it already
	// sees the new mode.
	if (result == 2) {
		tn_web_request_get_profile();
		if (pending_standalone) {
			// This variant is stored as plain TN_CLIENT_MODE_STANDALONE; its difference survives
			// only as the cellular permission being off.
			if (req_pending_mode == 0x102) {
				tn_client_set_cellular_playing_allowed(0);
				_tn_request_set_mode(TN_CLIENT_MODE_STANDALONE);
			} else if (req_pending_mode == TN_CLIENT_MODE_STANDALONE) {
				tn_client_set_cellular_playing_allowed(1);
				_tn_request_set_mode(TN_CLIENT_MODE_STANDALONE);
			} else {
				_tn_request_set_mode(req_pending_mode);
			}
			req_pending_mode = -1;
		}
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_AVAILABLE);
		if (_tn_request_mgr_is_standalone()) {
			// The phone link is closed only now, so a failed login leaves it untouched.
			tn_iap_controller_disconnect();
			if (_tn_request_mgr_need_all_subscribe())
				tn_media_key_grab();
		}
		return;
	}
	if (_tn_request_mgr_is_standalone())
		tncs_mgr_broadcast_no_track();
	switch (result) {
	case 4:
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_LOGIN_REQUIRED);
		tncs_msg_mgr_broadcast_event(TQC_EVENT_LOGIN_FAILED, 1);
		if (error != 0)
			tncs_msg_mgr_broadcast_event(TQC_EVENT_ERROR, error);
		break;
	case 5:
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_LOGIN_REQUIRED);
		tncs_msg_mgr_broadcast_event(TQC_EVENT_LOGIN_REQUIRED, 1);
		break;
	// Needs a login, but with offline status set the mode still becomes standalone.
	case 6:
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_LOGIN_REQUIRED);
		if (tn_client_get_offline_status())
			_tn_request_set_mode(TN_CLIENT_MODE_STANDALONE);
		break;
	case 7:
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_NETWORK_DISCONNECTED);
		// Without a pending change the engine is stopped only for error 15 with the socket layer
		// enabled. With one, that same error cancels the change and stops the engine, while other
		// errors drop the target and leave the engine running.
		if (!pending_standalone) {
			if (_tn_request_mgr_is_standalone() && tn_feature_enable_socket_hal() && error == 15)
				tncs_mgr_stop();
		} else if (tn_feature_enable_socket_hal() && error == 15) {
			// Called while req_pending_mode still holds the target, because the cancel picks the
			// side to shut down from it.
			tn_request_mgr_change_mode_cancel();
			tncs_msg_mgr_broadcast_event(TQC_EVENT_LOGIN_FAILED, 0);
			tncs_msg_mgr_broadcast_event(TQC_EVENT_ERROR, error);
		} else {
			req_pending_mode = -1;
			tncs_msg_mgr_broadcast_event(TQC_EVENT_LOGIN_FAILED, 0);
			if (error != 0)
				tncs_msg_mgr_broadcast_event(TQC_EVENT_ERROR, error);
		}
		break;
	default:
		break;
	}
}

static void _tn_request_mgr_media_key_action(int key)
{
	switch (key) {
	case 0: tncs_mgr_play(); break;
	case 2: tncs_mgr_pause(); break;
	case 3: tncs_mgr_skip_to_prev(); break;
	case 4: tncs_mgr_skip_to_next(); break;
	case 7: tncs_mgr_toggle_play_pause(); break;
	default: break;
	}
}

static Eina_Bool _tn_request_mgr_media_key_timer_cb(void *)
{
	// Returning ECORE_CALLBACK_CANCEL deletes the timer, so the pointer is cleared first and
	// nobody deletes it a second time.
	req_media_key_timer = NULL;
	_tn_request_mgr_media_key_action(req_media_key);
	tn_exit_mgr_set_status(TN_EXIT_ITEM_MEDIA_KEY, 0);
	return ECORE_CALLBACK_CANCEL;
}

// Acts on a key at once when the service has a settled state, and otherwise defers it by two
// seconds to give the service time to start. Outside standalone mode the keys are released
// instead.
void _tn_request_mgr_media_key_event_cb(int key, int status, void *)
{
	if (!_tn_request_mgr_is_standalone()) {
		TNU_LOGI("Not standalone mode");
		tn_media_key_ungrab();
		return;
	}
	if (status != 1)
		return;
	// Held until the action has run, on the direct path below or in the timer callback; each of
	// them sets it back to 0.
	tn_exit_mgr_set_status(TN_EXIT_ITEM_MEDIA_KEY, 1);
	tn_svc_state_e state = tns_state_mgr_get_svc_state();
	if (state != TN_SVC_STATE_NONE && state != TN_SVC_STATE_INITIALIZING) {
		_tn_request_mgr_media_key_action(key);
		tn_exit_mgr_set_status(TN_EXIT_ITEM_MEDIA_KEY, 0);
		return;
	}
	// A newer key replaces the deferred one and restarts the delay: next at 0 s and pause at 1 s
	// give a single pause at 3 s.
	if (req_media_key_timer)
		ecore_timer_del(req_media_key_timer);
	req_media_key = key;
	req_media_key_timer = ecore_timer_add(TN_REQ_MEDIA_KEY_DELAY_SEC, _tn_request_mgr_media_key_timer_cb, NULL);
}
