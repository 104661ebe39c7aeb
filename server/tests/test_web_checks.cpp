/* The list-updated checks the offline sync policy starts, in-process, with
 * the Web API client against the demo backend over HTTPS and the engine
 * driver (for the access token) against the engine stand-in. */
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "provision_test_support.h"
#include "tn-request-manager-internal.h"
#include "tn-request-manager.h"
#include "tn-web-request.h"
#include "tncs-manager.h"

#include <app_preference.h>
#include <glib.h>
#include <tn-library-path-helper.h>
#include <tqc-client-state.h>

#include <string>
#include <vector>

namespace {

const char *const kService = "com.tunelox.w-tunelox.server";
const char *const kUri = "tunelox:playlist:pl01";

struct Done {
	std::string uri;
	int changed;
};

void on_done(const char *uri, int changed, void *user_data)
{
	static_cast<std::vector<Done> *>(user_data)->push_back({uri ? uri : "", changed});
}

std::string path_of(char *p)
{
	std::string s = p ? p : "";
	free(p);
	return s;
}

void write(const std::string &path, const std::string &text)
{
	ASSERT_TRUE(g_file_set_contents(path.c_str(), text.data(), (gssize)text.size(), NULL)) << path;
}

struct ListChecks : ::testing::Test {
	tntest::TestRoot root{kService};
	enginetest::Backend backend;
	std::vector<Done> done;

	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
		tncs_mgr_init();
		ASSERT_EQ(0, tncs_mgr_start());
		ASSERT_TRUE(tntest::run_until([] { return tncs_mgr_is_logged_in() == 1; }, 15000));
		tn_web_request_set_result_cb(_tn_request_mgr_web_response, NULL);
	}
	void TearDown() override
	{
		tn_web_request_deinit();
		tn_web_request_set_result_cb(NULL, NULL);
		_tn_request_mgr_web_deinit();
		tncs_mgr_deinit();
	}
};

TEST_F(ListChecks, UncachedEndsAtOnceChangedReplacesUnchangedKeeps)
{
	/* No cached first page: called back at once, nothing asked. */
	ASSERT_EQ(0, tn_request_mgr_check_list_updated(kUri, on_done, &done));
	EXPECT_TRUE(done.empty()) << "never before the call returns";
	ASSERT_TRUE(tntest::run_until([&] { return done.size() == 1; }));
	EXPECT_EQ(kUri, done[0].uri);
	EXPECT_EQ(0, done[0].changed);
	EXPECT_EQ(-1, tn_request_mgr_check_list_updated(NULL, on_done, &done));

	/* A first page with an old etag and two pages after it. */
	std::string first = path_of(tn_lib_path_get_normal_list(kUri, 0, 2));
	std::string second = path_of(tn_lib_path_get_normal_list(kUri, 2, 2));
	std::string third = path_of(tn_lib_path_get_normal_list(kUri, 4, 2));
	write(first, R"({"protocol":"http","offset":0,"limit":2,"total":3,"items":[],"etag":"\"old\""})");
	write(second, R"({"protocol":"http","offset":2,"limit":2,"total":3,"items":[]})");
	write(third, R"({"protocol":"http","offset":4,"limit":2,"total":3,"items":[]})");

	ASSERT_EQ(0, tn_request_mgr_check_list_updated(kUri, on_done, &done));
	ASSERT_TRUE(tntest::run_until([&] { return done.size() == 2; }, 15000));
	EXPECT_EQ(1, done[1].changed);
	std::string log = backend.requests();
	EXPECT_NE(std::string::npos, log.find("\"if_none_match\": \"\\\"old\\\"\"")) << log;
	std::string page = tntest::read_file(first);
	EXPECT_NE(std::string::npos, page.find("\"uri\":\"tunelox:track:0002\"")) << page;
	EXPECT_EQ(std::string::npos, page.find("\"old\"")) << page;
	EXPECT_FALSE(g_file_test(second.c_str(), G_FILE_TEST_EXISTS));
	EXPECT_FALSE(g_file_test(third.c_str(), G_FILE_TEST_EXISTS));

	/* Asked again with the new etag: 304, the page stays as it is. */
	write(second, R"({"protocol":"http","offset":2,"limit":2,"total":3,"items":[]})");
	ASSERT_EQ(0, tn_request_mgr_check_list_updated(kUri, on_done, &done));
	ASSERT_TRUE(tntest::run_until([&] { return done.size() == 3; }, 15000));
	EXPECT_EQ(0, done[2].changed);
	EXPECT_NE(std::string::npos, backend.requests().find("\"status\": 304"));
	EXPECT_EQ(page, tntest::read_file(first));
	EXPECT_TRUE(g_file_test(second.c_str(), G_FILE_TEST_EXISTS));
}

/* A reply that is no page (no items, here under a new etag) tells nothing
 * of the list: no change reported, the kept pages stay. */
TEST_F(ListChecks, AReplyThatIsNoPageChangesNothing)
{
	std::string first = path_of(tn_lib_path_get_normal_list(kUri, 0, 2));
	std::string second = path_of(tn_lib_path_get_normal_list(kUri, 2, 2));
	const std::string kept = R"({"protocol":"http","offset":0,"limit":2,"total":3,"items":[],"etag":"\"old\""})";
	write(first, kept);
	write(second, R"({"protocol":"http","offset":2,"limit":2,"total":3,"items":[]})");
	backend.control("/_control/fault", R"({"path":"/v1/playlists/pl01/tracks","status":200,"content_type":"application/json",)"
					   R"("body":"{\"total\":3}"})");
	ASSERT_EQ(0, tn_request_mgr_check_list_updated(kUri, on_done, &done));
	ASSERT_TRUE(tntest::run_until([&] { return done.size() == 1; }, 15000));
	EXPECT_EQ(0, done[0].changed);
	EXPECT_NE(std::string::npos, backend.requests().find("\"status\": 200"));
	EXPECT_EQ(kept, tntest::read_file(first));
	EXPECT_TRUE(g_file_test(second.c_str(), G_FILE_TEST_EXISTS));
}

/* The current track's saved state, asked of the Web API and published. */
TEST_F(ListChecks, SavedStateOfTheCurrentTrack)
{
	struct {
		const char *track;
		int saved;
	} cases[] = {{"tunelox:track:0001", 1}, {"tunelox:track:0003", 0}};
	for (const auto &c : cases) {
		preference_set_int(TQC_PREF_IS_SAVED, !c.saved);
		preference_set_string(TQC_PREF_META_TRACK_URI, c.track);
		_tn_request_mgr_check_current_track_saved_status_by_web();
		EXPECT_TRUE(tntest::run_until([&] {
			int v = -1;
			preference_get_int(TQC_PREF_IS_SAVED, &v);
			return v == c.saved;
		}, 15000)) << c.track;
	}
	std::string log = backend.requests();
	int asked = 0;
	for (size_t at = log.find("\"path\": \"/v1/me/tracks/contains\""); at != std::string::npos;
	     at = log.find("\"path\": \"/v1/me/tracks/contains\"", at + 1))
		asked++;
	EXPECT_EQ(2, asked);
}

} // namespace
