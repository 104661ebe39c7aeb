/* Preferences: one file per key in <root>/pkg/<package>/pref/, named after
 * the key ("%" as "%25", "/" as "%2F"), holding a type letter (i, d, b, s),
 * a newline and the value. Writes are atomic renames, so readers in any
 * process or thread see a whole old or a whole new value (a set to the value
 * the file holds only tells the watches); change callbacks come from an
 * inotify watch on the folder. */
#include "app_preference.h"

#include <dlog.h>
#include <tnhost.h>
#include <tnvalue.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#define TAG "TNHOST"

/* What a set gives a key's file. */
#define PREF_FILE_MODE 0644

/* Larger files are taken as damaged rather than read into memory. */
#define PREF_MAX_FILE (16u * 1024u * 1024u)
/* The atomic write's temporary ".<name>.XXXXXX" must fit NAME_MAX too. */
#define PREF_MAX_NAME (NAME_MAX - 8)

struct pref_callback {
	preference_changed_cb cb;
	void *data;
};

/* hostctl's "pref" verb works on a package it names. */
static pthread_mutex_t pref_lock = PTHREAD_MUTEX_INITIALIZER;
static char *pref_package_override;

/* Main thread only. */
static std::map<std::string, pref_callback> pref_callbacks;
static unsigned pref_watch_id;
static std::string pref_watch_dir;

extern "C" void _preference_use_package(const char *package);
extern "C" int _preference_get_text(const char *key, char *type, char **text);

void _preference_use_package(const char *package)
{
	pthread_mutex_lock(&pref_lock);
	free(pref_package_override);
	pref_package_override = package ? strdup(package) : NULL;
	pthread_mutex_unlock(&pref_lock);
}

static std::string _pref_escape(const char *key)
{
	std::string name;
	for (const char *p = key; *p; p++) {
		if (*p == '%')
			name += "%25";
		else if (*p == '/')
			name += "%2F";
		else
			name += *p;
	}
	return name;
}

/* The key of a file name; false for names our escaping never produces
 * (a stray file), so they are neither listed nor reported. */
static bool _pref_unescape(const char *name, std::string *key)
{
	key->clear();
	for (const char *p = name; *p; p++) {
		if (*p != '%') {
			*key += *p;
		} else if (strncmp(p, "%25", 3) == 0) {
			*key += '%';
			p += 2;
		} else if (strncmp(p, "%2F", 3) == 0) {
			*key += '/';
			p += 2;
		} else {
			return false;
		}
	}
	return !key->empty() && (*key)[0] != '.';
}

/* Keys are refused when empty, when their file would be hidden (a leading
 * "." also covers "." and "..": dot files are the atomic writes' temporary
 * files, which the folder watch skips) or when the name is too long. */
static bool _pref_key_ok(const char *key, const char *what)
{
	if (!key || !*key) {
		dlog_print(DLOG_ERROR, TAG, "%s: empty preference key", what);
		return false;
	}
	if (key[0] == '.') {
		dlog_print(DLOG_ERROR, TAG, "%s: preference key \"%s\" starts with '.'", what, key);
		return false;
	}
	if (_pref_escape(key).size() > PREF_MAX_NAME) {
		dlog_print(DLOG_ERROR, TAG, "%s: preference key \"%.32s...\" too long", what, key);
		return false;
	}
	return true;
}

/* <root>/pkg/<package>/pref: the app's package, or "host" for a process
 * that is no app. */
static std::string _pref_dir(void)
{
	std::string package;
	pthread_mutex_lock(&pref_lock);
	if (pref_package_override)
		package = pref_package_override;
	pthread_mutex_unlock(&pref_lock);
	if (package.empty()) {
		const char *app_id = tnhost_app_id();
		if (app_id) {
			char *p = tnhost_package_of(app_id);
			package = p;
			free(p);
		} else {
			package = "host";
		}
	}
	return std::string(tnhost_root()) + "/pkg/" + package + "/pref";
}

