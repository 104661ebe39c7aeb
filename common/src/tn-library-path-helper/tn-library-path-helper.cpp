/* Cache layout. The cache root follows `mode`: it is kept with the mode it
 * was made for and remade when the mode differs. Builders copy it under the
 * lock, so a root remade by one thread is never released under another. */
#define LOG_TAG "TUNELOX_COMMON"

#include "tn-library-path-helper.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <json-glib/json-glib.h>

#include <app_common.h>

#include "tqc-client-state.h"
#include "tqc-common-json.h"
#include "tqc-common-utils.h"
#include "tunelox-common/tqc-log.h"

// The bit of the client mode that picks the cache root: with it set the root ends in "/http/",
// without it in "/iap/".
#define TN_LIB_PATH_STANDALONE 0x100
#define TN_LIB_PATH_WORKOUT_MARK "%0A"
#define TN_LIB_PATH_WORKOUT_NAME_MAX 128

// Guards the cache root, its mode and the offline folder below. Callers get copies made while it
// is held, so a stored string is never handed out itself.
static GMutex tn_lib_path_lock;
static char *tn_lib_path_cache_root;   /* guarded by tn_lib_path_lock */
static int tn_lib_path_cache_root_mode; /* the mode it was made for */
static char *tn_lib_path_offline_dir;  /* made once, kept */

/* An id that becomes a path component as it is. */
static bool _tn_lib_path_component_ok(const char *id)
{
	if (!id || !*id || strcmp(id, ".") == 0 || strcmp(id, "..") == 0 || strchr(id, '/')) {
		TQC_LOGE("refused path component [%s]", id ? id : "(null)");
		return false;
	}
	return true;
}

/* An id that is escaped first: "/" becomes %2F, but "." and ".." stay. */
static bool _tn_lib_path_escaped_ok(const char *id)
{
	if (!id || !*id || strcmp(id, ".") == 0 || strcmp(id, "..") == 0) {
		TQC_LOGE("refused id [%s]", id ? id : "(null)");
		return false;
	}
	return true;
}

static char *_tn_lib_path_escape(const char *id)
{
	// With no extra characters allowed and UTF-8 off, everything but letters, digits and "-._~"
	// becomes %XX: "tunelox:track:1" gives "tunelox%3Atrack%3A1". The result needs g_free, not
	// free.
	return g_uri_escape_string(id, NULL, FALSE);
}

/* An application folder without its final "/"; NULL outside an app. */
static char *_tn_lib_path_app_dir(char *(*getter)(void))
{
	char *dir = getter();
	if (!dir) {
		TQC_LOGE("no application folder");
		return NULL;
	}
	size_t len = strlen(dir);
	// A lone "/" is kept; "/a/b//" becomes "/a/b". Callers rely on this and add their own "/".
	while (len > 1 && dir[len - 1] == '/')
		dir[--len] = '\0';
	return dir;
}

/* malloc'ed copy of a GLib string, so callers free() every result. */
static char *_tn_lib_path_take(gchar *s)
{
	if (!s)
		return NULL;
	char *out = strdup(s);
	g_free(s);
	return out;
}

/* Whether resolved (links followed) lies inside the application folder
 * getter names. */
static bool _tn_lib_path_resolved_in(const char *resolved, char *(*getter)(void))
{
	char *dir = getter();
	char real[PATH_MAX];
	// The folder goes through realpath as well, so both sides are compared with their links
	// followed. A folder that is unset, empty or missing gives false.
	bool in = dir && *dir && realpath(dir, real) && tqc_common_path_in_folder(resolved, real);
	free(dir);
	return in;
}

/* Whether the argument names an existing file by an absolute path; such a
 * file is handed back only from inside the package's cache or data folder
 * (*copy; NULL, logged, for any other file). */
static bool _tn_lib_path_existing_file(const char *path, char **copy)
{
	*copy = NULL;
	// False tells the caller to go on and build a cache path. True ends the search, even when
	// *copy stays NULL because the file was refused.
	if (path[0] != '/' || !g_file_test(path, G_FILE_TEST_EXISTS))
		return false;
	char resolved[PATH_MAX];
	if (realpath(path, resolved) && (_tn_lib_path_resolved_in(resolved, app_get_cache_path) ||
					 _tn_lib_path_resolved_in(resolved, app_get_data_path)))
		*copy = strdup(path);
	else
		TQC_LOGE("refused file outside the package [%s]", path);
	return true;
}

