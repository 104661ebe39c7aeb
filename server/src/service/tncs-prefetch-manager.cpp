/* The offline prefetch manager: queue, maps, progress, notifications and
 * the clean-up of engine files. Main loop only, but for the queue reads of
 * the engine thread. */
#define TN_LOG_TAG "TUNELOX_PREFETCH"

#include "tncs-prefetch-manager.h"

#include "../tn-json.h"
#include "../tn-server-log.h"
#include "../tn-signal.h"
#include "tncs-message-manager.h"
#include "tncs-published.h"
#include "tncs-util.h"

#include <app_preference.h>
#include <bundle.h>
#include <tn-library-path-helper.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-login-blob.h>
#include <tqc-notification.h>
#include <tqc-prefetch-json.h>

#include <Ecore.h>

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Queues items for download and books the results in three saved maps: requests by item, storage
// keys by uri, and the track lists of finished groups. An append fills the queue and the request
// record; starting an item makes it current, reports of finished tracks and items move the books
// on, and stop, off or clear end it early. Changes go out as state events, published texts,
// notifications and a delayed queue signal. The queue and the storage key table each have a lock;
// the other state has none. Calls that need the manager log and return when init has not run.
#define TNCS_PREFETCH_QUEUE_CHANGED_SEC 5.0
// The status published for a track that has finished; status 0 marks its start.
#define TNCS_PREFETCH_TRACK_DONE 1000
#define TNCS_PREFETCH_STORAGE_EXT "tn"
#define TNCS_PREFETCH_LOGIN_BLOB_FILE "tn_login_blob"
// Sent in place of a uri when many records may have changed at once: after a queue clear, or after
// a start that had to mend the books.
#define TNCS_PREFETCH_RELOAD_URI "reload"

/* One requested item, in request order. */
typedef struct {
	char *uri;
	// Start position asked for; append turns a negative one into 0, and the head getter hands it
	// out with the uri.
	int index;
	int is_group;
	int state; /* 1 queued, 2 downloading */
	// Tracks counted when the item was queued. This same number is taken off queue_total later,
	// even if the cached list has changed since.
	int total;
} tncs_prefetch_request_s;

typedef struct {
	GHashTable *storage_keys;  /* uri -> tqc_storage_key_s, storageKeyMap */
	GList *queue;              /* tncs_prefetch_request_s *, under prefetch_queue_lock */
	GList *request_map;        /* tqc_prefetch_request_s *, requestMap */
	GList *downloaded_tracks;  /* char *: finished tracks of the current item */
	// An owned copy of the uri of the item last started; a good end or a stop sets it back to
	// NULL.
	char *current_item;
	int current_total;
	// Last status reported for the current track; 0 also stands for no report yet, which the
	// track-done step relies on.
	int current_track_status;
	// Tracks expected over the whole run of the queue, the divisor of the progress text; at 0
	// there is no ongoing notification.
	int queue_total;
	// Tracks finished in earlier items of the run, added to a track index of the current item to
	// get the overall count.
	int done_base;
	int current_track_index;
	// NULL unless a queue change is waiting to be signalled.
	Ecore_Timer *queue_changed_timer;
	// 0 until someone asks for the signal; the timer emits nothing before that.
	unsigned int queue_changed_signal;
	/* A write that failed (no room left): the file is behind the books
	 * until a later write, after room was freed, goes through. */
	bool request_map_unsaved;
	bool storage_keys_unsaved;
} tncs_prefetch_mgr_s;

// NULL before init and after deinit, which is what the guard macros test.
static tncs_prefetch_mgr_s *prefetch_mgr;
/* The engine thread reads the head of the queue. */
static GMutex prefetch_queue_lock;
/* The storage key table: the engine thread asks whether the playing track
 * is downloaded while the main loop books downloads. */
static GRecMutex prefetch_storage_lock;
/* The count last shown in the notification. */
static int prefetch_last_count;
/* The index of the last finished track, kept across items. */
static int prefetch_last_index;

// In a void function value is left empty, so the macro ends in a plain return.
#define TNCS_PREFETCH_RETV_IF_NO_MGR(value)                   \
	do {                                                  \
		if (!prefetch_mgr) {                          \
			TNS_LOGE("* Critical * not initialized"); \
			return value;                         \
		}                                             \
	} while (0)

