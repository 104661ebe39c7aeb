/* The widget's play core and label markup, headless: service events handed
 * to the play core's event callback become the widget's application events
 * on the event bus (or nothing), the play-speed sync timer starts and stops
 * as it should, the cached track record follows the track events; and the
 * label builds its markup from its alignment, font, size and colour. */
#include <Elementary.h>
#include <app_preference.h>
#include <gtest/gtest.h>
#include <tqc-client-event.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tnhost.h>

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "EventDispatcher.h"
#include "TnPlayCore.h"
#include "TnwAppEvent.h"
#include "TnwLabel.h"
#include "test_root.h"

namespace {

/* The application events seen: id and data pointer. */
class Recorder : public EventListener {
public:
	// The pointer is stored as received and nothing is copied, so a test may compare it at any
	// time but may read through it only while the object behind it still exists.
	struct Seen {
		int id;
		void *data;
	};
	std::vector<Seen> seen;
	// The tests look at the list straight after raising an event, so they rely on the bus calling
	// this before the raising call returns.
	void onEvent(EventMessage msg) override { seen.push_back({msg.getId(), msg.getData()}); }
};

// Each test gets a new fixture object, and with it a new test root, log and recorder. The root is
// declared first, so it is built before the recorder and destroyed after it.
class WidgetCore : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Both variables have to be set before elm_init, which reads its environment while
		// starting up. The buffer engine draws into memory, so no display is needed.
		setenv("ELM_ENGINE", "buffer", 1);
		setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
		elm_init(0, nullptr);
		/* Requests start the service: the stand-in, which leaves the
		 * preferences to the test. */
		tnhost_app_info_s info = {};
		ASSERT_EQ(0, tnhost_registry_lookup("tn.test.fake-server", &info));
		tnhost_registry_add(TQC_SERVICE_APP_ID, info.exec, "service", "com.tunelox.w-tunelox", "1.0.0");
		tnhost_app_info_clear(&info);
		core = TnPlayCore::getInstance();
		EventDispatcher::getInstance()->attach(&rec);
	}
	// Undoes SetUp in reverse. The recorder is detached while it still exists, and the singleton
	// is destroyed so that its cached record and timer don't reach the next test.
	void TearDown() override
	{
		EventDispatcher::getInstance()->detach(&rec);
		TnPlayCore::destroyInstance();
		elm_shutdown();
	}
	// Calls the callback directly with the core as its user data, so no running service is needed
	// to raise an event.
	void event(int id, void *value) { TnPlayCore::__onClientEventCb(id, value, core); }
	// Counts over the whole log so far, not just the lines since the last call. The search resumes
	// one character after each hit, so overlapping matches count too: "aa" is found twice in
	// "aaa".
	int count_log(const std::string &text)
	{
		std::string log = root.log();
		int n = 0;
		for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1))
			n++;
		return n;
	}

	tntest::TestRoot root{"com.tunelox.w-tunelox.test-client"};
	TnPlayCore *core = nullptr;
	Recorder rec;
};

