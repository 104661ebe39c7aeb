/* Readers of the state the service publishes in the shared preferences,
 * the settings setters, the track and context records and the service
 * state names. No state of its own: any thread. */
#define LOG_TAG "TUNELOX_CLIENT"

#include "tqc-client-state.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <glib.h>

#include <app_preference.h>
#include <system_info.h>

#include "tqc-client/tqc-client-internal.h"
#include "tqc-client/tqc-client-storage.h"
#include "tunelox-common/tqc-log.h"
#include "tunelox-feature.h"

// Platform feature key that tells whether the device has telephony at all.
#define TQC_TELEPHONY_FEATURE_KEY "http://tizen.org/feature/network.telephony"
/* Phones whose app is newer than 8.5.62 take remote volume requests. */
#define TQC_REMOTE_VOLUME_MIN_VERSION 805062

// A copy of the published track data taken at one moment. The texts belong to the record and are
// NULL when their preference could not be read.
struct tqc_client_track_meta_s {
	char *title;
	char *artist;
	char *album;
	// Names the art image; the path below is worked out from it on demand.
	char *albumart_uid;
	char *albumart_url_large;
	// Stays NULL until tqc_client_track_meta_get_albumart_path() finds the file on disk, and is
	// kept from then on.
	char *albumart_path;
	char *login_user;
	int duration_ms;
	int index;
	char *type;
};

// The same kind of copy for the playing context; both texts belong to the record.
struct tqc_client_current_context_s {
	char *id;
	char *type;
	int can_shuffle;
	int can_repeat;
	int can_repeat_track;
};

// A missing key is logged as a warning and any other failure as an error, but both are returned.
// Callers set their variable to a default first and use it only after success.
int _tqc_client_pref_get_int(const char *key, int *value)
{
	int ret = preference_get_int(key, value);
	if (ret == PREFERENCE_ERROR_NO_KEY)
		TQC_LOGW("preference_get_int(%s) ,.. no key", key);
	else if (ret != PREFERENCE_ERROR_NONE)
		TQC_LOGE("preference_get_int(%s) ,.. [%d]", key, ret);
	return ret;
}

int _tqc_client_pref_get_string(const char *key, char **value)
{
	*value = NULL;
	int ret = preference_get_string(key, value);
	if (ret == PREFERENCE_ERROR_NO_KEY)
		TQC_LOGW("preference_get_string(%s) ,.. no key", key);
	else if (ret != PREFERENCE_ERROR_NONE)
		TQC_LOGE("preference_get_string(%s) ,.. [%d]", key, ret);
	// After a failure the caller is sure to hold NULL, so it may test or free the pointer without
	// looking at the result. After success the string is the caller's to free.
	if (ret != PREFERENCE_ERROR_NONE) {
		free(*value);
		*value = NULL;
	}
	return ret;
}

// Returns 1 for a NULL out and 4 for a failed read. *out is written only on success, so a caller's
// earlier value survives a failure.
static int _tqc_client_get_int_out(const char *key, int *out)
{
	TQC_RETV_IF(!out, 1);
	int v = 0;
	if (_tqc_client_pref_get_int(key, &v) != PREFERENCE_ERROR_NONE)
		return 4;
	*out = v;
	return 0;
}

/* The value, or 0 after a failed read. */
static int _tqc_client_get_int_or_0(const char *key)
{
	// Callers cannot tell a stored 0 from a key that is missing or unreadable. Use the variants
	// with an out parameter where that matters.
	int v = 0;
	if (_tqc_client_pref_get_int(key, &v) != PREFERENCE_ERROR_NONE)
		return 0;
	return v;
}

static int _tqc_client_set_int(const char *key, int value)
{
	int ret = preference_set_int(key, value);
	if (ret != PREFERENCE_ERROR_NONE)
		TQC_LOGE("preference_set_int(%s) ,.. [%d]", key, ret);
	return ret;
}

/* A strict decimal int32; false for anything else. */
static bool _tqc_client_parse_i32(const char *text, int32_t *out)
{
	if (!text || !*text)
		return false;
	char *end = NULL;
	// strtoll() reports overflow through errno and does not clear it, so a stale error would make
	// a good number look bad.
	errno = 0;
	long long v = strtoll(text, &end, 10);
	// Rejects trailing text such as "12x"; text without digits fails the same way, because end
	// then still points at its start. The range test refuses values such as 3000000000, which fit
	// a long long but not an int32.
	if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
		return false;
	*out = (int32_t)v;
	return true;
}

