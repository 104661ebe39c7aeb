// Takes voxla's play, current-track, shuffle, repeat and pending-play requests and sees that they
// are run one at a time. The execution callback queues a request while another action holds the
// current id or the service is still starting; otherwise it takes the id and calls the handler for
// the client mode. Standalone handlers store the request and pass it to the tncs manager.
// Companion handlers send a playback message and answer at once, or wait for a track or context
// change, with a timer as the limit. tns_voxla_action_init has to run first, as it makes the lock
// and registers the callbacks.
#define TN_LOG_TAG "TUNELOX_VOXLA_ACTION"
#include "tns-voxla-action.h"

#include "../tn-request-manager.h"
#include "../tn-request-mgr-playback.h"
#include "../tn-server-log.h"
#include "../tns-state-manager.h"
#include "../service/tn-exit-manager.h"
#include "../service/tncs-connection-manager.h"
#include "../service/tncs-manager-voxla.h"
#include "tns-voxla-manager.h"
#include "tns-voxla-parameter.h"
#include "tns-voxla-result.h"

#include <app_preference.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-sound.h>
#include <voxla.h>

#include <glib.h>
#include <stdlib.h>
#include <string.h>

#include <utility>

// In seconds; limits both waits in companion mode, the one for the track and the one for the
// context.
#define TNS_VOXLA_REPLAY_TIMEOUT_S 20
#define TNS_VOXLA_SUBSCRIBE_PLAYER_STATE 6
#define TNS_VOXLA_SUBSCRIBE_CONTEXT 5

// Held from reading the current action id until the request is queued or the id is taken; without
// it two requests could both find no action running and both start.
static GMutex voxla_action_lock;
// Both hooks are allocated in tns_voxla_action_init and registered by pointer, so they have to
// live until deinit has unregistered them.
static tn_req_mgr_playback_cb_s *voxla_track_hook;
static tn_req_mgr_playback_cb_s *voxla_context_hook;

static const char *voxla_actions[] = {TNS_VOXLA_ACTION_PLAY, TNS_VOXLA_ACTION_GET_CURRENT_PLAYING,
				      TNS_VOXLA_ACTION_SHUFFLE, TNS_VOXLA_ACTION_REPEAT,
				      TNS_VOXLA_ACTION_PENDING_PLAY};
// Same order as voxla_actions, because init uses one index for both. A new action needs an entry
// in each of the two and a row in voxla_handlers.
static const char *voxla_action_logs[] = {"ACTION_PLAY", "ACTION_GET_CURRENT_PLAYING", "ACTION_SHUFFLE",
					  "ACTION_REPEAT", "ACTION_PENDING_PLAY"};

// Lets code outside this file keep the dispatcher out. The mutex is not recursive: calling
// tns_voxla_send_pending_req with it held would block, as the dispatcher takes it itself.
void tns_voxla_action_lock(void)
{
	g_mutex_lock(&voxla_action_lock);
}

void tns_voxla_action_unlock(void)
{
	g_mutex_unlock(&voxla_action_lock);
}

// The result points into the bundle: it must not be freed and is valid no longer than the request.
// NULL when the key is missing or does not hold a string.
static char *_tns_voxla_get(bundle *request, const char *key)
{
	char *v = NULL;
	return bundle_get_str(request, key, &v) == BUNDLE_ERROR_NONE ? v : NULL;
}

// Turns a track set link into a link to its third part: "tunelox:trackset:abc:xyz" gives
// "tunelox:track:abc". NULL means nothing was converted, and the caller keeps the original link;
// this covers NULL, other prefixes and "tunelox:trackset:abc", which has three parts. The caller
// frees the result.
char *_tns_voxla_check_action_uri(const char *uri)
{
	if (!uri || strncmp(uri, "tunelox:trackset:", strlen("tunelox:trackset:")) != 0)
		return NULL;
	// The limit of 4 leaves further colons in the last part, so "tunelox:trackset:abc:x:y" still
	// counts four parts and converts.
	gchar **parts = g_strsplit(uri, ":", 4);
	char *converted = NULL;
	if (g_strv_length(parts) == 4) {
		converted = g_strdup_printf("tunelox:track:%s", parts[2]);
		TNS_LOGI("_tns_voxla_check_action_uri convert action : %s", converted);
	}
	g_strfreev(parts);
	// Copied out of GLib's memory because the caller releases the result with free(), not
	// g_free().
	char *out = converted ? strdup(converted) : NULL;
	g_free(converted);
	return out;
}

