/* The offline maps and the login blob: round trips, damaged files that load
 * nothing and say so, saves that fail without touching the previous map,
 * and the download state shown for a track. */
#include <app_preference.h>
#include <tn-library-path-helper.h>
#include <tqc-login-blob.h>
#include <tqc-prefetch-json.h>

#include "test_root.h"

#include <gtest/gtest.h>
#include <json-glib/json-glib.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

const char *kApp = "com.tunelox.w-tunelox.server";

// Takes over a malloc'ed string and frees it. Null and an empty string both come back as "".
std::string take(char *s)
{
	std::string r = s ? s : "";
	free(s);
	return r;
}

// Joins without adding a slash, so the directory itself has to end in one. A name with a leading
// slash, as the login blob test passes, gives a double slash, which a path lookup treats as one.
std::string offline(const std::string &name)
{
	return take(tn_lib_path_get_xeng_offline_cache()) + name;
}

// Puts content in place without going through the library, so a test can plant damaged files.
// Length comes from text.size(), so zero bytes inside the text are written too.
void write(const std::string &path, const std::string &text)
{
	FILE *f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr) << path;
	fwrite(text.data(), 1, text.size(), f);
	fclose(f);
}

// Allocated with calloc and strdup because tqc_prefetch_json_free_prefetch_map later releases the
// record together with its uri.
tqc_prefetch_request_s *request(const char *uri, bool enabled, int state, int total, int index)
{
	tqc_prefetch_request_s *r = static_cast<tqc_prefetch_request_s *>(calloc(1, sizeof(*r)));
	r->uri = uri ? strdup(uri) : nullptr;
	r->enabled = enabled;
	r->state = state;
	r->total = total;
	r->index = index;
	return r;
}

// A null content or metadata means the record lacks that key; uri must be given, as it is copied
// unconditionally. The caller, or the table it is put in, owns the result.
tqc_storage_key_s *storage_key(const char *uri, const char *content, const char *metadata, bool downloaded)
{
	tqc_storage_key_s *k = static_cast<tqc_storage_key_s *>(calloc(1, sizeof(*k)));
	k->uri = strdup(uri);
	k->content_key = content ? strdup(content) : nullptr;
	k->metadata_key = metadata ? strdup(metadata) : nullptr;
	k->is_downloaded = downloaded;
	return k;
}

/* Runs fn with writes of more than a few bytes failing (EFBIG), as a full
 * disk would make them fail; root ignores file modes, not this limit. */
template <typename F> int with_failing_writes(F fn)
{
	struct rlimit old;
	getrlimit(RLIMIT_FSIZE, &old);
	// Exceeding the limit raises SIGXFSZ, which by default ends the process; ignored, the write
	// fails with EFBIG instead.
	signal(SIGXFSZ, SIG_IGN);
	// Lowers just the soft limit, to 8 bytes; keeping the hard one is what lets an ordinary user
	// raise it again. fn must write more than 8 bytes to one file to fail.
	struct rlimit small = {8, old.rlim_max};
	setrlimit(RLIMIT_FSIZE, &small);
	int ret = fn();
	// The limit holds for the whole process, so it is lifted right after fn, before anything else
	// has to write.
	setrlimit(RLIMIT_FSIZE, &old);
	return ret;
}

// The root is made anew for each test, so no map or blob is left over from another one.
class OfflineMaps : public ::testing::Test {
protected:
	tntest::TestRoot root{kApp};
	void SetUp() override { ASSERT_EQ(preference_set_int("mode", 0x100), PREFERENCE_ERROR_NONE); }
};

} // namespace

