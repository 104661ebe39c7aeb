/*
 * Appends each request or release to a record, then sets or clears the stored holder through one
 * shared helper.
 */
#include "reserved_screen.h"

#include <tnhost.h>

#include <errno.h>
#include <stdlib.h>

#include <string>

static int _reserved_screen_call(const char *call, const char *holder)
{
	const char *app = tnhost_app_id();
	char *from = tnhost_json_quote(app ? app : "");
	std::string line = std::string("{\"from\": ") + (from ? from : "\"\"") + ", \"call\": \"" + call + "\"}";
	free(from);
	tnhost_record_append("reserved-screen.jsonl", line.c_str());
	int ret = holder ? tnhost_state_set("reserved-screen", "reserved", "holder", holder)
			 : tnhost_state_unset("reserved-screen", "reserved", "holder");
	// A release that finds no stored holder (-ENOENT) still succeeds.
	return ret == 0 || (!holder && ret == -ENOENT) ? RESERVED_SCREEN_ERROR_NONE : RESERVED_SCREEN_ERROR_IO_ERROR;
}

int reserved_screen_request(void)
{
	const char *app = tnhost_app_id();
	// A missing app id becomes an empty string, since a null holder would turn the request into a
	// release.
	return _reserved_screen_call("request", app ? app : "");
}

int reserved_screen_release(void)
{
	return _reserved_screen_call("release", nullptr);
}
