/* Media controller on the host: servers as JSON records and sockets,
 * commands as wire frames holding an encoded bundle. */
#include "media_controller.h"

#include "tnhost.h"
#include "wire.h"

#include <dlog.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

// Lets an app publish playback state and metadata as a media server, and lets clients find that
// server and send it commands. A server's setters fill working fields; the update calls copy these
// to published fields and rewrite the server's JSON record through _mc_server_write. Clients take
// the presence of that record as proof that the server exists, then _mc_send packs a command into
// a bundle and sends it to a socket derived from the server's name. _mc_server_on_frame decodes
// the bundle, checks the sender and hands the command to the callback registered for its type.
// Replies do not travel back over the socket but are appended to a record file.
#define TAG "MEDIA_CONTROLLER"
#define MC_HOST_CLIENT "hostctl"

// One server and its registered handlers. Each callback is paired with the user data passed back
// to it; a null callback means that commands of that type pass the checks and are then dropped
// without a log line.
struct mc_server_s {
	// The app id. It determines the record's path, the socket's path and what is written to
	// run/mc-latest, so it must not change while the server lives.
	std::string name;
	tnhost_wire_server *wire = nullptr;
	int state = MC_PLAYBACK_STATE_NONE;
	// What the record shows, as opposed to the state last set. Keeping the two apart stops a
	// metadata update from publishing a playback state that the app has set but not yet released,
	// and the reverse.
	int published_state = MC_PLAYBACK_STATE_NONE;
	std::string meta[4], published_meta[4]; /* title, artist, album, picture */
	mc_server_playback_state_command_received_cb state_cb = nullptr;
	void *state_data = nullptr;
	mc_server_playback_action_cmd_received_cb action_cb = nullptr;
	void *action_data = nullptr;
	mc_server_playback_position_cmd_received_cb position_cb = nullptr;
	void *position_data = nullptr;
	mc_server_shuffle_mode_cmd_received_cb shuffle_cb = nullptr;
	void *shuffle_data = nullptr;
	mc_server_repeat_mode_cmd_received_cb repeat_cb = nullptr;
	void *repeat_data = nullptr;
	mc_server_custom_command_received_cb custom_old_cb = nullptr;
	void *custom_old_data = nullptr;
	mc_server_custom_cmd_received_cb custom_cb = nullptr;
	void *custom_data = nullptr;
};

struct mc_client_s {
	std::string name;
};

// The process's one server: set when creation has fully succeeded and cleared on destruction, so a
// second mc_server_create fails in between.
static mc_server_s *mc_the_server;
// Shared by all clients of the process, so two clients with the same name still get different
// request ids.
static unsigned mc_request_seq;

static std::string _mc_file(const std::string &name)
{
	char *p = tnhost_path(("run/mc/" + name + ".json").c_str());
	std::string s = p;
	free(p);
	return s;
}

static std::string _mc_sock(const std::string &name)
{
	return tnhost_wire_hashed_path("mc-sock", name);
}

// Returns the text as a JSON string with its quotes. If quoting yields nothing, an empty JSON
// string stands in, so the line built around it stays valid JSON.
static std::string _mc_quote(const std::string &text)
{
	char *q = tnhost_json_quote(text.c_str());
	std::string s = q ? q : "\"\"";
	free(q);
	return s;
}

// Rewrites the whole record from the published fields, so whichever update call runs, the other
// group keeps its last published values. A title set but not yet passed through
// mc_server_update_metadata therefore stays out of the record when only the playback info is
// updated.
static int _mc_server_write(mc_server_s *s)
{
	std::string json = "{\"server\": " + _mc_quote(s->name) + ", \"state\": " +
			   std::to_string(s->published_state) + ", \"metadata\": {\"title\": " +
			   _mc_quote(s->published_meta[0]) + ", \"artist\": " + _mc_quote(s->published_meta[1]) +
			   ", \"album\": " + _mc_quote(s->published_meta[2]) +
			   ", \"picture\": " + _mc_quote(s->published_meta[3]) + "}}\n";
	// The directory is ensured on each write because the first server to run may find none. A
	// failure here is not checked separately; it surfaces as a failed write below.
	char *dir = tnhost_path("run/mc");
	tnhost_mkdirs(dir, 0755);
	free(dir);
	int r = tnhost_write_file_atomic(_mc_file(s->name).c_str(), json.data(), json.size(), 0644);
	if (r != 0) {
		dlog_print(DLOG_ERROR, TAG, "cannot write the server record: %d", r);
		return MEDIA_CONTROLLER_ERROR_INVALID_OPERATION;
	}
	return MEDIA_CONTROLLER_ERROR_NONE;
}

