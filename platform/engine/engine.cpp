/* The streaming-engine stand-in: a small deterministic engine that logs in
 * against the demo backend, plays its catalogue as a tone per track and
 * reports through the registered callback sets. All network traffic goes
 * through the registered socket and DNS callbacks (plain HTTP/1.1, one
 * request at a time, "Connection: close").
 *
 * Configuration: state/engine.ini, group [engine]:
 *   backend=<host>:<port>     the demo backend
 *   fail.<Call>=<code>        <Call> returns code (e.g. fail.TnInit=2)
 *   prefetch.hold=true        an offline download stays where it is
 *   prefetch.hold_after=<uri> it stays where it is once track <uri> is
 *                             stored (one track let through a hold)
 *   prefetch.silent_stop=true a stopped download is never reported
 *   prefetch.storage_full=true the storage takes half of a storage object,
 *                             then no more: the download fails as on a
 *                             full storage
 *   prefetch.done_on_stop=true a stop finds the item done: its done (no
 *                             error) is reported instead of the stop, as
 *                             by an engine whose done was on its way
 *   prefetch.slow_stop=true   a stop waits for the track the download is
 *                             at: at the next step (a hold still holds)
 *                             the track is stored and its done reported,
 *                             then the stop
 *   credentials.no_user=true  new credentials name no user (an empty
 *                             text), as an engine may hand them
 *   login.no_canonical=true   once logged in, the canonical user name is
 *                             the empty text
 *   raise=<event> ...         callbacks raised once at the next pump (the
 *                             key is then removed): connection.<n>,
 *                             playback.<n>, connectivity_request.<n>
 * Record: every call and every delivered callback is appended to
 * run/engine.jsonl as {"call": name, "result": n, "arg": text}. */
#include "tunelox_embedded.h"

#include <tnhost.h>

#include <arpa/inet.h>
#include <glib.h>
#include <math.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Track {
	std::string uri, name, artist, album, image;
	uint32_t duration_ms = 0;
	/* the context it plays in (a show's episodes); empty: the plain
	 * catalogue */
	std::string context;
};

/* A context of the catalogue: its name and the ten restriction masks of
 * the metadata record, in the record's order (pausing ... toggling
 * shuffle). Any other context plays unnamed and unrestricted. */
struct Context {
	std::string uri, name;
	uint32_t masks[10] = {};
};

struct HttpJob {
	std::string method, path, body;
	std::function<void(int status, const std::string &body)> done;
};

enum HttpState { H_IDLE, H_RESOLVE, H_CONNECT, H_SEND, H_RECV };

struct Engine {
	bool initialised = false;
	TnInitConfig config{};
	std::string unique_id, client_id;
	TnErrorCallback error_cb = nullptr;
	void *error_ctx = nullptr;

	TnDebugCallbacks debug{};
	TnSocketHALCallbacks sock{};
	bool have_sock = false;
	TnConnectionCallbacks conn{};
	TnPlaybackCallbacks play{};
	TnStorageCallbacks storage{};
	TnContentCallbacks content{};
	TnPrefetchCallbacks prefetch{};
	TnTokenCallbacks token{};
	TnOfflineCallbacks offline{};
	TnDnsHALCallbacks dns{};
	bool have_dns = false;
	TnVoiceCallbacks voice{};

	/* callbacks queued by calls, delivered by the pump */
	std::deque<std::function<void()>> pending;

	std::string user;
	bool logged_in = false;
	/* the login answered, its catalogue not yet */
	bool login_pending = false;
	/* every track of the backend; the queue playing (the plain catalogue
	 * or one context's own tracks) */
	std::vector<Track> all;
	std::vector<Track> catalogue;
	std::vector<Context> contexts;
	std::string context_uri;
	std::string playback_id;
	unsigned playback_serial = 0;
	int index = -1;
	bool playing = false;
	bool shuffle = false;
	int repeat = 0;
	double position_ms = 0;
	uint16_t volume = 65535;
	struct timespec last{};
	/* the offline download: its item, tracks, start index, the next
	 * track and whether that track has started */
	std::string prefetch_uri;
	std::vector<std::string> prefetch_tracks;
	int prefetch_first = 0;
	size_t prefetch_pos = 0;
	bool prefetch_started = false;
	/* a slow stop asked for: the track it is at comes first */
	bool prefetch_stopping = false;

	/* HTTP over the socket callbacks */
	std::deque<HttpJob> http_queue;
	HttpState hs = H_IDLE;
	TnSocketHandle handle = -1;
	TnSockAddress addr{};
	std::string out, in;
	size_t sent = 0;
	int http_tries = 0;
};

Engine eng;
/* guards what other threads read: connectivity, metadata */
std::mutex eng_lock;
int eng_connectivity = 0;
TnMetadata eng_meta{};

void record(const char *call, int result, const std::string &arg = "")
{
	char *q = tnhost_json_quote(arg.c_str());
	std::string line = std::string("{\"call\": \"") + call + "\", \"result\": " + std::to_string(result) +
			   ", \"arg\": " + (q ? q : "\"\"") + "}";
	free(q);
	tnhost_record_append("engine.jsonl", line.c_str());
}

/* state/engine.ini as last read. Calls and pumps consult it often, so it
 * is reread only after the state folder's watch saw the file change. The
 * pump's wait ends on the wake set: the watch itself (a change made while
 * the engine idles) and the kick, which a read that took a change signals.
 * A call on another thread can take the watch's news while the engine
 * thread is about to wait, or waking; the kick then ends that wait, so the
 * pump acts on the change at once. Calls may come from any thread. */
struct Conf {
	std::mutex lock;
	int watch = -1;
	int kick = -1;
	int wake = -1;
	bool watch_tried = false;
	bool loaded = false;
	std::map<std::string, std::string> values;
};
Conf conf;

void conf_watch_locked(void)
{
	if (conf.watch_tried)
		return;
	conf.watch_tried = true;
	conf.watch = tnhost_state_watch_fd();
	if (conf.watch < 0) {
		record("watch", kTnErrorFailed, "state folder not watched: the file is read at every use");
		return;
	}
	conf.kick = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
	conf.wake = epoll_create1(EPOLL_CLOEXEC);
	struct epoll_event ev = {};
	ev.events = EPOLLIN;
	bool ok = conf.kick >= 0 && conf.wake >= 0;
	for (int fd : {conf.watch, conf.kick})
		ok = ok && epoll_ctl(conf.wake, EPOLL_CTL_ADD, fd, &ev) == 0;
	if (!ok) {
		/* Without the set the pump waits on the watch alone. */
		record("watch", kTnErrorFailed, "no wake set: the engine waits on the watch alone");
		if (conf.wake >= 0)
			close(conf.wake);
		if (conf.kick >= 0)
			close(conf.kick);
		conf.wake = conf.kick = -1;
	}
}

