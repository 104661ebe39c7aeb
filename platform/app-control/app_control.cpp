#include "app_control.h"

#include <appcore_internal.h>
#include <bundle.h>
#include <bundle_internal.h>
#include <ctl_server.h>
#include <dlog.h>
#include <tnhost.h>
#include <wire.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#define TAG "TNHOST"

struct app_control_s {
	std::string operation, uri, mime, app_id, caller;
	bool has_operation = false, has_uri = false, has_mime = false, has_app_id = false, has_caller = false;
	bundle *extra = nullptr;
	int reply_id = 0;
};

struct pending_reply {
	std::string target;
	app_control_h request;
	app_control_reply_cb cb;
	void *data;
};

static pthread_mutex_t app_control_lock = PTHREAD_MUTEX_INITIALIZER;
static std::map<int, pending_reply> app_control_replies;
static int app_control_next_reply = 1;

int app_control_create(app_control_h *app_control)
{
	if (!app_control)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	app_control_s *a = new (std::nothrow) app_control_s();
	if (!a)
		return APP_CONTROL_ERROR_OUT_OF_MEMORY;
	a->extra = bundle_create();
	*app_control = a;
	return APP_CONTROL_ERROR_NONE;
}

int app_control_destroy(app_control_h app_control)
{
	if (!app_control)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	bundle_free(app_control->extra);
	delete app_control;
	return APP_CONTROL_ERROR_NONE;
}

int app_control_clone(app_control_h *clone, app_control_h app_control)
{
	if (!clone || !app_control)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	app_control_s *a = new (std::nothrow) app_control_s(*app_control);
	if (!a)
		return APP_CONTROL_ERROR_OUT_OF_MEMORY;
	a->extra = bundle_dup(app_control->extra);
	*clone = a;
	return APP_CONTROL_ERROR_NONE;
}

static int _app_control_set(app_control_h a, std::string *field, bool *has, const char *value)
{
	if (!a)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	*has = value != NULL;
	field->assign(value ? value : "");
	return APP_CONTROL_ERROR_NONE;
}

static int _app_control_get(app_control_h a, const std::string &field, bool has, char **value)
{
	if (!a || !value)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	*value = has ? strdup(field.c_str()) : NULL;
	return APP_CONTROL_ERROR_NONE;
}

int app_control_set_operation(app_control_h a, const char *v) { return _app_control_set(a, a ? &a->operation : nullptr, a ? &a->has_operation : nullptr, v); }
int app_control_get_operation(app_control_h a, char **v) { return a ? _app_control_get(a, a->operation, a->has_operation, v) : APP_CONTROL_ERROR_INVALID_PARAMETER; }
int app_control_set_uri(app_control_h a, const char *v) { return _app_control_set(a, a ? &a->uri : nullptr, a ? &a->has_uri : nullptr, v); }
int app_control_get_uri(app_control_h a, char **v) { return a ? _app_control_get(a, a->uri, a->has_uri, v) : APP_CONTROL_ERROR_INVALID_PARAMETER; }
int app_control_set_mime(app_control_h a, const char *v) { return _app_control_set(a, a ? &a->mime : nullptr, a ? &a->has_mime : nullptr, v); }
int app_control_get_mime(app_control_h a, char **v) { return a ? _app_control_get(a, a->mime, a->has_mime, v) : APP_CONTROL_ERROR_INVALID_PARAMETER; }
int app_control_set_app_id(app_control_h a, const char *v) { return _app_control_set(a, a ? &a->app_id : nullptr, a ? &a->has_app_id : nullptr, v); }
int app_control_get_app_id(app_control_h a, char **v) { return a ? _app_control_get(a, a->app_id, a->has_app_id, v) : APP_CONTROL_ERROR_INVALID_PARAMETER; }

int app_control_get_caller(app_control_h a, char **id)
{
	if (!a || !id)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	if (!a->has_caller)
		return APP_CONTROL_ERROR_KEY_NOT_FOUND;
	*id = strdup(a->caller.c_str());
	return APP_CONTROL_ERROR_NONE;
}

