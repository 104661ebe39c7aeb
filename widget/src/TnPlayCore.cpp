// Turns the client library's playback events into application events and serves the widget's
// queries and requests from one shared object. init() registers that object as callback data, so
// the static callback can reach the same cached records the getters read. Getters load a record
// without force; track and context events force a load. The weak sync timer links both sides:
// playpause() hands it to PlaybackState, while skips and some events destroy it.
#define TNW_LOG_TAG "TUNELOX"
#include "TnPlayCore.h"
#include "TnwAppEvent.h"
#include "TnwLog.h"

#include <EventDispatcher.h>
#include <PlaybackState.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client.h>

TnPlayCore::TnPlayCore() : registered(false), radio(false), trackMeta(nullptr), contextMeta(nullptr) {}

TnPlayCore::~TnPlayCore()
{
	app_assist::WUiTimer::destroy(syncTimer);
	// The library holds this object's address as callback data, so a callback that deinit() has
	// not cleared must go before the object does.
	if (registered)
		tqc_client_set_playback_event_callback(nullptr, nullptr);
	Contents::PlaybackState::freeTrack(&trackMeta);
	Contents::PlaybackState::freeContext(&contextMeta);
}

void TnPlayCore::init()
{
	// Zero means success; after a failed registration the flag stays false, and deinit() and the
	// destructor leave the callback alone.
	registered = tqc_client_set_playback_event_callback(__onClientEventCb, this) == 0;
}

void TnPlayCore::deinit()
{
	if (registered) {
		tqc_client_set_playback_event_callback(nullptr, nullptr);
		registered = false;
	}
	Contents::PlaybackState::freeTrack(&trackMeta);
	Contents::PlaybackState::freeContext(&contextMeta);
}

bool TnPlayCore::isActivePlaying()
{
	return tqc_client_is_active_playing();
}

bool TnPlayCore::canPrev()
{
	return Contents::PlaybackState::canPrev();
}

bool TnPlayCore::canNext()
{
	return Contents::PlaybackState::canNext();
}

bool TnPlayCore::__checkTrackMeta(bool force)
{
	int ret = Contents::PlaybackState::loadTrack(&trackMeta, force);
	// A failure is only logged. The result follows the record pointer, so an error with a record
	// still held counts as having one.
	if (ret != 0)
		TNW_LOGE("* Critical * tqc_client_current_track_meta_create() .. [%d]", ret);
	return trackMeta != nullptr;
}

bool TnPlayCore::__checkContextMeta(bool force)
{
	int ret = Contents::PlaybackState::loadContext(&contextMeta, force);
	if (ret != 0)
		TNW_LOGE("* Critical * tqc_client_current_context_create() .. [%d]", ret);
	return contextMeta != nullptr;
}

bool TnPlayCore::getTrackInfo(char **title, char **artist)
{
	if (!__checkTrackMeta(false))
		return false;
	Contents::PlaybackState::copyTrackInfo(trackMeta, title, artist);
	return true;
}

bool TnPlayCore::getTrackAlbumartPath(char **path)
{
	if (!path || !__checkTrackMeta(false))
		return false;
	*path = Contents::PlaybackState::copyAlbumartPath(trackMeta);
	// True says that a record exists, not that it has a path: *path may be null here.
	return true;
}

bool TnPlayCore::isNoTrack()
{
	/* An empty title is still a track here. */
	return !__checkTrackMeta(false) || Contents::PlaybackState::isNoTrackType(trackMeta);
}

bool TnPlayCore::isPlaying()
{
	// The status is tested first, so the track record is looked up only when the status says
	// playing.
	return Contents::PlaybackState::isPlayingStatus() && !isNoTrack();
}

void TnPlayCore::__destroySyncTimer()
{
	app_assist::WUiTimer::destroy(syncTimer);
}

bool TnPlayCore::playpause()
{
	return Contents::PlaybackState::playpause(syncTimer, [] { TNW_LOGI("mSyncSpeedTimer"); });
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
		// Reloaded before the dispatch below, so that a listener calling getTrackInfo() on this
		// event does not read the previous track's record.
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
		// Without a payload there is no number to choose an event by, so nothing is posted, though
		// the timer is already gone. Number 1 gives TN_EVENT_PREMIUM_REQUIRED; 2, for instance,
		// gives TN_EVENT_PLAY_FAILED.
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
	// Alerts and unknown ids have returned by now, so appEvent is set. The service's pointer is
	// passed on as it came, and its type depends on the event.
	EventDispatcher::getInstance()->dispatch(EventMessage(appEvent, value));
}
