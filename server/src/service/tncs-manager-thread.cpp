/* The engine thread: engine set-up, the command loop, the error path, and
 * the callback sets the thread registers. */
#include "../tn-key-manager.h"
#include "../tn-server-log.h"
#include "../tns-state-manager.h"
#include "socket_cb_impl.h"
#include "tncs-manager-internal.h"
#include "tncs-manager.h"
#include "tncs-message-manager.h"
#include "tncs-connection-manager.h"
#include "tncs-manager-login.h"
#include "tncs-manager-network.h"
#include "tncs-diskcache.h"
#include "tncs-manager-playback.h"
#include "tncs-manager-prefetch.h"
#include "tncs-manager-voxla.h"
#include "../tns-playback-info.h"
#include "tncs-util.h"

#include <app_preference.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-common-utils.h>
#include <tqc-login-blob.h>
#include <tunelox-feature.h>
#include <tunelox-sound-manager.h>

#include <stdlib.h>
#include <string.h>

// Runs the engine on one thread: set-up, then a loop that takes one queued command at a time and
// pumps engine events after it. Commands arrive through tncs_mgr.queue, and the state shared with
// other threads sits in tncs_mgr under its mutex. A pending login holds the queue back while
// pumping goes on. A stop command that arrives while logged in is set aside, a logout is sent
// first, and the command is run later. Failed engine calls go to a common error path, which posts
// one offline case to the main loop and hands the rest to the engine's error callback.
#define TNCS_ENGINE_MEMORY (1024 * 1024)
#define TNCS_PENDING_LOGIN_LOG_EVERY 50000
#define TNCS_BRAND_NAME "Norvale"

/* ---- callbacks (engine thread, inside TnPumpEvents) ------------------- */

static const TnDebugCallbacks tncs_mgr_debug_cbs = {_tncs_mgr_debug_cb_on_message};
// The callback sets are filled by position, so the entries must stay in the field order of their
// struct. They are static because the engine is given their address, not a local copy. NULL marks
// an entry with no handler.
static const TnConnectionCallbacks tncs_mgr_connection_cbs = {
	_tncs_mgr_connection_cb_on_notify, _tncs_mgr_connection_cb_on_new_credentials,
	_tncs_mgr_connection_cb_on_message};
static const TnPlaybackCallbacks tncs_mgr_playback_cbs = {
	_tncs_mgr_playback_cb_on_notify, _tncs_mgr_playback_cb_on_audio_data, _tncs_mgr_playback_cb_on_seek,
	_tncs_mgr_playback_cb_on_apply_volume, NULL};
static const TnContentCallbacks tncs_mgr_content_cbs = {
	NULL, tncs_store_key_map_cb, _tncs_mgr_track_relinked_cb, _tncs_mgr_track_removed_cb, NULL};
static const TnTokenCallbacks tncs_mgr_token_cbs = {_tncs_mgr_token_cb_on_access_token,
						     _tncs_mgr_token_cb_on_auth_code};
static const TnOfflineCallbacks tncs_mgr_offline_cbs = {
	_tncs_mgr_connectivity_change_request_cb, _tncs_mgr_offline_status_cb, NULL};
static const TnVoiceCallbacks tncs_mgr_voice_cbs = {_tncs_mgr_voice_cb_on_action};

/* ---- error path ------------------------------------------------------- */

static void _tncs_mgr_error_path(int result, int cmd)
{
	// These are raw command values, so renumbering the command enum means changing this list and
	// the similar one in the thread loop.
	bool play_type = cmd == 1 || cmd == 2 || cmd == 3 || cmd == 4 || cmd == 21 || cmd == 22;
	// All three conditions must hold. Result 1 for command 1 while offline playback is disallowed
	// posts code 10005 to the main loop, while the same result for a command outside the list goes
	// to the ordinary error callback.
	if (result == 1 && tncs_mgr.offline_status == kTnOfflinePlaybackDisallowed && play_type) {
		TNS_LOGE("cmd:%d, offline:kTnOfflinePlaybackDisallowed", cmd);
		tncs_util_run_on_main_loop(_tncs_mgr_error_safe_cb, GINT_TO_POINTER(10005));
		return;
	}
	_tncs_mgr_conf_error_cb(result, NULL);
}

/* ---- commands --------------------------------------------------------- */

