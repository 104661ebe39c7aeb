/* The profile item and list: fourteen categories with fixed capacities,
 * item ids, sources, privacy, append, the copy of one category out of a
 * profile answer, and the walk. */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include "norvale_account_profile_private.h"

static const char *const _name_words[] = {"prefixName", "givenName", "middleName", "familyName", "suffixName",
					   "phoneticGivenName", "phoneticMiddleName", "phoneticFamilyName", NULL};
static const char *const _birthday_words[] = {"date:year", "date:month", "date:day", "value", "type", NULL};
static const char *const _value_words[] = {"value", NULL};
static const char *const _photo_words[] = {"url", "createIndex", "createTime", "hash", NULL};
static const char *const _organization_words[] = {"company", "department", "title", NULL};
static const char *const _multi_words[] = {"value", "type", "label", "key", NULL};
static const char *const _web_words[] = {"value", "key", NULL};
static const char *const _health_words[] = {"height", "weight", "activityLevel", NULL};

/* word, member, resource key, capacity, fields, item-id base, fixed source,
 * update words. */
const struct na_profile_category na_profile_categories[NA_PROFILE_CATEGORIES] = {
	{"NAME", "name", "names", 2, 9, 0x100, -1, _name_words},
	{"BIRTHDAY", "birthday", "birthdays", 2, 6, 0x110, -1, _birthday_words},
	{"NICKNAME", "nickname", "nicknames", 1, 2, 0x120, NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT, _value_words},
	{"PHOTO", "photo", "photos", 1, 5, 0x130, NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT, _photo_words},
	{"ORGANIZATION", "organization", "organizations", 1, 4, 0x140, NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT, _organization_words},
	{"GENDER", "gender", "genders", 1, 2, 0x150, NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT, _value_words},
	{"STATUS", "status", "statusMessages", 1, 2, 0x160, NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE, _value_words},
	{"NOTE", "note", "notes", 1, 2, 0x170, NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE, _value_words},
	{"MESSENGER", "messenger", "messengerAccounts", 50, 5, 0x180, NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE, _multi_words},
	{"PHONE", "phone", "phoneNumbers", 50, 5, 0x190, NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE, _multi_words},
	{"EMAIL", "email", "emailAddresses", 50, 5, 0x200, NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE, _multi_words},
	{"WEB", "web", "webAddresses", 50, 3, 0x210, NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE, _web_words},
	{"EVENT", "event", "events", 50, 5, 0x220, NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE, _multi_words},
	{"HEALTH", "health", "healths", 1, 4, 0x230, NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT, _health_words},
};

struct na_profile_entry *_na_profile_entry_new(void)
{
	struct na_profile_entry *entry = (struct na_profile_entry *)calloc(1, sizeof(*entry));

	if (entry)
		entry->source = NA_PROFILE_SOURCE_UNSET;
	return entry;
}

void _na_profile_entry_free(struct na_profile_entry *entry, int fields)
{
	if (!entry)
		return;
	for (int i = 0; i < fields && i < NA_PROFILE_MAX_FIELDS; i++)
		free(entry->field[i]);
	free(entry);
}

bool _na_profile_entry_set(struct na_profile_entry *entry, int field, const char *value)
{
	char *copy = NULL;

	if (value) {
		copy = strdup(value);
		if (!copy)
			return false;
	}
	free(entry->field[field]);
	entry->field[field] = copy;
	return true;
}

bool _na_profile_entry_copy_fields(struct na_profile_entry *dst, const struct na_profile_entry *src, int fields)
{
	for (int i = 0; i < fields; i++) {
		if (src->field[i] && !_na_profile_entry_set(dst, i, src->field[i]))
			return false;
	}
	return true;
}

struct na_profile_entry *_na_profile_list_entry(struct norvale_account_profile_list_s *list, int category, int i)
{
	if (!list->l[category] || i < 0 || i >= na_profile_categories[category].capacity)
		return NULL;
	if (!list->l[category][i])
		list->l[category][i] = _na_profile_entry_new();
	return list->l[category][i];
}

struct norvale_account_profile_list_s *_na_profile_list_new(void)
{
	struct norvale_account_profile_list_s *list =
		(struct norvale_account_profile_list_s *)calloc(1, sizeof(*list));

