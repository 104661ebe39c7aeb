/* Engine playback events and the playback entry points. */
#include "tncs-manager-playback.h"
#include "tncs-manager-voxla.h"

#include "../tn-server-log.h"
#include "../tns-playback-info.h"
#include "tncs-albumart-manager.h"
#include "tncs-manager-internal.h"
#include "tncs-message-manager.h"
#include "tncs-prefetch-manager.h"
#include "tncs-published.h"
#include "tncs-util.h"

#include <app_preference.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tunelox-sound-manager.h>

#include <Ecore.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define TNCS_PLAY_IDLE_SEC 2.0
/* The width of the engine manager's local-play text fields, terminator
 * included: URIs are kept whole up to it. */
#define TNCS_LOCAL_PLAY_FIELD 512
#define TNCS_LOCAL_PLAY_TYPE_FIELD 64
#define TNCS_PODCAST_EPISODES "tunelox:collection:podcasts:episodes"

// Holds a single pending request: a newer tncs_mgr_local_play overwrites it whole, even if the
// earlier command has not run yet. uri is heap text owned by the record and NULL when no item was
// named; the other texts are stored inline and are empty when not given.
typedef struct {
	char *uri;
	int index;
	int offset;
	char type[TNCS_LOCAL_PLAY_TYPE_FIELD];
	char parent_uri[TNCS_LOCAL_PLAY_FIELD];
	char expected_track_uri[TNCS_LOCAL_PLAY_FIELD];
} tncs_local_play_s;

// The one sink for engine audio: the data callback pushes into it, and the notifications pause,
// resume and flush it. _tncs_mgr_audio_sink lends its address, which stays valid for the life of
// the process and must not be freed.
static mtn_audio_s tncs_audio;
// Refilled by both the track-changed and the metadata-changed notification. The restriction
// getters read this copy and do not ask the engine again, so their answers are as old as the last
// of those notifications.
static TnMetadata tncs_current_track;            /* engine thread */
static tncs_local_play_s tncs_local_play_req;    /* under tncs_mgr.lock */
static Ecore_Timer *tncs_play_idle_timer;        /* main loop */
// Set from an entry point but called on the engine thread, at the end of
// _tncs_mgr_on_track_changed.
static tncs_mgr_track_changed_cb tncs_track_changed_cb;
static void *tncs_track_changed_data;

mtn_audio_s *_tncs_mgr_audio_sink(void)
{
	return &tncs_audio;
}

static bool _tncs_mgr_is_standalone(void)
{
	return tn_client_get_mode() == TN_CLIENT_MODE_STANDALONE;
}

/* ---- metadata ------------------------------------------------------------ */

static void _tncs_mgr_log_metadata(const TnMetadata *m)
{
	TNS_LOGI("playback_source[%s] playback_source_uri[%s]", m->playback_source, m->playback_source_uri);
	TNS_LOGI("track[%s] track_uri[%s] original_track_uri[%s]", m->track, m->track_uri, m->original_track_uri);
	TNS_LOGI("artist[%s] artist_uri[%s] album[%s] album_uri[%s] album_cover_uri[%s]", m->artist, m->artist_uri,
		 m->album, m->album_uri, m->album_cover_uri);
	TNS_LOGI("duration_ms[%u] index[%u] original_index[%u] bitrate[%u] playback_id[%.36s]", m->duration_ms,
		 m->index, m->original_index, m->bitrate, m->playback_id);
	TNS_LOGI("disallow pausing[0x%x] resuming[0x%x] seeking[0x%x] peeking_prev[0x%x] peeking_next[0x%x]",
		 m->disallow_pausing_reasons, m->disallow_resuming_reasons, m->disallow_seeking_reasons,
		 m->disallow_peeking_prev_reasons, m->disallow_peeking_next_reasons);
	TNS_LOGI("disallow skipping_prev[0x%x] skipping_next[0x%x] repeat_context[0x%x] repeat_track[0x%x] "
		 "shuffle[0x%x]",
		 m->disallow_skipping_prev_reasons, m->disallow_skipping_next_reasons,
		 m->disallow_toggling_repeat_context_reasons, m->disallow_toggling_repeat_track_reasons,
		 m->disallow_toggling_shuffle_reasons);
}