// Checks the written text byte for byte, then loads it into a list that already has an entry and
// runs the queries on the combined list.
TEST_F(OfflineMaps, RequestMapSavesAndLoadsBack)
{
	GList *list = nullptr;
	list = g_list_append(list, request("tunelox:playlist:a", true, 0x100, 12, 0));
	list = g_list_append(list, request("tunelox:album:\"b\"", false, 1, 3, 2));
	ASSERT_EQ(tqc_prefetch_json_save_prefetch_map(list), 0);
	// Frees the records with the list and sets the caller's pointer to null.
	tqc_prefetch_json_free_prefetch_map(&list);
	EXPECT_EQ(list, nullptr);

	// State 0x100 is written as the decimal 256, and the quotes in the second uri are escaped.
	EXPECT_EQ(tntest::read_file(offline("requestMap")),
		  "{\"version\":1,\"items\":[{\"uri\":\"tunelox:playlist:a\",\"enabled\":true,\"state\":256,"
		  "\"total\":12,\"index\":0},{\"uri\":\"tunelox:album:\\\"b\\\"\",\"enabled\":false,\"state\":1,"
		  "\"total\":3,\"index\":2}]}");

	/* Loading appends to what the list holds. */
	list = g_list_append(nullptr, request("kept", true, 2, 1, 0));
	ASSERT_EQ(tqc_prefetch_json_load_prefetch_map(&list), 0);
	// One kept entry plus two loaded ones; the loaded ones follow in file order, at positions 1
	// and 2.
	ASSERT_EQ(g_list_length(list), 3u);
	auto *a = static_cast<tqc_prefetch_request_s *>(g_list_nth_data(list, 1));
	auto *b = static_cast<tqc_prefetch_request_s *>(g_list_nth_data(list, 2));
	EXPECT_STREQ(a->uri, "tunelox:playlist:a");
	EXPECT_EQ(a->enabled, 1);
	EXPECT_EQ(a->state, 0x100);
	EXPECT_EQ(a->total, 12);
	EXPECT_STREQ(b->uri, "tunelox:album:\"b\"");
	EXPECT_EQ(b->enabled, 0);
	EXPECT_EQ(b->index, 2);

	int total = -1;
	EXPECT_EQ(tqc_prefetch_json_get_progress(list, "tunelox:playlist:a", &total), 0);
	EXPECT_EQ(total, 12);
	total = -1;
	// An unknown uri is no error: the call returns 0 and leaves total untouched, which the -1 set
	// before shows. A null list is an error.
	EXPECT_EQ(tqc_prefetch_json_get_progress(list, "nothing", &total), 0);
	EXPECT_EQ(total, -1);
	EXPECT_EQ(tqc_prefetch_json_get_progress(nullptr, "x", &total), -1);
	// The album's state is 1, but a disabled request reports 0 whatever its state.
	EXPECT_EQ(tqc_prefetch_json_get_group_item_state(list, "tunelox:album:\"b\""), 0) << "not enabled";
	EXPECT_EQ(tqc_prefetch_json_get_group_item_state(list, "tunelox:playlist:a"), 0x100);
	list = g_list_append(list, request("q", true, 1, 1, 0));
	// Of the four entries, "kept" has state 2, the playlist 0x100, and the album has state 1 but
	// is disabled; that leaves "q", so the size is 1.
	EXPECT_EQ(tqc_prefetch_json_get_queue_size(list), 1) << "enabled and queued only";
	tqc_prefetch_json_free_prefetch_map(&list);
}

