/* The simulated phone (tests/peers/phone) as a child process of a test:
 * its records read back as parsed JSON, its control socket written to. */
#ifndef IAP_PHONE_PEER_H
#define IAP_PHONE_PEER_H

#include <json-glib/json-glib.h>

#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_root.h"

#ifndef TN_PHONE_PEER
#error "TN_PHONE_PEER names tests/peers/phone/phone.py"
#endif

namespace iaptest {

/* One record line, parsed; msg is the "msg" member written back as compact
 * JSON text (members in the phone's order). */
struct Record {
	std::string event, what, hex, msg, why, line;
	int seq = -1;
	bool ok = false;
};

inline std::string json_text(JsonNode *node)
{
	if (!node)
		return "";
	JsonGenerator *gen = json_generator_new();
	json_generator_set_root(gen, node);
	char *text = json_generator_to_data(gen, NULL);
	std::string s = text ? text : "";
	g_free(text);
	g_object_unref(gen);
	return s;
}

/* JSON text normalised through json-glib (compact, order kept). */
inline std::string normalise(const std::string &json)
{
	JsonParser *p = json_parser_new();
	std::string out;
	if (json_parser_load_from_data(p, json.c_str(), -1, NULL))
		out = json_text(json_parser_get_root(p));
	g_object_unref(p);
	return out;
}

class PhonePeer {
public:
	static constexpr const char *kAddress = "AA:BB:CC:DD:EE:01";

	/* script: the JSON text of the phone's script file. */
	PhonePeer(const tntest::TestRoot &root, const std::string &script, const char *address = kAddress)
		: root_(root)
	{
		record_ = root.file("phone-record.jsonl");
		std::string script_path = root.file("phone-script.json");
		std::ofstream(script_path) << script;
		control_ = root.file("run/bt/phone-control.sock");
		pid_ = tntest::spawn("/usr/bin/python3", {TN_PHONE_PEER, "--root", root.path(), "--address", address,
							"--record", record_, "--script", script_path});
		tntest::run_until([&] { return !find("listening").empty() || !find("waiting").empty(); }, 10000);
	}
	~PhonePeer() { stop(); }

	void stop()
	{
		if (pid_ > 0) {
			kill(pid_, SIGTERM);
			waitpid(pid_, NULL, 0);
			pid_ = -1;
		}
	}

	std::vector<Record> records() const
	{
		std::vector<Record> out;
		std::istringstream in(tntest::read_file(record_));
		std::string l;
		while (std::getline(in, l)) {
			JsonParser *p = json_parser_new();
			if (json_parser_load_from_data(p, l.c_str(), -1, NULL)) {
				JsonObject *o = json_node_get_object(json_parser_get_root(p));
				Record r;
				r.line = l;
				r.event = json_object_get_string_member_with_default(o, "event", "");
				r.what = json_object_get_string_member_with_default(o, "what", "");
				r.hex = json_object_get_string_member_with_default(o, "hex", "");
				r.why = json_object_get_string_member_with_default(o, "why", "");
				r.seq = (int)json_object_get_int_member_with_default(o, "seq", -1);
				r.ok = json_object_get_boolean_member_with_default(o, "ok", FALSE);
				if (json_object_has_member(o, "msg"))
					r.msg = json_text(json_object_get_member(o, "msg"));
				if (json_object_has_member(o, "request"))
					r.msg = json_text(json_object_get_member(o, "request"));
				out.push_back(r);
			}
			g_object_unref(p);
		}
		return out;
	}

	std::vector<Record> find(const std::string &event) const
	{
		std::vector<Record> out;
		for (const Record &r : records())
			if (r.event == event)
				out.push_back(r);
		return out;
	}

	/* Data frames the phone received whose message starts with prefix. */
	std::vector<Record> frames(const std::string &prefix = "") const
	{
		std::vector<Record> out;
		for (const Record &r : find("frame"))
			if (r.msg.compare(0, prefix.size(), prefix) == 0)
				out.push_back(r);
		return out;
	}

	bool wait(const std::function<bool()> &pred, int timeout_ms = 5000) const
	{
		return tntest::run_until(pred, timeout_ms);
	}

	/* Sends one command line and waits (running the main loop) until the
	 * phone has carried it out: a write of a megabyte lasts as long as the
	 * service takes to read it, seconds on a loaded machine. */
	bool command(const std::string &json_line)
	{
		size_t before = find("command_done").size();
		int fd = socket(AF_UNIX, SOCK_STREAM, 0);
		struct sockaddr_un sa;
		memset(&sa, 0, sizeof(sa));
		sa.sun_family = AF_UNIX;
		strncpy(sa.sun_path, control_.c_str(), sizeof(sa.sun_path) - 1);
		bool ok = connect(fd, (struct sockaddr *)&sa, sizeof(sa)) == 0;
		std::string line = json_line + "\n";
		if (ok)
			ok = write(fd, line.data(), line.size()) == (ssize_t)line.size();
		close(fd);
		return ok && wait([&] { return find("command_done").size() > before; }, 30000);
	}

	const std::string &rfcomm_dir() const { return root_.path(); }

private:
	const tntest::TestRoot &root_;
	std::string record_, control_;
	int pid_ = -1;
};

} // namespace iaptest

#endif
