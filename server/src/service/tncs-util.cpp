/*
 * Queues calls onto the Ecore main loop, copies bundles, works on folders, and asks the platform
 * for the device id, Wi-Fi power and version. The folder functions build on one lister that
 * returns full paths, read in whole before anything is changed. Calls queued from the main thread
 * sit in a list until they run, and the D-Bus connection and the version are fetched on first use
 * and kept; tncs_util_deinit drops all of these.
 */
#include "tncs-util.h"

#include "../tn-server-log.h"

#include <app_common.h>
#include <app_control.h>
#include <tqc-client-wire.h>
#include <tqc-common-utils.h>
#include <system_info.h>
#include <wifi-manager.h>

#include <Ecore.h>
#include <gio/gio.h>
#include <glib.h>

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#define TNCS_UTIL_DEVICE_ID_MAX 64
#define TNCS_UTIL_WIFI_FORCE_TIMEOUT_MS 120000

// One queued call, freed by the job callback or, if it has not run, by tncs_util_deinit. job is
// the handle needed to delete it.
typedef struct {
	tncs_util_main_loop_cb function;
	void *data;
	Ecore_Job *job;
} tncs_util_job_s;

static char util_device_id[TNCS_UTIL_DEVICE_ID_MAX] = "unknown-linux";
static GMutex util_device_id_lock;
static GDBusConnection *util_dbus_conn;
static GCancellable *util_dbus_cancellable;
// Major, minor, patch, build; all zero means not read yet.
static int util_version[4];
/* Jobs queued on the main thread and not yet run; they die in deinit. */
static GList *util_jobs;

static void _tncs_util_job_cb(void *data)
{
	tncs_util_job_s *job = (tncs_util_job_s *)data;
	// Unlinked and freed before the call, so that function may queue further jobs and deinit never
	// meets a job that has run.
	util_jobs = g_list_remove(util_jobs, job);
	tncs_util_main_loop_cb function = job->function;
	void *user_data = job->data;
	g_free(job);
	function(user_data);
}

static bool _tncs_util_is_main_thread(void)
{
	// On Linux the first thread's id equals the process id.
	return (pid_t)gettid() == getpid();
}

