/* The simulated radio: state/bt.ini drives the adapter and device
 * callbacks; RFCOMM sockets reach a listener under run/bt/. */
#include <bluetooth.h>
#include <tnhost.h>

#include <gtest/gtest.h>

#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "test_root.h"

namespace {

const char *kPhone = "AA:BB:CC:DD:EE:01";
const char *kUuid = "7FBE865E-518B-462A-B31B-90ACF6A472FC";

// What the callbacks have reported since the last reset. Assigning a fresh Seen() forgets earlier
// events, so a wait on the event count or on fd starts from nothing.
struct Seen {
	std::vector<std::string> events;
	int fd = -1;
	int result = 0;
	std::string data;
};
// A global, because the callbacks are registered with NULL user data and the run_until lambdas
// capture nothing. SetUp clears it so that no test sees the events of another.
Seen seen;

void on_adapter(int, bt_adapter_state_e state, void *)
{
	seen.events.push_back(state == BT_ADAPTER_ENABLED ? "adapter on" : "adapter off");
}

void on_device(bool connected, bt_device_connection_info_s *info, void *)
{
	seen.events.push_back(std::string(connected ? "device up " : "device down ") + info->remote_address);
}

// A failed connect also arrives with the connected state, so success shows only in the result and
// in a positive descriptor, written as "fd" or "none". The descriptor is kept on the connected
// state alone; after a "socket down" seen.fd still names the old link.
void on_socket(int result, bt_socket_connection_state_e state, bt_socket_connection_s *conn, void *)
{
	seen.result = result;
	if (state == BT_SOCKET_CONNECTED)
		seen.fd = conn->socket_fd;
	seen.events.push_back(std::string(state == BT_SOCKET_CONNECTED ? "socket up " : "socket down ") +
			      (conn->socket_fd > 0 ? "fd" : "none") + " " + conn->remote_address);
}

void on_data(bt_socket_received_data_s *data, void *)
{
	// Appended, since a stream may hand over one message in several pieces. The size is passed
	// because the data need not end in a NUL.
	seen.data.append(data->data, (size_t)data->data_size);
}

void on_bond(int result, bt_device_info_s *info, void *)
{
	seen.events.push_back(std::string("bond ") + (result == BT_ERROR_NONE ? "ok " : "failed ") +
			      (info ? info->remote_address : "-"));
}

// Plays the remote end of an RFCOMM service. The bind creates the socket file, so its directory
// must exist already. The backlog lets a connect complete before accept is called, and the tests
// depend on that by accepting only after the connected callback.
int listen_at(const std::string &path)
{
	int s = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un sa;
	memset(&sa, 0, sizeof(sa));
	sa.sun_family = AF_UNIX;
	// The zeroed structure and the size less one keep the path terminated; a path longer than
	// sun_path would be cut short.
	strncpy(sa.sun_path, path.c_str(), sizeof(sa.sun_path) - 1);
	EXPECT_EQ(0, bind(s, (struct sockaddr *)&sa, sizeof(sa)));
	EXPECT_EQ(0, listen(s, 4));
	return s;
}

class Bluetooth : public ::testing::Test {
protected:
	void SetUp() override
	{
		seen = Seen();
		// The radio is described before bt_initialize, with the adapter on and the phone connected
		// from the start. The bonding test expects no event from this starting state.
		tnhost_state_set("bt", NULL, "adapter", "on");
		tnhost_state_set("bt", NULL, "address", "D0:00:00:00:00:01");
		std::string g = std::string("device ") + kPhone;
		tnhost_state_set("bt", g.c_str(), "name", "Phone");
		tnhost_state_set("bt", g.c_str(), "class", "phone");
		// Two service UUIDs parted by a semicolon. Their order matters, as the bonded-device test
		// reads the second one.
		tnhost_state_set("bt", g.c_str(), "uuids", (std::string("0000110a-0000-1000-8000-00805f9b34fb;") + kUuid).c_str());
		tnhost_state_set("bt", g.c_str(), "bonded", "true");
		tnhost_state_set("bt", g.c_str(), "connected", "true");
		tnhost_state_set("bt", "device 11:22:33:44:55:66", "class", "audio_video");
		tnhost_state_set("bt", "device 11:22:33:44:55:66", "bonded", "false");
		ASSERT_EQ(BT_ERROR_NONE, bt_initialize());
		bt_adapter_set_state_changed_cb(on_adapter, NULL);
		bt_device_set_connection_state_changed_cb(on_device, NULL);
		bt_socket_set_connection_state_changed_cb(on_socket, NULL);
		bt_socket_set_data_received_cb(on_data, NULL);
		bt_device_set_bond_created_cb(on_bond, NULL);
		// listen_at binds inside this directory and does not create it.
		tnhost_mkdirs(root_.file("run/bt").c_str(), 0755);
	}
	// gtest calls this before it destroys the fixture, so the radio is shut down while root_ still
	// exists.
	void TearDown() override { bt_deinitialize(); }

