/* The stand-in account agent: the app com.norvale.tizen.norvale-account
 * with its rpc-port stub "AccountSvc" and its app-control requests,
 * answering from a script. Runnable by hand:
 *
 *   TN_ACCOUNT_AGENT_SCRIPT=<file> tn-account-agent
 *
 * (started by a launch request it inherits the launcher's environment).
 * The script is read again for every request; one rule per line, the
 * first rule that matches a request applies ('#' starts a comment):
 *
 *   rpc <method id> [result=<n>] [out=<text>] [stray] [drop] [Field=<v>...]
 *       [event [error=<n>] [id=<n>] [seq=+<k>] [marker=<n>] [Field=<v>...]]...
 *     answers the method: a stray parcel first (one that begins with 1),
 *     then int32 0, the out-arguments (out= for GetDefaultAccount and
 *     IsSignedIn ("true"), a comma list for GetAccountList, AccountS fields
 *     for GetLastAccessToken), int32 result (default 0); then raises each
 *     event on the caller's callback port for the request's delegate: its
 *     id (or id=), its seq (+k added), the delegate's arguments (an AccountS
 *     of the given fields for ResponseCb; for the place and profile kinds
 *     the record whose wire form payload=<hex> holds, else an empty one);
 *     marker= replaces the leading 1. drop closes every
 *     connection after the answer.
 *     delay=<ms> (before the first event) raises the events that much
 *     later; hold=<path> raises them once that file exists, so that a
 *     test sees the state that waits for them for as long as it needs.
 *   rpc <method id> silent          no answer at all
 *   op <last word of the operation> [result=<n>] [noreply] [<key>=<v>...]
 *     answers the app-control request with that result (0 succeeded,
 *     -1 failed) and those extras
 *   trusted                         refuse proxies of other packages
 *
 * Unscripted requests get result 0 and no event (rpc), or a succeeded
 * reply without extras (app-control). A password sign-in is refused
 * ("error_code" -13) unless the platform names the agent's own UI app as
 * its caller. Every request is recorded in run/account-agent.jsonl:
 *   {"rpc": <method>, "sender": <app id>, "raw": <the parcel in hex>}
 *   {"op": <operation>, "caller": <app id>, "extra": {...}}
 * and logged under "ACCOUNT_AGENT" without values. */
#include "AccountSvc_private.h"

#include <norvale_account/operation.h>

#include <app_control.h>
#include <dlog.h>
#include <rpc_port.h>
#include <rpc_port_parcel.h>
#include <service_app.h>
#include <Ecore.h>
#include <tnhost.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#define TAG "ACCOUNT_AGENT"

static rpc_port_stub_h agent_stub;

/* ---- script ------------------------------------------------------------------- */

struct rule {
	std::vector<std::string> words;
};

static std::vector<std::string> _words(const std::string &line)
{
	std::vector<std::string> out;
	std::istringstream in(line);
	std::string w;
	while (in >> w)
		out.push_back(w);
	return out;
}

/* The first rule whose first two words are kind and what. */
static std::vector<std::string> _rule(const char *kind, const std::string &what)
{
	const char *path = getenv("TN_ACCOUNT_AGENT_SCRIPT");
	if (!path || !*path)
		return {};
	std::ifstream in(path);
	std::string line;
	while (std::getline(in, line)) {
		if (line.empty() || line[0] == '#')
			continue;
		std::vector<std::string> w = _words(line);
		if (w.size() >= 2 && w[0] == kind && w[1] == what)
			return w;
		if (w.size() == 1 && w[0] == kind)
			return w;
	}
	return {};
}

static bool _split(const std::string &w, std::string *key, std::string *value)
{
	size_t eq = w.find('=');
	if (eq == std::string::npos)
		return false;
	*key = w.substr(0, eq);
	*value = w.substr(eq + 1);
	return true;
}

/* ---- rpc-port ------------------------------------------------------------------- */

