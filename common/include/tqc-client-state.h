/* State the service publishes in the package's shared preferences, the
 * readers and setters of the user's settings, the track and context
 * records, and the names of the service states.
 *
 * Readers and setters may be called from any thread; they keep no state.
 * A failed preference read is logged. */
#ifndef TQC_CLIENT_STATE_H
#define TQC_CLIENT_STATE_H

#include <stdbool.h>

#include "tunelox-common-export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Value of the preference `mode` (tn_client_mode): bit 0x100 standalone,
 * 0 companion. */
#define TN_CLIENT_MODE_COMPANION 0
#define TN_CLIENT_MODE_STANDALONE 0x100

/* Preference keys. */
#define TQC_PREF_MODE "mode"
#define TQC_PREF_IS_INIT "TQC/isInit"
#define TQC_PREF_SERVICE_STATE "TQC/serviceState"
#define TQC_PREF_NETWORK_STATE "TQC/networkState"
#define TQC_PREF_IS_PLAYING "TQC/isPlaying"
#define TQC_PREF_IS_ACTIVE "TQC/isActive"
#define TQC_PREF_SHUFFLE "TQC/shuffle"
#define TQC_PREF_REPEAT "TQC/repeat"
#define TQC_PREF_IS_SAVED "TQC/isSaved"
#define TQC_PREF_CAN_PRE "TQC/canPre"
#define TQC_PREF_CAN_NEXT "TQC/canNext"
#define TQC_PREF_CAN_SHUFFLE "TQC/canShuffle"
#define TQC_PREF_CAN_REPEAT "TQC/canRepeat"
#define TQC_PREF_CAN_REPEAT_TRACK "TQC/canRepeatTrack"
#define TQC_PREF_CONTEXT_ID "TQC/context/ID"
#define TQC_PREF_CONTEXT_TYPE "TQC/context/type"
#define TQC_PREF_META_TRACK "TQC/meta/track"
#define TQC_PREF_META_ARTIST "TQC/meta/artist"
#define TQC_PREF_META_ALBUM "TQC/meta/album"
#define TQC_PREF_META_ALBUMART_UID "TQC/meta/albumartUid"
#define TQC_PREF_META_ALBUMART_URL_LARGE "TQC/meta/albumartUrlLarge"
#define TQC_PREF_META_TYPE "TQC/meta/type"
#define TQC_PREF_META_TRACK_URI "TQC/meta/trackUri"
#define TQC_PREF_META_DURATION "TQC/meta/durationMillsecond"
#define TQC_PREF_META_INDEX "TQC/meta/index"
#define TQC_PREF_PLAYING_POSITION "TQC/playingPosition"
#define TQC_PREF_REMOTE_VOLUME "TQC/remote_volume"
#define TQC_PREF_PLAYER_TYPE "TQC/player/type"
#define TQC_PREF_LOGIN_USER "TQC/loginUser"
#define TQC_PREF_CANONICAL_USER_NAME "TQC/canonicalUserName"
#define TQC_PREF_DISPLAY_USER_NAME "TQC/displayUserName"
#define TQC_PREF_CLIENT_LIST "TQC/clientList"
#define TQC_PREF_XENG_LOGIN_TOKEN "xeng_login_token"
#define TQC_PREF_IS_FREE_USER "is_free_user"
#define TQC_PREF_OFFLINE_MODE_STATUS "offline_mode_status"
#define TQC_PREF_MOBILE_VERSION "mobile_version"
#define TQC_PREF_IAP_STATUS_MESSAGE_LONG "iapStatusMessageLong"
#define TQC_PREF_IAP_STATUS_MESSAGE_SHORT "iapStatusMessageShort"
#define TQC_PREF_NOT_YET_PREMIUM_CHECKED "not_yet_premium_checked"
#define TQC_PREF_CELLULAR_PLAYING_ALLOWED "cellular_playing_allowed"
#define TQC_PREF_EASY_CONTROL_ALLOWED "easy_control_allowed"
#define TQC_PREF_USE_OFFLINE_FEATURE "use_offline_feature"
#define TQC_PREF_AUTO_SYNC_ENABLED "auto_sync_enabled"
#define TQC_PREF_DOWNLOAD_OVER_CELLULAR "download_over_cellular_enabled"
#define TQC_PREF_PREFETCH_GROUP_STATUS "prefetch/group_status"
#define TQC_PREF_PREFETCH_TRACK_STATUS "prefetch/track_status"

