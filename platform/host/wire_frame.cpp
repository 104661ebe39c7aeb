/* The frame: a 4-byte little-endian length, then the payload. Kept apart
 * from the sockets so the parser can be fuzzed on its own. */
#include "wire.h"

#include <errno.h>

std::string tnhost_wire_frame(const void *payload, size_t len)
{
	std::string f;
	f.reserve(len + 4);
	uint32_t n = (uint32_t)len;
	for (int i = 0; i < 4; i++)
		f += (char)((n >> (8 * i)) & 0xff);
	f.append(static_cast<const char *>(payload), len);
	return f;
}

uint32_t tnhost_wire_len(const uint8_t *b)
{
	return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

int tnhost_wire_parse(const uint8_t *buf, size_t len, const uint8_t **payload, size_t *plen)
{
	if (!buf || len < 4)
		return -EPROTO;
	uint32_t n = tnhost_wire_len(buf);
	if (n > TNHOST_WIRE_MAX_PAYLOAD)
		return -EMSGSIZE;
	if (len - 4 != n)
		return -EPROTO;
	*payload = buf + 4;
	*plen = n;
	return 0;
}


int tnhost_wire_take_frame(const std::string &buf, size_t *at, std::string *payload)
{
	if (*at > buf.size() || buf.size() - *at < 4)
		return 0;
	uint32_t n = tnhost_wire_len(reinterpret_cast<const uint8_t *>(buf.data() + *at));
	if (n > TNHOST_WIRE_MAX_PAYLOAD)
		return -EMSGSIZE;
	if (buf.size() - *at - 4 < n)
		return 0;
	payload->assign(buf, *at + 4, n);
	*at += 4 + (size_t)n;
	return 1;
}
