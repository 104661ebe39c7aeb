/* SQLite, loaded by its first call instead of with the program (deferred.h).
 *
 * The screen programs use only its quoting formatter, and not at start,
 * while mapping and relocating the library cost every start a few
 * milliseconds. */
#include "deferred.h"

#include <sqlite3.h>

namespace {

tn_deferred::library SQLITE{"libsqlite3.so.0", {}};

} // namespace

extern "C" {

TN_DEFERRED(SQLITE, void, sqlite3_free, (void *p), (p))

/* Variadic: the formatter's own va_list form takes the arguments. */
char *sqlite3_mprintf(const char *format, ...)
{
	static std::atomic<decltype(&sqlite3_vmprintf)> fn;
	va_list ap;
	va_start(ap, format);
	char *out = tn_deferred::fn(&fn, &SQLITE, "sqlite3_vmprintf")(format, ap);
	va_end(ap);
	return out;
}

} // extern "C"
