/* Media controller: a player publishes its playback state and metadata as a
 * server and receives commands; other programs, as clients, list the
 * servers, learn the latest one and send commands.
 *
 * On the host a server is run/mc/<app id>.json (written by
 * mc_server_update_playback_info and mc_server_update_metadata, removed by
 * mc_server_destroy) and a socket under run/mc-sock/; one server per
 * process, named by the process's app id. The latest server (the last one
 * that published the PLAYING state) is named in run/mc-latest. A client
 * sends each command as one wire frame; the server hands it to the
 * registered callback on its main loop. The client name is the sender's
 * app id, checked against the connecting process; a process that runs no
 * app (hostctl) is the client "hostctl". Replies are appended to
 * run/mc-replies.jsonl as {"server", "client", "request_id", "result"}
 * (request_id null for the older reply).
 *
 * Server calls and registrations are for the main thread. Results are the
 * media_controller_error_e codes. Texts handed out are fresh: free(). */
#ifndef MEDIA_CONTROLLER_H
#define MEDIA_CONTROLLER_H

#include <bundle.h>
#include <stdbool.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	MEDIA_CONTROLLER_ERROR_NONE = TIZEN_ERROR_NONE,
	MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	MEDIA_CONTROLLER_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	MEDIA_CONTROLLER_ERROR_INVALID_OPERATION = TIZEN_ERROR_NOT_PERMITTED,
	MEDIA_CONTROLLER_ERROR_FILE_NO_SPACE_ON_DEVICE = TIZEN_ERROR_FILE_EXISTS,
	MEDIA_CONTROLLER_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
} media_controller_error_e;

typedef enum {
	MC_PLAYBACK_STATE_NONE = 0,
	MC_PLAYBACK_STATE_PLAYING = 1,
	MC_PLAYBACK_STATE_PAUSED = 2,
	MC_PLAYBACK_STATE_STOPPED = 3,
	MC_PLAYBACK_STATE_NEXT_FILE = 4,
	MC_PLAYBACK_STATE_PREV_FILE = 5,
} mc_playback_states_e;

typedef enum {
	MC_PLAYBACK_ACTION_PLAY = 0,
	MC_PLAYBACK_ACTION_PAUSE = 1,
	MC_PLAYBACK_ACTION_STOP = 2,
	MC_PLAYBACK_ACTION_NEXT = 3,
	MC_PLAYBACK_ACTION_PREV = 4,
	MC_PLAYBACK_ACTION_FAST_FORWARD = 5,
	MC_PLAYBACK_ACTION_REWIND = 6,
	MC_PLAYBACK_ACTION_TOGGLE_PLAY_PAUSE = 7,
} mc_playback_action_e;

typedef enum {
	MC_SHUFFLE_MODE_ON = 0,
	MC_SHUFFLE_MODE_OFF = 1,
} mc_shuffle_mode_e;

typedef enum {
	MC_REPEAT_MODE_ON = 0,
	MC_REPEAT_MODE_OFF = 1,
	MC_REPEAT_MODE_ONE_MEDIA = 2,
} mc_repeat_mode_e;

typedef enum {
	MC_META_MEDIA_TITLE = 0,
	MC_META_MEDIA_ARTIST = 1,
	MC_META_MEDIA_ALBUM = 2,
	MC_META_MEDIA_PICTURE = 10,
} mc_meta_e;

typedef enum {
	MC_SERVER_STATE_NONE = 0,
	MC_SERVER_STATE_ACTIVATE = 1,
	MC_SERVER_STATE_DEACTIVATE = 2,
} mc_server_state_e;

/* ---- server -------------------------------------------------------------- */

typedef struct mc_server_s *mc_server_h;

/* Command callbacks, on the server's main loop. Texts and the bundle are
 * valid during the call only. request_id is never NULL for the newer
 * callbacks. */
typedef void (*mc_server_playback_state_command_received_cb)(const char *client_name, mc_playback_states_e state,
							      void *user_data);
typedef void (*mc_server_playback_action_cmd_received_cb)(const char *client_name, const char *request_id,
							   mc_playback_action_e action, void *user_data);
typedef void (*mc_server_playback_position_cmd_received_cb)(const char *client_name, const char *request_id,
							     unsigned long long position, void *user_data);
typedef void (*mc_server_shuffle_mode_cmd_received_cb)(const char *client_name, const char *request_id,
							mc_shuffle_mode_e shuffle_mode, void *user_data);
typedef void (*mc_server_repeat_mode_cmd_received_cb)(const char *client_name, const char *request_id,
						       mc_repeat_mode_e repeat_mode, void *user_data);
