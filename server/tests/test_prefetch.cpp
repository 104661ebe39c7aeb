/* Offline downloads through the running service: the client library as a
 * real client on the message port, the engine stand-in downloading through
 * the service's storage callbacks, the demo backend for the login and (over
 * HTTPS) the Web API checks of the sync policy, and the host's storage,
 * network, device, notification and preference records. The stand-in's
 * prefetch.hold state keeps a download where it is. A small file system
 * over the offline folder makes a download run out of room. */
#include <app_preference.h>
#include <tn-library-path-helper.h>
#include <tnhost.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>
#include <tqc-notification.h>
#include <tqc-prefetch-json.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine_test_support.h"
#include "provision_test_support.h"
#include "service_test_support.h"
#include "small_fs.h"

using enginetest::engine_calls;
using namespace svctest;

namespace {

const char *const kListA = "tunelox:playlist:offline-a";
const char *const kListB = "tunelox:playlist:offline-b";
const char *const kTrack1 = "tunelox:track:0001";
const char *const kTrack2 = "tunelox:track:0002";
const char *const kTrack3 = "tunelox:track:0003";

struct Observed {
	std::vector<std::pair<int, int>> events;            /* (id, value) */
	std::vector<std::pair<std::string, int>> states;    /* 1018: (uri, state) */
};

void on_event(int event, void *payload, void *user_data)
{
	int value = event == TQC_EVENT_ERROR || event == TQC_EVENT_ALERT
			    ? static_cast<tqc_event_error_s *>(payload)->value
			    : TQC_EVENT_VALUE(payload);
	static_cast<Observed *>(user_data)->events.push_back({event, value});
}

void on_prefetch_event(int event, void *payload, void *user_data)
{
	if (event != TQC_EVENT_PREFETCH_STATE_CHANGED || !payload)
		return;
	tqc_prefetch_state_s *s = static_cast<tqc_prefetch_state_s *>(payload);
	static_cast<Observed *>(user_data)->states.push_back({s->uri ? s->uri : "(none)", s->state});
}

std::vector<std::string> dir_entries(const std::string &dir)
{
	std::vector<std::string> names;
	DIR *d = opendir(dir.c_str());
	if (!d)
		return names;
	while (struct dirent *e = readdir(d))
		if (e->d_name[0] != '.')
			names.push_back(e->d_name);
	closedir(d);
	return names;
}

int count_suffix(const std::vector<std::string> &names, const std::string &suffix)
{
	int n = 0;
	for (const std::string &s : names)
		if (s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
			n++;
	return n;
}

/* Log lines of the prefetch tag holding text, in order, with their
 * message only. */
std::vector<std::string> log_messages(const std::string &log, const std::string &marker)
{
	std::vector<std::string> out;
	size_t pos = 0;
	while ((pos = log.find(marker, pos)) != std::string::npos) {
		size_t end = log.find('\n', pos);
		std::string line = log.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
		size_t esc = line.find("\033[0m");
		out.push_back(esc == std::string::npos ? line : line.substr(0, esc));
		pos = end == std::string::npos ? log.size() : end;
	}
	return out;
}

struct Prefetch : ::testing::Test {
	tntest::TestRoot root;
	enginetest::Backend backend;
	Observed seen;
	pid_t service = -1;
	std::string offline_dir;
	tntest::SmallFs small_fs;

	void SetUp() override
	{
		attach_as(kMain, kPackage);
		enginetest::prepare_stored_login(root, &backend);
		if (HasFatalFailure())
			return;
		char *dir = tn_lib_path_get_xeng_offline_cache();
		ASSERT_NE(nullptr, dir);
		offline_dir = dir;
		free(dir);
	}
	void TearDown() override { stop(); }

	/* The first list page of a playlist, as the list requests leave it
	 * (written once the service runs: its start-up may clear the cache). */
	void write_page(const char *uri, int total)
	{
		char *path = tn_lib_path_get_normal_list(uri, 0, 0);
		ASSERT_NE(nullptr, path);
		std::string json = "{\"offset\":0,\"limit\":20,\"total\":" + std::to_string(total) +
				   ",\"context_uri\":\"" + uri + "\",\"items\":[]}";
		ASSERT_EQ(0, tnhost_write_file_atomic(path, json.data(), json.size(), 0600));
		free(path);
	}
	void start(std::vector<std::string> env = {})
	{
		env.push_back("TN_TEST_PREFETCH_QUEUE_DELAY_MS=100");
		service = start_service(env);
		ASSERT_GT(service, 0);
		tqc_client_set_playback_event_callback(on_event, &seen);
		tqc_client_set_prefetch_event_callback(on_prefetch_event, &seen);
		tqc_client_init();
		ASSERT_TRUE(tntest::run_until(
			[&] {
				return pref_int(TQC_PREF_SERVICE_STATE) == TN_SVC_STATE_AVAILABLE &&
				       engine_calls(root, "catalogue") > 0;
			},
			20000))
			<< "engine logged in";
		write_page(kListA, 3);
		write_page(kListB, 3);
	}
	void stop() { stop_client_and_service(&service); }
	void hold(bool on) { tnhost_state_set("engine", NULL, "prefetch.hold", on ? "true" : "false"); }
	/* uri asked for and held by the engine in the middle of its download. */
	void request_held(const char *uri, int index = 0)
	{
		hold(true);
		ASSERT_EQ(0, tn_client_prefetch_request(uri, index, 1, 1));
		ASSERT_TRUE(wait_state(uri, TNCS_PREFETCH_STATE_DOWNLOADING)) << root.log();
	}
	/* uri asked for behind another download. */
	void request_queued(const char *uri)
	{
		ASSERT_EQ(0, tn_client_prefetch_request(uri, 0, 1, 1));
		ASSERT_TRUE(wait_state(uri, TNCS_PREFETCH_STATE_QUEUED)) << root.log();
	}
	/* A downloaded from index_a, then B downloading from index_b, held. */
	void download_a_then_hold_b(int index_a = 0, int index_b = 0)
	{
		ASSERT_NO_FATAL_FAILURE(start());
		ASSERT_EQ(0, tn_client_prefetch_request(kListA, index_a, 1, 1));
		ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_DOWNLOADED)) << root.log();
		request_held(kListB, index_b);
	}
	int state_count(const std::string &uri, int state) const
	{
		int n = 0;
		for (const auto &s : seen.states)
			if (s.first == uri && s.second == state)
				n++;
		return n;
	}
	int event_count(int id, int value = -1) const
	{
		int n = 0;
		for (const auto &e : seen.events)
			if (e.first == id && (value < 0 || e.second == value))
				n++;
		return n;
	}
	bool wait_state(const std::string &uri, int state, int n = 1, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return state_count(uri, state) >= n; }, timeout_ms);
	}
	std::string notification(const char *tag) const
	{
		return tntest::read_file(root.file(std::string("run/notifications/") + tag + ".json"));
	}
	/* requestMap's record of uri: (enabled, state), or (-1, -1). */
	std::pair<int, int> request_record(const char *uri) const
	{
		GList *list = NULL;
		tqc_prefetch_json_load_prefetch_map(&list);
		std::pair<int, int> r = {-1, -1};
		for (GList *l = list; l; l = l->next) {
			tqc_prefetch_request_s *q = static_cast<tqc_prefetch_request_s *>(l->data);
			if (q->uri && strcmp(q->uri, uri) == 0)
				r = {q->enabled, q->state};
		}
		tqc_prefetch_json_free_prefetch_map(&list);
		return r;
	}
};

/* A whole playlist: its queued and downloading states, the published
 * progress after every step, one notification text per finished track,
 * the storage files and maps on disk, the done notification and the state
 * events with their index. */