static std::string _hex(const void *data, unsigned int size)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (unsigned int i = 0; i < size; i++) {
		unsigned char c = static_cast<const unsigned char *>(data)[i];
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

/* Skips an AccountS by hand (its layout: 20 strings, 3 int32, 2 int64). */
static int _skip_account(rpc_port_parcel_h p)
{
	int r = 0;
	for (int i = 0; i < 20 && r == 0; i++) {
		char *s = NULL;
		r = rpc_port_parcel_read_string(p, &s);
		free(s);
	}
	for (int i = 0; i < 3 && r == 0; i++) {
		int v;
		r = rpc_port_parcel_read_int32(p, &v);
	}
	for (int i = 0; i < 2 && r == 0; i++) {
		long long v;
		r = rpc_port_parcel_read_int64(p, &v);
	}
	return r;
}

/* Reads the arguments before the delegate; false for a method without one. */
static bool _skip_arguments(int method, rpc_port_parcel_h p)
{
	char *s = NULL;
	int v;
	switch (method) {
	case 7: case 8: case 9: case 10:
		_skip_account(p);
		return true;
	case 11:
		_skip_account(p);
		rpc_port_parcel_read_string(p, &s);
		free(s);
		return true;
	case 12: case 13: {
		_skip_account(p);
		if (method == 12)
			rpc_port_parcel_read_int32(p, &v);
		rpc_port_ProfileS_h prof = NULL;
		_rpc_port_ProfileS_read(p, &prof);
		if (prof)
			rpc_port_ProfileS_destroy(prof);
		return true;
	}
	case 14:
		_skip_account(p);
		rpc_port_parcel_read_int32(p, &v);
		return true;
	case 15:
		_skip_account(p);
		rpc_port_parcel_read_int32(p, &v);
		rpc_port_parcel_read_string(p, &s);
		free(s);
		return true;
	default:
		return false;
	}
}

/* An AccountS of the words' Field=value pairs. */
static rpc_port_AccountS_h _account_of(const std::vector<std::string> &words, size_t from, size_t to)
{
	static const std::map<std::string, int (*)(rpc_port_AccountS_h, const char *)> setters = {
		{"AccessToken", rpc_port_AccountS_set_AccessToken}, {"ApiServerUrl", rpc_port_AccountS_set_ApiServerUrl},
		{"AuthCode", rpc_port_AccountS_set_AuthCode}, {"AuthServerUrl", rpc_port_AccountS_set_AuthServerUrl},
		{"ClientId", rpc_port_AccountS_set_ClientId}, {"ClientSecret", rpc_port_AccountS_set_ClientSecret},
		{"CountryCode", rpc_port_AccountS_set_CountryCode},
		{"DeviceUniqueCode", rpc_port_AccountS_set_DeviceUniqueCode},
		{"LastAccessToken", rpc_port_AccountS_set_LastAccessToken}, {"LoginId", rpc_port_AccountS_set_LoginId},
		{"Mcc", rpc_port_AccountS_set_Mcc}, {"Password", rpc_port_AccountS_set_Password},
		{"RefreshToken", rpc_port_AccountS_set_RefreshToken}, {"Scope", rpc_port_AccountS_set_Scope},
		{"UserId", rpc_port_AccountS_set_UserId}, {"SigninAppMessage", rpc_port_AccountS_set_SigninAppMessage},
		{"Aaa", rpc_port_AccountS_set_Aaa}, {"Bbb", rpc_port_AccountS_set_Bbb}, {"Ccc", rpc_port_AccountS_set_Ccc},
		{"Reserved", rpc_port_AccountS_set_Reserved},
	};
	rpc_port_AccountS_h info = NULL;
	rpc_port_AccountS_create(&info);
	for (size_t i = from; i < to; i++) {
		std::string k, v;
		if (!_split(words[i], &k, &v))
			continue;
		auto it = setters.find(k);
		if (it != setters.end())
			it->second(info, v.c_str());
		else if (k == "TokenExpiresIn")
			rpc_port_AccountS_set_TokenExpiresIn(info, atoi(v.c_str()));
		else if (k == "TokenIssueTime")
			rpc_port_AccountS_set_TokenIssueTime(info, atoi(v.c_str()));
	}
	return info;
}

static void _send(rpc_port_parcel_h p, rpc_port_h port, const char *what)
{
	int r = rpc_port_parcel_send(p, port);
	rpc_port_parcel_destroy(p);
	if (r != RPC_PORT_ERROR_NONE)
		dlog_print(DLOG_ERROR, TAG, "account-agent %s not sent: %d", what, r);
}

static void _answer(int method, const std::vector<std::string> &rule, rpc_port_h port)
{
	std::string out;
	int result = 0;
	for (const std::string &w : rule) {
		std::string k, v;
		if (w == "event")
			break;
		if (_split(w, &k, &v) && k == "result")
			result = atoi(v.c_str());
		else if (_split(w, &k, &v) && k == "out")
			out = v;
	}
	rpc_port_parcel_h p;
	rpc_port_parcel_create(&p);
	rpc_port_parcel_write_int32(p, 0);
	if (method == 2) {
		rpc_port_parcel_write_string(p, out.c_str());
	} else if (method == 4) {
		rpc_port_parcel_write_bool(p, out == "true");
	} else if (method == 5) {
		std::vector<std::string> ids;
		std::stringstream in(out);
		std::string id;
		while (std::getline(in, id, ','))
			if (!id.empty())
				ids.push_back(id);
		rpc_port_parcel_write_array_count(p, (int)ids.size());
		for (const std::string &x : ids)
			rpc_port_parcel_write_string(p, x.c_str());
	} else if (method == 6) {
		size_t end = 0;
		while (end < rule.size() && rule[end] != "event")
			end++;
		rpc_port_AccountS_h info = _account_of(rule, 2, end);
		_rpc_port_AccountS_write(p, info);
		rpc_port_AccountS_destroy(info);
	}
	rpc_port_parcel_write_int32(p, result);
	_send(p, port, "answer");
}

static void _event(int id, int seq, const std::vector<std::string> &rule, size_t from, size_t to, rpc_port_h cb_port)
{
	int error = 0, marker = 1;
	for (size_t i = from; i < to; i++) {
		std::string k, v;
		if (!_split(rule[i], &k, &v))
			continue;
		if (k == "error")
			error = atoi(v.c_str());
		else if (k == "id")
			id = atoi(v.c_str());
		else if (k == "seq")
			seq += atoi(v.c_str());
		else if (k == "marker")
			marker = atoi(v.c_str());
	}
	rpc_port_parcel_h p;
	rpc_port_parcel_create(&p);
	rpc_port_parcel_write_int32(p, marker);
	rpc_port_parcel_write_int32(p, id);
	rpc_port_parcel_write_int32(p, seq);
	rpc_port_parcel_write_bool(p, true);
	rpc_port_parcel_write_int32(p, error);
	if (id == 1 || id == 5) {
		rpc_port_AccountS_h info = _account_of(rule, from, to);
		_rpc_port_AccountS_write(p, info);
		rpc_port_AccountS_destroy(info);
	} else if (id == 3 || id == 4) {
		/* payload=<hex>: the record's wire form, as the test built it. */
		std::string hex, bytes;
		for (size_t i = from; i < to; i++) {
			std::string k, v;
			if (_split(rule[i], &k, &v) && k == "payload")
				hex = v;
		}
		for (size_t i = 0; i + 1 < hex.size(); i += 2)
			bytes += (char)strtol(hex.substr(i, 2).c_str(), NULL, 16);
		rpc_port_parcel_h src = NULL;
		if (!bytes.empty())
			rpc_port_parcel_create_from_raw(&src, bytes.data(), (unsigned int)bytes.size());
		if (id == 3) {
			rpc_port_PlaceInfoS_h rec = NULL;
			if (src)
				_rpc_port_PlaceInfoS_read(src, &rec);
			_rpc_port_PlaceInfoS_write(p, rec);
			if (rec)
				rpc_port_PlaceInfoS_destroy(rec);
		} else {
			rpc_port_ProfileS_h rec = NULL;
			if (src)
				_rpc_port_ProfileS_read(src, &rec);
			_rpc_port_ProfileS_write(p, rec);
			if (rec)
				rpc_port_ProfileS_destroy(rec);
		}
		if (src)
			rpc_port_parcel_destroy(src);
	}
	_send(p, cb_port, "event");
}

/* The events of one request, raised now or after its delay. */
struct pending_events {
	int id, seq;
	std::vector<std::string> rule;
	rpc_port_h cb_port;
};

static Eina_Bool _raise_events(void *data)
{
	pending_events *e = static_cast<pending_events *>(data);
	for (size_t i = 0; i < e->rule.size(); i++) {
		if (e->rule[i] != "event" || !e->cb_port)
			continue;
		size_t end = i + 1;
		while (end < e->rule.size() && e->rule[end] != "event")
			end++;
		_event(e->id, e->seq, e->rule, i + 1, end, e->cb_port);
	}
	delete e;
	return ECORE_CALLBACK_CANCEL;
}

/* Events held until a file exists: looked for every 50 ms. */
struct held_events {
	std::string path;
	pending_events *events;
};

static Eina_Bool _release_held(void *data)
{
	held_events *h = static_cast<held_events *>(data);
	if (access(h->path.c_str(), F_OK) != 0)
		return ECORE_CALLBACK_RENEW;
	dlog_print(DLOG_INFO, TAG, "account-agent releases its held events");
	_raise_events(h->events);
	delete h;
	return ECORE_CALLBACK_CANCEL;
}

/* Closing the stub drops every connection; the agent listens anew. */
static Eina_Bool _drop(void *)
{
	dlog_print(DLOG_INFO, TAG, "account-agent drops its connections");
	if (agent_stub)
		rpc_port_stub_destroy(agent_stub);
	agent_stub = NULL;
	return ECORE_CALLBACK_CANCEL;
}

static int _on_received(const char *sender, const char *instance, rpc_port_h port, void *)
{
	rpc_port_parcel_h p;
	if (rpc_port_parcel_create_from_port(&p, port) != RPC_PORT_ERROR_NONE)
		return -1;
	void *raw = NULL;
	unsigned int size = 0;
	rpc_port_parcel_get_raw(p, &raw, &size);
	int method = -1;
	rpc_port_parcel_read_int32(p, &method);
	char *who = tnhost_json_quote(sender);
	std::string line = "{\"rpc\": " + std::to_string(method) + ", \"sender\": " + who + ", \"raw\": \"" +
			   _hex(raw, size) + "\"}";
	free(who);
	tnhost_record_append("account-agent.jsonl", line.c_str());
	dlog_print(DLOG_INFO, TAG, "account-agent rpc %d from %s", method, sender);

	int did = 0, seq = 0;
	bool once = false, has_delegate = _skip_arguments(method, p);
	if (has_delegate) {
		rpc_port_parcel_read_int32(p, &did);
		rpc_port_parcel_read_int32(p, &seq);
		rpc_port_parcel_read_bool(p, &once);
	}
	rpc_port_parcel_destroy(p);

	std::vector<std::string> rule = _rule("rpc", std::to_string(method));
	for (const std::string &w : rule)
		if (w == "silent")
			return 0;
	for (const std::string &w : rule) {
		if (w == "event")
			break;
		if (w == "stray") {
			rpc_port_parcel_h s;
			rpc_port_parcel_create(&s);
			rpc_port_parcel_write_int32(s, 1);
			rpc_port_parcel_write_int32(s, 99);
			_send(s, port, "stray parcel");
		}
	}
	_answer(method, rule, port);
	rpc_port_h cb_port = NULL;
	rpc_port_stub_get_port(agent_stub, RPC_PORT_PORT_CALLBACK, instance, &cb_port);
	pending_events *events = new pending_events{has_delegate ? did : 1, seq, rule, cb_port};
	int delay_ms = 0;
	std::string hold;
	for (const std::string &w : rule) {
		std::string k, v;
		if (w == "event")
			break;
		if (_split(w, &k, &v) && k == "delay")
			delay_ms = atoi(v.c_str());
		if (_split(w, &k, &v) && k == "hold")
			hold = v;
	}
	if (!hold.empty())
		ecore_timer_add(0.05, _release_held, new held_events{hold, events});
	else if (delay_ms > 0)
		ecore_timer_add(delay_ms / 1000.0, _raise_events, events);
	else
		_raise_events(events);
	for (const std::string &w : rule) {
		if (w == "drop") {
			ecore_timer_add(0.05, _drop, NULL);
			break;
		}
	}
	return 0;
}

static void _on_connected(const char *sender, const char *, void *)
{
	dlog_print(DLOG_INFO, TAG, "account-agent connected %s", sender);
}

static void _on_disconnected(const char *sender, const char *, void *)
{
	dlog_print(DLOG_INFO, TAG, "account-agent disconnected %s", sender);
}

/* ---- app-control ---------------------------------------------------------------- */

struct extra_walk {
	std::string json;
	bool has_pw;
};

static bool _collect_extra(app_control_h a, const char *key, void *data)
{
	extra_walk *w = static_cast<extra_walk *>(data);
	char *value = NULL;
	app_control_get_extra_data(a, key, &value);
	char *k = tnhost_json_quote(key), *v = tnhost_json_quote(value ? value : "");
	w->json += std::string(w->json.empty() ? "" : ", ") + k + ": " + v;
	free(k);
	free(v);
	free(value);
	if (strcmp(key, "pw") == 0)
		w->has_pw = true;
	return true;
}

static void _on_app_control(app_control_h request, void *)
{
	char *op = NULL, *caller = NULL;
	app_control_get_operation(request, &op);
	app_control_get_caller(request, &caller);
	extra_walk w = {"", false};
	app_control_foreach_extra_data(request, _collect_extra, &w);
	if (!caller && w.json.empty() && op && strcmp(op, APP_CONTROL_OPERATION_DEFAULT) == 0) {
		/* The start without a request. */
		free(op);
		return;
	}
	char *qop = tnhost_json_quote(op ? op : ""), *qcaller = tnhost_json_quote(caller ? caller : "");
	std::string line = std::string("{\"op\": ") + qop + ", \"caller\": " + qcaller + ", \"extra\": {" + w.json + "}}";
	free(qop);
	free(qcaller);
	tnhost_record_append("account-agent.jsonl", line.c_str());
	std::string word = op ? op : "";
	size_t slash = word.rfind('/');
	if (slash != std::string::npos)
		word = word.substr(slash + 1);
	dlog_print(DLOG_INFO, TAG, "account-agent op %s from %s", word.c_str(), caller ? caller : "(none)");

	bool wants_reply = false;
	app_control_is_reply_requested(request, &wants_reply);
	std::vector<std::string> rule = _rule("op", word);
	app_control_h reply = NULL;
	app_control_create(&reply);
	int result = 0;
	bool noreply = false;
	/* The platform's caller id, never the request's data, decides who may
	 * sign in with a password. */
	if (w.has_pw && (!caller || strcmp(caller, NORVALE_ACCOUNT_AGENT_UI_APP_ID) != 0)) {
		dlog_print(DLOG_ERROR, TAG, "account-agent: password sign-in from %s refused", caller ? caller : "(none)");
		result = -1;
		app_control_add_extra_data(reply, "error_code", "-13");
	} else {
		for (size_t i = 2; i < rule.size(); i++) {
			std::string k, v;
			if (rule[i] == "noreply")
				noreply = true;
			else if (_split(rule[i], &k, &v) && k == "result")
				result = atoi(v.c_str());
			else if (_split(rule[i], &k, &v))
				app_control_add_extra_data(reply, k.c_str(), v.c_str());
		}
	}
	if (wants_reply && !noreply)
		app_control_reply_to_launch_request(reply, request, (app_control_result_e)result);
	app_control_destroy(reply);
	free(op);
	free(caller);
}

/* ---- life cycle ------------------------------------------------------------------ */

static bool _listen(void)
{
	if (rpc_port_stub_create(&agent_stub, "AccountSvc") != RPC_PORT_ERROR_NONE)
		return false;
	rpc_port_stub_add_connected_event_cb(agent_stub, _on_connected, NULL);
	rpc_port_stub_add_disconnected_event_cb(agent_stub, _on_disconnected, NULL);
	rpc_port_stub_add_received_event_cb(agent_stub, _on_received, NULL);
	if (!_rule("trusted", "").empty())
		rpc_port_stub_set_trusted(agent_stub, true);
	return rpc_port_stub_listen(agent_stub) == RPC_PORT_ERROR_NONE;
}

/* After a drop the agent listens again, as a restarted agent would. */
static Eina_Bool _relisten(void *)
{
	if (!agent_stub && _listen())
		dlog_print(DLOG_INFO, TAG, "account-agent listening again");
	return ECORE_CALLBACK_RENEW;
}

static bool _create(void *)
{
	if (!_listen()) {
		dlog_print(DLOG_ERROR, TAG, "account-agent cannot listen");
		return false;
	}
	ecore_timer_add(0.2, _relisten, NULL);
	dlog_print(DLOG_INFO, TAG, "account-agent ready");
	return true;
}

static void _terminate(void *)
{
	if (agent_stub)
		rpc_port_stub_destroy(agent_stub);
	agent_stub = NULL;
}

int main(int argc, char **argv)
{
	service_app_lifecycle_callback_s cbs = {_create, _terminate, _on_app_control};
	return service_app_main(argc, argv, &cbs, NULL);
}
