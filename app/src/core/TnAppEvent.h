/* Application event ids of the main program, posted on the program's
 * EventDispatcher beside the framework's ids (0-74, EventMessage.h).
 *
 * Data of an event relayed from the service is what the client library
 * handed the playback callback (tqc-client-event.h): the value word, or a
 * pointer valid only while the event is dispatched. Ids that are not listed
 * are not used by the main program. */
#ifndef TN_APP_EVENT_H
#define TN_APP_EVENT_H

enum {
	TN_EVENT_SERVICE_STATE_CHANGED = 1001,	       /* server 1017; value */
	TN_EVENT_TRACK_CHANGED = 1002,		       /* server 1003; value */
	TN_EVENT_NETWORK_STATE_CHANGED = 1004,	       /* server 1000; value */
	TN_EVENT_PLAYER_STATE_CHANGED = 1006,	       /* server 1001; value */
	TN_EVENT_ALBUMART_CHANGED = 1007,	       /* server 1004; value */
	TN_EVENT_PLAYING_POSITION_UPDATED = 1008,      /* server 1005; value */
	TN_EVENT_SHUFFLE_CHANGED = 1009,	       /* server 1006; value */
	TN_EVENT_REPEAT_CHANGED = 1010,		       /* server 1007; value */
	TN_EVENT_TRACK_SAVED_CHANGED = 1011,	       /* server 1008; value */
	TN_EVENT_SERVER_EVENT_1009 = 1012,	       /* server 1009; value */
	TN_EVENT_IMAGE_RECEIVED = 1014,		       /* server 1010; image id text */
	TN_EVENT_THUMBNAIL_FAILED = 1015,	       /* server 1011; image id text */
	TN_EVENT_CONTEXT_CHANGED = 1016,	       /* server 1013; value */
	TN_EVENT_LOGIN_FAILED = 1017,		       /* server 1015; value */
	TN_EVENT_CONNECTION_LOST = 1018,	       /* server 1016; value */
	TN_EVENT_REQUEST_HIDE_PLAY_VIEW = 1019,	       /* launch extra; none */
	TN_EVENT_REQUEST_MODE_SETTING = 1020,	       /* launch extra; none */
	EVENT_PREFETCH_STATUS_CHANGED = 1021,	       /* server 1018; tqc_prefetch_state_s * */
	TN_EVENT_PREFETCH_GROUP_STATUS_CHANGED = 1022, /* group URI text or null */
	TN_EVENT_PREFETCH_TRACK_STATUS_CHANGED = 1023, /* track URI text or null */
	TN_EVENT_LIST_UPDATED = 1024,		       /* server 1020; list URI text */
	TN_EVENT_SETTINGS_CHANGED = 1025,	       /* the poster's value */
	TN_EVENT_OFFLINE_STATUS_CHANGED = 1026,	       /* server 1021; value */
	TN_EVENT_OFFLINE_MUSIC_DELETED = 1027,	       /* server 1022; value */
	TN_EVENT_REQUEST_EXIT = 1028,		       /* server 1024 (value) or launch extra (none) */
	TN_EVENT_REQUEST_PLAY_VIEW = 1029,	       /* launch extra; none */
	TN_EVENT_REQUEST_LOGIN_VIEW = 1030,	       /* launch extra; none */
	TN_EVENT_PIN_REQUEST_USER_CODE = 1031,	       /* server 1025; tqc_pin_code_s * */
	TN_EVENT_PIN_AUTH = 1032,		       /* server 1026; value */
	TN_EVENT_PIN_LOGIN_SUCCESS = 1033,	       /* server 1027; value */
	TN_EVENT_PIN_LOGIN_CANCELED = 1034,	       /* server 1028; value */
	TN_EVENT_EFFORTLESS_AUTH_CODE = 1035,	       /* server 1029; value */
	TN_EVENT_EFFORTLESS_LOGIN_SUCCESS = 1036,      /* server 1030; value */
	TN_EVENT_EFFORTLESS_NO_ACCOUNT_LINKED = 1037,  /* server 1031; value */
	TN_EVENT_EFFORTLESS_LOGIN_FAILED = 1038,       /* server 1032; value */
	TN_EVENT_EFFORTLESS_LOGIN_CANCELED = 1039,     /* server 1033; value */
	TN_EVENT_LOGIN_REQUEST = 1040,		       /* server 1014; value */
	TN_EVENT_SOUND_FOCUS_FAILED = 1041,	       /* server 1034; value */
	TN_EVENT_PLAYER_TYPE_CHANGED = 1042,	       /* server 1035; value */
	TN_EVENT_REMOTE_VOLUME_CHANGED = 1043,	       /* server 1036; value */
	TN_EVENT_ERROR_CLEARED = 1099,		       /* TnErrorCore; none */
	TN_EVENT_ERROR_TYPE_1 = 1100,		       /* TnErrorCore: type n posts 1099 + n */
	TN_EVENT_ERROR_TYPE_2 = 1101,
	TN_EVENT_ERROR_TYPE_3 = 1102,
	TN_EVENT_ERROR_TYPE_4 = 1103,
	TN_EVENT_ERROR_TYPE_5 = 1104,
	TN_EVENT_ERROR_TYPE_6 = 1105,
	TN_EVENT_ERROR_TYPE_7 = 1106,
	TN_EVENT_ERROR_TYPE_8 = 1107,
	TN_EVENT_ERROR_TYPE_9 = 1108,
	TN_EVENT_ERROR_TYPE_10 = 1109,
	TN_EVENT_ERROR_TYPE_11 = 1110,
	TN_EVENT_SERVICE_ERROR_NOTIFIED = 1112,	       /* server 1023 sub-code; tqc_event_error_s * */
	TN_EVENT_PLAY_REQUESTED = 1113,		       /* TnPlayCore::play / localPlay; none */
};

/* Framework id 43 has no name: a Bluetooth audio device connected (data 1)
 * or disconnected (data 0). */
#define TN_EVENT_BT_AUDIO_CONNECTION 43

#endif
