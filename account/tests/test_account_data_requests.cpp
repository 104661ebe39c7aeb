/* Place and profile requests against the stand-in agent in a process of
 * its own: the guards of each request, the extras and rpc-port fields the
 * agent receives, and the answers as the caller gets them. */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "AccountSvc_private.h"
#include "account_test_support.h"
#include "norvale_account_private.h"
#include "norvale_account_profile_private.h"

using namespace accounttest;

namespace {

/* Hex of one record's wire form, for the agent's payload=. */
template <typename H> std::string payload(int (*write)(rpc_port_parcel_h, H), H h)
{
	// The template lets one helper serve each generated record type, as both the place and the
	// profile answers go through it. Only the parcel is freed here: h stays with the caller, who
	// may destroy it as soon as the hex string is back.
	rpc_port_parcel_h p;
	rpc_port_parcel_create(&p);
	write(p, h);
	std::string out = hex_of(p);
	rpc_port_parcel_destroy(p);
	return out;
}

// Takes two digits at a time, so "4f4b" gives the two bytes "OK"; a single digit left at the end
// is dropped. The result may hold zero bytes, so callers must go by size() and not by a
// terminating zero.
std::string bytes_of(const std::string &hex)
{
	std::string out;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		out += (char)strtol(hex.substr(i, 2).c_str(), nullptr, 16);
	return out;
}

/* What an rpc-port request carried: the AccountS fields and what follows
 * it (an int32 type and a string, as the method has them). */
struct Sent {
	// Method and type start at -1 so that a field decode() did not read stands out from a real 0,
	// which the profile update does send as its type.
	int method = -1;
	std::string login_id, client_id, aaa, country_code;
	int type = -1;
	std::string word;
	// Filled for methods 12 and 13 only, and owned by this struct. decode() stores a new handle
	// here without looking at the old one, so use a fresh Sent for each record.
	rpc_port_ProfileS_h profile = nullptr;
	~Sent()
	{
		if (profile)
			rpc_port_ProfileS_destroy(profile);
	}
};

// The getter hands over an allocated string, which is copied and freed here. A null result becomes
// "", so a test cannot tell an unset field from an empty one.
std::string field(int (*get)(rpc_port_AccountS_h, char **), rpc_port_AccountS_h h)
{
	char *v = nullptr;
	get(h, &v);
	std::string s = v ? v : "";
	free(v);
	return s;
}

// Reads in wire order: the method number, the account record, then whatever that method adds.
// Parcel reads move a cursor, so swapping two of them would misread everything after. It returns
// void because the ASSERT macros need a plain return; after a failed one the caller still runs on,
// with *out partly filled.
void decode(const std::string &record, Sent *out)
{
	std::string raw = bytes_of(AgentHost::raw_of(record));
	rpc_port_parcel_h p;
	ASSERT_EQ(rpc_port_parcel_create_from_raw(&p, raw.data(), (unsigned int)raw.size()), 0);
	rpc_port_parcel_read_int32(p, &out->method);
	rpc_port_AccountS_h info = nullptr;
	ASSERT_EQ(_rpc_port_AccountS_read(p, &info), 0);
	out->login_id = field(rpc_port_AccountS_get_LoginId, info);
	out->client_id = field(rpc_port_AccountS_get_ClientId, info);
	out->aaa = field(rpc_port_AccountS_get_Aaa, info);
	out->country_code = field(rpc_port_AccountS_get_CountryCode, info);
	// The strings are already copied into *out, so the account record can go before the rest of
	// the parcel is read.
	rpc_port_AccountS_destroy(info);
	char *s = nullptr;
	// The tail depends on the method: a whole-profile read (11) adds a word, an update (12) a type
	// and a profile, a privacy update (13) a profile alone, a category or privacy read (15) a type
	// and a word. The place request (10) matches no case, as its tests look only at the account
	// fields.
	switch (out->method) {
	case 11:
		rpc_port_parcel_read_string(p, &s);
		break;
	case 12:
		rpc_port_parcel_read_int32(p, &out->type);
		_rpc_port_ProfileS_read(p, &out->profile);
		break;
	case 13:
		_rpc_port_ProfileS_read(p, &out->profile);
		break;
	case 15:
		rpc_port_parcel_read_int32(p, &out->type);
		rpc_port_parcel_read_string(p, &s);
		break;
	}
	if (s)
		out->word = s;
	// s is still null for the methods without a word, and free() accepts that.
	free(s);
	rpc_port_parcel_destroy(p);
}

/* A handle by app-control with the ids set. */
struct Created {
	// Owned by the struct and destroyed with it, so a callback still to come must be waited for
	// before the scope ends.
	norvale_account_h h = nullptr;
	// Pass nullptr to leave an id unset; the guard tests build their incomplete handles this way.
	Created(const char *login = "alice", const char *client = "abcde12345")
	{
		// EXPECT and not ASSERT, because a fatal assertion cannot return from a constructor.
		EXPECT_EQ(norvale_account_create(&h), 0);
		if (login)
			norvale_account_set_property_str(h, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, login);
		if (client)
			norvale_account_set_property_str(h, NORVALE_ACCOUNT_PROPERTY_CLIENT_ID, client);
	}
	~Created() { norvale_account_destroy(h); }
};

// Collects what on_list() receives. It must outlive the request, since the callback writes through
// a plain pointer to it.
struct ListAnswer {
	int calls = 0, error = 0;
	norvale_account_profile_list_h list = nullptr;
	~ListAnswer() { norvale_account_profile_list_destroy(list); }
};

void on_list(int error, norvale_account_profile_list_h list, void *ud)
{
	auto *a = (ListAnswer *)ud;
	a->calls++;
	a->error = error;
	// The callback owns the list it is given. Freeing the previous one first lets one ListAnswer
	// serve several requests, as the guard test does; the last list goes with the destructor.
	norvale_account_profile_list_destroy(a->list);
	a->list = list;
}

// Owns both handles of a place answer. Unlike on_list(), on_places() does not free earlier ones,
// so each request needs a PlaceAnswer of its own.
struct PlaceAnswer {
	int calls = 0, error = 0;
	norvale_account_h response = nullptr;
	norvale_account_place_list_h list = nullptr;
	~PlaceAnswer()
	{
		norvale_account_destroy(response);
		norvale_account_place_list_destroy(list);
	}
};

void on_places(int error, norvale_account_h response, norvale_account_place_list_h list, void *ud)
{
	auto *a = (PlaceAnswer *)ud;
	a->calls++;
	a->error = error;
	a->response = response;
	a->list = list;
}

// One entry per place in walk order, as "name/category", for example "Home/200". A number without
// a place is walked as a null handle and becomes "-", which keeps positions in the vector equal to
// place numbers less one.
std::vector<std::string> place_names(norvale_account_place_list_h list)
{
	std::vector<std::string> out;
	norvale_account_place_list_foreach(
		list,
		[](norvale_account_place_h p, void *ud) {
			char *name = nullptr;
			// Starts at -1 so that an expected 0 proves the reader wrote it.
			int category = -1;
			if (p)
				norvale_account_place_get_place(p, &name, nullptr, &category);
			((std::vector<std::string> *)ud)
				->push_back(p ? std::string(name ? name : "<unset>") + "/" + std::to_string(category) : "-");
			free(name);
			return true;
		},
		&out);
	return out;
}

/* Given names of a list's names, in walk order. */
std::vector<std::string> given_names(norvale_account_profile_list_h list)
{
	std::vector<std::string> out;
	norvale_account_profile_list_foreach(
		list,
		[](int, norvale_account_profile_h p, int c, void *ud) {
			char *v = nullptr;
			// Category 0 has no single value that stands for a name, so its given name is read;
			// the other categories are read through the base item of the library's own table. An
			// entry without that item shows as "-", for example "6:-".
			int id = c == 0 ? NORVALE_ACCOUNT_PROFILE_NAME_GIVEN : na_profile_categories[c].base;
			norvale_account_profile_get_item_str(p, id, &v);
			((std::vector<std::string> *)ud)->push_back(std::to_string(c) + ":" + (v ? v : "-"));
			free(v);
			return true;
		},
		&out);
	return out;
}

// The counter is taken by reference because the callback raises it while run_until() is running; a
// copy would stay at 0 until the limit. Callers wrap this in ASSERT_TRUE so that they do not read
// an answer that never came.
bool wait_for(const int &calls)
{
	return tntest::run_until([&] { return calls > 0; }, 10000);
}

} // namespace

