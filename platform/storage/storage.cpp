/* Internal storage size: statvfs where the app's files go, unless
 * state/storage.ini [storage] overrides free_bytes and/or total_bytes
 * (decimal, 64-bit). */
#include "storage.h"

#include <dlog.h>
#include <tnhost.h>

#include <dirent.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#define TAG "TNHOST"
#define STORAGE_BLOCK 4096u

/* Sizes above 4 GiB must survive in block counts of 4 KiB. */
static_assert(sizeof(fsblkcnt_t) >= 8, "fsblkcnt_t must be 64-bit (_FILE_OFFSET_BITS=64)");

/* Reads an override: 1 set, 0 absent, -1 bad text (logged). */
static int _storage_override(const char *key, uint64_t *bytes)
{
	char *v = tnhost_state_get("storage", NULL, key);
	if (!v)
		return 0;
	bool ok = v[0] != '\0' && strspn(v, "0123456789") == strlen(v);
	if (ok) {
		errno = 0;
		unsigned long long n = strtoull(v, NULL, 10);
		ok = errno == 0;
		*bytes = (uint64_t)n;
	}
	if (!ok)
		dlog_print(DLOG_ERROR, TAG, "storage.ini: %s=\"%.64s\" is no byte count", key, v);
	free(v);
	return ok ? 1 : -1;
}

static uint64_t _storage_free(const struct statvfs *st)
{
	return (uint64_t)st->f_bavail * st->f_frsize;
}

/* The app's data folder, when it has one yet; else the host root. */
static std::string _storage_home(void)
{
	std::string home = tnhost_root();
	const char *app = tnhost_app_id();
	if (!app)
		return home;
	char *pkg = tnhost_package_of(app);
	std::string data = home + "/pkg/" + (pkg ? pkg : app) + "/data";
	free(pkg);
	struct stat sb;
	return stat(data.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode) ? data : home;
}

/* On the watch one file system holds all of an app's data. Here a folder
 * of the data folder may lie on a file system of its own (a small one
 * mounted for the offline files): the least free of them is the space
 * left, so writes that fail for want of it are foreseen. */
static int _storage_measure(struct statvfs *out)
{
	std::string home = _storage_home();
	struct stat home_sb;
	if (statvfs(home.c_str(), out) < 0 || stat(home.c_str(), &home_sb) < 0) {
		dlog_print(DLOG_ERROR, TAG, "statvfs(%s): %s", home.c_str(), strerror(errno));
		return -1;
	}
	DIR *d = opendir(home.c_str());
	while (struct dirent *e = d ? readdir(d) : NULL) {
		if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
			continue;
		std::string sub = home + "/" + e->d_name;
		struct stat sb;
		struct statvfs st;
		if (stat(sub.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode) && sb.st_dev != home_sb.st_dev &&
		    statvfs(sub.c_str(), &st) == 0 && _storage_free(&st) < _storage_free(out))
			*out = st;
	}
	if (d)
		closedir(d);
	return 0;
}

int storage_get_internal_memory_size(struct statvfs *buf)
{
	if (!buf)
		return STORAGE_ERROR_INVALID_PARAMETER;
	struct statvfs st;
	/* A fresh root may not exist yet; every program would make it anyway. */
	tnhost_mkdirs(tnhost_root(), 0755);
	if (_storage_measure(&st) < 0)
		return STORAGE_ERROR_OPERATION_FAILED;
	uint64_t free_bytes = 0, total_bytes = 0;
	int has_free = _storage_override("free_bytes", &free_bytes);
	int has_total = _storage_override("total_bytes", &total_bytes);
	if (has_free < 0 || has_total < 0)
		return STORAGE_ERROR_OPERATION_FAILED;
	if (has_free || has_total) {
		/* The missing half comes from the real file system, kept consistent. */
		uint64_t real_total = (uint64_t)st.f_blocks * st.f_frsize;
		uint64_t real_free = _storage_free(&st);
		if (!has_total)
			total_bytes = free_bytes > real_total ? free_bytes : real_total;
		if (!has_free)
			free_bytes = real_free < total_bytes ? real_free : total_bytes;
		if (free_bytes > total_bytes) {
			dlog_print(DLOG_ERROR, TAG, "storage.ini: free_bytes %llu above total_bytes %llu",
				   (unsigned long long)free_bytes, (unsigned long long)total_bytes);
			return STORAGE_ERROR_OPERATION_FAILED;
		}
		st.f_bsize = STORAGE_BLOCK;
		st.f_frsize = STORAGE_BLOCK;
		st.f_blocks = (fsblkcnt_t)(total_bytes / STORAGE_BLOCK);
		st.f_bfree = (fsblkcnt_t)(free_bytes / STORAGE_BLOCK);
		st.f_bavail = st.f_bfree;
	}
	*buf = st;
	return STORAGE_ERROR_NONE;
}

int storage_get_external_memory_size(struct statvfs *buf)
{
	if (!buf)
		return STORAGE_ERROR_INVALID_PARAMETER;
	return STORAGE_ERROR_NOT_SUPPORTED;
}
