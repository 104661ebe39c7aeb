/* libnorvale-account in this test process (a client app) against the
 * stand-in agent, a process of its own, over rpc-port and app-control. */
#include "account_test_support.h"

#include <AccountSvc_private.h>
#include <norvale_account_private.h>

#include <account.h>
#include <rpc_port_parcel.h>
#include <tnhost.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <map>

using namespace accounttest;

namespace {

// An unset property reads as NO_DATA through the int and bool helpers, and as the text "<-61>"
// through get_str.
const int NO_DATA = NORVALE_ACCOUNT_ERROR_NO_DATA;
const int INVALID = NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER;

// The getter hands out a malloc'ed copy, which is freed here once it is in a std::string. Errors
// become "<code>", so a property that was never set ("<-61>") and one set to an empty string ("")
// stay apart in a single comparison.
std::string get_str(norvale_account_h h, int id)
{
	char *v = nullptr;
	int r = norvale_account_get_property_str(h, id, &v);
	if (r != 0)
		return "<" + std::to_string(r) + ">";
	std::string s = v;
	free(v);
	return s;
}

// Folds value and error into one number. That stays unambiguous because the errors are negative,
// while the getter reports stored values of zero or less as NO_DATA, as the table in the first
// test shows for id 0.
int get_int(norvale_account_h h, int id)
{
	int v = 0;
	int r = norvale_account_get_property_int(h, id, &v);
	return r != 0 ? r : v;
}

// Gives 1 for true, 0 for false and the negative error otherwise, so "set to false" and "not set"
// can be told apart.
int get_bool(norvale_account_h h, int id)
{
	bool v = false;
	int r = norvale_account_get_property_bool(h, id, &v);
	return r != 0 ? r : (int)v;
}

} // namespace

/* ---- handle and properties ---------------------------------------------------- */

TEST(AccountHandle, PropertyTable)
{
	AgentHost host;
	norvale_account_h h = nullptr;
	ASSERT_EQ(norvale_account_create(&h), 0);
	// A new handle has nothing set. The three loops cover the full id ranges, 0 to 20 for strings,
	// 0 to 2 for ints and 0 to 4 for bools; the first id past each range is refused further down.
	for (int id = 0; id <= 20; id++)
		EXPECT_EQ(get_str(h, id), "<-61>") << id;
	for (int id = 0; id <= 2; id++)
		EXPECT_EQ(get_int(h, id), NO_DATA) << id;
	for (int id = 0; id <= 4; id++)
		EXPECT_EQ(get_bool(h, id), NO_DATA) << id;

	struct {
		int set;
		int read;
	} ints[] = {{0, NO_DATA}, {-5, NO_DATA}, {1, 1}, {3600, 3600}};
	// The setter accepts zero and negative numbers, but they read back as unset: storing -5
	// returns 0 and the next read gives NO_DATA. The rows share one handle, so each one overwrites
	// the value of the row before.
	for (auto &c : ints) {
		ASSERT_EQ(norvale_account_set_property_int(h, 0, c.set), 0);
		EXPECT_EQ(get_int(h, 0), c.read) << c.set;
	}
	// Unlike the ints, a bool keeps its false: it reads back as 0 and not as NO_DATA.
	ASSERT_EQ(norvale_account_set_property_bool(h, 4, false), 0);
	EXPECT_EQ(get_bool(h, 4), 0);
	ASSERT_EQ(norvale_account_set_property_bool(h, 4, true), 0);
	EXPECT_EQ(get_bool(h, 4), 1);

	/* Ids out of range, NULL arguments. */
	char *v = nullptr;
	bool b;
	int i;
	EXPECT_EQ(norvale_account_get_property_str(h, 21, &v), INVALID);
	EXPECT_EQ(norvale_account_set_property_str(h, 21, "x"), INVALID);
	EXPECT_EQ(norvale_account_unset_property_str(h, 21), INVALID);
	EXPECT_EQ(norvale_account_set_property_str(h, -1, "x"), INVALID);
	EXPECT_EQ(norvale_account_set_property_int(h, 3, 1), INVALID);
	EXPECT_EQ(norvale_account_get_property_int(h, 3, &i), INVALID);
	EXPECT_EQ(norvale_account_get_property_bool(h, 5, &b), INVALID);
	EXPECT_EQ(norvale_account_set_property_bool(h, 5, true), INVALID);
	EXPECT_EQ(norvale_account_set_property_str(h, 9, nullptr), INVALID);
	EXPECT_EQ(norvale_account_get_property_str(nullptr, 9, &v), INVALID);
	EXPECT_EQ(norvale_account_util_get_property_str(nullptr, 9, &v), INVALID);

	/* Set twice keeps the second; a getter's copy is the caller's; unset twice. */
	ASSERT_EQ(norvale_account_set_property_str(h, 9, "first"), 0);
	ASSERT_EQ(norvale_account_set_property_str(h, 9, "alice"), 0);
	ASSERT_EQ(norvale_account_get_property_str(h, 9, &v), 0);
	// The overwrite comes between the read and the comparison on purpose. If the getter returned
	// the handle's own pointer, v would now show "bob" or freed memory instead of "alice".
	ASSERT_EQ(norvale_account_set_property_str(h, 9, "bob"), 0);
	EXPECT_STREQ(v, "alice");
	free(v);
	EXPECT_EQ(norvale_account_unset_property_str(h, 9), 0);
	EXPECT_EQ(norvale_account_unset_property_str(h, 9), 0);
	EXPECT_EQ(get_str(h, 9), "<-61>");
	// An empty string counts as a value: the read succeeds and gives "", not "<-61>".
	ASSERT_EQ(norvale_account_set_property_str(h, 13, ""), 0);
	EXPECT_EQ(get_str(h, 13), "");

	/* Strings 18-20 go with the handle (the sanitizer sees a leak). */
	for (int id = 18; id <= 20; id++)
		norvale_account_set_property_str(h, id, "secret-value-x");
	EXPECT_EQ(norvale_account_destroy(h), 0);
	/* No value reaches the log. */
	EXPECT_FALSE(host.root.log_has("secret-value-x"));
	EXPECT_FALSE(host.root.log_has("alice"));
	// The version is spelled out here, so this line has to change together with
	// NORVALE_ACCOUNT_VERSION.
	EXPECT_TRUE(host.root.log_has("[norvale_account_create] 1.4.9"));
}

TEST(AccountHandle, CloneCopiesTheRequestPartOnly)
{
	AgentHost host;
	norvale_account_h h = nullptr, c = nullptr;
	ASSERT_EQ(norvale_account_create(&h), 0);
	// Picks properties from both sides of the split: strings 9 and 15 and int 0 are expected in
	// the clone, while strings 17 and 20 and int 2 are expected to be left behind.
	norvale_account_set_property_str(h, 9, "alice");
	norvale_account_set_property_str(h, 15, "msg");
	norvale_account_set_property_str(h, 17, "idt");
	norvale_account_set_property_str(h, 20, "partner");
	norvale_account_set_property_int(h, 0, 10);
	norvale_account_set_property_int(h, 2, 60);
	norvale_account_set_property_bool(h, 4, true);
	ASSERT_EQ(norvale_account_clone(h, &c), 0);
	EXPECT_EQ(get_str(c, 9), "alice");
	EXPECT_EQ(get_str(c, 15), "msg");
	EXPECT_EQ(get_str(c, 17), "<-61>");
	EXPECT_EQ(get_str(c, 20), "<-61>");
	EXPECT_EQ(get_int(c, 0), 10);
	EXPECT_EQ(get_int(c, 2), NO_DATA);
	// The bools are not copied, yet they do not read as unset either. The source has bool 4 set to
	// true, and the clone still gives 0, not NO_DATA, for all five ids.
	for (int id = 0; id <= 4; id++)
		EXPECT_EQ(get_bool(c, id), 0) << id;
	// The live clone is passed in as the output of a call that must fail. The destroy below relies
	// on the failed call leaving c as it was.
	EXPECT_EQ(norvale_account_clone(nullptr, &c), INVALID);
	EXPECT_EQ(norvale_account_clone(h, nullptr), INVALID);
	norvale_account_destroy(c);
	norvale_account_destroy(h);
}

/* ---- agent tests and connection guards ------------------------------------------ */
/* The library keeps its agent answers for the life of the process; ctest
 * runs every case in a process of its own. */

