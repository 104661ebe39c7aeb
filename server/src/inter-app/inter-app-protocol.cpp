/*
 * Runs the WAMP session that rides on the phone's RFCOMM link. When the socket comes up it sends
 * HELLO, answers CHALLENGE with a signature made from the client secret, and counts the session as
 * usable at WELCOME; other messages go to the registered data callback. Outgoing JSON is packed to
 * hex and written through the framing layer, and incoming hex is unpacked and checked before it is
 * acted on. Connected, welcomed and hello-sent are the shared state that decides whether a connect
 * request opens the socket, greets, waits or just notifies.
 */
#include "inter-app-protocol.h"

#include "iap-log.h"
#include "iap-msg-pack.h"
#include "iap-msg-unpack.h"
#include "iap-smf-protocol-io.h"
#include "iap-spp-rfcomm.h"

#include "../service/tncs-util.h"
#include "../service/tn-aes-utils.h"
#include "../tn-provision.h"
#include "../tn-request-mgr-playback.h"

#include <tqc-common-utils.h>

#include <dlog.h>
#include <glib.h>
#include <json-glib/json-glib.h>

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>

#define IAP_MSG_LOG_TAG "TUNELOX_IAP"
#define IAP_MSG_LOG_PIECE 300
#define IAP_REALM "tunelox"
#define IAP_DEFAULT_DEVICE_NAME "Vrel Pace 2"
#define IAP_DEFAULT_MODEL_NAME "TW-K507"
#define IAP_IMAGE_SIZE 216

/* Main loop only; connected and welcomed are also read by the request
 * manager's worker (iap_is_welcomed). */
static iap_spp_h iap_spp;
static std::atomic<bool> iap_connected;
static std::atomic<bool> iap_welcomed;
// Set after a HELLO, cleared at WELCOME and when a lost link is notified, so one handshake is not
// greeted twice.
static bool iap_hello_sent;
static iap_connection_changed_cb iap_conn_cb;
static iap_error_cb iap_err_cb;
static iap_data_received_cb iap_data_cb;
static void *iap_user_data;

/* ---- logging --------------------------------------------------------------- */

static void _iap_log_piece(const char *func, int line, const std::string &piece)
{
	// Without enciphered text the piece is left out of the log rather than written plain.
	char *enc = tn_aes_encrypt_message(piece.c_str());
	if (!enc)
		return;
	dlog_print(DLOG_INFO, IAP_MSG_LOG_TAG, "%s: %s(%d) > TUNELOX MSG : %s", _IAP_FILE, func, line, enc);
	free(enc);
}

/* Payloads reach the log only enciphered, in pieces cut before each "{". */
static void _iap_log_message(const char *func, int line, const char *json)
{
	if (!json)
		return;
	if (strlen(json) <= IAP_MSG_LOG_PIECE) {
		_iap_log_piece(func, line, std::string("{") + json);
		return;
	}
	// Splitting drops the braces, so each piece gets one back; the first gets one it never had. A
	// text such as [1,"r",{"a":{}}] would give {[1,"r", then {"a": and then {}}].
	gchar **pieces = g_strsplit(json, "{", -1);
	for (gchar **p = pieces; *p; p++)
		if (**p)
			_iap_log_piece(func, line, std::string("{") + *p);
	g_strfreev(pieces);
}

/* ---- sending --------------------------------------------------------------- */

int iap_send_json_data(const char *json)
{
	if (!json || !*json)
		return 0;
	_iap_log_message(__func__, __LINE__, json);
	char *hex = NULL;
	int count = 0;
	if (!iap_msg_json_to_hex(json, &hex, &count)) {
		IAP_LOGE("invalid message");
		return 2;
	}
	// 0 means the message was accepted for packing, not that the phone received it; without hex
	// nothing is written.
	if (hex)
		iap_smf_protocol_write_bytes(count, hex);
	free(hex);
	return 0;
}

static char *_iap_generate(JsonBuilder *builder)
{
	// The generator keeps its own copy of the tree, so both it and the root are released here. The
	// text belongs to the caller, for g_free.
	JsonNode *root = json_builder_get_root(builder);
	if (!root) {
		IAP_LOGE("Fail json_node_new");
		return NULL;
	}
	JsonGenerator *gen = json_generator_new();
	if (!gen) {
		IAP_LOGE("Fail json_generator_new");
		json_node_unref(root);
		return NULL;
	}
	json_generator_set_root(gen, root);
	char *text = json_generator_to_data(gen, NULL);
	g_object_unref(gen);
	json_node_unref(root);
	return text;
}