TEST_F(Prefetch, PlaylistDownloadsStepByStep)
{
	start();
	ASSERT_EQ(0, tn_client_prefetch_request(kListA, 0, 1, 1));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_DOWNLOADED)) << root.log();

	/* The published progress, in order. */
	const std::vector<std::string> expected_status = {
		std::string("group status [") + kListA + "/3/0]",
		"track status [/0]",
		std::string("group status [") + kListA + "/3/0]",
		std::string("track status [") + kTrack1 + "/0]",
		std::string("track status [") + kTrack1 + "/1000]",
		std::string("group status [") + kListA + "/3/1]",
		std::string("track status [") + kTrack2 + "/0]",
		std::string("track status [") + kTrack2 + "/1000]",
		std::string("group status [") + kListA + "/3/2]",
		std::string("track status [") + kTrack3 + "/0]",
		std::string("track status [") + kTrack3 + "/1000]",
		"group status [/0/0]",
	};
	std::vector<std::string> status;
	for (const std::string &m : log_messages(root.log(), "status [")) {
		/* the word before the marker: "group" or "track" (other
		 * modules' "status [" lines, the exit policy's, are not these) */
		size_t at = root.log().find(m);
		std::string word = root.log().substr(at - 6, 5);
		if (word == "group" || word == "track")
			status.push_back(word + " " + m);
	}
	/* Start-up publishes empty statuses first. */
	while (!status.empty() && status.front() != expected_status.front())
		status.erase(status.begin());
	ASSERT_GE(status.size(), expected_status.size());
	for (size_t i = 0; i < expected_status.size(); i++)
		EXPECT_EQ(expected_status[i], status[i]) << i;
	EXPECT_EQ("/0/0", pref_str(TQC_PREF_PREFETCH_GROUP_STATUS));

	/* One notification text per finished track, then the done one. */
	std::vector<std::string> noti = log_messages(root.log(), "noti [Downloading] ");
	ASSERT_EQ(3u, noti.size());
	EXPECT_NE(std::string::npos, noti[0].find("[1 out of 3 (33% complete)]"));
	EXPECT_NE(std::string::npos, noti[1].find("[2 out of 3 (66% complete)]"));
	EXPECT_NE(std::string::npos, noti[2].find("[3 out of 3 (100% complete)]"));
	EXPECT_TRUE(tntest::run_until([&] { return notification(TQC_NOTI_TAG_ONGOING).empty(); }));
	EXPECT_TRUE(tntest::run_until(
		[&] { return notification(TQC_NOTI_TAG_NORMAL).find("Downloading done") != std::string::npos; }));
	EXPECT_NE(std::string::npos, notification(TQC_NOTI_TAG_NORMAL).find("\"title\" : \"Tunelox\""));

	/* The events: queued, downloading, each track downloaded, the list
	 * downloaded; the index travels with them. */
	const std::vector<std::pair<std::string, int>> expected_states = {
		{kListA, 1}, {kListA, 2}, {kTrack1, 0x100}, {kTrack2, 0x100}, {kTrack3, 0x100}, {kListA, 0x100}};
	std::vector<std::pair<std::string, int>> states;
	for (const auto &s : seen.states)
		if (s.first == kListA || s.first.find("tunelox:track") == 0)
			states.push_back(s);
	EXPECT_EQ(expected_states, states);
	EXPECT_TRUE(root.log_has(std::string("state event [") + kListA + "] state [0x2] index [0]"));
	EXPECT_EQ(3, event_count(TQC_EVENT_PREFETCH_STORAGE_CHANGED, 0));

	/* On disk: two engine files per track, the maps. */
	std::vector<std::string> files = dir_entries(offline_dir);
	EXPECT_EQ(6, count_suffix(files, ".tn"));
	EXPECT_EQ(std::make_pair(1, (int)TNCS_PREFETCH_STATE_DOWNLOADED), request_record(kListA));
	GHashTable *keys = NULL;
	ASSERT_EQ(0, tqc_prefetch_json_load_storage_key_map(&keys));
	for (const char *t : {kTrack1, kTrack2, kTrack3}) {
		tqc_storage_key_s *k = static_cast<tqc_storage_key_s *>(g_hash_table_lookup(keys, t));
		ASSERT_NE(nullptr, k) << t;
		EXPECT_EQ(1, k->is_downloaded);
		EXPECT_TRUE(tqc_prefetch_json_is_offline_track_exist(k)) << t;
	}
	tqc_prefetch_json_free_storage_key_map(&keys);
	GList *groups = NULL;
	ASSERT_EQ(0, tqc_prefetch_json_load_track_map(&groups));
	ASSERT_EQ(1u, g_list_length(groups));
	tqc_track_group_s *g = static_cast<tqc_track_group_s *>(groups->data);
	EXPECT_STREQ(kListA, g->uri);
	ASSERT_EQ(3, g->count);
	EXPECT_STREQ(kTrack1, g->tracks[0]);
	EXPECT_STREQ(kTrack3, g->tracks[2]);
	tqc_prefetch_json_free_track_map(&groups);
}

/* A second request for a list that is queued, at another index, is not
 * queued again: it only hears the state again; the list downloads once. A
 * list queued behind another starts when the first is done. */
TEST_F(Prefetch, SecondRequestWhileQueued)
{
	start();
	ASSERT_NO_FATAL_FAILURE(request_held(kListA));
	ASSERT_NO_FATAL_FAILURE(request_queued(kListB));
	ASSERT_EQ(0, tn_client_prefetch_request(kListB, 2, 1, 1));
	ASSERT_TRUE(wait_state(kListB, TNCS_PREFETCH_STATE_QUEUED, 2));
	ASSERT_EQ(0, tn_client_prefetch_request(kListA, 1, 1, 1));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_DOWNLOADING, 2));
	EXPECT_TRUE(root.log_has("!!! already queued.."));
	EXPECT_TRUE(root.log_has("!!! already downloading.."));
	EXPECT_EQ(1, svctest::count(root.log(), std::string("prefetch request : ") + kListB));
	EXPECT_EQ(1, engine_calls(root, "TnPrefetchItemForOffline"));
	/* The exit policy holds the service while the queue is not empty (the
	 * queue's changes reach it a moment later, the last one only: a
	 * download that is not held may come and go within that moment). */
	EXPECT_TRUE(root.wait_log("PREFETCH[1]"));

	hold(false);
	ASSERT_TRUE(wait_state(kListB, TNCS_PREFETCH_STATE_DOWNLOADED));
	EXPECT_TRUE(tntest::run_until([&] {
		std::vector<std::string> items = log_messages(root.log(), "PREFETCH[");
		return !items.empty() && items.back().find("PREFETCH[0]") != std::string::npos;
	}));
	EXPECT_EQ(1, state_count(kListA, TNCS_PREFETCH_STATE_DOWNLOADED));
	EXPECT_EQ(2, engine_calls(root, "TnPrefetchItemForOffline"));
	/* B started at its first request's index. */
	EXPECT_EQ(1, engine_calls(root, "TnPrefetchItemForOffline", std::string(kListB) + " 0"));
	/* The notification counted both lists, 6 tracks in all, from the
	 * moment B joined the queue. */
	std::vector<std::string> noti = log_messages(root.log(), "noti [Downloading] ");
	ASSERT_EQ(7u, noti.size());
	EXPECT_NE(std::string::npos, noti[0].find("[1 out of 6 (16% complete)]"));
	EXPECT_NE(std::string::npos, noti[1].find("[1 out of 6 (16% complete)]"));
	EXPECT_NE(std::string::npos, noti[4].find("[4 out of 6 (66% complete)]"));
	EXPECT_NE(std::string::npos, noti[6].find("[6 out of 6 (100% complete)]"));
	EXPECT_TRUE(root.wait_log("show noti"));
	EXPECT_EQ(1, svctest::count(root.log(), "show noti"));
}

/* Three lists of 10, 20 and 30 tracks: the notification counts them all,
 * from the moment each joins the queue. */
