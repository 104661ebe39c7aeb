/*
 * Keeps two service states, one for the companion link and one for the engine, and publishes the
 * one that the mode preference selects. A setter stores its value and, when the mode matches,
 * writes the key and broadcasts the event, all under one lock. After unlocking it hands the old
 * and new values to the follow-ups: playback publisher, voice queue, request manager and exit
 * manager. Several of these compare the two values, so they act on a transition and not on a
 * repeated state. Getters read the atomics without the lock.
 */
#include "tns-state-manager.h"

#include "tns-playback-info.h"

#include "service/tn-exit-manager.h"
#include "service/tncs-message-manager.h"
#include "service/tncs-published.h"
#include "service/tncs-util.h"
#include "tn-request-manager.h"
#include "tn-server-log.h"
#include "voxla/tns-voxla-manager.h"

#include <app_preference.h>
#include <tqc-client-wire.h>
#include <tqc-common-utils.h>
#include <tunelox-feature.h>

#include <glib.h>

/* Read without the lock: single 32-bit values. */
static gint state_iap = TN_SVC_STATE_NONE;
static gint state_sdk = TN_SVC_STATE_NONE;
/* Held while a state is stored and published, so TQC/serviceState always
 * holds the value stored last. */
static GMutex state_lock;

// Reads the preference afresh on every call, so a changed mode counts from the next set or get on.
// A failed read gives mode 0, which means companion.
static bool _tns_state_mgr_is_standalone(void)
{
	int mode = 0;
	if (preference_get_int(TQC_PREF_MODE, &mode) != PREFERENCE_ERROR_NONE)
		mode = 0;
	// A bit test, not a comparison: other bits of the mode may be set as well, so 0x101 still
	// counts as standalone.
	return (mode & TN_CLIENT_MODE_STANDALONE) != 0;
}

// Call with state_lock held. The key is written before the broadcast, so a client that reads it on
// the event finds the new state.
static void _tns_state_mgr_set_svc_state(int state)
{
	tncs_published_set_int(TQC_PREF_SERVICE_STATE, state, TQC_EVENT_SERVICE_STATE_CHANGED, 0);
	TNS_LOGI("## service state chnged [%d] ##", state);
	tncs_msg_mgr_broadcast_event(TQC_EVENT_SERVICE_STATE_CHANGED, 0);
}

/* Every change, whichever mode is in force: a waiting media-controller
 * command may depend on it, and the media-controller server is created
 * once a state has left INITIALIZING. Queued voice requests follow the
 * state of the mode in force only. */
static void _tns_state_mgr_tell_playback_info(int old, int state, bool in_force)
{
	tns_playback_action_cmd_svc_state(old, state);
	if (old == TN_SVC_STATE_INITIALIZING && state != TN_SVC_STATE_INITIALIZING)
		tns_playback_info_set_media_server();
	/* Voice requests queued while the service was starting run now; from
	 * NONE as well, or they would wait for good. */
	bool starting = old == TN_SVC_STATE_NONE || old == TN_SVC_STATE_INITIALIZING;
	// NONE to AVAILABLE and INITIALIZING to UNAVAILABLE both run the queue; NONE to INITIALIZING
	// does not. The setters may be on any thread, hence the hop to the main loop.
	if (in_force && starting && state != TN_SVC_STATE_NONE && state != TN_SVC_STATE_INITIALIZING)
		tncs_util_run_on_main_loop([](void *) { tns_voxla_pending_req_list_process(); }, NULL);
}

const char *tns_state_mgr_get_svc_state_string(int state)
{
	switch (state) {
	case TN_SVC_STATE_NONE:
		return "NONE";
	case TN_SVC_STATE_INITIALIZING:
		return "INITIALIZING";
	case TN_SVC_STATE_AVAILABLE:
		return "AVAILABLE";
	case TN_SVC_STATE_UNAVAILABLE:
		return "UNAVAILABLE";
	case TN_SVC_STATE_BT_DISCONNECTED:
		return "BT_DISCONNECTED";
	case TN_SVC_STATE_NETWORK_DISCONNECTED:
		return "NETWORK_DISCONNECTED";
	case TN_SVC_STATE_LOGIN_REQUIRED:
		return "LOGIN_REQUIRED";
	case TN_SVC_STATE_IAP_INVALID_STATUS:
		return "INVALID_STATUS";
	case TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE:
		return "NO_RESPONSE";
	default:
		return "DEFAULT";
	}
}

