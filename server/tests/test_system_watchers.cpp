/* The system watchers and the offline sync policy: the device daemon's
 * cool-down notice and the network daemon's Wi-Fi power call over a private
 * D-Bus bus with GIO peers; charger, battery and display changes written by
 * hostctl reaching the running service; the sleep lock; the sync policy's
 * decisions as a table. */
#include <gtest/gtest.h>

#include "dbus_test_support.h"
#include "hostctl_run.h"
#include "service_test_support.h"

#include "service/tn-exit-manager.h"
#include "service/tncs-connection-manager.h"
#include "service/tncs-util.h"
#include "tn-signal.h"
#include "tns-sync-manager.h"
#include "tns-system-core.h"

#include <tqc-client-state.h>

#include <dirent.h>
#include <stdlib.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace svctest;

namespace {

const char *const kWatcherTest = "com.tunelox.w-tunelox.test-watchers";

void hostctl(const std::vector<std::string> &args)
{
	hostctl_result r = run_hostctl(args);
	ASSERT_EQ(r.code, 0) << r.err;
}

/* Lines this process logs, for the in-process tests. */
std::mutex log_lock;
std::vector<std::string> log_lines;

void on_log(int, const char *, const char *msg, void *)
{
	std::lock_guard<std::mutex> g(log_lock);
	log_lines.push_back(msg);
}

bool logged(const std::string &text)
{
	std::lock_guard<std::mutex> g(log_lock);
	for (const std::string &l : log_lines)
		if (l.find(text) != std::string::npos)
			return true;
	return false;
}

void clear_log()
{
	std::lock_guard<std::mutex> g(log_lock);
	log_lines.clear();
}

/* Whether a thread of this process has that name. */
bool thread_named(const std::string &name)
{
	DIR *dir = opendir("/proc/self/task");
	if (!dir)
		return false;
	bool found = false;
	while (struct dirent *e = readdir(dir)) {
		std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
		std::string line;
		if (std::getline(comm, line) && line == name)
			found = true;
	}
	closedir(dir);
	return found;
}

/* The device daemon's cool-down notice with text, sent by p. */
bool emit_cooldown(dbustest::Peer &p, const char *text)
{
	return p.emit_string(TNS_SYSTEM_CORE_DEVICED_SYSNOTI_PATH, TNS_SYSTEM_CORE_DEVICED_SYSNOTI_IFACE,
			     TNS_SYSTEM_CORE_COOLDOWN_SIGNAL, text);
}

} // namespace

