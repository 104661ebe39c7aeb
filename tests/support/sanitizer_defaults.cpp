/* Sanitizer settings built into every program of the sanitized build, so
 * programs started by tests (not only by ctest) run with them too. */
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <string>

extern "C" {

/* fast_unwind_on_malloc=0: the system libraries are built without frame
 * pointers, so the fast unwinder stops at the first frame of EFL or GLib
 * and a leak made from a main-loop callback shows none of the callers;
 * the unwinder that reads the unwind tables walks through them, which the
 * suppressions below need to name the functions of those libraries. */
const char *__asan_default_options(void)
{
	return "detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0";
}

const char *__ubsan_default_options(void)
{
	return "print_stacktrace=1:halt_on_error=1";
}

/* The system libraries' own allocations that LeakSanitizer reports, each
 * by the function that makes it (or, where that one is not exported, the
 * nearest caller that is). A suppression matches any frame of an
 * allocation's stack: none names a main-loop dispatcher or a call that
 * makes something its caller frees, which would hide our leaks with them.
 * A leak suppressed here also takes the blocks only it refers to. */
const char *__lsan_default_suppressions(void)
{
	return
		/* Eo's class records, made on a class's first use and kept for
		 * the process's life: once the main loop has run, no reference
		 * to them is left where LeakSanitizer looks (Eo keeps its
		 * tables in memory it maps itself), and the programs end
		 * without Eo's shutdown, which would free them. */
		"leak:efl_class_new\n"
		/* Evas loses the 16-byte clipper record of a smart object it
		 * deletes (an edje object, say); the record is made by an
		 * unexported function of the object's constructor, under Eo's
		 * constructor chain. That chain also runs our smart classes'
		 * add functions: the progress ring's (efl-extension) is the
		 * only one, and its record is freed in its del. */
		"leak:efl_constructor\n"
		/* The record of the rendering engine's module, loaded once per
		 * engine and kept. */
		"leak:evas_render_method_lookup\n"
		/* A rotation of the window walks its widgets with an iterator
		 * that Elementary does not free. */
		"leak:efl_ui_win_rotation_set\n";
}

/* ThreadSanitizer's build: Ecore's signal handler (SIGCHLD, after a
 * system() of a test, say) does not keep errno, which ThreadSanitizer
 * reports of any handler; the library is not ours to mend. */
const char *__tsan_default_suppressions(void)
{
	return "signal:libecore.so.1\n";
}
}

namespace {

/* The compiler links UBSan's runtime beside ASan's, each with a report file
 * of its own. UBSan sets its file's path at its start through an exported
 * call that ASan's runtime, found first, answers: UBSAN_OPTIONS' log_path
 * never reached UBSan's reports, which went to standard error, where a
 * test's program's report passed unread. Its own call, looked up in its
 * library, sets it; the options are split as the sanitizers split them. */
__attribute__((constructor)) void tn_ubsan_report_path(void)
{
	const char *options = getenv("UBSAN_OPTIONS");
	if (!options)
		return;
	std::string path;
	for (const char *at = options; *at;) {
		size_t n = strcspn(at, " ,:\t\n\r");
		if (n > 9 && strncmp(at, "log_path=", 9) == 0)
			path.assign(at + 9, n - 9);
		at += n ? n : 1;
	}
	void *ubsan = path.empty() ? nullptr : dlopen("libubsan.so.1", RTLD_LAZY | RTLD_NOLOAD);
	if (!ubsan)
		return;
	typedef void (*set_path_fn)(const char *);
	if (set_path_fn set_path = reinterpret_cast<set_path_fn>(dlsym(ubsan, "__sanitizer_set_report_path")))
		set_path(path.c_str());
	dlclose(ubsan);
}

} // namespace
