/* The account-linking message to the phone's companion manager: the
 * request the watch sends and the answer it reads, the same on the
 * companion-request and the accessory-protocol channels, and the test of
 * the companion manager's version. Pure; any thread. */
#ifndef TN_LINK_ACCOUNT_MESSAGE_H
#define TN_LINK_ACCOUNT_MESSAGE_H

#include <stddef.h>

namespace TnLinkAccountMessage {

/* The answer id the companion channel delivers the answer under. */
extern const char *const kAnswerId;

enum Outcome {
	OUTCOME_IGNORED, /* not an answer to a linking request: nothing follows */
	OUTCOME_SUCCESS,
	OUTCOME_FAIL,
};

struct Answer {
	Outcome outcome;
	int reason; /* with OUTCOME_FAIL; 0 when the answer has none */
};

/* {"msgId":"mgr_account_linking_req","requestType":"linking"}, or "" when
 * the JSON text cannot be produced (logged). The caller frees it with
 * g_free. */
char *create();

/* Reads exactly length bytes of data (no terminating zero needed). Text
 * that does not parse or that the parser must not be given (nested too
 * deeply, single-quoted strings or comments), a root that is no object, a
 * missing or non-text requestType or result, a requestType other than
 * "linking" or a result other than "success" and "fail" give
 * OUTCOME_IGNORED (logged). */
Answer parse(const char *data, size_t length);

/* The text shown for a failure's reason (fixed English texts). */
const char *reasonText(int reason);

/* Whether the companion manager's version text (null: the key could not
 * be read) is at least the base version 2.2.07.18123161: the year, month,
 * day and build fields at 7, 9, 11 and 13, compared as text in that order. */
bool isVersionAvailable(const char *version);

} // namespace TnLinkAccountMessage

#endif
