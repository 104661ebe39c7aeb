/*
 * Carries playback requests to whichever side plays, and turns the phone's answers back into
 * published state. In companion mode a queued record is decoded and leaves as a WAMP CALL; its
 * RESULT, paired with the record, or an EVENT, paired through the subscription list, is split,
 * parsed and passed to the playback info and the message manager. In standalone mode the same kind
 * of record drives the local engine, an image download or a Web API request. Once a record was
 * given to the link it must not be touched, as it may be waiting or freed. The subscription list
 * is shared between threads under its lock; timers and hooks belong to the main loop.
 */
#include "tn-request-mgr-playback.h"
#include "tn-json.h"

#include "service/tncs-albumart-manager.h"
#include "service/tncs-manager-playback.h"
#include "service/tncs-message-manager.h"
#include "service/tncs-published.h"
#include "service/tncs-util.h"
#include "tn-request-manager.h"
#include "tn-provision.h"
#include "tn-server-log.h"
#include "tn-web-request.h"
#include "tns-playback-info.h"
#include "tn-subscribe-manager.h"
#include "tns-state-manager.h"
#include "tqc-json-parser-control.h"
#include "voxla/tns-voxla-parameter.h"
#include "voxla/tns-voxla-result.h"

#include <app_common.h>
#include <app_preference.h>
#include <tn-library-path-helper.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>

#include <Ecore.h>
#include <glib.h>
#include <json-glib/json-glib.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Put in front of the pb_topics entries when subscribing. The procedure names in the dispatch are
// written out in full, so a change here does not reach them.
#define TN_PB_TOPIC_PREFIX "com.tunelox."
// Shared by three delays: the hold after an empty player state, the wait for a first
// playback_speed EVENT, and the recheck when speed and published playing state disagree. Changing
// it moves all three.
#define TN_PB_TIMER_SEC 1.0
#define TN_PB_DEFAULT_MOBILE_VERSION "1.1.11.1111"
// WAMP message types, as found in the first element of an incoming message. The type also decides
// how many commas come before the payload, so a further type with a payload needs a piece count in
// the splitter.
#define TN_PB_MSG_SUBSCRIBED 33
#define TN_PB_MSG_UNSUBSCRIBED 35
#define TN_PB_MSG_EVENT 36
#define TN_PB_MSG_RESULT 50
#define TN_PB_MSG_WELCOME 2
#define TN_PB_MSG_ERROR 8

// One topic asked for. Its three fields serve three lookups: request_id pairs it with the
// SUBSCRIBED answer, subscription_id with the later EVENTs, and event with an unsubscribe request,
// which knows the topic but not the ids.
typedef struct {
	uint32_t request_id;
	uint32_t subscription_id; /* 0 until SUBSCRIBED */
	// Index into pb_topics.
	int event;
} tn_subscription_s;

/* The subscription list is changed by the worker (subscribe) and the main
 * loop (SUBSCRIBED, EVENT), so it has a lock of its own. */
static GMutex pb_sub_lock;
// Owns its entries: they come from g_new0 and are freed with g_free, after an UNSUBSCRIBED or when
// the whole list is cleared.
static GList *pb_subscriptions;
/* Main loop only. */
static GList *pb_track_cbs;
// Both hook lists hold the callers' own records, not copies, so a record has to live until it is
// unset.
static GList *pb_context_cbs;
// Set while an empty player state is held back. The raw message and its type are kept beside it,
// so the same text can be parsed again when the delay is over.
static Ecore_Timer *pb_no_track_timer;
static char *pb_no_track_message;
static int pb_no_track_type;
// Runs from the playback_speed SUBSCRIBED until an EVENT for that topic. If it fires, the phone
// reported nothing by itself and is asked.
static Ecore_Timer *pb_playspeed_event_timer;
static Ecore_Timer *pb_playspeed_update_timer;
// Stays true after the timer fired, until a player state agrees with the published state. This
// limits a lasting disagreement to one recheck.
static bool pb_playspeed_waiting;
// Highest publication id accepted so far; 0 lets the next volume report through whatever its id.
static uint32_t pb_last_volume_publish_id;

// Indexed by the subscription event number, so the order must match the TN_SUBSCRIBE_EVENT_
// values: the same number picks the topic text here and the handler in
// tn_req_mgr_playback_on_event.
static const char *const pb_topics[TN_SUBSCRIBE_EVENT_MAX] = {
	"playback_speed", "saved", "rating", "shuffle", "repeat", "current_context",
	"player_state", "track_elapsed", "alert", "status", "volume.volume_state",
};

/* ---- WAMP messages out ------------------------------------------------ */

/* Sends the message with the record; the record is then the waiting
 * list's, or freed when the link refuses it. true when it left. */
static bool _tn_req_mgr_playback_send(JsonArray *array, tn_request_s *request)
{
	char *text = tn_json_array_to_text(array);
	int ret = send_json_data(text, request);
	// Only -2 leaves the record to be freed here. After any other result it is left alone, since
	// it may already be in the waiting list.
	if (ret == -2)
		_tn_request_mgr_handle_free(request);
	g_free(text);
	return ret == 0;
}

/* [48, id, {}, procedure] or [48, id, {}, procedure, [], kwargs]; takes
 * kwargs. true when the CALL left. */
static bool _tn_req_mgr_playback_send_call(tn_request_s *request, const char *procedure, JsonObject *kwargs)
{
	TNU_LOGI("method %s", procedure);
	JsonArray *a = json_array_new();
	// 48 is the WAMP CALL type. The phone repeats the id in its RESULT or ERROR, which is how the
	// answer finds this record again.
	json_array_add_int_element(a, 48);
	json_array_add_int_element(a, request->id);
	json_array_add_object_element(a, json_object_new());
	json_array_add_string_element(a, procedure);
	// Keyword arguments are the sixth element, so an empty positional list has to fill the fifth.
	// A pause with id 7 reads [48,7,{},"com.tunelox.set_playback_speed",[],{"playback_speed":0}];
	// without kwargs both are left out.
	if (kwargs) {
		json_array_add_array_element(a, json_array_new());
		json_array_add_object_element(a, kwargs);
	}
	return _tn_req_mgr_playback_send(a, request);
}

static JsonObject *_tn_req_mgr_playback_int_arg(const char *name, int value)
{
	JsonObject *o = json_object_new();
	json_object_set_int_member(o, name, value);
	return o;
}

static JsonObject *_tn_req_mgr_playback_str_arg(const char *name, const char *value)
{
	JsonObject *o = json_object_new();
	json_object_set_string_member(o, name, value);
	return o;
}

/* ---- companion dispatch ---------------------------------------------- */

