/* The album-art manager: a table of fetches under way keyed by uid (or by
 * the escaped URL), placement of finished images and the folder's cap. */
#include "tncs-albumart-manager.h"

#include "../download.h"
#include "../tn-server-log.h"
#include "tncs-util.h"

#include <app_common.h>
#include <tn-library-path-helper.h>

#include <Ecore.h>
#include <glib.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef struct {
	int download_id; /* 0 once the job is gone */
	char *key;
	char *url;
	/* set for plain URL fetches */
	tncs_albumart_mgr_download_completed_cb callback;
	void *user_data;
	/* the completion or stop step posted by the state callback */
	Ecore_Job *step_job;
} tncs_albumart_item_s;

static bool albumart_initialised;
static tncs_albumart_mgr_download_completed_cb albumart_callback;
static void *albumart_user_data;
/* key -> item; the items own their keys */
static GHashTable *albumart_downloading;

// A pending step job is deleted first, since it would otherwise run on freed memory. The step
// functions set step_job to NULL before they come here, because their own job is already running.
static void _tncs_albumart_mgr_item_free(tncs_albumart_item_s *item)
{
	if (item->step_job)
		ecore_job_del(item->step_job);
	g_free(item->key);
	g_free(item->url);
	g_free(item);
}

static bool _tncs_albumart_mgr_url_ok(const char *url)
{
	if (g_ascii_strncasecmp(url, "http://", 7) == 0 || g_ascii_strncasecmp(url, "https://", 8) == 0)
		return true;
	TNS_LOGE("refused url scheme");
	return false;
}

/* A path a client names must stay inside the package's folders. */
static bool _tncs_albumart_mgr_dest_ok(const char *path)
{
	bool ok = tncs_util_path_in_package(path);
	if (!ok)
		TNS_LOGE("refused path [%s]", path);
	return ok;
}

// Asks for just the excess to be deleted: a folder 3 MB over the cap requests 3 MB. A folder that
// does not exist is left alone.
static void _tncs_albumart_mgr_trim_dir(void)
{
	char *dir = NULL;
	if (tqc_common_get_albumart_dir(&dir) != 0)
		return;
	if (access(dir, F_OK) == 0) {
		uint64_t size = tncs_util_get_dir_size(dir);
		if (size > TNCS_ALBUMART_DIR_MAX_BYTES) {
			TNS_LOGI("albumart dir size is over [%llu]", (unsigned long long)size);
			uint64_t freed = tncs_util_delete_old_files(dir, size - TNCS_ALBUMART_DIR_MAX_BYTES);
			TNS_LOGI("freed [%llu]", (unsigned long long)freed);
		}
	}
	free(dir);
}

/* Ends the item's job: no callback of it is called any more. */
static void _tncs_albumart_mgr_drop_job(tncs_albumart_item_s *item)
{
	int id = item->download_id;
	int ret;
	// The callback is unset before the cancel, so that the cancel cannot report a state change for
	// this item. Each call is made even when the one before it failed, so the job is still
	// destroyed.
	if ((ret = download_unset_state_changed_cb(id)) != DOWNLOAD_ERROR_NONE)
		TNS_LOGE("download_unset_state_changed_cb() [%d] [%d]", id, ret);
	if ((ret = download_cancel(id)) != DOWNLOAD_ERROR_NONE)
		TNS_LOGE("download_cancel() [%d] [%d]", id, ret);
	if ((ret = download_destroy(id)) != DOWNLOAD_ERROR_NONE)
		TNS_LOGE("download_destroy() [%d] [%d]", id, ret);
	item->download_id = 0;
}

/* Takes the item out of the table; false when the table does not hold it. */
static bool _tncs_albumart_mgr_take(tncs_albumart_item_s *item)
{
	// Compares the pointer and not just the key, as another item could be entered under the same
	// key. The lookup reads item->key, so the item must be taken out before it is freed.
	if (!albumart_downloading || g_hash_table_lookup(albumart_downloading, item->key) != item) {
		TNS_LOGE("invalid pointer");
		return false;
	}
	// Leaves the item and its key with the caller, who must free them.
	g_hash_table_steal(albumart_downloading, item->key);
	return true;
}

