/* The voice search's speech pieces, headless, on the host's scripted
 * recogniser: the manager's state rules and refusals, the language
 * choice, the feedback state machine, the microphone level steps and the
 * level bars' geometry. */
#include "SttFeedback.h"
#include "SttManager.h"
#include "SttMicEffector.h"
#include "TnVoiceControlView.h"

#include <Ecore.h>
#include <Ecore_Evas.h>
#include <gtest/gtest.h>
#include <app_preference.h>
#include <stt.h>
#include <tnhost.h>

#include "test_root.h"

#include <math.h>

#include <string>
#include <vector>

namespace {

/* Records every feedback call as a short line. */
class Recorder : public stt::ISttFeedback {
public:
	std::vector<std::string> calls;
	void onResult(const std::string &type, int event, const std::list<std::string> &results,
		      const std::string &) override
	{
		std::string line = "onResult " + type + " " + std::to_string(event);
		for (const std::string &r : results)
			line += " [" + r + "]";
		calls.push_back(line);
	}
	void autoStart() override { calls.push_back("autoStart"); }
	void sttIdle() override { calls.push_back("sttIdle"); }
	void sttRecording() override { calls.push_back("sttRecording"); }
	void sttProcessing() override { calls.push_back("sttProcessing"); }
	void setState(int state) override { calls.push_back("setState " + std::to_string(state)); }
	void onError(int error) override { calls.push_back("onError " + std::to_string(error)); }
};

const char *const kType = "stt.recognition.type.FREE.PARTIAL";

class SttManagerTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		tnhost_mainloop_init();
		set("prepare_ms", "10");
		set("interval_ms", "20");
		set("silence_ms", "50");
	}
	void set(const char *key, const char *value) { ASSERT_EQ(0, tnhost_state_set("stt", NULL, key, value)); }
	bool wait_call(const std::string &call, int n = 1)
	{
		return tntest::run_until([&] {
			int seen = 0;
			for (const std::string &c : feedback.calls)
				seen += c == call;
			return seen >= n;
		});
	}
	int state(stt::SttManager &m)
	{
		int s = -1;
		m.getRealState(&s);
		return s;
	}
	/* A manager prepared and READY, its calls so far forgotten. */
	void ready(stt::SttManager &m)
	{
		m.setLanguage("en_US");
		m.prepare();
		ASSERT_TRUE(wait_call("autoStart"));
		feedback.calls.clear();
	}

	tntest::TestRoot root;
	Recorder feedback;
};

TEST_F(SttManagerTest, StartNeedsReadyAndFirstReadinessSwitchesSilenceDetectionOff)
{
	stt::SttManager m(&feedback);
	try {
		m.start();
		FAIL() << "start while CREATED";
	} catch (const stt::SttException &e) {
		EXPECT_STREQ("INVALID STATE - !STT_STATE_READY", e.what());
		EXPECT_EQ(STT_ERROR_INVALID_STATE, e.code());
	}
	EXPECT_THROW(m.stop(), stt::SttException);
	m.prepare();
	ASSERT_TRUE(wait_call("autoStart"));
	EXPECT_EQ((std::vector<std::string>{"autoStart"}), feedback.calls);
	EXPECT_TRUE(root.log_has("stt_set_silence_detection Successful"));
	EXPECT_NE(std::string::npos,
		  tntest::read_file(root.file("run/stt.jsonl")).find("\"call\": \"stt_set_silence_detection\", \"option\": 0"));
	EXPECT_EQ(STT_STATE_READY, state(m));
}

TEST_F(SttManagerTest, RecordingDeliversGrowingResultListsAndBritishEnglishStartsAsUsEnglish)
{
	set("partial", "play|play some");
	set("final", "play some jazz|play sum jazz");
	stt::SttManager m(&feedback);
	ASSERT_NO_FATAL_FAILURE(ready(m));
	m.setLanguage("en_GB");
	m.start();
	ASSERT_TRUE(wait_call("onResult " + std::string(kType) + " 1 [play some]"));
	m.stop();
	ASSERT_TRUE(wait_call("sttIdle"));
	std::string t = kType;
	EXPECT_EQ((std::vector<std::string>{"sttRecording", "onResult " + t + " 1 [play]",
					    "onResult " + t + " 1 [play some]", "sttProcessing",
					    "onResult " + t + " 0 [play some jazz]",
					    "onResult " + t + " 0 [play some jazz] [play sum jazz]", "sttIdle"}),
		  feedback.calls);
	EXPECT_TRUE(root.log_has("en_GB requested, change to en_US"));
	EXPECT_NE(std::string::npos,
		  tntest::read_file(root.file("run/stt.jsonl")).find("\"language\": \"en_US\", \"type\": \"" + t + "\""));
}

