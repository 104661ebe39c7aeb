/* Requests to the service, the search/view URI builders and the launch of
 * a page on the paired phone.
 *
 * Every request goes out on the service's port, or waits in the library's
 * queue while that port is missing (result 5, not an error: the queue is
 * retried every second and the service launched). The library owns the
 * bundle it builds and frees it. Main loop only.
 *
 * Results of the playback requests: 0 sent; 5 queued (or, for the skips, the
 * service says the context cannot skip that way); 4 a preference could not
 * be read; -1 bad argument or no bundle; any other value is the platform's
 * bundle or message-port error. */
#ifndef TQC_CLIENT_REQUEST_H
#define TQC_CLIENT_REQUEST_H

#include <stdbool.h>

#include "tunelox-common-export.h"
#include "tqc-client-wire.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Playback requests ("tunelox-playback-req"). */

/* Kind 17 (radio) or 0; uri (optional) travels as TQC_KEY_PLAY_URI. */
TN_EXPORT int tqc_client_request_playback_play(const char *uri, bool radio);
TN_EXPORT int tqc_client_request_playback_pause(void);
/* PAUSE when tqc_client_is_active_playing(), else PLAY. */
TN_EXPORT int tqc_client_request_playback_playpause(void);
/* 4 when TQC/canNext (canPre) cannot be read, 5 when it is 0: nothing sent. */
TN_EXPORT int tqc_client_request_playback_skip_to_next(void);
TN_EXPORT int tqc_client_request_playback_skip_to_prev(void);
TN_EXPORT int tqc_client_request_playback_seek(int position_ms);
TN_EXPORT int tqc_client_request_playback_seek_to_relateive(int offset_ms);
TN_EXPORT int tqc_client_request_playback_shuffle(int shuffle);
/* repeat: 0 off, 1 the context, 2 one track */
TN_EXPORT int tqc_client_request_playback_repeat(int repeat);
TN_EXPORT int tqc_client_request_playback_get_shuffle(void);
TN_EXPORT int tqc_client_request_playback_get_repeat(void);
TN_EXPORT int tqc_client_request_playback_update_info(void);
TN_EXPORT int tqc_client_request_playback_update_context_info(void);
TN_EXPORT int tqc_client_request_playback_get_play_speed(void);
/* The URI is TQC/meta/trackUri; -1 and nothing sent when there is none. */
TN_EXPORT int tqc_client_request_set_saved(int saved);
/* image_id NULL: TQC/meta/albumartUid. No id at all, or an empty one: -1. */
TN_EXPORT int tqc_client_request_playback_get_image(const char *image_id);
/* Either argument may be NULL; each travels only when given. */
TN_EXPORT int tqc_client_request_playback_get_thumbnail(const char *save_path, const char *image_id);
TN_EXPORT int tqc_client_request_playback_set_remote_volume(int volume);
TN_EXPORT int tqc_client_request_playback_increase_remote_volume(void);
TN_EXPORT int tqc_client_request_playback_decrease_remote_volume(void);

/* Other requests. Unless stated, 0 whatever the send gave (the log tells). */

/* "tunelox-list-req" with the list record {type, start, count, 0} and uri
 * when given. The reply reaches the list-response callback. */
TN_EXPORT int tn_svc_client_get_list(int type, const char *uri, int start, int count);
/* flag 0 stops the offline download of the item, non-zero starts it. */
TN_EXPORT int tn_client_prefetch_request(const char *uri, int index, int flag, int is_group);
/* 1 and nothing sent without a uri. */
TN_EXPORT int tn_client_prefetch_sync_now(const char *uri);
/* ignored: callers pass 0. */
TN_EXPORT int tn_client_local_play_request(const char *uri, int index, int ignored, const char *type,
					   const char *parent_uri, const char *expected_track_uri);
TN_EXPORT int tn_client_get_track_list_by_uri(const char *uri);
/* mode: 0 companion, 0x100 standalone; sent as decimal text. */
TN_EXPORT int tn_client_change_mode(int mode);
TN_EXPORT int tn_client_change_mode_cancel(void);
/* -1 and nothing sent when either text is NULL or empty. The password is
 * neither kept nor logged. */
TN_EXPORT int tn_client_request_login(const char *id, const char *password);
TN_EXPORT int tn_client_request_login_for_test(void);
TN_EXPORT int tn_client_request_logout(void);
TN_EXPORT int tn_client_request_pin_login(void);
TN_EXPORT int tn_client_request_pin_login_cancel(void);
TN_EXPORT int tn_client_request_effortless_start(bool start);
TN_EXPORT int tn_client_request_effortless_login(void);
TN_EXPORT int tn_client_request_efforless_login_cancel(void);
TN_EXPORT int tn_client_delete_offline_music(void);
TN_EXPORT int tn_client_delete_cache_music(void);
TN_EXPORT int tn_svc_client_get_current_track(void);

/* URI builders: 0 and *out a new text the caller frees with free();
 * -1 and nothing stored when an argument is NULL.
 * kind 0 track, 1 artist, 2 album, 3 playlist: "tunelox:search:<q>:<kind>";
 * any other kind: "tunelox:search:<q>". The query is not escaped. */
TN_EXPORT int tn_svc_client_create_search_uri(int kind, const char *query, char **out);
/* "tunelox:view:<id>" */
TN_EXPORT int tn_svc_client_create_view_uri(const char *id, char **out);

/* From a companion-link address holding "/tunelox...": the text after that
 * slash up to the next "/", with "%3A" turned into ":". 0 and *out a new
 * text (free()); -1 for a NULL argument or no "/tunelox". */
TN_EXPORT int tn_clinet_convert_iap_uri_to_tn_id(const char *uri, char **out);

/* Asks the phone's companion manager to open url in the phone's browser.
 * Always 0; a failed launch is logged. */
TN_EXPORT int tn_client_request_launch_remote_pin_pair_page(const char *url);

/* Opens the streaming app's main screen on the paired phone. 0 when the
 * request was sent; 6 when it could not be made or sent (logged). */
TN_EXPORT int tn_client_request_launch_podcast_page(void);

#ifdef __cplusplus
}
#endif

#endif
