/* The message-port protocol between the programs and the service: ids,
 * port names, message ids, bundle keys and the three fixed-layout records.
 *
 * Records travel as byte values of fixed length, made of signed 32-bit
 * little-endian words whatever the host's byte order. Use the inline
 * encode/decode helpers below on both sides; never copy a struct into a
 * bundle as it lies in memory.
 *
 * Everything here is header-only: the service includes it as well. */
#ifndef TQC_CLIENT_WIRE_H
#define TQC_CLIENT_WIRE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Identities */
#define TQC_SERVICE_APP_ID "com.tunelox.w-tunelox.server"
#define TQC_MAIN_APP_ID "com.tunelox.w-tunelox"
/* The service's request port. */
#define TQC_SERVICE_PORT "tunelox-connect-request-message-port"
/* Every client's local port, on which replies and events arrive. */
#define TQC_CLIENT_PORT "tunelox_connect-event_message-port"

/* Message ids (bundle key TQC_KEY_MSG_ID). */
#define TQC_MSG_REGISTER "tunelox_connect-register_message_port-req"
#define TQC_MSG_UNREGISTER "tunelox_connect-unregister_message_port-req"
#define TQC_MSG_EVENT_SUBSCRIPTION "tunelox-event_subscription-req"
#define TQC_MSG_EXIT "tunelox-exit-req"
#define TQC_MSG_PLAYBACK "tunelox-playback-req"
#define TQC_MSG_LIST "tunelox-list-req"
#define TQC_MSG_PREFETCH "tunelox-prefetch-req"
#define TQC_MSG_PREFETCH_SYNC_NOW "tunelox-prefetch_sync_now-req"
#define TQC_MSG_LOCAL_PLAY "tunelox-local-play-req"
#define TQC_MSG_LOGIN "tunelox-login-req"
#define TQC_MSG_LOGOUT "tunelox-logout-req"
#define TQC_MSG_PIN_LOGIN "tunelox-pin-login-req"
#define TQC_MSG_PIN_LOGIN_CANCEL "tunelox-pin-login-cancel"
#define TQC_MSG_EFL_START "tunelox-efl-start-req"
#define TQC_MSG_EFL_LOGIN "tunelox-efl-login-req"
#define TQC_MSG_EFL_LOGIN_CANCEL "tunelox-efl-login-cancel"
#define TQC_MSG_TRACK_LIST_BY_URI "tunelox-track_list_by_uri-req"
#define TQC_MSG_CHANGE_MODE "tunelox-change_mode-req"
#define TQC_MSG_CHANGE_MODE_CANCEL "tunelox-cange_mode_cancel-req"
#define TQC_MSG_DELETE_OFFLINE_MUSIC "tunelox-delete_offline_music-req"
#define TQC_MSG_DELETE_CACHE_MUSIC "tunelox-delete_cache_music-req"
#define TQC_MSG_CURRENT_TRACK "tunelox-current_track-req"
#define TQC_MSG_PLAYBACK_CONTROL "tunelox_connect-playback_control-req"
/* Server events go to the client's local port rather than to the service's request port; the event
   id and value sit in the record under TQC_KEY_EVENT_RECORD. */
#define TQC_MSG_SERVER_EVENT "tunelox_connect-server_event-ind"

/* Bundle keys. */
#define TQC_KEY_MSG_ID "msgId"
#define TQC_KEY_VALUE "value"
/* The bytes under this key must be exactly TQC_REQUEST_PLAYBACK_SIZE long, or
   tqc_request_playback_decode refuses the record. Text has no fixed length, so the URI and save
   path need the separate keys that follow. */
#define TQC_KEY_PLAYBACK_RECORD "request-playback-structure"
#define TQC_KEY_PLAY_URI "tunelox-play-control-uri"
#define TQC_KEY_PLAY_SAVE_PATH "tunelox-play-control-save-path"
#define TQC_KEY_LIST_RECORD "list-request-structure"
#define TQC_KEY_EVENT_RECORD "server-event-structure"
#define TQC_KEY_URI "uri"
#define TQC_KEY_DATA_FILE_PATH "data-file-path"
/* Carried as one four-byte word, not as decimal text, so the reader passes the bytes and their
   length to tqc_wire_decode_int. */
