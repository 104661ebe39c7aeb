/* The service's voice dispatcher in this process (no engine thread, so the
 * engine commands it queues stay in the queue to be read), fed by the
 * stand-in assistant as a program of its own: mode x action x state ->
 * engine command, queued request, or the result JSON sent at once. */
#include "../src/service/tn-exit-manager.h"
#include "../src/service/tncs-manager-internal.h"
#include "../src/tns-state-manager.h"
#include "../src/voxla/tns-voxla-action.h"
#include "../src/voxla/tns-voxla-manager.h"
#include "../src/voxla/tns-voxla-result.h"

#include <Ecore.h>
#include <app_preference.h>
#include <tnhost.h>
#include <tqc-client-state.h>

#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "test_root.h"

/* The service's own objects are linked with calloc wrapped, so a test can
 * refuse one allocation. */
static std::atomic<bool> fail_next_calloc;
extern "C" void *__real_calloc(size_t n, size_t size);
extern "C" void *__wrap_calloc(size_t n, size_t size)
{
	// The exchange reads the flag and clears it in one step, so each setting refuses a single
	// call: the next wrapped calloc, on whichever thread it comes.
	if (fail_next_calloc.exchange(false))
		return NULL;
	return __real_calloc(n, size);
}

namespace {

const char *kService = "com.tunelox.w-tunelox.server";
const char *kSdkKey = "http://developer.norvale.com/tizen/metadata/voxla/sdk/version";

/* What each request led to: the engine commands queued meanwhile. */
std::vector<std::vector<int>> queued;

// Empties the engine command queue under its lock and returns the ids oldest first. The ids are
// stored in the pointers themselves, so there is nothing to free.
std::vector<int> take_queue()
{
	std::vector<int> ids;
	g_mutex_lock(&tncs_mgr.lock);
	while (!g_queue_is_empty(&tncs_mgr.queue))
		ids.push_back(GPOINTER_TO_INT(g_queue_pop_head(&tncs_mgr.queue)));
	g_mutex_unlock(&tncs_mgr.lock);
	return ids;
}

/* Before each request is dispatched, the previous one's commands are
 * taken and its action ended, so every row starts alike. */
bool reset_between;
// The matched log line marks the start of a request, so the commands taken here belong to whatever
// ran before it. The first entry of queued therefore predates the first request, and the last
// request's commands stay in the queue for take_queue.
void hook(int, const char *, const char *msg, void *)
{
	if (reset_between && strstr(msg, "Action Execution request recieved")) {
		queued.push_back(take_queue());
		tns_voxla_set_action_id(NULL);
	}
}

std::map<pid_t, int> exit_codes;
Eina_Bool on_child_exit(void *, int, void *event)
{
	Ecore_Exe_Event_Del *e = static_cast<Ecore_Exe_Event_Del *>(event);
	// A child ended by a signal gets 128 plus the signal number, as in a shell: signal 9 is stored
	// as 137, apart from a normal exit with 9.
	exit_codes[e->pid] = e->exited ? e->exit_code : 128 + e->exit_signal;
	return ECORE_CALLBACK_PASS_ON;
}

// Runs the assistant to its end and returns its exit code, or -1 after 60 seconds. The main loop
// keeps turning meanwhile, so the dispatcher in this process can serve the requests. The wait of
// 150 after each step spaces them out.
int assistant(const std::vector<std::string> &script)
{
	// Registered once and kept for the later tests, as exit_codes is.
	static Ecore_Event_Handler *h;
	if (!h)
		h = ecore_event_handler_add(ECORE_EXE_EVENT_DEL, on_child_exit, NULL);
	std::vector<std::string> args = {kService, "setcb 1 1 0"};
	for (const std::string &s : script) {
		args.push_back(s);
		args.push_back("wait 150");
	}
	pid_t pid = tntest::spawn(ASSISTANT_PATH, args, {"TN_APP_ID=com.norvale.tizen.voxla"});
	// Looks with count, because exit_codes[pid] would insert a 0 for a child still running, which
	// reads as a normal exit.
	if (!tntest::run_until([&] { return exit_codes.count(pid) > 0; }, 60000))
		return -1;
	return exit_codes[pid];
}

/* The result JSON of every response, by request id (its first byte). */
std::map<int, std::string> results(const tntest::TestRoot &root)
{
	std::map<int, std::string> out;
	std::string log = root.log();
	const std::string mark = "assistant response ";
	// Each round goes on from the end of the matched line. When the last line has no newline, end
	// is npos: substr takes the rest, and the next find from npos ends the loop.
	for (size_t pos = 0; (pos = log.find(mark, pos)) != std::string::npos;) {
		size_t end = log.find('\n', pos);
		std::string line = log.substr(pos, end - pos);
		size_t id = line.find("requestId=hex:");
		size_t res = line.find("result=");
		if (id != std::string::npos && res != std::string::npos) {
			size_t space = line.find(' ', res);
			// 14 and 7 are the lengths of the two marks. Two hex digits are read, so request 20 is
			// logged as 14 and stored under 20; ids from 256 up would share keys. The JSON is
			// taken up to the next space.
			out[std::stoi(line.substr(id + 14, 2), nullptr, 16)] = line.substr(res + 7, space - res - 7);
		}
		pos = end;
	}
	return out;
}

struct VoxlaDispatch : ::testing::Test {
	tntest::TestRoot root{kService};
	void SetUp() override
	{
		tnhost_registry_add(kService, "/bin/true", "service", "com.tunelox.w-tunelox", "1.0.0");
		tnhost_registry_set_metadata(kService, kSdkKey, "1.0-beta.2.2");
		// queued is a global that outlives each test, so it is emptied before the hook can add to
		// it.
		queued.clear();
		tnhost_dlog_set_hook(hook, nullptr);
		ASSERT_EQ(0, tns_voxla_init());
	}
	void TearDown() override
	{
		// The hook goes first, so nothing logged during the shutdown is taken for a request. The
		// last take_queue drops leftover commands, since tncs_mgr is shared by the tests of this
		// process.
		tnhost_dlog_set_hook(nullptr, nullptr);
		tns_voxla_deinit();
		take_queue();
	}
	// The mode is written before the state, because a change of state can replay waiting requests,
	// and these have to meet the right mode. Standalone mode goes by the SDK state, the other mode
	// by the IAP state.
	void set_mode_and_state(int mode, tn_svc_state_e state)
	{
		preference_set_int(TQC_PREF_MODE, mode);
		if (mode == TN_CLIENT_MODE_STANDALONE)
			tns_state_mgr_set_sdk_svc_state(state);
		else
			tns_state_mgr_set_iap_svc_state(state);
	}
};

} // namespace

