/* The baseline of the volume bezel benchmark: a bare Elementary window with
 * a progress bar. Each byte read on stdin stands for one bezel turn: the bar
 * is set to its next value, and once the frame showing it has settled
 * (drawn, then no frame for the same quiet time the host's "idle" waits
 * for) the program says so on stdout: a line "R <time>", the time of the
 * first frame after the set. Such a line also tells that its first frame
 * has settled. */
#include <Ecore_Evas.h>
#include <Elementary.h>

#include <stdio.h>
#include <unistd.h>

#define QUIET_S 0.05

static Evas_Object *bar;
static double last_render, set_at, first_after_set;
static bool pending = true;
static int value;

/* Frames that changed pixels, as the host layer counts them. */
static void _bare_render_post(void *, Evas *, void *info)
{
	const Evas_Event_Render_Post *post = static_cast<const Evas_Event_Render_Post *>(info);
	if (post && !post->updated_area)
		return;
	last_render = ecore_time_get();
	if (first_after_set == 0)
		first_after_set = last_render;
}

static Eina_Bool _bare_check(void *)
{
	if (!pending || last_render <= set_at || ecore_time_get() - last_render < QUIET_S)
		return ECORE_CALLBACK_RENEW;
	pending = false;
	/* "R" and the time of the first frame after the set, on the monotonic
	 * clock (ecore_time_get). */
	char line[64];
	int n = snprintf(line, sizeof(line), "R %.6f\n", first_after_set);
	if (write(STDOUT_FILENO, line, n) != n)
		elm_exit();
	return ECORE_CALLBACK_RENEW;
}

static Eina_Bool _bare_turn(void *, Ecore_Fd_Handler *handler)
{
	char c;
	if (read(ecore_main_fd_handler_fd_get(handler), &c, 1) != 1) {
		elm_exit();
		return ECORE_CALLBACK_CANCEL;
	}
	value = (value + 1) % 16;
	set_at = ecore_time_get();
	first_after_set = 0;
	pending = true;
	elm_progressbar_value_set(bar, value / 15.0);
	return ECORE_CALLBACK_RENEW;
}

int main(int argc, char **argv)
{
	setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
	elm_init(argc, argv);
	Evas_Object *win = elm_win_add(NULL, "bare", ELM_WIN_BASIC);
	Evas_Object *bg = elm_bg_add(win);
	elm_win_resize_object_add(win, bg);
	evas_object_show(bg);
	bar = elm_progressbar_add(win);
	evas_object_move(bar, 30, 160);
	evas_object_resize(bar, 300, 40);
	evas_object_show(bar);
	ecore_evas_resize(ecore_evas_ecore_evas_get(evas_object_evas_get(win)), 360, 360);
	evas_event_callback_add(evas_object_evas_get(win), EVAS_CALLBACK_RENDER_POST, _bare_render_post, NULL);
	evas_object_show(win);
	ecore_main_fd_handler_add(STDIN_FILENO, ECORE_FD_READ, _bare_turn, NULL, NULL, NULL);
	ecore_timer_add(0.005, _bare_check, NULL);
	elm_run();
	elm_shutdown();
	return 0;
}