#define TQC_KEY_INDEX "index"
#define TQC_KEY_PREFETCH_FLAG "prefetch_flag"
#define TQC_KEY_PREFETCH_IS_GROUP "prefetch_is_group"
#define TQC_KEY_PREFETCH_STATE "prefetch_state"
#define TQC_KEY_TYPE "type"
#define TQC_KEY_PARENT_URI "parent_uri"
#define TQC_KEY_EXPECTED_TRACK_URI "expected_track_uri"
#define TQC_KEY_ID "id"
#define TQC_KEY_PASSWORD "password"
#define TQC_KEY_USER "user"
#define TQC_KEY_ACTION "action"
#define TQC_KEY_EVENT_TYPE "server-event-type"
#define TQC_KEY_EVENT_IMAGE_ID "server-event-image-id"
#define TQC_KEY_EVENT_ERROR_STRING "server-event-error-string"
#define TQC_KEY_USER_CODE "user_code"
#define TQC_KEY_PIN_URL "pin_url"
#define TQC_KEY_PIN_URL_PREFILLED "pin_url_prefilled"

/* Request kinds, word 0 of the playback record. 2 and 10 are never sent. */
typedef enum {
	/* The numbers are written out because they are the wire values: renumbering one, or closing
	   the gaps at 2 and 10, would make two programs built from different headers disagree. A new
	   kind also needs a case in tqc_request_playback_kind_name, or logs show it as UNKNOWN. */
	TQC_REQUEST_PLAYBACK_PLAY = 0,
	TQC_REQUEST_PLAYBACK_PAUSE = 1,
	TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT = 3,
	TQC_REQUEST_PLAYBACK_SKIP_TO_PREV = 4,
	TQC_REQUEST_PLAYBACK_SEEK = 5,
	TQC_REQUEST_PLAYBACK_SHUFFLE = 6,
	TQC_REQUEST_PLAYBACK_REPEAT = 7,
	TQC_REQUEST_PLAYBACK_GET_SHUFFLE = 8,
	TQC_REQUEST_PLAYBACK_GET_REPEAT = 9,
	TQC_REQUEST_PLAYBACK_UPDATE_INFO = 11,
	TQC_REQUEST_PLAYBACK_UPDATE_CONTEXT_INFO = 12,
	TQC_REQUEST_PLAYBACK_REQUEST_IMAGE = 13,
	TQC_REQUEST_PLAYBACK_REQUEST_THUMBNAIL = 14,
	TQC_REQUEST_PLAYBACK_GET_PLAY_SPEED = 15,
	TQC_REQUEST_PLAYBACK_SET_SAVED = 16,
	TQC_REQUEST_PLAYBACK_PLAY_RADIO = 17,
	/* Uses the position word like SEEK, but as a signed offset: -5000 means five seconds back and
	   travels as the bytes 78 EC FF FF. */
	TQC_REQUEST_PLAYBACK_SEEK_TO_RELATIVE = 18,
	TQC_REQUEST_PLAYBACK_SET_VOLUME = 19,
	TQC_REQUEST_PLAYBACK_INCREASE_VOLUME = 20,
	TQC_REQUEST_PLAYBACK_DECREASE_VOLUME = 21,
} tqc_request_playback_e;