/* Only the device daemon's own bus name may end the service. */
TEST(SystemWatchersService, CoolDownIsTakenOnlyFromTheDeviceDaemon)
{
	tntest::TestRoot root;
	attach_as(kWatcherTest, kPackage);
	dbustest::PrivateBus bus(root.path());
	ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
	dbustest::Peer deviced(bus.address(), TNS_SYSTEM_CORE_DEVICED_BUS_NAME);
	dbustest::Peer impostor(bus.address(), "org.example.impostor");
	dbustest::Peer anonymous(bus.address(), NULL);
	ASSERT_TRUE(deviced.owns_name());
	ASSERT_TRUE(impostor.owns_name());
	ASSERT_TRUE(anonymous.ok());

	pid_t pid = start_service({"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address()});
	ASSERT_GT(pid, 0);
	ASSERT_TRUE(root.wait_log("charging delay timer started", 10000));
	/* The subscription reaches the bus shortly after the log line: repeat
	 * until the service hears the daemon. */
	ASSERT_TRUE(tntest::run_until(
		[&] {
			emit_cooldown(deviced, "Release");
			tntest::run_for(100);
			return root.log_has("cooldown mode [Release]");
		},
		10000));

	ASSERT_TRUE(emit_cooldown(impostor, "LimitAction"));
	ASSERT_TRUE(emit_cooldown(anonymous, "LimitAction"));
	ASSERT_TRUE(emit_cooldown(deviced, "Warning"));
	ASSERT_TRUE(root.wait_log("cooldown mode [Warning]"));
	tntest::run_for(200);
	EXPECT_FALSE(root.log_has("cooldown mode [LimitAction]"));
	EXPECT_TRUE(tnhost_app_is_running(kService));

	ASSERT_TRUE(emit_cooldown(deviced, "LimitAction"));
	EXPECT_EQ(0, wait_exit(pid));
	EXPECT_TRUE(root.log_has("cooldown mode [LimitAction]"));
	EXPECT_TRUE(root.log_has("TERMINATE"));
}

/* Changes written by another process reach the running service's watchers,
 * its exit policy and its sync policy, which decides after its delay. */
TEST(SystemWatchersService, DeviceChangesReachTheServiceAndItsPolicies)
{
	tntest::TestRoot root;
	attach_as(kWatcherTest, kPackage);
	hostctl({"set", "device.charger", "true"});
	hostctl({"set", "device.battery", "50"});
	hostctl({"set", "device.display", "on"});
	hostctl({"set", "network.type", "wifi"});
	hostctl({"set", "storage.free_bytes", "6442450944"});
	preference_set_int(TQC_PREF_AUTO_SYNC_ENABLED, 1);

	pid_t pid = start_service({"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + root.file("run/no-bus"),
				   "TN_TEST_SYNC_DELAY_MS=400"});
	ASSERT_GT(pid, 0);
	ASSERT_TRUE(root.wait_log("charger connected [1]"));
	EXPECT_TRUE(root.wait_log("set status [CHARGING] = 1"));
	EXPECT_TRUE(root.wait_log("battery capacity [50]"));
	EXPECT_TRUE(root.wait_log("display state [0]"));
	EXPECT_TRUE(root.wait_log("fail to g_bus_get_sync"));
	/* Display on: the first decision finds no automatic sync. */
	ASSERT_TRUE(root.wait_log("auto sync available [0]"));

	/* Display off while charging with automatic sync restarts the delay;
	 * after it the sync is possible, but the engine is not logged in. */
	hostctl({"set", "device.display", "off"});
	ASSERT_TRUE(root.wait_log("display state [2] version ["));
	ASSERT_TRUE(root.wait_log("auto sync available [1]"));
	EXPECT_TRUE(root.wait_log("auto sync: engine not logged in"));

	hostctl({"set", "device.battery", "15"});
	EXPECT_TRUE(root.wait_log("battery capacity [15] version ["));
	hostctl({"set", "device.charger", "false"});
	EXPECT_TRUE(root.wait_log("charger connected [0]"));
	EXPECT_TRUE(root.wait_log("set status [CHARGING] = 0"));

	kill(pid, SIGTERM);
	EXPECT_EQ(0, wait_exit(pid));
}

/* The network daemon's Wi-Fi power call, through the real bus. */
TEST(SystemWatchers, WifiForcePowerReachesTheNetworkDaemon)
{
	tntest::TestRoot root;
	dbustest::PrivateBus bus(root.path());
	ASSERT_FALSE(bus.address().empty());
	setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
	dbustest::Peer netconfig(bus.address(), "net.netconfig");
	ASSERT_TRUE(netconfig.owns_name());
	static std::vector<std::string> calls;
	calls.clear();
	auto handler = [](GDBusConnection *, const gchar *sender, const gchar *path, const gchar *iface,
			  const gchar *method, GVariant *params, GDBusMethodInvocation *inv, gpointer) {
		gboolean on = FALSE;
		g_variant_get(params, "(b)", &on);
		calls.push_back(std::string(path) + " " + iface + "." + method + "(" + (on ? "true" : "false") + ")" +
				(sender && *sender == ':' ? " from a unique name" : ""));
		g_dbus_method_invocation_return_value(inv, NULL);
	};
	ASSERT_TRUE(netconfig.serve("/net/netconfig/wifi",
				    "<node><interface name='net.netconfig.wifi'><method name='ForcePowerEnable'>"
				    "<arg type='b' direction='in'/></method></interface></node>",
				    handler, NULL));

	tncs_util_wifi_force_enable(true);
	tncs_util_wifi_force_enable(false);
	ASSERT_TRUE(tntest::run_until([] { return calls.size() == 2; }));
	EXPECT_EQ("/net/netconfig/wifi net.netconfig.wifi.ForcePowerEnable(true) from a unique name", calls[0]);
	EXPECT_EQ("/net/netconfig/wifi net.netconfig.wifi.ForcePowerEnable(false) from a unique name", calls[1]);
	tncs_util_deinit();
	unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

/* Without the network daemon the call fails with a log line, no crash. */
TEST(SystemWatchers, WifiForcePowerWithoutTheNetworkDaemonIsLogged)
{
	tntest::TestRoot root;
	dbustest::PrivateBus bus(root.path());
	ASSERT_FALSE(bus.address().empty());
	setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
	tncs_util_wifi_force_enable(true);
	EXPECT_TRUE(root.wait_log("error:"));
	tncs_util_deinit();
	unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

namespace {

std::vector<std::string> signal_values;

void on_signal(void *user_data, void *value)
{
	signal_values.push_back(std::string((const char *)user_data) + "=" + std::to_string(GPOINTER_TO_INT(value)));
}

} // namespace

/* Signals exist only after init and are asked for; the lock is held
 * through a delayed release cancelled by a new request. */
TEST(SystemWatchers, SignalsAndSleepLock)
{
	tntest::TestRoot root;
	attach_as(kWatcherTest, kPackage);
	setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + root.file("run/no-bus")).c_str(), 1);
	EXPECT_EQ(0u, tns_system_core_get_charging_status_signal());
	EXPECT_TRUE(root.log_has("INVALID PARM RETURN VAL: 0x0"));
	tnhost_state_set("device", NULL, "battery", "40");
	tnhost_state_set("device", NULL, "charger", "true");
	ASSERT_EQ(0, tns_system_core_init());
	ASSERT_EQ(0, tns_system_core_init());
	EXPECT_TRUE(tns_system_core_get_charger_connected());
	EXPECT_EQ(40, tns_system_core_get_battery_capacity());
	EXPECT_EQ(1, tn_exit_mgr_get_status(TN_EXIT_ITEM_CHARGING));

	/* A change before anyone asked for the signal is kept, not emitted. */
	signal_values.clear();
	hostctl({"set", "device.battery", "41"});
	ASSERT_TRUE(tntest::run_until([] { return tns_system_core_get_battery_capacity() == 41; }));
	unsigned int battery = tns_system_core_get_battery_capacity_signal();
	ASSERT_NE(0u, battery);
	EXPECT_EQ(battery, tns_system_core_get_battery_capacity_signal());
	unsigned int display = tns_system_core_get_display_state_signal();
	unsigned int charging = tns_system_core_get_charging_status_signal();
	EXPECT_NE(battery, display);
	ASSERT_EQ(0, tn_signal_add_listener(battery, on_signal, (void *)"battery"));
	ASSERT_EQ(0, tn_signal_add_listener(display, on_signal, (void *)"display"));
	ASSERT_EQ(0, tn_signal_add_listener(charging, on_signal, (void *)"charging"));
	hostctl({"set", "device.battery", "42"});
	ASSERT_TRUE(tntest::run_until([] { return signal_values.size() == 1; }));
	hostctl({"set", "device.display", "dim"});
	ASSERT_TRUE(tntest::run_until([] { return signal_values.size() == 2; }));
	hostctl({"set", "device.charger", "false"});
	ASSERT_TRUE(tntest::run_until([] { return signal_values.size() == 3; }));
	EXPECT_EQ((std::vector<std::string>{"battery=42", "display=1", "charging=0"}), signal_values);
	EXPECT_FALSE(tns_system_core_get_charger_connected());

	std::string locks = root.file("run/power-locks.json");
	auto held = [&] { return tntest::read_file(locks).find("\"cpu\"") != std::string::npos; };
	EXPECT_EQ(0, tns_system_core_sleep_lock_release(0));
	EXPECT_TRUE(root.log_has("## POWER_UNLOCK_CPU ##"));
	EXPECT_FALSE(held());
	EXPECT_EQ(0, tns_system_core_sleep_lock_request());
	EXPECT_TRUE(root.log_has("## POWER_LOCK_CPU ##"));
	EXPECT_TRUE(held());
	/* A request within the delay keeps the lock. */
	EXPECT_EQ(0, tns_system_core_sleep_lock_release(1));
	EXPECT_EQ(0, tns_system_core_sleep_lock_request());
	tntest::run_for(1300);
	EXPECT_TRUE(held());
	EXPECT_EQ(0, tns_system_core_sleep_lock_release(1));
	EXPECT_TRUE(held());
	ASSERT_TRUE(tntest::run_until([&] { return !held(); }, 3000));

	/* Deinit gives the lock back and deletes the signals. */
	EXPECT_EQ(0, tns_system_core_sleep_lock_request());
	EXPECT_EQ(0, tns_system_core_deinit());
	EXPECT_FALSE(held());
	EXPECT_EQ(-1, tn_signal_emit(battery, NULL));
	EXPECT_EQ(0u, tns_system_core_get_display_state_signal());
	unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

/* The bus is reached on a thread, started a second after init: a deinit
 * before that, or while it connects, and a new start, leave one
 * subscription, made by the newest start. */
TEST(SystemWatchers, RestartWhileTheBusConnectsListensOnce)
{
	tntest::TestRoot root;
	attach_as(kWatcherTest, kPackage);
	dbustest::PrivateBus bus(root.path());
	ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
	dbustest::Peer deviced(bus.address(), TNS_SYSTEM_CORE_DEVICED_BUS_NAME);
	ASSERT_TRUE(deviced.owns_name());
	setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
	tnhost_dlog_set_hook(on_log, NULL);
	clear_log();
	/* Made here first, the process's bus connection is found made at once
	 * by every start's thread: each answer carries it, and only the newest
	 * start's may subscribe. */
	GDBusConnection *held = g_bus_get_sync(G_BUS_TYPE_SYSTEM, NULL, NULL);
	ASSERT_NE(nullptr, held);

	for (int i = 0; i < 3; i++) {
		ASSERT_EQ(0, tns_system_core_init());
		/* The first stop comes before the thread: none is left. */
		if (i > 0)
			tntest::run_for(1100);
		ASSERT_EQ(0, tns_system_core_deinit());
		EXPECT_FALSE(thread_named("system-bus"));
	}
	ASSERT_EQ(0, tns_system_core_init());
	EXPECT_FALSE(thread_named("system-bus"));
	auto heard = [] {
		std::lock_guard<std::mutex> g(log_lock);
		size_t n = 0;
		for (const std::string &l : log_lines)
			n += l.find("cooldown mode [Warning]") != std::string::npos;
		return n;
	};
	/* The subscription comes a little after init: repeat until heard. */
	ASSERT_TRUE(tntest::run_until(
		[&] {
			emit_cooldown(deviced, "Warning");
			tntest::run_for(100);
			return heard() > 0;
		},
		10000));
	/* Once heard, each notice is heard once. */
	tntest::run_for(300);
	size_t before = heard();
	ASSERT_TRUE(emit_cooldown(deviced, "Warning"));
	ASSERT_TRUE(tntest::run_until([&] { return heard() > before; }));
	tntest::run_for(300);
	EXPECT_EQ(before + 1, heard());
	EXPECT_FALSE(logged("fail to g_bus_get_sync"));

	EXPECT_EQ(0, tns_system_core_deinit());
	g_object_unref(held);
	tnhost_dlog_set_hook(NULL, NULL);
	unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

/* The sync policy's decision when its timer fires, by the device's state. */
TEST(SyncPolicy, DecisionTable)
{
	tntest::TestRoot root;
	attach_as(kWatcherTest, kPackage);
	setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + root.file("run/no-bus")).c_str(), 1);
	setenv("TN_TEST_SYNC_DELAY_MS", "30", 1);
	tnhost_dlog_set_hook(on_log, NULL);
	struct Row {
		const char *name;
		int auto_sync;
		const char *free_bytes;
		const char *charger, *battery, *network, *display;
		const char *expect;     /* a line the decision logs */
		const char *not_expect; /* a line it must not log, or NULL */
	};
	const Row rows[] = {
		{"all met", 1, "1073741824", "true", "50", "wifi", "off", "auto sync available [1]", NULL},
		{"battery at 20", 1, "1073741824", "true", "20", "wifi", "off", "auto sync available [1]", NULL},
		{"battery at 19", 1, "1073741824", "true", "19", "wifi", "off", "auto sync available [0]", NULL},
		{"not charging", 1, "1073741824", "false", "50", "wifi", "off", "auto sync available [0]", NULL},
		{"cellular", 1, "1073741824", "true", "50", "cellular", "off", "auto sync available [0]", NULL},
		{"display dimmed", 1, "1073741824", "true", "50", "wifi", "dim", "auto sync available [0]", NULL},
		{"4 MiB free", 1, "4194304", "true", "50", "wifi", "off", "low storage size [4194304]",
		 "auto sync available"},
		{"6 GiB free does not wrap", 1, "6442450944", "true", "50", "wifi", "off", "auto sync available [1]",
		 "low storage size"},
		{"auto sync off, 80 MiB", 0, "83886080", "true", "50", "wifi", "off", "remove unchecked cache", NULL},
		{"auto sync off, 200 MiB", 0, "209715200", "true", "50", "wifi", "off", "available storage [200 MB]",
		 "remove unchecked cache"},
		{"auto sync off, 4 GiB + 80 MiB does not wrap", 0, "4378853376", "true", "50", "wifi", "off",
		 "available storage [4176 MB]", "remove unchecked cache"},
		{"auto sync off, display on", 0, "83886080", "true", "50", "wifi", "on", "auto sync setting disabled",
		 "available storage"},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		preference_set_int(TQC_PREF_AUTO_SYNC_ENABLED, r.auto_sync);
		tnhost_state_set("storage", NULL, "free_bytes", r.free_bytes);
		tnhost_state_set("device", NULL, "charger", r.charger);
		tnhost_state_set("device", NULL, "battery", r.battery);
		tnhost_state_set("device", NULL, "display", r.display);
		tnhost_state_set("network", NULL, "type", r.network);
		clear_log();
		ASSERT_EQ(0, tncs_connection_mgr_init());
		ASSERT_EQ(0, tns_system_core_init());
		ASSERT_EQ(0, tns_sync_mgr_init());
		EXPECT_TRUE(tntest::run_until([&] { return logged(r.expect); }, 3000)) << r.expect;
		tntest::run_for(50);
		if (r.not_expect) {
			EXPECT_FALSE(logged(r.not_expect)) << r.not_expect;
		}
		if (std::string(r.expect) == "auto sync available [1]") {
			EXPECT_TRUE(logged("auto sync: engine not logged in"));
		}
		tns_sync_mgr_deinit();
		tns_system_core_deinit();
		tncs_connection_mgr_deinit();
	}
	tnhost_dlog_set_hook(NULL, NULL);
	unsetenv("TN_TEST_SYNC_DELAY_MS");
	unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

/* Listeners: unplugging clears the charging item at once; the battery
 * reaching 20 while charging with automatic sync restarts the delay, rising
 * further does not. */
TEST(SyncPolicy, ListenersFollowTheWatchers)
{
	tntest::TestRoot root;
	attach_as(kWatcherTest, kPackage);
	setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + root.file("run/no-bus")).c_str(), 1);
	setenv("TN_TEST_SYNC_DELAY_MS", "60000", 1);
	tnhost_dlog_set_hook(on_log, NULL);
	preference_set_int(TQC_PREF_AUTO_SYNC_ENABLED, 1);
	tnhost_state_set("device", NULL, "charger", "true");
	tnhost_state_set("device", NULL, "battery", "10");
	ASSERT_EQ(0, tns_system_core_init());
	ASSERT_EQ(0, tns_sync_mgr_init());
	EXPECT_EQ(1, tn_exit_mgr_get_status(TN_EXIT_ITEM_CHARGING));

	/* The first reported level counts from 0, as at start. */
	hostctl({"set", "device.battery", "19"});
	ASSERT_TRUE(tntest::run_until([] { return logged("battery capacity [19] previous [0]"); }));
	clear_log();
	hostctl({"set", "device.battery", "20"});
	ASSERT_TRUE(tntest::run_until([] { return logged("battery capacity [20] previous [19]"); }));
	EXPECT_TRUE(logged("charging delay timer started"));
	clear_log();
	hostctl({"set", "device.battery", "21"});
	ASSERT_TRUE(tntest::run_until([] { return logged("battery capacity [21] previous [20]"); }));
	EXPECT_FALSE(logged("charging delay timer started"));

	hostctl({"set", "device.charger", "false"});
	ASSERT_TRUE(tntest::run_until([] { return logged("charging status [0]"); }));
	EXPECT_EQ(0, tn_exit_mgr_get_status(TN_EXIT_ITEM_CHARGING));
	clear_log();
	hostctl({"set", "device.charger", "true"});
	ASSERT_TRUE(tntest::run_until([] { return logged("charging status [1]"); }));
	EXPECT_TRUE(logged("charging delay timer started"));
	EXPECT_EQ(1, tn_exit_mgr_get_status(TN_EXIT_ITEM_CHARGING));

	EXPECT_EQ(0, tns_sync_mgr_deinit());
	EXPECT_EQ(0, tns_system_core_deinit());
	tnhost_dlog_set_hook(NULL, NULL);
	unsetenv("TN_TEST_SYNC_DELAY_MS");
	unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}