TEST_F(VoxlaDispatch, StandaloneActionsBecomeEngineCommands)
{
	set_mode_and_state(TN_CLIENT_MODE_STANDALONE, TN_SVC_STATE_AVAILABLE);
	reset_between = true;
	// A missing shuffleMode counts as 0 (command 31) and a missing repeatMode as 2 (command 33).
	// The repeat commands do not follow the order of the modes: 0, 1 and 2 give 32, 34 and 33.
	struct Row {
		const char *request;
		std::vector<int> commands;
	} rows[] = {
		{"actionId=kip.tunelox.Shuffle shuffleMode=1", {30}},
		{"actionId=kip.tunelox.Shuffle shuffleMode=0", {31}},
		{"actionId=kip.tunelox.Shuffle", {31}},
		{"actionId=kip.tunelox.Repeat repeatMode=0", {32}},
		{"actionId=kip.tunelox.Repeat repeatMode=1", {34}},
		{"actionId=kip.tunelox.Repeat repeatMode=2", {33}},
		{"actionId=kip.tunelox.Repeat", {33}},
		{"actionId=kip.tunelox.GetCurrentlyPlaying", {29}},
		{"actionId=kip.tunelox.PendingPlay", {35}},
		{"actionId=kip.tunelox.Play uri=tunelox:album:demo", {27}},
	};
	std::vector<std::string> script;
	int n = 0;
	for (const Row &r : rows)
		script.push_back(std::string("send ") + r.request + " requestId=" + std::to_string(++n));
	// One more request, so that the hook also takes the commands of the last row. The ten rows and
	// this one make eleven entries: entry 0 is from before the first row, and row i is at i + 1.
	script.push_back("send actionId=kip.tunelox.End requestId=99");
	ASSERT_EQ(0, assistant(script));
	ASSERT_EQ(G_N_ELEMENTS(rows) + 1, queued.size());
	for (size_t i = 0; i < G_N_ELEMENTS(rows); i++)
		EXPECT_EQ(rows[i].commands, queued[i + 1]) << rows[i].request;

	/* No speaker and no headset: Play is answered 12 and queues nothing. */
	tns_voxla_set_action_id(NULL);
	ASSERT_EQ(0, tnhost_state_set("sound", "device 1", "type", "speaker"));
	ASSERT_EQ(0, tnhost_state_set("sound", "device 1", "connected", "false"));
	queued.clear();
	/* The assistant stays until the answer came, however slow the machine. */
	ASSERT_EQ(0, assistant({"send actionId=kip.tunelox.Play requestId=20 uri=tunelox:album:demo", "expect 1"}));
	// The hook moved older commands to queued when this Play came in, so anything still here would
	// be its own.
	EXPECT_TRUE(take_queue().empty());
	auto r = results(root);
	EXPECT_NE(std::string::npos, r[20].find("\"error_code\":12,\"error_msg\":\"ERROR_CODE_NO_AVAILABLE_BT_HEADSET\""))
		<< r[20];
}

