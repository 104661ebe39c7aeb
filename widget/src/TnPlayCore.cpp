#define TNW_LOG_TAG "TUNELOX"
#include "TnPlayCore.h"
#include "TnwAppEvent.h"
#include "TnwLog.h"

#include <EventDispatcher.h>
#include <stdlib.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client.h>

#define TNW_SYNC_SPEED_DELAY_S 2.0

static char *_tnw_copy(const char *s)
{
	return s ? strdup(s) : nullptr;
}

TnPlayCore::TnPlayCore() : registered(false), radio(false), trackMeta(nullptr), contextMeta(nullptr) {}

TnPlayCore::~TnPlayCore()
{
	app_assist::WUiTimer::destroy(syncTimer);
	if (registered)
		tqc_client_set_playback_event_callback(nullptr, nullptr);
	if (trackMeta) {
		tqc_client_track_meta_destroy(trackMeta);
		free(trackMeta);
	}
	if (contextMeta)
		tqc_client_current_context_destroy(contextMeta);
}

void TnPlayCore::init()
{
	registered = tqc_client_set_playback_event_callback(__onClientEventCb, this) == 0;
}

void TnPlayCore::deinit()
{
	if (registered) {
		tqc_client_set_playback_event_callback(nullptr, nullptr);
		registered = false;
	}
	if (trackMeta) {
		tqc_client_track_meta_destroy(trackMeta);
		free(trackMeta);
		trackMeta = nullptr;
	}
	if (contextMeta) {
		tqc_client_current_context_destroy(contextMeta);
		contextMeta = nullptr;
	}
}

bool TnPlayCore::isActivePlaying()
{
	return tqc_client_is_active_playing();
}

bool TnPlayCore::canPrev()
{
	int v = 0;
	return tqc_client_get_can_pre(&v) == 0 && v != 0;
}

bool TnPlayCore::canNext()
{
	int v = 0;
	return tqc_client_get_can_next(&v) == 0 && v != 0;
}

bool TnPlayCore::__checkTrackMeta(bool force)
{
	if (trackMeta && !force)
		return true;
	if (trackMeta) {
		tqc_client_track_meta_destroy(trackMeta);
		free(trackMeta);
		trackMeta = nullptr;
	}
	int ret = tqc_client_current_track_meta_create(&trackMeta);
	if (ret != 0) {
		TNW_LOGE("* Critical * tqc_client_current_track_meta_create() .. [%d]", ret);
		trackMeta = nullptr;
	}
	return trackMeta != nullptr;
}

bool TnPlayCore::__checkContextMeta(bool force)
{
	if (contextMeta && !force)
		return true;
	if (contextMeta) {
		tqc_client_current_context_destroy(contextMeta);
		contextMeta = nullptr;
	}
	int ret = tqc_client_current_context_create(&contextMeta);
	if (ret != 0) {
		TNW_LOGE("* Critical * tqc_client_current_context_create() .. [%d]", ret);
		contextMeta = nullptr;
	}
	return contextMeta != nullptr;
}

bool TnPlayCore::getTrackInfo(char **title, char **artist)
{
	if (!__checkTrackMeta(false))
		return false;
	if (title)
		*title = _tnw_copy(tqc_client_track_meta_get_title(trackMeta));
	if (artist)
		*artist = _tnw_copy(tqc_client_track_meta_get_artist(trackMeta));
	return true;
}

bool TnPlayCore::getTrackAlbumartPath(char **path)
{
	if (!path || !__checkTrackMeta(false))
		return false;
	*path = _tnw_copy(tqc_client_track_meta_get_albumart_path(trackMeta));
	return true;
}

bool TnPlayCore::isNoTrack()
{
	if (!__checkTrackMeta(false))
		return true;
	const char *type = tqc_client_track_meta_get_type(trackMeta);
	return type && strcmp(type, "no_track") == 0;
}

bool TnPlayCore::isPlaying()
{
	int v = 0;
	return tqc_client_get_playing_status(&v) == 0 && v != 0 && !isNoTrack();
}

void TnPlayCore::__destroySyncTimer()
{
	app_assist::WUiTimer::destroy(syncTimer);
}

