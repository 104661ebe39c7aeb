/* The check of a JSON text before json-glib's recursive parser reads it:
 * a text from outside must not exhaust the stack. */
#include "tqc-common-json.h"

#include <string.h>

/* Web API replies nest about ten levels, the phone's answers and the
 * offline maps fewer. */
#define TQC_COMMON_JSON_MAX_DEPTH 128

/* Why data must not reach the parser, or NULL when it may. */
static const char *_tqc_common_json_refusal(const char *data, long length)
{
	if (!data)
		return NULL;
	size_t n = length < 0 ? strlen(data) : (size_t)length;
	int depth = 0;
	bool in_string = false;
	for (size_t i = 0; i < n; i++) {
		char c = data[i];
		if (in_string) {
			if (c == '\\')
				i++;
			else if (c == '"')
				in_string = false;
		} else if (c == '"') {
			in_string = true;
		} else if (c == '\'' || c == '/') {
			return "single-quoted string or comment";
		} else if (c == '[' || c == '{') {
			if (++depth > TQC_COMMON_JSON_MAX_DEPTH)
				return "nested too deeply";
		} else if ((c == ']' || c == '}') && depth > 0) {
			depth--;
		}
	}
	return NULL;
}

gboolean tqc_common_json_load(JsonParser *parser, const char *data, long length, GError **error)
{
	const char *refusal = _tqc_common_json_refusal(data, length);
	if (refusal) {
		g_set_error_literal(error, g_quark_from_static_string("tqc-common-json-refusal"), 0, refusal);
		return FALSE;
	}
	return json_parser_load_from_data(parser, data, length, error);
}
