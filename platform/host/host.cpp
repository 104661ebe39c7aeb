/* Host root, files, records, app registry and running state. */
#include "tnhost.h"

#include <dlog.h>

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#define TAG "TNHOST"

static pthread_mutex_t host_lock = PTHREAD_MUTEX_INITIALIZER;
static char *host_root;
static char *host_app_id;
static bool host_app_id_read;

extern "C" void _tnhost_set_app_id(const char *app_id);

const char *tnhost_root(void)
{
	pthread_mutex_lock(&host_lock);
	if (!host_root) {
		const char *env = getenv("TN_HOST_ROOT");
		if (env && *env) {
			host_root = g_strdup(env);
		} else {
			const char *home = getenv("HOME");
			host_root = g_strdup_printf("%s/.local/share/tunelox-host", home && *home ? home : "/tmp");
		}
		size_t n = strlen(host_root);
		while (n > 1 && host_root[n - 1] == '/')
			host_root[--n] = '\0';
	}
	const char *r = host_root;
	pthread_mutex_unlock(&host_lock);
	return r;
}

char *tnhost_path(const char *rel)
{
	std::string p = tnhost_root();
	if (rel && *rel) {
		p += "/";
		p += rel;
	}
	return strdup(p.c_str());
}

int tnhost_mkdirs(const char *path, int mode)
{
	if (!path || !*path)
		return -EINVAL;
	/* Mostly the folder is there already: one call, not one per part. */
	if (mkdir(path, mode) == 0 || errno == EEXIST)
		return 0;
	if (errno != ENOENT)
		return -errno;
	std::string p = path;
	for (size_t i = 1; i <= p.size(); i++) {
		if (i == p.size() || p[i] == '/') {
			std::string part = p.substr(0, i);
			if (mkdir(part.c_str(), mode) < 0 && errno != EEXIST)
				return -errno;
		}
	}
	return 0;
}

static int _tnhost_write_all(int fd, const void *data, size_t len)
{
	const char *p = static_cast<const char *>(data);
	while (len > 0) {
		ssize_t w = write(fd, p, len);
		if (w < 0) {
			if (errno == EINTR)
				continue;
			return -errno;
		}
		p += w;
		len -= (size_t)w;
	}
	return 0;
}

/* Durable writes made on the main thread while its loop runs are grouped:
 * each file is written and renamed at once (a crash of the process loses
 * nothing: the kernel holds it), and a read-only descriptor of it is kept
 * until the loop is about to sleep, where the iteration's group is handed
 * to the syncer thread, which makes it durable together: the first fsync
 * commits the others' data with it, so the group costs one journal commit
 * instead of one per write, and the main thread never waits for the disk.
 * The files the renames replaced are held in the group too, so that the
 * syncer, not the main thread, ends them. Other threads, and processes
 * without our main loop, sync each write before its rename. */
static pthread_mutex_t durable_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t durable_cond = PTHREAD_COND_INITIALIZER;
static bool durable_grouping;
static pthread_t durable_thread;
/* A file of the group: a new file's read-only descriptor to sync, or a
 * descriptor of the file it replaced, only to close (below). */
struct durable_fd {
	int fd;
	bool sync;
};
/* The iteration's group, then the groups handed to the syncer. */
static std::vector<durable_fd> durable_fds;
static std::vector<durable_fd> durable_handed;
/* The process whose syncer runs (a forked child has none), and whether it
 * is syncing a group now. */
static pid_t durable_syncer_pid;
static bool durable_syncing;
/* More pending files than this are synced at once rather than held open. */
#define DURABLE_MAX_PENDING 256

static void _tnhost_durable_sync(const std::vector<durable_fd> &fds)
{
	for (const durable_fd &f : fds) {
		if (f.sync && fsync(f.fd) < 0)
			dlog_print(DLOG_ERROR, TAG, "a grouped write did not reach the disk: %s", strerror(errno));
		close(f.fd);
	}
}