static void _tncs_mgr_focus_failed_cb(void *)
{
	tncs_msg_mgr_broadcast_event(TQC_EVENT_SOUND_FOCUS_FAILED, 0);
}

/* false: the engine is not to be called (the error path was taken). */
static bool _tncs_mgr_focus(int cmd)
{
	// Only standalone mode asks the platform for focus here; in other modes the command goes
	// straight on to the engine.
	if (tn_client_get_mode() != TN_CLIENT_MODE_STANDALONE)
		return true;
	int r = tunelox_sound_manager_acquire_focus(1);
	if (r == 0)
		return true;
	// The broadcast is posted to the main loop because this runs on the engine thread. The error
	// path is taken as well, so callers only have to stop and must not report the failure again.
	tncs_util_run_on_main_loop(_tncs_mgr_focus_failed_cb, NULL);
	_tncs_mgr_error_path(r, cmd);
	return false;
}

/* Seconds between the checks for a network while Wi-Fi comes up, and how
 * many: the login command holds the thread at most 15 seconds. */
#define TNCS_LOGIN_WIFI_WAIT_S 5
#define TNCS_LOGIN_WIFI_WAIT_TRIES 3

/* A start that cannot go on: the login ends as one asked for without a
 * stored login or a usable network, and the screens say the service
 * cannot be reached. */
static void _tncs_mgr_login_cannot_start(void)
{
	// While login_requesting is set, the thread loop takes nothing from the queue. The mutex is
	// released before the error callback is called.
	g_mutex_lock(&tncs_mgr.lock);
	tncs_mgr.login_requesting = 1;
	g_mutex_unlock(&tncs_mgr.lock);
	_tncs_mgr_conf_error_cb(TNCS_ERROR_CANNOT_START, NULL);
}

