/* Media keys: the holder named in run/media-key.owner, calls recorded in
 * run/media-key.jsonl, keys delivered through the control socket. */
#include "media_key.h"

#include <dlog.h>
#include <tnhost.h>
#include <tnhost_headset.h>

#include <stdlib.h>

#include <string>

#define TAG "TNHOST"

// NULL means no reserve is in force here; release and delivery both test this pointer, and
// mk_user_data has meaning only beside it.
static media_key_event_cb mk_cb;
static void *mk_user_data;

int media_key_reserve(media_key_event_cb callback, void *user_data)
{
	const char *app = tnhost_app_id();
	int ret = MEDIA_KEY_ERROR_NONE;
	// The callback is checked before the app, and a scripted failure is looked up only once both
	// are present.
	if (!callback)
		ret = MEDIA_KEY_ERROR_INVALID_PARAMETER;
	else if (!app)
		ret = MEDIA_KEY_ERROR_OPERATION_FAILED;
	else
		ret = _tnhost_scripted_failure("media-key", "media_key_reserve");
	// The claim comes before the callback is stored, so a failed claim leaves an earlier
	// reservation's callback in place.
	if (ret == MEDIA_KEY_ERROR_NONE && _tnhost_holder_claim("media-key.owner") < 0) {
		dlog_print(DLOG_ERROR, TAG, "media key: cannot write run/media-key.owner");
		ret = MEDIA_KEY_ERROR_OPERATION_FAILED;
	}
	if (ret == MEDIA_KEY_ERROR_NONE) {
		mk_cb = callback;
		mk_user_data = user_data;
	}
	// Refused calls are recorded too, with their error code as the result.
	_tnhost_call_record("media-key.jsonl", "reserve", "", ret);
	return ret;
}

int media_key_release(void)
{
	int ret = _tnhost_scripted_failure("media-key", "media_key_release");
	// On a scripted failure the claim and callback both stay, so keys still arrive.
	if (ret == MEDIA_KEY_ERROR_NONE) {
		/* Another program may hold the keys by now: its claim stays. */
		if (mk_cb)
			_tnhost_holder_drop("media-key.owner");
		mk_cb = NULL;
		mk_user_data = NULL;
	}
	_tnhost_call_record("media-key.jsonl", "release", "", ret);
	return ret;
}

void _tnhost_media_key_deliver(int key, int status)
{
	if (!mk_cb) {
		dlog_print(DLOG_WARN, TAG, "media key %d status %d: no callback reserved, dropped", key, status);
		return;
	}
	// Nothing here is read after the call, so the callback may itself release or reserve.
	mk_cb((media_key_e)key, (media_key_event_e)status, mk_user_data);
}
