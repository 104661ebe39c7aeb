/* The user's places as the account agent keeps them: a read-only place
 * item (name, address, category, type, location source, coordinates, the
 * Wi-Fi network and Bluetooth device that identify it) and a place list of
 * at most 50 places, delivered by the place request.
 *
 * Every function returns a norvale_account_error_e and first checks that
 * the agent is installed (NOT_SUPPORTED) and offers places (API level 2,
 * LOWER_VERSION otherwise). The request's callback and the walk's callback
 * run on the caller's main loop. */
#ifndef NORVALE_ACCOUNT_PLACE_H
#define NORVALE_ACCOUNT_PLACE_H

#include <stdbool.h>
#include <norvale_account/account.h>
#include <norvale_account/error.h>

#ifdef __cplusplus
extern "C" {
#endif


typedef struct norvale_account_place_s *norvale_account_place_h;
typedef struct norvale_account_place_list_s *norvale_account_place_list_h;

#define NORVALE_ACCOUNT_PLACE_LIST_CAPACITY 50

/* The answer of a place request: the agent's error, the result handle (a
 * clone of the request's handle, unchanged) and the places. The receiver
 * owns both and frees them with norvale_account_destroy and
 * norvale_account_place_list_destroy. */
typedef void (*norvale_account_place_cb)(int error, norvale_account_h response,
					 norvale_account_place_list_h list, void *user_data);
/* One place of a walk (NULL for a number the answer left empty); the
 * place belongs to the list. Return false to stop the walk. */
typedef bool (*norvale_account_place_foreach_cb)(norvale_account_place_h place, void *user_data);

/* Asks the agent for the user's places; login_id and client_id must be
 * set (INVALID_PARAMETER otherwise, nothing sent). A connected handle asks
 * over rpc-port, any other by app-control. On success callback runs once
 * later; on an error result it never runs. */
int norvale_account_place_request_info(norvale_account_h handle, norvale_account_place_cb callback, void *user_data);

int norvale_account_place_list_create(norvale_account_place_list_h *handle);
int norvale_account_place_list_destroy(norvale_account_place_list_h data);
/* Calls callback for places 0..count-1 in order; NO_DATA for an empty
 * list. A callback returning false ends the walk with success. */
int norvale_account_place_list_foreach(norvale_account_place_list_h list, norvale_account_place_foreach_cb callback,
				       void *user_data);

/* A new place with every string unset and every number 0. */
int norvale_account_place_create(norvale_account_place_h *handle);
int norvale_account_place_destroy(norvale_account_place_h data);

/* Readers: every out-parameter may be NULL (skipped). Strings are fresh
 * copies the caller frees, NULL when unset. */
int norvale_account_place_get_place(norvale_account_place_h place, char **name, char **address, int *category);
int norvale_account_place_get_location(norvale_account_place_h place, int *type, int *location_source,
				       double *latitude, double *longitude);
int norvale_account_place_get_network(norvale_account_place_h place, char **wifi_name, char **wifi_bssid,
				      char **bt_name, char **bt_address);

#ifdef __cplusplus
}
#endif

#endif