// Returns when cond is true: pass the condition that makes the call invalid, not the one that must
// hold.
#define TNCS_PREFETCH_RETV_IF(cond, value)                                      \
	do {                                                                    \
		if (cond) {                                                     \
			TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", (unsigned)(value)); \
			return value;                                           \
		}                                                               \
	} while (0)

#define TNCS_PREFETCH_RET_IF(cond)                       \
	do {                                             \
		if (cond) {                              \
			TNS_LOGE("INVALID PARAM RETURN"); \
			return;                          \
		}                                        \
	} while (0)

/* ---- helpers ------------------------------------------------------------- */

/* Test builds may shorten the queue-changed delay, never the product. */
static double _tncs_prefetch_queue_changed_delay(void)
{
	return tncs_util_test_period_s("TN_TEST_PREFETCH_QUEUE_DELAY_MS", TNCS_PREFETCH_QUEUE_CHANGED_SEC);
}

// Finds part anywhere in text, not just at its start; a NULL text holds nothing.
static bool _tncs_prefetch_contains(const char *text, const char *part)
{
	return text && strstr(text, part) != NULL;
}

// Broadcasts one state change as a bundle with uri, state and index. A NULL uri leaves its key
// out, as after the delete of the whole store. The bundle still belongs to this function after the
// broadcast and is freed here.
void _tncs_prefetch_send_state_event(const char *uri, int state, int index)
{
	bundle *b = bundle_create();
	if (!b) {
		TNS_LOGE("bundle_create() failed");
		return;
	}
	unsigned char raw[TQC_WIRE_INT_SIZE];
	if (uri)
		bundle_add_str(b, TQC_KEY_URI, uri);
	// Both numbers travel as fixed-size wire bytes. The bundle copies what it is given, so raw can
	// be used again for the index.
	tqc_wire_put_i32(raw, state);
	bundle_add_byte(b, TQC_KEY_PREFETCH_STATE, raw, sizeof(raw));
	tqc_wire_put_i32(raw, index);
	bundle_add_byte(b, TQC_KEY_INDEX, raw, sizeof(raw));
	TNS_LOGI("state event [%s] state [0x%x] index [%d]", uri ? uri : "(none)", (unsigned)state, index);
	tncs_msg_mgr_broadcast_event(TQC_EVENT_PREFETCH_STATE_CHANGED, (intptr_t)b);
	bundle_free(b);
}

/* Writes a progress key; takes text. */
static void _tncs_prefetch_publish_status(const char *key, char *text)
{
	tncs_published_set_string(key, text, 0);
	g_free(text);
}

// The value has the form uri/total/index: an item of 12 tracks at index 3 ends in "/12/3", and
// NULL, 0, 0 gives "/0/0" for no item.
static void _tncs_prefetch_publish_group_status(const char *uri, int total, int index)
{
	char *text = g_strdup_printf("%s/%d/%d", uri ? uri : "", total, index);
	TNS_LOGI("group status [%s]", text);
	_tncs_prefetch_publish_status(TQC_PREF_PREFETCH_GROUP_STATUS, text);
}

// The value has the form uri/status; NULL and 0 give "/0", the text for no track.
static void _tncs_prefetch_publish_track_status(const char *uri, int status)
{
	char *text = g_strdup_printf("%s/%d", uri ? uri : "", status);
	TNS_LOGI("track status [%s]", text);
	_tncs_prefetch_publish_status(TQC_PREF_PREFETCH_TRACK_STATUS, text);
}

static void _tncs_prefetch_free_queue_item(gpointer data)
{
	tncs_prefetch_request_s *item = (tncs_prefetch_request_s *)data;
	if (!item)
		return;
	free(item->uri);
	free(item);
}

/* Empties the queue; the engine thread sees either the old queue or none. */
static void _tncs_prefetch_drop_queue(void)
{
	// The list is unhooked under the lock and freed after it: once the head is NULL no other
	// thread can reach the entries, so the lock is held only for the swap.
	g_mutex_lock(&prefetch_queue_lock);
	GList *queue = prefetch_mgr->queue;
	prefetch_mgr->queue = NULL;
	g_mutex_unlock(&prefetch_queue_lock);
	g_list_free_full(queue, _tncs_prefetch_free_queue_item);
}

static void _tncs_prefetch_free_request(gpointer data)
{
	tqc_prefetch_json_free_prefetch_map_data((tqc_prefetch_request_s *)data);
}

// Returns the record itself, still owned by request_map, so the caller may change its fields but
// must not free it. New records are added only after this search has failed, which keeps them to
// one per uri.
static tqc_prefetch_request_s *_tncs_prefetch_find_request(const char *uri)
{
	for (GList *l = prefetch_mgr->request_map; l; l = l->next) {
		tqc_prefetch_request_s *r = (tqc_prefetch_request_s *)l->data;
		if (r && r->uri && strcmp(r->uri, uri) == 0)
			return r;
	}
	return NULL;
}

/* Caller holds prefetch_queue_lock. */
static tncs_prefetch_request_s *_tncs_prefetch_find_queue_item(const char *uri)
{
	// Returns the entry and not a copy, so it may be used only under the lock or once it has been
	// unlinked.
	for (GList *l = prefetch_mgr->queue; l; l = l->next) {
		tncs_prefetch_request_s *item = (tncs_prefetch_request_s *)l->data;
		if (item && item->uri && strcmp(item->uri, uri) == 0)
			return item;
	}
	return NULL;
}

static void _tncs_prefetch_save_request_map(void)
{
	/* An empty list leaves the file as it is: nothing to fall behind. */
	if (!prefetch_mgr->request_map)
		return;
	// A failed write is only remembered here; the clean-up of unfinished files tries again after
	// it has freed room.
	prefetch_mgr->request_map_unsaved = tqc_prefetch_json_save_prefetch_map(prefetch_mgr->request_map) != 0;
	if (prefetch_mgr->request_map_unsaved)
		TNS_LOGE("requestMap not saved");
}

/* Caller holds prefetch_storage_lock. */
static void _tncs_prefetch_save_storage_keys(void)
{
	if (!prefetch_mgr->storage_keys)
		return;
	// The flag follows the latest attempt, so it stays set until a write succeeds.
	prefetch_mgr->storage_keys_unsaved = tqc_prefetch_json_save_storage_key_map(prefetch_mgr->storage_keys) != 0;
	if (prefetch_mgr->storage_keys_unsaved)
		TNS_LOGE("storageKeyMap not saved");
}

/* Changes a request record; -1 for enabled or index leaves it as it is.
 * requestMap is written only when something changed. */
static void __tncs_prefetch_map_insert_request_or_change_state(const char *uri, int enabled, int state, int index)
{
	// The arguments are compared with the record so that repeated reports cost no write:
	// DOWNLOADING at index 3 twice changes nothing the second time, while index 4 is stored and
	// saved.
	tqc_prefetch_request_s *r = _tncs_prefetch_find_request(uri);
	bool changed = false;
	if (!r) {
		r = (tqc_prefetch_request_s *)calloc(1, sizeof(*r));
		// If the strdup fails r->uri is NULL, so freeing the record alone is enough.
		if (!r || !(r->uri = strdup(uri))) {
			TNS_LOGE("out of memory");
			free(r);
			return;
		}
		// A new record has no old value for -1 to keep, so it falls back to 0.
		r->enabled = enabled == -1 ? 0 : enabled;
		r->state = state;
		r->index = index == -1 ? 0 : index;
		prefetch_mgr->request_map = g_list_append(prefetch_mgr->request_map, r);
		changed = true;
	} else if (r->state != state) {
		// With a new state, index and enabled are taken over in the same step where they are not
		// -1, so one write covers all three.
		r->state = state;
		if (index != -1)
			r->index = index;
		if (enabled != -1)
			r->enabled = enabled;
		changed = true;
	} else if (index != -1 && r->index != index) {
		r->index = index;
		if (enabled != -1)
			r->enabled = enabled;
		changed = true;
	} else if (enabled != -1 && r->enabled != enabled) {
		r->enabled = enabled;
		changed = true;
	}
	if (changed)
		_tncs_prefetch_save_request_map();
}

static Eina_Bool _tncs_prefetch_queue_changed_timer_cb(void *)
{
	if (!prefetch_mgr)
		return ECORE_CALLBACK_CANCEL;
	// The handle is cleared before the signal goes out: a handler that queues an item arms a new
	// timer, and must not delete the one now running, which ends through the CANCEL return.
	prefetch_mgr->queue_changed_timer = NULL;
	int length = tncs_prefetch_request_queue_length();
	TNS_LOGI("queue changed [%d]", length);
	if (prefetch_mgr->queue_changed_signal)
		tn_signal_emit(prefetch_mgr->queue_changed_signal, GINT_TO_POINTER(length));
	return ECORE_CALLBACK_CANCEL;
}

// Restarts the delay at each change, so a burst gives one signal with the final length. With the
// default delay, three quick appends are reported once, five seconds after the third.
static void _tncs_prefetch_queue_status_changed(void)
{
	if (prefetch_mgr->queue_changed_timer)
		ecore_timer_del(prefetch_mgr->queue_changed_timer);
	prefetch_mgr->queue_changed_timer =
		ecore_timer_add(_tncs_prefetch_queue_changed_delay(), _tncs_prefetch_queue_changed_timer_cb, NULL);
	if (!prefetch_mgr->queue_changed_timer)
		TNS_LOGE("ecore_timer_add() failed");
}

/* Takes the item's entry out of the queue; its total, or -1 when it was
 * not queued. */
static int _tncs_prefetch_queue_remove(const char *uri)
{
	g_mutex_lock(&prefetch_queue_lock);
	tncs_prefetch_request_s *item = _tncs_prefetch_find_queue_item(uri);
	int total = -1;
	if (item) {
		total = item->total;
		// Once unlinked the entry belongs to this call alone, so it can be freed after the lock is
		// let go.
		prefetch_mgr->queue = g_list_remove(prefetch_mgr->queue, item);
	}
	g_mutex_unlock(&prefetch_queue_lock);
	if (item) {
		_tncs_prefetch_free_queue_item(item);
		_tncs_prefetch_queue_status_changed();
	}
	// A queued item whose track count is unknown gives 0, which is why an item that was not found
	// has to give -1.
	return total;
}

static void _tncs_prefetch_free_downloaded_tracks(void)
{
	g_list_free_full(prefetch_mgr->downloaded_tracks, free);
	prefetch_mgr->downloaded_tracks = NULL;
}

/* n < 0 keeps the count last shown; else count = n + done base. */
static void _tncs_prefetch_mgr_update_progress_notification(int n)
{
	// A "Downloading done" notice from an earlier run goes away as soon as progress is shown
	// again.
	tqc_noti_delete_all_normal();
	// n is a zero-based track index in the current item. With 8 tracks done in earlier items,
	// index 0 gives count 8.
	if (n >= 0)
		prefetch_last_count = n + prefetch_mgr->done_base;
	int count = prefetch_last_count;
	int total = prefetch_mgr->queue_total;
	// Also guards the division below against a total of 0.
	if (total <= 0) {
		tqc_noti_delete_all_ongoing();
		return;
	}
	notification_h noti = tqc_noti_ongoing_create();
	if (!noti) {
		TNS_LOGE("no ongoing notification");
		return;
	}
	// Count 8 with total 13 shows as 9 out of 13: 9 / 13 * 100 is 69.2, cut to 69. Without the
	// cast to double the integer division would give 0 until the last track.
	int percent = (int)((double)(count + 1) / total * 100.0);
	char *content = g_strdup_printf("%d out of %d (%d%% complete)", count + 1, total, percent);
	TNS_LOGI("noti [Downloading] [%s]", content);
	tqc_noti_set_title_text(noti, "Downloading");
	tqc_noti_set_content_text(noti, content, NULL, 0, NULL);
	tqc_noti_update(noti);
	tqc_noti_free(noti);
	g_free(content);
}

static void _tncs_prefetch_show_done_notification(void)
{
	notification_h noti = tqc_noti_normal_create();
	if (!noti) {
		TNS_LOGE("no normal notification");
		return;
	}
	tqc_noti_set_title_text(noti, "Tunelox");
	tqc_noti_set_content_text(noti, "Downloading done", NULL, 0, NULL);
	tqc_noti_update(noti);
	tqc_noti_free(noti);
}

// Loads the table on first need; one that is already there is not read again, so changes in memory
// are kept. Callers hold prefetch_storage_lock, since the table pointer itself is set here.
static void _tncs_prefetch_ensure_storage_keys(void)
{
	/* A missing or unreadable map leaves an empty table. */
	if (!prefetch_mgr->storage_keys && tqc_prefetch_json_load_storage_key_map(&prefetch_mgr->storage_keys) != 0)
		TNS_LOGI("storageKeyMap empty");
}

/* Caller holds prefetch_storage_lock while it uses the record. */
static tqc_storage_key_s *_tncs_prefetch_storage_record(const char *uri);
static void _tncs_prefetch_remove_unfinished_files(void);

// Empties the books in memory only; the map files are left to the caller. It also arms the queue
// timer, so deinit has to delete that timer afterwards.
static void _tncs_prefetch_clear_all_lists(void)
{
	_tncs_prefetch_drop_queue();
	g_list_free_full(prefetch_mgr->request_map, _tncs_prefetch_free_request);
	prefetch_mgr->request_map = NULL;
	g_rec_mutex_lock(&prefetch_storage_lock);
	tqc_prefetch_json_free_storage_key_map(&prefetch_mgr->storage_keys);
	g_rec_mutex_unlock(&prefetch_storage_lock);
	_tncs_prefetch_free_downloaded_tracks();
	prefetch_mgr->queue_total = 0;
	prefetch_mgr->done_base = 0;
	_tncs_prefetch_queue_status_changed();
}

/* ---- queue --------------------------------------------------------------- */

bool tncs_prefetch_is_track_uri(const char *uri)
{
	// Episodes are handled as single tracks, so both forms count.
	return _tncs_prefetch_contains(uri, "tunelox:track") || _tncs_prefetch_contains(uri, "tunelox:episode");
}

// Reads the count from the list page already cached for the item: first at the normal path, then,
// if that file is not there, by a search for the context uri. No page, an unreadable one or a
// negative count all give 0, which adds nothing to the progress total.
int tncs_prefetch_mgr_get_contents_total_count(const char *uri)
{
	TNCS_PREFETCH_RETV_IF(!uri, 0);
	if (_tncs_prefetch_contains(uri, "tunelox:episode")) {
		TNS_LOGI("total count is 1 due to episode download");
		return 1;
	}
	char *page = tn_lib_path_get_normal_list(uri, 0, 0);
	if (!page || access(page, F_OK) != 0) {
		free(page);
		page = tn_lib_path_find_cached_list_by_context_uri(uri, 0);
	}
	int total = 0;
	if (page && tn_json_get_page_info_from_file(page, NULL, NULL, &total) != 0)
		total = 0;
	free(page);
	return total < 0 ? 0 : total;
}

// Adds an item at the tail and books it as enabled and queued. A second request for a queued uri
// succeeds without a second entry. An empty uri or lack of memory gives -1 before any total or
// record has changed.
int tncs_prefetch_request_queue_append(const char *uri, int index, int is_group)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(-1);
	TNCS_PREFETCH_RETV_IF(!uri || !*uri, -1);
	tqc_prefetch_request_s *r = _tncs_prefetch_find_request(uri);
	// Only the main loop changes the queue, so the answer still holds after the unlock and up to
	// the append below.
	g_mutex_lock(&prefetch_queue_lock);
	bool queued = _tncs_prefetch_find_queue_item(uri) != NULL;
	g_mutex_unlock(&prefetch_queue_lock);
	/* An item is queued once, whatever index a second request names: the
	 * request only hears its state again. */
	if (queued && r && r->state == TNCS_PREFETCH_STATE_DOWNLOADING) {
		TNS_LOGI("!!! already downloading..");
		// Nothing in the record changed; the save gives a write that failed earlier another
		// chance.
		_tncs_prefetch_save_request_map();
		_tncs_prefetch_send_state_event(uri, TNCS_PREFETCH_STATE_DOWNLOADING, r->index);
		return 0;
	}
	if (queued) {
		TNS_LOGI("!!! already queued..");
		_tncs_prefetch_save_request_map();
		_tncs_prefetch_send_state_event(uri, TNCS_PREFETCH_STATE_QUEUED, 0);
		return 0;
	}
	if (index < 0) {
		if (r && r->state == TNCS_PREFETCH_STATE_STOPPED)
			TNS_LOGI("stopped prefetch found .. next index = %d", r->index);
		index = 0;
	}
	// Counted with no lock held, as it may read a file and the engine thread would have to wait.
	int total = tncs_prefetch_mgr_get_contents_total_count(uri);
	TNS_LOGI("prefetch request : %s, index:%d, total:%d, isGroup:%d", uri, index, total, is_group);
	tncs_prefetch_request_s *item = (tncs_prefetch_request_s *)calloc(1, sizeof(*item));
	if (!item || !(item->uri = strdup(uri))) {
		TNS_LOGE("out of memory");
		free(item);
		return -1;
	}
	item->index = index;
	item->is_group = is_group;
	item->state = TNCS_PREFETCH_STATE_QUEUED;
	item->total = total;
	// The entry is complete before it is linked, because the engine thread may read it as soon as
	// the lock is free.
	g_mutex_lock(&prefetch_queue_lock);
	prefetch_mgr->queue = g_list_append(prefetch_mgr->queue, item);
	g_mutex_unlock(&prefetch_queue_lock);
	prefetch_mgr->queue_total += total;
	_tncs_prefetch_queue_status_changed();
	__tncs_prefetch_map_insert_request_or_change_state(uri, 1, TNCS_PREFETCH_STATE_QUEUED, index);
	_tncs_prefetch_send_state_event(uri, TNCS_PREFETCH_STATE_QUEUED, 0);
	// The queue grew during a download: -1 keeps the count and only the total moves, so "4 out of
	// 10" becomes "4 out of 15" after an item of five tracks is queued.
	if (total != 0 && prefetch_mgr->current_item)
		_tncs_prefetch_mgr_update_progress_notification(-1);
	return 0;
}

// Hands out a copy of the head's uri, which the caller frees, so the entry may be removed while
// the engine thread still uses the text. An empty queue also returns 0 and leaves both outputs
// untouched: set the uri to NULL before the call to tell the two apart.
int tncs_prefetch_request_queue_item_get(char **uri, int *index)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(-1);
	TNCS_PREFETCH_RETV_IF(!uri || !index, -1);
	g_mutex_lock(&prefetch_queue_lock);
	tncs_prefetch_request_s *head = prefetch_mgr->queue ? (tncs_prefetch_request_s *)prefetch_mgr->queue->data : NULL;
	if (head) {
		*uri = strdup(head->uri);
		*index = head->index;
	}
	g_mutex_unlock(&prefetch_queue_lock);
	return 0;
}