/* Shuffle "1" is on; repeat "0" off, "1" one track (2), else all (1). */
static int _tns_voxla_shuffle_mode(bundle *request)
{
	const char *v = _tns_voxla_get(request, "shuffleMode");
	TNS_LOGI("_tns_voxla_execute_shuffle : shuffle[%s]", v ? v : "");
	// A request without a mode counts as off.
	return v && strcmp(v, "1") == 0;
}

// The request's numbers differ from the internal ones: "1" becomes 2 and "2" becomes 1, so the
// value cannot be passed on unconverted. A missing mode also gives 1.
static int _tns_voxla_repeat_mode(bundle *request)
{
	const char *v = _tns_voxla_get(request, "repeatMode");
	if (v && strcmp(v, "0") == 0)
		return 0;
	if (v && strcmp(v, "1") == 0)
		return 2;
	return 1;
}

/* ---- standalone --------------------------------------------------------------------- */

static void _tns_voxla_execute_play(voxla_handler_h handler, bundle *request)
{
	// Both refusals below are answered before anything is stored for the request. Once past them,
	// no result is sent from here; the stored handler is what a later answer needs.
	const char *uri = _tns_voxla_get(request, "uri");
	const char *token = _tns_voxla_get(request, "accessToken");
	const char *user = _tns_voxla_get(request, "userId");
	TNS_LOGI("%s%s", uri ? "actionUri " : "actionUri none", uri ? uri : "");
	// Logs whether the token and the user id are present, not their values.
	TNS_LOGI("accessToken %s", token ? "set" : "none");
	TNS_LOGI("userId %s", user ? "set" : "none");
	bool bt = false;
	bool speaker = tqc_sound_check_speaker_available(&bt);
	TNS_LOGI("bt_available[%d], speaker_available[%d]", bt, speaker);
	// All three conditions must hold to refuse: a non-zero offline status, another network type or
	// a granted cellular permission each lets the request go on to the speaker check.
	if (tn_client_get_offline_status() == 0 && tncs_connection_mgr_get_type() == TN_NETWORK_TYPE_CELLULAR &&
	    tn_client_is_cellular_playing_allowed() == 0) {
		TNS_LOGE("no allowed using cellular");
		tns_voxla_send_result_json(handler, 1, NULL, 0, tns_voxla_clear_play_param);
		return;
	}
	// One output is enough, either the speaker or Bluetooth; code 12 is sent when both are
	// missing.
	if (!speaker && !bt) {
		TNS_LOGE("_tns_voxla_action_play fail! no available speaker");
		tns_voxla_send_result_json(handler, 12, NULL, 0, tns_voxla_clear_play_param);
		return;
	}
	// Handler and status are stored before the start call, so an answer that comes during the call
	// already finds them.
	tns_voxla_set_play_param(handler, user, token, uri);
	tns_voxla_set_play_status(TNS_VOXLA_PLAY_REQUEST_START);
	tncs_mgr_voxla_playback_start();
}

static void _tns_voxla_execute_get_meta(voxla_handler_h handler, bundle *)
{
	tns_voxla_set_meta_param(handler);
	tns_voxla_set_meta_param_status(TNS_VOXLA_META_REQUEST_START);
	tncs_mgr_voxla_get_meta();
}

static void _tns_voxla_execute_shuffle(voxla_handler_h handler, bundle *request)
{
	int on = _tns_voxla_shuffle_mode(request);
	tns_voxla_set_shuffle_param(handler);
	tns_voxla_set_shuffle_param_status(TNS_VOXLA_SHUFFLE_REQUEST_START);
	tns_voxla_set_shuffle_param_mode(on);
	tncs_mgr_voxla_set_shuffle(on);
}

static void _tns_voxla_execute_repeat(voxla_handler_h handler, bundle *request)
{
	int mode = _tns_voxla_repeat_mode(request);
	tns_voxla_set_repeat_param(handler);
	tns_voxla_set_repeat_param_status(TNS_VOXLA_REPEAT_REQUEST_START);
	tncs_mgr_voxla_set_repeat(mode);
}

