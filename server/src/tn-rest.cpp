/* Accounts endpoint requests: the form bodies of each grant, one thread per
 * request, the result handed to the caller on the main loop. */
#include "tn-rest.h"

#include "pin-pair/tns-pin-parameter.h"
#include "service/tncs-manager-token.h"
#include "service/tncs-util.h"
#include "tn-http.h"
#include "tn-key-manager.h"
#include "tn-provision.h"
#include "tn-server-log.h"

#include <tqc-common-json.h>
#include <tqc-common-utils.h>

#include <curl/curl.h>
#include <glib.h>
#include <json-glib/json-glib.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Provisioned settings (service.ini): the accounts base address
 * ("https://host[:port]") and the device-code grant type URI. The accounts
 * host's certificate is verified as every peer's (tn-http.h). */
#define TN_REST_PROVISION_GROUP "accounts"
#define TN_REST_PROVISION_BASE_KEY "base_url"
#define TN_REST_PROVISION_DEVICE_GRANT_KEY "device_grant_type"
#define TN_REST_PATH_TOKEN "/api/token"
#define TN_REST_PATH_DEVICE_CODE "/api/device/code"
#define TN_REST_DEVICE_SCOPE_HEAD "streaming,client-authorization-universal"
#define TN_REST_JWT_BEARER "urn:ietf:params:oauth:grant-type:jwt-bearer"
#define TN_REST_DEFAULT_DESCRIPTION "Oberin Watch"
/* Accounts replies are small JSON objects. */
#define TN_REST_MAX_REPLY_BYTES (256 * 1024)
#define TN_REST_MAX_HEADER_BYTES (64 * 1024)

// One allocation carries a request from builder to request thread to main loop. The builder fills
// it, the thread writes response, header, etag and both statuses, and the main loop hands these
// out and frees the record. No lock guards these fields: each stage is done with them before the
// next one starts.
typedef struct {
	unsigned int id;
	char *url;
	char *authorization;
	char *form_body;
	// NULL after a failed transfer or a reply with an error status; that is how the callback
	// learns of a failure. An empty but completed reply stays non-NULL.
	GByteArray *response;
	int error_status;
	int http_status;
	GByteArray *header;
	char *etag;
	GThread *thread;
	/* Held by the builder until thread is set. */
	GMutex start_lock;
	tn_rest_result_cb callback;
	void *user_data;
} tn_rest_request_s;

// For zero-terminated texts from GLib's allocator; NULL is accepted. The length comes from strlen,
// so the text must still have its terminator here.
static void _tn_rest_wipe(char *text)
{
	if (text) {
		memset(text, 0, strlen(text));
		g_free(text);
	}
}

static void _tn_rest_wipe_bytes(GByteArray *bytes)
{
	if (bytes) {
		// A new GByteArray has no data block until the first append, so an empty one must not
		// reach memset.
		if (bytes->len)
			memset(bytes->data, 0, bytes->len);
		g_byte_array_unref(bytes);
	}
}

// Runs on the main loop after the thread was joined, or in the builder when no thread started.
// start_lock must be unlocked by then, since clearing a held mutex is undefined.
static void _tn_rest_request_free(tn_rest_request_s *req)
{
	g_free(req->url);
	_tn_rest_wipe(req->authorization);
	_tn_rest_wipe(req->form_body);
	_tn_rest_wipe_bytes(req->response);
	_tn_rest_wipe_bytes(req->header);
	// The etag comes from tn_http_find_etag and is released with free, unlike the GLib texts
	// around it.
	free(req->etag);
	g_mutex_clear(&req->start_lock);
	g_free(req);
}

/* ---- encodings ----------------------------------------------------------------- */

/* Every byte but ASCII letters, digits and "-._~" as "%xx" (lower case). */
static void _tn_rest_form_encode(GString *out, const char *value)
{
	// Reading the bytes as unsigned keeps "%02x" at two digits: UTF-8 "é" becomes "%c3%a9", while
	// a negative char would print as "%ffffffc3". NULL encodes to nothing.
	for (const unsigned char *p = (const unsigned char *)(value ? value : ""); *p; p++) {
		if (g_ascii_isalnum(*p) || *p == '-' || *p == '.' || *p == '_' || *p == '~')
			g_string_append_c(out, (char)*p);
		else
			g_string_append_printf(out, "%%%02x", *p);
	}
}