int _tnhost_thread_start_detached(void *(*fn)(void *), void *arg)
{
	sigset_t all, old;
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &old);
	pthread_t t;
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
	int err = pthread_create(&t, &attr, fn, arg);
	pthread_attr_destroy(&attr);
	pthread_sigmask(SIG_SETMASK, &old, NULL);
	return err;
}

/* The syncer: waits for handed groups, without a timer, for the process's
 * life. */
static void *_tnhost_durable_syncer(void *)
{
	pthread_mutex_lock(&durable_lock);
	for (;;) {
		while (durable_handed.empty())
			pthread_cond_wait(&durable_cond, &durable_lock);
		std::vector<durable_fd> fds;
		fds.swap(durable_handed);
		durable_syncing = true;
		pthread_mutex_unlock(&durable_lock);
		_tnhost_durable_sync(fds);
		pthread_mutex_lock(&durable_lock);
		durable_syncing = false;
		pthread_cond_broadcast(&durable_cond);
	}
	return NULL;
}

/* True when this process's syncer runs or could be started. Under
 * durable_lock. */
static bool _tnhost_durable_syncer_up(void)
{
	if (durable_syncer_pid == getpid())
		return true;
	bool up = _tnhost_thread_start_detached(_tnhost_durable_syncer, NULL) == 0;
	if (up) {
		durable_syncer_pid = getpid();
		/* A forked child's copies of its parent's group: the parent's
		 * syncer syncs them. */
		for (const durable_fd &f : durable_handed)
			close(f.fd);
		durable_handed.clear();
	}
	return up;
}

/* At exit everything written is synced before the process ends: what the
 * syncer holds, then what is left. */
static void _tnhost_durable_flush_at_exit(void)
{
	std::vector<durable_fd> fds;
	pthread_mutex_lock(&durable_lock);
	fds.swap(durable_fds);
	if (durable_syncer_pid == getpid())
		while (!durable_handed.empty() || durable_syncing)
			pthread_cond_wait(&durable_cond, &durable_lock);
	pthread_mutex_unlock(&durable_lock);
	_tnhost_durable_sync(fds);
}

void _tnhost_durable_group(void)
{
	pthread_mutex_lock(&durable_lock);
	if (!durable_grouping) {
		durable_grouping = true;
		durable_thread = pthread_self();
		atexit(_tnhost_durable_flush_at_exit);
	}
	pthread_mutex_unlock(&durable_lock);
}

void _tnhost_durable_flush(void)
{
	std::vector<durable_fd> fds;
	pthread_mutex_lock(&durable_lock);
	if (durable_fds.empty()) {
		pthread_mutex_unlock(&durable_lock);
		return;
	}
	if (_tnhost_durable_syncer_up()) {
		durable_handed.insert(durable_handed.end(), durable_fds.begin(), durable_fds.end());
		durable_fds.clear();
		pthread_cond_broadcast(&durable_cond);
	} else {
		fds.swap(durable_fds);
	}
	pthread_mutex_unlock(&durable_lock);
	/* No syncer (no thread to be had): the loop syncs the group itself. */
	_tnhost_durable_sync(fds);
}

/* True when fd was taken into the pending group, which syncs it (when
 * sync) and closes it. */
static bool _tnhost_durable_defer(int fd, bool sync)
{
	pthread_mutex_lock(&durable_lock);
	bool defer = durable_grouping && pthread_equal(durable_thread, pthread_self()) &&
		     durable_fds.size() + durable_handed.size() < DURABLE_MAX_PENDING;
	if (defer)
		durable_fds.push_back({fd, sync});
	pthread_mutex_unlock(&durable_lock);
	return defer;
}

