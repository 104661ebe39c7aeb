/* What arrives on this program's port: server events and list replies,
 * handed to the program's callbacks. Only the service may send here; the
 * sender id is the one the message port verified. Main loop only. */
#define LOG_TAG "TUNELOX_CLIENT"

#include "tqc-client-event.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <app_common.h>
#include <bundle.h>

#include "tqc-common-utils.h"

#include "tqc-client/tqc-client-internal.h"
#include "tunelox-common/tqc-log.h"

// One slot per kind of callback, so setting one replaces the one before. The slots have no lock
// and rely on the main loop.
static struct {
	tqc_svc_client_list_response_cb cb;
	void *user_data;
} tqc_client_list_slot;

static struct {
	tqc_client_playback_event_cb cb;
	void *user_data;
} tqc_client_playback_slot;

static struct {
	tqc_client_prefetch_event_cb cb;
	void *user_data;
} tqc_client_prefetch_slot;

/* A text key, or NULL when absent or not a text. */
static const char *_tqc_client_get_str(bundle *b, const char *key)
{
	// The text lies inside the bundle and is gone once the bundle is freed, so a callback has to
	// copy what it wants to keep. An absent key gives NULL without a log line.
	char *value = NULL;
	int ret = bundle_get_str(b, key, &value);
	if (ret == BUNDLE_ERROR_INVALID_PARAMETER)
		TQC_LOGE("%s is not a text", key);
	return ret == BUNDLE_ERROR_NONE ? value : NULL;
}

/* 0 with the value in bytes and size, or the bundle's error (absent key, other type). */
static int _tqc_client_get_bytes(bundle *b, const char *key, void **bytes, size_t *size)
{
	*bytes = NULL;
	*size = 0;
	return bundle_get_byte(b, key, bytes, size);
}

/* The event record: 0, or the bundle's error / -1 for a wrong length. */
static int _tqc_client_get_event_record(bundle *b, tqc_server_event_s *ev)
{
	void *bytes;
	size_t size;
	// The bundle's error is passed on unchanged, so that the playback handler can tell an absent
	// record from a malformed one.
	int ret = _tqc_client_get_bytes(b, TQC_KEY_EVENT_RECORD, &bytes, &size);
	if (ret != BUNDLE_ERROR_NONE)
		return ret;
	if (tqc_server_event_decode(bytes, size, ev) != 0) {
		TQC_LOGE("server-event-structure of %zu bytes", size);
		return -1;
	}
	return 0;
}

static bool _tqc_client_event_is_known(int32_t event)
{
	// Ids are accepted by range, with two numbers inside it left out, so an event added beyond the
	// upper end is dropped until the range grows.
	return event >= TQC_EVENT_NETWORK_STATE_CHANGED && event <= TQC_EVENT_REMOTE_VOLUME_CHANGED &&
	       event != 1009 && event != 1024;
}

static void _tqc_client_handle_list_reply(bundle *b)
{
	const char *uri = _tqc_client_get_str(b, TQC_KEY_URI);
	const char *path = _tqc_client_get_str(b, TQC_KEY_DATA_FILE_PATH);
	void *bytes;
	size_t size;
	tqc_list_request_s rec;
	if (_tqc_client_get_bytes(b, TQC_KEY_LIST_RECORD, &bytes, &size) != BUNDLE_ERROR_NONE) {
		TQC_LOGW("list reply without list-request-structure");
		return;
	}
	if (tqc_list_request_decode(bytes, size, &rec) != 0) {
		TQC_LOGE("list-request-structure of %zu bytes", size);
		return;
	}
	/* The program opens this file: only one under the package's cache. */
	if (path) {
		// When the cache folder cannot be read, inside is false and the reply is dropped.
		char *cache = app_get_cache_path();
		bool inside = cache && *cache && tqc_common_path_in_folder(path, cache);
		free(cache);
		if (!inside) {
			TQC_LOGE("list reply dropped: data-file-path outside the cache [%s]", path);
			return;
		}
	}
	// A reply without a path still gets here and reaches the callback with path NULL. uri and path
	// point into the message bundle.
	tqc_svc_client_list_response_cb cb = tqc_client_list_slot.cb;
	if (cb)
		cb(rec.type, uri, path, rec.start, rec.count, tqc_client_list_slot.user_data);
}

