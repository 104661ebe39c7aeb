/* Battery, charger, display and runtime information over state/device.ini,
 * changed by hostctl in another process; power locks recorded in
 * run/power-locks.json. */
#include <device.h>
#include <runtime_info.h>
#include <tnhost.h>

#include "hostctl_run.h"
#include "test_root.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

namespace {

// Checks the device and runtime information interfaces against values written from outside, and
// the lock file that power locks produce. The callbacks turn each event into a short string in the
// shared vector seen; a test clears it, makes a change, waits with wait_seen and compares the
// whole vector, so order and duplicates count. Registrations belong to the process and not to a
// test root, so the callback test removes its own before it ends. The ASSERT in this helper leaves
// only the helper: a failed hostctl marks the test failed but does not stop it.
void hostctl(const std::vector<std::string> &args)
{
	hostctl_result r = run_hostctl(args);
	ASSERT_EQ(r.code, 0) << r.err;
}

// Filled by all three callbacks below, so clear it before each step whose events are compared
// exactly.
std::vector<std::string> seen;

// The value is an integer carried in the pointer itself, hence the cast through intptr_t. With
// data "a", type 3 and value 2 the entry is "a:3=2". The data must be a C string, never null.
void on_device(device_callback_e type, void *value, void *data)
{
	seen.push_back(std::string((const char *)data) + ":" + std::to_string((int)type) + "=" +
		       std::to_string((int)(intptr_t)value));
}

// A second function is needed because the same function cannot be added twice for one type. It
// ignores its data, so it can be registered with nullptr.
void on_device_other(device_callback_e type, void *value, void *)
{
	seen.push_back("other:" + std::to_string((int)type) + "=" + std::to_string((int)(intptr_t)value));
}

// This callback receives only the key, so it reads the value again; a failed read would be
// recorded as charger=0.
void on_runtime(runtime_info_key_e key, void *data)
{
	bool v = false;
	runtime_info_get_value_bool(key, &v);
	seen.push_back(std::string((const char *)data) + ":charger=" + (v ? "1" : "0"));
}

// Waits for at least n entries, so a surplus event does not hang the wait but shows up in the
// comparison that follows.
bool wait_seen(size_t n)
{
	return tntest::run_until([n] { return seen.size() >= n; }, 5000);
}

} // namespace

TEST(Device, DefaultsAndValuesFromTheStateFile)
{
	tntest::TestRoot root;
	// The starting values differ from the expected defaults, so a call that returns success
	// without writing is caught.
	int percent = -1;
	bool charging = true, connected = true;
	display_state_e display = DISPLAY_STATE_SCREEN_OFF;
	EXPECT_EQ(DEVICE_ERROR_NONE, device_battery_get_percent(&percent));
	EXPECT_EQ(100, percent);
	EXPECT_EQ(DEVICE_ERROR_NONE, device_battery_is_charging(&charging));
	EXPECT_FALSE(charging);
	EXPECT_EQ(DEVICE_ERROR_NONE, device_display_get_state(&display));
	EXPECT_EQ(DISPLAY_STATE_NORMAL, display);
	EXPECT_EQ(RUNTIME_INFO_ERROR_NONE, runtime_info_get_value_bool(RUNTIME_INFO_KEY_CHARGER_CONNECTED, &connected));
	EXPECT_FALSE(connected);

	hostctl({"set", "device.battery", "7"});
	hostctl({"set", "device.charger", "true"});
	hostctl({"set", "device.display", "dim"});
	EXPECT_EQ(DEVICE_ERROR_NONE, device_battery_get_percent(&percent));
	EXPECT_EQ(7, percent);
	EXPECT_EQ(DEVICE_ERROR_NONE, device_battery_is_charging(&charging));
	EXPECT_TRUE(charging);
	EXPECT_EQ(RUNTIME_INFO_ERROR_NONE, runtime_info_get_value_bool(RUNTIME_INFO_KEY_CHARGER_CONNECTED, &connected));
	EXPECT_TRUE(connected);
	EXPECT_EQ(DEVICE_ERROR_NONE, device_display_get_state(&display));
	EXPECT_EQ(DISPLAY_STATE_SCREEN_DIM, display);

	/* Bad text (hostctl refuses it, a hand-edited file may hold it) is an
	 * error with a log line, never a made-up value. */
	struct {
		const char *key, *value;
	} bad[] = {{"device.battery", "101"}, {"device.battery", "-1"}, {"device.battery", "50%"},
		   {"device.charger", "maybe"}, {"device.display", "bright"}};
	for (const auto &b : bad) {
		std::string key = b.key;
		// The state file wants the key without its file prefix: in "device.battery" the dot is at
		// 6, so substr(7) gives "battery".
		ASSERT_EQ(0, tnhost_state_set("device", NULL, key.substr(key.find('.') + 1).c_str(), b.value));
		int ret = 0;
		if (std::string(b.key) == "device.battery")
			ret = device_battery_get_percent(&percent);
		else if (std::string(b.key) == "device.charger")
			ret = runtime_info_get_value_bool(RUNTIME_INFO_KEY_CHARGER_CONNECTED, &connected);
		else
			ret = device_display_get_state(&display);
		// The calls return different error enums, so only a non-zero result is required.
		EXPECT_NE(0, ret) << b.key << "=" << b.value;
	}
	EXPECT_TRUE(root.log_has("device.ini: display=\"bright\""));
	EXPECT_EQ(DEVICE_ERROR_INVALID_PARAMETER, device_battery_get_percent(nullptr));
	EXPECT_EQ(RUNTIME_INFO_ERROR_INVALID_PARAMETER, runtime_info_get_value_bool((runtime_info_key_e)3, &connected));
}

