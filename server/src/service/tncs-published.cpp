/*
 * Writes keys to the preference store and holds on to the values it refused, in one table under
 * one mutex. The setters build a heap value and hand it over; it is freed after a write that works
 * and moved into the table after one that may work later. A working write or an explicit request
 * queues a single pass on the main loop, which walks the table and broadcasts events only after
 * unlocking. The getters ask the table before the store.
 */
#include "tncs-published.h"

#include "../tn-server-log.h"
#include "tncs-message-manager.h"
#include "tncs-util.h"

#include <app_preference.h>

#include <glib.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

// is_string tells which of number and text counts; text is owned and stays NULL for a number.
typedef struct {
	bool is_string;
	int number;
	char *text;
	int event;
	int event_value;
} tncs_published_value_s;

/* Held across every write too: a retry never puts back a value that a
 * later write of the key replaced. */
static GMutex published_lock;
/* The keys whose last value the store refused: key -> value, both owned;
 * made at the first refusal. */
static GHashTable *published_kept;
// True from the moment a caller is told to queue a pass until that pass starts, so at most one is
// pending. Guarded by published_lock.
static bool published_retry_queued;

static void _tncs_published_value_free(gpointer data)
{
	tncs_published_value_s *v = (tncs_published_value_s *)data;
	g_free(v->text);
	g_free(v);
}

static int _tncs_published_write(const char *key, const tncs_published_value_s *v)
{
	return v->is_string ? preference_set_string(key, v->text) : preference_set_int(key, v->number);
}

static guint _tncs_published_count(void)
{
	return published_kept ? g_hash_table_size(published_kept) : 0;
}

// The result belongs to the table: use or copy it before unlocking, since another thread's write
// may free it.
static const tncs_published_value_s *_tncs_published_find(const char *key)
{
	return published_kept ? (const tncs_published_value_s *)g_hash_table_lookup(published_kept, key) : NULL;
}

static void _tncs_published_retry_cb(void *)
{
	std::vector<std::pair<int, int>> events;
	g_mutex_lock(&published_lock);
	published_retry_queued = false;
	if (published_kept) {
		GHashTableIter iter;
		gpointer key, value;
		g_hash_table_iter_init(&iter, published_kept);
		while (g_hash_table_iter_next(&iter, &key, &value)) {
			const tncs_published_value_s *v = (const tncs_published_value_s *)value;
			if (_tncs_published_write((const char *)key, v) != PREFERENCE_ERROR_NONE)
				continue;
			TNS_LOGI("%s written again", (const char *)key);
			// Copied out before the removal below frees v. Two keys kept with event 7 and value 0
			// give one broadcast, while 7 with value 1 gives a second.
			std::pair<int, int> e(v->event, v->event_value);
			if (e.first && std::find(events.begin(), events.end(), e) == events.end())
				events.push_back(e);
			// Removing through the iterator keeps the walk valid; it frees key and value, so the
			// log line comes first.
			g_hash_table_iter_remove(&iter);
		}
	}
	g_mutex_unlock(&published_lock);
	/* Outside the lock: sending may drop a client, whose list is written. */
	for (const std::pair<int, int> &e : events)
		tncs_msg_mgr_broadcast_event(e.first, e.second);
}

/* Called with the lock held; true when the caller is to queue the retry. */
static bool _tncs_published_take_retry(void)
{
	if (published_retry_queued || _tncs_published_count() == 0)
		return false;
	// Set under the lock although the caller queues after unlocking: a second thread then sees it
	// and does not queue again.
	published_retry_queued = true;
	return true;
}

