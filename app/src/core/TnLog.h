/* Log lines of the main program: "<file>: <function>(<line>) > text" under
 * the tag "TUNELOX" (TN_LOG_TAG may name another before the include). */
#ifndef TN_LOG_H
#define TN_LOG_H

#include <dlog.h>
#include <string.h>

#ifndef TN_LOG_TAG
#define TN_LOG_TAG "TUNELOX"
#endif

#define TN_LOG_FILE_NAME (strrchr(__FILE__, '/') ? strrchr(__FILE__, '/') + 1 : __FILE__)

#define _TN_LOG(prio, fmt, ...) \
	dlog_print(prio, TN_LOG_TAG, "%s: %s(%d) > " fmt, TN_LOG_FILE_NAME, __func__, __LINE__, ##__VA_ARGS__)

#define TN_LOGD(fmt, ...) _TN_LOG(DLOG_DEBUG, fmt, ##__VA_ARGS__)
#define TN_LOGI(fmt, ...) _TN_LOG(DLOG_INFO, fmt, ##__VA_ARGS__)
#define TN_LOGW(fmt, ...) _TN_LOG(DLOG_WARN, fmt, ##__VA_ARGS__)
#define TN_LOGE(fmt, ...) _TN_LOG(DLOG_ERROR, fmt, ##__VA_ARGS__)

#endif
