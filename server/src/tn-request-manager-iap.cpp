/* The request manager in companion mode: requests become WAMP messages to
 * the phone, the phone's messages finish them, and the phone's topics are
 * kept subscribed as the clients need them. */
#include "inter-app/inter-app-protocol.h"
#include "service/tncs-manager-network.h"
#include "service/tncs-manager.h"
#include "service/tncs-message-manager.h"
#include "service/tncs-published.h"
#include "tn-json.h"
#include "tn-request-manager-internal.h"
#include "tn-request-manager.h"
#include "tn-request-mgr-playback.h"
#include "tn-server-log.h"
#include "tn-media-key.h"
#include "tn-subscribe-manager.h"
#include "tns-state-manager.h"

#include <app_manager.h>
#include <app_preference.h>
#include <tn-library-path-helper.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tunelox-feature.h>

#include <glib.h>
#include <json-glib/json-glib.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define TN_IAP_BROWSE_ROOT "content://com.tunelox.mobile.android.media/browse/browse"
#define TN_IAP_GENRES_AND_MOODS "browse/genres_and_mooods"
#define TN_IAP_ROOT_RETRIES 3
#define TN_IAP_SILENCE_SEC 600
#define TN_IAP_SIMPLE 1
#define TN_IAP_FULL 0
#define TN_IAP_WIDGET_APP_ID "com.tunelox.w-tunelox.widget"

/* Main loop only. */
static bool g_need_all_subscribe;
// -1 until a subscription mode has been chosen, and again after deinit.
static int g_last_subscription_mode = -1;
// Empty root replies already answered with a new request; back to 0 once a root reply is accepted.
static int iap_root_retry;
// Time of the last text from the phone, whatever its kind; tn_request_mgr_check_connection
// measures the silence from it.
static time_t iap_last_message;

/* ---- requests out ------------------------------------------------------- */

static const char *_tn_request_mgr_iap_str(bundle *b, const char *key)
{
	char *value = NULL;
	if (!b || bundle_get_str(b, key, &value) != BUNDLE_ERROR_NONE)
		return NULL;
	// The text belongs to the bundle: don't free it, and don't use it after its key is deleted or
	// the bundle is freed.
	return value;
}

/* The parent id of a list without `uri`; a new text or NULL. */
static char *_tn_request_mgr_iap_parent_id(int type, bundle *b)
{
	switch (type) {
	case TQC_LIST_TYPE_MY_PLAYLISTS:
		return g_strdup("content://com.tunelox.mobile.android.media/browse/collection/playlists");
	case TQC_LIST_TYPE_MY_SONGS:
		return g_strdup("tunelox:songs");
	case TQC_LIST_TYPE_MY_ALBUMS:
		return g_strdup("content://com.tunelox.mobile.android.media/browse/collection/albums");
	case TQC_LIST_TYPE_MY_ARTISTS:
		return g_strdup("content://com.tunelox.mobile.android.media/browse/collection/artists");
	case TQC_LIST_TYPE_MY_STATIONS:
		return g_strdup("content://com.tunelox.mobile.android.media/browse/radio/your_stations");
	case TQC_LIST_TYPE_WORKOUTS:
		return g_strdup("content://com.tunelox.mobile.android.media/browse/browse/genre/workout");
	case TQC_LIST_TYPE_USER_PLAYLISTS: {
		const char *user = _tn_request_mgr_iap_str(b, TQC_KEY_USER);
		const char *id = _tn_request_mgr_iap_str(b, TQC_KEY_ID);
		// Both parts are needed: user "ann" and id "7" give "tunelox:user:ann:playlists:7", and a
		// missing one gives NULL.
		return user && id ? g_strdup_printf("tunelox:user:%s:playlists:%s", user, id) : NULL;
	}
	case TQC_LIST_TYPE_RECENTLY_PLAYED:
		return g_strdup("com.tunelox.recently-played");
	case TQC_LIST_TYPE_YOUR_MUSIC:
		return g_strdup("com.tunelox.your-music");
	case TQC_LIST_TYPE_BROWSE_ROOT:
		return g_strdup(TN_IAP_BROWSE_ROOT);
	default:
		return NULL;
	}
}

