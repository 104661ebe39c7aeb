/* Program life cycles, the run lock and the control socket. */
#include "app.h"
#include "service_app.h"
#include "appcore_internal.h"
#include "ui_host_internal.h"

#include <bundle_internal.h>
#include <ctl_server.h>
#include <dlog.h>
#include <system_settings.h>
#include <tnhost.h>
#include <tnhost_headset.h>
#include <tnhost_phone.h>
#include <wire.h>

#include <Ecore.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <list>
#include <string>

#define TAG "TNHOST"

extern "C" void _tnhost_set_app_id(const char *app_id);

// One registered callback. Its address is the handle the program gets, and appcore_event_handlers
// owns it until it is removed or the main function ends.
struct app_event_handler {
	app_event_type_e type;
	app_event_cb cb;
	void *data;
};

// What a callback can ask about during an event. It lives on the stack of _appcore_raise, so a
// kept pointer dangles once that returns.
struct app_event_info {
	app_event_type_e type;
	std::string value;
};

enum appcore_kind { APPCORE_NONE, APPCORE_SERVICE, APPCORE_UI };

// The open pid file whose lock marks this app as running; -1 while not attached. It stays open for
// the whole attachment, since closing it gives up the lock.
static int appcore_lock_fd = -1;
static tnhost_ctl_server *appcore_ctl;
/* The UI side lives in its own library (tnhost-ui), which registers here
 * when a user-interface program loads it; services never load Elementary. */
static const tnhost_ui_hooks *appcore_ui_hooks;
/* The widget harness of widget programs (in the same library). */
static tnhost_widget_request_fn appcore_widget_request;
static std::string appcore_attached_id;
static appcore_kind appcore_kind_running = APPCORE_NONE;
static service_app_lifecycle_callback_s appcore_service_cb;
static ui_app_lifecycle_callback_s appcore_ui_cb;
static void *appcore_user_data;
// The state last told to the UI callbacks, so a second "resume" in a row causes no second call.
static bool appcore_resumed;
static bool appcore_launched; /* the first launch request was delivered */
// Set once the program is on its way out. From then on launches, pause, resume and UI requests are
// no longer handed to the program.
static bool appcore_exiting;
static Ecore_Event_Handler *appcore_signal_handler;
static std::list<app_event_handler *> appcore_event_handlers;
// Whether the two system-settings callbacks are registered; they serve all handlers together.
static bool appcore_settings_watched;

/* ---- msgpack map helpers ------------------------------------------------------ */

const msgpack_object *_appcore_map_get(const msgpack_object *map, const char *key)
{
	if (!map || map->type != MSGPACK_OBJECT_MAP)
		return NULL;
	size_t n = strlen(key);
	for (uint32_t i = 0; i < map->via.map.size; i++) {
		const msgpack_object *k = &map->via.map.ptr[i].key;
		// Strings in msgpack carry a length and no terminator, so lengths are compared before
		// bytes. If a key occurs twice, the first one wins.
		if (k->type == MSGPACK_OBJECT_STR && k->via.str.size == n && memcmp(k->via.str.ptr, key, n) == 0)
			return &map->via.map.ptr[i].val;
	}
	return NULL;
}

bool _appcore_main_running(void)
{
	return appcore_kind_running != APPCORE_NONE;
}

bool _appcore_map_str(const msgpack_object *map, const char *key, std::string *out)
{
	const msgpack_object *v = _appcore_map_get(map, key);
	// Text with a zero byte inside is refused, because callers pass the result on as a C string,
	// which would end there. On failure out keeps its old value, so callers may preset a default.
	if (!v || v->type != MSGPACK_OBJECT_STR || memchr(v->via.str.ptr, '\0', v->via.str.size))
		return false;
	out->assign(v->via.str.ptr, v->via.str.size);
	return true;
}

/* ---- control socket ------------------------------------------------------------ */

static bool _appcore_map_int(const msgpack_object *map, const char *key, int *out)
{
	const msgpack_object *v = _appcore_map_get(map, key);
	// The unpacked form keeps non-negative and negative integers apart, as u64 and i64. Each is
	// checked against the int range before the cast: 2147483648 is refused and does not wrap to a
	// negative number.
	if (v && v->type == MSGPACK_OBJECT_POSITIVE_INTEGER && v->via.u64 <= INT_MAX) {
		*out = (int)v->via.u64;
		return true;
	}
	if (v && v->type == MSGPACK_OBJECT_NEGATIVE_INTEGER && v->via.i64 >= INT_MIN) {
		*out = (int)v->via.i64;
		return true;
	}
	return false;
}

