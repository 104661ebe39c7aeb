/* The streaming engine's call interface (libtunelox_embedded_shared).
 *
 * One engine per process. Every call returns a TnError (0 success) unless
 * it says otherwise. The engine does no networking of its own: it reaches
 * the network only through the socket and DNS callback sets its user
 * registers. Every callback runs inside TnPumpEvents, on the thread that
 * calls it, and receives the context given at registration. Texts the
 * engine hands to callbacks are valid for the call only.
 *
 * TnInitConfig keeps its fields in the order the engine expects; the byte
 * offsets named in the comments are those of the 32-bit target. */
#ifndef TUNELOX_EMBEDDED_H
#define TUNELOX_EMBEDDED_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int TnError;

enum {
	kTnErrorOk = 0,
	kTnErrorFailed = 1,             /* also: the blob was rejected */
	kTnErrorInitFailed = 2,
	kTnErrorWrongAPIVersion = 3,
	kTnErrorNullArgument = 4,
	kTnErrorInvalidArgument = 5,
	kTnErrorUninitialized = 6,
	kTnErrorAlreadyInitialized = 7,
	kTnErrorLoginBadCredentials = 8,
	kTnErrorNeedsPremium = 9,
	kTnErrorTravelRestriction = 10,
	kTnErrorApplicationBanned = 11,
	kTnErrorGeneralLoginError = 12,
	kTnErrorUnsupported = 13,
	kTnErrorNotActiveDevice = 14,
	kTnErrorPlaybackErrorStart = 1000,
	kTnErrorGeneralPlaybackError = 1001,
	kTnErrorPlaybackRateLimited = 1002,
	kTnErrorUnknownTrack = 1004,
	kTnErrorNoContext = 1006, /* nothing to resume: play a context first */
	kTnErrorStorageFull = 1010, /* an offline file could not be stored */
	kTnErrorTransientNetworkError = 1100,
	kTnErrorNetworkTimeout = 1102,
	kTnErrorNotLoggedIn = 1110,
};

#define TN_API_VERSION 39
#define TN_DEVICE_TYPE_WATCH 13

/* ---- debug ------------------------------------------------------------- */
typedef struct {
	void (*on_message)(void *context, const char *message);
} TnDebugCallbacks;

/* ---- socket and DNS (the engine's only way to the network) ------------- */

/* An address as the engine passes and receives it (24 bytes). */
typedef struct {
	int32_t kind;          /* 0 IPv4, 1 IPv6 */
	uint8_t address[16];   /* IPv4 in the first 4 bytes, network order */
	int32_t port;          /* host order */
} TnSockAddress;

enum {
	kTnSockFamilyIPv4 = 0,
	kTnSockFamilyIPv6 = 1,
	kTnSockKindStream = 0,
	kTnSockKindDatagram = 1,
};

/* Results of the socket and DNS callbacks. */
enum {
	kTnSockOk = 0,
	kTnSockTryAgain = -10000,
	kTnSockFailed = -10002,
	kTnSockUnsupported = -10003,
	kTnSockClosed = -10004,
};

typedef int32_t TnSocketHandle;

typedef struct {
	int (*CallbackSocketCreate)(int family, int kind, int unused, TnSocketHandle *handle);
	int (*CallbackSocketSetOption)(TnSocketHandle handle, int option, void *value);
	int (*CallbackSocketClose)(TnSocketHandle handle);
	int (*CallbackSocketBind)(TnSocketHandle handle, int *port);
	int (*CallbackSocketListen)(TnSocketHandle handle, int backlog);
	int (*CallbackSocketConnect)(TnSocketHandle handle, const TnSockAddress *address);
	int (*CallbackSocketAccept)(TnSocketHandle handle, int unused, TnSocketHandle *accepted);
	int (*CallbackSocketRecv)(TnSocketHandle handle, void *buffer, int length, int *received);
	int (*CallbackSocketSend)(TnSocketHandle handle, const void *buffer, int length, int *sent);
	int (*CallbackSocketRecvFrom)(TnSocketHandle handle, void *buffer, int length, void **source,
				      int *received);
	int (*CallbackSocketSendTo)(TnSocketHandle handle, const void *buffer, int length, const void *address,
				    int *sent);
	int (*CallbackSocketError)(TnSocketHandle handle);
	int (*CallbackSocketReadable)(TnSocketHandle handle);
	int (*CallbackSocketWritable)(TnSocketHandle handle);
	int (*CallbackSocketLocalAddresses)(TnSockAddress *addresses, int *count);
	const void *(*CallbackSocketAddress)(const TnSockAddress *address);
	int (*CallbackPump)(unsigned int timeout_ms);
} TnSocketHALCallbacks;