TEST_F(SttManagerTest, CancelRules)
{
	stt::SttManager m(&feedback);
	ASSERT_NO_FATAL_FAILURE(ready(m));
	/* READY cannot be cancelled. */
	EXPECT_THROW(m.cancel(), stt::SttException);

	/* During a recording: the feedback idles at once, and the recogniser's
	 * return to READY from RECORDING is an error result without texts. */
	m.start();
	ASSERT_TRUE(wait_call("sttRecording"));
	m.cancel();
	EXPECT_EQ("sttIdle", feedback.calls.back());
	/* A second cancel before the next start only logs. */
	m.cancel();
	EXPECT_TRUE(root.log_has("iscancelled (1)"));
	ASSERT_TRUE(wait_call("onResult " + std::string(kType) + " 2"));

	/* The start clears the flag; a cancel right after the stop swallows
	 * the PROCESSING that follows, not the one after. */
	feedback.calls.clear();
	m.start();
	ASSERT_TRUE(wait_call("sttRecording"));
	m.stop();
	m.cancel();
	ASSERT_TRUE(wait_call("sttIdle", 2));
	EXPECT_EQ((std::vector<std::string>{"sttRecording", "sttIdle", "sttIdle"}), feedback.calls);
	EXPECT_TRUE(root.log_has("isCancelled (0)"));
	feedback.calls.clear();
	m.start();
	ASSERT_TRUE(wait_call("sttRecording"));
	m.stop();
	ASSERT_TRUE(wait_call("sttProcessing"));
}

TEST_F(SttManagerTest, RecogniserErrorsReachTheFeedback)
{
	set("error", std::to_string((int)STT_ERROR_OUT_OF_NETWORK).c_str());
	stt::SttManager m(&feedback);
	ASSERT_NO_FATAL_FAILURE(ready(m));
	m.start();
	ASSERT_TRUE(wait_call("onError " + std::to_string((int)STT_ERROR_OUT_OF_NETWORK)));
	EXPECT_TRUE(root.log_has("Error reason STT_ERROR_OUT_OF_NETWORK"));
	/* A refused platform call is logged by name. */
	set("error", "0");
	set("fail.stt_start", std::to_string((int)STT_ERROR_RECORDER_BUSY).c_str());
	ASSERT_TRUE(tntest::run_until([&] { return state(m) == STT_STATE_READY; }));
	m.start();
	EXPECT_TRUE(root.log_has("error info------> = STT_ERROR_RECORDER_BUSY"));
}

TEST_F(SttManagerTest, DestroyingAReadyManagerStillDestroysTheClientAndResumesMusic)
{
	/* Music was started again meanwhile (the phone, a media key): the
	 * resume leaves it playing instead of toggling it off. */
	ASSERT_EQ(0, preference_set_int("TQC/isPlaying", 1));
	{
		stt::SttManager m(&feedback);
		ASSERT_NO_FATAL_FAILURE(ready(m));
		m.setPlayingStateBeforeStartRecording(true);
	}
	EXPECT_TRUE(root.log_has("Recording is stopped, resume music."));
	EXPECT_TRUE(root.log_has("music plays already"));
	EXPECT_TRUE(root.log_has("reason : INVALID STATE - !(STT_STATE_RECORDING or STT_STATE_PROCESSING)"));
	EXPECT_NE(std::string::npos, tntest::read_file(root.file("run/stt.jsonl")).find("\"call\": \"stt_destroy\""));
	/* Nothing comes after the client is gone. */
	feedback.calls.clear();
	tntest::run_for(100);
	EXPECT_TRUE(feedback.calls.empty());
}