/* A media key or an AVRCP change injected by hostctl. */
static void _appcore_deliver_headset(const std::string &type, const msgpack_object *map)
{
	int a = 0, b = 0;
	std::string event, address;
	// Each condition also fetches the values, so a known type with a missing or mistyped member
	// falls through to the log line and nothing is delivered.
	if (type == "media_key" && _appcore_map_int(map, "key", &a) && _appcore_map_int(map, "status", &b)) {
		_tnhost_media_key_deliver(a, b);
	} else if (type == "avrcp" && _appcore_map_str(map, "event", &event) && _appcore_map_int(map, "value", &a)) {
		// The address is optional: when it is missing, the event is still delivered with an empty
		// one.
		_appcore_map_str(map, "address", &address);
		_tnhost_avrcp_deliver(event, a, address);
	} else {
		dlog_print(DLOG_ERROR, TAG, "%s message without its values dropped", type.c_str());
	}
}

/* A message of the phone's channels, from the simulated phone or hostctl. */
static void _appcore_deliver_phone(const std::string &type, const msgpack_object *map)
{
	std::string a, b;
	const msgpack_object *data = _appcore_map_get(map, "data");
	if (type == "companion" && _appcore_map_str(map, "answer_id", &a) && _appcore_map_str(map, "text", &b)) {
		_tnhost_companion_deliver(a, b);
	} else if (type == "accessory" && _appcore_map_str(map, "service", &a) && data &&
		   (data->type == MSGPACK_OBJECT_BIN || data->type == MSGPACK_OBJECT_STR)) {
		// Both forms are copied by length, so zero bytes in the data survive.
		if (data->type == MSGPACK_OBJECT_BIN)
			_tnhost_accessory_deliver(a, std::string(data->via.bin.ptr, data->via.bin.size));
		else
			_tnhost_accessory_deliver(a, std::string(data->via.str.ptr, data->via.str.size));
	} else {
		dlog_print(DLOG_ERROR, TAG, "%s message without its values dropped", type.c_str());
	}
}

static void _appcore_ctl_answer_error(tnhost_ctl_request *req, const char *error)
{
	// The answer is the map {"ok": false, "error": <text>}. The pair count given to
	// msgpack_pack_map must match the pairs packed after it.
	std::string payload = _tnhost_msgpack_build([&](msgpack_packer *pk) {
		msgpack_pack_map(pk, 2);
		msgpack_pack_str_with_body(pk, "ok", 2);
		msgpack_pack_false(pk);
		msgpack_pack_str_with_body(pk, "error", 5);
		msgpack_pack_str_with_body(pk, error, strlen(error));
	});
	tnhost_ctl_reply(req, payload);
}

