/* The engine manager's record and command ids, shared by the modules of the
 * engine driver (life cycle, engine thread, callbacks). */
#ifndef TNCS_MANAGER_INTERNAL_H
#define TNCS_MANAGER_INTERNAL_H

#include "tunelox_embedded.h"

#include <glib.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	TN_CMD_NONE = 0,
	TN_CMD_PLAYBACK_PLAY = 1,
	TN_CMD_PLAYBACK_PAUSE = 2,
	TN_CMD_PLAYBACK_SKIP_TO_NEXT = 3,
	TN_CMD_PLAYBACK_SKIP_TO_PREV = 4,
	TN_CMD_PLAYBACK_SEEK = 5,
	TN_CMD_PLAYBACK_SEEK_TO_RELATIVE = 6,
	TN_CMD_PLAYBACK_SHUFFLE_ON = 7,
	TN_CMD_PLAYBACK_SHUFFLE_OFF = 8,
	TN_CMD_PLAYBACK_REPEAT_OFF = 9,
	TN_CMD_PLAYBACK_REPEAT_ALL = 10,
	TN_CMD_PLAYBACK_REPEAT_1 = 11,
	TN_CMD_PLAYBACK_UPDATE_ATTRIBUTE = 12,
	TN_CMD_PLAYBACK_UPDATE_POSITION = 13,
	TN_CMD_UPDATE_VOLUME = 14,
	TN_CMD_CHANGE_CONNECTIVITY = 15,
	TN_CMD_CHANGE_WIFI_CONNECTION = 16,
	TN_CMD_LOGOUT = 17,
	TN_CMD_DESTROY = 18,
	TN_CMD_PREFETCH = 19,
	TN_CMD_STOP_PREFETCH = 20,
	TN_CMD_LOCAL_PLAY = 21,
	TN_CMD_LOCAL_PLAY_TRACK_ONLY = 22,
	TN_CMD_LOGIN = 23,
	TN_CMD_GET_ACCESS_TOKEN = 24,
	TN_CMD_WAIT_THREAD = 25,
	TN_CMD_OAUTH_LOGIN = 26,
	TN_CMD_VOXLA_PLAYBACK_START = 27,
	TN_CMD_VOXLA_PLAYBACK_PLAY = 28,
	TN_CMD_VOXLA_GET_META = 29,
	TN_CMD_VOXLA_PLAYBACK_SHUFFLE_ON = 30,
	TN_CMD_VOXLA_PLAYBACK_SHUFFLE_OFF = 31,
	TN_CMD_VOXLA_PLAYBACK_REPEAT_OFF = 32,
	TN_CMD_VOXLA_PLAYBACK_REPEAT_ALL = 33,
	TN_CMD_VOXLA_PLAYBACK_REPEAT_1 = 34,
	TN_CMD_VOXLA_PLAYBACK_PENDING_PLAY = 35,
	TN_CMD_CUSTOM_CMD = 36,
} tn_cmd_e;

typedef enum {
	TN_LOGIN_STEP_NONE = 0,
	TN_LOGIN_STEP_BLOB_SENT = 1,
	TN_LOGIN_STEP_BLOB_TRIED = 2,
	TN_LOGIN_STEP_PASSWORD_ASKED = 6,
	TN_LOGIN_STEP_PASSWORD_SENT = 7,
	TN_LOGIN_STEP_ENDED = 8,
} tn_login_step_e;

/* How long a stop waits for the engine's logout confirmation. */
#define TNCS_STOP_LOGOUT_WAIT_MS 5000

/* The fields of this build; (L) under lock. */
typedef struct {
	int offline_status;
	GMutex lock;
	GQueue queue;               /* (L) tn_cmd_e ids as pointers */
	int engine_playing;
	int login_requesting;       /* (L) */
	int logged_in;              /* (L) */
	GThread *thread;            /* (L) */
	int active;
	int login_step;             /* (L) */
	int deferred_cmd;
	int prev_network_type;
	char pause_requested;
	int metadata_received;
	GCond cond;
	int waiting;                /* (L) */
	char stopping;              /* (L) */
	int seek_position;          /* (L) */
	int seek_offset;            /* (L) */
	char *login_user;           /* (L) password login */
	char *login_password;       /* (L) */
	int pending_login_idle;
	void *memory_block;
	gint64 deferred_since;      /* engine thread: when a stop's logout was sent */
	gint64 pump_until;          /* engine thread: end of a pump_for_ms window */
} tncs_mgr_s;

extern tncs_mgr_s tncs_mgr;

/* Appends id unless queued already. Any thread. 0. */
int _tncs_mgr_add_command(int id);
/* The same, shaped for tncs_util_run_on_main_loop. */
void _tncs_mgr_add_command_cb(void *id);

gpointer _tncs_mgr_xeng_thread_func(gpointer data);

