#include "tns-system-core.h"

#include "service/tn-exit-manager.h"
#include "tn-server-log.h"
#include "tn-signal.h"

#include <app_common.h>
#include <device.h>
#include <runtime_info.h>
#include <service_app.h>

#include <Ecore.h>
#include <gio/gio.h>

#include <stdlib.h>
#include <string.h>

/* Module state: main loop only (but for core_bus_cancel and
 * core_bus_stopping, shared with the bus thread under core_bus_lock;
 * core_bus_cancel is cleared after the thread was joined). */
static bool core_inited;
static bool core_charger_connected;
static int core_battery_capacity;
static int core_display_state;
static unsigned int core_charging_signal;
static unsigned int core_battery_signal;
static unsigned int core_display_signal;
static GDBusConnection *core_bus;
static guint core_cooldown_sub;
/* The system bus is reached on a thread of its own: the first connection
 * registers GIO's types and starts its worker, milliseconds that the first
 * client's request would otherwise wait for. The answer comes back to the
 * main loop, where the notice is to be heard; one of an older start
 * (generation) is dropped. */
static GThread *core_bus_thread;
/* The thread starts a second after the module: loading GIO and connecting
 * take milliseconds of the process's time (its mappings and page faults
 * hold up the main thread too, even from another core), which the first
 * clients' requests at start would otherwise wait for. */
#define TNS_SYSTEM_CORE_BUS_DELAY_S 1.0
static Ecore_Timer *core_bus_timer;
/* Made by the thread, so that GIO is loaded there rather than on the main
 * thread at start; the stop cancels it under the lock, or tells the thread
 * not to connect when it has not made it yet. */
static GMutex core_bus_lock;
static GCancellable *core_bus_cancel;
static bool core_bus_stopping;
static unsigned int core_bus_generation;
static bool core_lock_held;
static Ecore_Timer *core_release_timer;
static bool core_charger_watched;
static bool core_battery_watched;
static bool core_display_watched;
/* The application version, for the change logs. */
static char *core_app_version;

static const char *_tns_system_core_version(void)
{
	return core_app_version ? core_app_version : "";
}

static void _tns_system_core_emit(unsigned int signal, int value)
{
	if (signal)
		tn_signal_emit(signal, GINT_TO_POINTER(value));
}

static void _tns_system_core_charger_changed_cb(runtime_info_key_e key, void *)
{
	if (key != RUNTIME_INFO_KEY_CHARGER_CONNECTED)
		return;
	bool connected = false;
	int ret = runtime_info_get_value_bool(RUNTIME_INFO_KEY_CHARGER_CONNECTED, &connected);
	if (ret != RUNTIME_INFO_ERROR_NONE) {
		TNS_LOGE("runtime_info_get_value_bool() .. [0x%x]", ret);
		return;
	}
	core_charger_connected = connected;
	TNS_LOGI("charger connected [%d]", connected ? 1 : 0);
	_tns_system_core_emit(core_charging_signal, connected ? 1 : 0);
}

static void _tns_system_core_device_changed_cb(device_callback_e type, void *value, void *)
{
	int v = GPOINTER_TO_INT(value);
	switch (type) {
	case DEVICE_CALLBACK_BATTERY_CAPACITY:
		core_battery_capacity = v;
		TNS_LOGI("battery capacity [%d] version [%s]", v, _tns_system_core_version());
		_tns_system_core_emit(core_battery_signal, v);
		break;
	case DEVICE_CALLBACK_DISPLAY_STATE:
		core_display_state = v;
		TNS_LOGI("display state [%d] version [%s]", v, _tns_system_core_version());
		_tns_system_core_emit(core_display_signal, v);
		break;
	default:
		break;
	}
}

static void _cooldown_dbus_signal_cb(GDBusConnection *, const gchar *sender, const gchar *, const gchar *,
				     const gchar *, GVariant *parameters, gpointer)
{
	if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
		TNS_LOGE("cooldown signal of type [%s] from [%s] ignored", g_variant_get_type_string(parameters),
			 sender ? sender : "");
		return;
	}
	const gchar *mode = NULL;
	g_variant_get(parameters, "(&s)", &mode);
	TNS_LOGI("cooldown mode [%s]", mode);
	if (strcmp(mode, "LimitAction") == 0)
		service_app_exit();
}

typedef struct {
	unsigned int generation;
	GDBusConnection *bus;
} core_bus_answer_s;

/* Only the device daemon's own bus name is listened to: any other peer on
 * the bus could otherwise stop the service. */
