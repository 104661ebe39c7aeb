/* The one libcurl setup of the service's HTTP clients (downloads, the Web
 * API client, accounts requests): which protocols a transfer and its
 * redirects may use, TLS peer and host verification against the system's
 * CAs or the provisioned one ([tls] ca_file in the provisioning), the
 * proxy while not on Wi-Fi, and the bounds every transfer gets.
 *
 * libcurl is loaded by the first transfer, not with the program: it and
 * the libraries it needs are about half of what the service would load
 * before it can answer its first client. Its calls go through the table
 * tn_curl() returns; curl/curl.h gives only the types and constants.
 *
 * Any thread may call these; each transfer handle belongs to the thread
 * that performs it. */
#ifndef TN_HTTP_H
#define TN_HTTP_H

#include <curl/curl.h>
#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Connecting, the TLS handshake included. */
#define TN_HTTP_CONNECT_TIMEOUT_S 10L
/* A transfer slower than TN_HTTP_LOW_SPEED_BYTES a second for
 * TN_HTTP_LOW_SPEED_TIME_S ends: a stalled peer never holds a thread. */
#define TN_HTTP_LOW_SPEED_BYTES 1L
#define TN_HTTP_LOW_SPEED_TIME_S 60L
/* Redirects followed at the most, where a client follows them. */
#define TN_HTTP_MAX_REDIRS 5L

typedef enum {
	TN_HTTP_PROTOCOLS_WEB,	 /* http and https */
	TN_HTTP_PROTOCOLS_HTTPS, /* https only */
} tn_http_protocols_e;

typedef struct {
	tn_http_protocols_e protocols; /* for the URL and every redirect */
	long timeout_s;		       /* the whole transfer; 0: bounded by the low-speed limit */
	bool follow_redirects;	       /* at most TN_HTTP_MAX_REDIRS */
} tn_http_options_s;

/* The libcurl calls the service makes, resolved from the library. */
typedef struct {
	CURLcode (*global_init)(long flags);
	CURL *(*easy_init)(void);
	CURLcode (*easy_setopt)(CURL *curl, CURLoption option, ...);
	CURLcode (*easy_perform)(CURL *curl);
	CURLcode (*easy_getinfo)(CURL *curl, CURLINFO info, ...);
	void (*easy_cleanup)(CURL *curl);
	const char *(*easy_strerror)(CURLcode code);
	struct curl_slist *(*slist_append)(struct curl_slist *list, const char *text);
	void (*slist_free_all)(struct curl_slist *list);
	CURLSH *(*share_init)(void);
	CURLSHcode (*share_setopt)(CURLSH *share, CURLSHoption option, ...);
	CURLSHcode (*share_cleanup)(CURLSH *share);
} tn_curl_api_s;

/* libcurl, loaded and its global set-up done on the first call: the table,
 * kept for the process's life (not to be freed), or NULL when the library
 * or one of its calls is missing (logged; every later call says NULL
 * again). Once tn_http_new has given a transfer, this is not NULL. */
const tn_curl_api_s *tn_curl(void);

/* A new transfer for url set up as above (libcurl's global set-up done
 * once); the caller adds its own options, performs it and frees it with
 * tn_curl()->easy_cleanup. NULL when libcurl cannot be loaded or an option
 * refuses (logged). */
CURL *tn_http_new(const char *url, const tn_http_options_s *options);

/* What the transfers of one thread keep between them: open connections,
 * TLS sessions and resolved names. A transfer given it (CURLOPT_SHARE)
 * goes over a connection an earlier one left open to the same peer with
 * the same settings, where it would otherwise connect and make its TLS
 * handshake again; libcurl opens a new one when the peer has closed it.
 * Without locks: only the thread that made it passes it to its transfers.
 * NULL when libcurl cannot be loaded or refuses (logged); the thread frees
 * it with tn_curl()->share_cleanup once its last transfer is freed. */
CURLSH *tn_http_share_new(void);

/* True when rc is CURLE_OK; otherwise logs the option named by what. */
bool tn_http_setopt_ok(CURLcode rc, const char *what);

/* The value of the last "ETag" line of raw response headers (len bytes,
 * lines ended by CRLF), trimmed: a new text (free()), or NULL when none. */
char *tn_http_find_etag(const char *headers, size_t len);

#ifdef __cplusplus
}
#endif

#endif