struct GuardCase {
	// Also becomes the last part of the test's name through the generator below, so it has to be
	// unique and may hold only letters, digits and underscores.
	const char *name;
	bool installed;
	const char *level; /* NULL: no level key */
	const char *profile;
	// Expected results of creating a handle and of connecting, 0 for success. They differ because
	// creating needs only the installed package, while connecting also depends on the level, the
	// profile and a listening agent.
	int create;
	int connect;
};

// googletest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const GuardCase &c, std::ostream *os)
{
	*os << c.name;
}

// Holds no state of its own: the host needs the row's level in its constructor, so it is built
// inside the test body.
class ConnectGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(ConnectGuard, Table)
{
	const GuardCase &c = GetParam();
	AgentHost host(c.level);
	if (!c.installed)
		host.uninstall_agent();
	// Registry, level and profile must be settled before the first library call below, because a
	// level the library has looked up stays in force for the rest of the process.
	host.set_profile(c.profile);
	norvale_account_h h = nullptr;
	EXPECT_EQ(norvale_account_create(&h), c.create);
	if (h)
		norvale_account_destroy(h);
	Connection conn;
	EXPECT_EQ(conn.connect(), c.connect);
	// A refused connect must stay silent afterwards as well. The loop runs for 100 ms so that a
	// callback queued by mistake would get its turn; without that the zero would prove nothing.
	if (c.connect != 0) {
		tntest::run_for(100);
		EXPECT_EQ(conn.events, 0);
	}
}

// No row starts an agent. The first four are refused by an earlier check, in the order
// installation, level and profile; Tv has level 5, so only its profile can be the reason.
// NoAgentRunning has everything else in order, with 3 as the lowest accepted level, and so gets as
// far as the connection itself.
INSTANTIATE_TEST_SUITE_P(
	Account, ConnectGuard,
	::testing::Values(
		GuardCase{"NotInstalled", false, "5", "wearable", NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED,
			  NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED},
		GuardCase{"NoLevelKey", true, nullptr, "wearable", 0, NORVALE_ACCOUNT_ERROR_LOWER_VERSION},
		GuardCase{"Level2", true, "2", "wearable", 0, NORVALE_ACCOUNT_ERROR_LOWER_VERSION},
		GuardCase{"Tv", true, "5", "tv", 0, NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED},
		/* Nobody listens: the connect fails at once. */
		GuardCase{"NoAgentRunning", true, "3", "wearable", 0, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY}),
	[](const ::testing::TestParamInfo<GuardCase> &i) { return std::string(i.param.name); });

TEST(AccountAgent, InstalledLaterWorksWithoutRestartAndLevelsAreKept)
{
	AgentHost host(nullptr);
	host.uninstall_agent();
	// Asked before the agent is installed. The same question gives true further down in the same
	// process, so a negative answer must not be kept.
	EXPECT_FALSE(is_agent_installed());
	norvale_account_h h = nullptr;
	EXPECT_EQ(norvale_account_create(&h), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED);
	// Uses the agent's id both as app id and as package, which puts the app back under the package
	// that uninstall_agent took it from.
	tnhost_registry_add(kAgent, AGENT_PATH, "service", kAgent, "1.0.0");
	EXPECT_TRUE(is_agent_installed());
	ASSERT_EQ(norvale_account_create(&h), 0);
	norvale_account_destroy(h);
	/* No level key: level 0. */
	EXPECT_FALSE(is_lower_agent(1));
	// Without a level key, asking for 1 still passes while asking for 2 does not.
	EXPECT_TRUE(is_lower_agent(2));
	/* A level asked once is kept. */
	tnhost_registry_set_metadata(kAgent, "norvale-velisto-service-api-level", "5");
	// The answer for 2 was stored before the metadata changed, so it stays true although the agent
	// is now at level 5. 5 and 6 are asked here for the first time and see the new level: 5 is
	// reached, 6 is not. Answers are therefore kept per level asked, and the order of these lines
	// matters.
	EXPECT_TRUE(is_lower_agent(2));
	EXPECT_FALSE(is_lower_agent(5));
	EXPECT_TRUE(is_lower_agent(6));
	EXPECT_TRUE(is_wearable_profile());
	EXPECT_FALSE(is_tv_profile());
}

TEST(AccountConnection, ConnectedThenDroppedThenDisconnect)
{
	AgentHost host("3");
	// Makes the agent close the connection when method 9, the effortless request, arrives.
	host.script("rpc 9 drop\n");
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	EXPECT_EQ(conn.events, 1);
	EXPECT_EQ(conn.error, 0);
	EXPECT_EQ(conn.status, NORVALE_ACCOUNT_CONNECTED);

	norvale_account_set_property_str(conn.h, 9, "alice");
	norvale_account_set_property_str(conn.h, 4, "abcde12345");
	Answer a;
	ASSERT_EQ(norvale_account_request_auth_code_for_effortless_login(conn.h, on_answer, &a), 0);
	// The drop arrives through the connect callback as a second event with error 0, and only the
	// status tells it from the first one. The pending request's own callback does not run, which
	// the sum of calls at the end confirms.
	ASSERT_TRUE(tntest::run_until([&] { return conn.events == 2; }, 10000));
	EXPECT_EQ(conn.error, 0);
	EXPECT_EQ(conn.status, NORVALE_ACCOUNT_DISCONNECTED);
	/* Later rpc-port requests fail at once and never call back. */
	Answer b;
	EXPECT_EQ(norvale_account_request_auth_code_for_effortless_login(conn.h, on_answer, &b),
		  NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY);
	EXPECT_EQ(norvale_account_disconnect(conn.h), 0);
	// The handle is gone after the disconnect. Clearing it keeps the destructor of conn from
	// disconnecting it again.
	conn.h = nullptr;
	tntest::run_for(100);
	EXPECT_EQ(a.calls + b.calls, 0);
	EXPECT_EQ(conn.events, 2);
}

TEST(AccountConnection, RejectedByTheAgent)
{
	AgentHost host("3");
	host.script("trusted\n");
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	// A rejection is not a failed connect call: the call returns 0, and the refusal comes through
	// the callback as an error together with the REJECTED status.
	ASSERT_EQ(conn.connect(), 0);
	EXPECT_EQ(conn.events, 1);
	EXPECT_EQ(conn.error, NORVALE_ACCOUNT_ERROR_PERMISSION_DENIED);
	EXPECT_EQ(conn.status, NORVALE_ACCOUNT_REJECTED);
}

/* ---- the effortless request over rpc-port ---------------------------------------- */

/* A request parcel begun by hand: the method id and an AccountS whose
 * string fields (numbered from 1 in wire order) hold the given texts. */
static rpc_port_parcel_h account_parcel(int method, const std::map<int, const char *> &fields)
{
	// Builds the start of a request in wire order: the method id, 20 strings, three 32-bit and two
	// 64-bit integers. The caller appends what follows the record and destroys the parcel.
	rpc_port_parcel_h p;
	rpc_port_parcel_create(&p);
	rpc_port_parcel_write_int32(p, method);
	// Each of the 20 positions is written, because the reader goes by order alone. A field that is
	// missing from the map or mapped to null goes out as an empty string, which lets a caller pass
	// a null scope.
	for (int field = 1; field <= 20; field++) {
		auto it = fields.find(field);
		rpc_port_parcel_write_string(p, it != fields.end() && it->second ? it->second : "");
	}
	for (int k = 0; k < 3; k++)
		rpc_port_parcel_write_int32(p, 0);
	for (int k = 0; k < 2; k++)
		rpc_port_parcel_write_int64(p, 0);
	return p;
}

/* The request parcel the library must send for RequestAuthcodeEffortless
 * with login id, client id and scope. */
static std::string expected_effortless_parcel(const char *scope, int seq)
{
	// Wire fields count from 1 and properties from 0, so the client id (property 4) is field 5,
	// the login id (9) is field 10 and the scope (13) is field 14.
	rpc_port_parcel_h p = account_parcel(9, {{5, "abcde12345"}, {10, "alice"}, {14, scope}});
	// Three values stand for the callback after the record: the number 1, the sequence number and
	// the bool true. The sequence number is read from the received parcel by seq_in, so a
	// comparison checks every byte except those four.
	rpc_port_parcel_write_int32(p, 1);
	rpc_port_parcel_write_int32(p, seq);
	rpc_port_parcel_write_bool(p, true);
	std::string hex = hex_of(p);
	rpc_port_parcel_destroy(p);
	return hex;
}