const char *tn_get_svc_state_string(int state)
{
	// An unknown number gives the name of the none state. The names are string literals and must
	// not be freed.
	switch (state) {
	case TN_SVC_STATE_INITIALIZING: return "TN_SVC_STATE_INITIALIZING";
	case TN_SVC_STATE_AVAILABLE: return "TN_SVC_STATE_AVAILABLE";
	case TN_SVC_STATE_UNAVAILABLE: return "TN_SVC_STATE_UNAVAILABLE";
	case TN_SVC_STATE_BT_DISCONNECTED: return "TN_SVC_STATE_BT_DISCONNECTED";
	case TN_SVC_STATE_NETWORK_DISCONNECTED: return "TN_SVC_STATE_NETWORK_DISCONNECTED";
	case TN_SVC_STATE_LOGIN_REQUIRED: return "TN_SVC_STATE_LOGIN_REQUIRED";
	case TN_SVC_STATE_IAP_INVALID_STATUS: return "TN_SVC_STATE_IAP_INVALID_STATUS";
	case TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE: return "TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE";
	case TN_SVC_STATE_NONE:
	default: return "TN_SVC_STATE_NONE";
	}
}

// These readers share one contract: 0 and a value, 1 for a NULL out, 4 when the preference cannot
// be read.
int tqc_client_get_playing_status(int *out) { return _tqc_client_get_int_out(TQC_PREF_IS_PLAYING, out); }
int tqc_client_get_shuffle_status(int *out) { return _tqc_client_get_int_out(TQC_PREF_SHUFFLE, out); }
int tqc_client_get_repeat_status(int *out) { return _tqc_client_get_int_out(TQC_PREF_REPEAT, out); }
int tqc_client_get_saved_status(int *out) { return _tqc_client_get_int_out(TQC_PREF_IS_SAVED, out); }
int tqc_client_get_can_pre(int *out) { return _tqc_client_get_int_out(TQC_PREF_CAN_PRE, out); }
int tqc_client_get_can_next(int *out) { return _tqc_client_get_int_out(TQC_PREF_CAN_NEXT, out); }
int tqc_client_get_can_shuffle(int *out) { return _tqc_client_get_int_out(TQC_PREF_CAN_SHUFFLE, out); }
int tqc_client_get_can_repeat(int *out) { return _tqc_client_get_int_out(TQC_PREF_CAN_REPEAT, out); }
int tqc_client_get_can_repeat_track(int *out) { return _tqc_client_get_int_out(TQC_PREF_CAN_REPEAT_TRACK, out); }
int tqc_client_get_remote_volume(int *out) { return _tqc_client_get_int_out(TQC_PREF_REMOTE_VOLUME, out); }

// From here on a failed read counts as 0, so a state that was never published reads as inactive,
// off or none.
bool tqc_client_is_active(void) { return _tqc_client_get_int_or_0(TQC_PREF_IS_ACTIVE) != 0; }
bool tqc_network_is_active(void) { return _tqc_client_get_int_or_0(TQC_PREF_NETWORK_STATE) != 0; }
// Reads the same preference as tqc_network_is_active(): any type other than 0 counts as an active
// network.
int tqc_client_get_networrk_type(void) { return _tqc_client_get_int_or_0(TQC_PREF_NETWORK_STATE); }
int tn_client_get_mode(void) { return _tqc_client_get_int_or_0(TQC_PREF_MODE); }
// Returns the masked bit itself, not 0 or 1, so test it against zero and do not compare it with 1.
int tn_client_is_standalone_mode(void) { return tn_client_get_mode() & TN_CLIENT_MODE_STANDALONE; }
int tn_client_get_svc_state(void) { return _tqc_client_get_int_or_0(TQC_PREF_SERVICE_STATE); }
bool tn_client_is_free_user(void) { return _tqc_client_get_int_or_0(TQC_PREF_IS_FREE_USER) != 0; }
int tn_client_get_offline_status(void) { return _tqc_client_get_int_or_0(TQC_PREF_OFFLINE_MODE_STATUS); }
int tn_client_is_cellular_playing_allowed(void) { return _tqc_client_get_int_or_0(TQC_PREF_CELLULAR_PLAYING_ALLOWED); }
int tn_client_get_offline_setting(void) { return _tqc_client_get_int_or_0(TQC_PREF_USE_OFFLINE_FEATURE); }
int tn_client_get_auto_sync_enabled(void) { return _tqc_client_get_int_or_0(TQC_PREF_AUTO_SYNC_ENABLED); }
int tn_client_get_download_over_cellular_enabled(void) { return _tqc_client_get_int_or_0(TQC_PREF_DOWNLOAD_OVER_CELLULAR); }

