/* Storage callbacks: engine keys as files in the offline folder. */
#include "tncs-diskcache.h"

#include "../tn-server-log.h"
#include "tncs-prefetch-manager.h"
#include "tncs-util.h"

#include <tn-library-path-helper.h>

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Stores the engine's data as one file per key and hands the engine a table of callbacks for it.
// Each callback turns the key into a path, and alloc, write and read then share one cached
// descriptor that is reopened when the key changes. A flag set from outside makes alloc, write and
// key-map calls fail while reads, closes and deletes go on. Key maps are copied and passed to the
// main loop, where they are recorded.
#define TNCS_STORAGE_PATH_MAX 4096

// Goes with storage_path: either the descriptor is open and the path names its file, or it is -1
// and the path is empty. Both change together.
static int storage_fd = -1;
static char storage_path[TNCS_STORAGE_PATH_MAX];
/* Set from the main loop, read on the engine thread. */
static gint storage_writes_refused;

// One key map on its way to the main loop. It owns both texts; the main-loop callback frees them
// and the struct.
typedef struct {
	char *key;
	char *uri;
	int hint;
} tncs_key_map_s;

char *tncs_storage_get_path(const char *key)
{
	if (!key || !*key || strcmp(key, ".") == 0 || strcmp(key, "..") == 0 || strchr(key, '/')) {
		TNS_LOGE("refused storage key '%s'", key ? key : "(null)");
		return NULL;
	}
	char *dir = tn_lib_path_get_xeng_offline_cache();
	if (!dir)
		return NULL;
	// The folder text and the key are joined with nothing between them, so key "abc" gives the
	// folder text followed by "abc.tn".
	char *path = g_strdup_printf("%s%s.%s", dir, key, "tn");
	free(dir);
	// Cut to 4095 characters, so the path fits storage_path with its terminator and later
	// comparisons against the cached path still match.
	if (strlen(path) >= TNCS_STORAGE_PATH_MAX)
		path[TNCS_STORAGE_PATH_MAX - 1] = 0;
	char *out = strdup(path);
	g_free(path);
	return out;
}

// With NULL it closes whatever is open; with a path, only when that is the open file. The slot is
// emptied even if close reports an error, so the same descriptor is not closed twice.
static void _close_fd(const char *path)
{
	if (storage_fd < 0 || (path && strcmp(path, storage_path) != 0))
		return;
	if (close(storage_fd) != 0)
		TNS_LOGE("close failed: %d, '%s'", errno, strerror(errno));
	storage_fd = -1;
	storage_path[0] = 0;
}

/* The key's file, opened or taken from the cache: its descriptor, or -1. */
static int _get_resource(const char *key)
{
	char *path = tncs_storage_get_path(key);
	if (!path)
		return -1;
	if (storage_fd >= 0 && strcmp(path, storage_path) == 0) {
		free(path);
		return storage_fd;
	}
	// There is one slot, so the previous file is closed before another is opened. If the open then
	// fails, the slot stays empty.
	_close_fd(NULL);
	int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0) {
		TNS_LOGE("Error opening file: %d, '%s'", errno, strerror(errno));
		free(path);
		return -1;
	}
	storage_fd = fd;
	snprintf(storage_path, sizeof(storage_path), "%s", path);
	free(path);
	return fd;
}

/* The engine's own "_" files belong to no download. */
static bool _tncs_storage_refused(const char *what, const char *key)
{
	// While the flag is set, key "abc" is refused and "_abc" passes; a NULL key counts as refused.
	// With the flag clear nothing is refused here, and bad keys are left to the path builder.
	if (!g_atomic_int_get(&storage_writes_refused) || (key && key[0] == '_'))
		return false;
	TNS_LOGE("%s refused key'%s': its download was booked stopped", what, key ? key : "");
	return true;
}

void tncs_storage_set_writes_refused(bool refused)
{
	g_atomic_int_set(&storage_writes_refused, refused ? 1 : 0);
}

int tncs_storage_alloc(void *, const char *key, uint32_t size)
{
	if (_tncs_storage_refused("alloc", key))
		return TNCS_STORAGE_ERROR_FAILED;
	int fd = _get_resource(key);
	if (fd < 0) {
		TNS_LOGE("alloc fail no res key'%s'", key ? key : "");
		return TNCS_STORAGE_ERROR_FAILED;
	}
	// Works in both directions: a longer size extends the file with zero bytes, a shorter one cuts
	// it.
	if (ftruncate(fd, (off_t)size) != 0) {
		TNS_LOGE("alloc fail ftruncate key'%s'", key);
		return TNCS_STORAGE_ERROR_FAILED;
	}
	return 0;
}

