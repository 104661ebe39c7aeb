/* The privacy privilege manager over state/privacy.ini: checks, and
 * questions answered later by a write of another process (hostctl). */
#include <privacy_privilege_manager.h>
#include <tnhost.h>

#include "hostctl_run.h"
#include "test_root.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

// Tests permission checks and permission questions for one privilege against the privacy state. A
// check reads the choice stored under the privilege's own name. A question is settled by a second
// key, the same name after "answer.", which hostctl or the test itself writes. Answers reach
// on_answer from the main loop, so the question test turns the loop and collects them in a vector.
// The TestRoot comes first in each test, before any state is touched.
const char *const kPriv = "http://tizen.org/privilege/account.read";

struct Answer {
	ppm_call_cause_e cause;
	ppm_request_result_e result;
	std::string privilege;
};

// Runs from the main loop with the test's vector as data, so that vector must outlive the
// question. A null privilege becomes "", since a std::string can't be built from null.
void on_answer(ppm_call_cause_e cause, ppm_request_result_e result, const char *privilege, void *data)
{
	static_cast<std::vector<Answer> *>(data)->push_back({cause, result, privilege ? privilege : ""});
}

ppm_check_result_e check(int *ret)
{
	// Preset, so the return value is defined even if the call fails without writing it. ALLOW
	// therefore means nothing until *ret has been checked.
	ppm_check_result_e r = PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ALLOW;
	*ret = ppm_check_permission(kPriv, &r);
	return r;
}

std::string stored()
{
	// The value is heap memory owned by the caller, null when the key is missing; "(none)" keeps
	// that apart from a stored empty value.
	char *v = tnhost_state_get("privacy", NULL, kPriv);
	std::string s = v ? v : "(none)";
	free(v);
	return s;
}

} // namespace

TEST(Privacy, ChecksFollowTheStoredChoice)
{
	tntest::TestRoot root;
	int ret = -1;
	EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ALLOW, check(&ret)) << "no line: allowed";
	EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_ERROR_NONE, ret);
	const struct {
		const char *value;
		ppm_check_result_e result;
	} cases[] = {{"deny", PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_DENY},
		     {"ask", PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ASK},
		     {"allow", PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ALLOW}};
	// Each value overwrites the last, so a check that kept an earlier result would fail here.
	// Allow comes after ask, so it can't pass merely through the missing-line default.
	for (const auto &c : cases) {
		ASSERT_EQ(0, tnhost_state_set("privacy", NULL, kPriv, c.value));
		EXPECT_EQ(c.result, check(&ret)) << c.value;
		EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_ERROR_NONE, ret);
	}
	// Written directly, because hostctl refuses this value.
	ASSERT_EQ(0, tnhost_state_set("privacy", NULL, kPriv, "maybe"));
	check(&ret);
	EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_ERROR_IO_ERROR, ret);
	EXPECT_TRUE(root.log_has("is not allow, deny or ask"));
	ppm_check_result_e r;
	EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_ERROR_INVALID_PARAMETER, ppm_check_permission("", &r));
	EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_ERROR_INVALID_PARAMETER, ppm_check_permission(kPriv, NULL));
}

TEST(Privacy, AQuestionIsAnsweredLaterAndRemembered)
{
	tntest::TestRoot root;
	ASSERT_EQ(0, tnhost_state_set("privacy", NULL, kPriv, "ask"));
	std::vector<Answer> answers;
	ASSERT_EQ(PRIVACY_PRIVILEGE_MANAGER_ERROR_NONE, ppm_request_permission(kPriv, on_answer, &answers));
	EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_ERROR_ALREADY_IN_PROGRESS,
		  ppm_request_permission(kPriv, on_answer, &answers));
	tntest::run_for(200);
	EXPECT_TRUE(answers.empty()) << "open until the user answers";

	// The first dot ends the state name; the rest, dots of the privilege included, is the key.
	hostctl_result h = run_hostctl({"set", std::string("privacy.answer.") + kPriv, "allow_forever"});
	ASSERT_EQ(0, h.code) << h.err;
	// Fatal on timeout, as answers[0] must not be read from an empty vector.
	ASSERT_TRUE(tntest::run_until([&] { return !answers.empty(); }));
	EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_CALL_CAUSE_ANSWER, answers[0].cause);
	EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_REQUEST_RESULT_ALLOW_FOREVER, answers[0].result);
	EXPECT_EQ(kPriv, answers[0].privilege);
	// The "_forever" answer is stored as the plain choice that checks read.
	EXPECT_EQ("allow", stored());

	/* An answer written before the question: still after the call returns. */
	answers.clear();
	ASSERT_EQ(0, tnhost_state_set("privacy", NULL, (std::string("answer.") + kPriv).c_str(), "deny_forever"));
	ASSERT_EQ(PRIVACY_PRIVILEGE_MANAGER_ERROR_NONE, ppm_request_permission(kPriv, on_answer, &answers));
	EXPECT_TRUE(answers.empty());
	ASSERT_TRUE(tntest::run_until([&] { return !answers.empty(); }));
	EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_REQUEST_RESULT_DENY_FOREVER, answers[0].result);
	EXPECT_EQ("deny", stored());

	/* deny_once is not remembered; an unreadable answer is an error. */
	answers.clear();
	ASSERT_EQ(0, tnhost_state_set("privacy", NULL, kPriv, "ask"));
	ASSERT_EQ(0, tnhost_state_set("privacy", NULL, (std::string("answer.") + kPriv).c_str(), "deny_once"));
	ASSERT_EQ(PRIVACY_PRIVILEGE_MANAGER_ERROR_NONE, ppm_request_permission(kPriv, on_answer, &answers));
	ASSERT_TRUE(tntest::run_until([&] { return !answers.empty(); }));
	EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_REQUEST_RESULT_DENY_ONCE, answers[0].result);
	EXPECT_EQ("ask", stored());
	answers.clear();
	ASSERT_EQ(0, tnhost_state_set("privacy", NULL, (std::string("answer.") + kPriv).c_str(), "whenever"));
	ASSERT_EQ(PRIVACY_PRIVILEGE_MANAGER_ERROR_NONE, ppm_request_permission(kPriv, on_answer, &answers));
	ASSERT_TRUE(tntest::run_until([&] { return !answers.empty(); }));
	EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_CALL_CAUSE_ERROR, answers[0].cause);
	// The error still carries a denying result, so a client that looks only at the result does not
	// take it as permission.
	EXPECT_EQ(PRIVACY_PRIVILEGE_MANAGER_REQUEST_RESULT_DENY_ONCE, answers[0].result);
	EXPECT_TRUE(root.log_has("is no answer"));

	/* hostctl refuses what the layer would not read. */
	EXPECT_NE(0, run_hostctl({"set", std::string("privacy.") + kPriv, "maybe"}).code);
}