/* List types, word 0 of the list record. */
typedef enum {
	/* These are wire values too. 7 and 9 have no name here, yet tqc_list_request_decode lets them
	   through, as it does not check the type against this enum. */
	TQC_LIST_TYPE_URI = 0,
	TQC_LIST_TYPE_MY_PLAYLISTS = 1,
	TQC_LIST_TYPE_MY_SONGS = 2,
	TQC_LIST_TYPE_MY_ALBUMS = 3,
	TQC_LIST_TYPE_MY_ARTISTS = 4,
	TQC_LIST_TYPE_MY_STATIONS = 5,
	TQC_LIST_TYPE_WORKOUTS = 6,
	TQC_LIST_TYPE_USER_PLAYLISTS = 8,
	TQC_LIST_TYPE_RECENTLY_PLAYED = 10,
	TQC_LIST_TYPE_ROOT = 11,
	TQC_LIST_TYPE_YOUR_MUSIC = 12,
	TQC_LIST_TYPE_BROWSE_ROOT = 13,
	TQC_LIST_TYPE_SEARCH_KIND = 14,
	TQC_LIST_TYPE_SEARCH_ALL = 15,
	TQC_LIST_TYPE_VIEW = 16,
} tqc_list_type_e;

/* Server event ids, word 0 of the event record. 1009 and 1024 are never
 * sent. */
typedef enum {
	/* Ids start at 1000 and are fixed on the wire, so a new event takes a new number instead of
	   shifting the later ones. */
	TQC_EVENT_NETWORK_STATE_CHANGED = 1000,
	TQC_EVENT_PLAYING_STATUS_CHANGED = 1001,
	TQC_EVENT_ACTIVE_STATUS_CHANGED = 1002,
	TQC_EVENT_TRACK_CHANGED = 1003,
	TQC_EVENT_ALBUMART_CHANGED = 1004,
	TQC_EVENT_PLAYING_POSITION_CHANGED = 1005,
	TQC_EVENT_SHUFFLE_CHANGED = 1006,
	TQC_EVENT_REPEAT_CHANGED = 1007,
	TQC_EVENT_TRACK_SAVED_CHANGED = 1008,
	TQC_EVENT_IMAGE_RECEIVED = 1010,
	TQC_EVENT_THUMBNAIL_FAILED = 1011,
	TQC_EVENT_ALERT = 1012,
	TQC_EVENT_CONTEXT_CHANGED = 1013,
	TQC_EVENT_LOGIN_REQUIRED = 1014,
	TQC_EVENT_LOGIN_FAILED = 1015,
	TQC_EVENT_CONNECTION_LOST = 1016,
	TQC_EVENT_SERVICE_STATE_CHANGED = 1017,
	TQC_EVENT_PREFETCH_STATE_CHANGED = 1018,
	TQC_EVENT_PREFETCH_STORAGE_CHANGED = 1019,
	TQC_EVENT_LIST_UPDATED = 1020,
	TQC_EVENT_OFFLINE_STATUS_CHANGED = 1021,
	TQC_EVENT_OFFLINE_MUSIC_DELETED = 1022,
	TQC_EVENT_ERROR = 1023,
	TQC_EVENT_PIN_USER_CODE = 1025,
	TQC_EVENT_PIN_AUTH = 1026,
	TQC_EVENT_PIN_LOGIN_SUCCESS = 1027,
	TQC_EVENT_PIN_LOGIN_CANCELED = 1028,
	TQC_EVENT_EFFORTLESS_AUTH_CODE = 1029,
	TQC_EVENT_EFFORTLESS_LOGIN_SUCCESS = 1030,
	TQC_EVENT_EFFORTLESS_NOT_AVAILABLE = 1031,
	TQC_EVENT_EFFORTLESS_LOGIN_FAILED = 1032,
	TQC_EVENT_EFFORTLESS_LOGIN_CANCELED = 1033,
	TQC_EVENT_SOUND_FOCUS_FAILED = 1034,
	TQC_EVENT_PLAYER_TYPE_CHANGED = 1035,
	TQC_EVENT_REMOTE_VOLUME_CHANGED = 1036,
} tqc_event_e;

/* Playback record, key TQC_KEY_PLAYBACK_RECORD. The URI and the save path
 * travel as the text keys TQC_KEY_PLAY_URI and TQC_KEY_PLAY_SAVE_PATH; the
 * two last words are always 0 on the wire. */