static void _tns_system_core_subscribe_cooldown(void *data)
{
	core_bus_answer_s *answer = (core_bus_answer_s *)data;
	if (answer->generation != core_bus_generation || !core_inited) {
		if (answer->bus)
			g_object_unref(answer->bus);
		g_free(answer);
		return;
	}
	core_bus = answer->bus;
	g_free(answer);
	if (!core_bus)
		return;
	core_cooldown_sub = g_dbus_connection_signal_subscribe(
		core_bus, TNS_SYSTEM_CORE_DEVICED_BUS_NAME, TNS_SYSTEM_CORE_DEVICED_SYSNOTI_IFACE,
		TNS_SYSTEM_CORE_COOLDOWN_SIGNAL, TNS_SYSTEM_CORE_DEVICED_SYSNOTI_PATH, NULL,
		G_DBUS_SIGNAL_FLAGS_NONE, _cooldown_dbus_signal_cb, NULL, NULL);
	if (!core_cooldown_sub) {
		TNS_LOGE("fail to g_dbus_connection_signal_subscribe");
		g_clear_object(&core_bus);
	}
}

/* The connecting thread: its answer (NULL when the bus cannot be reached)
 * goes to the main loop. */
static gpointer _tns_system_core_bus_thread(gpointer data)
{
	core_bus_answer_s *answer = (core_bus_answer_s *)data;
	g_mutex_lock(&core_bus_lock);
	bool stopping = core_bus_stopping;
	if (!stopping)
		core_bus_cancel = g_cancellable_new();
	g_mutex_unlock(&core_bus_lock);
	if (!stopping) {
		GError *error = NULL;
		answer->bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, core_bus_cancel, &error);
		/* Cancelled by a deinit: no failure to report. */
		if (!answer->bus && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
			TNS_LOGE("fail to g_bus_get_sync [%s]", error ? error->message : "");
		g_clear_error(&error);
	}
	ecore_main_loop_thread_safe_call_async(_tns_system_core_subscribe_cooldown, answer);
	return NULL;
}

static Eina_Bool _tns_system_core_connect_bus(void *)
{
	core_bus_timer = NULL;
	core_bus_answer_s *answer = g_new0(core_bus_answer_s, 1);
	answer->generation = ++core_bus_generation;
	core_bus_stopping = false;
	GError *error = NULL;
	core_bus_thread = g_thread_try_new("system-bus", _tns_system_core_bus_thread, answer, &error);
	if (!core_bus_thread) {
		TNS_LOGE("fail to start the system bus thread [%s]", error ? error->message : "");
		g_clear_error(&error);
		g_free(answer);
	}
	return ECORE_CALLBACK_CANCEL;
}

int tns_system_core_init(void)
{
	if (core_inited)
		return 0;
	core_charger_connected = false;
	core_battery_capacity = 0;
	core_display_state = 0;
	core_charging_signal = core_battery_signal = core_display_signal = 0;
	core_lock_held = false;
	if (app_get_version(&core_app_version) != APP_ERROR_NONE)
		core_app_version = NULL;

	bool connected = false;
	int ret = runtime_info_get_value_bool(RUNTIME_INFO_KEY_CHARGER_CONNECTED, &connected);
	if (ret != RUNTIME_INFO_ERROR_NONE)
		TNS_LOGE("runtime_info_get_value_bool() .. [0x%x]", ret);
	core_charger_connected = connected;
	TNS_LOGI("charger connected [%d]", connected ? 1 : 0);
	ret = runtime_info_set_changed_cb(RUNTIME_INFO_KEY_CHARGER_CONNECTED, _tns_system_core_charger_changed_cb,
					  NULL);
	if (ret != RUNTIME_INFO_ERROR_NONE)
		TNS_LOGE("runtime_info_set_changed_cb() .. [0x%x]", ret);
	core_charger_watched = ret == RUNTIME_INFO_ERROR_NONE;
	tn_exit_mgr_set_status(TN_EXIT_ITEM_CHARGING, connected ? 1 : 0);

	int percent = 0;
	ret = device_battery_get_percent(&percent);
	if (ret != DEVICE_ERROR_NONE)
		TNS_LOGE("device_battery_get_percent() .. [0x%x]", ret);
	core_battery_capacity = percent;
	TNS_LOGI("battery capacity [%d]", percent);
	ret = device_add_callback(DEVICE_CALLBACK_BATTERY_CAPACITY, _tns_system_core_device_changed_cb, NULL);
	if (ret != DEVICE_ERROR_NONE)
		TNS_LOGE("device_add_callback(BATTERY_CAPACITY) .. [0x%x]", ret);
	core_battery_watched = ret == DEVICE_ERROR_NONE;

	display_state_e display = DISPLAY_STATE_NORMAL;
	ret = device_display_get_state(&display);
	if (ret != DEVICE_ERROR_NONE)
		TNS_LOGE("device_display_get_state() .. [0x%x]", ret);
	core_display_state = (int)display;
	TNS_LOGI("display state [%d]", core_display_state);
	ret = device_add_callback(DEVICE_CALLBACK_DISPLAY_STATE, _tns_system_core_device_changed_cb, NULL);
	if (ret != DEVICE_ERROR_NONE)
		TNS_LOGE("device_add_callback(DISPLAY_STATE) .. [0x%x]", ret);
	core_display_watched = ret == DEVICE_ERROR_NONE;

	core_inited = true;
	core_bus_timer = ecore_timer_add(TNS_SYSTEM_CORE_BUS_DELAY_S, _tns_system_core_connect_bus, NULL);
	if (!core_bus_timer)
		TNS_LOGE("fail to schedule the system bus connection");
	return 0;
}

