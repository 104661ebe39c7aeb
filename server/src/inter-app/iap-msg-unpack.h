/* Incoming companion messages: hex text from the link layer ("%02x " per
 * byte, or "%02x" joined by spaces) becomes MessagePack bytes and then
 * JSON text. An unpacker owns the text; not shared between threads. */
#ifndef IAP_MSG_UNPACK_H
#define IAP_MSG_UNPACK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Longest hex text accepted, exclusive, and the byte buffer it fills. */
#define IAP_MSG_UNPACK_MAX_HEX 1535997
#define IAP_MSG_UNPACK_MAX_BYTES 512000

typedef struct iap_msg_unpacker iap_msg_unpacker;

/* NULL when out of memory. Free with iap_msg_unpack_destroy. */
iap_msg_unpacker *iap_msg_unpack_create(void);
void iap_msg_unpack_destroy(iap_msg_unpacker *unpacker);

/* 1 when the unpacker now holds a JSON text of at least 5 characters;
 * 0 for missing arguments, a text too long, bytes that are not one
 * MessagePack object, or a shorter text (each logged). */
int iap_msg_unpack_hex(iap_msg_unpacker *unpacker, const char *hex, int len);

/* 0 with *json (owned by the unpacker) and *len set; -1 when there is no
 * usable text. */
int iap_msg_unpack_get_buffer(iap_msg_unpacker *unpacker, const char **json, int *len);

/* Creates an unpacker and fills it: 0 success, 1 invalid input, 2
 * unpacking failed. *unpacker is set in every case but 1 and freed by the
 * caller. */
int iap_unpack_data(const char *hex, int len, iap_msg_unpacker **unpacker);

/* The WAMP message code of a message from the second byte of its hex
 * text; 8 (ERROR) for a text of 4 characters or fewer. */
int iap_msg_get_type_by_hex(const char *hex);

/* A copy (free()) of "challenge" of the object at index 2 of a WAMP
 * CHALLENGE message, or NULL. */
char *iap_msg_unpack_get_challenge_nonce(const char *json);

#ifdef __cplusplus
}
#endif

#endif
