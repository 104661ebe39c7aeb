/* Log lines of the volume program: "<file>: <function>(<line>) > text"
 * under the tag "TUNELOX_VOLUME" (the play core names "TUNELOX" before the
 * include). */
#ifndef TNV_LOG_H
#define TNV_LOG_H

#include <dlog.h>
#include <string.h>

#ifndef TNV_LOG_TAG
#define TNV_LOG_TAG "TUNELOX_VOLUME"
#endif

#define TNV_LOG_FILE_NAME (strrchr(__FILE__, '/') ? strrchr(__FILE__, '/') + 1 : __FILE__)

#define _TNV_LOG(prio, fmt, ...) \
	dlog_print(prio, TNV_LOG_TAG, "%s: %s(%d) > " fmt, TNV_LOG_FILE_NAME, __func__, __LINE__, ##__VA_ARGS__)

#define TNV_LOGD(fmt, ...) _TNV_LOG(DLOG_DEBUG, fmt, ##__VA_ARGS__)
#define TNV_LOGI(fmt, ...) _TNV_LOG(DLOG_INFO, fmt, ##__VA_ARGS__)
#define TNV_LOGW(fmt, ...) _TNV_LOG(DLOG_WARN, fmt, ##__VA_ARGS__)
#define TNV_LOGE(fmt, ...) _TNV_LOG(DLOG_ERROR, fmt, ##__VA_ARGS__)

#endif
