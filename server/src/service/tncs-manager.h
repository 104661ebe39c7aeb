/* The streaming-engine driver: one engine thread that owns the engine in
 * standalone mode, fed by a queue of command ids in which each id appears
 * at most once. Start-up calls tncs_mgr_init, the request manager starts
 * the engine, the exit policy stops and restarts it.
 *
 * Every function returns int. init, deinit, start and stop run on the main
 * loop; the status queries may be called from any thread. */
#ifndef TNCS_MANAGER_H
#define TNCS_MANAGER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the record up, creates the preference keys the engine reads,
 * registers the engine with the exit policy. 0. */
int tncs_mgr_init(void);
/* Stops the engine and undoes init. 0. */
int tncs_mgr_deinit(void);
/* Creates the engine thread when it does not exist; when neither logged in
 * nor logging in, the queue becomes [connectivity, login]. 0, or -1 when no
 * engine thread exists afterwards. */
int tncs_mgr_start(void);
/* Queues destroy at the head (logging out first while logged in) and joins
 * the engine thread. Blocks the caller until the thread has ended; never
 * call it on the engine thread. 0. */
int tncs_mgr_stop(void);
/* 1 while the engine thread exists and is not parked, else 0. */
int tncs_mgr_is_running(void);
/* 1 while running and logged in, else 0. */
int tncs_mgr_is_logged_in(void);

#ifdef __cplusplus
}
#endif

#endif