TEST_F(Prefetch, NotificationCountsEveryQueuedTrack)
{
	start();
	const char *kListC = "tunelox:playlist:offline-c";
	write_page(kListA, 10);
	write_page(kListB, 20);
	write_page(kListC, 30);
	hold(true);
	for (const char *uri : {kListA, kListB, kListC})
		ASSERT_NO_FATAL_FAILURE(request_queued(uri));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_DOWNLOADING));
	hold(false);
	/* The refresh after the first finished track, whatever refreshes came
	 * before it (each list joining the queue refreshes a shown one). */
	const char *kFirstDone = "state event [tunelox:track:0001] state [0x100]";
	ASSERT_TRUE(root.wait_log(kFirstDone));
	EXPECT_TRUE(tntest::run_until([&] {
		std::string log = root.log();
		return log.find("[1 out of 60 (1% complete)]", log.find(kFirstDone)) != std::string::npos;
	}));
	ASSERT_TRUE(wait_state(kListC, TNCS_PREFETCH_STATE_DOWNLOADED, 1, 20000));
}

/* Free storage: below 5 MiB a finished track stops every download with
 * service error 8 and empties the queue; 4 GiB and 1 MiB free (1 MiB when
 * cut to 32 bits) is plenty. */
TEST_F(Prefetch, LowStorageStopsEverythingAndLargeStorageDoesNotWrap)
{
	tnhost_state_set("storage", NULL, "free_bytes", "4296015872");
	ASSERT_NO_FATAL_FAILURE(download_a_then_hold_b());
	EXPECT_FALSE(root.log_has("low storage size"));
	const char *kListC = "tunelox:playlist:offline-c";
	ASSERT_NO_FATAL_FAILURE(request_queued(kListC));
	tnhost_state_set("storage", NULL, "free_bytes", "4194304");
	hold(false);
	ASSERT_TRUE(tntest::run_until([&] { return event_count(TQC_EVENT_ERROR, 8) > 0; }, 15000)) << root.log();
	EXPECT_TRUE(root.log_has("low storage size : 4194304 byte"));
	ASSERT_TRUE(wait_state(kListB, TNCS_PREFETCH_STATE_STOPPED));
	EXPECT_EQ(1, engine_calls(root, "TnStopPrefetchingItem"));
	/* The queue was emptied: C never starts and is no longer wanted. */
	ASSERT_TRUE(wait_state("reload", 0));
	EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_NONE), request_record(kListC));
	EXPECT_EQ(0, engine_calls(root, "TnPrefetchItemForOffline", kListC));
	EXPECT_EQ(0, state_count(kListB, TNCS_PREFETCH_STATE_DOWNLOADED));
	EXPECT_EQ("/0/0", pref_str(TQC_PREF_PREFETCH_GROUP_STATUS));
}

/* Each record of storageKeyMap as the file holds it. */
void each_storage_record(const std::function<void(const tqc_storage_key_s *)> &fn)
{
	GHashTable *keys = NULL;
	tqc_prefetch_json_load_storage_key_map(&keys);
	GHashTableIter it;
	gpointer value;
	g_hash_table_iter_init(&it, keys);
	while (g_hash_table_iter_next(&it, NULL, &value))
		fn(static_cast<const tqc_storage_key_s *>(value));
	tqc_prefetch_json_free_storage_key_map(&keys);
}

/* The storage files on disk that no downloaded track's record names. */
std::vector<std::string> files_of_no_downloaded_track(const std::string &dir)
{
	std::set<std::string> kept;
	each_storage_record([&](const tqc_storage_key_s *k) {
		if (k->is_downloaded && k->content_key && k->metadata_key) {
			kept.insert(std::string(k->content_key) + ".tn");
			kept.insert(std::string(k->metadata_key) + ".tn");
		}
	});
	std::vector<std::string> stray;
	for (const std::string &f : dir_entries(dir))
		if (count_suffix({f}, ".tn") && !kept.count(f))
			stray.push_back(f);
	return stray;
}

/* The offline folder on a file system of 24 KiB that holds the login blob:
 * the first download runs out of room, its map writes (and mostly its
 * storage writes) fail. The stop is on disk as the clients read it (stopped, no
 * longer wanted), the files of the unfinished track are gone and the free
 * space logged is the small file system's; a restart finds nothing
 * running, and with room made a new request downloads the list. Where no
 * file system can be mounted, the engine's storage refuses half of what
 * it writes, with little free space reported. */
TEST_F(Prefetch, FullStorageRecordsTheStopAndFreesWhatTheTrackLeft)
{
	int rerun = tntest::fill_storage(&small_fs, offline_dir, 24 * 1024);
	if (rerun >= 0) {
		EXPECT_EQ(0, rerun) << "the run as root of a user namespace";
		return;
	}
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_EQ(0, tn_client_prefetch_request(kListA, 0, 1, 1));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_STOPPED, 1, 20000)) << root.log();
	EXPECT_TRUE(tntest::run_until([&] { return event_count(TQC_EVENT_ERROR, 8) > 0; })) << root.log();
	/* Whether the engine wrote into the full file system before the stop
	 * came is a race; either way the books and the folder agree at the
	 * end. */
	if (small_fs.mounted()) {
		EXPECT_TRUE(root.log_has("write error [")) << "a map write failed for want of room";
		std::vector<std::string> low = log_messages(root.log(), "low storage size : ");
		ASSERT_FALSE(low.empty()) << root.log();
		EXPECT_LE(std::stoull(low[0].substr(strlen("low storage size : "))), 24u * 1024) << low[0];
	}
	EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_STOPPED), request_record(kListA));
	EXPECT_EQ(std::vector<std::string>(), files_of_no_downloaded_track(offline_dir));
	if (!small_fs.mounted()) {
		EXPECT_TRUE(root.log_has("unfinished storage files removed")) << root.log();
	}

	size_t log_from = root.log().size();
	stop();
	ASSERT_NO_FATAL_FAILURE(start());
	EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_STOPPED), request_record(kListA));
	EXPECT_EQ(std::string::npos, root.log().find("state event [reload]", log_from)) << "nothing left running";
	EXPECT_EQ("/0/0", pref_str(TQC_PREF_PREFETCH_GROUP_STATUS));

	ASSERT_TRUE(tntest::free_storage(&small_fs));
	ASSERT_EQ(0, tn_client_prefetch_request(kListA, -1, 1, 1));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_DOWNLOADED)) << root.log().substr(log_from);
	EXPECT_EQ(std::make_pair(1, (int)TNCS_PREFETCH_STATE_DOWNLOADED), request_record(kListA));
	EXPECT_EQ(6, count_suffix(dir_entries(offline_dir), ".tn"));
	EXPECT_EQ(std::vector<std::string>(), files_of_no_downloaded_track(offline_dir));
}

/* One track (no group) asked for on a file system of 16 KiB, room for
 * the login blob, requestMap and the track's content but not its
 * metadata, a list queued behind it: the engine's end of the track carries the storage-full
 * error and is all it reports. The track gets what a list gets: service
 * error 8 and no engine code, booked stopped and no longer wanted, the
 * queue emptied, nothing left in the folder; with room made it
 * downloads. */