/* The engine thread's wait inside the socket layer's pump. The descriptor
 * becomes readable when a command is queued (the pump drains it; -1 while
 * the manager is not initialised). The bound is how long the wait may last
 * from now: 0 when a command can run at once, -1 when only the engine's
 * own time-out counts. Engine thread. */
int _tncs_mgr_pump_wake_fd(void);
/* Ends the engine thread's wait: a command was queued or may run now (a
 * login request ended). Any thread. */
void _tncs_mgr_wake(void);
int _tncs_mgr_pump_wait_bound_ms(void);
void _tncs_mgr_set_connectivity(void);
void _tncs_mgr_xeng_pump_for_ms(int ms);
/* The engine's error report: context 1 from the engine, 0 from the thread. */
void _tncs_mgr_conf_error_cb(TnError error, void *context);
int _tncs_mgr_has_saved_login(void);
/* Creates the engine thread when none exists. Main loop. */
void _tncs_mgr_start_thread(void);

/* ---- login (tncs-manager-login.cpp) ---- */
void _tncs_mgr_connection_cb_on_notify(void *context, int event);
void _tncs_mgr_connection_cb_on_new_credentials(void *context, const char *blob, const char *user);
void _tncs_mgr_connection_cb_on_message(void *context, const char *message);
void _tncs_mgr_debug_cb_on_message(void *context, const char *message);
/* Posts (result, error) to the login-result callback on the main loop. */
void _tncs_mgr_send_login_result(int result, int error);
/* Copies of the stored user name and blob (free()); either may be NULL. */
void _tncs_mgr_get_blog_login_info(char **user, char **blob);
int _tncs_mgr_set_blob_login_info(const char *user, const char *blob);
void _tncs_mgr_oauth_login(void);
/* Whether the Web API base address is provisioned (an https address);
 * logged when it is not: without it a login would end on screens that
 * wait for lists forever. Any thread. */
bool _tncs_mgr_web_api_provisioned(void);
/* The engine was sent a login as user (a copy is kept; NULL for a token
 * login, which names none): the name new credentials are stored under when
 * the engine hands them without one. Under the engine mutex. */
void _tncs_mgr_login_sent_as(const char *user);
void _tncs_mgr_free_oauth_token(void);
/* Main loop: pauses and gives a reconnect 10 seconds to resume. */
void _tncs_mgr_create_network_required_timer(void);
void _tncs_mgr_remove_network_required_timer(void);
void _tncs_mgr_login_deinit(void);
/* Creates the engine thread when none exists: 0 when one runs, else -1
 * (logged). Main loop. */
int _tncs_mgr_start_thread_checked(void);

/* ---- Web API tokens (tncs-manager-token.cpp) ---- */
/* Keys of the service's own store (never the shared preferences). */
#define TNCS_STORE_WEBAPI_ACCESS_TOKEN "TQC/webapi_access_token"
#define TNCS_STORE_WEBAPI_REFRESH_TOKEN "TQC/webapi_refresh_token"
/* A copy (free()) of the stored value, or NULL when none is stored. Any
 * thread; the access token is read and written under the engine mutex. */
char *_tncs_mgr_token_store_get(const char *key);
/* Writes value (NULL: the empty text). 0, or -1 (logged by key only). */
int _tncs_mgr_token_store_set(const char *key, const char *value);
void _tncs_mgr_token_cb_on_access_token(void *context, const char *answer, int error);
void _tncs_mgr_token_cb_on_auth_code(void *context, const char *answer, int error);
/* Engine thread: TN_CMD_GET_ACCESS_TOKEN. */
void _tncs_mgr_get_access_token(void);
void _tncs_mgr_token_deinit(void);

/* ---- errors (tncs-manager-error.cpp) ---- */
/* The service's own code for a login that cannot be sent: no stored login
 * and no usable network, or no Web API to reach. */
#define TNCS_ERROR_CANNOT_START 10001
/* Main loop: maps a code and reports it (code as GINT_TO_POINTER). */
void _tncs_mgr_error_safe_cb(void *code);
int _tncs_mgr_error_number(int code);

/* ---- network (tncs-manager-network.cpp) ---- */
int _tncs_mgr_set_wifi_activate(int on);
void _tncs_mgr_apply_offline_setting(void);
void _tncs_mgr_connectivity_change_request_cb(void *context, int request);
void _tncs_mgr_offline_status_cb(void *context, int status);
void _tncs_mgr_network_init(void);
void _tncs_mgr_network_deinit(void);

/* ---- sound (tncs-manager-sound.cpp) ---- */
void _tncs_mgr_playback_cb_on_apply_volume(void *context, uint16_t volume, uint8_t remote);
void _tncs_mgr_update_volume(void);
void _tncs_mgr_sound_stream_init(void);
void _tncs_mgr_sound_stream_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
