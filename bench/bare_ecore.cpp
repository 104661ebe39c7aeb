/* The baseline of the start-up and memory benchmarks: a program that only
 * starts Ecore with GLib's main context, says it is up on stdout and then
 * idles until it is killed.
 * Built with TN_BARE_BUS it is the service's second memory baseline: it
 * also maps the C++ runtime and listens on the system bus for the device
 * daemon's cool-down notice as the service's start does (connected on a
 * thread of its own, subscribed on the main loop), and nothing else. */
#include <Ecore.h>
#include <glib.h>

#include <stdio.h>
#include <unistd.h>

#ifdef TN_BARE_BUS
#include <gio/gio.h>

/* The connection comes back to the main loop, as the service's does. */
struct bare_bus_answer {
	GDBusConnection *bus = NULL;
};

static GThread *bare_bus_thread;
static GDBusConnection *bare_bus;
static guint bare_bus_sub;

static void _bare_bus_signal(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
			     GVariant *, gpointer)
{
}

static void _bare_bus_subscribe(void *data)
{
	bare_bus_answer *answer = static_cast<bare_bus_answer *>(data);
	bare_bus = answer->bus;
	delete answer;
	if (bare_bus)
		bare_bus_sub = g_dbus_connection_signal_subscribe(
			bare_bus, "org.tizen.system.deviced", "org.tizen.system.deviced.SysNoti", "CoolDownChanged",
			"/Org/Tizen/System/DeviceD/SysNoti", NULL, G_DBUS_SIGNAL_FLAGS_NONE, _bare_bus_signal, NULL, NULL);
}

static gpointer _bare_bus_connect(gpointer)
{
	bare_bus_answer *answer = new bare_bus_answer;
	answer->bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, NULL, NULL);
	ecore_main_loop_thread_safe_call_async(_bare_bus_subscribe, answer);
	return NULL;
}
#endif

static Eina_Bool _bare_ready(void *)
{
	/* One byte on stdout: the benchmark's "up" signal. */
	if (write(STDOUT_FILENO, "R", 1) != 1)
		return ECORE_CALLBACK_CANCEL;
	return ECORE_CALLBACK_CANCEL;
}

static gboolean _bare_glib_tick(gpointer)
{
	return G_SOURCE_CONTINUE;
}

int main(void)
{
	setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
	ecore_init();
	GMainContext *ctx = g_main_context_default();
	g_main_context_acquire(ctx);
	guint tick = g_timeout_add_seconds(3600, _bare_glib_tick, NULL);
	ecore_timer_add(0.0, _bare_ready, NULL);
#ifdef TN_BARE_BUS
	bare_bus_thread = g_thread_new("system-bus", _bare_bus_connect, NULL);
#endif
	ecore_main_loop_begin();
#ifdef TN_BARE_BUS
	g_thread_join(bare_bus_thread);
	if (bare_bus_sub)
		g_dbus_connection_signal_unsubscribe(bare_bus, bare_bus_sub);
	g_clear_object(&bare_bus);
#endif
	g_source_remove(tick);
	g_main_context_release(ctx);
	ecore_shutdown();
	return 0;
}
