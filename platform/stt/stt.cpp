/* The speech-to-text stand-in: a recogniser scripted from state/stt.ini
 * (see the header and platform/README.md). Each client keeps its state
 * and a queue of callbacks that a job delivers on the main loop, so no
 * callback runs inside the call that caused it and destroying a client
 * drops what it had not delivered. */
#include "stt.h"

#include <Ecore.h>
#include <dlog.h>
#include <tnhost.h>

#include <stdlib.h>
#include <string.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#define TAG "TNHOST"

namespace {

const char *const kRecorderPrivilege = "http://tizen.org/privilege/recorder";
/* The recogniser's languages unless the script names others; British
 * English is not among them. */
const char *const kDefaultLanguages =
	"de_DE|en_US|es_ES|es_US|fr_FR|it_IT|pt_BR|ru_RU|zh_CN|ja_JP|ko_KR";

// Cuts the text at each '|': "de_DE|en_US" gives two strings, and "a||b" gives "a", "" and "b",
// since empty pieces between bars are kept. An empty text gives an empty list, not a list of one
// empty string; the recording code relies on this to see that nothing is scripted.
std::vector<std::string> _stt_split(const std::string &text)
{
	std::vector<std::string> out;
	if (text.empty())
		return out;
	size_t start = 0;
	for (;;) {
		size_t bar = text.find('|', start);
		out.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
		if (bar == std::string::npos)
			break;
		start = bar + 1;
	}
	return out;
}

// Copies the value into a string and frees the C buffer, so callers own nothing. An absent key
// gives the fallback, which must not be NULL because a std::string is built from it.
std::string _stt_str(const char *key, const char *fallback)
{
	char *v = tnhost_state_get("stt", NULL, key);
	std::string s = v ? v : fallback;
	free(v);
	return s;
}

/* A whole number of the script, or fallback (logged) when it does not
 * read as one within [lo, hi]. */
long _stt_num(const char *key, long fallback, long lo, long hi)
{
	char *v = tnhost_state_get("stt", NULL, key);
	// An absent key is normal and gives the fallback without a log line.
	if (!v)
		return fallback;
	char *end = NULL;
	long n = strtol(v, &end, 10);
	// The whole value has to be used up by strtol: "300" passes, while "300ms" and an empty value
	// fall back.
	bool ok = *v && end && !*end && n >= lo && n <= hi;
	if (!ok)
		dlog_print(DLOG_ERROR, TAG, "stt.ini: %s=\"%.32s\" is no number from %ld to %ld", key, v, lo, hi);
	free(v);
	return ok ? n : fallback;
}

const char *_stt_state_name(stt_state_e s)
{
	switch (s) {
	case STT_STATE_CREATED:
		return "created";
	case STT_STATE_READY:
		return "ready";
	case STT_STATE_RECORDING:
		return "recording";
	case STT_STATE_PROCESSING:
		return "processing";
	}
	return "?";
}

} // namespace

// One client. prepare, start and the timers move state at once, while the callbacks that tell of
// it wait in pending until the job runs on the main loop. The single timer has a meaning that
// depends on state: with CREATED it is a prepare on its way, with RECORDING the next step or the
// closing silence, with PROCESSING the delay before the final result, and with READY there is
// none. Whoever ends a step must clear timer before setting the next one.
struct stt_s {
	stt_state_e state = STT_STATE_CREATED;
	stt_option_silence_detection_e silence = STT_OPTION_SILENCE_DETECTION_AUTO;
	stt_recognition_result_cb result_cb = NULL;
	void *result_data = NULL;
	stt_state_changed_cb state_cb = NULL;
	void *state_data = NULL;
	stt_error_cb error_cb = NULL;
	void *error_data = NULL;
	/* Callbacks waiting for the main loop, delivered in order by job. */
	std::deque<std::function<void()>> pending;
	// Not NULL only while a job is scheduled, so that many posts share one job.
	Ecore_Job *job = NULL;
	/* The running step of prepare, a recording or its processing. */
	Ecore_Timer *timer = NULL;
	/* The script of the current recording, read at its start. */
	bool partial_type = true;
	std::vector<std::string> partials;
	// Index of the next entry of partials to deliver; it equals partials.size() once they are used
	// up.
	size_t next_partial = 0;
	std::vector<std::string> finals;
	// Used twice: as the time between steps of a recording and as the length of the processing
	// that follows.
	long interval_ms = 300;
	long silence_ms = 1500;
	// Not zero makes the first step of the recording fail with this code instead of giving
	// results.
	int error = 0;
};

