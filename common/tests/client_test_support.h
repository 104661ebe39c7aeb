/* Shared fixture of the client library's tests: a host root where this
 * test process is the main program (com.tunelox.w-tunelox) and the
 * service's id starts the fake server (tests/peers/fake-server). */
#ifndef CLIENT_TEST_SUPPORT_H
#define CLIENT_TEST_SUPPORT_H

#include <app_control.h>
#include <bundle.h>
#include <message_port.h>
#include <tnhost.h>

#include <glib.h>
#include <gtest/gtest.h>
#include <json-glib/json-glib.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "test_root.h"
#include "tqc-client-wire.h"

namespace tqctest {

const char *const kPackage = "com.tunelox.w-tunelox";
const char *const kFakeId = "tn.test.fake-server";

/* One bundle the fake server received. */
struct Msg {
	// The record's "from" member, as the fake server wrote it.
	std::string from;
	// A record holds each key as a triple of texts, [name, type, value]; parse_records fills these
	// by position.
	struct Key {
		std::string name, type, value;
	};
	std::vector<Key> keys;
	// Linear search; the first key of that name wins. The pointer points into keys, so it must not
	// outlive this Msg.
	const Key *find(const std::string &k) const
	{
		for (const Key &key : keys)
			if (key.name == k)
				return &key;
		return nullptr;
	}
	// A missing key gives "<absent>", which a test can tell from a key holding an empty text.
	std::string str(const std::string &k) const
	{
		const Key *key = find(k);
		return key ? key->value : "<absent>";
	}
	std::string id() const { return str(TQC_KEY_MSG_ID); }
};

// Lines that do not parse are skipped, so the result can be shorter than lines; wait_received
// polls, and a line still being written then counts on a later pass.
inline std::vector<Msg> parse_records(const std::vector<std::string> &lines)
{
	std::vector<Msg> out;
	for (const std::string &l : lines) {
		JsonParser *p = json_parser_new();
		if (json_parser_load_from_data(p, l.c_str(), -1, NULL)) {
			JsonObject *o = json_node_get_object(json_parser_get_root(p));
			Msg m;
			m.from = json_object_get_string_member(o, "from");
			JsonArray *keys = json_object_get_array_member(o, "keys");
			for (guint i = 0; i < json_array_get_length(keys); i++) {
				JsonArray *k = json_array_get_array_element(keys, i);
				m.keys.push_back({json_array_get_string_element(k, 0), json_array_get_string_element(k, 1),
						  json_array_get_string_element(k, 2)});
			}
			out.push_back(m);
		}
		g_object_unref(p);
	}
	return out;
}

class ClientFixture : public ::testing::Test {
protected:
	std::unique_ptr<tntest::TestRoot> root;

	void SetUp() override
	{
		root.reset(new tntest::TestRoot());
		tnhost_registry_add(TQC_MAIN_APP_ID, "/bin/false", "ui", kPackage, "1.0.0");
		tnhost_app_info_s info = {};
		// The fake server's own entry supplies the executable, which is then registered again
		// under the service's id, so launching the service runs the fake. info owns exec and is
		// cleared after that use.
		ASSERT_EQ(0, tnhost_registry_lookup(kFakeId, &info));
		tnhost_registry_add(TQC_SERVICE_APP_ID, info.exec, "service", kPackage, "1.0.0");
		tnhost_app_info_clear(&info);
		// Attached last, once the main program's id is in the registry.
		ASSERT_EQ(0, tnhost_app_attach(TQC_MAIN_APP_ID));
	}

	void TearDown() override { root.reset(); }

	std::vector<Msg> received() const { return parse_records(root->records("fake-server.jsonl")); }

	// n is the total since the root was made, not the number of new messages: with two received,
	// waiting for one more takes n = 3.
	bool wait_received(size_t n, int timeout_ms = 8000) const
	{
		return tntest::run_until([&] { return received().size() >= n; }, timeout_ms);
	}