	std::string phone_socket() const
	{
		// The socket name is made of the address without colons, a dash and the UUID in lower
		// case, although kUuid is written in upper case.
		return root_.file("run/bt/AABBCCDDEE01-7fbe865e-518b-462a-b31b-90acf6a472fc.sock");
	}

	tntest::TestRoot root_;
};

} // namespace

TEST_F(Bluetooth, AdapterDevicesAndBonding)
{
	bt_adapter_state_e state;
	ASSERT_EQ(BT_ERROR_NONE, bt_adapter_get_state(&state));
	EXPECT_EQ(BT_ADAPTER_ENABLED, state);
	char *address = NULL;
	ASSERT_EQ(BT_ERROR_NONE, bt_adapter_get_address(&address));
	EXPECT_STREQ("D0:00:00:00:00:01", address);
	free(address);

	std::vector<std::string> bonded;
	// Returning true asks for the next device. Only the phone may be listed, since the audio
	// device is marked as not bonded; its "phone" class comes out as major class 2.
	bt_adapter_foreach_bonded_device(
		[](bt_device_info_s *info, void *data) {
			auto *out = static_cast<std::vector<std::string> *>(data);
			out->push_back(std::string(info->remote_address) + " class " +
				       std::to_string(info->bt_class.major_device_class) + " uuids " +
				       std::to_string(info->service_count) + " " + info->service_uuid[1]);
			return true;
		},
		&bonded);
	ASSERT_EQ(1u, bonded.size());
	EXPECT_EQ(std::string(kPhone) + " class 2 uuids 2 " + kUuid, bonded[0]);

	bt_device_info_s *info = NULL;
	// Unlike the bonded list, a lookup by address also finds a device that is not bonded. The
	// caller frees the result.
	ASSERT_EQ(BT_ERROR_NONE, bt_device_get_device_info("11:22:33:44:55:66", &info));
	EXPECT_FALSE(info->is_bonded);
	EXPECT_EQ(BT_MAJOR_DEVICE_CLASS_AUDIO_VIDEO, info->bt_class.major_device_class);
	bt_device_free_device_info(info);
	EXPECT_EQ(BT_ERROR_REMOTE_DEVICE_NOT_FOUND, bt_device_get_device_info("00:00:00:00:00:09", &info));

	/* Bonding writes the state and reports afterwards, never inside the call. */
	ASSERT_EQ(BT_ERROR_NONE, bt_device_create_bond("11:22:33:44:55:66"));
	EXPECT_TRUE(seen.events.empty());
	ASSERT_TRUE(tntest::run_until([] { return !seen.events.empty(); }));
	EXPECT_EQ("bond ok 11:22:33:44:55:66", seen.events[0]);
	char *bondedv = tnhost_state_get("bt", "device 11:22:33:44:55:66", "bonded");
	EXPECT_STREQ("true", bondedv);
	free(bondedv);
	EXPECT_EQ(BT_ERROR_REMOTE_DEVICE_NOT_FOUND, bt_device_create_bond("00:00:00:00:00:09"));

	/* The phone drops its link, comes back; the adapter goes off and on. */
	seen.events.clear();
	tnhost_state_set("bt", "device AA:BB:CC:DD:EE:01", "connected", "false");
	ASSERT_TRUE(tntest::run_until([] { return seen.events.size() == 1; }));
	tnhost_state_set("bt", "device AA:BB:CC:DD:EE:01", "connected", "true");
	ASSERT_TRUE(tntest::run_until([] { return seen.events.size() == 2; }));
	// Switching the adapter off yields two events, the phone's link going down and then the
	// adapter. Switching it on yields two in the opposite order, so the counts run 1, 2, 4, 6.
	// Waiting for each step before writing the next keeps the order fixed.
	tnhost_state_set("bt", NULL, "adapter", "off");
	ASSERT_TRUE(tntest::run_until([] { return seen.events.size() == 4; }));
	EXPECT_EQ(BT_ERROR_NOT_ENABLED, bt_socket_connect_rfcomm(kPhone, kUuid));
	EXPECT_EQ(BT_ERROR_NOT_ENABLED, bt_adapter_foreach_bonded_device([](bt_device_info_s *, void *) { return true; }, NULL));
	tnhost_state_set("bt", NULL, "adapter", "on");
	ASSERT_TRUE(tntest::run_until([] { return seen.events.size() == 6; }));
	std::vector<std::string> want = {"device down AA:BB:CC:DD:EE:01", "device up AA:BB:CC:DD:EE:01",
					 "device down AA:BB:CC:DD:EE:01", "adapter off",
					 "adapter on", "device up AA:BB:CC:DD:EE:01"};
	EXPECT_EQ(want, seen.events);
}

