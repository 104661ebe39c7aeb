/* The playback-info publisher: the one writer of the playback part of the
 * published state (the TQC/... keys) and of its server events.
 *
 * This build holds the setters the phone's reports need; each writes its
 * keys and broadcasts its event to every registered client. The setters
 * may be called from any thread. Records stay the caller's. */
#ifndef TNS_PLAYBACK_INFO_H
#define TNS_PLAYBACK_INFO_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
	const char *uri;
	const char *name;
	const char *type;
	const char *artist;
	const char *album;
	const char *albumart_uid;
	const char *albumart_path;
	int duration;
	int index;
	int is_saved;
	int is_podcast;
} tns_playback_track_info_s;

typedef struct {
	const char *id;
	const char *type;
	const char *name;
	const char *track_uri;
	int index;
	int can_shuffle;
	int can_repeat;
	int can_repeat_track;
	int online;
} tns_playback_context_info_s;

/* TQC/isPlaying, then event 1001. The write result. */
int tns_playback_info_set_playing_state(int playing);
/* TQC/shuffle, then event 1006. */
int tns_playback_info_set_shuffle_mode(int mode);
/* TQC/repeat (0 off, 1 context, 2 one track), then event 1007. */
int tns_playback_info_set_repeat_mode(int mode);
/* Context keys and permissions, then event 1013; -1 for NULL. */
int tns_playback_info_set_context(const tns_playback_context_info_s *context);
/* The TQC/meta keys, TQC/isSaved and TQC/player/type (companion mode),
 * event 1035 when the player type changed, then event 1003; -1 for NULL. */
int tns_playback_info_set_track(const tns_playback_track_info_s *track);
/* TQC/playingPosition as "time:duration:position:playing", then 1005. 0. */
int tns_playback_info_set_playing_position(int duration, int position, int playing);
/* TQC/remote_volume (0-100), then event 1036 with the volume. */
int tns_playback_info_set_remote_volume(int volume);

#ifdef __cplusplus
}
#endif

#endif