TEST_F(Prefetch, SingleTrackWithoutRoomIsStoppedAsAListIs)
{
	int rerun = tntest::fill_storage(&small_fs, offline_dir, 16 * 1024);
	if (rerun >= 0) {
		EXPECT_EQ(0, rerun) << "the run as root of a user namespace";
		return;
	}
	ASSERT_NO_FATAL_FAILURE(start());
	hold(true);
	ASSERT_EQ(0, tn_client_prefetch_request(kTrack1, 0, 1, 0));
	ASSERT_TRUE(wait_state(kTrack1, TNCS_PREFETCH_STATE_DOWNLOADING)) << root.log();
	ASSERT_NO_FATAL_FAILURE(request_queued(kListB));
	hold(false);
	ASSERT_TRUE(wait_state(kTrack1, TNCS_PREFETCH_STATE_STOPPED, 1, 20000)) << root.log();
	EXPECT_TRUE(tntest::run_until([&] { return event_count(TQC_EVENT_ERROR, 8) > 0; })) << root.log();
	ASSERT_TRUE(wait_state("reload", 0)) << root.log();
	EXPECT_EQ(1, event_count(TQC_EVENT_ERROR)) << "service error 8 only, no engine code";
	EXPECT_EQ(1, engine_calls(root, "prefetch.done", "\"result\": 1010, \"arg\": \"tunelox:track:0001 0\""))
		<< "the engine's end of the track, for want of room";
	EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_STOPPED), request_record(kTrack1));
	EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_NONE), request_record(kListB));
	EXPECT_EQ(0, engine_calls(root, "TnPrefetchItemForOffline", kListB));
	EXPECT_EQ(0, count_suffix(dir_entries(offline_dir), ".tn")) << "nothing left in the folder";
	EXPECT_EQ(std::vector<std::string>(), files_of_no_downloaded_track(offline_dir));
	EXPECT_EQ(std::string::npos, notification(TQC_NOTI_TAG_NORMAL).find("Downloading done"));
	EXPECT_EQ("", notification(TQC_NOTI_TAG_ONGOING)) << "nothing left to download";
	EXPECT_EQ("/0/0", pref_str(TQC_PREF_PREFETCH_GROUP_STATUS));

	ASSERT_TRUE(tntest::free_storage(&small_fs));
	ASSERT_EQ(0, tn_client_prefetch_request(kTrack1, -1, 1, 0));
	ASSERT_TRUE(wait_state(kTrack1, TNCS_PREFETCH_STATE_DOWNLOADED)) << root.log();
	EXPECT_EQ(std::make_pair(1, (int)TNCS_PREFETCH_STATE_DOWNLOADED), request_record(kTrack1));
	EXPECT_EQ(2, count_suffix(dir_entries(offline_dir), ".tn"));
	EXPECT_EQ(std::vector<std::string>(), files_of_no_downloaded_track(offline_dir)) << "its record says downloaded";
}

/* One track that leaves less than 5 MiB free: it is downloaded, and, as
 * after a list's track, the queue behind it is emptied with service error
 * 8 instead of starting a download that has no room. */
TEST_F(Prefetch, SingleTrackLeavingTooLittleRoomEmptiesTheQueue)
{
	ASSERT_NO_FATAL_FAILURE(start());
	hold(true);
	ASSERT_EQ(0, tn_client_prefetch_request(kTrack1, 0, 1, 0));
	ASSERT_TRUE(wait_state(kTrack1, TNCS_PREFETCH_STATE_DOWNLOADING)) << root.log();
	ASSERT_NO_FATAL_FAILURE(request_queued(kListB));
	tnhost_state_set("storage", NULL, "free_bytes", "4194304");
	hold(false);
	ASSERT_TRUE(wait_state(kTrack1, TNCS_PREFETCH_STATE_DOWNLOADED)) << root.log();
	ASSERT_TRUE(wait_state("reload", 0)) << root.log();
	EXPECT_TRUE(tntest::run_until([&] { return event_count(TQC_EVENT_ERROR, 8) > 0; })) << root.log();
	EXPECT_EQ(std::make_pair(1, (int)TNCS_PREFETCH_STATE_DOWNLOADED), request_record(kTrack1));
	EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_NONE), request_record(kListB));
	EXPECT_EQ(0, engine_calls(root, "TnPrefetchItemForOffline", kListB));
	EXPECT_EQ(2, count_suffix(dir_entries(offline_dir), ".tn"));
	EXPECT_EQ(std::vector<std::string>(), files_of_no_downloaded_track(offline_dir)) << "its record says downloaded";
}

/* Storage full while the engine's done of the list is on its way: the
 * service turned the list off and asked for the stop, the engine reports
 * the list done instead. That end is the stop it stands for: the list is
 * booked stopped and no longer wanted, not downloaded; the queue behind it
 * is emptied; no "Downloading done" shows and the tracks left unfinished
 * leave no files. */
TEST_F(Prefetch, ListDoneAfterTheStopForWantOfRoomIsBookedStopped)
{
	tnhost_state_set("engine", NULL, "prefetch.storage_full", "true");
	tnhost_state_set("engine", NULL, "prefetch.done_on_stop", "true");
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_NO_FATAL_FAILURE(request_held(kListA));
	ASSERT_NO_FATAL_FAILURE(request_queued(kListB));
	hold(false);
	/* The emptied queue's reload is the last of the stop's handling. */
	EXPECT_TRUE(wait_state("reload", 0)) << root.log();
	EXPECT_LE(1, event_count(TQC_EVENT_ERROR, 8)) << root.log();
	EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_STOPPED), request_record(kListA));
	EXPECT_EQ(0, state_count(kListA, TNCS_PREFETCH_STATE_DOWNLOADED));
	EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_NONE), request_record(kListB));
	EXPECT_EQ(0, engine_calls(root, "TnPrefetchItemForOffline", kListB));
	GList *groups = NULL;
	tqc_prefetch_json_load_track_map(&groups);
	EXPECT_EQ(0u, g_list_length(groups)) << "no track list kept";
	tqc_prefetch_json_free_track_map(&groups);
	EXPECT_EQ(std::string::npos, notification(TQC_NOTI_TAG_NORMAL).find("Downloading done"));
	EXPECT_EQ(std::vector<std::string>(), files_of_no_downloaded_track(offline_dir));
	EXPECT_EQ("/0/0", pref_str(TQC_PREF_PREFETCH_GROUP_STATUS));
}

/* The same end of a list the user turns off while it downloads: booked
 * stopped and no longer wanted, and the list queued behind it downloads. */
TEST_F(Prefetch, ListDoneAfterTheUsersStopIsBookedStopped)
{
	ASSERT_NO_FATAL_FAILURE(start());
	tnhost_state_set("engine", NULL, "prefetch.done_on_stop", "true");
	ASSERT_NO_FATAL_FAILURE(request_held(kListA));
	ASSERT_NO_FATAL_FAILURE(request_queued(kListB));
	ASSERT_EQ(0, tn_client_prefetch_request(kListA, -1, 0, 1));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_STOPPED)) << root.log();
	hold(false);
	ASSERT_TRUE(wait_state(kListB, TNCS_PREFETCH_STATE_DOWNLOADED)) << root.log();
	EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_STOPPED), request_record(kListA));
	EXPECT_EQ(0, state_count(kListA, TNCS_PREFETCH_STATE_DOWNLOADED));
	EXPECT_EQ(std::make_pair(1, (int)TNCS_PREFETCH_STATE_DOWNLOADED), request_record(kListB));
}

/* A requestMap that cannot be read: the list trackMap holds as downloaded
 * comes back downloaded while its files are there; a list of trackMap
 * none of whose tracks is kept is dropped, logged; files no downloaded
 * list keeps go, and the clients reload. */
