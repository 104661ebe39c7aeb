/* Launches, the running state and the application main loop. */
#include <app_control.h>
#include <app_info.h>
#include <app_manager.h>
#include <app.h>
#include <service_app.h>
#include <tnhost.h>

#include <Ecore.h>
#include <dlog.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostctl_run.h"
#include "test_root.h"
#include <ctl_server.h>
#include <wire.h>

namespace {

const char *kSelf = "tn.test.client";
const char *kPeer = "tn.test.app-peer";

int launch(const char *app_id, const char *k, app_control_reply_cb cb = NULL, void *data = NULL,
	   const char *exit_flag = NULL)
{
	app_control_h a;
	app_control_create(&a);
	app_control_set_app_id(a, app_id);
	app_control_set_operation(a, APP_CONTROL_OPERATION_DEFAULT);
	if (k)
		app_control_add_extra_data(a, "k", k);
	if (exit_flag)
		app_control_add_extra_data(a, "exit", exit_flag);
	int r = app_control_send_launch_request(a, cb, data);
	app_control_destroy(a);
	return r;
}

int count(const std::string &haystack, const std::string &needle)
{
	int n = 0;
	for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
		n++;
	return n;
}

/* Field n (from 3, the state) of a process's /proc stat line, empty when
 * unreadable. */
std::string stat_field(pid_t pid, int n)
{
	gchar *stat = NULL;
	if (!g_file_get_contents(("/proc/" + std::to_string(pid) + "/stat").c_str(), &stat, NULL, NULL))
		return "";
	/* "pid (comm) state ppid ...": comm may hold spaces, so start after it. */
	const char *end = strrchr(stat, ')');
	std::istringstream fields(end ? end + 1 : "");
	std::string field;
	for (int i = 3; i <= n && fields >> field; i++)
		;
	g_free(stat);
	return fields ? field : "";
}

/* The parent pid of a process (0 when unreadable). */
pid_t parent_of(pid_t pid)
{
	return (pid_t)atoi(stat_field(pid, 4).c_str());
}

} // namespace

TEST(AppControl, LaunchSpawnsThenReachesTheRunningProgram)
{
	tntest::TestRoot root(kSelf);
	bool running = true;
	ASSERT_EQ(APP_MANAGER_ERROR_NONE, app_manager_is_running(kPeer, &running));
	EXPECT_FALSE(running);

	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeer, "v1"));
	ASSERT_TRUE(root.wait_log("k=v1 caller=tn.test.client"));
	pid_t pid = tnhost_app_pid(kPeer);
	ASSERT_GT(pid, 0);
	ASSERT_EQ(APP_MANAGER_ERROR_NONE, app_manager_is_running(kPeer, &running));
	EXPECT_TRUE(running);
	char *id = NULL;
	ASSERT_EQ(APP_MANAGER_ERROR_NONE, app_manager_get_app_id(pid, &id));
	EXPECT_STREQ(kPeer, id);
	free(id);
	/* Started detached: in a session of its own and not our child, so it
	 * leaves no zombie here when it ends. */
	EXPECT_EQ(pid, getsid(pid));
	EXPECT_NE(getpid(), parent_of(pid));

	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeer, "v2"));
	ASSERT_TRUE(root.wait_log("k=v2 caller=tn.test.client"));
	/* The second request went to the same process, not a new one. */
	std::string log = root.log();
	EXPECT_EQ(1, count(log, "app-peer created"));
	EXPECT_NE(std::string::npos, log.find("app-peer launch pid=" + std::to_string(pid) + " op=" +
					      APP_CONTROL_OPERATION_DEFAULT + " k=v2"));

	std::vector<std::string> rec = root.records("launches.jsonl");
	ASSERT_EQ(2u, rec.size());
	EXPECT_EQ("{\"from\": \"tn.test.client\", \"to\": \"tn.test.app-peer\", \"operation\": "
		  "\"http://tizen.org/appcontrol/operation/default\", \"extra\": {\"k\": \"v1\"}}",
		  rec[0]);
	EXPECT_NE(std::string::npos, rec[1].find("\"extra\": {\"k\": \"v2\"}"));

	/* The program leaves on request; its run lock goes with it. */
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeer, "bye", NULL, NULL, "1"));
	ASSERT_TRUE(tntest::run_until([] { return !tnhost_app_is_running(kPeer); }));
	EXPECT_TRUE(root.log_has("app-peer terminated pid=" + std::to_string(pid)));
}

/* A launch made while the first one's program is still starting goes to
 * that program once it runs: no second process, and both requests arrive
 * with their caller (a second instance's hand-over could not prove it). */
TEST(AppControl, LaunchToAStartingProgramReachesIt)
{
	tntest::TestRoot root(kSelf);
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeer, "a"));
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeer, "b"));
	ASSERT_TRUE(root.wait_log("k=a caller=tn.test.client"));
	ASSERT_TRUE(root.wait_log("k=b caller=tn.test.client"));
	std::string log = root.log();
	EXPECT_EQ(1, count(log, "app-peer created"));
	EXPECT_EQ(std::string::npos, log.find("dropped")) << log;
	EXPECT_EQ(2u, root.records("launches.jsonl").size());

	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeer, "bye", NULL, NULL, "1"));
	ASSERT_TRUE(tntest::run_until([] { return !tnhost_app_is_running(kPeer); }));
}