namespace {

// The live clients. A handle counts as valid only while it is listed here, which is what lets
// calls and jobs recognise a destroyed one.
std::vector<stt_h> stt_clients;

// Compares pointers and never looks inside h, so it may be asked about a handle whose client is
// already deleted.
bool _stt_valid(stt_h h)
{
	for (stt_h c : stt_clients)
		if (c == h)
			return true;
	return false;
}

/* One line of run/stt.jsonl; extra is a JSON member list or "". */
int _stt_record(const char *call, int result, const std::string &extra = "")
{
	const char *app = tnhost_app_id();
	char *qapp = app ? tnhost_json_quote(app) : NULL;
	std::string line = "{\"pid\": " + std::to_string((int)getpid()) + ", \"app\": " + (qapp ? qapp : "null") +
			   ", \"call\": \"" + call + "\"" + (extra.empty() ? "" : ", " + extra) +
			   ", \"result\": " + std::to_string(result) + "}";
	free(qapp);
	tnhost_record_append("stt.jsonl", line.c_str());
	if (result != STT_ERROR_NONE)
		dlog_print(DLOG_WARN, TAG, "stt: %s gives %d", call, result);
	return result;
}

std::string _stt_quoted(const char *text)
{
	char *q = tnhost_json_quote(text ? text : "");
	std::string s = q ? q : "\"\"";
	free(q);
	return s;
}

void _stt_job(void *data)
{
	stt_h h = static_cast<stt_h>(data);
	// Cleared first, so that a callback that posts more can schedule a job again and stt_destroy
	// does not delete the job that is running.
	h->job = NULL;
	/* A callback may destroy the client: check it before each one. */
	while (_stt_valid(h) && !h->pending.empty()) {
		// The function is copied out and popped before the call: if it destroys the client, the
		// queue goes with it, and f must outlive that.
		std::function<void()> f = h->pending.front();
		h->pending.pop_front();
		f();
	}
}

// Appends to the queue and schedules a job only when none is waiting. The order of posts is the
// order of delivery.
void _stt_post(stt_h h, std::function<void()> f)
{
	h->pending.push_back(std::move(f));
	if (!h->job)
		h->job = ecore_job_add(_stt_job, h);
}

/* Moves to a state now; its callback follows on the main loop. */
void _stt_set_state(stt_h h, stt_state_e next)
{
	stt_state_e prev = h->state;
	h->state = next;
	dlog_print(DLOG_INFO, TAG, "stt: %s -> %s", _stt_state_name(prev), _stt_state_name(next));
	// The callback pointer is read at delivery, not here, so unsetting it in between silences a
	// change already queued. prev and next are captured because the state may have moved on by
	// then.
	_stt_post(h, [h, prev, next] {
		if (h->state_cb)
			h->state_cb(h, prev, next, h->state_data);
	});
}

// The texts are captured by value, since a new recording may replace the client's lists before the
// job runs. The pointers handed to the callback last only for that call; an empty list is passed
// as NULL with count 0.
void _stt_post_result(stt_h h, stt_result_event_e event, const std::vector<std::string> &texts)
{
	_stt_post(h, [h, event, texts] {
		if (!h->result_cb)
			return;
		std::vector<const char *> data;
		for (const std::string &t : texts)
			data.push_back(t.c_str());
		h->result_cb(h, event, data.empty() ? NULL : data.data(), (int)data.size(), NULL, h->result_data);
	});
}

// Harmless without a timer. Clearing the pointer keeps a later call from deleting the same timer
// twice.
void _stt_stop_timer(stt_h h)
{
	if (h->timer) {
		ecore_timer_del(h->timer);
		h->timer = NULL;
	}
}

Eina_Bool _stt_prepared(void *data)
{
	stt_h h = static_cast<stt_h>(data);
	// Returning CANCEL makes Ecore delete the timer, so the pointer is dropped here; the other
	// timer functions do the same.
	h->timer = NULL;
	_stt_set_state(h, STT_STATE_READY);
	return ECORE_CALLBACK_CANCEL;
}

Eina_Bool _stt_processed(void *data)
{
	stt_h h = static_cast<stt_h>(data);
	h->timer = NULL;
	/* No final text is a recognition without result: the final event
	 * carries none. */
	_stt_post_result(h, STT_RESULT_EVENT_FINAL_RESULT, h->finals);
	_stt_set_state(h, STT_STATE_READY);
	return ECORE_CALLBACK_CANCEL;
}

// Reached from stt_stop, when a step or silence timer may still run, and from the silence timer,
// which has cleared itself. Stopping first keeps a recording step from firing during processing.
void _stt_begin_processing(stt_h h)
{
	_stt_stop_timer(h);
	_stt_set_state(h, STT_STATE_PROCESSING);
	h->timer = ecore_timer_add(h->interval_ms / 1000.0, _stt_processed, h);
}

/* One step of a recording: a scripted error, the next partial result, or
 * the silence that ends it when silence detection is on. */
Eina_Bool _stt_record_step(void *data)
{
	stt_h h = static_cast<stt_h>(data);
	if (h->error) {
		h->timer = NULL;
		stt_error_e reason = static_cast<stt_error_e>(h->error);
		dlog_print(DLOG_INFO, TAG, "stt: scripted error %d", h->error);
		// The error is posted before the state change, so its callback runs first.
		_stt_post(h, [h, reason] {
			if (h->error_cb)
				h->error_cb(h, reason, h->error_data);
		});
		_stt_set_state(h, STT_STATE_READY);
		return ECORE_CALLBACK_CANCEL;
	}
	if (h->next_partial < h->partials.size()) {
		// A partial is used up even when the recognition type does not ask for partial results, so
		// both types take the same time.
		std::string text = h->partials[h->next_partial++];
		if (h->partial_type)
			_stt_post_result(h, STT_RESULT_EVENT_PARTIAL_RESULT, {text});
		return ECORE_CALLBACK_RENEW;
	}
	h->timer = NULL;
	// AUTO counts as on. With detection off no timer is left, and the recording lasts until
	// stt_stop, stt_cancel or stt_destroy.
	if (h->silence != STT_OPTION_SILENCE_DETECTION_FALSE) {
		h->timer = ecore_timer_add(h->silence_ms / 1000.0, [](void *d) -> Eina_Bool {
			stt_h c = static_cast<stt_h>(d);
			c->timer = NULL;
			dlog_print(DLOG_INFO, TAG, "stt: silence detected, recording ends");
			_stt_begin_processing(c);
			return ECORE_CALLBACK_CANCEL;
		}, h);
	}
	return ECORE_CALLBACK_CANCEL;
}

// The common opening of several calls: handle first, then a failure scripted for that call name. A
// failure is already recorded when this returns, so the caller just passes it on and must not
// record it again.
int _stt_check(stt_h h, const char *call)
{
	if (!h || !_stt_valid(h))
		return _stt_record(call, STT_ERROR_INVALID_PARAMETER);
	int fail = _tnhost_scripted_failure("stt", call);
	if (fail)
		return _stt_record(call, fail);
	return STT_ERROR_NONE;
}

} // namespace