// Works on hex text, two characters per byte: the final bool takes 2 and the number 8, hence size
// minus 10. The text must have at least 10 characters; with the empty string that raw_of gives for
// a record without a parcel, substr throws.
static int seq_in(const std::string &raw_hex)
{
	/* The delegate's seq: the 4 bytes before the final bool. */
	std::string b = raw_hex.substr(raw_hex.size() - 10, 8);
	// The bytes are little-endian, so the loop starts at the last one. "05010000" gives 0, 0, 1
	// and then 1 * 256 + 5 = 261.
	unsigned v = 0;
	for (int i = 3; i >= 0; i--)
		v = v * 256 + (unsigned)strtoul(b.substr(i * 2, 2).c_str(), nullptr, 16);
	return (int)v;
}

TEST(AccountEffortless, OverRpcPortBytesAndAnswer)
{
	AgentHost host("3");
	host.script("rpc 9 event error=0 AuthCode=CODE ApiServerUrl=https://api.example "
		    "AuthServerUrl=https://auth.example RefreshToken=-1 TokenExpiresIn=3600\n");
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	ASSERT_EQ(conn.status, NORVALE_ACCOUNT_CONNECTED);
	norvale_account_set_property_str(conn.h, 9, "alice");
	norvale_account_set_property_str(conn.h, 4, "abcde12345");
	norvale_account_set_property_str(conn.h, 13, "openid");

	Answer a;
	ASSERT_EQ(norvale_account_request_auth_code_for_effortless_login(conn.h, on_answer, &a), 0);
	ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000));
	// The wait above ends at the first call. Running the loop a little longer gives a duplicate
	// answer the chance to show up in the count.
	tntest::run_for(100);
	EXPECT_EQ(a.calls, 1);
	EXPECT_EQ(a.error, 0);
	EXPECT_EQ(a.str(2), "CODE");
	EXPECT_EQ(a.str(1), "https://api.example");
	EXPECT_EQ(a.str(3), "https://auth.example");
	// The agent's script sends neither login id nor scope; both come from the request's own
	// properties, which the response carries along.
	EXPECT_EQ(a.str(9), "alice");
	EXPECT_EQ(a.str(13), "openid");
	EXPECT_EQ(a.str(17), "<-61>");
	// The agent sent -1 as refresh token. That stands for "none" and must not turn into the value
	// of property 12.
	EXPECT_EQ(a.str(12), "<-61>");
	EXPECT_EQ(a.integer(0), 3600);

	auto recs = host.rpc_records(9);
	ASSERT_EQ(recs.size(), 1u);
	std::string raw = AgentHost::raw_of(recs[0]);
	// Compares the complete parcel, so a moved, missing or extra field fails here even when the
	// agent would still have answered.
	EXPECT_EQ(raw, expected_effortless_parcel("openid", seq_in(raw)));
	EXPECT_NE(recs[0].find("\"sender\": \"tn.test.account-client\""), std::string::npos);
	/* Neither the codes nor the ids reach the log; the scope may. */
	EXPECT_FALSE(host.root.log_has("CODE"));
	EXPECT_FALSE(host.root.log_has("abcde12345"));
}

TEST(AccountEffortless, IdTokenAnswerAndAgentError)
{
	AgentHost host("3");
	host.script("rpc 9 event error=-1073741831 Ccc=IDT\n");
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	norvale_account_set_property_str(conn.h, 9, "alice");
	norvale_account_set_property_str(conn.h, 4, "abcde12345");
	Answer a;
	ASSERT_EQ(norvale_account_request_auth_code_for_effortless_login(conn.h, on_answer, &a), 0);
	ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000));
	// 0xBFFFFFF9 is -1073741831 as a signed 32-bit number, the value in the script: the agent's
	// error reaches the caller unchanged.
	EXPECT_EQ(a.error, (int)0xBFFFFFF9);
	// The wire field Ccc arrives as property 17. It is filled in although the answer carries an
	// error.
	EXPECT_EQ(a.str(17), "IDT");
	EXPECT_EQ(a.str(2), "<-61>");
	/* No scope: an empty Scope on the wire. */
	std::string raw = AgentHost::raw_of(host.rpc_records(9).at(0));
	// An unset scope keeps its place in the parcel as an empty string; leaving it out would shift
	// the fields behind it.
	EXPECT_EQ(raw, expected_effortless_parcel(nullptr, seq_in(raw)));
}

TEST(AccountEffortless, AgentRefusesAtOnceAndLateEventsFindNoCallback)
{
	AgentHost host("3");
	/* The agent answers -13, then raises an event all the same. */
	host.script("rpc 9 result=-13 event error=0 AuthCode=LATE\n");
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	norvale_account_set_property_str(conn.h, 9, "alice");
	norvale_account_set_property_str(conn.h, 4, "abcde12345");
	Answer a;
	// The agent's own result is returned as it is. A request that returns an error must not call
	// back later, since the caller may already have released its user data; the event that follows
	// the refusal has to be dropped.
	EXPECT_EQ(norvale_account_request_auth_code_for_effortless_login(conn.h, on_answer, &a), -13);
	tntest::run_for(300);
	EXPECT_EQ(a.calls, 0);
}

TEST(AccountEffortless, RequiredPropertiesAndNotYetConnected)
{
	AgentHost host("3");
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	// Calls the library directly because Connection::connect would run the loop until the
	// connected event. Here the loop has not run yet, so the handle stays in the state between
	// connect and connected. Storing the handle in conn still gets it disconnected at the end.
	ASSERT_EQ(norvale_account_connect(&conn.h, [](int, int, void *) {}, nullptr), 0);
	Answer a;
	/* Without client_id: refused, nothing sent. */
	norvale_account_set_property_str(conn.h, 9, "alice");
	EXPECT_EQ(norvale_account_request_auth_code_for_effortless_login(conn.h, on_answer, &a), INVALID);
	EXPECT_EQ(norvale_account_request_auth_code_for_effortless_login(conn.h, nullptr, &a), INVALID);
	EXPECT_EQ(norvale_account_request_auth_code_for_effortless_login(nullptr, on_answer, &a), INVALID);
	/* Before the connected event: the proxy refuses, OUT_OF_MEMORY. */
	norvale_account_set_property_str(conn.h, 4, "abcde12345");
	EXPECT_EQ(norvale_account_request_auth_code_for_effortless_login(conn.h, on_answer, &a),
		  NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY);
	// Now the connection may complete. The refused requests must not be sent after all, so the
	// agent's record for method 9 has to stay empty.
	tntest::run_for(300);
	EXPECT_EQ(a.calls, 0);
	EXPECT_TRUE(host.rpc_records(9).empty());
	/* A sign-in on a connected handle is refused. */
	EXPECT_EQ(norvale_account_sign_in(conn.h, on_answer, &a), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED);
}

/* ---- the proxy: sequence numbers, stray parcels, events ------------------------------ */

struct RawProxy {
	// Drives the proxy without the account library's handle, which lets a test see its raw return
	// codes and call methods one by one. Its address is the callback data, so the object must not
	// be moved or copied.
	rpc_port_proxy_AccountSvc_h h = nullptr;
	bool connected = false;
	RawProxy()
	{
		// Only the connected event is handled; the other two callbacks stay null because these
		// tests do not wait for them.
		rpc_port_proxy_AccountSvc_callback_s cbs = {
			[](rpc_port_proxy_AccountSvc_h, void *d) { static_cast<RawProxy *>(d)->connected = true; },
			nullptr, nullptr};
		rpc_port_proxy_AccountSvc_create(kAgent, &cbs, this, &h);
	}
	~RawProxy() { rpc_port_proxy_AccountSvc_destroy(h); }
	bool connect()
	{
		// False means either that the connect call failed at once or that no connected event came
		// within 10 seconds.
		return rpc_port_proxy_AccountSvc_connect(h) == 0 &&
		       tntest::run_until([&] { return connected; }, 10000);
	}
};

TEST(AccountProxy, InvokeBeforeConnectSendsNothing)
{
	AgentHost host("3");
	ASSERT_TRUE(host.start_agent());
	RawProxy p;
	char *id = nullptr;
	EXPECT_EQ(rpc_port_proxy_AccountSvc_invoke_GetDefaultAccount(p.h, &id), -1);
	EXPECT_TRUE(host.root.log_has("Not connected"));
	ASSERT_TRUE(p.connect());
	// Connecting does not send the refused call later, and connecting by itself leaves no record
	// either.
	EXPECT_TRUE(host.records().empty());
}

