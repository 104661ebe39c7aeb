/* Everything a message port receives from another process: the frame,
 * the message map and the bundle inside it; and bundle_decode alone. */
#include <bundle.h>
#include <message_port_internal.h>
#include <wire.h>

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const uint8_t *payload = NULL;
	size_t plen = 0;
	if (tnhost_wire_parse(data, size, &payload, &plen) == 0) {
		mp_message m;
		const char *why = NULL;
		if (_mp_message_decode(payload, plen, &m, &why) == 0)
			bundle_free(m.message);
	}
	if (size > 0 && size < 0x7fffffff)
		bundle_free(bundle_decode(data, (int)size));
	return 0;
}
