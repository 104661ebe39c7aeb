/* The stand-in voice assistant: connects to a host's voice endpoint (the
 * rpc-port "message") as the platform's assistant would and runs a script.
 *
 *   tn-voxla-assistant <host app id> <command>...
 *
 * It runs as the app $TN_APP_ID (default com.norvale.tizen.voxla). Each
 * command is one argument:
 *   setcb [id seq once]   register the response channel (default 1 1 1)
 *   unsetcb               remove it
 *   send <key=value>...   send a request bundle; requestId=<n> is sent as
 *                         8 bytes in this machine's order, requestId=hex:<hex>
 *                         as those bytes, array:<key>=<a>|<b> as a string array
 *   method <n>            send a parcel holding only the method id n
 *   wait <ms>             keep listening for ms milliseconds
 *   expect <n>            wait (up to 40 s) until n responses came in all
 * Replies and responses are printed and logged under "VOXLA_ASSISTANT":
 *   "assistant reply <method> <marker> <value>"
 *   "assistant response <n> id=.. seq=.. once=.. from=.. <key>=<value>..."
 * Exit code 0, 3 when the host rejected the connection, 2 on a bad script. */
#include <bundle.h>
#include <dlog.h>
#include <rpc_port.h>
#include <rpc_port_parcel.h>
#include <tnhost.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#define TAG "VOXLA_ASSISTANT"

// The event callbacks fill in the port and the flags, and main and _run poll them as the end
// conditions of their main-loop waits. main_port is set by the connected event, so nothing can be
// sent before it.
static rpc_port_proxy_h proxy;
static rpc_port_h main_port;
static bool connected, rejected, disconnected;
static int responses;

static void _say(const std::string &line)
{
	printf("%s\n", line.c_str());
	// Stdout is fully buffered when it goes to a pipe; without the flush, a test reading it would
	// see the lines late.
	fflush(stdout);
	dlog_print(DLOG_INFO, TAG, "%s", line.c_str());
}

static void _on_connected(const char *, const char *, rpc_port_h port, void *)
{
	main_port = port;
	connected = true;
}

static void _on_rejected(const char *endpoint, const char *, void *)
{
	// Ends the wait for a connection in main at once instead of after its 5 seconds.
	rejected = true;
	_say(std::string("assistant rejected by ") + endpoint + " " + std::to_string(rpc_port_get_last_result()));
}

static void _on_disconnected(const char *endpoint, const char *, void *)
{
	// Also ends a running expect, which could gain no more responses from a host that has gone.
	disconnected = true;
	_say(std::string("assistant disconnected from ") + endpoint);
}

struct kv_text {
	std::string text;
};

// Appends one pair of a bundle as " key=value" to the kv_text behind data. Byte values are written
// as two hex digits each, high half first, so the bytes 2a 00 become "hex:2a00"; other values are
// taken as C strings, and a null one leaves "key=".
static void _collect(const char *key, const int type, const bundle_keyval_t *kv, void *data)
{
	std::string &out = static_cast<kv_text *>(data)->text;
	void *val = NULL;
	size_t size = 0;
	bundle_keyval_get_basic_val(const_cast<bundle_keyval_t *>(kv), &val, &size);
	out += " ";
	out += key;
	out += "=";
	if (type == BUNDLE_TYPE_BYTE) {
		static const char hex[] = "0123456789abcdef";
		out += "hex:";
		for (size_t i = 0; i < size; i++) {
			out += hex[static_cast<unsigned char *>(val)[i] >> 4];
			out += hex[static_cast<unsigned char *>(val)[i] & 15];
		}
	} else if (val) {
		out += static_cast<const char *>(val);
	}
}

static void _on_received(const char *, const char *, void *)
{
	// Responses come in on the callback port; the replies to setcb and unsetcb are read from
	// main_port instead, so the two never mix.
	rpc_port_h cb = NULL;
	rpc_port_parcel_h p;
	if (rpc_port_proxy_get_port(proxy, RPC_PORT_PORT_CALLBACK, &cb) != RPC_PORT_ERROR_NONE ||
	    rpc_port_parcel_create_from_port(&p, cb) != RPC_PORT_ERROR_NONE)
		return;
	// The reads below must keep the order in which the host writes the fields. A number that could
	// not be read shows as -1 in the printed line.
	int marker = -1, id = -1, seq = -1;
	bool once = false;
	char *from = NULL;
	bundle *b = NULL;
	rpc_port_parcel_read_int32(p, &marker);
	rpc_port_parcel_read_int32(p, &id);
	rpc_port_parcel_read_int32(p, &seq);
	rpc_port_parcel_read_bool(p, &once);
	rpc_port_parcel_read_string(p, &from);
	int r = rpc_port_parcel_read_bundle(p, &b);
	rpc_port_parcel_destroy(p);
	kv_text kv;
	bundle_foreach(b, _collect, &kv);
	// Counts over the whole run and is never reset; expect compares against this total.
	responses++;
	_say("assistant response " + std::to_string(responses) + " marker=" + std::to_string(marker) +
	     " id=" + std::to_string(id) + " seq=" + std::to_string(seq) + " once=" + std::to_string(once) +
	     " from=" + from + (r == RPC_PORT_ERROR_NONE ? "" : " (bad bundle)") + kv.text);
	free(from);
	bundle_free(b);
}

