/* Benchmarks of the service (not run by ctest):
 * - round trip: a client's register request to the service and the first
 *   event back, against a raw Unix-socket ping-pong of the same bytes;
 * - start-up: the service's launch to the registration burst at a client,
 *   against a bare Ecore program's start;
 * - the service's idle resident memory against a bare Ecore+GLib process,
 *   and against that process with the C++ runtime and the service's
 *   system-bus listener (both on a private system bus);
 * - the service's wake-ups while idle (started, not logged in) against the
 *   bare program's (counted as at least one a second);
 * - the engine stand-in's wake on a script written while it idles: the
 *   state file's change to the callback's record in run/engine.jsonl
 *   (goal: within 100 ms; its idle deadline is a minute);
 * - a flood of register requests, each naming a new port, to the answer of
 *   the request sent after it, against as many requests the service only
 *   logs (goal: at most 2).
 * Each reports its ratio as the counter "ratio". Build without sanitizers
 * for meaningful numbers. The logged-in figures (steady memory over
 * list/play/pause cycles, wake-ups while paused) are tn-bench-steady's. */
#include <bundle.h>
#include <message_port.h>
#include <tnhost.h>
#include <tqc-client-wire.h>

#include "bench_proc.h"
#include "dbus_test_support.h"

#include <Ecore.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace {

const char *kService = TQC_SERVICE_APP_ID;
const char *kMain = TQC_MAIN_APP_ID;
const char *kPort = "bench-port";

struct Root {
	std::string path;
	Root()
	{
		char tmpl[] = "/tmp/tnbench-XXXXXX";
		path = mkdtemp(tmpl);
		setenv("TN_HOST_ROOT", path.c_str(), 1);
		unsetenv("TN_APP_ID");
		tnhost_reset();
		std::ifstream in(TN_BENCH_MANIFEST);
		std::string id, exec, type, pkg;
		while (in >> id >> exec >> type >> pkg)
			tnhost_registry_add(id.c_str(), exec.c_str(), type.c_str(), pkg.c_str(), "1.0.0");
		tnhost_registry_add(kMain, "/bin/true", "ui", "com.tunelox.w-tunelox", "1.0.0");
		tnhost_mainloop_init();
		tnhost_app_attach(kMain);
	}
	~Root()
	{
		tnhost_app_detach();
		std::string cmd = "rm -rf '" + path + "'";
		if (system(cmd.c_str()) != 0) {
		}
		tnhost_reset();
	}
};

std::string exec_of(const char *app_id)
{
	tnhost_app_info_s info;
	if (tnhost_registry_lookup(app_id, &info) != 0)
		return "";
	std::string e = info.exec;
	tnhost_app_info_clear(&info);
	return e;
}

pid_t spawn(const std::string &exec, const char *app_id, int stdout_fd = -1)
{
	pid_t pid = fork();
	if (pid == 0) {
		if (app_id)
			setenv("TN_APP_ID", app_id, 1);
		if (stdout_fd >= 0)
			dup2(stdout_fd, STDOUT_FILENO);
		execl(exec.c_str(), exec.c_str(), (char *)NULL);
		_exit(127);
	}
	return pid;
}

void stop(pid_t pid)
{
	kill(pid, SIGTERM);
	waitpid(pid, NULL, 0);
}

bool port_up()
{
	bool exist = false;
	message_port_check_remote_port(kService, TQC_SERVICE_PORT, &exist);
	return exist;
}

/* Events received on the benchmark's own port; the wait ends as soon as
 * events_wanted arrived, not at the next poll of the wait loop. */
int events_seen;
int events_wanted;
int last_event;
/* Events of one id, when one is watched. */
int watched_event;
int watched_seen;

void on_message(int, const char *, const char *, bool, bundle *b, void *)
{
	void *raw = NULL;
	size_t size = 0;
	tqc_server_event_s ev;
	if (bundle_get_byte(b, TQC_KEY_EVENT_RECORD, &raw, &size) == 0 && tqc_server_event_decode(raw, size, &ev) == 0) {
		events_seen++;
		last_event = ev.event;
		if (watched_event && ev.event == watched_event)
			watched_seen++;
		if (events_wanted && events_seen >= events_wanted)
			ecore_main_loop_quit();
	}
}

bool run_until(bool (*cond)(void))
{
	return tnhost_mainloop_run_until([](void *c) { return ((bool (*)(void))c)(); }, (void *)cond, 10000);
}

