/* The one libcurl setup of the service's HTTP clients (downloads, the Web
 * API client, accounts requests): which protocols a transfer and its
 * redirects may use, TLS peer and host verification against the system's
 * CAs or the provisioned one ([tls] ca_file in the provisioning), the
 * proxy while not on Wi-Fi, and the bounds every transfer gets.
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

/* A new transfer for url set up as above (libcurl's global set-up done
 * once); the caller adds its own options, performs it and frees it with
 * curl_easy_cleanup. NULL when libcurl or an option refuses (logged). */
CURL *tn_http_new(const char *url, const tn_http_options_s *options);

/* True when rc is CURLE_OK; otherwise logs the option named by what. */
bool tn_http_setopt_ok(CURLcode rc, const char *what);

/* The value of the last "ETag" line of raw response headers (len bytes,
 * lines ended by CRLF), trimmed: a new text (free()), or NULL when none. */
char *tn_http_find_etag(const char *headers, size_t len);

#ifdef __cplusplus
}
#endif

#endif