// Takes prefetch_queue_lock itself, and a GMutex is not recursive, so it must not be called with
// that lock held.
int tncs_prefetch_request_queue_length(void)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(0);
	g_mutex_lock(&prefetch_queue_lock);
	int n = (int)g_list_length(prefetch_mgr->queue);
	g_mutex_unlock(&prefetch_queue_lock);
	TNS_LOGI("queue size = %d", n);
	return n;
}

// The caller frees the copy; NULL with result 0 means there is no current item.
int tncs_prefetch_get_current_prefetching_item(char **uri)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(-1);
	TNCS_PREFETCH_RETV_IF(!uri, -1);
	*uri = prefetch_mgr->current_item ? strdup(prefetch_mgr->current_item) : NULL;
	return 0;
}

// Makes uri the current item, marks it downloading in its request record and its queue entry, and
// publishes the new status. uri must not be the pointer held in current_item, since that text is
// freed before the copy is made.
void tncs_prefetch_request_prefetch_Item(const char *uri, int index)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(/* void */);
	TNCS_PREFETCH_RET_IF(!uri);
	TNS_LOGI("%s, %d", uri, index);
	_tncs_prefetch_free_downloaded_tracks();
	free(prefetch_mgr->current_item);
	prefetch_mgr->current_item = strdup(uri);
	tqc_prefetch_request_s *r = _tncs_prefetch_find_request(uri);
	if (r) {
		// Counted again, because the list page may have reached the cache after the item was
		// queued. The new total goes into the status text, while queue_total keeps the count taken
		// at queueing.
		r->total = tncs_prefetch_mgr_get_contents_total_count(uri);
		prefetch_mgr->current_total = r->total;
	}
	g_mutex_lock(&prefetch_queue_lock);
	// The entry stays in the queue while it downloads, until the item is done or turned off or the
	// queue is cleared.
	tncs_prefetch_request_s *item = _tncs_prefetch_find_queue_item(uri);
	if (item)
		item->state = TNCS_PREFETCH_STATE_DOWNLOADING;
	g_mutex_unlock(&prefetch_queue_lock);
	__tncs_prefetch_map_insert_request_or_change_state(uri, -1, TNCS_PREFETCH_STATE_DOWNLOADING, index);
	_tncs_prefetch_publish_group_status(uri, prefetch_mgr->current_total, index);
	// Wipes the track text left by the item before.
	_tncs_prefetch_publish_track_status(NULL, 0);
	_tncs_prefetch_send_state_event(uri, TNCS_PREFETCH_STATE_DOWNLOADING, 0);
}

