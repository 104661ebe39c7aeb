/* Simulated device state: state/<file>.ini, one default group per file. */
#include "tnhost.h"

#include <dlog.h>

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

// Keeps simulated settings in key files that are loaded afresh for each lookup and rewritten
// whole, under a lock, for each change, so no values are cached between calls. A null group stands
// for the file's own name throughout. Setting or removing a key calls no callback itself:
// registered callbacks run from a single directory watch that they all share. A caller that does
// its own polling can instead take an inotify descriptor and ask it whether a given file changed.
#define TAG "TNHOST"

struct state_watch {
	unsigned id;
	std::string file;
	tnhost_state_cb cb;
	void *data;
};

static std::vector<state_watch> state_watches;
static unsigned state_dir_watch_id;
static unsigned state_next_id = 1;

// The name becomes one path component, so slashes, "." and ".." are refused to keep the path
// inside the state folder.
static bool _tnhost_state_name_ok(const char *file)
{
	return file && *file && !strchr(file, '/') && strcmp(file, ".") != 0 && strcmp(file, "..") != 0;
}

static std::string _tnhost_state_path(const char *file)
{
	char *p = tnhost_path((std::string("state/") + file + ".ini").c_str());
	std::string s = p;
	free(p);
	return s;
}

// Returns a malloc'd copy that the caller frees, or NULL when the name is refused or the file,
// group or key is missing. The value is the raw text, with GKeyFile's escapes left undecoded.
char *tnhost_state_get(const char *file, const char *group, const char *key)
{
	if (!_tnhost_state_name_ok(file) || !key)
		return NULL;
	std::string path = _tnhost_state_path(file);
	GKeyFile *kf = g_key_file_new();
	GError *err = NULL;
	char *value = NULL;
	if (g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, &err)) {
		gchar *v = g_key_file_get_value(kf, group ? group : file, key, NULL);
		if (v) {
			value = strdup(v);
			g_free(v);
		}
	} else if (!g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
		dlog_print(DLOG_ERROR, TAG, "state file %s unreadable: %s", path.c_str(), err->message);
	}
	if (err)
		g_error_free(err);
	g_key_file_free(kf);
	return value;
}

/* What GKeyFile writes back and rereads as written: GKeyFile refuses other
 * names without an error, and a newline in a value makes the whole file
 * unreadable on the next load. */
static bool _tnhost_state_entry_ok(const char *group, const char *key, const char *value)
{
	size_t klen = key ? strlen(key) : 0;
	if (klen == 0 || strpbrk(key, "=[]\n\r") || key[0] == '#' || key[0] == ' ' || key[klen - 1] == ' ')
		return false;
	if (group && (!*group || strpbrk(group, "[]\n\r")))
		return false;
	return !value || !strpbrk(value, "\n\r");
}

// A null value removes the key; if the key is not there, the result is -ENOENT and nothing is
// written.
static int _tnhost_state_rewrite(const char *file, const char *group, const char *key, const char *value)
{
	if (!_tnhost_state_name_ok(file) || !key || !*key)
		return -EINVAL;
	if (!_tnhost_state_entry_ok(group, key, value)) {
		dlog_print(DLOG_ERROR, TAG, "state %s: refused key \"%s\" (group %s): not storable", file, key,
			   group ? group : file);
		return -EINVAL;
	}
	char *dir = tnhost_path("state");
	tnhost_mkdirs(dir, 0755);
	free(dir);
	std::string path = _tnhost_state_path(file);
	// The lock is held from load to write, so two writers using it cannot both start from the same
	// old contents and lose one of the changes. Its name does not end in .ini, so the directory
	// callback ignores it.
	std::string lockpath = path + ".lock";
	int lfd = open(lockpath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (lfd < 0)
		return -errno;
	// A signal can interrupt the wait for the lock, so it is taken up again.
	while (flock(lfd, LOCK_EX) < 0 && errno == EINTR)
		;
	GKeyFile *kf = g_key_file_new();
	GError *err = NULL;
	const char *grp = group ? group : file;
	int ret = 0;
	/* A file that does not load is left as it is: rewriting it would keep
	 * only the one key and lose the rest. */
	if (!g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &err) &&
	    !g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
		dlog_print(DLOG_ERROR, TAG, "state file %s unreadable: %s: %s not changed", path.c_str(), err->message,
			   key);
		ret = -EBADMSG;
	} else if (value) {
		g_key_file_set_value(kf, grp, key, value);
	} else if (!g_key_file_remove_key(kf, grp, key, NULL)) {
		ret = -ENOENT;
	}
	if (ret == 0) {
		gsize len = 0;
		gchar *data = g_key_file_to_data(kf, &len, NULL);
		ret = tnhost_write_file_atomic(path.c_str(), data, len, 0644);
		g_free(data);
	}
	if (err)
		g_error_free(err);
	g_key_file_free(kf);
	flock(lfd, LOCK_UN);
	close(lfd);
	return ret;
}

// Reads the key "fail.<call>" from the file's default group: with fail.open=-5, the call "open"
// gives -5. A missing key or text that is not a number gives 0.
int _tnhost_scripted_failure(const char *file, const char *call)
{
	char *v = tnhost_state_get(file, NULL, (std::string("fail.") + call).c_str());
	int code = v ? atoi(v) : 0;
	free(v);
	return code;
}

int tnhost_state_set(const char *file, const char *group, const char *key, const char *value)
{
	if (!value)
		return -EINVAL;
	return _tnhost_state_rewrite(file, group, key, value);
}