/* The item type of a context URI. Fresh text. */
static char *_tncs_mgr_get_item_type_by_uri(const char *uri)
{
	if (!uri)
		return strdup("");
	gchar **parts = g_strsplit(uri, ":", 0);
	guint n = g_strv_length(parts);
	char *type;
	// Three to five parts starting with "tunelox" give the second part, so "tunelox:album:X" gives
	// "album" and "tunelox:collection:podcasts:episodes" gives "collection".
	// "tunelox:user:X:playlist:Y" is the exception: its second part would say "user", so the
	// fourth decides and the result is "playlist". Text of another shape is returned whole.
	if (n >= 3 && n <= 5 && strcmp(parts[0], "tunelox") == 0) {
		if (n >= 4 && strcmp(parts[1], "user") == 0 && strcmp(parts[3], "playlist") == 0)
			type = strdup("playlist");
		else
			type = strdup(parts[1]);
	} else {
		type = strdup(uri);
	}
	g_strfreev(parts);
	return type;
}

/* Logs the name of every reason set in mask. */
static int _tncs_mgr_log_restrictions(const char *what, int mask)
{
	// The position in this table is the bit number, so the order must not change. A mask of 0x12
	// has bits 1 and 4 set and logs NOT_PAUSED and NO_PREV_TRACK.
	static const char *const names[] = {
		"TN_PLAYBACK_RESTRICTION_ALREADY_PAUSED", "TN_PLAYBACK_RESTRICTION_NOT_PAUSED",
		"TN_PLAYBACK_RESTRICTION_LICENSE_DISALLOW", "TN_PLAYBACK_RESTRICTION_AD_DISALLOW",
		"TN_PLAYBACK_RESTRICTION_NO_PREV_TRACK", "TN_PLAYBACK_RESTRICTION_NO_NEXT_TRACK",
		"TN_PLAYBACK_RESTRICTION_UNKNOWN", "TN_PLAYBACK_RESTRICTION_ENDLESS_CONTEXT"};
	if (mask == 0)
		TNS_LOGI("%s: TN_PLAYBACK_RESTRICTION_NONE", what);
	for (int i = 0; i < 8; i++)
		if (mask & (1 << i))
			TNS_LOGI("%s: %s", what, names[i]);
	// The mask goes back unchanged, including bits above 7 that have no name here, so a caller
	// testing for 0 still sees an unnamed restriction.
	return mask;
}

int _tncs_mgr_get_playback_shuffle_restrictions(void)
{
	return _tncs_mgr_log_restrictions("shuffle", (int)tncs_current_track.disallow_toggling_shuffle_reasons);
}

int _tncs_mgr_get_playback_repeat_context_restrictions(void)
{
	return _tncs_mgr_log_restrictions("repeat context",
					  (int)tncs_current_track.disallow_toggling_repeat_context_reasons);
}

int _tncs_mgr_get_playback_repeat_track_restrictions(void)
{
	return _tncs_mgr_log_restrictions("repeat track",
					  (int)tncs_current_track.disallow_toggling_repeat_track_reasons);
}

void _tncs_mgr_update_repeat_state(void)
{
	// Only the low 16 bits count as the mode: 0x10002 is reduced to 2. Values other than 1 and 2
	// are published as 0, no repeat.
	int mode = TnPlaybackGetRepeatMode() & 0xffff;
	tns_playback_info_set_repeat_mode(mode == 1 ? 1 : mode == 2 ? 2 : 0);
}

void _tncs_mgr_update_playing_position(void)
{
	uint32_t position = TnPlaybackGetPosition();
	// A local record is used so that a failed read here cannot disturb tncs_current_track.
	TnMetadata m;
	memset(&m, 0, sizeof(m));
	int duration = 0;
	TnError r = TnGetMetadata(&m, 0);
	if (r == 0) {
		duration = (int)m.duration_ms;
	} else {
		TNS_LOGE("TnGetMetadata() .. [%d]", r);
		// Without engine metadata the duration last kept in the preferences stands in, so the
		// position is still published against a usable length.
		preference_get_int(TQC_PREF_META_DURATION, &duration);
	}
	tns_playback_info_set_playing_position(duration, (int)position, tncs_mgr.engine_playing);
}