static const char *_mc_get(bundle *b, const char *key)
{
	char *v = NULL;
	return bundle_get_str(b, key, &v) == BUNDLE_ERROR_NONE ? v : NULL;
}

// Accepts text that is a decimal number to its very end: "12" gives 12, while null, "" and "12x"
// are refused and leave *out untouched.
static bool _mc_parse_int(const char *text, long long *out)
{
	if (!text || !*text)
		return false;
	char *end = NULL;
	long long v = strtoll(text, &end, 10);
	if (*end)
		return false;
	*out = v;
	return true;
}

/* One command from a client: checked, then handed to its callback. */
static void _mc_server_on_frame(tnhost_wire_peer *peer, const uint8_t *payload, size_t len, void *data)
{
	pid_t pid = peer->pid;
	mc_server_s *s = (mc_server_s *)data;
	bundle *b = bundle_decode((const bundle_raw *)payload, (int)len);
	if (!b) {
		dlog_print(DLOG_ERROR, TAG, "%s: undecodable command dropped", s->name.c_str());
		return;
	}
	// These strings belong to the bundle, so it is freed after the callbacks have returned. A
	// callback that wants to keep the client name or request id must copy it.
	const char *type = _mc_get(b, "type");
	const char *client = _mc_get(b, "client");
	const char *request_id = _mc_get(b, "request_id");
	const char *value = _mc_get(b, "value");
	long long v = 0;
	/* The name is the sender's verified app id; a process that runs no
	 * app may only be the host tool. */
	if (!type || !client ||
	    (strcmp(client, MC_HOST_CLIENT) != 0 && !tnhost_pid_is_app(pid, client))) {
		dlog_print(DLOG_ERROR, TAG, "%s: command from pid %d not accepted", s->name.c_str(), (int)pid);
		bundle_free(b);
		return;
	}
	bool custom = strcmp(type, "custom") == 0;
	// Each type except custom needs a numeric value, and each except state and custom also needs a
	// request id. Custom is exempt from both because mc_client_send_custom_command sends no id, so
	// the newer custom callback can receive a null request_id.
	if ((!custom && !_mc_parse_int(value, &v)) || (!custom && strcmp(type, "state") != 0 && !request_id)) {
		dlog_print(DLOG_ERROR, TAG, "%s: malformed %s command dropped", s->name.c_str(), type);
		bundle_free(b);
		return;
	}
	if (strcmp(type, "state") == 0) {
		if (s->state_cb)
			s->state_cb(client, (mc_playback_states_e)v, s->state_data);
	} else if (strcmp(type, "action") == 0) {
		if (s->action_cb)
			s->action_cb(client, request_id, (mc_playback_action_e)v, s->action_data);
	} else if (strcmp(type, "position") == 0) {
		// The callback takes an unsigned position, so a negative value is dropped here instead of
		// turning into a huge one: -1 would arrive as 18446744073709551615.
		if (s->position_cb && v >= 0)
			s->position_cb(client, request_id, (unsigned long long)v, s->position_data);
	} else if (strcmp(type, "shuffle") == 0) {
		if (s->shuffle_cb)
			s->shuffle_cb(client, request_id, (mc_shuffle_mode_e)v, s->shuffle_data);
	} else if (strcmp(type, "repeat") == 0) {
		if (s->repeat_cb)
			s->repeat_cb(client, request_id, (mc_repeat_mode_e)v, s->repeat_data);
	} else if (strcmp(type, "custom") == 0) {
		// The optional payload is a bundle encoded inside the command's own bundle. It is decoded
		// into a separate bundle that lives just for the callback; without a payload the callback
		// gets null.
		const char *command = _mc_get(b, "command");
		void *raw = NULL;
		size_t size = 0;
		bundle *extra = NULL;
		if (bundle_get_byte(b, "data", &raw, &size) == BUNDLE_ERROR_NONE && size > 0)
			extra = bundle_decode((const bundle_raw *)raw, (int)size);
		if (command) {
			/* One command, one callback: the newer where a server set
			 * it, else the older. */
			if (s->custom_cb)
				s->custom_cb(client, request_id, command, extra, s->custom_data);
			else if (s->custom_old_cb)
				s->custom_old_cb(client, command, extra, s->custom_old_data);
		}
		if (extra)
			bundle_free(extra);
	} else {
		dlog_print(DLOG_ERROR, TAG, "%s: unknown command type dropped", s->name.c_str());
	}
	bundle_free(b);
}