/* Service states, the value of TQC/serviceState. */
typedef enum {
	TN_SVC_STATE_NONE = 0,
	TN_SVC_STATE_INITIALIZING = 1,
	TN_SVC_STATE_AVAILABLE = 2,
	TN_SVC_STATE_UNAVAILABLE = 0x1000,
	TN_SVC_STATE_BT_DISCONNECTED = 0x1001,
	TN_SVC_STATE_NETWORK_DISCONNECTED = 0x1002,
	TN_SVC_STATE_LOGIN_REQUIRED = 0x1003,
	TN_SVC_STATE_IAP_INVALID_STATUS = 0x1004,
	TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE = 0x1008,
} tn_svc_state_e;

/* Network types, the value of TQC/networkState. */
typedef enum {
	TN_NETWORK_TYPE_DISCONNECTED = 0,
	TN_NETWORK_TYPE_WPROXY = 1,
	TN_NETWORK_TYPE_WIFI = 2,
	TN_NETWORK_TYPE_CELLULAR = 3,
} tn_network_type_e;

/* The state's name ("TN_SVC_STATE_AVAILABLE"...), "TN_SVC_STATE_NONE" for
 * an unknown value. A constant: never free it. */
TN_EXPORT const char *tn_get_svc_state_string(int state);

/* Getters with an out-parameter: 0; 1 when out is NULL; 4 when the
 * preference cannot be read (missing, wrong type, damaged). */
TN_EXPORT int tqc_client_get_playing_status(int *out);
TN_EXPORT int tqc_client_get_shuffle_status(int *out);
TN_EXPORT int tqc_client_get_repeat_status(int *out);
TN_EXPORT int tqc_client_get_saved_status(int *out);
TN_EXPORT int tqc_client_get_can_pre(int *out);
TN_EXPORT int tqc_client_get_can_next(int *out);
TN_EXPORT int tqc_client_get_can_shuffle(int *out);
TN_EXPORT int tqc_client_get_can_repeat(int *out);
TN_EXPORT int tqc_client_get_can_repeat_track(int *out);
TN_EXPORT int tqc_client_get_remote_volume(int *out);

/* Getters of the value itself; a failed read is logged and gives 0. */
TN_EXPORT bool tqc_client_is_active(void);
TN_EXPORT bool tqc_network_is_active(void);
TN_EXPORT int tqc_client_get_networrk_type(void);
TN_EXPORT int tn_client_get_mode(void);
/* mode & 0x100: 0x100 or 0 */
TN_EXPORT int tn_client_is_standalone_mode(void);
TN_EXPORT int tn_client_get_svc_state(void);
TN_EXPORT bool tn_client_is_free_user(void);
TN_EXPORT int tn_client_get_offline_status(void);
TN_EXPORT int tn_client_is_cellular_playing_allowed(void);
TN_EXPORT int tn_client_get_offline_setting(void);
TN_EXPORT int tn_client_get_auto_sync_enabled(void);
TN_EXPORT int tn_client_get_download_over_cellular_enabled(void);
/* 0 while the easy-control switch is off; else easy_control_allowed. */
TN_EXPORT int tn_client_is_easy_control_allowed(void);
/* Whether the device has telephony; false when the query fails. */
TN_EXPORT bool tn_client_get_celluar_state(void);

/* Setters: 0, or the platform's preference error value (logged). */
TN_EXPORT int tn_client_set_mode(int mode);
TN_EXPORT int tn_client_set_cellular_playing_allowed(int value);
TN_EXPORT int tn_client_set_easy_control_allowed(int value);
TN_EXPORT int tn_client_set_offline_setting(int value);
TN_EXPORT int tn_client_set_auto_sync_enabled(int value);
TN_EXPORT int tn_client_set_download_over_cellular_enabled(int value);

/* Text getters: *out a new copy the caller frees with free(); -1 when out
 * is NULL; else the platform's preference result. */
TN_EXPORT int tn_client_get_user_id(char **out);
TN_EXPORT int tn_client_get_user_display_name(char **out);

/* Duration and position in ms from TQC/playingPosition; while the playing
 * flag is set the position runs on with the wall clock. Either out may be
 * NULL. 0; -1 when the key is missing; 4 when the text does not hold four
 * ":"-separated fields (outputs untouched). */
