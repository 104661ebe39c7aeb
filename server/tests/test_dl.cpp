/* The public calls over the libraries the service loads on first use
 * (tn_curl, tn_http_new, tn_crypto_aes128) when the library is faulty: a
 * child process of this test, whose loader finds a stand-in first, makes
 * the calls; the error is logged once, naming the library, and each call
 * fails cleanly, again when called again. */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dl_test_support.h"
#include "tn-crypto.h"
#include "tn-http.h"

namespace {

const char *const kChildEnv = "TN_DL_TEST_LIBRARY";

/* The calls, made twice: the first loads, the second finds it failed. */
TEST(LazyLibraryChild, CallsFail)
{
	const char *library = getenv(kChildEnv);
	if (!library)
		GTEST_SKIP() << "run by LazyLibrary.FaultyLibraryFailsCleanly";
	for (int i = 0; i < 2; i++) {
		if (strcmp(library, dltest::kCurl.soname) == 0) {
			static const tn_http_options_s options = {TN_HTTP_PROTOCOLS_HTTPS, 5, false};
			EXPECT_EQ(nullptr, tn_curl());
			EXPECT_EQ(nullptr, tn_http_new("https://127.0.0.1:1/", &options));
		} else {
			const unsigned char key[TN_CRYPTO_AES_BLOCK] = {1}, iv[TN_CRYPTO_AES_BLOCK] = {2};
			unsigned char in[2 * TN_CRYPTO_AES_BLOCK] = {3}, out[2 * TN_CRYPTO_AES_BLOCK];
			EXPECT_FALSE(tn_crypto_aes128(TN_CRYPTO_AES_128_ECB, true, key, NULL, in, sizeof(in), out));
			EXPECT_FALSE(tn_crypto_aes128(TN_CRYPTO_AES_128_CBC, false, key, iv, in, sizeof(in), out));
		}
	}
}

struct LazyLibrary : ::testing::TestWithParam<dltest::StandIn> {};

TEST_P(LazyLibrary, FaultyLibraryFailsCleanly)
{
	const dltest::StandIn &s = GetParam();
	if (dltest::mapped_at_start("/proc/self/exe", s.library.soname))
		GTEST_SKIP() << dltest::mapped_at_start_reason(s);
	tntest::TestRoot root;
	std::string env = dltest::stand_in(root, s);
	pid_t child = tntest::spawn("/proc/self/exe", {"--gtest_filter=LazyLibraryChild.CallsFail"},
				    {env, std::string(kChildEnv) + "=" + s.library.soname});
	ASSERT_GT(child, 0);
	int status = 0;
	if (!tntest::wait_child(child, &status, 60000))
		FAIL() << "the calls hang";
	ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
	EXPECT_EQ(0, WEXITSTATUS(status)) << "a call did not fail cleanly (the child's output says which)";
	std::string log = root.log();
	EXPECT_EQ(1, tntest::count_of(log, s.logged())) << log;
	EXPECT_EQ(1, dltest::load_errors(log)) << log;
}

INSTANTIATE_TEST_SUITE_P(StandIns, LazyLibrary,
			 ::testing::Values(dltest::StandIn{dltest::kCurl, dltest::Fault::Unloadable},
					   dltest::StandIn{dltest::kCurl, dltest::Fault::Lacking},
					   dltest::StandIn{dltest::kCrypto, dltest::Fault::Unloadable},
					   dltest::StandIn{dltest::kCrypto, dltest::Fault::Lacking}),
			 dltest::case_name);

} // namespace