int tnhost_write_file_atomic(const char *path, const void *data, size_t len, int mode)
{
	if (!path)
		return -EINVAL;
	gchar *dir = g_path_get_dirname(path);
	gchar *base = g_path_get_basename(path);
	gchar *tmp = g_strdup_printf("%s/.%s.XXXXXX", dir, base);
	g_free(dir);
	g_free(base);

	int fd = mkostemp(tmp, O_CLOEXEC);
	if (fd < 0) {
		int err = -errno;
		g_free(tmp);
		return err;
	}
	int ret = _tnhost_write_all(fd, data, len);
	if (ret == 0 && fchmod(fd, (mode_t)mode) < 0)
		ret = -errno;
	/* The group keeps a read-only descriptor: closing a written one after
	 * the rename would tell folder watches of a change that is no change. */
	int ro = ret == 0 ? open(tmp, O_RDONLY | O_CLOEXEC) : -1;
	bool grouped = ro >= 0 && _tnhost_durable_defer(ro, true);
	if (!grouped) {
		if (ro >= 0)
			close(ro);
		if (ret == 0 && fsync(fd) < 0)
			ret = -errno;
	}
	if (close(fd) < 0 && ret == 0)
		ret = -errno;
	/* The rename drops the file it replaces, whose release (its blocks
	 * freed, its inode ended) the rename would do on this thread: the group
	 * holds it and the syncer lets it go, which halves the rename here. */
	if (grouped && ret == 0) {
		int replaced = open(path, O_PATH | O_CLOEXEC);
		if (replaced >= 0 && !_tnhost_durable_defer(replaced, false))
			close(replaced);
	}
	if (ret == 0 && rename(tmp, path) < 0)
		ret = -errno;
	if (ret != 0)
		unlink(tmp);
	g_free(tmp);
	return ret;
}

int tnhost_read_file(const char *path, size_t max, char **data, size_t *len)
{
	if (!path || !data)
		return -EINVAL;
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -errno;
	std::string buf;
	char chunk[4096];
	for (;;) {
		ssize_t r = read(fd, chunk, sizeof(chunk));
		if (r < 0) {
			if (errno == EINTR)
				continue;
			int err = -errno;
			close(fd);
			return err;
		}
		if (r == 0)
			break;
		if (buf.size() + (size_t)r > max) {
			close(fd);
			return -EFBIG;
		}
		buf.append(chunk, (size_t)r);
	}
	close(fd);
	char *out = static_cast<char *>(malloc(buf.size() + 1));
	if (!out)
		return -ENOMEM;
	memcpy(out, buf.data(), buf.size());
	out[buf.size()] = '\0';
	*data = out;
	if (len)
		*len = buf.size();
	return 0;
}

int tnhost_record_append(const char *rel, const char *line)
{
	if (!rel || !line)
		return -EINVAL;
	char *path = tnhost_path((std::string("run/") + rel).c_str());
	gchar *dir = g_path_get_dirname(path);
	tnhost_mkdirs(dir, 0755);
	g_free(dir);
	int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
	free(path);
	if (fd < 0)
		return -errno;
	std::string l = line;
	l += "\n";
	int ret = _tnhost_write_all(fd, l.data(), l.size());
	close(fd);
	return ret;
}

char *tnhost_json_quote(const char *text)
{
	std::string out = "\"";
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p; p++) {
		switch (*p) {
		case '"': out += "\\\""; break;
		case '\\': out += "\\\\"; break;
		case '\n': out += "\\n"; break;
		case '\r': out += "\\r"; break;
		case '\t': out += "\\t"; break;
		default:
			if (*p < 0x20) {
				char esc[8];
				snprintf(esc, sizeof(esc), "\\u%04x", *p);
				out += esc;
			} else {
				out += (char)*p;
			}
		}
	}
	out += "\"";
	return strdup(out.c_str());
}

void tnhost_reset(void)
{
	pthread_mutex_lock(&host_lock);
	g_free(host_root);
	host_root = NULL;
	g_free(host_app_id);
	host_app_id = NULL;
	host_app_id_read = false;
	pthread_mutex_unlock(&host_lock);
}