// Publishes where the current item stands. progress is used as the track's index in the item and
// goes into the group text, which is written only for status 0, the start of a track. A uri that
// is no track is ignored.
void tncs_prefetch_set_item_progress(const char *uri, int progress, int status)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(/* void */);
	TNCS_PREFETCH_RET_IF(!uri);
	if (!tncs_prefetch_is_track_uri(uri))
		return;
	if (status == 0)
		_tncs_prefetch_publish_group_status(prefetch_mgr->current_item, prefetch_mgr->current_total, progress);
	_tncs_prefetch_publish_track_status(uri, status);
	// Lets the track-done step know that this track has been reported.
	prefetch_mgr->current_track_status = status;
}

/* The track's storage record is marked downloaded; event 1019 tells the
 * clients. */
static void _tncs_prefetch_book_track_stored(const char *uri)
{
	// A record is made when a storage key arrives, so the key has to be stored before the track is
	// booked; without a record the booking is only logged.
	g_rec_mutex_lock(&prefetch_storage_lock);
	tqc_storage_key_s *key = _tncs_prefetch_storage_record(uri);
	if (key) {
		key->is_downloaded = 1;
		_tncs_prefetch_save_storage_keys();
	}
	g_rec_mutex_unlock(&prefetch_storage_lock);
	// After the unlock key is only compared with NULL, not read through. The event is sent without
	// the lock, so sending does not hold up the engine thread.
	if (key)
		tncs_msg_mgr_broadcast_event(TQC_EVENT_PREFETCH_STORAGE_CHANGED, 0);
	else
		TNS_LOGE("no storage map data [%s]", uri);
}

// Books one finished track of the current item: request index, finished list, storage flag, event
// and notification. A failed track only moves the last index on and resets the status.
static int _tncs_prefetch_track_done(const char *uri, int index, int error)
{
	// Set for failed tracks too: the item-done step reads it to learn how far the item got.
	prefetch_last_index = index;
	prefetch_mgr->current_track_index = index;
	if (error) {
		prefetch_mgr->current_track_status = 0;
		return 0;
	}
	if (prefetch_mgr->current_track_status == 0) {
		/* The engine reported no progress for this track: show its start
		 * and end now. */
		tncs_prefetch_set_item_progress(uri, index, 0);
		// Blocks the main loop for 100 ms between two writes of the same published key, so that a
		// watcher has time to see the start before the end replaces it.
		g_usleep(100000);
		tncs_prefetch_set_item_progress(uri, index, TNCS_PREFETCH_TRACK_DONE);
	}
	if (prefetch_mgr->current_item)
		__tncs_prefetch_map_insert_request_or_change_state(prefetch_mgr->current_item, -1,
								   TNCS_PREFETCH_STATE_DOWNLOADING, index);
	// A track reported twice is listed once. The list becomes the group's entry in trackMap when
	// the item ends.
	if (!g_list_find_custom(prefetch_mgr->downloaded_tracks, uri, (GCompareFunc)strcmp))
		prefetch_mgr->downloaded_tracks = g_list_append(prefetch_mgr->downloaded_tracks, strdup(uri));
	_tncs_prefetch_book_track_stored(uri);
	_tncs_prefetch_send_state_event(uri, TNCS_PREFETCH_STATE_DOWNLOADED, 0);
	_tncs_prefetch_mgr_update_progress_notification(index);
	// Back to 0 for the next track, whose first report has to be told apart from this one's.
	prefetch_mgr->current_track_status = 0;
	return 0;
}

// Closes an item: takes it out of the queue, sets its final state, then either ends the run or
// carries the finished part over to the next item. Returns 1 when the item was queued and 0 when
// it was not; its record is updated in both cases.
static int _tncs_prefetch_item_done(const char *uri, int index, int error)
{
	int last = prefetch_last_index;
	int total = _tncs_prefetch_queue_remove(uri);
	int found = total >= 0 ? 1 : 0;
	if (total < 0)
		total = 0;
	if (!error) {
		/* An item that is one track ends with it, and no track done
		 * booked its files. */
		if (tncs_prefetch_is_track_uri(uri))
			_tncs_prefetch_book_track_stored(uri);
		// uri is still used below, so it must not be the pointer freed here.
		free(prefetch_mgr->current_item);
		prefetch_mgr->current_item = NULL;
		_tncs_prefetch_publish_group_status(NULL, 0, 0);
		__tncs_prefetch_map_insert_request_or_change_state(uri, -1, TNCS_PREFETCH_STATE_DOWNLOADED, index);
		_tncs_prefetch_send_state_event(uri, TNCS_PREFETCH_STATE_DOWNLOADED, 0);
		// Later clean-ups use this track list to keep the files of the group; an item without
		// finished tracks adds none.
		if (prefetch_mgr->downloaded_tracks) {
			if (tqc_prefetch_json_update_track_list(uri, prefetch_mgr->downloaded_tracks) != 0)
				TNS_LOGE("trackMap not updated [%s]", uri);
			_tncs_prefetch_free_downloaded_tracks();
		}
	} else {
		// The files go first, which may free the room that saving the changed record needs.
		_tncs_prefetch_remove_unfinished_files();
		__tncs_prefetch_map_insert_request_or_change_state(uri, -1, TNCS_PREFETCH_STATE_NONE, index);
		_tncs_prefetch_send_state_event(uri, TNCS_PREFETCH_STATE_NONE, 0);
	}
	// With nothing left the run is over, and both counters start from 0 for the next one.
	if (tncs_prefetch_request_queue_length() == 0) {
		prefetch_mgr->queue_total = 0;
		prefetch_mgr->done_base = 0;
		tqc_noti_delete_all_ongoing();
		if (!error) {
			TNS_LOGI("show noti");
			_tncs_prefetch_show_done_notification();
		} else {
			TNS_LOGI("remove noti");
			tqc_noti_delete_all_normal();
		}
	} else if (total != 0 && prefetch_mgr->queue_total != 0) {
		if (!error) {
			// Items of 10 and 5 tracks give a total of 15. If the first ends at index 7, 8 tracks
			// are done: the total drops by 10 - 8 to 13 and the base rises to 8, so the next item
			// starts at 9 out of 13.
			prefetch_mgr->queue_total -= total - (last + 1);
			prefetch_mgr->done_base += last + 1;
		} else {
			// A failed item leaves with its whole count: 15 less 10 gives 5, and the base does not
			// move.
			prefetch_mgr->queue_total -= total;
		}
	}
	prefetch_mgr->current_track_index = 0;
	prefetch_mgr->current_track_status = 0;
	return found;
}

