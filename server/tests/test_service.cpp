/* The service as a real process in a test root, with the client library
 * as its client. */
#include <app_control.h>
#include <app_preference.h>
#include <bundle.h>
#include <message_port.h>
#include <tnhost.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client.h>
#include <tqc-login-blob.h>

#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "engine_test_support.h"
#include "service_test_support.h"

using namespace svctest;

namespace {

typedef std::vector<std::pair<int, int>> EventList;

void on_event(int event, void *payload, void *user_data)
{
	static_cast<EventList *>(user_data)->push_back({event, TQC_EVENT_VALUE(payload)});
}

const EventList kBurst = {{TQC_EVENT_ACTIVE_STATUS_CHANGED, 0},
			  {TQC_EVENT_PLAYING_STATUS_CHANGED, 0},
			  {TQC_EVENT_SERVICE_STATE_CHANGED, 0},
			  {TQC_EVENT_OFFLINE_STATUS_CHANGED, 0}};

const std::string kSelfEntry = std::string(kMain) + ":" + TQC_CLIENT_PORT;
const std::string kPeerEntry = std::string(kPeerClient) + ":" + TQC_CLIENT_PORT;

/* The test process as the main program, connected through the library. */
struct ClientFixture {
	tntest::TestRoot root;
	EventList events;

	ClientFixture() { attach_as(kMain, kPackage); }
	~ClientFixture() { tqc_client_deinit(); }

	void connect()
	{
		tqc_client_set_playback_event_callback(on_event, &events);
		tqc_client_init();
		ASSERT_TRUE(tntest::run_until([&] { return events.size() >= kBurst.size(); }, 15000));
	}
};

int launch(const char *app_id, const std::vector<std::pair<const char *, const char *>> &extra)
{
	app_control_h a;
	app_control_create(&a);
	app_control_set_app_id(a, app_id);
	app_control_set_operation(a, APP_CONTROL_OPERATION_DEFAULT);
	for (const auto &kv : extra)
		app_control_add_extra_data(a, kv.first, kv.second);
	int r = app_control_send_launch_request(a, NULL, NULL);
	app_control_destroy(a);
	return r;
}

/* Sends a raw request bundle to the service's port. */
int send_raw(const char *msg_id, void (*fill)(bundle *) = nullptr)
{
	bundle *b = bundle_create();
	if (msg_id)
		bundle_add_str(b, TQC_KEY_MSG_ID, msg_id);
	if (fill)
		fill(b);
	int r = message_port_send_message(kService, TQC_SERVICE_PORT, b);
	bundle_free(b);
	return r;
}

} // namespace