const char *tnhost_app_id(void)
{
	pthread_mutex_lock(&host_lock);
	if (!host_app_id_read) {
		const char *env = getenv("TN_APP_ID");
		if (env && *env)
			host_app_id = g_strdup(env);
		host_app_id_read = true;
	}
	const char *id = host_app_id;
	pthread_mutex_unlock(&host_lock);
	return id;
}

void _tnhost_set_app_id(const char *app_id)
{
	pthread_mutex_lock(&host_lock);
	g_free(host_app_id);
	host_app_id = g_strdup(app_id);
	host_app_id_read = true;
	pthread_mutex_unlock(&host_lock);
}

/* ---- registry ------------------------------------------------------------ */

static char *_tnhost_registry_path(void)
{
	return tnhost_path("apps/registry.ini");
}

void tnhost_app_info_clear(tnhost_app_info_s *info)
{
	if (!info)
		return;
	g_free(info->app_id);
	g_free(info->exec);
	g_free(info->type);
	g_free(info->package);
	g_free(info->version);
	g_free(info->icon);
	memset(info, 0, sizeof(*info));
}

/* The registry as last parsed, with the identity of the file it came from:
 * lookups run on every preference access and message-port sender check, so
 * the file is parsed again only when a stat shows it replaced or changed. */
static pthread_mutex_t registry_cache_lock = PTHREAD_MUTEX_INITIALIZER;
static GKeyFile *registry_cache;
static std::string registry_cache_path;
static struct stat registry_cache_st;
/* Whether the identity can tell every later change: see below. */
static bool registry_cache_settled;
/* Counts the parses: what was read from one parse holds while it stays. */
static unsigned long registry_cache_parses;
/* The last app whose package was asked, and the parse that said it. */
static std::string package_cache_app;
static std::string package_cache_package;
static unsigned long package_cache_parse;

/* File times advance in clock ticks, and a replaced file may get the inode
 * number of one removed before. A file last changed well over a tick
 * before it was read cannot be rewritten with the same times; one changed
 * just before is parsed again on the next lookup. */
#define REGISTRY_SETTLE_NS (50LL * 1000 * 1000)

static bool _tnhost_registry_same_file(const struct stat *a, const struct stat *b)
{
	return a->st_dev == b->st_dev && a->st_ino == b->st_ino && a->st_size == b->st_size &&
	       a->st_mtim.tv_sec == b->st_mtim.tv_sec && a->st_mtim.tv_nsec == b->st_mtim.tv_nsec &&
	       a->st_ctim.tv_sec == b->st_ctim.tv_sec && a->st_ctim.tv_nsec == b->st_ctim.tv_nsec;
}

/* Called with registry_cache_lock held: the parsed registry, or NULL when
 * the file is missing or unreadable. The stat is taken before the parse, so
 * the cached content is never older than the identity it is kept under. */
static GKeyFile *_tnhost_registry_get(void)
{
	char *path = _tnhost_registry_path();
	/* Before the stat: any change after it is later than this. */
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	struct stat st;
	if (stat(path, &st) != 0) {
		free(path);
		return NULL;
	}
	if (registry_cache && registry_cache_settled && registry_cache_path == path &&
	    _tnhost_registry_same_file(&st, &registry_cache_st)) {
		free(path);
		return registry_cache;
	}
	GKeyFile *kf = g_key_file_new();
	if (!g_key_file_load_from_file(kf, path, G_KEY_FILE_NONE, NULL)) {
		g_key_file_free(kf);
		free(path);
		return NULL;
	}
	if (registry_cache)
		g_key_file_free(registry_cache);
	registry_cache = kf;
	registry_cache_parses++;
	registry_cache_path = path;
	registry_cache_st = st;
	long long age = (now.tv_sec - st.st_ctim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_ctim.tv_nsec);
	registry_cache_settled = age > REGISTRY_SETTLE_NS;
	free(path);
	return kf;
}

