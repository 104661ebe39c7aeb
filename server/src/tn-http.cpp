/* The libcurl setup shared by the service's HTTP clients. */
#include "tn-http.h"

#include "tn-dl.h"
#include "service/tncs-connection-manager.h"
#include "tn-provision.h"
#include "tn-server-log.h"

#include <dlfcn.h>
#include <glib.h>

#include <stdlib.h>
#include <string.h>

#include <mutex>

/* The CA file the provisioning names for every TLS peer of the service. */
#define TN_HTTP_PROVISION_CA_GROUP "tls"
#define TN_HTTP_PROVISION_CA_KEY "ca_file"

/* libcurl's binary interface name, the one its headers describe. */
#define TN_HTTP_CURL_LIBRARY "libcurl.so.4"

// Guards http_curl and http_curl_loaded, which are written only during the one load. A load that
// fails is not tried again: the flag counts as done and http_curl_loaded stays false.
static std::once_flag http_curl_once;
static tn_curl_api_s http_curl;
static bool http_curl_loaded;

/* Resolves one call of libcurl into *slot. */
template <typename F> static bool _tn_http_resolve(void *lib, const char *name, F *slot)
{
	return tn_dl_resolve(lib, TN_HTTP_CURL_LIBRARY, name, slot);
}

static void _tn_http_load_curl(void)
{
	void *lib = tn_dl_open(TN_HTTP_CURL_LIBRARY);
	if (!lib)
		return;
	// Resolved into a local table first, so that tn_curl() cannot hand out a half-filled one.
	tn_curl_api_s api;
	bool ok = _tn_http_resolve(lib, "curl_global_init", &api.global_init) &&
		  _tn_http_resolve(lib, "curl_easy_init", &api.easy_init) &&
		  _tn_http_resolve(lib, "curl_easy_setopt", &api.easy_setopt) &&
		  _tn_http_resolve(lib, "curl_easy_perform", &api.easy_perform) &&
		  _tn_http_resolve(lib, "curl_easy_getinfo", &api.easy_getinfo) &&
		  _tn_http_resolve(lib, "curl_easy_cleanup", &api.easy_cleanup) &&
		  _tn_http_resolve(lib, "curl_easy_strerror", &api.easy_strerror) &&
		  _tn_http_resolve(lib, "curl_slist_append", &api.slist_append) &&
		  _tn_http_resolve(lib, "curl_slist_free_all", &api.slist_free_all) &&
		  _tn_http_resolve(lib, "curl_share_init", &api.share_init) &&
		  _tn_http_resolve(lib, "curl_share_setopt", &api.share_setopt) &&
		  _tn_http_resolve(lib, "curl_share_cleanup", &api.share_cleanup);
	if (!ok) {
		dlclose(lib);
		return;
	}
	/* Not thread-safe in itself: done once, before the first handle. The
	 * library is never closed: transfers on other threads may be in it. */
	CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT);
	// The text for the error comes from the library itself, so it has to be logged before dlclose.
	if (rc != CURLE_OK) {
		TNS_LOGE("curl_global_init() failed: %s(%d)", api.easy_strerror(rc), rc);
		dlclose(lib);
		return;
	}
	http_curl = api;
	http_curl_loaded = true;
}

const tn_curl_api_s *tn_curl(void)
{
	std::call_once(http_curl_once, _tn_http_load_curl);
	return http_curl_loaded ? &http_curl : NULL;
}

// Needs libcurl to be loaded when rc is an error, since the text comes through tn_curl(). Callers
// in tn_http_new meet this: their rc came from a call through the same table.
bool tn_http_setopt_ok(CURLcode rc, const char *what)
{
	if (rc != CURLE_OK)
		TNS_LOGE("curl_easy_setopt(%s) failed: %s(%d)", what, tn_curl()->easy_strerror(rc), rc);
	return rc == CURLE_OK;
}