void conf_refresh_locked(void)
{
	conf_watch_locked();
	bool changed = conf.watch < 0 || tnhost_state_watch_fd_changed(conf.watch, "engine");
	if (changed && conf.kick >= 0) {
		uint64_t one = 1;
		if (write(conf.kick, &one, sizeof(one)) < 0) {
			/* Already signalled (the counter is full): the wait ends all the same. */
		}
	}
	if (conf.loaded && !changed)
		return;
	char **keys = NULL, **values = NULL;
	tnhost_state_group("engine", NULL, &keys, &values);
	conf.values.clear();
	for (size_t i = 0; keys && values && keys[i] && values[i]; i++)
		conf.values[keys[i]] = values[i];
	tnhost_strv_free(keys);
	tnhost_strv_free(values);
	conf.loaded = true;
}

/* The value of key in [engine], or false when it is not set. */
bool conf_get(const char *key, std::string *value)
{
	std::lock_guard<std::mutex> g(conf.lock);
	conf_refresh_locked();
	auto it = conf.values.find(key);
	if (it == conf.values.end())
		return false;
	*value = it->second;
	return true;
}

bool conf_flag(const char *key)
{
	std::string v;
	return conf_get(key, &v) && (v == "true" || v == "1");
}

void conf_close(void)
{
	std::lock_guard<std::mutex> g(conf.lock);
	for (int *fd : {&conf.wake, &conf.kick, &conf.watch}) {
		if (*fd >= 0)
			close(*fd);
		*fd = -1;
	}
	conf.watch_tried = false;
	conf.loaded = false;
	conf.values.clear();
}

/* The pump takes the kick before it reads the configuration: a change
 * taken by any read after this point kicks again. */
void conf_take_kick(void)
{
	std::lock_guard<std::mutex> g(conf.lock);
	uint64_t n;
	if (conf.kick >= 0 && read(conf.kick, &n, sizeof(n)) < 0) {
		/* Not signalled: nothing to take. */
	}
}

/* A scripted failure of call, or 0. */
int scripted(const char *call)
{
	std::string v;
	return conf_get((std::string("fail.") + call).c_str(), &v) ? atoi(v.c_str()) : 0;
}

TnError finish(const char *call, TnError r, const std::string &arg = "")
{
	record(call, r, arg);
	return r;
}

#define TN_ENGINE_PROLOGUE(name, arg)                         \
	do {                                                  \
		int _f = scripted(name);                      \
		if (_f)                                       \
			return finish(name, _f, arg);         \
		if (!eng.initialised)                         \
			return finish(name, kTnErrorUninitialized, arg); \
	} while (0)

void post(std::function<void()> f)
{
	eng.pending.push_back(std::move(f));
}

void debug_msg(const std::string &m)
{
	if (eng.debug.on_message)
		post([m] {
			if (eng.debug.on_message)
				eng.debug.on_message(NULL, m.c_str());
		});
}

void report_error(TnError e)
{
	post([e] {
		record("error_callback", e);
		if (eng.error_cb)
			eng.error_cb(e, eng.error_ctx);
	});
}

void notify_conn(int event)
{
	post([event] {
		record("connection.on_notify", event);
		if (eng.conn.on_notify)
			eng.conn.on_notify(NULL, event);
	});
}

void notify_play(int event)
{
	post([event] {
		record("playback.on_notify", event);
		if (eng.play.on_notify)
			eng.play.on_notify(NULL, event);
	});
}

const Context *current_context(void)
{
	for (const Context &c : eng.contexts)
		if (c.uri == eng.context_uri)
			return &c;
	return NULL;
}

/* A new context plays: a new playback id (32 hex digits). */
void set_context(const std::string &uri)
{
	eng.context_uri = uri;
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	char id[40];
	snprintf(id, sizeof(id), "%016llx%08x%08x", (unsigned long long)now.tv_sec * 1000000000ULL + now.tv_nsec,
		 (unsigned)getpid(), ++eng.playback_serial);
	eng.playback_id = id;
}

#define TN_META_TEXT(field, value) snprintf(eng_meta.field, sizeof(eng_meta.field), "%s", (value).c_str())

void update_meta(void)
{
	std::lock_guard<std::mutex> g(eng_lock);
	memset(&eng_meta, 0, sizeof(eng_meta));
	if (eng.index < 0 || eng.index >= (int)eng.catalogue.size())
		return;
	const Track &t = eng.catalogue[eng.index];
	const Context *c = current_context();
	TN_META_TEXT(playback_source, c ? c->name : std::string());
	TN_META_TEXT(playback_source_uri, eng.context_uri);
	TN_META_TEXT(track, t.name);
	TN_META_TEXT(track_uri, t.uri);
	TN_META_TEXT(artist, t.artist);
	TN_META_TEXT(album, t.album);
	TN_META_TEXT(album_cover_uri, t.image);
	/* the stand-in never relinks: the track asked for is the one played */
	TN_META_TEXT(original_track_uri, t.uri);
	TN_META_TEXT(playback_id, eng.playback_id);
	eng_meta.duration_ms = t.duration_ms;
	eng_meta.index = (uint32_t)eng.index;
	eng_meta.original_index = (uint32_t)eng.index;
	eng_meta.bitrate = 1411; /* kbit/s of the 44.1 kHz stereo PCM it plays */
	if (c) {
		eng_meta.disallow_pausing_reasons = c->masks[0];
		eng_meta.disallow_resuming_reasons = c->masks[1];
		eng_meta.disallow_seeking_reasons = c->masks[2];
		eng_meta.disallow_peeking_prev_reasons = c->masks[3];
		eng_meta.disallow_peeking_next_reasons = c->masks[4];
		eng_meta.disallow_skipping_prev_reasons = c->masks[5];
		eng_meta.disallow_skipping_next_reasons = c->masks[6];
		eng_meta.disallow_toggling_repeat_context_reasons = c->masks[7];
		eng_meta.disallow_toggling_repeat_track_reasons = c->masks[8];
		eng_meta.disallow_toggling_shuffle_reasons = c->masks[9];
	}
}

/* The context's mask for an action (its place in the record's order), 0
 * when nothing forbids it. */
enum {
	R_PAUSING, R_RESUMING, R_SEEKING, R_PEEKING_PREV, R_PEEKING_NEXT, R_SKIPPING_PREV, R_SKIPPING_NEXT,
	R_REPEAT_CONTEXT, R_REPEAT_TRACK, R_SHUFFLE
};

uint32_t restriction(int which)
{
	const Context *c = current_context();
	return c ? c->masks[which] : 0;
}

/* An action the playing context forbids is refused as unsupported. */
bool forbidden(const char *call, int which, const std::string &arg, TnError *r)
{
	if (!restriction(which))
		return false;
	*r = finish(call, kTnErrorUnsupported, arg);
	return true;
}

void set_track(int index, uint32_t offset_ms)
{
	eng.index = index;
	eng.position_ms = offset_ms;
	update_meta();
	notify_play(kTnPlaybackNotifyTrackChanged);
	notify_play(kTnPlaybackNotifyMetadataChanged);
}

/* ---- HTTP through the socket callbacks -------------------------------- */

bool backend(std::string *host, int *port)
{
	std::string s;
	if (!conf_get("backend", &s))
		return false;
	size_t c = s.rfind(':');
	if (c == std::string::npos)
		return false;
	*host = s.substr(0, c);
	*port = atoi(s.c_str() + c + 1);
	return !host->empty() && *port > 0;
}

void http(const std::string &method, const std::string &path, const std::string &body,
	  std::function<void(int, const std::string &)> done)
{
	eng.http_queue.push_back({method, path, body, std::move(done)});
}