int app_control_add_extra_data(app_control_h a, const char *key, const char *value)
{
	if (!a || !key || !*key || !value)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	bundle_del(a->extra, key);
	return bundle_add_str(a->extra, key, value) == BUNDLE_ERROR_NONE ? APP_CONTROL_ERROR_NONE
									 : APP_CONTROL_ERROR_OUT_OF_MEMORY;
}

int app_control_add_extra_data_array(app_control_h a, const char *key, const char *value[], int length)
{
	if (!a || !key || !*key || !value || length < 0)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	bundle_del(a->extra, key);
	return bundle_add_str_array(a->extra, key, value, length) == BUNDLE_ERROR_NONE
		       ? APP_CONTROL_ERROR_NONE
		       : APP_CONTROL_ERROR_OUT_OF_MEMORY;
}

int app_control_remove_extra_data(app_control_h a, const char *key)
{
	if (!a || !key)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	return bundle_del(a->extra, key) == BUNDLE_ERROR_NONE ? APP_CONTROL_ERROR_NONE
							      : APP_CONTROL_ERROR_KEY_NOT_FOUND;
}

int app_control_get_extra_data(app_control_h a, const char *key, char **value)
{
	if (!a || !key || !value)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	int type = bundle_get_type(a->extra, key);
	if (type == BUNDLE_TYPE_NONE)
		return APP_CONTROL_ERROR_KEY_NOT_FOUND;
	if (type != BUNDLE_TYPE_STR)
		return APP_CONTROL_ERROR_INVALID_DATA_TYPE;
	char *v = NULL;
	bundle_get_str(a->extra, key, &v);
	*value = strdup(v);
	return *value ? APP_CONTROL_ERROR_NONE : APP_CONTROL_ERROR_OUT_OF_MEMORY;
}

int app_control_get_extra_data_array(app_control_h a, const char *key, char ***value, int *length)
{
	if (!a || !key || !value || !length)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	int type = bundle_get_type(a->extra, key);
	if (type == BUNDLE_TYPE_NONE)
		return APP_CONTROL_ERROR_KEY_NOT_FOUND;
	if (type != BUNDLE_TYPE_STR_ARRAY)
		return APP_CONTROL_ERROR_INVALID_DATA_TYPE;
	int n = 0;
	const char **arr = bundle_get_str_array(a->extra, key, &n);
	char **out = static_cast<char **>(calloc((size_t)n + 1, sizeof(char *)));
	if (!out)
		return APP_CONTROL_ERROR_OUT_OF_MEMORY;
	for (int i = 0; i < n; i++)
		out[i] = strdup(arr[i]);
	*value = out;
	*length = n;
	return APP_CONTROL_ERROR_NONE;
}

int app_control_is_extra_data_array(app_control_h a, const char *key, bool *array)
{
	if (!a || !key || !array)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	int type = bundle_get_type(a->extra, key);
	if (type == BUNDLE_TYPE_NONE)
		return APP_CONTROL_ERROR_KEY_NOT_FOUND;
	*array = type == BUNDLE_TYPE_STR_ARRAY;
	return APP_CONTROL_ERROR_NONE;
}

struct foreach_ctx {
	app_control_h a;
	app_control_extra_data_cb cb;
	void *data;
	bool stop;
	std::vector<std::string> keys;
};

static void _app_control_collect_key(const char *key, const int, const bundle_keyval_t *, void *data)
{
	static_cast<foreach_ctx *>(data)->keys.push_back(key);
}

int app_control_foreach_extra_data(app_control_h a, app_control_extra_data_cb callback, void *user_data)
{
	if (!a || !callback)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	foreach_ctx ctx = {a, callback, user_data, false, {}};
	bundle_foreach(a->extra, _app_control_collect_key, &ctx);
	for (const std::string &k : ctx.keys)
		if (!callback(a, k.c_str(), user_data))
			break;
	return APP_CONTROL_ERROR_NONE;
}

int app_control_is_reply_requested(app_control_h a, bool *requested)
{
	if (!a || !requested)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	*requested = a->reply_id > 0 && a->has_caller;
	return APP_CONTROL_ERROR_NONE;
}

/* ---- messages ---------------------------------------------------------------- */

