/*
 * Reserves the platform's media keys and hands their events to a single registered callback. Grab
 * and ungrab run their work through Ecore's synchronous main-loop call, so the reservation flag
 * changes on that loop alone and needs no lock.
 */
#include "tn-media-key.h"

#include "tn-server-log.h"

#include <media_key.h>

#include <Ecore.h>

#include <stdint.h>

/* Main loop only. */
static tn_media_key_event_cb mk_event_cb;
static void *mk_event_user_data;
static bool mk_reserved;

static void _tn_media_key_event_cb(media_key_e key, media_key_event_e status, void *)
{
	TNU_LOGI("key[%d] status[%d]", (int)key, (int)status);
	if (mk_event_cb)
		mk_event_cb((int)key, (int)status, mk_event_user_data);
}

static int _tn_media_key_release(void)
{
	int ret = media_key_release();
	if (ret != MEDIA_KEY_ERROR_NONE) {
		TNU_LOGE("media_key_release() .. [0x%x]", (unsigned)ret);
		return ret;
	}
	TNU_LOGI("media key released");
	// Cleared only once the platform confirms; after a failure the flag stays set, so the next
	// grab tries the release again.
	mk_reserved = false;
	return 0;
}

static void *_tn_media_key_grab_main(void *)
{
	if (mk_reserved)
		_tn_media_key_release();
	int ret = media_key_reserve(_tn_media_key_event_cb, NULL);
	if (ret != MEDIA_KEY_ERROR_NONE) {
		TNU_LOGE("media_key_reserve() .. [0x%x]", (unsigned)ret);
		// The error code travels back through the call's void * result, and tn_media_key_grab
		// casts it to int again.
		return (void *)(intptr_t)ret;
	}
	mk_reserved = true;
	TNU_LOGI("media key reserved");
	return (void *)(intptr_t)0;
}

static void *_tn_media_key_ungrab_main(void *)
{
	_tn_media_key_release();
	return NULL;
}

int tn_media_key_grab(void)
{
	return (int)(intptr_t)ecore_main_loop_thread_safe_call_sync(_tn_media_key_grab_main, NULL);
}

int tn_media_key_ungrab(void)
{
	ecore_main_loop_thread_safe_call_sync(_tn_media_key_ungrab_main, NULL);
	return 0;
}

void tn_media_key_set_event_cb(tn_media_key_event_cb callback, void *user_data)
{
	mk_event_cb = callback;
	mk_event_user_data = user_data;
}