void tncs_util_run_on_main_loop(tncs_util_main_loop_cb function, void *data)
{
	if (!function) {
		TNS_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (_tncs_util_is_main_thread()) {
		tncs_util_job_s *job = g_new0(tncs_util_job_s, 1);
		job->function = function;
		job->data = data;
		job->job = ecore_job_add(_tncs_util_job_cb, job);
		// The caller is not told: data is then neither used nor freed.
		if (!job->job) {
			TNS_LOGE("ecore_job_add() failed");
			g_free(job);
			return;
		}
		util_jobs = g_list_prepend(util_jobs, job);
		return;
	}
	// Not entered in util_jobs: that list has no lock and is touched on the main thread only.
	ecore_main_loop_thread_safe_call_async(function, data);
}

static void _tncs_bundle_dup_cb(const char *key, const int type, const bundle_keyval_t *kv, void *user_data)
{
	bundle *copy = (bundle *)user_data;
	bundle_keyval_t *keyval = (bundle_keyval_t *)kv;
	switch (type) {
	case BUNDLE_TYPE_STR:
	case BUNDLE_TYPE_BYTE: {
		void *val = NULL;
		size_t size = 0;
		// A value that cannot be read is left out and the copy goes on with the next key.
		if (bundle_keyval_get_basic_val(keyval, &val, &size) != BUNDLE_ERROR_NONE)
			break;
		if (type == BUNDLE_TYPE_STR)
			bundle_add_str(copy, key, (const char *)val);
		else
			bundle_add_byte(copy, key, val, size);
		break;
	}
	case BUNDLE_TYPE_STR_ARRAY: {
		void **array = NULL;
		unsigned int len = 0;
		size_t *sizes = NULL;
		if (bundle_keyval_get_array_val(keyval, &array, &len, &sizes) == BUNDLE_ERROR_NONE)
			bundle_add_str_array(copy, key, (const char **)array, (int)len);
		break;
	}
	case BUNDLE_TYPE_BYTE_ARRAY:
		TNS_LOGW("byte array is not supported [%s]", key);
		break;
	default:
		TNS_LOGW("unknown bundle type [%s] [0x%x]", key, type);
		break;
	}
}

bundle *tncs_bundle_dup(bundle *b)
{
	bundle *copy = bundle_create();
	if (!copy) {
		TNS_LOGE("INVALID PARM RETURN NULL");
		return NULL;
	}
	// A NULL source gives an empty bundle, not NULL.
	if (b)
		bundle_foreach(b, _tncs_bundle_dup_cb, copy);
	return copy;
}

static std::vector<std::string> _tncs_util_list_dir(const char *dir, bool *opened)
{
	std::vector<std::string> entries;
	DIR *d = opendir(dir);
	*opened = d != NULL;
	if (!d)
		return entries;
	while (struct dirent *e = readdir(d)) {
		// Without this the recursive removal would climb into the parent folder.
		if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
			continue;
		entries.push_back(std::string(dir) + "/" + e->d_name);
	}
	closedir(d);
	return entries;
}

uint64_t tncs_util_get_dir_size(const char *dir)
{
	if (!dir) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", 0);
		return 0;
	}
	bool opened;
	std::vector<std::string> entries = _tncs_util_list_dir(dir, &opened);
	if (!opened) {
		TNS_LOGE("opendir() error [%s]", dir);
		return 0;
	}
	uint64_t total = 0;
	for (const std::string &path : entries) {
		struct stat st;
		// lstat counts a link as itself, and a subfolder only as its own entry.
		if (lstat(path.c_str(), &st) == 0)
			total += (uint64_t)st.st_size;
	}
	return total;
}