// A scripted failure leaves *stt untouched and creates no client.
int stt_create(stt_h *stt)
{
	if (!stt)
		return _stt_record("stt_create", STT_ERROR_INVALID_PARAMETER);
	int fail = _tnhost_scripted_failure("stt", "stt_create");
	if (fail)
		return _stt_record("stt_create", fail);
	stt_h h = new stt_s();
	stt_clients.push_back(h);
	*stt = h;
	return _stt_record("stt_create", STT_ERROR_NONE);
}

// Allowed in every state, also from within a callback. The timer and the job both hold the raw
// pointer, so they must go before the delete; callbacks still pending are dropped without being
// called.
int stt_destroy(stt_h stt)
{
	if (!stt || !_stt_valid(stt))
		return _stt_record("stt_destroy", STT_ERROR_INVALID_PARAMETER);
	_stt_stop_timer(stt);
	if (stt->job)
		ecore_job_del(stt->job);
	for (size_t i = 0; i < stt_clients.size(); i++)
		if (stt_clients[i] == stt) {
			stt_clients.erase(stt_clients.begin() + i);
			break;
		}
	delete stt;
	return _stt_record("stt_destroy", STT_ERROR_NONE);
}

int stt_prepare(stt_h stt)
{
	int ret = _stt_check(stt, "stt_prepare");
	if (ret)
		return ret;
	// CREATED with a timer means an earlier prepare has not finished, so a second one is refused.
	if (stt->state != STT_STATE_CREATED || stt->timer)
		return _stt_record("stt_prepare", STT_ERROR_INVALID_STATE);
	char *choice = tnhost_state_get("privacy", NULL, kRecorderPrivilege);
	// No recorded choice counts as allowed; any value other than "allow" denies.
	bool allowed = !choice || !strcmp(choice, "allow");
	free(choice);
	if (!allowed)
		return _stt_record("stt_prepare", STT_ERROR_PERMISSION_DENIED);
	long ms = _stt_num("prepare_ms", 100, 0, 60000);
	// NONE only means that preparing has begun: the state stays CREATED until the timer fires.
	stt->timer = ecore_timer_add(ms / 1000.0, _stt_prepared, stt);
	return _stt_record("stt_prepare", STT_ERROR_NONE);
}