TEST(ServiceRegistration, BurstThenClientListAcrossARestart)
{
	ClientFixture c;
	/* The service starts its engine at start-up; here its thread ends at
	 * once, so none of the engine's own broadcasts (nor a network change
	 * it reacts to) mix with the bursts below. */
	tnhost_state_set("engine", NULL, "fail.TnInit", "2");
	pid_t service = start_service();
	c.connect();
	tntest::run_for(300);
	EXPECT_EQ(kBurst, c.events);
	EXPECT_EQ(kSelfEntry, pref_str(TQC_PREF_CLIENT_LIST));
	EXPECT_EQ(TN_CLIENT_MODE_STANDALONE, pref_int(TQC_PREF_MODE));
	EXPECT_EQ(TN_SVC_STATE_INITIALIZING, pref_int(TQC_PREF_SERVICE_STATE));
	ASSERT_TRUE(c.root.wait_log("TnInit failed"));
	EXPECT_EQ(1, count(c.root.log(), "engine thread start"));
	EXPECT_EQ(0, pref_int(TQC_PREF_IS_FREE_USER));

	/* A second program of the package, and a repeated registration: one
	 * record each, the burst again for the repeat. */
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeerClient, {}));
	ASSERT_TRUE(c.root.wait_log("client-peer event 1021 0", 10000));
	/* The list is saved once the registration's main-loop turn ends. */
	EXPECT_TRUE(tntest::run_until([] { return pref_str(TQC_PREF_CLIENT_LIST) == kSelfEntry + "&" + kPeerEntry; }))
		<< pref_str(TQC_PREF_CLIENT_LIST);
	c.events.clear();
	tqc_client_init();
	ASSERT_TRUE(tntest::run_until([&] { return c.events.size() >= kBurst.size(); }, 5000));
	EXPECT_EQ(kBurst, c.events);
	EXPECT_EQ(kSelfEntry + "&" + kPeerEntry, pref_str(TQC_PREF_CLIENT_LIST));

	/* The peer dies; after the restart only live ports are reloaded and
	 * the saved list is rewritten without it. */
	pid_t peer = tnhost_app_pid(kPeerClient);
	ASSERT_GT(peer, 0);
	kill(peer, SIGKILL);
	ASSERT_TRUE(tntest::run_until([] { return !tnhost_app_is_running(kPeerClient); }));
	kill(service, SIGTERM);
	EXPECT_EQ(0, wait_exit(service));
	EXPECT_EQ(kSelfEntry + "&" + kPeerEntry, pref_str(TQC_PREF_CLIENT_LIST));
	service = start_service();
	ASSERT_TRUE(c.root.wait_log("clients [1]"));
	EXPECT_EQ(kSelfEntry, pref_str(TQC_PREF_CLIENT_LIST));

	/* Unregistering empties the list. */
	tqc_client_deinit();
	ASSERT_TRUE(tntest::run_until([] { return pref_str(TQC_PREF_CLIENT_LIST).empty(); }));
	kill(service, SIGTERM);
	EXPECT_EQ(0, wait_exit(service));
}

/* A client that stops reading (SIGSTOP) holds up neither the service
 * nor its other clients: the service answers every request and its
 * events to the stopped one wait, all of them delivered once it reads. */
TEST(ServiceRegistration, AStoppedClientHoldsUpNeitherTheServiceNorTheOthers)
{
	ClientFixture c;
	tnhost_state_set("engine", NULL, "fail.TnInit", "2");
	pid_t service = start_service();
	c.connect();
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeerClient, {}));
	ASSERT_TRUE(c.root.wait_log("client-peer event 1021 0", 10000));
	pid_t peer = tnhost_app_pid(kPeerClient);
	ASSERT_GT(peer, 0);
	ASSERT_EQ(0, kill(peer, SIGSTOP));
	tntest::Continued goOn(peer);

	/* Each request is broadcast as event 1022: far more events than the
	 * stopped client's socket holds. */
	const int kRequests = 1000;
	c.events.clear();
	for (int i = 0; i < kRequests; i++)
		ASSERT_EQ(0, tn_client_delete_cache_music());
	auto deleted = [&] {
		return (int)std::count(c.events.begin(), c.events.end(),
				       std::make_pair((int)TQC_EVENT_OFFLINE_MUSIC_DELETED, 0));
	};
	EXPECT_TRUE(tntest::run_until([&] { return deleted() == kRequests; }, 60000)) << deleted();
	EXPECT_EQ(0, count(c.root.log(), "client-peer event 1022 0"));

	ASSERT_EQ(0, kill(peer, SIGCONT));
	EXPECT_TRUE(tntest::run_until([&] { return count(c.root.log(), "client-peer event 1022 0") == kRequests; },
				      60000))
		<< count(c.root.log(), "client-peer event 1022 0");
	EXPECT_FALSE(c.root.log_has("message_port_send_message() ["));
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeerClient, {{"exit", "1"}}));
	ASSERT_TRUE(tntest::run_until([] { return !tnhost_app_is_running(kPeerClient); }, 10000));
	stop_client_and_service(&service);
}

