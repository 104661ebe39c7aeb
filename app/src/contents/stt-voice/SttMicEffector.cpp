/* The microphone level of the voice search: the recogniser's spectrum as
 * level steps, drawn as animated bars with the graphics extension's
 * vector calls. */
#include "SttMicEffector.h"

#include "TnLog.h"

#include <Elementary.h>
#include <gxt_vector.h>
#include <stt.h>

#include <math.h>
#include <string.h>

#include <vector>

namespace stt {

namespace {

const int kSpectrumBytes = 1024;
const double kFrame = 1.0 / 60.0;
const int kDotSteps = 28;
const int kLevelFrames = 7;
const float kLineTop = 37.0f;
const float kLineBottom = 38.0f;

// How far each bar swings: barHeight multiplies a level by weight / 10 * 1.9, so weight 10 gives
// 1.9 units a level and weight 1 gives 0.19.
const int kWeights[SttMicEffector::BARS] = {1, 1,  1, 1, 1,  1,  1,  1, 1,  1,  1,  1, 1, 10, 8, 2, 3, 10, 11, 6,
					    12, 4, 3, 5, 9, 12, 11, 8, 14, 15, 13, 11, 12, 6, 8, 3, 2, 4, 12, 6,
					    11, 10, 3, 2, 8, 10, 1, 1, 1,  1,  1,  1,  1,  1, 1, 1, 1, 1,  1};

/* Upper bounds, in dB, of the steps 0 to 9; louder is step 10. */
const float kStepTops[] = {30.0f, 33.3f, 36.6f, 40.0f, 43.3f, 46.6f, 50.0f, 53.3f, 56.6f, 60.0f};

} // namespace

/* ---- SttInputMicEffect ------------------------------------------------------------ */

SttInputMicEffect::SttInputMicEffect() {}

SttInputMicEffect::~SttInputMicEffect()
{
	// The bar may outlive this object, so its pulse is ended and the deletion callback, which
	// holds this, is taken off; left in place it would write to freed memory.
	stop();
	if (m_progressbar)
		evas_object_event_callback_del_full(m_progressbar, EVAS_CALLBACK_DEL, __progressbarGone, this);
}

void SttInputMicEffect::setHandle(void *handle)
{
	m_handle = handle;
}

void SttInputMicEffect::__progressbarGone(void *data, Evas *, Evas_Object *, void *)
{
	static_cast<SttInputMicEffect *>(data)->m_progressbar = nullptr;
}

void SttInputMicEffect::setProgressbar(Evas_Object *progressbar)
{
	// The old bar loses its callback first; otherwise its later deletion would clear the pointer
	// to the new one. Null just lets go of the old bar.
	if (m_progressbar)
		evas_object_event_callback_del_full(m_progressbar, EVAS_CALLBACK_DEL, __progressbarGone, this);
	m_progressbar = progressbar;
	if (m_progressbar)
		evas_object_event_callback_add(m_progressbar, EVAS_CALLBACK_DEL, __progressbarGone, this);
}

int SttInputMicEffect::stepOf(float db)
{
	// A bound belongs to its own step: 30.0 dB is step 0, 31 dB is step 1, and 61 dB passes all
	// ten bounds and gives 10. Silence arrives as minus infinity and lands on step 0.
	int step = 0;
	for (float top : kStepTops) {
		if (db <= top)
			return step;
		step++;
	}
	return step;
}

std::list<int> SttInputMicEffect::levelsOf(const short *samples, int length)
{
	std::list<int> levels;
	if (length > kSpectrumBytes)
		length = kSpectrumBytes;
	if (length < 0)
		length = 0;
	// A full snapshot has 512 samples, so the stride is 512 / 59 = 8 and the last bin reads
	// samples 464 to 468. Under 118 bytes the stride is 0 and all bins read the first five
	// samples, so samples must hold at least five.
	int stride = (length / 2) / SttMicEffector::BARS;
	for (int b = 0; b < SttMicEffector::BARS; b++) {
		m_sumOfSquares = 0;
		for (int i = 0; i < m_samplesPerBin; i++) {
			int64_t v = samples[b * stride + i];
			m_sumOfSquares += (uint64_t)(v * v);
		}
		// The mean is an integer division, so squares that sum to less than 5 count as silence. An
		// RMS of 200 gives 46.02 dB, which is step 5.
		double rms = sqrt((double)(m_sumOfSquares / m_samplesPerBin));
		float db = 20.0f * log10f((float)rms);
		levels.push_back(stepOf(db));
	}
	return levels;
}

std::list<int> SttInputMicEffect::getVolume()
{
	short buffer[kSpectrumBytes / 2];
	memset(buffer, 0, sizeof(buffer));
	int length = 0;
	int ret = stt_get_spectrum(static_cast<stt_h>(m_handle), buffer, &length);
	if (ret != STT_ERROR_NONE) {
		TN_LOGE("stt_audio_snapshot invalid (%d)", ret);
		// An empty list, not 59 zeros: __drawBars then draws no bars for that round and starts the
		// following one from level 0.
		return {};
	}
	return levelsOf(buffer, length);
}

void SttInputMicEffect::start()
{
	if (m_progressbar)
		elm_progressbar_pulse(m_progressbar, EINA_TRUE);
}

void SttInputMicEffect::stop()
{
	if (m_progressbar)
		elm_progressbar_pulse(m_progressbar, EINA_FALSE);
}

/* ---- SttMicEffector --------------------------------------------------------------- */

SttMicEffector::SttMicEffector(Evas_Object *image, Evas_Object *layout, IMicEffector *input)
	: m_layout(layout), m_input(input), m_image(image)
{
	gxt_vector_path_h path = nullptr;
	gxt_vector_paint_h paint = nullptr;
	gxt_vector_canvas_h canvas = nullptr;
	gxt_vector_path_create(&path);
	gxt_vector_paint_create(&paint);
	gxt_vector_paint_set_style(paint, GXT_VECTOR_PAINT_STYLE_STROKE);
	gxt_vector_paint_set_line_cap(paint, GXT_VECTOR_LINE_CAP_ROUND);
	gxt_vector_paint_set_line_join(paint, GXT_VECTOR_LINE_JOIN_ROUND);
	gxt_vector_paint_set_line_width(paint, 3.0f);
	gxt_vector_paint_set_color(paint, 1.0f, 1.0f, 1.0f, 1.0f);
	if (gxt_vector_canvas_create(image, &canvas) != GXT_VECTOR_ERROR_NONE)
		TN_LOGE("no canvas on the effect image");
	m_path = path;
	m_paint = paint;
	m_canvas = canvas;
	gxt_vector_path_add_line(path, 0, 0, 0, 0);
	if (canvas)
		gxt_vector_canvas_draw_path(canvas, path, paint);
}

SttMicEffector::~SttMicEffector()
{
	// Goes first, because a later tick would use the path and paint destroyed below.
	__deleteTimer();
	TN_LOGI("~");
	gxt_vector_path_destroy(static_cast<gxt_vector_path_h>(m_path));
	gxt_vector_paint_destroy(static_cast<gxt_vector_paint_h>(m_paint));
	if (m_canvas)
		gxt_vector_canvas_destroy(static_cast<gxt_vector_canvas_h>(m_canvas));
}

void SttMicEffector::dotRow(int n, int *first, int *last, float *alpha)
{
	// A cubic ease-out: the row widens fast, then slows. Step 0 gives half 2, bars 26 to 29; step
	// 10 gives 19, bars 9 to 46; from step 22 on it is 23, bars 5 to 50.
	double r = (n + 1) / 23.0 - 1.0;
	int half = (int)(23.0 * (r * r * r + 1.0));
	double a = n / 26.0 - 1.0;
	*first = 28 - half;
	*last = 28 + half - 1;
	*alpha = (float)(a * a * a + 1.0);
}

float SttMicEffector::barHeight(int k, int p, int q, int t)
{
	float w = kWeights[k] / 10.0f * 1.9f;
	float Q = q * w, P = p * w;
	// The ease e is cubic in and out: about 0.02 at frame 0, 0.63 at frame 2, 1.37 at frame 3 and
	// 2 at frame 6.
	float u = (t + 1) / 3.5f;
	float e = u < 1.0f ? u * u * u : (u - 2.0f) * (u - 2.0f) * (u - 2.0f) + 2.0f;
	return Q < P ? P - (Q + P / 2.0f * e) : P + Q / 2.0f * e;
}

void SttMicEffector::__deleteTimer()
{
	if (m_timer) {
		ecore_timer_del(m_timer);
		m_timer = nullptr;
	}
}

void SttMicEffector::__drawDotRow(int n)
{
	gxt_vector_path_h path = static_cast<gxt_vector_path_h>(m_path);
	int first, last;
	float alpha;
	dotRow(n, &first, &last, &alpha);
	gxt_vector_path_reset(path);
	for (int k = first; k <= last; k++)
		gxt_vector_path_add_line(path, barX(k), kLineTop, barX(k), kLineBottom);
	gxt_vector_paint_set_color(static_cast<gxt_vector_paint_h>(m_paint), 0.0f, 1.0f, 0.25f, alpha);
	if (m_canvas)
		gxt_vector_canvas_draw_path(static_cast<gxt_vector_canvas_h>(m_canvas), path,
					    static_cast<gxt_vector_paint_h>(m_paint));
}

void SttMicEffector::__drawBars(int t)
{
	gxt_vector_path_h path = static_cast<gxt_vector_path_h>(m_path);
	gxt_vector_path_reset(path);
	std::vector<int> previous(m_previousLevels.begin(), m_previousLevels.end());
	int k = 0;
	for (int q : m_currentLevels) {
		if (k >= BARS)
			break;
		int p = k < (int)previous.size() ? previous[k] : 0;
		float h = barHeight(k, p, q, t);
		gxt_vector_path_add_line(path, barX(k), kLineTop - h / 2.0f, barX(k), kLineBottom + h / 2.0f);
		k++;
	}
	gxt_vector_paint_set_color(static_cast<gxt_vector_paint_h>(m_paint), 0.0f, 1.0f, 0.25f, 1.0f);
	if (m_canvas)
		gxt_vector_canvas_draw_path(static_cast<gxt_vector_canvas_h>(m_canvas), path,
					    static_cast<gxt_vector_paint_h>(m_paint));
}

void SttMicEffector::__fetchLevels()
{
	m_previousLevels = m_currentLevels;
	m_currentLevels = m_input ? m_input->getVolume() : std::list<int>();
}

void SttMicEffector::start()
{
	__deleteTimer();
	m_previousLevels.assign(BARS, 0);
	m_currentLevels.assign(BARS, 0);
	m_frameCounter = 0;
	m_active = true;
	m_timer = ecore_timer_add(kFrame, __openingTick, this);
}

void SttMicEffector::stop(bool keepActive)
{
	__deleteTimer();
	// Without a start, or after a closing that ended without keepActive, there is no row to close.
	// The frame counter is not reset here: the closing goes on from where the level ticks left it,
	// between 0 and 7.
	if (!m_active)
		return;
	m_keepActive = keepActive;
	m_timer = ecore_timer_add(kFrame, __closingTick, this);
}

Eina_Bool SttMicEffector::__openingTick(void *data)
{
	SttMicEffector *self = static_cast<SttMicEffector *>(data);
	self->__drawDotRow(self->m_frameCounter);
	if (self->m_frameCounter < kDotSteps) {
		self->m_frameCounter += 2;
		return ECORE_CALLBACK_RENEW;
	}
	/* The row opens into the bars, all at rest. */
	self->m_previousLevels.assign(BARS, 0);
	self->m_currentLevels.assign(BARS, 0);
	self->__drawBars(0);
	self->m_frameCounter = 0;
	// Returning cancel makes Ecore delete this timer, so the pointer is dropped first and
	// __deleteTimer cannot delete it a second time.
	self->m_timer = nullptr;
	self->__fetchLevels();
	self->m_timer = ecore_timer_add(kFrame, __levelTick, self);
	return ECORE_CALLBACK_CANCEL;
}

Eina_Bool SttMicEffector::__levelTick(void *data)
{
	SttMicEffector *self = static_cast<SttMicEffector *>(data);
	self->__drawBars(self->m_frameCounter);
	// Frames 0 to 7 make one round, then new levels are fetched: at 1/60 s a frame, one reading in
	// about 133 ms.
	if (self->m_frameCounter < kLevelFrames) {
		self->m_frameCounter++;
	} else {
		self->m_frameCounter = 0;
		self->__fetchLevels();
	}
	return ECORE_CALLBACK_RENEW;
}

Eina_Bool SttMicEffector::__closingTick(void *data)
{
	SttMicEffector *self = static_cast<SttMicEffector *>(data);
	// An odd starting counter ends at 29 and so at row -1, where half is 0 and no bar is drawn.
	self->__drawDotRow(kDotSteps - self->m_frameCounter);
	if (self->m_frameCounter < kDotSteps) {
		self->m_frameCounter += 2;
		return ECORE_CALLBACK_RENEW;
	}
	// With keepActive the effect stays active after the row has closed, so a later stop plays the
	// closing again.
	if (!self->m_keepActive)
		self->m_active = false;
	self->m_keepActive = false;
	self->m_frameCounter = 0;
	self->m_timer = nullptr;
	return ECORE_CALLBACK_CANCEL;
}

} // namespace stt