TEST(AccountProxy, DelegateSequencesPerKind)
{
	AgentHost host("3");
	ASSERT_TRUE(host.start_agent());
	RawProxy p;
	ASSERT_TRUE(p.connect());
	rpc_port_AccountS_h info = nullptr;
	rpc_port_AccountS_create(&info);
	auto cb = [](void *, int, rpc_port_AccountS_h) {};
	rpc_port_AccountSvc_ResponseCb_h d1 = rpc_port_AccountSvc_ResponseCb_create(cb, true, nullptr);
	// This delegate of the other kind is created between d1 and d2 on purpose. With one counter
	// for both kinds d2 would get s1 + 2; the check below expects s1 + 1.
	rpc_port_AccountSvc_ResponseErrorCb_h e = rpc_port_AccountSvc_ResponseErrorCb_create([](void *, int) {}, true, nullptr);
	rpc_port_AccountSvc_ResponseCb_h d2 = rpc_port_AccountSvc_ResponseCb_create(cb, true, nullptr);
	EXPECT_EQ(rpc_port_proxy_AccountSvc_invoke_RequestAuthcodeEffortless(p.h, info, d1), 0);
	EXPECT_EQ(rpc_port_proxy_AccountSvc_invoke_RequestAuthcodeEffortless(p.h, info, d2), 0);
	auto recs = host.rpc_records(9);
	ASSERT_EQ(recs.size(), 2u);
	int s1 = seq_in(AgentHost::raw_of(recs[0])), s2 = seq_in(AgentHost::raw_of(recs[1]));
	EXPECT_GE(s1, 1);
	EXPECT_EQ(s2, s1 + 1);
	/* Delegates the proxy holds are taken back once; others are not its own. */
	EXPECT_EQ(rpc_port_proxy_AccountSvc_ResponseCb_dispose(p.h, d1), 0);
	// The first dispose took d1 out of the proxy's list, so the same pointer is no longer found
	// and the result is -1.
	EXPECT_EQ(rpc_port_proxy_AccountSvc_ResponseCb_dispose(p.h, d1), -1);
	EXPECT_EQ(rpc_port_proxy_AccountSvc_ResponseErrorCb_dispose(p.h, e), -1);
	// No request carried this delegate, so the proxy does not own it and the test has to destroy
	// it.
	rpc_port_AccountSvc_ResponseErrorCb_destroy(e);
	rpc_port_AccountS_destroy(info);
}

TEST(AccountProxy, StrayParcelBeforeTheAnswerIsSkipped)
{
	AgentHost host("3");
	// For methods 2 and 4 the agent first sends a parcel that is not the answer. The call has to
	// read past it, or it would take the stray bytes for its result.
	host.script("rpc 2 stray out=b@x result=0\nrpc 4 stray out=true result=7\nrpc 5 out=a@x,b@x\n");
	ASSERT_TRUE(host.start_agent());
	RawProxy p;
	ASSERT_TRUE(p.connect());
	char *id = nullptr;
	EXPECT_EQ(rpc_port_proxy_AccountSvc_invoke_GetDefaultAccount(p.h, &id), 0);
	ASSERT_NE(id, nullptr);
	EXPECT_STREQ(id, "b@x");
	free(id);
	bool in = false;
	// 7 is the result the script sets. The proxy returns it untouched and still fills in the
	// output value, so a nonzero result does not mean that the output is missing.
	EXPECT_EQ(rpc_port_proxy_AccountSvc_invoke_IsSignedIn(p.h, "b@x", &in), 7);
	EXPECT_TRUE(in);
	char **ids = nullptr;
	int n = 0;
	EXPECT_EQ(rpc_port_proxy_AccountSvc_invoke_GetAccountList(p.h, &ids, &n), 0);
	ASSERT_EQ(n, 2);
	EXPECT_STREQ(ids[1], "b@x");
	// The caller owns both levels of the list: each string is freed first, then the array that
	// holds them.
	for (int i = 0; i < n; i++)
		free(ids[i]);
	free(ids);
}

TEST(AccountProxy, UnknownAndStrayEventsAreDropped)
{
	AgentHost host("3");
	/* Unknown kind 5, a bad marker, a seq no delegate has, then the real one. */
	host.script("rpc 9 event id=5 AuthCode=X5 event marker=2 event seq=+1000 AuthCode=X6 "
		    "event AuthCode=REAL\n");
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	norvale_account_set_property_str(conn.h, 9, "alice");
	norvale_account_set_property_str(conn.h, 4, "abcde12345");
	Answer a;
	ASSERT_EQ(norvale_account_request_auth_code_for_effortless_login(conn.h, on_answer, &a), 0);
	ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000));
	tntest::run_for(300);
	// The three bad events come before the real one. A count of one together with "REAL" shows
	// that none of them reached the callback or used it up.
	EXPECT_EQ(a.calls, 1);
	EXPECT_EQ(a.str(2), "REAL");
	EXPECT_TRUE(host.root.log_has("Unknown id(5)"));
	EXPECT_TRUE(host.root.log_has("Invalid protocol"));
}

/* ---- structures --------------------------------------------------------------------- */

TEST(AccountStructures, EmptyRecordsOnTheWire)
{
	rpc_port_parcel_h p;
	rpc_port_parcel_create(&p);
	// A null record is written like an empty one.
	_rpc_port_AccountS_write(p, nullptr);
	void *raw = nullptr;
	unsigned int size = 0;
	rpc_port_parcel_get_raw(p, &raw, &size);
	// An empty string takes 4 bytes on the wire, just its length. 20 strings, three 32-bit and two
	// 64-bit integers give 80 + 12 + 16 = 108 bytes.
	EXPECT_EQ(size, 20u * 4 + 3 * 4 + 2 * 8);
	rpc_port_parcel_destroy(p);

	rpc_port_parcel_create(&p);
	rpc_port_ProfileS_h prof = nullptr;
	rpc_port_ProfileS_create(&prof);
	// The nested records were not set, yet each is written out with all its fields and without a
	// flag to say that it is empty. That makes 46 words of 4 bytes, 184 in total, and a new field
	// in any of them changes this size.
	_rpc_port_ProfileS_write(p, prof);
	rpc_port_parcel_get_raw(p, &raw, &size);
	/* 4 strings, 7 counts, then Nickname 2, Photo 5, Organization 4,
	 * Gender 2, Status 2, Note 2, Health 4 strings and 14 privacy ints. */
	EXPECT_EQ(size, (4u + 7 + 2 + 5 + 4 + 2 + 2 + 2 + 4 + 14) * 4);
	rpc_port_ProfileS_destroy(prof);
	rpc_port_parcel_destroy(p);
}

