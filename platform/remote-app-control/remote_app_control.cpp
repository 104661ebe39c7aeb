/*
 * Builds a launch request in a handle and sends it to the connected phone as one line of JSON. The
 * four setters share a helper that keeps a flag beside the text, so that sending can write null
 * for a field that was not set and a string for one set empty. Sending looks up the phone's
 * address, builds the line, appends it to the record and only then offers it to the phone's
 * socket. The record decides the result and the socket write does not. A send leaves the handle as
 * it was, so the same request can be sent again.
 */
#include "remote_app_control.h"

#include <dlog.h>
#include <tnhost.h>
#include <tnhost_phone.h>
#include <wire.h>

#include <glib.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#define TAG "TNHOST"

struct remote_app_control_s {
	std::string package, app_id, uri, data;
	bool has_package = false, has_app_id = false, has_uri = false, has_data = false;
};

int remote_app_control_create(remote_app_control_h *handle)
{
	if (!handle)
		return REMOTE_APP_CONTROL_ERROR_INVALID_PARAMETER;
	*handle = new (std::nothrow) remote_app_control_s();
	return *handle ? REMOTE_APP_CONTROL_ERROR_NONE : REMOTE_APP_CONTROL_ERROR_OUT_OF_MEMORY;
}

int remote_app_control_destroy(remote_app_control_h handle)
{
	if (!handle)
		return REMOTE_APP_CONTROL_ERROR_INVALID_PARAMETER;
	delete handle;
	return REMOTE_APP_CONTROL_ERROR_NONE;
}

static int _remote_set(remote_app_control_h h, std::string *field, bool *has, const char *value)
{
	if (!h)
		return REMOTE_APP_CONTROL_ERROR_INVALID_PARAMETER;
	*has = value != NULL;
	field->assign(value ? value : "");
	return REMOTE_APP_CONTROL_ERROR_NONE;
}

// The handle is tested here as well as in _remote_set, because taking a member's address through a
// null handle is already undefined.
int remote_app_control_set_package(remote_app_control_h h, const char *v)
{
	return h ? _remote_set(h, &h->package, &h->has_package, v) : REMOTE_APP_CONTROL_ERROR_INVALID_PARAMETER;
}

int remote_app_control_set_app_id(remote_app_control_h h, const char *v)
{
	return h ? _remote_set(h, &h->app_id, &h->has_app_id, v) : REMOTE_APP_CONTROL_ERROR_INVALID_PARAMETER;
}

int remote_app_control_set_uri(remote_app_control_h h, const char *v)
{
	return h ? _remote_set(h, &h->uri, &h->has_uri, v) : REMOTE_APP_CONTROL_ERROR_INVALID_PARAMETER;
}

int remote_app_control_set_data(remote_app_control_h h, const char *v)
{
	return h ? _remote_set(h, &h->data, &h->has_data, v) : REMOTE_APP_CONTROL_ERROR_INVALID_PARAMETER;
}

// Starts with a comma, so the line must already hold a member: name "uri" with has false adds ,
// "uri": null.
static void _remote_json_member(std::string *line, const char *name, bool has, const std::string &value)
{
	char *q = has ? tnhost_json_quote(value.c_str()) : strdup("null");
	*line += std::string(", \"") + name + "\": " + q;
	free(q);
}

int remote_app_control_send_launch_request(remote_app_control_h h, remote_app_control_reply_cb, void *)
{
	if (!h || !h->has_package || h->package.empty())
		return REMOTE_APP_CONTROL_ERROR_INVALID_PARAMETER;
	std::string address = _tnhost_connected_phone();
	if (address.empty()) {
		dlog_print(DLOG_ERROR, TAG, "remote launch of %s: no connected phone", h->package.c_str());
		return REMOTE_APP_CONTROL_ERROR_NOT_CONNECTED;
	}
	const char *self = tnhost_app_id();
	char *q = self ? tnhost_json_quote(self) : strdup("null");
	std::string line = std::string("{\"from\": ") + q;
	free(q);
	_remote_json_member(&line, "address", true, address);
	_remote_json_member(&line, "package", true, h->package);
	_remote_json_member(&line, "app_id", h->has_app_id, h->app_id);
	_remote_json_member(&line, "uri", h->has_uri, h->uri);
	_remote_json_member(&line, "data", h->has_data, h->data);
	line += "}";
	int r = tnhost_record_append("remote-launches.jsonl", line.c_str());
	if (r < 0)
		return REMOTE_APP_CONTROL_ERROR_IO_ERROR;

	// The socket's name leaves out the colons: an address starting AA:BB gives a name starting
	// AABB.
	std::string compact;
	for (char c : address)
		if (c != ':')
			compact += c;
	char *sock = tnhost_path(("run/bt/" + compact + "-remote.sock").c_str());
	std::string text = line + "\n";
	/* The simulated phone may not listen: the record above is what counts. */
	tnhost_wire_send_raw(sock, text.data(), text.size());
	free(sock);
	return REMOTE_APP_CONTROL_ERROR_NONE;
}
