/* The Web API client: a queue of requests served by one worker thread. */
#define TN_LOG_TAG "TUNELOX_REST"
#include "tn-web-request.h"

#include "service/tn-aes-utils.h"
#include "service/tncs-connection-manager.h"
#include "service/tncs-manager-token.h"
#include "service/tncs-published.h"
#include "tn-http.h"
#include "tn-provision.h"
#include "tn-server-log.h"

#include <Ecore.h>
#include <app_common.h>
#include <app_preference.h>
#include <system_settings.h>
#include <tqc-client-state.h>
#include <tqc-common-json.h>
#include <tqc-common-utils.h>

#include <curl/curl.h>
#include <glib.h>
#include <json-glib/json-glib.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#define TN_WEB_REQUEST_TOKEN_WAIT_S 10
#define TN_WEB_REQUEST_TIMEOUT_S 15L
/* Web API pages of a few hundred items stay far below this; more is a
 * broken or hostile reply (also after gzip is unpacked). */
#define TN_WEB_REQUEST_MAX_BODY (8 * 1024 * 1024)
#define TN_WEB_REQUEST_MAX_HEADERS (64 * 1024)
// Bodies up to this many bytes are logged in one piece; longer ones are split at line breaks,
// whatever the length of each line.
#define TN_WEB_REQUEST_LOG_PIECE 300
#define TN_WEB_REQUEST_MENU_DELAY_S 0.1
#define TN_WEB_REQUEST_ALL_TYPES "track,artist,album,playlist"

typedef enum {
	TN_WEB_METHOD_GET,
	TN_WEB_METHOD_PUT,
	TN_WEB_METHOD_DELETE,
} tn_web_method_e;

// One request together with its reply. It has one owner at a time: the builder, then the queue,
// the worker, and at last the main loop, which frees it after the callback. The strings belong to
// the request and are released with free().
typedef struct {
	uint32_t id;
	char *url;
	// An offset or limit of 0 or less is left out of the query.
	int32_t offset;
	int32_t limit;
	char *extra_query;
	tn_web_method_e method;
	char *body;
	char *response;
	size_t response_len;
	size_t response_cap;  /* bytes allocated for response */
	bool force_refresh;
	// 0 when the reply had no error object, the object's integer "status" when it had one, and -1
	// when the object came without an integer status. A value of 401 leads to the second attempt.
	int32_t error_status;
	// Filled only for a completed transfer without an error object, so a callback sees 0 in the
	// other cases.
	int32_t http_status;
	char *header;
	size_t header_len;
	size_t header_cap;
	// Sent as If-None-Match, while reply_etag is what the server answered and is handed to the
	// callback.
	char *request_etag;
	char *reply_etag;
	char *timestamp;
	bool failed;    /* transport failure */
	bool unusable;  /* a reply body that is not JSON: dropped, its status kept */
	bool oversized; /* the body or the headers went over their bound */
} tn_web_request_s;

// Guards the queue, the token, the market, the result callback and the state flags below. It is
// not held during a transfer or while the result callback runs.
static GMutex web_lock;
static GCond web_cond;
static GQueue web_queue = G_QUEUE_INIT;
// Set while the worker waits for a requested token. New requests and tn_web_request_wakeup then
// leave the condition alone, as the worker could not take a request anyway.
static bool web_wait_access_token;
// Counts the answers of the token callback, with or without a token, so that a waiter can tell a
// failed answer from no answer at all.
static unsigned web_token_answers;
static char *web_access_token;
static char *web_market;
static tn_web_request_result_cb web_result_cb;
static void *web_result_user_data;
static GThread *web_thread;
static bool web_initialized;
// Read in three places so that the worker ends soon: its idle wait, its wait for a token and the
// progress callback of a running transfer.
static bool web_stop;
/* Root menus waiting out their delay; main loop only. */
static GList *web_menu_timers;

/* ---- helpers ------------------------------------------------------------ */

static char *_tn_web_request_strdup(const char *s)
{
	return s ? strdup(s) : NULL;
}

static void _tn_web_request_free(tn_web_request_s *req)
{
	if (!req)
		return;
	free(req->url);
	free(req->extra_query);
	free(req->body);
	free(req->response);
	free(req->header);
	free(req->request_etag);
	free(req->reply_etag);
	free(req->timestamp);
	free(req);
}

static void _tn_web_request_free_cb(gpointer data)
{
	_tn_web_request_free(static_cast<tn_web_request_s *>(data));
}

/* Every byte but ASCII letters, digits and "-._~" (and "," when kept)
 * becomes "%XX". */
static std::string _tn_web_request_escape(const char *text, bool keep_comma = false)
{
	static const char *hex = "0123456789ABCDEF";
	std::string out;
	// The bytes are read as unsigned, as a negative char would give an index outside the hex
	// table. Byte 0xC3 gives hex[12] and hex[3], thus "%C3", and a space gives "%20". A NULL text
	// gives an empty string, on which tn_web_request_get relies.
	for (const unsigned char *p = (const unsigned char *)text; p && *p; p++) {
		if (g_ascii_isalnum(*p) || *p == '-' || *p == '.' || *p == '_' || *p == '~' || (keep_comma && *p == ','))
			out += (char)*p;
		else {
			out += '%';
			out += hex[*p >> 4];
			out += hex[*p & 15];
		}
	}
	return out;
}

char *tn_web_request_get_base_address(void)
{
	char *base = tn_provision_get("webapi", "base_url");
	if (!base)
		return NULL;
	size_t n = strlen(base);
	// Trailing slashes are cut because the paths appended later start with one. A bare scheme
	// loses its slashes here as well and so fails the test below. The caller frees the returned
	// string.
	while (n > 0 && base[n - 1] == '/')
		base[--n] = 0;
	/* The token travels with every request: never in the clear. */
	if (g_ascii_strncasecmp(base, "https://", 8) != 0 || n <= 8) {
		TNS_LOGE("Web API base address is not an https address");
		free(base);
		return NULL;
	}
	return base;
}

/* True when url is the base address or lies under it, without characters
 * that would change how it is read. */
