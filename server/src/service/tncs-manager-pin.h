/* The engine login by PIN pairing: starts the pairing, turns its callbacks
 * into server events (1025 the code and pages, 1026 confirmed, 1027 logged
 * in, 1028 cancelled, 1015 failed) and reports refused starts.
 *
 * Main loop only. */
#ifndef TNCS_MANAGER_PIN_H
#define TNCS_MANAGER_PIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the engine thread when none exists (-1 when none can be made)
 * and the pairing; a refused start (other than "already requested") ends
 * with its result two seconds later. 0. */
int tncs_mgr_login_by_pin(void);
/* Cancels the pairing (result 1, event 1028). 0. */
int tncs_mgr_pin_cancel(void);
/* Stops the delayed result and the pairing's timers. */
void tncs_mgr_pin_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