int tncs_storage_write(void *, const char *key, uint32_t offset, const void *data, uint32_t size)
{
	if (_tncs_storage_refused("write", key))
		return 0;
	int fd = _get_resource(key);
	if (fd < 0 || !data) {
		TNS_LOGE("write fail no res key'%s'", key ? key : "");
		return 0;
	}
	// The cached descriptor keeps its position from the previous call, so each write and read
	// seeks first.
	if (lseek(fd, (off_t)offset, SEEK_SET) != (off_t)offset) {
		TNS_LOGE("write fail lseek key'%s'", key);
		return 0;
	}
	ssize_t n = write(fd, data, size);
	if (n < 0) {
		TNS_LOGE("write fail key'%s' [%d]", key, errno);
		return 0;
	}
	// May be less than size, since a single write can store only part; the count tells the engine
	// how much was taken.
	return (int)n;
}

int tncs_storage_read(void *, const char *key, uint32_t offset, void *data, uint32_t size)
{
	char *path = tncs_storage_get_path(key);
	if (!path)
		return 0;
	// Checked before _get_resource, which creates missing files: without this, reading an unknown
	// key would leave an empty file behind and return 0 instead of the not-found code.
	bool exists = access(path, F_OK) == 0;
	free(path);
	if (!exists) {
		TNS_LOGE("read fail not found key'%s'", key);
		return TNCS_STORAGE_ERROR_NOT_FOUND;
	}
	int fd = _get_resource(key);
	if (fd < 0 || !data) {
		TNS_LOGE("read fail no res key'%s'", key);
		return 0;
	}
	if (lseek(fd, (off_t)offset, SEEK_SET) != (off_t)offset) {
		TNS_LOGE("read fail lseek key'%s'", key);
		return 0;
	}
	ssize_t n = read(fd, data, size);
	if (n < 0) {
		TNS_LOGE("read fail key'%s' [%d]", key, errno);
		return 0;
	}
	// At or past the end of the file this is 0, the same value as a failed read.
	return (int)n;
}

int tncs_storage_close(void *, const char *key)
{
	char *path = tncs_storage_get_path(key);
	// A refused key gives no path and must not reach _close_fd, where NULL would close whichever
	// file is open.
	if (path)
		_close_fd(path);
	free(path);
	return 0;
}

int tncs_storage_delete(void *, const char *key)
{
	char *path = tncs_storage_get_path(key);
	if (!path)
		return 0;
	if (access(path, F_OK) == 0) {
		// Closing first empties the cache slot. Otherwise a later write to the same key would
		// match the cached path and go to the removed file.
		_close_fd(path);
		if (remove(path) == 0)
			sync();
		else
			TNS_LOGE("remove fail key'%s' [%d]", key, errno);
	}
	free(path);
	return 0;
}

static int _tncs_storage_sixth(void *, const char *)
{
	return 0;
}

static const TnStorageCallbacks tncs_storage_cbs = {
	tncs_storage_alloc, tncs_storage_write, tncs_storage_read,
	tncs_storage_close, tncs_storage_delete, _tncs_storage_sixth,
};

const TnStorageCallbacks *tncs_diskcache_get_storage_callbacks(void)
{
	return &tncs_storage_cbs;
}

// Runs on the main loop and owns the struct it is given: everything is freed here, whether or not
// the key was recorded.
static void _tncs_store_key_map_safe_cb(void *data)
{
	tncs_key_map_s *m = (tncs_key_map_s *)data;
	char *path = tncs_storage_get_path(m->key);
	TNS_LOGI("key map [%s] -> [%s] hint[%d] path[%s]", m->key, m->uri ? m->uri : "", m->hint,
		 path ? path : "(refused)");
	/* A key that names no file of the offline folder is never recorded. */
	if (path && m->uri)
		tncs_prefetch_update_track_key_map(m->key, m->uri, m->hint);
	free(path);
	free(m->key);
	free(m->uri);
	free(m);
}

void tncs_store_key_map_cb(void *, const char *key, const char *uri, int hint)
{
	TNS_LOGI("store key map key[%s] descriptor[%s] hint[%d]", key ? key : "", uri ? uri : "", hint);
	/* No file of it was stored: no record names one. */
	if (!key || _tncs_storage_refused("key map", key))
		return;
	tncs_key_map_s *m = (tncs_key_map_s *)calloc(1, sizeof(*m));
	if (!m)
		return;
	// The texts are copied because the work happens later, after this call has returned to the
	// engine.
	m->key = strdup(key);
	m->uri = uri ? strdup(uri) : NULL;
	m->hint = hint;
	tncs_util_run_on_main_loop(_tncs_store_key_map_safe_cb, m);
}

void tncs_diskcache_deinit(void)
{
	// The refusal flag is cleared as well, so it does not carry over to an engine created later.
	_close_fd(NULL);
	tncs_storage_set_writes_refused(false);
}