void http_close(void)
{
	if (eng.handle >= 0 && eng.have_sock)
		eng.sock.CallbackSocketClose(eng.handle);
	eng.handle = -1;
	eng.hs = H_IDLE;
	eng.in.clear();
	eng.out.clear();
	eng.sent = 0;
	eng.http_tries = 0;
}

void http_end(int status, const std::string &body)
{
	HttpJob job = std::move(eng.http_queue.front());
	eng.http_queue.pop_front();
	http_close();
	job.done(status, body);
}

/* A character of a header field's name. */
bool http_tchar(unsigned char c)
{
	return isalnum(c) || (c && strchr("!#$%&'*+-.^_`|~", c));
}

/* Text of a status line's reason or a field's value: no control
 * character but the tab. */
bool http_text(const std::string &s)
{
	for (unsigned char c : s)
		if ((c < ' ' && c != '\t') || c == 0x7f)
			return false;
	return true;
}

/* The code of a status line "HTTP/<digit>.<digit> <code>[ <reason>]", or 0
 * when the line is not one. */
int http_status_code(const std::string &line)
{
	const char *form = "HTTP/9.9 999";
	if (line.size() < 12 || (line.size() > 12 && line[12] != ' ') || !http_text(line))
		return 0;
	for (size_t i = 0; i < 12; i++)
		if (form[i] == '9' ? !isdigit((unsigned char)line[i]) : line[i] != form[i])
			return 0;
	int code = atoi(line.c_str() + 9);
	return code >= 100 && code <= 599 ? code : 0;
}

/* Takes the answer read up to the close: a status line "HTTP/<d>.<d>
 * <3 digits>[ <reason>]", header lines "<name>:<value>", an empty line,
 * then the body, as long as Content-Length says or, without one, up to the
 * close. Interim answers (1xx) are passed over. An answer that is not well
 * formed, has a transfer coding (never asked for, and not read here) or is
 * cut short is no answer: false, with the reason. */
bool http_parse(const std::string &in, int *status, std::string *body, std::string *why)
{
	size_t at = 0;
	for (;;) {
		size_t end = in.find("\r\n\r\n", at);
		if (end == std::string::npos) {
			*why = at == in.size() ? "no answer" : "no end of the header";
			return false;
		}
		size_t eol = in.find("\r\n", at);
		std::string line = in.substr(at, eol - at);
		int code = http_status_code(line);
		if (!code) {
			*why = "no status line";
			return false;
		}
		std::string length;
		for (size_t p = eol + 2; p < end + 2;) {
			size_t e = in.find("\r\n", p);
			line = in.substr(p, e - p);
			p = e + 2;
			size_t colon = line.find(':');
			bool named = colon != std::string::npos && colon > 0;
			for (size_t i = 0; named && i < colon; i++)
				named = http_tchar((unsigned char)line[i]);
			if (!named || !http_text(line)) {
				*why = "header line not well formed";
				return false;
			}
			std::string name = line.substr(0, colon);
			for (char &c : name)
				c = (char)tolower((unsigned char)c);
			size_t v = line.find_first_not_of(" \t", colon + 1);
			size_t ve = line.find_last_not_of(" \t");
			std::string value = v == std::string::npos ? "" : line.substr(v, ve + 1 - v);
			if (name == "transfer-encoding") {
				*why = "transfer coding " + value + " not read";
				return false;
			}
			if (name == "content-length") {
				if (value.empty() || value.size() > 15 ||
				    value.find_first_not_of("0123456789") != std::string::npos ||
				    (!length.empty() && strtoull(value.c_str(), NULL, 10) !=
							       strtoull(length.c_str(), NULL, 10))) {
					*why = "Content-Length not well formed";
					return false;
				}
				length = value;
			}
		}
		size_t from = end + 4;
		if (code < 200) {
			at = from;
			continue;
		}
		*status = code;
		if (code == 204 || code == 304) {
			body->clear();
			return true;
		}
		size_t got = in.size() - from;
		if (length.empty()) {
			*body = in.substr(from);
			return true;
		}
		size_t want = (size_t)strtoull(length.c_str(), NULL, 10);
		if (got < want) {
			*why = "cut short: " + std::to_string(got) + " of " + std::to_string(want) + " bytes";
			return false;
		}
		*body = in.substr(from, want);
		return true;
	}
}

/* One step of the current request; never blocks (the pump waits). */
void http_step(void)
{
	if (eng.http_queue.empty())
		return;
	if (!eng.have_sock || !eng.have_dns || eng_connectivity == kTnConnectivityNone) {
		http_end(0, "");
		return;
	}
	HttpJob &job = eng.http_queue.front();
	std::string host;
	int port = 0;
	switch (eng.hs) {
	case H_IDLE:
		if (!backend(&host, &port)) {
			debug_msg("no backend configured");
			http_end(0, "");
			return;
		}
		eng.hs = H_RESOLVE;
		/* fall through */
	case H_RESOLVE: {
		backend(&host, &port);
		memset(&eng.addr, 0, sizeof(eng.addr));
		int r = eng.dns.CallbackPerformDNSLookup(host.c_str(), &eng.addr, 0);
		if (r != 0) {
			debug_msg("lookup failed");
			http_end(0, "");
			return;
		}
		eng.addr.port = port;
		if (eng.sock.CallbackSocketCreate(kTnSockFamilyIPv4, kTnSockKindStream, 0, &eng.handle) != 0) {
			eng.handle = -1;
			http_end(0, "");
			return;
		}
		eng.sock.CallbackSocketSetOption(eng.handle, 0, NULL);
		eng.hs = H_CONNECT;
		eng.http_tries = 0;
	}
		/* fall through */
	case H_CONNECT: {
		int r = eng.sock.CallbackSocketConnect(eng.handle, &eng.addr);
		if (r == kTnSockTryAgain) {
			if (++eng.http_tries > 500)
				http_end(0, "");
			return;
		}
		if (r != 0) {
			http_end(0, "");
			return;
		}
		backend(&host, &port);
		eng.out = job.method + " " + job.path + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
			  "\r\nConnection: close\r\nContent-Length: " + std::to_string(job.body.size()) +
			  "\r\n\r\n" + job.body;
		eng.sent = 0;
		eng.hs = H_SEND;
		return;
	}
	case H_SEND: {
		if (eng.sock.CallbackSocketError(eng.handle) != 0 && !eng.sock.CallbackSocketWritable(eng.handle)) {
			http_end(0, "");
			return;
		}
		if (!eng.sock.CallbackSocketWritable(eng.handle))
			return;
		int n = 0;
		int r = eng.sock.CallbackSocketSend(eng.handle, eng.out.data() + eng.sent,
						    (int)(eng.out.size() - eng.sent), &n);
		if (r != 0) {
			http_end(0, "");
			return;
		}
		eng.sent += n;
		if (eng.sent == eng.out.size())
			eng.hs = H_RECV;
		return;
	}
	case H_RECV: {
		if (!eng.sock.CallbackSocketReadable(eng.handle))
			return;
		char buf[4096];
		for (;;) {
			int n = 0;
			int r = eng.sock.CallbackSocketRecv(eng.handle, buf, sizeof(buf), &n);
			if (r == kTnSockClosed)
				break;
			if (r != 0) {
				http_end(0, "");
				return;
			}
			if (n == 0)
				return; /* would block */
			eng.in.append(buf, n);
			if (eng.in.size() > (1u << 20)) {
				http_end(0, "");
				return;
			}
		}
		int status = 0;
		std::string body, why;
		if (!http_parse(eng.in, &status, &body, &why)) {
			/* A failed transfer, as when nothing answers. */
			std::string what = job.method + " " + job.path.substr(0, job.path.find('?')) + ": " + why;
			record("http", kTnErrorTransientNetworkError, what);
			debug_msg("answer refused: " + what);
			http_end(0, "");
			return;
		}
		http_end(status, body);
		return;
	}
	}
}