static bool _tn_req_mgr_playback_read(tn_request_s *request, tqc_request_playback_s *out)
{
	void *raw = NULL;
	size_t size = 0;
	int ret;
	if (!request || !request->data) {
		TNU_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	// The record is decoded into out, so a caller can go on reading out after the request itself
	// was sent or freed. out is meaningful only when true is returned.
	ret = bundle_get_byte(request->data, TQC_KEY_PLAYBACK_RECORD, &raw, &size);
	if (ret != BUNDLE_ERROR_NONE || tqc_request_playback_decode(raw, size, out) != 0) {
		TNU_LOGE("* Critical * bundle_get_byte() .. [0x%x]", (unsigned)ret);
		return false;
	}
	return true;
}

// The text returned belongs to the bundle: the caller does not free it, and it ends with the
// record. NULL stands for a missing bundle, a missing key or another read error alike.
static const char *_tn_req_mgr_playback_bundle_str(tn_request_s *request, const char *key)
{
	char *value = NULL;
	if (!request->data || bundle_get_str(request->data, key, &value) != BUNDLE_ERROR_NONE)
		return NULL;
	return value;
}

/* The phone's repeat values are 0 off, 1 one track, 2 the context. */
static int _tn_req_mgr_playback_repeat_to_phone(int value)
{
	// Swaps 1 and 2, because here 1 is the context and 2 is one track: a request to repeat one
	// track arrives as 2 and leaves as 1. The repeat EVENT handler maps the other way, so both
	// must change together. An unknown value becomes the context.
	switch (value) {
	case 0: return 0;
	case 1: return 2;
	case 2: return 1;
	default: return 2;
	}
}

/* A voice Play sent to the phone: a second later the phone's player state
 * is asked for, which completes the request (main loop). */
#define TN_PB_VOXLA_META_SEC 1.0
static Ecore_Timer *pb_voxla_meta_timer;

static Eina_Bool __tn_req_mgr_playback_voxla_meta_cb(void *)
{
	// Returning CANCEL makes Ecore delete the timer, so the pointer is dropped first; otherwise a
	// later stop would delete it a second time. The other timer callbacks here follow the same
	// rule.
	pb_voxla_meta_timer = NULL;
	// The voice request may have ended or been replaced during the delay; then there is nothing
	// left to complete.
	if (tns_voxla_get_play_status() != TNS_VOXLA_PLAY_REQUEST_PLAY)
		return ECORE_CALLBACK_CANCEL;
	TNU_LOGI("__tn_req_mgr_playback_voxla_meta_cb");
	// Set before the question is queued, because the player-state handler sends the voice result
	// only while this status holds.
	tns_voxla_set_play_status(TNS_VOXLA_PLAY_REQUEST_META);
	int r = tn_req_mgr_playback_request_player_state();
	// With the question not queued no player state will come back for it, so the voice request is
	// answered here instead of staying open.
	if (r != 0) {
		TNU_LOGE("__tn_req_mgr_playback_voxla_meta_cb err : %d", r);
		tns_voxla_send_result_json(tns_voxla_get_play_param_handler(), 1, NULL, 0, tns_voxla_clear_play_param);
	}
	return ECORE_CALLBACK_CANCEL;
}

static void _tn_req_mgr_playback_voxla_meta_stop(void *)
{
	if (pb_voxla_meta_timer) {
		ecore_timer_del(pb_voxla_meta_timer);
		pb_voxla_meta_timer = NULL;
	}
}

// Has a void pointer argument because it is posted through tncs_util_run_on_main_loop, where Ecore
// timers have to be created. Stopping first makes a second voice Play restart the delay rather
// than leave two timers running.
static void _tn_req_mgr_playback_voxla_meta_start(void *)
{
	_tn_req_mgr_playback_voxla_meta_stop(NULL);
	pb_voxla_meta_timer = ecore_timer_add(TN_PB_VOXLA_META_SEC, __tn_req_mgr_playback_voxla_meta_cb, NULL);
}

// Without a uri this is a resume, sent as playback speed 1; with one, the item or its radio is
// started. uri points into the record, so it is used only to build the arguments, before the send.
static void _tn_req_mgr_playback_play(tn_request_s *request, bool radio)
{
	const char *uri = _tn_req_mgr_playback_bundle_str(request, TQC_KEY_PLAY_URI);
	bool sent;
	if (!uri)
		sent = _tn_req_mgr_playback_send_call(request, "com.tunelox.set_playback_speed",
						      _tn_req_mgr_playback_int_arg("playback_speed", 1));
	else
		sent = _tn_req_mgr_playback_send_call(request, radio ? "com.tunelox.start_radio" : "com.tunelox.play_item",
						      _tn_req_mgr_playback_str_arg("id", uri));
	/* A media-controller command and a voice Play waiting for this play
	 * hear how it went. */
	tns_playback_action_cmd_reply(sent ? TNS_MC_REPLY_DONE : TNS_MC_REPLY_FAILED);
	// Read once, so that the success and the failure branch judge the same status.
	bool voice = tns_voxla_get_play_status() == TNS_VOXLA_PLAY_REQUEST_START;
	if (sent && voice) {
		// The timer callback gives up unless it finds this status, so it is set before the timer
		// is posted.
		tns_voxla_set_play_status(TNS_VOXLA_PLAY_REQUEST_PLAY);
		tncs_util_run_on_main_loop(_tn_req_mgr_playback_voxla_meta_start, NULL);
	} else if (!sent) {
		TNU_LOGE("%s", radio ? "TQC_REQUEST_PLAYBACK_PLAY_RADIO fail" : "TQC_REQUEST_PLAYBACK_PLAY fail");
		if (voice)
			tns_voxla_send_result_json(tns_voxla_get_play_param_handler(), 1, NULL, 0,
						   tns_voxla_clear_play_param);
	}
}

// The caller releases the returned string with free; NULL means the setting could not be read.
static char *_tn_req_mgr_playback_pref_str(const char *key)
{
	char *value = NULL;
	if (preference_get_string(key, &value) != PREFERENCE_ERROR_NONE)
		return NULL;
	return value;
}

/* A thumbnail's save path must stay inside the package's folders. */
static bool _tn_req_mgr_playback_save_path_ok(const char *path)
{
	bool ok = tncs_util_path_in_package(path);
	if (!ok)
		TNU_LOGE("refused save path [%s]", path ? path : "(null)");
	return ok;
}

/* get_image for the bundle's image id, or the current track's album art.
 * The id asked for stays in the bundle, so the RESULT knows where the
 * image goes. */
static void __tn_req_mgr_playback_request_image(tn_request_s *request)
{
	const char *id = _tn_req_mgr_playback_bundle_str(request, TQC_KEY_PLAY_URI);
	char *current = NULL;
	if (!id) {
		current = _tn_req_mgr_playback_pref_str(TQC_PREF_META_ALBUMART_UID);
		if (current && *current)
			bundle_add_str(request->data, TQC_KEY_PLAY_URI, current);
		id = current;
	}
	// Neither the bundle nor the setting names an image. No message goes out, so the record has to
	// be released here.
	if (!id || !*id) {
		TNU_LOGI("no image id");
		_tn_request_mgr_handle_free(request);
	} else {
		_tn_req_mgr_playback_send_call(request, "com.tunelox.get_image", _tn_req_mgr_playback_str_arg("id", id));
	}
	// Freed only now because id may point to it. The JSON argument holds its own copy of the text.
	free(current);
}

/* get_thumbnail_image: the id must be in the bundle, and the save path
 * where the RESULT is written must be one of ours. */
static int __tn_req_mgr_playback_request_thumbnail(tn_request_s *request)
{
	const char *id = _tn_req_mgr_playback_bundle_str(request, TQC_KEY_PLAY_URI);
	// A request without an id counts as malformed and gives 0, while an empty id or a refused path
	// below gives 1. The record is freed in both cases.
	if (!id) {
		TNU_LOGE("INVALID PARM RETURN FALSE");
		_tn_request_mgr_handle_free(request);
		return 0;
	}
	if (!*id || !_tn_req_mgr_playback_save_path_ok(_tn_req_mgr_playback_bundle_str(request, TQC_KEY_PLAY_SAVE_PATH))) {
		_tn_request_mgr_handle_free(request);
		return 1;
	}
	_tn_req_mgr_playback_send_call(request, "com.tunelox.get_thumbnail_image", _tn_req_mgr_playback_str_arg("id", id));
	return 1;
}

// Takes the record over: each case passes it to the send or frees it, and the caller must not use
// it afterwards. Returns 0 only for an unreadable record or a thumbnail request without an id; a
// failed send still returns 1.
int tn_req_mgr_playback(tn_request_s *request)
{
	tqc_request_playback_s pb;
	if (!_tn_req_mgr_playback_read(request, &pb)) {
		_tn_request_mgr_handle_free(request);
		return 0;
	}
	TNU_LOGI("%s", tqc_request_playback_kind_name(pb.kind));
	switch (pb.kind) {
	case TQC_REQUEST_PLAYBACK_PLAY:
		_tn_req_mgr_playback_play(request, false);
		break;
	case TQC_REQUEST_PLAYBACK_PLAY_RADIO:
		_tn_req_mgr_playback_play(request, true);
		break;
	case TQC_REQUEST_PLAYBACK_PAUSE:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.set_playback_speed",
					       _tn_req_mgr_playback_int_arg("playback_speed", 0));
		break;
	case TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.skip_next", NULL);
		break;
	case TQC_REQUEST_PLAYBACK_SKIP_TO_PREV:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.skip_previous", NULL);
		break;
	case TQC_REQUEST_PLAYBACK_SEEK:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.set_playback_speed", NULL);
		break;
	case TQC_REQUEST_PLAYBACK_SHUFFLE: {
		JsonObject *o = json_object_new();
		json_object_set_boolean_member(o, "shuffle", pb.value != 0);
		_tn_req_mgr_playback_send_call(request, "com.tunelox.set_shuffle", o);
		break;
	}
	case TQC_REQUEST_PLAYBACK_REPEAT:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.set_repeat",
					       _tn_req_mgr_playback_int_arg("repeat", _tn_req_mgr_playback_repeat_to_phone(pb.value)));
		break;
	case TQC_REQUEST_PLAYBACK_GET_SHUFFLE:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.get_shuffle", NULL);
		break;
	case TQC_REQUEST_PLAYBACK_GET_REPEAT:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.get_repeat", NULL);
		break;
	case TQC_REQUEST_PLAYBACK_UPDATE_INFO:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.get_player_state", NULL);
		break;
	case TQC_REQUEST_PLAYBACK_UPDATE_CONTEXT_INFO:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.get_current_context", NULL);
		break;
	case TQC_REQUEST_PLAYBACK_GET_PLAY_SPEED:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.get_playback_speed", NULL);
		break;
	case TQC_REQUEST_PLAYBACK_SET_SAVED: {
		const char *uri = _tn_req_mgr_playback_bundle_str(request, TQC_KEY_PLAY_URI);
		// With no uri in the bundle the current track is meant. The same text is sent as id and as
		// uri, and it is empty when neither source has one.
		char *current = uri ? NULL : _tn_req_mgr_playback_pref_str(TQC_PREF_META_TRACK_URI);
		JsonObject *o = json_object_new();
		json_object_set_string_member(o, "id", uri ? uri : current ? current : "");
		json_object_set_string_member(o, "uri", uri ? uri : current ? current : "");
		json_object_set_boolean_member(o, "saved", pb.value != 0);
		free(current);
		_tn_req_mgr_playback_send_call(request, "com.tunelox.set_saved", o);
		break;
	}
	case TQC_REQUEST_PLAYBACK_SEEK_TO_RELATIVE:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.seek_to_relative_position",
					       _tn_req_mgr_playback_int_arg("position_ms", pb.position));
		break;
	case TQC_REQUEST_PLAYBACK_SET_VOLUME: {
		JsonObject *o = json_object_new();
		// The request counts in percent and the phone in fractions: 35 is sent as 0.35. The double
		// divisor keeps the division from being an integer one.
		json_object_set_double_member(o, "volume", pb.value / 100.0);
		_tn_req_mgr_playback_send_call(request, "com.tunelox.volume.set_volume", o);
		break;
	}
	case TQC_REQUEST_PLAYBACK_INCREASE_VOLUME:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.volume.increase_volume", NULL);
		break;
	case TQC_REQUEST_PLAYBACK_DECREASE_VOLUME:
		_tn_req_mgr_playback_send_call(request, "com.tunelox.volume.decrease_volume", NULL);
		break;
	case TQC_REQUEST_PLAYBACK_REQUEST_IMAGE:
		__tn_req_mgr_playback_request_image(request);
		break;
	case TQC_REQUEST_PLAYBACK_REQUEST_THUMBNAIL:
		// Returns directly, since its result may be 0 and a thumbnail never takes focus.
		return __tn_req_mgr_playback_request_thumbnail(request);
	default:
		TNU_LOGW("Not defined yet [%d]", pb.kind);
		_tn_request_mgr_handle_free(request);
		break;
	}
	/* The record may be gone already: the kind read above decides. */
	switch (pb.kind) {
	// Only these four kinds set the focus, and they do so even when the send failed.
	case TQC_REQUEST_PLAYBACK_PLAY:
	case TQC_REQUEST_PLAYBACK_PAUSE:
	case TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT:
	case TQC_REQUEST_PLAYBACK_SKIP_TO_PREV:
		tns_playback_info_set_focus();
		break;
	default:
		break;
	}
	return 1;
}