	if (!list)
		return NULL;
	for (int c = 0; c < NA_PROFILE_CATEGORIES; c++) {
		list->privacy[c] = NA_PROFILE_PRIVACY_UNSET;
		/* A missing array or record shows later as OUT_OF_MEMORY in the
		 * function that needs it. */
		list->l[c] = (struct na_profile_entry **)calloc(na_profile_categories[c].capacity,
								 sizeof(struct na_profile_entry *));
		if (list->l[c] && _na_profile_single(c))
			list->l[c][0] = _na_profile_entry_new();
	}
	return list;
}

static void _na_profile_item_free(struct norvale_account_profile_s *item)
{
	if (!item)
		return;
	if (!item->borrowed) {
		for (int c = 0; c < NA_PROFILE_CATEGORIES; c++)
			_na_profile_entry_free(item->slot[c], na_profile_categories[c].fields);
	}
	free(item);
}

void _na_profile_list_free(struct norvale_account_profile_list_s *list)
{
	if (!list)
		return;
	for (int c = 0; c < NA_PROFILE_CATEGORIES; c++) {
		if (!list->l[c])
			continue;
		for (int i = 0; i < na_profile_categories[c].capacity; i++)
			_na_profile_entry_free(list->l[c][i], na_profile_categories[c].fields);
		free(list->l[c]);
	}
	_na_profile_item_free(list->cb);
	free(list);
}

long _na_profile_strtol(const char *text)
{
	long v;

	if (!text)
		return 0;
	v = strtol(text, NULL, 10);
	if (v > INT_MAX)
		return INT_MAX;
	if (v < INT_MIN)
		return INT_MIN;
	return v;
}

int _na_profile_clamp_count(int category, long value)
{
	int capacity = na_profile_categories[category].capacity;

	if (value < 0)
		return 0;
	if (value > capacity) {
		NA_LOGE("count of %s beyond %d, clamped", na_profile_categories[category].resource, capacity);
		return capacity;
	}
	return (int)value;
}

void _na_profile_index_suffix(int i, char *buf, unsigned int size)
{
	if (i == 0)
		snprintf(buf, size, "%s", "");
	else
		snprintf(buf, size, "_%d", i + 1);
}

/* Category and field of a string item id; false for any other id. */
static bool _na_profile_item_field(int item, int *category, int *field)
{
	for (int c = 0; c < NA_PROFILE_CATEGORIES; c++) {
		int base = na_profile_categories[c].base;

		if (item >= base && item < base + na_profile_categories[c].fields) {
			*category = c;
			*field = item - base;
			return true;
		}
	}
	return false;
}

/* Category of a source id; -1 for any other id. */
static int _na_profile_source_category(int item)
{
	for (int c = 0; c < NA_PROFILE_CATEGORIES; c++) {
		if (item == na_profile_categories[c].base + na_profile_categories[c].fields)
			return c;
	}
	return -1;
}

