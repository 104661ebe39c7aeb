/* The playback request manager's companion side: playback requests as
 * WAMP CALLs to the phone and their results; the subscriptions to the
 * phone's topics, their EVENTs turned into published state; the WELCOME's
 * app version; and the hooks through which others learn of a new player
 * state or context.
 *
 * tn_req_mgr_playback, the subscribe steps and the self-requests may run on
 * any thread (the request worker calls them); everything else runs on the
 * main loop. Functions return 1 for done and 0 for not done unless said
 * otherwise. Message texts stay the caller's. */
#ifndef TN_REQUEST_MGR_PLAYBACK_H
#define TN_REQUEST_MGR_PLAYBACK_H

#include "tn-request-manager-internal.h"

#include <tqc-client-wire.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The phone's topics: "com.tunelox." followed by the name. */
typedef enum {
	TN_SUBSCRIBE_EVENT_PLAYBACK_SPEED = 0,
	TN_SUBSCRIBE_EVENT_SAVED = 1,
	TN_SUBSCRIBE_EVENT_RATING = 2,
	TN_SUBSCRIBE_EVENT_SHUFFLE = 3,
	TN_SUBSCRIBE_EVENT_REPEAT = 4,
	TN_SUBSCRIBE_EVENT_CURRENT_CONTEXT = 5,
	TN_SUBSCRIBE_EVENT_PLAYER_STATE = 6,
	TN_SUBSCRIBE_EVENT_TRACK_ELAPSED = 7,
	TN_SUBSCRIBE_EVENT_ALERT = 8,
	TN_SUBSCRIBE_EVENT_STATUS = 9,
	TN_SUBSCRIBE_EVENT_VOLUME_STATE = 10,
	TN_SUBSCRIBE_EVENT_MAX = 11,
} tn_subscribe_event_e;

/* A remote-change hook; the caller owns the record while it is set.
 * Called on the main loop. */
typedef struct {
	void (*func)(void *user_data);
	void *user_data;
} tn_req_mgr_playback_cb_s;

/* Companion dispatch of a TN_REQ_PLAYBACK record: one CALL, sent with
 * send_json_data, or nothing for kinds without a CALL. Takes the record:
 * it waits for the reply on the waiting list, or is freed. 1 when the
 * record could be read, else 0. */
int tn_req_mgr_playback(tn_request_s *request);
/* Standalone dispatch of a TN_REQ_PLAYBACK record (worker thread): 1 when
 * the kind went to the engine, the Web API or a download, 0 when it is not
 * handled in standalone mode or playing is not possible now. *web is set
 * to 1 when a Web API request was queued for the record; the caller keeps
 * the record in every case. */
int tn_req_mgr_playback_standalone(tn_request_s *request, int *web);
/* The engine's own kinds of a playback record (play, pause, skips, seek,
 * shuffle, repeat, relative seek) handed to the engine driver's entry
 * points, whatever the mode. 1 when the kind is one of them, else 0 with
 * nothing done. Any thread. */
int tn_req_mgr_playback_to_engine(const tqc_request_playback_s *pb);
/* The Web API's saved-state answer (type 1, a JSON array of one boolean)
 * for the record's tunelox-play-control-uri: written to TQC/isSaved and
 * sent as event 1008 while that track is still the current one. 1, or 0
 * for another type or no record. Main loop. */
int tn_req_mgr_playback_standalone_on_notify(tn_request_s *request, int type, const char *data, long length);
/* The phone's RESULT (50) or ERROR (8) for a playback request. */
int tn_req_mgr_playback_on_result(int type, tn_request_s *request, const char *message);
/* Sends a pause to the phone outside the queue with that request id. */
int tn_req_mgr_playback_pause(uint32_t request_id);
/* Queue a player-state, context or play-speed request: 0, or -1. */
int tn_req_mgr_playback_request_player_state(void);
int tn_req_mgr_playback_request_context_info(void);
int tn_req_mgr_playback_request_play_speed(void);

/* SUBSCRIBE for the record's topic, remembered from now on. Takes the
 * record (waiting for SUBSCRIBED, or freed). 0 for NULL. */
int tn_req_mgr_playback_init_subcribe(tn_request_s *request);
/* UNSUBSCRIBE for the record's topic; takes the record. 1 when a
 * subscription was found, else 0. */
int tn_req_mgr_playback_deinit_subcribe(tn_request_s *request);
/* SUBSCRIBED (33): keeps the phone's subscription id. */
int tn_req_mgr_playback_regester_subscribe(int type, tn_request_s *request, const char *message);
/* UNSUBSCRIBED (35): drops the topic's first record; 0 when none. */
int tn_req_mgr_playback_unregester_subscribe(int type, tn_request_s *request);
void tn_req_mgr_playback_clear_subsription(void);
/* 1 when a record of that topic exists, confirmed or not. Any thread. */
int tn_req_mgr_playback_is_subscribed(int event);
/* An EVENT (36) from the phone; 1 when handled. */
int tn_req_mgr_playback_on_event(int type, tn_request_s *request, const char *message);
/* The link went away in companion mode: no track, paused. 1. */
int tn_req_mgr_playback_on_no_track(void);
/* The WELCOME (2): writes the phone app's version to mobile_version.
 * The reader's result. */
int tn_req_mgr_playback_get_welcome_info(const char *message, int type);

/* Append the record (0); unset removes the first record with the same
 * function (0; logged when not found). */
int tn_req_mgr_playback_set_remote_track_change_cb(tn_req_mgr_playback_cb_s *cb);
int tn_req_mgr_playback_set_remote_context_change_cb(tn_req_mgr_playback_cb_s *cb);
int tn_req_mgr_playback_unset_remote_track_change_cb(tn_req_mgr_playback_cb_s *cb);
int tn_req_mgr_playback_unset_remote_context_change_cb(tn_req_mgr_playback_cb_s *cb);

/* Cancels the module's timers and frees its state. Main loop. */
void tn_req_mgr_playback_deinit(void);

/* The payload of a RESULT, EVENT or WELCOME: a new text (g_free) or NULL. */
char *__tn_req_mgr_playback_split_payload(const char *message, int type);

#ifdef __cplusplus
}
#endif

#endif