static char *_tn_rest_base64_unpadded(const char *text)
{
	// Trailing "=" signs are cut in place. The 14 bytes of {"alg":"none"} encode to 20 characters,
	// the last one padding, so 19 remain. The result is freed with g_free.
	gchar *b64 = g_base64_encode((const guchar *)text, strlen(text));
	size_t n = strlen(b64);
	while (n > 0 && b64[n - 1] == '=')
		b64[--n] = 0;
	return b64;
}

/* "key=value&..." with every value form-encoded; pairs of (key, value). */
static char *_tn_rest_form(const char *const *pairs, int count)
{
	// count is the number of pairs, so the array holds twice as many entries. Keys are written as
	// they are and must need no encoding. {"code", "a b"} with count 1 gives "code=a%20b".
	GString *form = g_string_new(NULL);
	for (int i = 0; i < count; i++) {
		if (i)
			g_string_append_c(form, '&');
		g_string_append(form, pairs[2 * i]);
		g_string_append_c(form, '=');
		_tn_rest_form_encode(form, pairs[2 * i + 1]);
	}
	return g_string_free(form, FALSE);
}

// Base64 of "id:secret" behind "Basic "; without a secret the text ends at the colon. The
// intermediate copies are wiped here, the returned value by whoever ends up owning the request.
static char *_tn_rest_basic_authorization(void)
{
	char *secret = tn_key_mgr_get_client_secret();
	char *pair = g_strdup_printf("%s:%s", tn_key_mgr_get_client_id(), secret ? secret : "");
	tn_key_mgr_free_secret(secret);
	gchar *b64 = g_base64_encode((const guchar *)pair, strlen(pair));
	_tn_rest_wipe(pair);
	char *value = g_strdup_printf("Basic %s", b64);
	_tn_rest_wipe(b64);
	return value;
}

static char *_tn_rest_device_scope(void)
{
	// The parts are joined with commas, which the form encoding later turns into "%2c". The caller
	// frees the text.
	return g_strdup_printf("%s,%s", TN_REST_DEVICE_SCOPE_HEAD, tncs_mgr_get_webapi_scopes());
}

/* The unsigned assertion "<header>.<payload>." of an auth code. The
 * payload is built as JSON so that outside texts cannot change its
 * members. */
static char *_tn_rest_get_payload_assertion_request_token(const char *auth_code, const char *auth_api_url)
{
	const char *header = "{\"alg\":\"none\"}";
	char *header_enc = _tn_rest_base64_unpadded(header);
	TNS_LOGI("header : %s", header);
	TNS_LOGI("header enc : %s", header_enc);
	JsonBuilder *builder = json_builder_new();
	json_builder_begin_object(builder);
	json_builder_set_member_name(builder, "authcode");
	json_builder_add_string_value(builder, auth_code ? auth_code : "");
	json_builder_set_member_name(builder, "auth_api_url");
	json_builder_add_string_value(builder, auth_api_url ? auth_api_url : "");
	json_builder_set_member_name(builder, "iss");
	json_builder_add_string_value(builder, "norvale");
	json_builder_set_member_name(builder, "norvale_client_id");
	json_builder_add_string_value(builder, tn_key_mgr_get_account_client_id());
	json_builder_end_object(builder);
	JsonGenerator *generator = json_generator_new();
	// The builder hands out its own reference to the root and the generator keeps another, so this
	// one is dropped separately once the text exists.
	JsonNode *root = json_builder_get_root(builder);
	json_generator_set_root(generator, root);
	gchar *payload = json_generator_to_data(generator, NULL);
	json_node_unref(root);
	g_object_unref(generator);
	g_object_unref(builder);
	char *payload_enc = _tn_rest_base64_unpadded(payload);
	_tn_rest_wipe(payload);
	// The closing dot belongs to the format: it leaves the third part, the signature, empty, as
	// "alg" "none" requires.
	char *assertion = g_strdup_printf("%s.%s.", header_enc, payload_enc);
	g_free(header_enc);
	_tn_rest_wipe(payload_enc);
	return assertion;
}

