/* Places: the read-only place item, the 50-place list, the reading of
 * both answer forms into it, and the walk. */
#include <stdlib.h>

#include "norvale_account_place_private.h"
#include "norvale_account_profile_private.h"

// Holds places in a fixed array of entry pointers and fills it from two kinds of answer: whole
// wire records, which are appended, and key/value pairs, whose key names both the entry and the
// field. Entries are allocated when first needed and belong to the list, which frees them with
// itself. Callers walk the list and read each place through getters that copy strings out. An
// answer can leave a field out, and the field then keeps its earlier or zero value.
#define NA_PLACE_MISSING 200

struct norvale_account_place_list_s *_na_place_list_new(void)
{
	struct norvale_account_place_list_s *list =
		(struct norvale_account_place_list_s *)calloc(1, sizeof(*list));

	if (!list)
		return NULL;
	// Just the pointer slots are allocated; zeroed, they mean no entry yet.
	list->l = (struct norvale_account_place_s **)calloc(NORVALE_ACCOUNT_PLACE_LIST_CAPACITY,
							     sizeof(struct norvale_account_place_s *));
	if (!list->l) {
		free(list);
		return NULL;
	}
	return list;
}

/* Frees a place without the agent tests: the destroyers of places and of
 * lists use it. */
extern "C" int __place_destroy(norvale_account_place_h data)
{
	NA_RETV_IF_COND(data == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	free(data->name);
	free(data->address);
	free(data->wifi_name);
	free(data->wifi_bssid);
	free(data->bt_name);
	free(data->bt_address);
	free(data);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

void _na_place_list_free(struct norvale_account_place_list_s *list)
{
	if (!list)
		return;
	if (list->l) {
		// Goes over the full capacity and not up to count, because an append that failed halfway
		// leaves an entry in a slot that count does not cover.
		for (int i = 0; i < NORVALE_ACCOUNT_PLACE_LIST_CAPACITY; i++) {
			if (list->l[i])
				__place_destroy(list->l[i]);
		}
		free(list->l);
	}
	free(list);
}

/* Replaces a string field with a copy; empty or NULL leaves it as is. */
static bool _na_place_set_str(char **field, const char *value)
{
	char *copy;

	if (!value || !*value)
		return true;
	// Copying before the free keeps the old value when memory runs out.
	copy = strdup(value);
	if (!copy)
		return false;
	free(*field);
	*field = copy;
	return true;
}

// Appends one record at index count. On failure count does not move, so the partly filled entry
// stays out of the walk and its slot is used again by the next append.
bool _na_place_list_add_wire(struct norvale_account_place_list_s *list, const struct na_place_wire *wire)
{
	struct norvale_account_place_s *data;

	if (!list->l) {
		NA_LOGE("list->l == NULL");
		return false;
	}
	if (list->count >= NORVALE_ACCOUNT_PLACE_LIST_CAPACITY)
		return false;
	if (!list->l[list->count])
		list->l[list->count] = (struct norvale_account_place_s *)calloc(1, sizeof(struct norvale_account_place_s));
	data = list->l[list->count];
	if (!data) {
		NA_LOGE("list->l[i] == NULL");
		return false;
	}
	if (!_na_place_set_str(&data->name, wire->name) || !_na_place_set_str(&data->address, wire->address) ||
	    !_na_place_set_str(&data->wifi_name, wire->wifi_name) ||
	    !_na_place_set_str(&data->wifi_bssid, wire->wifi_bssid) ||
	    !_na_place_set_str(&data->bt_name, wire->bt_name) ||
	    !_na_place_set_str(&data->bt_address, wire->bt_address))
		return false;
	/* 200 is the agent's mark for a number it does not know. */
	if (wire->category != NA_PLACE_MISSING)
		data->category = wire->category;
	// Number fields are left alone on the mark, so a new entry keeps 0 there. For coordinates the
	// mark cannot hide a real value, since latitude ends at 90 and longitude at 180.
	if (wire->type != NA_PLACE_MISSING)
		data->type = wire->type;
	if (wire->location_source != NA_PLACE_MISSING)
		data->location_source = wire->location_source;
	if (wire->latitude != (double)NA_PLACE_MISSING)
		data->latitude = wire->latitude;
	if (wire->longitude != (double)NA_PLACE_MISSING)
		data->longitude = wire->longitude;
	// Counted last, once all fields are in place.
	list->count++;
	return true;
}

// Ties a key word to the field it fills. A new value also needs a case in _na_place_store: without
// one, text would stay NULL there and be dereferenced.
enum na_place_field {
	NA_PLACE_NAME,
	NA_PLACE_ADDRESS,
	NA_PLACE_CATEGORY,
	NA_PLACE_TYPE,
	NA_PLACE_LOCATION_SOURCE,
	NA_PLACE_LATITUDE,
	NA_PLACE_LONGITUDE,
	NA_PLACE_WIFI_NAME,
	NA_PLACE_WIFI_BSSID,
	NA_PLACE_BT_NAME,
	NA_PLACE_BT_ADDRESS,
};

/* Matched by containment, case-sensitively, in this order. */
static const struct {
	// Case keeps the words apart: "wifiName" does not contain "name", nor "locationType" "type",
	// nor "bluetoothMacAddress" "address". A new word must not contain an earlier one, or the
	// earlier one would win.
	const char *word;
	enum na_place_field field;
} _place_words[] = {
	{"name", NA_PLACE_NAME},
	{"address", NA_PLACE_ADDRESS},
	{"category", NA_PLACE_CATEGORY},
	{"type", NA_PLACE_TYPE},
	{"locationType", NA_PLACE_LOCATION_SOURCE},
	{"latitude", NA_PLACE_LATITUDE},
	{"longitude", NA_PLACE_LONGITUDE},
	{"wifiName", NA_PLACE_WIFI_NAME},
	{"wifiBSSID", NA_PLACE_WIFI_BSSID},
	{"bluetoothName", NA_PLACE_BT_NAME},
	{"bluetoothMacAddress", NA_PLACE_BT_ADDRESS},
};

// Text fields set the pointer and go on to the copy below; number fields are converted and return
// at once. Unlike the wire path, an empty text is stored here as an empty string.
static void _na_place_store(struct norvale_account_place_s *data, enum na_place_field field, const char *value)
{
	char **text = NULL;

	switch (field) {
	case NA_PLACE_NAME: text = &data->name; break;
	case NA_PLACE_ADDRESS: text = &data->address; break;
	case NA_PLACE_WIFI_NAME: text = &data->wifi_name; break;
	case NA_PLACE_WIFI_BSSID: text = &data->wifi_bssid; break;
	case NA_PLACE_BT_NAME: text = &data->bt_name; break;
	case NA_PLACE_BT_ADDRESS: text = &data->bt_address; break;
	case NA_PLACE_CATEGORY: data->category = (int)_na_profile_strtol(value); return;
	case NA_PLACE_TYPE: data->type = (int)_na_profile_strtol(value); return;
	case NA_PLACE_LOCATION_SOURCE: data->location_source = (int)_na_profile_strtol(value); return;
	// Text that is not a number gives 0.
	case NA_PLACE_LATITUDE: data->latitude = strtod(value, NULL); return;
	case NA_PLACE_LONGITUDE: data->longitude = strtod(value, NULL); return;
	}
	// The old text is freed after the copy has succeeded, so a failed strdup keeps it.
	char *copy = strdup(value);
	if (!copy) {
		NA_LOGE("OUT_OF_MEMORY, strdup failed.");
		return;
	}
	free(*text);
	*text = copy;
}

// Takes one pair of a key/value answer. For a key such as "place_3_wifiName" the number is 3,
// count rises to at least 3, and the value goes to wifi_name of l[2]. Pairs may come in any order,
// since each one names its own entry.
void _na_place_parse_key(struct norvale_account_place_list_s *list, const char *key, const char *value)
{
	const char *underscore;
	long n;

	if (!key || !value)
		return;
	NA_LOGI("Key[%s]", key);
	underscore = strchr(key, '_');
	// Keys that report an error, or that have no underscore and so no number, carry no place data.
	if (strstr(key, "error") || !underscore)
		return;
	/* The place number is the key's second part; the agent's number
	 * picks an entry, so only 1..50 are taken. */
	n = _na_profile_strtol(underscore + 1);
	if (n < 1 || n > NORVALE_ACCOUNT_PLACE_LIST_CAPACITY) {
		NA_LOGE("index[%ld] exception", n - 1);
		return;
	}
	if (!list || !list->l)
		return;
	// count follows the highest number seen, not the number of pairs; a lower number arriving
	// later does not shrink it.
	if (list->count < n)
		list->count = (int)n;
	// The first pair for a place creates its entry, and later pairs add to it.
	if (!list->l[n - 1])
		list->l[n - 1] = (struct norvale_account_place_s *)calloc(1, sizeof(struct norvale_account_place_s));
	if (!list->l[n - 1]) {
		NA_LOGE("data->l[%ld] calloc failed.", n - 1);
		return;
	}
	for (const auto &w : _place_words) {
		if (strstr(key, w.word)) {
			// The first word that matches ends the search; a key with no known word changes no
			// field.
			_na_place_store(list->l[n - 1], w.field, value);
			return;
		}
	}
}

// The checks can return from the calling function, and they run before its argument tests, so a
// missing agent is reported ahead of a NULL argument.
#define NA_PLACE_CHECKS() \
	do { \
		NA_CHECK_AGENT(); \
		NA_CHECK_LEVEL(2); \
	} while (0)

int norvale_account_place_list_create(norvale_account_place_list_h *handle)
{
	struct norvale_account_place_list_s *data;

	NA_PLACE_CHECKS();
	NA_RETV_IF_COND(!handle, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	/* The entry array comes with the list: a list without it would be
	 * indexed by the first answer. */
	data = _na_place_list_new();
	NA_RETV_IF_COND(data == NULL, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY);
	*handle = data;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

// Frees the places as well, so pointers received during a walk are invalid afterwards.
int norvale_account_place_list_destroy(norvale_account_place_list_h data)
{
	NA_PLACE_CHECKS();
	NA_RETV_IF_COND(data == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	_na_place_list_free(data);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

// Hands out the list's own entries, not copies. The callback must not destroy them, because the
// list would free them a second time; it returns false to stop early, which still counts as
// success.
int norvale_account_place_list_foreach(norvale_account_place_list_h list, norvale_account_place_foreach_cb callback,
				       void *user_data)
{
	NA_PLACE_CHECKS();
	NA_RETV_IF_COND(list == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_RETV_IF_COND(callback == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	if (list->count == 0 || !list->l) {
		NA_LOGI("NORVALE_ACCOUNT_ERROR_NO_DATA [place list]");
		return NORVALE_ACCOUNT_ERROR_NO_DATA;
	}
	// The capacity test bounds the index by the array as well as by count.
	for (int i = 0; i < list->count && i < NORVALE_ACCOUNT_PLACE_LIST_CAPACITY; i++) {
		if (!callback(list->l[i], user_data)) {
			NA_LOGI("break out of the loop");
			break;
		}
	}
	return NORVALE_ACCOUNT_ERROR_NONE;
}

// Makes a standalone place with zero numbers and no texts; it belongs to the caller, who releases
// it with norvale_account_place_destroy.
int norvale_account_place_create(norvale_account_place_h *handle)
{
	struct norvale_account_place_s *data;

	NA_PLACE_CHECKS();
	NA_RETV_IF_COND(!handle, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	data = (struct norvale_account_place_s *)calloc(1, sizeof(*data));
	NA_RETV_IF_COND(data == NULL, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY);
	*handle = data;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_place_destroy(norvale_account_place_h data)
{
	NA_PLACE_CHECKS();
	NA_RETV_IF_COND(data == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	return __place_destroy(data);
}

/* Serves one optional out-parameter; false when it was NULL. */
#define NA_PLACE_OUT(param) ((param) ? true : (NA_LOGI("out param [%s] is NULL ", #param), false))

// A field that was not set gives NULL with success, so callers must test the string before using
// it. A set field gives a copy that the caller frees.
static int _na_place_copy_out(char **out, const char *field)
{
	*out = NULL;
	if (field) {
		*out = strdup(field);
		NA_RETV_IF_COND(*out == NULL, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY);
	}
	return NORVALE_ACCOUNT_ERROR_NONE;
}

// Each out-parameter is optional: a NULL one is logged and skipped, and the others are still
// served.
int norvale_account_place_get_place(norvale_account_place_h place, char **name, char **address, int *category)
{
	NA_LOGI("[%s]", __func__);
	NA_PLACE_CHECKS();
	NA_RETV_IF_COND(place == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	if (NA_PLACE_OUT(name) && _na_place_copy_out(name, place->name) != NORVALE_ACCOUNT_ERROR_NONE)
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	if (NA_PLACE_OUT(address) && _na_place_copy_out(address, place->address) != NORVALE_ACCOUNT_ERROR_NONE)
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	if (NA_PLACE_OUT(category))
		*category = place->category;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

// Numbers are plain copies, so nothing here needs freeing. A value the answer left out reads as 0,
// the same as a real 0.
int norvale_account_place_get_location(norvale_account_place_h place, int *type, int *location_source,
				       double *latitude, double *longitude)
{
	NA_LOGI("[%s]", __func__);
	NA_PLACE_CHECKS();
	NA_RETV_IF_COND(place == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	if (NA_PLACE_OUT(type))
		*type = place->type;
	if (NA_PLACE_OUT(location_source))
		*location_source = place->location_source;
	if (NA_PLACE_OUT(latitude))
		*latitude = place->latitude;
	if (NA_PLACE_OUT(longitude))
		*longitude = place->longitude;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

// The four strings follow the same rules as the name and address: optional, copied, and NULL when
// the place has none.
int norvale_account_place_get_network(norvale_account_place_h place, char **wifi_name, char **wifi_bssid,
				      char **bt_name, char **bt_address)
{
	NA_LOGI("[%s]", __func__);
	NA_PLACE_CHECKS();
	NA_RETV_IF_COND(place == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	if (NA_PLACE_OUT(wifi_name) && _na_place_copy_out(wifi_name, place->wifi_name) != NORVALE_ACCOUNT_ERROR_NONE)
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	if (NA_PLACE_OUT(wifi_bssid) &&
	    _na_place_copy_out(wifi_bssid, place->wifi_bssid) != NORVALE_ACCOUNT_ERROR_NONE)
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	if (NA_PLACE_OUT(bt_name) && _na_place_copy_out(bt_name, place->bt_name) != NORVALE_ACCOUNT_ERROR_NONE)
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	if (NA_PLACE_OUT(bt_address) &&
	    _na_place_copy_out(bt_address, place->bt_address) != NORVALE_ACCOUNT_ERROR_NONE)
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	return NORVALE_ACCOUNT_ERROR_NONE;
}