static void _tn_lib_path_mkdir(const char *dir, int mode)
{
	// Missing parents are made too, with the same mode. A failure is logged but not reported, so
	// the path builders still return a path whose folder may be absent.
	if (g_mkdir_with_parents(dir, mode) < 0)
		TQC_LOGE("cannot make [%s]: %s", dir, strerror(errno));
}

/* A copy of the cache root of the current mode, with its final "/". */
static char *_tn_lib_path_cache_root(void)
{
	int mode = tn_client_get_mode();
	char *copy = NULL;
	g_mutex_lock(&tn_lib_path_lock);
	// The whole mode is compared, so a change in another bit rebuilds the same text. With cache
	// folder "/c/", mode 0x100 gives "/c/http/" and mode 0 gives "/c/iap/".
	if (!tn_lib_path_cache_root || tn_lib_path_cache_root_mode != mode) {
		char *cache = _tn_lib_path_app_dir(app_get_cache_path);
		if (cache) {
			g_free(tn_lib_path_cache_root);
			tn_lib_path_cache_root = g_strconcat(cache, (mode & TN_LIB_PATH_STANDALONE) ? "/http/" : "/iap/",
							     NULL);
			tn_lib_path_cache_root_mode = mode;
			free(cache);
		}
	}
	if (tn_lib_path_cache_root)
		copy = g_strdup(tn_lib_path_cache_root);
	g_mutex_unlock(&tn_lib_path_lock);
	return copy;
}

/* <dir>/<prefix><page as %03d>, the directory made when missing. */
static char *__tn_lib_path_get_new_path(const char *dir, const char *prefix, int index, int per_page)
{
	if (!dir) {
		TQC_LOGE("preadr is null");
		return NULL;
	}
	// Items 40 to 59 at 20 per page are all page 2. A per_page of 0 means page 0 and avoids the
	// division.
	int page = per_page ? index / per_page : 0;
	if (!g_file_test(dir, G_FILE_TEST_IS_DIR))
		_tn_lib_path_mkdir(dir, 0755);
	return _tn_lib_path_take(g_strdup_printf("%s/%s%03d", dir, prefix, page));
}

/* A page file of R + sub with the given prefix. */
static char *_tn_lib_path_page(const char *sub, const char *prefix, int index, int per_page)
{
	gchar *root = _tn_lib_path_cache_root();
	if (!root)
		return NULL;
	// The root ends in "/", so sub is joined directly. A sub that starts with "/" leaves a double
	// slash, which the file system reads as one but a plain string comparison does not.
	gchar *dir = g_strconcat(root, sub, NULL);
	char *path = __tn_lib_path_get_new_path(dir, prefix, index, per_page);
	g_free(dir);
	g_free(root);
	return path;
}

// Index 20 with 10 per page gives "playlists/playlists002" below the cache root. The folder is
// made on the way, and the caller releases the text with free.
char *tn_lib_path_get_my_playlists(int index, int per_page)
{
	return _tn_lib_path_page("playlists", "playlists", index, per_page);
}

char *tn_lib_path_get_my_albums(int index, int per_page)
{
	return _tn_lib_path_page("albums", "albums", index, per_page);
}

char *tn_lib_path_get_my_station(int index, int per_page)
{
	return _tn_lib_path_page("station", "station", index, per_page);
}

char *tn_lib_path_get_recently_played(int index, int per_page)
{
	return _tn_lib_path_page("recently_played", "recently_played", index, per_page);
}

char *tn_lib_path_get_my_artists(int index, int per_page)
{
	return _tn_lib_path_page("artists", "artists", index, per_page);
}

char *tn_lib_path_get_workouts(int index, int per_page)
{
	return _tn_lib_path_page("workouts", "workouts", index, per_page);
}

char *tn_lib_path_get_root_list(int index, int per_page)
{
	return _tn_lib_path_page("menu", "tn_root", index, per_page);
}

char *tn_lib_path_get_your_music_list(int index, int per_page)
{
	return _tn_lib_path_page("menu", "your_music", index, per_page);
}