/* ---- the request thread ------------------------------------------------------------ */

static size_t _tn_rest_body_cb(char *data, size_t size, size_t nmemb, void *user)
{
	tn_rest_request_s *req = (tn_rest_request_s *)user;
	size_t n = size * nmemb;
	// Checked before appending, on the total so far: 262144 bytes still pass, one more does not.
	// Returning less than n makes curl abort the transfer with a write error, so _tn_rest_perform
	// drops what had arrived.
	if (req->response->len + n > TN_REST_MAX_REPLY_BYTES) {
		TNS_LOGE("reply over %d bytes", TN_REST_MAX_REPLY_BYTES);
		return 0;
	}
	g_byte_array_append(req->response, (const guint8 *)data, (guint)n);
	return n;
}

static size_t _tn_rest_header_cb(char *data, size_t size, size_t nmemb, void *user)
{
	// curl calls this once per header line, status line included. The lines are collected into one
	// block, which tn_http_find_etag searches after the transfer; the limit applies to the whole
	// block and ends the transfer like the body limit does.
	tn_rest_request_s *req = (tn_rest_request_s *)user;
	size_t n = size * nmemb;
	if (req->header->len + n > TN_REST_MAX_HEADER_BYTES)
		return 0;
	g_byte_array_append(req->header, (const guint8 *)data, (guint)n);
	return n;
}

/* The "status" of an "error" object of the reply, else 0. */
static int _tn_rest_error_status(GByteArray *body)
{
	if (body->len == 0)
		return 0;
	JsonParser *parser = json_parser_new();
	int status = 0;
	if (tqc_common_json_load(parser, (const gchar *)body->data, (long)body->len, NULL)) {
		// {"error":{"status":401}} gives 401. An "error" that is a plain string, as OAuth replies
		// use, is not an object and gives 0, so such a body is kept and reaches the callback with
		// its HTTP status.
		JsonNode *root = json_parser_get_root(parser);
		if (root && JSON_NODE_HOLDS_OBJECT(root)) {
			JsonNode *error = json_object_get_member(json_node_get_object(root), "error");
			if (error && JSON_NODE_HOLDS_OBJECT(error)) {
				status = (int)json_object_get_int_member_with_default(json_node_get_object(error),
										 "status", 0);
				TNS_LOGE("error status = %d", status);
			}
		}
	}
	g_object_unref(parser);
	return status;
}

static void _tn_rest_perform(tn_rest_request_s *req)
{
	/* The accounts host is reached over https only. */
	static const tn_http_options_s options = {TN_HTTP_PROTOCOLS_HTTPS, TN_REST_TRANSFER_TIMEOUT_S, true};
	CURL *curl = tn_http_new(req->url, &options);
	if (!curl) {
		TNS_LOGE("fail to init curl");
		// A NULL response marks the failure; http_status stays 0 from the zeroed allocation.
		_tn_rest_wipe_bytes(req->response);
		req->response = NULL;
		return;
	}
	const tn_curl_api_s *c = tn_curl();
	struct curl_slist *headers = NULL;
	char *auth_header = NULL;
	if (req->authorization) {
		auth_header = g_strdup_printf("Authorization: %s", req->authorization);
		// curl copies the string into the list, so both the value and auth_header can be released
		// independently of it.
		headers = c->slist_append(headers, auth_header);
		/* The header is built: the value is not kept longer. */
		_tn_rest_wipe(req->authorization);
		req->authorization = NULL;
	}
	headers = c->slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
	// The chain stops at the first option that fails, and then nothing is sent. form_body is
	// copied by curl up to its terminator. The header list is not copied and must live until the
	// transfer is over.
	bool ok = tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_POST, 1L), "post") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, req->form_body), "body") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_HTTPHEADER, headers), "headers") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_WRITEFUNCTION, _tn_rest_body_cb), "body cb") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_WRITEDATA, req), "body data") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_HEADERFUNCTION, _tn_rest_header_cb), "header cb") &&
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_HEADERDATA, req), "header data");
	CURLcode rc = ok ? c->easy_perform(curl) : CURLE_FAILED_INIT;
	if (ok && rc == CURLE_OK) {
		// etag and error status are read before the block below may drop the response.
		req->etag = tn_http_find_etag((const char *)req->header->data, req->header->len);
		req->error_status = _tn_rest_error_status(req->response);
		// curl writes a long for this query; passing the address of the int field would overwrite
		// its neighbour.
		long code = 0;
		c->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
		req->http_status = (int)code;
		TNS_LOGI("response code : %d", req->http_status);
	} else if (ok) {
		TNS_LOGE("curl_easy_perform() failed: %s(%d)", c->easy_strerror(rc), rc);
	}
	// An HTTP status such as 400 does not drop the body here; only a failed transfer or an error
	// object's status does. http_status and etag survive the drop, so the callback can get a NULL
	// body together with a status.
	if (!ok || rc != CURLE_OK || req->error_status != 0) {
		_tn_rest_wipe_bytes(req->response);
		req->response = NULL;
	}
	c->slist_free_all(headers);
	_tn_rest_wipe(auth_header);
	c->easy_cleanup(curl);
}

