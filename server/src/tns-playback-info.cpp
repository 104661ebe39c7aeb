/*
 * Publishes what is playing and answers the media controllers that steer it. A setter writes its
 * values with tncs_published_*, broadcasts an event and, for playing state, track and album art,
 * sends an update to the main loop, which reads the values back and copies them to the
 * media-controller server, created on first need. Commands to that server are checked against
 * mode, connection and permissions, then refused, queued as playback requests, or held in the one
 * tns_pending slot. A held command is settled by a phone report, tns_playback_action_cmd_reply()
 * or a timeout. tns_playback_info_init() comes first, as it sets up that slot's lock.
 */
#include "tns-playback-info.h"
#include "voxla/tns-voxla-parameter.h"
#include "voxla/tns-voxla-result.h"

#include "service/tn-exit-manager.h"
#include "service/tncs-message-manager.h"
#include "service/tncs-connection-manager.h"
#include "service/tncs-published.h"
#include "service/tncs-util.h"
#include "tn-request-manager.h"
#include "tn-request-mgr-playback.h"
#include "tn-server-log.h"
#include "tn-subscribe-manager.h"
#include "tns-avrcp.h"
#include "tns-state-manager.h"
#include "tns-system-core.h"

#include <app_control.h>
#include <app_preference.h>
#include <media_controller.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-sound.h>
#include <tunelox-sound-manager.h>

#include <Ecore.h>
#include <glib.h>

#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

// Bits of one mask, so one update can ask for several parts; 0 asks for none and only makes sure
// that the server exists.
#define MC_UPDATE_TYPE_PLAYING_STATE 1
#define MC_UPDATE_TYPE_META_DATA 2
#define MC_UPDATE_TYPE_ALBUMART 4
#define MC_UPDATE_TYPE_SET_FOCUS 16

// After this time a held command is answered with TNS_MC_REPLY_TIMEOUT, so a client is not left
// waiting for a phone or an engine that stays silent.
#define TNS_MC_REPLY_TIMEOUT_SEC 20.0
#define TNS_PLAYING_CHECK_SEC 1.0
#define TNS_PLAYBACK_DISPLAY_OFF 2 /* the system core's display state: screen off */
#define TNS_MUSIC_CONTROL_SERVICE "com.norvale.w-media-deck.music-control-service"
#define TNS_MEDIA_CONTROLLER_APP "com.norvale.w-media-controller"

// The one command whose answer has to wait. client doubles as the mark that the slot is taken,
// since the reply sends nothing while it is NULL.
typedef struct {
	int kind;        /* tqc_request_playback_e, -1 when none */
	// The media controller's own mode number, kept as received;
	// _tns_playback_info_send_playback_request() translates it when the command finally goes out.
	int mode;
	char *client;
	// NULL for a playback state command, which came without an id and is answered through the
	// reply call that takes none.
	char *request_id;
	Ecore_Timer *reply_timer;
	bool play_start;
} tns_playback_pending_cmd_s;

// Guards tns_pending, which other threads may reach through the play-start functions. It is not
// recursive: code that answers a command must not hold it already.
static GMutex tns_cmd_lock;
static tn_req_mgr_playback_cb_s *tns_track_hook;
static tn_req_mgr_playback_cb_s *tns_context_hook;
static Ecore_Timer *tns_playing_check_timer;
static bool tns_reserved_playview;
static mc_server_h tns_mc_server;
static tns_playback_pending_cmd_s tns_pending = {-1, 0, NULL, NULL, NULL, false};

static void _tns_playback_info_media_controller_update(int type);

/* event: what the programs hear once the key holds its value (a value the
 * store refused is written again later and announced then). */
static int _tns_playback_info_set_and_notify(const char *key, int value, int event, int event_value)
{
	int ret = tncs_published_set_int(key, value, event, event_value);
	if (ret == PREFERENCE_ERROR_NONE)
		tncs_msg_mgr_broadcast_event(event, event_value);
	return ret;
}

int tns_playback_info_set_active(int active)
{
	return _tns_playback_info_set_and_notify(TQC_PREF_IS_ACTIVE, active, TQC_EVENT_ACTIVE_STATUS_CHANGED, 0);
}

int tns_playback_info_set_playing_state(int playing)
{
	int ret = _tns_playback_info_set_and_notify(TQC_PREF_IS_PLAYING, playing, TQC_EVENT_PLAYING_STATUS_CHANGED, 0);
	// Comes after the write because the update reads the value back. It is asked for even when the
	// store refused the value, as the read gives what was published last.
	_tns_playback_info_media_controller_update(MC_UPDATE_TYPE_PLAYING_STATE);
	return ret;
}

int tns_playback_info_set_shuffle_mode(int mode)
{
	return _tns_playback_info_set_and_notify(TQC_PREF_SHUFFLE, mode, TQC_EVENT_SHUFFLE_CHANGED, 0);
}

int tns_playback_info_set_repeat_mode(int mode)
{
	return _tns_playback_info_set_and_notify(TQC_PREF_REPEAT, mode, TQC_EVENT_REPEAT_CHANGED, 0);
}

int tns_playback_info_set_context(const tns_playback_context_info_s *context)
{
	if (!context) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	const int event = TQC_EVENT_CONTEXT_CHANGED;
	tncs_published_set_string(TQC_PREF_CONTEXT_ID, context->id, event);
	tncs_published_set_string(TQC_PREF_CONTEXT_TYPE, context->type, event);
	tncs_published_set_int(TQC_PREF_CAN_SHUFFLE, context->can_shuffle, event, 0);
	tncs_published_set_int(TQC_PREF_CAN_REPEAT, context->can_repeat, event, 0);
	tncs_published_set_int(TQC_PREF_CAN_REPEAT_TRACK, context->can_repeat_track, event, 0);
	// One broadcast after the last write: a program that reads the keys on this event finds the
	// whole context, not half of the old one. The event number given to each write lets a refused
	// one be announced later.
	tncs_msg_mgr_broadcast_event(event, 0);
	return 0;
}

/* As published, though the store may not hold it yet. */
static char *_tns_playback_info_get_string(const char *key)
{
	char *value = NULL;
	if (tncs_published_get_string(key, &value) != PREFERENCE_ERROR_NONE)
		return NULL;
	return value;
}

