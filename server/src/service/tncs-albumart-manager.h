/* The album-art manager: fetches cover images over HTTP (download.h), never
 * the same image twice at once, places them where the client library looks
 * for them (<cache>/image/<uid>), and keeps that folder under
 * TNCS_ALBUMART_DIR_MAX_BYTES by deleting the least recently used images.
 *
 * Main loop only; every callback runs on the main loop. */
#ifndef TNCS_ALBUMART_MANAGER_H
#define TNCS_ALBUMART_MANAGER_H

#ifdef __cplusplus
extern "C" {
#endif

#define TNCS_ALBUMART_DIR_MAX_BYTES 5242880

/* A finished fetch: (user data, the uid or the URL asked for, the file's
 * path). Both texts belong to the manager and die when the call returns. */
typedef void (*tncs_albumart_mgr_download_completed_cb)(void *user_data, const char *id, const char *path);

/* Stores the callback called for finished album-art images (it may be
 * NULL). 0; -1 when already initialised. */
int tncs_albumart_mgr_init(tncs_albumart_mgr_download_completed_cb callback, void *user_data);

/* Forgets the callback and drops every fetch under way (no callback is
 * called for them). 0. */
int tncs_albumart_mgr_deinit(void);

/* 0 and, in *path, the image of uid when it is stored (a new text the
 * caller frees with free()); the image then counts as just used. -1 when
 * it is not stored, for a refused uid (empty, ".", "..", or holding "/"),
 * or a missing out-parameter. */
int tncs_albumart_mgr_get_local_path(const char *uid, char **path);

/* Fetches the image of uid from url (http or https) into the uid's path;
 * on success the init callback gets (user data, uid, path). 0 when the
 * fetch started; -1 for a missing, empty or refused uid or url, a uid
 * already being fetched, or a fetch that could not be set up. */
int tncs_albumart_mgr_download_start(const char *uid, const char *url);

/* Fetches url (http or https) to dest_path, which must lie under the
 * package's cache or data folder; on success callback gets (user data,
 * url, path). 0 when the fetch started; -1 for a missing argument, a
 * refused url or path, the same url already being fetched, or a fetch that
 * could not be set up. */
int tncs_albumart_mgr_download_url(const char *url, const char *dest_path,
				   tncs_albumart_mgr_download_completed_cb callback, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