bool tns_system_core_get_charger_connected(void)
{
	return core_charger_connected;
}

int tns_system_core_get_battery_capacity(void)
{
	return core_battery_capacity;
}

int tns_system_core_get_display_state(void)
{
	return core_display_state;
}

static unsigned int _tns_system_core_signal(unsigned int *id)
{
	if (!core_inited) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", 0);
		return 0;
	}
	if (!*id)
		*id = tn_signal_new();
	return *id;
}

unsigned int tns_system_core_get_charging_status_signal(void)
{
	return _tns_system_core_signal(&core_charging_signal);
}

unsigned int tns_system_core_get_battery_capacity_signal(void)
{
	return _tns_system_core_signal(&core_battery_signal);
}

unsigned int tns_system_core_get_display_state_signal(void)
{
	return _tns_system_core_signal(&core_display_signal);
}

static void _tns_system_core_cancel_release(void)
{
	if (core_release_timer) {
		ecore_timer_del(core_release_timer);
		core_release_timer = NULL;
	}
}

static void _tns_system_core_release_now(void)
{
	if (core_lock_held) {
		int ret = device_power_release_lock(POWER_LOCK_CPU);
		if (ret != DEVICE_ERROR_NONE)
			TNS_LOGE("device_power_release_lock() .. [0x%x]", ret);
		else
			core_lock_held = false;
	}
	TNS_LOGI("## POWER_UNLOCK_CPU ##");
}

static Eina_Bool _tns_system_core_release_timer_cb(void *)
{
	core_release_timer = NULL;
	_tns_system_core_release_now();
	return ECORE_CALLBACK_CANCEL;
}

int tns_system_core_sleep_lock_request(void)
{
	_tns_system_core_cancel_release();
	if (!core_lock_held) {
		int ret = device_power_request_lock(POWER_LOCK_CPU, 0);
		if (ret != DEVICE_ERROR_NONE) {
			TNS_LOGE("device_power_request_lock() .. [0x%x]", ret);
			return -1;
		}
		core_lock_held = true;
	}
	TNS_LOGI("## POWER_LOCK_CPU ##");
	return 0;
}

int tns_system_core_sleep_lock_release(int seconds)
{
	_tns_system_core_cancel_release();
	if (seconds <= 0) {
		_tns_system_core_release_now();
		return 0;
	}
	core_release_timer = ecore_timer_add(seconds, _tns_system_core_release_timer_cb, NULL);
	if (!core_release_timer) {
		TNS_LOGE("ecore_timer_add() failed: released now");
		_tns_system_core_release_now();
	}
	return 0;
}

int tns_system_core_deinit(void)
{
	if (core_charger_watched)
		runtime_info_unset_changed_cb(RUNTIME_INFO_KEY_CHARGER_CONNECTED);
	if (core_battery_watched)
		device_remove_callback(DEVICE_CALLBACK_BATTERY_CAPACITY, _tns_system_core_device_changed_cb);
	if (core_display_watched)
		device_remove_callback(DEVICE_CALLBACK_DISPLAY_STATE, _tns_system_core_device_changed_cb);
	core_charger_watched = core_battery_watched = core_display_watched = false;
	unsigned int *signals[] = {&core_charging_signal, &core_battery_signal, &core_display_signal};
	for (unsigned int *id : signals) {
		if (*id)
			tn_signal_del(*id);
		*id = 0;
	}
	/* A connection still being made is given up; its answer, if already
	 * on its way, finds the module stopped, or a newer start's generation,
	 * and is dropped. */
	if (core_bus_timer) {
		ecore_timer_del(core_bus_timer);
		core_bus_timer = NULL;
	}
	if (core_bus_thread) {
		g_mutex_lock(&core_bus_lock);
		core_bus_stopping = true;
		if (core_bus_cancel)
			g_cancellable_cancel(core_bus_cancel);
		g_mutex_unlock(&core_bus_lock);
		g_thread_join(core_bus_thread);
		core_bus_thread = NULL;
	}
	g_clear_object(&core_bus_cancel);
	if (core_bus && core_cooldown_sub)
		g_dbus_connection_signal_unsubscribe(core_bus, core_cooldown_sub);
	core_cooldown_sub = 0;
	g_clear_object(&core_bus);
	_tns_system_core_cancel_release();
	_tns_system_core_release_now();
	free(core_app_version);
	core_app_version = NULL;
	core_inited = false;
	return 0;
}