namespace {

/* The most clients the service keeps. */
const int kClientBound = 16;

std::vector<std::string> saved_entries()
{
	std::string saved = pref_str(TQC_PREF_CLIENT_LIST);
	std::vector<std::string> entries;
	for (size_t from = 0; !saved.empty() && from <= saved.size();) {
		size_t at = std::min(saved.find('&', from), saved.size());
		entries.push_back(saved.substr(from, at - from));
		from = at + 1;
	}
	return entries;
}

/* Whether ids come in events in this order, others in between. */
bool in_order(const EventList &events, const std::vector<int> &ids)
{
	size_t next = 0;
	for (const auto &e : events)
		if (next < ids.size() && e.first == ids[next])
			next++;
	return next == ids.size();
}

void on_list_reply(int type, const char *, const char *, int, int, void *user_data)
{
	static_cast<std::vector<int> *>(user_data)->push_back(type);
}

/* The test process as the main program with a stored login and the
 * backend's Web API, and the client peer; both leave at the end. */
struct LoggedInClients {
	tntest::TestRoot root;
	enginetest::Backend backend;
	pid_t service = -1;
	EventList events;
	std::vector<int> lists;

	void start()
	{
		attach_as(kMain, kPackage);
		ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
		service = start_service();
		tqc_client_set_playback_event_callback(on_event, &events);
		tn_svc_client_list_response_callback_add(on_list_reply, &lists);
		tqc_client_init();
		ASSERT_TRUE(root.wait_log("login result [2] error [0]", 20000));
		ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeerClient, {}));
		ASSERT_TRUE(root.wait_log("client-peer event 1021 0", 10000));
	}
	~LoggedInClients()
	{
		if (tnhost_app_is_running(kPeerClient)) {
			launch(kPeerClient, {{"exit", "1"}});
			EXPECT_TRUE(tntest::run_until([] { return !tnhost_app_is_running(kPeerClient); }, 10000));
		}
		stop_client_and_service(&service);
		tqc_client_set_playback_event_callback(NULL, NULL);
		tn_svc_client_list_response_callback_add(NULL, NULL);
	}
};

} // namespace

/* A program of the package with a bug registers a new port in every
 * message. The service keeps no more clients than a watch runs and logs
 * that it refused the others, which get no events; another client's home
 * list asked for during the flood is answered (it waited over 20 s, the
 * flood's cost growing with the square of its length); the registered
 * clients still get their events, one of them may register again, and the
 * list is kept across a restart. */
TEST(ServiceRegistration, AFloodOfNewPortsIsBoundedAndHoldsUpNoOtherClient)
{
	LoggedInClients c;
	ASSERT_NO_FATAL_FAILURE(c.start());
	const int kFlood = 1500;
	const std::string flooded = std::string("[") + kPeerClient + ":flood-";
	int peer_bursts = count(c.root.log(), "client-peer event 1002 0");
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeerClient, {{"flood", std::to_string(kFlood).c_str()}}));
	ASSERT_TRUE(c.root.wait_log(flooded + "0]", 20000));
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_ROOT, NULL, 0, 10));
	/* Generous: on a loaded machine too the answer comes far sooner. */
	EXPECT_TRUE(tntest::run_until([&] { return !c.lists.empty(); }, 20000));
	EXPECT_EQ(std::vector<int>{TQC_LIST_TYPE_ROOT}, c.lists);

	ASSERT_TRUE(c.root.wait_log("client-peer flood sent " + std::to_string(kFlood), 20000));
	ASSERT_TRUE(c.root.wait_log("Not defined yet [client-peer-flood-end]", 30000));
	EXPECT_TRUE(tntest::run_until([] { return saved_entries().size() == (size_t)kClientBound; }, 5000))
		<< saved_entries().size() << " clients saved in " << pref_str(TQC_PREF_CLIENT_LIST).size() << " bytes";
	std::vector<std::string> entries = saved_entries();
	ASSERT_GE(entries.size(), 2u);
	EXPECT_EQ(kSelfEntry, entries[0]);
	EXPECT_EQ(kPeerEntry, entries[1]);
	std::string log = c.root.log();
	EXPECT_EQ(kClientBound - 2, count(log, "register " + flooded));
	EXPECT_TRUE(c.root.log_has("client list full [16]: registration " + flooded + std::to_string(kClientBound - 2) +
				   "] refused"));
	/* One line a second at most: the flood took a few at the most. */
	EXPECT_LT(count(log, "client list full [16]"), 60);

	/* The registered clients still get what is broadcast. */
	c.events.clear();
	ASSERT_EQ(0, tn_client_delete_cache_music());
	EXPECT_TRUE(tntest::run_until([&] { return in_order(c.events, {TQC_EVENT_OFFLINE_MUSIC_DELETED}); }, 10000));
	ASSERT_TRUE(c.root.wait_log("client-peer event 1022 0", 10000));
	/* The peer has logged every event sent before that one: a burst for
	 * each flood port taken (sent to all the peer's ports), none for the
	 * refused. */
	EXPECT_EQ(kClientBound - 2, count(c.root.log(), "client-peer event 1002 0") - peer_bursts);
	/* A registered client registers again, the list full: not refused. */
	c.events.clear();
	tqc_client_init();
	EXPECT_TRUE(tntest::run_until(
		[&] {
			return in_order(c.events, {TQC_EVENT_ACTIVE_STATUS_CHANGED, TQC_EVENT_PLAYING_STATUS_CHANGED,
						   TQC_EVENT_SERVICE_STATE_CHANGED, TQC_EVENT_OFFLINE_STATUS_CHANGED});
		},
		10000));

	/* Stopped, the service leaves the list it kept; started again, it
	 * keeps the clients whose ports are up. */
	std::string saved = pref_str(TQC_PREF_CLIENT_LIST);
	kill(c.service, SIGTERM);
	EXPECT_EQ(0, wait_exit(c.service, 20000));
	EXPECT_EQ(saved, pref_str(TQC_PREF_CLIENT_LIST));
	c.service = start_service();
	ASSERT_TRUE(c.root.wait_log("clients [2]"));
	EXPECT_EQ(kSelfEntry + "&" + kPeerEntry, pref_str(TQC_PREF_CLIENT_LIST));
}