/* The skip controls of every program follow these keys; the engine
 * refuses a skip its context forbids. */
static void _tncs_mgr_publish_skip_allowed(void)
{
	tncs_published_set_int(TQC_PREF_CAN_NEXT, 1, TQC_EVENT_TRACK_CHANGED, 0);
	tncs_published_set_int(TQC_PREF_CAN_PRE, 1, TQC_EVENT_TRACK_CHANGED, 0);
}

static void _tncs_mgr_on_track_changed(void)
{
	// Cleared before the read so that nothing of the previous track survives a failed one; the
	// steps below run in either case.
	memset(&tncs_current_track, 0, sizeof(tncs_current_track));
	TnError r = TnGetMetadata(&tncs_current_track, 0);
	if (r == 0)
		_tncs_mgr_log_metadata(&tncs_current_track);
	else
		TNS_LOGE("Track event: start of unknown track [error = %d]", r);
	if (tncs_mgr.active)
		_tncs_mgr_publish_skip_allowed();
	char *art = NULL;
	// The album art manager may know a path whose file is gone from disk. Such a path is dropped,
	// and the track is published with a NULL art path.
	if (tncs_current_track.album_cover_uri[0] &&
	    tncs_albumart_mgr_get_local_path(tncs_current_track.album_cover_uri, &art) == 0 && art &&
	    access(art, F_OK) != 0) {
		free(art);
		art = NULL;
	}
	// The record only borrows its texts: they point into tncs_current_track and art, which is why
	// art is freed after tns_playback_info_set_track and not before.
	tns_playback_track_info_s track = {};
	track.uri = tncs_current_track.track_uri;
	track.name = tncs_current_track.track;
	track.artist = tncs_current_track.artist;
	track.album = tncs_current_track.album;
	track.albumart_uid = tncs_current_track.album_cover_uri;
	track.albumart_path = art;
	track.duration = (int)tncs_current_track.duration_ms;
	track.index = (int)tncs_current_track.original_index;
	tns_playback_info_set_track(&track);
	free(art);
	_tncs_mgr_update_playing_position();
	// Called last, when the new track and its position have already been published, so the
	// receiver can read both.
	if (tncs_track_changed_cb)
		tncs_track_changed_cb(tncs_track_changed_data);
}

static void _tncs_mgr_on_metadata_changed(void)
{
	memset(&tncs_current_track, 0, sizeof(tncs_current_track));
	TnError r = TnGetMetadata(&tncs_current_track, 0);
	if (r != 0) {
		TNS_LOGE("TnGetMetadata() .. [%d]", r);
		// The voxla side hears of the failure through r. The early return leaves metadata_received
		// and the published context as they were.
		_tncs_mgr_voxla_on_metadata_changed(r, &tncs_current_track);
		return;
	}
	_tncs_mgr_log_metadata(&tncs_current_track);
	char *type = _tncs_mgr_get_item_type_by_uri(tncs_current_track.playback_source_uri);
	TNS_LOGI("source [%s] (%s, type:%s), index[%u]", tncs_current_track.playback_source,
		 tncs_current_track.playback_source_uri, type, tncs_current_track.original_index);
	tns_playback_context_info_s context = {};
	context.id = tncs_current_track.playback_source_uri;
	context.type = type;
	context.name = tncs_current_track.playback_source;
	context.track_uri = tncs_current_track.track_uri;
	context.index = (int)tncs_current_track.original_index;
	// A control is offered only when its mask is exactly 0; a single restriction bit of whatever
	// kind turns it off.
	context.can_shuffle = _tncs_mgr_get_playback_shuffle_restrictions() == 0;
	context.can_repeat = _tncs_mgr_get_playback_repeat_context_restrictions() == 0;
	context.can_repeat_track = _tncs_mgr_get_playback_repeat_track_restrictions() == 0;
	context.online = tn_client_get_offline_status() == 0;
	// Clears the "no_track" mark that tncs_mgr_broadcast_no_track leaves under this key, since a
	// context now exists.
	tncs_published_set_string(TQC_PREF_META_TYPE, "", TQC_EVENT_TRACK_CHANGED);
	tns_playback_info_set_context(&context);
	free(type);
	// Set only after a successful read. _tncs_mgr_play_request_idle_timer tests it to decide
	// whether the engine has a context or the saved one must be played.
	tncs_mgr.metadata_received = 1;
	_tncs_mgr_voxla_on_metadata_changed(r, &tncs_current_track);
}