TEST(SttLanguage, SystemLanguageOrUsEnglish)
{
	tntest::TestRoot root;
	struct Case {
		const char *system;
		const char *language;
	} cases[] = {
		{"en_GB.UTF-8", "en_GB"}, {"ko_KR.UTF-8", "ko_KR"}, {"es_US.UTF-8", "es_US"},
		{"nl_NL.UTF-8", "en_US"}, {"", "en_US"},	    {"en", "en_US"},
	};
	stt::SttLanguage chooser;
	for (const Case &c : cases) {
		ASSERT_EQ(0, tnhost_state_set("system", NULL, "settings/locale_language", c.system));
		EXPECT_STREQ(c.language, chooser.getLauguage()) << c.system;
	}
}

struct Owner {
	int stateCalls = 0;
	std::vector<std::string> texts;
};

TEST(SttFeedback, StatesAndCallbacks)
{
	tntest::TestRoot root;
	stt::SttFeedback f;
	Owner owner;
	/* Without an owner only the log moves. */
	f.sttRecording();
	EXPECT_EQ(stt::STT_STATE_VAL_INIT, f.getState());
	f.setCallbacks([](void *o) { static_cast<Owner *>(o)->stateCalls++; },
		       [](const char *text, bool final, void *o) {
			       static_cast<Owner *>(o)->texts.push_back(std::string(final ? "final " : "partial ") + text);
		       },
		       &owner);
	struct Step {
		std::function<void()> op;
		int state;
		int stateCalls;
	} steps[] = {
		{[&] { f.autoStart(); }, stt::STT_STATE_VAL_PREPARE_LISTENING, 1},
		{[&] { f.sttRecording(); }, stt::STT_STATE_VAL_LISTENING, 2},
		{[&] { f.sttProcessing(); }, stt::STT_STATE_VAL_PROCESSING, 3},
		{[&] { f.setState(3); }, stt::STT_STATE_VAL_PREPARE_PROCESSING, 3},
		{[&] { f.onError(-5); }, stt::STT_STATE_VAL_INIT, 4},
		{[&] { f.sttIdle(); }, stt::STT_STATE_VAL_PREPARE_LISTENING, 5},
		/* An empty result list: not recognised; idling keeps that. */
		{[&] { f.onResult("t", STT_RESULT_EVENT_ERROR, {}, ""); }, stt::STT_STATE_VAL_NOT_RECOGNISED, 6},
		{[&] { f.sttIdle(); }, stt::STT_STATE_VAL_NOT_RECOGNISED, 6},
		/* Texts all empty: the state callback only. */
		{[&] { f.onResult("t", STT_RESULT_EVENT_FINAL_RESULT, {"", ""}, ""); }, stt::STT_STATE_VAL_NOT_RECOGNISED, 7},
		{[&] { f.onResult("t", STT_RESULT_EVENT_PARTIAL_RESULT, {"", "play"}, ""); },
		 stt::STT_STATE_VAL_NOT_RECOGNISED, 7},
		{[&] { f.onResult("t", STT_RESULT_EVENT_FINAL_RESULT, {"play jazz"}, ""); },
		 stt::STT_STATE_VAL_NOT_RECOGNISED, 8},
		/* Another event with texts: nothing more. */
		{[&] { f.onResult("t", STT_RESULT_EVENT_ERROR, {"x"}, ""); }, stt::STT_STATE_VAL_NOT_RECOGNISED, 8},
		/* Terminating drops results. */
		{[&] { f.setState(stt::STT_STATE_VAL_TERMINATING); }, stt::STT_STATE_VAL_TERMINATING, 8},
		{[&] { f.onResult("t", STT_RESULT_EVENT_PARTIAL_RESULT, {"late"}, ""); }, stt::STT_STATE_VAL_TERMINATING,
		 8},
	};
	int i = 0;
	for (const Step &s : steps) {
		s.op();
		EXPECT_EQ(s.state, f.getState()) << "step " << i;
		EXPECT_EQ(s.stateCalls, owner.stateCalls) << "step " << i;
		i++;
	}
	EXPECT_EQ((std::vector<std::string>{"partial play", "final play jazz"}), owner.texts);
}

