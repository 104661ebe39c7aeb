/* The engine thread's side of the voice actions: commands 27 to 35, the
 * engine's voice callback and the voice-action timer, the answer to a
 * voice Play once the new track's metadata arrives. */
#include "../tn-server-log.h"
#include "../voxla/tns-voxla-parameter.h"
#include "../voxla/tns-voxla-result.h"
#include "tncs-manager-internal.h"
#include "tncs-manager-playback.h"
#include "tncs-manager-voxla.h"
#include "tncs-util.h"

#include <tqc-client-state.h>

#include <glib.h>
#include <stdlib.h>
#include <string.h>

// Carries a voice request from the main loop to the engine thread and sends its answer back to the
// voice handler. The queueing functions only add a command id; _tncs_mgr_voxla_command later runs
// it and reads the request's parameters from the voxla parameter store. A Play moves through the
// states REQUEST_START, REQUEST_PLAY, REQUEST_META and REQUEST_DONE, and its steps do nothing when
// they find a state other than their own. At DONE the engine is told to pause and a timer starts;
// whichever comes first, the new track's metadata or the timer, answers the request.
#define TNCS_VOXLA_CHECK_S 5
/* Restriction bits that mean "premium needed": advertisement and licence. */
#define TNCS_RESTRICT_PREMIUM (8 | 4)

static guint voxla_check_timer; /* main loop */

/* ---- queueing (main loop) ---------------------------------------------------------- */

int tncs_mgr_voxla_playback_start(void)
{
	return _tncs_mgr_add_command(TN_CMD_VOXLA_PLAYBACK_START);
}

int tncs_mgr_voxla_get_meta(void)
{
	return _tncs_mgr_add_command(TN_CMD_VOXLA_GET_META);
}

int tncs_mgr_voxla_set_shuffle(int on)
{
	return _tncs_mgr_add_command(on ? TN_CMD_VOXLA_PLAYBACK_SHUFFLE_ON : TN_CMD_VOXLA_PLAYBACK_SHUFFLE_OFF);
}

int tncs_mgr_voxla_set_repeat(int mode)
{
	return _tncs_mgr_add_command(mode == 2	 ? TN_CMD_VOXLA_PLAYBACK_REPEAT_1
				     : mode == 1 ? TN_CMD_VOXLA_PLAYBACK_REPEAT_ALL
						 : TN_CMD_VOXLA_PLAYBACK_REPEAT_OFF);
}

int tncs_mgr_voxla_pending_play(void)
{
	return _tncs_mgr_add_command(TN_CMD_VOXLA_PLAYBACK_PENDING_PLAY);
}

/* ---- answers ------------------------------------------------------------------------ */

void _tncs_mgr_voxla_track_from(const TnMetadata *m, tns_voxla_track_s *t)
{
	// g_strlcpy cuts a text that is longer than its field and still ends it with NUL, so long
	// titles are shortened, never overrun.
	memset(t, 0, sizeof(*t));
	g_strlcpy(t->title, m->track, sizeof(t->title));
	g_strlcpy(t->artist, m->artist, sizeof(t->artist));
	g_strlcpy(t->album, m->album, sizeof(t->album));
	g_strlcpy(t->image, m->album_cover_uri, sizeof(t->image));
	t->duration = (int)m->duration_ms;
}

/* Answers with the current track and position, or with neither. */
static void _tncs_mgr_voxla_answer(voxla_handler_h handler, int code, bool with_track, tns_voxla_clear_func clear)
{
	if (!with_track) {
		tns_voxla_send_result_json(handler, code, NULL, 0, clear);
		return;
	}
	TnMetadata m;
	// The record is copied into t before known is looked at, so it must hold empty texts when
	// TnGetMetadata fails without filling it.
	memset(&m, 0, sizeof(m));
	tns_voxla_track_s t;
	bool known = TnGetMetadata(&m, 0) == 0;
	_tncs_mgr_voxla_track_from(&m, &t);
	tns_voxla_send_result_json(handler, code, known ? &t : NULL, TnPlaybackGetPosition(), clear);
}

/* Shuffle or repeat: already so, restricted, or set now. */
static int _tncs_mgr_voxla_mode(voxla_handler_h handler, bool already, int restrictions, TnError (*set)(int),
				int value, tns_voxla_clear_func clear)
{
	// Tested before the restrictions, so asking for a mode that is already set succeeds even where
	// changing it is forbidden.
	if (already) {
		_tncs_mgr_voxla_answer(handler, TNS_VOXLA_RESULT_SUCCESS, true, clear);
		return 0;
	}
	if (restrictions) {
		// One premium bit is enough for result 4: restrictions 9 gives 9 & 12 = 8, so 4 is sent,
		// while restrictions 2 gives 0 and 2 is sent.
		_tncs_mgr_voxla_answer(handler, restrictions & TNCS_RESTRICT_PREMIUM ? 4 : 2, true, clear);
		return 0;
	}
	TnError r = set(value);
	if (r == 0) {
		_tncs_mgr_voxla_answer(handler, TNS_VOXLA_RESULT_SUCCESS, true, clear);
		return 0;
	}
	_tncs_mgr_voxla_answer(handler, tns_voxla_get_result_code(r), false, clear);
	return r;
}