/* ---- playback callbacks (engine thread) ---------------------------------- */

void _tncs_mgr_playback_cb_on_notify(void *, int event)
{
	bool standalone = _tncs_mgr_is_standalone();
	switch (event) {
	case kTnPlaybackNotifyPlay: {
		TNS_LOGI("kTnPlaybackNotifyPlay");
		// Stays 0 outside standalone mode, where no focus is requested, so the reply below is then
		// TNS_MC_REPLY_DONE.
		int focus = 0;
		if (standalone) {
			focus = tunelox_sound_manager_acquire_focus(1);
			if (focus != 0)
				TNS_LOGE("acquire focus .. [0x%x]", (unsigned)focus);
		}
		if (tncs_mgr.active)
			mtn_audio_pause(&tncs_audio, 0);
		tncs_mgr.engine_playing = 1;
		tns_playback_info_set_playing_state(1);
		tncs_util_run_on_main_loop(_tncs_mgr_add_command_cb, GINT_TO_POINTER(TN_CMD_PLAYBACK_UPDATE_POSITION));
		// A reply is sent only when a play action is waiting for one. It comes after the playing
		// state is published, and a focus error turns it into TNS_MC_REPLY_FAILED.
		if (tns_playback_get_action_play_start())
			tns_playback_action_cmd_reply(focus != 0 ? TNS_MC_REPLY_FAILED : TNS_MC_REPLY_DONE);
		break;
	}
	case kTnPlaybackNotifyPause:
		TNS_LOGI("kTnPlaybackNotifyPause");
		if (standalone) {
			int r = tunelox_sound_manager_release_focus(1);
			if (r != 0)
				TNS_LOGE("release focus .. [0x%x]", (unsigned)r);
			// pause_requested tells a pause that was asked for from one the engine made by itself.
			// Without it, focus reacquisition is switched off; with it, that setting is left alone
			// and the flag is used up, so it covers one pause notification. Outside standalone
			// mode the flag is not touched.
			if (!tncs_mgr.pause_requested) {
				TNS_LOGI("g_cmd_playback_pause is false set to reacquisition false");
				tunelox_sound_manager_set_focus_reacquisition(false);
			} else {
				tncs_mgr.pause_requested = 0;
			}
		}
		// Must come before engine_playing is cleared below: the sink is paused only on a change
		// from playing, and a repeated pause notification leaves it alone.
		if (tncs_mgr.active && tncs_mgr.engine_playing)
			mtn_audio_pause(&tncs_audio, 1);
		tncs_mgr.engine_playing = 0;
		tns_playback_info_set_playing_state(0);
		tncs_util_run_on_main_loop(_tncs_mgr_add_command_cb, GINT_TO_POINTER(TN_CMD_PLAYBACK_UPDATE_POSITION));
		break;
	case kTnPlaybackNotifyTrackChanged:
		TNS_LOGI("kTnPlaybackNotifyTrackChanged");
		_tncs_mgr_on_track_changed();
		break;
	case kTnPlaybackNotifyNext:
	case kTnPlaybackNotifyPrev:
		TNS_LOGI("kTnPlaybackNotify%s", event == kTnPlaybackNotifyNext ? "Next" : "Prev");
		// A skip only takes the audio focus here. The new track is published when its own
		// track-changed notification arrives.
		if (standalone) {
			int r = tunelox_sound_manager_acquire_focus(1);
			if (r != 0)
				TNS_LOGE("acquire focus .. [0x%x]", (unsigned)r);
		}
		break;
	case kTnPlaybackNotifyShuffleOn:
	case kTnPlaybackNotifyShuffleOff:
		tns_playback_info_set_shuffle_mode(event == kTnPlaybackNotifyShuffleOn ? 1 : 0);
		break;
	case kTnPlaybackNotifyRepeatOn:
	case kTnPlaybackNotifyRepeatOff:
		TNS_LOGI("kTnPlaybackNotifyRepeat%s", event == kTnPlaybackNotifyRepeatOn ? "On" : "Off");
		_tncs_mgr_update_repeat_state();
		break;
	case kTnPlaybackNotifyBecameActive:
		TNS_LOGI("kTnPlaybackNotifyBecameActive");
		tncs_mgr.active = 1;
		/* The first track of a session starts before the watch is the
		 * active device: without this its skips would stay refused
		 * until the next track. Written before the events below, which
		 * make the programs read them. */
		_tncs_mgr_publish_skip_allowed();
		tns_playback_info_set_active(1);
		// The playing state is published again because play may have been notified before this
		// device became active.
		tns_playback_info_set_playing_state(tncs_mgr.engine_playing);
		break;
	case kTnPlaybackNotifyBecameInactive:
		TNS_LOGI("kTnPlaybackNotifyBecameInactive");
		// Losing the active role stops the sink but keeps engine_playing, which only the play and
		// pause notifications change; the value published below is therefore still the engine's
		// own state.
		if (tncs_mgr.active && tncs_mgr.engine_playing)
			mtn_audio_pause(&tncs_audio, 1);
		tncs_mgr.active = 0;
		tns_playback_info_set_active(0);
		tns_playback_info_set_playing_state(tncs_mgr.engine_playing);
		break;
	case kTnPlaybackNotifyLostPermission:
		TNS_LOGI("kTnPlaybackNotifyLostPermission");
		break;
	case kTnPlaybackEventAudioFlush:
		TNS_LOGI("kTnPlaybackEventAudioFlush");
		mtn_audio_flush(&tncs_audio);
		break;
	case kTnPlaybackNotifyAudioDeliveryDone:
		TNS_LOGI("kTnPlaybackNotifyAudioDeliveryDone");
		break;
	case kTnPlaybackNotifyTrackDelivered:
		TNS_LOGI("kTnPlaybackNotifyTrackDelivered");
		break;
	case kTnPlaybackNotifyMetadataChanged:
		TNS_LOGI("kTnPlaybackNotifyMetadataChanged");
		_tncs_mgr_on_metadata_changed();
		break;
	case kTnPlaybackNotifyNetworkRequired:
		TNS_LOGI("kTnPlaybackNotifyNetworkRequired");
		/* The timer's start queues the pause. */
		if (tncs_mgr.engine_playing)
			tncs_util_run_on_main_loop([](void *) { _tncs_mgr_create_network_required_timer(); }, NULL);
		break;
	default:
		TNS_LOGI("Not defined [%d]", event);
		break;
	}
}

