/* Engine manager life cycle, status, connectivity and the command queue. */
#include "tncs-manager.h"

#include "../tn-server-log.h"
#include "../tns-state-manager.h"
#include "../tns-system-core.h"
#include "tn-exit-manager.h"
#include "tncs-albumart-manager.h"
#include "tncs-manager-playback.h"
#include "tncs-manager-internal.h"
#include "tncs-manager-voxla.h"
#include "tncs-message-manager.h"
#include "tncs-published.h"
#include "tncs-connection-manager.h"
#include "tncs-manager-login.h"
#include "tncs-manager-network.h"
#include "tncs-manager-prefetch.h"
#include "tncs-prefetch-manager.h"
#include "tncs-manager-efl.h"
#include "tncs-manager-pin.h"
#include "tncs-util.h"

#include <app_preference.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-login-blob.h>
#include <tunelox-feature.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

// Owns the engine manager's shared record and the life of its engine thread. Other threads put
// command ids in the queue under the record's lock and then write to an eventfd, which ends the
// engine thread's wait. tncs_mgr_init has to come first; tncs_mgr_start then creates the thread
// and queues connectivity and login, tncs_mgr_stop queues destroy and joins the thread, and
// tncs_mgr_deinit stops it and releases the rest. Connectivity changes pump engine events for a
// fixed time, then publish the offline state and, if needed, queue a login.
#define TNCS_PREF_CELLULAR_DOWNLOAD "download_over_cellular_enabled"
#define TNCS_PREF_USE_OFFLINE "use_offline_feature"

tncs_mgr_s tncs_mgr;
// True from the end of tncs_mgr_init to the end of tncs_mgr_deinit. The start functions test it
// before touching the lock, which is set up only within that time.
static bool tncs_mgr_initialised;
/* Readable while a queued command waits to be seen by the engine thread,
 * so its wait for the engine's time-out ends at once. */
static int tncs_mgr_wake_fd = -1;

static bool _tncs_mgr_exit_is_running(void)
{
	return tncs_mgr_is_running() == 1;
}

static void _tncs_mgr_exit_start(void)
{
	tncs_mgr_start();
}

static void _tncs_mgr_exit_stop(void)
{
	tncs_mgr_stop();
}

static bool _tncs_mgr_exit_has_login(void)
{
	return _tncs_mgr_has_saved_login() == 1;
}

// The initialisers are positional, so their order must follow the members of
// tn_exit_mgr_engine_ops_s. The wrappers turn the manager's int results into the bool that the
// table expects.
static const tn_exit_mgr_engine_ops_s tncs_mgr_exit_ops = {
	_tncs_mgr_exit_is_running,
	_tncs_mgr_exit_start,
	_tncs_mgr_exit_stop,
	_tncs_mgr_exit_has_login,
};

int _tncs_mgr_has_saved_login(void)
{
	return tncs_mgr_has_saved_login() ? 1 : 0;
}

void _tncs_mgr_wake(void)
{
	// An eventfd takes writes of exactly 8 bytes. EAGAIN means that its counter is full, so it is
	// readable already and the wake is not lost.
	uint64_t one = 1;
	if (tncs_mgr_wake_fd >= 0 && write(tncs_mgr_wake_fd, &one, sizeof(one)) < 0 && errno != EAGAIN)
		TNS_LOGE("engine wake failed [%d]", errno);
}

int _tncs_mgr_pump_wake_fd(void)
{
	return tncs_mgr_wake_fd;
}

// The longest time the engine thread may wait, in milliseconds: 0 for not at all, -1 for no bound.
// Remaining microseconds are rounded up, so 1500 gives 2 and 400 gives 1; rounding down would give
// 0 and make the thread spin until the end.
int _tncs_mgr_pump_wait_bound_ms(void)
{
	gint64 now = g_get_monotonic_time();
	/* A pump window waits its whole length: queued commands run after it. */
	if (tncs_mgr.pump_until)
		return tncs_mgr.pump_until > now ? (int)((tncs_mgr.pump_until - now + 999) / 1000) : 0;
	g_mutex_lock(&tncs_mgr.lock);
	// While a login is under way queued commands do not end the wait, unless the manager is
	// stopping.
	bool ready = !g_queue_is_empty(&tncs_mgr.queue) && (!tncs_mgr.login_requesting || tncs_mgr.stopping);
	bool stop_wait = tncs_mgr.deferred_cmd && tncs_mgr.stopping && tncs_mgr.deferred_since;
	g_mutex_unlock(&tncs_mgr.lock);
	if (ready)
		return 0;
	if (stop_wait) {
		// A command deferred during a stop is waited for no longer than TNCS_STOP_LOGOUT_WAIT_MS,
		// counted from the moment it was deferred; the factor turns milliseconds into
		// microseconds.
		gint64 end = tncs_mgr.deferred_since + TNCS_STOP_LOGOUT_WAIT_MS * 1000LL;
		return end > now ? (int)((end - now + 999) / 1000) : 0;
	}
	return -1;
}