static std::string _pref_path(const char *key)
{
	return _pref_dir() + "/" + _pref_escape(key);
}

/* A set to the value the key's file already holds (the same bytes, and
 * the mode a set gives) rewrites nothing: the file is opened for writing and
 * closed again, which tells every watch of the folder of the set as the
 * rename does, so change callbacks still come after every set. A new file
 * and its rename, whose write-back on the file system was most of a set's
 * time, would change nothing a reader or a crash can see. A set that races
 * another process's takes effect when its value was read, before the
 * other's. false: the file is to be written. */
static bool _pref_same_value_told(const std::string &path, const std::string &content)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	struct stat st;
	bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == PREF_FILE_MODE &&
		    (size_t)st.st_size == content.size();
	if (same) {
		std::string stored(content.size() + 1, '\0');
		ssize_t n = pread(fd, &stored[0], stored.size(), 0);
		same = n == (ssize_t)content.size() && memcmp(stored.data(), content.data(), content.size()) == 0;
	}
	close(fd);
	if (!same)
		return false;
	int told = open(path.c_str(), O_WRONLY | O_CLOEXEC);
	if (told < 0)
		return false;
	close(told);
	return true;
}

static int _pref_write(const char *key, char type, const std::string &value)
{
	if (!_pref_key_ok(key, "preference_set"))
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	std::string dir = _pref_dir();
	int ret = tnhost_mkdirs(dir.c_str(), 0755);
	std::string content(1, type);
	content += '\n';
	content += value;
	std::string path = dir + "/" + _pref_escape(key);
	if (ret == 0 && !_pref_same_value_told(path, content))
		ret = tnhost_write_file_atomic(path.c_str(), content.data(), content.size(), PREF_FILE_MODE);
	if (ret == -ENOMEM)
		return PREFERENCE_ERROR_OUT_OF_MEMORY;
	if (ret < 0) {
		dlog_print(DLOG_ERROR, TAG, "preference %s: write failed: %s", key, strerror(-ret));
		return PREFERENCE_ERROR_IO_ERROR;
	}
	return PREFERENCE_ERROR_NONE;
}

/* Reads key's value text for the asked type (0: any, *stored tells). A
 * wrong type is the caller's mistake (invalid parameter); damaged content
 * is an I/O error. */
static int _pref_read(const char *key, char type, std::string *value, char *stored_type = NULL)
{
	if (!_pref_key_ok(key, "preference_get"))
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	std::string path = _pref_path(key);
	char *data = NULL;
	size_t len = 0;
	int ret = tnhost_read_file(path.c_str(), PREF_MAX_FILE, &data, &len);
	if (ret == -ENOENT)
		return PREFERENCE_ERROR_NO_KEY;
	if (ret == -ENOMEM)
		return PREFERENCE_ERROR_OUT_OF_MEMORY;
	if (ret < 0) {
		dlog_print(DLOG_ERROR, TAG, "preference %s: unreadable: %s", key, strerror(-ret));
		return PREFERENCE_ERROR_IO_ERROR;
	}
	bool well_formed = len >= 2 && data[1] == '\n' && strchr("idbs", data[0]) &&
			   memchr(data, '\0', len) == NULL;
	char stored = well_formed ? data[0] : '?';
	if (well_formed)
		value->assign(data + 2, len - 2);
	free(data);
	if (!well_formed) {
		dlog_print(DLOG_ERROR, TAG, "preference %s: damaged file (no valid type line)", key);
		return PREFERENCE_ERROR_IO_ERROR;
	}
	if (stored_type)
		*stored_type = stored;
	if (type && stored != type) {
		dlog_print(DLOG_ERROR, TAG, "preference %s holds type '%c', asked for '%c'", key, stored, type);
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	}
	/* A hand-written file may end with a newline; a string keeps its own. */
	if (stored != 's' && !value->empty() && value->back() == '\n')
		value->pop_back();
	return PREFERENCE_ERROR_NONE;
}

