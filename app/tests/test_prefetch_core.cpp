// The offline-state mirror against the real pieces: the offline maps
// written with the client library's own writers (as the service writes
// them), the progress preferences written by another process (hostctl,
// like the service), prefetch events sent on the message port by a
// service stand-in, and the display state of the host's device module.
#include "TnPrefetchCore.h"

#include "TnAppEvent.h"
#include "client_test_support.h"
#include "log_capture.h"

#include <EventDispatcher.h>
#include <app_preference.h>
#include <tn-library-path-helper.h>
#include <tqc-client-event.h>
#include <tqc-client-state.h>
#include <tqc-client.h>
#include <tqc-prefetch-json.h>

#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

using namespace tqctest;

namespace {

const char *const P1 = "tunelox:playlist:P1";
const char *const P2 = "tunelox:playlist:P2";
const char *const AL = "tunelox:album:X";
const char *const T1 = "tunelox:track:T1";
const char *const T2 = "tunelox:track:T2";
const char *const T3 = "tunelox:track:T3";

std::string str(const char *s)
{
	return s ? std::string("'") + s + "'" : "null";
}

/* The offline events as "<id> <data>", data copied during the dispatch. */
class Recorder : public EventListener {
public:
	Recorder() { EventDispatcher::getInstance()->attach(this); }
	~Recorder() override { EventDispatcher::getInstance()->detach(this); }
	void onEvent(EventMessage msg) override
	{
		int id = msg.getId();
		if (id == EVENT_PREFETCH_STATUS_CHANGED) {
			auto *s = static_cast<tqc_prefetch_state_s *>(msg.getData());
			events.push_back("1021 {" + std::to_string(s->state) + "," + str(s->uri) + "," +
					 std::to_string(s->isTrack) + "}");
		} else if (id >= TN_EVENT_PREFETCH_GROUP_STATUS_CHANGED && id <= TN_EVENT_LIST_UPDATED) {
			events.push_back(std::to_string(id) + " " + str(static_cast<const char *>(msg.getData())));
		}
	}
	std::vector<std::string> take(size_t n, int timeout_ms = 8000)
	{
		tntest::run_until([&] { return events.size() >= n; }, timeout_ms);
		std::vector<std::string> out = events;
		events.clear();
		return out;
	}
	std::vector<std::string> events;
};

struct Request {
	const char *uri;
	int enabled, state;
};

class PrefetchCoreTest : public ClientFixture {
protected:
	void SetUp() override
	{
		ClientFixture::SetUp();
		start_service();
		ASSERT_EQ(0, tqc_client_init());
		ASSERT_TRUE(wait_received(1));
		char *dir = tn_lib_path_get_xeng_offline_cache();
		offlineDir = dir;
		free(dir);
	}
	void TearDown() override
	{
		TnPrefetchCore::destroyInstance();
		tqc_client_deinit();
		ClientFixture::TearDown();
	}