/* Requests to a running program reach it in the order they were sent: a
 * caller that asks twice in a row means the second to hold. */
TEST(AppControl, RequestsToARunningProgramKeepTheirOrder)
{
	tntest::TestRoot root(kSelf);
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeer, "first"));
	ASSERT_TRUE(root.wait_log("k=first caller="));
	const int n = 100;
	for (int i = 0; i < n; i++)
		ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeer, ("r" + std::to_string(i)).c_str()));
	ASSERT_TRUE(root.wait_log("k=r" + std::to_string(n - 1) + " caller="));
	std::string log = root.log();
	size_t last = 0;
	for (int i = 0; i < n; i++) {
		size_t at = log.find(" k=r" + std::to_string(i) + " caller=");
		ASSERT_NE(std::string::npos, at) << i;
		EXPECT_GT(at, last) << "request " << i << " came before the one sent ahead of it";
		last = at;
	}
}

TEST(AppControl, ReplyReachesTheCallerMainLoop)
{
	tntest::TestRoot root(kSelf);
	struct Got {
		std::string answer;
		app_control_result_e result = APP_CONTROL_RESULT_FAILED;
		bool main_thread = false;
		int calls = 0;
	} got;
	pthread_t main_thread = pthread_self();
	static pthread_t *main_ptr;
	main_ptr = &main_thread;
	auto cb = [](app_control_h, app_control_h reply, app_control_result_e result, void *data) {
		Got *g = static_cast<Got *>(data);
		char *answer = NULL;
		app_control_get_extra_data(reply, "answer", &answer);
		g->answer = answer ? answer : "";
		free(answer);
		g->result = result;
		g->main_thread = pthread_equal(pthread_self(), *main_ptr);
		g->calls++;
	};
	/* First to a program that is started by the request, then to the running one. */
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeer, "a", cb, &got));
	ASSERT_TRUE(tntest::run_until([&] { return got.calls == 1; }));
	EXPECT_EQ("pong:a", got.answer);
	EXPECT_EQ(APP_CONTROL_RESULT_SUCCEEDED, got.result);
	EXPECT_TRUE(got.main_thread);
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeer, "b", cb, &got));
	ASSERT_TRUE(tntest::run_until([&] { return got.calls == 2; }));
	EXPECT_EQ("pong:b", got.answer);
}

TEST(AppControl, UnknownAppAndMissingIdAreRefused)
{
	tntest::TestRoot root(kSelf);
	EXPECT_EQ(APP_CONTROL_ERROR_APP_NOT_FOUND, launch("tn.test.nobody", "x"));
	app_control_h a;
	app_control_create(&a);
	EXPECT_EQ(APP_CONTROL_ERROR_APP_NOT_FOUND, app_control_send_launch_request(a, NULL, NULL));
	app_control_destroy(a);
	EXPECT_TRUE(root.records("launches.jsonl").empty());
}

/* A program whose file cannot be run: the launch fails and says why,
 * rather than reporting a start that never happens. */
TEST(AppControl, ProgramThatCannotRunFailsTheLaunch)
{
	tntest::TestRoot root(kSelf);
	ASSERT_EQ(0, tnhost_registry_add("tn.test.missing", root.file("no-such-program").c_str(), "service",
					 "tn.test", NULL));
	EXPECT_EQ(APP_CONTROL_ERROR_LAUNCH_FAILED, launch("tn.test.missing", "x"));
	EXPECT_TRUE(root.log_has("launch of tn.test.missing failed: " + std::string(strerror(ENOENT))));
	/* The launcher that reported it is reaped. */
	EXPECT_EQ(-1, waitpid(-1, NULL, WNOHANG));
	EXPECT_EQ(ECHILD, errno);
}

TEST(AppControl, ExtraDataKeepsTypes)
{
	app_control_h a;
	app_control_create(&a);
	const char *arr[] = {"x", "y"};
	app_control_add_extra_data(a, "one", "1");
	app_control_add_extra_data(a, "one", "replaced");
	app_control_add_extra_data_array(a, "many", arr, 2);
	char *v = NULL;
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, app_control_get_extra_data(a, "one", &v));
	EXPECT_STREQ("replaced", v);
	free(v);
	EXPECT_EQ(APP_CONTROL_ERROR_INVALID_DATA_TYPE, app_control_get_extra_data(a, "many", &v));
	EXPECT_EQ(APP_CONTROL_ERROR_KEY_NOT_FOUND, app_control_get_extra_data(a, "none", &v));
	char **values = NULL;
	int n = 0;
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, app_control_get_extra_data_array(a, "many", &values, &n));
	ASSERT_EQ(2, n);
	EXPECT_STREQ("y", values[1]);
	for (int i = 0; i < n; i++)
		free(values[i]);
	free(values);
	std::vector<std::string> keys;
	app_control_foreach_extra_data(a, [](app_control_h, const char *key, void *data) {
		static_cast<std::vector<std::string> *>(data)->push_back(key);
		return true;
	}, &keys);
	EXPECT_EQ((std::vector<std::string>{"one", "many"}), keys);
	app_control_destroy(a);
}

