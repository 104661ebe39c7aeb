/* The requests a program sends to the service, the URI builders and the
 * launch of a page on the phone. Every request ends in the send path of
 * tqc-client.cpp, which owns the bundle from then on. Main loop only. */
#define LOG_TAG "TUNELOX_CLIENT"

#include "tqc-client-request.h"

#include <stdlib.h>
#include <string.h>

#include <glib.h>

#include <app_control.h>
#include <app_preference.h>
#include <bundle.h>
#include <remote_app_control.h>

#include "tqc-client-state.h"
#include "tqc-common-utils.h"
#include "tqc-client/tqc-client-internal.h"
#include "tunelox-common/tqc-log.h"

/* The phone's companion manager, which opens pages in the phone's
 * browser. */
#define TQC_COMPANION_MANAGER_APP_ID "com.norvale.companion-manager"
// Goes out as the "type" extra data of the launch request that carries the URL to the companion
// manager.
#define TQC_REMOTE_BROWSER_TYPE "launch-remote-browser"
// Package and activity of the app on the phone; tn_client_request_launch_podcast_page() hands both
// to the remote launch, the activity as the app id.
#define TQC_PHONE_PACKAGE "com.tunelox.music"
#define TQC_PHONE_ACTIVITY "com.tunelox.music.MainActivity"

/* Sends one playback record; uri and save_path travel as text keys and the
 * record's two last words stay 0. */
static int _tqc_client_send_requst_structure(const tqc_request_playback_s *req, const char *uri,
					     const char *save_path)
{
	// Returns -1 when there is no record or no bundle, the error of bundle_add_byte() when the
	// record cannot be added, else whatever the send path returns, where 0 is sent and 5 is
	// queued.
	TQC_RETV_IF(!req, -1);
	bundle *b = bundle_create();
	TQC_RETV_IF(!b, -1);

	// A key is added only for text that exists, so a NULL uri travels as an absent key and not as
	// an empty string.
	if (uri)
		bundle_add_str(b, TQC_KEY_PLAY_URI, uri);
	if (save_path)
		bundle_add_str(b, TQC_KEY_PLAY_SAVE_PATH, save_path);

	// Works on a copy because the caller's record is const and the two reserved words have to be
	// forced to 0, whatever the caller left in them.
	tqc_request_playback_s rec = *req;
	rec.reserved_uri = 0;
	rec.reserved_save_path = 0;
	// The record is encoded into a buffer of fixed size instead of being added as the raw struct,
	// so the layout in the message is set by the encoder alone.
	unsigned char bytes[TQC_REQUEST_PLAYBACK_SIZE];
	tqc_request_playback_encode(&rec, bytes);
	int ret = bundle_add_byte(b, TQC_KEY_PLAYBACK_RECORD, bytes, sizeof(bytes));
	if (ret != BUNDLE_ERROR_NONE) {
		TQC_LOGE("bundle_add_byte() ... [0x%x]", (unsigned)ret);
		// The send path has not taken the bundle yet, so this is the one exit after its creation
		// that must free it here.
		bundle_free(b);
		return ret;
	}
	return _tqc_client_send_message_to_server(TQC_MSG_PLAYBACK, b);
}

// Common end of the playback requests: value and position go into the record, the texts into the
// bundle. A request that has no use for a field passes 0 or NULL.
static int _tqc_client_request_playback(int32_t kind, int32_t value, int32_t position, const char *uri,
					const char *save_path)
{
	tqc_request_playback_s req = {kind, value, position, 0, 0};
	int ret = _tqc_client_send_requst_structure(&req, uri, save_path);
	// Logs the kind only when the message really went out; a queued request (5) or an error is
	// passed on without this line.
	if (ret == 0)
		TQC_LOGI("%s", tqc_request_playback_kind_name(kind));
	return ret;
}

// The radio flag changes only the kind of the record. A NULL uri is accepted and leaves the URI
// key out of the message.
int tqc_client_request_playback_play(const char *uri, bool radio)
{
	return _tqc_client_request_playback(radio ? TQC_REQUEST_PLAYBACK_PLAY_RADIO : TQC_REQUEST_PLAYBACK_PLAY, 0, 0,
					    uri, NULL);
}

int tqc_client_request_playback_pause(void)
{
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_PAUSE, 0, 0, NULL, NULL);
}

