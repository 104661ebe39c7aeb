/* Single-file HTTP downloads on worker threads (libcurl easy interface),
 * gzip bodies unpacked with zlib. */
#include "download.h"

#include "tn-http.h"
#include "tn-server-log.h"

#include <Ecore.h>
#include <curl/curl.h>
#include <glib.h>
#include <zlib.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Each download is a job that the main loop owns and finds by id, while a worker thread does the
// blocking transfer and file work. Starting a job defers a step to the main loop, which reports it
// queued and hands the oldest waiting job to a thread if a slot is free. The worker fetches into a
// hidden file, moves or unpacks it to its final name, stores its outcome in the job and posts the
// end back to the main loop. There the outcome becomes the job's state, the callback runs, the
// slot is released and the next waiting job starts. The job list and worker count have no lock, so
// they must be touched on the main loop only.
#define DOWNLOAD_COPY_BUFFER 1024
#define DOWNLOAD_MAGIC_BYTES 10
/* Names tried for the hidden temporary file before giving up. */
#define DOWNLOAD_TEMP_NAME_TRIES 1000

// While a worker runs, it uses the texts, paths, open file and result of its job; the fields from
// state onwards stay with the main loop. The strings come from malloc and the struct from GLib,
// which is why _download_job_free uses both free() and g_free().
typedef struct {
	int id;
	char *url;
	char *destination;
	char *file_name;
	/* Written by the worker; read by the owner once its end is reported. */
	char *temp_path;
	char *downloaded_path;
	FILE *open_file;
	// Kept apart from state so that the worker never writes state; _download_thread_end copies it
	// over on the main loop.
	download_state_e worker_result;

	download_state_e state;
	download_state_changed_cb callback;
	void *user_data;
	// Non-null only while the start step is pending, which keeps a second start from adding
	// another step.
	Ecore_Job *start_job;
	// Non-null from thread creation until _download_thread_end, so it also marks the job as
	// running.
	GThread *worker;
	// Set when a job is destroyed while its worker runs. The job has then left the list, and
	// _download_thread_end is the one that frees it.
	bool destroy_pending;
} download_job_s;

/* Jobs in creation order; main loop only. */
static GList *download_jobs;
static int download_workers;
static int download_last_id;

// On Linux the thread id of a process's first thread equals the process id.
static bool _download_is_main_thread(void)
{
	return (pid_t)gettid() == getpid();
}

static download_job_s *_download_find(int id)
{
	for (GList *l = download_jobs; l; l = l->next) {
		download_job_s *job = (download_job_s *)l->data;
		if (job->id == id)
			return job;
	}
	return NULL;
}

static void _download_job_free(download_job_s *job)
{
	if (job->start_job)
		ecore_job_del(job->start_job);
	free(job->url);
	free(job->destination);
	free(job->file_name);
	free(job->temp_path);
	free(job->downloaded_path);
	g_free(job);
}

// The callback may destroy the job, so a caller must not touch the job after this returns.
static void _download_report(download_job_s *job, download_state_e state)
{
	if (job->callback)
		job->callback(job->id, state, job->user_data);
}

/* Replaces *field with a copy of text. */
static int _download_set_text(int id, const char *text, char *download_job_s::*field)
{
	download_job_s *job = _download_find(id);
	if (!job || !text) {
		TNS_LOGE("invalid parameter [%d]", id);
		return DOWNLOAD_ERROR_INVALID_PARAMETER;
	}
	// Copying before freeing keeps the old value when memory runs out, and also allows text to
	// point at the old value itself.
	char *copy = strdup(text);
	if (!copy)
		return DOWNLOAD_ERROR_OUT_OF_MEMORY;
	free(job->*field);
	job->*field = copy;
	return DOWNLOAD_ERROR_NONE;
}

/* The hidden temporary file: dir/.name, else dir/.name_1, _2..., the first
 * that does not exist, created exclusively so two jobs never share one.
 * The open descriptor in *fd; NULL when none could be created. */
