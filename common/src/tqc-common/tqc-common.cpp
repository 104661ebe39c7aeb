/* Common utilities: URI split, text replacement, device names, storage and
 * folder sizes, the phone's platform and vendor, the theme-file path. */
#define LOG_TAG "TUNELOX_COMMON"

#include "tqc-common-utils.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <glib.h>

#include <app_common.h>
#include <storage.h>
#include <system_info.h>
#include <system_settings.h>
#include <vconf.h>

#include "tqc-common/tqc-common-internal.h"
#include "tunelox-common/tqc-log.h"

// Mostly independent helpers; the folder size and the entry size call each other to walk a tree.
// The name getters hand out a heap string that the caller releases with free(), and return a
// negative code on failure. The number and yes/no queries fall back to 0 or false, so a caller
// can't tell a failure from a real 0 or false. The only variable kept between calls is the
// theme-file path.
#define TQC_COMMON_VCONF_HOST_PLATFORM_VERSION "db/kdr/host_platform_version"
#define TQC_COMMON_VCONF_HOST_VENDOR "db/kdr/host_status/vendor"
#define TQC_COMMON_VENDOR_IOS "LO"
#define TQC_COMMON_MODEL_NAME_KEY "http://tizen.org/system/model_name"

static char *tqc_common_edj_path;

static char *_tqc_common_strdup_or_null(const char *s)
{
	return s ? strdup(s) : NULL;
}

// Splits at the colons and hands out copies for the caller to free; each out pointer may be NULL.
// "tunelox:album:42" gives type "album", id "42" and no user. "tunelox:user:u1:playlist:42" gives
// "playlist", "42" and "u1". Other URIs of two to five parts return 0 too, with the whole URI as
// type and NULL for id and user. On -1 the outputs stay untouched.
int tqc_common_parse_uri(const char *uri, char **type, char **id, char **user)
{
	TQC_RETV_IF(!uri, -1);

	gchar **parts = g_strsplit(uri, ":", -1);
	guint n = g_strv_length(parts);
	if (n < 2 || n > 5 || strcmp(parts[0], "tunelox") != 0) {
		TQC_LOGE("invalid tunelox uri");
		g_strfreev(parts);
		return -1;
	}

	const char *t = uri, *i = NULL, *u = NULL;
	if (n == 3) {
		t = parts[1];
		i = parts[2];
	} else if (n == 5 && strcmp(parts[1], "user") == 0 &&
		   (strcmp(parts[3], "playlist") == 0 || strcmp(parts[3], "folder") == 0)) {
		t = parts[3];
		i = parts[4];
		u = parts[2];
	}
	if (type)
		*type = _tqc_common_strdup_or_null(t);
	if (id)
		*id = _tqc_common_strdup_or_null(i);
	if (user)
		*user = _tqc_common_strdup_or_null(u);
	g_strfreev(parts);
	return 0;
}

// Compares text only, without asking the file system. The path must be absolute, must not end in a
// slash and must have no "." or ".." part, since "/a/b/../c" would match the folder "/a/b" by its
// prefix.
bool tqc_common_path_in_folder(const char *path, const char *folder)
{
	if (!path || path[0] != '/' || path[strlen(path) - 1] == '/' || !folder || folder[0] != '/')
		return false;
	gchar **parts = g_strsplit(path, "/", -1);
	bool ok = true;
	for (int i = 0; ok && parts[i]; i++)
		ok = strcmp(parts[i], ".") != 0 && strcmp(parts[i], "..") != 0;
	g_strfreev(parts);
	size_t n = strlen(folder);
	while (n > 1 && folder[n - 1] == '/')
		n--;
	// The slash after the prefix marks a whole folder name: for the folder "/a/b/", n is 4, so
	// "/a/b/c" passes, while "/a/bc" and "/a/b" itself do not.
	return ok && strncmp(path, folder, n) == 0 && path[n] == '/';
}

// Replaces from left to right without looking again at replaced text, so "aaa" with "aa" turned
// into "b" gives "ba". A NULL replacement removes the pattern. An empty pattern is refused,
// because strstr would find it at the same place forever.
char *tqc_common_str_replace(const char *text, const char *pattern, const char *replacement)
{
	TQC_RETNULL_IF(!text || !pattern || !*pattern);
	if (!replacement)
		replacement = "";

	size_t plen = strlen(pattern);
	GString *out = g_string_new(NULL);
	const char *p = text;
	const char *hit;
	while ((hit = strstr(p, pattern)) != NULL) {
		g_string_append_len(out, p, (gssize)(hit - p));
		g_string_append(out, replacement);
		p = hit + plen;
	}
	g_string_append(out, p);
	// Copied out of GLib's buffer so that the caller releases it with free(), like the other
	// strings handed out here.
	char *result = strdup(out->str);
	g_string_free(out, TRUE);
	return result;
}

// Returns -1 without an out pointer and -2 when the setting can't be read; *out is written only on
// success.
int tqc_common_get_device_name(char **out)
{
	TQC_RETV_IF(!out, -1);
	char *value = NULL;
	int ret = system_settings_get_value_string(SYSTEM_SETTINGS_KEY_DEVICE_NAME, &value);
	if (ret != SYSTEM_SETTINGS_ERROR_NONE || !value) {
		TQC_LOGE("system_settings_get_value_string() .. [0x%x]", (unsigned)ret);
		free(value);
		return -2;
	}
	*out = value;
	return 0;
}