static void _tns_voxla_execute_pending_play(voxla_handler_h handler, bundle *)
{
	tns_voxla_set_pending_play_param(handler);
	tncs_mgr_voxla_pending_play();
}

/* ---- companion ---------------------------------------------------------------------- */

static int _tns_voxla_send_playback(int kind, int value, const char *uri)
{
	// Builds one playback message and returns the request manager's result, or -1 when no bundle
	// can be made. The record is copied into the bundle, so a local one will do.
	bundle *b = bundle_create();
	if (!b)
		return -1;
	// Zeroed so that fields not set here are sent as 0 instead of stack leftovers.
	tqc_request_playback_s rec = {};
	rec.kind = kind;
	rec.value = value;
	bundle_add_str(b, TQC_KEY_MSG_ID, TQC_MSG_PLAYBACK);
	bundle_add_byte(b, TQC_KEY_PLAYBACK_RECORD, &rec, sizeof(rec));
	if (uri)
		bundle_add_str(b, TQC_KEY_PLAY_URI, uri);
	int r = tn_request_mgr_playback_req(b);
	bundle_free(b);
	return r;
}

// True means the request has already been answered with code 1, so the caller must return without
// using the handler again. States other than BT_DISCONNECTED pass.
static bool _tns_voxla_link_down(voxla_handler_h handler, tns_voxla_clear_func clear)
{
	int state = tns_state_mgr_get_svc_state();
	if (state != TN_SVC_STATE_BT_DISCONNECTED)
		return false;
	TNS_LOGE("fail! state : %d", state);
	tns_voxla_send_result_json(handler, 1, NULL, 0, clear);
	return true;
}

static void _tns_voxla_send_iap_play_cmd(voxla_handler_h handler, const char *user, const char *token,
					 const char *uri)
{
	// Stored before sending. After a successful send the request stays open with no answer from
	// here; a failed send ends it with code 1 and clears the record.
	tns_voxla_set_play_param(handler, user, token, uri);
	tns_voxla_set_play_status(TNS_VOXLA_PLAY_REQUEST_START);
	int r = _tns_voxla_send_playback(TQC_REQUEST_PLAYBACK_PLAY, 0, uri);
	if (r != 0) {
		TNS_LOGE("_tns_voxla_execute_iap_play fail! err : %d", r);
		tns_voxla_send_result_json(handler, 1, NULL, 0, tns_voxla_clear_play_param);
	}
}

static void _tns_voxla_execute_iap_play(voxla_handler_h handler, bundle *request)
{
	if (_tns_voxla_link_down(handler, tns_voxla_clear_play_param))
		return;
	const char *uri = _tns_voxla_get(request, "uri");
	char *converted = _tns_voxla_check_action_uri(uri);
	_tns_voxla_send_iap_play_cmd(handler, _tns_voxla_get(request, "userId"), _tns_voxla_get(request, "accessToken"),
				     converted ? converted : uri);
	free(converted);
}

/* The track record from the shared preferences (companion mode). */
static void _tns_voxla_pref_track(tns_voxla_track_s *t)
{
	// Zeroed first, so a text preference that cannot be read leaves an empty string.
	memset(t, 0, sizeof(*t));
	preference_get_int(TQC_PREF_META_DURATION, &t->duration);
	const std::pair<const char *, char *> fields[] = {
		{TQC_PREF_META_ARTIST, t->artist}, {TQC_PREF_META_TRACK, t->title}, {TQC_PREF_META_ALBUM, t->album}};
	for (const auto &f : fields) {
		char *v = NULL;
		if (preference_get_string(f.first, &v) == PREFERENCE_ERROR_NONE && v)
			g_strlcpy(f.second, v, TNS_VOXLA_TEXT_MAX);
		// preference_get_string hands over an allocated string; after a failure v is still NULL
		// and free() does nothing.
		free(v);
	}
}

static gboolean _tns_voxla_meta_cmd_replay_timer(gpointer)
{
	// The source ends when this callback returns, so its id is dropped before the answer; a stale
	// id could later be used to remove a source that is gone. The shuffle and repeat timers do the
	// same.
	tns_voxla_set_meta_param_timer(0);
	tns_voxla_send_result_json(tns_voxla_get_meta_param_handler(), 1, NULL, 0, tns_voxla_clear_meta_param);
	return G_SOURCE_REMOVE;
}