// Gives the engine call the one-argument form that _tncs_mgr_voxla_mode takes as its set
// parameter; _tncs_mgr_enable_repeat does the same for repeat.
static TnError _tncs_mgr_enable_shuffle(int on)
{
	return TnPlaybackEnableShuffle(on);
}

static TnError _tncs_mgr_enable_repeat(int mode)
{
	return TnPlaybackEnableRepeat(mode);
}

int _tncs_mgr_voxla_command(int cmd)
{
	// Refusals such as restricted, offline or no user name return 0, because the handler already
	// has its answer. A non-zero value is an error of the engine call itself, and the handler has
	// been answered then too.
	switch (cmd) {
	case TN_CMD_VOXLA_PLAYBACK_START:
		if (tns_voxla_get_play_status() != TNS_VOXLA_PLAY_REQUEST_START)
			return 0;
		if (!TnGetCanonicalUsername()) {
			_tncs_mgr_voxla_answer(tns_voxla_get_play_param_handler(), 3, false, tns_voxla_clear_play_param);
			return 0;
		}
		// TN_CMD_VOXLA_PLAYBACK_PLAY returns at once unless it finds this state, so the state has
		// to be set for the queued command to have any effect.
		tns_voxla_set_play_status(TNS_VOXLA_PLAY_REQUEST_PLAY);
		if (tn_client_get_offline_setting())
			_tncs_mgr_voxla_answer(tns_voxla_get_play_param_handler(), 15, false, tns_voxla_clear_play_param);
		else
			_tncs_mgr_add_command(TN_CMD_VOXLA_PLAYBACK_PLAY);
		return 0;
	case TN_CMD_VOXLA_PLAYBACK_PLAY: {
		if (tns_voxla_get_play_status() != TNS_VOXLA_PLAY_REQUEST_PLAY)
			return 0;
		char *uri = tns_voxla_get_play_param_uri();
		// Set before the engine is called, since _tncs_mgr_voice_cb_on_action ignores a call in
		// any other state. A plain URI reports no voice action here, so that function is called by
		// hand with status 0 and both kinds of URI go on along the same path.
		tns_voxla_set_play_status(TNS_VOXLA_PLAY_REQUEST_META);
		TnError r;
		if (uri && strncmp(uri, "tunelox:nl:", strlen("tunelox:nl:")) == 0) {
			r = TnPerformVoiceAction(uri);
		} else {
			r = TnPlayUri(uri, 0, 0, NULL);
			if (r == 0)
				_tncs_mgr_voice_cb_on_action(NULL, 0, NULL);
		}
		free(uri);
		if (r != 0)
			_tncs_mgr_voxla_answer(tns_voxla_get_play_param_handler(), tns_voxla_get_result_code(r), false,
					       tns_voxla_clear_play_param);
		return r;
	}
	case TN_CMD_VOXLA_GET_META:
		_tncs_mgr_voxla_answer(tns_voxla_get_meta_param_handler(), tncs_mgr.active ? TNS_VOXLA_RESULT_SUCCESS : 2,
				       tncs_mgr.active, tns_voxla_clear_meta_param);
		return 0;
	case TN_CMD_VOXLA_PLAYBACK_SHUFFLE_ON:
	case TN_CMD_VOXLA_PLAYBACK_SHUFFLE_OFF: {
		// Exactly 0 or 1, as it is compared with the engine's shuffle state and then passed on as
		// the value to set.
		int on = cmd == TN_CMD_VOXLA_PLAYBACK_SHUFFLE_ON;
		return _tncs_mgr_voxla_mode(tns_voxla_get_shuffle_param_handler(), TnPlaybackIsShuffled() == on,
					    _tncs_mgr_get_playback_shuffle_restrictions(), _tncs_mgr_enable_shuffle, on,
					    tns_voxla_clear_shuffle_param);
	}
	case TN_CMD_VOXLA_PLAYBACK_REPEAT_OFF:
	case TN_CMD_VOXLA_PLAYBACK_REPEAT_ALL:
	case TN_CMD_VOXLA_PLAYBACK_REPEAT_1: {
		// Needs the three repeat ids to be consecutive in the order off, all, one:
		// TN_CMD_VOXLA_PLAYBACK_REPEAT_1 then gives 2, the same number tncs_mgr_voxla_set_repeat
		// takes. Mode 2 is checked against the track's restrictions, 0 and 1 against the
		// context's.
		int mode = cmd - TN_CMD_VOXLA_PLAYBACK_REPEAT_OFF;
		int restrictions = mode == 2 ? _tncs_mgr_get_playback_repeat_track_restrictions()
					     : _tncs_mgr_get_playback_repeat_context_restrictions();
		return _tncs_mgr_voxla_mode(tns_voxla_get_repeat_param_handler(), TnPlaybackGetRepeatMode() == mode,
					    restrictions, _tncs_mgr_enable_repeat, mode, tns_voxla_clear_repeat_param);
	}
	case TN_CMD_VOXLA_PLAYBACK_PENDING_PLAY:
		// Playback starts only if a finished voice Play or the timer left the flag set. It is
		// cleared afterwards, so a repeated command does not start playback again, yet the handler
		// gets success either way.
		if (tns_voxla_get_play_pending())
			_tncs_mgr_add_command(TN_CMD_PLAYBACK_PLAY);
		tns_voxla_clear_play_pending();
		_tncs_mgr_voxla_answer(tns_voxla_get_pending_play_param_handler(), TNS_VOXLA_RESULT_SUCCESS, false,
				       tns_voxla_clear_pending_play_param);
		return 0;
	default:
		return 0;
	}
}