std::string form_escape(const std::string &s)
{
	std::string o;
	char b[4];
	for (unsigned char c : s) {
		if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
			o += (char)c;
		} else {
			snprintf(b, sizeof(b), "%%%02X", c);
			o += b;
		}
	}
	return o;
}

/* The queue a play of uri takes: the tracks of context uri, else those of
 * the context the track uri belongs to, else the plain catalogue. */
std::vector<Track> queue_for(const std::string &uri)
{
	std::string context;
	for (const Track &t : eng.all)
		if (!uri.empty() && (t.context == uri || (t.uri == uri && !t.context.empty()))) {
			context = t.context;
			break;
		}
	std::vector<Track> queue;
	for (const Track &t : eng.all)
		if (t.context == context)
			queue.push_back(t);
	return queue;
}

/* Catalogue lines: uri \t name \t artist \t album \t image id \t ms
 * [\t context uri], or "context" \t uri \t name \t the ten restriction
 * masks (missing ones are 0). */
void parse_catalogue(const std::string &body)
{
	eng.all.clear();
	eng.catalogue.clear();
	eng.contexts.clear();
	size_t start = 0;
	while (start < body.size()) {
		size_t nl = body.find('\n', start);
		std::string line = body.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
		start = nl == std::string::npos ? body.size() : nl + 1;
		std::vector<std::string> f;
		size_t p = 0;
		for (;;) {
			size_t t = line.find('\t', p);
			f.push_back(line.substr(p, t == std::string::npos ? std::string::npos : t - p));
			if (t == std::string::npos)
				break;
			p = t + 1;
		}
		if (f.size() >= 3 && f[0] == "context") {
			Context c;
			c.uri = f[1];
			c.name = f[2];
			for (size_t i = 0; i < 10 && 3 + i < f.size(); i++)
				c.masks[i] = (uint32_t)strtoul(f[3 + i].c_str(), NULL, 10);
			eng.contexts.push_back(c);
			continue;
		}
		if (f.size() < 6)
			continue;
		Track tr;
		tr.uri = f[0];
		tr.name = f[1];
		tr.artist = f[2];
		tr.album = f[3];
		tr.image = f[4];
		tr.duration_ms = (uint32_t)strtoul(f[5].c_str(), NULL, 10);
		if (f.size() >= 7)
			tr.context = f[6];
		eng.all.push_back(tr);
	}
	eng.catalogue = queue_for("");
}

/* A user name is text that names someone: UTF-8, not blank, and holding
 * no control character. */
bool user_name_ok(const std::string &s)
{
	/* NUL bytes fail the validation too */
	if (!g_utf8_validate(s.data(), (gssize)s.size(), NULL))
		return false;
	bool named = false;
	for (const char *p = s.c_str(); *p; p = g_utf8_next_char(p)) {
		gunichar c = g_utf8_get_char(p);
		if (g_unichar_iscntrl(c))
			return false;
		named = named || !g_unichar_isspace(c);
	}
	return named;
}

void login_request(const std::string &body, const std::string &user)
{
	http("POST", "/engine/login", body, [user](int status, const std::string &reply) {
		/* reply: canonical user name \n reusable blob. An answer that
		 * names no real user logs nobody in: the engine's general login
		 * error. */
		size_t nl = reply.find('\n');
		std::string canonical = status == 200 ? reply.substr(0, nl) : "";
		if (!canonical.empty() && canonical.back() == '\r')
			canonical.pop_back();
		if (user_name_ok(canonical)) {
			eng.user = canonical;
			std::string blob = nl == std::string::npos ? "" : reply.substr(nl + 1);
			while (!blob.empty() && (blob.back() == '\n' || blob.back() == '\r'))
				blob.pop_back();
			/* Logged in once it knows what it can play: a play asked
			 * right after the login finds its track. */
			eng.login_pending = true;
			http("GET", "/engine/catalogue", "", [blob](int st, const std::string &cat) {
				if (st == 200)
					parse_catalogue(cat);
				record("catalogue", st, std::to_string(eng.catalogue.size()));
				if (!eng.login_pending)
					return; /* logged out meanwhile */
				eng.login_pending = false;
				eng.logged_in = true;
				record("login", 0, eng.user);
				/* The credentials carry the account's canonical
				 * name, whatever the login was made with: a token
				 * login names no user. Scripted, they name none. */
				if (!blob.empty() && eng.conn.on_new_credentials) {
					std::string named = conf_flag("credentials.no_user") ? "" : eng.user;
					record("connection.on_new_credentials", 0, named);
					eng.conn.on_new_credentials(NULL, blob.c_str(), named.c_str());
				}
				notify_conn(kTnConnectionNotifyLoggedIn);
			});
		} else {
			/* A failing backend is no wrong password: the login may
			 * work later, as after a failed transfer. */
			TnError e = status == 0 || status >= 500 ? kTnErrorTransientNetworkError
				    : status == 200 ? kTnErrorGeneralLoginError : kTnErrorLoginBadCredentials;
			record("login", e, user);
			report_error(e);
		}
	});
}

uint32_t deliver_audio(void)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	double elapsed = (now.tv_sec - eng.last.tv_sec) * 1000.0 + (now.tv_nsec - eng.last.tv_nsec) / 1e6;
	eng.last = now;
	if (!eng.playing || eng.index < 0 || eng.index >= (int)eng.catalogue.size())
		return 0;
	if (elapsed > 200)
		elapsed = 200;
	const Track &t = eng.catalogue[eng.index];
	uint32_t frames = (uint32_t)(elapsed * 44.1);
	if (frames > 0 && eng.play.on_audio_data) {
		std::vector<int16_t> pcm(frames * 2);
		double freq = 220.0 * (1 + eng.index % 4);
		for (uint32_t i = 0; i < frames; i++) {
			double ts = (eng.position_ms + i / 44.1) / 1000.0;
			int16_t s = (int16_t)(3000 * sin(2 * M_PI * freq * ts));
			pcm[2 * i] = pcm[2 * i + 1] = s;
		}
		TnAudioFormat fmt = {2, 44100};
		uint32_t taken = eng.play.on_audio_data(NULL, &fmt, pcm.data(), frames);
		if (taken > frames)
			taken = frames;
		eng.position_ms += taken / 44.1;
	}
	if (eng.position_ms >= t.duration_ms) {
		notify_play(kTnPlaybackNotifyTrackDelivered);
		int next = eng.index + 1;
		if (eng.repeat == 2)
			next = eng.index;
		else if (next >= (int)eng.catalogue.size())
			next = eng.repeat == 1 ? 0 : -1;
		if (next < 0) {
			eng.playing = false;
			notify_play(kTnPlaybackNotifyPause);
		} else {
			set_track(next, 0);
		}
	}
	return frames;
}

