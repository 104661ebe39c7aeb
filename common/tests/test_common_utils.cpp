/* URI split and builders, text replacement, sizes, names and switches. */
#include "client_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include "tn-library-path-helper.h"
#include "tqc-client-request.h"
#include "tqc-common-utils.h"
#include "tunelox-feature.h"

using namespace tqctest;

namespace {

// One call and its expected outputs. NULL means the parser leaves that output NULL; EXPECT_STREQ
// takes NULL as equal only to NULL, so an empty string would fail.
struct UriCase {
	const char *uri;
	int ret;
	const char *type, *id, *user;
};

TEST(CommonUtils, ParseUri)
{
	// Three parts give type and id; five with user and playlist or folder also give the user. The
	// other tunelox shapes here, of two, four or five parts, succeed with the whole URI as their
	// type. One part, six parts or a foreign scheme fail.
	const UriCase cases[] = {
		{"tunelox:track:abc", 0, "track", "abc", NULL},
		{"tunelox:user:bob:playlist:xyz", 0, "playlist", "xyz", "bob"},
		{"tunelox:user:bob:folder:f1", 0, "folder", "f1", "bob"},
		{"tunelox:user:bob:starred:xyz", 0, "tunelox:user:bob:starred:xyz", NULL, NULL},
		{"tunelox:user:bob:starred", 0, "tunelox:user:bob:starred", NULL, NULL},
		{"tunelox:search", 0, "tunelox:search", NULL, NULL},
		{"other:track:abc", -1, NULL, NULL, NULL},
		{"tunelox", -1, NULL, NULL, NULL},
		{"tunelox:a:b:c:d:e", -1, NULL, NULL, NULL},
		{NULL, -1, NULL, NULL, NULL},
	};
	for (const UriCase &c : cases) {
		// Reset for each case, so an output the parser did not write stays NULL and the frees
		// below do nothing for it.
		char *type = NULL, *id = NULL, *user = NULL;
		EXPECT_EQ(c.ret, tqc_common_parse_uri(c.uri, &type, &id, &user)) << (c.uri ? c.uri : "NULL");
		EXPECT_STREQ(c.type, type);
		EXPECT_STREQ(c.id, id);
		EXPECT_STREQ(c.user, user);
		free(type);
		free(id);
		free(user);
	}
	char *type = NULL;
	EXPECT_EQ(0, tqc_common_parse_uri("tunelox:album:a1", &type, NULL, NULL));
	EXPECT_STREQ("album", type);
	free(type);
}

TEST(CommonUtils, StrReplace)
{
	// The scan goes on behind each match: "abab" with "aba" replaced leaves only "b", giving "xb".
	// A NULL replacement deletes the matches; a NULL text, or an empty or NULL pattern, gives
	// NULL.
	struct {
		const char *text, *pattern, *with, *expected;
	} cases[] = {
		{"aaa", "a", "bb", "bbbbbb"}, {"aaa", "a", NULL, ""},   {"abab", "aba", "x", "xb"},
		{"x%3Ay", "%3A", ":", "x:y"}, {"none", "z", "y", "none"}, {"aaa", "", "b", NULL},
		{NULL, "a", "b", NULL},       {"a", NULL, "b", NULL},
	};
	for (const auto &c : cases) {
		char *r = tqc_common_str_replace(c.text, c.pattern, c.with);
		EXPECT_STREQ(c.expected, r);
		free(r);
	}
}

TEST(CommonUtils, UriBuilders)
{
	// 0 to 3 pick a suffix; a number outside that range is no error but gives a search without
	// one.
	const std::vector<std::pair<int, const char *>> search = {
		{0, "tunelox:search:abc:track"}, {1, "tunelox:search:abc:artist"}, {2, "tunelox:search:abc:album"},
		{3, "tunelox:search:abc:playlist"}, {7, "tunelox:search:abc"}, {-1, "tunelox:search:abc"},
	};
	for (const auto &s : search) {
		char *uri = NULL;
		EXPECT_EQ(0, tn_svc_client_create_search_uri(s.first, "abc", &uri));
		EXPECT_STREQ(s.second, uri);
		free(uri);
	}
	char *uri = NULL;
	EXPECT_EQ(-1, tn_svc_client_create_search_uri(0, NULL, &uri));
	EXPECT_EQ(-1, tn_svc_client_create_search_uri(0, "q", NULL));
	EXPECT_EQ(0, tn_svc_client_create_view_uri("X", &uri));
	EXPECT_STREQ("tunelox:view:X", uri);
	free(uri);
	EXPECT_EQ(-1, tn_svc_client_create_view_uri(NULL, &uri));

	// The id runs from the encoded scheme to the next slash or the end of the text, with %3A
	// turned back into a colon; the first case drops its "/x".
	const std::vector<std::pair<const char *, const char *>> iap = {
		{"https://h/a/tunelox%3Atrack%3Aabc/x", "tunelox:track:abc"},
		{"https://h/tunelox%3Aalbum%3Aq", "tunelox:album:q"},
	};
	for (const auto &c : iap) {
		char *id = NULL;
		EXPECT_EQ(0, tn_clinet_convert_iap_uri_to_tn_id(c.first, &id));
		EXPECT_STREQ(c.second, id);
		free(id);
	}
	char *id = NULL;
	EXPECT_EQ(-1, tn_clinet_convert_iap_uri_to_tn_id("https://h/other", &id));
	EXPECT_EQ(-1, tn_clinet_convert_iap_uri_to_tn_id(NULL, &id));
}

class CommonHostTest : public ClientFixture {};

/* Sizes are 64-bit: nothing wraps at 4 GiB. */
TEST_F(CommonHostTest, SizesDoNotWrapAt4GiB)
{
	// 6 GiB: cut to 32 bits it would read as 2147483648.
	ASSERT_EQ(0, tnhost_state_set("storage", NULL, "free_bytes", "6442450944"));
	EXPECT_EQ(6442450944ull, tqc_common_get_avaialbe_storage_size());

	std::string dir = root->file("sizes");
	ASSERT_EQ(0, tnhost_mkdirs((dir + "/sub").c_str(), 0700));
	int fd = open((dir + "/sub/big").c_str(), O_CREAT | O_WRONLY, 0600);
	ASSERT_GE(fd, 0);
	// The walk counts file length, not blocks in use, so the sparse file adds its full 5 GiB; in
	// 32 bits only 1 GiB would be left.
	ASSERT_EQ(0, ftruncate(fd, 5ll << 30)); /* sparse: no disk used */
	close(fd);
	ASSERT_EQ(0, tnhost_write_file_atomic((dir + "/small").c_str(), "12345", 5, 0600));
	// The target does not exist and the link must not be followed: it adds its own size, which is
	// the length of the target path.
	ASSERT_EQ(0, symlink("/nonexistent-target-of-some-length", (dir + "/link").c_str()));
	struct stat sub;
	// A directory's own size depends on the file system, so it is measured, and only after its
	// entry was made. The top directory's own size is not part of the sum.
	ASSERT_EQ(0, lstat((dir + "/sub").c_str(), &sub));
	uint64_t expected = (5ull << 30) + 5 + strlen("/nonexistent-target-of-some-length") + (uint64_t)sub.st_size;
	EXPECT_EQ(expected, tqc_common_get_total_directory_size(dir.c_str()));
	EXPECT_EQ(0u, tqc_common_get_total_directory_size(NULL));
	EXPECT_EQ(0u, tqc_common_get_total_directory_size(""));
	EXPECT_EQ(0u, tqc_common_get_total_directory_size((dir + "/missing").c_str()));
}

TEST_F(CommonHostTest, NamesPhoneAndTheme)
{
	char *s = NULL;
	EXPECT_EQ(0, tqc_common_get_model_name(&s));
	EXPECT_STREQ("TW-R900", s);
	free(s);
	EXPECT_EQ(0, tqc_common_get_device_name(&s));
	EXPECT_STREQ("Watch", s);
	free(s);
	EXPECT_EQ(-2, tqc_common_get_model_brand_name(&s));
	ASSERT_EQ(0, tnhost_state_set("system", NULL, TQC_COMMON_KEY_MODEL_BRAND_NAME, "Norvale Watch"));
	EXPECT_EQ(0, tqc_common_get_model_brand_name(&s));
	EXPECT_STREQ("Norvale Watch", s);
	free(s);
	EXPECT_EQ(-1, tqc_common_get_model_name(NULL));

	EXPECT_EQ(0, tqc_common_host_platform_version());
	EXPECT_FALSE(tqc_common_is_ios_connected());
	ASSERT_EQ(0, tnhost_state_set("system", "vconf", "db/kdr/host_platform_version", "28"));
	ASSERT_EQ(0, tnhost_state_set("system", "vconf", "db/kdr/host_status/vendor", "LO"));
	EXPECT_EQ(28, tqc_common_host_platform_version());
	EXPECT_TRUE(tqc_common_is_ios_connected());
	// A number broken by other text is refused as a whole: 0, not the leading 2.
	ASSERT_EQ(0, tnhost_state_set("system", "vconf", "db/kdr/host_platform_version", "2x8"));
	EXPECT_EQ(0, tqc_common_host_platform_version());

	/* As specified, the first name wins for the life of the process. */
	const char *a = tqc_common_get_edj_file("a.edj");
	ASSERT_NE(nullptr, a);
	std::string first = a;
	EXPECT_EQ("/a.edj", first.substr(first.size() - 6));
	EXPECT_EQ(first, tqc_common_get_edj_file("b.edj"));

	EXPECT_EQ(0, tqc_common_get_available_status());
	tqc_common_set_available_status(3);
	EXPECT_EQ(3, tqc_common_get_available_status());
}

TEST_F(CommonHostTest, FeatureSwitches)
{
	EXPECT_TRUE(tn_feature_offline_enabled());
	EXPECT_TRUE(tn_feature_enable_socket_hal());
	EXPECT_TRUE(tn_feature_enable_remote_volume_control());
	EXPECT_EQ(TN_TEST_EASY_CONTROL != 0, tn_feature_enable_easy_control());
	EXPECT_EQ(TN_TEST_EFFORTLESS_LOGIN != 0, tn_feature_is_effortless_login_available());
#if TN_TEST_ONLY_STANDALONE
	EXPECT_TRUE(tqc_common_is_only_standalone());
#else
	EXPECT_FALSE(tqc_common_is_only_standalone());
#endif
	EXPECT_FALSE(tn_feature_showcase_enabled());
	EXPECT_FALSE(tn_feature_is_fitness_band());
	ASSERT_EQ(0, tnhost_state_set("system", NULL, TN_FEATURE_KEY_SHOWCASE, "true"));
	ASSERT_EQ(0, tnhost_state_set("system", NULL, TN_FEATURE_KEY_FITNESS_BAND, "true"));
	EXPECT_TRUE(tn_feature_showcase_enabled());
	EXPECT_TRUE(tn_feature_is_fitness_band());
	// Text that is neither true nor false reads as off, and it replaces the "true" seen just
	// before, so the switch is not kept from an earlier call.
	ASSERT_EQ(0, tnhost_state_set("system", NULL, TN_FEATURE_KEY_SHOWCASE, "maybe"));
	EXPECT_FALSE(tn_feature_showcase_enabled());
}

} // namespace

