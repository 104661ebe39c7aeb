/* The host side of the platform layer: what the layer's interfaces share,
 * and what tests, test peers and hostctl need beyond the platform's own
 * calls. The system's programs never include this header.
 *
 * Unless a function says otherwise it may be called from any thread;
 * callbacks registered here run on the main loop of the calling process. */
#ifndef TNHOST_H
#define TNHOST_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- host root ---------------------------------------------------------- */

/* $TN_HOST_ROOT, or ~/.local/share/tunelox-host. Read once per process;
 * tnhost_reset() forgets it (tests switching roots). Never NULL. */
const char *tnhost_root(void);

/* "<root>/<rel>", a fresh string the caller frees with free(). */
char *tnhost_path(const char *rel);

/* mkdir -p with the given mode for the folders it creates. 0 or -errno. */
int tnhost_mkdirs(const char *path, int mode);

/* Writes data to path through a temporary file and rename(2), durably:
 * on a main loop's thread the sync waits for the loop's next sleep (see
 * _tnhost_durable_group). 0 or -errno; on failure the previous file is
 * left as it was. */
int tnhost_write_file_atomic(const char *path, const void *data, size_t len, int mode);

/* Reads a whole file of at most max bytes. 0 or -errno (-EFBIG when larger).
 * *data is NUL-terminated and freed by the caller with free(). */
int tnhost_read_file(const char *path, size_t max, char **data, size_t *len);

/* Appends one line (a newline is added) to <root>/run/<rel> in one write. */
int tnhost_record_append(const char *rel, const char *line);

/* JSON string literal of text (with quotes), fresh; caller frees. */
char *tnhost_json_quote(const char *text);

/* Forgets cached root and app id; for tests that switch roots in-process. */
void tnhost_reset(void);

/* ---- application identity and registry --------------------------------- */

/* This process's app id: set by tnhost_app_attach, or $TN_APP_ID. NULL when
 * the process is no app. */
const char *tnhost_app_id(void);

/* Makes this process the running instance of app_id: holds the flock on
 * run/apps/<app id>.pid (with the pid written in it) and serves the control
 * socket run/apps/<app id>.ctl on the Ecore main loop. Needs
 * tnhost_mainloop_init() first. Main thread only.
 * 0; -EBUSY when another process runs app_id; -errno otherwise. */
int tnhost_app_attach(const char *app_id);
void tnhost_app_detach(void);

typedef struct {
	char *app_id;
	char *exec;
	char *type;     /* "ui", "service" or "widget" */
	char *package;
	char *version;
	char *icon;     /* the program's icon file, or NULL when none is set */
} tnhost_app_info_s;

/* Looks app_id up in apps/registry.ini. 0, or -ENOENT. Clear the result. */
int tnhost_registry_lookup(const char *app_id, tnhost_app_info_s *info);
void tnhost_app_info_clear(tnhost_app_info_s *info);

/* Adds or replaces an app in the registry (atomic rewrite under a lock). */
int tnhost_registry_add(const char *app_id, const char *exec, const char *type,
			const char *package, const char *version);

/* Sets (or, with NULL or "", removes) the icon path of a registered app.
 * 0; -ENOENT when app_id is not registered; -EINVAL for a bad argument. */
int tnhost_registry_set_icon(const char *app_id, const char *icon);
/* App metadata: "metadata.<key>" entries of the app's registry section.
 * Set after tnhost_registry_add (which starts the section anew); a NULL
 * value removes the key. 0 or -errno (-ENOENT for an unknown app). */
int tnhost_registry_set_metadata(const char *app_id, const char *key, const char *value);
/* The app's metadata as two NULL-terminated lists (both NULL when none);
 * free each with tnhost_strv_free. */
void tnhost_registry_metadata(const char *app_id, char ***keys, char ***values);
void tnhost_strv_free(char **v);

/* The registered apps of package, in registry order, as a NULL-terminated
 * list (free with tnhost_strv_free); NULL when the package has none. */
char **tnhost_registry_apps_of(const char *package);

/* The package of app_id (the registry's, else the app id itself); fresh. */
char *tnhost_package_of(const char *app_id);

/* True when app_id's pid file is locked by a live process. */
bool tnhost_app_is_running(const char *app_id);

/* Sends a life-cycle event ("pause", "resume" or "terminate") to a running
 * app's control socket; the app's handlers run on its main loop.
 * 0, -ESRCH when app_id does not run, -EINVAL for another event. */
int tnhost_app_send_event(const char *app_id, const char *event);

/* The pid that runs app_id, or 0. */
pid_t tnhost_app_pid(const char *app_id);

/* A launch started pid as app_id: run/apps/<app id>.launch names that
 * process by its pid and start time ("<pid> <start time>\n", the start
 * time in clock ticks since boot, field 22 of /proc/<pid>/stat) until it
 * runs the app or its start ends. Nothing is kept for a process that has
 * ended already or runs the app. 0 or -errno. */
int tnhost_app_launched(const char *app_id, pid_t pid);
/* True when the process a launch last started as app_id is still that
 * process and alive (starting, running or ending): a program that does not
 * run yet but may in a moment. A record naming a process that ended, or a
 * pid that is another process now, is removed. */
