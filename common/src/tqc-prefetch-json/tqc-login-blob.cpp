/* The login blob file. Its content is a credential: it is never logged, and
 * buffers that held it are wiped before they are released. */
#define LOG_TAG "TUNELOX_COMMON"

#include "tqc-login-blob.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <glib.h>

#include "tn-library-path-helper.h"
#include "tunelox-common/tqc-log.h"

// Saves and loads one short text in a file in the offline folder. Both directions share the path
// helper and the limit of 1023 bytes, so a blob that was saved can also be read back.
#define TQC_LOGIN_BLOB_FILE "tn_login_blob"
#define TQC_LOGIN_BLOB_MAX 1023

static char *_tqc_login_blob_path(void)
{
	char *dir = tn_lib_path_get_xeng_offline_cache();
	if (!dir)
		return NULL;
	gchar *p = g_strconcat(dir, "/", TQC_LOGIN_BLOB_FILE, NULL);
	char *path = strdup(p);
	g_free(p);
	free(dir);
	return path;
}

// NULL is saved as an empty file. A blob that is too long is refused before the file is touched,
// so the earlier one stays.
int tqc_common_save_login_blob(const char *blob)
{
	char *path = _tqc_login_blob_path();
	TQC_RETVM_IF(!path, -1, "no login blob path");
	size_t len = blob ? strlen(blob) : 0;
	if (len > TQC_LOGIN_BLOB_MAX) {
		TQC_LOGE("login blob too long (%zu bytes): not saved", len);
		free(path);
		return -1;
	}
	GError *err = NULL;
	int ret = 0;
	// The consistent flag replaces the file as a whole, so a reader meets the old or the new
	// content and no half-written one; mode 0600 limits it to its owner.
	if (!g_file_set_contents_full(path, blob ? blob : "", (gssize)len, G_FILE_SET_CONTENTS_CONSISTENT, 0600,
				      &err)) {
		TQC_LOGE("login blob not saved: %s", err->message);
		g_error_free(err);
		ret = -1;
	}
	free(path);
	return ret;
}

// Returns 0 with *blob untouched when the file is missing or can't be read, so the caller should
// set *blob to NULL first. On success the caller owns the copy.
int tqc_common_get_saved_login_blob(char **blob)
{
	TQC_RETV_IF(!blob, -1);
	char *path = _tqc_login_blob_path();
	TQC_RETVM_IF(!path, -1, "no login blob path");
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	free(path);
	if (fd < 0) {
		if (errno != ENOENT)
			TQC_LOGE("login blob unreadable: %s", strerror(errno));
		return 0;
	}
	/* One byte more than a blob can hold tells a longer file apart. */
	char buf[TQC_LOGIN_BLOB_MAX + 2];
	size_t len = 0;
	bool failed = false;
	// Reads at most 1024 bytes, in several steps if needed; reaching 1024 means the file is too
	// long.
	while (len < sizeof(buf) - 1) {
		ssize_t r = read(fd, buf + len, sizeof(buf) - 1 - len);
		if (r < 0 && errno == EINTR)
			continue;
		if (r < 0)
			failed = true;
		if (r <= 0)
			break;
		len += (size_t)r;
	}
	close(fd);
	int ret = 0;
	if (failed) {
		TQC_LOGE("login blob unreadable");
	} else if (len > TQC_LOGIN_BLOB_MAX) {
		TQC_LOGE("login blob file longer than %d bytes: ignored", TQC_LOGIN_BLOB_MAX);
		ret = -1;
	} else {
		buf[len] = '\0';
		char *copy = strdup(buf);
		if (copy)
			*blob = copy;
		else
			ret = -1;
	}
	// Unlike a plain memset before return, this call is not optimised away.
	explicit_bzero(buf, sizeof(buf));
	return ret;
}