/* ---- standalone dispatch ----------------------------------------------- */

/* Thumbnails are fetched only over https from the provisioned image
 * places: [images] base_urls, prefixes separated by ";", each read up to
 * and including the "/" that ends its host part, so a look-alike host
 * never matches. */
static bool _tn_req_mgr_playback_image_url_ok(const char *url)
{
	// The scheme is compared without regard to case, but the places below with strncmp. An address
	// with its scheme in capitals therefore passes here and still matches no place written in
	// lower case.
	if (g_ascii_strncasecmp(url, "https://", 8) != 0) {
		TNU_LOGE("refused image url: not https");
		return false;
	}
	char *places = tn_provision_get("images", "base_urls");
	bool ok = false;
	if (places) {
		gchar **list = g_strsplit(places, ";", -1);
		// Stops at the first match. An empty piece, as left by two semicolons in a row, fails the
		// https test and is skipped, as is an entry without a "/" after its host.
		for (int i = 0; !ok && list[i]; i++) {
			gchar *base = g_strstrip(list[i]);
			if (g_ascii_strncasecmp(base, "https://", 8) != 0 || !strchr(base + 8, '/'))
				continue;
			// The whole entry has to match, including any path after the host, so an entry can
			// limit the images to one folder.
			ok = strncmp(url, base, strlen(base)) == 0;
		}
		g_strfreev(list);
		free(places);
	}
	// Missing configuration ends here too: without places, no address is accepted.
	if (!ok)
		TNU_LOGE("refused image url: not from a configured place");
	return ok;
}

static void __tn_req_mgr_playback_image_downloaded_cb(void *, const char *image_id, const char *path)
{
	// Only a file that exists is announced. The event's argument is the pointer to the image id
	// text.
	if (path && access(path, F_OK) == 0)
		tncs_msg_mgr_broadcast_event(TQC_EVENT_IMAGE_RECEIVED, (intptr_t)image_id);
	else
		TNU_LOGE("file does not exist");
}

// Carries an image request from the worker to the main loop. Both strings are copies owned by the
// job, because the record's bundle may be gone by the time the loop reaches it.
typedef struct {
	char *image_id;
	char *save_path; /* NULL: album art of the current track */
} tn_req_mgr_playback_image_job_s;

/* The album-art manager lives on the main loop: the worker posts here. */
static void _tn_req_mgr_playback_image_job_cb(void *data)
{
	tn_req_mgr_playback_image_job_s *job = (tn_req_mgr_playback_image_job_s *)data;
	// Without a path the id goes to the album-art route. With one, image_id is the address to
	// fetch, and the callback above announces the file.
	if (!job->save_path)
		tncs_mgr_download_image(job->image_id);
	else if (tncs_albumart_mgr_download_url(job->image_id, job->save_path, __tn_req_mgr_playback_image_downloaded_cb,
						NULL) != 0)
		TNU_LOGE("thumbnail download not started");
	g_free(job->image_id);
	g_free(job->save_path);
	g_free(job);
}

static void _tn_req_mgr_playback_post_image(const char *image_id, const char *save_path)
{
	tn_req_mgr_playback_image_job_s *job = g_new0(tn_req_mgr_playback_image_job_s, 1);
	job->image_id = g_strdup(image_id);
	// g_strdup gives NULL for NULL, so the mark for album art survives the copy.
	job->save_path = g_strdup(save_path);
	tncs_util_run_on_main_loop(_tn_req_mgr_playback_image_job_cb, job);
}

// Returns 0 for a kind that has no engine command here; the standalone dispatch then tries it as
// an image or save request. It works on the decoded request alone and touches no record.
int tn_req_mgr_playback_to_engine(const tqc_request_playback_s *pb)
{
	switch (pb->kind) {
	case TQC_REQUEST_PLAYBACK_PLAY:
		/* Resumes: playing an item goes through the local-play request,
		 * whatever uri the request carries. */
		tncs_mgr_play();
		break;
	case TQC_REQUEST_PLAYBACK_PAUSE:
		tncs_mgr_pause();
		break;
	case TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT:
		tncs_mgr_skip_to_next();
		break;
	case TQC_REQUEST_PLAYBACK_SKIP_TO_PREV:
		tncs_mgr_skip_to_prev();
		break;
	case TQC_REQUEST_PLAYBACK_SEEK:
		// The same field serves both seeks: the target position here, the distance to move for
		// SEEK_TO_RELATIVE.
		tncs_mgr_seek(pb->position);
		break;
	case TQC_REQUEST_PLAYBACK_SHUFFLE:
		tncs_mgr_set_shuffle(pb->value != 0);
		break;
	case TQC_REQUEST_PLAYBACK_REPEAT:
		/* The mode travels whole: 2 (one track) must not become 1. */
		tncs_mgr_set_repeat(pb->value);
		break;
	case TQC_REQUEST_PLAYBACK_SEEK_TO_RELATIVE:
		tncs_mgr_seek_relative(pb->position);
		break;
	default:
		return 0;
	}
	return 1;
}

// Unlike the companion dispatch this does not free the record on any path. web tells the caller
// whether a Web API request left whose answer needs the record. Returns 0 when the request was
// refused or could not be carried out.
int tn_req_mgr_playback_standalone(tn_request_s *request, int *web)
{
	tqc_request_playback_s pb;
	if (web)
		*web = 0;
	if (!_tn_req_mgr_playback_read(request, &pb))
		return 0;
	TNU_LOGI("standalone %s", tqc_request_playback_kind_name(pb.kind));
	// Starting or changing a track depends on the network, and the argument 1 has a refusal
	// announced. Other kinds skip the check, so a pause still works without a network.
	switch (pb.kind) {
	case TQC_REQUEST_PLAYBACK_PLAY:
	case TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT:
	case TQC_REQUEST_PLAYBACK_SKIP_TO_PREV:
		if (!tn_request_mgr_check_playable_by_mode(1))
			return 0;
		break;
	default:
		break;
	}
	int handled = 1;
	if (!tn_req_mgr_playback_to_engine(&pb)) {
		switch (pb.kind) {
		case TQC_REQUEST_PLAYBACK_REQUEST_IMAGE: {
			// The id must come with the request; unlike in companion mode, the current track's art
			// is not used in its place.
			const char *id = _tn_req_mgr_playback_bundle_str(request, TQC_KEY_PLAY_URI);
			if (id && *id)
				_tn_req_mgr_playback_post_image(id, NULL);
			else
				handled = 0;
			break;
		}
		case TQC_REQUEST_PLAYBACK_REQUEST_THUMBNAIL: {
			/* The image id is the image's address here. */
			const char *id = _tn_req_mgr_playback_bundle_str(request, TQC_KEY_PLAY_URI);
			const char *path = _tn_req_mgr_playback_bundle_str(request, TQC_KEY_PLAY_SAVE_PATH);
			if (!id || !*id) {
				handled = 0;
				break;
			}
			// Both tests are made before the job is posted, because the job callback does not
			// repeat them.
			if (!_tn_req_mgr_playback_image_url_ok(id) || !_tn_req_mgr_playback_save_path_ok(path))
				return 0;
			_tn_req_mgr_playback_post_image(id, path);
			break;
		}
		case TQC_REQUEST_PLAYBACK_SET_SAVED: {
			char *track = _tn_req_mgr_playback_pref_str(TQC_PREF_META_TRACK_URI);
			/* The record waits for the answer only when a request left. */
			if (tn_web_request_set_item_save(request->id, track, pb.value != 0) == 0) {
				if (web)
					*web = 1;
			} else {
				TNU_LOGE("set saved not sent [%s]", track ? track : "");
				handled = 0;
			}
			free(track);
			break;
		}
		default:
			TNU_LOGW("Not defined yet [%d]", pb.kind);
			return 0;
		}
	}
	switch (pb.kind) {
	case TQC_REQUEST_PLAYBACK_PLAY:
		tns_playback_info_set_focus();
		break;
	// These three take focus only while the client is active, whereas play above takes it in any
	// case.
	case TQC_REQUEST_PLAYBACK_PAUSE:
	case TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT:
	case TQC_REQUEST_PLAYBACK_SKIP_TO_PREV:
		if (tqc_client_is_active())
			tns_playback_info_set_focus();
		break;
	default:
		break;
	}
	return handled;
}