/* ---- offline downloads ----------------------------------------------- */

bool single_track(const std::string &uri)
{
	return uri.find("tunelox:track:") != std::string::npos || uri.find("tunelox:episode:") != std::string::npos;
}

void prefetch_clear(void)
{
	eng.prefetch_uri.clear();
	eng.prefetch_tracks.clear();
	eng.prefetch_pos = 0;
	eng.prefetch_started = false;
	eng.prefetch_stopping = false;
}

/* A storage key of a track: a letter and a hash of its uri. */
std::string storage_key(char kind, const std::string &uri)
{
	uint64_t h = 1469598103934665603ULL;
	for (unsigned char c : uri) {
		h ^= c;
		h *= 1099511628211ULL;
	}
	char buf[24];
	snprintf(buf, sizeof(buf), "%c%016llx", kind, (unsigned long long)h);
	return buf;
}

/* Writes one storage object through the storage callbacks. */
bool store_object(const std::string &key, const std::string &data)
{
	if (!eng.storage.alloc || !eng.storage.write)
		return false;
	uint32_t size = (uint32_t)data.size(), room = conf_flag("prefetch.storage_full") ? size / 2 : size;
	bool ok = eng.storage.alloc(NULL, key.c_str(), size) == 0 &&
		  eng.storage.write(NULL, key.c_str(), 0, data.data(), room) == (int)room && room == size;
	if (eng.storage.close)
		eng.storage.close(NULL, key.c_str());
	return ok;
}

/* The stopped download's stop, at the next pump (unless silent_stop). */
void prefetch_report_stop(const std::string &uri, int index)
{
	if (conf_flag("prefetch.silent_stop"))
		return;
	post([uri, index] {
		record("prefetch.stop", 0, uri + " " + std::to_string(index));
		if (eng.prefetch.stop)
			eng.prefetch.stop(NULL, uri.c_str(), index);
	});
}

/* The next track starts. */
void prefetch_start_track(void)
{
	std::string track = eng.prefetch_tracks[eng.prefetch_pos];
	int index = eng.prefetch_first + (int)eng.prefetch_pos;
	eng.prefetch_started = true;
	record("prefetch.progress", 0, track + " " + std::to_string(index) + " 0");
	if (eng.prefetch.progress)
		eng.prefetch.progress(NULL, track.c_str(), index, 0);
}

/* The started track's two files are stored and it is done; a single
 * track's done ends the download. */
void prefetch_store_track(void)
{
	std::string item = eng.prefetch_uri;
	std::string track = eng.prefetch_tracks[eng.prefetch_pos];
	int index = eng.prefetch_first + (int)eng.prefetch_pos;
	std::string content_key = storage_key('c', track), metadata_key = storage_key('m', track);
	std::string content(8192, '\0');
	for (size_t i = 0; i < content.size(); i++)
		content[i] = (char)(i * 31 + index);
	bool ok = store_object(content_key, content) && store_object(metadata_key, "{\"uri\":\"" + track + "\"}");
	if (eng.content.store_key_map) {
		eng.content.store_key_map(NULL, content_key.c_str(), track.c_str(), 0);
		eng.content.store_key_map(NULL, metadata_key.c_str(), track.c_str(), 1);
	}
	TnError error = ok ? 0 : kTnErrorStorageFull;
	if (ok) {
		record("prefetch.progress", 0, track + " " + std::to_string(index) + " 1000");
		if (eng.prefetch.progress)
			eng.prefetch.progress(NULL, track.c_str(), index, 1000);
	}
	bool last_of_single = track == item;
	eng.prefetch_pos++;
	eng.prefetch_started = false;
	if (last_of_single)
		prefetch_clear();
	record("prefetch.done", error, track + " " + std::to_string(last_of_single ? 0 : index));
	if (eng.prefetch.done)
		eng.prefetch.done(NULL, track.c_str(), last_of_single ? 0 : index, error);
}

/* One step per pump: a track starts, then its two files are stored and it
 * is done; after the last track the item is done. */
void prefetch_step(void)
{
	if (eng.prefetch_uri.empty())
		return;
	if (conf_flag("prefetch.hold"))
		return;
	std::string hold_after;
	if (!eng.prefetch_started && eng.prefetch_pos > 0 && eng.prefetch_pos <= eng.prefetch_tracks.size() &&
	    conf_get("prefetch.hold_after", &hold_after) && hold_after == eng.prefetch_tracks[eng.prefetch_pos - 1])
		return;
	std::string item = eng.prefetch_uri;
	if (eng.prefetch_stopping) {
		/* The slow stop: the track it is at, then the stop. */
		if (eng.prefetch_pos < eng.prefetch_tracks.size()) {
			if (!eng.prefetch_started)
				prefetch_start_track();
			prefetch_store_track();
		}
		if (!eng.prefetch_uri.empty()) {
			int index = eng.prefetch_first + (int)eng.prefetch_pos;
			prefetch_clear();
			prefetch_report_stop(item, index);
		}
		return;
	}
	if (eng.prefetch_pos >= eng.prefetch_tracks.size()) {
		prefetch_clear();
		record("prefetch.done", 0, item + " 0");
		if (eng.prefetch.done)
			eng.prefetch.done(NULL, item.c_str(), 0, 0);
		return;
	}
	if (!eng.prefetch_started)
		prefetch_start_track();
	else
		prefetch_store_track();
}

bool can_play(const char *call, TnError *r)
{
	if (!eng.logged_in) {
		*r = finish(call, kTnErrorNotLoggedIn);
		return false;
	}
	if (eng.catalogue.empty()) {
		*r = finish(call, kTnErrorUnknownTrack);
		return false;
	}
	return true;
}

void start_playing(void)
{
	eng.playing = true;
	clock_gettime(CLOCK_MONOTONIC, &eng.last);
	notify_play(kTnPlaybackNotifyBecameActive);
	notify_play(kTnPlaybackNotifyPlay);
}

/* ---- scripted callbacks ---------------------------------------------- */

/* Raises, once, the callbacks that [engine] raise= lists (separated by
 * spaces or commas): connection.<n> and playback.<n> notifications,
 * connectivity_request.<n> of the offline set. The key is removed before
 * they are queued, so the next script waits for this one's record lines.
 * Only the callbacks are raised: the engine's own state stays as it is. */