static void _app_control_pack_opt(msgpack_packer *pk, const char *key, bool has, const std::string &v)
{
	msgpack_pack_str_with_body(pk, key, strlen(key));
	if (has)
		msgpack_pack_str_with_body(pk, v.data(), v.size());
	else
		msgpack_pack_nil(pk);
}

std::string _app_control_launch_payload(app_control_h a, const char *caller, int reply_id)
{
	return _tnhost_msgpack_build([&](msgpack_packer *pk) {
		msgpack_pack_map(pk, 8);
		msgpack_pack_str_with_body(pk, "type", 4);
		msgpack_pack_str_with_body(pk, "launch", 6);
		_app_control_pack_opt(pk, "caller", caller != NULL, caller ? caller : "");
		_app_control_pack_opt(pk, "operation", a->has_operation, a->operation);
		_app_control_pack_opt(pk, "uri", a->has_uri, a->uri);
		_app_control_pack_opt(pk, "mime", a->has_mime, a->mime);
		_app_control_pack_opt(pk, "app_id", a->has_app_id, a->app_id);
		msgpack_pack_str_with_body(pk, "extra", 5);
		_bundle_pack(a->extra, pk);
		msgpack_pack_str_with_body(pk, "reply_id", 8);
		msgpack_pack_int(pk, reply_id);
	});
}

app_control_h _app_control_from_launch(const msgpack_object *map, const char *caller)
{
	const msgpack_object *extra = _appcore_map_get(map, "extra");
	const char *why = "extra missing";
	bundle *b = extra ? _bundle_from_object(extra, &why) : NULL;
	if (!b) {
		dlog_print(DLOG_ERROR, TAG, "launch request dropped: %s", why);
		return NULL;
	}
	app_control_s *a = new app_control_s();
	a->extra = b;
	a->has_operation = _appcore_map_str(map, "operation", &a->operation);
	a->has_uri = _appcore_map_str(map, "uri", &a->uri);
	a->has_mime = _appcore_map_str(map, "mime", &a->mime);
	a->has_app_id = _appcore_map_str(map, "app_id", &a->app_id);
	if (!a->has_operation) {
		a->operation = APP_CONTROL_OPERATION_DEFAULT;
		a->has_operation = true;
	}
	if (caller) {
		a->caller = caller;
		a->has_caller = true;
	}
	const msgpack_object *rid = _appcore_map_get(map, "reply_id");
	if (rid && rid->type == MSGPACK_OBJECT_POSITIVE_INTEGER && rid->via.u64 < INT32_MAX)
		a->reply_id = (int)rid->via.u64;
	return a;
}

static std::string _app_control_reply_payload(app_control_h reply, int reply_id, int result)
{
	return _tnhost_msgpack_build([&](msgpack_packer *pk) {
		msgpack_pack_map(pk, 4);
		msgpack_pack_str_with_body(pk, "type", 4);
		msgpack_pack_str_with_body(pk, "reply", 5);
		msgpack_pack_str_with_body(pk, "reply_id", 8);
		msgpack_pack_int(pk, reply_id);
		msgpack_pack_str_with_body(pk, "result", 6);
		msgpack_pack_int(pk, result);
		msgpack_pack_str_with_body(pk, "extra", 5);
		_bundle_pack(reply->extra, pk);
	});
}

void _app_control_handle_reply(pid_t pid, const msgpack_object *map)
{
	const msgpack_object *rid = _appcore_map_get(map, "reply_id");
	const msgpack_object *res = _appcore_map_get(map, "result");
	if (!rid || rid->type != MSGPACK_OBJECT_POSITIVE_INTEGER || !res ||
	    (res->type != MSGPACK_OBJECT_POSITIVE_INTEGER && res->type != MSGPACK_OBJECT_NEGATIVE_INTEGER)) {
		dlog_print(DLOG_ERROR, TAG, "launch reply dropped: reply_id or result missing");
		return;
	}
	pthread_mutex_lock(&app_control_lock);
	auto it = app_control_replies.find((int)rid->via.u64);
	if (it == app_control_replies.end() || !tnhost_pid_is_app(pid, it->second.target.c_str())) {
		pthread_mutex_unlock(&app_control_lock);
		dlog_print(DLOG_ERROR, TAG, "launch reply from pid %d matches no request: dropped", (int)pid);
		return;
	}
	pending_reply p = it->second;
	app_control_replies.erase(it);
	pthread_mutex_unlock(&app_control_lock);

	app_control_h reply = _app_control_from_launch(map, p.target.c_str());
	if (reply)
		p.cb(p.request, reply, (app_control_result_e)res->via.i64, p.data);
	app_control_destroy(reply);
	app_control_destroy(p.request);
}