	static bool service_port_up()
	{
		bool exist = false;
		message_port_check_remote_port(TQC_SERVICE_APP_ID, TQC_SERVICE_PORT, &exist);
		return exist;
	}

	/* Launches app_id with text extras. */
	static int launch(const char *app_id, const std::vector<std::pair<std::string, std::string>> &extras = {})
	{
		app_control_h a;
		app_control_create(&a);
		app_control_set_app_id(a, app_id);
		for (const auto &e : extras)
			app_control_add_extra_data(a, e.first.c_str(), e.second.c_str());
		int ret = app_control_send_launch_request(a, NULL, NULL);
		app_control_destroy(a);
		return ret;
	}

	// A successful launch request does not mean the service is up, so this polls until its port is
	// registered.
	void start_service()
	{
		ASSERT_EQ(0, launch(TQC_SERVICE_APP_ID));
		ASSERT_TRUE(tntest::run_until(service_port_up, 8000));
	}

	int launches_of_service() const
	{
		int n = 0;
		// Matches the record's exact text, including the space after the colon.
		for (const std::string &l : root->records("launches.jsonl"))
			if (l.find("\"to\": \"com.tunelox.w-tunelox.server\"") != std::string::npos)
				n++;
		return n;
	}

	/* Has `from` (the service by default) send b to this program's port,
	 * and runs the main loop until it arrived. Frees b. */
	void send_from(bundle *b, const char *from = TQC_SERVICE_APP_ID)
	{
		bundle_raw *raw = NULL;
		int len = 0;
		ASSERT_EQ(0, bundle_encode(b, &raw, &len));
		// Launch extras are text, so the encoded bundle travels as base64.
		gchar *b64 = g_base64_encode(raw, (gsize)len);
		free(raw);
		bundle_free(b);
		const std::string mark = "fake-server sent ";
		// Counted before the launch, so earlier sends do not end the wait: with two marks logged,
		// it ends at the third.
		size_t before = count_log(mark);
		int ret = launch(from, {{"send", b64}});
		g_free(b64);
		ASSERT_EQ(0, ret);
		ASSERT_TRUE(tntest::run_until([&] { return count_log(mark) > before; }, 8000));
		// The log line tells that the bundle was sent; the extra 100 ms lets this program's port
		// callback run.
		tntest::run_for(100);
	}

	size_t count_log(const std::string &text) const
	{
		std::string log = root->log();
		size_t n = 0, pos = 0;
		while ((pos = log.find(text, pos)) != std::string::npos) {
			n++;
			// Stepping over the whole match counts occurrences without overlap; text must not be
			// empty or pos would stand still.
			pos += text.size();
		}
		return n;
	}
};

/* Runs hostctl as its own process; its exit code. */
inline int hostctl(const std::vector<std::string> &args)
{
	int pid = tntest::spawn(HOSTCTL_PATH, args);
	int status = 0;
	waitpid(pid, &status, 0);
	// A child ended by a signal gives -1, which no exit code (0 to 255) can equal.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int pref_set(const std::string &key, const std::string &type, const std::string &value)
{
	return hostctl({"pref", "set", kPackage, key, type, value});
}

inline int pref_unset(const std::string &key)
{
	return hostctl({"pref", "unset", kPackage, key});
}

// The caller owns the bundle; send_from frees it when given it.
inline bundle *event_bundle(int32_t event, int32_t value)
{
	bundle *b = bundle_create();
	bundle_add_str(b, TQC_KEY_MSG_ID, TQC_MSG_SERVER_EVENT);
	tqc_server_event_s ev = {event, value};
	unsigned char bytes[TQC_SERVER_EVENT_SIZE];
	tqc_server_event_encode(&ev, bytes);
	bundle_add_byte(b, TQC_KEY_EVENT_RECORD, bytes, sizeof(bytes));
	return b;
}

} // namespace tqctest

#endif
