/* The phone's message channels: companion request (Android) and the
 * accessory protocol (iPhone). Messages to the phone are recorded under
 * run/ and handed to the simulated phone's socket when it listens; what
 * the phone sends back arrives on the program's control socket. */
#include "bap_service.h"
#include "companion_request.h"
#include "tnhost_phone.h"

#include <bundle_internal.h>
#include <ctl_server.h>
#include <dlog.h>
#include <tnhost.h>
#include <wire.h>

#include <errno.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <list>
#include <string>

// Carries texts and bytes between this program and the connected phone, in both directions. An
// outgoing message is turned into one JSON line, appended to a record, then offered to the phone's
// socket; a phone that does not listen is no error. In the other direction, the two send functions
// at the end of each section pack a msgpack map and write it to the control socket of a running
// program, whose deliver functions find the callback. Two lists hold the state between calls: the
// messages still waiting for an answer and the services now added. Neither has a lock, so
// everything stays on the main loop.
#define TAG "TNHOST"

// Holds no data: the pointer itself is the channel's identity, and destroy compares it to find the
// messages that belong to the channel.
struct companion_request_s {
	int unused;
};

// One message that still waits for its answer. The field order matters, since send fills it by
// position. sent is fixed at send time and only passed on to cb.
struct companion_pending {
	companion_request_h request;
	std::string answer_id;
	companion_request_answer_cb cb;
	void *data;
	bool sent;
};

// The name need not be unique: received data goes to each service that has it and a data_cb. The
// user data pointers are borrowed and not freed on removal.
struct bap_service_s {
	std::string name;
	bap_service_data_received_cb data_cb = nullptr;
	void *data_cb_data = nullptr;
	bap_device_connection_status_changed_cb device_cb = nullptr;
	void *device_cb_data = nullptr;
	bap_service_connection_status_changed_cb service_cb = nullptr;
	void *service_cb_data = nullptr;
};

// In the order of sending, which decides who gets an answer when ids repeat. An entry leaves by
// its answer or with its channel; there is no timeout.
static std::list<companion_pending> companion_waiting;
// Owns the services, and is also the test of whether a handle is still valid.
static std::list<bap_service_s *> bap_services;

/* ---- shared ------------------------------------------------------------------- */

std::string _tnhost_connected_phone(void)
{
	char *path = tnhost_path("state/bt.ini");
	GKeyFile *kf = g_key_file_new();
	std::string found;
	if (g_key_file_load_from_file(kf, path, G_KEY_FILE_NONE, NULL)) {
		gchar **groups = g_key_file_get_groups(kf, NULL);
		for (gchar **g = groups; g && *g && found.empty(); g++) {
			// The address is what follows the 7 characters of the prefix: "device 12:34" gives
			// "12:34". Other groups are skipped, and a missing bonded or connected key reads as
			// false.
			if (strncmp(*g, "device ", 7) != 0)
				continue;
			gboolean bonded = g_key_file_get_boolean(kf, *g, "bonded", NULL);
			gboolean connected = g_key_file_get_boolean(kf, *g, "connected", NULL);
			if (bonded && connected)
				found = *g + 7;
		}
		g_strfreev(groups);
	}
	g_key_file_free(kf);
	free(path);
	return found;
}

static std::string _phone_quote(const char *text)
{
	// A null text becomes the bare word null, not a quoted string. It is duplicated so that both
	// cases end in the same free().
	char *q = text ? tnhost_json_quote(text) : strdup("null");
	std::string s = q;
	free(q);
	return s;
}

/* Records line under run/<record> and hands it to the phone's socket
 * <kind>; true when the phone took it. */
static bool _phone_forward(const std::string &address, const char *kind, const std::string &line)
{
	// The socket name has no colons: address "12:34" and kind "companion" give
	// run/bt/1234-companion.sock. The newline added below ends the record for the reader.
	std::string compact;
	for (char c : address)
		if (c != ':')
			compact += c;
	char *sock = tnhost_path(("run/bt/" + compact + "-" + kind + ".sock").c_str());
	std::string text = line + "\n";
	bool taken = tnhost_wire_send_raw(sock, text.data(), text.size()) == 0;
	free(sock);
	return taken;
}

static int _phone_send_ctl(const char *app_id, const std::string &payload)
{
	// Asked first so that a program that does not run gives -ESRCH instead of whatever error the
	// socket would give.
	if (!tnhost_app_is_running(app_id))
		return -ESRCH;
	return tnhost_wire_send(tnhost_app_ctl_path(app_id).c_str(), tnhost_wire_frame(payload.data(), payload.size()));
}

// n counts bytes without the terminating zero. Callers give the length of literal keys by hand, so
// changing a key means changing its number too.
static void _phone_pack_str(msgpack_packer *pk, const char *s, size_t n)
{
	msgpack_pack_str_with_body(pk, s, n);
}

/* ---- companion request -------------------------------------------------------- */

int companion_request_create(companion_request_h *request)
{
	if (!request)
		return COMPANION_REQUEST_ERROR_INVALID_PARAMETER;
	*request = new (std::nothrow) companion_request_s();
	return *request ? COMPANION_REQUEST_ERROR_NONE : COMPANION_REQUEST_ERROR_OUT_OF_MEMORY;
}