/* ---- launch ------------------------------------------------------------------- */

static void _app_control_record(app_control_h a, const char *from)
{
	std::string line = "{\"from\": ";
	char *q = from ? tnhost_json_quote(from) : strdup("null");
	line += q;
	free(q);
	q = tnhost_json_quote(a->app_id.c_str());
	line += std::string(", \"to\": ") + q;
	free(q);
	if (a->has_operation) {
		q = tnhost_json_quote(a->operation.c_str());
		line += std::string(", \"operation\": ") + q;
		free(q);
	} else {
		line += ", \"operation\": null";
	}
	if (a->has_uri) {
		q = tnhost_json_quote(a->uri.c_str());
		line += std::string(", \"uri\": ") + q;
		free(q);
	}
	line += ", \"extra\": {";
	struct walk {
		std::string *out;
		bool first;
	} w = {&line, true};
	bundle_foreach(a->extra, [](const char *key, const int type, const bundle_keyval_t *kv, void *data) {
		walk *w = static_cast<walk *>(data);
		char *k = tnhost_json_quote(key);
		*w->out += std::string(w->first ? "" : ", ") + k + ": ";
		free(k);
		w->first = false;
		bundle_keyval_t *mkv = const_cast<bundle_keyval_t *>(kv);
		if (type == BUNDLE_TYPE_STR) {
			void *v = NULL;
			size_t n = 0;
			bundle_keyval_get_basic_val(mkv, &v, &n);
			char *s = tnhost_json_quote(static_cast<const char *>(v));
			*w->out += s;
			free(s);
		} else {
			void **arr = NULL;
			unsigned int len = 0;
			bundle_keyval_get_array_val(mkv, &arr, &len, NULL);
			*w->out += "[";
			for (unsigned int i = 0; i < len; i++) {
				char *s = tnhost_json_quote(static_cast<const char *>(arr[i]));
				*w->out += std::string(i ? ", " : "") + s;
				free(s);
			}
			*w->out += "]";
		}
	}, &w);
	line += "}}";
	tnhost_record_append("launches.jsonl", line.c_str());
}

/* Delivers to the running instance; it may still be opening its socket. */
static int _app_control_deliver(const char *app_id, const std::string &payload)
{
	return tnhost_app_ctl_deliver(app_id, tnhost_wire_frame(payload.data(), payload.size()));
}

/* The launched program's environment: ours without the launch keys, then
 * the launch keys of this request. Built before the spawn, since nothing
 * may allocate between it and the exec. */
static std::vector<std::string> _app_control_launch_env(const tnhost_app_info_s *info, const std::string &payload,
							 const char *caller)
{
	static const char *const launch_keys[] = {"TN_HOST_ROOT=", "TN_APP_ID=", "TN_LAUNCH_DATA=",
						  "TN_LAUNCH_CALLER="};
	std::vector<std::string> env;
	for (char **e = environ; e && *e; e++) {
		bool launch_key = false;
		for (const char *k : launch_keys)
			launch_key = launch_key || strncmp(*e, k, strlen(k)) == 0;
		if (!launch_key)
			env.push_back(*e);
	}
	env.push_back(std::string("TN_HOST_ROOT=") + tnhost_root());
	env.push_back(std::string("TN_APP_ID=") + info->app_id);
	gchar *data = g_base64_encode(reinterpret_cast<const guchar *>(payload.data()), payload.size());
	env.push_back(std::string("TN_LAUNCH_DATA=") + data);
	g_free(data);
	if (caller)
		env.push_back(std::string("TN_LAUNCH_CALLER=") + caller);
	return env;
}

