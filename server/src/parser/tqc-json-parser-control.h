/* Readers of the phone's payload objects (the keyword arguments or first
 * argument of a WAMP RESULT or EVENT) into fixed records.
 *
 * Each reader takes the payload text, clears the record (its old contents
 * are overwritten, not freed) and fills what it finds. A field whose key
 * is missing, is not a plain value, or (for a text) holds no string keeps
 * its cleared value: NULL, 0 or false. Texts are new copies the caller
 * frees with free() (the *_clear functions free a record's texts).
 *
 * Result: -1 when the text is missing or empty or does not parse as a JSON
 * object, else 0, except where a reader says otherwise.
 *
 * Not reentrant: the readers share one parser. Main loop only. */
#ifndef TQC_JSON_PARSER_CONTROL_H
#define TQC_JSON_PARSER_CONTROL_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
	int playback_speed;
} tqc_json_play_status_s;

typedef struct {
	char *id;
	char *uri;
	int repeat;
} tqc_json_repeat_s;

typedef struct {
	char *id;
	char *uri;
	bool saved;
} tqc_json_saved_s;

typedef struct {
	char *id;
	char *uri;
	bool shuffle;
} tqc_json_shuffle_s;

typedef struct {
	int code;
	char *short_text;
	char *long_text;
} tqc_json_error_info_s;

typedef struct {
	bool saved;
	int duration_ms;
	char *name;
	char *uri;
	char *image_id;
	bool is_episode;
	bool is_podcast;
	char *album_name;
	char *album_type;
	char *album_uri;
	char *artist_name;
	char *artist_type;
	char *artist_uri;
	bool shuffle;
	int repeat;
	bool can_skip_next;
	bool can_skip_prev;
	bool can_repeat_track;
	bool can_repeat_context;
	bool can_toggle_shuffle;
	bool can_seek;
	bool is_paused;
	float playback_speed;
	int playback_position;
} tqc_json_player_state_s;

typedef struct {
	char *album_name;
	char *album_id;
	char *album_uri;
	char *artist_name;
	char *artist_id;
	char *artist_uri;
	int duration_ms;
	char *name;
	int track_number;
	char *id;
	char *uri;
	char *image_id;
	bool saved;
	int rated;
	bool can_save;
	bool can_rate;
	bool can_start_radio;
	bool can_go_to_artist;
	bool can_go_to_album;
	bool can_add_to_play_queue;
	bool can_skip_next;
	bool can_skip_prev;
	bool can_peek_next;
	bool can_peek_prev;
	bool can_pause;
	bool can_resume;
	bool can_seek;
	bool can_mute;
	char *type;
} tqc_json_track_s;

typedef struct {
	char *image_id;
	char *image_data;
	int height;
	int width;
} tqc_json_image_s;

typedef struct {
	int percentage;
	int elapsed_time;
	int duration_ms;
} tqc_json_track_elapsed_s;

typedef struct {
	char *app_version;
	char *date_time;
} tqc_json_welcome_s;

/* playback_speed */
int tqc_json_get_play_status(const char *json, tqc_json_play_status_s *out);
/* id, uri, repeat */
int tqc_json_get_repeat(const char *json, tqc_json_repeat_s *out);
/* id, uri, saved */
int tqc_json_get_saved(const char *json, tqc_json_saved_s *out);
/* id, uri, shuffle; the load result OR-ed with the shuffle field's result. */
int tqc_json_get_shuffle(const char *json, tqc_json_shuffle_s *out);
/* id, type, can_shuffle, can_repeat_context, can_repeat_track. The texts
 * are cleared first; the booleans are written only when their key is
 * read. Any out-parameter may be NULL. */
int tqc_json_get_context(const char *json, char **id, char **type, bool *can_shuffle, bool *can_repeat_context,
			 bool *can_repeat_track);
/* code, short_text, long_text */
int tqc_json_get_error_info(const char *json, tqc_json_error_info_s *out);
/* track.{saved, duration_ms, name, uri, image_id, is_episode, is_podcast,
 * album.{name, type, uri}, artist.{name, type, uri}},
 * playback_options.{shuffle, repeat}, playback_restrictions.{can_skip_next,
 * can_skip_prev, can_repeat_track, can_repeat_context, can_toggle_shuffle,
 * can_seek}, is_paused, playback_speed, playback_position */
int tqc_json_get_player_state(const char *json, tqc_json_player_state_s *out);
/* album.{id, uri, name}, artist.{id, uri, name}, duration_ms, name,
 * track_number, id, uri, image_id, saved, rated, can_* flags, type */
int tqc_json_get_track(const char *json, tqc_json_track_s *out);
/* image_id, height, width, image_data */
int tqc_json_get_image(const char *json, tqc_json_image_s *out);
/* percentage, elapsed_time, duration_ms */
int tqc_json_get_track_elapsed(const char *json, tqc_json_track_elapsed_s *out);
/* volume (0.0-1.0) as an integer percent, truncated after rounding to 9
 * decimal places (0.57 gives 57). Returns the volume field's result: -1
 * leaves *volume untouched. */
int tqc_json_get_volume(const char *json, int *volume);
/* app_version, date_time */
int tqc_json_get_welcome(const char *json, tqc_json_welcome_s *out);

/* Free a record's texts and clear it. */
void tqc_json_repeat_clear(tqc_json_repeat_s *r);
void tqc_json_saved_clear(tqc_json_saved_s *r);
void tqc_json_shuffle_clear(tqc_json_shuffle_s *r);
void tqc_json_error_info_clear(tqc_json_error_info_s *r);
void tqc_json_player_state_clear(tqc_json_player_state_s *r);
void tqc_json_track_clear(tqc_json_track_s *r);
void tqc_json_image_clear(tqc_json_image_s *r);
void tqc_json_welcome_clear(tqc_json_welcome_s *r);

#ifdef __cplusplus
}
#endif

#endif