/* Main loop. */
static void _tn_rest_request_send_result(void *data)
{
	tn_rest_request_s *req = (tn_rest_request_s *)data;
	/* The builder may still be storing the thread handle. */
	g_mutex_lock(&req->start_lock);
	// Holding the lock for a moment is enough: _tn_rest_request_run keeps it from before the
	// thread starts until the handle is stored, so req->thread can be read from here on.
	g_mutex_unlock(&req->start_lock);
	// Body and etag belong to the request and are freed right after the call; a callback that
	// needs them longer must copy them. The length leaves out the terminating zero.
	if (req->callback)
		req->callback(req->id, req->response ? (const char *)req->response->data : NULL,
			      req->response ? req->response->len : 0, req->http_status, req->etag, req->user_data);
	// Queuing this function was the thread's last step, so the join hardly waits. It also releases
	// the thread handle.
	if (req->thread)
		g_thread_join(req->thread);
	_tn_rest_request_free(req);
}

static gpointer _tn_rest_request_thread_func(gpointer data)
{
	tn_rest_request_s *req = (tn_rest_request_s *)data;
	_tn_rest_perform(req);
	if (req->response) {
		/* Handed on zero-terminated. */
		guint8 zero = 0;
		// Shrinking the array keeps its memory, so the zero stays just behind the data: "{}" grows
		// to 3 bytes and returns to length 2 with a zero at index 2. An empty reply also gets a
		// non-NULL data pointer this way.
		g_byte_array_append(req->response, &zero, 1);
		g_byte_array_set_size(req->response, req->response->len - 1);
	}
	// From this call on the main loop owns req and may free it at any moment, so nothing may touch
	// it afterwards.
	tncs_util_run_on_main_loop(_tn_rest_request_send_result, req);
	return NULL;
}

/* Owns req from here. 0, or -1 when the thread cannot start (req freed,
 * no result). */
static int _tn_rest_request_run(tn_rest_request_s *req)
{
	// Taken before the thread exists: a fast request could otherwise reach the main loop and be
	// freed before its handle is stored.
	g_mutex_lock(&req->start_lock);
	GError *error = NULL;
	req->thread = g_thread_try_new("tn-rest", _tn_rest_request_thread_func, req, &error);
	if (!req->thread) {
		TNS_LOGE("fail to create thread [%d]", error ? error->code : -1);
		g_clear_error(&error);
		// Unlocked first because freeing the request clears the mutex.
		g_mutex_unlock(&req->start_lock);
		_tn_rest_request_free(req);
		return -1;
	}
	g_mutex_unlock(&req->start_lock);
	return 0;
}

/* ---- builders ------------------------------------------------------------------------------ */

