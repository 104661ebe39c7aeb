/* Log lines of the widget program: "<file>: <function>(<line>) > text"
 * under the tag "TUNELOX_WIDGET"; the play core and the button log under
 * "TUNELOX" (they define TNW_LOG_TAG before the include). */
#ifndef TNW_LOG_H
#define TNW_LOG_H

#include <dlog.h>
#include <string.h>

#ifndef TNW_LOG_TAG
#define TNW_LOG_TAG "TUNELOX_WIDGET"
#endif

#define TNW_LOG_FILE_NAME (strrchr(__FILE__, '/') ? strrchr(__FILE__, '/') + 1 : __FILE__)

#define _TNW_LOG(prio, fmt, ...) \
	dlog_print(prio, TNW_LOG_TAG, "%s: %s(%d) > " fmt, TNW_LOG_FILE_NAME, __func__, __LINE__, ##__VA_ARGS__)

#define TNW_LOGD(fmt, ...) _TNW_LOG(DLOG_DEBUG, fmt, ##__VA_ARGS__)
#define TNW_LOGI(fmt, ...) _TNW_LOG(DLOG_INFO, fmt, ##__VA_ARGS__)
#define TNW_LOGW(fmt, ...) _TNW_LOG(DLOG_WARN, fmt, ##__VA_ARGS__)
#define TNW_LOGE(fmt, ...) _TNW_LOG(DLOG_ERROR, fmt, ##__VA_ARGS__)

#endif