// Both loaders read the same damaged text and must agree on result and log. A damaged item makes
// the whole map load nothing, even when a good item comes before it.
TEST_F(OfflineMaps, DamagedMapsLoadNothingAndSaySo)
{
	/* Nesting the parser's recursion cannot take is refused unparsed, also
	 * behind a quote that a single-quoted string or a comment would hide. */
	const std::string deep = "{\"version\":1,\"items\":" + std::string(200000, '[');
	const std::string quoted = "{\"version\":1,'x':'\"',\"items\":" + std::string(200000, '[');
	const std::string commented = "{\"version\":1,/*\"*/\"items\":" + std::string(200000, '[');
	// One kind of damage with the result and log text both loaders must give. A different version
	// is not an error: it returns 0, but still loads nothing.
	struct Case {
		const char *what;
		const char *text;
		int result;
		const char *log;
	} cases[] = {
		{"version 2", "{\"version\":2,\"items\":[{\"uri\":\"u\",\"enabled\":true,\"state\":1}]}", 0,
		 "!!version mismatched!!"},
		{"truncated", "{\"version\":1,\"items\":[{\"uri\":\"u\",\"enab", -1, "parse error"},
		{"empty file", "", -1, "no JSON object"},
		{"root array", "[1,2]", -1, "no JSON object"},
		{"version text", "{\"version\":\"1\",\"items\":[]}", -1, "wrong member types"},
		{"items object", "{\"version\":1,\"items\":{}}", -1, "wrong member types"},
		{"member types", "{\"version\":1,\"items\":[{\"uri\":\"u\",\"state\":1},"
				 "{\"uri\":\"v\",\"state\":\"1\",\"is_downloaded\":\"no\"}]}",
		 -1, "has wrong types"},
		{"item number", "{\"version\":1,\"items\":[{\"uri\":\"u\"},7]}", -1, "has wrong types"},
		{"uri number", "{\"version\":1,\"items\":[{\"uri\":5}]}", -1, "has wrong types"},
		{"nested too deeply", deep.c_str(), -1, "parse error [nested too deeply]"},
		{"single-quoted", quoted.c_str(), -1, "parse error [single-quoted string or comment]"},
		{"comment", commented.c_str(), -1, "parse error [single-quoted string or comment]"},
	};
	for (const Case &c : cases) {
		write(offline("requestMap"), c.text);
		write(offline("storageKeyMap"), c.text);
		GList *list = nullptr;
		EXPECT_EQ(tqc_prefetch_json_load_prefetch_map(&list), c.result) << c.what;
		EXPECT_EQ(list, nullptr) << c.what;
		// This loader stores a table even when it returns -1, so the caller has to free it on
		// failure too, while the list above stays null.
		GHashTable *table = nullptr;
		EXPECT_EQ(tqc_prefetch_json_load_storage_key_map(&table), c.result) << c.what;
		ASSERT_NE(table, nullptr) << c.what << ": the empty table stays stored";
		EXPECT_EQ(g_hash_table_size(table), 0u) << c.what;
		tqc_prefetch_json_free_storage_key_map(&table);
		EXPECT_TRUE(root.log_has(c.log)) << c.what;
	}
	/* A storage record needs its URI: it is the table's key. */
	write(offline("storageKeyMap"), "{\"version\":1,\"items\":[{\"content\":\"c\"}]}");
	GHashTable *table = nullptr;
	EXPECT_EQ(tqc_prefetch_json_load_storage_key_map(&table), -1);
	EXPECT_EQ(g_hash_table_size(table), 0u);
	tqc_prefetch_json_free_storage_key_map(&table);

	// The last damaged text is still there; without the file the loader fails with -1 as well, not
	// with an empty success.
	unlink(offline("requestMap").c_str());
	GList *list = nullptr;
	EXPECT_EQ(tqc_prefetch_json_load_prefetch_map(&list), -1) << "no map";
	/* GLib's message for the missing file, as json-glib gives it. */
	EXPECT_TRUE(root.log_has("parse error [Failed to open file “" + offline("requestMap") +
				 "”: No such file or directory]"));
	// With nowhere to store the list the call is refused.
	EXPECT_EQ(tqc_prefetch_json_load_prefetch_map(nullptr), -1);
}

