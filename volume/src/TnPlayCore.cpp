/* The volume program's play core. */
#define TNV_LOG_TAG "TUNELOX"
#include "TnPlayCore.h"

#include "TnvAppEvent.h"
#include "TnvLog.h"

#include <EventDispatcher.h>
#include <EventMessage.h>
#include <tqc-client-event.h>

// Registers one static callback with the client library, turns each service event number it
// receives into an application event through appEventOf, and dispatches that with the library's
// value pointer passed along as it came. deinit clears the callback only when init managed to set
// it, so calling it after a failed init does nothing.
TnPlayCore::~TnPlayCore() {}

void TnPlayCore::init()
{
	if (tqc_client_set_playback_event_callback(__onClientEventCb, this) == 0)
		registered = true;
}

void TnPlayCore::deinit()
{
	if (!registered)
		return;
	tqc_client_set_playback_event_callback(nullptr, nullptr);
	registered = false;
}

int TnPlayCore::appEventOf(int serviceEvent)
{
	switch (serviceEvent) {
	case TQC_EVENT_SERVICE_STATE_CHANGED:
		return TN_EVENT_SERVICE_STATE_CHANGED;
	case TQC_EVENT_REMOTE_VOLUME_CHANGED:
		return TN_EVENT_REMOTE_VOLUME_CHANGED;
	default:
		return 0;
	}
}

void TnPlayCore::__onClientEventCb(int event, void *value, void *userData)
{
	if (!userData) {
		TNV_LOGE("INVALID PARAM RETURN");
		return;
	}
	TNV_LOGI("event %d", event);
	int appEvent = appEventOf(event);
	// 0 means "no event" here, so an application event numbered 0 would never be dispatched.
	if (!appEvent) {
		TNV_LOGI("Not defined yet [%d]", event);
		return;
	}
	if (event == TQC_EVENT_REMOTE_VOLUME_CHANGED)
		TNV_LOGI("TQC_EVENT_REMOTE_VOLUME_CHANGED [%d]", TQC_EVENT_VALUE(value));
	EventDispatcher::getInstance()->dispatch(EventMessage(appEvent, value));
}