// Sets the options in one chain that stops at the first refusal. The handle is returned only when
// all of them were taken; otherwise it is cleaned up here and the caller has nothing to free.
CURL *tn_http_new(const char *url, const tn_http_options_s *options)
{
	if (!url || !options) {
		TNS_LOGE("INVALID PARM RETURN NULL");
		return NULL;
	}
	const tn_curl_api_s *c = tn_curl();
	if (!c)
		return NULL;
	CURL *curl = c->easy_init();
	if (!curl) {
		TNS_LOGE("curl_easy_init() failed");
		return NULL;
	}
	/* Outside text must not read local files or reach other protocols,
	 * not even through a redirect. */
	const char *protocols = options->protocols == TN_HTTP_PROTOCOLS_HTTPS ? "https" : "http,https";
	// An absent or empty path skips CURLOPT_CAINFO and leaves libcurl's own default CAs in force.
	// Peer and host verification are switched on either way.
	char *ca = tn_provision_get(TN_HTTP_PROVISION_CA_GROUP, TN_HTTP_PROVISION_CA_KEY);
	// CURLOPT_NOSIGNAL keeps libcurl from using signals for its timeouts, which would not work
	// with transfers on several threads.
	bool ok = tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols), "protocols") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols), "redir protocols") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L), "verify peer") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L), "verify host") &&
		  (!ca || !*ca || tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_CAINFO, ca), "ca")) &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_URL, url), "url") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L), "no signal") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, TN_HTTP_CONNECT_TIMEOUT_S),
				    "connect timeout") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, TN_HTTP_LOW_SPEED_BYTES),
				    "low speed limit") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, TN_HTTP_LOW_SPEED_TIME_S),
				    "low speed time") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_TIMEOUT, options->timeout_s), "timeout");
	// libcurl copies string options, so ca can go now, and the proxy text below likewise.
	free(ca);
	if (ok && options->follow_redirects)
		ok = tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L), "follow") &&
		     tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_MAXREDIRS, TN_HTTP_MAX_REDIRS), "max redirs");
	if (ok) {
		char *proxy = tncs_connection_mgr_dup_proxy_address();
		// The proxy is set only when an address is there and Wi-Fi is not connected; on Wi-Fi the
		// handle gets no CURLOPT_PROXY from here.
		if (proxy && *proxy && !tncs_connection_mgr_is_wifi_connected()) {
			TNS_LOGI("through the proxy");
			ok = tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_PROXY, proxy), "proxy");
		}
		free(proxy);
	}
	if (!ok) {
		c->easy_cleanup(curl);
		return NULL;
	}
	return curl;
}

CURLSH *tn_http_share_new(void)
{
	const tn_curl_api_s *c = tn_curl();
	if (!c)
		return NULL;
	CURLSH *share = c->share_init();
	if (!share) {
		TNS_LOGE("curl_share_init() failed");
		return NULL;
	}
	// No lock callbacks are set on the share, which is why it must stay with one thread.
	static const curl_lock_data kept[] = {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS};
	for (curl_lock_data d : kept) {
		CURLSHcode rc = c->share_setopt(share, CURLSHOPT_SHARE, d);
		if (rc != CURLSHE_OK) {
			TNS_LOGE("curl_share_setopt(%d) failed: %d", (int)d, (int)rc);
			c->share_cleanup(share);
			return NULL;
		}
	}
	return share;
}

// Works on a copy because the headers come with a length and need not end in a NUL. A status line
// such as "HTTP/1.1 200 OK" has no colon, gives one part and is passed over.
char *tn_http_find_etag(const char *headers, size_t len)
{
	if (!headers || len == 0)
		return NULL;
	gchar *text = g_strndup(headers, len);
	gchar **lines = g_strsplit(text, "\r\n", -1);
	char *etag = NULL;
	for (gchar **l = lines; *l; l++) {
		/* the value may hold ":" itself */
		gchar **kv = g_strsplit(*l, ":", 2);
		if (g_strv_length(kv) == 2 && g_ascii_strcasecmp(g_strstrip(kv[0]), "etag") == 0) {
			// A later match replaces the earlier one. The value is made with strdup, not g_strdup,
			// because the caller releases it with free().
			free(etag);
			etag = strdup(g_strstrip(kv[1]));
		}
		g_strfreev(kv);
	}
	g_strfreev(lines);
	g_free(text);
	return etag;
}
