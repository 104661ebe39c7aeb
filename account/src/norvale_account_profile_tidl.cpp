/* The rpc-port structures of profiles and places, read into and written
 * from the library's wire terms. Lists are read only as far as a category
 * holds: a longer list from the agent costs no copies. */
#include <stdlib.h>

#include <vector>

#include "norvale_account_place_private.h"
#include "norvale_account_profile_private.h"

namespace {

/* The strings of one read structure, owned until the reader is done. */
struct OwnedItem {
	// Starts zeroed, so a slot that was never read holds NULL, which the destructor's free
	// accepts.
	struct na_wire_item item = {};
	OwnedItem() = default;
	OwnedItem(const OwnedItem &) = delete;
	// Emptying the source leaves each string with one owner when a vector moves its items to a
	// larger block. Without it both destructors would free the same pointers.
	OwnedItem(OwnedItem &&o) noexcept : item(o.item) { o.item = {}; }
	~OwnedItem()
	{
		for (const char *s : item.s)
			free((void *)s);
	}
};

// Fills one slot through a generated getter; the string then belongs to the item that holds the
// slot. When the getter fails, the slot keeps its value, NULL in a fresh item, and whatever the
// getter left behind is freed.
template <typename H> void _get(int (*get)(H, char **), H h, const char **slot)
{
	char *value = NULL;

	if (get(h, &value) == 0)
		*slot = value;
	else
		free(value);
}

// A NULL value is not sent: the field keeps what the structure's create function gave it.
template <typename H> void _set(int (*set)(H, const char *), H h, const char *value)
{
	if (value)
		set(h, value);
}

// State of one foreach walk. seen also counts the call that is turned away, so seen > capacity
// tells afterwards that the list was longer than the category holds.
struct Collect {
	std::vector<OwnedItem> *items;
	int capacity;
	int seen;
};

} // namespace

