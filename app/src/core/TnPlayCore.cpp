/*
 * Sends playback requests to the client library and turns the library's playback events into
 * application events, notices and pop-ups. Requests return at once with whether they were sent;
 * their effects come back through __onClientEventCb, which first updates the cached records, the
 * timer and the reserved screen and then dispatches the matching application event. The getters
 * answer from the cached track and context records or ask the library directly. init must have
 * registered the callback before events arrive, and deinit takes it away before the records are
 * freed.
 */
#include "TnPlayCore.h"

#include "SystemCore.h"
#include "TnAppData.h"
#include "TnLog.h"
#include "TnAppEvent.h"
#include "TnErrorCore.h"
#include "TnUpgradePopup.h"

#include <EventDispatcher.h>
#include <PlaybackState.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <reserved_screen.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>

#include <Elementary.h>

namespace {

const double kNoticeTimeout = 5.0;
/* Error codes from this value up are the service's unknown errors. */
const int kUnknownErrorBase = 0x100000;

/* Server events relayed unchanged, with the application event each
 * becomes. 1001, 1003 and 1013 are relayed after their own step. */
const struct {
	// The library's event number, the key appEventOf searches for.
	int server;
	// Must not be 0, because appEventOf returns 0 for an event without a row.
	int app;
} kRelay[] = {
	{TQC_EVENT_NETWORK_STATE_CHANGED, TN_EVENT_NETWORK_STATE_CHANGED},
	{TQC_EVENT_PLAYING_STATUS_CHANGED, TN_EVENT_PLAYER_STATE_CHANGED},
	{TQC_EVENT_TRACK_CHANGED, TN_EVENT_TRACK_CHANGED},
	{TQC_EVENT_ALBUMART_CHANGED, TN_EVENT_ALBUMART_CHANGED},
	{TQC_EVENT_PLAYING_POSITION_CHANGED, TN_EVENT_PLAYING_POSITION_UPDATED},
	{TQC_EVENT_SHUFFLE_CHANGED, TN_EVENT_SHUFFLE_CHANGED},
	{TQC_EVENT_REPEAT_CHANGED, TN_EVENT_REPEAT_CHANGED},
	{TQC_EVENT_TRACK_SAVED_CHANGED, TN_EVENT_TRACK_SAVED_CHANGED},
	{1009, TN_EVENT_SERVER_EVENT_1009},
	{TQC_EVENT_IMAGE_RECEIVED, TN_EVENT_IMAGE_RECEIVED},
	{TQC_EVENT_THUMBNAIL_FAILED, TN_EVENT_THUMBNAIL_FAILED},
	{TQC_EVENT_CONTEXT_CHANGED, TN_EVENT_CONTEXT_CHANGED},
	{TQC_EVENT_LOGIN_REQUIRED, TN_EVENT_LOGIN_REQUEST},
	{TQC_EVENT_LOGIN_FAILED, TN_EVENT_LOGIN_FAILED},
	{TQC_EVENT_CONNECTION_LOST, TN_EVENT_CONNECTION_LOST},
	{TQC_EVENT_SERVICE_STATE_CHANGED, TN_EVENT_SERVICE_STATE_CHANGED},
	{TQC_EVENT_OFFLINE_STATUS_CHANGED, TN_EVENT_OFFLINE_STATUS_CHANGED},
	{TQC_EVENT_OFFLINE_MUSIC_DELETED, TN_EVENT_OFFLINE_MUSIC_DELETED},
	{1024, TN_EVENT_REQUEST_EXIT},
	{TQC_EVENT_PIN_USER_CODE, TN_EVENT_PIN_REQUEST_USER_CODE},
	{TQC_EVENT_PIN_AUTH, TN_EVENT_PIN_AUTH},
	{TQC_EVENT_PIN_LOGIN_SUCCESS, TN_EVENT_PIN_LOGIN_SUCCESS},
	{TQC_EVENT_PIN_LOGIN_CANCELED, TN_EVENT_PIN_LOGIN_CANCELED},
	{TQC_EVENT_EFFORTLESS_AUTH_CODE, TN_EVENT_EFFORTLESS_AUTH_CODE},
	{TQC_EVENT_EFFORTLESS_LOGIN_SUCCESS, TN_EVENT_EFFORTLESS_LOGIN_SUCCESS},
	{TQC_EVENT_EFFORTLESS_NOT_AVAILABLE, TN_EVENT_EFFORTLESS_NO_ACCOUNT_LINKED},
	{TQC_EVENT_EFFORTLESS_LOGIN_FAILED, TN_EVENT_EFFORTLESS_LOGIN_FAILED},
	{TQC_EVENT_EFFORTLESS_LOGIN_CANCELED, TN_EVENT_EFFORTLESS_LOGIN_CANCELED},
	{TQC_EVENT_SOUND_FOCUS_FAILED, TN_EVENT_SOUND_FOCUS_FAILED},
	{TQC_EVENT_PLAYER_TYPE_CHANGED, TN_EVENT_PLAYER_TYPE_CHANGED},
	{TQC_EVENT_REMOTE_VOLUME_CHANGED, TN_EVENT_REMOTE_VOLUME_CHANGED},
};

/* Notices of the service's error sub-codes: main and second message id
 * (null: one line), and whether TN_EVENT_SERVICE_ERROR_NOTIFIED follows.
 * Codes 1, 3, 14 and 15 and the unknown errors are handled apart. */
const struct {
	// Compared in order by __handleErrorCode, which stops at the first match, so each code needs
	// just one row.
	int code;
	// A message id, not the text itself; showNotice looks the text up when the notice is due.
	const char *main;
	const char *sub;
	bool notify;
} kNotices[] = {
	{2, "IDS_TN_ERROR_NOT_ACTIVE_DEVICE", nullptr, true},
	{4, "IDS_TN_UNABLE_TO_LOGIN", "IDS_TN_PLEASE_TRY_AGAIN", false},
	{5, "IDS_TN_UNABLE_TO_LOGIN", "IDS_TN_CHECK_YOUR_CONNECTION", true},
	{6, "IDS_TN_WIFI_CONNECTION_LOST", "IDS_TN_SWITCHING_TO_STREAM_OVER_LTE", true},
	{7, "IDS_TN_ERROR_UNABLE_TO_PLAY_CHECK_YOUR_CONNECTION", nullptr, true},
	{8, "IDS_TN_ERROR_STORAGE_FULL", "IDS_TN_ERROR_TO_DOWNLOAD_MUSIC_FREE_UP_SPACE", true},
	{9, "IDS_TN_ERROR_SONG_IS_UNAVAILABLE", nullptr, true},
	{10, "IDS_TN_ERROR_UNSUPPORTED", nullptr, true},
	{11, "IDS_TN_ERROR_PREFETCH_UNAVAILABE", nullptr, false},
	{12, "IDS_TN_ERROR_YOUVE_HIT_DOWNLOAD_LIMIT", "IDS_TN_REMOVE_SONGS_FROM_YOUR_DEVICE_TO_DONWLOAD", false},
	{13, "IDS_TN_ERROR_ITS_BEEN_A_WHILE_ONLINE_GO_ONLINE_TO_KEEP_YOUR_MUSIC_UP_TO_DATE", nullptr, false},
};

/* Shows a notice unless the program is paused. */
void showNotice(const char *mainId, const char *subId)
{
	// The texts are looked up at each call. While the program is paused the notice is dropped, not
	// kept for later, but the caller may still post its event.
	const char *main = mainId ? Contents::Utils::getString(mainId) : nullptr;
	const char *sub = subId ? Contents::Utils::getString(subId) : nullptr;
	if ((main || sub) && !TnAppData::getInstance()->paused)
		TnErrorCore::getInstance()->showMessage(main, sub, kNoticeTimeout);
}

} // namespace

