/* Places: the reply-key parsing table, the rpc-port answer's missing
 * marks and 50-place cap, the walk and the readers. */
#include <gtest/gtest.h>

#include "test_root.h"

#include <tnhost.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include <norvale_account/operation.h>

#include "norvale_account_place_private.h"

namespace {

// Ties a list to a scope so that a failed ASSERT, which returns early, still frees it.
struct PlaceList {
	norvale_account_place_list_h h = nullptr;
	PlaceList() { EXPECT_EQ(norvale_account_place_list_create(&h), 0); }
	~PlaceList() { norvale_account_place_list_destroy(h); }
};

// Takes over the string and frees it, so it must be given an allocated one or null. Null becomes
// "<unset>" and an empty string stays empty, which keeps the two apart in the expected lines.
std::string str(char *s)
{
	std::string out = s ? s : "<unset>";
	free(s);
	return out;
}

/* Walks the list into one line per place: "-" for an empty number, else
 * "name|address|category|type|source|lat|lon|wifi|bssid|bt|btaddr". */
std::vector<std::string> walk(norvale_account_place_list_h list, int *ret = nullptr)
{
	std::vector<std::string> out;
	int r = norvale_account_place_list_foreach(
		list,
		[](norvale_account_place_h p, void *ud) -> bool {
			auto *v = (std::vector<std::string> *)ud;
			if (!p) {
				v->push_back("-");
				return true;
			}
			// Left without a value because a successful reader writes every output it is given,
			// with null for an unset string; str() depends on that.
			char *name, *address, *wifi, *bssid, *bt, *bt_addr;
			int category, type, source;
			double lat, lon;
			EXPECT_EQ(norvale_account_place_get_place(p, &name, &address, &category), 0);
			EXPECT_EQ(norvale_account_place_get_location(p, &type, &source, &lat, &lon), 0);
			EXPECT_EQ(norvale_account_place_get_network(p, &wifi, &bssid, &bt, &bt_addr), 0);
			char nums[96];
			// %g drops needless zeros, so 0.0 prints as 0 and 37.5 as 37.5, as the expected lines
			// have them. The longest result is 65 characters: three ints of 11, two doubles of 13
			// and six bars.
			snprintf(nums, sizeof(nums), "|%d|%d|%d|%g|%g|", category, type, source, lat, lon);
			v->push_back(str(name) + "|" + str(address) + nums + str(wifi) + "|" + str(bssid) + "|" +
				     str(bt) + "|" + str(bt_addr));
			return true;
		},
		&out);
	if (ret)
		*ret = r;
	return out;
}

/* Each case runs in a host root of its own, where the library logs and
 * the account agent is installed. */
class AccountPlace : public ::testing::Test {
protected:
	// Runs after root_ has been constructed, so the agent is registered in this case's own root.
	// The level in the metadata is what the library can look up for the agent.
	void SetUp() override
	{
		tnhost_registry_add(NORVALE_ACCOUNT_AGENT_APP_ID, "/bin/true", "service", NORVALE_ACCOUNT_AGENT_APP_ID,
				    "1.0.0");
		tnhost_registry_set_metadata(NORVALE_ACCOUNT_AGENT_APP_ID, "norvale-velisto-service-api-level", "5");
	}
	tntest::TestRoot root_;
};

} // namespace

TEST_F(AccountPlace, ReplyKeysParseByNumberAndWord)
{
	// The number in the key picks the place and the word before it the field. For name_2 the walk
	// gives "-" for the empty first place and then Home. The value "4x" reads as 4, because
	// parsing stops at the first character that is no digit.
	const struct {
		const char *key, *value;
		std::vector<std::string> places;
	} cases[] = {
		{"name_2", "Home", {"-", "Home|<unset>|0|0|0|0|0|<unset>|<unset>|<unset>|<unset>"}},
		/* Containment, case-sensitive: these are not name/address/type. */
		{"bluetoothMacAddress_1", "AA:BB", {"<unset>|<unset>|0|0|0|0|0|<unset>|<unset>|<unset>|AA:BB"}},
		{"bluetoothName_1", "buds", {"<unset>|<unset>|0|0|0|0|0|<unset>|<unset>|buds|<unset>"}},
		{"wifiName_1", "net", {"<unset>|<unset>|0|0|0|0|0|net|<unset>|<unset>|<unset>"}},
		{"wifiBSSID_1", "00:11", {"<unset>|<unset>|0|0|0|0|0|<unset>|00:11|<unset>|<unset>"}},
		{"locationType_1", "3", {"<unset>|<unset>|0|0|3|0|0|<unset>|<unset>|<unset>|<unset>"}},
		{"type_1", "4x", {"<unset>|<unset>|0|4|0|0|0|<unset>|<unset>|<unset>|<unset>"}},
		{"address_1", "Main St", {"<unset>|Main St|0|0|0|0|0|<unset>|<unset>|<unset>|<unset>"}},
		/* 200 means nothing special on this transport. */
		{"category_1", "200", {"<unset>|<unset>|200|0|0|0|0|<unset>|<unset>|<unset>|<unset>"}},
		{"latitude_1", "37.5", {"<unset>|<unset>|0|0|0|37.5|0|<unset>|<unset>|<unset>|<unset>"}},
		{"longitude_1", "-122.25", {"<unset>|<unset>|0|0|0|0|-122.25|<unset>|<unset>|<unset>|<unset>"}},
		{"name_50", "last", std::vector<std::string>(49, "-")},
		/* Skipped: out of 1..50, no number, no underscore, an error key,
		 * a word no field has. */
		{"name_51", "x", {}},
		{"name_0", "x", {}},
		{"name_-7", "x", {}},
		{"name_99999999999999999999", "x", {}},
		{"login_id", "y", {}},
		{"name", "x", {}},
		{"error_1", "x", {}},
		{"colour_1", "x", {"<unset>|<unset>|0|0|0|0|0|<unset>|<unset>|<unset>|<unset>"}},
	};
	for (const auto &t : cases) {
		SCOPED_TRACE(t.key);
		// A new list for each key, so that no place is left over from the row before.
		PlaceList list;
		_na_place_parse_key(list.h, t.key, t.value);
		// The name_50 row lists only its 49 empty places; the fiftieth, the one with the name, is
		// added here.
		std::vector<std::string> want = t.places;
		if (std::string(t.key) == "name_50")
			want.push_back("last|<unset>|0|0|0|0|0|<unset>|<unset>|<unset>|<unset>");
		int ret;
		EXPECT_EQ(walk(list.h, &ret), want) << t.key;
		// A list in which no key created a place reports NO_DATA. The unknown word colour_1 does
		// create one, though an empty one, so its walk returns 0.
		EXPECT_EQ(ret, want.empty() ? NORVALE_ACCOUNT_ERROR_NO_DATA : 0) << t.key;
	}
	EXPECT_TRUE(root_.log_has("index[50] exception"));
	EXPECT_TRUE(root_.log_has("index[-1] exception"));
	EXPECT_FALSE(root_.log_has("Main St"));
}