TEST(SttInputMicEffect, LevelStepsFromTheSpectrum)
{
	stt::SttInputMicEffect effect;
	struct Case {
		int sample;
		int step;
	} cases[] = {{0, 0}, {10, 0}, {31, 0}, {32, 1}, {45, 1}, {70, 3}, {200, 5}, {2000, 10}, {-2000, 10}};
	short buffer[512];
	for (const Case &c : cases) {
		for (short &s : buffer)
			s = (short)c.sample;
		std::list<int> levels = effect.levelsOf(buffer, 1024);
		ASSERT_EQ(59u, levels.size());
		for (int l : levels)
			EXPECT_EQ(c.step, l) << "sample " << c.sample;
	}
	/* The dB bounds belong to the lower step. */
	EXPECT_EQ(0, stt::SttInputMicEffect::stepOf(30.0f));
	EXPECT_EQ(1, stt::SttInputMicEffect::stepOf(30.01f));
	EXPECT_EQ(9, stt::SttInputMicEffect::stepOf(60.0f));
	EXPECT_EQ(10, stt::SttInputMicEffect::stepOf(60.01f));
	EXPECT_EQ(0, stt::SttInputMicEffect::stepOf(-INFINITY));

	/* Bins of a louder second half; a snapshot under 118 bytes reads the
	 * first five samples for every bin, and one beyond the buffer counts
	 * as the buffer. */
	for (int i = 0; i < 512; i++)
		buffer[i] = (short)(i < 256 ? 10 : 2000);
	std::list<int> levels = effect.levelsOf(buffer, 1024);
	EXPECT_EQ(0, levels.front());
	EXPECT_EQ(10, levels.back());
	EXPECT_EQ(std::list<int>(59, 0), effect.levelsOf(buffer, 100));
	EXPECT_EQ(levels, effect.levelsOf(buffer, 1 << 20));
}

TEST(SttInputMicEffect, SpectrumFailureGivesNoLevels)
{
	tntest::TestRoot root;
	stt::SttInputMicEffect effect;
	effect.setHandle(nullptr);
	EXPECT_TRUE(effect.getVolume().empty());
	EXPECT_TRUE(root.log_has("stt_audio_snapshot invalid ("));
}

TEST(SttMicEffector, DotRowsAndBarHeights)
{
	int first, last;
	float alpha;
	stt::SttMicEffector::dotRow(0, &first, &last, &alpha);
	EXPECT_EQ(26, first);
	EXPECT_EQ(29, last);
	EXPECT_NEAR(0.0f, alpha, 1e-6);
	stt::SttMicEffector::dotRow(28, &first, &last, &alpha);
	EXPECT_EQ(5, first);
	EXPECT_EQ(50, last);
	EXPECT_GT(alpha, 1.0f) << "the host's paint takes it as 1";
	EXPECT_EQ(170.0f, stt::SttMicEffector::barX(26));

	/* Bar 29 (weight 15): rising from 0 to 10, frame 6 is exactly 28.5. */
	EXPECT_FLOAT_EQ(28.5f, stt::SttMicEffector::barHeight(29, 0, 10, 6));
	float w = 15 / 10.0f * 1.9f;
	EXPECT_NEAR(1.0117f, stt::SttMicEffector::barHeight(29, 0, 10, 7) / (10 * w), 1e-3);
	/* Equal levels still move: about 1.01 to 2.01 times, twice at frame 6. */
	EXPECT_NEAR(1.0117f, stt::SttMicEffector::barHeight(29, 4, 4, 0) / (4 * w), 1e-3);
	EXPECT_FLOAT_EQ(2.0f, stt::SttMicEffector::barHeight(29, 4, 4, 6) / (4 * w));
	EXPECT_NEAR(2.0117f, stt::SttMicEffector::barHeight(29, 4, 4, 7) / (4 * w), 1e-3);
	/* Falling from P to Q: 0.99 P - Q, then exactly -Q at frame 6. */
	float P = 10 * w, Q = 4 * w;
	EXPECT_NEAR(0.9883f * P - Q, stt::SttMicEffector::barHeight(29, 10, 4, 0), 1e-2);
	EXPECT_FLOAT_EQ(-Q, stt::SttMicEffector::barHeight(29, 10, 4, 6));
	EXPECT_NEAR(-(Q + 0.0117f * P), stt::SttMicEffector::barHeight(29, 10, 4, 7), 1e-2);
	/* A weight under 10 still counts (a floating division). */
	EXPECT_GT(stt::SttMicEffector::barHeight(15, 0, 10, 6), 0.0f);
}

/* A level source that gives the same levels every time, and counts how
 * often the effector asked (once as the bars open, then once a round). */