int stt_unprepare(stt_h stt)
{
	int ret = _stt_check(stt, "stt_unprepare");
	if (ret)
		return ret;
	if (stt->state == STT_STATE_CREATED && stt->timer) {
		/* A prepare still on its way is called off. */
		_stt_stop_timer(stt);
		return _stt_record("stt_unprepare", STT_ERROR_NONE);
	}
	if (stt->state != STT_STATE_READY)
		return _stt_record("stt_unprepare", STT_ERROR_INVALID_STATE);
	// Sets the state directly instead of through _stt_set_state, so no state callback is queued.
	stt->state = STT_STATE_CREATED;
	return _stt_record("stt_unprepare", STT_ERROR_NONE);
}

// Does its checks itself rather than through _stt_check, because the language and type go into
// every record line, failures included. The order of the checks decides which error wins:
// parameters, scripted failure, state, language, type.
int stt_start(stt_h stt, const char *language, const char *type)
{
	std::string extra = "\"language\": " + _stt_quoted(language) + ", \"type\": " + _stt_quoted(type);
	if (!stt || !_stt_valid(stt) || !language || !type)
		return _stt_record("stt_start", STT_ERROR_INVALID_PARAMETER, extra);
	int fail = _tnhost_scripted_failure("stt", "stt_start");
	if (fail)
		return _stt_record("stt_start", fail, extra);
	if (stt->state != STT_STATE_READY)
		return _stt_record("stt_start", STT_ERROR_INVALID_STATE, extra);
	bool known = false;
	// The match is exact and case-sensitive: "en_us" does not match "en_US".
	for (const std::string &l : _stt_split(_stt_str("languages", kDefaultLanguages)))
		known = known || l == language;
	if (!known)
		return _stt_record("stt_start", STT_ERROR_INVALID_LANGUAGE, extra);
	if (strcmp(type, STT_RECOGNITION_TYPE_FREE) && strcmp(type, STT_RECOGNITION_TYPE_FREE_PARTIAL))
		return _stt_record("stt_start", STT_ERROR_NOT_SUPPORTED_FEATURE, extra);
	stt->partial_type = !strcmp(type, STT_RECOGNITION_TYPE_FREE_PARTIAL);
	// The script is read once here, so an edit of stt.ini during a recording takes effect at the
	// next start.
	stt->partials = _stt_split(_stt_str("partial", ""));
	stt->next_partial = 0;
	stt->finals = _stt_split(_stt_str("final", ""));
	stt->interval_ms = _stt_num("interval_ms", 300, 1, 60000);
	stt->silence_ms = _stt_num("silence_ms", 1500, 1, 600000);
	stt->error = (int)_stt_num("error", 0, INT32_MIN, INT32_MAX);
	_stt_set_state(stt, STT_STATE_RECORDING);
	// The first step comes one interval later, so a scripted error arrives through the error
	// callback after this call has returned NONE.
	stt->timer = ecore_timer_add(stt->interval_ms / 1000.0, _stt_record_step, stt);
	return _stt_record("stt_start", STT_ERROR_NONE, extra);
}