typedef struct {
	int (*CallbackPerformDNSLookup)(const char *host, TnSockAddress *address, int flags);
} TnDnsHALCallbacks;

/* ---- connection -------------------------------------------------------- */
enum {
	kTnConnectionNotifyLoggedIn = 0,
	kTnConnectionNotifyLoggedOut = 1,
	kTnConnectionNotifyTemporaryError = 2,
	kTnConnectionNotifyDisconnect = 3,
	kTnConnectionNotifyReconnect = 4,
	kTnConnectionNotifyProductTypeChanged = 5,
	kTnConnectionNotifyZeroConfVarsChanged = 6,
};

enum {
	kTnConnectivityNone = 0,
	kTnConnectivityWireless = 2,
	kTnConnectivityMobile = 3,
};

typedef struct {
	void (*on_notify)(void *context, int event);
	/* A reusable login for the account's canonical user name: the engine's
	 * blob (a credential). */
	void (*on_new_credentials)(void *context, const char *blob, const char *user);
	void (*on_message)(void *context, const char *message);
} TnConnectionCallbacks;

/* ---- playback ---------------------------------------------------------- */
enum {
	kTnPlaybackNotifyPlay = 0,
	kTnPlaybackNotifyPause = 1,
	kTnPlaybackNotifyTrackChanged = 2,
	kTnPlaybackNotifyNext = 3,
	kTnPlaybackNotifyPrev = 4,
	kTnPlaybackNotifyShuffleOn = 5,
	kTnPlaybackNotifyShuffleOff = 6,
	kTnPlaybackNotifyRepeatOn = 7,
	kTnPlaybackNotifyRepeatOff = 8,
	kTnPlaybackNotifyBecameActive = 9,
	kTnPlaybackNotifyBecameInactive = 10,
	kTnPlaybackNotifyLostPermission = 11,
	kTnPlaybackEventAudioFlush = 12,
	kTnPlaybackNotifyAudioDeliveryDone = 13,
	kTnPlaybackNotifyTrackDelivered = 15,
	kTnPlaybackNotifyMetadataChanged = 16,
	kTnPlaybackNotifyNetworkRequired = 17,
};

typedef struct {
	int channels;     /* 2 */
	int sample_rate;  /* 44100 */
} TnAudioFormat;

typedef struct {
	void (*on_notify)(void *context, int event);
	/* Interleaved 16-bit frames; returns the frames taken (the rest is
	 * offered again at the next pump). */
	uint32_t (*on_audio_data)(void *context, const TnAudioFormat *format, const int16_t *samples,
				  uint32_t frames);
	void (*on_seek)(void *context, uint32_t position_ms);
	void (*on_apply_volume)(void *context, uint16_t volume, uint8_t remote);
	void (*reserved)(void *context);
} TnPlaybackCallbacks;

/* ---- storage, content, prefetch, token, offline, voice ------------------ */
typedef struct {
	int (*alloc)(void *context, const char *key, uint32_t size);
	int (*write)(void *context, const char *key, uint32_t offset, const void *data, uint32_t size);
	int (*read)(void *context, const char *key, uint32_t offset, void *data, uint32_t size);
	int (*close)(void *context, const char *key);
	int (*remove)(void *context, const char *key);
	int (*sixth)(void *context, const char *key);
} TnStorageCallbacks;

typedef struct {
	void (*reserved)(void *context);
	/* key holds part of the track uri: hint 0 its content, 1 its metadata */
	void (*store_key_map)(void *context, const char *key, const char *uri, int hint);
	void (*track_relinked)(void *context, const char *old_uri, const char *new_uri);
	void (*track_removed)(void *context, const char *uri);
	void (*reserved2)(void *context);
} TnContentCallbacks;

/* An item started by TnPrefetchItemForOffline downloads track by track:
 * progress(track uri, track index, 0) when a track starts and
 * progress(track uri, track index, 1000) when its files are stored, then
 * done(track uri, track index, error); once every track is in,
 * done(item uri, 0, error). A single track or episode item reports only
 * done(item uri, 0, error) after its progress. stop(item uri, track index)
 * follows TnStopPrefetchingItem. */
typedef struct {
	void (*progress)(void *context, const char *uri, int progress, int status);
	void (*done)(void *context, const char *uri, int index, TnError error);
	void (*stop)(void *context, const char *uri, int index);
} TnPrefetchCallbacks;

