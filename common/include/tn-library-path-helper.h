/* The cache layout shared by the service (which writes the files) and the
 * user-interface programs (which read them): the cache root of the current
 * mode, numbered list page files, icon and image files, the album-art
 * directory, and the offline directory with its three map files.
 *
 * The cache root is the application's cache directory followed by "/http/"
 * in standalone mode (`mode` has 0x100) or "/iap/" in companion mode; it
 * follows `mode` at every call. Page files are <directory>/<prefix><page>
 * with the page (index / per page, 0 when per page is 0) as "%03d"; their
 * directory is made when missing.
 *
 * Every function returns a new text that the caller frees with free(), or
 * NULL: when the process has no application folders, or when an id that
 * would become part of a path is missing, empty, "." or "..", or (for ids
 * put into a path as they are) holds a "/". Refusals are logged.
 * "Escaped" ids are percent-encoded (RFC 3986 unreserved characters kept,
 * upper-case hex), so "/" and ":" in them are safe.
 *
 * Any thread may call these functions. */
#ifndef TN_LIBRARY_PATH_HELPER_H
#define TN_LIBRARY_PATH_HELPER_H

#include "tunelox-common-export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Page files under the cache root R of the current mode. */
TN_EXPORT char *tn_lib_path_get_my_playlists(int index, int per_page);      /* R/playlists/playlistsNNN */
TN_EXPORT char *tn_lib_path_get_my_albums(int index, int per_page);         /* R/albums/albumsNNN */
TN_EXPORT char *tn_lib_path_get_my_station(int index, int per_page);        /* R/station/stationNNN */
TN_EXPORT char *tn_lib_path_get_recently_played(int index, int per_page);   /* R/recently_played/... */
TN_EXPORT char *tn_lib_path_get_my_artists(int index, int per_page);        /* R/artists/artistsNNN */
TN_EXPORT char *tn_lib_path_get_workouts(int index, int per_page);          /* R/workouts/workoutsNNN */
TN_EXPORT char *tn_lib_path_get_root_list(int index, int per_page);         /* R/menu/tn_rootNNN */
TN_EXPORT char *tn_lib_path_get_your_music_list(int index, int per_page);   /* R/menu/your_musicNNN */
/* R/playlists/playlists-<id>NNN; the first argument is not used. */
TN_EXPORT char *tn_lib_path_get_playlist_tracks(const char *unused, const char *playlist_id, int index,
						int per_page);
/* R + "/tn_browser/" + escaped id + "/page_NNN" (a doubled "/" after R). */
TN_EXPORT char *tn_lib_path_get_browser_list(const char *id, int index, int per_page);
/* R + "/list/" + escaped URI + "/page_NNN" (a doubled "/" after R). */
TN_EXPORT char *tn_lib_path_get_normal_list(const char *uri, int index, int per_page);

/* R + "menu": the root lists, deleted by the programs at start. */
TN_EXPORT char *tn_lib_path_get_root_data_path(void);
/* <cache>/http/list/<escaped id>/page_NNN with the page given; nothing made. */
TN_EXPORT char *tn_lib_path_get_cached_list(const char *id, int page);
/* The first <cache>/http/list/<entry>/page_NNN (entries by name) whose JSON
 * root object has the string "context_uri" equal to context_uri. Files that
 * do not parse are skipped. */
TN_EXPORT char *tn_lib_path_find_cached_list_by_context_uri(const char *context_uri, int page);
/* R/images/<id>.png. A file already there is deleted first. */
TN_EXPORT char *tn_lib_path_get_image_path(const char *image_id);
/* R/workouts/<name>.png, the name being the text between the first two
 * "%0A" markers (at least 2, at most 128 characters used). */
TN_EXPORT char *tn_lib_path_get_workout_img_path(const char *text);
/* The argument itself when it is the absolute path of an existing file
 * inside the package's cache or data folder (none for a file elsewhere);
 * else R/menu/<what follows the last "/">.png. */
TN_EXPORT char *tn_lib_path_get_root_img_path(const char *path_or_url);
/* The argument itself when it is the absolute path of an existing file
 * inside the package's cache or data folder (none for a file elsewhere);
 * else R + "/icon/" + escaped argument + ".png". */
TN_EXPORT char *tn_lib_path_get_icon_path(const char *path_or_name);
/* R + "/icon/browse/" + escaped name + ".png". */
TN_EXPORT char *tn_lib_path_get_browse_icon_path(const char *name);
/* R + name. */
TN_EXPORT char *tn_lib_path_get_track_info(const char *name);

/* <cache>/http/, the engine's list cache in either mode. */
TN_EXPORT char *tn_lib_path_get_xeng_list_cache(void);
/* <data>/offline/ (made when missing, owner only). */
TN_EXPORT char *tn_lib_path_get_xeng_offline_cache(void);
/* <cache>/offline/: where older versions kept offline data. */
TN_EXPORT char *tn_lib_path_get_old_offline_cache_dir(void);
/* The three offline maps in the offline directory (made when missing). */
TN_EXPORT char *tn_lib_path_get_prefetched_track_map_path(void);
TN_EXPORT char *tn_lib_path_get_prefetched_request_map_path(void);
TN_EXPORT char *tn_lib_path_get_storage_key_map_path(void);

/* Album art, the same directory in both modes.
 * 0 and a new text in *dir: <cache>/image; -1 for a missing out-parameter or
 * no cache directory. */
TN_EXPORT int tqc_common_get_albumart_dir(char **dir);
/* 0 and a new text in *path: <cache>/image/<uid>; -1 for a missing or
 * refused uid, a missing out-parameter, or no directory. */
TN_EXPORT int tqc_common_get_albumart_path_by_uid(const char *uid, char **path);

#ifdef __cplusplus
}
#endif

#endif