static char *_download_make_full_path(const char *dir, const char *name, int *fd)
{
	for (int i = 0; i < DOWNLOAD_TEMP_NAME_TRIES; i++) {
		// For the name a.jpg the tries are .a.jpg, .a.jpg_1 and so on up to .a.jpg_999. Being in
		// the destination folder, the file can later be renamed into place without copying.
		char *path = i == 0 ? g_strdup_printf("%s/.%s", dir, name) : g_strdup_printf("%s/.%s_%d", dir, name, i);
		*fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
		if (*fd >= 0) {
			// Callers release the path with free(), so it is copied out of GLib's memory into
			// malloc memory.
			char *result = strdup(path);
			g_free(path);
			return result;
		}
		// Saved at once, since logging may change errno. Only an existing name leads to another
		// try; other errors, such as a missing folder, would recur with each name.
		int err = errno;
		if (err != EEXIST) {
			TNS_LOGE("open() failed [%s] [%d]", path, err);
			g_free(path);
			return NULL;
		}
		g_free(path);
	}
	TNS_LOGE("no free temporary name for [%s]", name);
	return NULL;
}

/* Fetches the body into the open temporary file. */
static download_state_e _download_fetch(download_job_s *job)
{
	/* Images come from content hosts over http or https; no total
	 * timeout: the low-speed bound ends a stalled transfer. */
	static const tn_http_options_s options = {TN_HTTP_PROTOCOLS_WEB, 0, false};
	CURL *curl = tn_http_new(job->url, &options);
	if (!curl)
		return DOWNLOAD_STATE_FAILED;
	const tn_curl_api_s *c = tn_curl();
	bool ok = tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_WRITEDATA, job->open_file), "write data") &&
		  /* An error page is not the file asked for. */
		  tn_http_setopt_ok(c->easy_setopt(curl, CURLOPT_FAILONERROR, 1L), "fail on error");
	download_state_e result = DOWNLOAD_STATE_FAILED;
	if (ok) {
		CURLcode rc = c->easy_perform(curl);
		// The status is checked as well as the curl result because FAILONERROR only rejects codes
		// from 400 up. A 302 that is not followed ends with CURLE_OK, and the range test below
		// turns it into a failure.
		long status = 0;
		c->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
		if (rc != CURLE_OK)
			TNS_LOGE("curl_easy_perform() failed: %s(%d)", c->easy_strerror(rc), rc);
		else if (status < 200 || status > 299)
			TNS_LOGE("HTTP status [%ld]: failed", status);
		else
			result = DOWNLOAD_STATE_COMPLETED;
	}
	c->easy_cleanup(curl);
	return result;
}

// Looks at the content rather than a name or header: the gzip signature 1F 8B followed by 08 for
// deflate. A body shorter than three bytes counts as not gzip. The return value says only whether
// the file could be read; the answer is in *gzip.
static bool _download_is_gzip(const char *path, bool *gzip)
{
	FILE *fp = fopen(path, "rb");
	if (!fp) {
		TNS_LOGE("fopen() failed [%s] [%d]", path, errno);
		return false;
	}
	unsigned char head[DOWNLOAD_MAGIC_BYTES];
	size_t n = fread(head, 1, sizeof(head), fp);
	bool read_ok = !ferror(fp);
	fclose(fp);
	if (!read_ok) {
		TNS_LOGE("fread() failed [%s]", path);
		return false;
	}
	*gzip = n >= 3 && head[0] == 0x1F && head[1] == 0x8B && head[2] == 0x08;
	return true;
}

/* Unpacks src into the open out file, at most DOWNLOAD_MAX_UNPACKED_BYTES. */
static bool _download_ungzip(const char *src, FILE *out)
{
	gzFile in = gzopen(src, "rb");
	if (!in) {
		TNS_LOGE("gzopen() failed [%s]", src);
		return false;
	}
	char buf[DOWNLOAD_COPY_BUFFER];
	uint64_t total = 0;
	bool ok = true;
	int n;
	while ((n = gzread(in, buf, sizeof(buf))) > 0) {
		// The total is checked before writing, so the output never exceeds the limit. With
		// 1024-byte reads, 5120 full buffers make exactly 5242880 bytes and pass; one more byte
		// ends the unpacking.
		total += (uint64_t)n;
		if (total > DOWNLOAD_MAX_UNPACKED_BYTES) {
			TNS_LOGE("unpacked body over %d bytes", DOWNLOAD_MAX_UNPACKED_BYTES);
			ok = false;
			break;
		}
		if (fwrite(buf, 1, (size_t)n, out) != (size_t)n) {
			TNS_LOGE("fwrite() failed [%d]", errno);
			ok = false;
			break;
		}
	}
	int err = Z_OK;
	// A stream cut off in the middle can end with gzread() returning 0 instead of -1, so the error
	// state is checked too. The message belongs to the gzFile and must be used before gzclose_r().
	const char *msg = gzerror(in, &err);
	if (ok && (n < 0 || err != Z_OK)) {
		TNS_LOGE("gzread() failed: %s(%d)", msg ? msg : "", err);
		ok = false;
	}
	gzclose_r(in);
	return ok;
}