namespace {

struct LoopState {
	bool glib_fired = false;
	bool ecore_fired = false;
	bool glib_on_main = false;
	bool ecore_on_main = false;
	bool app_control_seen = false;
	bool terminated = false;
	pthread_t main_thread;
	Ecore_Timer *limit = nullptr;
};

void maybe_exit(LoopState *s)
{
	if (s->glib_fired && s->ecore_fired && s->app_control_seen)
		service_app_exit();
}

} // namespace

TEST(ServiceApp, GlibTimeoutAndEcoreTimerShareTheLoop)
{
	tntest::TestRoot root;
	setenv("TN_APP_ID", "tn.test.loop", 1);
	tnhost_reset();
	setenv("TN_HOST_ROOT", root.path().c_str(), 1);
	LoopState s;
	s.main_thread = pthread_self();
	service_app_lifecycle_callback_s cb = {};
	cb.create = [](void *data) {
		LoopState *s = static_cast<LoopState *>(data);
		g_timeout_add(30, [](gpointer d) -> gboolean {
			LoopState *s = static_cast<LoopState *>(d);
			s->glib_fired = true;
			s->glib_on_main = pthread_equal(pthread_self(), s->main_thread);
			maybe_exit(s);
			return G_SOURCE_REMOVE;
		}, s);
		ecore_timer_add(0.03, [](void *d) -> Eina_Bool {
			LoopState *s = static_cast<LoopState *>(d);
			s->ecore_fired = true;
			s->ecore_on_main = pthread_equal(pthread_self(), s->main_thread);
			maybe_exit(s);
			return ECORE_CALLBACK_CANCEL;
		}, s);
		/* A ceiling, so a broken loop fails the test instead of hanging it. */
		s->limit = ecore_timer_add(10.0, [](void *d) -> Eina_Bool {
			static_cast<LoopState *>(d)->limit = nullptr;
			service_app_exit();
			return ECORE_CALLBACK_CANCEL;
		}, s);
		return true;
	};
	cb.app_control = [](app_control_h a, void *data) {
		char *op = NULL;
		app_control_get_operation(a, &op);
		LoopState *s = static_cast<LoopState *>(data);
		s->app_control_seen = op && strcmp(op, APP_CONTROL_OPERATION_DEFAULT) == 0;
		free(op);
		maybe_exit(s);
	};
	cb.terminate = [](void *data) {
		LoopState *s = static_cast<LoopState *>(data);
		s->terminated = true;
		if (s->limit)
			ecore_timer_del(s->limit);
	};
	EXPECT_EQ(APP_ERROR_NONE, service_app_main(0, NULL, &cb, &s));
	EXPECT_TRUE(s.glib_fired);
	EXPECT_TRUE(s.ecore_fired);
	EXPECT_TRUE(s.glib_on_main);
	EXPECT_TRUE(s.ecore_on_main);
	EXPECT_TRUE(s.app_control_seen);
	EXPECT_TRUE(s.terminated);
	EXPECT_FALSE(tnhost_app_is_running("tn.test.loop"));
	unsetenv("TN_APP_ID");
}

TEST(ServiceApp, SecondInstanceHandsItsRequestToTheFirst)
{
	tntest::TestRoot root(kSelf);
	ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeer, "first"));
	ASSERT_TRUE(root.wait_log("k=first"));
	pid_t pid = tnhost_app_pid(kPeer);

	/* Started by hand while it runs: the new process must not take over. */
	tnhost_app_info_s info;
	ASSERT_EQ(0, tnhost_registry_lookup(kPeer, &info));
	std::string exec = info.exec;
	tnhost_app_info_clear(&info);
	int child = tntest::spawn(exec, {}, {"TN_APP_ID=tn.test.app-peer"});
	ASSERT_GT(child, 0);
	/* Ecore's SIGCHLD handling may reap it before we do: either ends the
	 * wait. A loaded machine takes seconds to start a sanitizer build. */
	int status = 0;
	ASSERT_TRUE(tntest::run_until([&] { return waitpid(child, &status, WNOHANG) != 0; }, 20000));
	EXPECT_EQ(pid, tnhost_app_pid(kPeer));
	EXPECT_EQ(1, count(root.log(), "app-peer created"));
}

namespace {

struct UiState {
	std::vector<std::string> calls;
};

} // namespace