class FixedLevels : public stt::IMicEffector {
public:
	explicit FixedLevels(int level) : level(level) {}
	std::list<int> getVolume() override
	{
		asked++;
		return std::list<int>(59, level);
	}
	void start() override {}
	void stop() override {}
	int level;
	int asked = 0;
};

/* The height, in pixels, of the bar at x drawn on the image. */
int barPixels(Evas_Object *img, int x)
{
	int w = 0, h = 0;
	evas_object_image_size_get(img, &w, &h);
	const uint32_t *px = static_cast<const uint32_t *>(evas_object_image_data_get(img, EINA_FALSE));
	int stride = evas_object_image_stride_get(img) / 4;
	int n = 0;
	for (int y = 0; y < h; y++)
		n += (px[y * stride + x] >> 24) > 0x80;
	evas_object_image_data_set(img, const_cast<uint32_t *>(px));
	return n;
}

TEST(SttMicEffector, LouderLevelsDrawTallerBarsAndClosingLeavesTheDotRow)
{
	tntest::TestRoot root;
	tnhost_mainloop_init();
	ASSERT_TRUE(ecore_evas_init());
	Ecore_Evas *ee = ecore_evas_buffer_new(360, 74);
	std::vector<int> heights;
	for (int level : {2, 10}) {
		Evas_Object *img = evas_object_image_filled_add(ecore_evas_get(ee));
		evas_object_size_hint_min_set(img, 360, 74);
		FixedLevels source(level);
		stt::SttMicEffector effector(img, nullptr, &source);
		effector.start();
		/* The opening row, then the first round, which rises from rest;
		 * from the second round on the bars move about their level. */
		ASSERT_TRUE(tntest::run_until([&] { return source.asked >= 3; }));
		heights.push_back(barPixels(img, 185));
		effector.stop(false);
		ASSERT_TRUE(tntest::run_until([&] { return barPixels(img, 185) <= 3; }))
			<< "the closing row's last dots";
		evas_object_del(img);
	}
	EXPECT_GT(heights[0], 3);
	/* Whatever the frame: the quieter bar is at most 2.01 times its level,
	 * the louder at least 1.01 times its. */
	EXPECT_GT(heights[1], heights[0] * 2);
	ecore_evas_free(ee);
	ecore_evas_shutdown();
}

} // namespace

namespace {

/* The voice search's text finishing and result collection, headless. */
TEST(VoiceSearchText, FinishingJoinsUnescapesTheApostropheTrimsAndCutsAtFiftyBytes)
{
	std::string fifty(50, 'a');
	/* "é" is two bytes: at bytes 49-50 it would be cut in half. */
	std::string split = std::string(49, 'b') + "\xC3\xA9" + "cc";
	struct Case {
		std::list<std::string> texts;
		std::string finished;
	} cases[] = {
		{{"play some jazz"}, "play some jazz"},
		{{"play", "some", "jazz"}, "play some jazz"},
		{{"don&apos;t stop"}, "don't stop"},
		/* Other markup entities stay: the search converts them later. */
		{{"rock &amp; roll"}, "rock &amp; roll"},
		{{"  night drive \t"}, "night drive"},
		{{fifty}, fifty},
		{{fifty + "0123456789"}, fifty},
		{{" " + fifty}, fifty},
		{{split}, std::string(49, 'b')},
		{{"   "}, ""},
		{{}, ""},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.finished, TnVoiceControlView::finishSearchText(c.texts)) << c.finished;
}

TEST(VoiceSearchText, ResultsAreReplacedNotAddedAndTheQueryIsPlainWithoutColons)
{
	std::list<std::string> texts;
	std::string last;
	TnVoiceControlView::collectResult(texts, last, "play");
	TnVoiceControlView::collectResult(texts, last, "play some");
	TnVoiceControlView::collectResult(texts, last, "play some");
	TnVoiceControlView::collectResult(texts, last, "play some jazz");
	EXPECT_EQ(std::list<std::string>{"play some jazz"}, texts);
	EXPECT_EQ("play some jazz", last);

	EXPECT_EQ("rock & roll", TnVoiceControlView::searchQueryOf("rock &amp; roll"));
	EXPECT_EQ("don't", TnVoiceControlView::searchQueryOf("don't"));
	EXPECT_EQ("ac dc", TnVoiceControlView::searchQueryOf("ac:dc"));
}

} // namespace