uint64_t tncs_util_delete_old_files(const char *dir, uint64_t bytes)
{
	if (!dir)
		return 0;
	bool opened;
	std::vector<std::string> entries = _tncs_util_list_dir(dir, &opened);
	if (!opened) {
		TNS_LOGE("opendir() [%s]", dir);
		return 0;
	}
	// Access times are read once before sorting, so the order cannot shift while comparing.
	struct item {
		std::string path;
		time_t atime;
		bool ok;
	};
	std::vector<item> items;
	for (const std::string &path : entries) {
		struct stat st;
		bool ok = stat(path.c_str(), &st) == 0;
		if (!ok)
			TNS_LOGW("stat() failed [%s]", path.c_str());
		// A failed stat gives time 0, which sorts to the front; ok makes the loop below skip it.
		items.push_back({path, ok ? st.st_atime : 0, ok});
	}
	std::stable_sort(items.begin(), items.end(),
			 [](const item &a, const item &b) { return a.atime < b.atime; });
	uint64_t freed = 0;
	for (const item &it : items) {
		// Tested before each file: with bytes 100 and three files of 60, two are removed and 120
		// is returned; with bytes 0 none is.
		if (freed >= bytes)
			break;
		struct stat st;
		// Asked again for the size at this moment; folders and other non-regular entries stay.
		if (!it.ok || stat(it.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
			TNS_LOGW("skip [%s]", it.path.c_str());
			continue;
		}
		if (unlink(it.path.c_str()) == 0)
			freed += (uint64_t)st.st_size;
		else
			TNS_LOGE("unlink() failed [%s] [%d]", it.path.c_str(), errno);
	}
	return freed;
}

int tncs_util_mv_dir_files(const char *src, const char *dst)
{
	if (!src || !dst) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	bool opened;
	std::vector<std::string> entries = _tncs_util_list_dir(src, &opened);
	if (!opened)
		return 0;
	struct stat st;
	if (stat(dst, &st) != 0) {
		TNS_LOGI("dst dir is not exist [%s]", dst);
		if (g_mkdir_with_parents(dst, 0700) != 0) {
			TNS_LOGE("mkdir failed [%s] [%d]", dst, errno);
			return 0;
		}
	}
	int moved = 0;
	for (const std::string &path : entries) {
		std::string name = path.substr(path.rfind('/') + 1);
		std::string target = std::string(dst) + "/" + name;
		// Replaces a file of the same name in dst. It cannot cross file systems; an entry that
		// fails stays in src and the rest still go.
		if (rename(path.c_str(), target.c_str()) != 0) {
			TNS_LOGE("rename() failed [%s] [%d]", name.c_str(), errno);
			continue;
		}
		sync();
		moved++;
	}
	return moved;
}

static void _tncs_util_remove_tree(const std::string &path)
{
	struct stat st;
	// lstat, not stat: a link to a folder is unlinked itself and the folder it points to is left
	// alone.
	if (lstat(path.c_str(), &st) != 0)
		return;
	if (S_ISDIR(st.st_mode)) {
		bool opened;
		// Children first, since rmdir takes only an empty folder.
		for (const std::string &child : _tncs_util_list_dir(path.c_str(), &opened))
			_tncs_util_remove_tree(child);
		if (rmdir(path.c_str()) != 0)
			TNS_LOGE("rmdir() failed [%s] [%d]", path.c_str(), errno);
	} else if (unlink(path.c_str()) != 0) {
		TNS_LOGE("unlink() failed [%s] [%d]", path.c_str(), errno);
	}
}

static bool _tncs_util_path_under(const char *path, char *(*getter)(void))
{
	// The getter returns an allocated string, freed here; a missing or empty folder counts as not
	// under.
	char *dir = getter();
	bool under = dir && *dir && tqc_common_path_in_folder(path, dir);
	free(dir);
	return under;
}

bool tncs_util_path_in_package(const char *path)
{
	return _tncs_util_path_under(path, app_get_cache_path) || _tncs_util_path_under(path, app_get_data_path);
}

void tncs_util_clear_cache_dir(void)
{
	char *cache = app_get_cache_path();
	if (!cache) {
		TNS_LOGE("no cache path");
		return;
	}
	std::string dir = cache;
	free(cache);
	// "/a/cache//" becomes "/a/cache"; the size test keeps a lone "/" from becoming empty.
	while (dir.size() > 1 && dir.back() == '/')
		dir.pop_back();
	bool opened;
	for (const std::string &child : _tncs_util_list_dir(dir.c_str(), &opened))
		_tncs_util_remove_tree(child);
	TNS_LOGI("cache cleared [%s]", dir.c_str());
}

const char *tncs_util_get_device_id(void)
{
	wifi_manager_h wifi = NULL;
	char *mac = NULL;
	if (wifi_manager_initialize(&wifi) == WIFI_MANAGER_ERROR_NONE) {
		int ret = wifi_manager_get_mac_address(wifi, &mac);
		if (ret != WIFI_MANAGER_ERROR_NONE)
			TNS_LOGW("wifi_manager_get_mac_address() .. [0x%x]", ret);
		wifi_manager_deinitialize(wifi);
	}
	// Rewritten on each call: a MAC from an earlier call gives way to the fallback when it cannot
	// be read now.
	g_mutex_lock(&util_device_id_lock);
	if (mac && *mac)
		g_strlcpy(util_device_id, mac, sizeof(util_device_id));
	else
		g_strlcpy(util_device_id, "unknown-linux", sizeof(util_device_id));
	g_mutex_unlock(&util_device_id_lock);
	free(mac);
	return util_device_id;
}

static void _tncs_util_wifi_force_done(GObject *source, GAsyncResult *res, gpointer)
{
	GError *error = NULL;
	// Also ends here with an error when deinit cancels the call.
	GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
	if (error) {
		TNS_LOGE("error:%s", error->message);
		g_error_free(error);
		return;
	}
	g_variant_unref(reply);
}

void tncs_util_wifi_force_enable(bool enable)
{
	if (!util_dbus_conn) {
		GError *error = NULL;
		// Blocks until the bus is connected; on failure the connection stays NULL and the next
		// call tries again.
		util_dbus_conn = g_bus_get_sync(G_BUS_TYPE_SYSTEM, NULL, &error);
		if (error) {
			TNS_LOGE("error:%s", error->message);
			g_error_free(error);
		}
	}
	if (!util_dbus_conn) {
		TNS_LOGE("GDBusconnection is NULL");
		return;
	}
	// One cancellable serves every call, so deinit ends all pending ones at once.
	if (!util_dbus_cancellable)
		util_dbus_cancellable = g_cancellable_new();
	g_dbus_connection_call(util_dbus_conn, "net.netconfig", "/net/netconfig/wifi", "net.netconfig.wifi",
			       "ForcePowerEnable", g_variant_new("(b)", enable ? TRUE : FALSE), NULL,
			       G_DBUS_CALL_FLAGS_NONE, TNCS_UTIL_WIFI_FORCE_TIMEOUT_MS, util_dbus_cancellable,
			       _tncs_util_wifi_force_done, NULL);
}

bool tncs_util_check_tizen_verion(int major, int minor, int patch, int build)
{
	// After a failed read the version stays zero, so the next call asks again; this one compares
	// against 0.0.0.0.
	if (util_version[0] == 0 && util_version[1] == 0 && util_version[2] == 0 && util_version[3] == 0) {
		char *text = NULL;
		int ret = system_info_get_platform_string("http://tizen.org/feature/platform.version", &text);
		if (ret != SYSTEM_INFO_ERROR_NONE || !text) {
			TNS_LOGE("system_info_get_platform_string() .. [0x%x]", ret);
		} else {
			gchar **parts = g_strsplit(text, ".", 4);
			// Missing parts stay 0: "5.5" gives 5, 5, 0, 0.
			for (int i = 0; i < 4 && parts[i]; i++)
				util_version[i] = atoi(parts[i]);
			g_strfreev(parts);
		}
		free(text);
	}
	long long have = util_version[0] * 1000000LL + util_version[1] * 10000LL + util_version[2] * 100LL +
			 util_version[3];
	long long want = major * 1000000LL + minor * 10000LL + patch * 100LL + build;
	return have >= want;
}

void tncs_util_launch_main_app(const char *key, const char *value)
{
	app_control_h app_control = NULL;
	if (app_control_create(&app_control) != APP_CONTROL_ERROR_NONE)
		return;
	app_control_set_app_id(app_control, TQC_MAIN_APP_ID);
	app_control_set_operation(app_control, APP_CONTROL_OPERATION_DEFAULT);
	app_control_add_extra_data(app_control, key, value);
	int ret = app_control_send_launch_request(app_control, NULL, NULL);
	if (ret != APP_CONTROL_ERROR_NONE)
		TNS_LOGE("app_control_send_launch_request() .. [0x%x]", ret);
	app_control_destroy(app_control);
}

void tncs_util_deinit(void)
{
	for (GList *l = util_jobs; l; l = l->next) {
		tncs_util_job_s *job = (tncs_util_job_s *)l->data;
		// Deleted before its record is freed, or Ecore would call back into freed memory.
		ecore_job_del(job->job);
		g_free(job);
	}
	g_list_free(util_jobs);
	util_jobs = NULL;
	if (util_dbus_cancellable) {
		g_cancellable_cancel(util_dbus_cancellable);
		g_clear_object(&util_dbus_cancellable);
	}
	g_clear_object(&util_dbus_conn);
	memset(util_version, 0, sizeof(util_version));
}

double tncs_util_test_period_s(const char *env_ms, double product_s)
{
#ifdef TN_TEST_HOOKS
	const char *ms = getenv(env_ms);
	// "250" gives 0.25 seconds; "0", a negative number or plain words fall through to product_s.
	if (ms && *ms && atoi(ms) > 0)
		return atoi(ms) / 1000.0;
#else
	(void)env_ms;
#endif
	return product_s;
}