static bool _tn_request_mgr_iap_list_record(bundle *b, tqc_list_request_s *out)
{
	// The raw bytes stay the bundle's; the decoder fills the caller's struct. False for a missing
	// bundle, a missing record or bytes that don't decode, and then out must not be used.
	void *raw = NULL;
	size_t size = 0;
	return b && bundle_get_byte(b, TQC_KEY_LIST_RECORD, &raw, &size) == BUNDLE_ERROR_NONE &&
	       tqc_list_request_decode(raw, size, out) == 0;
}

static void _tn_request_mgr_iap_list_req(tn_request_s *record)
{
	// Sends the list request as a WAMP CALL: [48, id, {}, procedure, [], kwargs]. The id comes
	// back in the reply and leads tn_request_mgr_process_response to this record, whose bundle
	// still holds the list type, range and uri needed to handle the result.
	tqc_list_request_s list;
	if (!_tn_request_mgr_iap_list_record(record->data, &list)) {
		TNU_LOGE("no condition");
		_tn_request_mgr_handle_free(record);
		return;
	}
	JsonArray *call = json_array_new();
	json_array_add_int_element(call, 48);
	json_array_add_int_element(call, record->id);
	json_array_add_object_element(call, json_object_new());
	JsonObject *kwargs = json_object_new();
	if (list.type == TQC_LIST_TYPE_ROOT) {
		json_array_add_string_element(call, "com.tunelox.get_recommended_root_items");
		json_object_set_string_member(kwargs, "type", tn_feature_is_fitness_band() ? "fitness" : "wearables");
	} else {
		const char *uri = _tn_request_mgr_iap_str(record->data, TQC_KEY_URI);
		char *parent = NULL;
		if (uri && strcmp(uri, TN_IAP_GENRES_AND_MOODS) == 0) {
			/* The browse root without its first two entries; the reply
			 * echoes the raised start. */
			parent = g_strdup(TN_IAP_BROWSE_ROOT);
			// A request for start 0 and count 10 goes out as offset 2 and limit 10. The changed
			// record is written back because the reply handler builds the page path from the
			// bundle, not from this local struct.
			list.start += 2;
			unsigned char raw[TQC_LIST_REQUEST_SIZE];
			tqc_list_request_encode(&list, raw);
			// bundle_add_byte does not replace an existing key, so the old record has to go first.
			bundle_del(record->data, TQC_KEY_LIST_RECORD);
			bundle_add_byte(record->data, TQC_KEY_LIST_RECORD, raw, sizeof(raw));
		} else {
			// A given uri wins over the type's fixed parent. With neither, the call goes out
			// without parent_id.
			parent = uri ? g_strdup(uri) : _tn_request_mgr_iap_parent_id(list.type, record->data);
		}
		json_array_add_string_element(call, "com.tunelox.get_children_of_item");
		if (parent)
			json_object_set_string_member(kwargs, "parent_id", parent);
		// Offset and limit are sent only when above 0, so start 0 or count 0 leaves the choice to
		// the phone.
		if (list.start > 0)
			json_object_set_int_member(kwargs, "offset", list.start);
		if (list.count > 0)
			json_object_set_int_member(kwargs, "limit", list.count);
		g_free(parent);
	}
	json_array_add_array_element(call, json_array_new());
	json_array_add_object_element(call, kwargs);
	char *text = tn_json_array_to_text(call);
	// On -2 the record is still this function's to free; after other results it must not be
	// touched here.
	if (send_json_data(text, record) == -2)
		_tn_request_mgr_handle_free(record);
	g_free(text);
}

void _tn_request_mgr_process_companion_req(tn_request_s *record)
{
	// Each case settles who owns the record: it is passed on to the list or playback code, or
	// freed here when dropped or of an unknown kind. Nothing may use it after the switch.
	switch (record->kind) {
	case TN_REQ_LIST:
		_tn_request_mgr_iap_list_req(record);
		break;
	case TN_REQ_PLAYBACK:
		// When the gate refuses, return at once and leave the record alone: no send time is set
		// and nothing is freed here.
		if (!_tn_request_mgr_image_gate(record))
			return;
		// Stamped before the hand-over, since the record may no longer be ours afterwards.
		record->sent = time(NULL);
		if (!tn_req_mgr_playback(record))
			TNU_LOGE("playback requst failed");
		break;
	case TN_REQ_SUBSCRIPTION:
		/* The main loop checks for a topic while this thread holds its
		 * record between the two lists, so a second record of the topic
		 * can be queued then: the topic is asked for once. */
		if (tn_req_mgr_playback_is_subscribed(record->event)) {
			TNU_LOGI("already subscribed [%d]: dropped", record->event);
			_tn_request_mgr_handle_free(record);
			break;
		}
		if (!tn_req_mgr_playback_init_subcribe(record))
			TNU_LOGE("playback requst failed");
		break;
	case TN_REQ_UNSUBSCRIBE:
		if (!tn_req_mgr_playback_deinit_subcribe(record))
			TNU_LOGE("deinit subscribe failed");
		break;
	default:
		TNU_LOGE("process_companion_req : Not defined");
		_tn_request_mgr_handle_free(record);
		break;
	}
}