int tns_playback_info_set_track(const tns_playback_track_info_s *track)
{
	if (!track) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	const int event = TQC_EVENT_TRACK_CHANGED;
	tncs_published_set_string(TQC_PREF_META_TRACK_URI, track->uri, event);
	tncs_published_set_string(TQC_PREF_META_TRACK, track->name, event);
	tncs_published_set_string(TQC_PREF_META_TYPE, track->type, event);
	tncs_published_set_string(TQC_PREF_META_ARTIST, track->artist, event);
	tncs_published_set_string(TQC_PREF_META_ALBUM, track->album, event);
	tncs_published_set_int(TQC_PREF_META_DURATION, track->duration, event, 0);
	tncs_published_set_int(TQC_PREF_META_INDEX, track->index, event, 0);
	tncs_published_set_int(TQC_PREF_IS_SAVED, track->is_saved, event, 0);
	tncs_published_set_string(TQC_PREF_META_ALBUMART_UID, track->albumart_uid, event);

	// Read before the type is written, since the event below goes out only when old and new
	// differ: track to episode announces, track to track does not.
	char *old_type = _tns_playback_info_get_string(TQC_PREF_PLAYER_TYPE);
	TNS_LOGI("track name : %s, artist : %s, type : %s", track->name ? track->name : "",
		 track->artist ? track->artist : "", track->type ? track->type : "");
	if (tn_client_is_standalone_mode()) {
		// Standalone, the URI decides: one holding the show or the episode prefix makes the type
		// episode, and a missing URI means track.
		bool episode = track->uri && (strstr(track->uri, "tunelox:show:") || strstr(track->uri, "tunelox:episode:"));
		tncs_published_set_string(TQC_PREF_PLAYER_TYPE, episode ? "episode" : "track",
					  TQC_EVENT_PLAYER_TYPE_CHANGED);
	} else if (track->name) {
		/* The phone's reports: a report without a track keeps the type. */
		tncs_published_set_string(TQC_PREF_PLAYER_TYPE, track->is_podcast ? "episode" : "track",
					  TQC_EVENT_PLAYER_TYPE_CHANGED);
	}
	char *new_type = _tns_playback_info_get_string(TQC_PREF_PLAYER_TYPE);
	TNS_LOGI("player type [%s] -> [%s] ", old_type ? old_type : "", new_type ? new_type : "");
	if (new_type && (!old_type || strcmp(old_type, new_type) != 0))
		tncs_msg_mgr_broadcast_event(TQC_EVENT_PLAYER_TYPE_CHANGED, 0);
	free(old_type);
	free(new_type);
	tncs_msg_mgr_broadcast_event(TQC_EVENT_TRACK_CHANGED, 0);
	_tns_playback_info_media_controller_update(MC_UPDATE_TYPE_META_DATA);
	return 0;
}

int tns_playback_info_set_playing_position(int duration, int position, int playing)
{
	struct timeval tv;
	gettimeofday(&tv, NULL);
	// Milliseconds since the epoch cut to their low 32 bits and taken as signed. With tv_sec
	// 3000000 and tv_usec 250000 the sum is 3000000250, which becomes 3000000250 - 4294967296 =
	// -1294967046. The number starts over after about 49.7 days, so it is fit for differences
	// between near times, not as a date.
	int32_t now = (int32_t)(uint32_t)((uint64_t)tv.tv_sec * 1000 + (uint64_t)tv.tv_usec / 1000);
	// Time first, then duration, position and playing, for example "-1294967046:200000:15000:1".
	// One text keeps the four together, so a reader does not pair a new position with an old time.
	char *text = g_strdup_printf("%d:%d:%d:%d", now, duration, position, playing);
	TNS_LOGI("position str = [%s]", text);
	/* A text written late still gives the position: it carries its time. */
	if (tncs_published_set_string(TQC_PREF_PLAYING_POSITION, text, TQC_EVENT_PLAYING_POSITION_CHANGED) ==
	    PREFERENCE_ERROR_NONE)
		tncs_msg_mgr_broadcast_event(TQC_EVENT_PLAYING_POSITION_CHANGED, 0);
	g_free(text);
	return 0;
}

// The volume travels as the event's value too, so a program can hear the new volume without
// reading the key.
int tns_playback_info_set_remote_volume(int volume)
{
	return _tns_playback_info_set_and_notify(TQC_PREF_REMOTE_VOLUME, volume, TQC_EVENT_REMOTE_VOLUME_CHANGED,
						 volume);
}

int tns_playback_info_set_albumart(const char *uid, const char *path)
{
	if (!uid || !path) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	int result = -1;
	// Art can arrive after the track has moved on: only a uid equal to the current track's
	// publishes its path, any other gives -1 and leaves the key as it is.
	char *current = _tns_playback_info_get_string(TQC_PREF_META_ALBUMART_UID);
	if (current && strcmp(current, uid) == 0) {
		tncs_published_set_string(TQC_PREF_META_ALBUMART_URL_LARGE, path, TQC_EVENT_ALBUMART_CHANGED);
		_tns_playback_info_media_controller_update(MC_UPDATE_TYPE_ALBUMART);
		result = 0;
	}
	free(current);
	// Independent of the match above: the event goes out for any uid whose file exists, also when
	// the result is -1.
	if (access(path, F_OK) == 0)
		tncs_msg_mgr_broadcast_event(TQC_EVENT_ALBUMART_CHANGED, 0);
	return result;
}

int tns_playback_info_set_media_server(void)
{
	_tns_playback_info_media_controller_update(0);
	_tns_playback_info_media_controller_update(MC_UPDATE_TYPE_META_DATA);
	return 0;
}

int tns_playback_info_set_focus(void)
{
	_tns_playback_info_media_controller_update(MC_UPDATE_TYPE_SET_FOCUS);
	return 0;
}

int tns_playback_info_get_reserved_playview(void)
{
	return tns_reserved_playview ? 1 : 0;
}

void tns_playback_info_set_reserved_playview(int flag)
{
	tns_reserved_playview = flag != 0;
}

/* ---- playing-state effects (main loop) ---------------------------------- */

/* What the service published last, even while the store refuses it: the
 * media controller, the exit policy and the commands follow the truth. */
static int _tns_playback_info_pref_int(const char *key, int fallback)
{
	int v = fallback;
	if (tncs_published_get_int(key, &v) != PREFERENCE_ERROR_NONE)
		return fallback;
	return v;
}

static void _tns_playback_remove_playing_check_timer(void)
{
	if (tns_playing_check_timer) {
		ecore_timer_del(tns_playing_check_timer);
		tns_playing_check_timer = NULL;
	}
}

// Companion mode, one second after playing was applied: sets the playing state again on the
// server. Applying a pause removes the timer, so this does not run for a paused track.
static Eina_Bool _tns_playback_playing_check_timer_cb(void *)
{
	// Returning ECORE_CALLBACK_CANCEL makes Ecore delete the timer, so the handle is dropped
	// first; otherwise a later _tns_playback_remove_playing_check_timer() would delete it a second
	// time.
	tns_playing_check_timer = NULL;
	mc_client_h client = NULL;
	int r = mc_client_create(&client);
	if (r != MEDIA_CONTROLLER_ERROR_NONE) {
		TNS_LOGE("mc_client_create() .. [0x%x]", (unsigned)r);
		return ECORE_CALLBACK_CANCEL;
	}
	char *name = NULL;
	mc_server_state_e state = MC_SERVER_STATE_NONE;
	r = mc_client_get_latest_server_info(client, &name, &state);
	if (r == MEDIA_CONTROLLER_ERROR_NONE) {
		TNS_LOGI("latest server [%s] app [%s]", name ? name : "", TQC_SERVICE_APP_ID);
		if (tns_mc_server) {
			r = mc_server_set_playback_state(tns_mc_server, MC_PLAYBACK_STATE_PLAYING);
			if (r == MEDIA_CONTROLLER_ERROR_NONE)
				r = mc_server_update_playback_info(tns_mc_server);
			if (r != MEDIA_CONTROLLER_ERROR_NONE)
				TNS_LOGE("re-assert playing .. [0x%x]", (unsigned)r);
		}
	} else {
		TNS_LOGE("mc_client_get_latest_server_info() .. [0x%x]", (unsigned)r);
	}
	free(name);
	mc_client_destroy(client);
	return ECORE_CALLBACK_CANCEL;
}

