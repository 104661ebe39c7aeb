/* The link layer as the WAMP layer sees it: whole messages in and out as
 * hex text. Outgoing text is "%02x" per byte joined by single spaces;
 * incoming text is "%02x " per byte (three characters a byte). Received
 * data frames are acknowledged before they are handed up. */
#ifndef IAP_SMF_PROTOCOL_IO_H
#define IAP_SMF_PROTOCOL_IO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Called on the main loop with each received message; hex is the link's
 * until the call returns. */
typedef void (*iap_smf_protocol_data_cb)(int seq, const char *hex, int len);

/* Starts the reader thread, then the writer thread. Main loop. */
void iap_smf_protocol_init(void);
/* Stops the reader, then the writer, and frees the received chunks.
 * Main loop. */
void iap_smf_protocol_deinit(void);
/* Drops gathered bytes, queued messages (the one in flight is abandoned)
 * and received chunks; the threads keep running. Main loop. */
void iap_smf_protocol_clear(void);
/* Main loop. */
void iap_smf_protocol_set_data_cb(iap_smf_protocol_data_cb callback);
/* Queues one message of count bytes given as outgoing hex text. Any
 * thread. */
void iap_smf_protocol_write_bytes(int count, const char *hex);

#ifdef __cplusplus
}
#endif

#endif