/* A list saved by an older version, longer than the bound, all of its
 * ports up: the service keeps the first ones up to the bound and says so. */
TEST(ServiceRegistration, ASavedListOverTheBoundIsCutAtStart)
{
	tntest::TestRoot root;
	attach_as(kMain, kPackage);
	tnhost_state_set("engine", NULL, "fail.TnInit", "2");
	const int kSaved = 40;
	struct Ports : std::vector<int> {
		~Ports()
		{
			for (int id : *this)
				message_port_unregister_local_port(id);
		}
	} ports;
	std::string saved;
	for (int i = 0; i < kSaved; i++) {
		std::string name = "old-port-" + std::to_string(i);
		ports.push_back(message_port_register_local_port(
			name.c_str(), [](int, const char *, const char *, bool, bundle *, void *) {}, NULL));
		ASSERT_GT(ports.back(), 0);
		saved += (i ? "&" : "") + std::string(kMain) + ":" + name;
	}
	preference_set_string(TQC_PREF_CLIENT_LIST, saved.c_str());
	pid_t service = start_service();
	ASSERT_TRUE(root.wait_log("clients [16]"));
	EXPECT_TRUE(root.log_has("saved client list cut to [16] clients: [24] entries left out"));
	std::vector<std::string> entries = saved_entries();
	ASSERT_EQ((size_t)kClientBound, entries.size());
	for (int i = 0; i < kClientBound; i++)
		EXPECT_EQ(std::string(kMain) + ":old-port-" + std::to_string(i), entries[i]);
	stop_service(&service);
}

/* Modules start and stop each in their fixed order, and the process ends
 * cleanly after its terminate step. The start does not load libcurl: the
 * first transfer does (half the libraries the service would map); nor
 * libcrypto, which the first ciphering loads; nor json-glib, without offline
 * maps to read (the first JSON read or written loads it). */