TEST(Device, ChangesReachCallbacksOncePerChangedValue)
{
	tntest::TestRoot root;
	seen.clear();
	ASSERT_EQ(DEVICE_ERROR_NONE, device_add_callback(DEVICE_CALLBACK_BATTERY_CAPACITY, on_device, (void *)"a"));
	ASSERT_EQ(DEVICE_ERROR_NONE, device_add_callback(DEVICE_CALLBACK_DISPLAY_STATE, on_device, (void *)"a"));
	ASSERT_EQ(DEVICE_ERROR_NONE, device_add_callback(DEVICE_CALLBACK_DISPLAY_STATE, on_device_other, nullptr));
	ASSERT_EQ(DEVICE_ERROR_NONE, device_add_callback(DEVICE_CALLBACK_BATTERY_CHARGING, on_device, (void *)"a"));
	// The pair of type and function must be unique, while on_device_other was accepted for the
	// same type just above.
	EXPECT_EQ(DEVICE_ERROR_INVALID_PARAMETER,
		  device_add_callback(DEVICE_CALLBACK_DISPLAY_STATE, on_device, (void *)"a"));
	ASSERT_EQ(RUNTIME_INFO_ERROR_NONE,
		  runtime_info_set_changed_cb(RUNTIME_INFO_KEY_CHARGER_CONNECTED, on_runtime, (void *)"rt"));

	hostctl({"set", "device.display", "off"});
	ASSERT_TRUE(wait_seen(2));
	// Callbacks of one type run in the order they were added.
	EXPECT_EQ((std::vector<std::string>{"a:3=2", "other:3=2"}), seen);

	seen.clear();
	// One key feeds both interfaces, so a single write gives a device event and a runtime
	// information event. "1" is accepted as well as "true".
	hostctl({"set", "device.charger", "1"});
	ASSERT_TRUE(wait_seen(2));
	// Gives a duplicate time to arrive before the exact comparison.
	tntest::run_for(100);
	EXPECT_EQ((std::vector<std::string>{"a:2=1", "rt:charger=1"}), seen);

	/* Rewriting the same values, or a key nobody reads, raises nothing. */
	seen.clear();
	hostctl({"set", "device.display", "off"});
	hostctl({"set", "device.note", "x"});
	tntest::run_for(300);
	EXPECT_TRUE(seen.empty());

	/* A bad value raises nothing; the next good one does. */
	ASSERT_EQ(0, tnhost_state_set("device", NULL, "battery", "lots"));
	tntest::run_for(200);
	EXPECT_TRUE(seen.empty());
	hostctl({"set", "device.battery", "55"});
	ASSERT_TRUE(wait_seen(1));
	EXPECT_EQ((std::vector<std::string>{"a:0=55"}), seen);

	/* Removed callbacks stay quiet. */
	EXPECT_EQ(DEVICE_ERROR_NONE, device_remove_callback(DEVICE_CALLBACK_DISPLAY_STATE, on_device));
	EXPECT_EQ(DEVICE_ERROR_INVALID_PARAMETER, device_remove_callback(DEVICE_CALLBACK_DISPLAY_STATE, on_device));
	EXPECT_EQ(RUNTIME_INFO_ERROR_NONE, runtime_info_unset_changed_cb(RUNTIME_INFO_KEY_CHARGER_CONNECTED));
	EXPECT_EQ(RUNTIME_INFO_ERROR_INVALID_PARAMETER, runtime_info_unset_changed_cb(RUNTIME_INFO_KEY_CHARGER_CONNECTED));
	seen.clear();
	hostctl({"set", "device.display", "on"});
	// Waiting after each write fixes the order of the two events. The display change now reaches
	// only on_device_other, and the charger change no longer reaches on_runtime.
	ASSERT_TRUE(wait_seen(1));
	hostctl({"set", "device.charger", "false"});
	ASSERT_TRUE(wait_seen(2));
	tntest::run_for(200);
	EXPECT_EQ((std::vector<std::string>{"other:3=0", "a:2=0"}), seen);
	device_remove_callback(DEVICE_CALLBACK_DISPLAY_STATE, on_device_other);
	device_remove_callback(DEVICE_CALLBACK_BATTERY_CAPACITY, on_device);
	device_remove_callback(DEVICE_CALLBACK_BATTERY_CHARGING, on_device);
}

