/* Shared between the common utilities' source files; not exported. */
#ifndef TQC_COMMON_INTERNAL_H
#define TQC_COMMON_INTERNAL_H

#include <stdint.h>

/* Size of one entry without following links, plus its folder size. */
uint64_t _tqc_common_entry_size(const char *path);

#endif
