/* The volume program's own application events, posted on its event
 * dispatcher beside the framework's (EventMessage.h). Their numbers are
 * this program's: the main program's events of the same number differ. */
#ifndef TNV_APP_EVENT_H
#define TNV_APP_EVENT_H

enum TnvAppEvent {
	/* Data: the service state (TQC_EVENT_VALUE form). */
	TN_EVENT_SERVICE_STATE_CHANGED = 1001,
	/* Data: the phone's volume (TQC_EVENT_VALUE form). */
	TN_EVENT_REMOTE_VOLUME_CHANGED = 1043,
};

#endif
