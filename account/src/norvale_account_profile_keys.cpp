/* The profile in app-control form: the keys of a profile reply read into
 * a profile list, and a profile list written as the extras of an update.
 * Indices and counts in a reply come from the agent and are kept within
 * the list's capacities; values are never logged. */
#include <stdio.h>
#include <stdlib.h>

#include "norvale_account_profile_private.h"

// Both marks are negative so that they cannot clash with an index into entry->field. Code that
// takes a field number from a table must test for them before using it as an index.
#define NA_FIELD_SOURCE (-1)
#define NA_FIELD_IGNORE (-2)

// Each table ends in a row whose word is NULL, which is what stops _na_find_word. The field column
// holds a field index or one of the two marks in the reply tables, but a category number in the
// category tables.
struct na_reply_word {
	const char *word;
	int field;
};

/* The words that select a field in a reply key, in the order tested: a
 * word that contains another comes first ("source:type" before "type"). */
static const struct na_reply_word _name_reply[] = {
	{"prefixName", 0}, {"givenName", 1}, {"middleName", 2}, {"familyName", 3}, {"suffixName", 4},
	{"phoneticGiven", 5}, {"phoneticMiddle", 6}, {"phoneticFamily", 7}, {"verified", 8},
	{"source:type", NA_FIELD_SOURCE}, {NULL, 0},
};
static const struct na_reply_word _birthday_reply[] = {
	{"year", 0}, {"date:month", 1}, {"date:day", 2}, {"value", 3}, {"source:type", NA_FIELD_SOURCE},
	{"type", 4}, {"verified", 5}, {NULL, 0},
};
static const struct na_reply_word _value_reply[] = {{"value", 0}, {"verified", 1}, {NULL, 0}};
static const struct na_reply_word _photo_reply[] = {
	{"url", 0}, {"createIndex", 1}, {"createTime", 2}, {"hash", 3}, {"verified", 4}, {NULL, 0},
};
static const struct na_reply_word _organization_reply[] = {
	{"company", 0}, {"department", 1}, {"title", 2}, {"verified", 3}, {NULL, 0},
};
// The "source" row swallows keys such as "email:metadata:source:type"; without it they would fall
// through to "type" and put the source text in field 1.
static const struct na_reply_word _multi_reply[] = {
	{"value", 0}, {"label", 2}, {"key", 3}, {"source", NA_FIELD_IGNORE}, {"type", 1}, {"verified", 4}, {NULL, 0},
};
static const struct na_reply_word _web_reply[] = {{"value", 0}, {"key", 1}, {"verified", 2}, {NULL, 0}};
static const struct na_reply_word _health_reply[] = {
	{"height", 0}, {"weight", 1}, {"activityLevel", 2}, {"verified", 3}, {NULL, 0},
};

// The position is the category number, so the rows must stay in step with na_profile_categories.
// Categories 2, 5, 6 and 7 share one table, and 8, 9, 10 and 12 another.
static const struct na_reply_word *const _reply_words[NA_PROFILE_CATEGORIES] = {
	_name_reply, _birthday_reply, _value_reply, _photo_reply, _organization_reply, _value_reply,
	_value_reply, _value_reply, _multi_reply, _multi_reply, _multi_reply, _web_reply, _multi_reply,
	_health_reply,
};

/* Category words of field keys, in the order tested. An indexed key only
 * ever names a category that holds several entries. */
static const struct na_reply_word _indexed_categories[] = {
	{"names", 0}, {"birthdays", 1}, {"messenger", 8}, {"phoneNumber", 9}, {"email", 10}, {"web", 11},
	{"events", 12}, {NULL, 0},
};
// Matching is by substring, so the order matters: "nicknames:value" also contains "names", and
// "names:phoneticGiven" also contains "phone". With "names" ahead of "nicknames", or "phone" ahead
// of "names", such keys would land in the wrong category.
static const struct na_reply_word _plain_categories[] = {
	{"nicknames", 2}, {"photos", 3}, {"organization", 4}, {"genders", 5}, {"statusMessage", 6},
	{"notes", 7}, {"healths", 13}, {"names", 0}, {"birthdays", 1}, {"messenger", 8}, {"phone", 9},
	{"email", 10}, {"web", 11}, {"events", 12}, {NULL, 0},
};

/* The order in which an update picks the one category it sends. */
static const int _update_order[NA_PROFILE_CATEGORIES] = {2, 3, 4, 5, 6, 7, 13, 0, 1, 8, 9, 10, 11, 12};