// Handles the Web API's answer to a standalone save request. Returns 1 for an answer of type 1
// with a record, even when nothing was published, and 0 otherwise.
int tn_req_mgr_playback_standalone_on_notify(tn_request_s *request, int type, const char *data, long length)
{
	if (type != 1) {
		TNU_LOGE("Not defined [%d]", type);
		return 0;
	}
	if (!request) {
		TNU_LOGE("INVALID PARM RETURN FALSE");
		return 0;
	}
	char *current = _tn_req_mgr_playback_pref_str(TQC_PREF_META_TRACK_URI);
	// The track the record was made for. If track A was asked about and B is current when the
	// answer comes, the comparison fails and B's saved state is left alone.
	const char *uri = _tn_req_mgr_playback_bundle_str(request, TQC_KEY_PLAY_URI);
	bool saved = false;
	/* The answer is for the track it was asked for: a later track keeps
	 * its own state. */
	if (data && tn_json_get_result_from_array(data, length, 0, &saved) == 0 && current && uri &&
	    strcmp(current, uri) == 0) {
		// The event goes out only after the setting was stored, so a listener that reads it on the
		// event finds the new value.
		if (tncs_published_set_int(TQC_PREF_IS_SAVED, saved ? 1 : 0, TQC_EVENT_TRACK_SAVED_CHANGED, 0) ==
		    PREFERENCE_ERROR_NONE)
			tncs_msg_mgr_broadcast_event(TQC_EVENT_TRACK_SAVED_CHANGED, 0);
	}
	free(current);
	return 1;
}

// Sends a pause at once, past the request queue. The record is built as a queued one would be,
// with its kind and encoded playback data, because tn_req_mgr_playback_on_result refuses a record
// it cannot decode. The send takes the record over, and 1 is returned even when the message did
// not leave.
int tn_req_mgr_playback_pause(uint32_t request_id)
{
	tn_request_s *request = g_new0(tn_request_s, 1);
	request->id = request_id;
	request->kind = TN_REQ_PLAYBACK;
	request->data = bundle_create();
	tqc_request_playback_s pb = {TQC_REQUEST_PLAYBACK_PAUSE, 0, 0, 0, 0};
	unsigned char raw[TQC_REQUEST_PLAYBACK_SIZE];
	tqc_request_playback_encode(&pb, raw);
	bundle_add_byte(request->data, TQC_KEY_PLAYBACK_RECORD, raw, sizeof(raw));
	_tn_req_mgr_playback_send_call(request, "com.tunelox.set_playback_speed",
				       _tn_req_mgr_playback_int_arg("playback_speed", 0));
	return 1;
}

// Queues one of the service's own questions through the same entry point as a client's request, so
// the admission rules apply to it too. That call works on a copy, which is why the bundle is freed
// here whatever the result.
static int _tn_req_mgr_playback_self_request(int kind)
{
	bundle *b = bundle_create();
	tqc_request_playback_s pb = {kind, 0, 0, 0, 0};
	unsigned char raw[TQC_REQUEST_PLAYBACK_SIZE];
	tqc_request_playback_encode(&pb, raw);
	bundle_add_str(b, TQC_KEY_MSG_ID, TQC_MSG_PLAYBACK);
	bundle_add_byte(b, TQC_KEY_PLAYBACK_RECORD, raw, sizeof(raw));
	int ret = tn_request_mgr_playback_req(b);
	bundle_free(b);
	return ret == 0 ? 0 : -1;
}

int tn_req_mgr_playback_request_player_state(void)
{
	return _tn_req_mgr_playback_self_request(TQC_REQUEST_PLAYBACK_UPDATE_INFO);
}

int tn_req_mgr_playback_request_context_info(void)
{
	return _tn_req_mgr_playback_self_request(TQC_REQUEST_PLAYBACK_UPDATE_CONTEXT_INFO);
}

int tn_req_mgr_playback_request_play_speed(void)
{
	return _tn_req_mgr_playback_self_request(TQC_REQUEST_PLAYBACK_GET_PLAY_SPEED);
}

/* ---- message texts in -------------------------------------------------- */

char *__tn_req_mgr_playback_split_payload(const char *message, int type)
{
	// The number of elements up to and including the payload, which is the last one:
	// [50,request,{},payload], [36,subscription,publication,{},[],payload] and
	// [2,session,payload].
	int pieces;
	switch (type) {
	case TN_PB_MSG_RESULT: pieces = 4; break;
	case TN_PB_MSG_EVENT: pieces = 6; break;
	case TN_PB_MSG_WELCOME: pieces = 3; break;
	default: return NULL;
	}
	if (!message)
		return NULL;
	// The limit keeps the payload's own commas together. Splitting [50,7,{},{"a":1,"b":2}] into 4
	// leaves {"a":1,"b":2}] as the last piece, and cutting its final character, the bracket of the
	// outer array, leaves the object. Commas are counted without parsing, so the elements before
	// the payload must not contain any.
	char **split = g_strsplit(message, ",", pieces);
	char *payload = NULL;
	// A message with too few elements, such as [50,7,{}], has only three pieces and gives NULL.
	// Otherwise the caller frees the copy.
	if ((int)g_strv_length(split) == pieces) {
		const char *last = split[pieces - 1];
		size_t len = strlen(last);
		payload = g_strndup(last, len ? len - 1 : 0);
	}
	g_strfreev(split);
	return payload;
}

/* Piece `index` of the message split at ",", as a decimal number (a closing
 * bracket or spaces around it are ignored); 0 when missing. */
static uint32_t _tn_req_mgr_playback_number_at(const char *message, int index)
{
	// Two pieces more than the index are allowed, so the wanted one is cut off from the rest: for
	// index 1, [36,12,90,{},[],{}] becomes "[36", "12" and the remainder.
	char **split = g_strsplit(message, ",", index + 2);
	uint32_t value = 0;
	if ((int)g_strv_length(split) > index) {
		const char *p = split[index];
		while (*p == ' ' || *p == '[')
			p++;
		// strtoul stops at the first character that is no digit, so the last piece of [33,7,12],
		// which is "12]", still gives 12.
		value = (uint32_t)strtoul(p, NULL, 10);
	}
	g_strfreev(split);
	return value;
}

// The id stands at index 2 in SUBSCRIBED, after the request id, but at index 1 in EVENT, where the
// publication id follows it.
static uint32_t _tn_req_mgr_playback_subscription_id(const char *message, int type)
{
	if (type == TN_PB_MSG_SUBSCRIBED)
		return _tn_req_mgr_playback_number_at(message, 2);
	if (type == TN_PB_MSG_EVENT)
		return _tn_req_mgr_playback_number_at(message, 1);
	return 0;
}

static uint32_t _tn_req_mgr_playback_publication_id(const char *message, int type)
{
	return type == TN_PB_MSG_EVENT ? _tn_req_mgr_playback_number_at(message, 2) : 0;
}

/* ---- hooks ----------------------------------------------------------- */

static void _tn_req_mgr_playback_call_cbs(GList *list)
{
	// The next link is read after the hook returns, so a hook must not unset itself from inside
	// its own call.
	for (GList *l = list; l; l = l->next) {
		tn_req_mgr_playback_cb_s *cb = (tn_req_mgr_playback_cb_s *)l->data;
		if (cb && cb->func)
			cb->func(cb->user_data);
	}
}

static int _tn_req_mgr_playback_unset_cb(GList **list, tn_req_mgr_playback_cb_s *cb)
{
	if (!cb)
		return 0;
	for (GList *l = *list; l; l = l->next) {
		// Compared by function and not by record address, so the first record with the same func
		// goes. Only the list link is freed; the record stays with its owner.
		if (((tn_req_mgr_playback_cb_s *)l->data)->func == cb->func) {
			*list = g_list_delete_link(*list, l);
			return 0;
		}
	}
	// An unknown hook is only logged; the result is 0 in every case.
	TNU_LOGE("INVALID PARM RETURN FALSE");
	return 0;
}