// i runs along with the field list, so slot n holds the n-th field of ASVC_FIELDS_S. The rows of
// _layouts depend on that order.
#define NA_GET(S, F, K, T) _get(rpc_port_##S##_get_##F, h, &out->s[i++]);
#define NA_SET(S, F, K, T) _set(rpc_port_##S##_set_##F, h, in->s[i++]);
// Makes a reader and a writer for one structure. The reader expects a zeroed item, since a failed
// getter leaves its slot alone. The writer returns a structure the caller must destroy, or NULL
// when it cannot be created.
#define NA_STRUCT_IO(S) \
	static void _na_read_##S(rpc_port_##S##_h h, struct na_wire_item *out) \
	{ \
		int i = 0; \
		ASVC_FIELDS_##S(NA_GET)(void) i; \
	} \
	static rpc_port_##S##_h _na_write_##S(const struct na_wire_item *in) \
	{ \
		rpc_port_##S##_h h = NULL; \
		int i = 0; \
		if (rpc_port_##S##_create(&h) != 0) \
			return NULL; \
		if (in) { \
			ASVC_FIELDS_##S(NA_SET)(void) i; \
		} \
		return h; \
	}
NA_STRUCT_IO(NameS)
NA_STRUCT_IO(BirthdayS)
NA_STRUCT_IO(MessengerS)
NA_STRUCT_IO(PhoneS)
NA_STRUCT_IO(EmailS)
NA_STRUCT_IO(WebS)
NA_STRUCT_IO(EventS)
NA_STRUCT_IO(NicknameS)
NA_STRUCT_IO(PhotoS)
NA_STRUCT_IO(OrganizationS)
NA_STRUCT_IO(GenderS)
NA_STRUCT_IO(StatusS)
NA_STRUCT_IO(NoteS)
NA_STRUCT_IO(HealthS)

/* The seven lists and seven single structures of a ProfileS, wire order. */
#define NA_PROFILE_LISTS(X) \
	X(0, NameS, NameList) X(1, BirthdayS, BirthdayList) X(2, MessengerS, MessengerList) \
	X(3, PhoneS, PhoneList) X(4, EmailS, EmailList) X(5, WebS, WebList) X(6, EventS, EventList)
#define NA_PROFILE_SINGLES(X) \
	X(0, NicknameS, Nickname) X(1, PhotoS, Photo) X(2, OrganizationS, Organization) X(3, GenderS, Gender) \
	X(4, StatusS, Status) X(5, NoteS, Note) X(6, HealthS, Health)

#define NA_COLLECT(k, S, L) \
	static bool _na_collect_##S(rpc_port_##S##_h h, void *user_data) \
	{ \
		Collect *c = (Collect *)user_data; \
		if (++c->seen > c->capacity) \
			return false; \
		c->items->emplace_back(); \
		_na_read_##S(h, &c->items->back().item); \
		return true; \
	}
NA_PROFILE_LISTS(NA_COLLECT)
#undef NA_COLLECT

extern "C" int GetProfileListFromTidl(norvale_account_profile_list_h list, rpc_port_ProfileS_h profile)
{
	// items and singles own the strings, wire only borrows them. Being locals, they outlast the
	// call to _na_profile_from_wire and free the strings on every return.
	std::vector<OwnedItem> items[NA_WIRE_LISTS];
	OwnedItem singles[NA_WIRE_SINGLES];
	// Zeroed so that the out-of-memory path can clear it when only some of the lists have their
	// arrays.
	struct na_profile_wire wire = {};
	rpc_port_PrivacyS_h privacy = NULL;

	if (!list) {
		NA_LOGE("list == NULL");
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
// With a capacity of 3, the fourth call raises seen to 4, copies nothing and returns false to end
// the walk.
#define NA_READ_LIST(k, S, L) \
	{ \
		Collect c = {&items[k], na_profile_categories[na_wire_list_categories[k]].capacity, 0}; \
		rpc_port_ProfileS_foreach_##L(profile, _na_collect_##S, &c); \
		if (c.seen > c.capacity) \
			NA_LOGE("%s beyond %d entries dropped", #L, c.capacity); \
	}
	NA_PROFILE_LISTS(NA_READ_LIST)
#undef NA_READ_LIST
	for (int k = 0; k < NA_WIRE_LISTS; k++) {
		wire.n[k] = (int)items[k].size();
		// An empty list stays NULL; testing wire.n[k] as well keeps it apart from a failed
		// allocation.
		wire.items[k] = wire.n[k] ? (struct na_wire_item *)calloc(wire.n[k], sizeof(struct na_wire_item)) : NULL;
		if (wire.n[k] && !wire.items[k]) {
			_na_profile_wire_clear(&wire);
			return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
		}
		// Copies the pointers, not the text: from here two structures name each string, and only
		// items[k] may free it.
		for (int i = 0; i < wire.n[k]; i++)
			wire.items[k][i] = items[k][i].item;
	}
// A structure that cannot be read leaves a zeroed item, which _na_wire_fill_entry takes as no
// fields at all.
#define NA_READ_SINGLE(k, S, F) \
	{ \
		rpc_port_##S##_h h = NULL; \
		if (rpc_port_ProfileS_get_##F(profile, &h) == 0) { \
			_na_read_##S(h, &singles[k].item); \
			rpc_port_##S##_destroy(h); \
		} \
		wire.single[k] = singles[k].item; \
	}
	NA_PROFILE_SINGLES(NA_READ_SINGLE)
#undef NA_READ_SINGLE
	for (int p = 0; p < NA_PROFILE_CATEGORIES; p++)
		wire.privacy[p] = NA_PROFILE_PRIVACY_UNSET;
	// The loop above has to come first: an answer without a privacy structure then leaves every
	// category marked unset.
	if (rpc_port_ProfileS_get_Privacy(profile, &privacy) == 0) {
		int i = 0;
// The values land in field-list order; na_wire_privacy_categories later turns each position into a
// category.
#define NA_GET_PRIVACY(S, F, K, T) rpc_port_PrivacyS_get_##F(privacy, &wire.privacy[i++]);
		ASVC_FIELDS_PrivacyS(NA_GET_PRIVACY)
#undef NA_GET_PRIVACY
		rpc_port_PrivacyS_destroy(privacy);
	}
	int ret = _na_profile_from_wire(list, &wire);
	/* The strings belong to items and singles. */
	for (int k = 0; k < NA_WIRE_LISTS; k++)
		free(wire.items[k]);
	return ret;
}

/* Puts a body in wire terms into a ProfileS: the resource, the lists, the
 * seven single structures and the privacy values. */
static void _na_put_wire(rpc_port_ProfileS_h profile, const struct na_profile_wire *wire)
{
	rpc_port_PrivacyS_h privacy = NULL;

	// resource is NULL when the profile list had nothing to update.
	if (wire->resource)
		rpc_port_ProfileS_set_Resource(profile, wire->resource);
// Each structure is destroyed as soon as it has been added, so this relies on the profile not
// needing the handle afterwards. An entry whose structure cannot be created is left out and the
// rest still go.
#define NA_PUT_LIST(k, S, L) \
	for (int i = 0; i < wire->n[k]; i++) { \
		rpc_port_##S##_h h = _na_write_##S(&wire->items[k][i]); \
		if (h) { \
			rpc_port_ProfileS_add_##L(profile, h); \
			rpc_port_##S##_destroy(h); \
		} \
	}
	NA_PROFILE_LISTS(NA_PUT_LIST)
#undef NA_PUT_LIST
#define NA_PUT_SINGLE(k, S, F) \
	{ \
		rpc_port_##S##_h h = _na_write_##S(&wire->single[k]); \
		if (h) { \
			rpc_port_ProfileS_set_##F(profile, h); \
			rpc_port_##S##_destroy(h); \
		} \
	}
	NA_PROFILE_SINGLES(NA_PUT_SINGLE)
#undef NA_PUT_SINGLE
	if (rpc_port_PrivacyS_create(&privacy) != 0) {
		// Reached when the privacy structure cannot be created; the lists and single structures
		// put above stay in the profile.
		NA_LOGE("profileS_h is null");
		return;
	}
	{
		int i = 0;
// Same field list as on the reading side, so position i means the same category in both
// directions.
#define NA_SET_PRIVACY(S, F, K, T) rpc_port_PrivacyS_set_##F(privacy, wire->privacy[i++]);
		ASVC_FIELDS_PrivacyS(NA_SET_PRIVACY)
#undef NA_SET_PRIVACY
	}
	rpc_port_ProfileS_set_Privacy(profile, privacy);
	NA_LOGI("Set Privacy Body");
	rpc_port_PrivacyS_destroy(privacy);
}

// Fills the caller's profile with the one category that _na_profile_update_wire picks. The other
// single structures still go along, without fields.
extern "C" void __create_tidl_profile_update_body(rpc_port_ProfileS_h profileS_h, norvale_account_profile_list_h list)
{
	struct na_profile_wire wire;

	NA_LOGI("[%s]", __func__);
	if (!profileS_h || !list) {
		NA_LOGE("profileS_h == NULL");
		return;
	}
	// Zeroes wire before anything else, which is why it is declared without a value. Its strings
	// stay the list's, so the clear below frees arrays only.
	_na_profile_update_wire(list, &wire);
	_na_put_wire(profileS_h, &wire);
	_na_profile_wire_clear(&wire);
	NA_LOGI("[%s] <<<< ended", __func__);
}

// Like the profile update body, but the wire carries the privacy values and one empty name instead
// of entries.
extern "C" void __create_tidl_privacy_update_body(rpc_port_ProfileS_h profileS_h, norvale_account_profile_list_h list)
{
	struct na_profile_wire wire;

	NA_LOGI("[%s]", __func__);
	if (!profileS_h || !list) {
		NA_LOGE("profileS_h == NULL");
		return;
	}
	_na_profile_privacy_wire(list, &wire);
	_na_put_wire(profileS_h, &wire);
	_na_profile_wire_clear(&wire);
	NA_LOGI("[%s] <<<< ended", __func__);
}

// Reads one place for the foreach walk. Returning false, at the capacity or when
// _na_place_list_add_wire refuses the place, ends the walk.
static bool _na_collect_place(rpc_port_PlaceS_h h, void *user_data)
{
	struct norvale_account_place_list_s *list = (struct norvale_account_place_list_s *)user_data;
	struct na_place_wire w = {};
	char *text[6] = {};

	// Checked before the getters run, so a place past the capacity costs no string copies.
	if (list->count >= NORVALE_ACCOUNT_PLACE_LIST_CAPACITY)
		return false;
	rpc_port_PlaceS_get_Name(h, &text[0]);
	rpc_port_PlaceS_get_Address(h, &text[1]);
	rpc_port_PlaceS_get_WifiName(h, &text[2]);
	rpc_port_PlaceS_get_WifiBssid(h, &text[3]);
	rpc_port_PlaceS_get_BtName(h, &text[4]);
	rpc_port_PlaceS_get_BtAddress(h, &text[5]);
	w.name = text[0];
	w.address = text[1];
	w.wifi_name = text[2];
	w.wifi_bssid = text[3];
	w.bt_name = text[4];
	w.bt_address = text[5];
	/* A field that cannot be read counts as missing. */
	w.category = w.type = w.location_source = 200;
	// 200 lies outside the ranges of latitude (90 either way) and longitude (180 either way), so
	// it cannot pass for a real position.
	w.latitude = w.longitude = 200.0;
	rpc_port_PlaceS_get_Category(h, &w.category);
	rpc_port_PlaceS_get_Type(h, &w.type);
	rpc_port_PlaceS_get_LocationSource(h, &w.location_source);
	rpc_port_PlaceS_get_Latitude(h, &w.latitude);
	rpc_port_PlaceS_get_Longitude(h, &w.longitude);
	// Must come before the frees, because w borrows the strings in text.
	bool ok = _na_place_list_add_wire(list, &w);
	for (char *t : text)
		free(t);
	return ok;
}

// list->count is not reset here, so places already counted reduce how many more are read.
void _na_place_list_from_tidl(struct norvale_account_place_list_s *list, rpc_port_PlaceInfoS_h info)
{
	/* The list's own length counts, not the answer's size field. */
	rpc_port_PlaceInfoS_foreach_PlaceList(info, _na_collect_place, list);
}
