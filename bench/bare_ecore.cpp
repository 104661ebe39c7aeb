/* The baseline of the start-up and memory benchmarks: a program that only
 * starts Ecore with GLib's main context, says it is up on stdout and then
 * idles until it is killed. */
#include <Ecore.h>
#include <glib.h>

#include <stdio.h>
#include <unistd.h>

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
	ecore_main_loop_begin();
	g_source_remove(tick);
	g_main_context_release(ctx);
	ecore_shutdown();
	return 0;
}
