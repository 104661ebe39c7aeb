/* The app-control operation ids of the agent's requests. Most lie in the
 * platform's operation namespace; a few lie under the agent's application
 * id, as operations or as the agent's own screens. The prefixes are here
 * so the agent's side (and its stand-ins) match them. */
#ifndef NORVALE_ACCOUNT_OPERATION_H
#define NORVALE_ACCOUNT_OPERATION_H

#ifdef __cplusplus
extern "C" {
#endif

/* The agent: application and package id, rpc-port endpoint. */
#define NORVALE_ACCOUNT_AGENT_APP_ID "com.norvale.tizen.norvale-account"
/* The agent's own user-interface application. */
#define NORVALE_ACCOUNT_AGENT_UI_APP_ID "com.norvale.tizen.norvale-account.ui"

#define NORVALE_ACCOUNT_OPERATION_PREFIX "http://tizen.org/appcontrol/operation/account/"
#define NORVALE_ACCOUNT_AGENT_OPERATION_PREFIX NORVALE_ACCOUNT_AGENT_APP_ID "/operation/"
#define NORVALE_ACCOUNT_AGENT_SCREEN_PREFIX NORVALE_ACCOUNT_AGENT_APP_ID "/screen/"

extern const char *REQUEST_OP_ACCOUNT_LINKING;
extern const char *REQUEST_OP_2FACTOR_SMS;
extern const char *REQUEST_OP_GETACCOUNT_FROM_GUID;
extern const char *REQUEST_OP_TNC_UPDATE;
extern const char *REQUEST_OP_CURRENT_MCC;
extern const char *REQUEST_OP_CONFIRMUSER;
extern const char *REQUEST_OP_GETAUTHCODE_EFFORTLESS;
extern const char *REQUEST_OP_GETAUTHCODE;
extern const char *REQUEST_OP_GETACCESSTOKEN;
extern const char *REQUEST_OP_GETLASTACCESSTOKEN;
extern const char *REQUEST_OP_GETDEFAULTACCOUNT;
extern const char *REQUEST_OP_SETDEFAULTACCOUNT;
extern const char *REQUEST_OP_SIGNINWITHAUTHCODE;
extern const char *REQUEST_OP_SIGNOUT;
extern const char *REQUEST_OP_SIGNIN;
extern const char *REQUEST_OP_IS_SIGNEDINLIST;
extern const char *REQUEST_OP_IS_SIGNEDIN;
extern const char *REQUEST_OP_CONFIRMUSER_POPUP;
extern const char *REQUEST_OP_SIGNIN_POPUP;
extern const char *REQUEST_OP_COMPANION_ACCOUNT_EXIST;
extern const char *REQUEST_OP_COMPANION_SIGNIN;
extern const char *REQUEST_OP_PLACE_GET;
extern const char *REQUEST_OP_PROFILE_UNSUBSCRIBE;
extern const char *REQUEST_OP_PROFILE_SUBSCRIBE;
extern const char *REQUEST_OP_PROFILE_UPDATE;
extern const char *REQUEST_OP_PROFILE_GET;

#ifdef __cplusplus
}
#endif

#endif
