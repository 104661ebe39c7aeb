/* The voice assistant's request records: one per kind of voice request,
 * set when its action starts and cleared by the clear function its result
 * call receives. The engine thread reads and writes them too, so every
 * access takes the records' lock. Any thread, unless said. */
#ifndef TNS_VOXLA_PARAMETER_H
#define TNS_VOXLA_PARAMETER_H

#include <voxla_types.h>

#include <glib.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	TNS_VOXLA_PLAY_REQUEST_NONE = 0,
	TNS_VOXLA_PLAY_REQUEST_START = 1,
	TNS_VOXLA_PLAY_REQUEST_LOGIN = 2,
	TNS_VOXLA_PLAY_REQUEST_PLAY = 3,
	TNS_VOXLA_PLAY_REQUEST_META = 4,
	TNS_VOXLA_PLAY_REQUEST_DONE = 5,
} tns_voxla_play_request_e;

typedef enum {
	TNS_VOXLA_META_REQUEST_NONE = 0,
	TNS_VOXLA_META_REQUEST_START = 1,
	TNS_VOXLA_META_REQUEST_UPDATE_TRACK = 2,
	TNS_VOXLA_META_REQUEST_DONE = 3,
} tns_voxla_meta_request_e;

typedef enum {
	TNS_VOXLA_SHUFFLE_REQUEST_NONE = 0,
	TNS_VOXLA_SHUFFLE_REQUEST_START = 1,
	TNS_VOXLA_SHUFFLE_REQUEST_UPDATE_CONTEXT = 2,
	TNS_VOXLA_SHUFFLE_REQUEST_DONE = 3,
} tns_voxla_shuffle_request_e;

typedef enum {
	TNS_VOXLA_REPEAT_REQUEST_NONE = 0,
	TNS_VOXLA_REPEAT_REQUEST_START = 1,
	TNS_VOXLA_REPEAT_REQUEST_UPDATE_CONTEXT = 2,
	TNS_VOXLA_REPEAT_REQUEST_DONE = 3,
} tns_voxla_repeat_request_e;

/* Static names for the log; "" out of range. */
const char *tns_voxla_get_play_status_string(int status);
const char *tns_voxla_get_meta_status_string(int status);
const char *tns_voxla_get_shuffle_status_string(int status);
const char *tns_voxla_get_repeat_status_string(int status);

/* Play: the texts are copied; the access token is kept but never logged. */
void tns_voxla_set_play_param(voxla_handler_h handler, const char *user_id, const char *access_token,
			      const char *action_uri);
void tns_voxla_clear_play_param(void);
void tns_voxla_set_play_status(int status);
int tns_voxla_get_play_status(void);
voxla_handler_h tns_voxla_get_play_param_handler(void);
/* Fresh copies (free()), or NULL. */
char *tns_voxla_get_play_param_user_id(void);
char *tns_voxla_get_play_param_uri(void);

/* GetCurrentlyPlaying. A record's timer is a main-loop source id, removed
 * when the record is cleared (main loop). */
void tns_voxla_set_meta_param(voxla_handler_h handler);
void tns_voxla_clear_meta_param(void);
voxla_handler_h tns_voxla_get_meta_param_handler(void);
void tns_voxla_set_meta_param_timer(guint id);
void tns_voxla_set_meta_param_status(int status);
int tns_voxla_get_meta_param_status(void);

void tns_voxla_set_shuffle_param(voxla_handler_h handler);
void tns_voxla_clear_shuffle_param(void);
voxla_handler_h tns_voxla_get_shuffle_param_handler(void);
void tns_voxla_set_shuffle_param_mode(int on);
int tns_voxla_get_shuffle_param_mode(void);
void tns_voxla_set_shuffle_param_timer(guint id);
void tns_voxla_set_shuffle_param_status(int status);
int tns_voxla_get_shuffle_param_status(void);

void tns_voxla_set_repeat_param(voxla_handler_h handler);
void tns_voxla_clear_repeat_param(void);
voxla_handler_h tns_voxla_get_repeat_param_handler(void);
void tns_voxla_set_repeat_param_mode(int mode);
int tns_voxla_get_repeat_param_mode(void);
void tns_voxla_set_repeat_param_timer(guint id);
void tns_voxla_set_repeat_param_status(int status);
int tns_voxla_get_repeat_param_status(void);

void tns_voxla_set_pending_play_param(voxla_handler_h handler);
void tns_voxla_clear_pending_play_param(void);
voxla_handler_h tns_voxla_get_pending_play_param_handler(void);
void tns_voxla_set_pending_play_param_timer(guint id);
guint tns_voxla_get_pending_play_param_timer(void);

void tns_voxla_set_play_pending(int flag);
void tns_voxla_clear_play_pending(void);
int tns_voxla_get_play_pending(void);

void tns_voxla_print_play_param(void);
void tns_voxla_print_meta_param(void);
void tns_voxla_print_shuffle_param(void);
void tns_voxla_print_repeat_param(void);
void tns_voxla_print_pending_play_param(void);

#ifdef __cplusplus
}
#endif

#endif
