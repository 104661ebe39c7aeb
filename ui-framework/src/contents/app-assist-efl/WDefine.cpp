/*
 * Ends the program for a failed assertion, flushing the message first because abort() need not.
 */
#include "WDefine.h"

#include <stdio.h>
#include <stdlib.h>

namespace app_assist {

void _wassertFail(const char *expr, const char *file, int line, const char *func)
{
	fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, expr);
	fflush(stderr);
	abort();
}

} // namespace app_assist
