/* The network connection manager over the platform's connection and Wi-Fi
 * interfaces. Everything is written on the main loop; the getters read one
 * stored word each, the address texts are swapped under conn_lock. */
#include "tncs-connection-manager.h"

#include "../tn-server-log.h"
#include "tncs-message-manager.h"
#include "tncs-published.h"
#include "tncs-util.h"

#include <app_preference.h>
#include <connection.h>
#include <tqc-client-wire.h>
#include <tunelox-feature.h>
#include <wifi-manager.h>

#include <Ecore.h>
#include <glib.h>

#include <atomic>
#include <stdlib.h>
#include <string.h>

// Tracks the platform's connection type, Wi-Fi state, cellular state and addresses in stored
// values that the getters read without asking the platform again. Platform callbacks update those
// values and raise a generation number. A type change also restarts a one-second timer, whose
// expiry works out the service's own network type, publishes it and calls the registered callback.
// Init fills the values and registers the callbacks, with Wi-Fi last; deinit undoes this and puts
// the stored state back to disconnected. Wi-Fi switching remembers whether the service asked for
// it, so that only then is it switched off again.
#define TNCS_CONN_DEBOUNCE_S 1.0

// Non-NULL means initialised: init, deinit and the type getter all decide by this handle.
static connection_h conn_handle;
// May stay NULL after a successful init, because a Wi-Fi failure there is only logged; activation
// and deactivation then return their error.
static wifi_manager_h conn_wifi;
static std::atomic<int> conn_type{CONNECTION_TYPE_DISCONNECTED};
static std::atomic<int> conn_cellular_state{CONNECTION_CELLULAR_STATE_OUT_OF_SERVICE};
static std::atomic<bool> conn_wifi_activated{false};
static std::atomic<int> conn_wifi_state{WIFI_MANAGER_CONNECTION_STATE_DISCONNECTED};
// True from an accepted activation until the next deactivation attempt, whatever that attempt
// returns. It is a plain bool because only main-loop code touches it.
static bool conn_wifi_requested;
static std::atomic<bool> conn_wifi_activating{false};
static GMutex conn_lock;
static char *conn_ip_address;    /* (conn_lock) */
static char *conn_proxy_address; /* (conn_lock) */
// Non-NULL only while a type change waits to be published.
static Ecore_Timer *conn_debounce_timer;
static tncs_connection_mgr_type_changed_cb conn_type_cb;
static void *conn_type_cb_data;
static tncs_connection_mgr_wifi_changed_cb conn_wifi_cb;
static void *conn_wifi_cb_data;
/* Counts the changes of the way out: only ever grows, so a value read
 * before a deinit never stands for a later network. */
static std::atomic<unsigned> conn_generation{0};

// The switch has no default, so a value outside the four listed ends in UNKNOWN.
static const char *_tncs_connection_mgr_type_name(tn_network_type_e type)
{
	switch (type) {
	case TN_NETWORK_TYPE_DISCONNECTED: return "DISCONNECTED";
	case TN_NETWORK_TYPE_WPROXY: return "WPROXY";
	case TN_NETWORK_TYPE_WIFI: return "WIFI";
	case TN_NETWORK_TYPE_CELLULAR: return "CELLULAR";
	}
	return "UNKNOWN";
}

// The value is stored before the event is broadcast, so that a client reading the state on hearing
// the event is not sent there early.
static void _tncs_connection_mgr_publish(tn_network_type_e type)
{
	tncs_published_set_int(TQC_PREF_NETWORK_STATE, type, TQC_EVENT_NETWORK_STATE_CHANGED, 0);
	tncs_msg_mgr_broadcast_event(TQC_EVENT_NETWORK_STATE_CHANGED, 0);
}

// Swaps one of the address texts. The copy is made before taking the lock and the old text freed
// after releasing it, so the lock covers just the pointer exchange; a thread copying under the
// same lock sees either the old text or the new one whole. NULL and empty text are both stored as
// NULL, which is how deinit clears the slots.
static void _tncs_connection_mgr_replace(char **slot, const char *text)
{
	char *copy = text && *text ? strdup(text) : NULL;
	g_mutex_lock(&conn_lock);
	char *old = *slot;
	*slot = copy;
	g_mutex_unlock(&conn_lock);
	free(old);
}

