/* The voice search's feedback: the recogniser's reports as a feedback
 * state and the view's two callbacks. */
#include "SttFeedback.h"

#include "TnLog.h"

#include <stt.h>

namespace stt {

SttFeedback::SttFeedback() {}

SttFeedback::~SttFeedback() {}

// A null owner mutes the recogniser's reports: onResult, onError, sttIdle, sttRecording and
// sttProcessing return before they touch the state. autoStart and setState do not look at the
// owner.
void SttFeedback::setCallbacks(StateCallback stateCallback, ResultCallback resultCallback, void *owner)
{
	m_stateCallback = std::move(stateCallback);
	m_resultCallback = std::move(resultCallback);
	m_owner = owner;
}

void SttFeedback::__notifyState()
{
	if (m_stateCallback)
		m_stateCallback(m_owner);
}

void SttFeedback::autoStart()
{
	TN_LOGI("start");
	m_state = STT_STATE_VAL_PREPARE_LISTENING;
	__notifyState();
}

void SttFeedback::sttIdle()
{
	if (!m_owner) {
		TN_LOGI("no owner");
		return;
	}
	// An idle report may follow a failed recognition; keeping NOT_RECOGNISED here stops it from
	// overwriting that outcome before autoStart or a new recording does.
	if (m_state == STT_STATE_VAL_NOT_RECOGNISED) {
		TN_LOGI("Ignore when state was STT_STATE_VAL_NOT_RECOGNISED");
		return;
	}
	TN_LOGI("UI will go to idle state");
	m_state = STT_STATE_VAL_PREPARE_LISTENING;
	__notifyState();
}

void SttFeedback::sttRecording()
{
	if (!m_owner) {
		TN_LOGW("no owner");
		return;
	}
	TN_LOGI("UI will go to listening state");
	m_state = STT_STATE_VAL_LISTENING;
	__notifyState();
}

void SttFeedback::sttProcessing()
{
	if (!m_owner) {
		TN_LOGW("no owner");
		return;
	}
	TN_LOGI("UI will go to processing state");
	m_state = STT_STATE_VAL_PROCESSING;
	__notifyState();
}

void SttFeedback::setState(int state)
{
	// Unlike the other reports, this one changes the state without running the state callback, so
	// the view sees it only when it next reads getState.
	m_state = state;
}

void SttFeedback::onError(int error)
{
	if (!m_owner) {
		TN_LOGW("no owner");
		return;
	}
	TN_LOGE("error = %d\n", error);
	m_state = STT_STATE_VAL_INIT;
	__notifyState();
}

void SttFeedback::onResult(const std::string &, int resultEvent, const std::list<std::string> &results,
			   const std::string &)
{
	if (!m_owner)
		return;
	if (m_state == STT_STATE_VAL_TERMINATING) {
		TN_LOGW("STT_STATE_VAL_TERMINATING");
		return;
	}
	if (results.empty()) {
		TN_LOGE("Result size : %d", (int)results.size());
		m_state = STT_STATE_VAL_NOT_RECOGNISED;
		__notifyState();
		return;
	}
	TN_LOGI("Meaningful result : size (%d)", (int)results.size());
	const std::string *text = nullptr;
	// Takes the first non-empty text: {"", "jazz"} gives "jazz", and later alternatives are not
	// looked at.
	for (const std::string &r : results) {
		if (!r.empty()) {
			text = &r;
			break;
		}
		TN_LOGI("Empty result");
	}
	if (!text) {
		TN_LOGI("Need to specify this case");
		__notifyState();
		return;
	}
	if (resultEvent == STT_RESULT_EVENT_FINAL_RESULT) {
		/* The view may replace the feedback's callbacks from the state
		 * callback: the text is kept first. */
		std::string kept = *text;
		__notifyState();
		// Tested only after the state callback has run, since that callback may have cleared or
		// replaced it.
		if (m_resultCallback)
			m_resultCallback(kept.c_str(), true, m_owner);
	} else if (resultEvent == STT_RESULT_EVENT_PARTIAL_RESULT) {
		// A partial text goes out without a state notification, and final is false so the receiver
		// can tell it from the finished text.
		if (m_resultCallback)
			m_resultCallback(text->c_str(), false, m_owner);
	}
}

} // namespace stt