/* The launcher program, found from where this library lies: beside it in
 * the build tree, under libexec/tunelox when installed (any prefix). */
static std::string app_control_launcher;

static void _app_control_find_launcher(void)
{
	Dl_info self;
	std::string dir = ".";
	if (dladdr(reinterpret_cast<void *>(&_app_control_find_launcher), &self) && self.dli_fname) {
		gchar *d = g_path_get_dirname(self.dli_fname);
		dir = d;
		g_free(d);
	}
	std::string built = dir + "/tnhost-launch";
	std::string installed = dir + "/" TNHOST_LAUNCHER_FROM_LIBDIR "/tnhost-launch";
	app_control_launcher = access(built.c_str(), X_OK) == 0 ? built : installed;
}

static const char *_app_control_launcher(void)
{
	static pthread_once_t once = PTHREAD_ONCE_INIT;
	pthread_once(&once, _app_control_find_launcher);
	return app_control_launcher.c_str();
}

/* Starts the program detached through tnhost-launch, which does the second
 * fork (no zombie, no shared session). posix_spawn starts the launcher
 * without copying this process's address space (a fork of a large threaded
 * program costs its page tables, then a copy-on-write fault per page it
 * writes) and runs nothing in the child but the exec. The launcher's own
 * exec failure is posix_spawn's result; the program's pid, or its exec
 * failure as the errno negated, comes back over a close-on-exec pipe, which
 * the launcher holds as its fd 3 and a successful exec closes. The pid is
 * kept as the app's launch (tnhost_app_launched), so a tool can wait for a
 * program that is starting. */
static int _app_control_spawn(const char *app_id, const char *exec, std::vector<std::string> env)
{
	std::vector<char *> envp;
	for (std::string &e : env)
		envp.push_back(&e[0]);
	envp.push_back(NULL);
	const char *launcher = _app_control_launcher();
	char *argv[] = {const_cast<char *>("tnhost-launch"), const_cast<char *>(exec), NULL};

	int report[2];
	if (pipe2(report, O_CLOEXEC) < 0)
		return -errno;
	posix_spawn_file_actions_t actions;
	int err = posix_spawn_file_actions_init(&actions);
	pid_t pid = 0;
	if (!err) {
		err = posix_spawn_file_actions_adddup2(&actions, report[1], 3);
		if (!err)
			err = posix_spawn(&pid, launcher, &actions, NULL, argv, envp.data());
		posix_spawn_file_actions_destroy(&actions);
	}
	close(report[1]);
	if (err) {
		close(report[0]);
		dlog_print(DLOG_ERROR, TAG, "exec %s: %s", launcher, strerror(err));
		return -err;
	}
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
		;
	/* Read until the exec closes the pipe: the pid, then maybe a failure. */
	pid_t started = 0;
	int word;
	ssize_t n;
	while ((n = read(report[0], &word, sizeof(word))) == (ssize_t)sizeof(word) || (n < 0 && errno == EINTR)) {
		if (n < 0)
			continue;
		if (word > 0)
			started = word;
		else
			err = -word;
	}
	close(report[0]);
	if (err) {
		dlog_print(DLOG_ERROR, TAG, "exec %s: %s", exec, strerror(err));
		return -err;
	}
	/* Ended without a word and not well: the program never started. */
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		dlog_print(DLOG_ERROR, TAG, "%s ended with status %d before starting %s", launcher, status, exec);
		return -ECHILD;
	}
	if (started > 0 && (err = tnhost_app_launched(app_id, started)) < 0)
		dlog_print(DLOG_WARN, TAG, "%s started as pid %d, not kept: %s", app_id, (int)started,
			   strerror(-err));
	return 0;
}

static void _app_control_forget_reply(int reply_id)
{
	if (!reply_id)
		return;
	pthread_mutex_lock(&app_control_lock);
	auto it = app_control_replies.find(reply_id);
	if (it != app_control_replies.end()) {
		app_control_destroy(it->second.request);
		app_control_replies.erase(it);
	}
	pthread_mutex_unlock(&app_control_lock);
}