// Runs at init and on each handled type change, so the stored cellular state is as fresh as the
// last of these. When the platform call fails, the earlier value stays.
static void _tncs_connection_mgr_refresh_cellular(void)
{
	connection_cellular_state_e state;
	int r = connection_get_cellular_state(conn_handle, &state);
	if (r != CONNECTION_ERROR_NONE)
		TNS_LOGE("connection_get_cellular_state() .. [0x%x]", r);
	else
		conn_cellular_state = state;
}

static Eina_Bool _tncs_connection_mgr_connection_type_changed_timer_cb(void *)
{
	// Returning ECORE_CALLBACK_CANCEL makes Ecore delete this timer, so the handle is dropped
	// first; otherwise the next type change or deinit would delete it a second time.
	conn_debounce_timer = NULL;
	// The type is worked out now, not when the change arrived, so Wi-Fi and cellular updates made
	// during the wait count too.
	tn_network_type_e type = tncs_connection_mgr_get_type();
	TNS_LOGI("network type [%d:%s] wifi activated [%d] wifi state [%d] cellular state [%d]", type,
		 _tncs_connection_mgr_type_name(type), conn_wifi_activated.load(), conn_wifi_state.load(),
		 conn_cellular_state.load());
	_tncs_connection_mgr_publish(type);
	if (conn_type_cb)
		conn_type_cb(type, conn_type_cb_data);
	return ECORE_CALLBACK_CANCEL;
}

/* Only the last change within the debounce is published. */
static void _tncs_connection_mgr_connetion_type_changed_cb(connection_type_e type, void *)
{
	TNS_LOGI("connection type [%d -> %d]", conn_type.load(), type);
	conn_type = type;
	conn_generation++;
	_tncs_connection_mgr_refresh_cellular();
	// Restarting the timer is what merges bursts: with changes at 0 s and 0.6 s the first timer is
	// deleted and a single publish happens at about 1.6 s.
	if (conn_debounce_timer)
		ecore_timer_del(conn_debounce_timer);
	conn_debounce_timer =
		ecore_timer_add(TNCS_CONN_DEBOUNCE_S, _tncs_connection_mgr_connection_type_changed_timer_cb, NULL);
}

static void _tncs_connection_mgr_ip_changed_cb(const char *ipv4, const char *, void *)
{
	_tncs_connection_mgr_replace(&conn_ip_address, ipv4);
	// Raised after the new address is in place, so a thread that sees the new number and then
	// copies the address does not get the previous one.
	conn_generation++;
}

static void _tncs_connection_mgr_proxy_changed_cb(const char *ipv4, const char *, void *)
{
	_tncs_connection_mgr_replace(&conn_proxy_address, ipv4);
	conn_generation++;
}

static void _tncs_connection_mgr_wifi_state_changed_cb(wifi_manager_connection_state_e state, void *, void *)
{
	// The old state is kept to find the edges of "connected". Going from association to
	// configuration raises the generation but calls nobody; going from configuration to connected
	// calls the callback with 1; a repeated connected does neither.
	int old = conn_wifi_state;
	TNS_LOGI("wifi connection state [%d -> %d]", old, state);
	if (old != (int)state)
		conn_generation++;
	if (old == WIFI_MANAGER_CONNECTION_STATE_CONNECTED && state != WIFI_MANAGER_CONNECTION_STATE_CONNECTED) {
		if (conn_wifi_cb)
			conn_wifi_cb(0, conn_wifi_cb_data);
	} else if (old != WIFI_MANAGER_CONNECTION_STATE_CONNECTED && state == WIFI_MANAGER_CONNECTION_STATE_CONNECTED) {
		if (conn_wifi_cb)
			conn_wifi_cb(1, conn_wifi_cb_data);
	}
	conn_wifi_state = state;
}

static void _tncs_connection_mgr_wifi_device_state_changed_cb(wifi_manager_device_state_e state, void *)
{
	bool activated = state == WIFI_MANAGER_DEVICE_STATE_ACTIVATED;
	TNS_LOGI("wifi device state [%d]", activated);
	conn_wifi_activated = activated;
	if (!activated) {
		// Drops the service's request along with the device, so a later activate call is not
		// answered from a stale request. It does nothing when the service had not asked for Wi-Fi.
		tncs_connection_mgr_deactivate_wifi();
		conn_wifi_state = WIFI_MANAGER_CONNECTION_STATE_DISCONNECTED;
		return;
	}
	wifi_manager_connection_state_e ws;
	int r = wifi_manager_get_connection_state(conn_wifi, &ws);
	if (r != WIFI_MANAGER_ERROR_NONE) {
		TNS_LOGE("wifi_manager_get_connection_state() .. [0x%x]", r);
		return;
	}
	conn_wifi_state = ws;
	// Wi-Fi can already be connected when the device reports itself on. Passing the stored type
	// through the type handler raises the generation, refreshes the cellular state and starts the
	// debounce, so the network type is published again although the platform's type did not
	// change.
	if (ws == WIFI_MANAGER_CONNECTION_STATE_CONNECTED)
		_tncs_connection_mgr_connetion_type_changed_cb((connection_type_e)conn_type.load(), NULL);
}