// Takes the reports of finished work: kind 1 is one track, kind 2 the whole item, and any other is
// refused with -1. Track reports have to come before the report of their item, which uses up the
// list they build.
int tncs_prefetch_request_queue_done(const char *uri, int index, int error, int kind)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(-1);
	TNCS_PREFETCH_RETV_IF(!uri, -1);
	if (kind == 1)
		return _tncs_prefetch_track_done(uri, index, error);
	if (kind == 2)
		return _tncs_prefetch_item_done(uri, index, error);
	TNS_LOGE("unknown kind [%d]", kind);
	return -1;
}

int tncs_prefetch_request_queue_stop(const char *uri, int index)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(-1);
	TNCS_PREFETCH_RETV_IF(!uri, -1);
	// The published texts describe the current item, so stopping another one leaves them alone.
	if (prefetch_mgr->current_item && strcmp(prefetch_mgr->current_item, uri) == 0) {
		free(prefetch_mgr->current_item);
		prefetch_mgr->current_item = NULL;
		_tncs_prefetch_publish_track_status(NULL, 0);
		_tncs_prefetch_publish_group_status(NULL, 0, 0);
	}
	/* What the stopped track left frees the room the record needs. */
	_tncs_prefetch_remove_unfinished_files();
	__tncs_prefetch_map_insert_request_or_change_state(uri, -1, TNCS_PREFETCH_STATE_STOPPED, index);
	_tncs_prefetch_send_state_event(uri, TNCS_PREFETCH_STATE_STOPPED, index);
	// While entries remain in the queue, the totals and the notification stay as they are.
	if (tncs_prefetch_request_queue_length() == 0) {
		prefetch_mgr->queue_total = 0;
		prefetch_mgr->done_base = 0;
		prefetch_mgr->current_track_index = 0;
		tqc_noti_delete_all_ongoing();
	}
	// The finished tracks of the stopped item are dropped from the group list but stay booked in
	// the storage table.
	_tncs_prefetch_free_downloaded_tracks();
	prefetch_mgr->current_track_status = 0;
	return 0;
}

// Turns an item off: its record, if there is one, keeps its index but loses its state and the
// enabled flag. No file is deleted here; the unchecked-cache clean-up removes those that no
// enabled group keeps.
void tncs_prefetch_request_prefetch_off(const char *uri)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(/* void */);
	TNCS_PREFETCH_RET_IF(!uri);
	TNS_LOGI("prefetch off [%s]", uri);
	tqc_prefetch_request_s *r = _tncs_prefetch_find_request(uri);
	if (r)
		__tncs_prefetch_map_insert_request_or_change_state(uri, 0, TNCS_PREFETCH_STATE_NONE, r->index);
	_tncs_prefetch_send_state_event(uri, TNCS_PREFETCH_STATE_NONE, 0);
	int total = _tncs_prefetch_queue_remove(uri);
	// A total of 0 or -1, for an unknown count or an item not queued, leaves the progress as it
	// is.
	if (total > 0 && prefetch_mgr->queue_total != 0) {
		prefetch_mgr->queue_total -= total;
		bool current = prefetch_mgr->current_item && strcmp(prefetch_mgr->current_item, uri) == 0;
		// Turning off the current item falls back to the base count, since its own tracks leave
		// the run: with base 8 the text shows 9 again.
		_tncs_prefetch_mgr_update_progress_notification(current ? 0 : -1);
	}
	/* The total still counts the items done before: with nothing left
	 * to download (a refused start), the ongoing notification would stay. */
	if (prefetch_mgr->queue_total != 0 && tncs_prefetch_request_queue_length() == 0) {
		prefetch_mgr->queue_total = 0;
		prefetch_mgr->done_base = 0;
		tqc_noti_delete_all_ongoing();
	}
}

// Drops every queue entry, also that of a running download, but resets only records in state
// QUEUED; a DOWNLOADING record keeps its state. The map is saved and announced once after the
// loop, not for each record.
void tncs_prefetch_request_clear_queue(void)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(/* void */);
	_tncs_prefetch_drop_queue();
	bool changed = false;
	for (GList *l = prefetch_mgr->request_map; l; l = l->next) {
		tqc_prefetch_request_s *r = (tqc_prefetch_request_s *)l->data;
		if (r && r->state == TNCS_PREFETCH_STATE_QUEUED) {
			r->enabled = 0;
			r->state = TNCS_PREFETCH_STATE_NONE;
			changed = true;
		}
	}
	/* Nothing left to download: the ongoing notification of the items
	 * dropped would stay. */
	if (prefetch_mgr->queue_total != 0) {
		prefetch_mgr->queue_total = 0;
		prefetch_mgr->done_base = 0;
		tqc_noti_delete_all_ongoing();
	}
	if (changed) {
		TNS_LOGI("remove queued request");
		_tncs_prefetch_save_request_map();
		_tncs_prefetch_send_state_event(TNCS_PREFETCH_RELOAD_URI, 0, 0);
	}
}

/* ---- maps and files ------------------------------------------------------ */

int tncs_prefetch_get_group_item_state(const char *uri)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(0);
	TNCS_PREFETCH_RETV_IF(!uri, 0);
	tqc_prefetch_request_s *r = _tncs_prefetch_find_request(uri);
	// A turned-off item reads as 0, whatever state its record still holds.
	return r && r->enabled ? r->state : 0;
}

static int _tncs_prefetch_update_track_key_map(const char *key, const char *uri, int kind);

// Holds the lock around the worker below, so the worker's early returns need no unlock of their
// own.
int tncs_prefetch_update_track_key_map(const char *key, const char *uri, int kind)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(-1);
	TNCS_PREFETCH_RETV_IF(!key || !uri, -1);
	g_rec_mutex_lock(&prefetch_storage_lock);
	int r = _tncs_prefetch_update_track_key_map(key, uri, kind);
	g_rec_mutex_unlock(&prefetch_storage_lock);
	return r;
}

// Stores one storage key for a uri: kind 0 is the content key, kind 1 the metadata key. A missing
// record is made first and starts as not downloaded. Any other kind, or a key that is already
// stored, returns 0 without a write.
static int _tncs_prefetch_update_track_key_map(const char *key, const char *uri, int kind)
{
	_tncs_prefetch_ensure_storage_keys();
	if (!prefetch_mgr->storage_keys)
		return -1;
	tqc_storage_key_s *rec = (tqc_storage_key_s *)g_hash_table_lookup(prefetch_mgr->storage_keys, uri);
	if (!rec) {
		rec = (tqc_storage_key_s *)calloc(1, sizeof(*rec));
		char *name = strdup(uri);
		// The strdup of rec->uri comes last, so when a step fails that field is still unset and
		// the two frees cover everything.
		if (!rec || !name || !(rec->uri = strdup(uri))) {
			TNS_LOGE("out of memory");
			free(name);
			free(rec);
			return -1;
		}
		g_hash_table_replace(prefetch_mgr->storage_keys, name, rec);
	}
	char **slot = kind == 0 ? &rec->content_key : kind == 1 ? &rec->metadata_key : NULL;
	if (!slot || (*slot && strcmp(*slot, key) == 0))
		return 0;
	// The copy is made before the old key is freed: if memory runs out, the record keeps its old
	// key.
	char *copy = strdup(key);
	if (!copy) {
		TNS_LOGE("out of memory");
		return -1;
	}
	free(*slot);
	*slot = copy;
	_tncs_prefetch_save_storage_keys();
	return 0;
}