// Entry point for every message on the control socket. It unpacks the map, then picks a receiver
// by the presence of "ui" or "widget", or else by the "type" text. Requests that cannot be served
// in the first two groups get an error answer; the other types are at most logged here.
static void _appcore_ctl_message(pid_t pid, const uint8_t *payload, size_t len, tnhost_ctl_request *req, void *)
{
	msgpack_unpacked up;
	const char *why = NULL;
	if (!_tnhost_msgpack_unpack(reinterpret_cast<const char *>(payload), len, &up, &why) ||
	    up.data.type != MSGPACK_OBJECT_MAP) {
		dlog_print(DLOG_ERROR, TAG, "control message from pid %d dropped: %s", (int)pid,
			   why ? why : "not a map");
		/* A client waiting for an answer learns it was refused. */
		_appcore_ctl_answer_error(req, "malformed request");
		msgpack_unpacked_destroy(&up);
		return;
	}
	std::string type;
	_appcore_map_str(&up.data, "type", &type);
	// The key alone decides, whatever its value, and it is tested before "type": a message with
	// both "ui" and "widget" goes to the UI host.
	if (_appcore_map_get(&up.data, "ui")) {
		if (appcore_kind_running == APPCORE_UI && !appcore_exiting)
			appcore_ui_hooks ? appcore_ui_hooks->request(pid, &up.data, req)
					 : _appcore_ctl_answer_error(req, "no user-interface host in this program");
		else
			_appcore_ctl_answer_error(req, "not a running user-interface program");
	} else if (_appcore_map_get(&up.data, "widget")) {
		if (appcore_kind_running == APPCORE_UI && !appcore_exiting && appcore_widget_request)
			appcore_widget_request(pid, &up.data, req);
		else
			_appcore_ctl_answer_error(req, "not a running widget program");
	} else if (type == "launch") {
		std::string caller;
		bool has_caller = _appcore_map_str(&up.data, "caller", &caller);
		// A message may name any caller, so the claim must match the sending process. A message
		// without a caller is accepted and passed on as coming from outside any program.
		if (has_caller && !tnhost_pid_is_app(pid, caller.c_str())) {
			dlog_print(DLOG_ERROR, TAG, "launch request from pid %d claims %s: dropped", (int)pid,
				   caller.c_str());
		} else {
			app_control_h a = _app_control_from_launch(&up.data, has_caller ? caller.c_str() : NULL);
			if (a) {
				// The request is destroyed as soon as the callback returns, so a program that
				// needs it later must keep its own copy.
				_appcore_deliver_launch(a);
				app_control_destroy(a);
			}
		}
	} else if (type == "reply") {
		_app_control_handle_reply(pid, &up.data);
	} else if (type == "event") {
		std::string event;
		_appcore_map_str(&up.data, "event", &event);
		_appcore_deliver_event(event.c_str());
	} else if (type == "media_key" || type == "avrcp") {
		_appcore_deliver_headset(type, &up.data);
	} else if (type == "companion" || type == "accessory") {
		_appcore_deliver_phone(type, &up.data);
	} else {
		dlog_print(DLOG_ERROR, TAG, "control message of unknown type from pid %d dropped", (int)pid);
	}
	// The receivers above work on pointers into the unpacked message, so it may be destroyed only
	// after they return.
	msgpack_unpacked_destroy(&up);
}

static std::string _appcore_run_path(const char *app_id, const char *suffix)
{
	// For "org.x" and ".pid" this gives run/apps/org.x.pid under the root.
	char *p = tnhost_path((std::string("run/apps/") + app_id + suffix).c_str());
	std::string s = p;
	free(p);
	return s;
}

/* Takes the pid file's lock for this instance. A running instance holds it
 * exclusive for its life; a process asking whether the app runs takes it
 * shared and lets go at once, and this start must not take that moment for
 * a running instance: a shared hold is waited out, 2 s at most. 0, -EBUSY
 * when an instance runs, or -errno. */
static int _appcore_lock_pid_file(int fd)
{
	// Monotonic time in microseconds, so setting the system clock neither shortens nor stretches
	// the wait.
	gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
	for (;;) {
		if (flock(fd, LOCK_EX | LOCK_NB) == 0)
			return 0;
		if (errno != EWOULDBLOCK)
			return -errno;
		/* Shared is granted only while nobody holds it exclusive. */
		if (flock(fd, LOCK_SH | LOCK_NB) < 0)
			return errno == EWOULDBLOCK ? -EBUSY : -errno;
		// The shared hold was only a probe. If it were kept, two programs starting at once could
		// each block the other's exclusive try until the deadline.
		flock(fd, LOCK_UN);
		if (g_get_monotonic_time() > deadline)
			return -EBUSY;
		g_usleep(1000);
	}
}