int tn_request_mgr_get_capabilites(void)
{
	if (!iap_is_welcomed()) {
		TNU_LOGW("refused: tn_request_mgr_get_capabilites: link not welcomed");
		return -1;
	}
	// Zero-filled, so the record has no bundle: code handling its reply must not expect data.
	tn_request_s *record = g_new0(tn_request_s, 1);
	record->kind = TN_REQ_CAPABILITIES;
	record->id = _tn_request_mgr_new_id(TN_REQ_ID_CAPABILITIES);
	JsonArray *call = json_array_new();
	json_array_add_int_element(call, 48);
	json_array_add_int_element(call, record->id);
	json_array_add_object_element(call, json_object_new());
	json_array_add_string_element(call, "com.tunelox.get_capabilities");
	json_array_add_array_element(call, json_array_new());
	json_array_add_string_element(call, "");
	char *text = tn_json_array_to_text(call);
	int ret = send_json_data(text, record);
	if (ret == -2)
		_tn_request_mgr_handle_free(record);
	g_free(text);
	// Callers see only 0 or -1; the -2 that decides the record's ownership stays inside.
	return ret == 0 ? 0 : -1;
}

/* ---- replies in -------------------------------------------------------- */

/* Element `index` of the message array as JSON text (a negative index: the
 * whole text). 0, or -1 when the text is no array or has no such element. */
static int _write_array_member_to_buffer(const char *json, int index, char **out, int *length)
{
	*out = NULL;
	// Both outputs are reset before parsing, so a caller may ignore the result and just test or
	// g_free the text, as the list reply does.
	if (length)
		*length = 0;
	JsonParser *parser = json_parser_new();
	GError *error = NULL;
	int ret = -1;
	if (!json_parser_load_from_data(parser, json, -1, &error)) {
		TNU_LOGE("data loading error.. [%s][%s][%d]", "parse", error ? error->message : "", index);
		g_clear_error(&error);
	} else if (!JSON_NODE_HOLDS_ARRAY(json_parser_get_root(parser))) {
		TNU_LOGE("node type is not array!!");
	} else {
		JsonArray *a = json_node_get_array(json_parser_get_root(parser));
		// In an array of 4 elements, index 3 gives the last one, 4 gives NULL and so -1, and -1
		// gives the whole array.
		JsonNode *node = index < 0 ? json_parser_get_root(parser)
			       : (guint)index < json_array_get_length(a) ? json_array_get_element(a, index) : NULL;
		if (node) {
			JsonGenerator *gen = json_generator_new();
			json_generator_set_root(gen, node);
			gsize len = 0;
			*out = json_generator_to_data(gen, &len);
			if (length)
				*length = (int)len;
			// The generated text is a copy of its own, so the generator and the parser can both go
			// while the caller keeps it and later calls g_free.
			g_object_unref(gen);
			ret = 0;
		}
	}
	g_object_unref(parser);
	return ret;
}

/* The integer element `index` of a parsed message, or 0. */
static int64_t _tn_request_mgr_iap_int_at(JsonArray *a, guint index)
{
	// 0 stands for a missing array, an index past the end or an element that is no integer. That
	// lets tn_request_mgr_process_response pass in a NULL message and get code 0, which no request
	// record is looked up for.
	if (!a || index >= json_array_get_length(a))
		return 0;
	JsonNode *n = json_array_get_element(a, index);
	if (!JSON_NODE_HOLDS_VALUE(n) || json_node_get_value_type(n) != G_TYPE_INT64)
		return 0;
	return json_node_get_int(n);
}

