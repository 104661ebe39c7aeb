/* libvoxla in this test process (the host) and the stand-in assistant as
 * a real process talking to it over rpc-port. */
#include <voxla.h>
#include <voxla_private.h>

#include <tnhost.h>

#include <Ecore.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

#include "test_root.h"

namespace {

// The sender id used when a test names none; kHost is the app id under which this process runs the
// library.
const char *kHost = "tn.test.voxla-host";
const char *kAssistant = "com.norvale.tizen.voxla";
const char *kSdkKey = "http://developer.norvale.com/tizen/metadata/voxla/sdk/version";

/* A host whose metadata declares sdk_version (none when NULL). */
struct Host {
	// Gives the test its own file tree and log. The destructor body runs before members are
	// destroyed, so the library is shut down while this still exists.
	tntest::TestRoot root;
	explicit Host(const char *sdk_version = "1.0-beta.2.2", bool attach = true) : root(nullptr)
	{
		tnhost_registry_add(kHost, "/bin/true", "service", "tn.test", "1.0.0");
		if (sdk_version)
			tnhost_registry_set_metadata(kHost, kSdkKey, sdk_version);
		// Without this the process is not the running owner of kHost, which the endpoint test
		// relies on.
		if (attach)
			tnhost_app_attach(kHost);
		// Start without a list; a test that wants one writes it afterwards.
		allow_list(nullptr);
	}
	/* The allow list's content; NULL removes the file. */
	void allow_list(const char *content)
	{
		/* where the host layer keeps /usr/share/voxla/allow_list.dat */
		std::string path = root.file("usr/share/voxla/allow_list.dat");
		if (content) {
			tnhost_mkdirs(root.file("usr/share/voxla").c_str(), 0755);
			tnhost_write_file_atomic(path.c_str(), content, strlen(content), 0644);
		} else {
			unlink(path.c_str());
		}
	}
	// The library's singletons outlive a test, so every test has to leave them deinitialized for
	// the next one.
	~Host() { voxla_deinitialize(); }
};

/* Ecore reaps children on SIGCHLD and reports them as exe events. */
std::map<pid_t, int> exit_codes;

// Records how a child ended when Ecore reaps it first. A signal is stored as 128 plus its number,
// so SIGKILL (9) gives 137, the same form as in assistant().
Eina_Bool on_child_exit(void *, int, void *event)
{
	Ecore_Exe_Event_Del *e = static_cast<Ecore_Exe_Event_Del *>(event);
	exit_codes[e->pid] = e->exited ? e->exit_code : 128 + e->exit_signal;
	return ECORE_CALLBACK_PASS_ON;
}

/* Runs the assistant with the script while this main loop serves it;
 * returns its exit status. */
int assistant(const std::vector<std::string> &script, const char *as = kAssistant)
{
	// Static, so the handler is added on the first call and serves the later ones too.
	static Ecore_Event_Handler *handler;
	if (!handler)
		handler = ecore_event_handler_add(ECORE_EXE_EVENT_DEL, on_child_exit, NULL);
	std::vector<std::string> args = {kHost};
	args.insert(args.end(), script.begin(), script.end());
	pid_t pid = tntest::spawn(ASSISTANT_PATH, args, {std::string("TN_APP_ID=") + as});
	int status = -1;
	bool done = tntest::run_until(
		[&] {
			// The child can be collected by Ecore's SIGCHLD handling or by the waitpid below.
			// Whichever comes first stores the status in exit_codes.
			if (exit_codes.count(pid))
				return true;
			// Also covers -1, which waitpid gives once Ecore has reaped the child; the loop then
			// goes on until the exit event has been delivered.
			if (waitpid(pid, &status, WNOHANG) != pid)
				return false;
			exit_codes[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			return true;
		},
		60000);
	// A child that hangs is killed and reported as -1, which no exit status can equal, so the
	// caller's EXPECT_EQ(0, ...) fails.
	if (!done) {
		kill(pid, SIGKILL);
		return -1;
	}
	return exit_codes[pid];
}

/* Lines of the log that contain text. */
std::vector<std::string> lines_with(const tntest::TestRoot &root, const std::string &text)
{
	std::vector<std::string> out;
	std::string log = root.log();
	size_t pos = 0;
	while ((pos = log.find(text, pos)) != std::string::npos) {
		size_t start = log.rfind('\n', pos);
		size_t end = log.find('\n', pos);
		out.push_back(log.substr(start == std::string::npos ? 0 : start + 1,
					 (end == std::string::npos ? log.size() : end) - (start == std::string::npos ? 0 : start + 1)));
		// Continue from the end of the line, so a line that contains the text twice is returned
		// once.
		pos = end == std::string::npos ? log.size() : end;
	}
	return out;
}

// What on_action saw, one element per call in each vector. It must outlive the registration,
// because its address is the callback's user data.
struct Served {
	std::vector<voxla_handler_h> handlers;
	std::vector<std::string> actions;
	std::vector<bundle *> requests;
	// NULL leaves the handler open, for tests that complete it later or let it time out.
	const char *complete_with = nullptr;
	~Served()
	{
		for (bundle *b : requests)
			bundle_free(b);
	}
};

// Records the call and may complete it on the spot, which also exercises a completion made inside
// the callback.
void on_action(voxla_handler_h handler, bundle *request, void *data)
{
	Served *s = static_cast<Served *>(data);
	char *name = nullptr;
	// Asked before the completion, since a completed action loses its entry and with it its name.
	voxla_get_action_name(handler, &name);
	s->actions.push_back(name ? name : "");
	free(name);
	s->handlers.push_back(handler);
	// The library's bundle need not outlive the callback, so a duplicate is kept; ~Served frees
	// it.
	s->requests.push_back(bundle_dup(request));
	if (s->complete_with)
		voxla_complete_action_execution(handler, s->complete_with);
}

// Monotonic, so the measured intervals are not disturbed by changes to the wall clock.
long long now_ms()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

// One assistant run with two malformed requests and a good one, checking which of them reach the
// callback and what the response looks like on the wire.
TEST(Voxla, WireFormatRepliesResponsesAndUnsafeRequests)
{
	Host host;
	ASSERT_EQ(VOXLA_ERROR_NONE, voxla_initialize());
	// A second initialization reports success and leaves a log line.
	EXPECT_EQ(VOXLA_ERROR_NONE, voxla_initialize());
	EXPECT_TRUE(host.root.log_has("VoxlaImpl has been already initialized"));
	Served served;
	served.complete_with = "{}";
	ASSERT_EQ(VOXLA_ERROR_NONE, voxla_set_action_execution_cb("kip.tunelox.Play", on_action, &served));

	EXPECT_EQ(0, assistant({"setcb 1 7 1", "send requestId=5 uri=tunelox:track:x",
				"send actionId=kip.tunelox.Play requestId=hex:01020304",
				"send actionId=kip.tunelox.Play requestId=1 uri=tunelox:track:abc", "expect 1", "method 5",
				"unsetcb", "wait 200"}));
	/* Requests without an action id or with a short request id are dropped. */
	EXPECT_TRUE(host.root.log_has("without actionId dropped"));
	// Four bytes were sent, where the library takes exactly eight.
	EXPECT_TRUE(host.root.log_has("with a requestId of 4 bytes dropped"));
	// Of the three requests sent, just the last has both an action id and an acceptable request
	// id.
	ASSERT_EQ(1u, served.actions.size());
	EXPECT_EQ("kip.tunelox.Play", served.actions[0]);
	// The counter starts at 1 and is raised before use, hence 2.
	EXPECT_EQ(2, *served.handlers[0]); /* the first handler after initialization */
	char *uri = nullptr;
	bundle_get_str(served.requests[0], "uri", &uri);
	EXPECT_STREQ("tunelox:track:abc", uri);

	EXPECT_TRUE(host.root.log_has("assistant reply setcb 0 0"));
	auto responses = lines_with(host.root, "assistant response");
	ASSERT_EQ(1u, responses.size());
	// The order of the keys is part of the check: on success status_code comes first, then the
	// result, then the id. Request id 1 shows as eight bytes with the lowest first.
	EXPECT_NE(std::string::npos,
		  responses[0].find(std::string("marker=1 id=1 seq=7 once=1 from=") + kHost +
				    " status_code=ACTION_EXECUTION_SUCCESS result={} requestId=hex:0100000000000000"))
		<< responses[0];
	EXPECT_TRUE(host.root.log_has("Unknown command(5)"));
	// The unknown method is logged but gets no reply.
	EXPECT_FALSE(host.root.log_has("assistant reply method"));
	EXPECT_TRUE(host.root.log_has("assistant reply unsetcb 0 0"));
}

// Runs the same request against different lists and senders. The last row shows that an empty file
// differs from no file: it shuts out even the platform's assistant.
TEST(Voxla, AllowListTable)
{
	Host host;
	ASSERT_EQ(VOXLA_ERROR_NONE, voxla_initialize());
	Served served;
	served.complete_with = "{}";
	voxla_set_action_execution_cb("kip.tunelox.Play", on_action, &served);
	struct {
		const char *file; /* NULL: no file */
		const char *sender;
		bool admitted;
	} rows[] = {
		/* Without the file only the platform's assistant is admitted. */
		{nullptr, "com.other.app", false},
		{nullptr, kAssistant, true},
		{"com.norvale.tizen.voxla\n", "com.other.app", false},
		{"com.other.app\ncom.norvale.tizen.voxla\n", "com.other.app", true},
		{"", kAssistant, false},
	};
	// served keeps growing over the rows, so each row is judged by the difference from this count.
	size_t served_before = 0;
	for (auto &row : rows) {
		SCOPED_TRACE(std::string(row.file ? row.file : "(no file)") + " / " + row.sender);
		host.allow_list(row.file);
		// The log is kept across rows too. Cutting off the part written before this run stops an
		// earlier row's lines from satisfying the checks.
		std::string before = host.root.log();
		EXPECT_EQ(0, assistant({"setcb", "send actionId=kip.tunelox.Play requestId=3", "wait 300"}, row.sender));
		std::string log = host.root.log().substr(before.size());
		// A refused sender already sees it in the answer to setcb, which ends in -1 instead of 0.
		EXPECT_NE(std::string::npos, log.find(row.admitted ? "assistant reply setcb 0 0" : "assistant reply setcb 0 -1"));
		EXPECT_EQ(row.admitted ? 1u : 0u, served.actions.size() - served_before);
		if (!row.admitted) {
			EXPECT_NE(std::string::npos, log.find("source app is not allowed to send app sdk requests"));
		}
		served_before = served.actions.size();
	}
}

// Names are picked by position, so this list must stay in the same order as the values of the
// instantiation below.
std::string gate_case_name(const ::testing::TestParamInfo<std::pair<const char *, int>> &info)
{
	static const char *names[] = {"missing", "alpha", "beta", "unregistered"};
	return names[info.index];
}

// The parameter is the declared version, NULL for none, and the expected result of
// voxla_initialize().
class VoxlaSdkGate : public ::testing::TestWithParam<std::pair<const char *, int>> {};

TEST_P(VoxlaSdkGate, InitializeAnswersByTheDeclaredVersion)
{
	const char *version = GetParam().first;
	// Not a version but a marker for the case where the app's own record cannot be found. NULL is
	// tested first because strcmp must not receive it.
	bool unregistered = version && strcmp(version, "unregistered") == 0;
	Host host(unregistered ? nullptr : version);
	if (unregistered) {
		/* App info that cannot be read counts as supported. */
		tnhost_app_detach();
		// Attaches under an id that was not added to the registry, so looking up the app's info
		// fails.
		tnhost_app_attach("tn.test.not-in-registry");
	}
	EXPECT_EQ(GetParam().second, voxla_initialize());
}

// The cast on nullptr is needed because make_pair would otherwise deduce nullptr_t; the results
// are cast to int to match the pair type.
INSTANTIATE_TEST_SUITE_P(Versions, VoxlaSdkGate,
			 ::testing::Values(std::make_pair((const char *)nullptr, (int)VOXLA_ERROR_OPERATION_FAILED),
					   std::make_pair("1.0-alpha.3", (int)VOXLA_ERROR_OPERATION_FAILED),
					   std::make_pair("1.0-beta.2.2", (int)VOXLA_ERROR_NONE),
					   std::make_pair("unregistered", (int)VOXLA_ERROR_NONE)),
			 gate_case_name);

// Checks the error codes before any successful initialization, then an initialization attempted by
// a process that does not own the app id.
TEST(Voxla, NotInitializedAndNotTheOwner)
{
	Host host("1.0-beta.2.2", false);
	voxla_handler_h h = nullptr;
	// Stands in for a handler: the calls below are refused before the library looks at its value.
	int pool_entry = 2;
	h = &pool_entry;
	// Starts non-NULL, so the check below proves that the failing call cleared it.
	char *name = (char *)"x";
	EXPECT_EQ(VOXLA_ERROR_INVALID_STATE, voxla_set_action_execution_cb("a", on_action, nullptr));
	EXPECT_EQ(VOXLA_ERROR_INVALID_STATE, voxla_complete_action_execution(h, "{}"));
	// The name query has its own code for the uninitialized state, unlike the two calls above.
	EXPECT_EQ(VOXLA_ERROR_OPERATION_FAILED, voxla_get_action_name(h, &name));
	EXPECT_EQ(nullptr, name);
	// The NULL action id is noticed before the missing initialization, so this is not
	// INVALID_STATE.
	EXPECT_EQ(VOXLA_ERROR_INVALID_PARAMETER, voxla_set_action_execution_cb(nullptr, on_action, nullptr));
	/* A process that is not the running owner of its app id cannot open the endpoint. */
	setenv("TN_APP_ID", kHost, 1);
	EXPECT_EQ(VOXLA_ERROR_OPERATION_FAILED, voxla_initialize());
	EXPECT_TRUE(host.root.log_has("Listen error: InvalidIOException"));
	// The environment belongs to the whole process, so later tests would otherwise inherit the id.
	unsetenv("TN_APP_ID");
}

namespace {

// Times in milliseconds, written by the log hook and the late callback and compared by the test; 0
// means that it has not happened.
long long waiting_since, served_at, refused_at;
bool register_late;
Served late_served;

// Takes the time before anything else, so the work done in on_action does not count towards the
// wait.
void on_late_action(voxla_handler_h h, bundle *r, void *d)
{
	served_at = now_ms();
	on_action(h, r, d);
}

// Runs from the main loop while the request waits, as an app that registers its callback late
// would do.
Eina_Bool register_late_cb(void *)
{
	voxla_set_action_execution_cb("kip.tunelox.Shuffle", on_late_action, &late_served);
	return ECORE_CALLBACK_CANCEL;
}

/* Sees the library's log lines as they are written (on this thread). */
void late_hook(int, const char *, const char *msg, void *)
{
	if (strstr(msg, "waiting for sometime to see if reg can happen")) {
		waiting_since = now_ms();
		if (register_late) {
			// Cleared so that a single wait triggers the registration; the second part of the test
			// must remain without one.
			register_late = false;
			// 50 ms falls between the ticks at 40 and 60 ms, so the third tick is the first that
			// can find the callback.
			ecore_timer_add(0.05, register_late_cb, nullptr);
		}
	} else if (strstr(msg, "There is no matching action execution callback.")) {
		refused_at = now_ms();
	}
}

} // namespace

// Covers both ends of the wait for a callback: found in time, and given up. The log hook supplies
// the start and end times, because these moments are visible only in the library's messages.
TEST(Voxla, LateRegistrationServedOnTickThreeAndRefusedOnTickSix)
{
	Host host;
	ASSERT_EQ(VOXLA_ERROR_NONE, voxla_initialize());
	late_served.complete_with = "{}";
	tnhost_dlog_set_hook(late_hook, nullptr);

	/* Registered 50 ms after the request arrived: served (on the third
	 * 20-ms tick), without the request's array value. */
	register_late = true;
	EXPECT_EQ(0, assistant({"setcb 1 1 0",
				"send actionId=kip.tunelox.Shuffle requestId=9 shuffleMode=1 array:tags=a|b",
				"expect 1"}));
	ASSERT_EQ(1u, late_served.actions.size());
	EXPECT_EQ("kip.tunelox.Shuffle", late_served.actions[0]);
	// Just the lower bound is checked, since a busy machine can delay a timer but not bring it
	// forward.
	EXPECT_GE(served_at - waiting_since, 50);
	char *mode = nullptr;
	bundle_get_str(late_served.requests[0], "shuffleMode", &mode);
	EXPECT_STREQ("1", mode);
	// The array did not survive the copy made for the wait: bundle_get_type answers -1 for a key
	// that is not there.
	EXPECT_EQ(-1, bundle_get_type(late_served.requests[0], "tags"));
	EXPECT_TRUE(host.root.log_has("key value is array type"));
	EXPECT_TRUE(host.root.log_has("status_code=ACTION_EXECUTION_SUCCESS result={} requestId=hex:0900000000000000"));
	// Still 0, so the first request did not run into the refusal.
	EXPECT_EQ(0, refused_at);

	/* Never registered: one failure response, after five empty ticks. */
	EXPECT_EQ(0, assistant({"setcb 1 1 0", "send actionId=kip.tunelox.GetCurrentlyPlaying requestId=1", "expect 1",
				"wait 300"}));
	// Removed before the assertions that can end the test early, so the hook does not stay active
	// in later tests.
	tnhost_dlog_set_hook(nullptr, nullptr);
	// The refusal comes on the sixth 20 ms tick, at about 120 ms; 100 leaves some room below that.
	EXPECT_GE(refused_at - waiting_since, 100);
	auto responses = lines_with(host.root, "assistant response");
	ASSERT_EQ(2u, responses.size());
	// A failure has another key order than a success: the empty result first, then status_code and
	// status_msg.
	EXPECT_NE(std::string::npos, responses[1].find("result= status_code=ACTION_EXECUTION_FAILURE "
						       "status_msg=Action Execution callback not registered "
						       "requestId=hex:0100000000000000"))
		<< responses[1];
	// Unchanged since the first part: a callback for another action is not used as a fallback.
	EXPECT_EQ(1u, late_served.actions.size());
}

// Follows handlers past the end of their request: after a time-out, after a newer request, and
// after a first completion.
TEST(Voxla, TimeOutSupersedeAndDoubleCompletion)
{
	Host host;
	ASSERT_EQ(VOXLA_ERROR_NONE, voxla_initialize());
	Served served;
	voxla_set_action_execution_cb("kip.tunelox.Play", on_action, &served);
	// Static so that the lambda can set it without a capture, which it needs to convert to a plain
	// callback pointer.
	static voxla_handler_h state_handler;
	voxla_set_app_state_request_cb([](voxla_handler_h h, void *) { state_handler = h; }, nullptr);

	/* This build's completion time-out is half a second. */
	EXPECT_EQ(0, assistant({"setcb 1 1 0", "send actionId=kip.tunelox.Play requestId=1", "expect 1"}));
	ASSERT_EQ(1u, served.handlers.size());
	EXPECT_TRUE(host.root.log_has("status_msg=Action execution request timed out requestId=hex:0100000000000000"));
	// The time-out erased entry 2, so the late result is accepted and dropped. The caller sees
	// success, and the log line below shows what happened.
	EXPECT_EQ(VOXLA_ERROR_NONE, voxla_complete_action_execution(served.handlers[0], "{}"));
	EXPECT_TRUE(host.root.log_has("Couldn't find requestId corresponding to actionHandler 2"));

	/* A second request supersedes the first: its handler is dead and it
	 * never gets an answer. The second is answered once (a NULL result is
	 * sent as "null"); an app-state request too, and its second
	 * completion is refused. */
	static Served *live = &served;
	static int completions[5];
	static bool done_action, done_state;
	// The assistant call below blocks in the main loop, so the completions are made from this
	// timer, which polls until the handlers have arrived.
	Ecore_Timer *t = ecore_timer_add(0.01, [](void *) {
		// Three calls in total: index 0 is the timed-out request from above, 1 the superseded one
		// and 2 the one still open.
		if (!done_action && live->handlers.size() == 3) {
			char *name = (char *)"x";
			completions[0] = voxla_get_action_name(live->handlers[1], &name);
			completions[1] = voxla_complete_action_execution(live->handlers[1], "{\"a\":1}");
			completions[2] = voxla_complete_action_execution(live->handlers[2], nullptr);
			// The first completion erased the entry, so this returns VOXLA_ERROR_NONE and sends
			// nothing.
			completions[3] = voxla_complete_action_execution(live->handlers[2], "{}");
			done_action = true;
		}
		if (!done_state && state_handler) {
			completions[4] = voxla_complete_app_state_request(state_handler, "{\"playing\":true}");
			// The app-state side keeps its entry but has no timer left, so here the repeat is an
			// error.
			EXPECT_EQ(VOXLA_ERROR_INVALID_STATE, voxla_complete_app_state_request(state_handler, "{}"));
			done_state = true;
		}
		return done_action && done_state ? ECORE_CALLBACK_CANCEL : ECORE_CALLBACK_RENEW;
	}, nullptr);
	EXPECT_EQ(0, assistant({"setcb 1 1 0", "send actionId=kip.tunelox.Play requestId=2", "wait 100",
				"send actionId=kip.tunelox.Play requestId=3", "expect 1",
				"send actionId=getAppContext requestId=5", "expect 2"}));
	// A timer whose callback returned ECORE_CALLBACK_CANCEL is already deleted; it may be deleted
	// here only if it is still running.
	if (!(done_action && done_state))
		ecore_timer_del(t);
	ASSERT_TRUE(done_action && done_state);
	// Ids go on counting through the test: 2 for the timed-out action, then 3 and 4.
	EXPECT_EQ(3, *served.handlers[1]);
	EXPECT_EQ(4, *served.handlers[2]);
	EXPECT_EQ(VOXLA_ERROR_OPERATION_FAILED, completions[0]);
	EXPECT_EQ(VOXLA_ERROR_NONE, completions[1]);
	EXPECT_TRUE(host.root.log_has("Couldn't find requestId corresponding to actionHandler 3"));
	EXPECT_EQ(VOXLA_ERROR_NONE, completions[2]);
	EXPECT_EQ(VOXLA_ERROR_NONE, completions[3]);
	EXPECT_TRUE(host.root.log_has("Couldn't find requestId corresponding to actionHandler 4"));
	EXPECT_EQ(VOXLA_ERROR_NONE, completions[4]);
	EXPECT_TRUE(host.root.log_has("App State result recieved after timeout, discarding"));
	EXPECT_TRUE(host.root.log_has("status_code=ACTION_EXECUTION_SUCCESS result=null requestId=hex:0300000000000000"));
	EXPECT_TRUE(host.root.log_has(
		"status_code=ACTION_EXECUTION_SUCCESS appContext={\"playing\":true} requestId=hex:0500000000000000"));
	// Request 2 was superseded, so no response may carry its id.
	EXPECT_FALSE(host.root.log_has("requestId=hex:0200000000000000"));
	/* Answers that reached the assistant: the time-out's, then one for the
	 * action and one for the app state (the superseded pair got none). */
	EXPECT_EQ(3u, lines_with(host.root, "assistant response").size());
}

// Works on the shared state directly, without an endpoint or an assistant.
TEST(VoxlaCommonData, HandlerIdsWrapAtOneHundred)
{
	VoxlaCommonData *c = VoxlaCommonData::getInstance();
	// The singleton is shared with the other tests of the process, so the counter has to be put
	// back to 1 first.
	c->reset();
	std::vector<int> ids;
	// Allocation n gets id (n + 1) % 100: n = 98 gives 99, n = 99 gives 0, and n = 101 gives 2
	// again.
	for (int n = 1; n <= 101; n++)
		ids.push_back(*c->allocateHandler("a"));
	EXPECT_EQ(2, ids[0]);
	EXPECT_EQ(99, ids[97]);
	EXPECT_EQ(0, ids[98]);
	EXPECT_EQ(1, ids[99]);
	EXPECT_EQ(2, ids[100]);
	/* A re-used id stands for the new request only. */
	c->setRequestId(77);
	// This gets id 3, which the second allocation above already used for "a"; the look-up must
	// show the new action and request id.
	voxla_handler_h h = c->allocateHandler("b");
	std::string action;
	uint64_t req = 0;
	ASSERT_TRUE(c->lookup(*h, &action, &req));
	EXPECT_EQ("b", action);
	EXPECT_EQ(77u, req);
}