bundle *register_request()
{
	bundle *b = bundle_create();
	bundle_add_str(b, TQC_KEY_VALUE, kPort);
	bundle_add_str(b, TQC_KEY_MSG_ID, TQC_MSG_REGISTER);
	return b;
}

double now_s()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/* Mean seconds of one raw ping-pong of the request and event bytes between
 * this process and an echoing child over a Unix socket pair. */
double raw_ping_pong(int rounds)
{
	bundle *req = register_request();
	bundle_raw *req_raw = NULL;
	int req_len = 0;
	bundle_encode(req, &req_raw, &req_len);
	bundle *ev = bundle_create();
	tqc_server_event_s record = {TQC_EVENT_ACTIVE_STATUS_CHANGED, 0};
	unsigned char rec[TQC_SERVER_EVENT_SIZE];
	tqc_server_event_encode(&record, rec);
	bundle_add_str(ev, TQC_KEY_MSG_ID, TQC_MSG_SERVER_EVENT);
	bundle_add_byte(ev, TQC_KEY_EVENT_RECORD, rec, sizeof(rec));
	bundle_raw *ev_raw = NULL;
	int ev_len = 0;
	bundle_encode(ev, &ev_raw, &ev_len);

	int sv[2];
	socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
	pid_t child = fork();
	if (child == 0) {
		close(sv[0]);
		char buf[4096];
		for (;;) {
			ssize_t n = read(sv[1], buf, sizeof(buf));
			if (n <= 0 || write(sv[1], ev_raw, ev_len) != ev_len)
				_exit(0);
		}
	}
	close(sv[1]);
	char buf[4096];
	double start = now_s();
	for (int i = 0; i < rounds; i++) {
		if (write(sv[0], req_raw, req_len) != req_len)
			break;
		ssize_t got = 0;
		while (got < ev_len) {
			ssize_t n = read(sv[0], buf, sizeof(buf));
			if (n <= 0)
				break;
			got += n;
		}
	}
	double mean = (now_s() - start) / rounds;
	close(sv[0]);
	waitpid(child, NULL, 0);
	free(req_raw);
	free(ev_raw);
	bundle_free(req);
	bundle_free(ev);
	return mean;
}

void BM_RoundTripRequestToEvent(benchmark::State &state)
{
	Root root;
	int port = message_port_register_local_port(kPort, on_message, NULL);
	pid_t service = spawn(exec_of(kService), kService);
	run_until(port_up);
	bundle *req = register_request();
	double total = 0;
	long rounds = 0;
	for (auto _ : state) {
		events_seen = 0;
		events_wanted = 1;
		double start = now_s();
		message_port_send_message(kService, TQC_SERVICE_PORT, req);
		run_until([] { return events_seen >= 1; });
		total += now_s() - start;
		rounds++;
		state.PauseTiming();
		events_wanted = 4;
		run_until([] { return events_seen >= 4; });
		state.ResumeTiming();
	}
	bundle_free(req);
	double raw = raw_ping_pong(2000);
	state.counters["raw_us"] = raw * 1e6;
	state.counters["service_us"] = rounds ? total / rounds * 1e6 : 0;
	state.counters["ratio"] = rounds && raw > 0 ? (total / rounds) / raw : 0;
	message_port_unregister_local_port(port);
	stop(service);
}
BENCHMARK(BM_RoundTripRequestToEvent)->Unit(benchmark::kMicrosecond)->Iterations(500);

/* A stopped service tells its registered clients of its stop: take those
 * events now, or the next launch's wait counts them as its own burst. The
 * service has exited, so whatever it sent is already queued here. */
void drain_port()
{
	events_wanted = 0;
	tnhost_mainloop_run_until([](void *) { return false; }, NULL, 50);
	events_seen = 0;
}

/* Seconds from the bare program's spawn to its "up" byte. */
double bare_start(pid_t *pid_out)
{
	double took = 0;
	pid_t pid = tnbench::start_bare(TN_BENCH_BARE, &took);
	if (pid_out)
		*pid_out = pid;
	else
		stop(pid);
	return took;
}