static const char *_tn_request_mgr_iap_str_at(JsonArray *a, guint index)
{
	// The returned text belongs to the parsed message and is gone once its parser is released.
	if (!a || index >= json_array_get_length(a))
		return NULL;
	JsonNode *n = json_array_get_element(a, index);
	if (!JSON_NODE_HOLDS_VALUE(n) || json_node_get_value_type(n) != G_TYPE_STRING)
		return NULL;
	return json_node_get_string(n);
}

/* The page file of a companion list reply; NULL for types without one. */
static char *_tn_request_mgr_iap_page_path(const tqc_list_request_s *list, const char *uri)
{
	// The path is made from the range in the request, so the start raised for genres and moods
	// names its own page file. The two types that cover many lists also need the uri to tell their
	// files apart. The caller releases the path with free().
	switch (list->type) {
	case TQC_LIST_TYPE_MY_PLAYLISTS: return tn_lib_path_get_my_playlists(list->start, list->count);
	case TQC_LIST_TYPE_MY_ALBUMS: return tn_lib_path_get_my_albums(list->start, list->count);
	case TQC_LIST_TYPE_MY_ARTISTS: return tn_lib_path_get_my_artists(list->start, list->count);
	case TQC_LIST_TYPE_MY_STATIONS: return tn_lib_path_get_my_station(list->start, list->count);
	case TQC_LIST_TYPE_WORKOUTS: return tn_lib_path_get_workouts(list->start, list->count);
	case TQC_LIST_TYPE_RECENTLY_PLAYED: return tn_lib_path_get_recently_played(list->start, list->count);
	case TQC_LIST_TYPE_ROOT: return tn_lib_path_get_root_list(list->start, list->count);
	case TQC_LIST_TYPE_YOUR_MUSIC: return tn_lib_path_get_your_music_list(list->start, list->count);
	case TQC_LIST_TYPE_BROWSE_ROOT: return uri ? tn_lib_path_get_browser_list(uri, list->start, list->count) : NULL;
	case TQC_LIST_TYPE_URI: return uri ? tn_lib_path_get_normal_list(uri, list->start, list->count) : NULL;
	default: return NULL;
	}
}

/* The list RESULT: the page file and the list reply to every client; an
 * empty root list is asked for again instead (at most three times in a
 * row). */
static void _tn_request_mgr_iap_list_result(tn_request_s *record, const char *text)
{
	tqc_list_request_s list;
	if (!_tn_request_mgr_iap_list_record(record->data, &list)) {
		TNU_LOGE("no condition");
		return;
	}
	const char *uri = _tn_request_mgr_iap_str(record->data, TQC_KEY_URI);
	char *result = NULL;
	// Element 3 is the payload that follows code, request id and details. When it is missing,
	// result stays NULL and the parsing below is skipped.
	_write_array_member_to_buffer(text, 3, &result, NULL);
	char *page = _tn_request_mgr_iap_page_path(&list, uri);
	tn_json_h *doc = NULL;
	// Needs the payload, a page path and a document; failing one of them, no file is written, but
	// the reply is still broadcast below.
	if (result && page && tn_json_new(TN_JSON_PROTOCOL_IAP, result, -1, &doc) == 0) {
		tn_json_list_set_type(doc, list.type, uri);
		if (tn_json_list_parse(doc) == 0) {
			bool save = true;
			if (list.type == TQC_LIST_TYPE_ROOT) {
				int total = -1;
				tn_json_list_get_page_info(doc, NULL, NULL, &total);
				// With the limit at 3, empty replies seen at counts 0, 1 and 2 each send a new
				// request; the fourth in a row falls through and resets the count.
				if (total == 0 && iap_root_retry < TN_IAP_ROOT_RETRIES) {
					TNU_LOGI("root total is 0 : %d", iap_root_retry);
					iap_root_retry++;
					bundle_del(record->data, TQC_KEY_DATA_FILE_PATH);
					bundle_add_str(record->data, TQC_KEY_DATA_FILE_PATH, page);
					// Nothing is broadcast on this path; clients get their answer from the reply
					// to the new request. The record itself is still freed by the caller.
					tn_request_mgr_list_req(record->data);
					tn_json_destroy(doc);
					g_free(result);
					free(page);
					return;
				}
				iap_root_retry = 0;
				// After the last retry an empty root list does not overwrite a page already on
				// disk, so clients go on showing the older menu. Without such a file the empty
				// page is saved.
				if (total == 0 && access(page, F_OK) == 0) {
					TNU_LOGI("total is 0 for 3 times. but, root menu is in cache");
					save = false;
				}
			}
			if (save)
				tn_json_save_to_file(doc, page);
		}
		tn_json_destroy(doc);
	}
	g_free(result);
	// Deleted even when there is no new path, so that a path left by an earlier retry is not sent
	// out as this reply's file. bundle_add_str would not replace it either.
	bundle_del(record->data, TQC_KEY_DATA_FILE_PATH);
	if (page)
		bundle_add_str(record->data, TQC_KEY_DATA_FILE_PATH, page);
	free(page);
	TNU_LOGI("Broadcast TN_REQ_ID_LIST response");
	tncs_msg_mgr_broadcast_message(record->data);
}