TEST_F(Prefetch, DamagedRequestMapKeepsWhatTheOtherMapsAndFilesSupport)
{
	const char *kGone = "tunelox:playlist:gone";
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_EQ(0, tn_client_prefetch_request(kListA, 0, 1, 1));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_DOWNLOADED)) << root.log();
	stop();
	char *path = tn_lib_path_get_prefetched_request_map_path();
	ASSERT_NE(nullptr, path);
	const std::string damaged = std::string("{\"version\": 1, \"items\": [{\"uri\": \"") + kListA;
	ASSERT_EQ(0, tnhost_write_file_atomic(path, damaged.data(), damaged.size(), 0600));
	free(path);
	GList *tracks = g_list_append(NULL, (gpointer) "tunelox:track:9999");
	ASSERT_EQ(0, tqc_prefetch_json_update_track_list(kGone, tracks));
	g_list_free(tracks);
	std::string stray = offline_dir + "/cfeedface.tn";
	ASSERT_EQ(0, tnhost_write_file_atomic(stray.c_str(), "x", 1, 0600));

	seen = Observed();
	ASSERT_NO_FATAL_FAILURE(start());
	EXPECT_EQ(std::make_pair(1, (int)TNCS_PREFETCH_STATE_DOWNLOADED), request_record(kListA));
	EXPECT_EQ(std::make_pair(-1, -1), request_record(kGone));
	EXPECT_TRUE(root.log_has(std::string("requestMap damaged: [") + kListA + "] restored, 3 of its 3 tracks kept"));
	EXPECT_TRUE(root.log_has(std::string("requestMap damaged: [") + kGone + "] dropped, 0 of its 1 tracks kept"));
	EXPECT_TRUE(root.log_has("state event [reload] state [0x0] index [0]"));
	EXPECT_NE(0, access(stray.c_str(), F_OK)) << "named by no map";
	EXPECT_EQ(6, count_suffix(dir_entries(offline_dir), ".tn"));
}

/* A damaged trackMap is dropped at the start (logged): the next download's
 * track list is kept again. */
TEST_F(Prefetch, DamagedTrackMapGivesWayToTheNextTrackList)
{
	char *path = tn_lib_path_get_prefetched_track_map_path();
	ASSERT_NE(nullptr, path);
	ASSERT_EQ(0, tnhost_write_file_atomic(path, "{\"items\": [", 11, 0600));
	free(path);
	ASSERT_NO_FATAL_FAILURE(start());
	EXPECT_TRUE(root.log_has("trackMap damaged: the track lists of the downloaded groups are dropped"));
	ASSERT_EQ(0, tn_client_prefetch_request(kListA, 0, 1, 1));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_DOWNLOADED)) << root.log();
	/* The track list is written just after the state is sent. */
	GList *groups = NULL;
	ASSERT_TRUE(tntest::run_until([&] {
		tqc_prefetch_json_free_track_map(&groups);
		return tqc_prefetch_json_load_track_map(&groups) == 0;
	})) << root.log();
	ASSERT_EQ(1u, g_list_length(groups));
	EXPECT_STREQ(kListA, static_cast<tqc_track_group_s *>(groups->data)->uri);
	EXPECT_EQ(3, static_cast<tqc_track_group_s *>(groups->data)->count);
	tqc_prefetch_json_free_track_map(&groups);
}

/* With 3333 tracks downloaded a new request is refused: error event with
 * 12 and the state event with state 0; nothing reaches the engine. */
TEST_F(Prefetch, TrackLimitRefusesNewDownloads)
{
	GHashTable *keys = g_hash_table_new_full(g_str_hash, g_str_equal, free, NULL);
	std::vector<tqc_storage_key_s> recs(3333);
	std::vector<std::string> texts(3333 * 2);
	for (int i = 0; i < 3333; i++) {
		texts[2 * i] = "tunelox:track:x" + std::to_string(i);
		texts[2 * i + 1] = "k" + std::to_string(i);
		recs[i] = {(char *)texts[2 * i].c_str(), (char *)texts[2 * i + 1].c_str(), NULL, 1};
		g_hash_table_replace(keys, strdup(texts[2 * i].c_str()), &recs[i]);
	}
	ASSERT_EQ(0, tqc_prefetch_json_save_storage_key_map(keys));
	g_hash_table_destroy(keys);
	start();
	ASSERT_EQ(0, tn_client_prefetch_request(kListA, 0, 1, 1));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_NONE));
	EXPECT_TRUE(tntest::run_until([&] { return event_count(TQC_EVENT_ERROR, 12) > 0; }));
	EXPECT_TRUE(root.log_has("offline track limit exceeded (3333)"));
	EXPECT_EQ(0, engine_calls(root, "TnPrefetchItemForOffline"));
	EXPECT_EQ(0, state_count(kListA, TNCS_PREFETCH_STATE_QUEUED));
}

/* Turning a downloaded list off while another downloads leaves the engine
 * alone; removing the unchecked cache afterwards keeps every file of the
 * list still wanted, the "_" files, and drops stray ones. */
TEST_F(Prefetch, DeleteDownloadedListWhileAnotherDownloads)
{
	ASSERT_NO_FATAL_FAILURE(download_a_then_hold_b(2, 1));

	ASSERT_EQ(0, tn_client_prefetch_request(kListA, 0, 0, 1));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_NONE));
	EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_NONE), request_record(kListA));
	EXPECT_EQ(0, engine_calls(root, "TnStopPrefetchingItem"));

	hold(false);
	ASSERT_TRUE(wait_state(kListB, TNCS_PREFETCH_STATE_DOWNLOADED));
	/* B holds tracks 2 and 3; A held track 3 only. */
	std::string stray = offline_dir + "/cdeadbeef.tn", kept = offline_dir + "/_engine.tn";
	ASSERT_EQ(0, tnhost_write_file_atomic(stray.c_str(), "x", 1, 0600));
	ASSERT_EQ(0, tnhost_write_file_atomic(kept.c_str(), "x", 1, 0600));
	ASSERT_EQ(0, tn_client_delete_cache_music());
	ASSERT_TRUE(tntest::run_until([&] { return event_count(TQC_EVENT_OFFLINE_MUSIC_DELETED, 0) > 0; }));
	std::vector<std::string> files = dir_entries(offline_dir);
	EXPECT_EQ(5, count_suffix(files, ".tn")) << "four track files and the kept one";
	EXPECT_NE(0, access(stray.c_str(), F_OK)) << "stray file removed";
	EXPECT_EQ(0, access(kept.c_str(), F_OK));
	EXPECT_EQ(std::make_pair(1, (int)TNCS_PREFETCH_STATE_DOWNLOADED), request_record(kListB));
}

/* Deleting every download while one runs waits for the engine's stop; then
 * the files go, but the login blob and "_" files stay. */
TEST_F(Prefetch, DeleteOfflineMusicAfterTheStop)
{
	ASSERT_NO_FATAL_FAILURE(download_a_then_hold_b());
	std::string kept = offline_dir + "/_engine.tn";
	ASSERT_EQ(0, tnhost_write_file_atomic(kept.c_str(), "x", 1, 0600));

	ASSERT_EQ(0, tn_client_delete_offline_music());
	ASSERT_TRUE(tntest::run_until([&] { return event_count(TQC_EVENT_OFFLINE_MUSIC_DELETED, 0) > 0; }));
	EXPECT_EQ(1, engine_calls(root, "TnStopPrefetchingItem"));
	/* The files went after the engine's stop. */
	std::string log = root.log();
	ASSERT_NE(std::string::npos, log.find("PREFETCH_STOP["));
	EXPECT_LT(log.find("PREFETCH_STOP["), log.find("state event [(none)]"));
	std::vector<std::string> files = dir_entries(offline_dir);
	EXPECT_EQ(1, count_suffix(files, ".tn")) << "only the kept file";
	EXPECT_EQ(0, access(kept.c_str(), F_OK));
	EXPECT_EQ(0, access((offline_dir + "/tn_login_blob").c_str(), F_OK));
	EXPECT_NE(0, access((offline_dir + "/requestMap").c_str(), F_OK));
	EXPECT_TRUE(wait_state("(none)", 0));
	hold(false);
}

/* An engine that never confirms a stop: three seconds later the service
 * takes the download as stopped, and the deletion follows. */
