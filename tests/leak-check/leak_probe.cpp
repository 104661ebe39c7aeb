/* tn-leak-probe <service|ui> <ecore-timer|ecore-job|glib-idle|none|overflow>
 * [stays]: a program of the sanitized build that runs as the system's
 * programs run (a service through service_app_main, a screen program
 * through ui_app_main with a window on the buffer engine) and, from a
 * callback of the given main-loop source, loses one block of PROBE_BLOCK
 * bytes made by _probe_leak, logs "block lost", then ends; with "stays" it
 * runs on until it is terminated. With "none" the callback loses nothing;
 * with "overflow" an Ecore timer's callback logs "overflowing" and
 * overflows a signed int in _probe_overflow instead, whose UBSan report
 * ends the program. The
 * screen program's callback also deletes a label, whose deletion loses a
 * record of Evas's own, so its clean run shows that the suppressions take
 * the libraries' leaks and no more. Its app id comes from TN_APP_ID. */
#include <app.h>
#include <service_app.h>

#include <Elementary.h>
#include <dlog.h>
#include <glib.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PROBE_BLOCK 4242

static bool probe_ui;
static bool probe_loses = true;
static bool probe_stays;
static bool probe_overflows;
static volatile int probe_int = INT_MAX;
static Evas_Object *probe_win;
static Ecore_Timer *probe_timer;
static Ecore_Job *probe_job;
static guint probe_idle;
/* The block goes through here so that no build keeps it only in a
 * register or drops the allocation. */
static void *volatile probe_sink;

static __attribute__((noinline)) void _probe_leak(void)
{
	char *block = static_cast<char *>(malloc(PROBE_BLOCK));
	if (block)
		memset(block, 'x', PROBE_BLOCK);
	probe_sink = block;
	probe_sink = NULL;
	block = NULL;
}

static __attribute__((noinline)) void _probe_overflow(void)
{
	int v = probe_int;
	probe_int = v + 1;
}

/* Zeroes the stack below the caller, where the callbacks' frames were, so
 * no stale copy of the block's address is taken for a reference. */
static __attribute__((noinline)) void _probe_scrub_stack(void)
{
	volatile char area[64 * 1024];
	for (size_t i = 0; i < sizeof(area); i++)
		area[i] = 0;
}

static void _probe_fire(void)
{
	if (probe_overflows) {
		dlog_print(DLOG_INFO, "LEAK_PROBE", "overflowing");
		_probe_overflow();
	} else if (probe_loses) {
		_probe_leak();
		dlog_print(DLOG_INFO, "LEAK_PROBE", "block lost");
	}
	if (probe_ui) {
		Evas_Object *label = elm_label_add(probe_win);
		elm_object_text_set(label, "probe");
		evas_object_show(label);
		evas_object_del(label);
	}
	if (probe_stays)
		return;
	if (probe_ui)
		ui_app_exit();
	else
		service_app_exit();
}

static Eina_Bool _probe_timer_cb(void *)
{
	probe_timer = NULL;
	_probe_fire();
	return ECORE_CALLBACK_CANCEL;
}

static void _probe_job_cb(void *)
{
	probe_job = NULL;
	_probe_fire();
}

static gboolean _probe_idle_cb(gpointer)
{
	probe_idle = 0;
	_probe_fire();
	return G_SOURCE_REMOVE;
}

static const char *probe_source;

static bool _probe_create(void *)
{
	if (probe_ui) {
		probe_win = elm_win_add(NULL, "leak-probe", ELM_WIN_BASIC);
		Evas_Object *bg = elm_bg_add(probe_win);
		elm_win_resize_object_add(probe_win, bg);
		evas_object_show(bg);
		evas_object_resize(probe_win, 360, 360);
		evas_object_show(probe_win);
	}
	if (strcmp(probe_source, "ecore-job") == 0)
		probe_job = ecore_job_add(_probe_job_cb, NULL);
	else if (strcmp(probe_source, "glib-idle") == 0)
		probe_idle = g_idle_add(_probe_idle_cb, NULL);
	else
		probe_timer = ecore_timer_add(0.0, _probe_timer_cb, NULL);
	return true;
}

static void _probe_terminate(void *)
{
	if (probe_timer)
		ecore_timer_del(probe_timer);
	probe_timer = NULL;
	if (probe_job)
		ecore_job_del(probe_job);
	probe_job = NULL;
	if (probe_idle)
		g_source_remove(probe_idle);
	probe_idle = 0;
	if (probe_win)
		evas_object_del(probe_win);
	probe_win = NULL;
}

int main(int argc, char **argv)
{
	if (argc != 3 && !(argc == 4 && strcmp(argv[3], "stays") == 0)) {
		fprintf(stderr, "usage: %s service|ui ecore-timer|ecore-job|glib-idle|none|overflow [stays]\n",
			argv[0]);
		return 2;
	}
	probe_ui = strcmp(argv[1], "ui") == 0;
	probe_stays = argc == 4;
	probe_overflows = strcmp(argv[2], "overflow") == 0;
	probe_loses = strcmp(argv[2], "none") != 0 && !probe_overflows;
	probe_source = probe_loses ? argv[2] : "ecore-timer";
	int r;
	if (probe_ui) {
		ui_app_lifecycle_callback_s cb = {};
		cb.create = _probe_create;
		cb.terminate = _probe_terminate;
		r = ui_app_main(1, argv, &cb, NULL);
	} else {
		service_app_lifecycle_callback_s cb = {};
		cb.create = _probe_create;
		cb.terminate = _probe_terminate;
		r = service_app_main(1, argv, &cb, NULL);
	}
	_probe_scrub_stack();
	return r == APP_ERROR_NONE ? 0 : 1;
}