static char *_tn_rest_base_url(const char *path)
{
	char *base = tn_provision_get(TN_REST_PROVISION_GROUP, TN_REST_PROVISION_BASE_KEY);
	if (!base || !g_str_has_prefix(base, "https://")) {
		TNS_LOGE("accounts base address %s", base ? "is not https" : "not provisioned");
		free(base);
		return NULL;
	}
	size_t n = strlen(base);
	while (n > 0 && base[n - 1] == '/')
		base[--n] = 0;
	char *url = g_strconcat(base, path, NULL);
	free(base);
	return url;
}

/* Takes form_body and authorization. */
static int _tn_rest_request(tn_rest_result_cb callback, const char *path, char *form_body, char *authorization,
			    unsigned int id, void *user_data)
{
	// Without a callback or a usable base address nothing is started and the callback does not
	// run. Both texts are released even then, so the callers can pass freshly built ones and just
	// return the result.
	char *url = callback ? _tn_rest_base_url(path) : NULL;
	if (!url) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		_tn_rest_wipe(form_body);
		_tn_rest_wipe(authorization);
		return -1;
	}
	tn_rest_request_s *req = g_new0(tn_rest_request_s, 1);
	g_mutex_init(&req->start_lock);
	req->id = id;
	req->url = url;
	req->authorization = authorization;
	req->form_body = form_body;
	req->response = g_byte_array_new();
	req->header = g_byte_array_new();
	req->callback = callback;
	req->user_data = user_data;
	TNS_LOGI("request [%u] %s", id, path);
	return _tn_rest_request_run(req);
}

int tn_rest_refresh_token(tn_rest_result_cb callback, const char *refresh_token, void *user_data)
{
	/* The refresh token is encoded like every value: a raw "&" or "+"
	 * would change the form. */
	const char *pairs[] = {"grant_type", "refresh_token", "refresh_token", refresh_token};
	// The client identifies itself with the Basic header, not in the form. The id is fixed at 0,
	// so callers tell refreshes apart by user_data.
	return _tn_rest_request(callback, TN_REST_PATH_TOKEN, _tn_rest_form(pairs, 2), _tn_rest_basic_authorization(),
				0, user_data);
}

// Shared by both JWT-bearer requests: the assertion is either the one built here from an auth code
// or an id token passed through. It stays the caller's, as the form holds an encoded copy.
static char *_tn_rest_efl_form(const char *assertion)
{
	char *scope = _tn_rest_device_scope();
	const char *pairs[] = {"grant_type", TN_REST_JWT_BEARER, "scope", scope, "client_id",
			       tn_key_mgr_get_client_id(), "assertion", assertion};
	char *form = _tn_rest_form(pairs, 4);
	g_free(scope);
	return form;
}

int tn_efl_rest_request_token(tn_rest_result_cb callback, const char *auth_code, const char *auth_api_url,
			      unsigned int request_id, void *user_data)
{
	char *assertion = _tn_rest_get_payload_assertion_request_token(auth_code, auth_api_url);
	char *form = _tn_rest_efl_form(assertion);
	_tn_rest_wipe(assertion);
	return _tn_rest_request(callback, TN_REST_PATH_TOKEN, form, _tn_rest_basic_authorization(), request_id,
				user_data);
}

int tn_efl_rest_request_token_with_id_token(tn_rest_result_cb callback, const char *id_token,
					    unsigned int request_id, void *user_data)
{
	// Unlike the auth-code variant this sends no Authorization header; the form's client_id alone
	// names the client.
	return _tn_rest_request(callback, TN_REST_PATH_TOKEN, _tn_rest_efl_form(id_token ? id_token : ""), NULL,
				request_id, user_data);
}

int tn_pin_rest_request_user_code(tn_rest_result_cb callback, unsigned int request_id, void *user_data)
{
	char *scope = _tn_rest_device_scope();
	// Starts as NULL so that a lookup that sets nothing, like an empty name, falls back to the
	// default description.
	char *brand = NULL;
	tqc_common_get_model_brand_name(&brand);
	const char *pairs[] = {"client_id", tn_key_mgr_get_client_id(), "scope", scope, "description",
			       brand && *brand ? brand : TN_REST_DEFAULT_DESCRIPTION};
	char *form = _tn_rest_form(pairs, 3);
	g_free(scope);
	free(brand);
	return _tn_rest_request(callback, TN_REST_PATH_DEVICE_CODE, form, NULL, request_id, user_data);
}

