/* The baseline of the UI start-up benchmark: a bare Elementary program
 * that opens the same 360x360 window (background only) and, once its
 * first frame has settled (drawn, then no frame for the same quiet time
 * the host's "idle" waits for), says so with one byte on stdout. */
#include <Ecore_Evas.h>
#include <Elementary.h>

#include <unistd.h>

#define QUIET_S 0.05

static double last_render;
static bool told;

static void _bare_render_post(void *, Evas *, void *)
{
	last_render = ecore_time_get();
}

static Eina_Bool _bare_check(void *)
{
	if (told || last_render == 0 || ecore_time_get() - last_render < QUIET_S)
		return ECORE_CALLBACK_RENEW;
	told = true;
	if (write(STDOUT_FILENO, "R", 1) != 1)
		return ECORE_CALLBACK_CANCEL;
	return ECORE_CALLBACK_CANCEL;
}

int main(int argc, char **argv)
{
	setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
	elm_init(argc, argv);
	Evas_Object *win = elm_win_add(NULL, "bare", ELM_WIN_BASIC);
	Evas_Object *bg = elm_bg_add(win);
	elm_win_resize_object_add(win, bg);
	evas_object_show(bg);
	ecore_evas_resize(ecore_evas_ecore_evas_get(evas_object_evas_get(win)), 360, 360);
	evas_event_callback_add(evas_object_evas_get(win), EVAS_CALLBACK_RENDER_POST, _bare_render_post, NULL);
	evas_object_show(win);
	ecore_timer_add(0.005, _bare_check, NULL);
	elm_run();
	elm_shutdown();
	return 0;
}
