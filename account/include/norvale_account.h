/* libnorvale-account: the client library of the account agent. Include
 * this header for the whole interface, or the concept headers under
 * norvale_account/ one by one:
 *   error.h       result codes
 *   account.h     the account handle and its properties
 *   connection.h  the rpc-port connection and the agent tests
 *   request.h     how asynchronous requests answer
 *   signin.h      effortless-login auth code, sign-in, account linking
 *   database.h    reads of the platform account database
 *   operation.h   the app-control operation ids
 *   AccountSvcProxy.h  the agent's rpc-port interface */
#ifndef NORVALE_ACCOUNT_H
#define NORVALE_ACCOUNT_H

#include <norvale_account/AccountSvcProxy.h>
#include <norvale_account/account.h>
#include <norvale_account/connection.h>
#include <norvale_account/database.h>
#include <norvale_account/error.h>
#include <norvale_account/operation.h>
#include <norvale_account/request.h>
#include <norvale_account/signin.h>

#endif