static void _tns_playback_info_on_playing(void)
{
	/* Every update of a playing track (its data, the focus) says playing
	 * again: only a start shows the player, which pops the main program
	 * to its first screen. */
	bool started = tn_exit_mgr_get_status(TN_EXIT_ITEM_PLAYING) == 0;
	// Has to follow the read of started; set first, the status would already say playing and a
	// start could not be told from a repeat.
	tn_exit_mgr_set_status(TN_EXIT_ITEM_PLAYING, 1);
	if (tn_client_is_easy_control_allowed() == 1) {
		/* With the display off the player shows at once; else it shows
		 * when the display next goes off (the sync policy's step). */
		if (tns_system_core_get_display_state() == TNS_PLAYBACK_DISPLAY_OFF) {
			if (started)
				tncs_util_launch_main_app("playview", "show");
		} else {
			tns_reserved_playview = true;
		}
	}
	if (!tn_client_is_standalone_mode()) {
		// Restarts the second: a burst of updates leads to one check, counted from the last of
		// them.
		_tns_playback_remove_playing_check_timer();
		tns_playing_check_timer = ecore_timer_add(TNS_PLAYING_CHECK_SEC, _tns_playback_playing_check_timer_cb, NULL);
	} else {
		// Called on each update, but the AVRCP side drops a state equal to the last one it queued,
		// so repeats send nothing.
		tns_avrcp_noti_player_state(1, 0);
	}
}

static void _tns_playback_info_apply_playing_state(int playing)
{
	if (playing) {
		_tns_playback_info_on_playing();
		return;
	}
	tn_exit_mgr_set_status(TN_EXIT_ITEM_PLAYING, 0);
	// Must go with the state: a check left running would put the server back to playing after the
	// pause.
	_tns_playback_remove_playing_check_timer();
	tns_reserved_playview = false;
	if (tn_client_is_standalone_mode())
		tns_avrcp_noti_player_state(2, 0);
}

/* ---- media-controller server (main loop) -------------------------------- */

static int _tns_playback_info_is_last_server(void)
{
	mc_client_h client = NULL;
	if (mc_client_create(&client) != MEDIA_CONTROLLER_ERROR_NONE)
		return 0;
	char *name = NULL;
	mc_server_state_e state = MC_SERVER_STATE_NONE;
	// Any failure, or a missing name, counts as not being the latest server.
	int last = mc_client_get_latest_server_info(client, &name, &state) == MEDIA_CONTROLLER_ERROR_NONE && name &&
		   strcmp(name, TQC_SERVICE_APP_ID) == 0;
	free(name);
	mc_client_destroy(client);
	return last ? 1 : 0;
}

static void _tns_playback_info_set_latest_server_for_remote(void)
{
	app_control_h ac = NULL;
	if (app_control_create(&ac) != APP_CONTROL_ERROR_NONE)
		return;
	app_control_set_app_id(ac, TNS_MUSIC_CONTROL_SERVICE);
	app_control_add_extra_data(ac, TQC_KEY_MSG_ID, "set-latest-server-for-remote");
	int r = app_control_send_launch_request(ac, NULL, NULL);
	if (r != APP_CONTROL_ERROR_NONE)
		TNS_LOGE("app_control_send_launch_request() .. [0x%x]", (unsigned)r);
	app_control_destroy(ac);
}

static void _tns_playback_info_cmd_answer(const char *client, const char *request_id, int code)
{
	int r;
	// The call with an id carries the exact code, the one without only success or failure: any
	// code other than 0 goes out as -1 there. Both need an existing tns_mc_server.
	if (request_id)
		r = mc_server_send_cmd_reply(tns_mc_server, client, request_id, code, NULL);
	else
		r = mc_server_send_command_reply(tns_mc_server, client, code == 0 ? 0 : -1, NULL);
	if (r != MEDIA_CONTROLLER_ERROR_NONE)
		TNS_LOGE("mc_server_send_cmd_reply() .. [0x%x]", (unsigned)r);
}

/* Called with the command lock held. */
static void _tns_playback_clear_pending(void)
{
	if (tns_pending.reply_timer) {
		ecore_timer_del(tns_pending.reply_timer);
		tns_pending.reply_timer = NULL;
	}
	free(tns_pending.client);
	free(tns_pending.request_id);
	tns_pending.client = NULL;
	tns_pending.request_id = NULL;
	// -1 matches none of the kinds the report hooks look for, so an empty slot is passed over.
	tns_pending.kind = -1;
	tns_pending.mode = 0;
	tns_pending.play_start = false;
}

// Answers the held command and empties the slot, in one go under the lock. A second reply, say the
// engine's after the timeout, finds no client and sends nothing. Main loop only, as emptying the
// slot deletes an Ecore timer.
static void _tns_playback_action_cmd_reply_safe_cb(void *data)
{
	int code = GPOINTER_TO_INT(data);
	TNS_LOGI("reply code [%d]", code);
	g_mutex_lock(&tns_cmd_lock);
	if (tns_mc_server && tns_pending.client)
		_tns_playback_info_cmd_answer(tns_pending.client, tns_pending.request_id, code);
	else
		TNS_LOGI("no pending command");
	_tns_playback_clear_pending();
	g_mutex_unlock(&tns_cmd_lock);
	tn_exit_mgr_set_status(TN_EXIT_ITEM_CONTROL, 0);
}

void tns_playback_action_cmd_reply(int code)
{
	/* The reply timer belongs to the main loop: the answer is given there. */
	if (eina_main_loop_is())
		_tns_playback_action_cmd_reply_safe_cb(GINT_TO_POINTER(code));
	else
		tncs_util_run_on_main_loop(_tns_playback_action_cmd_reply_safe_cb, GINT_TO_POINTER(code));
}

// Marks the held command only when it came with a request id; without one, or with an empty slot,
// the flag is dropped without notice.
void tns_playback_set_action_play_start(int flag)
{
	g_mutex_lock(&tns_cmd_lock);
	if (tns_mc_server && tns_pending.client && tns_pending.request_id)
		tns_pending.play_start = flag != 0;
	g_mutex_unlock(&tns_cmd_lock);
}