TEST_F(Prefetch, UnconfirmedStopEndsAfterThreeSeconds)
{
	start();
	tnhost_state_set("engine", NULL, "prefetch.silent_stop", "true");
	ASSERT_NO_FATAL_FAILURE(request_held(kListA));
	ASSERT_EQ(0, tn_client_delete_offline_music());
	ASSERT_TRUE(root.wait_log("stop current prefetching uri"));
	tntest::run_for(1500);
	EXPECT_EQ(0, event_count(TQC_EVENT_OFFLINE_MUSIC_DELETED)) << "waits for the stop";
	ASSERT_TRUE(tntest::run_until([&] { return event_count(TQC_EVENT_OFFLINE_MUSIC_DELETED, 0) > 0; }, 5000));
	EXPECT_TRUE(root.log_has("*** prefetch stop request timeout ***"));
	EXPECT_EQ(1, state_count(kListA, TNCS_PREFETCH_STATE_STOPPED));
	long asked = log_time_ms(root.log(), "stop current prefetching uri");
	long stopped = log_time_ms(root.log(), "*** prefetch stop request timeout ***");
	EXPECT_GE(stopped - asked, 2900);
	hold(false);
}

/* The storage records naming a file the folder does not hold. */
std::vector<std::string> records_of_missing_files(const std::string &dir)
{
	std::vector<std::string> missing;
	each_storage_record([&](const tqc_storage_key_s *k) {
		for (const char *key : {k->content_key, k->metadata_key})
			if (key && access((dir + "/" + key + ".tn").c_str(), F_OK) != 0)
				missing.push_back(std::string(k->uri) + " " + key);
	});
	return missing;
}

/* An engine slow to stop: the item is turned off while the engine holds
 * its first track, the service books the stop three seconds later, and
 * only then does the engine store that track and report its done (then
 * its stop, or never; a single track's done is its end), on a storage
 * with room or without. What it writes then is refused and its reports are
 * not booked: once it ends, the folder holds no file and storageKeyMap no
 * record of the track, the item stays stopped and no longer wanted, no
 * progress is published and the refused writes bring no storage-full
 * error. Asked for again, it downloads. */
TEST_F(Prefetch, WritesAfterAnUnconfirmedStopLeaveNothing)
{
	struct Case {
		const char *name;
		const char *uri;
		int is_group;
		bool silent; /* the engine never reports the stop */
		bool full;   /* its storage takes half of each object */
	};
	const std::vector<Case> cases = {
		{"list, its stop reported late", kListA, 1, false, false},
		{"list, its stop never reported", kListA, 1, true, false},
		{"list, its stop never reported, no room", kListA, 1, true, true},
		{"single track", kTrack1, 0, false, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		if (service > 0) {
			stop();
			unlink(root.file("run/engine.jsonl").c_str());
			seen = Observed();
		}
		size_t log_from = root.log().size();
		ASSERT_NO_FATAL_FAILURE(start());
		tnhost_state_set("engine", NULL, "prefetch.slow_stop", "true");
		tnhost_state_set("engine", NULL, "prefetch.silent_stop", c.silent ? "true" : "false");
		tnhost_state_set("engine", NULL, "prefetch.storage_full", c.full ? "true" : "false");
		hold(true);
		ASSERT_EQ(0, tn_client_prefetch_request(c.uri, 0, 1, c.is_group));
		ASSERT_TRUE(wait_state(c.uri, TNCS_PREFETCH_STATE_DOWNLOADING)) << root.log().substr(log_from);
		ASSERT_EQ(0, tn_client_prefetch_request(c.uri, -1, 0, c.is_group));
		ASSERT_TRUE(wait_state(c.uri, TNCS_PREFETCH_STATE_STOPPED, 1, 10000)) << root.log().substr(log_from);
		EXPECT_NE(std::string::npos, root.log().find("*** prefetch stop request timeout ***", log_from));

		hold(false);
		bool stop_reported = c.is_group && !c.silent;
		ASSERT_TRUE(tntest::run_until([&] {
			return engine_calls(root, "prefetch.done", kTrack1) > 0 &&
			       (!stop_reported || engine_calls(root, "prefetch.stop") > 0);
		})) << root.log().substr(log_from);
		/* The service's word on the last of them. */
		std::string last = std::string("late report [") + (stop_reported ? c.uri : kTrack1) + "]";
		EXPECT_TRUE(tntest::run_until([&] { return root.log().find(last, log_from) != std::string::npos; }, 10000))
			<< root.log().substr(log_from);
		EXPECT_EQ(0, count_suffix(dir_entries(offline_dir), ".tn"));
		EXPECT_EQ(std::vector<std::string>(), records_of_missing_files(offline_dir));
		EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_STOPPED), request_record(c.uri));
		EXPECT_EQ(1, state_count(c.uri, TNCS_PREFETCH_STATE_STOPPED)) << "booked once";
		EXPECT_EQ(0, state_count(kTrack1, TNCS_PREFETCH_STATE_DOWNLOADED));
		EXPECT_EQ(0, event_count(TQC_EVENT_ERROR));
		EXPECT_EQ("/0", pref_str(TQC_PREF_PREFETCH_TRACK_STATUS));
		EXPECT_EQ("/0/0", pref_str(TQC_PREF_PREFETCH_GROUP_STATUS));

		tnhost_state_set("engine", NULL, "prefetch.storage_full", "false");
		ASSERT_EQ(0, tn_client_prefetch_request(c.uri, -1, 1, c.is_group));
		ASSERT_TRUE(wait_state(c.uri, TNCS_PREFETCH_STATE_DOWNLOADED)) << root.log().substr(log_from);
		EXPECT_EQ(c.is_group ? 6 : 2, count_suffix(dir_entries(offline_dir), ".tn"));
		EXPECT_EQ(std::vector<std::string>(), records_of_missing_files(offline_dir));
		EXPECT_EQ(std::vector<std::string>(), files_of_no_downloaded_track(offline_dir));
		tnhost_state_set("engine", NULL, "prefetch.slow_stop", "false");
		tnhost_state_set("engine", NULL, "prefetch.silent_stop", "false");
		ASSERT_EQ(0, tn_client_delete_offline_music());
		ASSERT_TRUE(tntest::run_until([&] { return event_count(TQC_EVENT_OFFLINE_MUSIC_DELETED, 0) > 0; }));
	}
}

/* A download cut by a restart of the service comes back stopped and
 * disabled, and the clients are told to reload. */
TEST_F(Prefetch, RestartDuringDownloadLeavesItStopped)
{
	start();
	ASSERT_NO_FATAL_FAILURE(request_held(kListA));
	stop();
	EXPECT_EQ(std::make_pair(1, (int)TNCS_PREFETCH_STATE_DOWNLOADING), request_record(kListA));
	seen = Observed();
	start();
	EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_STOPPED), request_record(kListA));
	EXPECT_TRUE(root.log_has("state event [reload] state [0x0] index [0]"));

	/* Continuing the stopped list (index -1) starts it again from 0. */
	hold(false);
	ASSERT_EQ(0, tn_client_prefetch_request(kListA, -1, 1, 1));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_DOWNLOADED));
	EXPECT_TRUE(root.log_has("stopped prefetch found .. next index = "));
	EXPECT_EQ(2, engine_calls(root, "TnPrefetchItemForOffline", std::string(kListA) + " 0"));
}

/* Turning off the list being downloaded stops the engine's download and
 * takes it out of the queue; the next list starts after the stop. */
TEST_F(Prefetch, TurningOffTheRunningListStartsTheNext)
{
	start();
	ASSERT_NO_FATAL_FAILURE(request_held(kListA));
	ASSERT_NO_FATAL_FAILURE(request_queued(kListB));
	ASSERT_EQ(0, tn_client_prefetch_request(kListA, 0, 0, 1));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_STOPPED));
	EXPECT_EQ(1, engine_calls(root, "TnStopPrefetchingItem"));
	ASSERT_TRUE(wait_state(kListB, TNCS_PREFETCH_STATE_DOWNLOADING));
	EXPECT_EQ(1, engine_calls(root, "TnPrefetchItemForOffline", kListB));
	EXPECT_EQ(0, request_record(kListA).first) << "no longer wanted";
	hold(false);
	ASSERT_TRUE(wait_state(kListB, TNCS_PREFETCH_STATE_DOWNLOADED));
	EXPECT_EQ(0, state_count(kListA, TNCS_PREFETCH_STATE_DOWNLOADED));
}

