/* The engine's storage objects: each key is one file, "<key>.tn", in the
 * engine's offline folder, and one file at a time stays open.
 *
 * Every function runs on the engine thread (the engine calls them through
 * its storage callbacks); the open-file cache needs no lock. Keys that
 * would leave the folder (empty, ".", "..", or holding "/") are refused:
 * logged, and the call's failure result. So are writes while the download
 * they belong to was booked stopped (tncs_storage_set_writes_refused). */
#ifndef TNCS_DISKCACHE_H
#define TNCS_DISKCACHE_H

#include "tunelox_embedded.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TNCS_STORAGE_ERROR_FAILED (-10002)
#define TNCS_STORAGE_ERROR_NOT_FOUND (-10005)

/* The key's path, fresh (free()); NULL for a refused key. The one builder
 * of engine storage paths. */
char *tncs_storage_get_path(const char *key);

/* Sets the file's length to size: 0 or -10002. */
int tncs_storage_alloc(void *context, const char *key, uint32_t size);
/* Bytes written at offset, 0 on any failure. */
int tncs_storage_write(void *context, const char *key, uint32_t offset, const void *data, uint32_t size);
/* Bytes read at offset, 0 on a failure, -10005 when the key has no file. */
int tncs_storage_read(void *context, const char *key, uint32_t offset, void *data, uint32_t size);
/* Closes the key's file when it is the open one. 0. */
int tncs_storage_close(void *context, const char *key);
/* Removes the key's file (closing it first) and flushes. 0. */
int tncs_storage_delete(void *context, const char *key);

/* The callback sets the engine thread registers. */
const TnStorageCallbacks *tncs_diskcache_get_storage_callbacks(void);
/* Store-key-map: posts (key, track URI, hint: 0 content, 1 metadata) to
 * the main loop, where the prefetch manager records it. */
void tncs_store_key_map_cb(void *context, const char *key, const char *uri, int hint);
/* While refused, alloc and write fail and key maps are dropped, for every
 * key but the engine's own "_" ones: the service booked the download
 * stopped without the engine's word. Any thread. */
void tncs_storage_set_writes_refused(bool refused);
/* Closes the cached descriptor and lets writes through (engine destroyed,
 * tests). */
void tncs_diskcache_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