int tns_playback_get_action_play_start(void)
{
	g_mutex_lock(&tns_cmd_lock);
	int flag = tns_pending.play_start ? 1 : 0;
	g_mutex_unlock(&tns_cmd_lock);
	return flag;
}

// Folds the engine's error numbers into reply codes: 0 is done, 13 and 14 are not possible, and
// the rest, 7 for instance, is failed.
int tns_playback_get_reply_code(int engine_error)
{
	if (engine_error == 0)
		return TNS_MC_REPLY_DONE;
	if (engine_error == 13 || engine_error == 14)
		return TNS_MC_REPLY_NOT_POSSIBLE;
	return TNS_MC_REPLY_FAILED;
}

static Eina_Bool _tns_playback_check_action_cmd_replay_timer(void *)
{
	g_mutex_lock(&tns_cmd_lock);
	// The timer ends with this call, so its handle goes before _tns_playback_clear_pending() could
	// delete it. The lock has to be free again before the reply, which takes it itself.
	tns_pending.reply_timer = NULL;
	g_mutex_unlock(&tns_cmd_lock);
	_tns_playback_action_cmd_reply_safe_cb(GINT_TO_POINTER(TNS_MC_REPLY_TIMEOUT));
	return ECORE_CALLBACK_CANCEL;
}

static void _tns_playback_hold_pending(const char *client, const char *request_id, int kind, int mode)
{
	g_mutex_lock(&tns_cmd_lock);
	if (tns_pending.client)
		TNS_LOGW("pending command [%d] of [%s] replaced", tns_pending.kind, tns_pending.client);
	// Also deletes the timer of the earlier command; left alone it would time out the new one too
	// early, 5 seconds after its arrival if the old one had waited 15.
	_tns_playback_clear_pending();
	tns_pending.kind = kind;
	tns_pending.mode = mode;
	tns_pending.client = client ? strdup(client) : NULL;
	tns_pending.request_id = request_id ? strdup(request_id) : NULL;
	tns_pending.reply_timer =
		ecore_timer_add(TNS_MC_REPLY_TIMEOUT_SEC, _tns_playback_check_action_cmd_replay_timer, NULL);
	g_mutex_unlock(&tns_cmd_lock);
}

static int _tns_playback_info_queue_record(int kind, int value, int position)
{
	tqc_request_playback_s record = {kind, value, position, 0, 0};
	unsigned char raw[TQC_REQUEST_PLAYBACK_SIZE];
	tqc_request_playback_encode(&record, raw);
	bundle *b = bundle_create();
	bundle_add_str(b, TQC_KEY_MSG_ID, TQC_MSG_PLAYBACK);
	bundle_add_byte(b, TQC_KEY_PLAYBACK_RECORD, raw, sizeof(raw));
	int r = tn_request_mgr_playback_req(b);
	bundle_free(b);
	return r;
}

static int _tns_playback_info_send_playback_request(const char *client, int kind, int position, int mode)
{
	int value = 0;
	// Media controller modes become the service's own numbers: shuffle on is 1, repeat on 1,
	// repeat one media 2, everything else 0. For other kinds mode is not looked at and value stays
	// 0.
	if (kind == TQC_REQUEST_PLAYBACK_SHUFFLE)
		value = mode == MC_SHUFFLE_MODE_ON ? 1 : 0;
	else if (kind == TQC_REQUEST_PLAYBACK_REPEAT)
		value = mode == MC_REPEAT_MODE_ON ? 1 : mode == MC_REPEAT_MODE_ONE_MEDIA ? 2 : 0;
	bool companion = !tn_client_is_standalone_mode();
	// A companion seek comes from the handlers with position 0 only, a return to the start, and is
	// sent as a skip to previous.
	int sent = companion && kind == TQC_REQUEST_PLAYBACK_SEEK ? TQC_REQUEST_PLAYBACK_SKIP_TO_PREV : kind;
	TNS_LOGI("playback request kind[%d] value[%d] position[%d] from [%s]", sent, value, position,
		 client ? client : "");
	if (_tns_playback_info_queue_record(sent, value, position) != 0)
		return TNS_MC_REPLY_FAILED;
	// A previous from this controller app is queued twice in companion mode. The test uses kind,
	// not sent, so a seek turned into a previous is queued once.
	if (kind == TQC_REQUEST_PLAYBACK_SKIP_TO_PREV && companion && client &&
	    strcmp(client, TNS_MEDIA_CONTROLLER_APP) == 0)
		return _tns_playback_info_queue_record(TQC_REQUEST_PLAYBACK_SKIP_TO_PREV, 0, 0) != 0 ? TNS_MC_REPLY_FAILED
												       : 0;
	return 0;
}

static bool _tns_playback_info_no_output(void)
{
	return !tqc_sound_check_speaker_available(NULL);
}

/* The common frame: -1 means the command waits as pending. */
static void _tns_playback_info_finish_command(const char *client, const char *request_id, int code)
{
	// The control status stays set for a held command, and
	// _tns_playback_action_cmd_reply_safe_cb() clears it with the answer.
	if (code < 0)
		return;
	_tns_playback_info_cmd_answer(client, request_id, code);
	tn_exit_mgr_set_status(TN_EXIT_ITEM_CONTROL, 0);
}