/* A launch to an app that is being launched and does not run yet. */
struct app_control_later {
	std::string app_id, exec, payload;
	std::vector<std::string> env;
	int reply_id;
};

/* This program's launches that wait for their app's start, per app in the
 * order sent. While an app has a queue here every launch to it joins the
 * queue, so none overtakes one sent before it; one thread per queue waits
 * for the app and delivers. The lock is held only to take or add an entry,
 * so a wait for one app holds up no launch to another. The program's end
 * waits until no queue thread is left. */
static pthread_mutex_t app_control_later_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t app_control_later_done = PTHREAD_COND_INITIALIZER;
static std::map<std::string, std::deque<app_control_later *>> app_control_later_queues;
static int app_control_later_threads;

#define APP_CONTROL_LATER_STEP_US 1000
/* A start that takes longer gets a start of its own, as before the wait. */
#define APP_CONTROL_LATER_MAX_US (10 * G_USEC_PER_SEC)

/* Waits for the starting instance to run, then delivers to it; a start
 * that ended (or hung) first gets the request as a start of its own. */
static int _app_control_launch_when_started(app_control_later *l)
{
	const char *id = l->app_id.c_str();
	int r = -ESRCH;
	if (tnhost_app_wait_launched(id, g_get_monotonic_time() + APP_CONTROL_LATER_MAX_US, APP_CONTROL_LATER_STEP_US))
		r = _app_control_deliver(id, l->payload);
	if (r == -ESRCH)
		r = _app_control_spawn(id, l->exec.c_str(), std::move(l->env));
	return r;
}

/* The next launch of app_id's queue, or NULL when it is empty, which ends
 * the queue: a launch sent after that finds none and goes its own way. */
static app_control_later *_app_control_later_next(const std::string &app_id)
{
	pthread_mutex_lock(&app_control_later_lock);
	std::deque<app_control_later *> &queue = app_control_later_queues[app_id];
	app_control_later *l = NULL;
	if (queue.empty()) {
		app_control_later_queues.erase(app_id);
	} else {
		l = queue.front();
		queue.pop_front();
	}
	pthread_mutex_unlock(&app_control_later_lock);
	return l;
}

/* One queue thread is done (or never started): the last wakes the
 * program's end. */
static void _app_control_later_end(void)
{
	pthread_mutex_lock(&app_control_later_lock);
	if (--app_control_later_threads == 0)
		pthread_cond_broadcast(&app_control_later_done);
	pthread_mutex_unlock(&app_control_later_lock);
}

static void *_app_control_later_thread(void *arg)
{
	std::string *app_id = static_cast<std::string *>(arg);
	while (app_control_later *l = _app_control_later_next(*app_id)) {
		int r = _app_control_launch_when_started(l);
		if (r < 0) {
			dlog_print(DLOG_ERROR, TAG, "launch of %s failed: %s", l->app_id.c_str(), strerror(-r));
			_app_control_forget_reply(l->reply_id);
		}
		delete l;
	}
	delete app_id;
	_app_control_later_end();
	return NULL;
}

static app_control_later *_app_control_later_new(const tnhost_app_info_s *info, const std::string &payload,
						  const char *caller, int reply_id)
{
	return new app_control_later{info->app_id, info->exec, payload, _app_control_launch_env(info, payload, caller),
				     reply_id};
}

/* Adds a launch to its app's queue: to the queue there is, else, when
 * start is set, to a new one with its thread. 0; -ESRCH when there is no
 * queue and start is not set; -errno. */
static int _app_control_later_add(const tnhost_app_info_s *info, const std::string &payload, const char *caller,
				  int reply_id, bool start)
{
	int r = -ESRCH;
	pthread_mutex_lock(&app_control_later_lock);
	auto it = app_control_later_queues.find(info->app_id);
	if (it != app_control_later_queues.end()) {
		it->second.push_back(_app_control_later_new(info, payload, caller, reply_id));
		r = 0;
	} else if (start) {
		std::deque<app_control_later *> &queue = app_control_later_queues[info->app_id];
		queue.push_back(_app_control_later_new(info, payload, caller, reply_id));
		std::string *thread_app = new std::string(info->app_id);
		app_control_later_threads++;
		r = -_tnhost_thread_start_detached(_app_control_later_thread, thread_app);
		if (r < 0) {
			app_control_later_threads--;
			delete queue.front();
			app_control_later_queues.erase(info->app_id);
			delete thread_app;
		}
	}
	pthread_mutex_unlock(&app_control_later_lock);
	return r;
}