char *tn_lib_path_get_playlist_tracks(const char *, const char *playlist_id, int index, int per_page)
{
	if (!_tn_lib_path_component_ok(playlist_id))
		return NULL;
	// The page number follows the id directly: id "abc", page 1, gives "playlists-abc001". The
	// dash keeps these files apart from the "playlistsNNN" pages in the same folder.
	gchar *prefix = g_strconcat("playlists", "-", playlist_id, NULL);
	char *path = _tn_lib_path_page("playlists", prefix, index, per_page);
	g_free(prefix);
	return path;
}

/* R + "/" + kind + "/" + escaped id, page files "page_NNN". */
static char *_tn_lib_path_escaped_page(const char *kind, const char *id, int index, int per_page)
{
	if (!_tn_lib_path_escaped_ok(id))
		return NULL;
	gchar *escaped = _tn_lib_path_escape(id);
	gchar *sub = g_strconcat(kind, escaped, NULL);
	char *path = _tn_lib_path_page(sub, "page_", index, per_page);
	g_free(sub);
	g_free(escaped);
	return path;
}

char *tn_lib_path_get_browser_list(const char *id, int index, int per_page)
{
	return _tn_lib_path_escaped_page("/tn_browser/", id, index, per_page);
}

// The folder follows the current mode, unlike tn_lib_path_get_cached_list, which looks under
// "/http/list" in every mode. In standalone mode both lead to the same file when index / per_page
// equals page.
char *tn_lib_path_get_normal_list(const char *uri, int index, int per_page)
{
	return _tn_lib_path_escaped_page("/list/", uri, index, per_page);
}

/* R + the parts, no directory made. */
static char *_tn_lib_path_under_root(const char *a, const char *b, const char *c)
{
	gchar *root = _tn_lib_path_cache_root();
	if (!root)
		return NULL;
	// g_strconcat stops at the first NULL, so a caller with fewer parts passes NULL for the rest;
	// a NULL in b would also drop c.
	char *path = _tn_lib_path_take(g_strconcat(root, a, b, c, NULL));
	g_free(root);
	return path;
}

char *tn_lib_path_get_root_data_path(void)
{
	return _tn_lib_path_under_root("menu", NULL, NULL);
}

/* <cache> + rest. */
static char *_tn_lib_path_under_cache(const char *rest)
{
	char *cache = _tn_lib_path_app_dir(app_get_cache_path);
	if (!cache)
		return NULL;
	char *path = _tn_lib_path_take(g_strconcat(cache, rest, NULL));
	free(cache);
	return path;
}

char *tn_lib_path_get_cached_list(const char *id, int page)
{
	if (!_tn_lib_path_escaped_ok(id))
		return NULL;
	gchar *escaped = _tn_lib_path_escape(id);
	gchar *rest = g_strdup_printf("/http/list/%s/page_%03d", escaped, page);
	char *path = _tn_lib_path_under_cache(rest);
	g_free(rest);
	g_free(escaped);
	return path;
}

/* Whether the cached page file holds context_uri. The file may be damaged:
 * it goes through the loader that keeps the parser's stack safe. */
static bool _tn_lib_path_has_context(const char *file, const char *context_uri)
{
	gchar *data = NULL;
	gsize len = 0;
	GError *err = NULL;
	// An unreadable file counts as no match, so one bad page does not end the search in the
	// calling loop.
	if (!g_file_get_contents(file, &data, &len, &err)) {
		TQC_LOGW("skip [%s]: %s", file, err->message);
		g_error_free(err);
		return false;
	}
	JsonParser *parser = json_parser_new();
	bool match = false;
	if (!tqc_common_json_load(parser, data, (long)len, &err)) {
		TQC_LOGW("skip [%s]: %s", file, err->message);
		g_error_free(err);
	} else {
		JsonNode *root = json_parser_get_root(parser);
		if (root && JSON_NODE_HOLDS_OBJECT(root)) {
			JsonNode *m = json_object_get_member(json_node_get_object(root), "context_uri");
			// A number, null or object under this key is no match. The text belongs to the parser,
			// so it is compared before the parser is released.
			match = m && JSON_NODE_HOLDS_VALUE(m) && json_node_get_value_type(m) == G_TYPE_STRING &&
				g_strcmp0(json_node_get_string(m), context_uri) == 0;
		}
	}
	g_object_unref(parser);
	g_free(data);
	return match;
}