// Finishes a completed fetch on the main loop: gets the file's path, ends the job, places the file
// and tells the one who asked. The item is freed on every way out.
static void _tncs_albumart_mgr_download_completed_cb(void *data)
{
	tncs_albumart_item_s *item = (tncs_albumart_item_s *)data;
	item->step_job = NULL;
	char *path = NULL;
	// Asked for before the job is dropped, because the id is destroyed there.
	int ret = download_get_downloaded_file_path(item->download_id, &path);
	if (ret != DOWNLOAD_ERROR_NONE)
		TNS_LOGE("download_get_downloaded_file_path() [%d] [%d]", item->download_id, ret);
	_tncs_albumart_mgr_drop_job(item);
	/* out of the table before any callback, which may call back in */
	if (!_tncs_albumart_mgr_take(item)) {
		_tncs_albumart_mgr_item_free(item);
		free(path);
		return;
	}
	// Without a file on disk no callback is called; the item is just freed.
	if (path && access(path, F_OK) == 0) {
		// A plain URL fetch reports its URL to its own callback and leaves the file where it was
		// stored. A uid fetch reports the uid to the callback given at init.
		if (item->callback) {
			item->callback(item->user_data, item->url, path);
		} else {
			char *uid_path = NULL;
			// The file may have ended up under another name than the uid's, where
			// tncs_albumart_mgr_get_local_path would not find it. If the rename fails, the
			// callback gets the path where the file really lies.
			if (tqc_common_get_albumart_path_by_uid(item->key, &uid_path) == 0 && strcmp(uid_path, path) != 0) {
				if (rename(path, uid_path) == 0) {
					// path takes over the new string, and uid_path is set to NULL so that the free
					// below does not release it too.
					free(path);
					path = uid_path;
					uid_path = NULL;
				} else {
					TNS_LOGE("rename() failed [%d]: kept at [%s]", errno, path);
				}
			}
			free(uid_path);
			if (albumart_callback)
				albumart_callback(albumart_user_data, item->key, path);
		}
	}
	_tncs_albumart_mgr_item_free(item);
	free(path);
	// Runs after the new file is in place, so its size counts towards the cap.
	_tncs_albumart_mgr_trim_dir();
}

// Clears away a cancelled or failed fetch. No callback is called, and the key becomes free for a
// new attempt.
static void _tncs_albumart_mgr_download_stop_cb(void *data)
{
	tncs_albumart_item_s *item = (tncs_albumart_item_s *)data;
	item->step_job = NULL;
	TNS_LOGW("download stopped [%d]", item->download_id);
	_tncs_albumart_mgr_drop_job(item);
	_tncs_albumart_mgr_take(item);
	_tncs_albumart_mgr_item_free(item);
}

// Only posts the follow-up step as a job, so the download is not destroyed from within its own
// state callback. States other than completed, cancelled and failed are just logged.
static void _tncs_albumart_mgr_download_state_changed_cb(int download_id, download_state_e state, void *user_data)
{
	tncs_albumart_item_s *item = (tncs_albumart_item_s *)user_data;
	TNS_LOGI("download [%d] state [%d]", download_id, state);
	Ecore_Cb step;
	switch (state) {
	case DOWNLOAD_STATE_COMPLETED:
		step = _tncs_albumart_mgr_download_completed_cb;
		break;
	case DOWNLOAD_STATE_CANCELED:
	case DOWNLOAD_STATE_FAILED:
		step = _tncs_albumart_mgr_download_stop_cb;
		break;
	default:
		return;
	}
	// The first end state wins; a second report must not queue another step for an item that the
	// first one frees.
	if (item->step_job)
		return;
	item->step_job = ecore_job_add(step, item);
	if (!item->step_job)
		TNS_LOGE("ecore_job_add() failed");
}

/* Sets up one fetch of url to path; the job id, or -1. */
static int _tncs_albumart_mgr_download(const char *url, const char *path, tncs_albumart_item_s *item)
{
	int id = 0;
	int ret = download_create(&id);
	if (ret != DOWNLOAD_ERROR_NONE) {
		TNS_LOGE("download_create() [%d]", ret);
		return -1;
	}
	gchar *dir = g_path_get_dirname(path);
	gchar *name = g_path_get_basename(path);
	// Names the call under way, so that the single failure branch below can log which one failed.
	// Each further call is made only while ret is still DOWNLOAD_ERROR_NONE.
	const char *step = "download_set_url";
	ret = download_set_url(id, url);
	if (ret == DOWNLOAD_ERROR_NONE && access(dir, F_OK) != 0) {
		TNS_LOGI("not exist [%s]", dir);
		if (g_mkdir_with_parents(dir, 0755) != 0) {
			TNS_LOGE("fail to create path [%s]", dir);
			step = "g_mkdir_with_parents";
			ret = -1;
		}
	}
	if (ret == DOWNLOAD_ERROR_NONE) {
		step = "download_set_destination";
		ret = download_set_destination(id, dir);
	}
	if (ret == DOWNLOAD_ERROR_NONE) {
		step = "download_set_file_name";
		ret = download_set_file_name(id, name);
	}
	// Registered before the start, so that no state change is missed.
	if (ret == DOWNLOAD_ERROR_NONE) {
		step = "download_set_state_changed_cb";
		ret = download_set_state_changed_cb(id, _tncs_albumart_mgr_download_state_changed_cb, item);
	}
	if (ret == DOWNLOAD_ERROR_NONE) {
		step = "download_start";
		ret = download_start(id);
	}
	g_free(dir);
	g_free(name);
	if (ret != DOWNLOAD_ERROR_NONE) {
		TNS_LOGE("%s() failed [%d]", step, ret);
		// Only the job is released here; the item stays with the caller.
		download_destroy(id);
		return -1;
	}
	return id;
}