TnPlayCore::TnPlayCore() : registered(false), trackMeta(nullptr), contextMeta(nullptr), reserved(false) {}

// The timer is cancelled here as well, since deinit does not touch it.
TnPlayCore::~TnPlayCore()
{
	__cancelSyncTimer();
	Contents::PlaybackState::freeTrack(&trackMeta);
	Contents::PlaybackState::freeContext(&contextMeta);
}

int TnPlayCore::appEventOf(int serverEvent)
{
	for (const auto &r : kRelay)
		if (r.server == serverEvent)
			return r.app;
	return 0;
}

// The flag is set only when the library accepted the callback, so deinit undoes just a
// registration that took place.
void TnPlayCore::init()
{
	if (tqc_client_set_playback_event_callback(__onClientEventCb, this) == 0)
		registered = true;
}

// The callback goes first, so that no later library event rebuilds a record that has just been
// freed. The reserved screen is released whatever the flag says.
void TnPlayCore::deinit()
{
	if (registered) {
		tqc_client_set_playback_event_callback(nullptr, nullptr);
		registered = false;
	}
	Contents::PlaybackState::freeTrack(&trackMeta);
	Contents::PlaybackState::freeContext(&contextMeta);
	releaseReserved();
}

// Callers do not check whether a query is waiting; they call this whenever a newer request or
// event makes it out of date.
void TnPlayCore::__cancelSyncTimer()
{
	app_assist::WUiTimer::destroy(syncSpeedTimer);
}