static void _tn_request_mgr_iap_capabilities_result(const char *text)
{
	JsonParser *parser = json_parser_new();
	// Becomes 1 when the payload is absent or when can_play_on_demand is not a true boolean. It
	// stays 0 for text that is no JSON array and for a payload that is no object.
	int free_user = 0;
	if (json_parser_load_from_data(parser, text, -1, NULL) && JSON_NODE_HOLDS_ARRAY(json_parser_get_root(parser))) {
		JsonArray *a = json_node_get_array(json_parser_get_root(parser));
		if (json_array_get_length(a) <= 3) {
			free_user = 1;
		} else {
			JsonNode *n = json_array_get_element(a, 3);
			if (JSON_NODE_HOLDS_OBJECT(n)) {
				JsonObject *o = json_node_get_object(n);
				JsonNode *m = json_object_get_member(o, "can_play_on_demand");
				bool on_demand = m && JSON_NODE_HOLDS_VALUE(m) &&
						 json_node_get_value_type(m) == G_TYPE_BOOLEAN && json_node_get_boolean(m);
				free_user = on_demand ? 0 : 1;
			}
		}
	}
	g_object_unref(parser);
	TNU_LOGI("premium user? = %d", !free_user);
	tncs_published_set_int(TQC_PREF_IS_FREE_USER, free_user, 0, 0);
}