int tqc_client_request_playback_playpause(void)
{
	// The choice rests on the state the service last published, not on an answer from it. In
	// standalone mode with an inactive player this gives PLAY, even if the playing flag is still
	// set. PLAY is sent without a URI here.
	int32_t kind = tqc_client_is_active_playing() ? TQC_REQUEST_PLAYBACK_PAUSE : TQC_REQUEST_PLAYBACK_PLAY;
	return _tqc_client_request_playback(kind, 0, 0, NULL, NULL);
}

/* Skips only while the service says the context can skip that way. */
static int _tqc_client_request_skip(const char *can_key, int32_t kind)
{
	// Returns 4 when the flag cannot be read, a key that was never written included, and 5 when
	// the flag is 0. In both cases nothing is sent, so the service is not started for a skip that
	// cannot happen.
	int can = 0;
	if (_tqc_client_pref_get_int(can_key, &can) != PREFERENCE_ERROR_NONE)
		return 4;
	if (can == 0) {
		TQC_LOGW("%s is 0: %s not sent", can_key, tqc_request_playback_kind_name(kind));
		return 5;
	}
	return _tqc_client_request_playback(kind, 0, 0, NULL, NULL);
}

int tqc_client_request_playback_skip_to_next(void)
{
	return _tqc_client_request_skip(TQC_PREF_CAN_NEXT, TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT);
}

int tqc_client_request_playback_skip_to_prev(void)
{
	return _tqc_client_request_skip(TQC_PREF_CAN_PRE, TQC_REQUEST_PLAYBACK_SKIP_TO_PREV);
}

int tqc_client_request_playback_seek(int position_ms)
{
	// The target travels in the position field in milliseconds, and value stays 0. It is not
	// checked against the track's duration here.
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_SEEK, 0, position_ms, NULL, NULL);
}

int tqc_client_request_playback_seek_to_relateive(int offset_ms)
{
	// Uses the same position field as the absolute seek, but holding a signed offset; only the
	// kind tells the two apart. An offset of -15000 is sent as -15000.
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_SEEK_TO_RELATIVE, 0, offset_ms, NULL, NULL);
}

int tqc_client_request_playback_shuffle(int shuffle)
{
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_SHUFFLE, shuffle, 0, NULL, NULL);
}

int tqc_client_request_playback_repeat(int repeat)
{
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_REPEAT, repeat, 0, NULL, NULL);
}

int tqc_client_request_playback_get_shuffle(void)
{
	// The result says only whether the request was sent or queued, not what the shuffle mode is.
	// The last published value is read with tqc_client_get_shuffle_status().
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_GET_SHUFFLE, 0, 0, NULL, NULL);
}

int tqc_client_request_playback_get_repeat(void)
{
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_GET_REPEAT, 0, 0, NULL, NULL);
}

int tqc_client_request_playback_update_info(void)
{
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_UPDATE_INFO, 0, 0, NULL, NULL);
}

int tqc_client_request_playback_update_context_info(void)
{
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_UPDATE_CONTEXT_INFO, 0, 0, NULL, NULL);
}

int tqc_client_request_playback_get_play_speed(void)
{
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_GET_PLAY_SPEED, 0, 0, NULL, NULL);
}

int tqc_client_request_set_saved(int saved)
{
	// The request names the track by the URI currently published, so it applies to the track known
	// at the moment of the call. Without a readable URI nothing is sent and the result is -1.
	char *uri = NULL;
	_tqc_client_pref_get_string(TQC_PREF_META_TRACK_URI, &uri);
	if (!uri) {
		TQC_LOGE("INVALID PARM RETURN VAL: 0x%x", (unsigned)-1);
		return -1;
	}
	int ret = _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_SET_SAVED, saved, 0, uri, NULL);
	// The bundle holds its own copy of the text, so the string can be freed even when the message
	// is only queued.
	free(uri);
	return ret;
}

int tqc_client_request_playback_get_image(const char *image_id)
{
	// With no image_id the image of the current track is meant and its published uid is used. An
	// image_id that is given but empty does not fall back to it: the call ends in -1.
	char *uid = NULL;
	if (!image_id)
		_tqc_client_pref_get_string(TQC_PREF_META_ALBUMART_UID, &uid);
	// id may point into uid, so uid must stay allocated until the request has been built. When the
	// caller gave an id, uid is still NULL and freeing it does nothing.
	const char *id = image_id ? image_id : uid;
	if (!id || !*id) {
		TQC_LOGE("INVALID PARM RETURN VAL: 0x%x", (unsigned)-1);
		free(uid);
		return -1;
	}
	int ret = _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_REQUEST_IMAGE, 0, 0, id, NULL);
	free(uid);
	return ret;
}

