/* Standalone-mode processing: list requests become Web API requests or
 * cached answers, playback requests go to the engine through the playback
 * request manager, and every Web API reply comes back here on the main
 * loop to become a list page file and a list reply. */
#include "service/tncs-manager-network.h"
#include "service/tncs-manager-playback.h"
#include "service/tncs-manager.h"
#include "service/tncs-message-manager.h"
#include "service/tncs-prefetch-manager.h"
#include "service/tncs-published.h"
#include "service/tncs-util.h"
#include "tn-json.h"
#include "tn-request-manager-internal.h"
#include "tn-request-manager.h"
#include "tn-request-mgr-playback.h"
#include "tn-media-key.h"
#include "tn-server-log.h"
#include "tn-web-request.h"

#include <tn-library-path-helper.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-common-utils.h>
#include <tunelox-feature.h>

#include <app_preference.h>
#include <bundle.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define TN_WEB_YOUR_MUSIC "com.tunelox.your-music"
#define TN_WEB_BROWSE_ROOT "content://com.tunelox.mobile.android.media/browse/browse"
#define TN_WEB_CATEGORY_PREFIX "browse/categories/"
#define TN_WEB_TRACK_PREFIX "tunelox:track:"
#define TN_WEB_EXTRA_TASK "extra_task"
#define TN_WEB_FETCH_FULL_LIST "fetch_full_list"
#define TN_WEB_MAIN_APP "com.tunelox.w-tunelox"
// The worker sleeps this long, 600 ms, before a cached answer is posted to the main loop.
#define TN_WEB_CACHED_ANSWER_DELAY_US (600 * 1000)
// Page size of the collection fetch after a follow when no size could be read from the first
// cached page.
#define TN_WEB_DEFAULT_PAGE_SIZE 20
/* Offline request-map states (tncs_prefetch_get_group_item_state). */
#define TN_WEB_STATE_DOWNLOADED 0x100
// Contains the 0x100 bit as well, so the mask test with TN_WEB_STATE_DOWNLOADED accepts this state
// too (0x110 & 0x100 is 0x100), while a comparison for equality tells the two apart.
#define TN_WEB_STATE_SYNC_RESERVED 0x110

/* One list-updated check: its Web API requests still due. */
typedef struct {
	// The job's own copy, made with g_strdup and released by the done callback or at deinit.
	char *uri;
	tn_request_mgr_list_updated_cb callback;
	void *user_data;
	// Owned by the job and changed under web_job_lock. A record leaves this list when its reply
	// arrives, and the check is finished once the list is empty.
	GList *requests; /* tn_request_s * */
	// Starts at 0 and becomes 1 when a reply parsed as a page, even if that page could not be
	// written. A reply without data leaves it as it was.
	int changed;
} tn_web_check_job_s;

/* The list-updated checks under web_job_lock. */
static GMutex web_job_lock;
// Holds the checks that have a request on its way. A check without a cached etag goes straight to
// its done callback and is never put here.
static GList *web_jobs;
/* Held while a record is queued with the Web API and its endpoint stored;
 * the reply handler passes through it, so it never takes a record whose
 * endpoint is still being written. */
static GMutex web_queue_lock;

/* ---- small helpers ------------------------------------------------------ */

static bool _tn_web_read_list_record(bundle *b, tqc_list_request_s *list)
{
	// The bytes stay the bundle's and are not freed here; the decoder fills the caller's struct
	// from them. False covers a missing bundle, a missing key and bytes that do not decode.
	void *raw = NULL;
	size_t size = 0;
	return b && bundle_get_byte(b, TQC_KEY_LIST_RECORD, &raw, &size) == BUNDLE_ERROR_NONE &&
	       tqc_list_request_decode(raw, size, list) == 0;
}

static void _tn_web_write_list_record(bundle *b, const tqc_list_request_s *list)
{
	unsigned char raw[TQC_LIST_REQUEST_SIZE];
	tqc_list_request_encode(list, raw);
	// bundle_add_byte refuses a key that already exists, so the old record has to go first or the
	// bundle would keep its old values.
	bundle_del(b, TQC_KEY_LIST_RECORD);
	bundle_add_byte(b, TQC_KEY_LIST_RECORD, raw, sizeof(raw));
}

// The returned text belongs to the bundle: do not free it, and do not use it once the bundle or
// that key is gone.
static const char *_tn_web_get_str(bundle *b, const char *key)
{
	char *value = NULL;
	if (!b || bundle_get_str(b, key, &value) != BUNDLE_ERROR_NONE)
		return NULL;
	return value;
}

static bool _tn_web_file_exists(const char *path)
{
	return path && access(path, F_OK) == 0;
}

// NULL equals nothing here, not even another NULL; a caller that wants two missing texts to match
// must test for that itself.
static bool _tn_web_str_eq(const char *a, const char *b)
{
	return a && b && strcmp(a, b) == 0;
}

/* The page file of a list request: the root page for list type 11. */
static char *_tn_web_page_path(int type, const char *uri, int start, int count)
{
	// The result is the caller's to free(). It is NULL for any type but the root when the uri is
	// missing or empty, so callers must test it.
	if (type == TQC_LIST_TYPE_ROOT)
		return tn_lib_path_get_root_list(start, count);
	return uri && *uri ? tn_lib_path_get_normal_list(uri, start, count) : NULL;
}

/* The etag and timestamp of a cached page, when it exists. */
static void _tn_web_cached_etag(const char *path, char **etag, char **timestamp)
{
	if (_tn_web_file_exists(path))
		tn_json_get_etag_from_file(path, etag, timestamp);
}