TEST_F(WidgetCore, ServiceEventsMapToTheWidgetsApplicationEvents)
{
	struct Row {
		int service;
		int app;
	};
	const Row mapped[] = {
		{TQC_EVENT_NETWORK_STATE_CHANGED, TN_EVENT_NETWORK_STATE_CHANGED},
		{TQC_EVENT_PLAYING_STATUS_CHANGED, TN_EVENT_PLAYER_STATE_CHANGED},
		{TQC_EVENT_TRACK_CHANGED, TN_EVENT_TRACK_CHANGED},
		{TQC_EVENT_ALBUMART_CHANGED, TN_EVENT_ALBUMART_CHANGED},
		{TQC_EVENT_PLAYING_POSITION_CHANGED, TN_EVENT_PLAYING_POSITION_UPDATED},
		{TQC_EVENT_SHUFFLE_CHANGED, TN_EVENT_SHUFFLE_CHANGED},
		{TQC_EVENT_REPEAT_CHANGED, TN_EVENT_REPEAT_CHANGED},
		{TQC_EVENT_TRACK_SAVED_CHANGED, TN_EVENT_TRACK_SAVED_CHANGED},
		{TQC_EVENT_CONTEXT_CHANGED, TN_EVENT_CONTEXT_CHANGED},
		{TQC_EVENT_SERVICE_STATE_CHANGED, TN_EVENT_SERVICE_STATE_CHANGED},
		{TQC_EVENT_SOUND_FOCUS_FAILED, TN_EVENT_SOUND_FOCUS_FAILED},
		{TQC_EVENT_REMOTE_VOLUME_CHANGED, TN_EVENT_REMOTE_VOLUME_CHANGED},
	};
	for (const Row &r : mapped) {
		// Emptied for each row, so that the size check below means exactly one event for this
		// service event.
		rec.seen.clear();
		/* The value word travels as the data. */
		event(r.service, reinterpret_cast<void *>((intptr_t)(r.service - 990)));
		// An assert rather than an expect, because the next lines read element 0.
		ASSERT_EQ(1u, rec.seen.size()) << r.service;
		EXPECT_EQ(r.app, rec.seen[0].id) << r.service;
		EXPECT_EQ(r.service - 990, TQC_EVENT_VALUE(rec.seen[0].data)) << r.service;
	}

	/* The image id is handed on as it is. */
	rec.seen.clear();
	char imageId[] = "img-1";
	event(TQC_EVENT_IMAGE_RECEIVED, imageId);
	ASSERT_EQ(1u, rec.seen.size());
	EXPECT_EQ(TN_EVENT_IMAGE_RECEIVED, rec.seen[0].id);
	// Compares addresses, not text: a copy of the string would fail here.
	EXPECT_EQ(imageId, rec.seen[0].data);

	/* Events the widget has no use for post nothing and say so; the alert
	 * posts nothing silently. */
	const int unused[] = {1002, 1011, 1014, 1015, 1016, 1018, 1019, 1020, 1021, 1022,
			      1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1035};
	rec.seen.clear();
	for (int id : unused) {
		event(id, nullptr);
		// The closing bracket is part of the text, so one id can't match as the start of a longer
		// one. The log keeps growing, but each id is raised once, hence exactly 1.
		EXPECT_EQ(1, count_log("Not defined yet [" + std::to_string(id) + "]")) << id;
	}
	event(TQC_EVENT_ALERT, nullptr);
	EXPECT_EQ(0, count_log("Not defined yet [1012]"));
	EXPECT_TRUE(rec.seen.empty());

	/* No play core: nothing. */
	TnPlayCore::__onClientEventCb(TQC_EVENT_TRACK_CHANGED, nullptr, nullptr);
	EXPECT_TRUE(rec.seen.empty());
	EXPECT_TRUE(root.log_has("INVALID PARAM RETURN"));
}

TEST_F(WidgetCore, ErrorEventsChooseThePremiumOrThePlayFailedEvent)
{
	// Only the number 1 selects the premium event. Its neighbours 0 and 2 and a large number show
	// that the comparison is exact, not a range or a non-zero test.
	struct Row {
		int number;
		int app;
	} rows[] = {{1, TN_EVENT_PREMIUM_REQUIRED},
		    {0, TN_EVENT_PLAY_FAILED},
		    {2, TN_EVENT_PLAY_FAILED},
		    {1048576, TN_EVENT_PLAY_FAILED}};
	for (const Row &r : rows) {
		rec.seen.clear();
		// The record lives on the stack for one pass, so the recorded pointer is checked before
		// the pass ends.
		tqc_event_error_s error = {r.number, "text"};
		event(TQC_EVENT_ERROR, &error);
		ASSERT_EQ(1u, rec.seen.size()) << r.number;
		EXPECT_EQ(r.app, rec.seen[0].id) << r.number;
		EXPECT_EQ(&error, rec.seen[0].data) << "the view reads the error number from the record";
		EXPECT_TRUE(root.log_has("error->errorCode = " + std::to_string(r.number)));
	}
	rec.seen.clear();
	event(TQC_EVENT_ERROR, nullptr);
	EXPECT_TRUE(rec.seen.empty()) << "an error without its record posts nothing";
}

TEST_F(WidgetCore, PlaySpeedIsAskedAfterPlayPauseOnlyInPhoneLinkedModeUntilAnEventCancelsIt)
{
	// The mode is set after SetUp has already fetched the core, so the core has to read it when
	// playpause is called, not once at creation.
	ASSERT_EQ(0, preference_set_int(TQC_PREF_MODE, 0));
	struct Row {
		const char *what;
		std::function<void()> cancel;
	};
	// Declared before the rows because their lambdas capture it by reference. Its text is null,
	// which the callback has to accept.
	tqc_event_error_s error = {3, nullptr};
	Row rows[] = {
		{"playing status", [&] { event(TQC_EVENT_PLAYING_STATUS_CHANGED, nullptr); }},
		{"track", [&] { event(TQC_EVENT_TRACK_CHANGED, nullptr); }},
		{"error", [&] { event(TQC_EVENT_ERROR, &error); }},
		{"error without record", [&] { event(TQC_EVENT_ERROR, nullptr); }},
		{"next", [&] { core->next(); }},
		{"previous", [&] { core->prev(); }},
	};
	for (const Row &r : rows) {
		core->playpause();
		EXPECT_TRUE(core->isSyncTimerRunning()) << r.what;
		// A control: it shows that the cancel step below stops the timer, not just the arrival of
		// any event.
		event(TQC_EVENT_SHUFFLE_CHANGED, nullptr);
		EXPECT_TRUE(core->isSyncTimerRunning()) << "other events leave it";
		r.cancel();
		EXPECT_FALSE(core->isSyncTimerRunning()) << r.what;
	}
	/* Left alone it fires once, 2.0 s later. */
	core->playpause();
	// The limit of 4000 ms is twice the timer's delay, which leaves room for a slow machine.
	EXPECT_TRUE(root.wait_log("mSyncSpeedTimer", 4000));
	EXPECT_FALSE(core->isSyncTimerRunning());

	ASSERT_EQ(0, preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE));
	core->playpause();
	EXPECT_FALSE(core->isSyncTimerRunning()) << "standalone mode has no sync";
}