// Splits at runs of spaces, so "send a=1  b=2" gives three words and trailing spaces add none. A
// value in a script therefore cannot hold a space.
static std::vector<std::string> _words(const std::string &s)
{
	std::vector<std::string> out;
	size_t i = 0;
	while (i < s.size()) {
		while (i < s.size() && s[i] == ' ')
			i++;
		size_t j = s.find(' ', i);
		if (j == std::string::npos)
			j = s.size();
		if (j > i)
			out.push_back(s.substr(i, j - i));
		i = j;
	}
	return out;
}

// Takes over the parcel: it is destroyed whether or not the send worked, so callers must not touch
// p afterwards. On false, no reply is to be expected.
static bool _send_parcel(rpc_port_parcel_h p)
{
	int r = rpc_port_parcel_send(p, main_port);
	rpc_port_parcel_destroy(p);
	if (r != RPC_PORT_ERROR_NONE)
		_say("assistant send failed " + std::to_string(r));
	return r == RPC_PORT_ERROR_NONE;
}

// Reads the reply directly from the main port rather than through an event, so it belongs right
// after a successful send of a method that answers. The reply is a marker followed by a value.
static void _read_reply(const char *method)
{
	rpc_port_parcel_h p;
	if (rpc_port_parcel_create_from_port(&p, main_port) != RPC_PORT_ERROR_NONE) {
		_say(std::string("assistant reply ") + method + " none");
		return;
	}
	int marker = -1, value = -1;
	rpc_port_parcel_read_int32(p, &marker);
	rpc_port_parcel_read_int32(p, &value);
	rpc_port_parcel_destroy(p);
	_say(std::string("assistant reply ") + method + " " + std::to_string(marker) + " " + std::to_string(value));
}

// Appends one byte for each two digits, "2a00" giving 2a and 00. An odd number of digits is
// refused, an empty text gives no bytes.
static bool _unhex(const std::string &hex, std::string *out)
{
	if (hex.size() % 2)
		return false;
	for (size_t i = 0; i < hex.size(); i += 2)
		out->push_back((char)strtol(hex.substr(i, 2).c_str(), NULL, 16));
	return true;
}

static bool _send(const std::vector<std::string> &w)
{
	bundle *b = bundle_create();
	for (size_t i = 1; i < w.size(); i++) {
		// Only the first equals sign splits, so "a=b=c" is the key a with the value "b=c".
		size_t eq = w[i].find('=');
		if (eq == std::string::npos) {
			bundle_free(b);
			return false;
		}
		std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
		if (key == "requestId") {
			std::string bytes;
			if (value.compare(0, 4, "hex:") == 0) {
				if (!_unhex(value.substr(4), &bytes)) {
					bundle_free(b);
					return false;
				}
			} else {
				unsigned long long n = strtoull(value.c_str(), NULL, 10);
				// The number's memory is copied as it stands: on a little-endian machine 42
				// becomes 2a followed by seven zero bytes.
				bytes.assign(reinterpret_cast<const char *>(&n), sizeof(n));
			}
			bundle_add_byte(b, "requestId", bytes.data(), bytes.size());
		} else if (key.compare(0, 6, "array:") == 0) {
			std::vector<std::string> parts;
			size_t s = 0, bar;
			while ((bar = value.find('|', s)) != std::string::npos) {
				parts.push_back(value.substr(s, bar - s));
				s = bar + 1;
			}
			// The text after the last bar is always a part, so "a|b" gives two strings and an
			// empty value gives one empty string.
			parts.push_back(value.substr(s));
			// These pointers lead into the strings of parts, which must stay unchanged until the
			// array has been added.
			std::vector<const char *> ptrs;
			for (auto &x : parts)
				ptrs.push_back(x.c_str());
			bundle_add_str_array(b, key.substr(6).c_str(), ptrs.data(), (int)ptrs.size());
		} else {
			bundle_add_str(b, key.c_str(), value.c_str());
		}
	}
	rpc_port_parcel_h p;
	rpc_port_parcel_create(&p);
	// Each request parcel starts with its method id: 2 for setcb, 3 for unsetcb, 4 for a request
	// bundle. The arguments follow in a fixed order.
	rpc_port_parcel_write_int32(p, 4);
	rpc_port_parcel_write_bundle(p, b);
	bundle_free(b);
	return _send_parcel(p);
}