// True when the uri parses and its type is a or b; b may be NULL to test for one type. A uri that
// does not parse counts as no match.
static bool _tn_web_uri_type_is(const char *uri, const char *a, const char *b)
{
	char *type = NULL;
	bool match = uri && tqc_common_parse_uri(uri, &type, NULL, NULL) == 0 && type &&
		     (strcmp(type, a) == 0 || (b && strcmp(type, b) == 0));
	free(type);
	return match;
}

/* ---- Web API replies ---------------------------------------------------- */

void _tn_request_mgr_delete_next_partial_list(const char *uri, int start, int count)
{
	if (!uri || start < 0 || count < 1) {
		TNU_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Counted in 64 bits so that start + count cannot overflow near G_MAXINT. With start 0 and
	// count 20 it removes the pages at 20, 40 and so on, and ends at the first gap. Pages stored
	// with another count have other paths and are not visited.
	for (gint64 next = (gint64)start + count; next <= G_MAXINT; next += count) {
		char *path = tn_lib_path_get_normal_list(uri, (int)next, count);
		bool exists = _tn_web_file_exists(path);
		if (exists)
			g_unlink(path);
		free(path);
		if (!exists)
			break;
	}
}

// Builds the same kind of bundle a client's list request has and queues it through
// tn_request_mgr_list_req, so the page comes back through the normal list reply. The extra task
// makes that reply ask for the following page in turn.
int _tn_request_mgr_fetch_nomal_list(const char *uri, int start, int count)
{
	if (!uri) {
		TNU_LOGE("INVALID PARAM RETURN");
		return -1;
	}
	TNU_LOGI("request to fetch full list [uri:%s, offset:%d, limit:%d]", uri, start, count);
	bundle *b = bundle_create();
	if (!b)
		return -1;
	tqc_list_request_s list = {TQC_LIST_TYPE_URI, start, count, 0};
	bundle_add_str(b, TQC_KEY_MSG_ID, TQC_MSG_LIST);
	_tn_web_write_list_record(b, &list);
	bundle_add_str(b, TQC_KEY_URI, uri);
	bundle_add_str(b, TN_WEB_EXTRA_TASK, TN_WEB_FETCH_FULL_LIST);
	int ret = tn_request_mgr_list_req(b);
	// This function's bundle is released whether or not the request was accepted.
	bundle_free(b);
	return ret;
}

#define TN_WEB_PAGE_SAVED 0
#define TN_WEB_PAGE_NONE -1 /* the reply is no page: nothing may change */
// The reply was a page but it did not reach the disk. Callers still treat the list as changed,
// unlike TN_WEB_PAGE_NONE.
#define TN_WEB_PAGE_UNWRITTEN -2

/* Converts a Web API reply into the page file at path. */
static int _tn_web_save_page(const char *data, int length, int type, const char *uri, const char *endpoint,
			     const char *etag, const char *path, int *offset, int *limit)
{
	// With a NULL path the target is worked out from the offset and limit the reply itself
	// reports, so both pointers must be given then. With a path, both may be NULL.
	tn_json_h *doc = NULL;
	if (tn_json_new(TN_JSON_PROTOCOL_HTTP, data, length, &doc) != 0)
		return TN_WEB_PAGE_NONE;
	int ret = TN_WEB_PAGE_NONE;
	tn_json_list_set_type(doc, type, uri);
	tn_json_list_set_endpoint(doc, endpoint);
	if (tn_json_list_parse(doc) == 0) {
		// Has to happen before the save: the etag in the page file is what later requests read
		// back and send to ask whether the list changed.
		if (etag && *etag)
			tn_json_list_set_etag(doc, etag);
		tn_json_list_get_page_info(doc, offset, limit, NULL);
		char *own_path = NULL;
		// own_path remembers the path made here so that it alone is freed below; a path passed in
		// stays the caller's.
		if (!path && offset && limit && *offset >= 0)
			path = own_path = tn_lib_path_get_normal_list(uri, *offset, *limit);
		ret = path && tn_json_save_to_file(doc, path) == 0 ? TN_WEB_PAGE_SAVED : TN_WEB_PAGE_UNWRITTEN;
		free(own_path);
	} else {
		TNU_LOGE("reply for [%s] is no page: the cache stays as it was", uri ? uri : "");
	}
	tn_json_destroy(doc);
	return ret;
}

// g_file_set_contents writes a temporary file and renames it, so a reader of the target sees the
// old page or the new one, not a half-written one.
static bool _tn_web_copy_file(const char *from, const char *to)
{
	gchar *contents = NULL;
	gsize length = 0;
	bool ok = g_file_get_contents(from, &contents, &length, NULL) &&
		  g_file_set_contents(to, contents, (gssize)length, NULL);
	g_free(contents);
	return ok;
}

/* The list reply: page file, reply to the clients, sync reservation and
 * the next page of a full fetch. */
static void _tn_request_mgr_list_response(tn_request_s *record, const char *data, int length, const char *etag)
{
	// The record stays the caller's, which frees it after this returns. Without a readable list
	// record nothing is broadcast and no page is touched.
	tqc_list_request_s list;
	if (!_tn_web_read_list_record(record->data, &list)) {
		TNU_LOGE("no condition");
		return;
	}
	// Points into record->data, which therefore has to outlive every use of uri below.
	const char *uri = _tn_web_get_str(record->data, TQC_KEY_URI);
	char *page = _tn_web_page_path(list.type, uri, list.start, list.count);
	bool has_data = data && length > 0;

	char *view_id = NULL, *view_context = NULL;
	int view = -1;
	// The view context comes from the reply when there is one, otherwise from the page already
	// cached, so that an answer without data resolves to the same context.
	if (has_data)
		view = tn_json_get_view_context_uri_from_view_json_data(data, length, &view_id, &view_context);
	else if (_tn_web_file_exists(page))
		view = tn_json_get_view_context_uri_from_file(page, &view_id, &view_context);
	// A view page can stand for another uri. Both the id and the context must be present for the
	// context to be used; otherwise the request's own uri is taken, which may be NULL.
	const char *context = view == 0 && view_id && view_context ? view_context : uri;
	int state = context ? tncs_prefetch_get_group_item_state(context) : 0;
	bool sync_due = false;

	// No data means a cached answer or a reply without a body: the page file is left alone. A sync
	// is due only if one was already reserved, and only for the first page, so that later pages do
	// not trigger it again.
	if (!has_data) {
		sync_due = list.start == 0 && state == TN_WEB_STATE_SYNC_RESERVED;
	} else if (_tn_web_str_eq(uri, TN_WEB_YOUR_MUSIC) || _tn_web_str_eq(uri, TN_WEB_BROWSE_ROOT)) {
		if (page) {
			gchar *dir = g_path_get_dirname(page);
			g_mkdir_with_parents(dir, 0700);
			g_free(dir);
			if (!g_file_set_contents(page, data, length, NULL))
				TNU_LOGE("fail to write root menu [%s]", page);
		}
	} else if (page) {
		/* A reply that is no page leaves the kept pages as they were: the
		 * page and its etag still match, so asking with that etag stays
		 * right, and no page of a newer list joins the old ones. */
		bool kept = _tn_web_file_exists(page);
		int saved = _tn_web_save_page(data, length, list.type, uri, record->endpoint, etag, page, NULL, NULL);
		// A new first page makes the following cached pages part of an older list. If the page at
		// 0 with count 50 was replaced, those at 50, 100 and so on are removed, under the uri and
		// under the context too when they differ.
		if (saved != TN_WEB_PAGE_NONE && etag && *etag && kept) {
			TNU_LOGI("list[%s] changed ..", uri);
			_tn_request_mgr_delete_next_partial_list(uri, list.start, list.count);
			if (context && !_tn_web_str_eq(context, uri))
				_tn_request_mgr_delete_next_partial_list(context, list.start, list.count);
			if (list.type != TQC_LIST_TYPE_ROOT && list.start == 0)
				sync_due = (state & TN_WEB_STATE_DOWNLOADED) != 0;
		}
		// The page is stored a second time under the context uri, so a lookup by either uri finds
		// it. An unwritten page is not copied, as the file at that path could be an older one.
		if (saved == TN_WEB_PAGE_SAVED && context && !_tn_web_str_eq(context, uri)) {
			sync();
			char *copy = tn_lib_path_get_normal_list(context, list.start, list.count);
			if (copy && !_tn_web_copy_file(page, copy))
				TNU_LOGE("fail to copy page [%s]", copy);
			free(copy);
		}
	}

	// Any path the request already carried is dropped first, since the add would fail on an
	// existing key. Without a page path the clients get a reply that has no path.
	bundle_del(record->data, TQC_KEY_DATA_FILE_PATH);
	if (page)
		bundle_add_str(record->data, TQC_KEY_DATA_FILE_PATH, page);
	TNU_LOGI("Broadcast TN_REQ_ID_LIST response");
	tncs_msg_mgr_broadcast_message(record->data);

	// The reservation is made whether or not prefetching is allowed right now; the event to the
	// main app goes out only if it is. A later reply that finds the state reserved gets here again
	// through the branch without data.
	if (tn_feature_offline_enabled() && sync_due && !tn_client_get_auto_sync_enabled() && context) {
		TNU_LOGI("need to sync");
		tncs_prefetch_set_sync_reserve(context);
		if (tncs_mgr_is_prefetch_allowed())
			tncs_msg_mgr_send_event(TN_WEB_MAIN_APP, TQC_EVENT_LIST_UPDATED, (intptr_t)context);
	}

	const char *task = _tn_web_get_str(record->data, TN_WEB_EXTRA_TASK);
	if (_tn_web_str_eq(task, TN_WEB_FETCH_FULL_LIST)) {
		TNU_LOGI("extra task : %s", task);
		// Read from the page file, not from the request, so this works for cached answers as well.
		// With offset 20, limit 20 and total 50 the next request starts at 40; that page ends the
		// chain, because 40 + 20 is not below 50.
		int offset = 0, limit = 0, total = 0;
		/* A page without a size would ask for itself again and again. */
		if (_tn_web_file_exists(page) && tn_json_get_page_info_from_file(page, &offset, &limit, &total) == 0 &&
		    limit > 0 && offset >= 0 && (gint64)offset + limit < total)
			_tn_request_mgr_fetch_nomal_list(uri, offset + limit, limit);
	}
	g_free(view_id);
	g_free(view_context);
	free(page);
}

/* After a follow: fetch the collection again unless a cached page already
 * lists the followed item. */
static void _tn_request_mgr_check_library_and_update(tn_request_s *record)
{
	const char *uri = _tn_web_get_str(record->data, TQC_KEY_URI);
	char *type = NULL;
	if (!uri || tqc_common_parse_uri(uri, &type, NULL, NULL) != 0 || !type) {
		free(type);
		TNU_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Maps the followed item to the collection that lists it. Other types have no collection here
	// and end without a fetch.
	const char *collection = NULL;
	if (strcmp(type, "playlist") == 0)
		collection = "tunelox:collection:playlists";
	else if (strcmp(type, "album") == 0)
		collection = "tunelox:collection:album";
	else
		TNU_LOGE("not defined type [%s]", type);
	free(type);
	if (!collection)
		return;
	int size = 0;
	bool found = false;
	// Walks the cached pages from 0 until the item is found or a page is missing. With nothing
	// cached it stops at once with found still false, which leads to a fetch.
	for (int page = 0; !found; page++) {
		char *path = tn_lib_path_get_cached_list(collection, page);
		bool exists = _tn_web_file_exists(path);
		if (exists) {
			// The size of page 0 is reused for the new fetch so that its pages replace the cached
			// ones at the same paths: a cached size of 50 asks for 0 to 49, no cached page asks
			// for 20 items.
			if (page == 0)
				tn_json_get_page_info_from_file(path, NULL, &size, NULL);
			int in_page = 0;
			tn_json_check_uri_from_items(path, uri, &in_page);
			found = in_page == 1;
		}
		free(path);
		if (!exists)
			break;
	}
	if (!found)
		_tn_request_mgr_fetch_nomal_list(collection, 0, size > 0 ? size : TN_WEB_DEFAULT_PAGE_SIZE);
}

// Last step of a check, run on the main loop. The job is on no list by now and its requests are
// gone, so only the uri and the job itself are left to free, after the callback has used them.
static void _tn_request_mgr_check_list_updated_done_cb(void *data)
{
	tn_web_check_job_s *job = (tn_web_check_job_s *)data;
	TNU_LOGI("list updated check done [%s] changed[%d]", job->uri, job->changed);
	if (job->callback)
		job->callback(job->uri, job->changed, job->user_data);
	g_free(job->uri);
	g_free(job);
}

static void _tn_web_free_record_cb(gpointer data)
{
	_tn_request_mgr_handle_free((tn_request_s *)data);
}

/* A reply that belongs to a list-updated check: true when one owned it. */
static bool _tn_request_mgr_list_updated_check_job_process(uint32_t id, const char *data, int length,
							    const char *etag)
{
	// Finds the job by request id, stores the reply as a page and ends the job when it was the
	// last request due. The file work is done between the two locked sections, so web_job_lock is
	// not held during disk access.
	tn_web_check_job_s *job = NULL;
	tn_request_s *record = NULL;
	g_mutex_lock(&web_job_lock);
	for (GList *j = web_jobs; j && !record; j = j->next) {
		tn_web_check_job_s *candidate = (tn_web_check_job_s *)j->data;
		for (GList *r = candidate->requests; r; r = r->next) {
			if (((tn_request_s *)r->data)->id == id) {
				record = (tn_request_s *)r->data;
				job = candidate;
				// Unlinking the record under the lock makes it this function's to free. Breaking
				// out right after matters, as r is no longer valid; the outer loop ends because
				// record is set.
				job->requests = g_list_delete_link(job->requests, r);
				break;
			}
		}
	}
	g_mutex_unlock(&web_job_lock);
	if (!record)
		return false;

	if (data && length > 0) {
		// An offset of -1 is refused by _tn_web_save_page and by the test below, so a page that
		// reports no offset is neither stored nor used to delete others.
		int offset = -1, limit = 0;
		int saved = _tn_web_save_page(data, length, TQC_LIST_TYPE_URI, job->uri, record->endpoint, etag, NULL,
					      &offset, &limit);
		/* A reply that is no page tells nothing of the list: no sync. */
		if (saved != TN_WEB_PAGE_NONE)
			job->changed = 1;
		if (saved == TN_WEB_PAGE_SAVED && etag && *etag && limit > 0 && offset >= 0)
			_tn_request_mgr_delete_next_partial_list(job->uri, offset, limit);
	}
	// Only now, because the save above still read the record's endpoint.
	_tn_request_mgr_handle_free(record);

	bool done = false;
	g_mutex_lock(&web_job_lock);
	// The last reply takes the job off the list under the lock; from then on the posted callback
	// is its only user.
	if (!job->requests) {
		web_jobs = g_list_remove(web_jobs, job);
		done = true;
	}
	g_mutex_unlock(&web_job_lock);
	// Posted after unlocking, so the caller's callback can start another check without meeting a
	// held web_job_lock.
	if (done)
		tncs_util_run_on_main_loop(_tn_request_mgr_check_list_updated_done_cb, job);
	return true;
}

void _tn_request_mgr_check_current_track_saved_status_by_web(void)
{
	// Nothing is asked without a login or while offline; the last known saved state then stays in
	// place.
	if (tncs_mgr_is_logged_in() != 1) {
		TNU_LOGI("not logged in yet..");
		return;
	}
	if (tn_client_get_offline_status() != 0)
		return;
	char *uri = NULL;
	if (preference_get_string(TQC_PREF_META_TRACK_URI, &uri) != PREFERENCE_ERROR_NONE || !uri || !*uri) {
		free(uri);
		TNU_LOGE("INVALID PARAM RETURN");
		return;
	}
	// A return of 0 means the request side has taken care of this uri, so no new record is made;
	// any other value leads to a request with its own id.
	if (tn_web_request_update_check_item_saved(TN_REQ_ID_WEB_CHECK_SAVED, uri) == 0) {
		free(uri);
		return;
	}
	tn_request_s *record = g_new0(tn_request_s, 1);
	record->kind = TN_REQ_WEB;
	record->id = _tn_request_mgr_new_id(TN_REQ_ID_WEB_CHECK_SAVED);
	record->data = bundle_create();
	if (record->data)
		bundle_add_str(record->data, TQC_KEY_PLAY_URI, uri);
	g_mutex_lock(&web_queue_lock);
	// The record has to be waiting before the request leaves, since the reply is matched by id
	// alone.
	_tn_request_mgr_append_waiting_list(record);
	// The waiting list owns the record after the append, so a failed send takes it back by id
	// before freeing it.
	if (tn_web_request_check_item_saved(record->id, uri) != 0)
		_tn_request_mgr_handle_free(_tn_request_mgr_take_waiting(record->id));
	g_mutex_unlock(&web_queue_lock);
	free(uri);
}

void _tn_request_mgr_web_response(uint32_t id, const char *data, int length, int status, const char *etag,
				  void *user_data)
{
	(void)user_data;
	/* A worker still storing the record's endpoint finishes first. */
	g_mutex_lock(&web_queue_lock);
	g_mutex_unlock(&web_queue_lock);
	// Taking the record off the list makes it this handler's, which frees it at the end. A second
	// reply with the same id finds nothing here.
	tn_request_s *record = _tn_request_mgr_take_waiting(id);
	if (!record) {
		// List-updated checks use list ids too but keep their records on their own job, so an id
		// that is not waiting is tried there before it is reported as unknown.
		if (!_tn_request_mgr_list_updated_check_job_process(id, data, length, etag))
			TNU_LOGW("not found request [0x%x]", id);
		return;
	}
	TNU_LOGI("web response id[0x%x] status[%d] length[%d]", id, status, length);
	// The class bit picks the handler and the low 16 bits are just the sequence: 0x10007 is list
	// request 7, 0x400007 a follow.
	if (id & TN_REQ_ID_LIST) {
		_tn_request_mgr_list_response(record, data, length, etag);
	} else if (id & TN_REQ_ID_PLAYBACK) {
		void *raw = NULL;
		size_t size = 0;
		tqc_request_playback_s playback;
		if (record->data && bundle_get_byte(record->data, TQC_KEY_PLAYBACK_RECORD, &raw, &size) == BUNDLE_ERROR_NONE &&
		    tqc_request_playback_decode(raw, size, &playback) == 0 &&
		    playback.kind == TQC_REQUEST_PLAYBACK_SET_SAVED) {
			// The requested value is published at once so that clients see the change, then the
			// Web API is asked for the state of the current track.
			tncs_published_set_int(TQC_PREF_IS_SAVED, playback.value, TQC_EVENT_TRACK_SAVED_CHANGED, 0);
			tncs_msg_mgr_broadcast_event(TQC_EVENT_TRACK_SAVED_CHANGED, 0);
			_tn_request_mgr_check_current_track_saved_status_by_web();
		}
	} else if (id & TN_REQ_ID_WEB_CHECK_SAVED) {
		tn_req_mgr_playback_standalone_on_notify(record, 1, data, length);
	} else if (id & TN_REQ_ID_WEB_FOLLOW) {
		// The collection is compared only after a follow that succeeded; for other statuses the
		// record is simply freed.
		if (status == 200 && record->data)
			_tn_request_mgr_check_library_and_update(record);
	}
	_tn_request_mgr_handle_free(record);
}

static void _tn_request_mgr_offline_list_process_cb(void *data)
{
	// Status 200 with no data makes the list reply use the page already on disk. If the record was
	// purged during the delay, the id is not found and the call ends with a log line.
	_tn_request_mgr_web_response(GPOINTER_TO_UINT(data), NULL, 0, 200, NULL, NULL);
}

// Asks whether the first page of a cached list is out of date. The result comes through the
// callback on the main loop, also when there is nothing to compare; only a NULL uri returns -1,
// and then no callback follows.
int tn_request_mgr_check_list_updated(const char *uri, tn_request_mgr_list_updated_cb callback, void *user_data)
{
	if (!uri) {
		TNU_LOGE("INVALID PARAM RETURN");
		return -1;
	}
	tn_web_check_job_s *job = g_new0(tn_web_check_job_s, 1);
	job->uri = g_strdup(uri);
	job->callback = callback;
	job->user_data = user_data;

	char *path = tn_lib_path_get_cached_list(uri, 0);
	char *etag = NULL, *timestamp = NULL;
	// The request uses the size of the cached first page, so the reply covers the same range as
	// the page its etag belongs to.
	int size = 0;
	if (_tn_web_file_exists(path)) {
		tn_json_get_etag_from_file(path, &etag, &timestamp);
		tn_json_get_page_info_from_file(path, NULL, &size, NULL);
	}
	free(path);
	// Without a cached etag there is nothing to compare against: no request is made and the
	// callback reports changed 0.
	if (etag && *etag) {
		tn_request_s *record = g_new0(tn_request_s, 1);
		record->kind = TN_REQ_LIST;
		record->id = _tn_request_mgr_new_id(TN_REQ_ID_LIST);
		/* On the job list before it leaves, so its reply finds it. */
		g_mutex_lock(&web_job_lock);
		job->requests = g_list_append(job->requests, record);
		web_jobs = g_list_append(web_jobs, job);
		g_mutex_unlock(&web_job_lock);
		g_mutex_lock(&web_queue_lock);
		int queued = tn_web_request_get_group_item_details(record->id, uri, 0, size, etag, timestamp,
								   &record->endpoint);
		g_mutex_unlock(&web_queue_lock);
		// Undoes the registration under the lock. The job then has no requests left and ends
		// through the callback below, with changed 0.
		if (queued != 0) {
			g_mutex_lock(&web_job_lock);
			job->requests = g_list_remove(job->requests, record);
			web_jobs = g_list_remove(web_jobs, job);
			g_mutex_unlock(&web_job_lock);
			_tn_request_mgr_handle_free(record);
		}
	}
	g_free(etag);
	g_free(timestamp);
	if (!job->requests)
		tncs_util_run_on_main_loop(_tn_request_mgr_check_list_updated_done_cb, job);
	return 0;
}

int tn_request_mgr_follow_item_and_update_library(const char *uri)
{
	if (!uri) {
		TNU_LOGE("INVALID PARAM RETURN");
		return -1;
	}
	tn_request_s *record = g_new0(tn_request_s, 1);
	record->kind = TN_REQ_WEB;
	record->id = _tn_request_mgr_new_id(TN_REQ_ID_WEB_FOLLOW);
	record->data = bundle_create();
	if (!record->data) {
		// A plain g_free is enough, as the record has neither a bundle nor an endpoint yet.
		g_free(record);
		return -1;
	}
	// Kept for the reply handler, which looks for this uri in the cached collection once the
	// follow succeeded.
	bundle_add_str(record->data, TQC_KEY_URI, uri);
	g_mutex_lock(&web_queue_lock);
	_tn_request_mgr_append_waiting_list(record);
	if (tn_web_request_set_item_follow(record->id, uri, true) != 0)
		_tn_request_mgr_handle_free(_tn_request_mgr_take_waiting(record->id));
	g_mutex_unlock(&web_queue_lock);
	// 0 says that the record could be built; the result of the follow itself is not reported to
	// the caller.
	return 0;
}

static void _tn_request_mgr_track_changed_main_cb(void *)
{
	// Reads main-loop state, which is why the engine thread posts this function instead of testing
	// the condition itself.
	if (_tn_request_mgr_need_all_subscribe())
		_tn_request_mgr_check_current_track_saved_status_by_web();
}

/* Engine thread: the saved-state check runs on the main loop. */
void _tn_request_mgr_track_changed_cb(void *)
{
	int mode = 0;
	// In companion mode, or when the mode cannot be read, a track change asks nothing of the Web
	// API.
	if (preference_get_int(TQC_PREF_MODE, &mode) != PREFERENCE_ERROR_NONE || !(mode & TN_CLIENT_MODE_STANDALONE))
		return;
	tncs_util_run_on_main_loop(_tn_request_mgr_track_changed_main_cb, NULL);
}

void _tn_request_mgr_web_deinit(void)
{
	/* Checks whose replies can no longer come end without a callback. */
	g_mutex_lock(&web_job_lock);
	// The whole list is detached under the lock and freed outside it; a reply that arrives later
	// finds no job.
	GList *jobs = web_jobs;
	web_jobs = NULL;
	g_mutex_unlock(&web_job_lock);
	for (GList *j = jobs; j; j = j->next) {
		tn_web_check_job_s *job = (tn_web_check_job_s *)j->data;
		g_list_free_full(job->requests, _tn_web_free_record_cb);
		g_free(job->uri);
		g_free(job);
	}
	g_list_free(jobs);
}

/* ---- worker side ---------------------------------------------------------- */

/* Known list URIs: the Web API list kind and its argument (a new text or
 * NULL). 0 when the uri is not one of them. */
static int _tn_web_known_list(const char *uri, char **argument)
{
	static const struct {
		const char *uri;
		int kind;
	} known[] = {
		{"tunelox:collection:playlists", TN_WEB_REQUEST_KIND_PLAYLISTS},
		{"tunelox:collection", TN_WEB_REQUEST_KIND_SAVED_TRACKS},
		{"tunelox:collection:album", TN_WEB_REQUEST_KIND_SAVED_ALBUMS},
		{"browse/new-releases", TN_WEB_REQUEST_KIND_NEW_RELEASES},
		{"browse/featured-playlists", TN_WEB_REQUEST_KIND_FEATURED},
		{"browse/genres_and_mooods", TN_WEB_REQUEST_KIND_CATEGORIES},
		{"browse/categories/toplists", TN_WEB_REQUEST_KIND_TOPLISTS},
	};
	*argument = NULL;
	// The table goes before the category prefix test below, because "browse/categories/toplists"
	// also contains that prefix and would otherwise be taken for an ordinary category.
	for (const auto &k : known)
		if (strcmp(uri, k.uri) == 0)
			return k.kind;
	if (strcmp(uri, "content://com.tunelox.mobile.android.media/browse/browse/genre/workout") == 0) {
		*argument = g_strdup("workout");
		return TN_WEB_REQUEST_KIND_CATEGORY_PLAYLISTS;
	}
	// Recommendations are seeded with the current track: "tunelox:track:abc" gives
	// "seed_tracks=abc". With no track, another kind of uri or an empty id the argument stays
	// NULL.
	if (strcmp(uri, "browse/discover") == 0) {
		char *track = NULL;
		if (preference_get_string(TQC_PREF_META_TRACK_URI, &track) == PREFERENCE_ERROR_NONE && track &&
		    g_str_has_prefix(track, TN_WEB_TRACK_PREFIX) && track[strlen(TN_WEB_TRACK_PREFIX)])
			*argument = g_strdup_printf("seed_tracks=%s", track + strlen(TN_WEB_TRACK_PREFIX));
		free(track);
		return TN_WEB_REQUEST_KIND_RECOMMENDATIONS;
	}
	if (strstr(uri, TN_WEB_CATEGORY_PREFIX)) {
		*argument = g_strdup(strlen(uri) > strlen(TN_WEB_CATEGORY_PREFIX) ? uri + strlen(TN_WEB_CATEGORY_PREFIX) : "");
		return TN_WEB_REQUEST_KIND_CATEGORY_PLAYLISTS;
	}
	return 0;
}

/* Queues the Web API request of a list record: 0 when it was queued (the
 * record waits for its reply), -1 when none could be (the record was
 * freed). Worker thread. */
static int _tn_request_mgr_request_web(tn_request_s *record, tqc_list_request_s *list, const char *uri)
{
	bool has_uri = uri && *uri;
	char *etag = NULL, *timestamp = NULL;
	if (has_uri || list->type == TQC_LIST_TYPE_ROOT) {
		char *page = list->type == TQC_LIST_TYPE_ROOT ? tn_lib_path_get_root_list(0, 0)
							      : tn_lib_path_get_normal_list(uri, list->start, list->count);
		_tn_web_cached_etag(page, &etag, &timestamp);
		free(page);
	}
	// Copied up front, so the failure path can look the record up by id once the waiting list owns
	// it.
	uint32_t id = record->id;
	int queued = -1;
	char *argument = NULL;
	char **parts = NULL;

	// Held from the append until the endpoint is stored, so a quick reply waits in the handler
	// until the record is complete.
	g_mutex_lock(&web_queue_lock);
	_tn_request_mgr_append_waiting_list(record);
	// The order of the branches decides: a known uri wins over the list type, and the general item
	// lookup comes last because it accepts any uri left over.
	int kind = has_uri ? _tn_web_known_list(uri, &argument) : 0;
	if (kind) {
		queued = tn_web_request_get(id, kind, argument, list->start, list->count, etag, timestamp,
					    &record->endpoint);
	} else if (has_uri && strcmp(uri, TN_WEB_YOUR_MUSIC) == 0) {
		queued = tn_web_request_get_library_root(id);
	} else if (has_uri && strcmp(uri, TN_WEB_BROWSE_ROOT) == 0) {
		queued = tn_web_request_get_browse_root(id);
	} else if (has_uri && g_str_has_prefix(uri, "https://")) {
		// The address is cut at the query, and whichever of offset and limit the query names is
		// set to 0 in the list record: "offset=20&limit=20" gives start 0 and count 0.
		const char *query = strchr(uri, '?');
		char *address = g_strndup(uri, query ? (gsize)(query - uri) : strlen(uri));
		if (query && strstr(query + 1, "offset"))
			list->start = 0;
		if (query && strstr(query + 1, "limit"))
			list->count = 0;
		// Written back because the reply handler works out the page path from the stored record,
		// not from this local copy.
		_tn_web_write_list_record(record->data, list);
		queued = tn_web_request_get_url(id, address, list->start, list->count,
						strstr(uri, "norvale-your-shows") ? "types=show" : NULL, etag, timestamp);
		g_free(address);
	} else if (list->type == TQC_LIST_TYPE_ROOT) {
		queued = tn_web_request_get(id, TN_WEB_REQUEST_KIND_VIEW,
					    tn_feature_is_fitness_band() ? "norvale-vrel-pace-page" : "norvale-vrel-t-page",
					    list->start, list->count, etag, timestamp, &record->endpoint);
	} else if (list->type == TQC_LIST_TYPE_VIEW || (has_uri && g_str_has_prefix(uri, "tunelox:view"))) {
		// At most three parts, so further colons stay in the view id: "tunelox:view:a:b" gives
		// "a:b". Anything that is not a full view uri leaves queued at -1.
		parts = has_uri ? g_strsplit(uri, ":", 3) : NULL;
		if (parts && g_strv_length(parts) == 3 && strcmp(parts[0], "tunelox") == 0 && strcmp(parts[1], "view") == 0)
			queued = tn_web_request_get(id, TN_WEB_REQUEST_KIND_VIEW, parts[2], list->start, list->count, etag,
						    timestamp, &record->endpoint);
	} else if (list->type == TQC_LIST_TYPE_SEARCH_KIND || list->type == TQC_LIST_TYPE_SEARCH_ALL ||
		   (has_uri && g_str_has_prefix(uri, "tunelox:search"))) {
		parts = has_uri ? g_strsplit(uri, ":", 4) : NULL;
		guint n = parts ? g_strv_length(parts) : 0;
		if ((n == 3 || n == 4) && strcmp(parts[0], "tunelox") == 0 && strcmp(parts[1], "search") == 0) {
			// The uri sets the search type: "tunelox:search:abba" searches all kinds,
			// "tunelox:search:abba:album" only albums. The record is updated to match, since the
			// type is read again when the reply comes.
			list->type = n == 3 ? TQC_LIST_TYPE_SEARCH_ALL : TQC_LIST_TYPE_SEARCH_KIND;
			_tn_web_write_list_record(record->data, list);
			queued = tn_web_request_search(id, parts[2], n == 4 ? parts[3] : NULL, list->start, list->count);
		}
	} else if (has_uri) {
		queued = tn_web_request_get_group_item_details(id, uri, list->start, list->count, etag, timestamp,
							       &record->endpoint);
		if (queued != 0)
			TNU_LOGE("invalid uri");
	} else {
		TNU_LOGE("list request without uri [type:%d]", list->type);
	}
	// Covers a refused request and the branches that made none. The uri points into the record's
	// bundle, so it must not be read after this.
	if (queued != 0)
		_tn_request_mgr_handle_free(_tn_request_mgr_take_waiting(id));
	g_mutex_unlock(&web_queue_lock);
	g_strfreev(parts);
	g_free(argument);
	g_free(etag);
	g_free(timestamp);
	return queued == 0 ? 0 : -1;
}

/* A later page of a cached playlist or album, whose page carries an etag,
 * is answered from the cache. */
static bool _tn_rquest_mgr_check_cache_avaiable(const tqc_list_request_s *list, const char *uri)
{
	// The first page is left to the Web API because its reply shows whether the list changed. If
	// it did, the later pages are deleted, so one that still exists belongs to the list as last
	// seen. Start 20 of a playlist can come from the cache, start 0 cannot.
	if (!uri || !*uri || list->type == TQC_LIST_TYPE_ROOT || list->start <= 0 || list->count <= 0 ||
	    !_tn_web_uri_type_is(uri, "playlist", "album"))
		return false;
	char *page = tn_lib_path_get_normal_list(uri, list->start, list->count);
	char *etag = NULL;
	_tn_web_cached_etag(page, &etag, NULL);
	bool cached = etag && *etag;
	g_free(etag);
	free(page);
	return cached;
}

typedef struct {
	tqc_list_request_s list;
	// Borrowed from the new request's bundle; it has to last only for the search, which ends
	// before that record is freed.
	const char *uri;
} tn_web_dup_s;

/* Called with the request mutex held. */
static bool _tn_web_same_list(const tn_request_s *waiting, void *data)
{
	const tn_web_dup_s *dup = (const tn_web_dup_s *)data;
	tqc_list_request_s list;
	if (waiting->kind != TN_REQ_LIST || !_tn_web_read_list_record(waiting->data, &list))
		return false;
	// A waiting request with count 0 never counts as a duplicate. The count is otherwise not
	// compared; type, start and uri decide.
	if (list.type != dup->list.type || list.start != dup->list.start || list.count == 0)
		return false;
	const char *uri = _tn_web_get_str(waiting->data, TQC_KEY_URI);
	// Two requests that both lack a uri are the same list, which _tn_web_str_eq alone would deny.
	return (!uri && !dup->uri) || _tn_web_str_eq(uri, dup->uri);
}

static bool _tn_request_mgr_check_web_requesting_list(const tqc_list_request_s *list, const char *uri)
{
	tn_web_dup_s dup = {*list, uri};
	return _tn_request_mgr_find_waiting(_tn_web_same_list, &dup);
}

static void _tn_request_mgr_request_list_by_web(tn_request_s *record)
{
	tqc_list_request_s list;
	if (!_tn_web_read_list_record(record->data, &list)) {
		TNU_LOGE("no condition");
		_tn_request_mgr_handle_free(record);
		return;
	}
	const char *uri = _tn_web_get_str(record->data, TQC_KEY_URI);
	// Offline, everything except the your-music root is answered from the cache; online, just the
	// later pages of cached playlists and albums are.
	bool cached = (tn_client_get_offline_status() != 0 && !_tn_web_str_eq(uri, TN_WEB_YOUR_MUSIC)) ||
		      _tn_rquest_mgr_check_cache_avaiable(&list, uri);
	if (!cached) {
		// The new request can be dropped because the reply to the earlier one is broadcast and
		// reaches this client as well.
		if (_tn_request_mgr_check_web_requesting_list(&list, uri)) {
			TNU_LOGI("already requesting type:[%d], uri:[%s]", list.type, uri ? uri : "");
			_tn_request_mgr_handle_free(record);
			tn_web_request_wakeup();
			return;
		}
		_tn_request_mgr_request_web(record, &list, uri);
		return;
	}
	uint32_t id = record->id;
	TNU_LOGI("answer from cache [0x%x] uri[%s]", id, uri ? uri : "");
	// The record waits like a Web API request, so the posted callback can take it by id and purges
	// apply to it too.
	_tn_request_mgr_append_waiting_list(record);
	// Blocks the worker thread, so requests queued behind this one also wait.
	g_usleep(TN_WEB_CACHED_ANSWER_DELAY_US);
	/* By id: the record may be purged meanwhile. */
	tncs_util_run_on_main_loop(_tn_request_mgr_offline_list_process_cb, GUINT_TO_POINTER(id));
}

void _tn_request_mgr_process_standalone_req(tn_request_s *record)
{
	TNU_LOGI("process_standalone_req : id[0x%x] kind[%d]", record->id, record->kind);
	switch (record->kind) {
	case TN_REQ_LIST:
		// Ownership moves on with the call, so this returns without reaching the free at the end.
		_tn_request_mgr_request_list_by_web(record);
		return;
	case TN_REQ_PLAYBACK: {
		/* A set-saved request goes to the Web API: its record must be
		 * waiting before the reply handler can look for it. */
		bool web_bound = _tn_request_mgr_playback_kind(record->data) == TQC_REQUEST_PLAYBACK_SET_SAVED;
		// Set by the playback manager when a Web API reply is due; the record then waits for it.
		// Left at 0, the record is finished and freed below.
		int web = 0;
		if (web_bound)
			g_mutex_lock(&web_queue_lock);
		// Runs before the append, so for a set-saved request the lock keeps a fast reply from
		// looking for a record that is not on the list yet.
		tn_req_mgr_playback_standalone(record, &web);
		if (web)
			_tn_request_mgr_append_waiting_list(record);
		if (web_bound)
			g_mutex_unlock(&web_queue_lock);
		if (web)
			return;
		break;
	}
	case TN_REQ_SUBSCRIPTION:
		// Subscriptions get no reply in this mode, so the record is freed right after; a status
		// subscription additionally grabs the media key.
		if (record->event == TN_SUBSCRIBE_EVENT_STATUS)
			tn_media_key_grab();
		break;
	case TN_REQ_UNSUBSCRIBE:
		break;
	default:
		TNU_LOGE("process_standalone_req : Not defined [%d]", record->kind);
		break;
	}
	_tn_request_mgr_handle_free(record);
}