/* Deleting the cached music while a list downloads waits for the engine's
 * stop, then removes only what no downloaded list keeps. */
TEST_F(Prefetch, DeleteCacheMusicAfterTheStop)
{
	ASSERT_NO_FATAL_FAILURE(download_a_then_hold_b(2, 0));
	/* B stores its first track and stays there, then the deletion is
	 * asked for. */
	tnhost_state_set("engine", NULL, "prefetch.hold_after", kTrack1);
	hold(false);
	ASSERT_TRUE(tntest::run_until([&] { return state_count(kTrack1, TNCS_PREFETCH_STATE_DOWNLOADED) > 0; }));
	hold(true);
	tnhost_state_set("engine", NULL, "prefetch.hold_after", "");
	ASSERT_EQ(0, tn_client_delete_cache_music());
	ASSERT_TRUE(tntest::run_until([&] { return event_count(TQC_EVENT_OFFLINE_MUSIC_DELETED, 0) > 0; }));
	EXPECT_EQ(1, engine_calls(root, "TnStopPrefetchingItem"));
	std::string log = root.log();
	EXPECT_LT(log.find("PREFETCH_STOP["), log.rfind("remove_unchecked_cache"));
	/* A's track stays; B's first track, no longer kept by anything, goes. */
	std::vector<std::string> files = dir_entries(offline_dir);
	EXPECT_EQ(2, count_suffix(files, ".tn"));
	EXPECT_EQ(std::make_pair(1, (int)TNCS_PREFETCH_STATE_DOWNLOADED), request_record(kListA));
	hold(false);
}

/* A start the engine refuses turns the head item off and the queue moves
 * on to the next item instead of waiting for another request; the queue
 * ends empty and later requests download. */
TEST_F(Prefetch, FailedStartMovesTheQueueOn)
{
	start();
	const char *kListC = "tunelox:playlist:offline-c";
	write_page(kListC, 3);
	ASSERT_NO_FATAL_FAILURE(request_held(kListC));
	for (const char *uri : {kListA, kListB})
		ASSERT_NO_FATAL_FAILURE(request_queued(uri));
	/* Unknown track: an engine error that leaves the login alone. */
	tnhost_state_set("engine", NULL, "fail.TnPrefetchItemForOffline", "1004");
	hold(false);
	ASSERT_TRUE(wait_state(kListC, TNCS_PREFETCH_STATE_DOWNLOADED));
	/* A fails, then B is tried: nothing else asks for it. */
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_NONE)) << root.log();
	ASSERT_TRUE(wait_state(kListB, TNCS_PREFETCH_STATE_NONE)) << root.log();
	EXPECT_TRUE(root.log_has(std::string("TnPrefetchItemForOffline [") + kListA + "] failed [1004]"));
	EXPECT_TRUE(root.log_has(std::string("TnPrefetchItemForOffline [") + kListB + "] failed [1004]"));
	for (const char *uri : {kListA, kListB})
		EXPECT_EQ(std::make_pair(0, (int)TNCS_PREFETCH_STATE_NONE), request_record(uri)) << uri;
	EXPECT_EQ(0, state_count(kListA, TNCS_PREFETCH_STATE_DOWNLOADING));
	EXPECT_TRUE(tntest::run_until([&] { return notification(TQC_NOTI_TAG_ONGOING).empty(); }))
		<< notification(TQC_NOTI_TAG_ONGOING);
	EXPECT_EQ("/0/0", pref_str(TQC_PREF_PREFETCH_GROUP_STATUS));

	tnhost_state_set("engine", NULL, "fail.TnPrefetchItemForOffline", "0");
	ASSERT_EQ(0, tn_client_prefetch_request(kListA, 0, 1, 1));
	ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_DOWNLOADED)) << root.log();
	/* the refused start and this one */
	EXPECT_EQ(2, engine_calls(root, "TnPrefetchItemForOffline", kListA));
}

/* A download stops when the network turns to cellular while downloads
 * over cellular are off, goes back into the queue at its track, and starts
 * again 5 s after downloads are allowed again: Wi-Fi back, or downloads
 * over cellular turned on. */
TEST_F(Prefetch, CellularStopsTheDownloadUntilItIsAllowedAgain)
{
	struct Case {
		const char *name;
		std::function<void()> allow;
		const char *allowed_log; /* the moment downloads were allowed */
	};
	const std::vector<Case> cases = {
		{"wifi back", [] { tnhost_state_set("network", NULL, "type", "wifi"); }, "network type changed[3 -> 2]"},
		{"cellular downloads on", [] { preference_set_int(TQC_PREF_DOWNLOAD_OVER_CELLULAR, 1); },
		 "download over cellular [1]"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		if (service > 0) {
			stop();
			tnhost_state_set("network", NULL, "type", "wifi");
			unlink(root.file("run/engine.jsonl").c_str());
			seen = Observed();
		}
		preference_set_int(TQC_PREF_DOWNLOAD_OVER_CELLULAR, 0);
		size_t log_from = root.log().size();
		ASSERT_NO_FATAL_FAILURE(start());
		/* From the second track, so the list's index shows. */
		ASSERT_NO_FATAL_FAILURE(request_held(kListA, 1));

		tnhost_state_set("network", NULL, "type", "cellular");
		ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_STOPPED)) << root.log().substr(log_from);
		std::string log = root.log().substr(log_from);
		EXPECT_NE(std::string::npos, log.find("offline.. stop prefetching!!"));
		EXPECT_EQ(1, engine_calls(root, "TnStopPrefetchingItem"));
		/* Queued again, at the track where it stopped. */
		ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_QUEUED, 2));
		EXPECT_NE(std::string::npos, log.find(std::string("PREFETCH_STOP[") + kListA + "], index[1]"));
		EXPECT_EQ(1, request_record(kListA).first);
		/* The engine is on cellular now, and nothing restarts. */
		ASSERT_TRUE(tntest::run_until(
			[&] { return root.log().find("network type changed[2 -> 3]", log_from) != std::string::npos; },
			15000))
			<< root.log().substr(log_from);
		EXPECT_EQ(1, engine_calls(root, "TnPrefetchItemForOffline"));

		c.allow();
		/* the second start's result */
		ASSERT_TRUE(tntest::run_until([&] { return log_time_ms(root.log().substr(log_from), "task = 0", 1) > 0; },
					      15000))
			<< root.log().substr(log_from);
		EXPECT_EQ(2, engine_calls(root, "TnPrefetchItemForOffline"));
		EXPECT_EQ(2, engine_calls(root, "TnPrefetchItemForOffline", std::string(kListA) + " 1"));
		log = root.log().substr(log_from);
		long allowed = log_time_ms(log, c.allowed_log);
		ASSERT_GT(allowed, 0);
		EXPECT_GE(log_time_ms(log, "task = 0", 1) - allowed, 4500) << "waits 5 s";
		hold(false);
		ASSERT_TRUE(wait_state(kListA, TNCS_PREFETCH_STATE_DOWNLOADED));
	}
}

/* The offline sync policy with the Web API: a downloaded list is checked
 * against the backend while the watch charges on Wi-Fi with its display
 * off and automatic sync on. */
struct PrefetchSync : Prefetch {
	static constexpr const char *kList = "tunelox:playlist:pl01";
	std::vector<std::string> list_paths; /* list replies' page files */
	std::string page;                     /* the list's cached first page */