int tnhost_registry_lookup(const char *app_id, tnhost_app_info_s *info)
{
	if (!app_id || !info)
		return -EINVAL;
	memset(info, 0, sizeof(*info));
	pthread_mutex_lock(&registry_cache_lock);
	GKeyFile *kf = _tnhost_registry_get();
	if (!kf || !g_key_file_has_group(kf, app_id)) {
		pthread_mutex_unlock(&registry_cache_lock);
		return -ENOENT;
	}
	info->app_id = g_strdup(app_id);
	info->exec = g_key_file_get_string(kf, app_id, "exec", NULL);
	info->type = g_key_file_get_string(kf, app_id, "type", NULL);
	info->package = g_key_file_get_string(kf, app_id, "package", NULL);
	info->version = g_key_file_get_string(kf, app_id, "version", NULL);
	info->icon = g_key_file_get_string(kf, app_id, "icon", NULL);
	if (!info->package)
		info->package = g_strdup(app_id);
	if (!info->type)
		info->type = g_strdup("service");
	if (!info->version)
		info->version = g_strdup("1.0.0");
	pthread_mutex_unlock(&registry_cache_lock);
	return 0;
}

char **tnhost_registry_apps_of(const char *package)
{
	if (!package)
		return NULL;
	GPtrArray *ids = g_ptr_array_new();
	pthread_mutex_lock(&registry_cache_lock);
	GKeyFile *kf = _tnhost_registry_get();
	gchar **groups = kf ? g_key_file_get_groups(kf, NULL) : NULL;
	for (int i = 0; groups && groups[i]; i++) {
		gchar *pkg = g_key_file_get_string(kf, groups[i], "package", NULL);
		if (g_strcmp0(pkg ? pkg : groups[i], package) == 0)
			g_ptr_array_add(ids, g_strdup(groups[i]));
		g_free(pkg);
	}
	g_strfreev(groups);
	pthread_mutex_unlock(&registry_cache_lock);
	if (ids->len == 0) {
		g_ptr_array_free(ids, TRUE);
		return NULL;
	}
	g_ptr_array_add(ids, NULL);
	return (char **)g_ptr_array_free(ids, FALSE);
}

/* Runs fn with an exclusive lock on <path>.lock, so concurrent rewrites of
 * one ini file by several processes do not lose each other's keys. */
template <typename Fn>
static int _tnhost_with_file_lock(const char *path, Fn fn)
{
	std::string lockpath = std::string(path) + ".lock";
	int fd = open(lockpath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0)
		return -errno;
	while (flock(fd, LOCK_EX) < 0 && errno == EINTR)
		;
	int ret = fn();
	flock(fd, LOCK_UN);
	close(fd);
	return ret;
}

/* Rewrites the registry under its lock: edit changes the parsed file and
 * returns 0 to have it written, or an error to leave it as it is. */
template <typename Fn>
static int _tnhost_registry_rewrite(Fn edit)
{
	char *dir = tnhost_path("apps");
	int ret = tnhost_mkdirs(dir, 0755);
	free(dir);
	if (ret < 0)
		return ret;
	char *path = _tnhost_registry_path();
	ret = _tnhost_with_file_lock(path, [&]() {
		GKeyFile *kf = g_key_file_new();
		g_key_file_load_from_file(kf, path, G_KEY_FILE_KEEP_COMMENTS, NULL);
		int r = edit(kf);
		if (r == 0) {
			gsize len = 0;
			gchar *data = g_key_file_to_data(kf, &len, NULL);
			r = tnhost_write_file_atomic(path, data, len, 0644);
			g_free(data);
		}
		g_key_file_free(kf);
		return r;
	});
	free(path);
	return ret;
}

