/* Log lines of the framework's data layer: "<file>: <function>(<line)> text"
 * under the program's tag. TNUI_LOG_FILE names the source in each line. */
#ifndef TN_UI_LOG_H
#define TN_UI_LOG_H

#include <dlog.h>

#ifndef TNUI_LOG_TAG
#define TNUI_LOG_TAG "TUNELOX"
#endif

#define _TNUI_LOG(prio, fmt, ...) \
	dlog_print(prio, TNUI_LOG_TAG, "%s: %s(%d) > " fmt, TNUI_LOG_FILE, __func__, __LINE__, ##__VA_ARGS__)

#define TNUI_LOGD(fmt, ...) _TNUI_LOG(DLOG_DEBUG, fmt, ##__VA_ARGS__)
#define TNUI_LOGI(fmt, ...) _TNUI_LOG(DLOG_INFO, fmt, ##__VA_ARGS__)
#define TNUI_LOGW(fmt, ...) _TNUI_LOG(DLOG_WARN, fmt, ##__VA_ARGS__)
#define TNUI_LOGE(fmt, ...) _TNUI_LOG(DLOG_ERROR, fmt, ##__VA_ARGS__)

#endif