static gboolean _tns_voxla_shuffle_cmd_replay_timer(gpointer)
{
	tns_voxla_set_shuffle_param_timer(0);
	tns_voxla_send_result_json(tns_voxla_get_shuffle_param_handler(), 1, NULL, 0, tns_voxla_clear_shuffle_param);
	return G_SOURCE_REMOVE;
}

static gboolean _tns_voxla_repeat_cmd_replay_timer(gpointer)
{
	tns_voxla_set_repeat_param_timer(0);
	tns_voxla_send_result_json(tns_voxla_get_repeat_param_handler(), 1, NULL, 0, tns_voxla_clear_repeat_param);
	return G_SOURCE_REMOVE;
}

static void _tns_voxla_execute_iap_get_meta(voxla_handler_h handler, bundle *)
{
	if (_tns_voxla_link_down(handler, tns_voxla_clear_meta_param))
		return;
	tns_voxla_set_meta_param(handler);
	tns_voxla_set_meta_param_status(TNS_VOXLA_META_REQUEST_START);
	// With the player state subscribed, the track in the preferences is taken as current and
	// answered at once; otherwise it is asked for and the answer waits.
	if (tn_req_mgr_playback_is_subscribed(TNS_VOXLA_SUBSCRIBE_PLAYER_STATE)) {
		TNS_LOGI("now subscribing current track");
		tns_voxla_track_s t;
		_tns_voxla_pref_track(&t);
		tns_voxla_send_result_json(handler, TNS_VOXLA_RESULT_SUCCESS, &t, 0, tns_voxla_clear_meta_param);
		return;
	}
	int r = tn_req_mgr_playback_request_player_state();
	// _tns_voxla_remote_track_changed ignores changes in any other status; without this the wait
	// would end by the timer with code 1.
	tns_voxla_set_meta_param_status(TNS_VOXLA_META_REQUEST_UPDATE_TRACK);
	if (r != 0) {
		TNS_LOGE("request msg fail : TQC_REQUEST_PLAYBACK_UPDATE_INFO");
		tns_voxla_send_result_json(handler, 1, NULL, 0, tns_voxla_clear_meta_param);
		return;
	}
	// Started only after the request went out, so the failure path above leaves no timer behind.
	tns_voxla_set_meta_param_timer(g_timeout_add_seconds(TNS_VOXLA_REPLAY_TIMEOUT_S, _tns_voxla_meta_cmd_replay_timer, NULL));
}

static int _tns_voxla_send_iap_shuffle_cmd(int mode)
{
	if (_tns_voxla_send_playback(TQC_REQUEST_PLAYBACK_SHUFFLE, mode, NULL) != 0) {
		TNS_LOGE("request msg fail : TQC_REQUEST_PLAYBACK_SHUFFLE");
		return 1;
	}
	return TNS_VOXLA_RESULT_SUCCESS;
}

static int _tns_voxla_send_iap_repeat_cmd(int mode)
{
	if (_tns_voxla_send_playback(TQC_REQUEST_PLAYBACK_REPEAT, mode, NULL) != 0) {
		TNS_LOGE("request msg fail : TQC_REQUEST_PLAYBACK_REPEAT");
		return 1;
	}
	return TNS_VOXLA_RESULT_SUCCESS;
}

static bool _tns_voxla_can_shuffle(void)
{
	// Starts at 0, so a value that is not filled in counts as not allowed.
	int can = 0;
	tqc_client_get_can_shuffle(&can);
	TNS_LOGI("now subscribing current context can_shuffle : %d", can);
	return can != 0;
}

static bool _tns_voxla_can_repeat(int mode)
{
	int can = 0, can_track = 0;
	tqc_client_get_can_repeat(&can);
	tqc_client_get_can_repeat_track(&can_track);
	TNS_LOGI("now subscribing current context can_repeat : %d, can_repeat_track : %d", can, can_track);
	// Repeat of one track (2) has a permission of its own. Modes 0 and 1 both need can_repeat, so
	// switching repeat off is refused as well when that is 0.
	return mode == 2 ? can_track != 0 : can != 0;
}