TEST_F(Bluetooth, RfcommSocketToThePhone)
{
	/* Nobody listens: a connected-state callback with an error and no socket. */
	ASSERT_EQ(BT_ERROR_NONE, bt_socket_connect_rfcomm(kPhone, kUuid));
	// The connect call itself returned success; the failure comes only through the callback.
	ASSERT_TRUE(tntest::run_until([] { return !seen.events.empty(); }));
	EXPECT_EQ("socket up none AA:BB:CC:DD:EE:01", seen.events[0]);
	EXPECT_EQ(BT_ERROR_SERVICE_NOT_FOUND, seen.result);

	int server = listen_at(phone_socket());
	seen = Seen();
	ASSERT_EQ(BT_ERROR_NONE, bt_socket_connect_rfcomm(kPhone, kUuid));
	// The main loop has not run since the first request, so that one is still pending and a second
	// is refused.
	EXPECT_EQ(BT_ERROR_NOW_IN_PROGRESS, bt_socket_connect_rfcomm(kPhone, kUuid));
	ASSERT_TRUE(tntest::run_until([] { return !seen.events.empty(); }));
	EXPECT_EQ("socket up fd AA:BB:CC:DD:EE:01", seen.events[0]);
	int peer = accept(server, NULL, NULL);
	ASSERT_GE(peer, 0);

	/* Both ways, then the phone closes. */
	EXPECT_EQ(5, bt_socket_send_data(seen.fd, "hello", 5));
	// Zero filled, so the five bytes read are terminated for the string comparison.
	char buf[8] = {0};
	EXPECT_EQ(5, read(peer, buf, sizeof(buf)));
	EXPECT_STREQ("hello", buf);
	ASSERT_EQ(3, write(peer, "abc", 3));
	ASSERT_TRUE(tntest::run_until([] { return seen.data == "abc"; }));
	close(peer);
	ASSERT_TRUE(tntest::run_until([] { return seen.events.size() == 2; }));
	EXPECT_EQ("socket down fd AA:BB:CC:DD:EE:01", seen.events[1]);
	// The old descriptor is refused with an error once the link is down.
	EXPECT_EQ(BT_ERROR_REMOTE_DEVICE_NOT_CONNECTED, bt_socket_send_data(seen.fd, "x", 1));

	/* Our own disconnect, and the phone's Bluetooth going away, each
	 * report the socket down. */
	for (int round = 0; round < 2; round++) {
		// Round 0 disconnects from this side, round 1 lets the phone drop its link. Each round
		// begins with an empty list, so event 0 is "socket up" and event 1 must be "socket down".
		seen = Seen();
		ASSERT_EQ(BT_ERROR_NONE, bt_socket_connect_rfcomm(kPhone, kUuid));
		ASSERT_TRUE(tntest::run_until([] { return seen.fd > 0; }));
		int p = accept(server, NULL, NULL);
		if (round == 0)
			ASSERT_EQ(BT_ERROR_NONE, bt_socket_disconnect_rfcomm(seen.fd));
		else
			tnhost_state_set("bt", "device AA:BB:CC:DD:EE:01", "connected", "false");
		// At least two, because round 1 reports the device down as well.
		ASSERT_TRUE(tntest::run_until([] { return seen.events.size() >= 2; }));
		EXPECT_EQ("socket down fd AA:BB:CC:DD:EE:01", seen.events[1]);
		close(p);
	}
	// Looks at round 1 only: the socket goes down first and the device after it.
	EXPECT_EQ("device down AA:BB:CC:DD:EE:01", seen.events.back());
	close(server);
}

