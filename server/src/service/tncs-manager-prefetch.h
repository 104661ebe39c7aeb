/* The engine driver's side of offline downloads: queueing, starting,
 * stopping and turning off items, the engine's prefetch reports (moved to
 * the main loop before anything is booked), the storage and track limits,
 * and the user's two delete requests. The books themselves are kept by
 * tncs-prefetch-manager.h. A stop the engine leaves unconfirmed for three
 * seconds is booked all the same; until the engine ends that download or
 * starts another, its storage writes are refused (tncs-diskcache.h) and
 * its reports are not booked.
 *
 * Public functions run on the main loop, except tncs_mgr_is_prefetching
 * (any thread). The functions marked "engine thread" run there only. */
#ifndef TNCS_MANAGER_PREFETCH_H
#define TNCS_MANAGER_PREFETCH_H

#include "tunelox_embedded.h"

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Queues the item and starts the next download. -1 (and a state event
 * with state 0) when the downloaded-track limit is exceeded or uri is
 * missing; else 0. */
int tncs_mgr_prefetch(const char *uri, int index, int is_group);
/* Downloads the item again from its start. 0, or -1. */
int tncs_mgr_prefetch_sync_now(const char *uri);
/* Turns the item off; a running download of it is stopped first. 0. */
int tncs_mgr_prefetch_off(const char *uri);
/* Starts the head of the queue when nothing downloads and downloads are
 * allowed. 0. */
int tncs_mgr_prefetch_next(void);
/* The engine downloads an item. Any thread. */
bool tncs_mgr_is_prefetching(void);
/* Delete every download; a running one is stopped first and the deletion
 * follows its stop. Event 1022 tells the clients. 0. */
int tncs_mgr_delete_offline_music(void);
/* Delete the engine files no enabled download keeps; likewise. 0. */
int tncs_mgr_delete_cache_music(void);

/* ---- engine driver only ---- */

/* What follows a confirmed stop. */
typedef enum {
	TNCS_PREFETCH_STOP_NONE = 0,         /* start the next download */
	TNCS_PREFETCH_STOP_OFF = 1,          /* likewise */
	TNCS_PREFETCH_STOP_DELETE_CACHE = 2, /* remove the unchecked cache, then the next */
	TNCS_PREFETCH_STOP_DELETE_ALL = 3,   /* delete every download */
	TNCS_PREFETCH_STOP_NOT_ALLOWED = 4,  /* queue the item again */
	TNCS_PREFETCH_STOP_STORAGE_FULL = 5, /* empty the queue */
} tncs_prefetch_stop_reason_e;

/* Stops the running download when uri is NULL or names it (reason: what
 * follows the stop), and turns uri (or the running item) off. */
void _tncs_mgr_stop_prefetch(const char *uri, int reason);
/* 0, or -1 (event 1023 with 12) above 3332 downloaded tracks. */
int _tncs_mgr_check_download_track_max(void);
/* A connection came back or cellular downloads were allowed: the next
 * download starts five seconds later (one pending start at most). */
void _tncs_mgr_prefetch_resume(void);
/* The engine callback set. */
const TnPrefetchCallbacks *_tncs_mgr_prefetch_get_callbacks(void);
/* Engine thread: TN_CMD_PREFETCH, TN_CMD_STOP_PREFETCH (its engine result,
 * for the thread's error path), and the clean-up of TN_CMD_DESTROY. */
void _tncs_mgr_prefetch_cmd(void);
TnError _tncs_mgr_stop_prefetch_cmd(void);
void _tncs_mgr_prefetch_destroy(void);
/* Main loop: drops the timers (engine manager's deinit). */
void _tncs_mgr_prefetch_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
