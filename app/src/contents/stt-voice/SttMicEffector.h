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

private:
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

private:
	static Eina_Bool __animate(void *data);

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