// Saves all three maps, then repeats the saves under the write limit: they must return -1 and
// leave the files exactly as they were.
TEST_F(OfflineMaps, FailedSaveLeavesThePreviousMap)
{
	GList *list = g_list_append(nullptr, request("tunelox:playlist:old", true, 0x100, 1, 0));
	ASSERT_EQ(tqc_prefetch_json_save_prefetch_map(list), 0);
	// The table owns its keys, freed with free, and its records. The lambda adapts the library's
	// free function to the gpointer argument GLib passes.
	GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, free, [](gpointer p) {
		tqc_prefetch_json_free_storage_key_map_data(static_cast<tqc_storage_key_s *>(p));
	});
	g_hash_table_replace(table, strdup("t"), storage_key("t", "c", "m", true));
	ASSERT_EQ(tqc_prefetch_json_save_storage_key_map(table), 0);
	GList *t1 = g_list_append(nullptr, (gpointer) "t1");
	ASSERT_EQ(tqc_prefetch_json_update_track_list("g", t1), 0);
	// Frees just the links: the track names are string literals.
	g_list_free(t1);
	// The three files as they were before any failure, to compare with afterwards.
	const std::string req = tntest::read_file(offline("requestMap"));
	const std::string keys = tntest::read_file(offline("storageKeyMap"));
	const std::string tracks = tntest::read_file(offline("trackMap"));

	auto *r = static_cast<tqc_prefetch_request_s *>(list->data);
	free(r->uri);
	// A new uri, so that a save that got through would show as a changed file. The old one is
	// freed because the record owns it.
	r->uri = strdup("tunelox:playlist:new");
	// Any of the three maps is longer than the 8 bytes allowed, so writing it cannot succeed.
	EXPECT_EQ(with_failing_writes([&] { return tqc_prefetch_json_save_prefetch_map(list); }), -1);
	EXPECT_EQ(with_failing_writes([&] { return tqc_prefetch_json_save_storage_key_map(table); }), -1);
	GList *t2 = g_list_append(nullptr, (gpointer) "t2");
	EXPECT_EQ(with_failing_writes([&] { return tqc_prefetch_json_update_track_list("g", t2); }), -1);
	g_list_free(t2);
	EXPECT_EQ(tntest::read_file(offline("requestMap")), req);
	EXPECT_EQ(tntest::read_file(offline("storageKeyMap")), keys);
	EXPECT_EQ(tntest::read_file(offline("trackMap")), tracks);

	/* An empty list is refused and leaves the map too. */
	EXPECT_EQ(tqc_prefetch_json_save_prefetch_map(nullptr), -1);
	EXPECT_EQ(tntest::read_file(offline("requestMap")), req);
	tqc_prefetch_json_free_prefetch_map(&list);
	tqc_prefetch_json_free_storage_key_map(&table);
}

// Keys that are absent must stay absent in the file and come back null, not turn into empty texts.
TEST_F(OfflineMaps, StorageKeysRoundTripWithoutAbsentKeys)
{
	GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, free, [](gpointer p) {
		tqc_prefetch_json_free_storage_key_map_data(static_cast<tqc_storage_key_s *>(p));
	});
	// The table takes over both the copied key and the record.
	g_hash_table_replace(table, strdup("tunelox:track:1"), storage_key("tunelox:track:1", "c1", nullptr, false));
	ASSERT_EQ(tqc_prefetch_json_save_storage_key_map(table), 0);
	tqc_prefetch_json_free_storage_key_map(&table);
	// The null metadata key is left out altogether, while is_downloaded is written even when
	// false.
	EXPECT_EQ(tntest::read_file(offline("storageKeyMap")),
		  "{\"version\":1,\"items\":[{\"uri\":\"tunelox:track:1\",\"content\":\"c1\",\"is_downloaded\":false}]}");

	/* A later item with the same URI replaces the earlier one. */
	write(offline("storageKeyMap"), "{\"version\":1,\"items\":[{\"uri\":\"u\",\"content\":\"old\"},"
					"{\"uri\":\"tunelox:track:1\",\"content\":\"c1\"},"
					"{\"uri\":\"u\",\"content\":\"new\",\"metadata\":\"m\",\"is_downloaded\":true}]}");
	ASSERT_EQ(tqc_prefetch_json_load_storage_key_map(&table), 0);
	// Three items but two different URIs, hence two entries.
	ASSERT_EQ(g_hash_table_size(table), 2u);
	auto *t1 = static_cast<tqc_storage_key_s *>(g_hash_table_lookup(table, "tunelox:track:1"));
	ASSERT_NE(t1, nullptr);
	EXPECT_STREQ(t1->content_key, "c1");
	// This item gave neither metadata nor is_downloaded: they load as null and 0.
	EXPECT_EQ(t1->metadata_key, nullptr);
	EXPECT_EQ(t1->is_downloaded, 0);
	auto *u = static_cast<tqc_storage_key_s *>(g_hash_table_lookup(table, "u"));
	// From the last item with uri "u"; its "old" content is gone.
	EXPECT_STREQ(u->content_key, "new");
	EXPECT_STREQ(u->metadata_key, "m");
	EXPECT_EQ(u->is_downloaded, 1);
	tqc_prefetch_json_free_storage_key_map(&table);
	EXPECT_EQ(table, nullptr);
}

