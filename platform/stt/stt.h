/* Speech-to-text: a client of the platform's recogniser. Create a client,
 * prepare it (asynchronous: READY arrives through the state callback),
 * start a recording in a language and a recognition type, stop it so that
 * processing gives the final result, or cancel it.
 *
 * On the host the recogniser is scripted from state/stt.ini, group [stt],
 * read at each prepare and start (see platform/README.md): the partial
 * results of a recording, its final result or none, a scripted error, the
 * languages, silence detection and the microphone spectrum. Every call is
 * recorded in run/stt.jsonl. Preparing needs the recorder privilege
 * (state/privacy.ini).
 *
 * Main thread only; every callback runs on the main loop, never inside the
 * call that caused it. */
#ifndef STT_H
#define STT_H

#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_STT (-0x02F00000)

typedef enum {
	STT_ERROR_NONE = TIZEN_ERROR_NONE,
	STT_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	STT_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
	STT_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	STT_ERROR_TIMED_OUT = TIZEN_ERROR_TIMED_OUT,
	STT_ERROR_RECORDER_BUSY = TIZEN_ERROR_RESOURCE_BUSY,
	STT_ERROR_OUT_OF_NETWORK = -ENETDOWN,
	STT_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
	STT_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
	STT_ERROR_INVALID_STATE = TIZEN_ERROR_STT | 0x01,
	STT_ERROR_INVALID_LANGUAGE = TIZEN_ERROR_STT | 0x02,
	STT_ERROR_ENGINE_NOT_FOUND = TIZEN_ERROR_STT | 0x03,
	STT_ERROR_OPERATION_FAILED = TIZEN_ERROR_STT | 0x04,
	STT_ERROR_NOT_SUPPORTED_FEATURE = TIZEN_ERROR_STT | 0x05,
} stt_error_e;

typedef enum {
	STT_STATE_CREATED = 0,
	STT_STATE_READY = 1,
	STT_STATE_RECORDING = 2,
	STT_STATE_PROCESSING = 3,
} stt_state_e;

typedef enum {
	STT_RESULT_EVENT_FINAL_RESULT = 0,
	STT_RESULT_EVENT_PARTIAL_RESULT = 1,
	STT_RESULT_EVENT_ERROR = 2,
} stt_result_event_e;

typedef enum {
	STT_OPTION_SILENCE_DETECTION_FALSE = 0,
	STT_OPTION_SILENCE_DETECTION_TRUE = 1,
	STT_OPTION_SILENCE_DETECTION_AUTO = 2,
} stt_option_silence_detection_e;

#define STT_RECOGNITION_TYPE_FREE "stt.recognition.type.FREE"
#define STT_RECOGNITION_TYPE_FREE_PARTIAL "stt.recognition.type.FREE.PARTIAL"

/* The bytes stt_get_spectrum writes at most. */
#define STT_SPECTRUM_MAX_BYTES 1024

typedef struct stt_s *stt_h;

/* data holds data_count texts (valid during the call only); msg may be
 * NULL. */
typedef void (*stt_recognition_result_cb)(stt_h stt, stt_result_event_e event, const char **data, int data_count,
					  const char *msg, void *user_data);
typedef void (*stt_state_changed_cb)(stt_h stt, stt_state_e previous, stt_state_e current, void *user_data);
typedef void (*stt_error_cb)(stt_h stt, stt_error_e reason, void *user_data);
typedef bool (*stt_supported_language_cb)(stt_h stt, const char *language, void *user_data);

int stt_create(stt_h *stt);
/* Ends any recording and drops callbacks not yet delivered. */
int stt_destroy(stt_h stt);
/* CREATED only; READY follows on the main loop (PERMISSION_DENIED at once
 * without the recorder privilege). */
int stt_prepare(stt_h stt);
/* READY only; back to CREATED at once, without a state callback. */
int stt_unprepare(stt_h stt);
/* READY only. INVALID_LANGUAGE for a language the recogniser lacks,
 * NOT_SUPPORTED_FEATURE for another recognition type. */
int stt_start(stt_h stt, const char *language, const char *type);
/* RECORDING only: processing, then the final result and READY. */
int stt_stop(stt_h stt);
/* RECORDING or PROCESSING: READY, no result. */
int stt_cancel(stt_h stt);
int stt_get_state(stt_h stt, stt_state_e *state);
int stt_set_silence_detection(stt_h stt, stt_option_silence_detection_e type);
/* Walks the recogniser's languages until the callback returns false. */
int stt_foreach_supported_languages(stt_h stt, stt_supported_language_cb callback, void *user_data);
/* RECORDING only: the current microphone spectrum as signed 16-bit
 * samples. Writes at most STT_SPECTRUM_MAX_BYTES into buffer; *length is
 * the snapshot's length in bytes, which may be more than was written. */
int stt_get_spectrum(stt_h stt, short *buffer, int *length);

/* One callback of each kind per client; set in CREATED or READY, removed
 * in any state. */
int stt_set_recognition_result_cb(stt_h stt, stt_recognition_result_cb callback, void *user_data);
int stt_unset_recognition_result_cb(stt_h stt);
int stt_set_state_changed_cb(stt_h stt, stt_state_changed_cb callback, void *user_data);
int stt_unset_state_changed_cb(stt_h stt);
int stt_set_error_cb(stt_h stt, stt_error_cb callback, void *user_data);
int stt_unset_error_cb(stt_h stt);

#ifdef __cplusplus
}
#endif

#endif