TEST(AccountStructures, RoundTripAndBoundedReads)
{
	rpc_port_ProfileS_h prof = nullptr;
	rpc_port_ProfileS_create(&prof);
	rpc_port_ProfileS_set_Type(prof, "profile");
	for (const char *given : {"Ann", "Bo"}) {
		rpc_port_NameS_h n = nullptr;
		rpc_port_NameS_create(&n);
		rpc_port_NameS_set_GivenName(n, given);
		rpc_port_ProfileS_add_NameList(prof, n);
		// The profile keeps a record of its own: n is destroyed right after it was added, and its
		// name still has to appear in the bytes written below. The same holds for the privacy
		// record.
		rpc_port_NameS_destroy(n);
	}
	rpc_port_PrivacyS_h priv = nullptr;
	rpc_port_PrivacyS_create(&priv);
	rpc_port_PrivacyS_set_Health(priv, 3);
	rpc_port_ProfileS_set_Privacy(prof, priv);
	rpc_port_PrivacyS_destroy(priv);

	rpc_port_parcel_h p;
	rpc_port_parcel_create(&p);
	ASSERT_EQ(_rpc_port_ProfileS_write(p, prof), 0);
	void *raw = nullptr;
	unsigned int size = 0;
	rpc_port_parcel_get_raw(p, &raw, &size);
	// The raw pointer refers to memory inside the parcel, so the bytes are copied out before the
	// parcel is destroyed.
	std::string bytes(static_cast<char *>(raw), size);
	rpc_port_parcel_destroy(p);

	rpc_port_parcel_h in;
	rpc_port_parcel_create_from_raw(&in, bytes.data(), (unsigned int)bytes.size());
	rpc_port_ProfileS_h back = nullptr;
	ASSERT_EQ(_rpc_port_ProfileS_read(in, &back), 0);
	rpc_port_parcel_destroy(in);
	unsigned int len = 0;
	rpc_port_ProfileS_get_NameList_length(back, &len);
	EXPECT_EQ(len, 2u);
	std::vector<std::string> names;
	rpc_port_ProfileS_foreach_NameList(
		back,
		[](rpc_port_NameS_h n, void *d) {
			char *g = nullptr;
			rpc_port_NameS_get_GivenName(n, &g);
			static_cast<std::vector<std::string> *>(d)->push_back(g ? g : "");
			free(g);
			// Returning true continues the walk; with false it would stop after "Ann".
			return true;
		},
		&names);
	EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bo"}));
	rpc_port_PrivacyS_h pv = nullptr;
	ASSERT_EQ(rpc_port_ProfileS_get_Privacy(back, &pv), 0);
	int health = 0;
	rpc_port_PrivacyS_get_Health(pv, &health);
	EXPECT_EQ(health, 3);
	// The getter handed out a separate record, which the test destroys here although back itself
	// lives on.
	rpc_port_PrivacyS_destroy(pv);
	// With two names the valid indexes are 0 and 1, so 2 is the first one past the end.
	EXPECT_EQ(rpc_port_ProfileS_remove_NameList(back, 2), INVALID);
	EXPECT_EQ(rpc_port_ProfileS_remove_NameList(back, 0), 0);
	rpc_port_ProfileS_destroy(back);

	/* Every cut of the bytes fails cleanly; a huge count asks for nothing. */
	for (size_t cut = 0; cut < bytes.size(); cut += 3) {
		// The step of 3 does not divide the 4-byte words, so the cuts fall both inside a word (3,
		// 6, 9) and on its edge (0, 12). Every cut is shorter than the whole, so every read has to
		// fail and leave h null.
		rpc_port_parcel_create_from_raw(&in, bytes.data(), (unsigned int)cut);
		rpc_port_ProfileS_h h = nullptr;
		EXPECT_NE(_rpc_port_ProfileS_read(in, &h), 0) << cut;
		EXPECT_EQ(h, nullptr);
		rpc_port_parcel_destroy(in);
	}
	std::string hostile = bytes.substr(0, 16);
	// These four bytes are 0x7fffffff in little-endian order, 2147483647, and nothing follows
	// them. The read has to notice that the data is not there before it reserves room for it.
	hostile += std::string("\xff\xff\xff\x7f", 4);
	rpc_port_parcel_create_from_raw(&in, hostile.data(), (unsigned int)hostile.size());
	rpc_port_ProfileS_h h = nullptr;
	EXPECT_NE(_rpc_port_ProfileS_read(in, &h), 0);
	rpc_port_parcel_destroy(in);
	rpc_port_ProfileS_destroy(prof);

	/* Setters copy and refuse NULL; unset getters fail. */
	rpc_port_AccountS_h a = nullptr;
	rpc_port_AccountS_create(&a);
	char *s = nullptr;
	// A string that was not set is an error for the getter, not an empty string.
	EXPECT_EQ(rpc_port_AccountS_get_LoginId(a, &s), NO_DATA);
	EXPECT_EQ(rpc_port_AccountS_set_LoginId(a, nullptr), INVALID);
	rpc_port_AccountS_destroy(a);
}

/* ---- app-control transport: the effortless request, errors, reply keys ------------ */

TEST(AccountEffortless, OverAppControlExtrasAndAnswer)
{
	AgentHost host("3");
	// The script's reply keys are the app-control names of the answer; over rpc-port the same
	// answer uses field names such as AuthCode.
	host.script("op getauthcodeforeffortlesslogin result=0 authcode=CODE api_server_url=https://api.example "
		    "auth_server_url=https://auth.example id_token=IDT refresh_token=-1\n");
	ASSERT_TRUE(host.start_agent());
	norvale_account_h h = nullptr;
	ASSERT_EQ(norvale_account_create(&h), 0);
	norvale_account_set_property_str(h, 9, "alice");
	norvale_account_set_property_str(h, 4, "abcde12345");
	norvale_account_set_property_str(h, 12, "RT-caller");
	norvale_account_set_property_str(h, 13, "openid");
	Answer a;
	ASSERT_EQ(norvale_account_request_auth_code_for_effortless_login(h, on_answer, &a), 0);
	/* The answer comes on this main loop, after the call returned. */
	EXPECT_EQ(a.calls, 0);
	ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000));
	EXPECT_EQ(a.error, 0);
	EXPECT_EQ(a.str(2), "CODE");
	EXPECT_EQ(a.str(1), "https://api.example");
	EXPECT_EQ(a.str(3), "https://auth.example");
	EXPECT_EQ(a.str(17), "IDT");
	// The reply's -1 is not a token, so the response keeps the refresh token that the caller had
	// set on the request.
	EXPECT_EQ(a.str(12), "RT-caller");
	auto ops = host.op_records("getauthcodeforeffortlesslogin");
	ASSERT_EQ(ops.size(), 1u);
	// Matches the whole extras object including its closing brace. The refresh token set on the
	// handle would show up here if it were sent along.
	EXPECT_NE(ops[0].find("\"caller\": \"tn.test.account-client\", \"extra\": {\"login_id\": \"alice\", "
			      "\"client_id\": \"abcde12345\", \"scope\": \"openid\"}"),
		  std::string::npos)
		<< ops[0];
	EXPECT_TRUE(host.root.log_has("Set property, scope [openid]"));
	EXPECT_FALSE(host.root.log_has("abcde12345"));

	/* Without a scope only the two ids go out. */
	norvale_account_unset_property_str(h, 13);
	Answer b;
	ASSERT_EQ(norvale_account_request_auth_code_for_effortless_login(h, on_answer, &b), 0);
	ASSERT_TRUE(tntest::run_until([&] { return b.calls > 0; }, 10000));
	ops = host.op_records("getauthcodeforeffortlesslogin");
	// The agent's records pile up over the test, so the second request is the entry at index 1. It
	// also shows that the handle can be used again after an answer.
	ASSERT_EQ(ops.size(), 2u);
	EXPECT_NE(ops[1].find("{\"login_id\": \"alice\", \"client_id\": \"abcde12345\"}"), std::string::npos);
	norvale_account_destroy(h);
}

