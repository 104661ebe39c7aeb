/* List page files (tn_list_json): one JSON document for one page of one
 * list, written where the cache layout puts it and named in the list reply.
 *
 * The writer converts a Web API reply (protocol "http") or a phone reply
 * (protocol "iap") into a page. A handle is made per conversion and used by
 * one thread at a time; the caller frees it with tn_json_destroy. The
 * readers take a page file or a Web API reply and may run on any thread.
 * Every function returns 0 on success and -1 on failure; texts handed out
 * are fresh copies the caller frees with g_free(). */
#ifndef TN_JSON_H
#define TN_JSON_H

#include <json-glib/json-glib.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	TN_JSON_PROTOCOL_HTTP = 1,
	TN_JSON_PROTOCOL_IAP = 2,
} tn_json_protocol_e;

typedef struct tn_json_s tn_json_h;

/* Parses the reply (length -1: up to its NUL). -1 when it does not parse
 * (logged) or when data or out is NULL. */
int tn_json_new(int protocol, const char *data, long length, tn_json_h **out);
/* The request's list type and URI (kept up to its first "?"; may be NULL). */
int tn_json_list_set_type(tn_json_h *h, int list_type, const char *uri);
/* The Web API path the reply answers ("/v1/me/albums"), or NULL; when none
 * is set the page takes it from the reply's "href" or the request URI. */
int tn_json_list_set_endpoint(tn_json_h *h, const char *endpoint);
/* Builds the page from the reply. -1 when the reply is no object, the page
 * object is missing or has no array of items (a recommendations reply no
 * "tracks"; a top-tracks reply without them is an empty page), or a view
 * has no content or none with items; the members written before stay in
 * the page. Items without a title or a URI are left out (logged), the
 * indexes of later items still counting them. */
int tn_json_list_parse(tn_json_h *h);
/* The page's "offset", "limit" and "total"; each out may be NULL and is
 * written only when the member exists. -1 before a parse. */
int tn_json_list_get_page_info(tn_json_h *h, int *offset, int *limit, int *total);
/* The reply's etag, written as the page's "etag" when saving; NULL clears. */
int tn_json_list_set_etag(tn_json_h *h, const char *etag);
/* Writes the page to path, replacing the file as a whole (a reader sees the
 * old page or the new one). -1 on a write error (logged) or before a
 * parse. */
int tn_json_save_to_file(tn_json_h *h, const char *path);
/* Frees the handle, the reply and the page; NULL is ignored. */
void tn_json_destroy(tn_json_h *h);

/* Readers. On failure the out-parameters are left untouched. */

/* The page file's "offset", "limit" and "total", each only when present. */
int tn_json_get_page_info_from_file(const char *path, int *offset, int *limit, int *total);
/* The page file's "etag" and "timestamp" when present; at least one out
 * is needed. */
int tn_json_get_etag_from_file(const char *path, char **etag, char **timestamp);
/* found: 1 when an element of the page's "items" has that "uri", else 0
 * (also on failure). */
int tn_json_check_uri_from_items(const char *path, const char *uri, int *found);
/* For a view page: 0 and its "id" and "context_uri" when present; -1 for
 * any other page. At least one out is needed. */
int tn_json_get_view_context_uri_from_file(const char *path, char **id, char **context_uri);
/* For a Web API view reply: 0 and its "id" and the first element of its
 * "custom_fields" "context_uri" array when present; -1 for any other
 * reply. At least one out is needed. */
int tn_json_get_view_context_uri_from_view_json_data(const char *data, long length, char **id,
						     char **context_uri);
/* The boolean at index of a reply that is a JSON array of booleans; -1 when
 * it is no array, the index is not below its length or the element is no
 * boolean. */
int tn_json_get_result_from_array(const char *data, long length, int index, bool *value);

/* The JSON text of array (takes the array; the text is freed with
 * g_free()). */
char *tn_json_array_to_text(JsonArray *array);

#ifdef __cplusplus
}
#endif

#endif