TN_EXPORT int tqc_client_get_playing_position(int *duration_ms, int *position_ms);
/* False in standalone mode while TQC/isActive is 0; else TQC/isPlaying. */
TN_EXPORT bool tqc_client_is_active_playing(void);
/* Whether the phone's app (mobile_version) is newer than 8.5.62. */
TN_EXPORT bool tqc_client_is_remote_volume_available(void);
/* In companion mode the short or long status message of the phone link,
 * else "". Always a new text the caller frees with free() (NULL only when
 * memory runs out). */
TN_EXPORT char *tn_client_get_iap_status_message(bool short_message);
/* TQC/loginUser and the saved login blob both present and non-empty. */
TN_EXPORT bool tn_client_check_offline_login_available(void);
/* False once not_yet_premium_checked is set; else true unless an offline
 * login is available. */
TN_EXPORT bool tn_client_is_need_premium_login_info(void);

/* Track record, built from TQC/meta/... at one moment.
 *
 * Ownership, unlike the context record below:
 *   tqc_client_track_meta_h meta;
 *   if (tqc_client_current_track_meta_create(&meta) == 0) {
 *       ... tqc_client_track_meta_get_title(meta) ...
 *       tqc_client_track_meta_destroy(meta);   releases the texts
 *       free(meta);                            releases the record
 *   }
 * The text getters return pointers owned by the record, valid until
 * destroy. After destroy every getter returns NULL (or 0), so a second
 * destroy is harmless. */
typedef struct tqc_client_track_meta_s *tqc_client_track_meta_h;

/* 0; 1 when meta is NULL; 4 when memory runs out. */
TN_EXPORT int tqc_client_current_track_meta_create(tqc_client_track_meta_h *meta);
/* NULL for a NULL record or an absent key. */
TN_EXPORT const char *tqc_client_track_meta_get_title(tqc_client_track_meta_h meta);
TN_EXPORT const char *tqc_client_track_meta_get_artist(tqc_client_track_meta_h meta);
TN_EXPORT const char *tqc_client_track_meta_get_album(tqc_client_track_meta_h meta);
TN_EXPORT const char *tqc_client_track_meta_get_login_user(tqc_client_track_meta_h meta);
TN_EXPORT const char *tqc_client_track_meta_get_type(tqc_client_track_meta_h meta);
/* The album-art file of the track's uid once it exists on disk (kept in
 * the record from then on); NULL while it does not, or without a uid. */
TN_EXPORT const char *tqc_client_track_meta_get_albumart_path(tqc_client_track_meta_h meta);
/* 0 for a NULL record. */
TN_EXPORT int tqc_client_track_meta_get_duration_ms(tqc_client_track_meta_h meta);
/* -1 for a NULL record. */
TN_EXPORT int tqc_client_track_meta_get_index(tqc_client_track_meta_h meta);
/* Releases the texts, not the record (free() it afterwards). 0; 1 for NULL. */
TN_EXPORT int tqc_client_track_meta_destroy(tqc_client_track_meta_h meta);

/* Context record, built from TQC/context/... and TQC/can...:
 *   tqc_client_current_context_h ctx;
 *   if (tqc_client_current_context_create(&ctx) == 0) {
 *       ... tqc_client_current_context_get_id(ctx) ...
 *       tqc_client_current_context_destroy(ctx);   releases everything
 *   }
 * Do not free() it. */
typedef struct tqc_client_current_context_s *tqc_client_current_context_h;

/* 0; 1 when ctx is NULL; 4 when memory runs out. */
TN_EXPORT int tqc_client_current_context_create(tqc_client_current_context_h *ctx);
TN_EXPORT const char *tqc_client_current_context_get_id(tqc_client_current_context_h ctx);
TN_EXPORT const char *tqc_client_current_context_get_type(tqc_client_current_context_h ctx);
/* 0 for a NULL record. */
TN_EXPORT int tqc_client_current_context_can_shuffle(tqc_client_current_context_h ctx);
TN_EXPORT int tqc_client_current_context_can_repeat(tqc_client_current_context_h ctx);
TN_EXPORT int tqc_client_current_context_can_repeat_track(tqc_client_current_context_h ctx);
/* Releases the texts and the record. 0; 1 for NULL. */
TN_EXPORT int tqc_client_current_context_destroy(tqc_client_current_context_h ctx);

#ifdef __cplusplus
}
#endif

#endif