void raise_scripted(void)
{
	std::string script;
	if (!conf_get("raise", &script))
		return;
	tnhost_state_unset("engine", NULL, "raise");
	{
		std::lock_guard<std::mutex> g(conf.lock);
		conf.values.erase("raise");
	}
	size_t p = 0;
	while ((p = script.find_first_not_of(" ,", p)) != std::string::npos) {
		size_t end = script.find_first_of(" ,", p);
		std::string tok = script.substr(p, end == std::string::npos ? std::string::npos : end - p);
		p = end == std::string::npos ? script.size() : end;
		size_t dot = tok.rfind('.');
		std::string kind = dot == std::string::npos ? tok : tok.substr(0, dot);
		const char *num = dot == std::string::npos ? "" : tok.c_str() + dot + 1;
		char *rest = NULL;
		long n = strtol(num, &rest, 10);
		if (!*num || *rest || n < INT32_MIN || n > INT32_MAX) {
			record("raise", kTnErrorInvalidArgument, tok);
			continue;
		}
		int event = (int)n;
		if (kind == "connection") {
			notify_conn(event);
		} else if (kind == "playback") {
			notify_play(event);
		} else if (kind == "connectivity_request") {
			post([event] {
				record("offline.connectivity_change_request", event);
				if (eng.offline.connectivity_change_request)
					eng.offline.connectivity_change_request(NULL, event);
			});
		} else {
			record("raise", kTnErrorInvalidArgument, tok);
		}
	}
}

} // namespace

