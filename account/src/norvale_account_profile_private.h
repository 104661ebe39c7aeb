/* The profile model's layout, shared by the profile list, its conversions
 * and the profile requests. */
#ifndef NORVALE_ACCOUNT_PROFILE_PRIVATE_H
#define NORVALE_ACCOUNT_PROFILE_PRIVATE_H

#include <stdbool.h>
#include <string.h>
#include <norvale_account/profile.h>

#include "norvale_account_private.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A failed test logs the condition itself. */
#define NA_RETV_IF_COND(cond, ret) NA_RETV_IF(cond, ret, #cond)

#define NA_PROFILE_CATEGORIES 14
#define NA_PROFILE_MAX_FIELDS 9
#define NA_PROFILE_SOURCE_UNSET 2
#define NA_PROFILE_PRIVACY_UNSET 3

/* One entry of a category: its fields in item-id order (VERIFIED last),
 * each an owned string or NULL; source is used by names and birthdays. */
struct na_profile_entry {
	char *field[NA_PROFILE_MAX_FIELDS];
	int source;
};

struct norvale_account_profile_s {
	int category;
	int privacy;
	struct na_profile_entry *slot[NA_PROFILE_CATEGORIES];
	/* The walk's item shows the list's entries without owning them. */
	bool borrowed;
};

/* Every category is an array of capacity entries; a single-valued
 * category's one record is allocated with the list, the others' entries
 * when first written. count never exceeds the capacity. */
struct norvale_account_profile_list_s {
	int count[NA_PROFILE_CATEGORIES];
	int privacy[NA_PROFILE_CATEGORIES];
	struct na_profile_entry **l[NA_PROFILE_CATEGORIES];
	struct norvale_account_profile_s *cb;
};

struct na_profile_category {
	const char *word;     /* "NAME", for logs */
	const char *member;   /* "name", for logs */
	const char *resource; /* the category's name towards the agent */
	int capacity;
	int fields;           /* VERIFIED included, the last one */
	int base;
	int fixed_source;     /* -1: stored per entry (names, birthdays) */
	const char *const *update_words; /* per field, NULL: never sent */
};

extern const struct na_profile_category na_profile_categories[NA_PROFILE_CATEGORIES];

static inline bool _na_profile_single(int category)
{
	return na_profile_categories[category].capacity == 1;
}

static inline bool _na_profile_category_valid(int category)
{
	return category >= 0 && category < NA_PROFILE_CATEGORIES;
}

struct na_profile_entry *_na_profile_entry_new(void);
void _na_profile_entry_free(struct na_profile_entry *entry, int fields);
/* Copies every set field of src into dst (a copy each, replacing);
 * false when memory runs out (what was copied stays). */
bool _na_profile_entry_copy_fields(struct na_profile_entry *dst, const struct na_profile_entry *src, int fields);
/* Replaces one field with a copy of value (NULL clears it). */
bool _na_profile_entry_set(struct na_profile_entry *entry, int field, const char *value);
/* Entry i of a category, allocated when missing; NULL when i lies beyond
 * the capacity or memory runs out. */
struct na_profile_entry *_na_profile_list_entry(struct norvale_account_profile_list_s *list, int category, int i);

struct norvale_account_profile_list_s *_na_profile_list_new(void);
void _na_profile_list_free(struct norvale_account_profile_list_s *list);

/* Copies one category of src (a profile answer) into ll. */
int _na_profile_copy_category(const struct norvale_account_profile_list_s *src, int category,
			      struct norvale_account_profile_list_s *ll);

/* Clamps a count read from outside to 0..capacity of the category. */
int _na_profile_clamp_count(int category, long value);

/* Reads a decimal number as the agent writes it: leading digits, trailing
 * text ignored, no digits read as 0; saturates to the int range. */
long _na_profile_strtol(const char *text);

/* Index suffix of entry i: "" for 0, "_<i+1>" otherwise. */
void _na_profile_index_suffix(int i, char *buf, unsigned int size);

/* The first category, in upload order, that holds an entry; -1 if none. */
int _na_profile_update_category(const struct norvale_account_profile_list_s *list);

/* One reply extra of a profile answer into list; keys are logged, values
 * never. */
void _na_profile_parse_reply_key(struct norvale_account_profile_list_s *list, const char *key, const char *value);

/* The extras of an update, in order, through write(key, value). */
typedef void (*na_profile_body_writer)(const char *key, const char *value, void *user_data);
void _na_profile_build_update_body(const struct norvale_account_profile_list_s *list,
				   na_profile_body_writer write, void *user_data);

/* The rpc-port profile in wire terms, independent of the structure
 * objects: each item structure as its string fields in wire order (NULL:
 * absent), the seven lists and seven single structures in wire order, and
 * the fourteen privacy values in the order of the privacy structure. */
#define NA_WIRE_LISTS 7
#define NA_WIRE_SINGLES 7
#define NA_WIRE_MAX_FIELDS 10
struct na_wire_item {
	const char *s[NA_WIRE_MAX_FIELDS];
};
struct na_profile_wire {
	const char *resource;
	int n[NA_WIRE_LISTS];
	struct na_wire_item *items[NA_WIRE_LISTS];
	struct na_wire_item single[NA_WIRE_SINGLES];
	int privacy[NA_PROFILE_CATEGORIES];
};
/* Categories of the wire lists, singles and privacy values, in wire
 * order. */
extern const int na_wire_list_categories[NA_WIRE_LISTS];
extern const int na_wire_single_categories[NA_WIRE_SINGLES];
extern const int na_wire_privacy_categories[NA_PROFILE_CATEGORIES];

/* An answer into a new list (every count starts at 0); list entries past
 * a category's capacity are dropped. OUT_OF_MEMORY when the list lacks a
 * member. */
int _na_profile_from_wire(struct norvale_account_profile_list_s *list, const struct na_profile_wire *wire);
/* The body of a profile or privacy update; the strings point into list,
 * which must outlive wire. Free with _na_profile_wire_clear. */
void _na_profile_update_wire(const struct norvale_account_profile_list_s *list, struct na_profile_wire *wire);
void _na_profile_privacy_wire(const struct norvale_account_profile_list_s *list, struct na_profile_wire *wire);
void _na_profile_wire_clear(struct na_profile_wire *wire);

/* The rpc-port forms: an answer into a new list; a list into the body of
 * a profile update (one category) or of a privacy update. */
int GetProfileListFromTidl(norvale_account_profile_list_h list, rpc_port_ProfileS_h profile);
void __create_tidl_profile_update_body(rpc_port_ProfileS_h profileS_h, norvale_account_profile_list_h list);
void __create_tidl_privacy_update_body(rpc_port_ProfileS_h profileS_h, norvale_account_profile_list_h list);

/* The app-control forms. */
bool foreach_profile_cb(app_control_h reply, const char *key, void *user_data);
bool foreach_place_cb(app_control_h reply, const char *key, void *user_data);
int __create_update_body(app_control_h app_control, norvale_account_profile_list_h list_h);

#ifdef __cplusplus
}
#endif

#endif
