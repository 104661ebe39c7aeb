/* The profile in rpc-port terms: an answer's structures into a profile
 * list, and a profile list into the body of a profile or privacy update.
 * Wire lists are longer than a category holds only when the agent
 * misbehaves: what lies past the capacity is dropped. */
#include <stdlib.h>

#include "norvale_account_profile_private.h"

// Marks a wire field that goes to entry->source instead of a numbered entry field; being negative,
// it cannot clash with one.
#define NA_WIRE_SOURCE (-1)

// Position in the wire's lists to category. The order must match NA_PROFILE_LISTS: PhoneS is 3
// there, and slot 3 here gives category 9, the Phone row of _layouts.
const int na_wire_list_categories[NA_WIRE_LISTS] = {0, 1, 8, 9, 10, 11, 12};
// The same for NA_PROFILE_SINGLES: HealthS is 6 there and category 13 here. The two tables share
// no category.
const int na_wire_single_categories[NA_WIRE_SINGLES] = {2, 3, 4, 5, 6, 7, 13};
// The list categories followed by the single ones, so wire slot 2 is category 8, Messenger.
const int na_wire_privacy_categories[NA_PROFILE_CATEGORIES] = {0, 1, 8, 9, 10, 11, 12, 2, 3, 4, 5, 6, 7, 13};

/* Per category: the entry field of each wire field, in wire order. */
struct na_wire_layout {
	const char *structure; /* for logs */
	// Slots of to_entry past this count are zero, which would read as entry field 0, so loops must
	// stop here.
	int fields;
	int to_entry[NA_WIRE_MAX_FIELDS];
};

// Rows are indexed by category. Within a row the position is the wire field and the value the
// entry field: in Name, the first text, FamilyName, goes to entry field 3 and the third,
// GivenName, to field 1.
static const struct na_wire_layout _layouts[NA_PROFILE_CATEGORIES] = {
	/* FamilyName MiddleName GivenName PhoneticFamily PhoneticMiddle
	 * PhoneticGiven Prefix Suffix Verified Source */
	{"Name", 10, {3, 2, 1, 7, 6, 5, 0, 4, 8, NA_WIRE_SOURCE}},
	/* Day Month Year Date Type Verified Source */
	{"Birthday", 7, {2, 1, 0, 3, 4, 5, NA_WIRE_SOURCE}},
	{"Nickname", 2, {0, 1}},
	{"Photo", 5, {0, 1, 2, 3, 4}},
	{"Organization", 4, {0, 1, 2, 3}},
	{"Gender", 2, {0, 1}},
	{"Status", 2, {0, 1}},
	{"Note", 2, {0, 1}},
	{"Messenger", 5, {0, 1, 2, 3, 4}},
	{"Phone", 5, {0, 1, 2, 3, 4}},
	{"Email", 5, {0, 1, 2, 3, 4}},
	{"Web", 3, {0, 1, 2}},
	{"Event", 5, {0, 1, 2, 3, 4}},
	{"Health", 4, {0, 1, 2, 3}},
};

// Indexed by the source value itself, so the order must follow the values of the source constants.
static const char *const _source_texts[] = {"ACCOUNT", "PROFILE"};

// Copies one wire item into an entry. A field that arrives without text leaves the entry's field
// as it was, while the source, where the layout has one, is set anew each time.
static void _na_wire_fill_entry(struct na_profile_entry *entry, int c, const struct na_wire_item *item)
{
	const struct na_wire_layout *layout = &_layouts[c];

	for (int w = 0; w < layout->fields; w++) {
		const char *text = item->s[w];
		int to = layout->to_entry[w];

		if (to == NA_WIRE_SOURCE) {
			// ACCOUNT is matched exactly; every other non-empty text counts as PROFILE.
			if (!text || !*text)
				entry->source = NA_PROFILE_SOURCE_UNSET;
			else
				entry->source = strcmp(text, "ACCOUNT") == 0 ? NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT
									     : NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE;
			continue;
		}
		/* An empty wire string is an unset field. */
		if (text && *text && !_na_profile_entry_set(entry, to, text))
			NA_LOGE("OUT_OF_MEMORY, strdup failed.");
	}
}