/* One agent level per process: the library keeps its level answers. */
class AccountPlaceGuards : public ::testing::TestWithParam<const char *> {};

TEST_P(AccountPlaceGuards, SendNothing)
{
	const char *level = GetParam();
	// Each of the first three rows lacks one thing: the client id, the login id or the callback.
	// The last row is complete, so only the agent's level can refuse it.
	const struct {
		const char *login, *client;
		bool callback;
		int want;
	} cases[] = {
		{"alice", nullptr, true, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER},
		{nullptr, "abcde12345", true, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER},
		{"alice", "abcde12345", false, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER},
		{"alice", "abcde12345", true, NORVALE_ACCOUNT_ERROR_LOWER_VERSION},
	};
	AgentHost host(level);
	ASSERT_TRUE(host.start_agent());
	for (const auto &t : cases) {
		// The rows are split by level: at "1" only the complete row runs and must give
		// LOWER_VERSION, at "2" only the three incomplete ones run and must give
		// INVALID_PARAMETER. Each refusal then has a single possible cause.
		if (t.want == NORVALE_ACCOUNT_ERROR_LOWER_VERSION && std::string(level) != "1")
			continue;
		if (t.want != NORVALE_ACCOUNT_ERROR_LOWER_VERSION && std::string(level) == "1")
			continue;
		Created c(t.login, t.client);
		PlaceAnswer a;
		EXPECT_EQ(norvale_account_place_request_info(c.h, t.callback ? on_places : nullptr, &a), t.want)
			<< level << (t.login ? "" : " no login") << (t.client ? "" : " no client");
		// Gives a request sent by mistake the time to reach the agent's record, or a stray
		// callback the time to fire; without the wait the two checks below could pass too early.
		tntest::run_for(200);
		EXPECT_EQ(a.calls, 0);
		EXPECT_TRUE(host.op_records("getuserplacelist").empty());
	}
}
INSTANTIATE_TEST_SUITE_P(Levels, AccountPlaceGuards, ::testing::Values("1", "2"));