void TnPlayCore::__post(int id, void *data)
{
	EventDispatcher::getInstance()->dispatch(EventMessage(id, data));
}

// ---- requests

bool TnPlayCore::play(const char *uri)
{
	__cancelSyncTimer();
	// The application event is posted whether or not the request was sent, so a listener learns
	// from it only that play was asked for. The result goes to the caller alone.
	int ret = tqc_client_request_playback_play(uri, false);
	__post(TN_EVENT_PLAY_REQUESTED, nullptr);
	return ret == 0;
}

bool TnPlayCore::localPlay(const char *uri, int index, const char *type, const char *parentUri,
			   const char *expectedTrackUri)
{
	__cancelSyncTimer();
	int ret = tn_client_local_play_request(uri, index, 0, type, parentUri, expectedTrackUri);
	__post(TN_EVENT_PLAY_REQUESTED, nullptr);
	return ret == 0;
}

bool TnPlayCore::pause()
{
	__cancelSyncTimer();
	return tqc_client_request_playback_pause() == 0;
}

// Unlike the other transport requests this one does not cancel the timer itself: it hands
// syncSpeedTimer to the shared helper, so that the delayed play-speed query stays within reach of
// __cancelSyncTimer.
bool TnPlayCore::playpause()
{
	return Contents::PlaybackState::playpause(syncSpeedTimer, nullptr);
}

bool TnPlayCore::next()
{
	__cancelSyncTimer();
	return tqc_client_request_playback_skip_to_next() == 0;
}

bool TnPlayCore::prev()
{
	__cancelSyncTimer();
	return tqc_client_request_playback_skip_to_prev() == 0;
}

// Shuffle, repeat and saved requests leave a waiting play-speed query alone, as they do not start,
// stop or skip playback.
bool TnPlayCore::shuffle(int on)
{
	return tqc_client_request_playback_shuffle(on) == 0;
}

bool TnPlayCore::repeat(int mode)
{
	return tqc_client_request_playback_repeat(mode) == 0;
}

bool TnPlayCore::setSaved(int saved)
{
	return tqc_client_request_set_saved(saved) == 0;
}

bool TnPlayCore::updateInfo()
{
	return tqc_client_request_playback_update_info() == 0;
}

// The result says whether the question was sent, not whether shuffle is on; getShuffleStatus gives
// the value. getRepeat and getRepeatStatus are paired in the same way.
bool TnPlayCore::getShuffle()
{
	return tqc_client_request_playback_get_shuffle() == 0;
}

bool TnPlayCore::getRepeat()
{
	return tqc_client_request_playback_get_repeat() == 0;
}

bool TnPlayCore::getImage(const char *imageId)
{
	return tqc_client_request_playback_get_image(imageId) == 0;
}

bool TnPlayCore::requestThumbnail(const char *savePath, const char *imageUri)
{
	return tqc_client_request_playback_get_thumbnail(savePath, imageUri) == 0;
}

void TnPlayCore::requestReserved()
{
	int ret = reserved_screen_request();
	TN_LOGW("reserved_screen_request() .. [%d]", ret);
	// Set after the call whatever ret was. __handleReservedScreen relies on this flag to avoid
	// asking again at each status event while playback goes on.
	reserved = true;
}

void TnPlayCore::releaseReserved()
{
	int ret = reserved_screen_release();
	TN_LOGI("reserved_screen_release() .. [%d]", ret);
	reserved = false;
}

// ---- state

int TnPlayCore::getPlayingPosition(int *duration)
{
	int position = 0;
	int d = 0;
	// The library takes the duration first and the position second. On failure the caller's
	// duration is left unwritten, so it should be initialised before the call.
	if (tqc_client_get_playing_position(&d, &position) != 0)
		return 0;
	if (duration)
		*duration = d;
	return position;
}

