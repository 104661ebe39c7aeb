/* The baseline of the UI start-up benchmark: a bare Elementary program
 * that opens the same 360x360 window (background only) and, once its
 * first frame has settled (drawn, then no frame for the same quiet time
 * the host's "idle" waits for), says so on stdout: "R", its first and its
 * last frame's times.
 * With a theme file as its argument it is the baseline of the spinner's
 * CPU time instead: it turns the main program's loading spinner (the
 * theme's 80 frame groups, one every 16 ms, in one image of the size the
 * main program gives it: 40 at its base scale of 1.3) at once, until
 * SIGUSR1 stops it on its frame; its "up" byte comes after the first. */
#include <Ecore_Evas.h>
#include <Elementary.h>

#include <stdio.h>
#include <unistd.h>

#define QUIET_S 0.05

static double first_render, last_render;
static bool told;
static const char *spin_file;

/* Entered once for each frame that changed pixels, as the host layer's
 * own mark: where the benchmarks' instruction counts end. */
__attribute__((noinline)) static void _bare_frame_changed(void)
{
	__asm__ volatile("");
}

/* Frames that changed pixels, as the host layer counts them. */
static void _bare_render_post(void *, Evas *, void *info)
{
	const Evas_Event_Render_Post *post = static_cast<const Evas_Event_Render_Post *>(info);
	if (post && !post->updated_area)
		return;
	_bare_frame_changed();
	last_render = ecore_time_get();
	if (first_render == 0)
		first_render = last_render;
}

static Eina_Bool _bare_check(void *)
{
	if (told || last_render == 0 || (!spin_file && ecore_time_get() - last_render < QUIET_S))
		return ECORE_CALLBACK_RENEW;
	told = true;
	/* "R", then the first and last frame's times on the monotonic clock
	 * (ecore_time_get), as the host layer's settled answer gives them. */
	char line[96];
	int n = snprintf(line, sizeof(line), "R %.6f %.6f\n", first_render, last_render);
	if (write(STDOUT_FILENO, line, n) != n)
		return ECORE_CALLBACK_CANCEL;
	return ECORE_CALLBACK_CANCEL;
}

static Evas_Object *spin_image;
static Ecore_Timer *spin_timer;
static int spin_frame;

static Eina_Bool _bare_spin(void *)
{
	char name[64];
	snprintf(name, sizeof(name), "init/loading_loop/spinner_loop_60fps_%05d.png", spin_frame);
	spin_frame = (spin_frame + 1) % 80;
	elm_image_file_set(spin_image, spin_file, name);
	return ECORE_CALLBACK_RENEW;
}

static Eina_Bool _bare_spin_stop(void *, int, void *)
{
	if (spin_timer)
		ecore_timer_del(spin_timer);
	spin_timer = NULL;
	return ECORE_CALLBACK_DONE;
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
	if (argc > 1) {
		spin_file = argv[1];
		elm_app_base_scale_set(1.3);
		int side = (int)(elm_config_scale_get() * 40.0 / elm_app_base_scale_get() + 0.5);
		spin_image = elm_image_add(win);
		evas_object_size_hint_min_set(spin_image, side, side);
		evas_object_size_hint_max_set(spin_image, side, side);
		evas_object_resize(spin_image, side, side);
		evas_object_move(spin_image, (360 - side) / 2, (360 - side) / 2);
		_bare_spin(NULL);
		evas_object_show(spin_image);
		spin_timer = ecore_timer_add(0.016, _bare_spin, NULL);
		ecore_event_handler_add(ECORE_EVENT_SIGNAL_USER, _bare_spin_stop, NULL);
	}
	ecore_timer_add(0.005, _bare_check, NULL);
	elm_run();
	elm_shutdown();
	return 0;
}