TEST(ServiceStartup, ModulesStartAndStopInTheirOrder)
{
	ClientFixture c;
	pid_t service = start_service();
	ASSERT_GT(service, 0);
	ASSERT_TRUE(c.root.wait_log("start [voice assistant]"));
	std::ifstream maps("/proc/" + std::to_string(service) + "/maps");
	std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
	ASSERT_FALSE(mapped.empty());
	EXPECT_EQ(std::string::npos, mapped.find("/libcurl.so"));
	EXPECT_EQ(std::string::npos, mapped.find("/libjson-glib-1.0.so"));
	/* Unless EFL's own libraries need it: the sanitizer build's service
	 * maps all of EFL, whose libeet loads libcrypto. */
	if (mapped.find("/libeet.so") == std::string::npos) {
		EXPECT_EQ(std::string::npos, mapped.find("/libcrypto.so"));
	}
	kill(service, SIGTERM);
	EXPECT_EQ(0, wait_exit(service, 20000));
	auto order = [&](const std::string &verb) {
		std::vector<std::string> names;
		std::string log = c.root.log();
		std::string tag = "]" + verb + " [";
		for (size_t p = log.find(tag); p != std::string::npos; p = log.find(tag, p + 1)) {
			size_t from = p + tag.size();
			names.push_back(log.substr(from, log.find(']', from) - from));
		}
		return names;
	};
	EXPECT_EQ((std::vector<std::string>{"AVRCP", "playback info", "free user", "sound", "message port", "exit timer",
					     "system watchers", "state manager", "engine manager", "companion controller",
					     "request manager", "sync policy", "voice assistant"}),
		  order("start"));
	EXPECT_EQ((std::vector<std::string>{"playback info", "AVRCP", "sound", "exit timer", "message port", "engine manager",
					     "state manager", "companion controller", "request manager", "sync policy",
					     "system watchers", "voice assistant"}),
		  order("stop"));
}

TEST(ServiceSubscription, FalseClearsTheResumedItemAfterOneSecond)
{
	ClientFixture c;
	pid_t service = start_service();
	c.connect();

	tn_svc_client_set_event_subscription(true);
	ASSERT_TRUE(c.root.wait_log("set status [RESUMED] = 1"));
	EXPECT_TRUE(c.root.log_has("subscription [com.tunelox.w-tunelox] [true]"));

	/* false then true within the second: the grace timer is cancelled. */
	tn_svc_client_set_event_subscription(false);
	tn_svc_client_set_event_subscription(true);
	tntest::run_for(1500);
	EXPECT_EQ(0, count(c.root.log(), "set status [RESUMED] = 0"));
	EXPECT_EQ(2, count(c.root.log(), "set status [RESUMED] = 1"));

	tn_svc_client_set_event_subscription(false);
	ASSERT_TRUE(c.root.wait_log("set status [RESUMED] = 0", 5000));
	std::string log = c.root.log();
	long asked = log_time_ms(log, "subscription [com.tunelox.w-tunelox] [false]", 1);
	long cleared = log_time_ms(log, "set status [RESUMED] = 0");
	ASSERT_GE(asked, 0);
	EXPECT_GE(cleared - asked, 950);
	EXPECT_LT(cleared - asked, 3000);
	/* The phone topics go back to the simple set. */
	EXPECT_TRUE(c.root.log_has("tn_request_mgr_change_to_simple_subscription"));
	/* Standalone: the engine runs since start-up, so the subscription
	 * found it running and started nothing, and the exit timer runs once
	 * nothing holds the service. */
	EXPECT_EQ(1, count(log, "engine thread start"));
	EXPECT_EQ(0, count(log, "start xeng again.."));
	ASSERT_TRUE(tntest::run_until(
		[&] {
			std::string now = c.root.log();
			size_t resumed_off = now.find("set status [RESUMED] = 0");
			return resumed_off != std::string::npos &&
			       now.find("exit timer started", resumed_off) != std::string::npos;
		},
		3000));

	kill(service, SIGTERM);
	EXPECT_EQ(0, wait_exit(service));
}