typedef struct {
	/* Kept as int32_t rather than as the enum, so the word has the same width for every compiler
	   and can hold a number the enum lacks. A receiver must therefore be ready for an unknown
	   kind. */
	int32_t kind;      /* tqc_request_playback_e */
	int32_t value;     /* flag, mode or volume, by kind */
	int32_t position;  /* ms (SEEK) or signed offset in ms (SEEK_TO_RELATIVE) */
	/* The encoder writes this word and the next as it finds them, so the sender has to zero them;
	   a struct left uninitialised would put stray memory on the wire. */
	int32_t reserved_uri;
	int32_t reserved_save_path;
} tqc_request_playback_s;

/* List record, key TQC_KEY_LIST_RECORD; echoed in the list reply. */
typedef struct {
	int32_t type;  /* tqc_list_type_e */
	int32_t start;
	int32_t count;
	/* Fills the record up to four words; encode and decode carry it through unchanged. */
	int32_t reserved;
} tqc_list_request_s;

/* Event record, key TQC_KEY_EVENT_RECORD. */
typedef struct {
	int32_t event; /* tqc_event_e */
	int32_t value;
} tqc_server_event_s;

/* Each size is the number of words times 4, here 5 * 4 = 20. Decoders compare lengths for
   equality, so adding a word to a record makes a peer with the old header refuse the whole record,
   not just ignore the new part. */
#define TQC_REQUEST_PLAYBACK_SIZE 20
#define TQC_LIST_REQUEST_SIZE 16
#define TQC_SERVER_EVENT_SIZE 8
/* Integer byte values (index, prefetch_flag, prefetch_state...). */
#define TQC_WIRE_INT_SIZE 4

#ifdef __cplusplus
/* These stop the build when a field is added without its size constant, or when the compiler pads
   a struct. They do not check the order of the words, which rests on each encode and decode pair
   using the same offsets. */
static_assert(sizeof(tqc_request_playback_s) == TQC_REQUEST_PLAYBACK_SIZE, "playback record is 20 bytes");
static_assert(sizeof(tqc_list_request_s) == TQC_LIST_REQUEST_SIZE, "list record is 16 bytes");
static_assert(sizeof(tqc_server_event_s) == TQC_SERVER_EVENT_SIZE, "event record is 8 bytes");
#else
/* C11 has this keyword built in, while the static_assert spelling would need assert.h there, which
   this header does not include. */
_Static_assert(sizeof(tqc_request_playback_s) == TQC_REQUEST_PLAYBACK_SIZE, "playback record is 20 bytes");
_Static_assert(sizeof(tqc_list_request_s) == TQC_LIST_REQUEST_SIZE, "list record is 16 bytes");
_Static_assert(sizeof(tqc_server_event_s) == TQC_SERVER_EVENT_SIZE, "event record is 8 bytes");
#endif