TEST_F(AccountPlace, RpcAnswerSkipsMissingMarksAndKeepsFiftyPlaces)
{
	PlaceList list;
	// Both forms of a missing string are covered, "" and null, and the mark 200 in every number.
	// The second record has the same fields filled, to show that real values pass through.
	struct na_place_wire marked = {"Office", "", nullptr, "", "", "", 200, 200, 200, 200.0, 200.0};
	struct na_place_wire full = {"Gym", "Road 1", "net", "00:11", "buds", "AA:BB", 1, 2, 3, 37.5, -1.5};
	ASSERT_TRUE(_na_place_list_add_wire(list.h, &marked));
	ASSERT_TRUE(_na_place_list_add_wire(list.h, &full));
	EXPECT_EQ(walk(list.h), (std::vector<std::string>{
					"Office|<unset>|0|0|0|0|0|<unset>|<unset>|<unset>|<unset>",
					"Gym|Road 1|1|2|3|37.5|-1.5|net|00:11|buds|AA:BB",
				}));

	/* An answer of 60 places gives the first 50. */
	PlaceList big;
	int taken = 0;
	for (int i = 0; i < 60; i++) {
		std::string name = "p" + std::to_string(i);
		// name ends with this pass of the loop, so the list has to copy the string. The function
		// returns true for a place it took, so the sum counts 50 and the last ten add nothing.
		struct na_place_wire w = {name.c_str(), "", "", "", "", "", 0, 0, 0, 0, 0};
		taken += _na_place_list_add_wire(big.h, &w);
	}
	EXPECT_EQ(taken, 50);
	std::vector<std::string> places = walk(big.h);
	ASSERT_EQ(places.size(), 50u);
	// The bar is included so that the name has to be exactly p49.
	EXPECT_EQ(places.back().substr(0, 4), "p49|");
}

TEST_F(AccountPlace, WalkAndReaders)
{
	PlaceList list;
	int ret;
	EXPECT_TRUE(walk(list.h, &ret).empty());
	EXPECT_EQ(ret, NORVALE_ACCOUNT_ERROR_NO_DATA);

	_na_place_parse_key(list.h, "name_1", "a");
	_na_place_parse_key(list.h, "name_2", "b");
	int calls = 0;
	// The callback raises the count to 1 and returns 1 < 1, which is false, so the walk stops
	// before the second place. Stopping early still counts as success.
	EXPECT_EQ(norvale_account_place_list_foreach(
			  list.h, [](norvale_account_place_h, void *ud) { return ++*(int *)ud < 1; }, &calls),
		  0);
	EXPECT_EQ(calls, 1);
	EXPECT_EQ(norvale_account_place_list_foreach(list.h, nullptr, nullptr), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);

	norvale_account_place_h place = nullptr;
	ASSERT_EQ(norvale_account_place_create(&place), 0);
	// Every output is optional: a caller may pass null for whatever it does not want.
	EXPECT_EQ(norvale_account_place_get_location(place, nullptr, nullptr, nullptr, nullptr), 0);
	EXPECT_EQ(norvale_account_place_get_place(place, nullptr, nullptr, nullptr), 0);
	// Points at a literal, so the reader must overwrite it with null and must not free what was
	// there before.
	char *name = (char *)"junk";
	int category = -1;
	EXPECT_EQ(norvale_account_place_get_place(place, &name, nullptr, &category), 0);
	EXPECT_EQ(name, nullptr);
	EXPECT_EQ(category, 0);
	EXPECT_EQ(norvale_account_place_get_network(nullptr, nullptr, nullptr, nullptr, nullptr),
		  NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(norvale_account_place_destroy(place), 0);
	EXPECT_EQ(norvale_account_place_destroy(nullptr), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);

	/* The exported destroyer frees a filled place (the sanitizers see a
	 * leak or a double free) and refuses NULL. */
	PlaceList one;
	_na_place_parse_key(one.h, "name_1", "home");
	_na_place_parse_key(one.h, "bt_address_1", "00:11");
	ASSERT_NE(one.h->l[0], nullptr);
	EXPECT_EQ(__place_destroy(one.h->l[0]), 0);
	// The place has just been freed by hand. Clearing the slot keeps the list's own destructor
	// from freeing it a second time.
	one.h->l[0] = nullptr;
	EXPECT_EQ(__place_destroy(nullptr), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
	EXPECT_TRUE(root_.log_has("(data == NULL)"));
}
