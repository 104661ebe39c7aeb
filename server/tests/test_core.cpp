/* Modules of the service driven in-process: the parts whose neighbours
 * (the streaming engine, the mode's request processing) are not built yet,
 * and the small utilities. */
#include <app_control.h>
#include <app_preference.h>
#include <service_app.h>
#include <tnhost.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>

#include <Ecore.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <fstream>
#include <string>

#include "provision_test_support.h"
#include "test_root.h"
#include "tn-exit-manager.h"
#include "tn-provision.h"
#include "tn-request-manager-internal.h"
#include "tn-request-manager.h"
#include "tn-signal.h"
#include "tn-web-request.h"
#include "tncs-manager-internal.h"
#include "tncs-util.h"
#include "tns-state-manager.h"

namespace {

const char *kService = TQC_SERVICE_APP_ID;

int count(const std::string &haystack, const std::string &needle)
{
	int n = 0;
	for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
		n++;
	return n;
}

std::string hex(uint32_t id)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "id[0x%x]", id);
	return buf;
}

void listener_a(void *user_data, void *value)
{
	static_cast<std::string *>(user_data)->append("a" + std::to_string((intptr_t)value));
}

void listener_b(void *user_data, void *value)
{
	static_cast<std::string *>(user_data)->append("b" + std::to_string((intptr_t)value));
}

} // namespace

TEST(ServiceSignal, ListenersOrderDuplicatesAndIdsThatNeverRestart)
{
	std::string calls;
	unsigned s1 = tn_signal_new();
	unsigned s2 = tn_signal_new();
	EXPECT_EQ(s1 + 1, s2);
	EXPECT_EQ(0, tn_signal_add_listener(s1, listener_b, &calls));
	EXPECT_EQ(0, tn_signal_add_listener(s1, listener_a, &calls));
	EXPECT_EQ(-1, tn_signal_add_listener(s1, listener_a, &calls));
	EXPECT_EQ(0, tn_signal_add_listener(s2, listener_a, &calls));
	EXPECT_EQ(0, tn_signal_emit(s1, (void *)7));
	EXPECT_EQ("b7a7", calls);
	EXPECT_EQ(0, tn_signal_remove_listener(s1, listener_b));
	EXPECT_EQ(0, tn_signal_remove_listener(s1, listener_b));
	EXPECT_EQ(0, tn_signal_remove_all_listener(s2));
	calls.clear();
	tn_signal_emit(s1, (void *)1);
	tn_signal_emit(s2, (void *)2);
	EXPECT_EQ("a1", calls);

	tn_signal_del(s1);
	tn_signal_del(s2);
	EXPECT_EQ(-1, tn_signal_emit(s1, NULL));
	EXPECT_EQ(-1, tn_signal_add_listener(0, listener_a, NULL));
	unsigned s3 = tn_signal_new();
	EXPECT_EQ(s2 + 1, s3);
	tn_signal_del(s3);
}

TEST(ServiceUtil, PlatformVersionTest)
{
	tntest::TestRoot root(kService);
	struct {
		const char *platform;
		int v[4];
		bool expected;
	} cases[] = {
		{"5.5", {5, 5, 0, 0}, true},     {"5.5", {5, 5, 0, 1}, false}, {"5.5.0.2", {5, 5, 0, 1}, true},
		{"6.0", {5, 5, 9, 9}, true},     {"4.0.9", {5, 0, 0, 0}, false},
	};
	for (const auto &tc : cases) {
		SCOPED_TRACE(tc.platform);
		tnhost_state_set("system", NULL, "http://tizen.org/feature/platform.version", tc.platform);
		tncs_util_deinit(); /* forgets the version read before */
		EXPECT_EQ(tc.expected, tncs_util_check_tizen_verion(tc.v[0], tc.v[1], tc.v[2], tc.v[3]));
	}
}

/* A provisioning file that does not load names itself and the line that
 * stops it, once per change of the file, and never its text. */