static int _pref_damaged(const char *key, char type, const std::string &text)
{
	dlog_print(DLOG_ERROR, TAG, "preference %s: damaged '%c' value \"%.64s\"", key, type, text.c_str());
	return PREFERENCE_ERROR_IO_ERROR;
}

/* hostctl: any key's type letter and value text (text freed by caller). */
int _preference_get_text(const char *key, char *type, char **text)
{
	if (!type || !text)
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	std::string value;
	int ret = _pref_read(key, 0, &value, type);
	if (ret != PREFERENCE_ERROR_NONE)
		return ret;
	*text = strdup(value.c_str());
	return *text ? PREFERENCE_ERROR_NONE : PREFERENCE_ERROR_OUT_OF_MEMORY;
}

int preference_set_int(const char *key, int value)
{
	return _pref_write(key, 'i', std::to_string(value));
}

int preference_get_int(const char *key, int *value)
{
	if (!value)
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	std::string text;
	int ret = _pref_read(key, 'i', &text);
	if (ret != PREFERENCE_ERROR_NONE)
		return ret;
	if (!tnvalue_parse_int(text.c_str(), value))
		return _pref_damaged(key, 'i', text);
	return PREFERENCE_ERROR_NONE;
}

int preference_set_double(const char *key, double value)
{
	/* Shortest text that reads back the same double, in any locale. */
	char buf[G_ASCII_DTOSTR_BUF_SIZE];
	return _pref_write(key, 'd', g_ascii_dtostr(buf, sizeof(buf), value));
}

int preference_get_double(const char *key, double *value)
{
	if (!value)
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	std::string text;
	int ret = _pref_read(key, 'd', &text);
	if (ret != PREFERENCE_ERROR_NONE)
		return ret;
	if (!tnvalue_parse_double(text.c_str(), value))
		return _pref_damaged(key, 'd', text);
	return PREFERENCE_ERROR_NONE;
}

int preference_set_boolean(const char *key, bool value)
{
	return _pref_write(key, 'b', value ? "true" : "false");
}

int preference_get_boolean(const char *key, bool *value)
{
	if (!value)
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	std::string text;
	int ret = _pref_read(key, 'b', &text);
	if (ret != PREFERENCE_ERROR_NONE)
		return ret;
	if (!tnvalue_parse_bool(text.c_str(), value))
		return _pref_damaged(key, 'b', text);
	return PREFERENCE_ERROR_NONE;
}

int preference_set_string(const char *key, const char *value)
{
	if (!value) {
		dlog_print(DLOG_ERROR, TAG, "preference_set_string: NULL value for %s", key ? key : "(null)");
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	}
	return _pref_write(key, 's', value);
}

int preference_get_string(const char *key, char **value)
{
	if (!value)
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	std::string text;
	int ret = _pref_read(key, 's', &text);
	if (ret != PREFERENCE_ERROR_NONE)
		return ret;
	*value = strdup(text.c_str());
	return *value ? PREFERENCE_ERROR_NONE : PREFERENCE_ERROR_OUT_OF_MEMORY;
}

int preference_remove(const char *key)
{
	if (!_pref_key_ok(key, "preference_remove"))
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	if (unlink(_pref_path(key).c_str()) == 0)
		return PREFERENCE_ERROR_NONE;
	if (errno == ENOENT)
		return PREFERENCE_ERROR_NO_KEY;
	dlog_print(DLOG_ERROR, TAG, "preference %s: remove failed: %s", key, strerror(errno));
	return PREFERENCE_ERROR_IO_ERROR;
}