// Each TN_CMD_LOGIN advances login_step by at most one attempt: the stored blob first, then, once
// the step says a password was asked for, the password. A request that was sent leaves
// login_requesting set; an attempt that sent nothing reports login result 5.
static void _tncs_mgr_login(void)
{
	// The mutex covers only this check. It must not be held through the Wi-Fi wait below, which
	// can sleep for seconds while other threads need the lock.
	g_mutex_lock(&tncs_mgr.lock);
	if (tncs_mgr.logged_in || tncs_mgr.login_requesting) {
		TNS_LOGI("already logged in or requesting [%d][%d]", tncs_mgr.logged_in, tncs_mgr.login_requesting);
		g_mutex_unlock(&tncs_mgr.lock);
		return;
	}
	g_mutex_unlock(&tncs_mgr.lock);
	if (!_tncs_mgr_web_api_provisioned()) {
		_tncs_mgr_login_cannot_start();
		return;
	}
	bool first = tncs_mgr_is_connection_available();
	bool connection = first;
	bool saved = tncs_mgr_has_saved_login();
	// With a saved login and the offline setting on, the login goes on without a network and Wi-Fi
	// is left alone. Every other case without a connection tries to bring Wi-Fi up.
	if (!first && (!saved || !tn_client_get_offline_setting())) {
		TNS_LOGI("need connection.. try to activate wifi");
		_tncs_mgr_set_wifi_activate(1);
		for (int i = 0; i < TNCS_LOGIN_WIFI_WAIT_TRIES; i++) {
			int activating = 0, connecting = 0;
			tncs_connection_mgr_get_wifi_activation_state(&activating, &connecting);
			// Wi-Fi that is neither activating nor connecting ends the wait without a sleep.
			// Otherwise the network is checked after each 5 second sleep, so one that comes up
			// after 7 seconds is noticed at 10. No engine events are pumped meanwhile.
			if (!activating && !connecting)
				break;
			g_usleep(TNCS_LOGIN_WIFI_WAIT_S * G_USEC_PER_SEC);
			connection = tncs_mgr_is_connection_available();
			if (connection)
				break;
		}
	}
	// The engine is told of the new network, and pumped once to take it in, before the login
	// request is made.
	if (connection != first) {
		TNS_LOGI("connection changed during login");
		_tncs_mgr_set_connectivity();
		TnPumpEvents();
	}
	// Only the lack of both a saved login and a network stops here. A saved login is still tried
	// offline.
	if (!saved && !connection) {
		TNS_LOGE("no available connection");
		_tncs_mgr_login_cannot_start();
		return;
	}
	int result = 0;
	bool clear_blob = false;
	g_mutex_lock(&tncs_mgr.lock);
	switch (tncs_mgr.login_step) {
	case TN_LOGIN_STEP_NONE: {
		// The step moves on before the attempt, so a missing or refused blob leaves BLOB_TRIED
		// behind and the next login command does not try it again.
		tncs_mgr.login_step = TN_LOGIN_STEP_BLOB_TRIED;
		char *user = NULL, *blob = NULL;
		_tncs_mgr_get_blog_login_info(&user, &blob);
		if (user && *user && blob && *blob) {
			TNS_LOGI("LoginBlob");
			result = TnConnectionLoginBlob(user, blob, 0);
			if (result == 0) {
				tncs_mgr.login_step = TN_LOGIN_STEP_BLOB_SENT;
				_tncs_mgr_login_sent_as(user);
			} else {
				TNS_LOGE("TnConnectionLoginBlob failed [%d]", result);
				// Result 1 is taken to mean that the stored blob no longer fits this device, so it
				// is dropped; other failures keep it.
				if (result == 1) {
					TNS_LOGE("device unique_id may be changed. remove current blob");
					clear_blob = true;
				}
			}
		}
		free(user);
		if (blob) {
			memset(blob, 0, strlen(blob));
			free(blob);
		}
		break;
	}
	// An earlier command found no usable blob or had it refused, and no password has been asked
	// for since, so the attempt ends here with a result and without an engine call.
	case TN_LOGIN_STEP_BLOB_TRIED:
		tncs_mgr.login_step = TN_LOGIN_STEP_ENDED;
		g_mutex_unlock(&tncs_mgr.lock);
		_tncs_mgr_send_login_result(5, 0);
		return;
	case TN_LOGIN_STEP_PASSWORD_ASKED:
		if (tncs_mgr.login_user && tncs_mgr.login_password) {
			// ENDED is set first, so a refused password cannot be sent again by the next login
			// command; only an accepted request moves on to PASSWORD_SENT.
			tncs_mgr.login_step = TN_LOGIN_STEP_ENDED;
			TNS_LOGI("LoginPassword");
			result = TnConnectionLoginPassword(tncs_mgr.login_user, tncs_mgr.login_password);
			if (result == 0) {
				tncs_mgr.login_step = TN_LOGIN_STEP_PASSWORD_SENT;
				_tncs_mgr_login_sent_as(tncs_mgr.login_user);
			} else {
				g_mutex_unlock(&tncs_mgr.lock);
				_tncs_mgr_send_login_result(5, 0);
				_tncs_mgr_error_path(result, TN_CMD_LOGIN);
				return;
			}
		}
		break;
	default:
		break;
	}
	// Copied under the mutex, because the tests after the unlock must use the step this command
	// left, not one changed since.
	int step = tncs_mgr.login_step;
	if (result == 0 && (step == TN_LOGIN_STEP_BLOB_SENT || step == TN_LOGIN_STEP_PASSWORD_SENT))
		tncs_mgr.login_requesting = 1;
	g_mutex_unlock(&tncs_mgr.lock);
	/* Cleared outside the lock: the store takes it itself. */
	if (clear_blob)
		_tncs_mgr_set_blob_login_info("", "");
	// Nothing was sent but nothing failed either, for example with no stored blob: the result is
	// reported without the error path.
	if (result == 0 && step != TN_LOGIN_STEP_BLOB_SENT && step != TN_LOGIN_STEP_PASSWORD_SENT)
		_tncs_mgr_send_login_result(5, 0);
	else if (result != 0) {
		_tncs_mgr_send_login_result(5, 0);
		_tncs_mgr_error_path(result, TN_CMD_LOGIN);
	}
}

