/* The link's receiver: a reader thread gathers received chunks into whole
 * frames (up to and including an end byte; bytes after it start the next
 * frame) and has each frame taken apart and delivered on the main loop,
 * one at a time. */
#ifndef IAP_SMF_READER_H
#define IAP_SMF_READER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Longest frame gathered: a frame of the largest message the MessagePack
 * reader takes. Longer input is dropped with a log line. */
#define IAP_SMF_READER_MAX_FRAME (2 * 512000 + 16)

/* Called on the main loop. payload is the reader's until the call
 * returns. */
typedef void (*iap_smf_reader_data_cb)(uint8_t seq, const uint8_t *payload, size_t len);
typedef void (*iap_smf_reader_ack_cb)(uint8_t seq);

void iap_smf_reader_set_callbacks(iap_smf_reader_data_cb on_data, iap_smf_reader_ack_cb on_ack);
/* Starts the reader thread and has iap_streaming_noti_data_recieved wake
 * it. 0, or -1 when it runs already or cannot start. Main loop. */
int iap_smf_reader_start(void);
/* Stops and joins the thread, drops gathered bytes. Main loop. */
void iap_smf_reader_stop(void);
/* Drops the gathered bytes. Any thread. */
void iap_smf_reader_clear(void);

#ifdef __cplusplus
}
#endif

#endif