/* The keys stored now, sorted; temporary and stray files left out. */
static int _pref_list(std::vector<std::string> *keys)
{
	std::string dir = _pref_dir();
	DIR *d = opendir(dir.c_str());
	if (!d) {
		if (errno == ENOENT)
			return PREFERENCE_ERROR_NONE;
		dlog_print(DLOG_ERROR, TAG, "preferences %s: %s", dir.c_str(), strerror(errno));
		return PREFERENCE_ERROR_IO_ERROR;
	}
	while (struct dirent *e = readdir(d)) {
		std::string key;
		if (e->d_name[0] != '.' && _pref_unescape(e->d_name, &key))
			keys->push_back(key);
	}
	closedir(d);
	std::sort(keys->begin(), keys->end());
	return PREFERENCE_ERROR_NONE;
}

int preference_remove_all(void)
{
	std::vector<std::string> keys;
	int ret = _pref_list(&keys);
	for (const std::string &key : keys) {
		int r = preference_remove(key.c_str());
		if (r != PREFERENCE_ERROR_NONE && r != PREFERENCE_ERROR_NO_KEY)
			ret = r;
	}
	return ret;
}

int preference_is_existing(const char *key, bool *existing)
{
	if (!existing || !_pref_key_ok(key, "preference_is_existing"))
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	struct stat st;
	if (lstat(_pref_path(key).c_str(), &st) == 0) {
		*existing = true;
		return PREFERENCE_ERROR_NONE;
	}
	if (errno == ENOENT || errno == ENOTDIR) {
		*existing = false;
		return PREFERENCE_ERROR_NONE;
	}
	dlog_print(DLOG_ERROR, TAG, "preference %s: %s", key, strerror(errno));
	return PREFERENCE_ERROR_IO_ERROR;
}

int preference_foreach_item(preference_item_cb callback, void *user_data)
{
	if (!callback)
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	/* Listed first, so a callback may set or remove keys safely. */
	std::vector<std::string> keys;
	int ret = _pref_list(&keys);
	if (ret != PREFERENCE_ERROR_NONE)
		return ret;
	for (const std::string &key : keys)
		if (!callback(key.c_str(), user_data))
			break;
	return PREFERENCE_ERROR_NONE;
}

static void _pref_dir_changed(const char *, const char *name, void *)
{
	std::string key;
	if (!_pref_unescape(name, &key))
		return;
	auto it = pref_callbacks.find(key);
	if (it == pref_callbacks.end())
		return;
	/* Copied: the callback may replace or unset itself. */
	pref_callback c = it->second;
	c.cb(key.c_str(), c.data);
}

static void _pref_unwatch(void)
{
	if (pref_watch_id)
		tnhost_dir_unwatch(pref_watch_id);
	pref_watch_id = 0;
	pref_watch_dir.clear();
}

int preference_set_changed_cb(const char *key, preference_changed_cb callback, void *user_data)
{
	if (!callback || !_pref_key_ok(key, "preference_set_changed_cb"))
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	std::string dir = _pref_dir();
	if (pref_watch_id && pref_watch_dir != dir) {
		/* The host root changed under us (tests): the old watches are moot. */
		dlog_print(DLOG_WARN, TAG, "preference folder moved to %s: dropping %zu callbacks",
			   dir.c_str(), pref_callbacks.size());
		pref_callbacks.clear();
		_pref_unwatch();
	}
	if (!pref_watch_id) {
		pref_watch_id = tnhost_dir_watch(dir.c_str(), _pref_dir_changed, NULL);
		if (!pref_watch_id)
			return PREFERENCE_ERROR_IO_ERROR;
		pref_watch_dir = dir;
	}
	pref_callbacks[key] = {callback, user_data};
	return PREFERENCE_ERROR_NONE;
}

int preference_unset_changed_cb(const char *key)
{
	if (!_pref_key_ok(key, "preference_unset_changed_cb"))
		return PREFERENCE_ERROR_INVALID_PARAMETER;
	if (pref_callbacks.erase(key) == 0)
		return PREFERENCE_ERROR_NO_KEY;
	if (pref_callbacks.empty())
		_pref_unwatch();
	return PREFERENCE_ERROR_NONE;
}