// Makes this process the running instance of app_id: lock first, then pid, then control server.
// The static state is filled in only after all of these worked, so a failed attach leaves the
// process unattached and it can try again.
int tnhost_app_attach(const char *app_id)
{
	// The id becomes a file name below run/apps, and a slash would lead to another folder.
	if (!app_id || !*app_id || strchr(app_id, '/'))
		return -EINVAL;
	// Attaching again under the same id succeeds and does nothing; another id is refused until
	// tnhost_app_detach.
	if (appcore_lock_fd >= 0)
		return appcore_attached_id == app_id ? 0 : -EALREADY;
	tnhost_mainloop_init();
	char *dir = tnhost_path("run/apps");
	int ret = tnhost_mkdirs(dir, 0755);
	free(dir);
	if (ret < 0)
		return ret;
	std::string pidpath = _appcore_run_path(app_id, ".pid");
	// A flock belongs to the open file, not the process. Without O_CLOEXEC a program started from
	// here would inherit it and keep the app marked as running after this process ends.
	int fd = open(pidpath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0)
		return -errno;
	ret = _appcore_lock_pid_file(fd);
	if (ret < 0) {
		close(fd);
		return ret;
	}
	char buf[32];
	// Pid 1234 gives "1234\n", so n is 5. Written over an old "56789\n" it leaves "1234\n\n" until
	// the cut to 5 bytes.
	int n = snprintf(buf, sizeof(buf), "%d\n", (int)getpid());
	/* Written over, then cut to length: emptying the file first frees its
	 * block for the write to take one again, a quarter of a millisecond of
	 * every start here. A reader in between sees this pid and then the end
	 * of a longer one after its newline, where the number ends. */
	if (pwrite(fd, buf, (size_t)n, 0) != n || ftruncate(fd, n) < 0) {
		ret = -errno;
		close(fd);
		return ret;
	}
	std::string ctl = tnhost_app_ctl_path(app_id);
	appcore_ctl = tnhost_ctl_server_new(ctl.c_str(), "control socket", _appcore_ctl_message, NULL);
	// Closing the file also drops the lock, so the app does not count as running without a control
	// server.
	if (!appcore_ctl) {
		close(fd);
		return -EIO;
	}
	appcore_lock_fd = fd;
	appcore_attached_id = app_id;
	/* Running: the launch that started this process is over. */
	_tnhost_app_launch_done(app_id, getpid());
	/* Connections kept under another identity are not this app's. */
	tnhost_wire_drop_kept();
	_tnhost_set_app_id(app_id);
	return 0;
}

void tnhost_app_detach(void)
{
	if (appcore_lock_fd < 0)
		return;
	// The server goes while the lock is still held. A next instance needs the lock before it makes
	// its own server, so the two do not overlap on the same path.
	tnhost_ctl_server_free(appcore_ctl);
	appcore_ctl = NULL;
	tnhost_wire_drop_kept();
	/* Unlock before closing so a waiting launcher sees us gone at once. */
	flock(appcore_lock_fd, LOCK_UN);
	close(appcore_lock_fd);
	appcore_lock_fd = -1;
	appcore_attached_id.clear();
}

int tnhost_app_send_event(const char *app_id, const char *event)
{
	if (!app_id || !event)
		return -EINVAL;
	// These are the three names that _appcore_deliver_event understands at the other end; others
	// are refused before anything is sent.
	if (strcmp(event, "pause") != 0 && strcmp(event, "resume") != 0 && strcmp(event, "terminate") != 0)
		return -EINVAL;
	// The distinct -ESRCH lets callers such as app_manager_resume_app tell an app that has ended
	// from a failed delivery.
	if (!tnhost_app_is_running(app_id))
		return -ESRCH;
	std::string payload = _tnhost_msgpack_build([&](msgpack_packer *pk) {
		msgpack_pack_map(pk, 2);
		msgpack_pack_str_with_body(pk, "type", 4);
		msgpack_pack_str_with_body(pk, "event", 5);
		msgpack_pack_str_with_body(pk, "event", 5);
		msgpack_pack_str_with_body(pk, event, strlen(event));
	});
	/* A just-started app may not listen yet. */
	return tnhost_app_ctl_deliver(app_id, tnhost_wire_frame(payload.data(), payload.size()));
}

/* ---- delivery -------------------------------------------------------------------- */

static void _appcore_set_resumed(bool resumed)
{
	/* Resume follows the first launch request, whatever the window does
	 * before it. */
	if (appcore_kind_running != APPCORE_UI || appcore_resumed == resumed || appcore_exiting || !appcore_launched)
		return;
	// Stored before the callback runs, so a pause or resume requested from inside it is judged
	// against the new state.
	appcore_resumed = resumed;
	if (resumed && appcore_ui_cb.resume)
		appcore_ui_cb.resume(appcore_user_data);
	else if (!resumed && appcore_ui_cb.pause)
		appcore_ui_cb.pause(appcore_user_data);
}