/* Takes v. */
static int _tncs_published_set(const char *key, tncs_published_value_s *v)
{
	if (!key) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", PREFERENCE_ERROR_INVALID_PARAMETER);
		_tncs_published_value_free(v);
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	}
	g_mutex_lock(&published_lock);
	int ret = _tncs_published_write(key, v);
	bool kept = _tncs_published_find(key) != NULL;
	bool retry = false;
	if (ret == PREFERENCE_ERROR_NONE) {
		if (kept) {
			// The kept value is older than the one just written. Dropping it first also keeps this
			// key out of the count that decides on a retry.
			g_hash_table_remove(published_kept, key);
			TNS_LOGI("%s written again", key);
		}
		/* The store took a write: it may take the kept ones now. */
		retry = _tncs_published_take_retry();
	} else if (ret == PREFERENCE_ERROR_INVALID_PARAMETER) {
		/* A key the store never takes: nothing to try again. */
		TNS_LOGE("preference_set_%s(%s) .. [0x%x]", v->is_string ? "string" : "int", key, (unsigned)ret);
	} else {
		if (!kept)
			TNS_LOGE("preference_set_%s(%s) .. [0x%x]: written again once it can be",
				 v->is_string ? "string" : "int", key, (unsigned)ret);
		if (!published_kept)
			published_kept =
				g_hash_table_new_full(g_str_hash, g_str_equal, g_free, _tncs_published_value_free);
		// Frees the earlier key and value: after 1 and then 2 are refused, only 2 is left to
		// write.
		g_hash_table_replace(published_kept, g_strdup(key), v);
		v = NULL;
	}
	g_mutex_unlock(&published_lock);
	if (v)
		_tncs_published_value_free(v);
	if (retry)
		tncs_util_run_on_main_loop(_tncs_published_retry_cb, NULL);
	// An error here can still mean that the value is kept and that the getters already return it.
	return ret;
}

int tncs_published_set_int(const char *key, int value, int event, int event_value)
{
	tncs_published_value_s *v = g_new0(tncs_published_value_s, 1);
	v->number = value;
	v->event = event;
	v->event_value = event_value;
	return _tncs_published_set(key, v);
}

int tncs_published_set_string(const char *key, const char *value, int event)
{
	tncs_published_value_s *v = g_new0(tncs_published_value_s, 1);
	v->is_string = true;
	v->text = g_strdup(value ? value : "");
	v->event = event;
	return _tncs_published_set(key, v);
}

int tncs_published_get_int(const char *key, int *value)
{
	if (!key || !value)
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	g_mutex_lock(&published_lock);
	const tncs_published_value_s *v = _tncs_published_find(key);
	bool kept = v && !v->is_string;
	if (kept)
		*value = v->number;
	g_mutex_unlock(&published_lock);
	return kept ? PREFERENCE_ERROR_NONE : preference_get_int(key, value);
}

int tncs_published_get_string(const char *key, char **value)
{
	if (!key || !value)
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	g_mutex_lock(&published_lock);
	const tncs_published_value_s *v = _tncs_published_find(key);
	bool kept = v && v->is_string;
	// Copied under the lock, as a writer may free the text; strdup lets the caller free() it like
	// the store's string.
	if (kept)
		*value = strdup(v->text);
	g_mutex_unlock(&published_lock);
	if (!kept)
		return preference_get_string(key, value);
	return *value ? PREFERENCE_ERROR_NONE : PREFERENCE_ERROR_OUT_OF_MEMORY;
}

void tncs_published_retry(void)
{
	g_mutex_lock(&published_lock);
	bool retry = _tncs_published_take_retry();
	g_mutex_unlock(&published_lock);
	if (retry)
		tncs_util_run_on_main_loop(_tncs_published_retry_cb, NULL);
}

void tncs_published_init(void)
{
	g_mutex_lock(&published_lock);
	published_retry_queued = false;
	g_mutex_unlock(&published_lock);
}

void tncs_published_deinit(void)
{
	g_mutex_lock(&published_lock);
	if (_tncs_published_count())
		TNS_LOGW("%u published keys never written again", _tncs_published_count());
	if (published_kept)
		g_hash_table_destroy(published_kept);
	// NULL reads as empty in the helpers, and the next refusal makes a new table.
	published_kept = NULL;
	/* A retry still queued finds nothing to write. */
	published_retry_queued = false;
	g_mutex_unlock(&published_lock);
}