TEST(UiApp, LaunchResumesAndControlEventsPauseAndTerminate)
{
	tntest::TestRoot root;
	setenv("TN_APP_ID", "tn.test.ui", 1);
	tnhost_reset();
	setenv("TN_HOST_ROOT", root.path().c_str(), 1);
	UiState s;
	ui_app_lifecycle_callback_s cb = {};
	cb.create = [](void *d) {
		static_cast<UiState *>(d)->calls.push_back("create");
		return true;
	};
	cb.app_control = [](app_control_h, void *d) {
		static_cast<UiState *>(d)->calls.push_back("app_control");
	};
	cb.resume = [](void *d) {
		UiState *s = static_cast<UiState *>(d);
		s->calls.push_back("resume");
		/* Driven from outside as hostctl would: pause, then terminate. */
		if (s->calls.size() == 3)
			tnhost_app_send_event("tn.test.ui", "pause");
	};
	cb.pause = [](void *d) {
		UiState *s = static_cast<UiState *>(d);
		s->calls.push_back("pause");
		tnhost_app_send_event("tn.test.ui", "terminate");
	};
	cb.terminate = [](void *d) {
		static_cast<UiState *>(d)->calls.push_back("terminate");
	};
	EXPECT_EQ(APP_ERROR_NONE, ui_app_main(0, NULL, &cb, &s));
	EXPECT_EQ((std::vector<std::string>{"create", "app_control", "resume", "pause", "terminate"}), s.calls);
	EXPECT_EQ(-ESRCH, tnhost_app_send_event("tn.test.ui", "resume"));
	unsetenv("TN_APP_ID");
}

/* An app takes its lock a moment before its control socket listens; an
 * event sent in between still reaches it once it listens. */
TEST(UiApp, AnEventReachesAnAppWhoseSocketComesAfterItsLock)
{
	tntest::TestRoot root;
	const char *id = "tn.test.late-socket";
	char *dir = tnhost_path("run/apps");
	ASSERT_EQ(0, tnhost_mkdirs(dir, 0755));
	free(dir);
	char *pid_path = tnhost_path("run/apps/tn.test.late-socket.pid");
	char *ctl_path = tnhost_path("run/apps/tn.test.late-socket.ctl");
	int ready[2];
	ASSERT_EQ(0, pipe(ready));
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		/* Only async-signal-safe calls: the parent has threads. */
		int fd = open(pid_path, O_RDWR | O_CREAT, 0644);
		if (fd < 0 || flock(fd, LOCK_EX) < 0)
			_exit(2);
		char buf[16];
		int n = 0;
		for (pid_t p = getpid(); p; p /= 10)
			n++;
		for (pid_t p = getpid(), i = n; p; p /= 10)
			buf[--i] = (char)('0' + p % 10);
		if (write(fd, buf, (size_t)n) != n || write(ready[1], "r", 1) != 1)
			_exit(3);
		usleep(300000);
		int s = socket(AF_UNIX, SOCK_STREAM, 0);
		struct sockaddr_un sa = {};
		sa.sun_family = AF_UNIX;
		strncpy(sa.sun_path, ctl_path, sizeof(sa.sun_path) - 1);
		if (s < 0 || bind(s, (struct sockaddr *)&sa, sizeof(sa)) < 0 || listen(s, 1) < 0)
			_exit(4);
		/* Never waits for ever: a sender that gave up leaves no one. */
		struct pollfd pfd = {s, POLLIN, 0};
		if (poll(&pfd, 1, 20000) != 1)
			_exit(6);
		int c = accept(s, NULL, NULL);
		char frame[256];
		ssize_t got = c >= 0 ? read(c, frame, sizeof(frame)) : -1;
		/* The frame carries the event's name. */
		for (ssize_t i = 0; i + 9 <= got; i++)
			if (memcmp(frame + i, "terminate", 9) == 0)
				_exit(0);
		_exit(5);
	}
	close(ready[1]);
	char r;
	ASSERT_EQ(1, read(ready[0], &r, 1));
	close(ready[0]);
	ASSERT_TRUE(tnhost_app_is_running(id));
	EXPECT_EQ(0, tnhost_app_send_event(id, "terminate"));
	int status = -1;
	ASSERT_EQ(child, waitpid(child, &status, 0));
	EXPECT_TRUE(WIFEXITED(status));
	EXPECT_EQ(0, WEXITSTATUS(status));
	free(pid_path);
	free(ctl_path);
}

TEST(Registry, LookupsSeeEveryRewrite)
{
	tntest::TestRoot root;
	/* Same-sized rewrites in quick succession, then once the file has
	 * settled (the parsed registry is kept only for a settled file), then
	 * removal. The package lookup keeps its last answer: it must follow
	 * the same rewrites (an app that is not registered is its own
	 * package). */
	auto package = [](const char *app_id) {
		tnhost_app_info_s info;
		std::string p = tnhost_registry_lookup(app_id, &info) == 0 ? info.package : "(none)";
		tnhost_app_info_clear(&info);
		char *of = tnhost_package_of(app_id);
		std::string expected_of = p == "(none)" ? app_id : p;
		EXPECT_EQ(expected_of, of) << app_id;
		free(of);
		return p;
	};
	for (const char *pkg : {"com.p1", "com.p2", "com.p3"}) {
		ASSERT_EQ(0, tnhost_registry_add("tn.reg", "/bin/true", "ui", pkg, NULL));
		EXPECT_EQ(pkg, package("tn.reg"));
	}
	g_usleep(100 * 1000);
	EXPECT_EQ("com.p3", package("tn.reg"));
	EXPECT_EQ("com.p3", package("tn.reg"));
	ASSERT_EQ(0, tnhost_registry_add("tn.reg", "/bin/true", "ui", "com.p4", NULL));
	EXPECT_EQ("com.p4", package("tn.reg"));
	EXPECT_EQ("(none)", package("tn.other"));
	EXPECT_EQ("com.p4", package("tn.reg"));
	ASSERT_EQ(0, unlink(root.file("apps/registry.ini").c_str()));
	EXPECT_EQ("(none)", package("tn.reg"));
}

