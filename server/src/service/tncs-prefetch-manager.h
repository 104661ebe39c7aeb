/* The service's books on offline downloads: the queue of requested items,
 * the request map (requestMap), the storage keys of every downloaded track
 * (storageKeyMap), the track list of each downloaded group (trackMap), the
 * progress published in prefetch/group_status and prefetch/track_status,
 * the download notifications, the state events 1018 and 1019, and the
 * clean-up of downloaded and stray engine files. The engine side that
 * starts and stops downloads and reports them is tncs-manager-prefetch.h.
 *
 * Main loop only, except tncs_prefetch_request_queue_item_get and
 * tncs_prefetch_request_queue_length, which the engine thread may call
 * too (the queue has a lock of its own). Operations called before init, or
 * without their URI, log and return -1, 0 or false and change nothing.
 * Texts handed out are fresh copies the caller frees with free(). */
#ifndef TNCS_PREFETCH_MANAGER_H
#define TNCS_PREFETCH_MANAGER_H

#include <glib.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the maps; an interrupted queue or download of the previous run is
 * disabled (downloading becomes stopped, queued none) and the clients are
 * told to reload. 0; nothing happens when already initialised. */
int tncs_prefetch_mgr_init(void);
/* Drops every list, the signal and the timer; publishes empty progress and
 * removes the ongoing notification. 0. */
int tncs_prefetch_mgr_deinit(void);

/* Queues an item (index < 0: continue an earlier request, a stopped one
 * from 0). An item already queued or downloading, whatever the index, is
 * not queued twice: its state is sent again. 0, or -1. */
int tncs_prefetch_request_queue_append(const char *uri, int index, int is_group);
/* The head item's URI (a copy) and start index; nothing written when the
 * queue is empty. 0, or -1. Any thread. */
int tncs_prefetch_request_queue_item_get(char **uri, int *index);
/* Items in the queue. Any thread. */
int tncs_prefetch_request_queue_length(void);
/* A copy of the item being downloaded, or NULL. 0, or -1. */
int tncs_prefetch_get_current_prefetching_item(char **uri);

/* The engine started the item at index. */
void tncs_prefetch_request_prefetch_Item(const char *uri, int index);
/* A track of the current item progressed: status 0 started, 1000 done. */
void tncs_prefetch_set_item_progress(const char *uri, int progress, int status);
/* kind 1: a track of the current item finished; kind 2: the item did.
 * kind 2 returns 1 when the item was found in the queue, else 0; kind 1
 * returns 0; -1 for a bad call. */
int tncs_prefetch_request_queue_done(const char *uri, int index, int error, int kind);
/* The engine stopped the item at index; its queue entry stays. 0. */
int tncs_prefetch_request_queue_stop(const char *uri, int index);
/* The user no longer wants the item: disabled and out of the queue. */
void tncs_prefetch_request_prefetch_off(const char *uri);
/* Drops the whole queue; queued records become disabled. */
void tncs_prefetch_request_clear_queue(void);

/* The request record's state when it is enabled, else 0. */
int tncs_prefetch_get_group_item_state(const char *uri);
/* The engine named a storage key of a track: kind 0 content, 1 metadata.
 * 0, or -1. */
int tncs_prefetch_update_track_key_map(const char *key, const char *uri, int kind);
/* The item's storage record has its metadata file. */
bool tncs_prefetch_is_metadata_exist(const char *uri);
/* The track's record is marked downloaded and both its files exist. */
bool tncs_prefetch_is_track_downloaded(const char *uri);
/* Storage records with a content key that are marked downloaded. */
int tncs_prefetch_mgr_get_downloaded_track_count(void);
/* The item is one track: its URI names a track or an episode. */
bool tncs_prefetch_is_track_uri(const char *uri);
/* Tracks of an item: 1 for an episode, else the total of its cached first
 * list page; 0 without one. */
int tncs_prefetch_mgr_get_contents_total_count(const char *uri);

/* Deletes every download: the lists, the maps and the engine's files
 * (names beginning with "_" and the login blob stay). 0. */
int tncs_prefetch_delete_prefetched_files(void);
/* Deletes the engine files that no enabled download keeps and marks the
 * records whose files are gone as not downloaded. 0, or -1. */
int tncs_prefetch_mgr_remove_unchecked_cache(void);

/* Request record -> reserved for the next sync (0x110), index 0. 0, -1. */
int tncs_prefetch_set_sync_reserve(const char *uri);
int tncs_prefetch_get_sync_reserved_count(void);
/* Queues at most max reserved enabled items, in map order; their number. */
int tncs_prefetch_find_sync_reserved_and_add_to_queue(int max);
/* Appends copies (free()) of the URIs of enabled downloaded (0x100)
 * records to *list. 0, or -1. */
int tncs_prefetch_get_downloaded_item_uri_list(GList **list);
/* Frees such a list. 0. */
int tncs_prefetch_free_item_uri_list(GList *list);

/* A tn_signal id, made at the first call: emitted with the queue length
 * (GINT_TO_POINTER) five seconds after the queue last changed. 0 before
 * init. */
unsigned int tncs_prefetch_get_queue_changed_signal(void);

/* Event 1018 to every client: uri (NULL leaves the key out), state and
 * index. */
void _tncs_prefetch_send_state_event(const char *uri, int state, int index);

#ifdef __cplusplus
}
#endif

#endif