int tn_client_is_easy_control_allowed(void)
{
	// The feature switch wins over the stored setting: with the feature off the result is 0, even
	// if the preference holds 1.
	if (!tn_feature_enable_easy_control())
		return 0;
	return _tqc_client_get_int_or_0(TQC_PREF_EASY_CONTROL_ALLOWED);
}

bool tn_client_get_celluar_state(void)
{
	// Asks for a capability of the device, not for a current connection. A failed query counts as
	// no telephony.
	bool value = false;
	int ret = system_info_get_platform_bool(TQC_TELEPHONY_FEATURE_KEY, &value);
	if (ret != SYSTEM_INFO_ERROR_NONE) {
		TQC_LOGE("system_info_get_platform_bool() .. [0x%x]", (unsigned)ret);
		return false;
	}
	return value;
}

// The setters only store the preference and return its error code, 0 on success. None of them
// sends a message to the service.
int tn_client_set_mode(int mode) { return _tqc_client_set_int(TQC_PREF_MODE, mode); }
int tn_client_set_cellular_playing_allowed(int value) { return _tqc_client_set_int(TQC_PREF_CELLULAR_PLAYING_ALLOWED, value); }
int tn_client_set_easy_control_allowed(int value) { return _tqc_client_set_int(TQC_PREF_EASY_CONTROL_ALLOWED, value); }
int tn_client_set_offline_setting(int value) { return _tqc_client_set_int(TQC_PREF_USE_OFFLINE_FEATURE, value); }
int tn_client_set_auto_sync_enabled(int value) { return _tqc_client_set_int(TQC_PREF_AUTO_SYNC_ENABLED, value); }
int tn_client_set_download_over_cellular_enabled(int value) { return _tqc_client_set_int(TQC_PREF_DOWNLOAD_OVER_CELLULAR, value); }

static int _tqc_client_get_text_out(const char *key, char **out)
{
	TQC_RETV_IF(!out, -1);
	// Reads into a local first, so *out stays untouched after a failure. On success the caller
	// owns the string.
	char *value = NULL;
	int ret = _tqc_client_pref_get_string(key, &value);
	if (ret == PREFERENCE_ERROR_NONE)
		*out = value;
	return ret;
}

int tn_client_get_user_id(char **out) { return _tqc_client_get_text_out(TQC_PREF_CANONICAL_USER_NAME, out); }
int tn_client_get_user_display_name(char **out) { return _tqc_client_get_text_out(TQC_PREF_DISPLAY_USER_NAME, out); }

/* Wall-clock ms cut to 32 bits, as the writer of TQC/playingPosition does;
 * differences taken in 32-bit arithmetic cancel the cut. */
static uint32_t _tqc_client_now_ms32(void)
{
	struct timeval tv;
	gettimeofday(&tv, NULL);
	// The cast keeps the low 32 bits. Only differences between two such values mean anything, and
	// only when taken unsigned.
	return (uint32_t)((uint64_t)tv.tv_sec * 1000u + (uint64_t)tv.tv_usec / 1000u);
}

int tqc_client_get_playing_position(int *duration_ms, int *position_ms)
{
	// The text has the form written:duration:position:playing, the first being the time of
	// writing. "1000:200000:5000:1" read at clock 4000 gives 5000 + 3000 = 8000. Returns -1 when
	// the preference cannot be read and 4 when the text is malformed; the outputs are then left
	// alone.
	char *text = NULL;
	if (_tqc_client_pref_get_string(TQC_PREF_PLAYING_POSITION, &text) != PREFERENCE_ERROR_NONE || !text)
		return -1;

	// At most four pieces: with a fifth field the rest stays inside the last piece, where the
	// colon makes the number parser refuse it.
	gchar **fields = g_strsplit(text, ":", 4);
	guint n = g_strv_length(fields);
	int32_t written = 0, duration = 0, position = 0, playing = 0;
	int ret = 0;
	if (n < 4) {
		TQC_LOGE("length ret [%d]", (int)n);
		ret = 4;
	} else if (!_tqc_client_parse_i32(fields[0], &written) || !_tqc_client_parse_i32(fields[1], &duration) ||
		   !_tqc_client_parse_i32(fields[2], &position) || !_tqc_client_parse_i32(fields[3], &playing)) {
		TQC_LOGE("bad playing position [%s]", text);
		ret = 4;
	}
	if (ret == 0) {
		// A paused position is returned as stored. The unsigned subtraction survives a wrap of the
		// clock: written -96 and now 104 give 200 ms. The sum is not limited to the duration, so
		// it can run past the end of the track.
		if (playing != 0)
			position = (int32_t)((uint32_t)position + (_tqc_client_now_ms32() - (uint32_t)written));
		// Either output may be NULL when the caller wants just the other value.
		if (duration_ms)
			*duration_ms = duration;
		if (position_ms)
			*position_ms = position;
	}
	g_strfreev(fields);
	free(text);
	return ret;
}

