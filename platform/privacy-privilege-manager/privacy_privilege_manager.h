/* Privacy privilege manager: whether the user lets the program use a
 * privacy-related privilege, and asking the user when the answer is "ask".
 *
 * On the host the user's choices live in state/privacy.ini, group
 * [privacy] (see platform/README.md): "<privilege>=allow|deny|ask" (a
 * privilege without a line is allowed) and, for a pending question, the
 * user's answer "answer.<privilege>=allow_forever|deny_forever|deny_once".
 * A request is answered on the main loop after the call returns: at once
 * when the answer is already written, else as soon as it is written (by
 * `hostctl set privacy answer.<privilege> ...`). A "forever" answer is
 * remembered as allow or deny, as the device remembers it.
 * Main thread only; the response callback runs on the main loop. */
#ifndef PRIVACY_PRIVILEGE_MANAGER_H
#define PRIVACY_PRIVILEGE_MANAGER_H

#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	PRIVACY_PRIVILEGE_MANAGER_ERROR_NONE = TIZEN_ERROR_NONE,
	PRIVACY_PRIVILEGE_MANAGER_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	PRIVACY_PRIVILEGE_MANAGER_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
	PRIVACY_PRIVILEGE_MANAGER_ERROR_ALREADY_IN_PROGRESS = TIZEN_ERROR_RESOURCE_BUSY,
	PRIVACY_PRIVILEGE_MANAGER_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	PRIVACY_PRIVILEGE_MANAGER_ERROR_UNKNOWN = TIZEN_ERROR_UNKNOWN,
} privacy_privilege_manager_error_e;

typedef enum {
	PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ALLOW,
	PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_DENY,
	PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ASK,
} ppm_check_result_e;

typedef enum {
	PRIVACY_PRIVILEGE_MANAGER_REQUEST_RESULT_ALLOW_FOREVER,
	PRIVACY_PRIVILEGE_MANAGER_REQUEST_RESULT_DENY_FOREVER,
	PRIVACY_PRIVILEGE_MANAGER_REQUEST_RESULT_DENY_ONCE,
} ppm_request_result_e;

typedef enum {
	PRIVACY_PRIVILEGE_MANAGER_CALL_CAUSE_ANSWER,
	PRIVACY_PRIVILEGE_MANAGER_CALL_CAUSE_ERROR,
} ppm_call_cause_e;

typedef void (*ppm_request_response_cb)(ppm_call_cause_e cause, ppm_request_result_e result,
					const char *privilege, void *user_data);

/* The user's current choice for privilege. INVALID_PARAMETER for a null or
 * empty privilege or result; IO_ERROR (logged) when the stored choice is
 * none of allow, deny or ask. */
int ppm_check_permission(const char *privilege, ppm_check_result_e *result);

/* Asks the user; callback gets the answer later on the main loop (cause
 * ANSWER). ALREADY_IN_PROGRESS while the same privilege's question is
 * still open; an answer that reads as none of the three gives cause ERROR
 * and result DENY_ONCE. */
int ppm_request_permission(const char *privilege, ppm_request_response_cb callback, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