TEST(Device, PowerLocksAreRecordedPerHolder)
{
	tntest::TestRoot root("tn.test.locks");
	// The seed text written next is exactly 25 bytes, the length passed beside it; change both
	// together.
	std::string path = root.file("run/power-locks.json");
	/* Another process's entry survives this process's writes. */
	ASSERT_EQ(0, tnhost_write_file_atomic(path.c_str(), "{\"other.app\":[\"display\"]}", 25, 0644));

	// The name given to the root is the holder's key in the file. A timeout of 0 keeps the lock
	// until it is released, unlike the timed display lock below.
	EXPECT_EQ(DEVICE_ERROR_NONE, device_power_request_lock(POWER_LOCK_CPU, 0));
	std::string json = tntest::read_file(path);
	EXPECT_NE(std::string::npos, json.find("\"tn.test.locks\":[\"cpu\"]")) << json;
	EXPECT_NE(std::string::npos, json.find("\"other.app\":[\"display\"]")) << json;

	EXPECT_EQ(DEVICE_ERROR_NONE, device_power_request_lock(POWER_LOCK_DISPLAY, 100));
	json = tntest::read_file(path);
	EXPECT_NE(std::string::npos, json.find("\"tn.test.locks\":[\"cpu\",\"display\"]")) << json;
	/* The timed lock goes by itself; the other stays. */
	ASSERT_TRUE(tntest::run_until(
		[&] { return tntest::read_file(path).find("[\"cpu\"]") != std::string::npos; }, 3000));

	EXPECT_EQ(DEVICE_ERROR_NONE, device_power_release_lock(POWER_LOCK_CPU));
	// Releasing a lock that is no longer held still succeeds. Once the last lock goes, the
	// holder's key disappears instead of staying with an empty list.
	EXPECT_EQ(DEVICE_ERROR_NONE, device_power_release_lock(POWER_LOCK_CPU));
	json = tntest::read_file(path);
	EXPECT_EQ(std::string::npos, json.find("tn.test.locks")) << json;
	EXPECT_NE(std::string::npos, json.find("other.app")) << json;
	// An unknown lock type and a negative timeout are both refused.
	EXPECT_EQ(DEVICE_ERROR_INVALID_PARAMETER, device_power_request_lock((power_lock_e)7, 0));
	EXPECT_EQ(DEVICE_ERROR_INVALID_PARAMETER, device_power_request_lock(POWER_LOCK_CPU, -1));
}