TEST(AccountDelivery, ErrorCodeAndReplyKeyTable)
{
	AgentHost host("3");
	ASSERT_TRUE(host.start_agent());
	norvale_account_h h = nullptr;
	ASSERT_EQ(norvale_account_create(&h), 0);
	norvale_account_set_property_str(h, 9, "alice");
	norvale_account_set_property_str(h, 4, "abcde12345");
	norvale_account_set_property_str(h, 12, "RT-caller");
	struct {
		const char *reply;
		int error;
	} rows[] = {
		{"result=-1 error_code=-12", -12},
		{"result=-1 error_code=-13trailing", -13},
		/* A failure without a usable code is never success. */
		{"result=-1", NORVALE_ACCOUNT_ERROR_UNKNOWN},
		{"result=-1 error_code=abc", NORVALE_ACCOUNT_ERROR_UNKNOWN},
		{"result=0 error_code=5", 0},
	};
	for (auto &row : rows) {
		// The agent reads its script again for every request, so rewriting the file is enough to
		// move to the next row.
		host.script(std::string("op getauthcodeforeffortlesslogin ") + row.reply +
			    " mcc=450 refresh_token=-1 request_to_server=y\n");
		Answer a;
		ASSERT_EQ(norvale_account_request_auth_code_for_effortless_login(h, on_answer, &a), 0);
		ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000)) << row.reply;
		// The error code counts only when the result reports a failure: with result=0 the 5 is
		// ignored. Its leading number is used, so "-13trailing" gives -13, while "abc" has none
		// and becomes UNKNOWN.
		EXPECT_EQ(a.error, row.error) << row.reply;
		// Reply values are taken over on failure too: mcc is present in every row, whatever the
		// error.
		EXPECT_EQ(a.str(10), "450") << row.reply;
		EXPECT_EQ(a.str(12), "RT-caller");
		// The script sends a lower-case "y", which reads as false. The capital "Y" sent further
		// down reads as true.
		EXPECT_EQ(a.boolean(0), 0);
	}

	/* Every key of the walker's table. */
	host.script("op getauthcodeforeffortlesslogin access_token=AT access_token_expires_in=3600 "
		    "access_token_issue_time=77 api_server_url=API authcode=AC auth_server_url=AUTH cc=KR "
		    "device_security_code=DSC login_id=bob mcc=450 refresh_token=RT user_id=UID "
		    "signin_app_message=MSG customizedservice=CS id_token=IDT authenticate_token=ATK "
		    "request_to_server=Y account_linking_status=N unknown_key=zzz\n");
	Answer a;
	ASSERT_EQ(norvale_account_request_auth_code_for_effortless_login(h, on_answer, &a), 0);
	ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000));
	// Pairs each property id with the value its reply key must produce. For id 9 the reply's "bob"
	// replaces the "alice" of the request, and unknown_key has no row because it must be skipped
	// without spoiling the rest.
	struct {
		int id;
		const char *value;
	} keys[] = {{0, "AT"},	 {1, "API"},  {2, "AC"},  {3, "AUTH"}, {6, "KR"},  {7, "DSC"},
		    {9, "bob"},	 {10, "450"}, {12, "RT"}, {14, "UID"}, {15, "MSG"}, {16, "CS"},
		    {17, "IDT"}, {18, "ATK"}};
	for (auto &k : keys)
		EXPECT_EQ(a.str(k.id), k.value) << k.id;
	EXPECT_EQ(a.integer(0), 3600);
	EXPECT_EQ(a.integer(1), 77);
	EXPECT_EQ(a.boolean(0), 1);
	EXPECT_EQ(a.boolean(4), 0);
	// The log may name a reply key but must not show its value, hence one check for a key and one
	// against a value.
	EXPECT_TRUE(host.root.log_has("Key[authcode]"));
	EXPECT_FALSE(host.root.log_has("ATK"));
	norvale_account_destroy(h);
}

TEST(AccountDelivery, LaunchErrorTable)
{
	struct {
		int launch;
		int result;
	} rows[] = {
		{APP_CONTROL_ERROR_NONE, 0},
		{APP_CONTROL_ERROR_PERMISSION_DENIED, NORVALE_ACCOUNT_ERROR_PERMISSION_DENIED},
		{APP_CONTROL_ERROR_APP_NOT_FOUND, NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED},
		{APP_CONTROL_ERROR_LAUNCH_REJECTED, NORVALE_ACCOUNT_ERROR_RESOURCE_BUSY},
		{APP_CONTROL_ERROR_LAUNCH_FAILED, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY},
		{APP_CONTROL_ERROR_IO_ERROR, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY},
	};
	// The conversion is called directly, so neither an agent nor a client app is needed, just a
	// root to catch the log.
	tntest::TestRoot root;
	for (auto &row : rows)
		EXPECT_EQ(__convert_app_control_error(row.launch, nullptr, nullptr), row.result) << row.launch;
	EXPECT_STREQ(__app_control_error(APP_CONTROL_ERROR_APP_NOT_FOUND), "APP_CONTROL_ERROR_APP_NOT_FOUND");
	// A code outside the table gets one fixed name instead of a null pointer, so it can go
	// straight into the log text.
	EXPECT_STREQ(__app_control_error(12345), "UNKNOWN__Error");
	EXPECT_TRUE(root.log_has("app_control_send_launch_request failed [" +
				 std::to_string(APP_CONTROL_ERROR_LAUNCH_REJECTED) + "][APP_CONTROL_ERROR_LAUNCH_REJECTED]"));
}

TEST(AccountDelivery, AgentAppNotFoundNeverCallsBack)
{
	/* The agent's package is installed, but not the app the requests go to. */
	AgentHost host("3");
	tnhost_registry_add("com.norvale.tizen.norvale-account.helper", "/bin/true", "service", kAgent, "1.0.0");
	// Moves the agent app to another package. The helper registered above keeps the agent's own
	// package present, so creating the handle succeeds.
	tnhost_registry_add(kAgent, AGENT_PATH, "service", "tn.test.elsewhere", "1.0.0");
	norvale_account_h h = nullptr;
	ASSERT_EQ(norvale_account_create(&h), 0);
	/* The registry has no such app at all now. */
	tnhost_write_file_atomic(host.root.file("apps/registry.ini").c_str(), "", 0, 0644);
	// The wiped registry gets the helper and this client back, but not the agent app. The package
	// still counts as installed, and the failure therefore comes from the launch, which finds no
	// target.
	tnhost_registry_add("com.norvale.tizen.norvale-account.helper", "/bin/true", "service", kAgent, "1.0.0");
	tnhost_registry_add(kClient, "/bin/true", "service", "tn.test", "1.0.0");
	norvale_account_set_property_str(h, 9, "alice");
	norvale_account_set_property_str(h, 4, "abcde12345");
	Answer a;
	EXPECT_EQ(norvale_account_request_auth_code_for_effortless_login(h, on_answer, &a),
		  NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED);
	tntest::run_for(200);
	EXPECT_EQ(a.calls, 0);
	norvale_account_destroy(h);
}

/* ---- sign-in and account linking ---------------------------------------------------- */

TEST(AccountSignIn, PathsByPropertiesAndCaller)
{
	AgentHost host("3");
	ASSERT_TRUE(host.start_agent());
	norvale_account_h h = nullptr;
	ASSERT_EQ(norvale_account_create(&h), 0);
	Answer a;
	/* Only a login id: the agent's own sign-in screen, no extras. */
	norvale_account_set_property_str(h, 9, "alice");
	ASSERT_EQ(norvale_account_sign_in(h, on_answer, &a), 0);
	ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000));
	auto recs = host.records();
	ASSERT_EQ(recs.size(), 1u);
	// The empty extras show that the login id stays behind: the screen is opened without it.
	EXPECT_NE(recs[0].find("/screen/signin\", \"caller\": \"tn.test.account-client\", \"extra\": {}"),
		  std::string::npos)
		<< recs[0];
	/* Login id and password from another app: refused here. */
	norvale_account_set_property_str(h, 11, "pw-secret");
	// Refused inside the library before anything is sent; the agent's record count further down is
	// still 1.
	EXPECT_EQ(norvale_account_sign_in(h, on_answer, &a), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED);
	/* An auth code without login id: an agent below level 4 needs it. */
	norvale_account_unset_property_str(h, 9);
	// With login id and password gone, the four properties set next select the path by auth code:
	// 1 is the API server, 2 the auth code, 3 the auth server and 7 the device security code.
	norvale_account_unset_property_str(h, 11);
	for (int id : {1, 2, 3, 7})
		norvale_account_set_property_str(h, id, "v");
	EXPECT_EQ(norvale_account_sign_in(h, on_answer, &a), INVALID);
	EXPECT_EQ(host.records().size(), 1u);
	EXPECT_FALSE(host.root.log_has("pw-secret"));
	norvale_account_destroy(h);
}

TEST(AccountSignIn, AuthCodeAtLevel4AndPasswordFromTheUiApp)
{
	// The client takes the id of the agent's UI app, which the second half of the test needs, and
	// level 4 lifts the demand for a login id with an auth code.
	AgentHost host("4", NORVALE_ACCOUNT_AGENT_UI_APP_ID);
	ASSERT_TRUE(host.start_agent());
	norvale_account_h h = nullptr;
	ASSERT_EQ(norvale_account_create(&h), 0);
	for (int id : {1, 2, 3, 7})
		norvale_account_set_property_str(h, id, "v");
	Answer a;
	ASSERT_EQ(norvale_account_sign_in(h, on_answer, &a), 0);
	ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000));
	auto ops = host.op_records("signinwithauthcode");
	ASSERT_EQ(ops.size(), 1u);
	EXPECT_NE(ops[0].find("{\"authcode\": \"v\", \"api_server_url\": \"v\", \"auth_server_url\": \"v\", "
			      "\"device_security_code\": \"v\"}"),
		  std::string::npos)
		<< ops[0];

	/* The agent's UI app signs in with ID and password; the agent checks
	 * the caller the platform names. */
	norvale_account_h u = nullptr;
	ASSERT_EQ(norvale_account_create(&u), 0);
	norvale_account_set_property_str(u, 9, "alice");
	norvale_account_set_property_str(u, 11, "pw-secret");
	// Bool 2 adds the extra check_2factor_authentication with the value "Y" to the request.
	norvale_account_set_property_bool(u, 2, true);
	Answer b;
	ASSERT_EQ(norvale_account_sign_in(u, on_answer, &b), 0);
	ASSERT_TRUE(tntest::run_until([&] { return b.calls > 0; }, 10000));
	EXPECT_EQ(b.error, 0);
	// Finds one record although the sign-in by auth code was recorded before, because op_records
	// matches the whole last word of the operation.
	ops = host.op_records("signin");
	ASSERT_EQ(ops.size(), 1u);
	EXPECT_NE(ops[0].find("{\"login_id\": \"alice\", \"pw\": \"pw-secret\", \"check_2factor_authentication\": \"Y\"}"),
		  std::string::npos)
		<< ops[0];
	EXPECT_FALSE(host.root.log_has("pw-secret"));
	norvale_account_destroy(u);
	norvale_account_destroy(h);
}