int tqc_client_request_playback_get_thumbnail(const char *save_path, const char *image_id)
{
	// The image id goes out under the URI key and the target file under the save path key. Neither
	// is checked here: a NULL one is simply left out.
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_REQUEST_THUMBNAIL, 0, 0, image_id, save_path);
}

int tqc_client_request_playback_set_remote_volume(int volume)
{
	// The volume is passed on in the value field as it stands; no range is applied on this side.
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_SET_VOLUME, volume, 0, NULL, NULL);
}

int tqc_client_request_playback_increase_remote_volume(void)
{
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_INCREASE_VOLUME, 0, 0, NULL, NULL);
}

int tqc_client_request_playback_decrease_remote_volume(void)
{
	return _tqc_client_request_playback(TQC_REQUEST_PLAYBACK_DECREASE_VOLUME, 0, 0, NULL, NULL);
}

/* A bundle with up to two text keys (NULL values left out). */
static bundle *_tqc_client_bundle_new(const char *k1, const char *v1, const char *k2, const char *v2)
{
	// Returns NULL when no bundle can be created. The callers may hand that straight to
	// _tqc_client_send_simple(), which then sends nothing.
	bundle *b = bundle_create();
	if (!b) {
		TQC_LOGE("bundle_create() failed");
		return NULL;
	}
	if (k1 && v1)
		bundle_add_str(b, k1, v1);
	if (k2 && v2)
		bundle_add_str(b, k2, v2);
	return b;
}

// Adds the number as encoded bytes, not as text. On failure the bundle still belongs to the
// caller, who has to free it.
static int _tqc_client_add_int(bundle *b, const char *key, int32_t v)
{
	unsigned char bytes[TQC_WIRE_INT_SIZE];
	tqc_wire_put_i32(bytes, v);
	int ret = bundle_add_byte(b, key, bytes, sizeof(bytes));
	if (ret != BUNDLE_ERROR_NONE)
		TQC_LOGE("bundle_add_byte(%s) ... [0x%x]", key, (unsigned)ret);
	return ret;
}

/* Sends a message whose result the caller does not report; the log does. */
static int _tqc_client_send_simple(const char *msg_id, bundle *b)
{
	// Takes the bundle over. A failed creation ends here with the same 0 as a message that was
	// sent, so callers cannot learn of a failure from the result.
	if (!b)
		return 0;
	int ret = _tqc_client_send_message_to_server(msg_id, b);
	TQC_LOGI("%s [%d]", msg_id, ret);
	return 0;
}

int tn_svc_client_get_list(int type, const char *uri, int start, int count)
{
	bundle *b = _tqc_client_bundle_new(TQC_KEY_URI, uri, NULL, NULL);
	if (!b)
		return 0;
	// Type, start and count travel in one encoded record, while the URI has its own text key and
	// is left out when NULL.
	tqc_list_request_s rec = {type, start, count, 0};
	unsigned char bytes[TQC_LIST_REQUEST_SIZE];
	tqc_list_request_encode(&rec, bytes);
	int ret = bundle_add_byte(b, TQC_KEY_LIST_RECORD, bytes, sizeof(bytes));
	if (ret != BUNDLE_ERROR_NONE) {
		TQC_LOGE("bundle_add_byte() ... [0x%x]", (unsigned)ret);
		bundle_free(b);
		return 0;
	}
	return _tqc_client_send_simple(TQC_MSG_LIST, b);
}

int tn_client_prefetch_request(const char *uri, int index, int flag, int is_group)
{
	bundle *b = _tqc_client_bundle_new(TQC_KEY_URI, uri, NULL, NULL);
	if (!b)
		return 0;
	// The chain stops at the first integer that cannot be added, and the bundle is then freed here
	// because it never reaches the send path. A partly filled request is not sent.
	if (_tqc_client_add_int(b, TQC_KEY_INDEX, index) != BUNDLE_ERROR_NONE ||
	    _tqc_client_add_int(b, TQC_KEY_PREFETCH_FLAG, flag) != BUNDLE_ERROR_NONE ||
	    _tqc_client_add_int(b, TQC_KEY_PREFETCH_IS_GROUP, is_group) != BUNDLE_ERROR_NONE) {
		bundle_free(b);
		return 0;
	}
	return _tqc_client_send_simple(TQC_MSG_PREFETCH, b);
}

