/* The companion link's frame: start byte 0x7E, type (0 data, 1 ACK),
 * sequence bit, escaped little-endian length, escaped payload, escaped
 * CRC-16/CCITT-FALSE (high byte first) over the unescaped type, sequence,
 * length and payload, end byte 0x7C. Neither call allocates; both are
 * thread-safe (no state). */
#ifndef IAP_SMF_PACKER_H
#define IAP_SMF_PACKER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IAP_SMF_START 0x7E
#define IAP_SMF_END 0x7C
#define IAP_SMF_ESCAPE 0x7D
#define IAP_SMF_TYPE_DATA 0
#define IAP_SMF_TYPE_ACK 1

/* Room a frame of a payload of len bytes may need. */
#define IAP_SMF_FRAME_MAX(len) (2 * (size_t)(len) + 16)

/* CRC-16/CCITT-FALSE of data, continuing from crc (start with 0xFFFF). */
uint16_t iap_smf_crc16_update(uint16_t crc, uint8_t byte);

/* Writes the frame into out, which holds at least IAP_SMF_FRAME_MAX(len)
 * bytes; payload may be NULL when len is 0. Returns the frame's length. */
size_t iap_smf_packer_pack_to_buffer(const uint8_t *payload, uint32_t len, uint8_t type, uint8_t seq,
				     uint8_t *out);

/* Takes a frame apart into out, which holds at least frame_len bytes.
 * Bytes before the first start byte are skipped. 0 with the payload's
 * length, type and sequence set; -1 without a start byte, when the frame
 * is too short to hold its length and checksum, or on a checksum mismatch
 * (each logged). */
int iap_smf_packer_unpack_to_buffer(const uint8_t *frame, size_t frame_len, uint8_t *out, size_t *payload_len,
				    uint8_t *type, uint8_t *seq);

#ifdef __cplusplus
}
#endif

#endif