	/* requestMap, as the service saves it. */
	void writeRequests(const std::vector<Request> &requests)
	{
		GList *list = nullptr;
		for (const Request &r : requests) {
			auto *rec = static_cast<tqc_prefetch_request_s *>(calloc(1, sizeof(tqc_prefetch_request_s)));
			rec->uri = strdup(r.uri);
			rec->enabled = r.enabled;
			rec->state = r.state;
			rec->total = 10;
			list = g_list_append(list, rec);
		}
		ASSERT_EQ(0, tqc_prefetch_json_save_prefetch_map(list));
		tqc_prefetch_json_free_prefetch_map(&list);
	}
	/* storageKeyMap with the given tracks complete, their engine files on
	 * disk. */
	void writeStorage(const std::vector<const char *> &tracks)
	{
		// Without a map yet the load says so and leaves an empty table.
		GHashTable *table = nullptr;
		tqc_prefetch_json_load_storage_key_map(&table);
		ASSERT_NE(table, nullptr);
		for (const char *uri : tracks) {
			auto *rec = static_cast<tqc_storage_key_s *>(calloc(1, sizeof(tqc_storage_key_s)));
			std::string key = std::string(strrchr(uri, ':') + 1);
			rec->uri = strdup(uri);
			rec->content_key = strdup((key + "c").c_str());
			rec->metadata_key = strdup((key + "m").c_str());
			rec->is_downloaded = 1;
			for (const std::string &k : {key + "c", key + "m"})
				std::ofstream(offlineDir + k + ".tn") << "engine data";
			g_hash_table_replace(table, strdup(uri), rec);
		}
		ASSERT_EQ(0, tqc_prefetch_json_save_storage_key_map(table));
		tqc_prefetch_json_free_storage_key_map(&table);
	}
	/* A progress key written by another process, as the service does. */
	void setStatus(const char *key, const std::string &value) { ASSERT_EQ(0, pref_set(key, "string", value)); }
	void sendPrefetchState(const char *uri, int state)
	{
		bundle *b = event_bundle(TQC_EVENT_PREFETCH_STATE_CHANGED, 0);
		if (uri)
			bundle_add_str(b, TQC_KEY_URI, uri);
		unsigned char raw[4];
		tqc_wire_put_i32(raw, state);
		bundle_add_byte(b, TQC_KEY_PREFETCH_STATE, raw, sizeof(raw));
		send_from(b);
	}
	struct Progress {
		bool ok;
		int total, index;
		bool operator==(const Progress &o) const { return ok == o.ok && total == o.total && index == o.index; }
	};
	Progress progress(const char *uri)
	{
		Progress p = {false, 7, 7};
		p.ok = core()->getPrefetchingProgress(uri, &p.total, &p.index);
		return p;
	}
	static TnPrefetchCore *core() { return TnPrefetchCore::getInstance(); }
	/* Loads the core and lets the host's watch deliver the creation of the
	 * two keys, which load itself wrote. */
	void loadCore()
	{
		core()->load();
		rec.take(4);
	}