TEST(Log, EachCallIsOneLineOfTimePidLevelTagAndMessage)
{
	tntest::TestRoot root;
	/* Lines written within one second share the time's seconds part, which
	 * the log keeps between lines: each line's own must still be right. */
	struct {
		log_priority prio;
		const char *message;
		const char *written;
		char level;
	} cases[] = {
		{DLOG_INFO, "first", "first", 'I'},
		{DLOG_WARN, "two\nlines\r", "two lines ", 'W'},
		{DLOG_ERROR, "", "", 'E'},
		{DLOG_DEBUG, "last", "last", 'D'},
	};
	for (const auto &c : cases) {
		GDateTime *before = g_date_time_new_now_local();
		ASSERT_GT(dlog_print(c.prio, "TN_LOG_TEST", "%s", c.message), 0);
		GDateTime *after = g_date_time_new_now_local();
		std::string lines = root.log(), line;
		std::istringstream in(lines);
		for (std::string l; std::getline(in, l);)
			if (l.find(" TN_LOG_TEST: ") != std::string::npos)
				line = l;
		std::smatch m;
		ASSERT_TRUE(std::regex_match(line, m, std::regex(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\.(\d{3}) (\d+) (.) TN_LOG_TEST: (.*))")))
			<< line;
		/* The stamp is local time between the two readings around the call. */
		auto stamp_of = [](GDateTime *t) {
			gchar *s = g_date_time_format(t, "%Y-%m-%dT%H:%M:%S");
			char ms[16];
			snprintf(ms, sizeof ms, ".%03d", g_date_time_get_microsecond(t) / 1000);
			std::string r = std::string(s) + ms;
			g_free(s);
			g_date_time_unref(t);
			return r;
		};
		std::string stamp = m[1].str() + "." + m[2].str();
		EXPECT_LE(stamp_of(before), stamp);
		EXPECT_GE(stamp_of(after), stamp);
		EXPECT_EQ(std::to_string(getpid()), m[3].str());
		EXPECT_EQ(std::string(1, c.level), m[4].str());
		EXPECT_EQ(c.written, m[5].str());
	}
}

TEST(AppInfo, MetadataComesFromTheRegistryAndTheWalkStopsOnFalse)
{
	tntest::TestRoot root;
	ASSERT_EQ(0, tnhost_registry_add("tn.test.meta", "/bin/true", "service", "tn.test", "1.0.0"));
	ASSERT_EQ(0, tnhost_registry_set_metadata("tn.test.meta", "http://example.com/a/b", "1.0"));
	ASSERT_EQ(0, tnhost_registry_set_metadata("tn.test.meta", "second", "2"));
	EXPECT_EQ(-ENOENT, tnhost_registry_set_metadata("tn.test.nobody", "k", "v"));
	app_info_h info;
	ASSERT_EQ(APP_MANAGER_ERROR_NONE, app_info_create("tn.test.meta", &info));
	std::vector<std::string> seen;
	auto collect = [](const char *k, const char *v, void *data) {
		static_cast<std::vector<std::string> *>(data)->push_back(std::string(k) + "=" + v);
		return true;
	};
	ASSERT_EQ(APP_MANAGER_ERROR_NONE, app_info_foreach_metadata(info, collect, &seen));
	EXPECT_EQ((std::vector<std::string>{"http://example.com/a/b=1.0", "second=2"}), seen);
	seen.clear();
	auto first_only = [](const char *k, const char *, void *data) {
		static_cast<std::vector<std::string> *>(data)->push_back(k);
		return false;
	};
	app_info_foreach_metadata(info, first_only, &seen);
	EXPECT_EQ(1u, seen.size());
	app_info_destroy(info);
}

/* A program's control socket closed by the answer to a frame that came with
 * its connection: the frame is read where the connection is taken, and the
 * server must outlive that read (a freed server read there is a crash). */
TEST(ControlSocket, ClosedByTheFirstFrameOfANewConnection)
{
	tntest::TestRoot root;
	tnhost_mainloop_init();
	std::string path = root.file("ctl-close.sock");
	struct Seen {
		tnhost_ctl_server *server;
		int frames;
	} seen = {NULL, 0};
	auto on_frame = [](pid_t, const uint8_t *, size_t, tnhost_ctl_request *, void *data) {
		Seen *s = static_cast<Seen *>(data);
		s->frames++;
		tnhost_ctl_server_free(s->server);
		s->server = NULL;
	};
	seen.server = tnhost_ctl_server_new(path.c_str(), "test socket", on_frame, &seen);
	ASSERT_NE(nullptr, seen.server);
	/* Connected and written before the loop runs: the server takes both in
	 * one turn. */
	int fd = tnhost_wire_connect(path.c_str(), 1000);
	ASSERT_GE(fd, 0);
	std::string frame = tnhost_wire_frame("close", 5);
	ASSERT_EQ(0, tnhost_wire_write_all(fd, frame.data(), frame.size(), 1000));
	auto done = [](void *data) { return static_cast<Seen *>(data)->frames > 0; };
	EXPECT_TRUE(tnhost_mainloop_run_until(done, &seen, 5000));
	EXPECT_EQ(1, seen.frames);
	/* The socket is gone with its server. */
	EXPECT_NE(0, access(path.c_str(), F_OK));
	close(fd);
}

/* A program that has not accepted for a while has a full queue of
 * connections: an event for it waits in the sender, which tries the
 * connection again within the delivery's 2 s and says why; when they are
 * over the event is dropped with a line, and the next one, sent while the
 * queue is still full, arrives once the program takes connections again. */
TEST(ControlSocket, ADeliveryToAFullQueueOfConnectionsIsTriedAgainWithinItsTime)
{
	tntest::TestRoot root(kSelf);
	tnhost_mainloop_init();
	std::string ctl = tnhost_app_ctl_path(kSelf);
	unlink(ctl.c_str());
	struct sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	strcpy(addr.sun_path, ctl.c_str());
	int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
	ASSERT_EQ(0, bind(listener, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)));
	ASSERT_EQ(0, listen(listener, 1));
	std::vector<int> queued;
	for (;;) {
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
		if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
			close(fd);
			break;
		}
		queued.push_back(fd);
	}

	EXPECT_EQ(0, tnhost_app_send_event(kSelf, "pause"));
	EXPECT_TRUE(root.log_has("the receiver's queue of connections is full: messages wait while it is tried "
				 "again for 2000 ms"))
		<< root.log();
	EXPECT_TRUE(root.wait_log("1 messages (", 10000) &&
		    root.log_has("not delivered: the receiver's queue of connections stayed full"))
		<< root.log();

	EXPECT_EQ(0, tnhost_app_send_event(kSelf, "resume"));
	tntest::run_for(100);
	int fd;
	while ((fd = accept(listener, NULL, NULL)) >= 0)
		close(fd);
	int conn = -1;
	ASSERT_TRUE(tntest::run_until([&] {
		if (conn < 0)
			conn = accept(listener, NULL, NULL);
		return conn >= 0;
	})) << root.log();
	std::string got;
	ASSERT_TRUE(tntest::run_until([&] {
		char buf[256];
		ssize_t n = recv(conn, buf, sizeof(buf), MSG_DONTWAIT);
		if (n > 0)
			got.append(buf, (size_t)n);
		return got.find("resume") != std::string::npos;
	})) << root.log();
	EXPECT_EQ(std::string::npos, got.find("pause"));
	close(conn);
	for (int q : queued)
		close(q);
	close(listener);
}