static void _iap_add_text_or_null(JsonBuilder *b, const char *text)
{
	// An explicit null keeps the array position or member in place; dropping the value would shift
	// what follows.
	if (text)
		json_builder_add_string_value(b, text);
	else
		json_builder_add_null_value(b);
}

static void _iap_send_hellow(void)
{
	char *client_id = tn_provision_get_client_id();
	if (!client_id)
		IAP_LOGE("client id is not provisioned");
	char *name = NULL, *model = NULL;
	if (tqc_common_get_device_name(&name) != 0 || !name || !*name) {
		free(name);
		name = strdup(IAP_DEFAULT_DEVICE_NAME);
	}
	if (tqc_common_get_model_name(&model) != 0 || !model || !*model) {
		free(model);
		model = strdup(IAP_DEFAULT_MODEL_NAME);
	}

	// Builds [HELLO, realm, details], where details holds roles, info, authmethods and authid. The
	// empty role objects announce the role without optional features, and wampcra offers the
	// challenge-response login that _iap_send_authentication completes.
	JsonBuilder *b = json_builder_new();
	json_builder_begin_array(b);
	json_builder_add_int_value(b, IAP_MSG_HELLO);
	json_builder_add_string_value(b, IAP_REALM);
	json_builder_begin_object(b);
	json_builder_set_member_name(b, "roles");
	json_builder_begin_object(b);
	json_builder_set_member_name(b, "subscriber");
	json_builder_begin_object(b);
	json_builder_end_object(b);
	json_builder_set_member_name(b, "caller");
	json_builder_begin_object(b);
	json_builder_end_object(b);
	json_builder_end_object(b);
	json_builder_set_member_name(b, "info");
	json_builder_begin_object(b);
	json_builder_set_member_name(b, "protocol_version");
	json_builder_add_int_value(b, 1);
	json_builder_set_member_name(b, "id");
	_iap_add_text_or_null(b, client_id);
	json_builder_set_member_name(b, "name");
	json_builder_add_string_value(b, name);
	json_builder_set_member_name(b, "model");
	json_builder_add_string_value(b, model);
	json_builder_set_member_name(b, "category");
	json_builder_add_string_value(b, "wearable");
	json_builder_set_member_name(b, "image_type");
	json_builder_add_string_value(b, "jpeg");
	static const char *sizes[] = {"default_image_height", "default_image_width", "default_thumbnail_image_height",
				      "default_thumbnail_image_width"};
	for (const char *s : sizes) {
		json_builder_set_member_name(b, s);
		json_builder_add_int_value(b, IAP_IMAGE_SIZE);
	}
	json_builder_end_object(b);
	json_builder_set_member_name(b, "authmethods");
	json_builder_begin_array(b);
	json_builder_add_string_value(b, "wampcra");
	json_builder_end_array(b);
	json_builder_set_member_name(b, "authid");
	_iap_add_text_or_null(b, client_id);
	json_builder_end_object(b);
	json_builder_end_array(b);

	char *text = _iap_generate(b);
	g_object_unref(b);
	free(client_id);
	free(name);
	free(model);
	// Returns before the flag is set, so a later connect request can try the HELLO again.
	if (!text)
		return;
	iap_send_json_data(text);
	g_free(text);
	iap_hello_sent = true;
}

static void _iap_send_authentication(const char *json)
{
	char *challenge = iap_msg_unpack_get_challenge_nonce(json);
	if (!challenge) {
		/* Nothing to sign: the phone gets no answer and the session
		 * stays unwelcomed. */
		IAP_LOGE("CHALLENGE without a challenge text: not answered");
		return;
	}
	char *secret = tn_provision_get_client_secret();
	gchar *signature = NULL;
	// HMAC-SHA256 keyed with the secret over the challenge text, given by GLib as 64 hex
	// characters. Without a secret the answer still goes out, with null as the signature.
	if (secret)
		signature = g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar *>(secret),
						    strlen(secret), reinterpret_cast<const guchar *>(challenge),
						    strlen(challenge));
	else
		IAP_LOGE("client secret is not set");
	tn_provision_free_secret(secret);

	JsonBuilder *b = json_builder_new();
	json_builder_begin_array(b);
	json_builder_add_int_value(b, IAP_MSG_AUTHENTICATE);
	_iap_add_text_or_null(b, signature);
	json_builder_begin_object(b);
	json_builder_end_object(b);
	json_builder_end_array(b);
	char *text = _iap_generate(b);
	g_object_unref(b);
	if (text)
		iap_send_json_data(text);
	g_free(text);
	g_free(signature);
	free(challenge);
}

