/* The offline maps and the login blob file as they may be found on disk.
 * The first input byte picks the file (requestMap, storageKeyMap, trackMap
 * or the login blob), the rest is its content, where a run byte stands for
 * a long run (fuzz_run.h). A file that does not load must load nothing;
 * one that loads is walked through the queries, written back and must read
 * back the same; a track list update keeps what loaded loadable, with the
 * updated group last. */
#include <tn-library-path-helper.h>
#include <tqc-login-blob.h>
#include <tqc-prefetch-json.h>

#include <glib.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/fuzz_run.h"

namespace {

const char *const kGroup = "tunelox:playlist:fuzz";

void check(bool ok)
{
	if (!ok)
		abort();
}

bool same_text(const char *a, const char *b)
{
	return (!a && !b) || (a && b && strcmp(a, b) == 0);
}

std::string offline_file(const char *name)
{
	char *dir = tn_lib_path_get_xeng_offline_cache();
	check(dir != nullptr);
	std::string path = std::string(dir) + name;
	free(dir);
	return path;
}

/* Written in place: a rename and a sync per input would only slow the run. */
void put(const std::string &path, const std::string &data)
{
	FILE *f = fopen(path.c_str(), "wb");
	check(f && fwrite(data.data(), 1, data.size(), f) == data.size());
	check(fclose(f) == 0);
}

void request_map()
{
	GList *list = nullptr;
	int ret = tqc_prefetch_json_load_prefetch_map(&list);
	check(ret == 0 || (ret == -1 && !list));
	for (GList *it = list; it; it = it->next) {
		auto *r = static_cast<tqc_prefetch_request_s *>(it->data);
		int total = 0;
		if (r->uri) {
			(void)tqc_prefetch_json_get_group_item_state(list, r->uri);
			check(tqc_prefetch_json_get_progress(list, r->uri, &total) == 0);
			(void)tqc_prefetch_json_get_track_state(list, nullptr, r->uri, r->uri);
		}
	}
	(void)tqc_prefetch_json_get_queue_size(list);
	if (!list)
		return;
	check(tqc_prefetch_json_save_prefetch_map(list) == 0);
	GList *again = nullptr;
	check(tqc_prefetch_json_load_prefetch_map(&again) == 0);
	check(g_list_length(again) == g_list_length(list));
	for (GList *a = list, *b = again; a && b; a = a->next, b = b->next) {
		auto *x = static_cast<tqc_prefetch_request_s *>(a->data);
		auto *y = static_cast<tqc_prefetch_request_s *>(b->data);
		check(same_text(x->uri, y->uri) && x->enabled == y->enabled && x->state == y->state &&
		      x->total == y->total && x->index == y->index);
	}
	tqc_prefetch_json_free_prefetch_map(&again);
	tqc_prefetch_json_free_prefetch_map(&list);
}

void storage_key_map()
{
	GHashTable *table = nullptr;
	int ret = tqc_prefetch_json_load_storage_key_map(&table);
	check(table != nullptr && (ret == 0 || (ret == -1 && g_hash_table_size(table) == 0)));
	GList *requests = g_list_append(nullptr, calloc(1, sizeof(tqc_prefetch_request_s)));
	GHashTableIter iter;
	gpointer key, value;
	g_hash_table_iter_init(&iter, table);
	while (g_hash_table_iter_next(&iter, &key, &value)) {
		auto *k = static_cast<tqc_storage_key_s *>(value);
		check(k->uri && strcmp(k->uri, static_cast<const char *>(key)) == 0);
		(void)tqc_prefetch_json_is_offline_track_exist(k);
		(void)tqc_prefetch_json_is_offline_playlist_metadata_exist(k);
		(void)tqc_prefetch_json_get_track_state(requests, table, kGroup, k->uri);
	}
	tqc_prefetch_json_free_prefetch_map(&requests);
	if (g_hash_table_size(table) > 0) {
		check(tqc_prefetch_json_save_storage_key_map(table) == 0);
		GHashTable *again = nullptr;
		check(tqc_prefetch_json_load_storage_key_map(&again) == 0);
		check(g_hash_table_size(again) == g_hash_table_size(table));
		g_hash_table_iter_init(&iter, table);
		while (g_hash_table_iter_next(&iter, &key, &value)) {
			auto *x = static_cast<tqc_storage_key_s *>(value);
			auto *y = static_cast<tqc_storage_key_s *>(g_hash_table_lookup(again, key));
			check(y && same_text(x->content_key, y->content_key) &&
			      same_text(x->metadata_key, y->metadata_key) && x->is_downloaded == y->is_downloaded);
		}
		tqc_prefetch_json_free_storage_key_map(&again);
	}
	tqc_prefetch_json_free_storage_key_map(&table);
}

/* The groups of trackMap: -1 when it does not load, else how many. */
int track_groups(tqc_track_group_s **last)
{
	GList *list = nullptr;
	int ret = tqc_prefetch_json_load_track_map(&list);
	check(ret == 0 || (ret == -1 && !list));
	for (GList *it = list; it; it = it->next) {
		auto *g = static_cast<tqc_track_group_s *>(it->data);
		check(g->count >= 0 && (g->count == 0 || g->tracks));
		for (int32_t i = 0; i < g->count; i++)
			check(g->tracks[i] != nullptr);
	}
	int n = ret == 0 ? (int)g_list_length(list) : -1;
	if (last) {
		GList *l = g_list_last(list);
		*last = nullptr;
		if (l) {
			*last = static_cast<tqc_track_group_s *>(l->data);
			list = g_list_remove_link(list, l);
			g_list_free(l);
		}
	}
	tqc_prefetch_json_free_track_map(&list);
	return n;
}

void free_group(tqc_track_group_s *g)
{
	GList *one = g_list_append(nullptr, g);
	tqc_prefetch_json_free_track_map(&one);
}

void track_map()
{
	int before = track_groups(nullptr);
	GList *tracks = g_list_append(g_list_append(nullptr, (gpointer) "tunelox:track:a"), (gpointer) "tunelox:track:b");
	int ret = tqc_prefetch_json_update_track_list(kGroup, tracks);
	g_list_free(tracks);
	/* A map that does not load may still be one the update can rewrite. */
	if (before < 0)
		return;
	check(ret == 0);
	tqc_track_group_s *last = nullptr;
	check(track_groups(&last) >= 1);
	check(last && same_text(last->uri, kGroup) && last->count == 2 &&
	      strcmp(last->tracks[1], "tunelox:track:b") == 0);
	free_group(last);
}

void login_blob(const std::string &data)
{
	char *blob = nullptr;
	int ret = tqc_common_get_saved_login_blob(&blob);
	if (data.size() > 1023) {
		check(ret == -1 && !blob);
		return;
	}
	check(ret == 0 && blob);
	size_t len = strnlen(data.data(), data.size());
	check(strlen(blob) == len && memcmp(blob, data.data(), len) == 0);
	free(blob);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	setenv("TN_APP_ID", "com.tunelox.w-tunelox.server", 0);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	static const char *const files[] = {"requestMap", "storageKeyMap", "trackMap", "tn_login_blob"};
	int which = data[0] % 4;
	std::string path = offline_file(files[which]);
	std::string content = tntest::fuzz_expand_run(data + 1, size - 1);
	put(path, content);
	switch (which) {
	case 0: request_map(); break;
	case 1: storage_key_map(); break;
	case 2: track_map(); break;
	default: login_blob(content); break;
	}
	return 0;
}
