/* The phone's bytes as the link's frame reader takes them apart. */
#include <iap-smf-packer.h>

#include <stdint.h>
#include <string.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::vector<uint8_t> out(size + 1);
	size_t n = 0;
	uint8_t type = 0, seq = 0;
	if (iap_smf_packer_unpack_to_buffer(data, size, out.data(), &n, &type, &seq) == 0) {
		/* What unpacks must pack and unpack to the same payload. */
		std::vector<uint8_t> frame(IAP_SMF_FRAME_MAX(n));
		size_t len = iap_smf_packer_pack_to_buffer(out.data(), (uint32_t)n, type, seq, frame.data());
		std::vector<uint8_t> again(len + 1);
		size_t n2 = 0;
		uint8_t t2 = 0, s2 = 0;
		if (iap_smf_packer_unpack_to_buffer(frame.data(), len, again.data(), &n2, &t2, &s2) != 0 || n2 != n ||
		    memcmp(again.data(), out.data(), n) != 0 || t2 != type || s2 != seq)
			__builtin_trap();
	}
	return 0;
}