TEST(AccountSignIn, AgentRefusesAPasswordFromAnotherCaller)
{
	AgentHost host("3");
	ASSERT_TRUE(host.start_agent());
	/* Built by hand, as any program could, around the library's check. */
	app_control_h a = _norvale_account_app_control_new(REQUEST_OP_SIGNIN);
	app_control_add_extra_data(a, "login_id", "alice");
	app_control_add_extra_data(a, "pw", "guess");
	// These are static because the reply handler is passed as a plain C function pointer, which
	// allows no captures.
	static int error;
	static bool answered;
	ASSERT_EQ(app_control_send_launch_request(
			  a,
			  [](app_control_h, app_control_h reply, app_control_result_e result, void *) {
				  answered = true;
				  error = _norvale_account_reply_error(reply, result);
			  },
			  nullptr),
		  0);
	app_control_destroy(a);
	ASSERT_TRUE(tntest::run_until([] { return answered; }, 10000));
	// The library's own check was bypassed, so this -13 comes from the agent, taken from the error
	// code of its reply.
	EXPECT_EQ(error, -13);
}

TEST(AccountLinking, BothTransports)
{
	AgentHost host("3");
	host.script("rpc 14 event Password=Y\nop getaccountlinkingstatus account_linking_status=N\n");
	ASSERT_TRUE(host.start_agent());
	const int props[] = {9, 4, 20, 0, 3};
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	norvale_account_h plain = nullptr;
	ASSERT_EQ(norvale_account_create(&plain), 0);
	// Runs the same steps over both transports: the connected handle uses rpc-port, the plain one
	// app-control.
	for (norvale_account_h h : {conn.h, plain}) {
		Answer a;
		EXPECT_EQ(norvale_account_request_account_linking_info(h, on_answer, &a), INVALID);
		// Every value names its property, "p20" for property 20, so a swapped field can be read
		// off directly in the comparisons below.
		for (int id : props)
			norvale_account_set_property_str(h, id, ("p" + std::to_string(id)).c_str());
		ASSERT_EQ(norvale_account_request_account_linking_info(h, on_answer, &a), 0);
		ASSERT_TRUE(tntest::run_until([&] { return a.calls > 0; }, 10000));
		// The script answers Y over rpc-port and N over app-control, so the value also proves
		// which transport was used.
		EXPECT_EQ(a.boolean(4), h == conn.h ? 1 : 0);
	}
	/* CommonAccount type 6 carries the partner client id as Password. */
	std::string raw = AgentHost::raw_of(host.rpc_records(14).at(0));
	rpc_port_parcel_h p = account_parcel(14, {{1, "p0"}, {4, "p3"}, {5, "p4"}, {10, "p9"}, {12, "p20"}});
	rpc_port_parcel_write_int32(p, 6);
	std::string want = hex_of(p);
	rpc_port_parcel_destroy(p);
	// Compares just the start of the parcel, up to the type number; what follows stands for the
	// callback and holds a sequence number that varies.
	EXPECT_EQ(raw.substr(0, want.size()), want);
	auto ops = host.op_records("getaccountlinkingstatus");
	ASSERT_EQ(ops.size(), 1u);
	EXPECT_NE(ops[0].find("{\"login_id\": \"p9\", \"client_id\": \"p4\", \"partner_client_id\": \"p20\", "
			      "\"access_token\": \"p0\", \"auth_server_url\": \"p3\"}"),
		  std::string::npos)
		<< ops[0];
	norvale_account_destroy(plain);
}

/* ---- account database ----------------------------------------------------------------- */

TEST(AccountDatabase, DefaultSignedInAndListReads)
{
	// No agent is started: these reads go to the account database and not to the agent process.
	AgentHost host("3");
	norvale_account_h h = nullptr;
	ASSERT_EQ(norvale_account_create(&h), 0);
	char *id = nullptr;
	// in and n start with values that the calls must change or leave alone: true has to become
	// false, while -1 has to survive the failed list read.
	bool in = true;
	char **list = nullptr;
	int n = -1;
	/* No account of the agent. */
	EXPECT_EQ(norvale_account_get_default_account_sync(h, &id), NORVALE_ACCOUNT_ERROR_RECORD_NOT_FOUND);
	EXPECT_EQ(norvale_account_is_signed_in_sync(h, nullptr, &in), 0);
	EXPECT_FALSE(in);
	EXPECT_EQ(norvale_account_get_account_list_sync(h, &list, &n), NORVALE_ACCOUNT_ERROR_RECORD_NOT_FOUND);
	EXPECT_EQ(n, -1);

	/* Accounts, none marked default: no login id is no success. */
	host.add_account(1, "a@x");
	// Belongs to another package and is marked default. It must count neither as the default
	// account nor as signed in.
	host.add_account(2, "other@y", "true", "org.other");
	char mark[] = "unchanged";
	id = mark;
	EXPECT_EQ(norvale_account_get_default_account_sync(h, &id), NO_DATA);
	// The pointer is still the one set before the call, so a failed read leaves the caller's
	// variable alone.
	EXPECT_EQ(id, mark);
	host.add_account(3, "b@x", "true");
	ASSERT_EQ(norvale_account_get_default_account_sync(h, &id), 0);
	EXPECT_STREQ(id, "b@x");
	free(id);

	struct {
		const char *login_id;
		bool in;
	} rows[] = {{nullptr, true}, {"a@x", true}, {"b@x", true}, {"other@y", false}, {"nobody", false}};
	// A null login id asks whether any account of the agent exists; a given id must match one of
	// the agent's own accounts.
	for (auto &r : rows) {
		EXPECT_EQ(norvale_account_is_signed_in_sync(h, r.login_id, &in), 0);
		EXPECT_EQ(in, r.in) << (r.login_id ? r.login_id : "NULL");
	}

	// Adds ten names to a@x and b@x, which makes 12, more than the list's limit of 10. The
	// eleventh has index 10, the number in the log line checked below. Account 14 has no user name
	// at all.
	for (int i = 4; i <= 13; i++)
		host.add_account(i, ("u" + std::to_string(i)).c_str());
	host.add_account(14, nullptr);
	ASSERT_EQ(norvale_account_get_account_list_sync(h, &list, &n), 0);
	ASSERT_EQ(n, 10);
	EXPECT_STREQ(list[0], "a@x");
	EXPECT_STREQ(list[1], "b@x");
	for (int i = 0; i < n; i++)
		free(list[i]);
	free(list);
	EXPECT_TRUE(host.root.log_has("Invalid list index [10]"));

	EXPECT_EQ(norvale_account_get_default_account_sync(nullptr, &id), INVALID);
	EXPECT_EQ(norvale_account_is_signed_in_sync(h, nullptr, nullptr), INVALID);
	EXPECT_EQ(norvale_account_get_account_list_sync(h, nullptr, &n), INVALID);
	norvale_account_destroy(h);
}