/* Enters the item under key and starts its fetch; takes the item. */
static int _tncs_albumart_mgr_add(tncs_albumart_item_s *item, const char *path)
{
	// Entered before the fetch starts, so a step that follows finds it in the table. The table
	// uses the item's own key string, which must live as long as the entry.
	g_hash_table_insert(albumart_downloading, item->key, item);
	int id = _tncs_albumart_mgr_download(item->url, path, item);
	if (id < 0) {
		g_hash_table_steal(albumart_downloading, item->key);
		_tncs_albumart_mgr_item_free(item);
		return -1;
	}
	// The step jobs query and destroy the download by this id.
	item->download_id = id;
	return 0;
}

// On success the caller owns the path and must free() it; on -1 path_out is left untouched. It
// never starts a fetch.
int tncs_albumart_mgr_get_local_path(const char *uid, char **path_out)
{
	if (!path_out)
		return -1;
	char *path = NULL;
	if (tqc_common_get_albumart_path_by_uid(uid, &path) != 0)
		return -1;
	if (access(path, F_OK) != 0) {
		free(path);
		return -1;
	}
	/* recently used: the cap deletes the least recently accessed first */
	if (utimensat(AT_FDCWD, path, NULL, 0) != 0)
		TNS_LOGW("utimensat() failed [%d]", errno);
	*path_out = path;
	return 0;
}

// Returns 0 once the fetch is started; the result comes later through the callback given at init.
// The uid is the key, so a second request for it is refused while the first runs, even with
// another URL.
int tncs_albumart_mgr_download_start(const char *uid, const char *url)
{
	if (!albumart_downloading || !uid || !*uid || !url || !*url) {
		TNS_LOGE("INVALID PARAM RETURN VAL: -1");
		return -1;
	}
	if (!_tncs_albumart_mgr_url_ok(url))
		return -1;
	if (g_hash_table_contains(albumart_downloading, uid)) {
		TNS_LOGW("already downloading [%s]", uid);
		return -1;
	}
	char *path = NULL;
	if (tqc_common_get_albumart_path_by_uid(uid, &path) != 0) {
		TNS_LOGE("no album-art path");
		return -1;
	}
	tncs_albumart_item_s *item = g_new0(tncs_albumart_item_s, 1);
	item->key = g_strdup(uid);
	item->url = g_strdup(url);
	int ret = _tncs_albumart_mgr_add(item, path);
	free(path);
	return ret;
}

int tncs_albumart_mgr_download_url(const char *url, const char *dest_path,
				   tncs_albumart_mgr_download_completed_cb callback, void *user_data)
{
	if (!albumart_downloading || !url || !*url || !dest_path || !*dest_path || !callback) {
		TNS_LOGE("INVALID PARAM RETURN VAL: -1");
		return -1;
	}
	if (!_tncs_albumart_mgr_url_ok(url) || !_tncs_albumart_mgr_dest_ok(dest_path))
		return -1;
	gchar *key = g_uri_escape_string(url, NULL, FALSE);
	if (g_hash_table_contains(albumart_downloading, key)) {
		TNS_LOGW("already downloading [%s]", key);
		g_free(key);
		return -1;
	}
	tncs_albumart_item_s *item = g_new0(tncs_albumart_item_s, 1);
	// The item takes over the key string, so it is not freed here.
	item->key = key;
	item->url = g_strdup(url);
	item->callback = callback;
	item->user_data = user_data;
	return _tncs_albumart_mgr_add(item, dest_path);
}

// Must come before any fetch, since the start functions refuse while there is no table. A second
// call returns -1 and keeps the first callback.
int tncs_albumart_mgr_init(tncs_albumart_mgr_download_completed_cb callback, void *user_data)
{
	if (albumart_initialised) {
		TNS_LOGW("already initialized");
		return -1;
	}
	albumart_callback = callback;
	albumart_user_data = user_data;
	// Made without free functions: the items are freed by hand, and their keys with them.
	albumart_downloading = g_hash_table_new(g_str_hash, g_str_equal);
	albumart_initialised = true;
	return 0;
}

// Ends the fetches under way without calling their callbacks. Calling it without an init, or
// twice, does nothing and returns 0.
int tncs_albumart_mgr_deinit(void)
{
	if (!albumart_initialised)
		return 0;
	albumart_callback = NULL;
	albumart_user_data = NULL;
	GHashTableIter iter;
	gpointer value;
	g_hash_table_iter_init(&iter, albumart_downloading);
	while (g_hash_table_iter_next(&iter, NULL, &value)) {
		tncs_albumart_item_s *item = (tncs_albumart_item_s *)value;
		// Stealing through the iterator is allowed during the walk, and it must precede the free
		// because the entry's key belongs to the item.
		g_hash_table_iter_steal(&iter);
		if (item->download_id)
			_tncs_albumart_mgr_drop_job(item);
		_tncs_albumart_mgr_item_free(item);
	}
	g_hash_table_destroy(albumart_downloading);
	// From here on the start functions refuse until the next init.
	albumart_downloading = NULL;
	albumart_initialised = false;
	return 0;
}
