/* The scripted speech-to-text recogniser (state/stt.ini, run/stt.jsonl)
 * and the graphics extension's vector drawing into an Evas image on the
 * buffer engine. */
#include <gxt_vector.h>
#include <stt.h>
#include <tnhost.h>

#include "test_root.h"

#include <Ecore.h>
#include <Ecore_Evas.h>
#include <Evas.h>
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

namespace {

/* What a client reported, in order, as short lines. */
struct Seen {
	std::vector<std::string> lines;
	// True only while ready() is inside stt_prepare.
	bool inCall = false;
	// Set once a state callback has run inside that call, and never cleared by a later one.
	bool calledInCall = false;
};

// Writes lines such as "state 0>1", by enum number: 0 created, 1 ready, 2 recording, 3 processing.
// The |= keeps an earlier true when later callbacks come in after the call.
void on_state(stt_h, stt_state_e prev, stt_state_e cur, void *data)
{
	Seen *s = static_cast<Seen *>(data);
	s->calledInCall |= s->inCall;
	s->lines.push_back("state " + std::to_string(prev) + ">" + std::to_string(cur));
}

// Event 1 is a partial result and 0 the final one. Each text is put in brackets, so a final event
// without texts is the bare "result 0".
void on_result(stt_h, stt_result_event_e event, const char **texts, int count, const char *, void *data)
{
	Seen *s = static_cast<Seen *>(data);
	std::string line = "result " + std::to_string(event);
	for (int i = 0; i < count; i++)
		line += std::string(" [") + texts[i] + "]";
	s->lines.push_back(line);
}

void on_error(stt_h, stt_error_e reason, void *data)
{
	static_cast<Seen *>(data)->lines.push_back("error " + std::to_string(reason));
}

class Stt : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The main loop is set up before the recogniser, whose callbacks are delivered from it.
		tnhost_mainloop_init();
		set("prepare_ms", "10");
		set("interval_ms", "20");
		ASSERT_EQ(STT_ERROR_NONE, stt_create(&h));
		// Registered before any prepare, so the first state change is already seen. All three
		// write to the same list, which makes the order between kinds of event checkable.
		stt_set_state_changed_cb(h, on_state, &seen);
		stt_set_recognition_result_cb(h, on_result, &seen);
		stt_set_error_cb(h, on_error, &seen);
	}
	void TearDown() override
	{
		// A test that destroys the handle itself must set h to null, or it would be destroyed
		// twice.
		if (h)
			stt_destroy(h);
	}
	void set(const char *key, const char *value) { ASSERT_EQ(0, tnhost_state_set("stt", NULL, key, value)); }
	// Looks through everything seen since the last clear and returns at once if the line is
	// already there. Clear the list before waiting for a line that may have come earlier.
	bool wait_line(const std::string &line)
	{
		return tntest::run_until([&] {
			for (const std::string &l : seen.lines)
				if (l == line)
					return true;
			return false;
		});
	}
	// Brings the recogniser from created to ready and empties the list, so tests start their
	// expected lines at "state 1>2". A failed ASSERT leaves only this helper, hence the
	// ASSERT_NO_FATAL_FAILURE around its calls.
	void ready()
	{
		seen.inCall = true;
		ASSERT_EQ(STT_ERROR_NONE, stt_prepare(h));
		seen.inCall = false;
		ASSERT_TRUE(wait_line("state 0>1"));
		seen.lines.clear();
	}
	stt_state_e state()
	{
		stt_state_e s = STT_STATE_CREATED;
		stt_get_state(h, &s);
		return s;
	}

	// Declared first, so it exists before SetUp writes any state and is the last member to be
	// destroyed.
	tntest::TestRoot root;
	stt_h h = nullptr;
	Seen seen;
};