// NULL means the uri has no record. The table is loaded on first use, so even a plain question may
// read the file.
static tqc_storage_key_s *_tncs_prefetch_storage_record(const char *uri)
{
	_tncs_prefetch_ensure_storage_keys();
	return prefetch_mgr->storage_keys ? (tqc_storage_key_s *)g_hash_table_lookup(prefetch_mgr->storage_keys, uri)
					  : NULL;
}

bool tncs_prefetch_is_metadata_exist(const char *uri)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(false);
	TNCS_PREFETCH_RETV_IF(!uri, false);
	g_rec_mutex_lock(&prefetch_storage_lock);
	tqc_storage_key_s *rec = _tncs_prefetch_storage_record(uri);
	// The check stays inside the lock, as it works on the record and a key update on the main loop
	// may free the key texts.
	bool exist = rec && tqc_prefetch_json_is_offline_playlist_metadata_exist(rec);
	g_rec_mutex_unlock(&prefetch_storage_lock);
	return exist;
}

bool tncs_prefetch_is_track_downloaded(const char *uri)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(false);
	TNCS_PREFETCH_RETV_IF(!uri, false);
	g_rec_mutex_lock(&prefetch_storage_lock);
	tqc_storage_key_s *rec = _tncs_prefetch_storage_record(uri);
	// Both must hold: the flag alone may be out of date after files were removed, and a file alone
	// may be only partly written.
	bool downloaded = rec && tqc_prefetch_json_is_offline_track_exist(rec) && rec->is_downloaded;
	g_rec_mutex_unlock(&prefetch_storage_lock);
	return downloaded;
}

// Counts by the books without looking at the files, so it can exceed what the question for each
// single track would give until a clean-up resets stale flags.
int tncs_prefetch_mgr_get_downloaded_track_count(void)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(0);
	int n = 0;
	g_rec_mutex_lock(&prefetch_storage_lock);
	_tncs_prefetch_ensure_storage_keys();
	if (prefetch_mgr->storage_keys) {
		GHashTableIter it;
		gpointer value;
		g_hash_table_iter_init(&it, prefetch_mgr->storage_keys);
		while (g_hash_table_iter_next(&it, NULL, &value)) {
			tqc_storage_key_s *rec = (tqc_storage_key_s *)value;
			if (rec && rec->content_key && rec->is_downloaded)
				n++;
		}
	}
	g_rec_mutex_unlock(&prefetch_storage_lock);
	return n;
}

/* Removes path; a failure is logged and the clean-up goes on. */
static void _tncs_prefetch_remove_file(const char *dir, const char *name)
{
	// No separator is added, so dir has to end with a slash. A file that is already gone is no
	// failure.
	char *path = g_strdup_printf("%s%s", dir, name);
	if (unlink(path) != 0 && errno != ENOENT)
		TNS_LOGE("fail to remove [%s] [%d]", name, errno);
	g_free(path);
}

/* Removes the files of the engine's offline directory that doomed picks;
 * the names are read first, the directory is not changed while read. -1
 * when the directory cannot be read. */
static int _tncs_prefetch_remove_offline_files(bool (*doomed)(const char *name, void *data), void *data)
{
	char *dir = tn_lib_path_get_xeng_offline_cache();
	DIR *d = dir ? opendir(dir) : NULL;
	if (!d) {
		free(dir);
		return -1;
	}
	GPtrArray *names = g_ptr_array_new_with_free_func(g_free);
	while (struct dirent *e = readdir(d))
		if (doomed(e->d_name, data))
			g_ptr_array_add(names, g_strdup(e->d_name));
	closedir(d);
	for (guint i = 0; i < names->len; i++)
		_tncs_prefetch_remove_file(dir, (const char *)g_ptr_array_index(names, i));
	g_ptr_array_free(names, TRUE);
	free(dir);
	return 0;
}

/* Every file the engine wrote: not its own "_" files nor the login blob. */
static bool _tncs_prefetch_is_engine_file(const char *name, void *)
{
	return strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && name[0] != '_' &&
	       strcmp(name, TNCS_PREFETCH_LOGIN_BLOB_FILE) != 0;
}

/* A storage file ("<key>.tn") whose key is not in the keep set. */
static bool _tncs_prefetch_is_unkept_storage_file(const char *name, void *keep)
{
	// The last dot splits the name: "ab12.tn" gives the key "ab12". Names that start with "_",
	// have no dot or end otherwise are left alone, so only storage files can be picked.
	const char *dot = strrchr(name, '.');
	if (name[0] == '_' || !dot || strcmp(dot + 1, TNCS_PREFETCH_STORAGE_EXT) != 0)
		return false;
	char *key = g_strndup(name, (gsize)(dot - name));
	bool doomed = !g_hash_table_contains((GHashTable *)keep, key);
	g_free(key);
	return doomed;
}

// Empties the offline store: first the lists, then the two map files, then the engine's files. A
// file that cannot be removed is logged and does not stop the rest, and the result is 0 even then.
int tncs_prefetch_delete_prefetched_files(void)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(0);
	_tncs_prefetch_clear_all_lists();
	char *track_map = tn_lib_path_get_prefetched_track_map_path();
	char *request_map = tn_lib_path_get_prefetched_request_map_path();
	if (track_map && access(track_map, F_OK) == 0 && unlink(track_map) != 0)
		TNS_LOGE("fail to remove track map");
	if (request_map && access(request_map, F_OK) == 0 && unlink(request_map) != 0)
		TNS_LOGE("fail to remove request map");
	free(track_map);
	free(request_map);
	if (_tncs_prefetch_remove_offline_files(_tncs_prefetch_is_engine_file, NULL) != 0)
		TNS_LOGE("offline directory not readable");
	/* The storage map went with the files: an empty table, so no stale
	 * map is read back. */
	g_rec_mutex_lock(&prefetch_storage_lock);
	tqc_prefetch_json_load_storage_key_map(&prefetch_mgr->storage_keys);
	g_rec_mutex_unlock(&prefetch_storage_lock);
	_tncs_prefetch_send_state_event(NULL, 0, 0);
	return 0;
}

// Adds both keys of a uri to the keep set, as each key names a storage file of its own. The set
// gets copies and does not depend on the records afterwards.
static void __check_storage_key_and_insert(GHashTable *keep, const char *uri)
{
	tqc_storage_key_s *rec = _tncs_prefetch_storage_record(uri);
	if (!rec)
		return;
	if (rec->content_key)
		g_hash_table_add(keep, g_strdup(rec->content_key));
	if (rec->metadata_key)
		g_hash_table_add(keep, g_strdup(rec->metadata_key));
}

// Returns the group inside the loaded list, so the result is valid only until that list is freed.
static const tqc_track_group_s *_find_group(GList *groups, const char *uri)
{
	for (GList *l = groups; l; l = l->next) {
		const tqc_track_group_s *g = (const tqc_track_group_s *)l->data;
		if (g && g->uri && strcmp(g->uri, uri) == 0)
			return g;
	}
	return NULL;
}

/* Keeps the keys of a downloaded group: its own record's and those of the
 * tracks trackMap lists for it. Caller holds prefetch_storage_lock. */
static void _tncs_prefetch_keep_group(GHashTable *keep, GList *groups, const char *uri)
{
	__check_storage_key_and_insert(keep, uri);
	const tqc_track_group_s *g = _find_group(groups, uri);
	// The condition also covers a group that trackMap does not list and one without tracks; then
	// only the group's own keys are kept.
	for (int32_t i = 0; g && g->tracks && i < g->count; i++)
		if (g->tracks[i])
			__check_storage_key_and_insert(keep, g->tracks[i]);
}

// Carries the keep set and a counter through the single data pointer of the directory walk.
typedef struct {
	GHashTable *keep;
	int doomed;
} tncs_prefetch_sweep_s;

static bool _tncs_prefetch_is_unfinished_file(const char *name, void *data)
{
	tncs_prefetch_sweep_s *sweep = (tncs_prefetch_sweep_s *)data;
	if (!_tncs_prefetch_is_unkept_storage_file(name, sweep->keep))
		return false;
	TNS_LOGI("unfinished storage file [%s]", name);
	sweep->doomed++;
	return true;
}