static void _tqc_client_handle_server_event(bundle *b)
{
	tqc_server_event_s ev;
	int ret = _tqc_client_get_event_record(b, &ev);
	if (ret != 0) {
		TQC_LOGE("server event without its record [0x%x]", (unsigned)ret);
		return;
	}
	if (!_tqc_client_event_is_known(ev.event)) {
		TQC_LOGE("unknown event id %d", ev.event);
		return;
	}
	TQC_LOGI("server event %d value %d", ev.event, ev.value);

	// The number travels in the pointer itself: value 7 arrives as address 7, to be cast back and
	// not dereferenced.
	void *value_word = (void *)(intptr_t)ev.value;
	// error and pin are declared outside the switch because payload may point to them in both
	// callbacks. They end with this function, so a callback must not keep the pointer.
	tqc_event_error_s error = {ev.value, NULL};
	tqc_pin_code_s pin = {NULL, NULL, NULL};
	void *payload = value_word;

	tqc_client_playback_event_cb pcb = tqc_client_playback_slot.cb;
	void *pdata = tqc_client_playback_slot.user_data;
	if (pcb) {
		switch (ev.event) {
		case TQC_EVENT_ALERT:
		case TQC_EVENT_ERROR:
			error.error_string = _tqc_client_get_str(b, TQC_KEY_EVENT_ERROR_STRING);
			payload = &error;
			break;
		case TQC_EVENT_IMAGE_RECEIVED:
		case TQC_EVENT_THUMBNAIL_FAILED:
			payload = (void *)_tqc_client_get_str(b, TQC_KEY_EVENT_IMAGE_ID);
			break;
		case TQC_EVENT_PIN_USER_CODE:
			pin.user_code = _tqc_client_get_str(b, TQC_KEY_USER_CODE);
			pin.pin_url = _tqc_client_get_str(b, TQC_KEY_PIN_URL);
			pin.pin_url_prefilled = _tqc_client_get_str(b, TQC_KEY_PIN_URL_PREFILLED);
			payload = &pin;
			break;
		default:
			break;
		}
		pcb(ev.event, payload, pdata);
	}

	// Read after the playback callback has run, so a prefetch callback set or cleared in there
	// already counts for this event.
	tqc_client_prefetch_event_cb fcb = tqc_client_prefetch_slot.cb;
	void *fdata = tqc_client_prefetch_slot.user_data;
	if (!fcb)
		return;
	if (ev.event == TQC_EVENT_PREFETCH_STATE_CHANGED) {
		tqc_prefetch_state_s st = {0, NULL, 0};
		void *bytes;
		size_t size;
		int32_t state = 0;
		/* The service always sends prefetch_state; without a valid one
		 * the state is "none" rather than a guess. */
		if (_tqc_client_get_bytes(b, TQC_KEY_PREFETCH_STATE, &bytes, &size) != BUNDLE_ERROR_NONE ||
		    tqc_wire_decode_int(bytes, size, &state) != 0) {
			TQC_LOGE("event 1018 without a valid prefetch_state");
			state = 0;
		}
		st.state = state;
		st.uri = _tqc_client_get_str(b, TQC_KEY_URI);
		// Matches anywhere in the uri: "tunelox:track:1" gives 1, "tunelox:playlist:1" and a
		// missing uri give 0.
		st.isTrack = st.uri && strstr(st.uri, "tunelox:track:") ? 1 : 0;
		fcb(ev.event, &st, fdata);
	} else if (ev.event == TQC_EVENT_LIST_UPDATED) {
		fcb(ev.event, (void *)_tqc_client_get_str(b, TQC_KEY_URI), fdata);
	} else {
		// For alert, error, picture and PIN events the argument depends on the playback callback:
		// with one set it is the payload built above, without one the bare number.
		fcb(ev.event, pcb ? payload : value_word, fdata);
	}
}