/* ---- state ----------------------------------------------------------------- */

static void __iap_notify_connection_state(int reason)
{
	if (!iap_conn_cb)
		return;
	int status;
	// While the socket is up the reason is ignored and only the welcome counts. Once down, the
	// flag is cleared so the next socket starts with a HELLO; reasons 2, 3 and 4 become
	// BT_DISCONNECTED and 5 becomes NO_RESPONSE.
	if (iap_connected) {
		status = iap_welcomed ? IAP_STATUS_OK : IAP_STATUS_WAIT_WELCOME;
	} else {
		iap_hello_sent = false;
		switch (reason) {
		case IAP_SPP_REASON_BT_OFF:
		case IAP_SPP_REASON_BT_NOT_CONNECTED:
		case IAP_SPP_REASON_NOT_BONDED:
			status = IAP_STATUS_BT_DISCONNECTED;
			break;
		case IAP_SPP_REASON_NO_SOCKET:
			status = IAP_STATUS_NO_RESPONSE;
			break;
		default:
			status = IAP_STATUS_OK;
			break;
		}
	}
	iap_conn_cb(iap_user_data, (bool)iap_welcomed, status);
}

static void _iap_notify_posted(void *data)
{
	__iap_notify_connection_state((int)(intptr_t)data);
}

static void __iap_connection_changed_cb(void *, bool connected, int reason)
{
	iap_connected = connected;
	// A welcome belongs to one socket session, so it lapses on a new connection as well as on a
	// loss. A new connection is not announced yet: listeners hear of it at WELCOME.
	iap_welcomed = false;
	IAP_LOGI("connected[%d], welcome[%d]", (int)iap_connected, (int)iap_welcomed);
	if (connected) {
		if (!iap_hello_sent)
			_iap_send_hellow();
		return;
	}
	IAP_LOGI("disconnect reason [%d]", reason);
	__iap_notify_connection_state(reason);
}

/* ---- receiving ------------------------------------------------------------- */

/* How far json reads as a WAMP message of that code: its code is read when
 * the message is an array whose first element is that integer; a WELCOME
 * or CHALLENGE is whole only with its details object at index 2. */
static void _iap_read_wamp_message(const char *json, int code, bool *code_read, bool *whole)
{
	*code_read = *whole = false;
	if (!json)
		return;
	JsonParser *parser = json_parser_new();
	if (json_parser_load_from_data(parser, json, -1, NULL)) {
		JsonNode *root = json_parser_get_root(parser);
		if (root && JSON_NODE_HOLDS_ARRAY(root)) {
			JsonArray *arr = json_node_get_array(root);
			guint n = json_array_get_length(arr);
			JsonNode *first = n > 0 ? json_array_get_element(arr, 0) : NULL;
			*code_read = first && JSON_NODE_HOLDS_VALUE(first) &&
				     json_node_get_value_type(first) == G_TYPE_INT64 && json_node_get_int(first) == code;
			*whole = *code_read;
			// [WELCOME, 9, {}] is whole; [WELCOME, 9] has a readable code but is not. For other
			// codes a matching first element is enough.
			if (*whole && (code == IAP_MSG_WELCOME || code == IAP_MSG_CHALLENGE))
				*whole = n > 2 && JSON_NODE_HOLDS_OBJECT(json_array_get_element(arr, 2));
		}
	}
	g_object_unref(parser);
}