TEST(AccountPlaceRequest, OverAppControlTheKeysBecomePlaces)
{
	AgentHost host("2");
	// Keys are out of order on purpose. The _2 keys fill the second place, the _1 keys a first
	// place without name or category, and name_51 and login_id must add nothing.
	host.script("op getuserplacelist result=0 name_2=Home bluetoothMacAddress_1=AA:BB locationType_1=3 "
		    "category_2=200 name_51=x login_id=y\n");
	ASSERT_TRUE(host.start_agent());
	Created c;
	PlaceAnswer a;
	ASSERT_EQ(norvale_account_place_request_info(c.h, on_places, &a), 0);
	ASSERT_TRUE(wait_for(a.calls));
	EXPECT_EQ(a.error, 0);
	// Place 1 exists through its Bluetooth address and location type alone, so its name is unset
	// and its category is the default 0.
	EXPECT_EQ(place_names(a.list), (std::vector<std::string>{"<unset>/0", "Home/200"}));
	char *bt = nullptr;
	int source = -1;
	// Returning false ends the walk after the first place, so only place 1 writes the string,
	// which the test then owns and frees.
	norvale_account_place_list_foreach(
		a.list,
		[](norvale_account_place_h p, void *ud) {
			norvale_account_place_get_network(p, nullptr, nullptr, nullptr, (char **)ud);
			return false;
		},
		&bt);
	EXPECT_STREQ(bt, "AA:BB");
	free(bt);
	norvale_account_place_list_foreach(
		a.list,
		[](norvale_account_place_h p, void *ud) {
			norvale_account_place_get_location(p, nullptr, (int *)ud, nullptr, nullptr);
			return false;
		},
		&source);
	EXPECT_EQ(source, 3);
	auto ops = host.op_records("getuserplacelist");
	ASSERT_EQ(ops.size(), 1u);
	// The closing brace is part of the match, so an additional extra in the request would fail it.
	EXPECT_NE(ops[0].find("\"extra\": {\"login_id\": \"alice\", \"client_id\": \"abcde12345\"}"), std::string::npos)
		<< ops[0];
	// The logged index is the number less one: name_51 gives 50. The id of login_id is no number,
	// counts as 0 and gives -1.
	EXPECT_TRUE(host.root.log_has("index[50] exception"));
	EXPECT_TRUE(host.root.log_has("index[-1] exception"));
	// Addresses from the answer must stay out of the log.
	EXPECT_FALSE(host.root.log_has("AA:BB"));
}