// Runs a series of updates and checks the file they leave, then how loading and updating treat
// damaged files.
TEST_F(OfflineMaps, TrackMapUpdatesKeepOneElementPerGroup)
{
	GList *none = nullptr;
	/* No file and no tracks: a bare root. */
	ASSERT_EQ(tqc_prefetch_json_update_track_list("g0", none), 0);
	// A group without tracks that has no element yet gets none, so even "items" is missing.
	EXPECT_EQ(tntest::read_file(offline("trackMap")), "{\"version\":1}");

	// The null entry between "a" and "b" must not make the update fail.
	GList *ab = g_list_append(g_list_append(g_list_append(nullptr, (gpointer) "a"), nullptr), (gpointer) "b");
	GList *c = g_list_append(nullptr, (gpointer) "c");
	ASSERT_EQ(tqc_prefetch_json_update_track_list("g1", ab), 0);
	ASSERT_EQ(tqc_prefetch_json_update_track_list("g2", c), 0);
	// An update moves its group to the end, so the order goes g1, then g1 g2, then g2 g1 here, and
	// g1 g2 after the next update.
	ASSERT_EQ(tqc_prefetch_json_update_track_list("g1", c), 0);
	// Unlike g0 above, g2 already has an element, so updating it with no tracks keeps the element
	// with an empty array.
	ASSERT_EQ(tqc_prefetch_json_update_track_list("g2", none), 0);
	EXPECT_EQ(tntest::read_file(offline("trackMap")),
		  "{\"version\":1,\"items\":[{\"uri\":\"g1\",\"tracks\":[\"c\"]},{\"uri\":\"g2\",\"tracks\":[]}]}");
	g_list_free(ab);
	g_list_free(c);

	GList *groups = nullptr;
	ASSERT_EQ(tqc_prefetch_json_load_track_map(&groups), 0);
	ASSERT_EQ(g_list_length(groups), 2u);
	auto *g1 = static_cast<tqc_track_group_s *>(groups->data);
	EXPECT_STREQ(g1->uri, "g1");
	ASSERT_EQ(g1->count, 1);
	EXPECT_STREQ(g1->tracks[0], "c");
	EXPECT_EQ(static_cast<tqc_track_group_s *>(groups->next->data)->count, 0);
	// Also resets groups to null, so the loads below start from an empty list.
	EXPECT_EQ(tqc_prefetch_json_free_track_map(&groups), 0);
	EXPECT_EQ(groups, nullptr);

	/* Damaged track maps load nothing; one whose shape is broken is left
	 * alone by updates too. A bad group is replaced by its update. */
	const struct {
		std::string text;
		bool updatable;
	} damaged[] = {
		{"{\"items\":[{\"uri\":\"g\",\"tracks\":[1]}]}", true},
		{"{\"items\":{}}", false},
		{"{\"items\":[", false},
		{"[]", false},
		{"{\"items\":" + std::string(200000, '['), false},
	};
	for (const auto &d : damaged) {
		// Shortened for the failure message, as one of the texts has 200000 brackets.
		const std::string what = d.text.substr(0, 40);
		write(offline("trackMap"), d.text);
		EXPECT_EQ(tqc_prefetch_json_load_track_map(&groups), -1) << what;
		EXPECT_EQ(groups, nullptr) << what;
		// The update for "g" passes no tracks, so the repaired file ends with an empty array. It
		// has no "version" because the damaged one had none and the update adds none.
		EXPECT_EQ(tqc_prefetch_json_update_track_list("g", none), d.updatable ? 0 : -1) << what;
		if (!d.updatable)
			EXPECT_EQ(tntest::read_file(offline("trackMap")), d.text) << what;
		else
			EXPECT_EQ(tntest::read_file(offline("trackMap")), "{\"items\":[{\"uri\":\"g\",\"tracks\":[]}]}");
	}
	/* Items that are no objects are skipped; the version is not checked. */
	write(offline("trackMap"), "{\"version\":9,\"items\":[3,{\"uri\":\"g\"}]}");
	// The number 3 is skipped and the object is kept; without a "tracks" member its tracks pointer
	// is null. Version 9 loads here, whereas the other two maps load nothing for a foreign
	// version.
	ASSERT_EQ(tqc_prefetch_json_load_track_map(&groups), 0);
	ASSERT_EQ(g_list_length(groups), 1u);
	EXPECT_EQ(static_cast<tqc_track_group_s *>(groups->data)->tracks, nullptr);
	tqc_prefetch_json_free_track_map(&groups);

	unlink(offline("trackMap").c_str());
	// A missing file fails the load, though an update, as at the start of this test, creates one.
	EXPECT_EQ(tqc_prefetch_json_load_track_map(&groups), -1);
	EXPECT_TRUE(root.log_has("no track map file"));
}