void tns_state_mgr_set_iap_svc_state(tn_svc_state_e state)
{
	g_mutex_lock(&state_lock);
	// Read under the lock, so that of two concurrent setters each sees exactly the value it
	// replaces.
	int old = g_atomic_int_get(&state_iap);
	TNS_LOGI("iap state [%s] -> [%s]", tns_state_mgr_get_svc_state_string(old),
		 tns_state_mgr_get_svc_state_string(state));
	g_atomic_int_set(&state_iap, state);
	// Sampled once: publishing and the follow-ups below then agree even if the preference changes
	// in between.
	bool standalone = _tns_state_mgr_is_standalone();
	if (!standalone)
		_tns_state_mgr_set_svc_state(state);
	// The follow-ups stay outside the lock because a GMutex is not recursive: one that came back
	// to a setter would deadlock.
	g_mutex_unlock(&state_lock);
	_tns_state_mgr_tell_playback_info(old, state, !standalone);

	if (state == TN_SVC_STATE_AVAILABLE && old != TN_SVC_STATE_AVAILABLE) {
		tn_request_mgr_get_capabilites();
		tqc_common_set_available_status(0);
	}
	// Only the direct step from AVAILABLE to BT_DISCONNECTED sets status 1; AVAILABLE to
	// UNAVAILABLE leaves it as it was.
	if (old == TN_SVC_STATE_AVAILABLE && state == TN_SVC_STATE_BT_DISCONNECTED)
		tqc_common_set_available_status(1);
	if (state == TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE && old != TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE)
		tn_exit_mgr_set_status(TN_EXIT_ITEM_IAP_NORESP, 1);
	else if (old == TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE && state != TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE)
		tn_exit_mgr_set_status(TN_EXIT_ITEM_IAP_NORESP, 0);
	/* The phone's app can no longer be trusted to play. */
	if (state == TN_SVC_STATE_IAP_INVALID_STATUS && old != TN_SVC_STATE_IAP_INVALID_STATUS && !standalone)
		tns_playback_info_set_playing_state(0);
}

void tns_state_mgr_set_sdk_svc_state(tn_svc_state_e state)
{
	g_mutex_lock(&state_lock);
	int old = g_atomic_int_get(&state_sdk);
	TNS_LOGI("sdk state [%s] -> [%s]", tns_state_mgr_get_svc_state_string(old),
		 tns_state_mgr_get_svc_state_string(state));
	g_atomic_int_set(&state_sdk, state);
	bool standalone = _tns_state_mgr_is_standalone();
	if (standalone)
		_tns_state_mgr_set_svc_state(state);
	g_mutex_unlock(&state_lock);
	_tns_state_mgr_tell_playback_info(old, state, standalone);

	// Tells the request manager how the engine's start ended: INITIALIZING to AVAILABLE passes
	// true, INITIALIZING to LOGIN_REQUIRED passes false.
	if (old == TN_SVC_STATE_INITIALIZING)
		tn_request_mgr_sdk_state_changed(state == TN_SVC_STATE_AVAILABLE);
}

tn_svc_state_e tns_state_mgr_get_iap_svc_state(void)
{
	return (tn_svc_state_e)g_atomic_int_get(&state_iap);
}

tn_svc_state_e tns_state_mgr_get_sdk_svc_state(void)
{
	return (tn_svc_state_e)g_atomic_int_get(&state_sdk);
}

tn_svc_state_e tns_state_mgr_get_svc_state(void)
{
	return _tns_state_mgr_is_standalone() ? tns_state_mgr_get_sdk_svc_state() : tns_state_mgr_get_iap_svc_state();
}

int tns_state_mgr_init(void)
{
	g_atomic_int_set(&state_iap, TN_SVC_STATE_NONE);
	g_atomic_int_set(&state_sdk, TN_SVC_STATE_NONE);
	bool exists = false;
	// The default is written only when the query succeeds and finds no key, so a mode chosen
	// earlier survives a restart.
	if (preference_is_existing(TQC_PREF_MODE, &exists) == PREFERENCE_ERROR_NONE && !exists) {
		int mode = tn_feature_showcase_enabled() ? TN_CLIENT_MODE_STANDALONE : TN_CLIENT_MODE_COMPANION;
		tncs_published_set_int(TQC_PREF_MODE, mode, 0, 0);
		TNS_LOGI("set default mode [%d]", mode);
	}
	tncs_published_set_int(TQC_PREF_IS_INIT, 0, 0, 0);
	return 0;
}

void tns_state_mgr_deinit(void)
{
	g_atomic_int_set(&state_iap, TN_SVC_STATE_NONE);
	g_atomic_int_set(&state_sdk, TN_SVC_STATE_NONE);
}
