/* The cache layout: exact paths in both modes, ids that must never shape a
 * path, and the builders with side effects (directories, deleted images,
 * the context search). */
#include <app_common.h>
#include <app_preference.h>
#include <tn-library-path-helper.h>

#include "test_root.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

// Checks the strings returned by the cache path builders, and what those builders do on disk.
// Tests set up a TestRoot for this application id, set the "mode" preference, call builders and
// compare the result with paths put together by hand. The expected roots come from the platform's
// own folder calls, so they have to be read after the TestRoot exists. Builders hand over heap
// strings, which go through take() to be freed; refusals are compared with null directly.
const char *kApp = "com.tunelox.w-tunelox.server";

// Takes ownership of a builder's string. Null becomes "(null)", because making a std::string from
// a null pointer is undefined, and a builder that failed then shows up as a readable mismatch.
std::string take(char *s)
{
	std::string r = s ? s : "(null)";
	free(s);
	return r;
}

/* An application folder without its final "/". */
std::string app_dir(char *(*getter)(void))
{
	std::string d = take(getter());
	// The size test leaves a lone "/" as it is. "/a/cache/" becomes "/a/cache", so adding "/iap/"
	// later gives exactly one slash at the joint.
	while (d.size() > 1 && d.back() == '/')
		d.pop_back();
	return d;
}

// stat() follows links, so a link to a directory counts too; a missing path gives false.
bool is_dir(const std::string &p)
{
	struct stat st;
	return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &p)
{
	struct stat st;
	return stat(p.c_str(), &st) == 0;
}

// ASSERT_NE needs a void function and leaves only this helper, not the calling test. The parent
// directory must already exist, and old content is cut away.
void write(const std::string &path, const std::string &text)
{
	FILE *f = fopen(path.c_str(), "w");
	ASSERT_NE(f, nullptr) << path;
	fputs(text.c_str(), f);
	fclose(f);
}

} // namespace