/* Places the arrived body at the downloaded path: unpacked through a second
 * hidden file when it is gzip, so a failure never leaves part of a file
 * there. */
static download_state_e _download_place(download_job_s *job)
{
	bool gzip = false;
	if (!_download_is_gzip(job->temp_path, &gzip))
		return DOWNLOAD_STATE_FAILED;
	if (!gzip) {
		// rename() replaces an existing file of that name in one step, so a reader sees the old
		// file or the new one.
		if (rename(job->temp_path, job->downloaded_path) != 0) {
			TNS_LOGE("rename() failed [%s] [%d]", job->downloaded_path, errno);
			return DOWNLOAD_STATE_FAILED;
		}
		return DOWNLOAD_STATE_COMPLETED;
	}
	int fd = -1;
	char *unpacked = _download_make_full_path(job->destination, job->file_name, &fd);
	FILE *out = unpacked ? fdopen(fd, "wb") : NULL;
	bool ok = out && _download_ungzip(job->temp_path, out);
	// Closing flushes buffered data, so a full disk may show up only here; the result must be
	// known before the rename. Once fdopen() succeeds the stream owns the descriptor, and the
	// branch below closes it only when there is no stream.
	if (out && fclose(out) != 0) {
		TNS_LOGE("fclose() failed [%d]", errno);
		ok = false;
	} else if (!out && fd >= 0) {
		close(fd);
	}
	if (ok && rename(unpacked, job->downloaded_path) != 0) {
		TNS_LOGE("rename() failed [%s] [%d]", job->downloaded_path, errno);
		ok = false;
	}
	if (!ok) {
		TNS_LOGE("ungzip Fail!");
		if (unpacked)
			unlink(unpacked);
	}
	free(unpacked);
	unlink(job->temp_path);
	return ok ? DOWNLOAD_STATE_COMPLETED : DOWNLOAD_STATE_FAILED;
}

// Runs on the worker thread and goes through temporary file, fetch and placing, stopping at the
// first failure. After a failure downloaded_path is null.
static download_state_e _download_run(download_job_s *job)
{
	int fd = -1;
	job->temp_path = _download_make_full_path(job->destination, job->file_name, &fd);
	if (!job->temp_path)
		return DOWNLOAD_STATE_FAILED;
	job->open_file = fdopen(fd, "wb");
	if (!job->open_file) {
		TNS_LOGE("fdopen() failed [%d]", errno);
		close(fd);
		unlink(job->temp_path);
		return DOWNLOAD_STATE_FAILED;
	}
	download_state_e state = _download_fetch(job);
	// Closing before _download_place matters, because that reopens the file by name and would miss
	// data still in the buffer. A failed flush also turns a completed fetch into a failure.
	if (fclose(job->open_file) != 0) {
		TNS_LOGE("fclose() failed [%s] [%d]", job->temp_path, errno);
		state = DOWNLOAD_STATE_FAILED;
	}
	job->open_file = NULL;
	if (state == DOWNLOAD_STATE_COMPLETED) {
		if (asprintf(&job->downloaded_path, "%s/%s", job->destination, job->file_name) < 0) {
			// asprintf() leaves the pointer undefined on failure, and it is freed a few lines
			// below.
			job->downloaded_path = NULL;
			state = DOWNLOAD_STATE_FAILED;
		} else {
			state = _download_place(job);
		}
		if (state != DOWNLOAD_STATE_COMPLETED) {
			free(job->downloaded_path);
			job->downloaded_path = NULL;
		}
	}
	// A failed fetch or rename leaves the hidden file behind, while the unpacking branch has
	// already removed it; hence the existence check.
	if (state != DOWNLOAD_STATE_COMPLETED && access(job->temp_path, F_OK) == 0)
		unlink(job->temp_path);
	return state;
}