TEST_F(Stt, PreparesThenRecordsPartialsAndGivesTheFinalResultAfterStop)
{
	set("partial", "play|play some");
	set("final", "play some jazz|play some chess");
	/* Wrong states are refused; READY comes later, on the main loop. */
	EXPECT_EQ(STT_ERROR_INVALID_STATE, stt_start(h, "en_US", STT_RECOGNITION_TYPE_FREE_PARTIAL));
	EXPECT_EQ(STT_ERROR_INVALID_STATE, stt_stop(h));
	ASSERT_NO_FATAL_FAILURE(ready());
	// ready() has waited for the READY line by now, so this shows that the line came after
	// stt_prepare had returned.
	EXPECT_FALSE(seen.calledInCall);
	// Otherwise the recording could end by itself before stt_stop is called.
	ASSERT_EQ(STT_ERROR_NONE, stt_set_silence_detection(h, STT_OPTION_SILENCE_DETECTION_FALSE));

	ASSERT_EQ(STT_ERROR_NONE, stt_start(h, "en_US", STT_RECOGNITION_TYPE_FREE_PARTIAL));
	// The state changes within the call, but the callback that reports it follows from the main
	// loop.
	EXPECT_EQ(STT_STATE_RECORDING, state());
	EXPECT_TRUE(seen.lines.empty()) << "no callback inside the call";
	ASSERT_TRUE(wait_line("result 1 [play some]"));
	ASSERT_EQ(STT_ERROR_NONE, stt_stop(h));
	ASSERT_TRUE(wait_line("state 3>1"));
	// In "partial" the bar separates successive events, one line each; in "final" it separates the
	// alternatives of a single result. The final result comes between processing and ready.
	EXPECT_EQ((std::vector<std::string>{"state 1>2", "result 1 [play]", "result 1 [play some]", "state 2>3",
					    "result 0 [play some jazz] [play some chess]", "state 3>1"}),
		  seen.lines);
	std::string record = tntest::read_file(root.file("run/stt.jsonl"));
	EXPECT_NE(std::string::npos,
		  record.find("\"call\": \"stt_start\", \"language\": \"en_US\", \"type\": "
			      "\"stt.recognition.type.FREE.PARTIAL\", \"result\": 0"))
		<< record;
	EXPECT_NE(std::string::npos, record.find("\"call\": \"stt_stop\", \"result\": 0")) << record;
}

TEST_F(Stt, NoFinalTextGivesAFinalEventWithoutResultAndSilenceEndsARecording)
{
	set("partial", "hmm");
	set("silence_ms", "30");
	ASSERT_NO_FATAL_FAILURE(ready());
	/* Silence detection is on unless switched off: the recording ends by
	 * itself after its last partial. */
	ASSERT_EQ(STT_ERROR_NONE, stt_start(h, "ko_KR", STT_RECOGNITION_TYPE_FREE_PARTIAL));
	// No stt_stop is called, yet the recording passes through processing as it would after a stop.
	ASSERT_TRUE(wait_line("state 3>1"));
	// No final text is scripted, and the final event still arrives, so a client waiting for it is
	// not left hanging.
	EXPECT_EQ((std::vector<std::string>{"state 1>2", "result 1 [hmm]", "state 2>3", "result 0", "state 3>1"}),
		  seen.lines);
}

TEST_F(Stt, CancelScriptedErrorLanguagesAndCallFailures)
{
	ASSERT_NO_FATAL_FAILURE(ready());
	ASSERT_EQ(STT_ERROR_NONE, stt_set_silence_detection(h, STT_OPTION_SILENCE_DETECTION_FALSE));
	/* British English is not among the recogniser's languages. */
	EXPECT_EQ(STT_ERROR_INVALID_LANGUAGE, stt_start(h, "en_GB", STT_RECOGNITION_TYPE_FREE_PARTIAL));
	// Refused starts leave the state at ready, so the next valid start needs no new prepare.
	EXPECT_EQ(STT_ERROR_NOT_SUPPORTED_FEATURE, stt_start(h, "en_US", "stt.recognition.type.WEB_SEARCH"));
	std::vector<std::string> languages;
	// Returning true asks for the next language; the vector is passed through d because a C
	// callback can't capture.
	stt_foreach_supported_languages(
		h,
		[](stt_h, const char *l, void *d) {
			static_cast<std::vector<std::string> *>(d)->push_back(l);
			return true;
		},
		&languages);
	EXPECT_EQ(11u, languages.size());

	/* Cancel: back to READY with no result. */
	ASSERT_EQ(STT_ERROR_NONE, stt_start(h, "en_US", STT_RECOGNITION_TYPE_FREE_PARTIAL));
	ASSERT_EQ(STT_ERROR_NONE, stt_cancel(h));
	// Cancel takes effect at once, which is why a second one is refused even before the "state
	// 2>1" line has arrived.
	EXPECT_EQ(STT_STATE_READY, state());
	EXPECT_EQ(STT_ERROR_INVALID_STATE, stt_cancel(h));
	ASSERT_TRUE(wait_line("state 2>1"));

	/* A scripted error: the error callback, then READY. */
	seen.lines.clear();
	set("error", std::to_string((int)STT_ERROR_OUT_OF_NETWORK).c_str());
	// The start itself succeeds: a scripted "error" strikes during the recording and is reported
	// by callback.
	ASSERT_EQ(STT_ERROR_NONE, stt_start(h, "en_US", STT_RECOGNITION_TYPE_FREE_PARTIAL));
	// The cancel above produced the same line, so this wait means something only because the list
	// was cleared.
	ASSERT_TRUE(wait_line("state 2>1"));
	EXPECT_EQ((std::vector<std::string>{"state 1>2", "error " + std::to_string((int)STT_ERROR_OUT_OF_NETWORK),
					    "state 2>1"}),
		  seen.lines);

	set("fail.stt_start", std::to_string((int)STT_ERROR_RECORDER_BUSY).c_str());
	// A "fail." key makes the named call return the code itself, with no recording begun.
	EXPECT_EQ(STT_ERROR_RECORDER_BUSY, stt_start(h, "en_US", STT_RECOGNITION_TYPE_FREE_PARTIAL));
}