uint32_t _tncs_mgr_playback_cb_on_audio_data(void *, const TnAudioFormat *format, const int16_t *samples,
					     uint32_t frames)
{
	if (!format)
		return 0;
	// The sink takes a signed count, so a larger one is cut to INT32_MAX: 3000000000 frames would
	// turn negative in a plain cast, and 2147483647 are offered instead.
	int32_t n = frames > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)frames;
	// The engine gets the sink's own result back, not the number of frames it offered.
	return (uint32_t)mtn_audio_push_sample(&tncs_audio, format->sample_rate, format->channels, samples, n);
}

void _tncs_mgr_playback_cb_on_seek(void *, uint32_t position_ms)
{
	TNS_LOGI("Playback status: seeked to %u", position_ms);
	tncs_util_run_on_main_loop(_tncs_mgr_add_command_cb, GINT_TO_POINTER(TN_CMD_PLAYBACK_UPDATE_POSITION));
}

void _tncs_mgr_track_relinked_cb(void *, const char *original, const char *new_uri)
{
	TNS_LOGI("original[%s], new[%s]", original ? original : "", new_uri ? new_uri : "");
}

void _tncs_mgr_track_removed_cb(void *, const char *uri)
{
	TNS_LOGI("removed : %s", uri ? uri : "");
}

