/*
 * Gives a test a host root of its own, an agent process steered by a script file, and small
 * objects that turn callbacks into counters and values. AgentHost passes the script's path through
 * an environment variable and later filters the agent's record lines by their opening text. Answer
 * and Connection own the handles they receive and release them on destruction. Connection hands
 * its own address to the library, so it must stay in place while connected.
 */
#include "account_test_support.h"

#include <norvale_account_private.h>
#include <rpc_port_parcel.h>
#include <tnhost.h>

#include <stdlib.h>
#include <string.h>

namespace accounttest {

const char *kAgent = "com.norvale.tizen.norvale-account";
const char *kClient = "tn.test.account-client";

AgentHost::AgentHost(const char *level, const char *client) : root(nullptr)
{
	if (level)
		tnhost_registry_set_metadata(kAgent, "norvale-velisto-service-api-level", level);
	if (client) {
		tnhost_registry_add(client, "/bin/true", "service", "tn.test", "1.0.0");
		tnhost_app_attach(client);
	}
	// Creates an empty script and sets the variable, so an agent started without a script still
	// finds a file.
	script("");
}

AgentHost::~AgentHost()
{
	unsetenv("TN_ACCOUNT_AGENT_SCRIPT");
}

void AgentHost::script(const std::string &text)
{
	std::string path = root.file("agent.script");
	setenv("TN_ACCOUNT_AGENT_SCRIPT", path.c_str(), 1);
	tnhost_write_file_atomic(path.c_str(), text.data(), text.size(), 0644);
}

bool AgentHost::start_agent()
{
	tntest::spawn(AGENT_PATH, {}, {std::string("TN_APP_ID=") + kAgent});
	return root.wait_log("account-agent ready", 10000);
}

std::vector<std::string> AgentHost::records() const
{
	return root.records("account-agent.jsonl");
}

std::vector<std::string> AgentHost::rpc_records(int method) const
{
	std::vector<std::string> out;
	// The trailing comma ends the number: the key for method 1 does not match a record of method
	// 14.
	std::string key = "{\"rpc\": " + std::to_string(method) + ",";
	for (const std::string &r : records())
		if (r.compare(0, key.size(), key) == 0)
			out.push_back(r);
	return out;
}

std::vector<std::string> AgentHost::op_records(const std::string &word) const
{
	std::vector<std::string> out;
	// The slash and the closing quote bound the word, so "signin" does not match a record ending
	// in "/signinwithauthcode".
	for (const std::string &r : records())
		if (r.compare(0, 7, "{\"op\": ") == 0 && r.find("/" + word + "\"") != std::string::npos)
			out.push_back(r);
	return out;
}

std::string AgentHost::raw_of(const std::string &record)
{
	size_t at = record.find("\"raw\": \"");
	if (at == std::string::npos)
		return "";
	// Skips the 8 characters of the marker itself; the value runs up to the next quote.
	at += 8;
	return record.substr(at, record.find('"', at) - at);
}

void AgentHost::uninstall_agent()
{
	// Registers the same app id under another package, which leaves the agent's own package
	// without it.
	tnhost_registry_add(kAgent, AGENT_PATH, "service", "tn.test.elsewhere", "1.0.0");
}

void AgentHost::set_profile(const char *profile)
{
	tnhost_state_set("system", NULL, "http://tizen.org/feature/profile", profile);
}

void AgentHost::add_account(int n, const char *user_name, const char *default_mark, const char *package)
{
	std::string group = "account " + std::to_string(n);
	tnhost_state_set("account", group.c_str(), "package", package);
	if (user_name)
		tnhost_state_set("account", group.c_str(), "user_name", user_name);
	if (default_mark)
		tnhost_state_set("account", group.c_str(), "custom.default", default_mark);
}

Answer::~Answer()
{
	if (response)
		norvale_account_destroy(response);
}

std::string Answer::str(int id) const
{
	char *v = nullptr;
	int r = norvale_account_util_get_property_str(response, id, &v);
	if (r != 0)
		return "<" + std::to_string(r) + ">";
	std::string s = v;
	free(v);
	return s;
}

int Answer::boolean(int id) const
{
	bool v = false;
	int r = norvale_account_util_get_property_bool(response, id, &v);
	return r != 0 ? r : (int)v;
}

int Answer::integer(int id) const
{
	int v = 0;
	int r = norvale_account_util_get_property_int(response, id, &v);
	return r != 0 ? r : v;
}

void on_answer(int error, norvale_account_h response, void *user_data)
{
	Answer *a = static_cast<Answer *>(user_data);
	a->calls++;
	a->error = error;
	// A repeated answer replaces the earlier response, which is freed first; calls still counts
	// both.
	if (a->response)
		norvale_account_destroy(a->response);
	a->response = response;
}

static void on_connect(int error, int status, void *user_data)
{
	Connection *c = static_cast<Connection *>(user_data);
	c->events++;
	c->error = error;
	c->status = status;
}

int Connection::connect()
{
	int r = norvale_account_connect(&h, on_connect, this);
	if (r != 0)
		return r;
	tntest::run_until([&] { return events > 0; }, 10000);
	return 0;
}

Connection::~Connection()
{
	// A test that disconnects by itself sets h to null to prevent a second disconnect.
	if (h)
		norvale_account_disconnect(h);
}

std::string hex_of(void *parcel)
{
	void *raw = nullptr;
	unsigned int size = 0;
	rpc_port_parcel_get_raw(static_cast<rpc_port_parcel_h>(parcel), &raw, &size);
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (unsigned int i = 0; i < size; i++) {
		unsigned char c = static_cast<unsigned char *>(raw)[i];
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

} // namespace accounttest