void _app_control_launches_wait(void)
{
	pthread_mutex_lock(&app_control_later_lock);
	while (app_control_later_threads > 0)
		pthread_cond_wait(&app_control_later_done, &app_control_later_lock);
	pthread_mutex_unlock(&app_control_later_lock);
}

int app_control_send_launch_request(app_control_h a, app_control_reply_cb callback, void *user_data)
{
	if (!a)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	if (!a->has_app_id || a->app_id.empty())
		return APP_CONTROL_ERROR_APP_NOT_FOUND;
	tnhost_app_info_s info;
	if (tnhost_registry_lookup(a->app_id.c_str(), &info) != 0) {
		dlog_print(DLOG_ERROR, TAG, "launch request: no app %s", a->app_id.c_str());
		return APP_CONTROL_ERROR_APP_NOT_FOUND;
	}
	const char *self = tnhost_app_id();
	if (callback && !self) {
		tnhost_app_info_clear(&info);
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	}
	_app_control_record(a, self);

	int reply_id = 0;
	if (callback) {
		pending_reply p;
		p.target = a->app_id;
		app_control_clone(&p.request, a);
		p.cb = callback;
		p.data = user_data;
		pthread_mutex_lock(&app_control_lock);
		reply_id = app_control_next_reply++;
		app_control_replies[reply_id] = p;
		pthread_mutex_unlock(&app_control_lock);
	}

	std::string payload = _app_control_launch_payload(a, self, reply_id);
	/* The platform hands a launch to an app that is starting to that
	 * instance: a second process would only start to find the first and
	 * pass the request on, on the caller's main thread and the device's
	 * CPU. A program's launch waits on a thread, so its main loop goes on,
	 * and goes behind those of its launches that wait already; a caller
	 * outside any program (a tool) waits itself, and its launch is done
	 * when the call returns. */
	bool in_program = _appcore_main_running();
	int r = in_program ? _app_control_later_add(&info, payload, self, reply_id, false) : -ESRCH;
	if (r == -ESRCH && tnhost_app_is_running(info.app_id))
		r = _app_control_deliver(info.app_id, payload);
	if (r == -ESRCH && !tnhost_app_is_launching(info.app_id)) {
		r = _app_control_spawn(info.app_id, info.exec, _app_control_launch_env(&info, payload, self));
	} else if (r == -ESRCH && in_program) {
		r = _app_control_later_add(&info, payload, self, reply_id, true);
	} else if (r == -ESRCH) {
		app_control_later l{info.app_id, info.exec, payload, _app_control_launch_env(&info, payload, self),
				    reply_id};
		r = _app_control_launch_when_started(&l);
	}
	if (r < 0) {
		dlog_print(DLOG_ERROR, TAG, "launch of %s failed: %s", info.app_id, strerror(-r));
		_app_control_forget_reply(reply_id);
	}
	tnhost_app_info_clear(&info);
	return r < 0 ? APP_CONTROL_ERROR_LAUNCH_FAILED : APP_CONTROL_ERROR_NONE;
}

int app_control_reply_to_launch_request(app_control_h reply, app_control_h request, app_control_result_e result)
{
	if (!reply || !request || request->reply_id <= 0 || !request->has_caller)
		return APP_CONTROL_ERROR_INVALID_PARAMETER;
	std::string payload = _app_control_reply_payload(reply, request->reply_id, result);
	std::string path = tnhost_app_ctl_path(request->caller.c_str());
	int r = tnhost_wire_send(path.c_str(), tnhost_wire_frame(payload.data(), payload.size()));
	if (r < 0) {
		dlog_print(DLOG_ERROR, TAG, "reply to %s failed: %s", request->caller.c_str(), strerror(-r));
		return APP_CONTROL_ERROR_IO_ERROR;
	}
	return APP_CONTROL_ERROR_NONE;
}