static void _download_next(void);

/* The worker's end, on the main loop. */
static void _download_thread_end(void *data)
{
	download_job_s *job = (download_job_s *)data;
	// The worker field is already set here: it is assigned on the main loop, and this callback can
	// only run there afterwards. The reference is dropped without joining, as the thread has
	// nothing left to do with the job.
	g_thread_unref(job->worker);
	job->worker = NULL;
	if (job->destroy_pending) {
		TNS_LOGI("download [%d] freed after its worker ended", job->id);
		_download_job_free(job);
	} else {
		// This overwrites a cancel made while the worker ran, so the real outcome is reported.
		job->state = job->worker_result;
		_download_report(job, job->state);
	}
	// The slot must be released before looking for the next job. With ten workers running, the
	// count drops from 10 to 9 and an eleventh job can start; in the other order it would be
	// turned away. A destroyed job holds its slot until this point too.
	download_workers--;
	_download_next();
}

static gpointer _download_thread_func(gpointer data)
{
	download_job_s *job = (download_job_s *)data;
	job->worker_result = _download_run(job);
	TNS_LOGI("download [%d] worker done [%d]", job->id, job->worker_result);
	// From here the main loop may free the job at any moment, so the worker must not touch it
	// again.
	ecore_main_loop_thread_safe_call_async(_download_thread_end, job);
	return NULL;
}

// Starts at most one job, the first in creation order that is queued, has no worker and has no
// start step pending. That is enough, since it is called once per finished start step and once per
// freed slot.
static void _download_next(void)
{
	download_job_s *job = NULL;
	for (GList *l = download_jobs; l && !job; l = l->next) {
		download_job_s *j = (download_job_s *)l->data;
		/* a job whose start step is pending starts when that step runs */
		if (j->state == DOWNLOAD_STATE_QUEUED && !j->worker && !j->start_job)
			job = j;
	}
	if (!job)
		return;
	if (download_workers >= DOWNLOAD_MAX_WORKERS) {
		TNS_LOGW("max thread count reached... wait!!");
		return;
	}
	GError *error = NULL;
	job->worker = g_thread_try_new("download", _download_thread_func, job, &error);
	if (!job->worker) {
		TNS_LOGE("thread not started [%d]: %s", job->id, error ? error->message : "");
		g_clear_error(&error);
		return;
	}
	job->state = DOWNLOAD_STATE_DOWNLOADING;
	download_workers++;
	// Reported last, because the callback may destroy the job.
	_download_report(job, DOWNLOAD_STATE_DOWNLOADING);
}

/* The queueing step, on the main loop. */
static void _download_start_job_cb(void *data)
{
	download_job_s *job = (download_job_s *)data;
	// Cleared before the report: the callback may destroy the job, which would otherwise delete a
	// step that is already running, or start it again, which needs a new step.
	job->start_job = NULL;
	_download_report(job, job->state == DOWNLOAD_STATE_CANCELED ? DOWNLOAD_STATE_CANCELED : DOWNLOAD_STATE_QUEUED);
	_download_next();
}

static int _download_queue(int id)
{
	download_job_s *job = _download_find(id);
	if (!job || !job->url || !job->destination || !job->file_name) {
		TNS_LOGE("invalid parameter [%d]", id);
		return DOWNLOAD_ERROR_INVALID_PARAMETER;
	}
	if (job->worker) {
		TNS_LOGE("download [%d] is running", id);
		return DOWNLOAD_ERROR_INVALID_STATE;
	}
	// Also revives a canceled job. If its start step is still pending, that one step serves both
	// starts and reports the job queued.
	job->state = DOWNLOAD_STATE_QUEUED;
	if (!job->start_job) {
		job->start_job = ecore_job_add(_download_start_job_cb, job);
		if (!job->start_job) {
			TNS_LOGE("ecore_job_add() failed");
			return DOWNLOAD_ERROR_OUT_OF_MEMORY;
		}
	}
	return DOWNLOAD_ERROR_NONE;
}

static void _download_queue_from_thread_cb(void *data)
{
	// The id travels instead of a job pointer, so a job destroyed in the meantime is simply not
	// found.
	int id = GPOINTER_TO_INT(data);
	int ret = _download_queue(id);
	if (ret != DOWNLOAD_ERROR_NONE)
		TNS_LOGE("download [%d] not queued [%d]", id, ret);
}