void BM_StartupToRegistrationBurst(benchmark::State &state)
{
	Root root;
	int port = message_port_register_local_port(kPort, on_message, NULL);
	bundle *req = register_request();
	std::string exec = exec_of(kService);
	double service_total = 0, bare_total = 0;
	long rounds = 0;
	for (auto _ : state) {
		events_seen = 0;
		events_wanted = 4;
		double start = now_s();
		pid_t service = spawn(exec, kService);
		/* The client's side: send once the service's port exists. */
		while (!port_up())
			usleep(500);
		message_port_send_message(kService, TQC_SERVICE_PORT, req);
		run_until([] { return events_seen >= 4; });
		service_total += now_s() - start;
		state.PauseTiming();
		stop(service);
		drain_port();
		bare_total += bare_start(NULL);
		rounds++;
		state.ResumeTiming();
	}
	bundle_free(req);
	state.counters["service_ms"] = service_total / rounds * 1e3;
	state.counters["bare_ms"] = bare_total / rounds * 1e3;
	state.counters["ratio"] = bare_total > 0 ? service_total / bare_total : 0;
	message_port_unregister_local_port(port);
}
BENCHMARK(BM_StartupToRegistrationBurst)->Unit(benchmark::kMillisecond)->Iterations(10);

/* Idle resident memory of the service against two baselines: the bare
 * Ecore program, and the bare program with the C++ runtime and the
 * system-bus listener the service's start opens. The system bus is a
 * private dbus-daemon, so that both connect as on a watch; read once both
 * have their bus connections. */
void BM_IdleResidentMemory(benchmark::State &state)
{
	Root root;
	/* The daemon's complaints (it may not raise its file limit here) are
	 * not the benchmark's output. */
	int err = dup(STDERR_FILENO), null = open("/dev/null", O_WRONLY);
	dup2(null, STDERR_FILENO);
	dbustest::PrivateBus bus(root.path);
	dup2(err, STDERR_FILENO);
	close(err);
	close(null);
	if (!bus.address().empty())
		setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
	pid_t service = spawn(exec_of(kService), kService);
	run_until(port_up);
	pid_t bare = 0, bus_bare = tnbench::start_bare(TN_BENCH_BARE_BUS);
	bare_start(&bare);
	unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
	/* The service connects a second after its start. */
	bool connected = false;
	for (double t0 = now_s(); !bus.address().empty() && !connected && now_s() - t0 < 10; usleep(10000))
		connected = tnbench::has_thread(service, "gdbus") && tnbench::has_thread(bus_bare, "gdbus");
	if (!connected)
		state.SkipWithError("no system bus: the service and the baseline did not connect");
	tnhost_mainloop_run_until([](void *) { return false; }, NULL, 1000);
	long service_kib = 0, bare_kib = 0, bus_bare_kib = 0;
	for (auto _ : state) {
		service_kib = tnbench::proc_field(service, "status", "VmRSS:");
		bare_kib = tnbench::proc_field(bare, "status", "VmRSS:");
		bus_bare_kib = tnbench::proc_field(bus_bare, "status", "VmRSS:");
	}
	state.counters["service_kib"] = service_kib;
	state.counters["service_anon_kib"] = tnbench::proc_field(service, "status", "RssAnon:");
	state.counters["bare_kib"] = bare_kib;
	state.counters["ratio"] = bare_kib ? (double)service_kib / bare_kib : 0;
	state.counters["bus_bare_kib"] = bus_bare_kib;
	state.counters["bus_bare_anon_kib"] = tnbench::proc_field(bus_bare, "status", "RssAnon:");
	state.counters["ratio_bus"] = bus_bare_kib ? (double)service_kib / bus_bare_kib : 0;
	stop(service);
	stop(bare);
	stop(bus_bare);
}
BENCHMARK(BM_IdleResidentMemory)->Iterations(1);

/* Wake-ups of the whole service process (every thread) while it has
 * nothing to do: started, not logged in (no backend is configured, so the
 * engine's login gives up at once), after it settled. */
void BM_IdleWakeups(benchmark::State &state)
{
	Root root;
	pid_t service = spawn(exec_of(kService), kService);
	run_until(port_up);
	pid_t bare = tnbench::start_bare(TN_BENCH_BARE);
	tnhost_mainloop_run_until([](void *) { return false; }, NULL, 3000);
	double service_per_s = 0, bare_per_s = 0;
	for (auto _ : state)
		tnbench::wakeups_per_s(service, bare, 10.0, &service_per_s, &bare_per_s);
	state.counters["service_per_s"] = service_per_s;
	state.counters["bare_per_s"] = bare_per_s;
	state.counters["ratio"] = tnbench::wakeup_ratio(service_per_s, bare_per_s);
	stop(service);
	stop(bare);
}
BENCHMARK(BM_IdleWakeups)->Unit(benchmark::kSecond)->Iterations(1);