// Hooks run in the order they were set, and a record set twice runs twice.
int tn_req_mgr_playback_set_remote_track_change_cb(tn_req_mgr_playback_cb_s *cb)
{
	pb_track_cbs = g_list_append(pb_track_cbs, cb);
	return 0;
}

int tn_req_mgr_playback_set_remote_context_change_cb(tn_req_mgr_playback_cb_s *cb)
{
	pb_context_cbs = g_list_append(pb_context_cbs, cb);
	return 0;
}

int tn_req_mgr_playback_unset_remote_track_change_cb(tn_req_mgr_playback_cb_s *cb)
{
	return _tn_req_mgr_playback_unset_cb(&pb_track_cbs, cb);
}

int tn_req_mgr_playback_unset_remote_context_change_cb(tn_req_mgr_playback_cb_s *cb)
{
	return _tn_req_mgr_playback_unset_cb(&pb_context_cbs, cb);
}

/* ---- handlers of reports --------------------------------------------- */

static int _tn_req_mgr_playback_pref_int(const char *key)
{
	// The starting 0 is what a key that was never written gives, so an unknown playing state
	// counts as not playing.
	int value = 0;
	preference_get_int(key, &value);
	return value;
}

static void __tn_req_mgr_playback_player_state_changed(const char *message, int type, bool delayed);

static Eina_Bool _tn_req_mgr_playback_playspeed_update_timer_cb(void *)
{
	pb_playspeed_update_timer = NULL;
	// Both answers are needed: the speed corrects the published playing state, and the player
	// state comes back to the check below, which clears the waiting mark.
	tn_req_mgr_playback_request_play_speed();
	tn_req_mgr_playback_request_player_state();
	return ECORE_CALLBACK_CANCEL;
}

// Compares the speed in a player state with the published playing state, but leaves correcting it
// to the recheck. With 1 published, a speed of 0 starts the timer and sets the mark; a second
// mismatch then returns at once. When 0 has been published and 0 is reported again, the mark is
// cleared and a later mismatch can start a new recheck.
static void __tn_req_mgr_playback_check_playback_speed(float speed)
{
	int playing = speed != 0.0f;
	int published = _tn_req_mgr_playback_pref_int(TQC_PREF_IS_PLAYING);
	TNU_LOGI("[playback_speed : %f] %d -> %d", speed, published, playing);
	if (playing == published) {
		pb_playspeed_waiting = false;
		return;
	}
	if (pb_playspeed_waiting)
		return;
	// A match clears the mark but not the timer, so an earlier timer may still be running here. It
	// is replaced, which keeps a single one.
	if (pb_playspeed_update_timer)
		ecore_timer_del(pb_playspeed_update_timer);
	pb_playspeed_update_timer = ecore_timer_add(TN_PB_TIMER_SEC, _tn_req_mgr_playback_playspeed_update_timer_cb, NULL);
	pb_playspeed_waiting = true;
}

// Does nothing when no state is held back, as g_free accepts NULL, so it can be called at any
// point.
static void _tn_req_mgr_playback_cancel_no_track_timer(void)
{
	if (pb_no_track_timer) {
		ecore_timer_del(pb_no_track_timer);
		pb_no_track_timer = NULL;
	}
	g_free(pb_no_track_message);
	pb_no_track_message = NULL;
}

static Eina_Bool _tn_req_mgr_playback_no_track_check_timer_cb(void *)
{
	pb_no_track_timer = NULL;
	// Taken out of the static first: the handler below cancels what is pending and would otherwise
	// free the text while it is still in use here.
	char *message = pb_no_track_message;
	pb_no_track_message = NULL;
	// The true makes an empty state count as real this time. With false it would be held back
	// again after each delay and never be published.
	__tn_req_mgr_playback_player_state_changed(message, pb_no_track_type, true);
	g_free(message);
	return ECORE_CALLBACK_CANCEL;
}

// Handles the answer to a question as well as a player_state EVENT. A state with a track name is
// published at once; one without is parked, and comes back from the timer with delayed set unless
// another state arrives first.
static void __tn_req_mgr_playback_player_state_changed(const char *message, int type, bool delayed)
{
	char *payload = __tn_req_mgr_playback_split_payload(message, type);
	tqc_json_player_state_s state;
	if (tqc_json_get_player_state(payload, &state) != 0) {
		TNU_LOGE("INVALID PARM RETURN FALSE");
		tqc_json_player_state_clear(&state);
		g_free(payload);
		return;
	}
	g_free(payload);
	TNU_LOGI("track[%s] artist[%s] can_skip_next[%d] can_skip_prev[%d]", state.name ? state.name : "",
		 state.artist_name ? state.artist_name : "", state.can_skip_next, state.can_skip_prev);
	if (!delayed && (!state.name || !state.name[0])) {
		/* An empty state is often followed at once by the full one. */
		_tn_req_mgr_playback_cancel_no_track_timer();
		pb_no_track_message = g_strdup(message);
		pb_no_track_type = type;
		pb_no_track_timer = ecore_timer_add(TN_PB_TIMER_SEC, _tn_req_mgr_playback_no_track_check_timer_cb, NULL);
		tqc_json_player_state_clear(&state);
		return;
	}
	// The state in hand is newer than a parked one, or is the parked one itself, so whatever is
	// still pending is dropped.
	_tn_req_mgr_playback_cancel_no_track_timer();
	tncs_published_set_int(TQC_PREF_CAN_PRE, state.can_skip_prev, TQC_EVENT_TRACK_CHANGED, 0);
	tncs_published_set_int(TQC_PREF_CAN_NEXT, state.can_skip_next, TQC_EVENT_TRACK_CHANGED, 0);
	// The track borrows its strings from state, which is why state is cleared only further down,
	// after the voice result as well.
	tns_playback_track_info_s track = {state.uri, state.name, "track", state.artist_name, state.album_name,
					   state.image_id, NULL, state.duration_ms, 0, state.saved, state.is_podcast};
	tns_playback_info_set_track(&track);
	// Last step of a voice Play sent to the phone: its status went from START to PLAY to META, and
	// this is the state it waited for. g_strlcpy shortens long texts to the field and ends them
	// with a null byte.
	if (tns_voxla_get_play_status() == TNS_VOXLA_PLAY_REQUEST_META) {
		tns_voxla_track_s meta = {};
		g_strlcpy(meta.title, state.name ? state.name : "", sizeof(meta.title));
		g_strlcpy(meta.artist, state.artist_name ? state.artist_name : "", sizeof(meta.artist));
		g_strlcpy(meta.album, state.album_name ? state.album_name : "", sizeof(meta.album));
		g_strlcpy(meta.image, state.image_id ? state.image_id : "", sizeof(meta.image));
		meta.duration = state.duration_ms;
		tns_voxla_send_result_json(tns_voxla_get_play_param_handler(), TNS_VOXLA_RESULT_SUCCESS, &meta, 0,
					   tns_voxla_clear_play_param);
	}
	__tn_req_mgr_playback_check_playback_speed(state.playback_speed);
	tqc_json_player_state_clear(&state);
	// Hooks get no data from the message. They run after the track was handed on, so they can look
	// up the new state.
	_tn_req_mgr_playback_call_cbs(pb_track_cbs);
	tn_subscribe_mgr_check_print();
}

// Returns 1 only when the context was passed on and the hooks ran. The context info borrows id and
// type, which are freed after the call.
static int __tn_req_mgr_playback_context_changed(const char *message, int type)
{
	char *payload = __tn_req_mgr_playback_split_payload(message, type);
	if (!payload) {
		TNU_LOGE("INVALID PARM RETURN FALSE");
		return 0;
	}
	char *id = NULL, *ctx_type = NULL;
	bool can_shuffle = true, can_repeat = true, can_repeat_track = true;
	int ret = tqc_json_get_context(payload, &id, &ctx_type, &can_shuffle, &can_repeat, &can_repeat_track);
	g_free(payload);
	if (ret != 0) {
		TNU_LOGE("INVALID PARM RETURN FALSE");
		return 0;
	}
	TNU_LOGI("context_id:%s, context_type:%s, can_shuffle:%d, can_repeat:%d, can_repeat_track:%d", id ? id : "",
		 ctx_type ? ctx_type : "", can_shuffle, can_repeat, can_repeat_track);
	tns_playback_context_info_s context = {id, ctx_type, NULL, NULL, 0, can_shuffle, can_repeat, can_repeat_track, 0};
	tns_playback_info_set_context(&context);
	free(id);
	free(ctx_type);
	_tn_req_mgr_playback_call_cbs(pb_context_cbs);
	return 1;
}