// Replaces the counts and privacy values of a list with those of an answer. The wire and its
// strings stay the caller's. An error return can leave the list partly filled.
int _na_profile_from_wire(struct norvale_account_profile_list_s *list, const struct na_profile_wire *wire)
{
	if (!list) {
		NA_LOGE("list == NULL");
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	// Reset up front, so that after an early return the counts cover only entries filled from this
	// answer.
	for (int c = 0; c < NA_PROFILE_CATEGORIES; c++)
		list->count[c] = 0;
	for (int k = 0; k < NA_WIRE_LISTS; k++) {
		const int c = na_wire_list_categories[k];
		const int capacity = na_profile_categories[c].capacity;

		if (!list->l[c]) {
			NA_LOGE("list->l_%s == NULL", na_profile_categories[c].member);
			return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
		}
		if (wire->n[k] > capacity)
			NA_LOGE("%d %s items beyond %d dropped", wire->n[k] - capacity, _layouts[c].structure,
				  capacity);
		// i walks the wire while count[c] is the next free slot. If no entry can be had for the
		// second of three items, the third takes slot 1, so the counted entries have no gaps.
		for (int i = 0; i < wire->n[k] && list->count[c] < capacity; i++) {
			struct na_profile_entry *entry = _na_profile_list_entry(list, c, list->count[c]);

			NA_LOGI("[ProfileS_%scb]", _layouts[c].structure);
			if (!entry) {
				NA_LOGE("(data->l_%s[i] == NULL)", na_profile_categories[c].member);
				continue;
			}
			_na_wire_fill_entry(entry, c, &wire->items[k][i]);
			list->count[c]++;
		}
	}
	for (int k = 0; k < NA_WIRE_SINGLES; k++) {
		const int c = na_wire_single_categories[k];

		NA_LOGI("[ProfileS_%s_cb]", _layouts[c].structure);
		// Entry 0 of a single category must exist beforehand; it is not fetched through
		// _na_profile_list_entry as list entries are.
		if (!list->l[c] || !list->l[c][0]) {
			NA_LOGE("list->l_%s == NULL", na_profile_categories[c].member);
			return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
		}
		_na_wire_fill_entry(list->l[c][0], c, &wire->single[k]);
		/* Every answer carries every single structure. */
		list->count[c] = 1;
	}
	NA_LOGI("[ProfileS_Privacy_cb]");
	// The list keeps privacy by category, the wire by position: slot 7 goes to category 2,
	// Nickname.
	for (int p = 0; p < NA_PROFILE_CATEGORIES; p++)
		list->privacy[na_wire_privacy_categories[p]] = wire->privacy[p];
	return NORVALE_ACCOUNT_ERROR_NONE;
}

// The reverse of _na_wire_fill_entry, through the same row. It copies pointers, so the item is
// good only as long as the entry's text is. Slots that are not written stay NULL in a zeroed wire.
static void _na_wire_from_entry(struct na_wire_item *item, int c, const struct na_profile_entry *entry)
{
	const struct na_wire_layout *layout = &_layouts[c];

	for (int w = 0; w < layout->fields; w++) {
		int from = layout->to_entry[w];

		if (from == NA_WIRE_SOURCE) {
			// Only these two values may index _source_texts. An unset source leaves the slot NULL,
			// and _set then sends nothing.
			if (entry->source == NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT ||
			    entry->source == NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE)
				item->s[w] = _source_texts[entry->source];
		} else if (from != na_profile_categories[c].fields - 1) {
			/* VERIFIED is the agent's and never goes back. */
			item->s[w] = entry->field[from];
		}
	}
}

// Finds the wire position of a category: 9 in the list table gives 3. Callers index with the
// result, so c has to be in the table they pass.
static int _na_wire_index(const int *categories, int n, int c)
{
	for (int k = 0; k < n; k++) {
		if (categories[k] == c)
			return k;
	}
	return -1;
}

void _na_profile_update_wire(const struct norvale_account_profile_list_s *list, struct na_profile_wire *wire)
{
	int c = _na_profile_update_category(list);

	// Has to precede the returns below, because the caller puts and clears the wire whatever
	// happened here.
	memset(wire, 0, sizeof(*wire));
	if (c < 0 || !list->l[c])
		return;
	NA_LOGI("CreateBody %s", na_profile_categories[c].word);
	if (_na_profile_single(c)) {
		if (!list->l[c][0])
			return;
		wire->resource = na_profile_categories[c].resource;
		_na_wire_from_entry(&wire->single[_na_wire_index(na_wire_single_categories, NA_WIRE_SINGLES, c)], c,
				    list->l[c][0]);
		return;
	}
	const int k = _na_wire_index(na_wire_list_categories, NA_WIRE_LISTS, c);
	// Clamped, so the loop below stays within the slots a category holds.
	const int count = list->count[c] < na_profile_categories[c].capacity ? list->count[c]
									  : na_profile_categories[c].capacity;

	wire->resource = na_profile_categories[c].resource;
	wire->items[k] = (struct na_wire_item *)calloc(count, sizeof(struct na_wire_item));
	if (!wire->items[k]) {
		NA_LOGE("OUT_OF_MEMORY, calloc failed.");
		return;
	}
	for (int i = 0; i < count; i++) {
		// Empty slots are skipped and n[k] counts the filled ones: entries in slots 0 and 2 become
		// items 0 and 1.
		if (list->l[c][i])
			_na_wire_from_entry(&wire->items[k][wire->n[k]++], c, list->l[c][i]);
	}
}

void _na_profile_privacy_wire(const struct norvale_account_profile_list_s *list, struct na_profile_wire *wire)
{
	memset(wire, 0, sizeof(*wire));
	for (int c = 0; c < NA_PROFILE_CATEGORIES; c++) {
		// The first category with a value, in category order, names the resource. With none set it
		// stays NULL and is not sent.
		if (list->privacy[c] != NA_PROFILE_PRIVACY_UNSET) {
			wire->resource = na_profile_categories[c].resource;
			break;
		}
	}
	/* One empty name travels with the privacy values. */
	wire->items[0] = (struct na_wire_item *)calloc(1, sizeof(struct na_wire_item));
	// Raised only once the array exists, since _na_put_wire reads as many items as n says.
	if (wire->items[0])
		wire->n[0] = 1;
	NA_LOGI("[__set_privacy_info]");
	for (int p = 0; p < NA_PROFILE_CATEGORIES; p++) {
		const int c = na_wire_privacy_categories[p];

		// Unset values are copied too, marker included.
		wire->privacy[p] = list->privacy[c];
		NA_LOGI("CreateBody %d %s", list->privacy[c], na_profile_categories[c].word);
	}
}

// Frees the item arrays but not their strings, which belong to the profile list or to the reader's
// items. Zeroing afterwards lets it be called twice.
void _na_profile_wire_clear(struct na_profile_wire *wire)
{
	for (int k = 0; k < NA_WIRE_LISTS; k++)
		free(wire->items[k]);
	memset(wire, 0, sizeof(*wire));
}