TEST(ServiceProvision, UnreadableFileIsLoggedOnceWithItsLine)
{
	tntest::TestRoot root(kService);
	const std::string path = root.file(TN_PROVISION_FILE);
	struct {
		const char *text, *line;
	} cases[] = {
		{"[webapi]\nbase_url=https://a.test\n# note\n\n[credentials]\nclient_id=0a1b\nsecret-junk\n",
		 "line 7 is not a [group], key=value or # comment line"},
		{"client_id=secret-junk\n[webapi]\n", "line 1 is a key before any [group]"},
		{"[webapi]\nbase_url=https://a.test\n[secret-junk\n", "line 3 is not a [group], key=value or # comment line"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		ASSERT_EQ(0, tnhost_mkdirs(path.substr(0, path.rfind('/')).c_str(), 0700));
		std::ofstream(path, std::ios::trunc) << c.text;
		const std::string line = "provisioning file " + path + " is unreadable: " + c.line;
		int before = count(root.log(), "is unreadable");
		char *v = tn_provision_get("webapi", "base_url");
		EXPECT_EQ(nullptr, v);
		free(v);
		EXPECT_TRUE(root.log_has(line)) << root.log();
		v = tn_provision_get_client_id();
		EXPECT_EQ(nullptr, v);
		free(v);
		EXPECT_EQ(before + 1, count(root.log(), "is unreadable"));
		EXPECT_FALSE(root.log_has("secret-junk"));
	}
	/* Mended, it reads again; missing, it is only not provisioned. */
	std::ofstream(path, std::ios::trunc) << "[webapi]\nbase_url=https://a.test\n";
	char *v = tn_provision_get("webapi", "base_url");
	EXPECT_STREQ("https://a.test", v);
	free(v);
	unlink(path.c_str());
	int before = count(root.log(), "provisioning file");
	EXPECT_EQ(nullptr, tn_provision_get("webapi", "base_url"));
	EXPECT_EQ(before, count(root.log(), "provisioning file"));
}

TEST(ServiceUtil, FoldersDeviceIdBundleCopyAndMainLoopJobs)
{
	tntest::TestRoot root(kService);
	std::string dir = root.file("trim");
	tnhost_mkdirs(dir.c_str(), 0700);
	const char *names[] = {"new", "old", "mid"};
	const time_t atimes[] = {3000, 1000, 2000};
	for (int i = 0; i < 3; i++) {
		std::string p = dir + "/" + names[i];
		std::ofstream(p) << std::string(100, 'x');
		struct utimbuf t = {atimes[i], atimes[i]};
		utime(p.c_str(), &t);
	}
	EXPECT_EQ(300u, tncs_util_get_dir_size(dir.c_str()));
	EXPECT_EQ(0u, tncs_util_delete_old_files(dir.c_str(), 0));
	EXPECT_EQ(200u, tncs_util_delete_old_files(dir.c_str(), 150));
	struct stat st;
	EXPECT_EQ(0, stat((dir + "/new").c_str(), &st));
	EXPECT_NE(0, stat((dir + "/old").c_str(), &st));
	EXPECT_EQ(0u, tncs_util_get_dir_size(root.file("missing").c_str()));

	std::string dst = root.file("a/b/dst");
	EXPECT_EQ(1, tncs_util_mv_dir_files(dir.c_str(), dst.c_str()));
	EXPECT_EQ(0, stat((dst + "/new").c_str(), &st));
	EXPECT_EQ(0, tncs_util_mv_dir_files(root.file("missing").c_str(), dst.c_str()));
	EXPECT_TRUE(root.log_has("dst dir is not exist"));

	EXPECT_STREQ("unknown-linux", tncs_util_get_device_id());
	tnhost_state_set("network", NULL, "wifi_mac", std::string(80, 'f').c_str());
	EXPECT_EQ(std::string(63, 'f'), tncs_util_get_device_id());

	bundle *b = bundle_create();
	bundle_add_str(b, "s", "text");
	const unsigned char bytes[3] = {1, 0, 2};
	bundle_add_byte(b, "b", bytes, sizeof(bytes));
	const char *arr[] = {"x", "y"};
	bundle_add_str_array(b, "sa", arr, 2);
	bundle_add_byte_array(b, "ba", 1);
	bundle *copy = tncs_bundle_dup(b);
	bundle_free(b);
	char *s = NULL;
	void *raw = NULL;
	size_t size = 0;
	int len = 0;
	EXPECT_EQ(BUNDLE_ERROR_NONE, bundle_get_str(copy, "s", &s));
	EXPECT_STREQ("text", s);
	EXPECT_EQ(BUNDLE_ERROR_NONE, bundle_get_byte(copy, "b", &raw, &size));
	EXPECT_EQ(0, memcmp(bytes, raw, 3));
	EXPECT_EQ(3u, size);
	EXPECT_NE(nullptr, bundle_get_str_array(copy, "sa", &len));
	EXPECT_EQ(2, len);
	EXPECT_EQ(BUNDLE_TYPE_NONE, bundle_get_type(copy, "ba"));
	EXPECT_TRUE(root.log_has("byte array is not supported"));
	bundle_free(copy);

	int ran = 0;
	tncs_util_run_on_main_loop([](void *d) { ++*static_cast<int *>(d); }, &ran);
	EXPECT_EQ(0, ran);
	EXPECT_TRUE(tntest::run_until([&] { return ran == 1; }));
	/* A job still pending at deinit never runs. */
	tncs_util_run_on_main_loop([](void *d) { ++*static_cast<int *>(d); }, &ran);
	tncs_util_deinit();
	tntest::run_for(50);
	EXPECT_EQ(1, ran);
}

namespace {

bundle *playback(int kind, const char *uri = NULL)
{
	bundle *b = bundle_create();
	tqc_request_playback_s r = {kind, 0, 0, 0, 0};
	unsigned char raw[TQC_REQUEST_PLAYBACK_SIZE];
	tqc_request_playback_encode(&r, raw);
	bundle_add_byte(b, TQC_KEY_PLAYBACK_RECORD, raw, sizeof(raw));
	if (uri)
		bundle_add_str(b, TQC_KEY_PLAY_URI, uri);
	return b;
}

int queue_playback(int kind, const char *uri = NULL)
{
	bundle *b = playback(kind, uri);
	int r = tn_request_mgr_playback_req(b);
	bundle_free(b);
	return r;
}

int queue_list()
{
	bundle *b = bundle_create();
	int r = tn_request_mgr_list_req(b);
	bundle_free(b);
	return r;
}

} // namespace

/* Standalone readiness is the engine's login: stand in for a logged-in
 * engine in the manager's record, and publish the matching state. */
static void engine_ready(bool ready)
{
	g_mutex_lock(&tncs_mgr.lock);
	tncs_mgr.logged_in = ready;
	tncs_mgr.thread = ready ? g_thread_self() : NULL;
	g_mutex_unlock(&tncs_mgr.lock);
	tns_state_mgr_set_sdk_svc_state(ready ? TN_SVC_STATE_AVAILABLE : TN_SVC_STATE_INITIALIZING);
}

/* The request manager's init starts the real engine thread. It must not run
 * beside the stand-in: when it gets going late (a loaded machine), its start
 * clears the stand-in's log-in and nothing is dispatched. Its engine init is
 * made to fail, so it ends at once; it is joined, and the stand-in takes its
 * place as an engine running but not logged in. */
static void replace_the_engine_thread()
{
	g_mutex_lock(&tncs_mgr.lock);
	GThread *thread = tncs_mgr.thread;
	tncs_mgr.thread = NULL;
	g_mutex_unlock(&tncs_mgr.lock);
	if (thread)
		g_thread_join(thread);
	g_mutex_lock(&tncs_mgr.lock);
	tncs_mgr.logged_in = 0;
	tncs_mgr.thread = g_thread_self();
	g_mutex_unlock(&tncs_mgr.lock);
}

TEST(ServiceRequestQueue, AdmissionDispatchOrderPurgeAndIdWrap)
{
	tntest::TestRoot root(kService);
	preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
	tnhost_state_set("engine", NULL, "fail.TnInit", "2");
	tns_state_mgr_init();
	ASSERT_EQ(0, tn_request_mgr_init());
	replace_the_engine_thread();
	EXPECT_EQ(-1, tn_request_mgr_init());
	EXPECT_EQ(TN_SVC_STATE_INITIALIZING, tns_state_mgr_get_sdk_svc_state());

	/* The engine is not logged in: everything waits, in order. */
	EXPECT_EQ(0, queue_list());                                             /* 0x10001 */
	EXPECT_EQ(0, queue_playback(TQC_REQUEST_PLAYBACK_PLAY));                 /* 0x20002 */
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(0, queue_playback(TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT)); /* 0x20003-5 */
	EXPECT_EQ(-1, queue_playback(TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT));
	EXPECT_EQ(0, queue_playback(TQC_REQUEST_PLAYBACK_SKIP_TO_PREV));         /* 0x20006 */
	EXPECT_EQ(0, queue_playback(TQC_REQUEST_PLAYBACK_REQUEST_IMAGE, "img-a")); /* 0x20007, dropped */
	EXPECT_EQ(0, queue_playback(TQC_REQUEST_PLAYBACK_REQUEST_IMAGE, "img-b")); /* 0x20008 */
	EXPECT_EQ(-1, queue_playback(TQC_REQUEST_PLAYBACK_REQUEST_IMAGE, "img-b"));
	EXPECT_EQ(0, queue_playback(TQC_REQUEST_PLAYBACK_REQUEST_THUMBNAIL, "t")); /* 0x20009 */
	EXPECT_EQ(-1, queue_playback(TQC_REQUEST_PLAYBACK_REQUEST_THUMBNAIL, "t"));
	EXPECT_EQ(0, queue_playback(TQC_REQUEST_PLAYBACK_REQUEST_THUMBNAIL, "u")); /* 0x2000a */
	bundle *no_record = bundle_create();
	EXPECT_EQ(-1, tn_request_mgr_playback_req(no_record));
	bundle_free(no_record);
	EXPECT_EQ(-1, tn_request_mgr_list_req(NULL));
	tntest::run_for(100);
	EXPECT_EQ(0, count(root.log(), "process_standalone_req"));
	EXPECT_EQ(1, count(root.log(), "remove previous image request"));

	engine_ready(true);
	const uint32_t order[] = {0x10001, 0x20002, 0x20003, 0x20004, 0x20005, 0x20006, 0x20008, 0x20009, 0x2000a};
	ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "process_standalone_req : id") == 9; }));
	std::string log = root.log();
	size_t last = 0;
	for (uint32_t id : order) {
		size_t at = log.find(hex(id));
		ASSERT_NE(std::string::npos, at) << hex(id);
		EXPECT_GT(at, last) << hex(id);
		last = at;
	}
	EXPECT_EQ(std::string::npos, log.find(hex(0x20007)));

	/* Purge on the 21st record taken: waiting records more than 20
	 * sequence numbers behind go, newer ones stay. */
	engine_ready(false);
	for (int i = 0; i < 12; i++)
		queue_list();
	uint32_t cur = _tn_request_mgr_new_id(0);
	tn_request_s *old_rec = (tn_request_s *)calloc(1, sizeof(tn_request_s));
	old_rec->id = ((cur - 25) & TN_REQ_ID_SEQ_MASK) | TN_REQ_ID_LIST;
	old_rec->kind = TN_REQ_LIST;
	tn_request_s *new_rec = (tn_request_s *)calloc(1, sizeof(tn_request_s));
	new_rec->id = _tn_request_mgr_new_id(TN_REQ_ID_PLAYBACK);
	new_rec->kind = TN_REQ_PLAYBACK;
	uint32_t old_id = old_rec->id;
	_tn_request_mgr_append_waiting_list(old_rec);
	_tn_request_mgr_append_waiting_list(new_rec);
	engine_ready(true);
	ASSERT_TRUE(tntest::run_until([&] { return count(root.log(), "process_standalone_req : id") == 21; }));
	EXPECT_TRUE(root.log_has("remove unresponse request " + std::to_string(old_id)));
	EXPECT_EQ(1, count(root.log(), "remove unresponse request"));
	tn_request_s *kept = _tn_request_mgr_take_waiting(new_rec->id);
	EXPECT_EQ(new_rec, kept);
	_tn_request_mgr_handle_free(kept);

	/* After 65535 the sequence is 0: the id is the class bit alone. */
	while ((_tn_request_mgr_new_id(0) & TN_REQ_ID_SEQ_MASK) != 0xFFFF)
		;
	EXPECT_EQ(TN_REQ_ID_LIST, _tn_request_mgr_new_id(TN_REQ_ID_LIST));
	EXPECT_EQ(TN_REQ_ID_LIST | 1, _tn_request_mgr_new_id(TN_REQ_ID_LIST));

	/* Stop while records wait and the service is not ready. */
	engine_ready(false);
	queue_list();
	queue_playback(TQC_REQUEST_PLAYBACK_PAUSE);
	tn_request_s *waiting = (tn_request_s *)calloc(1, sizeof(tn_request_s));
	waiting->id = _tn_request_mgr_new_id(TN_REQ_ID_LIST);
	_tn_request_mgr_append_waiting_list(waiting);
	EXPECT_EQ(0, tn_request_mgr_deinit());
	EXPECT_TRUE(root.log_has("freed pending[2] waiting[1]"));
	EXPECT_TRUE(root.log_has("REQUEST_MANAGER_THREAD end"));
	tns_state_mgr_deinit();
	tncs_util_deinit();
}