// Handles both the playback_speed EVENT and the answer to get_playback_speed. The published
// playing state is corrected here, which is what the recheck timer counts on.
static void __tn_req_mgr_playback_playspeed_changed(const char *message, int type)
{
	char *payload = __tn_req_mgr_playback_split_payload(message, type);
	tqc_json_play_status_s status;
	if (tqc_json_get_play_status(payload, &status) != 0) {
		TNU_LOGE("INVALID PARM RETURN FALSE");
		g_free(payload);
		return;
	}
	g_free(payload);
	tns_playback_info_set_playing_state(status.playback_speed);
	// tn_req_mgr_playback_on_no_track leaves the type "no_track" behind. If playing starts while
	// it still stands, the published track is out of date and the full player state is asked for.
	if (status.playback_speed == 1) {
		char *meta_type = _tn_req_mgr_playback_pref_str(TQC_PREF_META_TYPE);
		if (meta_type && strcmp(meta_type, "no_track") == 0) {
			TNU_LOGI("Play, But No Track");
			tn_req_mgr_playback_request_player_state();
		}
		free(meta_type);
	}
}

// Serves the alert and the status topic. Code 0 empties both stored texts and reports the service
// available; 1 to 4, for example 3, store the phone's texts and mark the status invalid; any other
// code goes out as an alert event and changes no stored state.
static void __tn_req_mgr_playback_playlist_alert(const char *message, int type)
{
	char *payload = __tn_req_mgr_playback_split_payload(message, type);
	tqc_json_error_info_s info;
	int ret = tqc_json_get_error_info(payload, &info);
	g_free(payload);
	if (ret != 0) {
		TNU_LOGE("INVALID PARM RETURN FALSE");
		return;
	}
	if (info.code == 0) {
		TNU_LOGI("## IAP status OK");
		tncs_published_set_string(TQC_PREF_IAP_STATUS_MESSAGE_LONG, "", TQC_EVENT_SERVICE_STATE_CHANGED);
		tncs_published_set_string(TQC_PREF_IAP_STATUS_MESSAGE_SHORT, "", TQC_EVENT_SERVICE_STATE_CHANGED);
		tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_AVAILABLE);
	} else if (info.code >= 1 && info.code <= 4) {
		tncs_published_set_string(TQC_PREF_IAP_STATUS_MESSAGE_LONG, info.long_text,
					  TQC_EVENT_SERVICE_STATE_CHANGED);
		tncs_published_set_string(TQC_PREF_IAP_STATUS_MESSAGE_SHORT, info.short_text,
					  TQC_EVENT_SERVICE_STATE_CHANGED);
		tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_IAP_INVALID_STATUS);
	} else {
		TNU_LOGI("alert = %s,%d", info.long_text ? info.long_text : "", info.code);
		// Borrows the text from info, so info is cleared only after the broadcast.
		tncs_msg_mgr_error_s error = {info.code, info.long_text};
		tncs_msg_mgr_broadcast_event(TQC_EVENT_ALERT, (intptr_t)&error);
	}
	tqc_json_error_info_clear(&info);
}

static void __tn_req_mgr_playback_volume_changed(const char *message, int type)
{
	char *payload = __tn_req_mgr_playback_split_payload(message, type);
	int volume = -1;
	int ret = tqc_json_get_volume(payload, &volume);
	g_free(payload);
	uint32_t publish_id = _tn_req_mgr_playback_publication_id(message, type);
	// Keeps a late report from undoing a newer one: with 90 accepted last, 88 is dropped while 90
	// and 91 pass.
	if (publish_id < pb_last_volume_publish_id) {
		TNU_LOGI("Old publish_id[%d/%d] volume[%d]", publish_id, pb_last_volume_publish_id, volume);
		return;
	}
	// An unreadable volume does not move the last id forward either, so it cannot shut out a
	// readable report.
	if (ret != 0)
		return;
	tns_playback_info_set_remote_volume(volume);
	pb_last_volume_publish_id = publish_id;
}

/* ---- images from the phone ------------------------------------------ */

/* Base64 as the phone writes it: the alphabet, padding only at the end,
 * whole quads. g_base64_decode takes anything, so the text is checked
 * first. */
static bool _tn_req_mgr_playback_is_base64(const char *text)
{
	// pad counts the "=" signs and len every character except white space. "QUJD" and "QQ==" pass;
	// "QUI" fails as no whole quad, "QQ=A" because a letter follows the padding, "====" for too
	// much padding, and an empty text for its length.
	size_t len = 0, pad = 0;
	for (const char *p = text; *p; p++) {
		if (g_ascii_isspace(*p))
			continue;
		if (*p == '=') {
			pad++;
		} else if (pad || !(g_ascii_isalnum(*p) || *p == '+' || *p == '/')) {
			return false;
		}
		len++;
	}
	return len > 0 && len % 4 == 0 && pad <= 2;
}

// 0 when the folder already exists or was created, with missing parents made on the way; otherwise
// the error of g_mkdir_with_parents.
static int _tn_req_mgr_playback_make_parent(const char *path)
{
	char *dir = g_path_get_dirname(path);
	int ret = 0;
	if (access(dir, F_OK) != 0) {
		TNU_LOGI("target dir does not exist");
		ret = g_mkdir_with_parents(dir, 0755);
	}
	g_free(dir);
	return ret;
}

/* The RESULT's image_data (element 3, an object), decoded into path; the
 * file is replaced whole or left as it was. 0 when the file was written. */
static int __save_image_data(const char *message, const char *path)
{
	// Parses the whole message instead of splitting it at commas. For example
	// [50,7,{},{"image_data":"QUJD"}] writes the three bytes ABC to path.
	JsonParser *parser = json_parser_new();
	GError *error = NULL;
	int ret = -1;
	if (!json_parser_load_from_data(parser, message, -1, &error)) {
		TNU_LOGE("* Critical * data loading error.. [%s][%s][%d]", path, error ? error->message : "", 3);
		g_clear_error(&error);
		g_object_unref(parser);
		return -1;
	}
	JsonNode *root = json_parser_get_root(parser);
	if (!JSON_NODE_HOLDS_ARRAY(root)) {
		TNU_LOGE("* Critical * node type is not array!!");
		g_object_unref(parser);
		return -1;
	}
	JsonArray *a = json_node_get_array(root);
	// The type is tested at each level before it is read, because a well-formed message may still
	// hold something else there. A miss at any level ends as text being NULL.
	JsonNode *arg = json_array_get_length(a) > 3 ? json_array_get_element(a, 3) : NULL;
	JsonNode *data = arg && JSON_NODE_HOLDS_OBJECT(arg) ? json_object_get_member(json_node_get_object(arg), "image_data")
							     : NULL;
	const char *text = data && JSON_NODE_HOLDS_VALUE(data) && json_node_get_value_type(data) == G_TYPE_STRING
				   ? json_node_get_string(data)
				   : NULL;
	if (!text || !_tn_req_mgr_playback_is_base64(text)) {
		TNU_LOGE("* Critical * no image data");
	} else {
		gsize len = 0;
		guchar *bytes = g_base64_decode(text, &len);
		if (_tn_req_mgr_playback_make_parent(path) != 0) {
			TNU_LOGE("* Critical * fail to create path");
		} else if (!g_file_set_contents(path, (const gchar *)bytes, (gssize)len, &error)) {
			TNU_LOGE("* Critical * fopen failed[%s]", path);
			g_clear_error(&error);
		} else if (access(path, F_OK) != 0) {
			TNU_LOGE("* Critical * file does not exist");
		} else {
			ret = 0;
		}
		g_free(bytes);
	}
	// text belongs to the parser's tree, so the parser is released only after the decoding.
	g_object_unref(parser);
	return ret;
}

/* The album art the phone sent: stored under its uid, published, and the
 * folder kept under its cap, least recently used files first. */
static void __tn_req_mgr_playback_album_art_downloaded(const char *message, const char *image_id)
{
	char *path = NULL;
	if (tqc_common_get_albumart_path_by_uid(image_id, &path) != 0 || !path) {
		TNU_LOGE("INVALID PARM RETURN FALSE");
		return;
	}
	__save_image_data(message, path);
	// The file's presence decides, not the result of the save: a copy stored earlier under the
	// same uid is still published when this message brought no usable image.
	if (access(path, F_OK) == 0) {
		tns_playback_info_set_albumart(image_id, path);
		char *dir = NULL;
		if (tqc_common_get_albumart_dir(&dir) == 0 && dir) {
			uint64_t size = tncs_util_get_dir_size(dir);
			if (size > TNCS_ALBUMART_DIR_MAX_BYTES) {
				TNU_LOGI("cache size is over");
				// Only the excess is passed on: with the folder 300 bytes over the cap, 300 bytes
				// are asked to go.
				tncs_util_delete_old_files(dir, size - TNCS_ALBUMART_DIR_MAX_BYTES);
			}
			free(dir);
		}
	}
	free(path);
}

/* A thumbnail into the client's save path (checked when it was asked
 * for): event 1010 when written, 1011 when the phone refused it. */