static gint _tn_lib_path_name_cmp(gconstpointer a, gconstpointer b)
{
	return strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

char *tn_lib_path_find_cached_list_by_context_uri(const char *context_uri, int page)
{
	if (!context_uri || !*context_uri) {
		TQC_LOGE("INVALID PARM RETURN NULL");
		return NULL;
	}
	char *dir = _tn_lib_path_under_cache("/http/list");
	if (!dir)
		return NULL;
	GDir *d = g_dir_open(dir, 0, NULL);
	if (!d) {
		free(dir);
		return NULL;
	}
	// GLib gives folder entries in no fixed order. Sorting them makes the answer repeatable when
	// several lists hold the same context: the first name in byte order wins.
	GList *names = NULL;
	for (const gchar *n = g_dir_read_name(d); n; n = g_dir_read_name(d))
		names = g_list_insert_sorted(names, g_strdup(n), _tn_lib_path_name_cmp);
	g_dir_close(d);

	char *found = NULL;
	for (GList *it = names; it && !found; it = it->next) {
		// The entry names are already escaped and go in unchanged. Just the asked page of each
		// list is read: for page 1, a match in page_000 is not seen.
		gchar *file = g_strdup_printf("%s/%s/page_%03d", dir, static_cast<char *>(it->data), page);
		if (g_file_test(file, G_FILE_TEST_IS_REGULAR) && _tn_lib_path_has_context(file, context_uri))
			found = strdup(file);
		g_free(file);
	}
	g_list_free_full(names, g_free);
	free(dir);
	return found;
}

// Asking for the path deletes the picture already stored under it, so call this before writing an
// image, not to look one up. If the deletion fails, the path is returned all the same.
char *tn_lib_path_get_image_path(const char *image_id)
{
	if (!_tn_lib_path_component_ok(image_id))
		return NULL;
	gchar *root = _tn_lib_path_cache_root();
	if (!root)
		return NULL;
	gchar *dir = g_strconcat(root, "images", NULL);
	if (!g_file_test(dir, G_FILE_TEST_IS_DIR))
		_tn_lib_path_mkdir(dir, 0755);
	char *path = _tn_lib_path_take(g_strconcat(dir, "/", image_id, ".png", NULL));
	/* The caller writes a fresh image here. */
	if (g_file_test(path, G_FILE_TEST_EXISTS) && unlink(path) < 0)
		TQC_LOGE("cannot remove old image [%s]: %s", path, strerror(errno));
	g_free(dir);
	g_free(root);
	return path;
}

// "Run%0AAbs%0A10 min" gives "workouts/Abs.png" below the cache root; what follows the second mark
// is ignored. Fewer than two marks give NULL, and the folder is not made.
char *tn_lib_path_get_workout_img_path(const char *text)
{
	TQC_RETNULL_IF(!text);
	const char *first = strstr(text, TN_LIB_PATH_WORKOUT_MARK);
	if (!first)
		return NULL;
	const char *start = first + strlen(TN_LIB_PATH_WORKOUT_MARK);
	const char *second = strstr(start, TN_LIB_PATH_WORKOUT_MARK);
	if (!second)
		return NULL;
	size_t len = (size_t)(second - start);
	if (len < 2)
		return NULL;
	if (len > TN_LIB_PATH_WORKOUT_NAME_MAX)
		len = TN_LIB_PATH_WORKOUT_NAME_MAX;
	gchar *name = g_strndup(start, len);
	char *path = NULL;
	if (_tn_lib_path_component_ok(name)) {
		gchar *file = g_strconcat(name, ".png", NULL);
		path = _tn_lib_path_under_root("workouts", "/", file);
		g_free(file);
	}
	g_free(name);
	return path;
}

char *tn_lib_path_get_root_img_path(const char *path_or_url)
{
	TQC_RETNULL_IF(!path_or_url);
	char *existing;
	if (_tn_lib_path_existing_file(path_or_url, &existing))
		return existing;
	// "x/a/pic" gives "menu/pic.png". An ending already there stays, so "pic.jpg" becomes
	// "pic.jpg.png"; a text without "/" or ending in one gives NULL.
	const char *slash = strrchr(path_or_url, '/');
	if (!slash || !slash[1])
		return NULL;
	if (!_tn_lib_path_component_ok(slash + 1))
		return NULL;
	gchar *file = g_strconcat(slash + 1, ".png", NULL);
	char *path = _tn_lib_path_under_root("menu", "/", file);
	g_free(file);
	return path;
}

char *tn_lib_path_get_icon_path(const char *path_or_name)
{
	TQC_RETNULL_IF(!path_or_name);
	char *existing;
	if (_tn_lib_path_existing_file(path_or_name, &existing))
		return existing;
	if (!_tn_lib_path_escaped_ok(path_or_name))
		return NULL;
	gchar *escaped = _tn_lib_path_escape(path_or_name);
	gchar *file = g_strconcat(escaped, ".png", NULL);
	char *path = _tn_lib_path_under_root("/icon/", file, NULL);
	g_free(file);
	g_free(escaped);
	return path;
}

// Takes a name and not a file: an absolute path is escaped like other text, even when the file
// exists.
char *tn_lib_path_get_browse_icon_path(const char *name)
{
	TQC_RETNULL_IF(!name);
	if (!_tn_lib_path_escaped_ok(name))
		return NULL;
	gchar *escaped = _tn_lib_path_escape(name);
	gchar *file = g_strconcat(escaped, ".png", NULL);
	char *path = _tn_lib_path_under_root("/icon/browse/", file, NULL);
	g_free(file);
	g_free(escaped);
	return path;
}

char *tn_lib_path_get_track_info(const char *name)
{
	if (!_tn_lib_path_component_ok(name))
		return NULL;
	return _tn_lib_path_under_root(name, NULL, NULL);
}

char *tn_lib_path_get_xeng_list_cache(void)
{
	return _tn_lib_path_under_cache("/http/");
}

/* The offline directory, made once per process with owner-only access (the
 * login blob lives in it). */
char *tn_lib_path_get_xeng_offline_cache(void)
{
	char *copy = NULL;
	g_mutex_lock(&tn_lib_path_lock);
	// The text is kept from the first success on; after a failed folder lookup it stays NULL and
	// the next call tries again.
	if (!tn_lib_path_offline_dir) {
		char *data = _tn_lib_path_app_dir(app_get_data_path);
		if (data) {
			tn_lib_path_offline_dir = g_strconcat(data, "/", "offline/", NULL);
			free(data);
		}
	}
	if (tn_lib_path_offline_dir) {
		// Tested on each call, so a folder removed while the program runs is made again. Holding
		// the lock keeps two threads from making it at once.
		if (!g_file_test(tn_lib_path_offline_dir, G_FILE_TEST_IS_DIR))
			_tn_lib_path_mkdir(tn_lib_path_offline_dir, 0700);
		copy = strdup(tn_lib_path_offline_dir);
	}
	g_mutex_unlock(&tn_lib_path_lock);
	return copy;
}

char *tn_lib_path_get_old_offline_cache_dir(void)
{
	return _tn_lib_path_under_cache("/offline/");
}

static char *_tn_lib_path_offline_file(const char *name)
{
	// The folder text ends in "/", so the name is added directly. Asking for one of the map files
	// also makes the offline folder when it is missing.
	char *dir = tn_lib_path_get_xeng_offline_cache();
	if (!dir)
		return NULL;
	char *path = _tn_lib_path_take(g_strconcat(dir, name, NULL));
	free(dir);
	return path;
}

char *tn_lib_path_get_prefetched_track_map_path(void)
{
	return _tn_lib_path_offline_file("trackMap");
}

char *tn_lib_path_get_prefetched_request_map_path(void)
{
	return _tn_lib_path_offline_file("requestMap");
}

char *tn_lib_path_get_storage_key_map_path(void)
{
	return _tn_lib_path_offline_file("storageKeyMap");
}

// *dir is written on success alone and is then the caller's to free; on -1 it keeps its old value.
// The folder is not made.
int tqc_common_get_albumart_dir(char **dir)
{
	TQC_RETV_IF(!dir, -1);
	char *path = _tn_lib_path_under_cache("/image");
	if (!path)
		return -1;
	*dir = path;
	return 0;
}

int tqc_common_get_albumart_path_by_uid(const char *uid, char **path)
{
	TQC_RETV_IF(!path, -1);
	if (!_tn_lib_path_component_ok(uid))
		return -1;
	char *dir = NULL;
	if (tqc_common_get_albumart_dir(&dir) != 0)
		return -1;
	*path = _tn_lib_path_take(g_strconcat(dir, "/", uid, NULL));
	free(dir);
	return 0;
}
