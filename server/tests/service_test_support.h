/* Helpers of the service's process tests: this test process becomes a
 * program of a package, starts the real service and reads what it logs,
 * publishes and launches. */
#ifndef SERVICE_TEST_SUPPORT_H
#define SERVICE_TEST_SUPPORT_H

#include <app_preference.h>
#include <message_port.h>
#include <tnhost.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <Ecore.h>

#include "test_root.h"

namespace svctest {

const char *const kService = TQC_SERVICE_APP_ID;
const char *const kMain = TQC_MAIN_APP_ID;
const char *const kPackage = "com.tunelox.w-tunelox";
const char *const kPeerClient = "com.tunelox.w-tunelox.test-client";

/* Registers app_id in package and makes this process that program. */
inline void attach_as(const char *app_id, const char *package)
{
	tnhost_registry_add(app_id, "/bin/true", "ui", package, "1.0.0");
	ASSERT_EQ(0, tnhost_app_attach(app_id));
}

inline std::string service_exec()
{
	tnhost_app_info_s info;
	if (tnhost_registry_lookup(kService, &info) != 0)
		return "";
	std::string exec = info.exec;
	tnhost_app_info_clear(&info);
	return exec;
}

/* Sets the version the registry gives the service (app_get_version). */
inline void set_service_version(const char *version)
{
	tnhost_registry_add(kService, service_exec().c_str(), "service", kPackage, version);
}

inline bool service_port_up()
{
	bool exist = false;
	message_port_check_remote_port(kService, TQC_SERVICE_PORT, &exist);
	return exist;
}

/* Ecore reaps every child on SIGCHLD and reports it as an exe event:
 * keep the exit codes it reports. */
inline std::map<pid_t, int> &exit_codes()
{
	static std::map<pid_t, int> codes;
	return codes;
}

inline Eina_Bool on_child_exit(void *, int, void *event)
{
	Ecore_Exe_Event_Del *e = static_cast<Ecore_Exe_Event_Del *>(event);
	exit_codes()[e->pid] = e->exited ? e->exit_code : 128 + e->exit_signal;
	return ECORE_CALLBACK_PASS_ON;
}

/* Starts the service as a child of this process, so its exit status
 * (sanitizer leak reports included) can be read. */
inline pid_t start_service(const std::vector<std::string> &env = {})
{
	std::vector<std::string> e = env;
	e.push_back(std::string("TN_APP_ID=") + kService);
	static Ecore_Event_Handler *handler;
	if (!handler)
		handler = ecore_event_handler_add(ECORE_EXE_EVENT_DEL, on_child_exit, NULL);
	pid_t pid = tntest::spawn(service_exec(), {}, e);
	tntest::run_until([] { return service_port_up(); }, 10000);
	return pid;
}

/* Waits for a child to end; its exit status, or -1 on a time-out. */
inline int wait_exit(pid_t pid, int timeout_ms = 10000)
{
	int status = 0;
	for (int waited = 0; waited < timeout_ms; waited += 10) {
		if (exit_codes().count(pid))
			return exit_codes()[pid];
		if (waitpid(pid, &status, WNOHANG) == pid)
			return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
		tntest::run_for(10);
	}
	return -1;
}

/* Ends the service started by start_service with SIGTERM and expects a
 * clean exit (a sanitizer report changes the status); forgets its pid, so
 * a second call does nothing. */
inline void stop_service(pid_t *service)
{
	if (*service <= 0)
		return;
	kill(*service, SIGTERM);
	EXPECT_EQ(0, wait_exit(*service, 20000)) << "service exit status (sanitizers)";
	*service = -1;
}

/* The same for a test process that is a client of the service: it leaves
 * the service's client list first. */
inline void stop_client_and_service(pid_t *service)
{
	if (*service <= 0)
		return;
	tqc_client_deinit();
	stop_service(service);
}

inline int pref_int(const char *key, int fallback = -12345)
{
	int v = fallback;
	preference_get_int(key, &v);
	return v;
}

inline std::string pref_str(const char *key)
{
	char *v = NULL;
	if (preference_get_string(key, &v) != PREFERENCE_ERROR_NONE || !v)
		return "(missing)";
	std::string s = v;
	free(v);
	return s;
}

inline int count(const std::string &haystack, const std::string &needle)
{
	return tntest::count_of(haystack, needle);
}

/* A password login through the client library. The service starts its
 * engine, which finds no stored login and asks for one; it tries again
 * when the network type is first reported. A login asked for while such a
 * try runs is dropped ("already reqruesting"): like the main program, ask
 * once a login is required, and again when it was dropped. */
inline void login_when_required(const tntest::TestRoot &root, const char *user, const char *password)
{
	for (int attempt = 0; attempt < 5; attempt++) {
		ASSERT_TRUE(tntest::run_until(
			[] { return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_LOGIN_REQUIRED; }, 20000));
		int dropped = count(root.log(), "already reqruesting");
		ASSERT_EQ(0, tn_client_request_login(user, password));
		ASSERT_TRUE(tntest::run_until(
			[&] {
				return root.log_has("login result [2] error [0]") ||
				       count(root.log(), "already reqruesting") > dropped;
			},
			20000));
		if (root.log_has("login result [2] error [0]"))
			return;
	}
	FAIL() << "every login was dropped";
}

/* Milliseconds since midnight of the first log line holding text, or -1. */
inline long log_time_ms(const std::string &log, const std::string &text, int nth = 0)
{
	size_t pos = 0;
	for (int i = 0; i <= nth; i++) {
		pos = log.find(text, i ? pos + 1 : 0);
		if (pos == std::string::npos)
			return -1;
	}
	size_t start = log.rfind('\n', pos);
	start = start == std::string::npos ? 0 : start + 1;
	/* "YYYY-MM-DDTHH:MM:SS.mmm..." */
	std::string t = log.substr(start, 23);
	if (t.size() < 23)
		return -1;
	return ((atol(t.substr(11, 2).c_str()) * 60 + atol(t.substr(14, 2).c_str())) * 60 +
		atol(t.substr(17, 2).c_str())) * 1000 + atol(t.substr(20, 3).c_str());
}

} // namespace svctest

#endif