int stt_stop(stt_h stt)
{
	int ret = _stt_check(stt, "stt_stop");
	if (ret)
		return ret;
	if (stt->state != STT_STATE_RECORDING)
		return _stt_record("stt_stop", STT_ERROR_INVALID_STATE);
	_stt_begin_processing(stt);
	return _stt_record("stt_stop", STT_ERROR_NONE);
}

// Stops the timer before the state change, so a recording or processing under way posts no further
// result. Results already queued are still delivered, ahead of the state callback.
int stt_cancel(stt_h stt)
{
	int ret = _stt_check(stt, "stt_cancel");
	if (ret)
		return ret;
	if (stt->state != STT_STATE_RECORDING && stt->state != STT_STATE_PROCESSING)
		return _stt_record("stt_cancel", STT_ERROR_INVALID_STATE);
	_stt_stop_timer(stt);
	_stt_set_state(stt, STT_STATE_READY);
	return _stt_record("stt_cancel", STT_ERROR_NONE);
}

int stt_get_state(stt_h stt, stt_state_e *state)
{
	if (!stt || !_stt_valid(stt) || !state)
		return STT_ERROR_INVALID_PARAMETER;
	*state = stt->state;
	return STT_ERROR_NONE;
}

// Accepted in READY only; the choice stays with the client for later recordings.
int stt_set_silence_detection(stt_h stt, stt_option_silence_detection_e type)
{
	std::string extra = "\"option\": " + std::to_string((int)type);
	if (!stt || !_stt_valid(stt) || type < STT_OPTION_SILENCE_DETECTION_FALSE ||
	    type > STT_OPTION_SILENCE_DETECTION_AUTO)
		return _stt_record("stt_set_silence_detection", STT_ERROR_INVALID_PARAMETER, extra);
	int fail = _tnhost_scripted_failure("stt", "stt_set_silence_detection");
	if (fail)
		return _stt_record("stt_set_silence_detection", fail, extra);
	if (stt->state != STT_STATE_READY)
		return _stt_record("stt_set_silence_detection", STT_ERROR_INVALID_STATE, extra);
	stt->silence = type;
	return _stt_record("stt_set_silence_detection", STT_ERROR_NONE, extra);
}

// Works in any state. A callback that returns false ends the walk, and the result is still NONE.
int stt_foreach_supported_languages(stt_h stt, stt_supported_language_cb callback, void *user_data)
{
	if (!stt || !_stt_valid(stt) || !callback)
		return STT_ERROR_INVALID_PARAMETER;
	for (const std::string &l : _stt_split(_stt_str("languages", kDefaultLanguages)))
		if (!callback(stt, l.c_str(), user_data))
			break;
	return STT_ERROR_NONE;
}