TEST(ServiceRequestQueue, ALoginResultComingAfterTheStopStartsNoWebWorker)
{
	tntest::TestRoot root(kService);
	/* A Web API that is provisioned (nothing answers there). */
	provtest::set_values(root.path(), "webapi", {{"base_url", "https://127.0.0.1:1"}});
	preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
	tnhost_state_set("engine", NULL, "fail.TnInit", "2");
	tns_state_mgr_init();
	ASSERT_EQ(0, tn_request_mgr_init());
	replace_the_engine_thread();

	/* Posted by the engine just before its stop, handled on the main loop
	 * after the request manager's: a logged-in result asks for the user's
	 * profile, which started a Web API worker nothing would join. */
	_tncs_mgr_send_login_result(2, 0);
	EXPECT_EQ(0, tn_request_mgr_deinit());
	ASSERT_TRUE(tntest::run_until([&] { return root.log_has("login result [2] error [0]"); }));
	tntest::run_for(100);
	EXPECT_FALSE(root.log_has("_tn_request_mgr_login_result_cb result[2]"));
	/* A worker left running is the one a second stop would end. */
	int ended = count(root.log(), "web request thread end");
	tn_web_request_deinit();
	EXPECT_EQ(ended, count(root.log(), "web request thread end"));
	tns_state_mgr_deinit();
	tncs_util_deinit();
}