void _appcore_deliver_launch(app_control_h a)
{
	if (appcore_exiting)
		return;
	// A service without an app_control callback ends up in the warning below, as does a launch
	// that arrives while no main function runs.
	if (appcore_kind_running == APPCORE_SERVICE && appcore_service_cb.app_control) {
		appcore_service_cb.app_control(a, appcore_user_data);
	} else if (appcore_kind_running == APPCORE_UI) {
		if (appcore_ui_cb.app_control)
			appcore_ui_cb.app_control(a, appcore_user_data);
		// Set only after the app-control callback, so a resume arriving during that callback is
		// held back and the order stays app-control, then resume. It is set even when the program
		// has no such callback.
		appcore_launched = true;
		/* A launched UI program comes to the front. */
		_appcore_set_resumed(true);
	} else {
		dlog_print(DLOG_WARN, TAG, "launch request for %s ignored: no app-control handler",
			   appcore_attached_id.c_str());
	}
}

static void _appcore_exit(void)
{
	if (appcore_exiting)
		return;
	// The flag is what counts when exit is called from create, before the loop runs: _appcore_main
	// checks it and does not enter the loop.
	appcore_exiting = true;
	ecore_main_loop_quit();
}

void _appcore_deliver_event(const char *event)
{
	// A process that attached without a main function has no loop to end, so for it "terminate" is
	// logged as ignored.
	if (strcmp(event, "pause") == 0)
		_appcore_set_resumed(false);
	else if (strcmp(event, "resume") == 0)
		_appcore_set_resumed(true);
	else if (strcmp(event, "terminate") == 0 && appcore_kind_running != APPCORE_NONE)
		_appcore_exit();
	else
		dlog_print(DLOG_ERROR, TAG, "control event \"%s\" ignored", event);
}

/* ---- system events --------------------------------------------------------------- */

static void _appcore_raise(app_event_type_e type, const char *value)
{
	app_event_info info = {type, value ? value : ""};
	// A callback may add or remove handlers, which would upset a walk over the live list. The copy
	// keeps the walk valid, but its pointers may already be deleted, so each is looked up in the
	// live list before use. A handler added meanwhile waits for the next event.
	std::list<app_event_handler *> copy = appcore_event_handlers;
	for (app_event_handler *h : copy) {
		bool alive = false;
		for (app_event_handler *x : appcore_event_handlers)
			alive = alive || x == h;
		if (alive && h->type == type)
			h->cb(&info, h->data);
	}
}

static void _appcore_settings_changed(system_settings_key_e key, void *)
{
	// Stays NULL if the setting gives no value; _appcore_raise then passes on an empty text.
	char *value = NULL;
	system_settings_get_value_string(key, &value);
	_appcore_raise(key == SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE ? APP_EVENT_LANGUAGE_CHANGED
								   : APP_EVENT_REGION_FORMAT_CHANGED,
		       value);
	free(value);
}

static int _appcore_add_event_handler(app_event_handler_h *handler, app_event_type_e type, app_event_cb cb,
				      void *data)
{
	if (!handler || !cb || type < APP_EVENT_LOW_MEMORY || type >= APP_EVENT_MAX)
		return APP_ERROR_INVALID_PARAMETER;
	// The settings are watched only once a handler needs them. Both keys are registered together,
	// and removing a handler leaves the watch in place until _appcore_main ends.
	if (!appcore_settings_watched && (type == APP_EVENT_LANGUAGE_CHANGED || type == APP_EVENT_REGION_FORMAT_CHANGED)) {
		system_settings_add_changed_cb(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, _appcore_settings_changed, NULL);
		system_settings_add_changed_cb(SYSTEM_SETTINGS_KEY_LOCALE_COUNTRY, _appcore_settings_changed, NULL);
		appcore_settings_watched = true;
	}
	app_event_handler *h = new app_event_handler{type, cb, data};
	appcore_event_handlers.push_back(h);
	*handler = h;
	return APP_ERROR_NONE;
}

static int _appcore_remove_event_handler(app_event_handler_h handler)
{
	for (auto it = appcore_event_handlers.begin(); it != appcore_event_handlers.end(); ++it) {
		// Handles are compared by address and not followed, so an unknown or already removed one
		// is not touched and yields INVALID_PARAMETER.
		if (*it == handler) {
			appcore_event_handlers.erase(it);
			delete handler;
			return APP_ERROR_NONE;
		}
	}
	return APP_ERROR_INVALID_PARAMETER;
}