int tqc_common_get_model_brand_name(char **out)
{
	TQC_RETV_IF(!out, -1);
	char *value = NULL;
	int ret = system_info_get_custom_string(TQC_COMMON_KEY_MODEL_BRAND_NAME, &value);
	if (ret != SYSTEM_INFO_ERROR_NONE || !value) {
		TQC_LOGE("system_info_get_custom_string() .. [0x%x]", (unsigned)ret);
		free(value);
		return -2;
	}
	*out = value;
	return 0;
}

int tqc_common_get_model_name(char **out)
{
	TQC_RETV_IF(!out, -1);
	char *value = NULL;
	int ret = system_info_get_platform_string(TQC_COMMON_MODEL_NAME_KEY, &value);
	if (ret != SYSTEM_INFO_ERROR_NONE || !value) {
		TQC_LOGE("system_info_get_platform_string() .. [0x%x]", (unsigned)ret);
		free(value);
		return -2;
	}
	*out = value;
	return 0;
}

/* 64-bit so that a device with more than 4 GiB free never wraps to a small
 * number (which would block sync or clear the cache). */
uint64_t tqc_common_get_avaialbe_storage_size(void)
{
	struct statvfs s;
	int ret = storage_get_internal_memory_size(&s);
	if (ret != STORAGE_ERROR_NONE) {
		TQC_LOGE("storage_get_internal_memory_size() .. [0x%x]", (unsigned)ret);
		return 0;
	}
	return (uint64_t)s.f_bavail * (uint64_t)s.f_bsize;
}

uint64_t _tqc_common_entry_size(const char *path)
{
	struct stat st;
	// lstat measures a link itself, so the walk never follows a link found inside a folder and
	// can't loop through one.
	if (lstat(path, &st) != 0) {
		TQC_LOGW("lstat(%s) .. [%d]", path, errno);
		return 0;
	}
	uint64_t total = (uint64_t)st.st_size;
	if (S_ISDIR(st.st_mode))
		total += tqc_common_get_total_directory_size(path);
	return total;
}

// Sums the entries below dir but not the size of dir itself, which _tqc_common_entry_size adds for
// nested folders. A folder that can't be opened counts as 0 and the rest of the walk goes on.
uint64_t tqc_common_get_total_directory_size(const char *dir)
{
	TQC_RETV_IF(!dir || !*dir, 0);
	DIR *d = opendir(dir);
	if (!d) {
		TQC_LOGW("opendir(%s) .. [%d]", dir, errno);
		return 0;
	}
	uint64_t total = 0;
	/* Paths are built on the heap, so no entry length can overrun them. */
	while (struct dirent *e = readdir(d)) {
		// Following these two would measure the same folder again without end, or climb to its
		// parent.
		if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
			continue;
		char *path = g_strconcat(dir, "/", e->d_name, NULL);
		total += _tqc_common_entry_size(path);
		g_free(path);
	}
	closedir(d);
	return total;
}

int tqc_common_host_platform_version(void)
{
	char *text = vconf_get_str(TQC_COMMON_VCONF_HOST_PLATFORM_VERSION);
	if (!text) {
		TQC_LOGW("vconf_get_str(%s) failed", TQC_COMMON_VCONF_HOST_PLATFORM_VERSION);
		return 0;
	}
	char *end = NULL;
	errno = 0;
	long v = strtol(text, &end, 10);
	// The whole text must be a number: "12" gives 12, while "12.1" stops at the dot and gives 0.
	// errno is cleared before strtol because a successful call leaves an old value in place, and
	// the range check matters where long is wider than int.
	bool ok = end != text && *end == '\0' && errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
	if (!ok)
		TQC_LOGE("bad host platform version [%s]", text);
	free(text);
	return ok ? (int)v : 0;
}

bool tqc_common_is_ios_connected(void)
{
	char *vendor = vconf_get_str(TQC_COMMON_VCONF_HOST_VENDOR);
	if (!vendor) {
		TQC_LOGW("vconf_get_str(%s) failed", TQC_COMMON_VCONF_HOST_VENDOR);
		return false;
	}
	bool ios = strcmp(vendor, TQC_COMMON_VENDOR_IOS) == 0;
	free(vendor);
	return ios;
}

// The first successful call fixes the path; later calls return it whatever name they pass, even
// NULL. The string stays owned here, so callers must not free it. A failed call stores nothing and
// the next one tries again.
const char *tqc_common_get_edj_file(const char *name)
{
	if (tqc_common_edj_path)
		return tqc_common_edj_path;
	TQC_RETNULL_IF(!name);
	char *res = app_get_resource_path();
	if (!res) {
		TQC_LOGE("app_get_resource_path() failed");
		return NULL;
	}
	/* app_get_resource_path ends with "/"; the kept text is <dir>/<name>. */
	size_t len = strlen(res);
	if (len > 0 && res[len - 1] == '/')
		res[len - 1] = '\0';
	tqc_common_edj_path = g_strdup_printf("%s/%s", res, name);
	free(res);
	return tqc_common_edj_path;
}