/* A process asking whether an app runs holds the app's lock shared for a
 * moment: a start in that moment waits it out instead of taking it for a
 * running instance and leaving; an exclusive holder is a running instance,
 * and the start is refused at once. */
TEST(AppLock, AStartDuringAProbeOfTheLockWaitsItOut)
{
	tntest::TestRoot root;
	tnhost_mainloop_init();
	const char *id = "tn.test.probed";
	char *dir = tnhost_path("run/apps");
	ASSERT_EQ(0, tnhost_mkdirs(dir, 0755));
	free(dir);
	char *path = tnhost_path("run/apps/tn.test.probed.pid");
	int probe = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	free(path);
	ASSERT_GE(probe, 0);
	/* A slow prober: it lets go while the start waits. */
	ASSERT_EQ(0, flock(probe, LOCK_SH));
	std::thread release([probe] {
		usleep(200 * 1000);
		flock(probe, LOCK_UN);
	});
	EXPECT_EQ(0, tnhost_app_attach(id));
	release.join();
	EXPECT_TRUE(tnhost_app_is_running(id));
	tnhost_app_detach();

	ASSERT_EQ(0, flock(probe, LOCK_EX));
	EXPECT_EQ(-EBUSY, tnhost_app_attach(id));
	close(probe);
}

/* ---- programs being launched -------------------------------------------------- */

namespace {

/* An app whose start the test holds: a launch starts its program, a script
 * that waits, alive but not yet the app, while hold-<app id> lies in the
 * root, then becomes the app peer (or ends at once when fail-<app id> lies
 * there). Each start appends its pid to held-<app id>.starts. */
struct HeldApp {
	const tntest::TestRoot &root;
	std::string id;