static void _tncs_connection_mgr_activated_cb(wifi_manager_error_e result, void *)
{
	TNS_LOGI("wifi activation result [0x%x]", result);
	if (result == WIFI_MANAGER_ERROR_SECURITY_RESTRICTED)
		TNS_LOGE("restricted by system policy");
	// Cleared whatever the result, so that a failed activation can be tried again.
	conn_wifi_activating = false;
}

static void _tncs_connection_mgr_deactivated_cb(wifi_manager_error_e result, void *)
{
	TNS_LOGI("wifi deactivation result [0x%x]", result);
}

// Each step is independent once the handle exists: a failed read leaves the stored default and a
// failed registration is logged, and the remaining steps still run.
static void _tncs_connection_mgr_wifi_init(void)
{
	int r = wifi_manager_initialize(&conn_wifi);
	if (r != WIFI_MANAGER_ERROR_NONE) {
		TNS_LOGE("wifi_manager_initialize() .. [0x%x]", r);
		conn_wifi = NULL;
		return;
	}
	bool activated = false;
	r = wifi_manager_is_activated(conn_wifi, &activated);
	if (r != WIFI_MANAGER_ERROR_NONE)
		TNS_LOGE("wifi_manager_is_activated() .. [0x%x]", r);
	else
		conn_wifi_activated = activated;
	r = wifi_manager_set_device_state_changed_cb(conn_wifi, _tncs_connection_mgr_wifi_device_state_changed_cb,
						     NULL);
	if (r != WIFI_MANAGER_ERROR_NONE)
		TNS_LOGE("wifi_manager_set_device_state_changed_cb() .. [0x%x]", r);
	wifi_manager_connection_state_e ws;
	r = wifi_manager_get_connection_state(conn_wifi, &ws);
	if (r != WIFI_MANAGER_ERROR_NONE)
		TNS_LOGE("wifi_manager_get_connection_state() .. [0x%x]", r);
	else
		conn_wifi_state = ws;
	r = wifi_manager_set_connection_state_changed_cb(conn_wifi, _tncs_connection_mgr_wifi_state_changed_cb,
							 NULL);
	if (r != WIFI_MANAGER_ERROR_NONE)
		TNS_LOGE("wifi_manager_set_connection_state_changed_cb() .. [0x%x]", r);
}

// Maps the platform's type to the service's own. Wi-Fi, Bluetooth and cellular map directly, and
// unlisted values count as disconnected; only Ethernet and the network proxy need the other stored
// states.
tn_network_type_e tncs_connection_mgr_get_type(void)
{
	if (!conn_handle) {
		TNS_LOGE("not initialized");
		return TN_NETWORK_TYPE_DISCONNECTED;
	}
	switch (conn_type.load()) {
	case CONNECTION_TYPE_ETHERNET:
	case CONNECTION_TYPE_NET_PROXY:
		TNS_LOGI("connection type [%d]", conn_type.load());
		// The order decides. With the socket HAL the answer is WPROXY at once. Without it, a
		// connected Wi-Fi wins over a connected cellular link, and WPROXY remains when neither is
		// up: type NET_PROXY with both connected gives WIFI.
		if (tn_feature_enable_socket_hal())
			return TN_NETWORK_TYPE_WPROXY;
		if (tncs_connection_mgr_is_wifi_connected())
			return TN_NETWORK_TYPE_WIFI;
		if (conn_cellular_state == CONNECTION_CELLULAR_STATE_CONNECTED)
			return TN_NETWORK_TYPE_CELLULAR;
		return TN_NETWORK_TYPE_WPROXY;
	case CONNECTION_TYPE_WIFI:
	case CONNECTION_TYPE_BT:
		return TN_NETWORK_TYPE_WIFI;
	case CONNECTION_TYPE_CELLULAR:
		return TN_NETWORK_TYPE_CELLULAR;
	default:
		return TN_NETWORK_TYPE_DISCONNECTED;
	}
}