// Turns an action into a request kind, refuses what cannot work now, and sends the rest. Gives a
// reply code for the caller to answer with, or -1 when the command is held and answered later. The
// order of the checks decides which reason the client hears when several apply.
static int _tns_playback_info_run_action(const char *client, const char *request_id, int action)
{
	int playing = _tns_playback_info_pref_int(TQC_PREF_IS_PLAYING, 0);
	int kind;
	switch (action) {
	case MC_PLAYBACK_ACTION_PLAY:
		if (playing == 1)
			TNS_LOGI("already playing");
		kind = TQC_REQUEST_PLAYBACK_PLAY;
		break;
	// A toggle becomes a play when nothing plays; with playing 1 it falls into the pause branch
	// below, which also takes a stop.
	case MC_PLAYBACK_ACTION_TOGGLE_PLAY_PAUSE:
		if (playing != 1) {
			kind = TQC_REQUEST_PLAYBACK_PLAY;
			break;
		}
		/* fall through */
	case MC_PLAYBACK_ACTION_PAUSE:
	case MC_PLAYBACK_ACTION_STOP:
		if (playing != 1)
			TNS_LOGI("already paused");
		tunelox_sound_manager_set_focus_reacquisition(0);
		kind = TQC_REQUEST_PLAYBACK_PAUSE;
		break;
	case MC_PLAYBACK_ACTION_NEXT:
		kind = TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT;
		break;
	case MC_PLAYBACK_ACTION_PREV:
		kind = TQC_REQUEST_PLAYBACK_SKIP_TO_PREV;
		break;
	case MC_PLAYBACK_ACTION_FAST_FORWARD:
	case MC_PLAYBACK_ACTION_REWIND:
		return TNS_MC_REPLY_NOT_POSSIBLE;
	default:
		TNS_LOGE("not defined action: %d", action);
		return TNS_MC_REPLY_NOT_POSSIBLE;
	}
	bool standalone = tn_client_is_standalone_mode();
	bool play_type = kind == TQC_REQUEST_PLAYBACK_PLAY || kind == TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT ||
			 kind == TQC_REQUEST_PLAYBACK_SKIP_TO_PREV;
	// Pause is not in play_type, so neither the cellular rule nor a missing output can keep a
	// running track from being paused.
	if (standalone && play_type) {
		if (tn_client_get_offline_status() == 0 && tncs_connection_mgr_get_type() == TN_NETWORK_TYPE_CELLULAR &&
		    !tn_client_is_cellular_playing_allowed())
			return TNS_MC_REPLY_CELLULAR;
		if (_tns_playback_info_no_output())
			return TNS_MC_REPLY_NO_OUTPUT;
	}
	if (tns_state_mgr_get_svc_state() == TN_SVC_STATE_BT_DISCONNECTED)
		return TNS_MC_REPLY_BT_DISCONNECTED;
	if (!standalone && (kind == TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT || kind == TQC_REQUEST_PLAYBACK_SKIP_TO_PREV)) {
		// Without this subscription the two permissions may be out of date, so the phone is asked
		// for its player state, the command is held, and _tns_playback_info_remote_track_changed()
		// decides when the report comes.
		if (tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_PLAYER_STATE)) {
			const char *key = kind == TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT ? TQC_PREF_CAN_NEXT : TQC_PREF_CAN_PRE;
			if (_tns_playback_info_pref_int(key, 0) == 0)
				return TNS_MC_REPLY_NOT_POSSIBLE;
		} else if (tn_req_mgr_playback_request_player_state() == 0) {
			_tns_playback_hold_pending(client, request_id, kind, 0);
			return -1;
		} else {
			return TNS_MC_REPLY_FAILED;
		}
	}
	/* A play is answered when the engine starts playing, which its thread
	 * can report before the send returns: wait for it before sending. */
	if (kind == TQC_REQUEST_PLAYBACK_PLAY)
		_tns_playback_hold_pending(client, request_id, kind, 0);
	int code = _tns_playback_info_send_playback_request(client, kind, 0, 0);
	if (kind != TQC_REQUEST_PLAYBACK_PLAY)
		return code;
	if (code == 0)
		return -1;
	g_mutex_lock(&tns_cmd_lock);
	// Nothing will report on a request that was not sent. The caller answers with code, so the
	// slot is emptied first or its timer would answer the same command again.
	_tns_playback_clear_pending();
	g_mutex_unlock(&tns_cmd_lock);
	return code;
}

static void _tns_playback_info_media_controller_action_cmd_received_cb(const char *client, const char *request_id,
								       mc_playback_action_e action, void *)
{
	TNS_LOGI("action client[%s] action[%d]", client ? client : "", (int)action);
	tn_exit_mgr_set_status(TN_EXIT_ITEM_CONTROL, 1);
	_tns_playback_info_finish_command(client, request_id, _tns_playback_info_run_action(client, request_id, action));
}

static void _tns_playback_info_media_controller_state_command_received_cb(const char *client,
									  mc_playback_states_e state, void *)
{
	// Indexed by the state number, 1 to 5: state 4 gives next, 5 previous. Entry 0 only fills the
	// gap and is kept out by the range check below, which must change with the table.
	static const int actions[] = {-1, MC_PLAYBACK_ACTION_PLAY, MC_PLAYBACK_ACTION_PAUSE, MC_PLAYBACK_ACTION_STOP,
				      MC_PLAYBACK_ACTION_NEXT, MC_PLAYBACK_ACTION_PREV};
	TNS_LOGI("state command client[%s] state[%d]", client ? client : "", (int)state);
	if ((int)state < 1 || (int)state > 5) {
		int r = mc_server_send_command_reply(tns_mc_server, client, -1, NULL);
		if (r != MEDIA_CONTROLLER_ERROR_NONE)
			TNS_LOGE("mc_server_send_command_reply() .. [0x%x]", (unsigned)r);
		return;
	}
	tn_exit_mgr_set_status(TN_EXIT_ITEM_CONTROL, 1);
	_tns_playback_info_finish_command(client, NULL, _tns_playback_info_run_action(client, NULL, actions[state]));
}

static void _tns_playback_info_media_controller_position_cmd_received_cb(const char *client,
									 const char *request_id,
									 unsigned long long position, void *)
{
	TNS_LOGI("position client[%s] position[%llu]", client ? client : "", position);
	tn_exit_mgr_set_status(TN_EXIT_ITEM_CONTROL, 1);
	int code;
	// The request carries an int, so larger positions stop at the top: 3000000000 becomes
	// 2147483647 instead of turning negative.
	int pos = position > (unsigned long long)INT32_MAX ? INT32_MAX : (int)position;
	if (tns_state_mgr_get_svc_state() == TN_SVC_STATE_BT_DISCONNECTED) {
		code = TNS_MC_REPLY_BT_DISCONNECTED;
	} else if (tn_client_is_standalone_mode()) {
		code = _tns_playback_info_no_output()
			       ? TNS_MC_REPLY_NO_OUTPUT
			       : _tns_playback_info_send_playback_request(client, TQC_REQUEST_PLAYBACK_SEEK, pos, 0);
	} else if (pos != 0) {
		// Companion mode knows just one seek, to 0, which is sent as a skip to previous; so it
		// needs the permission for previous below.
		TNS_LOGI("not support seek in remote mode");
		code = TNS_MC_REPLY_NOT_POSSIBLE;
	} else if (tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_PLAYER_STATE)) {
		code = _tns_playback_info_pref_int(TQC_PREF_CAN_PRE, 0) == 0
			       ? TNS_MC_REPLY_NOT_POSSIBLE
			       : _tns_playback_info_send_playback_request(client, TQC_REQUEST_PLAYBACK_SEEK, 0, 0);
	} else if (tn_req_mgr_playback_request_player_state() == 0) {
		_tns_playback_hold_pending(client, request_id, TQC_REQUEST_PLAYBACK_SEEK, 0);
		code = -1;
	} else {
		code = TNS_MC_REPLY_FAILED;
	}
	_tns_playback_info_finish_command(client, request_id, code);
}

/* unknown: the answer while no context told the permission */
static bool _tns_playback_info_mode_allowed(int kind, int mode, int unknown = 0)
{
	if (kind == TQC_REQUEST_PLAYBACK_SHUFFLE)
		return _tns_playback_info_pref_int(TQC_PREF_CAN_SHUFFLE, unknown) != 0;
	// Repeat all and off share one permission, repeat one has its own: a context with CAN_REPEAT 1
	// and CAN_REPEAT_TRACK 0 takes the first two and refuses the third.
	if (mode == MC_REPEAT_MODE_ON || mode == MC_REPEAT_MODE_OFF)
		return _tns_playback_info_pref_int(TQC_PREF_CAN_REPEAT, unknown) != 0;
	if (mode == MC_REPEAT_MODE_ONE_MEDIA)
		return _tns_playback_info_pref_int(TQC_PREF_CAN_REPEAT_TRACK, unknown) != 0;
	return true;
}