/* Records of run/engine.jsonl holding text. */
int engine_records(const std::string &root, const std::string &text)
{
	std::ifstream in(root + "/run/engine.jsonl");
	int n = 0;
	for (std::string line; std::getline(in, line);)
		if (line.find(text) != std::string::npos)
			n++;
	return n;
}

void BM_EngineScriptWake(benchmark::State &state)
{
	Root root;
	pid_t service = spawn(exec_of(kService), kService);
	run_until(port_up);
	/* the engine's login gives up at once; then it has nothing due */
	tnhost_mainloop_run_until([](void *) { return false; }, NULL, 1500);
	const std::string delivered = "\"call\": \"connection.on_notify\", \"result\": 5,";
	double total = 0, worst = 0;
	long rounds = 0;
	for (auto _ : state) {
		int before = engine_records(root.path, delivered);
		double start = now_s();
		tnhost_state_set("engine", NULL, "raise", "connection.5");
		while (engine_records(root.path, delivered) <= before && now_s() - start < 70)
			usleep(200);
		double took = now_s() - start;
		total += took;
		worst = std::max(worst, took);
		rounds++;
		state.PauseTiming();
		/* the key is gone again, and the engine idles, before the next */
		for (char *v; (v = tnhost_state_get("engine", NULL, "raise")) != NULL; usleep(1000))
			free(v);
		usleep(300 * 1000);
		state.ResumeTiming();
	}
	state.counters["mean_ms"] = rounds ? total / rounds * 1e3 : 0;
	state.counters["worst_ms"] = worst * 1e3;
	stop(service);
}
BENCHMARK(BM_EngineScriptWake)->Unit(benchmark::kMillisecond)->Iterations(20);

/* Seconds from the first of count requests of msg_id (register requests
 * name a new port each) to the event 1022 that answers the cache deletion
 * sent after them, from a service started for it. */
double flood_to_answer(const char *msg_id, int count)
{
	pid_t service = spawn(exec_of(kService), kService);
	run_until(port_up);
	bundle *req = register_request();
	events_seen = 0;
	events_wanted = 4;
	message_port_send_message(kService, TQC_SERVICE_PORT, req);
	run_until([] { return events_seen >= 4; });
	bundle_free(req);
	watched_event = TQC_EVENT_OFFLINE_MUSIC_DELETED;
	watched_seen = 0;
	events_wanted = 0;
	double start = now_s();
	for (int i = 0; i < count; i++) {
		bundle *b = bundle_create();
		bundle_add_str(b, TQC_KEY_MSG_ID, msg_id);
		bundle_add_str(b, TQC_KEY_VALUE, ("flood-" + std::to_string(i)).c_str());
		message_port_send_message(kService, TQC_SERVICE_PORT, b);
		bundle_free(b);
	}
	bundle *ask = bundle_create();
	bundle_add_str(ask, TQC_KEY_MSG_ID, TQC_MSG_DELETE_CACHE_MUSIC);
	message_port_send_message(kService, TQC_SERVICE_PORT, ask);
	bundle_free(ask);
	tnhost_mainloop_run_until([](void *) { return watched_seen > 0; }, NULL, 120000);
	double took = now_s() - start;
	watched_event = 0;
	stop(service);
	drain_port();
	return took;
}

void BM_RegistrationFloodToAnswer(benchmark::State &state)
{
	Root root;
	int port = message_port_register_local_port(kPort, on_message, NULL);
	int count = (int)state.range(0);
	double flood_total = 0, plain_total = 0;
	long rounds = 0;
	for (auto _ : state) {
		flood_total += flood_to_answer(TQC_MSG_REGISTER, count);
		state.PauseTiming();
		plain_total += flood_to_answer("tunelox-bench-unknown-req", count);
		rounds++;
		state.ResumeTiming();
	}
	state.counters["flood_ms"] = flood_total / rounds * 1e3;
	state.counters["plain_ms"] = plain_total / rounds * 1e3;
	state.counters["ratio"] = plain_total > 0 ? flood_total / plain_total : 0;
	message_port_unregister_local_port(port);
}
BENCHMARK(BM_RegistrationFloodToAnswer)->Arg(1500)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