bool tncs_connection_mgr_is_wifi_connected(void)
{
	return conn_wifi_state == WIFI_MANAGER_CONNECTION_STATE_CONNECTED;
}

bool tncs_connection_mgr_is_cellular_connected(void)
{
	if (!conn_handle && tncs_connection_mgr_init() != 0) {
		TNS_LOGE("tncs_connection_mgr_init() failed");
		return false;
	}
	return conn_cellular_state == CONNECTION_CELLULAR_STATE_CONNECTED;
}

const char *tncs_connection_mgr_get_proxy_address(void)
{
	return conn_proxy_address;
}

char *tncs_connection_mgr_dup_proxy_address(void)
{
	// The lock must cover the strdup as well as the pointer read, because a swap on the main loop
	// frees the old text right after its own locked section.
	g_mutex_lock(&conn_lock);
	char *copy = conn_proxy_address ? strdup(conn_proxy_address) : NULL;
	g_mutex_unlock(&conn_lock);
	return copy;
}

unsigned tncs_connection_mgr_get_generation(void)
{
	return conn_generation;
}

int tncs_connection_mgr_get_connection_type(void)
{
	return conn_type;
}

bool tncs_connection_mgr_is_wifi_activated(void)
{
	return conn_wifi_activated;
}

int tncs_connection_mgr_get_wifi_state(void)
{
	return conn_wifi_state;
}

int tncs_connection_mgr_get_cellular_state(void)
{
	return conn_cellular_state;
}

int tncs_connection_mgr_get_wifi_activation_state(int *activating_out, int *connecting_out)
{
	if (activating_out)
		*activating_out = conn_wifi_activating ? 1 : 0;
	if (connecting_out) {
		// Read once, so that both comparisons judge the same state even if the main loop changes
		// it meanwhile.
		int s = conn_wifi_state;
		*connecting_out = conn_wifi_activated && (s == WIFI_MANAGER_CONNECTION_STATE_ASSOCIATION ||
							  s == WIFI_MANAGER_CONNECTION_STATE_CONFIGURATION);
	}
	return 0;
}

int tncs_connection_mgr_activate_wifi(void)
{
	// Both flags are needed: Wi-Fi that is on without a request from the service still goes to the
	// platform call, and the request is recorded only when that call is accepted.
	if (conn_wifi_activated && conn_wifi_requested) {
		TNS_LOGI("wifi already activated");
		return 0;
	}
	if (conn_wifi_activating) {
		TNS_LOGI("wifi already activating");
		return 0;
	}
	// A missing Wi-Fi handle is turned into a platform error, so it takes the same logged -1 path
	// as a refusal.
	int r = conn_wifi ? wifi_manager_activate(conn_wifi, _tncs_connection_mgr_activated_cb, NULL)
			  : WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	if (r != WIFI_MANAGER_ERROR_NONE) {
		TNS_LOGE("wifi_manager_activate() .. [0x%x]", r);
		return -1;
	}
	conn_wifi_activating = true;
	conn_wifi_requested = true;
	return 0;
}

/* The service never switches off a Wi-Fi it did not switch on. */
int tncs_connection_mgr_deactivate_wifi(void)
{
	if (!conn_wifi_requested)
		return 0;
	int ret = 0;
	int r = conn_wifi ? wifi_manager_deactivate(conn_wifi, _tncs_connection_mgr_deactivated_cb, NULL)
			  : WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	// The flag goes down as soon as the platform accepts the call, without waiting for the result
	// callback, which only logs.
	if (r == WIFI_MANAGER_ERROR_NONE) {
		conn_wifi_activated = false;
	} else {
		TNS_LOGE("wifi_manager_deactivate() .. [0x%x]", r);
		ret = -1;
	}
	// Cleared after a refusal too, so the next call returns 0 without trying again.
	conn_wifi_requested = false;
	return ret;
}

void tncs_connection_mgr_set_type_changed_cb(tncs_connection_mgr_type_changed_cb cb, void *user_data)
{
	conn_type_cb = cb;
	conn_type_cb_data = user_data;
}

void tncs_connection_mgr_set_wifi_connection_changed_cb(tncs_connection_mgr_wifi_changed_cb cb, void *user_data)
{
	conn_wifi_cb = cb;
	conn_wifi_cb_data = user_data;
}