// A track marked downloaded with both its files present gives 0x100 whatever the group says.
// Otherwise an enabled group decides: states 1 and 2 give 1, 0x100 and 0x110 give 0x110, and 0 and
// 3 give 0. A disabled group gives 0.
TEST_F(OfflineMaps, TrackStateFromMapsAndStorageFiles)
{
	/* Storage files: "full" has both, "half" only its content. */
	for (const char *f : {"c-full.tn", "m-full.tn", "c-half.tn"})
		write(offline(f), "x");
	// The keys are given without the ".tn" of the files made above. For example, "c-gone" has no
	// file, so the group's 0x100 turns into 0x110.
	struct Case {
		const char *what;
		int group_state; /* -1: group not in the list */
		bool enabled;
		const char *content, *metadata;
		bool downloaded;
		int expected;
	} cases[] = {
		{"files there, downloaded, group stopped", 3, true, "c-full", "m-full", true, 0x100},
		{"files there, downloaded, no group", -1, true, "c-full", "m-full", true, 0x100},
		{"files there but not marked downloaded", 2, true, "c-full", "m-full", false, 1},
		{"files deleted, group downloaded", 0x100, true, "c-gone", "m-gone", true, 0x110},
		{"metadata file missing, group reserved", 0x110, true, "c-half", "m-gone", true, 0x110},
		{"no metadata key, group downloading", 2, true, "c-full", nullptr, true, 1},
		{"group queued", 1, true, nullptr, nullptr, false, 1},
		{"group stopped", 3, true, nullptr, nullptr, false, 0},
		{"group none", 0, true, nullptr, nullptr, false, 0},
		{"group downloaded but disabled", 0x100, false, nullptr, nullptr, false, 0},
		{"key climbing out", 0x100, true, "../c-full", "m-full", true, 0x110},
	};
	for (const Case &c : cases) {
		// An unrelated request comes first, so the group has to be found by uri: taking this
		// entry's state 2 would give 1 where the stopped group expects 0.
		GList *list = g_list_append(nullptr, request("other", true, 2, 1, 0));
		// State 0 still adds an entry; -1 leaves the group out of the list.
		if (c.group_state >= 0)
			list = g_list_append(list, request("group", c.enabled, c.group_state, 5, 0));
		GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, free, [](gpointer p) {
			tqc_prefetch_json_free_storage_key_map_data(static_cast<tqc_storage_key_s *>(p));
		});
		// With neither key the track gets no record, so the table stays empty and the group's
		// state decides.
		if (c.content || c.metadata)
			g_hash_table_replace(table, strdup("track"), storage_key("track", c.content, c.metadata, c.downloaded));
		EXPECT_EQ(tqc_prefetch_json_get_track_state(list, table, "group", "track"), c.expected) << c.what;
		tqc_prefetch_json_free_prefetch_map(&list);
		tqc_prefetch_json_free_storage_key_map(&table);
	}
	/* Missing arguments. */
	GList *list = g_list_append(nullptr, request("group", true, 0x100, 5, 0));
	// No table counts like a track without a record: the group's 0x100 gives 0x110. A null track
	// or a null list gives 0.
	EXPECT_EQ(tqc_prefetch_json_get_track_state(list, nullptr, "group", "track"), 0x110) << "no table";
	EXPECT_EQ(tqc_prefetch_json_get_track_state(list, nullptr, "group", nullptr), 0);
	EXPECT_EQ(tqc_prefetch_json_get_track_state(nullptr, nullptr, "group", "track"), 0);
	tqc_prefetch_json_free_prefetch_map(&list);

	// A playlist needs just its metadata file, and "m-full.tn" exists, while a track without a
	// content key does not count as present. The downloaded flag is false here, so the playlist
	// check does not depend on it.
	tqc_storage_key_s *meta = storage_key("p", nullptr, "m-full", false);
	EXPECT_TRUE(tqc_prefetch_json_is_offline_playlist_metadata_exist(meta));
	EXPECT_FALSE(tqc_prefetch_json_is_offline_track_exist(meta));
	tqc_prefetch_json_free_storage_key_map_data(meta);
}

