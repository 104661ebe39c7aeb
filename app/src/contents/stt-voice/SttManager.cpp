/* The voice search's speech-to-text client, and its language choice. */
#include "SttManager.h"

#include "SttFeedback.h"
#include "TnLog.h"
#include "TnPlayCore.h"

#include <stt.h>
#include <system_settings.h>
#include <tqc-client-state.h>

#include <stdlib.h>
#include <string.h>

namespace stt {

namespace {

const char *const kPartialType = "stt.recognition.type.FREE.PARTIAL";

// One bit per client state, so validate() can accept several at once: cancel() passes 0x10 | 0x100
// = 0x110.
const int kMaskCreated = 0x1000;
const int kMaskReady = 0x1;
const int kMaskRecording = 0x10;
const int kMaskProcessing = 0x100;

// Locales getLauguage() may return, in the five-character form it cuts the system locale to. en_GB
// is listed here, but start() sends en_US in its place.
const char *const kLanguages[] = {"de_DE", "en_GB", "en_US", "es_ES", "es_US", "fr_FR",
				  "it_IT", "pt_BR", "ru_RU", "zh_CN", "ja_JP", "ko_KR"};
const char *const kFallbackLanguage = "en_US";

const char *stateName(int state)
{
	switch (state) {
	case STT_STATE_CREATED:
		return "STT_STATE_CREATED";
	case STT_STATE_READY:
		return "STT_STATE_READY";
	case STT_STATE_RECORDING:
		return "STT_STATE_RECORDING";
	case STT_STATE_PROCESSING:
		return "STT_STATE_PROCESSING";
	default:
		return "ABNORMAL";
	}
}

int maskOf(int state)
{
	switch (state) {
	case STT_STATE_CREATED:
		return kMaskCreated;
	case STT_STATE_READY:
		return kMaskReady;
	case STT_STATE_RECORDING:
		return kMaskRecording;
	case STT_STATE_PROCESSING:
		return kMaskProcessing;
	default:
		return 0;
	}
}

const char *resultEventName(int event)
{
	switch (event) {
	case STT_RESULT_EVENT_FINAL_RESULT:
		return "STT_RESULT_EVENT_FINAL_RESULT";
	case STT_RESULT_EVENT_PARTIAL_RESULT:
		return "STT_RESULT_EVENT_PARTIAL_RESULT";
	case STT_RESULT_EVENT_ERROR:
		return "STT_RESULT_EVENT_ERROR";
	default:
		return "UNKNOWN";
	}
}

/* The name of a failed call's result. */
const char *errorInfo(int error)
{
	switch (error) {
	case STT_ERROR_OUT_OF_MEMORY:
		return "STT_ERROR_OUT_OF_MEMORY";
	case STT_ERROR_IO_ERROR:
		return "STT_ERROR_IO_ERROR";
	case STT_ERROR_INVALID_PARAMETER:
		return "STT_ERROR_INVALID_PARAMETER";
	case STT_ERROR_TIMED_OUT:
		return "STT_ERROR_TIMED_OUT";
	case STT_ERROR_RECORDER_BUSY:
		return "STT_ERROR_RECORDER_BUSY";
	case STT_ERROR_OUT_OF_NETWORK:
		return "STT_ERROR_OUT_OF_NETWORK";
	case STT_ERROR_INVALID_STATE:
		return "STT_ERROR_INVALID_STATE";
	case STT_ERROR_INVALID_LANGUAGE:
		return "STT_ERROR_INVALID_LANGUAGE";
	case STT_ERROR_ENGINE_NOT_FOUND:
		return "STT_ERROR_ENGINE_NOT_FOUND";
	case STT_ERROR_OPERATION_FAILED:
		return "STT_ERROR_OPERATION_FAILED";
	case STT_ERROR_NOT_SUPPORTED_FEATURE:
		return "STT_ERROR_NOT_SUPPORTED_FEATURE";
	default:
		return "STT_ERROR_UNKNOWN";
	}
}

/* The reason the recogniser gives in its error callback. */
const char *errorReason(int error)
{
	switch (error) {
	case STT_ERROR_NOT_SUPPORTED:
		return "STT_ERROR_NOT_SUPPORTED";
	case STT_ERROR_PERMISSION_DENIED:
		return "STT_ERROR_PERMISSION_DENIED";
	default: {
		const char *name = errorInfo(error);
		return strcmp(name, "STT_ERROR_UNKNOWN") ? name : "UNKNOWN ERROR REASON";
	}
	}
}

#define STT_CALL_LOG(ret)                                                  \
	do {                                                               \
		if ((ret) != STT_ERROR_NONE)                               \
			TN_LOGE("error info------> = %s", errorInfo(ret)); \
	} while (0)

/* Music paused for the recording plays again, unless something else
 * (the phone, the widget, a media key) already started it meanwhile: the
 * play core's request toggles. */
void resumeMusic()
{
	TN_LOGI("Recording is stopped, resume music.");
	if (tqc_client_is_active_playing())
		TN_LOGW("music plays already");
	else
		TnPlayCore::getInstance()->playpause();
}

} // namespace

// When stt_create fails the handle stays null, and the calls that need the client then log and
// return. The callbacks are registered before prepare() can run, so the change from CREATED to
// READY is reported.
SttManager::SttManager(ISttFeedback *feedback) : m_feedback(feedback)
{
	stt_h handle = nullptr;
	int ret = stt_create(&handle);
	m_handle = handle;
	TN_LOGI("mHandle = %p,%d", m_handle, ret);
	STT_CALL_LOG(ret);
	enableFeedback(true);
}

SttManager::~SttManager()
{
	// Covers a manager destroyed before the change from PROCESSING to READY has resumed the music;
	// that change clears the flag, so the play toggle is not sent twice.
	if (m_playingBeforeRecording) {
		m_playingBeforeRecording = false;
		resumeMusic();
	}
	try {
		// The callbacks go first so that state changes caused by the teardown no longer reach this
		// object. cancel() can still call the feedback's sttIdle itself, so the feedback must
		// outlive the manager.
		enableFeedback(false);
		cancel();
		unPrepare();
		if (m_handle)
			stt_destroy(static_cast<stt_h>(m_handle));
		m_handle = nullptr;
		TN_LOGI("~SttManager");
	} catch (const SttException &e) {
		/* A READY client cannot be cancelled; it goes all the same. */
		TN_LOGE("reason : %s", e.what());
		if (m_handle)
			stt_destroy(static_cast<stt_h>(m_handle));
		m_handle = nullptr;
	}
}

// Returns before the client is ready: onStateChangedCb later sees the change from CREATED to READY
// and calls the feedback's autoStart.
void SttManager::prepare()
{
	if (!m_handle) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	STT_CALL_LOG(stt_prepare(static_cast<stt_h>(m_handle)));
}

void SttManager::unPrepare()
{
	if (!m_handle) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	STT_CALL_LOG(stt_unprepare(static_cast<stt_h>(m_handle)));
}

void SttManager::setLanguage(const char *language)
{
	m_language = language ? language : "";
}

void SttManager::setPlayingStateBeforeStartRecording(bool playing)
{
	m_playingBeforeRecording = playing;
}

// Asks the client for its state at each call instead of keeping a copy. RECORDING gives 0x10, and
// 0x10 & 0x110 is not 0, so cancel() may go on; READY gives 0x1, and 0x1 & 0x110 is 0, so it may
// not. An unknown state maps to 0 and fits no mask, and a state that cannot be read is refused
// too.
bool SttManager::validate(int mask)
{
	int state = 0;
	if (getRealState(&state) != STT_ERROR_NONE)
		return false;
	TN_LOGI("validate state - %d", mask);
	TN_LOGI("stt deamon state - %s", stateName(state));
	return (maskOf(state) & mask) != 0;
}

void SttManager::start()
{
	if (!m_handle) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Callers must be ready to catch SttException: a client that is not READY is refused by a
	// throw, while a failing stt_start is only logged.
	if (!validate(kMaskReady))
		throw SttException("INVALID STATE - !STT_STATE_READY", STT_ERROR_INVALID_STATE);
	// A new recording clears the mark of an earlier cancel(); otherwise the next cancel() would
	// return early and the PROCESSING report would be dropped.
	m_cancelled = false;
	m_recognitionType = kPartialType;
	std::string language = m_language;
	if (language == "en_GB") {
		TN_LOGI("en_GB requested, change to en_US");
		language = "en_US";
	}
	STT_CALL_LOG(stt_start(static_cast<stt_h>(m_handle), language.c_str(), m_recognitionType.c_str()));
}

// Ends the recording but not the recognition: the client goes on to PROCESSING and the text comes
// later through onResultCb. Throws when the client is not RECORDING.
void SttManager::stop()
{
	if (!m_handle) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (!validate(kMaskRecording))
		throw SttException("INVALID STATE - !STT_STATE_RECORDING", STT_ERROR_INVALID_STATE);
	STT_CALL_LOG(stt_stop(static_cast<stt_h>(m_handle)));
}

// Does nothing while an earlier cancel is still marked. Otherwise the client must be RECORDING or
// PROCESSING, or SttException is thrown, which the destructor catches.
void SttManager::cancel()
{
	if (!m_handle) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (m_cancelled) {
		TN_LOGW("iscancelled (%d)", m_cancelled);
		return;
	}
	if (!validate(kMaskRecording | kMaskProcessing))
		throw SttException("INVALID STATE - !(STT_STATE_RECORDING or STT_STATE_PROCESSING)",
				   STT_ERROR_INVALID_STATE);
	STT_CALL_LOG(stt_cancel(static_cast<stt_h>(m_handle)));
	// Set after the state check, so a refused cancel leaves no mark. onStateChangedCb uses the
	// mark to drop one PROCESSING report that comes after the cancel.
	m_cancelled = true;
	if (m_feedback)
		m_feedback->sttIdle();
}

void SttManager::enableFeedback(bool enable)
{
	if (!m_handle) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	stt_h h = static_cast<stt_h>(m_handle);
	if (enable) {
		STT_CALL_LOG(stt_set_recognition_result_cb(h, onResultCb, this));
		STT_CALL_LOG(stt_set_error_cb(h, onErrorCb, this));
		STT_CALL_LOG(stt_set_state_changed_cb(h, onStateChangedCb, this));
	} else {
		STT_CALL_LOG(stt_unset_error_cb(h));
		STT_CALL_LOG(stt_unset_state_changed_cb(h));
		STT_CALL_LOG(stt_unset_recognition_result_cb(h));
	}
}

void SttManager::enableSilenceDetection(int option)
{
	if (!m_handle) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	int ret = stt_set_silence_detection(static_cast<stt_h>(m_handle),
					    static_cast<stt_option_silence_detection_e>(option));
	if (ret == STT_ERROR_NONE)
		TN_LOGI("stt_set_silence_detection Successful");
	else
		STT_CALL_LOG(ret);
}

// *state is written only on success, and state may be null. Without a handle the result is
// STT_ERROR_INVALID_STATE, so validate() fails too.
int SttManager::getRealState(int *state)
{
	if (!m_handle) {
		TN_LOGE("INVALID PARM RETURN VAL: 0x%x", STT_ERROR_INVALID_STATE);
		return STT_ERROR_INVALID_STATE;
	}
	stt_state_e s = STT_STATE_CREATED;
	int ret = stt_get_state(static_cast<stt_h>(m_handle), &s);
	if (ret != STT_ERROR_NONE) {
		STT_CALL_LOG(ret);
		return ret;
	}
	if (state)
		*state = s;
	return ret;
}

void SttManager::onStateChangedCb(stt_h, stt_state_e previous, stt_state_e current, void *data)
{
	SttManager *self = static_cast<SttManager *>(data);
	TN_LOGI("previous: %s(%d), current: %s(%d)", stateName(previous), previous, stateName(current), current);
	if (!self || !self->m_feedback) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	switch (current) {
	case STT_STATE_READY:
		// The client has been prepared. Silence detection is turned off before autoStart, so a
		// recording begun from there already runs with it off.
		if (previous == STT_STATE_CREATED) {
			self->enableSilenceDetection(STT_OPTION_SILENCE_DETECTION_FALSE);
			self->m_feedback->autoStart();
		} else if (previous == STT_STATE_RECORDING) {
			// The recording ended without reaching PROCESSING, so there is no text to pass on. The
			// empty list leads SttFeedback::onResult to its NOT_RECOGNISED path, whatever the
			// event.
			self->m_feedback->onResult(self->m_recognitionType, STT_RESULT_EVENT_ERROR, {}, "");
		} else if (previous == STT_STATE_PROCESSING && self->m_playingBeforeRecording) {
			// Cleared before resuming so that the destructor does not send the play toggle a
			// second time.
			self->m_playingBeforeRecording = false;
			resumeMusic();
			self->m_feedback->sttIdle();
		} else {
			self->m_feedback->sttIdle();
		}
		break;
	case STT_STATE_RECORDING:
		self->m_feedback->sttRecording();
		break;
	case STT_STATE_PROCESSING:
		if (self->m_cancelled) {
			self->m_cancelled = false;
			TN_LOGI("isCancelled (%d)", self->m_cancelled);
			break;
		}
		self->m_feedback->sttProcessing();
		break;
	case STT_STATE_CREATED:
		self->m_feedback->setState(STT_STATE_VAL_INIT);
		break;
	default:
		break;
	}
}

// user is the manager that enableFeedback registered. Null entries are left out and a null msg
// becomes "", because a std::string cannot be built from a null pointer.
void SttManager::onResultCb(stt_h, stt_result_event_e event, const char **data, int count, const char *msg,
			    void *user)
{
	SttManager *self = static_cast<SttManager *>(user);
	TN_LOGI("%s", resultEventName(event));
	TN_LOGI("result size : %d, msg : %s", count, msg ? msg : "");
	if (!self || !self->m_feedback) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	std::list<std::string> results;
	for (int i = 0; i < count && data; i++) {
		if (data[i])
			results.push_back(data[i]);
		self->m_feedback->onResult(self->m_recognitionType, event, results, msg ? msg : "");
	}
}

void SttManager::onErrorCb(stt_h, stt_error_e reason, void *data)
{
	SttManager *self = static_cast<SttManager *>(data);
	TN_LOGE("stt-daemon error (%d)", reason);
	TN_LOGE("Error reason %s(%d)", errorReason(reason), reason);
	if (!self || !self->m_feedback) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	self->m_feedback->onError(reason);
}

SttLanguage::SttLanguage() {}

SttLanguage::~SttLanguage()
{
	free(m_language);
}

// The returned string belongs to this object and lasts until the next call or the object's end, so
// a caller that needs it longer must copy it.
const char *SttLanguage::getLauguage()
{
	free(m_language);
	m_language = nullptr;
	char *system = nullptr;
	if (system_settings_get_value_string(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, &system) != 0) {
		TN_LOGW("Fail to get display language");
		system = nullptr;
	}
	// Cuts off an encoding suffix: "fr_FR.UTF-8" becomes "fr_FR", which is in the table. "fr_CA"
	// is not, so it falls back to en_US, as does a failed read, whose code is empty.
	std::string code = system ? std::string(system).substr(0, 5) : "";
	free(system);
	for (const char *supported : kLanguages)
		if (!code.empty() && code == supported) {
			TN_LOGI("Set auto language (%s)", code.c_str());
			m_language = strdup(supported);
			return m_language;
		}
	TN_LOGI("System language is not supported by STT (%s), en_US will be set", code.c_str());
	m_language = strdup(kFallbackLanguage);
	return m_language;
}

} // namespace stt
