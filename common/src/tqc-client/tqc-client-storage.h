/* What the client's state readers need of the cache layout and the login
 * blob; not exported. */
#ifndef TQC_CLIENT_STORAGE_H
#define TQC_CLIENT_STORAGE_H

#include <stdbool.h>

#include "tn-library-path-helper.h"

#include "tqc-login-blob.h"

/* Whether a non-empty login blob is saved. The blob itself is wiped and
 * released at once: only its presence matters here. */
bool _tqc_client_login_blob_present(void);

#endif