TEST_F(Stt, PrepareNeedsTheRecorderPrivilegeAndDestroyDropsPendingCallbacks)
{
	// The recogniser goes by the same privacy state that permission checks use. The refused
	// prepare leaves it in created, so ready() works after the change to allow.
	ASSERT_EQ(0, tnhost_state_set("privacy", NULL, "http://tizen.org/privilege/recorder", "deny"));
	EXPECT_EQ(STT_ERROR_PERMISSION_DENIED, stt_prepare(h));
	ASSERT_EQ(0, tnhost_state_set("privacy", NULL, "http://tizen.org/privilege/recorder", "allow"));
	ASSERT_NO_FATAL_FAILURE(ready());
	ASSERT_EQ(STT_ERROR_NONE, stt_start(h, "en_US", STT_RECOGNITION_TYPE_FREE_PARTIAL));
	// Destroyed while the "state 1>2" report is still waiting for the main loop, so that report
	// must be dropped.
	ASSERT_EQ(STT_ERROR_NONE, stt_destroy(h));
	// Keeps TearDown from destroying the handle again.
	h = nullptr;
	// The condition never holds, so the loop runs its full time and a callback left behind would
	// be seen.
	tntest::run_until([] { return false; }, 100);
	EXPECT_TRUE(seen.lines.empty());
}

TEST_F(Stt, SpectrumRepeatsTheScriptedSamplesAndWritesAtMostItsBuffer)
{
	ASSERT_NO_FATAL_FAILURE(ready());
	// The documented size is in bytes, hence the division by 2 for shorts. The 4 extra elements,
	// filled with 7, reveal a write past the end.
	short buffer[STT_SPECTRUM_MAX_BYTES / 2 + 4];
	for (short &s : buffer)
		s = 7;
	int length = 0;
	// A spectrum exists only while recording; ready is not enough.
	EXPECT_EQ(STT_ERROR_INVALID_STATE, stt_get_spectrum(h, buffer, &length));
	ASSERT_EQ(STT_ERROR_NONE, stt_start(h, "en_US", STT_RECOGNITION_TYPE_FREE_PARTIAL));
	set("spectrum", "100,-200");
	set("spectrum_length", "4096");
	ASSERT_EQ(STT_ERROR_NONE, stt_get_spectrum(h, buffer, &length));
	// The length is the scripted figure, not the amount written: 4096 is reported while writing
	// stops after 512 samples.
	EXPECT_EQ(4096, length);
	EXPECT_EQ(100, buffer[0]);
	EXPECT_EQ(-200, buffer[1]);
	// The two samples alternate, 100 at even and -200 at odd indexes, up to 511, the last one
	// inside the buffer.
	EXPECT_EQ(-200, buffer[511]);
	EXPECT_EQ(7, buffer[512]) << "nothing beyond the documented buffer";
	set("spectrum", "loud");
	EXPECT_EQ(STT_ERROR_OPERATION_FAILED, stt_get_spectrum(h, buffer, &length));
}

/* The pixel at (x, y) of an image, premultiplied ARGB. */
uint32_t pixel(Evas_Object *img, int x, int y)
{
	int w = 0, h = 0;
	evas_object_image_size_get(img, &w, &h);
	const uint32_t *px = static_cast<const uint32_t *>(evas_object_image_data_get(img, EINA_FALSE));
	// The stride is in bytes and a pixel takes 4. Rows may be padded, so the index uses the stride
	// and not the width: with 400 bytes, (40, 25) is pixel 25 * 100 + 40 = 2540.
	int stride = evas_object_image_stride_get(img) / 4;
	uint32_t v = px[y * stride + x];
	// Evas expects the pointer from data_get to be handed back; v is read before that.
	evas_object_image_data_set(img, const_cast<uint32_t *>(px));
	return v;
}