static bool _tn_web_request_url_under_base(const char *url, const char *base)
{
	if (!url || !base)
		return false;
	size_t n = strlen(base);
	// The character after the base must end the URL or begin a path or a query. Without this test
	// a longer host name that starts with the same text would pass as a match.
	if (strncmp(url, base, n) != 0 || (url[n] != 0 && url[n] != '/' && url[n] != '?'))
		return false;
	// Spaces, control characters, DEL and backslashes are refused; bytes from 0x80 up pass.
	for (const unsigned char *p = (const unsigned char *)url; *p; p++)
		if (*p <= ' ' || *p == 0x7f || *p == '\\')
			return false;
	return true;
}

static tn_web_request_s *_tn_web_request_new(uint32_t id, std::string url, int offset, int limit,
					     const char *extra_query, const char *etag, const char *timestamp)
{
	// calloc leaves the reply fields and flags at zero, so the request can be freed at any point
	// from here.
	tn_web_request_s *req = static_cast<tn_web_request_s *>(calloc(1, sizeof(tn_web_request_s)));
	if (!req)
		return NULL;
	req->id = id;
	req->url = strdup(url.c_str());
	req->offset = offset;
	req->limit = limit;
	// Empty optional strings are stored as NULL, so later code tests only the pointer. A failed
	// copy of one leaves that part out, whereas a failed copy of the URL fails the whole request.
	req->extra_query = _tn_web_request_strdup(extra_query && *extra_query ? extra_query : NULL);
	req->request_etag = _tn_web_request_strdup(etag && *etag ? etag : NULL);
	req->timestamp = _tn_web_request_strdup(timestamp && *timestamp ? timestamp : NULL);
	req->method = TN_WEB_METHOD_GET;
	if (!req->url) {
		_tn_web_request_free(req);
		return NULL;
	}
	return req;
}

/* Splits "tunelox:<type>:<id>..." at its first two ":" (save and check). */
static int _tn_web_request_split_item(const char *uri, std::string *type, std::string *id)
{
	// With at most three pieces the id keeps any further colons: "tunelox:track:abc:x" gives the
	// type "track" and the id "abc:x".
	gchar **parts = g_strsplit(uri, ":", 3);
	int n = (int)g_strv_length(parts);
	int ret = -1;
	if (n < 3 || !*parts[1] || !*parts[2])
		TNS_LOGE("Invalid item uri");
	else {
		*type = parts[1];
		*id = parts[2];
		ret = 0;
	}
	g_strfreev(parts);
	return ret;
}

/* "/v1/me/tracks", "/v1/me/albums" or "/v1/me/artists" for the type. */
static const char *_tn_web_request_library_path(const std::string &type)
{
	if (type == "track")
		return "/v1/me/tracks";
	if (type == "album")
		return "/v1/me/albums";
	if (type == "artist")
		return "/v1/me/artists";
	// Any other type, a playlist for instance, ends here, so saving or checking such an item
	// returns -1.
	TNS_LOGE("Invalid type");
	return NULL;
}

/* ---- queue -------------------------------------------------------------- */

static gpointer _tn_web_request_thread_func(gpointer data);

static int _tn_web_request_start_locked(void)
{
	// Called with web_lock held. The worker starts with the first request if tn_web_request_init
	// did not start it, and it blocks on web_lock until the caller lets go.
	if (web_initialized)
		return 0;
	web_stop = false;
	web_thread = g_thread_try_new("WEB_REQUEST_THREAD", _tn_web_request_thread_func, NULL, NULL);
	if (!web_thread) {
		TNS_LOGE("fail to create web request thread");
		return -1;
	}
	web_initialized = true;
	return 0;
}

/* Queues the request (the module owns it from here). */
static int _tn_web_request_run(tn_web_request_s *req)
{
	// Builders pass a failed allocation straight in, so NULL is an ordinary input that gives -1.
	if (!req) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	g_mutex_lock(&web_lock);
	if (_tn_web_request_start_locked() != 0) {
		g_mutex_unlock(&web_lock);
		// The request is freed on failure too, so a caller must not touch req after this function,
		// whatever it returns.
		_tn_web_request_free(req);
		return -1;
	}
	g_queue_push_tail(&web_queue, req);
	if (!web_wait_access_token)
		g_cond_signal(&web_cond);
	g_mutex_unlock(&web_lock);
	return 0;
}

/* ---- worker ------------------------------------------------------------- */

static void _tn_web_request_access_token_cb(const char *token, void *)
{
	// Runs when a requested token arrives or the request for it failed. The token is copied, and
	// an old one is dropped even when no new one came.
	g_mutex_lock(&web_lock);
	web_wait_access_token = false;
	web_token_answers++;
	free(web_access_token);
	web_access_token = NULL;
	if (token && *token)
		web_access_token = strdup(token);
	else
		TNS_LOGE("fail to get access token");
	g_cond_broadcast(&web_cond);
	g_mutex_unlock(&web_lock);
}

/* The token for this attempt (a copy, or NULL), waiting at most
 * TN_WEB_REQUEST_TOKEN_WAIT_S for a requested one. */
static char *_tn_web_request_take_token(tn_web_request_s *req)
{
	g_mutex_lock(&web_lock);
	// A cached token is used until a 401 sets force_refresh; then it is thrown away and the token
	// manager is told to fetch a new one.
	if (!web_access_token || req->force_refresh) {
		bool force = req->force_refresh;
		if (force) {
			free(web_access_token);
			web_access_token = NULL;
		}
		// Noted before the request goes out, so any answer to it changes the count.
		unsigned answers = web_token_answers;
		// The lock is released for the call because the token callback takes it as well, and the
		// manager might run that callback before it returns.
		g_mutex_unlock(&web_lock);
		int pending = 0;
		char *token = tncs_mgr_get_access_token(_tn_web_request_access_token_cb, NULL, force ? 1 : 0, &pending);
		g_mutex_lock(&web_lock);
		if (token) {
			free(web_access_token);
			web_access_token = token;
		} else if (pending) {
			TNS_LOGI("wait access token");
			web_wait_access_token = true;
			// An absolute deadline, so early or unrelated wakeups do not make the wait longer than
			// ten seconds in total.
			gint64 deadline = g_get_monotonic_time() + TN_WEB_REQUEST_TOKEN_WAIT_S * G_TIME_SPAN_SECOND;
			while (!web_stop && web_token_answers == answers)
				if (!g_cond_wait_until(&web_cond, &web_lock, deadline))
					break;
			if (web_token_answers == answers) {
				/* Go on without a token: the server's 401 then forces
				 * one refresh, and no later request waits for an answer
				 * that may never come. */
				if (!web_stop)
					TNS_LOGE("no access token within %d s", TN_WEB_REQUEST_TOKEN_WAIT_S);
				web_wait_access_token = false;
			}
		}
	}
	// Cleared once used, so one 401 causes one forced refresh.
	req->force_refresh = false;
	// The transfer gets a copy, since tn_web_request_reset may clear the cached token while the
	// request is running.
	char *copy = _tn_web_request_strdup(web_access_token);
	g_mutex_unlock(&web_lock);
	return copy;
}

