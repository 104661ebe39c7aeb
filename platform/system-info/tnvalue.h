/* Strict parsing of value text, shared by the interfaces whose values live
 * in text files (preferences, system info, system settings, vconf). Not a
 * platform header: the system's programs never include it. */
#ifndef TNVALUE_H
#define TNVALUE_H

#include <errno.h>
#include <glib.h>
#include <limits.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

/* A decimal int, optional '-', nothing else (no spaces, no '+'). */
static inline bool tnvalue_parse_int(const char *text, int *out)
{
	if (!text)
		return false;
	const char *p = text[0] == '-' ? text + 1 : text;
	if (*p < '0' || *p > '9')
		return false;
	errno = 0;
	char *end = NULL;
	long v = strtol(text, &end, 10);
	if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX)
		return false;
	*out = (int)v;
	return true;
}

/* A number in C-locale notation, whatever the process's locale. */
static inline bool tnvalue_parse_double(const char *text, double *out)
{
	if (!text || !*text || g_ascii_isspace(text[0]))
		return false;
	errno = 0;
	char *end = NULL;
	double v = g_ascii_strtod(text, &end);
	if (errno == ERANGE || end == text || *end != '\0')
		return false;
	*out = v;
	return true;
}

/* "true", "false", "1" or "0". */
static inline bool tnvalue_parse_bool(const char *text, bool *out)
{
	if (!text)
		return false;
	if (strcmp(text, "true") == 0 || strcmp(text, "1") == 0) {
		*out = true;
		return true;
	}
	if (strcmp(text, "false") == 0 || strcmp(text, "0") == 0) {
		*out = false;
		return true;
	}
	return false;
}

#endif
