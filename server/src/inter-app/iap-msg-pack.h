/* Outgoing companion messages: a WAMP message as JSON text becomes
 * MessagePack bytes, handed to the link layer as hex text ("%02x" per
 * byte, single spaces between bytes). Thread-safe (no state). */
#ifndef IAP_MSG_PACK_H
#define IAP_MSG_PACK_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 with *hex (a new string the caller frees with free(); NULL for an
 * empty encoding) and *count (bytes, not characters) set; 0 when json is
 * missing or does not parse (logged). */
int iap_msg_json_to_hex(const char *json, char **hex, int *count);

#ifdef __cplusplus
}
#endif

#endif