TEST(ServiceLaunch, ErrorCodeOpensTheMainProgramView)
{
	ClientFixture c;
	pid_t service = start_service();
	struct {
		const char *code;
		const char *key;
		const char *value;
	} cases[] = {{"13", "launch_view", "Login"}, {"3", "launch_view", "Login"}, {"7", "playview", "show"},
		     {"", "playview", "show"}};
	size_t before = c.root.records("launches.jsonl").size();
	for (const auto &tc : cases) {
		SCOPED_TRACE(tc.code);
		ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kService, {{"error_code", tc.code}}));
		ASSERT_TRUE(tntest::run_until([&] { return c.root.records("launches.jsonl").size() >= before + 2; }));
		std::string rec = c.root.records("launches.jsonl")[before + 1];
		EXPECT_NE(std::string::npos, rec.find("\"from\": \"com.tunelox.w-tunelox.server\"")) << rec;
		EXPECT_NE(std::string::npos, rec.find("\"to\": \"com.tunelox.w-tunelox\"")) << rec;
		EXPECT_NE(std::string::npos, rec.find(std::string("\"") + tc.key + "\": \"" + tc.value + "\""))
			<< rec;
		before += 2;
	}
	/* No error_code: nothing is launched. */
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kService, {{"other", "1"}}));
	tntest::run_for(500);
	EXPECT_EQ(before + 1, c.root.records("launches.jsonl").size());
	kill(service, SIGTERM);
	EXPECT_EQ(0, wait_exit(service));
}

TEST(ServiceRequestQueue, SkipAdmissionAndShutdownWithRequestsWaiting)
{
	ClientFixture c;
	pid_t service = start_service();
	c.connect();
	/* The engine is not logged in: requests wait in the pending list. */
	preference_set_int(TQC_PREF_CAN_NEXT, 1);
	preference_set_int(TQC_PREF_CAN_PRE, 1);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(0, tqc_client_request_playback_skip_to_next());
	EXPECT_EQ(0, tqc_client_request_playback_skip_to_prev());
	tn_svc_client_get_list(TQC_LIST_TYPE_ROOT, NULL, 0, 20);
	ASSERT_TRUE(c.root.wait_log("list request queued"));
	std::string log = c.root.log();
	EXPECT_EQ(1, count(log, "command_num 3"));
	EXPECT_EQ(1, count(log, "check request failed"));
	EXPECT_EQ(4, count(log, "playback request queued"));
	EXPECT_EQ(0, count(log, "process_standalone_req"));

	/* The exit request ends the service with five records pending. */
	EXPECT_EQ(0, __tqc_client_request_exit());
	EXPECT_EQ(0, wait_exit(service));
	log = c.root.log();
	EXPECT_TRUE(c.root.log_has("freed pending[5] waiting[0]"));
	EXPECT_TRUE(c.root.log_has("REQUEST_MANAGER_THREAD end"));
	EXPECT_LT(log.find("exit requested"), log.find("TERMINATE"));
}