	HeldApp(const tntest::TestRoot &r, const char *app_id) : root(r), id(app_id)
	{
		tnhost_app_info_s peer;
		EXPECT_EQ(0, tnhost_registry_lookup(kPeer, &peer));
		std::string script = root.file("held-app.sh");
		std::string text = std::string("#!/bin/sh\n") +
				   "echo $$ >> \"$TN_HOST_ROOT/held-$TN_APP_ID.starts\"\n"
				   "while [ -e \"$TN_HOST_ROOT/hold-$TN_APP_ID\" ]; do sleep 0.01; done\n"
				   "[ -e \"$TN_HOST_ROOT/fail-$TN_APP_ID\" ] && exit 1\n"
				   "exec '" + peer.exec + "'\n";
		tnhost_app_info_clear(&peer);
		EXPECT_EQ(0, tnhost_write_file_atomic(script.c_str(), text.data(), text.size(), 0755));
		EXPECT_EQ(0, tnhost_registry_add(app_id, script.c_str(), "service", "tn.test", NULL));
		touch("hold-");
	}
	void touch(const char *what) const
	{
		EXPECT_EQ(0, tnhost_write_file_atomic(root.file(what + id).c_str(), "", 0, 0644));
	}
	void release() const { EXPECT_EQ(0, unlink(root.file("hold-" + id).c_str())); }
	/* The pids its launches started, in order. */
	std::vector<pid_t> starts() const
	{
		std::vector<pid_t> pids;
		std::istringstream in(tntest::read_file(root.file("held-" + id + ".starts")));
		for (int pid; in >> pid;)
			pids.push_back(pid);
		return pids;
	}
	/* Started once, and that start's pid. */
	pid_t started() const
	{
		EXPECT_TRUE(tntest::run_until([&] { return !starts().empty(); }, 20000)) << id;
		return starts().empty() ? 0 : starts().back();
	}
	/* Launched with request k, and the pid of the start it made (0 when
	 * none). */
	pid_t start(const char *k) const
	{
		EXPECT_EQ(APP_CONTROL_ERROR_NONE, launch(id.c_str(), k));
		return started();
	}
	std::string record() const { return tntest::read_file(root.file("run/apps/" + id + ".launch")); }
	bool has_record() const { return access(root.file("run/apps/" + id + ".launch").c_str(), F_OK) == 0; }
};

/* Runs body as the creation of this process's own program, app_id: its
 * launches are a program's, waited for on threads of the layer, and the
 * program's end (after its first request) waits for them. */
void as_program(const tntest::TestRoot &root, const char *app_id, const std::function<void()> &body)
{
	setenv("TN_APP_ID", app_id, 1);
	tnhost_reset();
	setenv("TN_HOST_ROOT", root.path().c_str(), 1);
	service_app_lifecycle_callback_s cb = {};
	cb.create = [](void *data) {
		(*static_cast<const std::function<void()> *>(data))();
		return true;
	};
	/* The first request comes before the loop runs: the exit is asked
	 * from the loop, which it then ends. */
	cb.app_control = [](app_control_h, void *) { ecore_job_add([](void *) { service_app_exit(); }, NULL); };
	EXPECT_EQ(APP_ERROR_NONE, service_app_main(0, NULL, &cb, const_cast<std::function<void()> *>(&body)));
	unsetenv("TN_APP_ID");
}

/* The keys "k=" of the requests the peers logged, in the order they came. */
std::vector<std::string> arrivals(const tntest::TestRoot &root)
{
	std::vector<std::string> ks;
	std::istringstream in(root.log());
	for (std::string line; std::getline(in, line);) {
		size_t at = line.find("app-peer launch pid=");
		size_t k = at == std::string::npos ? at : line.find(" k=", at);
		if (k != std::string::npos)
			ks.push_back(line.substr(k + 3, line.find(' ', k + 3) - k - 3));
	}
	return ks;
}

} // namespace

/* A launch names the process it started by its pid and start time, until
 * that process runs the app. */
TEST(LaunchRecord, NamesTheStartingProcessUntilItRuns)
{
	tntest::TestRoot root(kSelf);
	HeldApp app(root, "tn.test.held");
	pid_t pid = app.start("first");
	ASSERT_GT(pid, 0);
	EXPECT_EQ(std::to_string(pid) + " " + stat_field(pid, 22) + "\n", app.record());
	EXPECT_TRUE(tnhost_app_is_launching(app.id.c_str()));

	app.release();
	ASSERT_TRUE(root.wait_log("k=first caller=tn.test.client", 20000));
	EXPECT_EQ(pid, tnhost_app_pid(app.id.c_str()));
	EXPECT_FALSE(app.has_record()) << "it runs: its launch is over";
}

/* A start that ends before it runs the app, killed or failing: nobody
 * waits for it any more and its record goes. */
TEST(LaunchRecord, GoesWithAStartThatEnds)
{
	tntest::TestRoot root(kSelf);
	for (bool killed : {true, false}) {
		SCOPED_TRACE(killed ? "killed" : "failed");
		HeldApp app(root, killed ? "tn.test.killed" : "tn.test.failing");
		pid_t pid = app.start("x");
		ASSERT_GT(pid, 0);
		ASSERT_TRUE(app.has_record());
		if (killed) {
			kill(pid, SIGKILL);
		} else {
			app.touch("fail-");
			app.release();
		}
		EXPECT_FALSE(tnhost_app_wait_launched(app.id.c_str(), g_get_monotonic_time() + 20 * G_USEC_PER_SEC, 1000));
		EXPECT_FALSE(app.has_record());
	}
	EXPECT_FALSE(root.log_has("app-peer created"));
}