/* ---- entry points (main loop) -------------------------------------------- */

int tncs_mgr_play(void)
{
	return _tncs_mgr_add_command(TN_CMD_PLAYBACK_PLAY);
}

int tncs_mgr_pause(void)
{
	return _tncs_mgr_add_command(TN_CMD_PLAYBACK_PAUSE);
}

int tncs_mgr_toggle_play_pause(void)
{
	// The choice rests on the last play or pause notification, not on commands that are still
	// queued.
	return _tncs_mgr_add_command(tncs_mgr.engine_playing ? TN_CMD_PLAYBACK_PAUSE : TN_CMD_PLAYBACK_PLAY);
}

int tncs_mgr_skip_to_next(void)
{
	return _tncs_mgr_add_command(TN_CMD_PLAYBACK_SKIP_TO_NEXT);
}

int tncs_mgr_skip_to_prev(void)
{
	return _tncs_mgr_add_command(TN_CMD_PLAYBACK_SKIP_TO_PREV);
}

int tncs_mgr_seek(int ms)
{
	// The command carries no argument, so the position must be stored before it is queued. There
	// is one slot: a second seek made before the first has run replaces its position.
	g_mutex_lock(&tncs_mgr.lock);
	tncs_mgr.seek_position = ms;
	g_mutex_unlock(&tncs_mgr.lock);
	return _tncs_mgr_add_command(TN_CMD_PLAYBACK_SEEK);
}

int tncs_mgr_seek_relative(int ms)
{
	g_mutex_lock(&tncs_mgr.lock);
	// Kept in a field of its own, so a relative seek and an absolute one waiting together do not
	// overwrite each other.
	tncs_mgr.seek_offset = ms;
	g_mutex_unlock(&tncs_mgr.lock);
	return _tncs_mgr_add_command(TN_CMD_PLAYBACK_SEEK_TO_RELATIVE);
}

int tncs_mgr_set_shuffle(int on)
{
	return _tncs_mgr_add_command(on ? TN_CMD_PLAYBACK_SHUFFLE_ON : TN_CMD_PLAYBACK_SHUFFLE_OFF);
}

int tncs_mgr_set_repeat(int mode)
{
	// Uses the same numbers as _tncs_mgr_update_repeat_state publishes: 2 repeats one track, 1
	// repeats the context, and other values switch repeat off.
	return _tncs_mgr_add_command(mode == 2 ? TN_CMD_PLAYBACK_REPEAT_1
				     : mode == 1 ? TN_CMD_PLAYBACK_REPEAT_ALL
						 : TN_CMD_PLAYBACK_REPEAT_OFF);
}

int tncs_mgr_is_playing(void)
{
	return tncs_mgr.engine_playing;
}

int tncs_mgr_is_active(void)
{
	return tncs_mgr.active;
}

static bool _tncs_mgr_fits(const char *text, size_t field)
{
	// The comparison is strict to leave room for the terminator: with a field of 512, a text of
	// 511 bytes fits and one of 512 does not. NULL fits, as it is stored as empty text.
	return !text || strlen(text) < field;
}