int tn_pin_rest_request_auth_code(tn_rest_result_cb callback, unsigned int request_id, void *user_data)
{
	char *scope = _tn_rest_device_scope();
	char *grant = tn_provision_get(TN_REST_PROVISION_GROUP, TN_REST_PROVISION_DEVICE_GRANT_KEY);
	if (!grant)
		TNS_LOGE("device-code grant type not provisioned");
	// The device code must have been stored by the PIN pairing before this runs; a missing one
	// goes out as an empty value. The pointer is not freed here.
	const char *device_code = tns_pin_get_device_code();
	const char *pairs[] = {"code", device_code ? device_code : "", "client_id", tn_key_mgr_get_client_id(),
			       "grant_type", grant ? grant : "", "scope", scope};
	char *form = _tn_rest_form(pairs, 4);
	g_free(scope);
	free(grant);
	return _tn_rest_request(callback, TN_REST_PATH_TOKEN, form, NULL, request_id, user_data);
}

// The returned object belongs to the parser, so the parser must outlive every use of it. Valid
// JSON with another root, such as an array, also gives NULL.
JsonObject *tn_rest_reply_parse(JsonParser *parser, const char *body, size_t length)
{
	GError *error = NULL;
	if (!body || !tqc_common_json_load(parser, body, (long)length, &error)) {
		/* The parser's message may quote the reply. */
		TNS_LOGE("json load failed [%d]", error ? error->code : -1);
		g_clear_error(&error);
		return NULL;
	}
	JsonNode *root = json_parser_get_root(parser);
	if (!root || !JSON_NODE_HOLDS_OBJECT(root)) {
		TNS_LOGE("json load failed [not an object]");
		return NULL;
	}
	return json_node_get_object(root);
}

// The text belongs to the object and must not be freed. A missing member, a JSON null or a number
// gives NULL; nothing is converted.
const char *tn_rest_reply_string(JsonObject *object, const char *member)
{
	JsonNode *node = object ? json_object_get_member(object, member) : NULL;
	if (!node || !JSON_NODE_HOLDS_VALUE(node) || json_node_get_value_type(node) != G_TYPE_STRING)
		return NULL;
	return json_node_get_string(node);
}

int tn_rest_reply_int(JsonObject *object, const char *member)
{
	JsonNode *node = object ? json_object_get_member(object, member) : NULL;
	if (!node || !JSON_NODE_HOLDS_VALUE(node))
		return 0;
	GType type = json_node_get_value_type(node);
	// Clamped before the cast so that large values cannot wrap: -5 gives 0, 3000000000 gives
	// 2147483647. A numeric text such as "3600" gives 0, so 0 can also mean missing or of another
	// type.
	if (type == G_TYPE_INT64)
		return (int)CLAMP(json_node_get_int(node), 0, INT32_MAX);
	if (type == G_TYPE_DOUBLE)
		return (int)CLAMP(json_node_get_double(node), 0, (double)INT32_MAX);
	return 0;
}

int tn_pin_rest_request_token(tn_rest_result_cb callback, unsigned int request_id, void *user_data)
{
	char *secret = tn_key_mgr_get_client_secret();
	const char *auth_code = tns_pin_get_auth_code();
	const char *pairs[] = {"code", auth_code ? auth_code : "", "client_id", tn_key_mgr_get_client_id(),
			       "client_secret", secret ? secret : "", "grant_type", "authorization_code"};
	// Here the secret travels in the form instead of a Basic header. The form holds its own copy,
	// so the secret is released before the request starts.
	char *form = _tn_rest_form(pairs, 4);
	tn_key_mgr_free_secret(secret);
	return _tn_rest_request(callback, TN_REST_PATH_TOKEN, form, NULL, request_id, user_data);
}