void _tqc_client_publish_service_end(void)
{
	// The position has to be read before it is rewritten below: the old text still says that
	// playback was running, and from that the reader works out how far it had come.
	int duration = 0, position = 0;
	bool had_position = tqc_client_get_playing_position(&duration, &position) == 0;
	_tqc_client_set_int(TQC_PREF_IS_PLAYING, 0);
	_tqc_client_set_int(TQC_PREF_IS_ACTIVE, 0);
	_tqc_client_set_int(TQC_PREF_SERVICE_STATE, TN_SVC_STATE_NONE);
	// Without a readable position there is nothing to hold, and the preference is left as it is.
	if (had_position) {
		/* Where playback was when the service ended, no longer
		 * advancing. */
		if (duration > 0 && position > duration)
			position = duration;
		// A clock that was set back since the text was written can make the computed position
		// negative.
		if (position < 0)
			position = 0;
		// The closing 0 marks the position as not playing, so later readers return it unchanged
		// however much time passes. For "1000:200000:199000:1" at clock 5000 the computed 203000
		// is cut to 200000, and "5000:200000:200000:0" is stored.
		char *text = g_strdup_printf("%d:%d:%d:0", (int32_t)_tqc_client_now_ms32(), duration, position);
		int ret = preference_set_string(TQC_PREF_PLAYING_POSITION, text);
		if (ret != PREFERENCE_ERROR_NONE)
			TQC_LOGE("preference_set_string(%s) ,.. [%d]", TQC_PREF_PLAYING_POSITION, ret);
		g_free(text);
	}
	/* The form the service gives them when nothing downloads. */
	const char *const empty[][2] = {{TQC_PREF_PREFETCH_GROUP_STATUS, "/0/0"}, {TQC_PREF_PREFETCH_TRACK_STATUS, "/0"}};
	// Each key is written on its own, so a failure on the first does not keep the second from
	// being reset.
	for (const auto &e : empty) {
		int ret = preference_set_string(e[0], e[1]);
		if (ret != PREFERENCE_ERROR_NONE)
			TQC_LOGE("preference_set_string(%s) ,.. [%d]", e[0], ret);
	}
}

bool tqc_client_is_active_playing(void)
{
	// In standalone mode the playing flag counts only while the player is active; in other modes
	// it is taken alone.
	if (tn_client_is_standalone_mode() && !tqc_client_is_active())
		return false;
	return _tqc_client_get_int_or_0(TQC_PREF_IS_PLAYING) != 0;
}

bool tqc_client_is_remote_volume_available(void)
{
	if (!tn_feature_enable_remote_volume_control())
		return false;
	char *text = NULL;
	// Read directly and not through the helper, so that a missing version gets its own message.
	// Each early exit frees text, which is harmless when it is NULL.
	int ret = preference_get_string(TQC_PREF_MOBILE_VERSION, &text);
	if (ret == PREFERENCE_ERROR_NO_KEY || (ret == PREFERENCE_ERROR_NONE && !text)) {
		TQC_LOGW("mobile version is NULL");
		free(text);
		return false;
	}
	if (ret != PREFERENCE_ERROR_NONE) {
		TQC_LOGE("preference_get_string(%s) ,.. [%d]", TQC_PREF_MOBILE_VERSION, ret);
		free(text);
		return false;
	}
	gchar **parts = g_strsplit(text, ".", 4);
	// Parts that are missing stay 0, so "9.0" counts as 9.0.0. A fourth part is split off and
	// ignored.
	long part[3] = {0, 0, 0};
	for (int i = 0; i < 3 && parts[i]; i++)
		part[i] = strtol(parts[i], NULL, 10);
	g_strfreev(parts);
	// 8.5.62 becomes 800000 + 5000 + 62 = 805062, which equals the limit and is refused; 8.5.63
	// gives 805063 and passes.
	long long version = (long long)part[0] * 100000 + (long long)part[1] * 1000 + part[2];
	bool ok = version > TQC_REMOTE_VOLUME_MIN_VERSION;
	if (!ok)
		TQC_LOGI("mobile version is %lld/%s", version, text);
	free(text);
	return ok;
}