TEST(AccountDatabase, ErrorTable)
{
	AgentHost host("3");
	host.add_account(1, "a@x", "true");
	norvale_account_h h = nullptr;
	ASSERT_EQ(norvale_account_create(&h), 0);
	struct {
		int db;
		int result;
	} rows[] = {
		{ACCOUNT_ERROR_DB_FAILED, NORVALE_ACCOUNT_ERROR_DB_FAILED},
		{ACCOUNT_ERROR_DB_NOT_OPENED, NORVALE_ACCOUNT_ERROR_DB_FAILED},
		{ACCOUNT_ERROR_DATABASE_BUSY, NORVALE_ACCOUNT_ERROR_RESOURCE_BUSY},
		{ACCOUNT_ERROR_RECORD_NOT_FOUND, NORVALE_ACCOUNT_ERROR_RECORD_NOT_FOUND},
		{ACCOUNT_ERROR_PERMISSION_DENIED, ACCOUNT_ERROR_PERMISSION_DENIED},
		{ACCOUNT_ERROR_NO_DATA, ACCOUNT_ERROR_NO_DATA},
		{ACCOUNT_ERROR_NOT_SUPPORTED, ACCOUNT_ERROR_NOT_SUPPORTED},
		{ACCOUNT_ERROR_INVALID_PARAMETER, NORVALE_ACCOUNT_ERROR_UNKNOWN},
	};
	// Makes the database fail with the row's code. Three of the codes pass through unchanged, and
	// one outside the mapping, INVALID_PARAMETER, becomes UNKNOWN.
	for (auto &r : rows) {
		tnhost_state_set("account", nullptr, "error", std::to_string(r.db).c_str());
		char *id = nullptr;
		EXPECT_EQ(norvale_account_get_default_account_sync(h, &id), r.result) << r.db;
		bool in = true;
		/* A missing record is "not signed in". */
		EXPECT_EQ(norvale_account_is_signed_in_sync(h, nullptr, &in),
			  r.db == ACCOUNT_ERROR_RECORD_NOT_FOUND ? 0 : r.result);
		// in starts as true in every round, so this shows that it is set to false on errors as
		// well.
		EXPECT_FALSE(in);
	}
	EXPECT_TRUE(host.root.log_has("[account_query_account_by_package_name] error [-16777212], convert to [" +
				      std::to_string(NORVALE_ACCOUNT_ERROR_DB_FAILED) + "]"));
	norvale_account_destroy(h);
}

TEST(AccountDatabase, TvReadsTheSingleSignOnPackage)
{
	AgentHost host("3");
	host.set_profile("tv");
	host.add_account(1, "agent@x", "true");
	host.add_account(2, nullptr, nullptr, "org.tizen.ssoservice");
	host.add_account(3, "tv1@x", nullptr, "org.tizen.ssoservice");
	// Carries the default mark, yet the result is account 3: on a TV the first account of this
	// package with a user name is taken, the mark is ignored and the nameless account 2 is passed
	// over.
	host.add_account(4, "tv2@x", "true", "org.tizen.ssoservice");
	norvale_account_h h = nullptr;
	ASSERT_EQ(norvale_account_create(&h), 0);
	char *id = nullptr;
	ASSERT_EQ(norvale_account_get_default_account_sync(h, &id), 0);
	EXPECT_STREQ(id, "tv1@x");
	free(id);
	bool in = true;
	EXPECT_EQ(norvale_account_is_signed_in_sync(h, "agent@x", &in), 0);
	EXPECT_FALSE(in);
	norvale_account_destroy(h);
}

TEST(AccountDatabase, LowAgentLevel)
{
	AgentHost host("2");
	norvale_account_h h = nullptr;
	ASSERT_EQ(norvale_account_create(&h), 0);
	char *id = nullptr;
	// Level 2 is refused although the package is installed; the other database tests use level 3
	// and get through.
	EXPECT_EQ(norvale_account_get_default_account_sync(h, &id), NORVALE_ACCOUNT_ERROR_LOWER_VERSION);
	norvale_account_destroy(h);
}

/* The list and signed-in answers, sent as the requests that use them do. */
TEST(AccountDelivery, ListAndSignedInReplies)
{
	AgentHost host("3");
	std::string keys;
	// Twelve ids are sent, two more than the library hands on, to reach its limit of 10.
	for (int i = 1; i <= 12; i++)
		keys += " login_id_" + std::to_string(i) + "=u" + std::to_string(i);
	host.script("op getaccounts" + keys + "\nop issignin is_signin=TRUE\n");
	ASSERT_TRUE(host.start_agent());
	norvale_account_h h = nullptr;
	ASSERT_EQ(norvale_account_create(&h), 0);

	static std::vector<std::string> ids;
	static int list_calls, list_error;
	norvale_account_h clone = nullptr;
	norvale_account_clone(h, &clone);
	norvale_account_list_cb list_cb = [](int error, norvale_account_h response, char **login_ids, int count, void *) {
		list_calls++;
		list_error = error;
		// The ids are copied because the array is used only during the callback. The response, in
		// contrast, is the callback's to destroy.
		for (int i = 0; i < count; i++)
			ids.push_back(login_ids[i]);
		norvale_account_destroy(response);
	};
	// Takes the place of the public request: the reply handler under test, a handle, the user's
	// callback as a plain pointer and a zeroed result record. The test does not touch clone after
	// this; the callback destroys the response it receives.
	ASSERT_EQ(_norvale_account_launch(_norvale_account_app_control_new(REQUEST_OP_IS_SIGNEDINLIST), account_list_cb,
					  clone, (void *)list_cb, calloc(1, sizeof(accountId_s)), nullptr),
		  0);
	ASSERT_TRUE(tntest::run_until([] { return list_calls > 0; }, 10000));
	EXPECT_EQ(list_error, 0);
	ASSERT_EQ(ids.size(), 10u);
	EXPECT_EQ(ids[0], "u1");
	EXPECT_EQ(ids[9], "u10");
	EXPECT_TRUE(host.root.log_has("Invalid list index [10]"));

	/* Only "true" says signed in. */
	static int flag = -1;
	norvale_account_signed_in_cb in_cb = [](int, norvale_account_h response, bool signed_in, void *) {
		flag = signed_in;
		norvale_account_destroy(response);
	};
	for (const char *value : {"TRUE", "true"}) {
		host.script(std::string("op issignin is_signin=") + value + "\n");
		// -1 means "no answer yet". It has to be reset in each round, or the wait below would end
		// at once with the previous round's flag.
		flag = -1;
		norvale_account_clone(h, &clone);
		ASSERT_EQ(_norvale_account_launch(_norvale_account_app_control_new(REQUEST_OP_IS_SIGNEDIN),
						  signed_in_status_cb, clone, (void *)in_cb, calloc(1, sizeof(na_signed_in_s)),
						  nullptr),
			  0);
		ASSERT_TRUE(tntest::run_until([] { return flag != -1; }, 10000));
		EXPECT_EQ(flag, strcmp(value, "true") == 0) << value;
	}
	norvale_account_destroy(h);
}

/* A caller may disconnect from inside the result callback. */
TEST(AccountEffortless, DisconnectInsideTheCallback)
{
	AgentHost host("3");
	// Without an event the agent accepts the request and sends no answer.
	host.script("rpc 9\n");
	ASSERT_TRUE(host.start_agent());
	Connection conn;
	ASSERT_EQ(conn.connect(), 0);
	norvale_account_set_property_str(conn.h, 9, "alice");
	norvale_account_set_property_str(conn.h, 4, "abcde12345");
	/* A first request the agent never answers stays pending: the
	 * disconnect frees it, and its callback never runs. */
	Answer pending;
	ASSERT_EQ(norvale_account_request_auth_code_for_effortless_login(conn.h, on_answer, &pending), 0);
	host.script("rpc 9 event AuthCode=CODE\n");
	// Static because the callback is a plain function pointer without captures and has to reach
	// both the connection and the result.
	static Connection *c;
	static std::string code;
	c = &conn;
	norvale_account_response_cb cb = [](int, norvale_account_h response, void *) {
		EXPECT_EQ(norvale_account_disconnect(c->h), 0);
		// Ends the wait below and keeps the destructor of conn from disconnecting a second time.
		c->h = nullptr;
		char *v = nullptr;
		// The response has to outlive the handle it came from: it is read here after the
		// disconnect and then destroyed on its own.
		norvale_account_get_property_str(response, 2, &v);
		code = v ? v : "";
		free(v);
		norvale_account_destroy(response);
	};
	ASSERT_EQ(norvale_account_request_auth_code_for_effortless_login(conn.h, cb, nullptr), 0);
	ASSERT_TRUE(tntest::run_until([] { return c->h == nullptr; }, 10000));
	EXPECT_EQ(code, "CODE");
	// Gives the abandoned first request time to call back by mistake before its count is checked.
	tntest::run_for(100);
	EXPECT_EQ(pending.calls, 0);
}