TEST(ServiceBadInput, RefusedAndLoggedWhileTheServiceKeepsRunning)
{
	tntest::TestRoot root;
	/* No engine thread: its own broadcasts would mix with the burst checked
	 * at the end. */
	tnhost_state_set("engine", NULL, "fail.TnInit", "2");
	pid_t service = start_service();

	/* A program of another package: refused, whatever it asks. */
	attach_as("tn.test.outsider", "tn.test");
	ASSERT_EQ(0, send_raw(TQC_MSG_EXIT));
	ASSERT_EQ(0, send_raw(TQC_MSG_REGISTER, [](bundle *b) { bundle_add_str(b, TQC_KEY_VALUE, "p"); }));
	ASSERT_TRUE(root.wait_log("request [tunelox_connect-register_message_port-req] from [tn.test.outsider] refused"));
	EXPECT_TRUE(root.log_has("request [tunelox-exit-req] from [tn.test.outsider] refused"));
	/* ... except the external playback control, open to anyone. */
	ASSERT_EQ(0, send_raw(TQC_MSG_PLAYBACK_CONTROL,
			      [](bundle *b) { bundle_add_str(b, TQC_KEY_ACTION, "playback-control-skip-to-next"); }));
	ASSERT_TRUE(root.wait_log("playback control [3]"));
	tnhost_app_detach();

	attach_as(kMain, kPackage);
	struct {
		const char *msg_id;
		void (*fill)(bundle *);
		const char *logged;
	} cases[] = {
		{"tunelox-no-such-req", nullptr, "Not defined yet [tunelox-no-such-req]"},
		{nullptr, [](bundle *b) { bundle_add_str(b, TQC_KEY_VALUE, "x"); }, "no msgId from [com.tunelox.w-tunelox]"},
		{TQC_MSG_REGISTER, nullptr, "INVALID PARM RETURN VAL: 0xffffffff"},
		{TQC_MSG_PREFETCH, [](bundle *b) { bundle_add_str(b, TQC_KEY_URI, "tunelox:playlist:a"); },
		 "missing or bad 4-byte value [index]"},
		{TQC_MSG_LOCAL_PLAY,
		 [](bundle *b) {
			 const char three[3] = {1, 2, 3};
			 bundle_add_byte(b, TQC_KEY_INDEX, three, sizeof(three));
		 },
		 "missing or bad 4-byte value [index]"},
		{TQC_MSG_PLAYBACK,
		 [](bundle *b) {
			 unsigned char seven[7] = {3};
			 bundle_add_byte(b, TQC_KEY_PLAYBACK_RECORD, seven, sizeof(seven));
		 },
		 "check request failed"},
		{TQC_MSG_PLAYBACK_CONTROL,
		 [](bundle *b) {
			 unsigned char nineteen[19] = {0};
			 bundle_add_byte(b, TQC_KEY_PLAYBACK_RECORD, nineteen, sizeof(nineteen));
		 },
		 "bad playback record size [19]"},
		{TQC_MSG_PLAYBACK_CONTROL, [](bundle *b) { bundle_add_str(b, TQC_KEY_ACTION, "playback-control-dance"); },
		 "Not defined action [playback-control-dance]"},
		{TQC_MSG_PLAYBACK_CONTROL, nullptr, "bundle_get_byte() .. [0x"},
		{TQC_MSG_REGISTER, [](bundle *b) { bundle_add_str(b, TQC_KEY_VALUE, "a&b"); }, "port name refused [a&b]"},
	};
	for (const auto &tc : cases) {
		SCOPED_TRACE(tc.logged);
		ASSERT_EQ(0, send_raw(tc.msg_id, tc.fill));
		EXPECT_TRUE(root.wait_log(tc.logged));
	}
	/* Nothing was registered, and the service still serves. */
	EXPECT_EQ("(missing)", pref_str(TQC_PREF_CLIENT_LIST));
	EventList events;
	tqc_client_set_playback_event_callback(on_event, &events);
	tqc_client_init();
	ASSERT_TRUE(tntest::run_until([&] { return events.size() >= kBurst.size(); }, 10000));
	EXPECT_EQ(kBurst, events);
	tqc_client_deinit();
	kill(service, SIGTERM);
	EXPECT_EQ(0, wait_exit(service));
}

