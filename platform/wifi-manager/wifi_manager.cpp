/* Wi-Fi from state/network.ini. Each handle keeps what it reported last
 * and watches the state file while it has a change callback; activation
 * answers are delivered by a zero-delay timer of the handle. */
#include "wifi-manager.h"

#include <dlog.h>
#include <tnhost.h>

#include <Ecore.h>

#include <stdlib.h>
#include <string.h>

#include <string>

// Answers Wi-Fi queries by reading the network state afresh at each call, and turns changes of
// that state into callbacks. A handle's setters and unsetters go through _wifi_update_watch, which
// starts or stops the file watch; _wifi_state_changed then compares the current state with the
// handle's seen values and reports the differences. Switching on or off goes through
// _wifi_request, which writes the new state at once but leaves the answer to _wifi_answer on a
// later turn of the main loop.
#define TAG "TNHOST"

struct wifi_manager_s {
	// 0 while the state file is not watched.
	unsigned watch;
	bool seen_activated;
	wifi_manager_connection_state_e seen_state;
	wifi_manager_device_state_changed_cb device_cb;
	void *device_data;
	wifi_manager_connection_state_changed_cb state_cb;
	void *state_data;
	/* the one pending answer */
	Ecore_Timer *answer_timer;
	// Tells _wifi_answer which callback type answer_cb has to be cast back to.
	bool answer_is_activation;
	wifi_manager_error_e answer;
	void *answer_cb;
	void *answer_data;
};

static std::string _wifi_get(const char *key)
{
	// A missing key and an empty value both come back as "", so the callers treat them alike.
	char *v = tnhost_state_get("network", NULL, key);
	std::string s = v ? v : "";
	free(v);
	return s;
}

static wifi_manager_connection_state_e _wifi_state(void)
{
	static const struct {
		const char *name;
		wifi_manager_connection_state_e state;
	} states[] = {{"failure", WIFI_MANAGER_CONNECTION_STATE_FAILURE},
		      {"disconnected", WIFI_MANAGER_CONNECTION_STATE_DISCONNECTED},
		      {"association", WIFI_MANAGER_CONNECTION_STATE_ASSOCIATION},
		      {"configuration", WIFI_MANAGER_CONNECTION_STATE_CONFIGURATION},
		      {"connected", WIFI_MANAGER_CONNECTION_STATE_CONNECTED}};
	std::string v = _wifi_get("wifi_state");
	// The type key counts only when wifi_state is empty; an unknown wifi_state ends as
	// disconnected even if type is wifi.
	if (v.empty())
		return _wifi_get("type") == "wifi" ? WIFI_MANAGER_CONNECTION_STATE_CONNECTED
						   : WIFI_MANAGER_CONNECTION_STATE_DISCONNECTED;
	for (const auto &s : states)
		if (v == s.name)
			return s.state;
	dlog_print(DLOG_ERROR, TAG, "network.ini: unknown wifi_state [%s], taken as disconnected", v.c_str());
	return WIFI_MANAGER_CONNECTION_STATE_DISCONNECTED;
}

static bool _wifi_activated(void)
{
	std::string v = _wifi_get("wifi_activated");
	if (v.empty())
		return _wifi_state() == WIFI_MANAGER_CONNECTION_STATE_CONNECTED;
	// Any other text means off, "yes" and "TRUE" included.
	return v == "true" || v == "1";
}

static void _wifi_state_changed(const char *, void *data)
{
	wifi_manager_h w = (wifi_manager_h)data;
	// Both values are read before a callback runs, so a callback that changes the state does not
	// alter what this round reports.
	bool activated = _wifi_activated();
	wifi_manager_connection_state_e state = _wifi_state();
	if (activated != w->seen_activated) {
		// The seen value moves on even without a callback of this kind, so one set later is not
		// told of an older change. It is stored before the call, so that a nested run of this
		// function would not report the same change again.
		w->seen_activated = activated;
		if (w->device_cb)
			w->device_cb(activated ? WIFI_MANAGER_DEVICE_STATE_ACTIVATED
					       : WIFI_MANAGER_DEVICE_STATE_DEACTIVATED,
				     w->device_data);
	}
	if (state != w->seen_state) {
		w->seen_state = state;
		if (w->state_cb)
			w->state_cb(state, NULL, w->state_data);
	}
}

static void _wifi_update_watch(wifi_manager_h w)
{
	bool want = w->device_cb || w->state_cb;
	if (want && !w->watch) {
		// The starting values are taken only when the watch starts, so the first report is a
		// change from this moment. Adding the second kind of callback to a running watch leaves
		// them as they are.
		w->seen_activated = _wifi_activated();
		w->seen_state = _wifi_state();
		w->watch = tnhost_state_watch("network", _wifi_state_changed, w);
		// watch stays 0 here, so the next call of a setter tries again.
		if (!w->watch)
			dlog_print(DLOG_ERROR, TAG, "wifi: cannot watch state/network.ini");
	} else if (!want && w->watch) {
		tnhost_state_unwatch(w->watch);
		w->watch = 0;
	}
}

int wifi_manager_initialize(wifi_manager_h *wifi)
{
	if (!wifi)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	*wifi = new (std::nothrow) wifi_manager_s();
	return *wifi ? WIFI_MANAGER_ERROR_NONE : WIFI_MANAGER_ERROR_OUT_OF_MEMORY;
}

int wifi_manager_deinitialize(wifi_manager_h wifi)
{
	if (!wifi)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	// The watch and the timer both carry the handle as their data, so they must be gone before it
	// is deleted.
	if (wifi->watch)
		tnhost_state_unwatch(wifi->watch);
	if (wifi->answer_timer)
		ecore_timer_del(wifi->answer_timer);
	delete wifi;
	return WIFI_MANAGER_ERROR_NONE;
}