// Undoes the engine set-up on the engine thread. The order matters: the memory block was handed to
// the engine, so it may be freed only after TnFree, and the socket layer also outlives the engine.
// The login state is reset so that a later start begins with the blob step.
static void _tncs_mgr_destroy(void)
{
	/* A play the idle timer would start now would wait for the next
	 * engine. */
	_tncs_mgr_play_idle_timer_cancel();
	mtn_audio_deinit(_tncs_mgr_audio_sink());
	tncs_diskcache_deinit();
	TnError r = TnFree();
	if (r != 0)
		TNS_LOGE("TnFree failed [%d]", r);
	socket_cb_impl_deinit();
	free(tncs_mgr.memory_block);
	tncs_mgr.memory_block = NULL;
	tncs_mgr.prev_network_type = 0;
	g_mutex_lock(&tncs_mgr.lock);
	tncs_mgr.engine_playing = 0;
	tncs_mgr.active = 0;
	tncs_mgr.logged_in = 0;
	tncs_mgr.login_requesting = 0;
	tncs_mgr.login_step = TN_LOGIN_STEP_NONE;
	tncs_mgr.offline_status = 0;
	g_mutex_unlock(&tncs_mgr.lock);
	_tncs_mgr_prefetch_destroy();
	TNS_LOGI("engine destroyed, thread ends");
}