static std::string _tn_web_request_build_url(tn_web_request_s *req)
{
	std::string query;
	// Joins the parts with "&". Offset 20, limit 50, market SE and language en_US give
	// "offset=20&limit=50&country=SE&market=SE&locale=en_US".
	auto add = [&query](const std::string &p) {
		if (!query.empty())
			query += '&';
		query += p;
	};
	if (req->offset > 0)
		add("offset=" + std::to_string(req->offset));
	if (req->limit > 0)
		add("limit=" + std::to_string(req->limit));
	if (req->timestamp)
		add("timestamp=" + _tn_web_request_escape(req->timestamp));
	// Added as it stands, so whoever builds extra_query must escape its values first.
	if (req->extra_query)
		add(req->extra_query);
	// Market and locale go with reads only. Until the profile has brought a country, the server is
	// asked to take the market from the token.
	if (req->method == TN_WEB_METHOD_GET) {
		g_mutex_lock(&web_lock);
		std::string market = web_market ? _tn_web_request_escape(web_market) : "";
		g_mutex_unlock(&web_lock);
		if (!market.empty())
			add("country=" + market + "&market=" + market);
		else {
			TNS_LOGI("g_market is null");
			add("market=from_token");
		}
		char *lang = NULL;
		if (system_settings_get_value_string(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, &lang) == 0 && lang && *lang)
			add("locale=" + _tn_web_request_escape(lang));
		free(lang);
	}
	std::string url = req->url;
	// A link taken from a reply may already have a query, in which case the new parts follow with
	// "&" instead of "?".
	if (!query.empty())
		url += (strchr(req->url, '?') ? "&" : "?") + query;
	return url;
}

/* Grows the buffer geometrically: one realloc per received piece would copy
 * a large reply over and over. */
static size_t _tn_web_request_append(char **buf, size_t *len, size_t *cap, size_t max, const char *data, size_t n,
				     bool *over)
{
	// Returning less than was delivered makes libcurl end the transfer with a write error. The
	// flag tells this case apart from a failed allocation, which also returns 0.
	if (*len + n > max) {
		*over = true;
		return 0; /* ends the transfer */
	}
	if (!*buf || *len + n + 1 > *cap) {
		// Starts at 4096 and doubles until the data and a final zero fit: a first piece of 5000
		// bytes needs 5001 and gets 8192.
		size_t want = *cap ? *cap : 4096;
		while (want < *len + n + 1)
			want *= 2;
		char *grown = static_cast<char *>(realloc(*buf, want));
		// After a failed realloc the old buffer is still valid and stays with the request, which
		// frees it later.
		if (!grown)
			return 0;
		*buf = grown;
		*cap = want;
	}
	memcpy(*buf + *len, data, n);
	*len += n;
	(*buf)[*len] = 0;
	return n;
}

static size_t _tn_web_request_body_cb(char *data, size_t size, size_t nmemb, void *user_data)
{
	// libcurl has already unpacked gzip here, so the bound applies to the unpacked size.
	tn_web_request_s *req = static_cast<tn_web_request_s *>(user_data);
	return _tn_web_request_append(&req->response, &req->response_len, &req->response_cap, TN_WEB_REQUEST_MAX_BODY,
				      data, size * nmemb, &req->oversized);
}

static size_t _tn_web_request_header_cb(char *data, size_t size, size_t nmemb, void *user_data)
{
	// Header lines arrive one by one and are gathered in one buffer, which is searched for the
	// etag after the transfer.
	tn_web_request_s *req = static_cast<tn_web_request_s *>(user_data);
	return _tn_web_request_append(&req->header, &req->header_len, &req->header_cap, TN_WEB_REQUEST_MAX_HEADERS,
				      data, size * nmemb, &req->oversized);
}

/* A non-zero answer aborts the transfer: the module is stopping. */
static int _tn_web_request_progress_cb(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
	// libcurl calls this regularly, also while no data moves, so a stalled transfer ends soon
	// after deinit sets web_stop.
	g_mutex_lock(&web_lock);
	bool stop = web_stop;
	g_mutex_unlock(&web_lock);
	return stop ? 1 : 0;
}

/* Reads what the reply says: the error status of an error object, and
 * whether the body is the JSON it should be. */
static void _tn_web_request_check_reply(tn_web_request_s *req, const char *content_type)
{
	// An empty body is no error: it is the normal case for a 304 or for a change answered without
	// content.
	if (!req->response || req->response_len == 0)
		return;
	std::string type = content_type ? content_type : "";
	// Parameters are cut off first, so "application/json; charset=utf-8" still counts as JSON.
	type = type.substr(0, type.find(';'));
	gchar *stripped = g_strstrip(g_strdup(type.c_str()));
	bool json_type = g_ascii_strcasecmp(stripped, "application/json") == 0;
	g_free(stripped);
	if (!json_type) {
		TNS_LOGE("reply of unexpected content type [%s] (%zu bytes)", content_type ? content_type : "",
			 req->response_len);
		// The status code is still read afterwards; only the body is withheld from the callback.
		req->unusable = true;
		return;
	}
	JsonParser *parser = json_parser_new();
	GError *error = NULL;
	if (!tqc_common_json_load(parser, req->response, (long)req->response_len, &error)) {
		TNS_LOGE("malformed reply body: %s", error ? error->message : "");
		g_clear_error(&error);
		req->unusable = true;
		g_object_unref(parser);
		return;
	}
	JsonNode *root = json_parser_get_root(parser);
	if (root && JSON_NODE_HOLDS_OBJECT(root)) {
		JsonObject *obj = json_node_get_object(root);
		JsonNode *err = json_object_get_member(obj, "error");
		// Only an "error" member that is an object counts as an error reply; a plain string under
		// that name does not.
		if (err && JSON_NODE_HOLDS_OBJECT(err)) {
			JsonObject *e = json_node_get_object(err);
			JsonNode *status = json_object_get_member(e, "status");
			if (status && JSON_NODE_HOLDS_VALUE(status) && json_node_get_value_type(status) == G_TYPE_INT64)
				req->error_status = (int32_t)json_node_get_int(status);
			else
				req->error_status = -1;
			TNS_LOGE("error status = %d", req->error_status);
		}
	}
	g_object_unref(parser);
}