int norvale_account_profile_create(int category, norvale_account_profile_h *handle)
{
	struct norvale_account_profile_s *data;

	NA_CHECK_AGENT();
	NA_LOGI("norvale_account_profile_create [%d]", category);
	NA_RETV_IF_COND(!handle, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	if (!_na_profile_category_valid(category)) {
		NA_LOGI("NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER [category : %d]", category);
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	data = (struct norvale_account_profile_s *)calloc(1, sizeof(*data));
	NA_RETV_IF_COND(data == NULL, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY);
	data->category = category;
	data->privacy = NA_PROFILE_PRIVACY_UNSET;
	data->slot[category] = _na_profile_entry_new();
	if (!data->slot[category]) {
		NA_LOGE("(data->%s == NULL)", na_profile_categories[category].member);
		free(data);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	*handle = data;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_profile_destroy(norvale_account_profile_h data)
{
	NA_CHECK_AGENT();
	NA_RETV_IF_COND(data == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_LOGI("norvale_account_profile_destroy [%d]", data->category);
	_na_profile_item_free(data);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_profile_list_create(norvale_account_profile_list_h *handle)
{
	struct norvale_account_profile_list_s *list;

	NA_CHECK_AGENT();
	NA_RETV_IF_COND(!handle, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	list = _na_profile_list_new();
	NA_RETV_IF_COND(list == NULL, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY);
	*handle = list;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_profile_list_destroy(norvale_account_profile_list_h data)
{
	NA_CHECK_AGENT();
	NA_RETV_IF_COND(data == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	_na_profile_list_free(data);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

/* Copies an item into the list's next entry of its category. */
static int __append_profile_handle(struct norvale_account_profile_list_s *dest,
				   const struct norvale_account_profile_s *source, int category)
{
	struct na_profile_entry *target;
	const struct na_profile_entry *from;

	NA_RETV_IF_COND(dest == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_RETV_IF_COND(source == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	target = _na_profile_list_entry(dest, category, _na_profile_single(category) ? 0 : dest->count[category]);
	if (!target)
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	from = source->slot[category];
	if (!from)
		return NORVALE_ACCOUNT_ERROR_NONE;
	if (!_na_profile_entry_copy_fields(target, from, na_profile_categories[category].fields))
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	if (na_profile_categories[category].fixed_source < 0)
		target->source = from->source;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_profile_list_append(norvale_account_profile_list_h list, norvale_account_profile_h profile)
{
	int c, k, ret;

	NA_CHECK_AGENT();
	NA_RETV_IF_COND(list == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_RETV_IF_COND(profile == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	c = profile->category;
	k = list->count[c];
	NA_LOGI("norvale_account_profile_list_append [%d]", c);
	if (_na_profile_single(c)) {
		if (k > 0) {
			NA_LOGI("Append profile handle failed. Already exist");
			return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
		}
	} else if (k >= na_profile_categories[c].capacity) {
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	if (profile->privacy >= 0 && profile->privacy <= NORVALE_ACCOUNT_PROFILE_PRIVACY_GROUP)
		list->privacy[c] = profile->privacy;
	ret = __append_profile_handle(list, profile, c);
	NA_RETV_IF_COND(ret == NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY);
	if (ret != NORVALE_ACCOUNT_ERROR_NONE)
		return ret;
	list->count[c] = _na_profile_single(c) ? 1 : k + 1;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_profile_get_item_str(norvale_account_profile_h profile, int item, char **value)
{
	int c, f;
	const struct na_profile_entry *entry;

	NA_CHECK_AGENT();
	NA_RETV_IF_COND(profile == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_RETV_IF_COND(value == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_LOGI("[norvale_account_profile_get_item_str 0x%3x]", item);
	if (!_na_profile_item_field(item, &c, &f))
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	entry = profile->slot[c];
	if (!entry || !entry->field[f])
		return NORVALE_ACCOUNT_ERROR_NO_DATA;
	*value = strdup(entry->field[f]);
	NA_RETV_IF_COND(*value == NULL, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_profile_set_item_str(norvale_account_profile_h profile, int item, const char *value)
{
	int c, f;

	NA_CHECK_AGENT();
	NA_RETV_IF_COND(profile == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_RETV_IF_COND(value == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_LOGI("[norvale_account_profile_set_item_str 0x%3x]", item);
	if (!_na_profile_item_field(item, &c, &f) || f == na_profile_categories[c].fields - 1)
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	if (!profile->slot[c]) {
		NA_LOGI("Invalid profile handle");
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	NA_RETV_IF_COND(!_na_profile_entry_set(profile->slot[c], f, value), NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY);
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_profile_get_item_source(norvale_account_profile_h profile, int item, int *value)
{
	int c;
	const struct na_profile_entry *entry;

	NA_CHECK_AGENT();
	NA_RETV_IF_COND(profile == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_RETV_IF_COND(value == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_LOGI("[norvale_account_profile_get_source 0x%3x]", item);
	c = _na_profile_source_category(item);
	if (c < 0)
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	if (na_profile_categories[c].fixed_source >= 0) {
		*value = na_profile_categories[c].fixed_source;
		NA_LOGI("SOURCE [%s]", *value == NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT ? "ACCOUNT" : "PROFILE");
		return NORVALE_ACCOUNT_ERROR_NONE;
	}
	entry = profile->slot[c];
	if (!entry) {
		NA_LOGE("data->%s == NULL", na_profile_categories[c].member);
		return NORVALE_ACCOUNT_ERROR_NO_DATA;
	}
	NA_LOGI("%s SOURCE [%d]", na_profile_categories[c].word, entry->source);
	if (entry->source != NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT &&
	    entry->source != NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE)
		return NORVALE_ACCOUNT_ERROR_NO_DATA;
	*value = entry->source;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_profile_set_item_source(norvale_account_profile_h profile, int item, int value)
{
	int c;

	NA_CHECK_AGENT();
	NA_RETV_IF_COND(profile == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_RETV_IF_COND((unsigned int)value > NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE,
			NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	c = _na_profile_source_category(item);
	if (c < 0 || na_profile_categories[c].fixed_source >= 0)
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	if (!profile->slot[c]) {
		NA_LOGE("data->%s == NULL", na_profile_categories[c].member);
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	profile->slot[c]->source = value;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_profile_get_privacy(norvale_account_profile_h profile, int category, int *value)
{
	NA_CHECK_AGENT();
	NA_RETV_IF_COND(profile == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_RETV_IF_COND(value == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	if (!_na_profile_category_valid(category))
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	*value = profile->privacy;
	return profile->privacy == NA_PROFILE_PRIVACY_UNSET ? NORVALE_ACCOUNT_ERROR_NO_DATA
							     : NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_profile_set_privacy(norvale_account_profile_h profile, int category, int value)
{
	NA_CHECK_AGENT();
	NA_RETV_IF_COND(profile == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	if (!_na_profile_category_valid(category))
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	NA_RETV_IF_COND((unsigned int)value > NORVALE_ACCOUNT_PROFILE_PRIVACY_GROUP,
			NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	profile->privacy = value;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

static int _na_profile_copy_single(const struct norvale_account_profile_list_s *src, int c,
				   struct norvale_account_profile_list_s *ll)
{
	const struct na_profile_entry *from = src->l[c] ? src->l[c][0] : NULL;
	const char *word = na_profile_categories[c].word;

	if (!from) {
		if (src->privacy[c] >= 0 && src->privacy[c] < NA_PROFILE_PRIVACY_UNSET) {
			if (c == NORVALE_ACCOUNT_PROFILE_CATEGORY_STATUS)
				NA_LOGI("STATUS [ 0 ], Privacy only");
			else
				NA_LOGI("%s[ 0 ], Privacy only", word);
			return NORVALE_ACCOUNT_ERROR_NONE;
		}
		NA_LOGI("NORVALE_ACCOUNT_ERROR_NO_DATA [%s]", word);
		return NORVALE_ACCOUNT_ERROR_NO_DATA;
	}
	if (!ll->l[c] || !ll->l[c][0]) {
		NA_LOGE("(ll->l_%s == NULL)", na_profile_categories[c].member);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	NA_LOGI("get profile list [%s]", word);
	if (!_na_profile_entry_copy_fields(ll->l[c][0], from, na_profile_categories[c].fields))
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

static int _na_profile_copy_entries(const struct norvale_account_profile_list_s *src, int c,
				    struct norvale_account_profile_list_s *ll)
{
	const char *word = na_profile_categories[c].word;
	const int fields = na_profile_categories[c].fields;

	NA_LOGI("%s LIST [ %d ]", word, src->count[c]);
	if (src->count[c] < 1 && src->privacy[c] == NA_PROFILE_PRIVACY_UNSET) {
		NA_LOGI("NORVALE_ACCOUNT_ERROR_NO_DATA [%s]", word);
		return NORVALE_ACCOUNT_ERROR_NO_DATA;
	}
	if (!ll->l[c]) {
		NA_LOGE("(ll->l_%s == NULL)", na_profile_categories[c].member);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	if (!src->l[c]) {
		NA_LOGE("(account->link->l_%s == NULL)", na_profile_categories[c].member);
		return NORVALE_ACCOUNT_ERROR_NONE;
	}
	for (int i = 0; i < src->count[c] && i < na_profile_categories[c].capacity; i++) {
		const struct na_profile_entry *from = src->l[c][i];
		struct na_profile_entry *to;

		if (!from) {
			NA_LOGI("(account->link->l_%s[i] == NULL)", na_profile_categories[c].member);
			return NORVALE_ACCOUNT_ERROR_NONE;
		}
		to = _na_profile_list_entry(ll, c, i);
		if (!to) {
			NA_LOGE("(ll->l_%s[i] == NULL)", na_profile_categories[c].member);
			return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
		}
		if (!_na_profile_entry_copy_fields(to, from, fields))
			return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
		if (na_profile_categories[c].fixed_source < 0) {
			to->source = (unsigned int)from->source > NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE
					     ? NA_PROFILE_SOURCE_UNSET
					     : from->source;
			NA_LOGI("source_type %d th [%d, %d]", i, from->source, to->source);
		}
	}
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int _na_profile_copy_category(const struct norvale_account_profile_list_s *src, int category,
			      struct norvale_account_profile_list_s *ll)
{
	if (!_na_profile_category_valid(category)) {
		NA_LOGI("Invalid profile category [%d]", category);
		return NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;
	}
	if (src->privacy[category] >= 0 && src->privacy[category] <= NORVALE_ACCOUNT_PROFILE_PRIVACY_GROUP)
		ll->privacy[category] = src->privacy[category];
	ll->count[category] = src->count[category];
	if (_na_profile_single(category))
		return _na_profile_copy_single(src, category, ll);
	return _na_profile_copy_entries(src, category, ll);
}

int norvale_account_profile_list_foreach(norvale_account_profile_list_h list, norvale_account_profile_cb callback,
					 void *user_data)
{
	const int *n;
	struct norvale_account_profile_s *item;

	NA_CHECK_AGENT();
	NA_RETV_IF_COND(list == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_RETV_IF_COND(callback == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	n = list->count;
	NA_LOGI("[size = %d_%d_%d_%d_%d  %d_%d_%d_%d_%d  %d_%d_%d_%d]", n[0], n[1], n[2], n[3], n[4], n[5], n[6],
		  n[7], n[8], n[9], n[10], n[11], n[12], n[13]);
	if (!list->cb) {
		list->cb = (struct norvale_account_profile_s *)calloc(1, sizeof(*list->cb));
		if (!list->cb) {
			NA_LOGE("data->cb == NULL");
			return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
		}
		list->cb->borrowed = true;
	}
	item = list->cb;
	for (int c = 0; c < NA_PROFILE_CATEGORIES; c++) {
		bool go_on = true;

		item->category = c;
		item->privacy = list->privacy[c];
		if (list->count[c] >= 1) {
			int entries = _na_profile_single(c) ? 1 : list->count[c];

			for (int i = 0; i < entries && go_on && list->l[c]; i++) {
				item->slot[c] = list->l[c][i];
				go_on = callback(NORVALE_ACCOUNT_ERROR_NONE, item, c, user_data);
			}
		} else if (list->privacy[c] != NA_PROFILE_PRIVACY_UNSET) {
			item->slot[c] = NULL;
			go_on = callback(NORVALE_ACCOUNT_ERROR_NONE, item, c, user_data);
		}
		item->slot[c] = NULL;
		if (!go_on) {
			NA_LOGI("break out of the loop");
			return NORVALE_ACCOUNT_ERROR_NONE;
		}
	}
	return NORVALE_ACCOUNT_ERROR_NONE;
}

/* The profile link of a handle is a profile list. */
na_profile_list_h __norvale_account_link_create(void)
{
	na_profile_list_h list = _na_profile_list_new();

	if (!list)
		NA_LOGE("(list == NULL)");
	return list;
}

void __norvale_account_list_destroy(na_profile_list_h link)
{
	if (!link) {
		NA_LOGE("profile_link in NULL");
		return;
	}
	_na_profile_list_free(link);
}

int norvale_account_profile_get_profile_list(norvale_account_h handle, int category,
					     norvale_account_profile_list_h ll)
{
	NA_CHECK_AGENT();
	NA_LOGI("norvale_account_profile_get_profile_list [category : %d]", category);
	NA_RETV_IF_COND(handle == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	NA_RETV_IF_COND(ll == NULL, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	if (!handle->link) {
		NA_LOGI("NORVALE_ACCOUNT_ERROR_NO_DATA [account handle]");
		return NORVALE_ACCOUNT_ERROR_NO_DATA;
	}
	return _na_profile_copy_category(handle->link, category, ll);
}