TEST(AccountPlaceRequest, OverRpcPortSixtyPlacesBecomeFifty)
{
	AgentHost host("3");
	rpc_port_PlaceInfoS_h info;
	rpc_port_PlaceInfoS_create(&info);
	rpc_port_PlaceInfoS_set_size(info, 7); /* the list's length counts */
	// Place 0 carries the marks for a missing value, category 200 and latitude 200.0, and must
	// come out as 0 for both. The others carry their own index, which shows below which places
	// were kept.
	for (int i = 0; i < 60; i++) {
		rpc_port_PlaceS_h place;
		rpc_port_PlaceS_create(&place);
		rpc_port_PlaceS_set_Name(place, ("p" + std::to_string(i)).c_str());
		rpc_port_PlaceS_set_Category(place, i == 0 ? 200 : i);
		rpc_port_PlaceS_set_Latitude(place, i == 0 ? 200.0 : 1.5);
		rpc_port_PlaceInfoS_add_PlaceList(info, place);
		rpc_port_PlaceS_destroy(place);
	}
	// The record is turned into hex text at this point, so info can be destroyed before the agent
	// even starts.
	host.script("rpc 10 event error=0 payload=" + payload(_rpc_port_PlaceInfoS_write, info) + "\n");
	rpc_port_PlaceInfoS_destroy(info);
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	norvale_account_set_property_str(conn.h, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice");
	norvale_account_set_property_str(conn.h, NORVALE_ACCOUNT_PROPERTY_CLIENT_ID, "abcde12345");
	PlaceAnswer a;
	ASSERT_EQ(norvale_account_place_request_info(conn.h, on_places, &a), 0);
	ASSERT_TRUE(wait_for(a.calls));
	// Leaves time for a second callback, which the count of exactly one would then catch.
	tntest::run_for(100);
	EXPECT_EQ(a.calls, 1);
	EXPECT_EQ(a.error, 0);
	std::vector<std::string> names = place_names(a.list);
	// The fatal check on the size protects the indexing below. Entry 49 being p49 shows that the
	// first fifty were kept, in order, and the last ten dropped.
	ASSERT_EQ(names.size(), 50u);
	EXPECT_EQ(names[0], "p0/0");
	EXPECT_EQ(names[49], "p49/49");
	// Starts at -1 so that 0.0 can only come from the reader, which got it from the mark 200.0.
	double lat = -1;
	norvale_account_place_list_foreach(
		a.list,
		[](norvale_account_place_h p, void *ud) {
			norvale_account_place_get_location(p, nullptr, nullptr, (double *)ud, nullptr);
			return false;
		},
		&lat);
	EXPECT_EQ(lat, 0.0);
	Sent sent;
	// at(0) throws when no request was recorded, which fails the test instead of reading past the
	// end.
	decode(host.rpc_records(10).at(0), &sent);
	EXPECT_EQ(sent.login_id, "alice");
	EXPECT_EQ(sent.client_id, "abcde12345");

	/* Refused at once, the agent still raises the event: the caller was
	 * told no callback would come, and none does. */
	host.script("rpc 10 result=-5 event error=0\n");
	PlaceAnswer refused;
	EXPECT_EQ(norvale_account_place_request_info(conn.h, on_places, &refused), -5);
	tntest::run_for(500);
	EXPECT_EQ(refused.calls, 0);
	// Two records mean that the refused request did reach the agent, so the -5 is the agent's
	// answer and not a local guard.
	EXPECT_EQ(host.rpc_records(10).size(), 2u);
}

class AccountProfileGuards : public ::testing::TestWithParam<const char *> {};

TEST_P(AccountProfileGuards, ByLevelAndProperties)
{
	using Call = std::function<int(norvale_account_h, norvale_account_profile_list_h)>;
	// Shared by all calls below, since their contents are not checked. They are declared first so
	// that they are still alive when the accepted subscriptions answer.
	Answer answer;
	ListAnswer list_answer;
	// Level 0 means that no tested level refuses the request. client_id tells whether the request
	// needs a client id besides the login id; the two subscriptions do not.
	const struct {
		const char *name;
		Call call;
		int level; /* the lowest agent level that serves it */
		bool client_id;
		bool app_control_only;
	} requests[] = {
		{"subscribe", [&](norvale_account_h h, norvale_account_profile_list_h) {
			 return norvale_account_profile_subscribe(h, on_answer, &answer);
		 }, 2, false, true},
		{"unsubscribe", [&](norvale_account_h h, norvale_account_profile_list_h) {
			 return norvale_account_profile_unsubscribe(h, on_answer, &answer);
		 }, 2, false, true},
		{"request_info", [&](norvale_account_h h, norvale_account_profile_list_h) {
			 return norvale_account_profile_request_info(h, on_answer, &answer);
		 }, 0, true, false},
		{"request_profile", [&](norvale_account_h h, norvale_account_profile_list_h) {
			 return norvale_account_profile_request_profile(h, 9, on_list, &list_answer);
		 }, 3, true, false},
		{"request_privacy", [&](norvale_account_h h, norvale_account_profile_list_h) {
			 return norvale_account_profile_request_privacy(h, on_list, &list_answer);
		 }, 3, true, false},
		{"update_info", [&](norvale_account_h h, norvale_account_profile_list_h l) {
			 return norvale_account_profile_update_info(h, l, on_answer, &answer);
		 }, 0, true, false},
		{"update_privacy", [&](norvale_account_h h, norvale_account_profile_list_h l) {
			 return norvale_account_profile_update_privacy(h, l, on_answer, &answer);
		 }, 0, true, false},
	};
	{
		const char *level = GetParam();
		AgentHost host(level);
		ASSERT_TRUE(host.start_agent());
		norvale_account_profile_list_h list;
		ASSERT_EQ(norvale_account_profile_list_create(&list), 0);
		for (const auto &r : requests) {
			SCOPED_TRACE(std::string(r.name) + " at level " + level);
			// Three handles per request: complete, without a login id, and without a client id.
			Created both, no_login(nullptr), no_client("alice", nullptr);
			int lvl = atoi(level);
			// The complete handle is used here, so the refusal can only come from the level. The
			// parameter checks are then skipped, as they are tested only where the request is
			// served.
			if (lvl < r.level) {
				EXPECT_EQ(r.call(both.h, list), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
				continue;
			}
			EXPECT_EQ(r.call(no_login.h, list), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
			// For the two subscriptions this call is valid and really goes out; those are the two
			// records counted at the end.
			EXPECT_EQ(r.call(no_client.h, list),
				  r.client_id ? NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER : NORVALE_ACCOUNT_ERROR_NONE);
			EXPECT_EQ(r.call(nullptr, list), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
		}
		// Category 14 is refused as a parameter at level 3, but below that the level error wins,
		// which fixes the order of the two checks. The temporary handle lives until the whole
		// statement ends.
		EXPECT_EQ(norvale_account_profile_request_profile(Created().h, 14, on_list, &list_answer),
			  atoi(level) < 3 ? NORVALE_ACCOUNT_ERROR_LOWER_VERSION : NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
		Created c;
		EXPECT_EQ(norvale_account_profile_update_info(c.h, nullptr, on_answer, &answer),
			  NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
		EXPECT_EQ(norvale_account_profile_request_info(c.h, nullptr, nullptr), NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER);
		// Lets the accepted subscriptions reach the agent and answer while the objects their
		// callbacks write to still exist.
		tntest::run_for(300);
		norvale_account_profile_list_destroy(list);
		/* Only the subscriptions without a client id went out. */
		std::vector<std::string> recs = host.records();
		// Subscribe and unsubscribe each went out once from level 2 on. At level 1 both stop at
		// the level check, so nothing is recorded.
		EXPECT_EQ(recs.size(), atoi(level) >= 2 ? 2u : 0u);
	}
}
INSTANTIATE_TEST_SUITE_P(Levels, AccountProfileGuards, ::testing::Values("1", "2", "3"));

TEST(AccountProfileRequest, SubscriptionsOnlyByAppControl)
{
	Answer answer;
	AgentHost host("3");
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	norvale_account_set_property_str(conn.h, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice");
	// Level 3 is enough for a subscription and the login id is set, so the refusal comes from the
	// rpc-port connection itself.
	EXPECT_EQ(norvale_account_profile_subscribe(conn.h, on_answer, &answer), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED);
	EXPECT_EQ(norvale_account_profile_unsubscribe(conn.h, on_answer, &answer), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED);
	tntest::run_for(200);
	EXPECT_TRUE(host.records().empty());
	EXPECT_TRUE(host.root.log_has("Request ProfileSubscirbe to [TIDL] Mode [NA_ERROR_NOT_SUPPORTED]"));
}

TEST(AccountProfileRequest, AppControlExtrasAndAnswers)
{
	AgentHost host("3");
	// The first name has no number in its key and the second is names_2. The update fails with
	// result -1 and gives no error code, which the update check further down relies on.
	host.script("op registeruserprofilenotification result=0 login_id=other\n"
		    "op getuserprofile result=0 names:givenName=Ann names_2:givenName=Bo statusMessages=1 "
		    "nicknames:value=Nick\n"
		    "op updateuserprofile result=-1\n");
	ASSERT_TRUE(host.start_agent());
	Created c;
	// Shows up as request_to_server "Y" in the two profile reads only; the privacy read and the
	// updates must go out without it.
	norvale_account_set_property_bool(c.h, NORVALE_ACCOUNT_PROPERTY_BOOL_REQUEST_TO_SERVER, true);

	Answer sub;
	ASSERT_EQ(norvale_account_profile_subscribe(c.h, on_answer, &sub), 0);
	ASSERT_TRUE(wait_for(sub.calls));
	EXPECT_EQ(sub.error, 0);
	// The answer has a handle of its own: it carries the agent's login id "other", while the
	// caller's handle must still say "alice".
	EXPECT_EQ(sub.str(NORVALE_ACCOUNT_PROPERTY_LOGIN_ID), "other");
	char *own = nullptr;
	norvale_account_get_property_str(c.h, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, &own);
	EXPECT_STREQ(own, "alice");
	free(own);

	Answer whole;
	ASSERT_EQ(norvale_account_profile_request_info(c.h, on_answer, &whole), 0);
	ASSERT_TRUE(wait_for(whole.calls));
	EXPECT_EQ(whole.error, 0);
	norvale_account_profile_list_h names;
	ASSERT_EQ(norvale_account_profile_list_create(&names), 0);
	// Both calls add to the same list, so the two names come first and the single entry of
	// category 6 after them, three in all.
	EXPECT_EQ(norvale_account_profile_get_profile_list(whole.response, 0, names), 0);
	EXPECT_EQ(norvale_account_profile_get_profile_list(whole.response, 6, names), 0);
	EXPECT_EQ(given_names(names), (std::vector<std::string>{"0:Ann", "0:Bo", "6:-"}));
	norvale_account_profile_list_destroy(names);

	ListAnswer phones, privacy;
	ASSERT_EQ(norvale_account_profile_request_profile(c.h, 9, on_list, &phones), 0);
	ASSERT_EQ(norvale_account_profile_request_privacy(c.h, on_list, &privacy), 0);
	ASSERT_TRUE(tntest::run_until([&] { return phones.calls && privacy.calls; }, 10000));
	// The scripted answer holds no phone number, yet the caller still gets a list handle and not
	// null.
	EXPECT_NE(phones.list, nullptr);

	/* A refused update: the agent's failure with no code is still one. */
	norvale_account_profile_list_h upload;
	norvale_account_profile_h phone;
	ASSERT_EQ(norvale_account_profile_list_create(&upload), 0);
	ASSERT_EQ(norvale_account_profile_create(NORVALE_ACCOUNT_PROFILE_CATEGORY_PHONE, &phone), 0);
	norvale_account_profile_set_item_str(phone, NORVALE_ACCOUNT_PROFILE_PHONE_VALUE, "+111");
	norvale_account_profile_list_append(upload, phone);
	// The same handle is changed and appended again. The request must carry both +111 and +222, so
	// append has to store a copy and not the handle.
	norvale_account_profile_set_item_str(phone, NORVALE_ACCOUNT_PROFILE_PHONE_VALUE, "+222");
	norvale_account_profile_list_append(upload, phone);
	norvale_account_profile_destroy(phone);
	Answer update;
	ASSERT_EQ(norvale_account_profile_update_info(c.h, upload, on_answer, &update), 0);
	ASSERT_TRUE(wait_for(update.calls));
	EXPECT_EQ(update.error, NORVALE_ACCOUNT_ERROR_UNKNOWN);
	Answer privacy_update;
	ASSERT_EQ(norvale_account_profile_update_privacy(c.h, upload, on_answer, &privacy_update), 0);
	ASSERT_TRUE(wait_for(privacy_update.calls));
	norvale_account_profile_list_destroy(upload);

	// The first entry of a category is sent without a number and the next as phoneNumbers_2. Rows
	// that end in a brace fix the whole set of extras; the last row has none and so checks only
	// how they begin.
	const struct {
		const char *word;
		size_t nth;
		const char *extras;
	} sent[] = {
		{"registeruserprofilenotification", 0, "{\"login_id\": \"alice\"}"},
		{"getuserprofile", 0,
		 "{\"login_id\": \"alice\", \"client_id\": \"abcde12345\", \"resource\": \"all\", "
		 "\"request_to_server\": \"Y\"}"},
		{"getuserprofile", 1,
		 "{\"login_id\": \"alice\", \"client_id\": \"abcde12345\", \"resource\": \"phoneNumbers\", "
		 "\"request_to_server\": \"Y\"}"},
		{"getuserprofile", 2,
		 "{\"login_id\": \"alice\", \"client_id\": \"abcde12345\", \"category\": \"privacy\", "
		 "\"resource\": \"all\"}"},
		{"updateuserprofile", 0,
		 "{\"login_id\": \"alice\", \"client_id\": \"abcde12345\", \"category\": \"profile\", "
		 "\"resource\": \"phoneNumbers\", \"phoneNumbers:value\": \"+111\", "
		 "\"phoneNumbers:metadata:source:type\": \"PROFILE\", \"phoneNumbers_2:value\": \"+222\", "
		 "\"phoneNumbers_2:metadata:source:type\": \"PROFILE\"}"},
		{"updateuserprofile", 1,
		 "{\"login_id\": \"alice\", \"client_id\": \"abcde12345\", \"category\": \"privacy\", "
		 "\"resource\": \"phoneNumbers\""},
	};
	/* The two profile reads were in flight together: the agent may record
	 * them in either order, so each request is looked for among all records of its kind. */
	for (const auto &t : sent) {
		auto ops = host.op_records(t.word);
		// Makes sure that enough requests of this kind were recorded; nth is used for that count
		// only, while the search below ignores the position.
		ASSERT_GT(ops.size(), t.nth) << t.word;
		bool found = false;
		for (const auto &op : ops)
			found = found || op.find("\"extra\": " + std::string(t.extras)) != std::string::npos;
		EXPECT_TRUE(found) << t.extras;
	}
	// Neither the uploaded number nor the received name may be written to the log.
	EXPECT_FALSE(host.root.log_has("+111"));
	EXPECT_FALSE(host.root.log_has("Ann"));
}

TEST(AccountProfileRequest, RpcPortFieldsAndAnswers)
{
	AgentHost host("3");
	rpc_port_ProfileS_h answer;
	rpc_port_ProfileS_create(&answer);
	// Three names are put in so that the limit of two has one to drop.
	for (const char *given : {"Ann", "Bo", "Cy"}) {
		rpc_port_NameS_h name;
		rpc_port_NameS_create(&name);
		rpc_port_NameS_set_GivenName(name, given);
		rpc_port_NameS_set_Source(name, "ACCOUNT");
		rpc_port_ProfileS_add_NameList(answer, name);
		rpc_port_NameS_destroy(name);
	}
	const std::string profile = payload(_rpc_port_ProfileS_write, answer);
	rpc_port_ProfileS_destroy(answer);
	// Method 11 answers the whole-profile read and 15 both the category and the privacy read, all
	// with the same profile. Method 12 accepts the update, and 13 refuses the privacy update at
	// once with -5.
	host.script("rpc 11 event error=0 payload=" + profile + "\n" + "rpc 15 event error=7 payload=" + profile +
		    "\nrpc 12 event error=0\nrpc 13 result=-5\n");
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	norvale_account_set_property_str(conn.h, NORVALE_ACCOUNT_PROPERTY_LOGIN_ID, "alice");
	norvale_account_set_property_str(conn.h, NORVALE_ACCOUNT_PROPERTY_CLIENT_ID, "abcde12345");
	// On this transport the mark travels in the CountryCode field as "Y", which the decoded
	// records are checked for below.
	norvale_account_set_property_bool(conn.h, NORVALE_ACCOUNT_PROPERTY_BOOL_REQUEST_TO_SERVER, true);

	Answer whole;
	ASSERT_EQ(norvale_account_profile_request_info(conn.h, on_answer, &whole), 0);
	ASSERT_TRUE(wait_for(whole.calls));
	norvale_account_profile_list_h names;
	ASSERT_EQ(norvale_account_profile_list_create(&names), 0);
	EXPECT_EQ(norvale_account_profile_get_profile_list(whole.response, 0, names), 0);
	EXPECT_EQ(given_names(names), (std::vector<std::string>{"0:Ann", "0:Bo"})); /* two names at most */
	norvale_account_profile_list_destroy(names);

	ListAnswer one, privacy;
	ASSERT_EQ(norvale_account_profile_request_profile(conn.h, 9, on_list, &one), 0);
	ASSERT_EQ(norvale_account_profile_request_privacy(conn.h, on_list, &privacy), 0);
	ASSERT_TRUE(tntest::run_until([&] { return one.calls && privacy.calls; }, 10000));
	EXPECT_EQ(one.error, 7); /* the agent's own error, passed on */
	ASSERT_NE(one.list, nullptr);
	// An error does not suppress the data: the list still arrives with error 7, and the limit of
	// two names holds here too.
	EXPECT_EQ(one.list->count[0], 2);

	norvale_account_profile_list_h upload;
	norvale_account_profile_h nick;
	ASSERT_EQ(norvale_account_profile_list_create(&upload), 0);
	ASSERT_EQ(norvale_account_profile_create(NORVALE_ACCOUNT_PROFILE_CATEGORY_NICKNAME, &nick), 0);
	norvale_account_profile_set_item_str(nick, NORVALE_ACCOUNT_PROFILE_NICKNAME_VALUE, "Nick");
	// The last argument is the privacy value, 1, that the decoded privacy update must carry for
	// the nickname.
	norvale_account_profile_set_privacy(nick, 2, 1);
	norvale_account_profile_list_append(upload, nick);
	norvale_account_profile_destroy(nick);
	Answer update;
	ASSERT_EQ(norvale_account_profile_update_info(conn.h, upload, on_answer, &update), 0);
	ASSERT_TRUE(wait_for(update.calls));
	EXPECT_EQ(update.error, 0);
	// The response must be a handle apart from the connection's, as the answer and the connection
	// each look after their own.
	EXPECT_NE(update.response, conn.h);
	/* The agent refuses the privacy update at once: no callback. */
	Answer refused;
	EXPECT_EQ(norvale_account_profile_update_privacy(conn.h, upload, on_answer, &refused), -5);
	norvale_account_profile_list_destroy(upload);
	tntest::run_for(200);
	EXPECT_EQ(refused.calls, 0);

	// One Sent per record, since each may own a decoded profile.
	Sent info, category, privacy_req, upd, priv_upd;
	decode(host.rpc_records(11).at(0), &info);
	EXPECT_EQ(info.word, "all");
	EXPECT_EQ(info.country_code, "Y");
	EXPECT_EQ(info.login_id, "alice");
	EXPECT_EQ(info.client_id, "abcde12345");
	// Both reads use method 15, so they are told apart by order: the category read was sent first
	// and the privacy read second. Type 2 goes with the word "phoneNumbers", type 3 with "all".
	auto common = host.rpc_records(15);
	ASSERT_EQ(common.size(), 2u);
	decode(common[0], &category);
	EXPECT_EQ(category.type, 2);
	EXPECT_EQ(category.word, "phoneNumbers");
	EXPECT_EQ(category.aaa, "profile");
	EXPECT_EQ(category.country_code, "Y");
	decode(common[1], &privacy_req);
	EXPECT_EQ(privacy_req.type, 3);
	EXPECT_EQ(privacy_req.word, "all");
	EXPECT_EQ(privacy_req.aaa, "privacy");
	EXPECT_EQ(privacy_req.country_code, ""); /* the mark is not consulted */
	decode(host.rpc_records(12).at(0), &upd);
	EXPECT_EQ(upd.type, 0);
	// Fatal, because the getters below need the profile that decode() read.
	ASSERT_NE(upd.profile, nullptr);
	char *text = nullptr;
	// Each getter stores a newly allocated string, so text has to be freed before it is used
	// again.
	rpc_port_ProfileS_get_Type(upd.profile, &text);
	EXPECT_STREQ(text, "profile");
	free(text);
	rpc_port_ProfileS_get_Resource(upd.profile, &text);
	EXPECT_STREQ(text, "nicknames");
	free(text);
	rpc_port_NicknameS_h sent_nick = nullptr;
	// The nickname comes back as a handle that the test has to destroy, separately from the
	// profile that upd owns.
	rpc_port_ProfileS_get_Nickname(upd.profile, &sent_nick);
	rpc_port_NicknameS_get_Value(sent_nick, &text);
	EXPECT_STREQ(text, "Nick");
	free(text);
	rpc_port_NicknameS_destroy(sent_nick);
	decode(host.rpc_records(13).at(0), &priv_upd);
	ASSERT_NE(priv_upd.profile, nullptr);
	rpc_port_ProfileS_get_Type(priv_upd.profile, &text);
	EXPECT_STREQ(text, "privacy");
	free(text);
	rpc_port_PrivacyS_h values = nullptr;
	rpc_port_ProfileS_get_Privacy(priv_upd.profile, &values);
	// Starts at -1 so that a getter that writes nothing cannot pass for the expected 1.
	int nickname_privacy = -1;
	rpc_port_PrivacyS_get_Nickname(values, &nickname_privacy);
	EXPECT_EQ(nickname_privacy, 1);
	rpc_port_PrivacyS_destroy(values);
	EXPECT_FALSE(host.root.log_has("Nick\""));
}
