#include "tns-playback-info.h"

#include "service/tncs-message-manager.h"
#include "tn-server-log.h"

#include <app_preference.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>

#include <glib.h>

#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

static int _tns_playback_info_set_int(const char *key, int value)
{
	int ret = preference_set_int(key, value);
	if (ret != PREFERENCE_ERROR_NONE)
		TNS_LOGE("preference_set_int() .. [0x%x]", (unsigned)ret);
	return ret;
}

static int _tns_playback_info_set_string(const char *key, const char *value)
{
	int ret = preference_set_string(key, value ? value : "");
	if (ret != PREFERENCE_ERROR_NONE)
		TNS_LOGE("preference_set_string() .. [0x%x]", (unsigned)ret);
	return ret;
}

static int _tns_playback_info_set_and_notify(const char *key, int value, int event, int event_value)
{
	int ret = _tns_playback_info_set_int(key, value);
	if (ret == PREFERENCE_ERROR_NONE)
		tncs_msg_mgr_broadcast_event(event, event_value);
	return ret;
}

int tns_playback_info_set_playing_state(int playing)
{
	return _tns_playback_info_set_and_notify(TQC_PREF_IS_PLAYING, playing, TQC_EVENT_PLAYING_STATUS_CHANGED, 0);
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
	_tns_playback_info_set_string(TQC_PREF_CONTEXT_ID, context->id);
	_tns_playback_info_set_string(TQC_PREF_CONTEXT_TYPE, context->type);
	_tns_playback_info_set_int(TQC_PREF_CAN_SHUFFLE, context->can_shuffle);
	_tns_playback_info_set_int(TQC_PREF_CAN_REPEAT, context->can_repeat);
	_tns_playback_info_set_int(TQC_PREF_CAN_REPEAT_TRACK, context->can_repeat_track);
	tncs_msg_mgr_broadcast_event(TQC_EVENT_CONTEXT_CHANGED, 0);
	return 0;
}

static char *_tns_playback_info_get_string(const char *key)
{
	char *value = NULL;
	if (preference_get_string(key, &value) != PREFERENCE_ERROR_NONE)
		return NULL;
	return value;
}

int tns_playback_info_set_track(const tns_playback_track_info_s *track)
{
	if (!track) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	_tns_playback_info_set_string(TQC_PREF_META_TRACK_URI, track->uri);
	_tns_playback_info_set_string(TQC_PREF_META_TRACK, track->name);
	_tns_playback_info_set_string(TQC_PREF_META_TYPE, track->type);
	_tns_playback_info_set_string(TQC_PREF_META_ARTIST, track->artist);
	_tns_playback_info_set_string(TQC_PREF_META_ALBUM, track->album);
	_tns_playback_info_set_int(TQC_PREF_META_DURATION, track->duration);
	_tns_playback_info_set_int(TQC_PREF_META_INDEX, track->index);
	_tns_playback_info_set_int(TQC_PREF_IS_SAVED, track->is_saved);
	_tns_playback_info_set_string(TQC_PREF_META_ALBUMART_UID, track->albumart_uid);

	char *old_type = _tns_playback_info_get_string(TQC_PREF_PLAYER_TYPE);
	TNS_LOGI("track name : %s, artist : %s, type : %s", track->name ? track->name : "",
		 track->artist ? track->artist : "", track->type ? track->type : "");
	/* The phone's reports: a report without a track keeps the type. */
	if (track->name)
		_tns_playback_info_set_string(TQC_PREF_PLAYER_TYPE, track->is_podcast ? "episode" : "track");
	char *new_type = _tns_playback_info_get_string(TQC_PREF_PLAYER_TYPE);
	TNS_LOGI("player type [%s] -> [%s] ", old_type ? old_type : "", new_type ? new_type : "");
	if (new_type && (!old_type || strcmp(old_type, new_type) != 0))
		tncs_msg_mgr_broadcast_event(TQC_EVENT_PLAYER_TYPE_CHANGED, 0);
	free(old_type);
	free(new_type);
	tncs_msg_mgr_broadcast_event(TQC_EVENT_TRACK_CHANGED, 0);
	return 0;
}

int tns_playback_info_set_playing_position(int duration, int position, int playing)
{
	struct timeval tv;
	gettimeofday(&tv, NULL);
	int32_t now = (int32_t)(uint32_t)((uint64_t)tv.tv_sec * 1000 + (uint64_t)tv.tv_usec / 1000);
	char *text = g_strdup_printf("%d:%d:%d:%d", now, duration, position, playing);
	TNS_LOGI("position str = [%s]", text);
	if (_tns_playback_info_set_string(TQC_PREF_PLAYING_POSITION, text) == PREFERENCE_ERROR_NONE)
		tncs_msg_mgr_broadcast_event(TQC_EVENT_PLAYING_POSITION_CHANGED, 0);
	g_free(text);
	return 0;
}

int tns_playback_info_set_remote_volume(int volume)
{
	return _tns_playback_info_set_and_notify(TQC_PREF_REMOTE_VOLUME, volume, TQC_EVENT_REMOTE_VOLUME_CHANGED,
						 volume);
}
