/* The companion link's byte stream: received chunks wait in arrival order
 * until the frame reader takes them; frames leave through the RFCOMM
 * layer. Every function may be called from any thread. */
#ifndef IAP_MESSAGE_STREAMING_H
#define IAP_MESSAGE_STREAMING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Who is woken when a chunk arrives (the frame reader); NULL forgets it. */
typedef void (*iap_streaming_noti_cb)(void *user_data);
void iap_streaming_set_noti_cb(iap_streaming_noti_cb callback, void *user_data);

/* Copies size bytes to the end of the chunk list. 0, or -1 for no bytes
 * or no memory. */
int iap_streaming_append_data(const uint8_t *bytes, size_t size);
/* Wakes the reader ("data recieved noti call back is not set" without). */
void iap_streaming_noti_data_recieved(void);
/* Takes the oldest chunk: 0 with *bytes (the caller frees with free()) and
 * *size; -1 when the list is empty. */
int iap_streaming_read_data(uint8_t **bytes, size_t *size);
/* Frees every chunk. */
void iap_streaming_clear_list(void);

/* Passes one whole frame to the RFCOMM layer (iap_spp_send_data). 1 when
 * handed over, 0 for a missing frame. */
int iap_streaming_write_data(const uint8_t *frame, size_t len);

#ifdef __cplusplus
}
#endif

#endif
