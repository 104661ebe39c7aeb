/* Log macros of the companion-link modules: "<file>: <function>(<line)> "
 * before the message, coloured as the user-interface programs colour theirs. */
#ifndef IAP_LOG_H
#define IAP_LOG_H

#include <dlog.h>
#include <string.h>

#define IAP_LOG_TAG "TUNELOX_SERVER"
#define _IAP_FILE (strrchr(__FILE__, '/') ? strrchr(__FILE__, '/') + 1 : __FILE__)

#define IAP_LOGI(fmt, ...) \
	dlog_print(DLOG_INFO, IAP_LOG_TAG, "%s: %s(%d) > \033[0;32m" fmt "\033[0;m", _IAP_FILE, __func__, __LINE__, ##__VA_ARGS__)
#define IAP_LOGW(fmt, ...) \
	dlog_print(DLOG_WARN, IAP_LOG_TAG, "%s: %s(%d) > \033[0;35m" fmt "\033[0;m", _IAP_FILE, __func__, __LINE__, ##__VA_ARGS__)
#define IAP_LOGE(fmt, ...) \
	dlog_print(DLOG_ERROR, IAP_LOG_TAG, "%s: %s(%d) > \033[0;31m* Critical * " fmt "\033[0;m", _IAP_FILE, __func__, __LINE__, ##__VA_ARGS__)

#endif