TEST(CachePaths, BuildersGiveTheLayoutInBothModes)
{
	tntest::TestRoot root(kApp);
	const std::string cache = app_dir(app_get_cache_path);
	const std::string data = app_dir(app_get_data_path);
	// Stops the test early if the platform's cache path does not lie under the temporary root.
	ASSERT_NE(cache.find(root.path()), std::string::npos);
	struct Case {
		const char *what;
		// A call kept for later, since the same case runs once per mode, after the preference has
		// been set.
		std::function<char *()> build;
		std::string rel; /* after the cache root R (which ends with "/") */
	};
	// Page numbers are offset divided by count, rounded down: 45/20 gives 002, 39/20 gives 001 and
	// 1000/10 gives 100. A count of 0 gives page 000 instead of a division by zero. Entries that
	// begin with "/" expect a double slash after R, as in "/http//list/...", because the
	// comparison is on the exact string.
	const Case cases[] = {
		{"playlists 45/20", [] { return tn_lib_path_get_my_playlists(45, 20); }, "playlists/playlists002"},
		{"playlists 45/0", [] { return tn_lib_path_get_my_playlists(45, 0); }, "playlists/playlists000"},
		{"albums", [] { return tn_lib_path_get_my_albums(1000, 10); }, "albums/albums100"},
		{"station", [] { return tn_lib_path_get_my_station(0, 20); }, "station/station000"},
		{"recently played", [] { return tn_lib_path_get_recently_played(39, 20); },
		 "recently_played/recently_played001"},
		{"artists", [] { return tn_lib_path_get_my_artists(20, 20); }, "artists/artists001"},
		{"workouts", [] { return tn_lib_path_get_workouts(5, 20); }, "workouts/workouts000"},
		{"root list", [] { return tn_lib_path_get_root_list(0, 20); }, "menu/tn_root000"},
		{"your music", [] { return tn_lib_path_get_your_music_list(60, 20); }, "menu/your_music003"},
		{"playlist tracks", [] { return tn_lib_path_get_playlist_tracks("x", "37i9dQ", 40, 20); },
		 "playlists/playlists-37i9dQ002"},
		{"browser list", [] { return tn_lib_path_get_browser_list("genre:pop", 0, 20); },
		 "/tn_browser/genre%3Apop/page_000"},
		{"normal list", [] { return tn_lib_path_get_normal_list("tunelox:playlist:abc", 20, 20); },
		 "/list/tunelox%3Aplaylist%3Aabc/page_001"},
		{"normal list, URL", [] { return tn_lib_path_get_normal_list("https://h/v1/x?a=b c", 0, 0); },
		 "/list/https%3A%2F%2Fh%2Fv1%2Fx%3Fa%3Db%20c/page_000"},
		{"root data", [] { return tn_lib_path_get_root_data_path(); }, "menu"},
		{"workout image", [] { return tn_lib_path_get_workout_img_path("run%0AMorning Run%0Arest"); },
		 "workouts/Morning Run.png"},
		{"root image", [] { return tn_lib_path_get_root_img_path("https://h/img/home_icon"); },
		 "menu/home_icon.png"},
		{"icon", [] { return tn_lib_path_get_icon_path("my icon"); }, "/icon/my%20icon.png"},
		{"browse icon", [] { return tn_lib_path_get_browse_icon_path("pop/rock"); },
		 "/icon/browse/pop%2Frock.png"},
		{"track info", [] { return tn_lib_path_get_track_info("track.json"); }, "track.json"},
	};
	// 0x100 and 0x101 share one folder, so the lowest bit must not change the root.
	const struct {
		int mode;
		const char *sub;
	} modes[] = {{0, "/iap/"}, {0x100, "/http/"}, {0x101, "/http/"}};
	for (const auto &m : modes) {
		ASSERT_EQ(preference_set_int("mode", m.mode), PREFERENCE_ERROR_NONE);
		const std::string R = cache + m.sub;
		for (const Case &c : cases)
			EXPECT_EQ(take(c.build()), R + c.rel) << c.what << " in mode " << m.mode;
		/* Page builders make their directory. */
		EXPECT_TRUE(is_dir(R + "playlists")) << m.mode;
		// R ends with "/" and this part starts with one; the file system treats the repeated slash
		// as a single one.
		EXPECT_TRUE(is_dir(R + "/list/tunelox%3Aplaylist%3Aabc")) << m.mode;
	}

	/* The same in every mode. */
	EXPECT_EQ(take(tn_lib_path_get_xeng_list_cache()), cache + "/http/");
	// This builder takes the page number itself, not an offset and a count: 7 gives page_007. It
	// also joins with a single slash, unlike the normal list above.
	EXPECT_EQ(take(tn_lib_path_get_cached_list("tunelox:album:x", 7)), cache + "/http/list/tunelox%3Aalbum%3Ax/page_007");
	EXPECT_EQ(take(tn_lib_path_get_xeng_offline_cache()), data + "/offline/");
	EXPECT_EQ(take(tn_lib_path_get_old_offline_cache_dir()), cache + "/offline/");
	EXPECT_EQ(take(tn_lib_path_get_prefetched_track_map_path()), data + "/offline/trackMap");
	EXPECT_EQ(take(tn_lib_path_get_prefetched_request_map_path()), data + "/offline/requestMap");
	EXPECT_EQ(take(tn_lib_path_get_storage_key_map_path()), data + "/offline/storageKeyMap");
	struct stat st;
	ASSERT_EQ(stat((data + "/offline").c_str(), &st), 0);
	// The mask drops the file type bits, leaving the permissions: full access for the owner, none
	// for group and others.
	EXPECT_EQ(st.st_mode & 0777, 0700u) << "the offline folder holds the login blob";

	// These two report success through the return value and hand the string over through the
	// pointer, so the caller still has to free it. Without a place to store the result the call
	// gives -1.
	char *dir = nullptr, *art = nullptr;
	EXPECT_EQ(tqc_common_get_albumart_dir(&dir), 0);
	EXPECT_EQ(take(dir), cache + "/image");
	EXPECT_EQ(tqc_common_get_albumart_path_by_uid("ab12", &art), 0);
	EXPECT_EQ(take(art), cache + "/image/ab12");
	EXPECT_EQ(tqc_common_get_albumart_dir(nullptr), -1);
}

TEST(CachePaths, OutsideIdsNeverShapeAPath)
{
	tntest::TestRoot root(kApp);
	ASSERT_EQ(preference_set_int("mode", 0x100), PREFERENCE_ERROR_NONE);
	const char *refused[] = {"..", ".", "a/b", "", nullptr};
	for (const char *id : refused) {
		// The label is built with a null check because the last id is NULL, which can neither be
		// joined to a string nor printed as one.
		const std::string what = id ? std::string("\"") + id + "\"" : "NULL";
		EXPECT_EQ(tn_lib_path_get_image_path(id), nullptr) << what;
		// The first argument may be null here: it does not appear in the path, as "x" in the
		// layout test shows. Only the second one is the id under test.
		EXPECT_EQ(tn_lib_path_get_playlist_tracks(nullptr, id, 0, 20), nullptr) << what;
		EXPECT_EQ(tn_lib_path_get_track_info(id), nullptr) << what;
		char *art = nullptr;
		EXPECT_EQ(tqc_common_get_albumart_path_by_uid(id, &art), -1) << what;
		// A refusal leaves the caller's pointer null, so there is nothing to free.
		EXPECT_EQ(art, nullptr) << what;
		/* Escaped ids keep a "/" inside their directory name; "." and
		 * ".." would still climb out of it. */
		if (id && std::string(id) == "a/b")
			continue;
		EXPECT_EQ(tn_lib_path_get_normal_list(id, 0, 20), nullptr) << what;
		EXPECT_EQ(tn_lib_path_get_browser_list(id, 0, 20), nullptr) << what;
		EXPECT_EQ(tn_lib_path_get_cached_list(id, 0), nullptr) << what;
	}
	/* Names cut from larger texts are checked too. */
	EXPECT_EQ(tn_lib_path_get_workout_img_path("%0A../x%0A"), nullptr);
	// The name is what follows the last "/", here "..", so the check has to run on the cut name
	// and not on the whole address.
	EXPECT_EQ(tn_lib_path_get_root_img_path("https://h/.."), nullptr);
	EXPECT_TRUE(root.log_has("refused"));
}

