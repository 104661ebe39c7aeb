/* Log lines of the main program: "<file>: <function>(<line>) > text" under
 * the tag "TUNELOX" (TN_LOG_TAG may name another before the include), in
 * the user-interface programs' colours: info green, warnings magenta,
 * errors red with "* Critical * " in front. */
#ifndef TN_LOG_H
#define TN_LOG_H

#include <dlog.h>
#include <string.h>

#ifndef TN_LOG_TAG
#define TN_LOG_TAG "TUNELOX"
#endif

#define TN_LOG_FILE_NAME (strrchr(__FILE__, '/') ? strrchr(__FILE__, '/') + 1 : __FILE__)

#define _TN_LOG(prio, colour, fmt, ...) \
	dlog_print(prio, TN_LOG_TAG, "%s: %s(%d) > " colour fmt "\033[0;m", TN_LOG_FILE_NAME, __func__, __LINE__, \
		   ##__VA_ARGS__)

#define TN_LOGI(fmt, ...) _TN_LOG(DLOG_INFO, "\033[0;32m", fmt, ##__VA_ARGS__)
#define TN_LOGW(fmt, ...) _TN_LOG(DLOG_WARN, "\033[0;35m", fmt, ##__VA_ARGS__)
#define TN_LOGE(fmt, ...) _TN_LOG(DLOG_ERROR, "\033[0;31m* Critical * ", fmt, ##__VA_ARGS__)

#endif