int wifi_manager_get_mac_address(wifi_manager_h wifi, char **mac_address)
{
	if (!wifi || !mac_address)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	*mac_address = tnhost_state_get("network", NULL, "wifi_mac");
	// An empty address counts as none. The caller gets NULL then and has nothing to free.
	if (!*mac_address || !**mac_address) {
		free(*mac_address);
		*mac_address = NULL;
		return WIFI_MANAGER_ERROR_OPERATION_FAILED;
	}
	return WIFI_MANAGER_ERROR_NONE;
}

int wifi_manager_is_activated(wifi_manager_h wifi, bool *activated)
{
	if (!wifi || !activated)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	*activated = _wifi_activated();
	return WIFI_MANAGER_ERROR_NONE;
}

int wifi_manager_get_connection_state(wifi_manager_h wifi, wifi_manager_connection_state_e *state)
{
	if (!wifi || !state)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	*state = _wifi_state();
	return WIFI_MANAGER_ERROR_NONE;
}

static Eina_Bool _wifi_answer(void *data)
{
	wifi_manager_h w = (wifi_manager_h)data;
	// Cleared before the callback, so that the callback can make a new request without getting
	// NOW_IN_PROGRESS, and so that wifi_manager_deinitialize called from it does not delete the
	// running timer. The handle is not touched after the callback returns.
	w->answer_timer = NULL;
	void *cb = w->answer_cb;
	if (cb && w->answer_is_activation)
		((wifi_manager_activated_cb)cb)(w->answer, w->answer_data);
	else if (cb)
		((wifi_manager_deactivated_cb)cb)(w->answer, w->answer_data);
	// Ecore deletes the timer on this result, which is why the handle must no longer point to it.
	return ECORE_CALLBACK_CANCEL;
}

static int _wifi_request(wifi_manager_h w, bool activate, void *cb, void *user_data)
{
	if (!w)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	if (w->answer_timer)
		return WIFI_MANAGER_ERROR_NOW_IN_PROGRESS;
	std::string how = _wifi_get("wifi_activation");
	if (how == "refuse")
		return WIFI_MANAGER_ERROR_PERMISSION_DENIED;
	// With wifi_activation=fail, activating writes nothing and answers OPERATION_FAILED, while
	// deactivating writes "false" and answers NONE.
	wifi_manager_error_e answer = WIFI_MANAGER_ERROR_NONE;
	if (activate && how == "fail")
		answer = WIFI_MANAGER_ERROR_OPERATION_FAILED;
	else if (activate && how == "restricted")
		answer = WIFI_MANAGER_ERROR_SECURITY_RESTRICTED;
	else if (!how.empty() && how != "accept" && how != "fail" && how != "restricted")
		dlog_print(DLOG_ERROR, TAG, "network.ini: unknown wifi_activation [%s], taken as accept", how.c_str());
	// The timer comes before the write, so that a failure to create it leaves wifi_activated
	// unchanged. It fires only from the main loop, after the answer fields below are filled.
	w->answer_timer = ecore_timer_add(0.0, _wifi_answer, w);
	if (!w->answer_timer)
		return WIFI_MANAGER_ERROR_OPERATION_FAILED;
	// A failed write is reported through the answer; the call itself still returns NONE. After a
	// successful write, wifi_manager_is_activated can show the new state before the answer
	// arrives.
	if (answer == WIFI_MANAGER_ERROR_NONE &&
	    tnhost_state_set("network", NULL, "wifi_activated", activate ? "true" : "false") != 0) {
		answer = WIFI_MANAGER_ERROR_OPERATION_FAILED;
	}
	w->answer_is_activation = activate;
	w->answer = answer;
	w->answer_cb = cb;
	w->answer_data = user_data;
	return WIFI_MANAGER_ERROR_NONE;
}

int wifi_manager_activate(wifi_manager_h wifi, wifi_manager_activated_cb callback, void *user_data)
{
	return _wifi_request(wifi, true, (void *)callback, user_data);
}

int wifi_manager_deactivate(wifi_manager_h wifi, wifi_manager_deactivated_cb callback, void *user_data)
{
	return _wifi_request(wifi, false, (void *)callback, user_data);
}

int wifi_manager_set_device_state_changed_cb(wifi_manager_h wifi, wifi_manager_device_state_changed_cb callback,
					     void *user_data)
{
	if (!wifi || !callback)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	// A second call replaces the earlier callback and its data; a running watch goes on.
	wifi->device_cb = callback;
	wifi->device_data = user_data;
	_wifi_update_watch(wifi);
	return WIFI_MANAGER_ERROR_NONE;
}

int wifi_manager_unset_device_state_changed_cb(wifi_manager_h wifi)
{
	if (!wifi)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	// The watch stops only if no connection state callback is left either.
	wifi->device_cb = NULL;
	_wifi_update_watch(wifi);
	return WIFI_MANAGER_ERROR_NONE;
}

int wifi_manager_set_connection_state_changed_cb(wifi_manager_h wifi,
						 wifi_manager_connection_state_changed_cb callback, void *user_data)
{
	if (!wifi || !callback)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	wifi->state_cb = callback;
	wifi->state_data = user_data;
	_wifi_update_watch(wifi);
	return WIFI_MANAGER_ERROR_NONE;
}

int wifi_manager_unset_connection_state_changed_cb(wifi_manager_h wifi)
{
	if (!wifi)
		return WIFI_MANAGER_ERROR_INVALID_PARAMETER;
	wifi->state_cb = NULL;
	_wifi_update_watch(wifi);
	return WIFI_MANAGER_ERROR_NONE;
}
