/* The service's two states, the companion link's and the engine's, and the
 * publication of the one of the mode in force in TQC/serviceState with
 * event 1017.
 *
 * The setters may be called from any thread; the side effects of a change
 * run on the caller's thread after the manager's lock is released. */
#ifndef TNS_STATE_MANAGER_H
#define TNS_STATE_MANAGER_H

#include <tqc-client-state.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Both states NONE; creates `mode` when missing; writes 0 to TQC/isInit.
 * Returns 0. */
int tns_state_mgr_init(void);
/* Both states back to NONE. */
void tns_state_mgr_deinit(void);

/* Store the state and, when it belongs to the mode in force, publish it
 * (even when unchanged). */
void tns_state_mgr_set_iap_svc_state(tn_svc_state_e state);
void tns_state_mgr_set_sdk_svc_state(tn_svc_state_e state);

tn_svc_state_e tns_state_mgr_get_iap_svc_state(void);
tn_svc_state_e tns_state_mgr_get_sdk_svc_state(void);
/* The engine state when `mode` has 0x100, else the companion-link state. */
tn_svc_state_e tns_state_mgr_get_svc_state(void);

/* A short constant name for logs; "DEFAULT" for an unknown value. */
const char *tns_state_mgr_get_svc_state_string(int state);

#ifdef __cplusplus
}
#endif

#endif