void tn_request_mgr_process_response(const char *json)
{
	if (!json) {
		TNU_LOGE("INVALID PARAM RETURN");
		return;
	}
	JsonParser *parser = json_parser_new();
	// Points into the parser's tree, as do the texts taken from it, so the parser is released only
	// at the very end.
	JsonArray *message = NULL;
	if (json_parser_load_from_data(parser, json, -1, NULL) && JSON_NODE_HOLDS_ARRAY(json_parser_get_root(parser)))
		message = json_node_get_array(json_parser_get_root(parser));
	int code = (int)_tn_request_mgr_iap_int_at(message, 0);
	// An ERROR repeats the type of the failed request before its id, as in [8, 48, id, details,
	// uri], so the id sits at index 2 instead of 1.
	uint32_t id = (uint32_t)_tn_request_mgr_iap_int_at(message, code == IAP_MSG_ERROR ? 2 : 1);
	if (code == IAP_MSG_EVENT)
		TNU_LOGI("EVENT(code:%d), subscription_id : %u", code, id);
	else
		TNU_LOGI("code : %d, request_id : %u", code, id);
	// Updated before the message is judged, so even an unknown or unparsable text ends the
	// silence.
	iap_last_message = time(NULL);

	/* An EVENT carries a subscription id, never a request's. */
	tn_request_s *record = code == IAP_MSG_EVENT || code == 0 ? NULL : _tn_request_mgr_take_waiting(id);

	// A record found above has left the waiting list and is owned here; the cases only borrow it,
	// and it is freed once after the switch. They must break, not return, or the record and the
	// parser leak.
	switch (code) {
	case IAP_MSG_RESULT:
		if (!record) {
			TNU_LOGE("INVALID PARAM RETURN");
			break;
		}
		// The id carries the kind of request as a bit, so the reply is routed without consulting
		// record->kind.
		if (record->id & TN_REQ_ID_LIST) {
			_tn_request_mgr_iap_list_result(record, json);
		} else if (record->id & TN_REQ_ID_PLAYBACK) {
			tn_req_mgr_playback_on_result(IAP_MSG_RESULT, record, json);
			// The playback record is decoded again to spot an image request: its result wakes the
			// queue, where further requests may be pending. Other playback results don't.
			void *raw = NULL;
			size_t size = 0;
			tqc_request_playback_s pb;
			if (record->data && bundle_get_byte(record->data, TQC_KEY_PLAYBACK_RECORD, &raw, &size) == 0 &&
			    tqc_request_playback_decode(raw, size, &pb) == 0 && pb.kind == TQC_REQUEST_PLAYBACK_REQUEST_IMAGE)
				_tn_request_mgr_wake_if_pending();
		} else if (record->id & TN_REQ_ID_CAPABILITIES) {
			_tn_request_mgr_iap_capabilities_result(json);
		} else {
			TNU_LOGE("unknown message received %d", code);
		}
		break;
	case IAP_MSG_SUBSCRIBED:
		if (record) {
			tn_req_mgr_playback_regester_subscribe(IAP_MSG_SUBSCRIBED, record, json);
			TNU_LOGI("subcribe event[%d] register", record->event);
		}
		break;
	case IAP_MSG_UNSUBSCRIBED:
		if (!record) {
			TNU_LOGE("INVALID PARAM RETURN");
			break;
		}
		if (tn_req_mgr_playback_unregester_subscribe(IAP_MSG_UNSUBSCRIBED, record))
			TNU_LOGI("subcribe event[%d] unregestered", record->event);
		// An unsubscription already sent can be answered after the full set became wanted again.
		// The topic is then gone at the phone, so it is asked for anew here.
		if (g_need_all_subscribe && !_tn_request_mgr_check_subscription(record->event)) {
			TNU_LOGI("need register again for [%d]", record->event);
			tn_request_mgr_event_subscription_req(record->event);
		}
		break;
	case IAP_MSG_EVENT:
		TNU_LOGI("subcribe event recieved");
		tn_req_mgr_playback_on_event(IAP_MSG_EVENT, NULL, json);
		break;
	case IAP_MSG_ERROR: {
		int request_code = (int)_tn_request_mgr_iap_int_at(message, 1);
		const char *error_uri = _tn_request_mgr_iap_str_at(message, 4);
		TNU_LOGE("ERROR: request_type:%d, request_id:%d, (%s)", request_code, (int)id, error_uri ? error_uri : "");
		if (!record)
			break;
		// A refused subscription goes through the same clean-up as a finished unsubscription, so
		// the topic does not stay registered.
		if (request_code == IAP_MSG_SUBSCRIBE) {
			TNU_LOGE("fail to subscribe [%d]", record->event);
			tn_req_mgr_playback_unregester_subscribe(IAP_MSG_UNSUBSCRIBED, record);
		} else if (request_code == IAP_MSG_UNSUBSCRIBE && error_uri &&
			   strcmp(error_uri, "wamp.error.no_such_subscription") == 0) {
			// The phone no longer knows the subscription, which is what was asked for, so this
			// counts as success. Other unsubscribe errors leave the registration as it is.
			tn_req_mgr_playback_unregester_subscribe(IAP_MSG_UNSUBSCRIBED, record);
		} else if (request_code == IAP_MSG_CALL && (record->id & TN_REQ_ID_PLAYBACK)) {
			tn_req_mgr_playback_on_result(IAP_MSG_ERROR, record, json);
		}
		break;
	}
	default:
		TNU_LOGE("received message type is not surport %d", code);
		break;
	}
	_tn_request_mgr_handle_free(record);
	g_object_unref(parser);
}

/* ---- subscription policy ------------------------------------------------ */

static void _tn_request_mgr_iap_subscribe(int topic)
{
	// Skips a topic that is already covered, so calling this repeatedly does not pile up requests.
	if (!_tn_request_mgr_check_subscription(topic))
		tn_request_mgr_event_subscription_req(topic);
}

/* Watch applications following the phone's track through the media
 * controller keep player_state in the simple set. */
static bool _tn_request_mgr_iap_has_media_subscribers(void)
{
	return tn_subscribe_mgr_get_count() > 0;
}