typedef void (*mc_server_custom_command_received_cb)(const char *client_name, const char *command, bundle *data,
						      void *user_data);
typedef void (*mc_server_custom_cmd_received_cb)(const char *client_name, const char *request_id,
						  const char *command, bundle *data, void *user_data);

/* The process must be an app. A second server in the process:
 * INVALID_OPERATION. */
int mc_server_create(mc_server_h *server);
/* Removes the server's file and socket; frees the handle. */
int mc_server_destroy(mc_server_h server);
/* set_* change what the next update_* publishes. */
int mc_server_set_playback_state(mc_server_h server, mc_playback_states_e state);
int mc_server_update_playback_info(mc_server_h server);
int mc_server_set_metadata(mc_server_h server, mc_meta_e attribute, const char *value);
int mc_server_update_metadata(mc_server_h server);

int mc_server_set_playback_state_command_received_cb(mc_server_h server,
						     mc_server_playback_state_command_received_cb cb, void *user_data);
int mc_server_unset_playback_state_command_received_cb(mc_server_h server);
int mc_server_set_playback_action_cmd_received_cb(mc_server_h server, mc_server_playback_action_cmd_received_cb cb,
						  void *user_data);
int mc_server_unset_playback_action_cmd_received_cb(mc_server_h server);
int mc_server_set_playback_position_cmd_received_cb(mc_server_h server,
						    mc_server_playback_position_cmd_received_cb cb, void *user_data);
int mc_server_unset_playback_position_cmd_received_cb(mc_server_h server);
int mc_server_set_shuffle_mode_cmd_received_cb(mc_server_h server, mc_server_shuffle_mode_cmd_received_cb cb,
					       void *user_data);
int mc_server_unset_shuffle_mode_cmd_received_cb(mc_server_h server);
int mc_server_set_repeat_mode_cmd_received_cb(mc_server_h server, mc_server_repeat_mode_cmd_received_cb cb,
					      void *user_data);
int mc_server_unset_repeat_mode_cmd_received_cb(mc_server_h server);
int mc_server_set_custom_command_received_cb(mc_server_h server, mc_server_custom_command_received_cb cb,
					     void *user_data);
int mc_server_unset_custom_command_received_cb(mc_server_h server);
int mc_server_set_custom_cmd_received_cb(mc_server_h server, mc_server_custom_cmd_received_cb cb, void *user_data);
int mc_server_unset_custom_cmd_received_cb(mc_server_h server);

/* Replies, recorded; data may be NULL (not recorded). */
int mc_server_send_cmd_reply(mc_server_h server, const char *client_name, const char *request_id, int result_code,
			     bundle *data);
int mc_server_send_command_reply(mc_server_h server, const char *client_name, int result_code, bundle *data);

/* ---- client -------------------------------------------------------------- */

typedef struct mc_client_s *mc_client_h;

typedef bool (*mc_activated_server_cb)(const char *server_name, void *user_data);
/* Never called on the host: replies are recorded, not delivered. */
typedef void (*mc_command_reply_received_cb)(const char *server_name, int result_code, bundle *data,
					     void *user_data);

int mc_client_create(mc_client_h *client);
int mc_client_destroy(mc_client_h client);
/* The latest server's name (fresh) and ACTIVATE while it exists, else
 * DEACTIVATE; NULL and NONE when there never was one. */
int mc_client_get_latest_server_info(mc_client_h client, char **server_name, mc_server_state_e *server_state);
/* Calls cb for each existing server in name order until it returns false. */
int mc_client_foreach_server(mc_client_h client, mc_activated_server_cb cb, void *user_data);
int mc_client_send_custom_command(mc_client_h client, const char *server_name, const char *command, bundle *data,
				  mc_command_reply_received_cb cb, void *user_data);
/* The newer commands hand out their request id (fresh) when request_id is
 * not NULL. A server that does not run: INVALID_PARAMETER. */
int mc_client_send_playback_state_command(mc_client_h client, const char *server_name, mc_playback_states_e state);
int mc_client_send_playback_action_cmd(mc_client_h client, const char *server_name, mc_playback_action_e action,
				       char **request_id);
int mc_client_send_playback_position_cmd(mc_client_h client, const char *server_name, unsigned long long position,
					 char **request_id);
int mc_client_send_shuffle_mode_cmd(mc_client_h client, const char *server_name, mc_shuffle_mode_e mode,
				    char **request_id);
int mc_client_send_repeat_mode_cmd(mc_client_h client, const char *server_name, mc_repeat_mode_e mode,
				   char **request_id);
int mc_client_send_custom_cmd(mc_client_h client, const char *server_name, const char *command, bundle *data,
			      char **request_id);

#ifdef __cplusplus
}
#endif

#endif