// Checks, records, forwards and then queues, in that order. Returning NONE means the message was
// recorded and now waits, not that the phone has it; that is told later by the callback's sent
// argument.
int companion_request_send_message(companion_request_h request, const char *answer_id, const char *text,
				   companion_request_answer_cb cb, void *user_data)
{
	if (!request || !answer_id || !*answer_id || !text || !*text || !cb)
		return COMPANION_REQUEST_ERROR_INVALID_PARAMETER;
	std::string address = _tnhost_connected_phone();
	if (address.empty()) {
		dlog_print(DLOG_ERROR, TAG, "companion message: no connected phone");
		return COMPANION_REQUEST_ERROR_NOT_CONNECTED;
	}
	std::string line = "{\"from\": " + _phone_quote(tnhost_app_id()) + ", \"address\": " +
			   _phone_quote(address.c_str()) + ", \"answer_id\": " + _phone_quote(answer_id) +
			   ", \"text\": " + _phone_quote(text) + "}";
	// A message that cannot be recorded is neither forwarded nor queued, so its callback will not
	// run.
	if (tnhost_record_append("companion-requests.jsonl", line.c_str()) < 0)
		return COMPANION_REQUEST_ERROR_IO_ERROR;
	bool sent = _phone_forward(address, "companion", line);
	// Queued even when no phone took it, so that an injected answer still finds its callback.
	// Answers are delivered on the main loop, so none can come between the forward and this line.
	companion_waiting.push_back(companion_pending{request, answer_id, cb, user_data, sent});
	return COMPANION_REQUEST_ERROR_NONE;
}

int companion_request_destroy(companion_request_h request)
{
	if (!request)
		return COMPANION_REQUEST_ERROR_INVALID_PARAMETER;
	// Must come before the delete: a later answer would otherwise run a callback whose owner has
	// given up the channel.
	companion_waiting.remove_if([request](const companion_pending &p) { return p.request == request; });
	delete request;
	return COMPANION_REQUEST_ERROR_NONE;
}

void _tnhost_companion_deliver(const std::string &answer_id, const std::string &text)
{
	// The oldest match wins. With two messages waiting under "a1", the first answer goes to the
	// earlier one and the second answer to the later one.
	auto it = std::find_if(companion_waiting.begin(), companion_waiting.end(),
			       [&](const companion_pending &p) { return p.answer_id == answer_id; });
	if (it == companion_waiting.end()) {
		dlog_print(DLOG_WARN, TAG, "companion answer %s: nobody waits for it, dropped", answer_id.c_str());
		return;
	}
	/* Taken off first: the callback may destroy its channel. */
	companion_pending p = *it;
	companion_waiting.erase(it);
	p.cb(answer_id.c_str(), text.c_str(), p.sent, p.data);
}

int tnhost_companion_answer_send(const char *app_id, const char *answer_id, const char *text)
{
	// The text may be empty, but not null; the two ids must have content.
	if (!app_id || !*app_id || !answer_id || !*answer_id || !text)
		return -EINVAL;
	std::string payload = _tnhost_msgpack_build([&](msgpack_packer *pk) {
		// The count must equal the number of key and value pairs packed below, or the reader takes
		// the map's end in the wrong place.
		msgpack_pack_map(pk, 3);
		_phone_pack_str(pk, "type", 4);
		_phone_pack_str(pk, "companion", 9);
		_phone_pack_str(pk, "answer_id", 9);
		_phone_pack_str(pk, answer_id, strlen(answer_id));
		_phone_pack_str(pk, "text", 4);
		_phone_pack_str(pk, text, strlen(text));
	});
	return _phone_send_ctl(app_id, payload);
}

/* ---- accessory protocol ------------------------------------------------------- */

static bool _bap_alive(bap_service_h service)
{
	// Compares pointers only and does not look into service, so a handle that was already removed
	// can be tested.
	return service && std::find(bap_services.begin(), bap_services.end(), service) != bap_services.end();
}

int bap_service_add(const char *name, bap_service_h *service)
{
	if (!name || !*name || !service)
		return BAP_ERROR_INVALID_PARAMETER;
	bap_service_s *s = new (std::nothrow) bap_service_s();
	if (!s)
		return BAP_ERROR_OUT_OF_MEMORY;
	s->name = name;
	bap_services.push_back(s);
	*service = s;
	return BAP_ERROR_NONE;
}

int bap_service_set_data_received_cb(bap_service_h service, bap_service_data_received_cb cb, void *user_data)
{
	if (!_bap_alive(service))
		return BAP_ERROR_INVALID_PARAMETER;
	// A null cb is accepted and stops delivery: the service is then passed over as if it had not
	// been added.
	service->data_cb = cb;
	service->data_cb_data = user_data;
	return BAP_ERROR_NONE;
}

int bap_device_set_connection_status_changed_cb(bap_service_h service, bap_device_connection_status_changed_cb cb,
						void *user_data)
{
	if (!_bap_alive(service))
		return BAP_ERROR_INVALID_PARAMETER;
	service->device_cb = cb;
	service->device_cb_data = user_data;
	return BAP_ERROR_NONE;
}