extern "C" {

TnError TnInit(const TnInitConfig *config)
{
	int f = scripted("TnInit");
	if (f)
		return finish("TnInit", f);
	if (!config)
		return finish("TnInit", kTnErrorNullArgument);
	if (eng.initialised)
		return finish("TnInit", kTnErrorAlreadyInitialized);
	if (config->api_version != TN_API_VERSION)
		return finish("TnInit", kTnErrorWrongAPIVersion);
	if (!config->memory_block || config->memory_block_size < 1024 || !config->unique_id)
		return finish("TnInit", kTnErrorInvalidArgument);
	/* Registrations made before TnInit (debug, sockets) survive it. */
	eng.initialised = true;
	eng.config = *config;
	eng.unique_id = config->unique_id;
	eng.client_id = config->client_id ? config->client_id : "";
	eng.error_cb = config->error_callback;
	eng.error_ctx = config->error_callback_context;
	eng.volume = 65535;
	clock_gettime(CLOCK_MONOTONIC, &eng.last);
	std::string arg = std::string("device_type=") + std::to_string(config->device_type) +
			  " brand=" + (config->brand_name ? config->brand_name : "") +
			  " model=" + (config->model_name ? config->model_name : "");
	return finish("TnInit", 0, arg);
}

TnError TnFree(void)
{
	int f = scripted("TnFree");
	if (!eng.initialised)
		return finish("TnFree", kTnErrorUninitialized);
	http_close();
	eng = Engine();
	conf_close();
	{
		std::lock_guard<std::mutex> g(eng_lock);
		eng_connectivity = 0;
		memset(&eng_meta, 0, sizeof(eng_meta));
	}
	return finish("TnFree", f);
}

/* Only the descriptor: reading the watch here would take the change that
 * should end the caller's wait, and a script written since the last pump's
 * read would wait for the engine's next deadline. The pump's own reads of
 * the configuration take the changes. */
int TnHostWakeFd(void)
{
	std::lock_guard<std::mutex> g(conf.lock);
	conf_watch_locked();
	return conf.wake >= 0 ? conf.wake : conf.watch;
}

TnError TnPumpEvents(void)
{
	conf_take_kick();
	int f = scripted("TnPumpEvents");
	if (f)
		return f;
	if (!eng.initialised)
		return kTnErrorUninitialized;
	/* Callbacks may queue more work: deliver only what is due now. */
	size_t n = eng.pending.size();
	for (size_t i = 0; i < n && !eng.pending.empty(); i++) {
		std::function<void()> cb = std::move(eng.pending.front());
		eng.pending.pop_front();
		cb();
	}
	http_step();
	/* The time-out is the engine's next deadline: soon while a request or
	 * callbacks wait, the audio pace while playing, the next download step;
	 * with nothing due it is a minute. The caller's pump ends it early when
	 * it has work, or when the configuration changed (TnHostWakeFd). */
	bool busy = !eng.http_queue.empty() || !eng.pending.empty();
	unsigned int wait_ms = busy ? 5 : eng.playing ? 20 : !eng.prefetch_uri.empty() ? 50 : 60000;
	if (eng.have_sock && eng.sock.CallbackPump)
		eng.sock.CallbackPump(wait_ms);
	deliver_audio();
	prefetch_step();
	raise_scripted();
	return 0;
}

#define TN_REGISTER(fn, type, field, flag)                                  \
	TnError fn(const type *callbacks, void *)                           \
	{                                                                   \
		int f = scripted(#fn);                                      \
		if (f)                                                      \
			return finish(#fn, f);                              \
		if (!callbacks)                                             \
			return finish(#fn, kTnErrorNullArgument);           \
		eng.field = *callbacks;                                     \
		flag;                                                       \
		return finish(#fn, 0);                                      \
	}

TN_REGISTER(TnRegisterDebugCallbacks, TnDebugCallbacks, debug, (void)0)
TN_REGISTER(TnRegisterSocketHALCallbacks, TnSocketHALCallbacks, sock, eng.have_sock = true)
TN_REGISTER(TnRegisterConnectionCallbacks, TnConnectionCallbacks, conn, (void)0)
TN_REGISTER(TnRegisterPlaybackCallbacks, TnPlaybackCallbacks, play, (void)0)
TN_REGISTER(TnRegisterStorageCallbacks, TnStorageCallbacks, storage, (void)0)
TN_REGISTER(TnRegisterContentCallbacks, TnContentCallbacks, content, (void)0)
TN_REGISTER(TnRegisterPrefetchCallbacks, TnPrefetchCallbacks, prefetch, (void)0)
TN_REGISTER(TnRegisterTokenCallbacks, TnTokenCallbacks, token, (void)0)
TN_REGISTER(TnRegisterOfflineCallbacks, TnOfflineCallbacks, offline, (void)0)
TN_REGISTER(TnRegisterDnsHALCallbacks, TnDnsHALCallbacks, dns, eng.have_dns = true)
TN_REGISTER(TnRegisterVoiceCallbacks, TnVoiceCallbacks, voice, (void)0)

static int _tn_default_lookup(const char *host, TnSockAddress *address, int)
{
	if (!host || !address)
		return kTnSockFailed;
	struct addrinfo hints;
	memset(&hints, 0, sizeof(hints));
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_STREAM;
	struct addrinfo *res = NULL;
	if (getaddrinfo(host, NULL, &hints, &res) != 0 || !res)
		return kTnSockFailed;
	memset(address, 0, sizeof(*address));
	address->kind = 0;
	memcpy(address->address, &((struct sockaddr_in *)res->ai_addr)->sin_addr, 4);
	freeaddrinfo(res);
	return 0;
}

TnError TnGetDefaultDnsHALCallbacks(TnDnsHALCallbacks *callbacks)
{
	if (!callbacks)
		return kTnErrorNullArgument;
	callbacks->CallbackPerformDNSLookup = _tn_default_lookup;
	return 0;
}

TnError TnConnectionLoginBlob(const char *user, const char *blob, int)
{
	TN_ENGINE_PROLOGUE("TnConnectionLoginBlob", user ? user : "");
	if (!user || !*user || !blob || !*blob)
		return finish("TnConnectionLoginBlob", kTnErrorInvalidArgument);
	/* A blob is one word of printable ASCII, as the backend hands it out;
	 * anything else is damaged and rejected at once, as the engine rejects
	 * a blob it cannot decode. */
	for (const char *c = blob; *c; c++)
		if (*c <= ' ' || *c > '~')
			return finish("TnConnectionLoginBlob", kTnErrorFailed, user);
	/* The blob is a credential: recorded only by its user. */
	login_request(std::string("user=") + form_escape(user) + "&blob=" + form_escape(blob), user);
	return finish("TnConnectionLoginBlob", 0, user);
}

TnError TnConnectionLoginPassword(const char *user, const char *password)
{
	TN_ENGINE_PROLOGUE("TnConnectionLoginPassword", user ? user : "");
	if (!user || !*user || !password || !*password)
		return finish("TnConnectionLoginPassword", kTnErrorInvalidArgument);
	login_request(std::string("user=") + form_escape(user) + "&password=" + form_escape(password), user);
	return finish("TnConnectionLoginPassword", 0, user);
}

TnError TnConnectionLoginOauthToken(const char *token)
{
	TN_ENGINE_PROLOGUE("TnConnectionLoginOauthToken", "");
	if (!token || !*token)
		return finish("TnConnectionLoginOauthToken", kTnErrorInvalidArgument);
	login_request(std::string("token=") + form_escape(token), "");
	return finish("TnConnectionLoginOauthToken", 0);
}

TnError TnConnectionLogout(void)
{
	TN_ENGINE_PROLOGUE("TnConnectionLogout", "");
	if (eng.playing) {
		eng.playing = false;
		notify_play(kTnPlaybackNotifyPause);
	}
	eng.logged_in = false;
	eng.login_pending = false;
	eng.user.clear();
	notify_conn(kTnConnectionNotifyLoggedOut);
	return finish("TnConnectionLogout", 0);
}

const char *TnGetCanonicalUsername(void)
{
	if (eng.logged_in && conf_flag("login.no_canonical"))
		return "";
	return eng.logged_in ? eng.user.c_str() : NULL;
}

TnError TnConnectionSetConnectivity(int connectivity)
{
	TN_ENGINE_PROLOGUE("TnConnectionSetConnectivity", std::to_string(connectivity));
	if (connectivity != 0 && connectivity != 2 && connectivity != 3)
		return finish("TnConnectionSetConnectivity", kTnErrorInvalidArgument);
	{
		std::lock_guard<std::mutex> g(eng_lock);
		eng_connectivity = connectivity;
	}
	int status = connectivity ? kTnOfflinePlaybackAllowed : kTnOfflinePlaybackDisallowed;
	post([status] {
		if (eng.offline.offline_status)
			eng.offline.offline_status(NULL, status);
	});
	return finish("TnConnectionSetConnectivity", 0, std::to_string(connectivity));
}

int TnConnectionGetConnectivity(void)
{
	std::lock_guard<std::mutex> g(eng_lock);
	return eng_connectivity;
}

TnError TnConnectionRequestAccessToken(const char *scopes)
{
	TN_ENGINE_PROLOGUE("TnConnectionRequestAccessToken", scopes ? scopes : "");
	if (!scopes)
		return finish("TnConnectionRequestAccessToken", kTnErrorNullArgument);
	if (!eng.logged_in)
		return finish("TnConnectionRequestAccessToken", kTnErrorNotLoggedIn);
	http("GET", "/engine/token?scope=" + form_escape(scopes), "", [](int st, const std::string &body) {
		std::string tok = st == 200 ? body : "";
		while (!tok.empty() && (tok.back() == '\n' || tok.back() == '\r'))
			tok.pop_back();
		record("token", st);
		if (!eng.token.on_access_token)
			return;
		/* The backend's reply is the engine's answer: a JSON object
		 * with "accessToken". */
		if (tok.empty())
			eng.token.on_access_token(NULL, NULL, st == 0 ? kTnErrorTransientNetworkError : kTnErrorFailed);
		else
			eng.token.on_access_token(NULL, tok.c_str(), 0);
	});
	return finish("TnConnectionRequestAccessToken", 0, scopes);
}

TnError TnPlaybackPlay(void)
{
	TN_ENGINE_PROLOGUE("TnPlaybackPlay", "");
	TnError r;
	if (!can_play("TnPlaybackPlay", &r))
		return r;
	if (eng.index < 0)
		return finish("TnPlaybackPlay", kTnErrorNoContext);
	if (!eng.playing && forbidden("TnPlaybackPlay", R_RESUMING, "", &r))
		return r;
	if (!eng.playing)
		start_playing();
	return finish("TnPlaybackPlay", 0);
}

TnError TnPlaybackPause(void)
{
	TN_ENGINE_PROLOGUE("TnPlaybackPause", "");
	TnError r;
	if (eng.playing && forbidden("TnPlaybackPause", R_PAUSING, "", &r))
		return r;
	if (eng.playing) {
		eng.playing = false;
		notify_play(kTnPlaybackNotifyPause);
	}
	return finish("TnPlaybackPause", 0);
}

static TnError _tn_skip(const char *call, int delta, int event)
{
	TN_ENGINE_PROLOGUE(call, "");
	TnError r;
	if (!can_play(call, &r))
		return r;
	if (eng.index < 0)
		return finish(call, kTnErrorNoContext);
	if (forbidden(call, delta > 0 ? R_SKIPPING_NEXT : R_SKIPPING_PREV, "", &r))
		return r;
	int n = (int)eng.catalogue.size();
	notify_play(event);
	set_track(((eng.index + delta) % n + n) % n, 0);
	if (!eng.playing)
		start_playing();
	return finish(call, 0);
}

TnError TnPlaybackSkipToNext(void)
{
	return _tn_skip("TnPlaybackSkipToNext", 1, kTnPlaybackNotifyNext);
}

TnError TnPlaybackSkipToPrev(void)
{
	return _tn_skip("TnPlaybackSkipToPrev", -1, kTnPlaybackNotifyPrev);
}

TnError TnPlaybackSeek(uint32_t position_ms)
{
	TN_ENGINE_PROLOGUE("TnPlaybackSeek", std::to_string(position_ms));
	if (eng.index < 0)
		return finish("TnPlaybackSeek", kTnErrorNoContext);
	TnError r;
	if (forbidden("TnPlaybackSeek", R_SEEKING, std::to_string(position_ms), &r))
		return r;
	uint32_t d = eng.catalogue[eng.index].duration_ms;
	eng.position_ms = position_ms > d ? d : position_ms;
	uint32_t p = (uint32_t)eng.position_ms;
	post([p] {
		if (eng.play.on_seek)
			eng.play.on_seek(NULL, p);
	});
	return finish("TnPlaybackSeek", 0, std::to_string(position_ms));
}

TnError TnPlaybackSeekRelative(int32_t offset_ms)
{
	double p = eng.position_ms + offset_ms;
	return TnPlaybackSeek(p < 0 ? 0 : (uint32_t)p);
}

TnError TnPlaybackEnableShuffle(uint8_t enable)
{
	TN_ENGINE_PROLOGUE("TnPlaybackEnableShuffle", std::to_string(enable));
	TnError r;
	if (forbidden("TnPlaybackEnableShuffle", R_SHUFFLE, std::to_string(enable), &r))
		return r;
	eng.shuffle = enable != 0;
	notify_play(enable ? kTnPlaybackNotifyShuffleOn : kTnPlaybackNotifyShuffleOff);
	return finish("TnPlaybackEnableShuffle", 0, std::to_string(enable));
}

TnError TnPlaybackEnableRepeat(int mode)
{
	TN_ENGINE_PROLOGUE("TnPlaybackEnableRepeat", std::to_string(mode));
	if (mode < 0 || mode > 2)
		return finish("TnPlaybackEnableRepeat", kTnErrorInvalidArgument);
	TnError r;
	if (forbidden("TnPlaybackEnableRepeat", mode == 2 ? R_REPEAT_TRACK : R_REPEAT_CONTEXT, std::to_string(mode),
		      &r))
		return r;
	eng.repeat = mode;
	notify_play(mode ? kTnPlaybackNotifyRepeatOn : kTnPlaybackNotifyRepeatOff);
	return finish("TnPlaybackEnableRepeat", 0, std::to_string(mode));
}

uint8_t TnPlaybackIsShuffled(void)
{
	return eng.shuffle;
}

int TnPlaybackGetRepeatMode(void)
{
	return eng.repeat;
}

uint32_t TnPlaybackGetPosition(void)
{
	return (uint32_t)eng.position_ms;
}

uint16_t TnPlaybackGetVolume(void)
{
	return eng.volume;
}

TnError TnPlaybackUpdateVolume(uint16_t volume)
{
	TN_ENGINE_PROLOGUE("TnPlaybackUpdateVolume", std::to_string(volume));
	eng.volume = volume;
	post([volume] {
		if (eng.play.on_apply_volume)
			eng.play.on_apply_volume(NULL, volume, 0);
	});
	return finish("TnPlaybackUpdateVolume", 0, std::to_string(volume));
}

TnError TnPlaybackSetBitrate(int bitrate)
{
	TN_ENGINE_PROLOGUE("TnPlaybackSetBitrate", std::to_string(bitrate));
	return finish("TnPlaybackSetBitrate", bitrate >= 0 && bitrate <= 3 ? 0 : kTnErrorInvalidArgument,
		      std::to_string(bitrate));
}

TnError TnPlayUri(const char *uri, int index, int offset_ms, const char *)
{
	TN_ENGINE_PROLOGUE("TnPlayUri", uri ? uri : "");
	TnError r;
	if (!uri || !*uri)
		return finish("TnPlayUri", kTnErrorInvalidArgument);
	if (!can_play("TnPlayUri", &r))
		return r;
	std::vector<Track> queue = queue_for(uri);
	if (!queue.empty())
		eng.catalogue = queue;
	int n = (int)eng.catalogue.size();
	int at = -1;
	for (int i = 0; i < n; i++)
		if (eng.catalogue[i].uri == uri)
			at = i;
	if (at < 0)
		at = index >= 0 && index < n ? index : 0;
	set_context(uri);
	set_track(at, offset_ms > 0 ? (uint32_t)offset_ms : 0);
	start_playing();
	return finish("TnPlayUri", 0, uri);
}

TnError TnPlayPreset(int preset, int, int, int)
{
	TN_ENGINE_PROLOGUE("TnPlayPreset", std::to_string(preset));
	TnError r;
	if (!can_play("TnPlayPreset", &r))
		return r;
	eng.catalogue = queue_for("");
	set_context("tunelox:preset:" + std::to_string(preset));
	set_track(0, 0);
	start_playing();
	return finish("TnPlayPreset", 0, std::to_string(preset));
}

TnError TnPerformVoiceAction(const char *uri)
{
	TN_ENGINE_PROLOGUE("TnPerformVoiceAction", uri ? uri : "");
	if (!uri)
		return finish("TnPerformVoiceAction", kTnErrorNullArgument);
	std::string u = uri;
	TnError r = eng.logged_in && !eng.catalogue.empty() ? 0 : kTnErrorNotLoggedIn;
	/* The action is acknowledged before the playback it starts reports
	 * its track: the driver's voice steps wait for the track after it. */
	post([r, u] {
		if (eng.voice.on_action)
			eng.voice.on_action(NULL, r, u.c_str());
	});
	if (r == 0) {
		set_context(u);
		set_track(0, 0);
		start_playing();
	}
	return finish("TnPerformVoiceAction", 0, u);
}

TnError TnGetMetadata(TnMetadata *metadata, int offset)
{
	if (!metadata)
		return kTnErrorNullArgument;
	if (offset != 0)
		return kTnErrorUnsupported;
	std::lock_guard<std::mutex> g(eng_lock);
	if (!eng_meta.track_uri[0])
		return kTnErrorFailed;
	*metadata = eng_meta;
	return 0;
}

TnError TnGetMetadataImageURL(const char *image_id, char *buffer, size_t size)
{
	if (!image_id || !buffer || size == 0)
		return kTnErrorNullArgument;
	std::string host;
	int port = 0;
	if (!backend(&host, &port))
		return kTnErrorFailed;
	int n = snprintf(buffer, size, "http://%s:%d/images/%s.jpg", host.c_str(), port, image_id);
	return n < 0 || (size_t)n >= size ? kTnErrorInvalidArgument : 0;
}

TnError TnPrefetchItemForOffline(const char *uri, int start_index, uint32_t)
{
	TN_ENGINE_PROLOGUE("TnPrefetchItemForOffline", uri ? uri : "");
	if (!uri || !*uri)
		return finish("TnPrefetchItemForOffline", kTnErrorInvalidArgument);
	if (!eng.logged_in)
		return finish("TnPrefetchItemForOffline", kTnErrorNotLoggedIn);
	std::string u = uri;
	eng.prefetch_tracks.clear();
	eng.prefetch_first = 0;
	if (single_track(u)) {
		eng.prefetch_tracks.push_back(u);
	} else {
		/* A group holds its own tracks (any other the plain catalogue),
		 * from the start index on. */
		eng.prefetch_first = start_index > 0 ? start_index : 0;
		std::vector<Track> queue = queue_for(u);
		for (size_t i = eng.prefetch_first; i < queue.size(); i++)
			eng.prefetch_tracks.push_back(queue[i].uri);
	}
	eng.prefetch_uri = u;
	eng.prefetch_pos = 0;
	eng.prefetch_started = false;
	eng.prefetch_stopping = false;
	return finish("TnPrefetchItemForOffline", 0, u + " " + std::to_string(start_index));
}

TnError TnStopPrefetchingItem(void)
{
	TN_ENGINE_PROLOGUE("TnStopPrefetchingItem", "");
	std::string uri = eng.prefetch_uri;
	int index = eng.prefetch_first + (int)eng.prefetch_pos;
	if (!uri.empty() && conf_flag("prefetch.slow_stop")) {
		eng.prefetch_stopping = true;
		return finish("TnStopPrefetchingItem", 0, uri);
	}
	prefetch_clear();
	if (!uri.empty() && conf_flag("prefetch.done_on_stop"))
		post([uri] {
			record("prefetch.done", 0, uri + " 0");
			if (eng.prefetch.done)
				eng.prefetch.done(NULL, uri.c_str(), 0, 0);
		});
	else if (!uri.empty())
		prefetch_report_stop(uri, index);
	return finish("TnStopPrefetchingItem", 0, uri);
}

} // extern "C"