static void on_avrcp_connection(bool, const char *, void *)
{
}

/* The AVRCP target on a thread of its own shares the radio with the
 * phone link of the main loop: its bt_deinitialize leaves the link's
 * callbacks and sockets alone. */
TEST_F(Bluetooth, AvrcpTargetOnAnotherThreadSharesTheRadio)
{
	// Written by the worker alone and read after join, so no lock is needed. The results are in
	// call order: notifying is refused before bt_initialize and also between it and
	// bt_avrcp_target_initialize, and a second target initialize reports that it was already done.
	std::vector<int> results;
	std::thread worker([&] {
		results.push_back(bt_avrcp_target_notify_player_state(BT_AVRCP_PLAYER_STATE_PLAYING));
		results.push_back(bt_initialize());
		results.push_back(bt_avrcp_target_notify_player_state(BT_AVRCP_PLAYER_STATE_PLAYING));
		results.push_back(bt_avrcp_target_initialize(on_avrcp_connection, NULL));
		results.push_back(bt_avrcp_target_initialize(on_avrcp_connection, NULL));
		results.push_back(bt_avrcp_target_notify_repeat_mode(BT_AVRCP_REPEAT_MODE_ALL_TRACK));
		results.push_back(bt_avrcp_target_deinitialize());
		results.push_back(bt_deinitialize());
	});
	worker.join();
	EXPECT_EQ((std::vector<int>{BT_ERROR_NOT_INITIALIZED, BT_ERROR_NONE, BT_ERROR_NOT_INITIALIZED, BT_ERROR_NONE,
				    BT_ERROR_ALREADY_DONE, BT_ERROR_NONE, BT_ERROR_NONE, BT_ERROR_NONE}),
		  results);
	std::vector<std::string> records = root_.records("avrcp.jsonl");
	// Eight calls leave six records: bt_initialize and bt_deinitialize are not recorded, while
	// refused target calls are. The repeat mode call is therefore the fifth, at index 4.
	ASSERT_EQ(6u, records.size());
	EXPECT_NE(std::string::npos, records[4].find("\"call\": \"notify_repeat_mode\", \"value\": 3, \"result\": 0"))
		<< records[4];
	// Gives the main loop time to act on anything the worker's bt_deinitialize left behind. The
	// connect below then has to reach on_socket through the callbacks set in SetUp.
	tntest::run_for(100);

	int server = listen_at(phone_socket());
	ASSERT_EQ(BT_ERROR_NONE, bt_socket_connect_rfcomm(kPhone, kUuid));
	ASSERT_TRUE(tntest::run_until([] { return seen.fd > 0; }));
	EXPECT_EQ("socket up fd AA:BB:CC:DD:EE:01", seen.events[0]);
	close(server);
}