TEST(CachePaths, WorkoutAndRootImageEdges)
{
	tntest::TestRoot root(kApp);
	ASSERT_EQ(preference_set_int("mode", 0x100), PREFERENCE_ERROR_NONE);
	// A workout name stands between two "%0A" markers; with just one marker there is no name and
	// no path.
	EXPECT_EQ(tn_lib_path_get_workout_img_path("only one%0Amarker"), nullptr);
	EXPECT_EQ(tn_lib_path_get_workout_img_path("%0Ax%0A"), nullptr) << "a name of one character";
	// 200 characters are cut to 128 before ".png" is added. The search for 129 in a row then
	// proves that nothing longer slipped through.
	std::string longname(200, 'w');
	std::string got = take(tn_lib_path_get_workout_img_path(("%0A" + longname + "%0A").c_str()));
	EXPECT_NE(got.find("/workouts/" + std::string(128, 'w') + ".png"), std::string::npos) << got;
	EXPECT_EQ(got.find(std::string(129, 'w')), std::string::npos);

	// Without a "/" there is no last part to take, and with a final "/" that part is empty; both
	// give null.
	EXPECT_EQ(tn_lib_path_get_root_img_path("no-slash"), nullptr);
	EXPECT_EQ(tn_lib_path_get_root_img_path("https://h/"), nullptr);
}

/* An image id naming a file on disk is used as it is only inside the
 * package's own folders: a list file cannot make the programs show (or
 * ask the service to write) any other file. Picture addresses still
 * name their files in the cache. */
TEST(CachePaths, ImageIdsNameExistingFilesOnlyInsideThePackage)
{
	tntest::TestRoot root(kApp);
	ASSERT_EQ(preference_set_int("mode", 0x100), PREFERENCE_ERROR_NONE);
	const std::string cache = app_dir(app_get_cache_path), data = app_dir(app_get_data_path);
	// Lies in the test's root but not in the cache or data folder, so it exists and must still be
	// refused.
	const std::string outside = root.file("outside.png");
	write(outside, "png");
	write(cache + "/kept.png", "png");
	write(data + "/kept.png", "png");
	// The link's own path starts with the cache folder, so comparing the text alone would accept
	// it. Its refusal shows that the target counts.
	ASSERT_EQ(0, symlink(outside.c_str(), (cache + "/link.png").c_str()));
	struct Case {
		std::string id;
		bool kept;
	};
	// The place a path really leads to decides, not its spelling: "/../cache/kept.png" passes
	// although it contains "..". A kept id comes back unchanged, not in its resolved form.
	const Case cases[] = {
		{cache + "/kept.png", true},
		{data + "/kept.png", true},
		{outside, false},
		{cache + "/link.png", false},		  /* a link out of the cache */
		{cache + "/../../../outside.png", false}, /* climbing out */
		{cache + "/../cache/kept.png", true},	  /* climbing back in */
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.id);
		// Both builders have the same signature, so one loop can hold them as plain function
		// pointers.
		for (auto builder : {tn_lib_path_get_root_img_path, tn_lib_path_get_icon_path}) {
			char *got = builder(c.id.c_str());
			if (c.kept)
				EXPECT_EQ(take(got), c.id);
			else
				EXPECT_EQ(got, nullptr);
		}
	}
	EXPECT_TRUE(root.log_has("refused file outside the package"));

	// The size is compared first; otherwise the subtraction would wrap around for a string shorter
	// than the ending.
	auto ends = [](const std::string &s, const std::string &end) {
		return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
	};
	// The root image keeps only the last part of the address, while the icon escapes all of it
	// into one file name. Both add ".png" even after ".jpg".
	std::string got = take(tn_lib_path_get_root_img_path("https://h/images/x.jpg"));
	EXPECT_TRUE(ends(got, "/cache/http/menu/x.jpg.png")) << got;
	got = take(tn_lib_path_get_icon_path("https://h/x.jpg"));
	EXPECT_TRUE(ends(got, "/cache/http//icon/https%3A%2F%2Fh%2Fx.jpg.png")) << got;
	/* A name that happens to be a file of the working folder is a name. */
	char *cwd = getcwd(nullptr, 0);
	// From here the relative name "outside.png" would open an existing file, yet the builder must
	// still turn it into a cache name.
	ASSERT_EQ(0, chdir(root.path().c_str()));
	got = take(tn_lib_path_get_icon_path("outside.png"));
	EXPECT_TRUE(ends(got, "/cache/http//icon/outside.png.png")) << got;
	// The working folder belongs to the whole process, so it is put back for the tests that
	// follow.
	EXPECT_EQ(0, chdir(cwd));
	free(cwd);
}

