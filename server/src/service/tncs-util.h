/* The service's shared routines: running a function on the main loop from
 * any thread, copying a bundle, sizing, trimming, moving and clearing
 * folders, the device id, forcing Wi-Fi power, the platform version test.
 *
 * Main loop only unless a function says otherwise. */
#ifndef TNCS_UTIL_H
#define TNCS_UTIL_H

#include <bundle.h>
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*tncs_util_main_loop_cb)(void *data);

/* Runs function(data) on the main loop, never before this call returns:
 * on the main thread as a job of the next iteration, from another thread
 * as a thread-safe call into the main loop. Any thread; the caller does not
 * wait. A job still pending at tncs_util_deinit is dropped (its data is the
 * caller's). */
void tncs_util_run_on_main_loop(tncs_util_main_loop_cb function, void *data);

/* A new bundle with a copy of every string, byte and string-array value;
 * byte arrays are left out ("byte array is not supported"). NULL when the
 * copy cannot be made. The caller frees it with bundle_free. Any thread. */
bundle *tncs_bundle_dup(bundle *b);

/* Sum of the sizes of the folder's entries (not recursive); 0 for NULL or a
 * folder that cannot be opened. */
uint64_t tncs_util_get_dir_size(const char *dir);

/* Removes the folder's files, least recently accessed first, until at least
 * bytes were freed or none is left; returns the bytes freed. */
uint64_t tncs_util_delete_old_files(const char *dir, uint64_t bytes);

/* Moves every entry of src into dst (created when missing). The number of
 * entries moved; 0 when src does not exist; -1 for NULL src or dst. */
int tncs_util_mv_dir_files(const char *src, const char *dst);

/* Removes everything under the application's cache folder; the folder
 * itself stays. */
void tncs_util_clear_cache_dir(void);

/* Whether a path a client names stays inside the package's cache or data
 * folder: absolute, no "." or ".." component, a file name at its end.
 * false for NULL. Any thread. */
bool tncs_util_path_in_package(const char *path);

/* The id given to the streaming engine: the Wi-Fi MAC address, at most 63
 * characters, or "unknown-linux". Owned by the module. Any thread. */
const char *tncs_util_get_device_id(void);

/* Asks the network daemon to force Wi-Fi power on or off (D-Bus, system
 * bus). Errors are logged. */
void tncs_util_wifi_force_enable(bool enable);

/* True when the platform version is at least major.minor.patch.build. */
bool tncs_util_check_tizen_verion(int major, int minor, int patch, int build);

/* Launches the main program with one extra (key, value), no reply; a
 * failure is logged ("app_control_send_launch_request() .. [0x%x]"). */
void tncs_util_launch_main_app(const char *key, const char *value);

/* A period in seconds: product_s, unless a test build's environment sets
 * env_ms (milliseconds above 0). The product never reads it. */
double tncs_util_test_period_s(const char *env_ms, double product_s);

/* Drops pending main-loop jobs and the cached D-Bus connection. */
void tncs_util_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
