/* Loading a JSON text from outside (a reply, a phone's answer, a file
 * another program may have damaged) into json-glib's parser, whose
 * recursion must not exhaust the stack. Any thread. */
#ifndef TQC_COMMON_JSON_H
#define TQC_COMMON_JSON_H

#include <json-glib/json-glib.h>

#include "tunelox-common-export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* json_parser_load_from_data for data of length bytes (negative: up to its
 * zero). A text nested deeper than 128 levels of arrays and objects (the
 * parser recurses per level; brackets inside double-quoted strings do not
 * count), or with a single-quoted string or a comment outside a string
 * (the parser takes them, strict JSON has not, and a quote inside one
 * would hide brackets from the count), is refused without reaching the
 * parser: FALSE with *error (may be NULL) set, its message "nested too
 * deeply" or "single-quoted string or comment". A NULL text goes to the
 * parser as it is. */
TN_EXPORT gboolean tqc_common_json_load(JsonParser *parser, const char *data, long length, GError **error);

#ifdef __cplusplus
}
#endif

#endif