/* One signed 32-bit word, little-endian. */
/* The name of a request kind, for logs ("UNKNOWN" for others). */
static inline const char *tqc_request_playback_kind_name(int32_t kind)
{
	/* The results are string literals, so the caller must not free or change them. The default
	   case takes the gaps 2 and 10, negative numbers and anything else a decoded record may hold. */
	switch (kind) {
	case TQC_REQUEST_PLAYBACK_PLAY: return "TQC_REQUEST_PLAYBACK_PLAY";
	case TQC_REQUEST_PLAYBACK_PAUSE: return "TQC_REQUEST_PLAYBACK_PAUSE";
	case TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT: return "TQC_REQUEST_PLAYBACK_SKIP_TO_NEXT";
	case TQC_REQUEST_PLAYBACK_SKIP_TO_PREV: return "TQC_REQUEST_PLAYBACK_SKIP_TO_PREV";
	case TQC_REQUEST_PLAYBACK_SEEK: return "TQC_REQUEST_PLAYBACK_SEEK";
	case TQC_REQUEST_PLAYBACK_SHUFFLE: return "TQC_REQUEST_PLAYBACK_SHUFFLE";
	case TQC_REQUEST_PLAYBACK_REPEAT: return "TQC_REQUEST_PLAYBACK_REPEAT";
	case TQC_REQUEST_PLAYBACK_GET_SHUFFLE: return "TQC_REQUEST_PLAYBACK_GET_SHUFFLE";
	case TQC_REQUEST_PLAYBACK_GET_REPEAT: return "TQC_REQUEST_PLAYBACK_GET_REPEAT";
	case TQC_REQUEST_PLAYBACK_UPDATE_INFO: return "TQC_REQUEST_PLAYBACK_UPDATE_INFO";
	case TQC_REQUEST_PLAYBACK_UPDATE_CONTEXT_INFO: return "TQC_REQUEST_PLAYBACK_UPDATE_CONTEXT_INFO";
	case TQC_REQUEST_PLAYBACK_REQUEST_IMAGE: return "TQC_REQUEST_PLAYBACK_REQUEST_IMAGE";
	case TQC_REQUEST_PLAYBACK_REQUEST_THUMBNAIL: return "TQC_REQUEST_PLAYBACK_REQUEST_THUMBNAIL";
	case TQC_REQUEST_PLAYBACK_GET_PLAY_SPEED: return "TQC_REQUEST_PLAYBACK_GET_PLAY_SPEED";
	case TQC_REQUEST_PLAYBACK_SET_SAVED: return "TQC_REQUEST_PLAYBACK_SET_SAVED";
	case TQC_REQUEST_PLAYBACK_PLAY_RADIO: return "TQC_REQUEST_PLAYBACK_PLAY_RADIO";
	case TQC_REQUEST_PLAYBACK_SEEK_TO_RELATIVE: return "TQC_REQUEST_PLAYBACK_SEEK_TO_RELATIVE";
	case TQC_REQUEST_PLAYBACK_SET_VOLUME: return "TQC_REQUEST_PLAYBACK_SET_VOLUME";
	case TQC_REQUEST_PLAYBACK_INCREASE_VOLUME: return "TQC_REQUEST_PLAYBACK_INCREASE_VOLUME";
	case TQC_REQUEST_PLAYBACK_DECREASE_VOLUME: return "TQC_REQUEST_PLAYBACK_DECREASE_VOLUME";
	default: return "UNKNOWN";
	}
}

/* Writes exactly four bytes at out, which the caller must provide; no alignment is needed. For
   example 1000, which is 0x3E8, becomes E8 03 00 00. */
static inline void tqc_wire_put_i32(unsigned char *out, int32_t v)
{
	/* Conversion to unsigned is defined for negative values as well (-1 gives 0xFFFFFFFF), whereas
	   shifting a negative signed number right depends on the compiler. */
	uint32_t u = (uint32_t)v;
	out[0] = (unsigned char)(u & 0xff);
	out[1] = (unsigned char)((u >> 8) & 0xff);
	out[2] = (unsigned char)((u >> 16) & 0xff);
	out[3] = (unsigned char)((u >> 24) & 0xff);
}

/* Reads four bytes with no length or null check, so callers must verify the size first, as the
   decoders below do. Going byte by byte also lets in point to unaligned bundle data. */
static inline int32_t tqc_wire_get_i32(const unsigned char *in)
{
	/* Each byte is widened before its shift: left as a plain int, a top byte of 0x80 or more
	   shifted by 24 would overflow the signed type. */
	uint32_t u = (uint32_t)in[0] | ((uint32_t)in[1] << 8) | ((uint32_t)in[2] << 16) | ((uint32_t)in[3] << 24);
	/* Brings the sign back: 0xFFFFEC78 becomes -5000 on the usual two's complement compilers. */
	return (int32_t)u;
}

/* Decoders: 0, or -1 (nothing written) when bytes is NULL or size is not
 * the record's exact length. */
