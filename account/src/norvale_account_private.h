/* What the library's modules share and callers never see: the handle's
 * record, the log form, the guards, and the request records that carry a
 * request from its call to its answer. */
#ifndef NORVALE_ACCOUNT_PRIVATE_H
#define NORVALE_ACCOUNT_PRIVATE_H

#include <norvale_account/AccountSvcProxy.h>
#include <norvale_account/account.h>
#include <norvale_account/connection.h>
#include <norvale_account/error.h>
#include <norvale_account/operation.h>
#include <norvale_account/request.h>

#include <app_control.h>
#include <dlog.h>
#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NORVALE_ACCOUNT_VERSION "1.4.9"

extern const char *const _norvale_account_version;

/* ---- log and guards ---------------------------------------------------------- */

#define NA_TAG "NorvaleAccount_CAPI"
/* NA_LOG_AS: a line a shared helper writes for the function func it
 * serves, under that function's name. */
#define NA_LOG_AS(func, prio, fmt, ...) \
	dlog_print(prio, NA_TAG, "%s : %s(%d) > " fmt, __FILE_NAME__, func, __LINE__, ##__VA_ARGS__)
#define NA_LOG(prio, fmt, ...) NA_LOG_AS(__func__, prio, fmt, ##__VA_ARGS__)
#define NA_LOGI(fmt, ...) NA_LOG(DLOG_INFO, fmt, ##__VA_ARGS__)
#define NA_LOGW(fmt, ...) NA_LOG(DLOG_WARN, fmt, ##__VA_ARGS__)
#define NA_LOGE(fmt, ...) NA_LOG(DLOG_ERROR, fmt, ##__VA_ARGS__)

/* A failed test logs its condition at error level and returns at once. */
#define NA_RETV_IF(cond, ret, text) \
	do { \
		if (cond) { \
			NA_LOGE("(%s)", text); \
			return (ret); \
		} \
	} while (0)
#define NA_CHECK_AGENT() \
	NA_RETV_IF(!is_agent_installed(), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED, "is_agent_installed() == false")
#define NA_CHECK_LEVEL(level) \
	NA_RETV_IF(is_lower_agent(level), NORVALE_ACCOUNT_ERROR_LOWER_VERSION, "is_lower_agent(" #level ") == true")

/* ---- the handle ---------------------------------------------------------------- */

#define NA_PROPERTY_STR_COUNT 21
#define NA_PROPERTY_INT_COUNT 3
#define NA_PROPERTY_BOOL_COUNT 5
/* Bool properties are tri-state: 0 false, 1 true, 2 unset. */
#define NA_BOOL_UNSET 2

/* The profile link: a profile list of the profile module. */
typedef struct norvale_account_profile_list_s *na_profile_list_h;

struct norvale_account_s {
	char *str[NA_PROPERTY_STR_COUNT];
	int ints[NA_PROPERTY_INT_COUNT];
	unsigned int tnc_status;
	int bools[NA_PROPERTY_BOOL_COUNT];
	bool rpc_mode;
	rpc_port_proxy_AccountSvc_h proxy;
	norvale_account_connect_cb connect_cb;
	void *connect_data;
	na_profile_list_h link;
	/* rpc-port requests sent and not answered yet. */
	struct norvale_account_request_s *pending;
};

/* Frees what a handle owns and the handle (not its proxy). */
void _norvale_account_free(norvale_account_h account);
/* Unsets a string property (ids 0-20, else INVALID_PARAMETER). */
int _norvale_account_unset_property_str(norvale_account_h account, int id);

/* ---- request records ----------------------------------------------------------- */

/* An app-control request (norvale_account_request_s) or an rpc-port one
 * (norvale_account_tidl_s): six slots in this order.
 *   na_request_h   the result handle
 *   data           side data: the signed-in flag block, the account-list
 *                  block, an rpc-port place list
 *   profile_list   an rpc-port profile answer list, an app-control place list
 *   tidl_cb        rpc-port: the result callback; app-control profile-
 *                  category and privacy requests: their answer list
 *   cb             app-control: the result callback; rpc-port: the delegate
 *   user_data
 * A record belongs to its request from the send until its answer has been
 * handled; the handler frees it after the one callback. */
typedef struct norvale_account_request_s {
	norvale_account_h na_request_h;
	void *data;
	na_profile_list_h profile_list;
	void *tidl_cb;
	void *cb;
	void *user_data;
	/* rpc-port: the connected handle whose proxy holds the delegate, and
	 * the next of its pending records (freed if it disconnects first). */
	norvale_account_h owner;
	struct norvale_account_request_s *next;
} norvale_account_request_s;
typedef norvale_account_request_s norvale_account_tidl_s;

/* The account list's side block: up to 10 login ids. */
#define NA_ACCOUNT_LIST_MAX 10
typedef struct {
	char **id;
	int length;
} accountId_s;

/* Frees the block, its ids and their array (logged). */
void _norvale_account_destroy_account_ids(accountId_s *ids);

/* The signed-in query's side block. */
typedef struct {
	bool signed_in;
} na_signed_in_s;

/* A record with slots 1, 4 and 6 set, or NULL (logged). */
norvale_account_tidl_s *__create_tidl_request(norvale_account_h response, norvale_account_response_cb callback,
					      void *user_data);
/* An rpc-port record joins (or leaves) the pending records of the handle
 * whose proxy carries its delegate; the handle's disconnect frees the
 * records still pending with their result handles. */
void _norvale_account_track(norvale_account_h owner, norvale_account_tidl_s *request);
void _norvale_account_untrack(norvale_account_tidl_s *request);
void _norvale_account_free_pending(norvale_account_h owner);
/* Frees a record (not its result handle nor its callback's data). */
void __norvale_account_request_free(norvale_account_request_s *request);

/* Fills a result handle from an agent's AccountS: every non-empty string
 * field into properties 0-15 (RefreshToken "-1" skipped), Bbb into 16, Ccc
 * into 17, the non-zero token times into int properties 0 and 1. */
int set_response_handle_from_tild_result(norvale_account_h h, rpc_port_AccountS_h info);
/* The linking answer: Password "Y" or "N" into bool property 4. */
int set_response_handle_from_missing_tild_result(norvale_account_h h, rpc_port_AccountS_h info);

/* The agent's "error_code" text as a number: NULL gives 0. */
int _norvale_account_convert_error(const char *error_code);
/* Maps an app-control launch result; on failure frees the record and the
 * result handle (either may be NULL) and logs the failure. */
int __convert_app_control_error(int launch_result, norvale_account_request_s *request, norvale_account_h response);
/* The name of an app-control error code, for logs. */
const char *__app_control_error(int error);
/* Maps an account-database error to a result code (logged). */
int __convert_account_manager_error(int error);

/* The profile link, made and freed by the profile module. */
na_profile_list_h __norvale_account_link_create(void);
void __norvale_account_list_destroy(na_profile_list_h link);

/* ---- sending ------------------------------------------------------------------- */

/* A launch request to the agent for operation, or NULL (logged). */
app_control_h _norvale_account_app_control_new(const char *operation);
/* Sends request with handler and a new record (result handle, callback,
 * side data, user data) and maps the launch result. On failure the record
 * and the result handle are freed and the callback never runs; the side
 * data stays the caller's. request is destroyed in every case. */
int _norvale_account_launch(app_control_h request, app_control_reply_cb handler, norvale_account_h response,
			    void *callback, void *data, void *user_data);

/* One property a request carries: as an app-control extra (key) and as
 * an AccountS string field (setter); either may be NULL. Unset
 * properties are left out. */
typedef struct {
	int property;
	const char *extra;
	int (*field)(rpc_port_AccountS_h info, const char *value);
} na_carry_s;

/* True when every property of ids is set. */
bool _norvale_account_has_all(norvale_account_h account, const int *ids, size_t n);
/* A launch request for operation carrying the extras of carry, or NULL. */
app_control_h _norvale_account_app_control_with(const char *operation, norvale_account_h account,
						const na_carry_s *carry, size_t n);

/* An rpc-port method that carries an AccountS, an int argument (the
 * common-account type, unused by other methods) and a ResponseCb. */
typedef int (*na_tidl_account_invoke)(rpc_port_proxy_AccountSvc_h proxy, rpc_port_AccountS_h info, int type,
				      rpc_port_AccountSvc_ResponseCb_h cb);
/* Sends info over account's proxy with a ResponseCb delegate whose answer
 * goes to handler with a new record. On failure (logged with what) the
 * delegate is taken back, the record and result handle are freed, and the
 * result is OUT_OF_MEMORY for the proxy's own failure (-1) or the agent's
 * answer. info stays the caller's. */
int _norvale_account_tidl_request(norvale_account_h account, na_tidl_account_invoke invoke, int type,
				  rpc_port_AccountS_h info, rpc_port_AccountSvc_ResponseCb_cb handler,
				  norvale_account_h response, norvale_account_response_cb callback, void *user_data,
				  const char *what);
/* _norvale_account_tidl_request with an AccountS of carry's fields. */
int _norvale_account_tidl_send(norvale_account_h account, const na_carry_s *carry, size_t n,
			       na_tidl_account_invoke invoke, int type, rpc_port_AccountSvc_ResponseCb_cb handler,
			       norvale_account_h response, norvale_account_response_cb callback, void *user_data,
			       const char *what);
int _norvale_account_invoke_common_account(rpc_port_proxy_AccountSvc_h proxy, rpc_port_AccountS_h info, int type,
					   rpc_port_AccountSvc_ResponseCb_h cb);

/* ---- reply handlers ---------------------------------------------------------- */

/* App-control replies answered with the generic handling. */
void sign_in_result_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data);
void effortless_result_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data);
void get_default_result_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data);
void set_default_result_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data);
void last_access_token_result_cb(app_control_h request, app_control_h reply, app_control_result_e result,
				 void *user_data);