int _tncs_mgr_add_command(int id)
{
	g_mutex_lock(&tncs_mgr.lock);
	// Search and push happen under one hold of the lock; apart, two threads could both miss the id
	// and queue it twice.
	if (!g_queue_find(&tncs_mgr.queue, GINT_TO_POINTER(id)))
		g_queue_push_tail(&tncs_mgr.queue, GINT_TO_POINTER(id));
	g_mutex_unlock(&tncs_mgr.lock);
	_tncs_mgr_wake();
	return 0;
}

void _tncs_mgr_add_command_cb(void *id)
{
	_tncs_mgr_add_command(GPOINTER_TO_INT(id));
}

void _tncs_mgr_xeng_pump_for_ms(int ms)
{
	struct timespec start, now;
	if (clock_gettime(CLOCK_REALTIME, &start) != 0) {
		TNS_LOGE("clock_gettime()");
		return;
	}
	/* The engine's pumps wait no longer than the window. */
	gint64 outer = tncs_mgr.pump_until;
	// One millisecond longer than asked, as the loop below goes on while the elapsed time is still
	// equal to ms: for 100 the window is 101000 microseconds. The earlier value is put back at the
	// end, so a pump inside another pump's window leaves the outer one intact.
	tncs_mgr.pump_until = g_get_monotonic_time() + (gint64)ms * 1000 + 1000;
	// Pumps at least once, even for 0. The nanosecond part may be negative and still adds up: from
	// 1.9 s to 3.1 s is 2 * 1000 - 800 = 1200 ms.
	do {
		TnPumpEvents();
		if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
			TNS_LOGE("clock_gettime()");
			break;
		}
	} while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 <= ms);
	tncs_mgr.pump_until = outer;
}

static void _tncs_mgr_broadcast_offline_cb(void *)
{
	tncs_msg_mgr_broadcast_event(TQC_EVENT_OFFLINE_STATUS_CHANGED, 0);
}

void _tncs_mgr_set_connectivity(void)
{
	int c, t;
	g_mutex_lock(&tncs_mgr.lock);
	int logged_in = tncs_mgr.logged_in;
	g_mutex_unlock(&tncs_mgr.lock);
	// The offline setting counts only with a login or a saved one; without either the real network
	// type is used, since a first login needs a connection.
	if (tn_client_get_offline_setting() && (logged_in || _tncs_mgr_has_saved_login())) {
		c = 0;
		t = 0;
	} else {
		t = tncs_connection_mgr_get_type();
		switch (t) {
		case TN_NETWORK_TYPE_WIFI:
			c = kTnConnectivityWireless;
			break;
		case TN_NETWORK_TYPE_CELLULAR:
			c = kTnConnectivityMobile;
			break;
		// Wi-Fi wins over cellular when both are connected. With neither, the socket HAL feature
		// decides between wireless and none.
		case TN_NETWORK_TYPE_WPROXY:
			if (tncs_connection_mgr_is_wifi_connected())
				c = kTnConnectivityWireless;
			else if (tncs_connection_mgr_is_cellular_connected())
				c = kTnConnectivityMobile;
			else
				c = tn_feature_enable_socket_hal() ? kTnConnectivityWireless : kTnConnectivityNone;
			break;
		default:
			c = kTnConnectivityNone;
			break;
		}
	}
	TNS_LOGI("network type changed[%d -> %d]", tncs_mgr.prev_network_type, t);
	// A change between two live network types first goes through no connectivity for 100 ms. Wi-Fi
	// to cellular takes this detour; the first call, with a previous type of 0, and a repeat of
	// the same type do not.
	if (c != 0 && tncs_mgr.prev_network_type != 0 && tncs_mgr.prev_network_type != t &&
	    !tn_feature_enable_socket_hal()) {
		TNS_LOGI("diconnect to change connectivity");
		TnConnectionSetConnectivity(kTnConnectivityNone);
		_tncs_mgr_xeng_pump_for_ms(100);
	}
	TnError r = TnConnectionSetConnectivity(c);
	if (r == 0) {
		TNS_LOGI("Connectivity [%d]", c);
		// Kept only on success, so after a failure the next call still compares with the type the
		// engine last accepted.
		tncs_mgr.prev_network_type = t;
	} else {
		TNS_LOGE("TnConnectionSetConnectivity [%d] failed [%d]", c, r);
	}
	_tncs_mgr_xeng_pump_for_ms(c != 0 ? 1000 : 100);
	if (tn_client_get_mode() != TN_CLIENT_MODE_STANDALONE)
		return;
	// Read again because the events pumped above may have changed the login state since the first
	// reading.
	g_mutex_lock(&tncs_mgr.lock);
	logged_in = tncs_mgr.logged_in;
	int requesting = tncs_mgr.login_requesting;
	g_mutex_unlock(&tncs_mgr.lock);
	tncs_published_set_int(TQC_PREF_OFFLINE_MODE_STATUS, c == 0 && logged_in ? 1 : 0,
			       TQC_EVENT_OFFLINE_STATUS_CHANGED, 0);
	tncs_util_run_on_main_loop(_tncs_mgr_broadcast_offline_cb, NULL);
	if (logged_in) {
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_AVAILABLE);
	} else if (!requesting) {
		// Reached only when no login is under way, so a connectivity change does not queue a
		// second one beside it.
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_INITIALIZING);
		_tncs_mgr_add_command(TN_CMD_LOGIN);
	}
}