// A value without a dot, such as "en_US", is returned whole, because substr takes everything when
// find meets no dot.
int app_event_get_language(app_event_info_h info, char **lang)
{
	if (!info || !lang)
		return APP_ERROR_INVALID_PARAMETER;
	if (info->type != APP_EVENT_LANGUAGE_CHANGED)
		return APP_ERROR_INVALID_CONTEXT;
	/* "en_US.UTF-8" is reported as "en_US". */
	std::string v = info->value.substr(0, info->value.find('.'));
	*lang = strdup(v.c_str());
	return APP_ERROR_NONE;
}

int app_event_get_region_format(app_event_info_h info, char **region)
{
	if (!info || !region)
		return APP_ERROR_INVALID_PARAMETER;
	if (info->type != APP_EVENT_REGION_FORMAT_CHANGED)
		return APP_ERROR_INVALID_CONTEXT;
	*region = strdup(info->value.c_str());
	return APP_ERROR_NONE;
}

int service_app_add_event_handler(app_event_handler_h *h, app_event_type_e t, app_event_cb cb, void *d)
{
	return _appcore_add_event_handler(h, t, cb, d);
}

int service_app_remove_event_handler(app_event_handler_h h)
{
	return _appcore_remove_event_handler(h);
}

int ui_app_add_event_handler(app_event_handler_h *h, app_event_type_e t, app_event_cb cb, void *d)
{
	return _appcore_add_event_handler(h, t, cb, d);
}

int ui_app_remove_event_handler(app_event_handler_h h)
{
	return _appcore_remove_event_handler(h);
}

/* ---- main ---------------------------------------------------------------------------- */

/* Our app id: $TN_APP_ID, else the registry entry whose exec is this binary. */
static std::string _appcore_find_app_id(void)
{
	const char *id = tnhost_app_id();
	if (id)
		return id;
	char self[PATH_MAX];
	// readlink writes no terminator, so one byte is held back for the one added below.
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (n <= 0)
		return "";
	self[n] = '\0';
	char *path = tnhost_path("apps/registry.ini");
	GKeyFile *kf = g_key_file_new();
	std::string found;
	if (g_key_file_load_from_file(kf, path, G_KEY_FILE_NONE, NULL)) {
		gchar **groups = g_key_file_get_groups(kf, NULL);
		// The first matching entry wins. Its exec path is resolved by realpath because
		// /proc/self/exe also names the real file; an entry whose file does not exist is passed
		// over.
		for (gchar **g = groups; g && *g && found.empty(); g++) {
			gchar *exec = g_key_file_get_string(kf, *g, "exec", NULL);
			char real[PATH_MAX];
			if (exec && realpath(exec, real) && strcmp(real, self) == 0)
				found = *g;
			g_free(exec);
		}
		g_strfreev(groups);
	}
	g_key_file_free(kf);
	free(path);
	return found;
}

/* The launch request this process was started with, or a default one. */
static app_control_h _appcore_initial_request(void)
{
	const char *data = getenv("TN_LAUNCH_DATA");
	app_control_h a = NULL;
	if (data && *data) {
		// The variable holds the launch message as base64 text, since the packed bytes may contain
		// zeros that an environment variable cannot carry.
		gsize len = 0;
		guchar *raw = g_base64_decode(data, &len);
		msgpack_unpacked up;
		const char *why = NULL;
		if (_tnhost_msgpack_unpack(reinterpret_cast<const char *>(raw), len, &up, &why)) {
			std::string caller;
			bool has_caller = _appcore_map_str(&up.data, "caller", &caller);
			a = _app_control_from_launch(&up.data, has_caller ? caller.c_str() : NULL);
		} else {
			dlog_print(DLOG_ERROR, TAG, "launch data dropped: %s", why);
		}
		msgpack_unpacked_destroy(&up);
		g_free(raw);
	}
	/* Children of ours are not launched with our request. */
	unsetenv("TN_LAUNCH_DATA");
	unsetenv("TN_LAUNCH_CALLER");
	// Reached without launch data, and also when the data was malformed. The program therefore
	// gets a first request either way, which a UI program needs before it can be resumed.
	if (!a) {
		app_control_create(&a);
		app_control_set_operation(a, APP_CONTROL_OPERATION_DEFAULT);
	}
	return a;
}

