/* List page files (tn_list_json): one JSON document for one page of one
 * list, written where the cache layout puts it and named in the list reply.
 *
 * This module holds the writer for pages made from a phone reply (protocol
 * "iap"). A handle is made per conversion and used by one thread at a time;
 * the caller frees it with tn_json_destroy. Every function returns 0 on
 * success and -1 on failure. */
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
 * (logged), when data or out is NULL, or for the http protocol, whose
 * conversion is not part of this build. */
int tn_json_new(int protocol, const char *data, long length, tn_json_h **out);
/* The request's list type and URI (kept up to its first "?"; may be NULL). */
int tn_json_list_set_type(tn_json_h *h, int list_type, const char *uri);
/* Builds the page from the reply. -1 when the reply is no object. */
int tn_json_list_parse(tn_json_h *h);
/* The page's "offset", "limit" and "total"; each out may be NULL and is
 * written only when the member exists. -1 before a successful parse. */
int tn_json_list_get_page_info(tn_json_h *h, int *offset, int *limit, int *total);
/* Writes the page to path, replacing the file as a whole. -1 on a write
 * error (logged) or before a parse. */
int tn_json_save_to_file(tn_json_h *h, const char *path);
/* Frees the handle, the reply and the page; NULL is ignored. */
void tn_json_destroy(tn_json_h *h);

/* The JSON text of array (takes the array; the text is freed with
 * g_free()). */
char *tn_json_array_to_text(JsonArray *array);

#ifdef __cplusplus
}
#endif

#endif