bool tnhost_app_is_launching(const char *app_id);
/* Waits while app_id is being launched and does not run yet, until
 * deadline_us (g_get_monotonic_time's clock), looking every step_us. True
 * when it runs. Any thread; it sleeps. */
bool tnhost_app_wait_launched(const char *app_id, int64_t deadline_us, unsigned step_us);

/* True when pid is the process that runs app_id (peer credential check). */
bool tnhost_pid_is_app(pid_t pid, const char *app_id);

/* ---- main loop ----------------------------------------------------------- */

/* ecore_init() and GLib's default context folded into Ecore's select, so
 * GLib sources and Ecore handlers all run on this thread's main loop.
 * Idempotent; main thread only. Sets ECORE_NO_SYSTEM_MODULES=1 first. */
void tnhost_mainloop_init(void);

/* Internal to the layer: tnhost_mainloop_init() has the calling thread's
 * durable writes (tnhost_write_file_atomic) grouped until its loop next
 * sleeps, where the loop calls _tnhost_durable_flush() to hand them to a
 * thread that syncs them together (exit() waits for it and syncs what is
 * left). */
void _tnhost_durable_group(void);
void _tnhost_durable_flush(void);

/* Internal to the layer: tnhost_mainloop_init() has run, so Ecore's main
 * loop (its thread-safe calls included) can be used. */
bool _tnhost_mainloop_ready(void);

/* Internal to the layer: pid (this process) runs app_id, so the launch
 * that started it is over; its record goes when it names pid. */
void _tnhost_app_launch_done(const char *app_id, pid_t pid);

/* Internal to the layer: starts fn(arg) on a detached thread with every
 * signal blocked, so the thread never takes the program's. 0, or the
 * error number. */
int _tnhost_thread_start_detached(void *(*fn)(void *), void *arg);

/* Runs the Ecore main loop until cond(data) is true or timeout_ms passes.
 * For tests and tools. Returns cond's last answer. Main thread only. */
bool tnhost_mainloop_run_until(bool (*cond)(void *data), void *data, int timeout_ms);

/* ---- folder watches (inotify) ------------------------------------------- */

/* Calls cb(name) on the main loop for every file created, written, renamed
 * into or removed from dir. Names starting with "." are skipped (temporary
 * files). Returns a watch id > 0, or 0 on failure. Main thread only. */
typedef void (*tnhost_dir_cb)(const char *dir, const char *name, void *data);
unsigned tnhost_dir_watch(const char *dir, tnhost_dir_cb cb, void *data);
/* As tnhost_dir_watch, and told as well of each name made in dir (a
 * socket bound there, which no write follows). */
unsigned tnhost_dir_watch_made(const char *dir, tnhost_dir_cb cb, void *data);
void tnhost_dir_unwatch(unsigned id);

/* ---- simulated device state (state/<file>.ini) --------------------------- */

/* Each state file holds a default group named after the file ([network] in
 * network.ini) and may hold more ([device AA:BB:..] in bt.ini).
 * group NULL means the default group. */

/* The value, fresh (free()), or NULL when the file or key is missing. */
char *tnhost_state_get(const char *file, const char *group, const char *key);
/* The error code state/<file>.ini fail.<call> asks for, or 0. */
int _tnhost_scripted_failure(const char *file, const char *call);

/* Sets a value (atomic rewrite under a lock). 0 or -errno: -EINVAL for a
 * key, group or value the file could not store and reread, -EBADMSG when
 * the file exists but does not load (it is left untouched, logged). */
int tnhost_state_set(const char *file, const char *group, const char *key, const char *value);

/* Removes a key. 0 or -errno (-ENOENT when absent, -EBADMSG as above). */
int tnhost_state_unset(const char *file, const char *group, const char *key);

/* cb(file) on the main loop each time state/<file>.ini changes. */
typedef void (*tnhost_state_cb)(const char *file, void *data);
unsigned tnhost_state_watch(const char *file, tnhost_state_cb cb, void *data);
void tnhost_state_unwatch(unsigned id);

/* A watch of the state folder for a thread without a main loop: a
 * non-blocking descriptor that becomes readable when any state file
 * changes, for the thread's own poll. A descriptor >= 0 (close() it), or
 * -errno. Any thread. */
int tnhost_state_watch_fd(void);

/* Drains fd (from tnhost_state_watch_fd) and tells whether state/<file>.ini
 * changed since the last call; true as well when events were lost. */
bool tnhost_state_watch_fd_changed(int fd, const char *file);

/* Every key of a group (NULL: the default) of state/<file>.ini, as two
 * NULL-terminated lists (free each with tnhost_strv_free). 0 (empty lists
 * when the file or group is missing), or -errno (-EBADMSG: unreadable). */
int tnhost_state_group(const char *file, const char *group, char ***keys, char ***values);

/* ---- log capture --------------------------------------------------------- */

/* An in-process hook that sees every dlog line of this process (tests).
 * Called on the logging thread; NULL removes it. */
typedef void (*tnhost_log_hook)(int prio, const char *tag, const char *msg, void *data);
void tnhost_dlog_set_hook(tnhost_log_hook hook, void *data);

#ifdef __cplusplus
}
#endif

#endif