void access_token_result_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data);
void auth_code_result_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data);
void confirm_user_result_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data);
void mcc_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data);
void update_tnc_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data);
void get_account_from_property_cb(app_control_h request, app_control_h reply, app_control_result_e result,
				  void *user_data);
/* The login id of the result handle is cleared before the callback. */
void sign_out_result_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data);
/* Record's data: a na_signed_in_s; callback: norvale_account_signed_in_cb. */
void signed_in_status_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data);
/* Record's data: an accountId_s; callback: norvale_account_list_cb. */
void account_list_cb(app_control_h request, app_control_h reply, app_control_result_e result, void *user_data);

/* rpc-port ResponseCb answers (user data: the record). */
void TidlEffortlessCb(void *user_data, int error, rpc_port_AccountS_h info);
void TidlAccessTokenCb(void *user_data, int error, rpc_port_AccountS_h info);
void TidlAuthCodeCb(void *user_data, int error, rpc_port_AccountS_h info);
void TidlMccCb(void *user_data, int error, rpc_port_AccountS_h info);
void TidlAccountFromGuidCb(void *user_data, int error, rpc_port_AccountS_h info);
void TidlAccountLinkingCb(void *user_data, int error, rpc_port_AccountS_h info);

/* The error of an app-control reply: 0 for success; else the agent's
 * "error_code", and UNKNOWN when it gave none or 0 (a failure is never
 * reported as success). */
int _norvale_account_reply_error(app_control_h reply, app_control_result_e result);
/* The generic reply-key walker into the result handle. */
bool _norvale_account_reply_key_cb(app_control_h reply, const char *key, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
