/* The speech-to-text client of the voice search: prepares the platform
 * recogniser, starts, stops and cancels a recording, and hands every state,
 * result and error to its feedback object. Also the language chooser and
 * the exception its misuse throws. Main loop only. */
#ifndef STT_MANAGER_H
#define STT_MANAGER_H

#include <stt.h>

#include <stdexcept>
#include <string>

namespace stt {

class ISttFeedback;

/* A call in the wrong recogniser state; code() is the platform error. */
class SttException : public std::runtime_error {
public:
	SttException(const std::string &message, int code) : std::runtime_error(message), m_code(code) {}
	int code() const { return m_code; }

private:
	int m_code;
};

class SttManager {
public:
	explicit SttManager(ISttFeedback *feedback);
	~SttManager();

	void prepare();
	void unPrepare();
	void setLanguage(const char *language);
	void setPlayingStateBeforeStartRecording(bool playing);
	/* Throw SttException in the wrong state. */
	void start();
	void stop();
	void cancel();
	void enableFeedback(bool enable);
	void enableSilenceDetection(int option);
	int getRealState(int *state);
	/* The platform client, for the microphone level effect. */
	void *getHandle() const { return m_handle; }

private:
	/* Whether the client's state is one of mask's (0x1000 created, 0x1
	 * ready, 0x10 recording, 0x100 processing). */
	bool validate(int mask);
	static void onStateChangedCb(stt_h handle, stt_state_e previous, stt_state_e current, void *data);
	static void onResultCb(stt_h handle, stt_result_event_e event, const char **data, int count, const char *msg,
			       void *user);
	static void onErrorCb(stt_h handle, stt_error_e reason, void *data);

	void *m_handle = nullptr; /* platform speech-to-text client */
	std::string m_language;
	bool m_playingBeforeRecording = false;
	ISttFeedback *m_feedback;
	bool m_cancelled = false;
	std::string m_recognitionType;
};

/* The recognition language: the display language when supported, else
 * "en_US". */
class SttLanguage {
public:
	SttLanguage();
	virtual ~SttLanguage();

	/* Owned by the object; never null. */
	const char *getLauguage();

private:
	char *m_language = nullptr;
};

} // namespace stt

#endif