// Covers the missing file, the file mode, the length limit, failing saves and what reaches the
// log.
TEST_F(OfflineMaps, LoginBlobIsKeptPrivateAndWhole)
{
	const std::string path = offline("/tn_login_blob");
	char *blob = nullptr;
	// Having no saved login is a success with a null blob, unlike the oversized file further down,
	// which returns -1.
	EXPECT_EQ(tqc_common_get_saved_login_blob(&blob), 0) << "no file";
	EXPECT_EQ(blob, nullptr);

	ASSERT_EQ(tqc_common_save_login_blob("secret-blob-value"), 0);
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	// The mask drops the file type bits; reading and writing for the owner is all that may remain.
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	EXPECT_EQ(tntest::read_file(path), "secret-blob-value") << "no terminator";
	ASSERT_EQ(tqc_common_get_saved_login_blob(&blob), 0);
	// The file holds no terminator, so the loader adds one. The caller frees the blob.
	EXPECT_STREQ(blob, "secret-blob-value");
	free(blob);
	// Reset after the free, so that a later check sees what the next load stored and not an old
	// pointer.
	blob = nullptr;

	ASSERT_EQ(tqc_common_save_login_blob(nullptr), 0);
	ASSERT_EQ(tqc_common_get_saved_login_blob(&blob), 0);
	// Not null as with no file: saving null leaves an empty file, and the two cases read back
	// differently.
	EXPECT_STREQ(blob, "") << "saved as none reads back empty";
	free(blob);
	blob = nullptr;

	/* Up to the first zero byte; exactly 1023 bytes is a blob, more is not. */
	write(path, std::string("ab\0cd", 5));
	ASSERT_EQ(tqc_common_get_saved_login_blob(&blob), 0);
	// The five bytes were written whole, thanks to the explicit length; reading stops at the zero
	// byte after "ab".
	EXPECT_STREQ(blob, "ab");
	free(blob);
	blob = nullptr;
	// The limit from both sides: 1023 bytes load in full, while 1024 are refused and not cut
	// short.
	write(path, std::string(1023, 'k'));
	ASSERT_EQ(tqc_common_get_saved_login_blob(&blob), 0);
	EXPECT_EQ(strlen(blob), 1023u);
	free(blob);
	blob = nullptr;
	write(path, std::string(1024, 'k'));
	EXPECT_EQ(tqc_common_get_saved_login_blob(&blob), -1);
	EXPECT_EQ(blob, nullptr);
	// Saving applies the same limit, so a blob too long to be read back is not accepted.
	EXPECT_EQ(tqc_common_save_login_blob(std::string(1024, 'k').c_str()), -1);

	/* A failed save reports it and keeps the stored login. */
	ASSERT_EQ(tqc_common_save_login_blob("stored"), 0);
	// These 19 bytes exceed the 8 the limit allows; a text as short as "stored", with 6, would fit
	// and not fail.
	EXPECT_EQ(with_failing_writes([] { return tqc_common_save_login_blob("a-newer-longer-blob"); }), -1);
	EXPECT_EQ(tntest::read_file(path), "stored");
	EXPECT_EQ(tqc_common_get_saved_login_blob(nullptr), -1);
	// Checked at the end, so the log covers the saves and loads above, including the failed ones.
	EXPECT_FALSE(root.log_has("secret-blob-value")) << "the blob is never logged";
	EXPECT_FALSE(root.log_has("stored"));
}