// Runs one command of the script. False makes main stop the script with status 2, as for an
// unknown verb or a wrong number of words after method, wait or expect; an empty command does
// nothing.
static bool _run(const std::string &command)
{
	std::vector<std::string> w = _words(command);
	if (w.empty())
		return true;
	const std::string &verb = w[0];
	if (verb == "setcb") {
		rpc_port_parcel_h p;
		rpc_port_parcel_create(&p);
		rpc_port_parcel_write_int32(p, 2);
		// Left-out arguments fall back one by one: "setcb 5" sends id 5, seq 1 and once true,
		// while "setcb 5 2 0" sends once false.
		rpc_port_parcel_write_int32(p, w.size() > 1 ? atoi(w[1].c_str()) : 1);
		rpc_port_parcel_write_int32(p, w.size() > 2 ? atoi(w[2].c_str()) : 1);
		rpc_port_parcel_write_bool(p, w.size() > 3 ? atoi(w[3].c_str()) != 0 : true);
		if (_send_parcel(p))
			_read_reply("setcb");
		return true;
	}
	if (verb == "unsetcb") {
		rpc_port_parcel_h p;
		rpc_port_parcel_create(&p);
		rpc_port_parcel_write_int32(p, 3);
		if (_send_parcel(p))
			_read_reply("unsetcb");
		return true;
	}
	if (verb == "send")
		return _send(w);
	if (verb == "method" && w.size() == 2) {
		rpc_port_parcel_h p;
		rpc_port_parcel_create(&p);
		rpc_port_parcel_write_int32(p, atoi(w[1].c_str()));
		_send_parcel(p);
		return true;
	}
	if (verb == "wait" && w.size() == 2) {
		// The condition never holds, so the loop runs for the full time and responses are printed
		// as they come in.
		tnhost_mainloop_run_until([](void *) { return false; }, NULL, atoi(w[1].c_str()));
		return true;
	}
	if (verb == "expect" && w.size() == 2) {
		// Static because the condition is passed as a plain function, so its lambda cannot capture
		// a local.
		static int want;
		want = atoi(w[1].c_str());
		// The count includes earlier responses: "expect 2" after a met "expect 1" waits for one
		// more. A disconnection ends the wait without the timeout line.
		if (!tnhost_mainloop_run_until([](void *) { return responses >= want || disconnected; }, NULL, 40000))
			_say("assistant expect timed out at " + std::to_string(responses));
		return true;
	}
	return false;
}

int main(int argc, char **argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: %s <host app id> <command>...\n", argv[0]);
		return 2;
	}
	const char *self = getenv("TN_APP_ID");
	if (!self || !*self)
		self = "com.norvale.tizen.voxla";
	tnhost_mainloop_init();
	if (tnhost_app_attach(self) != 0) {
		fprintf(stderr, "cannot run as %s\n", self);
		return 2;
	}
	rpc_port_proxy_create(&proxy);
	// The callbacks are in place before the connect, so its outcome cannot arrive unseen.
	rpc_port_proxy_add_connected_event_cb(proxy, _on_connected, NULL);
	rpc_port_proxy_add_rejected_event_cb(proxy, _on_rejected, NULL);
	rpc_port_proxy_add_disconnected_event_cb(proxy, _on_disconnected, NULL);
	rpc_port_proxy_add_received_event_cb(proxy, _on_received, NULL);
	int r = rpc_port_proxy_connect(proxy, argv[1], "message");
	if (r != RPC_PORT_ERROR_NONE) {
		_say("assistant cannot connect " + std::to_string(r));
		tnhost_app_detach();
		return 3;
	}
	// A successful connect call only starts the connection; the outcome comes as an event while
	// the loop runs. With neither event in 5 seconds the status is 3 and no command runs.
	tnhost_mainloop_run_until([](void *) { return connected || rejected; }, NULL, 5000);
	int status = connected ? 0 : 3;
	if (connected)
		_say(std::string("assistant connected as ") + self);
	for (int i = 2; connected && i < argc; i++) {
		if (!_run(argv[i])) {
			_say(std::string("assistant bad command: ") + argv[i]);
			status = 2;
			break;
		}
	}
	rpc_port_proxy_destroy(proxy);
	tnhost_app_detach();
	return status;
}