int bap_service_set_connection_status_changed_cb(bap_service_h service,
						 bap_service_connection_status_changed_cb cb, void *user_data)
{
	if (!_bap_alive(service))
		return BAP_ERROR_INVALID_PARAMETER;
	service->service_cb = cb;
	service->service_cb_data = user_data;
	return BAP_ERROR_NONE;
}

int bap_service_send_data(bap_service_h service, unsigned int length, const void *data)
{
	if (!_bap_alive(service) || length == 0 || !data)
		return BAP_ERROR_INVALID_PARAMETER;
	// Comes before the phone check and the record, so a scripted code is returned even without a
	// phone, and the data leaves no trace in accessory.jsonl.
	int fail = _tnhost_scripted_failure("bt", "bap_service_send_data");
	if (fail != 0) {
		dlog_print(DLOG_WARN, TAG, "bap_service_send_data: scripted failure %d", fail);
		return fail;
	}
	std::string address = _tnhost_connected_phone();
	if (address.empty()) {
		dlog_print(DLOG_ERROR, TAG, "accessory data: no connected phone");
		return BAP_ERROR_NOT_CONNECTED;
	}
	const char *bytes = static_cast<const char *>(data);
	std::string hex;
	static const char digits[] = "0123456789abcdef";
	for (unsigned int i = 0; i < length; i++) {
		// Two digits per byte, high half first: 0xc3 gives "c3". The cast is needed where char is
		// signed, since 0xc3 would be -61 there and index before the table.
		hex += digits[(unsigned char)bytes[i] >> 4];
		hex += digits[(unsigned char)bytes[i] & 15];
	}
	/* The text as well, when it is one: what a reader of the record wants. */
	std::string text(bytes, length);
	// The quoting reads up to a zero, so "ab", zero, "c" would be shown as "ab" only. Such data,
	// like invalid UTF-8, gets a null text and is complete in hex alone.
	bool plain = g_utf8_validate(text.data(), (gssize)text.size(), NULL) && !memchr(bytes, '\0', length);
	std::string line = "{\"from\": " + _phone_quote(tnhost_app_id()) + ", \"address\": " +
			   _phone_quote(address.c_str()) + ", \"service\": " + _phone_quote(service->name.c_str()) +
			   ", \"length\": " + std::to_string(length) + ", \"hex\": \"" + hex +
			   "\", \"text\": " + (plain ? _phone_quote(text.c_str()) : std::string("null")) + "}";
	if (tnhost_record_append("accessory.jsonl", line.c_str()) < 0)
		return BAP_ERROR_IO_ERROR;
	// The result is dropped: once recorded, the data counts as sent whether or not a phone
	// listens.
	_phone_forward(address, "accessory", line);
	return BAP_ERROR_NONE;
}

int bap_service_remove(bap_service_h service)
{
	if (!_bap_alive(service))
		return BAP_ERROR_INVALID_PARAMETER;
	// Off the list first, so that a delivery in progress sees the service as gone and skips it.
	bap_services.remove(service);
	delete service;
	return BAP_ERROR_NONE;
}

void _tnhost_accessory_deliver(const std::string &name, const std::string &data)
{
	if (data.empty()) {
		dlog_print(DLOG_WARN, TAG, "accessory data for %s: empty, dropped", name.c_str());
		return;
	}
	// A copy of the matching pointers, because a callback that adds or removes services changes
	// bap_services during the walk. A service added by a callback does not get this data.
	std::list<bap_service_s *> targets;
	for (bap_service_s *s : bap_services)
		if (s->name == name && s->data_cb)
			targets.push_back(s);
	if (targets.empty())
		dlog_print(DLOG_WARN, TAG, "accessory data for %s: no such service, dropped", name.c_str());
	for (bap_service_s *s : targets) {
		/* A callback may remove services, its own among them. */
		if (!_bap_alive(s) || !s->data_cb)
			continue;
		/* Exactly the bytes received, with no zero after them. */
		char *copy = static_cast<char *>(malloc(data.size()));
		if (!copy)
			return;
		memcpy(copy, data.data(), data.size());
		// s is not used after this call, since the callback may have deleted it.
		s->data_cb(s, (unsigned int)data.size(), copy, s->data_cb_data);
		free(copy);
	}
}

int tnhost_accessory_data_send(const char *app_id, const char *service, const void *data, size_t len)
{
	if (!app_id || !*app_id || !service || !*service || !data || len == 0)
		return -EINVAL;
	std::string payload = _tnhost_msgpack_build([&](msgpack_packer *pk) {
		msgpack_pack_map(pk, 3);
		_phone_pack_str(pk, "type", 4);
		_phone_pack_str(pk, "accessory", 9);
		_phone_pack_str(pk, "service", 7);
		_phone_pack_str(pk, service, strlen(service));
		_phone_pack_str(pk, "data", 4);
		// Packed as binary, not as a string, because the bytes may hold zeros or be no valid
		// UTF-8.
		msgpack_pack_bin_with_body(pk, data, len);
	});
	return _phone_send_ctl(app_id, payload);
}