/* An error report ends the login it belongs to; a password asked for since
 * (a client answering the stored login's failure, which is reported before
 * that failure's error) is still the next login. */
TEST(ServiceLogin, AnErrorReportKeepsOnlyAPasswordNotYetHandedToTheEngine)
{
	tntest::TestRoot root(kService);
	const struct {
		int before, after;
	} rows[] = {
		{TN_LOGIN_STEP_NONE, TN_LOGIN_STEP_NONE},
		{TN_LOGIN_STEP_BLOB_SENT, TN_LOGIN_STEP_NONE},
		{TN_LOGIN_STEP_BLOB_TRIED, TN_LOGIN_STEP_NONE},
		{TN_LOGIN_STEP_PASSWORD_ASKED, TN_LOGIN_STEP_PASSWORD_ASKED},
		{TN_LOGIN_STEP_PASSWORD_SENT, TN_LOGIN_STEP_NONE},
		{TN_LOGIN_STEP_ENDED, TN_LOGIN_STEP_NONE},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(r.before);
		g_mutex_lock(&tncs_mgr.lock);
		tncs_mgr.login_step = r.before;
		tncs_mgr.login_requesting = r.before == TN_LOGIN_STEP_PASSWORD_SENT;
		g_mutex_unlock(&tncs_mgr.lock);
		_tncs_mgr_error_safe_cb(GINT_TO_POINTER(1));
		g_mutex_lock(&tncs_mgr.lock);
		EXPECT_EQ(r.after, tncs_mgr.login_step);
		EXPECT_EQ(0, tncs_mgr.login_requesting);
		g_mutex_unlock(&tncs_mgr.lock);
	}
	/* The failed password login itself still ends with its result. */
	EXPECT_TRUE(root.log_has("login failed : 1 ======="));
	EXPECT_TRUE(tntest::run_until([&] { return root.log_has("login result ["); }));
	g_mutex_lock(&tncs_mgr.lock);
	tncs_mgr.login_step = TN_LOGIN_STEP_NONE;
	g_mutex_unlock(&tncs_mgr.lock);
	tncs_util_deinit();
}