int tnhost_state_unset(const char *file, const char *group, const char *key)
{
	return _tnhost_state_rewrite(file, group, key, NULL);
}

static void _tnhost_state_dir_changed(const char *, const char *name, void *)
{
	// The shortest name accepted has one character before the suffix, as in "a.ini"; ".ini" alone
	// is 4 long and is dropped.
	size_t n = strlen(name);
	if (n < 5 || strcmp(name + n - 4, ".ini") != 0)
		return;
	std::string file(name, n - 4);
	// Callbacks may add or remove watches, which would upset a walk over the live list. The
	// matches are therefore copied first, and each id is looked up again before its call, so a
	// watch removed by an earlier callback is not called.
	std::vector<state_watch> targets;
	for (const state_watch &w : state_watches)
		if (w.file == file)
			targets.push_back(w);
	for (const state_watch &w : targets) {
		bool alive = false;
		for (const state_watch &x : state_watches)
			alive = alive || x.id == w.id;
		if (alive)
			w.cb(file.c_str(), w.data);
	}
}

// The first watch also starts the shared directory watch. Ids count up from 1, leaving 0 to mean
// failure.
unsigned tnhost_state_watch(const char *file, tnhost_state_cb cb, void *data)
{
	if (!_tnhost_state_name_ok(file) || !cb)
		return 0;
	if (!state_dir_watch_id) {
		char *dir = tnhost_path("state");
		state_dir_watch_id = tnhost_dir_watch(dir, _tnhost_state_dir_changed, NULL);
		free(dir);
		if (!state_dir_watch_id)
			return 0;
	}
	state_watch w = {state_next_id++, file, cb, data};
	state_watches.push_back(w);
	return w.id;
}

void tnhost_state_unwatch(unsigned id)
{
	for (size_t i = 0; i < state_watches.size(); i++) {
		if (state_watches[i].id == id) {
			state_watches.erase(state_watches.begin() + (long)i);
			break;
		}
	}
	// The directory watch goes with the last watch, and clearing its id lets the next registration
	// start a new one.
	if (state_watches.empty() && state_dir_watch_id) {
		tnhost_dir_unwatch(state_dir_watch_id);
		state_dir_watch_id = 0;
	}
}

// Returns a non-blocking descriptor that the caller closes, or a negative errno.
int tnhost_state_watch_fd(void)
{
	int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (fd < 0)
		return -errno;
	char *dir = tnhost_path("state");
	tnhost_mkdirs(dir, 0755);
	// Covers files written in place or renamed into the folder, and those renamed away or deleted.
	int wd = inotify_add_watch(fd, dir, IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE);
	// Saved at once, because free() and close() may overwrite errno before it is returned.
	int err = errno;
	free(dir);
	if (wd < 0) {
		close(fd);
		return -err;
	}
	return fd;
}

// Reads until the queue is empty instead of stopping at the first match, so events already handled
// do not leave the descriptor readable. Many changes to the file give a single true.
bool tnhost_state_watch_fd_changed(int fd, const char *file)
{
	std::string name = std::string(file ? file : "") + ".ini";
	bool changed = false;
	alignas(struct inotify_event) char buf[4096];
	ssize_t r;
	while ((r = read(fd, buf, sizeof(buf))) > 0) {
		for (char *p = buf; p < buf + r;) {
			struct inotify_event *ev = reinterpret_cast<struct inotify_event *>(p);
			// Records vary in length: a 16-byte header followed by len bytes of padded name, so a
			// len of 16 moves on by 32.
			p += sizeof(*ev) + ev->len;
			/* A lost event may have been ours; so may the folder's removal. */
			if (ev->mask & (IN_Q_OVERFLOW | IN_IGNORED))
				changed = true;
			else if (ev->len && name == ev->name)
				changed = true;
		}
	}
	return changed;
}

// The extra slot stays zero from calloc and ends the array, so no items still gives a valid, empty
// list.
static char **_tnhost_strv_new(const std::vector<std::string> &items)
{
	char **v = static_cast<char **>(calloc(items.size() + 1, sizeof(char *)));
	if (!v)
		return NULL;
	for (size_t i = 0; i < items.size(); i++)
		v[i] = strdup(items[i].c_str());
	return v;
}

// Fills two parallel lists, values[i] belonging to keys[i], which the caller frees along with
// their strings. A missing file or group gives 0 with empty lists, an unreadable file -EBADMSG
// with empty lists; on -EINVAL the outputs are not touched.
int tnhost_state_group(const char *file, const char *group, char ***keys, char ***values)
{
	if (!_tnhost_state_name_ok(file) || !keys || !values)
		return -EINVAL;
	std::string path = _tnhost_state_path(file);
	GKeyFile *kf = g_key_file_new();
	GError *err = NULL;
	int ret = 0;
	std::vector<std::string> ks, vs;
	if (g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, &err)) {
		gchar **names = g_key_file_get_keys(kf, group ? group : file, NULL, NULL);
		for (gchar **k = names; k && *k; k++) {
			gchar *v = g_key_file_get_value(kf, group ? group : file, *k, NULL);
			if (v) {
				ks.push_back(*k);
				vs.push_back(v);
				g_free(v);
			}
		}
		g_strfreev(names);
	} else if (!g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
		dlog_print(DLOG_ERROR, TAG, "state file %s unreadable: %s", path.c_str(), err->message);
		ret = -EBADMSG;
	}
	if (err)
		g_error_free(err);
	g_key_file_free(kf);
	*keys = _tnhost_strv_new(ks);
	*values = _tnhost_strv_new(vs);
	return ret;
}
