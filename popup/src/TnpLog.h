/* Log lines of the pop-up program: "<file>: <function>(<line>) > text"
 * under the tag "TUNELOX_POPUP". */
#ifndef TNP_LOG_H
#define TNP_LOG_H

#include <dlog.h>
#include <string.h>

#define TNP_LOG_TAG "TUNELOX_POPUP"
#define TNP_LOG_FILE_NAME (strrchr(__FILE__, '/') ? strrchr(__FILE__, '/') + 1 : __FILE__)

#define _TNP_LOG(prio, fmt, ...) \
	dlog_print(prio, TNP_LOG_TAG, "%s: %s(%d) > " fmt, TNP_LOG_FILE_NAME, __func__, __LINE__, ##__VA_ARGS__)

#define TNP_LOGD(fmt, ...) _TNP_LOG(DLOG_DEBUG, fmt, ##__VA_ARGS__)
#define TNP_LOGI(fmt, ...) _TNP_LOG(DLOG_INFO, fmt, ##__VA_ARGS__)
#define TNP_LOGW(fmt, ...) _TNP_LOG(DLOG_WARN, fmt, ##__VA_ARGS__)
#define TNP_LOGE(fmt, ...) _TNP_LOG(DLOG_ERROR, fmt, ##__VA_ARGS__)

#endif
