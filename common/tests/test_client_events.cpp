/* Replies and events from the service reach the program's callbacks; bad
 * messages and other senders are logged and dropped. */
#include "client_test_support.h"

#include <app_common.h>
#include <app_preference.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include "tqc-client-state.h"

#include "tqc-client-event.h"
#include "tqc-client-request.h"
#include "tqc-client.h"

using namespace tqctest;

namespace {

// Log shared by the callbacks below: each one appends a line of text, and expect_calls compares
// the whole list and empties it. Tests therefore check payloads, order and number of calls in one
// step.
std::vector<std::string> calls;
/* Set when the prefetch callback is alone and gets bare values. */
bool prefetch_bare = false;

// The quotes keep an empty string ('') apart from a null pointer (null) in the expected texts.
std::string text(const char *s)
{
	return s ? std::string("'") + s + "'" : "null";
}

// The event id alone decides how the payload is read. Ids in the default branch carry a number in
// the pointer itself, which is never dereferenced; an id whose payload is a struct or string needs
// its own case, or its address would be printed as the value.
std::string describe(int event, void *payload, const char *who)
{
	std::string d = std::string(who) + " " + std::to_string(event) + " ";
	switch (event) {
	case TQC_EVENT_ALERT:
	case TQC_EVENT_ERROR: {
		auto *e = static_cast<tqc_event_error_s *>(payload);
		return d + "error{" + std::to_string(e->value) + "," + text(e->error_string) + "}";
	}
	case TQC_EVENT_IMAGE_RECEIVED:
	case TQC_EVENT_THUMBNAIL_FAILED:
		return d + "image " + text(static_cast<const char *>(payload));
	case TQC_EVENT_PIN_USER_CODE: {
		auto *p = static_cast<tqc_pin_code_s *>(payload);
		return d + "pin{" + text(p->user_code) + "," + text(p->pin_url) + "," + text(p->pin_url_prefilled) + "}";
	}
	default:
		return d + "value " + std::to_string(TQC_EVENT_VALUE(payload));
	}
}

void on_playback(int event, void *payload, void *data)
{
	// The playback callback has to be registered with &calls as its user data, otherwise this
	// check fails. on_prefetch ignores its data and is registered with NULL.
	EXPECT_EQ((void *)&calls, data);
	calls.push_back(describe(event, payload, "play"));
}

void on_prefetch(int event, void *payload, void *)
{
	// These first two ids are read as pointers even when prefetch_bare is set, so a test using
	// bare values must not send them. For other ids the flag keeps describe from treating a small
	// number such as 5 as an address.
	if (event == TQC_EVENT_PREFETCH_STATE_CHANGED) {
		auto *s = static_cast<tqc_prefetch_state_s *>(payload);
		calls.push_back("prefetch 1018 state{" + std::to_string(s->state) + "," + text(s->uri) + "," +
				std::to_string(s->isTrack) + "}");
	} else if (event == TQC_EVENT_LIST_UPDATED) {
		calls.push_back("prefetch 1020 uri " + text(static_cast<const char *>(payload)));
	} else if (prefetch_bare) {
		calls.push_back("prefetch " + std::to_string(event) + " value " + std::to_string(TQC_EVENT_VALUE(payload)));
	} else {
		calls.push_back(describe(event, payload, "prefetch"));
	}
}

void on_list(int type, const char *uri, const char *path, int start, int count, void *)
{
	calls.push_back("list " + std::to_string(type) + " " + text(uri) + " " + text(path) + " " +
			std::to_string(start) + " " + std::to_string(count));
}

/* The package's cache folder, with its final "/". */
std::string cache_dir()
{
	char *c = app_get_cache_path();
	std::string dir = c ? c : "";
	free(c);
	return dir;
}

// Builds a list reply with one part left out or spoiled. A null uri omits the key, with_record
// false omits the record, and the path "(none)" omits the file key, while an empty path is still
// sent as a key with an empty value. record_size may be at most TQC_LIST_REQUEST_SIZE + 1, the
// length of the local buffer.
bundle *list_reply(const char *uri, bool with_record, size_t record_size = TQC_LIST_REQUEST_SIZE,
		   const std::string &path = cache_dir() + "http/list/page_002")
{
	bundle *b = bundle_create();
	bundle_add_str(b, TQC_KEY_MSG_ID, TQC_MSG_LIST);
	if (uri)
		bundle_add_str(b, TQC_KEY_URI, uri);
	if (with_record) {
		tqc_list_request_s rec = {TQC_LIST_TYPE_SEARCH_KIND, 40, 20, 0};
		// One byte more than a record, so that the test with an overlong record still reads inside
		// the array.
		unsigned char bytes[TQC_LIST_REQUEST_SIZE + 1] = {};
		tqc_list_request_encode(&rec, bytes);
		bundle_add_byte(b, TQC_KEY_LIST_RECORD, bytes, record_size);
	}
	if (path != "(none)")
		bundle_add_str(b, TQC_KEY_DATA_FILE_PATH, path.c_str());
	return b;
}

class EventTest : public ClientFixture {
protected:
	void SetUp() override
	{
		ClientFixture::SetUp();
		calls.clear();
		prefetch_bare = false;
		// The service is started before the client, and the wait takes in the client's register
		// message. That message is received()[0] in each test here, so a test's own first request
		// is number 2, at index 1.
		start_service();
		ASSERT_EQ(0, tqc_client_init());
		ASSERT_TRUE(wait_received(1));
	}
	void TearDown() override
	{
		// Undoes SetUp in reverse: the callbacks are removed while the client still runs, then the
		// client stops, and the base fixture goes last.
		tqc_client_set_playback_event_callback(NULL, NULL);
		tqc_client_set_prefetch_event_callback(NULL, NULL);
		tn_svc_client_list_response_callback_add(NULL, NULL);
		tqc_client_deinit();
		ClientFixture::TearDown();
	}
	void expect_calls(const std::vector<std::string> &expected)
	{
		// A timeout is not checked here, since the comparison below then fails and prints both
		// lists. With an empty expectation the condition holds from the start, and only the 100 ms
		// that follow give an unwanted call time to show up.
		tntest::run_until([&] { return calls.size() >= expected.size(); }, 3000);
		tntest::run_for(100);
		EXPECT_EQ(expected, calls);
		calls.clear();
	}
};

TEST_F(EventTest, ListRepliesReachTheListCallback)
{
	tn_svc_client_list_response_callback_add(on_list, NULL);
	send_from(list_reply("tunelox:search:abc:track", true));
	send_from(list_reply(NULL, true));
	std::string page = "'" + cache_dir() + "http/list/page_002'";
	expect_calls({"list 14 'tunelox:search:abc:track' " + page + " 40 20", "list 14 null " + page + " 40 20"});

	/* A file outside the package's cache is never handed on; a reply
	 * without a file (a list kind that has none) is. */
	const std::string outside[] = {"/cache/http/list/page_002", cache_dir() + "http/../../escape",
				       "http/list/page_002", cache_dir() + "./page", cache_dir(), ""};
	// Six paths, and each must add one line to the log count checked below. Among them are the
	// cache folder itself and the empty path, which counts as a file outside the cache and not as
	// a missing one.
	for (const std::string &path : outside)
		send_from(list_reply("tunelox:x:y", true, TQC_LIST_REQUEST_SIZE, path));
	// Sent after the six bad replies, so waiting for this one call gives the client time to deal
	// with them before the log is counted.
	send_from(list_reply("tunelox:x:z", true, TQC_LIST_REQUEST_SIZE, "(none)"));
	expect_calls({"list 14 'tunelox:x:z' null 40 20"});
	EXPECT_EQ(6u, count_log("list reply dropped: data-file-path outside the cache"));

	/* Without the record, or with a record of the wrong length: ignored. */
	send_from(list_reply("tunelox:x:y", false));
	// A record has 16 bytes, so these two carry 15 and 17: the length must match exactly, and a
	// longer record is not cut down to fit.
	send_from(list_reply("tunelox:x:y", true, TQC_LIST_REQUEST_SIZE - 1));
	send_from(list_reply("tunelox:x:y", true, TQC_LIST_REQUEST_SIZE + 1));
	expect_calls({});
	EXPECT_TRUE(root->log_has("list reply without list-request-structure"));
	EXPECT_TRUE(root->log_has("list-request-structure of 15 bytes"));
}

TEST_F(EventTest, EventsReachBothCallbacksWithTheirPayloads)
{
	tqc_client_set_playback_event_callback(on_playback, &calls);
	tqc_client_set_prefetch_event_callback(on_prefetch, NULL);

	bundle *alert = event_bundle(TQC_EVENT_ALERT, 7);
	bundle_add_str(alert, TQC_KEY_EVENT_ERROR_STRING, "phone says no");
	send_from(alert);
	// No error text is added, so the callback must see a null error_string, not an empty one.
	send_from(event_bundle(TQC_EVENT_ERROR, 13));
	bundle *image = event_bundle(TQC_EVENT_IMAGE_RECEIVED, 0);
	bundle_add_str(image, TQC_KEY_EVENT_IMAGE_ID, "img9");
	send_from(image);
	bundle *pin = event_bundle(TQC_EVENT_PIN_USER_CODE, 0);
	bundle_add_str(pin, TQC_KEY_USER_CODE, "AB12");
	bundle_add_str(pin, TQC_KEY_PIN_URL, "https://accounts.example/pair");
	send_from(pin);
	send_from(event_bundle(TQC_EVENT_REMOTE_VOLUME_CHANGED, 57));
	// The message holds only the uri and the state. isTrack is expected as 1 for this track uri
	// and as 0 for the playlist below, so the client has to derive it from the uri.
	bundle *track = event_bundle(TQC_EVENT_PREFETCH_STATE_CHANGED, 0);
	bundle_add_str(track, TQC_KEY_URI, "tunelox:track:t1");
	unsigned char state[4];
	tqc_wire_put_i32(state, 0x100);
	bundle_add_byte(track, TQC_KEY_PREFETCH_STATE, state, 4);
	send_from(track);
	bundle *pl = event_bundle(TQC_EVENT_PREFETCH_STATE_CHANGED, 0);
	bundle_add_str(pl, TQC_KEY_URI, "tunelox:playlist:p1");
	// bundle_add_byte copies the bytes, so the buffer can be filled again for the second message.
	tqc_wire_put_i32(state, 2);
	bundle_add_byte(pl, TQC_KEY_PREFETCH_STATE, state, 4);
	send_from(pl);
	bundle *upd = event_bundle(TQC_EVENT_LIST_UPDATED, 0);
	bundle_add_str(upd, TQC_KEY_URI, "tunelox:playlist:p1");
	send_from(upd);

	// For each message the playback callback comes first, then the prefetch callback. For 1018 and
	// 1020 the two get different payloads: playback gets the plain value 0, prefetch the state
	// struct or the uri.
	expect_calls({
		"play 1012 error{7,'phone says no'}", "prefetch 1012 error{7,'phone says no'}",
		"play 1023 error{13,null}", "prefetch 1023 error{13,null}",
		"play 1010 image 'img9'", "prefetch 1010 image 'img9'",
		"play 1025 pin{'AB12','https://accounts.example/pair',null}",
		"prefetch 1025 pin{'AB12','https://accounts.example/pair',null}",
		"play 1036 value 57", "prefetch 1036 value 57",
		"play 1018 value 0", "prefetch 1018 state{256,'tunelox:track:t1',1}",
		"play 1018 value 0", "prefetch 1018 state{2,'tunelox:playlist:p1',0}",
		"play 1020 value 0", "prefetch 1020 uri 'tunelox:playlist:p1'",
	});
}

TEST_F(EventTest, PrefetchCallbackAloneGetsTheBareValue)
{
	prefetch_bare = true;
	tqc_client_set_prefetch_event_callback(on_prefetch, NULL);
	send_from(event_bundle(TQC_EVENT_PLAYING_POSITION_CHANGED, 0));
	// The value 5 and the user code are both present. With no playback callback set, the prefetch
	// callback must get 5 and not a pin struct, which would show up as some other number.
	bundle *pin = event_bundle(TQC_EVENT_PIN_USER_CODE, 5);
	bundle_add_str(pin, TQC_KEY_USER_CODE, "AB12");
	send_from(pin);
	expect_calls({"prefetch 1005 value 0", "prefetch 1025 value 5"});
}

/* Malformed messages are logged and dropped; the next good one still
 * arrives. */
TEST_F(EventTest, BadMessagesAreDropped)
{
	tqc_client_set_playback_event_callback(on_playback, &calls);
	tqc_client_set_prefetch_event_callback(on_prefetch, NULL);

	bundle *no_record = bundle_create();
	bundle_add_str(no_record, TQC_KEY_MSG_ID, TQC_MSG_SERVER_EVENT);
	send_from(no_record);
	bundle *short_record = bundle_create();
	bundle_add_str(short_record, TQC_KEY_MSG_ID, TQC_MSG_SERVER_EVENT);
	bundle_add_byte(short_record, TQC_KEY_EVENT_RECORD, "\xe9\x03\x00", 3);
	send_from(short_record);
	bundle *text_record = bundle_create();
	bundle_add_str(text_record, TQC_KEY_MSG_ID, TQC_MSG_SERVER_EVENT);
	// The right key with the wrong type: a string where the record must be a byte array.
	bundle_add_str(text_record, TQC_KEY_EVENT_RECORD, "1001");
	send_from(text_record);
	send_from(event_bundle(1009, 1));
	send_from(event_bundle(4242, 1));
	bundle *no_id = bundle_create();
	bundle_add_str(no_id, "value", "x");
	send_from(no_id);
	bundle *unknown = bundle_create();
	bundle_add_str(unknown, TQC_KEY_MSG_ID, "tunelox-who-knows");
	send_from(unknown);
	// A known message id, but one that clients send to the service; coming back the other way it
	// must not lead to a call.
	bundle *prefetch = bundle_create();
	bundle_add_str(prefetch, TQC_KEY_MSG_ID, TQC_MSG_PREFETCH);
	bundle_add_str(prefetch, TQC_KEY_URI, "tunelox:album:a");
	send_from(prefetch);
	/* 1018 without prefetch_state: state "none", not a read of garbage. */
	bundle *no_state = event_bundle(TQC_EVENT_PREFETCH_STATE_CHANGED, 0);
	bundle_add_str(no_state, TQC_KEY_URI, "tunelox:track:z");
	send_from(no_state);
	/* An error text of the wrong type reaches the callback as absent. */
	bundle *bad_text = event_bundle(TQC_EVENT_ALERT, 3);
	bundle_add_byte(bad_text, TQC_KEY_EVENT_ERROR_STRING, "xy", 2);
	send_from(bad_text);

	// The two usable messages were sent last, so the list also proves that none of the earlier
	// ones caused a call: exactly four entries, two for each message.
	expect_calls({"play 1018 value 0", "prefetch 1018 state{0,'tunelox:track:z',1}", "play 1012 error{3,null}",
		      "prefetch 1012 error{3,null}"});
	EXPECT_TRUE(root->log_has("server event without its record"));
	EXPECT_TRUE(root->log_has("server-event-structure of 3 bytes"));
	EXPECT_TRUE(root->log_has("unknown event id 1009"));
	EXPECT_TRUE(root->log_has("unknown event id 4242"));
	EXPECT_TRUE(root->log_has("undefined msgId"));
	EXPECT_TRUE(root->log_has("event 1018 without a valid prefetch_state"));
}

/* Only the service may talk to a client: the same event from another
 * program of the package is dropped. */
TEST_F(EventTest, EventFromAnotherSenderIsDropped)
{
	tqc_client_set_playback_event_callback(on_playback, &calls);
	send_from(event_bundle(TQC_EVENT_PLAYING_STATUS_CHANGED, 0), kFakeId);
	send_from(list_reply("tunelox:x:y", true), kFakeId);
	expect_calls({});
	EXPECT_TRUE(root->log_has("message from tn.test.fake-server dropped: not the service"));

	// The same event as above, now from the service, shows that only the sender made the
	// difference.
	send_from(event_bundle(TQC_EVENT_PLAYING_STATUS_CHANGED, 0));
	expect_calls({"play 1001 value 0"});
}

/* A callback replaced from inside a callback takes effect for the next
 * message; a request made from a callback goes out. */
TEST_F(EventTest, CallbacksMayCallTheLibrary)
{
	// Static, because the lambda must have no captures to convert to a plain function pointer, and
	// a static variable can be used without capturing it.
	static int firsts = 0;
	tqc_client_set_playback_event_callback(
		[](int, void *, void *) {
			firsts++;
			tqc_client_request_playback_update_info();
			tqc_client_set_playback_event_callback(on_playback, &calls);
		},
		NULL);
	send_from(event_bundle(TQC_EVENT_TRACK_CHANGED, 0));
	send_from(event_bundle(TQC_EVENT_TRACK_CHANGED, 0));
	// Two events are sent but one line is expected: the first only raises firsts, and the second
	// already goes to on_playback.
	expect_calls({"play 1003 value 0"});
	EXPECT_EQ(1, firsts);
	ASSERT_TRUE(wait_received(2));
	EXPECT_EQ("0b00000000000000000000000000000000000000", received()[1].str(TQC_KEY_PLAYBACK_RECORD));
}

/* The service killed (no stop of its own): the client publishes what
 * that stop leaves and hands both callbacks its events; a service that
 * comes back is followed again; one that is back before the client looked
 * publishes for itself. */
class ServiceEndTest : public EventTest {
protected:
	void SetUp() override
	{
		EventTest::SetUp();
		tqc_client_set_playback_event_callback(on_playback, &calls);
		tqc_client_set_prefetch_event_callback(on_prefetch, NULL);
	}
	/* The service's state while it plays and downloads: a track of 180 s
	 * whose position was published playing 10 minutes ago. */
	static void publishPlaying()
	{
		// The ASSERT macros only return from this function, so callers wrap it in
		// ASSERT_NO_FATAL_FAILURE to stop the test as well.
		ASSERT_EQ(0, preference_set_int(TQC_PREF_IS_PLAYING, 1));
		ASSERT_EQ(0, preference_set_int(TQC_PREF_IS_ACTIVE, 1));
		ASSERT_EQ(0, preference_set_int(TQC_PREF_SERVICE_STATE, TN_SVC_STATE_AVAILABLE));
		struct timeval tv;
		gettimeofday(&tv, NULL);
		// The stamp is the low 32 bits of the time in milliseconds, and unsigned arithmetic lets
		// it wrap. If the low bits are 100000, the result is 4294467296, written as -500000 after
		// the cast, and the distance to now is still 600000 modulo 2^32.
		uint32_t ago = (uint32_t)((uint64_t)tv.tv_sec * 1000u + (uint64_t)tv.tv_usec / 1000u) - 600000u;
		std::string pos = std::to_string((int32_t)ago) + ":180000:5000:1";
		ASSERT_EQ(0, preference_set_string(TQC_PREF_PLAYING_POSITION, pos.c_str()));
		ASSERT_EQ(0, preference_set_string(TQC_PREF_PREFETCH_GROUP_STATUS, "tunelox:playlist:p1/3/1"));
		ASSERT_EQ(0, preference_set_string(TQC_PREF_PREFETCH_TRACK_STATUS, "tunelox:track:t2/400"));
	}
	static int prefInt(const char *key)
	{
		// Stays -1 if the key can't be read, so a missing value is not mistaken for the 0 that the
		// tests expect after a stop.
		int v = -1;
		preference_get_int(key, &v);
		return v;
	}
	static std::string prefStr(const char *key)
	{
		char *v = NULL;
		if (preference_get_string(key, &v) != 0)
			return "(none)";
		std::string out = v ? v : "";
		free(v);
		return out;
	}
	static pid_t killService()
	{
		pid_t pid = tnhost_app_pid(TQC_SERVICE_APP_ID);
		// EXPECT is used since ASSERT can't return from a function with a result. The test of pid
		// is needed because kill with 0 signals the caller's own process group, and with -1 every
		// process it may signal.
		EXPECT_GT(pid, 0);
		if (pid > 0)
			kill(pid, SIGKILL);
		return pid;
	}
	const std::vector<std::string> stopEvents = {
		"play 1001 value 0", "prefetch 1001 value 0", "play 1005 value 0",
		"prefetch 1005 value 0", "play 1017 value 0", "prefetch 1017 value 0",
	};
};

TEST_F(ServiceEndTest, AKilledServiceIsPublishedAsStoppedEachTime)
{
	// The second round shows that the client watches a restarted service again and doesn't report
	// only the first loss.
	for (int round = 1; round <= 2; round++) {
		SCOPED_TRACE(round);
		ASSERT_NO_FATAL_FAILURE(publishPlaying());
		pid_t pid = killService();
		expect_calls(stopEvents);
		EXPECT_TRUE(tntest::process_ended(pid));
		EXPECT_EQ(0, prefInt(TQC_PREF_IS_PLAYING));
		EXPECT_EQ(0, prefInt(TQC_PREF_IS_ACTIVE));
		EXPECT_EQ(TN_SVC_STATE_NONE, prefInt(TQC_PREF_SERVICE_STATE));
		EXPECT_FALSE(tqc_client_is_active_playing());
		/* Held at the track's end, where the stale time stamp put it, and
		 * no longer running on. */
		int duration = 0, position = 0;
		ASSERT_EQ(0, tqc_client_get_playing_position(&duration, &position));
		EXPECT_EQ(180000, duration);
		// 5000 ms plus the 600000 ms since the stamp would be 605000, which is limited to the
		// duration of 180000.
		EXPECT_EQ(180000, position);
		std::string pos = prefStr(TQC_PREF_PLAYING_POSITION);
		// The stamp before the first colon changes with each run, so only the part from that colon
		// on is compared: duration, position and a playing flag of 0.
		EXPECT_EQ(":180000:180000:0", pos.substr(pos.find(':'))) << pos;
		EXPECT_EQ("/0/0", prefStr(TQC_PREF_PREFETCH_GROUP_STATUS));
		EXPECT_EQ("/0", prefStr(TQC_PREF_PREFETCH_TRACK_STATUS));
		// The log is not cleared between rounds, so the count equals the round number.
		EXPECT_EQ((int)round, (int)count_log("server port is gone"));
		/* Started again, it is followed again. */
		start_service();
	}

	/* Back before the client saw it go: the new instance publishes its
	 * own state, nothing is written in its place. */
	ASSERT_NO_FATAL_FAILURE(publishPlaying());
	pid_t pid = killService();
	// usleep blocks without running the main loop, so the client gets no chance to notice the
	// missing port. Waiting with run_until here would let it publish the stop. The limit is 800
	// steps of 10 ms, about 8 s.
	for (int i = 0; i < 800 && !tntest::process_ended(pid); i++)
		usleep(10000);
	ASSERT_TRUE(tntest::process_ended(pid));
	ASSERT_EQ(0, launch(TQC_SERVICE_APP_ID));
	for (int i = 0; i < 800 && !service_port_up(); i++)
		usleep(10000);
	ASSERT_TRUE(service_port_up());
	// The loop runs again only now, with the new port already up. No stop events may come, the
	// published values stay as they were, and the log count remains at 2 from the rounds above.
	expect_calls({});
	EXPECT_EQ(1, prefInt(TQC_PREF_IS_PLAYING));
	EXPECT_EQ(TN_SVC_STATE_AVAILABLE, prefInt(TQC_PREF_SERVICE_STATE));
	EXPECT_EQ(2, (int)count_log("server port is gone"));
}

} // namespace