static void __tn_req_mgr_playback_thumbnail_result(int type, tn_request_s *request, const char *message)
{
	const char *id = _tn_req_mgr_playback_bundle_str(request, TQC_KEY_PLAY_URI);
	const char *path = _tn_req_mgr_playback_bundle_str(request, TQC_KEY_PLAY_SAVE_PATH);
	TNU_LOGI("thumbnail id[%s] path[%s]", id ? id : "", path ? path : "");
	// The id is the event's argument and the path the target, so without either there is nothing
	// to write or report.
	if (!id || !path)
		return;
	if (type == TN_PB_MSG_ERROR) {
		TNU_LOGE("request thumnail result TN_ERROR");
		tncs_msg_mgr_broadcast_event(TQC_EVENT_THUMBNAIL_FAILED, (intptr_t)id);
		return;
	}
	if (__save_image_data(message, path) == 0 && access(path, F_OK) == 0)
		tncs_msg_mgr_broadcast_event(TQC_EVENT_IMAGE_RECEIVED, (intptr_t)id);
}

// Takes the answer to a record sent earlier and decodes that record again to learn what was asked.
// The record is not freed here. Returns 0 only when it is no readable playback record.
int tn_req_mgr_playback_on_result(int type, tn_request_s *request, const char *message)
{
	tqc_request_playback_s pb;
	if (!request || request->kind != TN_REQ_PLAYBACK || !_tn_req_mgr_playback_read(request, &pb)) {
		TNU_LOGE("request type not surport");
		return 0;
	}
	TNU_LOGI("%s result [%d]", tqc_request_playback_kind_name(pb.kind), type);
	// Comes before the type test below, because a thumbnail also has to report an ERROR. For the
	// other kinds an ERROR ends there without effect.
	if (pb.kind == TQC_REQUEST_PLAYBACK_REQUEST_THUMBNAIL) {
		__tn_req_mgr_playback_thumbnail_result(type, request, message);
		return 1;
	}
	if (type != TN_PB_MSG_RESULT)
		return 1;
	switch (pb.kind) {
	case TQC_REQUEST_PLAYBACK_REQUEST_IMAGE: {
		const char *id = _tn_req_mgr_playback_bundle_str(request, TQC_KEY_PLAY_URI);
		if (id)
			__tn_req_mgr_playback_album_art_downloaded(message, id);
		break;
	}
	case TQC_REQUEST_PLAYBACK_UPDATE_INFO:
		// An answer can be as empty as an EVENT, so it goes through the same hold.
		__tn_req_mgr_playback_player_state_changed(message, type, false);
		break;
	case TQC_REQUEST_PLAYBACK_UPDATE_CONTEXT_INFO:
		__tn_req_mgr_playback_context_changed(message, type);
		break;
	case TQC_REQUEST_PLAYBACK_GET_PLAY_SPEED:
		__tn_req_mgr_playback_playspeed_changed(message, type);
		break;
	case TQC_REQUEST_PLAYBACK_GET_SHUFFLE:
	case TQC_REQUEST_PLAYBACK_GET_REPEAT:
	case TQC_REQUEST_PLAYBACK_PLAY_RADIO:
	case 2:
		TNU_LOGW("Not defined yet [%d]", pb.kind);
		break;
	default:
		if (pb.kind >= TQC_REQUEST_PLAYBACK_SET_VOLUME)
			TNU_LOGW("Not defined yet [%d]", pb.kind);
		break;
	}
	return 1;
}

/* ---- subscriptions --------------------------------------------------- */

int tn_req_mgr_playback_init_subcribe(tn_request_s *request)
{
	if (!request)
		return 0;
	// A lower id than the last accepted one counts as old, so a fresh subscription has to start
	// from 0 or its first reports could be dropped.
	if (request->event == TN_SUBSCRIBE_EVENT_VOLUME_STATE)
		pb_last_volume_publish_id = 0;
	tn_subscription_s *sub = g_new0(tn_subscription_s, 1);
	sub->request_id = request->id;
	sub->event = request->event;
	/* Recorded before the SUBSCRIBE leaves, so a fast SUBSCRIBED finds it. */
	g_mutex_lock(&pb_sub_lock);
	pb_subscriptions = g_list_append(pb_subscriptions, sub);
	g_mutex_unlock(&pb_sub_lock);
	TNU_LOGI("type %d request id:%d regester", request->event, request->id);
	if (request->event >= 0 && request->event < TN_SUBSCRIBE_EVENT_MAX) {
		// The message becomes, for example, [32,7,{},"com.tunelox.saved"], 32 being the WAMP
		// SUBSCRIBE type. Everything needed from the record is read before the send, which may
		// free it.
		char *topic = g_strconcat(TN_PB_TOPIC_PREFIX, pb_topics[request->event], NULL);
		JsonArray *a = json_array_new();
		json_array_add_int_element(a, 32);
		json_array_add_int_element(a, request->id);
		json_array_add_object_element(a, json_object_new());
		json_array_add_string_element(a, topic);
		g_free(topic);
		_tn_req_mgr_playback_send(a, request);
	} else {
		_tn_request_mgr_handle_free(request);
	}
	return 1;
}

// Finds the entry by topic and sends [34,request,subscription]. The entry itself stays until the
// UNSUBSCRIBED answer, so EVENTs already on their way still find their topic.
int tn_req_mgr_playback_deinit_subcribe(tn_request_s *request)
{
	if (!request)
		return 0;
	bool found = false;
	uint32_t subscription_id = 0;
	g_mutex_lock(&pb_sub_lock);
	for (GList *l = pb_subscriptions; l; l = l->next) {
		tn_subscription_s *sub = (tn_subscription_s *)l->data;
		if (sub->event == request->event) {
			found = true;
			// Copied under the lock, since the other thread may free the entry as soon as it is
			// released.
			subscription_id = sub->subscription_id;
			break;
		}
	}
	g_mutex_unlock(&pb_sub_lock);
	// The topic was not subscribed to, so no message goes out and the record is released here.
	if (!found) {
		_tn_request_mgr_handle_free(request);
		return 0;
	}
	JsonArray *a = json_array_new();
	json_array_add_int_element(a, 34);
	json_array_add_int_element(a, request->id);
	json_array_add_int_element(a, subscription_id);
	_tn_req_mgr_playback_send(a, request);
	return 1;
}

static Eina_Bool _tn_req_mgr_playback_playspeed_event_timer_cb(void *)
{
	pb_playspeed_event_timer = NULL;
	tn_req_mgr_playback_request_play_speed();
	return ECORE_CALLBACK_CANCEL;
}

static void _tn_req_mgr_playback_cancel_playspeed_event_timer(void)
{
	if (pb_playspeed_event_timer) {
		ecore_timer_del(pb_playspeed_event_timer);
		pb_playspeed_event_timer = NULL;
	}
}

// Completes the entry that was recorded before the SUBSCRIBE left: matched by request id, it
// receives the subscription id under which its EVENTs will arrive.
int tn_req_mgr_playback_regester_subscribe(int type, tn_request_s *request, const char *message)
{
	if (!message || !request)
		return 0;
	if (type != TN_PB_MSG_SUBSCRIBED)
		return 1;
	uint32_t subscription_id = _tn_req_mgr_playback_subscription_id(message, type);
	int event = -1;
	g_mutex_lock(&pb_sub_lock);
	for (GList *l = pb_subscriptions; l; l = l->next) {
		tn_subscription_s *sub = (tn_subscription_s *)l->data;
		if (sub->request_id == request->id) {
			sub->subscription_id = subscription_id;
			event = sub->event;
			break;
		}
	}
	g_mutex_unlock(&pb_sub_lock);
	// No entry has this request id, for example because the list was cleared in the meantime.
	if (event < 0)
		return 1;
	TNU_LOGI("type %d seesion id : %d request id:%d", event, subscription_id, request->id);
	// Gives the phone a second to report the speed by itself. An EVENT in that time cancels the
	// timer; otherwise its callback asks, so the playing state becomes known either way.
	if (event == TN_SUBSCRIBE_EVENT_PLAYBACK_SPEED) {
		TNU_LOGI("subscribe init progress done");
		_tn_req_mgr_playback_cancel_playspeed_event_timer();
		pb_playspeed_event_timer = ecore_timer_add(TN_PB_TIMER_SEC, _tn_req_mgr_playback_playspeed_event_timer_cb, NULL);
	}
	return 1;
}

// Matched by topic, as the unsubscribe record carries a request id of its own and not that of the
// subscription. Returns 1 only when an entry was removed.
int tn_req_mgr_playback_unregester_subscribe(int type, tn_request_s *request)
{
	if (!request || type != TN_PB_MSG_UNSUBSCRIBED)
		return 0;
	tn_subscription_s *removed = NULL;
	g_mutex_lock(&pb_sub_lock);
	for (GList *l = pb_subscriptions; l; l = l->next) {
		tn_subscription_s *sub = (tn_subscription_s *)l->data;
		if (sub->event == request->event) {
			removed = sub;
			pb_subscriptions = g_list_delete_link(pb_subscriptions, l);
			break;
		}
	}
	g_mutex_unlock(&pb_sub_lock);
	g_free(removed);
	return removed ? 1 : 0;
}

void tn_req_mgr_playback_clear_subsription(void)
{
	g_mutex_lock(&pb_sub_lock);
	// The list is detached under the lock and freed outside it. Another thread sees either the
	// full list or an empty one, never one being freed.
	GList *all = pb_subscriptions;
	pb_subscriptions = NULL;
	g_mutex_unlock(&pb_sub_lock);
	g_list_free_full(all, g_free);
}