int tncs_mgr_local_play(const char *uri, int index, int offset, const char *type, const char *parent_uri,
			const char *expected_track_uri)
{
	/* A cut URI would play another item: refused instead. */
	if (!_tncs_mgr_fits(uri, TNCS_LOCAL_PLAY_FIELD) || !_tncs_mgr_fits(type, TNCS_LOCAL_PLAY_TYPE_FIELD) ||
	    !_tncs_mgr_fits(parent_uri, TNCS_LOCAL_PLAY_FIELD) ||
	    !_tncs_mgr_fits(expected_track_uri, TNCS_LOCAL_PLAY_FIELD)) {
		// The lengths are checked before the lock is taken and before the stored request is
		// touched, so a refused call leaves an earlier request intact.
		TNS_LOGE("local play: a text is too long");
		return -1;
	}
	g_mutex_lock(&tncs_mgr.lock);
	// The previous uri is released under the lock, because _tncs_mgr_run_local_play passes that
	// same pointer to the engine while holding it.
	free(tncs_local_play_req.uri);
	tncs_local_play_req.uri = uri && *uri ? strdup(uri) : NULL;
	tncs_local_play_req.index = index;
	tncs_local_play_req.offset = offset;
	snprintf(tncs_local_play_req.type, sizeof(tncs_local_play_req.type), "%s", type ? type : "");
	snprintf(tncs_local_play_req.parent_uri, sizeof(tncs_local_play_req.parent_uri), "%s",
		 parent_uri ? parent_uri : "");
	snprintf(tncs_local_play_req.expected_track_uri, sizeof(tncs_local_play_req.expected_track_uri), "%s",
		 expected_track_uri ? expected_track_uri : "");
	g_mutex_unlock(&tncs_mgr.lock);
	int cmd = TN_CMD_LOCAL_PLAY;
	// When the client is offline and no prefetched metadata exists for the item, the item's track
	// list cannot be relied on. If the caller named the expected track, that track is played
	// alone.
	if (expected_track_uri && *expected_track_uri && tn_client_get_offline_status() != 0 &&
	    !tncs_prefetch_is_metadata_exist(uri))
		cmd = TN_CMD_LOCAL_PLAY_TRACK_ONLY;
	// The podcast episodes collection is played by its single episode, online or offline: the
	// expected track is the episode and the collection itself is not passed to the engine.
	if (parent_uri && strcmp(parent_uri, TNCS_PODCAST_EPISODES) == 0)
		cmd = TN_CMD_LOCAL_PLAY_TRACK_ONLY;
	return _tncs_mgr_add_command(cmd);
}

TnError _tncs_mgr_run_local_play(int cmd)
{
	TnError r;
	// Held across the engine call because the stored texts are passed by pointer; a new
	// tncs_mgr_local_play could otherwise free uri while it is being read.
	g_mutex_lock(&tncs_mgr.lock);
	if (cmd == TN_CMD_LOCAL_PLAY_TRACK_ONLY)
		r = TnPlayUri(tncs_local_play_req.expected_track_uri, 0, tncs_local_play_req.offset, NULL);
	else if (tncs_local_play_req.uri)
		r = TnPlayUri(tncs_local_play_req.uri, tncs_local_play_req.index, tncs_local_play_req.offset,
			      tncs_local_play_req.type);
	else
		r = TnPlayPreset(1, 0, 0, 0);
	g_mutex_unlock(&tncs_mgr.lock);
	return r;
}

static char *_tncs_mgr_pref_string(const char *key)
{
	char *v = NULL;
	// Returns heap text for the caller to free, or NULL when the preference cannot be read.
	if (preference_get_string(key, &v) != PREFERENCE_ERROR_NONE)
		return NULL;
	return v;
}

void _tncs_mgr_play_with_saved_context(void)
{
	char *id = _tncs_mgr_pref_string(TQC_PREF_CONTEXT_ID);
	char *type = _tncs_mgr_pref_string(TQC_PREF_CONTEXT_TYPE);
	char *track = _tncs_mgr_pref_string(TQC_PREF_META_TRACK_URI);
	int index = 0;
	preference_get_int(TQC_PREF_META_INDEX, &index);
	TNS_LOGI("play with context[%s(%s) %s %d]", id ? id : "", type ? type : "", track ? track : "", index);
	// The saved context serves as both the item and its parent, and the saved track as the
	// expected one, so the offline rule of tncs_mgr_local_play can fall back to that track. The
	// texts are copied there, which is why they can be freed right after. A missing context passes
	// NULL, and the full play command then starts a preset.
	tncs_mgr_local_play(id, index, 0, type, id, track);
	free(id);
	free(type);
	free(track);
}

static Eina_Bool _tncs_mgr_play_request_idle_timer(void *)
{
	// The timer ends when this callback returns, so its handle is forgotten first; the start and
	// cancel callbacks would otherwise delete a timer that no longer exists.
	tncs_play_idle_timer = NULL;
	// Metadata that arrived within the two seconds means the engine found something to play, and
	// the saved context is then left alone.
	if (!tncs_mgr.metadata_received) {
		TNS_LOGI("play requested but context not update");
		_tncs_mgr_play_with_saved_context();
	}
	return ECORE_CALLBACK_CANCEL;
}