/* answer: a JSON object text (with "accessToken") when error is 0; NULL
 * with the error otherwise. */
typedef struct {
	void (*on_access_token)(void *context, const char *answer, int error);
	void (*on_auth_code)(void *context, const char *answer, int error);
} TnTokenCallbacks;

enum {
	kTnOfflinePlaybackDisallowed = 0,
	kTnOfflinePlaybackAllowed = 1,
};

typedef struct {
	void (*connectivity_change_request)(void *context, int connectivity);
	void (*offline_status)(void *context, int status);
	void (*reserved)(void *context);
} TnOfflineCallbacks;

typedef struct {
	void (*on_action)(void *context, TnError result, const char *uri);
} TnVoiceCallbacks;

/* ---- metadata ---------------------------------------------------------- */

/* Bits of the restriction masks: why an action is not allowed now. */
enum {
	TN_PLAYBACK_RESTRICTION_NONE = 0,
	TN_PLAYBACK_RESTRICTION_ALREADY_PAUSED = 1,
	TN_PLAYBACK_RESTRICTION_NOT_PAUSED = 2,
	TN_PLAYBACK_RESTRICTION_LICENSE_DISALLOW = 4,
	TN_PLAYBACK_RESTRICTION_AD_DISALLOW = 8,
	TN_PLAYBACK_RESTRICTION_NO_PREV_TRACK = 16,
	TN_PLAYBACK_RESTRICTION_NO_NEXT_TRACK = 32,
	TN_PLAYBACK_RESTRICTION_UNKNOWN = 64,
	TN_PLAYBACK_RESTRICTION_ENDLESS_CONTEXT = 128,
};

/* The current track and its context (1884 bytes, the same on every
 * target). Texts are zero-terminated within their fields. */
typedef struct {
	char playback_source[256];      /* 0: name of the playing context */
	char playback_source_uri[128];  /* 256 */
	char track[256];                /* 384: track name */
	char track_uri[128];            /* 640 */
	char artist[256];               /* 768 */
	char artist_uri[128];           /* 1024 */
	char album[256];                /* 1152 */
	char album_uri[128];            /* 1408 */
	char album_cover_uri[128];      /* 1536: an image id for TnGetMetadataImageURL */
	char original_track_uri[128];   /* 1664: the track asked for, before any relinking */
	uint32_t duration_ms;           /* 1792 */
	uint32_t index;                 /* 1796: in the play queue */
	uint32_t original_index;        /* 1800: in the context */
	uint32_t bitrate;               /* 1804 */
	uint32_t disallow_pausing_reasons;                /* 1808 */
	uint32_t disallow_resuming_reasons;               /* 1812 */
	uint32_t disallow_seeking_reasons;                /* 1816 */
	uint32_t disallow_peeking_prev_reasons;           /* 1820 */
	uint32_t disallow_peeking_next_reasons;           /* 1824 */
	uint32_t disallow_skipping_prev_reasons;          /* 1828 */
	uint32_t disallow_skipping_next_reasons;          /* 1832 */
	uint32_t disallow_toggling_repeat_context_reasons; /* 1836 */
	uint32_t disallow_toggling_repeat_track_reasons;  /* 1840 */
	uint32_t disallow_toggling_shuffle_reasons;       /* 1844 */
	char playback_id[36];           /* 1848 */
} TnMetadata;

#ifdef __cplusplus
static_assert(sizeof(TnMetadata) == 1884, "TnMetadata is the engine's 1884-byte record");
static_assert(offsetof(TnMetadata, disallow_toggling_shuffle_reasons) == 1844, "TnMetadata layout");
#else
_Static_assert(sizeof(TnMetadata) == 1884, "TnMetadata is the engine's 1884-byte record");
_Static_assert(offsetof(TnMetadata, disallow_toggling_shuffle_reasons) == 1844, "TnMetadata layout");
#endif

/* ---- initialisation ---------------------------------------------------- */
typedef void (*TnErrorCallback)(TnError error, void *context);