/* A second instance hands its request to the first and leaves. */
static void _appcore_forward_to_running(const std::string &app_id)
{
	const char *data = getenv("TN_LAUNCH_DATA");
	if (!data || !*data)
		return;
	gsize len = 0;
	// The packed message is recovered and framed for the socket, so the running instance receives
	// it in _appcore_ctl_message like any other launch. A start without launch data has nothing to
	// hand over.
	guchar *raw = g_base64_decode(data, &len);
	std::string frame = tnhost_wire_frame(raw, len);
	g_free(raw);
	if (tnhost_app_ctl_deliver(app_id.c_str(), frame) == 0)
		return;
	dlog_print(DLOG_ERROR, TAG, "%s already runs and does not answer", app_id.c_str());
}

static Eina_Bool _appcore_on_signal(void *, int, void *)
{
	_appcore_exit();
	// Passing the event on lets other handlers of the exit signal see it too.
	return ECORE_CALLBACK_PASS_ON;
}

/* The first request is delivered before the loop runs, as a launch does
 * before the program's first frame: from the loop it could lose to the
 * first render (a frame without the launched view) and to requests the
 * control socket already holds. */
static void _appcore_first_request(void)
{
	app_control_h a = _appcore_initial_request();
	_appcore_deliver_launch(a);
	app_control_destroy(a);
}

/* Elementary is looked up when a user-interface program starts, so a
 * service never loads it and its long chain of libraries: a UI program
 * links it itself, else it is opened here (and stays). */
static void *_appcore_elm_symbol(const char *name)
{
	// Searches what the process has already loaded, so a program linked with Elementary uses its
	// own copy and nothing is opened.
	void *sym = dlsym(RTLD_DEFAULT, name);
	if (!sym) {
		void *lib = dlopen("libelementary.so.1", RTLD_NOW | RTLD_GLOBAL);
		sym = lib ? dlsym(lib, name) : NULL;
	}
	if (!sym)
		dlog_print(DLOG_ERROR, TAG, "%s not found: %s", name, dlerror());
	return sym;
}

static void _appcore_elm_init(int argc, char **argv)
{
	typedef int (*elm_init_fn)(int, char **);
	elm_init_fn fn = reinterpret_cast<elm_init_fn>(_appcore_elm_symbol("elm_init"));
	if (fn)
		fn(argc, argv);
}

static void _appcore_elm_shutdown(void)
{
	typedef int (*elm_shutdown_fn)(void);
	elm_shutdown_fn fn = reinterpret_cast<elm_shutdown_fn>(_appcore_elm_symbol("elm_shutdown"));
	if (fn)
		fn();
}