static void _tns_playback_info_mode_command(const char *client, const char *request_id, int kind, int mode)
{
	TNS_LOGI("mode command client[%s] kind[%d] mode[%d]", client ? client : "", kind, mode);
	tn_exit_mgr_set_status(TN_EXIT_ITEM_CONTROL, 1);
	int code;
	if (tns_state_mgr_get_svc_state() == TN_SVC_STATE_BT_DISCONNECTED)
		code = TNS_MC_REPLY_BT_DISCONNECTED;
	/* What the playing context forbids is refused here in standalone
	 * mode too: the engine would refuse it after a reply of done. Before
	 * any context the engine decides. */
	else if (tn_client_is_standalone_mode())
		code = _tns_playback_info_mode_allowed(kind, mode, 1)
			       ? _tns_playback_info_send_playback_request(client, kind, 0, mode)
			       : TNS_MC_REPLY_NOT_POSSIBLE;
	else if (tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_CURRENT_CONTEXT))
		code = _tns_playback_info_mode_allowed(kind, mode)
			       ? _tns_playback_info_send_playback_request(client, kind, 0, mode)
			       : TNS_MC_REPLY_NOT_POSSIBLE;
	else if (tn_req_mgr_playback_request_context_info() == 0) {
		// The mode is held as received, because _tns_playback_info_remote_context_changed() tests
		// the permission with it before sending.
		_tns_playback_hold_pending(client, request_id, kind, mode);
		code = -1;
	} else {
		code = TNS_MC_REPLY_FAILED;
	}
	_tns_playback_info_finish_command(client, request_id, code);
}

static void _tns_playback_info_media_controller_shuffle_cmd_received_cb(const char *client, const char *request_id,
									mc_shuffle_mode_e mode, void *)
{
	_tns_playback_info_mode_command(client, request_id, TQC_REQUEST_PLAYBACK_SHUFFLE, mode);
}

static void _tns_playback_info_media_controller_repeat_cmd_received_cb(const char *client, const char *request_id,
								       mc_repeat_mode_e mode, void *)
{
	_tns_playback_info_mode_command(client, request_id, TQC_REQUEST_PLAYBACK_REPEAT, mode);
}

// Visits the servers and acts only on the music control service: true goes on with the walk, false
// ends it after a failure.
static bool _tns_playback_info_foreah_server_cb(const char *server_name, void *user_data)
{
	bundle *data = (bundle *)user_data;
	if (!server_name || strcmp(server_name, TNS_MUSIC_CONTROL_SERVICE) != 0)
		return true;
	mc_client_h client = NULL;
	if (mc_client_create(&client) != MEDIA_CONTROLLER_ERROR_NONE)
		return false;
	char *command = NULL;
	bundle_get_str(data, "command", &command);
	char *name = NULL;
	bundle_get_str(data, "clientName", &name);
	bundle *extra = bundle_create();
	bundle_add_str(extra, "clientName", name ? name : "");
	int r = mc_client_send_custom_command(client, server_name, command, extra, NULL, NULL);
	bundle_free(extra);
	mc_client_destroy(client);
	if (r != MEDIA_CONTROLLER_ERROR_NONE) {
		TNS_LOGE("mc_client_send_custom_command() .. [0x%x]", (unsigned)r);
		return false;
	}
	return true;
}

static void _tns_playback_info_send_subscribe_cmd_to_music_player(int subscribe, const char *sender)
{
	if (!sender) {
		TNS_LOGE("client name is NULL");
		return;
	}
	// A command from the service itself is not sent back to it, which would go round in circles.
	if (strcmp(sender, TNS_MUSIC_CONTROL_SERVICE) == 0)
		return;
	mc_client_h client = NULL;
	int r = mc_client_create(&client);
	if (r != MEDIA_CONTROLLER_ERROR_NONE) {
		TNS_LOGE("mc_client_create() .. [0x%x]", (unsigned)r);
		return;
	}
	bundle *walk = bundle_create();
	bundle_add_str(walk, "command", subscribe ? "SUBSCRIBE" : "UNSUBSCRIBE");
	bundle_add_str(walk, "clientName", sender);
	r = mc_client_foreach_server(client, _tns_playback_info_foreah_server_cb, walk);
	if (r != MEDIA_CONTROLLER_ERROR_NONE)
		TNS_LOGE("mc_client_foreach_server() .. [0x%x]", (unsigned)r);
	bundle_free(walk);
	mc_client_destroy(client);
}

static void _tns_playback_info_media_controller_custom_command_received_cb(const char *client, const char *command,
									   bundle *data, void *)
{
	TNS_LOGI("custom command client[%s] command[%s]", client ? client : "", command ? command : "");
	if (!command || !client)
		return;
	if (strcmp(command, "LAUNCH_UI_APP") == 0) {
		tncs_util_launch_main_app("playview", "show");
		return;
	}
	bool subscribe = strcmp(command, "SUBSCRIBE") == 0;
	if (!subscribe && strcmp(command, "UNSUBSCRIBE") != 0)
		return;
	// The music control service may speak for another client, named in the data: then that name is
	// added or removed and nothing is passed on. Otherwise the sender itself is meant and the
	// change is passed on to the service.
	char *name = NULL;
	if (strcmp(client, TNS_MUSIC_CONTROL_SERVICE) == 0 && data)
		bundle_get_str(data, "clientName", &name);
	if (name && *name) {
		if (subscribe)
			tn_subscribe_mgr_add(name);
		else
			tn_subscribe_mgr_remove(name);
		return;
	}
	if (subscribe)
		tn_subscribe_mgr_add(client);
	else
		tn_subscribe_mgr_remove(client);
	_tns_playback_info_send_subscribe_cmd_to_music_player(subscribe ? 1 : 0, client);
}

static void _tns_playback_info_media_controller_custom_cmd_received_cb(const char *client, const char *,
								       const char *command, bundle *data, void *)
{
	_tns_playback_info_media_controller_custom_command_received_cb(client, command, data, NULL);
}