// Fails if the process has no app id or already has a server. The handle is stored and returned
// only once both the socket and the first record are in place.
int mc_server_create(mc_server_h *server)
{
	const char *id = tnhost_app_id();
	if (!server)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	if (!id || mc_the_server)
		return MEDIA_CONTROLLER_ERROR_INVALID_OPERATION;
	mc_server_s *s = new mc_server_s();
	s->name = id;
	// The socket comes before the record because clients check the record before sending;
	// announcing the server first would let a command go out with nothing to receive it. If
	// writing the record fails, the socket is released again.
	s->wire = tnhost_wire_server_new(_mc_sock(s->name).c_str(), "media controller", _mc_server_on_frame, s);
	if (!s->wire || _mc_server_write(s) != MEDIA_CONTROLLER_ERROR_NONE) {
		if (s->wire)
			tnhost_wire_server_free(s->wire);
		delete s;
		return MEDIA_CONTROLLER_ERROR_INVALID_OPERATION;
	}
	mc_the_server = s;
	*server = s;
	return MEDIA_CONTROLLER_ERROR_NONE;
}

// Stops the wire first, since its handler holds s as its data, then removes the record so that
// clients no longer find the server. run/mc-latest is left as it is, which is how a client can
// still learn the name of the latest server and see it as deactivated.
int mc_server_destroy(mc_server_h s)
{
	if (!s)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	tnhost_wire_server_free(s->wire);
	unlink(_mc_file(s->name).c_str());
	if (mc_the_server == s)
		mc_the_server = NULL;
	delete s;
	return MEDIA_CONTROLLER_ERROR_NONE;
}

// Changes the working state alone; clients see it after mc_server_update_playback_info.
int mc_server_set_playback_state(mc_server_h s, mc_playback_states_e state)
{
	if (!s || state < MC_PLAYBACK_STATE_NONE || state > MC_PLAYBACK_STATE_PREV_FILE)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	s->state = state;
	return MEDIA_CONTROLLER_ERROR_NONE;
}

int mc_server_update_playback_info(mc_server_h s)
{
	if (!s)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	s->published_state = s->state;
	int r = _mc_server_write(s);
	// The latest server is the one that last published PLAYING. Pausing or stopping does not give
	// up that place, and a failed record write does not claim it.
	if (r == MEDIA_CONTROLLER_ERROR_NONE && s->state == MC_PLAYBACK_STATE_PLAYING) {
		char *p = tnhost_path("run/mc-latest");
		tnhost_write_file_atomic(p, s->name.data(), s->name.size(), 0644);
		free(p);
	}
	return r;
}

int mc_server_set_metadata(mc_server_h s, mc_meta_e attribute, const char *value)
{
	// The picture is kept in slot 3, the slot _mc_server_write emits as "picture"; other
	// attributes use their enum value as the index. A null value clears the slot to an empty
	// string.
	int i = attribute == MC_META_MEDIA_PICTURE ? 3 : (int)attribute;
	if (!s || i < 0 || i > 3)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	s->meta[i] = value ? value : "";
	return MEDIA_CONTROLLER_ERROR_NONE;
}

int mc_server_update_metadata(mc_server_h s)
{
	if (!s)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	for (int i = 0; i < 4; i++)
		s->published_meta[i] = s->meta[i];
	return _mc_server_write(s);
}

// Generates a set and unset pair for one callback. The field argument is pasted into the member
// names, so shuffle writes shuffle_cb and shuffle_data. Setting replaces any earlier callback and
// refuses null; clearing goes through the unset function, which also succeeds when nothing was
// set.
#define MC_SET_CB(fn, type, field)                                                \
	int mc_server_set_##fn(mc_server_h s, type cb, void *user_data)            \
	{                                                                          \
		if (!s || !cb)                                                     \
			return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;           \
		s->field##_cb = cb;                                                \
		s->field##_data = user_data;                                       \
		return MEDIA_CONTROLLER_ERROR_NONE;                                \
	}                                                                          \
	int mc_server_unset_##fn(mc_server_h s)                                    \
	{                                                                          \
		if (!s)                                                            \
			return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;           \
		s->field##_cb = nullptr;                                           \
		s->field##_data = nullptr;                                         \
		return MEDIA_CONTROLLER_ERROR_NONE;                                \
	}