int tnhost_registry_add(const char *app_id, const char *exec, const char *type,
			const char *package, const char *version)
{
	if (!app_id || !*app_id || !exec)
		return -EINVAL;
	return _tnhost_registry_rewrite([&](GKeyFile *kf) {
		g_key_file_remove_group(kf, app_id, NULL);
		g_key_file_set_string(kf, app_id, "exec", exec);
		g_key_file_set_string(kf, app_id, "type", type ? type : "service");
		g_key_file_set_string(kf, app_id, "package", package ? package : app_id);
		g_key_file_set_string(kf, app_id, "version", version ? version : "1.0.0");
		return 0;
	});
}

int tnhost_registry_set_icon(const char *app_id, const char *icon)
{
	if (!app_id || !*app_id || (icon && strchr(icon, '\n')))
		return -EINVAL;
	return _tnhost_registry_rewrite([&](GKeyFile *kf) {
		if (!g_key_file_has_group(kf, app_id))
			return -ENOENT;
		if (icon && *icon)
			g_key_file_set_string(kf, app_id, "icon", icon);
		else
			g_key_file_remove_key(kf, app_id, "icon", NULL);
		return 0;
	});
}

#define REGISTRY_META_PREFIX "metadata."

int tnhost_registry_set_metadata(const char *app_id, const char *key, const char *value)
{
	if (!app_id || !*app_id || !key || !*key || strchr(key, '\n') || (value && strchr(value, '\n')))
		return -EINVAL;
	std::string name = std::string(REGISTRY_META_PREFIX) + key;
	return _tnhost_registry_rewrite([&](GKeyFile *kf) {
		if (!g_key_file_has_group(kf, app_id))
			return -ENOENT;
		if (value)
			g_key_file_set_string(kf, app_id, name.c_str(), value);
		else
			g_key_file_remove_key(kf, app_id, name.c_str(), NULL);
		return 0;
	});
}

void tnhost_registry_metadata(const char *app_id, char ***keys, char ***values)
{
	*keys = NULL;
	*values = NULL;
	if (!app_id)
		return;
	pthread_mutex_lock(&registry_cache_lock);
	GKeyFile *kf = _tnhost_registry_get();
	gsize n = 0;
	gchar **all = kf ? g_key_file_get_keys(kf, app_id, &n, NULL) : NULL;
	GPtrArray *k = g_ptr_array_new();
	GPtrArray *v = g_ptr_array_new();
	size_t plen = strlen(REGISTRY_META_PREFIX);
	for (gsize i = 0; all && i < n; i++) {
		if (strncmp(all[i], REGISTRY_META_PREFIX, plen) != 0 || !all[i][plen])
			continue;
		gchar *val = g_key_file_get_string(kf, app_id, all[i], NULL);
		if (!val)
			continue;
		g_ptr_array_add(k, g_strdup(all[i] + plen));
		g_ptr_array_add(v, val);
	}
	g_strfreev(all);
	pthread_mutex_unlock(&registry_cache_lock);
	if (k->len) {
		g_ptr_array_add(k, NULL);
		g_ptr_array_add(v, NULL);
		*keys = (char **)g_ptr_array_free(k, FALSE);
		*values = (char **)g_ptr_array_free(v, FALSE);
	} else {
		g_ptr_array_free(k, TRUE);
		g_ptr_array_free(v, TRUE);
	}
}

void tnhost_strv_free(char **v)
{
	g_strfreev(v);
}

char *tnhost_package_of(const char *app_id)
{
	if (!app_id)
		return strdup("");
	/* Asked on every preference access and message-port check, nearly
	 * always for the same app: the answer of the current parse is kept. */
	std::string package = app_id;
	pthread_mutex_lock(&registry_cache_lock);
	GKeyFile *kf = _tnhost_registry_get();
	if (kf && package_cache_parse == registry_cache_parses && package_cache_app == app_id) {
		package = package_cache_package;
	} else if (kf && g_key_file_has_group(kf, app_id)) {
		gchar *p = g_key_file_get_string(kf, app_id, "package", NULL);
		if (p)
			package = p;
		g_free(p);
		package_cache_app = app_id;
		package_cache_package = package;
		package_cache_parse = registry_cache_parses;
	}
	pthread_mutex_unlock(&registry_cache_lock);
	return strdup(package.c_str());
}