/* Asks the phone for its context; the answer (or the 20-s timer) ends the request. */
static void _tns_voxla_wait_context(voxla_handler_h handler, tns_voxla_clear_func clear, void (*set_status)(int),
				    void (*set_timer)(guint), GSourceFunc replay)
{
	int r = tn_req_mgr_playback_request_context_info();
	// One literal serves both actions, so it has to equal the shuffle and the repeat
	// UPDATE_CONTEXT values that _tns_voxla_remote_context_changed compares with.
	set_status(2); /* UPDATE_CONTEXT */
	if (r != 0) {
		TNS_LOGE("request msg fail : TQC_REQUEST_PLAYBACK_UPDATE_CONTEXT_INFO");
		tns_voxla_send_result_json(handler, 1, NULL, 0, clear);
		return;
	}
	set_timer(g_timeout_add_seconds(TNS_VOXLA_REPLAY_TIMEOUT_S, replay, NULL));
}

static void _tns_voxla_execute_iap_shuffle(voxla_handler_h handler, bundle *request)
{
	if (_tns_voxla_link_down(handler, tns_voxla_clear_shuffle_param))
		return;
	int on = _tns_voxla_shuffle_mode(request);
	tns_voxla_set_shuffle_param(handler);
	// Kept because the command may be sent later, from the context hook, when the request bundle
	// is no longer at hand.
	tns_voxla_set_shuffle_param_mode(on);
	tns_voxla_set_shuffle_param_status(TNS_VOXLA_SHUFFLE_REQUEST_START);
	if (tn_req_mgr_playback_is_subscribed(TNS_VOXLA_SUBSCRIBE_CONTEXT)) {
		// Without permission no command is sent and the answer is code 2; a failed send gives 1.
		int code = _tns_voxla_can_shuffle() ? _tns_voxla_send_iap_shuffle_cmd(on) : 2;
		tns_voxla_send_result_json(handler, code, NULL, 0, tns_voxla_clear_shuffle_param);
		return;
	}
	_tns_voxla_wait_context(handler, tns_voxla_clear_shuffle_param, tns_voxla_set_shuffle_param_status,
				tns_voxla_set_shuffle_param_timer, _tns_voxla_shuffle_cmd_replay_timer);
}

static void _tns_voxla_execute_iap_repeat(voxla_handler_h handler, bundle *request)
{
	if (_tns_voxla_link_down(handler, tns_voxla_clear_repeat_param))
		return;
	int mode = _tns_voxla_repeat_mode(request);
	tns_voxla_set_repeat_param(handler);
	// The converted mode is stored, 2 for one track, and the context hook passes it on without
	// converting it again.
	tns_voxla_set_repeat_param_mode(mode);
	tns_voxla_set_repeat_param_status(TNS_VOXLA_REPEAT_REQUEST_START);
	if (tn_req_mgr_playback_is_subscribed(TNS_VOXLA_SUBSCRIBE_CONTEXT)) {
		int code = _tns_voxla_can_repeat(mode) ? _tns_voxla_send_iap_repeat_cmd(mode) : 2;
		tns_voxla_send_result_json(handler, code, NULL, 0, tns_voxla_clear_repeat_param);
		return;
	}
	_tns_voxla_wait_context(handler, tns_voxla_clear_repeat_param, tns_voxla_set_repeat_param_status,
				tns_voxla_set_repeat_param_timer, _tns_voxla_repeat_cmd_replay_timer);
}

static void _tns_voxla_remote_track_changed(void *)
{
	// Track changes also come when nobody is waiting; they are ignored.
	if (tns_voxla_get_meta_param_status() != TNS_VOXLA_META_REQUEST_UPDATE_TRACK)
		return;
	tns_voxla_track_s t;
	_tns_voxla_pref_track(&t);
	tns_voxla_send_result_json(tns_voxla_get_meta_param_handler(), TNS_VOXLA_RESULT_SUCCESS, &t, 0,
				   tns_voxla_clear_meta_param);
}