/* ---- the voice-action timer (main loop) ----------------------------------------------- */

static gboolean _tncs_mgr_voxla_request_check_timer(gpointer data)
{
	// Returning G_SOURCE_REMOVE destroys this source, so the id is forgotten first; otherwise a
	// later stop or start would remove a source that no longer exists.
	voxla_check_timer = 0;
	TNS_LOGI("_tncs_mgr_voxla_request_check_timer");
	if (tns_voxla_get_play_status() == TNS_VOXLA_PLAY_REQUEST_DONE) {
		tns_voxla_send_result_json(tns_voxla_get_play_param_handler(), -1, NULL, 0, tns_voxla_clear_play_param);
		// data is the resume flag from _tncs_mgr_voice_cb_on_action. When music was playing before
		// the pause, the pending flag lets the next pending-play command take it up again.
		if (GPOINTER_TO_INT(data)) {
			TNS_LOGI("_tncs_mgr_voxla_request_check_timer resume current");
			tns_voxla_set_play_pending(1);
		}
	}
	return G_SOURCE_REMOVE;
}

static void _tncs_mgr_voxla_timer_start_cb(void *data)
{
	// At most one timer runs: a new action replaces the old timer and gets the full 5 seconds.
	if (voxla_check_timer)
		g_source_remove(voxla_check_timer);
	voxla_check_timer = g_timeout_add_seconds(TNCS_VOXLA_CHECK_S, _tncs_mgr_voxla_request_check_timer, data);
}

static void _tncs_mgr_voxla_timer_stop_cb(void *)
{
	if (voxla_check_timer) {
		TNS_LOGI("_tncs_mgr_remove_voxla_timer");
		g_source_remove(voxla_check_timer);
		voxla_check_timer = 0;
	}
}

void _tncs_mgr_voxla_deinit(void)
{
	_tncs_mgr_voxla_timer_stop_cb(NULL);
}

/* ---- engine thread -------------------------------------------------------------------- */

void _tncs_mgr_voice_cb_on_action(void *, TnError status, const char *ack_id)
{
	TNS_LOGI("voice on_action status : %d, ack_id : %s", status, ack_id ? ack_id : "");
	if (tns_voxla_get_play_status() != TNS_VOXLA_PLAY_REQUEST_META)
		return;
	if (status != 0) {
		tns_voxla_send_result_json(tns_voxla_get_play_param_handler(), tns_voxla_get_result_code(status), NULL, 0,
					   tns_voxla_clear_play_param);
		return;
	}
	tns_voxla_set_play_status(TNS_VOXLA_PLAY_REQUEST_DONE);
	// Read before the pause is queued, so it tells whether music was playing when the action was
	// accepted.
	int resume = tncs_mgr.active && tncs_mgr.engine_playing ? 1 : 0;
	tncs_util_run_on_main_loop(_tncs_mgr_add_command_cb, GINT_TO_POINTER(TN_CMD_PLAYBACK_PAUSE));
	tncs_util_run_on_main_loop(_tncs_mgr_voxla_timer_start_cb, GINT_TO_POINTER(resume));
}

void _tncs_mgr_voxla_on_metadata_changed(TnError result, const TnMetadata *track)
{
	tncs_util_run_on_main_loop(_tncs_mgr_voxla_timer_stop_cb, NULL);
	if (tns_voxla_get_play_status() != TNS_VOXLA_PLAY_REQUEST_DONE)
		return;
	TNS_LOGI("kTnPlaybackNotifyMetadataChanged VOXLA");
	// The engine was told to pause when the action was accepted, so the new track waits for a
	// pending-play command. The flag is set before the answer goes out, so a command that follows
	// the answer finds it.
	tns_voxla_set_play_pending(1);
	tns_voxla_track_s t;
	_tncs_mgr_voxla_track_from(track, &t);
	tns_voxla_send_result_json(tns_voxla_get_play_param_handler(), tns_voxla_get_result_code(result), &t,
				   TnPlaybackGetPosition(), tns_voxla_clear_play_param);
}
