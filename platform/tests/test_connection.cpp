/* The connection and Wi-Fi interfaces against state/network.ini changed by
 * hostctl as a real process: values, change callbacks on the main loop,
 * and the asynchronous Wi-Fi activation answers. */
#include <connection.h>
#include <tnhost.h>
#include <wifi-manager.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "hostctl_run.h"
#include "test_root.h"

namespace {

// Checks the connection and Wi-Fi manager C interfaces by writing network state from outside and
// watching what they return and call back. Each test builds its own root, opens one handle and
// registers captureless lambdas that append to a Seen passed as user data. Those lambdas run when
// the test turns the main loop, so a write is followed by a wait before the vectors are compared.
// The Seen has to outlive the registrations, which is why the handle is closed before the test
// ends.
struct Seen {
	std::vector<int> types;
	std::vector<std::string> proxies;
	std::vector<int> devices;
	std::vector<int> states;
	std::vector<int> answers;
};

TEST(Connection, ValuesAndChangeCallbacks)
{
	tntest::TestRoot root("tn-connection-test");
	ASSERT_EQ(0, run_hostctl({"set", "network.type", "proxy"}).code);
	ASSERT_EQ(0, run_hostctl({"set", "network.proxy", "127.0.0.1:3128"}).code);
	connection_h c = NULL;
	ASSERT_EQ(CONNECTION_ERROR_NONE, connection_create(&c));
	connection_type_e type;
	ASSERT_EQ(CONNECTION_ERROR_NONE, connection_get_type(c, &type));
	EXPECT_EQ(CONNECTION_TYPE_NET_PROXY, type);
	char *text = NULL;
	ASSERT_EQ(CONNECTION_ERROR_NONE, connection_get_proxy(c, CONNECTION_ADDRESS_FAMILY_IPV4, &text));
	EXPECT_STREQ("127.0.0.1:3128", text);
	free(text);
	// An IPv6 query is refused even while a proxy is set.
	EXPECT_EQ(CONNECTION_ERROR_NOT_SUPPORTED, connection_get_ip_address(c, CONNECTION_ADDRESS_FAMILY_IPV6, &text));
	connection_cellular_state_e cell;
	ASSERT_EQ(CONNECTION_ERROR_NONE, connection_get_cellular_state(c, &cell));
	// The cellular state follows network.type: out of service while the type is proxy, connected
	// once it becomes cellular further down.
	EXPECT_EQ(CONNECTION_CELLULAR_STATE_OUT_OF_SERVICE, cell);

	Seen seen;
	connection_set_type_changed_cb(
		c, [](connection_type_e t, void *d) { static_cast<Seen *>(d)->types.push_back(t); }, &seen);
	// Pushing v4 copies the text into a std::string, so it can be compared after the callback
	// returns. A removed proxy arrives as an empty string, not as a null pointer.
	connection_set_proxy_address_changed_cb(
		c, [](const char *v4, const char *, void *d) { static_cast<Seen *>(d)->proxies.push_back(v4); },
		&seen);
	ASSERT_EQ(0, run_hostctl({"set", "network.type", "cellular"}).code);
	ASSERT_EQ(0, run_hostctl({"unset", "network.proxy"}).code);
	// Type and proxy changes come through separate callbacks, so the wait needs both vectors
	// filled.
	ASSERT_TRUE(tntest::run_until([&] { return !seen.types.empty() && !seen.proxies.empty(); }));
	EXPECT_EQ(std::vector<int>{CONNECTION_TYPE_CELLULAR}, seen.types);
	EXPECT_EQ(std::vector<std::string>{""}, seen.proxies);
	ASSERT_EQ(CONNECTION_ERROR_NONE, connection_get_cellular_state(c, &cell));
	EXPECT_EQ(CONNECTION_CELLULAR_STATE_CONNECTED, cell);
	/* A bad value (hostctl refuses it, a hand-edited file may hold it) is
	 * logged and taken as none. */
	ASSERT_EQ(2, run_hostctl({"set", "network.type", "carrier-pigeon"}).code);
	// Writing the state directly bypasses the check that made hostctl exit with 2, so the bad text
	// reaches the library.
	ASSERT_EQ(0, tnhost_state_set("network", NULL, "type", "carrier-pigeon"));
	// The first entry is the earlier change to cellular; falling back from cellular to
	// disconnected is itself a change and adds the second.
	ASSERT_TRUE(tntest::run_until([&] { return seen.types.size() == 2; }));
	EXPECT_EQ(CONNECTION_TYPE_DISCONNECTED, seen.types[1]);
	EXPECT_TRUE(root.log_has("unknown type [carrier-pigeon]"));
	connection_destroy(c);
}

TEST(Wifi, ActivationAnswersAndStateCallbacks)
{
	tntest::TestRoot root("tn-wifi-test");
	ASSERT_EQ(0, run_hostctl({"set", "network.type", "cellular"}).code);
	wifi_manager_h w = NULL;
	ASSERT_EQ(WIFI_MANAGER_ERROR_NONE, wifi_manager_initialize(&w));
	// Starts as true so that the check below proves the call wrote its result.
	bool on = true;
	ASSERT_EQ(WIFI_MANAGER_ERROR_NONE, wifi_manager_is_activated(w, &on));
	EXPECT_FALSE(on);
	Seen seen;
	wifi_manager_set_device_state_changed_cb(
		w, [](wifi_manager_device_state_e s, void *d) { static_cast<Seen *>(d)->devices.push_back(s); },
		&seen);
	wifi_manager_set_connection_state_changed_cb(
		w,
		[](wifi_manager_connection_state_e s, void *, void *d) { static_cast<Seen *>(d)->states.push_back(s); },
		&seen);
	auto answer = [](wifi_manager_error_e r, void *d) { static_cast<Seen *>(d)->answers.push_back(r); };

	/* accepted: the answer comes later, on the main loop, and Wi-Fi is on */
	ASSERT_EQ(WIFI_MANAGER_ERROR_NONE, wifi_manager_activate(w, answer, &seen));
	EXPECT_TRUE(seen.answers.empty());
	// A second request while one is pending is refused at once and queues no answer; the single
	// entry expected below depends on that.
	EXPECT_EQ(WIFI_MANAGER_ERROR_NOW_IN_PROGRESS, wifi_manager_activate(w, answer, &seen));
	ASSERT_TRUE(tntest::run_until([&] { return !seen.answers.empty() && !seen.devices.empty(); }));
	EXPECT_EQ(std::vector<int>{WIFI_MANAGER_ERROR_NONE}, seen.answers);
	EXPECT_EQ(std::vector<int>{WIFI_MANAGER_DEVICE_STATE_ACTIVATED}, seen.devices);

	ASSERT_EQ(0, run_hostctl({"set", "network.wifi_state", "association"}).code);
	ASSERT_EQ(0, run_hostctl({"set", "network.wifi_state", "connected"}).code);
	// Only the last state is compared, so the test does not depend on how many intermediate states
	// were reported.
	ASSERT_TRUE(tntest::run_until([&] { return !seen.states.empty() && seen.states.back() == 3; }));

	// Separates what the call returns from what arrives later: "fail" is accepted and then answers
	// OPERATION_FAILED, while "refuse" returns PERMISSION_DENIED and answers nothing.
	struct Case {
		const char *how;
		int call;
		int answer; /* 1: none comes */
	} cases[] = {{"fail", WIFI_MANAGER_ERROR_NONE, WIFI_MANAGER_ERROR_OPERATION_FAILED},
		     {"restricted", WIFI_MANAGER_ERROR_NONE, WIFI_MANAGER_ERROR_SECURITY_RESTRICTED},
		     {"refuse", WIFI_MANAGER_ERROR_PERMISSION_DENIED, 1}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.how);
		ASSERT_EQ(0, run_hostctl({"set", "network.wifi_activation", c.how}).code);
		seen.answers.clear();
		EXPECT_EQ(c.call, wifi_manager_activate(w, answer, &seen));
		// A fixed wait, because the "refuse" case must show that nothing arrives.
		tntest::run_for(100);
		if (c.answer == 1)
			EXPECT_TRUE(seen.answers.empty());
		else
			EXPECT_EQ(std::vector<int>{c.answer}, seen.answers);
	}
	/* An answer still due dies with the handle. */
	ASSERT_EQ(0, run_hostctl({"unset", "network.wifi_activation"}).code);
	// The loop is not turned between this call and the deinitialization, yet the state read
	// afterwards is already false.
	ASSERT_EQ(WIFI_MANAGER_ERROR_NONE, wifi_manager_deactivate(w, NULL, NULL));
	wifi_manager_deinitialize(w);
	EXPECT_EQ("false\n", run_hostctl({"get", "network.wifi_activated"}).out);
}

} // namespace