int tn_client_prefetch_sync_now(const char *uri)
{
	// A missing URI is reported as 1; every other outcome is 0, a failed send included.
	TQC_RETV_IF(!uri, 1);
	return _tqc_client_send_simple(TQC_MSG_PREFETCH_SYNC_NOW, _tqc_client_bundle_new(TQC_KEY_URI, uri, NULL, NULL));
}

int tn_client_local_play_request(const char *uri, int index, int, const char *type, const char *parent_uri,
				 const char *expected_track_uri)
{
	bundle *b = _tqc_client_bundle_new(TQC_KEY_URI, uri, NULL, NULL);
	if (!b)
		return 0;
	if (_tqc_client_add_int(b, TQC_KEY_INDEX, index) != BUNDLE_ERROR_NONE) {
		bundle_free(b);
		return 0;
	}
	// The three texts are optional and independent of each other; the index, in contrast, must be
	// added or the request is dropped.
	if (type)
		bundle_add_str(b, TQC_KEY_TYPE, type);
	if (parent_uri)
		bundle_add_str(b, TQC_KEY_PARENT_URI, parent_uri);
	if (expected_track_uri)
		bundle_add_str(b, TQC_KEY_EXPECTED_TRACK_URI, expected_track_uri);
	return _tqc_client_send_simple(TQC_MSG_LOCAL_PLAY, b);
}

int tn_client_get_track_list_by_uri(const char *uri)
{
	return _tqc_client_send_simple(TQC_MSG_TRACK_LIST_BY_URI, _tqc_client_bundle_new(TQC_KEY_URI, uri, NULL, NULL));
}

int tn_client_change_mode(int mode)
{
	// The mode is sent as decimal text, and 16 bytes hold any 32-bit value: "-2147483648" needs 12
	// with its terminator. This only asks the service; the mode preference is written by
	// tn_client_set_mode().
	char text[16];
	g_snprintf(text, sizeof(text), "%d", mode);
	return _tqc_client_send_simple(TQC_MSG_CHANGE_MODE, _tqc_client_bundle_new(TQC_KEY_VALUE, text, NULL, NULL));
}

int tn_client_change_mode_cancel(void)
{
	return _tqc_client_send_simple(TQC_MSG_CHANGE_MODE_CANCEL, _tqc_client_bundle_new(NULL, NULL, NULL, NULL));
}

int tn_client_request_login(const char *id, const char *password)
{
	// Both texts must be non-empty, else the result is -1 and nothing is sent. A result of 0 does
	// not mean that the login succeeded or even that the message went out.
	TQC_RETV_IF(!id || !*id || !password || !*password, -1);
	return _tqc_client_send_simple(TQC_MSG_LOGIN,
				       _tqc_client_bundle_new(TQC_KEY_ID, id, TQC_KEY_PASSWORD, password));
}

int tn_client_request_login_for_test(void)
{
	// Sends the same login message as above, but with neither the id nor the password key in it.
	return _tqc_client_send_simple(TQC_MSG_LOGIN, _tqc_client_bundle_new(NULL, NULL, NULL, NULL));
}

int tn_client_request_logout(void)
{
	return _tqc_client_send_simple(TQC_MSG_LOGOUT, _tqc_client_bundle_new(NULL, NULL, NULL, NULL));
}

int tn_client_request_pin_login(void)
{
	return _tqc_client_send_simple(TQC_MSG_PIN_LOGIN, _tqc_client_bundle_new(NULL, NULL, NULL, NULL));
}

int tn_client_request_pin_login_cancel(void)
{
	return _tqc_client_send_simple(TQC_MSG_PIN_LOGIN_CANCEL, _tqc_client_bundle_new(NULL, NULL, NULL, NULL));
}

int tn_client_request_effortless_start(bool start)
{
	// The flag travels as the text "true" or "false", not as an encoded integer.
	return _tqc_client_send_simple(TQC_MSG_EFL_START,
				       _tqc_client_bundle_new(TQC_KEY_VALUE, start ? "true" : "false", NULL, NULL));
}

int tn_client_request_effortless_login(void)
{
	return _tqc_client_send_simple(TQC_MSG_EFL_LOGIN, _tqc_client_bundle_new(NULL, NULL, NULL, NULL));
}

int tn_client_request_efforless_login_cancel(void)
{
	return _tqc_client_send_simple(TQC_MSG_EFL_LOGIN_CANCEL, _tqc_client_bundle_new(NULL, NULL, NULL, NULL));
}