/* ---- running state --------------------------------------------------------- */

static std::string _tnhost_pid_path(const char *app_id)
{
	char *p = tnhost_path((std::string("run/apps/") + app_id + ".pid").c_str());
	std::string s = p;
	free(p);
	return s;
}

/* Whether app_id's pid file is locked, and the pid written in it (0 when
 * not yet written). */
static bool _tnhost_app_lock_state(const char *app_id, pid_t *pid)
{
	*pid = 0;
	if (!app_id || !*app_id || strchr(app_id, '/'))
		return false;
	std::string path = _tnhost_pid_path(app_id);
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool locked = false;
	if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
		flock(fd, LOCK_UN);
	} else if (errno == EWOULDBLOCK) {
		locked = true;
		char buf[32] = {0};
		ssize_t r = pread(fd, buf, sizeof(buf) - 1, 0);
		if (r > 0)
			*pid = (pid_t)strtol(buf, NULL, 10);
	}
	close(fd);
	return locked;
}

pid_t tnhost_app_pid(const char *app_id)
{
	pid_t pid;
	return _tnhost_app_lock_state(app_id, &pid) ? pid : 0;
}

bool tnhost_app_is_running(const char *app_id)
{
	pid_t pid;
	return _tnhost_app_lock_state(app_id, &pid);
}

bool tnhost_pid_is_app(pid_t pid, const char *app_id)
{
	return pid > 0 && tnhost_app_pid(app_id) == pid;
}

static std::string _tnhost_launch_path(const char *app_id)
{
	char *p = tnhost_path((std::string("run/apps/") + app_id + ".launch").c_str());
	std::string s = p;
	free(p);
	return s;
}

/* The start time of a live process (field 22 of /proc/<pid>/stat, clock
 * ticks since boot): with the pid it names that one process, where the pid
 * alone names another after a restart or a long run. False when the
 * process is gone or a zombie (a detached program that died is init's
 * child until it is reaped, which a container's init may never do). */
static bool _tnhost_pid_start_time(pid_t pid, unsigned long long *start)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/stat", (int)pid);
	char *stat = NULL;
	size_t len = 0;
	if (tnhost_read_file(path, 4096, &stat, &len) < 0)
		return false;
	/* "<pid> (<comm>) <state> ...": the name may hold ')' itself. */
	const char *p = strrchr(stat, ')');
	bool alive = p && p[1] == ' ' && p[2] != 'Z' && p[2] != 'X' && p[2] != '\0';
	/* Fields are one space apart from the state (field 3) on. */
	const char *f = alive ? p + 2 : NULL;
	for (int field = 3; f && field < 22; field++) {
		f = strchr(f, ' ');
		if (f)
			f++;
	}
	alive = f && *f >= '0' && *f <= '9';
	if (alive) {
		char *end = NULL;
		errno = 0;
		*start = strtoull(f, &end, 10);
		alive = errno == 0 && (*end == ' ' || *end == '\n' || *end == '\0');
	}
	free(stat);
	return alive;
}

/* A record's text: "<pid> <start time>\n". */
static bool _tnhost_launch_record_parse(const char *text, pid_t *pid, unsigned long long *start)
{
	if (*text < '0' || *text > '9')
		return false;
	char *end = NULL;
	errno = 0;
	long n = strtol(text, &end, 10);
	if (errno || *end != ' ' || n <= 0 || n > INT_MAX)
		return false;
	const char *s = end + 1;
	if (*s < '0' || *s > '9')
		return false;
	*start = strtoull(s, &end, 10);
	if (errno || strcmp(end, "\n") != 0)
		return false;
	*pid = (pid_t)n;
	return true;
}

