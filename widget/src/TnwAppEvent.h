/* The widget program's application events: what its play core posts on the
 * event dispatcher for the service's events (data: the service event's
 * value, or the payload named here). Ids of their own, apart from the
 * service's event ids and from the main program's application events. */
#ifndef TNW_APP_EVENT_H
#define TNW_APP_EVENT_H

enum {
	TN_EVENT_SERVICE_STATE_CHANGED = 1001,	 /* service 1017 */
	TN_EVENT_TRACK_CHANGED = 1002,		 /* service 1003 */
	TN_EVENT_NETWORK_STATE_CHANGED = 1004,	 /* service 1000 */
	TN_EVENT_PLAYER_STATE_CHANGED = 1006,	 /* service 1001 */
	TN_EVENT_ALBUMART_CHANGED = 1007,	 /* service 1004 */
	TN_EVENT_PLAYING_POSITION_UPDATED = 1008, /* service 1005 */
	TN_EVENT_SHUFFLE_CHANGED = 1009,	 /* service 1006 */
	TN_EVENT_REPEAT_CHANGED = 1010,		 /* service 1007 */
	TN_EVENT_TRACK_SAVED_CHANGED = 1011,	 /* service 1008 */
	TN_EVENT_IMAGE_RECEIVED = 1014,		 /* service 1010; const char * image id */
	TN_EVENT_CONTEXT_CHANGED = 1016,	 /* service 1013 */
	TN_EVENT_SOUND_FOCUS_FAILED = 1041,	 /* service 1034 */
	TN_EVENT_REMOTE_VOLUME_CHANGED = 1043,	 /* service 1036 */
	TN_EVENT_PREMIUM_REQUIRED = 1111,	 /* service 1023, error number 1; tqc_event_error_s * */
	TN_EVENT_PLAY_FAILED = 1112,		 /* service 1023, other numbers; tqc_event_error_s * */
};

#endif
