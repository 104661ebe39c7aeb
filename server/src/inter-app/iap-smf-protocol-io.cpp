/*
 * Translates between the hex text used above the link and the raw bytes its reader and writer
 * handle. A received payload arrives through the reader's data callback, is acknowledged, spelled
 * out as hex and passed to the registered callback. Outgoing text is parsed into bytes and queued
 * on the writer.
 */
#include "iap-smf-protocol-io.h"

#include "iap-log.h"
#include "iap-message-streaming.h"
#include "iap-smf-reader.h"
#include "iap-smf-writer.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Main loop only. */
static iap_smf_protocol_data_cb protocol_data_cb;

static void __iap_smf_protocol_on_data(uint8_t seq, const uint8_t *payload, size_t len)
{
	// The ACK goes out before the allocation, so a payload that cannot be converted is
	// acknowledged all the same.
	iap_smf_writer_send_ack(seq);
	char *hex = static_cast<char *>(malloc(len * 3 + 1));
	if (!hex)
		return;
	static const char digits[] = "0123456789abcdef";
	for (size_t i = 0; i < len; i++) {
		hex[i * 3] = digits[payload[i] >> 4];
		hex[i * 3 + 1] = digits[payload[i] & 0x0f];
		hex[i * 3 + 2] = ' ';
	}
	// Bytes 0x0a 0xff become "0a ff ", so the length passed up is 6: the trailing space counts,
	// the terminator does not.
	hex[len * 3] = '\0';
	if (protocol_data_cb)
		protocol_data_cb(seq, hex, (int)(len * 3));
	free(hex);
}

static void __iap_smf_protocol_on_ack(uint8_t seq)
{
	iap_smf_writer_handle_ack(seq);
}

void iap_smf_protocol_init(void)
{
	iap_smf_reader_set_callbacks(__iap_smf_protocol_on_data, __iap_smf_protocol_on_ack);
	iap_smf_reader_start();
	iap_smf_writer_start();
}

void iap_smf_protocol_deinit(void)
{
	iap_smf_reader_stop();
	iap_smf_writer_stop();
	iap_streaming_clear_list();
	iap_smf_reader_set_callbacks(NULL, NULL);
	protocol_data_cb = NULL;
}

void iap_smf_protocol_clear(void)
{
	iap_smf_reader_clear();
	iap_smf_writer_clear();
	iap_streaming_clear_list();
}

void iap_smf_protocol_set_data_cb(iap_smf_protocol_data_cb callback)
{
	protocol_data_cb = callback;
}

void iap_smf_protocol_write_bytes(int count, const char *hex)
{
	if (!hex || count <= 0) {
		IAP_LOGE("INVALID PARAM RETURN");
		return;
	}
	uint8_t *bytes = static_cast<uint8_t *>(calloc((size_t)count + 1, 1));
	if (!bytes)
		return;
	/* Pieces between single spaces, each a hex number whose low 8 bits are
	 * one byte; never more than count bytes. */
	size_t n = 0;
	const char *p = hex;
	while (*p && n < (size_t)count) {
		char *end = NULL;
		unsigned long v = strtoul(p, &end, 16);
		// strtoul leaves end at p when it finds no digits: "0a ff" gives two bytes, while "zz"
		// anywhere drops the whole message.
		if (end == p) {
			IAP_LOGE("invalid hex text at offset %d: message dropped", (int)(p - hex));
			free(bytes);
			return;
		}
		bytes[n++] = (uint8_t)(v & 0xff);
		p = end;
		while (*p == ' ')
			p++;
	}
	iap_smf_writer_queue(bytes, n);
	free(bytes);
}
