/* The Web API client: callers queue requests; one worker thread performs
 * them one at a time, in queue order, over HTTPS with the account's access
 * token (tncs-manager-token.h), and every result is handed to the one
 * result callback on the main loop.
 *
 * The base address ([webapi] base_url, "https://host[:port]", no trailing
 * slash) and the CA file trusted for it ([tls] ca_file; the system's CAs
 * when absent) come from the service's provisioning (tn-provision.h). Only
 * URLs under the base address are fetched, so the token never goes
 * anywhere else. Ids taken from item URIs are percent-encoded into paths
 * and queries.
 *
 * Threads: every function may be called from any thread, except init and
 * deinit (main loop). The result callback runs on the main loop. */
#ifndef TN_WEB_REQUEST_H
#define TN_WEB_REQUEST_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of tn_web_request_get. */
typedef enum {
	TN_WEB_REQUEST_KIND_PLAYLISTS = 1,         /* "/v1/users/<arg>/playlists", or "/v1/me/playlists" */
	TN_WEB_REQUEST_KIND_SAVED_TRACKS = 2,      /* "/v1/me/tracks" */
	TN_WEB_REQUEST_KIND_SAVED_ALBUMS = 4,      /* "/v1/me/albums" */
	TN_WEB_REQUEST_KIND_CATEGORY_PLAYLISTS = 5, /* "/v1/browse/categories/<arg>/playlists" */
	TN_WEB_REQUEST_KIND_NEW_RELEASES = 6,      /* "/v1/browse/new-releases" */
	TN_WEB_REQUEST_KIND_FEATURED = 7,          /* "/v1/browse/featured-playlists" */
	TN_WEB_REQUEST_KIND_CATEGORIES = 8,        /* "/v1/browse/categories", offset sent + 1 */
	TN_WEB_REQUEST_KIND_TOPLISTS = 9,          /* "/v1/browse/categories/toplists/playlists" */
	TN_WEB_REQUEST_KIND_RECOMMENDATIONS = 10,  /* "/v1/recommendations", arg = extra query */
	TN_WEB_REQUEST_KIND_SEARCH = 11,           /* "/v1/search", arg = extra query */
	TN_WEB_REQUEST_KIND_PROFILE = 12,          /* "/v1/me" */
	TN_WEB_REQUEST_KIND_VIEW = 13,             /* "/v1/views/<arg>" */
} tn_web_request_kind_e;

/* The request id that the profile request carries. */
#define TN_WEB_REQUEST_PROFILE_ID 0u

/* A result: id as queued; response the reply body followed by a zero byte,
 * or NULL (length 0) after a transport failure, an error reply, a 304, a
 * malformed, oversized or wrongly typed body; http_status the response
 * code, 0 when the request failed; etag the reply's etag or NULL. The
 * response and the etag belong to the module and are valid during the call
 * only. Main loop. */
typedef void (*tn_web_request_result_cb)(uint32_t id, const char *response, int length, int http_status,
					 const char *etag, void *user_data);

/* Starts the worker. 0; -1 (logged "already initialized") when it runs.
 * The first queued request starts it when nobody did. Main loop. */
int tn_web_request_init(void);
/* Stops the worker (a transfer in progress is aborted, queued requests are
 * abandoned) and waits for it, forgets the market and cancels undelivered
 * root menus. 0. Main loop. */
int tn_web_request_deinit(void);
/* Drops the cached access token and the market (logout). */
void tn_web_request_reset(void);
/* Wakes the worker unless it waits for the access token. */
void tn_web_request_wakeup(void);
/* Installs the result callback (NULL removes it). */
void tn_web_request_set_result_cb(tn_web_request_result_cb callback, void *user_data);

/* Every request below returns 0 when queued, -1 otherwise (nothing
 * queued). Texts passed in are copied. etag is sent as If-None-Match,
 * timestamp as the "timestamp" query parameter; offset and limit are sent
 * when above 0. */

/* GET of one Web API list (tn_web_request_kind_e). endpoint, when given,
 * receives a new text (free()): the path without the base address. */
int tn_web_request_get(uint32_t id, int kind, const char *argument, int offset, int limit, const char *etag,
		       const char *timestamp, char **endpoint);
/* GET of a full URL, which must lie under the base address; extra_query
 * is appended unchanged (already encoded). */
int tn_web_request_get_url(uint32_t id, const char *url, int offset, int limit, const char *extra_query,
			   const char *etag, const char *timestamp);
/* GET of the content of a playlist, album, artist or "tunelox:collection";
 * endpoint as above, cut before any "?". */
int tn_web_request_get_group_item_details(uint32_t id, const char *uri, int offset, int limit, const char *etag,
					  const char *timestamp, char **endpoint);
/* GET of the tracks of a user's playlist (five-part URI), an album or an
 * artist. */
int tn_web_request_get_tracks_by_uri(uint32_t id, const char *uri, int offset, int limit);
/* GET "/v1/search" for query (not empty) and type (absent or "all": every
 * kind). */
int tn_web_request_search(uint32_t id, const char *query, const char *type, int offset, int limit);
/* PUT (save) or DELETE (remove) a track, album or artist. */
int tn_web_request_set_item_save(uint32_t id, const char *uri, bool save);
/* GET whether a track, album or artist is saved: the reply is a JSON
 * array of one boolean. */
int tn_web_request_check_item_saved(uint32_t id, const char *uri);
/* Makes a queued GET whose id shares a bit with id_mask and whose URL
 * holds the URI's type word ask for this item instead: 0; -1 when there is
 * none. */
int tn_web_request_update_check_item_saved(uint32_t id_mask, const char *uri);
/* Follows (PUT) or unfollows (DELETE) a playlist; an album is saved or
 * removed instead; other types are ignored (0). */
int tn_web_request_set_item_follow(uint32_t id, const char *uri, bool follow);
/* Queues GET "/v1/me": the worker keeps the market and writes
 * TQC/displayUserName; no result is delivered. */
int tn_web_request_get_profile(void);

/* The static root menus (resources jsons/http-library-list.json and
 * jsons/http-browse-list.json): delivered 100 ms later with HTTP status 0
 * and no etag, without the network. -1 when the file is missing, unreadable
 * or empty. */
int tn_web_request_get_library_root(uint32_t id);
int tn_web_request_get_browse_root(uint32_t id);

/* The provisioned base address, a new text (free()), or NULL when none
 * (or not https) is provisioned. */
char *tn_web_request_get_base_address(void);

#ifdef __cplusplus
}
#endif

#endif