static void _tns_voxla_remote_context_changed(void *)
{
	// The two checks are independent: one context change can end a waiting shuffle and a waiting
	// repeat. Permissions are read here, after the change, and not when the request came in.
	if (tns_voxla_get_shuffle_param_status() == TNS_VOXLA_SHUFFLE_REQUEST_UPDATE_CONTEXT) {
		int code = _tns_voxla_can_shuffle() ? _tns_voxla_send_iap_shuffle_cmd(tns_voxla_get_shuffle_param_mode()) : 2;
		tns_voxla_send_result_json(tns_voxla_get_shuffle_param_handler(), code, NULL, 0,
					   tns_voxla_clear_shuffle_param);
	}
	if (tns_voxla_get_repeat_param_status() == TNS_VOXLA_REPEAT_REQUEST_UPDATE_CONTEXT) {
		int mode = tns_voxla_get_repeat_param_mode();
		int code = _tns_voxla_can_repeat(mode) ? _tns_voxla_send_iap_repeat_cmd(mode) : 2;
		tns_voxla_send_result_json(tns_voxla_get_repeat_param_handler(), code, NULL, 0,
					   tns_voxla_clear_repeat_param);
	}
}

/* ---- dispatcher ---------------------------------------------------------------------- */

typedef void (*tns_voxla_handler_func)(voxla_handler_h handler, bundle *request);

// Looked up by action name. Pending play has no companion handler because the execution callback
// answers it before the lookup in that mode.
static const struct {
	const char *action;
	tns_voxla_handler_func standalone;
	tns_voxla_handler_func companion;
} voxla_handlers[] = {
	{TNS_VOXLA_ACTION_PLAY, _tns_voxla_execute_play, _tns_voxla_execute_iap_play},
	{TNS_VOXLA_ACTION_GET_CURRENT_PLAYING, _tns_voxla_execute_get_meta, _tns_voxla_execute_iap_get_meta},
	{TNS_VOXLA_ACTION_SHUFFLE, _tns_voxla_execute_shuffle, _tns_voxla_execute_iap_shuffle},
	{TNS_VOXLA_ACTION_REPEAT, _tns_voxla_execute_repeat, _tns_voxla_execute_iap_repeat},
	{TNS_VOXLA_ACTION_PENDING_PLAY, _tns_voxla_execute_pending_play, NULL},
};

/* An early answer ends only its own request: while another action runs,
 * that action keeps the current id and holds the service. */
static void _tns_voxla_early_answer(voxla_handler_h handler, int code)
{
	char *current = tns_voxla_get_action_id();
	if (current) {
		free(current);
		char *json = tns_voxla_build_result_json(code, NULL, 0, NULL);
		TNS_LOGI("action_result : %s", json);
		voxla_complete_action_execution(handler, json);
		g_free(json);
		return;
	}
	// No action holds the id, so the usual path can be used; there is no clear function because no
	// record was filled for this request.
	tns_voxla_send_result_json(handler, code, NULL, 0, NULL);
}

// Entry for new requests and for queued ones sent again. The early answers come before the lock
// and the queue, so they go out even while another action runs or the service is starting.
void _tns_voxla_execution_cb(voxla_handler_h handler, bundle *request, void *)
{
	char *action = NULL;
	if (voxla_get_action_name(handler, &action) != VOXLA_ERROR_NONE || !action) {
		TNS_LOGE("_tns_voxla_execution_cb : action_id is empty");
		return;
	}
	TNS_LOGI("_tns_voxla_execution_cb : action_id[%s]", action);
	// Set before the request is examined, so a request that is only queued counts for the exit
	// policy too. Nothing in this function sets it back.
	tn_exit_mgr_set_status(TN_EXIT_ITEM_VOXLA, 1);
	bool standalone = tn_client_get_mode() == TN_CLIENT_MODE_STANDALONE;
	if (!standalone) {
		if (strcmp(action, TNS_VOXLA_ACTION_PLAY) == 0) {
			const char *uri = _tns_voxla_get(request, "uri");
			if (!uri)
				TNS_LOGE("not support uri for remote : [%s]", "");
			else
				TNS_LOGI("checking action uri for remote : [%s]", uri);
			// In companion mode a play request needs a link, and one starting with "tunelox:nl:"
			// is refused like a missing one, both with code 13. Standalone play has no such check.
			if (!uri || strncmp(uri, "tunelox:nl:", strlen("tunelox:nl:")) == 0) {
				_tns_voxla_early_answer(handler, 13);
				free(action);
				return;
			}
		} else if (strcmp(action, TNS_VOXLA_ACTION_PENDING_PLAY) == 0) {
			_tns_voxla_early_answer(handler, TNS_VOXLA_RESULT_SUCCESS);
			free(action);
			return;
		}
	}
	tns_voxla_action_lock();
	char *current = tns_voxla_get_action_id();
	int state = tns_state_mgr_get_svc_state();
	TNS_LOGI("_tns_voxla_execution_cb : current action[%s] state[%d]", current ? current : "", state);
	// For example, a shuffle that arrives while play holds the id finds current set and is
	// appended to the list; so is a first request during start, when current is still NULL.
	if (current || state == TN_SVC_STATE_NONE || state == TN_SVC_STATE_INITIALIZING) {
		TNS_LOGI("_tns_voxla_execution_cb : save action~! : action[%s] state[%d]", action, state);
		tns_voxla_pending_req_list_append(handler, request);
		tns_voxla_action_unlock();
		free(current);
		free(action);
		return;
	}
	// Taken under the same lock as the check above; from here on, other requests are queued until
	// the id is cleared.
	tns_voxla_set_action_id(action);
	// The handler runs without the lock, since it may answer at once, and anything that led back
	// into the dispatcher from there would block on it.
	tns_voxla_action_unlock();
	TNS_LOGI("_tns_voxla_execution_cb : go action~! [%s]", action);
	for (const auto &h : voxla_handlers) {
		if (strcmp(h.action, action) != 0)
			continue;
		tns_voxla_handler_func f = standalone ? h.standalone : h.companion;
		if (f)
			f(handler, request);
		break;
	}
	free(action);
}