MC_SET_CB(playback_state_command_received_cb, mc_server_playback_state_command_received_cb, state)
MC_SET_CB(playback_action_cmd_received_cb, mc_server_playback_action_cmd_received_cb, action)
MC_SET_CB(playback_position_cmd_received_cb, mc_server_playback_position_cmd_received_cb, position)
MC_SET_CB(shuffle_mode_cmd_received_cb, mc_server_shuffle_mode_cmd_received_cb, shuffle)
MC_SET_CB(repeat_mode_cmd_received_cb, mc_server_repeat_mode_cmd_received_cb, repeat)
MC_SET_CB(custom_command_received_cb, mc_server_custom_command_received_cb, custom_old)
MC_SET_CB(custom_cmd_received_cb, mc_server_custom_cmd_received_cb, custom)

static int _mc_reply(mc_server_h s, const char *client, const char *request_id, int result)
{
	if (!s || !client)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	std::string line = "{\"server\": " + _mc_quote(s->name) + ", \"client\": " + _mc_quote(client) +
			   ", \"request_id\": " + (request_id ? _mc_quote(request_id) : std::string("null")) +
			   ", \"result\": " + std::to_string(result) + "}";
	return tnhost_record_append("mc-replies.jsonl", line.c_str()) == 0 ? MEDIA_CONTROLLER_ERROR_NONE
									   : MEDIA_CONTROLLER_ERROR_INVALID_OPERATION;
}

int mc_server_send_cmd_reply(mc_server_h s, const char *client_name, const char *request_id, int result_code,
			     bundle *)
{
	if (!request_id)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	return _mc_reply(s, client_name, request_id, result_code);
}

int mc_server_send_command_reply(mc_server_h s, const char *client_name, int result_code, bundle *)
{
	return _mc_reply(s, client_name, NULL, result_code);
}

/* ---- client ---------------------------------------------------------------- */

int mc_client_create(mc_client_h *client)
{
	if (!client)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	const char *id = tnhost_app_id();
	mc_client_s *c = new mc_client_s();
	// A process without an app id takes the host tool's name, the one name _mc_server_on_frame
	// accepts without matching the sender's pid to an app.
	c->name = id ? id : MC_HOST_CLIENT;
	*client = c;
	return MEDIA_CONTROLLER_ERROR_NONE;
}

int mc_client_destroy(mc_client_h client)
{
	if (!client)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	delete client;
	return MEDIA_CONTROLLER_ERROR_NONE;
}

static bool _mc_server_exists(const std::string &name)
{
	return access(_mc_file(name).c_str(), F_OK) == 0;
}

// Having no latest server is a success, reported as a null name with MC_SERVER_STATE_NONE.
// Otherwise the name is heap memory that passes to the caller to free, and the state tells whether
// that server's record is still there.
int mc_client_get_latest_server_info(mc_client_h client, char **server_name, mc_server_state_e *server_state)
{
	if (!client || !server_name || !server_state)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	char *p = tnhost_path("run/mc-latest");
	char *name = NULL;
	size_t len = 0;
	int r = tnhost_read_file(p, 4096, &name, &len);
	free(p);
	if (r != 0 || len == 0) {
		free(name);
		*server_name = NULL;
		*server_state = MC_SERVER_STATE_NONE;
		return MEDIA_CONTROLLER_ERROR_NONE;
	}
	*server_state = _mc_server_exists(name) ? MC_SERVER_STATE_ACTIVATE : MC_SERVER_STATE_DEACTIVATE;
	*server_name = name;
	return MEDIA_CONTROLLER_ERROR_NONE;
}

// Calls back for each server record until the callback returns false. A missing directory simply
// means no servers and still returns success.
int mc_client_foreach_server(mc_client_h client, mc_activated_server_cb cb, void *user_data)
{
	if (!client || !cb)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	char *p = tnhost_path("run/mc");
	std::vector<std::string> names;
	DIR *d = opendir(p);
	free(p);
	if (d) {
		while (struct dirent *e = readdir(d)) {
			std::string n = e->d_name;
			// Skips dot entries and requires at least one character before the suffix: "a.json"
			// has six characters and yields "a", while ".json" is passed over.
			if (n[0] != '.' && n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0)
				names.push_back(n.substr(0, n.size() - 5));
		}
		closedir(d);
	}
	// The names are gathered and the directory closed before the first callback, so a callback
	// that creates or destroys a server does not disturb the listing. Sorting makes the order
	// independent of the file system's.
	std::sort(names.begin(), names.end());
	for (const std::string &n : names)
		if (!cb(n.c_str(), user_data))
			break;
	return MEDIA_CONTROLLER_ERROR_NONE;
}

