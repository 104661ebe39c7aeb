/* Log lines and assertions of the framework's controllers (tag "WAPP"):
 * "<file>: <function>(<line>) > " then the coloured message; errors carry
 * "* Critical * ". WASSERT logs "WASSERT! <text>" and aborts, in every
 * build type. */
#ifndef WDEFINE_H
#define WDEFINE_H

#include <dlog.h>
#include <string.h>

#define WAPP_LOG_TAG "WAPP"

#define _W_FILE (strrchr(__FILE__, '/') ? strrchr(__FILE__, '/') + 1 : __FILE__)

#define _W_LOG(tag, prio, colour, prefix, fmt, ...) \
	dlog_print(prio, tag, "%s: %s(%d) > " colour prefix fmt "\033[0;m", _W_FILE, __func__, __LINE__, ##__VA_ARGS__)

#define WINFO(fmt, ...) _W_LOG(WAPP_LOG_TAG, DLOG_INFO, "\033[0;32m", "", fmt, ##__VA_ARGS__)
#define WWARNING(fmt, ...) _W_LOG(WAPP_LOG_TAG, DLOG_WARN, "\033[0;35m", "", fmt, ##__VA_ARGS__)
#define WERROR(fmt, ...) _W_LOG(WAPP_LOG_TAG, DLOG_ERROR, "\033[0;31m", "* Critical * ", fmt, ##__VA_ARGS__)

namespace app_assist {
/* Prints the failed assertion on stderr and aborts. */
[[noreturn]] void _wassertFail(const char *expr, const char *file, int line, const char *func);
}

/* expr false: "* Critical * WASSERT! <expr>" and abort on "(<expr>)". */
#define WASSERT(expr)                                                                   \
	do {                                                                            \
		if (!(expr)) {                                                          \
			WERROR("WASSERT! %s", #expr);                                  \
			app_assist::_wassertFail("(" #expr ")", __FILE__, __LINE__, __func__); \
		}                                                                       \
	} while (0)

/* The same where the condition is worded otherwise: the log line says
 * "WASSERT! <message>" and the abort names the assertion text. */
#define WASSERT_EX(expr, assertion, fmt, ...)                                              \
	do {                                                                               \
		if (!(expr)) {                                                             \
			WERROR("WASSERT! " fmt, ##__VA_ARGS__);                           \
			app_assist::_wassertFail("(" assertion ")", __FILE__, __LINE__, __func__); \
		}                                                                          \
	} while (0)

#endif