// Runs a whole program life: set up the loop and toolkit, find the id, attach, create, first
// request, main loop, pause if resumed, terminate. Then it undoes the setup: handlers go, pending
// launches are waited for, and the identity and its lock are given up near the end.
static int _appcore_main(appcore_kind kind, int argc, char **argv, void *user_data)
{
	tnhost_mainloop_init();
	if (kind == APPCORE_UI) {
		_appcore_elm_init(argc, argv);
		if (appcore_ui_hooks)
			appcore_ui_hooks->init();
	}
	std::string app_id = _appcore_find_app_id();
	if (app_id.empty()) {
		dlog_print(DLOG_ERROR, TAG, "this program has no app id (TN_APP_ID unset, not in the registry)");
		return APP_ERROR_INVALID_CONTEXT;
	}
	int r = tnhost_app_attach(app_id.c_str());
	// -EBUSY alone means that another instance holds the app, so only then is the request
	// forwarded. Other negative results are real start failures.
	if (r == -EBUSY) {
		_appcore_forward_to_running(app_id);
		return APP_ERROR_ALREADY_RUNNING;
	}
	if (r < 0) {
		dlog_print(DLOG_ERROR, TAG, "%s cannot start: %s", app_id.c_str(), strerror(-r));
		return APP_ERROR_INVALID_CONTEXT;
	}
	appcore_kind_running = kind;
	appcore_user_data = user_data;
	// The flags are static and may still hold the end state of an earlier run in this process, so
	// they are reset before any callback.
	appcore_exiting = false;
	appcore_resumed = false;
	appcore_launched = false;
	appcore_signal_handler = ecore_event_handler_add(ECORE_EVENT_SIGNAL_EXIT, _appcore_on_signal, NULL);

	// A missing create counts as success. When create returns false, the first request, loop and
	// terminate are all skipped, but the cleanup below still runs.
	bool ok = kind == APPCORE_SERVICE ? (!appcore_service_cb.create || appcore_service_cb.create(user_data))
					  : (!appcore_ui_cb.create || appcore_ui_cb.create(user_data));
	int ret = APP_ERROR_NONE;
	if (ok) {
		if (kind == APPCORE_UI && appcore_ui_hooks)
			appcore_ui_hooks->start();
		// Create or the UI start may already have asked to exit. The request and the loop are then
		// left out, yet terminate is still called, since create succeeded.
		if (!appcore_exiting)
			_appcore_first_request();
		if (!appcore_exiting)
			ecore_main_loop_begin();
		// Also covers a loop that was ended by other means than _appcore_exit, so nothing more is
		// delivered during the shutdown.
		appcore_exiting = true;
		// Called directly, because _appcore_set_resumed does nothing once appcore_exiting is set.
		// A program that was never resumed, or is already paused, gets no extra pause.
		if (kind == APPCORE_UI && appcore_resumed && appcore_ui_cb.pause)
			appcore_ui_cb.pause(user_data);
		if (kind == APPCORE_SERVICE && appcore_service_cb.terminate)
			appcore_service_cb.terminate(user_data);
		else if (kind == APPCORE_UI && appcore_ui_cb.terminate)
			appcore_ui_cb.terminate(user_data);
	} else {
		dlog_print(DLOG_ERROR, TAG, "%s: create refused", app_id.c_str());
		ret = APP_ERROR_INVALID_CONTEXT;
	}
	ecore_event_handler_del(appcore_signal_handler);
	appcore_signal_handler = NULL;
	// The watches are removed before the handlers they serve are deleted.
	if (appcore_settings_watched) {
		system_settings_remove_changed_cb(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, _appcore_settings_changed);
		system_settings_remove_changed_cb(SYSTEM_SETTINGS_KEY_LOCALE_COUNTRY, _appcore_settings_changed);
		appcore_settings_watched = false;
	}
	// Handlers the program did not remove are freed here, so their handles are invalid once the
	// main function returns.
	for (app_event_handler *h : appcore_event_handlers)
		delete h;
	appcore_event_handlers.clear();
	if (kind == APPCORE_UI && appcore_ui_hooks)
		appcore_ui_hooks->stop();
	_app_control_launches_wait();
	tnhost_app_detach();
	appcore_kind_running = APPCORE_NONE;
	if (kind == APPCORE_UI)
		_appcore_elm_shutdown();
	return ret;
}

void _tnhost_ui_hooks_set(const tnhost_ui_hooks *hooks)
{
	// The pointer itself is kept, so the hook table must live as long as it may be used.
	appcore_ui_hooks = hooks;
}

void _tnhost_widget_request_set(tnhost_widget_request_fn fn)
{
	appcore_widget_request = fn;
}

int service_app_main(int argc, char **argv, service_app_lifecycle_callback_s *callback, void *user_data)
{
	// The main functions insist on create; the other callbacks may be NULL and are checked before
	// each call.
	if (!callback || !callback->create)
		return APP_ERROR_INVALID_PARAMETER;
	// The table is copied, so later changes to the caller's struct have no effect.
	appcore_service_cb = *callback;
	return _appcore_main(APPCORE_SERVICE, argc, argv, user_data);
}

void service_app_exit(void)
{
	_appcore_exit();
}

int ui_app_main(int argc, char **argv, ui_app_lifecycle_callback_s *callback, void *user_data)
{
	if (!callback || !callback->create)
		return APP_ERROR_INVALID_PARAMETER;
	appcore_ui_cb = *callback;
	return _appcore_main(APPCORE_UI, argc, argv, user_data);
}

void ui_app_exit(void)
{
	_appcore_exit();
}
