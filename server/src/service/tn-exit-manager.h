/* The exit policy: status items that hold the service up, an evaluation
 * one second after every change, and the exit timer (600 s) that runs while
 * nothing holds the service. On expiry the service leaves, or, standalone
 * with a stored login, only the streaming engine stops.
 *
 * tn_exit_mgr_set_status and tn_exit_mgr_get_status may be called from any
 * thread; everything else, and every timer, runs on the main loop. */
#ifndef TN_EXIT_MANAGER_H
#define TN_EXIT_MANAGER_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	TN_EXIT_ITEM_RESUMED = 0,    /* a user-interface client is subscribed */
	TN_EXIT_ITEM_PLAYING = 1,
	TN_EXIT_ITEM_PREFETCH = 2,   /* the offline download queue is not empty */
	TN_EXIT_ITEM_CHARGING = 3,
	TN_EXIT_ITEM_VOXLA = 4,      /* a voice-assistant action runs */
	TN_EXIT_ITEM_CONTROL = 5,    /* a media-controller command runs */
	TN_EXIT_ITEM_REMOTE = 6,     /* companion mode (`mode` is 0) */
	TN_EXIT_ITEM_IAP_NORESP = 7, /* the phone link does not respond */
	TN_EXIT_ITEM_MEDIA_KEY = 8,  /* a media-key press is handled */
	TN_EXIT_ITEM_MAX
} tn_exit_item_e;

/* What the policy needs of the streaming engine's driver, which registers
 * them when it starts. Without them the engine counts as not running. */
typedef struct {
	bool (*is_running)(void);
	void (*start)(void);
	void (*stop)(void);
	/* A stored user name and login blob. */
	bool (*has_login_info)(void);
} tn_exit_mgr_engine_ops_s;

/* Creates the lock, watches `mode` and sets item 6 from it. Main loop. */
void tn_exit_mgr_timer_init(void);
/* Cancels every timer, stops watching `mode`. Main loop. */
void tn_exit_mgr_timer_deinit(void);

/* Sets one item (value 0 or 1) and schedules the evaluation one second
 * later. An item above 8 is logged and ignored. Any thread. */
void tn_exit_mgr_set_status(int item, int value);
/* Items 0 to 6; any other item reads 0. Any thread. */
int tn_exit_mgr_get_status(int item);

/* Runs the expiry at once when the exit timer was started at least its
 * period of wall-clock time ago (the device slept). Main loop. */
void tn_exit_mgr_timer_check_expired(void);

/* NULL forgets them. The table must outlive its registration. Main loop. */
void tn_exit_mgr_set_engine_ops(const tn_exit_mgr_engine_ops_s *ops);

#ifdef __cplusplus
}
#endif

#endif
