/* Injection of headset events: the holder of the media keys or of the
 * AVRCP target is named in a run/ file; the event goes to its control
 * socket as {"type": "media_key" | "avrcp", ...}. */
#include "tnhost_headset.h"

#include "ctl_server.h"
#include "tnhost.h"
#include "wire.h"

#include <bundle_internal.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Keeps track of which app holds a role, as an app id in a file that claiming writes and dropping
// removes, and sends events to that app. Each send looks the holder up afresh, so a new claim
// takes effect with the next event. Calls can also be recorded as JSON lines.
static std::string _tnhost_run_path(const char *rel)
{
	char *p = tnhost_path((std::string("run/") + rel).c_str());
	std::string s = p;
	free(p);
	return s;
}

// Takes the first line as the id. An empty string means no holder: the file is missing or over
// 4096 bytes, the id is empty or has a slash (it becomes part of file names), or the app no longer
// runs, so a file left by an ended app counts for nothing.
std::string _tnhost_holder_of(const char *rel)
{
	char *text = NULL;
	size_t len = 0;
	int ret = tnhost_read_file(_tnhost_run_path(rel).c_str(), 4096, &text, &len);
	if (ret < 0)
		return "";
	std::string id(text, strcspn(text, "\n"));
	free(text);
	if (id.empty() || id.find('/') != std::string::npos || !tnhost_app_is_running(id.c_str()))
		return "";
	return id;
}

// The last claim wins, as the file is replaced whole. The run folder must exist already, else the
// write's error is returned.
int _tnhost_holder_claim(const char *rel)
{
	const char *app = tnhost_app_id();
	if (!app)
		return -EPERM;
	std::string text = std::string(app) + "\n";
	return tnhost_write_file_atomic(_tnhost_run_path(rel).c_str(), text.data(), text.size(), 0644);
}

// Removes the file only while it still names this app, so a later claim by another app stays.
void _tnhost_holder_drop(const char *rel)
{
	const char *app = tnhost_app_id();
	if (app && _tnhost_holder_of(rel) == app)
		unlink(_tnhost_run_path(rel).c_str());
}


// fields goes in as it is, so it must be empty or ready JSON that starts with a comma: ", \"key\":
// 3" lands between the call and the result. Only the app id is quoted here.
void _tnhost_call_record(const char *rel, const char *call, const std::string &fields, int result)
{
	const char *app = tnhost_app_id();
	char *q = tnhost_json_quote(app ? app : "");
	std::string line = "{\"pid\": " + std::to_string((int)getpid()) + ", \"app\": " + q + ", \"call\": \"" +
			   call + "\"" + fields + ", \"result\": " + std::to_string(result) + "}";
	free(q);
	tnhost_record_append(rel, line.c_str());
}

static void _tnhost_pack_str(msgpack_packer *pk, const char *s)
{
	msgpack_pack_str_with_body(pk, s, strlen(s));
}

static int _tnhost_headset_send(const char *holder_rel, const std::string &payload)
{
	std::string holder = _tnhost_holder_of(holder_rel);
	if (holder.empty())
		return -ESRCH;
	return tnhost_wire_send(tnhost_app_ctl_path(holder.c_str()).c_str(),
				tnhost_wire_frame(payload.data(), payload.size()));
}

int tnhost_media_key_send(int key, int status)
{
	std::string payload = _tnhost_msgpack_build([&](msgpack_packer *pk) {
		// The count must match the key and value pairs packed below, or the receiver reads a
		// broken map.
		msgpack_pack_map(pk, 3);
		_tnhost_pack_str(pk, "type");
		_tnhost_pack_str(pk, "media_key");
		_tnhost_pack_str(pk, "key");
		msgpack_pack_int(pk, key);
		_tnhost_pack_str(pk, "status");
		msgpack_pack_int(pk, status);
	});
	return _tnhost_headset_send("media-key.owner", payload);
}

int tnhost_avrcp_send(const char *event, int value, const char *address)
{
	static const char *const events[] = {"connection", "shuffle", "repeat", "equalizer"};
	bool known = false;
	for (const char *e : events)
		known = known || (event && strcmp(event, e) == 0);
	// A null or unlisted event is refused before the holder is looked up; value is passed on
	// unchecked.
	if (!known)
		return -EINVAL;
	std::string payload = _tnhost_msgpack_build([&](msgpack_packer *pk) {
		msgpack_pack_map(pk, 4);
		_tnhost_pack_str(pk, "type");
		_tnhost_pack_str(pk, "avrcp");
		_tnhost_pack_str(pk, "event");
		_tnhost_pack_str(pk, event);
		_tnhost_pack_str(pk, "value");
		msgpack_pack_int(pk, value);
		_tnhost_pack_str(pk, "address");
		// A null address is sent as an empty string, which keeps the map at four pairs.
		_tnhost_pack_str(pk, address ? address : "");
	});
	return _tnhost_headset_send("avrcp.target", payload);
}