static inline int tqc_wire_decode_int(const void *bytes, size_t size, int32_t *v)
{
	/* The length test comes before any read, so a short value is not read past its end, and *v
	   keeps its old content on failure. */
	if (!bytes || !v || size != TQC_WIRE_INT_SIZE)
		return -1;
	*v = tqc_wire_get_i32((const unsigned char *)bytes);
	return 0;
}

/* Neither pointer is checked. The array length in the parameter is only a hint, since C passes a
   plain pointer, so the caller must supply 20 writable bytes. */
static inline void tqc_request_playback_encode(const tqc_request_playback_s *r,
					       unsigned char out[TQC_REQUEST_PLAYBACK_SIZE])
{
	/* The offsets 0, 4, 8, 12 and 16 define the layout and must match tqc_request_playback_decode;
	   change both together. */
	tqc_wire_put_i32(out, r->kind);
	tqc_wire_put_i32(out + 4, r->value);
	tqc_wire_put_i32(out + 8, r->position);
	tqc_wire_put_i32(out + 12, r->reserved_uri);
	tqc_wire_put_i32(out + 16, r->reserved_save_path);
}

static inline int tqc_request_playback_decode(const void *bytes, size_t size, tqc_request_playback_s *r)
{
	const unsigned char *p = (const unsigned char *)bytes;
	/* A longer value is refused just like a shorter one: 19 and 24 bytes both give -1. */
	if (!p || !r || size != TQC_REQUEST_PLAYBACK_SIZE)
		return -1;
	/* All checks are done by now, so the record is filled completely or not at all. The words are
	   taken as they are; judging kind, value and position is left to the caller. */
	r->kind = tqc_wire_get_i32(p);
	r->value = tqc_wire_get_i32(p + 4);
	r->position = tqc_wire_get_i32(p + 8);
	r->reserved_uri = tqc_wire_get_i32(p + 12);
	r->reserved_save_path = tqc_wire_get_i32(p + 16);
	return 0;
}

/* Fills 16 bytes. Type 14, start 20 and count 10 put 0E, 14 and 0A at offsets 0, 4 and 8, with the
   other bytes zero if reserved is 0. */
static inline void tqc_list_request_encode(const tqc_list_request_s *r, unsigned char out[TQC_LIST_REQUEST_SIZE])
{
	tqc_wire_put_i32(out, r->type);
	tqc_wire_put_i32(out + 4, r->start);
	tqc_wire_put_i32(out + 8, r->count);
	tqc_wire_put_i32(out + 12, r->reserved);
}

static inline int tqc_list_request_decode(const void *bytes, size_t size, tqc_list_request_s *r)
{
	const unsigned char *p = (const unsigned char *)bytes;
	if (!p || !r || size != TQC_LIST_REQUEST_SIZE)
		return -1;
	/* start and count are signed and unchecked, so a negative or huge number arrives as sent and
	   needs a range check before it is used as an index or a size. */
	r->type = tqc_wire_get_i32(p);
	r->start = tqc_wire_get_i32(p + 4);
	r->count = tqc_wire_get_i32(p + 8);
	r->reserved = tqc_wire_get_i32(p + 12);
	return 0;
}

/* Fills 8 bytes, the event first: event 1001 with value 1 becomes E9 03 00 00 01 00 00 00. */
static inline void tqc_server_event_encode(const tqc_server_event_s *r, unsigned char out[TQC_SERVER_EVENT_SIZE])
{
	tqc_wire_put_i32(out, r->event);
	tqc_wire_put_i32(out + 4, r->value);
}

static inline int tqc_server_event_decode(const void *bytes, size_t size, tqc_server_event_s *r)
{
	const unsigned char *p = (const unsigned char *)bytes;
	if (!p || !r || size != TQC_SERVER_EVENT_SIZE)
		return -1;
	/* Success says only that the length was right; an event number outside tqc_event_e is passed
	   on as well. */
	r->event = tqc_wire_get_i32(p);
	r->value = tqc_wire_get_i32(p + 4);
	return 0;
}

#ifdef __cplusplus
}
#endif

#endif