int tn_request_mgr_init_subscribe(int mode)
{
	TNU_LOGI("sub_mode = %d", mode);
	// Set for the simple mode too; tn_request_mgr_connection_state_changed clears it again after
	// such a call. The mode is stored before the early return below, so it is remembered even when
	// nothing is subscribed yet.
	g_need_all_subscribe = true;
	g_last_subscription_mode = mode;
	// Unsubscriptions still queued would undo the topics wanted now, so they are dropped before
	// new requests are made.
	_tn_request_mgr_remove_requests(TN_REQ_UNSUBSCRIBE);
	int app_mode = 0;
	preference_get_int(TQC_PREF_MODE, &app_mode);
	bool standalone = (app_mode & TN_CLIENT_MODE_STANDALONE) != 0;
	if (standalone && tncs_mgr_is_logged_in() != 1) {
		/* Nothing to follow yet: the engine comes first; its login
		 * result takes the media keys while the full set is wanted. */
		if (tncs_mgr_is_running() != 1)
			tncs_mgr_start();
		// 0 tells the caller that no topic was requested; 1 means the set was gone through.
		return 0;
	}
	if (mode == TN_IAP_SIMPLE) {
		_tn_request_mgr_iap_subscribe(TN_SUBSCRIBE_EVENT_PLAYBACK_SPEED);
		_tn_request_mgr_iap_subscribe(TN_SUBSCRIBE_EVENT_STATUS);
		if (_tn_request_mgr_iap_has_media_subscribers())
			_tn_request_mgr_iap_subscribe(TN_SUBSCRIBE_EVENT_PLAYER_STATE);
	} else {
		for (int topic = 0; topic < TN_SUBSCRIBE_EVENT_MAX; topic++) {
			if (topic == TN_SUBSCRIBE_EVENT_VOLUME_STATE && !tqc_client_is_remote_volume_available())
				continue;
			// A topic already subscribed brings no new confirmation. For the playback speed,
			// clients are sent the status event instead, so that they still refresh.
			if (!_tn_request_mgr_check_subscription(topic))
				tn_request_mgr_event_subscription_req(topic);
			else if (topic == TN_SUBSCRIBE_EVENT_PLAYBACK_SPEED)
				tncs_msg_mgr_broadcast_event(TQC_EVENT_PLAYING_STATUS_CHANGED, 0);
		}
	}
	if (standalone) {
		tncs_mgr_update_wifi_activation(1);
		_tn_request_mgr_check_current_track_saved_status_by_web();
	}
	return 1;
}

int tn_request_mgr_change_to_simple_subscription(void)
{
	TNU_LOGI("tn_request_mgr_change_to_simple_subscription");
	// Cleared first, so that the UNSUBSCRIBED replies to the requests below don't subscribe the
	// topics again.
	g_need_all_subscribe = false;
	g_last_subscription_mode = TN_IAP_SIMPLE;
	// The reverse of tn_request_mgr_init_subscribe: subscriptions still queued are dropped, or
	// they would go out after the set was reduced.
	_tn_request_mgr_remove_requests(TN_REQ_SUBSCRIPTION);
	// Starts at the saved topic, so topics numbered below it keep their subscription, as does the
	// status topic. The player state stays only while media subscribers exist.
	for (int topic = TN_SUBSCRIBE_EVENT_SAVED; topic < TN_SUBSCRIBE_EVENT_MAX; topic++) {
		if (topic == TN_SUBSCRIBE_EVENT_STATUS)
			continue;
		if (topic == TN_SUBSCRIBE_EVENT_PLAYER_STATE && _tn_request_mgr_iap_has_media_subscribers())
			continue;
		tn_request_mgr_event_unsubscription_req(topic);
	}
	return 1;
}

int tn_request_mgr_get_last_subscription_mode(void)
{
	return g_last_subscription_mode;
}

bool _tn_request_mgr_need_all_subscribe(void)
{
	return g_need_all_subscribe;
}

static bool _tn_request_mgr_iap_is_running(const char *app_id)
{
	bool running = false;
	// A failed query counts as not running.
	if (app_manager_is_running(app_id, &running) != APP_MANAGER_ERROR_NONE)
		return false;
	return running;
}