namespace {

// An ASSERT in a helper ends only the helper, and needs it to return void; the calling test goes
// on after a failure here.
void write_file(const std::string &path, size_t size)
{
	std::string data(size, 'x');
	ASSERT_EQ(0, tnhost_write_file_atomic(path.c_str(), data.data(), data.size(), 0600));
}

/* Files of an enabled, downloaded group and of its tracks are kept; those
 * of a disabled group, orphans and nothing else are cached music. */
TEST_F(CommonHostTest, CachedSizeCountsOnlyUnownedStorageFiles)
{
	char *dir_c = tn_lib_path_get_xeng_offline_cache();
	ASSERT_NE(nullptr, dir_c);
	std::string dir = dir_c;
	free(dir_c);
	// The names below are appended directly, so the path has to end in a slash.
	if (dir.back() != '/')
		dir += "/";
	EXPECT_EQ(0u, tqc_common_get_cached_size());

	// Ownership goes from request to tracks to files: enabled A owns mA.tn and, through track t1,
	// k1.tn and m1.tn. B is disabled, so nothing owns k2.tn and m2.tn of its track t2. C is
	// enabled too, and its own content file kC.tn is kept.
	const std::string request_map =
		"{\"version\":1,\"items\":["
		"{\"uri\":\"tunelox:playlist:A\",\"enabled\":true,\"state\":256,\"total\":1,\"index\":0},"
		"{\"uri\":\"tunelox:playlist:C\",\"enabled\":true,\"state\":272,\"total\":0,\"index\":0},"
		"{\"uri\":\"tunelox:playlist:B\",\"enabled\":false,\"state\":256,\"total\":1,\"index\":0}]}";
	const std::string key_map =
		"{\"version\":1,\"items\":["
		"{\"uri\":\"tunelox:playlist:A\",\"metadata\":\"mA\",\"is_downloaded\":true},"
		"{\"uri\":\"tunelox:playlist:C\",\"content\":\"kC\",\"is_downloaded\":true},"
		"{\"uri\":\"tunelox:track:t1\",\"content\":\"k1\",\"metadata\":\"m1\",\"is_downloaded\":true},"
		"{\"uri\":\"tunelox:track:t2\",\"content\":\"k2\",\"metadata\":\"m2\",\"is_downloaded\":true}]}";
	const std::string track_map =
		"{\"version\":1,\"items\":["
		"{\"uri\":\"tunelox:playlist:A\",\"tracks\":[\"tunelox:track:t1\"]},"
		"{\"uri\":\"tunelox:playlist:B\",\"tracks\":[\"tunelox:track:t2\"]}]}";
	ASSERT_EQ(0, tnhost_write_file_atomic((dir + "requestMap").c_str(), request_map.data(), request_map.size(), 0600));
	ASSERT_EQ(0, tnhost_write_file_atomic((dir + "storageKeyMap").c_str(), key_map.data(), key_map.size(), 0600));
	ASSERT_EQ(0, tnhost_write_file_atomic((dir + "trackMap").c_str(), track_map.data(), track_map.size(), 0600));
	// Each size is a different power of two, so a total tells which files were counted: 112 is 64
	// + 32 + 16 and nothing else, and one byte more would mean mA.tn.
	write_file(dir + "mA.tn", 1);
	write_file(dir + "kC.tn", 2);
	write_file(dir + "k1.tn", 4);
	write_file(dir + "m1.tn", 8);
	write_file(dir + "k2.tn", 16);      /* disabled group: counted */
	write_file(dir + "m2.tn", 32);      /* counted */
	write_file(dir + "orphan.tn", 64);  /* counted */
	write_file(dir + "_engine.tn", 128); /* never counted */
	write_file(dir + "note.txt", 256);   /* not a storage file */
	// The three map files lie in the same directory and add nothing either.
	EXPECT_EQ(16u + 32u + 64u, tqc_common_get_cached_size());
	EXPECT_TRUE(root->log_has("tqc_common_get_cached_size done : 112"));
}

} // namespace
