/* libnorvale-account: the client library of the account agent. Include
 * this header for the whole interface, or the concept headers under
 * norvale_account/ one by one. */
#ifndef NORVALE_ACCOUNT_H
#define NORVALE_ACCOUNT_H

#include <norvale_account/error.h>

#endif
