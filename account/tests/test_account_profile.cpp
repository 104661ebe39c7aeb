/* The profile model: item ids and capacities, the walk, the reply keys of
 * a profile answer (with hostile indices and counts), and update bodies. */
#include <gtest/gtest.h>

#include "test_root.h"

#include <tnhost.h>

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include <app_control.h>

#include "norvale_account_profile_private.h"


namespace {

using Extras = std::vector<std::pair<std::string, std::string>>;

// Owns one profile item for the length of a scope. Don't copy an Item, since both copies would
// destroy the same handle. The ASSERT in set returns from set alone: a refused value marks the
// case as failed, but the case runs on.
struct Item {
	norvale_account_profile_h h = nullptr;
	explicit Item(int category) { EXPECT_EQ(norvale_account_profile_create(category, &h), 0); }
	~Item() { norvale_account_profile_destroy(h); }
	void set(int id, const char *v) { ASSERT_EQ(norvale_account_profile_set_item_str(h, id, v), 0); }
};

// Owns one list handle and works it in both directions: reply puts answer keys in, in the order
// given, and body takes update pairs out. As with Item, a copy would destroy the handle twice.
struct List {
	norvale_account_profile_list_h h = nullptr;
	List() { EXPECT_EQ(norvale_account_profile_list_create(&h), 0); }
	~List() { norvale_account_profile_list_destroy(h); }
	void reply(const Extras &extras)
	{
		for (const auto &kv : extras)
			_na_profile_parse_reply_key(h, kv.first.c_str(), kv.second.c_str());
	}
	// The lambda captures nothing because the builder takes a plain function pointer; out travels
	// as its user data. Each key and value is copied during the call, so the result does not
	// depend on how long the builder keeps its buffers.
	Extras body() const
	{
		Extras out;
		_na_profile_build_update_body(
			h, [](const char *k, const char *v, void *ud) { ((Extras *)ud)->emplace_back(k, v); }, &out);
		return out;
	}
};

// Reads one text field and gives "<unset>" when there is none, so cases can compare plain strings.
// v starts as null: if the getter fails without writing it, the text is still "<unset>" and free
// does nothing.
std::string get_str(norvale_account_profile_h p, int id, int *ret = nullptr)
{
	char *v = nullptr;
	int r = norvale_account_profile_get_item_str(p, id, &v);
	if (ret)
		*ret = r;
	std::string s = v ? v : "<unset>";
	free(v);
	return s;
}

/* One walk call: category, privacy, the first field of the entry. */
struct Call {
	int category;
	int privacy;
	std::string first;
	// GoogleTest finds this by argument-dependent lookup and uses it in failure messages instead
	// of the raw bytes of a Call.
	friend void PrintTo(const Call &c, std::ostream *os)
	{
		*os << "{" << c.category << ", " << c.privacy << ", " << c.first << "}";
	}
	bool operator==(const Call &o) const
	{
		return category == o.category && privacy == o.privacy && first == o.first;
	}
};

// Records one Call per callback, in the order the library makes them. A negative stop_after lets
// the walk run to its end; otherwise the callback returns false once that many calls are stored,
// so 3 gives true, true, false. The walk has to return 0 either way.
std::vector<Call> walk(norvale_account_profile_list_h list, int stop_after = -1)
{
	struct Ctx {
		std::vector<Call> calls;
		int stop_after;
	} ctx{{}, stop_after};
	EXPECT_EQ(norvale_account_profile_list_foreach(
			  list,
			  [](int result, norvale_account_profile_h p, int c, void *ud) -> bool {
				  auto *x = (Ctx *)ud;
				  // The getter's result is ignored below, since an entry without privacy is
				  // normal: it then answers no data and writes 3, the unset value. A -1 in a Call
				  // would mean that nothing was written.
				  int privacy = -1;
				  EXPECT_EQ(result, 0);
				  norvale_account_profile_get_privacy(p, c, &privacy);
				  // base is the id of the category's first field, so an entry whose text sits in
				  // another field still reads "<unset>".
				  x->calls.push_back({c, privacy, get_str(p, na_profile_categories[c].base)});
				  return x->stop_after < 0 || (int)x->calls.size() < x->stop_after;
			  },
			  &ctx),
		  0);
	return ctx.calls;
}

/* Each case runs in a host root of its own, where the library logs and
 * the account agent is installed. */
class AccountProfile : public ::testing::Test {
protected:
	// root_ is a member, so it is built before this runs. The executable can be /bin/true since
	// the cases call the profile functions directly and wait for no agent.
	void SetUp() override
	{
		tnhost_registry_add(NORVALE_ACCOUNT_AGENT_APP_ID, "/bin/true", "service", NORVALE_ACCOUNT_AGENT_APP_ID,
				    "1.0.0");
		tnhost_registry_set_metadata(NORVALE_ACCOUNT_AGENT_APP_ID, "norvale-velisto-service-api-level", "5");
	}
	tntest::TestRoot root_;
};

} // namespace