// Indexed by a source value, 0 or 1; a caller has to rule out -1 and NA_PROFILE_SOURCE_UNSET (2)
// before the lookup.
static const char *const _source_texts[] = {"ACCOUNT", "PROFILE"};

// The first row of the table that occurs anywhere in key wins, not the word that comes first in
// the key.
static const struct na_reply_word *_na_find_word(const struct na_reply_word *words, const char *key)
{
	for (; words->word; words++) {
		if (strstr(key, words->word))
			return words;
	}
	return NULL;
}

static bool _na_reply_has(const struct norvale_account_profile_list_s *list, const char *value)
{
	if (!list) {
		NA_LOGE("list is NULL");
		return false;
	}
	if (!value) {
		NA_LOGE("value is NULL");
		return false;
	}
	return true;
}

// The key must equal a category's resource name plus "_count" exactly, unlike the substring
// matching used for field keys.
static void __profile_item_count(struct norvale_account_profile_list_s *list, const char *key, const char *value)
{
	char count_key[64];

	NA_LOGI("[%s]", __func__);
	if (!_na_reply_has(list, value))
		return;
	for (int c = 0; c < NA_PROFILE_CATEGORIES; c++) {
		snprintf(count_key, sizeof(count_key), "%s_count", na_profile_categories[c].resource);
		if (strcmp(key, count_key) == 0) {
			// Only the number is stored and no entries are allocated, so entries below count may
			// still be NULL and readers of the list have to skip them.
			list->count[c] = _na_profile_clamp_count(c, _na_profile_strtol(value));
			NA_LOGI("Count, Key[%s], Value[%d]", key, list->count[c]);
			return;
		}
	}
	NA_LOGI("- Invalid, Key[%s]", key);
}

// An underscore in the key means an indexed entry and selects the category table as well. For
// "email_2:value", category 10 is found, the text after the underscore reads as 2, and the value
// goes to field 0 of entry 1.
static void __profile_item_parsing(struct norvale_account_profile_list_s *list, const char *key, const char *value)
{
	const char *underscore = strchr(key, '_');
	const struct na_reply_word *category_word, *field_word;
	struct na_profile_entry *entry;
	int c, index = 0;

	if (!_na_reply_has(list, value))
		return;
	category_word = _na_find_word(underscore ? _indexed_categories : _plain_categories, key);
	if (!category_word)
		return;
	c = category_word->field;
	if (underscore) {
		long n = _na_profile_strtol(underscore + 1);

		/* The agent's index picks an entry: only 1..capacity exist. */
		if (n < 1 || n > na_profile_categories[c].capacity) {
			NA_LOGE("index[%ld] out of range, Key[%s] skipped", n, key);
			return;
		}
		// Keys number entries from 1 and the array from 0; a key without an underscore keeps index
		// 0.
		index = (int)n - 1;
	}
	// The entry is created before the field word is looked up, so a key with an unknown field
	// still allocates and counts its entry.
	entry = _na_profile_list_entry(list, c, index);
	if (!entry) {
		NA_LOGE("OUT_OF_MEMORY, calloc failed.");
		return;
	}
	// The count is only ever raised here, so entries may arrive in any order: index 2 followed by
	// index 0 leaves it at 3. A single-valued category is left out and gets its count from a
	// "_count" key alone.
	if (underscore || !_na_profile_single(c)) {
		if (list->count[c] < index + 1)
			list->count[c] = index + 1;
	}
	field_word = _na_find_word(_reply_words[c], key);
	if (!field_word || field_word->field == NA_FIELD_IGNORE)
		return;
	if (field_word->field == NA_FIELD_SOURCE) {
		// Any text other than "ACCOUNT" is taken as PROFILE, so the source is always a valid index
		// for the log line below.
		entry->source = strcmp(value, "ACCOUNT") == 0 ? NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT
							      : NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE;
		NA_LOGI("- source:type [%s]", _source_texts[entry->source]);
		return;
	}
	if (!_na_profile_entry_set(entry, field_word->field, value))
		NA_LOGE("OUT_OF_MEMORY, calloc failed.");
}

// The order of the tests matters. Field keys may hold both ':' and '_', so ':' is tested first;
// the error keys hold '_' and would otherwise be taken for counts. What remains is compared with
// the bare resource names, which carry privacy values.
void _na_profile_parse_reply_key(struct norvale_account_profile_list_s *list, const char *key, const char *value)
{
	if (!key) {
		NA_LOGE("Error. key is null");
		return;
	}
	NA_LOGI("Key[%s]", key);
	if (strchr(key, ':')) {
		__profile_item_parsing(list, key, value);
		return;
	}
	if (!strcmp(key, "error_domain") || !strcmp(key, "error_code") || !strcmp(key, "error_msg"))
		return;
	if (strchr(key, '_')) {
		__profile_item_count(list, key, value);
		return;
	}
	for (int c = 0; c < NA_PROFILE_CATEGORIES; c++) {
		if (list && strcmp(key, na_profile_categories[c].resource) == 0) {
			// The number is stored without a range check; _na_body_privacy applies the range when
			// an update is written.
			list->privacy[c] = (int)_na_profile_strtol(value);
			return;
		}
	}
	NA_LOGI("- Key[%s]", key);
}

