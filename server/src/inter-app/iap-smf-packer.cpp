#include "iap-smf-packer.h"

#include "iap-log.h"

static constexpr uint16_t _iap_smf_crc16_bitwise(uint16_t crc, uint8_t byte)
{
	crc = (uint16_t)((crc >> 8) | (crc << 8));
	crc ^= byte;
	crc ^= (uint16_t)((crc & 0xff) >> 4);
	crc ^= (uint16_t)(crc << 12);
	crc ^= (uint16_t)((crc & 0xff) << 5);
	return crc;
}

/* The same CRC a byte at a time from a table (the update is linear, so the
 * table is the update of a zero CRC by each byte value): frames run the CRC
 * over every payload byte twice per round trip. */
struct _iap_smf_crc16_table {
	uint16_t v[256];
	constexpr _iap_smf_crc16_table() : v()
	{
		for (int i = 0; i < 256; i++)
			v[i] = _iap_smf_crc16_bitwise(0, (uint8_t)i);
	}
};
static constexpr _iap_smf_crc16_table iap_smf_crc16_table;

static inline uint16_t _iap_smf_crc16(uint16_t crc, uint8_t byte)
{
	return (uint16_t)((crc << 8) ^ iap_smf_crc16_table.v[(crc >> 8) ^ byte]);
}

uint16_t iap_smf_crc16_update(uint16_t crc, uint8_t byte)
{
	return _iap_smf_crc16(crc, byte);
}

static size_t _iap_smf_put_escaped(uint8_t *out, size_t pos, uint8_t byte)
{
	if (byte == IAP_SMF_END || byte == IAP_SMF_ESCAPE || byte == IAP_SMF_START) {
		out[pos++] = IAP_SMF_ESCAPE;
		out[pos++] = (uint8_t)(byte - 0x20);
	} else {
		out[pos++] = byte;
	}
	return pos;
}

size_t iap_smf_packer_pack_to_buffer(const uint8_t *payload, uint32_t len, uint8_t type, uint8_t seq,
				     uint8_t *out)
{
	size_t pos = 0;
	uint16_t crc = 0xFFFF;
	out[pos++] = IAP_SMF_START;
	out[pos++] = type;
	crc = _iap_smf_crc16(crc, type);
	out[pos++] = seq;
	crc = _iap_smf_crc16(crc, seq);
	for (int i = 0; i < 4; i++) {
		uint8_t b = (uint8_t)(len >> (8 * i));
		crc = _iap_smf_crc16(crc, b);
		pos = _iap_smf_put_escaped(out, pos, b);
	}
	for (uint32_t i = 0; i < len; i++) {
		crc = _iap_smf_crc16(crc, payload[i]);
		pos = _iap_smf_put_escaped(out, pos, payload[i]);
	}
	pos = _iap_smf_put_escaped(out, pos, (uint8_t)(crc >> 8));
	pos = _iap_smf_put_escaped(out, pos, (uint8_t)(crc & 0xff));
	out[pos++] = IAP_SMF_END;
	return pos;
}

int iap_smf_packer_unpack_to_buffer(const uint8_t *frame, size_t frame_len, uint8_t *out, size_t *payload_len,
				    uint8_t *type, uint8_t *seq)
{
	if (!frame || !out || !payload_len || !type || !seq) {
		IAP_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	size_t pos = 0;
	while (pos < frame_len && frame[pos] != IAP_SMF_START)
		pos++;
	if (pos >= frame_len) {
		IAP_LOGE("overflow.. no START byte");
		return -1;
	}
	pos++;
	if (frame_len - pos < 2) {
		IAP_LOGE("frame too short: %zu bytes", frame_len);
		return -1;
	}
	uint8_t t = frame[pos++];
	uint8_t s = frame[pos++];
	uint16_t crc = _iap_smf_crc16(0xFFFF, t);
	crc = _iap_smf_crc16(crc, s);

	/* Decode up to the end byte: four length bytes (checked by the CRC
	 * only), then the payload and the two checksum bytes. */
	size_t decoded = 0, n = 0;
	while (pos < frame_len && frame[pos] != IAP_SMF_END) {
		uint8_t b = frame[pos++];
		if (b == IAP_SMF_ESCAPE) {
			if (pos >= frame_len)
				break;
			b = (uint8_t)(frame[pos++] + 0x20);
		}
		if (decoded < 4)
			crc = _iap_smf_crc16(crc, b);
		else
			out[n++] = b;
		decoded++;
	}
	if (n < 2) {
		IAP_LOGE("frame too short: %zu decoded bytes", decoded);
		return -1;
	}
	for (size_t i = 0; i + 2 < n; i++)
		crc = _iap_smf_crc16(crc, out[i]);
	uint16_t received = (uint16_t)((out[n - 2] << 8) | out[n - 1]);
	if (received != crc) {
		IAP_LOGE("receivedChecksum != calculatedChecksum : %x %x", received, crc);
		return -1;
	}
	*type = t;
	*seq = s;
	*payload_len = n - 2;
	return 0;
}