/* After a restart of the machine or a long run, the pid of an old record
 * is another process's. A record naming a live process that is not the
 * launch's (another start time, or an older layer's pid alone) is no
 * launch: the next launch starts the program at once, and hostctl ui
 * refuses at once, both while that other process, another app's start
 * here, still waits. */
TEST(LaunchRecord, ARecordNamingAnotherProcessIsNoLaunch)
{
	tntest::TestRoot root(kSelf);
	HeldApp other(root, "tn.test.held");
	pid_t pid = other.start("other");
	ASSERT_GT(pid, 0);
	const std::string p = std::to_string(pid), start = stat_field(pid, 22);
	const std::string path = root.file(std::string("run/apps/") + kPeer + ".launch");
	auto stale = [&](const std::string &text) {
		ASSERT_EQ(0, tnhost_write_file_atomic(path.c_str(), text.data(), text.size(), 0644));
	};
	for (const std::string &text : {p + " " + std::to_string(std::stoull(start) + 1) + "\n", p + "\n",
					p + " " + start + " 1\n", "-" + p + " " + start + "\n", std::string("\n")}) {
		SCOPED_TRACE(text);
		stale(text);
		EXPECT_FALSE(tnhost_app_is_launching(kPeer));
		EXPECT_NE(0, access(path.c_str(), F_OK)) << "a stale record is taken away";
	}

	/* The record an older layer left: a pid alone. */
	stale(p + "\n");
	std::atomic<bool> answered{false};
	hostctl_result ui;
	std::thread ask([&] {
		ui = run_hostctl({"ui", kPeer, "idle"});
		answered = true;
	});
	/* Far below the 30 s hostctl waits for a start; off the main loop,
	 * whose handling of ended children would reap hostctl first. */
	gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
	while (!answered && g_get_monotonic_time() < deadline)
		g_usleep(10000);
	EXPECT_TRUE(answered.load());
	ask.join();
	EXPECT_EQ(1, ui.code);
	EXPECT_NE(std::string::npos, ui.err.find(std::string(kPeer) + " is not running")) << ui.err;

	stale(p + "\n");
	std::thread start_peer([] { EXPECT_EQ(APP_CONTROL_ERROR_NONE, launch(kPeer, "now")); });
	/* Below the 10 s a launch waits for a start. */
	EXPECT_TRUE(root.wait_log("k=now caller=tn.test.client", 8000));
	start_peer.join();
	EXPECT_FALSE(tnhost_app_is_running(other.id.c_str()));
	EXPECT_FALSE(tntest::process_ended(pid)) << "the other start still waits";
}

/* Requests a program sends to an app that is still starting arrive in the
 * order sent: those sent while it starts, then those sent once it runs,
 * which must not overtake the ones still on their way. */
TEST(LaterLaunches, RequestsToAStartingAppArriveInTheOrderSent)
{
	tntest::TestRoot root;
	HeldApp app(root, "tn.test.held");
	const int n = 20;
	as_program(root, "tn.test.sender", [&] {
		ASSERT_GT(app.start("r0"), 0);
		for (int i = 1; i <= n; i++)
			ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(app.id.c_str(), ("r" + std::to_string(i)).c_str()));
		app.release();
		gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
		while (!tnhost_app_is_running(app.id.c_str()) && g_get_monotonic_time() < deadline)
			g_usleep(100);
		for (int i = n + 1; i <= 2 * n; i++)
			ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(app.id.c_str(), ("r" + std::to_string(i)).c_str()));
		EXPECT_TRUE(root.wait_log("k=r" + std::to_string(2 * n) + " caller=tn.test.sender", 20000));
	});
	std::vector<std::string> expected;
	for (int i = 0; i <= 2 * n; i++)
		expected.push_back("r" + std::to_string(i));
	EXPECT_EQ(expected, arrivals(root));
	EXPECT_EQ(1u, app.starts().size());
}

/* A program's wait for one app that is slow to start holds up no launch
 * to another app: that one's request arrives while the first still
 * starts, whose start is not given up on meanwhile. */
TEST(LaterLaunches, AWaitForOneAppHoldsUpNoOther)
{
	tntest::TestRoot root;
	HeldApp slow(root, "tn.test.slow"), quick(root, "tn.test.quick");
	as_program(root, "tn.test.sender", [&] {
		ASSERT_GT(slow.start("s0"), 0);
		ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(slow.id.c_str(), "s1"));
		ASSERT_GT(quick.start("q0"), 0);
		ASSERT_EQ(APP_CONTROL_ERROR_NONE, launch(quick.id.c_str(), "q1"));
		quick.release();
		ASSERT_TRUE(root.wait_log("k=q1 caller=tn.test.sender", 20000));
		EXPECT_EQ(1u, slow.starts().size()) << "the slow start was given up on";
		EXPECT_FALSE(tnhost_app_is_running(slow.id.c_str()));

		slow.release();
		EXPECT_TRUE(root.wait_log("k=s1 caller=tn.test.sender", 20000));
	});
	EXPECT_EQ((std::vector<std::string>{"q0", "q1", "s0", "s1"}), arrivals(root));
}
