/* The phone's MessagePack bytes, as hex text, turned into JSON text. */
#include <iap-msg-pack.h>
#include <iap-msg-unpack.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string hex;
	hex.reserve(size * 3);
	for (size_t i = 0; i < size; i++) {
		char b[4];
		snprintf(b, sizeof(b), "%02x ", data[i]);
		hex += b;
	}
	iap_msg_unpacker *u = NULL;
	if (iap_unpack_data(hex.c_str(), (int)hex.size(), &u) == 0) {
		const char *json = NULL;
		int len = 0;
		if (iap_msg_unpack_get_buffer(u, &json, &len) == 0) {
			/* And back: whatever JSON came out must not crash the encoder. */
			char *out = NULL;
			int count = 0;
			iap_msg_json_to_hex(json, &out, &count);
			free(out);
		}
	}
	iap_msg_unpack_destroy(u);
	return 0;
}
