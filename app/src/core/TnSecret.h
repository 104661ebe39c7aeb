/* Texts that may be secrets (a password typed on a screen): their bytes
 * are wiped before the memory is let go, so no copy is left behind in
 * freed memory. The wipe is one the compiler cannot drop as a dead store
 * before the free. */
#ifndef TN_SECRET_H
#define TN_SECRET_H

#include <string>

namespace TnSecret {

/* Zeros text's bytes up to its end; null does nothing. */
void wipe(char *text);
/* Zeros the string's bytes and empties it. */
void wipe(std::string *text);
/* wipe, then free (a text from malloc). */
void release(char *text);

} // namespace TnSecret

#endif
