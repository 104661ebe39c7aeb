/* The library's log lines: "<file>: <function>(<line)> " then, coloured by
 * level, "[TID:<thread id>]" and the message. Define LOG_TAG before
 * including this header (TUNELOX_CLIENT, TUNELOX_COMMON...). */
#ifndef TQC_LOG_H
#define TQC_LOG_H

#include <dlog.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef LOG_TAG
#error "define LOG_TAG before including tqc-log.h"
#endif

/* __FILE__ may carry the build's directories; only the part after the last slash is logged. A path
   without a slash is returned whole. */
static inline const char *_tqc_log_file_name(const char *path)
{
	const char *slash = strrchr(path, '/');
	return slash ? slash + 1 : path;
}

/* fmt must be a string literal, because it is joined with the prefix and the colour at compile
   time. The ## drops the comma when there are no arguments. The closing escape resets the colour
   so that it does not run into later output. */
#define _TQC_LOG(prio, colour, fmt, ...)                                                                   \
	dlog_print(prio, LOG_TAG, "%s: %s(%d) > " colour "[TID:%d]" fmt "\033[0m", _tqc_log_file_name(__FILE__), \
		   __func__, __LINE__, (int)syscall(SYS_gettid), ##__VA_ARGS__)

/* Information is blue, warnings are cyan and errors are red, as terminal escape codes. */
#define TQC_LOGI(fmt, ...) _TQC_LOG(DLOG_INFO, "\033[34m", fmt, ##__VA_ARGS__)
#define TQC_LOGW(fmt, ...) _TQC_LOG(DLOG_WARN, "\033[36m", fmt, ##__VA_ARGS__)
#define TQC_LOGE(fmt, ...) _TQC_LOG(DLOG_ERROR, "\033[31m", fmt, ##__VA_ARGS__)

/* Argument guards. */
#define TQC_RET_IF(cond)                                     \
	do {                                                 \
		if (cond) {                                  \
			TQC_LOGE("INVALID PARAM RETURN");    \
			return;                              \
		}                                            \
	} while (0)
/* When cond holds, val is evaluated twice, for the log and for the return, so it should have no
   side effects. It must convert to unsigned: -1 is logged as 0xffffffff. */
#define TQC_RETV_IF(cond, val)                                                  \
	do {                                                                    \
		if (cond) {                                                     \
			TQC_LOGE("INVALID PARM RETURN VAL: 0x%x", (unsigned)(val)); \
			return (val);                                           \
		}                                                               \
	} while (0)
/* For guards that need their own message, such as a callback that is already registered. */
#define TQC_RETVM_IF(cond, val, fmt, ...)                  \
	do {                                               \
		if (cond) {                                \
			TQC_LOGE(fmt, ##__VA_ARGS__);      \
			return (val);                      \
		}                                          \
	} while (0)
/* For functions that return a pointer. */
#define TQC_RETNULL_IF(cond)                                  \
	do {                                                  \
		if (cond) {                                   \
			TQC_LOGE("INVALID PARM RETURN NULL"); \
			return NULL;                          \
		}                                             \
	} while (0)

#endif
