/* Sanitizer settings built into every program of the sanitized build, so
 * programs started by tests (not only by ctest) run with them too. */
extern "C" {

const char *__asan_default_options(void)
{
	return "detect_leaks=1:abort_on_error=0";
}

const char *__ubsan_default_options(void)
{
	return "print_stacktrace=1:halt_on_error=1";
}

/* One-time allocations of the system libraries (EFL's class tables, GLib's
 * type system) that live until the process ends. */
const char *__lsan_default_suppressions(void)
{
	return "leak:libeina.so\n"
	       "leak:libeo.so\n"
	       "leak:libecore.so\n"
	       "leak:libefl.so\n"
	       "leak:libevas.so\n"
	       "leak:libelementary.so\n"
	       "leak:libedje.so\n"
	       "leak:libglib-2.0.so\n"
	       "leak:libgobject-2.0.so\n"
	       "leak:libgio-2.0.so\n"
	       "leak:libfontconfig.so\n";
}
}
