/* The engine's reusable login blob, kept in the offline directory as the
 * file "tn_login_blob" (owner-only access, at most 1023 bytes, no
 * terminator; an empty file means no stored login). It is a credential:
 * only the service reads it, nothing logs it, and the other programs only
 * learn whether it is there. */
#ifndef TQC_LOGIN_BLOB_H
#define TQC_LOGIN_BLOB_H

#include "tunelox-common-export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the blob (NULL writes an empty file) through a temporary file and a
 * rename. 0; -1 when the path cannot be formed, the blob is longer than
 * 1023 bytes, or the write fails (the previous file then stays). */
TN_EXPORT int tqc_common_save_login_blob(const char *blob);
/* When the file exists, *blob receives a new copy (free()) of its content up
 * to the first zero byte. 0 whether or not the file exists (*blob unchanged
 * when it does not, or cannot be opened); -1 for a missing out-parameter,
 * when the path cannot be formed, or for a file longer than 1023 bytes,
 * which holds no valid blob (*blob unchanged). */
TN_EXPORT int tqc_common_get_saved_login_blob(char **blob);

#ifdef __cplusplus
}
#endif

#endif