// A failed registration is logged and the others go on, so the server still takes the remaining
// commands. #call puts the function's name in the log.
#define TNS_MC_REGISTER(call, cb)                                                      \
	do {                                                                           \
		int _r = call(tns_mc_server, cb, NULL);                                \
		if (_r != MEDIA_CONTROLLER_ERROR_NONE)                                 \
			TNS_LOGE("%s() .. [0x%x]", #call, (unsigned)_r);             \
	} while (0)

static bool _tns_playback_info_media_controller_server_create(void)
{
	int r = mc_server_create(&tns_mc_server);
	if (r != MEDIA_CONTROLLER_ERROR_NONE) {
		TNS_LOGE("mc_server_create() .. [0x%x]", (unsigned)r);
		// Back to NULL so that the next update tries to create it again.
		tns_mc_server = NULL;
		return false;
	}
	TNS_MC_REGISTER(mc_server_set_playback_state_command_received_cb,
			_tns_playback_info_media_controller_state_command_received_cb);
	TNS_MC_REGISTER(mc_server_set_playback_action_cmd_received_cb,
			_tns_playback_info_media_controller_action_cmd_received_cb);
	TNS_MC_REGISTER(mc_server_set_playback_position_cmd_received_cb,
			_tns_playback_info_media_controller_position_cmd_received_cb);
	TNS_MC_REGISTER(mc_server_set_shuffle_mode_cmd_received_cb,
			_tns_playback_info_media_controller_shuffle_cmd_received_cb);
	TNS_MC_REGISTER(mc_server_set_repeat_mode_cmd_received_cb,
			_tns_playback_info_media_controller_repeat_cmd_received_cb);
	TNS_MC_REGISTER(mc_server_set_custom_command_received_cb,
			_tns_playback_info_media_controller_custom_command_received_cb);
	TNS_MC_REGISTER(mc_server_set_custom_cmd_received_cb, _tns_playback_info_media_controller_custom_cmd_received_cb);
	return true;
}

static void _tns_playback_info_media_controller_server_destroy(void)
{
	if (!tns_mc_server)
		return;
	mc_server_unset_playback_state_command_received_cb(tns_mc_server);
	mc_server_unset_playback_action_cmd_received_cb(tns_mc_server);
	mc_server_unset_playback_position_cmd_received_cb(tns_mc_server);
	mc_server_unset_custom_command_received_cb(tns_mc_server);
	mc_server_unset_custom_cmd_received_cb(tns_mc_server);
	// The clients must hear the end while the handle still exists.
	mc_server_set_playback_state(tns_mc_server, MC_PLAYBACK_STATE_NONE);
	mc_server_update_playback_info(tns_mc_server);
	TNS_LOGI("MC_PLAYBACK_STATE_NONE");
	mc_server_destroy(tns_mc_server);
	tns_mc_server = NULL;
}

static void _tns_playback_info_set_state(int state)
{
	// Setting only stores the state in the handle; the update call is what shows it to clients.
	int r = mc_server_set_playback_state(tns_mc_server, (mc_playback_states_e)state);
	if (r == MEDIA_CONTROLLER_ERROR_NONE)
		r = mc_server_update_playback_info(tns_mc_server);
	if (r != MEDIA_CONTROLLER_ERROR_NONE)
		TNS_LOGE("mc_server_set_playback_state(%d) .. [0x%x]", state, (unsigned)r);
}

// Main loop end of each update. It reads the published values now rather than taking them along,
// so several queued updates all show the newest ones.
static void _tns_playback_info_media_controller_update_safe_cb(void *data)
{
	int type = GPOINTER_TO_INT(data);
	if (!tns_mc_server && !_tns_playback_info_media_controller_server_create()) {
		TNS_LOGE("INVALID PARAM RETURN");
		return;
	}
	bool standalone = tn_client_is_standalone_mode();
	if (type & MC_UPDATE_TYPE_PLAYING_STATE) {
		int playing = _tns_playback_info_pref_int(TQC_PREF_IS_PLAYING, 0);
		int active = _tns_playback_info_pref_int(TQC_PREF_IS_ACTIVE, 0);
		int state = playing ? MC_PLAYBACK_STATE_PLAYING : MC_PLAYBACK_STATE_PAUSED;
		// Standalone, playing without the active flag is shown as paused: playing 1 with active 0
		// also applies the effects of not playing. The music control service gets its request only
		// if this service is the latest server.
		if (standalone && !active && playing) {
			state = MC_PLAYBACK_STATE_PAUSED;
			if (_tns_playback_info_is_last_server())
				_tns_playback_info_set_latest_server_for_remote();
		}
		_tns_playback_info_set_state(state);
		_tns_playback_info_apply_playing_state(state == MC_PLAYBACK_STATE_PLAYING);
	}
	if (type & (MC_UPDATE_TYPE_META_DATA | MC_UPDATE_TYPE_ALBUMART)) {
		tqc_client_track_meta_h meta = NULL;
		if (tqc_client_current_track_meta_create(&meta) == 0 && meta) {
			const char *art = tqc_client_track_meta_get_albumart_path(meta);
			if (type & MC_UPDATE_TYPE_META_DATA) {
				/* The texts as published: a title the store refused
				 * still plays. */
				char *title = _tns_playback_info_get_string(TQC_PREF_META_TRACK);
				char *artist = _tns_playback_info_get_string(TQC_PREF_META_ARTIST);
				char *album = _tns_playback_info_get_string(TQC_PREF_META_ALBUM);
				mc_server_set_metadata(tns_mc_server, MC_META_MEDIA_TITLE, title ? title : "");
				mc_server_set_metadata(tns_mc_server, MC_META_MEDIA_ARTIST, artist ? artist : "");
				mc_server_set_metadata(tns_mc_server, MC_META_MEDIA_ALBUM, album ? album : "");
				mc_server_set_metadata(tns_mc_server, MC_META_MEDIA_PICTURE, art ? art : "");
				// A track without a title is not shown as playing, whatever the key says; the
				// state and its effects go to paused together.
				if (!title || !*title) {
					TNS_LOGI("No title update playback as paused");
					_tns_playback_info_set_state(MC_PLAYBACK_STATE_PAUSED);
					_tns_playback_info_apply_playing_state(0);
				}
				free(title);
				free(artist);
				free(album);
			}
			if (type & MC_UPDATE_TYPE_ALBUMART)
				mc_server_set_metadata(tns_mc_server, MC_META_MEDIA_PICTURE, art ? art : "");
			int r = mc_server_update_metadata(tns_mc_server);
			if (r != MEDIA_CONTROLLER_ERROR_NONE)
				TNS_LOGE("mc_server_update_metadata() .. [0x%x]", (unsigned)r);
			tqc_client_track_meta_destroy(meta);
			free(meta);
		}
	}
	if (type & MC_UPDATE_TYPE_SET_FOCUS) {
		int playing = _tns_playback_info_pref_int(TQC_PREF_IS_PLAYING, 0);
		// Playing is set even when nothing plays, because that is what makes this the latest
		// server; the paused state follows at once if playing is 0.
		_tns_playback_info_set_state(MC_PLAYBACK_STATE_PLAYING);
		if (!playing)
			_tns_playback_info_set_state(MC_PLAYBACK_STATE_PAUSED);
		TNS_LOGI("set latest server by playing status, playing=[%d]", playing);
		_tns_playback_info_apply_playing_state(playing);
	}
}

static void _tns_playback_info_media_controller_update(int type)
{
	int state = tns_state_mgr_get_svc_state();
	// Updates in these two states are dropped, not stored; the values stay published, so a later
	// update still finds them.
	if (state == TN_SVC_STATE_NONE || state == TN_SVC_STATE_INITIALIZING) {
		TNS_LOGI("initializing...");
		return;
	}
	tncs_util_run_on_main_loop(_tns_playback_info_media_controller_update_safe_cb, GINT_TO_POINTER(type));
}

/* ---- hooks of the phone's reports (main loop) --------------------------- */

static void _tns_playback_info_remote_track_changed(void *)
{
	// Copies the slot and lets go of the lock, because the reply below takes it again. The client
	// string must be a copy, as a replaced command frees the original.
	g_mutex_lock(&tns_cmd_lock);
	int kind = tns_pending.kind, mode = tns_pending.mode;
	char *client = tns_pending.client ? strdup(tns_pending.client) : NULL;
	g_mutex_unlock(&tns_cmd_lock);
	int code = -1;
	// Only a held skip or seek is settled here. An empty slot or a held play keeps code at -1 and
	// nothing is answered.
	if (kind == TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT)
		code = _tns_playback_info_pref_int(TQC_PREF_CAN_NEXT, 0) == 1
			       ? _tns_playback_info_send_playback_request(client, kind, 0, mode)
			       : TNS_MC_REPLY_NOT_POSSIBLE;
	else if (kind == TQC_REQUEST_PLAYBACK_SKIP_TO_PREV || kind == TQC_REQUEST_PLAYBACK_SEEK)
		code = _tns_playback_info_pref_int(TQC_PREF_CAN_PRE, 0) == 1
			       ? _tns_playback_info_send_playback_request(client, kind, 0, mode)
			       : TNS_MC_REPLY_NOT_POSSIBLE;
	free(client);
	if (code >= 0)
		tns_playback_action_cmd_reply(code);
}

static void _tns_playback_info_remote_context_changed(void *)
{
	g_mutex_lock(&tns_cmd_lock);
	int kind = tns_pending.kind, mode = tns_pending.mode;
	char *client = tns_pending.client ? strdup(tns_pending.client) : NULL;
	g_mutex_unlock(&tns_cmd_lock);
	int code = -1;
	// The counterpart for shuffle and repeat: once the context has arrived, its permissions are
	// known and the held mode is sent or refused. Other kinds are left in the slot.
	if (kind == TQC_REQUEST_PLAYBACK_SHUFFLE || kind == TQC_REQUEST_PLAYBACK_REPEAT) {
		bool allowed = kind == TQC_REQUEST_PLAYBACK_SHUFFLE
				       ? _tns_playback_info_pref_int(TQC_PREF_CAN_SHUFFLE, 0) == 1
				       : _tns_playback_info_mode_allowed(kind, mode);
		code = allowed ? _tns_playback_info_send_playback_request(client, kind, 0, mode)
			       : TNS_MC_REPLY_NOT_POSSIBLE;
	}
	free(client);
	if (code >= 0)
		tns_playback_action_cmd_reply(code);
}

// Settles a held command when the service ends up in a state where it cannot be carried out;
// transitions not named here leave it waiting.
void tns_playback_action_cmd_svc_state(int old_state, int new_state)
{
	int code = -1;
	int voice = 1;
	if (old_state == TN_SVC_STATE_INITIALIZING && new_state == TN_SVC_STATE_NETWORK_DISCONNECTED) {
		code = TNS_MC_REPLY_CELLULAR;
	} else if (old_state == TN_SVC_STATE_INITIALIZING && new_state == TN_SVC_STATE_LOGIN_REQUIRED) {
		code = TNS_MC_REPLY_LOGIN_REQUIRED;
		voice = 3;
	} else if ((old_state == TN_SVC_STATE_INITIALIZING || old_state == TN_SVC_STATE_BT_DISCONNECTED) &&
		   new_state == TN_SVC_STATE_BT_DISCONNECTED) {
		code = TNS_MC_REPLY_BT_DISCONNECTED;
	}
	if (code < 0)
		return;
	tns_playback_action_cmd_reply(code);
	// A play asked for by voice waits apart from the slot above, so it gets its own result; the
	// function handed over last is there to clear its parameter.
	if (tns_voxla_get_play_status() == TNS_VOXLA_PLAY_REQUEST_PLAY)
		tns_voxla_send_result_json(tns_voxla_get_play_param_handler(), voice, NULL, 0,
					   tns_voxla_clear_play_param);
}

/* ---- life cycle ---------------------------------------------------------- */

int tns_playback_info_init(void)
{
	// Preferences survive the process, so a 1 left by an earlier run would claim playing until the
	// first report. No event is broadcast here.
	tncs_published_set_int(TQC_PREF_IS_ACTIVE, 0, TQC_EVENT_ACTIVE_STATUS_CHANGED, 0);
	tncs_published_set_int(TQC_PREF_IS_PLAYING, 0, TQC_EVENT_PLAYING_STATUS_CHANGED, 0);
	g_mutex_init(&tns_cmd_lock);
	tns_track_hook = (tn_req_mgr_playback_cb_s *)calloc(1, sizeof(*tns_track_hook));
	tns_context_hook = (tn_req_mgr_playback_cb_s *)calloc(1, sizeof(*tns_context_hook));
	if (tns_track_hook) {
		tns_track_hook->func = _tns_playback_info_remote_track_changed;
		tn_req_mgr_playback_set_remote_track_change_cb(tns_track_hook);
	}
	if (tns_context_hook) {
		tns_context_hook->func = _tns_playback_info_remote_context_changed;
		tn_req_mgr_playback_set_remote_context_change_cb(tns_context_hook);
	}
	tn_subscribe_mgr_init();
	tns_reserved_playview = false;
	return 0;
}

int tns_playback_info_deinit(void)
{
	tncs_published_set_int(TQC_PREF_IS_ACTIVE, 0, TQC_EVENT_ACTIVE_STATUS_CHANGED, 0);
	// Asked while the server still exists; once it is destroyed the answer would no longer tell
	// whether this service was the latest.
	bool last = tns_mc_server && _tns_playback_info_is_last_server();
	_tns_playback_info_media_controller_server_destroy();
	_tns_playback_remove_playing_check_timer();
	if (last)
		_tns_playback_info_set_latest_server_for_remote();
	if (tn_client_get_mode() & TN_CLIENT_MODE_STANDALONE)
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_NONE);
	else
		tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_NONE);
	if (tns_track_hook) {
		tn_req_mgr_playback_unset_remote_track_change_cb(tns_track_hook);
		free(tns_track_hook);
		tns_track_hook = NULL;
	}
	if (tns_context_hook) {
		tn_req_mgr_playback_unset_remote_context_change_cb(tns_context_hook);
		free(tns_context_hook);
		tns_context_hook = NULL;
	}
	g_mutex_lock(&tns_cmd_lock);
	// Deletes the reply timer, which would otherwise fire later and lock a cleared mutex.
	_tns_playback_clear_pending();
	g_mutex_unlock(&tns_cmd_lock);
	g_mutex_clear(&tns_cmd_lock);
	tn_subscribe_mgr_deinit();
	tns_reserved_playview = false;
	return 0;
}