TEST(ServiceState, PublishesTheStateOfTheModeInForce)
{
	tntest::TestRoot root(kService);
	preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
	tns_state_mgr_init();
	EXPECT_EQ(0, [] { int v = -1; preference_get_int(TQC_PREF_IS_INIT, &v); return v; }());
	tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_BT_DISCONNECTED);
	int v = -1;
	EXPECT_NE(PREFERENCE_ERROR_NONE, preference_get_int(TQC_PREF_SERVICE_STATE, &v));
	tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_LOGIN_REQUIRED);
	preference_get_int(TQC_PREF_SERVICE_STATE, &v);
	EXPECT_EQ(TN_SVC_STATE_LOGIN_REQUIRED, v);
	EXPECT_EQ(TN_SVC_STATE_LOGIN_REQUIRED, tns_state_mgr_get_svc_state());
	/* The same value again is published again. */
	tns_state_mgr_set_sdk_svc_state(TN_SVC_STATE_LOGIN_REQUIRED);
	EXPECT_EQ(2, count(root.log(), "## service state chnged [4099] ##"));

	/* A mode change alone does not republish. */
	preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_COMPANION);
	EXPECT_EQ(TN_SVC_STATE_BT_DISCONNECTED, tns_state_mgr_get_svc_state());
	preference_get_int(TQC_PREF_SERVICE_STATE, &v);
	EXPECT_EQ(TN_SVC_STATE_LOGIN_REQUIRED, v);
	tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE);
	preference_get_int(TQC_PREF_SERVICE_STATE, &v);
	EXPECT_EQ(TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE, v);
	EXPECT_TRUE(root.log_has("set status [IAP_NORESP] = 1"));
	tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_AVAILABLE);
	EXPECT_TRUE(root.log_has("set status [IAP_NORESP] = 0"));
	EXPECT_EQ(1, count(root.log(), "refused: tn_request_mgr_get_capabilites"));
	tns_state_mgr_set_iap_svc_state(TN_SVC_STATE_AVAILABLE);
	EXPECT_EQ(1, count(root.log(), "refused: tn_request_mgr_get_capabilites"));

	EXPECT_STREQ("DEFAULT", tns_state_mgr_get_svc_state_string(3));
	EXPECT_STREQ("NO_RESPONSE", tns_state_mgr_get_svc_state_string(TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE));
	tns_state_mgr_deinit();
	EXPECT_EQ(TN_SVC_STATE_NONE, tns_state_mgr_get_iap_svc_state());
}