bool TnPlayCore::canPrev()
{
	return Contents::PlaybackState::canPrev();
}

bool TnPlayCore::canNext()
{
	return Contents::PlaybackState::canNext();
}

// With force the record is rebuilt, otherwise it is loaded only when none is cached. The result
// follows the handle and not ret, which is only logged.
bool TnPlayCore::__checkTrackMeta(bool force)
{
	int ret = Contents::PlaybackState::loadTrack(&trackMeta, force);
	if (ret != 0)
		TN_LOGE("tqc_client_current_track_meta_create() .. [%d]", ret);
	return trackMeta != nullptr;
}

bool TnPlayCore::__checkContextMeta(bool force)
{
	int ret = Contents::PlaybackState::loadContext(&contextMeta, force);
	if (ret != 0)
		TN_LOGE("tqc_client_current_context_create() .. [%d]", ret);
	return contextMeta != nullptr;
}

// Without a record title and artist are left untouched, so callers must look at the result before
// they use or free them.
bool TnPlayCore::getTrackInfo(char **title, char **artist)
{
	if (!__checkTrackMeta(false))
		return false;
	Contents::PlaybackState::copyTrackInfo(trackMeta, title, artist);
	return true;
}

bool TnPlayCore::getTrackAlbumartPath(char **path)
{
	if (!path) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	if (!__checkTrackMeta(false))
		return false;
	*path = Contents::PlaybackState::copyAlbumartPath(trackMeta);
	return true;
}

// Takes the library getter as a parameter so that the three status methods share one check.
// Without a record the getter is not called. A 0 can therefore mean a real value of 0, no record
// or a failed getter.
int TnPlayCore::__trackStatus(int (*getter)(int *))
{
	int v = 0;
	if (!__checkTrackMeta(false) || getter(&v) != 0)
		return 0;
	return v;
}

int TnPlayCore::getShuffleStatus()
{
	return __trackStatus(tqc_client_get_shuffle_status);
}

int TnPlayCore::getRepeatStatus()
{
	return __trackStatus(tqc_client_get_repeat_status);
}

int TnPlayCore::getSavedStatus()
{
	return __trackStatus(tqc_client_get_saved_status);
}

// Three cases count as no track: no record, a record of the no-track type, and a record whose
// title is null or empty.
bool TnPlayCore::isNoTrack()
{
	if (!__checkTrackMeta(false))
		return true;
	if (Contents::PlaybackState::isNoTrackType(trackMeta))
		return true;
	const char *title = tqc_client_track_meta_get_title(trackMeta);
	return !title || !*title;
}

bool TnPlayCore::isPlaying()
{
	// The status is tested first, so a track record is fetched only when the service reports
	// playing. A playing status without a usable track still gives false.
	return Contents::PlaybackState::isPlayingStatus() && !isNoTrack();
}

// Asks the library alone and ignores the track record, so it can differ from isPlaying when the
// title is empty.
bool TnPlayCore::isActivePlaying()
{
	return tqc_client_is_active_playing();
}

bool TnPlayCore::getContextInfo(char **id, char **type)
{
	if (!__checkContextMeta(false))
		return false;
	// The conversion escapes characters that Elementary would read as markup and allocates the
	// result. A missing value gives null while the method still returns true.
	if (id) {
		const char *v = tqc_client_current_context_get_id(contextMeta);
		*id = v ? elm_entry_utf8_to_markup(v) : nullptr;
	}
	if (type) {
		const char *v = tqc_client_current_context_get_type(contextMeta);
		*type = v ? elm_entry_utf8_to_markup(v) : nullptr;
	}
	return true;
}

bool TnPlayCore::contextCanShuffle()
{
	if (!__checkContextMeta(false))
		return true;
	return tqc_client_current_context_can_shuffle(contextMeta) != 0;
}

bool TnPlayCore::contextCanRepeat()
{
	if (!__checkContextMeta(false))
		return true;
	return tqc_client_current_context_can_repeat(contextMeta) != 0;
}

// ---- events