static void _tn_web_request_perform(tn_web_request_s *req, const std::string &url, const char *token, CURLSH *share)
{
	/* https only, redirects included, under a total bound. */
	static const tn_http_options_s options = {TN_HTTP_PROTOCOLS_HTTPS, TN_WEB_REQUEST_TIMEOUT_S, true};
	CURL *curl = tn_http_new(url.c_str(), &options);
	if (!curl) {
		TNS_LOGE("fail to init curl");
		req->failed = true;
		return;
	}
	const tn_curl_api_s *c = tn_curl();
	struct curl_slist *headers = NULL;
	std::string auth;
	// Without a token the request still goes out, only without the Authorization header.
	if (token) {
		auth = std::string("Authorization: Bearer ") + token;
		headers = c->slist_append(headers, auth.c_str());
	}
	if (req->body)
		headers = c->slist_append(headers, "Content-Type: application/json");
	std::string inm;
	// If the content has not changed, the server can answer 304 without a body, and the caller
	// keeps what it has.
	if (req->request_etag) {
		inm = std::string("If-None-Match: ") + req->request_etag;
		headers = c->slist_append(headers, inm.c_str());
	}
	c->easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
	c->easy_setopt(curl, CURLOPT_WRITEFUNCTION, _tn_web_request_body_cb);
	c->easy_setopt(curl, CURLOPT_WRITEDATA, req);
	c->easy_setopt(curl, CURLOPT_HEADERFUNCTION, _tn_web_request_header_cb);
	c->easy_setopt(curl, CURLOPT_HEADERDATA, req);
	c->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, _tn_web_request_progress_cb);
	// libcurl calls the progress function only when NOPROGRESS is 0; without this line a stop
	// would have to wait for the transfer to end.
	c->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
	if (headers)
		c->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
	// The curl handle is new for each request, so connections can be reused only through this
	// share handle.
	if (share)
		c->easy_setopt(curl, CURLOPT_SHARE, share);
	if (req->method != TN_WEB_METHOD_GET) {
		// The method name is set by hand while the body goes through the POST fields. A PUT
		// without a body gets an empty one of length 0, and a DELETE without a body sets none.
		c->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, req->method == TN_WEB_METHOD_PUT ? "PUT" : "DELETE");
		if (req->body || req->method == TN_WEB_METHOD_PUT) {
			// libcurl keeps only the pointer, so req->body must stay unchanged until the transfer
			// is over.
			c->easy_setopt(curl, CURLOPT_POSTFIELDS, req->body ? req->body : "");
			c->easy_setopt(curl, CURLOPT_POSTFIELDSIZE, (long)(req->body ? strlen(req->body) : 0));
		}
	}
	CURLcode rc = c->easy_perform(curl);
	if (rc == CURLE_OK) {
		free(req->reply_etag);
		// The etag is read even when the body turns out to be unusable or an error.
		req->reply_etag = tn_http_find_etag(req->header, req->header_len);
		char *content_type = NULL;
		// The string belongs to the curl handle, so the reply is checked before the handle is
		// cleaned up.
		c->easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);
		_tn_web_request_check_reply(req, content_type);
		if (req->error_status == 0 && !req->failed) {
			long code = 0;
			c->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
			req->http_status = (int32_t)code;
			TNS_LOGI("response code : %d", req->http_status);
		}
	} else {
		if (req->oversized)
			TNS_LOGE("reply over %d bytes refused", TN_WEB_REQUEST_MAX_BODY);
		TNS_LOGE("curl_easy_perform() failed: %s(%d)", c->easy_strerror(rc), rc);
		req->failed = true;
	}
	// The list is freed only now because libcurl reads it during the transfer without copying it.
	c->slist_free_all(headers);
	c->easy_cleanup(curl);
}

static void _tn_web_request_clear_reply(tn_web_request_s *req)
{
	// Makes the request ready for a new attempt. The request fields and force_refresh stay, since
	// the second attempt depends on them.
	req->error_status = 0;
	req->http_status = 0;
	req->failed = false;
	req->unusable = false;
	req->oversized = false;
	free(req->response);
	req->response = NULL;
	req->response_len = 0;
	req->response_cap = 0;
	free(req->header);
	req->header = NULL;
	req->header_len = 0;
	req->header_cap = 0;
	free(req->reply_etag);
	req->reply_etag = NULL;
}

/* Reads the profile reply on the worker: the market, the display name. */
static void _tn_web_request_parset_profile(tn_web_request_s *req)
{
	// A failed profile request has no body left at this point and changes nothing.
	if (!req->response)
		return;
	JsonParser *parser = json_parser_new();
	if (!tqc_common_json_load(parser, req->response, (long)req->response_len, NULL) ||
	    !JSON_NODE_HOLDS_OBJECT(json_parser_get_root(parser))) {
		TNS_LOGE("json error");
		g_object_unref(parser);
		return;
	}
	JsonObject *obj = json_node_get_object(json_parser_get_root(parser));
	// These strings belong to the parser, so it is released only after the market and the name
	// have been stored.
	const char *country = json_object_get_string_member_with_default(obj, "country", NULL);
	const char *product = json_object_get_string_member_with_default(obj, "product", NULL);
	const char *name = json_object_get_string_member_with_default(obj, "display_name", NULL);
	TNS_LOGI("country [%s], product [%s], display_name [%s]", country ? country : "", product ? product : "",
		 name ? name : "");
	// Later reads carry this country as their market. A profile without one keeps the present
	// market and asks the manager for an access token.
	if (country && *country) {
		g_mutex_lock(&web_lock);
		free(web_market);
		web_market = strdup(country);
		g_mutex_unlock(&web_lock);
	} else
		tncs_mgr_request_access_token();
	if (name && *name)
		tncs_published_set_string(TQC_PREF_DISPLAY_USER_NAME, name, 0);
	g_object_unref(parser);
}