namespace {

/* The engine driver as the exit policy sees it. */
struct FakeEngine {
	bool running = false;
	bool login = false;
	int starts = 0;
	int stops = 0;
	bool fallback = false;
};
FakeEngine engine;

const tn_exit_mgr_engine_ops_s engine_ops = {
	[] { return engine.running; },
	[] {
		engine.starts++;
		engine.running = true;
	},
	[] {
		engine.stops++;
		engine.running = false;
		/* The service stays up after this; leave later to end the test. */
		ecore_timer_add(0.5, [](void *) { service_app_exit(); return ECORE_CALLBACK_CANCEL; }, NULL);
	},
	[] { return engine.login; },
};

/* Runs the service's loop in this process with the exit policy alone. */
void run_policy(void (*script)(void))
{
	setenv("TN_APP_ID", kService, 1);
	setenv("TN_TEST_EXIT_TIMEOUT_MS", "300", 1);
	std::string root = getenv("TN_HOST_ROOT");
	tnhost_reset();
	setenv("TN_HOST_ROOT", root.c_str(), 1);
	service_app_lifecycle_callback_s cb = {};
	static void (*s_script)(void);
	s_script = script;
	cb.create = [](void *) {
		/* The service's own package holds `mode`. */
		preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
		tn_exit_mgr_set_engine_ops(&engine_ops);
		tn_exit_mgr_timer_init();
		s_script();
		ecore_timer_add(10.0, [](void *) {
			engine.fallback = true;
			service_app_exit();
			return ECORE_CALLBACK_CANCEL;
		}, NULL);
		return true;
	};
	cb.terminate = [](void *) {
		tn_exit_mgr_timer_deinit();
		tn_exit_mgr_set_engine_ops(NULL);
		tncs_util_deinit();
	};
	cb.app_control = [](app_control_h, void *) {};
	EXPECT_EQ(APP_ERROR_NONE, service_app_main(0, NULL, &cb, NULL));
	unsetenv("TN_APP_ID");
	unsetenv("TN_TEST_EXIT_TIMEOUT_MS");
}

} // namespace