// True from the moment the subscription is recorded, before the phone has confirmed it.
int tn_req_mgr_playback_is_subscribed(int event)
{
	int found = 0;
	g_mutex_lock(&pb_sub_lock);
	for (GList *l = pb_subscriptions; l && !found; l = l->next)
		found = ((tn_subscription_s *)l->data)->event == event;
	g_mutex_unlock(&pb_sub_lock);
	return found;
}

/* The subscription's topic, or -1; a bare playback-speed report for an
 * unknown id is adopted by the playback_speed subscription. */
static int _tn_req_mgr_playback_find_topic(const char *message, uint32_t subscription_id)
{
	int event = -1;
	// Held from the first search to the adoption, so the worker cannot change the list in between.
	// Each way out has to release it.
	g_mutex_lock(&pb_sub_lock);
	for (GList *l = pb_subscriptions; l; l = l->next) {
		tn_subscription_s *sub = (tn_subscription_s *)l->data;
		if (sub->subscription_id == subscription_id) {
			event = sub->event;
			break;
		}
	}
	if (event >= 0) {
		g_mutex_unlock(&pb_sub_lock);
		return event;
	}
	TNU_LOGE("* Critical * No subItem : %s", message);
	for (GList *l = pb_subscriptions; l; l = l->next) {
		tn_subscription_s *sub = (tn_subscription_s *)l->data;
		TNU_LOGE("request id[%u] subscription id[%u] type[%d]", sub->request_id, sub->subscription_id, sub->event);
	}
	// The test is on the exact text after the fifth comma: [36,12,90,{},[],{"playback_speed":1}]
	// gives six pieces ending in {"playback_speed":1}]. A space or a second member in the object
	// is enough to fail it.
	char **split = g_strsplit(message, ",", 6);
	bool bare_speed = g_strv_length(split) == 6 && (strcmp(split[5], "{\"playback_speed\":0}]") == 0 ||
							  strcmp(split[5], "{\"playback_speed\":1}]") == 0);
	g_strfreev(split);
	if (bare_speed) {
		TNU_LOGI("No subItem : is_playback_speed");
		for (GList *l = pb_subscriptions; l; l = l->next) {
			tn_subscription_s *sub = (tn_subscription_s *)l->data;
			if (sub->event == TN_SUBSCRIBE_EVENT_PLAYBACK_SPEED) {
				// With the id stored, the next EVENT for it is found by the first search.
				sub->subscription_id = subscription_id;
				event = TN_SUBSCRIBE_EVENT_PLAYBACK_SPEED;
				break;
			}
		}
		if (event < 0)
			TNU_LOGE("No subItem for playback_speed");
	}
	g_mutex_unlock(&pb_sub_lock);
	return event;
}

// The record is unused: an EVENT answers no request, so its topic is found through the
// subscription id. Returns 1 for a known topic even when its payload could not be parsed.
int tn_req_mgr_playback_on_event(int type, tn_request_s *, const char *message)
{
	if (!message) {
		TNU_LOGE("INVALID PARM RETURN FALSE");
		return 0;
	}
	if (type != TN_PB_MSG_EVENT)
		return 0;
	int event = _tn_req_mgr_playback_find_topic(message, _tn_req_mgr_playback_subscription_id(message, type));
	if (event < 0)
		return 0;
	// Filled only by the cases that parse here; the handlers called from the others split the
	// message themselves. The g_free at the end accepts NULL.
	char *payload = NULL;
	switch (event) {
	case TN_SUBSCRIBE_EVENT_PLAYBACK_SPEED:
		// The phone has reported by itself, so the question planned at SUBSCRIBED is no longer
		// needed.
		_tn_req_mgr_playback_cancel_playspeed_event_timer();
		__tn_req_mgr_playback_playspeed_changed(message, type);
		break;
	case TN_SUBSCRIBE_EVENT_SAVED: {
		tqc_json_saved_s saved;
		payload = __tn_req_mgr_playback_split_payload(message, type);
		if (tqc_json_get_saved(payload, &saved) == 0) {
			tncs_published_set_int(TQC_PREF_IS_SAVED, saved.saved, TQC_EVENT_TRACK_SAVED_CHANGED, 0);
			tncs_msg_mgr_broadcast_event(TQC_EVENT_TRACK_SAVED_CHANGED, 0);
			tqc_json_saved_clear(&saved);
		}
		break;
	}
	case TN_SUBSCRIBE_EVENT_RATING:
		TNU_LOGI("track rating changed");
		break;
	case TN_SUBSCRIBE_EVENT_SHUFFLE: {
		tqc_json_shuffle_s shuffle;
		payload = __tn_req_mgr_playback_split_payload(message, type);
		if (tqc_json_get_shuffle(payload, &shuffle) == 0)
			tns_playback_info_set_shuffle_mode(shuffle.shuffle);
		tqc_json_shuffle_clear(&shuffle);
		break;
	}
	case TN_SUBSCRIBE_EVENT_REPEAT: {
		tqc_json_repeat_s repeat;
		payload = __tn_req_mgr_playback_split_payload(message, type);
		if (tqc_json_get_repeat(payload, &repeat) == 0) {
			TNU_LOGI("repeat : %d", repeat.repeat);
			// Back from the phone's numbering: 1, one track, becomes 2; 0 stays 0; anything else
			// becomes 1, the context. This is the reverse of the mapping used when sending.
			tns_playback_info_set_repeat_mode(repeat.repeat == 1 ? 2 : repeat.repeat == 0 ? 0 : 1);
			tqc_json_repeat_clear(&repeat);
		}
		break;
	}
	case TN_SUBSCRIBE_EVENT_CURRENT_CONTEXT:
		__tn_req_mgr_playback_context_changed(message, type);
		break;
	case TN_SUBSCRIBE_EVENT_PLAYER_STATE:
		__tn_req_mgr_playback_player_state_changed(message, type, false);
		break;
	case TN_SUBSCRIBE_EVENT_TRACK_ELAPSED: {
		tqc_json_track_elapsed_s elapsed;
		payload = __tn_req_mgr_playback_split_payload(message, type);
		if (tqc_json_get_track_elapsed(payload, &elapsed) == 0)
			tns_playback_info_set_playing_position(elapsed.duration_ms, elapsed.elapsed_time, 0);
		break;
	}
	case TN_SUBSCRIBE_EVENT_ALERT:
	case TN_SUBSCRIBE_EVENT_STATUS:
		__tn_req_mgr_playback_playlist_alert(message, type);
		break;
	case TN_SUBSCRIBE_EVENT_VOLUME_STATE:
		__tn_req_mgr_playback_volume_changed(message, type);
		break;
	default:
		break;
	}
	g_free(payload);
	return 1;
}

int tn_req_mgr_playback_on_no_track(void)
{
	TNU_LOGI("no track and paused");
	tns_playback_info_set_playing_state(0);
	// __tn_req_mgr_playback_playspeed_changed looks for this exact text to notice that playing
	// resumed without a known track.
	tncs_published_set_string(TQC_PREF_META_TYPE, "no_track", TQC_EVENT_TRACK_CHANGED);
	tncs_msg_mgr_broadcast_event(TQC_EVENT_TRACK_CHANGED, 0);
	return 1;
}

int tn_req_mgr_playback_get_welcome_info(const char *message, int type)
{
	char *payload = __tn_req_mgr_playback_split_payload(message, type);
	tqc_json_welcome_s welcome;
	int ret = tqc_json_get_welcome(payload, &welcome);
	g_free(payload);
	TNU_LOGI("app_version : %s, date_time : %s", welcome.app_version ? welcome.app_version : "",
		 welcome.date_time ? welcome.date_time : "");
	// Written on every welcome, with the default when no app_version was read, so the version of a
	// phone connected earlier does not remain. The parser's result is returned only afterwards.
	tncs_published_set_string(TQC_PREF_MOBILE_VERSION,
				  welcome.app_version ? welcome.app_version : TN_PB_DEFAULT_MOBILE_VERSION, 0);
	tqc_json_welcome_clear(&welcome);
	return ret;
}

// Deletes the timers before the state they use, as their callbacks would queue new requests.
// Pointers are cleared along the way, so a second call finds nothing to do.
void tn_req_mgr_playback_deinit(void)
{
	_tn_req_mgr_playback_cancel_no_track_timer();
	_tn_req_mgr_playback_voxla_meta_stop(NULL);
	_tn_req_mgr_playback_cancel_playspeed_event_timer();
	if (pb_playspeed_update_timer) {
		ecore_timer_del(pb_playspeed_update_timer);
		pb_playspeed_update_timer = NULL;
	}
	// A mark left set would keep the first mismatch after a new start from being rechecked.
	pb_playspeed_waiting = false;
	pb_last_volume_publish_id = 0;
	tn_req_mgr_playback_clear_subsription();
	/* The hook lists stay: their records belong to the modules that set
	 * them, which unset them in their own stops, some after this one. */
}
