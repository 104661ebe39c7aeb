/* Log lines of the service: "<file>: <function>(<line>) > " then the message,
 * under the service's tags. Most modules put the thread id in front in
 * blue, cyan or red by level; the request manager and the exit manager use
 * the user-interface colours (green, magenta, red with "* Critical * "). */
#ifndef TN_SERVER_LOG_H
#define TN_SERVER_LOG_H

#include <dlog.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef TN_LOG_TAG
#define TN_LOG_TAG "TUNELOX_SERVER"
#endif

#define TN_LOG_FILE_ (__builtin_strrchr(__FILE__, '/') ? __builtin_strrchr(__FILE__, '/') + 1 : __FILE__)
#define TN_LOG_TID_ ((int)syscall(SYS_gettid))

#define TNS_LOGI(fmt, ...) \
	dlog_print(DLOG_INFO, TN_LOG_TAG, "%s: %s(%d) > \033[34m[TID:%d]" fmt "\033[0m", TN_LOG_FILE_, \
		   __func__, __LINE__, TN_LOG_TID_, ##__VA_ARGS__)
#define TNS_LOGW(fmt, ...) \
	dlog_print(DLOG_WARN, TN_LOG_TAG, "%s: %s(%d) > \033[36m[TID:%d]" fmt "\033[0m", TN_LOG_FILE_, \
		   __func__, __LINE__, TN_LOG_TID_, ##__VA_ARGS__)
#define TNS_LOGE(fmt, ...) \
	dlog_print(DLOG_ERROR, TN_LOG_TAG, "%s: %s(%d) > \033[31m[TID:%d]" fmt "\033[0m", TN_LOG_FILE_, \
		   __func__, __LINE__, TN_LOG_TID_, ##__VA_ARGS__)

#define TNU_LOGI(fmt, ...) \
	dlog_print(DLOG_INFO, TN_LOG_TAG, "%s: %s(%d) > \033[0;32m" fmt "\033[0;m", TN_LOG_FILE_, __func__, \
		   __LINE__, ##__VA_ARGS__)
#define TNU_LOGW(fmt, ...) \
	dlog_print(DLOG_WARN, TN_LOG_TAG, "%s: %s(%d) > \033[0;35m" fmt "\033[0;m", TN_LOG_FILE_, __func__, \
		   __LINE__, ##__VA_ARGS__)
#define TNU_LOGE(fmt, ...) \
	dlog_print(DLOG_ERROR, TN_LOG_TAG, "%s: %s(%d) > \033[0;31m* Critical * " fmt "\033[0;m", \
		   TN_LOG_FILE_, __func__, __LINE__, ##__VA_ARGS__)

#endif