TEST(ServiceExitPolicy, ExpiryWithoutLoginLeavesTheService)
{
	tntest::TestRoot root;
	engine = FakeEngine();
	engine.running = true;
	run_policy([] {});
	EXPECT_FALSE(engine.fallback);
	EXPECT_TRUE(root.log_has("exit timer started"));
	EXPECT_TRUE(root.log_has("stop service due to not login"));
	EXPECT_EQ(0, engine.stops);
}

TEST(ServiceExitPolicy, ExpiryWithLoginStopsTheEngineAndOpensTheExitView)
{
	tntest::TestRoot root;
	/* The main program runs (a peer stands in for it). */
	tnhost_app_info_s peer;
	ASSERT_EQ(0, tnhost_registry_lookup("tn.test.app-peer", &peer));
	tnhost_registry_add(TQC_MAIN_APP_ID, peer.exec, "service", "com.tunelox.w-tunelox", "1.0.0");
	tnhost_app_info_clear(&peer);
	app_control_h a;
	app_control_create(&a);
	app_control_set_app_id(a, TQC_MAIN_APP_ID);
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, app_control_send_launch_request(a, NULL, NULL));
	app_control_destroy(a);
	ASSERT_TRUE(tntest::run_until([] { return tnhost_app_is_running(TQC_MAIN_APP_ID); }));

	engine = FakeEngine();
	engine.login = true;
	/* Engine stopped: no timer; a subscribed client starts it again; when
	 * the client leaves the timer runs and expires. */
	run_policy([] {
		ecore_timer_add(1.5, [](void *) {
			tn_exit_mgr_set_status(TN_EXIT_ITEM_RESUMED, 1);
			return ECORE_CALLBACK_CANCEL;
		}, NULL);
		ecore_timer_add(3.0, [](void *) {
			tn_exit_mgr_set_status(TN_EXIT_ITEM_RESUMED, 0);
			return ECORE_CALLBACK_CANCEL;
		}, NULL);
	});
	EXPECT_FALSE(engine.fallback);
	std::string log = root.log();
	EXPECT_LT(log.find("already xeng is stop"), log.find("start xeng again.."));
	EXPECT_EQ(1, engine.starts);
	EXPECT_TRUE(root.log_has("stop xeng due to timeout"));
	EXPECT_EQ(1, engine.stops);
	EXPECT_FALSE(root.log_has("stop service"));
	std::vector<std::string> launches = root.records("launches.jsonl");
	ASSERT_FALSE(launches.empty());
	EXPECT_NE(std::string::npos, launches.back().find("\"to\": \"com.tunelox.w-tunelox\""));
	EXPECT_NE(std::string::npos, launches.back().find("\"launch_view\": \"Exit\""));
}

TEST(ServiceExitPolicy, ItemRangeAndTheModeWatch)
{
	tntest::TestRoot root(kService);
	preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
	tn_exit_mgr_timer_init();
	tn_exit_mgr_set_status(9, 1);
	EXPECT_TRUE(root.log_has("not defined item [9]"));
	tn_exit_mgr_set_status(TN_EXIT_ITEM_CHARGING, 1);
	tn_exit_mgr_set_status(TN_EXIT_ITEM_IAP_NORESP, 1);
	EXPECT_EQ(1, tn_exit_mgr_get_status(TN_EXIT_ITEM_CHARGING));
	EXPECT_EQ(0, tn_exit_mgr_get_status(TN_EXIT_ITEM_IAP_NORESP));
	EXPECT_EQ(0, tn_exit_mgr_get_status(TN_EXIT_ITEM_REMOTE));
	/* `mode` 0 is companion: item 6 follows the preference. */
	preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_COMPANION);
	ASSERT_TRUE(tntest::run_until([] { return tn_exit_mgr_get_status(TN_EXIT_ITEM_REMOTE) == 1; }));
	tn_exit_mgr_timer_deinit();
	tncs_util_deinit();
}