void _tncs_mgr_start_thread(void)
{
	/* The service's stop ends the engine manager before the request
	 * manager, whose last requests may still ask for the engine: a thread
	 * started then would outlive the stop and run on into the exit. */
	if (!tncs_mgr_initialised) {
		TNS_LOGW("engine manager stopped: no engine thread");
		return;
	}
	// The test and the creation share one hold of the lock, so two callers cannot both create a
	// thread. If creation fails the pointer stays NULL, which tncs_mgr_start reports as -1.
	g_mutex_lock(&tncs_mgr.lock);
	TNS_LOGI("thread [%p] logged in [%d] requesting [%d]", (void *)tncs_mgr.thread, tncs_mgr.logged_in,
		 tncs_mgr.login_requesting);
	if (!tncs_mgr.thread)
		tncs_mgr.thread = g_thread_try_new("XENG_THREAD", _tncs_mgr_xeng_thread_func, NULL, NULL);
	g_mutex_unlock(&tncs_mgr.lock);
}

int tncs_mgr_start(void)
{
	if (!tncs_mgr_initialised) {
		TNS_LOGW("engine manager stopped: no engine thread");
		return -1;
	}
	_tncs_mgr_start_thread();
	g_mutex_lock(&tncs_mgr.lock);
	if (!tncs_mgr.thread) {
		g_mutex_unlock(&tncs_mgr.lock);
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	if (!tncs_mgr.logged_in && !tncs_mgr.login_requesting &&
	    !g_queue_find(&tncs_mgr.queue, GINT_TO_POINTER(TN_CMD_LOGIN))) {
		// Commands left from before the login are dropped: [pause, get meta] becomes
		// [connectivity, login]. Connectivity goes first so that the login finds the network set.
		g_queue_clear(&tncs_mgr.queue);
		g_queue_push_tail(&tncs_mgr.queue, GINT_TO_POINTER(TN_CMD_CHANGE_CONNECTIVITY));
		g_queue_push_tail(&tncs_mgr.queue, GINT_TO_POINTER(TN_CMD_LOGIN));
	} else {
		TNS_LOGI("already logged in or logging in [%d][%d]", tncs_mgr.logged_in, tncs_mgr.login_requesting);
	}
	g_mutex_unlock(&tncs_mgr.lock);
	_tncs_mgr_wake();
	return 0;
}

int tncs_mgr_stop(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	tncs_mgr.stopping = 1;
	GThread *thread = tncs_mgr.thread;
	if (thread) {
		// A login under way would hold back the queue, so it is given up here, and destroy goes
		// ahead of whatever is already waiting.
		tncs_mgr.login_requesting = 0;
		tncs_mgr.login_step = TN_LOGIN_STEP_NONE;
		g_queue_push_head(&tncs_mgr.queue, GINT_TO_POINTER(TN_CMD_DESTROY));
	}
	g_mutex_unlock(&tncs_mgr.lock);
	_tncs_mgr_wake();
	if (thread) {
		// Joined without the lock, which the engine thread itself takes; holding it here would
		// deadlock. The pointer is cleared only after the join, so until then
		// _tncs_mgr_start_thread sees a thread and creates no second one.
		g_thread_join(thread);
		g_mutex_lock(&tncs_mgr.lock);
		tncs_mgr.thread = NULL;
		g_mutex_unlock(&tncs_mgr.lock);
	}
	g_mutex_lock(&tncs_mgr.lock);
	// Reset so that a later tncs_mgr_start begins with a normal queue.
	tncs_mgr.stopping = 0;
	tncs_mgr.metadata_received = 0;
	g_mutex_unlock(&tncs_mgr.lock);
	tncs_connection_mgr_deactivate_wifi();
	tns_system_core_sleep_lock_release(0);
	if (tn_client_is_standalone_mode())
		tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_NONE);
	return 0;
}