// An id is the category's base plus the field index. The table drives the loop, so a new category
// or field is covered without a change here, as long as VERIFIED stays the last field of its row.
TEST_F(AccountProfile, ItemIdsAndFieldsFollowTheCategoryTable)
{
	/* Every category: each field but VERIFIED can be set and read back,
	 * VERIFIED is refused, the ids around the fields name nothing. */
	for (int c = 0; c < NA_PROFILE_CATEGORIES; c++) {
		Item item(c);
		const int base = na_profile_categories[c].base, fields = na_profile_categories[c].fields;
		for (int f = 0; f < fields; f++) {
			int ret;
			EXPECT_EQ(get_str(item.h, base + f, &ret), "<unset>");
			EXPECT_EQ(ret, NORVALE_ACCOUNT_ERROR_NO_DATA) << c << "/" << f;
			bool verified = f == fields - 1;
			EXPECT_EQ(norvale_account_profile_set_item_str(item.h, base + f, "v"),
				  verified ? NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER : 0)
				<< std::hex << base + f;
		}
		for (int id : {base + fields, base + 0xF}) {
			EXPECT_EQ(norvale_account_profile_set_item_str(item.h, id, "v"),
				  NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER)
				<< std::hex << id;
		}
	}
	// set and get hold the expected results. Email is category 10, yet 0x100 + 10 * 0x10 = 0x1A0
	// names nothing and 0x200 is one of its ids, so an id cannot be computed from the category
	// number. The columns differ in the last row alone: a foreign field is refused on set but read
	// as no data.
	const struct {
		int category, id, set, get;
	} cases[] = {
		{NORVALE_ACCOUNT_PROFILE_CATEGORY_EMAIL, 0x200, 0, 0},
		{NORVALE_ACCOUNT_PROFILE_CATEGORY_EMAIL, 0x1A0, -22, -22},
		{NORVALE_ACCOUNT_PROFILE_CATEGORY_NAME, 0x10A, -22, -22},
		{NORVALE_ACCOUNT_PROFILE_CATEGORY_NAME, 0xFF, -22, -22},
		{NORVALE_ACCOUNT_PROFILE_CATEGORY_HEALTH, 0x234, -22, -22},
		/* Another category's field: no record behind it. */
		{NORVALE_ACCOUNT_PROFILE_CATEGORY_NAME, NORVALE_ACCOUNT_PROFILE_PHOTO_URL, -22, -61},
	};
	for (const auto &t : cases) {
		Item item(t.category);
		int ret;
		EXPECT_EQ(norvale_account_profile_set_item_str(item.h, t.id, "x"), t.set) << std::hex << t.id;
		get_str(item.h, t.id, &ret);
		EXPECT_EQ(ret, t.get) << std::hex << t.id;
	}
	Item name(NORVALE_ACCOUNT_PROFILE_CATEGORY_NAME);
	name.set(NORVALE_ACCOUNT_PROFILE_NAME_GIVEN, "Ann");
	name.set(NORVALE_ACCOUNT_PROFILE_NAME_GIVEN, "Bo");
	EXPECT_EQ(get_str(name.h, NORVALE_ACCOUNT_PROFILE_NAME_GIVEN), "Bo");

	// The value 1 is a marker that is compared and not followed. Categories run from 0 to 13, so
	// 14 and -1 are the nearest numbers outside, and a refused create has to leave the caller's
	// pointer as it was.
	norvale_account_profile_h untouched = (norvale_account_profile_h)0x1;
	EXPECT_EQ(norvale_account_profile_create(14, &untouched), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(norvale_account_profile_create(-1, &untouched), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(untouched, (norvale_account_profile_h)0x1);
}

// Two kinds of source ids meet here. The name source is stored in the item: no data until set,
// then 0 for ACCOUNT or 1 for PROFILE. The nickname and status sources are fixed: a name item can
// be asked for them, but setting the nickname one is refused.
TEST_F(AccountProfile, SourcesAndPrivacy)
{
	Item name(NORVALE_ACCOUNT_PROFILE_CATEGORY_NAME);
	int v = -1;
	EXPECT_EQ(norvale_account_profile_get_item_source(name.h, NORVALE_ACCOUNT_PROFILE_NAME_SOURCE, &v),
		  NORVALE_ACCOUNT_ERROR_NO_DATA);
	/* Fixed sources answer whatever the item's category. */
	EXPECT_EQ(norvale_account_profile_get_item_source(name.h, NORVALE_ACCOUNT_PROFILE_NICKNAME_SOURCE, &v), 0);
	EXPECT_EQ(v, NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT);
	EXPECT_EQ(norvale_account_profile_get_item_source(name.h, NORVALE_ACCOUNT_PROFILE_STATUS_SOURCE, &v), 0);
	EXPECT_EQ(v, NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE);
	EXPECT_EQ(norvale_account_profile_set_item_source(name.h, NORVALE_ACCOUNT_PROFILE_NICKNAME_SOURCE, 0),
		  NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(norvale_account_profile_set_item_source(name.h, NORVALE_ACCOUNT_PROFILE_NAME_SOURCE, 2),
		  NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(norvale_account_profile_set_item_source(name.h, NORVALE_ACCOUNT_PROFILE_BIRTHDAY_SOURCE, 1),
		  NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(norvale_account_profile_set_item_source(name.h, NORVALE_ACCOUNT_PROFILE_NAME_SOURCE, 1), 0);
	EXPECT_EQ(norvale_account_profile_get_item_source(name.h, NORVALE_ACCOUNT_PROFILE_NAME_SOURCE, &v), 0);
	EXPECT_EQ(v, NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE);

	EXPECT_EQ(norvale_account_profile_get_privacy(name.h, 0, &v), NORVALE_ACCOUNT_ERROR_NO_DATA);
	EXPECT_EQ(v, NA_PROFILE_PRIVACY_UNSET);
	EXPECT_EQ(norvale_account_profile_set_privacy(name.h, 0, 3), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(norvale_account_profile_set_privacy(name.h, 14, 1), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	/* The category is only range-checked: the item's own privacy moves. */
	EXPECT_EQ(norvale_account_profile_set_privacy(name.h, 9, NORVALE_ACCOUNT_PROFILE_PRIVACY_GROUP), 0);
	EXPECT_EQ(norvale_account_profile_get_privacy(name.h, 0, &v), 0);
	EXPECT_EQ(v, 2);
}

// The capacity belongs to the category: 1 nickname, 2 names, 50 phones. A refused append leaves
// the counts as they were, and one full category does not keep the others from growing.
TEST_F(AccountProfile, AppendKeepsEveryCategoryWithinItsCapacity)
{
	List list;
	Item nick(NORVALE_ACCOUNT_PROFILE_CATEGORY_NICKNAME), name(NORVALE_ACCOUNT_PROFILE_CATEGORY_NAME),
		phone(NORVALE_ACCOUNT_PROFILE_CATEGORY_PHONE);
	EXPECT_EQ(norvale_account_profile_list_append(list.h, nick.h), 0);
	EXPECT_EQ(norvale_account_profile_list_append(list.h, nick.h), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	/* An item with nothing set still counts as an entry. */
	EXPECT_EQ(norvale_account_profile_list_append(list.h, name.h), 0);
	EXPECT_EQ(norvale_account_profile_list_append(list.h, name.h), 0);
	EXPECT_EQ(norvale_account_profile_list_append(list.h, name.h), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	for (int i = 0; i < 50; i++)
		ASSERT_EQ(norvale_account_profile_list_append(list.h, phone.h), 0);
	EXPECT_EQ(norvale_account_profile_list_append(list.h, phone.h), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(list.h->count[0], 2);
	EXPECT_EQ(list.h->count[2], 1);
	EXPECT_EQ(list.h->count[9], 50);
	/* The list took copies: the items are still the caller's. */
	nick.set(NORVALE_ACCOUNT_PROFILE_NICKNAME_VALUE, "later");
	EXPECT_EQ(walk(list.h)[2].first, "<unset>");
}

TEST_F(AccountProfile, WalkVisitsEntriesAndPrivacyOnlyCategoriesInOrder)
{
	List empty;
	EXPECT_TRUE(walk(empty.h).empty());

	List list;
	Item gender(NORVALE_ACCOUNT_PROFILE_CATEGORY_GENDER), phone(NORVALE_ACCOUNT_PROFILE_CATEGORY_PHONE),
		name(NORVALE_ACCOUNT_PROFILE_CATEGORY_NAME);
	gender.set(NORVALE_ACCOUNT_PROFILE_GENDER_VALUE, "f");
	ASSERT_EQ(norvale_account_profile_set_privacy(gender.h, 5, 1), 0);
	phone.set(NORVALE_ACCOUNT_PROFILE_PHONE_VALUE, "+111");
	ASSERT_EQ(norvale_account_profile_list_append(list.h, phone.h), 0);
	phone.set(NORVALE_ACCOUNT_PROFILE_PHONE_VALUE, "+222");
	ASSERT_EQ(norvale_account_profile_list_append(list.h, phone.h), 0);
	ASSERT_EQ(norvale_account_profile_list_append(list.h, gender.h), 0);
	name.set(NORVALE_ACCOUNT_PROFILE_NAME_PREFIX, "Dr");
	ASSERT_EQ(norvale_account_profile_list_append(list.h, name.h), 0);
	list.h->privacy[13] = 0; /* a privacy-only category, as a privacy answer brings */

	// Calls go up by category, and within one category in the order of appending: the phones were
	// appended first but come after name and gender. 3 is unset privacy. Category 13 has privacy
	// and no entry, and still gets one call, whose first field reads unset.
	const std::vector<Call> all = {
		{0, 3, "Dr"}, {5, 1, "f"}, {9, 3, "+111"}, {9, 3, "+222"}, {13, 0, "<unset>"},
	};
	EXPECT_EQ(walk(list.h), all);
	/* Stopping early is a success, and the next walk starts again. */
	EXPECT_EQ(walk(list.h, 3), std::vector<Call>(all.begin(), all.begin() + 3));
	EXPECT_EQ(walk(list.h), all);
}

// A key is a resource name, an optional _N, then a colon and a field path. No suffix means the
// first entry and _2 the second, stored at index 1. A resource name alone carries the category's
// privacy: statusMessages=1 sets privacy[6]. Slots follow the number in the key, so birthdays_2
// may come before birthdays.
TEST_F(AccountProfile, ReplyKeysFillTheListFromTheNotesFixtures)
{
	List list;
	list.reply({
		{"names:givenName", "Ann"},
		{"names_2:givenName", "Bo"},
		{"names:metadata:source:type", "ACCOUNT"},
		{"names_2:metadata:source:type", "other"},
		{"statusMessages", "1"},
		{"nicknames:value", "Nick"},
		{"error_code", "0"},
		{"birthdays_2:type", "lunar"},
		{"birthdays:date:month", "7"},
		{"birthdays:metadata:source:type", "PROFILE"},
		{"phoneNumbers:metadata:source:type", "PROFILE"},
	});
	EXPECT_EQ(list.h->count[0], 2);
	EXPECT_STREQ(list.h->l[0][0]->field[1], "Ann");
	EXPECT_STREQ(list.h->l[0][1]->field[1], "Bo");
	EXPECT_EQ(list.h->l[0][0]->source, 0);
	// ACCOUNT is stored as 0; the unknown word "other" ends up as 1, the same as PROFILE.
	EXPECT_EQ(list.h->l[0][1]->source, 1);
	/* "nicknames" holds "names" but is a nickname, and does not count. */
	EXPECT_EQ(list.h->count[2], 0);
	EXPECT_STREQ(list.h->l[2][0]->field[0], "Nick");
	EXPECT_EQ(list.h->privacy[6], 1);
	EXPECT_EQ(list.h->count[1], 2);
	EXPECT_STREQ(list.h->l[1][1]->field[4], "lunar");
	EXPECT_STREQ(list.h->l[1][0]->field[1], "7");
	EXPECT_EQ(list.h->l[1][0]->source, 1);
	/* A source key of a phone is not its type. */
	EXPECT_EQ(list.h->l[9][0]->field[1], nullptr);

	/* The count key and a field key agree in either order. */
	for (bool count_first : {true, false}) {
		// The field key speaks for one entry, the count key for three. Whichever comes first, the
		// count has to end at 3 and the value has to survive. Slot 1 is below the count but null,
		// so code that reads the list must allow for null slots.
		List phones;
		Extras keys = {{"phoneNumbers_count", "3"}, {"phoneNumbers:value", "+1"}};
		if (!count_first)
			std::swap(keys[0], keys[1]);
		phones.reply(keys);
		EXPECT_EQ(phones.h->count[9], 3);
		EXPECT_STREQ(phones.h->l[9][0]->field[0], "+1");
		EXPECT_EQ(phones.h->l[9][1], nullptr);
	}

	/* Keys are logged, never what they carry. */
	EXPECT_TRUE(root_.log_has("Key[names_2:givenName]"));
	EXPECT_FALSE(root_.log_has("Ann"));
	EXPECT_FALSE(root_.log_has("Nick"));
	EXPECT_FALSE(root_.log_has("lunar"));

	/* Copying categories 0 and 6 out of the answer: names twice, the
	 * status as a privacy-only report. */
	List copy;
	EXPECT_EQ(_na_profile_copy_category(list.h, 0, copy.h), 0);
	EXPECT_EQ(_na_profile_copy_category(list.h, 6, copy.h), 0);
	EXPECT_EQ(_na_profile_copy_category(list.h, 14, copy.h), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	// Both names read "<unset>" because walk shows field 0 and the answer filled field 1, the
	// given name; the sources checked below show that the entries did come over. Category 6 came
	// with privacy alone and gives a single call.
	EXPECT_EQ(walk(copy.h), (std::vector<Call>{{0, 3, "<unset>"}, {0, 3, "<unset>"}, {6, 1, "<unset>"}}));
	EXPECT_EQ(copy.h->l[0][0]->source, 0);
	EXPECT_EQ(copy.h->l[0][1]->source, 1);
	/* A category the answer did not mention is no data. */
	EXPECT_EQ(_na_profile_copy_category(list.h, 10, copy.h), NORVALE_ACCOUNT_ERROR_NO_DATA);
}

// Feeds numbers outside the arrays through suffixes and count keys. Names hold 2 entries, so 3, 0,
// -1, an overflowing number and an empty suffix must not reach a slot other than 0 and 1; for
// phones, 51 is one too many and 50 the last that fits.
TEST_F(AccountProfile, HostileIndicesAndCountsStayWithinTheCapacities)
{
	List list;
	list.reply({
		{"names_3:givenName", "x"},
		{"names_0:givenName", "x"},
		{"names_-1:givenName", "x"},
		{"names_99999999999999999999:givenName", "x"},
		{"names_:givenName", "x"},
		{"phoneNumbers_51:value", "x"},
		{"phoneNumbers_50:value", "last"},
		{"emailAddresses_count", "100000"},
		{"webAddresses_count", "-5"},
		{"nicknames_count", "7"},
		{"events_count", "99999999999999999999"},
		{"nicknames_2:value", "falls to names"},
	});
	EXPECT_EQ(list.h->count[0], 2);
	// Entry 1 of names is there, but nothing is in its first field: the text of nicknames_2, which
	// is taken as a names key, does not land in it.
	EXPECT_STREQ(list.h->l[0][1]->field[0], nullptr);
	EXPECT_EQ(list.h->count[9], 50);
	EXPECT_STREQ(list.h->l[9][49]->field[0], "last");
	// Counts are clipped to the range from 0 to the capacity: 100000 e-mail addresses become 50,
	// -5 web addresses 0, 7 nicknames 1, and the events number, too large for 64 bits, becomes 50.
	EXPECT_EQ(list.h->count[10], 50);
	EXPECT_EQ(list.h->count[11], 0);
	EXPECT_EQ(list.h->count[2], 1);
	EXPECT_EQ(list.h->count[12], 50);
	/* Walking, copying and sending what is left reads nothing past the
	 * entries (the sanitizers watch). */
	EXPECT_EQ(walk(list.h).size(), 2u + 1 + 50 + 50 + 50);
	List copy;
	for (int c = 0; c < NA_PROFILE_CATEGORIES; c++)
		_na_profile_copy_category(list.h, c, copy.h);
	EXPECT_EQ(walk(copy.h).size(), 2u + 1 + 50 + 50 + 50);
	EXPECT_EQ(list.body().front(), (std::pair<std::string, std::string>("resource", "nicknames")));
}

// A body starts with the resource pair, then gives per entry its set fields, a privacy digit if
// there is one, and the source. Phones go with PROFILE and nicknames with ACCOUNT though no source
// was set, so those two come from the category.
TEST_F(AccountProfile, UpdateBodySendsTheFirstCategoryWithItsKeys)
{
	List phones;
	Item phone(NORVALE_ACCOUNT_PROFILE_CATEGORY_PHONE);
	phone.set(NORVALE_ACCOUNT_PROFILE_PHONE_VALUE, "+111");
	phone.set(NORVALE_ACCOUNT_PROFILE_PHONE_KEY, "home");
	ASSERT_EQ(norvale_account_profile_list_append(phones.h, phone.h), 0);
	Item phone2(NORVALE_ACCOUNT_PROFILE_CATEGORY_PHONE);
	phone2.set(NORVALE_ACCOUNT_PROFILE_PHONE_VALUE, "+222");
	ASSERT_EQ(norvale_account_profile_list_append(phones.h, phone2.h), 0);
	EXPECT_EQ(phones.body(), (Extras{
					 {"resource", "phoneNumbers"},
					 {"phoneNumbers:value", "+111"},
					 {"phoneNumbers:key", "home"},
					 {"phoneNumbers:metadata:source:type", "PROFILE"},
					 {"phoneNumbers_2:value", "+222"},
					 {"phoneNumbers_2:metadata:source:type", "PROFILE"},
				 }));

	/* A nickname goes before names; only one category is sent. */
	List mixed;
	Item name(NORVALE_ACCOUNT_PROFILE_CATEGORY_NAME), nick(NORVALE_ACCOUNT_PROFILE_CATEGORY_NICKNAME);
	name.set(NORVALE_ACCOUNT_PROFILE_NAME_GIVEN, "Ann");
	nick.set(NORVALE_ACCOUNT_PROFILE_NICKNAME_VALUE, "Nick");
	ASSERT_EQ(norvale_account_profile_list_append(mixed.h, name.h), 0);
	ASSERT_EQ(norvale_account_profile_list_append(mixed.h, nick.h), 0);
	EXPECT_EQ(mixed.body(), (Extras{{"resource", "nicknames"},
					{"nicknames:value", "Nick"},
					{"nicknames:metadata:source:type", "ACCOUNT"}}));

	// 2 is a set privacy and -1 stands for leaving it unset. With privacy the gender sends the
	// digit and no source, without it the source and no digit; names, further down, send both.
	for (int privacy : {2, -1}) {
		List genders;
		Item gender(NORVALE_ACCOUNT_PROFILE_CATEGORY_GENDER);
		if (privacy >= 0) {
			ASSERT_EQ(norvale_account_profile_set_privacy(gender.h, 5, privacy), 0);
		}
		ASSERT_EQ(norvale_account_profile_list_append(genders.h, gender.h), 0);
		EXPECT_EQ(genders.body(), privacy >= 0 ? (Extras{{"resource", "genders"}, {"genders", "2"}})
						       : (Extras{{"resource", "genders"},
								 {"genders:metadata:source:type", "ACCOUNT"}}));
	}

	/* Names: phonetic update keys, the privacy digit and the entry's own
	 * source; VERIFIED never leaves. */
	List names;
	Item ann(NORVALE_ACCOUNT_PROFILE_CATEGORY_NAME);
	ann.set(NORVALE_ACCOUNT_PROFILE_NAME_PHONETIC_GIVEN, "an");
	ASSERT_EQ(norvale_account_profile_set_item_source(ann.h, NORVALE_ACCOUNT_PROFILE_NAME_SOURCE, 0), 0);
	ASSERT_EQ(norvale_account_profile_set_privacy(ann.h, 0, 1), 0);
	ASSERT_EQ(norvale_account_profile_list_append(names.h, ann.h), 0);
	// The public setter refuses VERIFIED, so the case writes field 8 into the list's entry
	// directly.
	_na_profile_entry_set(names.h->l[0][0], 8, "Y");
	EXPECT_EQ(names.body(), (Extras{{"resource", "names"},
				       {"names:phoneticGivenName", "an"},
				       {"names", "1"},
				       {"names:metadata:source:type", "ACCOUNT"}}));

	// A birthday without a source sends no source pair, unlike phones and nicknames. The unset
	// month between year and day is skipped.
	List birthdays;
	Item bd(NORVALE_ACCOUNT_PROFILE_CATEGORY_BIRTHDAY);
	bd.set(NORVALE_ACCOUNT_PROFILE_BIRTHDAY_YEAR, "1990");
	bd.set(NORVALE_ACCOUNT_PROFILE_BIRTHDAY_DAY, "3");
	ASSERT_EQ(norvale_account_profile_list_append(birthdays.h, bd.h), 0);
	EXPECT_EQ(birthdays.body(),
		  (Extras{{"resource", "birthdays"}, {"birthdays:date:year", "1990"}, {"birthdays:date:day", "3"}}));

	/* Index suffixes: the tenth and eleventh entries. */
	List emails;
	Item email(NORVALE_ACCOUNT_PROFILE_CATEGORY_EMAIL);
	email.set(NORVALE_ACCOUNT_PROFILE_EMAIL_VALUE, "a@x");
	for (int i = 0; i < 11; i++)
		ASSERT_EQ(norvale_account_profile_list_append(emails.h, email.h), 0);
	Extras body = emails.body();
	// One resource pair, then a value and a source for each of 11 entries: 1 + 22 = 23. Entry
	// index 9 starts at 1 + 2 * 9 = 19 and has the suffix _10, as suffixes count from 1.
	ASSERT_EQ(body.size(), 1u + 2 * 11);
	EXPECT_EQ(body[1 + 2 * 9].first, "emailAddresses_10:value");
	EXPECT_EQ(body[1 + 2 * 10].first, "emailAddresses_11:value");

	List nothing;
	EXPECT_TRUE(nothing.body().empty());
}

// Relies on the extras coming back in the order they were added: names and phoneNumbers stand
// before the array and genders after it, so what the list holds shows where the reading ended.
TEST_F(AccountProfile, AppControlExtrasCarryTheProfileBothWays)
{
	/* A reply: read key by key until a value that is no text ends it. */
	app_control_h reply;
	ASSERT_EQ(app_control_create(&reply), 0);
	app_control_add_extra_data(reply, "names:familyName", "Lee");
	app_control_add_extra_data(reply, "phoneNumbers", "2");
	const char *array[] = {"a", "b"};
	app_control_add_extra_data_array(reply, "notes:value", array, 2);
	app_control_add_extra_data(reply, "genders:value", "after the array");
	List list;
	app_control_foreach_extra_data(reply, foreach_profile_cb, list.h);
	app_control_destroy(reply);
	EXPECT_STREQ(list.h->l[0][0]->field[3], "Lee");
	EXPECT_EQ(list.h->privacy[9], 2);
	// The gender slot is there without text: the callback failed on the array and ended the loop,
	// so genders:value was not read.
	EXPECT_EQ(list.h->l[5][0]->field[0], nullptr);
	EXPECT_TRUE(root_.log_has("foreach_extra_profile_cb failed."));

	/* An update: the body lands in the launch request's extras. */
	app_control_h request;
	ASSERT_EQ(app_control_create(&request), 0);
	EXPECT_EQ(__create_update_body(request, list.h), 0);
	EXPECT_EQ(__create_update_body(request, nullptr), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	Extras sent;
	app_control_foreach_extra_data(
		request,
		[](app_control_h ac, const char *key, void *ud) {
			char *v = nullptr;
			app_control_get_extra_data(ac, key, &v);
			((Extras *)ud)->emplace_back(key, v ? v : "");
			free(v);
			return true;
		},
		&sent);
	app_control_destroy(request);
	EXPECT_EQ(sent, (Extras{{"resource", "names"}, {"names:familyName", "Lee"}}));
}

// The RPC form orders members and categories differently from the list. In NameS the family name
// is s[0] but field[3], and the given name s[2] but field[1]; phones are items[3] but category 9.
// A wrong table entry therefore shows up as text or privacy in the wrong place.
TEST_F(AccountProfile, RpcAnswerFillsTheListByWireOrder)
{
	struct na_profile_wire wire = {};
	struct na_wire_item names[3] = {};
	/* NameS: FamilyName MiddleName GivenName ... Verified Source. */
	names[0].s[2] = "Ann";
	names[0].s[8] = "Y";
	names[0].s[9] = "";
	names[1].s[0] = "Lee";
	names[1].s[9] = "ACCOUNT";
	names[2].s[9] = "other";
	// The arrays are locals that the wire just points to, so this wire is not passed to
	// _na_profile_wire_clear, unlike those filled by _na_profile_update_wire.
	wire.items[0] = names;
	wire.n[0] = 3; /* one more than a profile holds */
	std::vector<struct na_wire_item> phones(60);
	for (int i = 0; i < 60; i++)
		phones[i].s[0] = i == 49 ? "+50" : "";
	wire.items[3] = phones.data();
	wire.n[3] = 60;
	struct na_wire_item birthdays[2] = {};
	birthdays[0].s[4] = "solar";
	birthdays[1].s[4] = "lunar";
	birthdays[1].s[0] = "31";
	wire.items[1] = birthdays;
	wire.n[1] = 2;
	wire.single[4].s[0] = "Quiet"; /* StatusS, fifth */
	for (int p = 0; p < NA_PROFILE_CATEGORIES; p++)
		wire.privacy[p] = p % 3; /* Name Birthday Messenger Phone ... Health */

	List list;
	EXPECT_EQ(_na_profile_from_wire(list.h, &wire), 0);
	EXPECT_EQ(list.h->count[0], 2);
	EXPECT_STREQ(list.h->l[0][0]->field[1], "Ann");
	EXPECT_STREQ(list.h->l[0][0]->field[8], "Y");
	// The empty source text of names[0] is kept as 2, which is neither ACCOUNT nor PROFILE.
	EXPECT_EQ(list.h->l[0][0]->source, 2);
	EXPECT_STREQ(list.h->l[0][1]->field[3], "Lee");
	EXPECT_EQ(list.h->l[0][1]->source, 0);
	EXPECT_EQ(list.h->count[9], 50);
	EXPECT_EQ(list.h->l[9][0]->field[0], nullptr);
	EXPECT_STREQ(list.h->l[9][49]->field[0], "+50");
	/* Every single structure counts, empty or not. */
	for (int c : {2, 3, 4, 5, 6, 7, 13})
		EXPECT_EQ(list.h->count[c], 1) << c;
	EXPECT_EQ(list.h->l[2][0]->field[0], nullptr);
	EXPECT_STREQ(list.h->l[6][0]->field[0], "Quiet");
	EXPECT_EQ(list.h->privacy[0], 0);
	EXPECT_EQ(list.h->privacy[8], 2);  /* Messenger, third */
	EXPECT_EQ(list.h->privacy[2], 1);  /* Nickname, eighth */
	EXPECT_EQ(list.h->privacy[13], 1); /* Health, last */

	/* Both birthdays keep their type when copied out. */
	List copy;
	EXPECT_EQ(_na_profile_copy_category(list.h, 1, copy.h), 0);
	EXPECT_STREQ(copy.h->l[1][0]->field[4], "solar");
	EXPECT_STREQ(copy.h->l[1][1]->field[4], "lunar");
	EXPECT_STREQ(copy.h->l[1][1]->field[2], "31");
}

// Here the category goes into a na_profile_wire. The variable is not initialised, so the filling
// functions must set the members the checks read, and each filled wire has to be cleared before
// the next use.
TEST_F(AccountProfile, RpcUpdateBodiesCarryOneCategoryOrThePrivacyValues)
{
	List list;
	Item name(NORVALE_ACCOUNT_PROFILE_CATEGORY_NAME), phone(NORVALE_ACCOUNT_PROFILE_CATEGORY_PHONE);
	name.set(NORVALE_ACCOUNT_PROFILE_NAME_GIVEN, "Ann");
	name.set(NORVALE_ACCOUNT_PROFILE_NAME_PREFIX, "Dr");
	ASSERT_EQ(norvale_account_profile_set_item_source(name.h, NORVALE_ACCOUNT_PROFILE_NAME_SOURCE, 1), 0);
	ASSERT_EQ(norvale_account_profile_list_append(list.h, name.h), 0);
	phone.set(NORVALE_ACCOUNT_PROFILE_PHONE_VALUE, "+1");
	ASSERT_EQ(norvale_account_profile_list_append(list.h, phone.h), 0);
	_na_profile_entry_set(list.h->l[0][0], 8, "Y");

	struct na_profile_wire wire;
	_na_profile_update_wire(list.h, &wire);
	EXPECT_STREQ(wire.resource, "names");
	ASSERT_EQ(wire.n[0], 1);
	EXPECT_EQ(wire.n[3], 0);
	EXPECT_STREQ(wire.items[0][0].s[2], "Ann");
	EXPECT_STREQ(wire.items[0][0].s[6], "Dr");
	EXPECT_EQ(wire.items[0][0].s[8], nullptr); /* Verified stays home */
	EXPECT_STREQ(wire.items[0][0].s[9], "PROFILE");
	for (int p = 0; p < NA_PROFILE_CATEGORIES; p++)
		EXPECT_EQ(wire.privacy[p], 0);
	_na_profile_wire_clear(&wire);

	/* A nickname wins over names and goes in its single structure. */
	Item nick(NORVALE_ACCOUNT_PROFILE_CATEGORY_NICKNAME);
	nick.set(NORVALE_ACCOUNT_PROFILE_NICKNAME_VALUE, "Nick");
	ASSERT_EQ(norvale_account_profile_list_append(list.h, nick.h), 0);
	_na_profile_update_wire(list.h, &wire);
	EXPECT_STREQ(wire.resource, "nicknames");
	EXPECT_EQ(wire.n[0], 0);
	EXPECT_STREQ(wire.single[0].s[0], "Nick");
	_na_profile_wire_clear(&wire);

	// With no privacy set there is no resource, yet the body still holds one empty NameS, and each
	// place says 3 for unset, where an update says 0.
	List unset;
	_na_profile_privacy_wire(unset.h, &wire);
	EXPECT_EQ(wire.resource, nullptr);
	ASSERT_EQ(wire.n[0], 1);
	EXPECT_EQ(wire.items[0][0].s[2], nullptr);
	for (int p = 0; p < NA_PROFILE_CATEGORIES; p++)
		EXPECT_EQ(wire.privacy[p], 3);
	_na_profile_wire_clear(&wire);

	// Categories 9 and 12 both have a value. The resource names just the first of them, phones,
	// while the privacy array carries both, at their wire places 3 and 6.
	unset.h->privacy[9] = 1;
	unset.h->privacy[12] = 0;
	_na_profile_privacy_wire(unset.h, &wire);
	EXPECT_STREQ(wire.resource, "phoneNumbers");
	EXPECT_EQ(wire.privacy[3], 1); /* Phone */
	EXPECT_EQ(wire.privacy[6], 0); /* Event */
	_na_profile_wire_clear(&wire);
}

// An account handle without a link answers no data. The case then makes the link itself and feeds
// it a reply key, and the getter copies one category from it into the caller's list.
TEST_F(AccountProfile, ResultHandleLendsOneCategoryOfItsAnswer)
{
	norvale_account_h account;
	ASSERT_EQ(norvale_account_create(&account), 0);
	List ll;
	EXPECT_EQ(norvale_account_profile_get_profile_list(account, 0, ll.h), NORVALE_ACCOUNT_ERROR_NO_DATA);
	EXPECT_EQ(norvale_account_profile_get_profile_list(account, 0, nullptr), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	/* As a whole-profile answer leaves it. */
	account->link = __norvale_account_link_create();
	ASSERT_NE(account->link, nullptr);
	_na_profile_parse_reply_key(account->link, "emailAddresses_2:value", "b@x");
	EXPECT_EQ(norvale_account_profile_get_profile_list(account, 14, ll.h), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(ll.h->count[10], 0);
	EXPECT_EQ(norvale_account_profile_get_profile_list(account, 10, ll.h), 0);
	/* Entry 0 never came: the copy stops there with success. */
	EXPECT_EQ(ll.h->count[10], 2);
	EXPECT_EQ(walk(ll.h), (std::vector<Call>{{10, 3, "<unset>"}, {10, 3, "<unset>"}}));
	EXPECT_EQ(norvale_account_destroy(account), 0); /* frees the link with it */
}

// Sends a list through the real RPC structures and back. The checks on back and answer come after
// the profile is destroyed, so both lists must own their texts.
TEST_F(AccountProfile, ProfileStructuresRoundTripThroughTheRpcForm)
{
	/* An update body read back as an answer gives the entries again. */
	List list;
	Item name(NORVALE_ACCOUNT_PROFILE_CATEGORY_NAME);
	name.set(NORVALE_ACCOUNT_PROFILE_NAME_FAMILY, "Lee");
	name.set(NORVALE_ACCOUNT_PROFILE_NAME_PHONETIC_GIVEN, "an");
	ASSERT_EQ(norvale_account_profile_set_item_source(name.h, NORVALE_ACCOUNT_PROFILE_NAME_SOURCE, 0), 0);
	ASSERT_EQ(norvale_account_profile_list_append(list.h, name.h), 0);
	ASSERT_EQ(norvale_account_profile_list_append(list.h, name.h), 0);
	rpc_port_ProfileS_h profile;
	ASSERT_EQ(rpc_port_ProfileS_create(&profile), 0);
	__create_tidl_profile_update_body(profile, list.h);
	char *resource = nullptr;
	ASSERT_EQ(rpc_port_ProfileS_get_Resource(profile, &resource), 0);
	EXPECT_STREQ(resource, "names");
	free(resource);
	List back;
	EXPECT_EQ(GetProfileListFromTidl(back.h, profile), 0);
	rpc_port_ProfileS_destroy(profile);
	EXPECT_EQ(back.h->count[0], 2);
	EXPECT_STREQ(back.h->l[0][1]->field[3], "Lee");
	EXPECT_STREQ(back.h->l[0][1]->field[5], "an");
	EXPECT_EQ(back.h->l[0][1]->source, 0);
	EXPECT_EQ(back.h->privacy[0], 0); /* an update sends zeros */

	/* An answer with 60 phones fills 50; the privacy values by name. */
	ASSERT_EQ(rpc_port_ProfileS_create(&profile), 0);
	// The texts run from +0 to +59; with room for 50 the last kept is +49. Each phone is destroyed
	// right after it is added, so the profile must hold its own copy.
	for (int i = 0; i < 60; i++) {
		rpc_port_PhoneS_h phone;
		ASSERT_EQ(rpc_port_PhoneS_create(&phone), 0);
		rpc_port_PhoneS_set_Value(phone, ("+" + std::to_string(i)).c_str());
		rpc_port_ProfileS_add_PhoneList(profile, phone);
		rpc_port_PhoneS_destroy(phone);
	}
	List privacy_list;
	privacy_list.h->privacy[9] = 1;
	privacy_list.h->privacy[13] = 2;
	rpc_port_ProfileS_h privacy_body;
	ASSERT_EQ(rpc_port_ProfileS_create(&privacy_body), 0);
	__create_tidl_privacy_update_body(privacy_body, privacy_list.h);
	rpc_port_PrivacyS_h privacy;
	ASSERT_EQ(rpc_port_ProfileS_get_Privacy(privacy_body, &privacy), 0);
	rpc_port_ProfileS_set_Privacy(profile, privacy);
	unsigned int names = 0;
	rpc_port_ProfileS_get_NameList_length(privacy_body, &names);
	EXPECT_EQ(names, 1u);
	rpc_port_PrivacyS_destroy(privacy);
	rpc_port_ProfileS_destroy(privacy_body);
	List answer;
	EXPECT_EQ(GetProfileListFromTidl(answer.h, profile), 0);
	rpc_port_ProfileS_destroy(profile);
	EXPECT_EQ(answer.h->count[9], 50);
	EXPECT_STREQ(answer.h->l[9][49]->field[0], "+49");
	EXPECT_EQ(answer.h->privacy[9], 1);
	EXPECT_EQ(answer.h->privacy[13], 2);
	EXPECT_EQ(answer.h->privacy[0], 3);
}
