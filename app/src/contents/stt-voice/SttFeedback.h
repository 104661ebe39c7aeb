/* What the speech-to-text manager reports, and the feedback the voice
 * search view gets it through: the recogniser's state as a feedback state
 * and the recognised text. Main loop only. */
#ifndef STT_FEEDBACK_H
#define STT_FEEDBACK_H

#include <functional>
#include <list>
#include <string>

namespace stt {

enum {
	STT_STATE_VAL_INIT = 0,
	STT_STATE_VAL_PREPARE_LISTENING = 1,
	STT_STATE_VAL_LISTENING = 2,
	STT_STATE_VAL_PREPARE_PROCESSING = 3,
	STT_STATE_VAL_PROCESSING = 4,
	STT_STATE_VAL_NOT_RECOGNISED = 6,
	STT_STATE_VAL_TERMINATING = 7,
};

class ISttFeedback {
public:
	virtual ~ISttFeedback() {}
	virtual void onResult(const std::string &recognitionType, int resultEvent, const std::list<std::string> &results,
			      const std::string &message) = 0;
	virtual void autoStart() = 0;
	virtual void sttIdle() = 0;
	virtual void sttRecording() = 0;
	virtual void sttProcessing() = 0;
	virtual void setState(int state) = 0;
	virtual void onError(int error) = 0;
};

class SttFeedback : public ISttFeedback {
public:
	typedef std::function<void(void *owner)> StateCallback;
	typedef std::function<void(const char *text, bool final, void *owner)> ResultCallback;

	SttFeedback();
	~SttFeedback() override;

	void setCallbacks(StateCallback stateCallback, ResultCallback resultCallback, void *owner);
	int getState() const { return m_state; }

	void onResult(const std::string &recognitionType, int resultEvent, const std::list<std::string> &results,
		      const std::string &message) override;
	void autoStart() override;
	void sttIdle() override;
	void sttRecording() override;
	void sttProcessing() override;
	void setState(int state) override;
	void onError(int error) override;

private:
	/* The state callback, when one is set. */
	void __notifyState();

	void *m_owner = nullptr;
	int m_state = STT_STATE_VAL_INIT;
	StateCallback m_stateCallback;
	ResultCallback m_resultCallback;
};

} // namespace stt

#endif