/* Removes what unfinished downloads left in the engine's folder: the files
 * of tracks never booked as downloaded (a download stopped, failed or ran
 * out of room while they were written) and files no storage record names
 * (their record could not be written). Downloaded tracks, every file of a
 * downloaded group and the groups' own files stay. The room freed, the
 * maps that could not be written are written again; when there is still
 * no room for them, what no enabled downloaded group keeps goes too, as
 * when storage runs short. */
static void _tncs_prefetch_remove_unfinished_files(void)
{
	GList *groups = NULL;
	tqc_prefetch_json_load_track_map(&groups);
	tncs_prefetch_sweep_s sweep = {g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL), 0};
	g_rec_mutex_lock(&prefetch_storage_lock);
	// First pass: enabled, downloaded groups are kept whole, including tracks whose own record is
	// not booked.
	for (GList *l = prefetch_mgr->request_map; l; l = l->next) {
		const tqc_prefetch_request_s *r = (const tqc_prefetch_request_s *)l->data;
		if (r && r->uri && r->enabled && (r->state & TNCS_PREFETCH_STATE_DOWNLOADED))
			_tncs_prefetch_keep_group(sweep.keep, groups, r->uri);
	}
	_tncs_prefetch_ensure_storage_keys();
	if (prefetch_mgr->storage_keys) {
		GHashTableIter it;
		gpointer value;
		g_hash_table_iter_init(&it, prefetch_mgr->storage_keys);
		while (g_hash_table_iter_next(&it, NULL, &value)) {
			const tqc_storage_key_s *rec = (const tqc_storage_key_s *)value;
			// Second pass: booked tracks are kept whatever group they came from, and so are
			// records that are not tracks, since the booking that sets is_downloaded is done for
			// tracks.
			if (rec && rec->uri && (rec->is_downloaded || !tncs_prefetch_is_track_uri(rec->uri)))
				__check_storage_key_and_insert(sweep.keep, rec->uri);
		}
	}
	_tncs_prefetch_remove_offline_files(_tncs_prefetch_is_unfinished_file, &sweep);
	// Tried again only now, when the files just removed may have made room.
	if (prefetch_mgr->storage_keys_unsaved)
		_tncs_prefetch_save_storage_keys();
	g_rec_mutex_unlock(&prefetch_storage_lock);
	if (sweep.doomed)
		TNS_LOGI("%d unfinished storage files removed", sweep.doomed);
	if (prefetch_mgr->request_map_unsaved)
		_tncs_prefetch_save_request_map();
	g_hash_table_destroy(sweep.keep);
	tqc_prefetch_json_free_track_map(&groups);
	if (prefetch_mgr->request_map_unsaved || prefetch_mgr->storage_keys_unsaved) {
		TNS_LOGE("no room for the maps: remove unchecked cache");
		// This saves the storage keys itself, so only requestMap needs another try after it. It
		// does not call back here, so the two cannot loop.
		tncs_prefetch_mgr_remove_unchecked_cache();
		if (prefetch_mgr->request_map_unsaved)
			_tncs_prefetch_save_request_map();
	}
}

// Removes the storage files that no enabled, downloaded group keeps. A track shared by two groups
// stays while one of them is enabled. Unlike the sweep of unfinished files, it does not spare a
// track for being booked, so the finished tracks of a stopped item go too.
int tncs_prefetch_mgr_remove_unchecked_cache(void)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(-1);
	TNS_LOGI("start");
	g_rec_mutex_lock(&prefetch_storage_lock);
	GList *groups = NULL;
	tqc_prefetch_json_load_track_map(&groups);
	GHashTable *keep = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
	bool requests_changed = false, storage_changed = false;
	for (GList *l = prefetch_mgr->request_map; l; l = l->next) {
		tqc_prefetch_request_s *r = (tqc_prefetch_request_s *)l->data;
		if (!r || !r->uri || !(r->state & TNCS_PREFETCH_STATE_DOWNLOADED))
			continue;
		// A turned-off group still marked downloaded loses that state, since its files are about
		// to go.
		if (!r->enabled) {
			r->state = TNCS_PREFETCH_STATE_NONE;
			requests_changed = true;
			continue;
		}
		_tncs_prefetch_keep_group(keep, groups, r->uri);
	}
	if (requests_changed)
		_tncs_prefetch_save_request_map();
	_tncs_prefetch_remove_offline_files(_tncs_prefetch_is_unkept_storage_file, keep);
	if (prefetch_mgr->storage_keys) {
		GHashTableIter it;
		gpointer value;
		g_hash_table_iter_init(&it, prefetch_mgr->storage_keys);
		while (g_hash_table_iter_next(&it, NULL, &value)) {
			tqc_storage_key_s *rec = (tqc_storage_key_s *)value;
			// Records stay in the table with their keys; only the flag of a track whose file is
			// gone is cleared.
			if (rec && rec->is_downloaded && !tqc_prefetch_json_is_offline_track_exist(rec))
				rec->is_downloaded = 0;
		}
		_tncs_prefetch_save_storage_keys();
		storage_changed = true;
	}
	g_rec_mutex_unlock(&prefetch_storage_lock);
	if (storage_changed)
		tncs_msg_mgr_broadcast_event(TQC_EVENT_PREFETCH_STORAGE_CHANGED, 0);
	tqc_prefetch_json_free_track_map(&groups);
	g_hash_table_destroy(keep);
	TNS_LOGI("done");
	return 0;
}

/* ---- sync ---------------------------------------------------------------- */

int tncs_prefetch_set_sync_reserve(const char *uri)
{
	// Reserving only marks the request record and adds nothing to the queue; the find step below
	// moves reserved items there.
	TNCS_PREFETCH_RETV_IF_NO_MGR(-1);
	TNCS_PREFETCH_RETV_IF(!uri, -1);
	__tncs_prefetch_map_insert_request_or_change_state(uri, -1, TNCS_PREFETCH_STATE_RESERVED, 0);
	return 0;
}

// Counts reserved records whether enabled or not, while the queueing step takes enabled ones only.
int tncs_prefetch_get_sync_reserved_count(void)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(0);
	int n = 0;
	for (GList *l = prefetch_mgr->request_map; l; l = l->next) {
		tqc_prefetch_request_s *r = (tqc_prefetch_request_s *)l->data;
		if (r && r->state == TNCS_PREFETCH_STATE_RESERVED)
			n++;
	}
	return n;
}

// Queues up to max reserved items, in map order and from index 0, and returns how many were
// accepted. A refused item uses up no place: with max 2 and three items of which the first is
// refused, the other two are queued.
int tncs_prefetch_find_sync_reserved_and_add_to_queue(int max)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(0);
	/* Queueing changes the map: collect first. */
	GList *found = NULL;
	for (GList *l = prefetch_mgr->request_map; l; l = l->next) {
		tqc_prefetch_request_s *r = (tqc_prefetch_request_s *)l->data;
		if (r && r->uri && r->enabled && r->state == TNCS_PREFETCH_STATE_RESERVED)
			found = g_list_append(found, strdup(r->uri));
	}
	int n = 0;
	for (GList *l = found; l && n < max; l = l->next) {
		TNS_LOGI("sync reserevd item found [%s]", (const char *)l->data);
		if (tncs_prefetch_request_queue_append((const char *)l->data, 0, 1) == 0)
			n++;
	}
	g_list_free_full(found, free);
	return n;
}

// Appends to the list it is given, so the pointer must hold NULL or a valid list before the call.
// The texts are copies, released together with the list by the free function below.
int tncs_prefetch_get_downloaded_item_uri_list(GList **list)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(-1);
	TNCS_PREFETCH_RETV_IF(!list, -1);
	for (GList *l = prefetch_mgr->request_map; l; l = l->next) {
		tqc_prefetch_request_s *r = (tqc_prefetch_request_s *)l->data;
		if (r && r->uri && r->enabled && r->state == TNCS_PREFETCH_STATE_DOWNLOADED)
			*list = g_list_append(*list, strdup(r->uri));
	}
	return 0;
}

