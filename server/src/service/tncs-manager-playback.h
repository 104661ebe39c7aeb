/* The engine driver's playback side: the engine's playback notifications
 * turned into published state, the PCM sink fed with the engine's audio,
 * and the playback entry points (play, pause, skip, seek, shuffle, repeat,
 * local play, the saved context, "no track", album art).
 *
 * Entry points run on the main loop, queue an engine command and return 0
 * unless said. The callbacks and the _tncs_mgr_* calls below the entry
 * points run on the engine thread. */
#ifndef TNCS_MANAGER_PLAYBACK_H
#define TNCS_MANAGER_PLAYBACK_H

#include "mtn-audio.h"
#include "tunelox_embedded.h"

#ifdef __cplusplus
extern "C" {
#endif

int tncs_mgr_play(void);
int tncs_mgr_pause(void);
/* Pause while the engine plays, else play. */
int tncs_mgr_toggle_play_pause(void);
int tncs_mgr_skip_to_next(void);
int tncs_mgr_skip_to_prev(void);
int tncs_mgr_seek(int ms);
int tncs_mgr_seek_relative(int ms);
int tncs_mgr_set_shuffle(int on);
/* 2 one track, 1 the context, anything else off. */
int tncs_mgr_set_repeat(int mode);
/* The engine's playing and active flags (any thread). */
int tncs_mgr_is_playing(void);
int tncs_mgr_is_active(void);
/* Plays uri (a context or a track) from index at offset ms; type, parent
 * uri and expected track uri may be NULL. URIs are kept whole up to 511
 * bytes; a longer one is refused (-1, logged) rather than cut. */
int tncs_mgr_local_play(const char *uri, int index, int offset, const char *type, const char *parent_uri,
			const char *expected_track_uri);
/* Publishes "no_track" and sends event 1003. 0. */
int tncs_mgr_broadcast_no_track(void);
/* Called on the engine thread after each published track change. */
typedef void (*tncs_mgr_track_changed_cb)(void *user_data);
int tncs_mgr_set_track_changed_cb(tncs_mgr_track_changed_cb callback, void *user_data);
/* Asks the engine for the image's URL and fetches it (or publishes the
 * stored file): the URL call's result, -1 without an id. */
int tncs_mgr_download_image(const char *image_id);
/* The album-art manager's completion callback. Main loop. */
void _tncs_mgr_albumart_download_done_cb(void *user_data, const char *image_id, const char *path);

/* ---- engine thread ---- */
void _tncs_mgr_playback_cb_on_notify(void *context, int event);
uint32_t _tncs_mgr_playback_cb_on_audio_data(void *context, const TnAudioFormat *format, const int16_t *samples,
					     uint32_t frames);
void _tncs_mgr_playback_cb_on_seek(void *context, uint32_t position_ms);
void _tncs_mgr_track_relinked_cb(void *context, const char *original, const char *new_uri);
void _tncs_mgr_track_removed_cb(void *context, const char *uri);
/* The sink of the engine thread. */
mtn_audio_s *_tncs_mgr_audio_sink(void);
void _tncs_mgr_update_repeat_state(void);
void _tncs_mgr_update_playing_position(void);
int _tncs_mgr_get_playback_shuffle_restrictions(void);
int _tncs_mgr_get_playback_repeat_context_restrictions(void);
int _tncs_mgr_get_playback_repeat_track_restrictions(void);
/* Plays TQC/context/ID from TQC/meta/index (1006, the idle timer). */
void _tncs_mgr_play_with_saved_context(void);
/* The 2-second play-idle timer, kept on the main loop (any thread). */
void _tncs_mgr_play_idle_timer_start(void);
void _tncs_mgr_play_idle_timer_cancel(void);
/* Runs TN_CMD_LOCAL_PLAY (21) or TN_CMD_LOCAL_PLAY_TRACK_ONLY (22). */
TnError _tncs_mgr_run_local_play(int cmd);
/* Frees the local-play request and cancels the timer (deinit). */
void _tncs_mgr_playback_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