void TnPlayCore::__handleErrorCode(void *data)
{
	const tqc_event_error_s *error = static_cast<const tqc_event_error_s *>(data);
	if (!error)
		return;
	// Code 12 finds its row, shows two lines and posts nothing; code 2 shows one line and posts
	// the event. A code such as 16, below the unknown range and without a row, does neither.
	int code = error->value;
	bool notify = false;
	if (code == 1) {
		TnUpgradePopup *popup = new TnUpgradePopup();
		// The cast selects the getView overload that takes an object item; a bare nullptr could be
		// ambiguous.
		popup->attachTo(Contents::ViewMgr::getInstance()->getView(static_cast<Elm_Object_Item *>(nullptr)));
	} else if (code == 3) {
		TN_LOGI("Unable to log in, Please enter username & password");
	} else if (code == 14) {
		// The offline setting picks the advice: leave offline mode when it is on, otherwise go to
		// the settings to connect.
		if (tn_client_get_offline_setting())
			showNotice("IDS_TN_ERROR_UNABLE_TO_PLAY_MUSIC",
				   "IDS_TN_ERROR_LEAVE_OFFLINE_MODE_AND_MAKE_SURE_YOURE_ONLINE");
		else
			showNotice("IDS_TN_ERROR_UNABLE_TO_CONNECT", "IDS_TN_ERROR_GO_TO_SETTTING_TO_CONNECT_TO_THE_INTERNET");
		// Set outside showNotice, so listeners hear of the error even when the pause suppressed
		// the notice.
		notify = true;
	} else if (code == 15) {
		notify = true;
	} else if (code >= kUnknownErrorBase) {
		// The base is subtracted for the log only: 0x100005 is logged as 5, while listeners
		// receive the original data.
		TN_LOGE("ignore unknown error : [%d]", code - kUnknownErrorBase);
		notify = true;
	} else {
		for (const auto &n : kNotices) {
			if (n.code == code) {
				showNotice(n.main, n.sub);
				notify = n.notify;
				break;
			}
		}
	}
	if (notify)
		__post(TN_EVENT_SERVICE_ERROR_NOTIFIED, data);
}

// Brings the reservation in line with playback. Playing without a reservation requests one, a
// reservation without playing is released, and the two matching cases do nothing. Without easy
// control an existing reservation stays as it is.
void TnPlayCore::__handleReservedScreen()
{
	bool easy = tn_client_is_easy_control_allowed() != 0;
	bool playing = tqc_client_is_active_playing();
	TN_LOGI("easy control %d, playing %d, reserved %d", easy, playing, reserved);
	if (!easy)
		return;
	if (playing && !reserved) {
		requestReserved();
	} else if (reserved && !playing) {
		releaseReserved();
		// The window is lowered only while the display is off, so a user looking at the program
		// does not see it vanish when playback stops.
		if (!SystemCore::isDisplayOn())
			elm_win_lower(Contents::Utils::getMainWindow());
	}
}

// The library hands back the pointer given to init as userData. Cases that return are finished
// here; those that break go on to the relay lookup below.
void TnPlayCore::__onClientEventCb(int event, void *data, void *userData)
{
	TnPlayCore *self = static_cast<TnPlayCore *>(userData);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	TN_LOGI("event %d", event);
	switch (event) {
	case TQC_EVENT_ALERT: {
		const tqc_event_error_s *alert = static_cast<const tqc_event_error_s *>(data);
		if (alert)
			TnErrorCore::getInstance()->show(alert->value, alert->error_string, false);
		return;
	}
	case TQC_EVENT_ERROR:
		self->__cancelSyncTimer();
		self->__handleErrorCode(data);
		return;
	case TQC_EVENT_TRACK_CHANGED:
		// The record is rebuilt before the event is posted, so a listener that calls getTrackInfo
		// during the dispatch gets the new track and not the cached old one.
		self->__checkTrackMeta(true);
		self->__cancelSyncTimer();
		break;
	case TQC_EVENT_CONTEXT_CHANGED:
		// Rebuilt before the relay for the same reason: listeners may read the context flags at
		// once.
		self->__checkContextMeta(true);
		break;
	case TQC_EVENT_PLAYING_STATUS_CHANGED:
		// The service has now reported its state itself, so the waiting correction query is no
		// longer needed.
		self->__cancelSyncTimer();
		self->__handleReservedScreen();
		break;
	default:
		break;
	}
	// Alerts and errors have returned already, so 0 here means that kRelay has no row for the
	// event.
	int app = appEventOf(event);
	if (!app) {
		TN_LOGW("Not defined yet [%d]", event);
		return;
	}
	__post(app, data);
}