// Builds an event as if the service had sent it and runs it through the same handler, without the
// sender check. The value is 0 and no other key is set, so an alert arrives with a NULL error
// string. The callbacks have returned before the bundle is freed.
void _tqc_client_deliver_event(int32_t event)
{
	bundle *b = bundle_create();
	TQC_RET_IF(!b);
	tqc_server_event_s ev = {event, 0};
	unsigned char record[TQC_SERVER_EVENT_SIZE];
	tqc_server_event_encode(&ev, record);
	bundle_add_byte(b, TQC_KEY_EVENT_RECORD, record, sizeof(record));
	_tqc_client_handle_server_event(b);
	bundle_free(b);
}

/* A direct reply carrying an event record; the service of this system
 * does not send it, but its form is part of the protocol. */
static void _tqc_client_handle_playback_reply(bundle *b)
{
	tqc_server_event_s ev;
	int ret = _tqc_client_get_event_record(b, &ev);
	if (ret == BUNDLE_ERROR_KEY_NOT_AVAILABLE) {
		TQC_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (ret != 0) {
		TQC_LOGE("bundle_get_byte() .. [0x%x]", (unsigned)ret);
		return;
	}
	// The prefetch callback hears nothing of this reply, and the id is not held against the known
	// range.
	tqc_client_playback_event_cb pcb = tqc_client_playback_slot.cb;
	if (!pcb)
		return;
	if (ev.event == TQC_EVENT_ALERT) {
		tqc_event_error_s error = {ev.value, _tqc_client_get_str(b, TQC_KEY_EVENT_ERROR_STRING)};
		pcb(ev.event, &error, tqc_client_playback_slot.user_data);
	} else if (ev.event == TQC_EVENT_IMAGE_RECEIVED || ev.event == TQC_EVENT_THUMBNAIL_FAILED) {
		pcb(ev.event, (void *)_tqc_client_get_str(b, TQC_KEY_EVENT_IMAGE_ID), tqc_client_playback_slot.user_data);
	} else {
		pcb(ev.event, (void *)(intptr_t)ev.value, tqc_client_playback_slot.user_data);
	}
}

void _tqc_client_server_event_message_port_cb(int, const char *remote_app_id, const char *, bool, bundle *message,
					      void *)
{
	TQC_RET_IF(!message);
	// Tested before anything is read from the message; a missing sender id counts as foreign.
	if (!remote_app_id || strcmp(remote_app_id, TQC_SERVICE_APP_ID) != 0) {
		TQC_LOGE("message from %s dropped: not the service", remote_app_id ? remote_app_id : "(none)");
		return;
	}

	const char *msg_id = _tqc_client_get_str(message, TQC_KEY_MSG_ID);
	if (!msg_id) {
		TQC_LOGE("undefined msgId");
		return;
	}
	if (strcmp(msg_id, TQC_MSG_LIST) == 0) {
		_tqc_client_handle_list_reply(message);
	} else if (strcmp(msg_id, TQC_MSG_SERVER_EVENT) == 0) {
		_tqc_client_handle_server_event(message);
	} else if (strcmp(msg_id, TQC_MSG_PLAYBACK) == 0) {
		_tqc_client_handle_playback_reply(message);
	} else if (strcmp(msg_id, TQC_MSG_PREFETCH) == 0) {
		// This reply is just logged; the prefetch callback is fed by server events.
		const char *uri = _tqc_client_get_str(message, TQC_KEY_URI);
		TQC_LOGI("prefetch reply [%s]", uri ? uri : "(none)");
	} else {
		TQC_LOGE("undefined msgId [%s]", msg_id);
	}
}

// NULL turns delivery off. The callback and its data are stored in two steps, so call this on the
// main loop, where no event can come in between.
int tqc_client_set_playback_event_callback(tqc_client_playback_event_cb callback, void *user_data)
{
	tqc_client_playback_slot.cb = callback;
	tqc_client_playback_slot.user_data = user_data;
	return 0;
}

int tqc_client_set_prefetch_event_callback(tqc_client_prefetch_event_cb callback, void *user_data)
{
	tqc_client_prefetch_slot.cb = callback;
	tqc_client_prefetch_slot.user_data = user_data;
	return 0;
}

// Despite "add" in the name, a second call replaces the first callback. Without one, list replies
// are checked and then dropped silently.
int tn_svc_client_list_response_callback_add(tqc_svc_client_list_response_cb callback, void *user_data)
{
	tqc_client_list_slot.cb = callback;
	tqc_client_list_slot.user_data = user_data;
	return 0;
}
