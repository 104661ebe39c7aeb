/* The place list's layout, shared by the place module and its requests. */
#ifndef NORVALE_ACCOUNT_PLACE_PRIVATE_H
#define NORVALE_ACCOUNT_PLACE_PRIVATE_H

#include <norvale_account/AccountSvcProxy.h>
#include <norvale_account/place.h>

#ifdef __cplusplus
extern "C" {
#endif

struct norvale_account_place_s {
	char *name;
	char *address;
	char *wifi_name;
	char *wifi_bssid;
	char *bt_name;
	char *bt_address;
	int category;
	int type;
	int location_source;
	double latitude;
	double longitude;
};

/* count entries in use; l holds NORVALE_ACCOUNT_PLACE_LIST_CAPACITY
 * pointers, each NULL until its entry is written. */
struct norvale_account_place_list_s {
	int count;
	struct norvale_account_place_s **l;
};

/* One place as the rpc-port answer carries it: strings may be NULL or
 * empty (not set), 200 in a number marks it missing. */
struct na_place_wire {
	const char *name, *address, *wifi_name, *wifi_bssid, *bt_name, *bt_address;
	int category, type, location_source;
	double latitude, longitude;
};

struct norvale_account_place_list_s *_na_place_list_new(void);
/* Exported: frees a place (its six texts and itself) without the agent
 * tests; INVALID_PARAMETER for NULL. */
int __place_destroy(norvale_account_place_h data);
void _na_place_list_free(struct norvale_account_place_list_s *list);
/* Appends one wire place; false when the list is full or memory runs
 * out. */
bool _na_place_list_add_wire(struct norvale_account_place_list_s *list, const struct na_place_wire *wire);
/* The places of an rpc-port answer, at most the list's capacity. */
void _na_place_list_from_tidl(struct norvale_account_place_list_s *list, rpc_port_PlaceInfoS_h info);
/* One reply extra of an app-control place answer ("<field>_<n>"). */
void _na_place_parse_key(struct norvale_account_place_list_s *list, const char *key, const char *value);

#ifdef __cplusplus
}
#endif

#endif