	static void on_list(int, const char *, const char *path, int, int, void *user_data)
	{
		static_cast<std::vector<std::string> *>(user_data)->push_back(path ? path : "");
	}
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(Prefetch::SetUp());
		ASSERT_TRUE(provtest::add_backend_webapi(root.file("pkg/com.tunelox.w-tunelox/provision/service.ini"),
							 root.file("run/backend.port")));
		tnhost_state_set("device", NULL, "charger", "true");
		tnhost_state_set("device", NULL, "battery", "50");
		tnhost_state_set("device", NULL, "display", "on");
		tnhost_state_set("storage", NULL, "free_bytes", "1073741824");
		preference_set_int(TQC_PREF_AUTO_SYNC_ENABLED, 1);
		tn_svc_client_list_response_callback_add(on_list, &list_paths);
		ASSERT_NO_FATAL_FAILURE(start({"TN_TEST_SYNC_DELAY_MS=300"}));
		ASSERT_TRUE(root.wait_log("auto sync available [0]")) << "display on: the first decision waits";

		/* The list's first page from the Web API, then the list
		 * downloaded. */
		ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, kList, 0, 20));
		ASSERT_TRUE(tntest::run_until([&] { return !list_paths.empty(); }, 15000)) << root.log();
		page = list_paths.front();
		ASSERT_FALSE(etag().empty()) << tntest::read_file(page);
		ASSERT_EQ(0, tn_client_prefetch_request(kList, 0, 1, 1));
		ASSERT_TRUE(wait_state(kList, TNCS_PREFETCH_STATE_DOWNLOADED)) << root.log();
	}
	/* The cached first page's etag, as the JSON text holds it. */
	std::string etag() const
	{
		std::string text = tntest::read_file(page);
		size_t key = text.find("\"etag\"");
		size_t open = key == std::string::npos ? key : text.find('"', text.find(':', key));
		if (open == std::string::npos)
			return "";
		size_t close = open + 1;
		while (close < text.size() && text[close] != '"')
			close += text[close] == '\\' ? 2 : 1;
		return text.substr(open + 1, close - open - 1);
	}
	/* The page as cached before the list changed at the backend. */
	void make_page_stale()
	{
		std::string text = tntest::read_file(page), old = etag();
		text.replace(text.find(old), old.size(), "\\\"0000stale\\\"");
		ASSERT_EQ(0, tnhost_write_file_atomic(page.c_str(), text.data(), text.size(), 0600));
	}
	/* The backend's log lines of the checks' requests of the list. */
	std::vector<std::string> checks() const
	{
		std::vector<std::string> out;
		std::string all = backend.requests();
		for (size_t pos = 0, end; pos < all.size(); pos = end + 1) {
			end = all.find('\n', pos);
			if (end == std::string::npos)
				end = all.size();
			std::string l = all.substr(pos, end - pos);
			if (l.find("pl01/tracks") != std::string::npos && l.find("\"if_none_match\": null") == std::string::npos)
				out.push_back(l);
		}
		return out;
	}
	void display(const char *state) { tnhost_state_set("device", NULL, "display", state); }
};

/* A changed list (the backend's etag differs from the cached page's) is
 * reserved and downloaded again at once; an unchanged one (304) is left
 * alone. */
TEST_F(PrefetchSync, ChangedListIsDownloadedAgainUnchangedIsNot)
{
	struct Case {
		const char *name;
		bool changed;
	};
	for (const Case &c : {Case{"changed", true}, Case{"unchanged", false}}) {
		SCOPED_TRACE(c.name);
		size_t log_from = root.log().size();
		int calls = engine_calls(root, "TnPrefetchItemForOffline", kList);
		int downloaded = state_count(kList, TNCS_PREFETCH_STATE_DOWNLOADED);
		std::string fresh = etag();
		if (c.changed) {
			ASSERT_NO_FATAL_FAILURE(make_page_stale());
		}
		size_t checks_before = checks().size();
		display("off");
		ASSERT_TRUE(tntest::run_until(
			[&] { return root.log().find("checking done", log_from) != std::string::npos; }, 15000))
			<< root.log().substr(log_from);
		std::string log = root.log().substr(log_from);
		EXPECT_NE(std::string::npos, log.find("auto sync available [1]"));
		ASSERT_EQ(checks_before + 1, checks().size());
		std::string check = checks().back();
		EXPECT_NE(std::string::npos, check.find("\"scheme\": \"https\""));
		EXPECT_NE(std::string::npos,
			  check.find("\"if_none_match\": \"" + (c.changed ? std::string("\\\"0000stale\\\"") : fresh) + "\""))
			<< check;
		EXPECT_NE(std::string::npos, check.find(c.changed ? "\"status\": 200" : "\"status\": 304")) << check;
		EXPECT_NE(std::string::npos,
			  log.find(std::string("list updated [") + kList + "] [" + (c.changed ? "1" : "0") + "]"));
		if (c.changed) {
			ASSERT_TRUE(wait_state(kList, TNCS_PREFETCH_STATE_DOWNLOADED, downloaded + 1)) << root.log();
			log = root.log().substr(log_from);
			EXPECT_NE(std::string::npos, log.find(std::string("sync reserevd item found [") + kList + "]"));
			EXPECT_NE(std::string::npos, log.find("auto sync item added to queue [1]"));
			EXPECT_EQ(calls + 1, engine_calls(root, "TnPrefetchItemForOffline", kList));
			EXPECT_EQ(fresh, etag()) << "the page holds the backend's etag again";
		} else {
			/* A reservation would have come before "checking done". */
			EXPECT_EQ(calls, engine_calls(root, "TnPrefetchItemForOffline", kList));
			EXPECT_EQ(downloaded, state_count(kList, TNCS_PREFETCH_STATE_DOWNLOADED));
			EXPECT_EQ(std::string::npos, root.log().find("auto sync item added", log_from));
			EXPECT_EQ(fresh, etag());
		}
		EXPECT_EQ(std::make_pair(1, (int)TNCS_PREFETCH_STATE_DOWNLOADED), request_record(kList));
		display("on");
		ASSERT_TRUE(tntest::run_until(
			[&] { return root.log().find("display state [0]", log_from) != std::string::npos; }));
	}
}

/* A change found while another list downloads keeps the list reserved
 * (0x110) until the queue empties; then the policy downloads it again.
 * The backend is paused while the check is out, so the other download is
 * surely queued before the answer. */
TEST_F(PrefetchSync, ReservedListWaitsForTheQueueToEmpty)
{
	ASSERT_NO_FATAL_FAILURE(make_page_stale());
	struct Paused {
		pid_t pid;
		~Paused() { kill(pid, SIGCONT); }
	} paused{backend.pid};
	ASSERT_EQ(0, kill(backend.pid, SIGSTOP));
	size_t log_from = root.log().size();
	display("off");
	/* The decision and the checks' start run in one main-loop turn. */
	ASSERT_TRUE(tntest::run_until(
		[&] { return root.log().find("auto sync available [1]", log_from) != std::string::npos; }, 15000));
	ASSERT_NO_FATAL_FAILURE(request_held(kListB));
	ASSERT_EQ(0, kill(backend.pid, SIGCONT));

	ASSERT_TRUE(tntest::run_until(
		[&] { return root.log().find("checking done", log_from) != std::string::npos; }, 15000))
		<< root.log().substr(log_from);
	EXPECT_TRUE(root.log_has(std::string("list updated [") + kList + "] [1]"));
	EXPECT_EQ(std::make_pair(1, (int)TNCS_PREFETCH_STATE_RESERVED), request_record(kList));
	EXPECT_EQ(1, engine_calls(root, "TnPrefetchItemForOffline", kList));

	hold(false);
	ASSERT_TRUE(wait_state(kListB, TNCS_PREFETCH_STATE_DOWNLOADED));
	ASSERT_TRUE(wait_state(kList, TNCS_PREFETCH_STATE_DOWNLOADED, 2)) << root.log().substr(log_from);
	EXPECT_TRUE(root.log_has("auto sync item added to queue [1]"));
	EXPECT_EQ(2, engine_calls(root, "TnPrefetchItemForOffline", kList));
	EXPECT_EQ(std::make_pair(1, (int)TNCS_PREFETCH_STATE_DOWNLOADED), request_record(kList));
}

} // namespace