int stt_get_spectrum(stt_h stt, short *buffer, int *length)
{
	if (!stt || !_stt_valid(stt) || !buffer || !length)
		return STT_ERROR_INVALID_PARAMETER;
	int fail = _tnhost_scripted_failure("stt", "stt_get_spectrum");
	if (fail)
		return fail;
	if (stt->state != STT_STATE_RECORDING)
		return STT_ERROR_INVALID_STATE;
	/* The samples repeat the script's list over the snapshot. */
	std::vector<long> samples;
	std::string list = _stt_str("spectrum", "0");
	// Runs while start <= size so that a trailing comma yields an empty last piece, which is
	// refused like any other bad number: "1,2," fails.
	for (size_t start = 0; start <= list.size();) {
		size_t comma = list.find(',', start);
		std::string one = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
		char *end = NULL;
		long v = strtol(one.c_str(), &end, 10);
		if (one.empty() || *end || v < -32768 || v > 32767) {
			dlog_print(DLOG_ERROR, TAG, "stt.ini: spectrum sample \"%.16s\" is no 16-bit number", one.c_str());
			return STT_ERROR_OPERATION_FAILED;
		}
		samples.push_back(v);
		if (comma == std::string::npos)
			break;
		start = comma + 1;
	}
	long bytes = _stt_num("spectrum_length", STT_SPECTRUM_MAX_BYTES, 0, 1 << 20);
	// Caps the copy, so a larger scripted length does not write beyond STT_SPECTRUM_MAX_BYTES of
	// the buffer.
	long written = bytes < STT_SPECTRUM_MAX_BYTES ? bytes : STT_SPECTRUM_MAX_BYTES;
	// Lengths are in bytes and samples take two: the list "5,-5" with length 6 writes 5, -5, 5.
	// The loop above leaves at least one sample, so the modulo never divides by zero.
	for (long i = 0; i < written / 2; i++)
		buffer[i] = (short)samples[i % samples.size()];
	*length = (int)bytes;
	return STT_ERROR_NONE;
}

/* Callbacks are set before a recording; they may be removed at any time,
 * so an owner going away never leaves one behind. */
template <typename Cb> int _stt_set_cb(stt_h stt, Cb callback, void *user_data, Cb *slot, void **data)
{
	if (!stt || !_stt_valid(stt) || !callback)
		return STT_ERROR_INVALID_PARAMETER;
	// Refused while recording or processing, so one recording reports to the same callbacks
	// throughout.
	if (stt->state != STT_STATE_CREATED && stt->state != STT_STATE_READY)
		return STT_ERROR_INVALID_STATE;
	*slot = callback;
	*data = user_data;
	return STT_ERROR_NONE;
}

int stt_set_recognition_result_cb(stt_h stt, stt_recognition_result_cb callback, void *user_data)
{
	// The NULL test avoids forming a member address from a NULL handle; _stt_set_cb then refuses
	// that handle before it touches the slots.
	return _stt_set_cb(stt, callback, user_data, stt ? &stt->result_cb : NULL, stt ? &stt->result_data : NULL);
}

int stt_set_state_changed_cb(stt_h stt, stt_state_changed_cb callback, void *user_data)
{
	return _stt_set_cb(stt, callback, user_data, stt ? &stt->state_cb : NULL, stt ? &stt->state_data : NULL);
}

int stt_set_error_cb(stt_h stt, stt_error_cb callback, void *user_data)
{
	return _stt_set_cb(stt, callback, user_data, stt ? &stt->error_cb : NULL, stt ? &stt->error_data : NULL);
}

// Has no state check, unlike the setter. Results still queued find no callback at delivery and are
// skipped.
int stt_unset_recognition_result_cb(stt_h stt)
{
	if (!stt || !_stt_valid(stt))
		return STT_ERROR_INVALID_PARAMETER;
	stt->result_cb = NULL;
	stt->result_data = NULL;
	return STT_ERROR_NONE;
}

int stt_unset_state_changed_cb(stt_h stt)
{
	if (!stt || !_stt_valid(stt))
		return STT_ERROR_INVALID_PARAMETER;
	stt->state_cb = NULL;
	stt->state_data = NULL;
	return STT_ERROR_NONE;
}

int stt_unset_error_cb(stt_h stt)
{
	if (!stt || !_stt_valid(stt))
		return STT_ERROR_INVALID_PARAMETER;
	stt->error_cb = NULL;
	stt->error_data = NULL;
	return STT_ERROR_NONE;
}