static void _tncs_mgr_play_idle_timer_start_cb(void *)
{
	// A new start replaces a running timer, so the two seconds count from the latest play request
	// and the fallback runs once.
	if (tncs_play_idle_timer)
		ecore_timer_del(tncs_play_idle_timer);
	tncs_play_idle_timer = ecore_timer_add(TNCS_PLAY_IDLE_SEC, _tncs_mgr_play_request_idle_timer, NULL);
}

static void _tncs_mgr_play_idle_timer_cancel_cb(void *)
{
	if (tncs_play_idle_timer) {
		ecore_timer_del(tncs_play_idle_timer);
		tncs_play_idle_timer = NULL;
	}
}

void _tncs_mgr_play_idle_timer_start(void)
{
	// Ecore timers belong to the main loop, so the start is handed over to it. The cancel takes
	// the same way, which keeps the timer handle on one thread.
	tncs_util_run_on_main_loop(_tncs_mgr_play_idle_timer_start_cb, NULL);
}

void _tncs_mgr_play_idle_timer_cancel(void)
{
	tncs_util_run_on_main_loop(_tncs_mgr_play_idle_timer_cancel_cb, NULL);
}

int tncs_mgr_broadcast_no_track(void)
{
	TNS_LOGI("no track");
	// The mark is written before the event goes out, so a program that reads the key on receiving
	// the event finds "no_track". The next successful metadata change clears it.
	tncs_published_set_string(TQC_PREF_META_TYPE, "no_track", TQC_EVENT_TRACK_CHANGED);
	tncs_msg_mgr_broadcast_event(TQC_EVENT_TRACK_CHANGED, 0);
	return 0;
}

int tncs_mgr_set_track_changed_cb(tncs_mgr_track_changed_cb callback, void *user_data)
{
	tncs_track_changed_cb = callback;
	tncs_track_changed_data = user_data;
	return 0;
}

void _tncs_mgr_albumart_download_done_cb(void *, const char *image_id, const char *path)
{
	// The file is checked again at this point, so a path is published only when it can be opened
	// by name; otherwise the empty path set by tncs_mgr_download_image stays.
	if (path && access(path, F_OK) == 0)
		tns_playback_info_set_albumart(image_id, path);
	else
		TNS_LOGE("file does not exist");
}

int tncs_mgr_download_image(const char *image_id)
{
	if (!image_id || !*image_id) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	char url[255];
	memset(url, 0, sizeof(url));
	// The lock covers only the engine call. The album art lookup and the download start below run
	// without it.
	g_mutex_lock(&tncs_mgr.lock);
	TnError r = TnGetMetadataImageURL(image_id, url, sizeof(url));
	g_mutex_unlock(&tncs_mgr.lock);
	if (r != 0)
		TNS_LOGE("TnGetMetadataImageURL() .. [%d]", r);
	char *path = NULL;
	// A local copy is published at once, even when the engine gave no URL.
	if (tncs_albumart_mgr_get_local_path(image_id, &path) == 0 && path) {
		tns_playback_info_set_albumart(image_id, path);
	} else {
		// The empty path is published first, so the programs do not keep showing the previous
		// cover during the download. The download starts only when the engine returned a URL.
		tns_playback_info_set_albumart(image_id, "");
		if (r == 0 && url[0])
			tncs_albumart_mgr_download_start(image_id, url);
	}
	free(path);
	// This is the engine's answer to the URL request; it says nothing about whether a download was
	// started or succeeded.
	return r;
}

void _tncs_mgr_playback_deinit(void)
{
	// Called directly and not through tncs_util_run_on_main_loop, so the timer is gone before the
	// state below is cleared. This makes the main loop the only place to call the deinit from.
	_tncs_mgr_play_idle_timer_cancel_cb(NULL);
	free(tncs_local_play_req.uri);
	// Also sets uri to NULL, so a second deinit or a later tncs_mgr_local_play does not free it
	// again.
	memset(&tncs_local_play_req, 0, sizeof(tncs_local_play_req));
	tncs_track_changed_cb = NULL;
	tncs_track_changed_data = NULL;
}