char *tn_client_get_iap_status_message(bool short_message)
{
	char *text = NULL;
	// The messages are read only when the mode is exactly the companion mode. In other modes, or
	// after a failed read, the caller gets an empty string, which it must free like a real one.
	if (tn_client_get_mode() == TN_CLIENT_MODE_COMPANION)
		_tqc_client_pref_get_string(short_message ? TQC_PREF_IAP_STATUS_MESSAGE_SHORT
							  : TQC_PREF_IAP_STATUS_MESSAGE_LONG,
					    &text);
	return text ? text : strdup("");
}

static bool _tqc_client_login_user_present(void)
{
	char *user = NULL;
	_tqc_client_pref_get_string(TQC_PREF_LOGIN_USER, &user);
	// A stored but empty user name counts as absent.
	bool present = user && *user;
	free(user);
	return present;
}

bool tn_client_check_offline_login_available(void)
{
	// Offline login needs both the user name and the saved blob; the blob is not fetched when the
	// name is missing.
	return _tqc_client_login_user_present() && _tqc_client_login_blob_present();
}

bool tn_client_is_need_premium_login_info(void)
{
	// A missing key leaves checked at 0 and is not logged. Once the flag is set the answer is
	// false, whatever login data is stored.
	int checked = 0;
	if (preference_get_int(TQC_PREF_NOT_YET_PREMIUM_CHECKED, &checked) == PREFERENCE_ERROR_NONE && checked != 0)
		return false;
	return !tn_client_check_offline_login_available();
}

/* Records */

static char *_tqc_client_text_or_null(const char *key)
{
	char *value = NULL;
	_tqc_client_pref_get_string(key, &value);
	return value;
}

int tqc_client_current_track_meta_create(tqc_client_track_meta_h *meta)
{
	TQC_RETV_IF(!meta, 1);
	// calloc() leaves albumart_path NULL, which its getter takes as not yet looked up.
	tqc_client_track_meta_s *m = (tqc_client_track_meta_s *)calloc(1, sizeof(*m));
	TQC_RETV_IF(!m, 4);
	// A text that cannot be read becomes NULL and a number 0, without failing the whole call. The
	// values are read one after another, so an update by the service in between can mix two
	// tracks.
	m->title = _tqc_client_text_or_null(TQC_PREF_META_TRACK);
	m->artist = _tqc_client_text_or_null(TQC_PREF_META_ARTIST);
	m->album = _tqc_client_text_or_null(TQC_PREF_META_ALBUM);
	m->albumart_uid = _tqc_client_text_or_null(TQC_PREF_META_ALBUMART_UID);
	m->albumart_url_large = _tqc_client_text_or_null(TQC_PREF_META_ALBUMART_URL_LARGE);
	m->login_user = _tqc_client_text_or_null(TQC_PREF_CANONICAL_USER_NAME);
	m->type = _tqc_client_text_or_null(TQC_PREF_META_TYPE);
	m->duration_ms = _tqc_client_get_int_or_0(TQC_PREF_META_DURATION);
	m->index = _tqc_client_get_int_or_0(TQC_PREF_META_INDEX);
	*meta = m;
	return 0;
}

// The returned text is borrowed from the record: the caller must not free it or use it after the
// record is destroyed.
#define TQC_META_TEXT_GETTER(name, field)                                   \
	const char *tqc_client_track_meta_get_##name(tqc_client_track_meta_h meta) \
	{                                                                   \
		TQC_RETNULL_IF(!meta);                                      \
		return meta->field;                                         \
	}

TQC_META_TEXT_GETTER(title, title)
TQC_META_TEXT_GETTER(artist, artist)
TQC_META_TEXT_GETTER(album, album)
TQC_META_TEXT_GETTER(login_user, login_user)
TQC_META_TEXT_GETTER(type, type)