TEST_F(VoxlaDispatch, CompanionEarlyAnswersAndTheLinkDown)
{
	set_mode_and_state(TN_CLIENT_MODE_COMPANION, TN_SVC_STATE_BT_DISCONNECTED);
	reset_between = true;
	// Both Plays are refused with 13 although the link is down too, so the mode counts before the
	// link. PendingPlay succeeds with empty metadata, and only Shuffle gets as far as the link and
	// fails with 1.
	ASSERT_EQ(0, assistant({"send actionId=kip.tunelox.Play requestId=1", "send actionId=kip.tunelox.Play "
							"requestId=2 uri=tunelox:nl:jazz",
				"send actionId=kip.tunelox.PendingPlay requestId=3",
				"send actionId=kip.tunelox.Shuffle requestId=4 shuffleMode=1", "expect 4"}));
	auto r = results(root);
	const std::string empty = "\"metadata\":{\"artist\":\"\",\"title\":\"\",\"album\":\"\",\"album_art_uri\":\"\","
				  "\"duration\":\"\",\"position\":\"\"}";
	EXPECT_EQ("{\"result\":{\"status\":\"FAILED\",\"error\":{\"error_code\":13,\"error_msg\":"
		  "\"ERROR_CODE_NOT_SUPPORT_FOR_REMOTE_MODE\"}," + empty + "}}", r[1]);
	EXPECT_NE(std::string::npos, r[2].find("\"error_code\":13")) << r[2];
	EXPECT_EQ("{\"result\":{\"status\":\"SUCCESS\"," + empty + "}}", r[3]);
	EXPECT_NE(std::string::npos, r[4].find("\"error_code\":1,\"error_msg\":\"ERROR_CODE_APP_ERROR\"")) << r[4];
	EXPECT_TRUE(root.log_has("fail! state : 4097"));

	/* With the phone linked, a four-part trackset URI goes out as its track. */
	set_mode_and_state(TN_CLIENT_MODE_COMPANION, TN_SVC_STATE_AVAILABLE);
	ASSERT_EQ(0, assistant({"send actionId=kip.tunelox.Play requestId=5 uri=tunelox:trackset:abc:7"}));
	EXPECT_TRUE(root.log_has("_tns_voxla_check_action_uri convert action : tunelox:track:abc"));
	EXPECT_TRUE(root.log_has("uri [tunelox:track:abc]"));
}

TEST_F(VoxlaDispatch, RequestsWaitWhileStartingAndOnlyTheLatestRuns)
{
	set_mode_and_state(TN_CLIENT_MODE_STANDALONE, TN_SVC_STATE_INITIALIZING);
	// Without the reset the hook leaves the queue alone, so it gathers the commands of all three
	// requests.
	reset_between = false;
	ASSERT_EQ(0, assistant({"send actionId=kip.tunelox.Shuffle requestId=1 shuffleMode=1",
				"send actionId=kip.tunelox.Repeat requestId=2 repeatMode=0",
				"send actionId=kip.tunelox.GetCurrentlyPlaying requestId=3"}));
	EXPECT_TRUE(take_queue().empty());
	EXPECT_TRUE(root.log_has("tns_voxla_pending_req_list_append count[3]"));
	/* Leaving INITIALIZING replays the third request only. */
	set_mode_and_state(TN_CLIENT_MODE_STANDALONE, TN_SVC_STATE_AVAILABLE);
	ASSERT_TRUE(root.wait_log("_tns_voxla_pending_req_list_release list count[3]"));
	// Gives a wrongly replayed first or second request time to queue its command before the queue
	// is compared.
	tntest::run_for(100);
	EXPECT_EQ(std::vector<int>{29}, take_queue());
	tns_voxla_pending_req_list_process();
	EXPECT_TRUE(root.log_has("tns_voxla_pending_req_list_process is empty"));
}