bool TnPlayCore::playpause()
{
	int ret = tqc_client_request_playback_playpause();
	if (!tn_client_is_standalone_mode()) {
		__destroySyncTimer();
		syncTimer = app_assist::WUiTimer::addTimer(
			TNW_SYNC_SPEED_DELAY_S,
			[](void *) -> Eina_Bool {
				TNW_LOGI("mSyncSpeedTimer");
				tqc_client_request_playback_get_play_speed();
				return EINA_FALSE;
			},
			nullptr);
	}
	return ret == 0;
}

bool TnPlayCore::next()
{
	__destroySyncTimer();
	return tqc_client_request_playback_skip_to_next() == 0;
}

bool TnPlayCore::prev()
{
	__destroySyncTimer();
	int ret = tqc_client_request_playback_skip_to_prev();
	TNW_LOGI("play previous track");
	return ret == 0;
}

bool TnPlayCore::getImage()
{
	return tqc_client_request_playback_get_image(nullptr) == 0;
}

void TnPlayCore::__onClientEventCb(int event, void *value, void *data)
{
	TnPlayCore *self = static_cast<TnPlayCore *>(data);
	if (!self) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	TNW_LOGD("event %d", event);
	int appEvent = 0;
	switch (event) {
	case TQC_EVENT_NETWORK_STATE_CHANGED:
		appEvent = TN_EVENT_NETWORK_STATE_CHANGED;
		break;
	case TQC_EVENT_PLAYING_STATUS_CHANGED:
		self->__destroySyncTimer();
		appEvent = TN_EVENT_PLAYER_STATE_CHANGED;
		break;
	case TQC_EVENT_TRACK_CHANGED:
		self->__checkTrackMeta(true);
		self->__destroySyncTimer();
		appEvent = TN_EVENT_TRACK_CHANGED;
		break;
	case TQC_EVENT_ALBUMART_CHANGED:
		appEvent = TN_EVENT_ALBUMART_CHANGED;
		break;
	case TQC_EVENT_PLAYING_POSITION_CHANGED:
		appEvent = TN_EVENT_PLAYING_POSITION_UPDATED;
		break;
	case TQC_EVENT_SHUFFLE_CHANGED:
		appEvent = TN_EVENT_SHUFFLE_CHANGED;
		break;
	case TQC_EVENT_REPEAT_CHANGED:
		appEvent = TN_EVENT_REPEAT_CHANGED;
		break;
	case TQC_EVENT_TRACK_SAVED_CHANGED:
		appEvent = TN_EVENT_TRACK_SAVED_CHANGED;
		break;
	case TQC_EVENT_IMAGE_RECEIVED:
		appEvent = TN_EVENT_IMAGE_RECEIVED;
		break;
	case TQC_EVENT_CONTEXT_CHANGED:
		self->__checkContextMeta(true);
		appEvent = TN_EVENT_CONTEXT_CHANGED;
		break;
	case TQC_EVENT_SERVICE_STATE_CHANGED:
		appEvent = TN_EVENT_SERVICE_STATE_CHANGED;
		break;
	case TQC_EVENT_ERROR: {
		self->__destroySyncTimer();
		const tqc_event_error_s *error = static_cast<const tqc_event_error_s *>(value);
		if (!error)
			return;
		TNW_LOGI("-------------> error->errorCode = %d", error->value);
		appEvent = error->value == 1 ? TN_EVENT_PREMIUM_REQUIRED : TN_EVENT_PLAY_FAILED;
		break;
	}
	case TQC_EVENT_SOUND_FOCUS_FAILED:
		appEvent = TN_EVENT_SOUND_FOCUS_FAILED;
		break;
	case TQC_EVENT_REMOTE_VOLUME_CHANGED:
		appEvent = TN_EVENT_REMOTE_VOLUME_CHANGED;
		break;
	case TQC_EVENT_ALERT:
		return;
	default:
		TNW_LOGD("Not defined yet [%d]", event);
		return;
	}
	EventDispatcher::getInstance()->dispatch(EventMessage(appEvent, value));
}