/* Writes the body to the log, enciphered, in pieces. */
static void _tn_web_request_log_body(const char *body, size_t len)
{
	auto log_piece = [](const char *piece) {
		char *enc = tn_aes_encrypt_message(piece);
		if (enc)
			dlog_print(DLOG_INFO, "TUNELOX_REST", "TUNELOX MSG : %s", enc);
		free(enc);
	};
	if (len <= TN_WEB_REQUEST_LOG_PIECE) {
		log_piece(body);
		return;
	}
	// A body over the limit goes out line by line without its empty lines; one without line breaks
	// still becomes a single piece.
	gchar **lines = g_strsplit(body, "\n", -1);
	for (gchar **l = lines; *l; l++)
		if (**l)
			log_piece(*l);
	g_strfreev(lines);
}

static void _tn_web_request_send_result(void *data)
{
	// Runs on the main loop. Failed requests come here too, with a NULL response, so the caller
	// learns that its id is finished.
	tn_web_request_s *req = static_cast<tn_web_request_s *>(data);
	if (req->response)
		_tn_web_request_log_body(req->response, req->response_len);
	g_mutex_lock(&web_lock);
	// The callback and its data are copied under the lock and called outside it, so the callback
	// may queue requests or replace itself without a deadlock.
	tn_web_request_result_cb cb = web_result_cb;
	void *user_data = web_result_user_data;
	g_mutex_unlock(&web_lock);
	if (cb)
		cb(req->id, req->response, req->response ? (int)req->response_len : 0, req->http_status, req->reply_etag,
		   user_data);
	// The response and the etag end with the request, so a callback that needs them later must
	// copy them.
	_tn_web_request_free(req);
}

static gpointer _tn_web_request_thread_func(gpointer)
{
	/* The worker's connection to the Web API outlives each request, so a
	 * page after a page does not connect and shake hands again; a change
	 * of network drops it, as it may lead nowhere now. */
	CURLSH *share = NULL;
	// Remembers that a share handle was tried. If the first try gave NULL, the worker goes on
	// without shared connections and does not try again.
	bool share_tried = false;
	unsigned share_network = 0;
	for (;;) {
		g_mutex_lock(&web_lock);
		while (!web_stop && (g_queue_is_empty(&web_queue) || web_wait_access_token)) {
			TNS_LOGI("== cond_wait [req_length:%u, wait_access_token:%d] ==", g_queue_get_length(&web_queue),
				 web_wait_access_token);
			g_cond_wait(&web_cond, &web_lock);
		}
		// A stop goes before waiting requests; deinit frees those left in the queue.
		if (web_stop) {
			g_mutex_unlock(&web_lock);
			break;
		}
		tn_web_request_s *req = static_cast<tn_web_request_s *>(g_queue_pop_head(&web_queue));
		g_mutex_unlock(&web_lock);

		char *base = tn_web_request_get_base_address();
		bool stopped = false;
		// At most two attempts: the second comes only after an error object with status 401 and
		// uses a freshly fetched token.
		for (int attempt = 0; attempt < 2; attempt++) {
			_tn_web_request_clear_reply(req);
			std::string url = _tn_web_request_build_url(req);
			// The finished URL is tested, query included, so a space in an unescaped extra_query
			// is refused here as well. A missing base address fails the same test. The request
			// then ends with a NULL response and status 0.
			if (!_tn_web_request_url_under_base(url.c_str(), base)) {
				TNS_LOGE("URL outside the Web API base address refused");
				req->failed = true;
				break;
			}
			char *token = _tn_web_request_take_token(req);
			// Read after the token wait, which can take seconds in which the network may change. A
			// change during the transfer is noticed before the next attempt.
			unsigned network = tncs_connection_mgr_get_generation();
			if (!share_tried || (share && network != share_network)) {
				if (share) {
					TNS_LOGI("network changed: connections dropped");
					// The curl handle of the previous transfer is already cleaned up, so nothing
					// uses the share handle any more.
					tn_curl()->share_cleanup(share);
				}
				share_tried = true;
				share = tn_http_share_new();
			}
			share_network = network;
			_tn_web_request_perform(req, url, token, share);
			if (token) {
				memset(token, 0, strlen(token));
				free(token);
			}
			g_mutex_lock(&web_lock);
			stopped = web_stop;
			g_mutex_unlock(&web_lock);
			if (stopped || attempt > 0 || req->error_status != 401)
				break;
			// Makes the next pass of the loop throw the cached token away and fetch another.
			req->force_refresh = true;
		}
		// The profile is known by its URL, not by its id. A request for it through
		// tn_web_request_get_url is therefore handled here too, and no result callback follows.
		bool profile = base && strcmp(req->url, (std::string(base) + "/v1/me").c_str()) == 0;
		free(base);
		// A request cut short by the stop is dropped without a result.
		if (stopped) {
			_tn_web_request_free(req);
			break;
		}
		// The body is withheld, but the request still goes to the main loop with whatever status
		// it has.
		if (req->error_status != 0 || req->failed || req->unusable) {
			free(req->response);
			req->response = NULL;
			req->response_len = 0;
			req->response_cap = 0;
		}
		if (profile) {
			_tn_web_request_parset_profile(req);
			_tn_web_request_free(req);
			continue;
		}
		// The main loop owns the request from here on; the worker must not touch it again.
		ecore_main_loop_thread_safe_call_async(_tn_web_request_send_result, req);
	}
	if (share)
		tn_curl()->share_cleanup(share);
	TNS_LOGI("web request thread end");
	return NULL;
}

/* ---- requests ----------------------------------------------------------- */

/* Queues req (NULL: refused) and, when endpoint is given, hands back a copy
 * of the path its reply is filed under (free()). */
static int _tn_web_request_run_with_endpoint(tn_web_request_s *req, const std::string &path, char **endpoint)
{
	char *ep = NULL;
	// The copy is made before queuing, because the worker may finish and free the request as soon
	// as it is queued. On failure *endpoint is left untouched.
	if (endpoint && req && !(ep = strdup(path.c_str()))) {
		_tn_web_request_free(req);
		req = NULL;
	}
	if (_tn_web_request_run(req) != 0) {
		free(ep);
		return -1;
	}
	if (endpoint)
		*endpoint = ep;
	return 0;
}