int tncs_connection_mgr_init(void)
{
	if (conn_handle) {
		TNS_LOGE("already initialized");
		return -1;
	}
	int r = connection_create(&conn_handle);
	if (r != CONNECTION_ERROR_NONE) {
		TNS_LOGE("connection_create() .. [0x%x]", r);
		conn_handle = NULL;
		return -1;
	}
	r = connection_set_type_changed_cb(conn_handle, _tncs_connection_mgr_connetion_type_changed_cb, NULL);
	if (r != CONNECTION_ERROR_NONE) {
		TNS_LOGE("connection_set_type_changed_cb() .. [0x%x]", r);
		// The handle already exists here, so deinit is used to destroy it and leave the manager
		// ready for another init.
		tncs_connection_mgr_deinit();
		return -1;
	}
	connection_type_e type;
	r = connection_get_type(conn_handle, &type);
	if (r != CONNECTION_ERROR_NONE) {
		TNS_LOGE("connection_get_type() .. [0x%x]", r);
		// A failed read is not fatal: the manager starts as disconnected and the callback
		// registered above brings later changes.
		type = CONNECTION_TYPE_DISCONNECTED;
	}
	conn_type = type;
	conn_generation++;
	_tncs_connection_mgr_refresh_cellular();
	// The first type is published at once, without the debounce and without calling the type
	// callback.
	_tncs_connection_mgr_publish(tncs_connection_mgr_get_type());

	char *text = NULL;
	r = connection_get_proxy(conn_handle, CONNECTION_ADDRESS_FAMILY_IPV4, &text);
	if (r != CONNECTION_ERROR_NONE)
		TNS_LOGE("connection_get_proxy() .. [0x%x]", r);
	// On failure the text is still NULL, which clears the slot, and freeing NULL is harmless. On
	// success the platform's text belongs to the caller, so it is freed once copied. The IP
	// address below follows the same pattern.
	_tncs_connection_mgr_replace(&conn_proxy_address, text);
	free(text);
	r = connection_set_proxy_address_changed_cb(conn_handle, _tncs_connection_mgr_proxy_changed_cb, NULL);
	if (r != CONNECTION_ERROR_NONE)
		TNS_LOGE("connection_set_proxy_address_changed_cb() .. [0x%x]", r);
	text = NULL;
	r = connection_get_ip_address(conn_handle, CONNECTION_ADDRESS_FAMILY_IPV4, &text);
	if (r != CONNECTION_ERROR_NONE)
		TNS_LOGE("connection_get_ip_address() .. [0x%x]", r);
	_tncs_connection_mgr_replace(&conn_ip_address, text);
	free(text);
	r = connection_set_ip_address_changed_cb(conn_handle, _tncs_connection_mgr_ip_changed_cb, NULL);
	if (r != CONNECTION_ERROR_NONE)
		TNS_LOGE("connection_set_ip_address_changed_cb() .. [0x%x]", r);

	_tncs_connection_mgr_wifi_init();
	return 0;
}

int tncs_connection_mgr_deinit(void)
{
	if (!conn_handle)
		return -1;
	// A pending timer must go first, or it would fire after the handle is gone and publish a
	// disconnected type.
	if (conn_debounce_timer) {
		ecore_timer_del(conn_debounce_timer);
		conn_debounce_timer = NULL;
	}
	// Must come before the Wi-Fi handle is deinitialised below, since switching off needs it.
	tncs_connection_mgr_deactivate_wifi();
	connection_unset_type_changed_cb(conn_handle);
	connection_unset_proxy_address_changed_cb(conn_handle);
	connection_unset_ip_address_changed_cb(conn_handle);
	connection_destroy(conn_handle);
	conn_handle = NULL;
	if (conn_wifi) {
		wifi_manager_unset_device_state_changed_cb(conn_wifi);
		wifi_manager_unset_connection_state_changed_cb(conn_wifi);
		wifi_manager_deinitialize(conn_wifi);
		conn_wifi = NULL;
	}
	if (!tn_feature_enable_socket_hal())
		tncs_util_wifi_force_enable(false);
	_tncs_connection_mgr_replace(&conn_ip_address, NULL);
	_tncs_connection_mgr_replace(&conn_proxy_address, NULL);
	// Back to the initial values, so the getters report no network and a later init does not
	// inherit old flags. The generation is deliberately not among them.
	conn_type = CONNECTION_TYPE_DISCONNECTED;
	conn_cellular_state = CONNECTION_CELLULAR_STATE_OUT_OF_SERVICE;
	conn_wifi_activated = false;
	conn_wifi_state = WIFI_MANAGER_CONNECTION_STATE_DISCONNECTED;
	conn_wifi_requested = false;
	conn_wifi_activating = false;
	return 0;
}
