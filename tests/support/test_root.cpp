#include "test_root.h"

#include <tnhost.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#ifndef TN_TEST_MANIFEST
#error "TN_TEST_MANIFEST names the build's apps.manifest"
#endif

namespace tntest {

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

static void register_manifest()
{
	/* Metadata at the end of a line is left out: tests set what they need. */
	std::ifstream in(TN_TEST_MANIFEST);
	std::string line;
	while (std::getline(in, line)) {
		std::istringstream ls(line);
		std::string id, exec, type, pkg;
		if (ls >> id >> exec >> type >> pkg)
			tnhost_registry_add(id.c_str(), exec.c_str(), type.c_str(), pkg.c_str(), "1.0.0");
	}
}

/* Elementary programs share the toolkit's desktop-cache daemon (efreetd),
 * which the first of them starts when none answers, and the daemon keeps
 * that program's standard output: started by a test's program, it held the
 * test's ctest pipe for as long as any program of the run used it, and
 * ctest counted the test as running until it timed out. A test starts the
 * daemon first, detached from its output, when none answers, and stays
 * connected to it while it runs: the daemon leaves a while after its last
 * client, and leaving in the middle of a test let that test's programs
 * start it again with the test's output. */
static std::string efreetd_socket()
{
	const char *run = getenv("XDG_RUNTIME_DIR");
	const char *home = getenv("HOME");
	if (run && *run)
		return std::string(run) + "/.ecore/efreetd/0";
	return home ? std::string(home) + "/.run/.ecore/efreetd/0" : std::string();
}

/* A connection to the daemon, or -1 when none answers. */
static int efreetd_connect(const std::string &path)
{
	struct sockaddr_un addr = {};
	if (path.empty() || path.size() >= sizeof(addr.sun_path))
		return -1;
	addr.sun_family = AF_UNIX;
	memcpy(addr.sun_path, path.c_str(), path.size());
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -1;
	if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

/* The process's connection to the daemon, kept until it ends. */
static int efreetd_held = -1;

static void start_efreetd_detached()
{
	if (efreetd_held >= 0) {
		char c;
		if (recv(efreetd_held, &c, 1, MSG_PEEK | MSG_DONTWAIT) != 0)
			return; /* still there (data waiting, or none yet) */
		close(efreetd_held);
		efreetd_held = -1;
	}
	std::string path = efreetd_socket();
	if (path.empty())
		return;
	efreetd_held = efreetd_connect(path);
	if (efreetd_held >= 0)
		return;
	gchar *exec = g_find_program_in_path("efreetd");
	if (!exec)
		return;
	pid_t pid = fork();
	if (pid == 0) {
		if (fork() != 0)
			_exit(0);
		setsid();
		int null = open("/dev/null", O_RDWR);
		if (null >= 0) {
			dup2(null, 0);
			dup2(null, 1);
			dup2(null, 2);
		}
		execl(exec, "efreetd", (char *)NULL);
		_exit(127);
	}
	g_free(exec);
	if (pid < 0)
		return;
	while (waitpid(pid, NULL, 0) < 0 && errno == EINTR)
		;
	/* Its socket before the test's first program looks for it; a daemon
	 * that does not come (not installed) is the programs' own business. */
	for (int i = 0; i < 200 && (efreetd_held = efreetd_connect(path)) < 0; i++)
		usleep(10000);
}

/* The programs a test starts inherit its standard error, where a report
 * at a program's end went by unread while the test passed: under a root,
 * each writes its reports into the root instead, a file per process,
 * which the root's end reads. The keys are added after the caller's own
 * options (a later key wins) and name only what they set: the built-in
 * defaults stay. The list of the suppressions used is no report. The test
 * process read its options at its start: its own reports still go to its
 * standard error, and its exit status. */
static const char *const sanitizer_option_vars[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS"};

static std::string sanitizer_dir(const std::string &root)
{
	return root + "/run/sanitizer";
}

/* The report files, in name order. */
static std::vector<std::string> sanitizer_report_files(const std::string &root)
{
	std::vector<std::string> files;
	std::string dir = sanitizer_dir(root);
	DIR *d = opendir(dir.c_str());
	while (struct dirent *e = d ? readdir(d) : nullptr)
		if (e->d_name[0] != '.')
			files.push_back(dir + "/" + e->d_name);
	if (d)
		closedir(d);
	std::sort(files.begin(), files.end());
	return files;
}

TestRoot::TestRoot(const char *attach_as)
{
	start_efreetd_detached();
	char tmpl[] = "/tmp/tnroot-XXXXXX";
	root_ = mkdtemp(tmpl);
	setenv("TN_HOST_ROOT", root_.c_str(), 1);
	std::string reports = sanitizer_dir(root_);
	g_mkdir_with_parents(reports.c_str(), 0755);
	for (const char *var : sanitizer_option_vars) {
		const char *was = getenv(var);
		saved_options_.emplace_back(was != nullptr, was ? was : "");
		std::string options = was && *was ? std::string(was) + ":" : "";
		options += "print_suppressions=0:log_exe_name=1:log_path=" + reports + "/report";
		setenv(var, options.c_str(), 1);
	}
	unsetenv("TN_APP_ID");
	tnhost_reset();
	register_manifest();
	tnhost_mainloop_init();
	if (attach_as)
		tnhost_app_attach(attach_as);
}

/* Waits up to timeout_ms for every one of pids to end. */
static void wait_ended(const std::vector<pid_t> &pids, int timeout_ms)
{
	for (int waited = 0; waited < timeout_ms; waited += 10) {
		if (std::all_of(pids.begin(), pids.end(), [](pid_t pid) { return process_ended(pid); }))
			return;
		usleep(10000);
	}
}

static void stop_running_apps(const std::string &root)
{
	std::string dir = root + "/run/apps";
	DIR *d = opendir(dir.c_str());
	if (!d)
		return;
	std::vector<std::string> ids;
	while (struct dirent *e = readdir(d)) {
		std::string n = e->d_name;
		if (n.size() > 4 && n.compare(n.size() - 4, 4, ".pid") == 0)
			ids.push_back(n.substr(0, n.size() - 4));
	}
	closedir(d);
	for (const std::string &id : ids) {
		pid_t pid = tnhost_app_pid(id.c_str());
		if (pid <= 0 || pid == getpid())
			continue;
		kill(pid, SIGTERM);
		for (int i = 0; i < 200 && tnhost_app_is_running(id.c_str()); i++)
			usleep(10000);
		if (tnhost_app_is_running(id.c_str()))
			kill(pid, SIGKILL);
		/* Its stop done, the program still shuts its toolkit down and, in
		 * the sanitized build, runs its leak check, whose report a kill
		 * would cut off. */
		wait_ended({pid}, 30000);
	}
}

/* Whether the process holds this test's standard output or error as its
 * own: ctest waits for every holder of its pipe. */
static bool holds_our_output(const char *pid)
{
	for (int ours : {1, 2}) {
		struct stat own;
		if (fstat(ours, &own) != 0 || !S_ISFIFO(own.st_mode))
			continue;
		for (int theirs : {1, 2}) {
			struct stat st;
			std::string fd = std::string("/proc/") + pid + "/fd/" + std::to_string(theirs);
			if (stat(fd.c_str(), &st) == 0 && st.st_dev == own.st_dev && st.st_ino == own.st_ino)
				return true;
		}
	}
	return false;
}

/* The processes other than this one whose environment holds assignment
 * ("NAME=value"). */
static std::vector<pid_t> env_processes(const std::string &assignment)
{
	std::vector<pid_t> pids;
	DIR *d = opendir("/proc");
	if (!d)
		return pids;
	while (struct dirent *e = readdir(d)) {
		char *end = nullptr;
		long pid = strtol(e->d_name, &end, 10);
		if (pid <= 0 || *end || pid == getpid())
			continue;
		/* The toolkit's cache daemon serves every test's programs: one
		 * an app started carries that app's environment. It is spared
		 * unless it holds this test's output: one of this test's programs
		 * started it because the detached one had just left (it leaves a
		 * while after its last client, and can leave just as a test
		 * connects to it). */
		std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
		std::string name;
		if (std::getline(comm, name) && name == "efreetd") {
			if (holds_our_output(e->d_name))
				pids.push_back((pid_t)pid);
			continue;
		}
		std::ifstream in(std::string("/proc/") + e->d_name + "/environ", std::ios::binary);
		std::string var;
		while (std::getline(in, var, '\0'))
			if (var == assignment) {
				pids.push_back((pid_t)pid);
				break;
			}
	}
	closedir(d);
	return pids;
}

void end_env_processes(const std::string &assignment)
{
	/* Asked first, and given the time to end: an app that ended its stop
	 * by itself just before (its lock gone, so not stopped by the root)
	 * may be writing its sanitizer report. */
	std::vector<pid_t> asked = env_processes(assignment);
	for (pid_t pid : asked)
		kill(pid, SIGTERM);
	wait_ended(asked, 10000);
	for (int round = 0; round < 20; round++) {
		std::vector<pid_t> pids = env_processes(assignment);
		if (pids.empty())
			return;
		for (pid_t pid : pids)
			kill(pid, SIGKILL);
		/* A killed child left unreaped has no environment to match. */
		usleep(10000);
	}
}

TestRoot::~TestRoot()
{
	tnhost_app_detach();
	stop_running_apps(root_);
	/* An app launched by another just as the apps above were stopped (its
	 * lock not yet taken) would outlive the test, holding the test's output
	 * open, and ctest would wait for it until its time-out. */
	end_env_processes("TN_HOST_ROOT=" + root_);
	/* Reap direct children started with spawn(). */
	while (waitpid(-1, nullptr, WNOHANG) > 0)
		;
	/* Every program of the root has ended: its reports are whole. */
	for (const std::string &f : sanitizer_report_files(root_))
		ADD_FAILURE() << "a program this test started left a sanitizer report ("
			      << f.substr(f.rfind('/') + 1) << "):\n"
			      << read_file(f);
	for (size_t i = 0; i < saved_options_.size(); i++) {
		if (saved_options_[i].first)
			setenv(sanitizer_option_vars[i], saved_options_[i].second.c_str(), 1);
		else
			unsetenv(sanitizer_option_vars[i]);
	}
	if (!getenv("TN_TEST_KEEP_ROOT")) {
		std::string cmd = "rm -rf '" + root_ + "'";
		if (system(cmd.c_str()) != 0) {
			/* Nothing to do: a leftover temporary folder is harmless. */
		}
	}
	tnhost_reset();
}

std::string TestRoot::log() const
{
	return read_file(root_ + "/log/dlog.log");
}

bool TestRoot::log_has(const std::string &text) const
{
	return log().find(text) != std::string::npos;
}

bool TestRoot::wait_log(const std::string &text, int timeout_ms) const
{
	return run_until([&] { return log_has(text); }, timeout_ms);
}

std::vector<std::string> TestRoot::records(const std::string &rel) const
{
	std::vector<std::string> lines;
	std::istringstream in(read_file(root_ + "/run/" + rel));
	std::string l;
	while (std::getline(in, l))
		if (!l.empty())
			lines.push_back(l);
	return lines;
}

static bool pred_trampoline(void *data)
{
	return (*static_cast<const std::function<bool()> *>(data))();
}

bool run_until(const std::function<bool()> &pred, int timeout_ms)
{
	return tnhost_mainloop_run_until(pred_trampoline, const_cast<std::function<bool()> *>(&pred), timeout_ms);
}

void run_for(int ms)
{
	run_until([] { return false; }, ms);
}

int spawn(const std::string &exec, const std::vector<std::string> &args, const std::vector<std::string> &env)
{
	/* Everything is built before the fork: the child of a threaded process
	 * may only make async-signal-safe calls, and a malloc there can wait
	 * forever for an allocator lock another thread held at the fork. */
	std::vector<char *> argv;
	argv.push_back(const_cast<char *>(exec.c_str()));
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	/* Our environment, each NAME=value of env replacing the variable of
	 * that name. */
	std::vector<char *> envp;
	for (char **e = environ; *e; e++) {
		bool replaced = false;
		for (const std::string &o : env) {
			size_t n = o.find('=');
			if (n != std::string::npos && strncmp(*e, o.c_str(), n + 1) == 0)
				replaced = true;
		}
		if (!replaced)
			envp.push_back(*e);
	}
	for (const std::string &o : env)
		envp.push_back(const_cast<char *>(o.c_str()));
	envp.push_back(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		execve(exec.c_str(), argv.data(), envp.data());
		_exit(127);
	}
	return pid;
}

std::string TestRoot::sanitizer_reports() const
{
	std::string out;
	for (const std::string &f : sanitizer_report_files(root_))
		out += read_file(f);
	return out;
}

std::string TestRoot::take_sanitizer_reports()
{
	std::string out;
	for (const std::string &f : sanitizer_report_files(root_)) {
		out += read_file(f);
		unlink(f.c_str());
	}
	return out;
}

bool process_ended(int pid)
{
	std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
	size_t close = stat.rfind(')');
	return stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
}

Continued::~Continued()
{
	if (pid > 0)
		kill(pid, SIGCONT);
}

bool wait_child(int pid, int *status, int timeout_ms)
{
	pid_t ended = 0;
	for (int waited = 0; ended == 0 && waited < timeout_ms; waited += 20) {
		ended = waitpid(pid, status, WNOHANG);
		if (ended == 0)
			usleep(20000);
	}
	if (ended == 0) {
		kill(pid, SIGKILL);
		waitpid(pid, status, 0);
	}
	return ended == pid;
}

} // namespace tntest
