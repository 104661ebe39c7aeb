/* The playback-info publisher: the one writer of the playback part of the
 * published state (the TQC/... keys) and of its server events, and the
 * service's media-controller server, which mirrors that state and turns
 * the controller's commands into playback requests.
 *
 * Each setter writes its keys, broadcasts its event to every registered
 * client and, where the media controller shows the same fact, posts an
 * update of the server to the main loop. The setters and the pending-
 * command calls may be called from any thread; init, deinit and the
 * reserved-view flag belong to the main loop. Records stay the caller's.
 * Functions return 0 unless said. */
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

/* Media-controller reply codes. */
typedef enum {
	TNS_MC_REPLY_DONE = 0,
	TNS_MC_REPLY_FAILED = 1,
	TNS_MC_REPLY_CELLULAR = 10,
	TNS_MC_REPLY_BT_DISCONNECTED = 11,
	TNS_MC_REPLY_LOGIN_REQUIRED = 20,
	TNS_MC_REPLY_NO_OUTPUT = 32,
	TNS_MC_REPLY_NOT_POSSIBLE = 40,
	TNS_MC_REPLY_TIMEOUT = 50,
} tns_mc_reply_e;

/* Resets TQC/isActive and TQC/isPlaying, creates the command lock, hooks
 * into the phone's reports, starts the subscriber list. Main loop. */
int tns_playback_info_init(void);
/* Destroys the media-controller server, sets the mode's state to NONE,
 * undoes init. Main loop. */
int tns_playback_info_deinit(void);

/* TQC/isActive, then event 1002. The write result. */
int tns_playback_info_set_active(int active);
/* TQC/isPlaying, then event 1001 and the media controller's state. The
 * write result. */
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
/* TQC/meta/albumartUrlLarge = path when uid is the current track's (0),
 * else -1; event 1004 when the file exists. -1 for NULL arguments. */
int tns_playback_info_set_albumart(const char *uid, const char *path);
/* Creates the media-controller server when missing and publishes the
 * metadata (a service state left INITIALIZING). */
int tns_playback_info_set_media_server(void);
/* Makes this service the platform's latest media-controller server. */
int tns_playback_info_set_focus(void);
/* The now-playing launch waiting for the display to go off. Main loop. */
int tns_playback_info_get_reserved_playview(void);
void tns_playback_info_set_reserved_playview(int flag);

/* Answers the pending media-controller command with code (any thread; the
 * answer is given on the main loop). */
void tns_playback_action_cmd_reply(int code);
/* The play-start flag: kept only while a command with a request id waits. */
void tns_playback_set_action_play_start(int flag);
int tns_playback_get_action_play_start(void);
/* The reply code of an engine error: 0 for 0, 40 for 13 and 14, else 1. */
int tns_playback_get_reply_code(int engine_error);
/* A service-state change of the mode in force (state manager). */
void tns_playback_action_cmd_svc_state(int old_state, int new_state);

#ifdef __cplusplus
}
#endif

#endif
