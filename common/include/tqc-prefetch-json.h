/* The three offline maps in the offline directory (tn-library-path-helper.h),
 * JSON files of version 1:
 *   requestMap     {"version":1,"items":[{"uri","enabled","state","total","index"}]}
 *   storageKeyMap  {"version":1,"items":[{"uri","content","metadata","is_downloaded"}]}
 *                  ("content" and "metadata" left out when the record has none)
 *   trackMap       {"version":1,"items":[{"uri","tracks":[uri...]}]}
 * and the queries over them that show download states.
 *
 * Records and their texts are allocated with malloc and released with free()
 * (or the free functions below); lists are GLists and the storage keys a
 * GHashTable, both owned by the caller. Saving writes a temporary file and
 * renames it over the map, so a reader never sees half a file and a failed
 * save leaves the previous map in place. The module keeps no state: any
 * thread may call it on lists and tables of its own. */
#ifndef TQC_PREFETCH_JSON_H
#define TQC_PREFETCH_JSON_H

#include <stdbool.h>
#include <stdint.h>

#include <glib.h>

#include "tunelox-common-export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Offline download states (the "state" member; also `prefetch_state` of the
 * prefetch event). */
typedef enum {
	TNCS_PREFETCH_STATE_NONE = 0,
	TNCS_PREFETCH_STATE_QUEUED = 1,
	TNCS_PREFETCH_STATE_DOWNLOADING = 2,
	TNCS_PREFETCH_STATE_STOPPED = 3,
	TNCS_PREFETCH_STATE_DOWNLOADED = 0x100,
	TNCS_PREFETCH_STATE_RESERVED = 0x110, /* downloaded, kept for the next sync */
} tncs_prefetch_state_e;

/* One group the user asked to keep offline. */
typedef struct {
	char *uri;
	int32_t enabled; /* the group is wanted offline */
	int32_t state;   /* tncs_prefetch_state_e */
	int32_t total;   /* items of the group */
	int32_t index;   /* where downloading starts */
} tqc_prefetch_request_s;

/* The engine storage keys of one downloaded item; a key names the file
 * <offline directory><key>.tn. */
typedef struct {
	char *uri;
	char *content_key;  /* or NULL */
	char *metadata_key; /* or NULL */
	int32_t is_downloaded;
} tqc_storage_key_s;

/* The tracks of one group, in order. */
typedef struct {
	char *uri;
	char **tracks;
	int32_t count;
} tqc_track_group_s;

/* Appends one tqc_prefetch_request_s per item of requestMap to *list.
 * 0 (also for a map of another version, which loads nothing, logged
 * "!!version mismatched!!"); -1 for a missing argument, a map that cannot
 * be read or parsed, or one whose members have the wrong types (nothing is
 * loaded then). */
TN_EXPORT int tqc_prefetch_json_load_prefetch_map(GList **list);
/* Writes requestMap from the list. 0; -1 for an empty list (the map is left
 * as it was) or when the map cannot be written (logged; the previous map
 * stays). */
TN_EXPORT int tqc_prefetch_json_save_prefetch_map(GList *list);
/* Releases every record and the list; *list becomes NULL. */
TN_EXPORT void tqc_prefetch_json_free_prefetch_map(GList **list);
TN_EXPORT void tqc_prefetch_json_free_prefetch_map_data(tqc_prefetch_request_s *request);

/* Stores a new table at *table first (keys: texts owned by the table;
 * values: tqc_storage_key_s released with it), then fills it from
 * storageKeyMap; a later item with the same URI replaces an earlier one.
 * 0 (a map of another version loads nothing); -1 for a missing argument or
 * a map that cannot be read, parsed or has wrong types (the empty table stays
 * stored). */
TN_EXPORT int tqc_prefetch_json_load_storage_key_map(GHashTable **table);
/* Writes storageKeyMap. 0; -1 for a missing table or a failed write. */
TN_EXPORT int tqc_prefetch_json_save_storage_key_map(GHashTable *table);
/* Destroys the table with its records; *table becomes NULL. */
TN_EXPORT void tqc_prefetch_json_free_storage_key_map(GHashTable **table);
TN_EXPORT void tqc_prefetch_json_free_storage_key_map_data(tqc_storage_key_s *key);

/* Both keys set and both storage files regular files. */
TN_EXPORT bool tqc_prefetch_json_is_offline_track_exist(const tqc_storage_key_s *key);
/* The metadata key set and its storage file present. */
TN_EXPORT bool tqc_prefetch_json_is_offline_playlist_metadata_exist(const tqc_storage_key_s *key);

/* The state of the first record of group_uri when it is enabled, else 0. */
TN_EXPORT int tqc_prefetch_json_get_group_item_state(GList *list, const char *group_uri);
/* 0x100 when the track's storage record is downloaded and its files exist;
 * else from the group's state: 0x100 or 0x110 give 0x110, 0 or 3 give 0,
 * others 1. 0 for a missing list or track URI. table may be NULL. */
TN_EXPORT int tqc_prefetch_json_get_track_state(GList *list, GHashTable *table, const char *group_uri,
						const char *track_uri);
/* Stores the total of the first record of uri; 0 (also when none matches,
 * *total then unchanged), -1 for a missing list. */
TN_EXPORT int tqc_prefetch_json_get_progress(GList *list, const char *uri, int *total);
/* Records enabled and queued. */
TN_EXPORT int tqc_prefetch_json_get_queue_size(GList *list);
/* A queue and download no service carries on any more, as the service's
 * start records the ones its previous run left: every record neither
 * stopped nor downloaded is disabled, a downloading one becomes stopped and
 * any other none. The number of records so changed. */
TN_EXPORT int tqc_prefetch_json_stop_unfinished(GList *list);

/* Replaces the group's element of trackMap by one with these tracks (texts;
 * NULL entries skipped), appended at the end. 0; -1 for a missing group URI,
 * an unreadable or malformed trackMap (left as it was), or a failed write. */
TN_EXPORT int tqc_prefetch_json_update_track_list(const char *group_uri, GList *tracks);
/* Appends one tqc_track_group_s per object item of trackMap. 0; -1 when the
 * map is missing ("no track map file"), unreadable, unparsable or has wrong
 * types (nothing is loaded then). */
TN_EXPORT int tqc_prefetch_json_load_track_map(GList **list);
/* 0, -1 for a missing argument; *list becomes NULL. */
TN_EXPORT int tqc_prefetch_json_free_track_map(GList **list);

#ifdef __cplusplus
}
#endif

#endif
