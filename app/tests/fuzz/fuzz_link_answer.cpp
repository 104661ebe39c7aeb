/* The phone's answer to the account-linking request, read as both channels
 * hand it over: exactly its bytes, with no zero after them. The same bytes,
 * up to their first zero, are then read as the companion manager's version
 * text. */
#include "TnLinkAccountMessage.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const char *text = reinterpret_cast<const char *>(data);
	TnLinkAccountMessage::Answer answer = TnLinkAccountMessage::parse(text, size);
	switch (answer.outcome) {
	case TnLinkAccountMessage::OUTCOME_FAIL:
		if (!TnLinkAccountMessage::reasonText(answer.reason))
			abort();
		break;
	case TnLinkAccountMessage::OUTCOME_SUCCESS:
	case TnLinkAccountMessage::OUTCOME_IGNORED:
		if (answer.reason != 0)
			abort();
		break;
	default:
		abort();
	}
	std::string version(text, size);
	(void)TnLinkAccountMessage::isVersionAvailable(version.c_str());
	return 0;
}