static std::string _tn_web_request_base_or_empty(void)
{
	char *base = tn_web_request_get_base_address();
	std::string s = base ? base : "";
	free(base);
	// Callers test for an empty string, which covers both a missing base address and one that was
	// refused.
	if (s.empty())
		TNS_LOGE("Web API base address is not provisioned");
	return s;
}

int tn_web_request_get(uint32_t id, int kind, const char *argument, int offset, int limit, const char *etag,
		       const char *timestamp, char **endpoint)
{
	// The path without base and query is also what the caller gets back in *endpoint.
	std::string path;
	const char *extra = NULL;
	bool needs_arg = false;
	switch (kind) {
	case TN_WEB_REQUEST_KIND_PLAYLISTS:
		// With a user name the lists of that user are read, without one those of the account
		// behind the token.
		path = argument && *argument ? "/v1/users/" + _tn_web_request_escape(argument) + "/playlists"
					      : "/v1/me/playlists";
		break;
	case TN_WEB_REQUEST_KIND_SAVED_TRACKS:
		path = "/v1/me/tracks";
		break;
	case TN_WEB_REQUEST_KIND_SAVED_ALBUMS:
		path = "/v1/me/albums";
		break;
	case TN_WEB_REQUEST_KIND_CATEGORY_PLAYLISTS:
		needs_arg = true;
		path = "/v1/browse/categories/" + _tn_web_request_escape(argument) + "/playlists";
		break;
	case TN_WEB_REQUEST_KIND_NEW_RELEASES:
		path = "/v1/browse/new-releases";
		break;
	case TN_WEB_REQUEST_KIND_FEATURED:
		path = "/v1/browse/featured-playlists";
		break;
	case TN_WEB_REQUEST_KIND_CATEGORIES:
		// The caller's offset counts listed categories, so 0 goes out as offset=1 and 20 as
		// offset=21.
		path = "/v1/browse/categories";
		/* The first category is never listed. */
		offset += 1;
		break;
	case TN_WEB_REQUEST_KIND_TOPLISTS:
		path = "/v1/browse/categories/toplists/playlists";
		break;
	case TN_WEB_REQUEST_KIND_RECOMMENDATIONS:
		path = "/v1/recommendations";
		// The argument is a ready query string here, already escaped by the caller; NULL just adds
		// nothing.
		extra = argument;
		break;
	case TN_WEB_REQUEST_KIND_SEARCH:
		path = "/v1/search";
		extra = argument;
		break;
	case TN_WEB_REQUEST_KIND_PROFILE:
		path = "/v1/me";
		break;
	case TN_WEB_REQUEST_KIND_VIEW:
		needs_arg = true;
		path = "/v1/views/" + _tn_web_request_escape(argument);
		break;
	default:
		TNS_LOGE("Not support (%d)", kind);
		return -1;
	}
	// Tested after the switch, which is possible because escaping a NULL argument gives an empty
	// string.
	if (needs_arg && (!argument || !*argument)) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	std::string base = _tn_web_request_base_or_empty();
	if (base.empty())
		return -1;
	return _tn_web_request_run_with_endpoint(
		_tn_web_request_new(id, base + path, offset, limit, extra, etag, timestamp), path, endpoint);
}

int tn_web_request_get_url(uint32_t id, const char *url, int offset, int limit, const char *extra_query,
			   const char *etag, const char *timestamp)
{
	if (!url || !*url) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	std::string base = _tn_web_request_base_or_empty();
	if (base.empty())
		return -1;
	/* A link from a reply or a client: the token goes only to the base. */
	if (!_tn_web_request_url_under_base(url, base.c_str())) {
		TNS_LOGE("URL outside the Web API base address refused");
		return -1;
	}
	return _tn_web_request_run(_tn_web_request_new(id, url, offset, limit, extra_query, etag, timestamp));
}

int tn_web_request_get_group_item_details(uint32_t id, const char *uri, int offset, int limit, const char *etag,
					  const char *timestamp, char **endpoint)
{
	if (!uri) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	char *type = NULL, *item = NULL;
	std::string path;
	const char *extra = NULL;
	// The type and the item are allocated by the parser and freed below on both outcomes.
	if (tqc_common_parse_uri(uri, &type, &item, NULL) == 0 && type) {
		bool has_id = item && *item;
		if (strcmp(type, "playlist") == 0 && has_id) {
			path = "/v1/playlists/" + _tn_web_request_escape(item) + "/tracks";
			extra = "additional_types=episode";
		} else if (strcmp(type, "album") == 0 && has_id)
			path = "/v1/albums/" + _tn_web_request_escape(item);
		else if (strcmp(type, "artist") == 0 && has_id)
			path = "/v1/artists/" + _tn_web_request_escape(item) + "/top-tracks";
		else if (strcmp(uri, "tunelox:collection") == 0)
			path = "/v1/me/tracks";
	}
	free(type);
	free(item);
	// An unknown type, a missing id and a uri that does not parse all leave the path empty and end
	// here.
	if (path.empty()) {
		TNS_LOGE("invalid uri [%s]", uri);
		return -1;
	}
	std::string base = _tn_web_request_base_or_empty();
	if (base.empty())
		return -1;
	return _tn_web_request_run_with_endpoint(
		_tn_web_request_new(id, base + path, offset, limit, extra, etag, timestamp),
		path.substr(0, path.find('?')), endpoint);
}

int tn_web_request_get_tracks_by_uri(uint32_t id, const char *uri, int offset, int limit)
{
	if (!uri) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	// Five pieces at most, so surplus colons stay in the last piece, where the test below finds
	// them and rejects the uri. Testing n first also keeps parts[n - 1] in range for an empty uri.
	gchar **parts = g_strsplit(uri, ":", 5);
	int n = (int)g_strv_length(parts);
	std::string path;
	bool valid = n >= 3 && n <= 5 && strcmp(parts[0], "tunelox") == 0 && strchr(parts[n - 1], ':') == NULL;
	if (!valid)
		TNS_LOGE("invalid tunelox uri");
	else if (n == 5 && strcmp(parts[1], "user") == 0 && strcmp(parts[3], "playlist") == 0 && *parts[2] && *parts[4])
		path = "/v1/users/" + _tn_web_request_escape(parts[2]) + "/playlists/" + _tn_web_request_escape(parts[4]) +
		       "/tracks";
	else if (n == 3 && strcmp(parts[1], "album") == 0 && *parts[2])
		path = "/v1/albums/" + _tn_web_request_escape(parts[2]) + "/tracks";
	else if (n == 3 && strcmp(parts[1], "artist") == 0 && *parts[2])
		path = "/v1/artists/" + _tn_web_request_escape(parts[2]) + "/top-tracks";
	else
		TNS_LOGE("Not defined");
	g_strfreev(parts);
	if (path.empty())
		return -1;
	std::string base = _tn_web_request_base_or_empty();
	if (base.empty())
		return -1;
	return _tn_web_request_run(_tn_web_request_new(id, base + path, offset, limit, NULL, NULL, NULL));
}