/* An answer that cannot be allocated still ends its action and releases the
 * service, or every later request would wait behind it. */
TEST_F(VoxlaDispatch, UnallocatedAnswerStillEndsTheAction)
{
	set_mode_and_state(TN_CLIENT_MODE_STANDALONE, TN_SVC_STATE_AVAILABLE);
	reset_between = false;
	// Sets by hand what a request in progress holds: its action id and the exit manager's mark.
	tns_voxla_set_action_id("kip.tunelox.Shuffle");
	tn_exit_mgr_set_status(TN_EXIT_ITEM_VOXLA, 1);
	// Set right before the call, since the next wrapped calloc uses it up.
	fail_next_calloc = true;
	tns_voxla_send_result_json(nullptr, -1, nullptr, 0, nullptr);
	ASSERT_TRUE(root.log_has("answer not allocated"));
	EXPECT_EQ(nullptr, tns_voxla_get_action_id());
	EXPECT_EQ(0, tn_exit_mgr_get_status(TN_EXIT_ITEM_VOXLA));
	ASSERT_EQ(0, assistant({"send actionId=kip.tunelox.Repeat requestId=1 repeatMode=0"}));
	EXPECT_EQ(std::vector<int>{32}, take_queue());
}

TEST(VoxlaResult, CodesAndJson)
{
	// Several engine errors share one result code, such as 13 and 14, which both give 2. An engine
	// error without a code of its own, here 5, gives -1.
	struct {
		int engine, code;
	} codes[] = {{0, 1000}, {9, 4}, {10, 7}, {13, 2}, {14, 2}, {1004, 4}, {5, -1}};
	for (auto &c : codes)
		EXPECT_EQ(c.code, tns_voxla_get_result_code(c.engine)) << c.engine;
	char *json = tns_voxla_build_result_json(-1, nullptr, 0, nullptr);
	EXPECT_NE(nullptr, strstr(json, "\"error_code\":-1,\"error_msg\":\"ERROR_CODE_DEFALUT_ERROR\"")) << json;
	g_free(json);
	json = tns_voxla_build_result_json(42, nullptr, 0, nullptr);
	EXPECT_NE(nullptr, strstr(json, "\"error_code\":42,\"error_msg\":\"ERROR_CODE_UNKNOWN_ERROR\"")) << json;
	g_free(json);
	/* A record text without its terminator is read only to its field's end. */
	tns_voxla_track_s t;
	// Filling the whole record leaves no text field with a terminator. The duration is then set
	// again to get a known number.
	memset(&t, 'x', sizeof(t));
	t.duration = 1234;
	json = tns_voxla_build_result_json(1000, &t, 56, "http://h/images/a.jpg");
	std::string s = json;
	g_free(json);
	EXPECT_NE(std::string::npos, s.find("\"title\":\"" + std::string(TNS_VOXLA_TEXT_MAX, 'x') + "\""));
	EXPECT_NE(std::string::npos, s.find("\"album_art_uri\":\"http://h/images/a.jpg\",\"duration\":\"1234\","
					    "\"position\":\"56\""));

	// Only a trackset with a fourth part is converted, and what follows the third part is dropped.
	// In other cases the result is NULL, which free accepts.
	struct {
		const char *uri, *converted;
	} uris[] = {{"tunelox:trackset:abc:7", "tunelox:track:abc"},
		    {"tunelox:trackset:abc", nullptr},
		    {"tunelox:trackset:abc:7:9", "tunelox:track:abc"},
		    {"tunelox:album:x:y", nullptr}};
	for (auto &u : uris) {
		char *c = _tns_voxla_check_action_uri(u.uri);
		if (u.converted)
			EXPECT_STREQ(u.converted, c) << u.uri;
		else
			EXPECT_EQ(nullptr, c) << u.uri;
		free(c);
	}
}
