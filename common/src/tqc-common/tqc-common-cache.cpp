/* Size of the cached music: the engine's storage files in the offline
 * folder that no enabled download owns. */
#define LOG_TAG "TUNELOX_COMMON"

#include "tqc-common-utils.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <glib.h>

#include "tn-library-path-helper.h"
#include "tqc-common/tqc-common-internal.h"
#include "tqc-prefetch-json.h"
#include "tunelox-common/tqc-log.h"

// Adds up the bytes of the storage files that no enabled, downloaded request needs. It first
// builds a set of file keys to keep from three loaded maps: the requests, the track groups and the
// storage keys by URI. It then goes through the offline folder and measures each storage file
// whose key is not in that set. No file is deleted here.
#define TQC_COMMON_STORAGE_EXT "tn"

// The set releases its keys with g_free, so it gets its own copy; looking first spares that copy
// when two URIs share a key.
static void _tqc_common_keep_key(GHashTable *keep, const char *key)
{
	if (key && !g_hash_table_contains(keep, key))
		g_hash_table_add(keep, g_strdup(key));
}

// Keeps both files of one URI. A URI without a record, or a storage map that did not load, adds
// nothing, so such files count as cache.
static void _tqc_common_keep_keys_of(GHashTable *keep, GHashTable *storage, const char *uri)
{
	if (!storage || !uri)
		return;
	tqc_storage_key_s *rec = (tqc_storage_key_s *)g_hash_table_lookup(storage, uri);
	if (!rec)
		return;
	_tqc_common_keep_key(keep, rec->content_key);
	_tqc_common_keep_key(keep, rec->metadata_key);
}

static const tqc_track_group_s *_tqc_common_find_group(GList *groups, const char *uri)
{
	for (GList *l = groups; l; l = l->next) {
		const tqc_track_group_s *g = (const tqc_track_group_s *)l->data;
		if (g && g->uri && uri && strcmp(g->uri, uri) == 0)
			return g;
	}
	return NULL;
}

static int _tqc_common_name_cmp(const void *a, const void *b)
{
	return strcmp(*(char *const *)a, *(char *const *)b);
}

uint64_t tqc_common_get_cached_size(void)
{
	GList *requests = NULL, *groups = NULL;
	GHashTable *storage = NULL;
	tqc_prefetch_json_load_prefetch_map(&requests);
	tqc_prefetch_json_load_storage_key_map(&storage);
	tqc_prefetch_json_load_track_map(&groups);
	GHashTable *keep = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);

	for (GList *l = requests; l; l = l->next) {
		tqc_prefetch_request_s *r = (tqc_prefetch_request_s *)l->data;
		if (!r || !(r->state & TNCS_PREFETCH_STATE_DOWNLOADED))
			continue;
		if (!r->enabled) {
			/* A group no longer wanted: its files count as cache. */
			r->state = TNCS_PREFETCH_STATE_NONE;
			continue;
		}
		_tqc_common_keep_keys_of(keep, storage, r->uri);
		const tqc_track_group_s *g = _tqc_common_find_group(groups, r->uri);
		// A downloaded group needs the files of its tracks besides its own. Without a matching
		// group the loop does not run and only the request's own keys stay.
		for (int32_t i = 0; g && g->tracks && i < g->count; i++)
			_tqc_common_keep_keys_of(keep, storage, g->tracks[i]);
	}

	uint64_t total = 0;
	char *dir = tn_lib_path_get_xeng_offline_cache();
	DIR *d = dir ? opendir(dir) : NULL;
	if (d) {
		// The names are copied because readdir may reuse its entry on the next call.
		GPtrArray *names = g_ptr_array_new_with_free_func(g_free);
		while (struct dirent *e = readdir(d))
			g_ptr_array_add(names, g_strdup(e->d_name));
		closedir(d);
		qsort(names->pdata, names->len, sizeof(gpointer), _tqc_common_name_cmp);
		for (guint i = 0; i < names->len; i++) {
			const char *name = (const char *)g_ptr_array_index(names, i);
			const char *dot = strrchr(name, '.');
			// The key is the name up to its last dot: "ab12.tn" gives "ab12" and "a.b.tn" gives
			// "a.b". "_ab12.tn", "ab12.json" and "ab12" are left out of the sum.
			if (name[0] == '_' || !dot || strcmp(dot + 1, TQC_COMMON_STORAGE_EXT) != 0)
				continue;
			char *key = g_strndup(name, (gsize)(dot - name));
			bool kept = g_hash_table_contains(keep, key);
			g_free(key);
			if (kept)
				continue;
			char *path = g_strconcat(dir, "/", name, NULL);
			total += _tqc_common_entry_size(path);
			g_free(path);
		}
		g_ptr_array_free(names, TRUE);
	}
	free(dir);

	g_hash_table_destroy(keep);
	if (requests)
		tqc_prefetch_json_free_prefetch_map(&requests);
	if (storage)
		tqc_prefetch_json_free_storage_key_map(&storage);
	if (groups)
		tqc_prefetch_json_free_track_map(&groups);
	TQC_LOGI("tqc_common_get_cached_size done : %llu", (unsigned long long)total);
	return total;
}