TEST(GxtVector, StrokesLinesIntoTheImageAndEachDrawReplacesTheLast)
{
	/* Without Ecore's system modules (no system D-Bus here). */
	tnhost_mainloop_init();
	ASSERT_TRUE(ecore_evas_init());
	Ecore_Evas *ee = ecore_evas_buffer_new(100, 50);
	ASSERT_NE(nullptr, ee);
	Evas_Object *img = evas_object_image_filled_add(ecore_evas_get(ee));
	// The only size this test gives the image; its pixel size is left to the drawing code.
	evas_object_size_hint_min_set(img, 100, 50);

	gxt_vector_canvas_h canvas = nullptr;
	gxt_vector_path_h path = nullptr;
	gxt_vector_paint_h paint = nullptr;
	ASSERT_EQ(GXT_VECTOR_ERROR_NONE, gxt_vector_canvas_create(img, &canvas));
	ASSERT_EQ(GXT_VECTOR_ERROR_NONE, gxt_vector_path_create(&path));
	ASSERT_EQ(GXT_VECTOR_ERROR_NONE, gxt_vector_paint_create(&paint));
	gxt_vector_paint_set_style(paint, GXT_VECTOR_PAINT_STYLE_STROKE);
	gxt_vector_paint_set_line_cap(paint, GXT_VECTOR_LINE_CAP_ROUND);
	gxt_vector_paint_set_line_width(paint, 3.0f);
	gxt_vector_paint_set_color(paint, 0.0f, 1.0f, 0.25f, 1.0f);
	gxt_vector_path_add_line(path, 40, 10, 40, 40);
	ASSERT_EQ(GXT_VECTOR_ERROR_NONE, gxt_vector_canvas_draw_path(canvas, path, paint));

	// Colour parts are scaled to 255 and rounded: 0.25 gives 63.75, so 0x40, beside full alpha and
	// green.
	EXPECT_EQ(0xff00ff40u, pixel(img, 40, 25)) << std::hex << pixel(img, 40, 25);
	// A width of 3 reaches 1.5 to either side of x = 40, so 44 is outside.
	EXPECT_EQ(0u, pixel(img, 44, 25)) << "beyond the half width";
	EXPECT_EQ(0u, pixel(img, 40, 45)) << "below the line's round end";
	// Only the alpha is checked and only for being set, as pixels at the cap may be partly
	// covered.
	EXPECT_NE(0u, pixel(img, 40, 40) >> 24) << "the round end";

	/* An alpha above 1 counts as 1; a new draw replaces the old line. */
	gxt_vector_path_reset(path);
	gxt_vector_path_add_line(path, 80, 25, 80, 26);
	// Without clamping, an alpha just over 1 could spill out of its byte; the pixel must be plain
	// opaque white.
	gxt_vector_paint_set_color(paint, 1.0f, 1.0f, 1.0f, 1.0005f);
	ASSERT_EQ(GXT_VECTOR_ERROR_NONE, gxt_vector_canvas_draw_path(canvas, path, paint));
	// This was on the first line, so zero shows that the image is cleared before each draw.
	EXPECT_EQ(0u, pixel(img, 40, 25));
	EXPECT_EQ(0xffffffffu, pixel(img, 80, 25));
	/* Half transparent: premultiplied. */
	gxt_vector_paint_set_color(paint, 1.0f, 1.0f, 1.0f, 0.5f);
	ASSERT_EQ(GXT_VECTOR_ERROR_NONE, gxt_vector_canvas_draw_path(canvas, path, paint));
	// 0.5 * 255 is 127.5, rounded to 0x80, and white times that alpha gives 0x80 in each colour
	// too. Drawn over the earlier opaque line instead of a cleared image, it would have stayed
	// white.
	EXPECT_EQ(0x80808080u, pixel(img, 80, 25)) << std::hex << pixel(img, 80, 25);

	EXPECT_EQ(GXT_VECTOR_ERROR_INVALID_PARAMETER, gxt_vector_paint_set_style(paint, (gxt_vector_paint_style_e)5));
	Evas_Object *rect = evas_object_rectangle_add(ecore_evas_get(ee));
	gxt_vector_canvas_h none = nullptr;
	// A canvas is made only for an image object; a rectangle has no pixels to draw into.
	EXPECT_EQ(GXT_VECTOR_ERROR_INVALID_PARAMETER, gxt_vector_canvas_create(rect, &none));

	/* The image going first leaves the canvas drawing nothing. */
	evas_object_del(img);
	// The canvas outlives its image here, so it must notice the deletion and not touch the old
	// object, in this draw or in the destroy that follows.
	EXPECT_EQ(GXT_VECTOR_ERROR_NONE, gxt_vector_canvas_draw_path(canvas, path, paint));
	gxt_vector_canvas_destroy(canvas);
	gxt_vector_path_destroy(path);
	gxt_vector_paint_destroy(paint);
	ecore_evas_free(ee);
	ecore_evas_shutdown();
}

} // namespace