// Common path of the client send calls: builds the bundle whose keys _mc_server_on_frame reads, so
// a key renamed here must be renamed there too. Value, command and data are left out when null.
// Success means that the command was sent, not that a callback handled it.
static int _mc_send(mc_client_h c, const char *server, const char *type, const char *value, const char *command,
		    bundle *data, bool with_id, char **request_id)
{
	if (!c || !server || !*server || !_mc_server_exists(server))
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	bundle *b = bundle_create();
	bundle_add_str(b, "type", type);
	bundle_add_str(b, "client", c->name.c_str());
	std::string id;
	if (with_id) {
		// Name, pid and counter together tell requests apart across processes: the first one from
		// hostctl with pid 1234 is "hostctl-1234-1". A number used by a send that then fails is
		// not reused.
		id = c->name + "-" + std::to_string(getpid()) + "-" + std::to_string(++mc_request_seq);
		bundle_add_str(b, "request_id", id.c_str());
	}
	if (value)
		bundle_add_str(b, "value", value);
	if (command)
		bundle_add_str(b, "command", command);
	// The caller's bundle is encoded to bytes and stored under one key, so its keys cannot clash
	// with the command's own. The caller keeps ownership of it.
	if (data) {
		bundle_raw *raw = NULL;
		int len = 0;
		if (bundle_encode(data, &raw, &len) == BUNDLE_ERROR_NONE && raw) {
			bundle_add_byte(b, "data", raw, (size_t)len);
			free(raw);
		}
	}
	bundle_raw *raw = NULL;
	int len = 0;
	int r = bundle_encode(b, &raw, &len);
	bundle_free(b);
	if (r != BUNDLE_ERROR_NONE || !raw)
		return MEDIA_CONTROLLER_ERROR_OUT_OF_MEMORY;
	r = tnhost_wire_send(_mc_sock(server).c_str(), tnhost_wire_frame(raw, (size_t)len));
	free(raw);
	if (r != 0) {
		dlog_print(DLOG_ERROR, TAG, "command to %s not sent: %d", server, r);
		return MEDIA_CONTROLLER_ERROR_INVALID_OPERATION;
	}
	// Written after a successful send, so on an error the caller's pointer is left untouched. The
	// copy is the caller's to free, and a caller that does not need the id may pass null.
	if (request_id)
		*request_id = with_id ? strdup(id.c_str()) : NULL;
	return MEDIA_CONTROLLER_ERROR_NONE;
}

int mc_client_send_custom_command(mc_client_h client, const char *server_name, const char *command, bundle *data,
				  mc_command_reply_received_cb, void *)
{
	if (!command)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	return _mc_send(client, server_name, "custom", NULL, command, data, false, NULL);
}

int mc_client_send_custom_cmd(mc_client_h client, const char *server_name, const char *command, bundle *data,
			      char **request_id)
{
	if (!command)
		return MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER;
	return _mc_send(client, server_name, "custom", NULL, command, data, true, request_id);
}

int mc_client_send_playback_state_command(mc_client_h client, const char *server_name, mc_playback_states_e state)
{
	// The temporary string lives until the whole call has returned, so the pointer stays valid
	// while _mc_send copies the value into its bundle. The other playback senders rely on the same
	// rule.
	return _mc_send(client, server_name, "state", std::to_string((int)state).c_str(), NULL, NULL, false, NULL);
}

int mc_client_send_playback_action_cmd(mc_client_h client, const char *server_name, mc_playback_action_e action,
				       char **request_id)
{
	return _mc_send(client, server_name, "action", std::to_string((int)action).c_str(), NULL, NULL, true,
			request_id);
}

int mc_client_send_playback_position_cmd(mc_client_h client, const char *server_name, unsigned long long position,
					 char **request_id)
{
	// The position travels as decimal text like the enum values, so the server side parses all of
	// them with _mc_parse_int.
	return _mc_send(client, server_name, "position", std::to_string(position).c_str(), NULL, NULL, true,
			request_id);
}

int mc_client_send_shuffle_mode_cmd(mc_client_h client, const char *server_name, mc_shuffle_mode_e mode,
				    char **request_id)
{
	return _mc_send(client, server_name, "shuffle", std::to_string((int)mode).c_str(), NULL, NULL, true,
			request_id);
}

int mc_client_send_repeat_mode_cmd(mc_client_h client, const char *server_name, mc_repeat_mode_e mode,
				   char **request_id)
{
	return _mc_send(client, server_name, "repeat", std::to_string((int)mode).c_str(), NULL, NULL, true,
			request_id);
}