int _na_profile_update_category(const struct norvale_account_profile_list_s *list)
{
	for (int i = 0; i < NA_PROFILE_CATEGORIES; i++) {
		if (list->count[_update_order[i]] >= 1)
			return _update_order[i];
	}
	return -1;
}

// Carries the writer and its context through the helpers; user_data is handed back to write
// unchanged.
struct na_body {
	na_profile_body_writer write;
	void *user_data;
};

/* Writes resource + suffix + rest (rest starts with ':'). */
static void _na_body_put(const struct na_body *body, int c, const char *suffix, const char *rest,
			 const char *value)
{
	char key[128];

	snprintf(key, sizeof(key), "%s%s%s", na_profile_categories[c].resource, suffix, rest);
	body->write(key, value, body->user_data);
}

static void _na_body_fields(const struct na_body *body, int c, const char *suffix,
			    const struct na_profile_entry *entry)
{
	const char *const *words = na_profile_categories[c].update_words;
	char rest[64];

	/* VERIFIED, the last field, has no update word: it is never sent. */
	for (int f = 0; words[f]; f++) {
		if (!entry->field[f])
			continue;
		snprintf(rest, sizeof(rest), ":%s", words[f]);
		_na_body_put(body, c, suffix, rest, entry->field[f]);
	}
}

// Writes the privacy value under the bare resource name, as one digit: 1 becomes "1". False means
// the value was out of range and nothing was written, which the caller uses to decide whether a
// source goes out instead.
static bool _na_body_privacy(const struct na_body *body, int c, int privacy)
{
	char digit[2];

	if (privacy < 0 || privacy > NORVALE_ACCOUNT_PROFILE_PRIVACY_GROUP)
		return false;
	digit[0] = (char)('0' + privacy);
	digit[1] = '\0';
	body->write(na_profile_categories[c].resource, digit, body->user_data);
	return true;
}

// Sends one category only, as "resource" first, then its set fields, its privacy and, depending on
// the category, a source. With no counted entry nothing is written at all. The list must not be
// NULL.
void _na_profile_build_update_body(const struct norvale_account_profile_list_s *list, na_profile_body_writer write,
				   void *user_data)
{
	const struct na_body body = {write, user_data};
	int c = _na_profile_update_category(list);
	const int privacy = c >= 0 ? list->privacy[c] : NA_PROFILE_PRIVACY_UNSET;

	if (c < 0)
		return;
	NA_LOGI("CreateBody %s", na_profile_categories[c].word);
	write("resource", na_profile_categories[c].resource, user_data);
	if (!list->l[c])
		return;
	if (_na_profile_single(c)) {
		if (!list->l[c][0])
			return;
		_na_body_fields(&body, c, "", list->l[c][0]);
		// Here the source stands in for a missing privacy value, so a category of capacity 1 needs
		// a fixed_source of 0 or 1.
		if (!_na_body_privacy(&body, c, privacy))
			_na_body_put(&body, c, "", ":metadata:source:type",
				     _source_texts[na_profile_categories[c].fixed_source]);
		return;
	}
	for (int i = 0; i < list->count[c] && i < na_profile_categories[c].capacity; i++) {
		const struct na_profile_entry *entry = list->l[c][i];
		char suffix[16];
		bool privacy_sent;

		// A gap is skipped without renumbering: with entry 0 missing, entry 1 still goes out with
		// the suffix "_2".
		if (!entry)
			continue;
		_na_profile_index_suffix(i, suffix, sizeof(suffix));
		_na_body_fields(&body, c, suffix, entry);
		privacy_sent = _na_body_privacy(&body, c, privacy);
		if (na_profile_categories[c].fixed_source < 0) {
			// This test also keeps an unset source from indexing past _source_texts.
			if (entry->source == NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT ||
			    entry->source == NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE)
				_na_body_put(&body, c, suffix, ":metadata:source:type", _source_texts[entry->source]);
		} else if (!privacy_sent) {
			_na_body_put(&body, c, suffix, ":metadata:source:type", "PROFILE");
		}
	}
}