/* true: the thread ends. */
static bool _tncs_mgr_run_command(int cmd)
{
	// Cases that break leave their engine result in r for the shared error check at the end. Cases
	// that return false have dealt with their own errors or have none to report.
	int r = 0;
	switch (cmd) {
	case TN_CMD_PLAYBACK_PLAY:
		tns_playback_set_action_play_start(1);
		if (!_tncs_mgr_focus(cmd)) {
			tns_playback_action_cmd_reply(TNS_MC_REPLY_FAILED);
			return false;
		}
		r = TnPlaybackPlay();
		if (r == 0) {
			// An accepted play is not answered here. Until metadata has arrived, the idle timer
			// watches over the start.
			if (!tncs_mgr.metadata_received)
				_tncs_mgr_play_idle_timer_start();
		} else if (r == kTnErrorNoContext) {
			// The engine has nothing to resume, so the saved context is played instead. This
			// counts as handled: the reply is DONE and the error path is skipped.
			_tncs_mgr_play_with_saved_context();
			tns_playback_action_cmd_reply(TNS_MC_REPLY_DONE);
			return false;
		} else {
			tns_playback_action_cmd_reply(tns_playback_get_reply_code(r));
		}
		break;
	case TN_CMD_PLAYBACK_UPDATE_ATTRIBUTE:
		_tncs_mgr_update_repeat_state();
		tns_playback_info_set_shuffle_mode(TnPlaybackIsShuffled());
		return false;
	case TN_CMD_PLAYBACK_UPDATE_POSITION:
		_tncs_mgr_update_playing_position();
		return false;
	case TN_CMD_LOCAL_PLAY:
	case TN_CMD_LOCAL_PLAY_TRACK_ONLY:
		if (!_tncs_mgr_focus(cmd))
			return false;
		r = _tncs_mgr_run_local_play(cmd);
		if (r != 0)
			tns_playback_action_cmd_reply(tns_playback_get_reply_code(r));
		break;
	case TN_CMD_PLAYBACK_PAUSE:
		// Set before the call, so that it already holds when the engine reacts, and taken back if
		// the pause is refused.
		tncs_mgr.pause_requested = 1;
		r = TnPlaybackPause();
		if (r != 0) {
			tncs_mgr.pause_requested = 0;
			if (tn_client_get_mode() != TN_CLIENT_MODE_STANDALONE)
				_tncs_mgr_error_path(r, cmd);
		}
		// Focus is given back even when the engine refused the pause. In standalone mode only a
		// failed release reaches the error path.
		if (tn_client_get_mode() == TN_CLIENT_MODE_STANDALONE) {
			int fr = tunelox_sound_manager_release_focus(1);
			if (fr != 0)
				_tncs_mgr_error_path(fr, cmd);
		}
		return false;
	case TN_CMD_PLAYBACK_SKIP_TO_NEXT:
		if (!_tncs_mgr_focus(cmd))
			return false;
		r = TnPlaybackSkipToNext();
		break;
	case TN_CMD_PLAYBACK_SKIP_TO_PREV:
		if (!_tncs_mgr_focus(cmd))
			return false;
		r = TnPlaybackSkipToPrev();
		break;
	case TN_CMD_PLAYBACK_SEEK: {
		// The position is read when the command runs, not when it was queued. If 10000 and then
		// 20000 are stored before the first of two seeks runs, both go to 20000.
		g_mutex_lock(&tncs_mgr.lock);
		int pos = tncs_mgr.seek_position;
		g_mutex_unlock(&tncs_mgr.lock);
		r = TnPlaybackSeek((uint32_t)pos);
		break;
	}
	case TN_CMD_PLAYBACK_SEEK_TO_RELATIVE: {
		g_mutex_lock(&tncs_mgr.lock);
		int off = tncs_mgr.seek_offset;
		g_mutex_unlock(&tncs_mgr.lock);
		r = TnPlaybackSeekRelative(off);
		break;
	}
	case TN_CMD_PLAYBACK_SHUFFLE_ON:
	case TN_CMD_PLAYBACK_SHUFFLE_OFF:
		r = TnPlaybackEnableShuffle(cmd == TN_CMD_PLAYBACK_SHUFFLE_ON);
		break;
	case TN_CMD_PLAYBACK_REPEAT_OFF:
	case TN_CMD_PLAYBACK_REPEAT_ALL:
	case TN_CMD_PLAYBACK_REPEAT_1:
		// The mode is the distance from the OFF command, so OFF gives 0. The other repeat commands
		// must keep their places after it in the enum.
		r = TnPlaybackEnableRepeat(cmd - TN_CMD_PLAYBACK_REPEAT_OFF);
		break;
	case TN_CMD_CHANGE_CONNECTIVITY:
		_tncs_mgr_set_connectivity();
		return false;
	case TN_CMD_CHANGE_WIFI_CONNECTION:
		TNS_LOGI("wifi connected [%d]", tncs_connection_mgr_is_wifi_connected());
		// Reports no connectivity and then pumps for a short while, so the engine can act on the
		// loss before the next command.
		TnConnectionSetConnectivity(kTnConnectivityNone);
		_tncs_mgr_xeng_pump_for_ms(100);
		return false;
	case TN_CMD_LOGOUT:
		r = TnConnectionLogout();
		break;
	case TN_CMD_DESTROY:
		_tncs_mgr_destroy();
		return true;
	case TN_CMD_LOGIN:
		_tncs_mgr_login();
		return false;
	case TN_CMD_GET_ACCESS_TOKEN:
		_tncs_mgr_get_access_token();
		return false;
	case TN_CMD_OAUTH_LOGIN:
		_tncs_mgr_oauth_login();
		return false;
	case TN_CMD_UPDATE_VOLUME:
		_tncs_mgr_update_volume();
		return false;
	case TN_CMD_PREFETCH:
		_tncs_mgr_prefetch_cmd();
		return false;
	case TN_CMD_STOP_PREFETCH:
		r = _tncs_mgr_stop_prefetch_cmd();
		break;
	case TN_CMD_WAIT_THREAD:
		// The thread sleeps here, so no command runs and no events are pumped. g_cond_wait gives
		// up the mutex meanwhile, which lets other threads read waiting and queue commands.
		g_mutex_lock(&tncs_mgr.lock);
		tncs_mgr.waiting = 1;
		g_cond_wait(&tncs_mgr.cond, &tncs_mgr.lock);
		tncs_mgr.waiting = 0;
		g_mutex_unlock(&tncs_mgr.lock);
		return false;
	case TN_CMD_VOXLA_PLAYBACK_START:
	case TN_CMD_VOXLA_PLAYBACK_PLAY:
	case TN_CMD_VOXLA_GET_META:
	case TN_CMD_VOXLA_PLAYBACK_SHUFFLE_ON:
	case TN_CMD_VOXLA_PLAYBACK_SHUFFLE_OFF:
	case TN_CMD_VOXLA_PLAYBACK_REPEAT_OFF:
	case TN_CMD_VOXLA_PLAYBACK_REPEAT_ALL:
	case TN_CMD_VOXLA_PLAYBACK_REPEAT_1:
	case TN_CMD_VOXLA_PLAYBACK_PENDING_PLAY:
		r = _tncs_mgr_voxla_command(cmd);
		break;
	case TN_CMD_CUSTOM_CMD:
		TNS_LOGI("shuffle [%d] repeat [%d] network [%d] previous [%d] wifi [%d] cellular [%d]",
			 TnPlaybackIsShuffled(), TnPlaybackGetRepeatMode(), tncs_connection_mgr_get_type(),
			 tncs_mgr.prev_network_type, tncs_connection_mgr_is_wifi_connected(),
			 tncs_connection_mgr_is_cellular_connected());
		return false;
	case TN_CMD_NONE:
		return false;
	default:
		TNS_LOGE("Not defined [%d]", cmd);
		return false;
	}
	if (r != 0)
		_tncs_mgr_error_path(r, cmd);
	return false;
}