int tncs_mgr_is_running(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	int running = tncs_mgr.thread && !tncs_mgr.waiting;
	g_mutex_unlock(&tncs_mgr.lock);
	return running ? 1 : 0;
}

int tncs_mgr_is_logged_in(void)
{
	g_mutex_lock(&tncs_mgr.lock);
	int logged_in = tncs_mgr.logged_in;
	g_mutex_unlock(&tncs_mgr.lock);
	// The lock is released before this call because tncs_mgr_is_running takes it too, and a GMutex
	// is not recursive.
	return logged_in && tncs_mgr_is_running() == 1 ? 1 : 0;
}

int tncs_mgr_init(void)
{
	if (tncs_mgr_initialised)
		return 0;
	g_mutex_init(&tncs_mgr.lock);
	g_cond_init(&tncs_mgr.cond);
	g_queue_init(&tncs_mgr.queue);
	tncs_mgr_wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
	// Not fatal: the descriptor stays negative and _tncs_mgr_wake skips its write.
	if (tncs_mgr_wake_fd < 0)
		TNS_LOGE("eventfd failed [%d]: the engine thread polls", errno);
	tncs_published_set_int(TQC_PREF_OFFLINE_MODE_STATUS, 0, TQC_EVENT_OFFLINE_STATUS_CHANGED, 0);
	_tncs_mgr_network_init();
	_tncs_mgr_sound_stream_init();
	const char *keys[] = {TNCS_PREF_CELLULAR_DOWNLOAD, TNCS_PREF_USE_OFFLINE};
	for (const char *key : keys) {
		bool exist = false;
		// Written only when the key is known to be missing, so a stored choice is kept and a
		// failed check changes nothing.
		if (preference_is_existing(key, &exist) == PREFERENCE_ERROR_NONE && !exist)
			preference_set_int(key, 0);
	}
	tncs_albumart_mgr_init(_tncs_mgr_albumart_download_done_cb, NULL);
	if (tncs_prefetch_mgr_init() != 0)
		TNS_LOGE("tncs_prefetch_mgr_init() failed");
	tn_exit_mgr_set_engine_ops(&tncs_mgr_exit_ops);
	tncs_mgr_initialised = true;
	return 0;
}

int tncs_mgr_deinit(void)
{
	if (!tncs_mgr_initialised)
		return 0;
	// First, because it joins the engine thread, which uses the lock, the queue and the eventfd
	// released below.
	tncs_mgr_stop();
	_tncs_mgr_network_deinit();
	_tncs_mgr_sound_stream_deinit();
	_tncs_mgr_login_deinit();
	_tncs_mgr_prefetch_deinit();
	tncs_prefetch_mgr_deinit();
	_tncs_mgr_token_deinit();
	_tncs_mgr_voxla_deinit();
	tncs_mgr_pin_deinit();
	tncs_mgr_efl_deinit();
	tn_exit_mgr_set_engine_ops(NULL);
	g_queue_clear(&tncs_mgr.queue);
	g_cond_clear(&tncs_mgr.cond);
	g_mutex_clear(&tncs_mgr.lock);
	if (tncs_mgr_wake_fd >= 0)
		close(tncs_mgr_wake_fd);
	tncs_mgr_wake_fd = -1;
	tncs_albumart_mgr_deinit();
	_tncs_mgr_playback_deinit();
	free(tncs_mgr.login_user);
	free(tncs_mgr.login_password);
	// Comes after the two frees, as it wipes their pointers. It also resets the previous network
	// type to 0, so a new init starts without the detour through no connectivity.
	memset(&tncs_mgr, 0, sizeof(tncs_mgr));
	tncs_mgr_initialised = false;
	return 0;
}