typedef struct {
	uint32_t api_version;          /* 0: TN_API_VERSION */
	void *memory_block;            /* 4 */
	uint32_t memory_block_size;    /* 8 */
	uint32_t reserved_12;
	uint32_t reserved_16;
	const char *unique_id;         /* 20 */
	const char *display_name;      /* 24 */
	uint32_t reserved_28[17];      /* 28 .. 95 */
	const char *brand_name;        /* 96 */
	uint32_t reserved_100;
	const char *model_name;        /* 104 */
	uint32_t reserved_108;
	const char *client_id;         /* 112 */
	uint32_t reserved_116[3];      /* 116 .. 127 */
	uint32_t device_type;          /* 128 */
	uint32_t reserved_132;
	TnErrorCallback error_callback; /* 136 */
	void *error_callback_context;  /* 140 */
	uint32_t reserved_144;
	const char *unique_id_again;   /* 148 */
	uint32_t reserved_152[3];      /* 152 .. 163 */
} TnInitConfig;

/* ---- calls ------------------------------------------------------------- */
TnError TnInit(const TnInitConfig *config);
TnError TnFree(void);
/* Runs pending engine work and every due callback; waits through the
 * registered pump callback for at most the engine's own time-out. */
TnError TnPumpEvents(void);
/* The host's stand-in only: a descriptor that becomes readable when the
 * engine's configuration changed (a script written while it idles), or -1.
 * A pump callback adds it to its wait; the engine drains it. Any thread. */
int TnHostWakeFd(void);

TnError TnRegisterDebugCallbacks(const TnDebugCallbacks *callbacks, void *context);
TnError TnRegisterSocketHALCallbacks(const TnSocketHALCallbacks *callbacks, void *context);
TnError TnRegisterConnectionCallbacks(const TnConnectionCallbacks *callbacks, void *context);
TnError TnRegisterPlaybackCallbacks(const TnPlaybackCallbacks *callbacks, void *context);
TnError TnRegisterStorageCallbacks(const TnStorageCallbacks *callbacks, void *context);
TnError TnRegisterContentCallbacks(const TnContentCallbacks *callbacks, void *context);
TnError TnRegisterPrefetchCallbacks(const TnPrefetchCallbacks *callbacks, void *context);
TnError TnRegisterTokenCallbacks(const TnTokenCallbacks *callbacks, void *context);
TnError TnRegisterOfflineCallbacks(const TnOfflineCallbacks *callbacks, void *context);
TnError TnRegisterDnsHALCallbacks(const TnDnsHALCallbacks *callbacks, void *context);
TnError TnRegisterVoiceCallbacks(const TnVoiceCallbacks *callbacks, void *context);
/* The engine's own lookup (getaddrinfo, IPv4): returns 0 on success. */
TnError TnGetDefaultDnsHALCallbacks(TnDnsHALCallbacks *callbacks);

TnError TnConnectionLoginBlob(const char *user, const char *blob, int flags);
TnError TnConnectionLoginPassword(const char *user, const char *password);
TnError TnConnectionLoginOauthToken(const char *token);
TnError TnConnectionLogout(void);
/* The logged-in user, or NULL. Owned by the engine. */
const char *TnGetCanonicalUsername(void);
TnError TnConnectionSetConnectivity(int connectivity);
/* Any thread. */
int TnConnectionGetConnectivity(void);
TnError TnConnectionRequestAccessToken(const char *scopes);

TnError TnPlaybackPlay(void);
TnError TnPlaybackPause(void);
TnError TnPlaybackSkipToNext(void);
TnError TnPlaybackSkipToPrev(void);
TnError TnPlaybackSeek(uint32_t position_ms);
TnError TnPlaybackSeekRelative(int32_t offset_ms);
TnError TnPlaybackEnableShuffle(uint8_t enable);
TnError TnPlaybackEnableRepeat(int mode);
uint8_t TnPlaybackIsShuffled(void);
int TnPlaybackGetRepeatMode(void);
uint32_t TnPlaybackGetPosition(void);
uint16_t TnPlaybackGetVolume(void);
TnError TnPlaybackUpdateVolume(uint16_t volume);
TnError TnPlaybackSetBitrate(int bitrate);
TnError TnPlayUri(const char *uri, int index, int offset_ms, const char *text);
TnError TnPlayPreset(int preset, int a, int b, int c);
TnError TnPerformVoiceAction(const char *uri);

/* Any thread. offset: 0 the current track. */
TnError TnGetMetadata(TnMetadata *metadata, int offset);
/* Any thread. Writes at most size bytes including the terminator. */
TnError TnGetMetadataImageURL(const char *image_id, char *buffer, size_t size);

TnError TnPrefetchItemForOffline(const char *uri, int start_index, uint32_t max_size);
TnError TnStopPrefetchingItem(void);

#ifdef __cplusplus
}
#endif

#endif