namespace {

void put_file(const std::string &path, const std::string &content)
{
	std::string dir = path.substr(0, path.rfind('/'));
	tnhost_mkdirs(dir.c_str(), 0700);
	std::ofstream(path) << content;
}

bool exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(ServiceStartup, MigrationByStoredVersion)
{
	struct {
		const char *stored; /* NULL: fresh install */
		int pref_version;   /* -1: missing */
		int mode;           /* -1: missing */
		bool cache_cleared;
		bool offline_moved;
		int cellular;       /* -1: untouched */
	} cases[] = {
		/* The capability check writes 0x100 first in this standalone-only
		 * build, so the migration always finds standalone. */
		{nullptr, -1, -1, true, true, 1},
		{"1.0.5", -1, 0x100, true, true, 1},
		{"1.0.40", 1, 0, true, false, -1},
		{"1.2.6", -1, 1, false, true, 1},
		{"1.1.32", 1, 0x100, false, false, -1},
		{"2.0.0", 1, 0x100, false, false, -1},
		{"3.1.4", 1, 0x100, false, false, -1}, /* the running version */
	};
	for (const auto &tc : cases) {
		SCOPED_TRACE(tc.stored ? tc.stored : "fresh");
		tntest::TestRoot root;
		attach_as(kMain, kPackage);
		set_service_version("3.1.4");
		if (tc.stored)
			preference_set_string("package_version", tc.stored);
		if (tc.pref_version >= 0)
			preference_set_int("app_prerence_version", tc.pref_version);
		if (tc.mode >= 0)
			preference_set_int(TQC_PREF_MODE, tc.mode);
		std::string cache = root.file("pkg/com.tunelox.w-tunelox/cache/");
		std::string data = root.file("pkg/com.tunelox.w-tunelox/data/");
		put_file(cache + "http/menu/tn_root000", "{}");
		put_file(cache + "offline/abc.tn", "track");

		pid_t service = start_service();
		kill(service, SIGTERM);
		EXPECT_EQ(0, wait_exit(service));

		EXPECT_EQ(tc.cache_cleared, !exists(cache + "http/menu/tn_root000"));
		EXPECT_EQ(tc.offline_moved, exists(data + "offline/abc.tn"));
		EXPECT_EQ(!tc.offline_moved && !tc.cache_cleared, exists(cache + "offline/abc.tn"));
		EXPECT_EQ("3.1.4", pref_str("package_version"));
		EXPECT_EQ(1, pref_int("app_prerence_version"));
		EXPECT_EQ(TN_CLIENT_MODE_STANDALONE, pref_int(TQC_PREF_MODE));
		EXPECT_EQ(tc.cellular, pref_int(TQC_PREF_CELLULAR_PLAYING_ALLOWED, -1));
		EXPECT_EQ(0, pref_int(TQC_PREF_IS_FREE_USER));
		std::string log = root.log();
		EXPECT_EQ(tc.stored && strcmp(tc.stored, "3.1.4") == 0 ? 0 : 1, count(log, "package upgrade ["));
	}
}

/* The exit policy of the real process, with the period shortened for the
 * test (the product keeps 600 s). */
TEST(ServiceExitPolicy, ExpiryWithoutStoredLoginEndsTheProcess)
{
	ClientFixture c;
	pid_t service = start_service({"TN_TEST_EXIT_TIMEOUT_MS=300"});
	c.connect();
	tn_svc_client_set_event_subscription(true);
	ASSERT_TRUE(c.root.wait_log("set status [RESUMED] = 1"));
	tn_svc_client_set_event_subscription(false);
	ASSERT_TRUE(c.root.wait_log("exit timer started", 5000));
	EXPECT_EQ(0, wait_exit(service, 5000));
	EXPECT_TRUE(c.root.log_has("stop service due to not login"));
	EXPECT_FALSE(tnhost_app_is_running(kService));
}

TEST(ServiceExitPolicy, ExpiryWithStoredLoginStopsTheEngineAndStays)
{
	ClientFixture c;
	preference_set_string(TQC_PREF_LOGIN_USER, "listener");
	ASSERT_EQ(0, tqc_common_save_login_blob("stored-blob"));
	pid_t service = start_service({"TN_TEST_EXIT_TIMEOUT_MS=300"});
	c.connect();
	tn_svc_client_set_event_subscription(true);
	ASSERT_TRUE(c.root.wait_log("set status [RESUMED] = 1"));
	tn_svc_client_set_event_subscription(false);
	ASSERT_TRUE(c.root.wait_log("stop xeng due to timeout", 6000));
	/* The main program (this process) is asked to show its exit view. */
	ASSERT_TRUE(tntest::run_until([&] {
		for (const std::string &l : c.root.records("launches.jsonl"))
			if (l.find("\"from\": \"com.tunelox.w-tunelox.server\", \"to\": \"com.tunelox.w-tunelox\"") !=
				    std::string::npos &&
			    l.find("\"launch_view\": \"Exit\"") != std::string::npos)
				return true;
		return false;
	}));
	tntest::run_for(300);
	EXPECT_TRUE(tnhost_app_is_running(kService));
	EXPECT_FALSE(c.root.log_has("stop service due to not login"));

	kill(service, SIGTERM);
	EXPECT_EQ(0, wait_exit(service));
}