int download_create(int *id)
{
	if (!id)
		return DOWNLOAD_ERROR_INVALID_PARAMETER;
	// Zeroed memory gives state none, null texts and no callback.
	download_job_s *job = g_try_new0(download_job_s, 1);
	if (!job)
		return DOWNLOAD_ERROR_OUT_OF_MEMORY;
	job->id = ++download_last_id;
	download_jobs = g_list_append(download_jobs, job);
	*id = job->id;
	return DOWNLOAD_ERROR_NONE;
}

int download_set_url(int id, const char *url)
{
	int ret = _download_set_text(id, url, &download_job_s::url);
	// The lookup cannot fail here, because _download_set_text has just found the same id.
	if (ret == DOWNLOAD_ERROR_NONE)
		_download_find(id)->state = DOWNLOAD_STATE_READY;
	return ret;
}

int download_set_destination(int id, const char *dir)
{
	return _download_set_text(id, dir, &download_job_s::destination);
}

// Refuses an empty name, "." and "..", and names with a slash such as "a/b". A null name passes
// this test and is refused by _download_set_text.
int download_set_file_name(int id, const char *name)
{
	/* the name is one path component inside the destination */
	if (name && (!*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strchr(name, '/'))) {
		TNS_LOGE("refused file name [%s]", name);
		return DOWNLOAD_ERROR_INVALID_PARAMETER;
	}
	return _download_set_text(id, name, &download_job_s::file_name);
}

int download_set_state_changed_cb(int id, download_state_changed_cb callback, void *user_data)
{
	download_job_s *job = _download_find(id);
	if (!job || !callback)
		return DOWNLOAD_ERROR_INVALID_PARAMETER;
	job->callback = callback;
	job->user_data = user_data;
	return DOWNLOAD_ERROR_NONE;
}

int download_unset_state_changed_cb(int id)
{
	download_job_s *job = _download_find(id);
	if (!job)
		return DOWNLOAD_ERROR_INVALID_PARAMETER;
	job->callback = NULL;
	job->user_data = NULL;
	return DOWNLOAD_ERROR_NONE;
}

int download_start(int id)
{
	if (_download_is_main_thread())
		return _download_queue(id);
	ecore_main_loop_thread_safe_call_async(_download_queue_from_thread_cb, GINT_TO_POINTER(id));
	// From another thread, success means only that the request was posted.
	return DOWNLOAD_ERROR_NONE;
}

int download_cancel(int id)
{
	download_job_s *job = _download_find(id);
	if (!job)
		return DOWNLOAD_ERROR_INVALID_PARAMETER;
	// Only the state changes. _download_next skips the job because it is no longer queued, and a
	// pending start step reports it as canceled.
	job->state = DOWNLOAD_STATE_CANCELED;
	return DOWNLOAD_ERROR_NONE;
}

int download_get_downloaded_file_path(int id, char **path)
{
	download_job_s *job = _download_find(id);
	if (!job || !path)
		return DOWNLOAD_ERROR_INVALID_PARAMETER;
	if (job->state != DOWNLOAD_STATE_COMPLETED || !job->downloaded_path)
		return DOWNLOAD_ERROR_INVALID_STATE;
	*path = strdup(job->downloaded_path);
	return *path ? DOWNLOAD_ERROR_NONE : DOWNLOAD_ERROR_OUT_OF_MEMORY;
}

int download_destroy(int id)
{
	download_job_s *job = _download_find(id);
	if (!job)
		return DOWNLOAD_ERROR_INVALID_PARAMETER;
	// Removed from the list first, so neither a lookup by id nor _download_next can reach the job
	// while a worker still holds it.
	download_jobs = g_list_remove(download_jobs, job);
	if (job->start_job) {
		// The pending step carries a pointer to this job and must go before the job is freed.
		ecore_job_del(job->start_job);
		job->start_job = NULL;
	}
	if (job->worker) {
		job->destroy_pending = true;
		job->callback = NULL;
		job->user_data = NULL;
		return DOWNLOAD_ERROR_NONE;
	}
	_download_job_free(job);
	return DOWNLOAD_ERROR_NONE;
}