/* ---- thread ----------------------------------------------------------- */

#define TNCS_REGISTER(call, arg)                                               \
	do {                                                                  \
		TnError _r = call(arg, NULL);                                 \
		if (_r != 0)                                                  \
			TNS_LOGE("%s failed [%d]", #call, _r);               \
	} while (0)

/* false when the engine could not be started. */
static bool _tncs_mgr_tunelox_init(void)
{
	TnInitConfig config;
	memset(&config, 0, sizeof(config));
	mtn_audio_init(_tncs_mgr_audio_sink());
	// The engine works in this block, so it must stay allocated until TnFree has run.
	tncs_mgr.memory_block = calloc(1, TNCS_ENGINE_MEMORY);
	char *display_name = NULL, *model_name = NULL;
	tqc_common_get_device_name(&display_name);
	tqc_common_get_model_name(&model_name);
	const char *client_id = tn_key_mgr_get_client_id();
	const char *unique_id = tncs_util_get_device_id();
	config.api_version = TN_API_VERSION;
	config.memory_block = tncs_mgr.memory_block;
	config.memory_block_size = TNCS_ENGINE_MEMORY;
	config.unique_id = unique_id;
	config.display_name = display_name;
	config.brand_name = TNCS_BRAND_NAME;
	config.model_name = model_name;
	config.client_id = client_id;
	config.device_type = TN_DEVICE_TYPE_WATCH;
	config.error_callback = _tncs_mgr_conf_error_cb;
	config.error_callback_context = (void *)(intptr_t)1;
	config.unique_id_again = unique_id;

	bool hal = tn_feature_enable_socket_hal();
	socket_cb_impl_init();
	// Debug and socket callbacks are registered before TnInit, the other sets only after it has
	// succeeded.
	TNCS_REGISTER(TnRegisterDebugCallbacks, &tncs_mgr_debug_cbs);
	if (hal)
		TNCS_REGISTER(TnRegisterSocketHALCallbacks, socket_cb_impl_get_socket_callbacks());
	TnError r = TnInit(&config);
	bool ok = r == 0;
	if (!ok) {
		TNS_LOGE("TnInit failed [%d]", r);
	} else {
		TNCS_REGISTER(TnRegisterConnectionCallbacks, &tncs_mgr_connection_cbs);
		TNCS_REGISTER(TnRegisterPlaybackCallbacks, &tncs_mgr_playback_cbs);
		TnError b = TnPlaybackSetBitrate(1);
		if (b != 0)
			TNS_LOGE("TnPlaybackSetBitrate failed [%d]", b);
		TNCS_REGISTER(TnRegisterStorageCallbacks, tncs_diskcache_get_storage_callbacks());
		TNCS_REGISTER(TnRegisterContentCallbacks, &tncs_mgr_content_cbs);
		TNCS_REGISTER(TnRegisterPrefetchCallbacks, _tncs_mgr_prefetch_get_callbacks());
		TNCS_REGISTER(TnRegisterTokenCallbacks, &tncs_mgr_token_cbs);
		TNCS_REGISTER(TnRegisterOfflineCallbacks, &tncs_mgr_offline_cbs);
		if (hal)
			TNCS_REGISTER(TnRegisterDnsHALCallbacks, socket_cb_impl_get_dns_callbacks());
		// The one registration whose failure stops the start; the others are only logged.
		TnError v = TnRegisterVoiceCallbacks(&tncs_mgr_voice_cbs, NULL);
		if (v != 0) {
			TNS_LOGE("TnRegisterVoiceCallbacks failed [%d]", v);
			ok = false;
		}
	}
	free(display_name);
	free(model_name);
	if (!ok) {
		TNS_LOGE("INVALID PARM RETURN NULL");
		// r still holds the result of TnInit, since the voice result has its own variable. Zero
		// here therefore means that the engine came up and only the voice step failed, so it has
		// to be freed.
		if (r == 0)
			TnFree();
		mtn_audio_deinit(_tncs_mgr_audio_sink());
		socket_cb_impl_deinit();
		free(tncs_mgr.memory_block);
		tncs_mgr.memory_block = NULL;
	}
	return ok;
}

// Thread entry. If set-up fails, the thread ends at once and no queued command is run; otherwise
// it loops until a destroy command has been carried out.
gpointer _tncs_mgr_xeng_thread_func(gpointer)
{
	TNS_LOGI("engine thread start");
	if (!_tncs_mgr_tunelox_init())
		return NULL;
	tncs_mgr.active = 0;
	tns_playback_info_set_active(0);
	g_mutex_lock(&tncs_mgr.lock);
	tncs_mgr.logged_in = 0;
	g_mutex_unlock(&tncs_mgr.lock);
	tncs_mgr.deferred_cmd = 0;
	tncs_mgr.offline_status = 0;
	tncs_mgr.deferred_since = 0;
	for (;;) {
		g_mutex_lock(&tncs_mgr.lock);
		/* A stop never waits without end for a logout the engine does not
		 * confirm: the deferred command runs anyway. */
		if (tncs_mgr.deferred_cmd && tncs_mgr.stopping && tncs_mgr.deferred_since &&
		    g_get_monotonic_time() - tncs_mgr.deferred_since >= TNCS_STOP_LOGOUT_WAIT_MS * 1000LL) {
			TNS_LOGE("logout not confirmed, [%d] runs", tncs_mgr.deferred_cmd);
			// Cleared so that the command is not deferred a second time when it is taken from the
			// queue. Pushing it to the head puts it before anything queued since.
			tncs_mgr.logged_in = 0;
			g_queue_push_head(&tncs_mgr.queue, GINT_TO_POINTER(tncs_mgr.deferred_cmd));
			tncs_mgr.deferred_cmd = 0;
			tncs_mgr.deferred_since = 0;
		}
		int cmd = TN_CMD_NONE;
		if (tncs_mgr.login_requesting) {
			if (tncs_mgr.stopping) {
				// A stop gives up the pending login. This pass still takes no command; the next
				// one reads the queue again.
				tncs_mgr.login_requesting = 0;
			} else if (++tncs_mgr.pending_login_idle >= TNCS_PENDING_LOGIN_LOG_EVERY) {
				TNS_LOGW("log-in requesting timeout [count = %d]", tncs_mgr.pending_login_idle);
				tncs_mgr.pending_login_idle = 0;
			}
			g_mutex_unlock(&tncs_mgr.lock);
		} else {
			// An empty queue gives NULL, which becomes 0, so this relies on TN_CMD_NONE being 0.
			cmd = GPOINTER_TO_INT(g_queue_pop_head(&tncs_mgr.queue));
			g_mutex_unlock(&tncs_mgr.lock);
		}
		if (cmd != TN_CMD_NONE) {
			g_mutex_lock(&tncs_mgr.lock);
			// Both stop commands need a logout first. Clearing the queue drops whatever was
			// waiting behind them.
			bool deferred = (cmd == TN_CMD_DESTROY || cmd == TN_CMD_WAIT_THREAD) && tncs_mgr.logged_in;
			if (deferred) {
				tncs_mgr.deferred_cmd = cmd;
				g_queue_clear(&tncs_mgr.queue);
			}
			g_mutex_unlock(&tncs_mgr.lock);
			if (deferred || cmd == 1 || cmd == 2 || cmd == 17 || cmd == 18 || cmd == 21 || cmd == 22 ||
			    cmd == 28 || cmd == 35)
				_tncs_mgr_play_idle_timer_cancel();
			if (deferred) {
				TNS_LOGI("logout before [%d]", cmd);
				// Starts the limit checked at the top of the loop. The clock counts microseconds,
				// hence the factor 1000 there: a limit of 2 ms would be 2000.
				tncs_mgr.deferred_since = g_get_monotonic_time();
				TnError r = TnConnectionLogout();
				if (r != 0)
					_tncs_mgr_error_path(r, TN_CMD_LOGOUT);
			} else if (_tncs_mgr_run_command(cmd)) {
				// The engine has been freed, so the loop must end before the pump below.
				break;
			}
		}
		// Runs on every pass, also while a login is pending, because the engine delivers its
		// callbacks from here.
		TnError p = TnPumpEvents();
		if (p != 0)
			TNS_LOGE("TnPumpEvents [%d]", p);
	}
	return NULL;
}