int tn_client_delete_offline_music(void)
{
	return _tqc_client_send_simple(TQC_MSG_DELETE_OFFLINE_MUSIC, _tqc_client_bundle_new(NULL, NULL, NULL, NULL));
}

int tn_client_delete_cache_music(void)
{
	return _tqc_client_send_simple(TQC_MSG_DELETE_CACHE_MUSIC, _tqc_client_bundle_new(NULL, NULL, NULL, NULL));
}

int tn_svc_client_get_current_track(void)
{
	return _tqc_client_send_simple(TQC_MSG_CURRENT_TRACK, _tqc_client_bundle_new(NULL, NULL, NULL, NULL));
}

int tn_svc_client_create_search_uri(int kind, const char *query, char **out)
{
	TQC_RETV_IF(!query || !out, -1);
	// The position in this table is the kind number, and the bound in the test below must follow
	// its length. Kind 0 with "jazz" gives "tunelox:search:jazz:track"; kind 7 gives
	// "tunelox:search:jazz". The caller owns the string.
	static const char *const kinds[] = {"track", "artist", "album", "playlist"};
	if (kind >= 0 && kind < 4)
		*out = g_strdup_printf("tunelox:search:%s:%s", query, kinds[kind]);
	else
		*out = g_strdup_printf("tunelox:search:%s", query);
	return 0;
}

int tn_svc_client_create_view_uri(const char *id, char **out)
{
	// The result is newly allocated and belongs to the caller.
	TQC_RETV_IF(!id || !out, -1);
	*out = g_strdup_printf("tunelox:view:%s", id);
	return 0;
}

int tn_clinet_convert_iap_uri_to_tn_id(const char *uri, char **out)
{
	TQC_RETV_IF(!uri || !out, -1);
	// Cuts out the path segment that begins with "tunelox" and turns its "%3A" back into colons.
	// "x/tunelox%3Aalbum/y" gives the piece "tunelox%3Aalbum" and then "tunelox:album". A URI
	// without "/tunelox" returns -1 and leaves *out alone.
	const char *start = strstr(uri, "/tunelox");
	TQC_RETV_IF(!start, -1);
	// Steps over the slash that was part of the match; otherwise the search for the closing slash
	// would find this one and give an empty piece.
	start++;
	const char *end = strchr(start, '/');
	size_t len = end ? (size_t)(end - start) : strlen(start);
	char *piece = strndup(start, len);
	*out = piece ? tqc_common_str_replace(piece, "%3A", ":") : NULL;
	free(piece);
	return 0;
}

int tn_client_request_launch_remote_pin_pair_page(const char *url)
{
	// Failures are only logged, and the result is 0 in every case.
	app_control_h ac = NULL;
	int ret = app_control_create(&ac);
	if (ret != APP_CONTROL_ERROR_NONE) {
		TQC_LOGE("app_control_create() .. [0x%x]", (unsigned)ret);
		return 0;
	}
	app_control_set_app_id(ac, TQC_COMPANION_MANAGER_APP_ID);
	app_control_set_uri(ac, url);
	app_control_add_extra_data(ac, "type", TQC_REMOTE_BROWSER_TYPE);
	ret = app_control_send_launch_request(ac, NULL, NULL);
	if (ret != APP_CONTROL_ERROR_NONE)
		TQC_LOGE("app_control_send_launch_request() .. [0x%x]", (unsigned)ret);
	// No reply callback was registered, so the handle is not needed once the launch request has
	// been made, whether it succeeded or not.
	app_control_destroy(ac);
	return 0;
}

int tn_client_request_launch_podcast_page(void)
{
	// Unlike the launch above, this one reports failure: 6 when the handle cannot be created or
	// the request is refused.
	remote_app_control_h rac = NULL;
	int ret = remote_app_control_create(&rac);
	if (ret != REMOTE_APP_CONTROL_ERROR_NONE) {
		TQC_LOGE("remote_app_control_create() .. [0x%x]", (unsigned)ret);
		return 6;
	}
	remote_app_control_set_package(rac, TQC_PHONE_PACKAGE);
	remote_app_control_set_app_id(rac, TQC_PHONE_ACTIVITY);
	ret = remote_app_control_send_launch_request(rac, NULL, NULL);
	// Destroyed before ret is looked at, so that the success and the error exit both release the
	// handle.
	remote_app_control_destroy(rac);
	if (ret != REMOTE_APP_CONTROL_ERROR_NONE) {
		TQC_LOGE("remote_app_control_send_launch_request() .. [0x%x]", (unsigned)ret);
		return 6;
	}
	return 0;
}