/* Whether the record names a live process by its pid and start time. */
static bool _tnhost_launch_record_live(const char *text, pid_t *pid)
{
	unsigned long long recorded = 0, start = 0;
	return _tnhost_launch_record_parse(text, pid, &recorded) && _tnhost_pid_start_time(*pid, &start) &&
	       start == recorded;
}

static std::string _tnhost_launch_record_read(const char *app_id)
{
	char *text = NULL;
	size_t len = 0;
	if (tnhost_read_file(_tnhost_launch_path(app_id).c_str(), 64, &text, &len) < 0)
		return "";
	std::string s = text;
	free(text);
	return s;
}

/* Records are written and removed under a lock of their folder, so a stale
 * one is never removed just as a new launch replaced it. The locked
 * descriptor (closing it unlocks), or -errno. */
static int _tnhost_launch_records_lock(void)
{
	char *dir = tnhost_path("run/apps");
	int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	int err = fd < 0 ? -errno : 0;
	free(dir);
	while (fd >= 0 && flock(fd, LOCK_EX) < 0) {
		if (errno == EINTR)
			continue;
		err = -errno;
		close(fd);
		fd = -1;
	}
	return fd >= 0 ? fd : err;
}

/* Removes app_id's record when it still reads text. */
static void _tnhost_launch_record_drop(const char *app_id, const std::string &text)
{
	int lock = _tnhost_launch_records_lock();
	if (lock < 0)
		return;
	if (_tnhost_launch_record_read(app_id) == text)
		unlink(_tnhost_launch_path(app_id).c_str());
	close(lock);
}

int tnhost_app_launched(const char *app_id, pid_t pid)
{
	if (!app_id || !*app_id || strchr(app_id, '/') || pid <= 0)
		return -EINVAL;
	char *dir = tnhost_path("run/apps");
	int ret = tnhost_mkdirs(dir, 0755);
	free(dir);
	if (ret < 0)
		return ret;
	/* A start that has ended already is not waited for. */
	unsigned long long start = 0;
	if (!_tnhost_pid_start_time(pid, &start))
		return 0;
	char buf[64];
	int n = snprintf(buf, sizeof(buf), "%d %llu\n", (int)pid, start);
	int lock = _tnhost_launch_records_lock();
	if (lock < 0)
		return lock;
	/* A start that runs already took no record away: it needs none. */
	if (tnhost_app_pid(app_id) != pid)
		ret = tnhost_write_file_atomic(_tnhost_launch_path(app_id).c_str(), buf, (size_t)n, 0644);
	close(lock);
	return ret;
}

void _tnhost_app_launch_done(const char *app_id, pid_t pid)
{
	if (!app_id || !*app_id || strchr(app_id, '/'))
		return;
	/* Read under the lock: a launcher that found the app not yet running
	 * writes its record under it, and then this process finds it. */
	int lock = _tnhost_launch_records_lock();
	if (lock < 0)
		return;
	std::string text = _tnhost_launch_record_read(app_id);
	pid_t named = 0;
	if (!text.empty() && _tnhost_launch_record_live(text.c_str(), &named) && named == pid)
		unlink(_tnhost_launch_path(app_id).c_str());
	close(lock);
}

bool tnhost_app_is_launching(const char *app_id)
{
	if (!app_id || !*app_id || strchr(app_id, '/'))
		return false;
	std::string text = _tnhost_launch_record_read(app_id);
	if (text.empty())
		return false;
	pid_t pid = 0;
	if (_tnhost_launch_record_live(text.c_str(), &pid))
		return true;
	/* Its start ended (or the record names no process): the first to see
	 * it takes it away. */
	_tnhost_launch_record_drop(app_id, text);
	return false;
}

bool tnhost_app_wait_launched(const char *app_id, int64_t deadline_us, unsigned step_us)
{
	bool running;
	while (!(running = tnhost_app_is_running(app_id)) && tnhost_app_is_launching(app_id) &&
	       g_get_monotonic_time() < deadline_us)
		g_usleep(step_us);
	return running;
}