static void __iap_notify_data_received_cb(int, const char *hex, int len)
{
	if (!hex) {
		IAP_LOGE("INVALID PARAM RETURN");
		return;
	}
	int code = iap_msg_get_type_by_hex(hex);
	iap_msg_unpacker *unpacker = NULL;
	const char *json = NULL;
	int json_len = 0;
	// The buffer is asked for only after unpacking succeeded. On failure json is NULL, the code
	// cannot be confirmed and the data callback gets NULL with length 0.
	if (iap_unpack_data(hex, len, &unpacker) != 0 || iap_msg_unpack_get_buffer(unpacker, &json, &json_len) != 0) {
		json = NULL;
		json_len = 0;
	}
	_iap_log_message(__func__, __LINE__, json);

	bool code_read, whole;
	_iap_read_wamp_message(json, code, &code_read, &whole);
	if (!code_read) {
		/* Never taken for a handshake step: like any ERROR it goes to
		 * the request manager. */
		IAP_LOGE("message code [%d] cannot be read: handled as ERROR", code);
		code = IAP_MSG_ERROR;
	}

	if (code_read && !whole) {
		IAP_LOGE("not a WAMP message of type %d: dropped", code);
	} else if (code == IAP_MSG_WELCOME) {
		// Cleared so that, after a GOODBYE on the same socket, iap_connect_service can greet
		// again.
		iap_hello_sent = false;
		iap_welcomed = true;
		// Passed on before the notification, so the playback side has the welcome data when
		// listeners react.
		tn_req_mgr_playback_get_welcome_info(json, IAP_MSG_WELCOME);
		IAP_LOGI("welcome done");
		__iap_notify_connection_state(0);
	} else if (code == IAP_MSG_CHALLENGE) {
		/* HELLO sent stays until WELCOME: a connect between the
		 * AUTHENTICATE and the WELCOME would greet the phone a second
		 * time in the same session. */
		_iap_send_authentication(json);
	} else if (code == IAP_MSG_GOODBYE) {
		IAP_LOGI("GOODBYE");
		// Only the session ends; the socket stays up, so listeners get WAIT_WELCOME.
		iap_welcomed = false;
		__iap_notify_connection_state(0);
	} else if (iap_data_cb) {
		iap_data_cb(iap_user_data, json, json_len);
	}
	// Destroyed last because json was obtained from it and the handlers above read it.
	iap_msg_unpack_destroy(unpacker);
}

/* ---- public ---------------------------------------------------------------- */

int iap_register_notifications(iap_connection_changed_cb connection_changed, iap_error_cb error,
			       iap_data_received_cb data_received, void *user_data)
{
	iap_conn_cb = connection_changed;
	iap_err_cb = error;
	iap_data_cb = data_received;
	iap_user_data = user_data;
	return 0;
}

int iap_init_service(void)
{
	if (!iap_spp) {
		iap_spp = iap_spp_create();
		// Set before initialisation, so that no early Bluetooth event goes unreported.
		iap_spp_set_connect_changed_cb(iap_spp, __iap_connection_changed_cb, NULL);
		iap_spp_init(iap_spp);
	}
	iap_smf_protocol_set_data_cb(__iap_notify_data_received_cb);
	iap_smf_protocol_init();
	return 0;
}

int iap_deinit_service(void)
{
	if (iap_spp) {
		// Removed first, so closing the socket during teardown does not call back into this
		// session.
		iap_spp_set_connect_changed_cb(iap_spp, NULL, NULL);
		iap_spp_deinit(iap_spp);
		iap_spp = NULL;
	}
	iap_smf_protocol_deinit();
	iap_connected = false;
	iap_welcomed = false;
	iap_hello_sent = false;
	iap_conn_cb = NULL;
	iap_err_cb = NULL;
	iap_data_cb = NULL;
	iap_user_data = NULL;
	return 0;
}

int iap_connect_service(void)
{
	// Not connected: open the socket. Welcomed: notify again through the main loop. Connected
	// without a HELLO: send one. With a HELLO outstanding nothing is done, as the phone's answer
	// will drive the next step.
	IAP_LOGI("connected [%d], welcomed[%d]", (int)iap_connected, (int)iap_welcomed);
	if (!iap_connected) {
		if (iap_spp_connect(iap_spp) != 0)
			tncs_util_run_on_main_loop(_iap_notify_posted, (void *)(intptr_t)0);
	} else if (iap_welcomed) {
		tncs_util_run_on_main_loop(_iap_notify_posted, (void *)(intptr_t)0);
	} else if (!iap_hello_sent) {
		_iap_send_hellow();
	}
	return 0;
}

int iap_disconnect_service(void)
{
	IAP_LOGI("connected [%d], welcomed[%d]", (int)iap_connected, (int)iap_welcomed);
	iap_spp_disconnect(iap_spp);
	// Cleared at once rather than at the close callback, so iap_is_welcomed turns false right
	// away; the callback still notifies the listener when the socket closes.
	iap_connected = false;
	iap_welcomed = false;
	iap_smf_protocol_clear();
	return 0;
}

bool iap_is_welcomed(void)
{
	return iap_connected && iap_welcomed;
}