TEST_F(WidgetCore, TheTrackRecordIsRebuiltByTheTrackEvent)
{
	ASSERT_EQ(0, preference_set_string(TQC_PREF_META_TRACK, "First"));
	ASSERT_EQ(0, preference_set_string(TQC_PREF_META_TYPE, "track"));
	char *title = nullptr;
	// Fields the caller doesn't want are passed as null. The title comes back as a string the
	// caller owns, so each successful call here is paired with a free.
	ASSERT_TRUE(core->getTrackInfo(&title, nullptr));
	EXPECT_STREQ("First", title);
	free(title);

	ASSERT_EQ(0, preference_set_string(TQC_PREF_META_TRACK, "Second"));
	ASSERT_TRUE(core->getTrackInfo(&title, nullptr));
	EXPECT_STREQ("First", title) << "cached until the service says the track changed";
	free(title);
	event(TQC_EVENT_TRACK_CHANGED, nullptr);
	ASSERT_TRUE(core->getTrackInfo(&title, nullptr));
	EXPECT_STREQ("Second", title);
	free(title);

	/* An empty title is still a track: playing follows the status. */
	ASSERT_EQ(0, preference_set_string(TQC_PREF_META_TRACK, ""));
	ASSERT_EQ(0, preference_set_int(TQC_PREF_IS_PLAYING, 1));
	event(TQC_EVENT_TRACK_CHANGED, nullptr);
	EXPECT_FALSE(core->isNoTrack());
	EXPECT_TRUE(core->isPlaying());
	// The playing preference is still 1 here, so isPlaying turns false because of the track type
	// alone.
	ASSERT_EQ(0, preference_set_string(TQC_PREF_META_TYPE, "no_track"));
	event(TQC_EVENT_TRACK_CHANGED, nullptr);
	EXPECT_TRUE(core->isNoTrack());
	EXPECT_FALSE(core->isPlaying());

	core->deinit();
	EXPECT_FALSE(core->isRegistered());
}

TEST(WidgetLabel, MarkupWrapsTheTextInItsStyle)
{
	setenv("ELM_ENGINE", "buffer", 1);
	setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
	elm_init(0, nullptr);
	// Alignment of 0 or less gives left, 1 or more gives right, and anything between gives center,
	// so 0.99 is still center. A null font, a size of 0 or a null colour leaves its tag out. The
	// order from the outside in is align, font, size, colour.
	struct Row {
		double align;
		const char *font;
		int size;
		const char *color;
		const char *text;
		const char *markup;
	} rows[] = {
		{0.5, nullptr, 0, nullptr, "Hello", "<align=center>Hello</align>"},
		{0.0, nullptr, 0, nullptr, "Hello", "<align=left>Hello</align>"},
		{-1.0, nullptr, 0, nullptr, "Hello", "<align=left>Hello</align>"},
		{1.0, nullptr, 0, nullptr, "Hello", "<align=right>Hello</align>"},
		{0.99, nullptr, 0, nullptr, "Hello", "<align=center>Hello</align>"},
		{0.5, "Sans:style=Bold", 24, "FFFFFFFF", "Hi",
		 "<align=center><font=Sans:style=Bold><font_size=24><color=#FFFFFFFF>Hi</color></font_size></text>"
		 "</align>"},
		{0.5, nullptr, 30, nullptr, "Hi", "<align=center><font_size=30>Hi</font_size></align>"},
		{0.5, nullptr, 0, "00FF00FF", "Hi", "<align=center><color=#00FF00FF>Hi</color></align>"},
		{0.5, "Sans", 0, nullptr, "Hi", "<align=center><font=Sans>Hi</text></align>"},
		/* Text is escaped, never read as tags. */
		{0.5, nullptr, 0, nullptr, "a<b>&c", "<align=center>a&lt;b&gt;&amp;c</align>"},
	};
	for (const auto &r : rows) {
		char *m = TnwLabel::buildMarkup(r.text, r.align, r.font, r.size, r.color);
		ASSERT_NE(nullptr, m) << r.markup;
		EXPECT_STREQ(r.markup, m);
		// The markup is a heap string owned by the caller.
		free(m);
	}
	// Null text gives null, not an empty pair of align tags.
	EXPECT_EQ(nullptr, TnwLabel::buildMarkup(nullptr, 0.5, nullptr, 0, nullptr));
	elm_shutdown();
}

} // namespace