int tncs_prefetch_free_item_uri_list(GList *list)
{
	g_list_free_full(list, free);
	return 0;
}

// The signal is made on the first request and deleted by deinit, so an id must be fetched again
// after a later init.
unsigned int tncs_prefetch_get_queue_changed_signal(void)
{
	TNCS_PREFETCH_RETV_IF_NO_MGR(0);
	if (!prefetch_mgr->queue_changed_signal)
		prefetch_mgr->queue_changed_signal = tn_signal_new();
	return prefetch_mgr->queue_changed_signal;
}

/* ---- life cycle ---------------------------------------------------------- */

/* A map file that is there but could not be loaded; takes path. */
static bool _tncs_prefetch_map_damaged(char *path, int loaded)
{
	// A file that does not exist is a normal first start, not damage.
	bool damaged = loaded != 0 && path && g_file_test(path, G_FILE_TEST_EXISTS);
	free(path);
	return damaged;
}

/* A damaged trackMap would refuse every later track list: it goes, and
 * with it the track lists of the groups downloaded so far. */
static void _tncs_prefetch_drop_damaged_track_map(void)
{
	GList *groups = NULL;
	char *path = tn_lib_path_get_prefetched_track_map_path();
	// The load runs only when the file exists, so a failure here means damage and not absence.
	if (path && g_file_test(path, G_FILE_TEST_EXISTS) && tqc_prefetch_json_load_track_map(&groups) != 0) {
		TNS_LOGE("trackMap damaged: the track lists of the downloaded groups are dropped");
		if (unlink(path) != 0)
			TNS_LOGE("fail to remove track map");
	}
	tqc_prefetch_json_free_track_map(&groups);
	free(path);
}

/* requestMap could not be read: each group trackMap lists as downloaded
 * comes back downloaded and enabled while files of its tracks are there;
 * the rest of what the map held (queued, stopped and turned-off groups)
 * is lost. */
static void _tncs_prefetch_restore_request_map(void)
{
	GList *groups = NULL;
	tqc_prefetch_json_load_track_map(&groups);
	int restored = 0;
	g_rec_mutex_lock(&prefetch_storage_lock);
	for (GList *l = groups; l; l = l->next) {
		const tqc_track_group_s *g = (const tqc_track_group_s *)l->data;
		if (!g || !g->uri || _tncs_prefetch_find_request(g->uri))
			continue;
		int kept = 0;
		for (int32_t i = 0; g->tracks && i < g->count; i++) {
			const tqc_storage_key_s *rec = g->tracks[i] ? _tncs_prefetch_storage_record(g->tracks[i]) : NULL;
			// A track counts when it is booked and its file is there, and one such track brings
			// the group back. Of 12 tracks with 3 left, the group returns with total 12; with none
			// left it is dropped.
			if (rec && rec->is_downloaded && tqc_prefetch_json_is_offline_track_exist(rec))
				kept++;
		}
		// r is NULL both when no track was kept and when memory ran out, so the two cases share
		// the path that logs and goes on to the next group.
		tqc_prefetch_request_s *r = kept ? (tqc_prefetch_request_s *)calloc(1, sizeof(*r)) : NULL;
		if (r && !(r->uri = strdup(g->uri))) {
			free(r);
			r = NULL;
		}
		if (!r) {
			TNS_LOGE("requestMap damaged: [%s] dropped, %d of its %d tracks kept", g->uri, kept, g->count);
			continue;
		}
		r->enabled = 1;
		r->state = TNCS_PREFETCH_STATE_DOWNLOADED;
		r->total = g->count;
		prefetch_mgr->request_map = g_list_append(prefetch_mgr->request_map, r);
		TNS_LOGI("requestMap damaged: [%s] restored, %d of its %d tracks kept", g->uri, kept, g->count);
		restored++;
	}
	g_rec_mutex_unlock(&prefetch_storage_lock);
	tqc_prefetch_json_free_track_map(&groups);
	TNS_LOGE("requestMap damaged: %d downloaded groups restored, no other request kept", restored);
}

// Loads the maps in the order they depend on each other: requests, storage records, then trackMap,
// from which lost requests are rebuilt. A second call does nothing. A damaged map is rebuilt or
// dropped and does not make init fail; only lack of memory for the manager gives -1.
int tncs_prefetch_mgr_init(void)
{
	if (prefetch_mgr)
		return 0;
	prefetch_mgr = (tncs_prefetch_mgr_s *)calloc(1, sizeof(*prefetch_mgr));
	if (!prefetch_mgr) {
		TNS_LOGE("out of memory");
		return -1;
	}
	prefetch_last_count = 0;
	prefetch_last_index = 0;
	bool requests_damaged = _tncs_prefetch_map_damaged(
		tn_lib_path_get_prefetched_request_map_path(),
		tqc_prefetch_json_load_prefetch_map(&prefetch_mgr->request_map));
	/* A queue or download the previous run left unfinished. */
	int unfinished = tqc_prefetch_json_stop_unfinished(prefetch_mgr->request_map);
	g_rec_mutex_lock(&prefetch_storage_lock);
	bool keys_damaged = _tncs_prefetch_map_damaged(tn_lib_path_get_storage_key_map_path(),
						       tqc_prefetch_json_load_storage_key_map(&prefetch_mgr->storage_keys));
	g_rec_mutex_unlock(&prefetch_storage_lock);
	// Runs before the restore, which reads trackMap and should not meet a damaged one.
	_tncs_prefetch_drop_damaged_track_map();
	if (requests_damaged)
		_tncs_prefetch_restore_request_map();
	/* The books disagree with the folder: what they no longer name goes
	 * first, then they are written. Without the storage records nothing
	 * tells a kept file from a stray one. */
	if (keys_damaged)
		TNS_LOGE("storageKeyMap damaged: its records are dropped, the offline files stay");
	else if (requests_damaged)
		tncs_prefetch_mgr_remove_unchecked_cache();
	else if (unfinished > 0)
		_tncs_prefetch_remove_unfinished_files();
	if (unfinished > 0 || requests_damaged) {
		char *path = tn_lib_path_get_prefetched_request_map_path();
		// The save skips an empty list, so the old file has to be removed instead, or the next
		// start would load it again.
		if (prefetch_mgr->request_map)
			_tncs_prefetch_save_request_map();
		else if (path && unlink(path) != 0)
			TNS_LOGE("fail to remove request map");
		free(path);
		_tncs_prefetch_send_state_event(TNCS_PREFETCH_RELOAD_URI, 0, 0);
	}
	// Resets the texts and the notification that a previous run may have left.
	_tncs_prefetch_publish_group_status(NULL, 0, 0);
	_tncs_prefetch_publish_track_status(NULL, 0);
	tqc_noti_delete_all_ongoing();
	return 0;
}

// Frees what is in memory and leaves the map files, so the next init finds the books again and
// marks what was unfinished as stopped.
int tncs_prefetch_mgr_deinit(void)
{
	if (!prefetch_mgr)
		return 0;
	free(prefetch_mgr->current_item);
	prefetch_mgr->current_item = NULL;
	_tncs_prefetch_clear_all_lists();
	if (prefetch_mgr->queue_changed_signal)
		tn_signal_del(prefetch_mgr->queue_changed_signal);
	// Deleted after the lists are cleared, since clearing them arms the timer again.
	if (prefetch_mgr->queue_changed_timer)
		ecore_timer_del(prefetch_mgr->queue_changed_timer);
	free(prefetch_mgr);
	prefetch_mgr = NULL;
	prefetch_last_count = 0;
	prefetch_last_index = 0;
	// The publishing helpers do not touch the manager, so they can run after it is freed.
	_tncs_prefetch_publish_group_status(NULL, 0, 0);
	_tncs_prefetch_publish_track_status(NULL, 0);
	tqc_noti_delete_all_ongoing();
	return 0;
}
