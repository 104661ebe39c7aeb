/* Single-file HTTP downloads: each job fetches one URL on a worker thread
 * of its own into a hidden temporary file of its destination folder, then
 * places it at destination/file name, unpacking a gzip-compressed body.
 * At most DOWNLOAD_MAX_WORKERS jobs run at once; later ones wait queued and
 * start in creation order as workers end.
 *
 * Only http and https URLs are fetched, redirects not followed; TLS peers
 * and host names are verified against the system's CAs or the provisioned
 * one (tn-http.h). An HTTP status outside 2xx, a body that fails to unpack,
 * or an unpacked body over DOWNLOAD_MAX_UNPACKED_BYTES ends the job failed.
 *
 * Every function runs on the main loop, except download_start, which any
 * thread may call. State callbacks run on the main loop. */
#ifndef DOWNLOAD_H
#define DOWNLOAD_H

#ifdef __cplusplus
extern "C" {
#endif

#define DOWNLOAD_MAX_WORKERS 10
#define DOWNLOAD_MAX_UNPACKED_BYTES 5242880

/* Result codes. */
#define DOWNLOAD_ERROR_NONE 0
#define DOWNLOAD_ERROR_INVALID_PARAMETER (-22) /* no live job of that id, a missing argument */
#define DOWNLOAD_ERROR_OUT_OF_MEMORY (-12)
#define DOWNLOAD_ERROR_INVALID_STATE (-4194271) /* not completed, or still running */

typedef enum {
	DOWNLOAD_STATE_NONE = 0,
	DOWNLOAD_STATE_READY = 1,	/* url set */
	DOWNLOAD_STATE_QUEUED = 2,	/* waiting for a worker */
	DOWNLOAD_STATE_DOWNLOADING = 3, /* its worker runs */
	DOWNLOAD_STATE_CANCELED = 4,	/* canceled before it ran */
	DOWNLOAD_STATE_COMPLETED = 5,	/* the file is at its downloaded path */
	DOWNLOAD_STATE_FAILED = 6,	/* nothing left at the downloaded path */
} download_state_e;

/* Called on the main loop for each reported state: queued (or canceled)
 * once the start step ran, downloading, then completed or failed. The
 * callback may destroy the job. */
typedef void (*download_state_changed_cb)(int download_id, download_state_e state, void *user_data);

/* A new job in state none; its id (counting from 1, never reused) in *id. */
int download_create(int *id);

/* Copies url and sets state ready. */
int download_set_url(int id, const char *url);
/* Copy the folder the result goes to and the result's name in it. */
int download_set_destination(int id, const char *dir);
int download_set_file_name(int id, const char *name);

int download_set_state_changed_cb(int id, download_state_changed_cb callback, void *user_data);
int download_unset_state_changed_cb(int id);

/* Queues the job: state queued, then a start step on the main loop reports
 * it and starts the next waiting job. From another thread the id is
 * checked when that step runs (an unknown id is logged there). A job whose
 * worker runs gives DOWNLOAD_ERROR_INVALID_STATE. */
int download_start(int id);

/* State canceled: a queued job never starts; a running worker is not
 * interrupted and still reports its outcome. */
int download_cancel(int id);

/* A copy of destination/file name in *path, which the caller frees with
 * free(); DOWNLOAD_ERROR_INVALID_STATE unless the job completed. */
int download_get_downloaded_file_path(int id, char **path);

/* Forgets the job: no later call finds it and its callback is never called
 * again. A job whose worker runs is freed when the worker ends (its file is
 * still placed); a pending start step is dropped. */
int download_destroy(int id);

#ifdef __cplusplus
}
#endif

#endif