void tn_request_mgr_connection_state_changed(bool connected)
{
	TNU_LOGI("tn_request_mgr_connection_state_changed connected[%d]", connected);
	int mode = 0;
	if (connected) {
		tn_request_mgr_get_capabilites();
		// A pending mode of 0 is a switch waiting for this link: it is completed now by setting
		// companion mode, clearing the mark to -1, stopping the engine and giving back the media
		// keys.
		if (_tn_request_mgr_get_pending_mode() == 0) {
			_tn_request_set_mode(TN_CLIENT_MODE_COMPANION);
			_tn_request_mgr_set_pending_mode(-1);
			tncs_mgr_stop();
			tn_media_key_ungrab();
		}
		_tn_request_mgr_wake_if_pending();
		// Read after the switch above, so that a mode changed there is the one that counts. In
		// standalone mode the link alone starts no subscriptions.
		preference_get_int(TQC_PREF_MODE, &mode);
		if (mode & TN_CLIENT_MODE_STANDALONE)
			return;
		TNU_LOGI("g_need_all_subscribe = %d", g_need_all_subscribe);
		bool ui = _tn_request_mgr_iap_is_running(TQC_MAIN_APP_ID);
		bool widget = _tn_request_mgr_iap_is_running(TN_IAP_WIDGET_APP_ID);
		TNU_LOGI("ui_running %d widget_running %d", ui, widget);
		int clients = tncs_msg_mgr_get_client_count();
		TNU_LOGI("check_ui_app : %d, active_client : %d", ui || widget, clients);
		// The full set needs both the wish for it and at least one connected client; the running
		// state of the apps is only logged. With the wish but 0 clients, the simple set is taken
		// and the wish dropped.
		if (g_need_all_subscribe && clients > 0) {
			tn_request_mgr_init_subscribe(TN_IAP_FULL);
		} else {
			g_need_all_subscribe = false;
			tn_request_mgr_init_subscribe(TN_IAP_SIMPLE);
			/* init_subscribe sets it again; with nobody subscribed the
			 * full set is not wanted. */
			g_need_all_subscribe = false;
		}
		return;
	}
	TNU_LOGI("service disconnected. clear all request");
	// Subscriptions end with the link, so they are forgotten in every mode; otherwise the next
	// connection would take the topics as subscribed and not ask.
	tn_req_mgr_playback_clear_subsription();
	// The link dropped while a switch to companion mode was waiting for it. The switch is given
	// up, and clients hear of it only for the two states named below. Requests are kept on this
	// path.
	if (_tn_request_mgr_get_pending_mode() == 0) {
		tn_svc_state_e iap = tns_state_mgr_get_iap_svc_state();
		if (iap == TN_SVC_STATE_BT_DISCONNECTED || iap == TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE)
			tncs_msg_mgr_broadcast_event(TQC_EVENT_CONNECTION_LOST, iap);
		_tn_request_mgr_set_pending_mode(-1);
		return;
	}
	preference_get_int(TQC_PREF_MODE, &mode);
	// In companion mode nobody is left to answer the requests, so they are freed and the track is
	// reported as gone. Standalone mode leaves both alone.
	if (!(mode & TN_CLIENT_MODE_STANDALONE)) {
		_tn_request_mgr_free_requests(true);
		tn_req_mgr_playback_on_no_track();
	}
}

void tn_request_mgr_check_connection(void)
{
	int mode = 0;
	preference_get_int(TQC_PREF_MODE, &mode);
	if ((mode & TN_CLIENT_MODE_STANDALONE) || tns_state_mgr_get_iap_svc_state() != TN_SVC_STATE_AVAILABLE)
		return;
	time_t now = time(NULL);
	// With the last message at 1000, a check at 1600 does nothing and one at 1601 asks for the
	// play speed. A reply of whatever kind moves the time forward. A time of 0, before the first
	// message, counts as a long silence.
	if (now - iap_last_message > TN_IAP_SILENCE_SEC) {
		TNU_LOGI("tn_request_mgr_check_connection: curr [%d] prev [%d] diff [%d] ", (int)now, (int)iap_last_message,
			 (int)(now - iap_last_message));
		tn_req_mgr_playback_request_play_speed();
	}
}

void _tn_request_mgr_iap_deinit(void)
{
	// Puts the statics back to their starting values, so that a later start in the same process
	// does not inherit a wish, a mode or a retry count.
	g_need_all_subscribe = false;
	g_last_subscription_mode = -1;
	iap_root_retry = 0;
	iap_last_message = 0;
}