	std::string offlineDir;
	Recorder rec;
};

TEST_F(PrefetchCoreTest, LoadCreatesTheKeysAndPostsBothStatuses)
{
	char *value = nullptr;
	EXPECT_EQ(PREFERENCE_ERROR_NO_KEY, preference_get_string(TQC_PREF_PREFETCH_GROUP_STATUS, &value));
	{
		// A load is a normal call: nothing in it is reported as an error.
		LogCapture quiet;
		core()->load();
		EXPECT_EQ(0, quiet.count("INVALID PARAM RETURN"));
		EXPECT_EQ(0, quiet.count("* Critical * "));
	}
	EXPECT_EQ(rec.take(2), (std::vector<std::string>{"1022 null", "1023 null"}));
	for (const char *key : {TQC_PREF_PREFETCH_GROUP_STATUS, TQC_PREF_PREFETCH_TRACK_STATUS}) {
		ASSERT_EQ(PREFERENCE_ERROR_NONE, preference_get_string(key, &value)) << key;
		EXPECT_STREQ(value, "") << key;
		free(value);
	}

	// A second load and an unload before load change nothing.
	LogCapture log;
	core()->load();
	EXPECT_TRUE(log.has("INVALID PARAM RETURN"));
	core()->unload();
	log.clear();
	core()->unload();
	EXPECT_TRUE(log.has("INVALID PARAM RETURN"));

	// Unloaded, a change reaches nobody.
	setStatus(TQC_PREF_PREFETCH_GROUP_STATUS, std::string(AL) + "/12/3");
	tntest::run_for(400);
	EXPECT_TRUE(rec.events.empty());
}

TEST_F(PrefetchCoreTest, GroupProgressFollowsThePreference)
{
	loadCore();
	struct Case {
		std::string value;
		std::string event;
		const char *query;
		Progress answer;
	} cases[] = {
		{std::string(P1) + "/12/3", "1022 'tunelox:playlist:P1'", P1, {true, 12, 3}},
		{std::string(P1) + "/12/3", "1022 'tunelox:playlist:P1'", AL, {false, -1, -1}},
		// Nothing downloading: an empty URI, not none.
		{"/0/0", "1022 ''", "", {true, 0, 0}},
		{"/0/0", "1022 ''", P1, {false, -1, -1}},
		// Malformed values clear the fields; the event still goes out.
		{"abc", "1022 null", "", {false, -1, -1}},
		{"x/1", "1022 null", "x", {false, -1, -1}},
		{std::string(AL) + "/many/4", "1022 'tunelox:album:X'", AL, {true, 0, 4}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.value + " asked " + c.query);
		setStatus(TQC_PREF_PREFETCH_GROUP_STATUS, c.value);
		EXPECT_EQ(rec.take(1), std::vector<std::string>{c.event});
		EXPECT_EQ(progress(c.query), c.answer);
	}
	char *group = nullptr;
	core()->getPrefetchingGroup(&group);
	EXPECT_STREQ(group, AL);
	free(group);

	LogCapture log;
	int total = 5;
	EXPECT_FALSE(core()->getPrefetchingProgress(AL, &total, nullptr));
	EXPECT_EQ(total, 5);
	/* The program's errors are red, with "* Critical * " in front. */
	EXPECT_TRUE(log.has("TUNELOX: TnPrefetchCore.cpp: getPrefetchingProgress("));
	EXPECT_TRUE(log.has(") > \033[0;31m* Critical * INVALID PARM RETURN FALSE\033[0;m"));
	EXPECT_EQ(progress(nullptr), (Progress{false, -1, -1}));
	core()->getPrefetchingGroup(nullptr);
	EXPECT_TRUE(log.has("INVALID PARAM RETURN"));
}

TEST_F(PrefetchCoreTest, TrackStatesWithTheTrackBeingDownloaded)
{
	writeRequests({{P1, 1, 2}, {P2, 1, 0x100}, {AL, 0, 0x100}});
	writeStorage({T1, T2});
	loadCore();

	EXPECT_EQ(core()->getGroupState(P1), 2);
	EXPECT_EQ(core()->getGroupState(P2), 0x100);
	EXPECT_EQ(core()->getGroupState(AL), 0); // not enabled
	EXPECT_EQ(core()->getGroupState("tunelox:playlist:none"), 0);

	struct Case {
		const char *trackStatus;
		const char *track;
		const char *group;
		int state;
	} cases[] = {
		{"tunelox:track:T2/400", T1, P1, 0x100},  // complete, not the one downloading
		{"tunelox:track:T2/400", T2, P1, 2},      // complete on disk, progress below 1000
		{"tunelox:track:T2/999", T2, P1, 2},
		{"tunelox:track:T2/1000", T2, P1, 0x100}, // done
		{"tunelox:track:T3/0", T3, P1, 2},        // waiting, and the one downloading
		{"tunelox:track:T2/400", T3, P1, 1},      // waiting
		{"tunelox:track:T2/400", T3, P2, 0x110},  // group offline, track being synchronised
		{"tunelox:track:T3/10", T3, P2, 0x110},
		{"tunelox:track:T2/400", T3, AL, 0},      // group not enabled
		{"tunelox:track:T2", T2, P1, 0x100},      // malformed: no track downloading
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.trackStatus) + " " + c.track + " in " + c.group);
		setStatus(TQC_PREF_PREFETCH_TRACK_STATUS, c.trackStatus);
		ASSERT_EQ(rec.take(1).size(), 1u);
		EXPECT_EQ(core()->getTrackState(c.track, c.group), c.state);
	}
}

TEST_F(PrefetchCoreTest, DisplayOffDefersRefreshUntilResume)
{
	writeRequests({{AL, 1, 2}});
	writeStorage({"tunelox:track:Y"});
	loadCore();
	setStatus(TQC_PREF_PREFETCH_GROUP_STATUS, std::string(AL) + "/12/3");
	EXPECT_EQ(rec.take(1), std::vector<std::string>{"1022 'tunelox:album:X'"});
	EXPECT_EQ(progress(AL), (Progress{true, 12, 3}));

	ASSERT_EQ(0, tnhost_state_set("device", nullptr, "display", "off"));
	setStatus(TQC_PREF_PREFETCH_TRACK_STATUS, "tunelox:track:Y/999");
	setStatus(TQC_PREF_PREFETCH_GROUP_STATUS, std::string(AL) + "/12/4");
	tntest::run_for(500);
	EXPECT_TRUE(rec.events.empty());
	EXPECT_EQ(progress(AL), (Progress{true, 12, 3}));

	// Back on: the resume reads both keys, group first.
	ASSERT_EQ(0, tnhost_state_set("device", nullptr, "display", "on"));
	core()->statusResume();
	EXPECT_EQ(rec.take(2), (std::vector<std::string>{"1022 'tunelox:album:X'", "1023 'tunelox:track:Y'"}));
	EXPECT_EQ(progress(AL), (Progress{true, 12, 4}));
	EXPECT_EQ(core()->getTrackState("tunelox:track:Y", AL), 2);
	setStatus(TQC_PREF_PREFETCH_TRACK_STATUS, "tunelox:track:Y/1000");
	EXPECT_EQ(rec.take(1), std::vector<std::string>{"1023 'tunelox:track:Y'"});
	EXPECT_EQ(core()->getTrackState("tunelox:track:Y", AL), 0x100);

	// A change with the display on clears the pending refresh.
	core()->statusResume();
	tntest::run_for(200);
	EXPECT_TRUE(rec.events.empty());
}