// Goes through the whole dispatcher again: the client mode is read afresh, and the request can be
// queued once more if an action holds the id or the service is not ready. Call it without the
// action lock.
void tns_voxla_send_pending_req(voxla_handler_h handler, bundle *request)
{
	TNS_LOGI("tns_voxla_send_pending_req");
	_tns_voxla_execution_cb(handler, request, NULL);
}

/* ---- life cycle ----------------------------------------------------------------------- */

void tns_voxla_action_init(void)
{
	// Must come before the registrations, as a callback may use the lock as soon as it is
	// registered.
	g_mutex_init(&voxla_action_lock);
	for (size_t i = 0; i < G_N_ELEMENTS(voxla_actions); i++) {
		// A failed registration is logged and the remaining actions are still registered.
		int r = voxla_set_action_execution_cb(voxla_actions[i], _tns_voxla_execution_cb, NULL);
		TNS_LOGI("%s : result[%d]", voxla_action_logs[i], r);
	}
	// If an allocation fails, that hook is left out; companion requests that wait for its change
	// then end by their timer with code 1.
	voxla_track_hook = (tn_req_mgr_playback_cb_s *)calloc(1, sizeof(*voxla_track_hook));
	voxla_context_hook = (tn_req_mgr_playback_cb_s *)calloc(1, sizeof(*voxla_context_hook));
	if (voxla_track_hook) {
		voxla_track_hook->func = _tns_voxla_remote_track_changed;
		tn_req_mgr_playback_set_remote_track_change_cb(voxla_track_hook);
	}
	if (voxla_context_hook) {
		voxla_context_hook->func = _tns_voxla_remote_context_changed;
		tn_req_mgr_playback_set_remote_context_change_cb(voxla_context_hook);
	}
}

// The order matters: callbacks go first so that no new request comes in, then each hook is
// unregistered before it is freed, then the stored requests are cleared, and the lock goes last.
void tns_voxla_action_deinit(void)
{
	voxla_unset_app_state_request_cb();
	for (const char *a : voxla_actions)
		voxla_unset_action_execution_cb(a);
	if (voxla_track_hook) {
		tn_req_mgr_playback_unset_remote_track_change_cb(voxla_track_hook);
		free(voxla_track_hook);
		voxla_track_hook = NULL;
	}
	if (voxla_context_hook) {
		tn_req_mgr_playback_unset_remote_context_change_cb(voxla_context_hook);
		free(voxla_context_hook);
		voxla_context_hook = NULL;
	}
	tns_voxla_clear_play_param();
	tns_voxla_clear_meta_param();
	tns_voxla_clear_shuffle_param();
	tns_voxla_clear_repeat_param();
	tns_voxla_clear_pending_play_param();
	// Nobody may hold or take the lock from here until the next init.
	g_mutex_clear(&voxla_action_lock);
}