// Nothing is restarted between the calls, so a builder that remembered the mode from an earlier
// call would fail here.
TEST(CachePaths, ModeChangeMovesTheRootAtTheNextCall)
{
	tntest::TestRoot root(kApp);
	ASSERT_EQ(preference_set_int("mode", 0), PREFERENCE_ERROR_NONE);
	EXPECT_NE(take(tn_lib_path_get_my_albums(0, 20)).find("/iap/albums/"), std::string::npos);
	ASSERT_EQ(preference_set_int("mode", 0x100), PREFERENCE_ERROR_NONE);
	EXPECT_NE(take(tn_lib_path_get_my_albums(0, 20)).find("/http/albums/"), std::string::npos);
	/* A missing mode reads as companion. */
	ASSERT_EQ(preference_remove("mode"), PREFERENCE_ERROR_NONE);
	EXPECT_NE(take(tn_lib_path_get_my_albums(0, 20)).find("/iap/albums/"), std::string::npos);
}

// Asking for an image path is not a harmless lookup: a file already at that path is gone
// afterwards. The call is meant for a caller about to write the image.
TEST(CachePaths, ImagePathDeletesTheFileAlreadyThere)
{
	tntest::TestRoot root(kApp);
	ASSERT_EQ(preference_set_int("mode", 0x100), PREFERENCE_ERROR_NONE);
	const std::string first = take(tn_lib_path_get_image_path("cover1"));
	EXPECT_NE(first.find("/http/images/cover1.png"), std::string::npos) << first;
	// Works without a mkdir only because the builder has already made the images directory.
	write(first, "old image");
	ASSERT_TRUE(exists(first));
	const std::string second = take(tn_lib_path_get_image_path("cover1"));
	EXPECT_EQ(second, first);
	EXPECT_FALSE(exists(first)) << "the second caller writes a fresh image";
}

TEST(CachePaths, ContextSearchTakesTheFirstMatchingPageByName)
{
	tntest::TestRoot root(kApp);
	const std::string list = app_dir(app_get_cache_path) + "/http/list";
	/* A damaged page nested deeper than the parser's stack can take. */
	const std::string deep = "{\"context_uri\": \"tunelox:album:1\", \"items\": " + std::string(200000, '[');
	// The first four folders sort before the matches and must be passed over without ending the
	// search. Both d-match and e-match fit, so the answer shows that the earlier name wins.
	const struct {
		const char *dir;
		std::string page;
	} pages[] = {
		{"a-broken", "{\"context_uri\": \"tunelox:album:1\""}, /* does not parse */
		{"a-deep", deep},
		{"b-array", "[\"tunelox:album:1\"]"},
		{"c-other", "{\"context_uri\": \"tunelox:album:2\"}"},
		{"d-match", "{\"context_uri\": \"tunelox:album:1\", \"items\": []}"},
		{"e-match", "{\"context_uri\": \"tunelox:album:1\"}"},
	};
	for (const auto &p : pages) {
		ASSERT_EQ(system(("mkdir -p '" + list + "/" + p.dir + "'").c_str()), 0);
		write(list + "/" + p.dir + "/page_001", p.page);
	}
	EXPECT_EQ(take(tn_lib_path_find_cached_list_by_context_uri("tunelox:album:1", 1)), list + "/d-match/page_001");
	EXPECT_TRUE(root.log_has("a-deep/page_001]: nested too deeply"));
	// The number picks the file in each folder: 2 asks for page_002, and only page_001 was
	// written.
	EXPECT_EQ(tn_lib_path_find_cached_list_by_context_uri("tunelox:album:1", 2), nullptr) << "no such page";
	EXPECT_EQ(tn_lib_path_find_cached_list_by_context_uri("tunelox:album:9", 1), nullptr);
	EXPECT_EQ(tn_lib_path_find_cached_list_by_context_uri("", 1), nullptr);
}