int tn_web_request_search(uint32_t id, const char *query, const char *type, int offset, int limit)
{
	if (!query || !*query) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	// No type, an empty one or "all" searches every type of the default list.
	if (!type || !*type || strcmp(type, "all") == 0)
		type = TN_WEB_REQUEST_ALL_TYPES;
	// The comma separates types and stays as it is: the query "a&b" with "track,album" gives
	// "q=a%26b&type=track,album".
	std::string extra = "q=" + _tn_web_request_escape(query) + "&type=" + _tn_web_request_escape(type, true);
	std::string base = _tn_web_request_base_or_empty();
	if (base.empty())
		return -1;
	return _tn_web_request_run(_tn_web_request_new(id, base + "/v1/search", offset, limit, extra.c_str(), NULL, NULL));
}

/* A request to the library path of the item's type (with suffix) for
 * "ids=<item id>", the id in *item; NULL when the uri or its type is not
 * one, or no base address is provisioned. */
static tn_web_request_s *_tn_web_request_new_library(uint32_t id, const char *uri, const char *suffix,
						     std::string *item)
{
	std::string type;
	if (!uri || _tn_web_request_split_item(uri, &type, item) != 0)
		return NULL;
	const char *path = _tn_web_request_library_path(type);
	if (!path)
		return NULL;
	std::string base = _tn_web_request_base_or_empty();
	if (base.empty())
		return NULL;
	// The id goes into the query, while *item keeps the plain form that the save request puts in
	// its body.
	std::string extra = "ids=" + _tn_web_request_escape(item->c_str());
	return _tn_web_request_new(id, base + path + suffix, 0, 0, extra.c_str(), NULL, NULL);
}

int tn_web_request_set_item_save(uint32_t id, const char *uri, bool save)
{
	std::string item;
	tn_web_request_s *req = _tn_web_request_new_library(id, uri, "", &item);
	if (!req)
		return -1;
	// The same path serves both directions: PUT adds the item to the library and DELETE removes
	// it.
	req->method = save ? TN_WEB_METHOD_PUT : TN_WEB_METHOD_DELETE;
	// The body is an array with the one id, such as ["abc"]. The builder takes care of any quoting
	// the id needs.
	JsonBuilder *b = json_builder_new();
	json_builder_begin_array(b);
	json_builder_add_string_value(b, item.c_str());
	json_builder_end_array(b);
	JsonNode *node = json_builder_get_root(b);
	gchar *text = json_to_string(node, FALSE);
	req->body = text ? strdup(text) : NULL;
	g_free(text);
	json_node_unref(node);
	g_object_unref(b);
	if (!req->body) {
		_tn_web_request_free(req);
		req = NULL;
	}
	// A failed body has already freed the request and set it to NULL, which gives -1 here.
	return _tn_web_request_run(req);
}

int tn_web_request_check_item_saved(uint32_t id, const char *uri)
{
	std::string item;
	tn_web_request_s *req = _tn_web_request_new_library(id, uri, "/contains", &item);
	return req ? _tn_web_request_run(req) : -1;
}

int tn_web_request_update_check_item_saved(uint32_t id_mask, const char *uri)
{
	std::string type, item;
	if (!uri || _tn_web_request_split_item(uri, &type, &item) != 0)
		return -1;
	std::string extra = "ids=" + _tn_web_request_escape(item.c_str());
	int ret = -1;
	// Points a check that is still waiting at another item, so no second request is needed. The
	// lock keeps the worker from taking the request meanwhile; one it has already taken is not
	// found.
	g_mutex_lock(&web_lock);
	for (GList *l = web_queue.head; l; l = l->next) {
		tn_web_request_s *req = static_cast<tn_web_request_s *>(l->data);
		// The first read that shares a bit with id_mask and has the type in its URL is changed,
		// for example "track" in "/v1/me/tracks/contains". Without a match the result is -1.
		if (req->method == TN_WEB_METHOD_GET && (req->id & id_mask) && strstr(req->url, type.c_str())) {
			// Copied before the old query is freed, so a failed copy leaves the request as it was.
			char *copy = strdup(extra.c_str());
			if (copy) {
				free(req->extra_query);
				req->extra_query = copy;
				ret = 0;
			}
			break;
		}
	}
	g_mutex_unlock(&web_lock);
	return ret;
}

int tn_web_request_set_item_follow(uint32_t id, const char *uri, bool follow)
{
	if (!uri) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	char *type = NULL, *item = NULL;
	// Stays 0 when the uri does not parse or is neither a playlist nor an album; nothing is queued
	// then.
	int ret = 0;
	if (tqc_common_parse_uri(uri, &type, &item, NULL) == 0 && type) {
		if (strcmp(type, "playlist") == 0) {
			std::string base = _tn_web_request_base_or_empty();
			tn_web_request_s *req = NULL;
			if (!base.empty() && item && *item)
				req = _tn_web_request_new(
					id, base + "/v1/playlists/" + _tn_web_request_escape(item) + "/followers", 0, 0,
					NULL, NULL, NULL);
			if (req) {
				req->method = follow ? TN_WEB_METHOD_PUT : TN_WEB_METHOD_DELETE;
				// Following sends a small JSON body, while unfollowing is a DELETE without one.
				if (follow && !(req->body = strdup("{\"public\":false}"))) {
					_tn_web_request_free(req);
					req = NULL;
				}
			}
			ret = _tn_web_request_run(req);
		} else if (strcmp(type, "album") == 0)
			ret = tn_web_request_set_item_save(id, uri, follow);
	}
	free(type);
	free(item);
	return ret;
}

int tn_web_request_get_profile(void)
{
	// The result callback is not called for this: the worker reads the market and the display name
	// from the reply itself.
	return tn_web_request_get(TN_WEB_REQUEST_PROFILE_ID, TN_WEB_REQUEST_KIND_PROFILE, NULL, 0, 0, NULL, NULL, NULL);
}