const char *tqc_client_track_meta_get_albumart_path(tqc_client_track_meta_h meta)
{
	TQC_RETNULL_IF(!meta);
	// Once found, the path is returned without another look at the disk, so a file removed later
	// goes unnoticed by this record.
	if (meta->albumart_path)
		return meta->albumart_path;
	if (!meta->albumart_uid)
		return NULL;
	char *path = NULL;
	if (tqc_common_get_albumart_path_by_uid(meta->albumart_uid, &path) != 0 || !path)
		return NULL;
	// The path is derived from the uid alone and says nothing about the file, so it is handed out
	// only when the file exists.
	struct stat st;
	if (stat(path, &st) != 0) {
		/* Not downloaded yet: a later call looks again. */
		free(path);
		return NULL;
	}
	// The record takes the string over, and the returned pointer stays valid until the record is
	// destroyed.
	meta->albumart_path = path;
	return meta->albumart_path;
}

int tqc_client_track_meta_get_duration_ms(tqc_client_track_meta_h meta)
{
	TQC_RETV_IF(!meta, 0);
	return meta->duration_ms;
}

int tqc_client_track_meta_get_index(tqc_client_track_meta_h meta)
{
	// A NULL record gives -1, which keeps it apart from index 0.
	TQC_RETV_IF(!meta, -1);
	return meta->index;
}

int tqc_client_track_meta_destroy(tqc_client_track_meta_h meta)
{
	TQC_RETV_IF(!meta, 1);
	// Texts handed out by the getters, the art path included, end with this call.
	char **texts[] = {&meta->title, &meta->artist, &meta->album, &meta->albumart_uid,
			  &meta->albumart_url_large, &meta->albumart_path, &meta->login_user, &meta->type};
	for (char **t : texts) {
		free(*t);
		*t = NULL;
	}
	meta->duration_ms = 0;
	meta->index = 0;
	return 0;
}

int tqc_client_current_context_create(tqc_client_current_context_h *ctx)
{
	TQC_RETV_IF(!ctx, 1);
	// Filled like the track record: unreadable texts become NULL and unreadable flags 0, and only
	// a NULL ctx (1) or lack of memory (4) fails the call.
	tqc_client_current_context_s *c = (tqc_client_current_context_s *)calloc(1, sizeof(*c));
	TQC_RETV_IF(!c, 4);
	c->id = _tqc_client_text_or_null(TQC_PREF_CONTEXT_ID);
	c->type = _tqc_client_text_or_null(TQC_PREF_CONTEXT_TYPE);
	c->can_shuffle = _tqc_client_get_int_or_0(TQC_PREF_CAN_SHUFFLE);
	c->can_repeat = _tqc_client_get_int_or_0(TQC_PREF_CAN_REPEAT);
	c->can_repeat_track = _tqc_client_get_int_or_0(TQC_PREF_CAN_REPEAT_TRACK);
	*ctx = c;
	return 0;
}

const char *tqc_client_current_context_get_id(tqc_client_current_context_h ctx)
{
	// Borrowed text, valid until the context is destroyed; NULL also when the id could not be
	// read.
	TQC_RETNULL_IF(!ctx);
	return ctx->id;
}

const char *tqc_client_current_context_get_type(tqc_client_current_context_h ctx)
{
	TQC_RETNULL_IF(!ctx);
	return ctx->type;
}

int tqc_client_current_context_can_shuffle(tqc_client_current_context_h ctx)
{
	TQC_RETV_IF(!ctx, 0);
	// The stored number is passed on as it is, so test it against zero.
	return ctx->can_shuffle;
}

int tqc_client_current_context_can_repeat(tqc_client_current_context_h ctx)
{
	TQC_RETV_IF(!ctx, 0);
	return ctx->can_repeat;
}

int tqc_client_current_context_can_repeat_track(tqc_client_current_context_h ctx)
{
	TQC_RETV_IF(!ctx, 0);
	return ctx->can_repeat_track;
}

int tqc_client_current_context_destroy(tqc_client_current_context_h ctx)
{
	TQC_RETV_IF(!ctx, 1);
	free(ctx->id);
	free(ctx->type);
	// The record itself is released too, so neither the handle nor the texts obtained from it may
	// be used afterwards.
	free(ctx);
	return 0;
}

bool _tqc_client_login_blob_present(void)
{
	char *blob = NULL;
	if (tqc_common_get_saved_login_blob(&blob) != 0 || !blob)
		return false;
	// The length is taken before the wipe, since afterwards the text would always measure 0.
	size_t len = strlen(blob);
	// A plain memset() right before free() may be optimised away; explicit_bzero() is not, so the
	// login data does not linger in freed memory.
	explicit_bzero(blob, len);
	free(blob);
	return len > 0;
}