TEST_F(PrefetchCoreTest, ServerEventsReloadTheMaps)
{
	writeRequests({{P1, 1, 2}});
	writeStorage({T1});
	loadCore();
	setStatus(TQC_PREF_PREFETCH_GROUP_STATUS, std::string(P1) + "/45/1");
	setStatus(TQC_PREF_PREFETCH_TRACK_STATUS, "tunelox:track:T1/400");
	rec.take(2);

	// A group changed: the request map is read again; a group whose
	// state changed in it too (its own event still on its way) is told
	// after the one named.
	writeRequests({{P1, 1, 0x100}, {P2, 1, 1}});
	sendPrefetchState(P2, 1);
	EXPECT_EQ(rec.take(2), (std::vector<std::string>{"1021 {1,'tunelox:playlist:P2',0}",
							 "1021 {256,'tunelox:playlist:P1',0}"}));
	EXPECT_EQ(core()->getGroupState(P1), 0x100);
	EXPECT_EQ(core()->getGroupState(P2), 1);

	// The whole map changed (the queue cleared): each group it changed
	// is told, the one left as it was is not.
	writeRequests({{P1, 1, 0x100}, {P2, 0, 0}});
	sendPrefetchState("reload", 0);
	EXPECT_EQ(rec.take(2),
		  (std::vector<std::string>{"1021 {0,'reload',0}", "1021 {0,'tunelox:playlist:P2',0}"}));
	writeRequests({{P1, 1, 0x100}, {P2, 1, 1}});
	sendPrefetchState(P2, 1);
	EXPECT_EQ(rec.take(1), std::vector<std::string>{"1021 {1,'tunelox:playlist:P2',0}"});

	// A track changed: the maps stay as they are.
	writeRequests({{P1, 1, 3}});
	sendPrefetchState(T2, 0x100);
	EXPECT_EQ(rec.take(1), std::vector<std::string>{"1021 {256,'tunelox:track:T2',1}"});
	EXPECT_EQ(core()->getGroupState(P1), 0x100);
	EXPECT_EQ(core()->getTrackState(T2, P1), 0x110);

	// The storage changed: the storage-key map is read again.
	writeStorage({T1, T2});
	send_from(event_bundle(TQC_EVENT_PREFETCH_STORAGE_CHANGED, 0));
	tntest::run_for(200);
	EXPECT_EQ(core()->getTrackState(T2, P1), 0x100);
	EXPECT_TRUE(rec.events.empty());

	// A list was rewritten.
	bundle *list = event_bundle(TQC_EVENT_LIST_UPDATED, 0);
	bundle_add_str(list, TQC_KEY_URI, P1);
	send_from(list);
	EXPECT_EQ(rec.take(1), std::vector<std::string>{"1024 'tunelox:playlist:P1'"});

	// The offline files were deleted: maps, track and progress numbers go,
	// the group URI stays.
	LogCapture log;
	sendPrefetchState(nullptr, 0);
	EXPECT_EQ(rec.take(1), std::vector<std::string>{"1021 {0,null,0}"});
	EXPECT_TRUE(log.has("prefetched files deleted from settings, free data"));
	EXPECT_EQ(core()->getGroupState(P1), 0);
	EXPECT_EQ(core()->getTrackState(T1, P1), 0);
	EXPECT_TRUE(log.has("INVALID PARM RETURN VAL: 0x0"));
	EXPECT_EQ(progress(P1), (Progress{true, 0, 0}));
}

} // namespace