/* ---- static root menus -------------------------------------------------- */

typedef struct {
	// Held so that deinit can cancel a menu that has not been delivered yet.
	Ecore_Timer *timer;
	tn_web_request_s *req;
} tn_web_menu_s;

static Eina_Bool _tn_web_request_menu_timer_cb(void *data)
{
	tn_web_menu_s *menu = static_cast<tn_web_menu_s *>(data);
	// Taken off the list before the delivery, so a deinit from inside the callback does not free
	// this menu a second time.
	web_menu_timers = g_list_remove(web_menu_timers, menu);
	_tn_web_request_send_result(menu->req);
	free(menu);
	return ECORE_CALLBACK_CANCEL;
}

/* Main loop: the delivery waits its 100 ms on a timer of this module. */
static void _tn_web_request_menu_post(void *data)
{
	tn_web_menu_s *menu = static_cast<tn_web_menu_s *>(calloc(1, sizeof(tn_web_menu_s)));
	if (menu) {
		menu->req = static_cast<tn_web_request_s *>(data);
		menu->timer = ecore_timer_add(TN_WEB_REQUEST_MENU_DELAY_S, _tn_web_request_menu_timer_cb, menu);
	}
	// Without memory or a timer the menu is dropped, and no result follows for its id.
	if (!menu || !menu->timer) {
		_tn_web_request_free(static_cast<tn_web_request_s *>(data));
		free(menu);
		return;
	}
	web_menu_timers = g_list_prepend(web_menu_timers, menu);
}

static int _tn_web_request_get_root(uint32_t id, const char *name)
{
	char *res = app_get_resource_path();
	if (!res) {
		TNS_LOGE("app_get_resource_path() failed");
		return -1;
	}
	std::string path = std::string(res) + name;
	free(res);
	if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
		TNS_LOGE("dummy json does not exist [%s]", path.c_str());
		return -1;
	}
	gchar *text = NULL;
	gsize len = 0;
	// The file is held to the same bound as a reply from the network, and an empty one counts as
	// unreadable.
	if (!g_file_get_contents(path.c_str(), &text, &len, NULL) || len == 0 || len > TN_WEB_REQUEST_MAX_BODY) {
		TNS_LOGE("cannot read [%s]", path.c_str());
		g_free(text);
		return -1;
	}
	// Built by hand because there is no URL to request: the file's text takes the place of the
	// reply. The callback gets http_status 0 and no etag.
	tn_web_request_s *req = static_cast<tn_web_request_s *>(calloc(1, sizeof(tn_web_request_s)));
	char *copy = static_cast<char *>(malloc(len + 1));
	if (!req || !copy) {
		free(req);
		free(copy);
		g_free(text);
		return -1;
	}
	memcpy(copy, text, len);
	copy[len] = 0;
	g_free(text);
	req->id = id;
	req->response = copy;
	req->response_len = len;
	// Ecore timers belong to the main loop, so the timer is made there. The delay also means that
	// the result comes only after this call has returned.
	ecore_main_loop_thread_safe_call_async(_tn_web_request_menu_post, req);
	return 0;
}

int tn_web_request_get_library_root(uint32_t id)
{
	return _tn_web_request_get_root(id, "jsons/http-library-list.json");
}

int tn_web_request_get_browse_root(uint32_t id)
{
	return _tn_web_request_get_root(id, "jsons/http-browse-list.json");
}

/* ---- life cycle --------------------------------------------------------- */

void tn_web_request_set_result_cb(tn_web_request_result_cb callback, void *user_data)
{
	// Both values change under one lock, so a delivery does not pair a new callback with old data.
	// The pair is read at delivery, so requests already queued report to the new callback.
	g_mutex_lock(&web_lock);
	web_result_cb = callback;
	web_result_user_data = user_data;
	g_mutex_unlock(&web_lock);
}

void tn_web_request_reset(void)
{
	g_mutex_lock(&web_lock);
	// For a change of account: the next request asks the manager for a token again and does
	// without a market until a profile is read. Queued requests stay.
	if (web_access_token) {
		memset(web_access_token, 0, strlen(web_access_token));
		free(web_access_token);
		web_access_token = NULL;
	}
	free(web_market);
	web_market = NULL;
	g_mutex_unlock(&web_lock);
}

void tn_web_request_wakeup(void)
{
	g_mutex_lock(&web_lock);
	if (!web_wait_access_token)
		g_cond_signal(&web_cond);
	g_mutex_unlock(&web_lock);
}

int tn_web_request_init(void)
{
	g_mutex_lock(&web_lock);
	// Also -1 when an earlier request has already started the worker.
	if (web_initialized) {
		g_mutex_unlock(&web_lock);
		TNS_LOGE("already initialized");
		return -1;
	}
	int ret = _tn_web_request_start_locked();
	g_mutex_unlock(&web_lock);
	return ret;
}

int tn_web_request_deinit(void)
{
	g_mutex_lock(&web_lock);
	GThread *thread = web_thread;
	web_thread = NULL;
	web_stop = true;
	// The idle wait and the token wait use the same condition, so this ends either one.
	g_cond_broadcast(&web_cond);
	g_mutex_unlock(&web_lock);
	// Joined without the lock, which the worker needs to see web_stop.
	if (thread)
		g_thread_join(thread);

	g_mutex_lock(&web_lock);
	// The worker is gone, so whatever is left, including requests queued during the join, is freed
	// without a result.
	g_queue_clear_full(&web_queue, _tn_web_request_free_cb);
	free(web_market);
	web_market = NULL;
	web_wait_access_token = false;
	// With the flags back at their start values, a later init or request can start a new worker.
	web_stop = false;
	web_initialized = false;
	g_mutex_unlock(&web_lock);
	for (GList *l = web_menu_timers; l; l = l->next) {
		tn_web_menu_s *menu = static_cast<tn_web_menu_s *>(l->data);
		// The timer goes before the menu because its callback data points to the menu. These menus
		// are dropped without a result.
		ecore_timer_del(menu->timer);
		_tn_web_request_free(menu->req);
		free(menu);
	}
	g_list_free(web_menu_timers);
	web_menu_timers = NULL;
	TNS_LOGI("deinit web request");
	return 0;
}
