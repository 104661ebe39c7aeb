/* The link's sender: a queue of at most 100 messages and a writer thread
 * that frames each one with the current sequence bit and sends it up to
 * five times until the peer's ACK (carrying the other bit) arrives. ACK
 * frames for received data go out at once, past the queue. */
#ifndef IAP_SMF_WRITER_H
#define IAP_SMF_WRITER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IAP_SMF_WRITER_QUEUE_MAX 100
/* The data frame buffer, and the largest message whose frame surely fits. */
#define IAP_SMF_WRITER_FRAME_BUF 200000
#define IAP_SMF_WRITER_MAX_MESSAGE ((IAP_SMF_WRITER_FRAME_BUF - 16) / 2)

/* Starts the writer thread. 0, or -1 when it runs already or cannot start.
 * Main loop. */
int iap_smf_writer_start(void);
/* Stops and joins the thread; frees the queue; the sequence bit returns to
 * 0. Main loop. */
void iap_smf_writer_stop(void);

/* Queues a copy of a message. Dropped with a log line when 100 wait
 * ("Queue full"), when empty, or when longer than
 * IAP_SMF_WRITER_MAX_MESSAGE. Any thread. */
void iap_smf_writer_queue(const uint8_t *bytes, size_t len);

/* An ACK frame with sequence seq arrived. Main loop. */
void iap_smf_writer_handle_ack(uint8_t seq);
/* Sends the ACK of a data frame received with sequence seq. Main loop. */
void iap_smf_writer_send_ack(uint8_t seq);
/* Drops the queued messages and abandons the one waiting for its ACK.
 * Any thread. */
void iap_smf_writer_clear(void);

/* ACK wait in milliseconds for a message of n bytes. */
int iap_smf_writer_ack_time_ms(size_t n);

#ifdef __cplusplus
}
#endif

#endif
