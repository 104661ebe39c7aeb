/* The operation ids behind the REQUEST_OP_* exports. */
#include <norvale_account/operation.h>

/* Defines the operation strings that tell the receiver of a request what is wanted. Each string is
   a prefix joined to a word by literal concatenation at compile time, so the macros accept string
   literals and not variables. The prefix is part of the identity: the same word under another
   prefix is another operation. */
#define PLATFORM_OP(word) NORVALE_ACCOUNT_OPERATION_PREFIX word
#define AGENT_OP(word) NORVALE_ACCOUNT_AGENT_OPERATION_PREFIX word
#define AGENT_SCREEN(word) NORVALE_ACCOUNT_AGENT_SCREEN_PREFIX word

const char *REQUEST_OP_ACCOUNT_LINKING = AGENT_OP("getaccountlinkingstatus");
const char *REQUEST_OP_2FACTOR_SMS = AGENT_OP("requestsmsauthentication");
const char *REQUEST_OP_GETACCOUNT_FROM_GUID = PLATFORM_OP("getaccountfromguid");
const char *REQUEST_OP_TNC_UPDATE = PLATFORM_OP("updatetnc");
const char *REQUEST_OP_CURRENT_MCC = PLATFORM_OP("getcurrentmcc");
/* Shares its word with REQUEST_OP_CONFIRMUSER_POPUP; the prefix alone tells them apart. */
const char *REQUEST_OP_CONFIRMUSER = PLATFORM_OP("confirmuser");
const char *REQUEST_OP_GETAUTHCODE_EFFORTLESS = PLATFORM_OP("getauthcodeforeffortlesslogin");
const char *REQUEST_OP_GETAUTHCODE = PLATFORM_OP("getauthcode");
const char *REQUEST_OP_GETACCESSTOKEN = PLATFORM_OP("getaccesstoken");
const char *REQUEST_OP_GETLASTACCESSTOKEN = PLATFORM_OP("getlastaccesstoken");
const char *REQUEST_OP_GETDEFAULTACCOUNT = PLATFORM_OP("getdefaultaccount");
const char *REQUEST_OP_SETDEFAULTACCOUNT = PLATFORM_OP("setdefaultaccount");
const char *REQUEST_OP_SIGNINWITHAUTHCODE = PLATFORM_OP("signinwithauthcode");
const char *REQUEST_OP_SIGNOUT = PLATFORM_OP("signout");
const char *REQUEST_OP_SIGNIN = PLATFORM_OP("signin");
/* The word does not follow the export's name here, so search for the string as well when tracing a
   request. */
const char *REQUEST_OP_IS_SIGNEDINLIST = PLATFORM_OP("getaccounts");
const char *REQUEST_OP_IS_SIGNEDIN = PLATFORM_OP("issignin");
/* The two popup operations use the screen prefix, while their plain forms above use the platform
   one. */
const char *REQUEST_OP_CONFIRMUSER_POPUP = AGENT_SCREEN("confirmuser");
const char *REQUEST_OP_SIGNIN_POPUP = AGENT_SCREEN("signin");
const char *REQUEST_OP_COMPANION_ACCOUNT_EXIST = AGENT_OP("companion_accountexist");
const char *REQUEST_OP_COMPANION_SIGNIN = AGENT_OP("companion_signin");
const char *REQUEST_OP_PLACE_GET = PLATFORM_OP("getuserplacelist");
const char *REQUEST_OP_PROFILE_UNSUBSCRIBE = PLATFORM_OP("unregisteruserprofilenotification");
const char *REQUEST_OP_PROFILE_SUBSCRIBE = PLATFORM_OP("registeruserprofilenotification");
const char *REQUEST_OP_PROFILE_UPDATE = PLATFORM_OP("updateuserprofile");
const char *REQUEST_OP_PROFILE_GET = PLATFORM_OP("getuserprofile");
