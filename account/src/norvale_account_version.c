/* The library's version text, logged by create and connect. */
#include "norvale_account_private.h"

const char *const _norvale_account_version = NORVALE_ACCOUNT_VERSION;
