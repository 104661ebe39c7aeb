/* The microphone effects of the voice search: the level bars drawn while
 * listening (SttMicEffector) from the input level of the recogniser
 * (SttInputMicEffect, which also animates the processing bar). Main loop
 * only. */
#ifndef STT_MIC_EFFECTOR_H
#define STT_MIC_EFFECTOR_H

#include <Ecore.h>
#include <Evas.h>

#include <list>
#include <stdint.h>

namespace stt {

class IMicEffector {
public:
	virtual ~IMicEffector() {}
	virtual std::list<int> getVolume() = 0;
	virtual void start() = 0;
	virtual void stop() = 0;
};

class SttInputMicEffect : public IMicEffector {
public:
	SttInputMicEffect();
	~SttInputMicEffect() override;

	void setHandle(void *handle);
	void setProgressbar(Evas_Object *progressbar);
	std::list<int> getVolume() override;
	void start() override;
	void stop() override;

	/* The 59 level steps of a spectrum snapshot of length bytes (at most
	 * the 1024 bytes samples holds count). */
	std::list<int> levelsOf(const short *samples, int length);
	/* The level step (0-10) of a loudness in dB. */
	static int stepOf(float db);

private:
	static void __progressbarGone(void *data, Evas *e, Evas_Object *obj, void *info);

	void *m_handle = nullptr;
	Evas_Object *m_progressbar = nullptr;
	uint64_t m_sumOfSquares = 0;
	int m_samplesPerBin = 5;
};

class SttMicEffector {
public:
	SttMicEffector(Evas_Object *image, Evas_Object *layout, IMicEffector *input);
	~SttMicEffector();

	void start();
	void stop(bool keepActive);

	/* The number of bars. */
	static const int BARS = 59;
	/* The dot row of step n (0-28): bars first..last (none when last <
	 * first) and its alpha. */
	static void dotRow(int n, int *first, int *last, float *alpha);
	/* The height of bar k moving from level p to level q at frame t (0-7);
	 * it may be negative. */
	static float barHeight(int k, int p, int q, int t);
	/* The x of bar k on the canvas. */
	static float barX(int k) { return 5.0f * k + 40.0f; }

private:
	static Eina_Bool __openingTick(void *data);
	static Eina_Bool __levelTick(void *data);
	static Eina_Bool __closingTick(void *data);
	void __drawDotRow(int n);
	/* Every bar of the current levels from the previous ones at frame t. */
	void __drawBars(int t);
	void __fetchLevels();
	void __deleteTimer();

	void *m_canvas = nullptr;
	void *m_path = nullptr;
	void *m_paint = nullptr;
	std::list<int> m_previousLevels;
	std::list<int> m_currentLevels;
	int m_frameCounter = 0;
	bool m_keepActive = false;
	bool m_active = false;
	Ecore_Timer *m_timer = nullptr;
	Evas_Object *m_layout;
	IMicEffector *m_input;
	Evas_Object *m_image;
};

} // namespace stt

#endif
