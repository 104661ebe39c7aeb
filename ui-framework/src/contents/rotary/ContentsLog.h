/* Log lines of the Contents classes (tag "TUNELOX"), in the framework's
 * form: "<file>: <function>(<line>) > " then the message; errors carry
 * "* Critical * ". */
#ifndef CONTENTS_LOG_H
#define CONTENTS_LOG_H

#include "WDefine.h"

#define CONTENTS_LOG_TAG "TUNELOX"

#define CINFO(fmt, ...) _W_LOG(CONTENTS_LOG_TAG, DLOG_INFO, "\033[0;32m", "", fmt, ##__VA_ARGS__)
#define CWARNING(fmt, ...) _W_LOG(CONTENTS_LOG_TAG, DLOG_WARN, "\033[0;35m", "", fmt, ##__VA_ARGS__)
#define CERROR(fmt, ...) _W_LOG(CONTENTS_LOG_TAG, DLOG_ERROR, "\033[0;31m", "", fmt, ##__VA_ARGS__)
#define CCRITICAL(fmt, ...) _W_LOG(CONTENTS_LOG_TAG, DLOG_ERROR, "\033[0;31m", "* Critical * ", fmt, ##__VA_ARGS__)

#endif
