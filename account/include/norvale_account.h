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
 *   AccountSvcProxy.h  the agent's rpc-port interface
 *   profile.h     the user profile: items, lists, profile requests
 *   place.h       the user's places
 *   session.h     two-factor sign-in, its SMS number, sign-out
 *   status.h      signed-in state, account list, default account
 *   token.h       access tokens and auth codes
 *   common.h      confirm user, MCC, terms consents, account of a user id
 *   companion.h   the paired phone's account */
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
#include <norvale_account/profile.h>
#include <norvale_account/place.h>
#include <norvale_account/session.h>
#include <norvale_account/status.h>
#include <norvale_account/token.h>
#include <norvale_account/common.h>
#include <norvale_account/companion.h>

#endif
